/*
 * Checks the surface recognition item and the scan plan item it contains. A SkinPlan is loaded
 * with showSkin and written back with saveSkin, and the flag on both decides whether the
 * recognition settings take part or only the scan plan does. The number of reference layers
 * doubles as the on/off state: 0 means off, and the switch enables or disables the settings group
 * and the plan item together.
 */
#include "SliceItemHarness.h"

#include "params/ScanPlan.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/PlanSliceItemUI.h"
#include "ui/params/SkinSliceItemUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>

#include <functional>

using namespace slice_test;

namespace {

class SkinSliceItem_ : public SliceItemTest {
protected:
    void SetUp() override
    {
        SliceItemTest::SetUp();
        m_item = add<SkinSliceItemUI>();
        // Only the bare surface name is passed in. The item puts its own prefix in front, which is
        // why regionName returns a longer text in the checks below.
        m_item->setRegionName(utf8("上表面"));
    }
    template <class T>
    T* w(const char* name) const
    {
        return child<T>(m_item, name);
    }
    // Both parts must match, so enabledTogether(false) means that both are disabled and not merely
    // that one of them is.
    bool enabledTogether(bool expected) const
    {
        return w<QGroupBox>("gpb_skin")->isEnabled() == expected && m_item->planItem()->isEnabled() == expected;
    }

    SkinSliceItemUI* m_item = nullptr;
};

} // namespace

