#include "geometry/VoxelGrid3D.h"

#include "foundation/MemoryHints.h"
#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"
#include "external/cgal/CgalMeshDistance.h"
#include "geometry/Contour.h"
#include "geometry/MarchingCubesTables.h"
#include "geometry/RasterGrid2D.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

using bvk::Contour;
using bvk::Point;
using bvk::Primitive;
using bvk::TriangleSoup;
using bvk::VoxelGrid3D;

namespace {

void freeSlices(uint8_t*** cells, int32_t count)
{
    if (!cells)
        return;
    for (int32_t z = 0; z < count; ++z)
        if (cells[z]) {
            std::free(cells[z][0]);
            std::free(cells[z]);
        }
    std::free(cells);
}

// Cells along one axis for a requested count n: n + 1 within 1 .. INT32_MAX, else 0.
int32_t axisSize(int64_t n)
{
    return (n + 1 >= 1 && n + 1 <= INT32_MAX) ? int32_t(n + 1) : 0;
}

const int kEdgeCorners[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                 {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Triangles of each cube case, read off the triangle table.
const uint8_t* caseTriangleCounts()
{
    static const std::array<uint8_t, 256> counts = [] {
        std::array<uint8_t, 256> out{};
        for (int c = 0; c < 256; ++c) {
            int n = 0;
            while (n < 16 && kCubeTriangleTable[c][n] != -1)
                ++n;
            out[size_t(c)] = uint8_t(n / 3);
        }
        return out;
    }();
    return counts.data();
}

// The shift, in cells, from the rasteriser's absolute cells to the grid's along one axis.
int64_t cellShift(float originMm, float cellUm)
{
    return gf_truncToInt32(float(gf_truncToInt32(originMm * 1000.0f)) / cellUm);
}

// Where the surface places cell (0, 0) of a slice: on the rasteriser's cell frame, so that
// absolute cell i lands at i voxels. The box minimum itself falls between cells (the layer
// box grows by 1.5 voxels), and the fraction the shift drops would move the whole surface by
// up to a voxel, always towards the low side.
Point<3, float> surfaceOrigin(const VoxelGrid3D& grid)
{
    const float cell = float(gf_truncToInt32(grid.voxel * 1000.0f));
    if (!(cell > 0.0f))
        return grid.origin;
    return Point<3, float>(float(cellShift(grid.origin.x, cell)) * grid.voxel,
                           float(cellShift(grid.origin.y, cell)) * grid.voxel, grid.origin.z);
}

// The triangles of one cube written to dst (room for 5); their number. base is where cell
// (0, 0, 0) is placed (surfaceOrigin).
int cubeTriangles(const VoxelGrid3D& grid, const Point<3, float>& base, const VoxelGrid3D::Corner corners[8],
                  Primitive<3, 3, float>* dst)
{
    int index = 0;
    for (int k = 0; k < 8; ++k)
        if (corners[k].value == 0)
            index |= 1 << k;
    const uint16_t edges = kCubeEdgeTable[index];
    if (edges == 0)
        return 0;
    const float v = grid.voxel;
    Point<3, float> vertex[12];
    for (int e = 0; e < 12; ++e) {
        if (!(edges & (1 << e)))
            continue;
        const VoxelGrid3D::Corner& a = corners[kEdgeCorners[e][0]];
        const VoxelGrid3D::Corner& b = corners[kEdgeCorners[e][1]];
        vertex[e] = Point<3, float>((float(a.x) * v + float(b.x) * v) * 0.5f + base.x,
                                    (float(a.y) * v + float(b.y) * v) * 0.5f + base.y,
                                    (float(a.z) * v + float(b.z) * v) * 0.5f + base.z);
    }
    const int8_t* row = kCubeTriangleTable[index];
    int n = 0;
    for (int i = 0; i + 2 < 16 && row[i] != -1; i += 3)
        dst[n++] = {{vertex[row[i]], vertex[row[i + 1]], vertex[row[i + 2]]}};
    return n;
}

// Calls visit(x, y, case) for every cube between slices a and a + 1 that the surface passes,
// column by column (x outer, y inner). The cases are first worked out a block of columns at a
// time along the rows, where the bytes lie in sequence.
template <typename Visit>
void forEachSurfaceCube(const VoxelGrid3D& grid, int32_t a, Visit&& visit)
{
    if (!grid.cells || a < 0 || a + 1 >= grid.sizeZ)
        return;
    uint8_t** const lo = grid.cells[a];
    uint8_t** const hi = grid.cells[a + 1];
    constexpr int32_t kBlock = 64;
    const int32_t cubesY = grid.sizeY - 1;
    std::vector<uint8_t> cases(size_t(kBlock) * size_t(std::max(cubesY, 0)));
    for (int32_t xb = 0; xb + 1 < grid.sizeX; xb += kBlock) {
        const int32_t xe = std::min(xb + kBlock, grid.sizeX - 1);
        for (int32_t y = 0; y < cubesY; ++y) {
            const uint8_t* l0 = lo[y];
            const uint8_t* l1 = lo[y + 1];
            const uint8_t* h0 = hi[y];
            const uint8_t* h1 = hi[y + 1];
            for (int32_t x = xb; x < xe; ++x)
                cases[size_t(x - xb) * size_t(cubesY) + size_t(y)] = uint8_t(
                    (l0[x] == 0) | (l0[x + 1] == 0) << 1 | (l1[x + 1] == 0) << 2 | (l1[x] == 0) << 3 |
                    (h0[x] == 0) << 4 | (h0[x + 1] == 0) << 5 | (h1[x + 1] == 0) << 6 | (h1[x] == 0) << 7);
        }
        for (int32_t x = xb; x < xe; ++x) {
            const uint8_t* column = &cases[size_t(x - xb) * size_t(cubesY)];
            for (int32_t y = 0; y < cubesY; ++y)
                // All empty or all filled: no surface, the vast majority.
                if (column[y] != 0 && column[y] != 0xff)
                    visit(x, y, column[y]);
        }
    }
}

// The eight corners of the cube at (x, y) between slices a and a + 1, numbered as the tables.
void cubeCorners(const VoxelGrid3D& grid, int32_t a, int32_t x, int32_t y, VoxelGrid3D::Corner corners[8])
{
    uint8_t** const lo = grid.cells[a];
    uint8_t** const hi = grid.cells[a + 1];
    corners[0] = {x, y, a, lo[y][x]};
    corners[1] = {x + 1, y, a, lo[y][x + 1]};
    corners[2] = {x + 1, y + 1, a, lo[y + 1][x + 1]};
    corners[3] = {x, y + 1, a, lo[y + 1][x]};
    corners[4] = {x, y, a + 1, hi[y][x]};
    corners[5] = {x + 1, y, a + 1, hi[y][x + 1]};
    corners[6] = {x + 1, y + 1, a + 1, hi[y + 1][x + 1]};
    corners[7] = {x, y + 1, a + 1, hi[y + 1][x]};
}

// One task per slice 0 .. count - 1 on the parallel runner.
template <typename Job>
void runPerSlice(int32_t count, Job job)
{
    bvk::MultiTaskMP task;
    task.reset();
    task.job = [&job](int32_t a) { job(a); };
    std::vector<int> items;
    gf_fillIndexRange(items, 0, count);
    if (task.setItems(items))
        gf_runParallel(&task);
}

} // namespace

namespace bvk {

VoxelGrid3D& VoxelGrid3D::instance()
{
    static VoxelGrid3D grid;
    return grid;
}

QMutex& VoxelGrid3D::instanceMutex()
{
    static QMutex lock;
    return lock;
}

bool VoxelGrid3D::allocate(int nx, int ny, int nz)
{
    release();
    const int32_t x = axisSize(nx), y = axisSize(ny), z = axisSize(nz);
    if (x == 0 || y == 0 || z == 0)
        return false;
    const size_t slice = size_t(x) * size_t(y);
    auto*** slices = static_cast<uint8_t***>(std::calloc(size_t(z), sizeof(uint8_t**)));
    if (!slices)
        return false;
    for (int32_t k = 0; k < z; ++k) {
        auto* block = static_cast<uint8_t*>(std::calloc(slice, 1));
        auto** rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * size_t(y)));
        if (!block || !rows) {
            std::free(block);
            std::free(rows);
            freeSlices(slices, k);
            return false;
        }
        for (int32_t j = 0; j < y; ++j)
            rows[j] = block + size_t(j) * size_t(x);
        slices[k] = rows;
    }
    cells = slices;
    sizeX = x;
    sizeY = y;
    sizeZ = z;
    return true;
}

void VoxelGrid3D::release()
{
    freeSlices(cells, sizeZ);
    cells = nullptr;
    sizeX = sizeY = sizeZ = 0;
}

void VoxelGrid3D::swap(VoxelGrid3D& other) noexcept
{
    std::swap(cells, other.cells);
    std::swap(sizeX, other.sizeX);
    std::swap(sizeY, other.sizeY);
    std::swap(sizeZ, other.sizeZ);
}

bool VoxelGrid3D::resizeToBox(const Primitive<3, 2, float>& box, int margin)
{
    origin = Point<3, float>(box.x0, box.y0, box.z0);
    if (box.isEmpty())
        return allocate(margin, margin, margin);
    const auto count = [this, margin](float lo, float hi) -> int64_t {
        const float n = (hi - lo) / voxel + float(margin);
        // A voxel of 0, NaN or an extent beyond the int range cannot size the grid.
        return (n >= 0.0f && n < 2147483520.0f) ? int64_t(std::trunc(n)) : -2;
    };
    if (!(voxel > 0.0f) || !std::isfinite(voxel)) {
        release();
        return false;
    }
    return allocate(int(count(box.x0, box.x1)), int(count(box.y0, box.y1)), int(count(box.z0, box.z1)));
}

void VoxelGrid3D::fromPoints(Primitive<3, 2, int>& box, const std::vector<Point<3, int>>& points, uint8_t value)
{
    box.reset();
    for (const Point<3, int>& p : points)
        box.extend(p);
    if (points.empty())
        return;
    const int64_t ex = int64_t(box.x1) - box.x0, ey = int64_t(box.y1) - box.y0, ez = int64_t(box.z1) - box.z0;
    if (ex >= INT_MAX || ey >= INT_MAX || ez >= INT_MAX || !allocate(int(ex), int(ey), int(ez))) {
        release();
        return;
    }
    for (const Point<3, int>& p : points)
        cells[p.z - box.z0][p.y - box.y0][p.x - box.x0] = value;
    box.x0 = box.y0 = box.z0 = 0;
    box.x1 = int32_t(ex);
    box.y1 = int32_t(ey);
    box.z1 = int32_t(ez);
}

bool VoxelGrid3D::fits(const VoxelGrid3D& other, const int32_t offset[3]) const
{
    return offset[0] >= 0 && offset[1] >= 0 && offset[2] >= 0 && int64_t(offset[0]) + other.sizeX <= sizeX &&
           int64_t(offset[1]) + other.sizeY <= sizeY && int64_t(offset[2]) + other.sizeZ <= sizeZ;
}

int32_t VoxelGrid3D::overlapCount(const VoxelGrid3D& other, const int32_t offset[3]) const
{
    if (!fits(other, offset))
        return -1;
    int32_t count = 0;
    for (int32_t z = 0; z < other.sizeZ; ++z)
        for (int32_t y = 0; y < other.sizeY; ++y) {
            const int32_t row =
                gf_rowOverlap(other.cells[z][y], cells[z + offset[2]][y + offset[1]] + offset[0], other.sizeX);
            if (row < 0)
                return -1;
            count += row;
        }
    return count;
}

bool VoxelGrid3D::stampAt(const VoxelGrid3D& other, const int32_t offset[3], uint8_t value)
{
    if (!cells || !other.cells || !fits(other, offset))
        return false;
    for (int32_t z = 0; z < other.sizeZ; ++z)
        for (int32_t y = 0; y < other.sizeY; ++y)
            gf_stampRow(cells[z + offset[2]][y + offset[1]] + offset[0], other.cells[z][y], other.sizeX, value);
    return true;
}

int32_t VoxelGrid3D::rasterizeLayer(std::vector<Point<2, int>>& out, const Contour<2, int>& contour, int32_t z,
                                    float cell) const
{
    if (!contour.hasContent())
        return -1;
    out.clear();
    gf_rasterizeContour(out, contour, cell);
    const int64_t dx = cellShift(origin.x, cell);
    const int64_t dy = cellShift(origin.y, cell);
    for (Point<2, int>& p : out) {
        p.x = int32_t(std::clamp<int64_t>(p.x - dx, INT32_MIN, INT32_MAX));
        p.y = int32_t(std::clamp<int64_t>(p.y - dy, INT32_MIN, INT32_MAX));
    }
    // The height quotient is added untruncated.
    return gf_truncToInt32(float(z) / cell + float(gf_truncToInt32(float(gf_truncToInt32(origin.z * -1000.0f)) / cell)));
}

void VoxelGrid3D::markCells(const std::vector<Point<2, int>>& list, int32_t row)
{
    if (!cells || row < 0 || row >= sizeZ)
        return;
    uint8_t** slice = cells[row];
    for (const Point<2, int>& c : list)
        if (c.x >= 0 && c.y >= 0 && c.x < sizeX && c.y < sizeY)
            slice[c.y][c.x] = 1;
}

void VoxelGrid3D::fillLayers(TriangleSoup& out)
{
    triangles.clear();
    // Slice tasks first count their triangles, then write them straight into their own range
    // of the result: no per-slice soups to grow and no copy on one thread afterwards, and the
    // same soup, in slice order, on any thread count.
    const int32_t slices = std::max(sizeZ - 1, 0);
    std::vector<size_t> first(size_t(slices) + 1, 0);
    const uint8_t* counts = caseTriangleCounts();
    runPerSlice(slices, [this, &first, counts](int32_t a) {
        size_t n = 0;
        forEachSurfaceCube(*this, a, [&n, counts](int32_t, int32_t, uint8_t c) { n += counts[c]; });
        first[size_t(a) + 1] = n;
    });
    for (size_t a = 0; a < size_t(slices); ++a)
        first[a + 1] += first[a];
    // Hundreds of megabytes on a large part: huge pages before the first touch.
    gf_reserveLarge(triangles, first.back());
    triangles.resize(first.back());
    const Point<3, float> base = surfaceOrigin(*this);
    runPerSlice(slices, [this, &first, &base](int32_t a) {
        Primitive<3, 3, float>* dst = triangles.data() + first[size_t(a)];
        Corner corners[8];
        forEachSurfaceCube(*this, a, [&](int32_t x, int32_t y, uint8_t) {
            cubeCorners(*this, a, x, y, corners);
            dst += cubeTriangles(*this, base, corners, dst);
        });
    });
    triangles.swap(out);
    release();
    TriangleSoup().swap(triangles);
}

Point<3, float> VoxelGrid3D::surfaceBase() const
{
    return surfaceOrigin(*this);
}

void VoxelGrid3D::polygonizeSlice(int32_t a, TriangleSoup& out) const
{
    const Point<3, float> base = surfaceOrigin(*this);
    Primitive<3, 3, float> made[5];
    Corner corners[8];
    forEachSurfaceCube(*this, a, [&](int32_t x, int32_t y, uint8_t) {
        cubeCorners(*this, a, x, y, corners);
        const int n = cubeTriangles(*this, base, corners, made);
        out.insert(out.end(), made, made + n);
    });
}

} // namespace bvk

