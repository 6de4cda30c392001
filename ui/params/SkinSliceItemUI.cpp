/*
 * Edits the recognition settings of one skin plan and passes its scan plan on to an embedded item.
 * The check box has no field of its own in the plan: it is derived from the reference layer count
 * on showing and turned back into that count on saving. Toggling it enables or disables both the
 * settings group and the embedded item. The region name is kept beside the form, because the
 * caption built from it must survive a language change.
 */
#include "ui/params/SkinSliceItemUI.h"

#include "ui_SkinSliceItemUI.h"

#include "foundation/TextHelpers.h"
#include "params/ScanPlan.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/UnitText.h"
#include "ui/params/ParamViewUI_Interface.h"

#include <QEvent>

namespace {

constexpr int kUnitMm = 6;
constexpr int kUnitMm2 = 7;

} // namespace

SkinSliceItemUI::SkinSliceItemUI(QWidget* parent) : QWidget(parent), ui(new Ui::SkinSliceItemUI)
{
    ui->setupUi(this);
    updateTexts();
    gf_setChildHeights(ui->gpb_skin, 30);
    gf_setChildDoubleSpinRanges(ui->gpb_skin, 3, 9.999, 0., 1.);
    // Comes after the group-wide ranges, so that this box alone can also go below zero.
    ui->spb_offdis->setMinimum(-9.999);
    connect(ui->ckb_skin, &QCheckBox::toggled, this, &SkinSliceItemUI::execToggleEnable_);
    // Connecting sends no signal, so the initial enabled state is applied by hand.
    execToggleEnable_(ui->ckb_skin->isChecked());
}

SkinSliceItemUI::~SkinSliceItemUI()
{
    delete ui;
}

void SkinSliceItemUI::updateTexts()
{
    for (QLabel* label : {ui->lbl_ovlap, ui->lbl_scrap, ui->lbl_length, ui->lbl_offdis, ui->lbl_mm})
        gf_setUnitLabel(label, kUnitMm);
    gf_setUnitLabel(ui->lbl_mm2, kUnitMm2);
    ComboItemMap directions;
    directions.assignList({tr("随机"), tr("零件起始"), tr("零件终止")});
    // The list position is what saveSkin stores as the start direction: 0 random, 1 part start, 2
    // part end.
    gf_fillComboFromMap(ui->cmb_begdir, directions, -1, false);
    // The form's own text would drop the region name on a language change.
    if (!m_region.isEmpty())
        ui->ckb_skin->setText(tr("识别%1").arg(m_region));
    gf_setChildTooltips(this);
}

void SkinSliceItemUI::execToggleEnable_(bool checked)
{
    ui->gpb_skin->setEnabled(checked);
    ui->wgt_plan->setEnabled(checked);
}

void SkinSliceItemUI::showSkin(const SkinPlan& plan, bool withSkin)
{
    if (withSkin) {
        ui->ckb_skin->setChecked(plan.refer > 0);
        // No toggle is sent when the box already showed the state.
        execToggleEnable_(ui->ckb_skin->isChecked());
        ui->spb_refer->setValue(plan.refer);
        ui->spb_length->setValue(plan.length);
        ui->spb_area->setValue(plan.area);
        ui->spb_ovlap->setValue(gf_umToMm(plan.ovlap));
        ui->spb_scrap->setValue(gf_umToMm(plan.scrap));
        ui->spb_offdis->setValue(gf_umToMm(plan.offdis));
        ui->spb_wthin->setValue(gf_umToMm(plan.wthin));
        ui->ckb_expoly->setChecked(plan.expoly);
        ui->ckb_exfill->setChecked(plan.exfill);
        // A stored direction outside the list is pulled to its nearest end: with three entries, 5
        // selects 2 and -1 selects 0.
        ui->cmb_begdir->setCurrentIndex(qBound(0, int(plan.begdir), ui->cmb_begdir->count() - 1));
    }
    ui->wgt_plan->showPlan(plan);
}

void SkinSliceItemUI::saveSkin(SkinPlan& plan, bool withSkin)
{
    if (withSkin) {
        if (ui->ckb_skin->isChecked()) {
            plan.refer = ui->spb_refer->value();
            // Only a reminder: the settings are saved whatever the box says.
            if (!ui->ckb_expoly->isChecked())
                MessageDialogUI::showMessage(tr("请注意：%1未开启").arg(gf_bracketed(ui->ckb_expoly->text())), 1, 0);
        } else {
            // The count left in the box is not stored, so switching the plan off loses it; the
            // other settings below are still saved.
            plan.refer = 0;
        }
        plan.length = float(ui->spb_length->value());
        plan.area = float(ui->spb_area->value());
        plan.ovlap = gf_mmToUm(ui->spb_ovlap->value());
        plan.scrap = gf_mmToUm(ui->spb_scrap->value());
        plan.offdis = gf_mmToUm(ui->spb_offdis->value());
        plan.wthin = gf_mmToUm(ui->spb_wthin->value());
        plan.expoly = ui->ckb_expoly->isChecked();
        plan.exfill = ui->ckb_exfill->isChecked();
        plan.begdir = int8_t(ui->cmb_begdir->currentIndex());
    }
    ui->wgt_plan->savePlan(plan);
}

void SkinSliceItemUI::setRegionName(const QString& name)
{
    // Kept so that updateTexts can rebuild the caption after the form has been retranslated.
    m_region = name;
    ui->ckb_skin->setText(tr("识别%1").arg(name));
}

QString SkinSliceItemUI::regionName() const
{
    // Returns the whole check box caption, prefix included, not the bare name held in m_region.
    return ui->ckb_skin->text();
}

PlanSliceItemUI* SkinSliceItemUI::planItem() const
{
    return ui->wgt_plan;
}

void SkinSliceItemUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
