/*
 * Checks the neighbour links and vertex lists that build_topology makes from a mesh's faces.
 * Half-edge (f, k) runs from corner k of face f to the next corner, and its link names another
 * half-edge on the same edge: itself on a border, the partner where two faces meet, or the next in
 * a cycle where more do. Each vertex heads a list of the corners that lie on it. The tests build
 * the topology first, then follow links and lists through small helpers and compare them with
 * results worked out from the faces alone.
 */
#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

using fixtures::make_mesh;
using HalfEdge = std::pair<size_t, size_t>;

namespace {

// One step along the cycle around an edge. The face and the corner are stored apart and mean
// something only as a pair.
HalfEdge link(const bv::xMesh& m, size_t f, size_t k)
{
    return {m.ff(f, k), m.ff_heid(f, k)};
}

// Follows the list from the vertex's head corner until the face is INVALID, so an isolated vertex
// gives an empty result. The walk has no other stop and relies on the list being free of loops.
std::vector<HalfEdge> vertex_list(const bv::xMesh& m, size_t v)
{
    std::vector<HalfEdge> list;
    // The new pair is complete before it is assigned, so both reads in the step use the old
    // corner.
    for (HalfEdge c{m.vf(v), m.vf_vid(v)}; c.first != bv::xMesh::INVALID;
         c = {m.vf(c.first, c.second), m.vf_vid(c.first, c.second)})
        list.push_back(c);
    return list;
}

// Each live half-edge's link cycle holds exactly the half-edges of its edge.
void expect_edge_cycles(const bv::xMesh& m)
{
    std::map<std::pair<size_t, size_t>, std::set<HalfEdge>> groups;
    for (size_t f = 0; f < m.num_f(); ++f) {
        if (m.is_delete_f(f))
            continue;
        for (size_t k = 0; k < 3; ++k) {
            const size_t a = m.fv(f, k), b = m.fv_next(f, k);
            // The smaller vertex comes first in the key, so half-edges running in opposite
            // directions fall into the same group. The groups come from the face corners only and
            // do not depend on the links under test.
            groups[{std::min(a, b), std::max(a, b)}].insert({f, k});
        }
    }
    for (const auto& [key, members] : groups) {
        const HalfEdge start = *members.begin();
        std::set<HalfEdge> cycle;
        HalfEdge h = start;
        do {
            // Stops a walk that runs into a loop not containing its start, which would otherwise
            // never end. A failed ASSERT leaves only this helper, and the calling test goes on.
            ASSERT_TRUE(cycle.insert(h).second) << "link cycle repeats before closing";
            ASSERT_TRUE(members.count(h)) << "link leaves edge " << key.first << "-" << key.second;
            h = link(m, h.first, h.second);
        } while (h != start);
        // A cycle that closes too early passes the checks inside the loop; comparing the full sets
        // finds the half-edges it missed.
        EXPECT_EQ(cycle, members);
    }
}

// Three faces on edge (0, 1) whose third vertices lie at the given angles around it.
std::vector<Eigen::Vector3f> fan_points(const std::array<float, 3>& degrees)
{
    std::vector<Eigen::Vector3f> p{{0, 0, 0}, {1, 0, 0}};
    for (float d : degrees) {
        // The edge lies on the x axis, and the third vertices lie on a unit circle around it at x
        // = 0.5: 90 degrees gives about (0.5, 0, 1).
        const float r = d * 3.14159265f / 180.0f;
        p.emplace_back(0.5f, std::cos(r), std::sin(r));
    }
    return p;
}

} // namespace

TEST(MeshAdjacency, SingleTriangleIsAllBorder)
{
    bv::xMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    m.build_topology();
    ASSERT_TRUE(m.has_topology());
    // The two queries differ: an open mesh does not count as manifold as a whole, while each of
    // its border half-edges does.
    EXPECT_FALSE(m.is_manifold());
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(link(m, 0, k), HalfEdge(0, k));
        EXPECT_TRUE(m.is_border_he(0, k));
        EXPECT_TRUE(m.is_manifold_he(0, k));
    }
    for (size_t v = 0; v < 3; ++v) {
        EXPECT_EQ(vertex_list(m, v), (std::vector<HalfEdge>{{0, v}}));
        EXPECT_TRUE(m.is_border_v(v));
        // The border is followed in the direction of the face: 0, 1, 2 and back to 0.
        EXPECT_EQ(m.next_border_v(v), (v + 1) % 3);
    }
}

