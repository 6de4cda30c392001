// The export and estimate jobs: the archive of the scan folder, the estimate that writes
// nothing, refused jobs and failed 7-Zip runs that leave nothing behind, and the slice files of
// the parts from memory or from the layer files, with and without the half-layer option.

#include "formats/FormatRegistry.h"
#include "formats/MeshFileData.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TaskRunners.h"
#include "foundation/UiSettings.h"
#include "foundation/Zip7z.h"
#include "params/ProcessParam.h"
#include "slicing/ExportJobs.h"
#include "slicing/ScanDataExporter.h"
#include "slicing/Slicer2D.h"
#include "tests/formats/SliceFileDecoders.h"
#include "tests/scene/LayoutFixtures.h"
#include "tests/slicing/ScanExportChecks.h"
#include "tests/slicing/SlicingFixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

using bvk::Slicer2D;

namespace {

bool waitForJob()
{
    QElapsedTimer timer;
    timer.start();
    while (gf_backgroundJobRunning()) {
        if (timer.elapsed() > 300000)
            return false;
        QThread::msleep(2);
    }
    return true;
}

// A square outer loop of side s (um) at (x, 0), tagged with the part id.
bvk::Contour<2, int> squareContour(int x, int s, int16_t part)
{
    bvk::Contour<2, int> c;
    c.flag = 0;
    bvk::Polygon<2, int> p;
    p.outer = slicing_test::square(x, 0, s, bvk::kPolylineOuter, part);
    c.polygons.push_back(p);
    return c;
}

// Error messages of the hub and the progress windows it opened.
struct HubWatch {
    std::mutex lock;
    QStringList errors;
    std::atomic<int> begins{0};
    QMetaObject::Connection a, b;
    HubWatch()
    {
        bvk::SynchMP* hub = bvk::SynchMP::instance();
        a = QObject::connect(
            hub, &bvk::SynchMP::sendMessage, hub,
            [this](QString text, bool isErr) {
                std::lock_guard<std::mutex> g(lock);
                if (isErr)
                    errors << text;
            },
            Qt::DirectConnection);
        b = QObject::connect(hub, &bvk::SynchMP::begin, hub, [this] { ++begins; }, Qt::DirectConnection);
    }
    ~HubWatch()
    {
        QObject::disconnect(a);
        QObject::disconnect(b);
    }
};

class ExportJobs : public Document
{
protected:
    void SetUp() override
    {
        Document::SetUp();
        Slicer2D::instance();
        ASSERT_TRUE(jobDir.isValid());
        ASSERT_TRUE(outDir.isValid());
        BufferSettings::instance().dir = bufferDir();
        SliceSettings& s = SliceSettings::instance();
        s.thickness = 30;
        s.scan_vers = 20220610;
        s.multiSlice = false;
        s.jobDir = jobDir.path();
        gf_publishSettings();
        QDir().mkpath(gf_jobContourDir(jobDir.path()));
        plan.name = QStringLiteral("Plan@Ti&30");
    }
    void TearDown() override
    {
        ASSERT_TRUE(waitForJob());
        g_halfLayerExport = false;
        UiSettings::instance().jobRunning = false;
        Slicer2D::instance()->contoursOnDisk = false;
        Slicer2D::instance()->scanOnDisk = false;
        bvk::LayersManager::resetStore();
        g_partParams.clear();
        ScanDataExporter::instance().reset(true);
        BufferSettings::instance().exe_7z.clear();
        SliceSettings::instance().jobDir.clear();
        gf_publishSettings();
        Document::TearDown();
    }
    QString scanDir() const { return bufferDir() + QStringLiteral("/scan"); }
    QString out(const char* name) const { return outDir.path() + QLatin1Char('/') + QLatin1String(name); }

    // Parts a (layers 1-3) and b (layers 2-3) in the layer store.
    void twoParts(Part3D*& a, Part3D*& b)
    {
        a = add(10, 0, "a.stl");
        b = add(10, 20, "b.stl");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        g_partParams[a] = &plan;
        g_partParams[b] = &plan;
        for (int n = 1; n <= 3; ++n) {
            SliceLayer& layer = bvk::LayersManager::addLayer(n);
            layer.contours[a->id] = squareContour(0, 10000, int16_t(a->id));
            if (n >= 2)
                layer.contours[b->id] = squareContour(20000, 5000, int16_t(b->id));
        }
    }

