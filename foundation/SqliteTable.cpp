#include "foundation/SqliteTable.h"

#include "foundation/MemoryHints.h"
#include "foundation/TextHelpers.h"

#include <QByteArray>
#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include <sqlite3.h>

namespace {

bool isPlainName(const std::string& name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// Names come from other people's files: anything but a plain, non-reserved word is quoted with "" doubling.
std::string quotedName(const std::string& name)
{
    if (isPlainName(name) && !sqlite3_keyword_check(name.data(), int(name.size())))
        return name;
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + '"';
}

// Column names in CREATE TABLE keep their bracket form; brackets cannot hold a "]" so odd names are quoted.
std::string createName(const std::string& name)
{
    return isPlainName(name) ? "[" + name + "]" : quotedName(name);
}

const char* typeText(int type)
{
    switch (type) {
    case 0: return "INT PRIMARY KEY,";
    case 1: return "INT,";
    case 2: return "REAL,";
    case 6: return "BLOB,";
    default: return "TEXT,";
    }
}

QByteArray rawBytes(const std::string& text)
{
    // std::string keeps a terminating NUL, which the C-library parsers need.
    return QByteArray::fromRawData(text.c_str(), int(text.size()));
}

// Leading integer of the text as strtol reads it; 0 when there is no digit.
int32_t parseInt(const std::string& text)
{
    qint64 value = 0;
    return gf_parseInt64(rawBytes(text), value) ? int32_t(value) : 0;
}

// Leading real of the text in the C locale; 0.0 when nothing parses.
double parseReal(const std::string& text)
{
    double value = 0.0;
    return gf_parseDouble(rawBytes(text), value) ? value : 0.0;
}

struct Statement
{
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const std::string& sql)
    {
        if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
};

bool bindText(sqlite3_stmt* stmt, int index, const std::string& text)
{
    return sqlite3_bind_text(stmt, index, text.data(), int(text.size()), SQLITE_STATIC) == SQLITE_OK;
}

// The first column of the first row of sql as an integer; false when it does not run.
bool queryInteger(sqlite3* db, const std::string& sql, int64_t& out)
{
    Statement query(db, sql);
    if (!query.stmt || sqlite3_step(query.stmt) != SQLITE_ROW)
        return false;
    out = sqlite3_column_int64(query.stmt, 0);
    return true;
}

// Views and triggers run whatever SQL the file's author wrote (a recursive view never ends, a
// trigger fires on our own writes): a database that holds any is refused. A schema that does
// not parse (not a database, damaged) is refused too.
bool hasPlainSchema(sqlite3* db)
{
    int64_t code = 0;
    return queryInteger(db, "SELECT count(*) FROM sqlite_master WHERE type IN ('view','trigger');", code) &&
           code == 0;
}

// Every row costs the file at least its cell pointer, length, rowid and record header.
constexpr uint64_t kMinRowBytes = 4;

} // namespace

DatabaseState gf_databaseState(const QString& path)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.exists())
        return DatabaseState::Missing;
    if (file.size() == 0)
        return DatabaseState::Empty;
    sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return DatabaseState::Damaged;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_busy_timeout(db, SqliteTable::kBusyTimeoutMs);
    DatabaseState state = DatabaseState::Damaged;
    {
        Statement check(db, "PRAGMA quick_check;");
        const int rc = check.stmt ? sqlite3_step(check.stmt) : sqlite3_errcode(db);
        const int code = rc & 0xff;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
            state = DatabaseState::InUse;
        } else if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(check.stmt, 0);
            // One row "ok", and nothing after it.
            if (text && std::strcmp(reinterpret_cast<const char*>(text), "ok") == 0 &&
                sqlite3_step(check.stmt) == SQLITE_DONE)
                state = DatabaseState::Fine;
        }
    }
    if (state == DatabaseState::Fine && !hasPlainSchema(db))
        state = DatabaseState::Damaged;
    sqlite3_close(db);
    return state;
}

std::string NamedText::whereText() const
{
    if (!column)
        return ";";
    return " WHERE " + quotedName(column->name) + "=?;";
}

SqliteTable::~SqliteTable()
{
    close();
}

