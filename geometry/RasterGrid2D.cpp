/*
 * Holds byte-per-cell occupancy grids as tables of row pointers, where non-zero means taken, and
 * turns integer contours into lists of cells. A grid gets its memory from allocate, directly or
 * through fromPoints; overlapCount then rates a placement of one grid on another and stampAt
 * writes it. Width, height and the row table change together, so an empty grid has zero sizes and
 * loops over it do nothing. The contour half at the end works without a grid: it gathers inside
 * spans and outline samples, then appends the distinct cells in one fixed order.
 */
#include "geometry/RasterGrid2D.h"

#include "geometry/Contour.h"
#include "geometry/PackKeepOut.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

using bvk::Point;
using bvk::Primitive;

// Rows come zeroed, so a new grid is free everywhere. If a row fails, the y rows already made are
// released with the table.
uint8_t** gf_allocRows(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto** rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * size_t(height)));
    if (!rows)
        return nullptr;
    for (int y = 0; y < height; ++y) {
        rows[y] = static_cast<uint8_t*>(std::calloc(size_t(width), 1));
        if (!rows[y]) {
            gf_freeRows(rows, y);
            return nullptr;
        }
    }
    return rows;
}

// Counts the cells set in exactly one row and gives -1 as soon as both are set: 1 0 0 1 against 0
// 0 1 0 gives 3, 1 1 against 0 1 gives -1.
int32_t gf_rowOverlap(const uint8_t* a, const uint8_t* b, int32_t n)
{
    int32_t count = 0;
    for (int32_t x = 0; x < n; ++x) {
        const bool setA = a[x] != 0, setB = b[x] != 0;
        if (setA && setB)
            return -1;
        count += setA != setB ? 1 : 0;
    }
    return count;
}

void gf_stampRow(uint8_t* dst, const uint8_t* src, int32_t n, uint8_t value)
{
    for (int32_t x = 0; x < n; ++x)
        if (src[x] != 0)
            dst[x] = value;
}

// height must be the number of rows allocated. A null table is accepted because release also runs
// on empty grids.
void gf_freeRows(uint8_t** rows, int height)
{
    if (!rows)
        return;
    for (int y = 0; y < height; ++y)
        std::free(rows[y]);
    std::free(rows);
}

