/*
 * Places a cutting plane across one axis and chooses which side of the cut is kept. Axis, side,
 * spin box and slider changes all end in changeClip, which first brings the widgets into
 * agreement, then sends the whole state to the operation and redraws. The spin box holds the
 * position in millimetres and the slider the same position in whole micrometres; each is updated
 * with the other's signals blocked. When the operation sends syncData, the range for the current
 * axis is read again and the plane returns to the middle.
 */
#include "ui/panels/Clip3dFuncUI.h"

#include "operations/ClipPart3D.h"
#include "scene/Layout3D.h"
#include "scene/OperationScene.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/UnitText.h"
#include "ui/state/AppState.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>

struct Clip3dFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QLabel* label = nullptr;
    QRadioButton* rdb_X = nullptr;
    QRadioButton* rdb_Y = nullptr;
    QRadioButton* rdb_Z = nullptr;
    QCheckBox* ckb_nega = nullptr;
    QLabel* label_2 = nullptr;
    QDoubleSpinBox* spb_dist = nullptr;
    QLabel* lbl_mm = nullptr;
    QCheckBox* ckb_fill = nullptr;
    QCheckBox* ckb_posi = nullptr;
    QSlider* sld_dist = nullptr;

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        label = gf_addFormWidget<QLabel>(gridLayout, panel, "label", 0, 0);
        rdb_X = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_X", 0, 1);
        rdb_Y = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_Y", 0, 2);
        rdb_Z = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_Z", 0, 3);
        ckb_nega = gf_addFormWidget<QCheckBox>(gridLayout, panel, "ckb_nega", 0, 4);
        label_2 = gf_addFormWidget<QLabel>(gridLayout, panel, "label_2", 1, 0);
        spb_dist = gf_addFormWidget<QDoubleSpinBox>(gridLayout, panel, "spb_dist", 1, 1);
        lbl_mm = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_mm", 1, 2);
        ckb_fill = gf_addFormWidget<QCheckBox>(gridLayout, panel, "ckb_fill", 1, 3);
        ckb_posi = gf_addFormWidget<QCheckBox>(gridLayout, panel, "ckb_posi", 1, 4);
        sld_dist = new QSlider(Qt::Horizontal, panel);
        sld_dist->setObjectName(QStringLiteral("sld_dist"));
        gridLayout->addWidget(sld_dist, 2, 0, 1, 5);
        const std::pair<QRadioButton*, const char*> axes[] = {{rdb_X, "X"}, {rdb_Y, "Y"}, {rdb_Z, "Z"}};
        for (const auto& axis : axes)
            axis.first->setIcon(QIcon(gf_iconResource(QString::fromLatin1(axis.second))));
        ckb_nega->setIcon(QIcon(gf_iconResource(QStringLiteral("clip_nega"))));
        ckb_posi->setIcon(QIcon(gf_iconResource(QStringLiteral("clip_posi"))));
        rdb_Z->setChecked(true);
        ckb_nega->setChecked(true);
        ckb_posi->setChecked(true);
        ckb_fill->setChecked(true);
        spb_dist->setDecimals(3);
        spb_dist->setSingleStep(0.005);
        spb_dist->setRange(0.005, 0.995);
        spb_dist->setValue(0.5);
        // The slider works in whole numbers, so it holds thousandths of the spin box value: 5 to
        // 995 stands for 0.005 to 0.995, and 500 for 0.5.
        sld_dist->setRange(5, 995);
        sld_dist->setValue(500);
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    void retranslateUi(QWidget*)
    {
        label->setText(QCoreApplication::translate("Clip3dFuncUI", "方向"));
        label_2->setText(QCoreApplication::translate("Clip3dFuncUI", "位置"));
        ckb_fill->setText(QCoreApplication::translate("Clip3dFuncUI", "修补截面"));
    }
};

Clip3dFuncUI::Clip3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    operation = bvk::ClipPart3D::instance(nullptr);
    ui->setupUi(this);
    buildPanel();
    // Gives the widgets a unit range to start with; real limits come from planeRange on an axis
    // click or on syncData. Signals are blocked inside the call, so the operation is not told.
    const float unit[2] = {0.0f, 1.0f};
    applyPlaneRange(unit);
}

Clip3dFuncUI::~Clip3dFuncUI()
{
    delete ui;
}

bvk::ClipPart3D* Clip3dFuncUI::clip() const
{
    return static_cast<bvk::ClipPart3D*>(operation);
}

void Clip3dFuncUI::applyPlaneRange(const float range[2])
{
    if (range[1] - range[0] >= 0.001f) {
        const QSignalBlocker block(ui->spb_dist);
        ui->spb_dist->setRange(range[0] + 0.005f, range[1] - 0.005f);
        ui->spb_dist->setValue((range[0] + range[1]) / 2.0f);
    }
    // The slider is always derived from the spin box, so the two agree even when the block above
    // was skipped. The blocker keeps these calls from entering changeClip again.
    const QSignalBlocker block(ui->sld_dist);
    ui->sld_dist->setRange(gf_mmToUm(ui->spb_dist->minimum()), gf_mmToUm(ui->spb_dist->maximum()));
    ui->sld_dist->setValue(gf_mmToUm(ui->spb_dist->value()));
}

