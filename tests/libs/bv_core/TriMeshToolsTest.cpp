/*
 * Checks the bv::tri operations on TriMesh (bounding box, normals, welding, copying, adjacency,
 * clustering, convex hull) and the xMesh form of clustering. A test fills a mesh from points and
 * index triples, runs one operation and compares the result with numbers worked out by hand, or
 * with a plain reference computed in the test. Deletion is a flag on an element, so a test that
 * calls SetD also corrects the live counts vn and fn itself before the operation runs. Clustering
 * rewrites its mesh in place, so whatever the test needs from the input, such as the box or the
 * reference answer, is taken before the call.
 */
#include "TriMeshFixtures.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>

using fixtures::fill_trimesh;

namespace {

// Signed volume of the live faces; positive for an outward closed surface.
double signed_volume(const bv::TriMesh& m)
{
    double v = 0;
    // Each face adds the signed volume of the tetrahedron it forms with the origin. On a closed
    // surface the parts outside cancel, so the position of the origin does not matter; on an open
    // one the sum does depend on it.
    for (const bv::Face& f : m.face)
        if (!f.IsD())
            v += double(f.P(0).dot(f.P(1).cross(f.P(2)))) / 6.0;
    return v;
}

// The cube as a soup: three own vertices per triangle.
void cube_soup(bv::TriMesh& m)
{
    // Twelve triangles with three vertices each give 36 vertices, where corners that meet share a
    // position but not an index.
    const bv::xMesh soup = fixtures::cube_soup();
    std::vector<std::array<size_t, 3>> tris;
    for (size_t f = 0; f < soup.num_f(); ++f)
        tris.push_back({soup.fv(f, 0), soup.fv(f, 1), soup.fv(f, 2)});
    fill_trimesh(m, soup.points, tris);
}

// Seeded random points in [low, high) cubed, then repeats copies of some of them, and faces over
// three different points, none of the first unused.
void random_faces(unsigned seed, float low, float high, size_t points, size_t repeats, size_t unused, size_t faces,
                  std::vector<Eigen::Vector3f>& pts, std::vector<std::array<size_t, 3>>& tris)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(low, high);
    for (size_t i = 0; i < points; ++i)
        pts.emplace_back(coordinate(random), coordinate(random), coordinate(random));
    // Copies are drawn from the first `points` entries only, so pts must come in empty and
    // `points` must not be zero. A copy has the same position under a new index, which lets faces
    // meet in space without sharing a vertex.
    for (size_t i = 0; i < repeats; ++i)
        pts.push_back(pts[random() % points]);
    // Indices below `unused` are never drawn. With 500 points, 100 repeats and 20 unused, used is
    // 580 and the corners range from 20 to 599.
    const size_t used = pts.size() - unused;
    // A triple with a repeated index is thrown away and drawn again, so at least three usable
    // points are needed for the loop to end. Only indices are compared: two corners may still lie
    // at the same position.
    while (tris.size() < faces) {
        const std::array<size_t, 3> t{unused + random() % used, unused + random() % used, unused + random() % used};
        if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2])
            tris.push_back(t);
    }
}

} // namespace

TEST(TriMeshTools, BoxAndFaceNormals)
{
    bv::TriMesh m;
    fill_trimesh(m, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {9, 9, 9}}, {{0, 1, 2}});
    // The far vertex is flagged as deleted and must not stretch the box, which would otherwise
    // reach 9 on each axis.
    m.vert[3].SetD();
    --m.vn;
    EXPECT_EQ(bv::tri::update_bounding_box(m).max(), Eigen::Vector3f(2, 2, 0));
    EXPECT_EQ(m.bbox.min(), Eigen::Vector3f(0, 0, 0));
    bv::tri::update_normal_per_face(m);
    // The normal is the plain cross product and is not scaled to length one: (2,0,0) x (0,2,0) =
    // (0,0,4), twice the triangle's area of 2.
    EXPECT_EQ(m.face[0].N(), Eigen::Vector3f(0, 0, 4));
    m.Clear();
    EXPECT_TRUE(m.bbox.isEmpty());
    EXPECT_TRUE(bv::tri::update_bounding_box(m).isEmpty());
}

