/*
 * Keeps lists of parts by defect kind, draws the boxes of the kinds being viewed and repairs the
 * meshes of the listed parts. scanDefects fills the lists from the flags on the mesh entries,
 * while addParts and removeParts edit them by selection. execute hands a copy of the lists to a
 * job, where runRepairJob groups the parts by mesh entry, so that a shared mesh is repaired once.
 * The repair works on a copy of the mesh with the scene lock released, and its result is stored
 * only after it passes the checks.
 */
#include "operations/RepairPart3D.h"

#include <GL/glew.h>

#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkSettings.h"
#include "scene/Layout3D.h"
#include "scene/MeshData3D.h"
#include "scene/MeshesManager.h"
#include "scene/RepairMessages.h"

#include <exception>
#include <mutex>
#include <vector>

namespace bvk {

namespace {

constexpr int kScanFilter = FilterProblem | FilterSelected | FilterVisible | FilterTopMesh;
constexpr int kAddFilter = Filter3DOnly | FilterSelected | FilterVisible | FilterTopMesh;
constexpr int kKinds[4] = {DEFECT_NORMAL, DEFECT_HOLE, DEFECT_MANIFOLD, DEFECT_OVERLAP};

// The parts that share one mesh entry, with the union of the kinds they are listed under. An id is
// added together with its group, so partIds is never empty; a part listed under two kinds appears
// in it twice.
struct RepairGroup {
    std::vector<uint16_t> partIds;
    uint32_t kinds = 0;
};

} // namespace

// Created on the first call and kept from then on; the parent passed by later calls is ignored.
RepairPart3D* RepairPart3D::instance(QObject* parent)
{
    static RepairPart3D* self = new RepairPart3D(parent);
    return self;
}

RepairPart3D::RepairPart3D(QObject* parent) : Function3D(FUNC_REPAIR, 0, parent)
{
}

// A part is listed under each kind its mesh entry is flagged with, so a mesh with two flags puts
// it in two lists. Its box is copied at this moment, and draw uses that copy.
void RepairPart3D::scanDefects()
{
    clear();
    std::vector<Part3D*> parts;
    std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
    PartsManager::listParts(parts, kScanFilter);
    for (Part3D* part : parts) {
        const MeshData3D* entry = part->meshEntry(false);
        if (part->tag == MeshData3D::TypeSheet || !entry)
            continue;
        for (int kind : kKinds)
            if (entry->problemFlags & kind)
                defects[kind][part->id] = part->box;
    }
}

// Lists the selected parts without looking at their mesh flags, so a part can be repaired for a
// kind the scan did not report. Adding a part again just refreshes its box.
void RepairPart3D::addParts(int kind)
{
    std::vector<Part3D*> parts;
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        PartsManager::listParts(parts, kAddFilter);
        for (Part3D* part : parts)
            defects[kind][part->id] = part->box;
    }
    if (kind & viewKinds)
        emit Layout3D::instance()->updateGL();
}

void RepairPart3D::removeParts(int kind)
{
    std::vector<Part3D*> parts;
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        PartsManager::listParts(parts, kAddFilter);
        // The index operator creates an empty list when the kind is absent; eraseEmptyKinds below
        // removes it again, since setViewKinds and execute take a non-empty map to mean that parts
        // are listed.
        auto& list = defects[kind];
        for (Part3D* part : parts)
            list.erase(part->id);
    }
    eraseEmptyKinds();
    if (kind & viewKinds)
        emit Layout3D::instance()->updateGL();
}

// kinds is the mask of what stays: a list whose kind has no bit in it is dropped.
void RepairPart3D::filterDefects(int kinds)
{
    for (auto& entry : defects)
        if (!(entry.first & kinds))
            entry.second.clear();
    eraseEmptyKinds();
}

void RepairPart3D::eraseEmptyKinds()
{
    // erase returns the iterator after the removed element, so the loop must not advance it a
    // second time.
    for (auto it = defects.begin(); it != defects.end();)
        it = it->second.empty() ? defects.erase(it) : std::next(it);
}

void RepairPart3D::defectCounts(std::map<int, int>& out)
{
    out.clear();
    // The four kinds start at 0, so a kind without a list is still reported.
    for (int kind : kKinds)
        out[kind] = 0;
    for (const auto& entry : defects)
        out[entry.first] = int(entry.second.size());
}

void RepairPart3D::setViewKinds(int kinds)
{
    viewKinds = kinds;
    if (!defects.empty())
        emit Layout3D::instance()->updateGL();
}

void RepairPart3D::resetData()
{
    defects.clear();
}

