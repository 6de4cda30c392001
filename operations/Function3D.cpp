/*
 * Runs the shared life cycle of an interactive operation: activation resets the scene and view
 * switches, layout signals pass a current-type check before they reach the virtual methods, and
 * startJob moves the heavy work to a background thread and finishes it with one commit or none.
 * The singleton OperationState carries the picked part, the rubber band and the growing angle
 * between these steps. PickRecord turns the current face pick or rubber band into faces, a point,
 * an edge and a normal, which it can draw and measure. The free functions below serve several
 * operations with colour-id picking, mesh checks and storing of results.
 */
#include "operations/Function3D.h"

#include <GL/glew.h>

#include "foundation/ProcessState.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "geometry/Mesh3D.h"
#include "geometry/TriangleSoup.h"
#include "scene/AfterJobUpdate.h"
#include "scene/CameraGL.h"
#include "scene/FacePick3D.h"
#include "scene/GlHelpers.h"
#include "scene/Layout3D.h"
#include "scene/MeshData3D.h"
#include "scene/OperationScene.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPoint>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace bvk {

namespace {

// Messages the hub has sent, counted on the sending thread by one connection made on the GUI
// thread and never dropped: a connection made and dropped by each job left its slot object for
// the GUI thread to free, after the job had run it.
std::atomic<uint64_t> g_hubMessages{0};

void countHubMessages()
{
    // A function-local static, so the connection is made at the first call and later calls change
    // nothing. Qt::DirectConnection runs the lambda inside the emit, so a message sent by a job is
    // already counted when startJob compares the counter after job() returns.
    static const QMetaObject::Connection counting = QObject::connect(
        SynchMP::instance(), &SynchMP::sendMessage, SynchMP::instance(),
        [](const QString&, bool) { g_hubMessages.fetch_add(1, std::memory_order_relaxed); }, Qt::DirectConnection);
    (void)counting;
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Visible and selected, neither a group nor a sub-part of another part.
constexpr int kSelectedTopMesh = FilterTopMesh | FilterVisible | FilterSelected;

// Both strings are untranslated source text: QT_TRANSLATE_NOOP only marks them for the translation
// tools, and titleOf looks the translation up at each call. The position of a row is its type id,
// so a row inserted in the middle would shift the titles of all later ids.
struct TitlePair {
    const char* shortTitle;
    const char* fullTitle;
};

// Indexed by E_FUNC_TYPE; null where an id has no title.
const TitlePair kTitles[] = {
    {nullptr, nullptr},
    {nullptr, nullptr},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "支撑"), QT_TRANSLATE_NOOP("bvk::Function3D", "处理支撑")},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "排样"), QT_TRANSLATE_NOOP("bvk::Function3D", "自动排样")},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "对齐"), QT_TRANSLATE_NOOP("bvk::Function3D", "对齐摆放")},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "阵列"), QT_TRANSLATE_NOOP("bvk::Function3D", "阵列复制")},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "布尔"), QT_TRANSLATE_NOOP("bvk::Function3D", "布尔运算")},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "裁剪"), QT_TRANSLATE_NOOP("bvk::Function3D", "平面裁剪")},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "打孔"), QT_TRANSLATE_NOOP("bvk::Function3D", "表面打孔")},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "抽取"), QT_TRANSLATE_NOOP("bvk::Function3D", "抽取曲面")},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "拉杆"), QT_TRANSLATE_NOOP("bvk::Function3D", "添加拉杆")},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "标签"), QT_TRANSLATE_NOOP("bvk::Function3D", "打印标签")},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "测量"), QT_TRANSLATE_NOOP("bvk::Function3D", "几何测量")},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "修改"), QT_TRANSLATE_NOOP("bvk::Function3D", "编辑网格")},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "修复"), QT_TRANSLATE_NOOP("bvk::Function3D", "拓扑修复")},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "拉伸"), QT_TRANSLATE_NOOP("bvk::Function3D", "快速拉伸")},
    {nullptr, nullptr},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "支架"), QT_TRANSLATE_NOOP("bvk::Function3D", "支架处理")},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "分裂"), QT_TRANSLATE_NOOP("bvk::Function3D", "拓扑分裂")},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "剥离"), QT_TRANSLATE_NOOP("bvk::Function3D", "特征剥离")},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "抽壳"), QT_TRANSLATE_NOOP("bvk::Function3D", "等距抽壳")},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "过滤"), QT_TRANSLATE_NOOP("bvk::Function3D", "过滤尖角")},
    {QT_TRANSLATE_NOOP("bvk::Function3D", "合并"), QT_TRANSLATE_NOOP("bvk::Function3D", "拓扑合并")},
};

