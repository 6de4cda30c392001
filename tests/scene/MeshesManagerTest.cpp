// The mesh store: look-ups, files, the cache, purging, repair and the mesh table, the last
// also read back by the sqlite3 program.

#include "foundation/PathHelpers.h"
#include "foundation/SqliteTable.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "scene/MeshesManager.h"
#include "scene/PartsManager.h"
#include "tests/scene/StoreFixtures.h"

#include <QProcess>
#include <QSignalSpy>
#include <QRegularExpression>

#include <new>
#include <stdexcept>

using bvk::Mesh3D;
using bvk::MeshData3D;
using bvk::MeshesManager;

namespace {

const std::string kUnknownId = "0123456789abcdef0123456789abcdef";

std::string digestOf(const Mesh3D& mesh)
{
    std::string id;
    mesh.md5Hex(id);
    return id;
}

// A cube with one face missing: open, so a repair has a hole to close.
Mesh3D cubeWithHole()
{
    Mesh3D m = makeCube(2.0f);
    m.faces.pop_back();
    return m;
}

// Runs the sqlite3 program on a database; its standard output, or a failed test.
QByteArray runSqlite(const QString& db, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {db, sql});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "sqlite3 failed: " << p.readAllStandardError().toStdString();
        return QByteArray();
    }
    return p.readAllStandardOutput();
}

class MeshStore : public StoreTest
{
protected:
    // A cube STL file named name in the test folder; its mesh id.
    std::string writeCubeFile(const char* name, float size = 2.0f)
    {
        const QByteArray bytes = binaryStl(faceCorners(makeCube(size)), 12);
        writeAll(path(name), bytes);
        return fileDigest(bytes, kFormatStl);
    }
};

} // namespace

TEST_F(MeshStore, LookupsOfEmptyAndUnknownIds)
{
    EXPECT_EQ(MeshesManager::findMesh(""), nullptr);
    MeshData3D* empty = MeshesManager::findMesh("abcdef0123456789");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty, MeshesManager::emptyMesh());
    EXPECT_EQ(empty->id, "abcdef0123456789");
    EXPECT_EQ(empty->kind(), 0);
    EXPECT_TRUE(empty->name.isEmpty());
    EXPECT_TRUE(MeshesManager::meshes().empty());
    EXPECT_EQ(MeshesManager::findOrLoad("abcdef0123456789"), empty);

    EXPECT_EQ(MeshesManager::findMesh(kUnknownId), nullptr);
    EXPECT_EQ(MeshesManager::findOrLoad(kUnknownId), nullptr);
    EXPECT_EQ(MeshesManager::findOrLoad(""), nullptr);
    EXPECT_TRUE(MeshesManager::meshes().empty());
}

