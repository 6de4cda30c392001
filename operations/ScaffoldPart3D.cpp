/*
 * Turns selected parts into a standard pose and lines them up in rows. The job runs one task per
 * part: the vertices are taken to world space and centred, a grid of trial rotations looks for the
 * smallest box, and its thinnest side is made vertical. The footprint of the turned mesh then
 * decides whether the part goes upside down and how it is turned about Z. The search works on a
 * private PoseSearch record, so only writing the finished transform needs the result and scene
 * locks. Rows are arranged after the parallel run, because they depend on the final poses.
 */
#include "operations/ScaffoldPart3D.h"

#include "foundation/TaskRunners.h"
#include "geometry/ContourBooleans.h"
#include "geometry/Math3D.h"
#include "geometry/Mesh3D.h"
#include "geometry/RasterGrid2D.h"
#include "geometry/RingList2D.h"
#include "geometry/VoxelGrid3D.h"
#include "params/CurrentParams.h"
#include "scene/Layout3D.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"
#include "scene/PartsManager.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace bvk {

namespace {

// Shared by isEmpty and execute, so both agree on which parts count as selected.
constexpr int kSelected3D = FilterTopMesh | FilterVisible | FilterSelected | Filter3DOnly; // 114
constexpr float kRowGap = 5.0f;
constexpr double kHalfTurn = 3.1415926536;
constexpr double kQuarterTurn = 1.5707963268;
constexpr uint8_t kFootprint = 2;

void identity(float m[16])
{
    std::memset(m, 0, sizeof(float) * 16);
    m[0] = m[5] = m[10] = m[15] = 1.f;
}

// box := the box of the points under the rotation part of m, without moving them; false as soon
// as its volume reaches limit (a box only grows, so it cannot end below).
bool rotatedBoxBelow(Primitive<3, 2, float>& box, const std::vector<Point<3, float>>& points, const float m[16],
                     float limit)
{
    box.reset();
    if (points.empty())
        return false;
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const Point<3, float>& p = points[i];
        for (int r = 0; r < 3; ++r) {
            // Column-major product without the translation column, so m must be a pure rotation
            // for the box to be right.
            const float v = m[r] * p.x + m[4 + r] * p.y + m[8 + r] * p.z;
            lo[r] = std::min(lo[r], v);
            hi[r] = std::max(hi[r], v);
        }
        // Testing once per 256 points keeps the check cheap on large meshes while a hopeless
        // rotation still ends early.
        if ((i & 255) == 255 && (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]) >= limit)
            return false;
    }
    box.x0 = lo[0], box.y0 = lo[1], box.z0 = lo[2];
    box.x1 = hi[0], box.y1 = hi[1], box.z1 = hi[2];
    // The comparison is strict, so a rotation that merely equals the best volume is refused and
    // the earlier one stays.
    return gf_boxVolume(box) < limit;
}

void boxOfPoints(Primitive<3, 2, float>& box, const std::vector<Point<3, float>>& points)
{
    box.reset();
    for (const Point<3, float>& p : points)
        box.extend(p);
}

// The turn applied to the points, the box corners and the search matrix alike.
void turnSearch(PoseSearch& w, int axis, double radians)
{
    float r[16];
    identity(r);
    gf_rotateMatrixAxis(r, axis, radians);
    gf_transformPoints(w.points, r);
    if (!w.box.isEmpty()) {
        // Two opposite corners are enough because the callers pass quarter turns, which keep the
        // box axis-aligned; extend sorts out which corner is now the lower one. Another angle
        // would need all eight corners.
        const Point<3, float> a = gf_transformPoint4(r, Point<3, float>(w.box.x0, w.box.y0, w.box.z0));
        const Point<3, float> b = gf_transformPoint4(r, Point<3, float>(w.box.x1, w.box.y1, w.box.z1));
        w.box.reset();
        w.box.extend(a);
        w.box.extend(b);
    }
    gf_multMatrix4(w.matrix, r);
}

// The rotation of smallest box volume over count steps of b radians about X, Y and Z; the
// first minimum wins. The points end turned by it.
void searchSmallestBox(PoseSearch& w, int count, double b)
{
    // The start pose sets the mark to beat. A flat part has volume 0, which nothing can undercut,
    // so it keeps its start rotation.
    float best = gf_boxVolume(w.box);
    for (int k = 0; k < count; ++k)
        for (int l = 0; l < count; ++l)
            for (int n = 0; n < count; ++n) {
                if (k == 0 && l == 0 && n == 0)
                    continue;
                float r[16];
                identity(r);
                gf_rotateMatrixAxis(r, 0, k * b);
                gf_rotateMatrixAxis(r, 1, l * b);
                gf_rotateMatrixAxis(r, 2, n * b);
                Primitive<3, 2, float> box;
                if (rotatedBoxBelow(box, w.points, r, best)) {
                    best = gf_boxVolume(box);
                    // The matrix is replaced, not multiplied, because the points stay unturned
                    // during the search and each trial is measured from the start pose.
                    std::memcpy(w.matrix, r, sizeof(r));
                    w.box = box;
                }
            }
    // One turn at the end brings the points in line with box and matrix. If no trial won, the
    // matrix is still the identity set by the constructor.
    gf_transformPoints(w.points, w.matrix);
}

} // namespace

