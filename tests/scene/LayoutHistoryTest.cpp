// Layout databases (the part table beside the mesh table), merging them into the layout, the undo
// history with its index file, and restoring the layout of a run that was killed.

#include "foundation/PathHelpers.h"
#include "foundation/SqliteTable.h"
#include "foundation/TaskRunners.h"
#include "geometry/Math3D.h"
#include "tests/scene/PartFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>

#include <cstdio>

using bvk::MeshData3D;
using bvk::MeshesManager;
using bvk::Part3D;
using bvk::PartMap;
using bvk::PartsManager;

namespace {

const std::string kUnknownId = "0123456789abcdef0123456789abcdef";
const char* const kChildVariable = "LAM_RECOVERY_CHILD_BUFFER";

class History : public PartStoreTest
{
protected:
    void SetUp() override
    {
        PartStoreTest::SetUp();
        PartsManager::forgetHistory();
    }
    void TearDown() override
    {
        PartsManager::forgetHistory();
        PartStoreTest::TearDown();
    }
    QString snapshot(int n) const { return bufferDir() + QStringLiteral("/part/%1.3d").arg(n); }
    QString indexFile() const { return bufferDir() + QStringLiteral("/part/history.log"); }
    // Three snapshots of one cube at x = 0, 10 and 20.
    Part3D* recordThree()
    {
        Part3D* part = cubePart(2.0f);
        for (int i = 0; i < 3; ++i) {
            if (i)
                PartsManager::translatePart(part->id, {10, 0, 0});
            EXPECT_TRUE(PartsManager::recordHistory(false));
        }
        return part;
    }
};

using Layout = History;

// The index file as its byte layout describes it, built field by field.
QByteArray indexBytes(const QString& current, int32_t index, const QStringList& paths)
{
    QByteArray out;
    const auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    const auto text = [&](const QString& s) {
        u32(uint32_t(s.size()));
        for (QChar c : s) {
            out.append(char(c.unicode() & 0xFF));
            out.append(char(c.unicode() >> 8));
        }
    };
    text(current);
    u32(uint32_t(index));
    u32(uint32_t(paths.size()));
    for (const QString& p : paths)
        text(p);
    return out;
}

std::string sqlite(const QString& file, const QString& command)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, command});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().simplified().toStdString();
}

float partX(uint16_t id)
{
    const Part3D* part = PartsManager::findPart(id);
    return part ? part->trfm[12] : -1.0f;
}

// Part rows written straight into a database, bypassing the store.
void writePartRows(const QString& path, const std::vector<SqliteRow>& rows)
{
    SqliteTable table;
    PartsManager::describeTable(table);
    ASSERT_TRUE(table.open(path));
    for (const SqliteRow& row : rows)
        table.appendRow() = row;
    ASSERT_TRUE(table.writeRows(true));
}

std::vector<uint16_t> layoutIds()
{
    std::vector<uint16_t> ids;
    for (const auto& p : PartsManager::parts())
        ids.push_back(p.first);
    return ids;
}

} // namespace

TEST_F(History, FirstSnapshotIsOneAndTheIndexFileHoldsItsBytes)
{
    cubePart(2.0f);
    ASSERT_TRUE(PartsManager::recordHistory(false));
    EXPECT_EQ(PartsManager::historyPaths(), QStringList{snapshot(1)});
    EXPECT_EQ(PartsManager::historyIndex(), 0);
    EXPECT_EQ(gf_historyIndexPath(), indexFile());
    EXPECT_EQ(readAll(indexFile()), indexBytes(snapshot(1), 0, {snapshot(1)}));
    // A snapshot holds the part table only; the meshes stay in the cache files.
    EXPECT_EQ(sqlite(snapshot(1), QStringLiteral(".tables")), "PartV220224");
    EXPECT_EQ(sqlite(snapshot(1), QStringLiteral("SELECT id FROM PartV220224")), "10001");

    ASSERT_TRUE(PartsManager::recordHistory(false));
    EXPECT_EQ(readAll(indexFile()), indexBytes(snapshot(2), 1, {snapshot(1), snapshot(2)}));
}

