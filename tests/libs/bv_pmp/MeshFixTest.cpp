#include "CrackFixtures.h"
#include "RealMeshFixtures.h"
#include "RepairFixtures.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <numeric>
#include <algorithm>
#include <cstdio>
#include <random>
#include <limits>
#include <string>

namespace {

using fixtures::box;

// Sanitizer builds repair smaller bodies of the same kinds: the full sizes take minutes there.
#if defined(NDEBUG)
const size_t head_sectors = 1200, head_rings = 16;
const size_t long_hole_sectors = 1667;
const size_t bearing_balls = 9, bearing_sectors = 72, ball_rings = 12, ball_sectors = 16;
const size_t motor_sheets = 20, motor_sectors = 64, turned_motor_sheets = 8, turned_motor_sectors = 32;
const size_t turned_motor_thread_runs = 4;
const size_t far_motor_placements = 3;
#else
const size_t head_sectors = 200, head_rings = 16;
const size_t long_hole_sectors = 400;
const size_t bearing_balls = 4, bearing_sectors = 32, ball_rings = 8, ball_sectors = 12;
const size_t motor_sheets = 3, motor_sectors = 16, turned_motor_sheets = 3, turned_motor_sectors = 16;
const size_t turned_motor_thread_runs = 2;
const size_t far_motor_placements = 1;
#endif

// Every switch on, decimation off, as the program repairs an imported part.
struct Repair
{
    int small_part_size = 10;
    float non_manifold_offset = 0.001f;
};

bv::xMesh auto_fixed(bv::xMesh m, const Repair& r = Repair())
{
    bv::xmesh_fix fix;
    fix.set_ori_xmesh(m);
    EXPECT_TRUE(fix.auto_fix(true, r.small_part_size, true, 0, true, r.non_manifold_offset, true, false, 0.f));
    return m;
}

// Eight faces: a strip of four quads, open.
bv::xMesh fragment(float x)
{
    std::vector<Eigen::Vector3f> pts;
    for (int i = 0; i < 5; ++i) {
        pts.emplace_back(x + float(i), 5.f, 0.f);
        pts.emplace_back(x + float(i), 6.f, 0.f);
    }
    std::vector<std::array<size_t, 3>> tris;
    for (size_t i = 0; i < 4; ++i) {
        tris.push_back({2 * i, 2 * i + 2, 2 * i + 3});
        tris.push_back({2 * i, 2 * i + 3, 2 * i + 1});
    }
    return fixtures::make_mesh(pts, tris);
}

using fixtures::same_mesh;

TEST(MeshFix, EverySwitchOffLeavesTheMeshUnchanged)
{
    const bv::xMesh broken = fixtures::combined({fixtures::without_faces(box({0, 0, 0}, {1, 1, 1}), {3}), fragment(4)});
    bv::xMesh m = broken;
    bv::xmesh_fix fix;
    fix.set_ori_xmesh(m);
    EXPECT_TRUE(fix.auto_fix(false, 10, false, 10, false, 0.1f, false, false, 1.f));
    EXPECT_TRUE(same_mesh(m, broken));
}

TEST(MeshFix, SmallPartsGoByFaceCount)
{
    struct Case
    {
        int n;
        size_t faces_left;
    };
    // Box 12 faces, strip 8 faces, split strip 10 faces.
    bv::xMesh ten = fragment(10);
    ten.add_data({{15.f, 5.f, 0.f}, {15.f, 6.f, 0.f}}, {{8, 10, 11}, {8, 11, 9}});
    const bv::xMesh parts = fixtures::combined({box({0, 0, 0}, {1, 1, 1}), fragment(4), ten});
    const Case cases[] = {{10, 12}, {8, 22}, {7, 30}, {12, 0}, {-1, 0}, {0, 30}};
    for (const Case& c : cases) {
        bv::xMesh m = parts;
        bv::xmesh_fix fix;
        fix.set_ori_xmesh(m);
        EXPECT_TRUE(fix.remove_small_parts(c.n));
        EXPECT_EQ(m.num_f(), c.faces_left) << "n = " << c.n;
        EXPECT_EQ(m.f_flags.size(), m.num_f());
        for (const bv::xMesh::Face& f : m.faces)
            EXPECT_LT(f.maxCoeff(), m.num_v());
    }
}

TEST(MeshFix, AutoFixKeepsTheBoxAndDropsTheFragment)
{
    // The strip shrunk to a scrap beside the box: small parts go by size.
    bv::xMesh scrap = fragment(4);
    for (Eigen::Vector3f& p : scrap.points)
        p = Eigen::Vector3f(4.f, 5.f, 0.f) + 0.001f * (p - Eigen::Vector3f(4.f, 5.f, 0.f));
    bv::xMesh m = fixtures::combined({box({0, 0, 0}, {1, 1, 1}), scrap});
    bv::xmesh_fix fix;
    fix.set_ori_xmesh(m);
    EXPECT_TRUE(fix.auto_fix(true, 10, false, 0, false, 0.f, false, false, 0.f));
    EXPECT_EQ(m.num_f(), 12u);
    EXPECT_TRUE(fixtures::is_clean_solid(m));
}

TEST(MeshFix, HolesOfAnySizeAreClosed)
{
    const bv::xMesh open = fixtures::without_faces(fixtures::split_at_centroids(box({0, 0, 0}, {1, 1, 1})),
                                                   {0, 1, 2, 3, 4, 5, 20});
    for (const int size : {0, -5, 3}) {
        bv::xMesh m = open;
        bv::xmesh_fix fix;
        fix.set_ori_xmesh(m);
        EXPECT_TRUE(fix.close_small_holes(size));
        EXPECT_TRUE(fixtures::is_clean_solid(m)) << size;
        EXPECT_NEAR(fixtures::signed_volume(m), 1.0, 1e-5);
    }
}

TEST(MeshFix, OverlappingComponentsAreUnited)
{
    bv::xMesh m = fixtures::combined(
        {box({0, 0, 0}, {1, 1, 1}), box({0.5f, 0.25f, 0.4f}, {1.5f, 1.25f, 1.3f}), box({3, 0, 0}, {4, 1, 1})});
    bv::xmesh_fix fix;
    fix.set_ori_xmesh(m);
    EXPECT_TRUE(fix.fix_self_intersections_v2());
    EXPECT_TRUE(fixtures::is_clean_solid(m));
    EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), 1.675 + 1.0), 1e-4);
}

// The unit box with inner inside it turned inward, after the self-intersection step.
bv::xMesh united_in_unit_box(bv::xMesh inner)
{
    for (bv::xMesh::Face& f : inner.faces)
        std::swap(f[1], f[2]);
    bv::xMesh m = fixtures::combined({box({0, 0, 0}, {1, 1, 1}), inner});
    bv::xmesh_fix fix;
    fix.set_ori_xmesh(m);
    EXPECT_TRUE(fix.fix_self_intersections_v2());
    return m;
}