TEST(TriMeshTools, RemoveDuplicateVertexWeldsTheSoup)
{
    bv::TriMesh m;
    cube_soup(m);
    // The return value is the number of vertices removed: 36 in the soup less the 8 cube corners
    // is 28. No face collapses, so all 12 stay even with the flag set.
    EXPECT_EQ(bv::tri::remove_duplicate_vertex(m, true), 28);
    EXPECT_EQ(m.vn, 8);
    EXPECT_EQ(m.fn, 12);
    // Welding only lowers the live count; the vertex array shrinks to 8 entries here, and the
    // faces' vertex pointers must then follow the moved vertices.
    bv::tri::compact_every_vector(m);
    EXPECT_EQ(m.vert.size(), 8u);
    fixtures::expect_pointers_inside(m);
    EXPECT_NEAR(signed_volume(m), 1.0, 1e-6);
}

TEST(TriMeshTools, RemoveDuplicateVertexDegenerateFaces)
{
    for (bool drop : {false, true}) {
        bv::TriMesh m;
        // Vertices 1 and 2 coincide, so welding turns face 0 into {0, 1, 1}, while face 1 keeps
        // three different corners.
        fill_trimesh(m, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
        EXPECT_EQ(bv::tri::remove_duplicate_vertex(m, drop), 1);
        EXPECT_EQ(m.fn, drop ? 1 : 2);
        // The collapsed face is flagged in place only when asked for, so face 1 keeps its index in
        // both runs.
        EXPECT_EQ(m.face[0].IsD(), drop);
        // Face 1 used vertex 2; it now points at vertex 1, so the lower index of the pair
        // survives.
        EXPECT_EQ(m.face[1].V(1), &m.vert[1]);
    }
}

TEST(TriMeshTools, MeshCopyKeepsLiveElements)
{
    bv::TriMesh src;
    fill_trimesh(src, {{0, 0, 0}, {5, 5, 5}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 2, 3}, {1, 2, 3}, {3, 2, 4}});
    src.vert[1].SetD();
    src.face[1].SetD();
    src.vn = 4;
    src.fn = 2;
    bv::TriMesh dst;
    // The target starts with a triangle of its own, so the counts below also show that a copy
    // replaces the old content and does not append to it.
    fill_trimesh(dst, {{7, 7, 7}, {8, 7, 7}, {7, 8, 7}}, {{0, 1, 2}});
    bv::tri::mesh_copy(dst, src);
    EXPECT_EQ(dst.vn, 4);
    EXPECT_EQ(dst.fn, 2);
    EXPECT_EQ(dst.vert.size(), 4u);
    // Dropping vertex 1 renumbers the live vertices 0, 2, 3, 4 as 0, 1, 2, 3. Face {0, 2, 3}
    // becomes {0, 1, 2} and {3, 2, 4} becomes {2, 1, 3}.
    EXPECT_EQ(fixtures::trimesh_triangles(dst), (std::vector<std::array<size_t, 3>>{{0, 1, 2}, {2, 1, 3}}));
    EXPECT_EQ(dst.vert[3].P(), Eigen::Vector3f(1, 1, 0));
    EXPECT_EQ(dst.face[0].FFp(0), nullptr);
}

TEST(TriMeshTools, FaceFaceSkipsDeletedFaces)
{
    bv::TriMesh m;
    // Faces 0 and 1 are identical and both lie on the edge 1-2 with face 2. With face 1 deleted,
    // exactly two live faces share that edge and must point at each other.
    fill_trimesh(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {0, 1, 2}, {2, 1, 3}});
    m.face[1].SetD();
    --m.fn;
    bv::tri::update_topology_face_face(m);
    EXPECT_EQ(m.face[0].FFp(1), &m.face[2]);
    EXPECT_EQ(m.face[2].FFp(0), &m.face[0]);
    // Edge 0 of face 0 runs from vertex 0 to 1 and has no other live face. A border edge points
    // back at its own face, not at null.
    EXPECT_EQ(m.face[0].FFp(0), &m.face[0]);
}

