// The height placement panel on a tilted plate: the box exclusions, and what reaches the
// layout document.

#include "tests/ui/panels/PanelBench.h"
#include "ui/panels/Adjust3dFuncUI.h"

#include <algorithm>
#include <cmath>
#include <array>

// Drives the height placement panel through its four check boxes and the host's Okay button, then
// reads the result back from the part. SetUp resolves the boxes and makes the panel current, so a
// test starts from the panel's own defaults. Tests put the boxes in a known state, click one or
// press Okay, and compare transform, height and job count before and after. Parts are kept by id
// and looked up again for each reading, because Okay may change them through a background job that
// has to be waited for first.
class Adjust3dFuncUITest : public PanelTest
{
protected:
    Adjust3dFuncUI* panel = nullptr;
    QCheckBox* rotX = nullptr;
    QCheckBox* minZ = nullptr;
    QCheckBox* maxZ = nullptr;
    QCheckBox* areaXY = nullptr;

    void SetUp() override
    {
        PanelTest::SetUp();
        panel = addPanel<Adjust3dFuncUI>(QStringLiteral("高度调整"));
        rotX = child<QCheckBox>(panel, "ckb_rotX");
        minZ = child<QCheckBox>(panel, "ckb_minZ");
        maxZ = child<QCheckBox>(panel, "ckb_maxZ");
        areaXY = child<QCheckBox>(panel, "ckb_areaXY");
        host->choose(panel);
    }
    // The order is flip, minimum height, maximum height, minimum area; setBoxes and the case
    // tables use the same order, so a change here must be made there too.
    std::array<bool, 4> boxes() const
    {
        return {rotX->isChecked(), minZ->isChecked(), maxZ->isChecked(), areaXY->isChecked()};
    }
    // setChecked does not emit clicked, so this can set up combinations that a user's click would
    // have cleared, such as minimum height together with minimum area.
    void setBoxes(bool flip, bool low, bool high, bool area)
    {
        rotX->setChecked(flip);
        minZ->setChecked(low);
        maxZ->setChecked(high);
        areaXY->setChecked(area);
    }
    // Returns a copy of the 16 values, so a transform taken before Okay stays comparable after the
    // part has changed. The id must belong to an existing part, since the pointer is used
    // unchecked.
    static std::array<float, 16> transformOf(uint16_t id)
    {
        std::array<float, 16> m{};
        const Part3D* part = PartsManager::findPart(id);
        std::copy(part->trfm, part->trfm + 16, m.begin());
        return m;
    }
    // Under the scene lock: the scene's refresh pass rewrites the boxes.
    static float heightOf(uint16_t id)
    {
        // Held until the function returns, so z0 and z1 come from the same state of the box.
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        const Part3D* part = PartsManager::findPart(id);
        return part->box.z1 - part->box.z0;
    }
};

TEST_F(Adjust3dFuncUITest, StartsWithFlipAndMinimumHeight)
{
    EXPECT_EQ(boxes(), (std::array<bool, 4>{true, true, false, false}));
}