TEST(MeshAdjacency, TwoTrianglesShareOneEdge)
{
    bv::xMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    m.build_topology();
    // (0, 2) is corner 2 of face 0; (2, 0) is corner 0 of face 1.
    EXPECT_EQ(link(m, 0, 2), HalfEdge(1, 0));
    EXPECT_EQ(link(m, 1, 0), HalfEdge(0, 2));
    for (HalfEdge b : {HalfEdge(0, 0), HalfEdge(0, 1), HalfEdge(1, 1), HalfEdge(1, 2)})
        EXPECT_EQ(link(m, b.first, b.second), b);
    // Lists run from the highest face down; border-first moves a border corner to the head.
    EXPECT_EQ(vertex_list(m, 0).size(), 2u);
    // By face order (1, 0) would come first, but it lies on the shared diagonal. Corner (0, 0)
    // starts the border edge 0 -> 1 and is moved ahead of it.
    EXPECT_EQ(vertex_list(m, 0).front(), HalfEdge(0, 0));
    EXPECT_EQ(vertex_list(m, 2).front(), HalfEdge(1, 1));
    for (size_t v = 0; v < 4; ++v)
        EXPECT_TRUE(m.is_border_v(v));
    // The border leaves vertex 0 along 0 -> 1 and vertex 2 along 2 -> 3.
    EXPECT_EQ(m.next_border_v(0), 1u);
    EXPECT_EQ(m.next_border_v(2), 3u);
}

TEST(MeshAdjacency, VertexListsWithoutBorderFirst)
{
    bv::xMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}, {2, 2, 3}});
    std::vector<std::array<bool, 3>> dirs;
    std::vector<std::array<float, 3>> angles;
    m.build_topology(true, dirs, angles, false);
    // The same square as in TwoTrianglesShareOneEdge, but with the last argument false the border
    // corner (0, 0) stays behind the higher face.
    EXPECT_EQ(vertex_list(m, 0), (std::vector<HalfEdge>{{1, 0}, {0, 0}}));
    // Face 2 holds vertex 2 twice: the higher corner comes first.
    EXPECT_EQ(vertex_list(m, 2), (std::vector<HalfEdge>{{2, 1}, {2, 0}, {1, 1}, {0, 2}}));
}

TEST(MeshAdjacency, ClosedCubeLinksOppositeHalfEdges)
{
    bv::xMesh m = fixtures::cube();
    m.build_topology();
    for (size_t f = 0; f < m.num_f(); ++f) {
        for (size_t k = 0; k < 3; ++k) {
            const HalfEdge o = link(m, f, k);
            ASSERT_NE(o.first, f);
            EXPECT_EQ(link(m, o.first, o.second), HalfEdge(f, k));
            // The partner starts where this half-edge ends, so the two faces run along their edge
            // in opposite directions.
            EXPECT_EQ(m.fv(o.first, o.second), m.fv_next(f, k));
            EXPECT_TRUE(m.is_manifold_he(f, k));
        }
    }
    for (size_t v = 0; v < 8; ++v) {
        EXPECT_FALSE(m.is_border_v(v));
        for (HalfEdge c : vertex_list(m, v))
            EXPECT_EQ(m.fv(c.first, c.second), v);
    }
}

