/*
 * Checks how a pick becomes a face, an edge, a corner and a point in space, using made-up pixels
 * and ids in place of a rendered picture. A part first turns a picked id into one of its faces and
 * stores the triangle in world coordinates. locateHit and resolveHit then compare the mouse with
 * the projected corners and choose between corner, edge and interior. Snapping and the hit colour
 * are static, so they are shared by all picks and are reset for each test in the fixture.
 */
#include "scene/FacePick3D.h"

#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "scene/MeshData3D.h"
#include "scene/OperationScene.h"
#include "scene/Part3D.h"
#include "tests/scene/SceneMeshes.h"

#include <gtest/gtest.h>

#include <cmath>

using bvk::FacePick3D;

namespace {

// Gives each test a pick already holding a face of part 10001, so that tests can begin at the
// mouse position. Snapping is off unless a test turns it on.
class FacePick : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlSettings::instance().resetDefaults(); // tolerance 5 pixels
        PartSettings::instance().resetDefaults();
        FacePick3D::snapEdges = 0;
        FacePick3D::hitColor = 0xFF000000u;
        pick.triangle.v[0] = {0, 0, 0};
        pick.triangle.v[1] = {100, 0, 0};
        pick.triangle.v[2] = {0, 50, 10};
        pick.part = 10001;
        pick.face = 3;
    }
    void TearDown() override { FacePick3D::snapEdges = 0; }

    void expectHit(const P3& p, float tol = 1e-4f) const
    {
        EXPECT_NEAR(pick.hit.x, p.x, tol);
        EXPECT_NEAR(pick.hit.y, p.y, tol);
        EXPECT_NEAR(pick.hit.z, p.z, tol);
    }

    FacePick3D pick;
    // Projected corners of the triangle above: 1 pixel = 1 mm in x, 2 mm in y.
    const int corners[3][2] = {{100, 300}, {200, 300}, {100, 275}};
};

} // namespace

TEST_F(FacePick, StartsAndClearsEmptyKeepingTheFilter)
{
    FacePick3D fresh;
    // Huge coordinates mark a missing point, part 0 and face -1 a missing face, and edgeA 255 a
    // missing edge.
    EXPECT_GT(fresh.triangle.v[0].x, 1e20f);
    EXPECT_GT(fresh.hit.x, 1e20f);
    EXPECT_EQ(fresh.part, 0);
    EXPECT_EQ(fresh.face, -1);
    EXPECT_EQ(fresh.edgeA, 255);
    EXPECT_EQ(fresh.filter, 4);

    pick.filter = 2;
    pick.edgeA = 1;
    pick.edgeB = 2;
    // clear drops the part, face, edge and hit but leaves the filter and the old triangle. A
    // caller must therefore go by part or face, not by the triangle, to see whether something is
    // picked.
    pick.clear();
    EXPECT_EQ(pick.part, 0);
    EXPECT_EQ(pick.face, -1);
    EXPECT_EQ(pick.edgeA, 255);
    EXPECT_EQ(pick.hit.x, FacePick3D::kEmpty);
    EXPECT_EQ(pick.filter, 2);
    EXPECT_EQ(pick.triangle.v[1].x, 100.0f);
    P3 edge[2];
    EXPECT_FALSE(pick.pickedEdge(edge));
}

TEST_F(FacePick, InsideTheFaceTheHitIsInterpolated)
{
    FacePick3D::snapEdges = 1;
    // The weights are 0.3 for corner 1 and 10 / 25 = 0.4 for corner 2, so z = 0.4 x 10 = 4. The
    // nearest edge, 1-2, is about 7 pixels away, beyond the tolerance of 5, so snapping does not
    // step in.
    const int mouse[2] = {130, 290}; // 30 mm along x, 10 px = 20 mm along y
    EXPECT_EQ(pick.locateHit(mouse, corners), 0);
    EXPECT_EQ(pick.edgeA, 255);
    expectHit({30, 20, 4});
}

