// The stages that rework contour files: tool clipping (code order, tools not printed, tools
// above their root, empty results, untouched layers) and the lattice (which parts, skins,
// narrow and tiny regions, phases, the drain channel, the temp folder replacing the contours),
// on hand-written job folders.

#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "params/ProcessParam.h"
#include "scene/Part3D.h"
#include "slicing/ContourStages.h"
#include "slicing/LatticePatterns.h"
#include "slicing/Slicer2D.h"
#include "tests/slicing/SlicingFixtures.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>

using namespace slicing_test;
using bvk::Contour;
using bvk::Slicer2D;

namespace {

// A rectangle contour of corners (x0, y0) and (x1, y1), um.
Contour<2, int> rect(int x0, int y0, int x1, int y1)
{
    Contour<2, int> c;
    bvk::Paths64 paths{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    c.fromPaths64(paths);
    return c;
}

// One layer file in cntr of the current job folder with the given part contours.
void writeLayer(int layer, const std::map<uint16_t, Contour<2, int>>& parts)
{
    std::string file;
    for (const auto& p : parts) {
        std::string record;
        gf_encodeContourRecord(record, p.second, int16_t(p.first));
        file += record;
    }
    ASSERT_TRUE(writeFile(gf_contourLayerFile(layer), file));
}

// The part's area (mm^2) in the layer's contour file; -1 when it has no record there.
double areaIn(int layer, uint16_t part)
{
    Contour<2, int> c;
    if (!gf_readPartContour(c, part, layer))
        return -1;
    return c.area(12);
}

// A stage body on the parallel workers, as the slicer runs it.
void runOnWorkers(const std::function<void(int)>& perLayer, int last, bool cancelled = false)
{
    bvk::SynchMP* hub = bvk::SynchMP::instance();
    hub->threadCount = 8;
    hub->cancelled = cancelled;
    Slicer2D::instance()->runStage(1, [&] {
        bvk::MultiTaskMP task;
        std::vector<int> items;
        for (int layer = 1; layer <= last; ++layer)
            items.push_back(layer);
        task.job = [&perLayer](int32_t layer) { perLayer(layer); };
        if (task.setItems(items))
            gf_runParallel(&task);
    });
    hub->cancelled = false;
}

} // namespace

TEST(ToolClipping, ToolsApplyInOrderAndEndEmpty)
{
    struct Case {
        uint8_t first;
        uint8_t second;
        double area; // mm^2
    } cases[] = {
        {1, 2, 50 + 25},  // (root - t1) + t2
        {2, 1, 100 + 120 - 50}, // (root + t1) - t2: t2 lies apart
        {3, 2, 50 + 25},  // root within t1, then + t2
        {1, 1, 50},       // a second difference that misses changes nothing
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << int(k.first) << "," << int(k.second));
        Contour<2, int> root = rect(0, 0, 10000, 10000);
        Contour<2, int> t1 = rect(5000, -1000, 15000, 11000);
        Contour<2, int> t2 = rect(20000, 0, 25000, 5000);
        if (k.first == 3)
            t1 = rect(-1000, -1000, 5000, 11000);
        root.flag = 1;
        ToolList tools{{&t1, k.first}, {&t2, k.second}};
        applyTools(root, tools);
        EXPECT_NEAR(root.area(12), k.area, 1e-6);
        EXPECT_EQ(root.flag, 1);
        EXPECT_FALSE(t1.hasContent());
        EXPECT_FALSE(t2.hasContent());
    }
}

