// The layout document's background operations. No progress window exists here: the starters
// wait in their own event loop, and the hub's signals are watched instead.

#include "formats/FileXD_Interface.h"
#include "formats/FormatRegistry.h"
#include "formats/MeshFileData.h"
#include "foundation/PathHelpers.h"
#include "foundation/SqliteTable.h"
#include "foundation/TextHelpers.h"
#include "geometry/Math3D.h"
#include "scene/PartGeometry.h"
#include "tests/scene/JobFixtures.h"

#include <QSignalSpy>

#include <atomic>
#include <cmath>
#include <new>
#include <set>

namespace {

using bvk::Mesh3D;
using bvk::MeshData3D;
using bvk::SynchMP;

class Jobs : public JobTest
{
protected:
    void writeCube(const char* name, float size, float x0)
    {
        MeshFileData data;
        data.mesh = makeCube(size, x0);
        ASSERT_TRUE(data.saveMeshFile(path(name), 2));
    }
    static Part3D* byBaseName(const QString& base)
    {
        for (auto& p : PartsManager::parts()) {
            if (gf_baseName(p.second.name) == base)
                return &p.second;
        }
        return nullptr;
    }
    static bool flagsClear()
    {
        return !GlSettings::instance().sceneBusy && !UiSettings::instance().jobRunning;
    }
    // In double: the mesh's own float sum is off by more than the booleans' exact results.
    static double volumeOf(const Mesh3D& mesh)
    {
        double sum = 0;
        for (const Mesh3D::Face& f : mesh.faces) {
            const auto& a = mesh.vertices[f.corners[0]].position;
            const auto& b = mesh.vertices[f.corners[1]].position;
            const auto& c = mesh.vertices[f.corners[2]].position;
            sum += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
                   double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                   double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
        }
        return sum / 6;
    }
    static size_t openEdges(const Mesh3D& source)
    {
        Mesh3D mesh = source;
        bvk::MeshCheckStats stats;
        mesh.rebuildTopology(&stats);
        return size_t(stats.open);
    }
};

TEST_F(Jobs, OpeningThreeFilesCancelledAfterTheFirstKeepsOneSelectedPart)
{
    writeCube("a.stl", 10, 0);
    writeCube("b.stl", 10, 20);
    writeCube("c.stl", 10, 40);
    Part3D* old = add(5, 60, "old.stl");
    PartsManager::setSelected(old->id, true);
    QSignalSpy changed(doc, &Layout3D::partsChanged);
    std::atomic<int> items{0};
    cancelAfterFirstItem(items);

    doc->openPartFiles({path("a.stl"), path("b.stl"), path("c.stl")});

    EXPECT_EQ(jobsStarted(), 1u);
    EXPECT_EQ(items.load(), 1);
    ASSERT_EQ(PartsManager::parts().size(), 2u);
    Part3D* a = byBaseName(QStringLiteral("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->slct);
    EXPECT_FALSE(old->slct);
    EXPECT_EQ(a->box.x1, 10.0f);
    EXPECT_EQ(snapshots(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(flagsClear());

    // An empty list starts nothing.
    doc->openPartFiles({});
    EXPECT_EQ(jobsStarted(), 1u);
}

TEST_F(Jobs, OpeningALayoutWithTakenIdsGivesNewIdsAndTheProjectPrefixOnce)
{
    Part3D* a = add(10, 0, "a.stl");
    Part3D* b = add(10, 20, "b.stl");
    a->param = QStringLiteral("plan");
    b->param = QStringLiteral("prj#plan");
    const QString file = path("two.lyf");
    ASSERT_TRUE(PartsManager::saveLayout(file, true));

    EXPECT_TRUE(doc->openLayout(file, true));

    EXPECT_EQ(jobsStarted(), 1u);
    std::set<int> ids;
    for (auto& p : PartsManager::parts()) {
        ids.insert(p.first);
        EXPECT_EQ(p.second.param, QStringLiteral("prj#plan")) << p.first;
    }
    // Shifted past the highest id in use.
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(*ids.begin(), 10001);
    const int merged = *std::next(ids.begin(), 2);
    EXPECT_GT(merged, 10002);
    EXPECT_EQ(PartsManager::findPart(uint16_t(merged))->name, QStringLiteral("a.stl"));
    EXPECT_FALSE(PartsManager::findPart(uint16_t(merged))->box.isEmpty());
    EXPECT_EQ(snapshots(), 1);
    EXPECT_TRUE(flagsClear());
}

// The free memory taken by something else while the layout is read: the question for it before
// a large mesh row throws.
quint64 memoryTaken()
{
    throw std::bad_alloc();
}

// A throw in the layout read once ended the program from the background job: the open is
// refused, the layout stays as it was and the message line says why.
TEST_F(Jobs, OpeningALayoutWhoseReadThrowsLeavesTheLayoutAndSaysWhy)
{
    Part3D* a = add(10, 0, "a.stl");
    const uint16_t id = a->id;
    const QString file = path("thrown.lyf");
    ASSERT_TRUE(PartsManager::saveLayout(file, true));
    {
        // After the part's own mesh row, a row large enough to have the free memory checked.
        SqliteTable table;
        bvk::MeshesManager::describeTable(table);
        ASSERT_TRUE(table.open(file));
        table.appendRow() = {"0123456789abcdef0123456789abcdef", "dim=3\n", std::string(size_t(1) << 20, '\1')};
        ASSERT_TRUE(table.writeRows(false));
    }
    QSignalSpy messages(hub, &SynchMP::sendMessage);
    gf_setLoadMemorySource(&memoryTaken);
    const bool opened = doc->openLayout(file, false);
    gf_setLoadMemorySource(nullptr);

    EXPECT_TRUE(opened);
    EXPECT_EQ(jobsStarted(), 1u);
    ASSERT_EQ(PartsManager::parts().size(), 1u);
    EXPECT_EQ(PartsManager::findPart(id), a);
    EXPECT_EQ(bvk::MeshesManager::meshes().size(), 1u);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("[ thrown.lyf ] 导入失败：文件过大（%1），可用内存不足以读取")
                                                     .arg(gf_byteSizeText(quint64(gf_fileSize(file)), 1)));
    EXPECT_TRUE(messages.at(0).at(1).toBool());
    EXPECT_TRUE(flagsClear());
}

TEST_F(Jobs, RestoringALayoutRecordsNoSnapshotAndLeavesTheWorkFlag)
{
    add(10, 0, "a.stl");
    const QString file = path("one.lyf");
    ASSERT_TRUE(PartsManager::saveLayout(file, true));
    UiSettings::instance().jobRunning = true;
    QSignalSpy changed(doc, &Layout3D::partsChanged);

    doc->restoreLayout(file);

    EXPECT_EQ(PartsManager::parts().size(), 2u);
    EXPECT_EQ(snapshots(), 0);
    EXPECT_FALSE(GlSettings::instance().sceneBusy);
    EXPECT_TRUE(UiSettings::instance().jobRunning);
    EXPECT_EQ(changed.count(), 1);
    UiSettings::instance().jobRunning = false;
}

TEST_F(Jobs, ExportingEachPartWritesOneFileInsideTheFolder)
{
    add(10, 0, "a.stl");
    add(4, 20, "a.stl");
    Part3D* escape = add(6, 40, "x.stl");
    escape->name = QStringLiteral("../x.stl");
    doc->renumberCopies(false);
    const QString dir = path("out");
    ASSERT_TRUE(QDir().mkpath(dir));
    std::vector<int> ids;
    for (auto& p : PartsManager::parts())
        ids.push_back(p.first);
    ids.push_back(12345); // gone: skipped

    doc->exportPartsEach(dir, ids, kFormatStl, 2);

    EXPECT_EQ(jobsStarted(), 1u);
    const QStringList written = QDir(dir).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(written, (QStringList{QStringLiteral("a.stl"), QStringLiteral("a_1.stl"), QStringLiteral("x.stl")}));
    EXPECT_FALSE(QFile::exists(path("x.stl")));
    clearCache();
    const struct {
        const char* name;
        float size;
    } files[] = {{"out/a.stl", 10}, {"out/a_1.stl", 4}, {"out/x.stl", 6}};
    for (const auto& f : files) {
        MeshFileData data;
        EXPECT_EQ(data.loadMeshFile(path(f.name)), 3) << f.name;
        data.mesh.updateBox();
        EXPECT_EQ(data.mesh.faces.size(), 12u) << f.name;
        EXPECT_NEAR(data.mesh.box.y1 - data.mesh.box.y0, f.size, 1e-5) << f.name;
    }
}

TEST_F(Jobs, FailedWritesReachTheUser)
{
    add(10, 0, "a.stl");
    QSignalSpy messages(hub, &SynchMP::sendMessage);
    const QString missing = path("missing/folder");

    doc->exportPartsEach(missing, {10001}, kFormatStl, 2);
    doc->exportPartsMerged(missing + QStringLiteral("/all.stl"), {10001}, 2);
    // A save that did not land says so to its caller too.
    EXPECT_FALSE(doc->saveLayout(missing + QStringLiteral("/layout.lyf")));

    ASSERT_EQ(messages.count(), 3);
    for (const QList<QVariant>& m : messages) {
        EXPECT_TRUE(m.at(1).toBool());
        EXPECT_TRUE(m.at(0).toString().contains(missing)) << m.at(0).toString().toStdString();
    }
    // Waiting does not bring the folder back: the save says what is wrong.
    EXPECT_TRUE(messages.at(2).at(0).toString().endsWith(QString::fromUtf8("保存失败：文件夹不存在")))
        << messages.at(2).at(0).toString().toStdString();
    EXPECT_EQ(jobsStarted(), 3u);

    // Merged export of two parts into one file, the missing id skipped.
    add(4, 20, "b.stl");
    doc->exportPartsMerged(path("all.stl"), {10001, 999, 10002}, 2);
    EXPECT_EQ(messages.count(), 3);
    clearCache();
    MeshFileData data;
    ASSERT_EQ(data.loadMeshFile(path("all.stl")), 3);
    EXPECT_EQ(data.mesh.faces.size(), 24u);
}

TEST_F(Jobs, BooleanWithAToolMeshUnionConcatenatesAndEmptiesTheTool)
{
    Part3D* part = add(10, 0, "a.stl");
    const uint16_t id = part->id;
    Mesh3D tool = makeCube(10, 5);
    QSignalSpy changed(doc, &Layout3D::partsChanged);

    doc->booleanPartWithMesh(QStringLiteral("合并"), QStringLiteral("hole"), part, &tool, 0, true);

    EXPECT_EQ(jobsStarted(), 1u);
    EXPECT_FALSE(tool.isPresent());
    EXPECT_TRUE(tool.faces.empty());
    ASSERT_EQ(PartsManager::parts().size(), 2u);
    Part3D* result = byBaseName(QStringLiteral("hole_a"));
    ASSERT_NE(result, nullptr);
    ASSERT_NE(result->entry, nullptr);
    EXPECT_EQ(result->entry->mesh.vertices.size(), 16u);
    EXPECT_EQ(result->entry->mesh.faces.size(), 24u);
    EXPECT_EQ(PartsManager::findPart(id)->entry->mesh.faces.size(), 12u);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(snapshots(), 1);
    EXPECT_TRUE(flagsClear());

    // A tool without faces starts nothing.
    Mesh3D empty;
    doc->booleanPartWithMesh(QStringLiteral("合并"), QStringLiteral("hole"), part, &empty, 0, true);
    EXPECT_EQ(jobsStarted(), 1u);
}

TEST_F(Jobs, BooleanWithAToolMeshInPlaceReplacesThePartMesh)
{
    Part3D* part = add(10, 0, "a.stl");
    const uint16_t id = part->id;
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1};
    part->applyMatrix(shift);
    // Placed: x from 2 to 12; the tool takes everything from x = 7 on.
    Mesh3D tool = makeCube(10, 7);

    doc->booleanPartWithMesh(QStringLiteral("打孔"), QStringLiteral("hole"), part, &tool, 2, false);

    ASSERT_EQ(PartsManager::parts().size(), 1u);
    Part3D* after = PartsManager::findPart(id);
    ASSERT_NE(after->entry, nullptr);
    EXPECT_TRUE(gf_isIdentity4(after->trfm));
    EXPECT_NEAR(volumeOf(after->entry->mesh), 500, 1e-4);
    EXPECT_NEAR(after->box.x0, 2, 1e-5);
    EXPECT_NEAR(after->box.x1, 7, 1e-5);
    EXPECT_FALSE(tool.isPresent());
}

TEST_F(Jobs, BooleanOfTwoPartsNamesTheResultAndUnitesExactly)
{
    const struct {
        int op;
        bool keepSource;
        const char* name;
        double volume;
        size_t partsAfter;
    } cases[] = {
        {0, false, "a⊕b", 1500, 1},
        {1, true, "a◷b", 500, 3},
        {2, false, "a⊖b", 500, 1},
    };
    for (const auto& c : cases) {
        PartsManager::parts().clear();
        PartsManager::forgetHistory();
        Part3D* a = add(10, 0, "a.stl");
        Part3D* b = add(10, 5, "b.stl");
        QSignalSpy changed(doc, &Layout3D::partsChanged);

        doc->booleanParts(QStringLiteral("运算"), a, b, c.op, c.keepSource);

        EXPECT_EQ(PartsManager::parts().size(), c.partsAfter) << c.name;
        Part3D* result = byBaseName(QString::fromUtf8(c.name));
        ASSERT_NE(result, nullptr) << c.name;
        ASSERT_NE(result->entry, nullptr);
        EXPECT_NEAR(volumeOf(result->entry->mesh), c.volume, 1e-4) << c.name;
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toBool(), !c.keepSource);
        EXPECT_EQ(snapshots(), 1);
        EXPECT_TRUE(flagsClear());
    }
}

TEST_F(Jobs, BooleanRefusalsLeaveThePartsAsTheyWere)
{
    Part3D* a = add(10, 0, "a.stl");
    doc->booleanParts(QStringLiteral("运算"), a, a, 0, false);
    doc->booleanParts(QStringLiteral("运算"), a, nullptr, 0, false);
    EXPECT_EQ(jobsStarted(), 0u);

    // An open operand: the job runs, the boolean fails, nothing is recorded.
    Mesh3D open = makeCube(10, 5);
    open.faces.pop_back();
    Part3D* b = doc->addPart(open, QStringLiteral("b.stl"), false);
    ASSERT_NE(b, nullptr);
    const uint16_t ids[2] = {a->id, b->id};
    doc->booleanParts(QStringLiteral("运算"), a, b, 0, false);
    EXPECT_EQ(jobsStarted(), 1u);
    ASSERT_EQ(PartsManager::parts().size(), 2u);
    EXPECT_EQ(PartsManager::findPart(ids[0])->entry->mesh.faces.size(), 12u);
    EXPECT_EQ(PartsManager::findPart(ids[1])->entry->mesh.faces.size(), 11u);
    EXPECT_EQ(snapshots(), 0);
    EXPECT_TRUE(flagsClear());

    // Self-intersecting: two cubes in one mesh.
    Mesh3D crossed = makeCube(10, 0);
    crossed.append(makeCube(10, 5));
    Part3D* c = doc->addPart(crossed, QStringLiteral("c.stl"), false);
    ASSERT_NE(c, nullptr);
    Mesh3D tool = makeCube(3, 0);
    doc->booleanPartWithMesh(QStringLiteral("打孔"), QStringLiteral("hole"), c, &tool, 2, false);
    EXPECT_EQ(PartsManager::parts().size(), 3u);
    EXPECT_EQ(c->entry->mesh.faces.size(), 24u);
    EXPECT_EQ(snapshots(), 0);
    EXPECT_TRUE(flagsClear());
    // The tool stays with its owner.
    EXPECT_EQ(tool.faces.size(), 12u);
}

TEST_F(Jobs, RebuildingASliceStackGivesAClosedMeshPart)
{
    std::vector<float> heights;
    for (int i = 1; i <= 25; ++i)
        heights.push_back(0.2f * float(i));
    MeshData3D slices;
    slices.layers = squareStack(heights, 0.2f);
    std::string blob;
    slices.layers.toBlob(blob);
    slices.id = gf_md5Hex(blob.data(), blob.size()).toStdString();
    MeshData3D* entry = bvk::MeshesManager::addMesh(std::move(slices));
    ASSERT_NE(entry, nullptr);
    Part3D* stack = PartsManager::createPart(entry, QStringLiteral("stack.cli"));
    ASSERT_NE(stack, nullptr);
    const uint16_t stackId = stack->id;
    const float lift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1};
    stack->applyMatrix(lift);
    Part3D* solid = add(10, 20, "solid.stl");
    QSignalSpy changed(doc, &Layout3D::partsChanged);
    QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);

