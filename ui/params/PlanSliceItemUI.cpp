/*
 * Edits one ScanPlan: its fill pattern, its cover mask and the scan rows for hatch, outer and
 * inner lines. showPlan loads a plan and savePlan writes one, with lengths in micrometres in the
 * plan and millimetres in the form. Between them the change handlers enable, relabel or reset
 * dependent controls, and showPlan runs the size and mask rules once more at its end. The owner
 * adapts the form to its kind of region through the setup methods, and the dental scenario hides
 * the advanced controls.
 */
#include "ui/params/PlanSliceItemUI.h"

#include "ui_PlanSliceItemUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/TextHelpers.h"
#include "foundation/UiSettings.h"
#include "params/NumberLists.h"
#include "params/ScanPlan.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/UnitText.h"
#include "ui/params/ParamViewUI_Interface.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>

#include <algorithm>

namespace {

// Unit codes of gf_unitSymbol.
constexpr int kUnitDegree = 2;
constexpr int kUnitMm = 6;
constexpr int kUnitUm = 12;
// Line kinds of gf_lineKindText and the inner-fill region of gf_regionTypeText.
constexpr int kLineHatch = 0;
constexpr int kLineOpen = 5;
constexpr int kLineOuter = 6;
constexpr int kLineInner = 10;
constexpr int kRegionInnerFill = 5;
// Above this fill size (mm) a fill of any type gets a scan order.
constexpr double kScanOrderSizeMm = 990.0;

// Read from the settings at each call, so a changed scenario counts from the next rule, show or
// save.
bool dental()
{
    return UiSettings::instance().dest_appl == kScenarioDental;
}

// A stored index outside the list goes to the nearest item: with three items 7 selects 2 and -1
// selects 0. The inner max keeps the upper bound from falling below 0 for an empty combo, which
// std::clamp does not permit.
void setIndex(QComboBox* combo, int index)
{
    combo->setCurrentIndex(std::clamp(index, 0, std::max(combo->count() - 1, 0)));
}

} // namespace

// Plans store the position in this list, so the order of the items is part of the stored format.
// The short list ends after the second item; showPlan clamps a stored 3 to 1 there.
void gf_fillDirectionModeCombo(QComboBox* combo, bool full)
{
    ComboItemMap items;
    items.insert(0, gf_buttonText(BtnRotate));
    items.insert(1, QObject::tr("随机"));
    if (full) {
        items.insert(2, QObject::tr("垂直"));
        items.insert(3, QObject::tr("恒定"));
        items.insert(4, QObject::tr("循环"));
    }
    gf_fillComboFromMap(combo, items, -1, false);
}

void gf_fillLayerParityCombo(QComboBox* combo)
{
    ComboItemMap items;
    items.assignList({QObject::tr("所有层"), QObject::tr("偶数层"), QObject::tr("奇数层")});
    gf_fillComboFromMap(combo, items, -1, false);
}

void gf_parseAngleList(QLineEdit* edit, std::vector<float>& list, float fallback)
{
    // Text that fails to parse does not stop a save: the list becomes the fallback alone, e.g.
    // {67} for a fallback of 67.
    if (!gf_parseRealList(list, edit->text().toStdString(), ','))
        list.assign(1, fallback);
}

