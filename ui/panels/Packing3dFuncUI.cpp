/*
 * Gathers the packing choices from the form, stores them in the shared PackSettings record and
 * starts either the flat or the nesting operation. The mode decides which parameter sets are
 * listed, and every mode change ends in the size check, which in turn decides whether the screw,
 * shape and platform choices are open. These handlers lean on Qt signals that also fire for
 * changes made in code, so one reset can ripple through several of them. In execute the record and
 * the parameter set must be in place before the operation runs; afterwards the background job
 * counter tells whether there is a finished job to announce.
 */
#include "ui/panels/Packing3dFuncUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/TaskRunners.h"
#include "operations/PackFlat2D.h"
#include "operations/PackNest3D.h"
#include "operations/PackRasters.h"
#include "params/BenchParam.h"
#include "params/PackParams.h"
#include "scene/Bench3D.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/params/BenchParamViewUI.h"
#include "ui/params/ParamComboxUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using bvk::PackSettings;

namespace {

// The size boxes have one decimal, so their smallest entry above zero, 0.1, is far over this
// limit; the tolerance just absorbs floating point noise.
bool isZeroSize(double value)
{
    return std::fabs(value) < 0.001;
}

// The nesting operation in the given mode with param; the spacing error when the grid of the
// volume would be too large.
bool prepareNest(const bvk::PknestParam* param, bool scaffoldMode)
{
    bvk::PackNest3D* op = bvk::PackNest3D::instance(nullptr);
    // The instance is shared, so the mode is written on each call: a nesting from this page passes
    // false and thereby undoes a true left by nestWithParam.
    op->dentalMode = scaffoldMode;
    if (bvk::PackNest3D::setParam(param))
        return true;
    MessageDialogUI::showMessage(bvk::PackNest3D::refusedText(), 2, 0);
    return false;
}

// Waits for the job just started (the modal progress window has normally done so); true when it
// ended without its cancel set.
bool endedUncancelled()
{
    // The count of started jobs doubles as the number of the newest one. It is read before the
    // loop, since handling events could start another job. If this is job 7 and the last cancelled
    // job is 4, the result is true; if 7 itself was cancelled, it is false.
    const uint64_t job = gf_backgroundJobsStarted();
    // Handling events keeps the window and the job's queued signals alive while waiting, and the
    // short sleep stops the loop from using a whole processor core.
    while (gf_backgroundJobRunning()) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return gf_lastCancelledJob() != job;
}

// A named widget of the form over span columns of one grid row.
template <class W>
W* addSpanned(QGridLayout* grid, QWidget* parent, const char* name, int row, int column, int span)
{
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    grid->addWidget(w, row, column, 1, span);
    return w;
}

} // namespace

// Qt frees the widgets with the panel, so the destructor deletes just this record of pointers.
struct Packing3dFuncUI::Form {
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* wgt_main = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* label_3 = nullptr;
    QRadioButton* rdb_flat = nullptr;
    QRadioButton* rdb_nest = nullptr;
    QLabel* label = nullptr;
    QLabel* lbl_sizeX = nullptr;
    QDoubleSpinBox* spb_sizeX = nullptr;
    QLabel* lbl_sizeY = nullptr;
    QDoubleSpinBox* spb_sizeY = nullptr;
    QLabel* lbl_mm = nullptr;
    QLabel* lbl_shape = nullptr;
    QComboBox* cmb_shape = nullptr;
    QCheckBox* ckb_bolts = nullptr;
    QLabel* label_2 = nullptr;
    QComboBox* cmb_speed = nullptr;
    QLabel* lbl_split = nullptr;
    QComboBox* cmb_split = nullptr;
    QCheckBox* ckb_group = nullptr;
    QHBoxLayout* paramLayout = nullptr;
    QLabel* lbl_param = nullptr;
    ParamComboxUI* cmb_param = nullptr;
    QPushButton* btn_param_view = nullptr;

