/*
 * Shows a device's process settings in spin boxes and one check box and writes them back.
 * showParam and saveParam mirror each other field by field, so a field added to one belongs in the
 * other too. Nothing is connected between the widgets, so the order of the copies is free.
 */
#include "ui/params/DeviceParamViewUI.h"

#include "ui_DeviceParamViewUI.h"

#include "params/DeviceParam.h"
#include "ui/kit/FormWalkers.h"

#include <QEvent>

DeviceParamViewUI::DeviceParamViewUI(QWidget* parent)
    : ParamViewUI_Interface(PrintDevice, parent), ui(new Ui::DeviceParamViewUI)
{
    ui->setupUi(this);
    updateTexts();
    setupRanges();
}

DeviceParamViewUI::~DeviceParamViewUI()
{
    delete ui;
}

void DeviceParamViewUI::updateTexts()
{
    const struct {
        QLabel* label;
        int unit;
    } units[] = {
        {ui->lbl_C, 0},  {ui->lbl_kPa, 5}, {ui->lbl_cent, 1}, {ui->lbl_cent_2, 1},
        {ui->lbl_Hz, 4}, {ui->lbl_m_s, 10}, {ui->lbl_um, 12},
    };
    // The table is applied again after each language change, because retranslateUi puts back the
    // form's label texts. A label missing from the table gets no unit here.
    for (const auto& u : units)
        gf_setUnitLabel(u.label, u.unit);
    gf_setChildTooltips(this);
}

void DeviceParamViewUI::setupRanges()
{
    gf_setChildHeights(this, 30);
    gf_setChildDoubleSpinRanges(this, 1, 999.9, 0.1, 0.1);
    gf_setChildSpinRanges(this, 999, 10, 1);
}

void DeviceParamViewUI::showParam()
{
    const bvk::DeviceParam* p = param<bvk::DeviceParam>();
    // A double box also rounds to its decimals, so a value the box cannot show exactly changes in
    // the set on the next save.
    ui->spb_heat_temp->setValue(p->heat_temp);
    ui->spb_chmb_AP->setValue(p->chamb_AP);
    ui->spb_alarm_O2->setValue(p->alarm_O2);
    ui->spb_error_O2->setValue(p->error_O2);
    ui->spb_pump_speed->setValue(p->pump_speed);
    ui->spb_wind_flow->setValue(p->wind_flow);
    ui->spb_pwdr_ratio->setValue(p->pwdr_ratio);
    ui->spb_hatch_width->setValue(p->hatch_width);
    ui->spb_hatch_ratio->setValue(p->hatch_ratio);
    ui->spb_full_area->setValue(p->full_area);
    ui->ckb_avg_length->setChecked(p->avg_length);
}

bool DeviceParamViewUI::saveParam()
{
    // The fields below are overwritten with whatever the boxes hold, so showParam must have run
    // for this set first.
    bvk::DeviceParam* p = param<bvk::DeviceParam>();
    p->heat_temp = ui->spb_heat_temp->value();
    p->chamb_AP = float(ui->spb_chmb_AP->value());
    p->alarm_O2 = float(ui->spb_alarm_O2->value());
    p->error_O2 = float(ui->spb_error_O2->value());
    p->pump_speed = ui->spb_pump_speed->value();
    p->wind_flow = float(ui->spb_wind_flow->value());
    p->pwdr_ratio = float(ui->spb_pwdr_ratio->value());
    p->hatch_width = int16_t(ui->spb_hatch_width->value());
    p->hatch_ratio = float(ui->spb_hatch_ratio->value());
    p->full_area = float(ui->spb_full_area->value());
    p->avg_length = ui->ckb_avg_length->isChecked();
    return true;
}

void DeviceParamViewUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
