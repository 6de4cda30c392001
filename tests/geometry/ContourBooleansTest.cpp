/*
 * Checks boolean operations on contours built from integer paths: nesting holes, uniting,
 * rebuilding, intersecting and clipping. Helpers turn squares and rectangles into paths, polygons
 * and contours, so the expected results follow from simple areas. Winding carries meaning: a
 * counter-clockwise path is an outer, a clockwise one a hole with negative area. Coordinates count
 * 1000 to the millimetre and stored areas are in square millimetres, so a square of side 1000 has
 * area 1.0 in a polyline but 1e6 from gf_clipPathArea.
 */
#include "geometry/ContourBooleans.h"

#include "external/ClipPathHelpers.h"
#include "geometry/PointHelpers.h"
#include "ShapeFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using bvk::Path64;
using bvk::Paths64;

namespace {

// Passing false for ccw reverses the points, which makes the square a hole for the nesting code.
Path64 square64(int64_t x, int64_t y, int64_t side, bool ccw = true)
{
    Path64 p = rect64(x, y, x + side, y + side);
    if (!ccw)
        std::reverse(p.begin(), p.end());
    return p;
}

Polygon polygonOf(const Path64& outer, const Paths64& holes = {})
{
    Polygon p;
    p.assignPaths64(outer, holes);
    return p;
}

Contour contourOfPaths(const Paths64& outers)
{
    Contour c;
    c.addOuterPaths(outers);
    return c;
}

} // namespace

TEST(ContourBooleans, NestsHoleIntoItsOuter)
{
    Paths64 in{square64(0, 0, 1000), square64(250, 250, 500, false)};
    Contour c;
    c.fromPaths64(in);
    ASSERT_EQ(c.polygons.size(), 1u);
    const Polygon& p = c.polygons.front();
    EXPECT_EQ(p.outer.kind, bvk::kPolylineOuter);
    EXPECT_NEAR(p.outer.area, 1.0, 1e-6);
    ASSERT_EQ(p.holes.size(), 1u);
    EXPECT_EQ(p.holes[0].kind, bvk::kPolylineInner);
    EXPECT_NEAR(p.holes[0].area, -0.25, 1e-6);
    EXPECT_EQ(c.box, Box(0, 0, 1000, 1000));
}

// Without any outer path there is nothing to build, so fromPaths64 must keep the old polygon and
// box instead of clearing them.
TEST(ContourBooleans, LoneHoleOrNothingLeavesContourAlone)
{
    Contour c = contourOfPaths({square64(5000, 5000, 10)});
    const auto box = c.box;
    for (Paths64 in : {Paths64{square64(0, 0, 500, false)}, Paths64{}}) {
        c.fromPaths64(in);
        EXPECT_EQ(c.polygons.size(), 1u);
        EXPECT_EQ(c.box, box);
    }
}

TEST(ContourBooleans, HoleStickingOutOfEveryOuterBoxIsDropped)
{
    // The second path is clockwise, hence a hole, and starts at x = -1, one unit outside the
    // outer's box. That is enough to drop it whole: it is not clipped, and the outer keeps its
    // full area.
    Paths64 in{square64(0, 0, 1000), Path64{{-1, 100}, {-1, 200}, {500, 200}, {500, 100}}};
    PolygonPaths64 out;
    gf_nestPaths64(out, in);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out.front().second.empty());
    EXPECT_DOUBLE_EQ(gf_clipPathArea(out.front().first), 1e6);
}

TEST(ContourBooleans, HoleInTwoOuterBoxesGoesWhereItLies)
{
    // Outer B lies inside the box of outer A (an L shape) but the hole is only inside B.
    Path64 a{{0, 0}, {3000, 0}, {3000, 500}, {500, 500}, {500, 3000}, {0, 3000}};
    // The box of A spans 0 to 3000 both ways and so holds the hole too, which means a box test
    // alone cannot choose the owner.
    Paths64 in{a, square64(1000, 1000, 1000), square64(1200, 1200, 200, false)};
    PolygonPaths64 out;
    gf_nestPaths64(out, in);
    ASSERT_EQ(out.size(), 2u);
    double net = 0.0;
    size_t holes = 0;
    for (const auto& polygon : out) {
        net += gf_clipPathArea(polygon.first);
        for (const Path64& h : polygon.second)
            net += gf_clipPathArea(h);
        holes += polygon.second.size();
    }
    EXPECT_EQ(holes, 1u);
    // A has 2.75e6, B adds 1e6 and the hole takes 200 * 200 = 4e4, so the net is 3.71e6. A hole
    // lost or attached twice would change the sum.
    EXPECT_DOUBLE_EQ(net, gf_clipPathArea(a) + 1e6 - 4e4);
}

