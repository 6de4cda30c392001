// The dental scaffold panel on a single 140 x 140 x 120 plate: the question that guards step 2,
// the turn buttons, the two column boxes, what Okay writes before it nests and the dental tool's
// hooks.

#include "foundation/WorkSettings.h"
#include "operations/PackNest3D.h"
#include "operations/PackRasters.h"
#include "operations/ScaffoldPart3D.h"
#include "params/PackParams.h"
#include "params/ParamLibManager.h"
#include "params/ScaffoldParam.h"
#include "scene/Bench3D.h"
#include "tests/ui/panels/PanelBench.h"
#include "ui/panels/Adjust3dFuncUI.h"
#include "ui/panels/Scaffold3dFuncUI.h"
#include "ui/params/ParamComboxUI.h"

#include <cmath>
#include <vector>

namespace {

// Every test starts on the same bench: a temporary parameter library holding one set, D1, packing
// flags put back to false, and one selected 10 mm cube with the panel's page open. The tests press
// real buttons, scripting the dialog answers where a question may come, and then read the part
// matrix and the singletons that the panel writes. Those singletons outlive a test, so the nesting
// flags and the pack settings are reset both before and after each one. Step 1, and an Okay that
// nests, are followed by waitForJobs before their results are read.
class Scaffold3dFuncUITest : public PanelTest
{
protected:
    bvk::ScaffoldPart3D* op = nullptr;
    Scaffold3dFuncUI* panel = nullptr;
    Adjust3dFuncUI* other = nullptr;
    Part3D* part = nullptr;
    // A member, so the directory is removed only after TearDown has deleted the library manager
    // that uses the file in it.
    QTemporaryDir library;

    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(library.isValid());
        // Set before the manager is used below, so that D1 goes into this test's own file.
        BufferSettings::instance().lib_db = library.filePath(QStringLiteral("param.db"));
        bvk::ScaffoldParam set;
        set.name = QStringLiteral("D1");
        // The four values all differ, so a field copied to the wrong place shows up: the nesting
        // test expects 2 as dist, 4 as height and 3 as margin, and the tilt checks expect 30
        // degrees.
        set.angle = 30.f;
        set.space = 2.f;
        set.height = 4.f;
        set.margin = 3.f;
        ASSERT_TRUE(bvk::ParamLibManager::instance()->addParam(&set, true));
        bvk::Bench3D* bench = bvk::Bench3D::instance();
        bench->param.resetDefaults();
        bench->rebuild();
        bvk::PackSettings::instance() = bvk::PackSettings();
        // Has to come before the panel is built, because a new panel takes its two column boxes
        // from these flags.
        resetNesting();
        op = bvk::ScaffoldPart3D::instance();
        panel = addPanel<Scaffold3dFuncUI>(QStringLiteral("支架"));
        // Only there as a second page to switch to, which the step 1 test needs.
        other = addPanel<Adjust3dFuncUI>(QStringLiteral("高度"));
        part = addMesh(boxMesh({-5, -5, 0}, {5, 5, 10}), "crown.stl");
        selectOnly({part});
        host->choose(panel);
    }
    void TearDown() override
    {
        bvk::ScaffoldPart3D::setParam(nullptr);
        resetNesting();
        bvk::PackSettings::instance() = bvk::PackSettings();
        PanelTest::TearDown();
        // Deleted last, after the base tear-down, so that the sets of this test are not carried
        // into the next one.
        delete bvk::ParamLibManager::instance();
    }
    // Puts back the three flags that Okay writes on the shared nesting object. The column flags
    // also decide how the next panel starts.
    static void resetNesting()
    {
        bvk::PackNest3D* nest = bvk::PackNest3D::instance();
        nest->dentalMode = false;
        nest->twoColumns = false;
        nest->mirrorLeft = false;
    }
    QCheckBox* dual() { return child<QCheckBox>(panel, "ckb_dual_column"); }
    QCheckBox* mirror() { return child<QCheckBox>(panel, "ckb_left_mirror"); }
    // Returns a copy taken under the scene lock, so callers can compare poses from before and
    // after a step without holding the lock.
    std::vector<float> matrixOf(const Part3D* p)
    {
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        return std::vector<float>(p->trfm, p->trfm + 16);
    }
    // Step 2 with a scripted answer (none when no question is expected): the questions asked.
    std::vector<DialogRequest> adjust(bool answer)
    {
        // The script covers just this one click. The requests are returned without waiting for
        // jobs, and callers read the matrix straight away, so the question and the tilt both have
        // to happen inside the click.
        ScriptedDialogAnswers answers;
        answers.reply(answer);
        child<QPushButton>(panel, "btn_adjust")->click();
        return answers.requests();
    }
    void runStep1()
    {
        // Waits for the jobs, so a matrix read after this call is the final pose of step 1 and not
        // one still being changed.
        child<QPushButton>(panel, "btn_init")->click();
        waitForJobs();
    }
    // after = R(X, 30 degrees) before, in the turning part of the column-major matrices.
    static bool tilted(const std::vector<float>& before, const std::vector<float>& after)
    {
        // The angle is written out here and has to match the angle of D1 in SetUp.
        const float c = std::cos(30.f * 0.01745329f), s = std::sin(30.f * 0.01745329f);
        const float turn[3][3] = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                // Element (row, col) sits at row + 4 * col, and the turn is applied from the left,
                // about the fixed X axis. From an unturned part, row 2 and column 1 give s * 1 =
                // 0.5, expected at index 6. The translation in elements 12 to 14 is not compared.
                float v = 0.f;
                for (int k = 0; k < 3; ++k)
                    v += turn[row][k] * before[size_t(k + 4 * col)];
                if (std::fabs(v - after[size_t(row + 4 * col)]) > 1e-4f)
                    return false;
            }
        return true;
    }
};

