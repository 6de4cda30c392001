/*
 * Checks a 2D triangulator that is fed closed rings of points, and a convex hull that returns
 * point indices. Integer rings become pointer lists through pointers(), go into the triangulator,
 * and the flat output is cut back into triangles by with_flags(), so that counts, orientation,
 * area and edge flags can be compared with values worked out by hand. Float rings are passed as
 * pointer lists written out in place, and their output is read straight from the flat array. A
 * triangulator takes its rings first and is then asked for triangles; it can be given more rings
 * and asked again.
 */
#include "bv_mix/bv_mix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>

namespace {

using Pt = std::array<int, 2>;
using Ring = std::vector<Pt>;

// The pointers lead into the ring's own storage, so the ring must outlive them and must not grow
// or shrink while they are in use.
std::vector<const int*> pointers(const Ring& ring)
{
    std::vector<const int*> out;
    for (const Pt& p : ring)
        out.push_back(p.data());
    return out;
}

const Ring kOuter{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
const Ring kHole{{{3, 3}, {7, 3}, {7, 7}, {3, 7}}};
const Ring kIsland{{{4, 4}, {6, 4}, {6, 6}, {4, 6}}};

struct Triangle
{
    std::array<Pt, 3> corners;
    std::array<int, 3> flags;
    // Half the cross product of the edges a-b and a-c, positive when the corners run
    // counter-clockwise: (0,0), (10,0), (10,10) gives 0.5 * (10 * 10 - 0 * 10) = 50. The casts
    // make the products run in double; the differences are still taken in int.
    double signed_area() const
    {
        const Pt& a = corners[0];
        const Pt& b = corners[1];
        const Pt& c = corners[2];
        return 0.5 * (double(b[0] - a[0]) * (c[1] - a[1]) - double(b[1] - a[1]) * (c[0] - a[0]));
    }
};

// Expects nine ints a triangle, x, y and flag for one corner after the other. The size check does
// not stop the test, so the loop bound leaves out an incomplete tail instead of reading past the
// end.
std::vector<Triangle> with_flags(const std::vector<int>& out)
{
    EXPECT_EQ(out.size() % 9, 0u);
    std::vector<Triangle> tris;
    for (size_t t = 0; t + 9 <= out.size(); t += 9) {
        Triangle tri;
        for (size_t k = 0; k < 3; ++k) {
            tri.corners[k] = {out[t + 3 * k], out[t + 3 * k + 1]};
            tri.flags[k] = out[t + 3 * k + 2];
        }
        tris.push_back(tri);
    }
    return tris;
}

// The sum is the covered area only if no triangle is flipped, since a negative one would cancel
// part of another. That is why the sign is checked one by one before adding.
double total_area(const std::vector<Triangle>& tris)
{
    double sum = 0;
    for (const Triangle& t : tris) {
        EXPECT_GT(t.signed_area(), 0.0) << "corners must run counter-clockwise";
        sum += t.signed_area();
    }
    return sum;
}

// The result of triangulate is not looked at here. If it gives nothing, the returned list is empty
// and the callers' count and area checks fail.
std::vector<Triangle> triangulate_rings(const std::vector<Ring>& rings)
{
    bvk::CgalDelaunay cdt;
    for (const Ring& r : rings)
        EXPECT_TRUE(cdt.addPoly(pointers(r)));
    std::vector<int> out;
    cdt.triangulate(out, true);
    return with_flags(out);
}

TEST(CgalDelaunay, SquareGivesTwoTrianglesSharingOneInnerEdge)
{
    const std::vector<Triangle> tris = triangulate_rings({kOuter});
    ASSERT_EQ(tris.size(), 2u);
    for (const Triangle& t : tris) {
        // Two sides of either triangle lie on the square and the third is the shared diagonal.
        // Flags are 0 or 1, so a sum of 1 means that exactly one side is marked as inner.
        int inner = 0;
        for (int f : t.flags) {
            EXPECT_TRUE(f == 0 || f == 1);
            inner += f;
        }
        EXPECT_EQ(inner, 1);
    }
    EXPECT_DOUBLE_EQ(total_area(tris), 100.0);
}

// Nesting: the frame between outer ring and hole is filled, an island inside the hole again.
TEST(CgalDelaunay, NestedRingsAlternateInsideAndOutside)
{
    struct Case
    {
        std::vector<Ring> rings;
        size_t triangles;
        double area;
    };
    // A polygon with n corners and h holes splits into n + 2h - 2 triangles: 8 + 2 - 2 = 8 for the
    // frame. The island is a separate square and adds two more, giving 10.
    const Case cases[] = {
        {{kOuter, kHole}, 8, 100.0 - 16.0},
        {{kOuter, kHole, kIsland}, 10, 100.0 - 16.0 + 4.0},
    };
    for (const Case& c : cases) {
        const std::vector<Triangle> tris = triangulate_rings(c.rings);
        EXPECT_EQ(tris.size(), c.triangles) << c.rings.size() << " rings";
        EXPECT_DOUBLE_EQ(total_area(tris), c.area) << c.rings.size() << " rings";
        // No triangle of the frame lies in the hole's open interior except the island's.
        for (const Triangle& t : tris) {
            // The centroid lies strictly inside its triangle, so it tells the region without
            // trouble from corners on a ring. A frame triangle gives false for both tests and an
            // island triangle true for both; a filled piece of the gap between hole and island
            // would give true and false.
            const double cx = (t.corners[0][0] + t.corners[1][0] + t.corners[2][0]) / 3.0;
            const double cy = (t.corners[0][1] + t.corners[1][1] + t.corners[2][1]) / 3.0;
            const bool in_hole = cx > 3 && cx < 7 && cy > 3 && cy < 7;
            const bool in_island = cx > 4 && cx < 6 && cy > 4 && cy < 6;
            EXPECT_EQ(in_hole, in_island);
        }
    }
}

TEST(CgalDelaunay, CrossingRingsAddTruncatedCrossingPoints)
{
    // Two overlapping squares; their edges cross at (10, 5) and (5, 10) when shifted by 5, and
    // at non-integer points when shifted by 2.5 (truncated toward zero in the output).
    const Ring a{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
    const Ring b{{{5, 5}, {15, 5}, {15, 15}, {5, 15}}};
    bvk::CgalDelaunay cdt;
    ASSERT_TRUE(cdt.addPoly(pointers(a)));
    ASSERT_TRUE(cdt.addPoly(pointers(b)));
    std::vector<int> out;
    ASSERT_TRUE(cdt.triangulate(out, false));
    ASSERT_EQ(out.size() % 6, 0u);
    std::set<Pt> corners;
    // Without flags the output is plain x, y pairs, six ints a triangle. Neither (10, 5) nor (5,
    // 10) is a corner of an input ring, so finding them shows that the crossings were computed.
    for (size_t i = 0; i < out.size(); i += 2)
        corners.insert({out[i], out[i + 1]});
    EXPECT_TRUE(corners.count({10, 5}));
    EXPECT_TRUE(corners.count({5, 10}));

    // The right side of the first square, x = 1, meets the bottom of the second, y = 0.25, at (1,
    // 0.25), again no input corner.
    const float fa[4][2] = {{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}};
    const float fb[4][2] = {{0.5f, 0.25f}, {1.5f, 0.25f}, {1.5f, 1.25f}, {0.5f, 1.25f}};
    bvk::CgalDelaunay fcdt;
    ASSERT_TRUE(fcdt.addPoly(std::vector<const float*>{fa[0], fa[1], fa[2], fa[3]}));
    ASSERT_TRUE(fcdt.addPoly(std::vector<const float*>{fb[0], fb[1], fb[2], fb[3]}));
    std::vector<float> fout;
    ASSERT_TRUE(fcdt.triangulate(fout));
    bool found = false;
    for (size_t i = 0; i + 1 < fout.size(); i += 2)
        found |= std::abs(fout[i] - 1.f) < 1e-6f && std::abs(fout[i + 1] - 0.25f) < 1e-6f;
    EXPECT_TRUE(found) << "crossing point (1, 0.25) missing";
}

TEST(CgalDelaunay, FloatRingsGiveSixFloatsPerTriangle)
{
    const float pts[4][2] = {{0.f, 0.f}, {2.5f, 0.f}, {2.5f, 1.5f}, {0.f, 1.5f}};
    bvk::CgalDelaunay cdt;
    ASSERT_TRUE(cdt.addPoly(std::vector<const float*>{pts[0], pts[1], pts[2], pts[3]}));
    std::vector<float> out;
    ASSERT_TRUE(cdt.triangulate(out));
    ASSERT_EQ(out.size(), 12u);
    double area = 0;
    // Two triangles of six floats make the 12 above. The same half cross product as in
    // signed_area() is summed, and 2.5 * 1.5 gives 3.75.
    for (size_t t = 0; t < out.size(); t += 6)
        area += 0.5 * ((out[t + 2] - out[t]) * (out[t + 5] - out[t + 1]) -
                       (out[t + 3] - out[t + 1]) * (out[t + 4] - out[t]));
    EXPECT_NEAR(area, 3.75, 1e-6);
}

TEST(CgalDelaunay, KindIsLockedByTheFirstRing)
{
    const float fpts[3][2] = {{0.f, 0.f}, {1.f, 0.f}, {0.f, 1.f}};
    const std::vector<const float*> fring{fpts[0], fpts[1], fpts[2]};

    bvk::CgalDelaunay ints;
    ASSERT_TRUE(ints.addPoly(pointers(kOuter)));
    EXPECT_FALSE(ints.addPoly(fring));
    std::vector<float> fout;
    EXPECT_FALSE(ints.triangulate(fout));
    EXPECT_TRUE(fout.empty());
    // Two triangles of nine ints are 18, the count for the square alone.
    std::vector<int> iout;
    EXPECT_TRUE(ints.triangulate(iout, true));
    EXPECT_EQ(iout.size(), 18u) << "the refused float ring must not have been added";

    bvk::CgalDelaunay floats;
    ASSERT_TRUE(floats.addPoly(fring));
    EXPECT_FALSE(floats.addPoly(pointers(kOuter)));
    // The 42 is a marker: a refused call must leave what the caller already had in the vector.
    std::vector<int> refused{42};
    EXPECT_FALSE(floats.triangulate(refused, false));
    EXPECT_EQ(refused, std::vector<int>{42});
    // fout is still empty after the refusal further up, so six floats are exactly one triangle.
    EXPECT_TRUE(floats.triangulate(fout));
    EXPECT_EQ(fout.size(), 6u);
}

TEST(CgalDelaunay, DegenerateInputGivesNothing)
{
    // No ring, a ring of two points, three points on one line, and three equal points: none of
    // them encloses an area. What addPoly returns is left open, and only the result of triangulate
    // counts.
    const std::vector<Ring> cases[] = {
        {},
        {Ring{{{0, 0}, {5, 5}}}},
        {Ring{{{0, 0}, {5, 5}, {10, 10}}}},
        {Ring{{{1, 1}, {1, 1}, {1, 1}}}},
    };
    for (const std::vector<Ring>& rings : cases) {
        bvk::CgalDelaunay cdt;
        for (const Ring& r : rings)
            cdt.addPoly(pointers(r));
        std::vector<int> out;
        EXPECT_FALSE(cdt.triangulate(out, true)) << rings.size() << " rings";
        EXPECT_TRUE(out.empty());
    }
}

// Rings may be added after a triangulation; the domain is marked again over all of them.
TEST(CgalDelaunay, TriangulateAgainAfterMoreRingsAppends)
{
    bvk::CgalDelaunay cdt;
    ASSERT_TRUE(cdt.addPoly(pointers(kOuter)));
    std::vector<int> out;
    ASSERT_TRUE(cdt.triangulate(out, true));
    ASSERT_EQ(out.size(), 18u);
    ASSERT_TRUE(cdt.addPoly(pointers(kHole)));
    ASSERT_TRUE(cdt.triangulate(out, true));
    // The first 18 ints stay, and the eight frame triangles follow with nine ints each, 90 in
    // total. A caller who wants only the new result has to clear the vector first.
    EXPECT_EQ(out.size(), 18u + 8u * 9u);
}

TEST(CgalConvexHull2d, ExtremePointsCounterClockwiseFromSmallest)
{
    const std::vector<Pt> pts{{{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}, {5, 0}}};
    std::vector<const int*> ptrs;
    for (const Pt& p : pts)
        ptrs.push_back(p.data());
    // The old contents must be gone afterwards: the hull replaces the vector, unlike triangulate,
    // which appends. The results are positions in ptrs. Point 2 at (5,5) lies inside and point 5
    // at (5,0) lies on a side, so both are dropped.
    std::vector<int> out{7, 7};
    gf_cgalConvexHull2d(out, ptrs);
    EXPECT_EQ(out, (std::vector<int>{0, 1, 3, 4}));

    // Points 1 and 3 share the smallest x of -2, and y = -4 beats y = 4, so the hull starts at 3.
    // Points 0 and 2 are equal, and only one of them may appear.
    const std::vector<Pt> shifted{{{3, 1}, {-2, 4}, {3, 1}, {-2, -4}, {0, 0}}};
    ptrs.clear();
    for (const Pt& p : shifted)
        ptrs.push_back(p.data());
    gf_cgalConvexHull2d(out, ptrs);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], 3) << "starts at the smallest x, then smallest y";
    EXPECT_TRUE(out[1] == 0 || out[1] == 2) << "one of the equal points";
    EXPECT_EQ(out[2], 1);

    gf_cgalConvexHull2d(out, {});
    EXPECT_TRUE(out.empty());
}

} // namespace