TEST(MeshFix, HollowPartKeepsBothShells)
{
    const bv::xMesh m = united_in_unit_box(box({0.25f, 0.25f, 0.25f}, {0.75f, 0.75f, 0.75f}));
    EXPECT_EQ(m.num_f(), 24u);
    EXPECT_NEAR(fixtures::signed_volume(m), 1.0 - 0.125, 1e-5);

    bv::xmesh_fix fix;
    bv::xMesh empty;
    fix.set_ori_xmesh(empty);
    EXPECT_TRUE(fix.fix_self_intersections_v2());
    EXPECT_EQ(empty.num_f(), 0u);
}

// A shell turned inward inside another is the wall of a cavity only when it does not touch it:
// one that meets its host's wall (along a face, or at a corner alone) is a body to unite with it.
TEST(MeshFix, InwardShellTouchingItsHostIsNoCavity)
{
    const std::vector<Eigen::Vector3f> tip = {{1, 1, 1}, {0.5f, 0.5f, 0.6f}, {0.6f, 0.5f, 0.5f}, {0.5f, 0.6f, 0.5f}};
    struct Case
    {
        const char* name;
        bv::xMesh inner;
    };
    const Case cases[] = {
        {"box against a face", box({0.7f, 0.4f, 0.4f}, {1, 0.6f, 0.6f})},
        {"tetrahedron at a corner", fixtures::make_mesh(tip, {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(fixtures::signed_volume(c.inner), 0.0);
        const bv::xMesh m = united_in_unit_box(c.inner);
        EXPECT_TRUE(fixtures::is_closed(m));
        EXPECT_NEAR(fixtures::signed_volume(m), 1.0, 1e-5);
    }
}

TEST(MeshFix, WholeMeshResolutionKeepsTheUnion)
{
    bv::xMesh m = fixtures::combined({box({0, 0, 0}, {1, 1, 1}), box({0.5f, 0.25f, 0.4f}, {1.5f, 1.25f, 1.3f})});
    bv::xmesh_fix fix;
    fix.set_ori_xmesh(m);
    EXPECT_TRUE(fix.fix_self_intersections());
    EXPECT_TRUE(fixtures::is_clean_solid(m));
    EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), 1.675), 1e-4);
    EXPECT_EQ(fix.soup_triangles.size(), m.num_f());
}

TEST(MeshFix, SphereWithHolesFlippedPatchAndFold)
{
    bv::xMesh sphere = fixtures::sphere(1.f, 10, 12);
    // Fold: the north pole pushed down through the south cap. The signed volume counts the cone
    // tip that pokes out below negatively; the outer hull drops that tip.
    sphere.point(1) = Eigen::Vector3f(0.05f, 0.03f, -1.3f);
    const double folded = fixtures::signed_volume(sphere);
    // Flipped patch on the equator.
    std::swap(sphere.fv(60, 1), sphere.fv(60, 2));
    const bv::xMesh broken = fixtures::without_faces(sphere, {40, 41, 90});
    const bv::xMesh m = auto_fixed(broken);
    EXPECT_TRUE(fixtures::is_clean_solid(m));
    EXPECT_GT(fixtures::signed_volume(m), folded);
    EXPECT_LT(fixtures::signed_volume(m), folded + 0.01);
}

struct Broken
{
    std::string name;
    bv::xMesh mesh;
    double volume;
};

std::vector<Broken> corpus()
{
    const bv::xMesh unit = box({0, 0, 0}, {1, 1, 1});
    std::vector<Broken> all;
    all.push_back({"holes", fixtures::without_faces(fixtures::split_at_centroids(unit), {0, 7, 20, 33}), 1.0});
    {
        // Two boxes welded along one vertical edge: four faces on that edge.
        bv::xMesh m = fixtures::combined({unit, box({1, 1, 0}, {2, 2, 1})});
        m.garbage_collection();
        all.push_back({"non-manifold edge", m, 2.0});
    }
    {
        bv::xMesh m = fixtures::combined({unit, box({1, 1, 1}, {2, 2, 2})});
        m.garbage_collection();
        all.push_back({"non-manifold vertex", m, 2.0});
    }
    {
        bv::xMesh m = unit;
        m.add_data({}, {m.faces[2], m.faces[5], m.faces[5]});
        all.push_back({"duplicated faces", m, 1.0});
    }
    {
        bv::xMesh m = fixtures::split_at_centroids(unit);
        for (size_t f : {4, 17})
            std::swap(m.fv(f, 1), m.fv(f, 2));
        all.push_back({"inverted faces", m, 1.0});
    }
    {
        // Two overlapping shells, one of them with a hole.
        bv::xMesh m = fixtures::combined({unit, box({0.5f, 0.25f, 0.4f}, {1.5f, 1.25f, 1.3f})});
        m = fixtures::without_faces(m, {20});
        all.push_back({"intersecting shells", m, 1.675});
    }
    return all;
}

TEST(MeshFix, BrokenCorpusComesOutClosedAndClean)
{
    for (const Broken& b : corpus()) {
        const bv::xMesh m = auto_fixed(b.mesh);
        EXPECT_TRUE(fixtures::is_clean_solid(m)) << b.name;
        EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), b.volume), 0.01) << b.name;
    }
}

// The program's own settings: every switch on; small parts 10, holes 16, non-manifold offset 0.002,
// decimation cell 0.005.
bool program_fix(bv::xMesh& m, bv::xmesh_fix::fix_failure* failure = nullptr)
{
    bv::xmesh_fix fix;
    fix.set_ori_xmesh(m);
    const bool ok = fix.auto_fix(true, 10, true, 16, true, 0.002f, true, true, 0.005f);
    if (failure != nullptr)
        *failure = fix.failure;
    return ok;
}

// Sixteen 10 mm boxes on a 5 mm lattice, every fourth inside-out, through a binary STL file:
// they overlap and share coplanar faces.
bv::xMesh lattice_assembly()
{
    std::vector<bv::xMesh> parts;
    for (int i = 0; i < 16; ++i) {
        const Eigen::Vector3f lo(5.f * float(i % 4), 5.f * float((i / 4) % 2), 5.f * float(i / 8));
        const bv::xMesh b = box(lo, lo + Eigen::Vector3f(10, 10, 10));
        parts.push_back(i % 4 == 1 ? fixtures::inside_out(b) : b);
    }
    const std::string path = testing::TempDir() + "bv_pmp_lattice_assembly.stl";
    EXPECT_TRUE(bv::write_stl(fixtures::combined(parts), path));
    bv::xMesh m;
    EXPECT_TRUE(bv::read_stl(m, path));
    std::remove(path.c_str());
    return m;
}

// A CAD assembly: 4 x 4 bodies side by side, alternately 10 and 11 high, so that they share
// walls in part and the taller ones touch along vertical edges.
bv::xMesh touching_bodies()
{
    std::vector<bv::xMesh> parts;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            parts.push_back(box({10.f * i, 10.f * j, 0}, {10.f * i + 10, 10.f * j + 10, 10.f + float((i + j) % 2)}));
    bv::xMesh m = fixtures::combined(parts);
    m.garbage_collection();
    return m;
}