TEST(TriMeshTools, ClusteringMergesCellsAndDropsCollapsedFaces)
{
    // Faces A and B share p0; q lies in p0's cell; every other corner has a cell of its own.
    const Eigen::Vector3f p0(0.1f, 0.1f, 0.1f), q(0.3f, 0.3f, 0.3f);
    bv::TriMesh m;
    fill_trimesh(m,
                 {p0, {5.1f, 0.1f, 0.1f}, {0.1f, 5.1f, 0.1f}, {0.1f, 0.1f, 5.1f}, {5.1f, 5.1f, 0.1f}, q,
                  {10.1f, 10.1f, 10.1f}, {10.1f, 5.1f, 10.1f}, {0.2f, 0.2f, 0.2f}, {0.25f, 0.2f, 0.2f}},
                 {{0, 1, 2}, {0, 3, 4}, {5, 6, 7}, {0, 8, 9}});
    bv::tri::update_normal_per_face(m);
    bv::tri::clustering(m, bv::tri::update_bounding_box(m), 1.f, true);
    // The fourth face has all its corners in p0's cell and is dropped. The cells left are p0's
    // plus those of vertices 1, 2, 3, 4, 6 and 7, seven in all.
    EXPECT_EQ(m.fn, 3);
    EXPECT_EQ(m.vn, 7);
    ASSERT_EQ(m.vert.size(), 7u);
    // p0's cell: p0 counted three times (faces A, B and the collapsed one), q once, and two more.
    const Eigen::Vector3f expected = (3 * p0 + q + Eigen::Vector3f(0.2f, 0.2f, 0.2f) + Eigen::Vector3f(0.25f, 0.2f, 0.2f)) / 6;
    EXPECT_LT((m.vert[0].P() - expected).norm(), 1e-6f);
    fixtures::expect_pointers_inside(m);
}

TEST(TriMeshTools, ClusteringDuplicateFaceOption)
{
    struct Case {
        std::vector<std::array<size_t, 3>> tris;
        bool duplicate_faces;
        int faces_left;
    };
    // The points are 3 apart with a cell size of 1, so no corners merge and only the face
    // comparison matters. {0, 2, 1} is the first face turned over: both are kept with the flag set
    // and one without it. {1, 2, 0} is the same face started at another corner, so it is a
    // duplicate even with the flag set.
    const Case cases[] = {
        {{{0, 1, 2}, {0, 2, 1}}, true, 2},
        {{{0, 1, 2}, {0, 2, 1}}, false, 1},
        {{{0, 1, 2}, {1, 2, 0}}, true, 1},
    };
    for (const Case& c : cases) {
        bv::TriMesh m;
        fill_trimesh(m, {{0.5f, 0.5f, 0.5f}, {3.5f, 0.5f, 0.5f}, {0.5f, 3.5f, 0.5f}}, c.tris);
        bv::tri::clustering(m, bv::tri::update_bounding_box(m), 1.f, c.duplicate_faces);
        EXPECT_EQ(m.fn, c.faces_left) << c.duplicate_faces;
        EXPECT_EQ(m.vn, 3);
    }
}

TEST(TriMeshTools, ClusteringOfAGridHalvesIt)
{
    const int n = 16;
    bv::TriMesh m;
    fixtures::fill_grid(m, n, 0.5f);
    const Eigen::AlignedBox3f box = bv::tri::update_bounding_box(m);
    bv::tri::clustering(m, box, 2.f, true);
    EXPECT_GT(m.fn, 0);
    // For n = 16 the bound is 256 faces.
    EXPECT_LT(m.fn, 2 * n * n / 2);
    // A cell's vertex is a mean of points in the box, so it cannot leave the box.
    for (const bv::Vertex& v : m.vert)
        EXPECT_TRUE(box.contains(v.P()));
    std::set<std::array<size_t, 3>> distinct;
    for (const auto& t : fixtures::trimesh_triangles(m)) {
        EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]);
        distinct.insert(t);
    }
    EXPECT_EQ(distinct.size(), size_t(m.fn));
}

