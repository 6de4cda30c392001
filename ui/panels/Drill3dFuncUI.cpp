/*
 * Turns a hole shape and its dimensions into calls on the drilling operation. Form creates the
 * widgets, initTexts and initStyles fill the shape list and set the ranges, and initConnects ties
 * the panel to the operation. A shape change runs execChangeShape_, which presets the extra sizes
 * and then calls refresh; refresh validates through checkInputs and calls the make function for
 * the shape. The operation's syncData signal leads to refresh as well. The operation pointer has
 * to be set before initConnects runs, because the connections are made on it.
 */
#include "ui/panels/Drill3dFuncUI.h"

#include "operations/DrillPart3D.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/ProgressDialogUI.h"
#include "ui/panels/Create3dFuncUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

// Hole shapes, the item indexes of cmb_shape.
enum HoleShape { kPlainHole = 0, kSlotHole = 1, kSunkHole = 2, kConeHole = 3 };

} // namespace

// Plain pointers to the panel's widgets plus the code that lays them out. It has no destructor of
// its own, so deleting it frees no widget; the grid layout belongs to the panel.
struct Drill3dFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QLabel* label = nullptr;
    QComboBox* cmb_shape = nullptr;
    QLabel* label_6 = nullptr;
    QSpinBox* spb_edges = nullptr;
    QLabel* lbl_mm_1 = nullptr;
    QDoubleSpinBox* spb_size = nullptr;
    QLabel* lbl_mm_2 = nullptr;
    QDoubleSpinBox* spb_depth = nullptr;
    QLabel* lbl_deg = nullptr;
    QDoubleSpinBox* spb_cone = nullptr;
    QLabel* label_2 = nullptr;
    QCheckBox* ckb_center = nullptr;
    QLabel* lbl_sizeW = nullptr;
    QDoubleSpinBox* spb_sizeW = nullptr;
    QLabel* lbl_sizeH = nullptr;
    QDoubleSpinBox* spb_sizeH = nullptr;

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        label = gf_addFormWidget<QLabel>(gridLayout, panel, "label", 0, 0);
        cmb_shape = gf_addFormWidget<QComboBox>(gridLayout, panel, "cmb_shape", 0, 1);
        label_6 = gf_addFormWidget<QLabel>(gridLayout, panel, "label_6", 0, 2);
        spb_edges = gf_addFormWidget<QSpinBox>(gridLayout, panel, "spb_edges", 0, 3);
        lbl_mm_1 = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_mm_1", 1, 0);
        spb_size = gf_addFormWidget<QDoubleSpinBox>(gridLayout, panel, "spb_size", 1, 1);
        lbl_mm_2 = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_mm_2", 1, 2);
        spb_depth = gf_addFormWidget<QDoubleSpinBox>(gridLayout, panel, "spb_depth", 1, 3);
        lbl_deg = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_deg", 2, 0);
        spb_cone = gf_addFormWidget<QDoubleSpinBox>(gridLayout, panel, "spb_cone", 2, 1);
        label_2 = gf_addFormWidget<QLabel>(gridLayout, panel, "label_2", 2, 2);
        ckb_center = gf_addFormWidget<QCheckBox>(gridLayout, panel, "ckb_center", 2, 3);
        lbl_sizeW = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_sizeW", 3, 0);
        spb_sizeW = gf_addFormWidget<QDoubleSpinBox>(gridLayout, panel, "spb_sizeW", 3, 1);
        lbl_sizeH = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_sizeH", 3, 2);
        spb_sizeH = gf_addFormWidget<QDoubleSpinBox>(gridLayout, panel, "spb_sizeH", 3, 3);
        // Three edges is the least that closes a polygon.
        spb_edges->setRange(3, 999);
        ckb_center->setChecked(true);
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    void retranslateUi(QWidget*)
    {
        label->setText(QCoreApplication::translate("Drill3dFuncUI", "形状"));
        label_6->setText(QCoreApplication::translate("Drill3dFuncUI", "边数"));
        lbl_mm_1->setText(QCoreApplication::translate("Drill3dFuncUI", "直径"));
        lbl_mm_2->setText(QCoreApplication::translate("Drill3dFuncUI", "深度"));
        spb_depth->setToolTip(QCoreApplication::translate("Drill3dFuncUI", "深度为 0 表示完全贯通"));
        label_2->setText(QCoreApplication::translate("Drill3dFuncUI", "位置"));
        ckb_center->setText(QCoreApplication::translate("Drill3dFuncUI", "居中"));
        lbl_sizeW->setText(QStringLiteral("W"));
        lbl_sizeH->setText(QStringLiteral("H"));
    }
};

