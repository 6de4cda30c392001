// The function tool with its real panels: every id opens its page with its title and the host
// buttons its panel asks for, the collision, hash and merge pages, the split request, the dental
// automatic steps, and the operation ending on hide only once a running job has finished.

#include "tests/ui/views/ViewFixtures.h"

#include "foundation/WorkSettings.h"
#include "operations/MergePart3D.h"
#include "scene/OperationScene.h"
#include "ui/kit/AutoProcessRun.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/StackWidgetUI.h"
#include "ui/views/Function3dToolUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// The tool is built after the base set-up and destroyed before the base tear-down, so its whole
// life lies inside the layout that ViewTest provides.
class FunctionTool : public ViewTest
{
protected:
    std::unique_ptr<Function3dToolUI> tool;
    // Belongs to the fixture object, so it exists before SetUp builds the tool and outlives it; a
    // test reads what was asked through requests().
    ScriptedDialogAnswers dialogs;

    void SetUp() override
    {
        ViewTest::SetUp();
        tool = std::make_unique<Function3dToolUI>();
        // Qt reports the children of a hidden window as not visible, so without this the
        // isVisible() checks on the buttons would say nothing.
        tool->show();
    }
    void TearDown() override
    {
        tool.reset();
        ViewTest::TearDown();
    }
    const Function3dToolUI::Form& ui() const { return tool->form(); }
    // Names the page by its object name, so the tests do not depend on the order of the pages in
    // the stack.
    QString shownPage() const { return ui().stkw_funcs->currentWidget()->objectName(); }
};

TEST_F(FunctionTool, OpensOnThePackingPanelWithOkayAndClose)
{
    // No openFunction call comes first: this is the state the constructor alone leaves.
    EXPECT_EQ(shownPage(), QStringLiteral("tab_place_pack"));
    EXPECT_TRUE(ui().btn_okay->isVisible());
    EXPECT_TRUE(ui().btn_close->isVisible());
    EXPECT_FALSE(ui().btn_cancel->isVisible());
    EXPECT_FALSE(ui().btn_update->isVisible());
    EXPECT_FALSE(ui().wgt_menu->isVisible());
    EXPECT_FALSE(ui().gpb_menu->isVisible());
    EXPECT_EQ(tool->fixedWidth(), 560);
}

TEST_F(FunctionTool, RepairPageScreenshotShowsItsPanel)
{
    tool->openFunction(14);
    ASSERT_EQ(shownPage(), QStringLiteral("tab_edit_repair"));
    QDir().mkpath(QStringLiteral(LAM_SHOTS_DIR));
    const QImage shot = tool->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // Holds at a device pixel ratio of 1, since grab() returns an image scaled by that ratio.
    EXPECT_EQ(shot.size(), tool->size());
    ASSERT_TRUE(shot.save(QDir(QStringLiteral(LAM_SHOTS_DIR)).filePath(QStringLiteral("function_tool_repair.png")), "PNG"));
}

// One row of the table below. The close button has no flag because it is expected exactly when
// cancel is not: row 38, all zeros, hides okay and still shows close.
struct OpenCase {
    int id;
    const char* page;
    const char* title;
    bool okay, cancel, update, backup;
};

