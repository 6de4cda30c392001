/*
 * Each test fills a TriMesh, hands it to bv::ray_tri_intersect through set_tris_data, then calls
 * ray_test and compares the returned flag and the hit point with values worked out by hand. The
 * fixture's set-up runs before each test body and skips that body under ThreadSanitizer. On a miss
 * the caller's hit array is expected to stay as it was, so two tests fill it with marker values
 * first.
 */
#include "TriMeshFixtures.h"

#include <gtest/gtest.h>

namespace {

// Embree builds its scenes on its own oneTBB tasks, which are not instrumented for
// ThreadSanitizer; it then reports that scheduler's memory, not ours.
class RayTriIntersect : public testing::Test
{
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "Embree under ThreadSanitizer";
#endif
    }
};

struct Ray {
    const char* name;
    std::array<float, 3> org, dir;
    bool hits;
    std::array<float, 3> hit;
};

} // namespace

TEST_F(RayTriIntersect, HitsAndMisses)
{
    bv::TriMesh tri;
    // The unit triangle at z = 0 and one lying behind the origins, at z = 10.
    fixtures::fill_trimesh(tri, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 10}, {1, 0, 10}, {0, 1, 10}},
                           {{0, 1, 2}, {3, 4, 5}});
    bv::ray_tri_intersect rt;
    rt.set_tris_data(tri);
    // The directions of length 2 check that the hit is a point in space whatever the length: from
    // z = 5 along (0, 0, -2) the plane z = 0 is reached at parameter 2.5, since 5 - 2 * 2.5 = 0.
    const Ray rays[] = {
        {"down, unnormalised", {0.25f, 0.25f, 5}, {0, 0, -2}, true, {0.25f, 0.25f, 0}},
        {"up hits the far triangle", {0.25f, 0.25f, 5}, {0, 0, 2}, true, {0.25f, 0.25f, 10}},
        {"beside", {2, 2, 5}, {0, 0, -1}, false, {}},
        {"from below, nearest first", {0.25f, 0.25f, -1}, {0, 0, 1}, true, {0.25f, 0.25f, 0}},
    };
    for (const Ray& r : rays) {
        // No expected hit has a coordinate of -7, so the missing ray shows whether any of the
        // three was written.
        float hit[3] = {-7, -7, -7};
        EXPECT_EQ(rt.ray_test(r.org.data(), r.dir.data(), hit), r.hits) << r.name;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(hit[c], r.hits ? r.hit[size_t(c)] : -7.f, 1e-5f) << r.name;
    }
}

TEST_F(RayTriIntersect, SingleTriangleMissLeavesHit)
{
    bv::TriMesh tri;
    fixtures::fill_trimesh(tri, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    bv::ray_tri_intersect rt;
    rt.set_tris_data(tri);
    const float org[3] = {0.25f, 0.25f, 5};
    const float up[3] = {0, 0, 2};
    float hit[3] = {1, 2, 3};
    EXPECT_FALSE(rt.ray_test(org, up, hit));
    EXPECT_EQ(hit[2], 3.f);
}

TEST_F(RayTriIntersect, SecondSetUpReplacesTheScene)
{
    bv::TriMesh first, second;
    fixtures::fill_trimesh(first, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    fixtures::fill_trimesh(second, {{0, 0, 3}, {1, 0, 3}, {0, 1, 3}}, {{0, 1, 2}});
    bv::ray_tri_intersect rt;
    const float org[3] = {0.25f, 0.25f, 5};
    const float down[3] = {0, 0, -1};
    float hit[3] = {};
    // A query before the first set_tris_data must report a miss.
    EXPECT_FALSE(rt.ray_test(org, down, hit));
    rt.set_tris_data(first);
    rt.set_tris_data(second);
    // A z of 0 here would mean that the first triangle still answers.
    ASSERT_TRUE(rt.ray_test(org, down, hit));
    EXPECT_FLOAT_EQ(hit[2], 3.f);
}

TEST_F(RayTriIntersect, EmptyMeshIsNeverHit)
{
    bv::ray_tri_intersect rt;
    rt.set_tris_data(bv::TriMesh());
    const float org[3] = {0, 0, 5};
    const float down[3] = {0, 0, -1};
    float hit[3] = {};
    EXPECT_FALSE(rt.ray_test(org, down, hit));
}
