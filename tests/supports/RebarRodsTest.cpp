/*
 * Builds the pieces of a rod as triangle soups and checks them through their boxes, end widths and
 * facing counts. A rod is an open unit body stretched along z, with two tapered ends shifted to
 * meet it. The earlier tests pin the pieces and the scale and shift helpers on their own; the last
 * one joins them and judges the result as a closed solid. The makers replace what a soup held, so
 * one soup serves several calls.
 */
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
            // Only corners on the two end planes count. Twice the largest |x| is the width because
            // the rods are centred on x 0: a corner at x -0.25 gives 0.5.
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
        // z of the cross product of two edges, twice the signed area seen from above. Upright
        // walls give about 0 and fall inside the 1e-6 band, while the sloped walls of a taper
        // count along with the caps.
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
    // The piece runs from -height to +extend, 1.05 in all, wide end down. The rod's length is
    // measured to its z 0, not to its tip.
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
    EXPECT_EQ(up, 0u) << "open at the top";
    EXPECT_EQ(down, 2u) << "the square's bottom cap";

    bvk::TriangleSoup open;
    gf_makeUnitRod(open, r, true);
    EXPECT_EQ(open.size(), 8u) << "only the four walls";
    bvk::Mesh3D tube;
    tube.fromTriangleSoup(open);
    // An open square tube has 4 open edges at each end, 4 + 4 = 8. A mesh the conversion refuses
    // would count 0, so this also shows that the tube converts.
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
    // A factor of 0.0005 is ignored rather than flattening the soup to z 0.001, while -1 is
    // applied and mirrors it. Shifts go by magnitude: 0.0009 is dropped, but -0.002 moves the
    // corner to 1.998.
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

TEST(RebarRods, TooFewEdgesOrTooSmallAWidthGiveNothing)
{
    struct Case {
        int edges;
        float size;
        float cone;
        bool body;  // the unit rod has triangles
        bool taper; // both tapered pieces have triangles
    };
    // The body needs at least 3 edges and a size of 0.001. The taper also needs a tip that wide: 1
    // x 0.0008 is too thin, while the last case, 0.001 x 1, sits on the limit and is accepted.
    const Case cases[] = {
        {2, 1.0f, 0.5f, false, false},      {0, 1.0f, 0.5f, false, false},     {4, 0.0005f, 0.5f, false, false},
        {16, 0.0005f, 0.5f, false, false},  {4, 1.0f, 0.0005f, true, false},   {16, 1.0f, 0.0008f, true, false},
        {3, 1.0f, 0.5f, true, true},        {4, 0.001f, 1.0f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "edges " << c.edges << " size " << c.size << " cone " << c.cone);
        bvk::RebarSettings r;
        r.edges = int16_t(c.edges);
        r.size = c.size;
        r.cone = c.cone;
        bvk::TriangleSoup soup = {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}}; // replaced, never kept
        gf_makeUnitRod(soup, r, true);
        EXPECT_EQ(!soup.empty(), c.body);
        for (const bool flip : {false, true}) {
            // Put back before each call, since the call before may have emptied the soup and a
            // maker that did nothing would then go unnoticed.
            soup = {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}};
            gf_makeTaperedRod(soup, r, flip);
            EXPECT_EQ(!soup.empty(), c.taper) << "flip " << flip;
        }
    }
}

TEST(RebarRods, FourEdgesGiveASquareOfTheRodsSize)
{
    bvk::RebarSettings r;
    r.size = 2.5f;
    r.cone = 0.4f;
    bvk::TriangleSoup body, tip;
    gf_makeUnitRod(body, r, true);
    gf_makeTaperedRod(tip, r, false);
    for (const bvk::TriangleSoup* soup : {&body, &tip}) {
        const bvk::Primitive<3, 2, float> box = boxOf(*soup);
        EXPECT_NEAR(box.x0, -1.25f, 1e-5);
        EXPECT_NEAR(box.x1, 1.25f, 1e-5);
        EXPECT_NEAR(box.y0, -1.25f, 1e-5);
        EXPECT_NEAR(box.y1, 1.25f, 1e-5);
        // Every corner of the full-width ring sits on a corner of the square, not on a diamond.
        for (const auto& t : *soup)
            for (const bvk::Point<3, float>& p : t.v)
                if (std::fabs(p.z - box.z0) < 1e-5f) {
                    // A diamond with corners at (1.25, 0) and (0, 1.25) would have the same box,
                    // so the corners themselves are checked: both |x| and |y| must be 1.25.
                    EXPECT_NEAR(std::fabs(p.x), 1.25f, 1e-5);
                    EXPECT_NEAR(std::fabs(p.y), 1.25f, 1e-5);
                }
    }
    float low = 0, high = 0;
    endWidths(tip, low, high);
    EXPECT_NEAR(high, 1.0f, 1e-5) << "the tip is size x cone wide";

    // Many sides approach the round rod of diameter size.
    r.edges = 64;
    gf_makeUnitRod(body, r, true);
    const bvk::Primitive<3, 2, float> box = boxOf(body);
    EXPECT_NEAR(box.x1 - box.x0, 2.5f, 1e-4);
    EXPECT_NEAR(box.y1 - box.y0, 2.5f, 0.01f);
}

