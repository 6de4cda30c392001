/*
 * Turns the platform's dimensions and obstacles into a 2D cell raster and derives from it the
 * pools of cells that packing places parts in. gf_estimatePackArea must run first, because it
 * stores the cell size, grid size, rotation angles and border inset in the shared PackEngineState
 * that the pool builders read. gf_buildPackPools lists the regions of the whole platform,
 * gf_preparePools turns one group's area into keyed pools, and gf_splitUsedPool swaps a used pool
 * for what its placement left free. The blocking helpers share one convention: 2 is a blocked
 * cell, 0 a free one.
 */
#include "operations/PackRasters.h"

#include "geometry/Contour.h"
#include "geometry/PackKeepOut.h"
#include "geometry/PackPlacement.h"
#include "geometry/Polyline.h"
#include "geometry/RasterGrid2D.h"
#include "operations/PackSearch.h"
#include "params/BenchParam.h"
#include "params/PackParams.h"
#include "scene/Bench3D.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using bvk::Bench3D;
using bvk::PackEngineState;
using bvk::PackSettings;
using bvk::Point;
using bvk::RasterGrid2D;

namespace bvk {

PackSettings& PackSettings::instance()
{
    static PackSettings settings;
    return settings;
}

// A size below 0.001 in magnitude means the whole platform, as long as bench parameters exist;
// otherwise the value is kept as given. There is one gap fewer than there are units, hence the
// subtraction: 3 units of 100 with a gap of 2 give 102 * 3 - 2 = 304.
void PackSettings::setArea(float x, float y)
{
    const BenchParam* p = currentBenchParam;
    const auto grid = [](float gap, float size, int32_t count) { return (gap + size) * float(count) - gap; };
    sizeX = (std::fabs(x) < 0.001f && p) ? grid(p->gapX, p->sizeX, p->numX) : x;
    sizeY = (std::fabs(y) < 0.001f && p) ? grid(p->gapY, p->sizeY, p->numY) : y;
}

PackEngineState& PackEngineState::instance()
{
    static PackEngineState state;
    return state;
}

PkflatParam& gf_currentPkflatParam()
{
    static PkflatParam param;
    return param;
}

} // namespace bvk

namespace {

// mm from the platform's minimum corner to cells, as every blocking function converts.
int32_t cellOf(double mm, double min, float cell)
{
    // The 0.001 keeps a quotient that rounding left just under a whole number in its proper cell:
    // 2.9999 becomes 3, not 2.
    return gf_truncToInt32((mm - min) / cell + 0.001);
}

bvk::Primitive<3, 2, float> platformBox()
{
    return bvk::currentBenchParam ? bvk::currentBenchParam->box() : bvk::Primitive<3, 2, float>();
}

const Bench3D* platformOf(const PackEngineState& state)
{
    return state.platform ? state.platform : Bench3D::instance();
}

// A band that leaves nothing inside falls back to one cell.
int32_t usableBand(int32_t band, const int32_t size[2])
{
    return (band <= 0 || band >= size[0] || band >= size[1]) ? 1 : band;
}

void blockCells(RasterGrid2D& raster, const PackCells& cells)
{
    raster.setCells(cells, 2);
}

} // namespace

// Rebuilds the shared keep-out list in cells for the given cell edge, which must not be 0. The old
// marks go first, so a missing or single bench leaves the list empty.
void gf_setPackCell(float cell)
{
    std::vector<bvk::PackKeepOut>& marks = gf_packKeepOuts();
    marks.clear();
    const bvk::BenchParam* param = bvk::currentBenchParam;
    if (!param || param->single)
        return;
    const bvk::Primitive<3, 2, float> box = param->box();
    const float inv = 1.0f / cell;
    const auto toCell = [&](float x, float y) {
        return Point<2, int>(gf_truncToInt32((x - box.x0) * inv), gf_truncToInt32((y - box.y0) * inv));
    };
    Bench3D* bench = Bench3D::instance();
    auto lock = bench->readLock();
    for (const bvk::BenchBand& band : bench->bands) {
        bvk::PackKeepOut mark;
        // The two edges fill four points: edge 0 goes to p[0] and p[1], edge 1 to p[2] and p[3].
        for (int k = 0; k < 2; ++k) {
            const bvk::Segment2f& s = band.edges[k];
            mark.p[2 * k] = toCell(s.x0, s.y0);
            mark.p[2 * k + 1] = toCell(s.x1, s.y1);
        }
        marks.push_back(mark);
    }
}

