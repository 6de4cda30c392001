#pragma once

#include "geometry/Primitive.h"
#include "geometry/SliceLayers2D.h"
#include "geometry/TriangleSoup.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class QMutex;

namespace bvk {

template <int N, typename T>
struct Contour;
class CgalMeshDistance;

// A dense grid of byte cells, cells[z][y][x]; 0 is empty. Cell (x, y, z) stands for the
// point origin + voxel (x, y, z); the surface puts x and y on the layer rasteriser's cell
// frame instead (the origin truncated to whole cells, as the layer shift is). Each slice is
// an array of row pointers into one block of sizeX x sizeY bytes. The remesher uses the
// process-wide grid (one remesh at a time); 3D nesting keeps grids of its own.
struct VoxelGrid3D
{
    // One cube corner for marching cubes: its cell and the cell's byte.
    struct Corner
    {
        int32_t x, y, z;
        uint8_t value;
    };

    uint8_t*** cells = nullptr;
    int32_t sizeX = 0;
    int32_t sizeY = 0;
    int32_t sizeZ = 0;
    TriangleSoup triangles;
    Point<3, float> origin;
    float voxel = 0.0f;

    VoxelGrid3D() = default;
    ~VoxelGrid3D() { release(); }
    VoxelGrid3D(const VoxelGrid3D&) = delete;
    VoxelGrid3D& operator=(const VoxelGrid3D&) = delete;

    static VoxelGrid3D& instance();
    // Held by a user of instance() from sizing to surfacing: one user of the grid at a time.
    static QMutex& instanceMutex();

    // (nx + 1) x (ny + 1) x (nz + 1) zeroed cells; a size outside 1 .. INT32_MAX or a failed
    // allocation leaves the grid empty and gives false.
    bool allocate(int nx, int ny, int nz);
    void release();
    // Cells and sizes only.
    void swap(VoxelGrid3D& other) noexcept;
    // origin := the box minimum; extent / voxel + margin cells per axis (margin alone for an
    // empty box). False, with an empty grid, when that fails or the voxel is not positive.
    bool resizeToBox(const Primitive<3, 2, float>& box, int margin);
    // box := the points' bounding box; the grid is sized to it, the box moved to the origin
    // and every point's cell set to value.
    void fromPoints(Primitive<3, 2, int>& box, const std::vector<Point<3, int>>& points, uint8_t value);
    // other placed with its cell (0, 0, 0) at offset: -1 when it does not fit or two occupied
    // cells meet, else the number of cells where exactly one of the two is occupied.
    int32_t overlapCount(const VoxelGrid3D& other, const int32_t offset[3]) const;
    // Writes value under every occupied cell of other; false when either has no cells or it
    // does not fit.
    bool stampAt(const VoxelGrid3D& other, const int32_t offset[3], uint8_t value);

    // The contour's cells (micrometres, cell size in micrometres) shifted into this grid's
    // frame; the result is the grid slice of height z (micrometres), -1 without geometry.
    int32_t rasterizeLayer(std::vector<Point<2, int>>& out, const Contour<2, int>& contour, int32_t z,
                           float cell) const;
    // Sets the listed cells of slice row to 1; cells and rows outside the grid are ignored.
    // Parallel callers hold resultMutex.
    void markCells(const std::vector<Point<2, int>>& list, int32_t row);
    // Marching cubes over the whole grid in parallel, one task per slice; out receives the
    // triangles in slice order (old content dropped) and the cells are released.
    void fillLayers(TriangleSoup& out);
    // Where the surface places cell (0, 0, 0): cell (x, y, z) stands for the point
    // surfaceBase() + voxel (x, y, z).
    Point<3, float> surfaceBase() const;
    // Appends the triangles of the cubes between slices a and a + 1, column by column.
    void polygonizeSlice(int32_t a, TriangleSoup& out) const;

private:
    bool fits(const VoxelGrid3D& other, const int32_t offset[3]) const;
};

} // namespace bvk

// Appends the triangles of one cube to out; false when it has none.
bool marchingCubesCell(const bvk::VoxelGrid3D& grid, bvk::TriangleSoup& out, const bvk::VoxelGrid3D::Corner corners[8]);

// A closed soup around the stack's layers at the voxel size (millimetres): gf_voxelizeLayers,
// then marching cubes. Empty for an empty stack or a grid that cannot be sized. Uses the
// process-wide grid: one remesh at a time.
void gf_voxelRemeshLayers(const std::map<int, bvk::SliceLayers2D::Layer>& layers, bvk::TriangleSoup& out,
                          float voxel);
// The layer stage: the process-wide grid sized to the stack's box grown by 1.5 voxels plus a
// margin cell, then every layer united and rasterised into its slice in parallel. False,
// with nothing marked, when the grid cannot be sized.
bool gf_voxelizeLayers(const std::map<int, bvk::SliceLayers2D::Layer>& layers, float voxel);
// One layer task: the layer of that id united, rasterised and its cells marked under
// resultMutex. markedSlices (one flag per grid slice, read and written under the same lock)
// tells which slices some layer has marked already.
void gf_voxelizeLayer(const std::map<int, bvk::SliceLayers2D::Layer>& layers, bvk::VoxelGrid3D& grid, float voxel,
                      int id, std::vector<uint8_t>& markedSlices);

// Sets to 1 every cell of the grid whose point (surfaceBase() + voxel (x, y, z)) lies inside the
// closed surface and at least depth from it; leaves the others. The grid is walked as an octree
// in parallel blocks: the distance is 1-Lipschitz, so one query at a block's centre settles a
// block whose every point lies nearer than depth, or deeper, or which the surface cannot
// reach; queries are made one per cell only near the level. False, nothing set, for a grid
// without cells or a depth that is not positive and finite. The blocks are handed out while the
// operation's cancel is clear; done, when given, hears (blocks finished, blocks) after each.
bool gf_markDeepCells(bvk::VoxelGrid3D& grid, const bvk::CgalMeshDistance& surface, double depth,
                      const std::function<void(int64_t, int64_t)>& done = {});

// The item lists of parallel tasks: a, a + 1, ..., b - 1 (empty when b <= a).
std::vector<int> gf_makeIndexRange(int a, int b);
void gf_fillIndexRange(std::vector<int>& list, int a, int b);
