// Layouts crafted to stall or exhaust a read: many mesh rows, a blob of millions of copies of
// one facet, a part table of thousands of columns. In the optimised pass too (the layout read
// of the program is optimised).

#include "bench/ProcessMemory.h"
#include "foundation/PathHelpers.h"
#include "foundation/SqliteTable.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "formats/FileXD_Interface.h"
#include "geometry/MeshBlob.h"
#include "tests/scene/PartFixtures.h"

#include <QSignalSpy>

#include <chrono>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

using bvk::Mesh3D;
using bvk::MeshData3D;
using bvk::MeshesManager;
using bvk::Part3D;
using bvk::PartsManager;

namespace {

using HostileLayout = PartStoreTest;

// A file digest that is no mesh's digest.
const std::string kUnknownId = "0123456789abcdef0123456789abcdef";

std::string meshId(const bvk::Mesh3D& mesh)
{
    std::string id;
    mesh.md5Hex(id);
    return id;
}

// The mesh blob of copies of one facet.
std::string copiesBlob(uint32_t copies)
{
    Mesh3D one = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    one.updateBox();
    std::string blob;
    one.toBlob(blob);
    blob.reserve(blob.size() + 12 * size_t(copies - 1));
    const std::string face = blob.substr(blob.size() - 12);
    for (uint32_t i = 1; i < copies; ++i)
        blob += face;
    ByteWriter(&blob[0], blob.size(), 1 + 24 + 4 + 36).write(copies);
    return blob;
}

// A free memory of 1 MB, as on a machine with little free.
quint64 littleMemory()
{
    return quint64(1) << 20;
}

// Memory taken by something else while a layout is read, and a read that breaks off: the
// question for the free memory before a large row throws.
quint64 memoryTaken()
{
    throw std::bad_alloc();
}

quint64 readBrokenOff()
{
    throw std::runtime_error("broken off");
}

} // namespace

// A layout of many mesh rows is read in one pass (each id looked up over the whole table took
// minutes at 100,000 rows); rows whose blob is no mesh are passed over, the rows that are
// meshes load, and the first row of an id is the one taken.
TEST_F(HostileLayout, ManyMeshRowsAreReadInOnePass)
{
    const QString db = path("rows.lyf");
    const bvk::Mesh3D cube = makeCube(2.0f);
    const bvk::Mesh3D other = makeCube(3.0f);
    {
        SqliteTable table;
        MeshesManager::describeTable(table);
        for (int i = 0; i < 30000; ++i) {
            SqliteRow& row = table.appendRow();
            char id[33];
            std::snprintf(id, sizeof(id), "%032x", i);
            row[0] = id;
            row[1] = "name=x";
            row[2] = "not a mesh blob";
        }
        for (const bvk::Mesh3D* m : {&cube, &other}) {
            MeshData3D entry;
            entry.mesh = *m;
            entry.id = meshId(cube); // the second row repeats the first one's id
            entry.writeRow(table.appendRow());
        }
        ASSERT_TRUE(table.open(db));
        ASSERT_TRUE(table.writeRows(true));
    }
    QSignalSpy messages(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(MeshesManager::loadMeshes(db));
    // A guard against a hang, not a speed test (bench/hostile_bench.cpp reads a million rows).
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 60.0);
    ASSERT_EQ(MeshesManager::meshes().size(), 1u);
    const MeshData3D* taken = MeshesManager::findMesh(meshId(cube));
    ASSERT_NE(taken, nullptr);
    EXPECT_FLOAT_EQ(taken->mesh.box.x1 - taken->mesh.box.x0, 2.0f);
    // The rows passed over are told in one line, not one each.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("布局中有30000个网格的数据已损坏或不完整，未读取"));
}