TEST_F(FacePick, CornerSnapBeatsAnEdge)
{
    FacePick3D::snapEdges = 1;
    PartSettings::instance().vert = 0xFF00FF00u;
    // 4 pixels from corner 1 and on the edge 0-1.
    const int mouse[2] = {196, 300};
    pick.resolveHit(mouse, corners);
    expectHit(pick.triangle.v[1]);
    // A corner hit records no edge, even though the mouse is exactly on one.
    EXPECT_EQ(pick.edgeA, 255);
    EXPECT_EQ(FacePick3D::hitColor, 0xFF00FF00u);
    // 5 pixels away is outside the tolerance: the edge wins, in black.
    const int further[2] = {195, 300};
    pick.resolveHit(further, corners);
    EXPECT_EQ(pick.edgeA, 0);
    EXPECT_EQ(pick.edgeB, 1);
    EXPECT_EQ(FacePick3D::hitColor, 0xFF000000u);
    // 95 of the edge's 100 pixels from corner 0 give 95 mm along x.
    expectHit({95, 0, 0});
}

TEST_F(FacePick, EdgeSnapsOnlyWhenAskedFor)
{
    struct Case {
        uint8_t snap;
        int mouse[2];
        int edgeA, edgeB;
        P3 hit;
    };
    // On an edge, t is the mouse's pixel distance from edgeA over the edge's pixel length, both
    // cut to whole numbers. For (102, 290) that is 15 / 25 = 0.6 from corner 2 towards 0, so y =
    // 50 x 0.4 = 20. For (149, 288) it is 52 / 103 = 0.505, so x = 100 x 0.495 = 49.5.
    const Case cases[] = {
        {0, {150, 298}, 255, 255, {50, 4, 0.8f}}, // near edge 0-1, but snapping off
        {1, {150, 298}, 0, 1, {50, 0, 0}},         // the same point snaps onto it
        {1, {102, 290}, 2, 0, {0, 20, 4}},         // near edge 0-2: from corner 2 towards 0
        {1, {149, 288}, 1, 2, {49.515f, 25.243f, 5.049f}}, // near edge 1-2: t = int(52.4) / int(103.1)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mouse[0] << "," << c.mouse[1]);
        FacePick3D::snapEdges = c.snap;
        pick.resolveHit(c.mouse, corners);
        EXPECT_EQ(pick.edgeA, c.edgeA);
        // Without an edge edgeB carries no meaning; edgeA alone says whether one was picked.
        if (c.edgeA != 255) {
            EXPECT_EQ(pick.edgeB, c.edgeB);
        }
        expectHit(c.hit, 0.01f);
        P3 edge[2];
        EXPECT_EQ(pick.pickedEdge(edge), c.edgeA != 255);
    }
}

TEST_F(FacePick, EdgeOnFacesPickTheirVisibleEdge)
{
    // Corners within a pixel or two of each other count as one, as (100, 100) and (100, 102) do
    // here. What remains visible is a single long edge, and that one is picked.
    struct Case {
        int corners[3][2];
        int edgeA, edgeB;
    };
    const Case cases[] = {
        {{{100, 100}, {100, 102}, {200, 100}}, 2, 0}, // p0 = p1
        {{{100, 100}, {200, 100}, {202, 101}}, 2, 0}, // p1 = p2
        {{{100, 100}, {200, 100}, {101, 99}}, 0, 1},  // p0 = p2
    };
    for (const Case& c : cases) {
        // Anywhere, snapping off: the face is a segment on screen.
        const int mouse[2] = {150, 140};
        // The mouse is 40 pixels from the segment and snapping is off, yet the answer is 2, an
        // edge: a face without visible area has no interior to interpolate.
        EXPECT_EQ(pick.locateHit(mouse, c.corners), 2);
        EXPECT_EQ(pick.edgeA, c.edgeA);
        EXPECT_EQ(pick.edgeB, c.edgeB);
    }
    // p0 = p2: t = int(50) / int(100) along edge 0-1.
    const int mouse[2] = {150, 100};
    pick.resolveHit(mouse, cases[2].corners);
    expectHit({50, 0, 0});
}

TEST_F(FacePick, AnEdgeShrunkToAPointKeepsItsFirstCorner)
{
    const int dot[3][2] = {{50, 50}, {50, 50}, {50, 50}};
    const int mouse[2] = {80, 80};
    // Edge 2-0 is 0 pixels long here, and dividing by that length would give infinity or NaN. The
    // hit is corner 2 itself, compared without tolerance.
    pick.resolveHit(mouse, dot);
    EXPECT_EQ(pick.edgeA, 2);
    expectHit(pick.triangle.v[2], 0.0f);
    EXPECT_FALSE(std::isnan(pick.hit.x));
}

