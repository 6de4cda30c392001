/*
 * Holds the process-wide layer map and carries layer files from parallel workers to one writer. A
 * worker encodes a record, and the queueing methods put it with its path at the end of a list
 * under resultMutex, adding the layer to the map in the same step. flushWriteQueue takes items
 * from the front and does the disk work outside that lock. It ends once the stage is off and the
 * queue is empty, so endStage belongs after the workers' last item. The free functions encode and
 * read back the records, and gf_layerCutHeights works out where a mesh is cut.
 */
#include "slicing/LayersManager.h"

#include "foundation/DateUnitColor.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "foundation/TsanHints.h"
#include "foundation/WorkFolders.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>

std::atomic<bool> g_stageRunning{false};
// Counts bytes accepted for writing, not bytes still waiting: flushWriteQueue subtracts nothing,
// and resetStore sets it back to 0.
uint64_t g_stageDataSize = 0;

namespace {

// One whole record for one file. Items with the same path end up in that file in queue order.
struct QueuedFile {
    QString path;
    std::string bytes;
};

// Under resultMutex; the count is read by the writer without it.
std::list<QueuedFile>& writeQueue()
{
    static std::list<QueuedFile> queue;
    return queue;
}

// Changed together with the list under resultMutex, but atomic so that the writer can poll for
// work without contending with the workers for the lock.
std::atomic<size_t> g_queuedCount{0};

// Idle wait of the writer while the stage's workers are still busy.
constexpr int kWriterIdleMs = 5;
// Pause after every file on slow or network disks ("write_safe").
constexpr int kSafeWriteMs = 2;

// Ends the writer's idle wait as the stage goes off (LayersManager::endStage).
std::mutex g_wakeMutex;
// Notified by endStage alone. A newly queued item does not wake the writer, which finds it after
// at most kWriterIdleMs.
std::condition_variable g_writerWake;

// Takes the job folder from the settings snapshot on every call, so a path follows the job folder
// published at that moment.
QString jobFile(QString (*dir)(const QString&), int layer)
{
    return dir(gf_settingsSnapshot().jobDir) + QLatin1Char('/') + gf_layerFileName(layer);
}

} // namespace

QString gf_contourLayerFile(int layer) { return jobFile(gf_jobContourDir, layer); }
QString gf_tempLayerFile(int layer) { return jobFile(gf_jobTempDir, layer); }
QString gf_scanLayerFile(int layer) { return jobFile(gf_jobScanDir, layer); }
QString gf_sortIndexFile() { return gf_settingsSnapshot().jobDir + QStringLiteral("/sort.idx"); }

