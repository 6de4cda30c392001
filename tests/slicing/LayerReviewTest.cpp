/*
 * Takes the layer review from file bytes to flags: contours are encoded into layer files, a
 * background job reads them into statistics per part, and neighbouring layers are then compared.
 * Results are mostly read as one state number per layer: 1 when it differs from the layer below, 2
 * from the layer above, 3 from both. The review, its settings and the SynchMP counters are shared
 * instances, so the fixture resets them around each test. Options have to be set before start(),
 * which copies them into review.used for the whole run.
 */
#include "SlicingFixtures.h"

#include "foundation/TaskRunners.h"
#include "slicing/LayerReview.h"

#include <QObject>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <future>
#include <map>
#include <random>
#include <vector>

using bvk::Contour;
using bvk::LayersManager;
using bvk::SynchMP;
using namespace slicing_test;

namespace {

using PartMap = std::map<uint16_t, Contour<2, int>>;
using StatsMap = std::map<uint16_t, PartLayerStats>;

// A rectangle w x h micrometres at (x, y): w * h / 1e6 mm^2.
bvk::Polyline<2, int> rect(int x, int y, int w, int h, uint8_t kind)
{
    return polyline({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, kind, 0);
}

// One polygon per outer rectangle {w, h}, laid out side by side; holes {w, h} go into the first.
Contour<2, int> rects(std::initializer_list<std::pair<int, int>> outers,
                      std::initializer_list<std::pair<int, int>> holes = {})
{
    Contour<2, int> c;
    int x = 0;
    for (const auto& o : outers) {
        bvk::Polygon<2, int> p;
        p.outer = rect(x, 0, o.first, o.second, bvk::kPolylineOuter);
        c.polygons.push_back(p);
        x += o.first + 1000;
    }
    // Holes start 10 micrometres inside the first polygon with 10 between them, e.g. widths 400
    // and 600 give x = 10..410 and 420..1020. At least one outer is needed, since front() on an
    // empty vector is undefined.
    int hx = 10;
    for (const auto& h : holes) {
        c.polygons.front().holes.push_back(rect(hx, 10, h.first, h.second, bvk::kPolylineInner));
        hx += h.first + 10;
    }
    c.refreshBox(false);
    return c;
}

// Records follow one another in ascending part number, because the map is ordered. Bytes cut off
// the end therefore damage the highest part first.
std::string contourFileBytes(const PartMap& parts)
{
    std::string all;
    for (const auto& p : parts) {
        std::string record;
        gf_encodeContourRecord(record, p.second, int16_t(p.first));
        all += record;
    }
    return all;
}

// The layer's contour file with one record per part; the store gets the layer.
void writeLayer(int n, const PartMap& parts)
{
    LayersManager::addLayer(n);
    ASSERT_TRUE(writeFile(gf_contourLayerFile(n), contourFileBytes(parts)));
}

// A job whose layers 1 .. last exist in the store; layers without a file stay without one.
void makeStore(int last)
{
    for (int n = 1; n <= last; ++n)
        LayersManager::addLayer(n);
}

// Sleeps instead of running an event loop, so signals queued to this thread stay undelivered while
// it waits.
void waitForJob()
{
    while (gf_backgroundJobRunning())
        QThread::msleep(1);
}

std::vector<int> statesOf(const LayerReview& review)
{
    std::vector<int> s;
    for (const auto& e : review)
        s.push_back(e.second.state());
    return s;
}

// Also checks two rules of collectWarnings: the return value says whether something was listed,
// and the pointers lead to the review's own entries, not to copies.
std::vector<int32_t> warnings(LayerReview& review, bool oneSided)
{
    std::map<int32_t, LayerReviewEntry*> out;
    const bool any = review.collectWarnings(out, oneSided);
    EXPECT_EQ(any, !out.empty());
    std::vector<int32_t> layers;
    for (const auto& w : out) {
        EXPECT_EQ(w.second, &review.at(w.first));
        layers.push_back(w.first);
    }
    return layers;
}

// The 99 put in beforehand has to be gone afterwards, which shows that collectVisitLayers clears
// its output.
std::vector<int32_t> visits(const LayerReview& review)
{
    std::vector<int32_t> out{99};
    const bool any = review.collectVisitLayers(out);
    EXPECT_EQ(any, !out.empty());
    return out;
}

class LayerReviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LayerReviewSettings::instance() = LayerReviewSettings();
        review.clear();
        sync->threadCount = 4;
        sync->cancelled = false;
    }
    // The wait comes first: a job left running by a failed test could still write to the review
    // that is cleared here.
    void TearDown() override
    {
        waitForJob();
        review.clear();
        sync->cancelled = false;
        sync->threadCount = 2;
    }
    // The whole analysis as the review tool runs it.
    void analyse()
    {
        ASSERT_TRUE(review.start(QStringLiteral("review")));
        waitForJob();
    }

