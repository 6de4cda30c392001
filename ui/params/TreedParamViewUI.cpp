/*
 * Moves tree-support settings between the form and a bvk::TreedParam. showParam copies the record
 * into the widgets and saveParam copies it back; both leave the trunk and the stump rod to the two
 * embedded views. The node spacing drives the range and value of the node length and node limit
 * through a slot, so the order in which showParam fills the boxes matters. Texts are set in the
 * constructor and again when the language changes.
 */
#include "ui/params/TreedParamViewUI.h"

#include "ui_TreedParamViewUI.h"

#include "params/TreedParam.h"
#include "ui/kit/FormWalkers.h"

#include <QEvent>

TreedParamViewUI::TreedParamViewUI(QWidget* parent)
    : ParamViewUI_Interface(TreeSuprt, parent), ui(new Ui::TreedParamViewUI)
{
    ui->setupUi(this);
    updateTexts();
    setupRanges();
    setupConnections();
}

TreedParamViewUI::~TreedParamViewUI()
{
    delete ui;
}

void TreedParamViewUI::updateTexts()
{
    const struct {
        QLabel* label;
        int index;
    } captions[] = {
        {ui->lbl_min_length, 0}, {ui->lbl_node_space, 1}, {ui->lbl_part_avoid, 2}, {ui->lbl_part_extend, 3},
        {ui->lbl_basic, 4},      {ui->lbl_thick, 5},      {ui->lbl_pivot, 6},
    };
    for (const auto& c : captions)
        c.label->setText(gf_supportParamLabel(c.index));
    // The loop has just given this label caption 5 and the layer-thickness name replaces it, so
    // this line has to stay after the loop.
    ui->lbl_thick->setText(gf_paramTypeName(kLayerThicknessName));
    for (QLabel* label : {ui->lbl_thick, ui->lbl_mm, ui->lbl_mm_2, ui->lbl_min_length, ui->lbl_part_avoid,
                          ui->lbl_part_extend, ui->lbl_node_space})
        gf_setUnitLabel(label, 6);
    gf_setChildTooltips(this);
}

void TreedParamViewUI::setupRanges()
{
    for (QWidget* box : {ui->gpb_nrml, ui->gpb_ramus, ui->gpb_stump, ui->gpb_rebar})
        gf_setChildHeights(box, 30);
    ui->wgt_stick->useCrossShape();
    ui->wgt_rebar->hideHeightControls();
}

void TreedParamViewUI::setupConnections()
{
    connect(ui->spb_node_space, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &TreedParamViewUI::execChangeNodeSpace_);
    // Connected straight to setDisabled, so a checked box greys out the number. saveParam then
    // ignores that number and writes 0.
    connect(ui->ckb_stump_zero, &QCheckBox::toggled, ui->spb_stump_znum, &QWidget::setDisabled);
}

QSize TreedParamViewUI::sizeHint() const
{
    return QSize(980, QWidget::sizeHint().height());
}

// A spacing of 4 allows lengths from 4 to 20 and sets 8, and allows limits from 28 to 200 and sets
// 28. Each range goes before its value because setValue clamps: coming from a spacing of 1, a
// length of 8 would be cut to the old maximum of 5.
void TreedParamViewUI::execChangeNodeSpace_(double value)
{
    ui->spb_node_length->setRange(value, 5.0 * value);
    ui->spb_node_length->setValue(2.0 * value);
    ui->spb_node_limit->setRange(7.0 * value, 50.0 * value);
    ui->spb_node_limit->setValue(7.0 * value);
}

void TreedParamViewUI::showParam()
{
    const bvk::TreedParam* p = param<bvk::TreedParam>();
    ui->spb_slc_thick->setValue(p->slc_thick);
    ui->spb_min_length->setValue(p->min_length);
    ui->spb_part_avoid->setValue(p->ramus.avoid);
    ui->spb_part_extend->setValue(p->ramus.extend);
    // A new spacing resets the two lengths before their stored values arrive.
    ui->spb_node_space->setValue(p->ramus.space);
    // Clamped to the range that follows from the spacing. With a spacing of 2 the range is 2 to
    // 10, so a stored 12 shows as 10 and the next save writes 10.
    ui->spb_node_length->setValue(p->ramus.length);
    ui->spb_node_scale->setValue(p->ramus.scale);
    ui->spb_node_ratio->setValue(p->ramus.ratio);
    ui->spb_node_limit->setValue(p->ramus.limit);
    // A stored 0 is shown as the checked box; setValue below still works on the disabled number
    // box.
    ui->ckb_stump_zero->setChecked(p->stump.znum == 0);
    ui->spb_stump_znum->setValue(p->stump.znum);
    ui->spb_stump_scale->setValue(p->stump.scale);
    ui->wgt_stick->showStick(*p);
    ui->wgt_rebar->showRebar(p->stump.rod);
}

// Writes straight into the current record and returns true whatever the embedded views find, so
// their warnings do not hold back the save.
bool TreedParamViewUI::saveParam()
{
    bvk::TreedParam* p = param<bvk::TreedParam>();
    p->slc_thick = float(ui->spb_slc_thick->value());
    p->min_length = float(ui->spb_min_length->value());
    p->ramus.avoid = float(ui->spb_part_avoid->value());
    p->ramus.extend = float(ui->spb_part_extend->value());
    p->ramus.space = float(ui->spb_node_space->value());
    p->ramus.length = float(ui->spb_node_length->value());
    p->ramus.scale = float(ui->spb_node_scale->value());
    p->ramus.ratio = float(ui->spb_node_ratio->value());
    p->ramus.limit = float(ui->spb_node_limit->value());
    p->stump.znum = ui->ckb_stump_zero->isChecked() ? 0 : ui->spb_stump_znum->value();
    p->stump.scale = float(ui->spb_stump_scale->value());
    // Trunk first, then the stump: up to two tilt warnings, in that order.
    ui->wgt_stick->saveStick(*p);
    ui->wgt_rebar->saveRebar(p->stump.rod);
    return true;
}

void TreedParamViewUI::changeEvent(QEvent* event)
{
    // retranslateUi goes first; the other way round it would write the form's own strings over the
    // captions that updateTexts sets.
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
