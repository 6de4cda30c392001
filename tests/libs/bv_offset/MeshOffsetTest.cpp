#include "../bv_core/TriMeshFixtures.h"
#include "OffsetFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace {

using Vec = Eigen::Vector3d;
const double PI = 3.14159265358979323846;
const char* const NO_HOLE_BANNER = "**************************************************\n"
                                   "Note that - No hole filling step is needed!\n"
                                   "**************************************************\n";

// Runs apply and returns what the engine printed.
std::string apply(bv::TriMesh& mesh, float offset, float resolution, bool expect = true)
{
    bv::mesh_offset_impl entry;
    entry.set_ori_mesh_data(mesh);
    testing::internal::CaptureStdout();
    EXPECT_EQ(entry.apply(offset, resolution), expect);
    return testing::internal::GetCapturedStdout();
}

void fill_cube(bv::TriMesh& m, float side)
{
    std::vector<Eigen::Vector3f> points = fixtures::cube_points();
    for (Eigen::Vector3f& p : points)
        p *= side;
    fixtures::fill_trimesh(m, points, fixtures::cube_triangles());
}

void fill_sphere(bv::TriMesh& m, float radius, size_t rings, size_t sectors)
{
    const bv::xMesh s = fixtures::sphere(radius, rings, sectors);
    std::vector<std::array<size_t, 3>> tris;
    for (size_t f = 0; f < s.num_f(); ++f)
        tris.push_back({s.fv(f, 0), s.fv(f, 1), s.fv(f, 2)});
    fixtures::fill_trimesh(m, s.points, tris);
}

Vec point(const bv::Vertex* v)
{
    return v->P().cast<double>();
}

double signed_volume(const bv::TriMesh& m)
{
    double volume = 0;
    for (const bv::Face& f : m.face)
        volume += point(f.V(0)).dot(point(f.V(1)).cross(point(f.V(2)))) / 6.0;
    return volume;
}

// Cell size of the grid the engine lays over the mesh.
double grid_cell(const bv::TriMesh& m, double offset, int resolution)
{
    std::vector<float> xyz;
    for (const bv::Vertex& v : m.vert)
        xyz.insert(xyz.end(), {v.P().x(), v.P().y(), v.P().z()});
    bv::MeshPatch patch;
    patch.BuildFromArrays(int(m.vert.size()), xyz.data(), 0, nullptr);
    bv::OffsetMeshPatch engine;
    engine.SetupGrid(&patch, resolution, offset);
    return engine.cell;
}

// The result is compact, every vertex is used, and the face-face and vertex-face links are
// those of the faces themselves.
void expect_clean(const bv::TriMesh& m)
{
    EXPECT_EQ(size_t(m.vn), m.vert.size());
    EXPECT_EQ(size_t(m.fn), m.face.size());
    std::vector<int> uses(m.vert.size(), 0);
    for (const bv::Face& f : m.face) {
        EXPECT_FALSE(f.IsD());
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(f.V(k), m.vert.data());
            ASSERT_LT(f.V(k), m.vert.data() + m.vert.size());
            ++uses[size_t(f.V(k) - m.vert.data())];
            const bv::Face* g = f.FFp(k);
            if (g == nullptr)
                continue;
            ASSERT_GE(g, m.face.data());
            ASSERT_LT(g, m.face.data() + m.face.size());
            if (g != &f) {
                EXPECT_EQ(g->FFp(f.FFi(k)), &f);
            }
        }
    }
    for (size_t v = 0; v < m.vert.size(); ++v) {
        EXPECT_FALSE(m.vert[v].IsD());
        EXPECT_GT(uses[v], 0) << "vertex " << v << " is unused";
        int listed = 0;
        const bv::Face* f = m.vert[v].VFp();
        int k = m.vert[v].VFi();
        while (f != nullptr && listed <= uses[v]) {
            ASSERT_GE(f, m.face.data());
            ASSERT_LT(f, m.face.data() + m.face.size());
            EXPECT_EQ(f->V(k), &m.vert[v]);
            ++listed;
            const bv::Face* next = f->VFp(k);
            k = f->VFi(k);
            f = next;
        }
        EXPECT_EQ(listed, uses[v]) << "vertex " << v;
    }
}

