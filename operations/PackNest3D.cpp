/*
 * Nests parts in three dimensions by trying a set of rotations for each part in a voxel grid of
 * the build space. The grid is prepared once per job with its borders blocked; parts then go in
 * one after another, largest volume first, and each placed part is stamped into the grid as an
 * obstacle for the next. For one part the rotations are searched in parallel against the unchanged
 * grid, and the results are merged in rotation order so that thread timing does not decide the
 * outcome. The part itself moves only after its voxels are stamped. Parts that do not fit are
 * lined up beside the platform.
 */
#include "operations/PackNest3D.h"

#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkFolders.h"
#include "geometry/Contour.h"
#include "geometry/Math3D.h"
#include "geometry/PackKeepOut.h"
#include "geometry/RasterGrid2D.h"
#include "operations/PackRasters.h"
#include "params/BenchParam.h"
#include "params/PackParams.h"
#include "scene/Bench3D.h"
#include "scene/Layout3D.h"
#include "scene/MeshesManager.h"
#include "scene/Part3D.h"
#include "scene/PartsManager.h"
#include "slicing/PartSlicer.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <tuple>

namespace bvk {

namespace {

constexpr int kSelectedTopMesh = FilterSelected | FilterVisible | FilterTopMesh; // 50
// Colour mark of a part still to be nested: execute sets it, and execNested_ takes it off when the
// part is placed.
constexpr uint8_t kWaiting = 4;
constexpr uint8_t kOccupied = 2;
constexpr int32_t kMaxAxisVoxels = 1024;
constexpr float kRowGap = 5.0f;

// Written by setParam and read by execute, which reports the refusal instead of starting the job.
bool g_paramRefused = false;

bool usableCell(float dist)
{
    return std::isfinite(dist) && dist > 0.f;
}

// Whole cells along size. The 0.001 catches quotients that rounding leaves just under a whole
// number: 300 / 0.3f is about 999.99996 and would otherwise give 999 instead of 1000. Huge
// quotients are capped before the cast, which would be undefined for them, and still exceed the
// axis limit.
int32_t axisVoxels(float size, float dist)
{
    const double n = double(size) / double(dist) + 0.001;
    return n >= double(INT32_MAX) ? INT32_MAX : n <= 0 ? 0 : int32_t(n);
}

void identity(float m[16])
{
    std::memset(m, 0, sizeof(float) * 16);
    m[0] = m[5] = m[10] = m[15] = 1.f;
}

bool cancelled()
{
    return SynchMP::instance()->cancelled;
}

// Layers and cells outside the grid are skipped, so callers need not clip their lists or check
// that a fixed layer such as 1 exists.
void blockLayer(VoxelGrid3D& grid, const std::vector<Point<2, int>>& cells, int32_t z)
{
    if (z < 0 || z >= grid.sizeZ)
        return;
    for (const Point<2, int>& c : cells)
        if (c.x >= 0 && c.y >= 0 && c.x < grid.sizeX && c.y < grid.sizeY)
            grid.cells[z][c.y][c.x] = kOccupied;
}

void blockWholeLayer(VoxelGrid3D& grid, int32_t z)
{
    if (z < 0 || z >= grid.sizeZ)
        return;
    for (int32_t y = 0; y < grid.sizeY; ++y)
        std::memset(grid.cells[z][y], kOccupied, size_t(grid.sizeX));
}

std::function<void(int)>& nestPlacedHook()
{
    static std::function<void(int)> hook;
    return hook;
}

} // namespace

PknestParam& gf_currentPknestParam()
{
    static PknestParam current;
    return current;
}

// A score under 0.001 stands for no place found; the search and the merge both rely on this test.
bool NestCandidate::hasScore() const
{
    return std::fabs(score) >= 0.001f;
}

// The lower layer wins outright. Within one layer the squared distance to the grid's corner cell
// decides: (3, 4, 1) with 26 beats (5, 2, 1) with 30. The sums are in 64 bits so that the squares
// cannot overflow.
bool NestCandidate::isCloser(int32_t cx, int32_t cy, int32_t cz) const
{
    if (cz != z)
        return cz < z;
    return int64_t(cx) * cx + int64_t(cy) * cy + int64_t(cz) * cz < int64_t(x) * x + int64_t(y) * y + int64_t(z) * z;
}

// Higher score first, then the lower top, then the smaller box. Scores less than 0.001 apart count
// as equal: 0.8000 with z 2 and nz 8 (top 10) beats 0.8005 with z 1 and nz 10 (top 11). A full tie
// returns false, which lets the merge keep the earlier rotation.
bool NestCandidate::isBetter(const NestCandidate& b) const
{
    if (!hasScore())
        return false;
    if (!b.hasScore())
        return true;
    if (std::fabs(score - b.score) >= 0.001f)
        return score > b.score;
    const int64_t top = int64_t(z) + nz, otherTop = int64_t(b.z) + b.nz;
    if (top != otherTop)
        return top < otherTop;
    return float(b.ny) * float(b.nx) * float(b.nz) > float(ny) * float(nx) * float(nz);
}

// Half the box plus its offset, in cells, from the origin: nx 10 at x 3 with a cell of 2 gives 10
// + 6 = 16, the middle of the span 6 .. 26.
Point<3, float> NestCandidate::targetCentre(float cell, const Point<3, float>& origin) const
{
    return Point<3, float>(float(nx) * cell * 0.5f + float(x) * cell + origin.x,
                           float(ny) * cell * 0.5f + float(y) * cell + origin.y,
                           float(nz) * cell * 0.5f + float(z) * cell + origin.z);
}

PackNest3D* PackNest3D::instance(QObject* parent)
{
    static PackNest3D* self = new PackNest3D(parent);
    return self;
}

PackNest3D::PackNest3D(QObject* parent) : Function3D(FUNC_PACKING, 0, parent)
{
}

PackNest3D::~PackNest3D() = default;

QString PackNest3D::refusedText()
{
    return tr("检测到存在内存溢出风险，请修改%1设置").arg(gf_bracketed(gf_packParamLabel(0)), 0, QLatin1Char(' '));
}

bool PackNest3D::setParam(const PknestParam* p)
{
    PknestParam& current = gf_currentPknestParam();
    current.copyFrom(p);
    PackSettings& s = PackSettings::instance();
    // The height is taken off the shared setting in place, so the axis test below and the grid
    // built later both see the reduced space. Each call subtracts again, so sizeZ has to be
    // written afresh before the next one.
    s.sizeZ -= current.height;
    // A cell edge of 0 or less would pass the size test (or divide by zero) and hang the search.
    g_paramRefused = !usableCell(current.dist) || axisVoxels(s.sizeX, current.dist) > kMaxAxisVoxels ||
                     axisVoxels(s.sizeY, current.dist) > kMaxAxisVoxels ||
                     axisVoxels(s.sizeZ, current.dist) > kMaxAxisVoxels;
    return !g_paramRefused;
}

bool PackNest3D::isMultiSelect()
{
    return true;
}

void PackNest3D::activate()
{
    Function3D::activate();
    clear();
}

void PackNest3D::execute(bool)
{
    if (g_paramRefused) {
        emit SynchMP::instance()->sendMessage(refusedText(), true);
        return;
    }
    std::vector<Part3D*> parts;
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        PartsManager::listParts(parts, kSelectedTopMesh);
    }
    if (parts.empty())
        return;
    gf_setPackCell(gf_currentPknestParam().dist);
    // Marked here, before the job starts, because the marks belong to the GUI thread.
    for (Part3D* part : parts)
        part->colorMode = kWaiting;
    emit Layout3D::instance()->updateGL();
    // The list is captured by value: the job nests the parts that were selected at this moment,
    // even if the selection changes meanwhile.
    startJob(
        [this, parts] {
            const bool changed = runNesting(parts);
            emit Layout3D::instance()->partsChanged(true);
            return changed;
        },
        int(parts.size()), false);
}

