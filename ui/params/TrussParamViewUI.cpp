/*
 * Moves truss-support settings between the form and a bvk::TrussParam, with the columns left to an
 * embedded stick view. The rib thickness sets the value, the maximum and the enabled state of the
 * connection thickness, and that in turn sets the pivot limit and the scatter box, both through
 * execChangeThick_. Since setting a box in code fires the same slot as typing, showParam writes
 * the driving boxes before the ones they reset.
 */
#include "ui/params/TrussParamViewUI.h"

#include "ui_TrussParamViewUI.h"

#include "params/TrussParam.h"
#include "ui/kit/FormWalkers.h"

#include <QEvent>

namespace {

// Thicknesses at or below this count as none.
constexpr double kNoThickness = 0.001;

} // namespace

TrussParamViewUI::TrussParamViewUI(QWidget* parent)
    : ParamViewUI_Interface(TrussSuprt, parent), ui(new Ui::TrussParamViewUI)
{
    ui->setupUi(this);
    updateTexts();
    setupRanges();
    // The connections must exist before the signals below are emitted, or the slot would not run.
    setupConnections();
    // Both branches of execChangeThick_ once: no ribs, so no connection thickness.
    ui->spb_link_thick->setEnabled(false);
    // Emitted by hand because setValue stays silent when the box already holds the value. A direct
    // call of the slot would do nothing, as sender() would be null and match neither box. This
    // first signal sets the connection thickness to 0 and disables it; the second enables the
    // limit and scatter boxes, checks the latter and sets the limit to 9.
    emit ui->spb_leaf_thick->valueChanged(0.0);
    emit ui->spb_link_thick->valueChanged(0.0);
}

TrussParamViewUI::~TrussParamViewUI()
{
    delete ui;
}

void TrussParamViewUI::updateTexts()
{
    const struct {
        QLabel* label;
        int index;
    } captions[] = {
        {ui->lbl_min_length, 0}, {ui->lbl_node_space, 1}, {ui->lbl_part_avoid, 2}, {ui->lbl_part_extend, 3},
        {ui->lbl_basic, 4},      {ui->lbl_thick, 5},      {ui->lbl_pivot, 6},      {ui->lbl_rib_angle, 7},
        {ui->lbl_rib_width, 8},  {ui->lbl_link_thick, 9}, {ui->lbl_deg, 10},
    };
    for (const auto& c : captions)
        c.label->setText(gf_supportParamLabel(c.index));
    for (QLabel* label : {ui->lbl_thick, ui->lbl_mm, ui->lbl_link_thick, ui->lbl_rib_width, ui->lbl_min_length,
                          ui->lbl_part_avoid, ui->lbl_part_extend, ui->lbl_node_space})
        gf_setUnitLabel(label, 6);
    gf_setUnitLabel(ui->lbl_deg, 2);
    gf_setUnitLabel(ui->lbl_rib_angle, 2);
    gf_setChildTooltips(this);
}

void TrussParamViewUI::setupRanges()
{
    for (QWidget* box : {ui->gpb_nrml, ui->gpb_truss, ui->gpb_link})
        gf_setChildHeights(box, 30);
    ui->wgt_stick->hideShapeControls();
}

void TrussParamViewUI::setupConnections()
{
    // Both boxes share one slot, which tells them apart by sender().
    for (QDoubleSpinBox* box : {ui->spb_leaf_thick, ui->spb_link_thick})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &TrussParamViewUI::execChangeThick_);
}

QSize TrussParamViewUI::sizeHint() const
{
    return QSize(980, QWidget::sizeHint().height());
}

// Setting the connection box in the rib branch fires this slot again with that box as sender. A
// rib thickness going from 0 to 0.5 can therefore also disable the limit and scatter boxes.
void TrussParamViewUI::execChangeThick_(double value)
{
    const QObject* from = sender();
    if (from == ui->spb_link_thick) {
        // A thickness of exactly 0.001 still counts as zero; 0.002 does not.
        const bool zero = !(value > kNoThickness);
        ui->spb_link_limit->setEnabled(zero);
        ui->ckb_link_disper->setEnabled(zero);
        ui->ckb_link_disper->setChecked(zero);
        // With a thickness the limit is pushed to its maximum as well as disabled, and saveParam
        // still reads the disabled box, so that maximum is what gets stored.
        ui->spb_link_limit->setValue(zero ? 9 : ui->spb_link_limit->maximum());
    } else if (from == ui->spb_leaf_thick) {
        // The value goes first, so it is clamped to the old maximum.
        ui->spb_link_thick->setValue(value);
        // With an old maximum of 0.3, a rib thickness of 0.8 leaves the connection at 0.3; the
        // maximum rises to 0.8 only afterwards, and the user can then raise the connection by
        // hand.
        ui->spb_link_thick->setEnabled(value > kNoThickness);
        // Without ribs the old maximum stays, and it will clamp the connection at the next rib
        // thickness.
        if (value > kNoThickness)
            ui->spb_link_thick->setMaximum(value);
    }
}

