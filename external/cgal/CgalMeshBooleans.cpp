// Booleans of the geometry wrapper, alone in this file: corefinement dominates compile time.
#include "external/cgal/CgalMeshImpl.h"

#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/repair_degeneracies.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/boost/graph/helpers.h>

#include <cmath>
#include <exception>
#include <set>
#include <vector>

namespace PMP = CGAL::Polygon_mesh_processing;
using bvk::CgalMesh3D;
using bvk::cgal_mesh::Point3;
using bvk::cgal_mesh::SurfaceMesh;
using bvk::cgal_mesh::reportFailure;

namespace {

enum class Op { Union, Difference, Intersection };

// Corefinement is defined only for closed, self-intersection-free surfaces bounding a volume;
// CGAL checks this only in debug builds, and on other input its result means nothing. An
// inside-out part would count as the space around it (a difference then grows the part), so
// the outer shell must face outward.
bool closedOutward(const SurfaceMesh& m)
{
    return m.number_of_faces() > 0 && CGAL::is_triangle_mesh(m) && CGAL::is_closed(m) && PMP::does_bound_a_volume(m) &&
           PMP::is_outward_oriented(m);
}

bool boundsVolume(const SurfaceMesh& m)
{
    return closedOutward(m) && !PMP::does_self_intersect(m);
}

// Rounding repair: passes of sliver removal before giving up; a face with an angle above
// 170 degrees is flat enough to flip, one with an edge 4 times shorter than its longest is a
// needle to collapse (both only below the caller's shift).
constexpr int kRoundingPasses = 8;
const double kCapCosine = std::cos(170.0 / 180.0 * 3.14159265358979323846);
constexpr double kNeedleRatio = 4.0;

// The nearest float, as a double. Through a volatile: GCC 12 vectorises the conversion of two
// neighbouring coordinates to float and back into nothing.
double singlePrecision(double value)
{
    volatile float rounded = float(value);
    return double(rounded);
}

// Works on copies: corefinement cuts its inputs, and a failure half way must not leave the
// caller's meshes cut. result may be either operand.
bool apply(const CgalMesh3D::Impl& first, const CgalMesh3D::Impl& second, CgalMesh3D::Impl& result, Op op)
{
    try {
        SurfaceMesh a = first.mesh;
        SurfaceMesh b = second.mesh;
        if (!boundsVolume(a) || !boundsVolume(b))
            return false;
        SurfaceMesh out;
        bool done = false;
        switch (op) {
        case Op::Union:
            done = PMP::corefine_and_compute_union(a, b, out);
            break;
        case Op::Difference:
            done = PMP::corefine_and_compute_difference(a, b, out);
            break;
        case Op::Intersection:
            done = PMP::corefine_and_compute_intersection(a, b, out);
            break;
        }
        if (!done)
            return false;
        out.collect_garbage();
        result.mesh = std::move(out);
        return true;
    } catch (const std::exception& e) {
        reportFailure("boolean", e.what());
    } catch (...) {
        reportFailure("boolean", "unknown exception");
    }
    return false;
}

} // namespace

namespace bvk {

bool CgalMesh3D::execUnion(CgalMesh3D& result, CgalMesh3D& other)
{
    return apply(*d, *other.d, *result.d, Op::Union);
}

bool CgalMesh3D::execDifference(CgalMesh3D& result, CgalMesh3D& other)
{
    return apply(*d, *other.d, *result.d, Op::Difference);
}

bool CgalMesh3D::execIntersection(CgalMesh3D& result, CgalMesh3D& other)
{
    return apply(*d, *other.d, *result.d, Op::Intersection);
}

bool CgalMesh3D::boundsVolume() const
{
    try {
        return ::boundsVolume(d->mesh);
    } catch (const std::exception& e) {
        reportFailure("volume check", e.what());
    } catch (...) {
        reportFailure("volume check", "unknown exception");
    }
    return false;
}

bool CgalMesh3D::roundToFloat(double maxShift)
{
    if (!(maxShift >= 0.0))
        return false;
    // CGAL reads a length bound of 0 as none at all.
    const int passes = maxShift > 0.0 ? kRoundingPasses : 0;
    try {
        SurfaceMesh m = d->mesh;
        for (SurfaceMesh::Vertex_index v : m.vertices()) {
            const Point3& p = m.point(v);
            m.point(v) = Point3(singlePrecision(p.x()), singlePrecision(p.y()), singlePrecision(p.z()));
        }
        for (int pass = 0; pass <= passes; ++pass) {
            // Degenerate faces come back paired with themselves.
            std::vector<std::pair<SurfaceMesh::Face_index, SurfaceMesh::Face_index>> pairs;
            PMP::self_intersections(m, std::back_inserter(pairs));
            if (pairs.empty()) {
                if (!closedOutward(m))
                    return false;
                d->mesh = std::move(m);
                return true;
            }
            if (pass == passes)
                break;
            std::set<SurfaceMesh::Face_index> folded;
            for (const auto& pair : pairs) {
                folded.insert(pair.first);
                folded.insert(pair.second);
            }
            // Collapses keep one end of the edge, flips move no point: every point stays a float.
            // Edges the rounding shrank to nothing and faces it made flat go first; then the
            // slivers that fold without being degenerate.
            std::vector<SurfaceMesh::Face_index> range(folded.begin(), folded.end());
            PMP::remove_degenerate_faces(range, m);
            range.clear();
            for (SurfaceMesh::Face_index f : folded)
                if (!m.is_removed(f))
                    range.push_back(f);
            PMP::experimental::remove_almost_degenerate_faces(
                range, m, kCapCosine, kNeedleRatio, maxShift, CGAL::parameters::flip_triangle_height_threshold(maxShift));
            m.collect_garbage();
        }
    } catch (const std::exception& e) {
        reportFailure("rounding", e.what());
    } catch (...) {
        reportFailure("rounding", "unknown exception");
    }
    return false;
}

} // namespace bvk
