// The boolean panel on two overlapping 10 mm cubes: picks, the same-part error, the three
// operations' volumes and backup; and its static services.

#include "foundation/DateUnitColor.h"
#include "operations/BooleanPart3D.h"
#include "tests/operations/ResultChecks.h"
#include "tests/ui/panels/PanelBench.h"
#include "ui/panels/Boolean3dFuncUI.h"

#include <QRadioButton>

// Runs the boolean panel on two cubes that overlap by 5 mm, from the picks to the finished solid.
// A pick button takes the currently selected part: the subject goes to the shared pickedPart and
// the tool to the operation's toolPart, and a label picture shows each. Okay starts a job that
// adds a result named after both inputs and keeps or removes these according to the backup box.
// Okay, Cancel and a new activation each drop the picks, so both parts must be picked again before
// the next operation.
class Boolean3dFuncUITest : public PanelTest
{
protected:
    bvk::BooleanPart3D* op = nullptr;
    Boolean3dFuncUI* panel = nullptr;
    Part3D* a = nullptr;
    Part3D* b = nullptr;

    void SetUp() override
    {
        PanelTest::SetUp();
        op = bvk::BooleanPart3D::instance();
        panel = addPanel<Boolean3dFuncUI>(QStringLiteral("布尔运算"));
        a = add(10, 0, "a.stl");
        b = add(10, 5, "b.stl");
        host->choose(panel);
    }
    void TearDown() override
    {
        op->clear();
        PanelTest::TearDown();
    }
    // The selection is replaced before the click, so picking the tool deselects the subject; the
    // subject survives because it is already stored.
    void pick(Part3D* part, const char* button)
    {
        selectOnly({part});
        child<QPushButton>(panel, button)->click();
    }
};

TEST_F(Boolean3dFuncUITest, TheSamePartTwiceIsReportedAndLeavesTheToolEmpty)
{
    pick(a, "btn_subj");
    EXPECT_TRUE(hasPicture(child<QLabel>(panel, "lbl_subj")));
    pick(a, "btn_tool");
    EXPECT_FALSE(hasPicture(child<QLabel>(panel, "lbl_tool")));
    EXPECT_EQ(op->toolPart, nullptr);
    // Refusing the tool must not cost the user the subject picked before.
    EXPECT_EQ(bvk::OperationState::instance().pickedPart, a);
    ASSERT_EQ(messages->count(), 1);
    EXPECT_EQ(messages->text(0), QStringLiteral("目标零件与工具零件不能为同一个零件"));
    EXPECT_TRUE(messages->isError(0));
}

TEST_F(Boolean3dFuncUITest, PickWithNothingSelectedShowsNothing)
{
    PartsManager::setSelected(0, false);
    child<QPushButton>(panel, "btn_subj")->click();
    EXPECT_FALSE(hasPicture(child<QLabel>(panel, "lbl_subj")));
    // Unlike picking the same part twice, an empty selection raises no message.
    EXPECT_EQ(messages->count(), 0);
}

TEST_F(Boolean3dFuncUITest, OperationsGiveTheirVolumesAndBackupKeepsTheInputs)
{
    struct Case {
        const char* radio;
        int kind;
        const char* name;
        // The union spans 0..15, so 15 x 10 x 10 = 1500; the overlap 5..10 and the remainder 0..5
        // are 500 each. As intersection and difference weigh the same, the operation number and
        // the result's name tell them apart.
        double volume;
        bool backup;
    };
    // Cubes 0..10 and 5..15 along x.
    const Case cases[] = {{"rdb_union", 0, "a⊕b", 1500, true},
                          {"rdb_intersect", 1, "a◷b", 500, true},
                          {"rdb_difference", 2, "a⊖b", 500, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radio);
        // Ids are kept because the pointers are looked up anew after the jobs have changed the
        // part list.
        const uint16_t aId = a->id;
        const uint16_t bId = b->id;
        pick(a, "btn_subj");
        pick(b, "btn_tool");
        ASSERT_TRUE(hasPicture(child<QLabel>(panel, "lbl_tool")));
        child<QRadioButton>(panel, c.radio)->click();
        host->ckb_backup->setChecked(c.backup);
        host->btn_okay->click();
        waitForJobs();
        EXPECT_EQ(op->operation, c.kind);
        const std::vector<Part3D*> results = partsNamed(QString::fromUtf8(c.name));
        ASSERT_EQ(results.size(), 1u);
        // The tolerance is relative: 0.0015 for the union and 0.0005 for the other two.
        EXPECT_NEAR(volumeOf(meshOf(results[0])), c.volume, c.volume * 1e-6);
        // Compares two truth values: the input must still exist exactly when backup was checked.
        EXPECT_EQ(partsNamed(QStringLiteral("a")).size() == 1, c.backup);
        EXPECT_EQ(partsNamed(QStringLiteral("b")).size() == 1, c.backup);
        // The panel resets after Okay.
        EXPECT_FALSE(hasPicture(child<QLabel>(panel, "lbl_subj")));
        EXPECT_FALSE(hasPicture(child<QLabel>(panel, "lbl_tool")));
        EXPECT_EQ(op->toolPart, nullptr);
        // Removes the result and refreshes both pointers, so the next row starts from the two
        // cubes alone. The row without backup uses up the cubes and therefore has to stay last.
        if (c.backup) {
            doc->removeParts({int(results[0]->id)});
            waitForJobs();
            a = PartsManager::findPart(aId);
            b = PartsManager::findPart(bId);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
        }
    }
}

TEST_F(Boolean3dFuncUITest, ActivationAndCancelForgetThePicks)
{
    pick(a, "btn_subj");
    pick(b, "btn_tool");
    host->btn_cancel->click();
    EXPECT_EQ(op->toolPart, nullptr);
    EXPECT_FALSE(hasPicture(child<QLabel>(panel, "lbl_subj")));
    pick(a, "btn_subj");
    // Choosing the panel that is already current still counts as an activation and drops the
    // subject.
    host->choose(panel);
    EXPECT_EQ(bvk::OperationState::instance().pickedPart, nullptr);
    EXPECT_FALSE(hasPicture(child<QLabel>(panel, "lbl_subj")));
}

TEST_F(Boolean3dFuncUITest, ToolIconTexts)
{
    struct Case {
        // These numbers are not those of the operation: here 1, 2 and 3 are difference, union and
        // intersection, while the operation uses 0, 1 and 2 for union, intersection and
        // difference.
        int kind;
        const char* icon;
        QString text;
    };
    const Case cases[] = {{0, "support", gf_regionTypeText(1)},
                          {1, "bool_differ", QStringLiteral("差集")},
                          {2, "bool_union", QStringLiteral("并集")},
                          {3, "bool_intersect", QStringLiteral("交集")},
                          {4, "keep", QStringLiteral("keep")},
                          {-1, "keep", QStringLiteral("keep")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Both strings are passed by reference and start as "keep", so kinds 4 and -1 show that an
        // unknown kind leaves them untouched.
        QString icon = QStringLiteral("keep");
        QString text = QStringLiteral("keep");
        Boolean3dFuncUI::toolIconText(icon, text, c.kind);
        EXPECT_EQ(icon, QString::fromLatin1(c.icon));
        EXPECT_EQ(text, c.text);
    }
    // The row for kind 0 takes its expected text from this same function, so the actual wording is
    // fixed here.
    EXPECT_EQ(gf_regionTypeText(1), QStringLiteral("支撑"));
    EXPECT_EQ(child<QRadioButton>(panel, "rdb_intersect")->text(), QStringLiteral("交集"));
}
