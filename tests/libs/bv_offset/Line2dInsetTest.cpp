#include "bv_offset/bv_offset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using Polyline = bv::line2d_inset::Polyline;

Polyline square(double lo, double hi)
{
    return {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
}

struct Result
{
    bool ok = false;
    std::vector<Polyline> outers;
    std::vector<std::vector<Polyline>> holes;
    std::string printed;
};

Result inset(const Polyline& outer, const std::vector<Polyline>& holes, double distance)
{
    bv::line2d_inset engine;
    engine.set_data(outer, holes, distance);
    Result r;
    testing::internal::CaptureStdout();
    r.ok = engine.apply_inset();
    r.printed = testing::internal::GetCapturedStdout();
    engine.get_data(r.outers, r.holes);
    return r;
}

// Each point equals one of the corners of the axis square [lo, hi], and each corner appears.
void expect_square_corners(const Polyline& ring, double lo, double hi)
{
    ASSERT_EQ(ring.size(), 4u);
    for (const Eigen::Vector2d& p : ring) {
        EXPECT_TRUE(p.x() == lo || p.x() == hi) << p.transpose();
        EXPECT_TRUE(p.y() == lo || p.y() == hi) << p.transpose();
    }
    EXPECT_NE(ring[0], ring[2]);
    EXPECT_NE(ring[1], ring[3]);
}

TEST(Line2dInset, SquareInsetHasFourCorners)
{
    const Result r = inset(square(0, 10), {}, 1.0);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.outers.size(), 1u);
    expect_square_corners(r.outers[0], 1.0, 9.0);
    ASSERT_EQ(r.holes.size(), 1u);
    EXPECT_TRUE(r.holes[0].empty());
    EXPECT_EQ(r.printed, "apply_sequences\nm_outer_polygon is simple\n");
}

// The hole grows to a square of side 4 with quarter circles of radius 1 at its corners, each
// with four samples between its ends.
TEST(Line2dInset, HoleGrowsWithSampledRoundCorners)
{
    const Result r = inset(square(0, 10), {square(4, 6)}, 1.0);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.outers.size(), 1u);
    expect_square_corners(r.outers[0], 1.0, 9.0);
    ASSERT_EQ(r.holes.size(), 1u);
    ASSERT_EQ(r.holes[0].size(), 1u);
    const Polyline& hole = r.holes[0][0];
    ASSERT_EQ(hole.size(), 4u * 2u + 4u * 4u);
    int samples = 0;
    for (const Eigen::Vector2d& p : hole) {
        EXPECT_GE(p.minCoeff(), 3.0 - 1e-9);
        EXPECT_LE(p.maxCoeff(), 7.0 + 1e-9);
        const Eigen::Vector2d corner(p.x() < 5.0 ? 4.0 : 6.0, p.y() < 5.0 ? 4.0 : 6.0);
        EXPECT_NEAR((p - corner).norm(), 1.0, 1e-9) << p.transpose();
        const bool on_side = std::abs(p.x() - 3.0) < 1e-12 || std::abs(p.x() - 7.0) < 1e-12 ||
                             std::abs(p.y() - 3.0) < 1e-12 || std::abs(p.y() - 7.0) < 1e-12;
        samples += on_side ? 0 : 1;
    }
    EXPECT_EQ(samples, 16);
    // Neighbouring points on an arc are 18 degrees apart: chords of 2 sin(9 degrees).
    const double chord = 2.0 * std::sin(9.0 / 180.0 * 3.141592653589793);
    for (size_t i = 0; i < hole.size(); ++i) {
        const double d = (hole[(i + 1) % hole.size()] - hole[i]).norm();
        EXPECT_TRUE(std::abs(d - chord) < 1e-9 || std::abs(d - 2.0) < 1e-9) << i << ": " << d;
    }
}

TEST(Line2dInset, NegativeDistanceActsAsPositive)
{
    const Result plus = inset(square(0, 10), {square(4, 6)}, 2.0);
    const Result minus = inset(square(0, 10), {square(4, 6)}, -2.0);
    ASSERT_TRUE(plus.ok);
    ASSERT_TRUE(minus.ok);
    EXPECT_EQ(plus.outers, minus.outers);
    EXPECT_EQ(plus.holes, minus.holes);
}

TEST(Line2dInset, InsetBeyondHalfTheWidthLeavesNothing)
{
    for (const double distance : {5.5, 6.0, 100.0}) {
        const Result r = inset(square(0, 10), {}, distance);
        EXPECT_TRUE(r.ok) << distance;
        EXPECT_TRUE(r.outers.empty()) << distance;
        EXPECT_TRUE(r.holes.empty()) << distance;
    }
    // Grown holes that swallow the region leave nothing either.
    const Result swallowed = inset(square(0, 10), {square(1, 9)}, 1.5);
    EXPECT_TRUE(swallowed.ok);
    EXPECT_TRUE(swallowed.outers.empty());
}

// A figure-of-eight outer ring is cut at its crossing and one loop is kept.
TEST(Line2dInset, FigureEightOuterIsRepaired)
{
    const Polyline bow{{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    const Result r = inset(bow, {}, 0.5);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.printed, "apply_sequences\nm_outer_polygon is simple\n");
    ASSERT_EQ(r.outers.size(), 1u);
    // One triangle of the bow, shrunk: all on one side of the crossing at x = 5 or y = 5. Its
    // slanted sides are approximated, so a corner may come out as two close points.
    const Polyline& loop = r.outers[0];
    ASSERT_GE(loop.size(), 3u);
    ASSERT_LE(loop.size(), 6u);
    bool left = true, right = true, low = true, high = true;
    for (const Eigen::Vector2d& p : loop) {
        left = left && p.x() < 5.0;
        right = right && p.x() > 5.0;
        low = low && p.y() < 5.0;
        high = high && p.y() > 5.0;
    }
    EXPECT_TRUE(left || right || low || high);
}

// A self-crossing hole is repaired into one hole per loop, so both loops grow.
TEST(Line2dInset, FigureEightHoleBecomesTwoHoles)
{
    const Polyline bow{{2, 2}, {8, 8}, {8, 2}, {2, 8}};
    const Result r = inset(square(0, 10), {bow}, 0.1);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.outers.size(), 1u);
    // The grown loops overlap at the crossing and make one hole over both.
    ASSERT_EQ(r.holes[0].size(), 1u);
    double lo = 10.0, hi = 0.0;
    for (const Eigen::Vector2d& p : r.holes[0][0]) {
        lo = std::min(lo, p.x());
        hi = std::max(hi, p.x());
    }
    EXPECT_NEAR(lo, 1.9, 1e-6);
    EXPECT_NEAR(hi, 8.1, 1e-6);
}

TEST(Line2dInset, RefusalsKeepEarlierResults)
{
    bv::line2d_inset engine;
    engine.set_data(square(0, 10), {}, 1.0);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(engine.apply_inset());
    engine.set_data({}, {}, 1.0);
    EXPECT_FALSE(engine.apply_inset());
    engine.set_data(square(0, 10), {}, 0.0);
    EXPECT_FALSE(engine.apply_inset());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "apply_sequences\nm_outer_polygon is simple\n");
    std::vector<Polyline> outers;
    std::vector<std::vector<Polyline>> holes;
    engine.get_data(outers, holes);
    ASSERT_EQ(outers.size(), 1u);
    expect_square_corners(outers[0], 1.0, 9.0);
}

} // namespace
