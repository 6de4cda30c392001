/*
 * Edits the parameters of the print time estimate and shows the estimated time in a message. The
 * calculation itself is not done here: a function registered through setEstimator supplies the
 * seconds, and showEstimate only formats them. Captions come from a shared label source and are
 * set again as a whole on a language change. The box ranges matter for saving, since several
 * values are narrowed to 16 bits there.
 */
#include "ui/params/TimingParamViewUI.h"

#include "ui_TimingParamViewUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/SettingsFiles.h"
#include "foundation/TextHelpers.h"
#include "params/TimingParam.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"

#include <QEvent>

namespace {

// One estimator serves all views of this class; it is null until setEstimator is called.
TimingParamViewUI::Estimator g_estimator = nullptr;

// The three boxes of 16-bit fields: a larger value would wrap when stored.
constexpr int kMaxUint16 = 65535;

} // namespace

TimingParamViewUI::TimingParamViewUI(QWidget* parent)
    : ParamViewUI_Interface(TimeEstimate, parent), ui(new Ui::TimingParamViewUI)
{
    ui->setupUi(this);
    updateTexts();
    setupRanges();
    setupConnections();
}

TimingParamViewUI::~TimingParamViewUI()
{
    delete ui;
}

void TimingParamViewUI::updateTexts()
{
    // Each row pairs a label with its index in the shared captions; these indexes do not follow
    // the order of the rows.
    const struct {
        QLabel* label;
        int index;
        int unit; // gf_unitSymbol code, -1 none
    } labels[] = {
        {ui->lbl_delay, 0, 9},      {ui->lbl_err_coeff, 4, -1}, {ui->lbl_pave_1st, 1, 9},
        {ui->lbl_scan_coeff, 5, -1}, {ui->lbl_pave_2nd, 2, 9},  {ui->lbl_jump_speed, 6, 8},
        {ui->lbl_jump_delay, 3, 9}, {ui->lbl_pave, 7, -1},
    };
    for (const auto& l : labels) {
        // Setting the text replaces the whole caption, so the unit has to come after it.
        l.label->setText(gf_timingParamLabel(l.index));
        if (l.unit >= 0)
            gf_setUnitLabel(l.label, l.unit);
    }
    // The factor multiplies the busiest laser's time in seconds.
    gf_setLabelSuffix(ui->lbl_scan_coeff, QStringLiteral("ms/s"));
    ComboItemMap modes;
    // The mode number doubles as the list position, and saveParam stores that position, so the
    // modes must stay gapless from 0.
    for (int mode = 0; mode <= 4; ++mode)
        modes[mode] = gf_avoidModeText(mode);
    gf_fillComboFromMap(ui->cmb_pave_mode, modes, -1, false);
    gf_setChildTooltips(this);
}

void TimingParamViewUI::setupRanges()
{
    gf_setChildHeights(this, 30);
    // The general range comes first and the exceptions after it, or it would overwrite them.
    gf_setChildSpinRanges(this, 99999, 100, 1);
    for (QSpinBox* box : {ui->spb_pave_1st, ui->spb_pave_2nd, ui->spb_jump_speed})
        box->setMaximum(kMaxUint16);
    // This field is saved without narrowing to 16 bits, so it may go beyond the limit above.
    ui->spb_scan_delay->setRange(0, 999999);
}

void TimingParamViewUI::showParam()
{
    const bvk::TimingParam* p = param<bvk::TimingParam>();
    ui->cmb_pave_mode->setCurrentIndex(p->pave_mode);
    ui->spb_pave_1st->setValue(p->first_pave);
    ui->spb_pave_2nd->setValue(p->second_pave);
    ui->spb_scan_delay->setValue(p->scan_delay);
    ui->spb_scan_coeff->setValue(p->scan_coeff);
    ui->spb_jump_speed->setValue(p->jump_speed);
    ui->spb_precision->setValue(p->precision);
    ui->spb_jump_delay->setValue(p->jump_delay);
}

bool TimingParamViewUI::saveParam()
{
    bvk::TimingParam* p = param<bvk::TimingParam>();
    p->pave_mode = int8_t(ui->cmb_pave_mode->currentIndex());
    p->first_pave = uint16_t(ui->spb_pave_1st->value());
    p->second_pave = uint16_t(ui->spb_pave_2nd->value());
    p->scan_delay = ui->spb_scan_delay->value();
    p->scan_coeff = float(ui->spb_scan_coeff->value());
    p->jump_speed = uint16_t(ui->spb_jump_speed->value());
    p->precision = float(ui->spb_precision->value());
    p->jump_delay = float(ui->spb_jump_delay->value());
    return true;
}

QSize TimingParamViewUI::sizeHint() const
{
    // Only the width is fixed; the height still follows the layout.
    return QSize(650, QWidget::sizeHint().height());
}

void TimingParamViewUI::setEstimator(Estimator estimator)
{
    g_estimator = estimator;
}

void TimingParamViewUI::showEstimate(const bvk::TimingParam& timing)
{
    // With no estimator registered the message still appears and reports a time of zero.
    const int32_t seconds = g_estimator ? g_estimator(timing) : 0;
    MessageDialogUI::showMessage(tr("预估打印总时间为【天-时:分:秒】：%1").arg(gf_bracketed(formatDuration(seconds))), 0, 0);
}

void TimingParamViewUI::changeEvent(QEvent* event)
{
    // Every text of the form is set by updateTexts.
    if (!gf_formChangeEvent(this, event, [this]() { updateTexts(); }))
        QWidget::changeEvent(event);
}