namespace bvk
{
ScanSegmentPainter LayersManager::segmentPainter = nullptr;

LayersManager::LayersManager(QObject* parent) : QThread(parent)
{
    SynchMP::instance(nullptr);
    segmentPainter = &drawScanSegment;
}

LayersManager::~LayersManager() = default;

std::map<int32_t, SliceLayer>& LayersManager::layers()
{
    static std::map<int32_t, SliceLayer> map;
    return map;
}

std::vector<LayerScanPath*>& LayersManager::displayList()
{
    static std::vector<LayerScanPath*> list;
    return list;
}

std::map<uint16_t, int64_t>& LayersManager::dotCounters()
{
    static std::map<uint16_t, int64_t> counters;
    return counters;
}

// The pointer stays valid while other layers are added, since a std::map does not move its
// entries; resetStore ends its life.
SliceLayer* LayersManager::findLayer(int n)
{
    auto it = layers().find(n);
    return it == layers().end() ? nullptr : &it->second;
}

SliceLayer& LayersManager::addLayer(int n)
{
    auto made = layers().try_emplace(n);
    if (made.second)
        made.first->second.midHeight = gf_layerMidHeightFor(n, gf_settingsSnapshot().layerThickness);
    return made.first->second;
}

// The map is sorted by index, so its last key is the highest; an empty map gives 0.
int LayersManager::lastLayerIndex()
{
    return layers().empty() ? 0 : layers().rbegin()->first;
}

void LayersManager::resetStore()
{
    layers().clear();
    displayList().clear();
    MutexGuard lock(resultMutex);
    writeQueue().clear();
    g_queuedCount = 0;
    g_stageDataSize = 0;
}

std::vector<uint32_t> LayersManager::colourMapKeys(int mode, const std::vector<uint16_t>& partIds,
                                                   const std::vector<std::pair<int, int>>& fieldSlots)
{
    std::vector<uint32_t> keys;
    switch (mode) {
    case 0:
        keys.assign(partIds.begin(), partIds.end());
        break;
    // Field 1 with slot 2 gives 1 << 8 | 2 = 258. Repeated pairs are kept, unlike in mode 3.
    case 2:
        for (const auto& fs : fieldSlots)
            keys.push_back(uint16_t((fs.first << 8) | (fs.second & 0xff)));
        break;
    case 3:
        // A field of 200 becomes the signed byte -56 and is then widened with its sign to the key
        // 4294967240; keeping it as 200 would miss the lookup.
        for (const auto& fs : fieldSlots) {
            // gf_tagColor looks scan fields up as signed bytes.
            const uint32_t key = uint32_t(int32_t(int8_t(uint8_t(fs.first))));
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(key);
        }
        break;
    default:
        break; // by region and line kind: the colours of the settings
    }
    return keys;
}

void LayersManager::buildColourMap(const std::vector<uint16_t>& partIds,
                                   const std::vector<std::pair<int, int>>& fieldSlots)
{
    gf_buildColorMap(colourMapKeys(gf_settingsSnapshot().colorMode, partIds, fieldSlots));
}

void LayersManager::queueFile(const QString& path, std::string& bytes, int layer)
{
    MutexGuard lock(resultMutex);
    g_stageDataSize += bytes.size();
    // The map is shared with the other workers, so the layer is added under the same lock.
    // leadingEmptyLayers and loadSortIndex see only layers that are in the map.
    addLayer(layer);
    writeQueue().push_back(QueuedFile{path, std::move(bytes)});
    // A moved-from string has an unspecified value; clearing it gives the caller the empty string
    // it is promised.
    bytes.clear();
    g_queuedCount.fetch_add(1, std::memory_order_release);
}

// The lock is taken once per part, so records of other workers may land between two parts of this
// layer, but a record itself is never split.
void LayersManager::queueContours(const std::map<uint16_t, Contour<2, int>>& contours, int layer)
{
    const QString path = gf_contourLayerFile(layer);
    for (const auto& c : contours) {
        if (!c.second.hasContent())
            continue;
        std::string bytes;
        gf_encodeContourRecord(bytes, c.second, int16_t(c.first));
        queueFile(path, bytes, layer);
    }
}

void LayersManager::queueContourRecord(int layer, std::string& bytes)
{
    queueFile(gf_contourLayerFile(layer), bytes, layer);
}

void LayersManager::queueLatticeRecord(int layer, std::string& bytes)
{
    queueFile(gf_tempLayerFile(layer), bytes, layer);
}

void LayersManager::queueScanPaths(int layer, std::string& bytes)
{
    queueFile(gf_scanLayerFile(layer), bytes, layer);
}

// The flag goes off before the notification, because the writer's wait tests it on waking and
// would otherwise sleep on.
void LayersManager::endStage()
{
    g_stageRunning.store(false, std::memory_order_release);
    // Taken once, so that a writer between its check and its wait hears the call.
    { const std::lock_guard<std::mutex> lock(g_wakeMutex); }
    g_writerWake.notify_all();
}

size_t LayersManager::queuedItems()
{
    return g_queuedCount.load(std::memory_order_acquire);
}

// Meant for a single thread: the test for an existing file and the write that follows are not
// guarded against a second writer. The write_safe setting is read once, so a change takes effect
// with the next call.
size_t LayersManager::flushWriteQueue()
{
    const bool safe = gf_settingsSnapshot().writeSafe;
    size_t failures = 0;
    for (;;) {
        if (queuedItems() == 0) {
            if (g_stageRunning.load(std::memory_order_acquire)) {
                std::unique_lock<std::mutex> lock(g_wakeMutex);
                g_writerWake.wait_for(lock, std::chrono::milliseconds(kWriterIdleMs),
                                      [] { return !g_stageRunning.load(std::memory_order_acquire); });
                continue;
            }
            // The workers' last items were queued before the stage went off.
            if (queuedItems() == 0)
                return failures;
        }
        // Swapped out under the lock and written after its release, so workers can go on queueing
        // during slow disk access.
        QueuedFile item;
        {
            MutexGuard lock(resultMutex);
            std::list<QueuedFile>& queue = writeQueue();
            if (queue.empty())
                continue;
            item.path.swap(queue.front().path);
            item.bytes.swap(queue.front().bytes);
            queue.pop_front();
            g_queuedCount.fetch_sub(1, std::memory_order_relaxed);
        }
        bool written = true;
        // The first item for a path creates the file and later ones extend it, so a file left in
        // the folder from before would be extended too. An empty item creates an empty file but
        // leaves an existing one untouched.
        if (QFileInfo::exists(item.path)) {
            if (!item.bytes.empty())
                written = gf_appendToFile(QByteArray::fromRawData(item.bytes.data(), int(item.bytes.size())),
                                          item.path);
        } else {
            // Layer files are the run's own: a sync to disk per file kept this one writer, and
            // with it the stage, waiting on the disk.
            written = gf_writeWorkFile(item.bytes.data(), item.bytes.size(), item.path);
        }
        if (!written)
            ++failures;
        if (safe)
            gf_msleep(kSafeWriteMs);
    }
}

// The parser's result is not checked, so the entries ahead of a damaged one are still used. Layers
// the file does not name keep their order, and entries for layers not in the map are dropped.
void LayersManager::loadSortIndex()
{
    std::string bytes;
    if (!gf_readBinaryFile(bytes, gf_sortIndexFile()))
        return;
    std::map<int32_t, std::vector<uint64_t>> orders;
    gf_parseSortIndex(orders, bytes.data(), bytes.size());
    for (auto& o : orders)
        if (SliceLayer* layer = findLayer(o.first))
            layer->order.swap(o.second);
}

// Walks the map upwards and looks on disk, so the queue has to be written first. If layer 5 is the
// first with a file, the result is 4.
int LayersManager::leadingEmptyLayers()
{
    for (const auto& l : layers())
        if (QFileInfo::exists(gf_contourLayerFile(l.first)))
            return l.first - 1;
    return lastLayerIndex();
}
} // namespace bvk

