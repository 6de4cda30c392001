/*
 * Converts small meshes between xMesh, TriMesh, CGAL's Surface_mesh and a plain soup of points and
 * index triples, then compares counts, indices and coordinates with the source. Several targets
 * are filled beforehand, so that a conversion which keeps old content, or writes after refusing
 * its source, shows up in the counts. Face order is part of what is compared, so the helpers read
 * and build meshes in index order.
 */
#include "TriMeshFixtures.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>

#include <gtest/gtest.h>

using fixtures::fill_trimesh;
using bv::Point_3;
using bv::Surface_mesh;

namespace {

using Soup = std::vector<std::array<size_t, 3>>;

// Both triangles are counter-clockwise seen from +z and run their shared edge in opposite
// directions, 1 to 2 in the first and 2 to 1 in the second. Surface_mesh needs that, since a
// half-edge borders one face at most.
const std::vector<Eigen::Vector3f> kQuadPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
const Soup kQuadTris = {{0, 1, 2}, {2, 1, 3}};

// Deleted faces are listed too, because the loop doesn't look at their mark; entry f is therefore
// face slot f.
std::vector<std::array<size_t, 3>> xmesh_triangles(const bv::xMesh& m)
{
    std::vector<std::array<size_t, 3>> tris;
    for (size_t f = 0; f < m.num_f(); ++f)
        tris.push_back({m.fv(f, 0), m.fv(f, 1), m.fv(f, 2)});
    return tris;
}

// The vertices enter an empty mesh in order, so CGAL numbers them 0 to 3 and kQuadTris can be used
// as vertex indices directly.
Surface_mesh quad_surface_mesh()
{
    Surface_mesh sm;
    for (const Eigen::Vector3f& p : kQuadPoints)
        sm.add_vertex(Point_3(p.x(), p.y(), p.z()));
    for (const auto& t : kQuadTris)
        sm.add_face(CGAL::SM_Vertex_index(uint32_t(t[0])), CGAL::SM_Vertex_index(uint32_t(t[1])),
                    CGAL::SM_Vertex_index(uint32_t(t[2])));
    return sm;
}

} // namespace

TEST(MeshConvert, EmptySourcesAreRefusedAndTargetsKept)
{
    const bv::xMesh quad = fixtures::make_mesh(kQuadPoints, kQuadTris);
    const bv::xMesh no_faces = fixtures::make_mesh(kQuadPoints, {});
    bv::TriMesh empty_tri;
    Surface_mesh empty_sm;
    const std::vector<Point_3> three_points = {Point_3(0, 0, 0), Point_3(1, 0, 0), Point_3(0, 1, 0)};

    bv::xMesh x = quad;
    EXPECT_FALSE(bv::read_xmesh_from_triangle_soup(x, three_points, {}));
    EXPECT_FALSE(bv::read_xmesh_from_vcgmesh(x, empty_tri));
    EXPECT_FALSE(bv::read_xmesh_from_cgalmesh(x, empty_sm));
    EXPECT_EQ(x.num_v(), 4u);
    EXPECT_EQ(xmesh_triangles(x), kQuadTris);

    bv::TriMesh tri;
    fill_trimesh(tri, kQuadPoints, kQuadTris);
    EXPECT_FALSE(bv::save_xmesh_to_vcgmesh(no_faces, tri));
    EXPECT_FALSE(bv::data_convert::read_vcgmesh_from_cgalmesh(tri, empty_sm));
    EXPECT_FALSE(bv::data_convert::read_vcgmesh_from_triangle_soup(tri, three_points, {}));
    EXPECT_EQ(tri.fn, 2);

    Surface_mesh sm = quad_surface_mesh();
    EXPECT_FALSE(bv::save_xmesh_to_cgalmesh(no_faces, sm));
    EXPECT_FALSE(bv::data_convert::save_vcgmesh_to_cgalmesh(empty_tri, sm));
    EXPECT_EQ(sm.number_of_faces(), 2u);

    // One placeholder entry each: no_faces holds four points and empty_tri none, so a size of 1
    // afterwards shows that neither call resized pts.
    std::vector<Point_3> pts(1);
    Soup tris(1);
    EXPECT_FALSE(bv::save_xmesh_to_triangle_soup(no_faces, pts, tris));
    EXPECT_FALSE(bv::data_convert::save_vcgmesh_to_triangle_soup(empty_tri, pts, tris));
    EXPECT_EQ(pts.size(), 1u);
}

