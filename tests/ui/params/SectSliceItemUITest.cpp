/*
 * Checks the section settings item inside a host form, mostly by loading a SliceSection, changing
 * boxes as a user would and saving into a fresh section. Some rules act at once while a box is
 * edited, such as copied offsets and scale factors. Others act only on saving, where they may
 * correct values or raise a message that ScriptedDialogAnswers records. The layer thickness and
 * the scenario live in process-wide settings, so tests that change them affect whatever runs later
 * unless they are put back. A new thickness is followed by gf_publishSettings before the item is
 * used again.
 */
#include "SliceItemHarness.h"

#include "foundation/SettingsSnapshot.h"
#include "foundation/WorkSettings.h"
#include "params/SliceSection.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/SectSliceItemUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>

#include <functional>

using namespace slice_test;

namespace {

// Gives each test one item and a published layer thickness of 30, with short accessors for the
// widgets by object name.
class SectSliceItem_ : public SliceItemTest {
protected:
    void SetUp() override
    {
        SliceItemTest::SetUp();
        // Set and published before the item is created, so the item does not start with a
        // thickness of 0.
        SliceSettings::instance().thickness = 30;
        gf_publishSettings();
        m_item = add<SectSliceItemUI>();
    }
    void TearDown() override
    {
        SliceItemTest::TearDown();
        // The settings object outlives the test, so the thickness goes back to 0 and is published
        // again. This also undoes the 1000 set by the lattice test.
        SliceSettings::instance().thickness = 0;
        gf_publishSettings();
    }
    template <class T>
    T* w(const char* name) const
    {
        return child<T>(m_item, name);
    }
    QSpinBox* box(const char* name) const { return w<QSpinBox>(name); }
    QDoubleSpinBox* dbox(const char* name) const { return w<QDoubleSpinBox>(name); }
    // The parameter is there for its lifetime only: a caller has to own a ScriptedDialogAnswers
    // while saving, so messages raised by saveSection are recorded there.
    SliceSection saved(ScriptedDialogAnswers& answers)
    {
        (void)answers;
        SliceSection s;
        m_item->saveSection(s);
        return s;
    }

    SectSliceItemUI* m_item = nullptr;
};

} // namespace

// The iterations are 1000 divided by the error, rounded down and capped at 250. An error of 7
// gives 142, while 1 and 3 would give 1000 and 333 and both stop at 250.
TEST_F(SectSliceItem_, StitchingErrorSetsTheIterations)
{
    const struct {
        int error, steps;
    } cases[] = {{50, 20}, {1, 250}, {3, 250}, {7, 142}, {250, 4}};
    for (const auto& c : cases) {
        // A spin box sends no change signal when it is set to the value it already has. Moving to
        // a different number first makes sure the rule runs for each row.
        box("spb_stit_err")->setValue(c.error == 50 ? 51 : 50);
        box("spb_stit_err")->setValue(c.error);
        EXPECT_EQ(box("spb_stit_step")->value(), c.steps) << c.error;
    }
    // A stored pair keeps its own iterations.
    SliceSection s = fixtureSection();
    // Loading must not run the rule: the fixture's 9 iterations stay, even though the error box is
    // filled in the same step.
    m_item->showSection(s);
    EXPECT_EQ(box("spb_stit_step")->value(), 9);
}

// The check box is not stored separately here but follows from the offsets: equal values on
// loading tick it and lock the inner box.
TEST_F(SectSliceItem_, EvenCompensationCopiesTheOuterOffset)
{
    SliceSection s = fixtureSection();
    s.outin = s.inout = 35;
    m_item->showSection(s);
    EXPECT_TRUE(w<QCheckBox>("ckb_even")->isChecked());
    EXPECT_FALSE(box("spb_inout")->isEnabled());
    // While ticked, each change of the outer offset is copied to the inner one.
    box("spb_outin")->setValue(70);
    EXPECT_EQ(box("spb_inout")->value(), 70);

    // The fixture's offsets differ, so the tick goes away, and the later change of the outer
    // offset to 45 leaves the inner one at 25.
    m_item->showSection(fixtureSection());
    EXPECT_FALSE(w<QCheckBox>("ckb_even")->isChecked());
    EXPECT_TRUE(box("spb_inout")->isEnabled());
    EXPECT_EQ(box("spb_inout")->value(), 25);
    box("spb_outin")->setValue(45);
    EXPECT_EQ(box("spb_inout")->value(), 25);
}

