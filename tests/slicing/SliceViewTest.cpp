// Reopening a cached result and the slice view's state: the memory decision, restored settings,
// re-requests when the view switches kinds, the scan player's count and the distance tool.

#include "foundation/DateUnitColor.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"
#include "slicing/SliceBufferEntry.h"
#include "slicing/SliceLayer.h"
#include "slicing/Slicer2D.h"
#include "tests/scene/LayoutFixtures.h"
#include "tests/slicing/SlicingFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

using bvk::Slicer2D;

namespace {

constexpr quint64 kMB = 1000 * 1000;

// The memory source is set as a plain function, which cannot capture anything, so the value sits
// in a global. It is atomic so that a read on another thread is no data race.
std::atomic<quint64> g_available{0};
quint64 fixedMemory()
{
    return g_available.load();
}

// Asks every 2 ms for up to five minutes and returns false when the time runs out, so callers have
// to check the result. The condition runs on the calling thread without a lock and has to take one
// itself if it reads shared data.
bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 300000)
            return false;
        QThread::msleep(2);
    }
    return true;
}

// SetUp gives the slicer known settings and a faked amount of free memory, and cached() describes
// a result to reopen. The slicer and the settings are process-wide and loading goes on in the
// background, so TearDown waits for that work before it resets anything.
class SliceView : public Document
{
protected:
    void SetUp() override
    {
        Document::SetUp();
        Slicer2D::instance();
        ASSERT_TRUE(jobDir.isValid());
        SliceSettings& s = SliceSettings::instance();
        // Thickness, material and start height differ from those in cached(), so a test can tell
        // whether reopening really replaced them.
        s.thickness = 30;
        s.mater = QStringLiteral("M");
        s.multiFrom = 0;
        s.param.clear();
        BufferSettings::instance().lib_db = bufferDir() + QStringLiteral("/param.db");
        gf_publishSettings();
        gf_setAvailableMemorySource(fixedMemory);
        g_available = 200 * kMB;
    }
    void TearDown() override
    {
        // The background job and the slicer's thread have to end first. The thread may call
        // beforeLayerLoad, which refers to local variables of a test, and reset() drops the data
        // it works on.
        EXPECT_TRUE(waitUntil([] { return !gf_backgroundJobRunning(); }));
        Slicer2D* slicer = Slicer2D::instance();
        slicer->waitForThread();
        slicer->beforeLayerLoad = nullptr;
        slicer->reset();
        g_sliceViewMode = 1;
        g_partParams.clear();
        gf_setAvailableMemorySource(nullptr);
        SliceSettings::instance().jobDir.clear();
        SliceSettings::instance().multiFrom = 0;
        gf_publishSettings();
        Document::TearDown();
    }
    // Describes a result of five layers in the test's own folder. The byte counts are only stated
    // here, no file of that size is written, so the memory decision can be tested with large
    // numbers.
    SliceBufferEntry cached(uint64_t contours, uint64_t scans) const
    {
        SliceBufferEntry e(5);
        e.folder = jobDir.path();
        e.contourBytes = contours;
        e.scanBytes = scans;
        e.thickness = 50;
        e.minZ = 1200;
        e.material = QStringLiteral("钛合金");
        return e;
    }

    QTemporaryDir jobDir;
};

} // namespace

