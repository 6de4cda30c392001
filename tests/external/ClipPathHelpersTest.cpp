#include "external/ClipPathHelpers.h"

#include "PathFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using bvk::Path64;
using bvk::Paths64;
using pathtest::square;
using pathtest::totalArea;

TEST(ClipPathHelpers, AreaLengthOrientation)
{
    EXPECT_DOUBLE_EQ(gf_clipPathArea(square(0, 0, 1000)), 1000000.0);
    EXPECT_DOUBLE_EQ(gf_clipPathArea(square(0, 0, 1000, false)), -1000000.0);
    EXPECT_DOUBLE_EQ(gf_clipPathArea({{0, 0}, {5, 5}}), 0.0);
    EXPECT_DOUBLE_EQ(gf_clipPathLength({{0, 0}, {3, 4}, {3, 10}}), 11.0);
    EXPECT_DOUBLE_EQ(gf_clipPathLength({{0, 0}}), 0.0);

    Path64 p = square(0, 0, 10, false);
    gf_clipCcwPath(p);
    EXPECT_EQ(p, square(0, 0, 10));
    Path64 q = square(0, 0, 10);
    gf_clipCcwPath(q);
    EXPECT_EQ(q, square(0, 0, 10));
}

TEST(ClipPathHelpers, PointInPath)
{
    const Path64 sq = square(0, 0, 100, false);
    EXPECT_EQ(gf_clipPtInPath({50, 50}, sq), 1);
    EXPECT_EQ(gf_clipPtInPath({150, 50}, sq), 0);
    EXPECT_NE(gf_clipPtInPath({100, 50}, sq), 0); // on the boundary counts
    EXPECT_EQ(gf_clipPtInPath({0, 0}, {{0, 0}, {5, 5}}), 0);
}

TEST(ClipPathHelpers, RdpSimplification)
{
    struct Case { Path64 in; double epsilon; Path64 out; };
    const Case cases[] = {
        {{{0, 0}, {100, 3}, {200, 0}}, 5, {{0, 0}, {200, 0}}},
        {{{0, 0}, {100, 30}, {200, 0}}, 5, {{0, 0}, {100, 30}, {200, 0}}},
        {{{0, 0}, {50, 2}, {100, 0}, {150, 80}, {200, 0}}, 10, {{0, 0}, {100, 0}, {150, 80}, {200, 0}}},
        {{{0, 0}, {9, 9}}, 100, {{0, 0}, {9, 9}}},
    };
    for (const Case& c : cases) {
        Path64 p = c.in;
        gf_clipRdpPath(p, c.epsilon);
        EXPECT_EQ(p, c.out);
    }
}

TEST(ClipPathHelpers, SimplifyPath)
{
    // Open: the ends stay, collinear and near-collinear points go.
    Path64 open{{0, 0}, {100, 1}, {200, 0}, {300, 2}, {400, 0}};
    gf_clipSimplifyPath(open, 5, false);
    EXPECT_EQ(open, (Path64{{0, 0}, {400, 0}}));

    // Closed: a square with midpoints keeps its corners only.
    Path64 closed{{0, 0}, {500, 1}, {1000, 0}, {1000, 1000}, {500, 999}, {0, 1000}};
    gf_clipSimplifyPath(closed, 5, true);
    EXPECT_EQ(closed.size(), 4u);
    EXPECT_NEAR(gf_clipPathArea(closed), 1000000.0, 1.0);

    // A sliver thinner than epsilon disappears.
    Path64 sliver{{0, 0}, {1000, 1}, {2000, 0}};
    gf_clipSimplifyPath(sliver, 5, true);
    EXPECT_TRUE(sliver.empty());

    Path64 kept = square(0, 0, 1000);
    gf_clipSimplifyPath(kept, 5, true);
    EXPECT_EQ(kept, square(0, 0, 1000));
}

TEST(ClipPathHelpers, CompensationOffset)
{
    const bvk::ClipOffsetParam param{100, 100, 2, 0, 0};
    const std::pair<double, double> tolerance{5.0, 5.0};

    // A square with a hole: the outer loop shrinks, the hole grows, each comes back as a line
    // that returns to its start.
    Paths64 out{{{1, 1}}};
    EXPECT_EQ(gf_clipCompensationOffset(out, {square(0, 0, 2000), {square(800, 800, 400, false)}}, param, tolerance), 1);
    ASSERT_EQ(out.size(), 2u);
    double lengths = 0;
    for (const Path64& line : out) {
        ASSERT_GE(line.size(), 5u);
        EXPECT_EQ(line.front(), line.back());
        lengths += gf_clipPathLength(line);
    }
    EXPECT_NEAR(lengths, 4 * 1800 + 4 * 600, 1.0);

    // An inset that consumes the region asks the caller to fall back.
    out = {{{1, 1}}};
    EXPECT_EQ(gf_clipCompensationOffset(out, {square(0, 0, 150), {}}, param, tolerance), -1);
    EXPECT_TRUE(out.empty());
    // So does a hole that grows over the whole region.
    EXPECT_EQ(gf_clipCompensationOffset(out, {square(0, 0, 1000), {square(100, 100, 800, false)}}, param, tolerance), -1);

    // A polygon without a usable outer loop fails.
    EXPECT_EQ(gf_clipCompensationOffset(out, {{{0, 0}, {10, 0}}, {}}, param, tolerance), 0);
}