// The default sizes are written after buildPanel because setValue clamps to the range in force at
// that moment.
Drill3dFuncUI::Drill3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    operation = bvk::DrillPart3D::instance(nullptr);
    ui->setupUi(this);
    buildPanel();
    ui->spb_cone->setValue(0);
    ui->spb_depth->setValue(20);
    ui->spb_edges->setValue(30);
    ui->spb_size->setValue(6);
    ui->spb_sizeW->setValue(10);
    ui->spb_sizeH->setValue(2);
    // The shape list is filled with its signals blocked, so nothing announces the first shape;
    // this call sets the W and H captions and their visibility for it.
    execChangeShape_(-1);
}

Drill3dFuncUI::~Drill3dFuncUI()
{
    delete ui;
}

// The cast is unchecked and relies on the constructor having stored a DrillPart3D in operation.
bvk::DrillPart3D* Drill3dFuncUI::drill() const
{
    return static_cast<bvk::DrillPart3D*>(operation);
}

void Drill3dFuncUI::initTexts()
{
    gf_setUnitLabel(ui->lbl_mm_1, 6);
    gf_setUnitLabel(ui->lbl_mm_2, 6);
    ComboItemMap shapes;
    shapes.insert(kPlainHole, tr("普通"));
    shapes.insert(kSlotHole, tr("槽形"));
    shapes.insert(kSunkHole, tr("沉头"));
    shapes.insert(kConeHole, tr("锥头"));
    {
        // Filling the combo can emit currentIndexChanged; once connected, that would run
        // execChangeShape_, overwrite the W and H the user entered and rebuild the body.
        const QSignalBlocker block(ui->cmb_shape);
        gf_fillComboFromMap(ui->cmb_shape, shapes, -1, false);
        // The angle's caption is the one of the extract panel.
        ui->lbl_deg->setText(QCoreApplication::translate("Extract3dFuncUI", "角度"));
        gf_setUnitLabel(ui->lbl_deg, 2);
    }
    {
        const QSignalBlocker block(ui->spb_cone);
        ui->spb_cone->setDecimals(1);
        ui->spb_cone->setRange(0.0, 359.9);
    }
    gf_setChildTooltips(this);
}

void Drill3dFuncUI::initStyles()
{
    for (QDoubleSpinBox* box : {ui->spb_size, ui->spb_depth, ui->spb_sizeW, ui->spb_sizeH}) {
        box->setDecimals(1);
        box->setRange(0.1, 999.9);
        box->setSingleStep(1.0);
    }
    // Must follow the loop, which sets a minimum of 0.1 on this box too. Zero has to be enterable,
    // as it stands for a hole right through the part.
    ui->spb_depth->setMinimum(0.0);
    ui->spb_cone->setSingleStep(1.0);
    gf_setChildHeights(this, 30);
}

void Drill3dFuncUI::initConnects()
{
    connect(drill(), &bvk::DrillPart3D::syncData, this, &Drill3dFuncUI::refresh);
    connect(ui->cmb_shape, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Drill3dFuncUI::execChangeShape_);
    // clicked fires for user clicks but not for setChecked, so the initial state of the box is
    // sent by activate instead.
    connect(ui->ckb_center, &QCheckBox::clicked, drill(), &bvk::DrillPart3D::setOption);
}

