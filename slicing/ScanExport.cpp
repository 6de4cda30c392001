// The export run: job records from the sliced, scan-planned layer store into the scan folder.

#include "slicing/ScanExport.h"

#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"
#include "geometry/Polyline.h"
#include "params/BenchParam.h"
#include "params/ProcessParam.h"
#include "scene/Bench3D.h"
#include "scene/Layout3D.h"
#include "scene/Part3D.h"
#include "scene/PartsManager.h"
#include "slicing/PrintEstimate.h"
#include "slicing/SliceLayer.h"
#include "slicing/Slicer2D.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace {

// The value is widened to double before the multiplication, so no extra float rounding creeps in
// before it becomes an integer: 12.5 mm gives 12500.
int32_t mmToUm(float mm)
{
    return gf_truncToInt32(double(mm) * 1000.0);
}

// Writes four fields and leaves the rest of the record alone; skyw is stored as exactly 0 or 1.
void copyLaser(JobLaser& rec, const LaserScanItem& item)
{
    rec.power = item.power;
    rec.speed = item.speed;
    rec.ringx = item.ringx;
    rec.skyw = item.skyw ? 1 : 0;
}

} // namespace

QString gf_exportScanDir(const QString& bufferDir)
{
    // A string of blanks is refused like an empty one. The empty result is what writeScanData
    // tests before it makes the folder.
    if (bufferDir.trimmed().isEmpty())
        return QString();
    const QFileInfo info(bufferDir);
    // The path is made absolute and its dot parts are resolved before the root test, so that a
    // folder such as /tmp/.. is recognised as the root.
    const QString buffer = QDir::cleanPath(info.absoluteFilePath());
    if (QDir(buffer).isRoot())
        return QString();
    return buffer + QStringLiteral("/scan");
}

// The record can be filled again on a later run, so the old segments are dropped first. The box
// stays in mm here; writeScanData converts it to um for the powder zones and reads the mm values
// again for the platform area.
void gf_fillBenchRecord(JobBench& out, const bvk::BenchParam& param, const std::vector<bvk::Segment2f>& segments)
{
    out.scraps.clear();
    out.scraps.reserve(segments.size());
    for (const bvk::Segment2f& s : segments) {
        JobSegment seg;
        seg.v[0] = s.x0;
        seg.v[1] = s.y0;
        seg.v[2] = s.x1;
        seg.v[3] = s.y1;
        out.scraps.push_back(seg);
    }
    const bvk::Primitive<3, 2, float> box = param.box();
    out.box[0] = box.x0;
    out.box[1] = box.y0;
    out.box[2] = box.x1;
    out.box[3] = box.y1;
    out.nx = param.numX;
    out.ny = param.numY;
    out.sizeX = param.sizeX;
    out.sizeY = param.sizeY;
    out.height = param.sizeZ;
    out.galva = uint8_t(param.galva);
    out.shape = uint8_t(param.shape);
}

std::map<uint16_t, std::set<int32_t>> gf_collectFieldSlots(const std::vector<LayerScanPath*>& paths)
{
    std::map<uint16_t, std::set<int32_t>> used;
    for (const LayerScanPath* path : paths) {
        if (path->points.empty())
            continue;
        // The id test below relies on the remaps that fillExportRecords registers through
        // setPartIdRemap, so that method has to run before the layer loop.
        const uint16_t part = ScanTag::part(path->tag);
        // Paths written under their root's id do not widen the root's laser list.
        if (remapPartId(part) != part)
            continue;
        // The field sits above the low eight bits and the slot is XORed in: field 2 with slot 3
        // gives 512 ^ 3 = 515. The two do not overlap while the slot stays below 256.
        used[part].insert(int32_t(ScanTag::field(path->tag)) << 8 ^ int32_t(ScanTag::slot(path->tag)));
    }
    return used;
}

