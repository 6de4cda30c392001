// The array and mirror panels on two 10 mm cubes: the distances the operation sends back, the
// direction exclusions, the copies Okay adds and the mirror axes.

#include "operations/ArrayPart3D.h"
#include "tests/ui/panels/PanelBench.h"
#include "ui/panels/Array3dFuncUI.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

#include <array>

// Exercises the array and mirror panels, which share one operation whose arrayMode tells them
// apart. Choosing a panel sets that mode, and the panel's boxes then fill the operation's counts,
// spacings and matrices, one matrix for each copy to be made of a part. Okay applies the matrices
// to the selected parts, and the new parts appear after the document's pass. In the other
// direction, a selection made through the document resets the distance boxes. The fixture's cubes
// span 0..10 and 20..30 along X, and the expected numbers come from these.
class Array3dFuncUITest : public PanelTest
{
protected:
    bvk::ArrayPart3D* op = nullptr;
    Array3dFuncUI* array = nullptr;
    Mirror3dFuncUI* mirror = nullptr;
    Part3D* a = nullptr;
    Part3D* b = nullptr;

    void SetUp() override
    {
        PanelTest::SetUp();
        op = bvk::ArrayPart3D::instance();
        array = addPanel<Array3dFuncUI>(QStringLiteral("阵列"));
        mirror = addPanel<Mirror3dFuncUI>(QStringLiteral("镜像"));
        a = add(10, 0, "a.stl");
        b = add(10, 20, "b.stl");
    }
    void TearDown() override
    {
        op->clear();
        // The mirror panel leaves this false on the shared operation, so it is restored for the
        // next test.
        op->arrayMode = true;
        PanelTest::TearDown();
    }
    // The axis is an upper-case letter that completes the widget's name. The temporary string
    // lives until the full expression ends, so the pointer is valid during the lookup.
    QCheckBox* dir(char axis) { return child<QCheckBox>(array, (std::string("ckb_dir") + axis).c_str()); }
    QSpinBox* num(char axis) { return child<QSpinBox>(array, (std::string("spb_num") + axis).c_str()); }
    QDoubleSpinBox* dist(char axis) { return child<QDoubleSpinBox>(array, (std::string("spb_dist") + axis).c_str()); }
    std::array<bool, 3> dirs() { return {dir('X')->isChecked(), dir('Y')->isChecked(), dir('Z')->isChecked()}; }
    // Selects exactly these parts through the layout document, which tells the operation.
    void select(const std::vector<Part3D*>& parts)
    {
        // Deselects everything first; the loop then only adds parts.
        PartsManager::setSelected(0, false);
        for (Part3D* p : parts)
            doc->selectPart(p->id, true);
        // Delivers queued events, so the distance boxes are up to date when the caller reads them.
        QCoreApplication::processEvents();
    }
};

TEST_F(Array3dFuncUITest, StartsLinearInXAndYWithTheCircleDisabled)
{
    EXPECT_EQ(dirs(), (std::array<bool, 3>{true, true, false}));
    EXPECT_FALSE(num('Z')->isEnabled());
    EXPECT_FALSE(dist('Z')->isEnabled());
    EXPECT_TRUE(num('X')->isEnabled());
    // One instance in a direction is expressed by unchecking it, so the number box starts at two.
    EXPECT_EQ(num('X')->minimum(), 2);
    EXPECT_EQ(num('X')->maximum(), 999);
    EXPECT_DOUBLE_EQ(dist('X')->minimum(), -99.9);
    EXPECT_DOUBLE_EQ(dist('X')->maximum(), 999.9);
    EXPECT_EQ(child<QLabel>(array, "lbl_mm_2")->text(), QStringLiteral("mm"));
    EXPECT_EQ(dir('Y')->text(), dir('X')->text());
}

