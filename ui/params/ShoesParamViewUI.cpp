/*
 * Moves a shoe-mould record into a form and back, and keeps dependent boxes within their limits
 * during editing. The limits form a chain: the gap caps the cell size, and the cell size caps the
 * side and hole widths, so one change of the gap can move all of them. The constructor creates the
 * widgets first, then sets texts and ranges, and connects the signals last.
 */
#include "ui/params/ShoesParamViewUI.h"

#include "ui_ShoesParamViewUI.h"

#include "params/ShoesParam.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/params/MaterialParamViewUI.h"

#include <QEvent>

#include <algorithm>

ShoesParamViewUI::ShoesParamViewUI(QWidget* parent)
    : ParamViewUI_Interface(HollowShoes, parent), ui(new Ui::ShoesParamViewUI)
{
    ui->setupUi(this);
    updateTexts();
    setupRanges();
    setupConnections();
}

ShoesParamViewUI::~ShoesParamViewUI()
{
    delete ui;
}

void ShoesParamViewUI::updateTexts()
{
    for (QLabel* label : {ui->lbl_mm, ui->lbl_mm_2, ui->lbl_mm_3, ui->lbl_mm_4, ui->lbl_mm_5, ui->lbl_mm_6,
                          ui->lbl_mm_7, ui->lbl_mm_8, ui->lbl_mm_9})
        gf_setUnitLabel(label, 6);
    gf_setUnitLabel(ui->lbl_deg, 2);
    gf_setUnitLabel(ui->lbl_mm2, 7);
    // The position in this list is the stored shape number, shown and saved as the combo index, so
    // the entries must keep their order.
    gf_fillComboFromMap(ui->cmb_shape, ComboItemMap{{0, tr("正方形")}, {1, tr("六边形")}}, -1, false);
    gf_setChildTooltips(this);
}

void ShoesParamViewUI::setupRanges()
{
    MaterialParamViewUI::setupFormRanges(this);
    // Nothing is connected yet, so both limits are applied by hand, the gap first because it may
    // cut the cell size read by the next line.
    execChangeSpace_(ui->spb_space->value());
    execChangeSize_(ui->spb_size->value());
}

void ShoesParamViewUI::setupConnections()
{
    connect(ui->spb_space, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ShoesParamViewUI::execChangeSpace_);
    connect(ui->spb_size, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ShoesParamViewUI::execChangeSize_);
}

// A limit below a box's minimum would make Qt raise the minimum with it; a small gap therefore
// leaves the dependent boxes at their minima instead.
void ShoesParamViewUI::execChangeSpace_(double value)
{
    // With a gap of 3.0 the cell size may reach 2.5; a size of 2.8 is cut to 2.5, and that change
    // in turn runs execChangeSize_.
    ui->spb_size->setMaximum(std::max(value - 0.5, ui->spb_size->minimum()));
}

void ShoesParamViewUI::execChangeSize_(double value)
{
    for (QDoubleSpinBox* box : {ui->spb_side_wxy, ui->spb_hole_wxy})
        box->setMaximum(std::max(value, box->minimum()));
}

void ShoesParamViewUI::showParam()
{
    const bvk::ShoesParam* p = param<bvk::ShoesParam>();
    ui->spb_shell->setValue(p->shell);
    ui->spb_thick->setValue(p->thick);
    // The gap limits the cell size and the cell size the widths: drivers first.
    ui->spb_space->setValue(p->space);
    ui->spb_size->setValue(p->size);
    ui->spb_angle->setValue(p->angle);
    ui->spb_hole_hz->setValue(p->hole_hz);
    ui->spb_hole_wxy->setValue(p->hole_wxy);
    ui->spb_side_wxy->setValue(p->side_wxy);
    ui->spb_side_dis->setValue(p->side_dis);
    ui->spb_error->setValue(p->error);
    ui->spb_min_area->setValue(p->min_area);
    ui->cmb_shape->setCurrentIndex(p->shape);
    ui->ckb_side_max->setChecked(p->side_max);
    ui->ckb_altern->setChecked(p->altern);
}

bool ShoesParamViewUI::isSelfSupportBroken(float holeWidth, float holeHeight)
{
    // For a width of 2.0 the height must reach 1.0: 0.9 is reported, exactly 1.0 is not.
    return holeHeight < 0.5f * holeWidth;
}

bool ShoesParamViewUI::saveParam()
{
    bvk::ShoesParam* p = param<bvk::ShoesParam>();
    p->shell = float(ui->spb_shell->value());
    p->thick = float(ui->spb_thick->value());
    p->angle = float(ui->spb_angle->value());
    p->error = float(ui->spb_error->value());
    p->space = float(ui->spb_space->value());
    p->size = float(ui->spb_size->value());
    p->hole_wxy = float(ui->spb_hole_wxy->value());
    p->hole_hz = float(ui->spb_hole_hz->value());
    p->side_wxy = float(ui->spb_side_wxy->value());
    p->side_dis = float(ui->spb_side_dis->value());
    p->min_area = float(ui->spb_min_area->value());
    // With nothing selected the index is -1, which would turn into 255 in the unsigned byte; it is
    // stored as 0.
    p->shape = uint8_t(std::max(0, ui->cmb_shape->currentIndex()));
    p->side_max = ui->ckb_side_max->isChecked();
    p->altern = ui->ckb_altern->isChecked();
    // Only a warning: the operator may know better, so the answer changes nothing.
    if (isSelfSupportBroken(p->hole_wxy, p->hole_hz))
        MessageDialogUI::askConfirm(tr("粉孔尺寸不满足自支撑条件"), 1, BtnOk, 0);
    return true;
}

void ShoesParamViewUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        // Retranslating puts the form's own texts back, so the units and the shape list have to be
        // set after it.
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
