/*
 * Keeps the forest of parts in step with the values derived from it: part boxes, the layout and
 * selection boxes, copy numbers, bench checks and history snapshots. Edits take the recursive
 * scene lock, change the parts and then ask for a refresh through flags and a request count. One
 * background pass works that count off, repainting once the count is used up; a job's end can do
 * the same work on its own thread. Whichever of the two holds the active mark under m_startMutex
 * is the sole refresher, and requests made meanwhile are just counted. Signals that follow a
 * refresh are emitted after its scene guard has ended.
 */
#include "scene/Layout3D.h"

#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/UiSettings.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/ContourBooleans.h"
#include "geometry/Math3D.h"
#include "geometry/MeshTypeBits.h"
#include "geometry/RingList2D.h"
#include "scene/Bench3D.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace bvk {

namespace {

using SceneGuard = std::lock_guard<std::recursive_mutex>;

// The pass thread reads the hook without a lock, so it is to be set while no pass runs. It gets 0
// when a round of the pass begins and 1 after a request was taken, both times without the scene
// lock held by the pass.
std::function<void(int)>& passHook()
{
    static std::function<void(int)> hook;
    return hook;
}

void addCorners(Primitive<3, 2, float>& box, const Primitive<3, 2, float>& partBox)
{
    box.extend({partBox.x0, partBox.y0, partBox.z0});
    box.extend({partBox.x1, partBox.y1, partBox.z1});
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

bool isMeshPart(const Part3D& part)
{
    return part.dim != DimGroup;
}

} // namespace

Layout3D::Layout3D(QObject* parent) : PartsManager(parent), synch(SynchMP::instance())
{
    layoutBox.reset();
    selectBox.reset();
    // The platform builds itself on first use, which must be here on the GUI thread rather
    // than in the first pass.
    Bench3D::instance();
}

Layout3D::~Layout3D()
{
    waitForPass();
    synch = nullptr;
}

Layout3D* Layout3D::instance(QObject* parent)
{
    static Layout3D* document = new Layout3D(parent);
    return document;
}

// Recursive, so that a thread already holding it can still call methods such as selectionBox that
// lock it again.
std::recursive_mutex& Layout3D::sceneLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Returns a copy made under the lock, because a refresh resets the box and then grows it part by
// part; an unlocked reader could see it half built.
Primitive<3, 2, float> Layout3D::selectionBox() const
{
    std::lock_guard<std::recursive_mutex> scene(sceneLock());
    return selectBox;
}

Primitive<3, 2, float> Layout3D::layoutBounds() const
{
    std::lock_guard<std::recursive_mutex> scene(sceneLock());
    return layoutBox;
}

uint32_t Layout3D::selectionCount() const
{
    std::lock_guard<std::recursive_mutex> scene(sceneLock());
    return selectCount;
}

void Layout3D::setPassHook(std::function<void(int)> hook)
{
    passHook() = std::move(hook);
}

// The active mark is tested and set in one step under m_startMutex, so two callers cannot both
// start the thread. The request must be counted before this call: when a pass is active, this
// returns at once and relies on that pass seeing the count.
void Layout3D::startPass()
{
    {
        std::lock_guard<std::mutex> guard(m_startMutex);
        if (m_passActive)
            return;
        m_passActive = true;
    }
    // The previous pass has given up the active mark; let its thread finish before restarting.
    wait();
    start(QThread::InheritPriority);
}

// Polls the mark first, because it is set a little before start() is called and wait() alone would
// return at once in that gap. The final wait() covers the opposite gap, where the mark is cleared
// but run has not yet returned. Do not call this with the scene lock held: the pass needs that
// lock to finish.
void Layout3D::waitForPass()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(m_startMutex);
            if (!m_passActive)
                break;
        }
        QThread::msleep(1);
    }
    wait();
}

