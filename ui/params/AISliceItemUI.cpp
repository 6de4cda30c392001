/*
 * Builds a form group of four value lists with their unit labels, and reapplies the placeholder
 * and units after each language change.
 */
#include "ui/params/AISliceItemUI.h"

#include "ui_AISliceItemUI.h"

#include "ui/kit/FormWalkers.h"
#include "ui/params/ParamViewUI_Interface.h"

#include <QEvent>

namespace {

constexpr int kUnitMm = 6;
constexpr int kUnitMmPerS = 8;
constexpr int kUnitWatt = 14;

} // namespace

AISliceItemUI::AISliceItemUI(QWidget* parent) : QGroupBox(parent), ui(new Ui::AISliceItemUI)
{
    ui->setupUi(this);
    updateTexts();
    gf_setChildHeights(this, 30);
}

AISliceItemUI::~AISliceItemUI()
{
    delete ui;
}

void AISliceItemUI::updateTexts()
{
    for (QLineEdit* edit : {ui->txt_size, ui->txt_dist, ui->txt_power, ui->txt_speed})
        edit->setPlaceholderText(tr("多个参数使用【半角逗号】隔开"));
    gf_setUnitLabel(ui->lbl_dist, kUnitMm);
    gf_setUnitLabel(ui->lbl_size, kUnitMm);
    gf_setUnitLabel(ui->lbl_power, kUnitWatt);
    gf_setUnitLabel(ui->lbl_speed, kUnitMmPerS);
}

void AISliceItemUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        // retranslateUi resets the labels to the form's own texts, so updateTexts has to run after
        // it to put the units back.
        ui->retranslateUi(this);
        updateTexts();
    });
    // Events the helper does not handle still reach QGroupBox.
    if (!handled)
        QGroupBox::changeEvent(event);
}
