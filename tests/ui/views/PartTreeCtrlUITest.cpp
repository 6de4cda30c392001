// The part tree and its rows over the real layout document: import, check tally, rename, menus,
// drag and drop, per-part plans and layer counts, the mesh type dialog.

#include "foundation/UiSettings.h"
#include "foundation/WorkSettings.h"
#include "formats/MeshFileData.h"
#include "tests/ui/views/ViewFixtures.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/ParamLock.h"
#include "ui/state/AppState.h"
#include "ui/views/MeshTypeCtrlUI.h"
#include "ui/views/PartItemCtrlUI.h"
#include "ui/views/PartTreeCtrlUI.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

// Each test gets its own tree over the document that ViewTest provides. The view mode, the slice
// plan combo, the project opening flag and the application setting are globals, so they are put
// back between tests. Other globals, such as the slice thickness or the current plan name, have to
// be restored by the test that changes them.
class PartTree : public ViewTest
{
protected:
    std::unique_ptr<PartTreeCtrlUI> tree;

    void SetUp() override
    {
        // The base fixture comes first and the view mode is set before the tree is built, so the
        // tree starts in mode 0 whatever an earlier test left behind.
        ViewTest::SetUp();
        g_viewMode = 0;
        tree.reset(new PartTreeCtrlUI);
        tree->resize(400, 600);
    }
    void TearDown() override
    {
        // The tree goes first, while the globals and the base fixture it works with are still in
        // place.
        tree.reset();
        g_viewMode = 0;
        // Tests point this at a combo box that is local to their body. That box is already
        // destroyed when TearDown runs, so the pointer must not survive.
        g_slicePlanCombo = nullptr;
        gf_setProjectOpening(false);
        UiSettings::instance().dest_appl = 0;
        ViewTest::TearDown();
    }
    // Refreshed, expanded and shown, so that every row has a place.
    void rebuild()
    {
        tree->refresh(true);
        tree->expandAll();
        tree->show();
        QCoreApplication::processEvents();
    }
    // The position is in viewport coordinates. Qt gives an empty rectangle for an item inside a
    // collapsed parent, so the tree must be expanded before this is called.
    QPoint rowPos(ushort id) { return tree->visualItemRect(tree->itemOf(id)).center(); }
    // A new group holding the parts, in their order; 0 when a move is refused.
    ushort groupOf(std::initializer_list<Part3D*> parts)
    {
        // A refused move ends the loop at once, and the parts moved before it stay in the group.
        // Callers therefore check the result against 0, which is no part's id.
        Part3D* group = PartsManager::createGroup(QStringLiteral("g"));
        for (Part3D* p : parts)
            if (!doc->moveToGroup(p->id, group->id))
                return 0;
        return group->id;
    }
    std::vector<int> menuIndices(QTreeWidgetItem* item)
    {
        // The menu is rebuilt for the item and its actions are then matched by pointer against
        // indices 0 to 11. The result keeps the menu's order, and an action that matches no index
        // leaves no entry. A null item stands for empty space.
        tree->buildMenu(item);
        std::vector<int> out;
        for (QAction* a : tree->menu()->actions()) {
            for (int i = 0; i < 12; ++i) {
                if (tree->action(i) == a)
                    out.push_back(i);
            }
        }
        return out;
    }
    // Press on the source row, then hover and drop on target (empty space for 0): the drop
    // events are sent as the drag would send them. Returns whether the hover was accepted.
    bool dragRow(ushort source, ushort target)
    {
        QWidget* vp = tree->viewport();
        // The mime data is the same marker for any row, so this press is what tells the tree which
        // row is being dragged.
        press(vp, rowPos(source), Qt::LeftButton);
        // The point for empty space lies near the bottom of the 400 by 600 tree, below the few
        // rows these tests create.
        const QPoint to = target ? rowPos(target) : QPoint(200, 590);
        QMimeData data;
        data.setData(QStringLiteral("BVK_Drag"), QByteArray("BVK_Drag"));
        QDragEnterEvent enter(to, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &enter);
        QDragMoveEvent hover(to, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &hover);
        // Read before the drop is sent. The drop follows even after a refused hover, so the
        // refusal tests also prove that the drop itself changes nothing.
        const bool accepted = hover.isAccepted();
        QDropEvent drop(to, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &drop);
        return accepted;
    }
};