TEST(MeshConvert, SoupRoundTripRoundsToFloat)
{
    // Neither 0.1 nor 1e-9 has an exact float value. The checks compare exactly with the float
    // widened to double, so a path that kept the full double would fail.
    const std::vector<Point_3> pts = {Point_3(0.1, 0, 0), Point_3(1, 0, 0), Point_3(0, 1, 1e-9), Point_3(1, 1, 0)};
    bv::xMesh x;
    ASSERT_TRUE(bv::read_xmesh_from_triangle_soup(x, pts, kQuadTris));
    std::vector<Point_3> out_pts;
    Soup out_tris;
    ASSERT_TRUE(bv::save_xmesh_to_triangle_soup(x, out_pts, out_tris));
    EXPECT_EQ(out_tris, kQuadTris);
    ASSERT_EQ(out_pts.size(), 4u);
    EXPECT_EQ(out_pts[0].x(), double(0.1f));
    EXPECT_EQ(out_pts[2].z(), double(1e-9f));
}

TEST(MeshConvert, XMeshSoupKeepsDeletedFaces)
{
    bv::xMesh x = fixtures::make_mesh(kQuadPoints, {{0, 1, 2}, {2, 1, 3}, {0, 2, 3}, {0, 1, 3}});
    // Deletion leaves the face in its slot: the soup still gets four triangles, and entry 2 is the
    // deleted {0, 2, 3}.
    x.delete_f(2);
    std::vector<Point_3> pts;
    Soup tris;
    ASSERT_TRUE(bv::save_xmesh_to_triangle_soup(x, pts, tris));
    EXPECT_EQ(tris.size(), 4u);
    EXPECT_EQ(tris[2], (std::array<size_t, 3>{0, 2, 3}));
}

TEST(MeshConvert, XMeshTriMeshRoundTrip)
{
    bv::xMesh x = fixtures::cube();
    // The deleted face travels as an ordinary one. All 12 faces arrive in tri, and face 3 comes
    // back without its deletion mark.
    x.delete_f(3);
    bv::TriMesh tri;
    fill_trimesh(tri, kQuadPoints, kQuadTris);
    ASSERT_TRUE(bv::save_xmesh_to_vcgmesh(x, tri));
    EXPECT_EQ(tri.vn, 8);
    EXPECT_EQ(tri.fn, 12);
    bv::xMesh back;
    ASSERT_TRUE(bv::read_xmesh_from_vcgmesh(back, tri));
    EXPECT_EQ(back.points, x.points);
    EXPECT_EQ(xmesh_triangles(back), xmesh_triangles(x));
    EXPECT_FALSE(back.is_delete_f(3));
    EXPECT_FALSE(back.has_topology());
}

TEST(MeshConvert, DoubledTriangleBecomesOneSurfaceMeshFace)
{
    // Both copies need the same three directed edges, and a half-edge can't serve two faces, so
    // the second copy is dropped. The conversion still returns true; a caller who needs every face
    // must compare the counts.
    const bv::xMesh x = fixtures::make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 2}});
    Surface_mesh sm;
    EXPECT_TRUE(bv::save_xmesh_to_cgalmesh(x, sm));
    EXPECT_EQ(sm.number_of_vertices(), 3u);
    EXPECT_EQ(sm.number_of_faces(), 1u);
}

