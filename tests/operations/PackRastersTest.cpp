// Packing rasters: the blocking functions' cells, keep-out marks from the platform, the sizing
// of the packing area, the free regions and the pools of a group.

#include "geometry/PackKeepOut.h"
#include "geometry/PackPlacement.h"
#include "geometry/RasterGrid2D.h"
#include "tests/operations/PackFixtures.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <set>
#include <string>

using bvk::PackEngineState;
using bvk::PackSettings;
using Cell = bvk::Point<2, int>;

namespace {

// Collects the cells into a set, so comparisons ignore their order and a cell listed twice counts
// once.
std::set<std::pair<int, int>> cellSet(const PackCells& cells)
{
    std::set<std::pair<int, int>> out;
    for (const Cell& c : cells)
        out.insert({c.x, c.y});
    return out;
}

// Rows as text, row 0 first: '#' a listed cell.
std::set<std::pair<int, int>> cellSet(const std::vector<std::string>& rows)
{
    std::set<std::pair<int, int>> out;
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#')
                out.insert({int(x), int(y)});
    return out;
}

// Both ends belong to the rectangle: (8, 8, 11, 12) gives 4 columns by 5 rows.
std::set<std::pair<int, int>> rectangle(int x0, int y0, int x1, int y1)
{
    std::set<std::pair<int, int>> out;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            out.insert({x, y});
    return out;
}

} // namespace

// Each drawing is checked against both overloads, the cell list and the raster. A width of 0 or
// -3, or of 5 on a 6 x 5 raster, is drawn as width 1.
TEST(PackBlocking, BorderBandAndRoundRimCells)
{
    struct Case {
        const char* name;
        bool round;
        int w, h, band;
        std::vector<std::string> rows;
    } cases[] = {
        {"band 1", false, 5, 4, 1, {"#####", "#...#", "#...#", "#####"}},
        {"band 0 is 1", false, 5, 4, 0, {"#####", "#...#", "#...#", "#####"}},
        {"band 2", false, 6, 5, 2, {"######", "######", "##..##", "######", "######"}},
        {"band reaching a side is 1", false, 6, 5, 5, {"######", "#....#", "#....#", "#....#", "######"}},
        {"rim 1 on 5", true, 5, 5, 1, {"#####", "##.##", "#...#", "##.##", "#####"}},
        {"rim 1 on 7", true, 7, 7, 1, {"#######", "###.###", "##...##", "#.....#", "##...##", "###.###", "#######"}},
        {"rim -3 is 1", true, 5, 5, -3, {"#####", "##.##", "#...#", "##.##", "#####"}},
    };
    for (const Case& c : cases) {
        const int32_t size[2] = {c.w, c.h};
        PackCells cells;
        if (c.round)
            gf_roundRimCells(cells, size, c.band);
        else
            gf_blockBorderBand(cells, size, c.band);
        EXPECT_EQ(cellSet(cells), cellSet(c.rows)) << c.name;
        // The raster form blocks the same cells.
        bvk::RasterGrid2D r;
        // allocate takes the highest indices, not the counts: 4 and 3 give the 5 x 4 cells of the
        // first case.
        ASSERT_TRUE(r.allocate(c.w - 1, c.h - 1));
        if (c.round)
            gf_roundRimCells(r, c.band);
        else
            gf_blockBorderBand(r, c.band);
        // Blocked cells are the ones holding 2.
        PackCells set;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                if (r.rows[y][x] == 2)
                    set.push_back({x, y});
        EXPECT_EQ(cellSet(set), cellSet(c.rows)) << c.name;
    }
}

// The box starts at -10 with 1 mm cells, so the bolt at 0 has its centre in cell 10. Its square
// covers rows 8 to 12 but only columns 8 to 11. The bolt at -9 sits in cell 1, and its square is
// cut at the raster's edge, leaving columns 0 to 2 and rows 0 to 3.
TEST_F(PackTest, BoltSquaresStopOneColumnShortOnTheRight)
{
    PackPlatform p;
    p.size = 20.f; // box -10 .. 10
    p.boltRadius = 2.f;
    p.bolts = {{0, 0, 2}, {-9, -9, 2}};
    bvk::Bench3D* bench = setPlatform(p);
    const int32_t size[2] = {21, 21};
    PackCells cells;
    gf_boltCells(cells, 1.f, bench, size);
    std::set<std::pair<int, int>> expected = rectangle(8, 8, 11, 12);
    const std::set<std::pair<int, int>> corner = rectangle(0, 0, 2, 3);
    expected.insert(corner.begin(), corner.end());
    EXPECT_EQ(cellSet(cells), expected);
}