TEST_F(SkinSliceItem_, TheSwitchFollowsTheReferenceLayersAndEnablesGroupAndPlan)
{
    EXPECT_TRUE(w<QCheckBox>("ckb_skin")->isChecked());
    EXPECT_TRUE(enabledTogether(true));
    EXPECT_EQ(m_item->regionName(), utf8("识别上表面"));

    // Already checked: no toggle is sent, the state still matches.
    SkinPlan plan = fixtureSkin();
    m_item->showSkin(plan, true);
    EXPECT_TRUE(enabledTogether(true));

    // With 0 layers the switch goes off, but the box shows 1, so switching on again by hand starts
    // from a usable count and saves 1.
    plan.refer = 0;
    m_item->showSkin(plan, true);
    EXPECT_FALSE(w<QCheckBox>("ckb_skin")->isChecked());
    EXPECT_EQ(w<QSpinBox>("spb_refer")->value(), 1);
    EXPECT_TRUE(enabledTogether(false));
    // Starts from the fixture, whose count is 4, so the 0 checked below must have been written by
    // the save.
    SkinPlan out = fixtureSkin();
    ScriptedDialogAnswers answers;
    m_item->saveSkin(out, true);
    EXPECT_EQ(out.refer, 0);
    EXPECT_TRUE(answers.requests().empty());

    QTest::mouseClick(w<QCheckBox>("ckb_skin"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(enabledTogether(true));
    m_item->saveSkin(out, true);
    EXPECT_EQ(out.refer, 1);
}

// The message does not stop or correct anything: the layers, the disabled extraction and the
// negative offset of -250 are all saved as loaded.
TEST_F(SkinSliceItem_, ContourExtractionOffWarnsAndSavingGoesOn)
{
    SkinPlan plan = fixtureSkin();
    plan.expoly = false;
    m_item->showSkin(plan, true);
    ScriptedDialogAnswers answers;
    SkinPlan out;
    m_item->saveSkin(out, true);
    ASSERT_EQ(answers.requests().size(), 1u);
    EXPECT_EQ(answers.requests()[0].type, 1);
    EXPECT_EQ(answers.requests()[0].text, utf8("请注意： [ 轮廓提取 ] 未开启"));
    EXPECT_EQ(out.refer, 4);
    EXPECT_FALSE(out.expoly);
    EXPECT_EQ(out.offdis, -250);
}

// Only the offset accepts values on both sides of zero. Overlap and scrap typed as -1.0 are saved
// as 0, and a width of 12.0 stops at 9.999, stored as 9999.
TEST_F(SkinSliceItem_, DistancesStopAtZeroButTheOffsetGoesNegative)
{
    const struct {
        const char* box;
        double typed;
        // Each row brings its own reader for the member that its box fills, so one loop can check
        // different fields.
        std::function<int(const SkinPlan&)> field;
        int stored;
    } cases[] = {
        {"spb_offdis", -9.999, [](const SkinPlan& p) { return p.offdis; }, -9999},
        {"spb_offdis", 9.999, [](const SkinPlan& p) { return p.offdis; }, 9999},
        {"spb_ovlap", -1.0, [](const SkinPlan& p) { return p.ovlap; }, 0},
        {"spb_scrap", -1.0, [](const SkinPlan& p) { return p.scrap; }, 0},
        {"spb_wthin", 12.0, [](const SkinPlan& p) { return p.wthin; }, 9999},
    };
    m_item->showSkin(fixtureSkin(), true);
    ScriptedDialogAnswers quiet;
    for (const auto& c : cases) {
        w<QDoubleSpinBox>(c.box)->setValue(c.typed);
        SkinPlan out;
        m_item->saveSkin(out, true);
        EXPECT_EQ(c.field(out), c.stored) << c.box << " " << c.typed;
    }
}

TEST_F(SkinSliceItem_, ShowAndSaveGiveBackTheSkinPlan)
{
    showHost();
    const SkinPlan plan = fixtureSkin();
    for (bool withSkin : {true, false}) {
        m_item->showSkin(plan, true);
        SkinPlan out;
        // Without the flag the save leaves the recognition fields alone. The target therefore has
        // to hold them already, or the two texts could not be equal.
        if (!withSkin)
            out = plan;
        ScriptedDialogAnswers quiet;
        m_item->saveSkin(out, withSkin);
        EXPECT_EQ(configText(out, "upsk_"), configText(plan, "upsk_")) << withSkin;
        EXPECT_TRUE(quiet.requests().empty());
    }
    // The scan plan alone: the recognition settings are left as they were.
    SkinPlan other = plan;
    // A count of 0 would switch the item off if it were read. The switch must stay on here, while
    // the power of 90 from the same plan does arrive.
    other.refer = 0;
    other.hatch.power = 90.f;
    m_item->showSkin(other, false);
    EXPECT_TRUE(w<QCheckBox>("ckb_skin")->isChecked());
    SkinPlan out;
    m_item->saveSkin(out, false);
    EXPECT_FLOAT_EQ(out.hatch.power, 90.f);
    // The target began with defaults, so an unchanged default count shows that the save did not
    // touch it.
    EXPECT_EQ(out.refer, SkinPlan().refer);
}

// The name was set from outside, so the item must remember it and build the full text again after
// the captions are retranslated.
TEST_F(SkinSliceItem_, LanguageChangeKeepsTheRegionNameAndScreenshots)
{
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(m_item, &change);
    EXPECT_EQ(m_item->regionName(), utf8("识别上表面"));
    EXPECT_EQ(w<QLabel>("lbl_mm2")->text(), utf8("面积阈值|mm\u00b2"));

    const struct {
        int scenario;
        bool easy;
        const char* name;
    } cases[] = {{0, false, "skin_item_normal"}, {0, true, "skin_item_easy"}, {1, false, "skin_item_dental"}};
    m_item->showSkin(fixtureSkin(), true);
    for (const auto& c : cases) {
        UiSettings::instance().dest_appl = int8_t(c.scenario);
        UiSettings::instance().easy_param = c.easy;
        m_host->hide();
        showHost();
        // Scenario 1 hides the fill-next choice inside the plan item, whereas the simplified
        // settings leave it visible.
        EXPECT_EQ(child<QComboBox>(m_item->planItem(), "cmb_fill_next")->isVisible(), c.scenario != 1) << c.name;
        shot(QString::fromLatin1(c.name));
    }
    UiSettings::instance().easy_param = false;
}
