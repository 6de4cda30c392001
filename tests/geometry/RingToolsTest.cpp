/*
 * Checks the functions that make closed outlines and turn them into triangles: rings are
 * generated, closed, raised into walls and filled with caps. Walls and caps are appended to a
 * triangle soup, which is then judged by triangle count, facing and signed area, and in one case
 * welded into a solid whose volume is known. Counter-clockwise rings are the outward-facing case
 * throughout, so a hole has to be reversed before its wall is made.
 */
#include "geometry/Polyline.h"
#include "geometry/RingTools.h"

#include "SoupChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <functional>
#include <thread>

using bvk::TriangleSoup;
using P2 = bvk::Point<2, float>;
using P3 = bvk::Point<3, float>;
using Ring = std::vector<P2>;
using Ring3 = std::vector<P3>;

namespace {

// Sums the signed trapezoids under the edges, which comes out positive for a counter-clockwise
// ring. The edge from the last point to the first is included, so an open ring and the same ring
// with its first point repeated give the same area. An empty ring gives 0 because the loop does
// not run.
double shoelace(const Ring& ring)
{
    double sum = 0;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        sum += (double(ring[j].x) - ring[i].x) * (double(ring[j].y) + ring[i].y);
    return sum / 2;
}

// Signed area seen from above: triangles facing up add and those facing down subtract, so a top
// and a bottom cap of the same ring sum to 0.
double capArea(const TriangleSoup& soup)
{
    double sum = 0;
    for (const auto& t : soup)
        sum += normalZ(t) / 2.0;
    return sum;
}

// Counter-clockwise from the lower left corner, and open: the first point is not repeated.
Ring square(float x0, float y0, float side)
{
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

} // namespace

TEST(RingTools, FourSidesAreTheAxisAlignedRectangle)
{
    Ring ring;
    ASSERT_TRUE(gf_ringPolygon2f(ring, 10, 6, 4, true));
    // Points on the ellipse at even angles would give a diamond; four sides give the full 10 x 6
    // rectangle instead, and its coordinates must be exact.
    const Ring expected{{-5, -3}, {5, -3}, {5, 3}, {-5, 3}, {-5, -3}};
    ASSERT_EQ(ring.size(), expected.size());
    for (size_t i = 0; i < ring.size(); ++i) {
        EXPECT_EQ(ring[i].x, expected[i].x);
        EXPECT_EQ(ring[i].y, expected[i].y);
    }
    // The same ring is filled again, and 4 points show that the old ones are replaced and not
    // added to.
    ASSERT_TRUE(gf_ringPolygon2f(ring, 10, 6, 4, false));
    EXPECT_EQ(ring.size(), 4u);
}

TEST(RingTools, PolygonAndStarRingsRunCounterClockwiseOnTheirEllipses)
{
    Ring ring;
    ASSERT_TRUE(gf_ringPolygon2f(ring, 10, 6, 7, true));
    ASSERT_EQ(ring.size(), 8u);
    EXPECT_EQ(ring.front().x, 5.0f);
    EXPECT_EQ(ring.front().y, 0.0f);
    EXPECT_EQ(ring.back().x, ring.front().x);
    EXPECT_EQ(ring.back().y, ring.front().y);
    // The arguments are full widths, so the half axes are 5 and 3 and their squares 25 and 9.
    for (const P2& p : ring)
        EXPECT_NEAR(p.x * p.x / 25 + p.y * p.y / 9, 1.0, 1e-6);
    EXPECT_GT(shoelace(ring), 0);

    ASSERT_TRUE(gf_starRing2f(ring, 20, 10, 8, 4, 5, false));
    ASSERT_EQ(ring.size(), 10u);
    for (size_t i = 0; i < ring.size(); ++i) {
        // Even points are tips on the 20 x 10 ellipse and odd ones notches on the 8 x 4 ellipse,
        // here as half axes.
        const float a = i % 2 ? 4.0f : 10.0f, b = i % 2 ? 2.0f : 5.0f;
        EXPECT_NEAR(ring[i].x * ring[i].x / (a * a) + ring[i].y * ring[i].y / (b * b), 1.0, 1e-5) << i;
        // Half a step (18 degrees) between tip and notch.
        const double angle = std::atan2(ring[i].y / b, ring[i].x / a);
        // Dividing by the half axes has turned the ellipse into a circle, where point i lies at i
        // times 36 degrees. The remainder takes out full turns, since atan2 goes negative past 180
        // degrees while the expected angle keeps growing.
        EXPECT_NEAR(std::remainder(angle - i * 3.1415926536 / 5, 2 * 3.1415926536), 0.0, 1e-6) << i;
    }
    EXPECT_GT(shoelace(ring), 0);
    // Notches outside the tips are allowed.
    EXPECT_TRUE(gf_starRing2f(ring, 8, 8, 20, 20, 3, true));
    EXPECT_EQ(ring.size(), 7u);
}

TEST(RingTools, RefusedRingsKeepTheirOldPoints)
{
    // Sizes of zero or below 0.001, too few sides or tips, and values that are not finite are
    // refused. So is a star whose notch size comes within 0.001 of the tip size on just one axis,
    // as with 10.0005 against 10.
    const std::function<bool(Ring&)> refusals[] = {
        [](Ring& r) { return gf_ringPolygon2f(r, 0, 6, 4, true); },
        [](Ring& r) { return gf_ringPolygon2f(r, 10, 0.0009f, 12, true); },
        [](Ring& r) { return gf_ringPolygon2f(r, 10, 6, 2, true); },
        [](Ring& r) { return gf_ringPolygon2f(r, NAN, 6, 12, true); },
        [](Ring& r) { return gf_ringPolygon2f(r, 10, INFINITY, 12, true); },
        [](Ring& r) { return gf_ringRectangle2f(r, -0.0009f, 6, true); },
        [](Ring& r) { return gf_rectangleRing2f(r, 4, 0); },
        [](Ring& r) { return gf_starRing2f(r, 10, 10, 4, 4, 2, true); },
        [](Ring& r) { return gf_starRing2f(r, 10, 10, 0, 4, 5, true); },
        [](Ring& r) { return gf_starRing2f(r, 10, 10, 10.0005f, 4, 5, true); },
        [](Ring& r) { return gf_starRing2f(r, 10, 10, 4, 10, 5, true); },
        [](Ring& r) { return gf_starRing2f(r, 10, NAN, 4, 4, 5, true); },
    };
    int i = 0;
    for (const auto& refuse : refusals) {
        Ring ring{{1, 2}, {3, 4}};
        EXPECT_FALSE(refuse(ring)) << i;
        // Must hold before ring[1] is read below.
        ASSERT_EQ(ring.size(), 2u) << i;
        EXPECT_EQ(ring[1].y, 4.0f) << i;
        ++i;
    }
}

TEST(RingTools, ClosingSnapsOrAppends)
{
    struct Case {
        Ring ring;
        size_t size;
    };
    // The limit lies between 0.004 and 0.006. A snapped last point is overwritten, so four points
    // stay four; one that is too far stays and the first is added after it, giving five.
    const Case cases[] = {
        {{{0, 0}, {1, 0}}, 2},                            // too short
        {{{0, 0}, {1, 0}, {1, 1}}, 4},                    // appended
        {{{0, 0}, {1, 0}, {1, 1}, {0.004f, 0.004f}}, 4},  // snapped
        {{{0, 0}, {1, 0}, {1, 1}, {0.006f, 0.0f}}, 5},    // too far on one axis
        {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}, 4},            // already closed
    };
    for (const Case& c : cases) {
        Ring ring = c.ring;
        gf_closeRing2f(ring);
        ASSERT_EQ(ring.size(), c.size);
        if (ring.size() > 2) {
            EXPECT_EQ(ring.back().x, ring.front().x);
            EXPECT_EQ(ring.back().y, ring.front().y);
        }
    }
}

