// The part's layers as obstacles: layer boxes, blocked columns, and merging support objects.

#include "SupportDoubles.h"

#include "foundation/TaskRunners.h"

#include <algorithm>
#include <cmath>
#include <random>

using namespace supports_test;
using bvk::Point;

namespace {

bool sameSegments(const std::vector<bvk::Primitive<2, 2, int>>& a, const std::vector<bvk::Primitive<2, 2, int>>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x0 != b[i].x0 || a[i].y0 != b[i].y0 || a[i].x1 != b[i].x1 || a[i].y1 != b[i].y1)
            return false;
    return true;
}

class SupportLayersTest : public SupportTest
{
protected:
    void TearDown() override
    {
        part.clear();
        other.clear();
        SupportTest::TearDown();
    }

    // Layer boxes of a 2 mm square at each height (micrometres).
    std::map<int, bvk::LayerBoxes> squareLayers(const std::vector<int>& heights)
    {
        std::map<int, bvk::Contour<2, int>> layers;
        for (int h : heights)
            layers[h] = squareContour(0, 0, 2000, 2000);
        std::map<int, bvk::LayerBoxes> out;
        const int origin[2] = {0, 0};
        buildLayerBoxes(out, layers, origin, true);
        return out;
    }

    TestPart part;
    TestPart other;
};

} // namespace

TEST_F(SupportLayersTest, LayerBoxesOfASquare)
{
    bvk::LayerBoxes boxes;
    const int origin[2] = {0, 0};
    EXPECT_FALSE(boxes.build(bvk::Contour<2, int>(), 100, origin, true));
    EXPECT_TRUE(boxes.rows.empty());
    ASSERT_TRUE(boxes.build(squareContour(0, 0, 2000, 1000), 100, origin, false));
    EXPECT_FALSE(boxes.rows.empty());
    EXPECT_TRUE(boxes.columns.empty());
    for (const auto& s : boxes.rows) {
        EXPECT_LE(s.x0, s.x1);
        EXPECT_EQ(s.y0, s.y1);
    }
    ASSERT_TRUE(boxes.build(squareContour(0, 0, 2000, 1000), 100, origin, true));
    EXPECT_FALSE(boxes.columns.empty());
    for (const auto& s : boxes.columns)
        EXPECT_LE(s.y0, s.y1);

    struct Case {
        int x0, y0, x1, y1;
        bool hit;
    } cases[] = {// Between the 100 micrometre lines a corner is missed.
                 {500, 500, 600, 600, true},       {1950, 850, 3000, 3000, true}, {1990, 990, 3000, 3000, false}, {2100, 0, 3000, 1000, false},
                 {-1000, -1000, -10, -10, false}, {-500, 200, 2500, 220, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1);
        EXPECT_EQ(boxes.intersectsRect(c.x0, c.y0, c.x1, c.y1), c.hit);
    }
    // A vertical segment beside the square reaches it only when widened across its run.
    const bvk::Primitive<2, 2, int> beside(2050, 200, 2050, 800);
    EXPECT_FALSE(boxes.intersectsSegment(beside, 10));
    EXPECT_TRUE(boxes.intersectsSegment(beside, 60));
    const bvk::Primitive<2, 2, int> above(200, 1050, 800, 1050);
    EXPECT_FALSE(boxes.intersectsSegment(above, 10));
    EXPECT_TRUE(boxes.intersectsSegment(above, 60));

    bvk::Primitive<2, 2, int> s(5, 1, 2, 9);
    gf_orderSegmentByX(s);
    EXPECT_EQ(s.x0, 2);
    EXPECT_EQ(s.y0, 9);
    gf_orderSegmentByY(s);
    EXPECT_EQ(s.y0, 1);
    EXPECT_EQ(s.x0, 5);
}