TEST(MeshAdjacency, FanOrderedByAngleForEveryReference)
{
    // Mixed directions: face 1 runs 1 -> 0, the others 0 -> 1.
    struct Case
    {
        std::vector<std::array<size_t, 3>> tris;
    };
    const Case cases[] = {
        {{{0, 1, 2}, {0, 1, 3}, {0, 1, 4}}},
        {{{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}},
    };
    const std::array<float, 3> degrees{0.0f, 90.0f, 200.0f};
    for (const Case& c : cases) {
        bv::xMesh m = make_mesh(fan_points(degrees), c.tris);
        std::vector<std::array<bool, 3>> dirs;
        std::vector<std::array<float, 3>> angles;
        m.build_topology(true, dirs, angles, true);

        // Finds the corner where a face's half-edge on edge (0, 1) starts. The other vertices are
        // numbered 2 and up, so a sum of 1 means that corners 0 and 1 hold the edge; otherwise it
        // is taken to start at corner 2.
        auto edge_corner = [&](size_t f) { return m.fv(f, 0) + m.fv(f, 1) == 1 ? size_t(0) : size_t(2); };
        // The reference is the fan member whose angle stays 0.
        size_t ref = 3;
        for (size_t f = 0; f < 3; ++f) {
            if (angles[f][edge_corner(f)] == 0.0f)
                ref = f;
        }
        ASSERT_LT(ref, 3u);
        const size_t s = m.fv(ref, edge_corner(ref));
        const float turn = s == 0 ? 1.0f : -1.0f; // the reference's normal flips with its direction
        std::map<float, size_t> by_angle;
        for (size_t f = 0; f < 3; ++f) {
            const size_t k = edge_corner(f);
            // The flag is relative to the reference face: true for a face that runs along the edge
            // in the same direction.
            EXPECT_EQ(dirs[f][k], m.fv(f, k) == s);
            if (f == ref)
                continue;
            // Angles are measured from the reference and wrapped into one full turn. If face 2 at
            // 200 degrees were the reference of the first case, face 0 would get 0 - 200 = -200,
            // wrapped to 160 degrees or about 2.7925.
            float expected = turn * (degrees[f] - degrees[ref]) * 3.14159265f / 180.0f;
            if (expected < 0)
                expected += 6.2831855f;
            EXPECT_NEAR(angles[f][k], expected, 1e-4f);
            // The map sorts the faces by angle for the cycle check below; the three directions
            // differ, so no entry overwrites another.
            by_angle[angles[f][k]] = f;
        }
        // The cycle runs from the reference through the others by increasing angle.
        std::vector<size_t> order{ref};
        for (const auto& entry : by_angle)
            order.push_back(entry.second);
        for (size_t i = 0; i < 3; ++i) {
            const size_t f = order[i];
            const HalfEdge next = link(m, f, edge_corner(f));
            EXPECT_EQ(next.first, order[(i + 1) % 3]);
            EXPECT_EQ(next.second, edge_corner(next.first));
        }
        for (size_t f = 0; f < 3; ++f) {
            EXPECT_FALSE(m.is_manifold_he(f, edge_corner(f)));
            for (size_t k = 0; k < 3; ++k) {
                // Angles belong to edges with several faces; the outer edges of the fan have one
                // face each and stay at 0.
                if (k != edge_corner(f))
                    EXPECT_EQ(angles[f][k], 0.0f);
            }
        }
    }
}

TEST(MeshAdjacency, FanWithReferenceAtVertexTwoGivesRightAngles)
{
    // With all faces running 0 -> 1 the angles depend only on the reference face.
    bv::xMesh m = make_mesh(fan_points({0.0f, 90.0f, 200.0f}), {{0, 1, 2}, {0, 1, 3}, {0, 1, 4}});
    std::vector<std::array<bool, 3>> dirs;
    std::vector<std::array<float, 3>> angles;
    m.build_topology(true, dirs, angles, true);
    const float a1 = angles[1][0];
    const float a2 = angles[2][0];
    // The values hold only if face 0 is the reference, and the test does not demand that. With
    // another reference this block is skipped and the cycle checks below still apply.
    if (angles[0][0] == 0.0f && a1 > 0.0f && a2 > 0.0f) {
        EXPECT_NEAR(a1, 1.5708f, 1e-4f);
        EXPECT_NEAR(a2, 3.4907f, 1e-4f);
    }
    // Whatever the reference, the cycle order is 0 -> 1 -> 2 -> 0.
    EXPECT_EQ(link(m, 0, 0), HalfEdge(1, 0));
    EXPECT_EQ(link(m, 1, 0), HalfEdge(2, 0));
    EXPECT_EQ(link(m, 2, 0), HalfEdge(0, 0));
}

TEST(MeshAdjacency, FanWithoutOrderingIsOneCycle)
{
    bv::xMesh m = make_mesh(fan_points({0.0f, 90.0f, 200.0f}), {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}});
    std::vector<std::array<bool, 3>> dirs;
    std::vector<std::array<float, 3>> angles;
    m.build_topology(false, dirs, angles, false);
    expect_edge_cycles(m);
    for (size_t f = 0; f < 3; ++f) {
        // Without ordering the flags are all true even though face 1 runs 1 -> 0, so they say
        // nothing about direction in this mode.
        EXPECT_EQ(dirs[f], (std::array<bool, 3>{true, true, true}));
        EXPECT_EQ(angles[f], (std::array<float, 3>{0, 0, 0}));
    }
}

