/*
 * Carries a flat-packing set between the working PkflatParam and the form: showParam fills the
 * boxes from it and saveParam writes them back. The constructor sets texts, then ranges, then
 * connections, so the setup itself triggers no orientation rule. From then on a change of the
 * orientation switch, by the user or by showParam, goes through execToggleOrient_, which governs
 * the angle box.
 */
#include "ui/params/PkflatParamViewUI.h"

#include "ui_PkflatParamViewUI.h"

#include "params/PackParams.h"
#include "ui/kit/FormWalkers.h"

#include <QEvent>

PkflatParamViewUI::PkflatParamViewUI(QWidget* parent)
    : ParamViewUI_Interface(PackFlat, parent), ui(new Ui::PkflatParamViewUI)
{
    ui->setupUi(this);
    updateTexts();
    setupRanges();
    setupConnections();
}

PkflatParamViewUI::~PkflatParamViewUI()
{
    delete ui;
}

void PkflatParamViewUI::updateTexts()
{
    ui->lbl_dist->setText(gf_packParamLabel(0));
    ui->lbl_height->setText(gf_packParamLabel(1));
    ui->lbl_margin->setText(gf_packParamLabel(2));
    ui->ckb_orient->setText(gf_packParamLabel(3));
    ui->lbl_angle->setText(gf_packParamLabel(4));
    ui->ckb_hole->setText(gf_packParamLabel(5));
    for (QLabel* label : {ui->lbl_dist, ui->lbl_height, ui->lbl_margin})
        gf_setUnitLabel(label, 6);
    gf_setUnitLabel(ui->lbl_angle, 2);
    gf_setUnitLabel(ui->lbl_tiny, 7);
    gf_setChildTooltips(this);
}

void PkflatParamViewUI::setupRanges()
{
    gf_setChildHeights(this, 30);
    gf_setChildDoubleSpinRanges(this, 1, 999.9, 0.0, 0.1);
    // Set after the form-wide ranges, so that the spacing keeps its own two decimals.
    ui->spb_dist->setDecimals(2);
}

void PkflatParamViewUI::setupConnections()
{
    connect(ui->ckb_orient, &QCheckBox::toggled, this, &PkflatParamViewUI::execToggleOrient_);
}

// Read-only stops typing but not setValue, so the 90 still goes in. Clearing the switch frees the
// box and leaves the 90 there; the earlier angle is not kept.
void PkflatParamViewUI::execToggleOrient_(bool checked)
{
    ui->spb_angle->setReadOnly(checked);
    if (checked)
        ui->spb_angle->setValue(90);
}

void PkflatParamViewUI::showParam()
{
    const bvk::PkflatParam* p = param<bvk::PkflatParam>();
    ui->spb_angle->setValue(p->angle);
    ui->spb_dist->setValue(p->dist);
    ui->spb_margin->setValue(p->margin);
    ui->spb_tiny->setValue(p->tiny);
    ui->spb_height->setValue(p->height);
    ui->spb_cover->setValue(p->cover);
    ui->ckb_orient->setChecked(p->orient);
    ui->ckb_hole->setChecked(p->hole);
}

bool PkflatParamViewUI::saveParam()
{
    bvk::PkflatParam* p = param<bvk::PkflatParam>();
    p->angle = ui->spb_angle->value();
    p->dist = float(ui->spb_dist->value());
    p->margin = float(ui->spb_margin->value());
    p->tiny = float(ui->spb_tiny->value());
    p->height = float(ui->spb_height->value());
    p->cover = float(ui->spb_cover->value());
    p->orient = ui->ckb_orient->isChecked();
    p->hole = ui->ckb_hole->isChecked();
    return true;
}

void PkflatParamViewUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        // retranslateUi puts the form's own texts back, so the shared labels and units must follow
        // it.
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
