/*
 * These tests cover the TriMesh operations that build or change links between faces and vertices:
 * growing, compaction, face-face adjacency, repair of non-manifold places, components, rings and
 * appending. The links are raw pointers into the mesh's own vectors, so many checks ask whether
 * they still point to the right element after the vectors change. FFp(k) is the face reached over
 * edge k and FFi(k) the number of that edge in it; a border edge links to its own face. Where more
 * than two faces share an edge, the links form one cycle, which the fan tests follow.
 */
#include "TriMeshFixtures.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>

using fixtures::fill_trimesh;

namespace {

const std::vector<Eigen::Vector3f> kQuadPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
const std::vector<std::array<size_t, 3>> kQuadTris = {{0, 1, 2}, {2, 1, 3}};

// f must point into m.face, as the number is a plain pointer difference.
size_t face_index(const bv::TriMesh& m, const bv::Face* f)
{
    return size_t(f - m.face.data());
}

// Two closed tetrahedra that touch only at vertex 0; the first tetrahedron's faces come first.
void two_tetrahedra(bv::TriMesh& m)
{
    fill_trimesh(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
                 {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}, {0, 4, 5}, {0, 6, 4}, {0, 5, 6}, {4, 6, 5}});
}

// Growth step for the component and ring functions: looks over edge k of f and adds the neighbour
// unless it is selected already, so the selection flag serves as the visited mark. It needs
// face-face links and selected seeds. At a border the neighbour is f itself, which an unselected
// seed would then add a second time.
const bv::FaceGrow kSelectNeighbour = [](bv::Face* f, int k, std::vector<bv::Face*>& faces) {
    bv::Face* g = f->FFp(k);
    if (g->IsS())
        return;
    g->SetS();
    faces.push_back(g);
};

} // namespace

TEST(TriMesh, ConstructionAndClear)
{
    bv::TriMesh m;
    EXPECT_EQ(m.vn, 0);
    EXPECT_EQ(m.fn, 0);
    fill_trimesh(m, kQuadPoints, kQuadTris);
    EXPECT_EQ(m.vn, 4);
    EXPECT_EQ(m.fn, 2);
    const bv::Vertex& v = m.vert[0];
    EXPECT_EQ(v.C()[0], 255);
    EXPECT_EQ(v.C()[3], 255);
    // A null face with index -1 stands for a vertex-face link that has not been built.
    EXPECT_EQ(v.VFp(), nullptr);
    EXPECT_EQ(v.VFi(), -1);
    EXPECT_EQ(m.face[0].VFi(0), -1);
    m.Clear();
    EXPECT_TRUE(m.vert.empty());
    EXPECT_EQ(m.fn, 0);
}

TEST(TriMesh, GrowingKeepsEveryPointer)
{
    bv::TriMesh m;
    fill_trimesh(m, kQuadPoints, kQuadTris);
    bv::fast_update_ff_topology(m, false);
    bv::tri::update_topology_vertex_face(m);
    // Dropping the spare capacity makes the growth below move the vectors to new memory. The
    // vertex, face-face and vertex-face pointers would then dangle unless they are moved along.
    m.vert.shrink_to_fit();
    m.face.shrink_to_fit();
    bv::tri::add_vertices(m, 100);
    bv::tri::add_faces(m, 100);
    EXPECT_EQ(m.vn, 104);
    EXPECT_EQ(m.fn, 102);
    EXPECT_EQ(fixtures::trimesh_triangles(m)[1], (std::array<size_t, 3>{2, 1, 3}));
    EXPECT_EQ(m.face[0].FFp(1), &m.face[1]);
    EXPECT_EQ(m.face[1].FFp(0), &m.face[0]);
    // Vertex 3 belongs to face 1 alone, so there is one possible answer.
    EXPECT_EQ(m.vert[3].VFp(), &m.face[1]);
}