// Rectangles anywhere over a layer of slanted edges with a hole, merged with another part's layer
// rastered through another origin: the search among the sorted rows and columns finds a touching
// segment exactly when one exists.
TEST_F(SupportLayersTest, LayerBoxesFindEveryTouchingSegment)
{
    bvk::Paths64 paths = {{{0, 3000}, {4100, -200}, {8300, 3700}, {3900, 8100}},
                          {{3000, 3000}, {3000, 5000}, {5200, 5100}, {5000, 2900}}};
    bvk::Contour<2, int> layer;
    layer.fromPaths64(paths);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> at(-1000, 9500), size(0, 1500);
    for (int pass = 0; pass < 4; ++pass) {
        const bool both = pass % 2 == 1;
        bvk::LayerBoxes boxes;
        const int origin[2] = {37, -11};
        ASSERT_TRUE(boxes.build(layer, 100, origin, both));
        // A neighbour on lines of its own, or on the same lines overlapping the layer's segments.
        bvk::LayerBoxes neighbour;
        const int elsewhere[2] = {-3, 51};
        if (pass < 2)
            ASSERT_TRUE(neighbour.build(squareContour(7000, 6000, 9400, 9300), 100, elsewhere, both));
        else
            ASSERT_TRUE(neighbour.build(squareContour(7000, 1000, 9400, 9300), 100, origin, both));
        const size_t rows = boxes.rows.size() + neighbour.rows.size();
        boxes.merge(neighbour);
        EXPECT_EQ(boxes.rows.size(), rows);
        EXPECT_EQ(boxes.box.x1, 9400);
        EXPECT_EQ(boxes.box.y1, 9300);
        EXPECT_TRUE(boxes.intersectsRect(9300, 9200, 9500, 9500)) << "the neighbour's corner";
        for (int k = 0; k < 3000; ++k) {
            const int x0 = at(random), y0 = at(random), x1 = x0 + size(random), y1 = y0 + size(random);
            const auto touches = [&](const bvk::Primitive<2, 2, int>& s) {
                return std::max(s.x0, s.x1) >= x0 && x1 >= std::min(s.x0, s.x1) && std::max(s.y0, s.y1) >= y0 &&
                       y1 >= std::min(s.y0, s.y1);
            };
            const bool expected = std::any_of(boxes.rows.begin(), boxes.rows.end(), touches) ||
                                  std::any_of(boxes.columns.begin(), boxes.columns.end(), touches);
            ASSERT_EQ(boxes.intersectsRect(x0, y0, x1, y1), expected) << x0 << "," << y0 << " " << x1 << "," << y1;
        }
    }
}

