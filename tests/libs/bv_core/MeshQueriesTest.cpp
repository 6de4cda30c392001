/*
 * Checks the queries that walk over a mesh: connected components, rings around seed faces, border
 * loops, and area and normal of a triangle. The walks follow the links between faces, so each of
 * these tests calls build_topology before its first query. The small meshes are chosen so that the
 * expected faces and loops can be worked out by hand. Some outputs are filled beforehand to pin
 * down whether a query adds to its result or replaces it.
 */
#include "MeshFixtures.h"

#include <gtest/gtest.h>

using fixtures::make_mesh;
using Ranges = std::vector<std::array<size_t, 2>>;

namespace {

// The diagonal 0-2 is shared, so the border is left as 0, 1, 2, 3, in the direction in which the
// faces run.
bv::xMesh square()
{
    return make_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
}

// A square hole ringed by eight triangles; the hole runs over vertices 4..7.
bv::xMesh frame()
{
    // Outer corner k faces inner corner k + 4, and each side of the frame is two triangles. Each
    // face shares an edge with two others, so the eight form a closed band.
    return make_mesh({{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}},
                     {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}});
}

} // namespace

TEST(MeshQueries, SeparateTrianglesAreSeparateComponents)
{
    bv::xMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {{0, 1, 2}, {3, 4, 5}});
    m.build_topology();
    // The entry {99} must survive: components are added behind what the vector already holds, so a
    // caller who reuses it has to clear it first.
    std::vector<std::vector<size_t>> comps{{99}};
    bv::get_ff_components(m, comps);
    EXPECT_EQ(comps, (std::vector<std::vector<size_t>>{{99}, {0}, {1}}));

    // The topology isn't rebuilt after the deletion; the walk itself has to skip the deleted face.
    m.delete_f(0);
    comps.clear();
    bv::get_ff_components(m, comps);
    EXPECT_EQ(comps, (std::vector<std::vector<size_t>>{{1}}));
}

TEST(MeshQueries, CubeIsOneComponentGrownRingByRing)
{
    bv::xMesh m = fixtures::cube();
    m.build_topology();
    std::vector<std::vector<size_t>> comps;
    bv::get_ff_components(m, comps);
    ASSERT_EQ(comps.size(), 1u);
    ASSERT_EQ(comps[0].size(), 12u);
    EXPECT_EQ(comps[0][0], 0u);
    EXPECT_EQ(std::set<size_t>(comps[0].begin(), comps[0].end()).size(), 12u);
    // The three faces after the start are its neighbours.
    std::set<size_t> first_ring(comps[0].begin() + 1, comps[0].begin() + 4);
    EXPECT_EQ(first_ring, (std::set<size_t>{m.ff(0, 0), m.ff(0, 1), m.ff(0, 2)}));
}

TEST(MeshQueries, RingsAroundOneSeed)
{
    bv::xMesh m = fixtures::cube();
    m.build_topology();
    struct Case
    {
        // A ranges value of 0 means that the number of rings isn't checked. A ring limit of -1
        // must reach all 12 faces, just as the largest int does.
        int rings;
        size_t faces;
        size_t ranges;
    };
    // On the cube: 1 seed, 3 neighbours, then the rest of the faces within reach.
    for (const Case& c : {Case{0, 1, 1}, Case{1, 4, 2}, Case{2147483647, 12, 0}, Case{-1, 12, 0}}) {
        std::vector<size_t> faces{0};
        Ranges ranges;
        bv::get_ff_ring(m, c.rings, faces, ranges);
        EXPECT_EQ(faces.size(), c.faces) << c.rings;
        if (c.ranges != 0)
            EXPECT_EQ(ranges.size(), c.ranges) << c.rings;
        EXPECT_EQ(ranges.front(), (std::array<size_t, 2>{0, 1}));
        EXPECT_EQ(ranges.back()[1], faces.size());
        // The ranges are half-open and join without gaps. With one ring on the cube they are {0,
        // 1} for the seed and {1, 4} for its three neighbours.
        for (size_t i = 1; i < ranges.size(); ++i)
            EXPECT_EQ(ranges[i][0], ranges[i - 1][1]);
    }
}

TEST(MeshQueries, OneRingOfNeighboursAndStopsWhenNothingAdded)
{
    bv::xMesh m = frame();
    m.build_topology();
    // Face 1 is {0, 5, 4}. It meets face 0 over edge 0-5 and face 6 over edge 4-0, while edge 5-4
    // lies on the hole, so one ring adds two faces.
    std::vector<size_t> faces{1};
    Ranges ranges;
    bv::get_ff_ring(m, 1, faces, ranges);
    EXPECT_EQ(ranges, (Ranges{{0, 1}, {1, 3}}));
    EXPECT_EQ(std::set<size_t>(faces.begin() + 1, faces.end()), (std::set<size_t>{0, 6}));

    faces = {0};
    ranges.clear();
    // Going both ways round the band from face 0 adds 2, 2, 2 and 1 faces, so growth ends long
    // before 100 rings.
    bv::get_ff_ring(m, 100, faces, ranges);
    EXPECT_EQ(faces.size(), 8u);
    EXPECT_EQ(ranges.back()[1], 8u);
    EXPECT_LT(ranges.size(), 100u);
}