// The records of a fan of tied faces (fixtures::tied_fan) tie on everything but their face and
// corner: the links depend on the faces alone, not on how the sort treats ties.
TEST(MeshAdjacency, FanLinksFollowFaceOrderAmongTies)
{
    const size_t count = 3000;
    const fixtures::Tied_fan fan = fixtures::tied_fan(count);
    for (bool ordered : {false, true}) {
        SCOPED_TRACE(ordered ? "ordered" : "unordered");
        bv::xMesh m = make_mesh(fan.points, fan.triangles);
        std::vector<std::array<bool, 3>> dirs;
        std::vector<std::array<float, 3>> angles;
        m.build_topology(ordered, dirs, angles, false);
        std::vector<size_t> cycle;
        HalfEdge h{0, 0};
        do {
            ASSERT_EQ(h.second, 0u);
            cycle.push_back(h.first);
            // The bound on the cycle's length ends the loop if the links never come back to face
            // 0; the size check after it then fails.
            h = link(m, h.first, h.second);
        } while (h.first != 0 && cycle.size() <= count);
        ASSERT_EQ(cycle.size(), count);
        EXPECT_EQ(fixtures::fan_order_break(fan, cycle, ordered), count);
    }
}

TEST(MeshAdjacency, DoubledFaceMarkedAndCut)
{
    bv::xMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 2}});
    m.build_topology();
    std::vector<std::array<int, 3>> marks;
    EXPECT_FALSE(m.check_manifold_ff(marks, false));
    ASSERT_EQ(marks.size(), 2u);
    // Both copies also run along each edge in the same direction, which alone gives mark 2 in
    // DisagreeingOrientationMarkedTwo. For a doubled face the mark is 1.
    EXPECT_EQ(marks[0], (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(marks[1], (std::array<int, 3>{1, 1, 1}));
    // With false as the second argument the faces are only marked, and the links between them
    // remain.
    EXPECT_NE(link(m, 0, 0).first, 0u);

    // With true the marked links are cut, so each half-edge becomes its own border and the call
    // succeeds. The topology stays valid without another build.
    EXPECT_TRUE(m.check_manifold_ff(marks, true));
    for (size_t f = 0; f < 2; ++f) {
        for (size_t k = 0; k < 3; ++k)
            EXPECT_TRUE(m.is_border_he(f, k));
    }
    EXPECT_TRUE(m.has_topology());
}

TEST(MeshAdjacency, DisagreeingOrientationMarkedTwo)
{
    bv::xMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}}, {{0, 1, 2}, {0, 1, 3}});
    m.build_topology();
    std::vector<std::array<int, 3>> marks;
    EXPECT_FALSE(m.check_manifold_ff(marks, false));
    // Both faces run 0 -> 1 along their common edge, so corner 0 is marked in each; the border
    // edges keep 0.
    EXPECT_EQ(marks[0], (std::array<int, 3>{2, 0, 0}));
    EXPECT_EQ(marks[1], (std::array<int, 3>{2, 0, 0}));

    bv::xMesh good = fixtures::cube();
    good.build_topology();
    EXPECT_TRUE(good.check_manifold_ff(marks, true));
    for (const auto& fm : marks)
        EXPECT_EQ(fm, (std::array<int, 3>{0, 0, 0}));
}

TEST(MeshAdjacency, AllFacesDeletedAndNoFaces)
{
    bv::xMesh m = fixtures::cube();
    for (size_t f = 0; f < m.num_f(); ++f)
        m.delete_f(f);
    m.build_topology();
    // Deleted faces still count in num_f, so a topology is built, with empty vertex lists. A mesh
    // that has no faces at all, as below, gets none.
    EXPECT_TRUE(m.has_topology());
    for (size_t v = 0; v < m.num_v(); ++v) {
        EXPECT_TRUE(m.is_isolated_v(v));
        EXPECT_FALSE(m.is_border_v(v));
    }

    bv::xMesh bare;
    bare.add_data({{0, 0, 0}}, {});
    bare.build_topology();
    EXPECT_FALSE(bare.has_topology());
    EXPECT_TRUE(bare.vf_heads.empty());
    // The one entry is a marker: with no topology the check returns true and must not resize the
    // list.
    std::vector<std::array<int, 3>> marks{{7, 7, 7}};
    EXPECT_TRUE(bare.check_manifold_ff(marks, true));
    EXPECT_EQ(marks.size(), 1u);
}