// Each row writes all four boxes first, so rows do not depend on each other. For example, clicking
// maximum height from flip, minimum and area checked clears minimum and area but leaves flip,
// giving {true, false, true, false}.
TEST_F(Adjust3dFuncUITest, ClicksClearTheExcludedBoxes)
{
    struct Case {
        const char* click;
        std::array<bool, 4> before;
        std::array<bool, 4> after;
    };
    const Case cases[] = {
        {"ckb_areaXY", {true, true, false, false}, {false, false, false, true}},
        // Flip is not connected: it keeps the footprint box.
        {"ckb_rotX", {false, false, false, true}, {true, false, false, true}},
        {"ckb_maxZ", {true, true, false, true}, {true, false, true, false}},
        {"ckb_minZ", {false, false, true, true}, {false, true, false, false}},
        // Clearing a box clears nothing else; all four may end up cleared.
        {"ckb_minZ", {false, true, false, false}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        setBoxes(c.before[0], c.before[1], c.before[2], c.before[3]);
        child<QCheckBox>(panel, c.click)->click();
        EXPECT_EQ(boxes(), c.after);
    }
}

// Only flip and minimum height are taken from the settings: {true, false, true, true} becomes
// {false, true, true, true}. Maximum height and minimum area stay checked beside minimum height,
// which a click would not allow.
TEST_F(Adjust3dFuncUITest, AutoOptionsAreSetWithoutTheExclusions)
{
    DentSettings& dent = DentSettings::instance();
    // The settings object is shared by the whole process, so it is copied here and put back at the
    // end; an early return in between would leak the changed values into later tests.
    const DentSettings saved = dent;
    dent.turn_part = false;
    dent.rot_minZ = true;
    setBoxes(true, false, true, true);
    panel->loadAutoOptions();
    EXPECT_EQ(boxes(), (std::array<bool, 4>{false, true, true, true}));
    dent = saved;
}

TEST_F(Adjust3dFuncUITest, FlipAloneTurnsAtOnceWithoutAJob)
{
    const uint16_t id = addTiltedPlate(40, 20)->id;
    selectOnly({PartsManager::findPart(id)});
    const std::array<float, 16> before = transformOf(id);
    const float height = heightOf(id);
    // Created just before Okay, so it counts only what this press starts.
    QSignalSpy begun(hub, &bvk::SynchMP::begin);
    setBoxes(true, false, false, false);
    host->btn_okay->click();
    EXPECT_EQ(jobsStarted(), 0u);
    EXPECT_EQ(begun.count(), 0);
    // The transform has to differ while the vertical extent stays, which shows that the plate was
    // turned and not laid down at another tilt.
    EXPECT_NE(transformOf(id), before);
    EXPECT_NEAR(heightOf(id), height, 1e-3f);
}

// Each height box reaches the layout document's re-orientation job in its own place: "minimum
// height" turns the part over, "maximum height" stands the box axis nearest the vertical
// upright (the plate's 10 mm thickness here), "minimum area" stands the longest axis upright.
TEST_F(Adjust3dFuncUITest, EachHeightBoxReachesTheLayoutInItsPlace)
{
    struct Case {
        const char* click;
        float height;
        bool turnedOver;
    };
    // A 20 by 10 section tilted by 0.3 rad is 20 x 0.2955 + 10 x 0.9553 = 15.46 high, so the first
    // row keeps the tilt. The three heights 15.46, 10 and 40 lie far apart compared with the 0.05
    // tolerance, so a box wired to the wrong place fails.
    const Case cases[] = {{"ckb_minZ", 20 * std::sin(0.3f) + 10 * std::cos(0.3f), true}, {"ckb_maxZ", 10.0f, false}, {"ckb_areaXY", 40.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        // The previous row has already re-oriented its plate, so each row needs a fresh one.
        PartsManager::parts().clear();
        const uint16_t id = addTiltedPlate(40, 20)->id;
        selectOnly({PartsManager::findPart(id)});
        // The job counter keeps running across rows, hence the comparison with a baseline instead
        // of with 1.
        const uint64_t jobs = jobsStarted();
        const std::array<float, 16> before = transformOf(id);
        setBoxes(false, false, false, false);
        child<QCheckBox>(panel, c.click)->click();
        host->btn_okay->click();
        waitForJobs();
        EXPECT_EQ(jobsStarted(), jobs + 1);
        EXPECT_NEAR(heightOf(id), c.height, 0.05f);
        const std::array<float, 16> after = transformOf(id);
        // Columns are stored one after another, four values each: indices 0 to 2, 4 to 6 and 8 to
        // 10 are the three axes. The translation from index 12 on is not compared.
        if (c.turnedOver) {
            // Half a turn about X: the first column stays, the other two change sign.
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(after[size_t(k)], before[size_t(k)], 1e-5f) << k;
                EXPECT_NEAR(after[size_t(4 + k)], -before[size_t(4 + k)], 1e-5f) << k;
                EXPECT_NEAR(after[size_t(8 + k)], -before[size_t(8 + k)], 1e-5f) << k;
            }
        }
    }
}

TEST_F(Adjust3dFuncUITest, AllBoxesClearedOrNothingSelectedDoesNothing)
{
    const uint16_t id = addTiltedPlate(40, 20)->id;
    const std::array<float, 16> before = transformOf(id);
    struct Case {
        const char* name;
        bool selected;
        std::array<bool, 4> boxes;
    };
    const Case cases[] = {{"cleared", true, {false, false, false, false}},
                          {"no selection", false, {true, true, false, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Id 0 addresses all parts here, so the second row really runs without a selection.
        PartsManager::setSelected(0, false);
        if (c.selected)
            selectOnly({PartsManager::findPart(id)});
        setBoxes(c.boxes[0], c.boxes[1], c.boxes[2], c.boxes[3]);
        host->btn_okay->click();
        // Waiting even though no job is expected lets a wrongly started one finish before the
        // transform is compared.
        waitForJobs();
        EXPECT_EQ(jobsStarted(), 0u);
        EXPECT_EQ(transformOf(id), before);
    }
}