TEST_F(FunctionTool, EveryIdShowsItsPageTitleAndHostButtons)
{
    // The rows run in order on one tool, so they also check that a page takes back what the one
    // before it showed: 11 shows update, and 10 right after it has to hide it again.
    const OpenCase cases[] = {
        {31, "tab_place_adjust", "旋转调整", 1, 0, 0, 0},   {32, "tab_place_hash", "散列摆放", 1, 0, 0, 0},
        {3, "tab_place_pack", "自动排样", 1, 0, 0, 0},      {17, "tab_place_scaffold", "支架处理", 1, 0, 0, 0},
        {4, "tab_place_align", "对齐摆放", 1, 1, 0, 0},     {39, "tab_geom_count", "统计个数", 1, 0, 0, 0},
        {38, "tab_geom_preview", "透视检查", 0, 0, 0, 0},   {41, "tab_geom_collide", "碰撞检测", 1, 0, 0, 0},
        {12, "tab_geom_measure", "几何测量", 0, 0, 0, 0},   {40, "tab_geom_detail", "预估质量", 1, 0, 0, 0},
        {7, "tab_make_clip", "平面裁剪", 1, 0, 0, 1},       {14, "tab_edit_repair", "拓扑修复", 1, 0, 1, 0},
        {15, "tab_edit_stretch", "快速拉伸", 1, 1, 0, 0},   {13, "tab_edit_modify", "编辑网格", 1, 0, 0, 0},
        {35, "tab_make_create", "创建零件", 1, 0, 0, 0},    {36, "tab_make_merge", "合并零件", 1, 0, 0, 1},
        {18, "tab_make_split", "拓扑分裂", 1, 0, 0, 0},     {37, "tab_edit_hollow", "网格镂空", 1, 0, 0, 1},
        {16, "tab_edit_shoes", "鞋模镂空", 1, 0, 0, 1},     {6, "tab_bool_operate", "布尔运算", 1, 1, 0, 1},
        {19, "tab_bool_exfoliate", "特征剥离", 1, 1, 0, 0}, {8, "tab_bool_drill", "表面打孔", 1, 0, 1, 1},
        {11, "tab_bool_label", "打印标签", 1, 1, 1, 0},     {10, "tab_bool_fortify", "添加拉杆", 1, 1, 0, 0},
        {5, "tab_copy_array", "阵列复制", 1, 0, 0, 0},      {33, "tab_copy_mirror", "镜像复制", 1, 0, 0, 0},
        {9, "tab_copy_extract", "抽取曲面", 1, 1, 1, 0},    {34, "tab_copy_study", "参数测试", 1, 0, 0, 0},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.id);
        // A new spy for each row, so a title left by the previous row cannot satisfy the check.
        // Just the last title counts; the tool may send more than one.
        QSignalSpy titles(tool.get(), &ToolUI_Interface::changeTitle);
        tool->openFunction(c.id);
        EXPECT_EQ(shownPage(), QLatin1String(c.page));
        ASSERT_FALSE(titles.isEmpty());
        EXPECT_EQ(titles.back().front().toString(), QString::fromUtf8(c.title));
        EXPECT_EQ(bvk::OperationState::instance().title, QString::fromUtf8(c.title));
        EXPECT_EQ(ui().btn_okay->isVisible(), c.okay);
        EXPECT_EQ(ui().btn_cancel->isVisible(), c.cancel);
        EXPECT_EQ(ui().btn_close->isVisible(), !c.cancel);
        EXPECT_EQ(ui().btn_update->isVisible(), c.update);
        EXPECT_EQ(ui().ckb_backup->isVisible(), c.backup);
    }
    // Ids outside the table leave the shown page alone.
    for (int id : {0, 1, 2, 20, 25, 30, 42}) {
        SCOPED_TRACE(id);
        tool->openFunction(id);
        // 34 was the last row opened above, so its page is the one that has to stay.
        EXPECT_EQ(shownPage(), QStringLiteral("tab_copy_study"));
    }
}

TEST_F(FunctionTool, AGroupKeepsItsChoiceAndTheFirstCheckedInBindingOrderWins)
{
    tool->openFunction(8); // drill
    tool->openFunction(3);
    // The packing page is shown in between, so the click can reach the drill page only through the
    // choice its group kept.
    ui().btn_bool->click();
    EXPECT_EQ(shownPage(), QStringLiteral("tab_bool_drill"));
    tool->openFunction(11);
    tool->openFunction(5);
    // Opening 11 replaced that choice, so the same button now leads to the label page and no
    // longer to the drill.
    ui().btn_bool->click();
    EXPECT_EQ(shownPage(), QStringLiteral("tab_bool_label"));
}

TEST_F(FunctionTool, CollisionCheckWithOnePartFindsNone)
{
    Part3D* box = addMesh(makeCube(10.0f), "box.stl");
    selectOnly({box});
    tool->openFunction(41);
    ui().btn_okay->click();
    // No reply is scripted: the result is a message, and the test just reads it from the recorded
    // requests.
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(dialogs.requests().front().text, QStringLiteral("未检测到碰撞干涉"));
    EXPECT_EQ(dialogs.requests().front().type, 0);
}

