// Section caps: rings triangulated into flat micrometre triangles and lifted into millimetres.

#include "operations/CapTriangulation.h"

#include <gtest/gtest.h>

#include <cstdint>

using bvk::Point;
using bvk::Primitive;
using Cap = Primitive<2, 3, int>;
using Ring = std::vector<Point<2, int>>;

namespace {

// Cross product of the two edges leaving corner 0: positive for counterclockwise corners, zero for
// a flat triangle. Leaving out the halving keeps it an exact integer, so (0,0), (10000,0),
// (10000,10000) gives 100,000,000. The factors are widened before multiplying, but the differences
// are still taken in int and must fit there.
int64_t twiceArea(const Cap& t)
{
    const Point<2, int>* v = t.v;
    return int64_t(v[1].x - v[0].x) * (v[2].y - v[0].y) - int64_t(v[2].x - v[0].x) * (v[1].y - v[0].y);
}

Ring square(int x0, int y0, int size, bool clockwise)
{
    Ring r = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
    // Swapping the second and fourth corners reverses the direction and keeps the starting corner.
    if (clockwise)
        std::swap(r[1], r[3]);
    return r;
}

} // namespace

TEST(CapTriangulation, SquareWithAHoleCoversTheRingOnlyCounterClockwise)
{
    // Ring orientation does not decide the inside: the nesting does.
    for (bool holeClockwise : {false, true}) {
        const Ring outer = square(0, 0, 10000, false);
        const Ring hole = square(4000, 4000, 2000, !holeClockwise);
        std::vector<Cap> caps;
        // The hole is passed before the outer ring, so the order of the rings must not matter
        // either.
        ASSERT_TRUE(bvk::triangulateRings(caps, {&hole, &outer}));
        int64_t sum = 0;
        for (const Cap& t : caps) {
            const int64_t a = twiceArea(t);
            EXPECT_GT(a, 0);
            sum += a;
            // The centroid of no triangle lies in the hole.
            const double cx = (t.v[0].x + t.v[1].x + t.v[2].x) / 3.0;
            const double cy = (t.v[0].y + t.v[1].y + t.v[2].y) / 3.0;
            EXPECT_FALSE(cx > 4000 && cx < 6000 && cy > 4000 && cy < 6000) << cx << ", " << cy;
        }
        // 2 * (100,000,000 - 4,000,000) = 192,000,000. All terms are integers, so the match can be
        // exact.
        EXPECT_EQ(sum, 2 * (int64_t(10000) * 10000 - int64_t(2000) * 2000));
    }
}

TEST(CapTriangulation, EmptyInputGivesFalseAndReplacesTheOutput)
{
    // Starts with stale records to show that a failed call empties the list as well.
    std::vector<Cap> caps(3);
    EXPECT_FALSE(bvk::triangulateRings(caps, {}));
    EXPECT_TRUE(caps.empty());

    // A ring enclosing no area.
    const Ring flat = {{0, 0}, {1000, 0}, {2000, 0}};
    caps.resize(2);
    EXPECT_FALSE(bvk::triangulateRing(caps, flat));
    EXPECT_TRUE(caps.empty());

    // A filled list is replaced, not appended to.
    const Ring one = square(0, 0, 1000, false);
    caps.resize(5);
    ASSERT_TRUE(bvk::triangulateRing(caps, one));
    // Two triangles cover a square; any of the five old records would raise the count.
    EXPECT_EQ(caps.size(), 2u);
}

TEST(CapTriangulation, RegroupFillsWholeTrianglesAndDropsTheRest)
{
    std::vector<Cap> caps(4);
    bvk::regroupTriangles(caps, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 6);
    // Thirteen numbers fill two triangles of three x, y pairs each. The last number is left over,
    // and the list shrinks from four records to two.
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_EQ(caps[0].v[0], (Point<2, int>(1, 2)));
    EXPECT_EQ(caps[0].v[2], (Point<2, int>(5, 6)));
    EXPECT_EQ(caps[1].v[2], (Point<2, int>(11, 12)));
    // A fresh record marks itself unfilled by its first corner.
    EXPECT_EQ(Cap().v[0].x, 0x10000009);
}

TEST(CapTriangulation, LiftKeepsOrFlipsTheOrientation)
{
    const Cap t = {{{1000, 0}, {3000, 0}, {1000, 2500}}};
    std::vector<Primitive<3, 3, float>> soup(1);
    bvk::liftTriangles(soup, {t}, 4.5f, false);
    bvk::liftTriangles(soup, {t}, 4.5f, true);
    // Lifting appends: one record was there before, and each of the two calls adds one triangle.
    ASSERT_EQ(soup.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        const auto& v = soup[i].v;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(v[k].z, 4.5f);
        const float nz = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
        EXPECT_EQ(nz > 0, i == 1) << i;
    }
    // Written as the same float product because the comparison is exact and 0.001f is itself
    // rounded.
    EXPECT_EQ(soup[1].v[0].x, float(1000) * 0.001f);
    // Flipping reverses the corner order, so the first corner is now the input's third, with y
    // 2500 becoming 2.5 mm.
    EXPECT_EQ(soup[2].v[0].y, float(2500) * 0.001f);
    EXPECT_EQ(soup[2].v[2].x, float(1000) * 0.001f);
}
