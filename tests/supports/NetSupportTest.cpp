// The net family: its parameter row, blocks, linking, reset, the inset outline, the walls as
// sheets and shells, and Analyse then Generate end to end on the overhang fixture.

#include "geometry/Math3D.h"
#include "params/NettyParam.h"
#include "params/BenchParam.h"
#include "scene/Bench3D.h"
#include "slicing/PartSlicer.h"
#include "supports/NetWalls.h"
#include "supports/NetsSprt3D.h"
#include "tests/supports/OverhangFixture.h"
#include "tests/supports/SolidCheck.h"
#include "tests/supports/SupportEndToEnd.h"
#include "tests/supports/SupportDoubles.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace bvk;
using namespace supports_test;

namespace {

// A placement that moves nothing, so expected coordinates can be read straight from the pivots.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Base of all net tests: a known parameter row in the generator and the automatic supports off.
// Tests that go through the generator change set and then call apply(); the change takes effect
// only with that call.
class NetTest : public SupportTest
{
protected:
    NettyParam set;

    void SetUp() override
    {
        // The base goes first here and last in TearDown, so the net state lives wholly inside the
        // shared support state.
        SupportTest::SetUp();
        SprtSettings::instance().gridSupports = false;
        SprtSettings::instance().edgeSupports = false;
        SprtSettings::instance().findLowest = false;
        set.rot_angle = 0.0f;
        set.space = 2.0f;
        set.rebar.size = 0.4f;
        set.rebar.cone = 0.5f;
        set.rebar.height = 1.0f;
        set.rebar.extend = 0.2f;
        apply();
    }
    void TearDown() override
    {
        // The generator is a single shared object; batches left in it would reach the next test.
        NetsSprt3D::instance()->clearAll();
        SprtSettings::instance().gridSupports = false;
        SprtSettings::instance().edgeSupports = false;
        SupportTest::TearDown();
    }
    // A refused set ends only this helper, as ASSERT_TRUE returns from the function it stands in.
    // The failure is recorded and the calling test goes on.
    void apply() { ASSERT_TRUE(NetsSprt3D::instance()->setSupportParam(&set)); }

    // A pivot with its base straight below it on the platform. The caller puts it into a region
    // and ends with region.clear(); no test deletes a pivot itself.
    static SprtNetsPivot* pivotAt(float x, float y, float top, uint8_t flags)
    {
        SprtNetsPivot* p = new SprtNetsPivot;
        p->top = {x, y, top};
        p->base = {x, y, 0.0f};
        p->flags = flags;
        return p;
    }
};

// A batch over a downward square w mm wide at z 5, its outline one closed ring.
class NetBatchTest : public NetTest
{
protected:
    // batch.faces points into this vector, so it must not grow while the batch is in use. Being
    // declared first, it also outlives the batch.
    std::vector<SprtFace> faces;
    SprtNetsBatch batch;