QString titleOf(int type, bool full)
{
    // The table has 23 rows, so ids 0 to 22 pass and 23 or -1 give an empty string. Within the
    // range, 0, 1 and 16 are also empty because their rows are null, while 8 gives "打孔" or "表面打孔",
    // translated.
    if (type < 0 || type >= int(sizeof(kTitles) / sizeof(kTitles[0])))
        return QString();
    const char* text = full ? kTitles[type].fullTitle : kTitles[type].shortTitle;
    return text ? Function3D::tr(text) : QString();
}

} // namespace

OperationState::OperationState()
    : currentType(currentOperationType), title(ProcessState::instance().currentOperationTitle)
{
}

OperationState& OperationState::instance()
{
    static OperationState state;
    return state;
}

Function3D::Function3D(int typeId, int flags, QObject* parent)
    : QObject(parent), type(typeId), m_firstSelected(new AfterJobUpdate([this] {
          // The type is tested when the update runs, not when it is requested: a request held back
          // by a job may be served after the user has moved on to another operation.
          if (isCurrentType())
              keepFirstSelected();
      }, this)),
      m_partsUpdate(new AfterJobUpdate([this] {
          if (isCurrentType())
              updateParts();
      }, this))
{
    Layout3D* layout = Layout3D::instance();
    SynchMP::instance();
    if (flags & FollowSelection)
        connect(layout, &Layout3D::selectChanged, this, &Function3D::execUpdateParts_);
    connect(layout, &Layout3D::partsChanged, this, &Function3D::execClear_);
    if (flags & FollowClicks)
        connect(layout, &Layout3D::faceClicked, this, &Function3D::execUpdateFaces_);
    if (flags & FollowHover)
        connect(layout, &Layout3D::faceHovered, this, &Function3D::execUpdateHover_);
}

void Function3D::beginFunction(int typeId)
{
    // The scene goes first, since it makes typeId the current id; from here on the slots of
    // operations with another id ignore the layout's signals.
    gf_beginOperationScene(typeId);
    ViewState::instance().reset();
}

void Function3D::endFunction()
{
    beginFunction(0);
    emit Layout3D::instance()->updateGL();
}

QString Function3D::shortTitle(int typeId)
{
    return titleOf(typeId, false);
}

QString Function3D::fullTitle(int typeId)
{
    return titleOf(typeId, true);
}

void Function3D::resetData() {}

void Function3D::updateParts()
{
    OperationState::instance().pickedPart = PartsManager::firstPart(kSelectedTopMesh);
}

void Function3D::updateFaces(bool) {}

void Function3D::updateHover(bool) {}

bool Function3D::isMultiSelect()
{
    return false;
}

bool Function3D::pickInRect(CameraGL*)
{
    return false;
}

void Function3D::activate()
{
    beginFunction(type);
    OperationState::instance().current = this;
    const bool multi = isMultiSelect();
    // Must follow beginFunction, whose ViewState reset would otherwise wipe the switch again.
    ViewState::instance().multiSelect = multi ? 1 : 0;
    if (multi || DentSettings::instance().auto_job)
        return;
    m_firstSelected->request();
}

void Function3D::keepFirstSelected()
{
    // Asked again although activate has already checked: the request may be served much later,
    // after a job, and either answer can have changed by then.
    if (isMultiSelect() || DentSettings::instance().auto_job)
        return;
    if (Part3D* first = PartsManager::firstPart(kSelectedTopMesh)) {
        // The id is taken before the selection is dropped, as the filter that found the part
        // requires it to be selected. If firstPart returns part 5 from a selection of 5 and 9, the
        // two calls below leave only 5 selected.
        const int id = first->id;
        Layout3D* layout = Layout3D::instance();
        layout->selectPart(0, false);
        layout->selectPart(id, true);
    }
}

void Function3D::requestPartsUpdate()
{
    m_partsUpdate->request();
}

void Function3D::draw()
{
    Layout3D::instance()->drawScene();
}

void Function3D::execute(bool) {}