    JobFolder job;
    SynchMP* sync = SynchMP::instance();
    LayerReview& review = LayerReview::instance();
    LayerReviewSettings& settings = LayerReviewSettings::instance();
};

// A named pipe in place of a layer file: a worker that opens it waits until release().
class HeldLayerFile {
public:
    // mkfifo fails on a path that exists, so a test must leave this layer's file unwritten.
    explicit HeldLayerFile(int layer) : m_path(gf_contourLayerFile(layer).toStdString())
    {
        LayersManager::addLayer(layer);
        EXPECT_EQ(::mkfifo(m_path.c_str(), 0600), 0);
    }
    // Frees the worker even when an assertion ends the test early; otherwise the wait in TearDown
    // would not end.
    ~HeldLayerFile() { release(); }
    // Once a reader waits, lets it through with no bytes; gives up after 30 s without one.
    void release()
    {
        for (int tries = 0; !m_released && tries < 30000; ++tries) {
            // Opening a pipe for writing without blocking fails until a reader has it open, so
            // success means the worker has arrived. Closing the only write end then gives the
            // reader end of file, and the layer reads as empty.
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                m_released = true;
            } else {
                QThread::msleep(1);
            }
        }
        m_released = true;
    }

private:
    std::string m_path;
    bool m_released = false;
};

} // namespace