    void TearDown() override
    {
        batch.clear();
        NetTest::TearDown();
    }
    void squareBatch(float w)
    {
        // The batch is emptied before the faces it points into, which lets one test call this
        // several times.
        batch.clear();
        faces.clear();
        // Centre and half side are both w / 2, so the square runs from 0 to w on each axis.
        addSquare(faces, w * 0.5f, w * 0.5f, w * 0.5f, 5.0f, false);
        batch.faces = faces.data();
        batch.faceIds = allIds(faces);
        const Point<3, float> down{0, 0, -1};
        // The first corner is repeated at the end, which closes the ring.
        batch.outlines.push_back({{{0, 0, 5}, down}, {{w, 0, 5}, down}, {{w, w, 5}, down}, {{0, w, 5}, down},
                                  {{0, 0, 5}, down}});
        batch.box = {0, 0, 5, w, w, 5};
    }
};

TEST_F(NetTest, ParameterRowTurnsTheFrameAndRefusesOtherSets)
{
    set.rot_angle = 30.0f;
    set.space = 1.8f;
    set.grid.width = 0.4f;
    apply();
    const SupportContext& c = gf_supportContext();
    EXPECT_EQ(c.currentSupportParam, &NetsSprt3D::netsParam());
    // The row holds degrees and the frame radians: 30 becomes about 0.5236.
    EXPECT_FLOAT_EQ(c.frameAngle, 30.0f * 0.01745329252f);
    EXPECT_TRUE(c.twoSidedColumns);
    EXPECT_FLOAT_EQ(gf_supportParam().space, 1.8f);
    // Computed here from the same row, so the sizes published by setSupportParam have something
    // independent to match.
    NetRibSizes want;
    gf_computeRibSizes(want, set);
    EXPECT_EQ(gf_netRibSizes().levelPitch, want.levelPitch);
    EXPECT_EQ(gf_netRibSizes().ribHalfWidth, want.ribHalfWidth);

    // Refused: null and a set of another family; the current set stays, the columns stay
    // two-sided.
    gf_supportContext().twoSidedColumns = false;
    StickParam stick;
    // Differs from the 1.8 in use, so a refused set that was copied all the same would show.
    stick.space = 5.0f;
    EXPECT_FALSE(NetsSprt3D::instance()->setSupportParam(&stick));
    EXPECT_FALSE(NetsSprt3D::instance()->setSupportParam(nullptr));
    EXPECT_TRUE(c.twoSidedColumns);
    EXPECT_EQ(c.currentSupportParam, &NetsSprt3D::netsParam());
    EXPECT_FLOAT_EQ(gf_supportParam().space, 1.8f);
    EXPECT_FLOAT_EQ(NetsSprt3D::netsParam().rot_angle, 30.0f);
}

TEST_F(NetTest, SplitIntoBlocksOfSizeAndGap)
{
    set.grid.blok_size = 10000;
    set.grid.blok_gap = 200;
    std::list<Contour<2, int>> blocks;
    // Contours count in micrometres. The division drops its remainder, and the blocks then grow
    // beyond the requested 10000 to fill the width: 2 * 12400 + 200 = 25000.
    gf_splitIntoBlocks(blocks, squareContour(0, 0, 25000, 25000), set, 25000);
    // (25000 + 200) / 10200 = 2 per axis, pitch 12600, side 12400; i outer.
    const int want[4][4] = {
        {0, 0, 12400, 12400}, {0, 12600, 12400, 25000}, {12600, 0, 25000, 12400}, {12600, 12600, 25000, 25000}};
    ASSERT_EQ(blocks.size(), 4u);
    // The x index is the outer one, so the second block lies above the first and not beside it.
    int i = 0;
    for (const Contour<2, int>& b : blocks) {
        EXPECT_EQ(b.box.x0, want[i][0]) << i;
        EXPECT_EQ(b.box.y0, want[i][1]) << i;
        EXPECT_EQ(b.box.x1, want[i][2]) << i;
        EXPECT_EQ(b.box.y1, want[i][3]) << i;
        ++i;
    }
}

// The batch splits only when twice the block size is below its larger side.
TEST_F(NetBatchTest, BlocksOnlyForLargeBatches)
{
    // Twice 10000 is below 25000 but not below 20000, so a width of 20 mm stays whole. A block
    // size of zero or less turns splitting off.
    struct Case {
        float width;
        int blockSize;
        size_t blocks;
    } cases[] = {{25, 10000, 4}, {20, 10000, 1}, {25, 0, 1}, {25, -5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " mm, blocks of " << c.blockSize);
        set.grid.blok_size = c.blockSize;
        apply();
        squareBatch(c.width);
        std::list<Contour<2, int>> list;
        batch.prepareContours(list, true);
        EXPECT_EQ(list.size(), c.blocks);
        // Blocks replace the outlines by their own.
        EXPECT_EQ(batch.outlines.size(), c.blocks);
    }
}

// With blocks every grid pivot stands inside its block, none in a gap.
TEST_F(NetBatchTest, GridPivotsStayInsideTheirBlocks)
{
    set.grid.blok_size = 10000;
    set.space = 1.0f;
    apply();
    squareBatch(25);
    batch.buildInner();
    // Two blocks along each axis, as in the 25 mm split above.
    EXPECT_EQ(batch.blockCount, 4);
    ASSERT_EQ(batch.regions.size(), 4u);
    for (SprtRegion_* region : batch.regions) {
        EXPECT_EQ(region->flags, SprtPivot_::kGrid);
        ASSERT_FALSE(region->pivots.empty());
        for (SprtPivot_* p : region->pivots) {
            const float x = p->top.x, y = p->top.y;
            // The gap is the strip from 12.4 to 12.6 mm. The comparison is strict, so a pivot on a
            // block's border passes.
            EXPECT_FALSE(x > 12.4f && x < 12.6f) << x;
            EXPECT_FALSE(y > 12.4f && y < 12.6f) << y;
            EXPECT_NEAR(p->top.z, 5.0f, 1e-4f);
        }
    }
}

TEST_F(NetBatchTest, AcceptsPointByRectangleOrBlockContour)
{
    // A 10 mm square with a hole from 4 to 6 mm, wound the other way, and a separate triangle.
    // These are micrometres, while the tested points and the rectangle are in millimetres.
    Paths64 paths = {{{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}},
                     {{4000, 4000}, {4000, 6000}, {6000, 6000}, {6000, 4000}},
                     {{20000, 0}, {30000, 0}, {20000, 10000}}};
    batch.blockContour.fromPaths64(paths);
    const float rect[4] = {0, 0, 30, 10};
    // With one block the rectangle decides, with more the block contour does. Point (29, 9) shows
    // the difference: it is inside the rectangle but beyond the slanted side of the triangle,
    // where (x - 20) + y may reach 10 and here is 18. Holes do not count, so (5, 5) is accepted
    // both ways.
    struct Case {
        float x, y;
        int blocks;
        bool accepted;
    } cases[] = {
        {5, 5, 1, true},      // rectangle test
        {29, 9, 1, true},     // outside the contour, inside the rectangle
        {31, 5, 1, false},    //
        {5, 5, 2, true},      // in a hole of the block contour
        {21, 1, 2, true},     // in the second polygon
        {29, 9, 2, false},    // outside every outer loop
        {10, 10, 2, true},    // on the border
        {-0.5f, 5, 2, false}, // outside the box
    };
    for (const Case& c : cases) {
        batch.blockCount = c.blocks;
        const float xy[2] = {c.x, c.y};
        EXPECT_EQ(batch.acceptsPoint(xy, rect), c.accepted) << c.x << "," << c.y << " with " << c.blocks;
    }
}

TEST_F(NetTest, WallThicknessChoosesShellsOrSheets)
{
    // Kind 1 stands for closed shells, kind 2 for sheets. The limit of 0.001 mm itself still gives
    // sheets.
    struct Case {
        float thick;
        int meshKind;
    } cases[] = {{0.0f, 2}, {0.001f, 2}, {0.002f, 1}, {0.3f, 1}};
    for (const Case& c : cases) {
        set.grid.thick = c.thick;
        apply();
        SprtNetsRegion region;
        // setFlags picks the mesh kind from the current row, so it has to come after apply().
        region.setFlags(SprtPivot_::kGrid);
        EXPECT_EQ(region.meshKind, c.meshKind) << c.thick;
        EXPECT_EQ(region.flags, SprtPivot_::kGrid);
    }
}

TEST_F(NetTest, GridPivotsLinkWithinReach)
{
    set.space = 1.5f;
    apply();
    struct Case {
        // At a spacing of 1.5 a distance of 1.65, a tenth more, still links, while 1.7 does not.
        float distance;
        bool linked;
    } cases[] = {{1.6f, true}, {1.65f, true}, {1.7f, false}};
    for (const Case& c : cases) {
        SprtNetsRegion region;
        region.flags = SprtPivot_::kGrid;
        SprtNetsPivot* a = pivotAt(0, 0, 5, SprtPivot_::kGrid);
        SprtNetsPivot* b = pivotAt(c.distance, 0, 5, SprtPivot_::kGrid);
        region.pivots = {a, b};
        region.linkPivots();
        // Slots 0 and 1 hold the neighbours towards -x and +x, slots 2 and 3 those towards -y and
        // +y. A link is entered on both sides or not at all.
        EXPECT_EQ(a->neighbours[1] == b, c.linked) << c.distance;
        EXPECT_EQ(b->neighbours[0] == a, c.linked) << c.distance;
        EXPECT_EQ(a->neighbours[0], nullptr);
        EXPECT_EQ(a->neighbours[2], nullptr);
        EXPECT_EQ(a->neighbours[3], nullptr);
        region.clear();
    }
}

// The nearest +x candidate already holds another -x neighbour: no +x neighbour. Clearing a
// pivot takes it out of its neighbours.
TEST_F(NetTest, TakenCandidateLeavesTheSlotEmpty)
{
    set.space = 1.5f;
    apply();
    SprtNetsRegion region;
    region.flags = SprtPivot_::kGrid;
    SprtNetsPivot* a = pivotAt(0, 0, 5, SprtPivot_::kGrid);
    SprtNetsPivot* a2 = pivotAt(0, 0.1f, 5, SprtPivot_::kGrid);
    SprtNetsPivot* b = pivotAt(1, 0, 5, SprtPivot_::kGrid);
    // The order matters: a is linked before a2 and takes b's -x slot. a2 then finds b taken and
    // gets no +x neighbour.
    region.pivots = {a, a2, b};
    region.linkPivots();
    EXPECT_EQ(a->neighbours[1], b);
    EXPECT_EQ(b->neighbours[0], a);
    EXPECT_EQ(a2->neighbours[1], nullptr);
    EXPECT_EQ(a2->neighbours[2], a);
    EXPECT_EQ(a->neighbours[3], a2);

    // Clearing must undo the links from the other side too, or b and a2 would keep pointers to a
    // pivot that is no longer in use.
    a->clear();
    EXPECT_EQ(b->neighbours[0], nullptr);
    EXPECT_EQ(a2->neighbours[2], nullptr);
    region.clear();
}

// Lines chain in order; scan-line pivots of a grid link after the others.
TEST_F(NetTest, LinesChainAndScanPivotsLinkLast)
{
    SprtNetsRegion line;
    // An outline region links by list order and not by distance: these pivots stand 5 mm apart at
    // a spacing of 2 mm and are chained all the same.
    line.flags = SprtPivot_::kOutline | SprtPivot_::kHand;
    for (int i = 0; i < 3; ++i)
        line.pivots.push_back(pivotAt(float(i) * 5.0f, 0, 5, line.flags));
    line.linkPivots();
    auto at = [&](size_t i) { return static_cast<SprtNetsPivot*>(line.pivots[i]); };
    EXPECT_EQ(at(0)->neighbours[0], nullptr);
    EXPECT_EQ(at(0)->neighbours[1], at(1));
    EXPECT_EQ(at(1)->neighbours[0], at(0));
    EXPECT_EQ(at(1)->neighbours[1], at(2));
    EXPECT_EQ(at(2)->neighbours[1], nullptr);
    line.clear();

    // Linked first, the scan pivot would take c's -x slot; linked last, it finds it taken.
    set.space = 1.5f;
    apply();
    SprtNetsRegion grid;
    grid.flags = SprtPivot_::kGrid;
    // Placed first in the list and nearer to c than a is, 0.9 against 1.0 along x. Only the rule
    // that kCorner pivots link last can leave c to a.
    SprtNetsPivot* scan = pivotAt(0.1f, 0.05f, 5, SprtPivot_::kGrid | SprtPivot_::kCorner);
    SprtNetsPivot* a = pivotAt(0, 0, 5, SprtPivot_::kGrid);
    SprtNetsPivot* c = pivotAt(1, 0, 5, SprtPivot_::kGrid);
    grid.pivots = {scan, a, c};
    grid.linkPivots();
    EXPECT_EQ(a->neighbours[1], c);
    EXPECT_EQ(c->neighbours[0], a);
    EXPECT_EQ(scan->neighbours[1], nullptr);
    grid.clear();
}

TEST_F(NetTest, ResetClearsOnlyGridPivots)
{
    struct Case {
        uint8_t flags;
        bool cleared;
    } cases[] = {{SprtPivot_::kOutline, false}, {SprtPivot_::kHand, false}, {SprtPivot_::kGrid, true}};
    for (const Case& c : cases) {
        SprtNetsPivot p;
        p.top = {0, 0, 5};
        p.flags = c.flags;
        TriangleSoup soup;
        const float rebar[3] = {0.4f, 0.5f, 1.0f};
        gf_appendBlade(soup, {0, 0, 5}, {0, 0, 0}, {0, 1, 0}, rebar);
        // Gives the pivot a column, so that the test can tell whether reset() removed it.
        p.setColumnSoup(soup, kIdentity);
        // The result says whether the pivot was cleared. wasReset is set either way, so it does
        // not tell the two outcomes apart.
        EXPECT_EQ(p.reset(), c.cleared);
        EXPECT_TRUE(p.wasReset);
        EXPECT_EQ(p.column.faces.empty(), c.cleared);
        EXPECT_EQ(p.flags == 0, c.cleared);
    }
}

// An edge compensation of 0.3 pulls the outline in by 300 micrometres; the outline pivots are
// lifted back onto the faces above.
TEST_F(NetBatchTest, EdgeCompensationInsetsTheOutline)
{
    set.grid.offset = 0.3f;
    set.space = 1.0f;
    apply();
    // A 4 mm square inset by 0.3 leaves a ring from 0.3 to 3.7.
    squareBatch(4);
    batch.buildOutline();
    ASSERT_EQ(batch.guideLines.size(), 1u);
    for (const Point<2, float>& p : batch.guideLines.front()) {
        // The product of the distances to the nearest vertical and horizontal inset line is zero
        // as soon as one of them is. Point (0.3, 2) gives 0 * 1.7 = 0.
        EXPECT_NEAR(std::min(std::fabs(p.x - 0.3f), std::fabs(p.x - 3.7f)) *
                        std::min(std::fabs(p.y - 0.3f), std::fabs(p.y - 3.7f)),
                    0.0f, 1e-5f);
    }
    ASSERT_EQ(batch.regions.size(), 1u);
    const SprtRegion_* region = batch.regions.front();
    EXPECT_EQ(region->flags, SprtPivot_::kOutline);
    ASSERT_GE(region->pivots.size(), 4u);
    for (const SprtPivot_* p : region->pivots) {
        const float x = p->top.x, y = p->top.y;
        EXPECT_GE(x, 0.3f - 1e-3f);
        EXPECT_LE(x, 3.7f + 1e-3f);
        EXPECT_GE(y, 0.3f - 1e-3f);
        EXPECT_LE(y, 3.7f + 1e-3f);
        // Together with the range checks above, a small distance to one of the four lines puts the
        // pivot on the ring itself and not on the extension of a side.
        const float edge = std::min({std::fabs(x - 0.3f), std::fabs(x - 3.7f), std::fabs(y - 0.3f), std::fabs(y - 3.7f)});
        EXPECT_LT(edge, 1e-3f) << x << "," << y;
        EXPECT_NEAR(p->top.z, 5.0f, 1e-4f);
    }
    // Chained along the line.
    const SprtNetsPivot* first = static_cast<const SprtNetsPivot*>(region->pivots[0]);
    EXPECT_EQ(first->neighbours[1], region->pivots[1]);
}

// A 3 x 2 grid on the platform: walls join every neighbour pair, so only the first pivot keeps
// a column of its own. Sheets have no degenerate triangle; shells close, shell by shell.
TEST_F(NetTest, WallsAsSheetsAndShells)
{
    const Primitive<3, 2, float> box{-50, -50, -50, 50, 50, 50};
    // No thickness gives sheets; 0.002 lies just above the limit for shells, and 0.1 is well above
    // it.
    for (float thick : {0.0f, 0.002f, 0.1f}) {
        SCOPED_TRACE(thick);
        set.grid.thick = thick;
        apply();
        SprtNetsRegion region;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i)
                region.pivots.push_back(pivotAt(float(i) * 2.0f, float(j) * 2.0f, 6.0f, SprtPivot_::kGrid));
        // The order of the three calls counts: the flags decide how pivots link and which mesh
        // kind is used, and rebuildPivots puts walls only between linked pivots.
        region.setFlags(SprtPivot_::kGrid);
        region.linkPivots();
        region.rebuildPivots(kIdentity);
        ASSERT_EQ(region.pivots.size(), 6u);
        int own = 0;
        for (const SprtPivot_* p : region.pivots)
            own += static_cast<const SprtNetsPivot*>(p)->ownColumn ? 1 : 0;
        EXPECT_EQ(own, 1);
        Mesh3D out[3];
        region.collect(out, box);
        // collect() sorts by mesh kind, so shells arrive in slot 1 and sheets in slot 2.
        const Mesh3D& mesh = out[thick > 0.001f ? 1 : 2];
        ASSERT_FALSE(mesh.faces.empty());
        if (thick > 0.001f) {
            EXPECT_TRUE(isClosedOutward(mesh));
        } else {
            for (size_t f = 0; f < mesh.faces.size(); ++f) {
                const auto& face = mesh.faces[f];
                EXPECT_GT(gf_triangleArea3f(mesh.vertices[face.corners[0]].position, mesh.vertices[face.corners[1]].position,
                                            mesh.vertices[face.corners[2]].position),
                          1e-7f)
                    << f;
            }
        }
        // A box the walls do not fit in: the shells are left out whole.
        Mesh3D small[3];
        // This box ends at z 3 while the walls reach z 6. A shell cut at the border would be open,
        // so it must be missing entirely.
        region.collect(small, Primitive<3, 2, float>{-50, -50, -50, 50, 50, 3});
        if (thick > 0.001f)
            EXPECT_TRUE(small[1].faces.empty());
        region.clear();
    }
}

