/*
 * Turns the picked base region of a part into a hollowed mesh and stores it in the layout.
 * setParam derives the roof heights from the taper, then checkBaseFace validates the pick and
 * fills the world positions and an automatic faceTop; both have to come before execute, which
 * copies their results into a job. The job lays out cells, measures them, builds pockets, floor
 * and holes, and gives up with a message if a stage leaves nothing usable. Only a closed hollow
 * mesh reaches the layout, so a refused job leaves the part as it was.
 */
#include "operations/ShoesPart3D.h"

#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "operations/ResultNames.h"
#include "scene/FacePick3D.h"
#include "scene/Layout3D.h"
#include "scene/Part3D.h"
#include "scene/PartsManager.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace bvk {

float ShoesPart3D::roofHeight = 0.0f;
float ShoesPart3D::sideRoofHeight = 0.0f;
float ShoesPart3D::faceTop = 0.0f;
bool ShoesPart3D::alignBase = false;

ShoesPart3D::ShoesPart3D(QObject* parent) : Function3D(FUNC_SHOES, FollowClicks, parent) {}

ShoesPart3D::~ShoesPart3D() = default;

// The parent counts only on the first call, which creates the object; later calls ignore it and
// return the same pointer.
ShoesPart3D* ShoesPart3D::instance(QObject* parent)
{
    static ShoesPart3D* object = new ShoesPart3D(parent);
    return object;
}

ShoesParam& ShoesPart3D::param()
{
    static ShoesParam snapshot;
    return snapshot;
}

void ShoesPart3D::setParam(const ShoesParam* p)
{
    ShoesParam& snapshot = param();
    // Defaults go in first, so a null p leaves a complete default set rather than the previous
    // values.
    snapshot.resetDefaults();
    if (p)
        snapshot.copyFrom(p);
    alignBase = FuncSettings::instance().shoe_angle;
    // The factor converts degrees to radians. The angle is measured from the vertical, so a
    // smaller one gives a taller roof: a square cell of size 10 rises 5 at 45 degrees but about
    // 8.66 at 30.
    const double t = std::tan(double(snapshot.angle) * 0.01745329252);
    // The roof climbs from the middle of an edge to the centre, so the run is the apothem: half
    // the size for a square, size times half the root of 3 for a hexagon with that side, 8.66 for
    // size 10.
    const double apothem = snapshot.shape ? snapshot.size * 0.5 * 1.7320508076 : snapshot.size * 0.5;
    roofHeight = float(apothem / t);
    sideRoofHeight = float(snapshot.side_wxy / t);
}

bool ShoesPart3D::checkBaseFace(QString& error)
{
    error.clear();
    if (pick.isEmpty(8) || !pick.mesh)
        return false;
    // The roofs rise by the size over tan(angle): a flat or overturned taper has no roof.
    const float angle = param().angle;
    // Written as a negated range so that a NaN angle is refused too.
    if (!(angle > 0.0f && angle < 90.0f)) {
        error = tr("锥度倾角必须大于0度且小于90度");
        return false;
    }
    // Fills the positions that the test below reads and that prepareJob later copies.
    pick.mesh->transformedPositions(positions, pick.matrix);
    for (uint32_t f : pick.faces) {
        if (f >= pick.mesh->faces.size())
            continue;
        // A base corner may lie up to 0.1 mm above or below z 0; one corner beyond that rejects
        // the whole pick.
        for (uint32_t c : pick.mesh->faces[f].corners)
            if (c < positions.size() && std::fabs(positions[c].z) > 0.1f) {
                error = tr("模型底面必须接触基板");
                return false;
            }
    }
    // Only a faceTop near zero is computed; any other value is kept, including the one an earlier
    // check stored here. With the lowest vertex above 1 mm at z 12 and a skin of 2, the signal
    // carries 12 and faceTop becomes 10.
    if (std::fabs(faceTop) < 0.001f) {
        float v = 1e20f;
        for (const Point<3, float>& q : positions)
            if (q.z > 1.0f)
                v = std::min(v, q.z);
        // Without anything above 1 mm there is no upper surface to keep a skin under.
        if (v >= 1e20f) {
            error = tr("零件高度不足1毫米，无法自动确定鞋面高度");
            return false;
        }
        emit getFaceZ(v);
        faceTop = std::max(v - param().thick, 0.0f);
    }
    return true;
}

