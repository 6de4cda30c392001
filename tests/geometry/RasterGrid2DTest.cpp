/*
 * Runs the cell raster through allocation, stamping, keep-out checks, mirroring, counting, filling
 * and contour rasterizing. Many tests write a raster as rows of text, run an operation and compare
 * the text or the returned cells. Zero is a free cell, and rows are indexed by y first, then x.
 * Keep-out marks live in one shared list, so tests install them through a guard that empties it
 * again. The flood fill is compared with a recursive reference, order of cells included.
 */
#include "geometry/RasterGrid2D.h"

#include "geometry/PackKeepOut.h"
#include "ShapeFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <set>
#include <string>

using bvk::PackKeepOut;
using Cell = bvk::Point<2, int>;
using bvk::RasterGrid2D;

namespace {

// Rows as text, top row first: '.' free, digits the cell values.
RasterGrid2D rasterOf(const std::vector<std::string>& rows)
{
    RasterGrid2D r;
    // allocate takes the highest cell index, not the size: 3 columns and 2 rows ask for (2, 1).
    // The first row sets the width, so no other may be shorter.
    r.allocate(int(rows.front().size()) - 1, int(rows.size()) - 1);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            r.rows[y][x] = rows[size_t(y)][size_t(x)] == '.' ? 0 : uint8_t(rows[size_t(y)][size_t(x)] - '0');
    return r;
}

std::vector<std::string> textOf(const RasterGrid2D& r)
{
    std::vector<std::string> out;
    for (int y = 0; y < r.height; ++y) {
        std::string row;
        for (int x = 0; x < r.width; ++x)
            row += r.rows[y][x] == 0 ? '.' : char('0' + r.rows[y][x]);
        out.push_back(row);
    }
    return out;
}

// The fill as a recursion, for rasters small enough to afford it.
void recursiveFill(RasterGrid2D& r, int x, int y, Pts& out)
{
    // Walks down the column and, at each cell, first finishes everything reachable to the left,
    // then right, then above. A cell is marked 1 before those calls, which stops them from coming
    // back to it. The real fill has to reproduce this order.
    for (int c = y;; ++c) {
        if (x < 0 || c < 0 || x >= r.width || c >= r.height || r.rows[c][x] != 0)
            return;
        r.rows[c][x] = 1;
        out.emplace_back(x, c);
        recursiveFill(r, x - 1, c, out);
        recursiveFill(r, x + 1, c, out);
        recursiveFill(r, x, c - 1, out);
    }
}

// Installs the marks for one scope. The destructor empties the shared list even when an ASSERT
// leaves the test early. Marks present before are replaced and not restored, so two of these must
// not be nested.
struct KeepOutMarks
{
    explicit KeepOutMarks(std::vector<PackKeepOut> marks) { gf_packKeepOuts() = std::move(marks); }
    ~KeepOutMarks() { gf_packKeepOuts().clear(); }
};

PackKeepOut mark(Cell a, Cell b, Cell c, Cell d)
{
    PackKeepOut m;
    m.p[0] = a;
    m.p[1] = b;
    m.p[2] = c;
    m.p[3] = d;
    return m;
}

} // namespace

TEST(RasterGrid2D, AllocationSizesAndOwnership)
{
    RasterGrid2D r;
    ASSERT_TRUE(r.allocate(0, 0));
    EXPECT_EQ(r.width, 1);
    EXPECT_EQ(r.height, 1);
    EXPECT_EQ(r.rows[0][0], 0);

    ASSERT_TRUE(r.allocate(4, 2));
    EXPECT_EQ(textOf(r), (std::vector<std::string>{".....", ".....", "....."}));
    r.fill(3);
    EXPECT_EQ(textOf(r), (std::vector<std::string>{"33333", "33333", "33333"}));

    // Sizes are the arguments plus one, so INT_MAX has no valid size. A refused allocation also
    // drops the raster of 3s held until then.
    for (const auto& wh : {std::make_pair(-1, 3), std::make_pair(3, -2), std::make_pair(INT_MAX, 0)}) {
        EXPECT_FALSE(r.allocate(wh.first, wh.second));
        EXPECT_EQ(r.rows, nullptr);
        EXPECT_EQ(r.width, 0);
        EXPECT_EQ(r.height, 0);
    }
    EXPECT_EQ(gf_allocRows(0, 5), nullptr);
    EXPECT_EQ(gf_allocRows(5, 0), nullptr);

    // A raster that views another's rows neither allocates nor frees them.
    RasterGrid2D owner = rasterOf({"12", "34"});
    RasterGrid2D view;
    view.owner = 0;
    view.rows = owner.rows;
    view.width = owner.width;
    view.height = owner.height;
    EXPECT_FALSE(view.allocate(3, 3));
    view.rows = owner.rows;
    view.width = view.height = 2;
    Box box;
    view.fromPoints(box, {{5, 6}, {7, 9}}, 2);
    // On a view the box keeps the points' own limits and the rows stay those of the owner. An
    // owning raster gets its box moved to the origin, as the next test shows.
    EXPECT_EQ(box, Box(5, 6, 7, 9));
    EXPECT_EQ(view.rows, owner.rows);
    view.release();
    EXPECT_EQ(view.rows, nullptr);
    EXPECT_EQ(textOf(owner), (std::vector<std::string>{"12", "34"}));
}