    void setupUi(QWidget* panel)
    {
        verticalLayout = new QVBoxLayout(panel);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        wgt_main = new QWidget(panel);
        wgt_main->setObjectName(QStringLiteral("wgt_main"));
        verticalLayout->addWidget(wgt_main);
        gridLayout = new QGridLayout(wgt_main);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        // Column 0 captions, the size boxes in columns 2 and 4.
        label_3 = gf_addFormWidget<QLabel>(gridLayout, wgt_main, "label_3", 0, 0);
        // Spans of two from column 1 and three from column 3 fill columns 1 to 5, so rdb_nest,
        // ckb_bolts and the caption "Y" all begin at column 3.
        rdb_flat = addSpanned<QRadioButton>(gridLayout, wgt_main, "rdb_flat", 0, 1, 2);
        // Gives the form a mode from the start; with neither button checked, execChangeMode_ would
        // empty the parameter combo and execute would do nothing.
        rdb_flat->setChecked(true);
        rdb_nest = addSpanned<QRadioButton>(gridLayout, wgt_main, "rdb_nest", 0, 3, 3);
        label = gf_addFormWidget<QLabel>(gridLayout, wgt_main, "label", 1, 0);
        lbl_sizeX = gf_addFormWidget<QLabel>(gridLayout, wgt_main, "lbl_sizeX", 1, 1);
        spb_sizeX = gf_addFormWidget<QDoubleSpinBox>(gridLayout, wgt_main, "spb_sizeX", 1, 2);
        lbl_sizeY = gf_addFormWidget<QLabel>(gridLayout, wgt_main, "lbl_sizeY", 1, 3);
        spb_sizeY = gf_addFormWidget<QDoubleSpinBox>(gridLayout, wgt_main, "spb_sizeY", 1, 4);
        lbl_mm = gf_addFormWidget<QLabel>(gridLayout, wgt_main, "lbl_mm", 1, 5);
        lbl_shape = gf_addFormWidget<QLabel>(gridLayout, wgt_main, "lbl_shape", 2, 0);
        cmb_shape = addSpanned<QComboBox>(gridLayout, wgt_main, "cmb_shape", 2, 1, 2);
        ckb_bolts = addSpanned<QCheckBox>(gridLayout, wgt_main, "ckb_bolts", 2, 3, 3);
        // The platform caption shares the column of "Y".
        label_2 = gf_addFormWidget<QLabel>(gridLayout, wgt_main, "label_2", 3, 0);
        cmb_speed = addSpanned<QComboBox>(gridLayout, wgt_main, "cmb_speed", 3, 1, 2);
        lbl_split = gf_addFormWidget<QLabel>(gridLayout, wgt_main, "lbl_split", 3, 3);
        cmb_split = gf_addFormWidget<QComboBox>(gridLayout, wgt_main, "cmb_split", 3, 4);
        ckb_group = gf_addFormWidget<QCheckBox>(gridLayout, wgt_main, "ckb_group", 3, 5);
        gridLayout->setColumnStretch(2, 1);
        gridLayout->setColumnStretch(4, 1);
        // Axis names, not translated.
        lbl_sizeX->setText(QStringLiteral("X"));
        lbl_sizeY->setText(QStringLiteral("Y"));
        for (QLabel* axis : {lbl_sizeX, lbl_sizeY})
            axis->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (QDoubleSpinBox* box : {spb_sizeX, spb_sizeY}) {
            box->setDecimals(1);
            // 0.0 is a real choice here: with both boxes at zero, the platform's own size is used.
            box->setRange(0.0, 999.9);
            box->setSingleStep(1.0);
            box->setValue(0.0);
        }
        // The parameter row stays visible when the dental tool hides the rest.
        paramLayout = new QHBoxLayout;
        lbl_param = new QLabel(panel);
        lbl_param->setObjectName(QStringLiteral("lbl_param"));
        cmb_param = new ParamComboxUI(panel);
        cmb_param->setObjectName(QStringLiteral("cmb_param"));
        btn_param_view = new QPushButton(panel);
        btn_param_view->setObjectName(QStringLiteral("btn_param_view"));
        paramLayout->addWidget(lbl_param);
        paramLayout->addWidget(cmb_param, 1);
        paramLayout->addWidget(btn_param_view);
        verticalLayout->addLayout(paramLayout);
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    void retranslateUi(QWidget*)
    {
        label_3->setText(QCoreApplication::translate("Packing3dFuncUI", "模式"));
        label->setText(QCoreApplication::translate("Packing3dFuncUI", "尺寸"));
        lbl_shape->setText(QCoreApplication::translate("Packing3dFuncUI", "形状"));
        ckb_bolts->setText(QCoreApplication::translate("Packing3dFuncUI", "忽略螺钉"));
        label_2->setText(QCoreApplication::translate("Packing3dFuncUI", "效果"));
        lbl_split->setText(QCoreApplication::translate("Packing3dFuncUI", "平台"));
        ckb_group->setText(QCoreApplication::translate("Packing3dFuncUI", "按组分配"));
    }
};

Packing3dFuncUI::Packing3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    ui->setupUi(this);
    buildPanel();
    execChangeSplit_();
    execChangeMode_();
}

