/*
 * Drives the form that edits one scan plan: showPlan fills its widgets, the tests change them by
 * object name, and savePlan writes them back into a ScanPlan. What is checked is which widgets
 * appear or are enabled, which values the form forces, and which plan comes out. The tests share
 * one item, built anew for each test. Visibility checks need the host shown first, and a test that
 * expects or must rule out a message puts ScriptedDialogAnswers in scope before it saves. The
 * dental and easy cases go through UiSettings, changed after the item already exists.
 */
#include "SliceItemHarness.h"

#include "params/ScanPlan.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/PlanSliceItemUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>

#include <functional>

using namespace slice_test;

namespace {

class PlanSliceItem_ : public SliceItemTest {
protected:
    void SetUp() override
    {
        SliceItemTest::SetUp();
        m_item = add<PlanSliceItemUI>();
    }
    template <class T>
    T* w(const char* name) const
    {
        return child<T>(m_item, name);
    }
    QDoubleSpinBox* dbox(const char* name) const { return w<QDoubleSpinBox>(name); }
    QSpinBox* box(const char* name) const { return w<QSpinBox>(name); }
    QComboBox* combo(const char* name) const { return w<QComboBox>(name); }

    // Starts from a default ScanPlan, so a field that savePlan does not write keeps its default
    // here. Saving can raise the split warning, so a case that expects it needs its scripted
    // answers in place before this call.
    ScanPlan saved()
    {
        ScanPlan plan;
        m_item->savePlan(plan);
        return plan;
    }

    PlanSliceItemUI* m_item = nullptr;
};

} // namespace

TEST_F(PlanSliceItem_, FillTypeDecidesSplitStripAndTheSizeCaption)
{
    // isVisible() is false for any widget whose parents are hidden, so without this the first
    // visibility checks would fail whatever the fill type.
    showHost();
    ScanPlan plan = fixturePlan();
    m_item->showPlan(plan);
    EXPECT_TRUE(box("spb_fill_split")->isVisible());
    EXPECT_TRUE(dbox("spb_fill_strip")->isVisible());
    EXPECT_EQ(m_item->fillSizeLabel(), utf8("线段长度|mm"));
    EXPECT_EQ(box("spb_fill_split")->value(), 200);

    // Type 1 does more than hide the split: its value drops from 200 to 0, so a hidden box cannot
    // carry an old split into the saved plan.
    combo("cmb_fill_cell")->setCurrentIndex(1);
    EXPECT_FALSE(box("spb_fill_split")->isVisible());
    EXPECT_FALSE(w<QLabel>("lbl_fill_split")->isVisible());
    EXPECT_FALSE(dbox("spb_fill_strip")->isVisible());
    EXPECT_EQ(m_item->fillSizeLabel(), utf8("网格尺寸|mm"));
    EXPECT_EQ(box("spb_fill_split")->value(), 0);

    // Type 3 brings the split back but not the strip, so the two follow separate rules.
    combo("cmb_fill_cell")->setCurrentIndex(3);
    EXPECT_TRUE(box("spb_fill_split")->isVisible());
    EXPECT_FALSE(dbox("spb_fill_strip")->isVisible());
}

// The limit is exclusive: type 0 refuses the order at 990.0 mm and type 5 allows it at 990.1. Type
// 3 allows it even at 10 mm, where type 4 does not.
TEST_F(PlanSliceItem_, FillSizeAboveNineHundredNinetyMillimetresAllowsAScanOrder)
{
    const struct {
        int cell;
        double sizeMm;
        bool allowed;
    } cases[] = {
        {0, 995.0, true}, {0, 990.0, false}, {3, 10.0, true}, {4, 10.0, false}, {5, 990.1, true},
    };
    showHost();
    for (const auto& c : cases) {
        combo("cmb_fill_cell")->setCurrentIndex(c.cell);
        // Each case starts at 1000 mm with order 1 chosen, then moves to its own size. That shows
        // an order already chosen being dropped: type 0 at 990.0 mm ends disabled at index 0 and
        // saves 0, while at 995.0 mm the 1 survives.
        dbox("spb_fill_size")->setValue(1000.0);
        combo("cmb_fill_sort")->setCurrentIndex(1);
        dbox("spb_fill_size")->setValue(c.sizeMm);
        EXPECT_EQ(combo("cmb_fill_sort")->isEnabled(), c.allowed) << c.cell << " " << c.sizeMm;
        EXPECT_EQ(combo("cmb_fill_sort")->currentIndex(), c.allowed ? 1 : 0) << c.cell << " " << c.sizeMm;
        EXPECT_EQ(saved().fill.sort, c.allowed ? 1 : 0) << c.cell << " " << c.sizeMm;
    }
}

