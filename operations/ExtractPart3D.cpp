/*
 * Collects faces of one part by clicks and copies them into a new part. A face pick fills region,
 * addFaces moves it into the subject or the boundary set, removeFaces takes it out of one, and
 * expandFaces grows the subject set from there. Both sets hold bare face indices that are read
 * against the shared pickedPart, so a region from another part is refused. execute reads the
 * picked part's mesh under the scene lock and hands the finished copy to the layout.
 */
#include "operations/ExtractPart3D.h"

#include <GL/glew.h>

#include "foundation/PathHelpers.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "geometry/Mesh3D.h"
#include "geometry/TriangleSoup.h"
#include "operations/ResultNames.h"
#include "scene/FacePick3D.h"
#include "scene/GlHelpers.h"
#include "scene/Layout3D.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"

#include <mutex>

namespace bvk {

namespace {

// Every edge whose value was computed lies above this, so the fill crosses them all.
constexpr float kCrossAll = -2.0f;

// Null stands for a null part, a part without a mesh entry and a mesh that is not present alike,
// so one test is enough before the faces are used.
Mesh3D* meshOf(Part3D* part)
{
    MeshData3D* entry = part ? part->meshEntry(false) : nullptr;
    return entry && entry->mesh.isPresent() ? &entry->mesh : nullptr;
}

} // namespace

ExtractPart3D* ExtractPart3D::instance(QObject* parent)
{
    static ExtractPart3D* self = new ExtractPart3D(parent);
    return self;
}

ExtractPart3D::ExtractPart3D(QObject* parent) : Function3D(FUNC_EXTRACT, FollowClicks, parent) {}

void ExtractPart3D::resetData()
{
    clickedPart = nullptr;
    region.clear();
    subjectFaces.clear();
    boundaryFaces.clear();
}

bool ExtractPart3D::isEmpty()
{
    return !OperationState::instance().pickedPart || subjectFaces.empty();
}

void ExtractPart3D::activate()
{
    Function3D::activate();
    ViewState::instance().faceEvents = 1;
    ViewState::instance().facePick = 1;
}

void ExtractPart3D::updateFaces(bool)
{
    // Cleared before the pick, so that a failed pick leaves no faces of an earlier click for
    // addFaces to take.
    clickedPart = nullptr;
    region.clear();
    PickRecord record;
    if (!record.pick(8, false))
        return;
    clickedPart = PartsManager::findPart(FacePick3D::instance().part);
    region.assign(record.faces.begin(), record.faces.end());
}

int ExtractPart3D::addFaces(bool isSb)
{
    if (region.empty() || !clickedPart)
        return 0;
    // Bound by reference: the first region added also sets the shared pickedPart. A region of
    // another part stays in region, because its indices would mean different faces in the picked
    // mesh.
    Part3D*& picked = OperationState::instance().pickedPart;
    if (!picked)
        picked = clickedPart;
    else if (picked != clickedPart)
        return 2;
    std::set<int>& set = isSb ? subjectFaces : boundaryFaces;
    set.insert(region.begin(), region.end());
    region.clear();
    emit syncData(isSb, !set.empty());
    emit Layout3D::instance()->updateGL();
    return 1;
}

void ExtractPart3D::removeFaces(bool isSb)
{
    Part3D* picked = OperationState::instance().pickedPart;
    if (region.empty() || !clickedPart || !picked || picked != clickedPart)
        return;
    std::set<int>& set = isSb ? subjectFaces : boundaryFaces;
    for (int f : region)
        set.erase(f);
    region.clear();
    emit syncData(isSb, !set.empty());
    emit Layout3D::instance()->updateGL();
}

void ExtractPart3D::expandFaces()
{
    const Mesh3D* mesh = meshOf(OperationState::instance().pickedPart);
    if (subjectFaces.empty() || boundaryFaces.empty() || !mesh)
        return;
    std::vector<uint8_t> marks(mesh->faces.size(), 0);
    for (int f : subjectFaces) {
        if (f >= 0 && size_t(f) < marks.size())
            marks[size_t(f)] = 1;
    }
    // Written after the subject marks, so the boundary wins: a face in both sets, say face 7, ends
    // as 2 and not 1.
    for (int f : boundaryFaces) {
        if (f >= 0 && size_t(f) < marks.size())
            marks[size_t(f)] = 2;
    }
    std::vector<uint32_t> grown;
    // The growth starts at the highest index in the subject set; its result is added to that set,
    // so no subject face is lost.
    mesh->growRegion(grown, marks, uint32_t(*subjectFaces.rbegin()), kCrossAll);
    subjectFaces.insert(grown.begin(), grown.end());
    emit Layout3D::instance()->updateGL();
}

void ExtractPart3D::execute(bool)
{
    if (isEmpty())
        return;
    clickedPart = nullptr;
    Part3D* part = OperationState::instance().pickedPart;
    Mesh3D mesh;
    QString name;
    {
        // The lock covers the reading of the source mesh, its placement and its name. The soup is
        // a copy, so topology, flipping and adding can follow after the release.
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        const Mesh3D* source = meshOf(part);
        if (!source)
            return;
        std::vector<bool> bits(source->faces.size(), false);
        for (int f : subjectFaces) {
            // Indices beyond the current face count are skipped rather than written outside the
            // bit array.
            if (f >= 0 && size_t(f) < bits.size())
                bits[size_t(f)] = true;
        }
        TriangleSoup soup;
        source->copySelectedFaces(soup, bits, part->trfm);
        mesh.fromTriangleSoup(soup);
        name = gf_joinName(QStringLiteral("sub_"), gf_baseName(part->name));
    }
    // A result without vertices or faces is never stored.
    if (!mesh.isPresent())
        return;
    mesh.rebuildTopology(nullptr);
    if (flipSurface)
        mesh.flipFaces();
    clickedPart = Layout3D::instance()->addPart(mesh, name, true);
}

void ExtractPart3D::draw()
{
    Layout3D* layout = Layout3D::instance();
    const PartSettings& colours = PartSettings::instance();
    const OperationState& state = OperationState::instance();
    if (const Mesh3D* mesh = meshOf(clickedPart); mesh && state.growCos > 0 && !region.empty()) {
        const std::set<int> ids(region.begin(), region.end());
        gf_drawPartFaces(clickedPart, *mesh, ids, colours.face);
    }
    if (const Mesh3D* mesh = meshOf(state.pickedPart)) {
        gf_drawPartFaces(state.pickedPart, *mesh, subjectFaces, colours.subj);
        gf_drawPartFaces(state.pickedPart, *mesh, boundaryFaces, colours.tool);
    }
    layout->drawScene();
}

} // namespace bvk
