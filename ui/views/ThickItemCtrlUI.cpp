/*
 * Lets the user choose a layer thickness, a parameter set and a height range for slicing, and
 * writes them to the shared SliceSettings on request. A thickness change rebuilds the qualifier
 * from the current material and the thickness, which drives the parameter combo. The boxes work in
 * mm while the settings are held in whole µm, so values are converted on the way in and out.
 * Nothing reaches the settings until applyToSettings has passed the range check.
 */
#include "ui/views/ThickItemCtrlUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/WorkSettings.h"
#include "params/ParamNames.h"
#include "params/Parameter.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheets.h"
#include "ui/kit/UnitText.h"
#include "ui/params/ParamComboxUI.h"

#include <QAbstractSlider>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

constexpr int kSlicePlanCombo = 9;
constexpr int kParamWord = 21;

} // namespace

ThickItemCtrlUI::ThickItemCtrlUI(QWidget* parent) : QGroupBox(parent)
{
    resize(400, 74);
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(3);
    grid->setContentsMargins(5, 8, 5, 3);
    grid->setColumnStretch(1, 1);

    m_ui.label = new QLabel(this);
    m_ui.label->setObjectName("label");
    grid->addWidget(m_ui.label, 0, 0);
    auto* thickRow = new QHBoxLayout;
    thickRow->setSpacing(5);
    m_ui.spb_thick = new QDoubleSpinBox(this);
    m_ui.spb_thick->setObjectName("spb_thick");
    m_ui.lbl_mm_1 = new QLabel(this);
    m_ui.lbl_mm_1->setObjectName("lbl_mm_1");
    m_ui.lbl_mm_2 = new QLabel(this);
    m_ui.lbl_mm_2->setObjectName("lbl_mm_2");
    m_ui.lbl_mm_2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    thickRow->addWidget(m_ui.spb_thick);
    thickRow->addWidget(m_ui.lbl_mm_1);
    thickRow->addWidget(m_ui.lbl_mm_2);
    grid->addLayout(thickRow, 0, 1);
    m_ui.spb_minZ = new QDoubleSpinBox(this);
    m_ui.spb_minZ->setObjectName("spb_minZ");
    m_ui.spb_minZ->setReadOnly(true);
    m_ui.spb_minZ->setDecimals(3);
    // Set before any value arrives: a QDoubleSpinBox stops at 99.99 with two decimals by default,
    // which would clamp taller ranges and lose single µm steps.
    m_ui.spb_minZ->setMaximum(999.999);
    grid->addWidget(m_ui.spb_minZ, 0, 2);

    m_ui.lbl_param = new QLabel(this);
    m_ui.lbl_param->setObjectName("lbl_param");
    grid->addWidget(m_ui.lbl_param, 1, 0);
    auto* planRow = new QHBoxLayout;
    planRow->setSpacing(5);
    m_ui.cmb_param = new ParamComboxUI(this);
    m_ui.cmb_param->setObjectName("cmb_param");
    // Ignoring the width hint keeps long parameter names from widening the column; the stretch
    // factor below gives the combo the space the button leaves.
    m_ui.cmb_param->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_ui.btn_view = new QPushButton(this);
    m_ui.btn_view->setObjectName("btn_view");
    planRow->addWidget(m_ui.cmb_param, 1);
    planRow->addWidget(m_ui.btn_view);
    grid->addLayout(planRow, 1, 1);
    m_ui.spb_maxZ = new QDoubleSpinBox(this);
    m_ui.spb_maxZ->setObjectName("spb_maxZ");
    m_ui.spb_maxZ->setDecimals(3);
    m_ui.spb_maxZ->setMaximum(999.999);
    grid->addWidget(m_ui.spb_maxZ, 1, 2);

    applyFormTexts();
    initTexts();

    gf_setChildHeights(this, 30);
    setStyleSheet(gf_groupBoxStyleSheet(1));
    gf_setupThicknessBox(m_ui.lbl_mm_1, m_ui.spb_thick);
    gf_setupButton(m_ui.btn_view, BtnSet, 24, false);

    connect(m_ui.spb_thick, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &ThickItemCtrlUI::execChangeThick_);
    // Fires for edits in the box only: setRangeEnd and setRangeStart block the box's signals while
    // they change it.
    connect(m_ui.spb_maxZ, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &ThickItemCtrlUI::rangeChanged);
    gf_bindParamButton(m_ui.btn_view, m_ui.cmb_param, kSlicePlanCombo);

    {
        // gf_setupThicknessBox already chose the current thickness; the qualifier is forced below.
        const QSignalBlocker blocker(m_ui.spb_thick);
        m_ui.spb_thick->setValue(gf_umToMm(SliceSettings::instance().thickness));
    }
    // Called directly because the blocked setValue emits nothing, and the combo would otherwise
    // start without its qualifier.
    execChangeThick_();
}

