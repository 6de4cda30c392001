/*
 * Places the parts of a group on the platform one after another, larger boxes first. A PackGroup
 * sorts its parts and builds their outlines in parallel; gf_packGroup then prepares the free pools
 * and, for a member with an outline, runs gf_tryRotation per angle, takes the best result, splits
 * the used pool and moves the part. The rotations read PackEngineState, so currentMember, the
 * pools and the result slots must be set before they start and stay untouched until they finish.
 * Lengths are mm in the scene, whole um in outlines and cells in rasters.
 */
#include "operations/PackSearch.h"

#include "external/ClipClipper.h"
#include "foundation/TaskRunners.h"
#include "geometry/Polyline.h"
#include "geometry/RingList2D.h"
#include "operations/PackRasters.h"
#include "params/BenchParam.h"
#include "params/PackParams.h"
#include "scene/Bench3D.h"
#include "scene/Layout3D.h"
#include "scene/Part3D.h"
#include "scene/PartsManager.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace bvk {

namespace {

// Colour mode of a part waiting to be placed: the scene drawing skips it.
constexpr uint8_t kWaiting = 4;

// One result slot per rotation of the current member, written only by its own item.
std::vector<PackPlacement>& rotationResults()
{
    // Workers hold references to elements of this vector, so gf_packGroup sizes it before they
    // start; resizing it during a trial would leave those references dangling.
    static std::vector<PackPlacement> results;
    return results;
}

bool cancelled()
{
    return SynchMP::instance()->cancelled;
}

} // namespace

float gf_areaOfBox(const Primitive<3, 2, float>& box)
{
    return box.isEmpty() ? 0.f : (box.x1 - box.x0) * (box.y1 - box.y0);
}

// Old results are cleared first, so an early return leaves the member without an outline, and
// gf_packGroup then passes over it.
void PackMember::buildOutline(const Part3D* part)
{
    grid.release();
    outline.reset();
    placement.reset();
    if (!part)
        return;
    RingList2D::FloatRings rings;
    {
        // The lock covers just the reading of the rings; merging and union work on local data, so
        // several outlines can be built at once.
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        part->topOutlineRings(rings);
    }
    RingList2D::mergeClusters(rings);
    if (rings.empty())
        return;
    Paths64 paths;
    // Scene mm become whole um by truncation: 12.3456 mm becomes 12345.
    for (const std::vector<Point<2, float>>& ring : rings) {
        Path64 path;
        path.reserve(ring.size());
        for (const Point<2, float>& p : ring)
            path.emplace_back(gf_truncToInt32(double(p.x) * 1000), gf_truncToInt32(double(p.y) * 1000));
        paths.push_back(std::move(path));
    }
    ClipClipper clipper;
    clipper.addSubjects(paths);
    Paths64 united;
    if (clipper.execUnion(united, true))
        outline.fromPaths64(united);
}

void PackMember::prepareOutline(float smallestArea, float cell, bool keepHoles)
{
    if (!outline.hasContent())
        return;
    if (!keepHoles)
        outline.rebuildUnion(true);
    // Outward: the rasterisation samples edges at cell steps and can miss a corner of a cell
    // by up to 0.71 of a cell; a grown outline keeps the part inside its cells.
    const int32_t grow = -gf_truncToInt32(double(cell) * 750);
    // A negative offset grows the outline: a cell of 2 mm gives -1500, so 1.5 mm outward. Growing
    // also narrows the holes, so smoothHoles comes afterwards and judges them at their final size.
    outline.offset({grow, grow, 2, 0, 0});
    if (keepHoles)
        outline.smoothHoles(smallestArea, 0);
}

float PackMember::smallestArea() const
{
    float smallest = 1e20f;
    // Magnitudes are compared, so the direction a loop runs in does not matter.
    for (const Polygon<2, int>& polygon : outline.polygons)
        smallest = std::min(smallest, std::fabs(polygon.outer.area));
    return smallest;
}

