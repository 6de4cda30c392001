// The placement search in one pool raster and the ordering of placements.

#include "geometry/PackPlacement.h"

#include "geometry/PackKeepOut.h"
#include "geometry/RasterGrid2D.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using bvk::PackPlacement;
using bvk::RasterGrid2D;
using Cell = bvk::Point<2, int>;
using Box2i = bvk::Primitive<2, 2, int>;

namespace {

// A w x h pool raster: free inside (1 .. w-2, 1 .. h-2) but for the blocked cells, 2 around.
RasterGrid2D poolRaster(int w, int h, const std::vector<Cell>& blocked, Box2i& box)
{
    RasterGrid2D r;
    r.allocate(w - 1, h - 1);
    r.fill(2);
    // The caller's box starts empty and grows over the free interior only; blocked cells inside it
    // do not shrink it, so for 12 x 12 it is 1 .. 10 both ways.
    box = Box2i();
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            r.rows[y][x] = 0;
            box.extend(x, y);
        }
    // Must follow the clearing loop, which would otherwise set these cells back to 0. They get the
    // same value as the border.
    r.setCells(blocked, 2);
    return r;
}

// Each caller passes cells with no negative coordinate and with (0, 0) among them, so an expected
// x or y is where the member's cell (0, 0) lands.
RasterGrid2D memberRaster(const std::vector<Cell>& cells)
{
    RasterGrid2D m;
    Box2i box;
    m.fromPoints(box, cells, 2);
    return m;
}

// The search as plainly stated: every position, the full overlap count, strict improvement.
bool plainSearch(const RasterGrid2D& r, const RasterGrid2D& m, const Box2i& box, bool firstFit, int& bx, int& by,
                 int& best)
{
    best = 0;
    const int w = m.width, h = m.height;
    // The upper bounds subtract the full member size, so one column and one row of the box stay
    // unused: with x1 = 10 and w = 3 the first x is 7, covering 7 .. 9. When the member is too
    // large the start lies below the end, the loop does not run and best stays 0.
    for (int x = std::min(box.x1 - w, r.width - 2); x >= std::max(box.x0, 1); --x)
        for (int y = std::max(box.y0, 1); y <= std::min(box.y1 - h, r.height - 2); ++y) {
            const int32_t off[2] = {x, y};
            const int v = r.overlapCount(m, off);
            // Starting from best = 0, a count of zero or less is never taken, and bx and by then
            // keep the caller's values. On a tie the earlier position stays, which means the
            // larger x, then the smaller y.
            if (v > best) {
                best = v;
                bx = x;
                by = y;
                if (firstFit)
                    return true;
            }
        }
    return best > 0;
}

// Only x marks a placement as unplaced; the other fields keep what was passed. An unplaced one can
// thus carry a perfect fill and still has to lose.
PackPlacement placement(float fill, float smallWaste, float tinyWaste, int regions, bool placed = true)
{
    PackPlacement p;
    p.fill = fill;
    p.smallWaste = smallWaste;
    p.tinyWaste = tinyWaste;
    p.regions = regions;
    p.x = placed ? 3 : PackPlacement::kUnplaced;
    return p;
}

} // namespace

// A 10 x 10 pool (cells 1 .. 10 of a 12 x 12 raster); the member is a 3 x 2 L: its empty
// corner can take the two blocked cells at (5, 5) and (6, 5).
TEST(PackSearch, FirstFitTakesTheRightmostLowestAndCompactTheTightestPosition)
{
    const std::vector<Cell> lShape = {{0, 0}, {1, 0}, {2, 0}, {0, 1}};
    // The fill is the overlap count over the member's 3 x 2 rectangle. At (7, 1) only the 4 member
    // cells count. At (4, 4) the rectangle spans x 4 .. 6 and y 4 .. 5, so the blocked (5, 5) and
    // (6, 5) under the empty corner add 2, giving 6.
    struct Case {
        bool firstFit;
        int x, y;
        float fill;
    } cases[] = {
        {true, 7, 1, 4.f / 6.f},  // x from the right, y upwards; the last column stays free
        {false, 4, 4, 6.f / 6.f}, // the rectangle covers both blocked cells
    };
    for (const Case& c : cases) {
        Box2i box;
        RasterGrid2D pool = poolRaster(12, 12, {{5, 5}, {6, 5}}, box);
        ASSERT_EQ(box, Box2i(1, 1, 10, 10));
        const RasterGrid2D member = memberRaster(lShape);
        PackPlacement out;
        ASSERT_TRUE(pool.searchPlacement(out, member, box, c.firstFit)) << c.firstFit;
        EXPECT_EQ(out.x, c.x) << c.firstFit;
        EXPECT_EQ(out.y, c.y) << c.firstFit;
        EXPECT_FLOAT_EQ(out.fill, c.fill) << c.firstFit;
        EXPECT_FALSE(out.freeRegions.empty());
        // The stamp is cleared again by the region collection.
        EXPECT_EQ(pool.rows[c.y][c.x], 0);
    }
}

