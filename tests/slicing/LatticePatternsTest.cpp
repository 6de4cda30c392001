// Lattice bar patterns and the drain channel: grid counts, bar sizes and places, the clockwise
// turn and the move to the part's centre, the channel band at the two angle branches.

#include "external/ClipPathHelpers.h"
#include "geometry/Math3D.h"
#include "slicing/LatticePatterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

using bvk::Path64;
using bvk::Paths64;

namespace {

// A 20 mm square box around (cx, cy), 20 mm high.
struct Box20 {
    // The six values are the low corner x, y, z and then the high corner x, y, z, in micrometres,
    // the flat order the pattern functions take.
    int32_t v[6];
    Box20(int32_t cx = 0, int32_t cy = 0) : v{cx - 10000, cy - 10000, 0, cx + 10000, cy + 10000, 20000} {}
};

LightweightGrid grid(int32_t width, int32_t dist, float angle = 0.f)
{
    LightweightGrid s;
    s.thick = 500;
    s.width = width;
    s.dist = dist;
    s.angle = angle;
    return s;
}

// The plain mean of the corners, which is the true centre only for symmetric shapes such as the
// square pillars here. The path must have points, since an empty one would divide zero by zero.
std::pair<double, double> centroid(const Path64& p)
{
    double x = 0, y = 0;
    for (const auto& q : p) {
        x += double(q.x);
        y += double(q.y);
    }
    return {x / double(p.size()), y / double(p.size())};
}

// Holes wind against their outlines and count as negative, so the sum is the net covered area of a
// union and not the total of its outlines.
double signedAreaSum(const Paths64& paths)
{
    double sum = 0;
    for (const Path64& p : paths)
        sum += gf_clipPathArea(p);
    return sum;
}

} // namespace

TEST(LatticePatterns, SquareGridOnA20mmBoxHasNinePillarsOneMillimetreWide)
{
    for (const auto& c : {std::pair<int, int>{0, 0}, {31000, -4000}}) {
        SCOPED_TRACE(c.first);
        const Box20 box(c.first, c.second);
        // The diagonal of a 20000 by 20000 base is 28284.27, and the expected value is the next
        // whole number up, so the reach is not cut short.
        EXPECT_EQ(gf_boxDiagonal(box.v), 28285);
        Paths64 out;
        gf_squareLattice(out, box.v, grid(1000, 8000));
        // Each axis has pillars at -8000, 0 and 8000. The next step, 16000, lies beyond even the
        // half diagonal of about 14142, which leaves 3 x 3.
        ASSERT_EQ(out.size(), 9u);
        std::set<std::pair<int, int>> centres;
        for (const Path64& p : out) {
            EXPECT_DOUBLE_EQ(gf_clipPathArea(p), 1e6); // counter-clockwise 1 mm squares
            const auto m = centroid(p);
            // Taking the box centre off lets both boxes share one expected set. The second box
            // fails here if the pattern stays at the origin. Two pillars on the same spot would
            // merge in the set and also fail the comparison.
            centres.insert({int(std::lround(m.first)) - c.first, int(std::lround(m.second)) - c.second});
        }
        std::set<std::pair<int, int>> expected;
        for (int i : {-8000, 0, 8000})
            for (int j : {-8000, 0, 8000})
                expected.insert({i, j});
        EXPECT_EQ(centres, expected);
    }
}

TEST(LatticePatterns, AngleTurnsClockwiseAboutTheCentre)
{
    const Box20 box;
    Paths64 out;
    gf_squareLattice(out, box.v, grid(1000, 8000, 30.f));
    ASSERT_EQ(out.size(), 9u);
    // The pillar that sat at (8000, 0) before the turn.
    const double c = std::cos(30.0 * M_PI / 180.0) * 8000, s = std::sin(30.0 * M_PI / 180.0) * 8000;
    bool found = false;
    for (const Path64& p : out) {
        const auto m = centroid(p);
        // The sine is added because a clockwise turn takes (8000, 0) to about (6928, -4000). At 30
        // degrees a counter-clockwise turn puts no pillar there, whereas at 45 or 90 degrees the
        // square grid would look the same either way.
        if (std::fabs(m.first - c) < 2 && std::fabs(m.second + s) < 2)
            found = true;
    }
    EXPECT_TRUE(found);

    struct Case {
        float angle;
        int32_t centre[2];
        // The turn comes before the move: with centre (5000, 7000), the point (1000, 0) turns by
        // 90 degrees to (0, -1000) and then lands on (5000, 6000).
        bvk::Point64 from, to;
    } cases[] = {
        {0.f, {0, 0}, {1000, 250}, {1000, 250}},
        {90.f, {0, 0}, {1000, 0}, {0, -1000}},
        {90.f, {5000, 7000}, {1000, 0}, {5000, 6000}},
        {-90.f, {0, 0}, {1000, 0}, {0, 1000}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.angle);
        Paths64 one{{k.from}};
        gf_placePattern(one, k.angle, k.centre);
        EXPECT_NEAR(double(one[0][0].x), double(k.to.x), 1.0);
        EXPECT_NEAR(double(one[0][0].y), double(k.to.y), 1.0);
    }
}

TEST(LatticePatterns, CrossGridIsOneUnionOfWalls)
{
    const Box20 box;
    Paths64 out;
    gf_crossLattice(out, box.v, grid(1000, 8000));
    ASSERT_FALSE(out.empty());
    // Three walls each way, 1 mm by 2 x 14142 um, crossing in nine 1 mm squares.
    EXPECT_NEAR(signedAreaSum(out), 6.0 * 1000 * 28284 - 9e6, 1.0);

    // The output still holds the walls of the call above, so this also checks that a zero width
    // clears old paths and does not just add none.
    gf_crossLattice(out, box.v, grid(0, 8000));
    EXPECT_TRUE(out.empty());
}