TEST_F(FacePick, StartingAnOperationEmptiesTheSharedRecord)
{
    FacePick3D& shared = FacePick3D::instance();
    shared.part = 10002;
    shared.face = 7;
    shared.edgeA = 1;
    shared.hit = {1, 2, 3};
    shared.filter = 2;
    // Starting an operation goes further than clear: the filter returns to 4 as well.
    gf_beginOperationScene(5);
    EXPECT_EQ(shared.part, 0);
    EXPECT_EQ(shared.face, -1);
    EXPECT_EQ(shared.edgeA, 255);
    EXPECT_GT(shared.hit.x, 1e20f);
    EXPECT_EQ(shared.filter, 4);
    // The operation is global state, so it is set back to 0 for the tests that follow.
    gf_beginOperationScene(0);
}

TEST(PartPickIds, PartColourMatchesOnlyADrawablePart)
{
    bvk::MeshData3D entry;
    entry.mesh = makeCube(10);
    bvk::Part3D part(10001);
    part.dim = bvk::DimMesh;
    part.entry = &entry;
    // The low 24 bits carry the part id, 0x2711 = 10001, and the top byte must be 0xFF. The same
    // id with a zero top byte is refused, as is 0x2712, the next id.
    EXPECT_TRUE(part.matchesPickColor(0xFF002711u));
    EXPECT_FALSE(part.matchesPickColor(0x00002711u));
    EXPECT_FALSE(part.matchesPickColor(0xFF002712u));
    part.hide = 1;
    EXPECT_FALSE(part.matchesPickColor(0xFF002711u));
    part.hide = 0;
    part.colorMode = 4; // hidden from drawing, not from picking
    EXPECT_TRUE(part.matchesPickColor(0xFF002711u));
    part.entry = nullptr;
    EXPECT_FALSE(part.matchesPickColor(0xFF002711u));
    bvk::Part3D group(10001);
    // The id fits, but this part has been given no mesh, so it cannot match.
    EXPECT_FALSE(group.matchesPickColor(0xFF002711u));
}

TEST(PartPickIds, FaceIdsDecodeToTheirPartAndFace)
{
    bvk::MeshData3D cube;
    cube.mesh = makeCube(10);
    bvk::MeshData3D bipyramid;
    bipyramid.mesh = makeBipyramid(4, 50);
    ASSERT_EQ(bipyramid.mesh.faces.size(), 8u);
    bvk::Part3D first(10001);
    bvk::Part3D second(10002);
    for (bvk::Part3D* p : {&first, &second}) {
        p->dim = bvk::DimMesh;
        p->slct = 1;
    }
    first.entry = &cube;
    second.entry = &bipyramid;
    // Ids run on across the selected parts, starting at 1: a part answers from pickFirst + 1 to
    // pickFirst + pickCount. The cube has 1 to 12 and the bipyramid 13 to 20, so id 13 is face 13
    // - 12 - 1 = 0. Id 0 belongs to no face.
    first.pickFirst = 0;
    first.pickCount = 12;
    second.pickFirst = 12;
    second.pickCount = 8;
    second.trfm[12] = 5; // moved 5 mm along x

    struct Case {
        uint32_t id;
        int part;
        int face;
    };
    const Case cases[] = {{1, 10001, 0}, {12, 10001, 11}, {13, 10002, 0}, {20, 10002, 7}, {0, 0, -1}, {21, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        FacePick3D pick;
        const bool a = first.pickFace(pick, c.id);
        // The second part is asked when the first declines; a refusal must leave the pick empty,
        // as ids 0 and 21 show.
        const bool b = !a && second.pickFace(pick, c.id);
        EXPECT_EQ(a || b, c.part != 0);
        EXPECT_EQ(pick.part, c.part);
        EXPECT_EQ(pick.face, c.face);
    }

    FacePick3D pick;
    ASSERT_TRUE(second.pickFace(pick, 13));
    bvk::Primitive<3, 3, float> local;
    // The mesh gives the triangle in the part's own coordinates, while the pick holds it after the
    // part's matrix, 5 mm further along x.
    bipyramid.mesh.faceTriangle(local, 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(pick.triangle.v[k].x, local.v[k].x + 5);
    EXPECT_NEAR(gf_dot3f(pick.normal, pick.normal), 1.0f, 1e-6f);
    // Outward: the first face of the bipyramid lies above z = 0.
    EXPECT_GT(pick.normal.z, 0.0f);

    // An unselected part never answers, whatever its old range.
    second.slct = 0;
    FacePick3D none;
    EXPECT_FALSE(second.pickFace(none, 13));
    EXPECT_EQ(none.part, 0);
}
