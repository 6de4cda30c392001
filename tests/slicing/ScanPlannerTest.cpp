/*
 * Runs the planner on small shapes whose areas and corners can be worked out by hand. planOne
 * drives one part through one layer in the required order: beginLayer, then prepare, then planPart
 * if prepare accepts the input. Where a test uses Recorder, hatching notes the request instead of
 * adding vectors, so the returned records hold contours alone, while rec.hatches shows how the
 * area was divided between regions. Random starts are pinned with ScriptedDraws. Near the end,
 * planLayers runs the static planLayer from several threads to compare results, and two tests use
 * the process-wide platform and settings objects.
 */
#include "ScanPlannerFixtures.h"

#include "foundation/UiSettings.h"
#include "foundation/WorkSettings.h"
#include "scene/Bench3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <map>
#include <thread>

using namespace scanplan_test;
using bvk::HatchRequest;
using bvk::ScanPlanner;
using bvk::ScanPlanOptions;

namespace {

// What one hatch request asked for; code is the region number the hatching is meant for, as the
// tests compare it with the same numbers as ScanTag::region.
struct HatchCall {
    int code = 0;
    int passes = 0;
    bool thinWalls = false;
    bool polygon = false;
    float angle = 0.f;
    double area = 0; // square micrometres
};

// Options whose hatching records every call and whose layer reads count themselves.
struct Recorder {
    std::vector<HatchCall> hatches;
    // Counts attempts, so a read that finds no layer is included.
    int reads = 0;
    std::map<int, bvk::Contour<2, int>> layers; // what the other layers of the part hold

    // The callbacks capture this, so the Recorder has to outlive each planner built from these
    // options and must stay at its address.
    ScanPlanOptions options()
    {
        ScanPlanOptions o;
        // The area is measured during the call, because the region is passed by a modifiable
        // reference and may be changed or gone afterwards.
        o.hatch = [this](ScanPlanner&, bvk::Contour<2, int>& region, const ScanPlan&, const HatchRequest& r) {
            hatches.push_back({r.code, r.passes, r.thinWalls, r.polygon, r.angle, netArea(region)});
        };
        // The part id is ignored, so a Recorder serves one part at a time. The output is reset
        // before the lookup, so a missing layer leaves an empty contour along with the false
        // result.
        o.readLayer = [this](bvk::Contour<2, int>& out, uint16_t, int layer) {
            ++reads;
            out.reset();
            auto it = layers.find(layer);
            if (it == layers.end())
                return false;
            // Copied rather than handed over, so the same entry can be read again.
            bvk::Contour<2, int>::copyAssign(out, it->second);
            return true;
        };
        return o;
    }
};

// The contour comes in by value because prepare takes it as modifiable; the caller's shape stays
// intact, and tests keep references to its corners for comparison.
std::list<LayerScanPath> planOne(ScanPlanner& planner, int layer, const bvk::Part3D& part,
                                 bvk::Contour<2, int> contour, const bvk::ProcessParam& params)
{
    std::list<LayerScanPath> out;
    planner.beginLayer(layer, 0, nullptr);
    // prepare refuses an empty contour or a missing plan. The list then stays empty, just as for a
    // layer on which the part has nothing to scan.
    if (planner.prepare(&part, contour, &params))
        planner.planPart(out);
    return out;
}

// Keeps the order of the records and any repeats, so the result also shows how many records there
// are.
std::vector<int> regionsOf(const std::list<LayerScanPath>& records)
{
    std::vector<int> regions;
    for (const LayerScanPath& r : records)
        regions.push_back(ScanTag::region(r.tag));
    return regions;
}

} // namespace

TEST(ScanPlanner, ShellPartGetsOnlyPartContours)
{
    bvk::ProcessParam params;
    makePlain(params);
    Recorder rec;
    ScanPlanner planner(rec.options());
    const bvk::Part3D shell = makePart(3, 1);
    bvk::Contour<2, int> c = rectangleContour(0, 0, 5000, 5000);
    bvk::Polygon<2, int>& p = c.polygons.front();
    // Built as an outline first, then given the inner kind and normalised again under that kind.
    bvk::Polyline<2, int> hole = rectangle(1000, 1000, 1000, 1000).outer;
    hole.kind = bvk::kPolylineInner;
    hole.normalize();
    p.holes.push_back(hole);
    bvk::Polyline<2, int> open;
    open.points = {Pt(-100, 0), Pt(-100, 3000)};
    open.kind = bvk::kPolylineLine;
    open.updateBox();
    c.lines.push_back(open);
    const std::list<LayerScanPath> out = planOne(planner, 8, shell, c, params);
    ASSERT_EQ(out.size(), 3u);
    std::vector<int> kinds;
    for (const LayerScanPath& r : out) {
        EXPECT_EQ(ScanTag::region(r.tag), 2);
        EXPECT_EQ(ScanTag::part(r.tag), 3);
        EXPECT_EQ(r.points.front().flag, 2);
        kinds.push_back(ScanTag::kind(r.tag));
    }
    // One record each for the outline, the hole and the open line. The hole alone gets kind 10;
    // the open line counts as an outline.
    EXPECT_EQ(kinds, (std::vector<int>{6, 10, 6}));
    EXPECT_TRUE(rec.hatches.empty());
    // Once turned into paths, the open lines are no longer in the planner's own contour.
    EXPECT_TRUE(planner.contour.lines.empty());
}

