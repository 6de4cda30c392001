/*
 * Runs union, intersection and difference on squares whose results can be worked out by hand, then
 * checks loop counts and signed areas. Each test loads subjects and clips into a clipper and
 * executes into a path list or a tree, whose output() fills a map from outer loops to their holes.
 * Inputs stay loaded between executions until clear(), and some tests rely on that. Outer loops
 * come back with positive area, holes with negative.
 */
#include "external/ClipClipper.h"
#include "external/ClipOffsets.h"
#include "external/ClipPathHelpers.h"

#include "PathFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using bvk::Path64;
using bvk::Paths64;
using pathtest::square;
using pathtest::totalArea;

TEST(ClipClipper, UnionOfOverlappingSquares)
{
    for (bool strict : {false, true}) {
        for (bool ccw : {true, false}) {
            bvk::ClipClipper c;
            c.addSubject(square(0, 0, 1000, ccw));
            c.addSubject(square(500, 500, 1000, ccw));
            // The leftover path makes the size check below also prove that the output is replaced,
            // not appended to.
            Paths64 out{{{1, 1}}};
            ASSERT_TRUE(c.execUnion(out, strict));
            ASSERT_EQ(out.size(), 1u);
            // The 500 * 500 overlap is counted once. Its winding is 2 or -2 and it must stay
            // filled; clockwise input still gives a positive area.
            EXPECT_DOUBLE_EQ(gf_clipPathArea(out[0]), 2000000.0 - 250000.0);
        }
    }
}

TEST(ClipClipper, UnionKeepsHoleNegative)
{
    bvk::ClipClipper c;
    c.addSubjects({square(0, 0, 1000), square(250, 250, 500, false)});
    Paths64 out;
    ASSERT_TRUE(c.execUnion(out, false));
    ASSERT_EQ(out.size(), 2u);
    // Sorting by descending area puts the outer loop first, so the checks do not depend on output
    // order.
    std::sort(out.begin(), out.end(), [](const Path64& a, const Path64& b) {
        return gf_clipPathArea(a) > gf_clipPathArea(b);
    });
    EXPECT_DOUBLE_EQ(gf_clipPathArea(out[0]), 1000000.0);
    EXPECT_DOUBLE_EQ(gf_clipPathArea(out[1]), -250000.0);

    // A second outer loop over the hole fills it.
    c.addSubject(square(200, 200, 600));
    // The first two subjects are still loaded, so the winding inside the hole is now 1 - 1 + 1 =
    // 1.
    ASSERT_TRUE(c.execUnion(out, false));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_DOUBLE_EQ(gf_clipPathArea(out[0]), 1000000.0);
}

TEST(ClipClipper, IntersectionAndDifference)
{
    bvk::ClipClipper c;
    c.addSubject(square(0, 0, 1000));
    // The clip spans x 500 to 1500: intersection keeps the subject's right half, difference its
    // left half, each 500 * 1000.
    c.addClips({square(500, 0, 1000)});
    Paths64 out;
    ASSERT_TRUE(c.execIntersection(out));
    EXPECT_DOUBLE_EQ(totalArea(out), 500000.0);
    ASSERT_TRUE(c.execDifference(out));
    EXPECT_DOUBLE_EQ(totalArea(out), 500000.0);

    // Squares that only share an edge have no common loop.
    c.clear();
    c.addSubject(square(0, 0, 1000));
    c.addClip(square(1000, 0, 1000));
    ASSERT_TRUE(c.execIntersection(out));
    EXPECT_TRUE(out.empty());

    // Cleared subjects and clips, or paths without area, leave an empty result, not a failure.
    c.clear();
    out = {{{1, 1}}};
    ASSERT_TRUE(c.execUnion(out, true));
    EXPECT_TRUE(out.empty());
    c.addSubject({{0, 0}, {10, 0}});
    ASSERT_TRUE(c.execUnion(out, false));
    EXPECT_TRUE(out.empty());
    bvk::ClipPolyTree tree;
    ASSERT_TRUE(c.execDifference(tree));
    std::unordered_map<Path64*, std::vector<Path64*>> map;
    tree.output(map);
    EXPECT_TRUE(map.empty());
}

