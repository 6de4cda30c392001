/*
 * Keeps the layout's parts in one process-wide map ordered by id and treats them as a forest whose
 * links are ids, not pointers. New parts take their id from a shared cursor and bind to an entry
 * of the inherited mesh store, so parts with equal geometry can share one entry. Bulk changes hand
 * a small function to forEachPart, which walks the whole map or one subtree with a set of ids
 * already seen. Table rows enter through putRow, which checks the row itself but not its links;
 * fixLinks mends those over a whole map.
 */
#include "scene/PartsManager.h"

#include "foundation/KeyValueConfig.h"
#include "foundation/PathHelpers.h"
#include "foundation/WorkSettings.h"
#include "params/ParamKeys.h"

#include <QCryptographicHash>
#include <QDebug>

#include <algorithm>
#include <cmath>
#include <list>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

// A column-major matrix that places a part: finite, linear entries within ±1000 (a scale of a
// thousand), a shift within ±1e6 mm, not flattening and not projective.
bool isPlacement(const float m[16])
{
    for (int i = 0; i < 16; ++i) {
        // Comes before the range tests because a NaN makes a > comparison false: a NaN shift would
        // pass the limit below.
        if (!std::isfinite(m[i]))
            return false;
    }
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            if (std::fabs(m[4 * c + r]) > 1000.f)
                return false;
        }
        if (std::fabs(m[12 + c]) > 1e6f || std::fabs(m[4 * c + 3]) > 1e-3f)
            return false;
    }
    // The determinant of the linear part, worked out in double. A uniform scale of 0.01 gives 1e-6
    // and passes, one of 0.0001 gives 1e-12 and counts as flattening. The sign is ignored below,
    // so a mirroring matrix is accepted.
    const double det = double(m[0]) * (double(m[5]) * m[10] - double(m[9]) * m[6]) -
                       double(m[4]) * (double(m[1]) * m[10] - double(m[9]) * m[2]) +
                       double(m[8]) * (double(m[1]) * m[6] - double(m[5]) * m[2]);
    return std::fabs(m[15] - 1.f) <= 1e-3f && std::fabs(det) >= 1e-9;
}

} // namespace