namespace bvk {

RasterGrid2D::RasterGrid2D(RasterGrid2D&& o) noexcept
    : rows(o.rows), width(o.width), height(o.height), owner(o.owner)
{
    // The source must forget the table, or both grids would free the same rows.
    o.rows = nullptr;
    o.width = 0;
    o.height = 0;
}

RasterGrid2D& RasterGrid2D::operator=(RasterGrid2D&& o) noexcept
{
    if (this != &o) {
        // Must run before owner is overwritten, since the old flag decides whether the old rows
        // are freed.
        release();
        rows = std::exchange(o.rows, nullptr);
        width = std::exchange(o.width, 0);
        height = std::exchange(o.height, 0);
        owner = o.owner;
    }
    return *this;
}

// w and h are the highest indexes, not sizes: allocate(3, 2) makes 4 x 3 cells. A grid that does
// not own its rows is left untouched; after other failures the grid is empty.
bool RasterGrid2D::allocate(int w, int h)
{
    if (!owner)
        return false;
    release();
    // INT_MAX is refused because the + 1 below would overflow.
    if (w < 0 || h < 0 || w == INT_MAX || h == INT_MAX)
        return false;
    rows = gf_allocRows(w + 1, h + 1);
    if (!rows)
        return false;
    width = w + 1;
    height = h + 1;
    return true;
}

// Rows that are not owned are only forgotten, never freed.
void RasterGrid2D::release()
{
    if (owner)
        gf_freeRows(rows, height);
    rows = nullptr;
    width = 0;
    height = 0;
}

// Shifts the points so that their lowest corner lands on cell (0, 0). Points (5, 7) and (8, 9)
// give a 4 x 3 grid, with (5, 7) at row 0, column 0, and box ends as (0, 0)-(3, 2). On an early
// return box keeps the bounds in the points' own coordinates.
void RasterGrid2D::fromPoints(Primitive<2, 2, int>& box, const std::vector<Point<2, int>>& points, uint8_t value)
{
    box.reset();
    for (const Point<2, int>& p : points)
        box.extend(p);
    if (points.empty() || !owner)
        return;
    release();
    // The extent of two ints can exceed an int, so it is formed and tested in 64 bits before
    // narrowing.
    const int64_t w = int64_t(box.x1) - box.x0, h = int64_t(box.y1) - box.y0;
    if (w >= INT_MAX || h >= INT_MAX || !allocate(int(w), int(h)))
        return;
    for (const Point<2, int>& p : points)
        rows[p.y - box.y0][p.x - box.x0] = value;
    box = Primitive<2, 2, int>(0, 0, int32_t(w), int32_t(h));
}

// Takes cells in grid coordinates without the shift of fromPoints; those outside the grid are
// skipped.
void RasterGrid2D::setCells(const std::vector<Point<2, int>>& cells, uint8_t value)
{
    for (const Point<2, int>& c : cells)
        if (c.x >= 0 && c.y >= 0 && c.x < width && c.y < height)
            rows[c.y][c.x] = value;
}

void RasterGrid2D::fill(uint8_t value)
{
    for (int y = 0; y < height; ++y)
        std::memset(rows[y], value, size_t(width));
}

// Touching the far edge is allowed: at width 10 a grid 4 wide fits at offset 6 but not at 7. The
// 64-bit sum keeps a large offset from wrapping.
bool RasterGrid2D::fits(const RasterGrid2D& other, const int32_t offset[2]) const
{
    return offset[0] >= 0 && offset[1] >= 0 && int64_t(offset[0]) + other.width <= width &&
           int64_t(offset[1]) + other.height <= height;
}

// Gives -1 when the placement is out of bounds, hits a keep-out or lays a set cell on a set cell.
// Otherwise the result is the number of set cells of both grids within other's rectangle.
int32_t RasterGrid2D::overlapCount(const RasterGrid2D& other, const int32_t offset[2]) const
{
    if (!rows || !other.rows || !fits(other, offset))
        return -1;
    const int32_t size[2] = {other.width, other.height};
    if (gf_hitsKeepOut(size, offset))
        return -1;
    int32_t count = 0;
    for (int y = 0; y < other.height; ++y) {
        const int32_t row = gf_rowOverlap(other.rows[y], rows[y + offset[1]] + offset[0], other.width);
        if (row < 0)
            return -1;
        count += row;
    }
    return count;
}

// Checks only the bounds, neither keep-outs nor set cells, so cells under other's set cells are
// overwritten.
bool RasterGrid2D::stampAt(const RasterGrid2D& other, const int32_t offset[2], uint8_t value)
{
    if (!rows || !other.rows || !fits(other, offset))
        return false;
    for (int y = 0; y < other.height; ++y)
        gf_stampRow(rows[y + offset[1]] + offset[0], other.rows[y], other.width, value);
    return true;
}

void RasterGrid2D::mirror(bool vertical)
{
    if (vertical) {
        // Swapping row pointers flips the grid without moving cells; the middle row of an odd
        // height stays.
        for (int y = 0; y < height / 2; ++y)
            std::swap(rows[y], rows[height - 1 - y]);
    } else {
        for (int y = 0; y < height; ++y)
            std::reverse(rows[y], rows[y] + width);
    }
}

// Walks from the outer edges towards the middle, splitting by rows when paired and by columns
// otherwise. At width 5 the unpaired walk reads columns 0 and 4, then 1 and 3; the middle line of
// an odd size goes to neither list.
void RasterGrid2D::collectCells(std::vector<Point<2, int>>& first, std::vector<Point<2, int>>& second, bool paired) const
{
    first.clear();
    second.clear();
    if (paired) {
        for (int i = 0; i < height / 2; ++i) {
            const int j = height - 1 - i;
            for (int x = 0; x < width; ++x)
                if (rows[i][x] != 0)
                    first.emplace_back(x, i);
            for (int x = 0; x < width; ++x)
                if (rows[j][x] != 0)
                    second.emplace_back(x, j);
        }
        return;
    }
    for (int y = 0; y < height; ++y)
        for (int j = 0; j < width / 2; ++j) {
            if (rows[y][j] != 0)
                first.emplace_back(j, y);
            if (rows[y][width - 1 - j] != 0)
                second.emplace_back(width - 1 - j, y);
        }
}

// Compares both grids from their (0, 0) corners over the common size. Cells free in both are equal
// too and are listed.
void RasterGrid2D::collectEqualCells(std::vector<RasterCell>& out, const RasterGrid2D& other) const
{
    out.clear();
    const int h = std::min(height, other.height), w = std::min(width, other.width);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rows[y][x] == other.rows[y][x])
                out.push_back({x, y, int8_t(rows[y][x])});
}