TEST_F(FunctionTool, HashPageArrangesTwoBoxesWithTheTypedGap)
{
    Part3D* a = addMesh(makeCube(10.0f), "a.stl");
    Part3D* b = addMesh(makeCube(10.0f), "b.stl");
    selectOnly({a, b});
    doc->waitForPass();
    tool->openFunction(32);
    // form() gives const access, so the cast lets the test set the value as a user would type it.
    const_cast<QDoubleSpinBox*>(ui().spb_hash_dist)->setValue(7.0);
    ui().btn_okay->click();
    doc->waitForPass();
    // One column beside the platform: the same x, the typed gap between them along y.
    Part3D* first = a->box.y0 < b->box.y0 ? a : b;
    // Which box comes first is left open, so the two are sorted by y before the gap is measured.
    Part3D* second = first == a ? b : a;
    // Measured from the far side of one to the near side of the other: a first box ending at y 10
    // needs the second to start at 17.
    EXPECT_NEAR(second->box.y0 - first->box.y1, 7.0f, 1e-3f);
    EXPECT_NEAR(second->box.x0, first->box.x0, 1e-3f);
    // Two parts are moved, yet the whole arrangement adds a single snapshot.
    EXPECT_EQ(snapshots(), 1);
}

TEST_F(FunctionTool, MergePageSetsTheOptionFromTheScope)
{
    tool->openFunction(36);
    ASSERT_EQ(ui().cmb_merge_option->count(), 2);
    EXPECT_EQ(ui().cmb_merge_option->itemText(0), QStringLiteral("仅限支撑"));
    EXPECT_EQ(ui().cmb_merge_option->itemText(1), QStringLiteral("零件+支撑"));
    // The option sits in a shared instance. Running index 1 and then 0 shows that the second run
    // replaces the 3 left by the first with 1.
    for (int index : {1, 0}) {
        const_cast<QComboBox*>(ui().cmb_merge_option)->setCurrentIndex(index);
        ui().btn_okay->click();
        waitForJobs();
        EXPECT_EQ(bvk::MergePart3D::instance()->option, index == 1 ? 3 : 1);
    }
}

TEST_F(FunctionTool, AutoStepsChooseTheirFunctionAndAlwaysReportDone)
{
    DentSettings& dent = AutoProcessRun::state();
    // The state is shared by the whole program, so it is copied here and put back at the end. The
    // checks between are EXPECT, which lets a failing test still reach that line.
    const DentSettings saved = dent;
    QSignalSpy done(tool.get(), &Function3dToolUI::autoProcDone);
    dent.exec_layt = true;
    dent.exec_pack = false;
    dent.fix_mesh = true;
    // With layout on and fix_mesh set, step 4 leads to the repair page.
    dent.step = 4;
    tool->runAutoStep();
    waitForJobs();
    EXPECT_EQ(shownPage(), QStringLiteral("tab_edit_repair"));
    EXPECT_EQ(done.count(), 1);

    // With layout and packing both off, step 3 has nothing to choose: the page stays as it was,
    // but the step is still reported.
    dent.exec_layt = false;
    dent.step = 3;
    tool->runAutoStep();
    EXPECT_EQ(shownPage(), QStringLiteral("tab_edit_repair")) << "nothing chosen";
    // Counted with no wait after the call, so the signal has to come before runAutoStep returns.
    EXPECT_EQ(done.count(), 2);
    dent = saved;
}

TEST_F(FunctionTool, SplitRequestRunsTheSplitPanelWhateverPageIsShown)
{
    tool->openFunction(14);
    // Asked for while the repair page is open; the request must not switch the page to the split
    // panel.
    tool->splitPickedParts();
    waitForJobs();
    EXPECT_EQ(shownPage(), QStringLiteral("tab_edit_repair"));
}

TEST_F(FunctionTool, HidingWhileABackgroundJobRunsEndsTheOperationOnlyAfterIt)
{
    // Measuring is used because it sets the operation type, which makes the end of the operation
    // observable.
    tool->openFunction(12);
    ASSERT_EQ(bvk::currentOperationType, bvk::FUNC_MEASURE);
    std::atomic<bool> release{false};
    ASSERT_TRUE(startHeldJob(release));
    tool->hide();
    // Lets the event loop run for a while, so an operation ended too early would show up in the
    // next check.
    QTest::qWait(60);
    EXPECT_EQ(bvk::currentOperationType, bvk::FUNC_MEASURE) << "not torn down under the running job";
    release = true;
    waitForJobs();
    // The operation may end a little after the job does, through the event loop. The wait is
    // bounded at 200 rounds of 10 ms, so a failure ends after about two seconds.
    for (int i = 0; i < 200 && bvk::currentOperationType != 0; ++i)
        QTest::qWait(10);
    EXPECT_EQ(bvk::currentOperationType, 0);
}

} // namespace
