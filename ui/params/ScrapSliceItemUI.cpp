/*
 * Shows one ScrapSection in the form's boxes and writes it back, converting lengths between the
 * record's micrometres and the form's millimetres. Two rules run between the boxes: a change of
 * either size resets the upper limit of the extension, and choosing the native design locks the
 * wave boxes and presets the overlap. The six-laser switch depends on the scenario setting, which
 * is read afresh at each show and save.
 */
#include "ui/params/ScrapSliceItemUI.h"

#include "ui_ScrapSliceItemUI.h"

#include "foundation/UiSettings.h"
#include "params/SliceSection.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/UnitText.h"
#include "ui/params/ParamViewUI_Interface.h"

#include <QEvent>

#include <algorithm>

namespace {

constexpr int kUnitMm = 6;
// Row of the native design in the list built by updateTexts. The row is also the stored mode, so
// the list order must not change.
constexpr int kNative = 2;

bool shoeMoulds()
{
    return UiSettings::instance().dest_appl == kScenarioShoeMoulds;
}

} // namespace

ScrapSliceItemUI::ScrapSliceItemUI(QWidget* parent) : QWidget(parent), ui(new Ui::ScrapSliceItemUI)
{
    ui->setupUi(this);
    updateTexts();
    gf_setChildHeights(this, 30);
    connect(ui->cmb_scrp_mode, QOverload<int>::of(&QComboBox::activated), this, &ScrapSliceItemUI::execChangeMode_);
    for (QDoubleSpinBox* box : {ui->spb_scrp_sizeX, ui->spb_scrp_sizeY})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &ScrapSliceItemUI::execChangeSize_);
    // No size has changed yet, so the limit is first worked out here from the form's starting
    // sizes.
    execChangeSize_();
}

ScrapSliceItemUI::~ScrapSliceItemUI()
{
    delete ui;
}

void ScrapSliceItemUI::updateTexts()
{
    for (QLabel* label : {ui->lbl_mm_1, ui->lbl_mm_2, ui->lbl_mm_3})
        gf_setUnitLabel(label, kUnitMm);
    ComboItemMap modes;
    modes.assignList({gf_buttonText(BtnAuto), tr("曲线"), tr("原生")});
    gf_fillComboFromMap(ui->cmb_scrp_mode, modes, -1, false);
    ComboItemMap waves;
    waves.assignList({tr("余弦波"), tr("锯齿波"), tr("方形波"), tr("随机波")});
    gf_fillComboFromMap(ui->cmb_scrp_wave, waves, -1, false);
    gf_setChildTooltips(this);
}

void ScrapSliceItemUI::execChangeMode_(int index)
{
    const bool curved = index != kNative;
    for (QWidget* w : {static_cast<QWidget*>(ui->cmb_scrp_wave), static_cast<QWidget*>(ui->spb_scrp_sizeX),
                       static_cast<QWidget*>(ui->spb_scrp_sizeY), static_cast<QWidget*>(ui->spb_scrp_coeff),
                       static_cast<QWidget*>(ui->spb_scrp_varb)})
        w->setEnabled(curved);
    // The native design presets the overlap to twice the extension: 0.3 mm gives 0.6 mm. Neither
    // of these two boxes is locked here.
    if (!curved) {
        ui->spb_scrp_ovlap->setValue(2 * ui->spb_scrp_pylap->value());
        ui->ckb_scrp_verty->setChecked(true);
    }
}

// The smaller size decides: 5 mm by 3 mm allows 0.4 x 3 = 1.2 mm.
void ScrapSliceItemUI::execChangeSize_(double)
{
    // The spin box cuts a larger value down to its new maximum.
    ui->spb_scrp_pylap->setMaximum(0.4 * std::min(ui->spb_scrp_sizeX->value(), ui->spb_scrp_sizeY->value()));
}

void ScrapSliceItemUI::showScrap(const ScrapSection& section)
{
    // A stored number outside the list lands on the nearest entry, so 5 becomes 2 with three
    // designs.
    ui->cmb_scrp_mode->setCurrentIndex(qBound(0, int(section.mode), ui->cmb_scrp_mode->count() - 1));
    ui->cmb_scrp_wave->setCurrentIndex(qBound(0, int(section.wave), ui->cmb_scrp_wave->count() - 1));
    ui->spb_scrp_coeff->setValue(section.coeff);
    ui->spb_scrp_varb->setValue(section.varb);
    // The sizes come before the extension: in the other order, the limit left by the previously
    // shown record could cut this record's extension.
    ui->spb_scrp_sizeX->setValue(gf_umToMm(section.size[0]));
    ui->spb_scrp_sizeY->setValue(gf_umToMm(section.size[1]));
    ui->spb_scrp_ovlap->setValue(gf_umToMm(section.ovlap));
    ui->spb_scrp_pylap->setValue(gf_umToMm(section.pylap));
    ui->ckb_scrp_verty->setChecked(section.verty);
    ui->ckb_scrp_randm->setChecked(section.randm);
    ui->ckb_scrp_sixsm->setChecked(section.sixsm);
    ui->ckb_scrp_sixsm->setVisible(shoeMoulds());
}

void ScrapSliceItemUI::saveScrap(ScrapSection& section)
{
    section.mode = int8_t(ui->cmb_scrp_mode->currentIndex());
    section.wave = int8_t(ui->cmb_scrp_wave->currentIndex());
    section.coeff = float(ui->spb_scrp_coeff->value());
    section.varb = float(ui->spb_scrp_varb->value());
    section.size[0] = gf_mmToUm(ui->spb_scrp_sizeX->value());
    section.size[1] = gf_mmToUm(ui->spb_scrp_sizeY->value());
    section.ovlap = gf_mmToUm(ui->spb_scrp_ovlap->value());
    section.pylap = gf_mmToUm(ui->spb_scrp_pylap->value());
    section.verty = ui->ckb_scrp_verty->isChecked();
    section.randm = ui->ckb_scrp_randm->isChecked();
    // Outside the shoe-mould scenario the switch is saved as off, even when the record came in
    // with it on.
    section.sixsm = shoeMoulds() && ui->ckb_scrp_sixsm->isChecked();
}

QString ScrapSliceItemUI::widthLabel() const
{
    return ui->lbl_mm_1->text();
}

void ScrapSliceItemUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
