/*
 * Checks the clean-up steps for contours: thinning points, joining open lines that continue each
 * other, dropping small polygons and holes, and moving small blocks out into a list. Coordinates
 * count 1000 to the millimetre and stored areas are in square millimetres, but the block functions
 * take their area limit in square units, so 3e6 there means 3.0. Several steps leave derived data
 * such as boxes, areas or flags as they were, and the tests pin down which.
 */
#include "geometry/ContourCleanup.h"

#include "geometry/PointHelpers.h"
#include "ShapeFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Contour withLines(std::vector<Pts> lines)
{
    Contour c;
    for (Pts& l : lines)
        c.lines.push_back(loop(bvk::kPolylineLine, std::move(l)));
    c.refreshBox(false);
    return c;
}

// Counter-clockwise points rounded to integers. A hexagon of radius 1000 has an area of about
// 2.6e6, just under the 3e6 limit used in the block tests.
Pts regularPolygon(int n, double radius)
{
    Pts pts;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * M_PI * i / n;
        pts.emplace_back(int(std::lround(radius * std::cos(t))), int(std::lround(radius * std::sin(t))));
    }
    return pts;
}

} // namespace

TEST(ContourCleanup, SimplifyPointsNeedsEpsilonOfOne)
{
    const Pts zigzag{{0, 0}, {100, 3}, {200, 0}, {300, 3}, {400, 0}};
    Pts p = zigzag;
    gf_simplifyPoints2i(p, 0.5);
    EXPECT_EQ(p, zigzag);
    // The peaks lie 3 off the straight line between the ends, within the tolerance of 5, so just
    // the end points remain.
    gf_simplifyPoints2i(p, 5.0);
    EXPECT_EQ(p, (Pts{{0, 0}, {400, 0}}));
}

