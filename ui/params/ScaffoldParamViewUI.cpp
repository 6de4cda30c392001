/*
 * Copies six numbers between the form's spin boxes and the bvk::ScaffoldParam record that
 * param<>() returns: showParam fills the boxes, and saveParam writes all six back without a check.
 * Both fetch the record anew on each call and keep no copy here. The constructor builds the form
 * first, because captions and ranges are set on its widgets, and a language change sets the
 * captions again.
 */
#include "ui/params/ScaffoldParamViewUI.h"

#include "ui_ScaffoldParamViewUI.h"

#include "params/PackParams.h"
#include "params/ScaffoldParam.h"
#include "ui/kit/FormWalkers.h"
#include "ui/params/MaterialParamViewUI.h"

#include <QEvent>

ScaffoldParamViewUI::ScaffoldParamViewUI(QWidget* parent)
    : ParamViewUI_Interface(DentalScaff, parent), ui(new Ui::ScaffoldParamViewUI)
{
    ui->setupUi(this);
    updateTexts();
    setupRanges();
}

ScaffoldParamViewUI::~ScaffoldParamViewUI()
{
    delete ui;
}

void ScaffoldParamViewUI::updateTexts()
{
    // The packing settings' own captions, so the two places read alike.
    ui->lbl_space->setText(gf_packParamLabel(0));
    ui->lbl_height->setText(gf_packParamLabel(1));
    ui->lbl_margin->setText(gf_packParamLabel(2));
    for (QLabel* label : {ui->lbl_deg, ui->lbl_deg_2})
        gf_setUnitLabel(label, 2);
    // Units go on after the captions: a later setText would replace the whole label, unit
    // included.
    for (QLabel* label : {ui->lbl_mm, ui->lbl_height, ui->lbl_space, ui->lbl_margin})
        gf_setUnitLabel(label, 6);
    gf_setChildTooltips(this);
}

void ScaffoldParamViewUI::setupRanges()
{
    MaterialParamViewUI::setupFormRanges(this);
}

void ScaffoldParamViewUI::showParam()
{
    const bvk::ScaffoldParam* p = param<bvk::ScaffoldParam>();
    ui->spb_angle->setValue(p->angle);
    ui->spb_step->setValue(p->step);
    ui->spb_error->setValue(p->error);
    ui->spb_margin->setValue(p->margin);
    ui->spb_space->setValue(p->space);
    ui->spb_height->setValue(p->height);
}

bool ScaffoldParamViewUI::saveParam()
{
    bvk::ScaffoldParam* p = param<bvk::ScaffoldParam>();
    p->angle = float(ui->spb_angle->value());
    p->step = ui->spb_step->value();
    p->error = float(ui->spb_error->value());
    p->margin = float(ui->spb_margin->value());
    p->space = float(ui->spb_space->value());
    p->height = float(ui->spb_height->value());
    return true;
}

void ScaffoldParamViewUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        // retranslateUi puts the form's own captions back, so the texts set in code must follow
        // it.
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
