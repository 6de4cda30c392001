/*
 * Checks how vertices are split where the faces around them fall into several fans, meaning groups
 * that hang together over manifold edges. analysis_non_manifolds counts the fans per vertex and,
 * when its last argument is true, gives the extra fans vertices of their own, appended at the end
 * with their origin listed in parents. breaking_non_manifold also moves the copies apart by a
 * given distance. Topology must be built before either is called on a mesh with faces. Later tests
 * cover open, degenerate and empty meshes and the effect of the thread count.
 */
#include "MeshFixtures.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <string>

using fixtures::make_mesh;

namespace {

// Two tetrahedra, mirrored in z, touching at vertex 0.
bv::xMesh bow_tie()
{
    // Faces 0 to 3 form the upper tetrahedron and 4 to 7 the lower one. In the first three faces
    // of each, the shared vertex 0 is corner 0, which apex_ids relies on.
    return make_mesh({{0, 0, 0}, {1, 0, 1}, {-0.5f, 0.866f, 1}, {-0.5f, -0.866f, 1},
                      {1, 0, -1}, {-0.5f, 0.866f, -1}, {-0.5f, -0.866f, -1}},
                     {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2},
                      {0, 5, 4}, {0, 6, 5}, {0, 4, 6}, {4, 5, 6}});
}

// The apex ids used by faces [first, first + 3).
std::set<size_t> apex_ids(const bv::xMesh& m, size_t first)
{
    // A set of size 1 means that the three faces agree on their apex, so the tetrahedron hasn't
    // been torn open.
    std::set<size_t> ids;
    for (size_t f = first; f < first + 3; ++f)
        ids.insert(m.fv(f, 0));
    return ids;
}

} // namespace

TEST(NonManifold, ClosedCubeHasOneFanPerVertex)
{
    bv::xMesh m = fixtures::cube();
    m.build_topology();
    std::vector<int> fans;
    // The stale 42 must be cleared although there is nothing to split.
    std::vector<size_t> parents{42};
    m.analysis_non_manifolds(fans, parents, true);
    EXPECT_EQ(fans, std::vector<int>(8, 1));
    EXPECT_TRUE(parents.empty());
    EXPECT_TRUE(m.is_manifold());
    EXPECT_EQ(m.num_v(), 8u);

    std::vector<int> moved;
    bv::breaking_non_manifold(m, moved, 0.01f);
    EXPECT_EQ(moved, std::vector<int>(8, 0));
    EXPECT_EQ(m.points, fixtures::cube_points());
}

TEST(NonManifold, BowTieCountsTwoFansWithoutSplitting)
{
    bv::xMesh m = bow_tie();
    m.build_topology();
    std::vector<int> fans;
    std::vector<size_t> parents;
    m.analysis_non_manifolds(fans, parents, false);
    // Vertex 0 touches both tetrahedra and counts 2. Without splitting, the mesh keeps its 7
    // vertices and merely reports that it isn't manifold.
    EXPECT_EQ(fans, (std::vector<int>{2, 1, 1, 1, 1, 1, 1}));
    EXPECT_FALSE(m.is_manifold());
    EXPECT_EQ(m.num_v(), 7u);
    EXPECT_TRUE(parents.empty());
}

TEST(NonManifold, BowTieSplitGivesEachTetrahedronItsVertex)
{
    bv::xMesh m = bow_tie();
    m.build_topology();
    std::vector<int> fans;
    std::vector<size_t> parents;
    m.analysis_non_manifolds(fans, parents, true);
    ASSERT_EQ(m.num_v(), 8u);
    // Entry p of parents is the origin of new vertex 7 + p, so the single 0 says that vertex 7 is
    // a copy of vertex 0.
    EXPECT_EQ(parents, std::vector<size_t>{0});
    EXPECT_EQ(m.point(7), m.point(0));
    EXPECT_EQ(m.v_flags.size(), 8u);
    EXPECT_TRUE(m.is_manifold());
    EXPECT_TRUE(m.has_topology());
    const auto a = apex_ids(m, 0);
    const auto b = apex_ids(m, 4);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(*a.begin(), *b.begin());
    // Which tetrahedron keeps vertex 0 isn't fixed, so the ids are compared as a set.
    EXPECT_EQ(std::set<size_t>({*a.begin(), *b.begin()}), (std::set<size_t>{0, 7}));
    m.analysis_non_manifolds(fans, parents, false);
    EXPECT_TRUE(m.is_manifold());
}

TEST(NonManifold, BreakingBowTieMovesCopiesApart)
{
    bv::xMesh m = bow_tie();
    m.build_topology();
    std::vector<int> moved;
    bv::breaking_non_manifold(m, moved, 0.01f);
    ASSERT_EQ(m.num_v(), 8u);
    // The original and its copy are both flagged, at 0 and 7, since both are moved; moved has one
    // entry per vertex after the split.
    EXPECT_EQ(moved, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 1}));
    // By symmetry each copy moves along the axis into its own tetrahedron.
    const size_t upper = *apex_ids(m, 0).begin();
    const size_t lower = *apex_ids(m, 4).begin();
    // isApprox is relative, so 1e-4 allows an error of about 1e-6 on a shift of 0.01.
    EXPECT_TRUE(m.point(upper).isApprox(Eigen::Vector3f(0, 0, 0.01f), 1e-4f)) << m.point(upper).transpose();
    EXPECT_TRUE(m.point(lower).isApprox(Eigen::Vector3f(0, 0, -0.01f), 1e-4f)) << m.point(lower).transpose();
    EXPECT_EQ(m.point(1), Eigen::Vector3f(1, 0, 1));
}