TEST(PackSearch, FreeRegionsAreWhatTheMemberLeavesOfThePool)
{
    // Free rows 1 .. 4, columns 1 .. 11; row 2 blocked but for x = 6, so a 1 x 3 member fits
    // only there and cuts rows 1 and 3 in two; row 4 joins the halves of row 3.
    Box2i box;
    std::vector<Cell> blocked;
    for (int x = 1; x <= 11; ++x)
        if (x != 6)
            blocked.push_back({x, 2});
    RasterGrid2D pool = poolRaster(13, 6, blocked, box);
    const RasterGrid2D member = memberRaster({{0, 0}, {0, 1}, {0, 2}});
    PackPlacement out;
    ASSERT_TRUE(pool.searchPlacement(out, member, box, false));
    EXPECT_EQ(out.x, 6);
    EXPECT_EQ(out.y, 1);
    // Stops here on a wrong count, before the lookups by label. Row 1 leaves 5 cells on each side
    // of x = 6; the third region is 5 + 5 from row 3 plus the 11 of row 4, which makes 21.
    ASSERT_EQ(out.freeRegions.size(), 3u);
    EXPECT_EQ(out.freeRegions[1].size(), 5u);
    EXPECT_EQ(out.freeRegions[2].size(), 5u);
    EXPECT_EQ(out.freeRegions[3].size(), 21u);
}

TEST(PackSearch, AMemberAsWideAsItsPoolHasNoPosition)
{
    // With x1 = 10 the first x would be 10 - 10 = 0 or 10 - 11 = -1, both left of the lowest
    // allowed x of 1.
    for (int width : {10, 11}) {
        Box2i box;
        RasterGrid2D pool = poolRaster(12, 12, {}, box);
        std::vector<Cell> cells;
        for (int x = 0; x < width; ++x)
            cells.push_back({x, 0});
        PackPlacement out;
        EXPECT_FALSE(pool.searchPlacement(out, memberRaster(cells), box, false)) << width;
        EXPECT_FALSE(out.placed());
    }
    Box2i box;
    RasterGrid2D pool = poolRaster(12, 12, {}, box);
    PackPlacement out;
    // The counterpart that just fits: two cells 8 apart make a width of 9, so 10 - 9 = 1 is the
    // single x left to try.
    EXPECT_TRUE(pool.searchPlacement(out, memberRaster({{0, 0}, {8, 0}}), box, false));
    EXPECT_EQ(out.x, 1);
}

TEST(PackSearch, MatchesThePlainSearchOnRandomPools)
{
    std::mt19937 rng(67);
    for (int round = 0; round < 300; ++round) {
        const int w = 6 + int(rng() % 20), h = 6 + int(rng() % 20);
        std::vector<Cell> blocked;
        const int n = int(rng() % (w * h / 3 + 1));
        for (int i = 0; i < n; ++i)
            blocked.push_back({int(rng() % w), int(rng() % h)});
        Box2i box;
        RasterGrid2D pool = poolRaster(w, h, blocked, box);
        std::vector<Cell> cells;
        const int mw = 1 + int(rng() % 5), mh = 1 + int(rng() % 5);
        // Two opposite corners are always filled, so the raster really is mw x mh; other cells are
        // dropped with a chance of one in three.
        for (int y = 0; y < mh; ++y)
            for (int x = 0; x < mw; ++x)
                if (rng() % 3 != 0 || (x == 0 && y == 0) || (x == mw - 1 && y == mh - 1))
                    cells.push_back({x, y});
        const RasterGrid2D member = memberRaster(cells);
        // Both modes run on the same pool, so the second comparison uses the raster as the first
        // search left it.
        for (bool firstFit : {true, false}) {
            int px = 0, py = 0, best = 0;
            const bool expected = plainSearch(pool, member, box, firstFit, px, py, best);
            PackPlacement out;
            ASSERT_EQ(pool.searchPlacement(out, member, box, firstFit), expected) << round;
            // Without a position px and py hold no result, so there is nothing to compare.
            if (!expected)
                continue;
            EXPECT_EQ(out.x, px) << round;
            EXPECT_EQ(out.y, py) << round;
            EXPECT_FLOAT_EQ(out.fill, float(best) / float(member.width * member.height)) << round;
        }
    }
}

