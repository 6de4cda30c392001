// Reading a project before it is opened: files that are no project and reads that throw are
// refused with their cause on the message line and leave the record empty.

#include "foundation/PathHelpers.h"
#include "foundation/SqliteTable.h"
#include "foundation/TaskRunners.h"
#include "params/ParamNames.h"
#include "scene/PartsManager.h"
#include "scene/ProjectContent.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>

using bvk::ProjectContent;

namespace {

// A slice-plan table that cannot be held (the free memory taken by something else) or whose
// read breaks off; the other tables read as they are.
bool plansOutOfMemory(ParamKeyList& sets, int type, const QString& path)
{
    if (type == SlicePlan)
        throw std::bad_alloc();
    return sets.loadFromDatabase(type, path);
}

bool plansBrokenOff(ParamKeyList& sets, int type, const QString& path)
{
    if (type == SlicePlan)
        throw std::runtime_error("broken off");
    return sets.loadFromDatabase(type, path);
}

class ProjectRead : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    void TearDown() override { gf_setProjectTableReader(nullptr); }
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    // A project of a header, one build platform and one slice plan.
    QString writeProject(const char* name) const
    {
        const QString file = path(name);
        bvk::ProjectInfo info;
        info.bench = QStringLiteral("A 1");
        info.thick = 50;
        EXPECT_TRUE(info.save(file));
        for (int type : {WorkBench, SlicePlan}) {
            std::unique_ptr<bvk::Parameter> set(bvk::createParameter(type));
            set->resetDefaults();
            set->name = type == WorkBench ? QStringLiteral("A 1") : QString::fromUtf8("细@钛合金&50");
            EXPECT_TRUE(gf_saveParamSets(type, {set.get()}, file));
        }
        // The layout tables of an empty layout: a project save always writes them.
        SqliteTable parts;
        bvk::PartsManager::describeTable(parts);
        EXPECT_TRUE(parts.open(file) && parts.writeRows(true));
        return file;
    }

    static void expectEmpty(const ProjectContent& project, const std::string& trace)
    {
        EXPECT_TRUE(project.info.bench.isEmpty()) << trace;
        EXPECT_EQ(project.info.thick, 30) << trace;
        EXPECT_TRUE(project.benches.empty()) << trace;
        EXPECT_TRUE(project.plans.empty()) << trace;
        EXPECT_TRUE(project.materials.empty()) << trace;
    }

    QTemporaryDir m_dir;
};