    // Finer than the layers: nothing starts.
    doc->rebuildPart(stackId, 0.15f);
    EXPECT_EQ(jobsStarted(), 0u);
    // A 3D part has no layers: the job changes and records nothing, and says so.
    doc->rebuildPart(solid->id, 0.2f);
    EXPECT_EQ(jobsStarted(), 1u);
    EXPECT_EQ(PartsManager::parts().size(), 2u);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(snapshots(), 0);
    EXPECT_TRUE(flagsClear());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.at(0).at(1).toBool());

    doc->rebuildPart(stackId, 0.2f);
    ASSERT_EQ(PartsManager::parts().size(), 3u);
    Part3D* rebuilt = byBaseName(QStringLiteral("stack_RB3d"));
    ASSERT_NE(rebuilt, nullptr);
    ASSERT_NE(rebuilt->entry, nullptr);
    const Mesh3D& mesh = rebuilt->entry->mesh;
    EXPECT_EQ(rebuilt->dim, bvk::DimMesh);
    EXPECT_EQ(openEdges(mesh), 0u);
    // The 10 x 10 x 5 slab: every marked cell adds half a voxel around it, so the volume is a
    // few percent high, but each side stays within about half a voxel.
    EXPECT_NEAR(volumeOf(mesh), 500, 0.05 * 500);
    EXPECT_NEAR(rebuilt->box.x0, 0, 0.15);
    EXPECT_NEAR(rebuilt->box.y0, 0, 0.15);
    EXPECT_NEAR(rebuilt->box.x1, 10, 0.15);
    EXPECT_NEAR(rebuilt->box.y1, 10, 0.15);
    // Placed by the stack's transform: 3 mm up.
    EXPECT_NEAR(rebuilt->box.z0, 3, 0.25);
    EXPECT_NEAR(rebuilt->box.z1, 8, 0.25);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed.at(0).at(0).toBool());
    EXPECT_EQ(snapshots(), 1);
}