// The cycle of 80 layers is the 8000 um spacing divided by the 100 um layer height.
TEST(LatticePatterns, LayeredGridMovesItsBarsWithThePhase)
{
    const Box20 box;
    Paths64 out;
    // Phase 40 of 80 at 100 um: the moving bars meet in a plus sign per cell.
    gf_layeredLattice(out, box.v, grid(1000, 8000), 40, 100);
    EXPECT_EQ(out.size(), 9u);
    // Each plus covers 3 square millimetres, as two bars of 1 mm by 2 mm do when they share a 1 mm
    // square: 2 + 2 - 1.
    EXPECT_NEAR(signedAreaSum(out), 9 * 3e6, 1.0);
    for (const Path64& p : out)
        EXPECT_GT(gf_clipPathArea(p), 0.0);

    Paths64 other;
    gf_layeredLattice(other, box.v, grid(1000, 8000), 10, 100);
    EXPECT_NE(other, out);

    // A zero bar width and a zero layer height must each give an empty result, even though the
    // output holds paths from the earlier call.
    for (const auto& bad : {std::pair<int32_t, int32_t>{0, 100}, {1000, 0}}) {
        gf_layeredLattice(out, box.v, grid(bad.first, 8000), 3, bad.second);
        EXPECT_TRUE(out.empty());
    }
}

// A default box is empty. It must come out with a zero diagonal and its centre at the origin,
// which leaves just the one pillar at the grid's middle.
TEST(LatticePatterns, EmptyBoxCentresOnTheOriginWithoutReach)
{
    int32_t empty[6];
    gf_boxMicrometres(empty, bvk::Primitive<3, 2, float>());
    EXPECT_EQ(gf_boxDiagonal(empty), 0);
    Paths64 out;
    gf_squareLattice(out, empty, grid(1000, 8000));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(centroid(out[0]), std::make_pair(0.0, 0.0));
}

TEST(LatticePatterns, LatticeBoxScalesAndRaisesTheTop)
{
    bvk::Primitive<3, 2, float> part;
    part.x0 = -1.f;
    part.y0 = 2.f;
    part.z0 = 0.5f;
    part.x1 = 3.f;
    part.y1 = 4.f;
    part.z1 = 10.f;
    SliceSection section;
    section.scale[0] = 2.f;
    section.scale[1] = 1.f;
    section.scale[2] = 0.5f;
    section.erase = 3;
    int32_t out[6];
    latticeBox(out, part, section, 30);
    // Millimetres are scaled per axis and turned into micrometres: x0 is -1 x 2 x 1000 = -2000 and
    // z0 is 0.5 x 0.5 x 1000 = 250. Only the top is raised, by 3 erase layers of 30 um and 1 um
    // more.
    const int32_t expected[6] = {-2000, 2000, 250, 6000, 4000, 5000 + 90 + 1};
    EXPECT_TRUE(std::equal(out, out + 6, expected));
}

TEST(LatticePatterns, DrainChannelBand)
{
    const Box20 box(1000, 2000);
    struct Case {
        float angle;
        int height;
        Path64 band;
    } cases[] = {
        // Upright: x within cx +- f, y over the box and 10 um more.
        {90.f, 0, {{4000, 12010}, {-2000, 12010}, {-2000, -8010}, {4000, -8010}}},
        {90.f, 1800, {{3400, 12010}, {-1400, 12010}, {-1400, -8010}, {3400, -8010}}}, // f = 2400
        // Lying: across the box in x, y within cy +- f.
        {0.f, 0, {{-9010, 5000}, {-9010, -1000}, {11010, -1000}, {11010, 5000}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.angle << " " << k.height);
        LightweightGrid s = grid(1000, 8000, k.angle);
        s.hole[0] = 0;
        s.hole[1] = 0;
        // At height 0 the half width f is the full 3000. Higher up it is the half chord of a
        // circle of that radius: at 1800, the root of 3000² - 1800² is 2400, so x runs from 1000 -
        // 2400 to 1000 + 2400.
        s.hole[2] = 3000;
        // The region starts with a small triangle, so a size of 2 afterwards shows that the
        // channel is appended and existing paths stay in front.
        Paths64 region{{{0, 0}, {1, 0}, {1, 1}}};
        gf_drainChannel(region, box.v, s, k.height);
        ASSERT_EQ(region.size(), 2u);
        ASSERT_EQ(region[1].size(), 4u);
        // Corners are compared by index, so the starting corner and the winding count as well as
        // the shape.
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(double(region[1][i].x), double(k.band[i].x), 1.0) << i;
            EXPECT_NEAR(double(region[1][i].y), double(k.band[i].y), 1.0) << i;
        }
        EXPECT_GT(gf_clipPathArea(region[1]), 0.0);
    }
}

TEST(LatticePatterns, HelpersKeepOrderAndComposeMatrices)
{
    Paths64 paths{{{1, 1}}, {}, {{2, 2}}, {}};
    gf_dropEmptyPaths(paths);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[1][0].x, 2);

    Path64 out;
    gf_translatedPath(out, paths[0], -3, 5);
    EXPECT_EQ(out, Path64({{-2, 6}}));

    // m := t * m: scale then move.
    double m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    const double t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    // The move sits in elements 12 to 14 and must stay 5, 6, 7. Multiplied the other way round,
    // the scale would double it to 10, 12, 14.
    gf_multMatrix4d(m, t);
    EXPECT_EQ(m[0], 2);
    EXPECT_EQ(m[12], 5);
    EXPECT_EQ(m[13], 6);
    EXPECT_EQ(m[14], 7);
}
