// The layer scan order: part ranks, the three sort modes, islands by position and the display
// order built from a layer's order.

#include "foundation/WorkSettings.h"
#include "scene/Bench3D.h"
#include "scene/Layout3D.h"
#include "slicing/ScanOrder.h"
#include "slicing/SliceLayer.h"
#include "tests/slicing/ScanPlannerFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace scanplan_test;
using bvk::ScanSortOptions;


namespace {

// Passes 0 for the fourth argument of ScanTag::make, so tags built here can differ only in part,
// island, field, region and kind.
uint64_t tag(uint16_t part, uint16_t island, uint8_t field, uint8_t region, uint8_t kind)
{
    return ScanTag::make(part, island, field, 0, region, kind);
}

// Adds a path along y = 0 from x to x + 100. layer.order is left alone, so a test sees an order
// only after sortPaths or after filling it by hand.
void addPath(SliceLayer& layer, uint64_t t, int x)
{
    layer.paths.emplace_back();
    layer.paths.back().tag = t;
    layer.paths.back().points = {{x, 0, 2}, {x + 100, 0, 1}};
}

// The sweep keeps its default, which runs towards increasing x; a test of another direction sets
// o.sweep itself.
ScanSortOptions options(bvk::ScanSortMode mode, std::vector<int8_t> regions)
{
    ScanSortOptions o;
    o.mode = mode;
    o.regions = std::move(regions);
    return o;
}

int indexOf(const std::vector<uint64_t>& order, uint64_t t)
{
    const auto it = std::find(order.begin(), order.end(), t);
    return it == order.end() ? -1 : int(it - order.begin());
}

} // namespace

// The rank map is shared by the whole process and keeps its entries between calls and tests, so
// the tests of this suite use part ids of their own.
TEST(ScanOrder, RanksFollowCornerPositionsAndSupportsAreNegative)
{
    const bvk::SweepOrder sweep;
    // 30 lies within 1 mm of 20 along x and lower in y; 10 is 5 mm on.
    std::list<bvk::PartPosition> top{{20, 5000, 0}, {10, 10000, 0}, {30, 5400, -1000}};
    bvk::gf_rankParts(top, true, sweep);
    // The ranking sorts the caller's list in place, so the list is read back here and compared
    // apart from the ranks.
    std::vector<uint16_t> sorted;
    for (const bvk::PartPosition& p : top)
        sorted.push_back(p.id);
    EXPECT_EQ(sorted, (std::vector<uint16_t>{30, 20, 10}));
    // A reference, not a copy: the later gf_rankParts calls show through it. Indexing an id that
    // has no rank inserts 0, which is neither a top rank (from 1 up) nor a rooted one (from -1
    // down).
    std::map<uint16_t, int32_t>& ranks = bvk::gf_partRanks();
    EXPECT_EQ(ranks[30], 1);
    EXPECT_EQ(ranks[20], 2);
    EXPECT_EQ(ranks[10], 3);
    // Decreasing x: the order turns.
    std::list<bvk::PartPosition> again{{20, 5000, 0}, {10, 10000, 0}};
    bvk::gf_rankParts(again, true, bvk::SweepOrder{false, 1});
    // 10000 now comes before 5000, so the ranks 3 and 2 of the first call are overwritten with 1
    // and 2.
    EXPECT_EQ(ranks[10], 1);
    EXPECT_EQ(ranks[20], 2);
    // Rooted parts count down; one also listed on top keeps the negative rank.
    std::list<bvk::PartPosition> rooted{{40, 0, 0}, {41, -5000, 0}, {20, 9000, 0}};
    bvk::gf_rankParts(rooted, false, sweep);
    // Sorted by x the rooted list is -5000, 0, 9000, hence -1, -2, -3. Part 20 loses its rank 2 to
    // -3, while part 10, not in this list, keeps 1.
    EXPECT_EQ(ranks[41], -1);
    EXPECT_EQ(ranks[40], -2);
    EXPECT_EQ(ranks[20], -3);
    EXPECT_EQ(ranks[10], 1);
    std::list<bvk::PartPosition> none;
    bvk::gf_rankParts(none, true, sweep); // nothing to rank, nothing changes
    EXPECT_EQ(ranks[10], 1);
}

TEST(ScanOrder, ModeCPutsSupportsWhereTheRegionOrderSays)
{
    bvk::gf_partRanks()[10002] = 1;
    bvk::gf_partRanks()[10005] = -1;
    const uint64_t part = tag(10002, 0, 0, 2, 0);
    const uint64_t support = tag(10005, 0, 0, 1, 6);
    // What counts is whether region 1 (the support) or region 2 (the part) is listed first. In the
    // last two cases the part leads although its rank 1 is above the support's -1, so the region
    // order outweighs the ranks.
    struct Case {
        std::vector<int8_t> regions;
        bool supportFirst;
    } cases[] = {{{0, 1, 4, 2, 3, 5}, true}, {{2, 1}, false}, {{0, 2, 3, 1}, false}};
    for (const Case& c : cases) {
        // The lists have 6, 2 and 4 entries, so their length is enough to name the failing case.
        SCOPED_TRACE(c.regions.size());
        SliceLayer layer;
        addPath(layer, part, 0);
        addPath(layer, support, 500);
        layer.sortPaths(options(bvk::ScanSortScan, c.regions));
        ASSERT_EQ(layer.order.size(), 2u);
        EXPECT_EQ(layer.order.front(), c.supportFirst ? support : part);
    }
}