TEST_F(SectSliceItem_, UnevenScaleWarnsAndIsStored)
{
    const struct {
        double x, y, z;
        bool warns;
    } cases[] = {{1.0, 1.0, 1.2, true}, {1.1, 1.1, 1.0, false}, {1.0, 1.2, 1.0, true}};
    m_item->showSection(fixtureSection());
    for (const auto& c : cases) {
        // X has to be set before Y, because a change of X overwrites Y with the same factor.
        dbox("spb_scaleX")->setValue(c.x);
        EXPECT_DOUBLE_EQ(dbox("spb_scaleY")->value(), c.x);
        dbox("spb_scaleY")->setValue(c.y);
        dbox("spb_scaleZ")->setValue(c.z);
        ScriptedDialogAnswers answers;
        const SliceSection s = saved(answers);
        EXPECT_FLOAT_EQ(s.scale[0], float(c.x));
        EXPECT_FLOAT_EQ(s.scale[1], float(c.y));
        EXPECT_FLOAT_EQ(s.scale[2], float(c.z));
        ASSERT_EQ(answers.requests().size(), c.warns ? 1u : 0u) << c.x << " " << c.y << " " << c.z;
        if (c.warns) {
            EXPECT_EQ(answers.requests()[0].type, 1);
            EXPECT_EQ(answers.requests()[0].text, utf8("检测到 [ X/Y/Z 缩放 ] 可能设置异常，请务必确认"));
        }
    }
}

// With offsets of 50 and 30, a maximum of 40 is too small and a minimum of 35 too large, and
// either one stores both limits as 0. A maximum of 0 is exempt from the check, so 0 and 20 are
// accepted. An unticked box stores zeros without any message.
TEST_F(SectSliceItem_, UnreasonableThinWallsAreSwitchedOff)
{
    const struct {
        bool checked;
        int outin, inout, max, min;
        bool error;
        int storedMax, storedMin;
    } cases[] = {
        {true, 50, 30, 40, 0, true, 0, 0},   {true, 50, 30, 60, 20, false, 60, 20},
        {true, 50, 30, 60, 35, true, 0, 0},  {true, 50, 30, 0, 20, false, 0, 20},
        {false, 50, 30, 60, 20, false, 0, 0},
    };
    for (const auto& c : cases) {
        // Reloading the fixture brings back unequal offsets and so switches even compensation off.
        // With it on, the outer 50 would be copied over the inner value.
        m_item->showSection(fixtureSection());
        w<QCheckBox>("ckb_thin_wall")->setChecked(c.checked);
        box("spb_outin")->setValue(c.outin);
        box("spb_inout")->setValue(c.inout);
        box("spb_thin_max")->setValue(c.max);
        box("spb_thin_min")->setValue(c.min);
        ScriptedDialogAnswers answers;
        const SliceSection s = saved(answers);
        EXPECT_EQ(s.thin_max, c.storedMax) << c.outin << "/" << c.inout << " " << c.max << "/" << c.min;
        EXPECT_EQ(s.thin_min, c.storedMin) << c.outin << "/" << c.inout << " " << c.max << "/" << c.min;
        ASSERT_EQ(answers.requests().size(), c.error ? 1u : 0u);
        if (c.error) {
            EXPECT_EQ(answers.requests()[0].type, 2);
            EXPECT_EQ(answers.requests()[0].text, utf8("薄壁特征补偿参数设置不合理，已自动禁用此功能！"));
            // The check box waits for the next show.
            EXPECT_TRUE(w<QCheckBox>("ckb_thin_wall")->isChecked());
        }
    }
}