TEST(TriMesh, CompactionRemapsLinks)
{
    bv::TriMesh m;
    fill_trimesh(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}},
                 {{0, 1, 2}, {4, 5, 6}, {2, 1, 3}});
    bv::fast_update_ff_topology(m, false);
    // SetD only marks the face, so the count is lowered by hand before the clean-up.
    m.face[1].SetD();
    --m.fn;
    // Removes the marked face and also vertices 4 to 6, which no remaining face uses. Old face 2
    // moves to place 1, so face 0's link over edge 1 has to move with it.
    bv::clean_mesh_state(m);
    EXPECT_EQ(m.vn, 4);
    EXPECT_EQ(m.vert.size(), 4u);
    ASSERT_EQ(m.face.size(), 2u);
    EXPECT_EQ(fixtures::trimesh_triangles(m)[1], (std::array<size_t, 3>{2, 1, 3}));
    EXPECT_EQ(m.face[0].FFp(1), &m.face[1]);
    EXPECT_EQ(m.face[1].FFp(0), &m.face[0]);
}

TEST(TriMesh, FaceFaceOfEmptyMesh)
{
    bv::TriMesh m;
    EXPECT_TRUE(bv::fast_update_ff_topology(m, true).empty());
}

TEST(TriMesh, FaceFaceOfTwoTriangles)
{
    bv::TriMesh m;
    fill_trimesh(m, kQuadPoints, kQuadTris);
    // The result holds three flags per face, one for each edge, telling whether the edge runs the
    // same way as the reference chosen for it.
    const auto same_dir = bv::fast_update_ff_topology(m, false);
    ASSERT_EQ(same_dir.size(), 2u);
    // Shared edge: edge 1 of face 0 (1 -> 2) and edge 0 of face 1 (2 -> 1).
    EXPECT_EQ(m.face[0].FFp(1), &m.face[1]);
    EXPECT_EQ(m.face[0].FFi(1), 0);
    EXPECT_EQ(m.face[1].FFp(0), &m.face[0]);
    EXPECT_EQ(m.face[1].FFi(0), 1);
    // The four border edges link to themselves, with their own edge number, and count as running
    // the reference way.
    for (auto [f, k] : {std::pair{0, 0}, {0, 2}, {1, 1}, {1, 2}}) {
        EXPECT_EQ(m.face[size_t(f)].FFp(k), &m.face[size_t(f)]);
        EXPECT_EQ(m.face[size_t(f)].FFi(k), k);
        EXPECT_TRUE(same_dir[size_t(f)][size_t(k)]);
    }
    // The two faces run along the shared edge in opposite directions, so exactly one flag is set.
    // Which one is left open.
    EXPECT_NE(same_dir[0][1], same_dir[1][0]);
}

TEST(TriMesh, OrderedFanRunsAroundTheEdge)
{
    // Four faces on edge 0 -> 1; their third vertices lie at +y, +z, -y, -z, listed shuffled.
    bv::TriMesh m;
    fill_trimesh(m, {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, 0, 1}, {0.5f, -1, 0}, {0.5f, 0, -1}},
                 {{0, 1, 4}, {0, 1, 2}, {0, 1, 5}, {0, 1, 3}});
    bv::fast_update_ff_topology(m, true);
    // Right-handed about +x: +y, +z, -y, -z, that is faces 1, 3, 0, 2.
    const std::vector<size_t> expected_next = {2, 3, 1, 0};
    // Going round by angle visits faces 1, 3, 0, 2 and then 1 again, so the face after 0 is 2 and
    // the face after 2 is 1.
    for (size_t f = 0; f < 4; ++f) {
        EXPECT_EQ(face_index(m, m.face[f].FFp(0)), expected_next[f]) << "face " << f;
        EXPECT_EQ(m.face[f].FFi(0), 0);
    }
}

TEST(TriMesh, FaceFaceOfALargeGridLinksEveryEdgeBack)
{
    const int n = 40;
    bv::TriMesh m;
    fixtures::fill_grid(m, n, 0.f);
    const auto same_dir = bv::fast_update_ff_topology(m, false);
    int borders = 0, opposite = 0;
    for (size_t f = 0; f < m.face.size(); ++f)
        for (int k = 0; k < 3; ++k) {
            bv::Face* g = m.face[f].FFp(k);
            if (g == &m.face[f]) {
                ++borders;
                continue;
            }
            // An inner edge of the grid has two faces, so following the link there and back must
            // return to the start.
            ASSERT_EQ(g->FFp(m.face[f].FFi(k)), &m.face[f]);
            // With n = 40 there are 3 * 3200 = 9600 edge records, 160 of them on the border. The
            // other 9440 form pairs with one opposite record each, which makes 4720.
            opposite += same_dir[f][size_t(k)] ? 0 : 1;
        }
    EXPECT_EQ(borders, 4 * n);
    // One record of every interior edge runs against its reference.
    EXPECT_EQ(opposite, (3 * 2 * n * n - 4 * n) / 2);
}