void gf_encodeContourRecord(std::string& out, const bvk::Contour<2, int>& contour, int16_t partId)
{
    // The 2 extra bytes hold the part id. Ids above 32767 are stored as negative numbers, and
    // gf_findPartContour casts them back: 40000 is written as -25536 and read as 40000.
    const size_t size = contour.byteSize() + 2;
    out.assign(size, '\0');
    ByteWriter w(&out[0], size);
    if (!(w.write(partId) && contour.writeBinary(w)))
        out.clear(); // cannot happen: the size was computed from the contour
}

void gf_encodeScanPaths(std::string& out, const std::list<LayerScanPath>& paths)
{
    // 4 bytes for the path count, 12 per path for its tag and point count, 9 per point. Two paths
    // of 3 and 5 points take 4 + 24 + 72 = 100 bytes. These sums must change with the writes
    // below, or the writer runs out of room and the result is empty.
    size_t size = 4;
    for (const LayerScanPath& p : paths)
        size += 12 + 9 * p.points.size();
    out.assign(size, '\0');
    ByteWriter w(&out[0], size);
    bool ok = w.write(uint32_t(paths.size()));
    for (auto it = paths.begin(); ok && it != paths.end(); ++it) {
        ok = w.write(it->tag) && w.write(uint32_t(it->points.size()));
        for (size_t i = 0; ok && i < it->points.size(); ++i)
            ok = w.write(it->points[i].x) && w.write(it->points[i].y) && w.write(it->points[i].flag);
    }
    if (!ok)
        out.clear();
}

