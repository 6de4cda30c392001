/*
 * Shows one SliceSection in the form and writes it back, converting the lengths kept in
 * micrometres to and from millimetres. Some boxes drive others through signals, so showSection
 * depends on its order of calls. Three check boxes (equal offsets, thin wall, lattice infill) have
 * no field of their own: their state is worked out from the stored numbers. saveSection may warn
 * or reset the thin-wall values, but it never refuses. Each time the form is shown, the easy mode
 * and the dental scenario decide which rows are visible.
 */
#include "ui/params/SectSliceItemUI.h"

#include "ui_SectSliceItemUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/TextHelpers.h"
#include "foundation/UiSettings.h"
#include "params/SliceSection.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/UnitText.h"
#include "ui/params/ParamViewUI_Interface.h"

#include <QEvent>
#include <QShowEvent>

#include <algorithm>

namespace {

constexpr int kUnitDegree = 2;
constexpr int kUnitMm = 6;
constexpr int kUnitMm2 = 7;
constexpr int kUnitUm = 12;
// Regions of gf_regionTypeText.
constexpr int kRegionSupport = 1;
constexpr int kRegionPart = 2;
constexpr int kRegionUpSkin = 3;
constexpr int kRegionDownSkin = 4;
// The clip distance is stored as a signed 16-bit micrometre count: the box stops at its largest
// value and shows micrometres, so every stored value shows unchanged.
constexpr double kClipMaxMm = 32.767;
// The same limit in micrometres, applied after the conversion in saveSection.
constexpr int kClipMaxUm = 32767;
// Solid wall thickness given when the lattice infill is switched on by hand.
constexpr double kLatticeWallMm = 2.0;

// The inner max keeps the upper bound at 0 for an empty list, since std::clamp needs a lower bound
// that is not above the upper one.
void setIndex(QComboBox* combo, int index)
{
    combo->setCurrentIndex(std::clamp(index, 0, std::max(combo->count() - 1, 0)));
}

} // namespace

SectSliceItemUI::SectSliceItemUI(QWidget* parent) : QWidget(parent), ui(new Ui::SectSliceItemUI)
{
    ui->setupUi(this);
    updateTexts();
    setupRanges();
    // Connected last, so that values cut by the new ranges during setup do not set off the
    // handlers.
    setupConnections();
}

SectSliceItemUI::~SectSliceItemUI()
{
    delete ui;
}

void SectSliceItemUI::updateTexts()
{
    ui->lbl_scale->setText(QStringLiteral("X/Y/Z ") + gf_buttonText(BtnScale));
    ui->ckb_zoom_2d->setText(ui->lbl_scale->text());
    // Takes over the label's present text, so after a language change retranslateUi must have run
    // before this.
    ui->ckb_beam_2d->setText(ui->lbl_beam_offset->text());

    gf_setUnitLabel(ui->lbl_area, kUnitMm2);
    for (QLabel* label : {ui->lbl_fillet, ui->lbl_cmps_clip, ui->lbl_mm, ui->lbl_mm_1, ui->lbl_mm_2, ui->lbl_mm_3,
                          ui->lbl_mm_4, ui->lbl_mm_5})
        gf_setUnitLabel(label, kUnitMm);
    for (QLabel* label : {ui->lbl_outin, ui->lbl_inout, ui->lbl_miter_limit, ui->lbl_stit_err, ui->lbl_max_dis, ui->lbl_um,
                          ui->lbl_um_2, ui->lbl_um_3, ui->lbl_um_4, ui->lbl_vert_precs})
        gf_setUnitLabel(label, kUnitUm);
    gf_setUnitLabel(ui->lbl_deg_2, kUnitDegree);

    ui->ckb_liwgt_upskn->setText(gf_regionTypeText(kRegionUpSkin));
    ui->ckb_liwgt_dwskn->setText(gf_regionTypeText(kRegionDownSkin));
    ComboItemMap shapes;
    shapes.assignList({tr("点阵"), tr("栅格"), tr("网状")});
    gf_fillComboFromMap(ui->cmb_liwgt_shape, shapes, -1, false);
    const QString parts = gf_regionTypeText(kRegionPart);
    const QString supports = gf_regionTypeText(kRegionSupport);
    // The record stores these keys, not the row. They are not the region constants above: here 1
    // means parts and 2 supports, and 3 is both together.
    gf_fillComboFromMap(ui->cmb_liwgt_object,
                        ComboItemMap{{1, parts}, {2, supports}, {3, parts + QLatin1Char('+') + supports}}, -1, false);
    // The row is stored as keep_ccw, so a new entry may only go at the end.
    ComboItemMap keep;
    keep.assignList({gf_offChoiceText(), tr("安全偏置"), tr("原样保留"), tr("拟合线段")});
    gf_fillComboFromMap(ui->cmb_keep_ccw, keep, -1, false);
    gf_setChildTooltips(this);
}

