/*
 * Edits a build platform made of a grid of plates and keeps plate size, counts and overall size in
 * step. showParam copies the set into the widgets with signals live and saveParam copies them
 * back. In between, execChangeSize_ computes the overall size from the plates and execChangeDim_
 * the plate size from the overall size, with signals blocked where an echo would undo the edit.
 * Screws live as text items in a combo box, written by addBoltItem and parsed again on save.
 */
#include "ui/params/BenchParamViewUI.h"

#include "ui_BenchParamViewUI.h"

#include "params/BenchParam.h"
#include "params/NumberLists.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/InputDialogUI.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/StandardButtons.h"

#include <QEvent>
#include <QIcon>
#include <QSignalBlocker>

#include <vector>

namespace {

// The numbers of a screw text ("x y" or "x y z"); blanks of any kind separate them.
std::vector<float> screwNumbers(const QString& text)
{
    std::vector<float> values;
    // simplified() trims the ends and turns tabs and runs of blanks into one space, so a single
    // separator is enough, even with the trailing blank addBoltItem writes.
    gf_parseRealList(values, text.simplified().toStdString(), ' ');
    return values;
}

// Overall size of a row of count plates with gaps between them, in single precision.
float platformExtent(int count, double size, double gap)
{
    // A row has one gap fewer than plates: 3 plates of 100 with gap 5 give 3 * 105 - 5 = 310, and
    // a single plate gives its own size whatever the gap.
    return float(count) * (float(size) + float(gap)) - float(gap);
}

} // namespace

BenchParamViewUI::BenchParamViewUI(QWidget* parent)
    : ParamViewUI_Interface(WorkBench, parent), ui(new Ui::BenchParamViewUI)
{
    ui->setupUi(this);
    updateTexts();
    setupRanges();
    setupConnections();
}

BenchParamViewUI::~BenchParamViewUI()
{
    delete ui;
}

void BenchParamViewUI::fillShapeCombo(QComboBox* combo)
{
    gf_fillComboFromMap(combo, ComboItemMap{{0, tr("方形")}, {1, tr("圆形")}}, -1, false);
}

void BenchParamViewUI::updateTexts()
{
    for (QLabel* label : {ui->lbl_dim, ui->lbl_sizeZ, ui->lbl_radius, ui->lbl_extrem, ui->lbl_fillet, ui->lbl_scrap,
                          ui->lbl_size, ui->lbl_gap, ui->lbl_scope})
        gf_setUnitLabel(label, 6);
    fillShapeCombo(ui->cmb_shape);
    // Without this check the icon items would pile up at each language change. Item 0 is the Y
    // icon (pvxy false), item 1 the X icon (pvxy true).
    if (ui->cmb_pvxy->count() == 0) {
        ui->cmb_pvxy->addItem(QIcon(gf_iconResource(QStringLiteral("Y"))), QString());
        ui->cmb_pvxy->addItem(QIcon(gf_iconResource(QStringLiteral("X"))), QString());
    }
    gf_fillComboFromMap(ui->cmb_order, ComboItemMap{{0, tr("升序")}, {1, tr("降序")}, {2, tr("中序")}}, -1, false);
    gf_fillComboFromMap(ui->cmb_dynam,
                        ComboItemMap{{0, gf_offChoiceText()},
                                     {1, tr("全局")},
                                     {2, gf_buttonText(BtnAuto)},
                                     {3, tr("手动")}},
                        -1, false);
    gf_setChildTooltips(this);
}

