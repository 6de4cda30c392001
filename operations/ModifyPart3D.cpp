/*
 * Edits one part's mesh in three modes: reversing or deleting marked faces, capping selected edge
 * loops, or simplifying the whole mesh by a ratio. Picks and setters only change marks, loops and
 * values, and OperationState::pickedPart names the part they belong to. From there execute copies
 * that state into a ModifyJob, editMesh builds a new mesh in world coordinates in the background,
 * and gf_storeWorldMesh puts it into the part. The mode has to be set before loops are searched,
 * since findEdgeLoops does nothing outside mode 1.
 */
#include "operations/ModifyPart3D.h"

#include <GL/glew.h>

#include "foundation/TaskRunners.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/CgalMeshConvert.h"
#include "geometry/Mesh3D.h"
#include "geometry/TriangleSoup.h"
#include "scene/CameraGL.h"
#include "scene/FacePick3D.h"
#include "scene/GlHelpers.h"
#include "scene/Layout3D.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"

#include <QKeyEvent>
#include <QPoint>

#include <memory>
#include <mutex>
#include <set>

namespace bvk {

namespace {

// Visible, selected top-level mesh parts; the 3D ones among them.
constexpr int kSelectedTopMesh = FilterTopMesh | FilterVisible | FilterSelected;
constexpr int kSelectedTop3D = kSelectedTopMesh | Filter3DOnly;

using SceneGuard = std::lock_guard<std::recursive_mutex>;

// Marks a point not yet picked. Only x carries the mark, and isEmptyPoint tests nothing else, so y
// and z have no meaning here.
const Point<3, float> kNoPoint(PickRecord::kEmpty, 0, 0);

bool isEmptyPoint(const Point<3, float>& p)
{
    return p.x > 1e20f;
}

} // namespace

ModifyPart3D::ModifyPart3D(QObject* parent)
    : Function3D(FUNC_MODIFY, FollowClicks, parent), pointA(kNoPoint), pointB(kNoPoint)
{
}

ModifyPart3D* ModifyPart3D::instance(QObject* parent)
{
    // The parent counts on the first call only; later calls return the same object and ignore
    // their argument.
    static ModifyPart3D* object = new ModifyPart3D(parent);
    return object;
}

void ModifyPart3D::setMode(int value)
{
    // Old marks, loops and points are dropped before the mode changes, because they have no
    // meaning in another mode.
    clear();
    mode = value;
    if (mode == 0)
        ViewState::instance().faceEvents = 1;
    else if (mode == 1)
        findEdgeLoops();
    else if (mode == 2)
        ViewState::instance().faceEvents = 0;
}

// Both points are emptied on every switch, so a first point left from an unfinished pair can't be
// joined with a later click.
void ModifyPart3D::setPickEnabled(bool on)
{
    pickPoints = on;
    pointA = kNoPoint;
    pointB = kNoPoint;
    FacePick3D::instance().clear();
    ViewState::instance().faceEvents = on ? 1 : 0;
}

Part3D* ModifyPart3D::targetPart()
{
    OperationState& state = OperationState::instance();
    // Mode 2 has no click that names a part, so the selection is read again at each call. The
    // other modes keep the part set by updateFaces or findEdgeLoops.
    if (mode == 2)
        state.pickedPart = PartsManager::firstPart(kSelectedTopMesh);
    return state.pickedPart;
}

bool ModifyPart3D::hasSelectedLoop() const
{
    for (const EdgeLoop& loop : loops)
        if (loop.selected)
            return true;
    return false;
}

// Without strict this tells whether there is anything to work on. With strict it is true only for
// deleting faces, or for a selected loop that is not a planar kLoopOuter one; simplifying never
// counts.
bool ModifyPart3D::needsConfirm(bool strict)
{
    if (!targetPart())
        return false;
    if (mode == 2)
        return !strict;
    if (mode == 1) {
        for (const EdgeLoop& loop : loops) {
            if (!loop.selected)
                continue;
            if (!strict || (loop.kind & 1))
                return true;
            if (!loop.isPlanar())
                return true;
            if (loop.kind != kLoopOuter)
                return true;
        }
        return false;
    }
    if (faces.empty())
        return false;
    return strict ? deleteFaces : true;
}

void ModifyPart3D::edgeLoopStates(std::vector<std::pair<bool, bool>>& out) const
{
    out.clear();
    // The pairs keep the order of loops, so position i here is the index that selectEdgeLoop and
    // setEdgeLoopDir take.
    for (const EdgeLoop& loop : loops)
        out.emplace_back(loop.kind == kLoopOuter, loop.selected != 0);
}

void ModifyPart3D::selectEdgeLoop(int index, bool on)
{
    if (index < 0 || size_t(index) >= loops.size())
        return;
    loops[size_t(index)].selected = on ? 1 : 0;
    emit Layout3D::instance()->updateGL();
}

void ModifyPart3D::selectAllEdgeLoops(bool on)
{
    for (EdgeLoop& loop : loops)
        loop.selected = on ? 1 : 0;
    emit Layout3D::instance()->updateGL();
}

void ModifyPart3D::setEdgeLoopDir(int index, bool outer)
{
    if (index < 0 || size_t(index) >= loops.size())
        return;
    EdgeLoop& loop = loops[size_t(index)];
    // Loops whose kind has bit 1 set keep their kind; a direction can't be given to them.
    if (loop.kind & 1)
        return;
    loop.kind = outer ? kLoopOuter : kLoopInner;
    if (loop.selected)
        emit Layout3D::instance()->updateGL();
}

size_t ModifyPart3D::findEdgeLoops()
{
    if (mode != 1)
        return 0;
    OperationState& state = OperationState::instance();
    state.pickedPart = PartsManager::firstPart(kSelectedTop3D);
    // The search starts from an empty list, so earlier selections are lost and indices held from
    // before no longer apply. Without a part the list stays empty and 0 is returned.
    loops.clear();
    if (Part3D* part = state.pickedPart) {
        SceneGuard scene(Layout3D::sceneLock());
        if (const MeshData3D* entry = part->meshEntry(false))
            gf_findEdgeLoops(loops, entry->mesh, part->trfm);
    }
    if (!loops.empty()) {
        emit Layout3D::instance()->updateGL();
        emit syncEdge(true);
    }
    return loops.size();
}

bool ModifyPart3D::splitOrJoinLoops()
{
    return gf_splitOrJoinLoops(loops, pointA, pointB);
}

void ModifyPart3D::compactLoops()
{
    gf_compactLoops(loops);
}

void ModifyPart3D::addFaces(const std::vector<uint32_t>& list)
{
    // With multiSelect a click toggles the group as a whole: with 3, 4, 5 marked, a click giving
    // 4, 5 leaves 3, while one giving 5, 6 leaves 3, 4, 5, 6. Without it the new list replaces the
    // old marks, and an empty list just clears them.
    if (multiSelect) {
        bool allMarked = !list.empty();
        for (uint32_t f : list)
            allMarked = allMarked && faces.count(f) != 0;
        if (allMarked) {
            for (uint32_t f : list)
                faces.erase(f);
            return;
        }
    } else {
        faces.clear();
    }
    for (uint32_t f : list)
        faces[f] = 1;
}

// Finds the loop under the cursor by drawing each one with its own number and reading back the
// pixel there. Returns true whenever loops could be tested, even if none was hit.
bool ModifyPart3D::pickLoop(CameraGL* camera, const QPoint& pos, bool click)
{
    if (mode == 0 || pickPoints || loops.empty() || !camera)
        return false;
    // Noted before the hover flags are reset, so that moving off a loop also repaints and removes
    // its highlight.
    bool hovered = false;
    for (const EdgeLoop& loop : loops)
        hovered = hovered || loop.hover;
    camera->beginPick();
    glLineWidth(8.0f);
    for (size_t i = 0; i < loops.size(); ++i) {
        loops[i].hover = 0;
        // Numbers start at 1 because 0 means no loop: reading 3 selects loops[2].
        loops[i].drawPolyline(uint32_t(i + 1));
    }
    uint32_t value = 0;
    const int at[2] = {pos.x(), pos.y()};
    camera->readPixel(value, at, true);
    const bool hit = value >= 1 && value <= loops.size();
    if (hit && click) {
        EdgeLoop& loop = loops[value - 1];
        loop.selected = loop.selected ? 0 : 1;
        emit syncEdge(false);
    } else if (hit) {
        loops[value - 1].hover = 1;
    }
    // The highlight shows only when the view repaints.
    if (!click && (hit || hovered))
        emit Layout3D::instance()->updateGL();
    return true;
}

void ModifyPart3D::prepareJob(ModifyJob& job, int partId) const
{
    job.partId = partId;
    job.mode = mode;
    job.deleteFaces = deleteFaces;
    job.ratio = ratio;
    job.faces.clear();
    for (const auto& marked : faces)
        job.faces.push_back(marked.first);
    job.loops.clear();
    for (const EdgeLoop& loop : loops)
        if (loop.selected)
            job.loops.push_back(loop);
}

bool ModifyPart3D::editMesh(const ModifyJob& job, Mesh3D& out)
{
    out.clear();
    TriangleSoup soup;
    CgalMesh3D wrapper;
    // Hides the member of the same name on purpose of the job: the member may change while the job
    // runs, the copy does not.
    const int mode = job.mode;
    {
        // The lock covers only reading the part. Capping and simplifying work on the copies
        // afterwards, so the scene isn't held during the long steps.
        SceneGuard scene(Layout3D::sceneLock());
        Part3D* part = PartsManager::findPart(uint16_t(job.partId));
        const MeshData3D* entry = part ? part->meshEntry(false) : nullptr;
        if (!entry)
            return false;
        const Mesh3D& source = entry->mesh;
        if (mode == 0 && !job.deleteFaces) {
            Mesh3D::copyAssign(out, source);
            out.applyMatrix(part->trfm);
            // Adjacency and normals are rebuilt when the mesh is stored.
            for (uint32_t marked : job.faces) {
                // The marks were taken before the job started, so an index beyond the current mesh
                // is skipped.
                if (marked >= out.faces.size())
                    continue;
                Mesh3D::Face& f = out.faces[marked];
                // Corners a, b, c become c, b, a, which reverses the winding; the normal is
                // negated to agree with it.
                std::swap(f.corners[0], f.corners[2]);
                std::swap(f.edges[0], f.edges[2]);
                f.normal = Point<3, float>(-f.normal.x, -f.normal.y, -f.normal.z);
            }
            return out.isPresent();
        }
        if (mode == 0) {
            // True means keep: with 5 faces and marks 1 and 3, faces 0, 2 and 4 are copied.
            // Marking every face leaves no mesh, and the edit fails.
            std::vector<bool> bits(source.faces.size(), true);
            for (uint32_t marked : job.faces)
                if (marked < bits.size())
                    bits[marked] = false;
            source.copySelectedFaces(soup, bits, part->trfm);
        } else if (mode == 1) {
            source.copyFaces(soup, {}, part->trfm, true);
        } else if (mode == 2) {
            if (part->dim != DimMesh || !gf_meshToCgalMesh(source, wrapper, part->trfm))
                return false;
        } else {
            return false;
        }
    }
    if (mode == 2) {
        // A refused simplification would store the unchanged mesh as an edit.
        if (!wrapper.simplify(double(job.ratio)) || !gf_cgalMeshOutput(wrapper, out))
            out.clear();
        return out.isPresent();
    }
    if (mode == 1) {
        std::vector<const EdgeLoop*> chosen;
        bool inner = false;
        for (const EdgeLoop& loop : job.loops) {
            chosen.push_back(&loop);
            // A single inner loop sends the whole selection to gf_capLoops in one call, where
            // loops can be seen together. With outer loops only, each is capped by itself.
            inner = inner || loop.kind == kLoopInner;
        }
        std::vector<Primitive<3, 3, float>> cap;
        if (inner) {
            gf_capLoops(cap, chosen);
            soup.insert(soup.end(), cap.begin(), cap.end());
        } else {
            for (const EdgeLoop* loop : chosen) {
                loop->capTriangles(cap);
                soup.insert(soup.end(), cap.begin(), cap.end());
            }
        }
    }
    out.fromTriangleSoup(soup);
    return out.isPresent();
}

void ModifyPart3D::resetData()
{
    faces.clear();
    loops.clear();
    pointA = kNoPoint;
    pointB = kNoPoint;
}

void ModifyPart3D::updateFaces(bool)
{
    PickRecord pick;
    if (!pick.pick(8, false))
        return;
    OperationState& state = OperationState::instance();
    FacePick3D& facePick = FacePick3D::instance();
    Part3D* part = PartsManager::findPart(facePick.part);
    if (mode == 0) {
        // Marks are face indices of one part, so they can't be carried to another. The new part is
        // set after the clear.
        if (state.pickedPart && state.pickedPart != part)
            clear();
        state.pickedPart = part;
        addFaces(pick.faces);
        facePick.clear();
        emit Layout3D::instance()->updateGL();
        return;
    }
    if (!pickPoints)
        return;
    // A click on another part abandons the pair, and the next click on the right part starts again
    // with point A.
    if (state.pickedPart && state.pickedPart != part) {
        pointA = kNoPoint;
        pointB = kNoPoint;
        return;
    }
    if (isEmptyPoint(pointA)) {
        pointA = pick.point;
        return;
    }
    if (!isEmptyPoint(pointB))
        return;
    pointB = pick.point;
    if (splitOrJoinLoops()) {
        emit syncEdge(true);
        emit Layout3D::instance()->updateGL();
    }
    // The pair is used up whether or not the loops changed, so the next click is a first point
    // again.
    pointA = kNoPoint;
    pointB = kNoPoint;
}

void ModifyPart3D::draw()
{
    Layout3D* layout = Layout3D::instance();
    const PartSettings& colours = PartSettings::instance();
    if (Part3D* part = OperationState::instance().pickedPart) {
        const MeshData3D* entry = part->meshEntry(false);
        if (mode == 0 && entry && !faces.empty()) {
            std::set<int> ids;
            for (const auto& marked : faces)
                ids.insert(int(marked.first));
            gf_drawPartFaces(part, entry->mesh, ids, colours.subj);
        } else if (mode == 1) {
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            glDisable(GL_LIGHTING);
            for (const EdgeLoop& loop : loops)
                if (loop.hover || loop.selected)
                    loop.draw(3.0f);
            for (const EdgeLoop& loop : loops)
                if (!loop.hover && !loop.selected)
                    loop.draw(3.0f);
        }
    }
    layout->drawScene();
    if (mode == 1 && pickPoints) {
        // Without clearing the depth the pick marker and the two points would be hidden where the
        // part lies in front of them.
        glClear(GL_DEPTH_BUFFER_BIT);
        FacePick3D::instance().draw(1);
        const uint32_t c = colours.vert;
        // Red sits in the lowest byte: 0x0080FF gives red 255, green 128, blue 0.
        glColor3ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF));
        gf_glPoint(pointA);
        gf_glPoint(pointB);
    }
}

