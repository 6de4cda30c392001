/*
 * Checks how sliced layers are stored, coloured, played back, cut and exported. For playback,
 * recordSegment is installed as the painter and collects the drawn segments in a static list,
 * which the tests compare with hand-counted dots. The display list holds raw pointers into a
 * layer's paths, so it is filled after the last path is added and emptied before the layer goes
 * away. Layers keep micrometres, cut heights are tenths of a micrometre, and exports are in
 * millimetres.
 */
#include "SlicingFixtures.h"

#include "foundation/DateUnitColor.h"

using bvk::LayersManager;
using namespace slicing_test;

namespace {

struct Segment {
    LayerScanPoint from;
    LayerScanPoint to;
    uint32_t colour;
    int z;
};

// The painter hook is a plain function without a context argument, so hook and tests share the
// list through this static.
std::vector<Segment>& recorded()
{
    static std::vector<Segment> segments;
    return segments;
}

void recordSegment(const LayerScanPoint& from, const LayerScanPoint& to, const uint32_t& colour, int z)
{
    recorded().push_back({from, to, colour, z});
}

// Paths along x: path k of a group has its points at x = 100 * k + i.
LayerScanPath line(uint64_t tag, int k, int points)
{
    LayerScanPath p;
    p.tag = tag;
    // The colour carries k, so a recorded segment can be traced back to its path.
    p.colour = uint32_t(k);
    for (int i = 0; i < points; ++i)
        p.points.push_back({100 * k + i, 0, uint8_t(i == 0 ? 2 : 1)});
    p.updateBox();
    return p;
}

class ScanPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        LayersManager::resetStore();
        LayersManager::segmentPainter = &recordSegment;
        recorded().clear();
        layer.midHeight = 45;
    }
    // The list points into layer.paths, which is destroyed with the fixture, so it must not
    // outlive the test.
    void TearDown() override
    {
        LayersManager::displayList().clear();
        LayersManager::segmentPainter = nullptr;
    }
    // The display list in path order (the scan order builder fills it in the program).
    void show()
    {
        // Needed again after each change to layer.paths: a growing vector moves its elements and
        // leaves the old pointers dangling.
        LayersManager::displayList().clear();
        for (LayerScanPath& p : layer.paths)
            LayersManager::displayList().push_back(&p);
    }

    SliceLayer layer;
};

} // namespace

TEST(LayerStore, AddLayerKeepsAnExistingLayer)
{
    JobFolder job(30);
    EXPECT_EQ(LayersManager::findLayer(7), nullptr);
    EXPECT_EQ(LayersManager::lastLayerIndex(), 0);
    SliceLayer& first = LayersManager::addLayer(7);
    first.maxDots = 12;
    first.order = {5, 6};
    SliceLayer& again = LayersManager::addLayer(7);
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(LayersManager::layers().size(), 1u);
    EXPECT_EQ(again.maxDots, 12);
    EXPECT_EQ(again.order.size(), 2u);
    EXPECT_EQ(LayersManager::findLayer(7), &first);
    EXPECT_EQ(LayersManager::lastLayerIndex(), 7);

    // Layer n has its middle at (n - 1) * 30 + 15 micrometres: 15 for layer 1, 270 + 15 = 285 for
    // layer 10.
    EXPECT_EQ(LayersManager::addLayer(1).midHeight, 15);
    EXPECT_EQ(LayersManager::addLayer(10).midHeight, 285);
    EXPECT_EQ(LayersManager::lastLayerIndex(), 10);
}

// Dots are summed per pair of field and slot, and the largest sum is the result: 5 + 4 = 9 for (0,
// 1), 8 for (1, 1), 6 for (0, 2). refreshColours returns the stored value unless told to count
// again.
TEST(LayerStore, MaxDotsSumsEverySlotGroup)
{
    SliceLayer layer;
    EXPECT_EQ(layer.countMaxDots(), 0);
    layer.paths.push_back(line(ScanTag::make(1, 0, 0, 1, 2, 0), 0, 5));
    layer.paths.push_back(line(ScanTag::make(2, 0, 0, 1, 2, 6), 1, 4)); // same group (0, 1)
    layer.paths.push_back(line(ScanTag::make(1, 0, 1, 1, 2, 0), 2, 8)); // field 1
    layer.paths.push_back(line(ScanTag::make(1, 0, 0, 2, 2, 0), 3, 6)); // slot 2
    EXPECT_EQ(layer.countMaxDots(), 9);
    EXPECT_EQ(layer.maxDots, 9);
    layer.maxDots = 1;
    EXPECT_EQ(layer.refreshColours(false), 1);
    EXPECT_EQ(layer.refreshColours(true), 9);
}

