/*
 * Checks the list of integer point chains on small inputs whose results can be worked out by hand:
 * centre lines drawn from flagged triangles, needles cut out of rings, float arcs merged into one
 * ring, and a single ring closed. Outside the float merge the coordinates are integers, so chains
 * can be compared exactly.
 */
#include "geometry/RingList2D.h"

#include <gtest/gtest.h>

#include <cmath>

using bvk::RingList2D;
using Chain = RingList2D::Chain;

namespace {

bvk::Primitive<3, 3, int> tri(int x0, int y0, int f0, int x1, int y1, int f1, int x2, int y2, int f2)
{
    bvk::Primitive<3, 3, int> t;
    const int v[3][3] = {{x0, y0, f0}, {x1, y1, f1}, {x2, y2, f2}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            t.v[i][k] = v[i][k];
    return t;
}

TEST(RingList2D, CentreLinesOfOneTriangle)
{
    // f[k] marks the edge opposite corner k. One mark gives a line from that corner to the edge's
    // midpoint, two marks join the two midpoints, and three give a line from a centre to each
    // midpoint. The centre matches the average of the truncated midpoints: its y is (499 + 499 +
    // 0) / 3 = 332, where the corners would give 999 / 3 = 333.
    struct Case { int f[3]; std::vector<Chain> chains; };
    // Corners (0,0), (1000,0), (0,999); midpoints opposite 0, 1, 2: (500,499), (0,499), (500,0).
    const Case cases[] = {
        {{0, 0, 0}, {}},
        {{0, 1, 0}, {{{1000, 0}, {0, 499}}}},
        {{0, 1, 1}, {{{0, 499}, {500, 0}}}},
        {{1, 0, 1}, {{{500, 499}, {500, 0}}}},
        {{1, 1, 0}, {{{500, 499}, {0, 499}}}},
        {{1, 1, 1}, {{{333, 332}, {500, 499}}, {{333, 332}, {0, 499}}, {{333, 332}, {500, 0}}}},
    };
    for (const Case& k : cases) {
        RingList2D lines, out;
        lines.centreLinesFromTriangles(out, {tri(0, 0, k.f[0], 1000, 0, k.f[1], 0, 999, k.f[2])}, 10);
        EXPECT_EQ(std::vector<Chain>(lines.begin(), lines.end()), k.chains);
        EXPECT_TRUE(out.empty());
    }
}

TEST(RingList2D, CentreLinesSkipSmallAndNeedleTriangles)
{
    RingList2D lines, out;
    // All three edges are marked, so it is the size, legs of 5 against a limit of 10, that leaves
    // the list empty.
    lines.centreLinesFromTriangles(out, {tri(0, 0, 1, 5, 0, 1, 0, 5, 1)}, 10);
    EXPECT_TRUE(lines.empty());
    // Angle at corner 0 of about 0.3 degrees.
    lines.centreLinesFromTriangles(out, {tri(0, 0, 1, 10000, 0, 1, 10000, 50, 1)}, 10);
    EXPECT_TRUE(lines.empty());
}

TEST(RingList2D, CentreLinesOfNeighboursJoin)
{
    // Two triangles sharing the edge (1000,0)-(0,1000), each with one more marked edge: the
    // pieces (500,500)-(0,500) and (1000,500)-(500,500) meet at the shared midpoint.
    RingList2D lines, out;
    lines.centreLinesFromTriangles(
        out, {tri(0, 0, 1, 1000, 0, 1, 0, 1000, 0), tri(1000, 0, 0, 0, 1000, 1, 1000, 1000, 1)}, 10);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front(), (Chain{{1000, 500}, {500, 500}, {500, 500}, {0, 500}}));
}

TEST(RingList2D, CutSpikesFindsNothingInFourPoints)
{
    RingList2D spikes, source;
    // The corner at (1000, 0) is only about 0.6 degrees wide, yet a ring of four points is left
    // whole.
    source.push_back({{0, 0}, {1000, 0}, {0, 10}, {1000, 20}});
    spikes.cutSpikes(source, 1);
    EXPECT_TRUE(spikes.empty());
    ASSERT_EQ(source.size(), 1u);
}

TEST(RingList2D, CutSpikesCutsANeedleOut)
{
    RingList2D spikes, source;
    // A square with a needle from (1000, 500) out to (3000, 510).
    source.push_back({{0, 0}, {1000, 0}, {1000, 500}, {3000, 510}, {1000, 520}, {1000, 1000}, {0, 1000}});
    spikes.cutSpikes(source, 1);
    ASSERT_EQ(spikes.size(), 1u);
    EXPECT_EQ(spikes.front(), (Chain{{1000, 500}, {3000, 510}, {1000, 520}, {1000, 500}}));
    ASSERT_EQ(source.size(), 1u);
    // The tip at x = 3000 must be gone from the ring; which base points stay is left open.
    for (const auto& p : source.front())
        EXPECT_LE(p.x, 1000);
}

TEST(RingList2D, MergeClustersJoinsFloatArcs)
{
    RingList2D::FloatRings rings;
    std::vector<bvk::Point<2, float>> a, b;
    // Upper and lower half circles of radius 10, 21 points each. Lowering b by 0.05 leaves a small
    // gap at both joints.
    for (int i = 0; i <= 20; ++i) {
        const double t = M_PI * i / 20;
        a.emplace_back(float(10 * std::cos(t)), float(10 * std::sin(t)));
        b.emplace_back(float(10 * std::cos(t + M_PI)), float(10 * std::sin(t + M_PI)) - 0.05f);
    }
    rings.push_back(a);
    rings.push_back(b);
    RingList2D::mergeClusters(rings);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_GE(rings.front().size(), 20u);
    // Finished within the closing distance of 0.1 mm.
    EXPECT_NEAR(rings.front().front().x, rings.front().back().x, 0.1);
    EXPECT_NEAR(rings.front().front().y, rings.front().back().y, 0.1);
}

TEST(ClosePointRing, SnapsANearLastPointOrAppendsTheFirst)
{
    Chain two = {{0, 0}, {1, 1}};
    EXPECT_FALSE(gf_closePointRing(two));
    EXPECT_EQ(two.size(), 2u);
    // (4, -4) is about 5.7 from the first point and snaps, while (5, 0) below is nearer but does
    // not, so the limit cannot be on straight-line distance.
    Chain near = {{0, 0}, {100, 0}, {100, 100}, {4, -4}};
    EXPECT_TRUE(gf_closePointRing(near));
    EXPECT_EQ(near.back(), (bvk::Point<2, int>(0, 0)));
    EXPECT_EQ(near.size(), 4u);
    Chain far = {{0, 0}, {100, 0}, {5, 0}};
    EXPECT_TRUE(gf_closePointRing(far));
    EXPECT_EQ(far.size(), 4u);
}

} // namespace
