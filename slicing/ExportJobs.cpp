// The export and estimate jobs: each runs on the background job thread.

#include "slicing/ExportJobs.h"

#include "formats/FormatRegistry.h"
#include "formats/MeshFileData.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TaskRunners.h"
#include "foundation/UiSettings.h"
#include "foundation/WorkFolders.h"
#include "foundation/WorkSettings.h"
#include "foundation/Zip7z.h"
#include "scene/Layout3D.h"
#include "scene/Part3D.h"
#include "scene/PartsManager.h"
#include "slicing/ScanExport.h"
#include "slicing/SliceLayer.h"
#include "slicing/Slicer2D.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <iterator>
#include <vector>

std::atomic<bool> g_halfLayerExport{false};

namespace {

// Every layer index 1 .. last has an entry, so a part missing from a layer leaves it empty.
bvk::SliceLayers2D::Layer& layerEntry(bvk::SliceLayers2D& stack, int index)
{
    return stack.layers[index];
}

// Packs folder into a fresh archive next to target and moves it over target only when 7-Zip
// ended well: a failed or timed-out run leaves no archive that looks finished.
bool packScanFolder(const QString& folder, const QString& target)
{
    const QString partial = gf_notedTemporaryBeside(target);
    bool ok = false;
    {
        bvk::Zip7z zip;
        zip.open(partial, false);
        ok = zip.compress(folder, kScanArchiveTimeoutMs) && zip.exitCode() == 0;
        if (!ok)
            qWarning().noquote() << QStringLiteral("Scan archive failed, 7-Zip exit code %1").arg(zip.exitCode());
    }
    ok = ok && gf_syncFile(partial) && gf_renameOver(partial, target);
    if (!ok)
        QFile::remove(partial);
    return ok;
}

} // namespace

void collectPartLayersFromFiles(bvk::SliceLayers2D& stack, uint16_t partId, int kind)
{
    const int last = bvk::LayersManager::lastLayerIndex();
    const int32_t thicknessUm = gf_settingsSnapshot().layerThickness;
    // Every layer file is read and converted on the workers into a layer of its own (starting
    // from its entry's height); the entries take them in layer order afterwards, so the stack is
    // the same on any number of threads.
    std::vector<bvk::SliceLayers2D::Layer*> entries;
    for (int n = 1; n <= last; ++n)
        entries.push_back(&layerEntry(stack, n));
    std::vector<bvk::SliceLayers2D::Layer> read(entries.size());
    bvk::PlainTaskMP task;
    task.job = [&](int32_t n) {
        bvk::SliceLayers2D::Layer& out = read[size_t(n - 1)];
        out.z = entries[size_t(n - 1)]->z;
        // The job's own layer: the store's layers and the view's display list stay untouched.
        SliceLayer layer;
        layer.scratch = true;
        if (!layer.load(kind == 1 ? 1 : 2, n))
            return;
        layer.midHeight = gf_layerMidHeightFor(n, thicknessUm);
        layer.exportPart(out, partId, kind == 1 ? 1 : 0);
    };
    std::vector<int> items(read.size());
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = int(i) + 1;
    if (task.setItems(items))
        gf_runParallel(&task);
    for (size_t i = 0; i < read.size(); ++i) {
        bvk::SliceLayers2D::Layer& entry = *entries[i];
        entry.z = read[i].z;
        std::move(read[i].polylines.begin(), read[i].polylines.end(), std::back_inserter(entry.polylines));
    }
}

void collectPartLayersFromMemory(bvk::SliceLayers2D& stack, uint16_t partId, int kind)
{
    const int last = bvk::LayersManager::lastLayerIndex();
    for (int n = 1; n <= last; ++n)
        layerEntry(stack, n);
    for (const auto& item : bvk::LayersManager::layers())
        item.second.exportPart(layerEntry(stack, item.first), partId, kind == 1 ? 1 : 0);
}

void gf_applyHalfLayer(bvk::SliceLayers2D& stack, int32_t thicknessUm)
{
    if (g_halfLayerExport.load())
        gf_shiftLayerHeights(stack.layers, -float(thicknessUm * 0.001 * 0.5));
}