TEST_F(PartTree, TwoImportedFilesBecomeRowsInIdOrder)
{
    for (const char* name : {"a.stl", "b.stl"}) {
        MeshFileData data;
        data.mesh = makeCube(10, name[0] == 'a' ? 0 : 20);
        ASSERT_TRUE(data.saveMeshFile(path(name), 2));
    }
    doc->openPartFiles({path("a.stl"), path("b.stl")});
    // The import runs as a background job, and the rows can be counted only once it has ended.
    waitForJobs();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    // The ids are fixed numbers, so this relies on a document in which no part was created before
    // the import.
    EXPECT_EQ(PartTreeCtrlUI::itemPartId(tree->topLevelItem(0)), 10001);
    EXPECT_EQ(PartTreeCtrlUI::itemPartId(tree->topLevelItem(1)), 10002);
    EXPECT_EQ(tree->rowOf(10001)->lbl_name->text(), QStringLiteral("a.stl"));
    EXPECT_EQ(PartTreeCtrlUI::itemPartId(nullptr), 0);
}

TEST_F(PartTree, CheckTallyFollowsTheSelectionOfTopLevelRows)
{
    Part3D* a = add(10, 0, "a");
    Part3D* b = add(10, 20, "b");
    Part3D* c = add(10, 40, "c");
    Part3D* d = add(10, 60, "d");
    const ushort gg = groupOf({c, d});
    ASSERT_NE(gg, 0);
    const ushort ga = a->id, gb = b->id, gc = c->id, gd = d->id;
    rebuild();
    std::vector<Qt::CheckState> reported;
    QObject::connect(tree.get(), &PartTreeCtrlUI::checkChanged, [&](Qt::CheckState s) { reported.push_back(s); });
    struct Case {
        std::vector<ushort> selected;
        Qt::CheckState expected;
    };
    const Case cases[] = {
        {{}, Qt::Unchecked},
        {{ga}, Qt::PartiallyChecked},
        {{ga, gb, gc, gd}, Qt::Checked},
        {{gc}, Qt::PartiallyChecked},      // the group itself is partly checked
        {{ga, gb, gc}, Qt::PartiallyChecked},
    };
    for (const Case& k : cases) {
        // Id 0 addresses the whole document. Without this reset the fourth case would still have
        // the four parts of the third selected and would report Checked.
        PartsManager::setSelected(0, false);
        for (ushort id : k.selected)
            PartsManager::setSelected(id, true);
        // Cleared after the selection is set up, so that the single expected report is the one
        // caused by the signal below.
        reported.clear();
        emit doc->selectChanged();
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0], k.expected) << k.selected.size();
    }
    // The last case selected c but not d, so the group is partly checked, which is the state the
    // click below starts from.
    EXPECT_EQ(tree->rowOf(gg)->ckb_select->checkState(), Qt::PartiallyChecked);

    // A click on a partly checked group selects its whole subtree, never leaving it partial.
    PartItemCtrlUI* groupRow = tree->rowOf(gg);
    groupRow->ckb_select->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(PartsManager::findPart(gc)->slct && PartsManager::findPart(gd)->slct);
    EXPECT_EQ(tree->rowOf(gg)->ckb_select->checkState(), Qt::Checked);
    // The group is fully checked now, so the same click goes the other way and clears both
    // children.
    tree->rowOf(gg)->ckb_select->click();
    EXPECT_FALSE(PartsManager::findPart(gc)->slct || PartsManager::findPart(gd)->slct);
    EXPECT_EQ(tree->rowOf(gg)->ckb_select->checkState(), Qt::Unchecked);
}

