/*
 * Runs the mesh operations that work on a caller's mesh through an API_Mesh_3D record: welding a
 * triangle soup, booleans, clipping, convex hull and bounding box. A CallerMesh owns the points
 * and triangles, hands out the record and counts the callbacks, so the tests can tell both what
 * was written and whether anything was touched after a refusal. The booleans take their first
 * operand and return their result through the same record. The weld tests on large soups compare
 * whole meshes bit for bit, between packed and strided input and between one thread and eight.
 */
#include "../CallerMesh.h"

#include "bv_mix/bv_mix.h"

#include <tbb/global_control.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using meshtest::CallerMesh;
using meshtest::Tri;
using meshtest::Vec3;

namespace {

using meshtest::closed;
using meshtest::volume;

// Nine floats a triangle, each a multiple of step from 0 to steps times it.
std::vector<float> random_soup(unsigned seed, size_t triangles, int steps, float step)
{
    // A fixed seed gives the same soup in every run of one build. Coordinates take steps + 1
    // values, so 40 steps allow 41 * 41 * 41 = 68,921 different points.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coordinate(0, steps);
    std::vector<float> packed(9 * triangles);
    for (float& v : packed)
        v = float(coordinate(rng)) * step;
    return packed;
}

// For a mesh without points the start values come back, with the lower bound above the upper one.
std::array<float, 2> z_range(const CallerMesh& m)
{
    std::array<float, 2> r{1e30f, -1e30f};
    for (const Vec3& p : m.points) {
        r[0] = std::min(r[0], p[2]);
        r[1] = std::max(r[1], p[2]);
    }
    return r;
}

std::unique_ptr<CallerMesh> shifted_cube(float dx)
{
    auto cube = meshtest::unit_cube();
    for (Vec3& p : cube->points)
        p[0] += dx;
    cube->reset_counters();
    return cube;
}

TEST(CommonOps, RemoveDuplicatedVerticesWeldsTheSoup)
{
    // Two triangles sharing the edge (1,0,0)-(0,1,0).
    const float soup[18] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    CallerMesh out;
    API_Mesh_3D record = out.record();
    ASSERT_TRUE(bv::common::remove_duplicated_v(soup, 18, record));
    // Six corners go in, and the two on the shared edge occur twice, which leaves four points.
    EXPECT_EQ(out.points.size(), 4u);
    EXPECT_EQ(out.tris.size(), 2u);
    EXPECT_EQ(out.resize_calls, 1);
    EXPECT_TRUE(out.each_index_once());

    struct Refused
    {
        const float* xyz;
        uint32_t n;
    };
    // A count of 17 is no whole number of triangles at nine floats each, 0 is an empty soup, and
    // the last has no data. The refusal has to come before the first callback, so the output mesh
    // is not even resized.
    for (const Refused& r : {Refused{soup, 17}, Refused{soup, 0}, Refused{nullptr, 18}}) {
        CallerMesh untouched;
        API_Mesh_3D refused = untouched.record();
        EXPECT_FALSE(bv::common::remove_duplicated_v(r.xyz, r.n, refused)) << r.n;
        EXPECT_EQ(untouched.callbacks(), 0);
    }
}

// Triangles laid out with a gap after each one and at odd addresses (a binary STL's facets past
// their normals) weld to the same mesh as the packed soup: 60,000 triangles count their corners
// in several chunks and share corners, -0 beside +0 included.
TEST(CommonOps, StridedTrianglesWeldAsThePackedSoup)
{
    const size_t triangles = 60000;
    std::vector<float> packed = random_soup(5, triangles, 40, 0.5f);
    // The y of the first triangle's second corner. It compares equal to +0 but differs in its
    // bits, which the memcmp below would notice.
    packed[4] = -0.f;
    constexpr size_t kStride = 50;
    // Nine floats take 36 of the 50 bytes and leave a gap of 14. Offsets 1, 51, 101 and so on are
    // odd, so the corners cannot be read as aligned floats. A float made of the filler bytes is
    // about 3.4e38, far from the soup's 0 to 20, so reading the gap by mistake would change the
    // result.
    std::vector<char> bytes(1 + kStride * triangles, '\x7f');
    for (size_t t = 0; t < triangles; ++t)
        std::memcpy(bytes.data() + 1 + kStride * t, packed.data() + 9 * t, 9 * sizeof(float));

    CallerMesh expected;
    API_Mesh_3D expectedRecord = expected.record();
    ASSERT_TRUE(bv::common::remove_duplicated_v(packed.data(), uint32_t(packed.size()), expectedRecord));
    CallerMesh strided;
    API_Mesh_3D stridedRecord = strided.record();
    ASSERT_TRUE(bv::common::remove_duplicated_v(bytes.data() + 1, kStride, uint32_t(triangles), stridedRecord));
    EXPECT_EQ(strided.resize_calls, 1);
    EXPECT_TRUE(strided.each_index_once());
    ASSERT_EQ(strided.points.size(), expected.points.size());
    // 180,000 corners fall on at most 68,921 grid points, so the weld must merge some.
    EXPECT_LT(strided.points.size(), 3 * triangles);
    // Bytes are compared because == treats -0 and +0 as the same and would hide a different choice
    // between them.
    for (size_t v = 0; v < strided.points.size(); ++v)
        ASSERT_EQ(std::memcmp(strided.points[v].data(), expected.points[v].data(), sizeof(Vec3)), 0) << "vertex " << v;
    EXPECT_TRUE(strided.tris == expected.tris);

    struct Refused
    {
        const char* first;
        size_t stride;
        uint32_t triangles;
    };
    // A stride of 35 is one byte short of the 36 a triangle needs, so neighbouring triangles would
    // overlap.
    for (const Refused& r : {Refused{nullptr, kStride, 1}, Refused{bytes.data(), kStride, 0}, Refused{bytes.data(), 35, 1}}) {
        CallerMesh untouched;
        API_Mesh_3D refused = untouched.record();
        EXPECT_FALSE(bv::common::remove_duplicated_v(r.first, r.stride, r.triangles, refused)) << r.stride;
        EXPECT_EQ(untouched.callbacks(), 0);
    }
}

TEST(CommonOps, DisjointIntersectionLeavesTheFirstMeshAlone)
{
    auto a = meshtest::unit_cube();
    // The cubes span x from 0 to 1 and from 5 to 6. An empty intersection counts as failure, and
    // the first operand, which would have taken the result, must stay as it was.
    const auto b = shifted_cube(5.f);
    API_Mesh_3D ra = a->record();
    EXPECT_FALSE(bv::common::mesh_intersection(ra, b->record()));
    EXPECT_EQ(a->resize_calls + a->setter_calls, 0);
    EXPECT_EQ(a->points, meshtest::unit_cube()->points);
    EXPECT_EQ(a->tris, meshtest::unit_cube()->tris);
}

TEST(CommonOps, BooleansWriteClosedResults)
{
    struct Case
    {
        const char* name;
        bool (*op)(API_Mesh_3D&, const API_Mesh_3D&);
        double volume;
    };
    // The second cube is moved by half its width, so the overlap has volume 0.5. That gives 1 + 1
    // - 0.5 = 1.5 for the union and 1 - 0.5 = 0.5 for the difference.
    const Case cases[] = {
        {"union", bv::common::mesh_union, 1.5},
        {"difference", bv::common::mesh_difference, 0.5},
        {"intersection", bv::common::mesh_intersection, 0.5},
    };
    for (const Case& c : cases) {
        auto a = meshtest::unit_cube();
        const auto b = shifted_cube(0.5f);
        API_Mesh_3D ra = a->record();
        ASSERT_TRUE(c.op(ra, b->record())) << c.name;
        // The record itself must be brought up to date along with the mesh, or a caller who goes
        // on using it would read with the old count.
        EXPECT_EQ(ra.vertex_count, a->points.size()) << c.name;
        EXPECT_TRUE(a->each_index_once()) << c.name;
        EXPECT_TRUE(closed(*a)) << c.name;
        EXPECT_NEAR(volume(*a), c.volume, 1e-5) << c.name;
    }
}

TEST(CommonOps, ClipGivesTwoClosedHalves)
{
    const auto cube = meshtest::unit_cube();
    CallerMesh above;
    CallerMesh below;
    API_Mesh_3D ra = above.record();
    API_Mesh_3D rb = below.record();
    // The plane is z - 0.5 = 0 with its normal pointing up. The first output takes the side where
    // that value is positive, the second the other side.
    const float plane[4] = {0.f, 0.f, 1.f, -0.5f};
    ASSERT_TRUE(bv::common::clip(cube->record(), plane, ra, rb));
    // A half can only be closed if the cut face was filled in, and half of the unit cube has
    // volume 0.5.
    for (const CallerMesh* half : {&above, &below}) {
        EXPECT_TRUE(closed(*half));
        EXPECT_NEAR(volume(*half), 0.5, 1e-5);
    }
    EXPECT_EQ(z_range(above), (std::array<float, 2>{0.5f, 1.f}));
    EXPECT_EQ(z_range(below), (std::array<float, 2>{0.f, 0.5f}));
}

TEST(CommonOps, HullAndBoxOfTheCube)
{
    auto cube = meshtest::unit_cube();
    // An inner point the hull must drop.
    cube->points.push_back({0.5f, 0.5f, 0.5f});
    cube->reset_counters();
    CallerMesh hull;
    API_Mesh_3D rh = hull.record();
    ASSERT_TRUE(bv::common::convex_hull(cube->record(), rh));
    EXPECT_EQ(hull.points.size(), 8u);
    EXPECT_TRUE(closed(hull));
    EXPECT_NEAR(volume(hull), 1.0, 1e-5);

    // Started with three entries to show that the call sets the size to eight itself and does not
    // append.
    std::vector<std::array<float, 3>> corners(3);
    ASSERT_TRUE(bv::common::obb(meshtest::unit_cube()->record(), corners));
    ASSERT_EQ(corners.size(), 8u);
    // Box corners may come in any order, so only the coordinates are checked: for the axis-aligned
    // unit cube each is 0 or 1 within a small tolerance.
    for (const auto& c : corners)
        for (float x : c)
            EXPECT_TRUE(std::abs(x) < 1e-4f || std::abs(x - 1.f) < 1e-4f) << x;
}

} // namespace