TEST_F(History, CanStepStaysInsideTheList)
{
    for (int step : {-1, 0, 1})
        EXPECT_FALSE(PartsManager::canStep(step));
    EXPECT_FALSE(PartsManager::stepHistory(0));
    recordThree();
    const struct {
        int step;
        bool can;
    } cases[] = {{-3, false}, {-2, true}, {-1, true}, {0, true}, {1, false}, {INT32_MIN, false}, {INT32_MAX, false}};
    for (const auto& c : cases)
        EXPECT_EQ(PartsManager::canStep(c.step), c.can) << c.step;
}

TEST_F(History, UndoTwiceThenRecordDropsTheRedoTail)
{
    const uint16_t id = recordThree()->id;
    ASSERT_TRUE(PartsManager::stepHistory(-1));
    EXPECT_EQ(partX(id), 10.0f);
    ASSERT_TRUE(PartsManager::stepHistory(-1));
    EXPECT_EQ(partX(id), 0.0f);
    EXPECT_EQ(PartsManager::historyIndex(), 0);
    ASSERT_TRUE(PartsManager::stepHistory(1));
    EXPECT_EQ(partX(id), 10.0f);
    ASSERT_TRUE(PartsManager::stepHistory(-1));
    // The restored records find their entries again.
    ASSERT_NE(PartsManager::findPart(id)->entry, nullptr);
    EXPECT_EQ(PartsManager::findPart(id)->entry, MeshesManager::findMesh(PartsManager::findPart(id)->mesh));

    PartsManager::translatePart(id, {0, 5, 0});
    ASSERT_TRUE(PartsManager::recordHistory(false));
    EXPECT_EQ(PartsManager::historyPaths(), (QStringList{snapshot(1), snapshot(4)}));
    EXPECT_EQ(PartsManager::historyIndex(), 1);
    EXPECT_FALSE(PartsManager::canStep(1));
    EXPECT_TRUE(QFile::exists(snapshot(3))); // dropped from the list, not deleted
    EXPECT_EQ(readAll(indexFile()), indexBytes(snapshot(4), 1, {snapshot(1), snapshot(4)}));
}

TEST_F(History, AMissingSnapshotKeepsTheLayoutAndTheIndex)
{
    const uint16_t id = recordThree()->id;
    ASSERT_TRUE(QFile::remove(snapshot(2)));
    EXPECT_FALSE(PartsManager::stepHistory(-1));
    EXPECT_EQ(PartsManager::historyIndex(), 2);
    EXPECT_EQ(partX(id), 20.0f);
    // The one before it is still reachable.
    ASSERT_TRUE(PartsManager::stepHistory(-2));
    EXPECT_EQ(partX(id), 0.0f);
    // A snapshot of an empty layout is an empty layout, not a failure.
    PartsManager::parts().clear();
    ASSERT_TRUE(PartsManager::recordHistory(true));
    ASSERT_TRUE(PartsManager::stepHistory(-1));
    EXPECT_EQ(partX(id), 0.0f);
    ASSERT_TRUE(PartsManager::stepHistory(1));
    EXPECT_TRUE(PartsManager::parts().empty());
    EXPECT_TRUE(MeshesManager::meshes().empty()); // the step purges meshes no part names
}