void RepairPart3D::draw()
{
    Layout3D* layout = Layout3D::instance();
    if (viewKinds > 0) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glDisable(GL_LIGHTING);
        const uint32_t c = PartSettings::instance().box;
        // The colour is packed with red in the lowest byte: 0x00FF8000 gives red 0, green 128 and
        // blue 255.
        glColor4ub(GLubyte(c), GLubyte(c >> 8), GLubyte(c >> 16), 255);
        glLineWidth(2.0f);
        for (const auto& entry : defects) {
            if (!(entry.first & viewKinds))
                continue;
            for (const auto& listed : entry.second) {
                const Primitive<3, 2, float>& b = listed.second;
                // The corners run around the rectangle in order, so the line loop draws its sides
                // and not its diagonals. The same four corners then carry the upright edges.
                const float xs[4] = {b.x0, b.x0, b.x1, b.x1};
                const float ys[4] = {b.y0, b.y1, b.y1, b.y0};
                for (float z : {b.z0, b.z1}) {
                    glBegin(GL_LINE_LOOP);
                    for (int i = 0; i < 4; ++i)
                        glVertex3f(xs[i], ys[i], z);
                    glEnd();
                }
                glBegin(GL_LINES);
                for (int i = 0; i < 4; ++i) {
                    glVertex3f(xs[i], ys[i], b.z0);
                    glVertex3f(xs[i], ys[i], b.z1);
                }
                glEnd();
            }
        }
    }
    layout->drawScene();
}

void RepairPart3D::execute(bool)
{
    if (defects.empty())
        return;
    startJob(
        [this, lists = defects] {
            const bool changed = runRepairJob(lists);
            emit Layout3D::instance()->partsChanged(true);
            return changed;
        },
        0, false);
}

bool RepairPart3D::runRepairJob()
{
    return runRepairJob(defects);
}

bool RepairPart3D::runRepairJob(const DefectLists& lists)
{
    Layout3D* layout = Layout3D::instance();
    // The address of the mesh entry is the key, so parts sharing an entry fall into one group. Ids
    // that no longer lead to a part with a mesh are left out.
    std::map<const MeshData3D*, RepairGroup> groups;
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        for (const auto& entry : lists) {
            for (const auto& listed : entry.second) {
                Part3D* part = PartsManager::findPart(listed.first);
                const MeshData3D* mesh = part ? part->meshEntry(false) : nullptr;
                if (!mesh)
                    continue;
                RepairGroup& group = groups[mesh];
                group.partIds.push_back(part->id);
                group.kinds |= uint32_t(entry.first);
            }
        }
    }
    bool changed = false;
    for (const auto& item : groups) {
        Mesh3D work;
        QString name;
        {
            std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
            Part3D* first = PartsManager::findPart(item.second.partIds.front());
            // The lock was released after the grouping, so the part may have gone or changed its
            // mesh since. The stored pointer is compared before it is followed; swapping these
            // tests could read an entry that no longer exists.
            if (!first || first->meshEntry(false) != item.first || !item.first->mesh.isPresent())
                continue;
            Mesh3D::copyAssign(work, item.first->mesh);
            name = first->name;
        }
        work.rebuildTopology(nullptr);
        // Remembered because only a mesh that was closed is held to staying closed: going from 0
        // open edges to 1 is refused, while going from 12 to 3 is accepted.
        const bool wasClosed = gf_openEdgeCount(work) == 0;
        // Only the panel's four kinds: small-part removal and decimation stay off.
        const uint32_t kinds = item.second.kinds & 15u;
        bool failed = false;
        RepairFailure failure = RepairFailure::None;
        RepairReport report;
        try {
            // The flip runs apart from the library's steps: autoFix's answer would hide a failed
            // library repair behind a successful flip.
            if (kinds & DEFECT_NORMAL)
                work.autoFix(DEFECT_NORMAL);
            if (kinds & ~uint32_t(DEFECT_NORMAL))
                failed = !gf_autoFixMesh(work, kinds & ~uint32_t(DEFECT_NORMAL), &failure, &report);
        } catch (const std::exception&) {
            failed = true;
            failure = RepairFailure::Error;
        }
        // The topology is built anew before the second count, so that it describes the repaired
        // triangles. A repair that leaves no mesh at all is refused as well.
        if (!failed && work.isPresent()) {
            work.rebuildTopology(nullptr);
            if (wasClosed && gf_openEdgeCount(work) != 0) {
                failed = true;
                failure = RepairFailure::Open;
            }
        } else if (!failed) {
            failed = true;
            failure = RepairFailure::Emptied;
        }
        // What the repair would lose is never stored: the parts keep their entry.
        if (failed) {
            emit SynchMP::instance()->sendMessage(gf_repairRefusalText(name, failure, report), true);
            continue;
        }
        // The first part gets the new entry here and the others are attached to that same entry
        // below, so the parts go on sharing one mesh.
        MeshData3D* repaired = layout->replaceMesh(item.second.partIds.front(), work, false);
        if (!repaired)
            continue;
        if (!report.empty())
            emit SynchMP::instance()->sendMessage(gf_repairReportText(name, report), false);
        changed = true;
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        // Starts at 1 because replaceMesh dealt with the first id. Parts are looked up again,
        // since they may have been deleted during the repair.
        for (size_t i = 1; i < item.second.partIds.size(); ++i)
            if (Part3D* part = PartsManager::findPart(item.second.partIds[i]))
                part->setMesh(repaired, false);
    }
    // True as soon as one group was stored, even if others were refused.
    return changed;
}

} // namespace bvk