// Calls statsOfLayer directly, without a job. The entry is therefore made by hand, and minArea
// goes straight into review.used.
TEST_F(LayerReviewTest, StatsOfOneLayer)
{
    struct Case {
        const char* name;
        Contour<2, int> contour;
        float minArea;
        PartLayerStats expected;
    };
    // Two squares give 1.0 + 0.4 = 1.4 mm2; minArea 0.5 takes the second out of the island count
    // but not out of the area. The 100 mm2 square with holes of 0.4 and 0.6 keeps 99 mm2 either
    // way, but only the 0.6 hole is above 0.5.
    const Case cases[] = {
        {"two squares", rects({{1000, 1000}, {400, 1000}}), 0.0f, {2, 0, 1.4f}},
        {"0.4 mm2 is no island but keeps its area", rects({{1000, 1000}, {400, 1000}}), 0.5f, {1, 0, 1.4f}},
        {"area equal to minArea is not above it", rects({{1000, 1000}}), 1.0f, {0, 0, 1.0f}},
        {"holes above minArea only", rects({{10000, 10000}}, {{400, 1000}, {600, 1000}}), 0.5f, {1, 1, 99.0f}},
        {"every hole without minArea", rects({{10000, 10000}}, {{400, 1000}, {600, 1000}}), 0.0f, {1, 2, 99.0f}},
        {"net area of a small island with a hole", rects({{500, 1000}}, {{100, 1000}}), 0.5f, {0, 0, 0.4f}},
        {"lines only", Contour<2, int>(), 0.0f, {0, 0, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeLayer(1, {{7, c.contour}});
        review.clear();
        // Set on purpose, so that state() == 0 below shows a flag that was cleared, not one that
        // was never set.
        review[1].changedAbove = true;
        review.used.minArea = c.minArea;
        review.statsOfLayer(1);
        const LayerReviewEntry& e = review.at(1);
        // A part is listed even when its contour has no polygons, as in the last case.
        ASSERT_EQ(e.parts.size(), 1u);
        const PartLayerStats& s = e.parts.at(7);
        EXPECT_EQ(s.islands, c.expected.islands);
        EXPECT_EQ(s.holes, c.expected.holes);
        EXPECT_NEAR(s.area, c.expected.area, 1e-4);
        EXPECT_EQ(e.state(), 0) << "storing clears the flags";
    }

    // Without an entry for the layer nothing is made.
    review.clear();
    review.statsOfLayer(1);
    EXPECT_TRUE(review.empty());
}

// gf_layerStatsDiffer(a, b) asks whether something in a is missing or different in b. A part that
// only b has goes unnoticed until the arguments are swapped.
TEST_F(LayerReviewTest, DifferIsOneSided)
{
    const StatsMap one = {{1, {1, 0, 4.0f}}};
    const StatsMap two = {{1, {1, 0, 4.0f}}, {2, {1, 0, 1.0f}}};
    const StatsMap moreIslands = {{1, {2, 0, 4.0f}}};
    const StatsMap moreHoles = {{1, {1, 1, 4.0f}}};
    const StatsMap bigger = {{1, {1, 0, 4.75f}}};
    const StatsMap slightlyBigger = {{1, {1, 0, 4.5f}}};
    struct Case {
        const char* name;
        const StatsMap& a;
        const StatsMap& b;
        bool countCheck;
        bool areaCheck;
        bool differ;
    };
    // 4.75 against 4.0 is a step of 0.75, above 0.5, while 4.5 gives exactly 0.5 and passes. These
    // values are exact in single precision, so the limit itself can be tested.
    const Case cases[] = {
        {"every part of a is in b", one, two, false, false, false},
        {"a part of a is missing in b", two, one, false, false, true},
        {"empty a never differs", StatsMap(), one, true, true, false},
        {"anything differs from empty b", one, StatsMap(), false, false, true},
        {"islands without countCheck", one, moreIslands, false, true, false},
        {"islands with countCheck", one, moreIslands, true, false, true},
        {"holes with countCheck", moreHoles, one, true, false, true},
        {"area step without areaCheck", one, bigger, true, false, false},
        {"area step above maxAreaStep", bigger, one, false, true, true},
        {"area step equal to maxAreaStep", slightlyBigger, one, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.countCheck = c.countCheck;
        settings.areaCheck = c.areaCheck;
        settings.maxAreaStep = 0.5f;
        EXPECT_EQ(gf_layerStatsDiffer(c.a, c.b), c.differ);
        // The two-argument call reads the shared settings, the other one its argument. Resetting
        // the shared ones in between shows that the copy is what counts.
        LayerReviewSettings copy = settings;
        settings = LayerReviewSettings();
        EXPECT_EQ(gf_layerStatsDiffer(c.a, c.b, copy), c.differ);
    }
}

// Only layers that own part 2 are flagged for it: layer 4 misses it below (1) and layer 5 above
// (2). Layers 3 and 6 lack it themselves and stay 0.
TEST_F(LayerReviewTest, OnlyPartsThatComeOrGoWithBothChecksOff)
{
    // Part 1 changes islands, holes and area wildly; part 2 comes at layer 4 and goes after 5.
    const Contour<2, int> shapes[] = {rects({{1000, 1000}}), rects({{1000, 1000}, {3000, 3000}}),
                                      rects({{9000, 9000}}, {{2000, 2000}}), rects({{500, 500}})};
    for (int n = 1; n <= 6; ++n) {
        PartMap parts = {{1, shapes[n % 4]}};
        if (n == 4 || n == 5)
            parts[2] = rects({{2000, 2000}});
        writeLayer(n, parts);
    }
    analyse();
    EXPECT_EQ(statesOf(review), (std::vector<int>{0, 0, 0, 1, 2, 0}));

    settings.countCheck = true;
    settings.areaCheck = true;
    settings.maxAreaStep = 0.5f;
    analyse();
    // Now each neighbouring pair differs in part 1, so inner layers get 3 and the two ends only
    // their one side. Layers 3 and 4, for example, have 0.25 and 1 mm2, a step of 0.75.
    EXPECT_EQ(statesOf(review), (std::vector<int>{2, 3, 3, 3, 3, 1}));
}

TEST_F(LayerReviewTest, PartOnlyInLayerFive)
{
    for (int n = 1; n <= 10; ++n) {
        PartMap parts = {{1, rects({{2000, 3000}}, {{500, 500}})}};
        if (n == 5)
            parts[2] = rects({{1000, 1000}});
        writeLayer(n, parts);
    }
    settings.countCheck = true;
    settings.areaCheck = true;
    settings.maxAreaStep = 0.1f;
    analyse();
    ASSERT_EQ(review.size(), 10u);
    EXPECT_FALSE(gf_layerStatsDiffer(review.at(4).parts, review.at(5).parts));
    EXPECT_TRUE(gf_layerStatsDiffer(review.at(5).parts, review.at(4).parts));
    EXPECT_TRUE(gf_layerStatsDiffer(review.at(5).parts, review.at(6).parts));
    EXPECT_EQ(statesOf(review), (std::vector<int>{0, 0, 0, 0, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(warnings(review, false), (std::vector<int32_t>{5}));
    EXPECT_EQ(warnings(review, true), (std::vector<int32_t>{5}));
    // A flagged layer brings its neighbours along, 5 - 1 to 5 + 1, though 4 and 6 carry no flag.
    EXPECT_EQ(visits(review), (std::vector<int32_t>{4, 5, 6}));
}

TEST_F(LayerReviewTest, AreaStepAboveMaxAreaStepFlagsBothLayers)
{
    // 4 mm2 in layers 1..3, then 4 + step (all exact in single precision).
    struct Case {
        float step;
        float maxAreaStep;
        std::vector<int> states;
    };
    const Case cases[] = {
        {0.75f, 0.5f, {0, 0, 2, 1, 0, 0}},
        {0.5f, 0.5f, {0, 0, 0, 0, 0, 0}},
        {0.25f, 0.5f, {0, 0, 0, 0, 0, 0}},
        {0.25f, 0.125f, {0, 0, 2, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // The part is 2000 wide, so step * 500 more height adds step mm2: 0.75 adds 375
        // micrometres, and 2000 * 2375 / 1e6 = 4.75 mm2.
        for (int n = 1; n <= 6; ++n)
            writeLayer(n, {{3, rects({{2000, 2000 + (n >= 4 ? int(c.step * 500) : 0)}})}});
        settings.areaCheck = true;
        settings.maxAreaStep = c.maxAreaStep;
        analyse();
        EXPECT_EQ(statesOf(review), c.states);
    }
}

TEST_F(LayerReviewTest, SmallPolygonsAreNoIslands)
{
    // A 0.4 mm2 polygon comes and goes beside a 1 mm2 one: under minArea 0.5 the counts stay.
    for (int n = 1; n <= 4; ++n)
        writeLayer(n, {{1, n == 2 ? rects({{1000, 1000}, {400, 1000}}) : rects({{1000, 1000}})}});
    settings.countCheck = true;
    settings.minArea = 0.5f;
    analyse();
    EXPECT_EQ(statesOf(review), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(review.at(2).parts.at(1).islands, 1);
    EXPECT_NEAR(review.at(2).parts.at(1).area, 1.4f, 1e-5);

    // Same files, new limit: the 0.4 mm2 polygon now counts, so layer 2 has two islands between
    // neighbours with one.
    settings.minArea = 0.25f;
    analyse();
    EXPECT_EQ(statesOf(review), (std::vector<int>{2, 3, 1, 0}));
}

TEST_F(LayerReviewTest, OneSidedListsAStepOnceAtTheLowerLayer)
{
    // One square in layers 1..3, two from layer 4 on: layers 3 and 4 differ and nothing else.
    for (int n = 1; n <= 6; ++n)
        writeLayer(n, {{1, n <= 3 ? rects({{1000, 1000}}) : rects({{1000, 1000}, {1000, 1000}})}});
    settings.countCheck = true;
    analyse();
    EXPECT_EQ(statesOf(review), (std::vector<int>{0, 0, 2, 1, 0, 0}));
    // In a plain step no layer differs on both sides, so the strict list stays empty; oneSided
    // adds the layer that differs only from the one above it.
    EXPECT_EQ(warnings(review, true), (std::vector<int32_t>{3}));
    EXPECT_TRUE(warnings(review, false).empty());
    EXPECT_EQ(visits(review), (std::vector<int32_t>{2, 3, 4, 5}));

    // A spike: the layer below it has only changedAbove, but the spike itself is listed instead.
    for (int n = 1; n <= 6; ++n)
        writeLayer(n, {{1, n == 4 ? rects({{1000, 1000}, {1000, 1000}}) : rects({{1000, 1000}})}});
    analyse();
    EXPECT_EQ(statesOf(review), (std::vector<int>{0, 0, 2, 3, 1, 0}));
    EXPECT_EQ(warnings(review, true), (std::vector<int32_t>{4}));
    EXPECT_EQ(warnings(review, false), (std::vector<int32_t>{4}));

    // The last layer has no layer above: a change into it is listed below it.
    for (int n = 1; n <= 6; ++n)
        writeLayer(n, {{1, n == 6 ? rects({{1000, 1000}, {1000, 1000}}) : rects({{1000, 1000}})}});
    analyse();
    EXPECT_EQ(statesOf(review), (std::vector<int>{0, 0, 0, 0, 2, 1}));
    EXPECT_EQ(warnings(review, true), (std::vector<int32_t>{5}));
    // The visits are not cut off at the last layer: flagged layers 5 and 6 bring in 7, which the
    // store does not have.
    EXPECT_EQ(visits(review), (std::vector<int32_t>{4, 5, 6, 7}));
}

// Having no layer below or above is not a difference, so a single layer keeps state 0. A layer
// that is in the store without a file does take part, as an empty one.
TEST_F(LayerReviewTest, OneLayerAndFirstLayer)
{
    writeLayer(1, {{1, rects({{1000, 1000}})}});
    settings.countCheck = true;
    settings.areaCheck = true;
    analyse();
    ASSERT_EQ(review.size(), 1u);
    EXPECT_EQ(review.at(1).parts.size(), 1u);
    EXPECT_EQ(review.at(1).state(), 0);
    EXPECT_TRUE(warnings(review, true).empty());
    EXPECT_TRUE(visits(review).empty());

    // Layer 2 has no file: layer 1 differs from it, and the visits start below layer 1.
    makeStore(2);
    analyse();
    EXPECT_EQ(statesOf(review), (std::vector<int>{2, 0}));
    EXPECT_EQ(visits(review), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(warnings(review, true), (std::vector<int32_t>{1}));

    // An empty store gives an empty review.
    LayersManager::resetStore();
    analyse();
    EXPECT_TRUE(review.empty());
}

// Parts before the first bad record are kept and the rest is dropped. The layer still has its
// entry, and the comparison goes on with what was read.
TEST_F(LayerReviewTest, UnreadableLayerFiles)
{
    const PartMap parts = {{1, rects({{1000, 1000}})}, {2, rects({{2000, 1000}})}};
    const std::string good = contourFileBytes(parts);
    std::string firstRecord;
    gf_encodeContourRecord(firstRecord, parts.at(1), 1);
    struct Case {
        const char* name;
        bool write;
        std::string bytes;
        size_t parts; // parts read from layer 3
    };
    // Cutting 5 bytes off the whole file leaves the first record intact, hence one part. The last
    // case announces 0xfffffff0 polygons with nothing behind the count and has to yield no part.
    const Case cases[] = {
        {"missing", false, std::string(), 0},
        {"empty", true, std::string(), 0},
        {"garbage", true, std::string(300, '\xff'), 0},
        {"first record cut short", true, firstRecord.substr(0, firstRecord.size() - 3), 0},
        {"second record cut short", true, good.substr(0, good.size() - 5), 1},
        {"huge polygon count", true, Bytes().i16(1).u8(1).box(0, 0, 1, 1).u32(0xfffffff0u).s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int n = 1; n <= 6; ++n)
            writeLayer(n, parts);
        // Layer 4 is always empty, so layer 3 has an empty neighbour above and one with parts below.
        ASSERT_TRUE(writeFile(gf_contourLayerFile(4), std::string()));
        if (c.write)
            ASSERT_TRUE(writeFile(gf_contourLayerFile(3), c.bytes));
        else
            ASSERT_TRUE(QFile::remove(gf_contourLayerFile(3)));
        analyse();
        ASSERT_EQ(review.size(), 6u);
        EXPECT_EQ(review.at(3).parts.size(), c.parts);
        EXPECT_TRUE(review.at(4).parts.empty());
        // Layer 2 differs from layer 3 (a part is missing there), layer 5 from the empty layer 4;
        // a layer 3 with part 1 differs from layer 4 too.
        const std::vector<int> expected = c.parts == 0 ? std::vector<int>{0, 2, 0, 0, 1, 0}
                                                       : std::vector<int>{0, 2, 2, 0, 1, 0};
        EXPECT_EQ(statesOf(review), expected);
    }
}

// A single worker takes the layers in ascending order, and the pipe in layer 4 stops it at a known
// point.
TEST_F(LayerReviewTest, CancelLeavesUntakenLayersEmptyAndStillCompares)
{
    for (int n = 1; n <= 12; ++n)
        if (n != 4)
            writeLayer(n, {{1, rects({{1000, 1000}})}});
    HeldLayerFile held(4);
    sync->threadCount = 1;
    ASSERT_TRUE(review.start(QStringLiteral("review")));
    // Layers 1..3 are done once layer 4 is handed out; the worker waits in its file.
    while (sync->count < 4)
        QThread::msleep(1);
    // Cancelling has to come before the release, or the worker could take layer 5 first.
    sync->cancelled = true;
    held.release();
    waitForJob();

    ASSERT_EQ(review.size(), 12u);
    for (int n = 1; n <= 12; ++n)
        EXPECT_EQ(review.at(n).parts.size(), n <= 3 ? 1u : 0u) << n;
    // Layer 3 has its part and layer 4, read from the pipe as empty, does not, so 3 gets state 2.
    // Empty layers never differ from anything, so the others from 4 on stay 0.
    EXPECT_EQ(statesOf(review), (std::vector<int>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sync->count, 4);
}

TEST_F(LayerReviewTest, RunningJobKeepsSettingsItStartedWith)
{
    for (int n = 1; n <= 4; ++n)
        if (n != 2)
            writeLayer(n, {{1, n == 3 ? rects({{1000, 1000}, {1000, 1000}}) : rects({{1000, 1000}})}});
    // The held layer keeps the job from reaching the comparison before countCheck is changed
    // below.
    HeldLayerFile held(2);
    settings.countCheck = true;
    ASSERT_TRUE(review.start(QStringLiteral("review")));
    settings.countCheck = false; // the tool's box changes while the job runs
    held.release();
    waitForJob();
    EXPECT_TRUE(review.used.countCheck);
    // Layer 3 misses its part below and has two islands against one above, so it gets 3; layer 4
    // gets 1 from the count alone. With countCheck off the states would be 2, 0, 1, 0.
    EXPECT_EQ(statesOf(review), (std::vector<int>{2, 0, 3, 1}));
}

TEST_F(LayerReviewTest, RefusedStartChangesNothing)
{
    for (int n = 1; n <= 5; ++n)
        writeLayer(n, {{1, rects({{1000, 1000}})}});
    writeLayer(6, {{1, rects({{1000, 1000}})}, {2, rects({{1000, 1000}})}});
    analyse();
    const std::vector<int> before = statesOf(review);
    ASSERT_EQ(before, (std::vector<int>{0, 0, 0, 0, 0, 1}));

    // The receiver lives in the test thread, so signals emitted there call the lambdas at once.
    // Those from workers would be queued and, without an event loop, not arrive, so the counts
    // below cover what start() itself emits.
    QObject receiver;
    int begins = 0;
    QStringList titles;
    QStringList messages;
    QObject::connect(sync, &SynchMP::begin, &receiver, [&] { ++begins; });
    QObject::connect(sync, &SynchMP::update, &receiver, [&](const QString& t, bool) { titles << t; });
    QObject::connect(sync, &SynchMP::sendMessage, &receiver, [&](const QString& m, bool) { messages << m; });

    std::promise<void> release;
    // The shared_future is copied into the lambda, and the job blocks on it until the promise is
    // set. That keeps the background job occupied for as long as the test needs.
    std::shared_future<void> gate = release.get_future().share();
    ASSERT_TRUE(gf_startBackgroundJob([gate] { gate.wait(); }));
    sync->count = 3;
    sync->total = 9;
    sync->progress = 2;
    sync->progressMax = 7;
    sync->cancelled = true; // the running job was asked to stop

    // The new layer and the changed option give the refused start something to pick up; neither
    // may show in the review until the third start.
    writeLayer(7, {{3, rects({{1000, 1000}})}});
    settings.countCheck = true;
    EXPECT_FALSE(review.start(QStringLiteral("second")));
    EXPECT_EQ(begins, 0);
    EXPECT_TRUE(titles.isEmpty());
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(sync->count, 3);
    EXPECT_EQ(sync->total, 9);
    EXPECT_EQ(sync->progress, 2);
    EXPECT_EQ(sync->progressMax, 7);
    EXPECT_TRUE(sync->cancelled);
    EXPECT_FALSE(review.used.countCheck);
    release.set_value();
    waitForJob();
    EXPECT_EQ(statesOf(review), before);

    // Accepted: titled once, opened once, and the cancel left by the other job does not stop it.
    ASSERT_TRUE(review.start(QStringLiteral("third")));
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(titles, QStringList{QStringLiteral("third")});
    waitForJob();
    EXPECT_EQ(review.size(), 7u);
    // Layer 6 has parts 1 and 2 while layer 7 has only part 3, so 6 differs on both sides and 7
    // from the layer below.
    EXPECT_EQ(statesOf(review), (std::vector<int>{0, 0, 0, 0, 0, 3, 1}));
    EXPECT_EQ(sync->count, 7);
    EXPECT_EQ(sync->progress, 7);
}

TEST_F(LayerReviewTest, EightThreadsGiveTheFlagsOfOne)
{
    // 500 layers of four parts from a seeded generator: a part keeps its shape for a while, then
    // is drawn anew (possibly missing). The expected statistics come from its rectangles.
    constexpr int kLayers = 500;
    struct Shape {
        bool present = true;
        int islands = 1;
        int holes = 0;
        int side = 3000;
    };
    // The seed and the plain remainders below give the same layers on each run; the engine's
    // output is fixed by the standard, that of the standard distributions is not.
    std::mt19937 random(56);
    Shape shapes[5];
    std::map<int, StatsMap> expected;
    for (int n = 1; n <= kLayers; ++n) {
        PartMap parts;
        for (uint16_t id = 1; id <= 4; ++id) {
            Shape& shape = shapes[id];
            // A part is redrawn in about one layer of eight, and is then missing in one of ten.
            // Braces evaluate their draws from left to right, so the sequence stays fixed.
            if (random() % 8 == 0)
                shape = {random() % 10 != 0, 1 + int(random() % 3), int(random() % 3), 1000 * (3 + int(random() % 2))};
            if (!shape.present)
                continue;
            Contour<2, int> c;
            PartLayerStats s;
            // Islands start 20 mm apart with sides of at most 4 mm, so they cannot overlap. Only
            // the first gets holes, at x = 100 and 1100 and 500 wide, which fit even a side of
            // 3000.
            for (int i = 0; i < shape.islands; ++i) {
                bvk::Polygon<2, int> p;
                p.outer = rect(i * 20000, 0, shape.side, shape.side, bvk::kPolylineOuter);
                s.area += float(shape.side) * float(shape.side) / 1e6f;
                for (int h = 0; i == 0 && h < shape.holes; ++h) {
                    p.holes.push_back(rect(100 + h * 1000, 100, 500, 500, bvk::kPolylineInner));
                    s.area -= 0.25f;
                }
                c.polygons.push_back(p);
            }
            c.refreshBox(false);
            s.islands = shape.islands;
            s.holes = shape.holes;
            parts[id] = c;
            expected[n][id] = s;
        }
        writeLayer(n, parts);
    }
    settings.countCheck = true;
    settings.areaCheck = true;
    // One island going from 3 to 4 mm adds 16 - 9 = 7 mm2, above 5. A hole changes the area by
    // only 0.25 and is caught by countCheck instead.
    settings.maxAreaStep = 5.0f;

    std::map<int, std::vector<int>> statesByThreads;
    // Both passes read the same files. Eight workers may finish layers in another order, yet the
    // flags have to match.
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        sync->threadCount = uint8_t(threads);
        analyse();
        ASSERT_EQ(review.size(), size_t(kLayers));
        for (int n = 1; n <= kLayers; ++n) {
            const StatsMap& got = review.at(n).parts;
            ASSERT_EQ(got.size(), expected[n].size()) << n;
            for (const auto& part : expected[n]) {
                const PartLayerStats& s = got.at(part.first);
                EXPECT_EQ(s.islands, part.second.islands) << n;
                EXPECT_EQ(s.holes, part.second.holes) << n;
                EXPECT_NEAR(s.area, part.second.area, 1e-3) << n;
            }
        }
        statesByThreads[threads] = statesOf(review);
    }
    EXPECT_EQ(statesByThreads[8], statesByThreads[1]);
    // The draw makes plenty of flagged and unflagged layers.
    const std::vector<int>& states = statesByThreads[1];
    // Without these two checks, runs that flag nothing or everything would also compare equal.
    EXPECT_GT(std::count(states.begin(), states.end(), 0), 50);
    EXPECT_GT(kLayers - std::count(states.begin(), states.end(), 0), 50);
}