TEST_F(PartTree, RenameKeepsOrAddsTheSuffix)
{
    Part3D* part = add(10, 0, "cube.stl");
    Part3D* group = PartsManager::createGroup(QStringLiteral("g"));
    const ushort partId = part->id, groupId = group->id;
    ASSERT_TRUE(doc->moveToGroup(partId, groupId));
    rebuild();
    struct Case {
        ushort id;
        const char* typed;
        const char* name;
    };
    // A part typed without a suffix gets .3d and a typed .stl is kept, while a group ends in .asm
    // whatever was typed. The cases run in order on the same part, so it is called wheel.stl when
    // the loop ends.
    const Case cases[] = {
        {partId, "wheel", "wheel.3d"},
        {partId, "wheel.stl", "wheel.stl"},
        {groupId, "wheel.stl", "wheel.asm"},
    };
    for (const Case& k : cases) {
        // The part sits inside the group, so its row has a position only while the group is open.
        // Expanding in each round keeps the press valid even if the last rename rebuilt the rows.
        tree->expandAll();
        // The right press chooses the row that the menu actions work on; action 0 is then
        // triggered directly, without opening the menu.
        press(tree->viewport(), rowPos(k.id), Qt::RightButton);
        ScriptedDialogAnswers answers;
        answers.reply(true, QString::fromUtf8(k.typed));
        tree->action(0)->trigger();
        EXPECT_EQ(PartsManager::findPart(k.id)->name, QString::fromUtf8(k.name)) << k.typed;
        const Part3D* p = PartsManager::findPart(k.id);
        // The label shows the display name built with the copy number, which need not equal the
        // stored name.
        EXPECT_EQ(tree->rowOf(k.id)->lbl_name->text(), p->displayName(p->copyNo));
    }
    // A cancelled dialog changes nothing.
    ScriptedDialogAnswers answers;
    answers.reply(false);
    tree->expandAll();
    press(tree->viewport(), rowPos(partId), Qt::RightButton);
    tree->action(0)->trigger();
    // This is the name left by the second case above, so the cancelled dialog kept it.
    EXPECT_EQ(PartsManager::findPart(partId)->name, QStringLiteral("wheel.stl"));
}

TEST_F(PartTree, MenuOffersTheActionsOfTheRowKind)
{
    Part3D* mesh = add(10, 0, "m");
    Part3D* inner = add(10, 20, "i");
    Part3D* group = PartsManager::createGroup(QStringLiteral("g"));
    ASSERT_TRUE(doc->moveToGroup(inner->id, group->id));
    const ushort meshId = mesh->id, groupId = group->id;
    rebuild();
    using V = std::vector<int>;
    // A group's menu lacks actions 5 and 4, which a mesh row has, and empty space keeps only
    // action 6.
    EXPECT_EQ(menuIndices(tree->itemOf(meshId)), (V{2, 0, 1, 5, 4, 6}));
    EXPECT_EQ(menuIndices(tree->itemOf(groupId)), (V{2, 0, 1, 6}));
    EXPECT_EQ(menuIndices(nullptr), (V{6}));
    // A copied part is offered for pasting, from empty space too.
    press(tree->viewport(), rowPos(meshId), Qt::RightButton);
    tree->action(2)->trigger();
    // Action 3 appears only after something was copied, here even with no row under the menu.
    EXPECT_EQ(menuIndices(nullptr), (V{3, 6}));
    tree->action(3)->trigger();
    waitForJobs();
    // The mesh, the inner part, the group and the pasted copy make four.
    EXPECT_EQ(PartsManager::parts().size(), 4u);
    g_viewMode = 1;
    EXPECT_EQ(menuIndices(tree->itemOf(meshId)), (V{9, 6}));
    EXPECT_EQ(tree->action(9)->text(), QStringLiteral("重置"));
}