void Function3D::clear()
{
    FacePick3D::instance().clear();
    {
        // Also reached while a job that deleted parts still runs: a walk of the map then
        // needs the scene lock.
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        PartsManager::setColorMode(0);
    }
    // The pointer is not owned and the part may just have been deleted, so it is dropped before
    // resetData lets the derived operation discard its own data.
    OperationState::instance().pickedPart = nullptr;
    resetData();
}

bool Function3D::isEmpty()
{
    return true;
}

bool Function3D::finishRectPick(CameraGL* camera)
{
    OperationState& state = OperationState::instance();
    if (!state.rectPending)
        return false;
    // Cleared before the pick, so one rubber band is evaluated once, even when pickInRect finds
    // nothing.
    state.rectPending = false;
    return pickInRect(camera);
}

void Function3D::beginRectPick(bool) {}

void Function3D::keyPress(QKeyEvent*) {}

bool Function3D::pressLeft(CameraGL*, const QPoint&)
{
    return false;
}

bool Function3D::hoverMove(CameraGL*, const QPoint&)
{
    return false;
}

bool Function3D::dragLeft(CameraGL*, const QPoint&)
{
    return false;
}

bool Function3D::releaseButton(CameraGL*, const QPoint&)
{
    return false;
}

void Function3D::setAngle(float degrees)
{
    OperationState& state = OperationState::instance();
    state.growAngle = degrees;
    // Degrees to radians by pi / 180, so 60 degrees stores 0.5. A wider angle gives a smaller
    // cosine; PickRecord::pick hands this value to markRegion as the limit for growing a region.
    state.growCos = float(std::cos(degrees * 0.01745329252));
    ViewState::instance().faceEvents = 1;
}

// Splits into a closure for the background thread and a short part on the GUI thread. The closure
// holds its own copy of job, so the caller's function object may go out of scope, but it uses this
// by pointer, so the operation object must outlive the job.
bool Function3D::startJob(const std::function<bool()>& job, int steps, bool clearAfter)
{
    Layout3D* layout = Layout3D::instance();
    countHubMessages();
    auto run = [this, layout, job, clearAfter] {
        // A job that changed nothing must say why: the messages it sends are counted, and one
        // that sent none gets the plain notice.
        SynchMP* hub = SynchMP::instance();
        // Relaxed order is enough because just the number is compared, and the job's own messages
        // raise it on this same thread. With 7 before and 8 after, the job has explained itself; 7
        // and 7 with a false result brings the plain notice.
        const uint64_t before = g_hubMessages.load(std::memory_order_relaxed);
        const bool changed = job();
        if (!changed && g_hubMessages.load(std::memory_order_relaxed) == before)
            emit hub->sendMessage(QCoreApplication::translate("bvk::Function3D", "没有零件被改变"), true);
        // Requests the job made (part removals and additions) are served first, without
        // snapshots; the commit then records the one snapshot of the change.
        layout->waitForPass();
        if (changed) {
            layout->commitChange(true, true);
        } else {
            GlSettings::instance().sceneBusy = false;
            emit layout->updateGL();
        }
        // Reset only after the commit, because markJobAccepted set it to leave the snapshot to
        // that commit.
        layout->snapshotByCommit = false;
        // Queued behind the execClear_ of the job's own partsChanged: both run on the GUI
        // thread, one after the other.
        // Posted by name: Qt then makes the call event itself, where ThreadSanitizer does not
        // take its hand-over to the GUI thread for a race.
        if (clearAfter)
            QMetaObject::invokeMethod(this, "execClearAfterJob_", Qt::QueuedConnection);
    };
    // Set only once the start is accepted: a refused start must not touch the flags of the job
    // that still runs, and the views keep painting when no job runs.
    if (!gf_startBackgroundJob(run, &Function3D::markJobAccepted))
        return false;
    // Reached only for an accepted start, so the progress text of a job that still runs is not
    // overwritten by a refused one.
    const QString title = OperationState::instance().title;
    layout->setProgressText(QCoreApplication::translate("QObject", "正在处理%1").arg(title), steps);
    return true;
}

void Function3D::markJobAccepted()
{
    // A cancel left over from an earlier job would otherwise apply to the new one.
    SynchMP::instance()->cancelled = false;
    Layout3D::instance()->snapshotByCommit = true;
    GlSettings::instance().sceneBusy = true;
}

bool Function3D::isCurrentType() const
{
    return type == currentOperationType;
}

