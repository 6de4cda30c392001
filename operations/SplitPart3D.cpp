/*
 * Splits mesh parts either by a set of picked faces or into their separate shells. The picked part
 * is held in the shared OperationState while the face indices are held here, so the two must
 * change together: an index means nothing on another mesh. Rectangle picks fill the set, draw()
 * highlights it, and execute() copies it into a job. The job carries part ids instead of pointers
 * and looks each part up again under the scene lock, so a part that has gone by then is simply
 * passed over.
 */
#include "operations/SplitPart3D.h"

#include <GL/glew.h>

#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/CgalMeshConvert.h"
#include "geometry/Math3D.h"
#include "geometry/Mesh3D.h"
#include "geometry/TriangleSoup.h"
#include "operations/ResultNames.h"
#include "scene/CameraGL.h"
#include "scene/GlHelpers.h"
#include "scene/Layout3D.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <list>
#include <mutex>

namespace bvk {

namespace {

constexpr int kSelectedTopMesh = FilterTopMesh | FilterVisible | FilterSelected;
constexpr int kSelectedTop3D = kSelectedTopMesh | Filter3DOnly;

using SceneGuard = std::lock_guard<std::recursive_mutex>;

QString subName(const Part3D* part)
{
    return gf_joinName(QStringLiteral("sub_"), gf_baseName(part->name));
}

// Two faces on the same three vertices, either way round.
bool hasTwinFaces(const Mesh3D& mesh)
{
    // Sorting the three indices removes the winding, so (5,2,9) and (9,2,5) both become (2,5,9).
    // Sorting the whole list then puts equal triples side by side, where one adjacent comparison
    // finds them.
    std::vector<std::array<uint32_t, 3>> corners;
    corners.reserve(mesh.faces.size());
    for (const Mesh3D::Face& f : mesh.faces) {
        std::array<uint32_t, 3> c = {f.corners[0], f.corners[1], f.corners[2]};
        std::sort(c.begin(), c.end());
        corners.push_back(c);
    }
    std::sort(corners.begin(), corners.end());
    return std::adjacent_find(corners.begin(), corners.end()) != corners.end();
}

} // namespace

SplitPart3D::SplitPart3D(QObject* parent) : Function3D(FUNC_SPLIT, FollowSelection, parent) {}

SplitPart3D* SplitPart3D::instance(QObject* parent)
{
    // The parent counts only on the first call, which creates the object; later calls ignore it.
    static SplitPart3D* object = new SplitPart3D(parent);
    return object;
}

void SplitPart3D::setFaceMode(bool on)
{
    faceMode = on;
    // Face mode works on a single picked part, so multiple selection is off there and on in part
    // mode.
    ViewState::instance().multiSelect = on ? 0 : 1;
    if (!on)
        PartsManager::setColorMode(0);
    emit Layout3D::instance()->updateGL();
}

bool SplitPart3D::pickTarget()
{
    PartsManager::setColorMode(0);
    OperationState& state = OperationState::instance();
    Part3D* part = PartsManager::firstPart(kSelectedTopMesh);
    // The face indices belong to the previously picked part, so a different selection drops them
    // before the new part is stored.
    if (part != state.pickedPart) {
        clear();
        emit syncFace(0);
    }
    // Starting from null means a selection that is missing, is no mesh or has no mesh entry leaves
    // no picked part, and the function returns false.
    state.pickedPart = nullptr;
    if (part && part->dim == DimMesh && part->meshEntry(false)) {
        state.pickedPart = part;
        part->colorMode = 1;
    }
    emit Layout3D::instance()->updateGL();
    return state.pickedPart != nullptr;
}

void SplitPart3D::resetData()
{
    faces.clear();
    emit syncFace(0);
}

void SplitPart3D::updateParts()
{
    if (!faceMode)
        return;
    PartsManager::setColorMode(0);
    OperationState& state = OperationState::instance();
    Part3D* part = PartsManager::firstPart(kSelectedTopMesh);
    // Compared before the pointer is overwritten, because a real change makes the collected face
    // indices invalid. The new part is stored without a mesh check, which is why the users of
    // pickedPart test meshEntry() themselves.
    const bool changed = part != state.pickedPart;
    state.pickedPart = part;
    if (changed)
        resetData();
}

void SplitPart3D::beginRectPick(bool append)
{
    // With append the set is kept, so several rectangles add up to their union.
    if (!append)
        resetData();
}

bool SplitPart3D::pickInRect(CameraGL* camera)
{
    Part3D* part = OperationState::instance().pickedPart;
    MeshData3D* entry = part ? part->meshEntry(false) : nullptr;
    if (!entry || !camera)
        return false;
    const Mesh3D& mesh = entry->mesh;
    const QRect& r = OperationState::instance().pickRect;
    if (r.left() <= 0x0fffffff) {
        std::vector<Point<3, float>> world;
        // Vertices are brought into world space once and tested once each; faces then reuse the
        // results through their corner indices.
        mesh.transformedPositions(world, part->trfm);
        std::vector<uint8_t> inside(world.size(), 0);
        for (size_t i = 0; i < world.size(); ++i) {
            int pixel[2];
            camera->project(pixel, world[i], i == 0);
            // All four rectangle edges count as inside. Depth plays no part, so faces on the far
            // side of the part are picked too.
            inside[i] = pixel[0] >= r.left() && pixel[0] <= r.right() && pixel[1] >= r.top() && pixel[1] <= r.bottom();
        }
        for (size_t f = 0; f < mesh.faces.size(); ++f)
            for (uint32_t c : mesh.faces[f].corners)
                if (c < inside.size() && inside[c]) {
                    // One corner inside is enough to pick the face, and the set ignores a face
                    // that an earlier rectangle already added.
                    faces.insert(int(f));
                    break;
                }
    }
    emit syncFace(int(faces.size()));
    emit Layout3D::instance()->updateGL();
    return false;
}

void SplitPart3D::draw()
{
    Layout3D::instance()->drawScene();
    Part3D* part = OperationState::instance().pickedPart;
    MeshData3D* entry = part ? part->meshEntry(false) : nullptr;
    if (!faceMode || !entry || faces.empty())
        return;
    // Over everything, so the picked faces show through the part.
    glClear(GL_DEPTH_BUFFER_BIT);
    gf_drawPartFaces(part, entry->mesh, faces, PartSettings::instance().tool);
}

bool SplitPart3D::isEmpty()
{
    if (faceMode)
        return !OperationState::instance().pickedPart || faces.empty();
    return Layout3D::instance()->selectBox.isEmpty();
}

void SplitPart3D::execute(bool)
{
    if (isEmpty())
        return;
    if (faceMode) {
        Part3D* part = OperationState::instance().pickedPart;
        const MeshData3D* entry = part->meshEntry(false);
        if (!entry)
            return;
        const int partId = part->id;
        // The index set becomes one flag per face, copied into the job so that later picks cannot
        // alter a run. Indices outside the mesh are skipped and not counted, so on a 12-face mesh
        // only 12 valid picks make the selection whole.
        std::vector<bool> picked(entry->mesh.faces.size(), false);
        size_t count = 0;
        for (int f : faces)
            if (f >= 0 && size_t(f) < picked.size() && !picked[size_t(f)]) {
                picked[size_t(f)] = true;
                ++count;
            }
        // Every face picked leaves nothing to split off: no empty "sub_" part is stored.
        const bool whole = count == picked.size();
        startJob(
            [this, partId, picked, whole] {
                if (whole) {
                    SynchMP::instance()->sendMessage(tr("已选中零件的全部面片，没有可分裂的部分"), true);
                    return false;
                }
                std::vector<Point<3, float>> positions;
                // The unpicked faces must be added first: the other call replaces the part's mesh,
                // after which the flags would no longer match its faces. The second call stands
                // left of the || so that it runs even when the first has succeeded.
                const bool added = splitFaces(partId, picked, positions, true);
                return splitFaces(partId, picked, positions, false) || added;
            },
            0, true);
        return;
    }
    std::vector<int> ids;
    PartsManager::partIds(ids, kSelectedTop3D);
    startJob(
        [this, ids] {
            bool changed = false;
            QStringList reasons;
            for (int id : ids) {
                QString refusal;
                // The call stands left of the || so that each part is tried even after an earlier
                // one has changed.
                changed = splitIntoShells(id, refusal) || changed;
                // Parts refused for the same reason produce one message together.
                if (!refusal.isEmpty() && !reasons.contains(refusal))
                    reasons << refusal;
            }
            for (const QString& reason : reasons)
                SynchMP::instance()->sendMessage(reason, true);
            return changed;
        },
        0, true);
}

bool SplitPart3D::splitFaces(int partId, const std::vector<bool>& picked, std::vector<Point<3, float>>& positions,
                             bool rest)
{
    SceneGuard scene(Layout3D::sceneLock());
    Part3D* part = PartsManager::findPart(uint16_t(partId));
    MeshData3D* entry = part ? part->meshEntry(false) : nullptr;
    if (!entry)
        return false;
    const Mesh3D& source = entry->mesh;
    // The first call fills the positions and the second reuses them, so both halves are cut from
    // the same world coordinates.
    if (positions.empty())
        source.transformedPositions(positions, part->trfm);
    std::vector<bool> bits(source.faces.size(), false);
    // The comparison with rest inverts the choice: flags 1,0,0 stay 1,0,0 when rest is false and
    // become 0,1,1 when it is true. Faces beyond the end of picked count as unpicked.
    for (size_t f = 0; f < bits.size(); ++f)
        bits[f] = (f < picked.size() && picked[f]) != rest;
    TriangleSoup soup;
    source.facesToSoup(soup, bits, positions);
    Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    if (!mesh.isPresent())
        return false;
    Layout3D* layout = Layout3D::instance();
    if (rest)
        return layout->addPart(mesh, subName(part), false) != nullptr;
    return layout->replaceMesh(partId, mesh, true) != nullptr;
}

bool SplitPart3D::splitIntoShells(int partId, QString& refusal)
{
    std::list<TriangleSoup> shells;
    QString name;
    {
        // The lock covers only reading the part. The shells and the name are copied out, so the
        // solid tests below run without holding up the scene.
        SceneGuard scene(Layout3D::sceneLock());
        Part3D* part = PartsManager::findPart(uint16_t(partId));
        MeshData3D* entry = part ? part->meshEntry(false) : nullptr;
        if (!entry)
            return false;
        // Coincident shells on shared vertices (a body exported twice, welded) link their twin
        // faces to each other: no shell can be told apart, and none may silently go.
        if (hasTwinFaces(entry->mesh)) {
            refusal = tr("零件含有重合的壳体，无法按壳体分裂，未分裂");
            return false;
        }
        entry->mesh.splitShells(shells, part->trfm);
        name = subName(part);
    }
    const QString single = tr("零件只有一个壳体，未分裂");
    if (shells.size() < 2) {
        refusal = single;
        return false;
    }
    std::list<Mesh3D> meshes;
    for (const TriangleSoup& shell : shells) {
        // With the default limit of 3, a shell of 3 triangles is dropped and one of 4, the fewest
        // that can close a solid, is kept. Shells of 12, 12 and 2 triangles leave two meshes and
        // the split goes on; 12 and 2 leave one and it is refused.
        if (shell.size() <= minTriangles)
            continue;
        meshes.emplace_back();
        meshes.back().fromTriangleSoup(shell);
        if (!meshes.back().isPresent())
            meshes.pop_back();
    }
    if (meshes.size() < 2) {
        refusal = single;
        return false;
    }
    // Each kept shell must be a solid on its own; otherwise the part stays as it is. A closed
    // shell that bounds a volume only when turned inside out is the wall of a cavity: the part
    // is hollow, and its shells are no parts of their own.
    for (const Mesh3D& mesh : meshes) {
        if (gf_meshBoundsVolume(mesh, nullptr))
            continue;
        // The flip is done on a copy, used only to choose the message.
        Mesh3D turned;
        Mesh3D::copyAssign(turned, mesh);
        turned.flipFaces();
        refusal = gf_meshBoundsVolume(turned, nullptr) ? tr("零件是空心的（有内腔壳体），未分裂")
                                                       : tr("零件的壳体不是封闭的实体（有开口或自相交），未分裂");
        return false;
    }
    Layout3D* layout = Layout3D::instance();
    // Nothing in the scene has changed up to here, so each refusal above leaves the part whole.
    // The first kept shell in list order, not the largest, replaces the part's mesh; only if that
    // works are the others added.
    auto it = meshes.begin();
    if (!layout->replaceMesh(partId, *it, true))
        return false;
    for (++it; it != meshes.end(); ++it)
        layout->addPart(*it, name, false);
    return true;
}

} // namespace bvk
