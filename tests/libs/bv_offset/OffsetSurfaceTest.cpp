#include "OffsetFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace {

using Vec = Eigen::Vector3d;
using Cell = std::tuple<int64_t, int64_t, int64_t>;

bv::MeshNode* add_node(bv::MeshPatch& patch, const Vec& p)
{
    bv::MeshNode* n = new bv::MeshNode;
    n->SetPosition(p);
    n->owner = &patch;
    patch.nodes.Append(n);
    return n;
}

std::vector<bv::MeshFace*> face_list(const bv::MeshPatch& patch)
{
    std::vector<bv::MeshFace*> out;
    for (bv::MeshFace* f : patch.faces)
        out.push_back(f);
    return out;
}

// Every side of every face links back to the face on the side it runs along, and its
// vertices chain around it.
void expect_linked(const bv::MeshPatch& patch)
{
    for (const bv::MeshFace* f : patch.faces) {
        for (int i = 0; i < f->edge_count; ++i) {
            const bv::MeshEdge* e = f->edges[i];
            EXPECT_EQ(f->directions[i] ? e->left : e->right, f);
            const bv::MeshNode* to = f->directions[i] ? e->end : e->start;
            EXPECT_EQ(to, f->Vertex((i + 1) % f->edge_count));
        }
    }
}

TEST(OffsetSurface, CellQefPlacesTheVertexOnTheSampledFeature)
{
    // Cell (0, 0, 0) of a grid at the origin with unit cells.
    bv::OffsetMeshPatch e;
    e.origin = Vec::Zero();
    e.cell = 1.0;
    e.resolution = 4;
    struct Case
    {
        const char* name;
        std::vector<Vec> points;
        std::vector<Vec> normals;
        Vec expected;
    };
    const Vec x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    const Case cases[] = {
        // One plane, all normals equal: the mass point is already the best point.
        {"one plane", {{0.2, 0.3, 0.5}, {0.8, 0.1, 0.5}, {0.5, 0.9, 0.5}}, {z, z, z}, {0.5, 13.0 / 30, 0.5}},
        // Two planes x = 0.7 and y = 0.4: onto their line, the mass point's z kept.
        {"edge", {{0.7, 0.0, 0.2}, {0.7, 1.0, 0.6}, {0.0, 0.4, 0.1}, {1.0, 0.4, 0.3}}, {x, x, y, y}, {0.7, 0.4, 0.3}},
        // Three planes: their corner.
        {"corner", {{0.6, 0.0, 0.0}, {0.6, 1.0, 1.0}, {0.0, 0.3, 1.0}, {1.0, 0.3, 0.0}, {0.0, 1.0, 0.8}, {1.0, 0.0, 0.8}},
         {x, x, y, y, z, z}, {0.6, 0.3, 0.8}},
        // Two planes 0.2 rad apart: the direction they barely pin down (singular value below
        // 5% of the largest) gets no correction; the step runs along their mean normal only.
        // Solving both exactly would give (0.6, 0.8, 0.5).
        {"nearly parallel", {{0.6, 0.2, 0.5}, {0.6, 0.8, 0.5}}, {x, Vec(std::cos(0.2), std::sin(0.2), 0)},
         Vec(0.6, 0.5, 0.5) + 0.3 * std::sin(0.1) * Vec(std::cos(0.1), std::sin(0.1), 0)},
        // No normals at all: the mass point.
        {"no normals", {{0.1, 0.2, 0.3}, {0.3, 0.4, 0.5}}, {Vec::Zero(), Vec::Zero()}, {0.2, 0.3, 0.4}},
    };
    // The decomposition treats entries below 1e-6 of their neighbours as zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec q = e.SolveCellQef(0, 0, 0, c.points.data(), c.normals.data(), int(c.points.size()));
        EXPECT_NEAR((q - c.expected).norm(), 0.0, 1e-7) << q.transpose();
    }
}

TEST(OffsetSurface, CellQefPullsAPointOutsideTheCellBackAlongItsStep)
{
    bv::OffsetMeshPatch e;
    e.origin = Vec::Zero();
    e.cell = 1.0;
    e.resolution = 4;
    const Vec x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // The corner of the planes x = 1.6, y = 0.5 and z = -0.3 lies outside cell (0, 0, 0).
    const std::vector<Vec> points = {{1.6, 0.2, 0.4}, {1.6, 0.8, 0.6}, {0.4, 0.5, 0.5}, {0.6, 0.5, 0.5},
                                     {0.5, 0.1, -0.3}, {0.5, 0.9, -0.3}};
    const std::vector<Vec> normals = {x, x, y, y, z, z};
    Vec mass = Vec::Zero();
    for (const Vec& p : points)
        mass += p / 6.0;
    const Vec corner(1.6, 0.5, -0.3);
    const Vec q = e.SolveCellQef(0, 0, 0, points.data(), normals.data(), 6);
    // On the segment from the mass point toward the corner...
    const Vec step = corner - mass;
    const double along = (q - mass).dot(step) / step.squaredNorm();
    EXPECT_NEAR((mass + along * step - q).norm(), 0.0, 1e-9);
    EXPECT_GT(along, 0.0);
    EXPECT_LT(along, 1.0);
    // ...and on the cell's boundary, never outside it.
    EXPECT_TRUE((q.array() >= -1e-12).all() && (q.array() <= 1 + 1e-12).all()) << q.transpose();
    EXPECT_NEAR(std::min({q.x(), q.y(), q.z(), 1 - q.x(), 1 - q.y(), 1 - q.z()}), 0.0, 1e-12);
}

