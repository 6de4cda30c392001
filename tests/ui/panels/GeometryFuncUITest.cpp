// The statistics panel: sums over the selection, the mass without a material, the powder
// estimate of an empty layout and of a loss the bench box allows but no fraction is.

#include "operations/CountPart3D.h"
#include "tests/ui/panels/PanelBench.h"
#include "ui/panels/GeometryFuncUI.h"

#include <QLineEdit>

#include <cmath>

// Selects cubes on the bench, opens the statistics page and reads the figures back as text from
// its line edits, while the powder estimate is called directly as a static function. The selection
// is made before the page is chosen, since the fields are read right afterwards. CountPart3D is
// shared, and its mode shows whether the statistics are running.
class GeometryFuncUITest : public PanelTest
{
protected:
    GeometryFuncUI* panel = nullptr;

    void SetUp() override
    {
        PanelTest::SetUp();
        panel = addPanel<GeometryFuncUI>(QStringLiteral("统计"));
    }
    QString text(const char* name) { return child<QLineEdit>(panel, name)->text(); }
};

TEST_F(GeometryFuncUITest, TwoPartsGiveSumsAndNoCentroid)
{
    // Two 10 mm cubes give 2 x 1000 mm3, 2 x 600 mm2, 24 triangles and 16 vertices. The mass is
    // 2000 x 7.68 x 0.001 = 15.36, shown as 15.4. With two parts the position fields stay at 0.0.
    Part3D* a = add(10, 0, "a.stl");
    Part3D* b = add(10, 20, "b.stl");
    selectOnly({a, b});
    expectPageRows({{panel, "geometry", true, false, false, false}});
    const struct {
        const char* field;
        const char* shown;
    } rows[] = {
        {"txt_volume", "2000.0"}, {"txt_area", "1200.0"}, {"txt_faces", "24"}, {"txt_verts", "16"},
        {"txt_posX", "0.0"},      {"txt_posY", "0.0"},    {"txt_posZ", "0.0"}, {"txt_mass", "15.4"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        EXPECT_EQ(text(row.field), QString::fromLatin1(row.shown));
        EXPECT_EQ(child<QLineEdit>(panel, row.field)->toolTip(), QString::fromLatin1(row.shown));
    }
    EXPECT_EQ(child<QLabel>(panel, "lbl_density")->toolTip(), QStringLiteral("7.680|g/cm^3"));
    EXPECT_EQ(child<QLabel>(panel, "lbl_powder")->toolTip(), QStringLiteral("4.760|g/cm^3"));
}

TEST_F(GeometryFuncUITest, OneCubeWithoutMaterialWeighsSevenPointSeven)
{
    // 1000 mm3 at 7.68 g/cm3 is 7.68 g, shown as 7.7; the centre of a cube from 0 to 10 is 5.0.
    Part3D* a = add(10, 0, "a.stl");
    selectOnly({a});
    host->choose(panel);
    EXPECT_EQ(text("txt_volume"), QStringLiteral("1000.0"));
    EXPECT_EQ(text("txt_mass"), QStringLiteral("7.7"));
    EXPECT_EQ(text("txt_posX"), QStringLiteral("5.0"));
}

TEST_F(GeometryFuncUITest, EmptyLayoutHasNoPowder)
{
    host->choose(panel);
    EXPECT_EQ(text("txt_volume"), QStringLiteral("0.0"));
    EXPECT_EQ(text("txt_powder"), QStringLiteral("0.0"));
}

TEST_F(GeometryFuncUITest, PowderLossOutsideAFractionCountsAsNone)
{
    // mass 7.68 g, 1000 mm3 of part in a bed of 100 x 10 mm2 up to 10 mm, loose 4.76.
    const float none = GeometryFuncUI::powderEstimate(7.68f, 1000.0f, 100.0f, 10.0f, 0.0f, 4.76f);
    // The bed holds 100 x 10 = 1000 mm3, all of it taken up by the part, so no loose powder is
    // added and the mass remains.
    EXPECT_NEAR(none, 7.68f, 1e-4f);
    // A loss of 0.5 adds 1000 mm3 of loose powder, 4.76 g, for 12.44 g in all. A loss of 1 or
    // more, below 0 or not a number gives the same result as no loss.
    const struct {
        float loss;
        float expected;
    } rows[] = {
        {0.5f, 7.68f + 1000.0f * 4.76f * 0.001f},
        {1.0f, none},
        {9999.9f, none},
        {-0.2f, none},
        {std::nanf(""), none},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.loss);
        const float powder = GeometryFuncUI::powderEstimate(7.68f, 1000.0f, 100.0f, 10.0f, row.loss, 4.76f);
        EXPECT_TRUE(std::isfinite(powder));
        EXPECT_NEAR(powder, row.expected, 1e-3f);
    }
}

TEST_F(GeometryFuncUITest, LeavingThePageEndsTheStatistics)
{
    host->choose(panel);
    EXPECT_EQ(bvk::CountPart3D::instance()->mode, 2);
    // A bare base panel is enough as a destination; what counts is that the statistics page is
    // left.
    host->choose(addPanel<FuncUI_Interface>(QStringLiteral("other")));
    EXPECT_EQ(bvk::OperationState::instance().current, nullptr);
    EXPECT_EQ(bvk::CountPart3D::instance()->mode, 0);
}