// Follows the lattice switch through its states: ticking it by hand fills in a thickness of 2.0, a
// spacing that is too small unticks it on saving, and unticking it by hand sets the thickness to
// 0.
TEST_F(SectSliceItem_, LatticeNeedsASpacingAboveTheLayerThickness)
{
    showHost();
    SliceSection s = fixtureSection();
    s.liwgt.thick = 0;
    m_item->showSection(s);
    EXPECT_FALSE(w<QCheckBox>("ckb_liwgt")->isChecked());
    EXPECT_FALSE(w<QGroupBox>("gpb_liwgt")->isEnabled());
    // QTest clicks the middle of a widget by default, which in a wide check box can lie beyond its
    // text and miss. The point near the left edge hits the box itself.
    QTest::mouseClick(w<QCheckBox>("ckb_liwgt"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_DOUBLE_EQ(dbox("spb_liwgt_thick")->value(), 2.0);
    EXPECT_TRUE(w<QGroupBox>("gpb_liwgt")->isEnabled());

    // A layer of 1000 equals the spacing of 1.0 set next, and equal is not enough. Saving unticks
    // the box, yet the thickness of 2000 and the spacing of 1000 are still written.
    SliceSettings::instance().thickness = 1000;
    gf_publishSettings();
    dbox("spb_liwgt_dist")->setValue(1.0);
    dbox("spb_liwgt_width")->setValue(0.5);
    ScriptedDialogAnswers answers;
    const SliceSection out = saved(answers);
    EXPECT_FALSE(w<QCheckBox>("ckb_liwgt")->isChecked());
    EXPECT_FALSE(w<QGroupBox>("gpb_liwgt")->isEnabled());
    EXPECT_EQ(out.liwgt.thick, 2000);
    EXPECT_EQ(out.liwgt.dist, 1000);

    // With 1.1 the spacing is above the layer, and the next save ticks the box again because the
    // thickness of 2.0 was never cleared.
    dbox("spb_liwgt_dist")->setValue(1.1);
    saved(answers);
    EXPECT_TRUE(w<QCheckBox>("ckb_liwgt")->isChecked());
    QTest::mouseClick(w<QCheckBox>("ckb_liwgt"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_DOUBLE_EQ(dbox("spb_liwgt_thick")->value(), 0.0);
}

// The second load carries 7, which must not change the selection, so saving returns the 2 from the
// load before it.
TEST_F(SectSliceItem_, AnUnknownLatticeTargetKeepsThePreviousChoice)
{
    SliceSection s = fixtureSection();
    s.liwgt.objct = 2;
    m_item->showSection(s);
    s.liwgt.objct = 7;
    m_item->showSection(s);
    ScriptedDialogAnswers answers;
    EXPECT_EQ(saved(answers).liwgt.objct, 2);
}

// The stored field is a 16-bit integer in thousandths, so the box ends at 32.767. Without that
// limit 99.99 would become 99990, which does not fit.
TEST_F(SectSliceItem_, ClipDistanceStopsAtTheLargestStoredValue)
{
    m_item->showSection(fixtureSection());
    EXPECT_DOUBLE_EQ(dbox("spb_cmps_clip")->value(), 32.767);
    dbox("spb_cmps_clip")->setValue(99.99);
    ScriptedDialogAnswers answers;
    EXPECT_EQ(saved(answers).cmps_clip, 32767);
    // Values near both ends and one in between go through the decimal box and back, and each has
    // to return exactly, with no loss of one from rounding.
    const struct {
        int stored;
    } cases[] = {{0}, {1}, {105}, {32766}};
    for (const auto& c : cases) {
        SliceSection s = fixtureSection();
        s.cmps_clip = int16_t(c.stored);
        m_item->showSection(s);
        EXPECT_EQ(saved(answers).cmps_clip, c.stored);
    }
}

// The sections are compared as configuration text, which covers many fields at once and shows the
// differing one on failure. The second round makes sure that saving left nothing behind in the
// item.
TEST_F(SectSliceItem_, ShowAndSaveGiveBackTheSection)
{
    showHost();
    const SliceSection s = fixtureSection();
    m_item->showSection(s);
    ScriptedDialogAnswers answers;
    const SliceSection out = saved(answers);
    EXPECT_EQ(configText(out, "slic_"), configText(s, "slic_"));
    EXPECT_TRUE(answers.requests().empty());
    m_item->showSection(s);
    EXPECT_EQ(configText(saved(answers), "slic_"), configText(out, "slic_"));
}

// The simplified settings hide the lattice group and the thin-wall switch. Scenario 1 instead
// hides the Z factor and the gpb_post2d group and locks the Y factor.
TEST_F(SectSliceItem_, ScenarioAndSimplifiedSettingsHideControls)
{
    const struct {
        int scenario;
        bool easy;
        const char* shot;
    } cases[] = {{0, false, "section_item_normal"}, {0, true, "section_item_easy"}, {1, false, "section_item_dental"}};
    m_item->showSection(fixtureSection());
    for (const auto& c : cases) {
        UiSettings::instance().dest_appl = int8_t(c.scenario);
        UiSettings::instance().easy_param = c.easy;
        // The settings are plain fields and announce nothing when assigned. Hiding and showing the
        // host again gives the item a new show event under the new values.
        m_host->hide();
        showHost();
        const bool dental = c.scenario == 1;
        EXPECT_EQ(w<QGroupBox>("gpb_liwgt")->isVisible(), !c.easy) << c.shot;
        EXPECT_EQ(w<QCheckBox>("ckb_thin_wall")->isVisible(), !c.easy) << c.shot;
        EXPECT_EQ(dbox("spb_scaleZ")->isVisible(), !dental) << c.shot;
        EXPECT_EQ(w<QGroupBox>("gpb_post2d")->isVisible(), !dental) << c.shot;
        EXPECT_EQ(dbox("spb_scaleY")->isEnabled(), !dental) << c.shot;
        shot(QString::fromLatin1(c.shot));
    }
    // The locked Y factor still follows X.
    dbox("spb_scaleX")->setValue(1.5);
    // Locking only keeps the user out of the Y box, so the copy from X must still reach it, or the
    // two factors would drift apart unseen.
    EXPECT_DOUBLE_EQ(dbox("spb_scaleY")->value(), 1.5);
    // This flag is shared by the whole process and would otherwise hide controls in later tests.
    UiSettings::instance().easy_param = false;
}