TEST(ScanPlanner, InitialLayerHolesScanAsHoles)
{
    // The initial plan's hole laser finds the holes: they are tagged as inner contours there
    // as in the part's own regions.
    for (int layer : {1, 3}) {
        bvk::ProcessParam params;
        makePlain(params);
        params.init_layer = 2;
        Recorder rec;
        ScanPlanner planner(rec.options());
        const bvk::Part3D part = makePart(1, 7);
        bvk::Contour<2, int> c = rectangleContour(0, 0, 5000, 5000);
        bvk::Polyline<2, int> hole = rectangle(1000, 1000, 1000, 1000).outer;
        hole.kind = bvk::kPolylineInner;
        hole.normalize();
        c.polygons.front().holes.push_back(hole);
        ScriptedDraws draws({0.5f});
        std::vector<std::pair<int, int>> kinds;
        for (const LayerScanPath& r : planOne(planner, layer, part, c, params))
            kinds.emplace_back(ScanTag::region(r.tag), ScanTag::kind(r.tag));
        // Sorted because this test is about the tags and not about the order in which the records
        // come.
        std::sort(kinds.begin(), kinds.end());
        const int region = layer <= 2 ? 0 : 2;
        SCOPED_TRACE(layer);
        EXPECT_EQ(kinds, (std::vector<std::pair<int, int>>{{region, 6}, {region, 10}}));
    }
}

TEST(ScanPlanner, InitialLayersStartWhereTheDrawSays)
{
    bvk::ProcessParam params;
    makePlain(params);
    params.init_layer = 2;
    // Only the normal plan is set to the rotating start; the initial plan keeps the value 1 from
    // makePlain, for which the start vertex is drawn.
    params.nrml.fill.poly = 0;
    Recorder rec;
    ScanPlanner planner(rec.options());
    const bvk::Part3D part = makePart(1, 7);
    const bvk::Contour<2, int> square = rectangleContour(0, 0, 1000, 1000);
    // Refers into square, which planOne leaves untouched because it works on a copy.
    const std::vector<Pt>& corners = square.polygons.front().outer.points;
    for (int layer : {1, 2, 3}) {
        SCOPED_TRACE(layer);
        ScriptedDraws draws({0.5f});
        const std::list<LayerScanPath> out = planOne(planner, layer, part, square, params);
        ASSERT_EQ(out.size(), 1u);
        const LayerScanPath& r = out.front();
        const Pt first(r.points.front().x, r.points.front().y);
        // Four corners plus the start vertex again, which closes the mark. The 1000 um edges are
        // too short for a seam between vertices, so the one draw counted below picks the vertex.
        EXPECT_EQ(r.points.size(), 5u);
        EXPECT_EQ(r.points.back().x, first.x);
        EXPECT_EQ(r.points.back().y, first.y);
        if (layer <= 2) {
            EXPECT_EQ(ScanTag::region(r.tag), 0);
            EXPECT_EQ(first, corners[2]); // int(0.5 x 4)
            EXPECT_EQ(draws.drawn(), 1u);
            // The recorder is shared by the whole loop and each layer hatches once, so the count
            // equals the layer number.
            ASSERT_EQ(rec.hatches.size(), size_t(layer));
            EXPECT_EQ(rec.hatches.back().code, 0);
        } else {
            EXPECT_EQ(ScanTag::region(r.tag), 2);
            EXPECT_EQ(first, corners[3]); // rotating: layer mod 4
            EXPECT_EQ(draws.drawn(), 0u);
        }
    }
}

TEST(ScanPlanner, RotatingStartMovesOneVertexPerLayer)
{
    bvk::ProcessParam params;
    makePlain(params);
    params.nrml.fill.poly = 0;
    ScanPlanner planner;
    const bvk::Part3D part = makePart(1, 1);
    const bvk::Contour<2, int> square = rectangleContour(0, 0, 1000, 1000);
    const std::vector<Pt>& corners = square.polygons.front().outer.points;
    // The start depends on the layer number and not on what the planner did before. Nine layers
    // pass the wrap twice: layer 4 starts at corner 0, and layers 5 and 9 both start at corner 1.
    for (int layer = 1; layer <= 9; ++layer) {
        const std::list<LayerScanPath> out = planOne(planner, layer, part, square, params);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(Pt(out.front().points.front().x, out.front().points.front().y), corners[size_t(layer % 4)]);
    }
}

