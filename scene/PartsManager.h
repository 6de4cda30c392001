#pragma once

// The part store: every part of the layout keyed by its 16-bit id, linked into a forest by the
// records' parent headers and child lists. The state is process-wide; the class holds none and
// is the base of the layout document.
//
// Ids: new parts take the smallest free id from 10001; 0 is never given out and means no parent
// in a header and all parts in the per-subtree operations. Subtree walks visit each part at
// most once, so a forest read from a file that loops cannot make them loop.
//
// No lock, as for the mesh store. Record addresses must not be kept across an operation that
// may erase records.

#include "foundation/PathHelpers.h"
#include "scene/MeshesManager.h"
#include "scene/Part3D.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bvk {

using PartMap = std::map<uint16_t, Part3D>;

class PartsManager : public MeshesManager
{
public:
    static constexpr uint16_t kFirstPartId = 10001;
    static constexpr const char* kPartTableName = "PartV220224";

    explicit PartsManager(QObject* parent = nullptr);

    // The process-wide part map.
    static PartMap& parts();

    // A new top-level, unselected record under the first free id, bound to entry (a group for
    // null); a non-empty name replaces the entry's. Null when every id from 10001 is taken.
    static Part3D* createPart(MeshData3D* entry, const QString& name);
    static Part3D* createGroup(const QString& name);
    // Shares or stores the mesh; null for an empty mesh or a full map.
    static Part3D* addPartForMesh(Mesh3D&& mesh, const QString& name);
    // A part named "s_" + the parent's display name under the parent; meshType below 0 keeps
    // the entry's type. Null when the parent is missing, the mesh empty or the map full.
    static Part3D* addSubPart(Mesh3D&& mesh, uint16_t parentId, signed char meshType);
    // A part for the mesh or slice file; a file read before shares its entry. Null on failure,
    // with the user's reason in failure when given.
    static Part3D* loadPartFile(const QString& path, QString* failure = nullptr);
    // Copies of part and its descendants under new ids, sharing their mesh entries; the ids in
    // depth-first order, top copy first. The copy hangs under newParent when given.
    static void copySubtree(const Part3D* part, Part3D* newParent, std::vector<uint16_t>& newIds);
    // Reads a part-table row into map, replacing the record of its id. Rows whose id is not a
    // number from 1 to 65535 are refused; so, unless keepMeshless, are rows whose mesh neither the store
    // nor the cache holds. A mesh id listed in renamed is read as the id it maps to. Rows whose
    // transform is not a placement (an entry that is not finite, a linear entry beyond ±1000, a
    // shift beyond ±1e6 mm, a flattening or projective matrix) are refused and counted in badTransforms when given; a stored box
    // that is inverted or not finite is computed again from the mesh. The stored record, else null.
    static Part3D* putRow(PartMap& map, const std::vector<std::string>& row, bool keepMeshless,
                          const std::map<std::string, std::string>* renamed = nullptr, size_t* badTransforms = nullptr);

    // Repairs the mesh of part (MeshesManager::repairMesh) and binds every part that showed the
    // same entry to the repaired one. False, nothing changed, when the repair fails.
    static bool repairPartMesh(Part3D* part);
    // Erases the record; its children move to its parent, or become top-level without one.
    static bool removePart(uint16_t id);
    // After the map was replaced or records erased other than by removePart: the next free id
    // is searched from 10001 again.
    static void resetFreeIdSearch();
    static void removeEmptyGroups();
    // Drops from the mesh store every entry that no mesh or slice part names.
    static void purgeUnusedMeshes();

