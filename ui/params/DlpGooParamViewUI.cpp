/*
 * Edits a masked-light export set whose two layer profiles share one group of widgets.
 * m_bottomPage says which profile those widgets hold, and currentProfile turns it into the
 * matching part of the set. Clicking a page button stores the page being left, flips the flag and
 * shows the other page, so showParam and saveParam handle just the open page plus the printer
 * settings. The enabled state of gpb_tech doubles as the read-only mark that keeps page changes
 * from writing.
 */
#include "ui/params/DlpGooParamViewUI.h"

#include "ui_DlpGooParamViewUI.h"

#include "params/DlpGooParam.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/StandardButtons.h"

#include <QEvent>

#include <array>

namespace {

// The spin boxes of a motion's distance and speed.
struct MotionBoxes {
    QDoubleSpinBox* distance;
    QDoubleSpinBox* speed;
    // Points to the profile member these boxes edit, so that showProfile and saveProfile walk one
    // table and cannot pair a box with different motions.
    bvk::DlpMotion bvk::DlpLayerProfile::*motion;
};

std::array<MotionBoxes, 4> motionBoxes(const Ui::DlpGooParamViewUI* ui)
{
    return {{{ui->spb_lift_dist, ui->spb_lift_speed, &bvk::DlpLayerProfile::lift},
             {ui->spb_retract_dist, ui->spb_retract_speed, &bvk::DlpLayerProfile::retract},
             {ui->spb_2nd_lift_dist, ui->spb_2nd_lift_speed, &bvk::DlpLayerProfile::second_lift},
             {ui->spb_2nd_retract_dist, ui->spb_2nd_retract_speed, &bvk::DlpLayerProfile::second_retract}}};
}

} // namespace

DlpGooParamViewUI::DlpGooParamViewUI(QWidget* parent)
    : ParamViewUI_Interface(DlpGooProj, parent), ui(new Ui::DlpGooParamViewUI)
{
    ui->setupUi(this);
    updateTexts();
    setupRanges();
    setupConnections();
    // Read-only until the dialog makes the set editable; the bottom page first.
    ui->gpb_basic->setEnabled(false);
    ui->gpb_tech->setEnabled(false);
    // The slot ignores a click on the page already open, so the flag starts on the other page.
    m_bottomPage = false;
    // Emitted as a signal because the slot reads sender(). gpb_tech is disabled above, so the slot
    // skips storing and the form's initial values do not reach the common profile; it then fills
    // the widgets from the bottom profile and marks the buttons. The base class must already hold
    // a set here.
    emit ui->btn_bottom->clicked(false);
}

DlpGooParamViewUI::~DlpGooParamViewUI()
{
    delete ui;
}

void DlpGooParamViewUI::fillAntiAliasCombo(QLabel* label, QComboBox* combo, int index)
{
    if (label)
        label->setText(tr("抗锯齿"));
    // The keys equal the item positions, and saveParam stores the position as anti_aliasing.
    gf_fillComboFromMap(combo,
                        ComboItemMap{{0, gf_offChoiceText()},
                                     {1, QStringLiteral("1 ×")},
                                     {2, QStringLiteral("2 ×")},
                                     {3, QStringLiteral("3 ×")}},
                        index, false);
}

void DlpGooParamViewUI::fillGreyLevelCombo(QLabel* label, QComboBox* combo, int index)
{
    if (label)
        label->setText(tr("灰度等级"));
    // saveParam turns the item text into grey_level, so the texts must stay plain numbers; toInt
    // gives 0 for others.
    gf_fillComboFromMap(combo, ComboItemMap{{15, QStringLiteral("16")}, {255, QStringLiteral("256")}}, index, false);
}

void DlpGooParamViewUI::updateTexts()
{
    for (QLabel* label : {ui->lbl_s, ui->lbl_s_2, ui->lbl_s_3, ui->lbl_s_4})
        gf_setLabelSuffix(label, QStringLiteral("s"));
    ui->lbl_s_5->setText(QStringLiteral("s"));
    for (QLabel* label : {ui->lbl_dist, ui->lbl_dist_2, ui->lbl_dist_3, ui->lbl_dist_4}) {
        // setText replaces the whole label, so the suffix has to follow it on each run.
        label->setText(tr("距离"));
        gf_setLabelSuffix(label, QStringLiteral("mm"));
    }
    for (QLabel* label : {ui->lbl_speed, ui->lbl_speed_2, ui->lbl_speed_3, ui->lbl_speed_4}) {
        label->setText(tr("速度"));
        gf_setLabelSuffix(label, QStringLiteral("mm/min"));
    }
    gf_setLabelSuffix(ui->lbl_platform, QStringLiteral("mm"));
    // Index -1 keeps the current item, so a language change does not alter the shown choice.
    gf_fillComboFromMap(ui->cmb_delay_mode, ComboItemMap{{0, tr("关闭时间")}, {1, tr("静态时间")}}, -1, false);
    fillAntiAliasCombo(ui->lbl_anti_alias, ui->cmb_anti_alias, -1);
    fillGreyLevelCombo(ui->lbl_gray_scale, ui->cmb_gray_scale, -1);
    gf_setChildTooltips(this);
}

