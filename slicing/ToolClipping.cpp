/*
 * Applies tool parts to the sliced contours of their root parts, layer by layer, as a stage that
 * runs after the layer files have been written. The tool lists are gathered once and then only
 * read by the per-layer callbacks. Each callback loads one layer, pairs the roots with the tools
 * found there, and either counts the unchanged file's size or queues the whole layer to be written
 * again. The callbacks share the stage's data size, which they change under resultMutex.
 */
#include "slicing/ContourStages.h"

#include "external/ClipClipper.h"
#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"
#include "geometry/ContourBooleans.h"
#include "scene/Layout3D.h"
#include "scene/Part3D.h"
#include "slicing/LayersManager.h"
#include "slicing/Slicer2D.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

using bvk::Contour;
using bvk::Paths64;

namespace {

// A tool value that is neither of these two intersects the root with the tool.
constexpr uint8_t kToolDifference = 1;
constexpr uint8_t kToolUnion = 2;

} // namespace

size_t collectToolParts(ToolPartMap& out)
{
    out.clear();
    std::map<uint16_t, std::vector<bvk::Part3D*>> byRoot;
    bvk::Layout3D::instance()->toolPartsByRoot(byRoot);
    for (const auto& root : byRoot) {
        auto& list = out[root.first];
        for (const bvk::Part3D* tool : root.second)
            list.emplace_back(tool->id, tool->tool);
        // Tools are applied in ascending part id, and the order matters: cutting A and then adding
        // B keeps all of B, while adding B first lets A cut into it.
        std::stable_sort(list.begin(), list.end(),
                         [](const std::pair<uint16_t, uint8_t>& a, const std::pair<uint16_t, uint8_t>& b) {
                             return a.first < b.first;
                         });
    }
    return out.size();
}

// Each tool works on the result of the one before. A used tool's contour is emptied, so the layer
// written afterwards no longer holds the tool as a body of its own.
void applyTools(Contour<2, int>& root, const ToolList& tools)
{
    if (tools.empty())
        return;
    Paths64 paths;
    root.appendPaths64(paths, true);
    for (const auto& t : tools) {
        Contour<2, int>& tool = *t.first;
        bvk::ClipClipper clipper;
        clipper.addSubjects(paths);
        if (t.second == kToolUnion)
            gf_clipAddContourSubjects(clipper, tool);
        else
            gf_clipAddContourClips(clipper, tool);
        Paths64 result;
        if (t.second == kToolDifference)
            clipper.execDifference(result);
        else if (t.second == kToolUnion)
            clipper.execUnion(result, false);
        else
            clipper.execIntersection(result);
        paths.swap(result);
        tool.reset();
    }
    root.reset();
    root.fromPaths64(paths);
}

void clipLayerContours(const ToolPartMap& tools, int layer)
{
    std::map<uint16_t, Contour<2, int>> contours;
    gf_loadLayerContours(contours, layer);
    if (contours.empty())
        return;
    std::map<uint16_t, ToolList> relations;
    for (const auto& root : tools) {
        const auto rootContour = contours.find(root.first);
        if (rootContour == contours.end())
            continue;
        for (const auto& tool : root.second) {
            const auto toolContour = contours.find(tool.first);
            if (toolContour == contours.end() || tool.first == root.first)
                continue;
            ToolList& list = relations[root.first];
            Contour<2, int>* c = &toolContour->second;
            // A tool counts once per root, with its first listed kind. A second pass would meet
            // the already emptied contour, and an intersection with that would erase the root.
            const bool listed =
                std::any_of(list.begin(), list.end(), [c](const std::pair<Contour<2, int>*, uint8_t>& r) { return r.first == c; });
            if (!listed)
                list.emplace_back(c, tool.second);
        }
    }
    if (relations.empty()) {
        // The file stays; it still counts towards the contours' size.
        uint64_t size = 4;
        // Contours of 100 and 50 bytes give 4 + 102 + 52 = 158.
        for (const auto& c : contours)
            size += 2 + c.second.byteSize();
        bvk::MutexGuard lock(resultMutex);
        g_stageDataSize += size;
        return;
    }
    for (auto& r : relations)
        applyTools(contours[r.first], r.second);
    // Records are appended to an existing file: the old one goes first. When it cannot, the
    // layer keeps its unclipped contours rather than a mix of both.
    const QString path = gf_contourLayerFile(layer);
    if (QFile::exists(path) && !QFile::remove(path)) {
        qDebug().noquote() << QStringLiteral("Cannot remove [%1]").arg(path);
        return;
    }
    bvk::LayersManager::queueContours(contours, layer);
}

namespace bvk {

// Returns before runStage when there is nothing to do, so the size and on-disk flag of the slicing
// stage stay valid.
bool Slicer2D::clipContours()
{
    SynchMP* hub = SynchMP::instance();
    ToolPartMap tools;
    if (hub->cancelled || collectToolParts(tools) == 0)
        return false;
    runStage(1, [&] {
        const int last = gf_startLayerProgress(tr("正在执行零件轮廓布尔裁剪"));
        std::vector<int> items;
        for (int layer = 1; layer <= last; ++layer)
            items.push_back(layer);
        gf_runLayerItems(items, [&tools](int32_t layer) { clipLayerContours(tools, layer); });
    });
    return true;
}

} // namespace bvk
