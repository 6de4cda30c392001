// Path order of one part's groups: the sweep comparison, nearest-next and block ordering, hatch
// chains turned along the sweep, laser slots and the skin start side.

#include "slicing/PathOrder.h"
#include "slicing/ScanOrder.h"
#include "tests/slicing/ScanPlannerFixtures.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace scanplan_test;
using bvk::HatchGroup;
using bvk::PathOrderOptions;
using bvk::PlannedContour;
using bvk::SweepOrder;
using Box = bvk::Primitive<2, 2, int>;

namespace {

Box box(int x0, int y0, int x1, int y1)
{
    Box b;
    b.extend(x0, y0);
    b.extend(x1, y1);
    return b;
}

// An open contour path from a to b, tagged with its number.
PlannedContour path(uint64_t id, Pt a, Pt b)
{
    PlannedContour c;
    c.tag = id;
    c.points = {a, b};
    c.box = box(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    return c;
}

HatchGroup chain(uint64_t id, std::vector<Box> segments)
{
    HatchGroup g;
    g.tag = id;
    for (const Box& s : segments) {
        g.segments.push_back(s);
        g.box.extend(s.x0, s.y0);
        g.box.extend(s.x1, s.y1);
    }
    return g;
}

Box segment(int x0, int y0, int x1, int y1)
{
    Box s;
    s.x0 = x0;
    s.y0 = y0;
    s.x1 = x1;
    s.y1 = y1;
    return s;
}

template <class T>
std::vector<uint64_t> ids(const std::list<T>& list)
{
    std::vector<uint64_t> out;
    for (const T& e : list)
        out.push_back(e.tag);
    return out;
}

// A platform of 25 x 25 mm from the origin: 3 x 3 blocks of 10 mm.
PathOrderOptions smallPlatform()
{
    PathOrderOptions o;
    o.platform = box(0, 0, 25000, 25000);
    return o;
}

// n short paths scattered over the platform in a fixed pseudo-random order.
std::list<PlannedContour> scattered(int n)
{
    std::list<PlannedContour> list;
    uint32_t s = 12345;
    for (int i = 0; i < n; ++i) {
        s = s * 1103515245u + 12345u;
        const int x = int((s >> 8) % 24000);
        s = s * 1103515245u + 12345u;
        const int y = int((s >> 8) % 24000);
        list.push_back(path(uint64_t(i), Pt(x, y), Pt(x + 500, y)));
    }
    // Corners so that the list spans the platform both ways.
    list.front().points = {Pt(0, 0), Pt(500, 0)};
    list.front().box = box(0, 0, 500, 0);
    list.back().points = {Pt(24000, 24000), Pt(24500, 24000)};
    list.back().box = box(24000, 24000, 24500, 24000);
    return list;
}

} // namespace

TEST(PathOrder, SweepComparisonTable)
{
    struct Case {
        bool pvxy;
        int order;
        Box a, b;
        bool aFirst, bFirst;
    } cases[] = {
        // 999 um apart along x: the y coordinates decide.
        {false, 0, box(999, 500, 2000, 2000), box(0, 600, 1000, 1000), true, false},
        // 1000 um apart: x decides.
        {false, 0, box(1000, 500, 2000, 2000), box(0, 600, 1000, 1000), false, true},
        // Decreasing.
        {false, 1, box(1000, 500, 2000, 2000), box(0, 600, 1000, 1000), true, false},
        // From the outside toward 0: -30 mm before 10 mm.
        {false, 2, box(-30000, 0, -29000, 10), box(10000, 0, 11000, 10), true, false},
        // Along y.
        {true, 0, box(0, 5000, 10, 6000), box(9000, 0, 9010, 1000), false, true},
        // An empty box comes last.
        {false, 0, box(0, 0, 10, 10), Box(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pvxy << " " << c.order << " " << c.a.x0);
        const SweepOrder s{c.pvxy, int8_t(c.order)};
        EXPECT_EQ(bvk::gf_boxSweepLess(c.a, c.b, s), c.aFirst);
        EXPECT_EQ(bvk::gf_boxSweepLess(c.b, c.a, s), c.bFirst);
        // The sort ranks agree with the pair.
        std::vector<int32_t> ranks;
        bvk::gf_boxSweepRanks(ranks, {c.a, c.b}, s);
        EXPECT_EQ(ranks[0] < ranks[1], c.aFirst);
        EXPECT_EQ(ranks[1] < ranks[0], c.bFirst);
    }
}

TEST(PathOrder, GreedyTakesTheNearestStartFromTheLowerCorner)
{
    std::list<PlannedContour> list;
    list.push_back(path(1, Pt(9000, 0), Pt(9000, 5000)));
    list.push_back(path(2, Pt(0, 100), Pt(3000, 100)));
    list.push_back(path(3, Pt(3100, 100), Pt(8900, 0)));
    list.push_back(path(4, Pt(9000, 5100), Pt(0, 5000)));
    bvk::gf_greedyOrder(list);
    EXPECT_EQ(ids(list), (std::vector<uint64_t>{2, 3, 1, 4}));
    // Paths without points go where the scan stands, found by nothing.
    std::list<PlannedContour> withEmpty;
    withEmpty.push_back(PlannedContour());
    withEmpty.back().tag = 7;
    withEmpty.push_back(path(8, Pt(0, 0), Pt(10, 0)));
    bvk::gf_greedyOrder(withEmpty);
    EXPECT_EQ(ids(withEmpty), (std::vector<uint64_t>{8, 7}));
}

TEST(PathOrder, NarrowSupportLayerIsOrderedWithoutBlocks)
{
    PathOrderOptions o = smallPlatform();
    std::list<PlannedContour> narrow;
    for (int i = 0; i < 40; ++i)
        narrow.push_back(path(uint64_t(i), Pt((i * 7919) % 24000, (i % 5) * 100), Pt((i * 7919) % 24000 + 50, 0)));
    std::list<PlannedContour> greedy = narrow;
    bvk::gf_greedyOrder(greedy);
    // 500 um high, block 10 mm: whole.
    bvk::gf_blockOrder(narrow, [](std::list<PlannedContour>& l) { bvk::gf_greedyOrder(l); }, 10000, o);
    EXPECT_EQ(ids(narrow), ids(greedy));
}

TEST(PathOrder, BlocksOnlyWithThreeEntriesPerBlock)
{
    const PathOrderOptions o = smallPlatform();
    std::vector<Box> blocks;
    ASSERT_TRUE(bvk::gf_platformBlocks(blocks, 10000, true, o));
    ASSERT_EQ(blocks.size(), 9u);
    EXPECT_EQ(blocks.front().x0, -100);
    EXPECT_EQ(blocks.front().y0, -100);
    const auto greedyOf = [](std::list<PlannedContour> l) {
        bvk::gf_greedyOrder(l);
        return ids(l);
    };
    const auto byBlocks = [&](std::list<PlannedContour> l) {
        bvk::gf_blockOrder(l, [](std::list<PlannedContour>& s) { bvk::gf_greedyOrder(s); }, 10000, o);
        return ids(l);
    };
    // 26 paths in 9 blocks: fewer than 27, ordered whole.
    EXPECT_EQ(byBlocks(scattered(26)), greedyOf(scattered(26)));
    // 27: block by block, each block's paths together, blocks in sweep order.
    const std::list<PlannedContour> many = scattered(27);
    const std::vector<uint64_t> order = byBlocks(many);
    ASSERT_EQ(order.size(), 27u);
    EXPECT_NE(order, greedyOf(many));
    std::vector<size_t> blockOf;
    for (uint64_t id : order) {
        const PlannedContour& c = *std::next(many.begin(), std::ptrdiff_t(id));
        const int cx = (c.box.x0 + c.box.x1) / 2, cy = (c.box.y0 + c.box.y1) / 2;
        for (size_t k = 0; k < blocks.size(); ++k)
            if (cx >= blocks[k].x0 && cx <= blocks[k].x1 && cy >= blocks[k].y0 && cy <= blocks[k].y1) {
                blockOf.push_back(k);
                break;
            }
    }
    ASSERT_EQ(blockOf.size(), 27u);
    EXPECT_TRUE(std::is_sorted(blockOf.begin(), blockOf.end()));
}

TEST(PathOrder, TooManyBlocksOrderTheListWhole)
{
    PathOrderOptions o;
    o.platform = box(-200000, -200000, 200000, 200000);
    std::vector<Box> blocks;
    EXPECT_FALSE(bvk::gf_platformBlocks(blocks, 1, false, o));
    EXPECT_TRUE(blocks.empty());
    EXPECT_FALSE(bvk::gf_platformBlocks(blocks, 1000, false, PathOrderOptions())); // no platform
}

TEST(PathOrder, ContoursTurnToStartLowWhenBlocked)
{
    const PathOrderOptions o = smallPlatform();
    std::list<PlannedContour> list;
    list.push_back(path(1, Pt(5000, 10), Pt(100, 20)));
    list.push_back(path(2, Pt(100, 20000), Pt(100, 200)));
    bvk::gf_orderContours(list, 10000, o);
    for (const PlannedContour& c : list)
        EXPECT_TRUE(c.points.front().x < c.points.back().x ||
                    (c.points.front().x == c.points.back().x && c.points.front().y < c.points.back().y))
            << c.tag;
    // Without blocks the directions stay.
    std::list<PlannedContour> plain;
    plain.push_back(path(1, Pt(5000, 10), Pt(100, 20)));
    bvk::gf_orderContours(plain, 0, o);
    EXPECT_EQ(plain.front().points.front(), Pt(5000, 10));
}

TEST(PathOrder, BackwardHatchChainIsReversed)
{
    PathOrderOptions o;
    std::list<HatchGroup> list;
    // Along x, the first vector lies after the last one.
    list.push_back(chain(1, {segment(5000, 0, 5000, 1000), segment(3000, 1000, 3000, 0), segment(1000, 0, 1000, 1000)}));
    list.push_back(chain(2, {segment(10000, 0, 10000, 1000), segment(12000, 1000, 12000, 0)}));
    bvk::gf_orderHatchGroups(list, 0, 0, o);
    const HatchGroup& reversed = list.front().tag == 1 ? list.front() : list.back();
    ASSERT_EQ(reversed.segments.size(), 3u);
    EXPECT_EQ(reversed.segments[0].x0, 1000);
    EXPECT_EQ(reversed.segments[0].y0, 1000); // start and end swapped
    EXPECT_EQ(reversed.segments[0].y1, 0);
    EXPECT_EQ(reversed.segments[2].x0, 5000);
    EXPECT_EQ(reversed.segments[2].y0, 1000);
    const HatchGroup& kept = list.front().tag == 2 ? list.front() : list.back();
    EXPECT_EQ(kept.segments[0].x0, 10000);
    EXPECT_EQ(kept.segments[0].y0, 0);
}

TEST(PathOrder, PositionSortPutsShortChainsFirst)
{
    PathOrderOptions o;
    o.scanSort = 4;
    std::list<HatchGroup> list;
    list.push_back(chain(1, {segment(20000, 0, 20000, 5000)}));
    list.push_back(chain(2, {segment(9000, 0, 9000, 300)})); // short
    list.push_back(chain(3, {segment(0, 0, 0, 5000)}));
    list.push_back(chain(4, {}));
    list.push_back(chain(5, {segment(10000, 0, 10000, 5000)}));
    bvk::gf_orderHatchGroups(list, 0, 1000, o);
    // The empty chain is short too; the rest by position.
    EXPECT_EQ(ids(list), (std::vector<uint64_t>{2, 4, 3, 5, 1}));
}

TEST(PathOrder, TwoLasersTakeTurnsByWeight)
{
    bvk::gf_resetSlotTable(2);
    const uint32_t field1 = 1;
    EXPECT_EQ(bvk::gf_chooseSlot(30, field1, 5), 0);
    EXPECT_EQ(bvk::gf_chooseSlot(60, field1, 5), 1);
    EXPECT_EQ(bvk::gf_chooseSlot(9, field1, 5), 0); // 30 against 60
    EXPECT_EQ(bvk::gf_chooseSlot(30, field1, 5), 0); // 39 against 60
    EXPECT_EQ(bvk::gf_chooseSlot(1, field1, 5), 1);  // 69 against 60
    // Another layer and another field start afresh.
    EXPECT_EQ(bvk::gf_chooseSlot(100, field1, 6), 0);
    EXPECT_EQ(bvk::gf_chooseSlot(100, 2, 5), 0);
    EXPECT_EQ(bvk::gf_chooseSlot(1, 2, 5), 1);
    // Field 17 keeps only four bits: it shares field 1's weights (69 against 61).
    EXPECT_EQ(bvk::gf_chooseSlot(1, 17, 5), 1);
    // After a reset the table is empty again.
    bvk::gf_resetSlotTable(2);
    EXPECT_EQ(bvk::gf_chooseSlot(1, field1, 5), 0);
    EXPECT_EQ(bvk::gf_chooseSlot(1, field1, 5), 1);
}

TEST(PathOrder, SlotTableIsSharedSafelyByWorkers)
{
    bvk::gf_resetSlotTable(2);
    std::vector<std::thread> workers;
    std::vector<int> slot1(8, 0);
    for (int w = 0; w < 8; ++w)
        workers.emplace_back([w, &slot1] {
            for (int i = 0; i < 2000; ++i)
                slot1[size_t(w)] += bvk::gf_chooseSlot(1, 1, i % 10 + 1);
        });
    for (std::thread& t : workers)
        t.join();
    // Equal weights alternate: per layer, half of the 1600 choices go to slot 1.
    int total = 0;
    for (int n : slot1)
        total += n;
    EXPECT_EQ(total, 8000);
}

TEST(PathOrder, BalancedGroupsCarryTheirSlotInTheTag)
{
    bvk::ProcessParam plan;
    makePlain(plan);
    bvk::ScanPlanOptions options;
    options.galva = 2;
    bvk::ScanPlanner planner(options);
    bvk::Part3D part = makePart(3, 7);
    planner.part = &part;
    planner.params = &plan;
    planner.layer = 9;
    const uint64_t key = ScanTag::make(3, 0, 1, 0, 2, 0);
    planner.hatchGroups[key].push_back(chain(key, {segment(0, 0, 0, 10), segment(5, 0, 5, 10)}));
    planner.hatchGroups[key].push_back(chain(key | 1u << 16, {segment(50, 0, 50, 10)}));
    bvk::gf_resetSlotTable(2);
    planner.balanceSlots();
    ASSERT_EQ(planner.hatchGroups.size(), 2u);
    std::vector<int> chosen;
    for (const auto& entry : planner.hatchGroups)
        for (const HatchGroup& g : entry.second) {
            EXPECT_EQ(entry.first, g.tag);
            chosen.push_back(ScanTag::slot(g.tag));
        }
    EXPECT_EQ(chosen, (std::vector<int>{0, 1}));
}

TEST(PathOrder, SkinVectorsStartBesideThePartRegion)
{
    bvk::ScanPlanner::HatchGroups groups;
    const uint64_t skinKey = ScanTag::make(1, 0, 0, 0, 4, 0);
    const uint64_t partKey = ScanTag::make(1, 0, 0, 0, 2, 0);
    // Part vectors at x = 0; the skin vector runs toward them and one runs away.
    groups[partKey].push_back(chain(partKey, {segment(0, 0, 0, 1000)}));
    groups[skinKey].push_back(chain(skinKey, {segment(800, 500, 100, 500), segment(100, 700, 800, 700)}));
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        bvk::ScanPlanner::HatchGroups copy = groups;
        bvk::gf_orientSkinVectors(copy, 4, mode);
        const std::vector<Box>& v = copy[skinKey].front().segments;
        if (mode == 1) {
            EXPECT_EQ(v[0].x0, 100); // reversed: its end was nearer
            EXPECT_EQ(v[1].x0, 100); // kept
        } else {
            EXPECT_EQ(v[0].x0, 800);
            EXPECT_EQ(v[1].x0, 800);
        }
    }
    // No part region: nothing turns.
    bvk::ScanPlanner::HatchGroups alone;
    alone[skinKey].push_back(chain(skinKey, {segment(800, 500, 100, 500)}));
    bvk::gf_orientSkinVectors(alone, 4, 1);
    EXPECT_EQ(alone[skinKey].front().segments[0].x0, 800);
}
