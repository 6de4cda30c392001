/*
 * Checks how supports get their tops, bases and end points, going from single faces up to whole
 * parts. Ray hits and projections on one face come first, then the casts that search a list of
 * faces through an id list, then the pivots, regions and parts that store what those casts return.
 * Height 0 is the platform, and it is also the answer of a downward cast that meets no up face.
 * Pivots are heap objects: tests holding them in a plain vector release them with
 * gf_disposeAllSprt, while the others hand them to a region or part.
 */
#include "SupportDoubles.h"

using namespace supports_test;
using bvk::OutlinePoint;
using bvk::Point;
using bvk::SprtFace;
using bvk::SprtPivot_;

namespace {

class PivotBases : public SupportTest
{
};

TEST_F(PivotBases, RayHitMissTouchAndHit)
{
    // The face lies at height 2. The result code has three values: 0 for no hit, 1 for a hit, and
    // 2 when the point practically touches the face, as 2.0005 does. Callers that only test for
    // nonzero treat a touch as a hit.
    const SprtFace up = flatFace(0, 0, 1, 2, true, 0);
    Point<3, float> out(9, 9, 9);
    EXPECT_EQ(up.rayHit(out, {0.5f, -0.5f, 5.0f}, false), 1);
    EXPECT_FLOAT_EQ(out.z, 2.0f);
    EXPECT_EQ(out.x, 0.5f);
    EXPECT_EQ(up.rayHit(out, {0.5f, -0.5f, 2.0005f}, false), 2);
    EXPECT_EQ(up.rayHit(out, {0.5f, -0.5f, 1.0f}, false), 0) << "the face lies above";
    // The last argument lets the ray reach a face above its start: the same point at z 1 that just
    // missed now hits at z 2.
    EXPECT_EQ(up.rayHit(out, {0.5f, -0.5f, 1.0f}, true), 1);
    EXPECT_FLOAT_EQ(out.z, 2.0f);
    EXPECT_EQ(up.rayHit(out, {5.0f, 0.0f, 5.0f}, false), 0);
}

TEST_F(PivotBases, ProjectPointOntoATiltedFace)
{
    // These corners span the plane z = x, so (1, 0.5, 1) already lies on it and must come back
    // unchanged. In plan the triangle is x + y <= 2, which is why (1.9, 1.9) fails although it is
    // within the box.
    const SprtFace f({0, 0, 0}, {2, 0, 2}, {0, 2, 0});
    Point<3, float> out;
    ASSERT_TRUE(f.projectPoint(out, {1.0f, 0.5f, 1.0f}));
    EXPECT_NEAR(out.z, 1.0f, 1e-5);
    EXPECT_NEAR(out.x, 1.0f, 1e-5);
    EXPECT_TRUE(f.projectPoint(out, {0.0f, 1.0f, 0.0f})) << "a point on an edge counts";
    EXPECT_FALSE(f.projectPoint(out, {3.0f, 0.5f, 0.0f})) << "outside the box";
    EXPECT_FALSE(f.projectPoint(out, {0.5f, 0.5f, 2.1f})) << "above the box";
    EXPECT_FALSE(f.projectPoint(out, {1.9f, 1.9f, 0.0f})) << "inside the box, outside the triangle";
}

TEST_F(PivotBases, CrossSamples)
{
    // The side samples come in the order -x, +x, -y, +y. Around (1, 2) with radius 0.5 that gives
    // x 0.5 and 1.5, then y 1.5 and 2.5.
    std::vector<Point<3, float>> s;
    gf_crossSamples(s, {1, 2, 3}, 0.5f);
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[1].x, 0.5f);
    EXPECT_EQ(s[2].x, 1.5f);
    EXPECT_EQ(s[3].y, 1.5f);
    EXPECT_EQ(s[4].y, 2.5f);
    // A radius this small collapses to a single sample. The vector still held five points, so a
    // size of 1 also shows that the function replaces its output instead of appending to it.
    gf_crossSamples(s, {1, 2, 3}, 0.0009f);
    EXPECT_EQ(s.size(), 1u);
}