// A lone pivot gets a column of its own; with blades on, a line pivot a blade across the line.
TEST_F(NetTest, OwnColumnsAndBlades)
{
    set.grid.edge_rib = true;
    set.rebar.size = 2.5f; // the line's pivots stand closer: one quad each
    apply();
    SprtNetsRegion lone;
    // Without a neighbour there is no wall to carry this pivot, so it needs a column itself.
    lone.pivots.push_back(pivotAt(0, 0, 6, SprtPivot_::kGrid));
    lone.setFlags(SprtPivot_::kGrid);
    lone.linkPivots();
    lone.rebuildPivots(kIdentity);
    ASSERT_EQ(lone.pivots.size(), 1u);
    const Mesh3D& column = lone.pivots[0]->column;
    ASSERT_FALSE(column.faces.empty());
    float top = -1e9f, bottom = 1e9f;
    for (const auto& v : column.vertices) {
        top = std::max(top, v.position.z);
        bottom = std::min(bottom, v.position.z);
    }
    // The column runs past the pivot by the rebar's extend, to 6.2 here, and stands on the
    // platform at 0.
    EXPECT_NEAR(top, 6.0f + gf_supportParam().rebar.extend, 1e-4f);
    EXPECT_NEAR(bottom, 0.0f, 1e-4f);
    lone.clear();

    SprtNetsRegion line;
    line.setFlags(SprtPivot_::kOutline);
    // The line runs along x, so a blade across it keeps a single x, that of its pivot.
    line.pivots = {pivotAt(0, 0, 6, SprtPivot_::kOutline), pivotAt(2, 0, 6, SprtPivot_::kOutline)};
    line.linkPivots();
    line.rebuildPivots(kIdentity);
    ASSERT_EQ(line.pivots.size(), 2u);
    // The second pivot: no wall of its own, only the blade across x (in the y, z plane).
    const Mesh3D& blade = line.pivots[1]->column;
    // One quad is two triangles, and two-sided columns have each of them twice.
    ASSERT_EQ(blade.faces.size(), 4u);
    for (const auto& v : blade.vertices)
        EXPECT_NEAR(v.position.x, 2.0f, 1e-5f);
    // A second rebuild keeps the columns: no second blade.
    line.rebuildPivots(kIdentity);
    EXPECT_EQ(line.pivots[1]->column.faces.size(), 4u);
    line.clear();
}

