// The project header: its exact text in the file as the sqlite3 program reads it, the round trip,
// the fallbacks of missing keys and the files that are no project.

#include "foundation/SqliteTable.h"
#include "scene/ProjectInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using bvk::ProjectInfo;

namespace {

// Runs the sqlite3 command-line program on the file, so what save() wrote is judged by a reader
// other than ProjectInfo itself. The checks are EXPECTs because gtest's fatal ASSERTs need a
// function that returns void; after a failure the caller goes on with whatever was printed.
QString sqlite(const QString& file, const QString& command)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, command});
    // Also false when the program could not be started, for instance because sqlite3 is not on the
    // PATH.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // sqlite3 ends each row with a newline and it is kept here, so callers either trim the result
    // or count it in the expected text.
    return QString::fromUtf8(p.readAllStandardOutput());
}

// gtest builds a new fixture for each test, so each one starts with its own empty folder, which
// QTemporaryDir removes again with its files.
class ProjectHeader : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    QTemporaryDir m_dir;
};

TEST_F(ProjectHeader, SavedRowHoldsTheKeysInOrderWithNamesAsCodeUnits)
{
    ProjectInfo info;
    info.mater = QString::fromUtf8("钛合金");
    info.bench = QStringLiteral("A 1");
    info.thick = 30;
    const QString file = path("job.pjf");
    ASSERT_TRUE(info.save(file));
    // Saved twice: the table is replaced, not appended to.
    ASSERT_TRUE(info.save(file));

    EXPECT_EQ(sqlite(file, QStringLiteral("SELECT count(*) FROM EntryIndex;")).trimmed(), QStringLiteral("1"));
    // Names are stored as decimal UTF-16 units: "A 1" becomes 65,32,49. An empty name still gets
    // its "param=" line. Of the two newlines at the end, one closes the maxZ line and the other is
    // added by sqlite3 after the row.
    EXPECT_EQ(sqlite(file, QStringLiteral("SELECT config FROM EntryIndex;")),
              QStringLiteral("mater=38043,21512,37329\nbench=65,32,49\nparam=\nthick=30\nminZ=0\nmaxZ=0\n\n"));
    EXPECT_EQ(sqlite(file, QStringLiteral("SELECT type FROM pragma_table_info('EntryIndex');")).trimmed(),
              QStringLiteral("TEXT"));

    ProjectInfo back;
    // A new ProjectInfo already has thick 30, the very value saved above. Zeroing it first proves
    // that the 30 checked below was read from the file.
    back.thick = 0;
    ASSERT_TRUE(back.load(file));
    EXPECT_EQ(back.mater, info.mater);
    EXPECT_EQ(back.bench, info.bench);
    EXPECT_EQ(back.param, QString());
    EXPECT_EQ(back.thick, 30);
    EXPECT_EQ(back.minZ, 0);
    EXPECT_EQ(back.maxZ, 0);
}

// Uses values that differ from the fallbacks in every field, with spaces, '@', '&' and Chinese
// characters in the names, so a field that is dropped or swapped shows up.
TEST_F(ProjectHeader, MultiThicknessFieldsRoundTrip)
{
    ProjectInfo info;
    info.mater = QStringLiteral("CoCr");
    info.bench = QString::fromUtf8("平台 250");
    info.param = QString::fromUtf8("牙冠@CoCr&20");
    info.thick = 20;
    info.minZ = 1500;
    info.maxZ = 42000;
    const QString file = path("multi.pjf");
    ASSERT_TRUE(info.save(file));
    ProjectInfo back;
    ASSERT_TRUE(back.load(file));
    EXPECT_EQ(back.mater, info.mater);
    EXPECT_EQ(back.bench, info.bench);
    EXPECT_EQ(back.param, info.param);
    EXPECT_EQ(back.thick, 20);
    EXPECT_EQ(back.minZ, 1500);
    EXPECT_EQ(back.maxZ, 42000);
}