// A point on or just above an up face has material right below it: that face is its surface,
// however close (a point inside the part is a different matter: it sees the next face below).
TEST_F(PivotBases, CastDownTakesTheSurfaceThePointSitsOn)
{
    struct Case {
        float pointZ;
        bool withDeeper;
        float expected;
    };
    // An up face at 5.0; optionally a deeper one at 2.0.
    const Case cases[] = {{5.003f, true, 5.0f}, {5.003f, false, 5.0f}, {5.0f, true, 5.0f},
                          {5.2f, true, 5.0f},   {4.0f, true, 2.0f},    {4.0f, false, 0.0f}};
    // From 4.0 the face at 5.0 is overhead and must be ignored, so the cast falls to 2.0. Without
    // that deeper face it ends at 0, passing the down face at 1.0 on its way.
    for (const Case& c : cases) {
        std::vector<SprtFace> faces;
        addSquare(faces, 0, 0, 1, 5.0f, true);
        if (c.withDeeper)
            addSquare(faces, 0, 0, 2, 2.0f, true);
        addSquare(faces, 0, 0, 2, 1.0f, false); // facing down: never a base
        const Point<3, float> h = gf_castDown({0.2f, 0.3f, c.pointZ}, faces.data(), allIds(faces));
        EXPECT_FLOAT_EQ(h.z, c.expected) << c.pointZ << " " << c.withDeeper;
        EXPECT_EQ(h.x, 0.2f);
    }
}

// The column meets the highest surface under any of its samples: a narrow up face 0.03 below
// the point holds it (no column is needed, none runs through that face to the deeper one), and a
// ledge under a side sample only is the base even when the centre sees deeper.
TEST_F(PivotBases, FindBaseTakesTheHighestSurfaceUnderItsSamples)
{
    // The upper square reaches only 0.2 from the centre, so the side samples at 0.25 miss it and
    // see 1.0. The centre sample alone finds 4.97, and the highest result wins.
    std::vector<SprtFace> faces;
    addSquare(faces, 0, 0, 0.2f, 4.97f, true);
    addSquare(faces, 0, 0, 2.0f, 1.0f, true);
    const std::vector<int> ids = allIds(faces);
    const Point<3, float> top(0.0f, 0.0f, 5.0f);
    const Point<3, float> base = gf_findBase(top, faces.data(), ids, 0.25f);
    EXPECT_EQ(base.x, 0.0f);
    EXPECT_EQ(base.y, 0.0f);
    EXPECT_FLOAT_EQ(base.z, 4.97f);

    // The pivot samples at half the tip width (0.25 with defaults); its column is too short.
    TestPivot pivot;
    // Both top and flags are set before findBase, which takes its samples from the pivot instead
    // of from arguments. The gap left is 0.03, and columnLength reports that as exactly 0.
    pivot.top = top;
    pivot.flags = SprtPivot_::kGrid;
    pivot.findBase(faces.data(), ids);
    EXPECT_FLOAT_EQ(pivot.base.z, 4.97f);
    EXPECT_EQ(pivot.columnLength(), 0.0f);

    // A ledge at 3.0 beside the centre, under the +x sample only.
    std::vector<SprtFace> ledge;
    // The ledge covers x from 0.2 to 0.6, so it catches the sample at 0.25 but not the centre.
    // With radius 0 only the centre is sampled and the lower face at 1.0 is the answer.
    addSquare(ledge, 0.4f, 0, 0.2f, 3.0f, true);
    addSquare(ledge, 0, 0, 2.0f, 1.0f, true);
    EXPECT_FLOAT_EQ(gf_findBase(top, ledge.data(), allIds(ledge), 0.25f).z, 3.0f);
    EXPECT_FLOAT_EQ(gf_findBase(top, ledge.data(), allIds(ledge), 0.0f).z, 1.0f) << "the centre alone";
}