TEST_F(History, UndoGoesOnAfterTheBufferFolderChanged)
{
    const uint16_t id = recordThree()->id;
    const QString moved = path("moved/buffer");
    BufferSettings::instance().setDir(moved);
    EXPECT_EQ(gf_historyIndexPath(), moved + QStringLiteral("/part/history.log"));
    EXPECT_TRUE(QFile::exists(gf_historyIndexPath()));
    EXPECT_FALSE(QFile::exists(indexFile())); // the old folder offers no recovery any more

    // The next snapshot goes into the new folder; no mesh is left in memory.
    PartsManager::parts().clear();
    ASSERT_TRUE(PartsManager::recordHistory(true));
    EXPECT_EQ(PartsManager::historyPaths().last(), moved + QStringLiteral("/part/4.3d"));
    EXPECT_TRUE(QFile::exists(PartsManager::historyPaths().last()));
    EXPECT_TRUE(MeshesManager::meshes().empty());

    // Undo reads the earlier snapshot, whose mesh comes from the new folder's cache.
    ASSERT_TRUE(PartsManager::stepHistory(-1));
    EXPECT_EQ(partX(id), 20.0f);
    const Part3D* part = PartsManager::findPart(id);
    ASSERT_NE(part, nullptr);
    ASSERT_NE(part->entry, nullptr);
    EXPECT_EQ(part->entry->mesh.faces.size(), 12u);
    ASSERT_TRUE(PartsManager::stepHistory(1));
    EXPECT_TRUE(PartsManager::parts().empty());
}

TEST_F(History, ARecoveredHistoryGoesOnAfterItsHighestNumber)
{
    recordThree();
    PartsManager::stepHistory(-1);
    ASSERT_TRUE(PartsManager::recordHistory(false)); // list 1, 2, 4
    const std::string first = sqlite(snapshot(1), QStringLiteral("SELECT * FROM PartV220224"));
    PartsManager::forgetHistory();

    QString current = QStringLiteral("stale");
    PartsManager::loadHistory(current);
    EXPECT_EQ(current, snapshot(4));
    EXPECT_EQ(PartsManager::historyPaths(), (QStringList{snapshot(1), snapshot(2), snapshot(4)}));
    EXPECT_EQ(PartsManager::historyIndex(), 2);
    ASSERT_TRUE(PartsManager::stepHistory(-2));
    ASSERT_TRUE(PartsManager::recordHistory(false));
    EXPECT_EQ(PartsManager::historyPaths().last(), snapshot(5));
    EXPECT_EQ(sqlite(snapshot(1), QStringLiteral("SELECT * FROM PartV220224")), first);

    // Without the index file nothing changes.
    ASSERT_TRUE(QFile::remove(indexFile()));
    PartsManager::loadHistory(current);
    EXPECT_TRUE(current.isEmpty());
    EXPECT_EQ(PartsManager::historyPaths(), (QStringList{snapshot(1), snapshot(5)}));
    EXPECT_EQ(PartsManager::historyIndex(), 1);
}

TEST_F(History, ACutOffIndexFileKeepsItsCompleteEntries)
{
    const QStringList paths{snapshot(1), snapshot(2), snapshot(3)};
    const QByteArray whole = indexBytes(snapshot(3), 2, paths);
    const int header = 12 + 2 * snapshot(3).size();
    const int entry = 4 + 2 * snapshot(1).size();
    for (int size = 1; size <= whole.size(); ++size) {
        SCOPED_TRACE(size);
        PartsManager::forgetHistory();
        writeAll(indexFile(), whole.left(size));
        QString current;
        PartsManager::loadHistory(current);
        const int complete = size < header ? 0 : (size - header) / entry;
        EXPECT_EQ(PartsManager::historyPaths(), paths.mid(0, complete));
        EXPECT_EQ(current.isEmpty(), size < header - 8);
        EXPECT_EQ(PartsManager::historyIndex(), complete - 1);
        EXPECT_EQ(PartsManager::canStep(0), complete > 0);
    }
    // A count far past the data and an index past the list.
    PartsManager::forgetHistory();
    QByteArray huge = indexBytes(snapshot(7), 99, {snapshot(7), snapshot(9)});
    huge[header - 1] = char(0xFF);
    writeAll(indexFile(), huge);
    QString current;
    PartsManager::loadHistory(current);
    EXPECT_EQ(PartsManager::historyPaths(), (QStringList{snapshot(7), snapshot(9)}));
    EXPECT_EQ(PartsManager::historyIndex(), 0); // the entry of the current path
    cubePart(1.0f);
    ASSERT_TRUE(PartsManager::recordHistory(false));
    EXPECT_EQ(PartsManager::historyPaths(), (QStringList{snapshot(7), snapshot(10)}));
}

