#pragma once

#include "foundation/SqliteTable.h"
#include "params/ParamKeyList.h"

#include <QObject>
#include <QString>

#include <string>
#include <utility>
#include <vector>

// (row key, shown text) pairs of listed sets; (row key, replace) decisions of an import.
using ParamNameList = std::vector<std::pair<std::string, QString>>;
using ParamDecisions = std::vector<std::pair<std::string, bool>>;

namespace bvk {

// The process-wide store of parameter sets, kept in step with the library database (the
// setting BufferSettings::lib_db); it also reads and writes parameter files and the parameter
// tables of project files. Each database operation opens and closes its own connection, and
// memory changes only after the database statement for a set succeeded. GUI thread only.
class ParamLibManager : public QObject {
    Q_OBJECT
public:
    // The singleton, made on the first call with that call's parent.
    static ParamLibManager* instance(QObject* parent = nullptr);
    ~ParamLibManager() override;

    // A copy of the set joins the library; false when its key is held (names equal but for
    // ASCII case) or the database refused the row.
    bool addParam(const Parameter* set, bool notify);
    // The held set under the set's key takes its contents; false when the key is not held.
    bool updateParam(const Parameter* set, bool notify);
    // Deletes the keys' rows; a key whose delete failed stays in memory. True when the list shrank.
    bool removeParams(int type, const std::vector<std::string>& keys);
    bool removeParam(int type, const std::string& key);
    // Project sets leave memory and the library database.
    void removeProjectParams();
    // Project sets as removeProjectParams, then every held set; no signal.
    void clear();
    // Lends the held set; valid until it is removed, reloaded or the lists are cleared. Never loads.
    Parameter* find(int type, const std::string& key) const;
    // Reads the type when its list is empty or force is set; true (and a signal) when it read sets.
    bool loadType(int type, bool force);
    // Reads every library type again and signals each, read or not.
    void reloadAll();
    // Another library file, made with the starter sets when it is missing: reloads all. File
    // names compare exactly (they are case-sensitive here).
    void setLibraryPath(const QString& path);
    QString libraryPath() const;
    // Makes a missing library file (a file of 0 bytes counts as missing) at the library path with
    // the starter sets (and reads them); true when the file exists afterwards.
    bool ensureLibrary();
    // The library file as a start finds it (after ensureLibrary): Fine, InUse (another program
    // held its lock past the busy timeout), Damaged (it does not read whole), Missing. A damaged
    // library the user keeps takes no writes: every add, update and remove fails then.
    DatabaseState checkLibrary();
    // Moves the damaged library aside under a new name (aside), puts the starter library in its
    // place and reads it; false, the file where it was, when either step fails.
    bool replaceDamagedLibrary(QString& aside);
    // (key, list text) of the type's sets; an empty list is read from the library first. A read
    // that breaks off half way keeps the sets read before it, says so and counts the library
    // as damaged.
    void listParams(ParamNameList& out, int type);
    // (key, shown name) of the held sets, sorted by name in UTF-16 code units; qualified types
    // list only the sets whose qualifier equals the given one.
    void listNamesFor(ParamNameList& out, int type, const QString& qualifier) const;
    void listNames(ParamNameList& out, int type) const { listNamesFor(out, type, QString()); }
    // New keys are added, held ones replaced where a decision says so; the given list is emptied.
    // The number of sets the library took (added or replaced).
    int importParams(ParamKeyList& sets, int type, const ParamDecisions& decisions);
    // Adds the file's sets of the type whose keys the library lacks.
    void mergeFromFile(int type, const QString& path);
    // The same with sets read before (emptied; no signal when there are none).
    void mergeSets(int type, ParamKeyList& sets);
    // The file's sets of the type become project sets ("#" keys) of the library.
    bool importProjectParams(int type, const QString& path);
    // The same with sets read before (emptied; no signal when there are none).
    void importProjectSets(int type, ParamKeyList& sets);
    // Replaces the type's table of the file by the held sets of the keys (unheld keys are skipped).
    bool exportParams(int type, const std::vector<std::string>& keys, const QString& path) const;
    bool exportParam(int type, const std::string& key, const QString& path) const;
    // Copies of the held sets of the keys into out (unheld keys skipped, each key once), for a
    // write that runs later or on another thread.
    void copyParams(int type, const std::vector<std::string>& keys, ParamKeyList& out) const;

signals:
    // isNum: sets may have been added, removed or reloaded; false: one set's contents changed.
    void updated(E_PARAM_CATALOG eTag, bool isNum);

private:
    explicit ParamLibManager(QObject* parent);
    std::vector<const Parameter*> heldSets(int type, const std::vector<std::string>& keys) const;
    void noteRead(const ParamKeyList& list);

    ParamTypeMap m_lists;
    bool m_damaged = false;
};

} // namespace bvk
