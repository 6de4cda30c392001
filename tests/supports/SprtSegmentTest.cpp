/*
 * Checks how support segments, the columns built from them and thickened walls turn into
 * triangles. Several tests start from segment(), a vertical piece on the axis x 1, y 2 from z 1 to
 * z 5, then switch arms or thickness and append the result to a soup. meshOf() makes a mesh of
 * that soup, so that its box, volume and border edges can be compared with numbers worked out by
 * hand.
 */
#include "SolidCheck.h"
#include "SupportDoubles.h"

#include "supports/SprtSegment.h"

#include <algorithm>
#include <cmath>

using namespace supports_test;
using bvk::Point;
using bvk::SprtSegment;
using bvk::TriangleSoup;

namespace {

bvk::Mesh3D meshOf(const TriangleSoup& soup)
{
    bvk::Mesh3D m;
    m.fromTriangleSoup(soup);
    m.updateBox();
    return m;
}

// Both ends lie on one axis, so a size shows directly in the box: 0.5 reaches from 0.5 to 1.5 in
// x. The arms keep their defaults, all four on, unless a test overwrites them.
SprtSegment segment(float topSize, float bottomSize, bool capped)
{
    SprtSegment s;
    s.top = {capped, topSize, {1.0f, 2.0f, 5.0f}};
    s.bottom = {capped, bottomSize, {1.0f, 2.0f, 1.0f}};
    return s;
}

TEST(SprtSegment, NoArmsIsASquarePrismOfTheWallThickness)
{
    SprtSegment s = segment(0.5f, 0.5f, true);
    // With the arms off the sizes no longer count: what remains is the 0.2 by 0.2 core, 4 high,
    // with volume 0.16.
    std::fill(s.arms, s.arms + 4, 0);
    TriangleSoup soup;
    s.appendSoup(soup, 0.2f);
    EXPECT_EQ(soup.size(), 4u + 8u) << "two caps of 2 and four walls of 2";
    const bvk::Mesh3D m = meshOf(soup);
    EXPECT_TRUE(isClosedOutward(m));
    EXPECT_NEAR(m.box.x1 - m.box.x0, 0.2f, 1e-5);
    EXPECT_NEAR(m.box.y1 - m.box.y0, 0.2f, 1e-5);
    EXPECT_NEAR(m.signedVolume(), 0.2 * 0.2 * 4.0, 1e-4);

    TriangleSoup plates;
    s.appendSoup(plates, 0.0f);
    EXPECT_TRUE(plates.empty());
}

TEST(SprtSegment, CappedTaperedCrossIsClosedAndOutward)
{
    struct Case {
        uint8_t arms[4];
        float thick;
    };
    const Case cases[] = {{{1, 1, 1, 1}, 0.2f}, {{1, 0, 1, 0}, 0.2f}, {{0, 1, 0, 0}, 0.1f}, {{1, 1, 0, 1}, 0.3f}};
    for (const Case& c : cases) {
        SprtSegment s = segment(0.25f, 0.5f, true);
        std::copy(c.arms, c.arms + 4, s.arms);
        TriangleSoup soup;
        s.appendSoup(soup, c.thick);
        const bvk::Mesh3D m = meshOf(soup);
        EXPECT_TRUE(isClosedOutward(m)) << int(c.arms[0]) << int(c.arms[1]) << int(c.arms[2]) << int(c.arms[3]);
        EXPECT_GT(m.signedVolume(), 0.0);
        EXPECT_NEAR(m.box.z0, 1.0f, 1e-6);
        EXPECT_NEAR(m.box.z1, 5.0f, 1e-6);
    }
    // All four arms: 0.5 wide at the bottom, 1.0 at the top.
    SprtSegment s = segment(0.25f, 0.5f, true);
    TriangleSoup soup;
    s.appendSoup(soup, 0.2f);
    const bvk::Mesh3D m = meshOf(soup);
    EXPECT_NEAR(m.box.x0, 0.5f, 1e-6);
    EXPECT_NEAR(m.box.x1, 1.5f, 1e-6);
}

TEST(SprtSegment, UncappedIsAnOpenTube)
{
    const SprtSegment s = segment(0.25f, 0.5f, false);
    TriangleSoup soup;
    s.appendSoup(soup, 0.2f);
    // A cross ring has 12 corners, so 12 wall quads make 24 triangles, and the 12 open edges of
    // each ring add up to 24 border edges.
    EXPECT_EQ(soup.size(), 24u) << "only the walls of the 12-point rings";
    const bvk::Mesh3D m = meshOf(soup);
    EXPECT_EQ(borderEdgeCount(m), 24u) << "both rings stay open";
}

TEST(SprtSegment, PlatesFollowTheArmSwitches)
{
    struct Case {
        uint8_t arms[4];
        size_t triangles;
        float minX, maxX;
    };
    // arms[0] reaches towards lower x, arms[1] towards higher x, and the last two lie along y,
    // which leaves x at 1.0. Opposite arms share one plate of two triangles, so four arms give 4
    // triangles, not 8.
    const Case cases[] = {{{1, 1, 1, 1}, 4, 0.5f, 1.5f},
                          {{1, 0, 0, 0}, 2, 0.5f, 1.0f},
                          {{0, 1, 0, 0}, 2, 1.0f, 1.5f},
                          {{0, 0, 1, 1}, 2, 1.0f, 1.0f},
                          {{0, 0, 0, 0}, 0, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SprtSegment s = segment(0.5f, 0.5f, true);
        std::copy(c.arms, c.arms + 4, s.arms);
        TriangleSoup soup;
        s.appendSoup(soup, 0.0005f);
        ASSERT_EQ(soup.size(), c.triangles);
        if (soup.empty())
            continue;
        bvk::Primitive<3, 2, float> box;
        box.addSoup(soup);
        EXPECT_NEAR(box.x0, c.minX, 1e-6);
        EXPECT_NEAR(box.x1, c.maxX, 1e-6);
    }
}

TEST(SprtSegment, SinglePlateAndSpreadPlates)
{
    SprtSegment s = segment(0.5f, 0.25f, true);
    TriangleSoup soup;
    s.appendPlate(soup, 1);
    EXPECT_EQ(soup.size(), 2u);
    // Plate 1 belongs to arms 2 and 3. With both off it narrows to a point at the bottom, on the
    // axis at y 2.
    s.arms[2] = s.arms[3] = 0;
    soup.clear();
    s.appendPlate(soup, 1);
    ASSERT_EQ(soup.size(), 1u) << "without arms one triangle down to the foot";
    EXPECT_EQ(soup[0].v[1].y, 2.0f);

    struct Case {
        uint8_t side;
        float minX, maxX, minY, maxY; // of the bottom corners
    };
    // The low bits pick the axis, 1 for x and 2 for y, and adding 4 turns the spread to the
    // negative side. With bottom size 0.25, side 0x05 puts the feet between 1 - 0.25 = 0.75 and
    // 1.0.
    const Case cases[] = {{0x01, 1.0f, 1.25f, 2.0f, 2.0f},
                          {0x05, 0.75f, 1.0f, 2.0f, 2.0f},
                          {0x02, 1.0f, 1.0f, 2.0f, 2.25f},
                          {0x06, 1.0f, 1.0f, 1.75f, 2.0f}};
    for (const Case& c : cases) {
        soup.clear();
        s.appendSpreadPlates(soup, c.side);
        ASSERT_EQ(soup.size(), 3u);
        bvk::Primitive<3, 2, float> feet;
        for (const auto& t : soup)
            for (const Point<3, float>& p : t.v)
                if (p.z < 3.0f)
                    feet.extend(p);
        EXPECT_FLOAT_EQ(feet.x0, c.minX) << int(c.side);
        EXPECT_FLOAT_EQ(feet.x1, c.maxX) << int(c.side);
        EXPECT_FLOAT_EQ(feet.y0, c.minY) << int(c.side);
        EXPECT_FLOAT_EQ(feet.y1, c.maxY) << int(c.side);
    }
}

TEST(SprtSegment, ZeroLengthSegmentAddsNothing)
{
    SprtSegment s;
    s.top = {true, 0.5f, {1, 1, 1}};
    s.bottom = {true, 0.5f, {1, 1, 1}};
    TriangleSoup soup;
    s.appendSoup(soup, 0.2f);
    s.appendSoup(soup, 0.0f);
    s.appendPlate(soup, 0);
    s.appendSpreadPlates(soup, 1);
    EXPECT_TRUE(soup.empty());
}

TEST(SprtSegment, SteepDropTable)
{
    struct Case {
        Point<3, float> upper, lower;
        bool steep;
    };
    // The ratio is the drop over the slanted length: 4 / 5 = 0.8 counts as steep, 3 / 5 = 0.6 does
    // not. The limit lies between the two, and the table does not pin it down.
    const Case cases[] = {
        {{0, 0, 5}, {0, 0, 5}, false}, // equal points
        {{0, 0, 5}, {3, 0, 5}, false}, // same height
        {{0, 0, 5}, {0, 0, 1}, true},  // straight below
        {{0, 0, 1}, {0, 0, 5}, false}, // lower lies above
        {{0, 0, 4}, {3, 0, 0}, true},  // 0.8
        {{0, 0, 3}, {4, 0, 0}, false}, // 0.6
    };
    for (const Case& c : cases)
        EXPECT_EQ(gf_isSteepDrop(c.upper, c.lower), c.steep) << c.lower.x << " " << c.lower.z;
}

class PivotColumns : public SupportTest
{
};

TEST_F(PivotColumns, HeightPlusHalfGivesTwoSegments)
{
    // Size, cone and height, in that order.
    const float rebar[3] = {1.0f, 0.5f, 1.0f};
    struct Case {
        float topZ;
        size_t triangles;
    };
    // One capped segment: 2 x 10 cap triangles and 24 walls; two segments: each one cap less.
    const Case cases[] = {{1.5f, 68}, {1.45f, 44}, {5.0f, 68}};
    // 1.5 is the height 1.0 plus a half and already splits into 2 x (10 + 24) = 68 triangles; 1.45
    // stays one piece with 20 + 24 = 44.
    for (const Case& c : cases) {
        TestPivot pivot;
        pivot.top = {0, 0, c.topZ};
        pivot.base = {0, 0, 0};
        pivot.flags = 0x04;
        TriangleSoup soup;
        gf_appendPivotColumn(soup, pivot, rebar, 0.2f);
        EXPECT_EQ(soup.size(), c.triangles) << c.topZ;
        const bvk::Mesh3D m = meshOf(soup);
        EXPECT_TRUE(isClosedOutward(m)) << c.topZ;
        // The tip reaches 0.05 past the contact point, while the foot on the platform stays at z
        // 0.
        EXPECT_NEAR(m.box.z1, c.topZ + 0.05f, 1e-5);
        EXPECT_NEAR(m.box.z0, 0.0f, 1e-6);
        EXPECT_NEAR(m.box.x1, 0.5f, 1e-6) << "the body is size wide";
    }
}

TEST_F(PivotColumns, StraightColumnIsTipWideAndSegmentPlatesAreFlat)
{
    const float rebar[3] = {1.0f, 0.5f, 1.0f};
    TestPivot pivot;
    pivot.top = {0, 0, 4};
    pivot.base = {0, 0, 2};
    pivot.flags = 0x04;
    TriangleSoup soup;
    gf_appendPivotStraight(soup, pivot, rebar, 0.1f);
    const bvk::Mesh3D m = meshOf(soup);
    EXPECT_TRUE(isClosedOutward(m));
    // Half of the cone width 0.5, not of the size 1.0. The base at z 2 stands above the platform,
    // so the foot also sinks by 0.05, to 1.95.
    EXPECT_NEAR(m.box.x1, 0.25f, 1e-6);
    EXPECT_NEAR(m.box.z0, 1.95f, 1e-5);

    soup.clear();
    gf_appendSegmentPlates(soup, {0, 0, 4}, 0.3f, {1, 0, 0}, 0.6f);
    EXPECT_EQ(soup.size(), 4u);
}

TEST(ThickenWalls, EachFlatPatchBecomesASolidWall)
{
    // An upright L of two plates, each of two triangles.
    TriangleSoup wall = {{{{0, 0, 0}, {2, 0, 0}, {2, 0, 2}}},
                         {{{0, 0, 0}, {2, 0, 2}, {0, 0, 2}}},
                         {{{2, 0, 0}, {2, 2, 0}, {2, 2, 2}}},
                         {{{2, 0, 0}, {2, 2, 2}, {2, 0, 2}}}};
    // The plates meet at a right angle along x 2, y 0, so they count as two patches. Each is
    // thickened by itself to 2 x 2 x 0.2 = 0.8, and the sum 1.6 is compared without regard to
    // sign.
    bvk::Mesh3D mesh;
    mesh.fromTriangleSoup(wall);
    mesh.rebuildTopology(nullptr);
    TriangleSoup out;
    gf_thickenWalls(out, mesh, 0.2f);
    ASSERT_FALSE(out.empty());
    const bvk::Mesh3D solid = meshOf(out);
    EXPECT_TRUE(isClosedOutward(solid));
    EXPECT_NEAR(std::fabs(solid.signedVolume()), 2 * (2.0 * 2.0 * 0.2), 0.05);

    TriangleSoup none;
    gf_thickenWalls(none, bvk::Mesh3D(), 0.2f);
    EXPECT_TRUE(none.empty());
}

} // namespace