// Hand points: a lone pivot is a hand region; a line of points becomes one chained line
// region whose pivots are joined by walls.
TEST_F(NetTest, HandPointsAndLines)
{
    SprtNetsPart object;
    // A downward face from 0 to 10 mm on both axes at z 6, for the hand points to sit under.
    addSquare(object.faces, 5, 5, 5, 6, false);
    ASSERT_TRUE(object.addPivotAt({2, 2, 6}, {0, 0, -1}));
    ASSERT_EQ(object.freeRegions.size(), 1u);
    const SprtNetsRegion* single = static_cast<const SprtNetsRegion*>(object.freeRegions[0]);
    EXPECT_EQ(single->flags, SprtPivot_::kHand);
    EXPECT_FALSE(single->isLine);
    ASSERT_EQ(single->pivots.size(), 1u);
    EXPECT_NEAR(single->pivots[0]->top.z, 6.0f, 1e-4f);
    EXPECT_FALSE(single->pivots[0]->column.faces.empty()); // its own column

    // Six millimetres along x at a spacing of 2 make three steps, hence at least four pivots.
    std::vector<OutlinePoint> path = {{{1, 8, 6}, {0, 0, -1}}, {{7, 8, 6}, {0, 0, -1}}};
    ASSERT_TRUE(object.addPivotsAlong(path));
    ASSERT_EQ(object.freeRegions.size(), 2u);
    const SprtNetsRegion* line = static_cast<const SprtNetsRegion*>(object.freeRegions[1]);
    EXPECT_EQ(line->flags, SprtPivot_::kHand | SprtPivot_::kOutline);
    EXPECT_TRUE(line->isLine);
    ASSERT_GE(line->pivots.size(), 4u);
    for (size_t i = 0; i + 1 < line->pivots.size(); ++i) {
        const SprtNetsPivot* p = static_cast<const SprtNetsPivot*>(line->pivots[i]);
        EXPECT_EQ(p->neighbours[1], line->pivots[i + 1]);
        EXPECT_FALSE(p->column.faces.empty()) << i; // the wall to the next pivot
        // The wall from the pivot before already holds this one.
        EXPECT_FALSE(static_cast<const SprtNetsPivot*>(line->pivots[i + 1])->ownColumn);
    }
    // One point is no line.
    std::vector<OutlinePoint> lone = {{{3, 3, 6}, {0, 0, -1}}};
    // The refused path must not leave an empty region behind, so the count stays at two.
    EXPECT_FALSE(object.addPivotsAlong(lone));
    EXPECT_EQ(object.freeRegions.size(), 2u);
    object.clear();
}