// With defaults (size 1, cone 0.5, height 1, extend 0.05) the tip embeds 0.404 mm. With hanging
// supports on, a layer blocks a column's body where it reaches more than 0.236 mm into the
// column's section (0.404 / sqrt 2, less the 0.05 mm a corner may hide between scan lines), its tip
// cone where it reaches more than 0.286 mm: anywhere between foot and tip, near the foot and near
// the tip too, but not by the tip's own cone where it enters the part. With them off the body
// keeps 0.15 mm clear of the part, under its foot too.
TEST_F(SupportLayersTest, BlockedAt)
{
    struct Case {
        const char* name;
        std::vector<int> heights;
        float x, top, base;
        bool hanging, blocked;
    };
    std::vector<int> every;
    for (int h = 0; h <= 20000; h += 100)
        every.push_back(h);
    const std::vector<Case> cases = {
        {"no layers", {}, 1, 10, 0, true, false},
        {"layer in the middle", {5000}, 1, 10, 0, true, true},
        {"layer near the foot", {300}, 1, 10, 0, true, true},
        {"layer in the cone", {9000}, 1, 10, 0, true, true},
        {"layer at the tip", {10000}, 1, 10, 0, true, false},
        {"short column through the part", every, 1, 1.2f, 0, true, true},
        {"section reaches 0.29 into the edge", {5000}, 2.21f, 10, 0, true, true},
        {"section reaches 0.24 into the edge", {5000}, 2.26f, 10, 0, true, true},
        {"section reaches 0.22 into the edge", {5000}, 2.28f, 10, 0, true, false},
        {"tip cone reaches 0.26 into the edge", {9500}, 2.13f, 10, 0, true, false},
        {"foot cone on the part", {3050}, 1, 10, 3, true, false},
        {"above the foot cone", {4500}, 1, 10, 3, true, true},
        {"below the base", {2000}, 1, 10, 3, true, false},
        {"hanging off: layer at the tip", {10000}, 1, 10, 0, false, false},
        {"hanging off: section 0.1 mm from the edge", {5000}, 2.6f, 10, 0, false, true},
        {"hanging off: section 0.2 mm from the edge", {5000}, 2.7f, 10, 0, false, false},
        {"hanging off: cone ring 0.1 mm from the edge", {9000}, 2.6f, 10, 0, false, true},
        {"hanging off: foot 0.1 mm beside the part's bottom", {15}, 2.6f, 10, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SprtSettings::instance().allowHanging = c.hanging;
        const std::map<int, bvk::LayerBoxes> layers = squareLayers(c.heights);
        TestPivot* pivot = TestPivot::at({c.x, 1, c.top}, {c.x, 1, c.base}, bvk::SprtPivot_::kGrid);
        EXPECT_EQ(part.blockedAt(pivot, layers), c.blocked);
        bvk::gf_disposeSprt(pivot);
    }
    SprtSettings::instance().allowHanging = false;
}

TEST_F(SupportLayersTest, CheckPivotsRemovesBlockedOnes)
{
    TestBatch* batch = new TestBatch;
    TestRegion* region = new TestRegion;
    region->pivots.push_back(TestPivot::at({1, 1, 10}, {1, 1, 0}, bvk::SprtPivot_::kGrid));
    region->pivots.push_back(TestPivot::at({9, 9, 10}, {9, 9, 0}, bvk::SprtPivot_::kGrid));
    region->pivots.push_back(TestPivot::at({1.5f, 1, 10}, {1.5f, 1, 0}, bvk::SprtPivot_::kGrid));
    batch->regions.push_back(region);
    part.batches.push_back(batch);
    TestRegion* free = new TestRegion;
    free->pivots.push_back(TestPivot::at({1, 1, 10}, {1, 1, 0}, bvk::SprtPivot_::kHand));
    part.freeRegions.push_back(free);

    part.checkPivots(squareLayers({5000}));
    ASSERT_EQ(region->pivots.size(), 1u);
    EXPECT_EQ(region->pivots[0]->top.x, 9.0f);
    EXPECT_EQ(free->pivots.size(), 1u); // free regions are left alone
    EXPECT_EQ(livePivots(), 2);
}

// The tests run in parallel chunks that move the bar; a cancelled check removes nothing and says
// so, on any thread count.
TEST_F(SupportLayersTest, CheckPivotsCountsProgressAndStopsWhenCancelled)
{
    bvk::SynchMP* hub = bvk::SynchMP::instance();
    const uint8_t savedThreads = hub->threadCount;
    const std::map<int, bvk::LayerBoxes> layers = squareLayers({5000});
    for (uint8_t threads : {1, 8}) {
        for (bool cancel : {false, true}) {
            SCOPED_TRACE(::testing::Message() << int(threads) << " threads, cancelled " << cancel);
            TestBatch* batch = new TestBatch;
            TestRegion* region = new TestRegion;
            // 300 pivots, every third one inside the square.
            for (int i = 0; i < 300; ++i) {
                const float x = i % 3 == 0 ? 1.0f : 3.0f + 0.1f * float(i);
                region->pivots.push_back(TestPivot::at({x, 1, 10}, {x, 1, 0}, bvk::SprtPivot_::kGrid));
            }
            batch->regions.push_back(region);
            part.batches.push_back(batch);
            hub->threadCount = threads;
            hub->progressMax = 1000;
            hub->progress = 0;
            hub->cancelled = cancel;
            const bool done = part.checkPivots(layers, hub);
            hub->cancelled = false;
            EXPECT_EQ(done, !cancel);
            if (cancel) {
                EXPECT_EQ(region->pivots.size(), 300u);
            } else {
                EXPECT_EQ(region->pivots.size(), 200u);
                EXPECT_GT(int(hub->total), 1);
                EXPECT_EQ(int(hub->count), int(hub->total));
                EXPECT_EQ(int(hub->progress), 1000);
            }
            part.clear();
        }
    }
    hub->threadCount = savedThreads;
    hub->progress = 0;
}

TEST_F(SupportLayersTest, BuildLayerBoxesOnAnyThreadCount)
{
    std::map<int, bvk::Contour<2, int>> layers;
    for (int i = 0; i < 60; ++i)
        layers[30 * i + 15] = squareContour(-i * 50, 0, 1000 + i * 70, 500 + i * 30);
    layers[5000]; // empty: no boxes
    const int origin[2] = {-3000, 0};
    std::map<int, bvk::LayerBoxes> first;
    for (uint8_t threads : {1, 8}) {
        SCOPED_TRACE(int(threads));
        const uint8_t saved = bvk::SynchMP::instance()->threadCount;
        bvk::SynchMP::instance()->threadCount = threads;
        std::map<int, bvk::LayerBoxes> out;
        out[-1];
        buildLayerBoxes(out, layers, origin, true);
        bvk::SynchMP::instance()->threadCount = saved;
        ASSERT_EQ(out.size(), 60u);
        EXPECT_EQ(out.count(5000), 0u);
        if (first.empty()) {
            first = out;
            continue;
        }
        for (const auto& entry : out) {
            const bvk::LayerBoxes& a = entry.second;
            const bvk::LayerBoxes& b = first[entry.first];
            EXPECT_TRUE(sameSegments(a.rows, b.rows)) << entry.first;
            EXPECT_TRUE(sameSegments(a.columns, b.columns)) << entry.first;
            EXPECT_EQ(a.box.x1, b.box.x1);
        }
    }
}

// With few batches (each tests every up face) and with many (through one shared index), a
// batch's ground faces are the up faces whose box meets the batch's box, in face order; a batch
// without a box gets none.
TEST_F(SupportLayersTest, GroundFacesAreTheUpFacesUnderEachBox)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> at(-20.0f, 20.0f), half(0.05f, 3.0f), size(0.2f, 6.0f);
    for (int count : {3, 40}) {
        SCOPED_TRACE(count);
        for (int i = 0; i < 300; ++i)
            addSquare(part.faces, at(rng), at(rng), half(rng), 0.1f * float(i % 50), i % 3 != 0);
        for (size_t i = 0; i < part.faces.size(); ++i)
            if (part.faces[i].isUp())
                part.upFaces.push_back(int(i));
        for (int b = 0; b < count; ++b) {
            TestBatch* batch = new TestBatch;
            if (b != 1) {
                const float x = at(rng), y = at(rng);
                batch->box.extend({x, y, 0.0f});
                batch->box.extend({x + size(rng), y + size(rng), 5.0f});
            }
            part.batches.push_back(batch);
        }
        part.prepareBatches();
        size_t nonEmpty = 0;
        for (const bvk::SprtBatch_* batch : part.batches) {
            std::vector<int> expected;
            for (int id : part.upFaces) {
                const bvk::Primitive<3, 2, float> f = part.faces[size_t(id)].box();
                const bvk::Primitive<3, 2, float>& b = batch->box;
                if (!b.isEmpty() && f.x0 <= b.x1 && b.x0 <= f.x1 && f.y0 <= b.y1 && b.y0 <= f.y1)
                    expected.push_back(id);
            }
            EXPECT_EQ(batch->faces, part.faces.data());
            EXPECT_EQ(batch->groundFaces, expected);
            nonEmpty += expected.empty() ? 0 : 1;
        }
        EXPECT_GT(nonEmpty, size_t(count) / 2);
        part.clear();
    }
}

