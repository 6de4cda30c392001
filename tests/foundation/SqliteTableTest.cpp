/*
 * Checks the SQLite table wrapper against real database files: the SQL it sends, the conversion of
 * values by column type, what a failed write leaves behind and which files it refuses. A test
 * describes a table with tableName and addColumn(), puts rows into the table object, writes them
 * with writeRows() and reads them back. The fixture opens one database in a temporary folder and
 * logs the statements run on its connection. Some tests use that raw connection to create content
 * that the wrapper does not write itself, and the last one works on files made by SQLite alone.
 */
#include "foundation/SqliteTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Records the text of every statement the table runs.
int traceStatement(unsigned, void* context, void* statement, void*)
{
    auto* log = static_cast<std::vector<std::string>*>(context);
    // sqlite3_sql() gives the text as it was prepared, with ? in place of bound values, so the log
    // can be compared with fixed strings whatever the data is.
    log->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
    return 0;
}

class SqliteTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(table.open(dir.filePath("t.db")));
        // Set after open(), so the statements that open() runs itself are not in the log. A trace
        // belongs to one connection; a second SqliteTable needs its own call.
        sqlite3_trace_v2(table.connection(), SQLITE_TRACE_STMT, traceStatement, &statements);
        table.tableName = "T";
    }

    // Compares the whole text, so spaces and the closing semicolon matter as well.
    bool ran(const std::string& sql) const
    {
        for (const std::string& s : statements)
            if (s == sql)
                return true;
        return false;
    }

    // The assignment replaces the row that appendRow() has sized, so the row ends up with as many
    // values as the test gives it, whatever the number of columns.
    void fill(const std::vector<SqliteRow>& rows)
    {
        table.rows.clear();
        for (const SqliteRow& r : rows)
            table.appendRow() = r;
    }

    std::vector<SqliteRow> readAll()
    {
        // The result is ignored because selectAll() returns false for an empty table too. The rows
        // are copied out, so they remain when a later select fills table.rows anew.
        table.selectAll();
        return std::vector<SqliteRow>(table.rows.begin(), table.rows.end());
    }

    // Declared before table and so destroyed after it: the folder goes away only when the table
    // object is gone.
    QTemporaryDir dir;
    SqliteTable table;
    std::vector<std::string> statements;
};

TEST_F(SqliteTableTest, StatementTexts)
{
    // A first column of type 0 becomes INT PRIMARY KEY. Further down a column with the same name
    // but type 4 becomes plain TEXT without a key.
    table.addColumn(0, "id");
    table.addColumn(4, "config");
    ASSERT_TRUE(table.createTable());
    EXPECT_TRUE(ran("CREATE TABLE IF NOT EXISTS T([id]INT PRIMARY KEY,[config]TEXT);"));

    fill({{"1", "a"}, {"2", "b"}});
    ASSERT_TRUE(table.writeRows(false));
    EXPECT_TRUE(ran("begin;"));
    EXPECT_TRUE(ran("INSERT INTO T VALUES (?,?);"));
    EXPECT_TRUE(ran("commit;"));

    ASSERT_TRUE(table.selectAll());
    EXPECT_TRUE(ran("SELECT * FROM T;"));

    // Pairs a column of the description with the value it has to equal. The value is bound, so
    // only the column name appears in the SQL.
    const NamedText key{table.column(0), "1"};
    ASSERT_TRUE(table.selectWhere(key));
    EXPECT_TRUE(ran("SELECT * FROM T  WHERE id=?;"));
    // An update sets the full row, key column included; the last ? is the old key for the WHERE.
    ASSERT_TRUE(table.updateWhere(key, {"1", "z"}));
    EXPECT_TRUE(ran("UPDATE T SET id=?,config=? WHERE id=?;"));
    ASSERT_TRUE(table.deleteWhere(key));
    EXPECT_TRUE(ran("DELETE FROM T WHERE id=?;"));
    ASSERT_TRUE(table.deleteAll());
    EXPECT_TRUE(ran("DELETE FROM T;"));

    SqliteTable other;
    // A second connection to the same file. T exists by now, so IF NOT EXISTS lets the statement
    // run without changing it, and only the text is of interest.
    ASSERT_TRUE(other.open(dir.filePath("t.db")));
    statements.clear();
    sqlite3_trace_v2(other.connection(), SQLITE_TRACE_STMT, traceStatement, &statements);
    other.tableName = "T";
    other.addColumn(4, "id");
    other.addColumn(4, "config");
    other.addColumn(6, "data");
    ASSERT_TRUE(other.createTable());
    EXPECT_TRUE(ran("CREATE TABLE IF NOT EXISTS T([id]TEXT,[config]TEXT,[data]BLOB);"));
}

