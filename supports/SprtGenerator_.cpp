/*
 * Designs the support objects of a family, carries them through to finished geometry and lets the
 * user edit them by hand. The objects sit in supportMap under a part id, and ownerMeshes records
 * the mesh behind each, so that stale ones can be dropped before use. Control runs from
 * buildSupports through finishSupports to createSupportParts, which hands the meshes to
 * PartsManager and clears the design. Clicks and hovers gather world points in handPath, which
 * addHandPolygon moves into the support frame and passes to the object.
 */
#include "supports/SprtGenerator_.h"

#include "foundation/TaskRunners.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "params/BenchParam.h"
#include "scene/Bench3D.h"
#include "scene/FacePick3D.h"
#include "scene/PartsManager.h"
#include "supports/SupportFrame.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <array>
#include <cmath>

using namespace bvk;

namespace {

// Without a progress object a run cannot be cancelled, so the build methods accept null for it.
bool cancelledBy(const SynchMP* progress)
{
    return progress != nullptr && progress->cancelled;
}

void stepBy(SynchMP* progress)
{
    if (progress != nullptr)
        progress->advanceProgress();
}

bool hasCurrentParam()
{
    return gf_supportContext().currentSupportParam != nullptr;
}

bool within(const Point<3, float>& a, const Point<3, float>& b, float d)
{
    return std::fabs(a.x - b.x) < d && std::fabs(a.y - b.y) < d && std::fabs(a.z - b.z) < d;
}

} // namespace

// Goes by the top of the box, not by its size. The search starts at 0, so a part whose top is at
// or below 0 is passed over and the result can be null. With tops of 0, 12 and 12 the second part
// wins, because a tie keeps the earlier one.
Part3D* gf_largestItem(const std::vector<Part3D*>& parts)
{
    Part3D* best = nullptr;
    float top = 0.0f;
    for (Part3D* part : parts) {
        if (part == nullptr || part->box.isEmpty())
            continue;
        if (part->box.z1 > top) {
            top = part->box.z1;
            best = part;
        }
    }
    return best;
}

// The map owns its objects: an entry's object has to be disposed of before the entry is erased.
SprtGenerator_::~SprtGenerator_()
{
    for (auto& entry : supportMap)
        gf_disposeSprt(entry.second);
    supportMap.clear();
}

// One list for the process, whichever generator asks. finishSupports refills it and its workers
// read it by reference, so two such runs must not overlap.
std::vector<SprtBatch_*>& SprtGenerator_::supportWorkList()
{
    static std::vector<SprtBatch_*> list;
    return list;
}

// buildSupports calls this before it starts and again after a cancel, so that no half-built design
// stays behind. A line being drawn by hand is lost as well.
void SprtGenerator_::clearAll()
{
    uncoveredArea = 0.0f;
    widestBare = SprtPart_::BareOverhang();
    overhangBuffer.release();
    overhangMesh = Mesh3D();
    handPath.clear();
    for (auto& entry : supportMap)
        gf_disposeSprt(entry.second);
    supportMap.clear();
    ownerMeshes.clear();
}

// Can be true while the map still holds objects: without a current parameter set they count as
// absent.
bool SprtGenerator_::isEmpty() const
{
    return supportMap.empty() || !hasCurrentParam();
}

// Run this before walking supportMap: it also removes null entries, which is why the loops after
// it use entry.second untested. Object pointers fetched earlier may be dangling afterwards.
void SprtGenerator_::dropMissingParts()
{
    for (auto it = supportMap.begin(); it != supportMap.end();) {
        const Part3D* part = PartsManager::findPart(it->first);
        const auto mesh = ownerMeshes.find(it->first);
        // The part now carries another mesh than the one recorded when its supports were built. An
        // object without a recorded mesh counts as unchanged.
        const bool replaced = part != nullptr && mesh != ownerMeshes.end() && mesh->second != part->mesh;
        if (it->second == nullptr || part == nullptr || replaced) {
            gf_disposeSprt(it->second);
            // Has to come before the map entry goes, since the key is read through the iterator.
            ownerMeshes.erase(it->first);
            it = supportMap.erase(it);
        } else {
            ++it;
        }
    }
}