namespace bvk {

// Builds sixteen records: regions 0 to 4 with kinds 0, 6 and 10 each, then region 5 with the shell
// laser as kind 0.
void Slicer2D::fillLaserRecords(uint16_t partId, const ProcessParam& plan)
{
    struct Row {
        uint8_t region;
        uint8_t kind;
        const LaserScanItem* item;
    };
    const Row rows[] = {
        {0, 0, &plan.init.hatch},          {0, 6, &plan.init.outer},       {0, 10, &plan.init.inner},
        {1, 0, &plan.sprt.hatch},          {1, 6, &plan.sprt.outer},       {1, 10, &plan.sprt.inner},
        {2, 0, &plan.nrml.hatch},          {2, 6, &plan.nrml.outer},       {2, 10, &plan.nrml.inner},
        {3, 0, &plan.upsk.hatch},          {3, 6, &plan.upsk.outer},       {3, 10, &plan.upsk.inner},
        {4, 0, &plan.dwsk.hatch},          {4, 6, &plan.dwsk.outer},       {4, 10, &plan.dwsk.inner},
        {5, 0, &plan.nrml.shell.laser},
    };
    for (const Row& row : rows) {
        // The returned reference is the stored record, so the speed change below reaches the
        // export while the plan keeps its own value.
        JobLaser& rec = setLaserRecord(gf_laserKey(partId, row.region, row.kind), *row.item);
        // Printers expect speed 0 on the support inner contour.
        if (row.region == 1 && row.kind == 10)
            rec.speed = 0.f;
    }
}

JobLaser& Slicer2D::setLaserRecord(uint32_t key, const LaserScanItem& item)
{
    JobLaser& rec = ScanDataExporter::instance().lasers[key];
    copyLaser(rec, item);
    return rec;
}

} // namespace bvk

// The box is multiplied by the plan's factor for each axis, while the record's scale takes the x
// factor alone. An empty box leaves raw as it was constructed.
void gf_fillPartRecord(JobPart& rec, const bvk::Part3D& part, const bvk::ProcessParam& plan,
                       const bvk::Primitive<3, 2, float>& box)
{
    rec.id = part.id;
    rec.name = part.displayName(part.copyNo);
    rec.param = plan.name;
    rec.out_in = int8_t(plan.slic.outin);
    rec.in_out = int8_t(plan.slic.inout);
    rec.scale = plan.slic.scale[0];
    const float* s = plan.slic.scale;
    JobBox raw;
    if (!box.isEmpty()) {
        raw.v[0] = mmToUm(box.x0 * s[0]);
        raw.v[1] = mmToUm(box.y0 * s[1]);
        raw.v[2] = mmToUm(box.z0 * s[2]);
        raw.v[3] = mmToUm(box.x1 * s[0]);
        raw.v[4] = mmToUm(box.y1 * s[1]);
        // The top gains 1 um plus the erase layers, summed in 64 bits. With z1 10 mm, scale 1,
        // erase 2 and thickness 50 it is 10000 + 1 + 100 = 10101.
        raw.v[5] = int32_t(int64_t(mmToUm(box.z1 * s[2])) + 1 + int64_t(plan.slic.erase) * g_exportThickness);
    }
    rec.setBox(raw);
}

