/*
 * These tests walk CGAL surface meshes through the bv helpers that list a face's vertices, the
 * border of a hole and the rings of neighbours around faces or vertices. The ring helpers share
 * three containers with the caller: a flat list of elements, index ranges that split it into
 * rings, and one integer mark per element. The caller puts in the seed and its range before the
 * call. Two tiny meshes, an open square and a closed tetrahedron, keep the results countable by
 * hand.
 */
#include "bv_core/bv_core.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Surface_mesh.h>

#include <gtest/gtest.h>

#include <algorithm>

using bv::Point_3;
using bv::Surface_mesh;
using VIndex = CGAL::SM_Vertex_index;
using FIndex = CGAL::SM_Face_index;
using HIndex = CGAL::SM_Halfedge_index;

namespace {

Surface_mesh build(const std::vector<Point_3>& pts, const std::vector<std::array<uint32_t, 3>>& tris)
{
    Surface_mesh sm;
    for (const Point_3& p : pts)
        sm.add_vertex(p);
    // CGAL returns the null face when a triangle cannot be attached, for instance when it runs
    // along an edge in a direction already taken. The check catches a badly written test mesh
    // here.
    for (const auto& t : tris)
        EXPECT_NE(sm.add_face(VIndex(t[0]), VIndex(t[1]), VIndex(t[2])), Surface_mesh::null_face());
    return sm;
}

Surface_mesh tetrahedron()
{
    return build({Point_3(0, 0, 0), Point_3(1, 0, 0), Point_3(0, 1, 0), Point_3(0, 0, 1)},
                 {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
}

Surface_mesh square()
{
    return build({Point_3(0, 0, 0), Point_3(1, 0, 0), Point_3(0, 1, 0), Point_3(1, 1, 0)}, {{0, 1, 2}, {2, 1, 3}});
}

// Gives the null halfedge when the mesh is closed.
HIndex some_border_halfedge(const Surface_mesh& sm)
{
    for (HIndex h : sm.halfedges())
        if (sm.is_border(h))
            return h;
    return Surface_mesh::null_halfedge();
}

} // namespace

TEST(SurfaceMeshRings, FaceVerticesKeepCyclicOrder)
{
    const Surface_mesh sm = square();
    const auto v = bv::get_f_vds(sm, FIndex(1));
    const HIndex h = sm.halfedge(FIndex(1));
    // The list begins at the target of the face's halfedge, not at the vertex the face was built
    // from.
    EXPECT_EQ(v[0], sm.target(h));
    std::vector<uint32_t> got = {uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2])};
    // Turning the list until 2 comes first removes the choice of start but keeps the direction: 1,
    // 3, 2 becomes 2, 1, 3, while a reversed order would still fail.
    std::rotate(got.begin(), std::find(got.begin(), got.end(), 2u), got.end());
    EXPECT_EQ(got, (std::vector<uint32_t>{2, 1, 3}));
    const auto p = bv::get_f_points(sm, FIndex(1));
    EXPECT_EQ(p[0], sm.point(v[0]));
}

TEST(SurfaceMeshRings, HoleOfASquare)
{
    const Surface_mesh sm = square();
    std::vector<HIndex> borders;
    CGAL::Polygon_mesh_processing::extract_boundary_cycles(sm, std::back_inserter(borders));
    ASSERT_EQ(borders.size(), 1u);
    // The lists start with 7 and 9 entries to show that the helpers replace the content; appending
    // would give 11 in both cases.
    std::vector<VIndex> vertices(7);
    bv::collect_hole_vertices(sm, borders[0], vertices);
    EXPECT_EQ(vertices.size(), 4u);
    std::vector<FIndex> faces(9);
    bv::collect_hole_faces(sm, some_border_halfedge(sm), faces);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_NE(faces[0], faces[1]);
}

TEST(SurfaceMeshRings, FaceRingsOfATetrahedron)
{
    const Surface_mesh sm = tetrahedron();
    const int base = 10;
    std::vector<int> marks(4, 0);
    // The seed is marked beforehand so that the walk does not list it again.
    marks[0] = base;
    std::vector<FIndex> faces = {FIndex(0)};
    std::vector<std::pair<int, int>> ranges = {{0, 1}};
    // Zero rings change nothing, and the result is the length of the list, here the seed alone.
    EXPECT_EQ(bv::get_ff_ring(sm, faces, ranges, 0, marks, base), 1);
    EXPECT_EQ(faces.size(), 1u);
    // Each face of a tetrahedron touches the other three, so the first ring takes them all, 1 + 3
    // = 4. The second finds nothing and adds no range.
    EXPECT_EQ(bv::get_ff_ring(sm, faces, ranges, 2, marks, base), 4);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1], (std::pair<int, int>{1, 4}));
    EXPECT_EQ(marks, (std::vector<int>{base, base + 1, base + 1, base + 1}));
}

TEST(SurfaceMeshRings, VertexRingsReachTheSeedAgain)
{
    const Surface_mesh sm = square();
    std::vector<int> marks(4, 0);
    std::vector<VIndex> vertices = {VIndex(0)};
    std::vector<std::pair<int, int>> ranges = {{0, 1}};
    // The seed's mark is left at 0 here, unlike in the face test, so the second ring picks the
    // seed up again.
    const int added = bv::get_vv_ring(sm, vertices, ranges, 2, marks, 1);
    ASSERT_EQ(ranges.size(), 3u);
    // Neighbours of 0 are 1 and 2; the second ring reaches 3 and 0 itself.
    std::vector<VIndex> first(vertices.begin() + 1, vertices.begin() + 3);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<VIndex>{VIndex(1), VIndex(2)}));
    std::vector<VIndex> second(vertices.begin() + 3, vertices.end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(second, (std::vector<VIndex>{VIndex(0), VIndex(3)}));
    // The result counts the seed as well: 1 + 2 + 2.
    EXPECT_EQ(added, 5);
    // A mark is the base plus the ring number: 1 + 2 for vertex 0, found again in ring 2, and 1 +
    // 1 for vertex 1.
    EXPECT_EQ(marks[0], 3);
    EXPECT_EQ(marks[1], 2);
}

TEST(SurfaceMeshRings, FacesAroundVerticesListedOnce)
{
    const Surface_mesh sm = square();
    std::vector<VIndex> vertices = {VIndex(1), VIndex(2)};
    std::vector<FIndex> faces(3);
    // Both vertices lie on both faces, so four meetings must shrink to two faces, and the three
    // old entries must go.
    EXPECT_EQ(bv::get_vf_1_ring(sm, vertices, faces), 2);
    EXPECT_EQ(faces.size(), 2u);
}