TEST(ScanPlanner, LongClosingEdgeMovesTheSeamOffTheVertex)
{
    struct Case {
        int side;
        float draw;
        double fraction; // along the closing edge from the start vertex; < 0: on the vertex
    };
    // The seam is placed at 0.2 + 0.6 * draw of the closing edge, which keeps it away from both
    // corners: 0 gives 0.2, 0.5 gives 0.5 and 0.999 about 0.8. An edge of exactly 2000 um still
    // starts on the vertex, one of 2100 um no longer does.
    const Case cases[] = {{1900, 0.5f, -1}, {2000, 0.5f, -1}, {2100, 0.f, 0.2}, {5000, 0.5f, 0.5}, {5000, 0.999f, 0.2 + 0.6 * 0.999}};
    bvk::ProcessParam params;
    makePlain(params);
    params.nrml.fill.poly = 0;
    const bvk::Part3D part = makePart(1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        ScanPlanner planner;
        const bvk::Contour<2, int> square = rectangleContour(0, 0, c.side, c.side);
        const std::vector<Pt> corners = square.polygons.front().outer.points;
        ScriptedDraws draws({c.draw});
        // Layer 4 makes the rotating start fall on corner 0, since 4 % 4 is 0.
        const std::list<LayerScanPath> out = planOne(planner, 4, part, square, params);
        ASSERT_EQ(out.size(), 1u);
        const auto& pts = out.front().points;
        const Pt first(pts.front().x, pts.front().y);
        if (c.fraction < 0) {
            EXPECT_EQ(first, corners[0]);
            EXPECT_EQ(pts.size(), 5u);
            // A short closing edge must not use up a random value.
            EXPECT_EQ(draws.drawn(), 0u);
            continue;
        }
        // Start vertex corners[0], closing edge toward corners[3].
        const double expectedY = c.fraction * c.side;
        EXPECT_EQ(first.x, 0);
        EXPECT_NEAR(first.y, expectedY, 2.0);
        EXPECT_EQ(Pt(pts[1].x, pts[1].y), corners[0]);
        // The seam point, the four corners and the seam point again; for a side of 5000 and a draw
        // of 0.5 the seam lies 2500 um from the start corner.
        EXPECT_EQ(pts.size(), 6u);
        EXPECT_EQ(Pt(pts.back().x, pts.back().y), first);
        EXPECT_EQ(draws.drawn(), 1u);
    }
}

TEST(ScanPlanner, FillBordersUntilTheNextInsetVanishes)
{
    bvk::ProcessParam params;
    makePlain(params);
    // In this mode borders go on being added past offn, here 1, for as long as the next inset
    // leaves some area.
    params.nrml.mask.mode = 2;
    params.nrml.mask.offn = 1;
    params.nrml.mask.dist = 100;
    params.nrml.mask.first_cntr = 1;
    params.nrml.mask.freq = 0;
    Recorder rec;
    ScanPlanner planner(rec.options());
    const bvk::Part3D part = makePart(1, 7);
    const std::list<LayerScanPath> out = planOne(planner, 10, part, rectangleContour(0, 0, 1000, 10000), params);
    std::vector<double> rings;
    // Several borders can share a record, so the record is split into passes before the rings are
    // counted.
    for (const LayerScanPath& r : out)
        for (double a : passAreas(r))
            rings.push_back(a);
    std::sort(rings.begin(), rings.end());
    // Each step of 100 um takes 200 um off both width and length: widths of 1000, 800, 600, 400
    // and 200. The next ring would have width 0, so the series stops there.
    const std::vector<double> expected{200.0 * 9200, 400.0 * 9400, 600.0 * 9600, 800.0 * 9800, 1000.0 * 10000};
    ASSERT_EQ(rings.size(), expected.size());
    for (size_t i = 0; i < rings.size(); ++i)
        EXPECT_NEAR(rings[i], expected[i], expected[i] * 0.01);
    // The innermost border's inside is hatched.
    ASSERT_EQ(rec.hatches.size(), 1u);
    EXPECT_EQ(rec.hatches[0].code, 2);
    EXPECT_NEAR(rec.hatches[0].area, 200.0 * 9200, 200.0 * 9200 * 0.01);
    // Outline first as loose contour; the first border keeps the contour kind, the rest are
    // hatch kind, innermost first.
    std::vector<int> kinds;
    for (const LayerScanPath& r : out)
        kinds.push_back(ScanTag::kind(r.tag));
    // The hatch-kind record is emitted ahead of the two records of kind 6, although its rings lie
    // innermost. Of the five rings the outline and the first border account for kind 6, which
    // leaves the rings 600, 400 and 200 um wide for the first record.
    EXPECT_EQ(kinds, (std::vector<int>{0, 6, 6}));
    EXPECT_EQ(passAreas(out.front()).size(), 3u);
}

