/*
 * Holds parameter sets in memory, one list per type, and keeps them in step with a library
 * database. addParam, updateParam and removeParams do the writing: each checks the request, runs
 * its statements on its own table connection, and only then changes m_lists and emits updated.
 * Imports and merges go through addParam and updateParam with notify off, followed by one signal
 * for the batch. Reads of the library are passed to noteRead, which can set m_damaged; while that
 * flag is set, those three methods refuse.
 */
#include "params/ParamLibManager.h"

#include "foundation/SqliteTable.h"
#include "foundation/WorkSettings.h"
#include "params/StarterLibrary.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace {

// Describes the set's table and opens the library on it; false for an id without a table.
bool openLibraryTable(const bvk::Parameter& set, SqliteTable& table, const QString& path)
{
    set.describeTable(table);
    return !table.tableName.empty() && table.open(path);
}

// The same, with the set's row buffered as the table's only row.
bool openWithRowOf(const bvk::Parameter& set, SqliteTable& table, const QString& path)
{
    if (!openLibraryTable(set, table, path))
        return false;
    set.saveRow(table.appendRow());
    return true;
}

// Update and delete match on column 0, which describeTable makes the "id" column and saveRow fills
// with the row key.
NamedText rowWithKey(const SqliteTable& table, const std::string& key)
{
    return {table.column(0), key};
}

// A copy of the set in a set of its type's class; null when that class refuses the set.
std::unique_ptr<bvk::Parameter> copyOf(const bvk::Parameter& set)
{
    std::unique_ptr<bvk::Parameter> copy(bvk::createParameter(set.type));
    if (!copy->copyFrom(&set))
        return nullptr;
    return copy;
}

} // namespace

