// The hollow panel: the toggle rules, the thickness minimum, the lattice counts and their
// guards, the set pictures, and a shell through the real job.

#include "tests/operations/ResultChecks.h"
#include "tests/ui/panels/LibraryPanelBench.h"
#include "scene/PartGeometry.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/panels/Hollow3dFuncUI.h"
#include "ui/params/ParamComboxUI.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>

#include <functional>

// Checks how the panel's switches lock each other, then sends 20 mm cubes through okay. An okay
// ends in one of three ways: a shell job, a question to coarsen the voxel, or an error message
// without a job; the tests tell them apart by jobsStarted(), the dialog requests and the message
// list. Lattice cells come from the library, which starts empty, and are chosen in cmb_shape. The
// lattice mesh is static and the memory source is set globally, so both have to be put back after
// use.
class Hollow3dFuncUITest : public LibraryPanelTest
{
protected:
    Hollow3dFuncUI* panel = nullptr;

    void SetUp() override
    {
        LibraryPanelTest::SetUp();
        panel = addPanel<Hollow3dFuncUI>(QStringLiteral("抽壳镂空"));
        host->choose(panel);
    }
    void TearDown() override
    {
        // The mesh is static and would otherwise still be there for the next test.
        Hollow3dFuncUI::latticeMesh.clear();
        LibraryPanelTest::TearDown();
    }
    QCheckBox* shell() { return child<QCheckBox>(panel, "ckb_shell"); }
    QCheckBox* hollow() { return child<QCheckBox>(panel, "ckb_hollow"); }
    QComboBox* inner() { return child<QComboBox>(panel, "cmb_shell_inner"); }
    QDoubleSpinBox* box(const char* name) { return child<QDoubleSpinBox>(panel, name); }
};

TEST_F(Hollow3dFuncUITest, ToggleRules)
{
    // The start: shell on, core dropped, no lattice and no scale.
    EXPECT_TRUE(PanelHost::shown(host->ckb_backup));
    EXPECT_TRUE(shell()->isChecked());
    EXPECT_EQ(inner()->currentIndex(), 0);
    EXPECT_EQ(inner()->itemText(2), QStringLiteral("结构化"));
    EXPECT_FALSE(hollow()->isChecked());
    EXPECT_FALSE(hollow()->isEnabled());
    EXPECT_FALSE(box("spb_scale")->isEnabled());

    struct Step {
        const char* action;
        std::function<void()> run;
        bool hollowChecked, hollowEnabled, scaleEnabled, shellControls;
    };
    // The steps form one sequence, each starting where the last one ended. A lattice core forces
    // the lattice on and locks it, a solid core forces it off. With the shell off the lattice can
    // be clicked but comes straight back, so one of the two is on after every step. The scale box
    // follows the lattice tick, and the shell controls follow the shell tick.
    const Step steps[] = {
        {"inner lattice", [&] { inner()->setCurrentIndex(2); }, true, false, true, true},
        {"inner solid", [&] { inner()->setCurrentIndex(1); }, false, false, false, true},
        {"shell off", [&] { shell()->click(); }, true, true, true, false},
        {"lattice off comes back", [&] { hollow()->click(); }, true, true, true, false},
        {"shell on with a solid core", [&] { shell()->click(); }, false, false, false, true},
        {"shell on with a lattice core", [&] {
             // The shell is on when this step starts, so the first click turns it off and the
             // second turns it on again with the lattice core chosen.
             inner()->setCurrentIndex(2);
             shell()->click();
             shell()->click();
         }, true, false, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.action);
        s.run();
        EXPECT_EQ(hollow()->isChecked(), s.hollowChecked);
        EXPECT_EQ(hollow()->isEnabled(), s.hollowEnabled);
        EXPECT_EQ(box("spb_scale")->isEnabled(), s.scaleEnabled);
        for (const char* name : {"spb_shell_thick", "spb_shell_error", "spb_shell_simple"})
            EXPECT_EQ(box(name)->isEnabled(), s.shellControls) << name;
        EXPECT_EQ(inner()->isEnabled(), s.shellControls);
        EXPECT_EQ(child<QCheckBox>(panel, "ckb_shell_bottom")->isEnabled(), s.shellControls);
    }
}