void PackNest3D::clear()
{
    Function3D::clear();
}

// Runs on the GUI thread through a queued call. It gets an id and not a pointer because the part
// may have gone by the time the call is delivered, in which case nothing is unmarked.
void PackNest3D::execNested_(int partId)
{
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        if (Part3D* part = PartsManager::findPart(uint16_t(partId)))
            part->colorMode = 0;
    }
    emit Layout3D::instance()->updateGL();
}

bool PackNest3D::runNesting(std::vector<Part3D*> parts)
{
    std::vector<std::pair<double, Part3D*>> order;
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        for (Part3D* part : parts)
            order.emplace_back(part->volume(), part);
    }
    // Large parts go first, while the grid is still empty, and small ones fill what is left. Parts
    // of equal volume keep their listing order.
    std::stable_sort(order.begin(), order.end(),
                     [](const std::pair<double, Part3D*>& a, const std::pair<double, Part3D*>& b) {
                         return a.first > b.first;
                     });
    SynchMP* hub = SynchMP::instance();
    std::vector<Part3D*> leftovers;
    NestState state;
    const bool ready = usableCell(gf_currentPknestParam().dist) && gf_prepareNestGrid(state);
    GlSettings::instance().sceneBusy = false;
    if (!ready) {
        // No grid: nothing can be nested, so every part goes beside the platform.
        emit hub->sendMessage(tr("排样所需内存不足，未排样的零件已排列在平台旁"), true);
        for (const auto& entry : order)
            leftovers.push_back(entry.second);
    } else {
        // The column has to be blocked before the first part is searched, or a part could be
        // stamped across the middle.
        if (dentalMode && twoColumns)
            gf_blockMiddleColumn(state);
        for (const auto& entry : order) {
            if (cancelled())
                break;
            Part3D* part = entry.second;
            // False can mean no room or a cancelled trial. Only the first makes the part a
            // leftover; after a cancel, the part being tried and those not yet reached stay where
            // they are.
            if (gf_nestPart(state, part)) {
                // The GUI thread draws and clears the colour marks: it takes this one off.
                QMetaObject::invokeMethod(this, "execNested_", Qt::QueuedConnection, Q_ARG(int, int(part->id)));
                if (nestPlacedHook())
                    nestPlacedHook()(int(part->id));
            } else if (!cancelled()) {
                leftovers.push_back(part);
            }
            // Progress counts parts, placed or not. The rotation tasks inside gf_nestPart are kept
            // out of the count.
            hub->advanceProgress();
        }
        if (dentalMode && mirrorLeft)
            Layout3D::instance()->mirrorLeftColumn();
    }
    if (!leftovers.empty()) {
        Layout3D::instance()->arrangeInRows(leftovers, kRowGap, false);
        // The user is told which parts found no room, not only that the nesting ended.
        if (ready && !cancelled()) {
            QStringList names;
            {
                std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
                for (const Part3D* part : leftovers)
                    names << gf_bracketed(part->displayName(part->copyNo));
            }
            emit hub->sendMessage(tr("%1个零件在平台上放不下，已排列在平台旁：%2")
                                      .arg(leftovers.size())
                                      .arg(names.join(QString()).trimmed()),
                                  true);
        }
    }
    return true;
}

} // namespace bvk