// A request can set boxesDirty but not clear it, so it cannot cancel an earlier one. keepHistory
// is simply overwritten: of several waiting requests, the latest decides for those not yet taken.
void Layout3D::schedule(bool dirtyBoxes, bool withHistory)
{
    // Flags first: a pass that sees the count sees the flags of its request.
    if (dirtyBoxes)
        boxesDirty = true;
    keepHistory = withHistory;
    ++pendingCount;
    startPass();
}

void Layout3D::requestRefresh()
{
    {
        std::lock_guard<std::mutex> guard(m_startMutex);
        // Counting under m_startMutex loses no request: the pass looks at the count under the same
        // mutex before it gives up the mark. The clean-up of groups and copy numbers below is
        // skipped in this case.
        if (m_passActive) {
            ++pendingCount;
            return;
        }
    }
    {
        SceneGuard scene(sceneLock());
        removeEmptyGroups();
        renumberCopiesLocked();
    }
    keepHistory = true;
    ++pendingCount;
    startPass();
}

// Refreshes on the calling thread when no pass is active, so boxes and checks are up to date on
// return. With a pass active it leaves the work to that pass and returns without waiting for it.
void Layout3D::syncRefresh()
{
    bool passRuns;
    {
        std::lock_guard<std::mutex> guard(m_startMutex);
        passRuns = m_passActive;
        // The check-only mark goes up before the count, so the pass that takes this request also
        // finds the mark.
        if (passRuns) {
            // Checked by the running pass; a commit records its snapshot itself.
            ++m_checkOnly;
            ++pendingCount;
        } else {
            // Taking the mark without starting the thread keeps startPass from launching a pass
            // beside this work.
            m_passActive = true;
        }
    }
    if (passRuns)
        return;
    {
        SceneGuard scene(sceneLock());
        removeEmptyGroups();
        renumberCopiesLocked();
        // Jobs that add or move parts mark the boxes; the pass would recompute them too.
        if (boxesDirty.exchange(false)) {
            for (auto& p : parts())
                p.second.computeBox(p.second.box, p.second.trfm);
        }
        updateSelectionBoxLocked();
        Bench3D::instance()->checkParts();
    }
    emit selectChanged();
    bool more;
    {
        std::lock_guard<std::mutex> guard(m_startMutex);
        // The mark is dropped only if nothing is pending; otherwise it stays set and passes on to
        // the thread started below.
        more = pendingCount > 0;
        if (!more)
            m_passActive = false;
    }
    // Requests made meanwhile were counted, not started.
    if (more) {
        wait();
        start(QThread::InheritPriority);
    }
}

// The refresh comes before the snapshot, so the snapshot is taken after empty groups are gone and
// copies renumbered. The busy flags fall before the repaint is requested.
void Layout3D::commitChange(bool purgeMeshes, bool syncNow)
{
    if (syncNow)
        syncRefresh();
    {
        SceneGuard scene(sceneLock());
        recordHistory(purgeMeshes);
    }
    GlSettings::instance().sceneBusy = false;
    UiSettings::instance().jobRunning = false;
    emit updateGL();
}

void Layout3D::run()
{
    for (;;) {
        if (passHook())
            passHook()(0);
        bool first = true;
        // The first turn runs even without a request, to bring the selection box up to date. Later
        // turns take one request each and rebuild the boxes only if they were marked dirty again.
        while (first || pendingCount > 0) {
            const bool recompute = boxesDirty.exchange(false);
            if (recompute || first) {
                {
                    SceneGuard scene(sceneLock());
                    if (recompute) {
                        for (auto& p : parts())
                            p.second.computeBox(p.second.box, p.second.trfm);
                    }
                    updateSelectionBoxLocked();
                }
                emit selectChanged();
            }
            first = false;
            if (pendingCount <= 0)
                break;
            --pendingCount;
            bool snapshot = keepHistory && !snapshotByCommit;
            // Uses up at most one check-only mark per request. With three requests, one mark and
            // history wanted, the first request taken makes no snapshot and the other two do. The
            // exchange may fail spuriously or because the counter changed, so the loop reads it
            // again.
            for (int n = m_checkOnly; n > 0; n = m_checkOnly) {
                if (m_checkOnly.compare_exchange_weak(n, n - 1)) {
                    snapshot = false;
                    break;
                }
            }
            if (passHook())
                passHook()(1);
            // Held to the end of the turn, so no edit can slip in between the check and the
            // snapshot.
            SceneGuard scene(sceneLock());
            Bench3D::instance()->checkParts();
            if (snapshot)
                recordHistory(false);
        }
        emit updateGL();
        std::lock_guard<std::mutex> guard(m_startMutex);
        // A request may have arrived after the inner loop ended. Testing the count and clearing
        // the mark under one lock means it is either seen here and starts another round, or finds
        // the mark cleared and starts a new pass.
        if (pendingCount <= 0) {
            m_passActive = false;
            return;
        }
    }
}