PoseSearch::PoseSearch()
{
    identity(matrix);
}

bool PoseSearch::footprintCells(std::vector<Point<2, int>>& cells, int32_t cell) const
{
    cells.clear();
    if (!mesh)
        return false;
    int32_t counts[2] = {0, 0};
    RingList2D::FloatRings rings;
    // Faces are judged by the turned points, not by the mesh's stored positions, so this must run
    // after the box search and the quarter turn.
    mesh->countFacesBySign(counts, rings, points, 2);
    const bool flip = counts[1] < counts[0];
    RingList2D::mergeClusters(rings);
    // A cell edge of 0 still yields the flip answer, but leaves the cells empty.
    if (cell <= 0)
        return flip;
    Contour<2, int> contour;
    gf_unitedRingsContour(contour, rings);
    gf_rasterizeContour(cells, contour, float(cell));
    return flip;
}

ScaffoldPart3D* ScaffoldPart3D::instance(QObject* parent)
{
    // The parent passed on the first call is the one that counts; later arguments are ignored.
    static ScaffoldPart3D* self = new ScaffoldPart3D(parent);
    return self;
}

ScaffoldPart3D::ScaffoldPart3D(QObject* parent) : Function3D(FUNC_SCAFFOLD, 0, parent)
{
}

ScaffoldPart3D::~ScaffoldPart3D() = default;

ScaffoldParam& ScaffoldPart3D::param()
{
    return g_currentParams().scaffold;
}

void ScaffoldPart3D::setParam(const ScaffoldParam* p)
{
    // Resetting first means that whatever copyFrom does not take over holds its default instead of
    // an earlier setting.
    ScaffoldParam& current = param();
    current.resetDefaults();
    current.copyFrom(p);
}

bool ScaffoldPart3D::isMultiSelect()
{
    return true;
}

bool ScaffoldPart3D::isEmpty()
{
    std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
    return PartsManager::firstPart(kSelected3D) == nullptr;
}

void ScaffoldPart3D::execute(bool)
{
    std::vector<Part3D*> parts;
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        PartsManager::listParts(parts, kSelected3D);
    }
    if (parts.empty())
        return;
    // The list is captured by value, since the job runs after execute has returned. The scene lock
    // is already released here.
    startJob([this, parts] { return runScaffoldJob(parts); }, int(parts.size()), false);
}

bool ScaffoldPart3D::runScaffoldJob(const std::vector<Part3D*>& parts)
{
    MultiTaskMP task;
    // orientPartTask advances the progress itself, one step per part, so the runner must not count
    // as well.
    task.countsProgress = false;
    task.job = [&parts](int32_t i) { orientPartTask(parts, i); };
    std::vector<int> ids;
    gf_fillIndexRange(ids, 0, int(parts.size()));
    if (task.setItems(ids))
        gf_runParallel(&task);
    // Inside the job's one commit, so the turns and the rows are undone together; after a cancel
    // the parts already turned keep their pose and every part is lined up all the same.
    Layout3D::instance()->arrangeInRows(parts, kRowGap, false);
    return true;
}

void ScaffoldPart3D::orientPartTask(const std::vector<Part3D*>& parts, int index)
{
    if (index < 0 || size_t(index) >= parts.size())
        return;
    Part3D* part = parts[size_t(index)];
    const ScaffoldParam& p = param();
    float m[16];
    // The slow search runs without a lock, which lets the parts be worked on in parallel.
    computePartPose(m, part, p.step, p.error);
    if (!gf_isIdentity4(m)) {
        // The result lock is taken before the scene lock; keep this order wherever both are
        // needed, or two threads can block each other.
        QMutexLocker merged(&resultMutex);
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        PartsManager::transformPart(part->id, m);
    }
    SynchMP::instance()->advanceProgress();
}

