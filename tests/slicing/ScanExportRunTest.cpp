// The export run over a layout: part records and the id remap of parts under a mesh root, job
// layers after leading empty layers, a run without layers, the job files of an early version.

#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TaskRunners.h"
#include "params/ProcessParam.h"
#include "slicing/ScanDataExporter.h"
#include "slicing/Slicer2D.h"
#include "tests/scene/LayoutFixtures.h"
#include "tests/slicing/ScanExportChecks.h"
#include "tests/slicing/SlicingFixtures.h"

#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

using bvk::Slicer2D;

namespace {

class ExportRun : public Document
{
protected:
    void SetUp() override
    {
        Document::SetUp();
        // Made first: making the slicer empties the layer store.
        Slicer2D::instance();
        ASSERT_TRUE(jobDir.isValid());
        BufferSettings::instance().dir = bufferDir();
        SliceSettings& s = SliceSettings::instance();
        s.thickness = 30;
        s.scan_vers = 20200902;
        s.multiSlice = false;
        s.mater = QStringLiteral("Ti");
        s.jobDir = jobDir.path();
        gf_publishSettings();
        QDir().mkpath(gf_jobContourDir(jobDir.path()));
        plan.name = QStringLiteral("Plan@Ti&30");
        plan.nrml.fill.split = 4;
        last.name = QStringLiteral("Last@Ti&30");
        last.nrml.fill.split = 2;
    }
    void TearDown() override
    {
        bvk::LayersManager::resetStore();
        g_partParams.clear();
        ScanDataExporter::instance().reset(true);
        SliceSettings::instance().jobDir.clear();
        SliceSettings::instance().multiSlice = false;
        gf_publishSettings();
        Document::TearDown();
    }
    QString scanDir() const { return bufferDir() + QStringLiteral("/scan"); }

    QTemporaryDir jobDir;
    bvk::ProcessParam plan;
    bvk::ProcessParam last;
};

TEST_F(ExportRun, PartsUnderARootMapToItAndLayersStartAfterLeadingEmptyOnes)
{
    Part3D* cube = add(10, 0, "cube");
    Part3D* child = add(5, 20, "child");
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(child, nullptr);
    child->root = bvk::PartHeader{cube->id, bvk::DimMesh, 0};
    Part3D* other = add(4, 40, "other");
    ASSERT_NE(other, nullptr);
    g_partParams[cube] = &plan;
    g_partParams[child] = &plan;
    g_partParams[other] = &last;
    const bool otherLast = g_partParams.rbegin()->first == other;

    SliceSettings::instance().multiSlice = true;
    for (int n = 1; n <= 6; ++n)
        bvk::LayersManager::addLayer(n);
    // Layers 1 to 3 have no contour file.
    ASSERT_TRUE(gf_writeBinaryFile("x", gf_contourLayerFile(4)));
    ASSERT_EQ(bvk::LayersManager::leadingEmptyLayers(), 3);

    // A stale file of an earlier export goes.
    QDir().mkpath(scanDir());
    ASSERT_TRUE(gf_writeBinaryFile("old", scanDir() + QStringLiteral("/stale")));
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        doc->layoutBox.x0 = -1.5f;
        doc->layoutBox.y0 = 0.f;
        doc->layoutBox.z0 = 0.f;
        doc->layoutBox.x1 = 44.0009f;
        doc->layoutBox.y1 = 10.f;
        doc->layoutBox.z1 = 10.f;
    }
    ASSERT_TRUE(Slicer2D::instance()->writeScanData(true));

    ScanDataExporter& e = ScanDataExporter::instance();
    const int32_t box[6] = {-1500, 0, 0, 44000, 10000, 10000};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(e.layoutBox.v[i], box[i]) << i;
    EXPECT_EQ(e.parts.size(), 2u);
    EXPECT_EQ(e.parts.count(child->id), 0u);
    EXPECT_EQ(remapPartId(child->id), cube->id);
    EXPECT_EQ(e.lasers.count(gf_laserKey(child->id, 2, 0)), 0u);
    EXPECT_EQ(e.lasers.count(gf_laserKey(cube->id, 2, 0)), 1u);
    EXPECT_EQ(e.parts[cube->id].name, cube->displayName(cube->copyNo));
    EXPECT_EQ(e.parts[cube->id].param, plan.name);
    if (otherLast)
        EXPECT_EQ(e.header.split_num, 2); // the last part decides, not the largest
    EXPECT_EQ(e.header.total_layers, 3);
    EXPECT_EQ(e.header.material, QStringLiteral("Ti"));
    ASSERT_EQ(e.layers.size(), 3u);
    EXPECT_EQ(e.layers.begin()->first, 1);
    EXPECT_EQ(e.layers[1].z, 15);
    EXPECT_EQ(g_fieldNumberBase, uint8_t('0'));