TEST_F(SliceView, ReopeningChoosesWhatStaysInMemoryAndRestoresTheSettings)
{
    ASSERT_NE(add(10, 0, "cube.stl"), nullptr);
    // Data is taken to need three times its stored size in memory, so 12 MB counts as 36 and 70 MB
    // as 210 against the 200 available. Scan data has first call: in the first case the contours
    // stay on disk though they would fit beside it. Contours are considered when there is no scan
    // data.
    const struct {
        uint64_t contours, scans;
        bool contoursOnDisk, scanOnDisk;
    } cases[] = {
        {40 * kMB, 12 * kMB, true, false},  // 36 MB of scan data fits in 200 MB
        {40 * kMB, 70 * kMB, true, true},   // 210 MB does not
        {12 * kMB, 0, false, true},         // no scan data: contours in memory
        {70 * kMB, 0, true, true},
    };
    Slicer2D* slicer = Slicer2D::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.contours << " " << c.scans);
        const SliceBufferEntry entry = cached(c.contours, c.scans);
        ASSERT_TRUE(slicer->loadSliceBuffer(&entry));
        // Each load has to finish before its flags are read and before the next case starts
        // another.
        ASSERT_TRUE(waitUntil([] { return !gf_backgroundJobRunning(); }));
        EXPECT_EQ(slicer->contoursOnDisk, c.contoursOnDisk);
        EXPECT_EQ(slicer->scanOnDisk, c.scanOnDisk);
        const SliceSettings& s = SliceSettings::instance();
        EXPECT_EQ(s.thickness, 50);
        EXPECT_EQ(s.mater, QStringLiteral("钛合金"));
        EXPECT_EQ(s.multiFrom, 1200);
        // Read from the published snapshot, not from the settings object, so this also shows that
        // reopening publishes what it restores.
        EXPECT_EQ(gf_settingsSnapshot().jobDir, jobDir.path());
        EXPECT_EQ(bvk::LayersManager::lastLayerIndex(), 5);
        EXPECT_EQ(slicer->partIds.size(), 1u);
    }
}

// No part is added here, so the load is refused before any background job starts.
TEST_F(SliceView, ReopeningWithoutPartsLoadsNothing)
{
    const SliceBufferEntry entry = cached(kMB, kMB);
    EXPECT_FALSE(Slicer2D::instance()->loadSliceBuffer(&entry));
    EXPECT_FALSE(gf_backgroundJobRunning());
    EXPECT_TRUE(Slicer2D::instance()->partIds.empty());
}

// The first half keeps both kinds on disk and records what the thread is asked to load. The second
// half holds them in memory, where showing a layer needs no thread.
TEST_F(SliceView, SwitchingTheViewReRequestsTheShownLayerInTheOtherKind)
{
    Slicer2D* slicer = Slicer2D::instance();
    SliceSettings::instance().jobDir = jobDir.path();
    gf_publishSettings();
    for (int n = 1; n <= 3; ++n)
        bvk::LayersManager::addLayer(n);
    // The hook runs on the slicer's thread while the list belongs to the test, hence the lock.
    std::mutex lock;
    std::vector<std::pair<int, int>> loads;
    slicer->beforeLayerLoad = [&](int layer) {
        std::lock_guard<std::mutex> g(lock);
        loads.emplace_back(int(slicer->threadMode.load()), layer);
    };
    slicer->contoursOnDisk = true;
    slicer->scanOnDisk = true;
    // The third step goes back to the first kind, and layer 2 has to be requested again although
    // it was loaded in that kind before.
    for (const int mode : {1, 2, 1}) {
        g_sliceViewMode = mode;
        slicer->showLayer(2);
        ASSERT_TRUE(waitUntil([slicer] {
            // The queue is shared with the thread and read under its mutex. An empty queue means
            // the request was taken, not that it is done, so the thread is waited for as well.
            bvk::MutexGuard g(resultMutex);
            return slicer->loadQueue.empty();
        }));
        slicer->waitForThread();
    }
    EXPECT_EQ(loads, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}, {1, 2}}));

    // Held in memory: the layer is made current at once, and the scan view counts its dots.
    slicer->contoursOnDisk = false;
    slicer->scanOnDisk = false;
    SliceLayer& layer = bvk::LayersManager::addLayer(3);
    LayerScanPath path;
    path.points = {{0, 0, 2}, {1000, 0, 1}, {1000, 1000, 1}};
    layer.paths.push_back(path);
    layer.refreshColours(true);
    std::vector<int> counts;
    // A direct connection, so the count arrives inside showLayer() and no event loop has to run.
    const QMetaObject::Connection c = QObject::connect(slicer, &Slicer2D::dotsChanged, slicer,
                                                       [&counts](int n) { counts.push_back(n); },
                                                       Qt::DirectConnection);
    g_sliceViewMode = 2;
    slicer->showLayer(3);
    QObject::disconnect(c);
    EXPECT_EQ(slicer->currentLayer, &layer);
    // One signal and no more, carrying the layer's full number of dots.
    EXPECT_EQ(counts, std::vector<int>{layer.maxDots});
    EXPECT_GT(layer.maxDots, 0);
    slicer->setShownDots(0);
    EXPECT_EQ(slicer->shownDots, 0);
    g_sliceViewMode = 1;
    // There is no layer 9, so the current layer becomes null instead of staying at layer 3.
    slicer->showLayer(9);
    EXPECT_EQ(slicer->currentLayer, nullptr);
}

