// The stick family: its parameter row and templates, the column shapes, the outline and layer
// steps, and Analyse then Generate end to end on floating boxes.

#include "foundation/TaskRunners.h"
#include "scene/PartsManager.h"
#include "slicing/PartSlicer.h"
#include "supports/StickSprt3D.h"
#include "tests/scene/PlacedPart.h"
#include "tests/supports/SolidCheck.h"
#include "tests/supports/SupportEndToEnd.h"
#include "tests/supports/SupportScenes.h"
#include "tests/supports/SupportDoubles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace bvk;
using namespace supports_test;

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The generator's own parameter set made current from a stick set edited by the test.
class StickTest : public SupportTest
{
protected:
    // Editing this set alone changes nothing; the generator sees it after apply().
    StickParam set;

    // These switches are shared by the whole process, so they are put in a known state before the
    // default set is applied. Fixtures that need grid or edge supports turn them on again after
    // this.
    void SetUp() override
    {
        SupportTest::SetUp();
        SprtSettings::instance().gridSupports = false;
        SprtSettings::instance().edgeSupports = false;
        SprtSettings::instance().findLowest = false;
        apply();
    }
    void TearDown() override
    {
        StickSprt3D::instance()->clearAll();
        SupportTest::TearDown();
    }
    // ASSERT leaves only this function, so a refused set marks the test as failed but does not
    // stop it.
    void apply() { ASSERT_TRUE(StickSprt3D::instance()->setSupportParam(&set)); }
    // Reads the process-wide parameter row, which after apply() is the generator's own copy and
    // not set itself.
    const StickParam& current() const { return gf_supportParam(); }
};

// Gives the raw bytes of a soup, so equal strings mean the same triangles in the same order with
// bit-equal coordinates.
std::string soupBytes(const TriangleSoup& soup)
{
    return std::string(reinterpret_cast<const char*>(soup.data()), soup.size() * sizeof(soup[0]));
}

// An empty soup leaves lo above hi, at 1e30 and -1e30, so it fails a range check instead of
// passing as 0.
void soupZRange(const TriangleSoup& soup, float& lo, float& hi)
{
    lo = 1e30f;
    hi = -1e30f;
    for (const auto& t : soup)
        for (const auto& p : t.v) {
            lo = std::min(lo, p.z);
            hi = std::max(hi, p.z);
        }
}

TEST_F(StickTest, ParameterRowCopiesStickSetsAndResetsForOthers)
{
    set.rebar.size = 0.8f;
    set.space = 2.0f;
    // A stale angle is planted so that the reset done by setSupportParam shows.
    gf_supportContext().frameAngle = 0.7f;
    apply();
    EXPECT_EQ(&current(), &StickSprt3D::stickParam());
    EXPECT_FLOAT_EQ(current().rebar.size, 0.8f);
    EXPECT_FLOAT_EQ(current().space, 2.0f);
    EXPECT_FLOAT_EQ(gf_supportContext().frameAngle, 0.0f);
    EXPECT_FALSE(gf_supportContext().twoSidedColumns);

    // A set of another family: the defaults, and still accepted.
    RebarParam other;
    // The 0.3 must not come through: rebar.size and space both return to the values of a fresh
    // StickParam, not to the 0.8 and 2.0 applied before.
    other.rebar.size = 0.3f;
    EXPECT_TRUE(StickSprt3D::instance()->setSupportParam(&other));
    EXPECT_FLOAT_EQ(current().rebar.size, StickParam().rebar.size);
    EXPECT_FLOAT_EQ(current().space, StickParam().space);
}

TEST_F(StickTest, TemplatesSpanTheirHeights)
{
    const RebarSettings& r = current().rebar;
    // The cones have their origin at the contact point, reaching extend into the part and height
    // away from it. The body is one unit high and centred on 0, so a single copy can be stretched
    // to the length needed between the ends.
    const StickTemplates& t = gf_stickTemplates();
    struct Row {
        const TriangleSoup* soup;
        float lo, hi;
    } rows[] = {
        {&t.tipCone, -r.height, r.extend},
        {&t.footCone, -r.extend, r.height},
        {&t.body, -0.5f, 0.5f},
        {&t.footCap, 0.0f, 0.0f},
    };
    for (const Row& row : rows) {
        ASSERT_FALSE(row.soup->empty());
        float lo, hi;
        soupZRange(*row.soup, lo, hi);
        EXPECT_NEAR(lo, row.lo, 1e-5f);
        EXPECT_NEAR(hi, row.hi, 1e-5f);
    }
    // The foot cap faces down.
    const auto& c = t.footCap[0].v;
    const Point<3, float> n = gf_cross3f(c[1] - c[0], c[2] - c[0]);
    EXPECT_LT(n.z, 0.0f);
}