    // Three layer files (store layers without paths: headers only), the header, the statistics,
    // the laser database and the version; the stale file is gone.
    const QStringList names = QDir(scanDir()).entryList(QDir::Files, QDir::Name);
    const QByteArray head = e.headerBytes();
    ASSERT_EQ(names.size(), 7);
    EXPECT_TRUE(names.contains(QStringLiteral("scan_head.") +
                               QString::fromLatin1(gf_md5Hex(head.constData(), size_t(head.size())))));
    EXPECT_TRUE(names.contains(QStringLiteral("version.txt")));
    EXPECT_TRUE(names.contains(QStringLiteral("scan_laser.db")));
    EXPECT_EQ(names.filter(QRegularExpression(QStringLiteral("^scan_length\\.[0-9a-f]{32}$"))).size(), 1);
    for (const int z : {15, 45, 75})
        EXPECT_EQ(names.filter(QRegularExpression(QStringLiteral("^%1\\.[0-9a-f]{32}$").arg(z))).size(), 1) << z;
}

TEST_F(ExportRun, WithoutLayersTheHeaderStillHoldsPlatformAndParts)
{
    Part3D* cube = add(10, 0, "cube");
    ASSERT_NE(cube, nullptr);
    g_partParams[cube] = &plan;
    ASSERT_TRUE(Slicer2D::instance()->writeScanData(true));
    ScanDataExporter& e = ScanDataExporter::instance();
    EXPECT_EQ(e.header.total_layers, 0);
    EXPECT_TRUE(e.layers.empty());
    ASSERT_EQ(e.parts.size(), 1u);
    const QByteArray head = e.headerBytes();
    QByteArray onDisk;
    ASSERT_TRUE(gf_readBinaryFile(onDisk, scanDir() + QStringLiteral("/scan_head.") +
                                              QString::fromLatin1(gf_md5Hex(head.constData(), size_t(head.size())))));
    EXPECT_EQ(onDisk, head);
    // Version, header, layout box, platform, one part.
    EXPECT_GT(onDisk.size(), 46 + 2 + 24 + 24 + 4);

    // An estimate only makes the folder; nothing is written.
    QDir(scanDir()).removeRecursively();
    ASSERT_TRUE(Slicer2D::instance()->writeScanData(false));
    EXPECT_TRUE(gf_dirExists(scanDir()));
    EXPECT_TRUE(QDir(scanDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(ExportRun, NoBufferFolderRefusesTheRun)
{
    BufferSettings::instance().dir.clear();
    EXPECT_FALSE(Slicer2D::instance()->writeScanData(true));
}

TEST_F(ExportRun, FailedWritesAreCountedAndSaidOncePerRun)
{
    Part3D* cube = add(10, 0, "cube");
    ASSERT_NE(cube, nullptr);
    g_partParams[cube] = &plan;
    for (int n = 1; n <= 3; ++n)
        bvk::LayersManager::addLayer(n);
    // A file where the scan folder should be: no file of the run can be written.
    QDir(scanDir()).removeRecursively();
    QDir().mkpath(bufferDir());
    ASSERT_TRUE(slicing_test::writeFile(scanDir(), "x"));
    QStringList errors;
    bvk::SynchMP* hub = bvk::SynchMP::instance();
    const QMetaObject::Connection watch = QObject::connect(
        hub, &bvk::SynchMP::sendMessage, hub,
        [&errors](QString text, bool isErr) {
            if (isErr)
                errors << text;
        },
        Qt::DirectConnection);
    const struct {
        int32_t version;
        int failures; // three layer files, then the job files
    } cases[] = {{20180516, 3 + 2}, {20210702, 3 + 4}, {20220610, 3 + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        errors.clear();
        SliceSettings::instance().scan_vers = c.version;
        EXPECT_FALSE(Slicer2D::instance()->writeScanData(true));
        EXPECT_EQ(errors, QStringList{QStringLiteral("扫描数据有%1个文件写入失败").arg(c.failures)});
        // The records are made all the same.
        EXPECT_EQ(ScanDataExporter::instance().layers.size(), 3u);
    }
    QObject::disconnect(watch);
}

TEST_F(ExportRun, EveryVersionWritesItsFileSetAndLayersReadBackInScanOrder)
{
    using slicing_test::scanPath;
    Part3D* a = add(10, 0, "a");
    Part3D* b = add(10, 20, "b");
    Part3D* support = add(5, 40, "s_a");
    ASSERT_TRUE(a && b && support);
    support->root = bvk::PartHeader{a->id, bvk::DimMesh, 0};
    g_partParams[a] = &plan;
    g_partParams[b] = &plan;
    g_partParams[support] = &plan;
    // Two fields; a's contour and hatch and the support in field 1, b in field 2. Layers 1 and 3
    // list their paths in another order than the scan order; layer 2 has no scan order.
    const uint64_t aOuter = ScanTag::make(a->id, 1, 1, 0, 2, 6);
    const uint64_t aHatch = ScanTag::make(a->id, 1, 1, 1, 2, 0);
    const uint64_t bHatch = ScanTag::make(b->id, 1, 2, 0, 2, 0);
    const uint64_t sHatch = ScanTag::make(support->id, 1, 1, 0, 1, 0);
    const uint64_t initial = ScanTag::make(a->id, 2, 1, 0, 0, 6);
    for (int n = 1; n <= 3; ++n) {
        SliceLayer& layer = bvk::LayersManager::addLayer(n);
        const int d = 10 * n;
        layer.paths.push_back(scanPath(aOuter, {{d, 0, 2}, {1000, d, 1}, {1000, 1000, 1}, {d, 0, 1}}));
        layer.paths.push_back(scanPath(aHatch, {{0, d, 2}, {900, d, 1}, {900, 100, 0}, {0, 100, 1}}));
        layer.paths.push_back(scanPath(bHatch, {{20000 + d, 0, 2}, {29000, 0, 1}}));
        layer.paths.push_back(scanPath(sHatch, {{40000, d, 2}, {44000, d, 1}, {44000, 900, 2}, {40000, 900, 1}}));
        layer.paths.push_back(scanPath(initial, {{-d, -d, 2}, {-500, -d, 1}}));
        layer.paths.push_back(scanPath(aHatch, {{0, 500, 2}, {900, 500 + d, 1}}));
        if (n != 2)
            layer.order = {sHatch, bHatch, initial, aHatch, aOuter};
    }

    for (const int32_t version : {20180516, 20200902, 20210702, 20220610, 20250227}) {
        SCOPED_TRACE(version);
        SliceSettings::instance().scan_vers = version;
        ASSERT_TRUE(Slicer2D::instance()->writeScanData(true));
        ScanDataExporter& e = ScanDataExporter::instance();
        QStringList rest;
        const std::map<int32_t, std::string> files = scan_check::layerFiles(scanDir(), rest);
        EXPECT_EQ(rest, scan_check::jobFiles(version));
        ASSERT_EQ(files.size(), 3u);
        for (const auto& entry : e.layers) {
            SCOPED_TRACE(entry.first);
            SliceLayer* layer = bvk::LayersManager::findLayer(entry.first);
            ASSERT_NE(layer, nullptr);
            std::vector<LayerScanPath*> scan;
            layer->buildDisplayOrder(scan);
            ASSERT_EQ(files.count(entry.second.z), 1u);
            scan_check::expectReadsBack(version, files.at(entry.second.z), scan, {{support->id, a->id}},
                                        entry.second.z, entry.second.powder);
            // Layer values: a layer with paths has a length and jumps and loads the powder.
            const bool hasPaths = entry.first != 2;
            EXPECT_EQ(entry.second.length > 0.f, hasPaths);
            EXPECT_EQ(entry.second.jumps > 0, hasPaths);
            EXPECT_EQ(entry.second.powder > 1.f, hasPaths);
        }
        // The support's paths go under a's id and do not widen a's laser list.
        EXPECT_EQ(e.parts[a->id].galvas, (std::vector<int32_t>{1 << 8, 1 << 8 ^ 1}));
        EXPECT_EQ(e.parts[b->id].galvas, (std::vector<int32_t>{2 << 8}));
    }
}

} // namespace