// The pointer is borrowed and lasts only until the object is dropped or cleared. With shared
// supports the first object in the map answers for whatever part is asked about, null included.
SprtPart_* SprtGenerator_::supportFor(const Part3D* part)
{
    dropMissingParts();
    if (supportMap.empty())
        return nullptr;
    if (SprtSettings::instance().sharedSupports)
        return supportMap.begin()->second;
    if (part == nullptr)
        return nullptr;
    const auto it = supportMap.find(part->id);
    return it == supportMap.end() ? nullptr : it->second;
}

// With shared supports the parts are designed in parallel, merged into one object and filed under
// a single owner; otherwise they are done one after the other and each keeps its own object.
// Without a current parameter set the old design is still cleared, but nothing replaces it.
void SprtGenerator_::buildSupports(const std::vector<Part3D*>& partList, SynchMP* progress)
{
    clearAll();
    if (!hasCurrentParam())
        return;
    const std::vector<Part3D*> parts = partList;
    TriangleSoup overhangSoup;

    if (SprtSettings::instance().sharedSupports) {
        // Each item fills its own slot; the soups are joined in list order afterwards, so the
        // result does not depend on which worker finished first.
        std::vector<SprtPart_*> designed(parts.size(), nullptr);
        std::vector<TriangleSoup> soups(parts.size());
        // Guards the progress counter alone; designed and soups need no lock, because each worker
        // writes only at its own index.
        QMutex progressMutex;
        MultiTaskMP task;
        task.reset();
        task.job = [&](int32_t i) {
            Part3D* part = parts[size_t(i)];
            if (part == nullptr)
                return;
            SprtPart_* object = newSupportPart();
            if (!object->designOnMesh(soups[size_t(i)], part)) {
                gf_disposeSprt(object);
                return;
            }
            designed[size_t(i)] = object;
            QMutexLocker lock(&progressMutex);
            stepBy(progress);
        };
        std::vector<int> items(parts.size());
        for (size_t i = 0; i < items.size(); ++i)
            items[i] = int(i);
        if (task.setItems(items))
            gf_runParallel(&task);

        for (size_t i = 0; i < parts.size(); ++i) {
            // Joined ahead of the null check, so what a failed design left in its soup still
            // reaches overhangMesh.
            overhangSoup.insert(overhangSoup.end(), soups[i].begin(), soups[i].end());
            if (designed[i] == nullptr)
                continue;
            // A part listed twice keeps its first design.
            if (!supportMap.emplace(parts[i]->id, designed[i]).second)
                gf_disposeSprt(designed[i]);
        }

        // The listed part, not a store look-up: a part outside the store must never reach
        // finishDesign as null, which means the merged object.
        std::map<uint16_t, Part3D*> owners;
        for (Part3D* part : parts) {
            if (part != nullptr)
                owners.emplace(part->id, part);
        }
        SprtPart_* shared = newSupportPart();
        // The map holds the single designs only until they are merged. They are disposed of right
        // after this loop, so the merged object must not depend on them.
        for (auto& entry : supportMap) {
            if (cancelledBy(progress))
                break;
            entry.second->finishDesign(owners[entry.first]);
            shared->mergeFrom(entry.second);
            stepBy(progress);
        }
        for (auto& entry : supportMap)
            gf_disposeSprt(entry.second);
        supportMap.clear();

        if (cancelledBy(progress)) {
            gf_disposeSprt(shared);
        } else {
            shared->finishDesign(nullptr);
            // No top above the platform: the first listed part still owns the merged object.
            Part3D* owner = gf_largestItem(parts);
            for (size_t i = 0; owner == nullptr && i < parts.size(); ++i)
                owner = parts[i];
            if (owner != nullptr) {
                supportMap[owner->id] = shared;
                ownerMeshes[owner->id] = owner->mesh;
            } else
                gf_disposeSprt(shared);
        }
    } else {
        for (Part3D* part : parts) {
            if (cancelledBy(progress))
                break;
            if (part == nullptr)
                continue;
            SprtPart_* object = newSupportPart();
            if (object->designOnMesh(overhangSoup, part)) {
                object->finishDesign(part);
                // A lone part goes through both stages on the same object: the one for its part
                // and the one for a merged object.
                object->finishDesign(nullptr);
                // Here a part listed twice keeps its last design, unlike with shared supports, so
                // the earlier object is disposed of before its slot is reused.
                SprtPart_*& slot = supportMap[part->id];
                gf_disposeSprt(slot);
                slot = object;
                ownerMeshes[part->id] = part->mesh;
            } else {
                gf_disposeSprt(object);
            }
            stepBy(progress);
        }
    }

    if (cancelledBy(progress)) {
        clearAll();
        return;
    }
    overhangMesh = Mesh3D();
    overhangMesh.fromTriangleSoup(overhangSoup);
}

