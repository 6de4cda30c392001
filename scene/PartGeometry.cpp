#include "scene/PartGeometry.h"

#include "external/ClipClipper.h"
#include "external/cgal/CgalMesh3D.h"
#include "external/cgal/CgalMeshDistance.h"
#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"
#include "geometry/CgalMeshConvert.h"
#include "geometry/ContourBooleans.h"
#include "geometry/Math3D.h"
#include "geometry/Mesh3D.h"
#include "geometry/VoxelGrid3D.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

using bvk::Point;

namespace {

constexpr double kDegree = 0.01745329252;
constexpr double kQuarterTurn = 1.5707963268;
constexpr double kHalfTurn = 3.1415926536;

Point<3, float> boxCentre(const bvk::Primitive<3, 2, float>& box)
{
    if (box.isEmpty())
        return {0.0f, 0.0f, 0.0f};
    return {(box.x0 + box.x1) * 0.5f, (box.y0 + box.y1) * 0.5f, (box.z0 + box.z1) * 0.5f};
}

float boxArea(const bvk::Primitive<2, 2, float>& r)
{
    return r.isEmpty() ? 0.0f : (r.x1 - r.x0) * (r.y1 - r.y0);
}

void setIdentity(float m[16])
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

float length(const Point<3, float>& p)
{
    return std::sqrt(gf_dot3f(p, p));
}

// The layer of exactly this key, or null (also for keys outside the int range).
const bvk::Contour<2, int>* layerAt(const PartLayerMap& layers, int64_t key)
{
    if (key < INT32_MIN || key > INT32_MAX)
        return nullptr;
    const auto it = layers.find(int(key));
    return it == layers.end() ? nullptr : &it->second;
}

// paths := paths intersected with the closed loops of clip; false when nothing is common.
bool intersectWith(bvk::Paths64& paths, const bvk::Contour<2, int>& clip)
{
    bvk::ClipClipper clipper;
    clipper.addSubjects(paths);
    gf_clipAddContourClips(clipper, clip);
    bvk::Paths64 result;
    clipper.execIntersection(result);
    paths.swap(result);
    return !paths.empty();
}

} // namespace

float gf_minAreaRotation(bvk::Primitive<2, 2, float>& rect, const std::vector<Point<3, float>>& points,
                         float stepDegrees)
{
    rect.reset();
    for (const Point<3, float>& p : points)
        rect.extend({p.x, p.y});
    float best = boxArea(rect);
    float bestAngle = 0.0f;
    if (points.empty() || !(stepDegrees > 0.0f))
        return bestAngle;
    const int steps = int(90.0 / double(stepDegrees) + 0.001);
    for (int i = 1; i < steps; ++i) {
        const double angle = i * double(stepDegrees) * kDegree;
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        bvk::Primitive<2, 2, float> turned;
        for (const Point<3, float>& p : points)
            turned.extend({float(c * p.x - s * p.y), float(s * p.x + c * p.y)});
        const float area = boxArea(turned);
        if (area < best) {
            best = area;
            rect = turned;
            bestAngle = float(angle);
        }
    }
    return bestAngle;
}

bool gf_optimalBoxCorners(std::vector<float>& corners, bvk::CgalMesh3D& mesh, bool useHull)
{
    corners.clear();
    std::vector<float> bits;
    if (!mesh.optimalBox(bits, useHull) || bits.size() != 24)
        return false;
    // The wrapper numbers corners by edge bits (corner 1, 2 and 4 are the neighbours of 0);
    // the services read the neighbours at 1, 3 and 5.
    static const int kFromBits[8] = {0, 1, 3, 2, 6, 4, 5, 7};
    corners.reserve(24);
    for (int i : kFromBits)
        corners.insert(corners.end(), bits.begin() + 3 * i, bits.begin() + 3 * i + 3);
    return true;
}