// The range is half open and clipped to the grid: first -3, last 2 counts columns 0 and 1. A
// reversed range gives 0.
int32_t RasterGrid2D::countInColumns(uint8_t value, int first, int last) const
{
    const int from = std::max(first, 0), to = std::min(last, width);
    int32_t count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = from; x < to; ++x)
            count += rows[y][x] == value ? 1 : 0;
    return count;
}

int32_t RasterGrid2D::countInRows(uint8_t value, int first, int last) const
{
    const int from = std::max(first, 0), to = std::min(last, height);
    int32_t count = 0;
    for (int y = from; y < to; ++y)
        for (int x = 0; x < width; ++x)
            count += rows[y][x] == value ? 1 : 0;
    return count;
}

void RasterGrid2D::collectBorder(std::map<int32_t, std::vector<Point<2, int>>>& regions)
{
    regions.clear();
    int32_t counter = 0;
    // Seeds come only from inner cells, though a fill may spread into the outermost ones. Regions
    // are numbered from 1 in the order the scan meets them.
    for (int y = 1; y < height - 1; ++y)
        for (int x = 1; x < width - 1; ++x)
            if (rows[y][x] == 0)
                floodFill(x, y, regions[++counter]);
    // Turns the fill's marks back into free cells. It cannot tell them from cells that held 1 on
    // entry, so taken cells need another value to survive.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (rows[y][x] == 1)
                rows[y][x] = 0;
}

void RasterGrid2D::floodFill(int x, int y, std::vector<Point<2, int>>& out)
{
    const auto isFree = [this](int cx, int cy) {
        return cx >= 0 && cy >= 0 && cx < width && cy < height && rows[cy][cx] == 0;
    };
    // The fill of a cell runs: the cell, the fills from its left, right and upper neighbours,
    // then the fill from the cell below. Pending fills wait on this stack in reverse, so the
    // cells come out in that order without recursion (a large free area is millions deep).
    // A neighbour that is not free now never becomes free during the fill and is not pushed.
    std::vector<Point<2, int>> pending;
    if (isFree(x, y))
        pending.emplace_back(x, y);
    while (!pending.empty()) {
        const Point<2, int> c = pending.back();
        pending.pop_back();
        // Several neighbours can push the same cell before it is marked; the later copies are
        // dropped here.
        if (!isFree(c.x, c.y))
            continue;
        rows[c.y][c.x] = 1;
        out.push_back(c);
        const Point<2, int> next[4] = {{c.x, c.y + 1}, {c.x, c.y - 1}, {c.x + 1, c.y}, {c.x - 1, c.y}};
        for (const Point<2, int>& n : next)
            if (isFree(n.x, n.y))
                pending.push_back(n);
    }
}

} // namespace bvk

namespace {

// The cell order: the 64-bit key (x << 32) ^ y with y sign-extended, compared signed.
int64_t cellKey(int32_t x, int32_t y)
{
    return int64_t((uint64_t(int64_t(x)) << 32) ^ uint64_t(int64_t(y)));
}

// One run of cells of the inside, on one row.
struct CellSpan
{
    // Both ends belong to the run, with from <= to.
    int32_t row, from, to;
};

struct CellSampler
{
    std::vector<Point<2, int>>& points;
    float inv;

    int32_t index(int32_t v) const { return gf_truncToInt32(float(v) * inv); }