// Mode 2 packs a pair as first * 256 + second, so {1, 0} gives 256. Mode 3 leaves the keys 0 and
// 1, mode 0 takes the part numbers as they are, and mode 1 has no keys.
TEST(LayerStore, ColourKeysFollowTheColourMode)
{
    const std::vector<uint16_t> parts = {3, 10001};
    const std::vector<std::pair<int, int>> fields = {{0, 0}, {0, 1}, {1, 0}};
    EXPECT_EQ(LayersManager::colourMapKeys(3, parts, fields), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(LayersManager::colourMapKeys(2, parts, fields), (std::vector<uint32_t>{0, 1, 256}));
    EXPECT_EQ(LayersManager::colourMapKeys(0, parts, fields), (std::vector<uint32_t>{3, 10001}));
    EXPECT_TRUE(LayersManager::colourMapKeys(1, parts, fields).empty());

    SliceSettings::instance().view = 3;
    gf_publishSettings();
    LayersManager::buildColourMap(parts, fields);
    const std::map<int, uint32_t> colours = ScanColorMap::instance().colors();
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours.begin()->first, 0);
    EXPECT_EQ(colours.rbegin()->first, 1);
    // A path of scan field 1 takes the second key's colour.
    EXPECT_EQ(gf_tagColor(ScanTag::make(3, 0, 1, 0, 2, 0)), colours.at(1));
    // The settings instance outlives the test, so view 0 is put back and published.
    SliceSettings::instance().view = 0;
    gf_publishSettings();
}

// A path uses one dot per point and draws one segment fewer: 7 dots take all 5 points of the first
// path (4 segments) and 2 of the second (1 segment).
TEST_F(ScanPlayer, TwoPathsOfOneGroupAtSevenDots)
{
    const uint64_t tag = ScanTag::make(1, 0, 0, 0, 2, 0);
    layer.paths.push_back(line(tag, 0, 5));
    layer.paths.push_back(line(tag, 1, 4));
    show();
    const std::vector<LayerScanPoint> markers = layer.playScanDots(7);
    ASSERT_EQ(recorded().size(), 5u); // 4 + 1
    for (const Segment& s : recorded()) {
        EXPECT_EQ(s.z, 45);
        EXPECT_EQ(s.to.x, s.from.x + 1);
    }
    EXPECT_EQ(recorded()[4].from.x, 100);
    EXPECT_EQ(recorded()[4].to.x, 101);
    EXPECT_EQ(recorded()[4].colour, 1u);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].x, 101); // the second point of the second path
}

// Each group gets the full number of dots. With 4 dots, laser a plays 3 points and then 1, ending
// at x = 200, while b plays its 4 and ends at 103. A group played exactly to its end still has a
// position; with dots left over, as with 50 against 9, it has none.
TEST_F(ScanPlayer, DotCountsPerCase)
{
    const uint64_t a = ScanTag::make(1, 0, 0, 0, 2, 0);
    const uint64_t b = ScanTag::make(1, 0, 0, 1, 2, 0); // a second laser
    struct Case {
        const char* name;
        std::vector<std::pair<uint64_t, int>> paths; // tag, point count
        size_t dots;
        size_t segments;
        std::vector<int> markers; // x of every laser position, in group order
    } cases[] = {
        {"no dots", {{a, 5}, {a, 4}}, 0, 0, {}},
        {"a group's total", {{a, 5}, {a, 4}}, 9, 7, {103}},
        {"beyond every total", {{a, 5}, {a, 4}}, 50, 7, {}},
        {"one point uses one dot", {{a, 1}, {a, 3}}, 3, 1, {101}},
        {"one point drawn whole", {{a, 1}}, 1, 0, {0}},
        {"lasers advance apart", {{a, 3}, {b, 4}, {a, 3}}, 4, 2 + 3 + 0, {200, 103}},
        {"empty path", {{a, 0}, {a, 2}}, 1, 0, {100}},
    };
    for (const Case& c : cases) {
        // From here until show() the display list holds stale pointers, so nothing may be played
        // in between.
        layer.paths.clear();
        int k = 0;
        for (const auto& p : c.paths)
            layer.paths.push_back(line(p.first, k++, p.second));
        show();
        recorded().clear();
        const std::vector<LayerScanPoint> markers = layer.playScanDots(c.dots);
        EXPECT_EQ(recorded().size(), c.segments) << c.name;
        std::vector<int> xs;
        for (const LayerScanPoint& m : markers)
            xs.push_back(m.x);
        EXPECT_EQ(xs, c.markers) << c.name;
    }
}

TEST_F(ScanPlayer, EmptyDisplayListDrawsNothing)
{
    layer.paths.push_back(line(1, 0, 5));
    EXPECT_TRUE(layer.playScanDots(3).empty());
    EXPECT_TRUE(recorded().empty());
    show();
    layer.clear(); // clearing any layer empties the display list
    EXPECT_TRUE(LayersManager::displayList().empty());
}