// A scan: a fine sphere and a smaller one poking out of it, both with most faces flipped at
// random, the smaller one inside-out as a whole, and holes of one face each.
bv::xMesh scanned_shells(double& expected_volume)
{
    const bv::xMesh head = fixtures::split_at_centroids(fixtures::sphere(10.f, 12, 16));
    bv::xMesh ear = fixtures::sphere(3.f, 8, 10);
    for (Eigen::Vector3f& p : ear.points)
        p += Eigen::Vector3f(9.f, 1.f, 2.f);
    bv::xMesh clean_union = head;
    EXPECT_TRUE(bv::common::mesh_union(clean_union, ear));
    expected_volume = fixtures::signed_volume(clean_union);
    std::mt19937 rng(7);
    bv::xMesh shells = fixtures::combined({head, fixtures::inside_out(ear)});
    for (size_t f = 0; f < shells.num_f(); ++f)
        if (rng() % 10 < 7)
            std::swap(shells.fv(f, 1), shells.fv(f, 2));
    return fixtures::without_faces(shells, {5, 100, 333, 600, head.num_f() + 17});
}

TEST(MeshFix, AssembliesAndScansComeOutClosedWithEveryBody)
{
    struct Case
    {
        const char* name;
        bv::xMesh mesh;
        double volume;
    };
    double scan_volume = 0.0;
    Case cases[] = {
        {"overlapping lattice boxes, some inside-out", lattice_assembly(), 25.0 * 15.0 * 15.0},
        {"touching bodies sharing walls and edges", touching_bodies(), 16.0 * 1000.0 + 8.0 * 100.0},
        {"four overlapping boxes",
         fixtures::combined({box({0, 0, 0}, {10, 10, 10}), box({5, 5, 10}, {15, 15, 20}), box({2, 2, 5}, {8, 8, 15}),
                             box({0, 0, 10}, {10, 10, 12})}),
         2231.0},
        {"scanned shells, flipped and holed", scanned_shells(scan_volume), 0.0},
    };
    cases[3].volume = scan_volume;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(program_fix(c.mesh));
        EXPECT_TRUE(fixtures::is_closed(c.mesh));
        EXPECT_TRUE(fixtures::is_clean_solid(c.mesh));
        EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(c.mesh), c.volume), 0.01);
    }
}

// A repair that cannot keep what it was given (here bodies that cancel out: a box and an
// inside-out copy of it beside touching bodies) fails and gives the mesh back untouched.
TEST(MeshFix, FailedRepairGivesTheMeshBack)
{
    const bv::xMesh box = fixtures::box({0, 0, 0}, {10, 10, 10});
    const bv::xMesh before = fixtures::combined({box, fixtures::inside_out(box)});
    bv::xMesh m = before;
    bv::xmesh_fix fix;
    fix.set_ori_xmesh(m);
    EXPECT_FALSE(fix.auto_fix(true, 10, true, 16, true, 0.002f, true, false, 0.f));
    EXPECT_EQ(fix.failure, bv::xmesh_fix::fix_failure::emptied);
    EXPECT_TRUE(same_mesh(m, before));
    bv::xmesh_fix unset;
    EXPECT_FALSE(unset.auto_fix(true, 10, true, 16, true, 0.002f, true, false, 0.f));
    EXPECT_EQ(unset.failure, bv::xmesh_fix::fix_failure::no_mesh);
}

// Steps switched off leave what they would mend: the repair says which defect stayed and gives
// the mesh back, whatever the steps that ran achieved.
TEST(MeshFix, RepairThatLeavesNoSolidSaysWhy)
{
    using F = bv::xmesh_fix::fix_failure;
    struct Case
    {
        const char* name;
        bv::xMesh mesh;
        bool holes;
        bool self_intersections;
        F failure;
    };
    const bv::xMesh overlapping = fixtures::combined({box({0, 0, 0}, {1, 1, 1}), box({0.5f, 0.25f, 0.4f}, {1.5f, 1.25f, 1.3f})});
    Case cases[] = {
        {"open box, holes left", fixtures::without_faces(box({0, 0, 0}, {1, 1, 1}), {3}), false, true, F::open},
        {"overlapping boxes, crossings left", overlapping, true, false, F::self_intersecting},
        {"overlapping boxes repaired", overlapping, true, true, F::none},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bv::xMesh before = c.mesh;
        bv::xmesh_fix fix;
        fix.set_ori_xmesh(c.mesh);
        // Decimation on, at a cell far below the mesh's detail, so that a step always runs.
        EXPECT_EQ(fix.auto_fix(false, 0, c.holes, 0, false, 0.f, c.self_intersections, true, 1e-4f), c.failure == F::none);
        EXPECT_EQ(fix.failure, c.failure);
        if (c.failure != F::none)
            EXPECT_TRUE(same_mesh(c.mesh, before));
    }
}

// Edge counts of the borders of m (edges of one face, whatever their direction), border by
// border: loops that share a corner count as one.
std::vector<size_t> hole_sizes(const bv::xMesh& m)
{
    std::map<std::pair<size_t, size_t>, int> uses;
    for (size_t f = 0; f < m.num_f(); ++f)
        for (size_t k = 0; k < 3; ++k)
            ++uses[{std::min(m.fv(f, k), m.fv_next(f, k)), std::max(m.fv(f, k), m.fv_next(f, k))}];
    std::vector<size_t> parent(m.num_v());
    for (size_t v = 0; v < parent.size(); ++v)
        parent[v] = v;
    const auto root = [&](size_t v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    std::vector<std::pair<size_t, size_t>> border;
    for (const auto& [edge, count] : uses)
        if (count == 1) {
            border.push_back(edge);
            parent[root(edge.first)] = root(edge.second);
        }
    std::map<size_t, size_t> sizes;
    for (const auto& edge : border)
        ++sizes[root(edge.first)];
    std::vector<size_t> out;
    for (const auto& [loop, n] : sizes)
        out.push_back(n);
    return out;
}

// Meshes as users bring them, with the program's settings: a noisy scan with six non-planar
// holes, four of them stepped bands of over 2,000 edges (330 in sanitizer builds), and shells
// crossing it, a ball bearing whose balls touch their grooves at one point (as modelled and
// turned at random), and a motor of laminations stacked on shared faces around a shaft, its
// magnets closed or glued on as open shells. Each comes out a solid, the assemblies with the volume of their bodies, which only
// touch.
TEST(MeshFix, ScansAndAssembliesComeOutSolid)
{
    struct Case
    {
        const char* name;
        bv::xMesh mesh;
        double volume; // 0: not known
    };
    const bv::xMesh head = fixtures::scanned_head(head_sectors, head_rings);
    size_t long_holes = 0;
    for (size_t n : hole_sizes(fixtures::scanned_head(head_sectors, head_rings, false)))
        long_holes += n > head_sectors * 5 / 3 ? 1 : 0;
    EXPECT_EQ(long_holes, 4u);
    const fixtures::Bearing bearing = fixtures::ball_bearing(bearing_balls, bearing_sectors, ball_rings, ball_sectors);
    const fixtures::Bearing turned_bearing = fixtures::ball_bearing(bearing_balls, bearing_sectors, ball_rings, ball_sectors, 3);
    const fixtures::Motor motor = fixtures::motor(motor_sheets, motor_sectors);
    const fixtures::Motor glued = fixtures::motor(motor_sheets, motor_sectors, 0, true);
    Case cases[] = {
        {"scanned head", head, 0.0},
        {"ball bearing", bearing.mesh, bearing.volume},
        {"ball bearing turned", turned_bearing.mesh, turned_bearing.volume},
        {"motor", motor.mesh, motor.volume},
        {"motor with magnets glued on as open shells", glued.mesh, glued.volume},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(program_fix(c.mesh));
        EXPECT_TRUE(fixtures::is_clean_solid(c.mesh));
        if (c.volume > 0.0)
            EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(c.mesh), c.volume), 0.01);
    }
    // The filled head holds the noisy ellipsoid's flanks: more than the half of it that its
    // coarse rings and flat caps leave out at most.
    EXPECT_GT(fixtures::signed_volume(cases[0].mesh), 0.5 * 4.0 / 3.0 * 3.14159265 * 90.0 * 75.0 * 110.0);
}

