#include "slicing/Slicer2D.h"

#include "foundation/KeyValueConfig.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/SqliteTable.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "foundation/TsanHints.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkFolders.h"
#include "foundation/WorkSettings.h"
#include "params/BenchParam.h"
#include "params/ParamLibManager.h"
#include "params/ParamNames.h"
#include "params/ProcessParam.h"
#include "scene/Bench3D.h"
#include "scene/Layout3D.h"
#include "scene/Part3D.h"
#include "scene/PartsManager.h"
#include "slicing/BuffersManager.h"
#include "slicing/PartSlicer.h"
#include "slicing/SliceBufferEntry.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <mutex>

std::map<bvk::Part3D*, bvk::ProcessParam*> g_partParams;
std::atomic<bool> g_sliceDistTool{false};
std::atomic<int32_t> g_sliceViewMode{1};

namespace {

std::atomic<AvailableMemoryFn> g_memorySource{nullptr};

// The view's layer requests: the thread waits this long before the first load, so that a burst
// of requests collapses into one, and pauses after the burst before the views paint again.
constexpr int kLoadSettleMs = 50;
constexpr int kLoadEndMs = 20;

// Parts without a plan in the library are sliced with these defaults.
bvk::ProcessParam& defaultPlan()
{
    static bvk::ProcessParam plan;
    return plan;
}

constexpr int kSlicePlanType = 9;

void setBusy(bool on)
{
    GlSettings::instance().sceneBusy.store(on);
}

// Symbolic links resolved where the path exists, so that a link cannot lead out of the buffer.
QString cleanAbsolute(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

} // namespace

void SliceRunSettings::capture()
{
    const SliceSettings& s = SliceSettings::instance();
    thickness = s.thickness;
    threads = std::max(s.cpu_core - 1, 1);
    cut.thickness = s.thickness;
    cut.multiThickness = s.multiSlice;
    cut.rangeFrom = s.multiFrom;
    cut.rangeTo = s.multiTo;
    material = s.mater;
    bench = bvk::currentBenchParam ? bvk::currentBenchParam->name : QString();
    jobDir = s.jobDir;
    bufferDir = BufferSettings::instance().dir;
    scan = bvk::ScanPlanOptions::fromSettings();
    scanSort = bvk::ScanSortOptions::fromSettings();
    dynam = bvk::currentBenchParam ? bvk::currentBenchParam->dynam : int8_t(0);
}

void SliceRunSettings::fillEntry(SliceBufferEntry& entry) const
{
    entry.thickness = thickness;
    entry.material = material;
    entry.bench = bench;
    entry.minZ = cut.multiThickness ? cut.rangeFrom : 0;
}

void gf_setAvailableMemorySource(AvailableMemoryFn fn)
{
    g_memorySource.store(fn);
}

bool gf_keepOnDisk(uint64_t size)
{
    const AvailableMemoryFn source = g_memorySource.load();
    const uint64_t available = source ? source() : gf_availableMemory();
    // Three times the data, summed without overflow.
    if (size > UINT64_MAX / 3)
        return true;
    return 3 * size > available;
}

QString gf_sliceInfoPath(const QString& folder)
{
    return gf_joinPath(folder, QStringLiteral("info"), QStringLiteral("db"));
}

bool gf_readSizeDat(std::pair<uint64_t, uint64_t>& out, const QString& folder)
{
    out = {0, 0};
    const QString path = gf_joinPath(folder, QStringLiteral("size"), QStringLiteral("dat"));
    std::string bytes;
    // A new job has none yet: not worth a line in the log.
    if (folder.isEmpty() || !QFileInfo::exists(path) || !gf_readBinaryFile(bytes, path, 16) || bytes.size() != 16)
        return false;
    uint64_t v[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
        for (int i = 7; i >= 0; --i)
            v[k] = (v[k] << 8) | uint8_t(bytes[size_t(k * 8 + i)]);
    out = {v[0], v[1]};
    return true;
}

bool gf_writeSizeDat(uint64_t size, int which)
{
    const QString folder = gf_settingsSnapshot().jobDir;
    if (folder.isEmpty())
        return false;
    std::pair<uint64_t, uint64_t> sizes;
    gf_readSizeDat(sizes, folder);
    ((which & 1) ? sizes.first : sizes.second) = size;
    std::string bytes(16, '\0');
    const uint64_t v[2] = {sizes.first, sizes.second};
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 8; ++i)
            bytes[size_t(k * 8 + i)] = char((v[k] >> (8 * i)) & 0xff);
    // A work file of the job like the layer files it counts, which a crash makes worthless: written
    // whole under a temporary name and renamed over the old one, without waiting for the disk.
    const QString path = gf_joinPath(folder, QStringLiteral("size"), QStringLiteral("dat"));
    const QString temporary = gf_temporaryPathBeside(path);
    if (gf_writeWorkFile(bytes.data(), bytes.size(), temporary) && gf_renameOver(temporary, path))
        return true;
    gf_removeFile(temporary);
    return false;
}

bool writeSliceInfo(const SliceBufferEntry& entry, const QString& path)
{
    SqliteTable table;
    if (path.isEmpty() || !table.open(path))
        return false;
    table.setConfigSchema();
    SqliteRow& row = table.appendRow();
    KeyValueConfig kv;
    entry.writeInfo(kv, std::string());
    QByteArray text;
    kv.format(text);
    row[0] = text.toStdString();
    const bool written = table.writeRows(true);
    table.close();
    return written;
}

void SliceBufferEntry::writeInfo(KeyValueConfig& kv, const std::string& prefix) const
{
    const auto key = [&prefix](const char* name) { return QByteArray::fromStdString(prefix + name); };
    kv.valueOf(key("layer")) = QByteArray::number(layerCount);
    kv.valueOf(key("mater")) = gf_encodeUnits(material, ',');
    kv.valueOf(key("thick")) = QByteArray::number(thickness);
    kv.valueOf(key("minZ")) = QByteArray::number(minZ);
    kv.valueOf(key("bench")) = gf_encodeUnits(bench, ',');
}

bool gf_clearJobScanDir(const QString& jobDir, const QString& bufferDir)
{
    if (jobDir.trimmed().isEmpty() || bufferDir.trimmed().isEmpty())
        return false;
    const QString job = cleanAbsolute(jobDir);
    const QString buffer = cleanAbsolute(bufferDir);
    if (QDir(job).isRoot() || QDir(buffer).isRoot())
        return false;
    const QString inside = buffer.endsWith(QLatin1Char('/')) ? buffer : buffer + QLatin1Char('/');
    if (!job.startsWith(inside) || job.size() <= inside.size())
        return false;
    gf_makeDir(gf_jobScanDir(job), true);
    return gf_dirExists(gf_jobScanDir(job));
}

namespace bvk {

Slicer2D* Slicer2D::instance(QObject* parent)
{
    static Slicer2D* const slicer = new Slicer2D(parent);
    return slicer;
}

Slicer2D::Slicer2D(QObject* parent) : LayersManager(parent)
{
    // Emitted on the thread as it ends: queued to the GUI thread.
    connect(this, &QThread::finished, this, &Slicer2D::afterLoadBurst);
    connect(Layout3D::instance(), &Layout3D::partsChanged, this, &Slicer2D::dropResultOfRemovedParts);
    reset();
    g_sliceDistTool = false;
    for (Point<3, float>& p : distPoints)
        p.x = kNoDistPoint;
    emit updateGL();
}

Slicer2D::~Slicer2D()
{
    waitForThread();
    reset();
}

void Slicer2D::reset()
{
    currentLayer = nullptr;
    contoursOnDisk = false;
    scanOnDisk = false;
    shownDots = 0;
    {
        MutexGuard lock(resultMutex);
        loadQueue.clear();
    }
    resetStore();
}

void Slicer2D::dropResultOfRemovedParts(bool removed)
{
    if (!removed || m_runActive || layers().empty())
        return;
    bool gone = false;
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        for (uint16_t id : partIds)
            gone = gone || !PartsManager::findPart(id);
    }
    if (!gone)
        return;
    // The plans were listed by part: the removed ones must not be read again.
    g_partParams.clear();
    partIds.clear();
    dropResult();
}

bool Slicer2D::dropResult()
{
    if (m_runActive)
        return false;
    // A load burst of the view reads into the layers that go.
    waitForThread();
    reset();
    emit dataUpdated(0);
    emit updateGL();
    return true;
}

void Slicer2D::refreshGL(bool)
{
    emit updateGL();
}

void Slicer2D::enableDist(bool val)
{
    g_sliceDistTool = val;
    for (Point<3, float>& p : distPoints)
        p.x = kNoDistPoint;
    emit updateGL();
}

bool Slicer2D::collectPartParams(bool fromCache)
{
    {
        MutexGuard lock(resultMutex);
        g_stageDataSize = 0;
    }
    g_partParams.clear();
    SliceSettings& settings = SliceSettings::instance();
    // Multi-slice renames the records: the walk and the renaming under the scene lock.
    std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
    std::vector<Part3D*> parts;
    PartsManager::listParts(parts, settings.ignore_hide ? (FilterNoGroup | FilterVisible) : FilterNoGroup);
    const QString qualifier = gf_joinQualifier(settings.mater, settings.thickness);
    ProcessParam& fallback = defaultPlan();
    fallback.resetDefaults();
    ParamLibManager* library = ParamLibManager::instance();
    for (Part3D* part : parts) {
        if (settings.multiSlice && !fromCache)
            part->param = settings.param;
        QString name = part->param;
        if (part->isRootedMesh())
            if (const Part3D* root = PartsManager::findPart(part->root.id))
                name = root->param;
        const std::string key = gf_paramRowKey(gf_joinParamName(name, qualifier), 0);
        auto* plan = dynamic_cast<ProcessParam*>(library->find(kSlicePlanType, key));
        g_partParams[part] = plan ? plan : &fallback;
    }
    return !g_partParams.empty();
}

bool Slicer2D::startSlicing(int mode)
{
    SynchMP* hub = SynchMP::instance();
    // The running pipeline reads g_partParams: it is not rebuilt under it. Checked again before
    // a job folder is made; the runner says the same when it refuses.
    const auto refuseWhileBusy = [hub, this] {
        if (!m_runActive && !gf_backgroundJobRunning())
            return false;
        emit hub->sendMessage(QObject::tr("上一次的任务仍在运行，请稍后重试！"), true);
        return true;
    };
    if (m_runActive && refuseWhileBusy())
        return false;
    if (!collectPartParams(false))
        return false;
    if (isRunning()) {
        emit hub->sendMessage(tr("正在加载缓存，请稍后重试"), true);
        return false;
    }
    if (refuseWhileBusy())
        return false;
    if ((mode & 1) && !gf_createJobDir()) {
        emit hub->sendMessage(tr("无法创建切层任务文件夹"), true);
        return false;
    }
    runSettings.capture();
    m_runOk = false;
    m_runActive = true;
    setBusy(true);
    hub->threadCount = uint8_t(std::min(runSettings.threads, 255));
    hub->cancelled = false;
    hub->cancellable = true;
    if (!gf_startBackgroundJob([this, mode] { runSlicePipeline(this, mode); })) {
        // Refused (said by the runner): no progress window, and the views paint again.
        m_runActive = false;
        setBusy(false);
        return false;
    }
    emit hub->begin();
    return true;
}

void Slicer2D::reportWriteFailure()
{
    if (m_failureReported.exchange(true))
        return;
    emit SynchMP::instance()->sendMessage(tr("切层数据写入磁盘失败"), true);
}

void Slicer2D::startThread()
{
    if (!isRunning())
        start(QThread::InheritPriority);
}

void Slicer2D::waitForThread()
{
    // Returns as the thread ends (at once when it is not running).
    wait();
    gf_tsanAcquire(this);
}

bool Slicer2D::runStage(int which, const std::function<void()>& body)
{
    {
        MutexGuard lock(resultMutex);
        g_stageDataSize = 0;
    }
    // A load burst of the view ends before the writer takes the thread over.
    waitForThread();
    m_writeFailures = 0;
    threadMode = 0;
    g_stageRunning.store(true, std::memory_order_release);
    startThread();
    body();
    uint64_t size = 0;
    {
        MutexGuard lock(resultMutex);
        size = g_stageDataSize;
    }
    const bool onDisk = gf_keepOnDisk(size);
    ((which & 1) ? contoursOnDisk : scanOnDisk) = onDisk;
    const bool sizeWritten = gf_writeSizeDat(size, which);
    LayersManager::endStage();
    waitForThread();
    if (!sizeWritten || m_writeFailures.load() != 0)
        reportWriteFailure();
    return onDisk;
}

void Slicer2D::sliceParts()
{
    reset();
    std::vector<Part3D*> parts;
    for (const auto& p : g_partParams)
        parts.push_back(p.first);
    if (parts.empty())
        return;
    SynchMP* hub = SynchMP::instance();
    runStage(1, [&] {
        Layout3D* layout = Layout3D::instance();
        layout->updateSelectionBox(false);
        const float top = layout->layoutBox.isEmpty() ? 0.f : layout->layoutBox.z1;
        hub->total = gf_layerAtHeightFor(int(top * 1000.f), runSettings.thickness);
        hub->count = 0;
        layout->assignScanFields();
        hub->progressMax = int32_t(parts.size());
        hub->progress = 0;
        emit hub->update(tr("正在执行零件切层处理"), true);

        MultiTaskMP task;
        PartSliceJob job;
        job.thickness = runSettings.thickness;
        job.scratch.cut = runSettings.cut;
        std::vector<int> items;
        for (Part3D* part : parts) {
            hub->count = 0;
            if (hub->cancelled)
                break;
            items.clear();
            task.reset();
            const ProcessParam* plan = g_partParams[part];
            if (part->dim == DimMesh) {
                if (prepareMeshPart(job, part, plan)) {
                    items.assign(job.scratch.layerHeights.begin(), job.scratch.layerHeights.end());
                    task.job = [&job](int32_t height) { sliceMeshLayer(job, height); };
                }
            } else if (prepareContourPart(job, items, part, plan)) {
                task.job = [&job](int32_t id) { sliceContourLayer(job, id); };
            }
            if (task.setItems(items))
                gf_runParallel(&task);
            hub->progress = hub->progress + 1;
        }
    });
}

void Slicer2D::finishPipeline(int mode)
{
    if ((mode & 1) && !contoursOnDisk)
        for (auto& l : layers())
            l.second.load(1, l.first);
    if (mode & 2) {
        if (!scanOnDisk)
            for (auto& l : layers())
                l.second.load(2, l.first);
        loadSortIndex();
    }
    m_runActive = false;
    setBusy(false);
    gf_msleep(kLoadEndMs);
    // The view's slot acquires it: Qt's queued call orders the layers written above before the
    // slot reads them, which the race checker does not see.
    gf_tsanRelease(this);
    emit dataUpdated(0);
}

void Slicer2D::requestLayer(int mode, int layer)
{
    if (m_runActive)
        return; // the run's writer owns the thread; the view asks again afterwards
    bool startNeeded = false;
    {
        MutexGuard lock(resultMutex);
        loadQueue.push_back(layer);
        threadMode = uint8_t(mode);
        startNeeded = !m_loading;
        m_loading = true;
    }
    if (!startNeeded)
        return;
    // The previous burst has taken its last request; let it end before starting again.
    waitForThread();
    start(QThread::InheritPriority);
}

void Slicer2D::run()
{
    if (threadMode == 0)
        m_writeFailures += flushWriteQueue();
    else
        loadRequestedLayers();
    gf_tsanRelease(this);
}

void Slicer2D::afterLoadBurst()
{
    if (m_loadedMode.exchange(0) != 2)
        return;
    {
        // A newer request serves its own layer when its burst ends.
        MutexGuard lock(resultMutex);
        if (m_loading)
            return;
    }
    waitForThread();
    if (g_sliceViewMode.load() != 2 || !currentLayer)
        return;
    showScanDots();
    emit updateGL();
}

void Slicer2D::loadRequestedLayers()
{
    setBusy(true);
    emit updateGL();
    gf_msleep(kLoadSettleMs);
    const int mode = threadMode;
    // The burst frees and rereads scan paths, among them those the display list points into;
    // the view, which paints nothing while busy, rebuilds it afterwards (afterLoadBurst).
    if (mode == 2)
        displayList().clear();
    SliceLayer* last = nullptr;
    for (;;) {
        int index = 0;
        SliceLayer* layer = nullptr;
        {
            MutexGuard lock(resultMutex);
            if (loadQueue.empty()) {
                m_loading = false;
                break;
            }
            index = loadQueue.back();
            loadQueue.clear();
            layer = findLayer(index);
        }
        if (layer) {
            if (beforeLayerLoad)
                beforeLayerLoad(index);
            layer->load(mode, index);
        }
        last = layer;
    }
    currentLayer = last;
    m_loadedMode = mode;
    // At most one layer's data read from disk stays in memory.
    for (auto& l : layers()) {
        if (&l.second == last)
            continue;
        if (mode == 1)
            l.second.contours.clear();
        else
            l.second.paths.clear();
    }
    setBusy(false);
    gf_msleep(kLoadEndMs);
    emit updateGL();
}

} // namespace bvk

