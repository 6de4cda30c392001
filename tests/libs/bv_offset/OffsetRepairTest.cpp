#include "OffsetFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace {

using Vec = Eigen::Vector3d;
using Repair = bv::OffsetMeshPatch;

const char* const NO_HOLE_BANNER = "**************************************************\n"
                                   "Note that - No hole filling step is needed!\n"
                                   "**************************************************\n";

template <class Fn>
std::string printed_by(Fn&& fn)
{
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

std::vector<bv::MeshFace*> face_list(const bv::MeshPatch& patch)
{
    std::vector<bv::MeshFace*> out;
    for (bv::MeshFace* f : patch.faces)
        out.push_back(f);
    return out;
}

// The faces' vertices by node number in the input (nodes keep their positions).
std::set<std::array<int, 3>> triangles_by_corner(const bv::MeshPatch& patch, const std::vector<bv::MeshNode*>& nodes)
{
    const auto number = [&](const bv::MeshNode* n) {
        return int(std::find(nodes.begin(), nodes.end(), n) - nodes.begin());
    };
    std::set<std::array<int, 3>> out;
    for (const bv::MeshFace* f : patch.faces) {
        std::array<int, 3> t = {number(f->Vertex(0)), number(f->Vertex(1)), number(f->Vertex(2))};
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        out.insert(t);
    }
    return out;
}

// Every edge has a face on each side, each face links its sides, and the node lists match.
void expect_closed_and_linked(const bv::MeshPatch& patch)
{
    std::map<const bv::MeshNode*, int> corner_uses;
    for (const bv::MeshFace* f : patch.faces) {
        for (int i = 0; i < f->edge_count; ++i) {
            EXPECT_EQ(f->directions[i] ? f->edges[i]->left : f->edges[i]->right, f);
            ++corner_uses[f->Vertex(i)];
        }
    }
    for (const bv::MeshEdge* e : patch.edges) {
        EXPECT_NE(e->left, nullptr);
        EXPECT_NE(e->right, nullptr);
        EXPECT_FALSE(e->flags[0]);
    }
    for (const bv::MeshNode* n : patch.nodes)
        EXPECT_EQ(n->faces.Count(), corner_uses[n]);
}

double signed_volume(const bv::MeshPatch& patch)
{
    double v = 0;
    for (const bv::MeshFace* f : patch.faces)
        v += f->VertexPosition(0).dot(f->VertexPosition(1).cross(f->VertexPosition(2))) / 6;
    return v;
}

// Unit cube without the two triangles of its top (z = 1): one square hole of four nodes.
void open_box(bv::MeshPatch& patch)
{
    std::vector<std::array<int, 3>> triangles;
    for (const auto& t : fixtures::cube_triangles())
        if (t != std::array<size_t, 3>{4, 5, 6} && t != std::array<size_t, 3>{5, 7, 6})
            triangles.push_back({int(t[0]), int(t[1]), int(t[2])});
    fixtures::build_patch(patch, fixtures::cube_points(), triangles);
}

// A closed tetrahedron whose side between nodes 0 and 1 is two edges, one per face.
void tetrahedron_with_split_side(bv::MeshPatch& patch)
{
    fixtures::build_patch(patch, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}});
    const std::vector<bv::MeshNode*> nodes = fixtures::node_list(patch);
    bv::MeshEdge* shared = nullptr;
    for (bv::MeshEdge* e : patch.edges)
        if ((e->start == nodes[0] && e->end == nodes[1]) || (e->start == nodes[1] && e->end == nodes[0]))
            shared = e;
    ASSERT_NE(shared, nullptr);
    // The face on the right side gets its own edge, running its way.
    bv::MeshFace* f = shared->right;
    ASSERT_NE(f, nullptr);
    bv::MeshEdge* twin = new bv::MeshEdge;
    twin->start = shared->end;
    twin->end = shared->start;
    twin->owner = &patch;
    patch.edges.Append(twin);
    for (int i = 0; i < f->edge_count; ++i) {
        if (f->edges[i] == shared) {
            f->edges[i] = twin;
            f->directions[i] = true;
        }
    }
    Repair::RebuildTopology(&patch);
}