void gf_boxAxis(Point<3, float>& out, const std::vector<float>& corners, int axis, bool normalise)
{
    out = {0.0f, 0.0f, 0.0f};
    const size_t k = size_t(2 * axis + 1) * 3;
    if (axis < 0 || axis > 2 || corners.size() < k + 3)
        return;
    out = {corners[k] - corners[0], corners[k + 1] - corners[1], corners[k + 2] - corners[2]};
    if (normalise)
        out.normalize(1.0f);
}

int gf_closestBoxAxis(const std::vector<float>& corners, const Point<3, float>& direction, int excluded)
{
    const auto along = [&](int k) {
        Point<3, float> a;
        gf_boxAxis(a, corners, k, true);
        return std::fabs(gf_dot3f(a, direction));
    };
    float a = 0.0f;
    if (excluded != 0) {
        a = along(0);
        if (!(a > 0.0f))
            a = 0.0f;
    }
    int result = 0;
    if (excluded != 1) {
        const float b = along(1);
        result = a < b ? 1 : 0;
        if (excluded == 2)
            return result;
        if (result == 1)
            a = b;
    }
    return a < along(2) ? 2 : result;
}

bool gf_intersectLayerRun(bvk::Paths64& paths, const PartLayerMap& layers, int key, int step, int count, bool below)
{
    const int64_t s = below ? -int64_t(step) : int64_t(step);
    for (int64_t k = key + s * count; count > 0; --count, k -= s) {
        const bvk::Contour<2, int>* layer = layerAt(layers, k);
        if (!layer || !intersectWith(paths, *layer))
            return false;
    }
    return true;
}

bool gf_shellLayerContour(bvk::Contour<2, int>& out, const PartLayerMap& layers, int key, int step, int count,
                          bool skipBelow)
{
    out.reset();
    const bvk::Contour<2, int>* layer = layerAt(layers, key);
    const bvk::Contour<2, int>* top = layerAt(layers, int64_t(key) + int64_t(step) * count);
    if (!layer || !top)
        return false;
    bvk::Paths64 paths;
    layer->appendPaths64(paths, true);
    if (!skipBelow && !gf_intersectLayerRun(paths, layers, key, step, count, true))
        return false;
    if (!gf_intersectLayerRun(paths, layers, key, step, count - 1, false))
        return false;
    if (!intersectWith(paths, *top))
        return false;
    out.fromPaths64(paths);
    return out.hasContent();
}

namespace {

// The shell job's memory, measured on CAD parts of 30 to 200 mm at 0.2 to 1 mm voxels
// (bench/hollow_bench.cpp). The voxel surface has about this many triangles per voxel face of
// the part's surface; each costs the soup's 36 bytes while the grid lives, and then the welded
// inner wall, its CGAL copy and its solid check.
constexpr double kTrianglesPerVoxelFace = 3.0;
constexpr double kSoupBytesPerTriangle = 36.0;
constexpr double kWallBytesPerTriangle = 700.0;
// A simplified wall adds its voxelled copy, the collapses' queue and the distance check between
// the two.
constexpr double kSimplifiedBytesPerTriangle = 3000.0;
// The part's own world mesh, its CGAL copy and the distance tree over it.
constexpr double kBytesPerPartFace = 700.0;

std::atomic<uint64_t (*)()> g_shellMemorySource{nullptr};

} // namespace

uint64_t gf_shellMemoryBytes(const bvk::Primitive<3, 2, float>& box, double area, size_t faces, float step,
                             bool simplified)
{
    if (!(step > 0.0f) || !std::isfinite(step) || box.isEmpty())
        return 0;
    // The grid of shellSurface: two cells of room and two of margin on every side.
    const auto cellsAlong = [step](float lo, float hi) { return std::floor(double(hi - lo) / double(step) + 4.0) + 3.0; };
    const double cells =
        cellsAlong(box.x0, box.x1) * cellsAlong(box.y0, box.y1) * cellsAlong(box.z0, box.z1);
    const double triangles = kTrianglesPerVoxelFace * std::max(area, 0.0) / (double(step) * double(step));
    const double wall = simplified ? kSimplifiedBytesPerTriangle : kWallBytesPerTriangle;
    const double peak = std::max(cells + kSoupBytesPerTriangle * triangles, wall * triangles) +
                        kBytesPerPartFace * double(faces);
    return peak < 1.8e19 ? uint64_t(peak) : UINT64_MAX;
}

