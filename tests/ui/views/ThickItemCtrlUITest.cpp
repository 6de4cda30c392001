// A thickness-range row against a temporary parameter library: its plan list, its range rules,
// what it writes into the slicing settings and what it refuses; and the silent slider setter.

#include "tests/scene/WidgetApp.h"

#include "foundation/WorkSettings.h"
#include "params/ParamLibManager.h"
#include "params/ParamNames.h"
#include "params/ProcessParam.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/views/ThickItemCtrlUI.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives each test its own parameter database in a temporary folder and puts the shared slicing
// settings into a known state. The settings and the library are process-wide singletons, so
// whatever one test writes would otherwise reach the next. Tests store plans through addPlan,
// build a row, drive its fields, and read the result back from the row or from SliceSettings.
// Members are destroyed only after TearDown returns, so the library is deleted while its folder
// still exists.
class ThickItem : public ::testing::Test {
protected:
    void SetUp() override
    {
        gf_ensureWidgetApplication();
        ASSERT_TRUE(m_dir.isValid());
        // The path goes in before the library instance is requested, so that the library works on
        // the temporary file.
        BufferSettings::instance().lib_db = m_dir.filePath(QStringLiteral("param.db"));
        m_lib = bvk::ParamLibManager::instance();
        SliceSettings& s = SliceSettings::instance();
        // Whole micrometres, while the row shows millimetres: 30 appears as 0.03.
        s.thickness = 30;
        s.mater = QStringLiteral("TC4");
        s.param.clear();
        s.multiFrom = s.multiTo = s.multiTop = 0;
    }
    void TearDown() override
    {
        SliceSettings::instance().multiTop = 0;
        delete bvk::ParamLibManager::instance();
    }
    void addPlan(const QString& name, int thickness)
    {
        bvk::ProcessParam plan;
        // The stored name carries the material and the thickness in micrometres beside the plain
        // plan name; the row shows only the plain part, such as P30.
        plan.name = gf_joinParamName(name, gf_joinQualifier(QStringLiteral("TC4"), thickness));
        ASSERT_TRUE(m_lib->addParam(&plan, true));
    }

    QTemporaryDir m_dir;
    bvk::ParamLibManager* m_lib = nullptr;
    ScriptedDialogAnswers m_quiet;
};

} // namespace

// Plans are stored before the row is built, because the row fills its list on construction from
// the current material and thickness. Changing the thickness refills it: 0.05 mm matches the 50
// plan, and 0.07 mm matches none, which must leave the list empty rather than keep P50.
TEST_F(ThickItem, ListsOnlyPlansOfTheMaterialAndTheRowThickness)
{
    addPlan(QStringLiteral("P30"), 30);
    addPlan(QStringLiteral("P50"), 50);
    ThickItemCtrlUI row;
    const ThickItemCtrlUI::Form& f = row.form();
    EXPECT_DOUBLE_EQ(f.spb_thick->value(), 0.03);
    ASSERT_EQ(f.cmb_param->count(), 1);
    EXPECT_EQ(f.cmb_param->itemText(0), QStringLiteral("P30"));
    EXPECT_EQ(f.lbl_mm_2->text(), QString::fromUtf8("高度|mm"));
    EXPECT_EQ(f.lbl_mm_1->text(), QStringLiteral("mm"));

    f.spb_thick->setValue(0.05);
    ASSERT_EQ(f.cmb_param->count(), 1);
    EXPECT_EQ(f.cmb_param->itemText(0), QStringLiteral("P50"));
    f.spb_thick->setValue(0.07);
    EXPECT_EQ(f.cmb_param->count(), 0);
}

