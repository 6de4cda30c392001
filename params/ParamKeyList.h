#pragma once

#include "params/Parameter.h"

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Parameter sets of one type under their row keys, in the order of loading and adding; the list
// owns its sets. A lookup takes the first entry whose key is byte for byte equal.
class ParamKeyList {
public:
    struct Entry {
        std::string key;
        std::unique_ptr<bvk::Parameter> set;
    };

    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }
    std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.end(); }

    bvk::Parameter* find(const std::string& key) const;
    void append(const std::string& key, std::unique_ptr<bvk::Parameter> set);
    // A held key's entry takes the set in its place (the set it held is deleted); a new key is appended.
    void put(const std::string& key, std::unique_ptr<bvk::Parameter> set);
    // Removes and deletes the first entry with the key; false when there is none.
    bool remove(const std::string& key);
    void clear() { m_entries.clear(); }
    // Hands every entry over and leaves the list empty.
    std::vector<Entry> takeAll() { return std::exchange(m_entries, {}); }

    // Replaces the list by the rows of the type's table; true when the list is not empty then.
    // A row whose key is already listed replaces that entry's set.
    bool loadFromDatabase(int type, const QString& path);
    // False when the last load's table read broke off (a damaged file): the list then holds the
    // sets read before the break, and the user was told.
    bool readWhole() const { return m_readWhole; }
    // Replaces the type's table in the file by the list's sets, in one transaction. An empty list
    // does not touch the file and returns true.
    bool saveToDatabase(int type, const QString& path) const;

private:
    std::vector<Entry> m_entries;
    bool m_readWhole = true;
};

// One key list per type id, in ascending order of the ids.
class ParamTypeMap {
public:
    // The type's list, inserted empty when the map has none.
    ParamKeyList& operator[](int type) { return m_lists[type]; }
    const ParamKeyList* list(int type) const;
    bool empty() const { return m_lists.empty(); }
    std::map<int, ParamKeyList>::iterator begin() { return m_lists.begin(); }
    std::map<int, ParamKeyList>::iterator end() { return m_lists.end(); }
    void clear() { m_lists.clear(); }

    // Reads every library type from a database file; types without rows stay out of the map.
    // True when any type was read.
    bool readFile(const QString& path);

private:
    std::map<int, ParamKeyList> m_lists;
};

// Replaces the type's table in the file by rows of the sets, in order, in one transaction: a
// failure leaves the old table as it was. No sets: the file is not touched and the result is true.
bool gf_saveParamSets(int type, const std::vector<const bvk::Parameter*>& sets, const QString& path);
