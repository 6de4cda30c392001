#pragma once

#include "geometry/Primitive.h"

#include <cstdint>
#include <map>
#include <vector>

namespace bvk {

template <int N, typename T>
struct Contour;
struct PackPlacement;

// One cell where two rasters hold the same value.
struct RasterCell
{
    int32_t x = 0;
    int32_t y = 0;
    int8_t value = 0;
};

// A raster of byte cells, rows[y][x]; 0 is free. Value 1 is the marker of collectBorder.
// An owning raster allocates and frees its rows; a viewing one (owner 0) only points at
// rows that another raster owns. Rows are reached through the row array so that they can be
// exchanged by pointer. One task at a time.
struct RasterGrid2D
{
    uint8_t** rows = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t owner = 1;

    RasterGrid2D() = default;
    ~RasterGrid2D() { release(); }
    RasterGrid2D(const RasterGrid2D&) = delete;
    RasterGrid2D& operator=(const RasterGrid2D&) = delete;
    RasterGrid2D(RasterGrid2D&& o) noexcept;
    RasterGrid2D& operator=(RasterGrid2D&& o) noexcept;

    // (w + 1) x (h + 1) zeroed cells; a viewing raster refuses. On failure the raster is empty.
    bool allocate(int w, int h);
    void release();
    // box := the points' bounding box; an owning raster is sized to it, the box moved to
    // (0, 0) and every point's cell set to value.
    void fromPoints(Primitive<2, 2, int>& box, const std::vector<Point<2, int>>& points, uint8_t value);
    // Cells outside the raster are skipped.
    void setCells(const std::vector<Point<2, int>>& cells, uint8_t value);
    void fill(uint8_t value);

    // other placed with its cell (0, 0) at offset: -1 when either has no rows, it does not
    // fit, its rectangle hits a keep-out mark or two set cells meet; else the number of
    // cells where exactly one of the two is set.
    int32_t overlapCount(const RasterGrid2D& other, const int32_t offset[2]) const;
    // Writes value under every set cell of other; false when either has no rows or it does
    // not fit. No keep-out test.
    bool stampAt(const RasterGrid2D& other, const int32_t offset[2], uint8_t value);
    // vertical: rows top to bottom; else every row reversed.
    void mirror(bool vertical);
    // The set cells of two mirror halves: rows 0 .. h/2 - 1 and h - 1 down to h - h/2 taken
    // in pairs (paired), or per row the columns from both ends; a middle row or column
    // belongs to neither.
    void collectCells(std::vector<Point<2, int>>& first, std::vector<Point<2, int>>& second, bool paired) const;
    // Where both rasters hold the same value, zero included, over their common extent.
    void collectEqualCells(std::vector<RasterCell>& out, const RasterGrid2D& other) const;
    int32_t countInColumns(uint8_t value, int first, int last) const;
    int32_t countInRows(uint8_t value, int first, int last) const;
    // The 4-connected free regions met from the inner cells, row by row, under keys 1, 2, ...
    // Afterwards every cell holding 1 is 0.
    void collectBorder(std::map<int32_t, std::vector<Point<2, int>>>& regions);
    // Writes 1 into the free region from (x, y) down its column, each cell followed by its
    // left, right and upper neighbours' regions, appending cells in that order. Cells outside
    // the raster are not free.
    void floodFill(int x, int y, std::vector<Point<2, int>>& out);
    // On a pool raster (2 outside the pool, 0 inside): the member's best position inside
    // poolBox by overlapCount, x from the right leftwards, y upwards, the earlier position
    // keeping a tie; firstFit takes the first usable one. On success the member is stamped
    // with 1 and out gets x, y, fill and the free regions left beside it (collectBorder then
    // clears the stamp); false when no position scores above 0. Defined in PackPlacement.cpp.
    bool searchPlacement(PackPlacement& out, const RasterGrid2D& member, const Primitive<2, 2, int>& poolBox,
                         bool firstFit);

private:
    bool fits(const RasterGrid2D& other, const int32_t offset[2]) const;
};

} // namespace bvk

// height rows of width zeroed bytes; null when either is not positive or memory is short.
uint8_t** gf_allocRows(int width, int height);
void gf_freeRows(uint8_t** rows, int height);
// The cells where exactly one of two rows of n bytes is set; -1 as soon as both are.
int32_t gf_rowOverlap(const uint8_t* a, const uint8_t* b, int32_t n);
// value into dst wherever src is set.
void gf_stampRow(uint8_t* dst, const uint8_t* src, int32_t n, uint8_t value);

// Appends, once each in key order, the cells (trunc(x / cell), trunc(y / cell)) that the
// contour covers: its inside on rows through the box centre, and its outlines sampled at
// the cell size. cell is in micrometres.
void gf_rasterizeContour(std::vector<bvk::Point<2, int>>& cells, const bvk::Contour<2, int>& contour, float cell);