PlanSliceItemUI::PlanSliceItemUI(QWidget* parent) : QWidget(parent), ui(new Ui::PlanSliceItemUI)
{
    ui->setupUi(this);
    updateTexts();
    gf_setChildHeights(this, 30);
    gf_setChildHeights(ui->gpb_hatch, 30);
    gf_setChildHeights(ui->gpb_cover, 30);
    // The common limits come first; the boxes below then take their own. The scan distance starts
    // at 0.001 mm rather than 0, as the count advised in savePlan is the size divided by it.
    gf_setChildDoubleSpinRanges(ui->gpb_hatch, 3, 99.999, 0., 1.);
    ui->spb_fill_dist->setMinimum(0.001);
    ui->spb_fill_size->setDecimals(1);
    ui->spb_fill_size->setRange(0.1, 9999.9);
    ui->spb_fill_stub->setDecimals(1);
    ui->spb_fill_stub->setMaximum(100.0);
    ui->spb_fill_belt->setMinimum(-9.999);
    ui->spb_wind_angle->setDecimals(1);
    ui->spb_wind_angle->setMaximum(45.0);

    connect(ui->spb_fill_dist, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &PlanSliceItemUI::execChangeFillDist_);
    connect(ui->spb_mask_dist, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this]() { execChangeMaskMode_(); });
    connect(ui->spb_fill_size, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &PlanSliceItemUI::execChangeFillSize_);
    connect(ui->ckb_cover, &QCheckBox::toggled, ui->gpb_cover, &QWidget::setEnabled);
    connect(ui->cmb_fill_cell, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PlanSliceItemUI::execChangeFillCell_);
    connect(ui->cmb_mask_mode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PlanSliceItemUI::execChangeMaskMode_);
    // The connections report only later changes, so the mask rule is applied once to the values
    // the form starts with.
    execChangeMaskMode_();
}

PlanSliceItemUI::~PlanSliceItemUI()
{
    delete ui;
}

void PlanSliceItemUI::updateTexts()
{
    gf_setUnitLabel(ui->lbl_deg, kUnitDegree);
    gf_setUnitLabel(ui->lbl_deg_2, kUnitDegree);
    gf_setUnitLabel(ui->lbl_um, kUnitUm);
    ui->lbl_fill_ovlap->setText(QWidget::tr("重叠宽度"));
    ui->lbl_fill_belt->setText(QWidget::tr("隔离边距"));
    ui->lbl_fill_dist->setText(QWidget::tr("扫描间距"));
    for (QLabel* label : {ui->lbl_fill_belt, ui->lbl_fill_dist, ui->lbl_fill_ovlap, ui->lbl_mm_1, ui->lbl_fill_strip})
        gf_setUnitLabel(label, kUnitMm);

    ui->wgt_scan_outer->setTitle(gf_lineKindText(kLineOuter));
    ui->wgt_scan_inner->setTitle(gf_lineKindText(kLineInner));
    ui->wgt_scan_hatch->setTitle(gf_lineKindText(kLineHatch));

    ComboItemMap cells;
    cells.assignList({tr("棋盘格"), tr("蜂窝网"), tr("八边形"), tr("平行线"), tr("条带线"), tr("最优解")});
    gf_fillComboFromMap(ui->cmb_fill_cell, cells, -1, false);
    // The item data is the stored mode, one more than the position. Mode 0, no mask, has no item
    // here: the cover box stands for it.
    gf_fillComboFromMap(ui->cmb_mask_mode, ComboItemMap{{1, tr("偏置")}, {2, tr("充满")}}, -1, false);
    gf_fillDirectionModeCombo(ui->cmb_fill_poly, false);
    gf_fillDirectionModeCombo(ui->cmb_fill_next, true);
    gf_fillDirectionModeCombo(ui->cmb_fill_multi, true);
    gf_fillLayerParityCombo(ui->cmb_mask_freq);
    ComboItemMap firsts{{1, gf_lineKindText(kLineOpen)},
                        {2, gf_lineKindText(kLineHatch)},
                        {3, gf_regionTypeText(kRegionInnerFill)}};
    gf_fillComboFromMap(ui->cmb_mask_first, firsts, -1, false);
    ComboItemMap sorts;
    sorts.assignList({tr("深度优先"), tr("广度优先")});
    gf_fillComboFromMap(ui->cmb_fill_sort, sorts, -1, false);

    // Needed on both paths: in the constructor the combo is not yet connected, and after a
    // language change retranslateUi has reset the size label. The argument is ignored; the handler
    // reads the combo.
    execChangeFillCell_(0);
    gf_setChildTooltips(this);
}

// Parallel lines (index 3) have a scan order at any size, other types only above the limit: a 5 mm
// checkerboard has none, a 1000 mm one does. The form and savePlan both ask here, so they cannot
// disagree.
bool PlanSliceItemUI::scanOrderAllowed() const
{
    return ui->cmb_fill_cell->currentIndex() == 3 || ui->spb_fill_size->value() > kScanOrderSizeMm;
}

