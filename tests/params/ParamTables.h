#pragma once

// Parameter tables in real SQLite files for the tests: declared columns and what a file stores.

#include "foundation/SqliteTable.h"

#include <QString>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

inline void expectColumns(const SqliteTable& table, const std::vector<std::pair<std::string, int>>& columns)
{
    ASSERT_EQ(table.columns().size(), columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(table.columns()[i].name, columns[i].first) << i;
        EXPECT_EQ(table.columns()[i].type, columns[i].second) << i;
    }
}

// SQLite's own account of one stored value: its type name and its length in bytes.
inline std::pair<std::string, int> storedValue(const QString& path, const std::string& table,
                                               const std::string& column, const std::string& id)
{
    std::pair<std::string, int> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const std::string sql = "SELECT typeof(" + column + "), length(" + column + ") FROM " + table + " WHERE id=?";
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW)
                out = {reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), sqlite3_column_int(stmt, 1)};
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}