TEST_F(Hollow3dFuncUITest, PrecisionRaisesTheThicknessMinimum)
{
    EXPECT_EQ(box("spb_shell_thick")->minimum(), 0.5);
    // 2 is allowed under the starting minimum of 0.5. A precision of 0.6 then raises the minimum
    // to 3.0, five times as much, and the value is lifted with it.
    box("spb_shell_thick")->setValue(2);
    box("spb_shell_error")->setValue(0.6);
    EXPECT_DOUBLE_EQ(box("spb_shell_thick")->minimum(), 3.0);
    EXPECT_DOUBLE_EQ(box("spb_shell_thick")->value(), 3.0);
}

TEST_F(Hollow3dFuncUITest, LatticeCounts)
{
    struct Case {
        float extent, cell, scale;
        int count;
    };
    // 10.2 / 2 is 5.1 and rounds up to 6, and cell 1 at scale 2 gives the same. An extent of 0.2
    // still gets one cell of 5. A zero cell, or one scaled to 2 x 0.0004 = 0.0008 mm, gives 0
    // instead of a division by almost nothing.
    const Case cases[] = {{10.2f, 2, 1, 6}, {10.2f, 1, 2, 6}, {0.2f, 5, 1, 1}, {10, 0, 1, 0}, {10, 2, 0.0004f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Hollow3dFuncUI::latticeCount(c.extent, c.cell, c.scale), c.count)
            << c.extent << " " << c.cell << " " << c.scale;
}

TEST_F(Hollow3dFuncUITest, SwitchingToASetWithoutAPictureClearsIt)
{
    addCell("a_pictured", boxMesh({0, 0, 0}, {2, 2, 2}), true);
    addCell("b_plain", boxMesh({0, 0, 0}, {3, 3, 3}), false);
    auto* sets = child<ParamComboxUI>(panel, "cmb_shape");
    ASSERT_EQ(sets->count(), 2);
    // The plain set is chosen first, so that going to the pictured one is a real change of index.
    sets->setCurrentIndex(sets->findText(QStringLiteral("b_plain")));
    sets->setCurrentIndex(sets->findText(QStringLiteral("a_pictured")));
    EXPECT_TRUE(hasPicture(child<QLabel>(panel, "lbl_image")));
    sets->setCurrentIndex(sets->findText(QStringLiteral("b_plain")));
    EXPECT_FALSE(hasPicture(child<QLabel>(panel, "lbl_image")));
    EXPECT_EQ(child<QLineEdit>(panel, "txt_size")->text(), QStringLiteral("3.0×3.0×3.0"));
    EXPECT_FALSE(saveShot(host.get(), QStringLiteral("hollow")).isEmpty());
}

TEST_F(Hollow3dFuncUITest, ShellOfACubeWithBackup)
{
    Part3D* cube = addMesh(boxMesh({0, 0, 0}, {20, 20, 20}), "cube.stl");
    ASSERT_NE(cube, nullptr);
    selectOnly({cube});
    // The backup tick is what must keep the source cube, which is looked up by its id at the end.
    host->ckb_backup->setChecked(true);
    host->btn_okay->click();
    waitForJobs();
    const std::vector<Part3D*> shells = partsNamed(QStringLiteral("cube_SH3d"));
    ASSERT_EQ(shells.size(), 1u);
    // 20^3 less the inner 10^3 of a 5 mm wall, give or take the inner surface's precision.
    EXPECT_NEAR(volumeOf(meshOf(shells[0])), 8000.0 - 1000.0, 400.0);
    EXPECT_NE(PartsManager::findPart(cube->id), nullptr);
}

// A fixed answer for the memory query: 64 x 1048576 = 67108864 bytes, which the question shows as
// 64.0MB. The cast comes before the shift, so the arithmetic is done in 64 bits.
uint64_t sixtyFourMegabytes()
{
    return uint64_t(64) << 20;
}

// A 20 mm cube on 0.1 mm voxels needs more than 64 MB: the panel names the need and offers the
// finest voxel that fits. A no starts no job and leaves the cube; a yes shells it at that voxel.
TEST_F(Hollow3dFuncUITest, AShellPastTheMemoryAsksToCoarsenTheVoxel)
{
    gf_setShellMemorySource(sixtyFourMegabytes);
    Part3D* cube = addMesh(boxMesh({0, 0, 0}, {20, 20, 20}), "cube.stl");
    ASSERT_NE(cube, nullptr);
    selectOnly({cube});
    host->ckb_backup->setChecked(true);
    // The precision goes in before the thickness, because it sets the thickness minimum. At 0.1 mm
    // the cube is 200 voxels a side, 8 million in all.
    box("spb_shell_error")->setValue(0.1);
    box("spb_shell_thick")->setValue(3.0);
    {
        ScriptedDialogAnswers answers;
        answers.reply(false);
        // Only the difference matters, so the counter is read just before the click and compared
        // after the wait.
        const uint64_t jobs = jobsStarted();
        host->btn_okay->click();
        waitForJobs();
        EXPECT_EQ(jobsStarted(), jobs);
        ASSERT_EQ(answers.requests().size(), 1u);
        const QString asked = answers.requests()[0].text;
        // Only the fixed start of the text is compared, because the estimated need follows it.
        EXPECT_TRUE(asked.startsWith(QStringLiteral("抽壳在体素误差 0.1 mm 下约需 "))) << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("本机可用 64.0MB"))) << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("改用体素误差 "))) << asked.toStdString();
        EXPECT_TRUE(partsNamed(QStringLiteral("cube_SH3d")).empty());
    }
    {
        // A new recorder in its own block starts with no requests, so the count of one belongs to
        // the second okay alone.
        ScriptedDialogAnswers answers;
        answers.reply(true);
        host->btn_okay->click();
        waitForJobs();
        ASSERT_EQ(answers.requests().size(), 1u);
        const std::vector<Part3D*> shells = partsNamed(QStringLiteral("cube_SH3d"));
        ASSERT_EQ(shells.size(), 1u);
        // 20^3 less the inner 14^3 of a 3 mm wall, to within the coarser voxel's precision.
        EXPECT_NEAR(volumeOf(meshOf(shells[0])), 8000.0 - 2744.0, 600.0);
    }
    // The replacement is not undone by the fixture, so the test has to take its function out again
    // itself.
    gf_setShellMemorySource(nullptr);
}