TEST_F(Layout, SaveThenMergeGivesBackIdsNamesTransformsAndSharedMeshes)
{
    Part3D* a = cubePart(2.0f, 0.0f, "a.stl");
    Part3D* b = PartsManager::createPart(a->entry, QStringLiteral("twin.stl"));
    Part3D* c = cubePart(3.0f, 5.0f, "c.stl");
    Part3D* group = PartsManager::createGroup(QStringLiteral("set"));
    group->attachChild(c);
    float m[16];
    gf_rotationZ(m, 0.5);
    PartsManager::transformPart(b->id, m);
    PartsManager::translatePart(c->id, {1, 2, 3});
    const PartMap before = PartsManager::parts();
    const std::string layout = "10001 10002 10003 10004";

    const QString file = path("plate.lyf");
    ASSERT_TRUE(PartsManager::saveLayout(file, true));
    EXPECT_EQ(sqlite(file, QStringLiteral(".tables")), "MeshV220218 PartV220224");
    EXPECT_EQ(sqlite(file, QStringLiteral("SELECT id FROM PartV220224")), layout);
    EXPECT_EQ(sqlite(file, QStringLiteral("SELECT count(*) FROM MeshV220218")), "2");
    EXPECT_TRUE(QDir(path("")).entryList({QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden).isEmpty());

    // The meshes must come from the file: store and cache emptied.
    PartsManager::parts().clear();
    MeshesManager::purgeUnused({});
    clearCache();
    ASSERT_TRUE(PartsManager::mergeLayout(file));
    ASSERT_EQ(PartsManager::parts().size(), before.size());
    for (const auto& p : before) {
        SCOPED_TRACE(p.first);
        const Part3D* got = PartsManager::findPart(p.first);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->name, p.second.name);
        EXPECT_EQ(got->mesh, p.second.mesh);
        EXPECT_EQ(got->root.id, p.second.root.id);
        EXPECT_EQ(got->childs, p.second.childs);
        // The row text keeps six digits.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(got->trfm[i], p.second.trfm[i], 1e-5);
        ASSERT_NE(got->entry, nullptr);
    }
    EXPECT_EQ(PartsManager::findPart(10001)->entry, PartsManager::findPart(10002)->entry);
    EXPECT_EQ(PartsManager::findPart(10001)->entry->mesh.vertices.size(), 8u);
    EXPECT_EQ(MeshesManager::meshes().size(), 2u);
}

TEST_F(Layout, MergingShiftsPastTheHighestIdAndKeepsParents)
{
    Part3D* top = cubePart(2.0f);
    top->attachChild(cubePart(1.0f));
    const QString file = path("pair.lyf");
    ASSERT_TRUE(PartsManager::saveLayout(file, true));

    // Into an empty layout the ids stay.
    PartsManager::parts().clear();
    ASSERT_TRUE(PartsManager::mergeLayout(file));
    EXPECT_EQ(layoutIds(), (std::vector<uint16_t>{10001, 10002}));

    const struct {
        uint16_t highest;
        uint16_t top; // the merged parent; its child follows
    } cases[] = {{10002, 20004}, {30000, 40002}, {55533, 65535}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.highest);
        PartsManager::parts().clear();
        PartsManager::parts().emplace(c.highest, Part3D(c.highest));
        if (c.top == 65535) {
            // 10002 + 55535 would wrap: the child takes the first free id instead.
            ASSERT_TRUE(PartsManager::mergeLayout(file));
            EXPECT_EQ(layoutIds(), (std::vector<uint16_t>{10001, c.highest, 65535}));
            EXPECT_EQ(PartsManager::findPart(65535)->childs, std::vector<uint16_t>{10001});
            EXPECT_EQ(PartsManager::findPart(10001)->root.id, 65535);
            continue;
        }
        ASSERT_TRUE(PartsManager::mergeLayout(file));
        EXPECT_EQ(layoutIds(), (std::vector<uint16_t>{c.highest, c.top, uint16_t(c.top + 1)}));
        EXPECT_EQ(PartsManager::findPart(c.top)->childs, std::vector<uint16_t>{uint16_t(c.top + 1)});
        EXPECT_EQ(PartsManager::findPart(c.top + 1)->root.id, c.top);
    }
}

