#pragma once

// The layer store: one process-wide map of layers, the display list and dot counters of the
// slice view's scan player, and the queue through which parallel workers hand layer files to
// the one writing thread.
//
// Locking: the layer map, the write queue and g_stageDataSize are shared under resultMutex
// (take it with bvk::MutexGuard); the queue operations take it themselves. The display list and
// the dot counters belong to the GUI thread.

#include "slicing/SliceLayer.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The running stage's workers may still queue layer files; the writer ends once it is off and
// the queue is empty. Written by the job thread, read by the writer.
extern std::atomic<bool> g_stageRunning;
// Bytes the running stage has queued; under resultMutex.
extern uint64_t g_stageDataSize;

namespace bvk
{
class LayersManager : public QThread
{
public:
    // Makes sure the progress hub exists and installs drawScanSegment as the segment painter.
    explicit LayersManager(QObject* parent = nullptr);
    ~LayersManager() override;

    static std::map<int32_t, SliceLayer>& layers();
    // Paths of the shown layer in scan order; empty: to be rebuilt.
    static std::vector<LayerScanPath*>& displayList();
    // Dots drawn per slot group in the current frame.
    static std::map<uint16_t, int64_t>& dotCounters();
    static ScanSegmentPainter segmentPainter;

    static SliceLayer* findLayer(int n);
    // The layer n, made empty at the layer's mid height when missing; an existing one is
    // returned unchanged.
    static SliceLayer& addLayer(int n);
    static int lastLayerIndex();
    // Empties the layer map, the display list and the write queue (the slicer's reset).
    static void resetStore();

    // Refills the scan colour map with the keys of the current colour mode.
    static void buildColourMap(const std::vector<uint16_t>& partIds,
                               const std::vector<std::pair<int, int>>& fieldSlots);
    // Those keys: by part (0) the part ids, by slot group (2) (field << 8 | slot) for every pair,
    // by scan field (3) every field once in the order first seen, otherwise none.
    static std::vector<uint32_t> colourMapKeys(int mode, const std::vector<uint16_t>& partIds,
                                               const std::vector<std::pair<int, int>>& fieldSlots);

    // Queueing (workers): the bytes are moved into the queue, leaving the caller's string empty.
    // One record per part with content, in ascending id, for the layer's file in "cntr".
    static void queueContours(const std::map<uint16_t, Contour<2, int>>& contours, int layer);
    static void queueContourRecord(int layer, std::string& bytes);
    static void queueLatticeRecord(int layer, std::string& bytes);
    static void queueScanPaths(int layer, std::string& bytes);
    // Queues bytes for any path (the operations above name the layer's file).
    static void queueFile(const QString& path, std::string& bytes, int layer);
    static size_t queuedItems();
    // Turns g_stageRunning off and wakes the writer, which then writes what is queued and ends.
    static void endStage();

    // The writing thread's body: appends every queued item to its file in queue order until
    // the queue is empty and g_stageRunning is off. Returns how many creates or appends failed.
    static size_t flushWriteQueue();

    // sort.idx of the current job folder into the order of every layer in the map.
    static void loadSortIndex();
    // The number of layers below the first one with a contour file (the highest index when
    // none has one).
    static int leadingEmptyLayers();
};
} // namespace bvk

// Encoders (no lock; size computed first, one allocation).
// out := one contour record: int16 part id and the contour's binary form.
void gf_encodeContourRecord(std::string& out, const bvk::Contour<2, int>& contour, int16_t partId);
// out := the scan file of the paths.
void gf_encodeScanPaths(std::string& out, const std::list<LayerScanPath>& paths);
// out := sort.idx of the orders, by ascending layer index.
void gf_encodeSortIndex(std::string& out, const std::map<int32_t, std::vector<uint64_t>>& orders);

// Readers of outside bytes: counts are checked against the bytes left, a damaged entry ends
// the read and the entries before it are kept.
// Per layer index the tag list (a repeated index keeps its later list).
bool gf_parseSortIndex(std::map<int32_t, std::vector<uint64_t>>& out, const char* data, size_t size);
// The contour of the first record of the part; out reset and false when there is none.
bool gf_findPartContour(bvk::Contour<2, int>& out, uint16_t partId, const char* data, size_t size);
// The same from the layer's file in "cntr" of the current job folder.
bool gf_readPartContour(bvk::Contour<2, int>& out, uint16_t partId, int layer);

// Layer files of the current job folder (published settings, so any thread may ask).
QString gf_contourLayerFile(int layer);
QString gf_tempLayerFile(int layer);
QString gf_scanLayerFile(int layer);
QString gf_sortIndexFile();

// How a part's mesh is cut; heights in micrometres.
struct LayerCutOptions {
    int32_t thickness = 30; // um
    bool multiThickness = false;
    int32_t rangeFrom = 0; // start of the thickness range; 0: the platform
    int32_t rangeTo = 0;   // end of the thickness range
};
// Cut heights in tenths of a micrometre: layer mid-heights within zRange (tenths); fromBottom
// counts layers from zRange[0] instead of the platform. Raises gf_sliceTopHeight to the last
// height (micrometres).
void gf_layerCutHeights(std::vector<int32_t>& out, const int32_t zRange[2], bool fromBottom,
                        const LayerCutOptions& options);
// The highest cut height so far in micrometres; the slice control sets it to 0 at a run's start.
std::atomic<int32_t>& gf_sliceTopHeight();