TEST_F(Jobs, ShellingWithAnEmptyLatticeGivesAShellWithoutACore)
{
    Part3D* part = add(20, 0, "box.stl");
    const uint16_t id = part->id;
    Mesh3D lattice;
    QSignalSpy changed(doc, &Layout3D::partsChanged);

    doc->shellPart(part, &lattice, 2.0f, 0.5f, 0.0f, 2, false, true);

    EXPECT_EQ(jobsStarted(), 1u);
    ASSERT_EQ(PartsManager::parts().size(), 2u);
    Part3D* shell = byBaseName(QStringLiteral("box_SH3d"));
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(shell->entry, nullptr);
    EXPECT_TRUE(shell->childs.empty());
    // The outer cube with the cavity's surface inside, turned inward: less than the cube.
    const double volume = shell->entry->mesh.signedVolume();
    EXPECT_GT(volume, 0.0);
    EXPECT_LT(volume, 8000.0 * 0.8);
    EXPECT_EQ(PartsManager::findPart(id)->entry->mesh.faces.size(), 12u);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(snapshots(), 1);

    // A solid core hangs under the shelled part as a solid sub-part.
    doc->shellPart(PartsManager::findPart(id), nullptr, 2.0f, 0.5f, 0.0f, 1, false, false);
    Part3D* shelled = PartsManager::findPart(id);
    ASSERT_EQ(shelled->childs.size(), 1u);
    Part3D* core = PartsManager::findPart(shelled->childs[0]);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->tag, 7);
    EXPECT_TRUE(core->name.startsWith(QStringLiteral("s_box")));
}