TEST_F(PartTree, DropsIntoTheOwnSubtreeAreRefusedAndOthersMove)
{
    Part3D* a = add(10, 0, "a");
    Part3D* b = add(10, 20, "b");
    Part3D* c = add(10, 40, "c");
    const ushort ia = a->id, ib = b->id, ic = c->id;
    // Each group is filled at once: a move removes the groups it finds empty.
    const ushort i1 = PartsManager::createGroup(QStringLiteral("g1"))->id;
    ASSERT_TRUE(doc->moveToGroup(ia, i1));
    const ushort i2 = PartsManager::createGroup(QStringLiteral("g2"))->id;
    ASSERT_TRUE(doc->moveToGroup(ib, i2));
    ASSERT_TRUE(doc->moveToGroup(i2, i1)); // g1 > {a, g2 > {b}}
    ASSERT_TRUE(doc->moveToGroup(ic, i1));
    rebuild();
    // Three parts and two groups, so five entries; the refused drops below must leave this number
    // alone.
    const int rows = int(PartsManager::parts().size());
    // The panel with its three levels, kept for a look.
    QDir().mkpath(QStringLiteral(LAM_SHOTS_DIR));
    const QString shot = QDir(QStringLiteral(LAM_SHOTS_DIR)).filePath(QStringLiteral("part_tree.png"));
    EXPECT_TRUE(tree->grab().save(shot));
    std::printf("screenshot: %s\n", qPrintable(shot));

    // Onto its own row and onto a row in its own subtree.
    EXPECT_FALSE(dragRow(i1, i1));
    EXPECT_FALSE(dragRow(i1, ib));
    // The document refuses the move as well, not just the tree. g2 lies inside g1, so putting g1
    // into g2 would close a loop of parents.
    EXPECT_FALSE(doc->moveToGroup(i1, i2));
    EXPECT_EQ(PartsManager::findPart(i1)->root.id, 0);
    EXPECT_EQ(PartsManager::findPart(i2)->root.id, i1);
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(int(PartsManager::parts().size()), rows);

    // Onto another group: the part joins it.
    EXPECT_TRUE(dragRow(ia, i2));
    // g1 now holds g2 and c, and g2 holds b and a. Moving c out afterwards leaves neither group
    // empty, so both remain.
    EXPECT_EQ(PartsManager::findPart(ia)->root.id, i2);
    ASSERT_NE(tree->itemOf(ia), nullptr);
    EXPECT_EQ(PartTreeCtrlUI::itemPartId(tree->itemOf(ia)->parent()), i2);
    // Onto empty space: top level.
    tree->expandAll();
    EXPECT_TRUE(dragRow(ic, 0));
    EXPECT_EQ(PartsManager::findPart(ic)->root.id, 0);
    EXPECT_EQ(tree->itemOf(ic)->parent(), nullptr);
}

TEST_F(PartTree, DeleteRemovesOnlyThePressedPartWithoutAsking)
{
    Part3D* a = add(10, 0, "a");
    Part3D* b = add(10, 20, "b");
    const ushort ia = a->id, ib = b->id;
    rebuild();
    // A row that outlives the refresh, as one reached by a queued call could.
    auto stale = std::make_unique<PartItemCtrlUI>();
    stale->setPart(a);
    press(tree->viewport(), rowPos(ia), Qt::RightButton);
    // No reply is scripted. The answers object is here to record requests, and an empty list
    // proves that no dialog was raised.
    ScriptedDialogAnswers answers;
    tree->action(1)->trigger();
    waitForJobs();
    EXPECT_TRUE(answers.requests().empty());
    EXPECT_EQ(PartsManager::findPart(ia), nullptr);
    EXPECT_NE(PartsManager::findPart(ib), nullptr);
    EXPECT_EQ(tree->itemOf(ia), nullptr);
    // A row that outlived its part finds nothing and touches nothing.
    EXPECT_EQ(stale->part(), nullptr);
    stale->updateRow();
    stale->syncSelect();
    stale->execClickHide_();
    stale->execClickSelect_(true);
    EXPECT_EQ(stale->checkState(), 0);
}

// Adds nothing to the fixture; it gives the tests of single rows their own suite name.
class PartRow : public PartTree
{
};

