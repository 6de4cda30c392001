/*
 * Pins down the integer point helpers with tiny shapes whose answers can be worked out by hand.
 * Areas, lengths, distances and rotations are compared with fixed numbers, while the conversion
 * and filter tests start from containers holding stale points, which shows whether a helper
 * replaces or appends. The tests share no state; they build their own input.
 */
#include "geometry/PointHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using P = bvk::Point<2, int>;
using Pts = std::vector<P>;

TEST(PointHelpers, SignedArea)
{
    const Pts square{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    // A counter-clockwise ring counts as positive, here 1000 * 1000, and the result is the area
    // itself, not twice it.
    EXPECT_DOUBLE_EQ(gf_signedArea2i(square), 1000000.0);
    EXPECT_DOUBLE_EQ(gf_signedArea2i(Pts(square.rbegin(), square.rend())), -1000000.0);
    EXPECT_DOUBLE_EQ(gf_signedArea2i({{0, 0}, {1000, 0}}), 0.0);
    EXPECT_DOUBLE_EQ(gf_signedArea2i({}), 0.0);
}

TEST(PointHelpers, PathLength)
{
    struct Case { Pts points; bool closed; double length; };
    // Closing a path of two points counts the segment out and back, 5 + 5 = 10.
    const Case cases[] = {
        {{{0, 0}, {3, 4}}, false, 5},
        {{{0, 0}, {3, 4}}, true, 10},
        {{{0, 0}}, true, 0},
        {{{0, 0}, {1, 1}, {2, 2}}, false, 2}, // each segment truncated: 1.41 -> 1
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(gf_pathLength2i(c.points.data(), c.points.size(), c.closed), c.length);
    // A null pointer gives 0 even though the count claims five points.
    EXPECT_DOUBLE_EQ(gf_pathLength2i(nullptr, 5, true), 0.0);
}

TEST(PointHelpers, PointLineDistance)
{
    // With equal line points the distance falls back to that point: sqrt(50) = 7.07, cut to 7.
    EXPECT_EQ(gf_pointLineDistance2i({5, 5}, {0, 0}, {0, 0}), 7);
    EXPECT_EQ(gf_pointLineDistance2i({5, -9}, {0, 0}, {100, 0}), 9);
    EXPECT_EQ(gf_pointLineDistance2i({500, 7}, {0, 0}, {100, 0}), 7); // infinite line
    // Huge coordinates must not overflow the cross product.
    EXPECT_EQ(gf_pointLineDistance2i({0, 200000000}, {-200000000, 0}, {200000000, 0}), 200000000);
}

TEST(PointHelpers, SegmentDistance)
{
    struct Case { P p, a, b; int64_t d2; };
    const Case cases[] = {
        {{5, 5}, {0, 0}, {10, 0}, 25},
        {{15, 0}, {0, 0}, {10, 0}, 25}, // foot clamps to the end
        {{-3, 4}, {0, 0}, {10, 0}, 25}, // and to the start
        {{3, 4}, {0, 0}, {0, 0}, 25},   // degenerate segment
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.p.segmentDistance2(c.a, c.b), c.d2);
}

TEST(PointHelpers, RotatePath)
{
    struct Case { double radians; bvk::Point64 expected; };
    const double pi = std::acos(-1.0);
    // Angles of 0.0009 must leave the path alone: really rotating would give x = 1000 *
    // cos(0.0009) = 999.9996, which truncates to 999.
    const Case cases[] = {
        {0.0009, {1000, 0}},
        {-0.0009, {1000, 0}},
        {pi / 2, {0, 1000}},
        {pi / 4, {707, 707}}, // truncated, not rounded
        {pi, {-1000, 0}},
    };
    for (const Case& c : cases) {
        bvk::Path64 path{{1000, 0}};
        gf_rotatePath64(path, c.radians);
        EXPECT_EQ(path[0], c.expected) << c.radians << ": " << path[0].x << "," << path[0].y;
    }
}

TEST(PointHelpers, Conversions)
{
    bvk::Path64 path{{9, 9}};
    gf_pathFromPoints2i(path, {{1, -2}, {3, 4}});
    EXPECT_EQ(path, (bvk::Path64{{1, -2}, {3, 4}}));

    Pts pts{{7, 7}};
    // Only the low 32 bits survive the narrowing, so 0x100000005 becomes 5.
    gf_pointsFromPath64(pts, {{0x100000005LL, -1}});
    EXPECT_EQ(pts, (Pts{{5, -1}}));

    std::vector<bvk::Polyline<2, int>> polylines(2);
    polylines[0].points = {{1, 1}, {2, 2}};
    // Five stale paths must shrink to two, and the empty polyline must leave an empty path.
    bvk::Paths64 paths(5, bvk::Path64{{8, 8}});
    gf_pathsFromPolylines2i(paths, polylines);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], (bvk::Path64{{1, 1}, {2, 2}}));
    EXPECT_TRUE(paths[1].empty());

    std::vector<const int*> ptrs{nullptr};
    const Pts ring{{1, 2}, {3, 4}};
    gf_pointPointers2i(ptrs, ring);
    ASSERT_EQ(ptrs.size(), 2u);
    EXPECT_EQ(ptrs[1][0], 3);
    EXPECT_EQ(ptrs[1][1], 4);
}

TEST(PointHelpers, KeepBoxedPoints)
{
    Pts dst{{9, 9}};
    // The filter appends behind what dst holds; x = 0x10000009 is dropped while 0x0FFFFFFF still
    // passes.
    Pts src{{1, 1}, {0x10000009, 0}, {2, 2}, {0x0FFFFFFF, 3}};
    gf_keepBoxedPoints(dst, src);
    EXPECT_EQ(dst, (Pts{{9, 9}, {1, 1}, {2, 2}, {0x0FFFFFFF, 3}}));
    EXPECT_TRUE(src.empty());
}
