/*
 * Keeps parameter sets in memory under their row keys and moves them between memory and database
 * tables, one table per type. A load creates a set for each row, lets it read the row and stores
 * it under the key it returns; values replaced during reading are collected per thread, logged per
 * row and reported to the user once per table. Saving goes through gf_saveParamSets, which lets
 * each set fill a row and then writes the whole table. ParamTypeMap repeats the load for every
 * library type.
 */
#include "params/ParamKeyList.h"

#include "foundation/PathHelpers.h"
#include "foundation/SqliteTable.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "params/ParamKeys.h"

#include <QDebug>
#include <QObject>

#include <algorithm>
#include <cmath>

namespace {

// Tables are named only by the catalogue; an id without a table name reaches no database.
bool hasTable(int type)
{
    return *gf_paramTableName(type) != '\0';
}

// One log line per value a row's read did not keep as the file gave it.
void logReplaced(const QString& path, const std::string& rowKey, size_t from)
{
    const std::vector<ParamFileScope::Replaced>& replaced = ParamFileScope::replaced();
    // The record holds the replacements of the whole table; starting at from limits the log to the
    // current row.
    for (size_t i = from; i < replaced.size(); ++i) {
        const ParamFileScope::Replaced& r = replaced[i];
        // NaN as the kept value marks a list entry that was dropped, so there is no number to
        // show.
        const QString kept = std::isnan(r.kept) ? QStringLiteral("left out") : QStringLiteral("taken as %1").arg(r.kept, 0, 'g', 9);
        qDebug().noquote() << QStringLiteral("Parameter file [%1], set [%2]: %3 = %4 is out of range, %5")
                                  .arg(path, QString::fromStdString(rowKey), QString::fromStdString(r.key))
                                  .arg(r.read, 0, 'g', 9)
                                  .arg(kept);
    }
}

} // namespace

// The list still owns the returned set: the pointer dies when the entry is replaced, removed or
// cleared.
bvk::Parameter* ParamKeyList::find(const std::string& key) const
{
    for (const Entry& e : m_entries) {
        if (e.key == key)
            return e.set.get();
    }
    return nullptr;
}

void ParamKeyList::append(const std::string& key, std::unique_ptr<bvk::Parameter> set)
{
    // Does not look for the key. After a second append of the same key, find, put and remove still
    // reach the first entry.
    m_entries.push_back({key, std::move(set)});
}

void ParamKeyList::put(const std::string& key, std::unique_ptr<bvk::Parameter> set)
{
    for (Entry& e : m_entries) {
        if (e.key == key) {
            e.set = std::move(set);
            return;
        }
    }
    append(key, std::move(set));
}

bool ParamKeyList::remove(const std::string& key)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.key == key; });
    if (it == m_entries.end())
        return false;
    m_entries.erase(it);
    return true;
}

bool ParamKeyList::loadFromDatabase(int type, const QString& path)
{
    // Emptied before any check, so a failed load leaves no sets of an earlier file behind.
    clear();
    if (!hasTable(type))
        return false;
    // One set is always made ahead: the first also describes the columns, then takes the first
    // row.
    std::unique_ptr<bvk::Parameter> spare(bvk::createParameter(type));
    SqliteTable table;
    spare->describeTable(table);
    // The select refuses a missing table, an empty one and one of another column count.
    ParamFileScope::replaced().clear();
    // Set before opening, so that a file that does not open is not reported as a table that broke
    // off.
    m_readWhole = true;
    if (table.open(path) && table.isPlainTable()) {
        m_readWhole = table.forEachRow({}, NamedText(), [&](SqliteRow& row) {
            // Remembers how many replacements earlier rows caused, for the log of this row.
            const size_t before = ParamFileScope::replaced().size();
            const std::string key = spare->loadRow(row);
            logReplaced(path, key, before);
            // Rows with the keys A, B, A leave two entries: A with the third row's set, still in
            // first place, then B.
            put(key, std::move(spare));
            // put has taken the set over, so the next row needs a fresh one.
            spare.reset(bvk::createParameter(type));
            return true;
        });
    }
    if (!m_readWhole) {
        const QString table = QLatin1String(gf_paramTableName(type));
        qDebug().noquote() << QStringLiteral("The table %1 of [%2] broke off after %3 sets").arg(table, path).arg(size());
        emit bvk::SynchMP::instance()->sendMessage(
            QObject::tr("%1的表 %2 未能读完，文件可能已损坏：只读到 %3 个参数").arg(gf_bracketed(gf_fileName(path)), table).arg(size()).trimmed(),
            true);
    }
    const size_t replaced = ParamFileScope::replaced().size();
    // Cleared once counted, so that these replacements are not carried into a later count on this
    // thread.
    ParamFileScope::replaced().clear();
    if (replaced > 0) {
        emit bvk::SynchMP::instance()->sendMessage(
            QObject::tr("%1中有 %2 个参数值无效或超出范围，已改用默认值或范围内最近的值（表 %3）")
                .arg(gf_bracketed(gf_fileName(path)))
                .arg(replaced)
                .arg(QLatin1String(gf_paramTableName(type)))
                .trimmed(),
            true);
    }
    // Sets read before a break count as well; readWhole tells the two cases apart.
    return !empty();
}

bool ParamKeyList::saveToDatabase(int type, const QString& path) const
{
    std::vector<const bvk::Parameter*> sets;
    // The pointers are only borrowed for the call; the list keeps its sets.
    sets.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        sets.push_back(e.set.get());
    return gf_saveParamSets(type, sets, path);
}

const ParamKeyList* ParamTypeMap::list(int type) const
{
    const auto it = m_lists.find(type);
    return it == m_lists.end() ? nullptr : &it->second;
}

bool ParamTypeMap::readFile(const QString& path)
{
    clear();
    for (int type = 0; type <= BinaryResource; ++type) {
        if (!gf_isLibraryType(type))
            continue;
        ParamKeyList list;
        // A type goes into the map only when its load left at least one set, which is why empty()
        // below answers whether anything was read.
        if (list.loadFromDatabase(type, path))
            m_lists[type] = std::move(list);
    }
    return !empty();
}

bool gf_saveParamSets(int type, const std::vector<const bvk::Parameter*>& sets, const QString& path)
{
    // Tested before the table name, so an empty list succeeds even for a type without a table.
    if (sets.empty())
        return true;
    if (!hasTable(type))
        return false;
    // Serves only to describe the columns; its values are not written.
    std::unique_ptr<bvk::Parameter> temp(bvk::createParameter(type));
    SqliteTable table;
    temp->describeTable(table);
    if (!table.open(path))
        return false;
    for (const bvk::Parameter* set : sets)
        set->saveRow(table.appendRow());
    // Create, empty and fill the table in one transaction.
    return table.writeRows(true);
}