TEST(ContourBooleans, UniteOverlappingSquares)
{
    Contour dst = contourOfPaths({square64(0, 0, 1000)});
    Contour src = contourOfPaths({square64(500, 500, 1000)});
    src.flag = 0;
    src.lines.push_back(openLine({{0, 5000}, {100, 5000}}));
    // A single point makes no line. It must not reach dst, whose box therefore ends at y = 5000
    // and not 6000.
    src.lines.push_back(openLine({{0, 6000}})); // unusable, not taken
    src.box.merge(src.lines.front().box);
    Contour::unite(dst, src);
    ASSERT_EQ(dst.polygons.size(), 1u);
    // Two squares of 1.0 share a patch of 500 by 500, that is 0.25, which the union counts once:
    // 1.75.
    EXPECT_NEAR(dst.area(12), 2.0 - 0.25, 1e-6);
    EXPECT_EQ(dst.lines.size(), 1u);
    EXPECT_EQ(dst.box, Box(0, 0, 1500, 5000));
    // unite uses up its source: polygons, lines and box are emptied, while the flag keeps its
    // value.
    EXPECT_FALSE(src.hasContent());
    EXPECT_TRUE(src.box.isEmpty());
    EXPECT_EQ(src.flag, 0);
}

TEST(ContourBooleans, RebuildWithoutMergeKeepsOuterLoops)
{
    Contour c = contourOfPaths({square64(0, 0, 1000), square64(500, 500, 1000)});
    c.polygons.front().holes.push_back(loop(bvk::kPolylineInner, square(100, 100, 100)));
    c.lines.push_back(openLine({{0, 5000}, {100, 5000}}));
    c.refreshBox(false);
    const auto box = c.box;
    // Without merging, the overlapping outers stay two separate polygons, and holes and open lines
    // are discarded. The box must still equal the one taken before the call.
    c.rebuildUnion(false);
    EXPECT_EQ(c.polygons.size(), 2u);
    for (const Polygon& p : c.polygons)
        EXPECT_TRUE(p.holes.empty());
    EXPECT_TRUE(c.lines.empty());
    EXPECT_EQ(c.box, box);
}

TEST(ContourBooleans, RebuildWithMergeFillsFrame)
{
    // Four bars framing the empty square (1000,1000)-(3000,3000).
    Contour c = contourOfPaths({rect64(0, 0, 4000, 1000), rect64(0, 3000, 4000, 4000), rect64(0, 0, 1000, 4000),
                           rect64(3000, 0, 4000, 4000)});
    c.rebuildUnion(true);
    // The union of the bars is a ring, but the inner boundary comes back as an outer polygon of
    // its own, turned counter-clockwise. Hence the areas are 16 for the whole outline, not 12 for
    // the ring, and 4 for the square inside.
    ASSERT_EQ(c.polygons.size(), 2u);
    std::vector<float> areas;
    for (const Polygon& p : c.polygons) {
        EXPECT_TRUE(p.holes.empty());
        EXPECT_EQ(p.outer.kind, bvk::kPolylineOuter);
        EXPECT_GT(gf_signedArea2i(p.outer.points), 0.0);
        areas.push_back(p.outer.area);
    }
    // Sorted so that the test does not depend on the order of the polygons.
    std::sort(areas.begin(), areas.end());
    EXPECT_NEAR(areas[0], 4.0, 1e-5);
    EXPECT_NEAR(areas[1], 16.0, 1e-5);
    EXPECT_EQ(c.box, Box(0, 0, 4000, 4000));
}

TEST(ContourBooleans, UniteLinesFromMillimetres)
{
    bvk::Polyline<2, float> square;
    square.points = {{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}};
    // The small square far away is old content. It must be gone after uniteLines, which replaces
    // the contour and does not add to it.
    Contour c = contourOfPaths({square64(9000, 9000, 10)});
    ASSERT_TRUE(c.uniteLines({square}));
    ASSERT_EQ(c.polygons.size(), 1u);
    EXPECT_NEAR(c.polygons.front().outer.area, 1.0, 1e-6);
    EXPECT_EQ(c.box, Box(0, 0, 1000, 1000));

    // An empty list is a failure that also clears the contour, unlike fromPaths64, which leaves it
    // alone.
    EXPECT_FALSE(c.uniteLines({}));
    EXPECT_FALSE(c.hasContent());
    EXPECT_TRUE(c.box.isEmpty());
}