TEST_F(Hollow3dFuncUITest, UnusableLatticesAreReportedWithoutAJob)
{
    Part3D* cube = addMesh(boxMesh({0, 0, 0}, {20, 20, 20}), "cube.stl");
    ASSERT_NE(cube, nullptr);
    selectOnly({cube});
    // Turning the shell off switches the lattice on by itself, so okay now works on the lattice
    // alone.
    shell()->click();
    ASSERT_TRUE(hollow()->isChecked());
    struct Case {
        const char* name;
        bvk::Mesh3D cell;
        const char* error;
    };
    const Case cases[] = {
        // A flat cell: no count along Z.
        {"flat", boxMesh({0, 0, 0}, {2, 2, 0}), "结构化单元尺寸过小（不足 0.001 mm），无法生成结构化填充"},
        // About 2040 cells a side of 12 triangles each, far above the limit.
        {"tiny", boxMesh({0, 0, 0}, {0.01f, 0.01f, 0.01f}), "结构化单元过多（"},
    };
    auto* sets = child<ParamComboxUI>(panel, "cmb_shape");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addCell(c.name, c.cell, false);
        sets->setCurrentIndex(sets->findText(QString::fromUtf8(c.name)));
        // The list is emptied for each cell, so that the single message counted below belongs to
        // this okay.
        messages->clear();
        const uint64_t jobs = jobsStarted();
        host->btn_okay->click();
        waitForJobs();
        EXPECT_EQ(jobsStarted(), jobs);
        ASSERT_EQ(messages->count(), 1);
        // The message for too many cells goes on with figures after the bracket, so only its
        // beginning is compared.
        EXPECT_TRUE(messages->text(0).startsWith(QString::fromUtf8(c.error))) << messages->text(0).toStdString();
        EXPECT_TRUE(messages->isError(0));
        // A refused lattice must not leave a mesh behind in the static holder.
        EXPECT_FALSE(Hollow3dFuncUI::latticeMesh.isPresent());
    }
}