namespace bvk {

namespace {

// A function-local static: built on first use, whatever the order of other process-wide objects,
// and destroyed after the program entry returns. The mesh store is built first, so the records'
// entry addresses never outlive it.
PartMap& partMap()
{
    MeshesManager::meshes();
    MeshesManager::emptyMesh();
    static PartMap map;
    return map;
}

// Every id from 10001 below the cursor is taken: the search for a free id starts there, so that
// adding n parts costs n look-ups instead of n^2 / 2. removePart lowers it; a map replaced or
// changed behind the store (resetFreeIdSearch, or caught by the checks below) starts from 10001.
uint32_t& idCursor()
{
    // Wider than an id on purpose: 65536 stands for "all taken", which 16 bits would wrap to 0.
    static uint32_t cursor = PartsManager::kFirstPartId;
    return cursor;
}

// The smallest id from 10001 not in the map; 0 when all are taken. Counting in 32 bits keeps
// the search from wrapping to the reserved ids below 10001.
uint16_t freeId(const PartMap& map)
{
    uint32_t& cursor = idCursor();
    const uint32_t first = PartsManager::kFirstPartId;
    // Cheap signs of a stale cursor. With the cursor at 10004, ids 10001 to 10003 must exist, so a
    // map of two records, or one without 10003, restarts the search. A gap further down can escape
    // both tests, hence resetFreeIdSearch.
    if (cursor < first || map.size() < cursor - first || (cursor > first && !map.count(uint16_t(cursor - 1))))
        cursor = first;
    uint32_t next = cursor;
    if (next <= 0xFFFFu) {
        // Steps through neighbouring records while their ids run on without a gap: with 10001,
        // 10002 and 10004 in the map, the walk from 10001 stops at 10003.
        for (auto it = map.lower_bound(uint16_t(next)); it != map.end() && it->first == next; ++it)
            ++next;
    }
    // The cursor rests on the free id and reserves nothing, so asking again before a part is added
    // gives the same answer.
    cursor = next;
    return next > 0xFFFFu ? 0 : uint16_t(next);
}

using IdSet = std::unordered_set<uint16_t>;

// Calls f on a part before its descendants. The child list is read after f returns, so f must not
// erase the part it is given; an erased child is merely skipped by the look-up.
void visitSubtree(Part3D* part, IdSet& seen, const std::function<void(Part3D*)>& f)
{
    if (!seen.insert(part->id).second)
        return;
    f(part);
    // f may change the list (attach, detach); the walk follows the list it found.
    const std::vector<uint16_t> ids = part->childs;
    for (uint16_t c : ids) {
        if (Part3D* child = PartsManager::findPart(c))
            visitSubtree(child, seen, f);
    }
}

void listInto(std::vector<Part3D*>& out, Part3D* part, int filter, IdSet& seen)
{
    if (!part || !seen.insert(part->id).second)
        return;
    // A group that fails the filter is left out itself, but its children are still tried.
    if (part->matches(filter))
        out.push_back(part);
    if (part->dim != DimGroup)
        return;
    for (uint16_t c : part->childs)
        listInto(out, PartsManager::findPart(c), filter, seen);
}

// Results by id; -1 marks a group still being visited, which a loop back to it leaves out.
int stateOf(const Part3D* part, const std::function<bool(const Part3D*)>& test, std::unordered_map<uint16_t, int>& done)
{
    if (part->dim != DimGroup)
        return test(part) ? 2 : 0;
    // A group without children has nothing that passes, so it reports 0 and not 2.
    if (part->childs.empty())
        return 0;
    done[part->id] = -1;
    bool some = false;
    bool none = false;
    int result = -1;
    for (uint16_t c : part->childs) {
        const Part3D* child = PartsManager::findPart(c);
        int s = 0;
        if (child) {
            // A group reached through two parents is worked out once and read back here the second
            // time.
            const auto it = done.find(c);
            s = it != done.end() ? it->second : stateOf(child, test, done);
        }
        // One partly passing child settles the group, whatever the remaining children give.
        if (s == 1) {
            result = 1;
            break;
        }
        some = some || s == 2;
        none = none || s == 0;
    }
    // Children 2 and 2 give 2, 2 and 0 give 1, 0 and 0 give 0. A loop's -1 sets neither flag, so
    // it does not sway the result.
    if (result < 0)
        result = !some ? 0 : (none ? 1 : 2);
    done[part->id] = result;
    return result;
}

void copyInto(const Part3D* part, Part3D* newParent, std::vector<uint16_t>& newIds, IdSet& seen)
{
    if (!seen.insert(part->id).second)
        return;
    // Inserting into a std::map moves no record, so part and newParent stay valid here. When the
    // ids run out this branch ends; the copies already made stay in the map and are listed in
    // newIds.
    Part3D* copy = PartsManager::createPart(nullptr, QString());
    if (!copy)
        return;
    // Saved because the assignment below overwrites the copy's id with the source's.
    const uint16_t id = copy->id;
    *copy = *part;
    copy->id = id;
    // The copied list names the source's children. The copies of those children attach themselves
    // in the recursion.
    copy->childs.clear();
    copy->pickFirst = 0;
    copy->pickCount = 0;
    // The copies are never copied again, even when newParent lies inside the source subtree.
    seen.insert(id);
    newIds.push_back(id);
    if (newParent)
        newParent->attachChild(copy);
    // Taken as a copy because attaching can lengthen the list being walked, as when newParent is
    // the source part itself.
    const std::vector<uint16_t> ids = part->childs;
    for (uint16_t c : ids) {
        if (const Part3D* child = PartsManager::findPart(c))
            copyInto(child, copy, newIds, seen);
    }
}

} // namespace

PartsManager::PartsManager(QObject* parent) : MeshesManager(parent) {}

PartMap& PartsManager::parts()
{
    return partMap();
}

Part3D* PartsManager::createPart(MeshData3D* entry, const QString& name)
{
    PartMap& map = partMap();
    const uint16_t id = freeId(map);
    if (id == 0)
        return nullptr;
    Part3D& part = map.emplace(id, Part3D(id)).first->second;
    part.setMesh(entry, true);
    // Set after the mesh is bound, so that a given name wins over the entry's.
    if (!name.isEmpty())
        part.setName(name);
    return &part;
}

Part3D* PartsManager::createGroup(const QString& name)
{
    return createPart(nullptr, name);
}

Part3D* PartsManager::addPartForMesh(Mesh3D&& mesh, const QString& name)
{
    // Checked first, so a full map stores no mesh that no part would name.
    if (freeId(partMap()) == 0)
        return nullptr;
    std::string id;
    // The digest must be taken while mesh still holds its data, since addOrGet is handed the mesh
    // by move.
    mesh.md5Hex(id);
    MeshData3D* entry = addOrGet(std::move(mesh), name, id);
    return entry ? createPart(entry, name) : nullptr;
}

Part3D* PartsManager::addSubPart(Mesh3D&& mesh, uint16_t parentId, signed char meshType)
{
    Part3D* parent = findPart(parentId);
    if (!parent || freeId(partMap()) == 0)
        return nullptr;
    const QString name = QStringLiteral("s_") + parent->fileName(true);
    std::string id;
    mesh.md5Hex(id);
    MeshData3D* entry = addOrGet(std::move(mesh), name, id);
    if (!entry)
        return nullptr;
    // Not tested for null: the free id found at the top is still there, as no part was added in
    // between.
    Part3D* part = createPart(entry, name);
    parent->attachChild(part);
    if (meshType >= 0)
        part->tag = uint8_t(meshType);
    return part;
}

Part3D* PartsManager::loadPartFile(const QString& path, QString* failure)
{
    // Asked before the file is read, so a full map costs no load and the user gets the real
    // reason.
    if (freeId(partMap()) == 0) {
        if (failure)
            *failure = QObject::tr("零件数量已达上限");
        return nullptr;
    }
    MeshData3D* entry = loadMeshFile(path, failure);
    return entry ? createPart(entry, gf_fileName(path)) : nullptr;
}

void PartsManager::copySubtree(const Part3D* part, Part3D* newParent, std::vector<uint16_t>& newIds)
{
    if (!part)
        return;
    IdSet seen;
    copyInto(part, newParent, newIds, seen);
}

Part3D* PartsManager::putRow(PartMap& map, const std::vector<std::string>& row, bool keepMeshless,
                             const std::map<std::string, std::string>* renamed, size_t* badTransforms)
{
    // The record keeps 16 bits: a larger number would wrap onto another part's id.
    const int rawId = row.empty() ? 0 : gf_toInt(row[0].c_str(), 0);
    // Example: 75537 cut to 16 bits would be 10001 and overwrite that part.
    if (rawId <= 0 || rawId > 0xFFFF)
        return nullptr;
    Part3D record;
    // Read as a file's values: an entry of the transform that is not finite is noted (and would
    // read as the identity's).
    std::vector<ParamFileScope::Replaced>& replaced = ParamFileScope::replaced();
    // The list of replaced values is shared and may hold earlier notes. Those past this count
    // belong to this row, and they are cut off again once looked at.
    const size_t noted = replaced.size();
    int readId = 0;
    {
        // The inner braces end this object right after the row is read, so file rules do not reach
        // the code below.
        const ParamFileScope fromFile;
        readId = record.readRow(row);
    }
    const bool lostEntry = std::any_of(replaced.begin() + std::ptrdiff_t(noted), replaced.end(),
                                       [](const ParamFileScope::Replaced& r) { return r.key == "trfm"; });
    replaced.resize(noted);
    if (readId == 0)
        return nullptr;
    // lostEntry needs its own test: a replaced entry reads as the identity's, so the matrix alone
    // could look like a sound placement.
    if (lostEntry || !isPlacement(record.trfm)) {
        qDebug().noquote() << QStringLiteral("Part row %1: the transform is no placement, the row is passed over").arg(rawId);
        if (badTransforms)
            ++*badTransforms;
        return nullptr;
    }
    // Done before the mesh is looked up, which has to happen under the new id.
    if (renamed) {
        const auto it = renamed->find(record.mesh);
        if (it != renamed->end())
            record.mesh = it->second;
    }
    // With keepMeshless the record goes in without a look-up here, and its stored box is taken
    // unchecked.
    if (!keepMeshless) {
        findOrLoad(record.mesh);
        record.entry = findMesh(record.mesh);
        if (!record.entry)
            return nullptr;
        const Primitive<3, 2, float>& b = record.box;
        const bool finite = std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.z0) && std::isfinite(b.x1) &&
                            std::isfinite(b.y1) && std::isfinite(b.z1);
        // The finite test is separate because comparisons with NaN are false and would let such a
        // box pass. Equal bounds are accepted, so a flat box stays.
        if (!finite || b.x0 > b.x1 || b.y0 > b.y1 || b.z0 > b.z1) {
            qDebug().noquote() << QStringLiteral("Part row %1: the stored box is no box, it is computed again").arg(rawId);
            record.computeBox(record.box, record.trfm);
        }
    }
    // Each refusal returns before this line, so a refused row leaves the map as it was. When two
    // rows carry the same id, the later one wins.
    Part3D& slot = map[record.id];
    slot = std::move(record);
    return &slot;
}

