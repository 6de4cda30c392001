/*
 * Exercises the mesh operations of bv::common: welding a float soup into an indexed mesh, cutting
 * by a plane, booleans, the convex hull and the oriented box. The inputs are mostly small boxes
 * whose volumes and extents can be worked out by hand, so results are judged by closedness, signed
 * volume and extreme points rather than by one particular triangulation. The weld is stricter: its
 * vertex and face numbering is compared too, by hand-written tables and against garbage collection
 * on random soups. Where an operation must refuse its input, the tests also check that the false
 * return leaves the output as it stood.
 */
#include "RepairFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

using fixtures::box;
using fixtures::is_closed;
using fixtures::signed_volume;

namespace {

struct SoupCase
{
    // Shown by SCOPED_TRACE when a check in the shared loop fails, since the line number alone
    // would not tell the cases apart.
    const char* name;
    // Nine floats for each triangle: three corners of x, y, z, with no sharing between triangles.
    std::vector<float> xyz;
    std::vector<Eigen::Vector3f> points;
    // Indices into points, so an expected face depends on the order in which the weld numbers its
    // vertices.
    std::vector<std::array<size_t, 3>> faces;
};

// Six corners, four of them distinct: (1, 0, 0) and (0, 1, 0) appear in both triangles and form
// the shared side.
const std::vector<float> TWO_TRIANGLES{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

// Takes the soup by value, so the shared constant stays as it is. Two extra floats turn 18 into
// 20, which is no longer a multiple of nine, and the remainder must be ignored.
std::vector<float> with_tail(std::vector<float> xyz)
{
    xyz.push_back(7.f);
    xyz.push_back(8.f);
    return xyz;
}

TEST(RemoveDuplicatedV, WeldsExactlyEqualCorners)
{
    // When corners weld, the expected vertices are sorted by x, then y, then z. For the shared
    // edge that numbers (0, 1, 0) as 1 and (1, 0, 0) as 2, so the first triangle becomes 0, 2, 1.
    // A soup without equal corners skips that order and keeps its own. A triangle with two equal
    // corners vanishes together with its points, and input with nothing left still counts as
    // success with an empty mesh.
    const std::vector<SoupCase> cases{
        {"shared edge", TWO_TRIANGLES, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 2, 1}, {2, 3, 1}}},
        {"floats past the last triangle", with_tail(TWO_TRIANGLES),
         {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 2, 1}, {2, 3, 1}}},
        {"distinct corners keep input order", {2, 0, 0, 1, 0, 0, 0, 1, 0}, {{2, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}},
        {"triangle losing a corner", {1, 1, 1, 1, 1, 1, 0, 1, 0}, {}, {}},
        {"signed zero welds", {0, 0, 0, 1, 0, 0, 0, 1, 0, -0.f, 0, 0, 0, 1, 0, 0, 0, 1}, {{-0.f, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
         {{0, 3, 2}, {0, 2, 1}}},
        {"no whole triangle", {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}},
    };
    for (const SoupCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The output starts as a filled cube, so a weld that added to the old contents, or left
        // them in place for an empty result, would fail the counts below.
        bv::xMesh mesh = fixtures::cube();
        EXPECT_TRUE(bv::common::remove_duplicated_v(c.xyz.data(), unsigned(c.xyz.size()), mesh));
        // The counts are asserted, not just expected, because the loops below index the mesh by
        // the expected sizes.
        ASSERT_EQ(mesh.num_v(), c.points.size());
        ASSERT_EQ(mesh.num_f(), c.faces.size());
        for (size_t v = 0; v < c.points.size(); ++v)
            EXPECT_EQ(mesh.point(v), c.points[v]) << "vertex " << v;
        for (size_t f = 0; f < c.faces.size(); ++f)
            for (size_t k = 0; k < 3; ++k)
                EXPECT_EQ(mesh.fv(f, k), c.faces[f][k]) << "face " << f;
        EXPECT_FALSE(mesh.has_topology());
    }
}

// The soup weld gives the mesh that welding the soup's own mesh by garbage collection gives,
// point for point and face for face: soups of few distinct coordinates (most corners weld),
// signed zeros, NaN corners, triangles that lose a corner, and soups large enough to be sorted
// in several buckets, one of them larger than a bucket (every x equal), and the largest soup
// welded on the calling thread with x of both signs (both of its bins).
TEST(RemoveDuplicatedV, SameMeshAsTheGarbageCollectionOfTheSoup)
{
    // A fixed seed repeats the same soups on each run, so a failing shape and trial can be
    // reproduced.
    std::mt19937 rng(11);
    struct Shape
    {
        size_t triangles;
        // Any other value is the number of whole-number x values, taken as a remainder: 3 gives x
        // in 0, 1, 2, and 1 gives x = 0 throughout, before the special values are mixed in.
        int distinct_x; // 0: x spread over many values
        // Shifts the wide range of x, 0 to 5000 in steps of 0.25, to -2500 to 2500.
        bool both_signs = false;
    };
    // 120,000 triangles count their corners in six chunks; 1,365 triangles (4,095 corners) are
    // the largest soup welded on the calling thread.
    const Shape shapes[] = {{1, 3}, {40, 3}, {500, 4}, {30000, 0}, {30000, 1}, {120000, 0}, {1365, 0, true}, {1366, 0, true}};
    for (const Shape& shape : shapes) {
        // Trials 0 to 2 differ only in their random numbers; trial 3 also mixes in NaN.
        for (int trial = 0; trial < 4; ++trial) {
            SCOPED_TRACE(std::to_string(shape.triangles) + " triangles, trial " + std::to_string(trial));
            std::uniform_int_distribution<int> small(0, 3);
            std::uniform_int_distribution<int> wide(0, 20000);
            std::uniform_int_distribution<int> odd(0, 99);
            std::vector<float> xyz(9 * shape.triangles);
            for (size_t i = 0; i < xyz.size(); ++i) {
                const bool x = i % 3 == 0;
                float v = x && shape.distinct_x == 0 ? float(wide(rng)) * 0.25f
                                                     : float(small(rng) % (x ? shape.distinct_x : 4));
                if (x && shape.both_signs)
                    v -= 2500.0f;
                // About one float in a hundred becomes -0, and in the last trial about one more in
                // a hundred becomes NaN. This comes after the shift of x, so the value written is
                // a true negative zero and not -2500.
                const int pick = odd(rng);
                if (pick == 0)
                    v = -0.f;
                else if (pick == 1 && trial == 3)
                    v = NAN;
                xyz[i] = v;
            }
            // The reference mesh shares nothing: face f owns corners 3f to 3f + 2, so face 2 uses
            // 6, 7 and 8. All the welding is then left to the garbage collection.
            std::vector<Eigen::Vector3f> points(3 * shape.triangles);
            std::vector<bv::xMesh::Face> faces(shape.triangles);
            for (size_t c = 0; c < points.size(); ++c)
                points[c] = Eigen::Vector3f(xyz[3 * c], xyz[3 * c + 1], xyz[3 * c + 2]);
            for (size_t f = 0; f < faces.size(); ++f)
                faces[f] = bv::xMesh::Face(3 * f, 3 * f + 1, 3 * f + 2);
            bv::xMesh expected;
            expected.move_in(points, faces);
            expected.garbage_collection();

            bv::xMesh mesh;
            ASSERT_TRUE(bv::common::remove_duplicated_v(xyz.data(), unsigned(xyz.size()), mesh));
            ASSERT_EQ(mesh.num_v(), expected.num_v());
            ASSERT_EQ(mesh.num_f(), expected.num_f());
            // The mesh keeps no room for the corners welded away.
            if (mesh.num_f() > 0) {
                EXPECT_EQ(mesh.points.capacity(), mesh.num_v());
            }
            // Bit for bit, but +0 and -0 are one point: either may stand for it.
            const auto same = [](const Eigen::Vector3f& a, const Eigen::Vector3f& b) {
                for (int k = 0; k < 3; ++k) {
                    // Comparing bytes lets a NaN match the same NaN, which == would never do. The
                    // price is that +0 and -0 differ, so they are let through separately.
                    if (std::memcmp(&a[k], &b[k], sizeof(float)) != 0 && !(a[k] == 0 && b[k] == 0))
                        return false;
                }
                return true;
            };
            for (size_t v = 0; v < mesh.num_v(); ++v)
                ASSERT_TRUE(same(mesh.point(v), expected.point(v))) << "vertex " << v;
            // NaN corners weld with nothing, and the sort leaves their order among themselves
            // open: with them the faces are compared by their corners' points.
            for (size_t f = 0; f < mesh.num_f(); ++f) {
                for (size_t k = 0; k < 3; ++k) {
                    if (trial == 3)
                        ASSERT_TRUE(same(mesh.point(mesh.fv(f, k)), expected.point(expected.fv(f, k)))) << "face " << f;
                    else
                        ASSERT_EQ(mesh.fv(f, k), expected.fv(f, k)) << "face " << f;
                }
            }
        }
    }
}

TEST(RemoveDuplicatedV, CubeSoupBecomesClosedCube)
{
    // Each cube corner occurs once for every triangle that touches it. Closedness shows that all
    // those copies were joined, and a volume of +1 that the faces kept their outward winding.
    const bv::xMesh soup = fixtures::cube_soup();
    std::vector<float> xyz;
    for (size_t f = 0; f < soup.num_f(); ++f)
        for (size_t k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c)
                xyz.push_back(soup.point(soup.fv(f, k))[c]);
    bv::xMesh mesh;
    ASSERT_TRUE(bv::common::remove_duplicated_v(xyz.data(), unsigned(xyz.size()), mesh));
    EXPECT_EQ(mesh.num_v(), 8u);
    EXPECT_EQ(mesh.num_f(), 12u);
    EXPECT_TRUE(is_closed(mesh));
    EXPECT_NEAR(signed_volume(mesh), 1.0, 1e-6);
}

// ----- clip -----------------------------------------------------------------------------------

TEST(Clip, CutsClosedMeshIntoTwoCappedHalves)
{
    struct Case
    {
        const char* name;
        bv::xMesh mesh;
        // Coefficients a, b, c, d of ax + by + cz + d = 0, so the height has its sign turned: d =
        // -0.5 puts the cut at z = 0.5. The side where the sum is positive goes to the first
        // output.
        std::array<float, 4> plane;
        // Both planes pass through the middle, so one number serves both parts: 1 / 2 = 0.5 for
        // the unit cube and 8 / 2 = 4 for the cube of side 2.
        double half_volume;
        float cut_z;
    };
    const std::vector<Case> cases{
        {"unit cube at z = 0.5", box({0, 0, 0}, {1, 1, 1}), {0, 0, 1, -0.5f}, 0.5, 0.5f},
        {"cube of side 2 about the origin", box({-1, -1, -1}, {1, 1, 1}), {0, 0, 1, 0}, 4.0, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bv::xMesh above;
        bv::xMesh below;
        ASSERT_TRUE(bv::common::clip(c.mesh, c.plane.data(), above, below));
        for (const bv::xMesh* part : {&above, &below}) {
            // A part can only be closed if the cut was capped, and its volume only comes out right
            // if the cap faces outward like the rest.
            EXPECT_TRUE(is_closed(*part));
            EXPECT_NEAR(signed_volume(*part), c.half_volume, 1e-5);
        }
        EXPECT_NEAR(fixtures::min_point(above).z(), c.cut_z, 1e-6);
        EXPECT_NEAR(fixtures::max_point(below).z(), c.cut_z, 1e-6);
    }
}

TEST(Clip, EmptySideEmptiesItsOutput)
{
    const bv::xMesh cube = box({0, 0, 0}, {1, 1, 1});
    const float plane[4] = {0, 0, 1, 1}; // z = -1: the whole cube is above
    // Both outputs start with an unrelated box, so the side that receives nothing must be cleared
    // actively.
    bv::xMesh above = box({5, 5, 5}, {6, 6, 6});
    bv::xMesh below = box({5, 5, 5}, {6, 6, 6});
    ASSERT_TRUE(bv::common::clip(cube, plane, above, below));
    EXPECT_TRUE(is_closed(above));
    EXPECT_NEAR(signed_volume(above), 1.0, 1e-6);
    EXPECT_EQ(below.num_v(), 0u);
    EXPECT_EQ(below.num_f(), 0u);
}

TEST(Clip, PlaneWithoutDirectionIsRefused)
{
    const bv::xMesh cube = box({0, 0, 0}, {1, 1, 1});
    // The first plane has a zero normal and the second a NaN in it; neither defines a side.
    const float planes[][4] = {{0, 0, 0, 1}, {0, 0, NAN, 0}};
    for (const auto& plane : planes) {
        bv::xMesh above = box({5, 5, 5}, {6, 6, 6});
        bv::xMesh below;
        EXPECT_FALSE(bv::common::clip(cube, plane, above, below));
        EXPECT_EQ(above.num_f(), 12u);
        EXPECT_EQ(below.num_f(), 0u);
    }
}

TEST(Clip, SelfIntersectingMeshIsRefused)
{
    // The boxes cross in the region from 1 to 2 on each axis, while the plane z = 0.5 meets only
    // the first box. The crossing lies away from the cut and must still lead to refusal.
    const bv::xMesh crossing = fixtures::combined({box({0, 0, 0}, {2, 2, 2}), box({1, 1, 1}, {3, 3, 3})});
    const float plane[4] = {0, 0, 1, -0.5f};
    bv::xMesh above = box({5, 5, 5}, {6, 6, 6});
    bv::xMesh below;
    EXPECT_FALSE(bv::common::clip(crossing, plane, above, below));
    EXPECT_EQ(above.num_f(), 12u);
    EXPECT_EQ(below.num_f(), 0u);
}

// The box without its two faces at x = hi.x.
bv::xMesh open_box(const Eigen::Vector3f& lo, const Eigen::Vector3f& hi)
{
    bv::xMesh open = box(lo, hi);
    // Relies on box() listing the two faces at x = hi.x last among its twelve. The per-face flags
    // are cut to the same length so that both arrays still match.
    open.faces.resize(10);
    open.f_flags.resize(10);
    return open;
}

TEST(Clip, OpenMeshIsCutWithoutCap)
{
    // An open surface is accepted here, unlike in the union below, but both parts must stay open.
    const bv::xMesh open = open_box({0, 0, 0}, {1, 1, 1});
    const float plane[4] = {0, 0, 1, -0.5f};
    bv::xMesh above;
    bv::xMesh below;
    ASSERT_TRUE(bv::common::clip(open, plane, above, below));
    EXPECT_FALSE(above.empty());
    EXPECT_FALSE(below.empty());
    EXPECT_FALSE(is_closed(above));
    EXPECT_FALSE(is_closed(below));
}

// ----- booleans -------------------------------------------------------------------------------

// A closed box whose first face is cut at a point on its edge: the sliver beside it has no area.
bv::xMesh with_degenerate_face(bv::xMesh m)
{
    const size_t a = m.fv(0, 0);
    const size_t b = m.fv(0, 1);
    const size_t c = m.fv(0, 2);
    // The midpoint is appended first, so its index is the last one when the faces are built.
    m.add_data({(m.point(a) + m.point(b)) / 2.f}, {});
    const size_t mid = m.num_v() - 1;
    m.faces[0] = bv::xMesh::Face(a, mid, c);
    // The sliver a, b, mid keeps the mesh closed. Its side a-b replaces the one that face 0 gave
    // up, still matching the neighbour across that edge, and its sides b-mid and mid-a run against
    // the sides mid-b and a-mid of the two new halves.
    m.add_data({}, {bv::xMesh::Face(mid, b, c), bv::xMesh::Face(a, b, mid)});
    return m;
}

TEST(Boolean, OverlappingBoxesGiveClosedResults)
{
    struct Case
    {
        const char* name;
        // The first mesh is both operand and result, which is why each case builds it anew.
        bool (*op)(bv::xMesh&, const bv::xMesh&);
        // Each box has volume 8 and they overlap in x from 1 to 2, a volume of 1 * 2 * 2 = 4. That
        // gives 8 + 8 - 4 = 12 for the union and 8 - 4 = 4 for the difference. The boxes also
        // share the planes of their y and z sides, so coplanar faces are covered.
        double volume;
    };
    const std::vector<Case> cases{
        {"union", bv::common::mesh_union, 12.0},
        {"difference", bv::common::mesh_difference, 4.0},
        {"intersection", bv::common::mesh_intersection, 4.0},
    };
    const bv::xMesh b = box({1, 0, 0}, {3, 2, 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bv::xMesh a = box({0, 0, 0}, {2, 2, 2});
        ASSERT_TRUE(c.op(a, b));
        EXPECT_TRUE(is_closed(a));
        EXPECT_NEAR(signed_volume(a), c.volume, 1e-5);
    }
}

TEST(Boolean, EmptyOrFailedResultLeavesInputUnchanged)
{
    struct Case
    {
        const char* name;
        bool (*op)(bv::xMesh&, const bv::xMesh&);
        bv::xMesh b;
    };
    // The first two results are empty. In the edge case the boxes meet only along x = 2, y = 2,
    // where a joined mesh would have four faces on one edge.
    const std::vector<Case> cases{
        {"disjoint intersection", bv::common::mesh_intersection, box({5, 0, 0}, {6, 1, 1})},
        {"difference with a larger box", bv::common::mesh_difference, box({-1, -1, -1}, {3, 3, 3})},
        {"union with an open surface", bv::common::mesh_union, open_box({1, 0, 0}, {3, 2, 2})},
        {"union touching along an edge (not manifold)", bv::common::mesh_union, box({2, 2, 0}, {3, 3, 2})},
        // Inputs CGAL's corefinement must not be given: in a build without its checks they crash.
        {"union with a self-intersecting solid", bv::common::mesh_union,
         fixtures::combined({box({1, 0, 0}, {3, 2, 2}), box({2, 1, 1}, {4, 3, 3})})},
        {"difference with an inside-out solid", bv::common::mesh_difference, fixtures::inside_out(box({1, 0, 0}, {3, 2, 2}))},
        {"intersection with a degenerate face", bv::common::mesh_intersection, with_degenerate_face(box({1, 0, 0}, {3, 2, 2}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bv::xMesh before = box({0, 0, 0}, {2, 2, 2});
        bv::xMesh a = before;
        EXPECT_FALSE(c.op(a, c.b));
        // Exact comparison, order included: a false return must not even renumber the first
        // operand.
        EXPECT_EQ(a.points, before.points);
        EXPECT_EQ(a.faces, before.faces);
    }
}

// ----- convex hull and oriented box -----------------------------------------------------------

TEST(ConvexHull, HullsPointsAndIgnoresInnerOnes)
{
    bv::xMesh mesh = fixtures::cube();
    // The centre of the cube belongs to no face and lies inside the hull, so the vertex count must
    // stay at 8. Its flag is added by hand to keep one per vertex.
    mesh.points.emplace_back(0.5f, 0.5f, 0.5f);
    mesh.v_flags.push_back(0);
    bv::xMesh hull;
    ASSERT_TRUE(bv::common::convex_hull(mesh, hull));
    EXPECT_EQ(hull.num_v(), 8u);
    EXPECT_TRUE(is_closed(hull));
    EXPECT_NEAR(signed_volume(hull), 1.0, 1e-6);
}

TEST(ConvexHull, RefusesInputWithoutVolume)
{
    // A single triangle, four points in the plane z = 0, and four points on one line: none of them
    // spans a volume.
    const std::vector<bv::xMesh> flat{
        fixtures::make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}),
        fixtures::make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}}),
        fixtures::make_mesh({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {{0, 1, 2}, {1, 3, 2}}),
    };
    for (const bv::xMesh& mesh : flat) {
        bv::xMesh hull = fixtures::cube();
        EXPECT_FALSE(bv::common::convex_hull(mesh, hull));
        EXPECT_EQ(hull.num_f(), 12u);
    }
}

TEST(ConvexHull, RefusesNonFinitePoints)
{
    bv::xMesh mesh = fixtures::cube();
    mesh.points[3] = Eigen::Vector3f(NAN, 0.f, 0.f);
    bv::xMesh hull;
    EXPECT_FALSE(bv::common::convex_hull(mesh, hull));
    EXPECT_EQ(hull.num_f(), 0u);
}

TEST(Obb, AxisAlignedBoxGivesItsCorners)
{
    const bv::xMesh mesh = box({0, 0, 0}, {2, 1, 3});
    // Twelve entries of 9 are too many and wrong, so the call has to set the size to eight and
    // overwrite each value.
    std::vector<std::array<float, 3>> corners(12, {9.f, 9.f, 9.f});
    ASSERT_TRUE(bv::common::obb(mesh, corners));
    ASSERT_EQ(corners.size(), 8u);
    for (const Eigen::Vector3f& p : mesh.points) {
        const auto near = [&](const std::array<float, 3>& c) {
            return (Eigen::Vector3f(c[0], c[1], c[2]) - p).norm() < 1e-3f;
        };
        // Exactly one match per mesh corner leaves the order of the box corners free, yet rules
        // out a corner that is missing or given twice.
        EXPECT_EQ(std::count_if(corners.begin(), corners.end(), near), 1) << p.transpose();
    }
    // Corners 0 and 7 are opposite; 0-1, 0-3 and 0-5 are the three edges at corner 0.
    const auto at = [&](size_t i) { return Eigen::Vector3f(corners[i][0], corners[i][1], corners[i][2]); };
    // The diagonal of a 2 by 1 by 3 box is the square root of 4 + 1 + 9 = 14.
    EXPECT_NEAR((at(7) - at(0)).norm(), std::sqrt(14.f), 1e-3f);
    // The product is 2 * 1 * 3 = 6 only if the three segments are the box's three different edges;
    // a face diagonal among them would make it larger.
    const float volume = (at(1) - at(0)).norm() * (at(3) - at(0)).norm() * (at(5) - at(0)).norm();
    EXPECT_NEAR(volume, 6.f, 1e-3f);
}

TEST(Obb, FewPointsGiveTheirAxisAlignedBox)
{
    // The coordinates range from (0, 0, 0) to (1, 2, 3), which fixes corners 0 and 7. Corner 1
    // differs from corner 0 in x alone and corner 5 in z alone.
    const bv::xMesh mesh = fixtures::make_mesh({{0, 0, 0}, {1, 2, 0}, {0, 1, 3}}, {{0, 1, 2}});
    std::vector<std::array<float, 3>> corners;
    ASSERT_TRUE(bv::common::obb(mesh, corners));
    ASSERT_EQ(corners.size(), 8u);
    EXPECT_EQ(corners[0], (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(corners[7], (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(corners[1], (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(corners[5], (std::array<float, 3>{0, 0, 3}));
}

TEST(Obb, TheSamePointsGiveTheSameBoxOnEveryCallAndThread)
{
    // A cloud in a turned slab: the box search has many near optima, so a search seeded
    // differently from call to call lands on another one.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.f, 1.f);
    const Eigen::Matrix3f turn =
        Eigen::AngleAxisf(0.7f, Eigen::Vector3f(1.f, 2.f, 3.f).normalized()).toRotationMatrix();
    std::vector<Eigen::Vector3f> pts;
    for (int i = 0; i < 400; ++i)
        pts.push_back(turn * Eigen::Vector3f(30.f * u(rng), 4.f * u(rng), 4.f * u(rng)));
    const bv::xMesh mesh = fixtures::make_mesh(pts, {{0, 1, 2}});

    std::vector<std::array<float, 3>> first;
    ASSERT_TRUE(bv::common::obb(mesh, first));
    for (int call = 0; call < 5; ++call) {
        std::vector<std::array<float, 3>> again;
        ASSERT_TRUE(bv::common::obb(mesh, again));
        // Compared without tolerance, so even a box of equal quality in another position or corner
        // order fails.
        EXPECT_EQ(again, first) << "call " << call;
    }
    // Sized before the threads start and not resized afterwards, so the reference each thread
    // holds stays valid and no two threads write to the same element.
    std::vector<std::vector<std::array<float, 3>>> got(4);
    std::vector<std::thread> threads;
    for (auto& corners : got)
        threads.emplace_back([&mesh, &corners] { bv::common::obb(mesh, corners); });
    // All threads must be joined before their results are read, and before the vector of threads
    // is destroyed.
    for (std::thread& t : threads)
        t.join();
    for (const auto& corners : got)
        EXPECT_EQ(corners, first);
}

} // namespace
