// The mesh editing panel: the loop list on an open box (rows, directions, select all, closing
// the box), the simplify ratio on a sphere, the questions and the select-all text.

#include "geometry/PrimitiveMeshes.h"
#include "geometry/TriangleSoup.h"
#include "operations/ModifyPart3D.h"
#include "tests/operations/ResultChecks.h"
#include "tests/ui/panels/PickBench.h"
#include "ui/panels/Modify3dFuncUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

// Drives the mesh editing page through its widgets and checks the shared operation, the part's
// mesh and the questions asked. The list rows hold real widgets, so the tests reach them through
// the tree.
class Modify3dFuncUITest : public PanelTest
{
protected:
    bvk::ModifyPart3D* op = nullptr;
    Modify3dFuncUI* panel = nullptr;
    QTreeWidget* rows = nullptr;

    void SetUp() override
    {
        PanelTest::SetUp();
        op = bvk::ModifyPart3D::instance();
        panel = addPanel<Modify3dFuncUI>(QStringLiteral("网格编辑"));
        rows = child<QTreeWidget>(panel, "trw_edges");
    }
    void TearDown() override
    {
        // The operation outlives the panel, so what a test changed is set back by hand; the
        // simplify test, for one, leaves the ratio at 0.5.
        op->clear();
        op->setPickEnabled(false);
        op->mode = 0;
        op->ratio = 0.0f;
        PanelTest::TearDown();
    }
    // The open box selected, the page chosen, loop mode on.
    Part3D* openBoxInLoopMode()
    {
        // The part is selected and the page chosen before the radio is clicked, so that the loop
        // search finds this box. Callers read the rows straight afterwards.
        Part3D* box = addMesh(openBox(0), "open.stl");
        selectOnly({box});
        host->choose(panel);
        child<QRadioButton>(panel, "rdb_fix_edges")->click();
        return box;
    }
    // Column 0 holds the check box and column 1 the direction combo. A cell with no widget, or one
    // of another class, gives null.
    QCheckBox* rowBox(int i) { return qobject_cast<QCheckBox*>(rows->itemWidget(rows->topLevelItem(i), 0)); }
    QComboBox* rowDir(int i) { return qobject_cast<QComboBox*>(rows->itemWidget(rows->topLevelItem(i), 1)); }
    // One pair per loop: first is the direction, true for the combo's index 0 (CCW), and second is
    // whether the loop is selected.
    std::vector<std::pair<bool, bool>> states() const
    {
        std::vector<std::pair<bool, bool>> out;
        op->edgeLoopStates(out);
        return out;
    }
};

TEST_F(Modify3dFuncUITest, TheOpenBoxListsOneLoopWhoseDirectionAndSelectionFollowTheRow)
{
    openBoxInLoopMode();
    ASSERT_EQ(rows->topLevelItemCount(), 1);
    ASSERT_NE(rowBox(0), nullptr);
    EXPECT_EQ(rowBox(0)->text(), QStringLiteral("0 - 孔洞边"));
    EXPECT_FALSE(rowBox(0)->isChecked());
    EXPECT_EQ(rowDir(0)->currentText(), QStringLiteral("CCW"));
    // The same check box has two roles: select all in loop mode, and multiple picking in face
    // mode, where its text differs.
    auto* multi = child<QCheckBox>(panel, "ckb_edit_multi");
    EXPECT_EQ(multi->text(), QStringLiteral("全选"));
    EXPECT_FALSE(multi->isChecked());
    // isVisibleTo asks whether the radio would show if the panel did, so the answer does not
    // depend on the panel being on screen.
    EXPECT_FALSE(child<QRadioButton>(panel, "rdb_edit_del")->isVisibleTo(panel));

    // Index 1 goes first because the row starts at 0, and setting the current index again would
    // send no signal.
    rowDir(0)->setCurrentIndex(1);
    ASSERT_EQ(states().size(), 1u);
    EXPECT_FALSE(states()[0].first);
    rowDir(0)->setCurrentIndex(0);
    EXPECT_TRUE(states()[0].first);

    rowBox(0)->click();
    EXPECT_TRUE(states()[0].second);
    rowBox(0)->click();
    EXPECT_FALSE(states()[0].second);

    // Select all ticks every row and selects every loop.
    multi->click();
    EXPECT_TRUE(rowBox(0)->isChecked());
    EXPECT_TRUE(states()[0].second);
    saveShot(panel, QStringLiteral("modify_loops"));

    child<QPushButton>(panel, "btn_fix_tips")->click();
    ASSERT_EQ(unasked->requests().size(), 1u);
    EXPECT_EQ(unasked->requests()[0].ask, DialogAsk::Message);
    EXPECT_EQ(unasked->requests()[0].text,
              QStringLiteral("执行 [ 分割边线 ] 并及时修正边线的方向，可修复所有警告\n"
                             " [ 包含内轮廓边线 ] 还可以每次只修复同一个平面上的所有内外边线"));
}