TEST(ScanPlanner, BorderModesByFirstContourAndDirection)
{
    struct Case {
        int mode, offn, dist, firstCntr;
        std::vector<int> regionKinds; // region * 100 + kind of each record
        double hatchedWidth;          // the strip's width left to hatch
    };
    // Each inward border takes its distance off both sides of the 1000 um strip: two borders of
    // 100 leave 1000 - 2 * 2 * 100 = 600, three leave 400. The outward border of the second case
    // takes nothing away, so the full 1000 is hatched.
    const Case cases[] = {
        {1, 2, 100, 3, {200, 500, 206}, 600},  // first border as inner-fill hatch
        {1, 1, -100, 1, {500, 206}, 1000},     // outward border as inner fill, region untouched
        {1, 3, 100, 2, {200, 206}, 400},       // three hatch-kind borders in one record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstCntr);
        bvk::ProcessParam params;
        makePlain(params);
        params.nrml.mask.mode = int8_t(c.mode);
        params.nrml.mask.offn = c.offn;
        params.nrml.mask.dist = c.dist;
        params.nrml.mask.first_cntr = int8_t(c.firstCntr);
        Recorder rec;
        ScanPlanner planner(rec.options());
        const bvk::Part3D part = makePart(1, 7);
        const std::list<LayerScanPath> out = planOne(planner, 10, part, rectangleContour(0, 0, 1000, 10000), params);
        std::vector<int> got;
        // Packs both tag parts into one number: 206 is region 2 with kind 6, 500 is region 5 with
        // kind 0.
        for (const LayerScanPath& r : out)
            got.push_back(ScanTag::region(r.tag) * 100 + ScanTag::kind(r.tag));
        EXPECT_EQ(got, c.regionKinds);
        ASSERT_EQ(rec.hatches.size(), 1u);
        // The strip's length shrinks by the same amount as its width. For 600 the inset is 200, so
        // the expected area is 600 * 9600.
        const double inset = (1000 - c.hatchedWidth) / 2;
        EXPECT_NEAR(rec.hatches[0].area, c.hatchedWidth * (10000 - 2 * inset), 1000.0);
    }
}

TEST(ScanPlanner, DownSkinBelowTheFirstLayerIsTheWholeLayerWithoutReading)
{
    bvk::ProcessParam params;
    makePlain(params);
    // On layer 2 the reference would be layer 2 - 3 = -1, which does not exist. Nothing can lie
    // below, so the planner takes the whole layer as down-skin without asking readLayer.
    params.dwsk.refer = 3;
    Recorder rec;
    ScanPlanner planner(rec.options());
    const bvk::Part3D part = makePart(1, 7);
    const std::list<LayerScanPath> out = planOne(planner, 2, part, rectangleContour(0, 0, 4000, 4000), params);
    EXPECT_EQ(rec.reads, 0);
    // No region 2 record appears: the skin leaves nothing over for the normal region.
    EXPECT_EQ(regionsOf(out), (std::vector<int>{4}));
    ASSERT_EQ(rec.hatches.size(), 1u);
    EXPECT_EQ(rec.hatches[0].code, 4);
    EXPECT_NEAR(rec.hatches[0].area, 16e6, 1.0);

    // Layer 5 reads layer 2; a missing file is no material either.
    rec.hatches.clear();
    const std::list<LayerScanPath> later = planOne(planner, 5, part, rectangleContour(0, 0, 4000, 4000), params);
    // 5 - 3 = 2 is a real layer number, so this time the reader is asked; it holds no layers and
    // answers false.
    EXPECT_EQ(rec.reads, 1);
    EXPECT_EQ(regionsOf(later), (std::vector<int>{4}));
}

TEST(ScanPlanner, PartialSkinComesFromTheLayerBeside)
{
    struct Case {
        bool up;
        double skinArea; // square millimetres, about
    };
    for (const Case& c : {Case{false, 75.0}, Case{true, 75.0}}) {
        SCOPED_TRACE(c.up);
        bvk::ProcessParam params;
        makePlain(params);
        // Up-skin and down-skin share one plan type, so the same settings and checks serve both
        // directions; the other plan keeps refer at 0 and causes no read.
        SkinPlan& skin = c.up ? params.upsk : params.dwsk;
        skin.refer = 1;
        skin.wthin = 100;
        skin.offdis = 0;
        skin.area = 0.1f;
        skin.scrap = 0; // the skin does not grow into the part region
        Recorder rec;
        // The layer beside holds a 5 mm square in one corner of the 10 mm square.
        rec.layers[c.up ? 11 : 9] = rectangleContour(0, 0, 5000, 5000);
        ScanPlanner planner(rec.options());
        const bvk::Part3D part = makePart(1, 7);
        planOne(planner, 10, part, rectangleContour(0, 0, 10000, 10000), params);
        // The skin is hatched first, then what remains of the normal region. The expected skin is
        // 100 - 25 = 75 square millimetres, the part of the layer that the neighbour does not
        // cover.
        ASSERT_EQ(rec.hatches.size(), 2u);
        EXPECT_EQ(rec.hatches[0].code, c.up ? 3 : 4);
        EXPECT_NEAR(rec.hatches[0].area / 1e6, c.skinArea, 1.0);
        EXPECT_EQ(rec.hatches[1].code, 2);
        EXPECT_EQ(rec.reads, 1);
    }
    // The same layer beside: no skin at all.
    bvk::ProcessParam params;
    makePlain(params);
    params.dwsk.refer = 1;
    Recorder rec;
    // The neighbour covers the layer completely, so nothing is exposed and the whole area stays in
    // region 2.
    rec.layers[9] = rectangleContour(0, 0, 10000, 10000);
    ScanPlanner planner(rec.options());
    const bvk::Part3D part = makePart(1, 7);
    const std::list<LayerScanPath> out = planOne(planner, 10, part, rectangleContour(0, 0, 10000, 10000), params);
    EXPECT_EQ(regionsOf(out), (std::vector<int>{2}));
}