// A large soup with triangles that lose a corner in the weld: the welded mesh is the same on one
// thread and on eight, without the degenerate triangles, their slots filled from the end.
TEST(CommonOps, DegenerateTrianglesOfALargeSoupGoAlikeOnAnyThreadCount)
{
    const size_t triangles = 200000;
    std::vector<float> packed = random_soup(9, triangles, 50, 1.0f);
    // Copies the first corner over the third in every seventh triangle, 28,572 of them, so that
    // they lose a corner once equal points are merged.
    for (size_t t = 0; t < triangles; t += 7)
        std::copy(packed.begin() + ptrdiff_t(9 * t), packed.begin() + ptrdiff_t(9 * t + 3), packed.begin() + ptrdiff_t(9 * t + 6));
    // Those, and the few the random corners make.
    size_t degenerate = 0;
    for (size_t t = 0; t < triangles; ++t) {
        const float* c = packed.data() + 9 * t;
        // Compares by value, as the weld must: two corners that are equal here end up with one
        // index.
        const auto same = [c](int a, int b) { return std::equal(c + 3 * a, c + 3 * a + 3, c + 3 * b); };
        degenerate += same(0, 1) || same(1, 2) || same(2, 0) ? 1 : 0;
    }
    std::vector<CallerMesh> meshes(2);
    for (size_t k = 0; k < meshes.size(); ++k) {
        // The limit holds as long as this object lives, so it ends with each pass of the loop and
        // does not leak into the next one.
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, k == 0 ? 1 : 8);
        API_Mesh_3D record = meshes[k].record();
        ASSERT_TRUE(bv::common::remove_duplicated_v(packed.data(), uint32_t(packed.size()), record));
    }
    const CallerMesh& one = meshes[0];
    const CallerMesh& eight = meshes[1];
    ASSERT_EQ(one.tris.size(), triangles - degenerate);
    ASSERT_EQ(eight.points.size(), one.points.size());
    for (size_t v = 0; v < one.points.size(); ++v)
        ASSERT_EQ(std::memcmp(eight.points[v].data(), one.points[v].data(), sizeof(Vec3)), 0) << "vertex " << v;
    // Order counts as well: the same triangles in other slots would fail.
    EXPECT_TRUE(eight.tris == one.tris);
    for (const auto& t : one.tris)
        ASSERT_TRUE(t[0] != t[1] && t[1] != t[2] && t[2] != t[0]);
}