// Areas are in square mm. False only when there is no platform; the grid, thresholds and inset
// then keep their previous values.
bool gf_estimatePackArea(double smallestArea, double totalArea)
{
    PackEngineState& state = PackEngineState::instance();
    state.platform = Bench3D::instance();
    if (!state.platform)
        return false;
    const bvk::PkflatParam& p = bvk::gf_currentPkflatParam();
    const PackSettings& s = PackSettings::instance();
    const float cell = p.dist;
    state.cell = cell;

    state.angles.clear();
    const float step = float(p.angle) * 0.01745329252f;
    // A step of 0 would divide by zero; the angle list then stays empty.
    if (step != 0.f) {
        const int n = gf_truncToInt32(6.2831853072 / step);
        for (int i = 0; i < n; ++i)
            state.angles.push_back(float(i) * step);
    }

    // Only whole cells count, so a remainder at the far edge is left out of the grid; a negative
    // size gives 0.
    state.gridW = std::max(0, gf_truncToInt32(s.sizeX / cell + 0.001));
    state.gridH = std::max(0, gf_truncToInt32(s.sizeY / cell + 0.001));
    // Cells per square mm, which turns areas into cell counts. With a cell of 0.5 it is 4, so a
    // smallest area of 100 gives 400 * 1.11 = 444 for smallCells.
    const double perArea = 1.0 / (double(cell) * cell);
    state.tinyCells = gf_truncToInt32(p.tiny * perArea);
    state.smallCells = gf_truncToInt32(perArea * smallestArea * 1.11);
    state.minInset = std::max(1, gf_truncToInt32(p.margin / cell + 0.001));

    const double area = double(p.cover) * totalArea;
    double inset = 0;
    const bvk::BenchParam* bench = bvk::currentBenchParam;
    if (!bench || bench->shape == 0) {
        // Smaller root of (sizeX - 2i)(sizeY - 2i) = area, the band width that leaves just the
        // wanted area inside. For 200 x 100 and an area of 14400, t is 150, the root is 130 and
        // the inset 10. An area above the full rectangle makes the inset negative, and the max
        // below then picks minInset.
        const double t = (double(s.sizeX) + s.sizeY) / 2;
        inset = (t - std::sqrt(t * t - (double(s.sizeX) * s.sizeY - area))) / 2;
    } else {
        // Same idea for a disc: the platform's radius less the radius of a circle with the wanted
        // area.
        inset = s.sizeX / 2.0 - std::sqrt(area / 3.1415926536);
    }
    // The root of a negative number: the parts need more than the area, use the narrowest band.
    state.inset = std::isfinite(inset) ? std::max(state.minInset, gf_truncToInt32(inset / cell + 0.001))
                                       : state.minInset;
    return true;
}

// Narrows the band by 2 mm worth of cells, 4 cells at a cell of 0.5, but never below minInset.
// False means the inset did not change, so repeating the call gains nothing.
bool gf_shrinkPackInset()
{
    PackEngineState& state = PackEngineState::instance();
    const int32_t before = state.inset;
    state.inset = std::max(state.minInset, before - gf_truncToInt32(2.0 / state.cell + 0.001));
    return state.inset != before;
}

// False only when the raster cannot be allocated, which rasterFailed also records. The border here
// is minInset; the wider estimated inset is applied later, per group, in gf_preparePools.
bool gf_buildPackPools(std::list<PackCells>& out)
{
    out.clear();
    PackEngineState& state = PackEngineState::instance();
    const PackSettings& s = PackSettings::instance();
    const Bench3D* platform = platformOf(state);
    RasterGrid2D r;
    if (!r.allocate(state.gridW, state.gridH)) {
        state.rasterFailed = true;
        return false;
    }
    const int32_t size[2] = {r.width, r.height};
    PackCells cells;
    if (s.avoidBolts) {
        gf_boltCells(cells, state.cell, platform, size);
        blockCells(r, cells);
    }
    if (s.shape == 0) {
        gf_blockBorderBand(r, state.minInset);
        if (gf_cornerPieceCells(cells, state.cell, platform))
            blockCells(r, cells);
    } else {
        gf_roundRimCells(r, state.minInset);
    }
    // Seams are blocked only when parts may not lie across the units of the platform.
    if (!s.wholePlatform) {
        gf_seamCells(cells, state.cell, platform, size);
        blockCells(r, cells);
    }
    std::map<int32_t, PackCells> regions;
    r.collectBorder(regions);
    for (auto& region : regions)
        out.push_back(std::move(region.second));
    // Largest region first; list sort is stable, so regions of equal size stay in key order.
    if (out.size() >= 2)
        out.sort([](const PackCells& a, const PackCells& b) { return a.size() > b.size(); });
    return true;
}