// The parallel steps number what they make (split corners, welded points, cut pieces) in an
// order of their own, never the threads': a part repairs to the same bytes on one, two and eight
// threads. The bearing's balls touch their grooves at single vertices, which the non-manifold
// step splits; the head's shells cross it, and its holes close and unite in later rounds; the
// turned CAD export is repaired as its file is loaded.
TEST(MeshFix, RepairIsTheSameOnAnyNumberOfThreads)
{
    struct Case
    {
        const char* name;
        bv::xMesh mesh;
        bool sized; // tolerances relative to the part, as the program sets them for a file
    };
    bv::xMesh cad;
    ASSERT_TRUE(bv::read_stl(cad, (std::filesystem::path(LAM_OPENSCAD_MODELS) / "example004.stl").string()));
    fixtures::place(cad, {"turned", 101, 1.f, Eigen::Vector3f::Zero()});
    const Case cases[] = {
        {"ball bearing", fixtures::ball_bearing(bearing_balls, bearing_sectors, ball_rings, ball_sectors).mesh, false},
        {"ball bearing turned", fixtures::ball_bearing(bearing_balls, bearing_sectors, ball_rings, ball_sectors, 3).mesh, false},
        {"scanned head", fixtures::scanned_head(head_sectors, head_rings), false},
        {"CAD export turned", cad, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<bv::xMesh> results;
        std::vector<bv::xmesh_fix::fix_failure> failures;
        for (size_t threads : {size_t(1), size_t(2), size_t(8)}) {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            bv::xMesh m = c.mesh;
            bv::xmesh_fix::fix_failure failure = bv::xmesh_fix::fix_failure::none;
            EXPECT_TRUE(c.sized ? fixtures::program_repair(m, nullptr, &failure) : program_fix(m, &failure)) << int(failure);
            EXPECT_TRUE(fixtures::is_clean_solid(m));
            results.push_back(m);
            failures.push_back(failure);
        }
        for (size_t i = 1; i < results.size(); ++i) {
            EXPECT_EQ(failures[i], failures[0]);
            EXPECT_TRUE(same_mesh(results[i], results[0])) << "thread run " << i;
        }
    }
}

// A motor turned at random loses the exact coplanarity of its contacts: its sheets hold points a
// float step off the shaft's and the magnets' long faces, and the gaps between those faces reach
// the outline. However it is turned, it comes out one solid holding the bodies' volume, and so it
// does with its magnets glued on as open shells (without their inner faces), whose borders then
// hold the sheets' points a float step off.
TEST(MeshFix, TurnedMotorIsSolid)
{
    struct Case
    {
        unsigned seed;
        bool glued;
    };
    const Case cases[] = {{1, false}, {2, false}, {3, false}, {4, false}, {5, false}, {6, false}, {5, true}, {10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seed) + (c.glued ? " glued" : ""));
        const fixtures::Motor motor = fixtures::motor(turned_motor_sheets, turned_motor_sectors, c.seed, c.glued);
        bv::xMesh m = motor.mesh;
        bv::xmesh_fix::fix_failure failure = bv::xmesh_fix::fix_failure::none;
        ASSERT_TRUE(program_fix(m, &failure)) << int(failure);
        EXPECT_TRUE(fixtures::is_clean_solid(m));
        EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), motor.volume), 0.01);
    }
}

// Turned 10 m from the origin, the faces one sheet shares with the next, drawn with their
// diagonals crossed, lie a float step of the coordinates (1/2048 mm) off each other and hold the
// other sheet's points up to that step off their outline. The motor still comes out one solid
// holding the volume of the bodies as placed.
TEST(MeshFix, TurnedMotorFarFromTheOriginIsSolid)
{
    const fixtures::Placement placements[] = {{"turned, 10 m away", 41, 1.f, Eigen::Vector3f(-6000.f, 8000.f, 50.f)},
                                              {"turned, 9 m away", 7, 1.f, Eigen::Vector3f(9000.f, 0.f, -3000.f)},
                                              {"turned, 6 m away", 19, 1.f, Eigen::Vector3f(0.f, -6000.f, 700.f)}};
    for (size_t i = 0; i < far_motor_placements; ++i) {
        const fixtures::Placement& p = placements[i];
        SCOPED_TRACE(p.name);
        bv::xMesh m = fixtures::motor(3, 16).mesh;
        fixtures::place(m, p);
        const double volume = fixtures::signed_volume(m);
        bv::xmesh_fix::fix_failure failure = bv::xmesh_fix::fix_failure::none;
        EXPECT_TRUE(program_fix(m, &failure)) << int(failure);
        EXPECT_TRUE(fixtures::is_clean_solid(m));
        EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), volume), 1e-4);
    }
}

// The turned motor's cuts meet in points that several planes share; however the threads take
// them, the repair gives one result and, refused, one reason.
TEST(MeshFix, TurnedMotorRepairIsTheSameOnAnyNumberOfThreads)
{
    const fixtures::Motor motor = fixtures::motor(turned_motor_sheets, turned_motor_sectors, 10);
    bool first_ok = false;
    bv::xmesh_fix::fix_failure first_failure = bv::xmesh_fix::fix_failure::none;
    bv::xMesh first;
    // Several runs on eight threads: a result that hangs on the threads shows in about one in five.
    for (size_t run = 0; run <= turned_motor_thread_runs; ++run) {
        const size_t threads = run == 0 ? 1 : 8;
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        bv::xMesh m = motor.mesh;
        bv::xmesh_fix::fix_failure failure = bv::xmesh_fix::fix_failure::none;
        const bool ok = program_fix(m, &failure);
        if (run == 0) {
            first_ok = ok;
            first_failure = failure;
            first = m;
            continue;
        }
        EXPECT_EQ(ok, first_ok) << "run " << run;
        EXPECT_EQ(failure, first_failure) << "run " << run;
        EXPECT_TRUE(same_mesh(m, first)) << "run " << run;
    }
}

// A hole of 2,502 edges (602 in sanitizer builds) that no direction shows without folds (a band
// around three quarters of a noisy ellipsoid): closed alone, without crossing the surface, holding the ellipsoid's volume.
TEST(MeshFix, LongNonPlanarHoleClosesWithoutCrossing)
{
    bv::xMesh m = fixtures::long_hole(long_hole_sectors, 6);
    ASSERT_EQ(hole_sizes(m), std::vector<size_t>{2 * (3 * long_hole_sectors / 4) + 2});
    const double full = fixtures::signed_volume(
        fixtures::uv_ellipsoid(6, long_hole_sectors, {90.f, 75.f, 110.f}, Eigen::Vector3f::Zero(), 0.03f, 0.0005f, 3));
    bv::xmesh_fix fix;
    fix.set_ori_xmesh(m);
    ASSERT_TRUE(fix.auto_fix(false, 0, true, 16, false, 0.f, false, false, 0.f));
    EXPECT_TRUE(fixtures::is_clean_solid(m));
    EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), full), 0.01);
}

