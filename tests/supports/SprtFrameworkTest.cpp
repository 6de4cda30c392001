/*
 * Checks the small rules that the support code rests on: minimum tip area, mesh kind, borders,
 * face normals and boxes, visibility, ownership, the rotated support frame and rebuilding. Inputs
 * travel mostly through shared state: the tests write to param, SprtSettings::instance() or
 * gf_supportContext(), then ask a region, batch, part or free function for its result. Order
 * matters there, as a frame or a region's mesh kind is worked out from the values in place at that
 * moment. Faces and point tests take their input directly instead.
 */
#include "SupportDoubles.h"

#include "geometry/Math3D.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

using namespace supports_test;
using bvk::Point;
using bvk::SprtPivot_;

namespace {

// The empty body gives these tests a suite name of their own; set-up and tear-down come from
// SupportTest.
class SprtFramework : public SupportTest
{
};

TEST_F(SprtFramework, MinAreaIsTheLargerOfAreaAndHalfTipSquared)
{
    struct Case {
        float size, cone, area, expected;
    };
    // The tip is size * cone. In the first row it is 0.5, half of that is 0.25 and its square
    // 0.0625, so the area 0.1 wins; in the second the tip is 1.0 and 0.5 squared, 0.25, wins. An
    // area of 0 still leaves the tip's 0.0625 as a lower bound.
    const Case cases[] = {{1.0f, 0.5f, 0.1f, 0.1f}, {2.0f, 0.5f, 0.1f, 0.25f}, {1.0f, 0.5f, 0.0f, 0.0625f}};
    // One batch serves all rows, so minArea() has to read the parameters on each call and not keep
    // them from construction.
    TestBatch batch;
    for (const Case& c : cases) {
        param.rebar.size = c.size;
        param.rebar.cone = c.cone;
        param.area = c.area;
        EXPECT_FLOAT_EQ(batch.minArea(), c.expected) << c.size << " " << c.area;
    }
}

TEST_F(SprtFramework, MeshKindFollowsEdgesAndSolid)
{
    struct Case {
        int16_t edges;
        bool solid;
        int kind;
    };
    // Two edges give kind 2 and four edges kind 0, solid or not; solid matters only in the
    // six-edge rows, where hollow is 1 and solid is 0.
    const Case cases[] = {{2, false, 2}, {2, true, 2}, {4, false, 0}, {4, true, 0}, {6, false, 1}, {6, true, 0}};
    for (const Case& c : cases) {
        param.rebar.edges = c.edges;
        param.solid = c.solid;
        // Made anew after edges and solid are written, so that meshKind comes from this row's
        // values and the first check sees the flags of an untouched region.
        TestRegion region;
        EXPECT_EQ(region.flags, SprtPivot_::kGrid) << "a new region is a grid region";
        region.setFlags(SprtPivot_::kOutline);
        EXPECT_EQ(region.flags, SprtPivot_::kOutline);
        EXPECT_EQ(region.meshKind, c.kind) << "edges " << c.edges << " solid " << c.solid;
    }
}

TEST_F(SprtFramework, AcceptsPointIncludesTheBorder)
{
    TestBatch batch;
    // Ordered x0, y0, x1, y1: the corner (2, 1) is accepted, while y 1.001 is already out, so the
    // border counts as inside without a tolerance that wide.
    const float rect[4] = {0.0f, 0.0f, 2.0f, 1.0f};
    struct Case {
        float x, y;
        bool in;
    };
    const Case cases[] = {{0.0f, 0.0f, true},  {2.0f, 1.0f, true},   {1.0f, 0.5f, true},
                          {2.0f, 0.5f, true},  {-0.001f, 0.5f, false}, {1.0f, 1.001f, false}};
    for (const Case& c : cases) {
        const float xy[2] = {c.x, c.y};
        EXPECT_EQ(batch.acceptsPoint(xy, rect), c.in) << c.x << ", " << c.y;
    }
}

TEST_F(SprtFramework, FaceNormalAndBox)
{
    // Counter-clockwise seen from above: (2, 0, 0) x (0, 2, 0) is (0, 0, 4), which normalises to z
    // 1.
    const bvk::SprtFace up({0, 0, 1}, {2, 0, 1}, {0, 2, 1});
    EXPECT_FLOAT_EQ(up.normal().z, 1.0f);
    EXPECT_TRUE(up.isUp());
    // The box is 0.05 wider than the corners on each side, so even this flat face at z 1 gets a
    // height, from 0.95 to 1.05.
    EXPECT_FLOAT_EQ(up.box().x0, -0.05f);
    EXPECT_FLOAT_EQ(up.box().x1, 2.05f);
    EXPECT_FLOAT_EQ(up.box().z0, 0.95f);
    EXPECT_FLOAT_EQ(up.box().z1, 1.05f);

    // Three equal corners: zero normal, so neither an up face nor an overhang.
    const bvk::SprtFace point({1, 2, 3}, {1, 2, 3}, {1, 2, 3});
    // Exact zeros matter: dividing by the zero length would give NaN instead.
    EXPECT_EQ(point.normal().x, 0.0f);
    EXPECT_EQ(point.normal().y, 0.0f);
    EXPECT_EQ(point.normal().z, 0.0f);
    EXPECT_FALSE(point.isUp());
    EXPECT_FALSE(point.normal().z < param.negSinAngle());
    EXPECT_FLOAT_EQ(point.box().x0, 0.95f);
    EXPECT_FLOAT_EQ(point.box().z1, 3.05f);

    // A tiny face keeps its unnormalised normal.
    const bvk::SprtFace tiny({0, 0, 0}, {1e-4f, 0, 0}, {0, 1e-4f, 0});
    // The cross product of the two 1e-4 edges is 1e-8 in z; had it been normalised, z would be 1.
    EXPECT_LT(tiny.normal().z, 1e-6f);
    EXPECT_GT(tiny.normal().z, 0.0f);
}

// The box made from the corners on each call is bit for bit the one the general box code gives:
// non-finite corners left out, a face with no finite x corner a tiny box about the origin.
TEST_F(SprtFramework, FaceBoxMatchesTheCornersBox)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The rows go from ordinary corners and mixed magnitudes to one NaN in each corner, infinities
    // that leave one finite corner, no finite x, nothing finite at all, and no finite y.
    const bvk::Point<3, float> cases[][3] = {
        {{0, 0, 1}, {2, 0, 1}, {0, 2, 1}},
        {{-3.25f, 7.5f, 0.1f}, {1e6f, -2e-7f, 40.0f}, {0.3f, 0.7f, -0.2f}},
        {{nan, 1, 2}, {3, nan, 4}, {5, 6, nan}},
        {{1, 2, 3}, {inf, 2, 3}, {1, -inf, 3}},
        {{nan, 1, 2}, {nan, 3, 4}, {nan, 5, 6}},
        {{nan, nan, nan}, {nan, nan, nan}, {nan, nan, nan}},
        {{1, nan, 2}, {3, nan, 4}, {5, nan, 6}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const bvk::Point<3, float>* p = cases[i];
        bvk::Primitive<3, 2, float> want;
        // The reference must start from the empty box, or extend() would take in whatever the
        // bounds held before.
        want.reset();
        for (int k = 0; k < 3; ++k)
            want.extend(p[k]);
        gf_growSprtBox(want, 0.05f);
        const bvk::Primitive<3, 2, float> got = bvk::SprtFace(p[0], p[1], p[2]).box();
        // Compared as bytes, because == would let -0 pass for 0 and would reject two equal NaNs.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0) << i;
    }
}

TEST_F(SprtFramework, RegionVisibilityFollowsFlagsAndSwitches)
{
    struct Case {
        uint8_t flags;
        bool grid, edge, visible;
    };
    // Flag 0x10 shows whatever the switches say, 0x20 follows the grid switch and 0x04 the edge
    // switch. In the last four rows the two switches are opposite, so reading the wrong one fails.
    const Case cases[] = {{0x10, false, false, true}, {0x10, true, true, true},   {0x20, false, true, false},
                          {0x20, true, false, true},  {0x04, true, false, false}, {0x04, false, true, true}};
    for (const Case& c : cases) {
        SprtSettings::instance().showGridPivots = c.grid;
        SprtSettings::instance().showEdgePivots = c.edge;
        TestRegion region;
        region.setFlags(c.flags);
        EXPECT_EQ(region.isVisible(), c.visible) << int(c.flags) << " " << c.grid << " " << c.edge;
    }
}

TEST_F(SprtFramework, OwnedObjectsAreFreedOnceByClearOrDelete)
{
    // The first round empties the part before deleting it, the second leaves all the freeing to
    // the destructor.
    for (bool clearFirst : {true, false}) {
        TestPart* part = new TestPart;
        for (int b = 0; b < 2; ++b) {
            // newBatch() hands back a batch that the part owns only once it is pushed into
            // batches; from there the part frees it with its regions and their pivots, and the
            // test deletes none of them.
            bvk::SprtBatch_* batch = part->newBatch();
            for (int r = 0; r < 2; ++r) {
                TestRegion* region = new TestRegion;
                for (int p = 0; p < 3; ++p)
                    region->pivots.push_back(TestPivot::at({0, 0, 3}, {0, 0, 0}, SprtPivot_::kGrid));
                batch->regions.push_back(region);
            }
            part->batches.push_back(batch);
        }
        part->addPivotAt({1, 1, 2}, {0, 0, -1});
        part->faces.push_back(bvk::SprtFace({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
        part->upFaces.push_back(0);
        part->handPoints.push_back({1, 1, 2});
        // 2 batches of 2 regions with 3 pivots make 12 pivots and 4 regions; addPivotAt() adds one
        // more pivot in a free region of its own, hence 13 and 5.
        EXPECT_EQ(livePivots(), 13);
        EXPECT_EQ(liveRegions(), 5);
        EXPECT_EQ(liveBatches(), 2);
        if (clearFirst) {
            part->clear();
            EXPECT_TRUE(part->faces.empty() && part->upFaces.empty() && part->handPoints.empty());
            EXPECT_TRUE(part->batches.empty() && part->freeRegions.empty());
            EXPECT_EQ(livePivots(), 0);
        }
        // After clear() the destructor must find nothing left, as a second free would move the
        // counts off zero.
        delete part;
        EXPECT_EQ(livePivots(), 0);
        EXPECT_EQ(liveRegions(), 0);
        EXPECT_EQ(liveBatches(), 0);
    }
}

TEST_F(SprtFramework, NewSupportObjectHasAnEmptyFootprint)
{
    TestPart part;
    EXPECT_EQ(part.footprint.flag, 1);
    EXPECT_TRUE(part.footprint.box.isEmpty());
    // An empty box is stored inverted, its lower bound far above its upper one.
    EXPECT_EQ(part.footprint.box.x0, 268435465);
    EXPECT_EQ(part.footprint.box.x1, -268435455);
    TestBatch batch;
    EXPECT_TRUE(batch.box.isEmpty());
}

TEST_F(SprtFramework, SupportFrameRotatesAboutItsCentre)
{
    // The angle has to be set before setSupportFrame(), which builds the matrix from it. A quarter
    // turn about (10, 0) takes (20, 0), 10 to the right of the centre, to (10, 10), 10 above it.
    gf_supportContext().frameAngle = float(M_PI / 2);
    setSupportFrame({10.0f, 0.0f});
    const Point<3, float> p = gf_transformPoint4(gf_supportContext().frame, {20.0f, 0.0f, 3.0f});
    EXPECT_NEAR(p.x, 10.0f, 1e-4);
    EXPECT_NEAR(p.y, 10.0f, 1e-4);
    EXPECT_NEAR(p.z, 3.0f, 1e-6);

    // A part matrix brought into the frame undoes the rotation.
    float part[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    float inFrame[16];
    toSupportFrame(inFrame, part);
    // The part's own matrix shifts (5, 10) by 5 to (10, 10), and the inverse frame turns that back
    // to (20, 0).
    const Point<3, float> q = gf_transformPoint4(inFrame, {5.0f, 10.0f, 0.0f});
    EXPECT_NEAR(q.x, 20.0f, 1e-4);
    EXPECT_NEAR(q.y, 0.0f, 1e-4);
    const Point<3, float> back = gf_transformPoint4(gf_supportContext().frame, q);
    EXPECT_NEAR(back.x, 10.0f, 1e-4);
    EXPECT_NEAR(back.y, 10.0f, 1e-4);

    // This is the inverse turn alone, for directions: x goes to -y, and the centre (10, 0) adds no
    // shift.
    float turn[16];
    supportFrameRotation(turn);
    const Point<3, float> d = gf_transformPoint4(turn, {1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(d.x, 0.0f, 1e-6);
    EXPECT_NEAR(d.y, -1.0f, 1e-6);
}

TEST_F(SprtFramework, TinyFrameAngleIsTheIdentity)
{
    // An angle this small counts as none, so the frame is the exact identity and the centre leaves
    // no trace in it.
    gf_supportContext().frameAngle = 0.0005f;
    setSupportFrame({10.0f, 5.0f});
    EXPECT_TRUE(gf_isIdentity4(gf_supportContext().frame));
    float turn[16];
    supportFrameRotation(turn);
    EXPECT_TRUE(gf_isIdentity4(turn));
    const float part[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    float inFrame[16];
    // The part matrix must come through unchanged to the last bit, hence the exact comparison.
    toSupportFrame(inFrame, part);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(inFrame[k], part[k]);
}

TEST_F(SprtFramework, WithoutACurrentSetTheDefaultsAreRead)
{
    // Having no current set is a valid state, not an error: gf_supportParam() then falls back to
    // default values.
    gf_supportContext().currentSupportParam = nullptr;
    EXPECT_FLOAT_EQ(gf_supportParam().rebar.height, 1.0f);
    EXPECT_FLOAT_EQ(gf_supportParam().space, 1.5f);
}

TEST_F(SprtFramework, RebuildReaddsHandPointsAndDropsEmptyFreeRegions)
{
    TestPart part;
    // Owned by the part once pushed; rebuild() deletes it, so the pointer must not be used after
    // that call.
    TestRegion* empty = new TestRegion;
    part.freeRegions.push_back(empty);
    bvk::SprtBatch_* batch = part.newBatch();
    TestRegion* region = new TestRegion;
    region->setFlags(SprtPivot_::kOutline);
    region->pivots.push_back(TestPivot::at({0, 0, 5}, {0, 0, 0}, SprtPivot_::kOutline));
    region->pivots.push_back(TestPivot::at({1, 0, 0.5f}, {1, 0, 0}, SprtPivot_::kOutline));
    batch->regions.push_back(region);
    part.batches.push_back(batch);
    // Only the point is stored here; it is rebuild() that turns it into a free region with the
    // hand flag.
    part.handPoints.push_back({3, 3, 4});

    part.rebuild();
    ASSERT_EQ(region->pivots.size(), 1u) << "the 0.5 mm pivot is too short for a column";
    EXPECT_TRUE(region->pivots[0]->column.isPresent());
    ASSERT_EQ(part.freeRegions.size(), 1u) << "the empty free region is deleted";
    EXPECT_EQ(part.freeRegions[0]->flags, SprtPivot_::kHand);
    EXPECT_FLOAT_EQ(part.freeRegions[0]->pivots[0]->top.z, 4.0f);

    // Batch regions first, then free regions, into their mesh kinds.
    part.freeRegions[0]->rebuildPivots(gf_supportContext().frame);
    // Forced to another kind than the batch region's 0, so that each region lands in a mesh of its
    // own and out[1] stays empty.
    part.freeRegions[0]->meshKind = 2;
    bvk::Mesh3D out[3];
    bvk::Primitive<3, 2, float> box;
    box.x0 = box.y0 = box.z0 = -10;
    box.x1 = box.y1 = box.z1 = 10;
    part.collectGeometry(out, box);
    EXPECT_TRUE(out[0].isPresent());
    EXPECT_FALSE(out[1].isPresent());
    EXPECT_TRUE(out[2].isPresent());
    part.clear();
}

} // namespace