// A large soup welds to its distinct corners in point order, as a map of their coordinates orders
// them, each keeping the bits of its first corner (-0 or +0), on one thread and on eight. One x
// value holds over 2^16 corners, most of the share of the soup the weld sorts at once, among
// thousands of x values a few corners each.
TEST(CommonOps, LargeSoupWeldsInPointOrder)
{
    const size_t triangles = 200000;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> spread(-4000, 4000);
    std::uniform_int_distribution<int> grid(0, 30);
    std::vector<float> packed(9 * triangles);
    for (size_t c = 0; c < 3 * triangles; ++c) {
        float* p = packed.data() + 3 * c;
        // Every ninth of the 600,000 corners gets x = 3, which makes 66,667 and so passes 65,536.
        // These are all first corners of a triangle, so their z has 31 possible values and y has
        // 31 too: at most 961 different points, each repeated many times.
        p[0] = c % 9 == 0 ? 3.0f : float(spread(rng)) * 0.0125f;
        // Gives odd corners -0 and leaves even ones at +0, so that both kinds can meet in one
        // welded point.
        if (p[0] == 0.0f && c % 2 == 1)
            p[0] = -0.0f;
        p[1] = float(grid(rng)) * 0.5f;
        // The corners of a triangle differ in z: no triangle is lost.
        p[2] = float(3 * grid(rng) + int(c % 3)) * 0.25f;
    }
    std::map<Vec3, uint32_t> first; // corner coordinates -> first corner; -0 == +0 under <
    // emplace leaves an existing key alone, so going up through the corners keeps the lowest
    // corner number for each point.
    for (size_t c = 0; c < 3 * triangles; ++c)
        first.emplace(Vec3{packed[3 * c], packed[3 * c + 1], packed[3 * c + 2]}, uint32_t(c));
    std::vector<Vec3> points;
    // Position of each point in map order, which is the vertex index the weld is expected to give
    // it.
    std::map<Vec3, uint32_t> rank;
    for (const auto& entry : first) {
        rank.emplace(entry.first, uint32_t(points.size()));
        points.push_back(Vec3{packed[3 * entry.second], packed[3 * entry.second + 1], packed[3 * entry.second + 2]});
    }
    for (int threads : {1, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
        CallerMesh mesh;
        API_Mesh_3D record = mesh.record();
        ASSERT_TRUE(bv::common::remove_duplicated_v(packed.data(), uint32_t(packed.size()), record));
        ASSERT_EQ(mesh.points.size(), points.size());
        for (size_t v = 0; v < points.size(); ++v)
            ASSERT_EQ(std::memcmp(mesh.points[v].data(), points[v].data(), sizeof(Vec3)), 0) << "vertex " << v;
        ASSERT_EQ(mesh.tris.size(), triangles);
        for (size_t t = 0; t < triangles; ++t)
            for (size_t k = 0; k < 3; ++k) {
                const float* p = packed.data() + 9 * t + 3 * k;
                // Looking up by value finds the same entry for -0 and +0. Triangles must also keep
                // their soup order, since none is dropped here.
                ASSERT_EQ(mesh.tris[t][k], rank.at(Vec3{p[0], p[1], p[2]})) << "triangle " << t;
            }
    }
}