// Copies of the bow-tie side by side, so that many vertices split at once, on one thread and on
// eight: the copies are numbered in the order of the vertices they split, whatever the threads.
TEST(NonManifold, ManyBowTiesSplitIndependently)
{
    const bv::xMesh one = bow_tie();
    bv::xMesh tied;
    // Copy c owns vertices 7c to 7c + 6 and faces 8c to 8c + 7. With 4000 copies that makes 28000
    // vertices, and 32000 once each copy has been split. A bow tie is 1.5 wide, so steps of 3 keep
    // them apart.
    const size_t copies = 4000;
    for (size_t c = 0; c < copies; ++c) {
        bv::xMesh shifted = one;
        for (auto& p : shifted.points)
            p.x() += 3.0f * float(c);
        bv::combine_meshes(tied, shifted);
    }
    std::vector<bv::xMesh> results;
    for (size_t threads : {size_t(1), size_t(8)}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        // The limit holds as long as this object lives, so it ends with each pass of the loop.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        bv::xMesh m = tied;
        m.build_topology();
        std::vector<int> fans;
        std::vector<size_t> parents;
        m.analysis_non_manifolds(fans, parents, true);
        ASSERT_EQ(m.num_v(), 8 * copies);
        std::vector<size_t> in_order(copies);
        // Each bow tie splits at its first vertex, which gives the parents 0, 7, 14 and so on.
        for (size_t c = 0; c < copies; ++c)
            in_order[c] = 7 * c;
        EXPECT_TRUE(parents == in_order) << "copies numbered out of vertex order";
        for (size_t c = 0; c < copies; ++c) {
            const auto upper = apex_ids(m, 8 * c);
            const auto lower = apex_ids(m, 8 * c + 4);
            ASSERT_EQ(upper.size(), 1u);
            ASSERT_EQ(lower.size(), 1u);
            EXPECT_NE(*upper.begin(), *lower.begin());
            EXPECT_EQ(m.point(*upper.begin()), m.point(*lower.begin()));
        }
        for (size_t p = 0; p < parents.size(); ++p)
            EXPECT_EQ(m.point(7 * copies + p), m.point(parents[p]));
        results.push_back(m);
    }
    // Equal faces mean that the choice of which fan keeps the old vertex doesn't depend on the
    // threads either.
    EXPECT_EQ(results[0].faces, results[1].faces);
}

TEST(NonManifold, EdgeOfThreeFacesIsDivided)
{
    bv::xMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, 0, 1}, {0.5f, -1, -1}},
                            {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}});
    m.build_topology();
    std::vector<int> fans;
    std::vector<size_t> parents;
    m.analysis_non_manifolds(fans, parents, true);
    EXPECT_EQ(fans[0], 3);
    EXPECT_EQ(fans[1], 3);
    // Each of the three faces ends up with its own copy of vertices 0 and 1: 5 vertices plus 2 new
    // ones per end make 9.
    EXPECT_EQ(m.num_v(), 9u);
    std::vector<size_t> sorted_parents = parents;
    std::sort(sorted_parents.begin(), sorted_parents.end());
    EXPECT_EQ(sorted_parents, (std::vector<size_t>{0, 0, 1, 1}));
    for (size_t p = 0; p < parents.size(); ++p)
        EXPECT_EQ(m.point(5 + p), m.point(parents[p]));
    // Before the split the faces share edge 0-1 and there are 7 edges; three separate triangles
    // have 3 each, so 9.
    EXPECT_EQ(fixtures::edge_set(m).size(), 9u);
}

TEST(NonManifold, OpenDiskIsOneFan)
{
    bv::xMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}},
                            {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}});
    m.build_topology();
    std::vector<int> fans;
    std::vector<size_t> parents;
    m.analysis_non_manifolds(fans, parents, false);
    // Edges 0-2 and 0-3 link the three faces into one fan. Its open ends at 0-1 and 0-4 don't make
    // the vertex non-manifold.
    EXPECT_EQ(fans[0], 1);
    EXPECT_TRUE(m.is_manifold());
    std::vector<int> moved;
    bv::breaking_non_manifold(m, moved, 0.5f);
    EXPECT_EQ(moved, std::vector<int>(5, 0));
}

TEST(NonManifold, RepeatedCornerCountsAsOwnFan)
{
    bv::xMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}, {0, 0, 3}});
    m.build_topology();
    std::vector<int> fans;
    std::vector<size_t> parents;
    m.analysis_non_manifolds(fans, parents, false);
    // Vertex 0 fills three face corners, one in the first triangle and two in the second, and each
    // counts as a fan.
    EXPECT_EQ(fans[0], 3);
    EXPECT_FALSE(m.is_manifold());
}

TEST(NonManifold, EmptyMeshUntouched)
{
    bv::xMesh m;
    std::vector<int> fans{4};
    std::vector<size_t> parents{9};
    m.analysis_non_manifolds(fans, parents, true);
    // An empty mesh returns before the outputs are cleared, so the old 4 and 9 stay. A caller
    // can't take them as results of this call.
    EXPECT_EQ(fans, std::vector<int>{4});
    EXPECT_EQ(parents, std::vector<size_t>{9});
    std::vector<int> moved;
    bv::breaking_non_manifold(m, moved, 0.1f);
    EXPECT_TRUE(moved.empty());
}