void SectSliceItemUI::setupRanges()
{
    gf_setChildHeights(this, 30);
    gf_setChildHeights(ui->gpb_offset, 30);
    gf_setChildHeights(ui->gpb_suprt, 30);
    // The calls that cover whole groups come first; the single settings below then replace them
    // for boxes with their own limits.
    gf_setChildSpinRanges(this, 250, 1, 1);
    gf_setChildSpinRanges(ui->gpb_suprt, 250, 0, 1);
    gf_setChildDoubleSpinRanges(ui->gpb_liwgt, 1, 99.9, 0., 1.);

    ui->spb_outin->setRange(-999, 999);
    ui->spb_inout->setRange(-999, 999);
    ui->spb_miter_limit->setRange(1, 99);
    // Decimals go before the range, because the box rounds its limits to the decimals in force:
    // with two, 32.767 would become 32.77.
    ui->spb_cmps_clip->setDecimals(3);
    ui->spb_cmps_clip->setRange(0., kClipMaxMm);
    for (QDoubleSpinBox* box : {ui->spb_scaleX, ui->spb_scaleY, ui->spb_scaleZ}) {
        box->setDecimals(5);
        box->setRange(0.1, 9.9);
    }
    ui->spb_area->setDecimals(3);
    ui->spb_area->setRange(0., 9.999);
    ui->spb_block->setDecimals(1);
    ui->spb_block->setRange(1., 999.);
    ui->spb_erase->setRange(0, 999);
    ui->spb_refer->setRange(1, 999);
    ui->spb_fillet->setDecimals(2);
    ui->spb_fillet->setRange(-99.99, 99.99);
    ui->spb_tiny_len->setDecimals(2);
    ui->spb_tiny_len->setRange(0., 999.);
    ui->spb_smpl_poly->setRange(0, 250);
    ui->spb_thin_max->setRange(0, 999);
    ui->spb_thin_min->setRange(0, 999);
    ui->spb_liwgt_angle->setRange(0., 90.);
    ui->spb_liwgt_dist->setRange(1., 99.9);
    ui->spb_liwgt_width->setRange(0.1, 99.9);
    for (QDoubleSpinBox* box : {ui->spb_liwgt_holeX, ui->spb_liwgt_holeY}) {
        box->setDecimals(3);
        box->setRange(-999., 999.);
    }
    ui->spb_liwgt_holeR->setRange(0., 4.);
}

void SectSliceItemUI::setupConnections()
{
    connect(ui->spb_stit_err, QOverload<int>::of(&QSpinBox::valueChanged), this, &SectSliceItemUI::execChangeStitchErr_);
    // Y follows each change of X but not the other way round, so a different Y has to be entered
    // after X.
    connect(ui->spb_scaleX, QOverload<double>::of(&QDoubleSpinBox::valueChanged), ui->spb_scaleY,
            &QDoubleSpinBox::setValue);
    connect(ui->ckb_even, &QCheckBox::toggled, ui->spb_inout, &QWidget::setDisabled);
    connect(ui->spb_outin, QOverload<int>::of(&QSpinBox::valueChanged), this, &SectSliceItemUI::execChangeBeamOffset_);
    connect(ui->ckb_thin_wall, &QCheckBox::toggled, ui->gpb_thin_wall, &QWidget::setEnabled);
    connect(ui->ckb_liwgt, &QCheckBox::toggled, ui->gpb_liwgt, &QWidget::setEnabled);
    // Uses clicked, not toggled, so only the user's own click presets the wall thickness; showing
    // a record leaves it alone.
    connect(ui->ckb_liwgt, &QCheckBox::clicked, this, &SectSliceItemUI::execClickLightWeight_);
}

// Presets the step as 1000 divided by the error in whole numbers: an error of 30 gives 33. The
// floor of 2 matters only for errors above 500, and 0 is left out because it cannot divide.
void SectSliceItemUI::execChangeStitchErr_(int value)
{
    if (value > 0)
        ui->spb_stit_step->setValue(std::max(2, 1000 / value));
}

// Both offset boxes have the same range, so the copied value is never cut.
void SectSliceItemUI::execChangeBeamOffset_(int value)
{
    if (ui->ckb_even->isChecked())
        ui->spb_inout->setValue(value);
}