// Directed edges by vertex index, with how many faces run along each.
std::map<std::pair<size_t, size_t>, int> directed_edges(const bv::TriMesh& m)
{
    std::map<std::pair<size_t, size_t>, int> edges;
    for (const bv::Face& f : m.face)
        for (int k = 0; k < 3; ++k)
            ++edges[{size_t(f.V(k) - m.vert.data()), size_t(f.V((k + 1) % 3) - m.vert.data())}];
    return edges;
}

// Every edge is run along once in each direction by exactly two faces, and the faces around
// every vertex form a single fan.
void expect_closed_manifold_oriented(const bv::TriMesh& m)
{
    const auto edges = directed_edges(m);
    size_t bad = 0;
    for (const auto& [e, count] : edges) {
        const auto back = edges.find({e.second, e.first});
        bad += count != 1 || back == edges.end() || back->second != 1;
    }
    EXPECT_EQ(bad, 0u);

    // Around a vertex each face (v, a, b) links a to b; one cycle through all of them.
    std::vector<std::map<size_t, size_t>> link(m.vert.size());
    for (const bv::Face& f : m.face)
        for (int k = 0; k < 3; ++k)
            link[size_t(f.V(k) - m.vert.data())][size_t(f.V((k + 1) % 3) - m.vert.data())] =
                size_t(f.V((k + 2) % 3) - m.vert.data());
    size_t pinched = 0;
    for (const auto& l : link) {
        if (l.empty())
            continue;
        size_t steps = 0;
        size_t at = l.begin()->first;
        do {
            const auto next = l.find(at);
            if (next == l.end())
                break;
            at = next->second;
            ++steps;
        } while (at != l.begin()->first && steps <= l.size());
        pinched += steps != l.size() || at != l.begin()->first;
    }
    EXPECT_EQ(pinched, 0u);
}

TEST(MeshOffset, CubeShellsInsideAndOutside)
{
    struct Case
    {
        float offset;
        double volume; // signed: an inner shell faces inward
        double distance; // signed distance of the shell from the cube
    };
    const Case cases[] = {
        {1.f, -512.0, -1.0},
        {-1.f, 1000.0 + 600.0 + 3 * PI * 10 + 4.0 / 3.0 * PI, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset);
        bv::TriMesh mesh;
        fill_cube(mesh, 10.f);
        const double cell = grid_cell(mesh, std::fabs(c.offset), 128);
        EXPECT_EQ(apply(mesh, c.offset, 128.f),
                  std::string("Warning: this is not an open surface!\n") + NO_HOLE_BANNER);
        expect_clean(mesh);
        expect_closed_manifold_oriented(mesh);
        EXPECT_NEAR(signed_volume(mesh), c.volume, 0.02 * std::fabs(c.volume));
        // Every vertex lies on the shell, so no input face survived.
        double worst = 0;
        for (const bv::Vertex& v : mesh.vert)
            worst = std::max(worst, std::fabs(fixtures::box_distance(point(&v), Vec::Zero(), Vec::Constant(10)) -
                                              c.distance));
        EXPECT_LT(worst, cell);
        EXPECT_GT(mesh.fn, 10000);
    }
}