TEST(OffsetSurface, QuadsSplitAlongTheFlatterThenTheShorterDiagonal)
{
    struct Case
    {
        const char* name;
        Vec v[4];
        bool along_v0_v2;
    };
    const Case cases[] = {
        // Planar, equal diagonals: the tie goes to V1-V3.
        {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, false},
        // Planar, so both fold measures are 1; the shorter diagonal wins.
        {"short V0-V2", {{0, 0, 0}, {2, -1, 0}, {1, 1, 0}, {-1, 2, 0}}, true},
        {"short V1-V3", {{0, 0, 0}, {1, 0, 0}, {3, 3, 0}, {0, 1, 0}}, false},
        // One corner lifted: the diagonal whose halves' normals agree better, the one that
        // leaves the lifted corner out.
        {"V2 lifted", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.8}, {0, 1, 0}}, false},
        {"V1 lifted", {{0, 0, 0}, {1, 0, 0.8}, {1, 1, 0}, {0, 1, 0}}, true},
        // A symmetric saddle folds equally both ways; equal diagonals, so V1-V3.
        {"saddle", {{0, 0, 0.8}, {1, 0, 0}, {1, 1, 0.8}, {0, 1, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bv::MeshPatch patch;
        bv::MeshNode* w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = add_node(patch, c.v[i]);
        bv::MeshFace* quad = bv::OffsetMeshPatch::AddQuad(w, &patch);
        quad->type = 2;
        bv::OffsetMeshPatch::SplitQuads(&patch);
        ASSERT_EQ(patch.faces.Count(), 2);
        ASSERT_EQ(patch.edges.Count(), 5);
        const bv::MeshEdge* diagonal = patch.edges.Last();
        const std::set<bv::MeshNode*> ends = {diagonal->start, diagonal->end};
        const std::set<bv::MeshNode*> v0_v2 = {w[0], w[2]};
        const std::set<bv::MeshNode*> v1_v3 = {w[1], w[3]};
        EXPECT_EQ(ends, c.along_v0_v2 ? v0_v2 : v1_v3);
        expect_linked(patch);
        EXPECT_TRUE(diagonal->left != nullptr && diagonal->right != nullptr);
        const Vec area = (c.v[2] - c.v[0]).cross(c.v[3] - c.v[1]);
        for (const bv::MeshFace* f : patch.faces) {
            EXPECT_EQ(f->type, 2);
            EXPECT_EQ(f->edge_count, 3);
            // Both halves keep the quadrilateral's orientation.
            EXPECT_GT(f->normal.dot(area), 0.0);
        }
    }
}

TEST(OffsetSurface, CutFacesBecomeFansThroughTheirInsertedNodes)
{
    // Two triangles sharing the side 1-2; the free side 0-1 carries two inserted nodes, given in
    // the wrong order.
    bv::MeshPatch patch;
    fixtures::build_patch(patch, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 0}}, {{0, 1, 2}, {1, 3, 2}});
    const std::vector<bv::MeshNode*> corners = fixtures::node_list(patch);
    const std::vector<bv::MeshFace*> input = face_list(patch);
    bv::MeshEdge* cut = nullptr;
    for (bv::MeshEdge* e : patch.edges)
        if ((e->start == corners[0] && e->end == corners[1]) || (e->start == corners[1] && e->end == corners[0]))
            cut = e;
    ASSERT_NE(cut, nullptr);
    bv::MeshNode* far = new bv::MeshNode;
    far->SetPosition({3, 0, 0});
    bv::MeshNode* near = add_node(patch, {1, 0, 0});
    cut->attached.Append(far);
    cut->attached.Append(near);

    std::vector<bv::MeshFace*> removed_faces;
    std::vector<bv::MeshEdge*> removed_edges;
    bv::OffsetMeshPatch::RetriangulateCutFaces(&patch, removed_faces, removed_edges);
    EXPECT_EQ(removed_faces, std::vector<bv::MeshFace*>{input[0]});
    EXPECT_EQ(removed_edges, std::vector<bv::MeshEdge*>{cut});
    EXPECT_EQ(far->owner, &patch);
    EXPECT_EQ(cut->attached.First(), near);

    // Three sides plus two inserted nodes: five fan triangles around the polygon's average.
    const std::vector<bv::MeshFace*> faces = face_list(patch);
    ASSERT_EQ(faces.size(), 6u);
    EXPECT_EQ(faces[0], input[1]);
    const bv::MeshNode* centre = patch.nodes.Last();
    EXPECT_NEAR((centre->Position() - Vec(8.0 / 5, 4.0 / 5, 0)).norm(), 0.0, 1e-12);
    for (size_t i = 1; i < faces.size(); ++i) {
        EXPECT_EQ(faces[i]->type, 1);
        EXPECT_NEAR(faces[i]->normal.z(), 1.0, 1e-12);
        EXPECT_EQ(faces[i]->Vertex(1), centre);
    }
    // The fans close up with each other and with the kept face: only the outline is open.
    expect_linked(patch);
    size_t open = 0;
    for (const bv::MeshEdge* e : patch.edges)
        open += e->left == nullptr || e->right == nullptr;
    EXPECT_EQ(open, 6u);
    for (const bv::MeshNode* n : patch.nodes)
        for (const bv::MeshFace* f : n->faces)
            EXPECT_NE(f, input[0]);
    for (const bv::MeshNode* n : corners)
        for (const bv::MeshEdge* e : n->edges)
            EXPECT_NE(e, cut);
    delete removed_faces[0];
    delete removed_edges[0];
}