TEST(RasterGrid2D, FromPointsAndSetCells)
{
    RasterGrid2D r;
    Box box;
    r.fromPoints(box, {}, 2);
    EXPECT_TRUE(box.isEmpty());
    EXPECT_EQ(r.rows, nullptr);

    r.fromPoints(box, {{10, 20}, {13, 21}, {11, 20}}, 2);
    EXPECT_EQ(box, Box(0, 0, 3, 1));
    EXPECT_EQ(textOf(r), (std::vector<std::string>{"22..", "...2"}));

    r.setCells({{0, 1}, {-1, 0}, {4, 0}, {3, 2}, {2, 0}}, 5);
    // Only (0, 1) and (2, 0) lie in the 4 x 2 raster; the other cells are skipped.
    EXPECT_EQ(textOf(r), (std::vector<std::string>{"225.", "5..2"}));
}

TEST(RasterGrid2D, OverlapCountsAndStamps)
{
    RasterGrid2D pool = rasterOf({"22222", "22...", "22...", "....."});
    RasterGrid2D freeMember;
    freeMember.allocate(1, 1);
    RasterGrid2D member = rasterOf({"2.", "22"});

    // The count takes cells where one raster is set and the other free: at (2, 1) three set member
    // cells lie over free pool cells. A cell set in both gives -1, as at (1, 1), where the
    // member's corner meets a 2. So does leaving the pool: at (4, 0) the member needs column 5,
    // and the last one is 4.
    struct Case { const RasterGrid2D* other; int32_t x, y; int32_t count; };
    const Case cases[] = {
        {&freeMember, 0, 0, 4},  // an empty member counts the set cells under it
        {&freeMember, 2, 1, 0},  // and nothing over free cells
        {&member, 2, 1, 3},
        {&member, 3, 2, 3},
        {&member, 1, 1, -1},     // collision
        {&member, 4, 0, -1},     // runs past the width
        {&member, 0, 3, -1},     // runs past the height
        {&member, -1, 1, -1},
        {&member, 2, -1, -1},
    };
    for (const Case& c : cases) {
        const int32_t offset[2] = {c.x, c.y};
        EXPECT_EQ(pool.overlapCount(*c.other, offset), c.count) << c.x << "," << c.y;
    }
    RasterGrid2D none;
    const int32_t zero[2] = {0, 0};
    EXPECT_EQ(pool.overlapCount(none, zero), -1);
    EXPECT_EQ(none.overlapCount(member, zero), -1);
    EXPECT_FALSE(pool.stampAt(none, zero, 1));

    const int32_t at[2] = {3, 2};
    EXPECT_TRUE(pool.stampAt(member, at, 1));
    // Only set member cells are written: the member's free corner, at pool cell (4, 2), stays
    // free.
    EXPECT_EQ(textOf(pool), (std::vector<std::string>{"22222", "22...", "22.1.", "...11"}));
    const int32_t outside[2] = {4, 2};
    EXPECT_FALSE(pool.stampAt(member, outside, 1));
}