TEST(MeshFix, NonFiniteFacesAreDropped)
{
    bv::xMesh m = box({0, 0, 0}, {1, 1, 1});
    m.add_data({{std::numeric_limits<float>::quiet_NaN(), 0.f, 0.f}}, {{0, 1, 8}});
    m = auto_fixed(m);
    EXPECT_TRUE(fixtures::is_clean_solid(m));
    EXPECT_NEAR(fixtures::signed_volume(m), 1.0, 1e-5);
}

TEST(MeshFix, ClusteringDecimation)
{
    const bv::xMesh sphere = fixtures::sphere(1.f, 16, 24);
    bv::xMesh m = sphere;
    bv::xmesh_fix fix;
    fix.set_ori_xmesh(m);
    EXPECT_TRUE(fix.clustering_decimation(0.3f));
    EXPECT_LT(m.num_f(), sphere.num_f() / 2);
    EXPECT_GT(m.num_f(), 20u);
    EXPECT_EQ(m.f_flags.size(), m.num_f());
    for (const Eigen::Vector3f& p : m.points)
        EXPECT_LT(p.norm(), 1.0001f);
    EXPECT_NEAR(fixtures::signed_volume(m), fixtures::signed_volume(sphere), 0.5);

    for (const float bad : {0.f, -1.f, std::numeric_limits<float>::quiet_NaN()}) {
        bv::xMesh same = sphere;
        fix.set_ori_xmesh(same);
        EXPECT_TRUE(fix.clustering_decimation(bad));
        EXPECT_TRUE(same_mesh(same, sphere));
    }
}

TEST(MeshFix, ClusteringDecimationMeansCornersPerCell)
{
    // Cells of side 1 from one cell below the box: p0 (the box's low corner) and q share a cell;
    // the far vertex is in no face, so it widens the box but makes no vertex.
    const Eigen::Vector3f p0(0.1f, 0.1f, 0.1f), a(5.1f, 0.1f, 0.1f), b(0.1f, 5.1f, 0.1f), q(0.3f, 0.3f, 0.3f);
    bv::xMesh m;
    m.add_data({p0, a, b, q, {20.f, 20.f, 20.f}}, {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {0, 3, 1}});
    bv::xmesh_fix fix;
    fix.set_ori_xmesh(m);
    EXPECT_TRUE(fix.clustering_decimation(1.f));
    // The opposite turn stays, the same turn merges, the face on two cells goes; every corner
    // counts towards its cell's mean, the collapsed face's too.
    ASSERT_EQ(m.num_f(), 2u);
    ASSERT_EQ(m.points.size(), 3u);
    EXPECT_EQ(m.faces[0], (bv::xMesh::Face{0, 1, 2}));
    EXPECT_EQ(m.faces[1], (bv::xMesh::Face{0, 2, 1}));
    EXPECT_LT((m.points[0] - (4 * p0 + q) / 5).norm(), 1e-6f);
    EXPECT_LT((m.points[1] - a).norm(), 1e-6f);
    EXPECT_LT((m.points[2] - b).norm(), 1e-6f);
}

TEST(MeshFix, DecimationOnlyRunsAndKeepsTheMeshCompact)
{
    bv::xMesh m = fixtures::sphere(1.f, 16, 24);
    bv::xmesh_fix fix;
    fix.set_ori_xmesh(m);
    EXPECT_TRUE(fix.auto_fix(false, 0, false, 0, false, 0.f, false, true, 0.25f));
    EXPECT_GT(m.num_f(), 0u);
    EXPECT_EQ(m.v_flags.size(), m.num_v());
    for (const bv::xMesh::Face& f : m.faces)
        EXPECT_LT(f.maxCoeff(), m.num_v());
}

TEST(MeshFix, CopyAndMoveShareTheMesh)
{
    bv::xMesh m = fixtures::combined({box({0, 0, 0}, {1, 1, 1}), box({0.5f, 0.25f, 0.4f}, {1.5f, 1.25f, 1.3f})});
    bv::xmesh_fix fix;
    fix.set_ori_xmesh(m);
    fix.fix_self_intersections();
    const bv::xmesh_fix copy = fix;
    EXPECT_EQ(copy.mesh, &m);
    EXPECT_EQ(copy.soup_triangles, fix.soup_triangles);
    bv::xmesh_fix moved = std::move(fix);
    EXPECT_EQ(moved.mesh, &m);
    EXPECT_EQ(moved.soup_triangles, copy.soup_triangles);
    EXPECT_TRUE(fix.soup_triangles.empty());
    EXPECT_EQ(fix.mesh, &m);
}

// Flaws that exporters leave in closed solids, as loaded, turned and far from the origin: a flat
// facet on a cube and on a torus, and the faces of a box gridded apart, so that vertices lie on
// the edges of the next face. Each comes out a solid with its volume: a crack closes by splitting
// the edge a vertex lies on.
TEST(MeshFix, FlatFacetsAndCracksClose)
{
    struct Case
    {
        const char* name;
        bv::xMesh mesh;
        double volume;
    };
    const bv::xMesh torus = fixtures::torus_with_flat_facet();
    const Case cases[] = {
        {"cube with a flat facet", fixtures::with_flat_facet(box({0, 0, 0}, {40, 40, 40}), 0, 1), 64000.0},
        {"torus with a flat facet", torus, fixtures::signed_volume(torus)},
        {"box gridded apart", fixtures::gridded_box(40.f, {1, 2, 3, 4, 5, 6}), 64000.0},
    };
    const fixtures::Placement placements[] = {
        {"as loaded", 0, 1.f, Eigen::Vector3f::Zero()},
        {"turned", 11, 1.f, Eigen::Vector3f::Zero()},
        {"turned, 10 m away", 12, 1.f, Eigen::Vector3f(10000.f, -300.f, 40.f)},
    };
    for (const Case& c : cases)
        for (const fixtures::Placement& p : placements) {
            SCOPED_TRACE(std::string(c.name) + ", " + p.name);
            bv::xMesh m = c.mesh;
            fixtures::place(m, p);
            bv::xmesh_fix::fix_failure failure = bv::xmesh_fix::fix_failure::none;
            ASSERT_TRUE(fixtures::program_repair(m, nullptr, &failure)) << int(failure);
            EXPECT_TRUE(fixtures::is_clean_solid(m));
            EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), c.volume), 1e-4);
        }
}