TEST_F(Modify3dFuncUITest, OkayClosesTheSelectedLoop)
{
    Part3D* box = openBoxInLoopMode();
    commitBaseline();
    // The id is kept so that the part can be looked up again once the job has finished.
    const int id = box->id;
    child<QCheckBox>(panel, "ckb_edit_multi")->click();
    child<QCheckBox>(panel, "ckb_fix_split")->setChecked(true);
    host->btn_okay->click();
    // The repair must have finished before the mesh and the list are read.
    waitForJobs();
    // A flat outer loop asks nothing.
    EXPECT_TRUE(unasked->requests().empty());
    // The split tick holds for one repair only, so Okay leaves it off.
    EXPECT_FALSE(child<QCheckBox>(panel, "ckb_fix_split")->isChecked());
    const bvk::Mesh3D& mesh = meshOf(PartsManager::findPart(uint16_t(id)));
    // The volume means something only for a closed mesh, so closure is checked first. 1000 is 10 x
    // 10 x 10.
    EXPECT_TRUE(gf_meshBoundsVolume(mesh, nullptr));
    EXPECT_NEAR(volumeOf(mesh), 1000.0, 1e-3);
    // The list follows the search after the repair: no loop is left.
    EXPECT_EQ(rows->topLevelItemCount(), 0);
}

TEST_F(Modify3dFuncUITest, AnInnerDirectionAsksBeforeStitchingAndCancelKeepsTheBox)
{
    Part3D* box = openBoxInLoopMode();
    const int id = box->id;
    const size_t faces = meshOf(box).faces.size();
    child<QCheckBox>(panel, "ckb_edit_multi")->click();
    // Index 1 turns the loop into an inner contour, the first cause named in the question. The
    // same loop at index 0 is repaired without asking.
    rowDir(0)->setCurrentIndex(1);
    host->btn_okay->click();
    waitForJobs();
    ASSERT_EQ(unasked->requests().size(), 1u);
    EXPECT_EQ(unasked->requests()[0].text,
              QStringLiteral("检测到可能的缝合异常：1.包含内轮廓边线, 2.同一边线的所有线段不在同一个平面, "
                             "3.边线未封闭。确定要继续修复吗？"));
    // The refusal leaves the faces as they were and the loop still selected, so the user can
    // correct the direction and press Okay again.
    EXPECT_EQ(meshOf(PartsManager::findPart(uint16_t(id))).faces.size(), faces);
    EXPECT_TRUE(states()[0].second);
}

TEST_F(Modify3dFuncUITest, LeavingTheLoopModeWithLoopsAsksAndOtherModesDoNot)
{
    // A second page of the same kind is there only to have somewhere to switch to.
    auto* other = addPanel<Modify3dFuncUI>(QStringLiteral("其它"));
    openBoxInLoopMode();
    host->choose(other);
    ASSERT_EQ(unasked->requests().size(), 1u);
    EXPECT_EQ(unasked->requests()[0].text, QStringLiteral("检测到操作 [ 网格编辑 ] 还未完成，是否立即点击确定？"));

    // Face mode with marks pending: nothing is asked.
    Part3D* cube = add(10, 30, "cube.stl");
    selectOnly({cube});
    host->choose(panel);
    // addFaces takes bare face numbers, so the part they belong to is set first.
    bvk::OperationState::instance().pickedPart = cube;
    op->addFaces({0, 1});
    host->choose(other);
    // Still the one request from leaving the loop mode.
    EXPECT_EQ(unasked->requests().size(), 1u);
}