void DlpGooParamViewUI::setupRanges()
{
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(ui->gpb_basic),
                       static_cast<QWidget*>(ui->gpb_lift), static_cast<QWidget*>(ui->gpb_retract),
                       static_cast<QWidget*>(ui->gpb_2nd_lift), static_cast<QWidget*>(ui->gpb_2nd_retract)})
        gf_setChildHeights(w, 30);
    for (QDoubleSpinBox* box :
         {ui->spb_lift_dist, ui->spb_retract_dist, ui->spb_2nd_lift_dist, ui->spb_2nd_retract_dist}) {
        // Decimals before range: Qt rounds limits to the current precision, so at two decimals
        // 9.999 would become 10.00.
        box->setDecimals(3);
        box->setRange(0.0, 9.999);
    }
    for (QDoubleSpinBox* box :
         {ui->spb_lift_speed, ui->spb_retract_speed, ui->spb_2nd_lift_speed, ui->spb_2nd_retract_speed}) {
        box->setDecimals(2);
        box->setRange(0.0, 999.99);
    }
    for (QWidget* w : {ui->gpb_basic, ui->gpb_light, ui->gpb_wait})
        gf_setChildDoubleSpinRanges(w, 3, 9.999, 0.0, 1.0);
    ui->spb_cost_price->setMaximum(999.999);
    // The printer's display in X and Y: with the resolution it gives the pixel size.
    for (QDoubleSpinBox* box : {ui->spb_platformX, ui->spb_platformY}) {
        box->setDecimals(2);
        box->setRange(0.0, 9999.99);
    }
    for (QPushButton* button : {ui->btn_bottom, ui->btn_common})
        button->setIconSize(QSize(16, 16));
}

void DlpGooParamViewUI::setupConnections()
{
    connect(ui->cmb_delay_mode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DlpGooParamViewUI::execChangeDelayMode_);
    connect(ui->btn_bottom, &QPushButton::clicked, this, &DlpGooParamViewUI::execChangeTechView_);
    connect(ui->btn_common, &QPushButton::clicked, this, &DlpGooParamViewUI::execChangeTechView_);
}

bvk::DlpLayerProfile& DlpGooParamViewUI::currentProfile()
{
    // The result refers into the set itself, so saveProfile writes straight through it.
    bvk::DlpGooParam* p = param<bvk::DlpGooParam>();
    return m_bottomPage ? p->bottom : p->common;
}


void DlpGooParamViewUI::showProfile(const bvk::DlpLayerProfile& profile)
{
    ui->spb_exposure_time->setValue(profile.exposure_time);
    ui->spb_light_PWM->setValue(profile.light_PWM);
    ui->spb_before_lift_time->setValue(profile.before_lift_time);
    ui->spb_after_lift_time->setValue(profile.after_lift_time);
    ui->spb_after_retract_time->setValue(profile.after_retract_time);
    for (const MotionBoxes& boxes : motionBoxes(ui)) {
        // boxes.motion selects the member of the profile: the first row reads profile.lift, the
        // last profile.second_retract.
        boxes.distance->setValue((profile.*boxes.motion).distance);
        boxes.speed->setValue((profile.*boxes.motion).speed);
    }
}

void DlpGooParamViewUI::saveProfile(bvk::DlpLayerProfile& profile) const
{
    profile.exposure_time = float(ui->spb_exposure_time->value());
    profile.light_PWM = int16_t(ui->spb_light_PWM->value());
    profile.before_lift_time = float(ui->spb_before_lift_time->value());
    profile.after_lift_time = float(ui->spb_after_lift_time->value());
    profile.after_retract_time = float(ui->spb_after_retract_time->value());
    for (const MotionBoxes& boxes : motionBoxes(ui)) {
        (profile.*boxes.motion).distance = float(boxes.distance->value());
        (profile.*boxes.motion).speed = float(boxes.speed->value());
    }
}

