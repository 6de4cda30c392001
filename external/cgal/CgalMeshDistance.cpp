/*
 * Answers distance and inside queries from one search tree over a private copy of a closed
 * triangle mesh, and compares two meshes directly. build checks the copy and prepares tree and
 * side test; distance and inside then read that shared state, which closeTo does not touch. In
 * build and closeTo, standard and unknown exceptions end as a printed line and false.
 */
#include "external/cgal/CgalMeshDistance.h"

#include "external/cgal/CgalMeshImpl.h"

#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Polygon_mesh_processing/distance.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <cmath>
#include <exception>

using bvk::cgal_mesh::Kernel;
using bvk::cgal_mesh::Point3;
using bvk::cgal_mesh::SurfaceMesh;
using bvk::cgal_mesh::reportFailure;

namespace {

using Primitive = CGAL::AABB_face_graph_triangle_primitive<SurfaceMesh>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;
// Given the tree type, the side test shares the distance tree instead of building its own.
using Side = CGAL::Side_of_triangle_mesh<SurfaceMesh, Kernel, CGAL::Default, Tree>;

} // namespace

// Member order matters: the side test refers to the tree and the tree's primitives to the mesh, so
// destruction in reverse order frees each user before what it uses.
struct bvk::CgalMeshDistance::Impl {
    SurfaceMesh mesh;
    Tree tree;
    std::unique_ptr<Side> side;
};

namespace bvk {

CgalMeshDistance::CgalMeshDistance() = default;
CgalMeshDistance::~CgalMeshDistance() = default;

bool CgalMeshDistance::build(const CgalMesh3D& mesh)
{
    // The old surface goes first and the new one is installed last, so a failed rebuild leaves
    // none.
    d.reset();
    try {
        auto made = std::make_unique<Impl>();
        made->mesh = mesh.d->mesh;
        if (made->mesh.number_of_faces() == 0 || !CGAL::is_triangle_mesh(made->mesh) || !CGAL::is_closed(made->mesh))
            return false;
        made->tree.insert(faces(made->mesh).first, faces(made->mesh).second, made->mesh);
        // Both built here: the queries that follow only read.
        made->tree.build();
        made->tree.accelerate_distance_queries();
        made->side = std::make_unique<Side>(made->tree);
        // Moves only the pointer; the mesh and tree keep the addresses that the side test relies
        // on.
        d = std::move(made);
        return true;
    } catch (const std::exception& e) {
        reportFailure("distance tree", e.what());
    } catch (...) {
        reportFailure("distance tree", "unknown exception");
    }
    return false;
}

double CgalMeshDistance::distance(double x, double y, double z) const
{
    // Without a surface the answer is 0.0, the same as for a point on it.
    return d ? std::sqrt(d->tree.squared_distance(Point3(x, y, z))) : 0.0;
}

bool CgalMeshDistance::inside(double x, double y, double z) const
{
    return d && (*d->side)(Point3(x, y, z)) == CGAL::ON_BOUNDED_SIDE;
}

bool CgalMeshDistance::closeTo(const CgalMesh3D& a, const CgalMesh3D& b, double tolerance)
{
    const SurfaceMesh& ma = a.d->mesh;
    const SurfaceMesh& mb = b.d->mesh;
    // Written as a negation so that a NaN tolerance is refused too.
    if (!(tolerance > 0.0) || !std::isfinite(tolerance) || ma.number_of_faces() == 0 || mb.number_of_faces() == 0 ||
        !CGAL::is_triangle_mesh(ma) || !CGAL::is_triangle_mesh(mb))
        return false;
    namespace PMP = CGAL::Polygon_mesh_processing;
    try {
        // Both directions are measured; one alone would accept a small patch lying on a larger
        // surface.
        return !PMP::is_Hausdorff_distance_larger<CGAL::Sequential_tag>(
            ma, mb, tolerance, 0.1 * tolerance, CGAL::parameters::use_one_sided_hausdorff(false));
    } catch (const std::exception& e) {
        reportFailure("Hausdorff distance", e.what());
    } catch (...) {
        reportFailure("Hausdorff distance", "unknown exception");
    }
    return false;
}

} // namespace bvk