bool marchingCubesCell(const VoxelGrid3D& grid, TriangleSoup& out, const VoxelGrid3D::Corner corners[8])
{
    Primitive<3, 3, float> made[5];
    const int n = cubeTriangles(grid, surfaceOrigin(grid), corners, made);
    out.insert(out.end(), made, made + n);
    return n > 0;
}

void gf_voxelRemeshLayers(const std::map<int, bvk::SliceLayers2D::Layer>& layers, TriangleSoup& out, float voxel)
{
    out.clear();
    bvk::MutexGuard gridLock(VoxelGrid3D::instanceMutex());
    // Nothing would be marked in a grid that could not be sized.
    if (gf_voxelizeLayers(layers, voxel))
        VoxelGrid3D::instance().fillLayers(out);
}

bool gf_voxelizeLayers(const std::map<int, bvk::SliceLayers2D::Layer>& layers, float voxel)
{
    Primitive<3, 2, float> box;
    for (const auto& layer : layers)
        for (const bvk::Polyline<2, float>& line : layer.second.polylines)
            for (const Point<2, float>& p : line.points)
                box.extend(Point<3, float>(p.x, p.y, layer.second.z));
    const float g = 1.5f * voxel;
    if (box.isEmpty()) {
        box.x0 = box.y0 = box.z0 = -g;
        box.x1 = box.y1 = box.z1 = g;
    } else {
        box.x0 -= g;
        box.y0 -= g;
        box.z0 -= g;
        box.x1 += g;
        box.y1 += g;
        box.z1 += g;
    }

    VoxelGrid3D& grid = VoxelGrid3D::instance();
    grid.voxel = voxel;
    if (!grid.resizeToBox(box, 1))
        return false;
    bvk::MultiTaskMP task;
    task.reset();
    std::vector<uint8_t> markedSlices(size_t(grid.sizeZ), 0);
    task.job = [&layers, &grid, voxel, &markedSlices](int32_t id) {
        gf_voxelizeLayer(layers, grid, voxel, id, markedSlices);
    };
    std::vector<int> ids;
    ids.reserve(layers.size());
    for (const auto& layer : layers)
        ids.push_back(layer.first);
    if (task.setItems(ids))
        gf_runParallel(&task);
    return true;
}

