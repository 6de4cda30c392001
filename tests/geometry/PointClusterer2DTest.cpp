#include "geometry/PointClusterer2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

using bvk::PointClusterer2D;
using bvk::RingList2D;
using Chain = RingList2D::Chain;

namespace {

TEST(PointClusterer2D, EndsThreeApartJoinAtFive)
{
    RingList2D chains, out;
    chains.push_back({{0, 0}, {100, 0}});
    chains.push_back({{103, 0}, {200, 0}});
    PointClusterer2D c(&out);
    EXPECT_TRUE(c.joinPass(chains, 5));
    chains.removeEmpty();
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains.front(), (Chain{{0, 0}, {100, 0}, {103, 0}, {200, 0}}));
    EXPECT_TRUE(out.empty());

    // At distance 3 the gap is not below the pass distance.
    RingList2D apart, out2;
    apart.push_back({{0, 0}, {100, 0}});
    apart.push_back({{103, 0}, {200, 0}});
    PointClusterer2D c2(&out2);
    EXPECT_FALSE(c2.joinPass(apart, 3));
}

TEST(PointClusterer2D, StartsTogetherJoinOnlyWithReverse)
{
    auto make = [] {
        RingList2D chains;
        chains.push_back({{0, 0}, {1000, 0}, {1000, 1000}});
        chains.push_back({{-3, 0}, {-1000, 0}, {-1000, -1000}});
        return chains;
    };
    RingList2D chains = make(), out;
    PointClusterer2D c(&out);
    EXPECT_FALSE(c.joinPass(chains, 50));

    // Without reverse the nearest link is a chain closing on itself.
    c.closeDistance = 50;
    ASSERT_TRUE(c.linkNearest(chains, false));
    EXPECT_EQ(out.size(), 1u);

    RingList2D again = make(), out2;
    PointClusterer2D r(&out2);
    r.closeDistance = 50;
    ASSERT_TRUE(r.linkNearest(again, true));
    again.removeEmpty();
    ASSERT_EQ(again.size(), 1u);
    // Joined across the two first points: reversed first chain, then the second.
    EXPECT_EQ(again.front(), (Chain{{1000, 1000}, {1000, 0}, {0, 0}, {-3, 0}, {-1000, 0}, {-1000, -1000}}));
    EXPECT_TRUE(out2.empty());
}

TEST(PointClusterer2D, ThreeArcsWithTouchingStartsCloseIntoOneRing)
{
    // A and B start together, C bridges their far ends: one ring holds all three.
    RingList2D chains, out;
    chains.push_back({{0, 0}, {1000, 0}, {1000, 1000}});        // A
    chains.push_back({{2, 2}, {0, 1000}, {0, 2000}});           // B
    chains.push_back({{1000, 1010}, {1000, 2000}, {10, 2000}}); // C: A's end to B's end
    PointClusterer2D c(&out);
    c.closeAll(chains, true);
    EXPECT_TRUE(chains.empty());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().size(), 9u);
    EXPECT_LT(gf_distance2i(out.front().front(), out.front().back()), 50 * 50);
}

TEST(PointClusterer2D, ClosedChainMovesToOutputWithoutAJoin)
{
    RingList2D chains, out;
    chains.push_back({{0, 0}, {1000, 0}, {1000, 1000}, {2, 1}});
    chains.push_back({{5000, 0}, {6000, 0}});
    PointClusterer2D c(&out);
    c.closeDistance = 5;
    EXPECT_FALSE(c.joinPass(chains, 5));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().size(), 4u);
    EXPECT_EQ(chains.size(), 1u);
}

TEST(PointClusterer2D, CloseAllAppendsTheFirstPointOfADistantEnd)
{
    RingList2D chains, out;
    chains.push_back({{0, 0}, {1000, 0}, {1000, 1000}});
    PointClusterer2D c(&out);
    c.closeAll(chains, false);
    EXPECT_TRUE(chains.empty());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front(), (Chain{{0, 0}, {1000, 0}, {1000, 1000}, {0, 0}}));
}

TEST(PointClusterer2D, ShortChainsVanishInLinkNearest)
{
    RingList2D chains, out;
    chains.push_back({{0, 0}, {50, 0}});
    chains.push_back({{1000, 0}, {1000, 30}});
    chains.push_back(Chain{{1, 1}});
    PointClusterer2D c(&out);
    EXPECT_FALSE(c.linkNearest(chains, true));
    c.collectClosed(chains);
    EXPECT_TRUE(chains.empty());
    EXPECT_TRUE(out.empty());
}