TEST_F(MeshStore, MeshIdsFromFilesAreCheckedBeforeAnyPath)
{
    struct Case {
        std::string id;
        bool accepted;
    };
    const Case cases[] = {
        {kUnknownId, true},
        {"abcdef0123456789", true},
        {"", false},
        {"0123456789ABCDEF0123456789abcdef", false},
        {"0123456789abcdef0123456789abcde", false},
        {"0123456789abcdef0123456789abcdef0", false},
        {"../../0123456789abcdef0123456789", false},
        {"0123456789abcdef0123456789abcdeg", false},
        {"abcdef0123456789 ", false},
        {std::string("0123456789abcdef\0" "123456789abcdef", 32), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gf_isMeshId(c.id), c.accepted) << c.id;

    // A cache file reached through a crafted id would be read from outside the mesh folder.
    const Mesh3D cube = makeCube(2.0f);
    ASSERT_TRUE(cube.saveBlobFile(kUnknownId, true));
    writeAll(bufferDir() + QStringLiteral("/escaped.3d"), readAll(cachePath(kUnknownId)));
    EXPECT_EQ(MeshesManager::findOrLoad("../escaped"), nullptr);
    EXPECT_TRUE(MeshesManager::meshes().empty());
}

TEST_F(MeshStore, SameFileTwiceGivesOneEntry)
{
    const std::string id = writeCubeFile("ab.stl");
    MeshData3D* first = MeshesManager::loadMeshFile(path("ab.stl"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, id);
    EXPECT_EQ(first->name, QStringLiteral("ab.stl"));
    EXPECT_EQ(first->kind(), 3);
    EXPECT_EQ(first->mesh.faces.size(), 12u);
    EXPECT_EQ(first->meshType, 7);
    EXPECT_TRUE(QFileInfo::exists(cachePath(id)));

    EXPECT_EQ(MeshesManager::loadMeshFile(path("ab.stl")), first);
    // The same content under another name is the same mesh; the first name stays.
    writeAll(path("copy.stl"), readAll(path("ab.stl")));
    EXPECT_EQ(MeshesManager::loadMeshFile(path("copy.stl")), first);
    EXPECT_EQ(first->name, QStringLiteral("ab.stl"));
    EXPECT_EQ(MeshesManager::meshes().size(), 1u);
    EXPECT_EQ(MeshesManager::findMesh(id), first);
}

TEST_F(MeshStore, FacesLeftOutOfAnImportAreTold)
{
    // One face of two names a fourth vertex of three.
    writeAll(path("part.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 4\n");
    QSignalSpy messages(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
    const MeshData3D* entry = MeshesManager::loadMeshFile(path("part.obj"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mesh.faces.size(), 1u);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(),
              QStringLiteral("[ part.obj ] 已导入，但有 1 个面片未导入：文件中面片的顶点编号超出顶点数量"));
    EXPECT_TRUE(messages.at(0).at(1).toBool());
}

TEST_F(MeshStore, FileKnownOnlyByItsCacheIsStoredAgain)
{
    const std::string id = writeCubeFile("ab.stl");
    ASSERT_NE(MeshesManager::loadMeshFile(path("ab.stl")), nullptr);
    MeshesManager::purgeUnused({});
    ASSERT_TRUE(MeshesManager::meshes().empty());
    ASSERT_TRUE(QFileInfo::exists(cachePath(id)));

    // The file is not parsed again: the mesh comes from the cache file of its digest.
    MeshData3D* again = MeshesManager::loadMeshFile(path("ab.stl"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->id, id);
    EXPECT_EQ(again->name, QStringLiteral("ab.stl"));
    EXPECT_EQ(again->mesh.faces.size(), 12u);
    EXPECT_EQ(MeshesManager::meshes().size(), 1u);
}

TEST_F(MeshStore, UnreadableFilesStoreNothing)
{
    writeAll(path("cube.xyz"), binaryStl(faceCorners(makeCube(2.0f)), 12));
    for (const char* name : {"missing.stl", "cube.xyz"}) {
        SCOPED_TRACE(name);
        formatLog().clear();
        EXPECT_EQ(MeshesManager::loadMeshFile(path(name)), nullptr);
        EXPECT_TRUE(formatLog().contains(QStringLiteral("Cannot open file [%1]").arg(path(name))));
    }
    // Read but without data, and not in the cache: known by its digest only, nothing to store.
    writeAll(path("broken.stl"), QByteArray("solid x\nnothing here\n"));
    EXPECT_EQ(MeshesManager::loadMeshFile(path("broken.stl")), nullptr);
    EXPECT_TRUE(MeshesManager::meshes().empty());
    EXPECT_TRUE(cacheFiles().isEmpty());
}

// An import that throws after the reader is done, while its entry is analysed (the free memory
// taken by something else, a step that breaks off), is refused with its cause and stores
// nothing; the entry stored before stays. The mesh comes first from the file's parse, then
// from the cache file of its content.
TEST_F(MeshStore, AnImportThatThrowsAfterTheReadIsRefusedAndStoresNothing)
{
    writeCubeFile("other.stl", 5.0f);
    const MeshData3D* other = MeshesManager::loadMeshFile(path("other.stl"));
    ASSERT_NE(other, nullptr);
    const std::string id = writeCubeFile("ab.stl");
    const QString memoryText = QString::fromUtf8("文件过大（%1），可用内存不足以读取")
                                   .arg(gf_byteSizeText(quint64(gf_fileSize(path("ab.stl"))), 1));
    const struct {
        const char* name;
        MeshAnalysis analysis;
        QString reason;
    } cases[] = {
        {"memory taken", [](MeshData3D&) { throw std::bad_alloc(); }, memoryText},
        {"broken off", [](MeshData3D&) { throw std::runtime_error("broken off"); },
         QString::fromUtf8("文件数据已损坏或不完整")},
    };
    for (const bool cached : {false, true}) {
        if (cached) {
            ASSERT_NE(MeshesManager::loadMeshFile(path("ab.stl")), nullptr);
            MeshesManager::purgeUnused({other->id});
            ASSERT_TRUE(QFileInfo::exists(cachePath(id)));
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (cached ? ", cached" : ", parsed"));
            QString failure;
            gf_setMeshAnalysis(c.analysis);
            const MeshData3D* loaded = MeshesManager::loadMeshFile(path("ab.stl"), &failure);
            gf_setMeshAnalysis(nullptr);
            EXPECT_EQ(loaded, nullptr);
            EXPECT_EQ(failure, c.reason);
            ASSERT_EQ(MeshesManager::meshes().size(), 1u);
            EXPECT_EQ(&MeshesManager::meshes().front(), other);
            EXPECT_EQ(MeshesManager::findMesh(id), nullptr);
        }
    }
    // The cache file the reader wrote holds the whole mesh: the next import takes it.
    const MeshData3D* loaded = MeshesManager::loadMeshFile(path("ab.stl"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->id, id);
    EXPECT_EQ(loaded->mesh.faces.size(), 12u);
    EXPECT_EQ(MeshesManager::meshes().size(), 2u);
}

TEST_F(MeshStore, NewMeshWithoutACacheFileIsAddedQuietly)
{
    const Mesh3D mesh = makeCube(3.0f);
    const std::string id = digestOf(mesh);
    formatLog().clear();
    EXPECT_EQ(MeshesManager::findOrLoad(id), nullptr);
    ASSERT_NE(MeshesManager::addOrGet(Mesh3D(mesh), QStringLiteral("new"), id), nullptr);
    // Not being cached yet is no failure: nothing reaches the log.
    EXPECT_TRUE(formatLog().filter(QStringLiteral("Cannot open file")).isEmpty()) << formatLog().join('\n').toStdString();
}

TEST_F(MeshStore, PurgedEntryComesBackFromItsCache)
{
    const Mesh3D mesh = withLooseVertex(makeCube(2.0f));
    const std::string id = digestOf(mesh);
    MeshData3D* entry = MeshesManager::addOrGet(Mesh3D(mesh), QStringLiteral("part"), id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->meshType, 7);
    EXPECT_EQ(entry->problemFlags, 4);

    MeshesManager::purgeUnused({kUnknownId});
    EXPECT_EQ(MeshesManager::findMesh(id), nullptr);
    EXPECT_TRUE(MeshesManager::meshes().empty());

    // Type, check record and flags are derived anew (under the settings of now).
    UiSettings::instance().dest_appl = 2;
    MeshData3D* back = MeshesManager::findOrLoad(id);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->name.isEmpty());
    EXPECT_EQ(back->id, id);
    EXPECT_EQ(back->mesh.vertices.size(), 9u);
    EXPECT_EQ(back->mesh.faces.size(), 12u);
    EXPECT_EQ(back->meshType, 3);
    EXPECT_EQ(back->check.looseVertices, 1);
    EXPECT_EQ(back->problemFlags, 4);
    EXPECT_EQ(MeshesManager::meshes().size(), 1u);

    // addOrGet fills the missing name and takes nothing; a second name does not replace it.
    Mesh3D offered = makeCube(5.0f);
    EXPECT_EQ(MeshesManager::addOrGet(std::move(offered), QStringLiteral("named"), id), back);
    EXPECT_EQ(back->name, QStringLiteral("named"));
    EXPECT_EQ(back->mesh.vertices.size(), 9u);
    EXPECT_EQ(MeshesManager::addOrGet(makeCube(5.0f), QStringLiteral("other"), id), back);
    EXPECT_EQ(back->name, QStringLiteral("named"));
    EXPECT_EQ(MeshesManager::meshes().size(), 1u);
}

TEST_F(MeshStore, PurgeKeepsTheListedAndTheEmptyEntry)
{
    const Mesh3D a = makeCube(2.0f);
    const Mesh3D b = makeCube(3.0f);
    MeshData3D* kept = MeshesManager::addOrGet(Mesh3D(a), QStringLiteral("a"), digestOf(a));
    ASSERT_NE(MeshesManager::addOrGet(Mesh3D(b), QStringLiteral("b"), digestOf(b)), nullptr);
    ASSERT_EQ(MeshesManager::meshes().size(), 2u);

    MeshesManager::purgeUnused({digestOf(a), "abcdef0123456789"});
    ASSERT_EQ(MeshesManager::meshes().size(), 1u);
    EXPECT_EQ(&MeshesManager::meshes().front(), kept);
    EXPECT_EQ(kept->name, QStringLiteral("a"));
    EXPECT_EQ(MeshesManager::findMesh(digestOf(b)), nullptr);

    MeshesManager::purgeUnused({});
    EXPECT_TRUE(MeshesManager::meshes().empty());
    EXPECT_EQ(MeshesManager::findMesh("abcdef0123456789"), MeshesManager::emptyMesh());
    // The cache files stay.
    EXPECT_TRUE(QFileInfo::exists(cachePath(digestOf(a))));
    EXPECT_TRUE(QFileInfo::exists(cachePath(digestOf(b))));
}

TEST_F(MeshStore, EmptyGeometryIsNeverStored)
{
    MeshData3D empty;
    empty.id = kUnknownId;
    empty.name = QStringLiteral("kept");
    EXPECT_EQ(MeshesManager::addMesh(std::move(empty)), nullptr);
    EXPECT_EQ(empty.name, QStringLiteral("kept"));
    EXPECT_EQ(MeshesManager::addOrGet(Mesh3D(), QStringLiteral("x"), kUnknownId), nullptr);
    Mesh3D pointsOnly = makeCube(2.0f);
    pointsOnly.faces.clear();
    EXPECT_EQ(MeshesManager::addOrGet(std::move(pointsOnly), QStringLiteral("x"), kUnknownId), nullptr);
    EXPECT_TRUE(MeshesManager::meshes().empty());
    EXPECT_FALSE(QFileInfo::exists(cachePath(kUnknownId)));
}

TEST_F(MeshStore, AddingWritesTheCacheFileOnce)
{
    const Mesh3D cube = makeCube(2.0f);
    const std::string id = digestOf(cube);
    MeshData3D entry;
    entry.mesh = cube;
    entry.id = id;
    MeshData3D* stored = MeshesManager::addMesh(std::move(entry));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(entry.kind(), 0);
    EXPECT_TRUE(entry.id.empty());
    std::string blob;
    stored->mesh.toBlob(blob);
    EXPECT_EQ(cachedBlob(id), QByteArray::fromStdString(blob));

    // A file of the written size is taken as written.
    const QByteArray same(int(gf_fileSize(cachePath(id))), 'x');
    writeAll(cachePath(id), same);
    MeshData3D twin;
    twin.mesh = cube;
    twin.id = id;
    ASSERT_NE(MeshesManager::addMesh(std::move(twin)), nullptr);
    EXPECT_EQ(readAll(cachePath(id)), same);
}

TEST_F(MeshStore, SliceEntryIsStoredAndCachedAsLayers)
{
    MeshData3D entry;
    entry.layers = squareStack({0.5f, 1.0f, 1.5f}, 0.5f);
    std::string blob;
    entry.layers.toBlob(blob);
    entry.id = gf_md5Hex(blob.data(), blob.size()).toStdString();
    entry.name = QStringLiteral("stack.cli");
    const std::string id = entry.id;
    MeshData3D* stored = MeshesManager::addMesh(std::move(entry));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->kind(), 2);
    EXPECT_EQ(stored->mesh.faces.size(), 12u);
    // The analysis refreshed the polyline boxes before the cache file was written.
    stored->layers.toBlob(blob);
    EXPECT_EQ(cachedBlob(id), QByteArray::fromStdString(blob));

    MeshesManager::purgeUnused({});
    MeshData3D* back = MeshesManager::findOrLoad(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind(), 2);
    EXPECT_EQ(back->layers.layers.size(), 3u);
    EXPECT_FLOAT_EQ(back->layers.thickness, 0.5f);
    EXPECT_EQ(back->layers.step, 1);
    EXPECT_EQ(back->mesh.faces.size(), 12u);
    EXPECT_TRUE(back->name.isEmpty());
}

TEST_F(MeshStore, NewEntriesStartWithoutLayerThickness)
{
    MeshData3D fresh;
    EXPECT_EQ(fresh.layers.thickness, 0.0f);
    EXPECT_EQ(fresh.layers.step, 1);
    EXPECT_EQ(fresh.layers.flag, 0);
    EXPECT_EQ(fresh.meshType, 7);
    EXPECT_GT(fresh.mesh.box.x0, fresh.mesh.box.x1);
    const Mesh3D cube = makeCube(2.0f);
    MeshData3D* stored = MeshesManager::addOrGet(Mesh3D(cube), QStringLiteral("c"), digestOf(cube));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->layers.thickness, 0.0f);
}

TEST_F(MeshStore, RepairSurvivesPurgeAndReload)
{
    const Mesh3D broken = cubeWithHole();
    const std::string id = digestOf(broken);
    MeshData3D* entry = MeshesManager::addOrGet(Mesh3D(broken), QStringLiteral("holed"), id);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->check.openEdges, 3);
    ASSERT_EQ(entry->meshType, 0);
    const QByteArray unrepaired = readAll(cachePath(id));

    MeshData3D* repaired = MeshesManager::repairMesh(entry);
    ASSERT_NE(repaired, nullptr);
    ASSERT_NE(repaired, entry);
    EXPECT_EQ(repaired->id, digestOf(repaired->mesh));
    EXPECT_EQ(repaired->name, QStringLiteral("holed"));
    EXPECT_EQ(repaired->check.openEdges, 0);
    EXPECT_EQ(repaired->check.openFlag, 0);
    EXPECT_EQ(repaired->meshType, 7);
    EXPECT_NEAR(repaired->mesh.signedVolume(), 8.0, 1e-4);
    // The unrepaired entry and its cache file still hold what their id names.
    EXPECT_EQ(entry->check.openEdges, 3);
    EXPECT_EQ(readAll(cachePath(id)), unrepaired);
    std::string bytes;
    repaired->mesh.toBlob(bytes);
    const std::string repairedId = repaired->id;
    const size_t faces = repaired->mesh.faces.size();
    EXPECT_EQ(cachedBlob(repairedId), QByteArray::fromStdString(bytes));

    MeshesManager::purgeUnused({});
    MeshData3D* back = MeshesManager::findOrLoad(repairedId);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->check.openEdges, 0);
    EXPECT_EQ(back->meshType, 7);
    EXPECT_EQ(back->mesh.faces.size(), faces);
    EXPECT_NEAR(back->mesh.signedVolume(), 8.0, 1e-4);
    // Repairing again what is repaired already gives the same entry.
    EXPECT_EQ(MeshesManager::repairMesh(back), back);
}

