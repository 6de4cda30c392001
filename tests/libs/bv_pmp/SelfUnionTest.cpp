#include "RepairFixtures.h"

#include <gtest/gtest.h>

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

TEST(SelfUnion, DisjointBoxesKeepTheOneWithMoreFaces)
{
    const bv::xMesh small = box({3, 0, 0}, {5, 2, 2});
    const bv::xMesh large = fixtures::split_at_centroids(box({0, 0, 0}, {1, 1, 1}));
    for (const bool large_first : {true, false}) {
        const bv::xMesh m = self_union_of(large_first ? fixtures::combined({large, small})
                                                      : fixtures::combined({small, large}));
        EXPECT_EQ(m.num_f(), 36u);
        EXPECT_TRUE(fixtures::is_clean_solid(m));
        EXPECT_NEAR(fixtures::signed_volume(m), 1.0, 1e-5);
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

TEST(SelfUnion, MeshWithoutFacesStaysEmpty)
{
    bv::xMesh m = self_union_of(bv::xMesh());
    EXPECT_EQ(m.num_f(), 0u);
    bv::self_union unset;
    EXPECT_TRUE(unset.apply());
}

} // namespace