void gf_encodeSortIndex(std::string& out, const std::map<int32_t, std::vector<uint64_t>>& orders)
{
    // 4 bytes for the layer count, then 8 per layer for its index and tag count and 8 per tag: one
    // layer with 3 tags takes 36 bytes.
    size_t size = 4;
    for (const auto& o : orders)
        size += 8 + 8 * o.second.size();
    out.assign(size, '\0');
    ByteWriter w(&out[0], size);
    bool ok = w.write(uint32_t(orders.size()));
    for (auto it = orders.begin(); ok && it != orders.end(); ++it) {
        ok = w.write(it->first) && w.write(uint32_t(it->second.size()));
        for (size_t i = 0; ok && i < it->second.size(); ++i)
            ok = w.write(it->second[i]);
    }
    if (!ok)
        out.clear();
}

bool gf_parseSortIndex(std::map<int32_t, std::vector<uint64_t>>& out, const char* data, size_t size)
{
    out.clear();
    ByteReader in(data, size);
    uint32_t count = 0;
    if (!in.read(count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t layer = 0;
        uint32_t tags = 0;
        // The tag count is compared with the bytes left before the vector is allocated, so a
        // damaged count cannot ask for a huge block, and the reads below cannot run short.
        if (!in.read(layer) || !in.read(tags) || tags > in.remaining() / 8)
            return false; // what came before stays
        std::vector<uint64_t> list(tags);
        for (uint64_t& t : list)
            in.read(t);
        out[layer].swap(list);
    }
    return true;
}

bool gf_findPartContour(bvk::Contour<2, int>& out, uint16_t partId, const char* data, size_t size)
{
    ByteReader in(data, size);
    // Records carry no length of their own, so the contour of every earlier part must be decoded
    // to reach the next one. out serves as the scratch for that, hence the reset when no record
    // matches.
    while (!in.atEnd()) {
        int16_t part = 0;
        if (!in.read(part) || !out.readBinary(in))
            break;
        if (uint16_t(part) == partId)
            return true;
    }
    out.reset();
    return false;
}

bool gf_readPartContour(bvk::Contour<2, int>& out, uint16_t partId, int layer)
{
    std::string bytes;
    if (!gf_readBinaryFile(bytes, gf_contourLayerFile(layer))) {
        out.reset();
        return false;
    }
    return gf_findPartContour(out, partId, bytes.data(), bytes.size());
}

std::atomic<int32_t>& gf_sliceTopHeight()
{
    static std::atomic<int32_t> top{0};
    return top;
}

void gf_layerCutHeights(std::vector<int32_t>& out, const int32_t zRange[2], bool fromBottom,
                        const LayerCutOptions& options)
{
    out.clear();
    // Micrometres to tenths, in 64 bits so that neither this product nor the stepping below can
    // overflow. At a thickness of 30 the step is 300 and the first mid-height 150.
    const int64_t step = int64_t(options.thickness) * 10;
    if (step <= 0)
        return;
    const int64_t first = int64_t(double(step) * 0.5);
    const int64_t lo = zRange[0];
    const int64_t hi = zRange[1];
    int64_t h = first;
    int64_t end = hi;
    // Counting from the part's own bottom takes precedence: the thickness range is then ignored.
    if (fromBottom) {
        h = lo + first;
    } else if (options.multiThickness) {
        // The range is in micrometres and the heights in tenths: both in tenths here. A range
        // starts with the middle of its first layer, so it never repeats the height below.
        if (options.rangeFrom > 0)
            h = int64_t(options.rangeFrom) * 10 + first;
        // With a thickness of 30, a range ending at 600 stops at 5850, and one starting at 600
        // begins at 6150, so the even spacing of 300 carries across the border.
        end = int64_t(options.rangeTo) * 10;
    }
    // The division rounds down, so h stays at or below lo and on the platform's grid. For lo =
    // 1000 and step 300, h goes from 150 to 750; the loop drops 750 and keeps 1050 as the first
    // height.
    if (h < lo)
        h += (lo - h) / step * step; // skip the platform's layers below the part
    for (; h <= hi && h <= end; h += step)
        if (h >= lo)
            out.push_back(int32_t(h));
    if (out.empty())
        return;
    const int32_t top = int32_t(out.back() / 10);
    std::atomic<int32_t>& topHeight = gf_sliceTopHeight();
    int32_t seen = topHeight.load();
    // A failed exchange reloads seen, so the loop ends as soon as another thread has stored an
    // equal or higher value, and the top is never lowered here.
    while (seen < top && !topHeight.compare_exchange_weak(seen, top)) {
    }
}