TEST_F(Jobs, ShellingThatLeavesNoCavityChangesNothingAndSaysWhy)
{
    Part3D* part = add(10, 0, "box.stl");
    const int before = snapshots();
    QSignalSpy messages(hub, &SynchMP::sendMessage);
    // Walls of 6 mm leave nothing inside a 10 mm cube.
    doc->shellPart(part, nullptr, 6.0f, 0.5f, 0.0f, 0, false, false);
    EXPECT_EQ(jobsStarted(), 1u);
    EXPECT_EQ(PartsManager::parts().size(), 1u);
    EXPECT_EQ(part->entry->mesh.faces.size(), 12u);
    EXPECT_EQ(snapshots(), before);
    EXPECT_TRUE(flagsClear());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.at(0).at(1).toBool());
}

// The memory the shell job may use, set by the tests below.
std::atomic<uint64_t> g_shellMemory{0};
uint64_t testShellMemory()
{
    return g_shellMemory.load();
}

struct ShellMemory {
    explicit ShellMemory(uint64_t bytes)
    {
        g_shellMemory = bytes;
        gf_setShellMemorySource(testShellMemory);
    }
    ~ShellMemory() { gf_setShellMemorySource(nullptr); }
};

// The voxel size a refusal names as the finest that fits; 0 when it names none.
float namedStep(const QString& message)
{
    const int end = message.indexOf(QStringLiteral(" mm 时可以执行"));
    if (end < 0)
        return 0.0f;
    const int start = message.lastIndexOf(QChar(' '), end - 1);
    return message.mid(start + 1, end - start - 1).toFloat();
}