TEST_F(StickTest, TwoEdgesKeepTheTemplatesAndDrawTwoSided)
{
    const std::string before = soupBytes(gf_stickTemplates().tipCone) + soupBytes(gf_stickTemplates().body);
    set.rebar.edges = 2;
    // The size changes together with the edge count, so untouched bytes show that two edges skip
    // the rebuild. Setting six edges then rebuilds the templates, and the bytes differ.
    set.rebar.size = 0.6f;
    apply();
    EXPECT_TRUE(gf_supportContext().twoSidedColumns);
    EXPECT_EQ(soupBytes(gf_stickTemplates().tipCone) + soupBytes(gf_stickTemplates().body), before);
    set.rebar.edges = 6;
    apply();
    EXPECT_FALSE(gf_supportContext().twoSidedColumns);
    EXPECT_NE(soupBytes(gf_stickTemplates().tipCone) + soupBytes(gf_stickTemplates().body), before);
}

// Round columns standing on the platform and hanging on the part.
TEST_F(StickTest, RoundColumnPieces)
{
    const RebarSettings& r = current().rebar;
    const StickTemplates& t = gf_stickTemplates();
    struct Row {
        const char* what;
        float topZ, baseZ;
        bool body;
    } rows[] = {
        {"exactly one cone high", r.height, 0.0f, false},
        {"long on the platform", 6.0f, 0.0f, true},
        {"long, hanging", 9.0f, 4.0f, true},
    };
    // A column is a tip cone, a body where there is height left, and an end piece. With the top at
    // r.height the cone alone fills the gap, so the body is left out.
    for (const Row& row : rows) {
        SprtStickPivot pivot;
        pivot.top = {2.0f, -1.0f, row.topZ};
        pivot.base = {2.0f, -1.0f, row.baseZ};
        pivot.flags = SprtPivot_::kHand;
        TriangleSoup soup;
        pivot.makeColumnSoup(soup);
        // A base above the platform gets a foot cone that reaches extend into the part below; on
        // the platform a flat cap closes the column at z 0. The hanging row thus spans 4 - extend
        // to 9 + extend.
        const bool hanging = row.baseZ > 0.05f;
        const size_t ends = t.tipCone.size() + (hanging ? t.footCone.size() : t.footCap.size());
        EXPECT_EQ(soup.size(), ends + (row.body ? t.body.size() : 0u)) << row.what;
        float lo, hi;
        soupZRange(soup, lo, hi);
        EXPECT_NEAR(hi, row.topZ + r.extend, 1e-4f) << row.what;
        EXPECT_NEAR(lo, hanging ? row.baseZ - r.extend : 0.0f, 1e-4f) << row.what;
        for (const auto& tri : soup)
            for (const auto& p : tri.v)
                EXPECT_LE(std::hypot(p.x - 2.0f, p.y + 1.0f), r.size * 0.75f) << row.what;
    }
}

// Height 0.5 against a gap of 5.6 - 5.0 = 0.6: the tip cone would fit, yet no column is drawn. The
// pivot must stay in the list with its flags set, so an empty column does not mean a removed
// pivot.
TEST_F(StickTest, ShortHangingPivotKeepsAnEmptyColumn)
{
    set.rebar.height = 0.5f;
    apply();
    SprtStickRegion region;
    region.setFlags(SprtPivot_::kHand);
    SprtStickPivot* pivot = new SprtStickPivot;
    pivot->top = {0.0f, 0.0f, 5.6f}; // at least a cone, under 1 mm
    pivot->base = {0.0f, 0.0f, 5.0f};
    pivot->flags = SprtPivot_::kHand | SprtPivot_::kHanging;
    region.pivots.push_back(pivot);
    region.rebuildPivots(kIdentity);
    ASSERT_EQ(region.pivots.size(), 1u);
    EXPECT_NE(region.pivots[0]->flags, 0);
    EXPECT_TRUE(region.pivots[0]->column.faces.empty());
    gf_disposeAllSprt(region.pivots);
}