// A cube and an inside-out copy of it cancel to nothing: the entry keeps its mesh, and one error
// line names it and says why.
TEST_F(MeshStore, RepairThatLeavesNoSolidKeepsTheMeshAndSaysWhy)
{
    Mesh3D cancelled = makeCube(2.0f);
    Mesh3D inverted = makeCube(2.0f);
    inverted.flipFaces();
    cancelled.append(inverted);
    MeshData3D* entry = MeshesManager::addOrGet(Mesh3D(cancelled), QStringLiteral("cancel"), digestOf(cancelled));
    ASSERT_NE(entry, nullptr);
    const std::string before = digestOf(entry->mesh);
    QSignalSpy errors(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
    EXPECT_FALSE(MeshesManager::repairMesh(entry));
    EXPECT_EQ(digestOf(entry->mesh), before);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_TRUE(errors.at(0).at(1).toBool());
    EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("零件修复失败，保留原来的网格：cancel") +
                                                 gf_bracketed(MeshesManager::repairFailureText(bvk::RepairFailure::Emptied)));
}

// Three boxes about one centre, each facing outward as an exporter that ignores turns writes them:
// the repair keeps a hollow box with a box loose in its cavity, and its line says that it turned
// the cavity's wall inside out and kept the cavity.
TEST_F(MeshStore, RepairSaysItTurnedAShellAndKeptACavity)
{
    Mesh3D nested;
    for (float half : {5.0f, 3.0f, 1.0f}) {
        Mesh3D box = makeCube(2.0f * half);
        for (Mesh3D::Vertex& v : box.vertices)
            v.position = {v.position.x - half, v.position.y - half, v.position.z - half};
        nested.append(box);
    }
    MeshData3D* entry = MeshesManager::addOrGet(Mesh3D(nested), QStringLiteral("nested"), digestOf(nested));
    ASSERT_NE(entry, nullptr);
    QSignalSpy messages(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
    ASSERT_NE(MeshesManager::repairMesh(entry), nullptr);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_FALSE(messages.at(0).at(1).toBool());
    EXPECT_EQ(messages.at(0).at(0).toString(),
              QStringLiteral("零件已修复：nested") + gf_bracketed(QStringLiteral("1个壳体被翻转；保留了1个空腔")));
}

TEST_F(MeshStore, RepairRefusesWhatIsNotListed)
{
    MeshData3D outside;
    outside.mesh = cubeWithHole();
    EXPECT_FALSE(MeshesManager::repairMesh(&outside));
    EXPECT_EQ(outside.mesh.faces.size(), 11u);
    EXPECT_FALSE(MeshesManager::repairMesh(MeshesManager::emptyMesh()));
    EXPECT_FALSE(MeshesManager::repairMesh(nullptr));
}

TEST_F(MeshStore, TableRoundTrip)
{
    const Mesh3D cube = makeCube(2.0f);
    const std::string meshId = digestOf(cube);
    ASSERT_NE(MeshesManager::addOrGet(Mesh3D(cube), QString::fromUtf8("ab.stl"), meshId), nullptr);
    MeshData3D slices;
    slices.layers = squareStack({0.5f, 1.0f}, 0.5f);
    slices.id = kUnknownId;
    slices.name = QString::fromUtf8("切片");
    ASSERT_NE(MeshesManager::addMesh(std::move(slices)), nullptr);

    const QString db = path("layout.lyf");
    ASSERT_TRUE(MeshesManager::saveMeshes(db));

    // Without cache files every entry comes from its row, name included; a row whose id is not
    // the digest of its blob is stored under that digest.
    MeshesManager::purgeUnused({});
    clearCache();
    std::map<std::string, std::string> renamed;
    ASSERT_TRUE(MeshesManager::loadMeshes(db, &renamed));
    ASSERT_EQ(MeshesManager::meshes().size(), 2u);
    MeshData3D* mesh = MeshesManager::findMesh(meshId);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->name, QStringLiteral("ab.stl"));
    EXPECT_EQ(mesh->kind(), 3);
    EXPECT_EQ(mesh->mesh.faces.size(), 12u);
    EXPECT_EQ(MeshesManager::findMesh(kUnknownId), nullptr);
    ASSERT_EQ(renamed.size(), 1u);
    const std::string stackId = renamed[kUnknownId];
    MeshData3D* stack = MeshesManager::findMesh(stackId);
    ASSERT_NE(stack, nullptr);
    std::string stackBlob;
    stack->toBlob(stackBlob);
    EXPECT_EQ(stackId, gf_md5Hex(stackBlob.data(), stackBlob.size()).toStdString());
    EXPECT_EQ(stack->name, QString::fromUtf8("切片"));
    EXPECT_EQ(stack->kind(), 2);
    EXPECT_EQ(stack->layers.layers.size(), 2u);
    EXPECT_FLOAT_EQ(stack->layers.thickness, 0.5f);
    // and their cache files are written again.
    EXPECT_TRUE(QFileInfo::exists(cachePath(meshId)));
    EXPECT_TRUE(QFileInfo::exists(cachePath(stackId)));
    EXPECT_FALSE(QFileInfo::exists(cachePath(kUnknownId)));

    // Stored entries are kept as they are; cached ones are preferred to the rows.
    mesh->name = QStringLiteral("renamed");
    MeshesManager::purgeUnused({meshId});
    ASSERT_TRUE(MeshesManager::loadMeshes(db));
    EXPECT_EQ(MeshesManager::findMesh(meshId), mesh);
    EXPECT_EQ(mesh->name, QStringLiteral("renamed"));
    ASSERT_NE(MeshesManager::findMesh(stackId), nullptr);
    EXPECT_TRUE(MeshesManager::findMesh(stackId)->name.isEmpty());
    EXPECT_EQ(MeshesManager::meshes().size(), 2u);

    // Saving replaces the rows: one entry left, one row left.
    MeshesManager::purgeUnused({meshId});
    ASSERT_TRUE(MeshesManager::saveMeshes(db));
    SqliteTable table;
    MeshesManager::describeTable(table);
    ASSERT_TRUE(table.open(db));
    ASSERT_TRUE(table.selectAll());
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows.front()[0], meshId);
}

