// The build platform: geometry derived from the parameters, the part checks and the queries.

#include "foundation/ViewSettings.h"
#include "geometry/StrokeFont.h"
#include "scene/Bench3D.h"
#include "tests/scene/PartFixtures.h"

#include <array>
#include <cmath>
#include <functional>

using bvk::Bench3D;
using bvk::BenchParam;
using bvk::Part3D;
using bvk::Segment2f;
using Pt = bvk::Point<2, int>;

namespace {

// One row of platform settings in millimetres, filled by position in the tables below. A row may
// stop early and take the remaining defaults, so a new member belongs at the end or it shifts the
// values of existing rows.
struct Platform {
    int numX = 1;
    int numY = 1;
    float size = 140.f; // field side
    float gap = 0.f;
    bool single = true;
    float extrem = 0.f;
    // 0 is a rectangular plate and 1 a round one.
    int shape = 0;
    float fillet = 0.f;
    float height = 120.f;
};

// Puts the shared platform into a known state: defaults first, then the row's values, then a
// rebuild that derives the geometry. All tests work on the same instance, so a second call also
// changes what an earlier returned pointer shows. Parts and the view mode are not reset here.
Bench3D* setPlatform(const Platform& p)
{
    Bench3D* bench = Bench3D::instance();
    BenchParam& param = bench->param;
    param.resetDefaults();
    param.numX = p.numX;
    param.numY = p.numY;
    param.sizeX = p.size;
    param.sizeY = p.size;
    param.sizeZ = p.height;
    param.gapX = p.gap;
    param.gapY = p.gap;
    param.single = p.single;
    param.extrem = p.extrem;
    param.shape = int8_t(p.shape);
    param.fillet = p.fillet;
    param.bolts.clear();
    // The derived geometry follows the parameters only after this call, so it has to come after
    // the last assignment.
    bench->rebuild();
    return bench;
}

bool near(float a, float b)
{
    return std::fabs(a - b) < 1e-3f;
}

// The direction counts: a segment with its ends swapped does not match. It also serves for boxes,
// where the two points are the lower and upper corners.
bool isLine(const Segment2f& s, float x0, float y0, float x1, float y1)
{
    return near(s.x0, x0) && near(s.y0, y0) && near(s.x1, x1) && near(s.y1, y1);
}

class BenchParts : public PartStoreTest
{
protected:
    // A mesh part filling the box (x0, y0, z0) - (x1, y1, z1).
    static Part3D* boxPart(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        Part3D* part = cubePart(1.f);
        // The side lengths sit on the diagonal and the offset in the last four entries, so a cube
        // coordinate of 0 lands on x0 and 1 on x1. For x from -10 to 10 that is 20 * x - 10.
        const float m[16] = {x1 - x0, 0, 0, 0, 0, y1 - y0, 0, 0, 0, 0, z1 - z0, 0, x0, y0, z0, 1};
        part->applyMatrix(m);
        return part;
    }
};

} // namespace