void PlanSliceItemUI::execChangeFillCell_(int)
{
    const int type = ui->cmb_fill_cell->currentIndex();
    // Types 0 to 2 are grids and 3 to 5 are lines. The split count belongs to lines, so a grid
    // sets it to 0, and the size means a cell's size for a grid but a line's length otherwise.
    const bool lines = type > 2;
    ui->spb_fill_split->setVisible(lines && !dental());
    ui->lbl_fill_split->setVisible(lines && !dental());
    if (!lines) {
        ui->lbl_fill_size->setText(tr("网格尺寸"));
        ui->spb_fill_split->setValue(0);
    } else {
        ui->lbl_fill_size->setText(tr("线段长度"));
    }
    ui->lbl_fill_strip->setVisible(type == 4);
    ui->spb_fill_strip->setVisible(type == 4);
    gf_setUnitLabel(ui->lbl_fill_size, kUnitMm);
    // The type also decides whether a scan order is allowed.
    execChangeFillSize_();
}

void PlanSliceItemUI::execChangeFillSize_(double)
{
    const bool allowed = scanOrderAllowed();
    ui->cmb_fill_sort->setEnabled(allowed);
    if (!allowed)
        ui->cmb_fill_sort->setCurrentIndex(0);
}

// Several offsets make sense only for the offset mode (data 1) with a distance above 0; otherwise
// the count is held at 1. At distance 0 the first item is also fixed, to index 2. In the other
// mode with 0.1 mm, the count is 1 but the first item stays free.
void PlanSliceItemUI::execChangeMaskMode_(int)
{
    const double dist = ui->spb_mask_dist->value();
    const bool offsets = dist > 0. && ui->cmb_mask_mode->currentData().toInt() == 1;
    ui->spb_mask_offn->setEnabled(offsets);
    if (!offsets)
        ui->spb_mask_offn->setValue(1);
    ui->cmb_mask_first->setEnabled(dist > 0.);
    if (dist <= 0.)
        ui->cmb_mask_first->setCurrentIndex(2);
}

void PlanSliceItemUI::execChangeFillDist_(double value)
{
    ui->wgt_scan_outer->updateEnergy(value);
    ui->wgt_scan_inner->updateEnergy(value);
    ui->wgt_scan_hatch->updateEnergy(value);
    emit fillDistUpdated(value);
}

void PlanSliceItemUI::showPlan(const ScanPlan& plan)
{
    const FillPlan& fill = plan.fill;
    setIndex(ui->cmb_fill_cell, fill.cell);
    setIndex(ui->cmb_fill_next, fill.next);
    setIndex(ui->cmb_fill_multi, fill.multi);
    setIndex(ui->cmb_fill_poly, fill.poly);

    ui->spb_fill_angle->setValue(fill.angle);
    ui->txt_agl_list->setText(QString::fromStdString(gf_joinRealList(fill.aglist, ',')));
    ui->spb_fill_stub->setValue(fill.stub);

    ui->spb_fill_dist->setValue(gf_umToMm(fill.dist));
    ui->spb_fill_size->setValue(gf_umToMm(fill.size));
    ui->spb_fill_ovlap->setValue(gf_umToMm(fill.ovlap));
    ui->spb_fill_belt->setValue(gf_umToMm(fill.belt));
    ui->spb_fill_strip->setValue(gf_umToMm(fill.strip));

    ui->spb_fill_opthin->setValue(fill.opthin);
    ui->spb_fill_split->setValue(fill.split);
    ui->spb_wind_angle->setValue(fill.windy);
    ui->spb_fill_agl_step->setValue(fill.aglstp);
    // After type and size, whose handlers reset the order to 0 while the pair shown does not allow
    // one. Set earlier, a stored 1 could be lost while the boxes hold a mix of the old and new
    // plans.
    setIndex(ui->cmb_fill_sort, fill.sort);

    const MaskPlan& mask = plan.mask;
    // A mask lacking a mode, an offset or a distance counts as off; saving it unchanged then
    // stores mode 0.
    const bool active = mask.mode != 0 && mask.offn > 0 && mask.dist != 0;
    ui->ckb_cover->setChecked(active);
    setIndex(ui->cmb_mask_mode, active ? mask.mode - 1 : 0);

    setIndex(ui->cmb_mask_freq, mask.freq);
    // After the mode, whose handler still sees the previous plan's distance: if that was 0, a
    // count of 3 set earlier would fall back to 1.
    ui->spb_mask_offn->setValue(mask.offn);
    ui->spb_mask_dist->setValue(gf_umToMm(mask.dist));
    ui->ckb_mask_verts->setChecked(mask.smpl_vert);
    gf_selectComboData(ui->cmb_mask_first, int(mask.first_cntr));
    // The rules again: a value equal to the one shown sends no change, and the first offset is
    // chosen after the distance's rule ran; the form then always shows what a save stores.
    execChangeFillSize_();
    execChangeMaskMode_();

    ui->wgt_scan_hatch->showItem(plan.hatch);
    ui->wgt_scan_outer->showItem(plan.outer);
    ui->wgt_scan_inner->showItem(plan.inner);
}