TEST_F(Array3dFuncUITest, EachSelectionResetsTheGapsAndTheRadius)
{
    selectOnly({a});
    host->choose(array);
    struct Case {
        std::vector<Part3D*> parts;
        // Each expected radius is the selection's X extent plus 5: 10 + 5 = 15 for one cube and 30
        // + 5 = 35 for both. Cube b alone gives 15 again although it starts at 20, so position
        // does not count.
        double radius;
    };
    // Cube a alone is 10 wide; a and b together span 30 along X.
    const Case cases[] = {{{a}, 15}, {{a, b}, 35}, {{b}, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        // Typed values give way to the new selection's.
        dist('X')->setValue(7);
        // Seven matches none of the expected values, so a box that is not reset fails the row.
        dist('Z')->setValue(7);
        select(c.parts);
        EXPECT_DOUBLE_EQ(dist('X')->value(), 5.0);
        EXPECT_DOUBLE_EQ(dist('Y')->value(), 5.0);
        EXPECT_DOUBLE_EQ(dist('Z')->value(), c.radius);
    }
}

TEST_F(Array3dFuncUITest, DirectionClicksKeepLinearAndCircularApart)
{
    struct Case {
        char click;
        std::array<bool, 3> before;
        std::array<bool, 3> after;
    };
    const Case cases[] = {
        {'Z', {true, true, false}, {false, false, true}},
        {'Z', {false, false, true}, {false, false, true}}, // a click never clears the circle
        {'X', {false, false, true}, {true, false, false}},
        {'X', {true, false, false}, {true, false, false}}, // the only linear direction stays
        {'Y', {true, false, false}, {true, true, false}},
        {'Y', {true, true, false}, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.click << c.before[0] << c.before[1] << c.before[2]);
        // The starting state is set without clicked signals, so the exclusion is put to work only
        // by the click below.
        dir('X')->setChecked(c.before[0]);
        dir('Y')->setChecked(c.before[1]);
        dir('Z')->setChecked(c.before[2]);
        // A click toggles the box before its handler runs, so in the rows where nothing changes
        // the panel has to check the box again.
        dir(c.click)->click();
        EXPECT_EQ(dirs(), c.after);
        // The boxes of each row follow its direction.
        const char axes[3] = {'X', 'Y', 'Z'};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(num(axes[i])->isEnabled(), c.after[size_t(i)]) << axes[i];
            EXPECT_EQ(dist(axes[i])->isEnabled(), c.after[size_t(i)]) << axes[i];
        }
    }
}

TEST_F(Array3dFuncUITest, XOnlyWithThreeColumnsAddsTwoCopiesOfEachPart)
{
    selectOnly({a, b});
    host->choose(array);
    // Switches Y off, which turns its count into 1 and its spacing into 0.
    dir('Y')->click();
    num('X')->setValue(3);
    ASSERT_EQ(op->counts[0], 3);
    ASSERT_EQ(op->counts[1], 1);
    EXPECT_FLOAT_EQ(op->spacings[1], 0.0f);
    // Three columns need two matrices, because the source already fills the first place. Two parts
    // with two copies each make 4 new parts, 6 with the sources.
    ASSERT_EQ(op->matrices.size(), 2u);
    host->btn_okay->click();
    doc->waitForPass();
    EXPECT_EQ(PartsManager::parts().size(), 6u);
}

TEST_F(Array3dFuncUITest, CircleSendsCountAndRadius)
{
    selectOnly({a});
    host->choose(array);
    dir('Z')->click();
    num('Z')->setValue(4);
    dist('Z')->setValue(20);
    EXPECT_TRUE(op->circular);
    // On the circle the count is not reduced by one as it is in a line: 4 gives four matrices.
    EXPECT_EQ(op->matrices.size(), 4u);
}

TEST_F(Array3dFuncUITest, MirrorAxisTextsAndTheLastAxisStays)
{
    EXPECT_EQ(child<QCheckBox>(mirror, "ckb_invX")->text(), QStringLiteral(" X|- X"));
    EXPECT_EQ(child<QCheckBox>(mirror, "ckb_invZ")->toolTip(), QStringLiteral(" Z|- Z"));
    selectOnly({a});
    host->choose(mirror);
    EXPECT_FALSE(op->arrayMode);
    QCheckBox* x = child<QCheckBox>(mirror, "ckb_invX");
    QCheckBox* y = child<QCheckBox>(mirror, "ckb_invY");
    // X is checked at the start, so this adds Y. Unchecking X then leaves Y alone, and the next
    // click on Y must not remove it, which keeps one matrix.
    y->click();
    EXPECT_TRUE(x->isChecked() && y->isChecked());
    x->click();
    EXPECT_FALSE(x->isChecked());
    y->click(); // the last one
    EXPECT_TRUE(y->isChecked());
    EXPECT_EQ(op->matrices.size(), 1u);
}

TEST_F(Array3dFuncUITest, MirrorXNegatesX)
{
    selectOnly({b});
    host->choose(mirror);
    ASSERT_EQ(op->matrices.size(), 1u);
    host->btn_okay->click();
    doc->waitForPass();
    ASSERT_EQ(PartsManager::parts().size(), 3u);
    // The loop skips both source cubes, so without this flag the test would pass with no mirrored
    // part examined.
    bool found = false;
    for (auto& p : PartsManager::parts()) {
        if (p.first == a->id || p.first == b->id)
            continue;
        found = true;
        // Negating X swaps the ends of the box: 20..30 becomes -30..-20, so the old maximum gives
        // the new minimum.
        EXPECT_NEAR(p.second.box.x0, -30, 1e-4f);
        EXPECT_NEAR(p.second.box.x1, -20, 1e-4f);
        EXPECT_NEAR(p.second.box.y0, 0, 1e-4f);
    }
    EXPECT_TRUE(found);
    // The source stays where it was.
    EXPECT_NEAR(PartsManager::findPart(b->id)->box.x0, 20, 1e-4f);
}
