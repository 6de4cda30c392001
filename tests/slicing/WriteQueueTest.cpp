/*
 * Records are queued per layer, one flushWriteQueue call writes them to real files, and the tests
 * compare those files, or the layers loaded back from them, with what went in. While
 * g_stageRunning is true the flush waits for more records; once it is false it drains the queue
 * and returns the number of failed writes. A JobFolder has to come first in each test, because it
 * publishes the settings behind the file paths, empties the store and clears that flag.
 */
#include "SlicingFixtures.h"

#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"

#include <QFileInfo>

#include <thread>

using bvk::Contour;
using bvk::LayersManager;
using namespace slicing_test;

namespace {

// Runs the writer on a thread of its own, as the slicer's thread does while a stage runs.
class Writer {
public:
    Writer()
    {
        // Set before the thread starts; otherwise the writer could see no stage and an empty
        // queue, and return before the producers begin.
        g_stageRunning = true;
        m_thread = std::thread([this] { m_failures = LayersManager::flushWriteQueue(); });
    }
    // Ends the stage and waits for the writer; returns the failed writes.
    size_t finish()
    {
        // The flag has to drop before the join, or the writer would go on waiting. The join also
        // makes m_failures readable here without a lock.
        g_stageRunning = false;
        m_thread.join();
        return m_failures;
    }

private:
    // Destroying a joinable std::thread ends the program, so finish() must be called on every
    // Writer.
    std::thread m_thread;
    size_t m_failures = 0;
};

// Distinct bytes for record r of a layer.
std::string recordBytes(int layer, int r)
{
    // Eight bytes of numbers, then 0 to 22 letters. Layer 1, record 0 gets seven letters 'a';
    // layer 3, record 2 gets none, as 23 % 23 is 0.
    return Bytes().i32(layer).i32(r).s + std::string(size_t((layer * 7 + r) % 23), char('a' + r));
}

} // namespace

TEST(WriteQueue, FourProducersWhileTheWriterRuns)
{
    JobFolder job(30);
    constexpr int kLayers = 500;
    constexpr int kProducers = 4;
    constexpr int kRecords = 3;
    Writer writer;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        // p is captured by value, since the loop changes it while the threads run.
        producers.emplace_back([p] {
            // Each layer belongs to one producer, whose records reach it in several rounds.
            for (int r = 0; r < kRecords; ++r)
                for (int layer = 1 + p; layer <= kLayers; layer += kProducers) {
                    // A new string for each record, because queueing takes the bytes and leaves
                    // the string empty.
                    std::string bytes = recordBytes(layer, r);
                    if (r == 0)
                        LayersManager::queueContourRecord(layer, bytes);
                    else if (r == 1)
                        LayersManager::queueScanPaths(layer, bytes);
                    else
                        LayersManager::queueContourRecord(layer, bytes);
                    EXPECT_TRUE(bytes.empty());
                }
        });
    }
    for (std::thread& t : producers)
        t.join();
    // The producers are joined before the stage ends, so nothing can be queued behind the writer's
    // last look.
    EXPECT_EQ(writer.finish(), 0u);
    EXPECT_EQ(LayersManager::queuedItems(), 0u);

    uint64_t total = 0;
    for (int layer = 1; layer <= kLayers; ++layer) {
        // Records 0 and 2 share the contour file and must stand in queueing order, although a scan
        // record was queued between them.
        const std::string cntr = recordBytes(layer, 0) + recordBytes(layer, 2);
        const std::string scan = recordBytes(layer, 1);
        ASSERT_EQ(fileBytes(gf_contourLayerFile(layer)), cntr) << layer;
        ASSERT_EQ(fileBytes(gf_scanLayerFile(layer)), scan) << layer;
        total += cntr.size() + scan.size();
    }
    EXPECT_EQ(LayersManager::layers().size(), size_t(kLayers));
    // Layer 2 spans 30 to 60 um, so its middle is at 45.
    EXPECT_EQ(LayersManager::addLayer(2).midHeight, 45);
    bvk::MutexGuard lock(resultMutex);
    EXPECT_EQ(g_stageDataSize, total);
}

TEST(WriteQueue, FailedWritesAreCounted)
{
    JobFolder job;
    std::string bytes = "abc";
    // JobFolder makes no "missing" folder, so this file cannot be opened. The failure must not
    // stop the record queued after it.
    LayersManager::queueFile(job.path() + QStringLiteral("/missing/00001.2d"), bytes, 1);
    bytes = "def";
    LayersManager::queueContourRecord(2, bytes);
    EXPECT_EQ(LayersManager::flushWriteQueue(), 1u); // the stage is over: the queue is drained
    EXPECT_EQ(fileBytes(gf_contourLayerFile(2)), "def");
}

TEST(WriteQueue, EmptyPartsWriteNoFileAndTheLayerDoesNotLoad)
{
    JobFolder job;
    std::map<uint16_t, Contour<2, int>> parts;
    // operator[] inserts a default contour, so the map holds two parts without content.
    parts[3];
    parts[4];
    LayersManager::queueContours(parts, 5);
    EXPECT_EQ(LayersManager::queuedItems(), 0u);
    EXPECT_EQ(LayersManager::flushWriteQueue(), 0u);
    EXPECT_FALSE(QFileInfo::exists(gf_contourLayerFile(5)));
    SliceLayer layer;
    // Mask 1 asks for the contours alone, 3 for the scan paths as well.
    EXPECT_FALSE(layer.load(1, 5));
    EXPECT_FALSE(layer.load(3, 5));
}