TEST(ContourBooleans, UniteLinesSkipsPolylinesBeyondTheRange)
{
    bvk::Polyline<2, float> bad, good;
    // 1e12 mm would be 1e15 units, far beyond a 32-bit coordinate, and NaN has no integer value.
    // Such a polyline is skipped as a whole, and the call succeeds if another one is usable.
    bad.points = {{0.f, 0.f}, {1e12f, 0.f}, {0.f, NAN}};
    good.points = {{2.f, 2.f}, {3.f, 2.f}, {3.f, 3.f}, {2.f, 3.f}};
    Contour c;
    EXPECT_FALSE(c.uniteLines({bad}));
    EXPECT_TRUE(c.uniteLines({bad, good}));
    EXPECT_NEAR(c.area(12), 1.0, 1e-6);
}

TEST(ContourBooleans, PolygonIntersection)
{
    struct Case
    {
        const char* name;
        Path64 other;
        bool expected;
    } cases[] = {
        {"overlap", square64(500, 500, 1000), true},
        {"shared edge", square64(1000, 0, 1000), false},
        {"shared corner", square64(1000, 1000, 1000), false},
        {"apart", square64(5000, 0, 1000), false},
        {"inside", square64(100, 100, 10), true},
    };
    const Polygon p = polygonOf(square64(0, 0, 1000));
    for (const Case& k : cases) {
        const Polygon q = polygonOf(k.other);
        EXPECT_EQ(p.intersects(q), k.expected) << k.name;
        EXPECT_EQ(Polygon::intersectsAlias(p, q), k.expected) << k.name;
    }
    EXPECT_FALSE(p.intersects(Polygon()));
    EXPECT_FALSE(Polygon().intersects(p));
}

TEST(ContourBooleans, PolygonInHoleDoesNotIntersect)
{
    // The hole spans 200 to 800. The square from 300 to 400 lies wholly in it, but the one from
    // 100 to 400 also covers part of the solid rim.
    const Polygon ring = polygonOf(square64(0, 0, 1000), {square64(200, 200, 600, false)});
    EXPECT_FALSE(ring.intersects(polygonOf(square64(300, 300, 100))));
    EXPECT_TRUE(ring.intersects(polygonOf(square64(100, 100, 300))));
}

TEST(ContourBooleans, ContourIntersection)
{
    Contour a = contourOfPaths({square64(0, 0, 1000), square64(3000, 0, 1000)});
    Contour b = contourOfPaths({square64(3500, 500, 100)});
    // Lies in the gap between the two squares of a, from x = 1500 to 2500, so it passes a box test
    // and needs the real region test.
    Contour c = contourOfPaths({square64(1500, 0, 1000)});
    EXPECT_TRUE(a.intersects(b));
    EXPECT_TRUE(b.intersects(a));
    EXPECT_FALSE(a.intersects(c)); // boxes overlap, regions do not
    // Open lines enclose no area, so a contour made of lines alone intersects nothing, even where
    // they cross a polygon.
    Contour lineOnly;
    lineOnly.lines.push_back(openLine({{0, 0}, {1000, 1000}}));
    lineOnly.refreshBox(false);
    EXPECT_FALSE(a.intersects(lineOnly));
    EXPECT_FALSE(a.intersects(Contour()));
}

TEST(ContourBooleans, ContourClipsAddEveryClosedLoop)
{
    Contour c = contourOfPaths({square64(0, 0, 1000)});
    c.polygons.front().holes.push_back(loop(bvk::kPolylineInner, square(400, 400, 200)));
    c.lines.push_back(openLine({{0, 0}, {2000, 2000}}));
    bvk::ClipClipper clipper;
    clipper.addSubject(square64(-500, -500, 3000));
    gf_clipAddContourClips(clipper, c);
    Paths64 out;
    ASSERT_TRUE(clipper.execDifference(out));
    double area = 0.0;
    for (const Path64& p : out)
        area += gf_clipPathArea(p);
    // The outer removes 1e6 from the 9e6 subject, and its hole leaves an island of 200 * 200 = 4e4
    // standing. The open line removes nothing.
    EXPECT_DOUBLE_EQ(area, 9e6 - 1e6 + 4e4);
}