bool PartsManager::repairPartMesh(Part3D* part)
{
    MeshData3D* before = part ? part->meshEntry(false) : nullptr;
    MeshData3D* repaired = repairMesh(before);
    if (!repaired)
        return false;
    // The same entry back means the parts already show the repaired mesh and need no new binding.
    if (repaired != before) {
        for (auto& p : partMap()) {
            if (p.second.meshEntry(false) == before)
                p.second.setMesh(repaired, false);
        }
    }
    return true;
}

bool PartsManager::removePart(uint16_t id)
{
    PartMap& map = partMap();
    const auto it = map.find(id);
    if (it == map.end())
        return false;
    Part3D& part = it->second;
    // A part that names itself as parent is handled as top-level.
    Part3D* parent = part.root.id != id ? findPart(part.root.id) : nullptr;
    if (parent) {
        parent->detachChild(id);
        for (uint16_t c : part.childs) {
            Part3D* child = findPart(c);
            // In a looping forest the child list may name the parent or the part itself; attaching
            // either would make a new bad link.
            if (child && child != parent && child != &part)
                parent->attachChild(child);
        }
    } else {
        for (uint16_t c : part.childs) {
            if (Part3D* child = findPart(c))
                child->root.id = 0;
        }
    }
    // Erased last, because part and its child list live inside this record.
    map.erase(it);
    // With the cursor at 10008, removing 10003 sets it to 10003, which the next new part then
    // takes.
    if (id >= kFirstPartId && id < idCursor())
        idCursor() = id;
    return true;
}