TEST_F(Modify3dFuncUITest, TheDeleteQuestionComesOnlyWhenDeleting)
{
    Part3D* cube = add(10, 0, "cube.stl");
    selectOnly({cube});
    host->choose(panel);
    EXPECT_TRUE(child<QCheckBox>(panel, "ckb_edit_multi")->isChecked());
    EXPECT_EQ(child<QCheckBox>(panel, "ckb_edit_multi")->text(), QStringLiteral("多选"));
    const int id = cube->id;
    struct Row {
        const char* radio;
        bool asked;
        size_t faces; // after Okay
    };
    // Reversing asks nothing and keeps 12 faces; deleting asks and the refusal deletes nothing.
    const Row table[] = {{"rdb_edit_rvrs", false, 12}, {"rdb_edit_del", true, 12}};
    for (const Row& row : table) {
        SCOPED_TRACE(row.radio);
        child<QRadioButton>(panel, row.radio)->click();
        EXPECT_EQ(op->deleteFaces, std::string(row.radio) == "rdb_edit_del");
        // Fresh answers for each row start the request count at 0. With no reply scripted, the
        // question is refused.
        ScriptedDialogAnswers answers;
        // Looked up anew for each row, so the marks go on the part as the previous row's job left
        // it.
        bvk::OperationState::instance().pickedPart = PartsManager::findPart(uint16_t(id));
        op->addFaces({2, 3});
        host->btn_okay->click();
        waitForJobs();
        EXPECT_EQ(answers.requests().size(), row.asked ? 1u : 0u);
        if (row.asked)
            EXPECT_EQ(answers.requests()[0].text, QStringLiteral("确定要删除所有标记面吗？"));
        EXPECT_EQ(meshOf(PartsManager::findPart(uint16_t(id))).faces.size(), row.faces);
        // The marks are dropped by hand so that none carry over into the next step.
        op->faces.clear();
    }
    // Yes to the Delete key's question deletes the marked top.
    ScriptedDialogAnswers yes;
    // The reply has to be scripted before the key press that raises the question.
    yes.reply(true);
    bvk::OperationState::instance().pickedPart = PartsManager::findPart(uint16_t(id));
    op->addFaces({2, 3});
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // The key goes straight to the operation, with no window or focus involved. The delete radio
    // is still checked from the last row.
    op->keyPress(&key);
    waitForJobs();
    EXPECT_EQ(yes.requests().size(), 1u);
    // The top is two triangles, faces 2 and 3, so 12 becomes 10.
    EXPECT_EQ(meshOf(PartsManager::findPart(uint16_t(id))).faces.size(), 10u);
    saveShot(panel, QStringLiteral("modify_faces"));
}

TEST_F(Modify3dFuncUITest, SimplifyAtFiftyPercentHalvesTheSphere)
{
    bvk::TriangleSoup soup;
    ASSERT_TRUE(makeSphereMesh(soup, 20.0f, 32));
    bvk::Mesh3D sphere;
    sphere.fromTriangleSoup(soup);
    Part3D* ball = addMesh(sphere, "ball.stl");
    const int id = ball->id;
    // Counted before the job, since the same part is simplified in place.
    const size_t faces = meshOf(ball).faces.size();
    selectOnly({ball});
    host->choose(panel);
    child<QRadioButton>(panel, "rdb_mesh_easy")->click();
    EXPECT_FALSE(child<QCheckBox>(panel, "ckb_edit_multi")->isVisibleTo(panel));
    EXPECT_TRUE(child<QSpinBox>(panel, "spb_mesh_cent")->isEnabled());
    EXPECT_EQ(child<QSpinBox>(panel, "spb_mesh_cent")->value(), 50);
    saveShot(panel, QStringLiteral("modify_simplify"));
    host->btn_okay->click();
    waitForJobs();
    // The spin box holds a percentage and the operation a fraction: 50 becomes 0.5.
    EXPECT_FLOAT_EQ(op->ratio, 0.5f);
    EXPECT_TRUE(unasked->requests().empty());
    // The counts are divided as doubles, as whole numbers would give 0. Between 48 and 52 percent
    // of the faces may remain.
    EXPECT_NEAR(double(meshOf(PartsManager::findPart(uint16_t(id))).faces.size()) / double(faces), 0.5, 0.02);
}

TEST_F(Modify3dFuncUITest, SelectAllTextNamesBothWays)
{
    // True gives the select-all wording, which the box shows while unticked; false gives the
    // wording for inverting the selection.
    EXPECT_EQ(Modify3dFuncUI::selectAllText(true), QStringLiteral("全选"));
    EXPECT_EQ(Modify3dFuncUI::selectAllText(false), QStringLiteral("反选"));
}