TEST(TriMesh, WideOrderedFanIsOneCycleByAngle)
{
    // Fifty faces on edge 0 -> 1, third vertices around the x axis, listed in a scrambled order.
    const int count = 50;
    std::vector<Eigen::Vector3f> pts = {{0, 0, 0}, {1, 0, 0}};
    std::vector<std::array<size_t, 3>> tris;
    for (int i = 0; i < count; ++i) {
        // 17 and 50 share no factor, so the fifty faces take fifty different slots: faces 0, 1, 2
        // and 3 get slots 0, 17, 34 and 1.
        const int slot = (i * 17) % count;
        const float a = 2.f * 3.1415927f * float(slot) / float(count);
        pts.emplace_back(0.5f, std::cos(a), std::sin(a));
        tris.push_back({0, 1, size_t(2 + i)});
    }
    bv::TriMesh m;
    fill_trimesh(m, pts, tris);
    bv::fast_update_ff_topology(m, true);
    // Must use the same formula as the loop above, as it turns a face number back into its angular
    // slot.
    auto slot_of = [&](const bv::Face* f) { return (int(face_index(m, f)) * 17) % count; };
    const bv::Face* f = &m.face[0];
    for (int step = 0; step < count; ++step) {
        const bv::Face* g = f->FFp(0);
        // Face 0 in slot 0, for example, must link to face 3 in slot 1; after slot 49 comes slot
        // 0.
        EXPECT_EQ(slot_of(g), (slot_of(f) + 1) % count) << "step " << step;
        f = g;
    }
    EXPECT_EQ(f, &m.face[0]);
}

// The records of a fan of tied faces (fixtures::tied_fan) sort in one total order, so the links
// do not depend on how the sort splits its work: the same on one and on eight threads.
TEST(TriMesh, FanLinksDependOnFacesAloneOnAnyThreadCount)
{
    const size_t count = 3000;
    const fixtures::Tied_fan fan = fixtures::tied_fan(count);
    for (bool ordered : {false, true}) {
        SCOPED_TRACE(ordered ? "ordered" : "unordered");
        std::vector<std::vector<size_t>> cycles;
        for (size_t threads : {size_t(1), size_t(8)}) {
            // The limit holds as long as this object lives, so it must be declared before the
            // links are built and ends with the pass.
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            bv::TriMesh m;
            fill_trimesh(m, fan.points, fan.triangles);
            bv::fast_update_ff_topology(m, ordered);
            std::vector<size_t> cycle;
            const bv::Face* f = &m.face[0];
            // The size limit ends a walk that falls into a loop without face 0. It stops at 3001
            // entries, and the length check below then fails instead of the test hanging.
            do {
                cycle.push_back(face_index(m, f));
                f = f->FFp(0);
            } while (f != &m.face[0] && cycle.size() <= count);
            ASSERT_EQ(cycle.size(), count);
            EXPECT_EQ(fixtures::fan_order_break(fan, cycle, ordered), count);
            cycles.push_back(cycle);
        }
        // Face numbers are compared, not pointers, since each pass has a mesh of its own.
        EXPECT_EQ(cycles[0], cycles[1]);
    }
}

TEST(TriMesh, UnorderedFanIsOneCycle)
{
    bv::TriMesh m;
    // Face 1 runs along the shared edge backwards, 1 to 0, and must still join the cycle. The edge
    // is number 0 in all three faces, so the walk can use FFp(0) throughout.
    fill_trimesh(m, {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, 0, 1}, {0.5f, -1, 0}},
                 {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}});
    bv::fast_update_ff_topology(m, false);
    std::vector<int> seen(3, 0);
    bv::Face* f = &m.face[0];
    for (int step = 0; step < 3; ++step) {
        ++seen[face_index(m, f)];
        f = f->FFp(0);
    }
    EXPECT_EQ(f, &m.face[0]);
    // Returning to the start is not enough, as a shorter cycle could do so too; each face must be
    // met once.
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 1}));
}