// A 20 mm cube on voxels of 0.02 mm is a grid of over 10^9 cells: with 64 MB the job refuses at
// once, names the need (at least the grid's bytes) and a voxel size that fits, and that voxel
// size then shells the cube. With a few kilobytes nothing fits, and the refusal says so.
TEST_F(Jobs, ShellingPastTheMemoryIsRefusedAtOnceWithTheFigureAndAVoxelThatFits)
{
    Part3D* part = add(20, 0, "box.stl");
    const uint16_t id = part->id;
    struct Case {
        uint64_t memory;
        bool fits;
    };
    // The case that fits makes a shell: it comes last.
    for (const Case c : {Case{4096, false}, Case{64u << 20, true}}) {
        SCOPED_TRACE(c.memory);
        const ShellMemory memory(c.memory);
        const int before = snapshots();
        QSignalSpy messages(hub, &SynchMP::sendMessage);
        doc->shellPart(PartsManager::findPart(id), nullptr, 2.0f, 0.02f, 0.0f, 0, false, true);
        EXPECT_EQ(PartsManager::parts().size(), 1u);
        EXPECT_EQ(PartsManager::findPart(id)->entry->mesh.faces.size(), 12u);
        EXPECT_EQ(snapshots(), before);
        EXPECT_TRUE(flagsClear());
        ASSERT_EQ(messages.count(), 1);
        const QString text = messages.at(0).at(0).toString();
        EXPECT_TRUE(messages.at(0).at(1).toBool());
        EXPECT_TRUE(text.startsWith(QStringLiteral("抽壳在体素误差 0.02 mm 下约需 "))) << text.toStdString();
        // 1001^3 bytes of grid at the least.
        EXPECT_TRUE(text.contains(QStringLiteral("GB"))) << text.toStdString();
        const float step = namedStep(text);
        if (!c.fits) {
            EXPECT_EQ(step, 0.0f);
            EXPECT_TRUE(text.contains(QStringLiteral("任何体素误差都放不下"))) << text.toStdString();
            continue;
        }
        // The finest that fits: 64 MB holds a grid of (20 / step)^3 cells, so not much finer
        // than 0.05 mm, and the estimate is no more than a few times the grid.
        EXPECT_GT(step, 0.05f) << text.toStdString();
        EXPECT_LT(step, 0.5f) << text.toStdString();
        doc->shellPart(PartsManager::findPart(id), nullptr, 2.0f, step, 0.0f, 0, false, true);
        EXPECT_NE(byBaseName(QStringLiteral("box_SH3d")), nullptr);
        EXPECT_EQ(snapshots(), before + 1);
    }
}