TEST(MeshOffset, SphereGrowsByTheOffsetAndFlippingSwapsTheSign)
{
    bv::TriMesh outward;
    fill_sphere(outward, 10.f, 24, 32);
    EXPECT_EQ(apply(outward, -1.f, 128.f), std::string("Warning: this is not an open surface!\n") + NO_HOLE_BANNER);
    expect_clean(outward);
    expect_closed_manifold_oriented(outward);
    const double expected = 4.0 / 3.0 * PI * 11 * 11 * 11;
    EXPECT_NEAR(signed_volume(outward), expected, 0.02 * expected);

    // The same surface turned over and offset the other way: the same band, the same shell.
    bv::TriMesh flipped;
    fill_sphere(flipped, 10.f, 24, 32);
    for (bv::Face& f : flipped.face)
        std::swap(f.V(1), f.V(2));
    apply(flipped, 1.f, 128.f);
    const auto sorted_points = [](const bv::TriMesh& m) {
        std::vector<std::array<float, 3>> p;
        for (const bv::Vertex& v : m.vert)
            p.push_back({v.P().x(), v.P().y(), v.P().z()});
        std::sort(p.begin(), p.end());
        return p;
    };
    EXPECT_EQ(sorted_points(outward), sorted_points(flipped));
    EXPECT_EQ(outward.fn, flipped.fn);
}

// A 10 x 10 sheet in the plane z = 0, facing up, cut into divisions x divisions squares.
void fill_sheet(bv::TriMesh& m, int divisions)
{
    std::vector<Eigen::Vector3f> points;
    std::vector<std::array<size_t, 3>> triangles;
    const float step = 10.f / float(divisions);
    for (int y = 0; y <= divisions; ++y)
        for (int x = 0; x <= divisions; ++x)
            points.emplace_back(float(x) * step, float(y) * step, 0.f);
    const auto at = [&](int x, int y) { return size_t(y * (divisions + 1) + x); };
    for (int y = 0; y < divisions; ++y)
        for (int x = 0; x < divisions; ++x) {
            triangles.push_back({at(x, y), at(x + 1, y), at(x, y + 1)});
            triangles.push_back({at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)});
        }
    fixtures::fill_trimesh(m, points, triangles);
}

TEST(MeshOffset, OpenSheetGetsItsBackAndSideWalls)
{
    // The grid is centred on the sheet, so the sheet always lies in a grid plane, and with
    // an even number of divisions its middle nodes lie on grid planes too.
    const int cases[][2] = {{7, 128}, {10, 64}, {1, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << " divisions at " << c[1]);
        bv::TriMesh mesh;
        fill_sheet(mesh, c[0]);
        EXPECT_EQ(apply(mesh, 1.f, float(c[1])), NO_HOLE_BANNER);
        expect_clean(mesh);

        // Closed by the sheet, the shell holds the 10 x 10 x 1 band below it; faces turned
        // away from the band make the volume positive (the sheet adds none about the origin).
        EXPECT_NEAR(signed_volume(mesh), 100.0, 2.0);

        // Interior edges are shared by two faces running opposite ways; the free border lies
        // on the sheet's outline and covers it.
        const auto edges = directed_edges(mesh);
        double border = 0;
        for (const auto& [e, count] : edges) {
            const auto back = edges.find({e.second, e.first});
            ASSERT_EQ(count, 1);
            if (back != edges.end()) {
                EXPECT_EQ(back->second, 1);
                continue;
            }
            const Vec a = point(&mesh.vert[e.first]);
            const Vec b = point(&mesh.vert[e.second]);
            for (const Vec& p : {a, b}) {
                EXPECT_NEAR(p.z(), 0.0, 1e-6);
                const double to_outline =
                    std::min({std::fabs(p.x()), std::fabs(p.x() - 10), std::fabs(p.y()), std::fabs(p.y() - 10)});
                EXPECT_LT(to_outline, 1e-5) << p.transpose();
            }
            EXPECT_TRUE(std::fabs(a.x() - b.x()) < 1e-5 || std::fabs(a.y() - b.y()) < 1e-5) << "cuts a corner";
            border += (a - b).norm();
        }
        EXPECT_NEAR(border, 40.0, 1e-3);

        size_t slivers = 0;
        for (const bv::Face& f : mesh.face) {
            const Vec n = (point(f.V(1)) - point(f.V(0))).cross(point(f.V(2)) - point(f.V(0)));
            slivers += n.norm() < 1e-9;
            const Vec centre = (point(f.V(0)) + point(f.V(1)) + point(f.V(2))) / 3;
            if (centre.z() < -0.9 && centre.x() > 1 && centre.x() < 9 && centre.y() > 1 && centre.y() < 9) {
                EXPECT_LT(n.z(), 0) << "bottom face turned toward the band";
            }
        }
        EXPECT_EQ(slivers, 0u);
    }
}