void Layout3D::setProgressText(const QString& text, int total)
{
    // Clamped before narrowing to eight bits: a setting of 256 would otherwise become 0 threads;
    // it becomes 255.
    synch->threadCount = uint8_t(std::max(1, std::min(255, int(SliceSettings::instance().cpu_core))));
    synch->startTask(text, total);
}

QString Layout3D::partFileText(bool open)
{
    return open ? tr("正在打开零件文件") : tr("正在保存零件文件");
}

void Layout3D::updateSelectionBox(bool notify)
{
    {
        SceneGuard scene(sceneLock());
        updateSelectionBoxLocked();
    }
    if (notify)
        emit selectChanged();
}

// The caller holds the scene lock. Groups are left out. The selection box and volume take in each
// selected mesh part, while the count takes top meshes only: a selected top mesh with two selected
// parts that are not top meshes adds three volumes but counts as 1. Part boxes must be current, as
// they are read and not recomputed here.
void Layout3D::updateSelectionBoxLocked()
{
    layoutBox.reset();
    selectBox.reset();
    selectCount = 0;
    selectVolume = 0;
    for (auto& p : parts()) {
        Part3D& part = p.second;
        if (!isMeshPart(part))
            continue;
        addCorners(layoutBox, part.box);
        if (!part.slct)
            continue;
        selectVolume += part.volume();
        addCorners(selectBox, part.box);
        if (part.isTopMesh())
            ++selectCount;
    }
}

void Layout3D::renumberCopies(bool withHistory)
{
    SceneGuard scene(sceneLock());
    renumberCopiesLocked();
    if (withHistory)
        recordHistory(false);
}

// The caller holds the scene lock. Numbers follow the order of parts(): three parts with the same
// base name get 0, 1 and 2. Groups take numbers as well.
void Layout3D::renumberCopiesLocked()
{
    std::vector<std::pair<QString, uint16_t>> names;
    for (auto& p : parts()) {
        const QString base = gf_baseName(p.second.name);
        auto it = std::find_if(names.begin(), names.end(), [&base](const auto& n) { return n.first == base; });
        if (it == names.end()) {
            names.emplace_back(base, 0);
            p.second.copyNo = 0;
        } else {
            p.second.copyNo = ++it->second;
        }
    }
}

// The mesh is moved from, so the caller must not rely on its content afterwards. With notify
// false, the refresh and the signal are left to the caller.
Part3D* Layout3D::addPart(Mesh3D& mesh, const QString& name, bool notify)
{
    Part3D* part;
    {
        SceneGuard scene(sceneLock());
        part = addPartForMesh(std::move(mesh), name);
    }
    if (!part || !notify)
        return part;
    requestRefresh();
    emit partsChanged(false);
    return part;
}

MeshData3D* Layout3D::replaceMesh(int partId, Mesh3D& mesh, bool resetTransform)
{
    SceneGuard scene(sceneLock());
    Part3D* part = findPart(uint16_t(partId));
    // The range test also rejects ids that wrapped in the cast above: 65537 would have found part
    // 1.
    if (!part || partId <= 0 || partId > 0xFFFF)
        return nullptr;
    std::string digest;
    // The digest has to be taken before the mesh is moved into the pool on the next line.
    mesh.md5Hex(digest);
    MeshData3D* entry = addOrGet(std::move(mesh), gf_baseName(part->name), digest);
    if (!entry)
        return nullptr;
    if (resetTransform)
        std::copy(kIdentity, kIdentity + 16, part->trfm);
    part->setMesh(entry, false);
    part->slct = 0;
    return entry;
}

