#include "scene/MeshesManager.h"
#include "scene/RepairMessages.h"

#include "formats/FileXD_Interface.h"
#include "formats/MeshFileData.h"
#include "foundation/PathHelpers.h"
#include "foundation/SqliteTable.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "geometry/MeshBlob.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

void analyseEntry(bvk::MeshData3D& entry)
{
    entry.analyse();
}

std::atomic<MeshAnalysis> g_analysis{&analyseEntry};

} // namespace

void gf_setMeshAnalysis(MeshAnalysis analysis)
{
    g_analysis.store(analysis ? analysis : &analyseEntry);
}

namespace bvk {

namespace {

// Function-local statics: built on first use, whatever the order of other process-wide objects,
// and destroyed after the program entry returns. The entries' GL names then only go to the
// deletion queue, which is never destroyed.
std::list<MeshData3D>& meshList()
{
    static std::list<MeshData3D> list;
    return list;
}

// The entries by id, the first of the list for an id, so that a layout of many meshes is not
// searched entry by entry for each of its rows.
std::unordered_map<std::string, MeshData3D*>& meshIndex()
{
    static std::unordered_map<std::string, MeshData3D*> index;
    return index;
}

void rebuildIndex()
{
    std::unordered_map<std::string, MeshData3D*>& index = meshIndex();
    index.clear();
    for (MeshData3D& entry : meshList())
        index.emplace(entry.id, &entry);
}

MeshData3D& emptyEntry()
{
    static MeshData3D entry;
    static const bool named = (entry.id = MeshesManager::kEmptyMeshId, true);
    (void)named;
    return entry;
}

// The cache file of id into entry; the kind it gave (0 for nothing).
int loadCached(MeshData3D& entry, const std::string& id)
{
    if (!gf_isDigestName(id))
        return 0;
    return entry.layers.loadBlobFile(entry.mesh, id);
}

// True when data is the blob of the entry's content (a mesh blob's box aside): the cache file
// of these bytes would give an entry of the same contentDigest.
bool holdsBlob(const MeshData3D& entry, const char* data, size_t size)
{
    if (entry.layers.layers.empty())
        return gf_meshBlobMatches(entry.mesh, data, size);
    std::string own;
    entry.layers.toBlob(own);
    return own.size() == size && std::memcmp(own.data(), data, size) == 0;
}

// Stores entry under id when the cache file of id holds its content, as findOrLoad would read
// it (a cache file holds no name). The file is compared with the entry in place: a second mesh
// built from it beside the row's doubled the peak of a layout read.
bool storeAsCached(MeshData3D& entry, const std::string& id)
{
    QByteArray bytes;
    if (!gf_loadBlobFile(bytes, id) || !holdsBlob(entry, bytes.constData(), size_t(bytes.size())))
        return false;
    bytes = QByteArray();
    entry.id = id;
    entry.name.clear();
    MeshesManager::addMesh(std::move(entry));
    return true;
}

// A mesh takes about five times its blob (48 bytes a face and 12 in the vertices' face lists
// against 12 in the blob), its analysis a little more.
constexpr quint64 kRowBytesFactor = 6;
// Smaller blobs are built unchecked: reading the free memory costs more than their mesh, and a
// layout of a million rows would read it a million times.
constexpr size_t kCheckedRowBytes = size_t(1) << 20;

// False, with the user told, when the free memory cannot hold the mesh of a blob of size bytes:
// the row is refused before anything is built.
bool roomForRow(const QString& name, size_t size)
{
    if (size < kCheckedRowBytes)
        return true;
    const quint64 available = gf_loadMemoryAvailable();
    const quint64 needed = kRowBytesFactor * quint64(size);
    if (available == 0 || needed <= available)
        return true;
    qDebug().noquote() << QStringLiteral("A mesh row [%1] (%2 bytes) takes about %3 bytes, %4 are free")
                              .arg(name)
                              .arg(size)
                              .arg(needed)
                              .arg(available);
    emit SynchMP::instance()->sendMessage(
        QObject::tr("布局中的网格过大（%1），可用内存不足以读取：%2").arg(gf_byteSizeText(quint64(size), 1), name), true);
    return false;
}

// One message for the rows a layout read passed over, by reason.
void tellRefusedRows(size_t badIds, size_t badBlobs)
{
    QStringList what;
    if (badIds > 0)
        what << QObject::tr("布局中有%1个网格的编号无效，未读取").arg(badIds);
    if (badBlobs > 0)
        what << QObject::tr("布局中有%1个网格的数据已损坏或不完整，未读取").arg(badBlobs);
    if (what.isEmpty())
        return;
    QString line = what.front();
    if (what.size() > 1)
        line = QObject::tr("%1；%2").arg(line, what.back());
    emit SynchMP::instance()->sendMessage(line, true);
}

// Moves the record's mesh or layers into the entry; false when it holds neither.
bool takeRecord(MeshData3D& entry, MeshFileData& record)
{
    if (!record.layers.layers.empty()) {
        entry.layers.swap(record.layers);
        return true;
    }
    if (record.mesh.isPresent()) {
        entry.mesh.swap(record.mesh);
        return true;
    }
    return false;
}

} // namespace

const char* const MeshesManager::kEmptyMeshId = "abcdef0123456789";

MeshesManager::MeshesManager(QObject* parent) : QThread(parent) {}

MeshesManager::~MeshesManager() = default;

MeshData3D* MeshesManager::addMesh(MeshData3D&& entry)
{
    if (entry.kind() == 0)
        return nullptr;
    std::list<MeshData3D>& list = meshList();
    list.emplace_back();
    MeshData3D& stored = list.back();
    stored.swap(entry);
    try {
        meshIndex().emplace(stored.id, &stored);
        g_analysis.load()(stored);
    } catch (...) {
        // Half an entry would be found by its id and shown as the whole mesh.
        dropEntriesAfter(list.size() - 1);
        throw;
    }
    // A failed write is ignored: the entry lives on in memory.
    if (!stored.layers.layers.empty())
        stored.layers.saveBlobFile(stored.id, false);
    else
        stored.mesh.saveBlobFile(stored.id, false);
    return &stored;
}

MeshData3D* MeshesManager::findMesh(const std::string& id)
{
    if (id.empty())
        return nullptr;
    const auto& index = meshIndex();
    const auto it = index.find(id);
    if (it != index.end())
        return it->second;
    return id == kEmptyMeshId ? &emptyEntry() : nullptr;
}

MeshData3D* MeshesManager::findOrLoad(const std::string& id)
{
    if (MeshData3D* found = findMesh(id))
        return found;
    MeshData3D entry;
    if (loadCached(entry, id) == 0)
        return nullptr;
    entry.id = id;
    return addMesh(std::move(entry));
}

MeshData3D* MeshesManager::addOrGet(Mesh3D&& mesh, const QString& name, const std::string& id)
{
    if (MeshData3D* found = findOrLoad(id)) {
        found->mesh.updateBox();
        if (found->name.isEmpty())
            found->name = name;
        return found;
    }
    MeshData3D entry;
    entry.mesh.swap(mesh);
    entry.name = name;
    entry.id = id;
    return addMesh(std::move(entry));
}

namespace {

MeshData3D* readMeshFile(const QString& path, QString* failure)
{
    MeshFileData record;
    const int result = record.loadMeshFile(path);
    if (result == 0) {
        qDebug().noquote() << QStringLiteral("Cannot open file [%1]").arg(path);
        if (failure)
            *failure = record.faultText(path);
        return nullptr;
    }
    // What a tolerant reader left out is told, not only logged.
    if (record.facesLeftOut > 0)
        emit SynchMP::instance()->sendMessage(record.leftOutText(path), true);
    if (!record.digest.empty()) {
        if (MeshData3D* found = MeshesManager::findMesh(record.digest))
            return found;
    }
    MeshData3D entry;
    entry.name = gf_fileName(path);
    entry.id = record.digest;
    // Result 1 leaves what the cache file gave in the record.
    if (!takeRecord(entry, record) && result == 1)
        loadCached(entry, record.digest);
    MeshData3D* stored = MeshesManager::addMesh(std::move(entry));
    if (!stored && failure) {
        // The cache file went between the read and here.
        record.fault = LoadNoData;
        *failure = record.faultText(path);
    }
    return stored;
}

} // namespace

MeshData3D* MeshesManager::loadMeshFile(const QString& path, QString* failure)
{
    // The format readers catch what their parse throws; the cache file and the analysis of a
    // large mesh can still run out of memory here.
    int32_t fault = LoadFine;
    try {
        return readMeshFile(path, failure);
    } catch (const std::exception& e) {
        fault = gf_faultOfException(e);
    }
    qDebug().noquote() << QStringLiteral("The import broke off [%1]").arg(path);
    if (failure) {
        MeshFileData record;
        record.fault = fault;
        *failure = record.faultText(path);
    }
    return nullptr;
}

void MeshesManager::purgeUnused(const std::list<std::string>& usedIds)
{
    std::list<MeshData3D>& list = meshList();
    if (usedIds.empty()) {
        list.clear();
        meshIndex().clear();
        return;
    }
    const std::unordered_set<std::string> used(usedIds.begin(), usedIds.end());
    for (MeshData3D& entry : list) {
        if (!used.count(entry.id))
            entry.clearGeometry();
    }
    list.remove_if([](const MeshData3D& entry) { return entry.kind() == 0; });
    rebuildIndex();
}

void MeshesManager::dropEntriesAfter(size_t count)
{
    std::list<MeshData3D>& list = meshList();
    if (list.size() <= count)
        return;
    const auto first = std::next(list.begin(), std::ptrdiff_t(count));
    // The index holds an id's first entry: a dropped entry it holds has no older namesake.
    std::unordered_map<std::string, MeshData3D*>& index = meshIndex();
    for (auto it = first; it != list.end(); ++it) {
        const auto found = index.find(it->id);
        if (found != index.end() && found->second == &*it)
            index.erase(found);
    }
    list.erase(first, list.end());
}

MeshData3D* MeshesManager::repairMesh(const MeshData3D* entry)
{
    std::list<MeshData3D>& list = meshList();
    const auto it = std::find_if(list.begin(), list.end(), [entry](const MeshData3D& e) { return &e == entry; });
    if (it == list.end())
        return nullptr;
    MeshData3D& target = *it;
    // A failed repair sends one error line with the entry's name and the reason.
    RepairFailure failure = RepairFailure::None;
    RepairReport report;
    const auto failed = [&] {
        emit SynchMP::instance()->sendMessage(gf_repairRefusalText(target.name, failure, report), true);
        return nullptr;
    };
    const auto tell = [&] {
        if (!report.empty())
            emit SynchMP::instance()->sendMessage(gf_repairReportText(target.name, report), false);
    };
    if (!target.layers.layers.empty()) {
        if (!gf_autoFixMesh(target.mesh, 62, &failure, &report))
            return failed();
        tell();
        target.analyse();
        target.glBuffer.release();
        return &target;
    }
    // The entry's id is the digest of the file it was read from: the repaired mesh is other
    // content and gets an id of its own, so that the file, imported again, still shows itself.
    Mesh3D repaired = target.mesh;
    if (!gf_autoFixMesh(repaired, 62, &failure, &report))
        return failed();
    tell();
    std::string id;
    repaired.md5Hex(id);
    return addOrGet(std::move(repaired), target.name, id);
}

QString MeshesManager::repairFailedText(const QString& name, RepairFailure failure)
{
    return gf_repairRefusalText(name, failure, RepairReport());
}

QString gf_repairRefusalText(const QString& name, RepairFailure failure, const RepairReport& report)
{
    QString why = MeshesManager::repairFailureText(failure);
    if (report.openEdges + report.nonManifoldEdges > 0)
        why += QObject::tr("：零件有%1条开放边、%2条非流形边，修复后仍有%3条开放边、%4条非流形边")
                   .arg(report.openEdges)
                   .arg(report.nonManifoldEdges)
                   .arg(report.openEdgesLeft)
                   .arg(report.nonManifoldEdgesLeft);
    return QObject::tr("零件修复失败，保留原来的网格：%1%2").arg(name, gf_bracketed(why));
}

QString gf_repairReportText(const QString& name, const RepairReport& report)
{
    if (report.empty())
        return QString();
    QStringList what;
    if (report.removedFragments > 0)
        what << QObject::tr("删除了%1个小碎片（共%2个面）").arg(report.removedFragments).arg(report.removedFaces);
    if (report.mergedShells > 0)
        what << QObject::tr("%1个壳体并入其他壳体，重叠体积%2 mm³")
                    .arg(report.mergedShells)
                    .arg(QString::number(report.mergedVolume, 'f', 3));
    if (report.filledCavities > 0)
        what << QObject::tr("填充了%1个空腔，体积%2 mm³")
                    .arg(report.filledCavities)
                    .arg(QString::number(report.filledVolume, 'f', 3));
    if (report.turnedShells > 0)
        what << QObject::tr("%1个壳体被翻转").arg(report.turnedShells);
    if (report.keptCavities > 0)
        what << QObject::tr("保留了%1个空腔").arg(report.keptCavities);
    return QObject::tr("零件已修复：%1%2").arg(name, gf_bracketed(what.join(QObject::tr("；"))));
}

QString MeshesManager::repairFailureText(RepairFailure failure)
{
    switch (failure) {
    case RepairFailure::None:
        break;
    case RepairFailure::NoMesh:
        return QObject::tr("网格为空，无法修复");
    case RepairFailure::Open:
        return QObject::tr("孔洞无法全部封闭");
    case RepairFailure::NonManifold:
        return QObject::tr("非流形边无法全部消除");
    case RepairFailure::SelfIntersecting:
        return QObject::tr("自相交无法全部消除");
    case RepairFailure::Inward:
        return QObject::tr("无法确定实体的内外方向");
    case RepairFailure::Emptied:
        return QObject::tr("修复后网格为空");
    case RepairFailure::Error:
        return QObject::tr("修复计算失败（内存不足或几何计算出错）");
    }
    return QString();
}

void MeshesManager::describeTable(SqliteTable& table)
{
    table.clear();
    table.tableName = kTableName;
    table.addColumn(4, "id");
    table.addColumn(4, "config");
    table.addColumn(6, "data");
}

bool MeshesManager::saveMeshes(const QString& path)
{
    SqliteTable table;
    describeTable(table);
    if (!table.open(path))
        return false;
    for (const MeshData3D& entry : meshList())
        entry.writeRow(table.appendRow());
    return table.writeRows(true);
}

bool MeshesManager::loadMeshes(const QString& path, std::map<std::string, std::string>* renamed)
{
    SqliteTable table;
    describeTable(table);
    if (!table.open(path))
        return false;
    // One pass over the rows: a look-up per id would scan the whole table for each of them.
    std::set<std::string> seen;
    const std::vector<SqliteColumn> columns(table.columns().begin(), table.columns().end());
    size_t badIds = 0;
    size_t badBlobs = 0;
    table.forEachRow(columns, NamedText(), [&](SqliteRow& row) {
        const std::string& id = row[0];
        if (!gf_isMeshId(id)) {
            qDebug().noquote() << QStringLiteral("Mesh id refused [%1]").arg(QString::fromStdString(id));
            ++badIds;
            return true;
        }
        // The first row of an id is the one a layout names.
        if (id == kEmptyMeshId || !seen.insert(id).second)
            return true;
        MeshData3D entry;
        entry.readConfig(row[1]);
        if (!roomForRow(entry.name, row[2].size()))
            return true;
        if (entry.layers.loadBlob(entry.mesh, row[2]) == 0) {
            qDebug().noquote() << QStringLiteral("Mesh blob refused [%1]").arg(QString::fromStdString(id));
            ++badBlobs;
            return true;
        }
        std::string().swap(row[2]);
        const std::string own = entry.contentDigest();
        if (const MeshData3D* same = findMesh(id)) {
            if (same->contentDigest() == own)
                return true;
        } else if (storeAsCached(entry, id)) {
            return true;
        }
        // A layout names meshes by ids it cannot prove: stored under the id of another file's
        // content, this mesh would be what a later import of that file shows.
        if (renamed && own != id)
            (*renamed)[id] = own;
        if (findMesh(own) || (own != id && storeAsCached(entry, own)))
            return true;
        entry.id = own;
        addMesh(std::move(entry));
        return true;
    });
    tellRefusedRows(badIds, badBlobs);
    return true;
}

const std::list<MeshData3D>& MeshesManager::meshes()
{
    return meshList();
}

MeshData3D* MeshesManager::emptyMesh()
{
    return &emptyEntry();
}

} // namespace bvk

bool gf_isMeshId(const std::string& id)
{
    return gf_isDigestName(id) || id == bvk::MeshesManager::kEmptyMeshId;
}