void PartsManager::resetFreeIdSearch()
{
    idCursor() = kFirstPartId;
}

void PartsManager::removeEmptyGroups()
{
    // Starts over after each removal: the erased record's iterator is gone, and a group that held
    // nothing but an empty group may now be empty itself.
    for (;;) {
        PartMap& map = partMap();
        const auto it = std::find_if(map.begin(), map.end(), [](const auto& p) { return p.second.isGroupEmpty(); });
        if (it == map.end())
            return;
        removePart(it->first);
    }
}

void PartsManager::purgeUnusedMeshes()
{
    std::list<std::string> used;
    std::set<std::string> seen;
    for (const auto& p : partMap()) {
        // The set keeps a mesh shared by several parts from being listed more than once.
        if (p.second.dim != DimGroup && seen.insert(p.second.mesh).second)
            used.push_back(p.second.mesh);
    }
    purgeUnused(used);
}

// The returned address survives insertions into the map and ends with the erasure of that record.
Part3D* PartsManager::findPart(uint16_t id)
{
    PartMap& map = partMap();
    const auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

// The map is ordered, so the match with the lowest id is returned.
Part3D* PartsManager::firstPart(int filter)
{
    for (auto& p : partMap()) {
        if (p.second.matches(filter))
            return &p.second;
    }
    return nullptr;
}

bool PartsManager::partIds(std::vector<int>& out, int filter)
{
    out.clear();
    for (const auto& p : partMap()) {
        if (p.second.matches(filter))
            out.push_back(p.first);
    }
    return !out.empty();
}

bool PartsManager::listParts(std::vector<Part3D*>& out, int filter)
{
    out.clear();
    for (auto& p : partMap()) {
        if (p.second.matches(filter))
            out.push_back(&p.second);
    }
    return !out.empty();
}

void PartsManager::listSubtree(std::vector<Part3D*>& out, Part3D* part, int filter)
{
    // Unlike listParts, out is not cleared, so a caller can gather several subtrees in one list.
    IdSet seen;
    listInto(out, part, filter, seen);
}

Part3D* PartsManager::currentPart()
{
    for (auto& p : partMap()) {
        const Part3D& part = p.second;
        if (part.dim != DimGroup && !part.hide && part.slct)
            return &p.second;
    }
    return nullptr;
}

int PartsManager::checkState(uint16_t id, const std::function<bool(const Part3D*)>& test)
{
    // Here 0 is looked up like any other id and does not stand for the whole layout.
    const Part3D* part = findPart(id);
    if (!part)
        return 0;
    std::unordered_map<uint16_t, int> done;
    return stateOf(part, test, done);
}

std::vector<int> PartsManager::partsSharingMesh(uint16_t id)
{
    std::vector<int> out;
    Part3D* part = findPart(id);
    if (!part || part->dim == DimGroup)
        return out;
    const MeshData3D* entry = part->meshEntry(false);
    // Without an entry the part stands alone; comparing null below would match groups and other
    // parts without a mesh.
    if (!entry)
        return {int(id)};
    for (auto& p : partMap()) {
        if (p.second.meshEntry(false) == entry)
            out.push_back(p.first);
    }
    return out;
}

void PartsManager::subtreeBox(Primitive<3, 2, float>& out, uint16_t id)
{
    out.reset();
    // Id 0 gives the box of the whole layout. Groups add nothing of their own, and out stays as
    // reset when no mesh or slice part is found.
    forEachPart(id, [&out](Part3D* p) {
        if (p->dim == DimGroup)
            return;
        out.extend({p->box.x0, p->box.y0, p->box.z0});
        out.extend({p->box.x1, p->box.y1, p->box.z1});
    });
}

float PartsManager::totalVolume()
{
    // Summed in double, since a float total of 1e8 would not change when 1 is added.
    double sum = 0;
    for (auto& p : partMap())
        sum += p.second.volume();
    return float(sum);
}

bool PartsManager::inSubtree(uint16_t root, uint16_t id)
{
    // forEachPart takes 0 as every part, which would make each existing id count as a descendant.
    if (root == 0)
        return false;
    bool found = false;
    forEachPart(root, [&](Part3D* p) { found = found || p->id == id; });
    return found;
}

void PartsManager::forEachPart(uint16_t id, const std::function<void(Part3D*)>& f)
{
    if (id == 0) {
        // Walks the live map, so f must not erase the record it is given.
        for (auto& p : partMap())
            f(&p.second);
        return;
    }
    Part3D* part = findPart(id);
    if (!part)
        return;
    IdSet seen;
    visitSubtree(part, seen, f);
}

void PartsManager::setSelected(uint16_t id, bool on)
{
    forEachPart(id, [on](Part3D* p) { p->slct = on ? 1 : 0; });
}

void PartsManager::setHidden(uint16_t id, bool on)
{
    forEachPart(id, [on](Part3D* p) { p->hide = on ? 1 : 0; });
}

void PartsManager::setParam(uint16_t id, const QString& planName)
{
    forEachPart(id, [&planName](Part3D* p) { p->param = planName; });
}

void PartsManager::transformPart(uint16_t id, const float m[16])
{
    // Each record carries its own matrix, so the change goes to every part of the subtree. The
    // walk's set of seen ids keeps a part listed in two groups from being moved twice.
    forEachPart(id, [m](Part3D* p) { p->applyMatrix(m); });
}

void PartsManager::translatePart(uint16_t id, const Point<3, float>& offset)
{
    forEachPart(id, [&offset](Part3D* p) { p->translate(offset); });
}

void PartsManager::setTypeForMesh(uint16_t id, uint8_t type)
{
    Part3D* part = findPart(id);
    const MeshData3D* entry = part ? part->meshEntry(false) : nullptr;
    // A null entry would otherwise match every record without a mesh and change its type too.
    if (!entry)
        return;
    for (auto& p : partMap()) {
        if (p.second.meshEntry(false) == entry)
            p.second.tag = type;
    }
}

void PartsManager::setColorMode(uint8_t mode)
{
    for (auto& p : partMap())
        p.second.colorMode = mode;
}

QByteArray PartsManager::layoutDigest()
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const auto add = [&hash](const void* data, size_t size) { hash.addData(static_cast<const char*>(data), int(size)); };
    // The closing zero byte keeps neighbouring texts apart: "ab", "c" and "a", "bc" would
    // otherwise hash alike.
    const auto addText = [&hash](const QString& text) { hash.addData(text.toUtf8().append('\0')); };
    const SliceSettings& slc = SliceSettings::instance();
    addText(slc.mater);
    add(&slc.thickness, sizeof(slc.thickness));
    for (const auto& p : partMap()) {
        const Part3D& part = p.second;
        // Collected into an array of one integer type, which has no padding bytes whose chance
        // content could alter the digest.
        const uint16_t fixed[] = {part.id, uint16_t(part.dim), uint16_t(part.tag), part.root.id,
                                  uint16_t(part.root.dim), uint16_t(part.root.tag), part.count, part.tool, part.hide};
        add(fixed, sizeof(fixed));
        hash.addData(QByteArray::fromStdString(part.mesh).append('\0'));
        addText(part.name);
        addText(part.param);
        // Raw bytes without tolerance: the slightest move changes the digest.
        add(part.trfm, sizeof(part.trfm));
        add(part.childs.data(), part.childs.size() * sizeof(uint16_t));
        add("/", 1);
    }
    return hash.result();
}