void gf_voxelizeLayer(const std::map<int, bvk::SliceLayers2D::Layer>& layers, VoxelGrid3D& grid, float voxel, int id,
                      std::vector<uint8_t>& markedSlices)
{
    const auto it = layers.find(id);
    if (it == layers.end())
        return;
    Contour<2, int> contour;
    contour.flag = 1;
    contour.uniteLines(it->second.polylines);
    std::vector<Point<2, int>> cells;
    const int32_t row = grid.rasterizeLayer(cells, contour, gf_truncToInt32(it->second.z * 1000.0f),
                                            float(gf_truncToInt32(voxel * 1000.0f)));
    if (cells.empty() || row < 0 || row >= grid.sizeZ || size_t(row) >= markedSlices.size())
        return;
    // The list comes column by column: it is spread over a slice block of the task's own
    // first, so that the pages are touched here, in parallel, and not under the lock.
    const size_t width = size_t(grid.sizeX);
    auto* plane = static_cast<uint8_t*>(std::calloc(width * size_t(grid.sizeY), 1));
    if (!plane) {
        bvk::MutexGuard lock(resultMutex);
        grid.markCells(cells, row);
        markedSlices[size_t(row)] = 1;
        return;
    }
    for (const Point<2, int>& c : cells)
        if (c.x >= 0 && c.y >= 0 && c.x < grid.sizeX && c.y < grid.sizeY)
            plane[size_t(c.y) * width + size_t(c.x)] = 1;
    uint8_t* spare = plane;
    {
        bvk::MutexGuard lock(resultMutex);
        uint8_t** slice = grid.cells[row];
        if (!markedSlices[size_t(row)]) {
            // A slice no layer has marked is all zero: the task's block takes its place.
            spare = slice[0];
            for (int32_t y = 0; y < grid.sizeY; ++y)
                slice[y] = plane + size_t(y) * width;
            markedSlices[size_t(row)] = 1;
        } else {
            for (int32_t y = 0; y < grid.sizeY; ++y) {
                const uint8_t* from = plane + size_t(y) * width;
                uint8_t* to = slice[y];
                for (size_t x = 0; x < width; ++x)
                    to[x] = from[x] ? uint8_t(1) : to[x];
            }
        }
    }
    std::free(spare);
}