TEST_F(Scaffold3dFuncUITest, Step2BeforeStep1AsksAndNoDoesNothing)
{
    const std::vector<float> start = matrixOf(part);
    const std::vector<DialogRequest> asked = adjust(false);
    // An assertion and not an expectation, because the lines below index the first request and
    // would read past an empty vector.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].ask, DialogAsk::Confirm);
    EXPECT_EQ(asked[0].text, QStringLiteral("是否已经执行过 [ 识别 ] 了？"));
    EXPECT_EQ(asked[0].type, 1);
    EXPECT_EQ(asked[0].buttons, int(BtnYes));
    EXPECT_EQ(asked[0].seconds, 0);
    EXPECT_EQ(matrixOf(part), start);
    // Yes tilts the selection by the set's angle; the question comes again next time.
    ASSERT_EQ(adjust(true).size(), 1u);
    // Comparing with the very first pose is right only because the No above left the part where it
    // was. The last call answers No again, so exactly one tilt is ever applied.
    EXPECT_TRUE(tilted(start, matrixOf(part)));
    EXPECT_EQ(adjust(false).size(), 1u);
}

TEST_F(Scaffold3dFuncUITest, Step1ThenStep2AsksNothingOnce)
{
    runStep1();
    // The tilt is measured from the pose after step 1, since step 1 may itself have moved the
    // part.
    const std::vector<float> posed = matrixOf(part);
    // The scripted answer is No, so if a question did come, the part would stay put and the tilt
    // check below would fail as well.
    EXPECT_TRUE(adjust(false).empty());
    EXPECT_TRUE(tilted(posed, matrixOf(part)));
    // Step 2 again asks, naming step 1.
    const std::vector<DialogRequest> again = adjust(false);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].text, QStringLiteral("是否已经执行过 [ 识别 ] 了？"));
    // Another page between the steps, or the tool closed, forgets step 1.
    runStep1();
    host->choose(other);
    host->choose(panel);
    EXPECT_EQ(adjust(false).size(), 1u);
    // Step 1 is run anew so that closing the tool has something to forget. Without it the question
    // would come anyway and the check would prove nothing.
    runStep1();
    host->closeTool();
    host->show();
    host->choose(panel);
    EXPECT_EQ(adjust(false).size(), 1u);
}

TEST_F(Scaffold3dFuncUITest, Step2WithoutASelectionIsIgnored)
{
    // Id 0 stands for the whole selection here, so this leaves nothing selected.
    PartsManager::setSelected(0, false);
    const std::vector<float> start = matrixOf(part);
    // Yes is scripted on purpose: a question that still came would be counted, and its tilt would
    // show in the matrix.
    EXPECT_TRUE(adjust(true).empty());
    EXPECT_EQ(matrixOf(part), start);
}