void Layout3D::removeParts(const std::vector<int>& ids)
{
    if (ids.empty())
        return;
    {
        SceneGuard scene(sceneLock());
        for (int id : ids) {
            if (id > 0 && id <= 0xFFFF)
                removePart(uint16_t(id));
        }
        // Order matters: removing parts can empty groups, and meshes can be judged unused only
        // once their parts are gone.
        removeEmptyGroups();
        purgeUnusedMeshes();
    }
    emit partsChanged(true);
    requestRefresh();
}

// The snapshot is recorded after the parts are gone, so it holds the empty layout. noSgl
// suppresses both signals but not the clean-up.
void Layout3D::clear(bool noSgl)
{
    {
        SceneGuard scene(sceneLock());
        parts().clear();
        resetFreeIdSearch();
        recordHistory(true);
        updateSelectionBoxLocked();
    }
    Bench3D::instance()->clearChecks();
    if (noSgl)
        return;
    emit partsChanged(true);
    emit selectChanged();
}

// Bench 0 is what assignScanFields takes as unassigned, so its next run assigns the top meshes
// afresh.
void Layout3D::resetBenchIndex()
{
    SceneGuard scene(sceneLock());
    for (auto& p : parts())
        p.second.bench = 0;
}

void Layout3D::resetTransform(int partId)
{
    {
        SceneGuard scene(sceneLock());
        Part3D* part = partId > 0 && partId <= 0xFFFF ? findPart(uint16_t(partId)) : nullptr;
        if (!part)
            return;
        std::copy(kIdentity, kIdentity + 16, part->trfm);
        part->computeBox(part->box, part->trfm);
    }
    // The boxes need no dirty mark, since the one changed box was recomputed above.
    schedule(false, true);
}

void Layout3D::translateSelected(const Point<3, float>& offset)
{
    {
        SceneGuard scene(sceneLock());
        std::vector<Part3D*> list;
        listParts(list, FilterTopMesh | FilterVisible | FilterSelected);
        for (Part3D* part : list)
            translatePart(part->id, offset);
    }
    schedule(false, true);
}

void Layout3D::setSelectedHeight(float z)
{
    {
        SceneGuard scene(sceneLock());
        std::vector<Part3D*> list;
        listParts(list, FilterTopMesh | FilterVisible | FilterSelected);
        for (Part3D* part : list) {
            Primitive<3, 2, float> box;
            subtreeBox(box, part->id);
            if (!box.isEmpty())
                translatePart(part->id, {0, 0, z - box.z0});
        }
    }
    schedule(false, true);
}