namespace {

// One parallel item's share of gf_markDeepCells: the cube of `size` cells (a power of two) at
// `low`, clipped to the grid. side: 1 inside, 0 outside, -1 not known for the whole cube.
struct DeepCellWalk
{
    VoxelGrid3D& grid;
    const bvk::CgalMeshDistance& surface;
    double depth;
    double base[3];

    void mark(const int32_t low[3], int32_t size)
    {
        for (int32_t z = low[2]; z < std::min(low[2] + size, grid.sizeZ); ++z)
            for (int32_t y = low[1]; y < std::min(low[1] + size, grid.sizeY); ++y)
                std::fill(grid.cells[z][y] + low[0], grid.cells[z][y] + std::min(low[0] + size, grid.sizeX), uint8_t(1));
    }

    void walk(const int32_t low[3], int32_t size, int side)
    {
        if (low[0] >= grid.sizeX || low[1] >= grid.sizeY || low[2] >= grid.sizeZ)
            return;
        const double v = double(grid.voxel);
        const double half = 0.5 * double(size - 1);
        const double cx = base[0] + v * (low[0] + half), cy = base[1] + v * (low[1] + half), cz = base[2] + v * (low[2] + half);
        // Reaches every cell point of the cube from its centre, clipped or not.
        const double reach = v * half * std::sqrt(3.0) * (1.0 + 1e-9);
        const double d = surface.distance(cx, cy, cz);
        if (d + reach < depth)
            return;
        int inner = -1;
        if (d > reach) {
            // The surface misses the cube: all of it lies on the centre's side.
            inner = side >= 0 ? side : int(surface.inside(cx, cy, cz));
            if (inner == 0)
                return;
            if (d - reach >= depth) {
                mark(low, size);
                return;
            }
        }
        if (size == 1)
            return;
        const int32_t h = size / 2;
        for (int c = 0; c < 8; ++c) {
            const int32_t at[3] = {low[0] + (c & 1) * h, low[1] + (c >> 1 & 1) * h, low[2] + (c >> 2) * h};
            walk(at, h, inner);
        }
    }
};

// Cells per side of a parallel item.
constexpr int32_t kDeepBlock = 16;

} // namespace

