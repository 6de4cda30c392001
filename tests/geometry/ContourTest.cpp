/*
 * Exercises the Contour container and its Polygon: filling, merging, copying, measuring, moving
 * and exporting. Most tests start from one sample with two polygons, two holes and a line, whose
 * areas, box and counts recur in the expected values. The numeric polyline kinds matter
 * throughout: 5 is an open line, 0 a hatch set, 6 an outer loop and 10 a hole. Boxes are stored
 * rather than computed on demand, so code that edits points directly has to call refreshBox before
 * the box is read.
 */
#include "geometry/Contour.h"
#include "ShapeFixtures.h"

#include <gtest/gtest.h>

namespace {

// Two polygons (the first with two holes) and one line.
Contour sample()
{
    // Outer areas are 1.0 and 0.25, the holes 0.01 each. The box reaches 2500 in x through the
    // second square and 3000 in y through the line alone.
    Contour c;
    c.polygons.push_back(polygon(square(0, 0, 1000), {square(100, 100, 100), square(500, 500, 100)}));
    c.polygons.push_back(polygon(square(2000, 0, 500)));
    c.lines.push_back(loop(5, {{0, 3000}, {100, 3000}}));
    c.refreshBox(false);
    return c;
}

} // namespace

TEST(Contour, ResetKeepsFlag)
{
    Contour c = sample();
    // A new contour has flag 1, so 0 is used here and below to tell a kept or carried flag from a
    // default one.
    c.flag = 0;
    c.reset();
    EXPECT_EQ(c.flag, 0);
    EXPECT_TRUE(c.box.isEmpty());
    EXPECT_TRUE(c.polygons.empty());
    EXPECT_TRUE(c.lines.empty());
    EXPECT_FALSE(c.hasContent());
}

TEST(Contour, MergeIntoEmptySwapsWhole)
{
    Contour src = sample();
    src.flag = 0;
    Contour dst;
    // An empty target exchanges everything with the source, the flag included, so src ends up with
    // the target's default flag 1.
    dst.merge(src);
    EXPECT_EQ(dst.flag, 0);
    EXPECT_EQ(dst.polygons.size(), 2u);
    EXPECT_EQ(dst.box, Box(0, 0, 2500, 3000));
    EXPECT_EQ(src.flag, 1);
    EXPECT_FALSE(src.hasContent());
}

TEST(Contour, MergeMovesPolygonsAndUsableLines)
{
    Contour dst;
    dst.polygons.push_back(polygon(square(-500, -500, 100)));
    dst.refreshBox(false);
    Contour src = sample();
    src.flag = 0;
    src.lines.push_back(loop(5, {{7, 7}}));                       // open, one point
    src.lines.push_back(loop(2, {{0, 0}, {9, 9}}));               // closed, two points
    // With content on both sides the polygons go to the end of the target's list, and both flags
    // stay where they were. An open line needs two points and a closed one three, so of the three
    // lines only the sample's is taken. The others are dropped, not left behind in src.
    dst.merge(src);
    EXPECT_EQ(dst.flag, 1);
    EXPECT_EQ(dst.polygons.size(), 3u);
    EXPECT_EQ(dst.polygons.back().outer.points, square(2000, 0, 500));
    EXPECT_EQ(dst.polygonAt(1)->holes.size(), 2u);
    ASSERT_EQ(dst.lines.size(), 1u);
    EXPECT_EQ(dst.box, Box(-500, -500, 2500, 3000));
    EXPECT_EQ(src.flag, 0);
    EXPECT_FALSE(src.hasContent());
    EXPECT_TRUE(src.box.isEmpty());

    Contour empty;
    dst.merge(empty);
    EXPECT_EQ(dst.polygons.size(), 3u);
}