TEST(ClipClipper, DifferenceIntoPolyTree)
{
    bvk::ClipClipper c;
    c.addSubject(square(0, 0, 1000));
    c.addSubject(square(5000, 0, 1000));
    c.addClip(square(250, 250, 500));
    c.addClip(square(5300, 300, 100));
    c.addClip(square(5600, 600, 100));
    bvk::ClipPolyTree tree;
    ASSERT_TRUE(c.execDifference(tree));
    // The null key must be gone after output(), which shows that the map is cleared before it is
    // filled.
    std::unordered_map<Path64*, std::vector<Path64*>> map{{nullptr, {}}};
    tree.output(map);
    ASSERT_EQ(map.size(), 2u);
    for (auto& entry : map) {
        ASSERT_NE(entry.first, nullptr);
        EXPECT_DOUBLE_EQ(gf_clipPathArea(*entry.first), 1000000.0);
        // The map has no fixed order, so a corner's x tells the squares apart: 0 to 1000 has one
        // hole, 5000 to 6000 has two.
        const bool left = entry.first->front().x < 2000;
        ASSERT_EQ(entry.second.size(), left ? 1u : 2u);
        for (Path64* hole : entry.second)
            EXPECT_LT(gf_clipPathArea(*hole), 0.0);
        // Callers move the contents out.
        Path64 taken = std::move(*entry.first);
        EXPECT_EQ(taken.size(), 4u);
    }
}

TEST(ClipClipper, IslandInsideHoleIsItsOwnPolygon)
{
    bvk::ClipClipper c;
    // Winding runs 1, 0, 1 from the outside in. The island must become a second map key with no
    // holes, leaving one hole in total.
    c.addSubjects({square(0, 0, 3000), square(1000, 1000, 1000, false), square(1200, 1200, 600)});
    c.addClip(square(-100, -100, 10)); // outside everything
    bvk::ClipPolyTree tree;
    ASSERT_TRUE(c.execDifference(tree));
    std::unordered_map<Path64*, std::vector<Path64*>> map;
    tree.output(map);
    ASSERT_EQ(map.size(), 2u);
    size_t holes = 0;
    for (auto& entry : map)
        holes += entry.second.size();
    EXPECT_EQ(holes, 1u);
}

TEST(ClipClipper, CoordinatesOutOfRangeFail)
{
    bvk::ClipClipper c;
    // The second x is the largest int64 value; the failure is reported by execUnion, which must
    // also empty the output.
    c.addSubject({{0, 0}, {0x7FFFFFFFFFFFFFFFLL, 0}, {0, 10}});
    Paths64 out{{{1, 1}}};
    EXPECT_FALSE(c.execUnion(out, false));
    EXPECT_TRUE(out.empty());
}

TEST(ClipClipper, ThreadsGiveTheSameAnswers)
{
    auto job = [](int k) {
        bvk::ClipClipper c;
        // Neighbours overlap by 300 in x and turn opposite ways, so shared areas cancel to winding
        // 0; k gives each job different input.
        for (int i = 0; i < 40; ++i)
            c.addSubject(square(i * 700 + k, (i % 5) * 300, 1000, i % 2 == 0));
        Paths64 out;
        c.execUnion(out, false);
        // The offsetter shares no state between objects either.
        bvk::ClipOffsets offsets(2.0, 0.0);
        offsets.addPaths(out);
        Paths64 inset;
        offsets.execute(inset, -50);
        out.insert(out.end(), inset.begin(), inset.end());
        return out;
    };
    constexpr int kThreads = 8;
    // Sized up front, so each thread writes only its own element and needs no lock.
    std::vector<Paths64> serial(kThreads), parallel(kThreads);
    for (int k = 0; k < kThreads; ++k)
        serial[k] = job(k);
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            for (int r = 0; r < 20; ++r)
                parallel[k] = job(k);
        });
    for (std::thread& t : threads)
        t.join();
    for (int k = 0; k < kThreads; ++k) {
        // Without this check, two empty results would compare equal and pass.
        EXPECT_FALSE(serial[k].empty());
        EXPECT_EQ(parallel[k], serial[k]) << k;
    }
}

TEST(ClipClipper, CornersOnStraightRunsAreKeptOnlyWhenAsked)
{
    // A square with a corner in the middle of each side, and one whose side is split twice.
    const Path64 split{{0, 0}, {500, 0}, {1000, 0}, {1000, 500}, {1000, 1000}, {500, 1000}, {0, 1000}, {0, 500}};
    const Path64 twice{{0, 0}, {250, 0}, {750, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    struct Case {
        const Path64& path;
        bool keep;
        size_t corners;
    };
    // The split square has 4 extra points and the other has 2, so keeping them gives 8 and 6
    // corners instead of 4.
    const Case cases[] = {{split, false, 4}, {split, true, 8}, {twice, false, 4}, {twice, true, 6}};
    for (const Case& k : cases) {
        bvk::ClipClipper c;
        c.preserveCollinear(k.keep);
        c.addSubject(k.path);
        Paths64 out;
        ASSERT_TRUE(c.execUnion(out, true));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].size(), k.corners) << k.keep;
        EXPECT_DOUBLE_EQ(gf_clipPathArea(out[0]), 1000000.0);
        // Every corner of the result is one of the path's.
        for (const auto& q : out[0])
            EXPECT_NE(std::find(k.path.begin(), k.path.end(), q), k.path.end());
    }
}