void BenchParamViewUI::setupRanges()
{
    gf_setChildHeights(this, 30);
    gf_setChildHeights(ui->gpb_bench, 30);
    gf_setupButton(ui->btn_add, BtnAdd, -24, false);
    gf_setupButton(ui->btn_clear, BtnClear, -24, false);
    gf_setButtonIcon(ui->btn_auto, QStringLiteral("part_group"), 24);
    ui->btn_auto->setFixedWidth(40);
    gf_setChildDoubleSpinRanges(this, 1, 9999.9, 0.1, 1.0);
    gf_setChildDoubleSpinRanges(ui->gpb_bench, 1, 999.9, 0.1, 1.0);
    gf_setChildSpinRanges(ui->gpb_bench, 6, 1, 1);
    ui->spb_galva->setMaximum(4);
    // Zero must be allowed here: execToggleSingle_ writes 0 to the gaps and execChangeSize_ writes
    // 0 to the fillet of a round platform, and a higher minimum would lift those values.
    for (QDoubleSpinBox* box : {ui->spb_extrem, ui->spb_fillet, ui->spb_gapX, ui->spb_gapY, ui->spb_scope})
        box->setMinimum(0.0);
    // The statistics divide by (1 - loss): a loss of 1 or more has no meaning there.
    ui->spb_powder->setDecimals(2);
    // The decimals come first because Qt rounds a limit to the box's precision: at one decimal
    // 0.99 would become 1.0.
    ui->spb_powder->setRange(0.1, 0.99);
    ui->spb_powder->setSingleStep(0.01);
}

void BenchParamViewUI::setupConnections()
{
    connect(ui->cmb_shape, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &BenchParamViewUI::execChangeSize_);
    for (QSpinBox* box : {ui->spb_numX, ui->spb_numY})
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), this, &BenchParamViewUI::execChangeSize_);
    for (QDoubleSpinBox* box : {ui->spb_sizeX, ui->spb_sizeY})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [this]() { execChangeSize_(0); });
    // Connected directly, since execChangeDim_ asks sender() which of the two boxes was edited.
    for (QDoubleSpinBox* box : {ui->spb_dimX, ui->spb_dimY})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &BenchParamViewUI::execChangeDim_);
    connect(ui->ckb_single, &QCheckBox::toggled, this, &BenchParamViewUI::execToggleSingle_);
    connect(ui->btn_clear, &QPushButton::clicked, ui->cmb_bolts, &QComboBox::clear);
    connect(ui->btn_auto, &QPushButton::clicked, this, &BenchParamViewUI::execClickAuto_);
    connect(ui->btn_add, &QPushButton::clicked, this, &BenchParamViewUI::execClickAdd_);
}

void BenchParamViewUI::execChangeSize_(int)
{
    const bool square = ui->cmb_shape->currentIndex() == 0;
    if (ui->cmb_shape->currentIndex() == 1) {
        // For a round platform Y is derived from X, gaps left out: 2 x 1 plates with X size 100
        // give 100 * 2 / 1 = 200. The write re-enters this slot, but the nested pass computes the
        // same value, which emits no further signal.
        ui->spb_sizeY->setValue(ui->spb_sizeX->value() * ui->spb_numX->value() / ui->spb_numY->value());
        ui->spb_fillet->setValue(0.0);
    }
    ui->spb_sizeY->setEnabled(square);
    ui->spb_dimY->setEnabled(square);
    ui->spb_fillet->setEnabled(square);

    // A sum of 2 is the 1 x 1 grid, where the box is checked and locked. Checking it runs
    // execToggleSingle_, which zeroes the gaps before the overall size below reads them.
    const int plates = ui->spb_numX->value() + ui->spb_numY->value();
    ui->ckb_single->setEnabled(plates > 2);
    if (plates == 2)
        ui->ckb_single->setChecked(true);

    {
        // Without the blocker the write would run execChangeDim_, which divides without gaps: 2
        // plates of 100 with gap 10 give 210, and 210 / 2 would change the plate size to 105.
        const QSignalBlocker blocker(ui->spb_dimX);
        ui->spb_dimX->setValue(platformExtent(ui->spb_numX->value(), ui->spb_sizeX->value(), ui->spb_gapX->value()));
    }
    const QSignalBlocker blocker(ui->spb_dimY);
    ui->spb_dimY->setValue(platformExtent(ui->spb_numY->value(), ui->spb_sizeY->value(), ui->spb_gapY->value()));
}