// A cancel that comes while the shell job runs leaves the part and the history as they were,
// with no refusal of its own; the job's progress goes to its end and offers the cancel.
TEST_F(Jobs, ShellingCancelledWhileItRunsChangesNothing)
{
    Part3D* part = add(20, 0, "box.stl");
    const uint16_t id = part->id;
    doc->shellPart(part, nullptr, 2.0f, 0.5f, 0.0f, 0, false, true);
    EXPECT_TRUE(hub->cancellable);
    EXPECT_GT(hub->progressMax, 1);
    EXPECT_EQ(hub->progress, hub->progressMax);
    PartsManager::parts().clear();
    PartsManager::forgetHistory();

    part = add(20, 0, "box.stl");
    begun = false;
    // The job asks for the memory it may use just before its grid: the user cancels there.
    static std::atomic<bool>* started = nullptr;
    started = &begun;
    gf_setShellMemorySource([]() -> uint64_t {
        while (!*started)
            QThread::yieldCurrentThread();
        SynchMP::instance()->cancelled = true;
        return uint64_t(1) << 40;
    });
    const int before = snapshots();
    QSignalSpy messages(hub, &SynchMP::sendMessage);
    doc->shellPart(part, nullptr, 2.0f, 0.5f, 0.0f, 1, false, true);
    gf_setShellMemorySource(nullptr);
    EXPECT_EQ(jobsStarted(), 2u);
    EXPECT_EQ(PartsManager::parts().size(), 1u);
    EXPECT_EQ(part->entry->mesh.faces.size(), 12u);
    EXPECT_TRUE(part->childs.empty());
    EXPECT_EQ(snapshots(), before);
    EXPECT_TRUE(flagsClear());
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(Jobs, FlipOnlyTurnsAtOnceWithoutAJob)
{
    Part3D* part = add(10, 0, "a.stl");
    PartsManager::setSelected(part->id, true);

    doc->rotateAdjust(true, false, false, false);
    doc->waitForPass();

    EXPECT_EQ(jobsStarted(), 0u);
    EXPECT_NEAR(part->trfm[5], -1, 1e-6);
    EXPECT_NEAR(part->trfm[10], -1, 1e-6);
    EXPECT_NEAR(part->box.z0, 0, 1e-4);
    EXPECT_NEAR(part->box.z1, 10, 1e-4);

    // Nothing selected, or no flag: nothing at all.
    doc->rotateAdjust(false, false, false, false);
    PartsManager::setSelected(part->id, false);
    doc->rotateAdjust(false, true, false, false);
    EXPECT_EQ(jobsStarted(), 0u);
}

TEST_F(Jobs, RotateAdjustTurnsEachSelectedPartOnTheWorkers)
{
    SliceSettings::instance().cpu_core = 8;
    std::vector<uint16_t> ids;
    for (int i = 0; i < 10; ++i) {
        Part3D* part = addSlab(30, 4, "slab.stl");
        part->translate({0, float(i) * 40, 0});
        PartsManager::setSelected(part->id, true);
        ids.push_back(part->id);
    }
    // The longest box axis upright.
    doc->rotateAdjust(false, false, false, true);

    EXPECT_EQ(jobsStarted(), 1u);
    for (uint16_t id : ids) {
        const Part3D* part = PartsManager::findPart(id);
        EXPECT_NEAR(part->box.z1 - part->box.z0, 30, 1e-3) << id;
    }
    EXPECT_EQ(snapshots(), 1);
    EXPECT_TRUE(flagsClear());

    // Asked again, every part is in that pose already: nothing turns, nothing is recorded, and
    // the message line says so.
    QSignalSpy messages(hub, &SynchMP::sendMessage);
    doc->rotateAdjust(false, false, false, true);
    EXPECT_EQ(jobsStarted(), 2u);
    EXPECT_EQ(snapshots(), 1);
    EXPECT_TRUE(flagsClear());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.at(0).at(1).toBool());
}