    void add(int32_t x, int32_t y) const { points.emplace_back(index(x), index(y)); }

    // Both ends, then points every step along x and every step along y, the parameter
    // accumulated in single precision.
    void edge(const Point<2, int>& p, const Point<2, int>& q, int step) const
    {
        add(p.x, p.y);
        add(q.x, q.y);
        const int64_t dx = int64_t(q.x) - p.x, dy = int64_t(q.y) - p.y;
        const auto walk = [&](int64_t extent) {
            // The second test also covers an extent of 0, which would otherwise divide by zero. A
            // step of 0, from a cell size below 1, leaves just the two ends.
            if (step <= 0 || step >= std::llabs(extent))
                return;
            // An extent of 100 with step 30 gives dt = 0.3 and points at 0.3, 0.6 and 0.9.
            const float dt = float(step) / float(std::llabs(extent));
            // Far below the float step of t the sum would stop growing.
            for (float t = dt; t < 1.0f; t += dt) {
                add(p.x + gf_truncToInt32(float(dx) * t), p.y + gf_truncToInt32(float(dy) * t));
                if (t + dt == t)
                    break;
            }
        };
        walk(dx);
        walk(dy);
    }

    void polyline(const bvk::Polyline<2, int>& line, int step) const
    {
        const std::vector<Point<2, int>>& pts = line.points;
        if (pts.size() < (line.isClosed() ? 3u : 2u))
            return;
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            edge(pts[i], pts[i + 1], step);
        if (line.isClosed())
            edge(pts.front(), pts.back(), step);
    }
};

// Sparse cells: every cell's key, sorted and made unique.
void appendSorted(std::vector<Point<2, int>>& cells, const std::vector<CellSpan>& spans,
                  const std::vector<Point<2, int>>& points)
{
    std::vector<int64_t> keys;
    keys.reserve(points.size());
    // The 64-bit counter lets a run ending at the largest int32_t finish.
    for (const CellSpan& s : spans)
        for (int64_t i = s.from; i <= s.to; ++i)
            keys.push_back(cellKey(int32_t(i), s.row));
    for (const Point<2, int>& p : points)
        keys.push_back(cellKey(p.x, p.y));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    cells.reserve(cells.size() + keys.size());
    for (int64_t key : keys) {
        // The low half is y itself; xoring with its sign extension again undoes the flip and
        // leaves x in the high half.
        const int32_t y = int32_t(uint32_t(uint64_t(key)));
        const int32_t x = int32_t(uint32_t((uint64_t(key) ^ uint64_t(int64_t(y))) >> 32));
        cells.emplace_back(x, y);
    }
}

// Dense cells: marked in a column-major map of the cells' box, then read out in key order.
// The key's high half is x for rows >= 0 and -x - 1 for rows < 0, its low half the row as
// unsigned: per high value, rows >= 0 upward, then negative rows upward.
void appendDense(std::vector<Point<2, int>>& cells, const std::vector<CellSpan>& spans,
                 const std::vector<Point<2, int>>& points, const Primitive<2, 2, int>& range, size_t listed)
{
    // listed counts repeated cells too, so it is an upper bound.
    cells.reserve(cells.size() + listed);
    const int64_t h = int64_t(range.y1) - range.y0 + 1;
    std::vector<uint8_t> map(size_t((int64_t(range.x1) - range.x0 + 1) * h), 0);
    // No bounds check: range must enclose every span and point. For x 0..2 and y -1..1, h is 3 and
    // cell (1, 0) is entry 4.
    const auto at = [&](int64_t x, int64_t y) -> uint8_t& { return map[size_t((x - range.x0) * h + (y - range.y0))]; };
    for (const CellSpan& s : spans)
        for (int64_t i = s.from; i <= s.to; ++i)
            at(i, s.row) = 1;
    for (const Point<2, int>& p : points)
        at(p.x, p.y) = 1;

    const auto column = [&](int64_t x, int64_t y0, int64_t y1) {
        for (int64_t y = y0; y <= y1; ++y)
            if (at(x, y))
                cells.emplace_back(int32_t(x), int32_t(y));
    };
    const bool upper = range.y1 >= 0, lower = range.y0 < 0;
    std::vector<std::pair<int64_t, int64_t>> highs;
    if (upper)
        highs.emplace_back(range.x0, range.x1);
    if (lower)
        highs.emplace_back(-int64_t(range.x1) - 1, -int64_t(range.x0) - 1);
    std::sort(highs.begin(), highs.end());
    // Overlapping ranges must be merged, or shared high values would be visited twice and their
    // cells listed twice. For x -1..1 with rows of both signs, -2..0 and -1..1 become -2..1; for x
    // 5..6 the ranges stay apart and the gap is skipped.
    if (highs.size() == 2 && highs[1].first <= highs[0].second + 1) {
        highs[0].second = std::max(highs[0].second, highs[1].second);
        highs.pop_back();
    }
    for (const auto& span : highs)
        for (int64_t k = span.first; k <= span.second; ++k) {
            if (upper && k >= range.x0 && k <= range.x1)
                column(k, std::max<int64_t>(range.y0, 0), range.y1);
            const int64_t x = -k - 1;
            if (lower && x >= range.x0 && x <= range.x1)
                column(x, range.y0, std::min<int64_t>(range.y1, -1));
        }
}

} // namespace