// With two plates the seam lies at coordinate 0. Its cell is the distance from the low side of the
// box over the cell size: 10 / 1 = 10, or 10 / 0.5 = 20. A single plate lists no cells.
TEST_F(PackTest, SeamsBlockWholeRowsOrColumnsOnlyOnMultiPlatePlatforms)
{
    struct Case {
        int numX, numY;
        float cell;
        std::set<std::pair<int, int>> cells;
    } cases[] = {
        {1, 1, 1.f, {}},
        {2, 1, 1.f, rectangle(10, 0, 10, 10)},  // box -10 .. 10 x -5 .. 5
        {2, 1, 0.5f, rectangle(20, 0, 20, 10)}, // the raster given is only 11 rows high
        {1, 2, 1.f, rectangle(0, 10, 10, 10)},
    };
    for (const Case& c : cases) {
        PackPlatform p;
        p.size = 10.f;
        p.numX = c.numX;
        p.numY = c.numY;
        bvk::Bench3D* bench = setPlatform(p);
        const int32_t size[2] = {c.numX == 2 ? 41 : 11, c.numY == 2 ? 21 : 11};
        PackCells cells;
        gf_seamCells(cells, c.cell, bench, size);
        EXPECT_EQ(cellSet(cells), c.cells) << c.numX << "x" << c.numY << " at " << c.cell;
    }
}

// Without a fillet the function returns false and adds nothing. With one, the cells are shifted so
// that the smallest column and row are 0.
TEST_F(PackTest, CornerPiecesOnlyWithFilletsAndShiftedToTheOrigin)
{
    PackPlatform p;
    p.size = 100.f;
    PackCells cells;
    EXPECT_FALSE(gf_cornerPieceCells(cells, 1.f, setPlatform(p)));
    EXPECT_TRUE(cells.empty());
    p.fillet = 10.f;
    ASSERT_TRUE(gf_cornerPieceCells(cells, 1.f, setPlatform(p)));
    ASSERT_FALSE(cells.empty());
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    for (const Cell& c : cells) {
        minX = std::min(minX, c.x);
        minY = std::min(minY, c.y);
        maxX = std::max(maxX, c.x);
        maxY = std::max(maxY, c.y);
        // Every cell near one of the four corners.
        EXPECT_TRUE((c.x <= 11 || c.x >= 88) && (c.y <= 11 || c.y >= 88)) << c.x << "," << c.y;
    }
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(minY, 0);
    EXPECT_GE(maxX, 98);
    EXPECT_GE(maxY, 98);
}

// Marks are counted in cells from the low corner of the box: the band from -2 to 2 becomes 98 to
// 102 after adding 100, and it runs from 0 to 200 along the seam.
TEST_F(PackTest, KeepOutMarksComeFromThePlateGapBandsOfAMultiPlatePlatform)
{
    PackPlatform p;
    p.numX = p.numY = 2;
    p.size = 100.f; // box -100 .. 100
    p.single = false;
    p.extrem = 4.f; // bands from -2 to 2 about both seams
    setPlatform(p);
    // Follows the platform set-up, since the marks read next are those this call leaves. The same
    // holds for the second call, after the platform turns single.
    gf_setPackCell(1.f);
    const std::vector<bvk::PackKeepOut>& marks = gf_packKeepOuts();
    ASSERT_EQ(marks.size(), 2u);
    // The order of the two marks is left open, so search for the one along y: corners 0 and 1 on
    // its left edge, 2 and 3 on its right.
    bool vertical = false;
    for (const bvk::PackKeepOut& m : marks)
        if (m.p[0].x == 98 && m.p[1].x == 98 && m.p[2].x == 102 && m.p[3].x == 102)
            vertical = m.p[0].y == 0 && m.p[1].y == 200;
    EXPECT_TRUE(vertical);
    // The expected hits follow the middle of the 5 x 5 raster, offset + 2. At 96 the middle is 98,
    // the start of the band; at 95 it is 97, a miss although the raster's last column is 99. At 99
    // it is 101, still inside, and at 101 it is 103.
    const int32_t size[2] = {5, 5};
    struct Case {
        int x, y;
        bool hit;
    } cases[] = {{96, 10, true}, {95, 10, false}, {99, 10, true}, {101, 10, false}, {10, 96, true}, {10, 10, false}};
    for (const Case& c : cases) {
        const int32_t offset[2] = {c.x, c.y};
        EXPECT_EQ(gf_hitsKeepOut(size, offset), c.hit) << c.x << "," << c.y;
    }
    // A single platform has none, whatever the bands.
    bvk::Bench3D::instance()->param.single = true;
    gf_setPackCell(1.f);
    EXPECT_TRUE(gf_packKeepOuts().empty());
}