TEST_F(Scaffold3dFuncUITest, TurnButtonsActAtOnceWithoutTheSteps)
{
    child<QPushButton>(panel, "btn_rot_X180")->click();
    std::vector<float> m = matrixOf(part);
    // Element 10 is the Z component of the turned Z axis, so half a turn about X makes it -1,
    // while element 0 stays 1 because X is the axis of the turn.
    EXPECT_NEAR(m[10], -1.f, 1e-5f);
    EXPECT_NEAR(m[0], 1.f, 1e-5f);
    child<QPushButton>(panel, "btn_rot_Z90")->click();
    m = matrixOf(part);
    EXPECT_NEAR(m[0], 0.f, 1e-5f);
    // Only the size is checked, so the sense of the quarter turn is left open. Element 10 below is
    // still -1, which shows that the second turn was added to the first and did not replace it.
    EXPECT_NEAR(std::fabs(m[1]), 1.f, 1e-5f);
    EXPECT_NEAR(m[10], -1.f, 1e-5f);
    EXPECT_TRUE(unasked->requests().empty());
}

TEST_F(Scaffold3dFuncUITest, DualColumnTogglesLeftMirror)
{
    EXPECT_FALSE(dual()->isChecked());
    EXPECT_FALSE(mirror()->isEnabled());
    EXPECT_FALSE(mirror()->isChecked());
    // The box starts cleared, so three clicks give these states. Ending on true leaves the mirror
    // box enabled and checked, so that the click after the loop can clear it alone and the two
    // stored flags differ.
    const bool states[] = {true, false, true};
    for (bool checked : states) {
        SCOPED_TRACE(checked);
        dual()->click();
        EXPECT_EQ(dual()->isChecked(), checked);
        EXPECT_EQ(mirror()->isEnabled(), checked);
        EXPECT_EQ(mirror()->isChecked(), checked);
    }
    // Okay stores both; a new instance (the dental tool's) starts from them.
    mirror()->click();
    host->btn_okay->click();
    waitForJobs();
    EXPECT_TRUE(bvk::PackNest3D::instance()->twoColumns);
    EXPECT_FALSE(bvk::PackNest3D::instance()->mirrorLeft);
    Scaffold3dFuncUI second;
    EXPECT_TRUE(child<QCheckBox>(&second, "ckb_dual_column")->isChecked());
    // Enabled though unchecked: whether the mirror box can be used depends on the dual box and not
    // on its own stored value.
    EXPECT_TRUE(child<QCheckBox>(&second, "ckb_left_mirror")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(&second, "ckb_left_mirror")->isChecked());
}

TEST_F(Scaffold3dFuncUITest, OkayWritesTheOptionsAndNestsWithTheSpacingAndNoRotations)
{
    // Whatever the packing panel wrote last.
    bvk::PackSettings& options = bvk::PackSettings::instance();
    // Each value is the opposite of, or far from, what is expected later, so the checks pass only
    // if Okay really writes the options.
    options.avoidBolts = false;
    options.fastMode = false;
    options.sizeX = options.sizeY = 50.f;
    // Starts at X 200 to 210, well outside the plate, which reaches from -70 to 70, so the box
    // checks at the end hold only if nesting moved it.
    Part3D* second = addMesh(boxMesh({200, 0, 0}, {210, 10, 10}), "second.stl");
    PartsManager::setSelected(second->id, true);
    host->btn_okay->click();
    waitForJobs();
    EXPECT_TRUE(options.avoidBolts);
    EXPECT_TRUE(options.fastMode);
    EXPECT_FLOAT_EQ(options.sizeX, 140.f);
    EXPECT_FLOAT_EQ(options.sizeY, 140.f);
    // The plate height less the set's part height, as the nesting leaves it.
    EXPECT_FLOAT_EQ(options.sizeZ, 120.f - 4.f);
    EXPECT_EQ(options.shape, 0);
    EXPECT_TRUE(bvk::PackNest3D::instance()->dentalMode);
    const bvk::PknestParam& nest = bvk::gf_currentPknestParam();
    EXPECT_FLOAT_EQ(nest.dist, 2.f);
    EXPECT_FLOAT_EQ(nest.height, 4.f);
    EXPECT_FLOAT_EQ(nest.margin, 3.f);
    EXPECT_FLOAT_EQ(nest.precs, 0.1f);
    for (const bvk::PknestAxis* axis : {&nest.axisX, &nest.axisY, &nest.axisZ}) {
        std::vector<float> steps;
        bvk::PknestParam::rotationSteps(*axis, steps);
        // One step of 0 on each axis means that a part is tried only in the pose it already has.
        EXPECT_EQ(steps, std::vector<float>{0.f});
    }
    // Both parts now stand on the plate.
    std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
    for (const Part3D* p : {part, second}) {
        EXPECT_GE(p->box.x0, -70.f);
        EXPECT_LE(p->box.x1, 70.f);
        EXPECT_GE(p->box.y0, -70.f);
        EXPECT_LE(p->box.y1, 70.f);
    }
    EXPECT_TRUE(unasked->requests().empty());
}