bool gf_markDeepCells(VoxelGrid3D& grid, const bvk::CgalMeshDistance& surface, double depth,
                      const std::function<void(int64_t, int64_t)>& done)
{
    if (!grid.cells || !(depth > 0.0) || !std::isfinite(depth))
        return false;
    const Point<3, float> b = grid.surfaceBase();
    DeepCellWalk walker{grid, surface, depth, {double(b.x), double(b.y), double(b.z)}};
    const int32_t nx = (grid.sizeX + kDeepBlock - 1) / kDeepBlock;
    const int32_t ny = (grid.sizeY + kDeepBlock - 1) / kDeepBlock;
    const int32_t nz = (grid.sizeZ + kDeepBlock - 1) / kDeepBlock;
    const int64_t blocks = int64_t(nx) * ny * nz;
    if (blocks > INT32_MAX)
        return false;
    bvk::MultiTaskMP task;
    task.reset();
    std::atomic<int64_t> finished{0};
    // Each block writes only its own cells.
    task.job = [&](int32_t item) {
        const int32_t low[3] = {item % nx * kDeepBlock, item / nx % ny * kDeepBlock, item / nx / ny * kDeepBlock};
        walker.walk(low, kDeepBlock, -1);
        const int64_t n = finished.fetch_add(1, std::memory_order_relaxed) + 1;
        if (done)
            done(n, blocks);
    };
    std::vector<int> items;
    gf_fillIndexRange(items, 0, int(blocks));
    if (task.setItems(items))
        gf_runParallel(&task);
    return true;
}

std::vector<int> gf_makeIndexRange(int a, int b)
{
    std::vector<int> list;
    gf_fillIndexRange(list, a, b);
    return list;
}

void gf_fillIndexRange(std::vector<int>& list, int a, int b)
{
    list.clear();
    if (b <= a)
        return;
    list.reserve(size_t(int64_t(b) - a));
    for (int i = a; i < b; ++i)
        list.push_back(i);
}