void ScaffoldPart3D::computePartPose(float m[16], const Part3D* part, int step, float error)
{
    identity(m);
    const MeshData3D* entry = part ? part->entry : nullptr;
    if (!entry || !entry->mesh.isPresent())
        return;
    PoseSearch w;
    w.mesh = &entry->mesh;
    entry->mesh.transformedPositions(w.points, part->trfm);
    boxOfPoints(w.box, w.points);
    if (w.box.isEmpty())
        return;

    // The centre is not put back later: m holds rotations alone, and the box and points must be
    // shifted together to stay matched.
    const Point<3, float> centre((w.box.x0 + w.box.x1) * 0.5f, (w.box.y0 + w.box.y1) * 0.5f,
                                 (w.box.z0 + w.box.z1) * 0.5f);
    for (Point<3, float>& q : w.points)
        q = Point<3, float>(q.x - centre.x, q.y - centre.y, q.z - centre.z);
    w.box.x0 -= centre.x, w.box.x1 -= centre.x;
    w.box.y0 -= centre.y, w.box.y1 -= centre.y;
    w.box.z0 -= centre.z, w.box.z1 -= centre.z;

    // A step of 0 or less would divide by zero; above 45 degrees no turn but the start is tried.
    const int count = step > 0 ? 90 / step : 0;
    // The division is whole-numbered and the turn is fitted to it: a step of 20 gives count 4 and
    // real steps of 22.5 degrees, so 4 * 4 * 4 - 1 = 63 trials.
    if (count > 1)
        searchSmallestBox(w, count, kQuarterTurn / count);

    const float ex = w.box.x1 - w.box.x0, ey = w.box.y1 - w.box.y0, ez = w.box.z1 - w.box.z0;
    // The thinnest side is brought to Z. Extents of 20, 8 and 30 give s = 8, which matches Y, and
    // the quarter turn about X makes them 20, 30 and 8. If Z is the thinnest, neither branch runs.
    const float s = std::min(ex, std::min(ey, ez));
    if (std::fabs(ex - s) <= 0.001f)
        turnSearch(w, 1, kQuarterTurn);
    else if (std::fabs(ey - s) <= 0.001f)
        turnSearch(w, 0, kQuarterTurn);

    std::vector<Point<2, int>> cells;
    // Converts mm to micrometres, so 0.5 becomes 500.
    const bool flip = w.footprintCells(cells, int32_t(double(error) * 1000));
    RasterGrid2D raster;
    Primitive<2, 2, int> rasterBox;
    raster.fromPoints(rasterBox, cells, kFootprint);
    const MirrorScore s0 = gf_mirrorSymmetry(raster, 0);
    const MirrorScore s1 = gf_mirrorSymmetry(raster, 1);

    std::memcpy(m, w.matrix, sizeof(w.matrix));
    // The raster was taken before this half turn about X, which swaps top and bottom but leaves
    // left and right alone. That is why the axis 1 test below compares with flip and the axis 0
    // test does not.
    if (flip)
        gf_rotateMatrixAxis(m, 0, kHalfTurn);
    // Equal ratios, such as two zeros from an empty footprint, take the quarter-turn branch.
    if (s0.ratio > s1.ratio) {
        if (s1.secondHalfLarger == flip)
            gf_rotateZ4(m, kHalfTurn);
    } else {
        gf_rotateZ4(m, s0.secondHalfLarger ? kQuarterTurn : -kQuarterTurn);
    }
}

void ScaffoldPart3D::adjustParts()
{
    Layout3D::instance()->rotateSelected(0, double(param().angle) * 0.01745329252);
}

void ScaffoldPart3D::rotateXBy180()
{
    Layout3D::instance()->rotateSelected(0, kHalfTurn);
}

void ScaffoldPart3D::rotateZBy90()
{
    Layout3D::instance()->rotateSelected(2, kQuarterTurn);
}

} // namespace bvk

using namespace bvk;

void gf_transformPoints(std::vector<Point<3, float>>& points, const float m[16])
{
    for (Point<3, float>& p : points)
        p = gf_transformPoint4(m, p);
}

float gf_boxVolume(const Primitive<3, 2, float>& box)
{
    if (box.isEmpty())
        return 0.f;
    return (box.x1 - box.x0) * (box.y1 - box.y0) * (box.z1 - box.z0);
}

void gf_rotateMatrixAxis(float m[16], int axis, double radians)
{
    // Turns this small leave m exactly as it was, which lets an unturned part still pass as the
    // identity.
    if (std::fabs(radians) < 0.001 || axis < 0 || axis > 2)
        return;
    float r[16];
    gf_rotationMatrix4(r, Point<3, float>(axis == 0 ? 1.f : 0.f, axis == 1 ? 1.f : 0.f, axis == 2 ? 1.f : 0.f),
                       radians);
    gf_multMatrix4(m, r);
}

MirrorScore gf_mirrorSymmetry(const RasterGrid2D& raster, int axis)
{
    MirrorScore score;
    std::vector<Point<2, int>> first, second;
    raster.collectCells(first, second, axis == 1);
    RasterGrid2D a, b;
    Primitive<2, 2, int> box;
    a.fromPoints(box, first, kFootprint);
    b.fromPoints(box, second, kFootprint);
    // Only the first half is mirrored; its cells can then be compared with the second half
    // position by position.
    a.mirror(axis == 1);
    std::vector<RasterCell> equal;
    a.collectEqualCells(equal, b);
    const int64_t areaA = int64_t(a.width) * a.height, areaB = int64_t(b.width) * b.height;
    score.secondHalfLarger = areaB > areaA;
    const int64_t larger = std::max(areaA, areaB);
    // Matching cells are measured against the larger grid's full area, not its set cells. Grids of
    // 10 by 6 and 10 by 5 with 30 equal cells score 30 / 60 = 0.5.
    score.ratio = larger > 0 ? float(double(equal.size()) / double(larger)) : 0.f;
    return score;
}