// Circles cut into arcs with small gaps; the arcs in a shuffled order, some reversed.
RingList2D brokenCircles(unsigned seed, bool reverse)
{
    std::mt19937 rng(seed);
    RingList2D arcs;
    for (int k = 0; k < 12; ++k) {
        const double cx = (k % 4) * 30000.0, cy = (k / 4) * 30000.0, r = 5000.0 + 500 * k;
        const int n = 120, pieces = 3 + k % 4;
        Chain circle;
        for (int i = 0; i < n; ++i)
            circle.emplace_back(int(cx + r * std::cos(2 * M_PI * i / n)), int(cy + r * std::sin(2 * M_PI * i / n)));
        circle.push_back(circle.front());
        for (int p = 0; p < pieces; ++p) {
            const size_t a = size_t(p * n / pieces), b = size_t((p + 1) * n / pieces);
            Chain arc(circle.begin() + long(a), circle.begin() + long(b) + 1);
            // A gap of a few units between arcs.
            arc.back().x += 3;
            if (reverse && (k + p) % 3 == 0)
                std::reverse(arc.begin(), arc.end());
            arcs.push_back(arc);
        }
    }
    std::vector<Chain> v(arcs.begin(), arcs.end());
    std::shuffle(v.begin(), v.end(), rng);
    return RingList2D{{v.begin(), v.end()}};
}

// Each ring as its sorted point set.
std::set<std::vector<bvk::Point<2, int>>> ringSet(const RingList2D& rings)
{
    std::set<std::vector<bvk::Point<2, int>>> out;
    for (Chain c : rings) {
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
        out.insert(c);
    }
    return out;
}

TEST(PointClusterer2D, ShuffledInputGivesTheSameRings)
{
    std::set<std::vector<bvk::Point<2, int>>> first;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        RingList2D chains = brokenCircles(seed, false), out;
        PointClusterer2D c(&out);
        c.clusterSteps(chains, 10, 3);
        EXPECT_TRUE(chains.empty());
        ASSERT_EQ(out.size(), 12u);
        if (first.empty())
            first = ringSet(out);
        else
            EXPECT_EQ(ringSet(out), first);
    }
    // Reversed arcs need the nearest-link pass with reverse.
    for (unsigned seed : {5u, 6u}) {
        RingList2D chains = brokenCircles(seed, true), out;
        PointClusterer2D c(&out);
        c.clusterSteps(chains, 10, 3);
        c.closeAll(chains, true);
        ASSERT_EQ(out.size(), 12u);
        EXPECT_EQ(ringSet(out), first);
    }
}

TEST(PointClusterer2D, CrowdedEndsSortAndJoinEveryChain)
{
    // Many ends within one pass distance and nearly equal candidate distances: the candidate
    // order must stay a valid ordering (the sanitizer build checks the sort).
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> jitter(-20, 20);
    RingList2D chains, out;
    for (int i = 0; i < 300; ++i) {
        const int a = jitter(rng), b = jitter(rng);
        chains.push_back({{a, b}, {1000 + 10 * i, 7 * i}, {a + 1, b - 1}});
    }
    PointClusterer2D c(&out);
    c.closeDistance = 5;
    int passes = 0;
    while (c.joinPass(chains, 60))
        ++passes;
    EXPECT_GT(passes, 0);
    size_t points = 0;
    for (const Chain& ch : chains)
        points += ch.size();
    for (const Chain& ch : out)
        points += ch.size();
    EXPECT_EQ(points, 900u);
}

TEST(PointClusterer2D, BlocksJoinInsideTheirTiles)
{
    RingList2D chains, out;
    chains.push_back({{0, 0}, {100, 0}});
    chains.push_back({{103, 0}, {200, 0}});
    chains.push_back({{50000, 50000}, {50100, 50000}});
    chains.push_back({{50103, 50000}, {50200, 50000}});
    PointClusterer2D c(&out);
    c.clusterInBlocks(chains, 5, 1000, bvk::Primitive<2, 2, int>(0, 0, 60000, 60000));
    ASSERT_EQ(chains.size(), 2u);
    for (const Chain& ch : chains)
        EXPECT_EQ(ch.size(), 4u);

    // A block size of 0 leaves the chains alone.
    RingList2D same;
    same.push_back({{0, 0}, {100, 0}});
    same.push_back({{103, 0}, {200, 0}});
    c.clusterInBlocks(same, 5, 0, bvk::Primitive<2, 2, int>(0, 0, 60000, 60000));
    EXPECT_EQ(same.size(), 2u);
}

TEST(OccupiedBlocks, PointsOnBordersLieInBothTiles)
{
    std::vector<bvk::Primitive<2, 2, int>> tiles;
    // Box grown by 100: tiles start at (-100, -100); x = 900 lies on the border of columns 0 and 1.
    gf_occupiedBlocks2i(tiles, bvk::Primitive<2, 2, int>(0, 0, 5000, 5000), 1000, {{900, 0}, {-500, 0}});
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0], (bvk::Primitive<2, 2, int>(-100, -100, 900, 900)));
    EXPECT_EQ(tiles[1], (bvk::Primitive<2, 2, int>(900, -100, 1900, 900)));
    // An empty platform box becomes (-100, -100)-(100, 100).
    gf_occupiedBlocks2i(tiles, bvk::Primitive<2, 2, int>(), 150, {{0, 0}});
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0], (bvk::Primitive<2, 2, int>(-100, -100, 50, 50)));
}

} // namespace