TEST_F(PivotBases, CastUpPicksTheFaceClosestToTheReference)
{
    std::vector<SprtFace> faces;
    addSquare(faces, 0, 0, 1, 5.0f, false);
    addSquare(faces, 0, 0, 1, 8.0f, false);
    addSquare(faces, 0, 0, 1, 6.0f, true); // facing up: ignored
    const std::vector<int> ids = allIds(faces);
    // The third argument is a height to compare with, not a limit: among the down faces at 5 and
    // 8, 7.9 picks 8 and 4.0 picks 5. The first face met on the way up is therefore not
    // necessarily the result.
    EXPECT_FLOAT_EQ(gf_castUp({0, 0, 0}, faces.data(), ids, 7.9f).z, 8.0f);
    EXPECT_FLOAT_EQ(gf_castUp({0, 0, 0}, faces.data(), ids, 4.0f).z, 5.0f);
    EXPECT_FLOAT_EQ(gf_castUp({3, 0, 0}, faces.data(), ids, 4.0f).z, 0.0f);
    // Measured from 7.0, the face at 8 is 1 away and the one at 5 is 2 away, so 8 wins. The up
    // face at 6 is just as near as 8 and would compete if facing were not checked.
    EXPECT_FLOAT_EQ(gf_findFaceAbove({0, 0, 0}, faces.data(), ids, 0.05f, 7.0f).z, 8.0f);
    const Point<3, float> none = gf_findFaceAbove({3, 0, 1}, faces.data(), ids, 0.05f, 7.0f);
    EXPECT_FLOAT_EQ(none.z, 1.0f) << "no face above: the point itself";
}

TEST_F(PivotBases, EndPoints)
{
    // Kind 0 is the upper end, 0.05 above the top. Kind 1 lies 0.95 below the top but never under
    // the base: with top 2.5 it would be 1.55, so the base at 2.0 is used. Kind 2 is the lower
    // end, which reaches 0.05 below a base on the part unless flag bit 0x01 fixes it.
    struct Case {
        float topZ, baseZ;
        uint8_t flags;
        int kind;
        float expected;
    };
    const Case cases[] = {
        {5.0f, 0.0f, 0x04, 2, 0.0f},  // on the platform: not -0.05
        {5.0f, 2.0f, 0x04, 2, 1.95f}, // on the part: reaches in by extend
        {5.0f, 2.0f, 0x05, 2, 2.0f},  // base fixed
        {2.5f, 2.0f, 0x04, 1, 2.0f},  // 0.5 mm column: the cone starts at the base
        {5.0f, 0.0f, 0x04, 1, 4.05f}, // 0.95 below the support point
        {5.0f, 0.0f, 0x04, 0, 5.05f},
    };
    for (const Case& c : cases) {
        TestPivot pivot;
        pivot.top = {1.0f, 2.0f, c.topZ};
        pivot.base = {1.0f, 2.0f, c.baseZ};
        pivot.flags = c.flags;
        const Point<3, float> p = pivot.endPoint(c.kind);
        EXPECT_FLOAT_EQ(p.z, c.expected) << "kind " << c.kind << " top " << c.topZ << " base " << c.baseZ;
        EXPECT_EQ(p.x, 1.0f);
    }
}

TEST_F(PivotBases, ColumnLengthAndShortOnPart)
{
    // A gap of 0.04 counts as no column at all, while 0.5 is returned as it is. With the base at 0
    // the column is 3 long and stands on the platform, so it is neither short nor on the part.
    TestPivot pivot;
    pivot.top = {0, 0, 3};
    pivot.base = {0, 0, 2.96f};
    EXPECT_EQ(pivot.columnLength(), 0.0f);
    pivot.base = {0, 0, 2.5f};
    EXPECT_FLOAT_EQ(pivot.columnLength(), 0.5f);
    EXPECT_TRUE(pivot.isShortOnPart());
    pivot.base = {0, 0, 0.0f};
    EXPECT_FALSE(pivot.isShortOnPart());
}