TEST_F(SliceView, AScanLayerReadFromDiskShowsItsDots)
{
    // The thread's end reaches the GUI thread through the event loop, as in the program.
    static int argc = 1;
    // QCoreApplication keeps references to argc and argv, so both must live as long as it does.
    // The application is created once and stays for later tests, hence the statics.
    static char name[] = "sliceview";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    Slicer2D* slicer = Slicer2D::instance();
    SliceSettings::instance().jobDir = jobDir.path();
    gf_publishSettings();
    ASSERT_TRUE(QDir().mkpath(jobDir.path() + QStringLiteral("/scan")));
    // Two paths of one laser, 3 and 4 points, in the layer file's own layout.
    // Layers 2 and 3: two paths of one laser each, 3 and 4 points on layer 2, in the layer file's
    // own layout.
    const uint64_t tag = ScanTag::make(10001, 0, 0, 0, RegionPart, KindHatch);
    for (int layer : {2, 3}) {
        QByteArray bytes;
        // Appends the raw bytes of a value, so the type passed in decides the width in the file.
        // That is why each number below is cast explicitly.
        const auto put = [&bytes](const auto& value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
        put(uint32_t(2));
        // Layer 2 gets paths of 3 and 4 points, layer 3 paths of 4 and 5. Each path is an 8-byte
        // tag, a 4-byte count and 9 bytes per point, so layer 2's file has 4 + 2 * 12 + 7 * 9 = 91
        // bytes.
        for (uint32_t points : {uint32_t(layer + 1), uint32_t(layer + 2)}) {
            put(tag);
            put(points);
            for (uint32_t i = 0; i < points; ++i) {
                put(int32_t(1000 * i));
                put(int32_t(500 * points));
                // The first point of a path carries 2 and the following ones 1, as in the path
                // built in memory in the test above.
                put(uint8_t(i == 0 ? 2 : 1));
            }
        }
        ASSERT_TRUE(gf_writeBinaryFile(bytes, SliceSettings::instance().scanLayerPath(layer)));
    }
    for (int n = 1; n <= 3; ++n) {
        bvk::LayersManager::addLayer(n);
        // The sort index's order stays in memory while the paths are on disk.
        bvk::LayersManager::findLayer(n)->order = {tag};
    }
    slicer->scanOnDisk = true;
    g_sliceViewMode = 2;
    std::vector<int> counts;
    // No direct connection here: a signal sent from the slicer's thread is queued and delivered
    // while this thread processes events, so counts is touched by one thread only.
    const QMetaObject::Connection c =
        QObject::connect(slicer, &Slicer2D::dotsChanged, slicer, [&counts](int n) { counts.push_back(n); });
    slicer->showLayer(2);
    // The thread reads the file; the view's dot count follows on the GUI thread.
    QElapsedTimer clock;
    clock.start();
    // Without processing events the queued signal would never be delivered. After 20 seconds the
    // loop ends anyway and the checks below fail.
    while (counts.empty() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(slicer->currentLayer, bvk::LayersManager::findLayer(2));
    EXPECT_EQ(counts, std::vector<int>{7});
    EXPECT_EQ(slicer->shownDots, 7);
    EXPECT_EQ(bvk::LayersManager::displayList().size(), 2u);

    // The next layer's burst frees layer 2's paths: until the view rebuilds it, the display
    // list points at nothing freed (a paint may come first).
    slicer->showLayer(3);
    // Waits without processing events, so the view has not yet been told of layer 3 and the state
    // in between can be looked at.
    ASSERT_TRUE(waitUntil([slicer] {
        bvk::MutexGuard g(resultMutex);
        return slicer->loadQueue.empty();
    }));
    slicer->waitForThread();
    ASSERT_EQ(slicer->currentLayer, bvk::LayersManager::findLayer(3));
    EXPECT_TRUE(bvk::LayersManager::findLayer(2)->paths.empty());
    // What a paint reads (under the sanitizers a freed path is an error).
    for (const LayerScanPath* path : bvk::LayersManager::displayList())
        EXPECT_EQ(path->tag, tag);
    // Asks for more dots than the layer's nine, and does so before the view has heard of the new
    // layer.
    slicer->currentLayer->playScanDots(100);
    clock.restart();
    while (counts.size() < 2 && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QObject::disconnect(c);
    // 3 + 4 dots for layer 2 and 4 + 5 for layer 3, with one signal for each.
    EXPECT_EQ(counts, (std::vector<int>{7, 9}));
    EXPECT_EQ(bvk::LayersManager::displayList().size(), 2u);
}

// The first click sets the start, hovering reports the length from there, and the second click
// fixes the end. A third click begins a new measurement.
TEST_F(SliceView, DistanceToolClicksMovesAndRestarts)
{
    Slicer2D* slicer = Slicer2D::instance();
    QStringList messages;
    bvk::SynchMP* hub = bvk::SynchMP::instance();
    const QMetaObject::Connection c = QObject::connect(
        hub, &bvk::SynchMP::sendMessage, hub,
        [&messages](QString text, bool isErr) {
            // Error messages are left out, so the list holds just the lengths the tool reports.
            if (!isErr)
                messages << text;
        },
        Qt::DirectConnection);
    slicer->enableDist(true);
    using P = bvk::Point<3, float>;
    slicer->hoverDistPoint(P(5, 5, 5)); // no first point yet: nothing said
    slicer->addDistPoint(P(0, 0, 0));
    slicer->hoverDistPoint(P(1, 0, 0));
    // From the origin to (0, 3, 4) is the square root of 9 + 16, which gives the 5.000 mm expected
    // below.
    slicer->hoverDistPoint(P(0, 3, 4));
    slicer->addDistPoint(P(0, 0, 2));
    EXPECT_FALSE(Slicer2D::isDistPointSet(slicer->distPoints[2]));
    slicer->hoverDistPoint(P(7, 7, 7)); // frozen line: nothing said
    // The second click at distance 2 added no message of its own, and neither did the hover after
    // it.
    EXPECT_EQ(messages, (QStringList{QStringLiteral("L: 1.000 mm"), QStringLiteral("L: 5.000 mm")}));
    // The end point comes from the click, not from the last hover, whose z was 4.
    EXPECT_EQ(slicer->distPoints[1].z, 2.f);
    // A third click starts again from its point.
    slicer->addDistPoint(P(9, 9, 9));
    EXPECT_EQ(slicer->distPoints[0].x, 9.f);
    // Starting again empties the second point, so hovering reports lengths once more, now measured
    // from (9, 9, 9).
    EXPECT_FALSE(Slicer2D::isDistPointSet(slicer->distPoints[1]));
    slicer->hoverDistPoint(P(9, 9, 10));
    EXPECT_EQ(messages.back(), QStringLiteral("L: 1.000 mm"));
    // Switching the tool off forgets the points, so nothing of this measurement is left for the
    // next time.
    slicer->enableDist(false);
    for (const auto& p : slicer->distPoints)
        EXPECT_FALSE(Slicer2D::isDistPointSet(p));
    QObject::disconnect(c);
}