uint64_t gf_shellAvailableMemory()
{
    const auto source = g_shellMemorySource.load();
    return source ? source() : uint64_t(gf_availableMemory());
}

void gf_setShellMemorySource(uint64_t (*source)())
{
    g_shellMemorySource.store(source);
}

namespace bvk {

void Part3D::worldPositions(std::vector<Point<3, float>>& out) const
{
    out.clear();
    if (!entry)
        return;
    if (!gf_isIdentity4(trfm)) {
        entry->mesh.transformedPositions(out, trfm);
        return;
    }
    out.reserve(entry->mesh.vertices.size());
    for (const Mesh3D::Vertex& v : entry->mesh.vertices)
        out.push_back(v.position);
}

bool Part3D::worldMesh(Mesh3D& out, bool clear) const
{
    if (clear) {
        out.reset();
        out.faces.clear();
    }
    if (dim == DimMesh && entry) {
        if (gf_isIdentity4(trfm)) {
            out.append(entry->mesh);
        } else {
            std::vector<Point<3, float>> points;
            worldPositions(points);
            out.assignLists(points, entry->mesh.faces);
        }
    }
    return out.isPresent();
}

void Part3D::convexHull(CgalMesh3D& hull, std::vector<Point<3, float>>* hullVertices) const
{
    std::vector<Point<3, float>> points;
    worldPositions(points);
    std::vector<const float*> addresses;
    addresses.reserve(points.size());
    for (const Point<3, float>& p : points)
        addresses.push_back(&p.x);
    // A hull left from an earlier part must not answer for this one.
    hull.clear();
    hull.convexHull(addresses);
    if (!hullVertices)
        return;
    std::vector<float> xyz;
    std::vector<unsigned> indices;
    if (hull.output(xyz, indices)) {
        points.clear();
        for (size_t i = 0; i + 2 < xyz.size(); i += 3)
            points.emplace_back(xyz[i], xyz[i + 1], xyz[i + 2]);
    }
    *hullVertices = std::move(points);
}

void Part3D::footprintMatrix(float out[16], bool longSideAlongX) const
{
    setIdentity(out);
    const Point<3, float> c = boxCentre(box);
    CgalMesh3D hull;
    std::vector<Point<3, float>> vertices;
    convexHull(hull, &vertices);
    gf_translateMatrix(out, {-c.x, -c.y, -c.z});
    Primitive<2, 2, float> rect;
    const float angle = gf_minAreaRotation(rect, vertices, 5.0f);
    if (angle > 0.001f)
        gf_rotateZ4(out, angle);
    const float w = rect.isEmpty() ? 0.0f : rect.x1 - rect.x0;
    const float h = rect.isEmpty() ? 0.0f : rect.y1 - rect.y0;
    if (longSideAlongX != (w > h))
        gf_rotateZ4(out, kQuarterTurn);
    gf_translateMatrix(out, c);
}

void Part3D::orientMatrix(float out[16], bool flip, bool uprightNearest, bool uprightLongest) const
{
    setIdentity(out);
    const Point<3, float> c = boxCentre(box);
    gf_translateMatrix(out, {-c.x, -c.y, -c.z});
    std::vector<float> corners;
    if (uprightNearest || uprightLongest) {
        CgalMesh3D hull;
        convexHull(hull, nullptr);
        gf_optimalBoxCorners(corners, hull, false);
    }
    // Without a box the upright step is left out.
    if (!corners.empty()) {
        Point<3, float> e[3];
        for (int k = 0; k < 3; ++k)
            gf_boxAxis(e[k], corners, k, false);
        Point<3, float> d(0.0f, 0.0f, 0.0f);
        if (uprightNearest) {
            float best = 0.0f;
            for (Point<3, float>& axis : e) {
                axis.normalize(1.0f);
                if (axis.z != 0.0f && std::fabs(axis.z) > best) {
                    best = std::fabs(axis.z);
                    d = axis;
                }
            }
            if (d.z < 0.0f)
                d = {-d.x, -d.y, -d.z};
            // Tilts towards the vertical until within about 25 degrees of it.
            while (d.z < 0.9f) {
                d.z += 1.0f;
                d.normalize(1.0f);
            }
        } else {
            float best = -1.0f;
            for (const Point<3, float>& axis : e)
                if (length(axis) > best) {
                    best = length(axis);
                    d = axis;
                }
            d.normalize(1.0f);
            if (d.z < 0.0f)
                d = {-d.x, -d.y, -d.z};
        }
        float r[16];
        gf_rotateOnto(r, d, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f});
        gf_multMatrix4(out, r);
    }
    if (flip) {
        float r[16];
        gf_rotationMatrix4(r, {1.0f, 0.0f, 0.0f}, kHalfTurn);
        gf_multMatrix4(out, r);
    }
    gf_translateMatrix(out, c);
}

