// Layouts crafted to stall or exhaust a read: many mesh rows, a part table of thousands of
// columns. In the optimised pass too (the layout read of the program is optimised).

#include "foundation/SqliteTable.h"
#include "tests/scene/PartFixtures.h"

#include <chrono>
#include <cstdio>
#include <string>

using bvk::MeshData3D;
using bvk::MeshesManager;
using bvk::Part3D;
using bvk::PartsManager;

namespace {

using HostileLayout = PartStoreTest;

std::string meshId(const bvk::Mesh3D& mesh)
{
    std::string id;
    mesh.md5Hex(id);
    return id;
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
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(MeshesManager::loadMeshes(db));
    // A guard against a hang, not a speed test (bench/hostile_bench.cpp reads a million rows).
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 60.0);
    ASSERT_EQ(MeshesManager::meshes().size(), 1u);
    const MeshData3D* taken = MeshesManager::findMesh(meshId(cube));
    ASSERT_NE(taken, nullptr);
    EXPECT_FLOAT_EQ(taken->mesh.box.x1 - taken->mesh.box.x0, 2.0f);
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
}