TEST_F(SqliteTableTest, OpenPragmasAndEmptyPath)
{
    SqliteTable fresh;
    statements.clear();
    // SQLite itself would take an empty name as a private temporary database, so open() has to
    // refuse it. The calls after it show that work on a table without a connection fails.
    EXPECT_FALSE(fresh.open(""));
    EXPECT_FALSE(fresh.isOpen());
    EXPECT_FALSE(fresh.createTable());
    EXPECT_FALSE(fresh.selectAll());
    EXPECT_FALSE(fresh.deleteWhere(NamedText()));

    // An empty path is turned down before the present connection is touched, so table stays open.
    // With a real path that cannot be opened the old connection is gone afterwards, as failing
    // shows below.
    EXPECT_FALSE(table.open(""));
    EXPECT_TRUE(table.isOpen());
    SqliteTable failing;
    ASSERT_TRUE(failing.open(dir.filePath("f.db")));
    EXPECT_FALSE(failing.open(dir.filePath("no/such/folder/f.db")));
    EXPECT_FALSE(failing.isOpen());

    sqlite3_stmt* stmt = nullptr;
    // cache_size belongs to a connection and is not stored in the file, so it has to be asked on
    // the table's own connection.
    ASSERT_EQ(sqlite3_prepare_v2(table.connection(), "PRAGMA cache_size;", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 8000);
    sqlite3_finalize(stmt);

    // Sets the table name and a single text column. Asking for a column past the end gives a null
    // pointer.
    table.setConfigSchema();
    EXPECT_EQ(table.tableName, "EntryIndex");
    ASSERT_EQ(table.columns().size(), 1u);
    EXPECT_EQ(table.column(0)->type, 4);
    EXPECT_EQ(table.column(0)->name, "config");
    EXPECT_EQ(table.column(1), nullptr);
}

// The first open fixes SQLite's threading mode for the process (each test runs in its own
// process). Connections are used on several threads at once, so SQLite's own mutexes must be
// real: a mutex held here is busy for another thread (in single-thread mode every mutex is a
// no-op that any thread may take).
TEST_F(SqliteTableTest, FirstOpenKeepsSqliteMutexesReal)
{
    sqlite3_mutex* mutex = sqlite3_mutex_alloc(SQLITE_MUTEX_FAST);
    ASSERT_NE(mutex, nullptr);
    sqlite3_mutex_enter(mutex);
    // Starts as SQLITE_OK, so the check also fails if the thread never gets to try. The join comes
    // before the leave because the mutex must still be held during the attempt.
    int tried = SQLITE_OK;
    std::thread other([&] { tried = sqlite3_mutex_try(mutex); });
    other.join();
    sqlite3_mutex_leave(mutex);
    sqlite3_mutex_free(mutex);
    EXPECT_EQ(tried, SQLITE_BUSY);
}

// Opening writes only a new database: reopening an existing one leaves its bytes (the header's
// change counter included) as they were, so a cache scan never locks out another reader.
TEST_F(SqliteTableTest, ReopeningAnExistingDatabaseWritesNothing)
{
    table.setConfigSchema();
    ASSERT_TRUE(table.createTable());
    ASSERT_EQ(sqlite3_exec(table.connection(), "INSERT INTO EntryIndex VALUES ('a=1');", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The connection is closed before the bytes are read, so no work of its own can still change
    // the file.
    table.close();
    QFile file(dir.filePath("t.db"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    SqliteTable again;
    ASSERT_TRUE(again.open(dir.filePath("t.db")));
    again.setConfigSchema();
    // Reads through the new connection as well, so the comparison below covers selecting as much
    // as opening.
    ASSERT_TRUE(again.selectAll());
    EXPECT_EQ(again.rows.size(), 1u);
    again.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);

    // A new database still gets auto-vacuum.
    SqliteTable fresh;
    ASSERT_TRUE(fresh.open(dir.filePath("new.db")));
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(fresh.connection(), "PRAGMA auto_vacuum;", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // 1 is SQLite's full auto-vacuum. It has to be chosen before the first table is created, which
    // is why open() sets it on a new file.
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
    sqlite3_finalize(stmt);
}

TEST_F(SqliteTableTest, EveryColumnTypeRoundTrips)
{
    const int types[] = {0, 1, 2, 3, 4, 5, 6};
    for (int t : types)
        table.addColumn(t, "c" + std::to_string(t));
    // The value begins with a NUL, so without the length the string would be empty. A blob has to
    // keep that byte as well as 0xff, the line break and both kinds of quotes.
    const std::string blob("\0\x01\xff\n'\"", 6);
    fill({{"7", "-12", "0.5", "abc", "中文 'quoted'", "a b", blob}});
    // There is no createTable() before this, so writeRows(true) has to make the table itself.
    ASSERT_TRUE(table.writeRows(true));
    std::vector<SqliteRow> rows = readAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (SqliteRow{"7", "-12", "0.5", "abc", "中文 'quoted'", "a b", blob}));
}

// Blobs above 64 KB are read through a blob handle, the rest as column values; a table
// without rowids is read plainly. Every value comes back whole, in row order, large texts in a
// blob column and nulls included.
TEST_F(SqliteTableTest, LargeBlobsReadWhole)
{
    // 64 KB is 65536 bytes. edge, with one byte more, is the smallest size read through a handle,
    // and row d with exactly 65536 bytes is the largest one read as a column value.
    std::string large(300000, '\0'), edge(65537, '\0');
    // Adding i / 251 keeps the pattern from repeating every 256 bytes, so a piece read from the
    // wrong offset does not go unnoticed.
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 + i / 251);
    for (size_t i = 0; i < edge.size(); ++i)
        edge[i] = char(i % 13);
    const std::vector<SqliteRow> rows = {
        {"a", large}, {"b", "small"}, {"c", edge}, {"d", std::string(65536, 'x')}, {"e", large + "!"},
    };
    for (const char* create : {"CREATE TABLE T(id TEXT PRIMARY KEY, data BLOB);",
                               "CREATE TABLE T(id TEXT PRIMARY KEY, data BLOB) WITHOUT ROWID;"}) {
        SCOPED_TRACE(create);
        // The second script creates a table with the same name, which would fail while the first
        // one exists.
        ASSERT_EQ(sqlite3_exec(table.connection(), "DROP TABLE IF EXISTS T;", nullptr, nullptr, nullptr), SQLITE_OK);
        // SQLite's blob handles find a row by its rowid, which a WITHOUT ROWID table lacks, so the
        // second table has to be read in the other way.
        ASSERT_EQ(sqlite3_exec(table.connection(), create, nullptr, nullptr, nullptr), SQLITE_OK);
        table.clear();
        table.tableName = "T";
        table.addColumn(4, "id");
        table.addColumn(6, "data");
        fill(rows);
        ASSERT_TRUE(table.writeRows(false));
        // A text too large to go inline, and a null.
        ASSERT_EQ(sqlite3_exec(table.connection(),
                               "INSERT INTO T VALUES ('f', replace(hex(zeroblob(35000)), '0', 'y')), ('g', NULL);", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        std::vector<SqliteRow> read;
        const std::vector<SqliteColumn> columns(table.columns().begin(), table.columns().end());
        // The callback returns true for each row so that the walk goes on to the end.
        ASSERT_TRUE(table.forEachRow(columns, NamedText(), [&](SqliteRow& row) {
            read.push_back(row);
            return true;
        }));
        std::vector<SqliteRow> expected = rows;
        // hex() turns 35000 zero bytes into 70000 characters '0', and replace() makes each a 'y':
        // a text above 64 KB in a column described as a blob.
        expected.push_back({"f", std::string(70000, 'y')});
        expected.push_back({"g", ""});
        ASSERT_EQ(read.size(), expected.size());
        // The rows are compared inside EXPECT_TRUE, so a mismatch prints the row number and not
        // 300000 bytes.
        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_TRUE(read[i] == expected[i]) << "row " << i;
    }
}

TEST_F(SqliteTableTest, NumbersAreParsedByColumnType)
{
    struct Case
    {
        int type;
        std::string written;
        std::string read;
    };
    // Types 0 and 1 take the whole number at the start of the text, type 2 the decimal one; text
    // that starts with no number becomes 0. The text read need not be the text written: 1e3 comes
    // back as 1000.
    const Case cases[] = {
        {0, "abc", "0"}, {1, "", "0"}, {1, "12abc", "12"}, {1, " -3", "-3"},
        {2, "1e3", "1000"}, {2, "x", "0"}, {2, "0.25", "0.25"}, {2, "2.5mm", "2.5"},
    };
    for (const Case& c : cases) {
        // Drops the column of the case before but keeps the connection open, which writeRows()
        // needs.
        table.clear();
        table.addColumn(c.type, "v");
        fill({{c.written}});
        ASSERT_TRUE(table.writeRows(true)) << c.written;
        std::vector<SqliteRow> rows = readAll();
        ASSERT_EQ(rows.size(), 1u) << c.written;
        EXPECT_EQ(rows[0][0], c.read) << "type " << c.type << " text '" << c.written << "'";
    }
}

TEST_F(SqliteTableTest, NullReadsAsEmptyText)
{
    table.addColumn(4, "a");
    table.addColumn(2, "b");
    ASSERT_TRUE(table.createTable());
    ASSERT_EQ(sqlite3_exec(table.connection(), "INSERT INTO T VALUES (NULL, 0.5);", nullptr, nullptr, nullptr), SQLITE_OK);
    std::vector<SqliteRow> rows = readAll();
    ASSERT_EQ(rows.size(), 1u);
    // After reading, a null cannot be told from an empty text, since a row holds only strings.
    EXPECT_EQ(rows[0], (SqliteRow{"", "0.5"}));
}

TEST_F(SqliteTableTest, HostileKeysTouchOnlyTheirOwnRow)
{
    table.addColumn(4, "id");
    table.addColumn(4, "config");
    // The keys are bound as values, so quotes in them are plain data. Pasted into the SQL instead,
    // the second would break the statement and the third would make the WHERE true for all four
    // rows.
    const std::vector<std::string> keys = {"plain", "it's", "' OR '1'='1", "x'; DROP TABLE T; --"};
    std::vector<SqliteRow> original;
    for (const std::string& k : keys)
        original.push_back({k, "v"});
    for (const std::string& hostile : {keys[1], keys[2], keys[3]}) {
        // Each round starts from the full four rows again, because the round before deleted one.
        fill(original);
        ASSERT_TRUE(table.writeRows(true));
        const NamedText key{table.column(0), hostile};

        ASSERT_TRUE(table.selectWhere(key)) << hostile;
        ASSERT_EQ(table.rows.size(), 1u);
        EXPECT_EQ(table.rows[0][0], hostile);

        ASSERT_TRUE(table.updateWhere(key, {hostile, "changed"}));
        for (const SqliteRow& row : readAll())
            EXPECT_EQ(row[1], row[0] == hostile ? "changed" : "v") << hostile;

        ASSERT_TRUE(table.deleteWhere(key));
        std::vector<SqliteRow> left = readAll();
        ASSERT_EQ(left.size(), keys.size() - 1) << hostile;
        for (const SqliteRow& row : left)
            EXPECT_NE(row[0], hostile);
    }
    // A select without a match returns false and also removes the rows of the select before it.
    EXPECT_FALSE(table.selectWhere({table.column(0), "missing"}));
    EXPECT_TRUE(table.rows.empty());
    // An update that matches no row changed nothing and says so.
    const std::vector<SqliteRow> before = readAll();
    EXPECT_FALSE(table.updateWhere({table.column(0), "missing"}, {"missing", "changed"}));
    EXPECT_EQ(readAll(), before);
}

TEST_F(SqliteTableTest, OddNamesAreQuoted)
{
    // A quote or a ] would end a quoted name too early if it were passed on unchanged, and order
    // is an SQL keyword that needs quoting to serve as a column name.
    table.tableName = "my \"table\"";
    table.addColumn(4, "na]me");
    table.addColumn(4, "order");
    fill({{"a", "b"}});
    ASSERT_TRUE(table.writeRows(true));
    ASSERT_TRUE(table.selectWhere({table.column(1), "b"}));
    EXPECT_EQ(table.rows[0], (SqliteRow{"a", "b"}));
    // Selecting a list of columns gives rows with just those cells, so "b" moves from index 1 to
    // index 0. The empty NamedText means that there is no condition.
    ASSERT_TRUE(table.select({*table.column(1)}, NamedText()));
    EXPECT_EQ(table.rows[0], (SqliteRow{"b"}));
}

TEST_F(SqliteTableTest, FailedWriteLeavesTheTableAsItWas)
{
    // Type 0 makes id the primary key; the clashes below depend on it.
    table.addColumn(0, "id");
    table.addColumn(4, "config");
    const std::vector<SqliteRow> before = {{"1", "a"}, {"2", "b"}};
    fill(before);
    ASSERT_TRUE(table.writeRows(true));

    // A duplicate primary key fails the last insert: the replacing delete is undone as well.
    fill({{"3", "c"}, {"4", "d"}, {"3", "again"}});
    EXPECT_FALSE(table.writeRows(true));
    EXPECT_EQ(readAll(), before);

    // Adding rows is one transaction as well: row 5 goes in before 1 clashes with the existing
    // key, and must be taken out again.
    fill({{"5", "e"}, {"1", "clash"}});
    EXPECT_FALSE(table.writeRows(false));
    EXPECT_EQ(readAll(), before);

    // The first row repeats key 2, and the second has one value for two columns.
    EXPECT_FALSE(table.insertRow({"2", "clash"}));
    EXPECT_FALSE(table.insertRow({"9"}));
    EXPECT_EQ(readAll(), before);

    // The new key 2 belongs to another row, so the update fails and row 1 keeps both of its old
    // values.
    EXPECT_FALSE(table.updateWhere({table.column(0), "1"}, {"2", "clash"}));
    EXPECT_EQ(readAll(), before);

    // The table is usable after a failed write.
    EXPECT_TRUE(table.insertRow({"3", "c"}));
}

TEST_F(SqliteTableTest, ReplaceWithoutRowsEmptiesTheTable)
{
    table.addColumn(4, "a");
    fill({{"x"}});
    ASSERT_TRUE(table.writeRows(true));
    table.rows.clear();
    // The old rows are deleted even when there are none to put in their place, and this counts as
    // success.
    EXPECT_TRUE(table.writeRows(true));
    // False here says that no row was read, not that the statement failed.
    EXPECT_FALSE(table.selectAll());
    EXPECT_TRUE(table.rows.empty());
}

// A table of other columns than described is refused before any row is read (a crafted file of
// thousands of columns would cost far more memory than it holds).
TEST_F(SqliteTableTest, ColumnCountMismatchFailsWithoutRows)
{
    table.addColumn(4, "a");
    table.addColumn(4, "b");
    fill({{"1", "2"}});
    ASSERT_TRUE(table.writeRows(true));
    // The table in the file still has two columns, while the description now has three.
    table.addColumn(4, "c");
    EXPECT_FALSE(table.selectAll());
    EXPECT_TRUE(table.rows.empty());
    int visited = 0;
    // An empty column list asks for all columns. The column count is checked before the first
    // callback, so visited stays 0.
    EXPECT_FALSE(table.forEachRow({}, NamedText(), [&](SqliteRow&) { return ++visited > 0; }));
    EXPECT_EQ(visited, 0);
}

TEST_F(SqliteTableTest, KeyWithoutColumnDeletesEveryRow)
{
    table.addColumn(4, "a");
    fill({{"1"}, {"2"}});
    ASSERT_TRUE(table.writeRows(true));
    // Without a column there is no condition. An update refuses that, while a delete takes it as a
    // call to remove all rows, so a key meant for one row must have its column set.
    EXPECT_FALSE(table.updateWhere(NamedText(), {"3"}));
    EXPECT_TRUE(table.deleteWhere(NamedText()));
    EXPECT_FALSE(table.selectAll());
}

TEST_F(SqliteTableTest, AppendRowSizesAndStaysValid)
{
    table.addColumn(4, "a");
    table.addColumn(4, "b");
    // The reference has to outlast a hundred more appends, so rows needs a container that leaves
    // its elements in place when it grows at the end; a std::vector would move them.
    SqliteRow& first = table.appendRow();
    EXPECT_EQ(first.size(), 2u);
    for (int i = 0; i < 100; ++i)
        table.appendRow(5);
    first[0] = "kept";
    EXPECT_EQ(table.rows.front()[0], "kept");
    EXPECT_EQ(table.rows.back().size(), 5u);
}

// A database written by someone else: the script run by SQLite itself.
bool writeDatabase(const QString& path, const char* script)
{
    sqlite3* db = nullptr;
    // sqlite3_open() expects the path in UTF-8 and creates a missing file. After a failed open the
    // && keeps the script from running.
    const bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, script, nullptr, nullptr, nullptr) == SQLITE_OK;
    // Runs after a failure too, since a failed open usually leaves a handle to release. Closing a
    // null one does nothing.
    sqlite3_close(db);
    return ok;
}

// Files that name the table a loader reads ("T", columns a and b) but make SQLite run the
// author's code or compute rows the file does not hold. Without the checks the recursive view
// never ends, the trigger fires on the program's own write (here 20 MB) and the generated column hands out
// a 64 MB blob per row of a file of a few kilobytes.
TEST(SqliteHostileFiles, ViewsTriggersAndComputedRowsAreRefused)
{
    struct Case {
        const char* name;
        const char* script;
        bool opens;
    };
    // The flag opens tells at which step a file is refused. A view or a trigger stops open(), even
    // a view beside a plain table T, while a generated column or a virtual table is refused only
    // when T is counted or read.
    const Case cases[] = {
        {"recursive view under the table's name",
         "CREATE VIEW T AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x AS a, x AS b FROM c;",
         false},
        {"trigger that fills the disk on our own insert",
         "CREATE TABLE T(a TEXT, b TEXT); CREATE TABLE F(x BLOB);"
         "CREATE TRIGGER g AFTER INSERT ON T BEGIN INSERT INTO F WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
         "SELECT x+1 FROM c LIMIT 20) SELECT zeroblob(1000000) FROM c; END;",
         false},
        {"view beside a real table", "CREATE TABLE T(a TEXT, b TEXT); INSERT INTO T VALUES('x','y'); CREATE VIEW v AS SELECT 1;",
         false},
        {"generated column of a huge blob",
         "CREATE TABLE T(a TEXT, b BLOB GENERATED ALWAYS AS (zeroblob(64000000)) VIRTUAL);"
         "INSERT INTO T(a) VALUES('1'),('2'),('3'),('4');",
         true},
        {"virtual table", "CREATE VIRTUAL TABLE T USING fts4(a, b); INSERT INTO T VALUES('x','y');", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("hostile.db");
        // The virtual table case needs an SQLite with FTS4 built in; without it the script fails
        // here.
        ASSERT_TRUE(writeDatabase(path, c.script));
        SqliteTable table;
        // Name and column count fit the tables in the scripts, so a mismatch between description
        // and file is not what makes the calls below fail.
        table.tableName = "T";
        table.addColumn(4, "a");
        table.addColumn(6, "b");
        ASSERT_EQ(table.open(path), c.opens);
        int64_t count = -1;
        EXPECT_FALSE(table.countRows(count));
        EXPECT_FALSE(table.selectAll());
        EXPECT_TRUE(table.rows.empty());
        if (!c.opens) {
            // After a refused open() the write must fail too, so the trigger in the file has no
            // insert to fire on.
            table.appendRow() = {"1", "2"};
            EXPECT_FALSE(table.writeRows(false));
        }
    }

    // Text that is no database at all does not open either; a plain table reads as before.
    QTemporaryDir dir;
    const QString garbage = dir.filePath("garbage.db");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These bytes lack the header of a database. SQLite looks at a file only on first access, so
    // open() has to read something to notice.
    file.write(QByteArray(4096, 'x'));
    file.close();
    SqliteTable table;
    EXPECT_FALSE(table.open(garbage));
    const QString plain = dir.filePath("plain.db");
    ASSERT_TRUE(writeDatabase(plain, "CREATE TABLE T(a TEXT, b BLOB); INSERT INTO T VALUES('x', zeroblob(10));"));
    // The file calls the table T. SQLite ignores case in table names, so the checks on the table
    // must accept this spelling as well.
    table.tableName = "t";
    table.addColumn(4, "a");
    table.addColumn(6, "b");
    ASSERT_TRUE(table.open(plain));
    int64_t count = 0;
    EXPECT_TRUE(table.countRows(count));
    EXPECT_EQ(count, 1);
    ASSERT_TRUE(table.selectAll());
    // zeroblob(10) has to come back as ten NUL bytes and not as an empty value.
    EXPECT_EQ(table.rows.front()[1], std::string(10, '\0'));
}

} // namespace