TEST(MeshOffset, RefusedInputLeavesTheMeshAsItWas)
{
    bv::TriMesh points_only;
    fixtures::fill_trimesh(points_only, fixtures::cube_points(), {});
    EXPECT_EQ(apply(points_only, 1.f, 64.f, false), "");
    EXPECT_EQ(points_only.vn, 8);
    EXPECT_EQ(points_only.vert.size(), 8u);
    EXPECT_EQ(points_only.vert[7].P(), Eigen::Vector3f(1, 1, 1));

    bv::TriMesh all_deleted;
    fill_cube(all_deleted, 1.f);
    for (bv::Face& f : all_deleted.face)
        f.SetD();
    all_deleted.fn = 0;
    EXPECT_EQ(apply(all_deleted, 1.f, 64.f, false), "");
    EXPECT_EQ(all_deleted.face.size(), 12u);

    bv::TriMesh cube;
    fill_cube(cube, 1.f);
    EXPECT_EQ(apply(cube, std::nanf(""), 64.f, false), "");
    EXPECT_EQ(apply(cube, INFINITY, 64.f, false), "");
    EXPECT_EQ(cube.fn, 12);
    EXPECT_EQ(fixtures::trimesh_triangles(cube).front(), (std::array<size_t, 3>{0, 2, 1}));

    bv::mesh_offset_impl unset;
    EXPECT_FALSE(unset.apply(1.f, 64.f));
}

TEST(MeshOffset, ResolutionIsTruncatedThenRaisedToAPowerOfTwo)
{
    // A thin band keeps the finer grids cheap.
    const auto offset_at = [](float resolution) {
        bv::TriMesh mesh;
        fill_cube(mesh, 10.f);
        apply(mesh, -0.2f, resolution);
        std::vector<std::array<float, 3>> p;
        for (const bv::Vertex& v : mesh.vert)
            p.push_back({v.P().x(), v.P().y(), v.P().z()});
        return p;
    };
    const auto at_128 = offset_at(128.f);
    EXPECT_EQ(offset_at(100.7f), at_128);
    EXPECT_NE(offset_at(64.9f), at_128);
    // Below the smallest grid, or no number at all: the smallest grid.
    const auto at_4 = offset_at(4.f);
    for (const float r : {3.9f, -5.f, std::nanf("")}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(offset_at(r), at_4);
    }
    // A grid no memory holds is refused before anything is allocated.
    bv::TriMesh mesh;
    fill_cube(mesh, 10.f);
    EXPECT_EQ(apply(mesh, -1.f, 1e20f, false), "");
    EXPECT_EQ(mesh.fn, 12);
}

TEST(MeshOffset, AssignmentCopiesTheMeshAddress)
{
    bv::TriMesh mesh;
    fill_cube(mesh, 10.f);
    bv::mesh_offset_impl first;
    first.set_ori_mesh_data(mesh);
    bv::mesh_offset_impl copy;
    copy = first;
    bv::mesh_offset_impl moved;
    moved = std::move(first);

    testing::internal::CaptureStdout();
    EXPECT_TRUE(copy.apply(-1.f, 16.f));
    const int after_copy = mesh.fn;
    EXPECT_NE(after_copy, 12);
    // The moved-from entry still names the mesh; so does the moved-to one.
    EXPECT_TRUE(first.apply(-1.f, 16.f));
    EXPECT_TRUE(moved.apply(-1.f, 16.f));
    testing::internal::GetCapturedStdout();
    expect_clean(mesh);
}

} // namespace