void gf_rasterizeContour(std::vector<Point<2, int>>& cells, const bvk::Contour<2, int>& contour, float cell)
{
    // Written as a negation so that a NaN cell size is refused as well.
    if (!(cell > 0.0f) || !contour.hasContent())
        return;
    // Truncating keeps the step no longer than a cell, 2 for 2.5; the cap keeps the conversion to
    // int in range.
    const int step = int(std::min(std::trunc(cell), float(INT_MAX / 2)));
    std::vector<Point<2, int>> points;
    const CellSampler sampler{points, 1.0f / cell};

    const Primitive<2, 2, int>& box = contour.box;
    int origin[2] = {0, 0};
    if (!box.isEmpty()) {
        // Centre of the box, summed in 64 bits: 0 to 101 gives 50.
        origin[0] = int(std::trunc(float(int64_t(box.x0) + box.x1) * 0.5f));
        origin[1] = int(std::trunc(float(int64_t(box.y0) + box.y1) * 0.5f));
    }
    bvk::ScanSegmentMap rowsOfLines;
    contour.rasterizeScan(rowsOfLines, 0.0, step, origin);
    std::vector<CellSpan> spans;
    for (const auto& line : rowsOfLines)
        for (const Primitive<2, 2, int>& s : line.second) {
            const int32_t a = sampler.index(s.x0), b = sampler.index(s.x1);
            spans.push_back({sampler.index(s.y0), std::min(a, b), std::max(a, b)});
        }

    // The outlines add cells that the inside spans may miss; cells found twice are made unique by
    // either append function.
    for (const bvk::Polygon<2, int>& polygon : contour.polygons) {
        sampler.polyline(polygon.outer, step);
        for (const bvk::Polyline<2, int>& hole : polygon.holes)
            sampler.polyline(hole, step);
    }
    for (const bvk::Polyline<2, int>& line : contour.lines)
        sampler.polyline(line, step);

    Primitive<2, 2, int> range;
    int64_t listed = int64_t(points.size());
    for (const CellSpan& s : spans) {
        range.extend(s.from, s.row);
        range.extend(s.to, s.row);
        listed += int64_t(s.to) - s.from + 1;
    }
    for (const Point<2, int>& p : points)
        range.extend(p);
    if (spans.empty() && points.empty())
        return;
    // A map of the cells' box is cheaper than sorting unless the cells are sparse in it.
    const double area = (double(range.x1) - range.x0 + 1) * (double(range.y1) - range.y0 + 1);
    // Both branches give the same cells in the same order, so the limit affects only cost. A 2000
    // x 2000 box, below 4194304 cells, is always mapped; 10000 x 10000 is mapped from 12.5 million
    // listed cells on.
    if (area <= std::max(double(1 << 22), 8.0 * double(listed)))
        appendDense(cells, spans, points, range, size_t(listed));
    else
        appendSorted(cells, spans, points);
}