TEST_F(Layout, MergingNeverWrapsOntoPartsAndRefusesWhenIdsRunOut)
{
    Part3D* top = cubePart(2.0f);
    top->attachChild(cubePart(1.0f));
    // A link to a part the file does not hold must not land on a layout part after the shift.
    top->childs.push_back(10500);
    const QString file = path("pair.lyf");
    ASSERT_TRUE(PartsManager::saveLayout(file, true));

    PartsManager::parts().clear();
    for (uint32_t id = 10001; id <= 65535; ++id) {
        if (id != 10200 && id != 10500)
            PartsManager::parts().emplace(uint16_t(id), Part3D(uint16_t(id)));
    }
    const size_t full = PartsManager::parts().size();
    ASSERT_TRUE(PartsManager::mergeLayout(file));
    EXPECT_EQ(PartsManager::parts().size(), full + 2);
    EXPECT_EQ(PartsManager::findPart(10200)->childs, std::vector<uint16_t>{10500});
    EXPECT_EQ(PartsManager::findPart(10500)->root.id, 10200);
    EXPECT_TRUE(PartsManager::findPart(10200)->entry != nullptr);
    EXPECT_TRUE(PartsManager::findPart(65535)->childs.empty());

    // One free id for two parts: refused with the cause told, nothing changed.
    PartsManager::parts().erase(10300);
    const PartMap before = PartsManager::parts();
    const size_t meshes = MeshesManager::meshes().size();
    QSignalSpy messages(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
    EXPECT_FALSE(PartsManager::mergeLayout(file));
    EXPECT_EQ(layoutIds().size(), before.size());
    EXPECT_EQ(PartsManager::parts().count(10300), 0u);
    EXPECT_EQ(MeshesManager::meshes().size(), meshes);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), QString::fromUtf8("[ pair.lyf ] 导入失败：零件数量已达上限"));
    EXPECT_TRUE(messages.at(0).at(1).toBool());
}

TEST_F(Layout, KeepMeshlessDecidesOverPartsWithoutTheirMesh)
{
    Part3D* cube = cubePart(2.0f);
    const QString file = path("rows.lyf");
    writePartRows(file, {{"10001", "dim=3\nmesh=" + cube->mesh},
                         {"10002", "dim=3\nmesh=" + kUnknownId},
                         {"10003", "dim=0\nmesh=abcdef0123456789"}});
    PartMap map;
    ASSERT_TRUE(PartsManager::loadLayoutInto(map, file, false, true));
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at(10002).entry, nullptr);
    EXPECT_EQ(map.at(10001).entry, nullptr); // not looked up either
    ASSERT_TRUE(PartsManager::loadLayoutInto(map, file, false, false));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(10001).entry, cube->entry);
    EXPECT_EQ(map.at(10003).entry, MeshesManager::emptyMesh());
    EXPECT_EQ(PartsManager::parts().size(), 1u); // a temporary map leaves the layout alone
}