// saveSection does not read the check box itself. It stores the thickness set here with the other
// lattice values, and grid.isActive() then decides the tick.
void SectSliceItemUI::execClickLightWeight_(bool checked)
{
    ui->spb_liwgt_thick->setValue(checked ? kLatticeWallMm : 0.);
}

void SectSliceItemUI::showSection(const SliceSection& s)
{
    // Each driving box before the box it drives, so the stored values win.
    ui->spb_outin->setValue(s.outin);
    ui->spb_inout->setValue(s.inout);
    // Equal offsets count as linked: 80 and 80 tick the box and lock the second one, 80 and 60
    // leave both open.
    ui->ckb_even->setChecked(s.inout == s.outin);
    ui->spb_miter_limit->setValue(s.miter_limit);
    setIndex(ui->cmb_keep_ccw, s.keep_ccw);
    ui->spb_cmps_clip->setValue(gf_umToMm(s.cmps_clip));
    // A record with X 1.02 and Y 1.01 first gets 1.02 in both boxes through the connection, then
    // its own Y from the next line.
    ui->spb_scaleX->setValue(s.scale[0]);
    ui->spb_scaleY->setValue(s.scale[1]);
    ui->spb_scaleZ->setValue(s.scale[2]);

    ui->spb_area->setValue(s.area);
    ui->spb_tiny_len->setValue(s.tiny_len);
    // Fillet and block are converted from micrometres, while area and tiny_len above are shown
    // just as they are stored.
    ui->spb_fillet->setValue(gf_umToMm(s.fillet));
    ui->spb_block->setValue(gf_umToMm(s.block));
    // Setting the error also presets the step, so the stored step has to follow.
    ui->spb_stit_err->setValue(s.stit_err);
    ui->spb_stit_step->setValue(s.stit_step);
    ui->spb_erase->setValue(s.erase);
    ui->spb_refer->setValue(s.refer);
    ui->spb_max_dis->setValue(s.max_dis);
    ui->spb_spare_dis->setValue(s.spare_dis);
    ui->ckb_piece->setChecked(s.piece);
    ui->ckb_beam_2d->setChecked(s.beam_2d);
    ui->ckb_zoom_2d->setChecked(s.zoom_2d);

    // A thin_max of 0 stands for switched off; saveSection writes that same value when the box is
    // not ticked.
    ui->ckb_thin_wall->setChecked(s.thin_max > 0);
    ui->spb_thin_max->setValue(s.thin_max);
    ui->spb_thin_min->setValue(s.thin_min);

    ui->spb_smpl_poly->setValue(s.smpl_poly);
    ui->spb_vert_precs->setValue(s.vert_precs);
    const LightweightGrid& grid = s.liwgt;
    ui->spb_liwgt_thick->setValue(gf_umToMm(grid.thick));
    ui->spb_liwgt_dist->setValue(gf_umToMm(grid.dist));
    ui->spb_liwgt_width->setValue(gf_umToMm(grid.width));
    ui->spb_liwgt_holeX->setValue(gf_umToMm(grid.hole[0]));
    ui->spb_liwgt_holeY->setValue(gf_umToMm(grid.hole[1]));
    ui->spb_liwgt_holeR->setValue(gf_umToMm(grid.hole[2]));
    ui->spb_liwgt_angle->setValue(grid.angle);
    setIndex(ui->cmb_liwgt_shape, grid.shape);
    ui->ckb_liwgt_upskn->setChecked(grid.upskn);
    ui->ckb_liwgt_dwskn->setChecked(grid.dwskn);
    // Looked up by the item's key, because the rows start at 0 and the keys at 1.
    gf_selectComboData(ui->cmb_liwgt_object, int(grid.objct));
    ui->ckb_liwgt->setChecked(grid.isActive());
}