// Rebuilds state.pools from scratch for one group, so pools of an earlier group are lost. An empty
// area succeeds with no pools. The raster starts with only the group's cells free, then the band
// of state.inset is cut off, which is why a call after gf_shrinkPackInset can yield larger pools.
bool gf_preparePools(bvk::PackGroup& group)
{
    PackEngineState& state = PackEngineState::instance();
    state.pools.clear();
    if (group.area.empty())
        return true;
    RasterGrid2D r;
    const int32_t size[2] = {state.gridW, state.gridH};
    if (!gf_makePoolRaster(r, size, group.area)) {
        state.rasterFailed = true;
        return false;
    }
    // Here the platform's own shape decides; the settings' shape only shapes the whole area.
    if (bvk::currentBenchParam && bvk::currentBenchParam->shape != 0)
        gf_roundRimCells(r, state.inset);
    else
        gf_blockBorderBand(r, state.inset);
    std::map<int32_t, PackCells> regions;
    r.collectBorder(regions);
    for (auto& region : regions) {
        bvk::PackPool& pool = state.pools[region.first];
        pool.key = region.first;
        pool.cells = std::move(region.second);
        for (const Point<2, int>& c : pool.cells)
            pool.box.extend(c);
    }
    return true;
}

// Each remaining region gets the lowest unused key from 1 up. The used pool is erased last, so its
// key is not handed out during this call: with pools 1, 2, 3 and pool 2 used, two regions become 4
// and 5. References to the used pool are invalid afterwards.
void gf_splitUsedPool(bvk::PackGroup&, bvk::PackPlacement& placement)
{
    std::map<int32_t, bvk::PackPool>& pools = PackEngineState::instance().pools;
    for (auto& region : placement.freeRegions) {
        int32_t key = 1;
        while (pools.count(key))
            ++key;
        bvk::PackPool& pool = pools[key];
        pool.key = key;
        pool.cells = std::move(region.second);
        for (const Point<2, int>& c : pool.cells)
            pool.box.extend(c);
    }
    pools.erase(placement.poolKey);
    // Resetting the placement keeps a repeated call from adding the same regions again; they were
    // moved out above.
    placement.poolKey = -1;
    placement.freeRegions.clear();
}

bool gf_makePoolRaster(RasterGrid2D& out, const int32_t size[2], const PackCells& cells)
{
    if (!out.allocate(size[0], size[1]))
        return false;
    // Block everything first, then free the listed cells; the reverse order would wipe them out.
    out.fill(2);
    out.setCells(cells, 0);
    return true;
}

// Lists the cells within band of any side, row by row. For 10 x 6 and a band of 2, columns 2 to 7
// of rows 2 and 3 stay out of the list.
void gf_blockBorderBand(PackCells& out, const int32_t size[2], int32_t band)
{
    out.clear();
    const int32_t w = size[0], h = size[1];
    if (w <= 0 || h <= 0)
        return;
    const int32_t b = usableBand(band, size);
    for (int32_t y = 0; y < h; ++y) {
        const bool wholeRow = y < b || y >= h - b;
        for (int32_t x = 0; x < w; ++x)
            if (wholeRow || x < b || x >= w - b)
                out.emplace_back(x, y);
    }
}

void gf_blockBorderBand(RasterGrid2D& raster, int32_t band)
{
    const int32_t size[2] = {raster.width, raster.height};
    PackCells cells;
    gf_blockBorderBand(cells, size, band);
    blockCells(raster, cells);
}

void gf_roundRimCells(PackCells& out, const int32_t size[2], int32_t band)
{
    out.clear();
    const int32_t w = size[0], h = size[1];
    if (w <= 0 || h <= 0)
        return;
    // Centre and radius both come from the width, and the same centre serves the rows. With a
    // width of 10 and a band of 1, c is 5 and r is 4, so row 5 keeps columns 1 to 9. Squares are
    // compared in 64 bits, which avoids both a root and overflow.
    const int64_t c = int64_t(w * 0.5);
    const int64_t r = c - usableBand(band, size);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if ((c - y) * (c - y) + (c - x) * (c - x) > r * r)
                out.emplace_back(x, y);
}