TEST_F(ProjectRead, AProjectReadsItsHeaderAndParameterTables)
{
    const QString file = writeProject("job.pjf");
    QSignalSpy messages(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
    ProjectContent project;
    ASSERT_TRUE(project.read(file));
    EXPECT_EQ(project.info.bench, QStringLiteral("A 1"));
    EXPECT_EQ(project.info.thick, 50);
    ASSERT_EQ(project.benches.size(), 1u);
    EXPECT_NE(project.benches.find(gf_paramRowKey(QStringLiteral("A 1"), 0)), nullptr);
    ASSERT_EQ(project.plans.size(), 1u);
    // A table the file lacks is no refusal.
    EXPECT_TRUE(project.materials.empty());
    EXPECT_EQ(messages.count(), 0);
}

// Once refused without a word: the user saw nothing happen.
TEST_F(ProjectRead, AFileThatIsNoProjectIsRefusedWithItsCause)
{
    const QString notProject = QString::fromUtf8("文件内容不是PJF格式");
    const struct {
        const char* name;
        const char* sql; // run by sqlite3 on a fresh file; null: the bytes below
        const char* bytes;
        QString reason;
    } cases[] = {
        {"text.pjf", nullptr, "thick=40\n", notProject},
        {"truncated.pjf", nullptr, "SQLite format 3", notProject},
        {"empty.pjf", nullptr, "", QString::fromUtf8("文件为空")},
        {"no_table.pjf", "CREATE TABLE Other(config TEXT); INSERT INTO Other VALUES('thick=40');", nullptr, notProject},
        {"no_row.pjf", "CREATE TABLE EntryIndex(config TEXT);", nullptr, notProject},
        {"view.pjf", "CREATE VIEW EntryIndex AS SELECT 'thick=40' AS config;", nullptr, notProject},
        // A header without the layout tables: a save that broke off before them.
        {"header_only.pjf", "CREATE TABLE EntryIndex(config TEXT); INSERT INTO EntryIndex VALUES('thick=40');", nullptr,
         notProject},
        {"missing.pjf", nullptr, nullptr, QString::fromUtf8("文件无法读取")},
    };
    for (const auto& c : cases) {
        const QString file = path(c.name);
        if (c.sql) {
            QProcess p;
            p.start(QStringLiteral("sqlite3"), {file, QString::fromLatin1(c.sql)});
            ASSERT_TRUE(p.waitForFinished(60000));
            ASSERT_EQ(p.exitCode(), 0) << c.name;
        } else if (c.bytes) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        QSignalSpy messages(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
        ProjectContent project;
        project.info.thick = 70;
        EXPECT_FALSE(project.read(file)) << c.name;
        expectEmpty(project, c.name);
        ASSERT_EQ(messages.count(), 1) << c.name;
        EXPECT_EQ(messages.at(0).at(0).toString(),
                  QStringLiteral("[ %1 ] 导入失败：%2").arg(QLatin1String(c.name), c.reason));
        EXPECT_TRUE(messages.at(0).at(1).toBool());
    }
}

// A throw while the tables are read once ended the program; the sets read before it leave with
// the file.
TEST_F(ProjectRead, AReadThatThrowsIsRefusedWithItsCauseAndKeepsNothing)
{
    const QString file = writeProject("job.pjf");
    const struct {
        const char* name;
        ProjectTableReader reader;
        QString reason;
    } cases[] = {
        {"memory taken", &plansOutOfMemory,
         QString::fromUtf8("文件过大（%1），可用内存不足以读取").arg(gf_byteSizeText(quint64(gf_fileSize(file)), 1))},
        {"broken off", &plansBrokenOff, QString::fromUtf8("文件数据已损坏或不完整")},
    };
    for (const auto& c : cases) {
        gf_setProjectTableReader(c.reader);
        QSignalSpy messages(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
        ProjectContent project;
        EXPECT_FALSE(project.read(file)) << c.name;
        expectEmpty(project, c.name);
        ASSERT_EQ(messages.count(), 1) << c.name;
        EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("[ job.pjf ] 导入失败：") + c.reason);
    }
    gf_setProjectTableReader(nullptr);
    ProjectContent project;
    ASSERT_TRUE(project.read(file));
    EXPECT_EQ(project.plans.size(), 1u);
}

} // namespace

// Header values a project file may carry, each beside sound ones: a value out of its range takes
// its default, the log and the message line tell which, and the project still opens.
TEST_F(ProjectRead, HeaderValuesOutOfRangeTakeTheirDefaultsWithANotice)
{
    struct Case {
        const char* what;
        const char* header; // the numbers of the header row
        int32_t thick, minZ, maxZ;
        const char* notice; // the message, after the file's bracketed name; empty: none
    };
    const Case cases[] = {
        {"sound values", "thick=50\nminZ=100\nmaxZ=2000\n", 50, 100, 2000, ""},
        {"thickness 0", "thick=0\n", 30, 0, 0, "中“thick”的值 0 不在 1 至 9999 之内，已改用默认值 30"},
        {"thickness -30", "thick=-30\n", 30, 0, 0, "中“thick”的值 -30 不在 1 至 9999 之内，已改用默认值 30"},
        {"thickness 2^31", "thick=2147483648\n", 30, 0, 0, "中“thick”的值 2147483648 不在 1 至 9999 之内，已改用默认值 30"},
        {"thickness 2^32 + 50 (50 in its low bits)", "thick=4294967346\n", 30, 0, 0,
         "中“thick”的值 4294967346 不在 1 至 9999 之内，已改用默认值 30"},
        {"thickness 1e308", "thick=1e308\n", 30, 0, 0, "中“thick”的值 1e308 不在 1 至 9999 之内，已改用默认值 30"},
        {"thickness nan", "thick=nan\n", 30, 0, 0, "中“thick”的值 nan 不在 1 至 9999 之内，已改用默认值 30"},
        {"thickness not a number", "thick=abc\n", 30, 0, 0, ""},
        {"a negative start", "thick=50\nminZ=-5\nmaxZ=100\n", 50, 0, 100,
         "中“minZ”的值 -5 不在 0 至 999999 之内，已改用默认值 0"},
        {"the start above the end", "thick=50\nminZ=500\nmaxZ=100\n", 50, 0, 0,
         "中“minZ”（500）大于“maxZ”（100），两者已改用默认值 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path("values.pjf"));
        const QString file = writeProject("values.pjf");
        {
            SqliteTable table;
            ASSERT_TRUE(table.open(file));
            table.setConfigSchema();
            table.appendRow().front() = std::string("bench=65,32,49\n") + c.header;
            ASSERT_TRUE(table.writeRows(true));
        }
        QSignalSpy messages(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
        ProjectContent project;
        ASSERT_TRUE(project.read(file));
        EXPECT_EQ(project.info.bench, QStringLiteral("A 1"));
        EXPECT_EQ(project.info.thick, c.thick);
        EXPECT_EQ(project.info.minZ, c.minZ);
        EXPECT_EQ(project.info.maxZ, c.maxZ);
        EXPECT_EQ(project.benches.size(), 1u);
        if (*c.notice == '\0') {
            EXPECT_EQ(messages.count(), 0);
            continue;
        }
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.at(0).at(0).toString().toStdString(),
                  ("工程文件 [ values.pjf ] " + std::string(c.notice)));
        EXPECT_TRUE(messages.at(0).at(1).toBool());
    }
}