// A double pyramid whose tip has three faces, one of its base corners rounded onto the edge to the
// tip: that face is flat, and its middle corner already has an edge to the far corner of the face
// across its long edge, so the crack zipping, which would add that edge again, leaves the hole
// it makes open, and no patch closes a hole of no area. The face across goes to the middle corner
// instead and its copy cancels: what is left is the lower pyramid, of the volume the mesh bounds.
TEST(MeshFix, FlatFacetWhoseMiddleCornerMeetsTheFarCornerCloses)
{
    // Tip, base corners (the second on the edge from the first to the tip), lower tip.
    const std::vector<Eigen::Vector3f> pts{{0, 0, 4}, {4, 0, 0}, {2, 0, 2}, {0, 4, 0}, {0, 0, -4}};
    const bv::xMesh pyramids =
        fixtures::make_mesh(pts, {{0, 2, 1}, {0, 3, 2}, {0, 1, 3}, {4, 1, 2}, {4, 2, 3}, {4, 3, 1}});
    const double volume = fixtures::signed_volume(pyramids);
    ASSERT_NEAR(volume, 32.0 / 3.0, 1e-12);
    // Placements that keep the corner on the edge exactly.
    const fixtures::Placement placements[] = {
        {"as loaded", 0, 1.f, Eigen::Vector3f::Zero()},
        {"scaled by 1/16", 0, 0.0625f, Eigen::Vector3f::Zero()},
        {"1 km from the origin", 0, 1.f, Eigen::Vector3f(6e5f, -8e5f, 20.f)},
    };
    for (const fixtures::Placement& p : placements) {
        SCOPED_TRACE(p.name);
        bv::xMesh m = pyramids;
        fixtures::place(m, p);
        bv::xmesh_fix::fix_failure failure = bv::xmesh_fix::fix_failure::none;
        if (!fixtures::program_repair(m, nullptr, &failure)) {
            ADD_FAILURE() << "refused: " << int(failure);
            continue;
        }
        EXPECT_TRUE(fixtures::is_clean_solid(m));
        // Moved back exactly: the result keeps to the given corners.
        for (Eigen::Vector3f& q : m.points)
            q -= p.offset;
        const double scale = double(p.scale) * p.scale * p.scale;
        EXPECT_NEAR(fixtures::signed_volume(m), volume * scale, 1e-9 * volume * scale);
    }
}

// A crack closes where a border point lies on a border edge and the faces then pair up; a fin
// whose inner edge a-p runs along a border edge a-b (as the copies the non-manifold split moves
// apart may) is no crack: splitting a-b at p would put three faces on a-p.
TEST(MeshFix, HoleClosingLeavesNoEdgeOfThreeFaces)
{
    const std::vector<Eigen::Vector3f> pts{{0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 0, 0}, {0.5f, 0.3f, 1}, {0.5f, -0.3f, -1}};
    const size_t a = 0, b = 1, c = 2, p = 3, q = 4, r = 5;
    bv::xMesh m = fixtures::make_mesh(pts, {{a, b, c}, {a, p, q}, {p, a, r}});
    bv::xmesh_fix fix;
    fix.set_ori_xmesh(m);
    ASSERT_TRUE(fix.close_small_holes(16));
    std::map<std::pair<size_t, size_t>, int> uses;
    for (size_t f = 0; f < m.num_f(); ++f)
        for (size_t k = 0; k < 3; ++k) {
            const size_t u = m.fv(f, k), v = m.fv(f, (k + 1) % 3);
            ++uses[{std::min(u, v), std::max(u, v)}];
        }
    for (const auto& [edge, count] : uses)
        EXPECT_LE(count, 2) << edge.first << "-" << edge.second;
}

// The box [0, 4]^3 without its bottom face.
const std::vector<Eigen::Vector3f> open_box_points{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0},
                                                   {0, 0, 4}, {4, 0, 4}, {4, 4, 4}, {0, 4, 4}};
const std::vector<std::array<size_t, 3>> open_box_faces{{4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4}, {1, 2, 6},
                                                        {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};

struct Turned_case
{
    const char* name;
    bv::xMesh mesh;
    unsigned turn;
};

// Each mesh, turned and welded as a file reader welds, has its holes closed into a solid of the
// volume.
void holes_close_into_a_solid(const std::vector<Turned_case>& cases, double volume, double tolerance)
{
    for (const Turned_case& c : cases) {
        SCOPED_TRACE(c.name);
        bv::xMesh m = c.mesh;
        fixtures::place(m, {c.name, c.turn, 1.f, Eigen::Vector3f::Zero()});
        bv::xmesh_fix fix;
        fix.set_ori_xmesh(m);
        ASSERT_TRUE(fix.close_small_holes(16));
        EXPECT_TRUE(fixtures::is_clean_solid(m));
        EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), volume), tolerance);
    }
}

// A box without its bottom and a closed tetrahedron that touches it at the box's corner only:
// the Surface_mesh refuses the box's faces at that corner whichever body comes first, and the
// hole beside them closes only once the corner is split, each copy moved into its own body.
TEST(MeshFix, HoleBesideABodyTouchingAtOneVertexCloses)
{
    const bv::xMesh open_box = fixtures::make_mesh(open_box_points, open_box_faces);
    // Hanging off the corner (0, 0, 0) along the diagonal: volume 20 / 6.
    const bv::xMesh tetrahedron = fixtures::make_mesh({{0, 0, 0}, {-1, -1, -3}, {-3, -1, -1}, {-1, -3, -1}},
                                                      {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}});
    holes_close_into_a_solid({{"tetrahedron first", fixtures::combined({tetrahedron, open_box}), 0},
                              {"box first", fixtures::combined({open_box, tetrahedron}), 0},
                              {"tetrahedron first, turned", fixtures::combined({tetrahedron, open_box}), 5},
                              {"box first, turned", fixtures::combined({open_box, tetrahedron}), 6}},
                             64.0 + 20.0 / 6.0, 1e-3);
}

// Two boxes, one open at its bottom and one at its top, whose openings meet at a corner: the
// openings run as one border through that corner twice, and the hole filling, which takes the
// two passes for two points, closed nothing. Split there, each opening closes on its own box.
TEST(MeshFix, HoleWhoseBorderPassesACornerTwiceCloses)
{
    // The same box through the corner (0, 0, 0), its faces turned to face out again.
    std::vector<Eigen::Vector3f> lower;
    for (const Eigen::Vector3f& p : open_box_points)
        lower.push_back(-p);
    std::vector<std::array<size_t, 3>> without_top;
    for (const auto& t : open_box_faces)
        without_top.push_back({t[0], t[2], t[1]});
    const bv::xMesh up = fixtures::make_mesh(open_box_points, open_box_faces);
    const bv::xMesh down = fixtures::make_mesh(lower, without_top);
    holes_close_into_a_solid({{"upper first", fixtures::combined({up, down}), 0},
                              {"lower first", fixtures::combined({down, up}), 0},
                              {"upper first, turned", fixtures::combined({up, down}), 5},
                              {"lower first, turned", fixtures::combined({down, up}), 6}},
                             128.0, 1e-4);
}

