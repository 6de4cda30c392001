#pragma once
// Occupancy rasters of the build platform shared by the packers: the settings record the panels
// fill, the working state of flat packing, the blocking functions that turn the platform's
// border, rim, corner pieces, bolts and plate seams into blocked cells, the keep-out marks, the
// sizing of the packing area and the pools (free regions) parts are placed in.
//
// Rasters hold 0 free, 2 blocked and 1 for a member stamped during a trial; cell (x, y) is
// column x, row y, measured from the minimum corner of the platform box; mm become cells as
// int(length / cell + 0.001).
//
// Threads: everything runs on the background job thread; the placement workers only read
// PackEngineState (pools, sizes, angles) and the keep-out list while a trial runs.

#include "geometry/Point.h"
#include "geometry/Primitive.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

namespace bvk {

class Bench3D;
class PkflatParam;
struct PackGroup;
struct PackMember;
struct PackPlacement;
struct RasterGrid2D;

// The packing settings the panels write before every run.
struct PackSettings
{
    float sizeX = 0.f; // packing area from the platform's minimum corner, mm
    float sizeY = 0.f;
    float sizeZ = 0.f;         // height of the nesting volume, mm
    int32_t shape = 0;         // 0 rectangular area, else circular
    bool avoidBolts = true;    // keep parts off the platform bolts
    bool wholePlatform = true; // a multi-plate platform packed as one area
    bool byGroup = false;      // one packing group per selected part group
    bool fastMode = false;     // the first acceptable position wins
    // The parameter set each packing mode used last, restored when the mode is chosen again.
    QString flatParamName;
    QString nestParamName;

    static PackSettings& instance();
    // The panel's two size boxes: a size below 0.001 in magnitude is the whole plate grid's
    // extent ((gap + size) x count - gap) of the current platform along that axis.
    void setArea(float x, float y);
};

// One connected free region of a raster.
struct PackPool
{
    int32_t key = 0;
    std::vector<Point<2, int>> cells;
    Primitive<2, 2, int> box; // min and max cell of cells
};

// The working state of flat packing, one run at a time. The keep-out marks are the geometry
// layer's list (gf_packKeepOuts), which gf_setPackCell fills.
struct PackEngineState
{
    float cell = 1.f; // raster cell edge, mm
    int32_t gridW = 0;
    int32_t gridH = 0;
    std::vector<float> angles; // rotations tried, radians; empty: rotation 0 only
    int32_t minInset = 1;      // cells
    int32_t inset = 1;         // band blocked along each group's area, cells
    int32_t tinyCells = 0;
    int32_t smallCells = 0;
    std::map<int32_t, PackPool> pools; // of the group being packed
    PackMember* currentMember = nullptr;
    bool firstOfGroup = false;
    const Bench3D* platform = nullptr;
    // Set when the inset cannot shrink any further although it is above minInset (a cell edge
    // above 2 mm): a member that fits nowhere is then given up instead of restarting the run.
    bool insetFinal = false;
    // Set by any step whose raster could not be allocated; the run then ends its attempt.
    std::atomic<bool> rasterFailed{false};

    static PackEngineState& instance();
};

// The process-wide flat packing parameters (set by PackFlat2D::setParam).
PkflatParam& gf_currentPkflatParam();

} // namespace bvk

using PackCells = std::vector<bvk::Point<2, int>>;

// Rebuilds the keep-out marks for a cell edge (mm): the platform's plate-gap marks in cells,
// truncated, only for a platform that is not single.
void gf_setPackCell(float cell);
// Fills the sizing fields of PackEngineState from the current settings, parameters and
// platform: angles, grid, tiny and small cells, minInset and the starting inset that leaves
// cover x totalArea (mm^2) inside the band.
bool gf_estimatePackArea(double smallestArea, double totalArea);
// inset := max(minInset, inset - int(2 / cell + 0.001)); true when it changed.
bool gf_shrinkPackInset();
// The free regions of the packing area, largest first (stable). False when the raster could
// not be allocated (out is then empty).
bool gf_buildPackPools(std::list<PackCells>& out);
// pools := the free regions of the group's area inside the inset band. False when the raster
// could not be allocated (no pools).
bool gf_preparePools(bvk::PackGroup& group);
// Replaces the placement's pool by the regions it left, under the lowest free keys.
void gf_splitUsedPool(bvk::PackGroup& group, bvk::PackPlacement& placement);

// Blocking functions; size is a raster's stored width and height, cells outside are ignored.
// size[0] x size[1] (one column and row more allocated) all 2, then cells 0.
bool gf_makePoolRaster(bvk::RasterGrid2D& out, const int32_t size[2], const PackCells& cells);
// The band of b cells along the four edges (b of 1 when b <= 0 or b reaches a side).
void gf_blockBorderBand(PackCells& out, const int32_t size[2], int32_t band);
void gf_blockBorderBand(bvk::RasterGrid2D& raster, int32_t band);
// The cells outside the disc of radius int(width / 2) - band about (int(width / 2), same).
void gf_roundRimCells(PackCells& out, const int32_t size[2], int32_t band);
void gf_roundRimCells(bvk::RasterGrid2D& raster, int32_t band);
// The cells the platform's corner pieces cover, shifted so that the smallest x and y are 0;
// false when there are none.
bool gf_cornerPieceCells(PackCells& out, float cell, const bvk::Bench3D* platform);
// The squares of the bolts, half-size the platform's bolt radius.
void gf_boltCells(PackCells& out, float cell, const bvk::Bench3D* platform, const int32_t size[2]);
// Whole rows and columns under the plate seams of a multi-plate platform.
void gf_seamCells(PackCells& out, float cell, const bvk::Bench3D* platform, const int32_t size[2]);