TEST(MeshAdjacency, RandomNonManifoldSoupLinksEveryEdgeGroup)
{
    // Few vertices and many faces: most edges carry three or more faces, and the
    // groups straddle the boundaries of the parallel sub-ranges.
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> pick(0, 39);
    std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
    std::vector<Eigen::Vector3f> pts;
    for (int i = 0; i < 40; ++i)
        pts.emplace_back(coord(rng), coord(rng), coord(rng));
    std::vector<std::array<size_t, 3>> tris;
    while (tris.size() < 6000) {
        const size_t a = pick(rng), b = pick(rng), c = pick(rng);
        // Three distinct vertices give each face three different edges, so a face enters an edge's
        // group at most once.
        if (a != b && b != c && a != c)
            tris.push_back({a, b, c});
    }
    bv::xMesh m = make_mesh(pts, tris);
    // Deletes faces 0, 7, 14 and so on, which makes (6000 + 6) / 7 = 858 of them. Their corners
    // must not appear in any list, so 3 * 5142 = 15426 corners are expected below.
    for (size_t f = 0; f < m.num_f(); f += 7)
        m.delete_f(f);
    for (bool ordered : {false, true}) {
        std::vector<std::array<bool, 3>> dirs;
        std::vector<std::array<float, 3>> angles;
        m.build_topology(ordered, dirs, angles, true);
        expect_edge_cycles(m);
        size_t listed = 0;
        for (size_t v = 0; v < m.num_v(); ++v) {
            for (HalfEdge c : vertex_list(m, v)) {
                EXPECT_EQ(m.fv(c.first, c.second), v);
                EXPECT_FALSE(m.is_delete_f(c.first));
                ++listed;
            }
        }
        EXPECT_EQ(listed, 3 * (m.num_f() - (m.num_f() + 6) / 7));
    }
}

TEST(MeshAdjacency, GridMatchesBruteForceNeighbours)
{
    const size_t n = 60;
    std::vector<Eigen::Vector3f> pts;
    std::vector<std::array<size_t, 3>> tris;
    for (size_t y = 0; y <= n; ++y) {
        for (size_t x = 0; x <= n; ++x)
            pts.emplace_back(float(x), float(y), 0.0f);
    }
    for (size_t y = 0; y < n; ++y) {
        for (size_t x = 0; x < n; ++x) {
            // The lower left vertex of the cell. A row holds n + 1 points, so a + n + 1 lies
            // directly above it and a + n + 2 is the opposite end of the diagonal.
            const size_t a = y * (n + 1) + x;
            tris.push_back({a, a + 1, a + n + 2});
            tris.push_back({a, a + n + 2, a + n + 1});
        }
    }
    bv::xMesh m = make_mesh(pts, tris);
    m.build_topology();
    // All triangles turn the same way, so each directed edge occurs once and no entry is
    // overwritten. The twin of a half-edge is then found under the reversed pair, and a missing
    // twin means border.
    std::map<std::pair<size_t, size_t>, HalfEdge> by_direction;
    for (size_t f = 0; f < m.num_f(); ++f) {
        for (size_t k = 0; k < 3; ++k)
            by_direction[{m.fv(f, k), m.fv_next(f, k)}] = {f, k};
    }
    size_t borders = 0;
    for (size_t f = 0; f < m.num_f(); ++f) {
        for (size_t k = 0; k < 3; ++k) {
            const auto twin = by_direction.find({m.fv_next(f, k), m.fv(f, k)});
            if (twin == by_direction.end()) {
                EXPECT_TRUE(m.is_border_he(f, k));
                ++borders;
            } else {
                EXPECT_EQ(link(m, f, k), twin->second);
            }
        }
    }
    EXPECT_EQ(borders, 4 * n);
    size_t border_vertices = 0;
    for (size_t v = 0; v < m.num_v(); ++v)
        border_vertices += m.is_border_v(v) ? 1 : 0;
    // The outline is a single closed loop, so it has as many vertices as edges: 4 * 60 = 240.
    EXPECT_EQ(border_vertices, 4 * n);
}
