#include "SolidCheck.h"

#include "params/RebarParam.h"
#include "supports/RebarRods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

bvk::Primitive<3, 2, float> boxOf(const bvk::TriangleSoup& soup)
{
    bvk::Primitive<3, 2, float> box;
    box.addSoup(soup);
    return box;
}

// Widths of the corners at the lowest and the highest z.
void endWidths(const bvk::TriangleSoup& soup, float& low, float& high)
{
    const bvk::Primitive<3, 2, float> box = boxOf(soup);
    low = high = 0.0f;
    for (const auto& t : soup)
        for (const bvk::Point<3, float>& p : t.v) {
            if (std::fabs(p.z - box.z0) < 1e-5f)
                low = std::max(low, 2 * std::fabs(p.x));
            if (std::fabs(p.z - box.z1) < 1e-5f)
                high = std::max(high, 2 * std::fabs(p.x));
        }
}

// Triangles facing up and down, seen from above.
void facingCounts(const bvk::TriangleSoup& soup, size_t& up, size_t& down)
{
    up = down = 0;
    for (const auto& t : soup) {
        const float nz = (t.v[1].x - t.v[0].x) * (t.v[2].y - t.v[0].y) - (t.v[1].y - t.v[0].y) * (t.v[2].x - t.v[0].x);
        up += nz > 1e-6f;
        down += nz < -1e-6f;
    }
}

TEST(RebarRods, TaperedRodNarrowsTowardsItsCappedEnd)
{
    bvk::RebarSettings r; // size 1, cone 0.5, height 1, extend 0.05, 4 edges
    bvk::TriangleSoup soup;
    gf_makeTaperedRod(soup, r, false);
    bvk::Primitive<3, 2, float> box = boxOf(soup);
    EXPECT_NEAR(box.z0, -1.0f, 1e-5);
    EXPECT_NEAR(box.z1, 0.05f, 1e-5);
    float low = 0, high = 0;
    endWidths(soup, low, high);
    EXPECT_NEAR(low, 1.0f, 1e-5);
    EXPECT_NEAR(high, 0.5f, 1e-5);
    size_t up = 0, down = 0;
    facingCounts(soup, up, down);
    EXPECT_GT(up, 0u);
    EXPECT_EQ(down, 0u) << "open at the wide end";

    gf_makeTaperedRod(soup, r, true);
    box = boxOf(soup);
    EXPECT_NEAR(box.z0, -0.05f, 1e-5);
    EXPECT_NEAR(box.z1, 1.0f, 1e-5);
    endWidths(soup, low, high);
    EXPECT_NEAR(low, 0.5f, 1e-5);
    EXPECT_NEAR(high, 1.0f, 1e-5);
}

TEST(RebarRods, UnitRodIsCentredOnZero)
{
    bvk::RebarSettings r;
    r.size = 2.0f;
    bvk::TriangleSoup soup;
    gf_makeUnitRod(soup, r, false);
    const bvk::Primitive<3, 2, float> box = boxOf(soup);
    EXPECT_NEAR(box.z0, -0.5f, 1e-6);
    EXPECT_NEAR(box.z1, 0.5f, 1e-6);
    EXPECT_NEAR(box.x1 - box.x0, 2.0f, 1e-5);
    size_t up = 0, down = 0;
    facingCounts(soup, up, down);
    EXPECT_EQ(up, 2u) << "the square's top cap";
    EXPECT_EQ(down, 0u) << "open at the bottom";

    bvk::TriangleSoup open;
    gf_makeUnitRod(open, r, true);
    EXPECT_EQ(open.size(), 8u) << "only the four walls";
    bvk::Mesh3D tube;
    tube.fromTriangleSoup(open);
    EXPECT_EQ(borderEdgeCount(tube), 8u);

    r.size = 0.0f;
    gf_makeUnitRod(soup, r, false);
    EXPECT_TRUE(soup.empty()) << "a rod of size 0 from a foreign set gives nothing";
}

TEST(RebarRods, ScaleAndShiftSkipTinyChanges)
{
    struct Case {
        bool scale;
        float value;
        float z; // of the corner at z 2 afterwards
    };
    const Case cases[] = {{true, 3.0f, 6.0f},    {true, 0.0005f, 2.0f}, {true, 1.0000005f, 2.0f},
                          {true, -1.0f, -2.0f},  {false, 0.5f, 2.5f},   {false, 0.0009f, 2.0f},
                          {false, -0.002f, 1.998f}};
    for (const Case& c : cases) {
        bvk::TriangleSoup soup = {{{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}}};
        if (c.scale)
            gf_scaleSoupZ(soup, c.value);
        else
            gf_shiftSoupZ(soup, c.value);
        EXPECT_FLOAT_EQ(soup[0].v[0].z, c.z) << c.scale << " " << c.value;
    }
}

} // namespace