TEST_F(PivotBases, RebuildRemovesPivotsTooShortForAColumn)
{
    // Two of the four pivots must go: the first is only 0.9 tall and the third has flags 0. The
    // survivors move up in the list, so x = 2 becomes index 0 and x = 6 index 1. A live count of 2
    // proves that the removed ones were deleted, not just unlinked.
    TestRegion region;
    region.setFlags(SprtPivot_::kOutline);
    region.pivots.push_back(TestPivot::at({0, 0, 0.9f}, {0, 0, 0}, SprtPivot_::kOutline));
    region.pivots.push_back(TestPivot::at({2, 0, 4.0f}, {2, 0, 0}, SprtPivot_::kOutline));
    region.pivots.push_back(TestPivot::at({4, 0, 4.0f}, {4, 0, 0}, 0));
    region.pivots.push_back(TestPivot::at({6, 0, 1.0f}, {6, 0, 0}, SprtPivot_::kOutline));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    region.rebuildPivots(identity);
    ASSERT_EQ(region.pivots.size(), 2u);
    EXPECT_EQ(region.pivots[0]->top.x, 2.0f);
    EXPECT_EQ(region.pivots[1]->top.x, 6.0f) << "exactly the cone height is enough";
    EXPECT_EQ(livePivots(), 2);
    const bvk::Mesh3D& column = region.pivots[0]->column;
    ASSERT_TRUE(column.isPresent());
    // The column runs from the base at 0, with no reach below the platform, to 0.05 above the top:
    // 4.0 + 0.05 = 4.05.
    EXPECT_NEAR(column.box.z0, 0.0f, 1e-6);
    EXPECT_NEAR(column.box.z1, 4.05f, 1e-5);
    EXPECT_FLOAT_EQ(column.faces[0].normal.x * column.faces[0].normal.x +
                        column.faces[0].normal.y * column.faces[0].normal.y +
                        column.faces[0].normal.z * column.faces[0].normal.z,
                    1.0f);

    // A built column stays as it is; the frame moves new ones.
    const size_t faces = column.faces.size();
    // The translation sits in elements 12 to 14, here 10 along x. The existing column keeps x0 = 2
    // - 0.5 = 1.5 because a rebuild skips pivots that already have one.
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    region.rebuildPivots(shift);
    EXPECT_EQ(region.pivots[0]->column.faces.size(), faces);
    EXPECT_NEAR(region.pivots[0]->column.box.x0, 1.5f, 1e-5);
    // After reset the column is built anew from the same top, now moved by the frame: 2 + 10 - 0.5
    // = 11.5. The flags are set again because a rebuild removes pivots whose flags are 0.
    region.pivots[0]->reset();
    region.pivots[0]->flags = SprtPivot_::kOutline;
    region.rebuildPivots(shift);
    EXPECT_NEAR(region.pivots[0]->column.box.x0, 11.5f, 1e-5);
}

TEST_F(PivotBases, CollectClampsBelowThePlatformBeforeTheBoxTest)
{
    bvk::Primitive<3, 2, float> box;
    box.x0 = box.y0 = -5.0f;
    box.z0 = 0.0f;
    box.x1 = box.y1 = box.z1 = 5.0f;
    TestRegion region;
    param.rebar.edges = 6;
    region.setFlags(SprtPivot_::kOutline);
    // The region's meshKind is the slot that collect fills, which is why the column is expected in
    // out[1] and out[0] stays empty.
    ASSERT_EQ(region.meshKind, 1);
    TestPivot* pivot = TestPivot::at({0, 0, 3}, {0, 0, 0}, SprtPivot_::kOutline);
    // Two vertices lie at z -0.3, below the box floor at 0. They must be raised to 0 before the
    // box test, or this column would be rejected.
    bvk::TriangleSoup soup = {{{{0, 0, -0.3f}, {1, 0, -0.3f}, {0, 1, 2}}}};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    pivot->setColumnSoup(soup, identity);
    region.pivots.push_back(pivot);
    bvk::Mesh3D out[3];
    region.collect(out, box);
    ASSERT_TRUE(out[1].isPresent());
    EXPECT_FALSE(out[0].isPresent());
    for (const auto& v : out[1].vertices)
        EXPECT_GE(v.position.z, 0.0f);

    bvk::Mesh3D all;
    region.columnsMesh(all);
    EXPECT_EQ(all.faces.size(), 1u);
    EXPECT_EQ(all.box.z0, 0.0f);

    // Outside the box: nothing.
    box.x1 = 0.5f;
    // Only the vertex at x = 1 is now outside, yet the whole column is left out. A column has to
    // fit inside the box; overlapping it is not enough.
    bvk::Mesh3D none[3];
    region.collect(none, box);
    EXPECT_FALSE(none[1].isPresent());
    // A void pivot gives nothing.
    pivot->flags = 0;
    // The mesh still holds the triangle from the earlier call, so this also checks that
    // columnsMesh clears its output when there is nothing to add.
    region.columnsMesh(all);
    EXPECT_FALSE(all.isPresent());
}

