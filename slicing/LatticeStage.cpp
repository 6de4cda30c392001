/*
 * Cuts lattice cells into the stored layer contours of the parts whose parameters ask for them.
 * Slicer2D::designLattice() drives it: it selects the parts, builds all patterns, runs
 * sliceLatticeLayer() for each layer on workers and then renames the temp folder to the contour
 * folder. The LatticeRun is filled before the workers start and only read by them, so it needs no
 * lock. Within a layer, applyLattice() narrows a region, takes the pattern out of it and cuts the
 * remainder, the open cells, from the contour.
 */
#include "slicing/ContourStages.h"

#include "external/ClipClipper.h"
#include "external/ClipPathHelpers.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"
#include "foundation/WorkFolders.h"
#include "geometry/ContourBooleans.h"
#include "geometry/MeshTypeBits.h"
#include "params/ProcessParam.h"
#include "scene/Part3D.h"
#include "slicing/LatticePatterns.h"
#include "slicing/LayersManager.h"
#include "slicing/Slicer2D.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <functional>
#include <memory>

using bvk::Contour;
using bvk::Path64;
using bvk::Paths64;

namespace {

// Pieces smaller than this (um^2, 0.01 mm^2) are no lattice worth printing.
constexpr double kMinLatticeArea = 10000.0;

double closedPerimeter(const Path64& path)
{
    if (path.size() < 2)
        return 0.0;
    const double dx = double(path.front().x - path.back().x);
    const double dy = double(path.front().y - path.back().y);
    return gf_clipPathLength(path) + std::sqrt(dx * dx + dy * dy);
}

// The job folder as an absolute path; empty for no folder, a root or a missing folder, so
// that its temp and contour folders are never looked for anywhere else.
QString usableJobDir(const QString& jobDir)
{
    if (jobDir.trimmed().isEmpty())
        return QString();
    // cleanPath() resolves "..", so a path that leads back to the root is caught by the isRoot()
    // test.
    const QString job = QDir::cleanPath(QFileInfo(jobDir).absoluteFilePath());
    if (QDir(job).isRoot() || !gf_dirExists(job))
        return QString();
    return job;
}

// Each loop is judged by itself, so a hole can go while its outer loop stays.
void dropPaths(Paths64& paths, const std::function<bool(const Path64&)>& drop)
{
    for (Path64& p : paths)
        if (drop(p))
            p.clear();
    gf_dropEmptyPaths(paths);
}

} // namespace

void gf_loadLayerContours(std::map<uint16_t, Contour<2, int>>& out, int layer)
{
    out.clear();
    auto scratch = std::make_unique<SliceLayer>();
    if (scratch->load(1, layer))
        out.swap(scratch->contours);
    // A layer's destructor empties the display list that every worker would touch.
    bvk::MutexGuard lock(resultMutex);
    // The explicit reset is needed: locals are destroyed in reverse order, so without it the lock
    // would be released before the layer is destroyed.
    scratch.reset();
}

size_t collectLatticeParts(LatticeRun& run, const std::map<bvk::Part3D*, bvk::ProcessParam*>& params)
{
    run.parts.clear();
    if (run.thickness <= 0)
        return 0;
    for (const auto& p : params) {
        const bvk::Part3D* part = p.first;
        const bvk::ProcessParam* plan = p.second;
        if (!part || !plan)
            continue;
        const LightweightGrid& s = plan->slic.liwgt;
        // Requiring dist above the thickness guarantees at least one phase in dist / thickness.
        if (!s.isActive() || s.dist <= run.thickness || !(part->tag & kMeshHatchBit))
            continue;
        // A mesh that is neither gets 0, which matches no objct mask, so it is skipped.
        const uint8_t bit = part->isTopMesh() ? 1 : part->isRootedMesh() ? 2 : 0;
        if (!(s.objct & bit))
            continue;
        // Settings and boxes are copied into the entry, so the workers need neither the part nor
        // its parameters.
        LatticePart& entry = run.parts[part->id];
        entry.id = part->id;
        entry.s = s;
        latticeBox(entry.latticeBox, part->box, plan->slic, run.thickness);
        gf_boxMicrometres(entry.partBox, part->box);
    }
    return run.parts.size();
}

