// The split panel: its two modes, the minimum taken on Okay, the pick status it mirrors and the
// reduced form of the dental tool.

#include "operations/SplitPart3D.h"
#include "tests/operations/ResultChecks.h"
#include "tests/ui/panels/PanelBench.h"
#include "ui/panels/Split3dFuncUI.h"

#include <QRadioButton>
#include <QSpinBox>

// Exercises the panel against the shared split operation in both modes: topology, governed by a
// minimum triangle count, and selection, governed by a target part and picked faces. The radio
// buttons set the mode of the operation, and the operation reports its face count through
// syncFace, which the panel shows as a number and a tick. Many tests emit that signal themselves,
// so they check the display without real picks. The split test runs the whole path from the
// minimum box through Okay and the jobs to the resulting parts.
class Split3dFuncUITest : public PanelTest
{
protected:
    bvk::SplitPart3D* op = nullptr;
    Split3dFuncUI* panel = nullptr;

    void SetUp() override
    {
        PanelTest::SetUp();
        op = bvk::SplitPart3D::instance();
        // A mark that differs from the panel's starting 20, so a test can tell whether Okay has
        // written the field yet.
        op->minTriangles = 3;
        panel = addPanel<Split3dFuncUI>(QStringLiteral("分裂"));
    }
    void TearDown() override
    {
        op->clear();
        // The operation outlives the test, so its mode is put back here. Left in face mode, it
        // also gives the next activation of a fresh panel something to change.
        op->setFaceMode(true);
        PanelTest::TearDown();
    }
    QSpinBox* minimum() { return child<QSpinBox>(panel, "spb_min_nums"); }
    QLabel* label(const char* name) { return child<QLabel>(panel, name); }
    QWidget* widget(const char* name) { return child<QWidget>(panel, name); }
};

TEST_F(Split3dFuncUITest, StartsInTopologyWithMinimumTwentyAndNoPicks)
{
    EXPECT_TRUE(child<QRadioButton>(panel, "rdb_topology")->isChecked());
    EXPECT_EQ(minimum()->value(), 20);
    EXPECT_EQ(minimum()->maximum(), 9999);
    EXPECT_TRUE(minimum()->isEnabled());
    EXPECT_FALSE(widget("btn_part")->isEnabled());
    EXPECT_FALSE(widget("btn_faces_clr")->isEnabled());
    EXPECT_FALSE(hasPicture(label("lbl_part_okay")));
    EXPECT_FALSE(hasPicture(label("lbl_okay")));
    EXPECT_EQ(label("lbl_faces")->text(), QStringLiteral("0"));
    EXPECT_EQ(child<QRadioButton>(panel, "rdb_selection")->text(), QStringLiteral("选取"));
}

TEST_F(Split3dFuncUITest, TogglesEnableTheirControlsAndSwitchTheOperation)
{
    host->choose(panel);
    EXPECT_FALSE(op->faceMode);
    struct Case {
        const char* radio;
        bool selection;
    };
    // The panel starts in topology, so each click is a real change. The last one leaves selection
    // checked, which the activation check after the loop relies on.
    const Case cases[] = {{"rdb_selection", true}, {"rdb_topology", false}, {"rdb_selection", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radio);
        // A pick status to see whether switching clears it.
        emit op->syncFace(4);
        ASSERT_EQ(label("lbl_faces")->text(), QStringLiteral("4"));
        child<QRadioButton>(panel, c.radio)->click();
        EXPECT_EQ(op->faceMode, c.selection);
        EXPECT_EQ(minimum()->isEnabled(), !c.selection);
        EXPECT_EQ(widget("btn_part")->isEnabled(), c.selection);
        EXPECT_EQ(widget("btn_faces_clr")->isEnabled(), c.selection);
        EXPECT_EQ(hasPicture(label("lbl_okay")), c.selection);
        // Entering selection keeps the reported 4, while going back to topology drops it to 0
        // together with the tick.
        EXPECT_EQ(label("lbl_faces")->text(), c.selection ? QStringLiteral("4") : QStringLiteral("0"));
    }
    // Activation re-applies the mode.
    op->setFaceMode(false);
    // The operation was just switched behind the panel's back while its selection button stayed
    // checked, so choosing the page has to bring face mode back.
    host->choose(panel);
    EXPECT_TRUE(op->faceMode);
}

