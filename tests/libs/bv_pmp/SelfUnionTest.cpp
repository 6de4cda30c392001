#include "CrackFixtures.h"
#include "RepairFixtures.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <vector>

namespace {

using fixtures::box;
using Eigen::Vector3f;

// Overlap on every axis, no coplanar faces: union volume 1 + 0.9 - 0.5 * 0.75 * 0.6.
const double overlapping_union_volume = 1.675;

bv::xMesh overlapping_boxes()
{
    return fixtures::combined({box({0, 0, 0}, {1, 1, 1}), box({0.5f, 0.25f, 0.4f}, {1.5f, 1.25f, 1.3f})});
}

bv::xMesh self_union_of(bv::xMesh m)
{
    bv::self_union su;
    su.set_ori_mesh(m);
    EXPECT_TRUE(su.apply());
    return m;
}

TEST(SelfUnion, OverlappingBoxesBecomeTheirUnion)
{
    const bv::xMesh m = self_union_of(overlapping_boxes());
    EXPECT_TRUE(fixtures::is_clean_solid(m));
    EXPECT_TRUE(fixtures::is_closed(m));
    EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), overlapping_union_volume), 1e-4);
    EXPECT_TRUE(fixtures::min_point(m).isApprox(Vector3f(0, 0, 0)));
    EXPECT_TRUE(fixtures::max_point(m).isApprox(Vector3f(1.5f, 1.25f, 1.3f)));
}

bv::xMesh transformed(bv::xMesh m, const Eigen::Affine3f& t)
{
    for (Eigen::Vector3f& p : m.points)
        p = t * p;
    return m;
}

// Crossings at points that floats cannot hold, and faces that lie in one plane.
TEST(SelfUnion, UnionAgreesWithTheBoolean)
{
    const bv::xMesh unit = box({0, 0, 0}, {1, 1, 1});
    const bv::xMesh ball = fixtures::sphere(1.f, 10, 14);
    struct Case
    {
        const char* name;
        bv::xMesh a;
        bv::xMesh b;
    };
    const Case cases[] = {
        {"rotated boxes", unit,
         transformed(unit, Eigen::Translation3f(0.3f, 0.2f, 0.1f) *
                               Eigen::AngleAxisf(0.7f, Vector3f(1, 1, 0).normalized()))},
        {"spheres", ball,
         transformed(ball, Eigen::Translation3f(0.7f, 0.3f, 0.2f) *
                               Eigen::AngleAxisf(0.3f, Vector3f(1, 2, 3).normalized()))},
        {"boxes sharing side planes", unit, box({0, 0, 0.5f}, {1, 1, 1.5f})},
    };
    for (const Case& c : cases) {
        bv::xMesh expected = c.a;
        ASSERT_TRUE(bv::common::mesh_union(expected, c.b)) << c.name;
        const bv::xMesh m = self_union_of(fixtures::combined({c.a, c.b}));
        EXPECT_TRUE(fixtures::is_clean_solid(m)) << c.name;
        EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), fixtures::signed_volume(expected)), 1e-4)
            << c.name;
    }
}

// Nothing is lost for being small: every shell apart from the others stays.
TEST(SelfUnion, DisjointBoxesBothStay)
{
    const bv::xMesh small = box({3, 0, 0}, {5, 2, 2});
    const bv::xMesh large = fixtures::split_at_centroids(box({0, 0, 0}, {1, 1, 1}));
    for (const bool large_first : {true, false}) {
        const bv::xMesh m = self_union_of(large_first ? fixtures::combined({large, small})
                                                      : fixtures::combined({small, large}));
        EXPECT_EQ(m.num_f(), 48u);
        EXPECT_TRUE(fixtures::is_clean_solid(m));
        EXPECT_NEAR(fixtures::signed_volume(m), 9.0, 1e-5);
    }
}

TEST(SelfUnion, InnerSheetIsDropped)
{
    const bv::xMesh m = self_union_of(fixtures::box_with_inner_sheet());
    EXPECT_EQ(m.num_f(), 20u);
    EXPECT_TRUE(fixtures::is_clean_solid(m));
    EXPECT_NEAR(fixtures::signed_volume(m), 8.0, 1e-5);
}

TEST(SelfUnion, CleanSolidKeepsItsSurface)
{
    const bv::xMesh sphere = fixtures::sphere(1.f, 8, 12);
    const bv::xMesh m = self_union_of(sphere);
    EXPECT_EQ(m.num_f(), sphere.num_f());
    EXPECT_EQ(m.num_v(), sphere.num_v());
    EXPECT_TRUE(fixtures::is_clean_solid(m));
    EXPECT_NEAR(fixtures::signed_volume(m), fixtures::signed_volume(sphere), 1e-6);
}