// Turns a copy, so that workers can share one source outline. A result of 0 means there is no
// usable grid, and gf_tryRotation then leaves its slot unplaced.
int32_t PackMember::rasterize(const Contour<2, int>& source, double angle, int32_t cellUm)
{
    grid.release();
    rasterBox.reset();
    frame = Point<2, int>();
    if (cellUm <= 0 || !source.hasContent())
        return 0;
    Contour<2, int> turned;
    Contour<2, int>::copyAssign(turned, source);
    // Below 0.001 rad the integer points are kept as they are, without rounding. The matrix must
    // turn the same way as the one in applyTo, or the part would not match its cells.
    if (std::fabs(angle) >= 0.001) {
        const float c = float(std::cos(angle)), s = float(std::sin(angle));
        const float m[4] = {c, s, -s, c};
        turned.transform2x2(m);
    }
    turned.refreshBox(true);
    if (turned.box.isEmpty())
        return 0;
    // Cells are counted from the outline's own corner, so that no cell straddles the axes
    // (truncation would make the cell at 0 two cells wide).
    const Primitive<2, 2, int> box = turned.box;
    const int shift[2] = {-box.x0, -box.y0};
    turned.translate(shift);
    std::vector<Point<2, int>> cells;
    gf_rasterizeContour(cells, turned, float(cellUm));
    if (cells.empty())
        return 0;
    Primitive<2, 2, int> cellBox;
    for (const Point<2, int>& p : cells)
        cellBox.extend(p);
    // frame undoes both shifts, the one to the outline's corner and the one to the first filled
    // cell. With cellUm 1000, box.x0 -2500 and cellBox.x0 0 it is -2500. The product is formed in
    // 64 bits so that it cannot overflow on the way.
    frame = Point<2, int>(int32_t(int64_t(box.x0) + int64_t(cellBox.x0) * cellUm),
                          int32_t(int64_t(box.y0) + int64_t(cellBox.y0) * cellUm));
    Primitive<2, 2, int> moved;
    grid.fromPoints(moved, cells, 2);
    if (!grid.rows)
        return 0;
    rasterBox = moved;
    return int32_t(cells.size());
}

void PackMember::applyTo(Part3D* part, const PkflatParam& p, const Point<3, float>& platformMin) const
{
    if (!part || !placement.placed())
        return;
    const float a = placement.angle;
    const float c = std::cos(a), s = std::sin(a);
    const float turn[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The turn has to come before the move, because frame is measured on the turned outline.
    PartsManager::transformPart(part->id, turn);
    const float cell = PackEngineState::instance().cell;
    const Primitive<3, 2, float>& box = part->box;
    // With a cell of 1 mm, placement.x 10, platformMin.x 0 and frame.x -2500 um the move is 10 +
    // 2.5 = 12.5 mm, which takes the outline's corner from -2.5 to 10. In z, a bottom at 5 with
    // p.height 0 gives a move of -5.
    const Point<3, float> move(float(double(placement.x) * cell + platformMin.x - placement.frame.x * 0.001),
                               float(double(placement.y) * cell + platformMin.y - placement.frame.y * 0.001),
                               box.isEmpty() ? 0.f : p.height - box.z0);
    PartsManager::translatePart(part->id, move);
    part->colorMode = 0;
}

PackGroup::PackGroup(const std::vector<Part3D*>& parts)
{
    std::vector<Part3D*> sorted;
    for (Part3D* part : parts)
        if (part)
            sorted.push_back(part);
    const PkflatParam& param = gf_currentPkflatParam();
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        // The order comes from the boxes as they are before orient turns the parts.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Part3D* a, const Part3D* b) { return gf_areaOfBox(a->box) > gf_areaOfBox(b->box); });
        for (Part3D* part : sorted) {
            part->colorMode = kWaiting;
            if (param.orient) {
                float m[16];
                part->footprintMatrix(m, true);
                PartsManager::transformPart(part->id, m);
            }
            entries.emplace_back();
            entries.back().part = part;
            // An x of 0 is within kLimit and so marks the new member for buildOutlines.
            entries.back().member.placement.x = 0;
        }
    }
    // Called after the scene lock is released: the workers take that lock in buildOutline, and a
    // recursive mutex admits only the thread that already holds it.
    buildOutlines();
}

void PackGroup::buildOutlines()
{
    // The entries sit in a std::list, so these pointers stay valid as long as their entries are
    // not erased.
    std::vector<PackEntry*> todo;
    for (PackEntry& e : entries)
        if (e.member.placement.x <= Primitive<2, 2, int>::kLimit)
            todo.push_back(&e);
    if (todo.size() == 1) {
        todo.front()->member.buildOutline(todo.front()->part);
        return;
    }
    if (todo.empty())
        return;
    MultiTaskMP task;
    task.countsProgress = false;
    task.job = [&todo](int32_t i) { todo[size_t(i)]->member.buildOutline(todo[size_t(i)]->part); };
    std::vector<int> ids(todo.size());
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = int(i);
    task.setItems(ids);
    gf_runParallel(&task);
}