    // The archive job over twoParts, run to its end; the flag is off afterwards.
    void exportTwoParts(const QString& target)
    {
        Part3D* a = nullptr;
        Part3D* b = nullptr;
        twoParts(a, b);
        ASSERT_TRUE(Slicer2D::instance()->exportScanData(target, QStringLiteral("导出扫描数据"), true));
        ASSERT_TRUE(waitForJob());
        EXPECT_FALSE(UiSettings::instance().jobRunning.load());
    }

    QTemporaryDir jobDir;
    QTemporaryDir outDir;
    bvk::ProcessParam plan;
};

// Blocks the background job thread until released, so that every other start is refused.
struct BlockingJob {
    std::atomic<bool> release{false};
    bool started = false;
    BlockingJob()
    {
        started = gf_startBackgroundJob([this] {
            while (!release.load())
                QThread::msleep(1);
        });
    }
    ~BlockingJob()
    {
        release = true;
        waitForJob();
    }
};

} // namespace

TEST_F(ExportJobs, ArchiveHoldsExactlyTheFilesOfTheScanFolder)
{
    if (bvk::Zip7z::programPath().isEmpty())
        GTEST_SKIP() << "7-Zip console program not installed";
    const QString target = out("job.zip");
    HubWatch watch;
    exportTwoParts(target);
    EXPECT_EQ(watch.begins.load(), 1);
    EXPECT_TRUE(watch.errors.isEmpty()) << watch.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QDir(outDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("job.zip")});

    std::set<QString> onDisk = scan_check::scanFolderEntries(scanDir());
    ASSERT_FALSE(onDisk.empty());
    bool ok = false;
    EXPECT_EQ(scan_check::archiveEntries(target, ok), onDisk);
    ASSERT_TRUE(ok);

    // A second export with one layer less replaces the archive rather than adding to it.
    bvk::LayersManager::layers().erase(3);
    ASSERT_TRUE(Slicer2D::instance()->exportScanData(target, QStringLiteral("导出扫描数据"), true));
    ASSERT_TRUE(waitForJob());
    const size_t before = onDisk.size();
    onDisk = scan_check::scanFolderEntries(scanDir());
    ASSERT_EQ(onDisk.size(), before - 1);
    EXPECT_EQ(scan_check::archiveEntries(target, ok), onDisk);
}