TEST(Contour, CopySwapAppendCopy)
{
    Contour src = sample();
    src.flag = 0;
    Contour copy;
    Contour::copyAssign(copy, src);
    EXPECT_EQ(copy.flag, 0);
    EXPECT_EQ(copy.byteSize(), src.byteSize());
    EXPECT_EQ(copy.box, src.box);

    Contour dst;
    dst.polygons.push_back(polygon(square(-100, -100, 50)));
    dst.refreshBox(false);
    // Polygons are copied without the lines, yet the box takes in the source's whole box: its 3000
    // in y comes from a line that dst does not have.
    Contour::appendCopy(dst, src);
    EXPECT_EQ(dst.polygons.size(), 3u);
    EXPECT_TRUE(dst.lines.empty());
    EXPECT_EQ(dst.box, Box(-100, -100, 2500, 3000));
    EXPECT_EQ(src.polygons.size(), 2u);

    Contour other;
    other.swap(src);
    EXPECT_EQ(other.flag, 0);
    EXPECT_EQ(src.flag, 1);
    EXPECT_FALSE(src.hasContent());
    EXPECT_EQ(other.polygons.size(), 2u);
}

TEST(Contour, PolygonAt)
{
    Contour c = sample();
    EXPECT_EQ(c.polygonAt(-1), nullptr);
    // The index equal to the size and negative ones give null instead of running off the list.
    EXPECT_EQ(c.polygonAt(2), nullptr);
    ASSERT_NE(c.polygonAt(1), nullptr);
    EXPECT_EQ(c.polygonAt(1)->outer.points, square(2000, 0, 500));
}

TEST(Contour, AddOuterPath)
{
    Contour c;
    // A loop needs at least three points; a shorter path adds nothing and gives null.
    EXPECT_EQ(c.addOuterPath({{0, 0}, {1000, 0}}), nullptr);
    EXPECT_FALSE(c.hasContent());
    // This path runs clockwise, so its points are stored in reverse to make the outer loop
    // counterclockwise with positive area: 1000 * 1000 / 2 gives 0.5.
    bvk::Polygon<2, int>* p = c.addOuterPath({{0, 0}, {0, 1000}, {1000, 0}});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->outer.kind, 6);
    EXPECT_FLOAT_EQ(p->outer.area, 0.5f);
    EXPECT_EQ(p->outer.points, (Pts{{1000, 0}, {0, 1000}, {0, 0}}));
    EXPECT_EQ(c.box, Box(0, 0, 1000, 1000));

    // The two-point path and the empty one are skipped without stopping the rest, so one polygon
    // joins the existing one.
    c.addOuterPaths({{{0, 0}, {1, 1}}, {{5000, 0}, {6000, 0}, {6000, 1000}}, {}});
    EXPECT_EQ(c.polygons.size(), 2u);
    EXPECT_EQ(c.box, Box(0, 0, 6000, 1000));
}

TEST(Contour, AddLine)
{
    Contour c;
    Line closed = loop(6, square(0, 0, 1000));
    // A closed loop becomes an open line: the first point is repeated at the end, 4 points
    // becoming 5, and kind and area are reset to 5 and 0. The argument is emptied in the process,
    // so callers must not use its points afterwards.
    c.addLine(closed);
    ASSERT_EQ(c.lines.size(), 1u);
    const Line& l = c.lines.back();
    ASSERT_EQ(l.points.size(), 5u);
    EXPECT_EQ(l.points.front(), l.points.back());
    EXPECT_EQ(l.kind, 5);
    EXPECT_EQ(l.area, 0.0f);
    EXPECT_EQ(closed.kind, 1);
    EXPECT_TRUE(closed.points.empty());
    EXPECT_TRUE(closed.box.isEmpty());

    Line open = loop(1, {{5, 5}, {-5, 9}});
    // An open line gets the new kind but no closing point, and the box grows to x = -5.
    c.addLine(open);
    EXPECT_EQ(c.lines.back().points, (Pts{{5, 5}, {-5, 9}}));
    EXPECT_EQ(c.lines.back().kind, 5);
    EXPECT_EQ(c.box, Box(-5, 0, 1000, 1000));
}