TEST(WriteQueue, QueuedLayerLoadsBack)
{
    JobFolder job(50);
    std::map<uint16_t, Contour<2, int>> parts;
    parts[10001] = squareContour(0, 1000);
    parts[2] = richContour();
    parts[7]; // empty: no record
    LayersManager::queueContours(parts, 3);
    std::map<uint16_t, Contour<2, int>> later;
    // Part 10001 gets a second record in the same layer file, with a different box to tell the two
    // apart.
    later[10001] = squareContour(4000, 200);
    LayersManager::queueContours(later, 3);

    std::list<LayerScanPath> paths;
    paths.push_back(scanPath(ScanTag::make(2, 0, 0, 0, 2, 6), {{0, 0, 2}, {10, 0, 1}, {10, 10, 1}}));
    paths.push_back(scanPath(ScanTag::make(2, 0, 0, 1, 2, 0), {{5, 5, 2}}));
    std::string scan;
    gf_encodeScanPaths(scan, paths);
    LayersManager::queueScanPaths(3, scan);
    // Parts 10001 and 2, the later record of 10001, and the scan paths.
    EXPECT_EQ(LayersManager::queuedItems(), 4u);
    EXPECT_EQ(LayersManager::flushWriteQueue(), 0u);

    SliceLayer* layer = LayersManager::findLayer(3);
    ASSERT_NE(layer, nullptr);
    // With 50 um layers, layer 3 spans 100 to 150.
    EXPECT_EQ(layer->midHeight, 125);
    ASSERT_TRUE(layer->load(3, 0)); // layer 0: the layer at its mid height
    ASSERT_EQ(layer->contours.size(), 2u);
    // Loading the layer keeps the later record of a repeated part.
    EXPECT_EQ(layer->contours.at(10001).box, Box(4000, 0, 4200, 200));
    EXPECT_EQ(layer->contours.at(2).polygons.size(), 2u);
    ASSERT_EQ(layer->paths.size(), 2u);
    // The larger point count of the two paths, 3 against 1.
    EXPECT_EQ(layer->maxDots, 3);
    EXPECT_EQ(layer->paths.front().box, Box(0, 0, 10, 10));

    Contour<2, int> one;
    EXPECT_TRUE(gf_readPartContour(one, 10001, 3));
    // Reading a single part gives its first record, unlike the load of the whole layer above.
    EXPECT_EQ(one.box, Box(0, 0, 1000, 1000));
    EXPECT_FALSE(gf_readPartContour(one, 10001, 4)); // no file
    // The failed read also empties the contour left by the read before it.
    EXPECT_FALSE(one.hasContent());

    // Without the scan file the scan read fails and the contours stay.
    QFile::remove(gf_scanLayerFile(3));
    EXPECT_FALSE(layer->load(3, 3));
    EXPECT_TRUE(layer->paths.empty());
    EXPECT_TRUE(layer->load(1, 3));
}

TEST(WriteQueue, LeadingEmptyLayers)
{
    JobFolder job;
    EXPECT_EQ(LayersManager::leadingEmptyLayers(), 0);
    for (int n = 1; n <= 9; ++n)
        LayersManager::addLayer(n);
    EXPECT_EQ(LayersManager::leadingEmptyLayers(), 9); // no layer has a file
    // Layers 1 to 3 stay without a file, which gives the count of 3 below.
    for (int n = 4; n <= 9; ++n) {
        std::map<uint16_t, Contour<2, int>> parts;
        parts[1] = squareContour(0, 100);
        LayersManager::queueContours(parts, n);
    }
    LayersManager::flushWriteQueue();
    EXPECT_EQ(LayersManager::leadingEmptyLayers(), 3);
}

TEST(WriteQueue, SortIndexFillsTheLayersOfTheMap)
{
    JobFolder job;
    // An old order that the list from the file must replace, not extend.
    LayersManager::addLayer(1).order = {99};
    LayersManager::addLayer(2);
    LayersManager::addLayer(5).order = {55};
    std::string bytes;
    gf_encodeSortIndex(bytes, {{1, {11, 12}}, {2, {21}}, {3, {31}}});
    ASSERT_TRUE(writeFile(gf_sortIndexFile(), bytes));
    LayersManager::loadSortIndex();
    EXPECT_EQ(LayersManager::findLayer(1)->order, (std::vector<uint64_t>{11, 12}));
    EXPECT_EQ(LayersManager::findLayer(2)->order, (std::vector<uint64_t>{21}));
    EXPECT_EQ(LayersManager::findLayer(5)->order, (std::vector<uint64_t>{55})); // not in the file
    EXPECT_EQ(LayersManager::findLayer(3), nullptr);                           // not in the map

    // A repeated layer keeps its later list; a cut file keeps the layers before the cut.
    const std::string twice = Bytes().u32(3).i32(1).u32(1).u64(7).i32(1).u32(1).u64(8).i32(2).u32(5).u64(1).s;
    std::map<int32_t, std::vector<uint64_t>> read;
    // The index announces three entries. Layer 1 comes twice, with 7 and then 8; layer 2 announces
    // five values but only one follows, so the parse reports failure and drops that layer.
    EXPECT_FALSE(gf_parseSortIndex(read, twice.data(), twice.size()));
    EXPECT_EQ(read, (std::map<int32_t, std::vector<uint64_t>>{{1, {8}}}));
}