TEST(ScanPlanner, InnerFillAndFastIslands)
{
    bvk::ProcessParam params;
    makePlain(params);
    // The shell keeps 500 um on every side, so the inner fill of the large square is 10000 - 2 *
    // 500 = 9000 um wide.
    params.nrml.shell.thick = 500;
    params.nrml.shell.laser.repeat = 2;
    params.nrml.fast_area = 1.f;
    params.nrml.fast_rect = false;
    params.sprt.solid = true;
    params.nrml.hatch.repeat = 3;
    Recorder rec;
    ScanPlanner planner(rec.options());
    const bvk::Part3D part = makePart(1, 7);
    bvk::Contour<2, int> c = rectangleContour(0, 0, 10000, 10000);
    // This island is only 500 um across, so a 500 um shell leaves it no inside; it is small enough
    // to be planned as a fast island instead.
    c.polygons.push_back(rectangle(20000, 0, 500, 500));
    c.refreshBox(false);
    planOne(planner, 10, part, c, params);
    ASSERT_EQ(rec.hatches.size(), 3u);
    EXPECT_EQ(rec.hatches[0].code, 5);
    // The inner fill takes its passes from shell.laser.repeat, not from the normal hatch repeat of
    // 3.
    EXPECT_EQ(rec.hatches[0].passes, 2);
    EXPECT_NEAR(rec.hatches[0].area, 9000.0 * 9000, 9000.0 * 9000 * 0.01);
    EXPECT_EQ(rec.hatches[1].code, 1);
    EXPECT_TRUE(rec.hatches[1].polygon);
    // The fast island goes out under code 1, yet its passes come from the normal plan: the support
    // plan's hatch repeat is still 1 from makePlain.
    EXPECT_EQ(rec.hatches[1].passes, 3);
    EXPECT_NEAR(rec.hatches[1].area, 500.0 * 500, 1.0);
    EXPECT_EQ(rec.hatches[2].code, 2);
    // What is left for region 2 is the 500 um frame of the large square, 100 - 81 = 19 square
    // millimetres.
    EXPECT_NEAR(rec.hatches[2].area, 100e6 - 81e6, 19e6 * 0.02);
}

TEST(ScanPlanner, AngleStepZeroKeepsTheLandedClamp)
{
    bvk::ProcessParam params;
    makePlain(params);
    // A step of 0 has to act like a step of 1, so that the angle stays a finite number.
    params.nrml.fill.aglstp = 0;
    params.nrml.fill.next = 0;
    params.nrml.fill.angle = 30.f;
    Recorder rec;
    ScanPlanner planner(rec.options());
    const bvk::Part3D part = makePart(1, 7);
    for (int layer : {7, 8}) {
        planOne(planner, layer, part, rectangleContour(0, 0, 3000, 3000), params);
        ASSERT_FALSE(rec.hatches.empty());
        EXPECT_TRUE(std::isfinite(rec.hatches.back().angle));
        // The step is set to 1 just to compute the reference angle. It must be back at 0 before
        // the next turn of the loop, or layer 8 would no longer test the zero step.
        params.nrml.fill.aglstp = 1;
        const float oneStep = params.nrml.fill.hatchAngle(layer);
        params.nrml.fill.aglstp = 0;
        EXPECT_FLOAT_EQ(rec.hatches.back().angle, oneStep);
    }
}

TEST(ScanPlanner, IslandNumbers)
{
    bvk::ProcessParam params;
    makePlain(params);
    // A shell, so that each polygon yields its outline and no hatching gets mixed in.
    const bvk::Part3D part = makePart(1, 1);
    ScanPlanner planner;
    bvk::Contour<2, int> two = rectangleContour(0, 0, 1000, 1000);
    two.polygons.push_back(rectangle(5000, 0, 1000, 1000));
    std::vector<int> islands;
    for (const LayerScanPath& r : planOne(planner, 3, part, two, params))
        islands.push_back(ScanTag::island(r.tag));
    EXPECT_EQ(islands, (std::vector<int>{0, 1}));

    // Past 65534 polygons the boxes are not kept and every island is 0.
    bvk::Contour<2, int> many;
    // A grid of 256 squares per row, 50 um wide and 100 um apart, so no two touch. 65535 is the
    // first count above the limit.
    for (int i = 0; i < 65535; ++i)
        many.polygons.push_back(rectangle((i % 256) * 100, (i / 256) * 100, 50, 50));
    many.refreshBox(false);
    // Moved in to spare a copy of the whole grid; many is not used afterwards.
    const std::list<LayerScanPath> out = planOne(planner, 3, part, std::move(many), params);
    EXPECT_TRUE(planner.islandBoxes.empty());
    // Giving up the island numbers must not lose paths: every polygon still gets its own record.
    EXPECT_EQ(out.size(), 65535u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](const LayerScanPath& r) { return ScanTag::island(r.tag) == 0; }));
}