// Every triangle on points of its own, stored far from their equals: the soup repair keeps one
// of each set of equal points, the first in the mesh, whatever the threads its sort ran on.
TEST(SelfUnion, UnweldedSolidKeepsTheFirstOfEqualPointsOnAnyNumberOfThreads)
{
    const bv::xMesh sphere = fixtures::sphere(1.f, 40, 60);
    const size_t n = 3 * sphere.num_f();
    // Corner k of face f goes to place (7919 * (3f + k)) mod n, n not a multiple of 7919.
    ASSERT_NE(n % 7919, 0u);
    std::vector<bv::Point_3> points(n);
    std::vector<std::array<size_t, 3>> triangles(sphere.num_f());
    std::vector<size_t> first(sphere.num_v(), n);
    for (size_t f = 0; f < sphere.num_f(); ++f)
        for (size_t k = 0; k < 3; ++k) {
            const size_t place = (7919 * (3 * f + k)) % n;
            const Vector3f& p = sphere.point(sphere.fv(f, k));
            points[place] = bv::Point_3(p.x(), p.y(), p.z());
            triangles[f][k] = place;
            first[sphere.fv(f, k)] = std::min(first[sphere.fv(f, k)], place);
        }
    bv::xMesh apart;
    bv::read_xmesh_from_triangle_soup(apart, points, triangles);
    // The sphere's points in the order of their first places.
    std::vector<size_t> by_first(sphere.num_v());
    std::iota(by_first.begin(), by_first.end(), size_t(0));
    std::sort(by_first.begin(), by_first.end(), [&](size_t a, size_t b) { return first[a] < first[b]; });
    for (size_t threads : {size_t(1), size_t(2), size_t(8)}) {
        SCOPED_TRACE(threads);
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        const bv::xMesh m = self_union_of(apart);
        ASSERT_EQ(m.num_v(), sphere.num_v());
        EXPECT_EQ(m.num_f(), sphere.num_f());
        EXPECT_TRUE(fixtures::is_clean_solid(m));
        size_t misplaced = 0;
        for (size_t i = 0; i < by_first.size(); ++i)
            misplaced += m.point(i) == sphere.point(by_first[i]) ? 0 : 1;
        EXPECT_EQ(misplaced, 0u);
    }
}

// Boxes stacked on a slab and against its side, turned far from the origin: rounded to the coarse
// float steps there, their touching faces lean across each other, the cut makes new points closer
// together than the snapping distance, and rounding leaves contacts whose corners are moved off one
// after another. Whichever order the triangles come in, the union has the same faces.
TEST(SelfUnion, FarTouchingBoxesGiveTheSameFacesInAnyOrder)
{
    const bv::xMesh boxes = fixtures::combined({box({0, 0, 0}, {40, 40, 10}), box({5, 5, 10}, {15, 15, 20}),
                                                box({20, 8, 10}, {35, 30, 18}), box({-6, 10, 2}, {0, 30, 8})});
    const Eigen::Vector3f ten_metres(-6000.f, 8000.f, 50.f), one_km(6e5f, -8e5f, 20.f);
    const fixtures::Placement placements[] = {
        {"turned, 1 km from the origin", 14, 1.f, one_km},
        {"turned, 10 m from the origin", 8, 1.f, ten_metres},
        {"turned, 1 km from the origin", 2, 1.f, one_km},
        {"turned, 10 m from the origin", 17, 1.f, ten_metres},
    };
    // The sanitizer build takes the first two placements in three orders.
#if defined(NDEBUG)
    const size_t placed_cases = 4;
    const unsigned orders = 6;
#else
    const size_t placed_cases = 2;
    const unsigned orders = 3;
#endif
    for (const fixtures::Placement& p : placements) {
        if (size_t(&p - placements) >= placed_cases)
            break;
        SCOPED_TRACE(std::string(p.name) + ", seed " + std::to_string(p.seed));
        bv::xMesh placed = boxes;
        fixtures::place(placed, p);
        const bv::xMesh given = self_union_of(placed);
        EXPECT_TRUE(fixtures::is_clean_solid(given));
        const std::vector<std::array<float, 9>> faces = fixtures::face_set(given);
        for (unsigned seed = 1; seed <= orders; ++seed)
            EXPECT_TRUE(fixtures::face_set(self_union_of(fixtures::shuffled(placed, seed))) == faces) << "order " << seed;
    }
}

TEST(SelfUnion, MeshWithoutFacesStaysEmpty)
{
    bv::xMesh m = self_union_of(bv::xMesh());
    EXPECT_EQ(m.num_f(), 0u);
    bv::self_union unset;
    EXPECT_TRUE(unset.apply());
}

} // namespace
