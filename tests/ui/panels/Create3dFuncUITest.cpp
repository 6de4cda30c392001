// The create panel: the primitive text, the input checks, shape changes, part names, the digit
// row, the lattice array with its trim and the trim's failure.

#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "tests/foundation/DecimalCommaLocale.h"
#include "tests/ui/panels/LibraryPanelBench.h"
#include "ui/panels/Create3dFuncUI.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>

// Fills in the create panel's inputs by widget name, presses the host's Okay and measures the mesh
// of the part that appears. The panel turns its inputs into a comma-separated primitive text,
// which the tests read directly, while a lattice array starts from a cell that addCell puts in the
// library. A refused input shows up as a new entry in the recorded dialog requests, so tests note
// the number of requests before pressing Okay. Choosing a kind can overwrite inputs, so kind()
// comes before the values that belong to it.
class Create3dFuncUITest : public LibraryPanelTest
{
protected:
    Create3dFuncUI* panel = nullptr;

    void SetUp() override
    {
        LibraryPanelTest::SetUp();
        panel = addPanel<Create3dFuncUI>(QStringLiteral("创建零件"));
        host->choose(panel);
    }
    void kind(int k) { child<QComboBox>(panel, "cmb_type")->setCurrentIndex(k); }
    void set(const char* name, double value) { child<QDoubleSpinBox>(panel, name)->setValue(value); }
    double value(const char* name) { return child<QDoubleSpinBox>(panel, name)->value(); }
    size_t partCount() const { return PartsManager::parts().size(); }
    // Okay; the part it added, or null.
    Part3D* okay()
    {
        // The count is compared as soon as click() returns, so this relies on the part being added
        // during the click. Adding two parts would give null just as adding none does.
        const size_t before = partCount();
        host->btn_okay->click();
        return partCount() == before + 1 ? newestPart() : nullptr;
    }
};

TEST_F(Create3dFuncUITest, CuboidDefaultsMakeTheirTextAndABox)
{
    EXPECT_FALSE(host->btn_cancel->isVisibleTo(host.get()));
    EXPECT_TRUE(PanelHost::shown(host->btn_close));
    EXPECT_EQ(panel->primitiveText(), "10,10,10,30,");
    // The hidden N box still supplies the fourth number of the text, the 30 above.
    EXPECT_TRUE(child<QSpinBox>(panel, "spb_xyzn_N")->isHidden());
    Part3D* part = okay();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(gf_baseName(part->name), QStringLiteral("长方体"));
    const bvk::Primitive<3, 2, float> box = boxOf(meshOf(part));
    EXPECT_NEAR(box.x1 - box.x0, 10, 1e-4);
    // The box stands on z = 0 instead of being centred on it; for x, just the width is checked.
    EXPECT_NEAR(box.z0, 0, 1e-4);
    EXPECT_NEAR(box.z1, 10, 1e-4);
}

// Under the user's decimal-comma locale (the Qt application object sets it from the
// environment) the primitive text still has decimal points: "12,5,7,25,3," would be five numbers.
TEST_F(Create3dFuncUITest, NonIntegerSizesSurviveADecimalCommaLocale)
{
    // A named local, so it lives to the end of the test and covers both writing the text and
    // building the part from it.
    DecimalCommaLocale comma;
    set("spb_xyzn_X", 12.5);
    set("spb_xyzn_Y", 7.25);
    set("spb_xyzn_Z", 3);
    EXPECT_EQ(panel->primitiveText(), "12.5,7.25,3,30,");
    Part3D* part = okay();
    ASSERT_NE(part, nullptr);
    const bvk::Primitive<3, 2, float> box = boxOf(meshOf(part));
    // Measures the mesh as well as the text: a reader that stopped at the decimal point would make
    // this 12.
    EXPECT_NEAR(box.x1 - box.x0, 12.5, 1e-4);
    EXPECT_NEAR(box.y1 - box.y0, 7.25, 1e-4);
    EXPECT_NEAR(box.z1 - box.z0, 3, 1e-4);
}