TEST_F(ExportJobs, EstimateWritesNoFileAndClearsTheFlag)
{
    Part3D* a = nullptr;
    Part3D* b = nullptr;
    twoParts(a, b);
    QDir().mkpath(scanDir());
    HubWatch watch;
    ASSERT_TRUE(Slicer2D::instance()->triggerEstimate());
    EXPECT_EQ(watch.begins.load(), 1);
    ASSERT_TRUE(waitForJob());
    EXPECT_FALSE(UiSettings::instance().jobRunning.load());
    EXPECT_TRUE(QDir(scanDir()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(outDir.path()).entryList(QDir::Files).isEmpty());
    // The estimate's input: the records of the run.
    EXPECT_EQ(ScanDataExporter::instance().layers.size(), 3u);
    EXPECT_TRUE(watch.errors.isEmpty());
}

TEST_F(ExportJobs, RefusedJobsLeaveTheFlagOffAndOpenNoWindow)
{
    BlockingJob blocker;
    ASSERT_TRUE(blocker.started);
    HubWatch watch;
    EXPECT_FALSE(Slicer2D::instance()->exportScanData(out("x.zip"), QStringLiteral("导出扫描数据"), true));
    EXPECT_FALSE(UiSettings::instance().jobRunning.load());
    EXPECT_FALSE(Slicer2D::instance()->triggerEstimate());
    EXPECT_FALSE(UiSettings::instance().jobRunning.load());
    EXPECT_EQ(watch.begins.load(), 0);
}

TEST_F(ExportJobs, FailedSevenZipRunIsReportedAndLeavesNoArchive)
{
    // A stand-in program that fails the way 7-Zip fails on a broken run.
    const QString fake = out("fail7z.sh");
    ASSERT_TRUE(slicing_test::writeFile(fake, "#!/bin/sh\necho broken >&2\nexit 2\n"));
    QFile::setPermissions(fake, QFile::permissions(fake) | QFileDevice::ExeOwner);
    BufferSettings::instance().exe_7z = fake;
    gf_publishSettings();
    const QString target = out("job.zip");
    HubWatch watch;
    exportTwoParts(target);
    EXPECT_EQ(QDir(outDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("fail7z.sh")});
    ASSERT_EQ(watch.errors.size(), 1);
    EXPECT_TRUE(watch.errors.front().contains(target)) << watch.errors.front().toStdString();
}

TEST_F(ExportJobs, HalfLayerPutsEveryExportedLayerAtTheLayerBottom)
{
    Part3D* a = nullptr;
    Part3D* b = nullptr;
    twoParts(a, b);
    for (const bool half : {false, true}) {
        SCOPED_TRACE(half);
        g_halfLayerExport = half;
        const QString path = out(half ? "half.cli" : "mid.cli");
        MeshFileData record;
        ASSERT_TRUE(Slicer2D::instance()->exportSlices(&record, path, {int(a->id)}, 1));
        ASSERT_TRUE(waitForJob());
        MeshFileData back;
        ASSERT_EQ(back.loadMeshFile(path), 2);
        ASSERT_EQ(back.layers.layers.size(), 3u);
        int n = 1;
        for (const auto& layer : back.layers.layers) {
            const float mid = float(gf_layerMidHeightFor(n, 30) * 0.001);
            EXPECT_NEAR(layer.second.z, half ? mid - 0.015f : mid, 1e-4f) << n;
            EXPECT_EQ(layer.second.polylines.size(), 1u) << n;
            ++n;
        }
    }
}

TEST_F(ExportJobs, PrinterFilesDrawOnTheThreadsOfTheCoreSetting)
{
    Part3D* a = nullptr;
    Part3D* b = nullptr;
    twoParts(a, b);
    bvk::SynchMP* hub = bvk::SynchMP::instance();
    const uint8_t before = hub->threadCount;
    const int32_t cores = SliceSettings::instance().cpu_core;
    for (int setting : {3, 1}) {
        SliceSettings::instance().cpu_core = setting;
        hub->threadCount = 7;
        MeshFileData record;
        ASSERT_TRUE(Slicer2D::instance()->exportSlices(&record, out("part.goo"), {int(a->id)}, 2));
        ASSERT_TRUE(waitForJob());
        EXPECT_EQ(int(hub->threadCount), setting);
        EXPECT_TRUE(QFileInfo::exists(out("part.goo")));
        hub->threadCount = 7;
        ASSERT_TRUE(Slicer2D::instance()->exportPartSlices(&record, outDir.path(), {int(a->id)}, kFormatGoo, 2));
        ASSERT_TRUE(waitForJob());
        EXPECT_EQ(int(hub->threadCount), setting);
    }
    SliceSettings::instance().cpu_core = cores;
    hub->threadCount = before;
}

TEST_F(ExportJobs, PerPartFilesReadBackWithEachPartsLayersFromMemoryOrDisk)
{
    Part3D* a = nullptr;
    Part3D* b = nullptr;
    twoParts(a, b);
    // The same layers as contour files, for a result held on disk.
    for (auto& item : bvk::LayersManager::layers()) {
        std::string bytes;
        for (const auto& c : item.second.contours) {
            std::string one;
            gf_encodeContourRecord(one, c.second, int16_t(c.first));
            bytes += one;
        }
        ASSERT_TRUE(gf_writeBinaryFile(bytes, gf_contourLayerFile(item.first)));
    }
    for (const bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk);
        if (onDisk) {
            for (auto& item : bvk::LayersManager::layers())
                item.second.contours.clear();
        }
        Slicer2D::instance()->contoursOnDisk = onDisk;
        const QString folder = out(onDisk ? "disk" : "memory");
        ASSERT_TRUE(QDir().mkpath(folder));
        MeshFileData record;
        // A part id that no longer exists only advances the progress.
        ASSERT_TRUE(Slicer2D::instance()->exportPartSlices(&record, folder, {int(a->id), 999, int(b->id)},
                                                           kFormatCli, 1));
        ASSERT_TRUE(waitForJob());
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
                  (QStringList{QStringLiteral("a.cli"), QStringLiteral("b.cli")}));
        const struct {
            const char* file;
            int firstLayer;
            float x0;
        } parts[] = {{"a.cli", 1, 0.f}, {"b.cli", 2, 20.f}};
        for (const auto& p : parts) {
            SCOPED_TRACE(p.file);
            MeshFileData back;
            // The disk run writes the same bytes as the memory run: its load may come from the cache.
            ASSERT_GE(back.loadMeshFile(folder + QLatin1Char('/') + QLatin1String(p.file)), 1);
            int withPolylines = 0;
            for (const auto& layer : back.layers.layers) {
                for (const auto& poly : layer.second.polylines) {
                    EXPECT_NEAR(poly.box.x0, p.x0, 1e-3f);
                    EXPECT_NEAR(layer.second.z, gf_layerMidHeightFor(p.firstLayer + withPolylines, 30) * 0.001, 1e-4);
                }
                if (!layer.second.polylines.empty())
                    ++withPolylines;
            }
            EXPECT_EQ(withPolylines, 4 - p.firstLayer);
        }
    }
    // Layers read from their files give the same slice files as layers held in memory.
    for (const char* name : {"/a.cli", "/b.cli"}) {
        std::string memory, disk;
        ASSERT_TRUE(gf_readBinaryFile(memory, out("memory") + QLatin1String(name)));
        ASSERT_TRUE(gf_readBinaryFile(disk, out("disk") + QLatin1String(name)));
        EXPECT_EQ(memory, disk) << name;
    }
}