// Presets W and H from the diameter and shows them for every shape but the plain one. With the
// default diameter 6 a slot gets W 1.8 and H 3.6, a headed hole W 9 and H 5, which pass
// checkInputs at the default depth 20. The plain hole leaves the hidden values as they are. The
// shape is read from the combo; index only tells whether to rebuild.
void Drill3dFuncUI::execChangeShape_(int index)
{
    const int shape = ui->cmb_shape->currentIndex();
    const QString caption = ui->cmb_shape->currentText();
    const double d = ui->spb_size->value();
    ui->lbl_sizeH->setText(QStringLiteral("H"));
    // These tooltips double as the value names in the error messages of checkInputs.
    ui->lbl_sizeH->setToolTip(tr("%1高度").arg(caption));
    if (shape == kSlotHole) {
        ui->lbl_sizeW->setText(QStringLiteral("W"));
        ui->lbl_sizeW->setToolTip(tr("%1宽度").arg(caption));
        ui->spb_sizeW->setValue(0.3 * d);
        ui->spb_sizeH->setValue(0.6 * d);
        ui->spb_cone->setValue(0);
    } else if (shape == kSunkHole || shape == kConeHole) {
        ui->lbl_sizeW->setText(QStringLiteral("D"));
        ui->lbl_sizeW->setToolTip(tr("%1直径").arg(caption));
        ui->spb_sizeW->setValue(1.5 * d);
        ui->spb_sizeH->setValue(5);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{ui->lbl_sizeW, ui->lbl_sizeH, ui->spb_sizeW, ui->spb_sizeH})
        w->setVisible(shape != kPlainHole);
    gf_setUnitLabel(ui->lbl_sizeW, 6);
    gf_setUnitLabel(ui->lbl_sizeH, 6);
    if (index != -1)
        refresh();
}

// Stops at the first bad value and names it by its label's tooltip; a plain hole has no size
// relation to check. The margin of 0.1 is one step of the last decimal the boxes show.
bool Drill3dFuncUI::checkInputs()
{
    const int shape = ui->cmb_shape->currentIndex();
    const double d = ui->spb_size->value();
    const double w = ui->spb_sizeW->value();
    const double h = ui->spb_sizeH->value();
    const double depth = ui->spb_depth->value();
    const auto fail = [](const QLabel* label) {
        gf_reportBadSetting(label->toolTip());
        return false;
    };
    if (shape == kSlotHole) {
        if (!(d >= w + 0.1))
            return fail(ui->lbl_sizeW);
        // H counts double here: with diameter 6, H 3 gives 6 and fails, while H 3.1 gives 6.2 and
        // passes.
        if (!(2 * h >= d + 0.1))
            return fail(ui->lbl_sizeH);
    } else if (shape == kSunkHole || shape == kConeHole) {
        if (!(w >= d + 0.1))
            return fail(ui->lbl_sizeW);
        // A depth of zero passes for any H. Otherwise the head must end above the bottom of the
        // hole: H 5 needs 5.1, so depth 5 fails and depth 20 passes.
        if (!(depth < 0.001 || h + 0.1 <= depth))
            return fail(ui->lbl_sizeH);
    }
    return true;
}

// Rebuilds the hole body from the current box values. Bad input ends it before the operation is
// touched, so the previous body is not replaced.
void Drill3dFuncUI::refresh()
{
    if (!checkInputs())
        return;
    const int sides = ui->spb_edges->value();
    const float d = float(ui->spb_size->value());
    const float depth = float(ui->spb_depth->value());
    const float angle = float(ui->spb_cone->value());
    const float w = float(ui->spb_sizeW->value());
    const float h = float(ui->spb_sizeH->value());
    bool made = false;
    switch (ui->cmb_shape->currentIndex()) {
    case kSlotHole:
        made = drill()->makeSlotHole(sides, d, depth, angle, w, h);
        break;
    case kSunkHole:
        made = drill()->makeSunkHole(sides, d, depth, angle, w, h);
        break;
    case kConeHole:
        made = drill()->makeConeHole(sides, d, depth, angle, w, h);
        break;
    default:
        made = drill()->makePlainHole(sides, d, depth, angle);
        break;
    }
    // A through hole takes its extent from the part, so the message asks for a face only when the
    // depth is zero.
    if (!made && depth < 0.001f)
        gf_sendMessage(tr("创建完全贯通的孔需要先选取零件作用面"), true);
}

// Sends the centre option on each activation, because the operation otherwise hears of it only
// when the user clicks the box.
void Drill3dFuncUI::activate()
{
    drill()->activate();
    drill()->setOption(ui->ckb_center->isChecked());
    reset();
}

void Drill3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}