// Runs the whole way: a part is stored, analysed into batches of pivots, and these are turned into
// support parts or compared as bytes. SetUp replaces several global settings, and TearDown puts
// back the platform and the thread count.
class NetEndToEnd : public NetTest
{
protected:
    StoredParts parts;
    // Refers into parts, so it has to be declared after it.
    std::vector<uint16_t>& made = parts.made;
    uint8_t savedThreads = 0;
    BenchParam bench;
    const BenchParam* savedBench = nullptr;

    void SetUp() override
    {
        // Has to come first, because it switches off the grid and edge supports that are switched
        // on below.
        NetTest::SetUp();
        // A 200 mm platform: the fixture is wider than the box used without one.
        bench.sizeX = bench.sizeY = 200.0f;
        bench.sizeZ = 100.0f;
        bench.numX = bench.numY = 1;
        savedBench = currentBenchParam;
        // The global now points to a member of this fixture. TearDown must restore it before the
        // fixture is destroyed.
        currentBenchParam = &bench;
        savedThreads = SynchMP::instance()->threadCount;
        SprtSettings::instance().gridSupports = true;
        SprtSettings::instance().edgeSupports = true;
        SprtSettings::instance().sharedSupports = false;
        gf_setMeshLayerSlicer(sliceMeshLayers);
    }
    void TearDown() override
    {
        // The supports go before the parts they were built from.
        NetsSprt3D::instance()->clearAll();
        parts.removeAll();
        SynchMP::instance()->threadCount = savedThreads;
        gf_setMeshLayerSlicer(nullptr);
        currentBenchParam = savedBench;
        NetTest::TearDown();
    }
    Part3D* addFixture()
    {
        TriangleSoup soup;
        overhangFixture(soup);
        Mesh3D mesh;
        mesh.fromTriangleSoup(soup);
        return parts.add(std::move(mesh), kIdentity, QStringLiteral("fixture.stl"));
    }
    void analyse() { parts.analyse(NetsSprt3D::instance()); }
    std::string designBytes() { return StoredParts::designBytes(NetsSprt3D::instance(), 100.0f); }
};