void SectSliceItemUI::saveSection(SliceSection& s)
{
    s.outin = int16_t(ui->spb_outin->value());
    s.inout = int16_t(ui->spb_inout->value());
    s.miter_limit = int16_t(ui->spb_miter_limit->value());
    s.keep_ccw = int8_t(ui->cmb_keep_ccw->currentIndex());
    // Limited before the cast: a count above 32767 does not fit into 16 bits and would come out as
    // a negative distance.
    s.cmps_clip = int16_t(std::min(gf_mmToUm(ui->spb_cmps_clip->value()), kClipMaxUm));
    s.scale[0] = float(ui->spb_scaleX->value());
    s.scale[1] = float(ui->spb_scaleY->value());
    s.scale[2] = float(ui->spb_scaleZ->value());
    // Only a notice: the three factors are already in the record, and saving goes on after the
    // dialog.
    if (!s.scaleIsUniform())
        MessageDialogUI::showMessage(tr("检测到%1可能设置异常，请务必确认").arg(gf_bracketed(ui->lbl_scale->text())), 1, 0);

    s.area = float(ui->spb_area->value());
    s.tiny_len = float(ui->spb_tiny_len->value());
    s.fillet = gf_mmToUm(ui->spb_fillet->value());
    s.block = gf_mmToUm(ui->spb_block->value());
    s.stit_err = uint16_t(ui->spb_stit_err->value());
    s.stit_step = uint8_t(ui->spb_stit_step->value());
    s.erase = uint16_t(ui->spb_erase->value());
    s.refer = uint16_t(ui->spb_refer->value());
    s.max_dis = uint8_t(ui->spb_max_dis->value());
    s.spare_dis = uint8_t(ui->spb_spare_dis->value());
    s.piece = ui->ckb_piece->isChecked();
    s.beam_2d = ui->ckb_beam_2d->isChecked();
    s.zoom_2d = ui->ckb_zoom_2d->isChecked();

    if (ui->ckb_thin_wall->isChecked()) {
        s.thin_max = int16_t(ui->spb_thin_max->value());
        s.thin_min = int16_t(ui->spb_thin_min->value());
        // The check works on the record, so both values are written first and taken back to 0 if
        // they do not fit together.
        if (s.thinWallInvalid()) {
            MessageDialogUI::showMessage(tr("薄壁特征补偿参数设置不合理，已自动禁用此功能！"), 2, 0);
            s.thin_max = 0;
            s.thin_min = 0;
        }
    } else {
        // Switching off drops the entered limits from the record; they are not kept for a later
        // switch-on.
        s.thin_max = 0;
        s.thin_min = 0;
    }

    s.smpl_poly = int16_t(ui->spb_smpl_poly->value());
    s.vert_precs = uint8_t(ui->spb_vert_precs->value());
    LightweightGrid& grid = s.liwgt;
    grid.thick = gf_mmToUm(ui->spb_liwgt_thick->value());
    grid.dist = gf_mmToUm(ui->spb_liwgt_dist->value());
    grid.width = gf_mmToUm(ui->spb_liwgt_width->value());
    grid.hole[0] = gf_mmToUm(ui->spb_liwgt_holeX->value());
    grid.hole[1] = gf_mmToUm(ui->spb_liwgt_holeY->value());
    grid.hole[2] = gf_mmToUm(ui->spb_liwgt_holeR->value());
    grid.angle = float(ui->spb_liwgt_angle->value());
    grid.shape = uint8_t(ui->cmb_liwgt_shape->currentIndex());
    grid.upskn = ui->ckb_liwgt_upskn->isChecked();
    grid.dwskn = ui->ckb_liwgt_dwskn->isChecked();
    grid.objct = uint8_t(ui->cmb_liwgt_object->currentData().toInt());
    // setChecked sends no clicked: the wall thickness stays as stored.
    ui->ckb_liwgt->setChecked(grid.isActive());
}

// Both settings are read on every show, so a change of mode or scenario takes effect the next time
// the form appears.
void SectSliceItemUI::showEvent(QShowEvent* event)
{
    const bool easy = UiSettings::instance().easy_param;
    // Hidden boxes are still filled and saved, so a record keeps its thin-wall and lattice values
    // in easy mode.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->ckb_thin_wall, ui->gpb_thin_wall, ui->ckb_liwgt,
                                                       ui->cmb_liwgt_object, ui->gpb_liwgt})
        w->setVisible(!easy);

    const bool dental = UiSettings::instance().dest_appl == kScenarioDental;
    // Y stays visible but locked in the dental scenario. It still follows X, because a disabled
    // box accepts setValue.
    ui->spb_scaleY->setEnabled(!dental);
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui->spb_scaleZ,    ui->lbl_area,      ui->spb_area,   ui->lbl_mm_4,       ui->spb_block,    ui->lbl_erase1,
             ui->spb_erase,     ui->lbl_erase2,    ui->spb_refer,  ui->lbl_stit_err,   ui->spb_stit_err, ui->lbl_stit_step,
             ui->spb_stit_step, ui->lbl_fillet,    ui->spb_fillet, ui->lbl_mm_5,       ui->spb_tiny_len, ui->lbl_max_dis,
             ui->spb_max_dis,   ui->lbl_post2d,    ui->gpb_post2d, ui->lbl_keep_ccw,   ui->cmb_keep_ccw}) {
        // Set both ways, so leaving the dental scenario brings the rows back.
        w->setEnabled(!dental);
        w->setVisible(!dental);
    }
    event->accept();
}

void SectSliceItemUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        // This resets the captions built in code, such as the scale text and the units, so
        // updateTexts has to come after it.
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