Packing3dFuncUI::~Packing3dFuncUI()
{
    delete ui;
}

// initTexts passes size hints, as nothing is laid out yet, and resizeEvent the real widths. Widths
// of 40 and 12 give 57, unless the label's own hint is larger, say 70, which then wins.
void Packing3dFuncUI::applyParamLabelWidth(int shapeWidth, int sizeXWidth)
{
    // The parameter combo then starts in the column of the size boxes, unless the label's own
    // text needs more.
    ui->lbl_param->setFixedWidth(std::max(shapeWidth + sizeXWidth + 5, ui->lbl_param->sizeHint().width()));
}

void Packing3dFuncUI::initTexts()
{
    ui->rdb_flat->setText(gf_paramTypeName(PackFlat));
    ui->rdb_nest->setText(gf_paramTypeName(PackNest));
    ui->lbl_param->setText(gf_paramTypeName(kParameterName));
    applyParamLabelWidth(ui->lbl_shape->sizeHint().width(), ui->lbl_sizeX->sizeHint().width());
    // Other methods test these two combos by index: 0 has to remain the whole platform and the
    // fast mode, and 1 the separate platforms that allow grouping.
    gf_fillComboFromMap(ui->cmb_split, ComboItemMap{{0, tr("整体")}, {1, tr("独立")}}, -1, false);
    gf_fillComboFromMap(ui->cmb_speed, ComboItemMap{{0, tr("快速")}, {1, tr("紧凑")}}, -1, false);
    BenchParamViewUI::fillShapeCombo(ui->cmb_shape);
    // Repeated after the texts are set, because the width of lbl_sizeY follows the translated
    // caption of lbl_split and the refilled shape combo has to show the platform's shape again.
    execChangeMode_();
    gf_setChildTooltips(this);
    gf_setChildTooltips(ui->wgt_main);
}

void Packing3dFuncUI::initStyles()
{
    gf_setupButton(ui->btn_param_view, BtnSet, 24, false);
    ui->lbl_mm->setText(QString::fromUtf8(gf_unitSymbol(6)));
}

void Packing3dFuncUI::initConnects()
{
    connect(ui->rdb_flat, &QRadioButton::clicked, this, &Packing3dFuncUI::execChangeMode_);
    connect(ui->rdb_nest, &QRadioButton::clicked, this, &Packing3dFuncUI::execChangeMode_);
    connect(ui->btn_param_view, &QPushButton::clicked, ui->cmb_param, &ParamComboxUI::viewParam);
    // valueChanged fires for setValue too, so resetFlat reaches execChangeSize_ through it, though
    // not when the value was zero already.
    for (QDoubleSpinBox* box : {ui->spb_sizeX, ui->spb_sizeY})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &Packing3dFuncUI::execChangeSize_);
    // Also fires for setCurrentIndex. That is how execChangeSize_ clears the group option: putting
    // the split back to 0 runs execChangeSplit_.
    connect(ui->cmb_split, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Packing3dFuncUI::execChangeSplit_);
    connect(ui->ckb_group, &QCheckBox::clicked, this, &Packing3dFuncUI::execClickGroup_);
}

