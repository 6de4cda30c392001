#pragma once

// The layer review: per-part statistics of every layer of the current job, compared with the
// layers below and above, so the review tool can list the layers whose geometry changes abruptly.
//
// Threads: the settings record belongs to the GUI thread; start copies it for the job. While an
// analysis runs, its workers write only into their own layer's entry, under resultMutex; the
// map and its entries are read only once no analysis runs.

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

// The review tool writes these before every analysis.
struct LayerReviewSettings {
    bool countCheck = false;  // compare island and hole counts
    float minArea = 0.0f;     // mm^2: islands and holes of this area or less are not counted
    bool areaCheck = false;   // compare cross-section areas
    float maxAreaStep = 0.0f; // mm^2: an area difference above this is abrupt

    static LayerReviewSettings& instance();
};

// One part in one layer.
struct PartLayerStats {
    int32_t islands = 0; // polygons whose outer area is above minArea
    int32_t holes = 0;   // holes of those polygons whose area magnitude is above minArea
    float area = 0.0f;   // net area of every polygon of the part, mm^2
};

// One layer.
struct LayerReviewEntry {
    std::map<uint16_t, PartLayerStats> parts; // by part id
    bool changedBelow = false;                // differs from the layer below
    bool changedAbove = false;                // differs from the layer above

    // changedBelow + 2 x changedAbove.
    int state() const { return int(changedBelow) + 2 * int(changedAbove); }
};

// The entries by layer index, rebuilt by every analysis and kept until the next one.
class LayerReview : public std::map<int32_t, LayerReviewEntry>
{
public:
    static LayerReview& instance();

    // Starts the analysis as the background job behind the progress window titled `title`.
    // False when another background job runs: then the hub, the window and the old results are
    // left alone.
    bool start(const QString& title);
    // The job body: collectStats, then compareNeighbours, under `used`.
    void analyse();
    // One empty entry per layer 1 .. LayersManager::lastLayerIndex(), then every entry filled on
    // the parallel workers; a cancel leaves the entries no worker took empty.
    void collectStats();
    // Fills the layer's entry from its contour file; an unreadable file leaves the entry as it is.
    void statsOfLayer(int layer);
    // Sets both flags of every entry from its neighbours.
    void compareNeighbours();

    // The layers to list: both flags set, or with oneSided only changedAbove set while the layer
    // above does not have both. True when out is not empty.
    bool collectWarnings(std::map<int32_t, LayerReviewEntry*>& out, bool oneSided);
    // Every flagged layer with the layers below and above it, ascending (may hold 0 or an index
    // past the last layer). True when out is not empty.
    bool collectVisitLayers(std::vector<int32_t>& out) const;

    // The settings of the analysis; start copies the record into it.
    LayerReviewSettings used;
};

// True when a part of `a` is missing in `b` or, under the settings, its counts or area differ from
// b's; a part only in `b` does not count, and an empty `a` never differs.
bool gf_layerStatsDiffer(const std::map<uint16_t, PartLayerStats>& a, const std::map<uint16_t, PartLayerStats>& b,
                         const LayerReviewSettings& settings);
// The same under the process-wide settings (GUI thread).
bool gf_layerStatsDiffer(const std::map<uint16_t, PartLayerStats>& a, const std::map<uint16_t, PartLayerStats>& b);