void Clip3dFuncUI::initStyles()
{
    for (QRadioButton* axis : {ui->rdb_X, ui->rdb_Y, ui->rdb_Z})
        axis->setIconSize(QSize(18, 18));
    ui->ckb_nega->setIconSize(QSize(24, 24));
    ui->ckb_posi->setIconSize(QSize(24, 24));
    ui->lbl_mm->setText(QStringLiteral("mm"));
    gf_setChildTooltips(this);
}

void Clip3dFuncUI::initConnects()
{
    connect(clip(), &bvk::ClipPart3D::syncData, this, &Clip3dFuncUI::execSyncData_);
    // The list type is spelled out because radio buttons and check boxes have different pointer
    // types, from which no common one can be deduced.
    for (QAbstractButton* button :
         std::initializer_list<QAbstractButton*>{ui->rdb_X, ui->rdb_Y, ui->rdb_Z, ui->ckb_posi, ui->ckb_nega})
        connect(button, &QAbstractButton::clicked, this, &Clip3dFuncUI::execChangeClip_);
    connect(ui->spb_dist, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &Clip3dFuncUI::execChangeClip_);
    connect(ui->sld_dist, &QSlider::valueChanged, this, &Clip3dFuncUI::execChangeClip_);
}

void Clip3dFuncUI::execChangeClip_(double value)
{
    changeClip(sender(), value);
}

// The meaning of value depends on the source: millimetres from the spin box, micrometres from the
// slider, and unused for the buttons. The source also decides which widget is adjusted; a side box
// changes neither position widget.
void Clip3dFuncUI::changeClip(QObject* source, double value)
{
    if (source == ui->spb_dist) {
        const QSignalBlocker block(ui->sld_dist);
        ui->sld_dist->setValue(gf_mmToUm(value));
    } else if (source == ui->sld_dist) {
        const QSignalBlocker block(ui->spb_dist);
        ui->spb_dist->setValue(gf_umToMm(int(value)));
    } else if (source == ui->rdb_X || source == ui->rdb_Y || source == ui->rdb_Z) {
        // Choosing an axis moves the plane to the middle of that axis's range, so a position set
        // for the former axis is not carried over.
        const int axis = source == ui->rdb_X ? 0 : source == ui->rdb_Y ? 1 : 2;
        const std::pair<float, float> r = clip()->planeRange(axis);
        const float range[2] = {r.first, r.second};
        applyPlaneRange(range);
    }
    if (ui->ckb_posi->isChecked() && ui->ckb_nega->isChecked()) {
        clip()->keepBoth = true;
    } else {
        // If the user unchecks the positive box while the negative one is off, the positive box is
        // put back on; for any other source the negative one is. setChecked does not emit clicked,
        // so this does not call the slot again.
        clip()->keepBoth = false;
        // At least one side is always kept.
        if (!ui->ckb_posi->isChecked() && !ui->ckb_nega->isChecked())
            (source == ui->ckb_posi ? ui->ckb_posi : ui->ckb_nega)->setChecked(true);
    }
    // Read only now, because the step above may have switched the negative box back on. It is also
    // true when both sides are kept.
    const bool reverse = ui->ckb_nega->isChecked();
    const QRadioButton* axes[] = {ui->rdb_X, ui->rdb_Y, ui->rdb_Z};
    // All three axes are sent each time with their on or off state, so the axis chosen before is
    // told that it is off.
    for (int axis = 0; axis < 3; ++axis)
        clip()->setPlane(axis, axes[axis]->isChecked(), reverse, float(ui->spb_dist->value()));
    bvk::Layout3D::instance()->updateGL();
}

// Passes the checked axis button as the source, as if it had been clicked, so changeClip fetches
// the range anew and centres the plane. Nothing happens while the plane is hidden.
void Clip3dFuncUI::execSyncData_(int dim)
{
    Q_UNUSED(dim);
    if (!clip()->showPlane)
        return;
    QRadioButton* axis = ui->rdb_X->isChecked() ? ui->rdb_X : ui->rdb_Y->isChecked() ? ui->rdb_Y : ui->rdb_Z;
    changeClip(axis, 0.0);
}

void Clip3dFuncUI::activate()
{
    // Read before activation, which may change the current type. The preview view is then updated
    // only on a switch from another operation, not when clipping was already active.
    const int previous = bvk::currentOperationType;
    // Comes before activate because execSyncData_ ignores the signal while showPlane is false.
    clip()->setShowPlane(true);
    clip()->activate();
    if (previous != bvk::FUNC_CLIP)
        updatePreviewView(true);
}

void Clip3dFuncUI::execute(bool backup)
{
    // The fill box has no connection, so its state reaches the operation here and has to be set
    // before the run.
    clip()->fillSection = ui->ckb_fill->isChecked();
    executeOperation(backup);
    reset();
}

void Clip3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}

void Clip3dFuncUI::resizeEvent(QResizeEvent* event)
{
    FuncUI_Interface::resizeEvent(event);
    // Both widgets sit in the same grid column, and the fill box takes its width from the Z
    // button. The comparison ends the cycle: a new fixed width can cause another layout pass and
    // resize, but once the widths match nothing more is set.
    if (ui->ckb_fill->width() != ui->rdb_Z->width())
        ui->ckb_fill->setFixedWidth(ui->rdb_Z->width());
}