TEST(Contour, AddOpenPaths)
{
    Contour c;
    c.addOpenPaths({{{0, 0}, {100, 50}}, {}});
    EXPECT_EQ(c.box, Box(0, 0, 100, 50));
    ASSERT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(c.lines.front().kind, 5);
    EXPECT_EQ(c.lines.front().tag, 0);
}

TEST(Contour, NumberingAndVisitOrder)
{
    Contour c = sample();
    c.numberPolylines();
    std::vector<int> tags;
    c.forEachPolyline([&tags](Line& l) { tags.push_back(l.tag); });
    // Numbers start at 1 and follow the visit order: an outer loop, its holes, the next polygon,
    // and the lines last.
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(c.polygonAt(0)->holes[1].tag, 3);
    EXPECT_EQ(c.lines.front().tag, 5);

    int calls = 0;
    c.forEachPolylineAlias([&calls](Line&) { ++calls; });
    EXPECT_EQ(calls, 5);

    // An empty std::function throws when it is called, not when it is passed, so a contour without
    // polylines accepts it.
    EXPECT_THROW(c.forEachPolyline(nullptr), std::bad_function_call);
    Contour empty;
    EXPECT_NO_THROW(empty.forEachPolyline(nullptr));
}

TEST(Contour, AreasAndCounts)
{
    Contour c = sample();
    // The argument is a set of bits: 4 counts outer loops, 8 holes as negative area, and 12 both,
    // 1.25 - 0.02 = 1.23.
    EXPECT_NEAR(c.area(4), 1.25, 1e-6);
    EXPECT_NEAR(c.area(8), -0.02, 1e-6);
    EXPECT_NEAR(c.area(12), 1.23, 1e-6);
    EXPECT_FLOAT_EQ(c.polygonAt(0)->netArea(), 0.98f);
    EXPECT_EQ(c.polylineCount(), 5u);

    // An unusable outer loop does not count, nor do its holes.
    c.polygonAt(1)->holes.push_back(loop(10, square(2100, 100, 10)));
    // Cutting the first outer loop to two points also takes its two holes out of the count,
    // although they are still intact.
    c.polygonAt(0)->outer.points.resize(2);
    EXPECT_EQ(c.polylineCount(), 3u); // the line, the second outer loop and its hole
    c.removeUnusablePolygons();
    ASSERT_EQ(c.polygons.size(), 1u);
    EXPECT_EQ(c.polygons.front().holes.size(), 1u);
}

TEST(Contour, ByteSize)
{
    Contour c;
    // The expected sizes follow one scheme: 25 for the contour, 27 per polyline plus 8 per point,
    // and 4 more per polygon. A square thus adds 4 + 27 + 32 = 63, giving 88, and a two-point line
    // adds 43, giving 68.
    EXPECT_EQ(c.byteSize(), 25u);
    c.polygons.push_back(polygon(square(0, 0, 10)));
    EXPECT_EQ(c.byteSize(), 88u);

    Contour lineOnly;
    lineOnly.lines.push_back(loop(5, {{0, 0}, {1, 1}}));
    EXPECT_EQ(lineOnly.byteSize(), 68u);

    c.polygons.back().holes.push_back(loop(10, {{2, 2}, {3, 2}, {3, 3}}));
    EXPECT_EQ(c.byteSize(), 88u + 27u + 24u);
}

TEST(Contour, RefreshBox)
{
    Contour c = sample();
    c.polygonAt(1)->outer.points = square(2000, 0, 4000);
    // False unites the boxes stored in the polylines, which still describe the old square. True
    // first recomputes them from the points.
    c.refreshBox(false);
    EXPECT_EQ(c.box, Box(0, 0, 2500, 3000)); // stale polyline box
    c.refreshBox(true);
    EXPECT_EQ(c.box, Box(0, 0, 6000, 4000));
}