// A layout row whose blob is millions of copies of one facet: every copy shares its edges
// with all the others at three vertices of all faces. It loads as stored, each copy linked to
// the first other one, in memory a small multiple of the file (nine times once, then in the
// edge linking), also when the cache file of the row's id holds the same mesh (as when a saved
// layout of an imported file is opened again: a second mesh built from the cache file beside
// the row's took ten times). A guard against a blow-up, judged without a sanitizer, whose shadow
// memory (and AddressSanitizer's quarantine) would be most of the figure; bench/hostile_bench.cpp
// measures time and memory.
TEST_F(HostileLayout, LayoutBlobOfCopiesLoadsInBoundedMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const uint32_t copies = 200000;
    const bool measure = false;
#else
    const uint32_t copies = 3000000;
    const bool measure = true;
#endif
    const QString db = path("copies.lyf");
    {
        SqliteTable table;
        MeshesManager::describeTable(table);
        ASSERT_TRUE(table.open(db));
        SqliteRow& row = table.appendRow();
        row = {kUnknownId, "name=copies.stl", copiesBlob(copies)};
        ASSERT_TRUE(table.writeRows(true));
    }
    const double fileMb = double(gf_fileSize(db)) / 1048576.0;
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "not cached");
        MeshesManager::purgeUnused({});
        clearCache();
        if (cached) {
            const std::string blob = copiesBlob(copies);
            ASSERT_TRUE(gf_saveBlobFile(kUnknownId, blob.size(), true, [&blob](const BlobPieceFn& take) {
                return take(blob.data(), blob.size());
            }));
        }
        const double before = gf_statusMb("VmRSS:");
        gf_resetPeakMemory();
        ASSERT_TRUE(MeshesManager::loadMeshes(db));
        const double grown = gf_statusMb("VmHWM:") - before;
        ASSERT_EQ(MeshesManager::meshes().size(), 1u);
        // The cache file's entry when it holds the row's content, else the row's own digest.
        EXPECT_EQ(MeshesManager::meshes().front().id == kUnknownId, cached);
        const Mesh3D& loaded = MeshesManager::meshes().front().mesh;
        ASSERT_EQ(loaded.faces.size(), size_t(copies));
        for (uint32_t f : {0u, 1u, copies / 2, copies - 1}) {
            for (int j = 0; j < 3; ++j) {
                EXPECT_EQ(loaded.faces[f].corners[j], uint32_t(j));
                EXPECT_EQ(loaded.faces[f].edges[j].neighbour, f == 0 ? 1 : 0);
            }
        }
        // The mesh itself is five times the file (48 bytes a face and 12 in the vertices' face
        // lists, against 12 in the blob).
        if (measure) {
            EXPECT_LT(grown, 32.0 + 6.5 * fileMb) << fileMb << " MB file";
        }
    }
}

// A mesh row whose mesh the free memory cannot hold is refused before it is built, with its
// size and name told to the user; the rows that fit load, and their parts with them.
TEST_F(HostileLayout, AMeshRowTheFreeMemoryCannotHoldIsRefusedBeforeItIsBuilt)
{
    const QString db = path("large.lyf");
    MeshData3D large;
    ASSERT_EQ(large.layers.loadBlob(large.mesh, copiesBlob(100000)), 3);
    large.name = QStringLiteral("large.stl");
    MeshData3D small;
    small.mesh = makeCube(2.0f);
    small.name = QStringLiteral("small.stl");
    {
        SqliteTable table;
        MeshesManager::describeTable(table);
        for (MeshData3D* entry : {&large, &small}) {
            entry->id = meshId(entry->mesh);
            entry->writeRow(table.appendRow());
        }
        ASSERT_TRUE(table.open(db));
        ASSERT_TRUE(table.writeRows(true));
    }
    QSignalSpy messages(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
    gf_setLoadMemorySource(&littleMemory);
    const bool loaded = MeshesManager::loadMeshes(db);
    gf_setLoadMemorySource(nullptr);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(MeshesManager::meshes().size(), 1u);
    EXPECT_EQ(MeshesManager::meshes().front().id, small.id);
    EXPECT_EQ(cacheFiles(), QStringList{QString::fromStdString(small.id) + QStringLiteral(".3d")});
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("布局中的网格过大（1.1MB），可用内存不足以读取：large.stl"));
    EXPECT_TRUE(messages.at(0).at(1).toBool());

    // With the memory it needs, the same row loads.
    ASSERT_TRUE(MeshesManager::loadMeshes(db));
    EXPECT_EQ(MeshesManager::meshes().size(), 2u);
    EXPECT_NE(MeshesManager::findMesh(large.id), nullptr);
    EXPECT_EQ(messages.count(), 1);
}

