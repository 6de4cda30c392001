/*
 * Carries a 3D nesting set between the working PknestParam and the form. The three rotation rows
 * are handled in loops over axisBoxes, which ties the boxes of a row to the axis member they edit.
 * Two live rules link the widgets: the precision sets the least spacing, and the orientation
 * switch fills in preset angles. Both also run while showParam fills the form, so its order of
 * assignment matters. saveParam checks the steps before it touches the set.
 */
#include "ui/params/PknestParamViewUI.h"

#include "ui_PknestParamViewUI.h"

#include "foundation/TextHelpers.h"
#include "params/PackParams.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/MessageDialogUI.h"

#include <QEvent>
#include <QPixmap>

#include <algorithm>
#include <array>

namespace {

// One row of the rotation table.
struct AxisBoxes {
    QSpinBox* nega;
    QSpinBox* posi;
    QSpinBox* step;
    bvk::PknestAxis bvk::PknestParam::*axis;
};

// The pointer to member names an axis without holding a set, so the same rows serve the const set
// in showParam and the writable one in saveParam. The widget pointers are borrowed from ui.
std::array<AxisBoxes, 3> axisBoxes(const Ui::PknestParamViewUI* ui)
{
    return {{{ui->spb_nega_X, ui->spb_posi_X, ui->spb_step_X, &bvk::PknestParam::axisX},
             {ui->spb_nega_Y, ui->spb_posi_Y, ui->spb_step_Y, &bvk::PknestParam::axisY},
             {ui->spb_nega_Z, ui->spb_posi_Z, ui->spb_step_Z, &bvk::PknestParam::axisZ}}};
}

} // namespace

PknestParamViewUI::PknestParamViewUI(QWidget* parent)
    : ParamViewUI_Interface(PackNest, parent), ui(new Ui::PknestParamViewUI)
{
    ui->setupUi(this);
    updateTexts();
    setupRanges();
    setupConnections();
    // The connection reports only later changes; this applies the presets if the form starts with
    // the switch on. It follows setupRanges because the presets read the boxes' maxima.
    execToggleOrient_(ui->ckb_orient->isChecked());
}

PknestParamViewUI::~PknestParamViewUI()
{
    delete ui;
}

void PknestParamViewUI::updateTexts()
{
    ui->lbl_dist->setText(gf_packParamLabel(0));
    ui->lbl_height->setText(gf_packParamLabel(1));
    ui->lbl_margin->setText(gf_packParamLabel(2));
    ui->ckb_orient->setText(gf_packParamLabel(3));
    ui->lbl_step->setText(gf_packParamLabel(4));
    ui->ckb_hole->setText(gf_packParamLabel(5));
    for (QLabel* label : {ui->lbl_dist, ui->lbl_height, ui->lbl_precs, ui->lbl_margin})
        gf_setUnitLabel(label, 6);
    for (QLabel* label : {ui->lbl_nega, ui->lbl_posi, ui->lbl_step})
        gf_setUnitLabel(label, 2);
    gf_setChildTooltips(this);
}

void PknestParamViewUI::setupRanges()
{
    gf_setChildHeights(this, 30);
    gf_setChildHeights(ui->gpb_angle, 30);
    const char* const icons[] = {"X", "Y", "Z"};
    QLabel* const labels[] = {ui->lbl_X, ui->lbl_Y, ui->lbl_Z};
    for (int i = 0; i < 3; ++i) {
        labels[i]->setFixedWidth(ui->lbl_X->height());
        labels[i]->setScaledContents(true);
        labels[i]->setPixmap(QPixmap(gf_iconResource(QLatin1String(icons[i]))));
    }
    for (const AxisBoxes& row : axisBoxes(ui)) {
        row.nega->setRange(-180, 0);
        row.posi->setRange(0, 180);
        row.step->setRange(0, 90);
        for (QSpinBox* box : {row.nega, row.posi, row.step})
            box->setSingleStep(5);
    }
}

void PknestParamViewUI::setupConnections()
{
    connect(ui->spb_precs, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &PknestParamViewUI::execChangePrecs_);
    connect(ui->ckb_orient, &QCheckBox::toggled, this, &PknestParamViewUI::execToggleOrient_);
}

void PknestParamViewUI::execChangePrecs_(double value)
{
    // Qt lifts a value below a new minimum: at precision 1.2 a spacing of 0.8 becomes 1.2, and
    // lowering the precision later does not bring 0.8 back. A precision under 0.5, such as 0.2,
    // leaves the minimum at 0.5.
    ui->spb_dist->setMinimum(std::max(value, 0.5));
}

void PknestParamViewUI::execToggleOrient_(bool checked)
{
    // Clearing the switch leaves the angles as they are. Checking it gives -90 to 180 with step
    // 90, which can still be edited, hence the check in saveParam.
    if (!checked)
        return;
    for (const AxisBoxes& row : axisBoxes(ui)) {
        row.nega->setValue(-90);
        row.posi->setValue(row.posi->maximum());
        row.step->setValue(row.step->maximum());
    }
}

void PknestParamViewUI::showParam()
{
    const bvk::PknestParam* p = param<bvk::PknestParam>();
    // The precision first: its minimum for the spacing must be the stored set's, not the one
    // shown before.
    ui->spb_precs->setValue(p->precs);
    ui->spb_dist->setValue(p->dist);
    ui->spb_margin->setValue(p->margin);
    ui->spb_height->setValue(p->height);
    ui->ckb_orient->setChecked(p->orient);
    ui->ckb_hole->setChecked(p->hole);
    ui->ckb_moveZ->setChecked(p->moveZ);
    ui->ckb_lazyXY->setChecked(p->lazyXY);
    // After the switch, whose change to checked writes the presets: a stored -45 to 45 with step 0
    // would otherwise show as -90 to 180 with step 90.
    for (const AxisBoxes& row : axisBoxes(ui)) {
        const bvk::PknestAxis& axis = p->*row.axis;
        row.nega->setValue(axis.nega);
        row.posi->setValue(axis.posi);
        row.step->setValue(axis.step);
    }
}

bool PknestParamViewUI::saveParam()
{
    if (ui->ckb_orient->isChecked()) {
        bool corrected = false;
        for (const AxisBoxes& row : axisBoxes(ui)) {
            // Steps of 45, 0 and 90 become 90, 0 and 90; the loop goes on after a correction, so
            // one refusal covers all three axes.
            if (row.step->value() != 0 && row.step->value() != 90) {
                row.step->setValue(90);
                corrected = true;
            }
        }
        if (corrected) {
            MessageDialogUI::showMessage(tr("%1模式下%2只能为 0 或 90")
                                             .arg(gf_bracketed(ui->ckb_orient->text()),
                                                  gf_bracketed(ui->lbl_step->text())),
                                         2, 0);
            return false;
        }
    }
    bvk::PknestParam* p = param<bvk::PknestParam>();
    p->dist = float(ui->spb_dist->value());
    p->precs = float(ui->spb_precs->value());
    p->margin = float(ui->spb_margin->value());
    p->height = float(ui->spb_height->value());
    p->orient = ui->ckb_orient->isChecked();
    p->hole = ui->ckb_hole->isChecked();
    p->moveZ = ui->ckb_moveZ->isChecked();
    p->lazyXY = ui->ckb_lazyXY->isChecked();
    for (const AxisBoxes& row : axisBoxes(ui)) {
        bvk::PknestAxis& axis = p->*row.axis;
        axis.nega = row.nega->value();
        axis.posi = row.posi->value();
        axis.step = row.step->value();
    }
    return true;
}

void PknestParamViewUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