// 100 faces merged into an object of 50: ids shift by 50, layers at one height unite.
TEST_F(SupportLayersTest, MergeFromShiftsFaceIds)
{
    for (int i = 0; i < 25; ++i)
        addSquare(part.faces, float(i), 0, 0.4f, 5, false);
    for (int i = 0; i < 50; ++i)
        addSquare(other.faces, float(i), 5, 0.4f, 5, i % 2 == 0);
    other.upFaces = {0, 1, 98};
    part.upFaces = {7};
    TestBatch* batch = new TestBatch;
    batch->faceIds = {0, 42, 99};
    other.batches.push_back(batch);
    TestBatch* own = new TestBatch;
    own->faces = part.faces.data();
    part.batches.push_back(own);
    part.layers[30] = squareContour(0, 0, 1000, 1000);
    other.layers[30] = squareContour(5000, 0, 6000, 1000);
    other.layers[60] = squareContour(0, 0, 1000, 1000);
    other.footprint = squareContour(0, 0, 3000, 3000);

    part.mergeFrom(nullptr);
    EXPECT_EQ(part.faces.size(), 50u);
    part.mergeFrom(&other);
    EXPECT_EQ(part.faces.size(), 150u);
    EXPECT_TRUE(other.faces.empty());
    EXPECT_EQ(part.upFaces, (std::vector<int>{7, 50, 51, 148}));
    EXPECT_TRUE(other.upFaces.empty());
    ASSERT_EQ(part.batches.size(), 2u);
    EXPECT_TRUE(other.batches.empty());
    EXPECT_EQ(part.batches[1]->faceIds, (std::vector<int>{50, 92, 149}));
    for (const bvk::SprtBatch_* b : part.batches)
        EXPECT_EQ(b->faces, part.faces.data());
    ASSERT_EQ(part.layers.size(), 2u);
    EXPECT_EQ(part.layers[30].polygons.size(), 2u);
    EXPECT_TRUE(other.layers.empty());
    EXPECT_EQ(part.footprint.box.x1, 3000);
}

