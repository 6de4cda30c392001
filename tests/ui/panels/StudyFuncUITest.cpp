// The parameter-study panel: the total and the grid, the variants and the copies bound to them,
// and what a missing base plan leaves in the library.

#include "params/ParamNames.h"
#include "params/ProcessParam.h"
#include "tests/ui/panels/LibraryPanelBench.h"
#include "ui/panels/StudyFuncUI.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

#include <algorithm>

// Runs the study panel inside a host and checks what a click on the okay button does to three
// shared places: the parts, the parameter library and the messages. SetUp puts mater "M" and
// thickness 30 into the global slice settings and selects one part bound to "plan"; plan() builds
// its qualifier from the same two values, so stored() can find what the panel wrote. The study
// tests fill the library first, set the step counts, click, and then read library and parts back.
class StudyFuncUITest : public LibraryPanelTest
{
protected:
    StudyFuncUI* panel = nullptr;
    Part3D* part = nullptr;
    QString m_savedMater;
    int m_savedThickness = 0;

    void SetUp() override
    {
        LibraryPanelTest::SetUp();
        SliceSettings& slicing = SliceSettings::instance();
        // The slice settings are one shared instance that outlives this test, so both values are
        // saved before they are overwritten.
        m_savedMater = slicing.mater;
        m_savedThickness = slicing.thickness;
        slicing.mater = QStringLiteral("M");
        slicing.thickness = 30;
        panel = addPanel<StudyFuncUI>(QStringLiteral("工艺试验"));
        host->choose(panel);
        part = addMesh(boxMesh({0, 0, 0}, {10, 10, 5}), "sample.stl");
        // A failure here ends SetUp before the pointer is used; googletest then skips the test
        // body but still calls TearDown, so the settings come back.
        ASSERT_NE(part, nullptr);
        part->param = QStringLiteral("plan");
        selectOnly({part});
    }
    void TearDown() override
    {
        SliceSettings::instance().mater = m_savedMater;
        SliceSettings::instance().thickness = m_savedThickness;
        LibraryPanelTest::TearDown();
    }
    // A slice plan of the study's qualifier; project plans carry the flag.
    static void plan(bvk::ProcessParam& out, const char* name, bool project)
    {
        out.checkedName(QString::fromUtf8(name), false);
        out.setQualifier(gf_joinQualifier(QStringLiteral("M"), 30));
        out.projectFlag = project ? 1 : 0;
    }
    // Builds a throwaway plan with the same name, qualifier and flag and searches by its row key.
    // The result is null when nothing is found or the entry is no ProcessParam.
    static const bvk::ProcessParam* stored(const char* name, bool project)
    {
        bvk::ProcessParam probe;
        plan(probe, name, project);
        return dynamic_cast<const bvk::ProcessParam*>(library()->find(SlicePlan, probe.rowKey()));
    }
    // The base plan, an earlier study's variant "3", an open project's plan and a project
    // lattice cell.
    void fillLibrary(bool withBase)
    {
        bvk::ProcessParam base;
        plan(base, "plan", false);
        base.nrml.hatch.power = 200;
        base.nrml.fill.dist = 90;
        if (withBase)
            ASSERT_TRUE(library()->addParam(&base, false));
        bvk::ProcessParam old;
        plan(old, "3", true);
        // A speed of 1 marks the old variant, so the test can tell it from a new "3" that took
        // over the base's speed.
        old.nrml.hatch.speed = 1;
        ASSERT_TRUE(library()->addParam(&old, false));
        bvk::ProcessParam open;
        plan(open, "open", true);
        ASSERT_TRUE(library()->addParam(&open, false));
        bvk::HollowParam cell;
        cell.checkedName(QStringLiteral("cellp"), false);
        cell.projectFlag = 1;
        bvk::Mesh3D cube = boxMesh({0, 0, 0}, {1, 1, 1});
        ASSERT_TRUE(cell.setCellMesh(cube));
        ASSERT_TRUE(library()->addParam(&cell, false));
    }
    void count(const char* name, int value) { child<QSpinBox>(panel, name)->setValue(value); }
    QString total() { return child<QLabel>(panel, "lbl_total_num")->text(); }
};

TEST_F(StudyFuncUITest, GridShapes)
{
    // Columns are the square root of the count rounded up, rows the count divided by the columns,
    // rounded up: 10 gives 4 columns, and 10 / 4 gives 3 rows. 59049 is exactly 243 x 243, so an
    // inexact root must not push it to 244.
    const int cases[][3] = {{2, 2, 1}, {5, 3, 2}, {9, 3, 3}, {10, 4, 3}, {12, 4, 3}, {59049, 243, 243}};
    for (const auto& c : cases) {
        int columns = 0;
        int rows = 0;
        StudyFuncUI::gridShape(c[0], columns, rows);
        EXPECT_EQ(columns, c[1]) << c[0];
        EXPECT_EQ(rows, c[2]) << c[0];
    }
}

TEST_F(StudyFuncUITest, TotalFollowsTheCheckedDimensions)
{
    EXPECT_EQ(total(), QStringLiteral("1"));
    // A total of 1 does nothing.
    const size_t parts = PartsManager::parts().size();
    host->btn_okay->click();
    EXPECT_EQ(PartsManager::parts().size(), parts);
    EXPECT_EQ(messages->count(), 0);

    count("spb_cntr_power_num", 3);
    count("spb_fill_power_num", 2);
    count("spb_fill_dist_num", 2);
    // The total is the product of the counts, 3 x 2 x 2. Unchecking power takes both power counts
    // out and leaves 2.
    EXPECT_EQ(total(), QStringLiteral("12"));
    child<QCheckBox>(panel, "ckb_power")->click();
    EXPECT_EQ(total(), QStringLiteral("2"));
    for (const char* name : {"spb_cntr_power", "spb_fill_power", "spb_cntr_power_num", "spb_fill_power_num"})
        EXPECT_FALSE(child<QWidget>(panel, name)->isEnabled()) << name;
    EXPECT_TRUE(child<QWidget>(panel, "spb_fill_dist")->isEnabled());
    child<QCheckBox>(panel, "ckb_power")->click();
    EXPECT_EQ(total(), QStringLiteral("12"));
    EXPECT_FALSE(saveShot(host.get(), QStringLiteral("study")).isEmpty());
}