TEST(RingTools, LoftNeedsEqualRingsOfTwoOrMorePoints)
{
    TriangleSoup soup;
    gf_loftRings(soup, Ring3(5), Ring3(6));
    EXPECT_TRUE(soup.empty());
    gf_loftRings(soup, Ring3(1), Ring3(1));
    EXPECT_TRUE(soup.empty());

    // One pair of neighbouring points gives one quad, hence two triangles. The ring runs along +x,
    // so its inside would be at +y.
    const Ring3 a{{0, 0, 1}, {1, 0, 1}}, b{{0, 0, 0}, {1, 0, 0}};
    gf_loftRings(soup, a, b);
    ASSERT_EQ(soup.size(), 2u);
    // (b0, b1, a0) and (b1, a1, a0): facing -y, away from a counter-clockwise ring's inside.
    for (const auto& t : soup) {
        const P3 n = faceNormal(t);
        EXPECT_LT(n.y, 0.0f);
    }
}

TEST(RingTools, ExtrudedSquareWallFacesOutward)
{
    Ring ring;
    ASSERT_TRUE(gf_ringRectangle2f(ring, 2, 2, true));
    TriangleSoup soup;
    gf_extrudeRing(soup, ring, 0.0005f);
    EXPECT_TRUE(soup.empty());
    gf_extrudeRing(soup, ring, NAN);
    EXPECT_TRUE(soup.empty());
    gf_extrudeRing(soup, ring, 2);
    ASSERT_EQ(soup.size(), 8u);
    for (const auto& t : soup) {
        const P3 n = faceNormal(t);
        const float cx = (t.v[0].x + t.v[1].x + t.v[2].x) / 3, cy = (t.v[0].y + t.v[1].y + t.v[2].y) / 3;
        // The square is centred on the origin, so a normal points outward when its dot product
        // with the triangle's centre is positive.
        EXPECT_GT(n.x * cx + n.y * cy, 0.0f);
        EXPECT_EQ(n.z, 0.0f);
    }
    // An open ring leaves its closing edge without wall.
    soup.clear();
    // Without the repeated first point only three edges remain, two triangles each.
    ring.pop_back();
    gf_extrudeRing(soup, ring, 2);
    EXPECT_EQ(soup.size(), 6u);

    // A swept 3D ring walls the same way.
    soup.clear();
    const Ring3 square3{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}};
    gf_sweepRing3f(soup, square3, {0, 0, 2});
    TriangleSoup extruded;
    // Puts back the closing point removed above, so that both walls have four edges.
    ring.push_back(ring.front());
    gf_extrudeRing(extruded, ring, 2);
    ASSERT_EQ(soup.size(), extruded.size());
    // Comparing bytes also fixes the order of the triangles and of their corners.
    EXPECT_EQ(0, std::memcmp(soup.data(), extruded.data(), soup.size() * sizeof(soup[0])));
}