namespace bvk {

ParamLibManager* ParamLibManager::instance(QObject* parent)
{
    // Guarded, so that a parent which deleted it leads to a new one instead of a dangling pointer.
    static QPointer<ParamLibManager> s_manager;
    // An instance made after the old one was deleted starts with empty lists and m_damaged unset;
    // a parent passed while one exists is ignored.
    if (!s_manager)
        s_manager = new ParamLibManager(parent);
    return s_manager;
}

ParamLibManager::ParamLibManager(QObject* parent) : QObject(parent) {}

ParamLibManager::~ParamLibManager()
{
    // The rows of project sets have to go while m_lists still tells which they are.
    removeProjectParams();
}

QString ParamLibManager::libraryPath() const
{
    return BufferSettings::instance().lib_db;
}

bool ParamLibManager::addParam(const Parameter* set, bool notify)
{
    if (!set || m_damaged)
        return false;
    const std::string key = set->rowKey();
    ParamKeyList& list = m_lists[set->type];
    // Only memory is searched, by a key that folds case and blanks: a held "Fine A" and a new
    // "fine a" both give "fine,a", so the second is turned away.
    if (list.find(key))
        return false;
    // Made before the database is touched, so a set its class refuses writes nothing.
    std::unique_ptr<Parameter> copy = copyOf(*set);
    if (!copy)
        return false;
    SqliteTable table;
    if (!openWithRowOf(*set, table, libraryPath()))
        return false;
    if (!table.createTable() || !table.insertRow(table.rows.front()))
        return false;
    // Closed before the signal, so that a slot which opens the library meets no connection held
    // here.
    table.close();
    list.append(key, std::move(copy));
    if (notify)
        emit updated(E_PARAM_CATALOG(set->type), true);
    return true;
}

bool ParamLibManager::updateParam(const Parameter* set, bool notify)
{
    if (!set || m_damaged)
        return false;
    const std::string key = set->rowKey();
    Parameter* held = find(set->type, key);
    // The trial copy is thrown away: it shows that the set's class accepts these contents before
    // the row is written, since held->copyFrom runs only after the database has changed.
    if (!held || !copyOf(*set))
        return false;
    SqliteTable table;
    if (!openWithRowOf(*set, table, libraryPath()))
        return false;
    // The table is not created here: a held key has its row already.
    if (!table.updateWhere(rowWithKey(table, key), table.rows.front()))
        return false;
    table.close();
    // Copied into the held object instead of replacing it, so pointers lent by find stay valid.
    held->copyFrom(set);
    if (notify)
        emit updated(E_PARAM_CATALOG(set->type), false);
    return true;
}

bool ParamLibManager::removeParams(int type, const std::vector<std::string>& keys)
{
    ParamKeyList& list = m_lists[type];
    const size_t before = list.size();
    if (m_damaged)
        return false;
    std::unique_ptr<Parameter> temp(createParameter(type));
    SqliteTable table;
    if (openLibraryTable(*temp, table, libraryPath())) {
        for (const std::string& key : keys) {
            if (table.deleteWhere(rowWithKey(table, key)))
                list.remove(key);
        }
    }
    table.close();
    // Judged by the list, not by the statements: with 5 held sets and 2 of 3 deletes successful it
    // drops to 3, which signals and returns true; if the table could not be opened it stays at 5
    // and no signal goes out.
    if (list.size() >= before)
        return false;
    emit updated(E_PARAM_CATALOG(type), true);
    return true;
}

bool ParamLibManager::removeParam(int type, const std::string& key)
{
    return removeParams(type, {key});
}

void ParamLibManager::removeProjectParams()
{
    for (auto& [type, list] : m_lists) {
        // Keys are collected first, because removeParams takes entries out of the very list this
        // loop walks.
        std::vector<std::string> keys;
        for (const ParamKeyList::Entry& e : list) {
            if (e.set->projectFlag == 1)
                keys.push_back(e.key);
        }
        removeParams(type, keys);
    }
}

void ParamLibManager::clear()
{
    // Must come before the lists are cleared: project sets are found through m_lists, and their
    // rows would otherwise stay in the database.
    removeProjectParams();
    m_lists.clear();
}

Parameter* ParamLibManager::find(int type, const std::string& key) const
{
    const ParamKeyList* list = m_lists.list(type);
    return list ? list->find(key) : nullptr;
}

bool ParamLibManager::loadType(int type, bool force)
{
    ParamKeyList& list = m_lists[type];
    if (!list.empty() && !force)
        return false;
    const bool loaded = list.loadFromDatabase(type, libraryPath());
    noteRead(list);
    if (!loaded)
        return false;
    emit updated(E_PARAM_CATALOG(type), true);
    return true;
}

void ParamLibManager::reloadAll()
{
    const QString path = libraryPath();
    for (int type = 0; type <= BinaryResource; ++type) {
        if (!gf_isLibraryType(type))
            continue;
        m_lists[type].loadFromDatabase(type, path);
        noteRead(m_lists[type]);
        emit updated(E_PARAM_CATALOG(type), true);
    }
}

bool ParamLibManager::ensureLibrary()
{
    const QString path = libraryPath();
    if (path.isEmpty())
        return false;
    // A file of 0 bytes holds no library (a write that never began): it is made anew.
    const QFileInfo file(path);
    // No return here: with the empty file gone, control falls through to writing the starter
    // library.
    if (file.exists() && file.size() == 0)
        QFile::remove(path);
    else if (file.exists())
        return true;
    if (gf_writeStarterLibrary(path))
        reloadAll();
    return QFileInfo::exists(path);
}

// A later whole read does not lift the flag; only checkLibrary and replaceDamagedLibrary can.
void ParamLibManager::noteRead(const ParamKeyList& list)
{
    // A table that breaks off half way is a damaged file: it takes no writes from now on.
    if (!list.readWhole())
        m_damaged = true;
}

DatabaseState ParamLibManager::checkLibrary()
{
    const DatabaseState state = gf_databaseState(libraryPath());
    m_damaged = state == DatabaseState::Damaged;
    return state;
}

bool ParamLibManager::replaceDamagedLibrary(QString& aside)
{
    const QString path = libraryPath();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    aside = QStringLiteral("%1.damaged-%2").arg(path, stamp);
    // The stamp counts whole seconds, so a second move within the same second finds its name taken
    // and gets the ending -2, the next -3.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = QStringLiteral("%1.damaged-%2-%3").arg(path, stamp).arg(n);
    // The old file moves first, leaving the path free for the starter library.
    if (!QFile::rename(path, aside)) {
        aside.clear();
        return false;
    }
    if (!gf_writeStarterLibrary(path)) {
        QFile::rename(aside, path);
        aside.clear();
        return false;
    }
    // Reset before the reload, whose noteRead calls may set it again.
    m_damaged = false;
    reloadAll();
    return true;
}

void ParamLibManager::setLibraryPath(const QString& path)
{
    if (path == libraryPath())
        return;
    // Stored first, because reloadAll asks libraryPath for the file to read.
    BufferSettings::instance().lib_db = path;
    if (!path.isEmpty() && !QFileInfo::exists(path))
        gf_writeStarterLibrary(path);
    reloadAll();
}

void ParamLibManager::listParams(ParamNameList& out, int type)
{
    out.clear();
    ParamKeyList& list = m_lists[type];
    // An empty table in the library is read again each time.
    if (list.empty()) {
        const bool loaded = list.loadFromDatabase(type, libraryPath());
        noteRead(list);
        if (loaded)
            emit updated(E_PARAM_CATALOG(type), true);
    }
    for (const ParamKeyList::Entry& e : list)
        out.emplace_back(e.key, e.set->listText());
}

void ParamLibManager::listNamesFor(ParamNameList& out, int type, const QString& qualifier) const
{
    out.clear();
    const ParamKeyList* list = m_lists.list(type);
    if (!list)
        return;
    // For qualified types the qualifier "PA&60" lets "fine@PA&60" through, shown as "fine"; an
    // empty one keeps just the sets without a qualifier. For other types the qualifier plays no
    // part.
    const bool qualified = gf_isQualifiedType(type);
    for (const ParamKeyList::Entry& e : *list) {
        if (qualified && e.set->qualifier() != qualifier)
            continue;
        out.emplace_back(e.key, e.set->baseName());
    }
    // QString's order is that of UTF-16 code units, whatever the locale.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
}

int ParamLibManager::importParams(ParamKeyList& sets, int type, const ParamDecisions& decisions)
{
    if (sets.empty())
        return 0;
    bool added = false;
    int taken = 0;
    // Say a, b and c come in, a held with decision true, b held without a decision, c new. Then a
    // is replaced, b is left as the library has it and c is added: taken is 2 and added is true,
    // provided the database accepts both.
    for (const ParamKeyList::Entry& e : sets) {
        if (find(type, e.key)) {
            const auto d = std::find_if(decisions.begin(), decisions.end(),
                                        [&](const auto& decision) { return decision.first == e.key; });
            if (d != decisions.end() && d->second)
                taken += updateParam(e.set.get(), false);
        } else if (addParam(e.set.get(), false)) {
            added = true;
            ++taken;
        }
    }
    emit updated(E_PARAM_CATALOG(type), added);
    sets.clear();
    return taken;
}

void ParamLibManager::mergeFromFile(int type, const QString& path)
{
    // This file is not the library, so its state is not passed to noteRead and cannot block
    // writes.
    ParamKeyList file;
    if (file.loadFromDatabase(type, path))
        mergeSets(type, file);
}

void ParamLibManager::mergeSets(int type, ParamKeyList& sets)
{
    if (sets.empty())
        return;
    bool offered = false;
    for (const ParamKeyList::Entry& e : sets) {
        if (find(type, e.key))
            continue;
        addParam(e.set.get(), false);
        offered = true;
    }
    emit updated(E_PARAM_CATALOG(type), offered);
    sets.clear();
}

bool ParamLibManager::importProjectParams(int type, const QString& path)
{
    ParamKeyList file;
    if (!file.loadFromDatabase(type, path))
        return false;
    importProjectSets(type, file);
    return true;
}

void ParamLibManager::importProjectSets(int type, ParamKeyList& sets)
{
    ParamKeyList project;
    ParamDecisions decisions;
    for (ParamKeyList::Entry& e : sets.takeAll()) {
        // The flag goes in before rowKey is asked: "Fine" then keys as "#fine" and cannot meet the
        // library's own "fine".
        e.set->projectFlag = 1;
        const std::string key = e.set->rowKey();
        project.put(key, std::move(e.set));
        const auto held = std::find_if(decisions.begin(), decisions.end(),
                                       [&](const auto& decision) { return decision.first == key; });
        // One decision per key, each of them true, so a project set already held is overwritten by
        // the one from the file.
        if (held == decisions.end())
            decisions.emplace_back(key, true);
    }
    importParams(project, type, decisions);
}

std::vector<const Parameter*> ParamLibManager::heldSets(int type, const std::vector<std::string>& keys) const
{
    std::vector<const Parameter*> sets;
    std::vector<std::string> taken;
    for (const std::string& key : keys) {
        const Parameter* held = find(type, key);
        // Keys a, b, a give a and b once each, in the order first asked for.
        if (!held || std::find(taken.begin(), taken.end(), key) != taken.end())
            continue;
        taken.push_back(key);
        sets.push_back(held);
    }
    return sets;
}

bool ParamLibManager::exportParams(int type, const std::vector<std::string>& keys, const QString& path) const
{
    return gf_saveParamSets(type, heldSets(type, keys), path);
}

void ParamLibManager::copyParams(int type, const std::vector<std::string>& keys, ParamKeyList& out) const
{
    out.clear();
    for (const Parameter* held : heldSets(type, keys)) {
        if (std::unique_ptr<Parameter> copy = copyOf(*held))
            out.append(held->rowKey(), std::move(copy));
    }
}

bool ParamLibManager::exportParam(int type, const std::string& key, const QString& path) const
{
    return exportParams(type, {key}, path);
}

} // namespace bvk