TEST_F(StudyFuncUITest, VariantsAreStoredAndBoundToTheCopies)
{
    fillLibrary(true);
    count("spb_cntr_power_num", 3);
    count("spb_fill_power_num", 2);
    count("spb_fill_dist_num", 2);
    // The spy starts after fillLibrary, so announcements made while filling are not counted.
    QSignalSpy announced(library(), &bvk::ParamLibManager::updated);
    const uint16_t id = part->id;
    host->btn_okay->click();
    EXPECT_EQ(messages->count(), 0);

    // Eleven copies, bound to prj#1 .. prj#11; the part keeps its own plan.
    std::vector<QString> bound;
    for (auto& p : PartsManager::parts())
        if (p.first != id)
            bound.push_back(p.second.param);
    ASSERT_EQ(bound.size(), 11u);
    std::vector<QString> expected;
    for (int k = 1; k <= 11; ++k)
        expected.push_back(QStringLiteral("prj#%1").arg(k));
    // Both lists are sorted as text, where "prj#10" comes before "prj#2"; this makes the
    // comparison independent of the order of the parts.
    std::sort(bound.begin(), bound.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(bound, expected);
    EXPECT_EQ(PartsManager::findPart(id)->param, QStringLiteral("plan"));
    // The removal of the old variants and then the batch, once.
    ASSERT_EQ(announced.count(), 2);
    EXPECT_EQ(announced.last().at(0).toInt(), int(SlicePlan));
    EXPECT_TRUE(announced.last().at(1).toBool());

    const bvk::ProcessParam* base = stored("plan", false);
    ASSERT_NE(base, nullptr);
    // Spacing innermost: variant 1 adds 10 um of spacing, variant 2 one fill power step.
    const bvk::ProcessParam* first = stored("1", true);
    const bvk::ProcessParam* second = stored("2", true);
    // 11 is 2 x 4 + 1 x 2 + 1: two steps of 5 in spb_cntr_power, one step of 5 in fill power and
    // one step of 10 in spacing.
    const bvk::ProcessParam* last = stored("11", true);
    ASSERT_TRUE(first && second && last);
    EXPECT_EQ(first->nrml.fill.dist, 100);
    EXPECT_EQ(first->nrml.hatch.power, 200.0f);
    EXPECT_EQ(second->nrml.fill.dist, 90);
    EXPECT_EQ(second->nrml.hatch.power, 205.0f);
    EXPECT_EQ(last->nrml.outer.power, base->nrml.outer.power + 10.0f);
    EXPECT_EQ(last->nrml.inner.power, base->nrml.inner.power + 10.0f);
    EXPECT_EQ(last->nrml.hatch.power, 205.0f);
    EXPECT_EQ(last->nrml.fill.dist, 100);
    EXPECT_EQ(last->nrml.outer.speed, base->nrml.outer.speed);
    // Number 0 would be the unchanged combination, which the original part already covers with its
    // own plan; the 12 combinations end at 11.
    EXPECT_EQ(stored("0", true), nullptr);
    EXPECT_EQ(stored("12", true), nullptr);
    // The earlier study's variant 3 was replaced; other project sets stay.
    const bvk::ProcessParam* third = stored("3", true);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->nrml.hatch.speed, base->nrml.hatch.speed);
    EXPECT_NE(stored("open", true), nullptr);
    ParamNameList cells;
    library()->listParams(cells, HollowMesh);
    EXPECT_EQ(cells.size(), 1u);

    // The copies stand beside each other on the grid.
    std::vector<float> x0s;
    for (auto& p : PartsManager::parts()) {
        bvk::Primitive<3, 2, float> box;
        p.second.computeBox(box, p.second.trfm);
        x0s.push_back(box.x0);
    }
    std::sort(x0s.begin(), x0s.end());
    // std::unique drops only neighbouring equals, hence the sort. Twelve parts on 4 columns and 3
    // rows leave four distinct x0 values.
    x0s.erase(std::unique(x0s.begin(), x0s.end(), [](float a, float b) { return std::fabs(a - b) < 0.01f; }), x0s.end());
    EXPECT_EQ(x0s.size(), 4u);
}

TEST_F(StudyFuncUITest, MissingBasePlanRemovesNothing)
{
    fillLibrary(false);
    // A count of 2 gets past the case where a total of 1 does nothing.
    count("spb_fill_dist_num", 2);
    const size_t parts = PartsManager::parts().size();
    host->btn_okay->click();
    ASSERT_EQ(messages->count(), 1);
    EXPECT_EQ(messages->text(0), QStringLiteral("请确保选取的阵列零件已经设置基准参数"));
    EXPECT_TRUE(messages->isError(0));
    EXPECT_EQ(PartsManager::parts().size(), parts);
    // The old variant is still there, so the panel has to find the base before it removes an
    // earlier study.
    EXPECT_NE(stored("3", true), nullptr);
    EXPECT_NE(stored("open", true), nullptr);
    ParamNameList cells;
    library()->listParams(cells, HollowMesh);
    EXPECT_EQ(cells.size(), 1u);
}