void gf_roundRimCells(RasterGrid2D& raster, int32_t band)
{
    const int32_t size[2] = {raster.width, raster.height};
    PackCells cells;
    gf_roundRimCells(cells, size, band);
    blockCells(raster, cells);
}

// False means no platform or no corner pieces; true can still come with an empty list, for example
// when every outline has fewer than 3 points.
bool gf_cornerPieceCells(PackCells& out, float cell, const Bench3D* platform)
{
    out.clear();
    if (!platform)
        return false;
    bvk::Contour<2, int> pieces;
    {
        // The lock covers only the copying of the outlines; rasterizing works on the copy.
        auto lock = platform->readLock();
        if (platform->corners.empty())
            return false;
        for (const bvk::BenchCorner& corner : platform->corners) {
            if (corner.cutRegion.size() < 3)
                continue;
            bvk::Path64 path;
            for (const Point<2, float>& p : corner.cutRegion)
                path.emplace_back(gf_truncToInt32(double(p.x) * 1000), gf_truncToInt32(double(p.y) * 1000));
            pieces.addOuterPath(path);
        }
    }
    // Outlines and cell edge are scaled by the same 1000, so a cell of 0.5 becomes 500 in the
    // outlines' integer units.
    gf_rasterizeContour(out, pieces, float(gf_truncToInt32(double(cell) * 1000)));
    if (out.empty())
        return true;
    int32_t minX = out.front().x, minY = out.front().y;
    for (const Point<2, int>& c : out) {
        minX = std::min(minX, c.x);
        minY = std::min(minY, c.y);
    }
    // Shifts the cells so that the lowest column and row used by the pieces become 0, the raster's
    // own origin.
    for (Point<2, int>& c : out) {
        c.x -= minX;
        c.y -= minY;
    }
    return true;
}

void gf_boltCells(PackCells& out, float cell, const Bench3D* platform, const int32_t size[2])
{
    out.clear();
    const bvk::BenchParam* param = bvk::currentBenchParam;
    if (!platform || !param)
        return;
    const bvk::Primitive<3, 2, float> box = platformBox();
    auto lock = platform->readLock();
    for (const bvk::BenchBolt& bolt : platform->bolts) {
        const bvk::Primitive<2, 2, float> sq = gf_squareAround(bolt.position, param->radius);
        // Clamping to the grid keeps a bolt near the edge from yielding cells outside the raster;
        // one wholly outside gives an empty range.
        const int32_t y0 = std::max(0, cellOf(sq.y0, box.y0, cell));
        const int32_t y1 = std::min(cellOf(sq.y1, box.y0, cell), size[1] - 1);
        const int32_t x0 = std::max(0, cellOf(sq.x0, box.x0, cell));
        const int32_t x1 = std::min(cellOf(sq.x1, box.x0, cell), size[0] - 1);
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                out.emplace_back(x, y);
    }
}

void gf_seamCells(PackCells& out, float cell, const Bench3D* platform, const int32_t size[2])
{
    out.clear();
    const bvk::BenchParam* param = bvk::currentBenchParam;
    // A sum below 3 covers the single 1 x 1 unit, which has no seam inside.
    if (!platform || !param || std::llabs(param->numX) + std::llabs(param->numY) < 3)
        return;
    const bvk::Primitive<3, 2, float> box = platformBox();
    auto lock = platform->readLock();
    for (const bvk::Segment2f& s : platform->boundaryLines) {
        if (std::fabs(s.y0 - s.y1) < 0.005f) {
            const int32_t row = cellOf(s.y0, box.y0, cell);
            if (row >= 0 && row < size[1])
                for (int32_t x = 0; x < size[0]; ++x)
                    out.emplace_back(x, row);
        } else if (std::fabs(s.x0 - s.x1) < 0.005f) {
            const int32_t column = cellOf(s.x0, box.x0, cell);
            if (column >= 0 && column < size[0])
                for (int32_t y = 0; y < size[1]; ++y)
                    out.emplace_back(column, y);
        }
    }
}