void PartsManager::fixLinks()
{
    fixLinks(partMap());
}

void PartsManager::fixLinks(PartMap& map)
{
    for (auto& p : map) {
        Part3D& part = p.second;
        // After this pass each parent id is 0 or present in the map, which the calls of map.at
        // below rely on.
        if (part.root.id == part.id || !map.count(part.root.id))
            part.root.id = 0;
        part.childs.erase(std::remove_if(part.childs.begin(), part.childs.end(),
                                         [&](uint16_t c) { return c == part.id || !map.count(c); }),
                          part.childs.end());
    }
    // A part whose parent chain leads back to itself: the first in id order of each loop becomes
    // top-level, which opens the loop for the others.
    for (auto& p : map) {
        Part3D& part = p.second;
        IdSet chain{part.id};
        // Say 10001 has parent 10002, that one 10003, and that one 10001. The climb from 10001
        // returns to it, so it leaves the child list of 10002 and becomes top-level; the climb
        // from 10002 then ends at 0.
        for (uint16_t up = part.root.id; up != 0; up = map.at(up).root.id) {
            if (up == part.id) {
                Part3D& parent = map.at(part.root.id);
                parent.childs.erase(std::remove(parent.childs.begin(), parent.childs.end(), part.id),
                                    parent.childs.end());
                part.root.id = 0;
                break;
            }
            // The chain runs into a loop this part is not on. It keeps its parent, and the loop is
            // opened when one of its own members is visited.
            if (!chain.insert(up).second)
                break;
        }
    }
}

} // namespace bvk