TEST_F(SupportLayersTest, OffsetLayers)
{
    part.layers[30] = squareContour(0, 0, 2000, 2000);
    part.offsetLayers(0);
    EXPECT_EQ(part.layers[30].box.x0, 0);
    part.offsetLayers(100);
    EXPECT_NEAR(part.layers[30].box.x0, 100, 1);
    EXPECT_NEAR(part.layers[30].box.x1, 1900, 1);
    part.offsetLayers(-300);
    EXPECT_NEAR(part.layers[30].box.x0, -200, 1);
}

namespace {

TestRegion* regionOf(uint8_t flags, const std::vector<Point<3, float>>& tops)
{
    TestRegion* r = new TestRegion;
    r->setFlags(flags);
    for (const Point<3, float>& t : tops)
        r->pivots.push_back(TestPivot::at(t, {t.x, t.y, 0.0f}, flags));
    return r;
}

std::vector<float> topsZ(const bvk::SprtRegion_& r)
{
    std::vector<float> out;
    for (const bvk::SprtPivot_* p : r.pivots)
        out.push_back(p->top.z);
    return out;
}

} // namespace

// Two outline pivots closer than mdist: the lower support point stays, within one region and
// between two; farther apart both stay.
TEST_F(SupportLayersTest, NearPivotsKeepTheLowerTop)
{
    param.mdist = 0.6f;
    struct Case {
        float gap;
        std::vector<float> kept;
    } cases[] = {{0.5f, {4.0f}}, {0.7f, {5.0f, 4.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        TestRegion* one = regionOf(bvk::SprtPivot_::kOutline, {{0, 0, 5}, {c.gap, 0, 4}});
        one->mergeNearPivots();
        EXPECT_EQ(topsZ(*one), c.kept);
        bvk::gf_disposeSprt(one);

        std::vector<bvk::SprtRegion_*> two = {regionOf(bvk::SprtPivot_::kOutline, {{0, 0, 5}}),
                                              regionOf(bvk::SprtPivot_::kOutline, {{c.gap, 0, 4}})};
        bvk::mergeRegions(two);
        std::vector<float> kept;
        for (const bvk::SprtRegion_* r : two)
            for (float z : topsZ(*r))
                kept.push_back(z);
        EXPECT_EQ(kept, c.kept);
        bvk::gf_disposeAllSprt(two);
    }
}

TEST_F(SupportLayersTest, GridPivotsWinInEitherOrder)
{
    param.mdist = 0.6f;
    for (bool gridFirst : {true, false}) {
        SCOPED_TRACE(gridFirst);
        // The outline pivot is lower and would win on height alone.
        TestRegion* grid = regionOf(bvk::SprtPivot_::kGrid, {{0, 0, 5}, {3, 0, 5}});
        TestRegion* outline = regionOf(bvk::SprtPivot_::kOutline, {{0.3f, 0, 4}});
        std::vector<bvk::SprtRegion_*> regions;
        if (gridFirst)
            regions = {grid, outline};
        else
            regions = {outline, grid};
        bvk::mergeRegions(regions);
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0], grid);
        EXPECT_EQ(grid->pivots.size(), 2u);
        bvk::gf_disposeAllSprt(regions);
    }
}

