#include "SolidCheck.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/intersection.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#include <bv_core/bv_core.h>

#include <list>

namespace {

bool toSurfaceMesh(bv::Surface_mesh& sm, bvk::Mesh3D& mesh)
{
    API_Mesh_3D rec;
    rec.user_data = &mesh;
    rec.vertex_count = uint32_t(mesh.vertices.size());
    rec.face_count = uint32_t(mesh.faces.size());
    rec.get_vertex = &bvk::Mesh3D::apiGetVertex;
    rec.get_face = &bvk::Mesh3D::apiGetFace;
    rec.resize_mesh = &bvk::Mesh3D::apiResize;
    rec.set_vertex = &bvk::Mesh3D::apiSetVertex;
    rec.set_face = &bvk::Mesh3D::apiSetFace;
    return bv::data_convert::read_cgalmesh_from_3dmeshapi(sm, rec);
}

} // namespace

::testing::AssertionResult isClosedOutward(const bvk::Mesh3D& mesh)
{
    if (mesh.faces.empty())
        return ::testing::AssertionFailure() << "no faces";
    bvk::Mesh3D linked;
    bvk::Mesh3D::copyAssign(linked, mesh);
    linked.rebuildTopology(nullptr);
    std::list<bvk::TriangleSoup> shells;
    linked.splitShells(shells, nullptr);
    int index = 0;
    for (const bvk::TriangleSoup& shell : shells) {
        bvk::Mesh3D part;
        part.fromTriangleSoup(shell);
        bv::Surface_mesh sm;
        if (!toSurfaceMesh(sm, part))
            return ::testing::AssertionFailure() << "shell " << index << " refused by the conversion";
        if (sm.number_of_faces() != part.faces.size())
            return ::testing::AssertionFailure() << "shell " << index << ": " << sm.number_of_faces() << " of "
                                                 << part.faces.size() << " faces are manifold";
        if (!CGAL::is_closed(sm))
            return ::testing::AssertionFailure() << "shell " << index << " is not closed";
        if (!CGAL::Polygon_mesh_processing::is_outward_oriented(sm))
            return ::testing::AssertionFailure() << "shell " << index << " is not outward";
        ++index;
    }
    return ::testing::AssertionSuccess() << index << " shells";
}

size_t borderEdgeCount(const bvk::Mesh3D& mesh)
{
    bvk::Mesh3D copy;
    bvk::Mesh3D::copyAssign(copy, mesh);
    bv::Surface_mesh sm;
    if (!toSurfaceMesh(sm, copy))
        return 0;
    size_t n = 0;
    for (auto h : sm.halfedges())
        if (sm.is_border(h))
            ++n;
    return n;
}

::testing::AssertionResult isSelfIntersectionFree(const bvk::Mesh3D& mesh)
{
    bvk::Mesh3D copy;
    bvk::Mesh3D::copyAssign(copy, mesh);
    bv::Surface_mesh sm;
    if (!toSurfaceMesh(sm, copy))
        return ::testing::AssertionFailure() << "refused by the conversion";
    if (CGAL::Polygon_mesh_processing::does_self_intersect(sm))
        return ::testing::AssertionFailure() << "faces cross";
    return ::testing::AssertionSuccess();
}

double cgalVolume(const bvk::Mesh3D& mesh)
{
    bvk::Mesh3D copy;
    bvk::Mesh3D::copyAssign(copy, mesh);
    bv::Surface_mesh sm;
    if (!toSurfaceMesh(sm, copy) || sm.is_empty() || !CGAL::is_closed(sm))
        return 0.0;
    return CGAL::to_double(CGAL::Polygon_mesh_processing::volume(sm));
}

::testing::AssertionResult shellsMeetTheLargest(const bvk::Mesh3D& mesh)
{
    bvk::Mesh3D linked;
    bvk::Mesh3D::copyAssign(linked, mesh);
    linked.rebuildTopology(nullptr);
    std::list<bvk::TriangleSoup> soups;
    linked.splitShells(soups, nullptr);
    std::vector<bv::Surface_mesh> shells;
    size_t largest = 0;
    double largestVolume = -1;
    for (const bvk::TriangleSoup& soup : soups) {
        bvk::Mesh3D part;
        part.fromTriangleSoup(soup);
        shells.emplace_back();
        if (!toSurfaceMesh(shells.back(), part) || !CGAL::is_closed(shells.back()))
            return ::testing::AssertionFailure() << "shell " << shells.size() - 1 << " is not closed";
        const double volume = CGAL::to_double(CGAL::Polygon_mesh_processing::volume(shells.back()));
        if (volume > largestVolume) {
            largestVolume = volume;
            largest = shells.size() - 1;
        }
    }
    for (size_t i = 0; i < shells.size(); ++i) {
        if (i != largest && !CGAL::Polygon_mesh_processing::do_intersect(shells[i], shells[largest]))
            return ::testing::AssertionFailure() << "shell " << i << " of " << shells.size() << " floats apart";
    }
    return ::testing::AssertionSuccess() << shells.size() << " shells";
}