TEST(MeshConvert, SurfaceMeshTargetLosesCallerPropertyMaps)
{
    Surface_mesh sm = quad_surface_mesh();
    sm.add_property_map<CGAL::SM_Face_index, int>("f:label", 0);
    ASSERT_TRUE(bv::save_xmesh_to_cgalmesh(fixtures::cube(), sm));
    const bool found = sm.property_map<CGAL::SM_Face_index, int>("f:label").second;
    EXPECT_FALSE(found);
    EXPECT_EQ(sm.number_of_faces(), 12u);
}

TEST(MeshConvert, SurfaceMeshRoundTrips)
{
    const Surface_mesh sm = quad_surface_mesh();
    bv::xMesh x;
    ASSERT_TRUE(bv::read_xmesh_from_cgalmesh(x, sm));
    EXPECT_EQ(x.points, kQuadPoints);
    bv::TriMesh tri;
    ASSERT_TRUE(bv::data_convert::read_vcgmesh_from_cgalmesh(tri, sm));
    // Each face keeps its cyclic vertex order, starting where CGAL's stored half-edge points.
    for (const auto& tris : {xmesh_triangles(x), fixtures::trimesh_triangles(tri)}) {
        ASSERT_EQ(tris.size(), 2u);
        for (size_t f = 0; f < 2; ++f) {
            const auto& t = tris[f];
            const auto& e = kQuadTris[f];
            // The start corner may differ but the winding may not: for {2, 1, 3} the rotations {1,
            // 3, 2} and {3, 2, 1} pass, while the reversed {1, 2, 3} fails.
            const bool rotation = (t == e) || (t == std::array<size_t, 3>{e[1], e[2], e[0]}) ||
                                  (t == std::array<size_t, 3>{e[2], e[0], e[1]});
            EXPECT_TRUE(rotation) << "face " << f;
        }
    }
    Surface_mesh back;
    ASSERT_TRUE(bv::data_convert::save_vcgmesh_to_cgalmesh(tri, back));
    EXPECT_EQ(back.number_of_vertices(), 4u);
    EXPECT_EQ(back.number_of_faces(), 2u);
}

TEST(MeshConvert, SoupIntoTriMeshReplacesContent)
{
    bv::TriMesh tri;
    fixtures::fill_trimesh(tri, fixtures::cube_points(), fixtures::cube_triangles());
    // These marks would survive if vertex 0 were reused without a reset; after the conversion its
    // colour must read 255 and its normal zero.
    tri.vert[0].C()[0] = 7;
    tri.vert[0].N() = Eigen::Vector3f(1, 0, 0);
    const std::vector<Point_3> pts = {Point_3(0, 0, 0), Point_3(1, 0, 0), Point_3(0, 1, 0)};
    ASSERT_TRUE(bv::data_convert::read_vcgmesh_from_triangle_soup(tri, pts, {{0, 1, 2}}));
    EXPECT_EQ(tri.vn, 3);
    EXPECT_EQ(tri.fn, 1);
    EXPECT_EQ(tri.vert[0].C()[0], 255);
    EXPECT_EQ(tri.vert[0].N(), Eigen::Vector3f::Zero());
    EXPECT_EQ(tri.vert[1].P(), Eigen::Vector3f(1, 0, 0));
}

TEST(MeshConvert, TriMeshSoupShortensLongerVectors)
{
    bv::TriMesh tri;
    fill_trimesh(tri, kQuadPoints, kQuadTris);
    std::vector<Point_3> pts(10, Point_3(9, 9, 9));
    Soup tris(10, {9, 9, 9});
    ASSERT_TRUE(bv::data_convert::save_vcgmesh_to_triangle_soup(tri, pts, tris));
    EXPECT_EQ(pts.size(), 4u);
    EXPECT_EQ(tris, kQuadTris);
    EXPECT_EQ(pts[3], Point_3(1, 1, 0));
}