TEST_F(NetEndToEnd, AnalyseThenGenerateGivesWallPartsUnderTheOwner)
{
    set.rot_angle = 30.0f;
    set.grid.edge_rib = true;
    apply();
    Part3D* owner = addFixture();
    analyse();
    NetsSprt3D* gen = NetsSprt3D::instance();
    ASSERT_EQ(gen->supportMap.size(), 1u);
    size_t linked = 0, pivots = 0;
    for (SprtBatch_* batch : gen->supportMap.begin()->second->batches)
        for (SprtRegion_* region : batch->regions)
            for (SprtPivot_* pivot : region->pivots) {
                ++pivots;
                const SprtNetsPivot* p = static_cast<const SprtNetsPivot*>(pivot);
                // Looks only towards +x and +y, so a pivot whose links all point the other way is
                // not counted.
                linked += (p->neighbours[1] != nullptr || p->neighbours[3] != nullptr) ? 1 : 0;
            }
    EXPECT_GT(pivots, 20u);
    EXPECT_GT(linked, 10u);

    ASSERT_TRUE(gen->createSupportParts(nullptr));
    ASSERT_FALSE(owner->childs.empty());
    for (uint16_t child : owner->childs) {
        const Part3D* support = PartsManager::findPart(child);
        ASSERT_NE(support, nullptr);
        // The generator made this part, not addFixture(), so its id is entered by hand for
        // removeAll() in TearDown.
        made.insert(made.begin(), support->id);
        EXPECT_EQ(support->tag, 0); // sheets
        EXPECT_EQ(support->name, QStringLiteral("s_") + owner->fileName(true));
        ASSERT_NE(support->entry, nullptr);
        EXPECT_FALSE(support->entry->mesh.faces.empty());
        // Supports may touch the platform but not reach below it.
        for (const auto& v : support->entry->mesh.vertices)
            EXPECT_GE(v.position.z, 0.0f);
    }
    // Generating uses up the analysis, so another run has to analyse again first.
    EXPECT_TRUE(gen->supportMap.empty());
}