using namespace bvk;

// The hook is called on the thread running the nesting, after a part is placed; an empty function
// turns it off. It is not guarded by a lock, so it should be set while no nesting runs.
void gf_setNestPlacedHook(std::function<void(int)> hook)
{
    nestPlacedHook() = std::move(hook);
}

void gf_nestRotations(std::vector<Point<3, float>>& out, const PknestParam& p)
{
    out.clear();
    std::vector<float> xs, ys, zs;
    PknestParam::rotationSteps(p.axisX, xs);
    PknestParam::rotationSteps(p.axisY, ys);
    PknestParam::rotationSteps(p.axisZ, zs);
    // Z varies fastest, and the position in this list is the priority that gf_nestPart uses for
    // ties. With 2, 1 and 4 steps there are 8 rotations, and index 5 is the second X step with the
    // second Z step. An axis without steps would leave no rotations at all.
    for (float x : xs)
        for (float y : ys)
            for (float z : zs)
                out.emplace_back(x, y, z);
}

// Resets state for a new job and builds the grid with its fixed obstacles. False means an unusable
// cell edge, an axis over the limit or a failed allocation, and then the caller must not nest with
// this state.
bool gf_prepareNestGrid(NestState& state)
{
    state.grid.release();
    state.bestGrid.release();
    state.best = NestCandidate();
    state.rotations.clear();
    const PknestParam& p = gf_currentPknestParam();
    gf_nestRotations(state.rotations, p);
    const Primitive<3, 2, float> box = currentBenchParam ? currentBenchParam->box() : Primitive<3, 2, float>();
    state.origin = box.isEmpty() ? Point<3, float>(0.f, 0.f, 0.f) : Point<3, float>(box.x0, box.y0, box.z0);
    const PackSettings& s = PackSettings::instance();
    const float dist = p.dist;
    if (!usableCell(dist))
        return false;
    const int32_t n[3] = {axisVoxels(s.sizeX, dist), axisVoxels(s.sizeY, dist), axisVoxels(s.sizeZ, dist)};
    if (n[0] > kMaxAxisVoxels || n[1] > kMaxAxisVoxels || n[2] > kMaxAxisVoxels ||
        !state.grid.allocate(n[0], n[1], n[2]))
        return false;
    VoxelGrid3D& grid = state.grid;
    blockWholeLayer(grid, 0);
    blockWholeLayer(grid, grid.sizeZ - 1);
    // Rounded down to whole cells: a margin of 5 with a cell of 2 blocks 2 cells.
    const int32_t band = axisVoxels(p.margin, dist);
    const int32_t size[2] = {grid.sizeX, grid.sizeY};
    const Bench3D* platform = Bench3D::instance();
    std::vector<Point<2, int>> cells;
    if (s.shape != 0)
        gf_roundRimCells(cells, size, band);
    else
        gf_blockBorderBand(cells, size, band);
    for (int32_t z = 0; z < grid.sizeZ; ++z)
        blockLayer(grid, cells, z);
    // Corner pieces and bolts are blocked in layer 1 only, the lowest layer in which the search
    // sets a part down. With moveZ the bolts are left out.
    if (s.shape == 0) {
        cells.clear();
        if (gf_cornerPieceCells(cells, dist, platform))
            blockLayer(grid, cells, 1);
    }
    if (s.avoidBolts && !p.moveZ) {
        cells.clear();
        gf_boltCells(cells, dist, platform, size);
        blockLayer(grid, cells, 1);
    }
    // Raises the grid's floor by the height that setParam took off sizeZ. With a floor at 0,
    // height 3 and cell 2, a part of 4 layers at z 1 is centred at 4 + 2 + 3 = 9 and spans 5 ..
    // 13.
    state.origin.z += p.height;
    return true;
}

