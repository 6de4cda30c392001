// The part table of layout databases, saving, loading and merging it, and the undo history.

#include "scene/PartsManager.h"

#include "formats/FileXD_Interface.h"
#include "formats/MeshFileData.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/SqliteTable.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkFolders.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <limits>
#include <map>
#include <new>
#include <set>

namespace bvk {

namespace {

struct HistoryState {
    QStringList paths;
    int32_t index = -1;
    int32_t counter = 0;
};

HistoryState& history()
{
    static HistoryState state;
    return state;
}

bool writePartTable(const QString& path)
{
    SqliteTable table;
    PartsManager::describeTable(table);
    if (!table.open(path))
        return false;
    for (const auto& p : PartsManager::parts())
        p.second.writeRow(table.appendRow());
    return table.writeRows(true);
}

// New ids for the loaded records: id + shift while that stays in 16 bits, else the smallest id
// from 10001 that neither the layout nor another loaded record takes. False when they run out.
bool mergedIds(const PartMap& current, const PartMap& loaded, std::map<uint16_t, uint16_t>& out)
{
    const uint32_t shift = uint32_t(current.rbegin()->first) + 1;
    std::set<uint32_t> taken;
    std::vector<uint16_t> rest;
    for (const auto& p : loaded) {
        const uint32_t shifted = p.first + shift;
        if (shifted <= 0xFFFFu) {
            out[p.first] = uint16_t(shifted);
            taken.insert(shifted);
        } else {
            rest.push_back(p.first);
        }
    }
    uint32_t next = PartsManager::kFirstPartId;
    for (uint16_t id : rest) {
        while (next <= 0xFFFFu && (current.count(uint16_t(next)) || taken.count(next)))
            ++next;
        if (next > 0xFFFFu)
            return false;
        out[id] = uint16_t(next);
        taken.insert(next);
    }
    return true;
}

QString historyIndexPathIn(const QString& bufferDir)
{
    return gf_historyIndexPathIn(bufferDir);
}

bool writeHistoryIndex(const HistoryState& state, const QString& path)
{
    const QString current = state.paths.value(state.index);
    size_t size = ByteWriter::stringBytes(current) + 8;
    for (const QString& p : state.paths)
        size += ByteWriter::stringBytes(p);
    QByteArray bytes(int(size), '\0');
    ByteWriter out(bytes);
    out.writeString(current);
    out.write(int32_t(state.index));
    out.write(int32_t(state.paths.size()));
    for (const QString& p : state.paths)
        out.writeString(p);
    return out.ok() && out.position() == size && gf_writeBinaryFile(bytes, path);
}

// The snapshot number a path names, 0 for a name that is not one.
int32_t snapshotNumber(const QString& path)
{
    bool ok = false;
    const uint n = gf_baseName(path).toUInt(&ok);
    return ok && n <= uint(std::numeric_limits<int32_t>::max()) ? int32_t(n) : 0;
}

// The body of loadLayoutInto: LoadFine, or why the part table does not read (the file does not
// open as a database or has no part table: LoadNotThisFormat; a read broken off: LoadDamaged).
LoadFault readLayout(PartMap& map, const QString& path, bool withMeshes, bool keepMeshless, size_t& badTransforms)
{
    std::map<std::string, std::string> renamed;
    if (withMeshes)
        PartsManager::loadMeshes(path, &renamed);
    map.clear();
    SqliteTable table;
    PartsManager::describeTable(table);
    int64_t count = 0;
    if (!table.open(path) || !table.isPlainTable())
        return LoadNotThisFormat;
    if (!table.countRows(count))
        return LoadDamaged;
    if (count == 0)
        return LoadFine;
    // Row by row: the map holds what the rows give, never the table's texts on top of it.
    const bool read = table.forEachRow({}, NamedText(), [&](SqliteRow& row) {
        PartsManager::putRow(map, row, keepMeshless, &renamed, &badTransforms);
        return true;
    });
    return read ? LoadFine : LoadDamaged;
}

// Moves the loaded records into the layout (their ids into added); false when too few ids
// are free.
bool mergeLoaded(PartMap& loaded, std::vector<uint16_t>& added)
{
    // Links to parts the file does not hold would point at the layout's parts after the shift.
    PartsManager::fixLinks(loaded);
    PartMap& current = PartsManager::parts();
    if (current.empty()) {
        current.swap(loaded);
        PartsManager::resetFreeIdSearch();
        return true;
    }
    std::map<uint16_t, uint16_t> ids;
    if (!mergedIds(current, loaded, ids))
        return false;
    added.reserve(loaded.size());
    for (auto& p : loaded) {
        Part3D& part = p.second;
        part.id = ids.at(p.first);
        if (part.root.id != 0)
            part.root.id = ids.at(part.root.id);
        for (uint16_t& c : part.childs)
            c = ids.at(c);
        const uint16_t id = part.id;
        current.emplace(id, std::move(part));
        added.push_back(id);
    }
    return true;
}

void tellRefusal(const QString& path, LoadFault fault)
{
    emit SynchMP::instance()->sendMessage(gf_readRefusalText(path, fault), true);
}

// Tells the user why a layout read was refused: it ran out of memory or broke off.
void tellReadFailure(const QString& path, const std::exception& e)
{
    qDebug().noquote() << QStringLiteral("The layout read broke off [%1]: %2").arg(path, QString::fromUtf8(e.what()));
    tellRefusal(path, LoadFault(gf_faultOfException(e)));
}

// loadLayoutInto with the cause of a refusal: LoadFine when the part table was read. A read that
// threw has told the user already and gives LoadOutOfMemory or LoadDamaged.
LoadFault readLayoutInto(PartMap& map, const QString& path, bool withMeshes, bool keepMeshless, bool& told,
                         size_t& badTransforms)
{
    told = false;
    badTransforms = 0;
    // Opening a database creates a missing one: a path without a file is refused first.
    const QFileInfo file(path);
    if (!file.isFile() || file.size() == 0) {
        map.clear();
        return file.isFile() ? LoadEmptyFile : LoadUnreadable;
    }
    // Only a read that may add meshes counts the store (a slice cache reads without the lock).
    const bool addsMeshes = withMeshes || !keepMeshless;
    const size_t stored = addsMeshes ? PartsManager::meshes().size() : 0;
    LoadFault fault = LoadDamaged;
    try {
        fault = readLayout(map, path, withMeshes, keepMeshless, badTransforms);
        if (fault == LoadFine)
            return LoadFine;
    } catch (const std::exception& e) {
        PartMap().swap(map);
        PartsManager::dropEntriesAfter(stored);
        tellReadFailure(path, e);
        told = true;
        return LoadFault(gf_faultOfException(e));
    }
    // The meshes of a refused layout are named by no part.
    map.clear();
    if (addsMeshes)
        PartsManager::dropEntriesAfter(stored);
    return fault;
}

} // namespace

void PartsManager::describeTable(SqliteTable& table)
{
    table.clear();
    table.tableName = kPartTableName;
    table.addColumn(0, "id");
    table.addColumn(4, "config");
}

bool PartsManager::saveLayout(const QString& path, bool withMeshes)
{
    if (path.isEmpty())
        return false;
    const QString temporary = gf_temporaryPathBeside(path);
    // A project file holds more tables than these two: they come along in the copy.
    if (QFileInfo(path).isFile() && !QFile::copy(path, temporary))
        return false;
    bool ok = !withMeshes || saveMeshes(temporary);
    ok = ok && writePartTable(temporary);
    ok = ok && gf_renameOver(temporary, path);
    if (!ok) {
        QFile::remove(temporary);
        QFile::remove(temporary + QStringLiteral("-journal"));
    }
    return ok;
}

SaveFault PartsManager::saveLayoutFile(const QString& path, bool keepOthers,
                                       const std::function<bool(const QString& temporary)>& first)
{
    FileSaveClaim claim(path);
    if (!claim.claimed())
        return claim.fault();
    const QString temporary = gf_notedTemporaryBeside(path);
    bool ok = !keepOthers || !QFileInfo(path).isFile() || QFile::copy(path, temporary);
    ok = ok && (!first || first(temporary));
    ok = ok && saveMeshes(temporary) && writePartTable(temporary);
    if (!ok) {
        claim.abandon(temporary);
        return SaveFault::Failed;
    }
    return claim.commit(temporary) ? SaveFault::None : claim.fault();
}

bool PartsManager::loadLayoutInto(PartMap& map, const QString& path, bool withMeshes, bool keepMeshless)
{
    bool told = false;
    size_t badTransforms = 0;
    return readLayoutInto(map, path, withMeshes, keepMeshless, told, badTransforms) == LoadFine;
}

bool PartsManager::mergeLayout(const QString& path)
{
    const size_t stored = meshes().size();
    PartMap loaded;
    bool told = false;
    size_t badTransforms = 0;
    const LoadFault fault = readLayoutInto(loaded, path, true, false, told, badTransforms);
    if (fault != LoadFine) {
        if (!told)
            tellRefusal(path, fault);
        return false;
    }
    if (badTransforms > 0) {
        emit SynchMP::instance()->sendMessage(
            QObject::tr("%1中有 %2 个零件的位置变换无效（非有限数值、缩放或平移超出范围），未读取")
                .arg(gf_bracketed(gf_fileName(path)))
                .arg(badTransforms)
                .trimmed(),
            true);
    }
    std::vector<uint16_t> added;
    try {
        if (mergeLoaded(loaded, added))
            return true;
    } catch (const std::exception& e) {
        // Nothing of the file stays: the records merged so far leave, their meshes with them.
        PartMap& current = parts();
        for (uint16_t id : added)
            current.erase(id);
        resetFreeIdSearch();
        PartMap().swap(loaded);
        dropEntriesAfter(stored);
        tellReadFailure(path, e);
        return false;
    }
    PartMap().swap(loaded);
    dropEntriesAfter(stored);
    emit SynchMP::instance()->sendMessage(gf_importFailureText(path, QObject::tr("零件数量已达上限")), true);
    return false;
}

bool PartsManager::recordHistory(bool purge)
{
    const QString buffer = gf_settingsSnapshot().bufferDir;
    if (buffer.isEmpty())
        return false;
    if (purge)
        purgeUnusedMeshes();
    HistoryState& state = history();
    // The redo tail leaves the list; its files stay until the work folders are emptied.
    const int keep = std::min(state.index + 1, state.paths.size());
    state.paths.erase(state.paths.begin() + keep, state.paths.end());
    state.index = keep;
    ++state.counter;
    const QString path = gf_partFilePathIn(buffer, uint(state.counter));
    gf_removeFile(path);
    state.paths.append(path);
    if (!saveLayout(path, false))
        return false;
    return writeHistoryIndex(state, historyIndexPathIn(buffer));
}

bool PartsManager::canStep(int step)
{
    const HistoryState& state = history();
    const int64_t at = int64_t(state.index) + step;
    return !state.paths.isEmpty() && at >= 0 && at < state.paths.size();
}

bool PartsManager::stepHistory(int step)
{
    HistoryState& state = history();
    if (!canStep(step))
        return false;
    const int32_t at = state.index + step;
    // Loaded aside, so that a snapshot that has gone leaves the layout as it is.
    PartMap loaded;
    if (!loadLayoutInto(loaded, state.paths[at], false, false))
        return false;
    state.index = at;
    parts().swap(loaded);
    resetFreeIdSearch();
    loaded.clear();
    purgeUnusedMeshes();
    return true;
}

void PartsManager::loadHistory(QString& currentPath)
{
    currentPath.clear();
    QByteArray bytes;
    const QString path = gf_historyIndexPath();
    if (path.isEmpty() || !gf_readBinaryFile(bytes, path))
        return;
    HistoryState& state = history();
    state.paths.clear();
    state.index = -1;
    ByteReader in(bytes);
    QString current;
    int32_t index = -1;
    uint32_t count = 0;
    if (!in.readString(current))
        return;
    currentPath = current;
    // A cut-off file keeps its complete entries.
    if (in.read(index) && in.read(count)) {
        QString entry;
        for (uint32_t i = 0; i < count && in.readString(entry); ++i)
            state.paths.append(entry);
    }
    // An index the kept list does not reach falls back on the current path, else the last entry.
    const int n = state.paths.size();
    state.index = index >= 0 && index < n ? index : state.paths.lastIndexOf(current);
    if (state.index < 0)
        state.index = n - 1;
    // Numbers of the previous run are not reused: recovered snapshots stay as they were.
    state.counter = std::max(state.counter, snapshotNumber(current));
    for (const QString& p : state.paths)
        state.counter = std::max(state.counter, snapshotNumber(p));
}

const QStringList& PartsManager::historyPaths()
{
    return history().paths;
}

int PartsManager::historyIndex()
{
    return history().index;
}

void PartsManager::forgetHistory()
{
    history() = HistoryState();
}

} // namespace bvk

QString gf_historyIndexPath()
{
    return bvk::historyIndexPathIn(gf_settingsSnapshot().bufferDir);
}