TEST_F(PartRow, SliceViewsShowTheLayerCountAndNeverDivideByZero)
{
    Part3D* part = add(10, 0, "p");
    g_viewMode = 1;
    // The slice settings are shared by the whole process and TearDown does not restore them, so
    // the test does.
    const int saved = SliceSettings::instance().thickness;
    PartItemCtrlUI row;
    struct Case {
        int thick;
        const char* text;
    };
    // The part is 10 high and the thickness counts in thousandths of that unit: 10000 / 30 gives
    // 333 whole layers and 10000 / 50 gives 200. A thickness of 0 leaves the label empty.
    for (const Case& k : {Case{30, "333"}, Case{50, "200"}, Case{0, ""}}) {
        SliceSettings::instance().thickness = k.thick;
        row.setPart(part);
        EXPECT_EQ(row.lbl_thick_layer->text(), QString::fromUtf8(k.text)) << k.thick;
    }
    SliceSettings::instance().thickness = saved;
    // The row is never shown, so isVisible would be false in both modes. isHidden tells whether
    // the button itself was hidden.
    EXPECT_TRUE(row.btn_show->isHidden());
    g_viewMode = 0;
    row.updateRow();
    EXPECT_FALSE(row.btn_show->isHidden());
}

TEST_F(PartRow, ProjectPlansAreNeverChosenByHand)
{
    QComboBox main;
    // Adding items to an empty combo box selects the first one, so plan A is the main plan. The
    // last check of this test relies on it.
    main.addItems({QStringLiteral("plan A"), QStringLiteral("plan B"), QStringLiteral("#proj")});
    g_slicePlanCombo = &main;
    g_viewMode = 1;
    Part3D* part = add(10, 0, "p");
    part->param = QStringLiteral("plan A");
    PartItemCtrlUI row;
    row.setPart(part);
    EXPECT_EQ(row.cmb_param->currentText(), QStringLiteral("plan A"));
    EXPECT_FALSE(row.ckb_select->isChecked());

    for (bool loading : {false, true}) {
        gf_setProjectOpening(loading);
        ScriptedDialogAnswers answers;
        row.cmb_param->setCurrentIndex(2);
        // Setting the index from code does not count as the user's choice, so the handler is
        // called by hand. One request after both calls shows that the index change alone asked
        // nothing.
        row.execChangeParam_(2);
        EXPECT_EQ(part->param, QStringLiteral("plan A"));
        EXPECT_EQ(row.cmb_param->currentText(), QStringLiteral("plan A"));
        // The choice is taken back in both rounds, but while a project is opening this happens
        // without a message.
        ASSERT_EQ(answers.requests().size(), loading ? 0u : 1u);
        if (!loading) {
            EXPECT_EQ(answers.requests()[0].text, QStringLiteral("无法手动修改工程参数设置！"));
        }
    }
    row.cmb_param->setCurrentIndex(1);
    row.execChangeParam_(1);
    EXPECT_EQ(part->param, QStringLiteral("plan B"));
    // A plan the main combo does not list becomes the main plan.
    part->param = QStringLiteral("gone");
    row.updateRow();
    EXPECT_EQ(part->param, QStringLiteral("plan A"));
}