namespace bvk {

namespace {

// The job start shared by the archive and the estimate: the flag is set before the request and
// cleared at once when the runner refuses, so nothing waits on a job that never ran.
bool startScanDataJob(Slicer2D* slicer, const QString& target, const QString& title, bool writeFiles)
{
    std::atomic<bool>& flag = UiSettings::instance().jobRunning;
    flag = true;
    slicer->setExportOk(false);
    SynchMP* hub = SynchMP::instance();
    hub->cancelled = false;
    const QString folder = gf_exportScanDir(gf_settingsSnapshot().bufferDir);
    const auto job = [slicer, target, folder, writeFiles, hub] {
        const bool written = slicer->writeScanData(writeFiles);
        bool ok = written;
        if (writeFiles) {
            if (!written || folder.isEmpty()) {
                ok = false;
                emit hub->sendMessage(Slicer2D::tr("扫描数据导出失败"), true);
            } else if (hub->cancelled) {
                ok = false;
            } else if (target.isEmpty() || !packScanFolder(folder, target)) {
                ok = false;
                emit hub->sendMessage(Slicer2D::tr("扫描数据压缩失败：%1").arg(target), true);
            } else if (hub->cancelled) {
                // Cancelled while packing: the operator gets no archive that looks finished.
                QFile::remove(target);
                ok = false;
            }
        }
        slicer->setExportOk(ok && !hub->cancelled);
        UiSettings::instance().jobRunning = false;
    };
    if (!gf_startBackgroundJob(job)) {
        flag = false;
        return false;
    }
    if (!writeFiles) {
        hub->startTask(title, 0);
        return true;
    }
    // startTask with the cancel button shown: the operator may stop a long archive.
    hub->progressMax = 0;
    hub->count = 0;
    hub->total = 0;
    hub->progress = 0;
    hub->cancelled = false;
    hub->cancellable = true;
    hub->finishNotice = true;
    emit hub->update(title, false);
    emit hub->begin();
    return true;
}

// One slice file from the stack in record; the stack's flag byte picks contours (0) or scans.
void collectPart(Slicer2D* slicer, MeshFileData* record, uint16_t id)
{
    const int kind = record->layers.flag == 0 ? 1 : 2;
    const bool onDisk = kind == 1 ? slicer->contoursOnDisk : slicer->scanOnDisk;
    if (onDisk)
        collectPartLayersFromFiles(record->layers, id, kind);
    else
        collectPartLayersFromMemory(record->layers, id, kind);
}

// The layer-picture writers draw on as many threads as the CPU-core setting names (GUI thread).
void useCoreSetting()
{
    SynchMP::instance()->threadCount = uint8_t(std::clamp(SliceSettings::instance().cpu_core, 1, 255));
}

void clearStack(MeshFileData* record)
{
    record->layers.layers.clear();
}

} // namespace

bool Slicer2D::exportScanData(const QString& target, const QString& title, bool writeFiles)
{
    return startScanDataJob(this, target, title, writeFiles);
}

bool Slicer2D::triggerEstimate()
{
    return startScanDataJob(this, QString(), tr("正在预估打印时间"), false);
}

bool Slicer2D::exportSlices(MeshFileData* record, const QString& path, const std::vector<int>& partIds, int option)
{
    if (!record || path.isEmpty() || partIds.empty())
        return false;
    // The writer is chosen by the suffix: a name without one of a slice format writes nothing,
    // and the operator is told so rather than only that the save failed.
    const int format = gf_formatTypeOfPath(path);
    if (!gf_formatHas(format, kSliceFormat | kWritable)) {
        QStringList suffixes;
        for (int id = 0; id < kFormatCount; ++id) {
            if (gf_formatHas(id, kSliceFormat | kWritable))
                suffixes << QLatin1Char('.') + gf_formatSuffix(id);
        }
        emit SynchMP::instance()->sendMessage(
            tr("切层文件保存失败：%1（文件名须以切层格式的后缀结尾：%2）").arg(path, suffixes.join(QStringLiteral(", "))),
            true);
        return false;
    }
    const int32_t thicknessUm = gf_settingsSnapshot().layerThickness;
    // A cancel left over from the last job must not stop this one.
    SynchMP::instance()->cancelled = false;
    useCoreSetting();
    const auto job = [this, record, path, partIds, option, thicknessUm] {
        SynchMP* hub = SynchMP::instance();
        clearStack(record);
        for (int id : partIds) {
            // A cancelled export writes nothing.
            if (hub->cancelled)
                return;
            collectPart(this, record, uint16_t(id));
            hub->advanceProgress();
        }
        gf_applyHalfLayer(record->layers, thicknessUm);
        // A cancel during the writing is no failure to report.
        if (!record->saveMeshFile(path, option) && !hub->cancelled)
            emit hub->sendMessage(tr("切层文件保存失败：%1").arg(path), true);
    };
    if (!gf_startBackgroundJob(job))
        return false;
    SynchMP::instance()->startTask(Layout3D::instance()->partFileText(false), int(partIds.size()));
    return true;
}

bool Slicer2D::exportPartSlices(MeshFileData* record, const QString& folder, const std::vector<int>& partIds,
                                int format, int option)
{
    if (!record || folder.isEmpty() || partIds.empty())
        return false;
    const int32_t thicknessUm = gf_settingsSnapshot().layerThickness;
    SynchMP::instance()->cancelled = false;
    useCoreSetting();
    const auto job = [this, record, folder, partIds, format, option, thicknessUm] {
        SynchMP* hub = SynchMP::instance();
        // Each save takes the stack with its thickness and flags away: every part starts anew
        // from what the caller set.
        const float thicknessMm = record->layers.thickness;
        const int32_t step = record->layers.step;
        const uint8_t flag = record->layers.flag;
        int failures = 0;
        for (int id : partIds) {
            // Cancelling keeps the files already written and starts no further one.
            if (hub->cancelled)
                break;
            if (Part3D* part = PartsManager::findPart(uint16_t(id))) {
                clearStack(record);
                record->layers.thickness = thicknessMm;
                record->layers.step = step;
                record->layers.flag = flag;
                collectPart(this, record, uint16_t(id));
                gf_applyHalfLayer(record->layers, thicknessUm);
                const QString file =
                    gf_joinPath(folder, gf_safeFileBaseName(gf_baseName(part->displayName(part->copyNo))),
                                gf_formatSuffix(format));
                if (!record->saveMeshFile(file, option) && !hub->cancelled)
                    ++failures;
            }
            hub->advanceProgress();
        }
        if (failures > 0)
            emit hub->sendMessage(tr("%1个切层文件保存失败").arg(failures), true);
    };
    if (!gf_startBackgroundJob(job))
        return false;
    SynchMP::instance()->startTask(Layout3D::instance()->partFileText(false), int(partIds.size()));
    return true;
}

} // namespace bvk