// Cells are numbered and faces kept in the order of their first use whatever the threads: a
// wavy grid, whose cells gather corners of many faces and leave flat and repeated faces, clusters
// to the same mesh on one and on eight threads.
TEST(TriMeshTools, ClusteringIsTheSameOnAnyNumberOfThreads)
{
    std::vector<std::vector<Eigen::Vector3f>> points;
    std::vector<std::vector<std::array<size_t, 3>>> faces;
    for (size_t threads : {size_t(1), size_t(8)}) {
        // The limit holds while this object lives, so it must be declared before the clustering
        // and ends with each pass of the loop.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        bv::TriMesh m;
        fixtures::fill_grid(m, 200, 0.25f);
        for (size_t v = 0; v < m.vert.size(); ++v)
            m.vert[v].P().z() = 0.7f * std::sin(0.37f * float(v));
        bv::tri::clustering(m, bv::tri::update_bounding_box(m), 1.5f, true);
        points.emplace_back();
        for (const bv::Vertex& v : m.vert)
            points.back().push_back(v.P());
        faces.push_back(fixtures::trimesh_triangles(m));
    }
    // Guards against a comparison that passes because both results are empty or tiny.
    EXPECT_GT(faces[0].size(), size_t(10000));
    // Points are compared exactly. Float addition depends on its order, so sums gathered in a
    // thread-dependent order could differ in the last bits and fail here.
    EXPECT_EQ(points[0], points[1]);
    EXPECT_EQ(faces[0], faces[1]);
}

// Clustering against a map of cells: cells numbered by their first corner among the live faces,
// each at the mean of its corners summed in corner order (normals of the corners' faces likewise),
// faces over three cells kept once each by first use, orientation counting. Seeded random faces
// over points that repeat positions on other vertices, some faces deleted, on one and eight threads.
TEST(TriMeshTools, ClusteringMatchesAMapOfCellsByFirstCorner)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        std::vector<Eigen::Vector3f> pts;
        std::vector<std::array<size_t, 3>> tris;
        random_faces(seed, 0.f, 10.f, 400, 100, 0, 3000, pts, tris);
        const float cell = 1.7f;
        for (size_t threads : {size_t(1), size_t(8)}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", threads " << threads);
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            bv::TriMesh m;
            fill_trimesh(m, pts, tris);
            bv::tri::update_normal_per_face(m);
            // Deletes faces 0, 7, 14 and so on after the normals are set. Their corners must
            // neither number a cell nor add to a mean.
            for (size_t f = 0; f < m.face.size(); f += 7) {
                m.face[f].SetD();
                --m.fn;
            }
            const Eigen::AlignedBox3f box = bv::tri::update_bounding_box(m);
            // The map's answer.
            const Eigen::Vector3d origin = box.min().cast<double>() - Eigen::Vector3d::Constant(double(cell));
            std::map<std::array<int64_t, 3>, size_t> number;
            std::vector<Eigen::Vector3d> position_sum;
            std::vector<Eigen::Vector3f> normal_sum;
            std::vector<size_t> count;
            std::vector<std::array<size_t, 3>> cells_of_faces;
            for (const bv::Face& f : m.face) {
                if (f.IsD())
                    continue;
                std::array<size_t, 3> c{};
                for (int k = 0; k < 3; ++k) {
                    std::array<int64_t, 3> key{};
                    for (int d = 0; d < 3; ++d)
                        key[size_t(d)] = int64_t(std::floor((double(f.P(k)[d]) - origin[d]) / double(cell)));
                    // The size is read before the insertion, so a new cell gets the next free
                    // number: 0, 1, 2 and so on. For a known key emplace changes nothing and
                    // returns the existing entry, so `at` is valid either way.
                    const auto [at, fresh] = number.emplace(key, number.size());
                    if (fresh) {
                        position_sum.emplace_back(Eigen::Vector3d::Zero());
                        normal_sum.emplace_back(Eigen::Vector3f::Zero());
                        count.push_back(0);
                    }
                    c[size_t(k)] = at->second;
                    // Positions are summed in double and normals in float, corner by corner in
                    // face order. The results are compared exactly below, so changing the
                    // precision or the order here can break the match.
                    position_sum[at->second] += f.P(k).cast<double>();
                    normal_sum[at->second] += f.N();
                    ++count[at->second];
                }
                cells_of_faces.push_back(c);
            }
            std::vector<Eigen::Vector3f> expected_points;
            std::vector<Eigen::Vector3f> expected_normals;
            // Cells of collapsed faces are included, so a cell may have a vertex although no kept
            // face uses it. The mean normal is not scaled to length one.
            for (size_t c = 0; c < count.size(); ++c) {
                expected_points.push_back((position_sum[c] / double(count[c])).cast<float>());
                expected_normals.push_back(normal_sum[c] / float(count[c]));
            }
            std::set<std::array<size_t, 3>> seen;
            std::vector<std::array<size_t, 3>> expected_faces;
            for (const std::array<size_t, 3>& c : cells_of_faces) {
                if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0])
                    continue;
                std::array<size_t, 3> turned = c;
                // Turning the smallest number to the front makes the three rotations of a face
                // equal but keeps its orientation: {5, 2, 7} and {7, 5, 2} both become {2, 7, 5},
                // while the reversed {7, 2, 5} becomes {2, 5, 7}.
                std::rotate(turned.begin(), std::min_element(turned.begin(), turned.end()), turned.end());
                if (seen.insert(turned).second)
                    expected_faces.push_back(c);
            }
            // These two checks keep the input meaningful: enough faces survive, and there are
            // fewer cells than the 400 random points, so merging really takes place.
            ASSERT_GT(expected_faces.size(), size_t(100));
            ASSERT_LT(count.size(), size_t(400));

            bv::tri::clustering(m, box, cell, true);
            ASSERT_EQ(m.vert.size(), expected_points.size());
            for (size_t v = 0; v < m.vert.size(); ++v) {
                EXPECT_EQ(m.vert[v].P(), expected_points[v]) << "cell " << v;
                EXPECT_EQ(m.vert[v].N(), expected_normals[v]) << "cell " << v;
            }
            EXPECT_EQ(fixtures::trimesh_triangles(m), expected_faces);
        }
    }
}

