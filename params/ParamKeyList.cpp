#include "params/ParamKeyList.h"

#include "foundation/SqliteTable.h"

#include <algorithm>

namespace {

// Tables are named only by the catalogue; an id without a table name reaches no database.
bool hasTable(int type)
{
    return *gf_paramTableName(type) != '\0';
}

} // namespace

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
    clear();
    if (!hasTable(type))
        return false;
    std::unique_ptr<bvk::Parameter> spare(bvk::createParameter(type));
    SqliteTable table;
    spare->describeTable(table);
    // The select refuses a missing table, an empty one and one of another column count.
    if (table.open(path) && table.selectAll()) {
        for (SqliteRow& row : table.rows) {
            const std::string key = spare->loadRow(row);
            put(key, std::move(spare));
            spare.reset(bvk::createParameter(type));
        }
    }
    return !empty();
}

bool ParamKeyList::saveToDatabase(int type, const QString& path) const
{
    std::vector<const bvk::Parameter*> sets;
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
        if (list.loadFromDatabase(type, path))
            m_lists[type] = std::move(list);
    }
    return !empty();
}

bool gf_saveParamSets(int type, const std::vector<const bvk::Parameter*>& sets, const QString& path)
{
    if (sets.empty())
        return true;
    if (!hasTable(type))
        return false;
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