TEST_F(ThickItem, EndIsFixedAboveOneMicrometreAndRaisedSilentlyByTheStart)
{
    ThickItemCtrlUI row;
    const ThickItemCtrlUI::Form& f = row.form();
    QSignalSpy changed(&row, &ThickItemCtrlUI::rangeChanged);

    struct Case { double end; bool fixed; };
    for (const Case& c : {Case{0.001, false}, Case{0.0011, true}, Case{12.5, true}, Case{0.0, false}}) {
        // Unlocked again before each case, so that a lock left by the previous one cannot pass for
        // this one's result.
        f.spb_maxZ->setReadOnly(false);
        row.setRangeEnd(c.end);
        EXPECT_EQ(f.spb_maxZ->isReadOnly(), c.fixed) << c.end;
    }
    // The last case passed 0.0, yet 12.5 remains: an end of zero neither locks the field nor
    // overwrites its value.
    EXPECT_DOUBLE_EQ(row.rangeEnd(), 12.5);
    EXPECT_EQ(changed.count(), 0);

    // A start of 20 lies above the end of 12.5, so the end is pulled up to 20 without
    // rangeChanged.
    row.setRangeStart(20.0);
    EXPECT_DOUBLE_EQ(f.spb_minZ->value(), 20.0);
    EXPECT_DOUBLE_EQ(row.rangeEnd(), 20.0);
    EXPECT_EQ(changed.count(), 0);

    // The operator's own change of the end is announced.
    f.spb_maxZ->setValue(25.0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(changed.at(0).at(0).toDouble(), 25.0);
}

TEST_F(ThickItem, WritesTheRowAndStartsAtTheRunningTop)
{
    addPlan(QStringLiteral("P40"), 40);
    ThickItemCtrlUI row;
    const ThickItemCtrlUI::Form& f = row.form();
    f.spb_thick->setValue(0.04);
    row.setRangeStart(1.0);
    row.setRangeEnd(3.0);
    // Chosen after the thickness, since a thickness change rebuilds the list the name is looked
    // for in.
    row.setPlanName(QStringLiteral("P40"));
    SliceSettings& s = SliceSettings::instance();

    struct Case { int top; int from; };
    // Millimetres become micrometres: 1.0 gives 1000 and 3.0 gives 3000. With a top of 0 the row's
    // own start is used; a top of 1234, above that start, replaces it.
    for (const Case& c : {Case{0, 1000}, Case{1234, 1234}}) {
        s.multiTop = c.top;
        ASSERT_TRUE(row.applyToSettings()) << c.top;
        EXPECT_EQ(s.thickness, 40);
        EXPECT_EQ(s.param, QStringLiteral("P40"));
        EXPECT_EQ(s.multiFrom, c.from) << c.top;
        EXPECT_EQ(s.multiTo, 3000);
    }
}

TEST_F(ThickItem, RefusesAZeroThicknessAndAnEmptyOrReversedRange)
{
    struct Case { int thickness, from, to; bool refused; };
    // An empty string means the range is acceptable. Thickness must be positive and the end
    // strictly above the start; a single micrometre is enough, as 999 to 1000 shows.
    const Case cases[] = {
        {0, 0, 1000, true}, {-5, 0, 1000, true}, {30, 1000, 1000, true}, {30, 2000, 1000, true},
        {30, 0, 1, false}, {1, 999, 1000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!gf_sliceRangeProblem(c.thickness, c.from, c.to).isEmpty(), c.refused)
            << c.thickness << " " << c.from << " " << c.to;

    // A running top at or above the row's end leaves nothing to slice: refused, settings kept.
    ThickItemCtrlUI row;
    row.setRangeStart(1.0);
    row.setRangeEnd(3.0);
    SliceSettings& s = SliceSettings::instance();
    // The top equals the row's end of 3.0 mm, so the range would run from 3000 to 3000.
    s.multiTop = 3000;
    s.thickness = 30;
    // 7 and 8 differ from anything this row could write, so a partial write before the refusal
    // would show.
    s.multiFrom = 7;
    s.multiTo = 8;
    row.form().spb_thick->setValue(0.05);
    QString why;
    EXPECT_FALSE(row.applyToSettings(&why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(s.thickness, 30);
    EXPECT_EQ(s.multiFrom, 7);
    EXPECT_EQ(s.multiTo, 8);
}

// Going from 50 in 0..100 to 7 in 1..5 changes both range and value, so an ordinary update would
// emit both signals. The requested 7 is clamped to 5.
TEST(SliderSilently, ClampsToTheNewRangeWithoutValueChanged)
{
    gf_ensureWidgetApplication();
    QSlider slider;
    slider.setRange(0, 100);
    slider.setValue(50);
    QSignalSpy moved(&slider, &QSlider::valueChanged);
    QSignalSpy ranged(&slider, &QSlider::rangeChanged);
    gf_setSliderSilently(&slider, 7, 1, 5);
    EXPECT_EQ(slider.value(), 5);
    EXPECT_EQ(slider.minimum(), 1);
    EXPECT_EQ(slider.maximum(), 5);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(ranged.count(), 0);
}