void BenchParamViewUI::execChangeDim_(double value)
{
    if (sender() == ui->spb_dimX) {
        {
            // The write must not run execChangeSize_, which would recompute the overall size the
            // user is typing. An overall size of 300 over 3 plates gives 100 each.
            const QSignalBlocker blocker(ui->spb_sizeX);
            ui->spb_sizeX->setValue(value / ui->spb_numX->value());
        }
        // This write is not blocked: it re-enters the slot with the Y box as sender, and that pass
        // sets the plate size in Y.
        if (ui->cmb_shape->currentIndex() == 1)
            ui->spb_dimY->setValue(value);
    } else if (sender() == ui->spb_dimY) {
        const QSignalBlocker blocker(ui->spb_sizeY);
        ui->spb_sizeY->setValue(value / ui->spb_numY->value());
    }
}

void BenchParamViewUI::execToggleSingle_(bool checked)
{
    for (QWidget* w : {static_cast<QWidget*>(ui->spb_gapX), static_cast<QWidget*>(ui->spb_gapY),
                       static_cast<QWidget*>(ui->spb_extrem)})
        w->setEnabled(!checked);
    ui->cmb_dynam->setEnabled(checked);
    ui->spb_scrap->setEnabled(checked);
    if (checked) {
        ui->spb_gapX->setValue(0.0);
        ui->spb_gapY->setValue(0.0);
    } else {
        ui->cmb_dynam->setCurrentIndex(0);
    }
}

void BenchParamViewUI::addBoltItem(float x, float y)
{
    // %g keeps six significant digits, so 1234.567 becomes 1234.57, and saveParam reads back this
    // text, not the original number.
    ui->cmb_bolts->addItem(QString::asprintf("%g %g ", double(x), double(y)));
}

void BenchParamViewUI::execClickAuto_()
{
    const float r = float(ui->spb_radius->value());
    double margin = 0.0;
    if (!InputDialogUI::getReal(tr("螺钉与平台边距"), margin, 0.0, 999.0))
        return;
    // Computed from the plates instead of read from the overall-size boxes, which leave the gaps
    // out after a direct edit.
    const float wX = platformExtent(ui->spb_numX->value(), ui->spb_sizeX->value(), ui->spb_gapX->value());
    const float wY = platformExtent(ui->spb_numY->value(), ui->spb_sizeY->value(), ui->spb_gapY->value());
    // Coordinates count from the platform's centre to the screw's centre: width 200, margin 10 and
    // radius 5 give 200 * 0.5 - 10 - 5 = 85.
    const float x = wX * 0.5f - float(margin) - r;
    const float y = wY * 0.5f - float(margin) - r;
    ui->cmb_bolts->clear();
    if (ui->cmb_shape->currentIndex() == 1) {
        addBoltItem(-x, 0.f);
        addBoltItem(x, 0.f);
        addBoltItem(0.f, y);
        addBoltItem(0.f, -y);
    } else {
        addBoltItem(-x, -y);
        addBoltItem(x, -y);
        addBoltItem(x, y);
        addBoltItem(-x, y);
    }
}

void BenchParamViewUI::execClickAdd_()
{
    QString text = QStringLiteral("0 0");
    if (!InputDialogUI::getText(tr("螺钉坐标") + QStringLiteral("(X Y)"), text, false, false) || text.isEmpty())
        return;
    const std::vector<float> values = screwNumbers(text);
    // Missing numbers count as 0 and a third is ignored: "12" adds a screw at 12, 0.
    addBoltItem(values.size() > 0 ? values[0] : 0.f, values.size() > 1 ? values[1] : 0.f);
}

