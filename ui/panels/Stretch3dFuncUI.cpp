/*
 * Feeds angle, distance and mode to the shared StretchPart3D operation. The distance has two
 * editors, a box in millimetres and a slider in micrometres; execChangeDist_ copies the edited one
 * into the other and then passes the box's value on. The mode fixes the distance range and the
 * rule for the warning icon. Angle and distance are sent when they change, but the mode is sent in
 * execute, which also sends the distance again.
 */
#include "ui/panels/Stretch3dFuncUI.h"

#include "operations/StretchPart3D.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/UnitText.h"
#include "ui/panels/Extract3dFuncUI.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

struct Stretch3dFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QRadioButton* rdb_face = nullptr;
    QRadioButton* rdb_vert = nullptr;
    QRadioButton* rdb_piece = nullptr;
    QLabel* lbl_deg = nullptr;
    QDoubleSpinBox* spb_angle = nullptr;
    QLabel* lbl_mm = nullptr;
    QDoubleSpinBox* spb_dist = nullptr;
    QSlider* sld_dist = nullptr;
    QLabel* lbl_status = nullptr;

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        rdb_face = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_face", 0, 0);
        rdb_vert = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_vert", 0, 1);
        rdb_piece = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_piece", 0, 2);
        lbl_deg = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_deg", 1, 0);
        spb_angle = gf_addFormWidget<QDoubleSpinBox>(gridLayout, panel, "spb_angle", 1, 1);
        lbl_mm = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_mm", 2, 0);
        spb_dist = gf_addFormWidget<QDoubleSpinBox>(gridLayout, panel, "spb_dist", 2, 1);
        lbl_status = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_status", 2, 2);
        sld_dist = new QSlider(Qt::Horizontal, panel);
        sld_dist->setObjectName(QStringLiteral("sld_dist"));
        gridLayout->addWidget(sld_dist, 3, 0, 1, 3);
        rdb_face->setChecked(true);
        // Three decimals make the finest step 0.001 mm, which equals one slider unit, so both
        // editors can show the same distances. An arrow click of 0.005 mm moves the slider by 5
        // units.
        spb_dist->setDecimals(3);
        spb_dist->setSingleStep(0.005);
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    void retranslateUi(QWidget*)
    {
        rdb_face->setText(QCoreApplication::translate("Stretch3dFuncUI", "平面拉伸"));
        rdb_vert->setText(QCoreApplication::translate("Stretch3dFuncUI", "顶点拉伸"));
        rdb_piece->setText(QCoreApplication::translate("Stretch3dFuncUI", "片体拉伸"));
        lbl_mm->setText(QCoreApplication::translate("Stretch3dFuncUI", "距离"));
    }
};

Stretch3dFuncUI::Stretch3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    operation = bvk::StretchPart3D::instance(nullptr);
    ui->setupUi(this);
    buildPanel();
    ui->spb_angle->setValue(0.5);
}

Stretch3dFuncUI::~Stretch3dFuncUI()
{
    delete ui;
}

bvk::StretchPart3D* Stretch3dFuncUI::stretch() const
{
    return static_cast<bvk::StretchPart3D*>(operation);
}

void Stretch3dFuncUI::showWarning(bool on)
{
    if (on) {
        ui->lbl_status->setPixmap(QPixmap(gf_iconResource(QStringLiteral("msg_warn"))));
        ui->lbl_status->setToolTip(tr("拉伸不能保证网格数据的拓扑合理性"));
    } else {
        ui->lbl_status->setPixmap(QPixmap());
        ui->lbl_status->setToolTip(QString());
    }
}

void Stretch3dFuncUI::initTexts()
{
    gf_setUnitLabel(ui->lbl_mm, 6);
    Extract3dFuncUI::setupAngleBox(ui->lbl_deg, ui->spb_angle, 89.9);
    gf_setChildTooltips(this);
}

void Stretch3dFuncUI::initStyles()
{
    applyRanges();
    // The width is fixed so that the row does not shift when the warning picture comes and goes.
    ui->lbl_status->setFixedWidth(30);
}

