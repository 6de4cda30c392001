#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// What a database file is to a program that needs all of it (a library).
enum class DatabaseState { Fine, Missing, Empty, InUse, Damaged };
// Reads the whole file once (SQLite's quick check) without writing to it; a lock of another
// program is waited for as long as every open waits (SqliteTable::kBusyTimeoutMs). A file with
// views or triggers counts as damaged: it is never opened.
DatabaseState gf_databaseState(const QString& path);

// One column of a table. Type codes: 0 INT PRIMARY KEY, 1 INT, 2 REAL, 3-5 TEXT, 6 BLOB.
struct SqliteColumn
{
    int32_t type = 4;
    std::string name;
};

// Key of selects, updates and deletes: rows whose column equals value. A null column selects every row.
struct NamedText
{
    const SqliteColumn* column = nullptr;
    std::string value;

    // " WHERE <column>=?;" with the value bound as parameter 1, or ";" without a column.
    std::string whereText() const;
};

// One text per column, in column order: integers and reals as decimal text, texts as UTF-8, blobs as raw bytes.
using SqliteRow = std::vector<std::string>;
// A deque, so that rows handed out by appendRow stay valid while more are appended.
using SqliteRowList = std::deque<SqliteRow>;

// One table of one SQLite database, with its typed columns and a buffer of rows held as texts.
// Databases come from other people: an existing file with views or triggers does not open, and
// reads take only a table with storage of its own, never more rows or bytes than the file holds.
class SqliteTable
{
public:
    // How long a statement waits for another connection's lock before it fails.
    static constexpr int kBusyTimeoutMs = 3000;

    SqliteTable() = default;
    ~SqliteTable();
    SqliteTable(const SqliteTable&) = delete;
    SqliteTable& operator=(const SqliteTable&) = delete;

    // False also for an existing file whose schema holds views or triggers or does not parse.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3* connection() const { return m_db; }

    void addColumn(int type, const std::string& name);
    // Pointers stay valid until clear or setConfigSchema.
    const SqliteColumn* column(size_t index) const;
    const std::deque<SqliteColumn>& columns() const { return m_columns; }
    void clear();
    void setConfigSchema();
    SqliteRow& appendRow(size_t n = 0);

    bool createTable();
    bool deleteAll();
    bool insertRow(const SqliteRow& row);
    bool writeRows(bool replace);
    // Rows into rows; false for an empty result too.
    bool select(const std::vector<SqliteColumn>& columns, const NamedText& key);
    // The same rows handed to visit one at a time (rows stays untouched), so that a table is
    // never held whole; visit may take the row's texts. False when the read fails, is broken
    // off or visit answers false; an empty result is true.
    bool forEachRow(const std::vector<SqliteColumn>& columns, const NamedText& key,
                    const std::function<bool(SqliteRow&)>& visit);
    bool selectAll();
    // Rows of the table; false when it is missing or cannot be read.
    bool countRows(int64_t& count);
    // tableName names a table of the open database with rows of its own (no view, no virtual table).
    bool isPlainTable() const;
    bool selectWhere(const NamedText& key);
    bool deleteWhere(const NamedText& key);
    // True when the statement ran and changed at least one row.
    bool updateWhere(const NamedText& key, const SqliteRow& row);

    SqliteRowList rows;
    std::string tableName;

private:
    bool exec(const char* sql);
    bool execBound(const std::string& sql, const NamedText& key);
    bool bindRow(sqlite3_stmt* stmt, const SqliteRow& row) const;
    bool stepRow(sqlite3_stmt* stmt, const SqliteRow& row) const;
    std::string insertText() const;
    // Bytes of the database file and its write-ahead log: the most that rows can hold.
    uint64_t fileBytes() const;

    sqlite3* m_db = nullptr;
    QString m_path;
    std::deque<SqliteColumn> m_columns;
};
