/*
 * Lays a square grid of support columns under a part's footprint and gives them their top levels.
 * Fitting rasterises the footprint, drops cells that do not lie on the platform and enters the
 * rest in columns at level 0. Sampling then raises columns in parallel from the batch boxes, and
 * columns that got no height copy their nearest sampled neighbour. The cell list passed on to
 * sampling must be the one left by fitting. Apart from that, slanted members are tested against
 * the layer boxes, which have to be built first.
 */
#include "supports/SprtGrid_.h"
#include "supports/SprtPart_.h"

#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"
#include "geometry/RasterGrid2D.h"
#include "scene/Bench3D.h"
#include "supports/SupportFrame.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using bvk::SprtGrid_;
using bvk::SprtPart_;

// The origin and extent keep their values until the next fitGrid.
void SprtGrid_::clear()
{
    layerBoxes.clear();
    columns.clear();
    mesh.clear();
    glBuffer.release();
}

void SprtGrid_::keepCellsOnPlatform(std::vector<Cell>& cells, const float m[16], float platformStep)
{
    columns.clear();
    const Bench3D* bench = Bench3D::instance();
    size_t kept = 0;
    for (const Cell& c : cells) {
        const Point<2, float> p = cellPoint(c.i, c.j);
        // Column-major rotation and translation with z left out, so the cell is placed as a point
        // at height 0 of the support frame.
        const Point<2, float> q(m[0] * p.x + m[4] * p.y + m[12], m[1] * p.x + m[5] * p.y + m[13]);
        if (!bench->squareOnPlatform(q, platformStep))
            continue;
        columns[cellKey(c)] = 0;
        // Kept cells move forward over dropped ones; kept never passes the cell being read, so no
        // unread cell is overwritten.
        cells[kept++] = c;
    }
    cells.resize(kept);
}

void SprtGrid_::buildLayerBoxes(const std::map<int, Contour<2, int>>& layers, bool bothDirections)
{
    const int at[2] = {int(origin[0] * 1000.0f), int(origin[1] * 1000.0f)};
    ::buildLayerBoxes(layerBoxes, layers, at, bothDirections);
}

bool SprtGrid_::blockedBetween(const Point<3, float>& upper, const Point<3, float>& lower, int zLimit, int r0,
                               int r1) const
{
    const int zu = int(upper.z * 1000.0f), zl = int(lower.z * 1000.0f);
    const int ux = int(upper.x * 1000.0f), uy = int(upper.y * 1000.0f);
    const int lx = int(lower.x * 1000.0f), ly = int(lower.y * 1000.0f);
    const int64_t r0sq = int64_t(r0) * r0;
    for (auto it = layerBoxes.upper_bound(zl); it != layerBoxes.end(); ++it) {
        const auto& layer = *it;
        const int a = layer.first;
        if (a >= zu)
            break;
        // Goes from 0 at the upper end to 1 at the lower. Only layers strictly between zl and zu
        // get here, so the divisor is positive. With zu 10000, zl 4000 and a layer at 7000, f is
        // 0.5, and half-widths of 200 and 600 give g = 400.
        const double f = double(zu - a) / double(zu - zl);
        const int ax = ux + int(double(lx - ux) * f);
        const int ay = uy + int(double(ly - uy) * f);
        // 64 bits, because a shift of 50 mm is 50000 here and its square no longer fits an int.
        const int64_t dx = ax - ux, dy = ay - uy;
        // Near its upper end the member still lies in the pivot's own tip.
        if (a > zLimit && dx * dx + dy * dy < r0sq)
            continue;
        const int g = int(double(r1 - r0) * f + r0);
        if (layer.second.intersectsRect(ax - g, ay - g, ax + g, ay + g))
            return true;
    }
    return false;
}

void SprtPart_::initGrid(SprtGrid_& grid, float cellSize, float platformStep)
{
    std::vector<SprtGrid_::Cell> cells;
    fitGrid(grid, cells, int(cellSize * 1000.0f), platformStep);
    sampleGridHeights(&grid, cells);
}