void ModifyPart3D::execute(bool)
{
    Part3D* part = targetPart();
    if (!part)
        return;
    if ((mode == 0 && faces.empty()) || (mode == 1 && !hasSelectedLoop()))
        return;
    // The panel and the clear queued behind the job write the marks, loops and values while
    // it runs: the job works on its own copies.
    const std::shared_ptr<ModifyJob> job = std::make_shared<ModifyJob>();
    prepareJob(*job, part->id);
    startJob(
        [this, job] {
            Mesh3D work;
            const bool edited = editMesh(*job, work);
            if (!edited)
                SynchMP::instance()->sendMessage(job->mode == 2 ? tr("网格简化失败，网格保持不变")
                                                                : tr("编辑后的网格没有面片，网格保持不变"),
                                                 true);
            // The mesh is stored only after a successful edit, so a failed one leaves the part as
            // it was.
            const bool stored = edited && gf_storeWorldMesh(job->partId, work);
            if (stored)
                emit Layout3D::instance()->partsChanged(true);
            // Sent even when nothing was stored, unlike partsChanged.
            if (job->mode == 1)
                emit syncEdge(true);
            return stored;
        },
        0, false);
}

bool ModifyPart3D::isEmpty()
{
    // Only loops in mode 1 count as content; marked faces in mode 0 do not.
    return mode != 1 || loops.empty();
}

void ModifyPart3D::keyPress(QKeyEvent* event)
{
    // The key deletes nothing itself; it only emits the signal, and only while mode 0 is set to
    // delete.
    if (event && event->key() == Qt::Key_Delete && mode == 0 && deleteFaces)
        emit delFaces(false);
}

bool ModifyPart3D::pressLeft(CameraGL* camera, const QPoint& pos)
{
    return pickLoop(camera, pos, true);
}

bool ModifyPart3D::hoverMove(CameraGL* camera, const QPoint& pos)
{
    return pickLoop(camera, pos, false);
}

} // namespace bvk