void buildLatticePatterns(std::vector<int>& items, int lastLayer, LatticeRun& run)
{
    items.clear();
    for (int layer = 1; layer <= lastLayer; ++layer)
        items.push_back(layer);
    run.patterns.clear();
    for (const auto& p : run.parts) {
        const LatticePart& part = p.second;
        // Shapes 0 and 1 are the same in every layer and sit under key 1; shape 2 is stored by
        // phase. applyLattice() has to choose its key by the same rule. An unknown shape leaves
        // this map empty, and the part then gets no lattice.
        std::map<int, Paths64>& patterns = run.patterns[part.id];
        switch (part.s.shape) {
        case 0:
            gf_squareLattice(patterns[1], part.latticeBox, part.s);
            break;
        case 1:
            gf_crossLattice(patterns[1], part.latticeBox, part.s);
            break;
        case 2:
            if (run.thickness > 0)
                for (int phase = 0; phase < part.s.dist / run.thickness; ++phase)
                    gf_layeredLattice(patterns[phase], part.latticeBox, part.s, phase, run.thickness);
            break;
        default:
            break;
        }
    }
}

bool skinCovered(Paths64& region, uint16_t partId, int layer, int count, bool downward)
{
    // Keeps only what is also solid in each of the count layers on one side. With count 20, layer
    // 100 upwards tests 120 down to 101. Starting at the farthest makes layers near the part's end
    // fail on the first read. After false the region is only partly narrowed and must not be used.
    for (int k = count; k >= 1; --k) {
        const int other = downward ? layer - k : layer + k;
        Contour<2, int> contour;
        if (other < 1 || !gf_readPartContour(contour, partId, other))
            return false;
        bvk::ClipClipper clipper;
        clipper.addSubjects(region);
        gf_clipAddContourClips(clipper, contour);
        Paths64 covered;
        clipper.execIntersection(covered);
        region.swap(covered);
        if (region.empty())
            return false;
    }
    return true;
}

// Returns true only if the contour was rewritten, which is the last step; every false return comes
// before that.
bool applyLattice(Contour<2, int>& contour, int layer, const LatticePart& part, const LatticeRun& run)
{
    const LightweightGrid& s = part.s;
    if (run.thickness <= 0)
        return false;
    // Whole layers only: thick 1000 at thickness 60 gives 16.
    const int skin = s.thick / run.thickness;
    Contour<2, int> inset;
    Contour<2, int> rejected;
    const bvk::ClipOffsetParam offset = {s.thick, s.thick, 2, 0, 0};
    if (!contour.offsetInto(inset, rejected, offset) || inset.polygons.empty())
        return false;
    Paths64 region;
    inset.appendPaths64(region, true);
    if (s.upskn && !skinCovered(region, part.id, layer, skin, false))
        return false;
    if (s.dwskn && !skinCovered(region, part.id, layer, skin, true))
        return false;
    // Regions narrower than a bar get no lattice.
    const double halfWidth = double(int(s.width * 0.5));
    // A long strip has a perimeter of about twice its length, so the test drops strips narrower
    // than the bar. With width 400, a 10000 x 300 strip gives 20600 * 200 = 4120000, more than its
    // area of 3000000, and goes. A square needs a side of at least 800 to stay.
    dropPaths(region, [halfWidth](const Path64& p) { return closedPerimeter(p) * halfWidth > std::fabs(gf_clipPathArea(p)); });
    if (region.empty())
        return false;

    const int phases = s.dist / run.thickness;
    if (s.shape == 2 && phases <= 0)
        return false;
    // Layers count from 1 and phases from 0. With dist 2000 and thickness 60 there are 33 phases,
    // so layer 1 uses phase 0, layer 33 phase 32, and layer 34 starts again at 0.
    const int key = s.shape == 2 ? (layer - 1) % phases : 1;
    const auto partPatterns = run.patterns.find(part.id);
    if (partPatterns == run.patterns.end())
        return false;
    const auto pattern = partPatterns->second.find(key);
    if (pattern == partPatterns->second.end() || pattern->second.empty())
        return false;
    {
        // The pattern is the material that remains; subtracting it turns the region into the
        // openings between the bars.
        bvk::ClipClipper clipper;
        clipper.addSubjects(region);
        clipper.addClips(pattern->second);
        Paths64 open;
        clipper.execDifference(open);
        region.swap(open);
    }
    dropPaths(region, [](const Path64& p) { return std::fabs(gf_clipPathArea(p)) < kMinLatticeArea; });
    if (region.empty())
        return false;

    // The channel is added after the pattern and size steps, so bars cannot block it, and it is
    // not limited to the inset, so it also cuts through the wall. With a lower skin its base lies
    // on top of that skin: mid height 1225 and thick 1000 give height 225.
    if (s.hole[2] > 5) {
        const int height = gf_layerMidHeightFor(layer, run.thickness) - (s.dwskn ? s.thick : 0);
        if (height >= 0 && height < s.hole[2])
            gf_drainChannel(region, part.partBox, s, height);
    }

    bvk::ClipClipper clipper;
    gf_clipAddContourSubjects(clipper, contour);
    clipper.addClips(region);
    Paths64 solid;
    clipper.execDifference(solid);
    // Open lines are no part of the region: they stay.
    std::list<bvk::Polyline<2, int>> lines;
    // The lines are set aside before reset() and put back only after fromPaths64() has rebuilt the
    // polygons.
    lines.swap(contour.lines);
    contour.reset();
    contour.fromPaths64(solid);
    contour.lines.swap(lines);
    return true;
}