TEST(ScanOrder, ModeBPutsEveryHatchBeforeOtherPartsContours)
{
    bvk::gf_partRanks()[10001] = 1;
    bvk::gf_partRanks()[10002] = 2;
    SliceLayer layer;
    // Part 10002 has two islands: island 1 lies before island 0 along x; island 5 has no polygon.
    layer.contours[10002].polygons.push_back(rectangle(20000, 0, 1000, 1000));
    // The island number in a tag is the index into polygons: index 0 lies at x = 20000 and index 1
    // at x = 0.
    layer.contours[10002].polygons.push_back(rectangle(0, 0, 1000, 1000));
    const uint64_t outer1 = tag(10001, 0, 0, 2, 6);
    const uint64_t hatch1 = tag(10001, 0, 0, 2, 0);
    const uint64_t hatch2a = tag(10002, 0, 0, 2, 0);
    const uint64_t hatch2b = tag(10002, 1, 0, 2, 0);
    const uint64_t hatch2c = tag(10002, 5, 0, 2, 0);
    const uint64_t otherField = tag(10001, 0, 1, 2, 0);
    for (uint64_t t : {otherField, outer1, hatch2c, hatch2a, hatch1, hatch2b})
        addPath(layer, t, 0);
    layer.sortPaths(options(bvk::ScanSortGroup, {0, 1, 4, 2, 3, 5}));
    // All paths start at x = 0 and share region 2, so neither can decide. Field comes first:
    // otherField is a hatch, yet it follows the contour of field 0. Then kind, then part rank,
    // then island position, with island 5, which has no polygon, after the placed ones.
    EXPECT_EQ(layer.order, (std::vector<uint64_t>{hatch1, hatch2b, hatch2a, hatch2c, outer1, otherField}));
}

TEST(ScanOrder, ModeAOrdersByRegionKindAndPosition)
{
    SliceLayer layer;
    const uint64_t skin = tag(1, 0, 0, 3, 0);
    const uint64_t partOuter = tag(2, 0, 0, 2, 6);
    const uint64_t partHatchFar = tag(3, 0, 0, 2, 0);
    const uint64_t partHatchNear = tag(4, 0, 0, 2, 0);
    addPath(layer, skin, 0);
    addPath(layer, partOuter, 0);
    addPath(layer, partHatchFar, 9000);
    addPath(layer, partHatchNear, 1000);
    layer.sortPaths(options(bvk::ScanSortWind, {2, 3}));
    // partOuter starts at 0 but follows hatches at 1000 and 9000, so kind outweighs position; part
    // 4 precedes part 3, so position outweighs the part number.
    EXPECT_EQ(layer.order, (std::vector<uint64_t>{partHatchNear, partHatchFar, partOuter, skin}));
    // With an empty region order regions never decide: kind first, then position.
    layer.sortPaths(options(bvk::ScanSortWind, {}));
    // Sorting again replaces layer.order instead of adding to it. skin now leads because it is a
    // hatch at x = 0.
    EXPECT_EQ(layer.order, (std::vector<uint64_t>{skin, partHatchNear, partHatchFar, partOuter}));
}