// The state counts in cells, so halving the cell size doubles gridW and makes the area limit
// tinyCells four times as large, from 10 to 40.
TEST_F(PackTest, AreaEstimateGivesAnglesGridAndStartingInset)
{
    PackPlatform p;
    p.size = 100.f;
    setPlatform(p, 1.f, 10);
    PackEngineState& state = PackEngineState::instance();
    ASSERT_TRUE(gf_estimatePackArea(4.0, 2400.0));
    // 360 / 10 = 36 angles; the last is 350 degrees, as 360 would repeat 0.
    ASSERT_EQ(state.angles.size(), 36u);
    EXPECT_EQ(state.angles.front(), 0.f);
    EXPECT_NEAR(state.angles.back(), 35 * 10 * 0.01745329252, 1e-5);
    EXPECT_EQ(state.gridW, 100);
    EXPECT_EQ(state.gridH, 100);
    EXPECT_EQ(state.minInset, 1);
    EXPECT_EQ(state.tinyCells, 10);
    EXPECT_EQ(state.smallCells, 4);
    EXPECT_EQ(state.inset, 20); // leaves the inner 60 x 60 = 1.5 x 2400

    // An angle step of 0 gives no angles. The 3 mm margin becomes 3 / 0.5 = 6 cells, and the inset
    // of 40 cells is the same 20 mm as before.
    bvk::PkflatParam flat;
    flat.dist = 0.5f;
    flat.angle = 0;
    flat.margin = 3.f;
    bvk::PackFlat2D::setParam(&flat);
    ASSERT_TRUE(gf_estimatePackArea(4.0, 2400.0));
    EXPECT_TRUE(state.angles.empty());
    EXPECT_EQ(state.gridW, 200);
    EXPECT_EQ(state.minInset, 6);
    EXPECT_EQ(state.tinyCells, 40);
    EXPECT_EQ(state.smallCells, 17);
    EXPECT_EQ(state.inset, 40);

    // Circular platform: the disc of area A; more than the disc leaves the narrowest band.
    p.shape = 1;
    // Back to 1 mm cells: sqrt(3600 / pi) is about 33.85, and 50 less that is 16.15, which gives
    // 16.
    setPlatform(p, 1.f, 10);
    ASSERT_TRUE(gf_estimatePackArea(4.0, 2400.0));
    EXPECT_EQ(state.inset, 16); // 50 - sqrt(3600 / pi)
    // 1.5 x 20000 = 30000 exceeds the disc's area of about 7854, so the inset stops at its
    // minimum.
    ASSERT_TRUE(gf_estimatePackArea(4.0, 20000.0));
    EXPECT_EQ(state.inset, state.minInset);
}

// The step is 2 mm in whole cells: 2 at 1 mm, 4 at 0.5 mm and none at 3 mm. The result is held at
// minInset, so 2 becomes 1 and not 0. The return value tells whether the inset moved.
TEST_F(PackTest, InsetShrinksByTwoMillimetresDownToTheMargin)
{
    PackEngineState& state = PackEngineState::instance();
    struct Case {
        float cell;
        int inset, minInset, after;
        bool changed;
    } cases[] = {{1.f, 20, 1, 18, true}, {1.f, 2, 1, 1, true}, {1.f, 1, 1, 1, false},
                 {0.5f, 20, 1, 16, true}, {3.f, 20, 1, 20, false}};
    for (const Case& c : cases) {
        state.cell = c.cell;
        state.inset = c.inset;
        state.minInset = c.minInset;
        EXPECT_EQ(gf_shrinkPackInset(), c.changed) << c.cell << " " << c.inset;
        EXPECT_EQ(state.inset, c.after) << c.cell << " " << c.inset;
    }
}

