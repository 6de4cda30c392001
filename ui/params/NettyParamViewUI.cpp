/*
 * Edits a net support by splitting one working copy between two editors: the embedded stick view
 * handles the column part, and this form handles the rotation and the grid. Showing and saving
 * pass the same record to both. On saving, the stick part goes first because the block size is
 * checked against the pivot spacing it writes.
 */
#include "ui/params/NettyParamViewUI.h"

#include "ui_NettyParamViewUI.h"

#include "foundation/TextHelpers.h"
#include "params/NettyParam.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/UnitText.h"

#include <QEvent>

NettyParamViewUI::NettyParamViewUI(QWidget* parent)
    : ParamViewUI_Interface(GridSuprt, parent), ui(new Ui::NettyParamViewUI)
{
    ui->setupUi(this);
    updateTexts();
    setupRanges();
}

NettyParamViewUI::~NettyParamViewUI()
{
    delete ui;
}

// The label texts are set before the units because setText replaces the whole text, so a unit
// added earlier would be lost. The rib width, thickness and both angle labels go through both
// steps.
void NettyParamViewUI::updateTexts()
{
    ui->lbl_pivot->setText(gf_supportParamLabel(6));
    ui->lbl_rib_angle->setText(gf_supportParamLabel(7));
    ui->lbl_rib_width->setText(gf_supportParamLabel(8));
    ui->lbl_thick->setText(gf_supportParamLabel(9));
    ui->lbl_deg->setText(gf_supportParamLabel(10));
    for (QLabel* label :
         {ui->lbl_mm, ui->lbl_mm_2, ui->lbl_mm_3, ui->lbl_mm_4, ui->lbl_mm_5, ui->lbl_rib_width, ui->lbl_thick})
        gf_setUnitLabel(label, 6);
    gf_setUnitLabel(ui->lbl_deg, 2);
    gf_setUnitLabel(ui->lbl_rib_angle, 2);
    gf_setChildTooltips(this);
}

void NettyParamViewUI::setupRanges()
{
    ui->wgt_stick->hideShapeControls();
}

QSize NettyParamViewUI::sizeHint() const
{
    return QSize(500, QWidget::sizeHint().height());
}

// Only the block size and block gap are converted, from stored micrometres to millimetres in the
// boxes; the other grid values are shown as stored. saveParam has to mirror this, or a load and
// save would change the values.
void NettyParamViewUI::showParam()
{
    const bvk::NettyParam* p = param<bvk::NettyParam>();
    ui->spb_rot_angle->setValue(p->rot_angle);
    ui->spb_blok_size->setValue(gf_umToMm(p->grid.blok_size));
    ui->spb_blok_gap->setValue(gf_umToMm(p->grid.blok_gap));
    ui->spb_rib_angle->setValue(p->grid.angle);
    ui->spb_rib_width->setValue(p->grid.width);
    ui->spb_thick->setValue(p->grid.thick);
    ui->spb_base->setValue(p->grid.base);
    ui->spb_size->setValue(p->grid.size);
    ui->spb_offset->setValue(p->grid.offset);
    ui->ckb_link_edge->setChecked(p->grid.link_eg);
    ui->ckb_edge_rib->setChecked(p->grid.edge_rib);
    ui->wgt_stick->showStick(*p);
}

bool NettyParamViewUI::saveParam()
{
    bvk::NettyParam* p = param<bvk::NettyParam>();
    // Has to run first: p->space below is then the spacing now in the form rather than the one
    // last stored.
    ui->wgt_stick->saveStick(*p);
    // Blocks of 0.05 mm or less are not checked.
    const double block = ui->spb_blok_size->value();
    const double space = p->space;
    // The 0.01 is a tolerance for rounding. With a spacing of 1, a block of 2.995 passes because 3
    // is not above 3.005, while a block of 2 fails and becomes 4.5.
    if (block > double(0.05f) && 3.0 * space > block + 0.01) {
        StickParamViewUI::warnAutoCorrected(tr("%1必须是%2的 3 倍以上")
                                                .arg(gf_bracketed(ui->lbl_mm_4->text()),
                                                     gf_bracketed(ui->wgt_stick->spaceLabelText())));
        // The correction goes into the box rather than the record, so the user sees it and the
        // write below picks it up.
        ui->spb_blok_size->setValue(4.5 * space);
    }
    p->rot_angle = float(ui->spb_rot_angle->value());
    p->grid.blok_size = gf_mmToUm(ui->spb_blok_size->value());
    p->grid.blok_gap = gf_mmToUm(ui->spb_blok_gap->value());
    p->grid.angle = float(ui->spb_rib_angle->value());
    p->grid.width = float(ui->spb_rib_width->value());
    p->grid.thick = float(ui->spb_thick->value());
    p->grid.base = float(ui->spb_base->value());
    p->grid.size = float(ui->spb_size->value());
    p->grid.offset = float(ui->spb_offset->value());
    p->grid.link_eg = ui->ckb_link_edge->isChecked();
    p->grid.edge_rib = ui->ckb_edge_rib->isChecked();
    return true;
}

void NettyParamViewUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