TEST(ScanPlanner, SupportLayersAndRanges)
{
    bvk::ProcessParam params;
    makePlain(params);
    params.sprt.freq = 1; // even layers
    const bvk::Part3D part = makePart(1, 7);
    bvk::Part3D support = makePart(2, 7);
    // The root names another mesh part, which makes this one a support even though its own type is
    // solid.
    support.root.id = 1;
    support.root.dim = bvk::DimMesh;
    struct Case {
        int destAppl, first, last, layer;
        bool supportPart, expected;
    };
    // Under application 3 an ordinary part is treated as support outside the layer range. For 10
    // to 20 that holds for layers 5, 8 and 25, but not for 15 inside the range, nor for 9 directly
    // below it. A range whose two ends are equal selects nothing.
    const Case cases[] = {
        {0, 1, 1, 5, true, true},   {0, 1, 1, 5, false, false}, {3, 10, 20, 5, false, true},
        {3, 10, 20, 15, false, false}, {3, 10, 10, 5, false, false}, {3, 10, 20, 9, false, false},
        {3, 10, 20, 8, false, true}, {3, 10, 20, 25, false, true},
    };
    for (const Case& c : cases) {
        ScanPlanOptions o;
        o.destAppl = int8_t(c.destAppl);
        o.rangeFirst = c.first;
        o.rangeLast = c.last;
        ScanPlanner planner(o);
        planner.beginLayer(c.layer, 0, nullptr);
        bvk::Contour<2, int> square = rectangleContour(0, 0, 1000, 1000);
        // isSupportLayer depends on both the layer number and the part, so beginLayer and prepare
        // have to run before it is asked.
        planner.prepare(c.supportPart ? &support : &part, square, &params);
        EXPECT_EQ(planner.isSupportLayer(), c.expected) << c.destAppl << " " << c.layer;
    }
    // Support parts scan their outline as region 1 only on the layers sprt_freq selects.
    Recorder rec;
    ScanPlanner planner(rec.options());
    EXPECT_EQ(regionsOf(planOne(planner, 6, support, rectangleContour(0, 0, 1000, 1000), params)),
              (std::vector<int>{1}));
    EXPECT_EQ(rec.hatches.size(), 1u);
    EXPECT_TRUE(planOne(planner, 7, support, rectangleContour(0, 0, 1000, 1000), params).empty());
    // Still one request in total: the skipped layer 7 asks for no hatching either.
    EXPECT_EQ(rec.hatches.size(), 1u);
}

TEST(ScanPlanner, FixedPartFieldTagsEveryPath)
{
    bvk::ProcessParam params;
    makePlain(params);
    bvk::Part3D part = makePart(1, 1);
    // The part's own bench number ends up as the field of its tags.
    part.bench = 3;
    ScanPlanner planner;
    for (const LayerScanPath& r : planOne(planner, 3, part, rectangleContour(0, 0, 1000, 1000), params))
        EXPECT_EQ(ScanTag::field(r.tag), 3);
    bvk::Contour<2, int> empty;
    planner.beginLayer(3, 0, nullptr);
    // A part without geometry on the layer and a part without a plan are both refused, so a caller
    // has to check the result before planPart.
    EXPECT_FALSE(planner.prepare(&part, empty, &params));
    bvk::Contour<2, int> square = rectangleContour(0, 0, 1000, 1000);
    EXPECT_FALSE(planner.prepare(&part, square, nullptr));
}

