#include "PmpFixtures.h"

#include <gtest/gtest.h>

namespace {

using Tri = std::array<size_t, 3>;

// The one border loop of mesh, after building its adjacency with border-first lists.
std::vector<size_t> only_loop(bv::xMesh& mesh)
{
    mesh.build_topology();
    std::vector<std::vector<size_t>> holes;
    bv::collect_holes_vs(mesh, holes);
    EXPECT_EQ(holes.size(), 1u);
    return holes.empty() ? std::vector<size_t>{} : holes[0];
}

std::vector<Tri> triangulate(const bv::xMesh& mesh, const std::vector<size_t>& loop)
{
    bv::hole_triangulation tri;
    tri.set_hole_data(mesh, loop);
    EXPECT_TRUE(tri.optimal_faces().empty());
    tri.triangulate_hole();
    std::vector<Tri> out;
    for (const auto& f : tri.optimal_faces())
        out.push_back({f[0], f[1], f[2]});
    return out;
}

// Adds the triangles to mesh and tells whether it became closed.
bool closes(bv::xMesh mesh, const std::vector<Tri>& tris)
{
    for (const Tri& t : tris)
        mesh.faces.emplace_back(t[0], t[1], t[2]);
    mesh.f_flags.resize(mesh.faces.size(), 0);
    return fixtures::is_closed(mesh);
}

// Closes the one hole of mesh and checks that both triangles rest on the diagonal u-w.
void expect_diagonal(bv::xMesh& mesh, size_t u, size_t w)
{
    const std::vector<size_t> loop = only_loop(mesh);
    ASSERT_EQ(loop.size(), 4u);
    const std::vector<Tri> tris = triangulate(mesh, loop);
    ASSERT_EQ(tris.size(), 2u);
    for (const Tri& t : tris) {
        EXPECT_NE(std::find(t.begin(), t.end(), u), t.end());
        EXPECT_NE(std::find(t.begin(), t.end(), w), t.end());
    }
    EXPECT_TRUE(closes(mesh, tris));
}

TEST(HoleTriangulation, ThreeLoopGivesOneTriangle)
{
    // Tetrahedron without its face (1, 2, 3).
    bv::xMesh mesh = fixtures::make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}});
    const std::vector<size_t> loop = only_loop(mesh);
    ASSERT_EQ(loop.size(), 3u);
    const std::vector<Tri> tris = triangulate(mesh, loop);
    ASSERT_EQ(tris.size(), 1u);
    EXPECT_EQ(tris[0], (Tri{loop[0], loop[2], loop[1]}));
    EXPECT_TRUE(closes(mesh, tris));
}

TEST(HoleTriangulation, SquareTieTakesTheDiagonalFromPositionOne)
{
    // Unit cube without its top face: a planar square loop whose diagonals weigh the same.
    bv::xMesh mesh = fixtures::cube();
    mesh.faces.erase(mesh.faces.begin() + 2, mesh.faces.begin() + 4);
    mesh.f_flags.resize(mesh.faces.size());
    const std::vector<size_t> loop = only_loop(mesh);
    ASSERT_EQ(loop.size(), 4u);
    const std::vector<Tri> tris = triangulate(mesh, loop);
    ASSERT_EQ(tris.size(), 2u);
    EXPECT_EQ(tris[0], (Tri{loop[0], loop[3], loop[1]}));
    EXPECT_EQ(tris[1], (Tri{loop[1], loop[3], loop[2]}));
    EXPECT_TRUE(closes(mesh, tris));
}

TEST(HoleTriangulation, PrefersTheSmallerWeight)
{
    // Kite in the plane z = 0 closing a pyramid over it: the diagonal 1-3 would give triangles
    // of areas 1 and 3, the diagonal 0-2 two of area 2, whose squares sum to less.
    bv::xMesh mesh = fixtures::make_mesh({{-1, 0, 0}, {0, -1, 0}, {3, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                         {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}});
    expect_diagonal(mesh, 0, 2);
}

TEST(HoleTriangulation, AvoidsADiagonalTheMeshAlreadyHas)
{
    // The same kite as a flat two-triangle disk cut along 0-2: its other side is the hole, and
    // the cheaper diagonal 0-2 is already an edge, so 1-3 is used.
    bv::xMesh mesh = fixtures::make_mesh({{-1, 0, 0}, {0, -1, 0}, {3, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    expect_diagonal(mesh, 1, 3);
}

TEST(HoleTriangulation, LongLoopClosesTheMeshBreadthFirst)
{
    // Sphere without the fan of its north pole: a ring of 12 border vertices.
    const bv::xMesh sphere = fixtures::sphere(1.f, 6, 12);
    std::vector<std::array<size_t, 3>> tris;
    for (const auto& f : sphere.faces)
        if (f[0] != 1 && f[1] != 1 && f[2] != 1)
            tris.push_back({f[0], f[1], f[2]});
    bv::xMesh mesh = fixtures::make_mesh(sphere.points, tris);
    const std::vector<size_t> loop = only_loop(mesh);
    ASSERT_EQ(loop.size(), 12u);
    const std::vector<Tri> added = triangulate(mesh, loop);
    ASSERT_EQ(added.size(), 10u);
    EXPECT_EQ(added[0][0], loop[0]);
    EXPECT_EQ(added[0][1], loop[11]);
    EXPECT_TRUE(closes(mesh, added));
}

TEST(HoleTriangulation, LoopOfFewerThanThreeGivesNothing)
{
    bv::xMesh mesh = fixtures::make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    const std::vector<size_t> loop = only_loop(mesh);
    ASSERT_EQ(loop.size(), 3u);
    EXPECT_TRUE(triangulate(mesh, {loop[0], loop[1]}).empty());
    EXPECT_TRUE(triangulate(mesh, {}).empty());
}

TEST(HoleTriangulation, MeshWithoutAdjacencyOrForeignLoopGivesNothing)
{
    bv::xMesh mesh = fixtures::make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}});
    EXPECT_TRUE(triangulate(mesh, {1, 2, 3}).empty());
    mesh.build_topology();
    EXPECT_TRUE(triangulate(mesh, {1, 2, 9}).empty());
    EXPECT_EQ(triangulate(mesh, only_loop(mesh)).size(), 1u);
}

TEST(HoleTriangulation, CopiesShareTheLoopAndMovesEmptyTheSource)
{
    bv::xMesh mesh = fixtures::make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}});
    const std::vector<size_t> loop = only_loop(mesh);
    bv::hole_triangulation tri;
    tri.set_hole_data(mesh, loop);
    tri.triangulate_hole();
    bv::hole_triangulation copy(tri);
    EXPECT_EQ(copy.optimal_faces(), tri.optimal_faces());
    bv::hole_triangulation moved(std::move(tri));
    EXPECT_EQ(moved.optimal_faces().size(), 1u);
    EXPECT_TRUE(tri.optimal_faces().empty()); // NOLINT(bugprone-use-after-move)
}

} // namespace