TEST(RingTools, CapsFaceUpAndDownWhateverTheRingsTurn)
{
    Ring ccw = square(0, 0, 4);
    Ring cw(ccw.rbegin(), ccw.rend());
    for (const Ring* ring : {&ccw, &cw}) {
        TriangleSoup soup;
        ASSERT_TRUE(gf_capRing(soup, *ring, 3, true, true));
        ASSERT_EQ(soup.size(), 4u);
        // Each cap of a four-point ring is two triangles, and the top cap comes first in the soup.
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_GT(normalZ(soup[i]), 0.0f);
            EXPECT_EQ(soup[i].v[0].z, 3.0f);
        }
        for (size_t i = 2; i < 4; ++i) {
            EXPECT_LT(normalZ(soup[i]), 0.0f);
            EXPECT_EQ(soup[i].v[0].z, 0.0f);
        }
        EXPECT_NEAR(capArea(soup), 0.0, 1e-9); // up and down cancel
    }
    TriangleSoup soup;
    // With neither cap asked for the call returns false, as it does for bad input, and the soup
    // stays as it was.
    EXPECT_FALSE(gf_capRing(soup, ccw, 3, false, false));
    EXPECT_FALSE(gf_capRing(soup, ccw, NAN, true, false));
    EXPECT_FALSE(gf_capRing(soup, {{0, 0}, {1, 1}, {2, 2}}, 3, true, true)); // no area
    EXPECT_FALSE(gf_capRing(soup, {{0, 0}, {1, NAN}, {2, 0}}, 3, true, true));
    EXPECT_TRUE(soup.empty());
}