// The threshold is size over spacing, here 10000 / 100 = 100. Splits of 50 and 99 warn, 100 does
// not, and a split that warns is still stored as entered. Type 0 stores 0 and stays silent
// although 50 was set.
TEST_F(PlanSliceItem_, SplitBelowSizeOverSpacingWarnsAndStillSaves)
{
    const struct {
        int cell, split, storedSplit;
        bool warns;
    } cases[] = {
        {3, 50, 50, true},
        {3, 100, 100, false},
        {4, 99, 99, true},
        {0, 50, 0, false},
    };
    for (const auto& c : cases) {
        ScanPlan plan;
        plan.fill.cell = int8_t(c.cell);
        plan.fill.dist = 100;
        plan.fill.size = 10000;
        m_item->showPlan(plan);
        box("spb_fill_split")->setValue(c.split);
        ScriptedDialogAnswers answers;
        const ScanPlan out = saved();
        EXPECT_EQ(out.fill.split, c.storedSplit) << c.cell << " " << c.split;
        // ASSERT stops the test here when the number of messages is wrong, before requests()[0] is
        // read from a list that may be empty.
        ASSERT_EQ(answers.requests().size(), c.warns ? 1u : 0u) << c.cell << " " << c.split;
        if (c.warns) {
            EXPECT_EQ(answers.requests()[0].type, 1);
            EXPECT_EQ(answers.requests()[0].text,
                      utf8(" [ 动态分割 ] 通常应该大于或等于 [ 线段长度|mm ] / [ 扫描间距|mm ] "));
        }
    }
}

// A piece that is no number becomes 0 and keeps its place, while an empty piece is dropped:
// "30,x,60" gives three angles and "1.5,,2.25" gives two. When nothing is left, as with ",,", the
// list is the base angle alone.
TEST_F(PlanSliceItem_, AngleListsParseWithZeroForBadPiecesAndTheBaseAngleWhenEmpty)
{
    const struct {
        const char* text;
        std::vector<float> angles;
    } cases[] = {
        {"30,x,60", {30.f, 0.f, 60.f}},
        {"", {42.5f}},
        {",,", {42.5f}},
        {"15", {15.f}},
        {"1.5,,2.25", {1.5f, 2.25f}},
    };
    // 42.5 and the fractions in the table are exact in binary, so the float vectors can be
    // compared with ==.
    dbox("spb_fill_angle")->setValue(42.5);
    for (const auto& c : cases) {
        w<QLineEdit>("txt_agl_list")->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(saved().fill.aglist, c.angles) << c.text;
    }
    // The way back: showing a plan joins its angles with commas, without spaces or trailing zeros.
    ScanPlan plan;
    plan.fill.aglist = {30.f, 0.5f, 60.f};
    m_item->showPlan(plan);
    EXPECT_EQ(w<QLineEdit>("txt_agl_list")->text(), QStringLiteral("30,0.5,60"));
}

