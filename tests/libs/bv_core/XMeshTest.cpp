/*
 * Checks the xMesh container itself: adding and moving data, deletion flags, capacity, copying,
 * and access to face corners. Deletion marks an entry in v_flags or f_flags and leaves the arrays
 * and their counts as they are. Adding data, clearing and resizing drop the topology, whereas
 * deleting keeps it, so the tests build the topology first and then look at has_topology after the
 * change.
 */
#include "MeshFixtures.h"

#include <gtest/gtest.h>

using fixtures::make_mesh;

TEST(XMesh, DefaultIsEmpty)
{
    bv::xMesh m;
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.num_v(), 0u);
    EXPECT_EQ(m.num_f(), 0u);
    EXPECT_FALSE(m.has_topology());
    EXPECT_FALSE(m.is_manifold());
}

TEST(XMesh, PointsWithoutFacesAreEmpty)
{
    bv::xMesh m;
    m.add_data({{0, 0, 0}, {1, 0, 0}}, {});
    // Emptiness is decided by the faces: two points are stored, yet the mesh counts as empty.
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.num_v(), 2u);
}

TEST(XMesh, InvalidConstant)
{
    // This is the largest 64-bit value, so index 0 stays an ordinary valid index.
    EXPECT_EQ(bv::xMesh::INVALID, size_t(18446744073709551615ull));
    EXPECT_FALSE(bv::xMesh::is_valid(bv::xMesh::INVALID));
    EXPECT_TRUE(bv::xMesh::is_valid(0));
}

TEST(XMesh, AddDataKeepsFaceIndices)
{
    bv::xMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}});
    m.build_topology();
    m.manifold_flag = true;
    // Face indices refer to the whole mesh and are not shifted by the points already there. Four
    // points exist, so the three new ones are 4, 5 and 6.
    m.add_data({{2, 0, 0}, {2, 1, 0}, {2, 0, 1}}, {bv::xMesh::Face(4, 5, 6)});
    ASSERT_EQ(m.num_v(), 7u);
    ASSERT_EQ(m.num_f(), 2u);
    EXPECT_EQ(m.faces[1], bv::xMesh::Face(4, 5, 6));
    EXPECT_EQ(m.v_flags.size(), 7u);
    EXPECT_EQ(m.f_flags.size(), 2u);
    EXPECT_EQ(m.v_flags[6], 0);
    EXPECT_EQ(m.f_flags[1], 0);
    // The old adjacency does not cover the new face, so both the topology and the manifold flag
    // are dropped.
    EXPECT_FALSE(m.has_topology());
    EXPECT_FALSE(m.is_manifold());
}

TEST(XMesh, MoveOutHandsDeletedFacesAndMoveInResetsFlags)
{
    bv::xMesh m = fixtures::cube();
    m.delete_f(3);
    std::vector<Eigen::Vector3f> pts;
    std::vector<bv::xMesh::Face> faces;
    m.move_out(pts, faces);
    EXPECT_EQ(pts.size(), 8u);
    // All 12 faces come out, the deleted one included. Only points and faces are handed over, so
    // the mark on face 3 is lost and every face is live after move_in.
    EXPECT_EQ(faces.size(), 12u);
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.num_v(), 0u);
    EXPECT_TRUE(m.f_flags.empty());

    bv::xMesh n;
    n.move_in(pts, faces);
    EXPECT_TRUE(pts.empty());
    EXPECT_TRUE(faces.empty());
    ASSERT_EQ(n.num_f(), 12u);
    for (size_t f = 0; f < n.num_f(); ++f)
        EXPECT_FALSE(n.is_delete_f(f));
    for (size_t v = 0; v < n.num_v(); ++v)
        EXPECT_FALSE(n.is_delete_v(v));
}

TEST(XMesh, DeleteFaceKeepsCountAndTopologyFlag)
{
    bv::xMesh m = fixtures::cube();
    m.build_topology();
    m.delete_f(5);
    EXPECT_EQ(m.num_f(), 12u);
    EXPECT_TRUE(m.is_delete_f(5));
    EXPECT_FALSE(m.is_delete_f(4));
    EXPECT_TRUE(m.has_topology());
}

TEST(XMesh, DeleteVertexFlagsItsFaces)
{
    bv::xMesh m = fixtures::cube();
    m.build_topology();
    m.delete_v(0);
    EXPECT_TRUE(m.is_delete_v(0));
    std::vector<size_t> deleted;
    for (size_t f = 0; f < m.num_f(); ++f) {
        if (m.is_delete_f(f))
            deleted.push_back(f);
    }
    // Deleting a vertex also flags the faces that use it, which are these three in the cube.
    EXPECT_EQ(deleted, (std::vector<size_t>{0, 4, 8}));
    EXPECT_TRUE(m.has_topology());
}

