// The scan-planning and sort-index stages of the slicer and their per-layer callbacks.

#include "slicing/Slicer2D.h"

#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/ViewSettings.h"
#include "geometry/MeshTypeBits.h"
#include "params/ProcessParam.h"
#include "scene/Layout3D.h"
#include "scene/Part3D.h"
#include "slicing/PathOrder.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace bvk {

namespace {

// What the planning workers share, fixed before they start.
struct ScanPlanJob {
    // Keyed by part id; where entries of g_partParams share an id, the later one replaces the
    // earlier. Workers only look entries up, so the map needs no lock.
    std::map<uint16_t, std::pair<const Part3D*, const ProcessParam*>> parts;
    const ScanPlanOptions* options = nullptr;
    int8_t dynam = 0;
};

// Runs on a worker: what it builds lives in locals and leaves as one encoded record through
// queueScanPaths. A layer that fails to load returns before that, so no record is queued for it.
void planLayerScan(const ScanPlanJob& job, int layer)
{
    SliceLayer scratch;
    scratch.scratch = true;
    if (!scratch.load(1, layer))
        return;
    // An unknown id yields a pair of nulls, so the part must be tested before it is read, as the
    // loop below does.
    const auto lookup = [&job](uint16_t id) -> std::pair<const Part3D*, const ProcessParam*> {
        const auto it = job.parts.find(id);
        return it == job.parts.end() ? std::pair<const Part3D*, const ProcessParam*>(nullptr, nullptr) : it->second;
    };
    // Per-layer field cuts are balanced over the layer's solid and irregular parts.
    Contour<2, int> solids;
    // Mode 2 balances per layer, so the contours are gathered here; mode 1 balances once for the
    // job in planScanPaths. Outside mode 2 planLayer gets a null pointer.
    if (job.dynam == 2)
        for (const auto& c : scratch.contours) {
            const Part3D* part = lookup(c.first).first;
            if (part && (part->tag & kMeshHatchBit))
                Contour<2, int>::appendCopy(solids, c.second);
        }
    std::list<LayerScanPath> paths;
    ScanPlanner::planLayer(layer, scratch.contours, lookup, *job.options, paths, job.dynam == 2 ? &solids : nullptr);
    paths.remove_if([](const LayerScanPath& p) { return p.points.empty(); });
    // A layer without paths still gets its record (a count of 0).
    std::string bytes;
    gf_encodeScanPaths(bytes, paths);
    LayersManager::queueScanPaths(layer, bytes);
}

// Sorts in a private layer object and takes the lock just for the shared map, since index[layer]
// may insert a node while other workers do the same. The swap hands the order over without copying
// it under the lock.
void sortLayerIndex(std::map<int32_t, std::vector<uint64_t>>& index, std::mutex& merge,
                    const ScanSortOptions& options, int layer)
{
    SliceLayer scratch;
    scratch.scratch = true;
    if (scratch.load(3, layer)) {
        scratch.sortPaths(options);
        std::lock_guard<std::mutex> lock(merge);
        index[layer].swap(scratch.order);
    }
    // Stands outside the if, so a layer that fails to load still moves the progress on.
    SynchMP::instance()->advanceCount();
}

// The plan-view outline rings (um) of the run's solid and irregular parts.
void partsFootprint(Contour<2, int>& out)
{
    out.reset();
    for (const auto& p : g_partParams) {
        if (!p.first || !(p.first->tag & kMeshHatchBit))
            continue;
        std::list<std::vector<Point<2, float>>> rings;
        p.first->topOutlineRings(rings);
        for (const std::vector<Point<2, float>>& ring : rings) {
            Path64 path;
            path.reserve(ring.size());
            // The factor turns mm into whole um, cut toward zero: 1.2345 gives 1234 and -1.2345
            // gives -1234.
            for (const Point<2, float>& q : ring)
                path.emplace_back(int64_t(q.x * 1000.f), int64_t(q.y * 1000.f));
            out.addOuterPath(path);
        }
    }
    out.refreshBox(true);
}

std::vector<int> layerItems(int last)
{
    std::vector<int> items;
    // The max keeps a negative last from turning into a huge size_t. For last = 3 the list is 1,
    // 2, 3; for 0 or less it is empty.
    items.reserve(size_t(std::max(last, 0)));
    for (int layer = 1; layer <= last; ++layer)
        items.push_back(layer);
    return items;
}

} // namespace