TEST(ContourCleanup, SimplifyAllThinsEveryPolylineButKeepsAreas)
{
    Contour c;
    c.polygons.push_back(polygon({{0, 0}, {500, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}));
    c.lines.push_back(loop(bvk::kPolylineLine, {{0, 0}, {100, 0}, {200, 0}, {300, 0}}));
    c.flag = 0;
    const float area = c.polygons.front().outer.area;
    c.simplifyAll(10, 400);
    EXPECT_EQ(c.polygons.front().outer.points.size(), 4u);
    // Compared exactly: the point removed lies on a straight edge, so the stored area must not
    // change at all.
    EXPECT_EQ(c.polygons.front().outer.area, area);
    EXPECT_EQ(c.lines.front().points, (Pts{{0, 0}, {300, 0}}));
    EXPECT_EQ(c.flag, 0);
}

TEST(ContourCleanup, JoinsLinesThatContinueEachOther)
{
    Contour c = withLines({{{0, 0}, {3000, 0}}, {{3005, 2}, {6000, 0}}});
    // The gap from (3000, 0) to (3005, 2) is within the join distance of 10. The joined line runs
    // between the outermost ends, and its box is left grown by that distance on every side.
    c.simplifyLines(10);
    ASSERT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(c.lines.front().points, (Pts{{0, 0}, {6000, 0}}));
    EXPECT_EQ(c.lines.front().box, Box(-10, -10, 6010, 10));
}

TEST(ContourCleanup, JoiningTableOfCases)
{
    struct Case
    {
        const char* name;
        std::vector<Pts> lines;
        // With a join distance of 10, close ends are not enough: the lines must also run the same
        // way, not be too long and have two points. Thinning comes first, so three collinear
        // points still qualify, while a bend of 100 survives and blocks the join. Joining repeats,
        // so a chain of three becomes one line.
        size_t remaining;
    } cases[] = {
        {"parallel 50 apart", {{{0, 0}, {3000, 0}}, {{0, 50}, {3000, 50}}}, 2},
        {"parallel 5 apart", {{{0, 0}, {3000, 0}}, {{3000, 5}, {6000, 5}}}, 1},
        {"long line", {{{0, 0}, {10000, 0}}, {{10005, 0}, {12000, 0}}}, 2},
        {"three points", {{{0, 0}, {1000, 100}, {3000, 0}}, {{3005, 0}, {6000, 0}}}, 2},
        {"collinear three points thinned to two", {{{0, 0}, {1000, 0}, {3000, 0}}, {{3005, 0}, {6000, 0}}}, 1},
        {"square corner", {{{0, 0}, {3000, 0}}, {{3000, 5}, {3000, 3000}}}, 2},
        {"chain of three", {{{0, 0}, {1000, 0}}, {{1004, 0}, {2000, 0}}, {{2004, 0}, {3000, 0}}}, 1},
    };
    for (const Case& k : cases) {
        Contour c = withLines(k.lines);
        c.simplifyLines(10);
        EXPECT_EQ(c.lines.size(), k.remaining) << k.name;
    }
}

TEST(ContourCleanup, JoinedLineKeepsOnlyExtremePoints)
{
    Line a = loop(bvk::kPolylineLine, {{1000, 0}, {2000, 0}});
    Line b = loop(bvk::kPolylineLine, {{2000, 3}, {0, 3}});
    // The boxes are set by hand as the points' extent grown by 10, the form simplifyLines leaves
    // behind. The groups refer to a and b themselves, so both lines must outlive them.
    a.box = Box(990, -10, 2010, 10);
    b.box = Box(-10, -7, 2010, 13);
    std::list<LineGroup> groups;
    gf_addToLineGroup(groups, &a, 100);
    gf_addToLineGroup(groups, &b, 100);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_TRUE(gf_joinLineGroups(groups));
    // The result goes into the first member and spans x from 0 to 2000 over both lines. The other
    // member is emptied and marked unset, but stays in place for its owner to remove.
    EXPECT_EQ(a.points, (Pts{{0, 3}, {2000, 3}}));
    EXPECT_TRUE(b.points.empty());
    EXPECT_FALSE(b.isUsable());
    EXPECT_EQ(b.kind, bvk::kPolylineUnset);
    EXPECT_FALSE(gf_joinLineGroups(groups) && groups.front().members.empty());
}

TEST(ContourCleanup, NegativeJoinDistanceIsRefused)
{
    Contour c = withLines({{{0, 0}, {3000, 0}}, {{3005, 0}, {6000, 0}}});
    c.simplifyLines(-10);
    EXPECT_EQ(c.lines.size(), 2u);
    // At zero the gap of 5 is simply too wide.
    c.simplifyLines(0);
    EXPECT_EQ(c.lines.size(), 2u);
}

TEST(ContourCleanup, DropsPolygonsBelowNetArea)
{
    Contour c;
    c.polygons.push_back(polygon(rect(0, 0, 1000, 1000)));
    c.polygons.push_back(polygon(rect(2000, 0, 2900, 900)));
    c.polygons.push_back(polygon(rect(4000, 0, 5000, 1000), {rect(4200, 200, 4800, 800)}));
    c.refreshBox(false);
    const Box box = c.box;
    // The areas are 1.0, 0.81 and 1.0 - 0.36 = 0.64. The third falls because its hole is deducted,
    // and the first stays because an area equal to the limit is kept.
    c.dropSmallPolygons(1.0f);
    ASSERT_EQ(c.polygons.size(), 1u);
    EXPECT_EQ(c.polygons.front().outer.box, Box(0, 0, 1000, 1000));
    EXPECT_EQ(c.box, box); // not updated

    Contour net;
    // Net area 0.64 again, now tested from both sides of the limit.
    net.polygons.push_back(polygon(rect(0, 0, 1000, 1000), {rect(200, 200, 800, 800)}));
    net.dropSmallPolygons(0.6f);
    EXPECT_EQ(net.polygons.size(), 1u);
    net.dropSmallPolygons(0.7f);
    EXPECT_TRUE(net.polygons.empty());
}

TEST(ContourCleanup, DropsSmallHoles)
{
    auto holes = [] {
        return std::vector<Line>{loop(bvk::kPolylineInner, rect(0, 0, 100, 500)),   // -0.05, length 1200
                                 loop(bvk::kPolylineInner, rect(0, 0, 100, 100)),   // -0.01, length 400
                                 loop(bvk::kPolylineInner, rect(0, 0, 1000, 1000))}; // -1.0
    };
    struct Case
    {
        float minArea;
        double minLength;
        size_t remaining;
    } cases[] = {{0.001f, 0.0, 3}, {0.1f, 0.0, 1}, {0.0f, 500.0, 2}, {0.02f, 0.001, 2}, {2.0f, 0.0, 0}};
    for (const Case& k : cases) {
        std::vector<Line> h = holes();
        // The result tells whether no holes are left, not whether any were dropped, so an empty
        // list also gives true.
        EXPECT_EQ(gf_dropSmallHoles(h, k.minArea, k.minLength), k.remaining == 0) << k.minArea << " " << k.minLength;
        ASSERT_EQ(h.size(), k.remaining);
        for (const Line& l : h)
            EXPECT_EQ(l.kind, bvk::kPolylineInner);
    }
    std::vector<Line> none;
    EXPECT_TRUE(gf_dropSmallHoles(none, 0.001f, 0.0));

    Contour c;
    c.polygons.push_back(polygon(rect(0, 0, 5000, 5000), {rect(100, 100, 200, 200), rect(1000, 1000, 3000, 3000)}));
    c.smoothHoles(0.1f, 0.0);
    ASSERT_EQ(c.polygons.front().holes.size(), 1u);
    EXPECT_NEAR(c.polygons.front().holes.front().area, -4.0, 1e-6);
}

TEST(ContourCleanup, BlockTest)
{
    struct Case
    {
        const char* name;
        Pts points;
        double maxArea;
        bool checkShape;
        // The area limit holds with or without the shape check. The shape check wants square
        // corners and few of them, so an L passes and a hexagon fails; repeated points and points
        // along an edge do not count as corners. The clockwise square passes a limit of 1e6
        // despite its size of 25e6, its signed area being negative, so the limit restrains
        // counter-clockwise rings.
        bool expected;
    } cases[] = {
        {"rectangle", rect(0, 0, 1000, 2000), 3e6, true, true},
        {"rectangle too large", rect(0, 0, 1000, 2000), 1e6, true, false},
        {"rectangle too large, no shape", rect(0, 0, 1000, 2000), 1e6, false, false},
        {"hexagon", regularPolygon(6, 1000), 3e6, true, false},
        {"hexagon, no shape", regularPolygon(6, 1000), 3e6, false, true},
        {"triangle", {{0, 0}, {1000, 0}, {0, 1000}}, 3e6, true, false},
        {"rectangle with points on its edges", {{0, 0}, {500, 0}, {1000, 0}, {1000, 2000}, {0, 2000}, {0, 1000}}, 3e6, true, true},
        {"L shape", {{0, 0}, {1000, 0}, {1000, 500}, {500, 500}, {500, 1000}, {0, 1000}}, 3e6, true, true},
        {"many corners", regularPolygon(24, 500), 3e6, true, false},
        {"clockwise", {{0, 0}, {0, 5000}, {5000, 5000}, {5000, 0}}, 1e6, true, true},
        {"repeated points", {{0, 0}, {0, 0}, {1000, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, 3e6, true, true},
    };
    for (const Case& k : cases)
        EXPECT_EQ(gf_isSmallBlock2i(k.points, k.maxArea, k.checkShape), k.expected) << k.name;
}

TEST(ContourCleanup, ExtractsSmallBlocks)
{
    Contour c;
    c.flag = 0;
    c.polygons.push_back(polygon(rect(0, 0, 1000, 2000)));
    c.polygons.push_back(polygon(rect(5000, 0, 6000, 1000), {rect(5200, 200, 5400, 400)}));
    c.polygons.push_back(polygon(regularPolygon(6, 500)));
    c.polygons.push_back(polygon(rect(0, 5000, 3000, 8000)));
    c.lines.push_back(loop(bvk::kPolylineLine, {{0, 9000}, {10, 9000}}));
    c.refreshBox(false);
    // Starts with a leftover entry to show that the list is replaced, not appended to.
    std::list<Line> out{Line()};
    // Just the first rectangle qualifies: the second polygon has a hole, the hexagon lacks square
    // corners, and the last square has 9e6 against the limit of 3e6.
    ASSERT_TRUE(Contour::extractSmallOpen(c, out, 3e6, true));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().kind, bvk::kPolylineOuter);
    EXPECT_NEAR(out.front().area, 2.0, 1e-6);
    EXPECT_EQ(out.front().box, Box(0, 0, 1000, 2000));
    EXPECT_EQ(c.polygons.size(), 3u);
    // The hexagon gives the lower bounds (500 * sin 60 degrees rounds to 433), the polygon with
    // the hole the right edge and the open line the top.
    EXPECT_EQ(c.box, Box(-500, -433, 6000, 9000));
    EXPECT_EQ(c.flag, 0);

    // Nothing qualifies: false, the contour as it was.
    EXPECT_FALSE(Contour::extractSmallOpen(c, out, 3e6, true));
    // The list is cleared even when nothing is found, so earlier results must be taken out before
    // the next call.
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(c.polygons.size(), 3u);
    Contour empty;
    EXPECT_FALSE(Contour::extractSmallOpen(empty, out, 3e6, false));
}