TEST(RingTools, HolesStayOpenAndNestingCounts)
{
    const Ring outer = square(0, 0, 10);
    Ring inner = square(3, 3, 4);
    std::reverse(inner.begin(), inner.end());
    const Ring island = square(4, 4, 2);
    std::vector<bvk::Primitive<2, 3, float>> tris;
    ASSERT_TRUE(gf_triangulateRings2f(tris, {&outer, &inner}));
    double area = 0;
    for (const auto& t : tris) {
        const double a = ((t.v[1].x - t.v[0].x) * (t.v[2].y - t.v[0].y) - (t.v[1].y - t.v[0].y) * (t.v[2].x - t.v[0].x)) / 2;
        EXPECT_GT(a, 0.0);
        area += a;
        const float cx = (t.v[0].x + t.v[1].x + t.v[2].x) / 3, cy = (t.v[0].y + t.v[1].y + t.v[2].y) / 3;
        // Area alone would miss a triangle laid over the hole if another were absent elsewhere, so
        // each centre is checked too.
        EXPECT_FALSE(cx > 3 && cx < 7 && cy > 3 && cy < 7) << "triangle inside the hole";
    }
    EXPECT_NEAR(area, 100 - 16, 1e-9);

    TriangleSoup soup;
    // The island lies two levels deep and is filled again.
    ASSERT_TRUE(gf_capRings(soup, {&outer, &inner, &island}, 1, true, false));
    EXPECT_NEAR(capArea(soup), 100 - 16 + 4, 1e-9);

    std::list<Ring> rings{outer}, holes{inner};
    soup.clear();
    ASSERT_TRUE(gf_capRingLists(soup, rings, holes, 1, true, false));
    EXPECT_NEAR(capArea(soup), 84, 1e-9);
    soup.clear();
    // Without the ring between them the island is one level deep and becomes a hole, although both
    // rings run counter-clockwise: nesting decides, not turn. The sum is negative because only the
    // bottom cap is made.
    ASSERT_TRUE(gf_capRingList(soup, {outer, island}, 1, false, true));
    EXPECT_NEAR(capArea(soup), -(100 - 4), 1e-9);
}

TEST(RingTools, CappedExtrusionIsAClosedSolid)
{
    Ring outer, hole;
    ASSERT_TRUE(gf_ringPolygon2f(outer, 20, 14, 9, true));
    ASSERT_TRUE(gf_ringRectangle2f(hole, 6, 4, true));
    // Clockwise, the hole's wall faces into the opening, away from the material, and its area
    // counts as negative below.
    std::reverse(hole.begin(), hole.end());
    TriangleSoup soup;
    gf_extrudeRing(soup, outer, 5);
    gf_extrudeRing(soup, hole, 5);
    ASSERT_TRUE(gf_capRings(soup, {&outer, &hole}, 5, true, true));
    const WeldedSoup w = weldSoup(soup);
    EXPECT_TRUE(w.closed());
    // The hole takes 6 x 4 = 24 off the outer area before it is multiplied by the height of 5.
    EXPECT_NEAR(w.volume, (shoelace(outer) + shoelace(hole)) * 5, 1e-5 * w.volume);
}

TEST(RingTools, GroupFloatsDropsATrailingPart)
{
    std::vector<bvk::Primitive<2, 3, float>> out(3);
    // A triangle takes six floats, so 7 and 8 are dropped. The three triangles already in the
    // output are replaced.
    gf_groupFloats2f(out, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].v[2].x, 5.0f);
    EXPECT_EQ(out[0].v[2].y, 6.0f);
}

// Each call makes its own triangulator: calls on several threads give each the same caps.
TEST(RingTools, CapsFromSeveralThreadsAgree)
{
    Ring ring;
    ASSERT_TRUE(gf_starRing2f(ring, 20, 20, 8, 8, 7, true));
    TriangleSoup reference;
    ASSERT_TRUE(gf_capRing(reference, ring, 2, true, true));
    std::vector<TriangleSoup> results(4);
    std::vector<std::thread> threads;
    // Every thread writes to its own soup and only reads the shared ring. The results are sized
    // beforehand, so the captured references stay valid.
    for (TriangleSoup& r : results)
        threads.emplace_back([&ring, &r] {
            for (int k = 0; k < 20; ++k) {
                r.clear();
                gf_capRing(r, ring, 2, true, true);
            }
        });
    // All threads must have finished before their soups are read.
    for (std::thread& t : threads)
        t.join();
    for (const TriangleSoup& r : results) {
        ASSERT_EQ(r.size(), reference.size());
        EXPECT_EQ(0, std::memcmp(r.data(), reference.data(), r.size() * sizeof(r[0])));
    }
}