namespace {

// The plain rules over every pair of pivots, as a reference for the indexed merge.
void plainMergeRegions(std::vector<bvk::SprtRegion_*>& regions, float m)
{
    const auto live = [](const bvk::SprtPivot_* p) { return p != nullptr && p->flags != 0; };
    const auto near = [m](const bvk::SprtPivot_& a, const bvk::SprtPivot_& b) {
        const float dx = a.top.x - b.top.x, dy = a.top.y - b.top.y;
        return dx * dx + dy * dy < m * m;
    };
    for (size_t i = 0; i < regions.size(); ++i)
        for (size_t j = i + 1; j < regions.size(); ++j) {
            const bool grid = regions[i]->flags & bvk::SprtPivot_::kGrid;
            const bool otherGrid = regions[j]->flags & bvk::SprtPivot_::kGrid;
            for (bvk::SprtPivot_* s : regions[i]->pivots) {
                if (!live(s))
                    continue;
                for (bvk::SprtPivot_* r : regions[j]->pivots) {
                    if (!live(r) || !s->zOverlaps(*r) || !near(*s, *r))
                        continue;
                    if (grid) {
                        r->clear();
                    } else if (otherGrid || r->beats(*s)) {
                        s->clear();
                        break;
                    } else {
                        r->clear();
                    }
                }
            }
        }
    for (bvk::SprtRegion_* region : regions) {
        if (region->flags & bvk::SprtPivot_::kGrid)
            continue;
        for (size_t i = 0; i < region->pivots.size(); ++i) {
            bvk::SprtPivot_* a = region->pivots[i];
            for (size_t j = i + 1; live(a) && j < region->pivots.size(); ++j) {
                bvk::SprtPivot_* b = region->pivots[j];
                if (!live(b) || !near(*a, *b))
                    continue;
                if (b->beats(*a)) {
                    a->clear();
                    break;
                }
                b->clear();
            }
        }
    }
    for (bvk::SprtRegion_* region : regions)
        region->compactPivots();
    bvk::gf_disposeSprtIf(regions, [](const bvk::SprtRegion_* r) { return r->pivots.empty(); });
}

std::vector<std::vector<float>> survivors(const std::vector<bvk::SprtRegion_*>& regions)
{
    std::vector<std::vector<float>> out;
    for (const bvk::SprtRegion_* r : regions) {
        out.emplace_back();
        for (const bvk::SprtPivot_* p : r->pivots)
            out.back().insert(out.back().end(), {p->top.x, p->top.y, p->top.z, float(p->flags)});
    }
    return out;
}

} // namespace