TEST_F(PlanSliceItem_, FillDistanceFeedsTheThreeRowsAndIsAnnouncedOnce)
{
    showHost();
    m_item->showPlan(fixturePlan());
    // Attached after showPlan, so signals from filling the form are not counted and the one
    // expected comes from the typing.
    QSignalSpy spy(m_item, &PlanSliceItemUI::fillDistUpdated);
    typeInto(dbox("spb_fill_dist"), QStringLiteral("0.05"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_DOUBLE_EQ(spy.at(0).at(0).toDouble(), 0.05);
    for (LaserScanItemUI* row : {m_item->outerRow(), m_item->innerRow(), m_item->hatchRow()})
        EXPECT_DOUBLE_EQ(row->hatchSpacing(), 0.05);
    // fill row: 210 W, 1100 mm/s, 30 um
    EXPECT_NEAR(m_item->hatchRow()->energy(), 210. * 1000. / (30. * 1100. * 0.05), 5e-4);

    // The factor scales the energy linearly: 210 * 1000 / (30 * 1100 * 0.05) is about 127.27, and
    // half of that about 63.64. It reaches the outer row as well.
    m_item->setScanFactor(0.5f);
    EXPECT_NEAR(m_item->hatchRow()->energy(), 0.5 * 210. * 1000. / (30. * 1100. * 0.05), 5e-4);
    EXPECT_FLOAT_EQ(m_item->outerRow()->scanFactor, 0.5f);
}

// Mode 1 locks the count at 1 but leaves the first offset free. A distance of zero or below locks
// both, and the first offset then shows the inner fill entry.
TEST_F(PlanSliceItem_, OffsetDistanceDecidesTheCountAndTheFirstOffset)
{
    const struct {
        int mode; // index of the transition method: 0 offset, 1 fill
        double distMm;
        bool countEnabled, firstEnabled;
    } cases[] = {
        {0, 0.06, true, true},
        {1, 0.06, false, true},
        {0, 0.0, false, false},
        {0, -0.05, false, false},
    };
    for (const auto& c : cases) {
        combo("cmb_mask_mode")->setCurrentIndex(c.mode);
        // A positive distance, a count of 4 and the first entry undo what the previous case
        // forced, and they make the distance set below a real change of value.
        dbox("spb_mask_dist")->setValue(0.5);
        box("spb_mask_offn")->setValue(4);
        combo("cmb_mask_first")->setCurrentIndex(0);
        dbox("spb_mask_dist")->setValue(c.distMm);
        EXPECT_EQ(box("spb_mask_offn")->isEnabled(), c.countEnabled) << c.mode << " " << c.distMm;
        EXPECT_EQ(box("spb_mask_offn")->value(), c.countEnabled ? 4 : 1) << c.mode << " " << c.distMm;
        EXPECT_EQ(combo("cmb_mask_first")->isEnabled(), c.firstEnabled) << c.mode << " " << c.distMm;
        if (!c.firstEnabled) {
            EXPECT_EQ(combo("cmb_mask_first")->currentText(), utf8("内填充"));
        }
    }
    EXPECT_EQ(m_item->maskFirstLabel(), utf8("首次偏置"));
}

TEST_F(PlanSliceItem_, ShowAndSaveGiveBackThePlanExceptTheDocumentedOverrides)
{
    // Each case changes the fixture; the override says what a show and save then store.
    const struct {
        const char* what;
        // Functions rather than whole plans, so a case names just the fields it touches. A
        // distance of 0 also resets the mode to 0, while -30 leaves the mode as it was; both store
        // a count of 1 and first_cntr 3.
        std::function<void(ScanPlan&)> change;
        std::function<void(ScanPlan&)> override_;
    } cases[] = {
        {"unchanged", [](ScanPlan&) {}, [](ScanPlan&) {}},
        {"split of a grid type", [](ScanPlan& p) { p.fill.cell = 1; },
         [](ScanPlan& p) { p.fill.split = 0; }},
        {"scan order not allowed", [](ScanPlan& p) { p.fill.sort = 1; }, [](ScanPlan& p) { p.fill.sort = 0; }},
        {"scan order of lines", [](ScanPlan& p) { p.fill.cell = 3; p.fill.sort = 1; }, [](ScanPlan&) {}},
        {"fill transition", [](ScanPlan& p) { p.mask.mode = 2; }, [](ScanPlan& p) { p.mask.offn = 1; }},
        {"no distance", [](ScanPlan& p) { p.mask.dist = 0; },
         [](ScanPlan& p) { p.mask.mode = 0; p.mask.offn = 1; p.mask.first_cntr = 3; }},
        {"negative distance", [](ScanPlan& p) { p.mask.dist = -30; },
         [](ScanPlan& p) { p.mask.offn = 1; p.mask.first_cntr = 3; }},
        {"inactive transition", [](ScanPlan& p) { p.mask.mode = 0; }, [](ScanPlan&) {}},
    };
    showHost();
    for (const auto& c : cases) {
        ScanPlan plan = fixturePlan();
        c.change(plan);
        ScanPlan expected = plan;
        c.override_(expected);
        m_item->showPlan(plan);
        // Takes up any message the save raises, so that no dialog waits for a user; its contents
        // are not checked here.
        ScriptedDialogAnswers quiet;
        // Saved over a default plan, so a field the item forgets shows up.
        ScanPlan out;
        // Copied by hand, so a savePlan that leaves skyw alone does not count as having forgotten
        // a field.
        out.hatch.skyw = plan.hatch.skyw;
        m_item->savePlan(out);
        // Comparing the configuration text covers the written fields in one go, and a failure
        // prints both texts.
        EXPECT_EQ(configText(out, "nrml_"), configText(expected, "nrml_")) << c.what;

        // A second show leaves the form as it was.
        m_item->showPlan(plan);
        // The plan shown twice is the changed one, not the expected one, so the forced values must
        // come out the same both times.
        ScanPlan again;
        again.hatch.skyw = plan.hatch.skyw;
        m_item->savePlan(again);
        EXPECT_EQ(configText(again, "nrml_"), configText(out, "nrml_")) << c.what;
    }
}

TEST_F(PlanSliceItem_, DentalPlansStartContoursAtRandomAndNeverSplit)
{
    // The item was built in SetUp, before this change, so it has to take up the scenario
    // afterwards.
    UiSettings::instance().dest_appl = 1;
    showHost();
    ScanPlan plan = fixturePlan();
    m_item->showPlan(plan);
    EXPECT_FALSE(box("spb_fill_split")->isVisible());
    EXPECT_FALSE(combo("cmb_fill_poly")->isVisible());
    EXPECT_FALSE(combo("cmb_fill_next")->isVisible());
    combo("cmb_fill_cell")->setCurrentIndex(3);
    EXPECT_FALSE(box("spb_fill_split")->isVisible());
    ScriptedDialogAnswers answers;
    const ScanPlan out = saved();
    // The poly combo is hidden, yet the save stores 1 for it. The split is stored as 0 even for
    // type 3, and no split warning follows.
    EXPECT_EQ(out.fill.poly, 1);
    EXPECT_EQ(out.fill.split, 0);
    EXPECT_TRUE(answers.requests().empty());
}

TEST_F(PlanSliceItem_, RegionAdjustmentsOfTheSlicePlanView)
{
    auto* support = add<PlanSliceItemUI>();
    m_item->setupForInitialLayers();
    m_item->setRegionMode(true);
    support->setupForSupport();
    support->setRegionMode(false);
    ScanPlan plan = fixturePlan();
    m_item->showPlan(plan);
    // Set again after showPlan, so the checks below see the region mode applied over the plan's
    // own values: the split is locked at 0 although the plan brought one.
    m_item->setRegionMode(true);
    showHost();
    EXPECT_FALSE(m_item->outerRow()->isVisible());
    EXPECT_FALSE(m_item->innerRow()->isVisible());
    EXPECT_TRUE(m_item->hatchRow()->isVisible());
    EXPECT_EQ(m_item->hatchRow()->title(), utf8("扫描线"));
    EXPECT_FALSE(box("spb_fill_split")->isEnabled());
    EXPECT_EQ(box("spb_fill_split")->value(), 0);

    EXPECT_TRUE(support->outerRow()->isVisible());
    EXPECT_FALSE(support->innerRow()->isVisible());
    EXPECT_EQ(support->outerRow()->title(), utf8("轮廓线"));
    EXPECT_EQ(support->hatchRow()->title(), utf8("填充线"));
    EXPECT_TRUE(child<QSpinBox>(support, "spb_fill_split")->isEnabled());
    // The visible rows' titles are aligned.
    EXPECT_EQ(support->outerRow()->findChild<QLabel*>(QStringLiteral("lbl_type"))->width(),
              support->hatchRow()->findChild<QLabel*>(QStringLiteral("lbl_type"))->width());
    EXPECT_TRUE(child<QGroupBox>(support, "gpb_cover")->isVisible());
}

TEST_F(PlanSliceItem_, ScreenshotsInEachScenario)
{
    const struct {
        int scenario;
        bool easy;
        const char* name;
    } cases[] = {{0, false, "plan_item_normal"}, {0, true, "plan_item_easy"}, {1, false, "plan_item_dental"}};
    m_item->showPlan(fixturePlan());
    for (const auto& c : cases) {
        UiSettings::instance().dest_appl = int8_t(c.scenario);
        UiSettings::instance().easy_param = c.easy;
        // Showing a widget that is already visible sends no show event; hiding it first makes each
        // round a real show under the new settings.
        m_host->hide();
        showHost();
        EXPECT_EQ(combo("cmb_fill_next")->isVisible(), c.scenario != 1) << c.name;
        shot(QString::fromLatin1(c.name));
    }
}