TEST(TriMesh, FixNonManifoldDropsFacesOfThreeFoldEdge)
{
    bv::TriMesh m;
    fill_trimesh(m, {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, 0, 1}, {0.5f, -1, 0}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}},
                 {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {5, 6, 7}});
    // The three faces on edge 0-1 are all dropped, not just the surplus one, and their five
    // vertices go with them. The separate triangle is left, and its first vertex (5, 5, 5) becomes
    // vertex 0.
    bv::fix_non_manifold(m);
    EXPECT_EQ(m.vn, 3);
    EXPECT_EQ(m.fn, 1);
    EXPECT_EQ(m.vert.size(), 3u);
    EXPECT_EQ(m.face.size(), 1u);
    EXPECT_EQ(m.vert[0].P(), Eigen::Vector3f(5, 5, 5));
}

TEST(TriMesh, FixNonManifoldSplitsBowTieVertex)
{
    bv::TriMesh m;
    two_tetrahedra(m);
    // No edge has more than two faces here, so no face is lost. The shared vertex is doubled
    // instead, 7 vertices becoming 8.
    bv::fix_non_manifold(m);
    ASSERT_EQ(m.fn, 8);
    ASSERT_EQ(m.vn, 8);
    const auto tris = fixtures::trimesh_triangles(m);
    // The first tetrahedron's three faces at the shared vertex now use the new vertex 7.
    EXPECT_EQ(tris[0], (std::array<size_t, 3>{7, 2, 1}));
    EXPECT_EQ(tris[1], (std::array<size_t, 3>{7, 1, 3}));
    EXPECT_EQ(tris[2], (std::array<size_t, 3>{7, 3, 2}));
    EXPECT_EQ(tris[4], (std::array<size_t, 3>{0, 4, 5}));
    // 0.2 times the mean barycentre offset (2/9, 2/9, 2/9) of those faces.
    const Eigen::Vector3f expected(0.2f * 2.f / 9.f, 0.2f * 2.f / 9.f, 0.2f * 2.f / 9.f);
    // Seen from the origin the three barycentres are (1/3, 1/3, 0), (1/3, 0, 1/3) and (0, 1/3,
    // 1/3), so each coordinate averages 2/9 and the new vertex moves about 0.044 along each axis.
    EXPECT_LT((m.vert[7].P() - expected).norm(), 1e-6f);
    // The second tetrahedron keeps the old vertex, which must not move.
    EXPECT_EQ(m.vert[0].P(), Eigen::Vector3f(0, 0, 0));
}

TEST(TriMesh, RemoveSmallParts)
{
    struct Case {
        int max_faces;
        int faces_left;
        int vertices_left;
    };
    // The mesh is a cube of 12 faces and a lone triangle. The limit is inclusive: 2 removes the
    // triangle, 12 removes the cube as well. 0 removes nothing, and -1 removes everything.
    for (const Case& c : {Case{2, 12, 8}, Case{12, 0, 0}, Case{-1, 0, 0}, Case{0, 13, 11}}) {
        auto pts = fixtures::cube_points();
        auto tris = fixtures::cube_triangles();
        pts.insert(pts.end(), {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}});
        // The triangle goes in front so that removing it shifts the cube's faces in the vector.
        tris.insert(tris.begin(), {8, 9, 10});
        bv::TriMesh m;
        fill_trimesh(m, pts, tris);
        bv::fast_update_ff_topology(m, false);
        bv::remove_small_parts(m, c.max_faces);
        EXPECT_EQ(m.fn, c.faces_left) << c.max_faces;
        EXPECT_EQ(m.vn, c.vertices_left) << c.max_faces;
        EXPECT_EQ(m.face.size(), size_t(c.faces_left));
        // Selection flags must be clear afterwards, as other growth steps read them as visited
        // marks.
        for (const bv::Face& f : m.face)
            EXPECT_FALSE(f.IsS());
        fixtures::expect_pointers_inside(m);
    }
}