TEST_F(Scaffold3dFuncUITest, OkayWithoutASetOrWithTooFineASpacingMovesNothing)
{
    const std::vector<float> start = matrixOf(part);
    bvk::PackSettings::instance().avoidBolts = false;
    // Both attempts below are measured against this count, so neither may start a job.
    const uint64_t jobs = jobsStarted();
    child<ParamComboxUI>(panel, "cmb_param")->setCurrentIndex(-1);
    host->btn_okay->click();
    // Okay writes the options before it looks for a set, hence true here, but it stops before
    // switching the nesting to dental mode.
    EXPECT_TRUE(bvk::PackSettings::instance().avoidBolts);
    EXPECT_FALSE(bvk::PackNest3D::instance()->dentalMode);
    EXPECT_EQ(jobsStarted(), jobs);
    EXPECT_TRUE(unasked->requests().empty());

    // 0.1 mm cells: 1400 along X and Y.
    bvk::ScaffoldParam fine;
    fine.name = QStringLiteral("D2");
    // 140 / 0.1 = 1400 cells a side, or 1,960,000 in one layer. With the 2 mm spacing of D1 the
    // same plate needs just 70 a side.
    fine.space = 0.1f;
    ASSERT_TRUE(bvk::ParamLibManager::instance()->addParam(&fine, true));
    child<ParamComboxUI>(panel, "cmb_param")->setCurrentText(QStringLiteral("D2"));
    ScriptedDialogAnswers answers;
    host->btn_okay->click();
    ASSERT_EQ(answers.requests().size(), 1u);
    EXPECT_EQ(answers.requests()[0].ask, DialogAsk::Message);
    EXPECT_EQ(answers.requests()[0].text, QStringLiteral("检测到存在内存溢出风险，请修改 [ 排样间距 ] 设置"));
    EXPECT_EQ(answers.requests()[0].type, 2);
    EXPECT_EQ(jobsStarted(), jobs);
    EXPECT_EQ(matrixOf(part), start);
}

TEST_F(Scaffold3dFuncUITest, DentalHooksAndPage)
{
    EXPECT_EQ(bvk::currentOperationType, 17);
    EXPECT_EQ(Scaffold3dFuncUI::stepText(0), QStringLiteral("识别"));
    EXPECT_EQ(Scaffold3dFuncUI::stepText(1), QStringLiteral("角度"));
    EXPECT_TRUE(Scaffold3dFuncUI::stepText(2).isEmpty());
    EXPECT_TRUE(Scaffold3dFuncUI::stepText(-1).isEmpty());
    EXPECT_EQ(child<QPushButton>(panel, "btn_param_view")->property("param_tag").toInt(), 13);
    EXPECT_EQ(child<QLabel>(panel, "lbl_1")->text(), QStringLiteral(" [ 1 ] "));
    EXPECT_EQ(child<QPushButton>(panel, "btn_rot_Z90")->text(), QStringLiteral("Z+90"));
    expectPageRows({{panel, "scaffold", true, false, false, false}});

    const char* const steps[] = {"lbl_1", "lbl_2", "btn_init", "btn_adjust", "ckb_dual_column", "ckb_left_mirror"};
    // The turn buttons follow the flag, while the step controls and column boxes stay hidden for
    // both values. The set box has to remain, since Okay cannot nest without a set.
    for (bool hideRotation : {false, true}) {
        SCOPED_TRACE(hideRotation);
        panel->useDentalLayout(hideRotation);
        EXPECT_EQ(PanelHost::shown(child<QPushButton>(panel, "btn_rot_X180")), !hideRotation);
        EXPECT_EQ(PanelHost::shown(child<QPushButton>(panel, "btn_rot_Z90")), !hideRotation);
        for (const char* name : steps)
            EXPECT_FALSE(PanelHost::shown(child<QWidget>(panel, name))) << name;
        EXPECT_TRUE(PanelHost::shown(child<QWidget>(panel, "cmb_param")));
    }
    // The loop ended with the flag on, so it is turned off again before the picture is taken.
    panel->useDentalLayout(false);
    EXPECT_FALSE(saveShot(panel, QStringLiteral("scaffold_dental")).isEmpty());

    // The dental tool's own step buttons call the steps directly.
    panel->clickInit();
    waitForJobs();
    ScriptedDialogAnswers answers;
    // No answer is scripted because none should be needed: calling clickInit directly has to count
    // as step 1 just as its button does.
    panel->clickAdjust();
    EXPECT_TRUE(answers.requests().empty());
}

} // namespace