TEST(ToolClipping, LayersWithToolsAreRewrittenOthersKept)
{
    JobFolder folder(30);
    const uint16_t root = 1, cut = 2, add = 3, other = 4;
    // Layer 1: root with both tools; 2: the tools above the root; 3: a cut that takes all of
    // the root; 4: no tool at all.
    writeLayer(1, {{root, rect(0, 0, 10000, 10000)}, {cut, rect(5000, -1000, 15000, 11000)},
                   {add, rect(20000, 0, 25000, 5000)}, {other, rect(-9000, 0, -8000, 1000)}});
    writeLayer(2, {{cut, rect(5000, -1000, 15000, 11000)}, {add, rect(20000, 0, 25000, 5000)}});
    writeLayer(3, {{root, rect(6000, 0, 9000, 3000)}, {cut, rect(5000, -1000, 15000, 11000)},
                   {other, rect(-9000, 0, -8000, 1000)}});
    writeLayer(4, {{root, rect(0, 0, 10000, 10000)}, {other, rect(-9000, 0, -8000, 1000)}});
    const std::string layer2 = fileBytes(gf_contourLayerFile(2));
    const std::string layer4 = fileBytes(gf_contourLayerFile(4));
    const ToolPartMap tools{{root, {{cut, 1}, {add, 2}}}};

    runOnWorkers([&tools](int layer) { clipLayerContours(tools, layer); }, 6);
    EXPECT_EQ(Slicer2D::instance()->stageWriteFailures(), 0u);

    EXPECT_NEAR(areaIn(1, root), 75.0, 1e-6);
    EXPECT_EQ(areaIn(1, cut), -1);
    EXPECT_EQ(areaIn(1, add), -1);
    EXPECT_NEAR(areaIn(1, other), 1.0, 1e-6);
    // Above the root the tools are ordinary parts.
    EXPECT_EQ(fileBytes(gf_contourLayerFile(2)), layer2);
    EXPECT_EQ(areaIn(3, root), -1);
    EXPECT_NEAR(areaIn(3, other), 1.0, 1e-6);
    EXPECT_EQ(fileBytes(gf_contourLayerFile(4)), layer4);
    EXPECT_FALSE(QFileInfo::exists(gf_contourLayerFile(5)));
    Slicer2D::instance()->reset();
}

TEST(ToolClipping, ManyLayersOnEightWorkers)
{
    JobFolder folder(30);
    const int layers = 64;
    for (int layer = 1; layer <= layers; ++layer)
        writeLayer(layer, {{1, rect(0, 0, 10000, 10000)}, {2, rect(layer * 100, 0, 10000, 10000)}});
    const ToolPartMap tools{{1, {{2, 1}}}};
    // Cancelled: no layer is handed out and every file stays unclipped.
    const std::string first = fileBytes(gf_contourLayerFile(1));
    runOnWorkers([&tools](int layer) { clipLayerContours(tools, layer); }, layers, true);
    EXPECT_EQ(fileBytes(gf_contourLayerFile(1)), first);
    EXPECT_NEAR(areaIn(layers, 2), (10000 - layers * 100) * 10000 * 1e-6, 1e-6);

    runOnWorkers([&tools](int layer) { clipLayerContours(tools, layer); }, layers);
    for (int layer = 1; layer <= layers; ++layer) {
        SCOPED_TRACE(layer);
        EXPECT_NEAR(areaIn(layer, 1), layer * 100 * 10000 * 1e-6, 1e-6);
        EXPECT_EQ(areaIn(layer, 2), -1);
    }
    Slicer2D::instance()->reset();
}

namespace {

// Parts and plans of a lattice stage outside any layout.
class LatticeParts : public ::testing::Test
{
protected:
    std::vector<std::unique_ptr<bvk::Part3D>> parts;
    std::vector<std::unique_ptr<bvk::ProcessParam>> plans;

    void TearDown() override
    {
        g_partParams.clear();
        bvk::SynchMP::instance()->cancelled = false;
        Slicer2D::instance()->reset();
    }
    // A part of the type, top-level or under a mesh root, with a 20 mm box around the origin.
    bvk::Part3D* addPart(uint16_t id, uint8_t type, bool rooted, const LightweightGrid& s)
    {
        parts.push_back(std::make_unique<bvk::Part3D>(id));
        bvk::Part3D* part = parts.back().get();
        part->dim = bvk::DimMesh;
        part->tag = type;
        if (rooted) {
            part->root.id = 100;
            part->root.dim = bvk::DimMesh;
        }
        part->box.x0 = part->box.y0 = -10.f;
        part->box.x1 = part->box.y1 = 10.f;
        part->box.z0 = 0.f;
        part->box.z1 = 20.f;
        plans.push_back(std::make_unique<bvk::ProcessParam>());
        plans.back()->slic.liwgt = s;
        g_partParams[part] = plans.back().get();
        return part;
    }
    static LightweightGrid grid(int32_t thick, uint8_t shape = 0)
    {
        LightweightGrid s;
        s.thick = thick;
        s.width = 1000;
        s.dist = 8000;
        s.shape = shape;
        return s;
    }
};

} // namespace