namespace bvk {

// Reads g_exportVersion, g_exportThickness and header.total_layers, so the caller must set these
// first.
void Slicer2D::fillExportRecords()
{
    ScanDataExporter& exporter = ScanDataExporter::instance();
    const Primitive<3, 2, float>& layout = Layout3D::instance()->layoutBox;
    exporter.layoutBox.clear();
    if (!layout.isEmpty()) {
        const float values[6] = {layout.x0, layout.y0, layout.z0, layout.x1, layout.y1, layout.z1};
        for (int i = 0; i < 6; ++i)
            exporter.layoutBox.v[i] = mmToUm(values[i]);
    }
    for (const auto& entry : g_partParams) {
        Part3D* part = entry.first;
        const ProcessParam* plan = entry.second;
        if (!part || !plan)
            continue;
        // A part that is no top mesh gets no record of its own; its id is pointed at its root
        // instead.
        if (!part->isTopMesh()) {
            setPartIdRemap(part->id, part->root.id);
            continue;
        }
        Primitive<3, 2, float> box;
        PartsManager::subtreeBox(box, part->id);
        gf_fillPartRecord(exporter.partRecord(part->id), *part, *plan, box);
        fillLaserRecords(part->id, *plan);
        int count = 0;
        // The last part of the map decides; printers read it so.
        exporter.header.split_num = plan->maxPlanCount(count);
    }
    if (!ScanFormat::hasPartBlob(g_exportVersion))
        return;
    // Each part's contour in the lowest layer that loads (the database's "PartBlob").
    SliceLayer scratch;
    scratch.scratch = true;
    for (int index = 1; index < exporter.header.total_layers; ++index)
        if (scratch.load(1, index))
            break;
    for (auto& entry : exporter.parts)
        entry.second.takeContour(scratch);
}

// With write false the records and statistics are still computed, but no layer or job file is
// written and the result is true. A refused folder returns false after the exporter has already
// been reset.
bool Slicer2D::writeScanData(bool write)
{
    ScanDataExporter& exporter = ScanDataExporter::instance();
    exporter.reset(true);
    const QString folder = gf_exportScanDir(BufferSettings::instance().dir);
    // Clearing the folder deletes recursively: never without a proper buffer folder.
    if (folder.isEmpty())
        return false;
    gf_makeDir(folder, write);

    const SliceSettings& slice = SliceSettings::instance();
    // Offset between exported and stored layers: with three leading empty layers, record 1 is
    // taken from store layer 4.
    const int first = slice.multiSlice ? LayersManager::leadingEmptyLayers() : 0;

    const Bench3D* bench = Bench3D::instance();
    if (currentBenchParam)
        gf_fillBenchRecord(exporter.bench, *currentBenchParam, bench->boundaryLines);

    exporter.header.reset();
    // A setting of 0 selects V6. The version and thickness are fixed here because the part records
    // filled further down depend on them.
    g_exportVersion = slice.scan_vers == 0 ? ScanFormat::V6 : slice.scan_vers;
    g_exportThickness = slice.thickness;
    exporter.header.total_layers = LayersManager::lastLayerIndex() - first;
    exporter.header.material = slice.mater;

    ZoneBox platform = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        platform[size_t(i)] = mmToUm(exporter.bench.box[i]);
    gf_setupPowderZones(platform, currentBenchParam && currentBenchParam->pvxy);
    selectRecordEncoders();
    fillExportRecords();
    exporter.resetLayers();

    const float* b = exporter.bench.box;
    // Negative extents count as 0, so an unset or reversed box cannot give a positive area.
    const float area = std::max(b[2] - b[0], 0.f) * std::max(b[3] - b[1], 0.f);
    std::map<int32_t, LayerStats> stats;
    int failures = 0;
    for (auto& entry : exporter.layers) {
        JobLayer& rec = entry.second;
        const int index = entry.first + first;
        SliceLayer* layer = LayersManager::findLayer(index);
        if (!layer)
            continue;
        // Remembers whether this loop brought the paths into memory, so that only those are
        // dropped again at the end of the pass. The current layer is neither reloaded nor emptied.
        const bool loaded = scanOnDisk && layer != currentLayer && layer->load(2, index);
        std::vector<LayerScanPath*> paths;
        layer->buildDisplayOrder(paths);
        exporter.mergeFieldSlots(gf_collectFieldSlots(paths));
        // Statistics are keyed by height, and a layer without paths still gets its entry, which
        // gf_writeScanLength receives later.
        LayerStats& s = stats[rec.z];
        // Stays 0 for a layer without paths, which gives powder 1. A load of 2500 on an area of
        // 10000 gives 1.25.
        double load = 0.0;
        rec.length = 0.f;
        rec.jumps = 0;
        if (!paths.empty()) {
            // The contours come from the layer's file into a layer of our own, so the store's
            // layers (and the one the view shows) are never touched.
            SliceLayer contours;
            contours.scratch = true;
            contours.load(1, index);
            load = gf_layerStatistics(s, paths, contours, exporter.lasers);
            // Jump distance is turned into time and added to the mark time: with g_jumpSpeed 5000,
            // a jumpLength of 10 adds 2.
            rec.length = float(1000.0 / g_jumpSpeed * s.jumpLength + s.markTime);
            rec.jumps = s.jumpCount;
        }
        // A platform of area 0 keeps powder 1 rather than a division by zero.
        rec.powder = area > 0.f ? float(load / double(area) + 1.0) : 1.f;
        if (write) {
            if (!rec.writeFile(folder, paths))
                ++failures;
            if (slice.write_safe)
                QThread::msleep(5);
        } else {
            qDebug() << "Failed to write buffer!";
        }
        if (loaded)
            layer->paths.clear();
    }

    if (!write)
        return true;
    failures += exporter.writeJobFiles(folder);
    // The scan length file is attempted only for versions with a scan head, and its failure joins
    // the same count as the layer and job files.
    if (ScanFormat::hasScanHead(g_exportVersion) && !gf_writeScanLength(stats, folder))
        ++failures;
    if (failures > 0) {
        // Once per run; the other files are written all the same.
        emit SynchMP::instance()->sendMessage(tr("扫描数据有%1个文件写入失败").arg(failures), true);
        return false;
    }
    return true;
}

} // namespace bvk