void gf_tryRotation(int index)
{
    PackEngineState& state = PackEngineState::instance();
    PackPlacement& slot = rotationResults()[size_t(index)];
    slot.reset();
    const PackMember* current = state.currentMember;
    if (!current)
        return;
    const float angle = size_t(index) < state.angles.size() ? state.angles[size_t(index)] : 0.f;
    PackMember trial;
    const int32_t n = trial.rasterize(current->outline, angle, gf_truncToInt32(double(state.cell) * 1000));
    if (n <= 0)
        return;
    // The first part placed in a group, and any part in fast mode, takes the first fit within a
    // pool; the loop still goes on to the other pools and compares their candidates.
    const bool firstFit = state.firstOfGroup || PackSettings::instance().fastMode;
    const int32_t size[2] = {state.gridW, state.gridH};
    PackPlacement best;
    for (const auto& entry : state.pools) {
        if (cancelled())
            break;
        const PackPool& pool = entry.second;
        // Cheap tests before a raster is allocated: a pool of 40 cells cannot hold a part of 50.
        if (int64_t(pool.cells.size()) < n || int64_t(pool.box.x1) - pool.box.x0 < trial.grid.width ||
            int64_t(pool.box.y1) - pool.box.y0 < trial.grid.height)
            continue;
        RasterGrid2D r;
        if (!gf_makePoolRaster(r, size, pool.cells)) {
            state.rasterFailed = true;
            break;
        }
        PackPlacement candidate;
        if (r.searchPlacement(candidate, trial.grid, pool.box, firstFit) && candidate.isBetter(best)) {
            // The swap replaces the whole placement, so the key, angle, box and frame are filled
            // in after it; applyTo later needs the angle and the frame.
            best.swap(candidate);
            best.poolKey = pool.key;
            best.angle = angle;
            best.rasterBox = trial.rasterBox;
            best.frame = trial.frame;
            best.measureWaste(state.tinyCells, state.smallCells);
        }
    }
    slot.swap(best);
}

bool gf_packGroup(PackGroup& group, std::map<uint16_t, bool>& placed)
{
    PackEngineState& state = PackEngineState::instance();
    const Primitive<3, 2, float> platform = currentBenchParam ? currentBenchParam->box() : Primitive<3, 2, float>();
    const Point<3, float> platformMin(platform.isEmpty() ? 0.f : platform.x0, platform.isEmpty() ? 0.f : platform.y0,
                                      platform.isEmpty() ? 0.f : platform.z0);
    MultiTaskMP task;
    task.countsProgress = false;
    task.job = [](int32_t i) { gf_tryRotation(i); };
    std::vector<int> ids(state.angles.size());
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = int(i);

    state.firstOfGroup = true;
    // True here means that a narrower band would not help, not that parts were placed; false is
    // kept for the restart below.
    if (!gf_preparePools(group))
        return true;
    SynchMP* hub = SynchMP::instance();
    for (PackEntry& entry : group.entries) {
        if (cancelled() || state.rasterFailed)
            break;
        PackMember& member = entry.member;
        state.currentMember = &member;
        // A member without an outline gets no entry in placed, neither true nor false.
        if (!member.outline.hasContent())
            continue;
        // At least one slot is needed, since without angles gf_tryRotation(0) still writes slot 0.
        rotationResults().assign(std::max<size_t>(1, ids.size()), PackPlacement());
        if (ids.empty()) {
            gf_tryRotation(0);
        } else {
            task.setItems(ids);
            gf_runParallel(&task);
        }
        // A trial cut short leaves the member untried rather than placed on partial results.
        if (cancelled() || state.rasterFailed)
            break;
        // In rotation order: among equal placements the smaller rotation stays.
        member.placement.reset();
        for (PackPlacement& result : rotationResults())
            if (result.isBetter(member.placement))
                member.placement.swap(result);
        const uint16_t id = entry.part->id;
        if (!member.placement.placed()) {
            // The parts placed before this one have already been turned and moved, and their ids
            // stay true in placed. Once the inset can shrink no further, the part is marked false
            // and the loop goes on to the next one.
            if (state.inset > state.minInset && !state.insetFinal) {
                state.currentMember = nullptr;
                return false;
            }
            placed[id] = false;
        } else {
            state.firstOfGroup = false;
            placed[id] = true;
            // The split comes before the next member is tried, so that its trial no longer sees
            // the cells just taken as free.
            gf_splitUsedPool(group, member.placement);
            {
                std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
                member.applyTo(entry.part, gf_currentPkflatParam(), platformMin);
            }
            emit Layout3D::instance()->updateGL();
        }
        hub->advanceProgress();
    }
    // The pointer leads into the caller's group and must not outlast this call.
    state.currentMember = nullptr;
    return true;
}

} // namespace bvk