TEST(MeshQueries, CustomGrowthSplitsAtNonManifoldEdges)
{
    // Two squares glued to a third face along the edge (0, 2).
    bv::xMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}},
                            {{0, 1, 2}, {0, 2, 3}, {2, 0, 4}});
    m.build_topology();
    std::vector<int> labels(m.num_f(), 0);
    // The function decides which neighbour of face f over edge k may join. It must mark the face
    // in labels before handing it out, or the same face could be added again from another side.
    // Edge 0-2 has three faces and is refused, so each face stays alone; the default growth
    // crosses it and finds one component.
    bv::GrowFn manifold_only = [&](size_t f, size_t k, std::vector<size_t>& out) {
        const size_t n = m.ff(f, k);
        if (!m.is_manifold_he(f, k) || labels[n] != 0)
            return;
        labels[n] = 1;
        out.push_back(n);
    };
    std::vector<std::vector<size_t>> comps;
    bv::get_ff_components(m, manifold_only, labels, comps);
    EXPECT_EQ(comps, (std::vector<std::vector<size_t>>{{0}, {1}, {2}}));

    comps.clear();
    bv::get_ff_components(m, comps);
    ASSERT_EQ(comps.size(), 1u);
    EXPECT_EQ(comps[0].size(), 3u);
}

TEST(MeshQueries, SquareHasOneBorderLoopFromLowestVertex)
{
    bv::xMesh m = square();
    m.build_topology();
    // Unlike the components, the loops replace the old content: {5, 5} must be gone afterwards.
    std::vector<std::vector<size_t>> holes{{5, 5}};
    bv::collect_holes_vs(m, holes);
    EXPECT_EQ(holes, (std::vector<std::vector<size_t>>{{0, 1, 2, 3}}));
}

TEST(MeshQueries, FrameHasOuterAndInnerLoops)
{
    bv::xMesh m = frame();
    m.build_topology();
    std::vector<std::vector<size_t>> holes;
    bv::collect_holes_vs(m, holes);
    // Border half-edges run with their faces: the inner loop turns the other way.
    EXPECT_EQ(holes, (std::vector<std::vector<size_t>>{{0, 1, 2, 3}, {4, 7, 6, 5}}));

    bv::xMesh closed = fixtures::cube();
    closed.build_topology();
    // holes still contains the two loops of the frame, so an empty result shows that a closed mesh
    // clears it too.
    bv::collect_holes_vs(closed, holes);
    EXPECT_TRUE(holes.empty());
}

TEST(MeshQueries, HoleWalkStopsWhereLoopsTouch)
{
    // Two triangles sharing only vertex 0: vertex 0 has two outgoing border half-edges.
    bv::xMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}}, {{0, 1, 2}, {0, 3, 4}});
    m.build_topology();
    std::vector<size_t> loop;
    // Border edges leave vertex 0 towards both 1 and 3, so the route is ambiguous. What is checked
    // is that the walk ends, with no more entries than the mesh has vertices.
    bv::collect_hole_vs(m, 1, loop);
    EXPECT_FALSE(loop.empty());
    EXPECT_LE(loop.size(), 5u);

    bv::xMesh c = fixtures::cube();
    c.build_topology();
    loop.clear();
    // No border edge leaves vertex 0 of a closed cube, so the loop holds just the start vertex.
    bv::collect_hole_vs(c, 0, loop);
    EXPECT_EQ(loop, std::vector<size_t>{0});
}

TEST(MeshQueries, AreaAndNormal)
{
    const Eigen::Vector3f o(0, 0, 0), x(1, 0, 0), y(0, 1, 0);
    EXPECT_EQ(bv::compute_tri_normal(o, x, y), Eigen::Vector3f(0, 0, 1));
    EXPECT_EQ(bv::compute_tri_normal(o, y, x), Eigen::Vector3f(0, 0, -1));
    EXPECT_FLOAT_EQ(bv::compute_tri_area(o, x, y), 0.5f);
    // A triangle without area gives a zero normal and not NaN, which a plain division by the
    // length would produce.
    EXPECT_EQ(bv::compute_tri_normal(x, x, x), Eigen::Vector3f(0, 0, 0));
    EXPECT_EQ(bv::compute_tri_area(x, x, x), 0.0f);

    // The edges (2, 0, 0) and (0, 0, 2) have the cross product (0, -4, 0): half its length is the
    // area 2, and its direction is -y.
    bv::xMesh m = make_mesh({{0, 0, 0}, {2, 0, 0}, {0, 0, 2}}, {{0, 1, 2}});
    EXPECT_FLOAT_EQ(bv::compute_f_area(m, 0), 2.0f);
    EXPECT_EQ(bv::compute_f_normal(m, 0), Eigen::Vector3f(0, -1, 0));
}