void Function3D::execUpdateParts_()
{
    // Filters the signal on arrival; the update itself tests the type again when it is finally
    // served.
    if (isCurrentType())
        m_partsUpdate->request();
}

void Function3D::execUpdateFaces_(bool isOk)
{
    if (isCurrentType())
        updateFaces(isOk);
}

void Function3D::execUpdateHover_(bool isOk)
{
    if (isCurrentType())
        updateHover(isOk);
}

void Function3D::execClear_(bool isDel)
{
    // With isDel false the parts behind the picks remain, so the pending data of the operation is
    // kept.
    if (isDel && isCurrentType())
        clear();
}

void Function3D::execClearAfterJob_()
{
    // Has no type check, unlike execClear_: the operation that ran the job must drop its pending
    // data even if another one has become current meanwhile.
    clear();
}

PickRecord::PickRecord()
{
    // The matrix has no default initialiser, so reset gives it its first defined values.
    reset();
}

void PickRecord::reset()
{
    mesh = nullptr;
    faces.clear();
    std::copy(kIdentity, kIdentity + 16, matrix);
    // An x of kEmpty marks a point as unset. The tests compare with 1e20 rather than for equality,
    // and kEmpty, about 1.1e20, lies above that limit.
    normal = {kEmpty, 0, 0};
    point = {kEmpty, 0, 0};
    edge.reset();
}

// Starts from an empty record, checks that the shared face pick still names an existing part and
// face, then fills faces by kind, and last the edge, normal and point. Any failed check before the
// mesh is set leaves the record empty.
bool PickRecord::pick(int kind, bool centre)
{
    reset();
    const FacePick3D& facePick = FacePick3D::instance();
    if (facePick.part == 0 || facePick.face == -1)
        return false;
    Part3D* part = PartsManager::findPart(facePick.part);
    if (!part)
        return false;
    MeshData3D* entry = part->meshEntry(false);
    // The pick may be older than the mesh, so the index is checked against the present face count;
    // a negative index turns into a huge size_t and is refused too.
    if (!entry || !entry->mesh.isPresent() || size_t(facePick.face) >= entry->mesh.faces.size())
        return false;
    mesh = &entry->mesh;
    // Copied rather than referenced: the record keeps the placement of pick time even if the part
    // is moved later.
    std::copy(part->trfm, part->trfm + 16, matrix);

    if (kind < 8) {
        faces.push_back(uint32_t(facePick.face));
    } else {
        // Kinds 8 and 16 collect the faces around the picked one, using the cosine kept by
        // setAngle.
        mesh->markRegion(faces, uint32_t(facePick.face), OperationState::instance().growCos);
        if (centre) {
            Primitive<3, 2, float> box;
            gf_facesBoxAndNormal(box, normal, *mesh, matrix, faces);
            point = box.isEmpty() ? Point<3, float>()
                                  : Point<3, float>((box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2, (box.z0 + box.z1) / 2);
            // Returns before the edge and hit point are read, as these would replace the centre
            // and normal of the region; the edge stays empty here.
            return !isEmpty(kind);
        }
    }
    Point<3, float> ends[2];
    const bool hasEdge = facePick.pickedEdge(ends);
    if (hasEdge) {
        edge.x0 = ends[0].x;
        edge.y0 = ends[0].y;
        edge.z0 = ends[0].z;
        edge.x1 = ends[1].x;
        edge.y1 = ends[1].y;
        edge.z1 = ends[1].z;
    }
    if (kind == 2 && hasEdge) {
        // The midpoint stands for the edge: ends (0, 0, 0) and (10, 0, 0) give the point (5, 0, 0)
        // and the direction (1, 0, 0). An unset edge leaves a default point.
        point = edge.x0 > 1e20f ? Point<3, float>()
                                : Point<3, float>((edge.x0 + edge.x1) / 2, (edge.y0 + edge.y1) / 2,
                                                  (edge.z0 + edge.z1) / 2);
        normal = ends[1] - ends[0];
        normal.normalize(1.0f);
    } else {
        normal = facePick.normal;
        point = facePick.hit;
    }
    return !isEmpty(kind);
}

bool PickRecord::isEmpty(int kind) const
{
    // Tested before the kind, so a record without a mesh is empty whatever else it holds;
    // pickFacesInRect relies on this when it fails after collecting faces.
    if (!mesh)
        return true;
    if (kind == 1)
        return point.x > 1e20f;
    if (kind == 2)
        return edge.x0 > 1e20f;
    return faces.empty();
}

void PickRecord::draw(const uint32_t& colour, int kind) const
{
    if (isEmpty(kind))
        return;
    glColor3ub(GLubyte(colour & 0xFF), GLubyte((colour >> 8) & 0xFF), GLubyte((colour >> 16) & 0xFF));
    // Points and edges are stored in world coordinates and are drawn without the matrix; the faces
    // further down index mesh vertices in the part's own coordinates and need it.
    if (kind == 1) {
        gf_glPoint(point);
        return;
    }
    if (kind == 2) {
        glLineWidth(3);
        gf_glLine({edge.x0, edge.y0, edge.z0}, {edge.x1, edge.y1, edge.z1});
        return;
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_LIGHTING);
    // Face normals stay unit under rotations and moves; only a scaling part needs the rescale.
    if (gf_isScaled4(matrix))
        glEnable(GL_NORMALIZE);
    else
        glDisable(GL_NORMALIZE);
    glPushMatrix();
    glMultMatrixf(matrix);
    gf_glTriangleList(mesh->vertices, mesh->faces, faces);
    glPopMatrix();
}

float PickRecord::area() const
{
    if (!mesh)
        return 0.0f;
    TriangleSoup soup;
    // The matrix is applied to the corners, so scaling counts: a triangle of 6 in a part scaled by
    // 2 adds 24. The sum runs in double to keep many small areas from being lost to rounding.
    mesh->copyFaces(soup, faces, matrix, false);
    double sum = 0;
    for (const Primitive<3, 3, float>& t : soup)
        sum += gf_triangleArea3f(t.v[0], t.v[1], t.v[2]);
    return float(sum);
}

bool PickRecord::pickFacesInRect(CameraGL* camera)
{
    reset();
    Part3D* part = OperationState::instance().pickedPart;
    if (!part || !camera)
        return false;
    camera->beginPick();
    // Face colours are numbered from 1, as 0 stands for background. With a pickCount of 12, id 1
    // is face 0, id 12 is face 11 and id 13 is dropped.
    int counter = 0;
    part->pickColorFaces(counter);
    std::vector<uint32_t> ids;
    gf_facesInRect(ids, point, camera);
    for (uint32_t id : ids) {
        if (id <= part->pickCount)
            faces.push_back(id - 1);
    }
    if (faces.empty())
        return false;
    MeshData3D* entry = part->meshEntry(false);
    if (!entry)
        return false;
    mesh = &entry->mesh;
    std::copy(part->trfm, part->trfm + 16, matrix);
    return true;
}

} // namespace bvk