TEST_F(PivotBases, SnapToFacesMovesTopsOntoTheClosestFaceAbove)
{
    TestPart part;
    addSquare(part.faces, 0, 0, 2, 5.0f, false);
    addSquare(part.faces, 0, 0, 2, 8.0f, false);
    std::vector<SprtPivot_*> pivots = {TestPivot::at({0.5f, 0.5f, 4.9f}, {}, 4),
                                       TestPivot::at({0.5f, 0.5f, 7.7f}, {}, 4),
                                       TestPivot::at({9.0f, 0.5f, 7.7f}, {}, 4)};
    // Each top's own height is only the reference for choosing a face; the search itself starts at
    // 0. So 7.7 goes to 8 rather than 5, and a pivot with no face above ends at 0 instead of
    // keeping 7.7.
    part.snapToFaces(pivots);
    EXPECT_FLOAT_EQ(pivots[0]->top.z, 5.0f);
    EXPECT_FLOAT_EQ(pivots[1]->top.z, 8.0f);
    EXPECT_FLOAT_EQ(pivots[2]->top.z, 0.0f) << "nothing above: lifted from 0 to nowhere";
    bvk::gf_disposeAllSprt(pivots);
}

// Builder passed to addAdjoinLine, which calls it once the bases are known. It allocates the
// region and gives up ownership: the part keeps it in freeRegions.
bvk::SprtRegion_* regionFromEnds(bvk::SprtPart_&, std::vector<OutlinePoint>& ends)
{
    TestRegion* region = new TestRegion;
    region->setFlags(SprtPivot_::kHand);
    // (top, base) pairs stand in the seed line: the base in the normal's place.
    for (const OutlinePoint& e : ends)
        region->pivots.push_back(TestPivot::at(e.position, e.normal, SprtPivot_::kHand));
    return region;
}

TEST_F(PivotBases, AdjoinLineStandsOnThePlatformOrNowhere)
{
    for (bool ledge : {false, true}) {
        TestPart part;
        addSquare(part.faces, 0, 0, 3, 6.0f, false);
        if (ledge) {
            addSquare(part.faces, 2, 0, 0.5f, 3.0f, true);
            // Each square adds two triangles, so the ceiling has ids 0 and 1 and the ledge 2 and
            // 3.
            part.upFaces = {2, 3};
        }
        std::vector<OutlinePoint> line = {{{0, 0, 5.9f}, {0, 0, -1}}, {{2, 0, 5.9f}, {0, 0, -1}}};
        // One base on the part refuses the whole line, even though the first seed could stand on
        // the platform. The line is emptied in both outcomes, so a caller that wants to retry
        // needs its own copy.
        const bool added = part.addAdjoinLine(line, &regionFromEnds);
        EXPECT_TRUE(line.empty());
        if (!ledge) {
            ASSERT_TRUE(added);
            ASSERT_EQ(part.freeRegions.size(), 1u);
            const auto& pivots = part.freeRegions[0]->pivots;
            ASSERT_EQ(pivots.size(), 2u);
            EXPECT_FLOAT_EQ(pivots[1]->top.z, 6.0f) << "lifted onto the face above";
            EXPECT_FLOAT_EQ(pivots[1]->base.z, 0.0f);
        } else {
            EXPECT_FALSE(added) << "the second base lies on the part";
            EXPECT_TRUE(part.freeRegions.empty());
        }
        part.clear();
    }
}

TEST_F(PivotBases, FindBasesAlongLeavesTheLineWhenABaseHangs)
{
    std::vector<SprtFace> faces;
    addSquare(faces, 2, 0, 0.5f, 3.0f, true);
    const std::vector<int> ids = allIds(faces);
    std::vector<OutlinePoint> line = {{{0, 0, 6}, {0, 0, -1}}, {{2, 0, 6}, {0, 0, -1}}};
    // The base under x = 2 is the ledge at 3.0, which counts as hanging. Refusal has to leave the
    // normals alone, because success overwrites them with the bases and the same line is used
    // again below.
    EXPECT_FALSE(findBasesAlong(line, faces.data(), ids, 0.0f, 1.0f));
    EXPECT_EQ(line[1].normal.z, -1.0f) << "unchanged";

    SprtSettings::instance().allowHanging = true;
    ASSERT_TRUE(findBasesAlong(line, faces.data(), ids, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(line[0].normal.z, 0.0f) << "the base takes the normal's place";
    EXPECT_FLOAT_EQ(line[1].normal.z, 3.0f);
    EXPECT_FLOAT_EQ(line[1].position.z, 6.0f);
}

} // namespace