// Part rows whose transform is no placement are passed over and counted on the message line;
// a stored box that is no box is taken from the mesh instead. A cube of 2 mm, moved 5 mm in x.
TEST_F(Layout, CraftedTransformsAndBoxesOfPartRows)
{
    Part3D* cube = cubePart(2.0f);
    const std::string mesh = "dim=3\nmesh=" + cube->mesh + "\n";
    const std::string moved = "trfm=1,0,0,0,0,1,0,0,0,0,1,0,5,0,0,1\n";
    const QString file = path("crafted.lyf");
    writePartRows(file, {{"10001", mesh + moved + "box=0,0,0,2,2,2\n"},
                         {"10002", mesh + "trfm=nan,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1\n"},
                         {"10003", mesh + "trfm=1e38,0,0,0,0,1e38,0,0,0,0,1e38,0,0,0,0,1\n"},
                         {"10004", mesh + "trfm=1,0,0,0,0,1,0,0,0,0,1,0,1e9,0,0,1\n"},
                         {"10005", mesh + "trfm=1,0,0,0,0,1,0,0,0,0,0,0,0,0,0,1\n"},
                         {"10006", mesh + moved + "box=9,9,9,-9,-9,-9\n"},
                         {"10007", mesh + moved + "box=nan,0,0,2,2,2\n"}});
    PartsManager::parts().clear();
    QSignalSpy messages(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
    ASSERT_TRUE(PartsManager::mergeLayout(file));
    EXPECT_EQ(layoutIds(), (std::vector<uint16_t>{10001, 10006, 10007}));
    // The stored box of a sound row stands as written; the others are the moved cube's.
    EXPECT_EQ(PartsManager::parts().at(10001).box.x0, 0.f);
    for (uint16_t id : {10006, 10007}) {
        const auto& box = PartsManager::parts().at(id).box;
        EXPECT_FLOAT_EQ(box.x0, 5.f) << id;
        EXPECT_FLOAT_EQ(box.x1, 7.f) << id;
        EXPECT_FLOAT_EQ(box.z1, 2.f) << id;
    }
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(),
              QString::fromUtf8("[ crafted.lyf ] 中有 4 个零件的位置变换无效（非有限数值、缩放或平移超出范围），未读取"));
    EXPECT_TRUE(messages.at(0).at(1).toBool());
}