bool SqliteTable::open(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Only accepted before SQLite initialises: the first open of the process fixes the mode.
    // Multi-thread mode: the job thread, the slice-cache thread and the GUI thread each use their
    // own connections at the same time, which single-thread mode (no mutexes at all) forbids.
    sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    close();
    // Setting auto_vacuum runs a write transaction; it only matters before the first table
    // exists, so an existing database is opened without writing (other readers stay unlocked).
    const QFileInfo file(path);
    const bool fresh = !file.exists() || file.size() == 0;
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // Files come from other people: schema code gets no functions with side effects, and the
    // schema tables cannot be written through ordinary SQL.
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // Another program's write (a second window on one library) is waited for, not failed at once.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (!fresh && !hasPlainSchema(db)) {
        const int code = sqlite3_errcode(db) & 0xff;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            qDebug().noquote() << QStringLiteral("Database in use by another program [%1]").arg(path);
        else
            qDebug().noquote() << QStringLiteral("Database refused: views, triggers or a damaged schema [%1]").arg(path);
        sqlite3_close(db);
        return false;
    }
    sqlite3_exec(db, "PRAGMA cache_size = 8000;", nullptr, nullptr, nullptr);
    if (fresh)
        sqlite3_exec(db, "PRAGMA auto_vacuum = 1;", nullptr, nullptr, nullptr);
    m_db = db;
    m_path = path;
    return true;
}

void SqliteTable::close()
{
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    m_path.clear();
}

bool SqliteTable::isPlainTable() const
{
    if (!m_db)
        return false;
    // A table with storage of its own: virtual tables (root page 0) run module code instead.
    Statement query(m_db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND rootpage>0 AND name=?1 "
                          "COLLATE NOCASE;");
    if (!query.stmt || !bindText(query.stmt, 1, tableName) || sqlite3_step(query.stmt) != SQLITE_ROW ||
        sqlite3_column_int64(query.stmt, 0) != 1)
        return false;
    // Generated columns compute their values on every read (zeroblob of a gigabyte per row).
    Statement columns(m_db, "SELECT count(*) FROM pragma_table_xinfo(?1) WHERE hidden<>0;");
    if (!columns.stmt || !bindText(columns.stmt, 1, tableName) || sqlite3_step(columns.stmt) != SQLITE_ROW)
        return false;
    return sqlite3_column_int64(columns.stmt, 0) == 0;
}

uint64_t SqliteTable::fileBytes() const
{
    // Committed pages not yet copied back from a write-ahead log are data of the file too.
    const QFileInfo main(m_path);
    const QFileInfo log(m_path + QStringLiteral("-wal"));
    return uint64_t(std::max<qint64>(main.size(), 0)) + uint64_t(log.exists() ? std::max<qint64>(log.size(), 0) : 0);
}

void SqliteTable::addColumn(int type, const std::string& name)
{
    m_columns.push_back({type, name});
}

const SqliteColumn* SqliteTable::column(size_t index) const
{
    return index < m_columns.size() ? &m_columns[index] : nullptr;
}

void SqliteTable::clear()
{
    m_columns.clear();
    rows.clear();
}

void SqliteTable::setConfigSchema()
{
    clear();
    tableName = "EntryIndex";
    addColumn(4, "config");
}

SqliteRow& SqliteTable::appendRow(size_t n)
{
    rows.emplace_back(n ? n : m_columns.size());
    return rows.back();
}

