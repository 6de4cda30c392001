/*
 * Edits density, loose density and the nitrogen ban of a powder material, moving them between the
 * working copy and the widgets. Before saving, a name that looks like titanium prompts an offer to
 * tick the ban.
 */
#include "ui/params/MaterialParamViewUI.h"

#include "ui_MaterialParamViewUI.h"

#include "foundation/TextHelpers.h"
#include "params/MaterialParam.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"

#include <QEvent>

MaterialParamViewUI::MaterialParamViewUI(QWidget* parent)
    : ParamViewUI_Interface(Material, parent), ui(new Ui::MaterialParamViewUI)
{
    ui->setupUi(this);
    updateTexts();
    setupRanges();
}

MaterialParamViewUI::~MaterialParamViewUI()
{
    delete ui;
}

void MaterialParamViewUI::updateTexts()
{
    gf_setLabelSuffix(ui->lbl_g_cm3, QStringLiteral("g/cm^3"));
    gf_setLabelSuffix(ui->lbl_g_cm3_2, QStringLiteral("g/cm^3"));
    gf_setChildTooltips(this);
}

void MaterialParamViewUI::setupFormRanges(QWidget* view)
{
    gf_setChildHeights(view, 30);
}

void MaterialParamViewUI::setupRanges()
{
    setupFormRanges(this);
}

void MaterialParamViewUI::showParam()
{
    const bvk::MaterialParam* p = param<bvk::MaterialParam>();
    ui->spb_density->setValue(p->density);
    ui->spb_loose->setValue(p->loose);
    ui->ckb_ban_N2->setChecked(p->ban_N2);
}

// The mark may stand anywhere in the name: TC4 and TiAl match, tc4 does not. A chance match costs
// only a question, since saveParam leaves the decision to the user.
bool MaterialParamViewUI::isTitaniumName(const QString& baseName)
{
    for (const char* mark : {"Ti", "TC", "TA", "钛"}) {
        if (baseName.contains(QString::fromUtf8(mark)))
            return true;
    }
    return false;
}

// The question comes before the widgets are read, so a yes ticks the box and is stored by this
// same save. Any other answer leaves the box as the user set it, and the save goes on.
bool MaterialParamViewUI::saveParam()
{
    bvk::MaterialParam* p = param<bvk::MaterialParam>();
    if (isTitaniumName(p->baseName())
        && MessageDialogUI::askConfirm(tr("检测到此材料可能为【钛】，是否勾选%1").arg(gf_bracketed(ui->ckb_ban_N2->text())),
                                       1, BtnYes, 0))
        ui->ckb_ban_N2->setChecked(true);
    p->density = float(ui->spb_density->value());
    p->loose = float(ui->spb_loose->value());
    p->ban_N2 = ui->ckb_ban_N2->isChecked();
    return true;
}

void MaterialParamViewUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        // retranslateUi resets the form's texts, so the suffixes built in code have to be applied
        // after it.
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