TEST_F(LatticeParts, OnlySolidPartsThatTheSectionSelects)
{
    JobFolder folder(50);
    struct Case {
        uint8_t type;
        bool rooted;
        uint8_t objct;
        int32_t thick;
        bool lattice;
    } cases[] = {
        {7, false, 1, 500, true},  {3, false, 1, 500, true},  {0, false, 3, 500, false},
        {1, false, 3, 500, false}, {7, false, 2, 500, false}, {7, true, 2, 500, true},
        {7, true, 1, 500, false},  {7, false, 1, 0, false},
    };
    uint16_t id = 1;
    for (const Case& k : cases) {
        LightweightGrid s = grid(k.thick);
        s.objct = k.objct;
        addPart(id++, k.type, k.rooted, s);
    }
    LatticeRun run;
    run.thickness = 50;
    collectLatticeParts(run, g_partParams);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(run.parts.count(uint16_t(i + 1)), cases[i].lattice ? 1u : 0u) << i;

    // width not below dist, or layers as thick as the period: inactive.
    g_partParams.clear();
    LightweightGrid wide = grid(500);
    wide.width = 8000;
    addPart(50, 7, false, wide);
    LightweightGrid thin = grid(500);
    thin.dist = 50;
    thin.width = 10;
    addPart(51, 7, false, thin);
    EXPECT_EQ(collectLatticeParts(run, g_partParams), 0u);
    // A layer thickness of 0 divides nothing.
    g_partParams.clear();
    addPart(52, 7, false, grid(500));
    run.thickness = 0;
    EXPECT_EQ(collectLatticeParts(run, g_partParams), 0u);
}

TEST_F(LatticeParts, LayeredGridHasAPatternPerPhase)
{
    JobFolder folder(30);
    addPart(1, 7, false, grid(500, 2));
    LatticeRun run;
    run.thickness = 30;
    ASSERT_EQ(collectLatticeParts(run, g_partParams), 1u);
    std::vector<int> items;
    buildLatticePatterns(items, 5, run);
    EXPECT_EQ(items, std::vector<int>({1, 2, 3, 4, 5}));
    EXPECT_EQ(run.patterns[1].size(), 266u);
    EXPECT_EQ(run.patterns[1].rbegin()->first, 265);

    // Layer n uses phase (n - 1) mod 266: with only phase 0 left, layers 1 and 267 get it.
    const std::map<int, bvk::Paths64> only{{0, run.patterns[1][0]}};
    run.patterns[1] = only;
    for (const auto& k : {std::pair<int, bool>{1, true}, {2, false}, {267, true}, {268, false}}) {
        Contour<2, int> c = rect(-10000, -10000, 10000, 10000);
        EXPECT_EQ(applyLattice(c, k.first, run.parts[1], run), k.second) << k.first;
    }
}

TEST_F(LatticeParts, NarrowAndTinyRegionsGetNoLattice)
{
    JobFolder folder(50);
    addPart(1, 7, false, grid(100));
    LatticeRun run;
    run.thickness = 50;
    ASSERT_EQ(collectLatticeParts(run, g_partParams), 1u);
    const LatticePart& part = run.parts[1];
    // A 1 mm strip leaves a region 0.8 mm wide: perimeter x 500 exceeds its area.
    run.patterns[1][1] = {{{-20000, -20000}, {20000, -20000}, {20000, 20000}, {-20000, 20000}}};
    Contour<2, int> strip = rect(0, 0, 30000, 1000);
    EXPECT_FALSE(applyLattice(strip, 5, part, run));
    EXPECT_NEAR(strip.area(4), 30.0, 1e-9);

    // A pattern covering all of the 10 mm square's region but one corner piece.
    struct Case {
        int corner; // um of the uncovered piece's side
        bool kept;
    } cases[] = {{70, false} /* 0.0049 mm^2 */, {150, true} /* 0.0225 mm^2 */};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.corner);
        const int lo = 100 + k.corner;
        run.patterns[1][1] = {{{lo, 0}, {20000, 0}, {20000, 20000}, {0, 20000}, {0, lo}, {lo, lo}}};
        Contour<2, int> square = rect(0, 0, 10000, 10000);
        EXPECT_EQ(applyLattice(square, 5, part, run), k.kept);
        const double expected = k.kept ? 100.0 - double(k.corner) * k.corner * 1e-6 : 100.0;
        EXPECT_NEAR(square.area(12), expected, 1e-6);
    }
}