ThickItemCtrlUI::~ThickItemCtrlUI() = default;

// Runs before initTexts, which passes the same lbl_mm_2 on to gf_setUnitLabel; the language change
// keeps that order.
void ThickItemCtrlUI::applyFormTexts()
{
    m_ui.label->setText(tr("层厚"));
    m_ui.lbl_mm_2->setText(tr("高度"));
}

void ThickItemCtrlUI::initTexts()
{
    gf_setUnitLabel(m_ui.lbl_mm_2, 6);
    m_ui.lbl_param->setText(gf_paramTypeName(kParamWord));
    gf_setChildTooltips(this);
}

// Ignores the argument and reads the box, so the constructor can call it too. With 0.05 mm shown,
// the material is joined with 50.
void ThickItemCtrlUI::execChangeThick_(double)
{
    const QString qualifier =
        gf_joinQualifier(SliceSettings::instance().mater, gf_mmToUm(m_ui.spb_thick->value()));
    m_ui.cmb_param->setQualifier(qualifier, true);
}

// Checks first and writes afterwards, so a refused range leaves all settings as they were; why may
// be null.
bool ThickItemCtrlUI::applyToSettings(QString* why)
{
    SliceSettings& s = SliceSettings::instance();
    const int thickness = gf_mmToUm(m_ui.spb_thick->value());
    // A nonzero multiTop, in µm, overrides the start shown in the box. With multiTop 5000 and an
    // end of 4 mm the check compares 4000 with 5000 and fails, even if the box shows 0.
    const int from = s.multiTop != 0 ? s.multiTop : gf_mmToUm(m_ui.spb_minZ->value());
    const int to = gf_mmToUm(m_ui.spb_maxZ->value());
    const QString problem = gf_sliceRangeProblem(thickness, from, to);
    if (!problem.isEmpty()) {
        if (why)
            *why = problem;
        return false;
    }
    s.thickness = thickness;
    s.param = m_ui.cmb_param->currentText();
    s.multiFrom = from;
    s.multiTo = to;
    return true;
}

double ThickItemCtrlUI::rangeEnd() const
{
    return m_ui.spb_maxZ->value();
}

// An end above 0.001 mm is shown and locked against typing; 0 unlocks the box and keeps its
// present value.
void ThickItemCtrlUI::setRangeEnd(double mm)
{
    const bool fixed = mm > 0.001;
    m_ui.spb_maxZ->setReadOnly(fixed);
    if (fixed) {
        const QSignalBlocker blocker(m_ui.spb_maxZ);
        m_ui.spb_maxZ->setValue(mm);
    }
}

// The start is also the lowest end allowed. Moving it to 5 mm lifts an end of 3 mm to 5 without
// rangeChanged, and that empty range is refused until the end is raised. Set the start before the
// end, or the old minimum may clamp the new end.
void ThickItemCtrlUI::setRangeStart(double mm)
{
    m_ui.spb_minZ->setValue(mm);
    const QSignalBlocker blocker(m_ui.spb_maxZ);
    m_ui.spb_maxZ->setMinimum(mm);
}

void ThickItemCtrlUI::setPlanName(const QString& name)
{
    const int index = m_ui.cmb_param->findText(name);
    // A name not in the list gives -1 and leaves the current choice alone.
    if (index >= 0)
        m_ui.cmb_param->setCurrentIndex(index);
}

void ThickItemCtrlUI::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        applyFormTexts();
        initTexts();
        return;
    }
    if (event->type() == QEvent::FontChange) {
        ensurePolished();
        return;
    }
    QGroupBox::changeEvent(event);
}

// Takes µm and returns an empty string when the values are usable. Equal ends count as invalid;
// 5000 to 4000 is reported in mm as [5.000, 4.000].
QString gf_sliceRangeProblem(int thickness, int from, int to)
{
    if (thickness <= 0)
        return QObject::tr("层厚必须大于0！");
    if (to <= from)
        return QObject::tr("高度范围[%1, %2]无效：终点必须高于起点！")
            .arg(gf_umToMm(from), 0, 'f', 3)
            .arg(gf_umToMm(to), 0, 'f', 3);
    return QString();
}

void gf_setSliderSilently(QAbstractSlider* slider, int value, int min, int max)
{
    if (!slider)
        return;
    const QSignalBlocker blocker(slider);
    // The range goes first, since setValue clamps to the range in force: 250 on a slider still
    // limited to 99 would end at 99. The blocker covers this call too, because a narrower range
    // can itself move the value.
    slider->setRange(min, max);
    slider->setValue(value);
}