// Line shape: crossed blades when size equals space on a long column, else the column plates.
TEST_F(StickTest, LineShapePlates)
{
    set.rebar.edges = 2;
    set.rebar.size = 1.0f;
    set.space = 1.0f;
    apply();
    SprtStickPivot pivot;
    pivot.top = {3.0f, 4.0f, 8.0f};
    pivot.base = {3.0f, 4.0f, 0.0f};
    pivot.flags = SprtPivot_::kHand;
    TriangleSoup soup;
    pivot.makeColumnSoup(soup);
    ASSERT_FALSE(soup.empty());
    size_t alongX = 0, alongY = 0;
    // A triangle counts as along x if its corners share y 4 but do not all share x 3, and the
    // other way round for y. One that is slanted, or collapsed onto the axis, counts in neither,
    // and the sum then falls short of soup.size().
    for (const auto& tri : soup) {
        bool inX = true, inY = true;
        for (const auto& p : tri.v) {
            inX = inX && p.y == 4.0f;
            inY = inY && p.x == 3.0f;
        }
        alongX += inX && !inY;
        alongY += inY && !inX;
    }
    EXPECT_EQ(alongX + alongY, soup.size());
    EXPECT_EQ(alongX, alongY);
    float lo, hi;
    soupZRange(soup, lo, hi);
    EXPECT_FLOAT_EQ(hi, pivot.endPoint(0).z);
    EXPECT_FLOAT_EQ(lo, 0.0f);

    // Now size 1.0 and space 1.5 differ, so the output must be byte for byte what
    // gf_appendPivotColumn gives at thickness 0.
    set.space = 1.5f;
    apply();
    soup.clear();
    pivot.makeColumnSoup(soup);
    TriangleSoup plates;
    const float rebar[3] = {1.0f, current().rebar.cone, current().rebar.height};
    gf_appendPivotColumn(plates, pivot, rebar, 0.0f);
    EXPECT_EQ(soupBytes(soup), soupBytes(plates));
}

// Adjoined line: each pivot but the last carries a flat web to its successor.
TEST_F(StickTest, AdjoinedLineWebs)
{
    set.rebar.edges = 2;
    set.adjoin = true;
    apply();
    std::vector<PivotEnds> ends;
    for (int i = 0; i < 4; ++i)
        ends.push_back({{float(i) * 1.5f, 0.0f, 6.0f}, {float(i) * 1.5f, 0.0f, 0.0f}});
    SprtStickRegion region;
    region.setFlags(SprtPivot_::kOutline);
    // Pivots stand at x 0, 1.5, 3 and 4.5. Web i covers 1.5 i to 1.5 (i + 1), for example 3 to 4.5
    // for pivot 2, which leaves the pivot at 4.5 without a column.
    region.buildAdjoined(ends, kIdentity);
    ASSERT_EQ(region.pivots.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const Mesh3D& c = region.pivots[i]->column;
        EXPECT_EQ(c.faces.empty(), i == 3) << i;
        for (const auto& v : c.vertices) {
            EXPECT_NEAR(v.position.y, 0.0f, 1e-6f);
            EXPECT_GE(v.position.x, float(i) * 1.5f - 1e-5f);
            EXPECT_LE(v.position.x, float(i + 1) * 1.5f + 1e-5f);
        }
    }
    region.clear();
}

// A floating box's support object with edge supports: the outline loops, then with egoffs the
// outline moved inward as further loops.
class StickDesign : public StickTest
{
protected:
    std::unique_ptr<PlacedPart> placed;
    SprtStickPart object;