// Random regions of grid, outline and hand pivots, dense enough that many fall within mdist of
// each other, some on cell borders and far off: the indexed merge keeps exactly the pivots the
// plain pair loop keeps, in the same order.
TEST_F(SupportLayersTest, MergeRegionsKeepsWhatThePlainPairLoopKeeps)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> coord(-3.0f, 3.0f), height(0.5f, 6.0f);
        param.mdist = seed % 4 == 0 ? 0.0f : 0.37f + 0.11f * float(seed % 3);
        const uint8_t kinds[3] = {bvk::SprtPivot_::kGrid, bvk::SprtPivot_::kOutline, bvk::SprtPivot_::kHand};
        std::vector<bvk::SprtRegion_*> mine, plain;
        const int regionCount = 3 + int(rng() % 8);
        for (int r = 0; r < regionCount; ++r) {
            const uint8_t kind = kinds[rng() % 3];
            const int count = 1 + int(rng() % 40);
            std::vector<Point<3, float>> tops, bases;
            for (int k = 0; k < count; ++k) {
                float x = coord(rng), y = coord(rng);
                if (k % 7 == 0)
                    x = param.mdist * 1.01f * float(int(rng() % 5)); // on a cell border
                if (k % 11 == 0)
                    y = 1.0e6f; // far off
                const float top = height(rng);
                tops.push_back({x, y, top});
                bases.push_back({x, y, rng() % 3 == 0 ? top - 0.5f : 0.0f});
            }
            for (std::vector<bvk::SprtRegion_*>* list : {&mine, &plain}) {
                TestRegion* region = new TestRegion;
                region->setFlags(kind);
                for (size_t k = 0; k < tops.size(); ++k)
                    region->pivots.push_back(TestPivot::at(tops[k], bases[k], k % 13 == 5 ? 0 : kind));
                list->push_back(region);
            }
        }
        bvk::mergeRegions(mine);
        plainMergeRegions(plain, param.mdist);
        EXPECT_EQ(survivors(mine), survivors(plain));
        bvk::gf_disposeAllSprt(mine);
        bvk::gf_disposeAllSprt(plain);
    }
}

// A wide grid region among many small outline and hand regions scattered over it and past its
// edges (as on a large plate): each pair looks only at the pivots near the other region, and
// the result is still the plain pair loop's, in order, on one thread and on several.
TEST_F(SupportLayersTest, MergeRegionsOfSmallRegionsOverAWideGrid)
{
    const uint8_t saved = bvk::SynchMP::instance()->threadCount;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        for (uint8_t threads : {uint8_t(1), uint8_t(4)}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", threads " << int(threads));
            bvk::SynchMP::instance()->threadCount = threads;
            std::mt19937 rng(seed);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            param.mdist = 0.3f + 0.05f * float(seed % 3);
            struct Layout {
                uint8_t kind;
                std::vector<Point<3, float>> tops;
            };
            std::vector<Layout> layouts;
            Layout grid{bvk::SprtPivot_::kGrid, {}};
            for (int i = -12; i <= 12; ++i)
                for (int j = -12; j <= 12; ++j)
                    grid.tops.push_back({0.8f * float(i) + 0.1f * unit(rng), 0.8f * float(j) + 0.1f * unit(rng),
                                         2.0f + 3.0f * unit(rng)});
            const uint8_t kinds[2] = {bvk::SprtPivot_::kOutline, bvk::SprtPivot_::kHand};
            for (int r = 0; r < 60; ++r) {
                // Centres reach past the grid on every side, some on cell borders.
                float cx = -14.0f + 28.0f * unit(rng), cy = -14.0f + 28.0f * unit(rng);
                if (r % 9 == 0)
                    cx = param.mdist * 1.01f * float(int(rng() % 40) - 20);
                Layout ring{kinds[rng() % 2], {}};
                const int count = 1 + int(rng() % 12);
                const float radius = 0.1f + 0.9f * unit(rng);
                for (int k = 0; k < count; ++k) {
                    const float a = 6.2831853f * float(k) / float(count);
                    ring.tops.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a), 1.0f + 5.0f * unit(rng)});
                }
                layouts.push_back(ring);
            }
            // The grid region first, in the middle or last.
            layouts.insert(layouts.begin() + std::ptrdiff_t((seed % 3) * 30), grid);
            std::vector<bvk::SprtRegion_*> mine, plain;
            for (const Layout& l : layouts)
                for (std::vector<bvk::SprtRegion_*>* list : {&mine, &plain})
                    list->push_back(regionOf(l.kind, l.tops));
            bvk::mergeRegions(mine);
            plainMergeRegions(plain, param.mdist);
            EXPECT_EQ(survivors(mine), survivors(plain));
            bvk::gf_disposeAllSprt(mine);
            bvk::gf_disposeAllSprt(plain);
        }
    }
    bvk::SynchMP::instance()->threadCount = saved;
}