namespace {

// Two parts per layer, random starts and seams, with hatch groups whose turns are drawn.
std::vector<std::list<LayerScanPath>> planLayers(int layers, int workers)
{
    bvk::ProcessParam params;
    makePlain(params);
    params.nrml.fill.poly = 1;
    params.nrml.mask.mode = 1;
    params.nrml.mask.offn = 2;
    params.nrml.mask.dist = 150;
    const bvk::Part3D solid = makePart(1, 7);
    const bvk::Part3D shell = makePart(2, 1);
    // One options object serves all workers. Both callbacks keep no state of their own, so they
    // can run in several threads without a lock.
    ScanPlanOptions o;
    o.seed = 1234;
    o.readLayer = [](bvk::Contour<2, int>& out, uint16_t, int) {
        out.reset();
        return false;
    };
    // Stand-in hatching: a few vectors per region, so that reversal draws run too.
    o.hatch = [](ScanPlanner& planner, bvk::Contour<2, int>& region, const ScanPlan&, const HatchRequest& r) {
        // Hatching hands its result back by adding groups to the planner under the makeTag key;
        // emitRecords would not find vectors kept anywhere else.
        const auto tags = planner.makeTag(0, r.code, 0, 0);
        bvk::HatchGroup g;
        g.tag = tags.second;
        // Five horizontal vectors across the region's box, 100 um apart, all running the same way.
        for (int i = 0; i < 5; ++i)
            g.segments.emplace_back(region.box.x0, region.box.y0 + 100 * i, region.box.x1, region.box.y0 + 100 * i);
        planner.hatchGroups[tags.first].push_back(g);
    };
    // Called from all workers, but it only reads objects that stay unchanged while the threads
    // run. An unknown id yields two null pointers.
    const ScanPlanner::PartPlanLookup lookup = [&](uint16_t id) {
        const bvk::Part3D* part = id == 1 ? &solid : id == 2 ? &shell : nullptr;
        return std::make_pair(part, part ? &params : nullptr);
    };
    // Sized once before the threads start, with slot 0 unused because layers count from 1. Each
    // worker writes only to the slot of its own layer, so the results need no lock.
    std::vector<std::list<LayerScanPath>> out(size_t(layers) + 1);
    std::atomic<int> next{1};
    auto work = [&] {
        // The atomic counter gives each layer number to exactly one worker, and a worker stops
        // when its number passes the last layer. Which worker gets which layer varies from run to
        // run, and the seeded draws must not depend on that.
        for (int layer = next++; layer <= layers; layer = next++) {
            // The size changes with the layer and stays above 2000 um, so the outlines have edges
            // long enough for a drawn seam.
            const int w = 3000 + 37 * layer;
            std::map<uint16_t, bvk::Contour<2, int>> contours;
            // Part 2 is filled in before part 1 on purpose; the map iterates by ascending id, and
            // the caller checks that order in the records.
            contours[2] = rectangleContour(10000, 0, 2700, w);
            contours[1] = rectangleContour(0, 0, w, 2500);
            contours[9] = rectangleContour(0, 0, 100, 100); // no part: skipped
            ScanPlanner::planLayer(layer, contours, lookup, o, out[size_t(layer)]);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i)
        threads.emplace_back(work);
    // The threads use this function's locals by reference, so all of them must have ended before
    // it returns.
    for (std::thread& t : threads)
        t.join();
    return out;
}

// Compares tags, coordinates and flags in order; colour and box are left out.
bool samePaths(const std::list<LayerScanPath>& a, const std::list<LayerScanPath>& b)
{
    // The comparison of the lists below takes no end for b, so unequal lengths have to be ruled
    // out first. The points need no such check, as both of their ends are passed.
    if (a.size() != b.size())
        return false;
    return std::equal(a.begin(), a.end(), b.begin(), [](const LayerScanPath& x, const LayerScanPath& y) {
        return x.tag == y.tag &&
               std::equal(x.points.begin(), x.points.end(), y.points.begin(), y.points.end(),
                          [](const LayerScanPoint& p, const LayerScanPoint& q) {
                              return p.x == q.x && p.y == q.y && p.flag == q.flag;
                          });
    });
}

} // namespace

TEST(ScanPlanner, SeededLayersPlanTheSameOnAnyNumberOfWorkers)
{
    const std::vector<std::list<LayerScanPath>> one = planLayers(200, 1);
    const std::vector<std::list<LayerScanPath>> eight = planLayers(200, 8);
    size_t seams = 0;
    for (int layer = 1; layer <= 200; ++layer) {
        ASSERT_FALSE(one[size_t(layer)].empty());
        // Parts in ascending id: the solid part's records come first.
        EXPECT_EQ(ScanTag::part(one[size_t(layer)].front().tag), 1);
        EXPECT_EQ(ScanTag::part(one[size_t(layer)].back().tag), 2);
        EXPECT_TRUE(samePaths(one[size_t(layer)], eight[size_t(layer)])) << layer;
        // Adds up the x at which part 2's last record starts on each layer.
        seams += size_t(one[size_t(layer)].back().points.front().x);
    }
    // The starts really are drawn: they differ between layers.
    EXPECT_NE(seams, size_t(200) * size_t(one[1].back().points.front().x));
}

TEST(ScanPlanner, SheetSupportLinesAreClippedToThePlatform)
{
    // The platform object is shared by the whole process, so it is put into a known state first.
    // The plate is centred on the origin and reaches 70000 um to each side.
    bvk::Bench3D* bench = bvk::Bench3D::instance();
    bench->param.resetDefaults(); // one 140 mm square plate
    bench->rebuild();
    bvk::ProcessParam params;
    makePlain(params);
    params.init_layer = 3;
    bvk::Part3D sheet = makePart(4, 0);
    // The root reference makes the sheet a support, and layer 2 lies within init_layer, so its
    // lines come out as region 0.
    sheet.root.id = 1;
    sheet.root.dim = bvk::DimMesh;
    auto lineOf = [](std::initializer_list<Pt> points) {
        bvk::Polyline<2, int> l;
        l.points.assign(points.begin(), points.end());
        l.kind = bvk::kPolylineLine;
        l.updateBox();
        return l;
    };
    struct Case {
        bool exclip;
        std::vector<std::vector<Pt>> lines;
    };
    // The line from 60000 to 76000 crosses the plate edge at 70000. It is cut back to its
    // midpoint, 68000, and not to the edge. Without clipping it ends at 76000, from where the line
    // at 90000 is 14000 um away and the vertical one at 60000 is 16000, so the outer line comes
    // first.
    const Case cases[] = {
        {true, {{Pt(0, 0), Pt(1000, 0)}, {Pt(60000, 0), Pt(68000, 0)}, {Pt(60000, 0), Pt(60000, 30000)}}},
        // In nearest-next order: the line at 90 mm starts nearer the end of the one before.
        {false, {{Pt(0, 0), Pt(1000, 0)}, {Pt(60000, 0), Pt(76000, 0)}, {Pt(90000, 0), Pt(95000, 0)},
                 {Pt(60000, 0), Pt(60000, 30000)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exclip);
        ScanPlanOptions o;
        o.exclip = c.exclip;
        ScanPlanner planner(o);
        bvk::Contour<2, int> lines;
        lines.lines.push_back(lineOf({Pt(0, 0), Pt(1000, 0)}));
        lines.lines.push_back(lineOf({Pt(60000, 0), Pt(76000, 0)})); // shortened to its midpoint
        lines.lines.push_back(lineOf({Pt(60000, 0), Pt(60000, 30000)}));
        lines.lines.push_back(lineOf({Pt(90000, 0), Pt(95000, 0)}));   // wholly outside
        const std::list<LayerScanPath> out = planOne(planner, 2, sheet, lines, params);
        std::vector<std::vector<Pt>> got;
        // The lines share one record, a pass each.
        for (const LayerScanPath& r : out) {
            EXPECT_EQ(ScanTag::region(r.tag), 0);
            for (const LayerScanPoint& p : r.points) {
                // Each flag 2 opens a new line in the result. The first point of a record has to
                // carry it, or there would be no line to add the point to.
                if (p.flag == 2)
                    got.emplace_back();
                got.back().emplace_back(p.x, p.y);
            }
        }
        EXPECT_EQ(got, c.lines);
    }
}

TEST(ScanPlanner, OptionsComeFromTheSettingsAndThePlatform)
{
    SliceSettings& slice = SliceSettings::instance();
    UiSettings& ui = UiSettings::instance();
    // The settings objects are shared with the other tests, so the values changed here are saved
    // first and put back at the end.
    const SliceSettings sliceBefore = slice;
    const int8_t applBefore = ui.dest_appl;
    slice.rangeFrom = 12;
    slice.rangeTo = 40;
    slice.wind_sort = true;
    ui.dest_appl = 3;
    // The plate size is not set here: the rectangle checked below relies on the bench still having
    // its default size.
    bvk::Bench3D* bench = bvk::Bench3D::instance();
    bench->param.exclip = true;
    bench->param.galva = 4;
    bench->param.pvxy = true;
    bench->param.order = 2;
    slice.scan_sort = 4;
    // Called after the last setting is changed, because the checks look at the values gathered in
    // this one call.
    const ScanPlanOptions o = ScanPlanOptions::fromSettings();
    // Path order: the sweep and the platform rectangle in micrometres (140 mm, centred).
    EXPECT_TRUE(o.pathOrder.sweep.pvxy);
    EXPECT_EQ(o.pathOrder.sweep.order, 2);
    EXPECT_EQ(o.pathOrder.scanSort, 4);
    // Half of 140 mm on each side of the origin: 140000 / 2 = 70000 um.
    EXPECT_EQ(o.pathOrder.platform.x0, -70000);
    EXPECT_EQ(o.pathOrder.platform.y1, 70000);
    EXPECT_EQ(o.destAppl, 3);
    EXPECT_EQ(o.rangeFirst, 12);
    EXPECT_EQ(o.rangeLast, 40);
    EXPECT_TRUE(o.windSort);
    EXPECT_TRUE(o.exclip);
    EXPECT_EQ(o.galva, 4);
    EXPECT_TRUE(o.pvxy);
    EXPECT_TRUE(bool(o.hatch));
    // The checks above are EXPECTs, which let the test go on after a failure; an ASSERT would
    // return early and leave the changed settings to later tests.
    bench->param.resetDefaults();
    slice = sliceBefore;
    ui.dest_appl = applBefore;
}

TEST(ScanPlanner, FillBeltInsetsOrOutsetsTheHatchedArea)
{
    struct Case {
        int belt;
        double side; // of the hatched square; 0: nothing is hatched
    };
    // The belt is taken off on both sides: 3000 - 2 * 200 = 2600. A negative belt widens the area
    // to 3400, and 2000 exceeds half the width, so nothing remains.
    for (const Case& c : {Case{200, 2600}, Case{-200, 3400}, Case{0, 3000}, Case{2000, 0}}) {
        SCOPED_TRACE(c.belt);
        bvk::ProcessParam params;
        makePlain(params);
        params.nrml.fill.belt = c.belt;
        Recorder rec;
        ScanPlanner planner(rec.options());
        const bvk::Part3D part = makePart(1, 7);
        const std::list<LayerScanPath> out = planOne(planner, 9, part, rectangleContour(0, 0, 3000, 3000), params);
        EXPECT_EQ(out.size(), 1u); // the outline stays
        if (c.side == 0) {
            // When the belt uses up the whole area, hatching is not called at all, not even with
            // an empty region.
            EXPECT_TRUE(rec.hatches.empty());
            continue;
        }
        ASSERT_EQ(rec.hatches.size(), 1u);
        EXPECT_NEAR(rec.hatches[0].area, c.side * c.side, 1.0);
    }
}