void PlanSliceItemUI::savePlan(ScanPlan& plan)
{
    FillPlan& fill = plan.fill;
    const int type = ui->cmb_fill_cell->currentIndex();
    fill.cell = int8_t(type);
    fill.next = int8_t(ui->cmb_fill_next->currentIndex());
    fill.multi = int8_t(ui->cmb_fill_multi->currentIndex());
    // The dental form hides the control and always starts contours at random.
    fill.poly = dental() ? int8_t(1) : int8_t(ui->cmb_fill_poly->currentIndex());

    fill.angle = float(ui->spb_fill_angle->value());
    // Uses the angle stored just above as the fallback, so the two lines must keep this order.
    gf_parseAngleList(ui->txt_agl_list, fill.aglist, fill.angle);
    fill.stub = float(ui->spb_fill_stub->value());

    fill.dist = gf_mmToUm(ui->spb_fill_dist->value());
    fill.size = gf_mmToUm(ui->spb_fill_size->value());
    fill.ovlap = gf_mmToUm(ui->spb_fill_ovlap->value());
    fill.belt = gf_mmToUm(ui->spb_fill_belt->value());
    fill.strip = gf_mmToUm(ui->spb_fill_strip->value());

    fill.sort = scanOrderAllowed() ? int8_t(ui->cmb_fill_sort->currentIndex()) : int8_t(0);
    fill.split = type > 2 && !dental() ? uint16_t(ui->spb_fill_split->value()) : uint16_t(0);
    // Asked once type, size, distance and split are in the plan, so that it judges the new values.
    // It only warns; the save goes on with the split as entered.
    if (plan.countBelowRatio()) {
        const QString text = tr("%1通常应该大于或等于%2/%3")
                                 .arg(gf_bracketed(ui->lbl_fill_split->text()), gf_bracketed(ui->lbl_fill_size->text()),
                                      gf_bracketed(ui->lbl_fill_dist->text()));
        MessageDialogUI::showMessage(text, 1, 0);
    }

    fill.opthin = int8_t(ui->spb_fill_opthin->value());
    fill.windy = float(ui->spb_wind_angle->value());
    fill.aglstp = int8_t(ui->spb_fill_agl_step->value());

    MaskPlan& mask = plan.mask;
    mask.mode = ui->ckb_cover->isChecked() ? int8_t(ui->cmb_mask_mode->currentIndex() + 1) : int8_t(0);
    mask.freq = int8_t(ui->cmb_mask_freq->currentIndex());
    mask.offn = ui->spb_mask_offn->value();
    mask.dist = gf_mmToUm(ui->spb_mask_dist->value());
    mask.smpl_vert = ui->ckb_mask_verts->isChecked();
    mask.first_cntr = int8_t(ui->cmb_mask_first->currentData().toInt());

    ui->wgt_scan_hatch->saveItem(plan.hatch);
    ui->wgt_scan_outer->saveItem(plan.outer);
    ui->wgt_scan_inner->saveItem(plan.inner);
}