// Cuts lie in the middle of a layer: at 50 micrometres the platform grid is 250, 750, 1250 and so
// on, while fromBottom counts from the part, 1800 + 250 = 2050. A part from 300 to 700 falls
// between two grid heights and gets none.
TEST(LayerCutHeights, HeightsInTenthsOfAMicrometre)
{
    struct Case {
        const char* name;
        // Bounds of 60 and 125 micrometres at a thickness of 20 keep 700, 900 and 1100, since 500
        // lies below 600 and 1300 above 1250. A height equal to the part's top still counts, as
        // 500 does in the next case.
        LayerCutOptions options;
        int32_t lo, hi; // tenths
        bool fromBottom;
        std::vector<int32_t> heights;
    } cases[] = {
        {"platform grid", {50, false, 0, 0}, 0, 1000, false, {250, 750}},
        {"part above the platform", {50, false, 0, 0}, 1800, 3400, false, {2250, 2750, 3250}},
        {"from the part's bottom", {50, false, 0, 0}, 1800, 3400, true, {2050, 2550, 3050}},
        {"thin part between two heights", {50, false, 0, 0}, 300, 700, false, {}},
        // Thickness range 60..120 um at 20 um: both bounds fall between grid heights.
        {"range between layers", {20, true, 60, 125}, 0, 5000, false, {700, 900, 1100}},
        {"range ends above the part", {20, true, 0, 900}, 0, 500, false, {100, 300, 500}},
        {"no thickness", {0, false, 0, 0}, 0, 1000, false, {}},
    };
    for (const Case& c : cases) {
        // The top height only rises, so each case has to start from 0.
        gf_sliceTopHeight() = 0;
        std::vector<int32_t> out = {-1};
        const int32_t range[2] = {c.lo, c.hi};
        gf_layerCutHeights(out, range, c.fromBottom, c.options);
        EXPECT_EQ(out, c.heights) << c.name;
        // The top is kept in whole micrometres: a last cut at 750 tenths gives 75.
        EXPECT_EQ(gf_sliceTopHeight().load(), c.heights.empty() ? 0 : c.heights.back() / 10) << c.name;
    }

    // A part of 46.000 mm at 50 um is 920 whole layers; the last, 45.95 to 46.00 mm, is cut at
    // its middle like every other.
    gf_sliceTopHeight() = 0;
    std::vector<int32_t> tall;
    const int32_t tallRange[2] = {0, 460000};
    gf_layerCutHeights(tall, tallRange, false, LayerCutOptions{50, false, 0, 0});
    ASSERT_EQ(tall.size(), 920u);
    EXPECT_EQ(tall.back(), 459750);

    gf_sliceTopHeight() = 0;
    std::vector<int32_t> out;
    const int32_t part[2] = {0, 1000};
    gf_layerCutHeights(out, part, false, LayerCutOptions{50, false, 0, 0});
    EXPECT_GE(gf_sliceTopHeight().load(), 75);
    gf_sliceTopHeight() = 500; // the top only rises
    gf_layerCutHeights(out, part, false, LayerCutOptions{50, false, 0, 0});
    EXPECT_EQ(gf_sliceTopHeight().load(), 500);
}

// The last argument picks the source: 1 exports the part's contours, 0 its scan paths.
TEST(LayerStore, ExportPartContoursAndPaths)
{
    SliceLayer layer;
    layer.setMidHeight(1500);
    layer.contours[4] = richContour();
    bvk::SliceLayers2D::Layer out;
    EXPECT_FALSE(layer.exportPart(out, 9, 1)); // no such part: out unchanged
    EXPECT_EQ(out.z, 0.0f);
    ASSERT_TRUE(layer.exportPart(out, 4, 1));
    EXPECT_FLOAT_EQ(out.z, 1.5f);
    ASSERT_EQ(out.polylines.size(), 6u); // 2 outer loops, 2 holes, 2 lines
    const bvk::Polyline<2, float>& outer = out.polylines[0];
    EXPECT_EQ(outer.tag, 4);
    EXPECT_EQ(outer.kind, bvk::kPolylineOuter);
    ASSERT_EQ(outer.points.size(), 5u); // closed on its first point
    EXPECT_FLOAT_EQ(outer.points.back().x, outer.points.front().x);
    EXPECT_FLOAT_EQ(outer.box.x1, 10.0f);
    EXPECT_EQ(out.polylines[4].kind, bvk::kPolylineLine);
    EXPECT_EQ(out.polylines[4].points.size(), 3u);

    layer.paths.push_back(scanPath(ScanTag::make(4, 0, 0, 0, 2, 6), {{0, 0, 2}, {1000, 0, 1}, {1000, 1000, 1}, {0, 0, 0}}));
    // This path belongs to part 5 and must not appear in the export of part 4.
    layer.paths.push_back(scanPath(ScanTag::make(5, 0, 0, 0, 2, 6), {{0, 0, 2}, {1000, 0, 1}}));
    bvk::SliceLayers2D::Layer runs;
    ASSERT_TRUE(layer.exportPart(runs, 4, 0));
    ASSERT_EQ(runs.polylines.size(), 1u); // the exposed run; the jump back is not drawn
    EXPECT_EQ(runs.polylines[0].points.size(), 3u);
    EXPECT_FLOAT_EQ(runs.polylines[0].points[1].x, 1.0f);
    EXPECT_FLOAT_EQ(runs.z, 1.5f);
}