TEST_F(LatticeParts, ThinPartWithSkinsGetsNoLatticeAndCancelKeepsTheContours)
{
    JobFolder folder(50);
    LightweightGrid s = grid(500);
    s.upskn = true;
    s.dwskn = true;
    addPart(1, 7, false, s);
    Slicer2D* slicer = Slicer2D::instance();
    slicer->runSettings.thickness = 50;
    // 15 layers of a 20 mm square: every layer lacks 10 layers above or below.
    for (int layer = 1; layer <= 15; ++layer)
        writeLayer(layer, {{1, rect(-10000, -10000, 10000, 10000)}});
    for (int layer = 1; layer <= 15; ++layer)
        bvk::LayersManager::addLayer(layer);
    EXPECT_TRUE(slicer->designLattice());
    for (int layer = 1; layer <= 15; ++layer)
        EXPECT_NEAR(areaIn(layer, 1), 400.0, 1e-6) << layer;
    EXPECT_TRUE(gf_dirExists(gf_jobTempDir(folder.path())));
    EXPECT_TRUE(QDir(gf_jobTempDir(folder.path())).isEmpty());

    // Without skins every layer is latticed; a cancelled run leaves cntr alone.
    g_partParams.clear();
    addPart(1, 7, false, grid(500));
    const std::string before = fileBytes(gf_contourLayerFile(7));
    bvk::SynchMP::instance()->cancelled = true;
    EXPECT_FALSE(slicer->designLattice());
    EXPECT_EQ(fileBytes(gf_contourLayerFile(7)), before);
    bvk::SynchMP::instance()->cancelled = false;
    bvk::SynchMP::instance()->threadCount = 8;
    EXPECT_TRUE(slicer->designLattice());
    // 20 mm less 0.5 mm walls: 19 mm square region, nine 1 mm pillars.
    for (int layer = 1; layer <= 15; ++layer)
        EXPECT_NEAR(areaIn(layer, 1), 400.0 - 361.0 + 9.0, 1e-6) << layer;
}

TEST(LatticeFolders, TempReplacesContoursOnlyInsideTheJob)
{
    JobFolder folder(30);
    const QString job = folder.path();
    ASSERT_TRUE(writeFile(gf_jobTempDir(job) + QStringLiteral("/00001.2d"), "new"));
    ASSERT_TRUE(writeFile(gf_jobContourDir(job) + QStringLiteral("/00001.2d"), "old"));
    EXPECT_FALSE(gf_replaceContourDir(QStringLiteral("/")));
    EXPECT_FALSE(gf_replaceContourDir(job + QStringLiteral("/absent")));
    EXPECT_EQ(fileBytes(gf_jobContourDir(job) + QStringLiteral("/00001.2d")), "old");
    EXPECT_TRUE(gf_replaceContourDir(job));
    EXPECT_EQ(fileBytes(gf_jobContourDir(job) + QStringLiteral("/00001.2d")), "new");
    // Nothing to replace with: the contours stay.
    EXPECT_FALSE(gf_replaceContourDir(job));
    EXPECT_EQ(fileBytes(gf_jobContourDir(job) + QStringLiteral("/00001.2d")), "new");
}

TEST_F(LatticeParts, LostTempWritesKeepTheContoursAndAreSaid)
{
    JobFolder folder(50);
    addPart(1, 7, false, grid(500));
    Slicer2D* slicer = Slicer2D::instance();
    slicer->runSettings.thickness = 50;
    for (int layer = 1; layer <= 3; ++layer) {
        writeLayer(layer, {{1, rect(-10000, -10000, 10000, 10000)}});
        bvk::LayersManager::addLayer(layer);
    }
    const std::string before = fileBytes(gf_contourLayerFile(2));
    // A file where the temp folder belongs: no layer can be written there.
    const QString temp = gf_jobTempDir(folder.path());
    ASSERT_TRUE(QDir(temp).removeRecursively());
    ASSERT_TRUE(writeFile(temp, "x"));
    QStringList errors;
    bvk::SynchMP* hub = bvk::SynchMP::instance();
    const auto connection = QObject::connect(hub, &bvk::SynchMP::sendMessage, hub, [&errors](QString text, bool isErr) {
        if (isErr)
            errors << text;
    }, Qt::DirectConnection);
    slicer->resetWriteFailure();
    EXPECT_FALSE(slicer->designLattice());
    QObject::disconnect(connection);
    EXPECT_GT(slicer->stageWriteFailures(), 0u);
    EXPECT_EQ(errors, QStringList{QStringLiteral("切层数据写入磁盘失败")});
    EXPECT_EQ(fileBytes(gf_contourLayerFile(2)), before);
}

TEST_F(LatticeParts, NoJobFolderNoStage)
{
    addPart(1, 7, false, grid(500));
    Slicer2D::instance()->runSettings.thickness = 50;
    SliceSettings::instance().jobDir.clear();
    gf_publishSettings();
    // Never "/temp" or "/cntr" of the root.
    EXPECT_FALSE(Slicer2D::instance()->designLattice());
    EXPECT_FALSE(gf_replaceContourDir(QString()));
}