// Both editors must get the same limits, or one would cut off a value copied from the other. A new
// range also clamps the present value: -5 mm becomes 0 on a change to the sheet mode, and the
// change signal carries this to the operation.
void Stretch3dFuncUI::applyRanges()
{
    if (ui->rdb_piece->isChecked()) {
        ui->spb_dist->setRange(0.0, 100.0);
        ui->sld_dist->setRange(0, gf_mmToUm(100.0));
    } else {
        ui->spb_dist->setRange(-20.0, 20.0);
        ui->sld_dist->setRange(-gf_mmToUm(20.0), gf_mmToUm(20.0));
    }
}

void Stretch3dFuncUI::initConnects()
{
    // The operation is the context object, so Qt drops the connection when the operation is
    // destroyed and the captured pointer is not used afterwards.
    connect(ui->spb_angle, QOverload<double>::of(&QDoubleSpinBox::valueChanged), operation,
            [op = operation](double value) { op->setAngle(float(value)); });
    connect(ui->spb_dist, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &Stretch3dFuncUI::execChangeDist_);
    connect(ui->sld_dist, &QSlider::valueChanged, this, &Stretch3dFuncUI::execChangeDist_);
    for (QRadioButton* radio : {ui->rdb_face, ui->rdb_vert, ui->rdb_piece})
        connect(radio, &QRadioButton::clicked, this, &Stretch3dFuncUI::execChangeType_);
}

void Stretch3dFuncUI::execChangeDist_(double value)
{
    if (sender() == ui->spb_dist) {
        // Without the blocker the slider would emit valueChanged in turn and enter this slot a
        // second time. Typing 1.25 sets the slider to 1250.
        const QSignalBlocker blocker(ui->sld_dist);
        ui->sld_dist->setValue(gf_mmToUm(value));
    } else if (sender() == ui->sld_dist) {
        const QSignalBlocker blocker(ui->spb_dist);
        ui->spb_dist->setValue(gf_umToMm(int(value)));
    }
    const double d = ui->spb_dist->value();
    if (ui->rdb_face->isChecked()) {
        // The warning changes only when the distance crosses or touches zero.
        const double p = d * double(stretch()->distance);
        // distance still holds the previous value here. Going from 2 to -1 gives -2 and turns the
        // warning on; going from -1 to -2 gives 2 and leaves it on. A previous distance of 0 gives
        // 0, so the first move away from zero decides it.
        if (std::fabs(p) < 0.001 || p < 0)
            showWarning(d < 0);
    }
    // Has to follow the sign test above, which compares the new distance with the one stored
    // before this call.
    stretch()->setDistance(float(d));
}

void Stretch3dFuncUI::execChangeType_()
{
    // The plane mode warns for negative distances, the vertex mode at any distance and the sheet
    // mode not at all.
    if (ui->rdb_face->isChecked())
        showWarning(ui->spb_dist->value() < 0);
    else
        showWarning(ui->rdb_vert->isChecked());
    applyRanges();
    const QObject* from = sender();
    // Only a click on a mode button returns the distance to 0; the direct call from execute keeps
    // it. The slider's signal then carries the 0 to the box and the operation through
    // execChangeDist_.
    if (from == ui->rdb_face || from == ui->rdb_vert || from == ui->rdb_piece)
        ui->sld_dist->setValue(0);
}

void Stretch3dFuncUI::execute(bool backup)
{
    // The codes are 0 for plane, 1 for vertex and 2 for sheet. As the mode is written only here, a
    // click on another mode does not change type before the next execution.
    stretch()->type = ui->rdb_vert->isChecked() ? 1 : ui->rdb_piece->isChecked() ? 2 : 0;
    // A stored result clears the operation, distance included, while the box keeps showing it:
    // the next region moves by what the box says.
    stretch()->setDistance(float(ui->spb_dist->value()));
    executeOperation(backup);
    execChangeType_();
}

void Stretch3dFuncUI::reset()
{
    clearOperation();
    // The box's signal brings the slider to 0 and, in plane mode, removes the warning. A box
    // already at 0 emits nothing.
    ui->spb_dist->setValue(0.0);
}

void Stretch3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}