// A refused merge names its cause on the message line (it once said nothing); the layout stays.
TEST_F(Layout, LoadFailuresEmptyTheMapAndCreateNothing)
{
    Part3D* cube = cubePart(2.0f);
    writeAll(path("junk.lyf"), QByteArray(4096, 'x'));
    writeAll(path("zero.lyf"), QByteArray());
    writePartRows(path("empty.lyf"), {});
    {
        SqliteTable other;
        MeshesManager::describeTable(other);
        ASSERT_TRUE(other.open(path("meshes.lyf")));
        ASSERT_TRUE(other.writeRows(true));
    }
    const QString notLayout = QString::fromUtf8("文件内容不是LYF格式");
    const struct {
        const char* name;
        bool ok;
        QString reason;
    } cases[] = {{"missing.lyf", false, QString::fromUtf8("文件无法读取")},
                 {"junk.lyf", false, notLayout},
                 {"zero.lyf", false, QString::fromUtf8("文件为空")},
                 {"meshes.lyf", false, notLayout},
                 {"empty.lyf", true, QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PartMap map;
        map.emplace(10001, *cube);
        QSignalSpy messages(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
        EXPECT_EQ(PartsManager::loadLayoutInto(map, path(c.name), true, false), c.ok);
        EXPECT_TRUE(map.empty());
        // Only the merge tells: undo steps and slice caches read files of their own.
        EXPECT_EQ(messages.count(), 0);
        EXPECT_EQ(PartsManager::mergeLayout(path(c.name)), c.ok);
        EXPECT_EQ(layoutIds(), std::vector<uint16_t>{10001});
        ASSERT_EQ(messages.count(), c.ok ? 0 : 1);
        if (!c.ok) {
            EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("[ %1 ] 导入失败：%2").arg(QLatin1String(c.name), c.reason));
            EXPECT_TRUE(messages.at(0).at(1).toBool());
        }
    }
    EXPECT_FALSE(QFile::exists(path("missing.lyf")));
    EXPECT_EQ(readAll(path("zero.lyf")), QByteArray());
}

TEST_F(Layout, AFailedSaveKeepsTheOldFileAndOtherTablesStay)
{
    cubePart(2.0f);
    // Part tables that do not take the rows, and a file that is not a database.
    ASSERT_EQ(sqlite(path("odd.lyf"), QStringLiteral("CREATE TABLE PartV220224(id INT, config TEXT, extra TEXT);")), "");
    writeAll(path("junk.lyf"), QByteArray(4096, 'x'));
    for (const char* name : {"odd.lyf", "junk.lyf"}) {
        SCOPED_TRACE(name);
        const QByteArray old = readAll(path(name));
        EXPECT_FALSE(PartsManager::saveLayout(path(name), true));
        EXPECT_FALSE(PartsManager::saveLayout(path(name), false));
        EXPECT_EQ(readAll(path(name)), old);
    }
    EXPECT_FALSE(PartsManager::saveLayout(path("no/such/folder.lyf"), true));
    EXPECT_FALSE(PartsManager::saveLayout(QString(), true));
    EXPECT_EQ(QDir(path("")).entryList({QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden), QStringList());

    // A project file keeps the tables that are not ours.
    const QString project = path("job.pjf");
    ASSERT_EQ(sqlite(project, QStringLiteral("CREATE TABLE Header(k TEXT); INSERT INTO Header VALUES('kept');")), "");
    ASSERT_TRUE(PartsManager::saveLayout(project, true));
    EXPECT_EQ(sqlite(project, QStringLiteral("SELECT k FROM Header")), "kept");
    EXPECT_EQ(sqlite(project, QStringLiteral("SELECT id FROM PartV220224")), "10001");
}

// Run once as the test and once, with the variable set, as the child it kills after an edit.
TEST_F(History, AChildKilledRightAfterAnEditIsRestored)
{
    const QString childBuffer = qEnvironmentVariable(kChildVariable);
    if (!childBuffer.isEmpty()) {
        BufferSettings::instance().setDir(childBuffer);
        Part3D* a = cubePart(2.0f, 0.0f, "a.stl");
        Part3D* b = cubePart(3.0f, 5.0f, "b.stl");
        b->attachChild(PartsManager::createPart(a->entry, QStringLiteral("twin.stl")));
        ASSERT_TRUE(PartsManager::recordHistory(false));
        PartsManager::translatePart(a->id, {10, 0, 0});
        ASSERT_TRUE(PartsManager::recordHistory(false));
        std::fputs("edited\n", stdout);
        std::fflush(stdout);
        std::getchar(); // stays until killed
        return;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kChildVariable), bufferDir());
    // The child's own scratch folder lands in ours, which goes when this test ends.
    env.insert(QStringLiteral("TMPDIR"), path(""));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--gtest_filter=History.AChildKilledRightAfterAnEditIsRestored")});
    ASSERT_TRUE(child.waitForStarted(60000));
    QByteArray out;
    while (!out.contains("edited") && child.state() == QProcess::Running && child.waitForReadyRead(120000))
        out += child.readAllStandardOutput();
    child.kill();
    child.waitForFinished(60000);
    ASSERT_TRUE(out.contains("edited")) << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    // This process starts as the next run would: nothing in memory, the buffer folder as left.
    ASSERT_TRUE(PartsManager::parts().empty() && MeshesManager::meshes().empty());
    QString current;
    PartsManager::loadHistory(current);
    ASSERT_EQ(current, snapshot(2));
    ASSERT_TRUE(PartsManager::mergeLayout(current));
    EXPECT_EQ(layoutIds(), (std::vector<uint16_t>{10001, 10002, 10003}));
    EXPECT_EQ(partX(10001), 10.0f);
    EXPECT_EQ(PartsManager::findPart(10002)->childs, std::vector<uint16_t>{10003});
    EXPECT_EQ(PartsManager::findPart(10003)->entry, PartsManager::findPart(10001)->entry);
    EXPECT_EQ(MeshesManager::meshes().size(), 2u);
    // Undo goes on over the previous run's snapshots.
    ASSERT_TRUE(PartsManager::canStep(-1));
    ASSERT_TRUE(PartsManager::stepHistory(-1));
    EXPECT_EQ(partX(10001), 0.0f);
    ASSERT_TRUE(PartsManager::recordHistory(false));
    EXPECT_EQ(PartsManager::historyPaths(), (QStringList{snapshot(1), snapshot(3)}));
}