// Each part turns about the centre of its own box, not about a common centre: a box from 10 to 30
// in x turns about x = 20. Angles below 0.001 radians are ignored. The boxes are marked dirty,
// because a turned part needs a new axis-aligned box.
void Layout3D::rotateSelected(int axis, double radians)
{
    if (std::fabs(radians) < 0.001 || axis < 0 || axis > 2)
        return;
    {
        SceneGuard scene(sceneLock());
        std::vector<Part3D*> list;
        listParts(list, FilterTopMesh | FilterVisible | FilterSelected);
        Point<3, float> unit{0, 0, 0};
        (axis == 0 ? unit.x : axis == 1 ? unit.y : unit.z) = 1;
        for (Part3D* part : list) {
            const Primitive<3, 2, float>& b = part->box;
            Point<3, float> c{0, 0, 0};
            if (!b.isEmpty())
                c = {(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, (b.z0 + b.z1) / 2};
            const bool shifted = std::fabs(c.x) >= 0.001f || std::fabs(c.y) >= 0.001f || std::fabs(c.z) >= 0.001f;
            float m[16];
            std::copy(kIdentity, kIdentity + 16, m);
            if (shifted)
                gf_translateMatrix(m, {-c.x, -c.y, -c.z});
            float r[16];
            gf_rotationMatrix4(r, unit, radians);
            gf_multMatrix4(m, r);
            if (shifted)
                gf_translateMatrix(m, c);
            transformPart(part->id, m);
        }
    }
    schedule(true, true);
}

void Layout3D::groupSelected(const QString& name)
{
    if (name.isEmpty())
        return;
    {
        SceneGuard scene(sceneLock());
        std::vector<Part3D*> list;
        if (!listParts(list, FilterNoParent | FilterSelected))
            return;
        // Ids are kept instead of pointers, so that no pointer taken before createGroup is used
        // after it.
        std::vector<uint16_t> ids;
        for (Part3D* part : list)
            ids.push_back(part->id);
        Part3D* group = createGroup(name);
        if (!group)
            return;
        for (uint16_t id : ids)
            group->attachChild(findPart(id));
        renumberCopiesLocked();
        recordHistory(false);
    }
    emit partsChanged(false);
}

// The caller holds the scene lock. Both refusals come before any change, so false leaves the
// forest as it was. A rooted mesh accepts only rooted tools, and a top mesh only parts without
// children. Without a target the part loses its root. Empty groups are removed last, since the
// move may have taken the last child of the old one.
bool Layout3D::moveLocked(Part3D* part, Part3D* target)
{
    if (target) {
        if (target->isRootedMesh() && !part->isRootedTool())
            return false;
        if (target->isTopMesh() && !part->childs.empty())
            return false;
    }
    if (Part3D* root = part->root.id ? findPart(part->root.id) : nullptr)
        root->detachChild(part->id);
    if (target) {
        target->attachChild(part);
    } else {
        part->root = PartHeader();
    }
    removeEmptyGroups();
    // Inside a job that ends with commitChange, the commit records the one snapshot.
    if (!snapshotByCommit)
        recordHistory(false);
    return true;
}

// Returns false when the part already has that root. A groupId of 0 takes a part out of its root,
// and for a part without one it changes nothing.
bool Layout3D::moveToGroup(int partId, int groupId)
{
    SceneGuard scene(sceneLock());
    Part3D* part = partId > 0 && partId <= 0xFFFF ? findPart(uint16_t(partId)) : nullptr;
    if (!part || groupId == part->root.id)
        return false;
    Part3D* target = groupId > 0 && groupId <= 0xFFFF ? findPart(uint16_t(groupId)) : nullptr;
    // Into its own subtree the part would become its own ancestor and drop out of the forest.
    if (target && inSubtree(part->id, target->id))
        return false;
    return moveLocked(part, target);
}

// Attaches a part to the top mesh named like it without the prefix: with prefix "s_", "s_plate"
// goes under "plate". The search restarts after each part because moveLocked can remove groups
// from the container being walked. The handled set gives each part one try, even a refused one, so
// the loop ends.
void Layout3D::attachByNamePrefix(const QString& prefix)
{
    {
        SceneGuard scene(sceneLock());
        std::set<uint16_t> handled;
        for (;;) {
            Part3D* moved = nullptr;
            for (auto& p : parts()) {
                if (p.second.isTopMesh() && !handled.count(p.first) && gf_baseName(p.second.name).startsWith(prefix)) {
                    moved = &p.second;
                    break;
                }
            }
            if (!moved)
                break;
            handled.insert(moved->id);
            const QString wanted = gf_baseName(moved->name).mid(prefix.size());
            for (auto& p : parts()) {
                if (p.second.isTopMesh() && gf_baseName(p.second.name) == wanted) {
                    if (moved->root.id != p.first && &p.second != moved)
                        moveLocked(moved, &p.second);
                    break;
                }
            }
        }
    }
    emit partsChanged(false);
}

// Converts to thousandths, so 50 is stored as 0.05. The value sits in the mesh entry, so parts
// that refer to the same entry share it.
MeshData3D* Layout3D::setLayerThickness(int partId, int micrometres)
{
    SceneGuard scene(sceneLock());
    Part3D* part = partId > 0 && partId <= 0xFFFF ? findPart(uint16_t(partId)) : nullptr;
    MeshData3D* entry = part ? findMesh(part->mesh) : nullptr;
    if (entry)
        entry->layers.thickness = float(micrometres * 0.001);
    return entry;
}

QStringList Layout3D::namesWithTallChildren()
{
    SceneGuard scene(sceneLock());
    QStringList names;
    for (auto& p : parts()) {
        if (p.second.isTopMesh() && p.second.hasTallChild())
            names << p.second.displayName(p.second.copyNo);
    }
    return names;
}

bool Layout3D::hasRootedToolParts()
{
    SceneGuard scene(sceneLock());
    for (auto& p : parts()) {
        if (p.second.isRootedTool())
            return true;
    }
    return false;
}

bool Layout3D::hasFieldAssignments()
{
    SceneGuard scene(sceneLock());
    for (auto& p : parts()) {
        // The signed cast makes a low byte of 128 or more negative, so 255 reads as -1 and does
        // not count as an assignment.
        if (p.second.isTopMesh() && int8_t(p.second.bench) > 0)
            return true;
    }
    return false;
}

bool Layout3D::hasUntypedParts()
{
    SceneGuard scene(sceneLock());
    for (auto& p : parts()) {
        if (p.second.isTopMesh() && p.second.tag == MeshData3D::TypeSheet)
            return true;
    }
    return false;
}

// topOnly selects between two separate lists, top meshes or rooted meshes; false does not give
// both. Coordinates are scaled by 1000 and cut towards zero, so 12.3456 becomes 12345.
void Layout3D::partPositions(std::list<PartPosition>& out, bool topOnly)
{
    SceneGuard scene(sceneLock());
    out.clear();
    for (auto& p : parts()) {
        const Part3D& part = p.second;
        if (topOnly ? !part.isTopMesh() : !part.isRootedMesh())
            continue;
        out.push_back({p.first, int32_t(part.box.x0 * 1000), int32_t(part.box.y0 * 1000)});
    }
}

// Returns the number of roots, not of tool parts: three tools under two roots give 2. The pointers
// refer into the part container, so the caller should hold the scene lock for as long as it uses
// them.
size_t Layout3D::toolPartsByRoot(std::map<uint16_t, std::vector<Part3D*>>& out)
{
    SceneGuard scene(sceneLock());
    out.clear();
    for (auto& p : parts()) {
        if (p.second.isRootedTool())
            out[p.second.root.id].push_back(&p.second);
    }
    return out.size();
}

// Each part's rings are first merged into one contour, and that is then united with the result so
// far. A part that yields no contour is passed over; false means that nothing was left to outline.
bool Layout3D::outlineUnion(Contour<2, int>& out)
{
    SceneGuard scene(sceneLock());
    out.reset();
    for (auto& p : parts()) {
        const Part3D& part = p.second;
        if (!(part.tag & kMeshHatchBit) || part.dim == DimGroup)
            continue;
        RingList2D::FloatRings rings;
        part.topOutlineRings(rings);
        RingList2D::mergeClusters(rings);
        Contour<2, int> contour;
        if (gf_unitedRingsContour(contour, rings))
            Contour<2, int>::unite(out, contour);
    }
    return out.hasContent();
}

// Fills in only top meshes whose bench is still 0, so earlier assignments survive. The field is
// chosen from the stored box, which must therefore be current.
void Layout3D::assignScanFields()
{
    if (!currentBenchParam || !currentBenchParam->checkBorder())
        return;
    SceneGuard scene(sceneLock());
    const Bench3D* bench = Bench3D::instance();
    for (auto& p : parts()) {
        Part3D& part = p.second;
        if (part.isTopMesh() && part.bench == 0)
            part.bench = bench->fieldForBox(part.box);
    }
}

} // namespace bvk