void PlanSliceItemUI::setScanFactor(float factor)
{
    for (LaserScanItemUI* row : {ui->wgt_scan_hatch, ui->wgt_scan_outer, ui->wgt_scan_inner}) {
        row->scanFactor = factor;
        // Setting the field alone does not update the energy shown.
        row->refreshEnergy();
    }
}

// The titles set here last until updateTexts runs again, which restores the general ones. Neither
// branch undoes the other's title or brings back a cleared split count.
void PlanSliceItemUI::setRegionMode(bool initialLayers)
{
    ui->spb_fill_split->setEnabled(!initialLayers);
    if (initialLayers) {
        ui->wgt_scan_hatch->setTitle(tr("扫描线"));
        ui->spb_fill_split->setValue(0);
    } else {
        ui->wgt_scan_outer->setTitle(gf_lineKindText(kLineOpen));
    }
}

// Hidden rows still take part in showPlan and savePlan, so the plan keeps their values.
void PlanSliceItemUI::setupForInitialLayers()
{
    ui->wgt_scan_outer->hide();
    ui->wgt_scan_inner->hide();
    if (dental()) {
        ui->ckb_cover->hide();
        ui->gpb_cover->hide();
    }
}

void PlanSliceItemUI::setupForSupport()
{
    ui->wgt_scan_inner->hide();
    if (dental()) {
        ui->ckb_cover->hide();
        ui->gpb_cover->hide();
    }
}

void PlanSliceItemUI::hideSpacer()
{
    ui->wgt_space->hide();
}

// The text follows the fill type: the grid size for cells, the line length for lines.
QString PlanSliceItemUI::fillSizeLabel() const
{
    return ui->lbl_fill_size->text();
}

QString PlanSliceItemUI::maskFirstLabel() const
{
    return ui->lbl_mask_first->text();
}

LaserScanItemUI* PlanSliceItemUI::hatchRow() const
{
    return ui->wgt_scan_hatch;
}

LaserScanItemUI* PlanSliceItemUI::outerRow() const
{
    return ui->wgt_scan_outer;
}

LaserScanItemUI* PlanSliceItemUI::innerRow() const
{
    return ui->wgt_scan_inner;
}

void PlanSliceItemUI::showEvent(QShowEvent* event)
{
    // Rows hidden by the owner do not widen the titles of the others.
    int width = ui->wgt_scan_hatch->titleWidth();
    for (LaserScanItemUI* row : {ui->wgt_scan_outer, ui->wgt_scan_inner})
        if (!row->isHidden())
            width = std::max(width, row->titleWidth());
    for (LaserScanItemUI* row : {ui->wgt_scan_hatch, ui->wgt_scan_outer, ui->wgt_scan_inner})
        row->setTitleWidth(width);

    // Decided at each show, not in the constructor, because the scenario is a setting that may
    // change while the form exists.
    const bool advanced = !dental();
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui->lbl_fill_stub,  ui->spb_fill_stub,  ui->lbl_fill_next,  ui->cmb_fill_next,   ui->lbl_deg,
             ui->spb_fill_angle, ui->lbl_fill_ovlap, ui->spb_fill_ovlap, ui->lbl_fill_multi,  ui->cmb_fill_multi,
             ui->lbl_um,         ui->spb_fill_opthin, ui->lbl_fill_belt, ui->spb_fill_belt,   ui->lbl_fill_poly,
             ui->cmb_fill_poly,  ui->lbl_deg_2,      ui->spb_wind_angle, ui->lbl_fill_sort,   ui->cmb_fill_sort,
             ui->lbl_mask_offn,  ui->spb_mask_offn,  ui->lbl_mask_freq,  ui->cmb_mask_freq,   ui->lbl_mask_first,
             ui->cmb_mask_first, ui->ckb_mask_verts})
        w->setVisible(advanced);
    // The split count needs both a line type and the advanced form, the same condition as in
    // execChangeFillCell_, which may have last run under another scenario.
    const bool split = advanced && ui->cmb_fill_cell->currentIndex() > 2;
    ui->lbl_fill_split->setVisible(split);
    ui->spb_fill_split->setVisible(split);
    QWidget::showEvent(event);
}

void PlanSliceItemUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