TEST_F(Create3dFuncUITest, FailedChecksShowTheirErrorAndMakeNothing)
{
    struct Case {
        int kind;
        std::vector<std::pair<const char*, double>> values;
        const char* error;
    };
    const Case cases[] = {
        {5, {{"spb_xyzn_X", 0}, {"spb_xyzn_Y", 0}, {"spb_xyzn_Z", 10}}, "X/Y/Z 坐标必须有且仅有一个参数为 0"},
        {6, {{"spb_disk_dx", 20}}, "内接圆直径设置不合理"},
        {7, {{"spb_disk_dx", 5}, {"spb_disk_dy", 25}}, "内接圆直径设置不合理"},
        {11, {{"spb_digit_tc", 1.5}}, "倒角设置不合理"},
        {11, {{"spb_digit_tc", 0.5}, {"spb_digit_wx", 5}}, "数字笔宽设置不合理"},
        {12, {{"spb_calib_gx", 10}}, "十字尺寸设置不合理"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Selecting the index that is already current emits no change signal, so the second kind
        // 11 case still holds the 1.5 from the first and has to set 0.5 itself to get past the
        // chamfer check.
        kind(c.kind);
        for (const auto& v : c.values)
            set(v.first, v.second);
        const size_t asked = unasked->requests().size();
        // Gives the digit kind something to draw. With undrawable text Okay adds no part and shows
        // no dialog, which would blur what the kind 11 cases prove.
        child<QLineEdit>(panel, "txt_digit_text")->setText(QStringLiteral("1"));
        EXPECT_EQ(okay(), nullptr);
        // Must hold before back() is called, which is undefined on an empty list.
        ASSERT_EQ(unasked->requests().size(), asked + 1);
        EXPECT_EQ(unasked->requests().back().text, QString::fromUtf8(c.error));
        EXPECT_EQ(unasked->requests().back().type, 2);
        EXPECT_EQ(unasked->requests().back().seconds, 0);
    }
    // The washer's inputs stay; a fitting one passes.
    kind(6);
    // The 5 was entered in the kind 7 case and has survived the switches to 11, 12 and back to 6.
    EXPECT_EQ(value("spb_disk_dx"), 5);
    set("spb_disk_dy", 10);
    EXPECT_NE(okay(), nullptr);
}

TEST_F(Create3dFuncUITest, ShapeAndArrangementChangesResetTheirValues)
{
    kind(4);
    EXPECT_EQ(value("spb_xyzn_Y"), 1);
    EXPECT_EQ(child<QSpinBox>(panel, "spb_xyzn_N")->value(), 2);
    EXPECT_EQ(panel->primitiveText(), "10,1,10,2,");
    kind(0);
    EXPECT_EQ(value("spb_xyzn_Y"), 10);
    EXPECT_TRUE(child<QSpinBox>(panel, "spb_xyzn_N")->isHidden());
    // N is hidden again, yet its value went from 2 back to 30, as the last number shows.
    EXPECT_EQ(panel->primitiveText(), "10,10,10,30,");
    kind(3);
    EXPECT_EQ(child<QLabel>(panel, "lbl_xyzn_Z")->text(), QStringLiteral("DZ|mm"));
    kind(7);
    EXPECT_EQ(child<QStackedWidget>(panel, "stkw_param")->currentWidget()->objectName(), QStringLiteral("tab_disk"));
    EXPECT_TRUE(child<QDoubleSpinBox>(panel, "spb_disk_HZ")->isHidden());
    EXPECT_EQ(child<QLabel>(panel, "lbl_disk_dy")->text(), QStringLiteral("dz|mm"));
    EXPECT_EQ(panel->primitiveText(), "20,20,10,10,10,6,6,");
    kind(12);
    EXPECT_EQ(panel->primitiveText(), "10,10,15,15,10,7,7,0.1,");

    kind(10);
    auto* align = child<QComboBox>(panel, "cmb_text_align");
    set("spb_text_GR", 7);
    align->setCurrentIndex(2);
    // The 7 entered above is the default of neither arrangement, so a value left untouched would
    // show. The same box means R with a default of 50 here, and GX with a default of 1 at index 0.
    EXPECT_EQ(value("spb_text_GR"), 50);
    EXPECT_EQ(child<QLabel>(panel, "lbl_mm_10")->text(), QStringLiteral("R|mm"));
    align->setCurrentIndex(0);
    EXPECT_EQ(value("spb_text_GR"), 1);
    EXPECT_EQ(child<QLabel>(panel, "lbl_mm_10")->text(), QStringLiteral("GX|mm"));
}

TEST_F(Create3dFuncUITest, PartsAreNamedAfterTheirKindOrText)
{
    struct Case {
        int kind;
        const char* name;
    };
    const Case cases[] = {{0, "长方体"}, {1, "圆柱体"}, {5, "面片体"}, {6, "碟形体"}, {8, "星形体"}, {9, "棱柱体"},
                          {12, "校正网格"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kind(c.kind);
        Part3D* part = okay();
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(gf_baseName(part->name), QString::fromUtf8(c.name));
    }
    // The digits' own text names them: five cells of 10 mm with 1 mm gaps in one row (four
    // would span at most 43 mm; the last stroke's chamfer may stop short of its cell).
    kind(11);
    child<QLineEdit>(panel, "txt_digit_text")->setText(QStringLiteral("12:30"));
    Part3D* digits = okay();
    ASSERT_NE(digits, nullptr);
    EXPECT_EQ(gf_baseName(digits->name), QStringLiteral("12:30"));
    const bvk::Primitive<3, 2, float> box = boxOf(meshOf(digits));
    // The bounds are 48 and 54.01, so a row of four cells, 43 at most, fails the lower one, and a
    // full row of five, 54, just fits the upper one.
    EXPECT_GT(box.x1 - box.x0, 4 * 10 + 3 * 1 + 5);
    EXPECT_LE(box.x1 - box.x0, 5 * 10 + 4 * 1 + 0.01);
    EXPECT_NEAR(box.z1 - box.z0, 5, 1e-4);
    // Nothing drawable: no part and no message.
    child<QLineEdit>(panel, "txt_digit_text")->setText(QStringLiteral("AB"));
    const size_t asked = unasked->requests().size();
    EXPECT_EQ(okay(), nullptr);
    EXPECT_EQ(unasked->requests().size(), asked);
}

TEST_F(Create3dFuncUITest, LatticeArrayIsWeldedFromTheOrigin)
{
    // Stored off the origin, so that moving the first cell there shows.
    addCell("cubes", boxMesh({-2.5f, -2.5f, 1}, {2.5f, 2.5f, 6}), true);
    kind(13);
    EXPECT_TRUE(hasPicture(child<QLabel>(panel, "lbl_image")));
    child<QSpinBox>(panel, "spb_unit_numX")->setValue(2);
    EXPECT_EQ(child<QLineEdit>(panel, "txt_unit_size")->text(), QStringLiteral("10.0×5.0×5.0"));
    // Without the trim the welded cells come out as they are, so vertices and faces can be counted
    // exactly.
    child<QCheckBox>(panel, "ckb_unit_repair")->setChecked(false);
    Part3D* part = okay();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(gf_baseName(part->name), QStringLiteral("cubes"));
    const bvk::Mesh3D& mesh = meshOf(part);
    // Two cubes sharing four corners.
    EXPECT_EQ(mesh.vertices.size(), 12u);
    // Two cubes of 12 triangles each: welding merges corners, 8 + 8 - 4 = 12, but keeps both
    // copies of the wall between the cells.
    EXPECT_EQ(mesh.faces.size(), 24u);
    const bvk::Primitive<3, 2, float> box = boxOf(mesh);
    EXPECT_NEAR(box.x0, 0, 1e-5);
    EXPECT_NEAR(box.y0, 0, 1e-5);
    EXPECT_NEAR(box.z0, 0, 1e-5);
    EXPECT_NEAR(box.x1, 10, 1e-5);

    // One cell stays where it is stored; the trim cuts it to its box shrunk by 0.001.
    child<QSpinBox>(panel, "spb_unit_numX")->setValue(1);
    child<QCheckBox>(panel, "ckb_unit_repair")->setChecked(true);
    Part3D* trimmed = okay();
    ASSERT_NE(trimmed, nullptr);
    const bvk::Primitive<3, 2, float> cut = boxOf(meshOf(trimmed));
    // The stored corner -2.5 moves in by 0.001 to -2.499. The tolerance is a tenth of that shift,
    // so an untrimmed cell would fail here.
    EXPECT_NEAR(cut.x0, -2.499, 1e-4);
    EXPECT_NEAR(cut.z0, 1.001, 1e-4);
    EXPECT_NEAR(cut.z1, 5.999, 1e-4);
    // The shrunk edge is 5 - 0.002 = 4.998, giving about 124.85. An untrimmed cell has 125, well
    // outside the tolerance.
    EXPECT_NEAR(volumeOf(meshOf(trimmed)), 4.998 * 4.998 * 4.998, 1e-2);
}

TEST_F(Create3dFuncUITest, FailedTrimAddsNothingAndReports)
{
    // An open cell: the intersection refuses it.
    addCell("open", openBox(0), false);
    kind(13);
    // This cell was added with false as its last argument and has no picture, unlike the one in
    // the lattice test, added with true.
    EXPECT_FALSE(hasPicture(child<QLabel>(panel, "lbl_image")));
    const size_t asked = unasked->requests().size();
    EXPECT_EQ(okay(), nullptr);
    ASSERT_EQ(unasked->requests().size(), asked + 1);
    EXPECT_EQ(unasked->requests().back().text, gf_bracketed(QStringLiteral("修复缺陷")) + QStringLiteral("失败，未创建零件"));
    EXPECT_EQ(unasked->requests().back().type, 2);
    // Without the trim the open cell itself is the part.
    child<QCheckBox>(panel, "ckb_unit_repair")->setChecked(false);
    // With the box unchecked no intersection runs, so nothing objects to the open mesh.
    EXPECT_NE(okay(), nullptr);
}

TEST_F(Create3dFuncUITest, ScreenshotOfEveryPage)
{
    addCell("cubes", boxMesh({0, 0, 0}, {5, 5, 5}), true);
    const int kinds[] = {0, 6, 10, 11, 12, 13};
    for (int k : kinds) {
        kind(k);
        EXPECT_FALSE(saveShot(host.get(), QStringLiteral("create_%1").arg(k)).isEmpty());
    }
    // The kind picture of every primitive is a resource.
    for (int k = 0; k < 13; ++k) {
        // Kind 13 is left out because its picture comes from the library cell. It is also the kind
        // the loop above ended on, so the step to 0 is a real change.
        kind(k);
        EXPECT_TRUE(hasPicture(child<QLabel>(panel, "lbl_image"))) << k;
    }
}
