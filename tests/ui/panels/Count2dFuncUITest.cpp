// The count panel on three cubes: the walk from part to part, a 0 entry, the end of the walk and
// a deletion while the panel is shown.

#include "operations/CountPart3D.h"
#include "tests/ui/panels/PanelBench.h"
#include "ui/panels/Count2dFuncUI.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTreeWidget>

// Drives the count panel through its own widgets over three cubes: typing a number and pressing
// Next stores it on the current part and moves the selection on. The tests then compare three
// views of one state: the panel's text fields, the single selected part and the count kept on the
// Part3D. Choosing the page makes CountPart3D the current operation, and choosing another page
// ends that.
class Count2dFuncUITest : public PanelTest
{
protected:
    Count2dFuncUI* panel = nullptr;
    std::vector<Part3D*> cubes;

    void SetUp() override
    {
        PanelTest::SetUp();
        for (float x : {0.0f, 20.0f, 40.0f})
            cubes.push_back(add(10, x, "cube.stl"));
        // The cubes come before the panel, so its list can be expected to hold three rows from the
        // start.
        panel = addPanel<Count2dFuncUI>(QStringLiteral("计数"));
    }
    QString text(const char* name) { return child<QLineEdit>(panel, name)->text(); }
    QSpinBox* spin() { return child<QSpinBox>(panel, "spb_count"); }
    void next(int value)
    {
        spin()->setValue(value);
        child<QPushButton>(panel, "btn_next")->click();
    }
    // Returns the id of the one selected part, 0 when none is selected and -1 when several are, so
    // a stray double selection cannot pass for an empty one.
    static int selectedId()
    {
        std::vector<int> ids;
        PartsManager::partIds(ids, bvk::FilterSelected | bvk::FilterTopMesh);
        return ids.size() == 1 ? ids.front() : (ids.empty() ? 0 : -1);
    }
};

TEST_F(Count2dFuncUITest, TheWalkCountsPartByPart)
{
    expectPageRows({{panel, "count", true, false, false, false}});
    EXPECT_EQ(panel->sizeHint().height(), 190);
    EXPECT_EQ(child<QPushButton>(panel, "btn_next")->shortcut(), QKeySequence(QStringLiteral("Return")));
    EXPECT_EQ(child<QTreeWidget>(panel, "trw_parts")->topLevelItemCount(), 3);
    EXPECT_EQ(text("txt_total"), QStringLiteral("0/3"));
    // Despite its name, txt_remain holds the sum of the counts entered so far, here 5, 5, 7 and
    // then 10.
    EXPECT_EQ(text("txt_remain"), QStringLiteral("0"));
    EXPECT_EQ(selectedId(), cubes[0]->id);

    struct Step {
        int value;
        const char* total;
        const char* sum;
        int selected; // index into cubes, -1 none
    };
    const Step steps[] = {
        {5, "1/3", "5", 1},
        {0, "1/3", "5", 1}, // a 0 entry stores nothing: the same part stays current
        {2, "2/3", "7", 2},
        {3, "3/3", "10", -1},
    };
    // The steps build on each other, so their order matters: the 0 leaves cubes[1] current, and
    // the 2 that follows lands there.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        next(s.value);
        EXPECT_EQ(text("txt_total"), QString::fromLatin1(s.total));
        EXPECT_EQ(text("txt_remain"), QString::fromLatin1(s.sum));
        EXPECT_EQ(selectedId(), s.selected < 0 ? 0 : int(cubes[size_t(s.selected)]->id));
    }
    EXPECT_EQ(cubes[0]->count, 5);
    EXPECT_EQ(cubes[1]->count, 2);
    EXPECT_EQ(cubes[2]->count, 3);
    // Stops here on an empty list, since the next line would otherwise ask for message -1.
    ASSERT_GE(messages->count(), 1);
    EXPECT_EQ(messages->text(messages->count() - 1), QStringLiteral("所有零件已经完成计数"));
    EXPECT_FALSE(messages->isError(messages->count() - 1));
    // Return again repeats the notice.
    messages->clear();
    next(0);
    ASSERT_EQ(messages->count(), 1);
    EXPECT_EQ(messages->text(0), QStringLiteral("所有零件已经完成计数"));
}

TEST_F(Count2dFuncUITest, ClickingACountedPartReplacesItsCount)
{
    host->choose(panel);
    next(5);
    QTreeWidget* tree = child<QTreeWidget>(panel, "trw_parts");
    // Emits the tree's signal directly, so no mouse position or visible row is needed.
    tree->itemClicked(tree->topLevelItem(0), 1);
    EXPECT_EQ(selectedId(), cubes[0]->id);
    EXPECT_EQ(spin()->value(), 5);
    // The 7 replaces the 5, so the sum is 7 and not 12, and the walk goes on to cubes[1], which
    // has no count yet.
    next(7);
    EXPECT_EQ(cubes[0]->count, 7);
    EXPECT_EQ(text("txt_remain"), QStringLiteral("7"));
    EXPECT_EQ(selectedId(), cubes[1]->id);
    auto* label = qobject_cast<QLabel*>(tree->itemWidget(tree->topLevelItem(0), 0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("7"));
    EXPECT_TRUE(label->styleSheet().contains(QStringLiteral("240,96,0")));
}

TEST_F(Count2dFuncUITest, DeletingAPartKeepsTheCounts)
{
    host->choose(panel);
    next(5);
    next(4);
    // The removed part takes its 5 out of the sum, leaving 4, and one counted part of two.
    // cubes[0] is not used after this line.
    bvk::Layout3D::instance()->removeParts({int(cubes[0]->id)});
    QCoreApplication::processEvents();
    EXPECT_EQ(child<QTreeWidget>(panel, "trw_parts")->topLevelItemCount(), 2);
    EXPECT_EQ(cubes[1]->count, 4);
    EXPECT_EQ(text("txt_total"), QStringLiteral("1/2"));
    EXPECT_EQ(text("txt_remain"), QStringLiteral("4"));
    EXPECT_EQ(selectedId(), cubes[2]->id);
}

TEST_F(Count2dFuncUITest, LeavingThePageEndsCounting)
{
    host->choose(panel);
    EXPECT_EQ(bvk::OperationState::instance().current, bvk::CountPart3D::instance());
    EXPECT_EQ(bvk::CountPart3D::instance()->mode, 1);
    auto* other = addPanel<FuncUI_Interface>(QStringLiteral("other"));
    host->choose(other);
    EXPECT_EQ(bvk::OperationState::instance().current, nullptr);
    EXPECT_EQ(bvk::CountPart3D::instance()->mode, 0);
}