// Shows the platform options for flat packing alone, then switches the view button and the
// parameter combo to the mode's type. The refill has to come before the saved name is selected, as
// the name can be found only in the list of its own type.
void Packing3dFuncUI::execChangeMode_(bool)
{
    const bool flat = ui->rdb_flat->isChecked();
    ui->ckb_group->setVisible(flat);
    ui->lbl_split->setVisible(flat);
    ui->cmb_split->setVisible(flat);
    int type = PackFlat;
    if (!flat) {
        if (!ui->rdb_nest->isChecked()) {
            ui->cmb_param->clear();
            return;
        }
        type = PackNest;
    }
    gf_setParamTag(ui->btn_param_view, type);
    ui->cmb_param->setParamType(type, true);
    const PackSettings& options = PackSettings::instance();
    // A name no longer listed leaves the choice the refill made.
    ui->cmb_param->setCurrentText(flat ? options.flatParamName : options.nestParamName);
    // Both labels stand in column 3. Giving the visible one the width of the other keeps the size
    // boxes in place when nesting hides lbl_split.
    const int splitWidth = ui->lbl_split->sizeHint().width();
    if (ui->lbl_sizeY->width() != splitWidth)
        ui->lbl_sizeY->setFixedWidth(splitWidth);
    execChangeSize_();
}

// The size is automatic just when both boxes are zero; X at 50 with Y at 0 already counts as the
// operator's own area, which opens the shape choice and ticks the screw option.
void Packing3dFuncUI::execChangeSize_(double)
{
    const bool automatic = isZeroSize(ui->spb_sizeX->value()) && isZeroSize(ui->spb_sizeY->value());
    // An area of the operator's own size always ignores the screws; the platform's own size
    // starts again without.
    ui->ckb_bolts->setEnabled(automatic);
    ui->ckb_bolts->setChecked(!automatic);
    ui->cmb_shape->setEnabled(!automatic);
    const bvk::BenchParam* bench = bvk::currentBenchParam;
    if (automatic && bench) {
        gf_selectComboData(ui->cmb_shape, int(bench->shape));
        // Separate platforms need more than one of them: 1 and 1 add up to 2 and keep the choice
        // closed, 2 and 1 make 3 and open it. The signs are dropped, so -2 and 1 also make 3.
        if (std::abs(bench->numX) + std::abs(bench->numY) > 2) {
            ui->cmb_split->setEnabled(true);
            return;
        }
    }
    // Reached with an own size, without a platform record or with a single platform; packing then
    // falls back to the whole.
    ui->cmb_split->setEnabled(false);
    ui->cmb_split->setCurrentIndex(0);
}

void Packing3dFuncUI::execChangeSplit_(int)
{
    // The index is read from the combo, not the argument, so the constructor can call this without
    // one.
    const int index = ui->cmb_split->currentIndex();
    ui->ckb_group->setEnabled(index == 1);
    if (index == 0)
        ui->ckb_group->setChecked(false);
}

void Packing3dFuncUI::execClickGroup_(bool checked)
{
    if (checked)
        MessageDialogUI::showMessage(tr("请确保零件组数量与平台数量一致，否则会忽略此选项"), 1, 0);
}

void Packing3dFuncUI::activate()
{
    // The platform may have changed since the page was last shown.
    execChangeSize_();
    if (ui->rdb_flat->isChecked())
        bvk::PackFlat2D::instance(nullptr)->activate();
    else if (ui->rdb_nest->isChecked())
        bvk::PackNest3D::instance(nullptr)->activate();
}