TEST(PackSearch, KeepOutMarksRuleOutPositions)
{
    // A vertical pair of segments at x = 9 and x = 10: a rectangle grown by 2 must not hold both.
    gf_packKeepOuts() = {{{{9, 0}, {9, 100}, {10, 0}, {10, 100}}}};
    Box2i box;
    RasterGrid2D pool = poolRaster(12, 12, {}, box);
    // Two cells wide, so the search starts at x = 10 - 2 = 8. At x = 6 the grown rectangle ends
    // exactly at 10, and a segment on that edge does not count as held.
    const RasterGrid2D member = memberRaster({{0, 0}, {1, 0}});
    PackPlacement out;
    ASSERT_TRUE(pool.searchPlacement(out, member, box, true));
    gf_packKeepOuts().clear();
    // x 8 and 7 (grown 6 .. 12, 5 .. 11) hold both; x 6 (4 .. 10) holds 9 only.
    EXPECT_EQ(out.x, 6);
}

TEST(PackPlacementOrder, IsBetterFollowsFillThenSmallWasteThenTinyWasteThenRegions)
{
    // Each case lets one criterion decide while a later one often points the other way: 0.8 beats
    // 0.7 despite more small waste, and 5 regions do not make up for less tiny waste. In the tie
    // case the fills differ by 0.0005, so small waste decides and 0.2 loses to 0.1.
    struct Case {
        const char* name;
        PackPlacement a, b;
        bool better;
    } cases[] = {
        {"unplaced never wins", placement(1, 0, 0, 0, false), placement(0.1f, 0, 0, 0), false},
        {"anything beats unplaced", placement(0.1f, 0, 0, 0), placement(1, 0, 0, 0, false), true},
        {"higher fill", placement(0.8f, 0.5f, 0, 0), placement(0.7f, 0, 0, 0), true},
        {"fill within 0.001 is a tie", placement(0.7005f, 0.2f, 0, 0), placement(0.7f, 0.1f, 0, 0), false},
        {"less small waste", placement(0.7f, 0.1f, 0, 0), placement(0.7f, 0.2f, 0, 0), true},
        {"more tiny waste wins", placement(0.7f, 0.1f, 0.3f, 0), placement(0.7f, 0.1f, 0.2f, 0), true},
        {"less tiny waste loses", placement(0.7f, 0.1f, 0.2f, 5), placement(0.7f, 0.1f, 0.3f, 1), false},
        {"more regions wins", placement(0.7f, 0.1f, 0.2f, 3), placement(0.7f, 0.1f, 0.2f, 2), true},
        {"a complete tie is not better", placement(0.7f, 0.1f, 0.2f, 2), placement(0.7f, 0.1f, 0.2f, 2), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.isBetter(c.b), c.better) << c.name;
}

TEST(PackPlacementOrder, MeasureWasteSharesRegionCellsOverTheRasterBox)
{
    PackPlacement p;
    p.rasterBox = Box2i(0, 0, 4, 5); // area 4 x 5 = 20
    p.freeRegions[1] = std::vector<Cell>(2);
    p.freeRegions[2] = std::vector<Cell>(6);
    p.freeRegions[3] = std::vector<Cell>(50);
    // Both limits are inclusive and the small share contains the tiny one: 2 cells are tiny, 2 + 6
    // = 8 are small. The region of 50 adds to neither share but still counts among the regions.
    p.measureWaste(2, 6);
    EXPECT_EQ(p.regions, 3);
    EXPECT_FLOAT_EQ(p.tinyWaste, 2.f / 20.f);
    EXPECT_FLOAT_EQ(p.smallWaste, 8.f / 20.f);
}