TEST_F(Split3dFuncUITest, FaceCountAndTargetStatusFollowTheOperation)
{
    host->choose(panel);
    child<QRadioButton>(panel, "rdb_selection")->click();
    // Nothing selected: no target.
    PartsManager::setSelected(0, false);
    child<QPushButton>(panel, "btn_part")->click();
    EXPECT_FALSE(hasPicture(label("lbl_part_okay")));
    Part3D* cube = add(10, 0, "cube.stl");
    selectOnly({cube});
    child<QPushButton>(panel, "btn_part")->click();
    EXPECT_TRUE(hasPicture(label("lbl_part_okay")));
    EXPECT_EQ(bvk::OperationState::instance().pickedPart, cube);
    // The tick depends only on whether the count is zero: 1 and 7 both show it, and 0 takes it
    // away again.
    const std::pair<int, bool> counts[] = {{1, true}, {7, true}, {0, false}};
    for (const auto& c : counts) {
        emit op->syncFace(c.first);
        EXPECT_EQ(label("lbl_faces")->text(), QString::number(c.first));
        EXPECT_EQ(hasPicture(label("lbl_okay")), c.second);
    }
    // Okay in selection mode consumes the picks: the display is cleared first.
    emit op->syncFace(3);
    host->btn_okay->click();
    waitForJobs();
    EXPECT_FALSE(hasPicture(label("lbl_part_okay")));
    EXPECT_FALSE(hasPicture(label("lbl_okay")));
    EXPECT_EQ(label("lbl_faces")->text(), QStringLiteral("0"));
}

TEST_F(Split3dFuncUITest, TwoDisjointCubesSplitWhenTheMinimumTakenOnOkayLetsThem)
{
    struct Case {
        int minimum;
        size_t subParts; // a cube has 12 triangles
    };
    // With 20, both cubes of 12 triangles are too small, so the pair stays one part of volume
    // 2000. With 11, one cube leaves as a sub part and each part has 10 * 10 * 10 = 1000. A
    // minimum of exactly 12 is not covered.
    const Case cases[] = {{20, 0}, {11, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minimum);
        bvk::Mesh3D mesh = makeCube(10, 0);
        mesh.append(makeCube(10, 20));
        Part3D* part = addMesh(mesh, "pair.stl");
        ASSERT_NE(part, nullptr);
        selectOnly({part});
        doc->updateSelectionBox(false);
        host->choose(panel);
        // Setting the box must not touch the operation yet: in the first pass it still holds the 3
        // from SetUp, in the second the 20 that the first Okay wrote.
        minimum()->setValue(c.minimum);
        // The minimum reaches the operation only on Okay.
        EXPECT_EQ(op->minTriangles, c.minimum == 20 ? 3 : 20);
        // A backup box checked on another page must not make the split keep a copy.
        host->ckb_backup->setChecked(true);
        host->btn_okay->click();
        waitForJobs();
        EXPECT_EQ(op->minTriangles, c.minimum);
        const std::vector<Part3D*> subs = partsNamed(QStringLiteral("sub_pair"));
        ASSERT_EQ(subs.size(), c.subParts);
        const std::vector<Part3D*> kept = partsNamed(QStringLiteral("pair"));
        // Exactly one part may keep the old name. A backup copy would make it two.
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_NEAR(volumeOf(meshOf(kept[0])), c.subParts ? 1000.0 : 2000.0, 1e-3);
        for (Part3D* sub : subs)
            EXPECT_NEAR(volumeOf(meshOf(sub)), 1000.0, 1e-3);
        // Both passes look parts up by the same names, so everything is removed before the next
        // pass, or its counts would include leftovers.
        std::vector<int> all;
        PartsManager::partIds(all, 0);
        doc->removeParts(all);
        waitForJobs();
    }
}

TEST_F(Split3dFuncUITest, DentalLayoutShowsOnlyTheMinimumRowWhileItsOptionIsOn)
{
    // Starts from selection so that the dental layout has to switch back to topology. The radio
    // buttons are hidden afterwards, so the user could not do it.
    child<QRadioButton>(panel, "rdb_selection")->click();
    panel->useDentalLayout();
    EXPECT_TRUE(child<QRadioButton>(panel, "rdb_topology")->isChecked());
    EXPECT_GE(minimum()->minimumWidth(), 240);
    const char* hidden[] = {"rdb_topology", "rdb_selection", "lbl_subj_part", "lbl_pick_faces",
                            "btn_part",     "btn_faces_clr", "lbl_faces"};
    // Shows the row once and hides it again, so both directions are tested, while the other
    // controls have to stay hidden throughout.
    for (bool on : {false, true, false}) {
        SCOPED_TRACE(on);
        panel->showMinimumRow(on);
        EXPECT_EQ(PanelHost::shown(widget("lbl_tris")), on);
        EXPECT_EQ(PanelHost::shown(minimum()), on);
        for (const char* name : hidden)
            EXPECT_FALSE(PanelHost::shown(widget(name))) << name;
    }
}