// Closed bodies that meet the others at a corner only, with no hole anywhere: the hole step still
// splits that corner into one point for each body and moves each into its own body.
TEST(MeshFix, ClosedBodiesTouchingAtACornerComeApartThere)
{
    const std::vector<Eigen::Vector3f> box_points{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0},
                                                  {0, 0, 4}, {4, 0, 4}, {4, 4, 4}, {0, 4, 4}};
    const std::vector<std::array<size_t, 3>> box_faces{{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                                       {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    // Tetrahedra of volume 20 / 6 on the box's corner (0, 0, 0): one below it along the diagonal,
    // one turned half round the z axis.
    const std::vector<std::array<size_t, 3>> tetrahedron_faces{{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
    const std::vector<Eigen::Vector3f> below{{-1, -1, -3}, {-3, -1, -1}, {-1, -3, -1}};
    const std::vector<Eigen::Vector3f> turned{{1, 1, -3}, {3, 1, -1}, {1, 3, -1}};
    // The box with tetrahedra on its corner 0, sharing that point.
    const auto cornered = [&](const std::vector<std::vector<Eigen::Vector3f>>& tetrahedra) {
        std::vector<Eigen::Vector3f> pts = box_points;
        std::vector<std::array<size_t, 3>> tris = box_faces;
        for (const std::vector<Eigen::Vector3f>& tips : tetrahedra) {
            const size_t at = pts.size();
            pts.insert(pts.end(), tips.begin(), tips.end());
            for (const std::array<size_t, 3>& t : tetrahedron_faces) {
                std::array<size_t, 3> face{};
                for (size_t k = 0; k < 3; ++k)
                    face[k] = t[k] == 0 ? 0 : at + t[k] - 1;
                tris.push_back(face);
            }
        }
        return fixtures::make_mesh(pts, tris);
    };
    struct Case
    {
        const char* name;
        bv::xMesh mesh;
        size_t copies;
        double volume;
    };
    const Case cases[] = {
        {"box alone", cornered({}), 0, 64.0},
        {"one tetrahedron", cornered({below}), 1, 64.0 + 20.0 / 6.0},
        {"two tetrahedra", cornered({below, turned}), 2, 64.0 + 40.0 / 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bv::xMesh m = c.mesh;
        bv::xmesh_fix fix;
        fix.set_ori_xmesh(m);
        ASSERT_TRUE(fix.close_small_holes(16));
        EXPECT_EQ(m.num_v(), c.mesh.num_v() + c.copies);
        EXPECT_EQ(m.num_f(), c.mesh.num_f());
        EXPECT_TRUE(fixtures::is_clean_solid(m));
        EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), c.volume), 1e-3);
        if (c.copies == 0) {
            EXPECT_TRUE(same_mesh(m, c.mesh));
        }
    }
}

// The non-manifold split without a move: one copy of a point for each fan past its first, where
// fans part at edges of other than one face or two running against each other over different
// third corners. A mesh with nothing to split comes back as it was.
TEST(MeshFix, NonManifoldSplitCopiesEachFanPastTheFirst)
{
    const bv::xMesh closed = fixtures::split_at_centroids(box({0, 0, 0}, {2, 1, 1}));
    // A tetrahedron on the box's corner (0, 0, 0), sharing that point only.
    std::vector<Eigen::Vector3f> cornered_points = closed.points;
    std::vector<std::array<size_t, 3>> cornered_faces;
    for (size_t f = 0; f < closed.num_f(); ++f)
        cornered_faces.push_back({closed.fv(f, 0), closed.fv(f, 1), closed.fv(f, 2)});
    size_t origin = 0;
    while (closed.points[origin] != Eigen::Vector3f::Zero())
        ++origin;
    const size_t tip = cornered_points.size();
    cornered_points.insert(cornered_points.end(), {{-1, -1, -3}, {-3, -1, -1}, {-1, -3, -1}});
    for (const std::array<size_t, 3>& t : {std::array<size_t, 3>{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}}) {
        std::array<size_t, 3> face{};
        for (size_t k = 0; k < 3; ++k)
            face[k] = t[k] == 0 ? origin : tip + t[k] - 1;
        cornered_faces.push_back(face);
    }
    const std::vector<Eigen::Vector3f> star{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    struct Case
    {
        const char* name;
        bv::xMesh mesh;
        size_t copies;
    };
    const Case cases[] = {
        {"closed box", closed, 0},
        {"box with a hole", fixtures::without_faces(closed, {3, 4}), 0},
        {"tetrahedron on a corner", fixtures::make_mesh(cornered_points, cornered_faces), 1},
        {"two triangles meeting at a point", fixtures::make_mesh(star, {{0, 1, 2}, {0, 3, 4}}), 1},
        // Each edge runs once each way, but over the same third corner: the two come apart whole.
        {"two triangles over the same corners", fixtures::make_mesh(star, {{0, 1, 2}, {0, 2, 1}}), 3},
        {"neighbours running the same way", fixtures::make_mesh(star, {{0, 1, 2}, {0, 1, 4}}), 2},
        {"an edge of three faces", fixtures::make_mesh(star, {{0, 1, 2}, {1, 0, 4}, {1, 0, 5}}), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bv::xMesh m = c.mesh;
        bv::xmesh_fix fix;
        fix.set_ori_xmesh(m);
        ASSERT_TRUE(fix.fix_non_manifold(0.f));
        EXPECT_EQ(m.num_v(), c.mesh.num_v() + c.copies);
        EXPECT_EQ(m.num_f(), c.mesh.num_f());
        if (c.copies == 0) {
            EXPECT_TRUE(same_mesh(m, c.mesh));
        }
    }
}

// Small parts go by their size beside the part, never a closed solid: a closed 10 mm tetrahedron
// beside a 40 mm cube and a lone wedge of 8 facets stay; a loose open scrap of 0.2 mm beside the
// cube goes, and the report says so.
TEST(MeshFix, SmallPartsGoBySizeAndNeverAClosedSolid)
{
    const bv::xMesh cube = box({0, 0, 0}, {40, 40, 40});
    const bv::xMesh tetrahedron = fixtures::make_mesh({{50, 0, 0}, {60, 0, 0}, {50, 10, 0}, {50, 0, 10}},
                                                      {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
    const bv::xMesh wedge = fixtures::make_mesh(
        {{0, 0, 0}, {40, 0, 0}, {0, 40, 0}, {0, 0, 40}, {40, 0, 40}, {0, 40, 40}},
        {{0, 2, 1}, {3, 4, 5}, {0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}, {2, 0, 3}, {2, 3, 5}});
    const bv::xMesh scrap = fixtures::make_mesh({{45, 45, 45}, {45.2f, 45, 45}, {45.2f, 45.2f, 45}, {45, 45.2f, 45}},
                                                {{0, 1, 2}, {0, 2, 3}});
    struct Case
    {
        const char* name;
        bv::xMesh mesh;
        double volume;
        size_t removed;
        size_t removed_faces;
    };
    const Case cases[] = {
        {"cube and a tetrahedron", fixtures::combined({cube, tetrahedron}), 64000.0 + 1000.0 / 6.0, 0, 0},
        {"wedge of 8 facets", wedge, 32000.0, 0, 0},
        {"cube and a scrap", fixtures::combined({cube, scrap}), 64000.0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bv::xMesh m = c.mesh;
        bv::xmesh_fix::fix_report report;
        ASSERT_TRUE(fixtures::program_repair(m, &report));
        EXPECT_TRUE(fixtures::is_clean_solid(m));
        EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), c.volume), 1e-5);
        EXPECT_EQ(report.removed_fragments, c.removed);
        EXPECT_EQ(report.removed_faces, c.removed_faces);
    }
}

// Shells nested without regard to their turn: a hollow ball with a ball loose in its cavity,
// every shell facing outward, keeps its cavity and its ball, nothing is said to be merged, and
// the report says that the cavity's wall was turned inside out and a cavity kept. A
// ball inside a ball without one in it, and two overlapping boxes, go into one solid, and the
// report says how much they shared.
TEST(MeshFix, NestedShellsKeepTheirCavityOrSayWhatMerged)
{
    const double outer = fixtures::uv_sphere_volume(10.f, 16, 24);
    const double cavity = fixtures::uv_sphere_volume(7.f, 14, 20);
    const double ball = fixtures::uv_sphere_volume(4.f, 10, 16);
    struct Case
    {
        const char* name;
        bv::xMesh mesh;
        double volume;
        size_t merged;
        double merged_volume;
        size_t turned; // shells the report says were turned inside out
        size_t cavities;
    };
    const Case cases[] = {
        {"ball in a hollow ball", fixtures::ball_in_hollow_ball(), outer - cavity + ball, 0, 0.0, 1, 1},
        {"ball in a ball", fixtures::combined({fixtures::sphere(10.f, 16, 24), fixtures::sphere(7.f, 14, 20)}), outer, 1,
         cavity, 0, 0},
        {"overlapping boxes", fixtures::combined({box({0, 0, 0}, {10, 10, 10}), box({5, 2.5f, 4}, {15, 12.5f, 13})}),
         1000.0 + 900.0 - 225.0, 1, 225.0, 0, 0},
        {"hollow ball, its cavity's wall turned in",
         fixtures::combined({fixtures::sphere(10.f, 16, 24), fixtures::inside_out(fixtures::sphere(7.f, 14, 20))}),
         outer - cavity, 0, 0.0, 0, 1},
        {"ball inside out", fixtures::inside_out(fixtures::sphere(10.f, 16, 24)), outer, 0, 0.0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bv::xMesh m = c.mesh;
        bv::xmesh_fix::fix_report report;
        ASSERT_TRUE(fixtures::program_repair(m, &report));
        EXPECT_TRUE(fixtures::is_clean_solid(m));
        EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), c.volume), 1e-5);
        EXPECT_EQ(report.merged_shells, c.merged);
        EXPECT_NEAR(report.merged_volume, c.merged_volume, 1e-4 * c.volume);
        EXPECT_EQ(report.filled_cavities, 0u);
        EXPECT_EQ(report.turned_shells, c.turned);
        EXPECT_EQ(report.kept_cavities, c.cavities);
    }
}


// Boxes turned and placed at random, open or closed, some nested, each face turned over at
// random and all faces shuffled together: the hole step's orientation turns every patch to agree
// with its first face, then outward, except a closed box inside another, which keeps its first
// face's turn (a cavity's wall or a solid within a solid). The patches are summed side by side, each
// in its own fill's order, which here is far from the faces' order.
TEST(MeshFix, ShuffledShellsTurnedFaceByFaceComeOutOutward)
{
    enum class Kind { closed, open, nested, open_in_closed };
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(0.f, 1.f);
        std::vector<Eigen::Vector3f> pts;
        // Each face as built (outward), its shell, and whether that shell keeps its first face's turn.
        std::vector<std::array<size_t, 3>> built;
        std::vector<size_t> shell_of;
        std::vector<char> keeps;
        size_t shells = 0;
        const auto add_box = [&](const Eigen::Matrix3f& turn, const Eigen::Vector3f& centre, const Eigen::Vector3f& size,
                                 bool open, bool hosted) {
            const size_t first = pts.size();
            for (const Eigen::Vector3f& c : fixtures::cube_points())
                pts.push_back(centre + turn * (c - Eigen::Vector3f::Constant(0.5f)).cwiseProduct(size));
            const auto tris = fixtures::cube_triangles();
            for (size_t t = open ? 4 : 0; t < tris.size(); ++t) {
                built.push_back({first + tris[t][0], first + tris[t][1], first + tris[t][2]});
                shell_of.push_back(shells);
                keeps.push_back(hosted ? 1 : 0);
            }
            ++shells;
        };
        for (int i = 0; i < 8; ++i) {
            const Eigen::Matrix3f turn =
                Eigen::AngleAxisf(6.2831853f * unit(rng), Eigen::Vector3f(unit(rng) - 0.5f, unit(rng) - 0.5f, 1.f).normalized())
                    .toRotationMatrix();
            const Eigen::Vector3f centre(40.f * float(i % 4) + 3.f * unit(rng), 40.f * float(i / 4) + 3.f * unit(rng),
                                         3.f * unit(rng));
            const Eigen::Vector3f size(2.f + 4.f * unit(rng), 2.f + 4.f * unit(rng), 2.f + 4.f * unit(rng));
            switch (Kind(i % 4)) {
            case Kind::closed:
                add_box(turn, centre, size, false, false);
                break;
            case Kind::open:
                add_box(turn, centre, size, true, false);
                break;
            case Kind::nested:
                add_box(turn, centre, 3.f * size, false, false);
                add_box(turn, centre, 0.5f * size, false, true);
                break;
            case Kind::open_in_closed:
                add_box(turn, centre, 3.f * size, false, false);
                add_box(turn, centre, 0.5f * size, true, false);
                break;
            }
        }
        std::vector<size_t> order(built.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<std::array<size_t, 3>> given;
        std::vector<char> flipped;
        for (size_t f : order) {
            std::array<size_t, 3> t = built[f];
            std::rotate(t.begin(), t.begin() + std::ptrdiff_t(rng() % 3), t.end());
            flipped.push_back(char(rng() % 2));
            if (flipped.back())
                std::swap(t[1], t[2]);
            given.push_back(t);
        }
        // A shell that keeps its first face's turn is built flipped where that face came flipped.
        std::vector<char> first_flipped(shells, 2);
        for (size_t k = 0; k < given.size(); ++k)
            if (first_flipped[shell_of[order[k]]] == 2)
                first_flipped[shell_of[order[k]]] = flipped[k];
        const auto same_turn = [](std::array<size_t, 3> a, const std::array<size_t, 3>& b) {
            for (int r = 0; r < 3; ++r, std::rotate(a.begin(), a.begin() + 1, a.end()))
                if (a == b)
                    return true;
            return false;
        };
        for (int threads : {1, 8}) {
            SCOPED_TRACE(threads);
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
            bv::xMesh m = fixtures::make_mesh(pts, given);
            bv::xmesh_fix fix;
            fix.set_ori_xmesh(m);
            ASSERT_TRUE(fix.close_small_holes(0));
            // The holes' patches come after the faces given, which keep their places.
            ASSERT_GE(m.num_f(), given.size());
            size_t wrong = 0;
            for (size_t k = 0; k < given.size(); ++k) {
                const size_t f = order[k];
                std::array<size_t, 3> want = built[f];
                if (keeps[f] && first_flipped[shell_of[f]])
                    std::swap(want[1], want[2]);
                wrong += same_turn({m.fv(k, 0), m.fv(k, 1), m.fv(k, 2)}, want) ? 0 : 1;
            }
            EXPECT_EQ(wrong, 0u);
            EXPECT_TRUE(fixtures::is_closed(m));
        }
    }
}

} // namespace