// Every SLC file an export writes, merged or one per part, holds the layer thickness in its
// sampling table and ends above its last layer: the later parts of a one-by-one export once
// had thickness 0, their stack taken with the first part's save (c, a support of one layer,
// has no layer gap to fall back on).
TEST_F(ExportJobs, EverySlcFilePassesAStrictReader)
{
    Part3D* a = nullptr;
    Part3D* b = nullptr;
    twoParts(a, b);
    Part3D* c = add(10, 40, "c.stl");
    ASSERT_NE(c, nullptr);
    g_partParams[c] = &plan;
    bvk::LayersManager::addLayer(3).contours[c->id] = squareContour(40000, 5000, int16_t(c->id));
    const std::vector<int> ids = {int(a->id), int(b->id), int(c->id)};
    const QString folder = out("each");
    ASSERT_TRUE(QDir().mkpath(folder));
    MeshFileData record;
    record.layers.thickness = 0.03f;
    HubWatch watch;
    ASSERT_TRUE(Slicer2D::instance()->exportPartSlices(&record, folder, ids, kFormatSlc, 2));
    ASSERT_TRUE(waitForJob());
    MeshFileData merged;
    merged.layers.thickness = 0.03f;
    ASSERT_TRUE(Slicer2D::instance()->exportSlices(&merged, out("merged.slc"), ids, 2));
    ASSERT_TRUE(waitForJob());
    EXPECT_TRUE(watch.errors.isEmpty()) << watch.errors.join(QLatin1Char('\n')).toStdString();
    for (const QString& file : {folder + "/a.slc", folder + "/b.slc", folder + "/c.slc", out("merged.slc")}) {
        SCOPED_TRACE(file.toStdString());
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        decoded::SlcFile slc;
        ASSERT_EQ(decoded::decodeSlc(in.readAll(), slc), QString());
        EXPECT_FLOAT_EQ(slc.table[0][1], 0.03f);
        ASSERT_FALSE(slc.layers.empty());
        EXPECT_FLOAT_EQ(slc.endZ, float(slc.layers.back().z) + 0.03f);
    }
}

// A path whose suffix names no slice format is refused at once, with the reason.
TEST_F(ExportJobs, APathWithoutASliceSuffixIsRefusedWithTheReason)
{
    Part3D* a = nullptr;
    Part3D* b = nullptr;
    twoParts(a, b);
    for (const char* name : {"layers", "layers.zip", "layers.png"}) {
        SCOPED_TRACE(name);
        HubWatch watch;
        MeshFileData record;
        record.options = "4294967295,4278190080,64,48,72,2,2,1,255,";
        EXPECT_FALSE(Slicer2D::instance()->exportSlices(&record, out(name), {int(a->id)}, 2));
        EXPECT_EQ(watch.begins.load(), 0);
        EXPECT_FALSE(gf_backgroundJobRunning());
        ASSERT_EQ(watch.errors.size(), 1);
        EXPECT_TRUE(watch.errors.front().contains(out(name))) << watch.errors.front().toStdString();
        EXPECT_TRUE(watch.errors.front().contains(".jpg")) << watch.errors.front().toStdString();
        EXPECT_TRUE(QDir(outDir.path()).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(ExportJobs, EmptyPathFolderOrListStartsNothing)
{
    MeshFileData record;
    HubWatch watch;
    EXPECT_FALSE(Slicer2D::instance()->exportSlices(&record, QString(), {1}, 1));
    EXPECT_FALSE(Slicer2D::instance()->exportSlices(&record, out("x.cli"), {}, 1));
    EXPECT_FALSE(Slicer2D::instance()->exportPartSlices(&record, QString(), {1}, kFormatCli, 1));
    EXPECT_FALSE(Slicer2D::instance()->exportPartSlices(&record, outDir.path(), {}, kFormatCli, 1));
    EXPECT_EQ(watch.begins.load(), 0);
    EXPECT_FALSE(gf_backgroundJobRunning());
}
