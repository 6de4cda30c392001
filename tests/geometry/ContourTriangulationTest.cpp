/*
 * Checks the path from closed rings to triangles and on to centre lines: a flat number list is
 * grouped into triangles, rings with holes are filled, and the midpoints of inner edges are joined
 * into open lines along a strip. Shapes are chosen so that area and axis are known beforehand. The
 * last test runs the centre lines of one shared contour on several threads and expects the result
 * of a single run.
 */
#include "geometry/ContourTriangulation.h"

#include "ShapeFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <thread>

using bvk::Point;
using Tri = bvk::Primitive<3, 3, int>;

namespace {

// Signed area from the first two numbers of each corner, positive when the corners run
// counterclockwise. Converting to double before subtracting keeps large coordinates from
// overflowing int.
double triangleArea(const Tri& t)
{
    const double ux = double(t.v[1][0]) - t.v[0][0], uy = double(t.v[1][1]) - t.v[0][1];
    const double vx = double(t.v[2][0]) - t.v[0][0], vy = double(t.v[2][1]) - t.v[0][1];
    return 0.5 * (ux * vy - uy * vx);
}

// A strip of length x height with a vertex every step along both long sides.
Pts strip(int length, int height, int step)
{
    // Runs along the bottom and back along the top, so the loop is counterclockwise. The length
    // must be a multiple of the step, or the bottom side would stop short of the corner at x =
    // length.
    Pts p;
    for (int x = 0; x <= length; x += step)
        p.emplace_back(x, 0);
    for (int x = length; x >= 0; x -= step)
        p.emplace_back(x, height);
    return p;
}

std::vector<Pts> pointLists(const std::list<Line>& lines)
{
    std::vector<Pts> out;
    for (const Line& l : lines)
        out.push_back(l.points);
    return out;
}

} // namespace

TEST(ContourTriangulation, FlatListGroupsByNine)
{
    const Tri fresh;
    EXPECT_EQ(fresh.v[0][0], 0x10000009);
    EXPECT_EQ(fresh.v[0][2], 0x10000009);
    EXPECT_EQ(fresh.v[1][0], 0);

    std::vector<int> flat(20);
    for (int i = 0; i < 20; ++i)
        flat[size_t(i)] = i + 1;
    std::vector<Tri> out(5);
    // Nine numbers make a triangle, three for each corner. Of 20 numbers the first 18 fill two
    // triangles, the last two are dropped, and out shrinks from 5 entries to 2.
    gf_groupTriangles2i(out, flat);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].v[0][0], 1);
    EXPECT_EQ(out[0].v[2][2], 9);
    EXPECT_EQ(out[1].v[0][0], 10);
    EXPECT_EQ(out[1].v[1][1], 14);
    EXPECT_EQ(out[1].v[2][2], 18);
}

TEST(ContourTriangulation, RingsFillTheirRegion)
{
    std::vector<Tri> out(3);
    // No rings means false, and the three old triangles are cleared.
    EXPECT_FALSE(gf_triangulateRings2i(out, {}));
    EXPECT_TRUE(out.empty());

    const Pts outer = rect(0, 0, 3000, 2000);
    const Pts hole = rect(1000, 500, 2000, 1500);
    struct Case { std::vector<const Pts*> rings; double area; };
    // The hole takes 1000 by 1000 from 3000 by 2000. A null ring in the list is skipped and does
    // not cut off the rings after it.
    const Case cases[] = {{{&outer}, 6e6}, {{&outer, &hole}, 5e6}, {{&outer, nullptr, &hole}, 5e6}};
    for (const Case& c : cases) {
        ASSERT_TRUE(gf_triangulateRings2i(out, c.rings));
        double area = 0.0;
        for (const Tri& t : out) {
            // Checked one by one, since a flipped triangle could cancel against an overlapping one
            // and still leave the right total.
            EXPECT_GT(triangleArea(t), 0.0);
            area += triangleArea(t);
            for (const auto& corner : t.v)
                EXPECT_TRUE(corner[2] == 0 || corner[2] == 1);
        }
        EXPECT_NEAR(area, c.area, 1.0) << c.rings.size() << " rings";
    }
}

TEST(ContourTriangulation, CentreLinesRunAlongAStrip)
{
    const Contour c = contourOf({polygon(strip(10000, 1000, 1000))});
    // Starts with two stale lines; they have no points, so the size check below would catch them
    // if they were kept.
    std::list<Line> out(2);
    c.triangulatedRings(out, 100);
    ASSERT_FALSE(out.empty());
    size_t onAxis = 0;
    // If no point lies on the axis, these start values remain and the range checks at the end
    // fail.
    int lo = INT_MAX, hi = INT_MIN;
    for (const Line& l : out) {
        EXPECT_EQ(l.kind, bvk::kPolylineOpen);
        EXPECT_EQ(l.area, 0.0f);
        EXPECT_EQ(l.tag, 0);
        EXPECT_GE(l.points.size(), 2u);
        Box box;
        for (const Point<2, int>& p : l.points) {
            box.extend(p);
            if (p.y == 500) {
                ++onAxis;
                lo = std::min(lo, p.x);
                hi = std::max(hi, p.x);
            }
        }
        EXPECT_EQ(l.box, box);
    }
    // The midpoints of the edges across the strip lie on its axis and span nearly its length.
    EXPECT_GE(onAxis, 10u);
    EXPECT_LE(lo, 1000);
    EXPECT_GE(hi, 9000);

    Contour empty;
    // Fills the list again, so that the empty contour has something to clear.
    c.triangulatedRings(out, 100);
    empty.triangulatedRings(out, 100);
    EXPECT_TRUE(out.empty());
}

TEST(ContourTriangulation, ThreadsShareTheTriangulatorSafely)
{
    const Contour c = contourOf({polygon(strip(10000, 1000, 500)), polygon(strip(4000, 800, 400))});
    std::list<Line> single;
    c.triangulatedRings(single, 100);
    // Later runs are compared with this one point by point and in order, so the result must not
    // depend on which thread gets its turn first.
    const std::vector<Pts> expected = pointLists(single);

    std::vector<std::vector<Pts>> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back([&c, &r] {
            // Repeated rounds make it likelier that the threads overlap. Each thread writes to its
            // own element, and the last round is the one compared.
            for (int i = 0; i < 5; ++i) {
                std::list<Line> out;
                c.triangulatedRings(out, 100);
                r = pointLists(out);
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, expected);
}
