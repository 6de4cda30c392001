#include "operations/MergePart3D.h"

#include "foundation/TaskRunners.h"
#include "geometry/Mesh3D.h"
#include "scene/Layout3D.h"
#include "scene/Part3D.h"
#include "supports/SprtGenerator_.h"

#include <mutex>

namespace bvk {

namespace {

// Visible and selected 3D mesh parts that hang under no other part.
constexpr int kSelectedTopMesh3D = FilterTopMesh | FilterVisible | FilterSelected | Filter3DOnly;

bool hasMesh(const Part3D* part)
{
    return part && part->dim == DimMesh && part->entry && part->entry->mesh.isPresent();
}

// Under the scene lock, on the job's thread: the parts that are still there.
std::vector<Part3D*> findAll(const std::vector<uint16_t>& ids)
{
    std::vector<Part3D*> found;
    for (uint16_t id : ids) {
        if (Part3D* part = PartsManager::findPart(id))
            found.push_back(part);
    }
    return found;
}

// The supports of every part into one sub-part of target; true when it was added.
bool mergeChildren(const std::vector<uint16_t>& ids, uint16_t target)
{
    std::vector<int> merged;
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        Mesh3D combined;
        std::vector<int> noted;
        for (Part3D* part : findAll(ids)) {
            for (uint16_t childId : part->childs) {
                Part3D* child = PartsManager::findPart(childId);
                if (!hasMesh(child))
                    continue;
                child->worldMesh(combined, false);
                noted.push_back(childId);
            }
        }
        // A result without vertices or faces is never stored: nothing is added.
        if (!combined.isPresent() || !PartsManager::addSubPart(std::move(combined), target, -1))
            return false;
        merged = std::move(noted);
    }
    Layout3D::instance()->removeParts(merged);
    return true;
}

// The parts into one new part "merged" carrying their children; true when it was added.
bool mergeParts(const std::vector<uint16_t>& ids)
{
    Layout3D* layout = Layout3D::instance();
    Mesh3D combined;
    std::vector<int> noted;
    std::vector<uint16_t> children;
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        for (Part3D* part : findAll(ids)) {
            part->worldMesh(combined, false);
            if (hasMesh(part) && combined.isPresent())
                noted.push_back(part->id);
            children.insert(children.end(), part->childs.begin(), part->childs.end());
        }
    }
    if (!combined.isPresent())
        return false;
    Part3D* merged = layout->addPart(combined, QStringLiteral("merged"), false);
    if (!merged)
        return false;
    const int mergedId = merged->id;
    // Without snapshots: the job runs with snapshotByCommit set and its commit records one.
    for (uint16_t child : children)
        layout->moveToGroup(child, mergedId);
    layout->removeParts(noted);
    return true;
}

} // namespace

MergePart3D* MergePart3D::instance(QObject* parent)
{
    static MergePart3D* self = new MergePart3D(parent);
    return self;
}

MergePart3D::MergePart3D(QObject* parent) : Function3D(FUNC_MERGE, 0, parent) {}

bool MergePart3D::isMultiSelect()
{
    return true;
}

void MergePart3D::execute(bool)
{
    std::vector<uint16_t> ids;
    uint16_t target = 0;
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        std::vector<Part3D*> list;
        PartsManager::listParts(list, kSelectedTopMesh3D);
        for (const Part3D* part : list)
            ids.push_back(part->id);
        if (const Part3D* top = gf_largestItem(list))
            target = top->id;
    }
    if (ids.empty())
        return;
    const int bits = option;
    if ((bits & 1) && target == 0) {
        emit SynchMP::instance()->sendMessage(tr("没有高于平台的零件，无法合并支撑"), true);
        return;
    }
    startJob(
        [ids, target, bits] {
            bool changed = false;
            if (bits & 1)
                changed = mergeChildren(ids, target);
            if (bits & 2)
                changed = mergeParts(ids) || changed;
            if (!changed)
                SynchMP::instance()->sendMessage(tr("没有可合并的网格，零件保持不变"), true);
            return changed;
        },
        0, false);
}

} // namespace bvk