void TrussParamViewUI::showParam()
{
    const bvk::TrussParam* p = param<bvk::TrussParam>();
    ui->spb_min_length->setValue(p->min_length);
    ui->spb_slc_thick->setValue(p->slc_thick);
    ui->spb_rot_angle->setValue(p->rot_angle);
    ui->spb_leaf_angle->setValue(p->truss.angle);
    ui->spb_grid_avoid->setValue(p->truss.avoid);
    ui->spb_grid_extend->setValue(p->truss.extend);
    ui->spb_grid_space->setValue(p->truss.space);
    ui->spb_leaf_width->setValue(p->truss.width);
    // Fires the slot when the value changes, which overwrites the connection thickness and its
    // maximum.
    ui->spb_leaf_thick->setValue(p->truss.thick);
    ui->spb_leaf_reduce->setValue(p->truss.reduce);
    ui->spb_node_joint->setValue(p->truss.joint);
    ui->ckb_part_holes->setChecked(p->truss.holes);
    ui->ckb_node_adjoin->setChecked(p->truss.adjoin);
    // Has to follow the rib thickness, which would otherwise replace it. It is also clamped to the
    // maximum set there: a stored 0.5 beside ribs of 0.3 shows as 0.3.
    ui->spb_link_thick->setValue(p->link.thick);
    // Shown as stored; the enabled states follow the connection thickness.
    ui->spb_link_leafs->setValue(p->link.leafs);
    ui->spb_link_range->setValue(p->link.range);
    // Replaces the 9 or the maximum that the slot put here when the connection thickness changed,
    // so it must come after that box.
    ui->spb_link_limit->setValue(p->link.limit);
    ui->ckb_link_verty->setChecked(p->link.verty);
    ui->ckb_link_adjoin->setChecked(p->link.adjoin);
    // Likewise restores the stored choice after the slot has checked or cleared the box.
    ui->ckb_link_disper->setChecked(p->link.disper);
    ui->wgt_stick->showStick(*p);
}

bool TrussParamViewUI::saveParam()
{
    bvk::TrussParam* p = param<bvk::TrussParam>();
    p->min_length = float(ui->spb_min_length->value());
    p->slc_thick = float(ui->spb_slc_thick->value());
    p->rot_angle = float(ui->spb_rot_angle->value());
    p->truss.angle = float(ui->spb_leaf_angle->value());
    p->truss.avoid = float(ui->spb_grid_avoid->value());
    p->truss.extend = float(ui->spb_grid_extend->value());
    p->truss.space = float(ui->spb_grid_space->value());
    p->truss.width = float(ui->spb_leaf_width->value());
    p->truss.thick = float(ui->spb_leaf_thick->value());
    p->truss.reduce = ui->spb_leaf_reduce->value();
    p->truss.joint = ui->spb_node_joint->value();
    p->truss.holes = ui->ckb_part_holes->isChecked();
    p->truss.adjoin = ui->ckb_node_adjoin->isChecked();
    p->link.thick = float(ui->spb_link_thick->value());
    // The three numbers pass through int8_t, so their boxes must not offer more than 127 or the
    // stored value would change.
    p->link.leafs = int8_t(ui->spb_link_leafs->value());
    p->link.range = int8_t(ui->spb_link_range->value());
    p->link.limit = int8_t(ui->spb_link_limit->value());
    p->link.verty = ui->ckb_link_verty->isChecked();
    p->link.adjoin = ui->ckb_link_adjoin->isChecked();
    p->link.disper = ui->ckb_link_disper->isChecked();
    // The result of the save is true regardless of what the stick view finds.
    ui->wgt_stick->saveStick(*p);
    return true;
}

void TrussParamViewUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