void SprtPart_::fitGrid(SprtGrid_& grid, std::vector<SprtGrid_::Cell>& cells, int s, float platformStep)
{
    cells.clear();
    std::vector<Point<2, int>> raster;
    if (s > 0)
        gf_rasterizeContour(raster, footprint, float(s));
    int i0 = 0, j0 = 0, i1 = 0, j1 = 0;
    for (size_t k = 0; k < raster.size(); ++k) {
        const Point<2, int>& c = raster[k];
        i0 = k == 0 ? c.x : std::min(i0, c.x);
        j0 = k == 0 ? c.y : std::min(j0, c.y);
        i1 = k == 0 ? c.x : std::max(i1, c.x);
        j1 = k == 0 ? c.y : std::max(j1, c.y);
    }
    cells.reserve(raster.size());
    // Shifted to start at 0: fillMissingTops reads both halves of the column key as unsigned, so a
    // negative index would turn into a large one.
    for (const Point<2, int>& c : raster)
        cells.push_back({c.x - i0, c.y - j0});
    grid.extent[0] = i1 - i0;
    grid.extent[1] = j1 - j0;
    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    if (!footprint.box.isEmpty()) {
        bx0 = footprint.box.x0;
        by0 = footprint.box.y0;
        bx1 = footprint.box.x1;
        by1 = footprint.box.y1;
    }
    // The cell centres sit centred in the footprint's box.
    grid.origin[0] = float(double((bx1 - bx0) - int(double(grid.extent[0]) * s)) * 0.001 * 0.5 + bx0 * 0.001);
    // A box from 0 to 10500 with extent 4 and s = 2000 leaves 2500 over, so the first centre lies
    // 1.25 mm in.
    grid.origin[1] = float(double((by1 - by0) - int(double(grid.extent[1]) * s)) * 0.001 * 0.5 + by0 * 0.001);
    grid.keepCellsOnPlatform(cells, gf_supportContext().frame, platformStep);
}

void SprtGrid_::fillMissingTops()
{
    struct Sampled {
        int64_t i;
        int64_t j;
        int level;
    };
    // Collected before anything is filled, so a copied level never becomes the source for another
    // column.
    std::vector<Sampled> sampled;
    for (const auto& column : columns)
        if (column.second > 0) {
            const uint32_t key = uint32_t(column.first);
            sampled.push_back({int64_t(key >> 16 & 0xffffu), int64_t(key & 0xffffu), column.second});
        }
    if (sampled.empty())
        return;
    for (auto& column : columns) {
        if (column.second != 0)
            continue;
        const uint32_t key = uint32_t(column.first);
        const int64_t i = int64_t(key >> 16 & 0xffffu);
        const int64_t j = int64_t(key & 0xffffu);
        // Above any squared distance between two 16-bit index pairs, so the first sampled column
        // always replaces it.
        int64_t best = 0xffffffffffLL;
        int level = 0;
        for (const Sampled& s : sampled) {
            const int64_t d = (s.i - i) * (s.i - i) + (s.j - j) * (s.j - j);
            if (d < best) {
                best = d;
                level = s.level;
            }
        }
        column.second = level;
    }
}

void SprtPart_::sampleGridHeights(SprtGrid_* grid, std::vector<SprtGrid_::Cell>& cells)
{
    if (grid == nullptr)
        return;
    MultiTaskMP task;
    task.reset();
    // Items only read the batches and the grid's placement; the column write is shared.
    task.job = [&](int32_t k) {
        const SprtGrid_::Cell& c = cells[size_t(k)];
        const Point<2, float> p = grid->cellPoint(c.i, c.j);
        float h = 0.0f;
        for (const SprtBatch_* batch : batches) {
            const Primitive<3, 2, float>& b = batch->box;
            if (b.x0 <= p.x && p.x <= b.x1 && b.y0 <= p.y && p.y <= b.y1)
                h = std::max(h, b.z1);
        }
        // A column under no box, or only under boxes that end at or below 0.001, stays at 0 and is
        // left to fillMissingTops.
        if (h > 0.001f) {
            MutexGuard lock(resultMutex);
            grid->setColumnTop(c, h);
        }
    };
    std::vector<int> items(cells.size());
    for (size_t k = 0; k < items.size(); ++k)
        items[k] = int(k);
    // The job refers to locals of this function, so the run must be over before fillMissingTops
    // reads the columns.
    if (task.setItems(items))
        gf_runParallel(&task);
    grid->fillMissingTops();
}