void DlpGooParamViewUI::showParam()
{
    // The open page stays open; what its widgets held before is replaced without being stored.
    showProfile(currentProfile());
    const bvk::DlpGooParam* p = param<bvk::DlpGooParam>();
    ui->txt_printer_name->setText(p->printer_name);
    ui->cmb_anti_alias->setCurrentIndex(p->anti_aliasing);
    ui->spb_resolutionX->setValue(p->hx_resolution);
    ui->spb_resolutionY->setValue(p->vy_resolution);
    ui->spb_platformX->setValue(p->hx_platform);
    ui->spb_platformY->setValue(p->vy_platform);
    ui->cmb_gray_scale->setCurrentIndex(p->grey_scale ? 1 : 0);
    ui->cmb_delay_mode->setCurrentIndex(p->exposure_dely_mode ? 1 : 0);
    ui->spb_turn_off_time->setValue(p->turn_off_time);
    ui->spb_blur_level->setValue(p->blur_level);
    ui->spb_bottom_layers->setValue(p->bottom_layers);
    ui->spb_transition_layers->setValue(p->transition_layers);
    ui->ckb_mirrorX->setChecked(p->hx_mirror);
    ui->ckb_mirrorY->setChecked(p->vy_mirror);
    ui->spb_cost_price->setValue(p->cost_price);
    ui->txt_price_unit->setText(p->price_unit);
    ui->ckb_advance_mode->setChecked(p->advance_mode);
}

bool DlpGooParamViewUI::saveParam()
{
    // The widgets hold one page only. After editing the bottom page, switching and editing the
    // common page, the bottom values were stored by the switch and the common ones are stored
    // here.
    saveProfile(currentProfile());
    bvk::DlpGooParam* p = param<bvk::DlpGooParam>();
    p->printer_name = ui->txt_printer_name->text();
    p->anti_aliasing = int16_t(ui->cmb_anti_alias->currentIndex());
    p->hx_resolution = int16_t(ui->spb_resolutionX->value());
    p->vy_resolution = int16_t(ui->spb_resolutionY->value());
    p->hx_platform = float(ui->spb_platformX->value());
    p->vy_platform = float(ui->spb_platformY->value());
    p->grey_scale = ui->cmb_gray_scale->currentIndex() != 0;
    // Flag and level come from the same item and so agree: the first gives false and 16, the
    // second true and 256.
    p->grey_level = int16_t(ui->cmb_gray_scale->currentText().toInt());
    p->exposure_dely_mode = ui->cmb_delay_mode->currentIndex() != 0;
    p->turn_off_time = float(ui->spb_turn_off_time->value());
    p->blur_level = int16_t(ui->spb_blur_level->value());
    p->bottom_layers = ui->spb_bottom_layers->value();
    p->transition_layers = ui->spb_transition_layers->value();
    p->hx_mirror = ui->ckb_mirrorX->isChecked();
    p->vy_mirror = ui->ckb_mirrorY->isChecked();
    p->cost_price = float(ui->spb_cost_price->value());
    p->price_unit = ui->txt_price_unit->text();
    p->advance_mode = ui->ckb_advance_mode->isChecked();
    return true;
}

void DlpGooParamViewUI::setReadOnly(bool readOnly)
{
    // Disabling the groups rather than the view keeps the page buttons live, and
    // execChangeTechView_ checks gpb_tech before it stores a page.
    ui->gpb_basic->setDisabled(readOnly);
    ui->gpb_tech->setDisabled(readOnly);
}

QSize DlpGooParamViewUI::sizeHint() const
{
    return QSize(900, QWidget::sizeHint().height());
}

void DlpGooParamViewUI::execChangeDelayMode_(int index)
{
    // Hiding leaves the box's value in place, and saveParam stores it in either mode.
    ui->spb_turn_off_time->setVisible(index == 0);
    ui->lbl_s_5->setVisible(index == 0);
}

void DlpGooParamViewUI::execChangeTechView_()
{
    // A direct call has no sender; the cast then gives null, which matches neither button, and
    // nothing happens.
    QPushButton* source = qobject_cast<QPushButton*>(sender());
    if (source != ui->btn_bottom && source != ui->btn_common)
        return;
    const bool bottom = source == ui->btn_bottom;
    if (bottom == m_bottomPage) {
        // A click on the open page's button would uncheck it: it stays as it was.
        source->setChecked(true);
        return;
    }
    // Browsing a read-only set never changes it.
    if (ui->gpb_tech->isEnabledTo(this))
        saveProfile(currentProfile());
    // The flag flips only after the store above, as currentProfile follows it: flipped earlier,
    // the bottom page's numbers would land in the common profile. isEnabledTo(this) ignores a
    // disabled view or parent window, so edits are still stored in that state.
    m_bottomPage = bottom;
    showProfile(currentProfile());
    gf_markFoldButton(ui->btn_bottom, source);
    gf_markFoldButton(ui->btn_common, source);
}

void DlpGooParamViewUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        // retranslateUi restores the form's plain label texts, so updateTexts must follow to add
        // the suffixes again.
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