TEST(RasterGrid2D, KeepOutMarksRefusePlacementsButNotStamps)
{
    RasterGrid2D pool;
    pool.allocate(29, 29);
    RasterGrid2D member;
    member.allocate(2, 2);
    // A horizontal gap at y = 10 and a vertical one at x = 15, both marks of one plate seam.
    const KeepOutMarks marks({mark({0, 10}, {30, 10}, {15, 0}, {15, 30})});
    // The 3 x 3 member is tested with a margin of 2 around it, limits excluded, and both seam
    // lines must fall inside. At (11, 6) it spans x 9 .. 16 and y 4 .. 11, which holds 15 and 10.
    // At (10, 6) x ends at 15, so the vertical line only touches the limit: no hit.
    struct Case { int32_t x, y; bool hit; };
    const Case cases[] = {{12, 7, true}, {20, 7, false}, {12, 20, false}, {10, 6, false}, {11, 6, true}, {9, 5, false}, {13, 10, true}};
    for (const Case& c : cases) {
        const int32_t offset[2] = {c.x, c.y};
        const int32_t size[2] = {member.width, member.height};
        EXPECT_EQ(gf_hitsKeepOut(size, offset), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(pool.overlapCount(member, offset), c.hit ? -1 : 0) << c.x << "," << c.y;
        EXPECT_TRUE(pool.stampAt(member, offset, 2));
        pool.fill(0);
    }
}

TEST(RasterGrid2D, KeepOutTest)
{
    const int32_t size[2] = {4, 4};
    const int32_t placed[2] = {10, 10};        // grown rectangle 8 .. 16 on both axes
    // With this x offset, the y of 5 and the size of 4 play no part; only the margin around zero
    // is left.
    const int32_t unplaced[2] = {0x10000009, 5}; // rectangle -2 .. 2
    // A hit needs both segments of a mark inside, and one such mark in the list is enough. Only a
    // segment's level counts, not its extent: (0, 9) to (1, 9) is accepted although its x lies
    // outside 8 .. 16. A slight slope, 12 to 13 over 100, passes as straight.
    struct Case { std::vector<PackKeepOut> marks; const int32_t* offset; bool hit; };
    const Case cases[] = {
        {{}, placed, false},
        {{mark({0, 12}, {100, 13}, {0, 15}, {100, 15})}, placed, true},   // both horizontal inside
        {{mark({0, 12}, {100, 12}, {0, 16}, {100, 16})}, placed, false},  // limits are outside
        {{mark({0, 12}, {100, 12}, {9, 0}, {10, 100})}, placed, true},    // horizontal and vertical
        {{mark({0, 12}, {100, 12}, {17, 0}, {17, 100})}, placed, false},
        {{mark({0, 12}, {100, 40}, {9, 0}, {9, 100})}, placed, false},    // slanted: skipped
        {{mark({0, 30}, {1, 30}, {9, 0}, {9, 1}), mark({0, 9}, {1, 9}, {15, 0}, {15, 50})}, placed, true},
        {{mark({0, 1}, {9, 1}, {-1, 0}, {-1, 9})}, unplaced, true},
        {{mark({0, 3}, {9, 3}, {-1, 0}, {-1, 9})}, unplaced, false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const KeepOutMarks marks(cases[i].marks);
        EXPECT_EQ(gf_hitsKeepOut(size, cases[i].offset), cases[i].hit) << "case " << i;
    }
}

TEST(RasterGrid2D, MirrorAndHalves)
{
    RasterGrid2D r = rasterOf({"1.2", "..3", "45."});
    r.mirror(true);
    EXPECT_EQ(textOf(r), (std::vector<std::string>{"45.", "..3", "1.2"}));
    r.mirror(false);
    EXPECT_EQ(textOf(r), (std::vector<std::string>{".54", "3..", "2.1"}));

    // Paired rows: row 0 and row 2; the middle row belongs to neither half.
    Pts first{{9, 9}}, second;
    // The stray (9, 9) has to vanish: the lists are replaced, not appended to.
    r.collectCells(first, second, true);
    EXPECT_EQ(first, (Pts{{1, 0}, {2, 0}}));
    EXPECT_EQ(second, (Pts{{0, 2}, {2, 2}}));
    // Columns from both ends; the middle column belongs to neither.
    r.collectCells(first, second, false);
    EXPECT_EQ(first, (Pts{{0, 1}, {0, 2}}));
    EXPECT_EQ(second, (Pts{{2, 0}, {2, 2}}));
}

TEST(RasterGrid2D, EqualCellsAndCounts)
{
    const RasterGrid2D a = rasterOf({"12.", "2.2"});
    const RasterGrid2D b = rasterOf({"1.", "22", "22"});
    std::vector<bvk::RasterCell> equal(3);
    // The three stale entries must go. Only the shared 2 x 2 corner is compared, where (0, 0) and
    // (0, 1) agree.
    a.collectEqualCells(equal, b);
    ASSERT_EQ(equal.size(), 2u);
    EXPECT_EQ(equal[0].x, 0);
    EXPECT_EQ(equal[0].y, 0);
    EXPECT_EQ(equal[0].value, 1);
    EXPECT_EQ(equal[1].x, 0);
    EXPECT_EQ(equal[1].y, 1);
    EXPECT_EQ(equal[1].value, 2);

    const RasterGrid2D c = rasterOf({"2.2.", "22..", "...2"});
    // first is included and last is not; limits outside the raster are cut to it, and a reversed
    // range counts nothing. Columns 1 to 98 become 1 .. 3 with two free cells each, hence 6.
    struct Case { bool columns; uint8_t value; int first, last; int32_t count; };
    const Case cases[] = {
        {true, 2, 0, 4, 5}, {true, 2, -5, 1, 2}, {true, 0, 1, 99, 6}, {true, 2, 3, 2, 0},
        {false, 2, 0, 3, 5}, {false, 2, 1, 99, 3}, {false, 0, -1, 1, 2}, {false, 2, 2, 2, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.columns ? c.countInColumns(k.value, k.first, k.last) : c.countInRows(k.value, k.first, k.last), k.count)
            << k.columns << " " << int(k.value) << " [" << k.first << "," << k.last << ")";
}

TEST(RasterGrid2D, BorderRegionsOfAFramedSquare)
{
    const std::vector<std::string> text = {"2222222", "2222222", "22...22", "22...22", "2222222"};
    RasterGrid2D r = rasterOf(text);
    std::map<int32_t, Pts> regions;
    regions[7] = {{0, 0}};
    // The old entry 7 has to be dropped. floodFill leaves 1 in the cells it visits, so equal text
    // afterwards shows that no such mark remains.
    r.collectBorder(regions);
    ASSERT_EQ(regions.size(), 1u);
    ASSERT_EQ(regions.count(1), 1u);
    EXPECT_EQ(std::set<Cell>(regions[1].begin(), regions[1].end()),
              (std::set<Cell>{{2, 2}, {3, 2}, {4, 2}, {2, 3}, {3, 3}, {4, 3}}));
    EXPECT_EQ(regions[1].size(), 6u);
    EXPECT_EQ(textOf(r), text);

    // Regions are numbered in scan order; free cells on the raster's edge seed nothing but
    // join a region they touch; a cell holding 1 ends free.
    RasterGrid2D s = rasterOf({".2..2", "2.2.2", "22.1.", "2...2"});
    s.collectBorder(regions);
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[1], (Pts{{1, 1}}));
    // The 1 at (3, 2) acts as a wall during the fill and keeps this region apart from the third
    // one below it.
    EXPECT_EQ(regions[2], (Pts{{3, 1}, {3, 0}, {2, 0}}));
    EXPECT_EQ(regions[3], (Pts{{2, 2}, {2, 3}, {1, 3}, {3, 3}}));
    EXPECT_EQ(textOf(s), (std::vector<std::string>{".2..2", "2.2.2", "22...", "2...2"}));
}

TEST(RasterGrid2D, FloodFillKeepsTheRecursiveOrder)
{
    // The fixed seed repeats the same rasters on every run. A start on a set cell is allowed: both
    // lists then stay empty.
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        const int w = 3 + int(rng() % 40), h = 3 + int(rng() % 40);
        const double density = (rng() % 60) / 100.0;
        RasterGrid2D a;
        a.allocate(w - 1, h - 1);
        RasterGrid2D b;
        b.allocate(w - 1, h - 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                a.rows[y][x] = b.rows[y][x] = (rng() % 1000) < density * 1000 ? 2 : 0;
        const int x = int(rng() % unsigned(w)), y = int(rng() % unsigned(h));
        Pts expected, got;
        recursiveFill(a, x, y, expected);
        b.floodFill(x, y, got);
        ASSERT_EQ(got, expected) << "round " << round;
        EXPECT_EQ(textOf(b), textOf(a));
    }
}

TEST(RasterGrid2D, LargeFreeAreaFills)
{
    // The raster is 4002 cells wide and high; rows and columns 1 to 4000 are freed, leaving a
    // closed frame of 2s. One nested call per cell would exhaust an ordinary stack here, so the
    // fill cannot recurse that way.
    RasterGrid2D r;
    ASSERT_TRUE(r.allocate(4001, 4001));
    r.fill(2);
    for (int y = 1; y <= 4000; ++y)
        std::fill(r.rows[y] + 1, r.rows[y] + 4001, uint8_t(0));
    std::map<int32_t, Pts> regions;
    r.collectBorder(regions);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[1].size(), 4000u * 4000u);
    EXPECT_EQ(regions[1].front(), Cell(1, 1));
    EXPECT_EQ(r.countInRows(0, 0, r.height), 4000 * 4000);
}

TEST(RasterGrid2D, ContourCells)
{
    std::vector<Cell> cells{{-7, -7}};
    gf_rasterizeContour(cells, Contour(), 100.0f);
    EXPECT_EQ(cells, (Pts{{-7, -7}}));

    Contour dot;
    dot.lines.push_back(openLine({{500, 500}}));
    dot.refreshBox(false);
    cells.clear();
    gf_rasterizeContour(cells, dot, 100.0f);
    EXPECT_TRUE(cells.empty());

    // A closed square: its border and interior, each cell once.
    const Contour square = contourOf({polygon(rect(0, 0, 1000, 1000))});
    gf_rasterizeContour(cells, square, 100.0f);
    std::set<Cell> expected;
    for (int x = 0; x <= 10; ++x)
        for (int y = 0; y <= 10; ++y)
            expected.insert({x, y});
    EXPECT_EQ(cells.size(), expected.size());
    EXPECT_EQ(std::set<Cell>(cells.begin(), cells.end()), expected);

    // A hole leaves its inside free; an open line adds the cells along it.
    Contour ring = contourOf({polygon(rect(0, 0, 2000, 2000), {{{600, 600}, {600, 1400}, {1400, 1400}, {1400, 600}}})});
    ring.lines.push_back(openLine({{3000, 0}, {3000, 450}}));
    ring.refreshBox(false);
    cells.clear();
    gf_rasterizeContour(cells, ring, 100.0f);
    const std::set<Cell> got(cells.begin(), cells.end());
    EXPECT_EQ(got.size(), cells.size());
    // The hole's sides at 600 and 1400 fall in cells 6 and 14, which stay set; 7 to 13 are free.
    EXPECT_EQ(got.count({10, 10}), 0u);
    EXPECT_EQ(got.count({7, 12}), 0u);
    EXPECT_EQ(got.count({6, 10}), 1u);
    EXPECT_EQ(got.count({3, 3}), 1u);
    for (int y = 0; y <= 4; ++y)
        EXPECT_EQ(got.count({30, y}), 1u) << y;
    EXPECT_EQ(got.count({30, 5}), 0u);
    // 21 x 21 cells of the square, less the 7 x 7 free inside of the hole, plus the line's 5.
    EXPECT_EQ(cells.size(), 21u * 21u - 7u * 7u + 5u);
}

TEST(RasterGrid2D, ContourCellsComeInKeyOrder)
{
    // Cells around the origin: trunc folds both sides of zero into cell 0, and the key of a
    // cell with a negative row has its column bits flipped.
    const Contour square = contourOf({polygon(rect(-250, -250, 250, 250))});
    Pts cells;
    gf_rasterizeContour(cells, square, 100.0f);
    // The row is sign-extended before the xor, so a negative one turns column x into -x - 1 in the
    // upper half: (2, -2) and (2, -1) sort under -3 and come first. The next value, -2, starts
    // with (-2, 0), which is why that cell stands at index 2.
    const auto key = [](const Cell& p) { return int64_t((uint64_t(int64_t(p.x)) << 32) ^ uint64_t(int64_t(p.y))); };
    for (size_t i = 1; i < cells.size(); ++i)
        EXPECT_LT(key(cells[i - 1]), key(cells[i]));
    EXPECT_EQ(cells.size(), 25u);
    EXPECT_EQ(cells.front(), Cell(2, -2));
    EXPECT_EQ(cells[2], Cell(-2, 0));

    // Cells sparse in their box (a long diagonal) come in the same order.
    Contour diagonal;
    // The line covers cells -30000 to 30000, at most 60001 of them, in a box of about 3.6 billion,
    // so a buffer over the whole box would dwarf the result.
    diagonal.lines.push_back(openLine({{-3000000, -3000000}, {3000000, 3000000}}));
    diagonal.refreshBox(false);
    cells.clear();
    gf_rasterizeContour(cells, diagonal, 100.0f);
    for (size_t i = 1; i < cells.size(); ++i)
        ASSERT_LT(key(cells[i - 1]), key(cells[i])) << i;
    for (const Cell& c : cells)
        ASSERT_EQ(c.x, c.y);
    // The sample parameter is summed in single precision, which skips the odd cell.
    EXPECT_GE(cells.size(), 59000u);
    EXPECT_LE(cells.size(), 60001u);
}