// The box has 101 x 51 cells, and the border band leaves 99 x 49. The seam in column 50 splits
// these into 49 x 49 = 2401 per plate, and the bolt takes 110 from the left one, leaving 2291.
// With wholePlatform set the seam stays free and one region remains.
TEST_F(PackTest, FreeRegionsComeLargestFirstAndSeamsSplitThemOnlyPerPlate)
{
    PackPlatform p;
    p.numX = 2;
    p.size = 50.f; // box -50 .. 50 x -25 .. 25
    p.boltRadius = 5.f;
    p.bolts = {{-25, 0, 5}}; // on the left plate: 11 rows x 10 columns
    setPlatform(p);
    ASSERT_TRUE(gf_estimatePackArea(1.0, 100.0));
    PackSettings& s = PackSettings::instance();
    struct Case {
        bool whole, bolts;
        std::vector<size_t> sizes;
    } cases[] = {
        {false, true, {2401, 2291}},
        {false, false, {2401, 2401}},
        {true, true, {99 * 49 - 110}},
    };
    for (const Case& c : cases) {
        s.wholePlatform = c.whole;
        s.avoidBolts = c.bolts;
        std::list<PackCells> regions;
        ASSERT_TRUE(gf_buildPackPools(regions));
        std::vector<size_t> sizes;
        for (const PackCells& r : regions)
            sizes.push_back(r.size());
        EXPECT_EQ(sizes, c.sizes) << c.whole << c.bolts;
        // Just in this case do the two plates differ in size, so the order tells which one comes
        // first.
        if (!c.whole && c.bolts) {
            for (const Cell& cell : regions.front())
                ASSERT_GT(cell.x, 50); // the right plate, which has no bolt
        }
    }
}

TEST_F(PackTest, PoolsOfAGroupLeaveTheInsetBandAndSplitsTakeTheLowestFreeKeys)
{
    PackEngineState& state = PackEngineState::instance();
    state.gridW = state.gridH = 10;
    state.inset = 2;
    bvk::PackGroup group;
    // Indices run from 0 to 10, 11 a side. An inset of 2 keeps 2 to 8, which is 7 x 7 = 49 cells.
    for (int y = 0; y <= 10; ++y)
        for (int x = 0; x <= 10; ++x)
            group.area.push_back({x, y});
    ASSERT_TRUE(gf_preparePools(group));
    ASSERT_EQ(state.pools.size(), 1u);
    EXPECT_EQ(state.pools.begin()->first, 1);
    EXPECT_EQ(state.pools.begin()->second.cells.size(), 49u);
    EXPECT_TRUE((state.pools.begin()->second.box == bvk::Primitive<2, 2, int>(2, 2, 8, 8)));

    // Pool 3 is the used one. Its key still counts as taken while the new keys are chosen, so the
    // three regions get 2, 4 and 5 in order, and 3 is gone afterwards.
    state.pools.clear();
    state.pools[1].key = 1;
    state.pools[3].key = 3;
    bvk::PackPlacement placement;
    placement.poolKey = 3;
    placement.freeRegions[1] = {{4, 4}};
    placement.freeRegions[2] = {{6, 6}, {7, 6}};
    placement.freeRegions[3] = {{9, 1}};
    gf_splitUsedPool(group, placement);
    std::vector<int> keys;
    for (const auto& pool : state.pools)
        keys.push_back(pool.first);
    EXPECT_EQ(keys, (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(state.pools[2].cells.size(), 1u);
    EXPECT_TRUE((state.pools[4].box == bvk::Primitive<2, 2, int>(6, 6, 7, 6)));
    EXPECT_EQ(state.pools[5].key, 5);
    EXPECT_EQ(placement.poolKey, -1);
    EXPECT_TRUE(placement.freeRegions.empty());
    // The state is a singleton, so these made-up pools must not stay for the next test.
    state.pools.clear();
}
