#include "slicing/LayerReview.h"

#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"
#include "slicing/LayersManager.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>

using bvk::MutexGuard;
using bvk::SynchMP;

namespace {

PartLayerStats partStats(const bvk::Contour<2, int>& contour, float minArea)
{
    PartLayerStats s;
    for (const bvk::Polygon<2, int>& polygon : contour.polygons) {
        if (polygon.outer.area > minArea) {
            ++s.islands;
            for (const bvk::Polyline<2, int>& hole : polygon.holes)
                if (std::fabs(hole.area) > minArea)
                    ++s.holes;
        }
        // Small polygons are no islands, but their area still belongs to the cross-section.
        s.area += polygon.netArea();
    }
    return s;
}

bool bothFlags(const LayerReviewEntry& e)
{
    return e.changedBelow && e.changedAbove;
}

} // namespace

LayerReviewSettings& LayerReviewSettings::instance()
{
    static LayerReviewSettings settings;
    return settings;
}

LayerReview& LayerReview::instance()
{
    static LayerReview review;
    return review;
}

bool LayerReview::start(const QString& title)
{
    SynchMP* sync = SynchMP::instance();
    // The hub is prepared only once the job is accepted: a refused start must not reset the
    // counters or retitle the window of the job that runs. The cancel flag is cleared before the
    // job starts, so a cancel left over from an earlier job cannot stop this one at once.
    const auto prepare = [this, sync, &title] {
        used = LayerReviewSettings::instance();
        const int32_t layers = std::max(bvk::LayersManager::lastLayerIndex(), 0);
        sync->count = 0;
        sync->total = layers;
        sync->progress = 0;
        sync->progressMax = layers;
        sync->cancelled = false;
        sync->cancellable = true;
        sync->finishNotice = true;
        emit sync->update(title, true);
    };
    if (!gf_startBackgroundJob([this] { analyse(); }, prepare))
        return false;
    emit sync->begin();
    return true;
}

void LayerReview::analyse()
{
    collectStats();
    compareNeighbours();
}

void LayerReview::collectStats()
{
    // Every entry exists before the workers start: they only ever write into their own entry.
    clear();
    std::vector<int> items;
    const int last = bvk::LayersManager::lastLayerIndex();
    for (int n = 1; n <= last; ++n) {
        emplace_hint(end(), n, LayerReviewEntry());
        items.push_back(n);
    }
    SynchMP* sync = SynchMP::instance();
    sync->total = int32_t(items.size());
    sync->progressMax = int32_t(items.size());

    bvk::MultiTaskMP task;
    task.countsProgress = true;
    task.job = [this](int32_t n) { statsOfLayer(n); };
    if (task.setItems(items))
        gf_runParallel(&task);
}

void LayerReview::statsOfLayer(int layer)
{
    const iterator entry = find(layer);
    if (entry == end())
        return;

    auto scratch = std::make_unique<SliceLayer>();
    std::map<uint16_t, PartLayerStats> parts;
    const bool loaded = scratch->load(1, layer);
    if (loaded)
        for (const auto& c : scratch->contours)
            parts[c.first] = partStats(c.second, used.minArea);
    // The contours are freed outside the lock; the emptied layer is destroyed under it, since a
    // layer's destructor empties the display list that every worker would touch.
    std::map<uint16_t, bvk::Contour<2, int>> contours;
    contours.swap(scratch->contours);

    MutexGuard lock(resultMutex);
    if (loaded) {
        entry->second.parts.swap(parts);
        entry->second.changedBelow = false;
        entry->second.changedAbove = false;
    }
    scratch.reset();
}

void LayerReview::compareNeighbours()
{
    for (auto it = begin(); it != end(); ++it) {
        const auto below = find(it->first - 1);
        const auto above = find(it->first + 1);
        LayerReviewEntry& e = it->second;
        e.changedBelow = below != end() && gf_layerStatsDiffer(e.parts, below->second.parts, used);
        e.changedAbove = above != end() && gf_layerStatsDiffer(e.parts, above->second.parts, used);
    }
}

bool LayerReview::collectWarnings(std::map<int32_t, LayerReviewEntry*>& out, bool oneSided)
{
    out.clear();
    for (auto it = begin(); it != end(); ++it) {
        LayerReviewEntry& e = it->second;
        if (bothFlags(e)) {
            out[it->first] = &e;
        } else if (oneSided && e.changedAbove && !e.changedBelow) {
            // A step between two layers is listed once, at the lower one.
            const auto above = find(it->first + 1);
            if (above == end() || !bothFlags(above->second))
                out[it->first] = &e;
        }
    }
    return !out.empty();
}

bool LayerReview::collectVisitLayers(std::vector<int32_t>& out) const
{
    std::set<int32_t> layers;
    for (const auto& e : *this)
        if (e.second.changedBelow || e.second.changedAbove)
            layers.insert({e.first - 1, e.first, e.first + 1});
    out.assign(layers.begin(), layers.end());
    return !out.empty();
}

bool gf_layerStatsDiffer(const std::map<uint16_t, PartLayerStats>& a, const std::map<uint16_t, PartLayerStats>& b,
                         const LayerReviewSettings& settings)
{
    for (const auto& part : a) {
        const auto other = b.find(part.first);
        if (other == b.end())
            return true;
        const PartLayerStats& x = part.second;
        const PartLayerStats& y = other->second;
        if (settings.countCheck && (x.islands != y.islands || x.holes != y.holes))
            return true;
        if (settings.areaCheck && std::fabs(x.area - y.area) > settings.maxAreaStep)
            return true;
    }
    return false;
}

bool gf_layerStatsDiffer(const std::map<uint16_t, PartLayerStats>& a, const std::map<uint16_t, PartLayerStats>& b)
{
    return gf_layerStatsDiffer(a, b, LayerReviewSettings::instance());
}
