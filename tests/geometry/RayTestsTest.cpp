/*
 * Checks the ray and triangle tests, the small matrix and circumcentre solvers, segment splitting
 * and the transformed append of triangle soups. Tables pair an input with its known result, while
 * random inputs are checked through a property that must hold, such as a matrix times its inverse
 * giving the identity. Where a refused call must leave its output alone, the output is filled with
 * odd values beforehand. The random inputs come from fixed seeds, so a failure repeats.
 */
#include "geometry/Math3D.h"
#include "geometry/RayTests.h"
#include "geometry/TriangleSoup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using P2 = bvk::Point<2, float>;
using P3 = bvk::Point<3, float>;
using Segment = bvk::Primitive<2, 2, int>;

TEST(RayTests, PointInTriangleTable)
{
    struct Case {
        const char* name;
        P2 p, a, b, c;
        bool inside;
        // The shares of b and c in p = a + u(b - a) + v(c - a). For (12, 11) in the moved
        // triangle, 2 of 4 along b and 1 of 2 along c give 0.5 and 0.5. A triangle without area
        // reports 0, 0 when p lies on it.
        float u, v;
    };
    const Case cases[] = {
        {"interior", {0.25f, 0.25f}, {0, 0}, {1, 0}, {0, 1}, true, 0.25f, 0.25f},
        {"on an edge", {0.5f, 0}, {0, 0}, {1, 0}, {0, 1}, true, 0.5f, 0},
        {"on the hypotenuse", {0.5f, 0.5f}, {0, 0}, {1, 0}, {0, 1}, true, 0.5f, 0.5f},
        {"a corner", {0, 1}, {0, 0}, {1, 0}, {0, 1}, true, 0, 1},
        {"clockwise triangle", {1, 1}, {0, 0}, {0, 4}, {4, 0}, true, 0.25f, 0.25f},
        {"scaled and moved", {12, 11}, {10, 10}, {14, 10}, {10, 12}, true, 0.5f, 0.5f},
        {"outside", {0.6f, 0.6f}, {0, 0}, {1, 0}, {0, 1}, false, 0, 0},
        {"beyond a corner", {-0.001f, 0}, {0, 0}, {1, 0}, {0, 1}, false, 0, 0},
        {"degenerate holding p", {1, 1}, {0, 0}, {2, 2}, {3, 3}, true, 0, 0},
        {"degenerate point", {1, 1}, {1, 1}, {1, 1}, {1, 1}, true, 0, 0},
        {"degenerate, p off its line", {1, 0}, {0, 0}, {2, 2}, {3, 3}, false, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        float out[2] = {-7, -7};
        EXPECT_EQ(gf_pointInTriangle2f(out, k.p, k.a, k.b, k.c), k.inside);
        if (!k.inside) {
            EXPECT_EQ(out[0], -7.f);
            EXPECT_EQ(out[1], -7.f);
            continue;
        }
        EXPECT_NEAR(out[0], k.u, 1e-6f);
        EXPECT_NEAR(out[1], k.v, 1e-6f);
    }
}

TEST(RayTests, RayTriangleTable)
{
    const double k0[3] = {0, 0, 0}, k1[3] = {4, 0, 0}, k2[3] = {0, 4, 0};
    struct Case {
        const char* name;
        double o[3], d[3];
        // Counted in lengths of d, not in units of distance: halving the direction doubles 5 to
        // 10. The slanted ray reaches (2, 2, 0) after 2, half way along both sides of length 4.
        double t; // -1: no hit
        double u, v;
    };
    const Case cases[] = {
        {"straight down", {1, 1, 5}, {0, 0, -1}, 5, 0.25, 0.25},
        {"from below", {1, 2, -2}, {0, 0, 1}, 2, 0.25, 0.5},
        {"slanted", {0, 0, 2}, {1, 1, -1}, 2, 0.5, 0.5},
        {"unit direction scaled", {1, 1, 5}, {0, 0, -0.5}, 10, 0.25, 0.25},
        {"through an edge", {2, 0, 3}, {0, 0, -1}, 3, 0.5, 0},
        {"parallel", {1, 1, 5}, {1, 0, 0}, -1, 0, 0},
        {"behind the origin", {1, 1, 5}, {0, 0, 1}, -1, 0, 0},
        {"beside the triangle", {3, 3, 5}, {0, 0, -1}, -1, 0, 0},
        {"before the first corner", {-0.5, 1, 5}, {0, 0, -1}, -1, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        double u = -9, v = -9;
        const double t = gf_rayTriangleIntersect(u, v, k.o, k.d, k0, k1, k2);
        EXPECT_DOUBLE_EQ(t, k.t);
        if (k.t >= 0) {
            EXPECT_NEAR(u, k.u, 1e-12);
            EXPECT_NEAR(v, k.v, 1e-12);
        }
    }
    // A degenerate triangle gives nothing to hit.
    const double line[3] = {8, 0, 0};
    double u = 0, v = 0;
    EXPECT_EQ(gf_rayTriangleIntersect(u, v, cases[0].o, cases[0].d, k0, k1, line), -1.0);
}

TEST(RayTests, RayDownASharedEdgeHitsOneOfItsTriangles)
{
    // Two triangles of a square share its diagonal; heights and positions where rounding the
    // hit parameter to float moves the point off the diagonal.
    const double heights[] = {3.7, 0.1, 12.345, 99.99};
    const double along[] = {0.3, 1.7, 3.3, 7.77};
    for (double z : heights) {
        const double a[3] = {0, 0, z}, b[3] = {10, 0, z}, c[3] = {10, 10, z}, e[3] = {0, 10, z};
        for (double s : along) {
            SCOPED_TRACE(testing::Message() << "z " << z << " at " << s);
            // Starting above the diagonal leaves rounding to decide the side; with a gap there,
            // the ray would slip between both triangles.
            const double o[3] = {s, s, z + 20.3}, down[3] = {0, 0, -1};
            double u = 0, v = 0;
            const double t0 = gf_rayTriangleIntersect(u, v, o, down, a, b, c);
            const double t1 = gf_rayTriangleIntersect(u, v, o, down, a, c, e);
            EXPECT_TRUE(t0 >= 0 || t1 >= 0);
            // A miss is -1, so the larger value is the hit whichever triangle reported it.
            EXPECT_NEAR(std::max(t0, t1), 20.3, 1e-9);
        }
    }
    // Just off the square: no hit at all.
    const double a[3] = {0, 0, 1}, b[3] = {10, 0, 1}, c[3] = {10, 10, 1};
    const double o[3] = {10.0001, 5, 5}, down[3] = {0, 0, -1};
    double u = 0, v = 0;
    EXPECT_EQ(gf_rayTriangleIntersect(u, v, o, down, a, b, c), -1.0);
}

TEST(RayTests, InverseOfMatrices)
{
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float out[9];
    ASSERT_EQ(gf_inverse3x3f(identity, out), out);
    // Bytes are compared, so even a -0 among the zeros would fail.
    EXPECT_EQ(std::memcmp(out, identity, sizeof(out)), 0);

    std::mt19937 rng(3);
    std::uniform_real_distribution<float> value(-10.f, 10.f);
    for (int n = 0; n < 50; ++n) {
        float m[9];
        for (float& x : m)
            x = value(rng);
        const float* rows[3] = {m, m + 3, m + 6};
        // Matrices for which this value is small are passed over, because an inverse with large
        // entries could carry float rounding beyond the 1e-3 allowed below.
        if (std::fabs(gf_cofactorSolve3(rows)) < 50.0)
            continue;
        ASSERT_EQ(gf_inverse3x3f(m, out), out);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const double product = double(m[r * 3]) * out[c] + double(m[r * 3 + 1]) * out[3 + c] +
                                       double(m[r * 3 + 2]) * out[6 + c];
                EXPECT_NEAR(product, r == c ? 1.0 : 0.0, 1e-3) << "matrix " << n;
            }
    }

    // Singular: rows 1 and 3 equal; the adjugate is not handed out as an inverse.
    const float singular[9] = {1, 2, 3, 4, 5, 6, 1, 2, 3};
    float kept[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(gf_inverse3x3f(singular, kept), nullptr);
    for (float x : kept)
        EXPECT_EQ(x, 7.f);
    const float zero[9] = {};
    EXPECT_EQ(gf_inverse3x3f(zero, kept), nullptr);
}

TEST(RayTests, CircumcentreIsEquallyFarFromTheCorners)
{
    P3 out;
    // Despite its name the function gives the circumcentre: for this right triangle the middle of
    // the long side, (2, 1, 0).
    ASSERT_TRUE(gf_barycentric3f(out, {0, 0, 0}, {4, 0, 0}, {0, 2, 0}));
    EXPECT_NEAR(out.x, 2.f, 1e-6f);
    EXPECT_NEAR(out.y, 1.f, 1e-6f);
    EXPECT_NEAR(out.z, 0.f, 1e-6f);

    std::mt19937 rng(11);
    std::uniform_real_distribution<float> value(-5.f, 5.f);
    for (int n = 0; n < 30; ++n) {
        const P3 p{value(rng), value(rng), value(rng)}, b{value(rng), value(rng), value(rng)},
            c{value(rng), value(rng), value(rng)};
        // Thin triangles can have their circumcentre far away, where float rounding would outgrow
        // the tolerances.
        if (gf_triangleArea3f(p, b, c) < 1.f)
            continue;
        ASSERT_TRUE(gf_barycentric3f(out, p, b, c));
        auto dist = [&out](const P3& q) { return std::sqrt(gf_dot3f(out - q, out - q)); };
        EXPECT_NEAR(dist(b), dist(p), 2e-3f * dist(p)) << n;
        EXPECT_NEAR(dist(c), dist(p), 2e-3f * dist(p)) << n;
        P3 n3;
        gf_triangleNormal3f(n3, p, b, c, true);
        // Equal distances hold along a whole line at right angles to the triangle; this pins the
        // point to the triangle's plane.
        EXPECT_NEAR(gf_dot3f(n3, out - p), 0.f, 1e-3f) << n;
    }

    // Collinear corners have no circumcentre: the singular solve is refused.
    P3 kept{9, 9, 9};
    EXPECT_FALSE(gf_barycentric3f(kept, {0, 0, 0}, {1, 1, 1}, {3, 3, 3}));
    EXPECT_EQ(kept.x, 9.f);
}

TEST(RayTests, SplitSegmentTable)
{
    struct Case {
        const char* name;
        Segment s;
        double step;
        int32_t overlap;
        // In the rows that are split, the count is the number of whole steps in the length plus
        // one, so 300 by 100 gives four pieces of 75. A length slightly over one step may stay
        // whole: 104 does, 105 does not. Cuts are truncated to whole units, 52.5 becoming 52. An
        // overlap of 10 moves the inner ends on by 7 here, 75 to 82, and leaves the starts and the
        // last end in place.
        std::vector<Segment> pieces;
    };
    const Case cases[] = {
        {"104 stays whole", {0, 0, 104, 0}, 100, 0, {{0, 0, 104, 0}}},
        {"105 in two", {0, 0, 105, 0}, 100, 0, {{0, 0, 52, 0}, {52, 0, 105, 0}}},
        {"300 in four", {0, 0, 300, 0}, 100, 0, {{0, 0, 75, 0}, {75, 0, 150, 0}, {150, 0, 225, 0}, {225, 0, 300, 0}}},
        {"300 in four with overlap",
         {0, 0, 300, 0},
         100,
         10,
         {{0, 0, 82, 0}, {75, 0, 157, 0}, {150, 0, 232, 0}, {225, 0, 300, 0}}},
        {"backwards and down", {300, 50, 0, -250}, 200, 0, {{300, 50, 200, -50}, {200, -50, 100, -150}, {100, -150, 0, -250}}},
        {"starts at whole fractions, halves toward the start", {0, 0, 0, 310}, 100, 0, {{0, 0, 0, 77}, {0, 77, 0, 155}, {0, 155, 0, 232}, {0, 232, 0, 310}}},
        {"a point", {5, 5, 5, 5}, 100, 0, {{5, 5, 5, 5}}},
        {"step 0 keeps it whole", {0, 0, 300, 0}, 0, 0, {{0, 0, 300, 0}}},
        {"step below a unit keeps it whole", {0, 0, 300, 0}, 0.5, 0, {{0, 0, 300, 0}}},
        {"NaN step keeps it whole", {0, 0, 300, 0}, std::nan(""), 0, {{0, 0, 300, 0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The entry already there has to survive, since pieces are appended; hence the + 1 below.
        std::vector<Segment> out{{1, 2, 3, 4}};
        gf_splitSegment(out, k.s, k.step, k.overlap);
        ASSERT_EQ(out.size(), k.pieces.size() + 1);
        for (size_t i = 0; i < k.pieces.size(); ++i)
            EXPECT_EQ(out[i + 1], k.pieces[i]) << "piece " << i << ": " << out[i + 1].x0 << "," << out[i + 1].y0
                                               << " - " << out[i + 1].x1 << "," << out[i + 1].y1;
    }

    // Extreme coordinates neither overflow nor lose the end point.
    std::vector<Segment> far;
    // The length 4294967295 does not fit in 32 bits. It holds four whole steps of 1e9, so five
    // pieces come out, and ends moved on by the overlap may not run past INT32_MAX.
    gf_splitSegment(far, {INT32_MIN, 0, INT32_MAX, 0}, 1e9, INT32_MAX);
    ASSERT_EQ(far.size(), 5u);
    EXPECT_EQ(far.front().x0, INT32_MIN);
    for (size_t i = 0; i < far.size(); ++i) {
        EXPECT_GT(far[i].x1, far[i].x0) << i;
        if (i > 0) {
            EXPECT_GT(far[i].x0, far[i - 1].x0) << i;
        }
    }
    EXPECT_EQ(far[3].x1, INT32_MAX); // the overlap reaches past the end: clamped
    EXPECT_EQ(far.back().x1, INT32_MAX);
}

TEST(RayTests, SplitPiecesOfASlantedSegmentStayOnIt)
{
    // 40 pieces of a long shallow segment: truncated steps added up would leave it by many um.
    const Segment s(1000, 2000, 121013, 9217);
    std::vector<Segment> out;
    gf_splitSegment(out, s, 3000, 0);
    // The length is about 120230, or 40.08 steps, hence 41 pieces.
    ASSERT_EQ(out.size(), 41u);
    // A point's offset crossed with (dx, dy), over the length, is its distance from the segment's
    // line; truncation may cost at most 1 unit.
    const double dx = double(s.x1) - s.x0, dy = double(s.y1) - s.y0, length = std::hypot(dx, dy);
    for (const Segment& piece : out)
        for (const auto& p : {std::make_pair(piece.x0, piece.y0), std::make_pair(piece.x1, piece.y1)})
            EXPECT_LE(std::fabs((p.first - s.x0) * dy - (p.second - s.y0) * dx) / length, 1.0)
                << p.first << "," << p.second;
    // Without overlap each piece must start exactly where the one before ended, or the chain would
    // have gaps.
    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_EQ(std::make_pair(out[i].x0, out[i].y0), std::make_pair(out[i - 1].x1, out[i - 1].y1)) << i;
}

TEST(RayTests, SplitSegmentsReplacesEachInOrder)
{
    std::vector<Segment> list{{0, 0, 300, 0}, {0, 0, 50, 0}, {0, 0, 0, 105}};
    // The list is rewritten in place: 300 grows to four pieces, 50 stays whole, and the pieces
    // take their segment's position.
    gf_splitSegments(list, 100, 0);
    const std::vector<Segment> expected{{0, 0, 75, 0},  {75, 0, 150, 0}, {150, 0, 225, 0}, {225, 0, 300, 0},
                                        {0, 0, 50, 0},  {0, 0, 0, 52},   {0, 52, 0, 105}};
    EXPECT_EQ(list, expected);
}

TEST(RayTests, AppendTransformedSoup)
{
    const bvk::TriangleSoup src{{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}}};
    // Scaling y = 1 by this matrix would change the float, so equal bytes below show that a matrix
    // this near to identity is not applied.
    const float nearlyIdentity[16] = {1, 0, 0, 0, 0, 1 + 5e-7f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The translation sits in elements 12 to 14: corner (0, 1, 1) moves to (2, 4, 5).
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};

    bvk::TriangleSoup dst(1);
    bvk::TriangleSoup::appendTransformed(dst, src, nearlyIdentity);
    ASSERT_EQ(dst.size(), 3u);
    EXPECT_EQ(std::memcmp(&dst[1], src.data(), 2 * sizeof(src[0])), 0);

    bvk::TriangleSoup::appendTransformed(dst, src, shift);
    ASSERT_EQ(dst.size(), 5u);
    EXPECT_EQ(dst[4].v[2].x, 2.f);
    EXPECT_EQ(dst[4].v[2].y, 4.f);
    EXPECT_EQ(dst[4].v[2].z, 5.f);

    // Onto itself: the soup doubles, the copy moved.
    bvk::TriangleSoup self = src;
    // Source and destination are the same soup, so growing it may move the triangles still being
    // read. The first two must stay as they were, and only those two may be copied.
    bvk::TriangleSoup::appendTransformed(self, self, shift);
    ASSERT_EQ(self.size(), 4u);
    EXPECT_EQ(self[2].v[0].x, 2.f);
    EXPECT_EQ(self[0].v[0].x, 0.f);
}
