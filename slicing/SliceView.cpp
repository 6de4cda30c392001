// Loading a cached result and the slice view's state: the shown layer, the scan player's dot
// count and the distance tool. GUI thread, except the loading job.

#include "foundation/SettingsSnapshot.h"
#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"
#include "foundation/WorkSettings.h"
#include "scene/Bench3D.h"
#include "scene/Part3D.h"
#include "slicing/SliceBufferEntry.h"
#include "slicing/SliceLayer.h"
#include "slicing/Slicer2D.h"

#include <cmath>

namespace bvk {

// Without an entry the settings and the layer store stay as they are, and only the parts are
// refreshed and the loading job started. A false result can come after the store has already been
// reset.
bool Slicer2D::loadSliceBuffer(const SliceBufferEntry* entry)
{
    if (entry) {
        SliceSettings& settings = SliceSettings::instance();
        settings.mater = entry->material;
        settings.thickness = entry->thickness;
        settings.multiFrom = entry->minZ;
        // Only one kind of data is held in memory after a load.
        const uint64_t size = entry->scanBytes != 0 ? entry->scanBytes : entry->contourBytes;
        // Scan data takes precedence: if there is any, contours are left on disk and
        // gf_keepOnDisk() decides about the scans. Otherwise it decides about the contours, and
        // scans count as being on disk.
        if (entry->scanBytes != 0) {
            contoursOnDisk = true;
            scanOnDisk = gf_keepOnDisk(entry->scanBytes);
        } else {
            contoursOnDisk = gf_keepOnDisk(entry->contourBytes);
            scanOnDisk = true;
        }
        {
            MutexGuard lock(resultMutex);
            g_stageDataSize = size;
        }
        settings.jobDir = entry->folder;
        // Published after the last field is written, and before the run settings are captured.
        gf_publishSettings();
        runSettings.capture();
        resetStore();
        // Layers are numbered from 1; SliceLayer::load() takes 0 to mean the layer at midHeight.
        for (int n = 1; n <= entry->layerCount; ++n)
            addLayer(n);
        currentLayer = nullptr;
        collectPartParams(true);
    }
    if (!refreshParts())
        return false;
    if (!gf_startBackgroundJob([this] { finishPipeline(3); }))
        return false;
    SynchMP::instance()->startTask(tr("正在加载切片缓存"), 0);
    return true;
}

bool Slicer2D::refreshParts()
{
    partIds.clear();
    for (const auto& item : g_partParams)
        partIds.push_back(item.first->id);
    if (partIds.empty())
        return false;
    syncScanFields();
    return true;
}

void Slicer2D::syncScanFields()
{
    std::vector<std::pair<int32_t, int32_t>> pairs;
    Bench3D::instance()->scanFieldSlots(pairs);
    const std::vector<std::pair<int, int>> fieldSlots(pairs.begin(), pairs.end());
    // The colour map is rebuilt before the paths are recoloured. No recount is needed, since the
    // point counts have not changed.
    buildColourMap(partIds, fieldSlots);
    for (auto& item : layers())
        item.second.refreshColours(false);
    emit updateGL();
}

// Mode 1 shows contours, any other mode scan paths. For data on disk the layer is only requested:
// currentLayer keeps its value and no redraw is sent from here.
void Slicer2D::showLayer(int layer)
{
    if (g_sliceViewMode.load() == 1) {
        if (contoursOnDisk) {
            requestLayer(1, layer);
            return;
        }
        currentLayer = findLayer(layer);
    } else {
        if (scanOnDisk) {
            requestLayer(2, layer);
            return;
        }
        currentLayer = findLayer(layer);
        if (currentLayer)
            showScanDots();
    }
    emit updateGL();
}

void Slicer2D::showScanDots()
{
    if (!currentLayer)
        return;
    // maxDots is the point count of the largest slot group, so every group is played to its end.
    shownDots = currentLayer->maxDots;
    currentLayer->buildDisplayOrder(displayList());
    emit dotsChanged(shownDots);
}

void Slicer2D::setShownDots(int count)
{
    shownDots = count;
    emit updateGL();
}

void Slicer2D::addDistPoint(const Point<3, float>& p)
{
    distPoints[2].x = kNoDistPoint;
    // The first click sets the start, the second the end, and a third begins a new measurement.
    // Writing kNoDistPoint to x is enough to mark a point as unset.
    if (isDistPointSet(distPoints[0]) && !isDistPointSet(distPoints[1])) {
        distPoints[1] = p;
    } else {
        distPoints[0] = p;
        distPoints[1].x = kNoDistPoint;
    }
}

void Slicer2D::hoverDistPoint(const Point<3, float>& p)
{
    distPoints[2] = p;
    // The length is reported only between the first and second click. Offsets of 3, 4 and 0 give
    // "L: 5.000 mm".
    if (!isDistPointSet(distPoints[0]) || isDistPointSet(distPoints[1]))
        return;
    const double dx = double(p.x) - distPoints[0].x;
    const double dy = double(p.y) - distPoints[0].y;
    const double dz = double(p.z) - distPoints[0].z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    emit SynchMP::instance()->sendMessage(QStringLiteral("L: %1 mm").arg(d, 0, 'f', 3), false);
}

} // namespace bvk