TEST_F(Jobs, UndoAtTheOldestSnapshotReturnsFalseAndRedoStepsBack)
{
    EXPECT_FALSE(doc->undoRedo(QStringLiteral("撤销"), true));
    add(10, 0, "a.stl");
    doc->commitChange(false, true);
    EXPECT_FALSE(doc->undoRedo(QStringLiteral("撤销"), true));
    EXPECT_FALSE(doc->undoRedo(QStringLiteral("重做"), false));
    EXPECT_EQ(jobsStarted(), 0u);

    add(10, 20, "b.stl");
    doc->commitChange(false, true);
    QSignalSpy changed(doc, &Layout3D::partsChanged);
    ASSERT_TRUE(doc->undoRedo(QStringLiteral("撤销"), true));
    EXPECT_EQ(PartsManager::parts().size(), 1u);
    EXPECT_EQ(snapshots(), 2);
    EXPECT_FALSE(PartsManager::findPart(10001)->box.isEmpty());
    ASSERT_TRUE(doc->undoRedo(QStringLiteral("重做"), false));
    EXPECT_EQ(PartsManager::parts().size(), 2u);
    EXPECT_EQ(jobsStarted(), 2u);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(flagsClear());
}

TEST_F(Jobs, RepairKeepsAClosedMeshAndClearsTheBusyFlag)
{
    Part3D* part = add(10, 0, "a.stl");
    QSignalSpy repaint(doc, &Layout3D::updateGL);
    doc->repairParts(nullptr);
    EXPECT_EQ(jobsStarted(), 0u);
    doc->repairParts(part);
    EXPECT_EQ(jobsStarted(), 1u);
    EXPECT_EQ(openEdges(part->entry->mesh), 0u);
    EXPECT_EQ(snapshots(), 0);
    EXPECT_GE(repaint.count(), 1);
    EXPECT_TRUE(flagsClear());
}

} // namespace