bool ShoesPart3D::isOffOrigin()
{
    if (pick.isEmpty(8))
        return false;
    return !(std::fabs(pick.point.x) < 0.001f && std::fabs(pick.point.y) < 0.001f && std::fabs(pick.point.z) < 0.001f);
}

void ShoesPart3D::resetData()
{
    pick.reset();
    positions.clear();
}

void ShoesPart3D::updateFaces(bool)
{
    OperationState& state = OperationState::instance();
    const bool ok = pick.pick(8, false);
    state.pickedPart = ok ? PartsManager::findPart(FacePick3D::instance().part) : nullptr;
    if (ok) {
        // One branch is a temporary, so the conditional yields a copy of the box, and the
        // reference keeps that copy alive to the end of the block.
        const Primitive<3, 2, float>& box = state.pickedPart ? state.pickedPart->box : Primitive<3, 2, float>();
        pick.point = box.isEmpty() ? Point<3, float>()
                                   : Point<3, float>((box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2, box.z0);
    }
    emit syncFace(ok);
}

void ShoesPart3D::updateHover(bool) {}

bool ShoesPart3D::isMultiSelect()
{
    return false;
}

bool ShoesPart3D::pickInRect(CameraGL*)
{
    return false;
}

void ShoesPart3D::activate()
{
    Function3D::activate();
    ViewState::instance().facePick = 1;
    setAngle(0.5f);
}

void ShoesPart3D::draw()
{
    if (!pick.isEmpty(8))
        pick.draw(PartSettings::instance().face, 8);
    Layout3D::instance()->drawScene();
}

bool ShoesPart3D::isEmpty()
{
    return true;
}

void ShoesPart3D::beginRectPick(bool) {}

void ShoesPart3D::keyPress(QKeyEvent*) {}

bool ShoesPart3D::pressLeft(CameraGL*, const QPoint&)
{
    return false;
}

bool ShoesPart3D::hoverMove(CameraGL*, const QPoint&)
{
    return false;
}

bool ShoesPart3D::dragLeft(CameraGL*, const QPoint&)
{
    return false;
}

bool ShoesPart3D::releaseButton(CameraGL*, const QPoint&)
{
    return false;
}

void ShoesPart3D::prepareJob(ShoesJob& job) const
{
    // Emptying the job first means that, without a picked mesh, it carries the parameters but no
    // geometry.
    job.release();
    job.param.copyFrom(&param());
    job.roofHeight = roofHeight;
    job.sideRoofHeight = sideRoofHeight;
    job.faceTop = faceTop;
    job.alignBase = alignBase;
    if (!pick.mesh)
        return;
    {
        // The scene lock is held just for the mesh copy; the faces and positions below belong to
        // this object and need none.
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        Mesh3D::copyAssign(job.mesh, *pick.mesh);
    }
    job.faces = pick.faces;
    job.positions = positions;
}

void ShoesPart3D::execute(bool backup)
{
    const Part3D* part = OperationState::instance().pickedPart;
    if (pick.isEmpty(8) || !part)
        return;
    // Taken here, before the job can emit partsChanged: the clear it queues resets the pick.
    const int partId = part->id;
    const QString name = gf_baseName(part->name);
    // The panel may set the values again while the job runs (a second Okay press, refused only
    // after it wrote them): the job works on its own copies.
    const std::shared_ptr<ShoesJob> job = std::make_shared<ShoesJob>();
    prepareJob(*job);
    // The lambda holds the shared pointer by value, so the job outlives this function.
    startJob(
        [this, job, backup, partId, name] {
            const bool changed = buildShoesResult(*job, backup, partId, name);
            // The runner keeps this call until the next job starts: let the mesh go now.
            job->release();
            return changed;
        },
        0, true);
}

bool ShoesPart3D::buildShoesResult(ShoesJob& job, bool backup, int partId, const QString& name)
{
    // The stage order matters: heights need the laid-out cells, buildPockets drops cells too low
    // for a pocket and yields the opening rings, and the floor is cut around those rings.
    job.layoutCells();
    if (job.outline.polygons.empty()) {
        SynchMP::instance()->sendMessage(tr("底面轮廓无法合并，零件未镂空"), true);
        return false;
    }
    if (job.cells.empty()) {
        SynchMP::instance()->sendMessage(tr("底面轮廓内放不下镂空单元，零件未镂空"), true);
        return false;
    }
    job.computeCellHeights();
    Mesh3D hollow;
    Mesh3D leaks;
    std::list<std::vector<Point<2, int>>> rings;
    job.buildPockets(hollow, rings);
    if (job.param.side_wxy > 0.005f)
        job.buildSideHoles(leaks);
    job.buildFloorAndLeaks(hollow, leaks, rings);
    job.appendKeptFaces(hollow);
    leaks.updateBox();
    // A mesh without faces is never stored; the part stays as it was.
    if (!hollow.isPresent()) {
        SynchMP::instance()->sendMessage(tr("镂空结果为空，零件未镂空"), true);
        return false;
    }
    // An empty floor or a pocket that breaks the skin leaves an open shell: keep the part.
    if (!weldClosedManifold(hollow)) {
        SynchMP::instance()->sendMessage(tr("镂空结果不是封闭的实体，零件未镂空"), true);
        return false;
    }
    // Comes after the weld, which rebuilds the mesh from its triangles.
    hollow.updateBox();
    return storeShoesResult(backup, partId, name, hollow, leaks);
}

bool ShoesPart3D::storeShoesResult(bool backup, int partId, const QString& name, Mesh3D& hollow, Mesh3D& leaks)
{
    Layout3D* layout = Layout3D::instance();
    int hollowId = partId;
    if (backup) {
        Part3D* h = layout->addPart(hollow, gf_joinName(QStringLiteral("hollow_"), name), true);
        if (!h)
            return false;
        hollowId = h->id;
    } else {
        if (!layout->replaceMesh(partId, hollow, true))
            return false;
        emit layout->partsChanged(true);
    }
    if (!leaks.isPresent())
        return true;
    // The hollow mesh is already stored by now, so failing to add the leak part still counts as a
    // changed scene.
    Part3D* l = layout->addPart(leaks, gf_joinName(QStringLiteral("leaks_"), name), true);
    if (!l)
        return true;
    int leakId;
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        l->tool = 1;
        leakId = l->id;
    }
    // The job runs with snapshotByCommit set, so the move records no snapshot of its own.
    layout->moveToGroup(leakId, hollowId);
    return true;
}

ShoesJob::~ShoesJob()
{
    // The map holds raw owning pointers, which its own destructor would not delete.
    clearCells();
}

void ShoesJob::release()
{
    clearCells();
    // Swapping with an empty temporary gives the memory back at once, whereas clear on a vector
    // would keep its capacity.
    Mesh3D().swap(mesh);
    std::vector<uint32_t>().swap(faces);
    std::vector<Point<3, float>>().swap(positions);
    outline.reset();
    std::vector<SprtFace>().swap(topFaces);
    TriangleSoup().swap(sideHoleDiamond);
    TriangleSoup().swap(sideHoleNotches);
    TriangleSoup().swap(sideHoleBaseNotches);
    TriangleSoup().swap(sideHoleBase);
}

} // namespace bvk