    static Part3D* findPart(uint16_t id);
    static Part3D* firstPart(int filter);
    static bool partIds(std::vector<int>& out, int filter);
    static bool listParts(std::vector<Part3D*>& out, int filter);
    // Appends the part when it passes, then, for a group, its children's subtrees in order.
    static void listSubtree(std::vector<Part3D*>& out, Part3D* part, int filter);
    // The first visible, selected mesh or slice part.
    static Part3D* currentPart();
    // 0 none, 1 some, 2 all of the subtree's mesh and slice parts pass test.
    static int checkState(uint16_t id, const std::function<bool(const Part3D*)>& test);
    static std::vector<int> partsSharingMesh(uint16_t id);
    // True when id is root or one of its descendants; false for root 0.
    static bool inSubtree(uint16_t root, uint16_t id);
    static void subtreeBox(Primitive<3, 2, float>& out, uint16_t id);
    static float totalVolume();

    // f on the part, then on its descendants depth first; on every part in id order for id 0.
    static void forEachPart(uint16_t id, const std::function<void(Part3D*)>& f);
    static void setSelected(uint16_t id, bool on);
    static void setHidden(uint16_t id, bool on);
    static void setParam(uint16_t id, const QString& planName);
    static void transformPart(uint16_t id, const float m[16]);
    static void translatePart(uint16_t id, const Point<3, float>& offset);
    static void setTypeForMesh(uint16_t id, uint8_t type);
    static void setColorMode(uint8_t mode);
    // A digest of what a layout or project keeps of the parts, their plans included, beside
    // the current material and layer thickness; selection, view and check states and the boxes
    // (recomputed from the rest) are left out. Caller holds the scene lock.
    static QByteArray layoutDigest();
    // Drops parent and child links to missing parts or to the part itself, and makes the first
    // part (by id) of every parent loop top-level.
    static void fixLinks();
    static void fixLinks(PartMap& map);

    // Layout files, project files, slice-job databases and undo snapshots hold the part table
    // (one row per part: id, key=value text) beside the mesh table. Implemented in
    // PartsLayoutFile.cpp. None of these may run beside another writer of the stores.
    static void describeTable(SqliteTable& table);
    // Written under a temporary name beside path (a copy of the old database, so that other
    // tables stay) and renamed over it once every asked table is written; the old file is kept
    // on failure.
    static bool saveLayout(const QString& path, bool withMeshes);
    // The same for a file the user chose (FileSaveClaim): refused while another save writes it,
    // and not put in place when another save did meanwhile. Without keepOthers the temporary
    // file starts empty; first, when given, writes its own tables into it before the layout's.
    // The temporary file is noted for the sweep at the next start (gf_noteTemporary).
    static SaveFault saveLayoutFile(const QString& path, bool keepOthers,
                                    const std::function<bool(const QString& temporary)>& first = nullptr);
    // Replaces the content of map by the part table at path (putRow for each row). False, map
    // emptied, when the file is missing, not a database or has no readable part table; an empty
    // table is an empty layout. A read that throws is refused with its cause told to the user.
    static bool loadLayoutInto(PartMap& map, const QString& path, bool withMeshes, bool keepMeshless);
    // Adds the parts of a layout file to the layout: into an empty layout under their own ids,
    // else shifted past the highest id; ids the shift would carry past 65535 take free ids
    // from 10001. Links stay within the file. False, layout unchanged and the cause told to the
    // user, when the file does not load or there are too few free ids.
    static bool mergeLayout(const QString& path);

    // Undo history: snapshot files numbered by a counter in the "part" work folder, listed
    // oldest first with the index of the one showing the present layout, mirrored in the index
    // file after every snapshot so that a run that ends abnormally can be restored.
    static bool recordHistory(bool purge);
    static bool canStep(int step);
    // Loads the snapshot step away into the layout. False, layout and index unchanged, when it
    // is outside the list or does not load.
    static bool stepHistory(int step);
    // Reads the index file of a previous run: the list and index as far as complete entries go,
    // and the current snapshot's path (empty without the file, state then unchanged). New
    // snapshots are numbered after the highest number listed.
    static void loadHistory(QString& currentPath);
    static const QStringList& historyPaths();
    static int historyIndex();
    // The state of a run's start (no snapshot, counter 0); the files stay.
    static void forgetHistory();
};

} // namespace bvk

// The undo index file: "history.log" in the "part" work folder; empty without a buffer folder.
QString gf_historyIndexPath();