    void SetUp() override
    {
        StickTest::SetUp();
        // Has to follow StickTest::SetUp, which turns edge supports off.
        SprtSettings::instance().edgeSupports = true;
        float m[16];
        // Centres the 4 x 4 box on the axis, with its sides at +-2 and its underside at z 3.
        translationMatrix(m, -2, -2, 3);
        placed = std::make_unique<PlacedPart>(makeBox(4, 4, 1), m);
    }
    void TearDown() override
    {
        object.clear();
        gf_setMeshLayerSlicer(nullptr);
        StickTest::TearDown();
    }
    // Runs the design on the placed box and returns its single batch, or null after a recorded
    // failure, so a caller that uses the result checks it first. finishDesign gets no part here;
    // the layer test calls it again with the part before it reads the layers.
    SprtBatch_* designed()
    {
        std::vector<Primitive<3, 3, float>> soup;
        EXPECT_TRUE(object.designOnMesh(soup, &placed->part));
        object.finishDesign(nullptr);
        EXPECT_EQ(object.batches.size(), 1u);
        return object.batches.empty() ? nullptr : object.batches[0];
    }
};

TEST_F(StickDesign, OutlineOffsetAddsLoopsInward)
{
    struct Row {
        int egoffs;
        size_t regions;
    } rows[] = {{0, 1}, {200, 2}};
    // An offset of 200 micrometres gives a second loop at 2 - 1 x 200 x 0.001 = 1.8.
    for (const Row& row : rows) {
        set.egoffs = row.egoffs;
        apply();
        SprtBatch_* batch = designed();
        ASSERT_NE(batch, nullptr);
        batch->buildOutline();
        ASSERT_EQ(batch->regions.size(), row.regions) << row.egoffs;
        for (size_t k = 0; k < batch->regions.size(); ++k) {
            // Loop k lies k * egoffs inside the box edge at +-2.
            const float inset = float(k) * float(row.egoffs) * 0.001f;
            for (const SprtPivot_* p : batch->regions[k]->pivots) {
                // On a square loop centred on the axis the larger of |x| and |y| is the distance
                // of its side from the centre.
                const float edge = std::max(std::fabs(p->top.x), std::fabs(p->top.y));
                EXPECT_NEAR(edge, 2.0f - inset, 0.02f) << row.egoffs << " loop " << k;
                EXPECT_NEAR(p->top.z, 3.0f, 1e-3f);
            }
        }
        object.clear();
    }
}

TEST_F(StickDesign, LayerOffsetAfterTheLayerBoxes)
{
    gf_setMeshLayerSlicer(sliceMeshLayers);
    designed();
    object.finishDesign(&placed->part);
    const std::map<int, Contour<2, int>> asSliced = object.layers;
    const size_t boxes = object.layerBoxes.size();
    ASSERT_FALSE(asSliced.empty());
    ASSERT_GT(boxes, 0u);
    const Primitive<2, 2, int> firstBox = object.layerBoxes.begin()->second.box;

    // 300 micrometres outward moves the lower x of the first layer by -300, while its layer box
    // must not move.
    set.outin = 300;
    apply();
    object.clear();
    designed();
    object.finishDesign(&placed->part);
    ASSERT_EQ(object.layers.size(), asSliced.size());
    const Contour<2, int>& grown = object.layers.begin()->second;
    EXPECT_NEAR(grown.box.x0, asSliced.begin()->second.box.x0 - 300, 2);
    // The boxes were built before the offset: as sliced.
    EXPECT_EQ(object.layerBoxes.begin()->second.box, firstBox);

    // Zero must bring the contours back exactly, so nothing of the 300 may survive in the
    // generator between designs.
    set.outin = 0;
    apply();
    object.clear();
    designed();
    object.finishDesign(&placed->part);
    EXPECT_EQ(flattenLayers(object.layers), flattenLayers(asSliced));
}