namespace {

// A range of a multi-thickness run ends at the top of its last layer, so the next range starts
// there. Written while the GUI thread waits for the run.
void raiseRunningTop(const SliceRunSettings& run)
{
    const int32_t mid = gf_sliceTopHeight().load();
    const int32_t t = run.thickness;
    if (!run.cut.multiThickness || mid <= 0 || t <= 0)
        return;
    const int32_t from = std::max(run.cut.rangeFrom, 0);
    if (mid < from)
        return;
    SliceSettings::instance().multiTop = from + ((mid - from) / t + 1) * t;
}

} // namespace

void runSlicePipeline(bvk::Slicer2D* slicer, int mode)
{
    bvk::SynchMP* hub = bvk::SynchMP::instance();
    slicer->resetWriteFailure();
    const SliceRunSettings& run = slicer->runSettings;
    if (mode & 1) {
        hub->finishNotice = (mode == 1);
        gf_sliceTopHeight() = 0;
        slicer->sliceParts();
        slicer->designLattice();
        slicer->clipContours();
        raiseRunningTop(run);
    } else {
        // Old scan data of a reopened job goes before it is planned again.
        gf_clearJobScanDir(run.jobDir, run.bufferDir);
    }
    if (mode & 2) {
        hub->finishNotice = true;
        slicer->planScanPaths();
        slicer->sortScanIndex();
    }

    if (!run.jobDir.isEmpty()) {
        const QString path = gf_sliceInfoPath(run.jobDir);
        bool written = false;
        {
            std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
            written = bvk::PartsManager::saveLayout(path, (mode & 1) != 0);
        }
        SliceBufferEntry entry(bvk::LayersManager::lastLayerIndex());
        run.fillEntry(entry);
        written = writeSliceInfo(entry, path) && written;
        if (!written)
            slicer->reportWriteFailure();
    }
    slicer->setRunOk(!hub->cancelled && !slicer->writeFailed());
    slicer->finishPipeline(mode);
    bvk::BuffersManager::instance(nullptr)->start(false);
}