void BenchParamViewUI::showParam()
{
    const bvk::BenchParam* p = param<bvk::BenchParam>();
    ui->spb_galva->setValue(p->galva);
    // The counts before the stitching flag: a count passing through 1 x 1 on its way to the
    // stored grid checks the box, which the stored flag must then override.
    ui->spb_numX->setValue(p->numX);
    ui->spb_numY->setValue(p->numY);
    // Toggled in any case, so the enabled states always follow the stored flag.
    if (ui->ckb_single->isChecked() == p->single)
        emit ui->ckb_single->toggled(p->single);
    else
        ui->ckb_single->setChecked(p->single);
    // The flag has been handled by now, so its side effects (gaps to 0, or this combo to off)
    // cannot overwrite the stored values set from here on.
    ui->cmb_dynam->setCurrentIndex(p->dynam);
    ui->spb_scrap->setValue(p->scrap);
    ui->cmb_shape->setCurrentIndex(p->shape);
    ui->spb_sizeX->setValue(p->sizeX);
    ui->spb_sizeY->setValue(p->sizeY);
    ui->spb_sizeZ->setValue(p->sizeZ);
    ui->spb_scope->setValue(p->scope);
    ui->spb_gapX->setValue(p->gapX);
    ui->spb_gapY->setValue(p->gapY);
    ui->spb_powder->setValue(p->powder);
    ui->spb_extrem->setValue(p->extrem);
    ui->ckb_exsprt->setChecked(p->exsprt);
    ui->ckb_boundary->setChecked(p->boundary);
    ui->ckb_exclip->setChecked(p->exclip);
    ui->spb_radius->setValue(p->radius);
    ui->spb_fillet->setValue(p->fillet);
    ui->cmb_bolts->clear();
    for (const auto& bolt : p->bolts)
        addBoltItem(bolt.x, bolt.y);
    ui->cmb_pvxy->setCurrentIndex(p->pvxy ? 1 : 0);
    ui->cmb_order->setCurrentIndex(p->order);
    // The gap boxes have no slot, so this last pass brings the overall size in line with the
    // stored gaps.
    execChangeSize_(0);
}

bool BenchParamViewUI::saveParam()
{
    bvk::BenchParam* p = param<bvk::BenchParam>();
    p->sizeX = float(ui->spb_sizeX->value());
    p->sizeY = float(ui->spb_sizeY->value());
    p->sizeZ = float(ui->spb_sizeZ->value());
    p->gapX = float(ui->spb_gapX->value());
    p->gapY = float(ui->spb_gapY->value());
    p->numX = ui->spb_numX->value();
    p->numY = ui->spb_numY->value();
    p->radius = float(ui->spb_radius->value());
    p->extrem = float(ui->spb_extrem->value());
    p->powder = float(ui->spb_powder->value());
    p->fillet = float(ui->spb_fillet->value());
    p->scrap = float(ui->spb_scrap->value());
    p->scope = float(ui->spb_scope->value());
    p->single = ui->ckb_single->isChecked();
    p->pvxy = ui->cmb_pvxy->currentIndex() != 0;
    p->exsprt = ui->ckb_exsprt->isChecked();
    p->boundary = ui->ckb_boundary->isChecked();
    p->exclip = ui->ckb_exclip->isChecked();
    p->shape = int8_t(ui->cmb_shape->currentIndex());
    p->galva = int8_t(ui->spb_galva->value());
    p->order = int8_t(ui->cmb_order->currentIndex());
    p->dynam = int8_t(ui->cmb_dynam->currentIndex());
    // Only the numbers an item holds overwrite its screw; the rest of the screw is kept.
    p->bolts.resize(size_t(ui->cmb_bolts->count()), bvk::Point<3, float>(0.f, 0.f, 0.f));
    // Items match screws by position. The item "10 20 " sets x and y and leaves z alone; a screw
    // added by the resize starts at 0, 0, 0.
    for (int k = 0; k < ui->cmb_bolts->count(); ++k) {
        const std::vector<float> values = screwNumbers(ui->cmb_bolts->itemText(k));
        float* fields[] = {&p->bolts[size_t(k)].x, &p->bolts[size_t(k)].y, &p->bolts[size_t(k)].z};
        for (size_t i = 0; i < values.size() && i < 3; ++i)
            *fields[i] = values[i];
    }
    return true;
}

void BenchParamViewUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