// Expects the objects that buildSupports left. The batches of all objects are built first, then
// each object is rebuilt in turn, and the bare area is measured last, on the rebuilt state. With
// neither grid nor edge supports on, only the measuring and the view flags remain.
void SprtGenerator_::finishSupports(SynchMP* progress, const QString& title)
{
    if (cancelledBy(progress) || !hasCurrentParam())
        return;
    dropMissingParts();
    const SprtSettings& s = SprtSettings::instance();
    if (s.gridSupports || s.edgeSupports) {
        if (progress != nullptr)
            emit progress->update(title, false);
        std::vector<SprtBatch_*>& work = supportWorkList();
        work.clear();
        for (auto& entry : supportMap)
            work.insert(work.end(), entry.second->batches.begin(), entry.second->batches.end());
        if (progress != nullptr) {
            progress->count = 0;
            progress->total = int32_t(work.size());
            progress->progress = 0;
        }
        MultiTaskMP task;
        task.reset();
        task.countsProgress = progress != nullptr;
        const bool grid = s.gridSupports;
        const bool edge = s.edgeSupports;
        task.job = [&work, grid, edge](int32_t i) {
            SprtBatch_* batch = work[size_t(i)];
            if (grid)
                batch->buildInner();
            if (edge)
                batch->buildOutline();
        };
        // A batch holding more than a thread's share of all faces runs alone, its own loops on
        // every thread; the other batches are shared among the threads, one per hand-out.
        size_t allFaces = 0;
        for (const SprtBatch_* batch : work)
            allFaces += batch->faceIds.size();
        const size_t threads = std::max<size_t>(SynchMP::instance()->threadCount, 1);
        std::vector<int> shared;
        for (size_t i = 0; i < work.size(); ++i) {
            // With 8 threads and 1000 faces in all, a batch of 126 faces runs alone (1008 > 1000),
            // while one of 125 joins the shared list. A sole batch also takes the shared route.
            if (threads > 1 && work.size() > 1 && work[i]->faceIds.size() * threads > allFaces) {
                if (task.setItems({int(i)}))
                    gf_runParallel(&task);
            } else {
                shared.push_back(int(i));
            }
        }
        if (task.setItems(shared))
            gf_runParallel(&task);
        // Each object's long steps count on the bar again and stop once cancelled.
        for (auto& entry : supportMap) {
            if (cancelledBy(progress))
                break;
            entry.second->rebuild(progress);
        }
    }
    // Reset ahead of the cancel test, so a cancelled run reports zero and not a partial sum. Areas
    // add up over the objects, while the widest spot is a single maximum in which a tie keeps the
    // earlier object.
    uncoveredArea = 0.0f;
    widestBare = SprtPart_::BareOverhang();
    if (!cancelledBy(progress))
        for (auto& entry : supportMap) {
            SprtPart_::BareOverhang widest;
            uncoveredArea += entry.second->uncoveredOverPart(&widest);
            if (widest.area > widestBare.area) {
                widestBare = widest;
                widestBare.at = gf_transformPoint4(gf_supportContext().frame, widest.at);
            }
        }
    syncViewFlags();
}