bool SqliteTable::exec(const char* sql)
{
    return m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteTable::createTable()
{
    if (!m_db || m_columns.empty())
        return false;
    std::string sql = "CREATE TABLE IF NOT EXISTS " + quotedName(tableName) + "(";
    for (const SqliteColumn& c : m_columns)
        sql += createName(c.name) + typeText(c.type);
    sql.back() = ')';
    sql += ';';
    return exec(sql.c_str());
}

bool SqliteTable::deleteAll()
{
    return exec(("DELETE FROM " + quotedName(tableName) + ";").c_str());
}

std::string SqliteTable::insertText() const
{
    std::string sql = "INSERT INTO " + quotedName(tableName) + " VALUES (";
    for (size_t i = 0; i < m_columns.size(); ++i)
        sql += "?,";
    sql.back() = ')';
    return sql + ';';
}

bool SqliteTable::bindRow(sqlite3_stmt* stmt, const SqliteRow& row) const
{
    if (row.size() < m_columns.size())
        return false;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const int index = int(i) + 1;
        const std::string& text = row[i];
        int rc = SQLITE_OK;
        switch (m_columns[i].type) {
        case 0:
        case 1:
            rc = sqlite3_bind_int(stmt, index, parseInt(text));
            break;
        case 2:
            rc = sqlite3_bind_double(stmt, index, parseReal(text));
            break;
        case 6:
            rc = sqlite3_bind_blob(stmt, index, text.data(), int(text.size()), SQLITE_STATIC);
            break;
        default:
            rc = bindText(stmt, index, text) ? SQLITE_OK : SQLITE_ERROR;
            break;
        }
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

// Binds the row to parameters 1..n and runs the statement once; true only when it ran to completion.
bool SqliteTable::stepRow(sqlite3_stmt* stmt, const SqliteRow& row) const
{
    sqlite3_reset(stmt);
    if (!bindRow(stmt, row))
        return false;
    return sqlite3_step(stmt) == SQLITE_DONE;
}

bool SqliteTable::insertRow(const SqliteRow& row)
{
    if (!m_db || m_columns.empty())
        return false;
    Statement insert(m_db, insertText());
    return insert.stmt && stepRow(insert.stmt, row);
}

bool SqliteTable::writeRows(bool replace)
{
    if (!m_db)
        return rows.empty();
    if (!replace && rows.empty())
        return true;
    // The replacing delete sits inside the transaction, so a failed insert leaves the old rows in place.
    if (!exec("begin;"))
        return false;
    bool ok = true;
    if (replace)
        ok = createTable() && deleteAll();
    if (ok && !rows.empty()) {
        Statement insert(m_db, insertText());
        ok = insert.stmt != nullptr;
        for (auto it = rows.begin(); ok && it != rows.end(); ++it)
            ok = stepRow(insert.stmt, *it);
    }
    if (ok && exec("commit;"))
        return true;
    exec("rollback;");
    return false;
}

bool SqliteTable::select(const std::vector<SqliteColumn>& columns, const NamedText& key)
{
    rows.clear();
    const bool ok = forEachRow(columns, key, [this](SqliteRow& row) {
        rows.push_back(std::move(row));
        return true;
    });
    if (!ok)
        rows.clear();
    return ok && !rows.empty();
}

namespace {

// Blobs above this size are read through a blob handle (SqliteTable::forEachRow).
constexpr int64_t kInlineBlobBytes = 65536;

// An incremental blob handle, moved from row to row.
struct BlobHandle
{
    sqlite3_blob* blob = nullptr;
    ~BlobHandle() { sqlite3_blob_close(blob); }

    // The value of column in the row into out; false unless it is exactly size bytes.
    bool read(sqlite3* db, const std::string& table, const std::string& column, int64_t rowid, int64_t size,
              std::string& out)
    {
        const int rc = blob ? sqlite3_blob_reopen(blob, rowid)
                            : sqlite3_blob_open(db, "main", table.c_str(), column.c_str(), rowid, 0, &blob);
        if (rc != SQLITE_OK || sqlite3_blob_bytes(blob) != size)
            return false;
        gf_reserveFaulted(out, size_t(size));
        out.resize(size_t(size));
        return size == 0 || sqlite3_blob_read(blob, &out[0], int(size), 0) == SQLITE_OK;
    }
};

} // namespace

bool SqliteTable::forEachRow(const std::vector<SqliteColumn>& columns, const NamedText& key,
                             const std::function<bool(SqliteRow&)>& visit)
{
    // A large blob column is selected as its length and read through a blob handle: as a
    // column value it would stay in SQLite's memory beside the caller's copy while visit runs,
    // twice the blob at the peak of a layout read. Tables without rowids are read plainly.
    std::vector<size_t> large;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].type == 6)
            large.push_back(i);
    }
    const auto selectText = [&](bool handles) {
        std::string sql = "SELECT ";
        if (columns.empty()) {
            sql += "* ";
        } else {
            for (size_t i = 0; i < columns.size(); ++i) {
                const std::string name = quotedName(columns[i].name);
                const bool viaHandle = handles && columns[i].type == 6;
                sql += (i ? "," : "") + (viaHandle ? "CASE WHEN typeof(" + name + ")='blob' AND length(" + name +
                                                         ")>" + std::to_string(kInlineBlobBytes) + " THEN NULL ELSE " +
                                                         name + " END"
                                                   : name);
            }
            if (handles) {
                sql += ",_rowid_";
                for (size_t i : large) {
                    const std::string name = quotedName(columns[i].name);
                    sql += ",CASE WHEN typeof(" + name + ")='blob' AND length(" + name +
                           ")>" + std::to_string(kInlineBlobBytes) + " THEN length(" + name + ") ELSE -1 END";
                }
            }
            sql += ' ';
        }
        sql += "FROM " + quotedName(tableName);
        sql += key.column ? " " + key.whereText() : ";";
        return sql;
    };
    size_t expected = columns.empty() ? m_columns.size() : columns.size();
    if (!isPlainTable())
        return false;
    // What a table of this file can hold: more rows or bytes mean the file is not what it says.
    const uint64_t bytesAllowed = fileBytes();
    const uint64_t rowsAllowed = bytesAllowed / kMinRowBytes;
    uint64_t bytesRead = 0;
    uint64_t rowCount = 0;
    std::unique_ptr<Statement> query;
    if (!large.empty()) {
        query = std::make_unique<Statement>(m_db, selectText(true));
        if (!query->stmt)
            large.clear();
    }
    if (large.empty())
        query = std::make_unique<Statement>(m_db, selectText(false));
    if (!query->stmt)
        return false;
    if (key.column && !bindText(query->stmt, 1, key.value))
        return false;
    const size_t extra = large.empty() ? 0 : 1 + large.size();
    const int n = sqlite3_column_count(query->stmt);
    // A table of other columns is refused before its rows are read: thousands of columns a row
    // would cost far more memory than the file holds.
    if (size_t(n) != expected + extra)
        return false;
    const int values = int(expected);
    BlobHandle handle;
    SqliteRow row;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(query->stmt)) == SQLITE_ROW) {
        if (++rowCount > rowsAllowed) {
            rc = SQLITE_TOOBIG;
            break;
        }
        row.assign(size_t(values), std::string());
        for (int i = 0; i < values; ++i) {
            switch (sqlite3_column_type(query->stmt, i)) {
            case SQLITE_INTEGER:
                row[size_t(i)] = std::to_string(sqlite3_column_int(query->stmt, i));
                break;
            case SQLITE_FLOAT:
                row[size_t(i)] = QByteArray::number(sqlite3_column_double(query->stmt, i), 'g', 6).toStdString();
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const void* data = sqlite3_column_blob(query->stmt, i);
                const int size = sqlite3_column_bytes(query->stmt, i);
                bytesRead += uint64_t(std::max(size, 0));
                if (data && size > 0 && bytesRead <= bytesAllowed)
                    row[size_t(i)].assign(static_cast<const char*>(data), size_t(size));
                break;
            }
            default:
                break;
            }
        }
        const int64_t rowid = extra ? sqlite3_column_int64(query->stmt, values) : 0;
        for (size_t k = 0; k < large.size() && bytesRead <= bytesAllowed; ++k) {
            const int64_t size = sqlite3_column_int64(query->stmt, values + 1 + int(k));
            if (size < 0)
                continue;
            bytesRead += uint64_t(size);
            if (bytesRead <= bytesAllowed &&
                !handle.read(m_db, tableName, columns[large[k]].name, rowid, size, row[large[k]])) {
                rc = SQLITE_CORRUPT;
                break;
            }
        }
        if (rc != SQLITE_ROW || bytesRead > bytesAllowed)
            break;
        if (!visit(row))
            return false;
    }
    // A read broken off half way is a failure, not a shorter table.
    return rc == SQLITE_DONE && bytesRead <= bytesAllowed;
}