TEST_F(MeshStore, BadRowsAreSkipped)
{
    const QString db = path("bad.lyf");
    const Mesh3D cube = makeCube(2.0f);
    std::string good;
    cube.toBlob(good);
    const std::string goodId = digestOf(cube);
    {
        SqliteTable table;
        MeshesManager::describeTable(table);
        ASSERT_TRUE(table.open(db));
        const std::vector<std::vector<std::string>> rows = {
            {"../../../0123456789abcdef01234567", "dim=3\nname=97\n", good},
            {"0123456789ABCDEF0123456789ABCDEF", "dim=3\nname=97\n", good},
            {kUnknownId, "dim=3\nname=97\n", "garbage"},
            {"abcdef0123456789", "dim=3\nname=97\n", good},
            {goodId, "dim=3\nname=98\n", good},
        };
        for (const auto& r : rows)
            table.appendRow() = r;
        ASSERT_TRUE(table.writeRows(true));
    }
    QSignalSpy messages(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
    ASSERT_TRUE(MeshesManager::loadMeshes(db));
    ASSERT_EQ(MeshesManager::meshes().size(), 1u);
    EXPECT_EQ(MeshesManager::meshes().front().id, goodId);
    EXPECT_EQ(MeshesManager::meshes().front().name, QStringLiteral("b"));
    // The user learns of the rows passed over, by reason, in one line; the empty mesh's row is
    // no refusal.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(),
              QStringLiteral("布局中有2个网格的编号无效，未读取；布局中有1个网格的数据已损坏或不完整，未读取"));
    EXPECT_TRUE(messages.at(0).at(1).toBool());
    EXPECT_EQ(MeshesManager::emptyMesh()->kind(), 0);
    EXPECT_EQ(cacheFiles(), QStringList{QString::fromStdString(goodId) + QStringLiteral(".3d")});

    // A database without the table loads nothing and is not an error; one that does not open is.
    const QString other = path("other.lyf");
    {
        SqliteTable table;
        table.tableName = "Other";
        table.addColumn(4, "id");
        ASSERT_TRUE(table.open(other));
        table.appendRow() = {"x"};
        ASSERT_TRUE(table.writeRows(true));
    }
    EXPECT_TRUE(MeshesManager::loadMeshes(other));
    EXPECT_EQ(messages.count(), 1);
    EXPECT_FALSE(MeshesManager::loadMeshes(QString()));
    EXPECT_FALSE(MeshesManager::saveMeshes(QString()));
    EXPECT_FALSE(MeshesManager::loadMeshes(path("no/such/folder/x.lyf")));
}