TEST(OffsetSurface, CellVerticesStartAtTheMeanOfTheirCrossings)
{
    bv::MeshPatch patch;
    fixtures::build_patch(patch, fixtures::sphere(1.f, 10, 12));
    bv::OffsetMeshPatch e;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(e.PrepareField(&patch, 0.3, 16));
    testing::internal::GetCapturedStdout();
    e.FindEdgeCrossings(*e.DistanceModel(), true);
    const int before = patch.nodes.Count();
    e.PlaceCellVertices(&patch);

    // The same sums straight from the crossing lists.
    std::map<Cell, std::pair<Vec, int>> expected;
    const int64_t r = e.resolution;
    for (int axis = 0; axis < 3; ++axis)
        for (int64_t k = 1; k < r; ++k)
            for (int64_t l = 1; l < r; ++l)
                for (const bv::EdgeCrossing* c = e.crossings[axis][size_t(e.CrossingListIndex(l, k))]; c != nullptr;
                     c = c->next) {
                    int64_t node[3];
                    node[axis] = c->index;
                    node[(axis + 1) % 3] = l;
                    node[(axis + 2) % 3] = k;
                    Vec x = e.NodePosition(node[0], node[1], node[2]);
                    x[axis] += c->t * e.cell;
                    // The four cells that share the edge.
                    for (int du = -1; du <= 0; ++du)
                        for (int dv = -1; dv <= 0; ++dv) {
                            int64_t at[3] = {node[0], node[1], node[2]};
                            at[(axis + 1) % 3] += du;
                            at[(axis + 2) % 3] += dv;
                            auto& sum = expected.try_emplace({at[0], at[1], at[2]}, Vec::Zero(), 0).first->second;
                            sum.first += x;
                            ++sum.second;
                        }
                }
    ASSERT_GT(expected.size(), 100u);
    EXPECT_EQ(patch.nodes.Count() - before, int(expected.size()));
    for (const auto& [cell, sum] : expected) {
        const bv::CellVertexEntry* entry = e.FindCellVertex(std::get<0>(cell), std::get<1>(cell), std::get<2>(cell));
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->boundary_cell);
        EXPECT_EQ(entry->vertex->weight, sum.second);
        EXPECT_NEAR((entry->vertex->Position() - sum.first / sum.second).norm(), 0.0, 1e-12);
    }
}

TEST(OffsetSurface, ContourFacesTurnAwayFromTheBand)
{
    // A closed sphere offset inward by 0.3: the contour is the inner sphere, facing its centre.
    bv::MeshPatch patch;
    fixtures::build_patch(patch, fixtures::sphere(1.f, 10, 12));
    const int input = patch.faces.Count();
    bv::OffsetMeshPatch e;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(e.PrepareField(&patch, 0.3, 16));
    e.ExtractSurface(&patch);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(e.samples.empty());
    EXPECT_TRUE(e.columns.empty());

    int contour = 0;
    for (const bv::MeshFace* f : patch.faces) {
        EXPECT_EQ(f->edge_count, 3);
        EXPECT_FALSE(f->flags[7]);
        if (f->flags[bv::OffsetMeshPatch::INPUT_SIDE_FLAG])
            continue;
        ++contour;
        EXPECT_EQ(f->type, 2);
        const Vec centre = (f->VertexPosition(0) + f->VertexPosition(1) + f->VertexPosition(2)) / 3;
        EXPECT_LT(f->normal.dot(centre), 0.0) << centre.transpose();
        EXPECT_NEAR(centre.norm(), 0.7, 0.1);
    }
    EXPECT_GT(contour, 100);
    EXPECT_EQ(patch.faces.Count() - contour, input);
}

} // namespace