TEST(Bench3D, FieldsLinesBandsAndCornersFollowTheParameters)
{
    struct Centre {
        int number;
        float x, y;
    };
    struct Case {
        const char* name;
        Platform platform;
        std::vector<Centre> centres;
        std::vector<std::array<float, 4>> lines;
        std::vector<std::array<float, 4>> bandEdges; // first edge of each band, then the second
        size_t corners;
    };
    // Centres are spread evenly about the origin: two 100 mm fields lie at -50 and 50, and a 10 mm
    // gap moves them to -55 and 55. A band is as wide as extrem and centred on its dividing line,
    // so 4 gives edges at -2 and 2. A fillet of 0.005 counts as none.
    const std::vector<Case> cases = {
        {"defaults", {}, {{1, 0, 0}}, {}, {}, 0},
        {"two by two",
         {2, 2, 100.f},
         {{1, -50, -50}, {2, -50, 50}, {3, 50, -50}, {4, 50, 50}},
         {{0, -100, 0, 100}, {-100, 0, 100, 0}},
         {},
         0},
        {"two by two with bands",
         {2, 2, 100.f, 0.f, false, 4.f},
         {{1, -50, -50}, {2, -50, 50}, {3, 50, -50}, {4, 50, 50}},
         {{0, -100, 0, 100}, {-100, 0, 100, 0}},
         {{-2, -100, -2, 100}, {2, -100, 2, 100}, {-100, -2, 100, -2}, {-100, 2, 100, 2}},
         0},
        {"numbers run along Y first",
         {2, 3, 100.f},
         {{1, -50, -100}, {2, -50, 0}, {3, -50, 100}, {4, 50, -100}, {5, 50, 0}, {6, 50, 100}},
         {{0, -150, 0, 150}, {-100, -50, 100, -50}, {-100, 50, 100, 50}},
         {},
         0},
        {"gaps give neither lines nor bands",
         {2, 2, 100.f, 10.f, false, 4.f},
         {{1, -55, -55}, {2, -55, 55}, {3, 55, -55}, {4, 55, 55}},
         {},
         {},
         0},
        {"filleted rectangle", {1, 1, 140.f, 0.f, true, 0.f, 0, 5.f}, {{1, 0, 0}}, {}, {}, 4},
        {"small fillet is none", {1, 1, 140.f, 0.f, true, 0.f, 0, 0.005f}, {{1, 0, 0}}, {}, {}, 0},
        {"round plate has no corners", {2, 2, 100.f, 0.f, true, 0.f, 1, 5.f},
         {{1, -50, -50}, {2, -50, 50}, {3, 50, -50}, {4, 50, 50}},
         {{0, -100, 0, 100}, {-100, 0, 100, 0}},
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench3D* bench = setPlatform(c.platform);
        ASSERT_EQ(bench->fields.size(), c.centres.size());
        for (const Centre& e : c.centres) {
            const auto it = bench->fields.find(int8_t(e.number));
            ASSERT_NE(it, bench->fields.end());
            EXPECT_EQ(it->second.number, e.number);
            EXPECT_TRUE(near(it->second.centre.x, e.x) && near(it->second.centre.y, e.y))
                << e.number << ": " << it->second.centre.x << ", " << it->second.centre.y;
            std::vector<Segment2f> glyph;
            // The label cell reaches an eighth of the field side from the centre each way, 12.5 mm
            // for a 100 mm field.
            const float m = c.platform.size * 0.125f;
            const float cell[4] = {e.x, e.y, m, m};
            // Adding the number to '0' gives a digit only up to 9, so the cases must stay below
            // ten fields.
            bvk::strokeGlyph('0' + e.number, glyph, cell);
            ASSERT_FALSE(glyph.empty());
            ASSERT_EQ(it->second.label.size(), glyph.size());
            // Only the first stroke is compared by position; for the others the equal count above
            // has to do.
            EXPECT_TRUE(isLine(it->second.label[0], glyph[0].x0, glyph[0].y0, glyph[0].x1, glyph[0].y1));
        }
        ASSERT_EQ(bench->boundaryLines.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const auto& l = c.lines[i];
            // For a round plate only the number of lines is checked here; the next test looks at
            // where its chords end.
            if (c.platform.shape == 0) {
                EXPECT_TRUE(isLine(bench->boundaryLines[i], l[0], l[1], l[2], l[3])) << i;
            }
        }
        // Each band has two expected edges, so band i is compared with entries 2 * i and 2 * i +
        // 1.
        ASSERT_EQ(bench->bands.size() * 2, c.bandEdges.size());
        for (size_t i = 0; i < bench->bands.size(); ++i) {
            for (int k = 0; k < 2; ++k) {
                const auto& l = c.bandEdges[2 * i + size_t(k)];
                EXPECT_TRUE(isLine(bench->bands[i].edges[k], l[0], l[1], l[2], l[3])) << i << " " << k;
            }
        }
        EXPECT_EQ(bench->corners.size(), c.corners);
        for (const bvk::BenchCorner& corner : bench->corners)
            EXPECT_GE(corner.cutRegion.size(), 3u);
        // The micrometre box comes from the millimetre box by multiplying in single precision and
        // cutting toward zero, not by rounding.
        EXPECT_EQ(bench->plateBoxUm.x0, int32_t(bench->plateBox.x0 * 1000.f));
    }
}

TEST(Bench3D, RoundPlateClipsItsCellsAndChords)
{
    // Two fields of 100 mm give a plate 200 mm across, so the circle has a radius of 100.
    Bench3D* bench = setPlatform({2, 2, 100.f, 0.f, true, 0.f, 1});
    EXPECT_EQ(bench->outline.size(), 180u);
    for (const auto& entry : bench->fields) {
        const auto& cell = entry.second.cell;
        // An unclipped cell is a square of 4 points. Where the circle cuts off its outer corner,
        // points along the arc take that corner's place.
        EXPECT_GT(cell.size(), 4u) << "clipped to the circle";
        // The small excess over 100 leaves room for single-precision error in points that lie on
        // the circle.
        for (const auto& p : cell)
            EXPECT_LE(p.x * p.x + p.y * p.y, 100.01f * 100.01f);
    }
    // Chords through the centre reach the circle.
    EXPECT_TRUE(isLine(bench->boundaryLines[0], 0, -100, 0, 100));
    EXPECT_TRUE(isLine(bench->boundaryLines[1], -100, 0, 100, 0));
}

TEST(Bench3D, CornerCutRegionLiesOutsideTheFillet)
{
    Bench3D* bench = setPlatform({1, 1, 140.f, 0.f, true, 0.f, 0, 10.f});
    ASSERT_EQ(bench->corners.size(), 4u);
    // With a 10 mm fillet on a plate reaching to -70, the corner square runs from -70 to -60, and
    // the arc's centre is its inner corner. The box is in millimetres, the centre in micrometres.
    const bvk::BenchCorner& c0 = bench->corners[0];
    EXPECT_EQ(c0.index, 0);
    EXPECT_TRUE(isLine(c0.cornerBox, -70, -70, -60, -60));
    EXPECT_EQ(c0.centreX, -60000);
    EXPECT_EQ(c0.centreY, -60000);
    EXPECT_TRUE(isLine(bench->corners[2].cornerBox, 60, 60, 70, 70));
    for (const auto& p : c0.cutRegion) {
        // The arc's centre is at (-60, -60), so adding 60 gives the offset from it. The bound is
        // 9.9 instead of 10 because the arc is made of straight pieces, whose middles may lie
        // slightly inside the circle.
        const float dx = p.x + 60;
        const float dy = p.y + 60;
        EXPECT_GE(dx * dx + dy * dy, 9.9f * 9.9f);
    }
    // The factors are 64-bit because this scale squares past the 32-bit range on larger plates:
    // 120000 * 120000 is already 14.4 billion.
    EXPECT_EQ(bench->filletRadiusSq, 10000LL * 10000LL);
}

TEST(Bench3D, PointsOnThePlate)
{
    struct Case {
        const char* name;
        Platform platform;
        Pt point;
        bool on;
    };
    // Round plate of 240 mm: its stored squared radius 14400000976 is 47124^2 + 110360^2.
    const std::vector<Case> cases = {
        {"rectangle edge", {}, {70000, 0}, true},
        {"rectangle corner", {}, {-70000, 70000}, true},
        {"past the rectangle", {}, {70001, 0}, false},
        {"on the circle", {1, 1, 240.f, 0.f, true, 0.f, 1}, {47124, 110360}, false},
        {"just inside the circle", {1, 1, 240.f, 0.f, true, 0.f, 1}, {47124, 110359}, true},
        {"filleted corner cut away", {1, 1, 140.f, 0.f, true, 0.f, 0, 10.f}, {70000, 70000}, false},
        {"filleted corner kept", {1, 1, 140.f, 0.f, true, 0.f, 0, 10.f}, {66000, 66000}, true},
        {"beside the fillet", {1, 1, 140.f, 0.f, true, 0.f, 0, 10.f}, {70000, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench3D* bench = setPlatform(c.platform);
        EXPECT_EQ(bench->isOnPlatform(c.point), c.on);
    }
    Bench3D* bench = setPlatform({1, 1, 240.f, 0.f, true, 0.f, 1});
    EXPECT_EQ(bench->circleRadiusSq, 14400000976LL);
    // This changes the shared instance that bench already points to, so the checks below see the
    // default 140 mm rectangle.
    setPlatform({});
    // The second argument is half the side: 69 + 1 reaches the edge at 70 and still counts as on,
    // while 69.5 + 1 does not.
    EXPECT_TRUE(bench->squareOnPlatform({69.f, 0.f}, 1.f));
    EXPECT_FALSE(bench->squareOnPlatform({69.5f, 0.f}, 1.f));
}

TEST(Bench3D, TrimToPlatformKeepsWhatLiesOnThePlate)
{
    using Path = std::vector<Pt>;
    struct Case {
        const char* name;
        Platform platform;
        Path path;
        bool dropped;
        Path after;
    };
    // Both plates are 140 mm wide, so the limit is 70000 micrometres from the centre along an
    // axis.
    const Platform round{1, 1, 140.f, 0.f, true, 0.f, 1};
    const Platform filleted{1, 1, 140.f, 0.f, true, 0.f, 0, 10.f};
    // A path of two points is treated apart from longer ones: an end that lies off moves to the
    // midpoint, and if the midpoint is off too the path goes. From (0, 0) to (100000, 0) the end
    // becomes 50000. With both ends off the path goes even when it runs through the centre. Longer
    // paths lose their points that lie off and need at least two left.
    const std::vector<Case> cases = {
        {"outer end moves to the midpoint", round, {{0, 0}, {100000, 0}}, false, {{0, 0}, {50000, 0}}},
        {"inner end first or last", round, {{100000, 0}, {0, 0}}, false, {{50000, 0}, {0, 0}}},
        {"midpoint off too", round, {{0, 0}, {200000, 0}}, true, {}},
        {"midpoint truncates toward zero", round, {{0, 0}, {-100001, -3}}, false, {{0, 0}, {-50000, -1}}},
        {"both ends on", round, {{0, 0}, {1000, 1000}}, false, {{0, 0}, {1000, 1000}}},
        {"both ends off", round, {{-90000, 0}, {90000, 0}}, true, {}},
        {"one point", round, {{0, 0}}, true, {}},
        {"longer path drops the points off", round, {{0, 0}, {80000, 0}, {1000, 0}, {2000, 0}}, false,
         {{0, 0}, {1000, 0}, {2000, 0}}},
        {"longer path left with one point", round, {{0, 0}, {80000, 0}, {90000, 0}}, true, {}},
        {"corner of a filleted plate", filleted, {{69000, 69000}, {0, 0}, {100, 100}}, false, {{0, 0}, {100, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench3D* bench = setPlatform(c.platform);
        Path path = c.path;
        // The box must enclose the path as it is before trimming, because the trim may use it to
        // decide whether the points need a look.
        bvk::Primitive<2, 2, int> box;
        for (const Pt& p : path)
            box.extend(p);
        // The return value is true when the path is to be dropped, and the path has then been
        // emptied.
        EXPECT_EQ(bench->trimToPlatform(path, box), c.dropped);
        EXPECT_EQ(path, c.after);
    }
    // A rectangular plate takes a path whose box lies on it, away from the corners, unlooked-at.
    Bench3D* bench = setPlatform({});
    Path path = {{0, 0}, {1000, 0}, {500, 900}};
    EXPECT_FALSE(bench->trimToPlatform(path, bvk::Primitive<2, 2, int>(-1000, -1000, 1000, 1000)));
    EXPECT_EQ(path.size(), 3u);
    // The box reaches past 70000, so the points are examined after all. Only the first remains,
    // which is too few for a path.
    Path outside = {{0, 0}, {90000, 0}, {91000, 0}};
    EXPECT_TRUE(bench->trimToPlatform(outside, bvk::Primitive<2, 2, int>(0, 0, 91000, 0)));
    EXPECT_TRUE(outside.empty());
}

TEST(Bench3D, RulerStepFollowsTheCameraDistance)
{
    struct Case {
        double distance;
        int viewMode;
        double step;
    };
    // Paired rows show that pages other than 0 get half the step: 40 against 20 at distance 1000,
    // and 1 against 0.5 at 4.99. The rows 100 and 99 fix the side on which a threshold falls, with
    // 100 still taking the coarser step.
    const std::vector<Case> cases = {
        {1000, 0, 40}, {1000, 1, 20}, {100, 0, 40}, {99, 0, 20}, {1, 0, 0.1}, {1.9, 0, 0.2}, {4.99, 0, 1}, {4.99, 2, 0.5},
    };
    Bench3D* bench = setPlatform({});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << " on page " << c.viewMode);
        // The view mode is a global setting that outlives the loop, so it is put back to 0 below
        // before the other checks.
        GlSettings::instance().viewMode = c.viewMode;
        EXPECT_TRUE(bench->rulerStep(c.distance, true));
        EXPECT_DOUBLE_EQ(Bench3D::currentRulerStep(), c.step);
    }
    GlSettings::instance().viewMode = 0;
    // The last row left a step of 0.5, so the change to 40 rebuilds the grid without being forced.
    EXPECT_TRUE(bench->rulerStep(1000, false));
    // 0 and +-40 both ways on the 140 mm plate.
    ASSERT_EQ(bench->layoutGrid.size(), 6u);
    // The lines of constant x come first, with 0 ahead of the pair at 40 and -40, and then the
    // lines of constant y. Each spans the plate, and a line at 80 would lie beyond its edge at 70.
    EXPECT_TRUE(isLine(bench->layoutGrid[0], 0, -70, 0, 70));
    EXPECT_TRUE(isLine(bench->layoutGrid[2], -40, -70, -40, 70));
    EXPECT_TRUE(isLine(bench->layoutGrid[3], -70, 0, 70, 0));
    // An unchanged step without the force flag reports false and leaves the grid alone; the flag
    // below makes it report true again.
    EXPECT_FALSE(bench->rulerStep(1000, false));
    EXPECT_EQ(bench->layoutGrid.size(), 6u);
    EXPECT_TRUE(bench->rulerStep(1000, true));
    EXPECT_TRUE(bench->rulerStep(99, false)) << "a new step";
    // A rebuild empties the grid, so it has to be laid out again afterwards.
    bench->rebuild();
    EXPECT_TRUE(bench->layoutGrid.empty());
}

TEST(Bench3D, FieldQueries)
{
    Bench3D* bench = setPlatform({2, 2, 100.f});
    // Scope is the side of a square around each field centre, here 60 mm each way, so neighbouring
    // squares overlap.
    bench->param.scope = 120.f;
    bench->param.galva = 2;
    bench->rebuild();
    bvk::Primitive<3, 2, float> box;
    box.x0 = 20;
    box.y0 = -90;
    box.z0 = 0;
    box.x1 = 60;
    box.y1 = -20;
    box.z1 = 10;
    // The square of field 3 covers x from -10 to 110 and y from -110 to 10, which holds the box.
    // Field 4 starts at y = -10 and field 1 ends at x = 10, so neither does.
    EXPECT_EQ(bench->fieldForBox(box), 3);
    box.x0 = -100;
    box.x1 = 100;
    // The box is now 200 mm wide against squares of 120. The answer 0 means no field, which works
    // because field numbers start at 1.
    EXPECT_EQ(bench->fieldForBox(box), 0) << "larger than every scope square";
    EXPECT_EQ(bench->fieldForBox(bvk::Primitive<3, 2, float>()), 1) << "empty box: first nearest the origin";
    // The result is the centre of the nearest field, with the z of the query passed through
    // unchanged.
    const bvk::Point<3, float> p = bench->nearestField({10, 70, 5});
    EXPECT_TRUE(near(p.x, 50) && near(p.y, 50) && near(p.z, 5));
    std::vector<std::pair<int32_t, int32_t>> laserSlots;
    bench->scanFieldSlots(laserSlots);
    // Each field is paired with slots 0 and 1 because galva is 2, and the fields run in number
    // order with the slots inside.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{1, 0}, {1, 1}, {2, 0}, {2, 1},
                                                               {3, 0}, {3, 1}, {4, 0}, {4, 1}};
    EXPECT_EQ(laserSlots, expected);

    // Without fields the nearest centre falls back to the origin, again with the z kept, and the
    // box query gives 0.
    bench->param.numX = 0;
    bench->rebuild();
    EXPECT_TRUE(bench->fields.empty());
    const bvk::Point<3, float> none = bench->nearestField({10, 70, 5});
    EXPECT_TRUE(near(none.x, 0) && near(none.y, 0) && near(none.z, 5));
    EXPECT_EQ(bench->fieldForBox(box), 0);
}

TEST(Bench3D, AlnumAndSquareHelpers)
{
    // Digits fill 0 to 9, capitals 10 to 35, and small letters start at 36, so 40 is the fifth of
    // them, 'e'.
    const std::vector<std::pair<int, char>> cases = {{0, '0'}, {9, '9'}, {10, 'A'}, {35, 'Z'}, {36, 'a'}, {40, 'e'}};
    for (const auto& c : cases)
        EXPECT_EQ(gf_indexToAlnum(c.first), c.second) << c.first;
    // The length is half the side: 1 - 3 = -2 and 1 + 3 = 4 in x, 2 - 3 = -1 and 2 + 3 = 5 in y.
    EXPECT_TRUE(isLine(gf_squareAround({1, 2}, 3), -2, -1, 4, 5));
}

TEST_F(BenchParts, ChecksSetFlagsPerField)
{
    struct PartBox {
        float x0, y0, z0, x1, y1, z1;
    };
    struct Case {
        const char* name;
        std::vector<PartBox> parts;
        // below, tall, touch of fields 1 (x < 0) and 3 (x > 0, y < 0), 2 x 2 platform of 100 mm
        std::array<int, 3> field1, field3;
        int outside;
        int result;
    };
    // A part 0.04 mm up still counts as standing, and one 0.05 mm down counts as below and not as
    // standing. Flags from several parts on one field add up. A part ending exactly at x = 0 marks
    // the fields on both sides. Standing alone does not raise the result, while below, tall and
    // outside do.
    const std::vector<Case> cases = {
        {"0.04 mm above stands", {{-80, -80, 0.04f, -60, -60, 10}}, {0, 0, 1}, {0, 0, 0}, 0, 0},
        {"0.05 mm below sinks", {{-80, -80, -0.05f, -60, -60, 10}}, {1, 0, 0}, {0, 0, 0}, 0, 1},
        {"too tall", {{-80, -80, 0, -60, -60, 121}}, {0, 1, 1}, {0, 0, 0}, 0, 1},
        {"below and standing on one field",
         {{-80, -80, -1, -60, -60, 10}, {-50, -50, 0, -40, -40, 10}},
         {1, 0, 1},
         {0, 0, 0},
         0,
         1},
        {"bounds touch both fields", {{-10, -80, 0, 0, -60, 10}}, {0, 0, 1}, {0, 0, 1}, 0, 0},
        {"outside the plate", {{-110, -80, 0, -60, -60, 10}}, {0, 0, 1}, {0, 0, 0}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rebuild inside setPlatform runs the part checks too, so parts of the previous case
        // have to go first.
        bvk::PartsManager::parts().clear();
        Bench3D* bench = setPlatform({2, 2, 100.f});
        for (const PartBox& b : c.parts)
            ASSERT_NE(boxPart(b.x0, b.y0, b.z0, b.x1, b.y1, b.z1), nullptr);
        // The parts were added after the rebuild, so the flags do not reflect them until this
        // call.
        bench->checkParts();
        const bvk::ScanField& f1 = bench->fields.at(1);
        const bvk::ScanField& f3 = bench->fields.at(3);
        EXPECT_EQ((std::array<int, 3>{f1.belowFlag, f1.tallFlag, f1.touchFlag}), c.field1);
        EXPECT_EQ((std::array<int, 3>{f3.belowFlag, f3.tallFlag, f3.touchFlag}), c.field3);
        EXPECT_EQ(bench->outsideFlag, c.outside);
        EXPECT_EQ(bench->checkResult, c.result);
    }
}

TEST_F(BenchParts, SinglePlatformKeepsResultZeroWhenALineIsCrossed)
{
    Bench3D* bench = setPlatform({2, 2, 100.f});
    ASSERT_NE(boxPart(-10, 20, 0, 10, 40, 10), nullptr);  // crosses x = 0
    ASSERT_NE(boxPart(-120, 20, 0, -90, 40, 10), nullptr); // outside
    // The boundary switch changes only the field mode, 1 when crossing is allowed and 2 when not.
    // In both cases the crossed line and the outside part are recorded while the result stays 0.
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        bench->param.boundary = allowed;
        // The rebuild alone is enough to refresh the checks here, without a separate checkParts
        // call.
        bench->rebuild();
        EXPECT_EQ(bench->crossedLines, std::vector<int32_t>{0});
        EXPECT_EQ(bench->outsideFlag, 1);
        EXPECT_EQ(bench->checkResult, 0);
        EXPECT_EQ(bench->fieldMode(), allowed ? 1 : 2);
    }
    bench->param.single = false;
    bench->rebuild();
    EXPECT_EQ(bench->checkResult, 1) << "without the single rule the outside part counts";
    // Clearing resets the recorded findings and the field mode, though both parts are still in the
    // store.
    bench->clearChecks();
    EXPECT_EQ(bench->checkResult, 0);
    EXPECT_EQ(bench->outsideFlag, 0);
    EXPECT_TRUE(bench->crossedLines.empty());
    EXPECT_EQ(bench->fieldMode(), 0);
}

TEST_F(BenchParts, BandsBoltsCornersAndRoundPlates)
{
    Bench3D* bench = setPlatform({2, 2, 100.f, 0.f, false, 4.f});
    // Running from -3 to 3, the part passes both band edges at -2 and 2. It also covers the
    // dividing line at 0, yet with bands in use only the band is recorded.
    Part3D* wide = boxPart(-3, 20, 0, 3, 40, 10);
    ASSERT_NE(wide, nullptr);
    bench->checkParts();
    EXPECT_EQ(bench->crossedBands, std::vector<int32_t>{0});
    EXPECT_TRUE(bench->crossedLines.empty());
    EXPECT_EQ(bench->checkResult, 1);
    bvk::PartsManager::removePart(wide->id);
    // From -1 to 3 the part passes only the edge at 2, so the band does not count as crossed.
    ASSERT_NE(boxPart(-1, 20, 0, 3, 40, 10), nullptr); // one edge only
    bench->checkParts();
    EXPECT_TRUE(bench->crossedBands.empty());
    EXPECT_EQ(bench->checkResult, 0);

    bvk::PartsManager::parts().clear();
    // The bolt's third value is half the side of its square, which therefore covers 28 to 32 both
    // ways.
    bench->param.bolts = {{30, 30, 2}};
    bench->param.single = true;
    bench->param.numX = 1;
    bench->param.numY = 1;
    bench->param.sizeX = 140;
    bench->param.sizeY = 140;
    bench->param.fillet = 10;
    ASSERT_NE(boxPart(-69, -69, 0, -65, -65, 10), nullptr); // in a corner square
    // The platform now has one filleted 140 mm field, and this call brings its corners and bolts
    // up to date and checks the part just added.
    bench->rebuild();
    ASSERT_EQ(bench->corners.size(), 4u);
    EXPECT_EQ(bench->corners[0].hit, 1);
    EXPECT_EQ(bench->corners[1].hit, 0);
    EXPECT_EQ(bench->bolts[0].hit, 0);
    EXPECT_EQ(bench->checkResult, 0) << "corner hits do not count";
    // The box starts at x = 31.5 and so overlaps the bolt square, which ends at 32. Unlike a
    // corner hit, this raises the result.
    ASSERT_NE(boxPart(31.5f, 20, 0, 40, 40, 10), nullptr); // touches the bolt square
    bench->checkParts();
    EXPECT_EQ(bench->bolts[0].hit, 1);
    EXPECT_EQ(bench->checkResult, 1);

    // Round plate: the box fits the square but a corner vertex leaves the circle.
    bvk::PartsManager::parts().clear();
    bench->param.bolts.clear();
    bench->param.shape = 1;
    bench->param.fillet = 0;
    // The plate radius is 70. The vertex (60, 60) is about 84.9 from the centre and so outside,
    // although 60 is within 70 on each axis.
    ASSERT_NE(boxPart(40, 40, 0, 60, 60, 10), nullptr);
    bench->rebuild();
    EXPECT_TRUE(bench->corners.empty());
    EXPECT_EQ(bench->outsideFlag, 1);
    bvk::PartsManager::parts().clear();
    // The farthest vertex, (40, 40), is about 56.6 from the centre and fits. Only the parts
    // changed, so checkParts is enough and no rebuild is needed.
    ASSERT_NE(boxPart(20, 20, 0, 40, 40, 10), nullptr);
    bench->checkParts();
    EXPECT_EQ(bench->outsideFlag, 0);
}
