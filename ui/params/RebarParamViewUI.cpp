#include "ui/params/RebarParamViewUI.h"

#include "ui/params/StickParamForm.h"

#include "ui/kit/FormWalkers.h"

#include <QCoreApplication>
#include <QEvent>

RebarParamViewUI::RebarParamViewUI(QWidget* parent)
    : ParamViewUI_Interface(ExtraRebar, parent), m_form(new StickParamForm)
{
    m_form->setupUi(this);
    updateTexts();
    setupRanges();
    setupConnections();
    m_form->applyShape();
}

RebarParamViewUI::~RebarParamViewUI()
{
    delete m_form;
}

QString RebarParamViewUI::thirdShapeText() const
{
    return m_lineShape ? QCoreApplication::translate("StickParamViewUI", "线条") : QString();
}

void RebarParamViewUI::updateTexts()
{
    m_form->updateFormTexts(thirdShapeText());
    gf_setChildTooltips(this);
}

void RebarParamViewUI::setupRanges()
{
    gf_setChildHeights(this, 30);
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_form->lbl_angle, m_form->spb_angle, m_form->lbl_space, m_form->spb_space, m_form->lbl_area,
             m_form->spb_area, m_form->lbl_mdist, m_form->spb_mdist, m_form->lbl_hitz, m_form->spb_hitz,
             // A rod has no contour offset: the row would be bound to nothing.
             m_form->lbl_outin, m_form->spb_outin})
        w->hide();
    m_form->hideStickExtras();
}

void RebarParamViewUI::setupConnections()
{
    connect(m_form->cmb_shape, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &RebarParamViewUI::execChangeShape_);
}

void RebarParamViewUI::execChangeShape_(int)
{
    m_form->applyShape();
}

void RebarParamViewUI::showParam()
{
    showRebar(param<bvk::RebarParam>()->rebar);
}

bool RebarParamViewUI::saveParam()
{
    saveRebar(param<bvk::RebarParam>()->rebar);
    return true;
}

void RebarParamViewUI::showRebar(const bvk::RebarSettings& rod)
{
    // A line rod (made by another family) gets the line shape offered, so the shape rule does
    // not turn it into another shape on save.
    const bool line = rod.edges == 2;
    if (line != m_lineShape) {
        m_lineShape = line;
        const int before = m_form->cmb_shape->currentIndex();
        m_form->updateFormTexts(thirdShapeText());
        // The refill is silent; a shape that fell off the list is replaced by the first one.
        if (m_form->cmb_shape->currentIndex() != before)
            m_form->applyShape();
    }
    m_form->showRebarFields(rod);
}

void RebarParamViewUI::saveRebar(bvk::RebarSettings& rod)
{
    m_form->saveRebarFields(rod);
}

void RebarParamViewUI::hideHeightControls()
{
    m_form->lbl_height->hide();
    m_form->spb_height->hide();
    m_form->lbl_mm->hide();
    m_form->spb_extend->hide();
}

void RebarParamViewUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        m_form->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
