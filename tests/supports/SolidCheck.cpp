/*
 * Judges a mesh by converting it to CGAL's Surface_mesh and asking about closure, orientation,
 * nesting, crossings and volume. The checks on single shells go through closedShells first,
 * because orientation and volume need closed meshes, and they pass its failure on unchanged. The
 * other checks convert the whole mesh in one piece, from a copy, since the conversion takes a
 * non-const mesh.
 */
#include "SolidCheck.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/intersection.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <bv_core/bv_core.h>

#include <list>
#include <memory>
#include <vector>

namespace {

// The record reaches the mesh through user_data and the callbacks, so the mesh has to stay alive
// and keep its counts until the conversion returns.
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

// The mesh's edge-connected shells, each taken whole by CGAL's Surface_mesh and closed; the
// failure names the first that is not (or, with needFaces, that there is none).
::testing::AssertionResult closedShells(const bvk::Mesh3D& mesh, std::vector<bv::Surface_mesh>& shells, bool needFaces)
{
    if (needFaces && mesh.faces.empty())
        return ::testing::AssertionFailure() << "no faces";
    // The topology is rebuilt on a copy, as the caller's mesh is const, and before splitShells,
    // which needs to know the faces that share an edge.
    bvk::Mesh3D linked;
    bvk::Mesh3D::copyAssign(linked, mesh);
    linked.rebuildTopology(nullptr);
    std::list<bvk::TriangleSoup> soups;
    linked.splitShells(soups, nullptr);
    for (const bvk::TriangleSoup& soup : soups) {
        bvk::Mesh3D part;
        part.fromTriangleSoup(soup);
        const size_t index = shells.size();
        shells.emplace_back();
        if (!toSurfaceMesh(shells.back(), part))
            return ::testing::AssertionFailure() << "shell " << index << " refused by the conversion";
        // The conversion can succeed and still hold fewer faces than it was given, so the counts
        // are compared before the shell is taken as whole.
        if (shells.back().number_of_faces() != part.faces.size())
            return ::testing::AssertionFailure() << "shell " << index << ": " << shells.back().number_of_faces()
                                                 << " of " << part.faces.size() << " faces are manifold";
        if (!CGAL::is_closed(shells.back()))
            return ::testing::AssertionFailure() << "shell " << index << " is not closed";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

::testing::AssertionResult isClosedOutward(const bvk::Mesh3D& mesh)
{
    std::vector<bv::Surface_mesh> shells;
    ::testing::AssertionResult closed = closedShells(mesh, shells, true);
    if (!closed)
        return closed;
    // Each shell is judged alone, so the inward wall of a cavity fails here; isClosedNestedSolid
    // accepts it.
    for (size_t i = 0; i < shells.size(); ++i)
        if (!CGAL::Polygon_mesh_processing::is_outward_oriented(shells[i]))
            return ::testing::AssertionFailure() << "shell " << i << " is not outward";
    return ::testing::AssertionSuccess() << shells.size() << " shells";
}

::testing::AssertionResult isClosedNestedSolid(const bvk::Mesh3D& mesh)
{
    std::vector<bv::Surface_mesh> shells;
    ::testing::AssertionResult closed = closedShells(mesh, shells, true);
    if (!closed)
        return closed;
    using Side = CGAL::Side_of_triangle_mesh<bv::Surface_mesh, CGAL::Kernel_traits<bv::Surface_mesh::Point>::Kernel>;
    // One query structure per shell, reused for the points of the others. It refers to its shell,
    // so the vector must not grow or change from here on.
    std::vector<std::unique_ptr<Side>> sides;
    for (const bv::Surface_mesh& shell : shells)
        sides.push_back(std::make_unique<Side>(shell));
    for (size_t i = 0; i < shells.size(); ++i) {
        // A face centre strictly inside or outside every other shell.
        int enclosing = -1;
        // One point stands for the whole shell, provided the shells do not cross. A centre on
        // another shell's surface decides nothing, so the next face is tried, and -1 remains when
        // no face is clear. A lone shell gets 0 at its first face.
        for (auto f : shells[i].faces()) {
            auto h = shells[i].halfedge(f);
            const auto p = CGAL::centroid(shells[i].point(shells[i].source(h)), shells[i].point(shells[i].target(h)),
                                          shells[i].point(shells[i].target(shells[i].next(h))));
            int count = 0;
            bool clear = true;
            for (size_t j = 0; j < shells.size() && clear; ++j) {
                if (j == i)
                    continue;
                const CGAL::Bounded_side side = (*sides[j])(p);
                clear = side != CGAL::ON_BOUNDARY;
                count += side == CGAL::ON_BOUNDED_SIDE ? 1 : 0;
            }
            if (clear) {
                enclosing = count;
                break;
            }
        }
        if (enclosing < 0)
            return ::testing::AssertionFailure() << "shell " << i << " lies on another everywhere";
        const bool outward = CGAL::to_double(CGAL::Polygon_mesh_processing::volume(shells[i])) > 0.0;
        // The volume is positive for an outward shell. A body has 0 shells around it and must face
        // outward, a cavity in it has 1 and must face inward, and a piece inside that cavity has 2
        // and faces outward again.
        if (outward != (enclosing % 2 == 0))
            return ::testing::AssertionFailure() << "shell " << i << " inside " << enclosing << " others faces "
                                                 << (outward ? "outward" : "inward");
    }
    return ::testing::AssertionSuccess() << shells.size() << " shells";
}

size_t borderEdgeCount(const bvk::Mesh3D& mesh)
{
    bvk::Mesh3D copy;
    bvk::Mesh3D::copyAssign(copy, mesh);
    bv::Surface_mesh sm;
    if (!toSurfaceMesh(sm, copy))
        return 0;
    size_t n = 0;
    // Of the two halfedges of an open edge only one is a border halfedge, so an open edge counts
    // once.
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
    // The whole mesh is tested at once, so crossing faces of two different shells are found too.
    if (CGAL::Polygon_mesh_processing::does_self_intersect(sm))
        return ::testing::AssertionFailure() << "faces cross";
    return ::testing::AssertionSuccess();
}

double cgalVolume(const bvk::Mesh3D& mesh)
{
    bvk::Mesh3D copy;
    bvk::Mesh3D::copyAssign(copy, mesh);
    bv::Surface_mesh sm;
    // Closure is checked before the volume, which needs a closed mesh. Shells add up with their
    // signs: a cube of 1000 with an inward cavity of 8 gives 992.
    if (!toSurfaceMesh(sm, copy) || sm.is_empty() || !CGAL::is_closed(sm))
        return 0.0;
    return CGAL::to_double(CGAL::Polygon_mesh_processing::volume(sm));
}

::testing::AssertionResult shellsMeetTheLargest(const bvk::Mesh3D& mesh)
{
    std::vector<bv::Surface_mesh> shells;
    ::testing::AssertionResult closed = closedShells(mesh, shells, false);
    if (!closed)
        return closed;
    size_t largest = 0;
    double largestVolume = -1;
    for (size_t i = 0; i < shells.size(); ++i) {
        const double volume = CGAL::to_double(CGAL::Polygon_mesh_processing::volume(shells[i]));
        // The volume is signed, so an inward cavity wall of -8 loses to a body of 1000. Among
        // equals the first is kept.
        if (volume > largestVolume) {
            largestVolume = volume;
            largest = i;
        }
    }
    for (size_t i = 0; i < shells.size(); ++i) {
        // A shell has to meet the largest one itself; touching a third shell that does is not
        // enough. A mesh with one shell or none passes.
        if (i != largest && !CGAL::Polygon_mesh_processing::do_intersect(shells[i], shells[largest]))
            return ::testing::AssertionFailure() << "shell " << i << " of " << shells.size() << " floats apart";
    }
    return ::testing::AssertionSuccess() << shells.size() << " shells";
}
