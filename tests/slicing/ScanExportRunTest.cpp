// The export run over a layout: part records and the id remap of parts under a mesh root, job
// layers after leading empty layers, a run without layers, the job files of an early version.

#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "params/ProcessParam.h"
#include "slicing/ScanDataExporter.h"
#include "slicing/Slicer2D.h"
#include "tests/scene/LayoutFixtures.h"
#include "tests/slicing/SlicingFixtures.h"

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

    const QStringList names = QDir(scanDir()).entryList(QDir::Files, QDir::Name);
    const QByteArray head = e.headerBytes();
    EXPECT_EQ(names, (QStringList{QStringLiteral("scan_head.") +
                                      QString::fromLatin1(gf_md5Hex(head.constData(), size_t(head.size()))),
                                  QStringLiteral("version.txt")}));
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

} // namespace