// Edge supports off: nothing changes; on with simplified edges, boxes grow by mdist and near
// pivots of overlapping batches merge.
TEST_F(SupportLayersTest, GrowBatchBoxes)
{
    param.mdist = 0.6f;
    struct Case {
        bool edge, simplify;
        float x1;
        size_t pivots;
    } cases[] = {{false, true, 1.0f, 3}, {true, false, 1.0f, 2}, {true, true, 1.6f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.edge << c.simplify);
        SprtSettings::instance().edgeSupports = c.edge;
        SprtSettings::instance().simplifyEdges = c.simplify;
        for (float x : {0.0f, 1.2f}) {
            TestBatch* b = new TestBatch;
            b->box.extend({x, 0, 0});
            b->box.extend({x + 1.0f, 1, 1});
            b->regions.push_back(regionOf(bvk::SprtPivot_::kOutline, {{x + (x > 0 ? 0.1f : 0.5f), 0.5f, 5}}));
            part.batches.push_back(b);
        }
        // A second near pivot in the first batch.
        part.batches[0]->regions[0]->pivots.push_back(TestPivot::at({0.8f, 0.5f, 4}, {0.8f, 0.5f, 0}, 4));
        part.growBatchBoxes();
        EXPECT_FLOAT_EQ(part.batches[0]->box.x1, c.x1);
        size_t pivots = 0;
        for (const bvk::SprtBatch_* b : part.batches)
            for (const bvk::SprtRegion_* r : b->regions)
                pivots += r->pivots.size();
        EXPECT_EQ(pivots, c.pivots);
        part.clear();
    }
    SprtSettings::instance().edgeSupports = false;
    SprtSettings::instance().simplifyEdges = false;
}

// Islands that start in a layer with nothing below them and vanish under an inset of mdist get
// hand points along rows at mdist spacing, 0.05 above the layer; wide islands get none.
TEST_F(SupportLayersTest, LowestPoints)
{
    param.mdist = 0.6f;
    // A 3 x 1 mm tip at 1 mm whose wider layers above rest on it, and a wide island starting
    // at 2 mm.
    part.layers[1000] = squareContour(3500, 4500, 6500, 5500);
    part.layers[1100] = squareContour(3000, 4000, 7000, 6000);
    part.layers[2000] = squareContour(3000, 4000, 7000, 6000);
    bvk::Contour<2, int> wide = squareContour(20000, 0, 30000, 10000);
    part.layers[2000].polygons.push_back(wide.polygons.front());
    part.layers[2000].box.x1 = 30000;
    part.addLowestPoints();
    ASSERT_EQ(part.handPoints.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(part.handPoints[i].x, 3.75f + 0.5f * float(i), 1e-4f);
        EXPECT_NEAR(part.handPoints[i].y, 5.0f, 1e-4f);
        EXPECT_NEAR(part.handPoints[i].z, 1.05f, 1e-5f);
    }

    // No spacing, no layers: nothing, and no endless rows.
    part.handPoints.clear();
    param.mdist = 0.0f;
    part.addLowestPoints();
    EXPECT_TRUE(part.handPoints.empty());
    part.layers.clear();
    param.mdist = 0.6f;
    part.addLowestPoints();
    EXPECT_TRUE(part.handPoints.empty());
}

TEST_F(SupportLayersTest, SliceLayersWithoutPartOrSlicerLeavesNoLayers)
{
    part.layers[30] = squareContour(0, 0, 1000, 1000);
    part.sliceLayers(nullptr, 0.03f);
    EXPECT_TRUE(part.layers.empty());
    EXPECT_FALSE(part.blockedAt(nullptr, {}));
}