bool SqliteTable::selectAll()
{
    return select({}, NamedText());
}

bool SqliteTable::countRows(int64_t& count)
{
    count = 0;
    if (!isPlainTable())
        return false;
    return queryInteger(m_db, "SELECT count(*) FROM " + quotedName(tableName) + ";", count) && count >= 0 &&
           uint64_t(count) <= fileBytes() / kMinRowBytes;
}

bool SqliteTable::selectWhere(const NamedText& key)
{
    return select({}, key);
}

bool SqliteTable::execBound(const std::string& sql, const NamedText& key)
{
    Statement stmt(m_db, sql);
    if (!stmt.stmt)
        return false;
    if (key.column && !bindText(stmt.stmt, 1, key.value))
        return false;
    return sqlite3_step(stmt.stmt) == SQLITE_DONE;
}

bool SqliteTable::deleteWhere(const NamedText& key)
{
    if (!m_db)
        return false;
    return execBound("DELETE FROM " + quotedName(tableName) + key.whereText(), key);
}

bool SqliteTable::updateWhere(const NamedText& key, const SqliteRow& row)
{
    if (!key.column || !m_db || m_columns.empty())
        return false;
    std::string sql = "UPDATE " + quotedName(tableName) + " SET ";
    for (const SqliteColumn& c : m_columns)
        sql += quotedName(c.name) + "=?,";
    sql.pop_back();
    sql += key.whereText();
    Statement update(m_db, sql);
    if (!update.stmt || !bindRow(update.stmt, row))
        return false;
    const int keyIndex = int(m_columns.size()) + 1;
    if (!bindText(update.stmt, keyIndex, key.value))
        return false;
    // A key that matches no row is no update: the caller's copy would leave the file behind.
    return sqlite3_step(update.stmt) == SQLITE_DONE && sqlite3_changes(m_db) > 0;
}