// Hand edits under the box: a point, a line of pivots, an adjoined line, and a line too short.
TEST_F(StickDesign, HandPivotsAndLines)
{
    designed();
    ASSERT_TRUE(object.addPivotAt({0.5f, 0.5f, 3.0f}, {0.0f, 0.0f, -1.0f}));
    ASSERT_EQ(object.freeRegions.size(), 1u);
    ASSERT_EQ(object.freeRegions[0]->pivots.size(), 1u);
    EXPECT_EQ(object.freeRegions[0]->flags, SprtPivot_::kHand);
    EXPECT_FALSE(object.freeRegions[0]->pivots[0]->column.faces.empty());

    auto line = [](float x0, float x1) {
        std::vector<OutlinePoint> l(2);
        l[0].position = {x0, 0.0f, 2.5f}; // below the underside: snapped up onto it
        l[1].position = {x1, 0.0f, 2.5f};
        return l;
    };
    std::vector<OutlinePoint> along = line(-1.5f, 1.5f);
    ASSERT_TRUE(object.addPivotsAlong(along));
    ASSERT_EQ(object.freeRegions.size(), 2u);
    EXPECT_GE(object.freeRegions[1]->pivots.size(), 3u);
    for (const SprtPivot_* p : object.freeRegions[1]->pivots)
        EXPECT_NEAR(p->top.z, 3.0f, 1e-3f);

    // One point makes no line: the call returns false and leaves no empty region behind.
    std::vector<OutlinePoint> single(1);
    single[0].position = {0.0f, 0.0f, 3.0f};
    EXPECT_FALSE(object.addPivotsAlong(single));
    EXPECT_EQ(object.freeRegions.size(), 2u);

    // With line shape and adjoin both on, the same line becomes webs: the first pivot carries one,
    // and the last, having no successor, carries none.
    set.rebar.edges = 2;
    set.adjoin = true;
    apply();
    std::vector<OutlinePoint> adjoined = line(-1.5f, 1.5f);
    ASSERT_TRUE(object.addPivotsAlong(adjoined));
    ASSERT_EQ(object.freeRegions.size(), 3u);
    const SprtRegion_* web = object.freeRegions[2];
    ASSERT_GE(web->pivots.size(), 2u);
    EXPECT_FALSE(web->pivots.front()->column.faces.empty());
    EXPECT_TRUE(web->pivots.back()->column.faces.empty());
}

// Analyse and Generate through the generator on floating boxes in the part store.
class StickEndToEnd : public StickTest
{
protected:
    // Must stay declared ahead of list and made, which are references into it and are bound in
    // declaration order.
    StoredParts parts;
    std::vector<Part3D*>& list = parts.list;
    std::vector<uint16_t>& made = parts.made;
    uint8_t savedThreads = 0;

    void SetUp() override
    {
        StickTest::SetUp();
        // Saved because the thread tests change a process-wide count; TearDown puts it back.
        savedThreads = SynchMP::instance()->threadCount;
        SprtSettings::instance().gridSupports = true;
        SprtSettings::instance().edgeSupports = true;
        SprtSettings::instance().sharedSupports = false;
        gf_setMeshLayerSlicer(sliceMeshLayers);
    }
    void TearDown() override
    {
        StickSprt3D::instance()->clearAll();
        parts.removeAll();
        SynchMP::instance()->threadCount = savedThreads;
        SprtSettings::instance().gridSupports = false;
        SprtSettings::instance().edgeSupports = false;
        SprtSettings::instance().sharedSupports = false;
        gf_setMeshLayerSlicer(nullptr);
        StickTest::TearDown();
    }
    Part3D* addBox(float x, float y, float z, float sx, float sy, float sz)
    {
        return parts.addBox(x, y, z, sx, sy, sz);
    }
    void analyse() { parts.analyse(StickSprt3D::instance()); }
    std::string designBytes() { return StoredParts::designBytes(StickSprt3D::instance(), 50.0f); }
};

TEST_F(StickEndToEnd, AnalyseThenGenerateGivesClosedColumnsInContact)
{
    Part3D* owner = addBox(-2, -2, 3, 4, 4, 1);
    analyse();
    StickSprt3D* gen = StickSprt3D::instance();
    ASSERT_EQ(gen->supportMap.size(), 1u);
    const RebarSettings& r = current().rebar;
    size_t columns = 0;
    for (SprtBatch_* batch : gen->supportMap.begin()->second->batches)
        for (SprtRegion_* region : batch->regions)
            for (SprtPivot_* pivot : region->pivots) {
                // A pivot may be kept without a column, as short hanging ones are, so these are
                // skipped, and the count below guards against skipping them all.
                if (pivot->column.faces.empty())
                    continue;
                ++columns;
                EXPECT_NEAR(pivot->top.z, 3.0f, 1e-3f); // on the box's underside
                EXPECT_EQ(pivot->base.z, 0.0f);
                float lo = 1e30f, hi = -1e30f;
                for (const auto& v : pivot->column.vertices) {
                    lo = std::min(lo, v.position.z);
                    hi = std::max(hi, v.position.z);
                }
                // The tip enters the part by extend, while the column ends exactly on the platform
                // at 0.
                EXPECT_NEAR(hi, pivot->top.z + r.extend, 1e-4f);
                EXPECT_EQ(lo, 0.0f);
            }
    ASSERT_GT(columns, 4u);

    ASSERT_TRUE(gen->createSupportParts(nullptr));
    ASSERT_EQ(owner->childs.size(), 1u);
    const Part3D* support = PartsManager::findPart(owner->childs[0]);
    ASSERT_NE(support, nullptr);
    // The generator made this part, so its id is entered by hand, ahead of those already there,
    // for removeAll in TearDown.
    made.insert(made.begin(), support->id);
    EXPECT_EQ(support->tag, 3);
    EXPECT_EQ(support->name, QStringLiteral("s_") + owner->fileName(true));
    ASSERT_NE(support->entry, nullptr);
    const Mesh3D& mesh = support->entry->mesh;
    EXPECT_TRUE(isClosedOutward(mesh));
    for (const auto& v : mesh.vertices)
        EXPECT_GE(v.position.z, 0.0f);
}

