/*
 * These tests append faces of a source xMesh, with the vertices those faces use, behind what a
 * target already holds, through bv::append_region_to_target for a list of face numbers and
 * bv::combine_meshes for a whole mesh. Copied vertices are numbered from the target's old vertex
 * count in ascending source order, and the expected faces follow from that. The meshes are small
 * enough to check by hand, apart from one long strip.
 */
#include "MeshFixtures.h"

#include <gtest/gtest.h>

using fixtures::make_mesh;

namespace {

bv::xMesh square()
{
    // Both faces lie on the diagonal 0-2. Face 1 leaves out vertex 1, which lets the tests see
    // whether unused vertices are copied.
    return make_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
}

} // namespace

TEST(RegionAppend, EmptyRegionOnlyClearsState)
{
    bv::xMesh target = fixtures::cube();
    // Topology and the manifold flag are set first so that the call has something to clear; the
    // cube's 8 vertices and 12 faces must stay.
    target.build_topology();
    target.manifold_flag = true;
    bv::append_region_to_target(square(), {}, target);
    EXPECT_EQ(target.num_v(), 8u);
    EXPECT_EQ(target.num_f(), 12u);
    EXPECT_FALSE(target.has_topology());
    EXPECT_FALSE(target.is_manifold());
}

TEST(RegionAppend, OneFaceBringsOnlyItsVertices)
{
    const bv::xMesh source = square();
    bv::xMesh target;
    bv::append_region_to_target(source, {1}, target);
    ASSERT_EQ(target.num_v(), 3u);
    EXPECT_EQ(target.points[0], source.points[0]);
    EXPECT_EQ(target.points[1], source.points[2]);
    EXPECT_EQ(target.points[2], source.points[3]);
    ASSERT_EQ(target.num_f(), 1u);
    // Source face (0, 2, 3) is renumbered 0 to 0, 2 to 1 and 3 to 2.
    EXPECT_EQ(target.faces[0], bv::xMesh::Face(0, 1, 2));
    EXPECT_EQ(target.v_flags, (std::vector<int32_t>{0, 0, 0}));
}

TEST(RegionAppend, RepeatedAndDeletedFaces)
{
    bv::xMesh source = square();
    bv::xMesh twice;
    // Listing a face twice copies the face twice but its three vertices once.
    bv::append_region_to_target(source, {1, 1}, twice);
    EXPECT_EQ(twice.num_v(), 3u);
    ASSERT_EQ(twice.num_f(), 2u);
    EXPECT_EQ(twice.faces[0], twice.faces[1]);

    // The deleted face keeps its place and its mark in the target but brings no vertices: 1 old
    // vertex plus the 3 of face 1 makes 4, and face 1 becomes (1, 2, 3).
    source.delete_f(0);
    bv::xMesh target = make_mesh({{9, 9, 9}}, {});
    bv::append_region_to_target(source, {0, 1}, target);
    ASSERT_EQ(target.num_f(), 2u);
    EXPECT_TRUE(target.is_delete_f(0));
    EXPECT_FALSE(target.is_delete_f(1));
    EXPECT_EQ(target.num_v(), 4u);
    EXPECT_EQ(target.faces[1], bv::xMesh::Face(1, 2, 3));
}

TEST(RegionAppend, CombineSkipsUnreferencedVertices)
{
    bv::xMesh source = make_mesh({{0, 0, 0}, {7, 7, 7}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 3}});
    bv::xMesh target = square();
    bv::combine_meshes(target, source);
    EXPECT_EQ(target.num_v(), 7u);
    EXPECT_EQ(target.num_f(), 3u);
    // The square holds vertices 0 to 3, so source vertices 0, 2 and 3 become 4, 5 and 6.
    EXPECT_EQ(target.faces[2], bv::xMesh::Face(4, 5, 6));
    for (const auto& p : target.points)
        EXPECT_NE(p, Eigen::Vector3f(7, 7, 7));
}

TEST(RegionAppend, TwoCubesStaySeparateUntilWelded)
{
    const bv::xMesh cube = fixtures::cube();
    bv::xMesh target;
    bv::combine_meshes(target, cube);
    bv::combine_meshes(target, cube);
    EXPECT_EQ(target.num_v(), 16u);
    EXPECT_EQ(target.num_f(), 24u);
    // One cube has 12 sides and 6 face diagonals, 18 edges; 36 shows that the copies share none.
    // Collection then joins vertices at equal positions, 16 to 8, and keeps the 24 faces.
    EXPECT_EQ(fixtures::edge_set(target).size(), 36u);
    EXPECT_TRUE(target.garbage_collection());
    EXPECT_EQ(target.num_v(), 8u);
    EXPECT_EQ(target.num_f(), 24u);
}

TEST(RegionAppend, AppendToItselfDuplicates)
{
    bv::xMesh m = square();
    // Source and target are one object, so the source grows while it is being copied.
    bv::combine_meshes(m, m);
    EXPECT_EQ(m.num_v(), 8u);
    EXPECT_EQ(m.num_f(), 4u);
    EXPECT_EQ(m.faces[2], bv::xMesh::Face(4, 5, 6));
}

TEST(RegionAppend, LargeRegionKeepsVertexOrder)
{
    // A strip large enough to spread the marking and numbering over workers.
    std::vector<Eigen::Vector3f> pts;
    std::vector<std::array<size_t, 3>> tris;
    for (size_t i = 0; i < 20000; ++i)
        pts.emplace_back(float(i), float(i % 2), 0.0f);
    for (size_t i = 0; i + 2 < pts.size(); ++i)
        tris.push_back({i, i + 1, i + 2});
    const bv::xMesh source = make_mesh(pts, tris);
    std::vector<size_t> region;
    // Face f uses vertices f to f + 2, so faces 0 and 4 use 0 to 2 and 4 to 6, and vertex 3 is
    // left out. As x equals the source index, rising x proves the order.
    for (size_t f = 0; f < source.num_f(); f += 4)
        region.push_back(f);
    bv::xMesh target;
    bv::append_region_to_target(source, region, target);
    ASSERT_EQ(target.num_f(), region.size());
    for (size_t i = 1; i < target.num_v(); ++i)
        ASSERT_LT(target.points[i - 1].x(), target.points[i].x());
    for (size_t i = 0; i < region.size(); ++i) {
        for (size_t k = 0; k < 3; ++k)
            ASSERT_EQ(target.point(target.fv(i, k)), source.point(source.fv(region[i], k)));
    }
}