// A job that reads the plans under the scene lock (the layout save and the slicer's plan lookup
// do) while a row, a group's row and the menu change plans. The job holds the lock a while and
// reads the plans twice: a change between the reads is a write that did not wait for the lock.
// (The race checker cannot see it: QString's copy assignment runs in uninstrumented Qt code.)
TEST_F(PartRow, PlanChangesWaitForAJobReadingThePlans)
{
    QComboBox main;
    main.addItems({QStringLiteral("plan A"), QStringLiteral("plan B")});
    g_slicePlanCombo = &main;
    g_viewMode = 1;
    // TearDown does not restore this global, so it is saved here and put back at the end.
    const QString savedPlan = g_slicePlanName;
    g_slicePlanName = QStringLiteral("plan A");
    Part3D* single = add(10, 0, "a");
    Part3D* b = add(10, 20, "b");
    Part3D* c = add(10, 40, "c");
    const ushort ig = groupOf({b, c});
    ASSERT_NE(ig, 0);
    const ushort ia = single->id, ib = b->id, ic = c->id;
    for (ushort id : {ia, ib, ic, ig})
        PartsManager::findPart(id)->param = QStringLiteral("plan A");
    rebuild();
    press(tree->viewport(), rowPos(ia), Qt::RightButton); // the menu's row

    std::atomic<bool> stop{false};
    std::atomic<int> holds{0};
    std::atomic<int> torn{0};
    // The job uses this function's locals by reference, so it must have ended before the test
    // returns. Setting stop and then waiting for the jobs ensures that.
    ASSERT_TRUE(gf_startBackgroundJob([&] {
        const auto plans = [] {
            QStringList out;
            PartsManager::forEachPart(0, [&out](Part3D* p) { out << p->param; });
            return out;
        };
        while (!stop) {
            {
                std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
                const QStringList before = plans();
                // Counted after the first read and inside the lock. Whoever sees the number change
                // knows that the job has its reference reading and still has the 40 ms wait ahead.
                ++holds;
                QThread::msleep(40);
                if (plans() != before)
                    ++torn;
            }
            // The pause outside the lock gives a waiting plan change the chance to take it.
            QThread::msleep(2);
        }
    }));
    // Each action starts while the job holds the lock.
    const auto duringAHold = [&holds] {
        const int from = holds;
        while (holds == from)
            QThread::yieldCurrentThread();
    };
    duringAHold();
    PartItemCtrlUI* rowA = tree->rowOf(ia);
    rowA->cmb_param->setCurrentIndex(1);
    rowA->execChangeParam_(1);
    duringAHold();
    PartItemCtrlUI* rowG = tree->rowOf(ig);
    rowG->cmb_param->setCurrentIndex(1);
    rowG->execChangeParam_(1); // the group's plan goes through the tree to its subtree
    duringAHold();
    tree->execTriggerParam_(); // the menu's "current plan", back to plan A
    // A further hold can begin only after the previous one made its second read, so the last
    // change is covered by a full comparison too.
    duringAHold();
    stop = true;
    waitForJobs();

    EXPECT_EQ(torn, 0);
    EXPECT_EQ(PartsManager::findPart(ia)->param, QStringLiteral("plan A"));
    EXPECT_EQ(tree->rowOf(ia)->cmb_param->currentText(), QStringLiteral("plan A"));
    for (ushort id : {ig, ib, ic})
        EXPECT_EQ(PartsManager::findPart(id)->param, QStringLiteral("plan B")) << id;
    EXPECT_EQ(tree->rowOf(ib)->cmb_param->currentText(), QStringLiteral("plan B"));
    g_slicePlanName = savedPlan;
}

TEST_F(PartRow, AcceptsDropTable)
{
    Part3D* top = add(10, 0, "top");
    Part3D* support = add(10, 20, "support");
    Part3D* tool = add(10, 40, "tool");
    ASSERT_TRUE(doc->moveToGroup(support->id, top->id));
    ASSERT_TRUE(doc->moveToGroup(tool->id, top->id));
    // Marked only after the move, so that support and tool differ in this flag alone when the
    // table compares them.
    tool->tool = 1;
    struct Case {
        Part3D* part;
        int view;
        int appl;
        bool accepts;
    };
    // In view 0 a top-level part accepts drops. Its child support does so only with application 3,
    // and the tool child in neither case. View 1 refuses even the top part.
    const Case cases[] = {
        {top, 0, 0, true},      {support, 0, 0, false}, {tool, 0, 0, false},
        {support, 0, 3, true},  {tool, 0, 3, false},    {top, 1, 0, false},
    };
    for (const Case& k : cases) {
        g_viewMode = k.view;
        UiSettings::instance().dest_appl = int8_t(k.appl);
        PartItemCtrlUI row;
        row.setPart(k.part);
        EXPECT_EQ(row.acceptsDrop(), k.accepts) << k.part->id << " " << k.view << " " << k.appl;
    }
    PartItemCtrlUI empty;
    EXPECT_FALSE(empty.acceptsDrop());
}

class MeshTypeDialog : public PartTree
{
protected:
    // Runs editType, answering the modal dialog with OK after setting the options by clicks.
    int edit(uchar& type, ushort id, const std::function<void(MeshTypeCtrlUI*)>& choose)
    {
        MeshTypeCtrlUI* dialog = MeshTypeCtrlUI::instance(nullptr);
        // Queued before editType is called, because that call blocks until the dialog closes. The
        // timer fires inside the dialog's own event loop, makes the choice and presses OK.
        QTimer::singleShot(0, dialog, [dialog, choose] {
            choose(dialog);
            dialog->btn_okay->click();
        });
        return dialog->editType(type, id);
    }
};