// Walls of some thickness come out as shells (mesh type 1), every one of them closed.
TEST_F(NetEndToEnd, ThickWallsGiveClosedShells)
{
    // Above the 0.001 limit, so the parts carry tag 1 where the test before expects 0.
    set.grid.thick = 0.05f;
    set.grid.edge_rib = true;
    apply();
    Part3D* owner = addFixture();
    analyse();
    ASSERT_TRUE(NetsSprt3D::instance()->createSupportParts(nullptr));
    ASSERT_FALSE(owner->childs.empty());
    for (uint16_t child : owner->childs) {
        const Part3D* support = PartsManager::findPart(child);
        ASSERT_NE(support, nullptr);
        made.insert(made.begin(), support->id);
        EXPECT_EQ(support->tag, 1);
        ASSERT_NE(support->entry, nullptr);
        EXPECT_TRUE(isClosedOutward(support->entry->mesh));
    }
}

TEST_F(NetEndToEnd, SameWallsOnOneAndEightThreads)
{
    for (float thick : {0.0f, 0.1f}) {
        SCOPED_TRACE(thick);
        set.grid.thick = thick;
        set.grid.edge_rib = true;
        apply();
        // The part stays in the store between the rounds, so both thicknesses are analysed on the
        // same single fixture.
        if (parts.list.empty())
            addFixture();
        SynchMP::instance()->threadCount = 1;
        analyse();
        const std::string want = designBytes();
        // Two empty results would match each other and prove nothing.
        ASSERT_FALSE(want.empty());
        SynchMP::instance()->threadCount = 8;
        // Repeated because an order that depends on thread timing need not show up in a single
        // run.
        for (int run = 0; run < 2; ++run) {
            analyse();
            ASSERT_EQ(designBytes(), want) << run;
        }
    }
}

} // namespace