TEST(TriMesh, ComponentsAppendAfterExistingLists)
{
    bv::TriMesh m;
    fill_trimesh(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}},
                 {{0, 1, 2}, {4, 5, 6}, {2, 1, 3}});
    bv::fast_update_ff_topology(m, false);
    // The one empty list that is already there must stay first and untouched.
    std::vector<std::vector<bv::Face*>> components(1);
    bv::get_ff_components(m, kSelectNeighbour, components);
    ASSERT_EQ(components.size(), 3u);
    EXPECT_TRUE(components[0].empty());
    // Faces 0 and 2 meet at edge 1-2 although face 1 stands between them in the vector.
    EXPECT_EQ(components[1], (std::vector<bv::Face*>{&m.face[0], &m.face[2]}));
    EXPECT_EQ(components[2], (std::vector<bv::Face*>{&m.face[1]}));
}

TEST(TriMesh, RingsOfZeroChangeNothing)
{
    bv::TriMesh m;
    fill_trimesh(m, kQuadPoints, kQuadTris);
    bv::fast_update_ff_topology(m, false);
    std::vector<bv::Face*> faces{&m.face[0]};
    std::vector<std::array<int, 2>> ranges{{0, 1}};
    bv::get_ff_ring(0, kSelectNeighbour, faces, ranges);
    EXPECT_EQ(faces.size(), 1u);
    EXPECT_EQ(ranges.size(), 1u);
    // The seed has to be selected before growing; otherwise kSelectNeighbour would add face 0
    // again over its own border edges.
    m.face[0].SetS();
    // Five rings are asked for, but the first takes the last free face. The empty second ring adds
    // no range, so there are two in the end.
    bv::get_ff_ring(5, kSelectNeighbour, faces, ranges);
    EXPECT_EQ(faces, (std::vector<bv::Face*>{&m.face[0], &m.face[1]}));
    EXPECT_EQ(ranges.size(), 2u);
}

TEST(TriMesh, CombineAppendsWholeSource)
{
    bv::TriMesh target;
    fill_trimesh(target, {{7, 7, 7}, {8, 7, 7}, {7, 8, 7}}, {{0, 1, 2}});
    bv::TriMesh quad;
    fill_trimesh(quad, kQuadPoints, kQuadTris);
    // The source comes first and the target second, the reverse of combine_meshes for xMesh.
    bv::combine_mesh(quad, target);
    EXPECT_EQ(target.vn, 7);
    EXPECT_EQ(target.fn, 3);
    const auto tris = fixtures::trimesh_triangles(target);
    EXPECT_EQ(tris[0], (std::array<size_t, 3>{0, 1, 2}));
    EXPECT_EQ(tris[1], (std::array<size_t, 3>{3, 4, 5}));
    // The target had three vertices, so each source index moves up by 3: (2, 1, 3) becomes (5, 4,
    // 6).
    EXPECT_EQ(tris[2], (std::array<size_t, 3>{5, 4, 6}));
    EXPECT_EQ(target.vert[0].P(), Eigen::Vector3f(7, 7, 7));
    EXPECT_EQ(target.vert[6].P(), Eigen::Vector3f(1, 1, 0));
}

TEST(TriMesh, AppendRegionCopiesUsedVerticesInSourceOrder)
{
    std::vector<Eigen::Vector3f> pts;
    for (int i = 0; i < 100; ++i)
        pts.emplace_back(float(i), 0.f, 0.f);
    bv::TriMesh src;
    fill_trimesh(src, pts, {{50, 10, 70}, {1, 2, 3}});
    bv::TriMesh target;
    // Vertices 10, 50 and 70 are copied in that order and become 0, 1 and 2, so the face (50, 10,
    // 70) turns into (1, 0, 2). Vertices 1 to 3 belong to the face that was not asked for and stay
    // behind.
    bv::append_region_to_target(src, {&src.face[0]}, target);
    ASSERT_EQ(target.vn, 3);
    ASSERT_EQ(target.fn, 1);
    EXPECT_EQ(target.vert[0].P().x(), 10.f);
    EXPECT_EQ(target.vert[1].P().x(), 50.f);
    EXPECT_EQ(target.vert[2].P().x(), 70.f);
    EXPECT_EQ(fixtures::trimesh_triangles(target)[0], (std::array<size_t, 3>{1, 0, 2}));
}