void gf_blockMiddleColumn(NestState& state)
{
    VoxelGrid3D& grid = state.grid;
    if (!grid.cells)
        return;
    // One cell wide through the full depth and height: of 101 cells along X, index 50 is blocked.
    const int32_t x = int32_t(float(grid.sizeX) * 0.5f);
    for (int32_t z = 0; z < grid.sizeZ; ++z)
        for (int32_t y = 0; y < grid.sizeY; ++y)
            grid.cells[z][y][x] = kOccupied;
}

// Turns matrix in place about X, then Y, then Z; angles under 0.001 are skipped. The trials, the
// final voxels and the move of the part all go through here, so the order of the turns has to stay
// the same for the part to match its stamped cells.
void gf_applyEulerRotation(float matrix[16], const Point<3, float>& angles)
{
    const float a[3] = {angles.x, angles.y, angles.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(a[axis]) < 0.001f)
            continue;
        float r[16];
        gf_rotationMatrix4(r, Point<3, float>(axis == 0 ? 1.f : 0.f, axis == 1 ? 1.f : 0.f, axis == 2 ? 1.f : 0.f),
                           double(a[axis]));
        gf_multMatrix4(matrix, r);
    }
}

bool gf_partVoxelCells(std::vector<Point<3, int>>& out, const Mesh3D& mesh, const float matrix[16],
                       const PknestParam& p)
{
    out.clear();
    // The job's own section spacing; the process-wide layer thickness is never touched.
    std::map<int, Contour<2, int>> sections;
    sliceMeshLayers(sections, mesh, matrix, p.precs, false);
    if (sections.empty())
        return false;
    // The cell edge in the integer units of the sections, a thousandth of dist's unit: 2.5 becomes
    // 2500. An edge too small to reach 1 is refused here, before it serves as a raster step.
    const int32_t a = int32_t(double(p.dist) * 1000 + 0.001);
    if (a <= 0)
        return false;
    std::vector<Point<3, int>> voxels;
    std::vector<Point<2, int>> covered;
    for (auto& section : sections) {
        Contour<2, int>& contour = section.second;
        if (!p.hole)
            contour.rebuildUnion(true);
        contour.offset({-a, -a, 2, 0, 0});
        // The rasteriser appends: each section's own cells only.
        covered.clear();
        gf_rasterizeContour(covered, contour, float(a));
        const int c = gf_layerAtHeightFor(section.first, a);
        // A section in layer 5 marks layers 4, 5 and 6. This closes gaps between neighbouring
        // sections and adds a layer below and above the part; it also produces the repeats removed
        // further down.
        for (const Point<2, int>& cell : covered)
            for (int dz = -1; dz <= 1; ++dz)
                voxels.emplace_back(cell.x, cell.y, c + dz);
    }
    if (voxels.empty())
        return false;
    // Sorted by (z, y, x) without repeats: marked in a mask over their box, read back in order.
    int64_t lo[3] = {INT64_MAX, INT64_MAX, INT64_MAX}, hi[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
    for (const Point<3, int>& v : voxels) {
        const int64_t c[3] = {v.x, v.y, v.z};
        for (int i = 0; i < 3; ++i)
            lo[i] = std::min(lo[i], c[i]), hi[i] = std::max(hi[i], c[i]);
    }
    const int64_t ex = hi[0] - lo[0] + 1, ey = hi[1] - lo[1] + 1, ez = hi[2] - lo[2] + 1;
    // The mask is used while it costs at most 64 bytes per listed voxel: 1000 voxels allow a box
    // of 64000 cells. Thinly filled boxes are sorted instead, with the same result. The product is
    // formed in double because it could exceed 64 bits.
    if (double(ex) * double(ey) * double(ez) <= double(voxels.size()) * 64.0) {
        std::vector<uint8_t> mask(size_t(ex * ey * ez), 0);
        for (const Point<3, int>& v : voxels)
            mask[size_t(((v.z - lo[2]) * ey + (v.y - lo[1])) * ex + (v.x - lo[0]))] = 1;
        voxels.clear();
        size_t i = 0;
        for (int64_t z = 0; z < ez; ++z)
            for (int64_t y = 0; y < ey; ++y)
                for (int64_t x = 0; x < ex; ++x, ++i)
                    if (mask[i])
                        voxels.emplace_back(int(lo[0] + x), int(lo[1] + y), int(lo[2] + z));
    } else {
        const auto key = [](const Point<3, int>& v) { return std::make_tuple(v.z, v.y, v.x); };
        std::sort(voxels.begin(), voxels.end(),
                  [&key](const Point<3, int>& a, const Point<3, int>& b) { return key(a) < key(b); });
        voxels.erase(std::unique(voxels.begin(), voxels.end(),
                                 [&key](const Point<3, int>& a, const Point<3, int>& b) { return key(a) == key(b); }),
                     voxels.end());
    }
    out.swap(voxels);
    return !out.empty();
}

bool gf_voxelizePart(VoxelGrid3D& out, const Part3D* part, const float matrix[16], const int size[3],
                     const PknestParam& p)
{
    out.release();
    const MeshData3D* entry = part ? part->entry : nullptr;
    if (!entry || !entry->mesh.isPresent())
        return false;
    Primitive<3, 2, float> box;
    part->computeBox(box, matrix);
    const float f = 1.f / p.dist;
    const bool empty = box.isEmpty();
    const float dx = empty ? 0.f : box.x1 - box.x0, dy = empty ? 0.f : box.y1 - box.y0,
                dz = empty ? 0.f : box.z1 - box.z0;
    // Cheap refusal before slicing: an extent of 25 with a cell of 2 comes to 12 cells and needs
    // an axis of at least 13. The exact size is known only from the voxels, so the search checks
    // the range again.
    if (int64_t(dx * f) >= size[0] || int64_t(dy * f) >= size[1] || int64_t(dz * f) >= size[2])
        return false;
    std::vector<Point<3, int>> cells;
    if (!gf_partVoxelCells(cells, entry->mesh, matrix, p))
        return false;
    Primitive<3, 2, int> cellBox;
    out.fromPoints(cellBox, cells, kOccupied);
    return out.cells != nullptr;
}

// Builds a table of running totals: the entry at (x, y, z) is the number of occupied cells with
// smaller indices on all three axes. The table is one larger than the grid per axis, and its zero
// borders spare the recurrence any edge cases. It describes the grid at this moment and must be
// rebuilt after each stamp.
void gf_sumOccupiedCells(NestState& state)
{
    std::vector<int32_t>& sums = state.occupiedSums;
    sums.clear();
    const VoxelGrid3D& grid = state.grid;
    if (!grid.cells)
        return;
    const size_t nx = size_t(grid.sizeX) + 1, ny = size_t(grid.sizeY) + 1, nz = size_t(grid.sizeZ) + 1;
    // At most a quarter of a gigabyte; counts stay within 32 bits.
    constexpr size_t kMostSums = size_t(64) << 20;
    // A grid of 400 cells a side needs 401 cubed, about 64.5 million sums, and fits; 1024 a side
    // does not. An empty table is a valid outcome that makes the search count overlaps cell by
    // cell.
    if (nx * ny * nz > kMostSums)
        return;
    try {
        sums.assign(nx * ny * nz, 0);
    } catch (const std::bad_alloc&) {
        sums.clear();
        return;
    }
    const auto at = [nx, ny](size_t x, size_t y, size_t z) { return (z * ny + y) * nx + x; };
    for (size_t z = 1; z < nz; ++z)
        for (size_t y = 1; y < ny; ++y) {
            const uint8_t* row = grid.cells[z - 1][y - 1];
            int32_t line = 0;
            for (size_t x = 1; x < nx; ++x) {
                line += row[x - 1] != 0 ? 1 : 0;
                // This row so far, plus the rows before it in this layer, plus the layers below;
                // the last term removes what the two tables share.
                sums[at(x, y, z)] = line + sums[at(x, y - 1, z)] + sums[at(x, y, z - 1)] - sums[at(x, y - 1, z - 1)];
            }
        }
}

namespace {

// Occupied cells of the grid in the box of size n at offset, from the sums.
int32_t occupiedIn(const NestState& state, const int32_t offset[3], const int32_t n[3])
{
    const size_t nx = size_t(state.grid.sizeX) + 1, ny = size_t(state.grid.sizeY) + 1;
    const std::vector<int32_t>& s = state.occupiedSums;
    const auto at = [&](int32_t x, int32_t y, int32_t z) { return s[(size_t(z) * ny + size_t(y)) * nx + size_t(x)]; };
    const int32_t x0 = offset[0], y0 = offset[1], z0 = offset[2];
    const int32_t x1 = x0 + n[0], y1 = y0 + n[1], z1 = z0 + n[2];
    // Inclusion and exclusion over the box's eight corners, so the cost does not depend on its
    // size. The indices are not checked: the box must lie inside the grid and the table must be
    // filled.
    return at(x1, y1, z1) - at(x0, y1, z1) - at(x1, y0, z1) - at(x1, y1, z0) + at(x0, y0, z1) + at(x0, y1, z0) +
           at(x1, y0, z0) - at(x0, y0, z0);
}

int32_t setCells(const VoxelGrid3D& part)
{
    int32_t n = 0;
    for (int32_t z = 0; z < part.sizeZ; ++z)
        for (int32_t y = 0; y < part.sizeY; ++y)
            for (int32_t x = 0; x < part.sizeX; ++x)
                n += part.cells[z][y][x] != 0 ? 1 : 0;
    return n;
}

// A block of a part's set cells: lo .. lo + n.
struct CellBlock
{
    int32_t lo[3];
    int32_t n[3];
};

// The part's set cells as disjoint blocks: runs along X joined along Y, then along Z.
void setCellBlocks(std::vector<CellBlock>& out, const VoxelGrid3D& part)
{
    out.clear();
    using Run = std::pair<int32_t, int32_t>;
    using Face = std::tuple<int32_t, int32_t, int32_t, int32_t>;
    // Faces of the blocks that reach the previous layer, with their index in out. As an example,
    // cells x 2 .. 4 set in rows 3 and 4 of two successive layers become one block with lo (2, 3,
    // z) and n (3, 2, 2).
    std::map<Face, size_t> below;
    for (int32_t z = 0; z < part.sizeZ; ++z) {
        std::vector<CellBlock> layer;
        std::map<Run, size_t> open;
        for (int32_t y = 0; y < part.sizeY; ++y) {
            std::map<Run, size_t> next;
            const uint8_t* row = part.cells[z][y];
            for (int32_t x = 0; x < part.sizeX;) {
                if (row[x] == 0) {
                    ++x;
                    continue;
                }
                int32_t end = x;
                while (end < part.sizeX && row[end] != 0)
                    ++end;
                const Run run(x, end);
                const auto it = open.find(run);
                // A run extends a block only when the previous row had a run with the same start
                // and end. One that is a cell longer opens a new block, which keeps the blocks
                // rectangular and disjoint.
                if (it != open.end()) {
                    ++layer[it->second].n[1];
                    next[run] = it->second;
                } else {
                    next[run] = layer.size();
                    layer.push_back({{x, y, z}, {end - x, 1, 1}});
                }
                x = end;
            }
            open.swap(next);
        }
        std::map<Face, size_t> above;
        for (const CellBlock& b : layer) {
            const Face face(b.lo[0], b.n[0], b.lo[1], b.n[1]);
            const auto it = below.find(face);
            // The same rule along Z: only an identical face in the layer directly below is
            // continued. Swapping the maps after each layer drops the blocks that ended.
            if (it != below.end()) {
                ++out[it->second].n[2];
                above[face] = it->second;
            } else {
                above[face] = out.size();
                out.push_back(b);
            }
        }
        below.swap(above);
    }
}

} // namespace

// Scans offsets layer by layer from the bottom and leaves the best one in c, scored as part cells
// plus occupied cells in the part's window over the window's volume. A denser window scores
// higher, which draws parts towards obstacles already there. Returns false when no offset fits. It
// only reads state, so several rotations can search at once.
bool gf_searchNest(const NestState& state, NestCandidate& c, const VoxelGrid3D& part)
{
    const VoxelGrid3D& grid = state.grid;
    const bool moveZ = gf_currentPknestParam().moveZ;
    const bool fast = PackSettings::instance().fastMode;
    const int32_t zRange = grid.sizeZ - part.sizeZ - 1, yRange = grid.sizeY - part.sizeY - 1,
                  xRange = grid.sizeX - part.sizeX - 1;
    // Without moveZ only z 1 is tried. For a grid 50 high and a part 10 high zRange is 39, so
    // moveZ tries z 1 .. 38.
    const int32_t topZ = moveZ || zRange <= 2 ? zRange : 2;
    const int32_t keepOutSize[2] = {part.sizeX, part.sizeY};
    const double volume = double(part.sizeX) * part.sizeY * part.sizeZ;
    // Without a collision a window counts the part's own cells and the window's occupied ones,
    // so a window is read only when that count could move the candidate; a collision is then
    // sought block by block in the sums when the part has few blocks.
    const bool summed = !state.occupiedSums.empty();
    const int32_t partCells = summed ? setCells(part) : 0;
    std::vector<CellBlock> blocks;
    if (summed)
        setCellBlocks(blocks, part);
    // Blocks are used when there is at most one per 16 cells of the window: a 10 x 10 x 10 part
    // qualifies with up to 62 blocks. A more ragged part is compared cell by cell.
    const bool byBlocks = summed && double(blocks.size()) * 16.0 <= volume;
    const int32_t window[3] = {part.sizeX, part.sizeY, part.sizeZ};
    for (int32_t z = 1; z < topZ; ++z)
        for (int32_t y = 1; y < yRange; ++y)
            for (int32_t x = 1; x < xRange; ++x) {
                const int32_t at[2] = {x, y};
                if (gf_hitsKeepOut(keepOutSize, at))
                    continue;
                // The lowest layer with a fit is final: its remaining offsets are still compared,
                // but a higher layer is not searched even if it could score better.
                if (c.hasScore() && z > c.z)
                    return true;
                const int32_t offset[3] = {x, y, z};
                int32_t rc = 0;
                if (!summed) {
                    rc = grid.overlapCount(part, offset);
                } else {
                    const int32_t occupied = occupiedIn(state, offset, window);
                    rc = partCells + occupied;
                    // An empty window cannot collide, so partCells alone is the count. Otherwise
                    // the score is tested before the costlier collision check: 600 part cells and
                    // 150 occupied ones in a window of 1000 give 0.75, which is dropped at once
                    // against a held 0.80.
                    if (occupied != 0) {
                        const float g = float(double(rc) / volume);
                        if (!(std::fabs(g - c.score) < 0.001f && c.isCloser(x, y, z)) && !(g > c.score))
                            continue;
                        if (byBlocks) {
                            for (const CellBlock& b : blocks) {
                                const int32_t lo[3] = {x + b.lo[0], y + b.lo[1], z + b.lo[2]};
                                if (occupiedIn(state, lo, b.n) != 0) {
                                    rc = -1;
                                    break;
                                }
                            }
                        } else {
                            rc = grid.overlapCount(part, offset);
                        }
                    }
                }
                if (rc < 0)
                    continue;
                const float g = float(double(rc) / volume);
                // Closeness only helps scores that are level or slightly lower: against 0.7500, an
                // offset with 0.7496 wins if it is closer, while 0.7504 wins through the second
                // branch wherever it lies. The early test above must use the same condition, or
                // offsets would be lost.
                if (std::fabs(g - c.score) < 0.001f && c.isCloser(x, y, z)) {
                    c.x = x, c.y = y, c.z = z, c.score = g;
                } else if (g > c.score) {
                    c.x = x, c.y = y, c.z = z, c.score = g;
                    if (fast)
                        return true;
                }
            }
    return c.hasScore();
}

// Tries one rotation on a worker thread. Each task writes only its own slot of results, which has
// to be sized beforehand; lowestPlaced is the one value the tasks change in common, hence the
// atomic.
void gf_nestRotationTask(NestState& state, int index)
{
    NestCandidate& slot = state.results[size_t(index)];
    slot = NestCandidate();
    // A rotation after one that already placed the part can never win the in-order merge.
    if (gf_currentPknestParam().lazyXY && index > state.lowestPlaced.load())
        return;
    if (cancelled())
        return;
    // Worked on as a local copy: the slot receives it only after a successful search, so a
    // rotation that fails or is skipped stays without a score and cannot win the merge.
    NestCandidate c;
    const Point<3, float>& angles = state.rotations[size_t(index)];
    c.rx = angles.x, c.ry = angles.y, c.rz = angles.z;
    float m[16];
    std::memcpy(m, state.partMatrix, sizeof(m));
    gf_applyEulerRotation(m, angles);
    VoxelGrid3D v;
    const int size[3] = {state.grid.sizeX, state.grid.sizeY, state.grid.sizeZ};
    if (!gf_voxelizePart(v, state.part, m, size, gf_currentPknestParam()))
        return;
    c.nx = v.sizeX, c.ny = v.sizeY, c.nz = v.sizeZ;
    if (!gf_searchNest(state, c, v))
        return;
    slot = c;
    int32_t seen = state.lowestPlaced.load();
    // Lowers lowestPlaced to index unless a smaller one is already there. A failed exchange
    // reloads seen, so the comparison is repeated with the current value: if rotations 5 and 2
    // finish together, 2 remains.
    while (index < seen && !state.lowestPlaced.compare_exchange_weak(seen, index)) {
    }
}

// Finds the best rotation and offset for one part, stamps its voxels into the grid and moves the
// part there. False when nothing fits, a step fails or the job was cancelled. Parts must be passed
// one at a time, since state carries the working data of the current one.
bool gf_nestPart(NestState& state, Part3D* part)
{
    state.bestGrid.release();
    state.best = NestCandidate();
    const PknestParam& p = gf_currentPknestParam();
    // The alignment has to come before the matrix is copied, as the trial rotations are applied on
    // top of that copy.
    if (p.orient) {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        float m[16];
        part->boxAlignMatrix(m);
        part->applyMatrix(m);
    }
    state.part = part;
    std::memcpy(state.partMatrix, part->trfm, sizeof(state.partMatrix));
    const size_t count = state.rotations.size();
    state.results.assign(count, NestCandidate());
    state.lowestPlaced = INT32_MAX;
    // Renewed for each part because the previous one was stamped into the grid since the last
    // count.
    gf_sumOccupiedCells(state);
    MultiTaskMP task;
    task.countsProgress = false;
    task.job = [&state](int32_t i) { gf_nestRotationTask(state, i); };
    std::vector<int> ids;
    gf_fillIndexRange(ids, 0, int(count));
    if (task.setItems(ids))
        gf_runParallel(&task);
    // A trial cut short leaves the part where it is rather than placed on partial results.
    if (cancelled())
        return false;
    // In rotation order, ties kept by the smaller index; with lazyXY only up to the first
    // rotation that placed the part, whatever the workers' timing.
    const size_t last = p.lazyXY ? std::min(count, size_t(std::max(0, state.lowestPlaced.load())) + 1) : count;
    for (size_t i = 0; i < last; ++i)
        if (state.results[i].isBetter(state.best))
            state.best = state.results[i];
    if (!state.best.hasScore())
        return false;
    float m[16];
    std::memcpy(m, state.partMatrix, sizeof(m));
    gf_applyEulerRotation(m, Point<3, float>(state.best.rx, state.best.ry, state.best.rz));
    const int size[3] = {state.grid.sizeX, state.grid.sizeY, state.grid.sizeZ};
    // The workers keep only the candidate's numbers, not their voxels, so the winning rotation is
    // voxelized once more for the stamp.
    if (!gf_voxelizePart(state.bestGrid, part, m, size, p))
        return false;
    const int32_t offset[3] = {state.best.x, state.best.y, state.best.z};
    // Stamped before the part is touched: if this fails, the part has not been turned or moved to
    // the found place.
    if (!state.grid.stampAt(state.bestGrid, offset, kOccupied))
        return false;
    std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
    float r[16];
    identity(r);
    gf_applyEulerRotation(r, Point<3, float>(state.best.rx, state.best.ry, state.best.rz));
    part->applyMatrix(r);
    Primitive<3, 2, float> box;
    part->computeBox(box, part->trfm);
    // Taken after the rotation, which changes the part's box. Moving centre to centre puts the
    // part in the middle of its stamped cells without needing to know how far the voxels extend
    // beyond the mesh.
    const Point<3, float> centre = box.isEmpty() ? Point<3, float>(0.f, 0.f, 0.f)
                                                 : Point<3, float>((box.x0 + box.x1) * 0.5f, (box.y0 + box.y1) * 0.5f,
                                                                   (box.z0 + box.z1) * 0.5f);
    const Point<3, float> target = state.best.targetCentre(p.dist, state.origin);
    part->translate(Point<3, float>(target.x - centre.x, target.y - centre.y, target.z - centre.z));
    return true;
}