using bvk::Point;
using bvk::Primitive;

Primitive<3, 2, float>& gf_facesBoxAndNormal(Primitive<3, 2, float>& box, Point<3, float>& normal,
                                             const bvk::Mesh3D& mesh, const float matrix[16],
                                             const std::vector<uint32_t>& faces)
{
    box.reset();
    normal = {0, 0, 0};
    bvk::TriangleSoup soup;
    mesh.copyFaces(soup, faces, matrix, false);
    for (const Primitive<3, 3, float>& t : soup) {
        // The cross product is twice as long as the triangle's area: legs of 3 and 4 at a right
        // angle give length 12 and area 6. Its unit direction times that area is added, so large
        // faces weigh more and a degenerate one adds nothing to the normal, though its corners
        // still extend the box.
        const Point<3, float> c = gf_cross3f(t.v[1] - t.v[0], t.v[2] - t.v[0]);
        const double length2 = double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z;
        double scale = 1;
        Point<3, float> u = c;
        if (gf_normalizeScale(scale, length2, 1.0) == 2)
            u = {float(c.x * scale), float(c.y * scale), float(c.z * scale)};
        const float area = float(std::sqrt(length2) / 2);
        normal.x += u.x * area;
        normal.y += u.y * area;
        normal.z += u.z * area;
        for (const Point<3, float>& p : t.v)
            box.extend(p);
    }
    normal.normalize(1.0f);
    return box;
}