void sliceLatticeLayer(const LatticeRun& run, int layer)
{
    std::map<uint16_t, Contour<2, int>> contours;
    gf_loadLayerContours(contours, layer);
    if (contours.empty())
        return;
    // The result of applyLattice() can be ignored: a contour it declines is written out as it was
    // loaded.
    for (auto& c : contours) {
        const auto part = run.parts.find(c.first);
        if (part != run.parts.end())
            applyLattice(c.second, layer, part->second, run);
    }
    // Every part is written again, latticed or not: the temp folder becomes the whole new set.
    for (const auto& c : contours) {
        std::string bytes;
        gf_encodeContourRecord(bytes, c.second, int16_t(c.first));
        bvk::LayersManager::queueLatticeRecord(layer, bytes);
    }
}

int gf_startLayerProgress(const QString& text)
{
    bvk::SynchMP* hub = bvk::SynchMP::instance();
    const int last = bvk::LayersManager::lastLayerIndex();
    hub->total = last;
    hub->count = 0;
    hub->progressMax = 1;
    hub->progress = 0;
    // The counters are set before the signal, so its receivers see the new totals.
    emit hub->update(text, true);
    return last;
}

void gf_runLayerItems(const std::vector<int>& items, const std::function<void(int32_t)>& job)
{
    bvk::MultiTaskMP task;
    task.job = job;
    // The task lives on this stack and the caller clears the patterns next, so gf_runParallel()
    // has to finish all items before it returns.
    if (task.setItems(items))
        gf_runParallel(&task);
}

bool gf_replaceContourDir(const QString& jobDir)
{
    const QString job = usableJobDir(jobDir);
    if (job.isEmpty())
        return false;
    return gf_renameDir(gf_jobTempDir(job), gf_jobContourDir(job));
}

namespace bvk {

// False means that the contours in use were not replaced: cancelled, nothing to do, no usable
// folder or a failed write.
bool Slicer2D::designLattice()
{
    LatticeRun run;
    run.thickness = runSettings.thickness;
    SynchMP* hub = SynchMP::instance();
    if (hub->cancelled || collectLatticeParts(run, g_partParams) == 0)
        return false;
    const QString job = usableJobDir(gf_settingsSnapshot().jobDir);
    if (job.isEmpty())
        return false;
    // Stale files of an earlier attempt would be appended to.
    gf_makeDir(gf_jobTempDir(job), true);
    runStage(1, [&] {
        const int last = gf_startLayerProgress(tr("正在执行零件轻量化栅格设计"));
        std::vector<int> items;
        buildLatticePatterns(items, last, run);
        gf_runLayerItems(items, [&run](int32_t layer) { sliceLatticeLayer(run, layer); });
        run.patterns.clear();
        run.parts.clear();
    });
    // A cancelled run or a lost temp file keeps the unlatticed contours.
    if (hub->cancelled || stageWriteFailures() != 0)
        return false;
    // This has to follow the checks above, since the rename is what puts the new set into use.
    if (!gf_replaceContourDir(job)) {
        reportWriteFailure();
        return false;
    }
    // The rename took the temp folder away, so a new one is made.
    gf_makeDir(gf_jobTempDir(job));
    return true;
}

} // namespace bvk