void Packing3dFuncUI::execute(bool backup)
{
    const bool flat = ui->rdb_flat->isChecked();
    if (!flat && !ui->rdb_nest->isChecked())
        return;
    PackSettings& options = PackSettings::instance();
    // Each extent falls back on its own to the platform's.
    options.setArea(float(ui->spb_sizeX->value()), float(ui->spb_sizeY->value()));
    options.shape = ui->cmb_shape->currentIndex();
    // The box says ignore and the option says avoid, hence the negation.
    options.avoidBolts = !ui->ckb_bolts->isChecked();
    options.fastMode = ui->cmb_speed->currentIndex() == 0;
    bvk::Parameter* chosen = ui->cmb_param->currentParam();
    bool started = false;
    if (flat) {
        options.wholePlatform = ui->cmb_split->currentIndex() == 0;
        options.byGroup = ui->ckb_group->isChecked();
        options.flatParamName = ui->cmb_param->currentText();
        // dynamic_cast gives null when the chosen set is null or of another type, and that null is
        // passed on.
        bvk::PackFlat2D::setParam(dynamic_cast<const bvk::PkflatParam*>(chosen));
        started = runOperation(bvk::PackFlat2D::instance(nullptr), backup);
    } else {
        // The form has no height box, so the height comes from the platform, or is 0 without one.
        // It is stored before prepareNest because the options must be filled before the volume's
        // grid is checked.
        options.sizeZ = bvk::currentBenchParam ? bvk::currentBenchParam->sizeZ : 0.f;
        options.nestParamName = ui->cmb_param->currentText();
        if (!prepareNest(dynamic_cast<const bvk::PknestParam*>(chosen), false))
            return;
        // Nesting never keeps a backup.
        started = runOperation(bvk::PackNest3D::instance(nullptr), false);
    }
    // Only a job that ran to its end is announced: a refused start, an empty selection or a
    // cancelled job says nothing more (the progress window has told of the cancel).
    if (started && endedUncancelled())
        MessageDialogUI::notifyDone(gf_paramTypeName(ui->cmb_param->paramType()));
}

// If the count goes from 6 to 7, a job was started; if it stays at 6, none was. On false, execute
// skips endedUncancelled, which would otherwise judge some earlier job.
bool Packing3dFuncUI::runOperation(bvk::Function3D* op, bool backup)
{
    // The runner counts every job it accepts; execute starts at most one.
    const uint64_t before = gf_backgroundJobsStarted();
    op->execute(backup);
    return gf_backgroundJobsStarted() != before;
}

// Needs no panel and does not wait: true means that the parameter set was accepted and the
// operation called, not that a nesting has finished.
bool Packing3dFuncUI::nestWithParam(bvk::PknestParam* param, bool scaffoldMode)
{
    if (!prepareNest(param, scaffoldMode))
        return false;
    bvk::PackNest3D::instance(nullptr)->execute(false);
    return true;
}

void Packing3dFuncUI::resetFlat()
{
    // click() emits clicked even if the button is already checked, so execChangeMode_ runs and
    // lists the flat sets; setChecked would not do that.
    ui->rdb_flat->click();
    ui->spb_sizeX->setValue(0.0);
    ui->spb_sizeY->setValue(0.0);
    // With both sizes already zero no signal fires above, so a ticked screw box or a chosen split
    // would survive without these explicit resets.
    ui->ckb_bolts->setChecked(false);
    ui->cmb_split->setCurrentIndex(0);
    ui->cmb_param->setCurrentText(PackSettings::instance().flatParamName);
}

// setChecked emits no clicked signal, so the mode handler is called directly. Hiding wgt_main also
// makes resizeEvent leave the label width alone.
void Packing3dFuncUI::useDentalLayout()
{
    ui->rdb_flat->setChecked(true);
    execChangeMode_();
    ui->wgt_main->hide();
}

void Packing3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}

void Packing3dFuncUI::resizeEvent(QResizeEvent* event)
{
    event->accept();
    // Labels inside a hidden container are not laid out, so their widths could be stale. isHidden
    // is about wgt_main's own state, whereas isVisible would also be false whenever a parent is
    // not shown.
    if (!ui->wgt_main->isHidden())
        applyParamLabelWidth(ui->lbl_shape->width(), ui->lbl_sizeX->width());
}