TEST(Contour, Translate)
{
    Contour c = sample();
    c.lines.push_back(Line()); // no points: its empty box stays empty
    const int offset[2] = {10, -5};
    // Points and stored boxes move together. An empty box has to be left out, as shifting its
    // bounds could turn it into something that looks like a real box.
    c.translate(offset);
    EXPECT_EQ(c.polygonAt(0)->outer.points.front(), (bvk::Point<2, int>{10, -5}));
    EXPECT_EQ(c.polygonAt(0)->holes[0].box, Box(110, 95, 210, 195));
    EXPECT_EQ(c.lines.front().box, Box(10, 2995, 110, 2995));
    EXPECT_TRUE(c.lines.back().box.isEmpty());
    EXPECT_EQ(c.box, Box(10, -5, 2510, 2995));
}

TEST(Contour, Transform2x2)
{
    Contour c;
    c.polygons.push_back(polygon({{1000, 0}, {2000, 0}, {1000, 1000}}));
    const float area = c.polygons.front().outer.area;
    // The matrix is stored by columns: x' = m[0]x + m[2]y and y' = m[1]x + m[3]y. So (1000, 0)
    // goes to (0, 1000); read by rows it would land on (0, -1000).
    const float quarterTurn[4] = {0, 1, -1, 0};
    c.transform2x2(quarterTurn);
    EXPECT_EQ(c.polygons.front().outer.points.front(), (bvk::Point<2, int>{0, 1000}));
    EXPECT_EQ(c.polygons.front().outer.area, area);
    EXPECT_EQ(c.box, Box(-1000, 1000, 0, 2000));
}

TEST(Contour, ClosedPathsAndPointLists)
{
    Contour c = sample();
    c.lines.push_back(loop(0, {{0, 0}, {1, 1}}));  // hatch
    c.lines.push_back(loop(6, square(9000, 0, 10))); // closed line
    bvk::Paths64 paths{{{1, 1}}};
    // Five closed loops are added behind the existing path: two outer loops, two holes and the
    // closed line. The open line and the hatch set are left out. Loops are given without a
    // repeated first point, and true in the call below clears the list first.
    c.appendPaths64(paths, false);
    ASSERT_EQ(paths.size(), 1u + 5u);
    EXPECT_EQ(paths[1].size(), 4u);
    EXPECT_EQ(paths.back().front(), (bvk::Point64{9000, 0}));
    c.appendPaths64(paths, true);
    EXPECT_EQ(paths.size(), 5u);

    std::vector<const Pts*> rings{nullptr};
    // The list holds pointers into the contour, not copies, so it is valid only while the
    // contour's polylines stay in place. The null put in beforehand is cleared away.
    c.collectPoints(rings, true);
    ASSERT_EQ(rings.size(), 5u);
    EXPECT_EQ(rings[1], &c.polygonAt(0)->holes[0].points);
    EXPECT_EQ(rings[4], &c.lines.back().points);

    bvk::Paths64 polyPaths;
    Polygon open = *c.polygonAt(0);
    open.holes[0].kind = 5; // any kind is appended
    open.appendPaths64(polyPaths);
    EXPECT_EQ(polyPaths.size(), 3u);
}

TEST(Contour, TakeUsableLines)
{
    Contour a, b;
    b.lines.push_back(loop(5, {{0, 0}}));
    b.lines.push_back(loop(5, {{0, 0}, {1, 0}}));
    // The one-point line is discarded, and the source list is emptied either way.
    a.takeUsableLines(b);
    EXPECT_EQ(a.lines.size(), 1u);
    EXPECT_TRUE(b.lines.empty());
}

TEST(Polygon, ClearAndCopy)
{
    Polygon p = polygon(square(0, 0, 1000), {square(10, 10, 10)});
    Polygon q;
    q.copyAssign(p);
    EXPECT_EQ(q.holes.size(), 1u);
    EXPECT_EQ(q.outer.points, p.outer.points);
    EXPECT_EQ(q.outer.area, 1.0f);
    p.clear();
    EXPECT_EQ(p.outer.kind, 1);
    EXPECT_EQ(p.outer.area, 0.0f);
    EXPECT_TRUE(p.outer.box.isEmpty());
    EXPECT_TRUE(p.outer.points.empty());
    EXPECT_TRUE(p.holes.empty());
}
