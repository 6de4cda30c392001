/*
 * Edits a column-support set through the shared rod form, either its own record or one that an
 * embedding view passes in. Both ways meet in showStick and saveStick. During editing, the shape
 * list drives the shape rule, and the pivot spacing limits body size and minimum spacing. Loading
 * a set blocks the spacing signal but not the shape signal, so the order of the assignments there
 * matters.
 */
#include "ui/params/StickParamViewUI.h"

#include "ui/params/StickParamForm.h"

#include "foundation/TextHelpers.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/UnitText.h"

#include <QEvent>
#include <QSignalBlocker>

StickParamViewUI::StickParamViewUI(QWidget* parent)
    : ParamViewUI_Interface(StickSuprt, parent), m_form(new StickParamForm)
{
    m_form->setupUi(this);
    // Must be set before updateTexts, which translates it for the shape list; the macro itself
    // only marks the text for translation.
    m_thirdShape = QT_TR_NOOP("线条");
    updateTexts();
    setupRanges();
    setupConnections();
    // The list was filled before its signal was connected, so the shape rule is applied once by
    // hand.
    execChangeShape_(0);
}

StickParamViewUI::~StickParamViewUI()
{
    delete m_form;
}

void StickParamViewUI::updateTexts()
{
    m_form->updateFormTexts(tr(m_thirdShape));
    gf_setChildTooltips(this);
}

void StickParamViewUI::setupRanges()
{
    gf_setChildHeights(this, 30);
    // The spacing pulls body size and minimum spacing down with it: only a finished entry may,
    // or typing "0.8" would pass through 0 and leave both at 0.
    m_form->spb_space->setKeyboardTracking(false);
    // Reads "角度" until the next language change restores the longer caption.
    m_form->lbl_angle->setText(tr("角度"));
    gf_setUnitLabel(m_form->lbl_angle, 2);
    const QSignalBlocker block(m_form->spb_angle);
    // Decimals come before the range, because Qt rounds the limits to them: with none, 89.9 would
    // become 90.
    m_form->spb_angle->setDecimals(1);
    m_form->spb_angle->setRange(0.0, 89.9);
}

void StickParamViewUI::setupConnections()
{
    connect(m_form->spb_space, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &StickParamViewUI::execChangeSpace_);
    connect(m_form->cmb_shape, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &StickParamViewUI::execChangeShape_);
}

void StickParamViewUI::execChangeShape_(int)
{
    m_form->applyShape();
}

void StickParamViewUI::execChangeSpace_(double value)
{
    // Body size and minimum spacing never exceed the pivot spacing.
    for (QDoubleSpinBox* box : {m_form->spb_size, m_form->spb_mdist}) {
        const QSignalBlocker block(box);
        // Must precede the new maximum. With a spacing of 2.0, a size of 3.0 becomes 1.0; had the
        // maximum cut it to 2.0 first, this test would fail and the size would stay at the full
        // spacing. A size of 1.5 is left alone.
        if (value < box->value())
            box->setValue(value * 0.5);
        box->setMaximum(value);
    }
}

void StickParamViewUI::showParam()
{
    showStick(*param<bvk::StickParam>());
}

bool StickParamViewUI::saveParam()
{
    saveStick(*param<bvk::StickParam>());
    return true;
}

void StickParamViewUI::showStick(const bvk::StickParam& param)
{
    // Otherwise the new spacing would run execChangeSpace_ and could halve the body size just
    // loaded.
    const QSignalBlocker block(m_form->spb_space);
    m_form->showRebarFields(param.rebar);
    m_form->spb_space->setValue(param.space);
    m_form->spb_angle->setValue(param.angle);
    m_form->spb_area->setValue(param.area);
    m_form->spb_mdist->setValue(param.mdist);
    m_form->spb_hitz->setValue(param.hitz);
    m_form->spb_egoffs->setValue(gf_umToMm(param.egoffs));
    m_form->spb_outin->setValue(gf_umToMm(param.outin));
    // These two must follow showRebarFields, where a change of shape sets both boxes by the shape
    // rule.
    m_form->ckb_solid->setChecked(param.solid);
    m_form->ckb_adjoin->setChecked(param.adjoin);
}

void StickParamViewUI::saveStick(bvk::StickParam& param)
{
    m_form->saveRebarFields(param.rebar);
    const double egoffs = m_form->spb_egoffs->value();
    // Values up to 0.05 pass uncorrected. With a minimum spacing of 0.5 and a pivot spacing of
    // 1.2, an entry of 0.3 is replaced by 1.2.
    if (egoffs > double(0.05f) && egoffs < m_form->spb_mdist->value()) {
        warnAutoCorrected(
            tr("%1不能小于%2").arg(gf_bracketed(m_form->lbl_egoffs->text()), gf_bracketed(m_form->lbl_mdist->text())));
        // The pivot spacing is never below the minimum spacing, whose maximum follows it.
        m_form->spb_egoffs->setValue(m_form->spb_space->value());
    }
    param.space = float(m_form->spb_space->value());
    param.angle = float(m_form->spb_angle->value());
    param.area = float(m_form->spb_area->value());
    param.mdist = float(m_form->spb_mdist->value());
    param.hitz = float(m_form->spb_hitz->value());
    param.egoffs = gf_mmToUm(m_form->spb_egoffs->value());
    param.outin = gf_mmToUm(m_form->spb_outin->value());
    param.solid = m_form->ckb_solid->isChecked();
    param.adjoin = m_form->ckb_adjoin->isChecked();
}

QString StickParamViewUI::spaceLabelText() const
{
    return m_form->lbl_space->text();
}

void StickParamViewUI::hideShapeControls()
{
    // Hiding changes no values: the edge count is still shown into and saved from its hidden box.
    m_form->lbl_shape->hide();
    m_form->cmb_shape->hide();
    m_form->lbl_edges->hide();
    m_form->spb_edges->hide();
    m_form->hideStickExtras();
}

void StickParamViewUI::useCrossShape()
{
    m_thirdShape = QT_TR_NOOP("十字");
    // Rebuilds the shape list, which still carries the caption set by the constructor.
    updateTexts();
    m_form->hideStickExtras();
}

void StickParamViewUI::warnAutoCorrected(const QString& text)
{
    // The answer is not used: the view corrects the value either way.
    MessageDialogUI::askConfirm(tr("%1, 已自动设置为推荐值").arg(text), 1, BtnOk, 0);
}

void StickParamViewUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        m_form->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