TEST(TriMeshTools, ClusteringIgnoresBadCellSizes)
{
    // NaN needs its own case because every ordered comparison with it is false, so a test such as
    // cell <= 0 would let it through.
    for (float cell : {0.f, -1.f, std::nanf("")}) {
        bv::TriMesh m;
        fill_trimesh(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
        bv::tri::clustering(m, bv::tri::update_bounding_box(m), cell, true);
        EXPECT_EQ(m.fn, 1);
        EXPECT_EQ(m.vert[1].P(), Eigen::Vector3f(1, 0, 0));
    }
}

// The xMesh clustering against the TriMesh one on the same faces: seeded random faces over
// points that repeat positions, with points no face uses, on one and eight threads.
TEST(TriMeshTools, ClusteringOfAnXMeshIsTheTriMeshOne)
{
    for (unsigned seed : {4u, 5u}) {
        std::vector<Eigen::Vector3f> pts;
        std::vector<std::array<size_t, 3>> tris;
        // The first 20 points are used by no face.
        random_faces(seed, -3.f, 7.f, 500, 100, 20, 4000, pts, tris);
        std::vector<bv::xMesh::Face> x_faces;
        for (const auto& t : tris)
            x_faces.emplace_back(t[0], t[1], t[2]);
        bv::xMesh x;
        x.add_data(pts, x_faces);
        const float cell = 1.3f;
        for (size_t threads : {size_t(1), size_t(8)}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", threads " << threads);
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            bv::TriMesh m;
            fill_trimesh(m, pts, tris);
            // Both clusterings get this one box, which also spans the unused points. The grid
            // depends on the box, so separate boxes could shift the cells against each other.
            const Eigen::AlignedBox3f box = bv::tri::update_bounding_box(m);
            bv::tri::clustering(m, box, cell, true);
            // Clustering works in place, so each thread count starts from a fresh copy of x.
            bv::xMesh clustered = x;
            ASSERT_TRUE(bv::clustering(clustered, box, cell, true));
            ASSERT_GT(m.face.size(), size_t(1000));
            ASSERT_EQ(clustered.points.size(), m.vert.size());
            for (size_t v = 0; v < m.vert.size(); ++v)
                EXPECT_EQ(clustered.points[v], m.vert[v].P()) << "cell " << v;
            std::vector<std::array<size_t, 3>> faces;
            for (const bv::xMesh::Face& f : clustered.faces)
                faces.push_back({f[0], f[1], f[2]});
            EXPECT_EQ(faces, fixtures::trimesh_triangles(m));
            // The flag arrays must match the new, smaller counts and hold only zeros.
            EXPECT_EQ(clustered.v_flags, std::vector<int32_t>(clustered.num_v(), 0));
            EXPECT_EQ(clustered.f_flags, std::vector<int32_t>(clustered.num_f(), 0));
        }
    }
}