// False has two meanings: after a cancel the design is still there, but when no mesh could be
// added it has been cleared all the same.
bool SprtGenerator_::createSupportParts(SynchMP* progress)
{
    dropMissingParts();
    Primitive<3, 2, float> box;
    if (currentBenchParam != nullptr)
        box = currentBenchParam->box();
    if (box.isEmpty()) {
        box.x0 = box.y0 = box.z0 = -5.0f;
        box.x1 = box.y1 = box.z1 = 5.0f;
    } else {
        // A margin of 5 on each side: a bench from 0 to 200 gives -5 to 205.
        box.x0 -= 5.0f;
        box.y0 -= 5.0f;
        box.z0 -= 5.0f;
        box.x1 += 5.0f;
        box.y1 += 5.0f;
        box.z1 += 5.0f;
    }
    // Indexed by the same k as the meshes, so the order must match the three slots that
    // collectGeometry fills.
    static const signed char kMeshTypes[3] = {3, 1, 0}; // solid, shell, sheet body
    // Every mesh is built before the first part is added, so that a cancel leaves the layout
    // and the design as they were.
    std::vector<std::pair<uint16_t, std::array<Mesh3D, 3>>> built;
    built.reserve(supportMap.size());
    for (auto& entry : supportMap) {
        if (progress != nullptr && progress->cancelled)
            return false;
        built.emplace_back(entry.first, std::array<Mesh3D, 3>());
        entry.second->collectGeometry(built.back().second.data(), box);
        stepBy(progress);
    }
    if (progress != nullptr && progress->cancelled)
        return false;
    bool added = false;
    for (auto& owner : built) {
        for (int k = 0; k < 3; ++k) {
            Mesh3D& mesh = owner.second[size_t(k)];
            if (mesh.vertices.empty() || mesh.faces.empty())
                continue;
            if (PartsManager::addSubPart(std::move(mesh), owner.first, kMeshTypes[k]) != nullptr)
                added = true;
        }
    }
    clearAll();
    return added;
}

// Derives the pick flags from the mode, the hand type and whether supports exist, so call it after
// a change to one of these. Mode 0 picks points if there are supports and otherwise falls back to
// multiple selection; modes 1 to 4 switch face and point picking off; higher modes leave those
// flags as they were.
void SprtGenerator_::syncViewFlags()
{
    ViewState& v = ViewState::instance();
    if (v.supportMode == 0) {
        if (supportMap.empty() || !hasCurrentParam()) {
            v.multiSelect = 1;
            v.facePick = 0;
            v.pointPick = 0;
            v.faceEvents = 0;
            v.pickCursor = 0;
            return;
        }
        v.facePick = 0;
        v.pointPick = 1;
        v.faceEvents = 1;
    } else if (v.supportMode <= 4) {
        v.facePick = 0;
        v.pointPick = 0;
        v.faceEvents = 0;
    }
    v.multiSelect = 0;
    v.pickCursor = (v.supportMode == 4 || v.supportHand == 5) ? 1 : 0;
}

// The path is emptied so that points gathered with one tool do not end up in the next one's line.
// refreshPickIds comes before syncViewFlags because it drops stale objects, and the flags depend
// on whether the map is empty.
void SprtGenerator_::setHandType(int handType, int addType)
{
    ViewState& v = ViewState::instance();
    v.supportMode = uint8_t(handType);
    v.supportHand = uint8_t(addType);
    handPath.clear();
    refreshPickIds();
    syncViewFlags();
}

// Reads hoverPoint, so set that first. Three corners are the least that can close, and the pointer
// must be within 0.1 of the first one on each axis.
bool SprtGenerator_::polygonClosable() const
{
    return handPath.size() > 2 && within(hoverPoint, handPath.front().position, 0.1f);
}

