// Booleans of the geometry wrapper, alone in this file: corefinement dominates compile time.
#include "external/cgal/CgalMeshImpl.h"

#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/boost/graph/helpers.h>

#include <exception>

namespace PMP = CGAL::Polygon_mesh_processing;
using bvk::CgalMesh3D;
using bvk::cgal_mesh::SurfaceMesh;
using bvk::cgal_mesh::reportFailure;

namespace {

enum class Op { Union, Difference, Intersection };

// Corefinement is defined only for closed, self-intersection-free surfaces bounding a volume;
// CGAL checks this only in debug builds, and on other input its result means nothing. An
// inside-out part would count as the space around it (a difference then grows the part), so
// the outer shell must face outward.
bool boundsVolume(const SurfaceMesh& m)
{
    return m.number_of_faces() > 0 && CGAL::is_triangle_mesh(m) && CGAL::is_closed(m) &&
           !PMP::does_self_intersect(m) && PMP::does_bound_a_volume(m) && PMP::is_outward_oriented(m);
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

} // namespace bvk