// Bad cell sizes, an empty box and a clustering that leaves no face are refused, the mesh kept.
TEST(TriMeshTools, ClusteringOfAnXMeshRefusesAndKeepsTheMesh)
{
    struct Case {
        const char* name;
        float cell;
        bool empty_box;
    };
    // The last case has a valid cell size, but the unit square fits into one cell of 50, so both
    // faces collapse and nothing would be left.
    const Case cases[] = {
        {"zero cell", 0.f, false},
        {"negative cell", -1.f, false},
        {"NaN cell", std::nanf(""), false},
        {"infinite cell", std::numeric_limits<float>::infinity(), false},
        {"empty box", 1.f, true},
        {"every face collapses", 50.f, false},
    };
    for (const Case& c : cases) {
        bv::xMesh m;
        m.add_data({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
        const bv::xMesh before = m;
        Eigen::AlignedBox3f box(Eigen::Vector3f(0, 0, 0), Eigen::Vector3f(1, 1, 0));
        if (c.empty_box)
            box.setEmpty();
        EXPECT_FALSE(bv::clustering(m, box, c.cell, true)) << c.name;
        EXPECT_EQ(m.points, before.points) << c.name;
        EXPECT_EQ(m.faces, before.faces) << c.name;
    }
}

TEST(TriMeshTools, ConvexHullOfACubeWithInnerPoints)
{
    auto pts = fixtures::cube_points();
    pts.emplace_back(0.5f, 0.5f, 0.5f);
    pts.emplace_back(0.25f, 0.5f, 0.75f);
    bv::TriMesh m;
    // The single face touches only three of the ten points, so a full cube shows that the hull is
    // built from the vertices and not from the faces.
    fill_trimesh(m, pts, {{0, 1, 2}});
    bv::TriMesh hull;
    ASSERT_TRUE(bv::tri::convex_hull(m, hull));
    EXPECT_EQ(hull.vn, 8);
    // Six square sides of two triangles each; the inner points must not appear. The positive
    // volume below also shows that the faces point outward.
    EXPECT_EQ(hull.fn, 12);
    EXPECT_NEAR(signed_volume(hull), 1.0, 1e-6);
}

TEST(TriMeshTools, ConvexHullRefusesFlatInput)
{
    // Three points, five points in the plane z = 0, and points on one line with a repeat: none of
    // them encloses a volume.
    const std::vector<std::vector<Eigen::Vector3f>> inputs = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 3, 0}},
        {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {2, 2, 2}},
    };
    for (const auto& pts : inputs) {
        bv::TriMesh m;
        fill_trimesh(m, pts, {{0, 1, 2}});
        bv::TriMesh hull;
        fill_trimesh(hull, {{7, 7, 7}, {8, 7, 7}, {7, 8, 7}}, {{0, 1, 2}});
        EXPECT_FALSE(bv::tri::convex_hull(m, hull)) << pts.size();
        // The output mesh held one face before the call and must still hold it after a refusal.
        EXPECT_EQ(hull.fn, 1);
    }
}