// Type 1 places a single pivot at once. For types 2 and 3 the first click starts the path,
// hoverFace supplies the further points, and the next click applies it without adding its own
// point. Type 4 adds a corner per click until one lands near the first.
bool SprtGenerator_::clickFace(Part3D* part, const Point<3, float>& point, const Point<3, float>& normal)
{
    SprtPart_* object = supportFor(part);
    if (object == nullptr)
        return false;
    const int addType = ViewState::instance().supportHand;
    if (addType == 1) {
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        toSupportFrame(m, m);
        return object->addPivotAt(gf_transformPoint4(m, point), normal);
    }
    if (handPath.empty() || addType == 4) {
        hoverPoint = point;
        if (!polygonClosable()) {
            handPath.push_back({point, normal});
            return false;
        }
        // The first corner is repeated in place of the clicked point, so the ring ends exactly
        // where it began.
        handPath.push_back(handPath.front());
    } else if (addType != 2 && addType != 3) {
        return false;
    }
    return addHandPolygon(part);
}

// Does nothing until a click has started the path. Type 2 keeps two points and moves the second
// with the pointer, type 3 appends each hovered point, and type 4 only records the pointer and
// colours the hit when the ring could close.
bool SprtGenerator_::hoverFace(Part3D* part, const Point<3, float>& point, const Point<3, float>& normal)
{
    if (handPath.empty() || supportFor(part) == nullptr)
        return false;
    switch (ViewState::instance().supportHand) {
    case 2:
        if (handPath.size() == 1)
            handPath.push_back({point, normal});
        else if (handPath.size() == 2)
            handPath[1] = {point, normal};
        return true;
    case 3:
        handPath.push_back({point, normal});
        return true;
    case 4:
        hoverPoint = point;
        if (polygonClosable())
            FacePick3D::hitColor = PartSettings::instance().box;
        return true;
    default:
        return false;
    }
}

bool SprtGenerator_::addHandPolygon(Part3D* part)
{
    SprtPart_* object = supportFor(part);
    if (handPath.size() < 2 || object == nullptr)
        return false;
    if (ViewState::instance().supportHand == 4 && within(handPath.back().position, handPath.front().position, 0.05f))
        handPath.back() = handPath.front();
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    toSupportFrame(m, m);
    float r[16];
    // Normals are directions, so they take the rotation alone; the full matrix could shift them as
    // well.
    supportFrameRotation(r);
    for (OutlinePoint& p : handPath) {
        p.position = gf_transformPoint4(m, p.position);
        const Point<3, float> n = gf_transformPoint4(r, p.normal);
        p.normal = n;
    }
    // Applied points are in the support frame now: a later line must not apply them again
    // mixed with world points.
    std::vector<OutlinePoint> applied;
    applied.swap(handPath);
    return object->addPivotsAlong(applied);
}

// Clearing is skipped for an additive pick, so the new hits join the present selection.
void SprtGenerator_::pickInRect(const std::vector<uint32_t>& ids)
{
    dropMissingParts();
    if (!additivePick) {
        for (auto& entry : supportMap)
            entry.second->clearSelection();
    }
    for (auto& entry : supportMap)
        entry.second->pickInRect(ids);
}

void SprtGenerator_::clearHand()
{
    dropMissingParts();
    for (auto& entry : supportMap)
        entry.second->clearSelection();
    handPath.clear();
}

void SprtGenerator_::invertPick()
{
    dropMissingParts();
    for (auto& entry : supportMap)
        entry.second->invertSelection();
}

// SprtPart_::pivotsDeleted is static and shared by the objects, so it is lowered before the loop
// and read once after it. If it was raised, the pick ids are reset and dealt out afresh to all
// objects, not just to the one that lost a pivot.
bool SprtGenerator_::deleteSelected()
{
    dropMissingParts();
    SprtPart_::pivotsDeleted = false;
    bool deleted = false;
    for (auto& entry : supportMap) {
        if (entry.second->deleteSelected())
            deleted = true;
    }
    if (SprtPart_::pivotsDeleted) {
        SprtPart_::resetPickIds();
        for (auto& entry : supportMap)
            entry.second->renumberPickIds();
    }
    SprtPart_::pivotsDeleted = false;
    return deleted;
}

// The reset has to come first, since the objects are then renumbered one after the other in map
// order.
void SprtGenerator_::refreshPickIds()
{
    dropMissingParts();
    SprtPart_::resetPickIds();
    for (auto& entry : supportMap)
        entry.second->renumberPickIds();
}