TEST(RebarRods, ShortMovesAreSkipped)
{
    bvk::RebarSettings r;
    r.height = 0.0f;
    r.extend = 0.3f;
    bvk::TriangleSoup soup;
    gf_makeTaperedRod(soup, r, false);
    bvk::Primitive<3, 2, float> box = boxOf(soup);
    EXPECT_FLOAT_EQ(box.z0, 0.0f) << "height 0 is not moved";
    EXPECT_FLOAT_EQ(box.z1, 0.3f);

    r.height = 2.0f;
    r.extend = 0.0009f;
    gf_makeTaperedRod(soup, r, true);
    box = boxOf(soup);
    EXPECT_FLOAT_EQ(box.z0, 0.0f) << "an extend under 0.001 is not moved";
    // Skipping the move does not shorten the piece: it still measures height + extend = 2.0009,
    // but starts at 0 instead of -0.0009.
    EXPECT_NEAR(box.z1, 2.0009f, 1e-6);
}

// The rod between two ends L apart as its users assemble it: the open body stretched to
// L - 2 height and both tapered ends moved out by half the body plus height.
TEST(RebarRods, AnAssembledRodIsAClosedOutwardSolid)
{
    struct Case {
        int edges;
        float size, cone, height, extend, length;
    };
    const Case cases[] = {{4, 1.0f, 0.5f, 1.0f, 0.05f, 10.0f},
                          {3, 2.0f, 0.25f, 0.5f, 0.2f, 4.0f},
                          {16, 0.6f, 1.0f, 1.5f, 0.0f, 7.0f},
                          {6, 1.2f, 0.5f, 0.0f, 0.1f, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "edges " << c.edges << " height " << c.height);
        bvk::RebarSettings r;
        r.edges = int16_t(c.edges);
        r.size = c.size;
        r.cone = c.cone;
        r.height = c.height;
        r.extend = c.extend;
        bvk::TriangleSoup body, upper, lower;
        gf_makeUnitRod(body, r, true);
        gf_makeTaperedRod(upper, r, false);
        gf_makeTaperedRod(lower, r, true);
        // In the first case b = 10 - 2 x 1 = 8, so the body spans -4 to 4. The upper end spans -1
        // to 0.05 and moves up by 4 + 1 = 5, to 4 to 5.05, which puts its wide ring on the body's
        // top ring.
        const float b = c.length - 2 * c.height;
        gf_scaleSoupZ(body, b);
        gf_shiftSoupZ(upper, b / 2 + c.height);
        gf_shiftSoupZ(lower, -(b / 2 + c.height));
        // Appending is enough because the body has no caps and the ends are capped at their narrow
        // side alone, so no wall is left inside. The touching rings must agree corner for corner,
        // or open edges would remain and the closed check would fail.
        body.insert(body.end(), upper.begin(), upper.end());
        body.insert(body.end(), lower.begin(), lower.end());
        const bvk::Primitive<3, 2, float> box = boxOf(body);
        EXPECT_NEAR(box.z0, -c.length / 2 - c.extend, 1e-5);
        EXPECT_NEAR(box.z1, c.length / 2 + c.extend, 1e-5);
        bvk::Mesh3D rod;
        rod.fromTriangleSoup(body);
        EXPECT_TRUE(isClosedOutward(rod));
        EXPECT_TRUE(isSelfIntersectionFree(rod));
    }
}

} // namespace