TEST_F(ProjectHeader, MissingOrUnreadableKeysTakeTheirFallbacks)
{
    // A key that is absent, empty or no number gives thick 30 and minZ and maxZ 0, yet load()
    // still succeeds. In the first case 65 is the code unit of "A".
    const struct {
        const char* config;
        const char* mater;
        int thick;
    } cases[] = {
        {"mater=65", "A", 30},
        {"thick=abc\nminZ=x\nmaxZ=", "", 30},
        {"bench=\nthick=50", "", 50},
        {"unknown=1", "", 30},
    };
    for (const auto& c : cases) {
        const QString file = path("keys.pjf");
        // All cases share one file name, and CREATE TABLE would fail on the table left by the case
        // before.
        QFile::remove(file);
        // The config goes into the SQL literal as it stands, line breaks included, so a case must
        // not contain a single quote.
        sqlite(file, QStringLiteral("CREATE TABLE EntryIndex(config TEXT); INSERT INTO EntryIndex VALUES('%1');")
                         .arg(QString::fromLatin1(c.config)));
        ProjectInfo info;
        // Stale content: load() has to clear fields whose keys are missing, not merely leave them
        // alone.
        info.bench = QStringLiteral("old");
        ASSERT_TRUE(info.load(file)) << c.config;
        EXPECT_EQ(info.mater, QString::fromLatin1(c.mater)) << c.config;
        EXPECT_EQ(info.bench, QString()) << c.config;
        EXPECT_EQ(info.param, QString()) << c.config;
        EXPECT_EQ(info.thick, c.thick) << c.config;
        EXPECT_EQ(info.minZ, 0) << c.config;
        EXPECT_EQ(info.maxZ, 0) << c.config;
    }
}

TEST_F(ProjectHeader, FilesThatAreNoProjectAreRefused)
{
    const struct {
        const char* name;
        const char* sql; // run by sqlite3 on a fresh file; null: the bytes below
        const char* bytes;
    } cases[] = {
        {"two_columns.pjf", "CREATE TABLE EntryIndex(config TEXT, more TEXT); INSERT INTO EntryIndex VALUES('a=1','b');",
         nullptr},
        {"no_row.pjf", "CREATE TABLE EntryIndex(config TEXT);", nullptr},
        {"no_table.pjf", "CREATE TABLE Other(config TEXT); INSERT INTO Other VALUES('thick=40');", nullptr},
        // rows without end: read whole, they would fill the memory
        {"view.pjf", "CREATE VIEW EntryIndex AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                     "SELECT 'thick=40' AS config FROM c;", nullptr},
        {"text.pjf", nullptr, "thick=40\n"},
        {"truncated.pjf", nullptr, "SQLite format 3"},
        {"empty.pjf", nullptr, ""},
    };
    for (const auto& c : cases) {
        const QString file = path(c.name);
        if (c.sql) {
            sqlite(file, QString::fromLatin1(c.sql));
        } else {
            // The QFile is local to this branch, so it is flushed and closed before load() opens
            // the same path.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Writes up to the terminating null, so the empty string leaves a file of zero bytes
            // that does exist, unlike missing.pjf below.
            f.write(c.bytes);
        }
        ProjectInfo info;
        EXPECT_FALSE(info.load(file)) << c.name;
        // Several of these files carry thick=40, so 30 shows that a refused file leaves no value
        // behind.
        EXPECT_EQ(info.thick, 30) << c.name;
    }
    ProjectInfo info;
    EXPECT_FALSE(info.load(path("missing.pjf")));
    // SQLite can create a database when it opens a missing path; a failed load must not leave such
    // a file.
    EXPECT_FALSE(QFileInfo::exists(path("missing.pjf")));
    EXPECT_FALSE(info.load(QString()));
}

TEST_F(ProjectHeader, FailedWriteReportsFalseAndKeepsTheFile)
{
    ProjectInfo info;
    info.mater = QStringLiteral("M");
    // Not a database: the write cannot begin.
    const QString text = path("text.pjf");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no database, only some text that is long enough to have a header\n");
    }
    EXPECT_FALSE(info.save(text));
    // A false result alone is not enough: the foreign text must still be there after the refused
    // save.
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("this is no database"));
    // A folder that does not exist.
    EXPECT_FALSE(info.save(path("no/such/folder/job.pjf")));
    EXPECT_FALSE(info.save(QString()));
}

} // namespace
