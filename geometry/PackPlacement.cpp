/*
 * Finds where a member raster fits best in a pool raster and ranks such results. searchPlacement
 * scores positions, writes the winner to out, stamps the member into the pool and collects the
 * free regions. With rasterBox set, measureWaste turns those regions into waste shares, and
 * isBetter compares candidates. A successful search changes the pool raster, so a further trial on
 * the unstamped pool needs a copy or an undo.
 */
#include "geometry/PackPlacement.h"

#include "geometry/RasterGrid2D.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace bvk {

void PackPlacement::reset()
{
    fill = 0.f;
    regions = 0;
    smallWaste = 0.f;
    tinyWaste = 0.f;
    poolKey = -1;
    angle = 0.f;
    x = kUnplaced;
    y = 0;
    rasterBox.reset();
    frame = Point<2, int>();
    freeRegions.clear();
}

void PackPlacement::swap(PackPlacement& o) noexcept
{
    std::swap(fill, o.fill);
    std::swap(regions, o.regions);
    std::swap(smallWaste, o.smallWaste);
    std::swap(tinyWaste, o.tinyWaste);
    std::swap(poolKey, o.poolKey);
    std::swap(angle, o.angle);
    std::swap(x, o.x);
    std::swap(y, o.y);
    std::swap(rasterBox, o.rasterBox);
    std::swap(frame, o.frame);
    freeRegions.swap(o.freeRegions);
}

bool PackPlacement::isBetter(const PackPlacement& b) const
{
    // An unplaced result is never better, not even than another unplaced one.
    if (!placed())
        return false;
    if (!b.placed())
        return true;
    // Fills of 0.5000 and 0.5004 tie here, and smallWaste decides.
    if (std::fabs(fill - b.fill) >= 0.001f)
        return fill > b.fill;
    if (std::fabs(smallWaste - b.smallWaste) >= 0.001f)
        return smallWaste < b.smallWaste;
    if (std::fabs(tinyWaste - b.tinyWaste) >= 0.001f)
        return tinyWaste > b.tinyWaste;
    return regions > b.regions;
}

void PackPlacement::measureWaste(int32_t tinyCells, int32_t smallCells)
{
    regions = int32_t(freeRegions.size());
    smallWaste = 0.f;
    tinyWaste = 0.f;
    const float area =
        rasterBox.isEmpty() ? 0.f : float(rasterBox.x1 - rasterBox.x0) * float(rasterBox.y1 - rasterBox.y0);
    // A region can count in both sums: with area 100, tinyCells 4 and smallCells 10, one of 3
    // cells adds 0.03 to each, one of 8 cells adds 0.08 to smallWaste alone.
    for (const auto& region : freeRegions) {
        const int64_t c = int64_t(region.second.size());
        const float share = float(c) / area;
        if (c <= tinyCells)
            tinyWaste += share;
        if (c <= smallCells)
            smallWaste += share;
    }
}

namespace {

// Counts of set cells over every rectangle in O(1): sums[(y + 1) * (w + 1) + x + 1] holds the
// set cells of rows 0 .. y and columns 0 .. x.
struct SetCellSums
{
    int32_t w = 0;
    std::vector<int32_t> sums;

    explicit SetCellSums(const RasterGrid2D& r) : w(r.width), sums(size_t(r.width + 1) * size_t(r.height + 1), 0)
    {
        for (int y = 0; y < r.height; ++y) {
            int32_t row = 0;
            for (int x = 0; x < r.width; ++x) {
                row += r.rows[y][x] != 0 ? 1 : 0;
                // row covers this row up to x and the entry above covers the rows before it. The
                // zero first row and column spare rect() any edge test.
                at(x + 1, y + 1) = at(x + 1, y) + row;
            }
        }
    }
    int32_t& at(int x, int y) { return sums[size_t(y) * size_t(w + 1) + size_t(x)]; }
    int32_t rect(int x, int y, int cw, int ch)
    {
        // The part above and to the left is subtracted twice, so it is added back once.
        return at(x + cw, y + ch) - at(x, y + ch) - at(x + cw, y) + at(x, y);
    }
};

int32_t setCellCount(const RasterGrid2D& r)
{
    int32_t n = 0;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            n += r.rows[y][x] != 0 ? 1 : 0;
    return n;
}

} // namespace

bool RasterGrid2D::searchPlacement(PackPlacement& out, const RasterGrid2D& member, const Primitive<2, 2, int>& poolBox,
                                   bool firstFit)
{
    // This also clears poolKey, angle, rasterBox and frame, so a caller sets them after the
    // search.
    out.reset();
    if (!rows || !member.rows || poolBox.isEmpty())
        return false;
    const int w = member.width, h = member.height;
    const int64_t xStart = std::min<int64_t>(int64_t(poolBox.x1) - w, width - 2);
    const int64_t xEnd = std::max(poolBox.x0, 1);
    const int64_t yStart = std::max(poolBox.y0, 1);
    const int64_t yEnd = std::min<int64_t>(int64_t(poolBox.y1) - h, height - 2);
    if (xStart < xEnd || yEnd < yStart)
        return false;
    // A free position scores the member's own cells plus the set pool cells its rectangle
    // covers, which the sums give at once; the full overlap test (collision, keep-outs) runs
    // only where that score could win, so the result is that of testing every position.
    const int32_t own = setCellCount(member);
    // A snapshot of the pool before stampAt; it does not follow later changes.
    SetCellSums sums(*this);
    int32_t best = 0;
    bool done = false;
    for (int64_t x = xStart; x >= xEnd && !done; --x) {
        for (int64_t y = yStart; y <= yEnd; ++y) {
            // The bounds above hold the member inside poolBox but not inside the raster; without
            // this test rect() could read past the sums.
            if (int64_t(x) + w > width || int64_t(y) + h > height)
                continue;
            if (own + sums.rect(int(x), int(y), w, h) <= best)
                continue;
            const int32_t offset[2] = {int32_t(x), int32_t(y)};
            const int32_t v = overlapCount(member, offset);
            // Strictly higher only, so among equal scores the first one met stays: the largest x,
            // then the smallest y.
            if (v > best) {
                best = v;
                out.x = int32_t(x);
                out.y = int32_t(y);
                if (firstFit) {
                    done = true;
                    break;
                }
            }
        }
    }
    if (best <= 0) {
        out.x = PackPlacement::kUnplaced;
        out.y = 0;
        return false;
    }
    out.fill = float(best) / (float(h) * float(w));
    const int32_t offset[2] = {out.x, out.y};
    stampAt(member, offset, 1);
    collectBorder(out.freeRegions);
    return true;
}

} // namespace bvk
