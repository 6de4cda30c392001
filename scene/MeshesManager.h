#pragma once

// The mesh store: every distinct mesh of the program once, keyed by its id, each also kept in
// its cache file so that unused entries can be dropped and fetched again. The state is
// process-wide; the class holds none and is the base of the part store.
//
// No lock: the store is used on the GUI thread or inside the one background job, never both at
// once (the busy flag keeps the views from painting while a job changes it).

#include "scene/MeshData3D.h"

#include <QThread>

#include <list>
#include <map>
#include <string>

class SqliteTable;

namespace bvk {

class MeshesManager : public QThread
{
public:
    // Id of the empty mesh entry: a fixed marker, not a digest.
    static const char* const kEmptyMeshId;
    static constexpr const char* kTableName = "MeshV220218";

    explicit MeshesManager(QObject* parent = nullptr);
    ~MeshesManager() override;

    // Stores the contents of entry (left empty) in a new listed entry, analyses it and writes
    // its cache file. Null, entry untouched, when it has no geometry. Does not look for an
    // entry of the same id. An exception from the analysis leaves the store as it was.
    static MeshData3D* addMesh(MeshData3D&& entry);
    // The listed entry of id, the empty entry for the empty-mesh id, else null.
    static MeshData3D* findMesh(const std::string& id);
    // findMesh, else an entry rebuilt from the cache file of id (empty name); null when
    // neither exists or id is not a mesh id.
    static MeshData3D* findOrLoad(const std::string& id);
    // The entry of id (stored or cached; its name set when empty), else a new entry that takes
    // mesh; null for an empty mesh.
    static MeshData3D* addOrGet(Mesh3D&& mesh, const QString& name, const std::string& id);
    // Reads a mesh or slice file; the entry of its content when that is stored already.
    // Null on failure, with the user's reason in failure when given; a read that runs out of
    // memory or breaks off is such a failure, the store left as it was.
    static MeshData3D* loadMeshFile(const QString& path, QString* failure = nullptr);
    // Drops the entries whose id is not listed; an empty list drops every entry. The empty
    // entry stays, and so do the cache files.
    static void purgeUnused(const std::list<std::string>& usedIds);
    // Drops the entries listed after the first count: what a refused read added.
    static void dropEntriesAfter(size_t count);
    // Automatic repair of a listed entry's mesh. A mesh entry is left as it is (its id names its
    // content) and the entry of the repaired mesh, under the digest of that mesh, is answered;
    // a slice entry, whose content is its layers, has its display solid repaired in place. Null,
    // nothing changed, when the entry is not listed or the repair fails; a failed repair sends
    // one error message with the entry's name and the reason.
    static MeshData3D* repairMesh(const MeshData3D* entry);
    // The reason a repair gave its mesh back, as shown to the operator.
    static QString repairFailureText(RepairFailure failure);
    // The error line of a failed repair: the entry's name and the reason.
    static QString repairFailedText(const QString& name, RepairFailure failure);

    // The mesh table of layout, project and slice-job databases.
    static void describeTable(SqliteTable& table);
    // Every listed entry in list order, replacing the table's rows.
    static bool saveMeshes(const QString& path);
    // The mesh table's rows. A row whose id names a stored or cached entry of the same content
    // takes that entry; any other row is stored under the digest of its own blob, never under an
    // id that may name another file's content, and renamed (when given) maps the row's id to
    // that digest. Rows with a malformed id or blob are skipped, and the user is told how many
    // and why in one message; false only when the database does not open. Exceptions pass on to
    // the layout read, which refuses the file.
    static bool loadMeshes(const QString& path, std::map<std::string, std::string>* renamed = nullptr);

    // The listed entries in insertion order.
    static const std::list<MeshData3D>& meshes();
    static MeshData3D* emptyMesh();
};

} // namespace bvk

// A 32-digit lower-case hex digest or the empty-mesh id: the only ids read from files that
// reach a lookup or a cache path.
bool gf_isMeshId(const std::string& id);

// The analysis addMesh runs on a new entry (MeshData3D::analyse). Tests put one in its place
// that throws, as the free memory running out part way; null restores it.
using MeshAnalysis = void (*)(bvk::MeshData3D& entry);
void gf_setMeshAnalysis(MeshAnalysis analysis);