void Part3D::boxAlignMatrix(float out[16]) const
{
    setIdentity(out);
    CgalMesh3D mesh;
    if (dim == DimMesh && entry)
        gf_meshToCgalMesh(entry->mesh, mesh, trfm);
    std::vector<float> corners;
    // Rotating onto a zero axis would flatten the part: without a box nothing turns.
    if (!gf_optimalBoxCorners(corners, mesh, true))
        return;
    Point<3, float> a[3];
    for (int k = 0; k < 3; ++k)
        gf_boxAxis(a[k], corners, k, true);
    const float z0 = std::fabs(a[0].z), z1 = std::fabs(a[1].z), z2 = std::fabs(a[2].z);
    const int v = z2 > std::max(z0, z1) ? 2 : (z0 < z1 ? 1 : 0);
    const int u = gf_closestBoxAxis(corners, {1.0f, 0.0f, 0.0f}, v);
    // The half turn about X maps a[v] onto -a[v] only when a[v].x is 0; the opposite axis
    // describes the same box and needs no half turn.
    if (a[v].z < 0.0f)
        a[v] = {-a[v].x, -a[v].y, -a[v].z};
    float r1[16];
    gf_rotateOnto(r1, a[v], {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f});
    const Point<3, float> x = gf_transformPoint4(r1, a[u]);
    float r2[16];
    gf_rotateOnto(r2, x, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    gf_matrixProduct4(out, r1, r2);
}

namespace {

// The world surface's area, mm².
double worldArea(const Part3D& part)
{
    if (!part.entry)
        return 0;
    std::vector<Point<3, float>> at;
    part.worldPositions(at);
    double area = 0;
    for (const Mesh3D::Face& f : part.entry->mesh.faces) {
        if (f.corners[0] >= at.size() || f.corners[1] >= at.size() || f.corners[2] >= at.size())
            continue;
        const Point<3, float>& a = at[f.corners[0]];
        const Point<3, float>& b = at[f.corners[1]];
        const Point<3, float>& c = at[f.corners[2]];
        const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
        const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        area += 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
    }
    return area;
}

} // namespace

uint64_t Part3D::shellMemoryBytes(float step, bool simplified) const
{
    if (dim != DimMesh || !entry)
        return 0;
    return gf_shellMemoryBytes(box, worldArea(*this), entry->mesh.faces.size(), step, simplified);
}

float Part3D::shellStepWithin(uint64_t budget, float step, bool simplified) const
{
    if (dim != DimMesh || !entry || !(step > 0.0f) || !std::isfinite(step))
        return 0.0f;
    const double area = worldArea(*this);
    const size_t faces = entry->mesh.faces.size();
    const auto fits = [&](float s) { return gf_shellMemoryBytes(box, area, faces, s, simplified) <= budget; };
    if (fits(step))
        return step;
    // Coarser than the part itself nothing is left to hollow.
    const float largest = std::max({box.x1 - box.x0, box.y1 - box.y0, box.z1 - box.z0});
    if (!(largest > step) || !fits(largest))
        return 0.0f;
    // The need falls as the step grows: the finest fitting step to within a thousandth, then
    // rounded up to the hundredth of a millimetre the panel shows.
    float lo = step, hi = largest;
    while (hi - lo > 1e-3f * hi) {
        const float mid = 0.5f * (lo + hi);
        (fits(mid) ? hi : lo) = mid;
    }
    const float shown = std::ceil(hi * 100.0f) / 100.0f;
    return fits(shown) ? shown : hi;
}

bool Part3D::shellSurface(TriangleSoup& out, float wall, float step, bool skipBelow,
                          const std::function<void(double)>& progress) const
{
    out.clear();
    // A wall that is not a positive number leaves no cavity; one past a kilometre, nothing.
    if (dim != DimMesh || !entry || !(wall > 0.0f && wall < 1e6f) || !(step > 0.0f) || !std::isfinite(step))
        return false;
    Mesh3D world;
    CgalMesh3D solid;
    CgalMeshDistance surface;
    // Only a closed surface has an inside to hollow.
    if (!worldMesh(world, true) || !gf_meshToCgalMesh(world, solid, nullptr) || !surface.build(solid))
        return false;

    MutexGuard gridLock(VoxelGrid3D::instanceMutex());
    VoxelGrid3D& grid = VoxelGrid3D::instance();
    grid.voxel = step;
    // Two empty cells on every side: the surface closes inside the grid.
    Primitive<3, 2, float> room = box;
    const float margin = 2.0f * step;
    room.x0 -= margin;
    room.y0 -= margin;
    room.z0 -= margin;
    room.x1 += margin;
    room.y1 += margin;
    room.z1 += margin;
    if (room.isEmpty() || !grid.resizeToBox(room, 2))
        return false;
    // A cell belongs to the cavity when the ball of the wall's radius around its point lies in
    // the part: the wall is as thick as asked in every direction, to within half a cell.
    const auto blockDone = [&progress](int64_t done, int64_t blocks) {
        if (progress)
            progress(double(done) / double(blocks));
    };
    // A cancelled walk leaves the cavity half marked: nothing of it is surfaced.
    if (!gf_markDeepCells(grid, surface, double(wall), blockDone) || SynchMP::instance()->cancelled) {
        grid.release();
        return false;
    }
    if (skipBelow) {
        // Below the height where the bottom wall would end, every slice takes the cavity of
        // that height, down to one slice short of the grid's floor: the cavity leaves through
        // the bottom, and the caller cuts it out of the part.
        const float base = grid.surfaceBase().z;
        int32_t top = int32_t(std::ceil((box.z0 + wall - base) / step));
        top = std::clamp(top, 1, grid.sizeZ - 1);
        const size_t row = size_t(grid.sizeX);
        for (int32_t z = 1; z < top; ++z)
            for (int32_t y = 0; y < grid.sizeY; ++y)
                std::copy(grid.cells[top][y], grid.cells[top][y] + row, grid.cells[z][y]);
    }
    grid.fillLayers(out);
    if (SynchMP::instance()->cancelled)
        TriangleSoup().swap(out);
    return !out.empty();
}

void Part3D::topOutlineRings(std::list<std::vector<Point<2, float>>>& out) const
{
    out.clear();
    if (dim != DimMesh || !entry)
        return;
    std::vector<Point<3, float>> positions;
    worldPositions(positions);
    int32_t counts[2];
    entry->mesh.countFacesBySign(counts, out, positions, 2);
}

} // namespace bvk