TEST(XMesh, RequireMoreCapacity)
{
    bv::xMesh empty;
    empty.require_more_capacity();
    // An empty mesh gets a fixed minimum, with twice as much room for faces as for points.
    EXPECT_GE(empty.points.capacity(), 20480u);
    EXPECT_GE(empty.vf_heads.capacity(), 20480u);
    EXPECT_GE(empty.faces.capacity(), 40960u);
    EXPECT_GE(empty.vf_links.capacity(), 40960u);
    EXPECT_EQ(empty.num_v(), 0u);

    bv::xMesh roomy = fixtures::cube();
    // Room for 12 points and 18 faces is one and a half times the cube's 8 and 12, which is enough
    // for the capacity to stay as it is.
    roomy.points.reserve(12);
    roomy.faces.reserve(18);
    roomy.require_more_capacity();
    EXPECT_EQ(roomy.points.capacity(), 12u);
    EXPECT_EQ(roomy.faces.capacity(), 18u);

    bv::xMesh tight = fixtures::cube();
    tight.points.shrink_to_fit();
    tight.require_more_capacity();
    // Without spare room the capacity at least doubles, from 8 to 16 and from 12 to 24, while the
    // counts stay the same.
    EXPECT_GE(tight.points.capacity(), 16u);
    EXPECT_GE(tight.faces.capacity(), 24u);
    EXPECT_EQ(tight.num_v(), 8u);
}

TEST(XMesh, CopyAndMove)
{
    bv::xMesh a = fixtures::cube();
    a.build_topology();
    a.manifold_flag = true;
    a.delete_f(2);

    bv::xMesh b(a);
    EXPECT_EQ(b.faces, a.faces);
    EXPECT_EQ(b.f_flags, a.f_flags);
    EXPECT_TRUE(b.has_topology());
    EXPECT_TRUE(b.is_manifold());
    // Self-assignment must not clear the mesh before copying from it.
    b = b;
    EXPECT_EQ(b.num_f(), 12u);

    bv::xMesh c(std::move(b));
    EXPECT_EQ(c.num_f(), 12u);
    EXPECT_TRUE(c.has_topology());
    // The source is read after the move on purpose: its points and its topology arrays must be
    // empty.
    EXPECT_TRUE(b.points.empty());
    EXPECT_TRUE(b.ff_links.empty());

    bv::xMesh d;
    d = std::move(c);
    EXPECT_EQ(d.num_v(), 8u);
    EXPECT_TRUE(d.is_manifold());
    EXPECT_TRUE(d.is_delete_f(2));
    EXPECT_TRUE(c.points.empty());
    EXPECT_TRUE(c.faces.empty());
    EXPECT_TRUE(c.vf_links.empty());
}

TEST(XMesh, ClearKeepsCapacityAndResizeZeroesNewFlags)
{
    bv::xMesh m = fixtures::cube();
    m.build_topology();
    const size_t cap = m.faces.capacity();
    m.clear();
    EXPECT_EQ(m.num_f(), 0u);
    EXPECT_EQ(m.faces.capacity(), cap);
    EXPECT_FALSE(m.has_topology());

    m = fixtures::cube();
    m.build_topology();
    m.delete_f(0);
    // Growing from 8 vertices and 12 faces keeps the mark on face 0 and gives the new entries,
    // such as face 13 and vertex 9, zero flags.
    m.resize(10, 14);
    EXPECT_EQ(m.v_flags.size(), 10u);
    EXPECT_EQ(m.f_flags.size(), 14u);
    EXPECT_TRUE(m.is_delete_f(0));
    EXPECT_FALSE(m.is_delete_f(13));
    EXPECT_FALSE(m.is_delete_v(9));
    EXPECT_FALSE(m.has_topology());
}

TEST(XMesh, CornerAccessors)
{
    bv::xMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    EXPECT_EQ(m.fv(0, 2), 2u);
    // Corners wrap around: after corner 2 comes corner 0, and before corner 0 comes corner 2.
    EXPECT_EQ(m.fv_next(0, 2), 0u);
    EXPECT_EQ(m.fv_prior(0, 0), 2u);
    // fv_next returns a reference, so this writes corner 1 of the face.
    m.fv_next(0, 0) = 2;
    EXPECT_EQ(m.fv(0, 1), 2u);
}