bool gf_facesInRect(std::vector<uint32_t>& ids, Point<3, float>& hit, bvk::CameraGL* camera)
{
    ids.clear();
    // Stays marked as unset unless the pixel under the centre belongs to a face of pickedPart, so
    // a rectangle may return ids without a hit point.
    hit = {bvk::PickRecord::kEmpty, 0, 0};
    const bvk::OperationState& state = bvk::OperationState::instance();
    const QRect& r = state.pickRect;
    const int centre[2] = {r.center().x(), r.center().y()};
    uint32_t colour = 0;
    camera->readPixel(colour, centre, false);
    // A local record: the shared face pick belongs to the view's hover and click picks.
    bvk::FacePick3D local;
    if (state.pickedPart && state.pickedPart->pickFace(local, colour))
        camera->unprojectOnTriangle(hit, local.triangle.v, centre[0], centre[1]);
    // The lower edge is passed, with y counted from the top: QRect::bottom() is top + height - 1,
    // so top 20 and height 30 give 49.
    const int rect[4] = {r.left(), r.bottom(), r.width(), r.height()};
    return camera->pickColorsInRect(ids, rect);
}

int gf_pickSelectedPart(bvk::Part3D*& slot, int mark, const bvk::Part3D* other)
{
    bvk::Part3D* part = bvk::PartsManager::firstPart(bvk::kSelectedTopMesh);
    // The old part loses its colour before the new one is marked, so picking the same part again
    // ends with the mark set. The slot must hold null or a part that still exists.
    if (slot)
        slot->colorMode = 0;
    slot = part;
    if (!part)
        return 0;
    if (part == other) {
        slot = nullptr;
        return 2;
    }
    part->colorMode = uint8_t(mark);
    return 1;
}

void gf_refreshPickedPart(bool keep)
{
    bvk::Layout3D* layout = bvk::Layout3D::instance();
    if (keep) {
        emit layout->partsChanged(true);
        return;
    }
    // Does nothing when no part is picked. The removal leads to partsChanged, whose execClear_
    // then sets pickedPart back to null.
    if (bvk::Part3D* part = bvk::OperationState::instance().pickedPart)
        layout->removeParts({int(part->id)});
}

size_t gf_openEdgeCount(const bvk::Mesh3D& mesh)
{
    size_t n = 0;
    // Counts face sides, not shared edges: a closed tetrahedron gives 0 and a single loose
    // triangle gives 3.
    for (const bvk::Mesh3D::Face& f : mesh.faces)
        for (const bvk::Mesh3D::EdgeLink& e : f.edges)
            n += e.neighbour < 0 ? 1 : 0;
    return n;
}

bool gf_storeWorldMesh(int partId, bvk::Mesh3D& mesh)
{
    using namespace bvk;
    if (!mesh.isPresent())
        return false;
    // Must come before the count, which reads the neighbour links. Both work on the caller's mesh
    // and so stay outside the scene lock.
    mesh.rebuildTopology(nullptr);
    const bool open = gf_openEdgeCount(mesh) != 0;
    bool wasClosed = false;
    QString name;
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        Part3D* part = PartsManager::findPart(uint16_t(partId));
        const MeshData3D* entry = part ? part->meshEntry(false) : nullptr;
        if (!entry)
            return false;
        // Read before replaceMesh, after which the old mesh can no longer be judged. The name is
        // copied for the same lock scope, since the message is sent after the lock is released.
        wasClosed = entry->mesh.isPresent() && gf_openEdgeCount(entry->mesh) == 0;
        name = part->name;
        if (!Layout3D::instance()->replaceMesh(partId, mesh, true))
            return false;
        // The box still describes the old mesh and placement, so it is recomputed before the lock
        // lets others read the part.
        part->computeBox(part->box, part->trfm);
    }
    // A mesh that was already open is replaced without a message; one that had 0 open edges and
    // now has 4 is reported.
    if (wasClosed && open)
        SynchMP::instance()->sendMessage(bvk::Function3D::tr("编辑后的网格不再封闭：%1").arg(name), true);
    return true;
}

void gf_drawPartFaces(const bvk::Part3D* part, const bvk::Mesh3D& mesh, const std::set<int>& ids, uint32_t colour)
{
    if (!part || ids.empty())
        return;
    glColor3ub(GLubyte(colour & 0xFF), GLubyte((colour >> 8) & 0xFF), GLubyte((colour >> 16) & 0xFF));
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_LIGHTING);
    if (gf_isScaled4(part->trfm))
        glEnable(GL_NORMALIZE);
    else
        glDisable(GL_NORMALIZE);
    glPushMatrix();
    glMultMatrixf(part->trfm);
    gf_glTriangleSet(mesh.vertices, mesh.faces, ids);
    glPopMatrix();
}