TEST_F(StickEndToEnd, SameColumnsOnOneAndEightThreads)
{
    addBox(-4, -4, 3, 3, 3, 1);
    addBox(1, -4, 2, 3, 3, 2);
    addBox(-2, 1, 4, 3, 3, 0.5f);
    // One thread gives the reference, and comparing bytes also catches columns that come out in
    // another order. The check for content matters, since two empty strings would compare equal.
    SynchMP::instance()->threadCount = 1;
    analyse();
    const std::string want = designBytes();
    ASSERT_FALSE(want.empty());
    SynchMP::instance()->threadCount = 8;
    analyse();
    EXPECT_EQ(designBytes(), want);

    SprtSettings::instance().sharedSupports = true;
    SynchMP::instance()->threadCount = 1;
    analyse();
    const std::string shared = designBytes();
    ASSERT_FALSE(shared.empty());
    SynchMP::instance()->threadCount = 8;
    // A dependence on thread timing may not show in a single run, so the shared case is repeated
    // ten times.
    for (int run = 0; run < 10; ++run) {
        analyse();
        ASSERT_EQ(designBytes(), shared) << run;
    }
}

TEST_F(StickEndToEnd, OutlineLinesOfOneBatchGiveTheSameColumnsOnAnyThreadCount)
{
    // A grid plate 3 mm above the platform with nine square windows: its underside is one
    // overhang batch outlined by ten lines, which are worked on side by side.
    std::vector<std::array<float, 6>> bars;
    // Four bars along x and four along y, 1 wide and starting at 0, 4, 8 and 12, form a plate of
    // 13 x 13. Three gaps of 3 each way leave 3 x 3 = 9 windows.
    for (int k = 0; k < 4; ++k) {
        const float lo = 4.0f * float(k);
        bars.push_back({0, lo, 0, 13, lo + 1.0f, 1});
        bars.push_back({lo, 0, 0, lo + 1.0f, 13, 1});
    }
    TriangleSoup soup;
    addBoxUnion(soup, bars);
    Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    mesh.rebuildTopology(nullptr);
    float m[16];
    translationMatrix(m, -6.5f, -6.5f, 3.0f);
    parts.add(std::move(mesh), m, QStringLiteral("grid.stl"));
    std::string want;
    // 1 comes first because its result is the reference for 3 and 8.
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        SynchMP::instance()->threadCount = uint8_t(threads);
        analyse();
        const auto& objects = StickSprt3D::instance()->supportMap;
        ASSERT_EQ(objects.size(), 1u);
        const std::vector<SprtBatch_*>& batches = objects.begin()->second->batches;
        ASSERT_EQ(batches.size(), 1u);
        // One outer border plus nine windows.
        EXPECT_EQ(batches[0]->outlines.size(), 10u);
        size_t outlineRegions = 0;
        // Counts a region once, at its first outline pivot. With fewer than two such regions there
        // would be no separate lines whose order could vary between threads.
        for (const SprtRegion_* region : batches[0]->regions)
            for (const SprtPivot_* pivot : region->pivots)
                if (pivot->flags & SprtPivot_::kOutline) {
                    ++outlineRegions;
                    break;
                }
        EXPECT_GT(outlineRegions, 1u);
        if (threads == 1)
            want = designBytes();
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(designBytes(), want);
    }
}

} // namespace