TEST(ScanOrder, PairRulesOfRanksRegionsAndIslands)
{
    bvk::gf_partRanks()[501] = 1;
    bvk::gf_partRanks()[502] = 2;
    const ScanSortOptions o = options(bvk::ScanSortScan, {1, 2});
    EXPECT_TRUE(bvk::gf_partRankLess(501, 502, o));
    EXPECT_FALSE(bvk::gf_partRankLess(502, 501, o));
    // An unranked part is equivalent to every part.
    EXPECT_FALSE(bvk::gf_partRankLess(599, 501, o));
    // Because 599 ties with both 501 and 502 while 501 comes before 502, ties are not transitive.
    // This pair rule is therefore no strict weak order and must not be handed to std::sort as it
    // is.
    EXPECT_FALSE(bvk::gf_partRankLess(501, 599, o));
    EXPECT_TRUE(bvk::gf_regionRankLess(1, 2, o));
    EXPECT_TRUE(bvk::gf_regionRankLess(2, 4, o)); // unlisted after listed
    // Regions 4 and 5 are both unlisted, so they tie.
    EXPECT_FALSE(bvk::gf_regionRankLess(4, 5, o));
    EXPECT_FALSE(bvk::gf_regionRankLess(1, 2, options(bvk::ScanSortScan, {})));

    SliceLayer layer;
    layer.contours[7].polygons.push_back(rectangle(20000, 0, 1000, 1000));
    layer.contours[7].polygons.push_back(rectangle(0, 0, 1000, 1000));
    const bvk::SweepOrder sweep;
    EXPECT_TRUE(bvk::gf_islandLess(layer, 7, 1, 0, sweep));
    EXPECT_FALSE(bvk::gf_islandLess(layer, 7, 0, 1, sweep));
    // Past the polygon count (or without contour) by number.
    EXPECT_TRUE(bvk::gf_islandLess(layer, 7, 0, 5, sweep));
    EXPECT_TRUE(bvk::gf_islandLess(layer, 7, 4, 5, sweep));
    EXPECT_FALSE(bvk::gf_islandLess(layer, 7, 5, 4, sweep));
    // Part 8 has no contours in this layer, so its islands compare by number.
    EXPECT_TRUE(bvk::gf_islandLess(layer, 8, 0, 1, sweep));
}

TEST(ScanOrder, UnrankedPartsAndUnknownDirectionsStillSortTotally)
{
    // Any "order" value and unranked parts: the sort still gives every path once, and the same
    // order whatever the list order.
    for (int direction : {0, 1, 2, 7, -3}) {
        SCOPED_TRACE(direction);
        ScanSortOptions o = options(bvk::ScanSortScan, {});
        o.sweep.order = int8_t(direction);
        std::vector<uint64_t> first;
        for (int pass = 0; pass < 2; ++pass) {
            SliceLayer layer;
            for (int i = 0; i < 40; ++i) {
                // The second pass adds the same 40 paths in reverse, so an order that leaned on
                // insertion would differ from the first.
                const int k = pass == 0 ? i : 39 - i;
                // Part, region and kind repeat together only after 42 steps (7, 3 and 2), so the
                // 40 tags are all distinct. Positions are spread between -1500 and 1499, wider
                // than the 1 mm band within which y decides; k = 10 gives 3370 % 3000 - 1500 =
                // -1130.
                addPath(layer, tag(uint16_t(700 + k % 7), 0, 0, uint8_t(k % 3), uint8_t(k % 2 ? 6 : 0)), (k * 337) % 3000 - 1500);
            }
            layer.sortPaths(o);
            ASSERT_EQ(layer.order.size(), 40u);
            std::vector<uint64_t> tags = layer.order;
            if (pass == 0)
                first = tags;
            else
                EXPECT_EQ(tags, first);
        }
    }
}

TEST(ScanOrder, DisplayOrderFollowsTheOrderOnce)
{
    SliceLayer layer;
    addPath(layer, 5, 0);
    addPath(layer, 6, 100);
    addPath(layer, 5, 200);
    // Starts with a stale entry, so the test also shows that the call clears the list.
    std::vector<LayerScanPath*> out{nullptr};
    layer.buildDisplayOrder(out);
    EXPECT_TRUE(out.empty()); // empty order: no path
    // Tag 9 has no path and adds nothing, the second 6 does not repeat its path, and 5 brings both
    // of its paths: three entries in all.
    layer.order = {6, 9, 5, 6};
    layer.buildDisplayOrder(out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0]->tag, 6u);
    EXPECT_EQ(out[1]->points.front().x, 0); // list order kept within a tag
    EXPECT_EQ(out[2]->points.front().x, 200);
}

TEST(ScanOrder, OptionsComeFromTheSliceSettingsAndThePlatform)
{
    SliceSettings& slice = SliceSettings::instance();
    // The settings are a process-wide singleton, so a copy is kept to put back at the end.
    const SliceSettings before = slice;
    bvk::Bench3D* bench = bvk::Bench3D::instance();
    bench->param.pvxy = true;
    bench->param.order = 1;
    struct Case {
        bool wind;
        int8_t scanSort;
        bvk::ScanSortMode mode;
    } cases[] = {{true, 1, bvk::ScanSortWind}, {false, 5, bvk::ScanSortGroup}, {false, 4, bvk::ScanSortScan}};
    for (const Case& c : cases) {
        slice.wind_sort = c.wind;
        slice.scan_sort = c.scanSort;
        slice.order = {2, 1};
        const ScanSortOptions o = ScanSortOptions::fromSettings();
        // Checks from here on use EXPECT: a failing ASSERT would return at once and leave the
        // changed settings to later tests.
        EXPECT_EQ(o.mode, c.mode);
        EXPECT_EQ(o.regions, (std::vector<int8_t>{2, 1}));
        EXPECT_TRUE(o.sweep.pvxy);
        EXPECT_EQ(o.sweep.order, 1);
    }
    bench->param.resetDefaults();
    slice = before;
}