// A part table of 2,000 columns is refused before its rows are read (each row once took 2,000
// texts in memory, 30 times the file, and aborted the program).
TEST_F(HostileLayout, APartTableOfOtherColumnsIsRefusedBeforeItsRowsAreRead)
{
    const QString db = path("wide.lyf");
    {
        SqliteTable table;
        table.tableName = PartsManager::kPartTableName;
        for (int c = 0; c < 2000; ++c)
            table.addColumn(c == 0 ? 0 : 1, "c" + std::to_string(c));
        for (int i = 0; i < 200; ++i) {
            SqliteRow& row = table.appendRow();
            row[0] = std::to_string(10001 + i);
            for (size_t c = 1; c < row.size(); ++c)
                row[c] = "1";
        }
        ASSERT_TRUE(table.open(db));
        ASSERT_TRUE(table.writeRows(true));
    }
    bvk::PartMap map;
    map.emplace(uint16_t(1), Part3D(1));
    EXPECT_FALSE(PartsManager::loadLayoutInto(map, db, false, false));
    EXPECT_TRUE(map.empty());
    // Opened by the user, the file is refused with its cause (it once said nothing).
    QSignalSpy messages(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
    EXPECT_FALSE(PartsManager::mergeLayout(db));
    EXPECT_TRUE(PartsManager::parts().empty());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), QString::fromUtf8("[ wide.lyf ] 导入失败：文件数据已损坏或不完整"));
}

// A throw in the middle of a layout read (the free memory taken by something else, or a read
// that breaks off) once ended the program. The read is refused with its cause told to the
// user, and the layout and the mesh store are as they were: the row read before the throw
// leaves with the file. With the memory it needs, the same file loads.
TEST_F(HostileLayout, AReadThatThrowsIsRefusedAndLeavesTheLayoutAsItWas)
{
    const QString db = path("crafted.lyf");
    {
        Part3D* small = cubePart(2.0f, 0.0f, "small.stl");
        MeshData3D large;
        ASSERT_EQ(large.layers.loadBlob(large.mesh, copiesBlob(100000)), 3);
        large.id = meshId(large.mesh);
        large.name = QStringLiteral("large.stl");
        Part3D* big = PartsManager::createPart(MeshesManager::addMesh(std::move(large)), QString());
        ASSERT_TRUE(small && big);
        // The small mesh's row comes first and is stored before the large one is met.
        ASSERT_EQ(MeshesManager::meshes().front().id, small->mesh);
        ASSERT_TRUE(PartsManager::saveLayout(db, true));
    }
    PartsManager::parts().clear();
    MeshesManager::purgeUnused({});
    clearCache();
    const Part3D* mine = cubePart(5.0f, 40.0f, "mine.stl");
    ASSERT_NE(mine, nullptr);
    const uint16_t mineId = mine->id;
    const MeshData3D* mineMesh = mine->entry;

    const QString memoryText = QStringLiteral("[ crafted.lyf ] 导入失败：文件过大（%1），可用内存不足以读取")
                                   .arg(gf_byteSizeText(quint64(gf_fileSize(db)), 1));
    const struct {
        const char* name;
        LoadMemorySource source;
        QString message;
    } cases[] = {
        {"memory taken", &memoryTaken, memoryText},
        {"broken off", &readBrokenOff, QStringLiteral("[ crafted.lyf ] 导入失败：文件数据已损坏或不完整")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy messages(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
        gf_setLoadMemorySource(c.source);
        const bool merged = PartsManager::mergeLayout(db);
        bvk::PartMap map;
        map.emplace(uint16_t(1), Part3D(1));
        const bool read = PartsManager::loadLayoutInto(map, db, true, false);
        gf_setLoadMemorySource(nullptr);
        EXPECT_FALSE(merged);
        EXPECT_FALSE(read);
        EXPECT_TRUE(map.empty());
        ASSERT_EQ(PartsManager::parts().size(), 1u);
        EXPECT_EQ(PartsManager::parts().begin()->first, mineId);
        EXPECT_EQ(PartsManager::parts().begin()->second.entry, mineMesh);
        ASSERT_EQ(MeshesManager::meshes().size(), 1u);
        EXPECT_EQ(&MeshesManager::meshes().front(), mineMesh);
        EXPECT_EQ(MeshesManager::findMesh(meshId(makeCube(2.0f))), nullptr);
        ASSERT_EQ(messages.count(), 2);
        for (const QList<QVariant>& m : messages) {
            EXPECT_EQ(m.at(0).toString(), c.message);
            EXPECT_TRUE(m.at(1).toBool());
        }
    }

    ASSERT_TRUE(PartsManager::mergeLayout(db));
    EXPECT_EQ(PartsManager::parts().size(), 3u);
    EXPECT_EQ(MeshesManager::meshes().size(), 3u);
}