TEST(OffsetRepair, CleanContourPrintsTheBannerAndChangesNothing)
{
    bv::MeshPatch patch;
    fixtures::build_patch(patch, fixtures::cube());
    Repair::RebuildTopology(&patch);
    const std::vector<bv::MeshFace*> before = face_list(patch);
    const int edges = patch.edges.Count();
    const int nodes = patch.nodes.Count();
    EXPECT_EQ(printed_by([&] { Repair::FillHoles(&patch); }), NO_HOLE_BANNER);
    EXPECT_EQ(face_list(patch), before);
    EXPECT_EQ(patch.edges.Count(), edges);
    EXPECT_EQ(patch.nodes.Count(), nodes);
    // The whole repair leaves it alone as well.
    EXPECT_EQ(printed_by([&] { Repair().RepairTopology(&patch); }), NO_HOLE_BANNER);
    EXPECT_EQ(face_list(patch), before);
    expect_closed_and_linked(patch);
}

TEST(OffsetRepair, FourNodeHolesGetTwoTrianglesOfLeastArea)
{
    struct Case
    {
        const char* name;
        int moved; // top corner moved up to z = 3
        std::set<std::array<int, 3>> added;
    };
    // The hole is walked 4, 5, 7, 6 (against the box's faces). Flat, both diagonals cost the
    // same and the split goes to node 5, the lower index, giving the diagonal 5-6; raising
    // corner 5 makes the diagonal 4-7 cheaper, raising corner 7 keeps 5-6.
    const Case cases[] = {
        {"flat, a tie", -1, {{4, 5, 6}, {5, 7, 6}}},
        {"corner 5 raised", 5, {{4, 5, 7}, {4, 7, 6}}},
        {"corner 7 raised", 7, {{4, 5, 6}, {5, 7, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bv::MeshPatch patch;
        open_box(patch);
        const std::vector<bv::MeshNode*> nodes = fixtures::node_list(patch);
        if (c.moved >= 0)
            nodes[size_t(c.moved)]->z = 3;
        const std::set<std::array<int, 3>> before = triangles_by_corner(patch, nodes);
        Repair::RebuildTopology(&patch);
        EXPECT_EQ(printed_by([&] { Repair::FillHoles(&patch); }), "");
        ASSERT_EQ(patch.faces.Count(), 12);
        std::set<std::array<int, 3>> added;
        for (const auto& t : triangles_by_corner(patch, nodes))
            if (!before.count(t))
                added.insert(t);
        EXPECT_EQ(added, c.added);
        for (const bv::MeshFace* f : patch.faces)
            EXPECT_TRUE(f->type == -1);
        expect_closed_and_linked(patch);
        EXPECT_GT(signed_volume(patch), 0.99);
    }
}

TEST(OffsetRepair, HoleTriangulationMinimisesTheTotalArea)
{
    // A zigzag ring of eight nodes over a saddle: the programme's total must equal the best of
    // all triangulations, found here by brute force over the Catalan many.
    std::vector<Vec> ring;
    for (int i = 0; i < 8; ++i) {
        const double a = i * 3.14159265358979 / 4;
        ring.emplace_back(std::cos(a) * (i % 2 ? 1.0 : 1.7), std::sin(a), 0.6 * std::cos(2 * a) + 0.1 * i);
    }
    std::map<std::pair<int, int>, double> memo;
    std::function<double(int, int)> best = [&](int i, int k) -> double {
        if (k - i < 2)
            return 0.0;
        const auto found = memo.find({i, k});
        if (found != memo.end())
            return found->second;
        double b = 1e300;
        for (int m = i + 1; m < k; ++m)
            b = std::min(b, best(i, m) + best(m, k) + Repair::TriangleArea(ring[size_t(i)], ring[size_t(m)], ring[size_t(k)]));
        return memo[{i, k}] = b;
    };

    bv::MeshPatch patch;
    std::vector<bv::MeshNode*> hole;
    for (const Vec& p : ring) {
        bv::MeshNode* n = new bv::MeshNode;
        n->SetPosition(p);
        n->owner = &patch;
        patch.nodes.Append(n);
        hole.push_back(n);
    }
    Repair::TriangulateHole(hole, &patch, 1);
    ASSERT_EQ(patch.faces.Count(), 6);
    double total = 0;
    for (const bv::MeshFace* f : patch.faces) {
        EXPECT_EQ(f->type, 1);
        total += Repair::TriangleArea(f->VertexPosition(0), f->VertexPosition(1), f->VertexPosition(2));
    }
    EXPECT_NEAR(total, best(0, 7), 1e-12);
    // The triangles join into one disc: 8 border edges, 5 inner ones with a face on each side.
    int border = 0;
    for (const bv::MeshEdge* e : patch.edges)
        border += e->left == nullptr || e->right == nullptr;
    EXPECT_EQ(border, 8);
    EXPECT_EQ(patch.edges.Count(), 13);
}

TEST(OffsetRepair, DoubledBoundaryEdgeTakesBothFaces)
{
    bv::MeshPatch patch;
    tetrahedron_with_split_side(patch);
    const std::vector<bv::MeshFace*> faces = face_list(patch);
    const std::set<bv::MeshFace*> expected_kept = {faces[2], faces[3]};
    EXPECT_EQ(printed_by([&] { Repair::PeelBadBoundary(&patch); }), "");
    const std::vector<bv::MeshFace*> kept = face_list(patch);
    EXPECT_EQ(std::set<bv::MeshFace*>(kept.begin(), kept.end()), expected_kept);
    // Two triangles on one shared edge are left: a square border, nothing doubled, all nodes used.
    EXPECT_EQ(patch.edges.Count(), 5);
    EXPECT_EQ(patch.nodes.Count(), 4);
    int border = 0;
    for (const bv::MeshEdge* e : patch.edges)
        border += e->flags[0];
    EXPECT_EQ(border, 4);
}

TEST(OffsetRepair, PeelingEndsWhenTheFacesRunOut)
{
    // A chain of triangles touching at corners only: every touching node has four border
    // edges, so every face goes, and then the loop must stop.
    bv::MeshPatch patch;
    fixtures::build_patch(patch, {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {2, 0, 0}, {1.5, 1, 0}, {3, 0, 0}, {2.5, 1, 0}},
                          {{0, 1, 2}, {1, 3, 4}, {3, 5, 6}});
    Repair::RebuildTopology(&patch);
    Repair::PeelBadBoundary(&patch);
    EXPECT_TRUE(patch.faces.IsEmpty());
    EXPECT_TRUE(patch.edges.IsEmpty());
    EXPECT_TRUE(patch.nodes.IsEmpty());
}

TEST(OffsetRepair, TwoFansAtABoundaryNodeGetANodeEach)
{
    // Two triangles sharing only node 0.
    bv::MeshPatch patch;
    fixtures::build_patch(patch, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}}, {{0, 1, 2}, {0, 3, 4}});
    const std::vector<bv::MeshNode*> nodes = fixtures::node_list(patch);
    const std::vector<bv::MeshFace*> faces = face_list(patch);
    Repair::RebuildTopology(&patch);
    EXPECT_EQ(printed_by([&] { Repair::SplitNonManifoldBoundaryNodes(&patch); }), "");

    ASSERT_EQ(patch.nodes.Count(), 6);
    bv::MeshNode* copy = patch.nodes.Last();
    EXPECT_EQ(copy->Position(), nodes[0]->Position());
    EXPECT_TRUE(copy->flags[0]);
    EXPECT_EQ(faces[0]->Vertex(0), nodes[0]);
    EXPECT_EQ(faces[1]->Vertex(0), copy);
    for (bv::MeshNode* n : {nodes[0], copy}) {
        ASSERT_EQ(n->faces.Count(), 1);
        EXPECT_EQ(n->faces.First(), n == copy ? faces[1] : faces[0]);
        EXPECT_EQ(n->edges.Count(), 2);
        for (const bv::MeshEdge* e : n->edges) {
            EXPECT_TRUE(e->flags[0]);
            EXPECT_TRUE(e->start == n || e->end == n);
        }
    }
    for (const bv::MeshFace* f : faces) {
        EXPECT_EQ(f->type, -1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(f->directions[i] ? f->edges[i]->end : f->edges[i]->start, f->Vertex((i + 1) % 3));
    }
    // Split apart, nothing is left for the peeling.
    Repair::PeelBadBoundary(&patch);
    EXPECT_EQ(patch.faces.Count(), 2);
}

TEST(OffsetRepair, SingleFanKeepsItsNode)
{
    // Node 0 has three border edges (one hangs free) but one fan: it is not split.
    bv::MeshPatch patch;
    fixtures::build_patch(patch, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}, {{0, 1, 2}});
    const std::vector<bv::MeshNode*> nodes = fixtures::node_list(patch);
    bv::MeshEdge* hanging = new bv::MeshEdge;
    hanging->start = nodes[0];
    hanging->end = nodes[3];
    hanging->owner = &patch;
    patch.edges.Append(hanging);
    Repair::RebuildTopology(&patch);
    EXPECT_EQ(printed_by([&] { Repair::SplitNonManifoldBoundaryNodes(&patch); }),
              "Warning: hanging edge is found!!!\n");
    EXPECT_EQ(patch.nodes.Count(), 4);
    EXPECT_EQ(nodes[0]->faces.Count(), 1);
    // The edge without faces is gone, from the patch and from both nodes.
    EXPECT_EQ(patch.edges.Count(), 3);
    EXPECT_EQ(nodes[0]->edges.Count(), 2);
    EXPECT_TRUE(nodes[3]->edges.IsEmpty());
}

TEST(OffsetRepair, MessagesOfBrokenHoles)
{
    struct Case
    {
        const char* name;
        std::function<void(bv::MeshPatch&)> build;
        std::string printed;
    };
    const Case cases[] = {
        {"two-node hole",
         [](bv::MeshPatch& p) { tetrahedron_with_split_side(p); },
         // The walk gives nodes 1 then 2; edge 3 runs 2-1 with face 1 on its left, its twin,
         // edge 7, runs 1-2 with face 2 on its left.
         "An incorrect hole with only two nodes is found!\n"
         "3 right(1) 2-1\n"
         "7 left(2) 1-2\n"
         "3 left(1) 2-1\n"
         "7 right(2) 1-2\n"
         "4 edges\n" +
             std::string(NO_HOLE_BANNER)},
        {"one-node hole",
         // A face over nodes 0, 0, 1: its side from node 0 to itself is open.
         [](bv::MeshPatch& p) {
             fixtures::build_patch(p, {{0, 0, 0}, {1, 0, 0}}, {{0, 0, 1}});
             Repair::RebuildTopology(&p);
         },
         "An incorrect hole with only one nodes is found!\n" + std::string(NO_HOLE_BANNER)},
        {"hanging edge",
         [](bv::MeshPatch& p) {
             fixtures::build_patch(p, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {6, 5, 5}}, {{0, 1, 2}});
             const std::vector<bv::MeshNode*> n = fixtures::node_list(p);
             bv::MeshEdge* e = new bv::MeshEdge;
             e->start = n[3];
             e->end = n[4];
             e->owner = &p;
             p.edges.Append(e);
             Repair::RebuildTopology(&p);
         },
         // The triangle's hole is closed by a second triangle; the loose edge is a hole of one.
         "Warning: hanging edge is found!!!\n"
         "An incorrect hole with only one nodes is found!\n"},
        {"border edge the wrong way",
         // Faces A1 (0 1 2), B (0 3 4), A2 (0 2 5): walking A's border through node 0 meets
         // B's edge 0-3, which leaves node 0 on the wrong side, before B's edge 4-0.
         [](bv::MeshPatch& p) {
             fixtures::build_patch(p, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}, {0, 1, 0}},
                                   {{0, 1, 2}, {0, 3, 4}, {0, 2, 5}});
             Repair::RebuildTopology(&p);
         },
         "Error: incorrect topology of hole is found!!!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bv::MeshPatch patch;
        c.build(patch);
        EXPECT_EQ(printed_by([&] { Repair::FillHoles(&patch); }), c.printed);
    }
}

TEST(OffsetRepair, FinalNumberingAndLinks)
{
    bv::MeshPatch patch;
    open_box(patch);
    testing::internal::CaptureStdout();
    Repair().RepairTopology(&patch);
    testing::internal::GetCapturedStdout();
    int expected = 0;
    for (const bv::MeshNode* n : patch.nodes)
        EXPECT_EQ(n->index, ++expected);
    expected = 0;
    for (const bv::MeshEdge* e : patch.edges)
        EXPECT_EQ(e->index, ++expected);
    expected = 0;
    for (const bv::MeshFace* f : patch.faces) {
        EXPECT_EQ(f->index, ++expected);
        EXPECT_NEAR(f->normal.norm(), 1.0, 1e-12);
    }
    expect_closed_and_linked(patch);
    for (const bv::MeshNode* n : patch.nodes) {
        EXPECT_FALSE(n->flags[7]);
        EXPECT_EQ(n->edges.Count(), n->faces.Count());
    }
}

} // namespace