// Layout files from elsewhere whose mesh or part table is a recursive view: counting or reading
// it would never end. They are refused at once, and nothing is stored.
TEST_F(MeshStore, LayoutFilesWithViewsAreRefusedAtOnce)
{
    const std::string rows = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) ";
    const struct {
        const char* name;
        std::string sql;
    } cases[] = {
        {"meshes.lyf", "CREATE VIEW MeshV220218 AS " + rows +
                           "SELECT printf('%032x', x) AS id, 'dim=3' AS config, x'00' AS data FROM c;"},
        {"parts.lyf", "CREATE TABLE MeshV220218(id TEXT, config TEXT, data BLOB); CREATE VIEW PartV220224 AS " + rows +
                          "SELECT x AS id, 'dim=3' AS config FROM c;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString db = path(c.name);
        runSqlite(db, QString::fromStdString(c.sql));
        EXPECT_FALSE(MeshesManager::loadMeshes(db));
        bvk::PartMap map;
        EXPECT_FALSE(bvk::PartsManager::loadLayoutInto(map, db, true, false));
        EXPECT_TRUE(map.empty());
        EXPECT_TRUE(MeshesManager::meshes().empty());
        EXPECT_TRUE(cacheFiles().isEmpty());
    }
}

TEST_F(MeshStore, Sqlite3ProgramReadsTheTable)
{
    const std::string id = writeCubeFile("ab.stl");
    ASSERT_NE(MeshesManager::loadMeshFile(path("ab.stl")), nullptr);
    MeshData3D slices;
    slices.layers = squareStack({0.5f, 1.0f}, 0.5f);
    slices.id = kUnknownId;
    ASSERT_NE(MeshesManager::addMesh(std::move(slices)), nullptr);
    const QString db = path("layout.lyf");
    ASSERT_TRUE(MeshesManager::saveMeshes(db));

    const QString schema = QString::fromUtf8(runSqlite(db, QStringLiteral(".schema MeshV220218"))).simplified();
    EXPECT_TRUE(schema.contains(QRegularExpression(
        QStringLiteral(R"(^CREATE TABLE MeshV220218\s*\(\s*\[id\]\s*TEXT\s*,\s*\[config\]\s*TEXT\s*,\s*\[data\]\s*BLOB\s*\);$)"))))
        << schema.toStdString();

    for (const std::string& rowId : {id, kUnknownId}) {
        SCOPED_TRACE(rowId);
        const QString out = path("blob.bin");
        QFile::remove(out);
        runSqlite(db, QStringLiteral("SELECT writefile('%1', data) FROM MeshV220218 WHERE id='%2';")
                          .arg(out, QString::fromStdString(rowId)));
        const QByteArray written = readAll(out);
        EXPECT_FALSE(written.isEmpty());
        EXPECT_EQ(written, cachedBlob(rowId));
    }
    EXPECT_EQ(runSqlite(db, QStringLiteral("SELECT config FROM MeshV220218 WHERE id='%1';")
                                .arg(QString::fromStdString(id))),
              QByteArray("dim=3\nname=97,98,46,115,116,108\n\n"));
}