void Slicer2D::planScanPaths()
{
    const int last = lastLayerIndex();
    if (last <= 0)
        return;
    ScanPlanJob job;
    // A pointer, not a copy: the field cuts settled in the stage below reach the workers through
    // it.
    job.options = &runSettings.scan;
    job.dynam = runSettings.dynam;
    for (const auto& p : g_partParams)
        job.parts[p.first->id] = {p.first, p.second};
    SynchMP* hub = SynchMP::instance();
    runStage(2, [&] {
        gf_resetSlotTable(runSettings.scan.galva);
        // The job cuts are fixed here, before the workers that read them start.
        gf_initJobCuts(runSettings.scan.fields);
        if (job.dynam == 1 && runSettings.scan.fields.hasSeveralFields()) {
            Contour<2, int> footprint;
            partsFootprint(footprint);
            gf_balanceJobCuts(runSettings.scan.fields, footprint);
        }
        hub->count = 0;
        hub->total = 0;
        hub->progress = 0;
        hub->progressMax = last;
        emit hub->update(tr("正在执行扫描路径规划"), true);
        MultiTaskMP task;
        task.countsProgress = true;
        task.job = [&job](int32_t layer) { planLayerScan(job, layer); };
        if (task.setItems(layerItems(last)))
            gf_runParallel(&task);
    });
    // The planning replaced the contours in memory by nothing: the view reads them from disk.
    contoursOnDisk = true;
}

void Slicer2D::sortScanIndex()
{
    const ScanSortOptions& options = runSettings.scanSort;
    std::list<PartPosition> positions;
    Layout3D::instance()->partPositions(positions, true);
    gf_rankParts(positions, true, options.sweep);
    Layout3D::instance()->partPositions(positions, false);
    gf_rankParts(positions, false, options.sweep);

    const int last = lastLayerIndex();
    // Keyed by layer, so the layers stand in ascending order whatever order the workers finish in.
    // A layer that fails to load has no entry.
    std::map<int32_t, std::vector<uint64_t>> index;
    std::mutex merge;
    MultiTaskMP task;
    task.job = [&](int32_t layer) { sortLayerIndex(index, merge, options, layer); };
    if (last > 0 && task.setItems(layerItems(last)))
        gf_runParallel(&task);
    // With no layers the task is skipped, but an empty index is still encoded and written.
    std::string bytes;
    gf_encodeSortIndex(bytes, index);
    if (!gf_writeBinaryFile(bytes, gf_sortIndexFile()))
        reportWriteFailure();
}

bool Slicer2D::updateSortIndex()
{
    // The order matters: the index is written, then loaded, then the display order is rebuilt, and
    // sceneBusy is cleared before updateGL is emitted so that a redraw does not find it set.
    const auto job = [this] {
        sortScanIndex();
        loadSortIndex();
        if (currentLayer)
            currentLayer->buildDisplayOrder(displayList());
        GlSettings::instance().sceneBusy.store(false);
        emit updateGL();
    };
    // Only an accepted job takes the views and the settings: a refused one leaves both as they were.
    const auto prepare = [this] {
        GlSettings::instance().sceneBusy.store(true);
        runSettings.scanSort = ScanSortOptions::fromSettings();
    };
    if (!gf_startBackgroundJob(job, prepare))
        return false;
    SynchMP::instance()->startTask(tr("正在更新扫描数据排序索引"), lastLayerIndex());
    return true;
}

} // namespace bvk