TEST_F(MeshTypeDialog, OptionsImplyTheLowerOnes)
{
    MeshTypeCtrlUI* d = MeshTypeCtrlUI::instance(nullptr);
    struct Case {
        QCheckBox* box;
        bool check;
        int index;
    };
    // The dialog is one shared instance that keeps its state between tests, so the starting point
    // is set explicitly.
    d->cmb_type->setCurrentIndex(0);
    EXPECT_FALSE(d->ckb_offset->isChecked() || d->ckb_hatch->isChecked() || d->ckb_bool->isChecked());
    // Each case continues from the one before. Unchecking from the top walks the index from 3 down
    // to 0, and then checking hatch alone gives 2, because offset is switched on with it.
    const Case cases[] = {{d->ckb_bool, true, 3}, {d->ckb_bool, false, 2}, {d->ckb_hatch, false, 1},
                          {d->ckb_offset, false, 0}, {d->ckb_hatch, true, 2}};
    for (const Case& k : cases) {
        // A click toggles the box, so it is sent only when the state differs. setChecked would not
        // emit clicked as a user's click does.
        if (k.box->isChecked() != k.check)
            k.box->click();
        EXPECT_EQ(d->cmb_type->currentIndex(), k.index) << k.box->objectName().toStdString();
    }
    EXPECT_TRUE(d->ckb_offset->isChecked());
    // Hatch needs offset, so offset is locked while hatch is checked.
    EXPECT_FALSE(d->ckb_offset->isEnabled());
    EXPECT_STREQ(gf_meshTypeIcon(3), "part_hyper");
    EXPECT_STREQ(gf_meshTypeIcon(5), "");
}

TEST_F(MeshTypeDialog, SharedCopiesAreAskedAboutOnlyOnAChange)
{
    Part3D* part = add(10, 0, "p");
    const ushort id = part->id;
    // The identity matrix leaves the copy in the original's place; what matters here is that both
    // share one mesh.
    doc->copyPart(id, bvk::Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    waitForJobs();
    ASSERT_EQ(PartsManager::partsSharingMesh(id).size(), 2u);
    auto toSolid = [](MeshTypeCtrlUI* d) { d->cmb_type->setCurrentIndex(3); };
    auto toShell = [](MeshTypeCtrlUI* d) { d->cmb_type->setCurrentIndex(1); };

    uchar five = 5; // an odd value shows by its bits
    {
        ScriptedDialogAnswers answers;
        EXPECT_EQ(edit(five, id, [](MeshTypeCtrlUI* d) {
            EXPECT_EQ(d->cmb_type->currentText(), QStringLiteral("实心"));
            EXPECT_TRUE(d->ckb_hatch->isChecked());
        }), 1);
        // OK writes back the value of the shown type: 5 was displayed as the highest type, whose
        // value is 7, so the odd value is gone.
        EXPECT_EQ(five, 7);
    }
    uchar type = 7;
    {
        ScriptedDialogAnswers answers;
        // Type 7 is already the entry at index 3, so nothing changes. The result is 0 and no
        // question is asked, although two parts share the mesh.
        EXPECT_EQ(edit(type, id, toSolid), 0);
        EXPECT_TRUE(answers.requests().empty());
    }
    {
        ScriptedDialogAnswers answers;
        answers.reply(false);
        // Answering no still changes the type passed in, from 7 to 1, and the result 1 stands for
        // this part alone.
        EXPECT_EQ(edit(type, id, toShell), 1);
        EXPECT_EQ(type, 1);
        EXPECT_EQ(answers.requests().size(), 1u);
    }
    {
        ScriptedDialogAnswers answers;
        answers.reply(true);
        // A fresh 7 is needed because type is 1 by now, and choosing index 1 again would be no
        // change and raise no question.
        uchar t = 7;
        // Answering yes gives 2, and editType itself has then set the tag of the parts that share
        // the mesh, as the loop checks.
        EXPECT_EQ(edit(t, id, toShell), 2);
        for (int other : PartsManager::partsSharingMesh(id))
            EXPECT_EQ(PartsManager::findPart(uint16_t(other))->tag, 1);
    }
}

} // namespace
