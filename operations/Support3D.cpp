/*
 * Directs the support operation to the generator of the chosen family, or to e-Stage while
 * generator is null. designSupports fills the generator in a background job, clicks, hovers and
 * rectangle picks edit its content, and execute turns that content into parts in a second job. In
 * e-Stage mode designSupports and execute lead to the same exchange, which adds its support parts
 * directly. Both jobs start through startSupportJob and work on the pointers captured at the
 * start, not on the generator member, so a family change on the GUI thread does not redirect them.
 */
#include "operations/Support3D.h"

#include <GL/glew.h>

#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/UiSettings.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "scene/CameraGL.h"
#include "scene/FacePick3D.h"
#include "scene/Layout3D.h"
#include "scene/MeshData3D.h"
#include "supports/EStageBridge.h"
#include "supports/SprtGenerator_.h"
#include "supports/NetsSprt3D.h"
#include "supports/StickSprt3D.h"
#include "supports/SupportFrame.h"
#include "supports/TreeSprt3D.h"
#include "supports/TrussSprt3D.h"

#include <QFile>
#include <QKeyEvent>
#include <QStringList>

#include <algorithm>
#include <mutex>
#include <set>

namespace bvk {

namespace {

// Visible, selected 3D mesh parts that do not hang under a mesh root.
constexpr int kDesignFilter = FilterTopMesh | FilterVisible | FilterSelected | Filter3DOnly;
// Mesh parts that do not hang under a mesh root: existing supports cannot be clicked.
constexpr int kSupportPickFilter = FilterTopMesh;
// Below this normal z a face faces down enough to carry hand supports.
constexpr float kDownwardZ = -0.02f;

size_t faceCount(Part3D* part)
{
    const MeshData3D* entry = part->meshEntry(false);
    return entry ? entry->mesh.faces.size() : 0;
}

// The picked part of a good pick whose face faces down, else null.
Part3D* downwardPick(bool isOk)
{
    const FacePick3D& pick = FacePick3D::instance();
    // For a unit normal the limit lies about 1.15 degrees past vertical: a wall with z = 0 is
    // refused, z = -0.5 passes. The negated comparison also refuses a NaN, since comparing with
    // NaN yields false.
    if (!isOk || !(pick.normal.z < kDownwardZ))
        return nullptr;
    // The pick holds an id rather than a pointer, so the part is looked up afresh for each click
    // or hover.
    return PartsManager::findPart(pick.part);
}

} // namespace

QString Support3D::lastEStageMessage;

Support3D::Support3D(QObject* parent) : Function3D(FUNC_SUPPORT, FollowSelection | FollowClicks | FollowHover, parent)
{
}

Support3D* Support3D::instance(QObject* parent)
{
    // parent counts only in the first call; later calls return the same object whatever they pass.
    // The registrations below are static initialisers, so they run once, after op exists. A
    // generator's instance() must not call back here, because re-entering the initialisation of a
    // static is undefined.
    static Support3D* op = new Support3D(parent);
    // The families built into the program register their generators with the operation.
    static const bool registered = (familyGenerator(StickFamily) = StickSprt3D::instance()) != nullptr;
    (void)registered;
    static const bool nets = (familyGenerator(NetsFamily) = NetsSprt3D::instance()) != nullptr;
    (void)nets;
    static const bool trees = (familyGenerator(TreeFamily) = TreeSprt3D::instance()) != nullptr;
    (void)trees;
    static const bool trusses = (familyGenerator(TrussFamily) = TrussSprt3D::instance()) != nullptr;
    (void)trusses;
    return op;
}

// Returns the slot itself, so that a caller can register a generator by assigning to the result.
SprtGenerator_*& Support3D::familyGenerator(int family)
{
    static SprtGenerator_* generators[4] = {nullptr, nullptr, nullptr, nullptr};
    static SprtGenerator_* none = nullptr;
    // An index outside 0 to 3 gets a spare slot that is set back to null on each such call.
    // Something assigned to it by mistake is therefore not handed to the next caller with a bad
    // index.
    if (family < 0 || family > 3) {
        none = nullptr;
        return none;
    }
    return generators[family];
}

void Support3D::useEStage()
{
    // Only the pointer is dropped. The designed supports stay in the family's singleton, and
    // clear() no longer reaches them until the family is chosen again.
    generator = nullptr;
    endFunction();
}

void Support3D::useFamily(int family)
{
    // The generator is set before activate() because activate() lets it drop the supports of parts
    // that are gone. A family with an empty slot falls back to e-Stage mode.
    generator = familyGenerator(family);
    if (generator == nullptr) {
        useEStage();
        return;
    }
    activate();
    generator->syncViewFlags();
    emit Layout3D::instance()->updateGL();
}

void Support3D::useNetsSupports()
{
    useFamily(NetsFamily);
}

void Support3D::useStickSupports()
{
    useFamily(StickFamily);
}

void Support3D::useTreeSupports()
{
    useFamily(TreeFamily);
}

void Support3D::useTrussSupports()
{
    useFamily(TrussFamily);
}

bool Support3D::applySupportParam(Parameter* param)
{
    return generator != nullptr && generator->setSupportParam(param);
}

void Support3D::setXrayHeight(double h)
{
    if (generator == nullptr)
        return;
    // draw() enables the plane only while this entry is below zero: h = 12.5 stores -12.5 and
    // cuts, h = 0 or h = -1 leaves the view whole.
    GlSettings::instance().clipPlane[3] = -h;
    emit Layout3D::instance()->updateGL();
}

bool Support3D::startSupportJob(const std::function<void()>& job, const QString& title, int steps)
{
    Layout3D* layout = Layout3D::instance();
    // job is captured by value because the parameter refers to the caller's temporary, which may
    // be gone when the background thread runs. The flag is cleared after job returns, so a commit
    // made inside the job comes before the reset.
    auto run = [layout, job] {
        job();
        layout->snapshotByCommit = false;
    };
    if (!gf_startBackgroundJob(run, &Function3D::markJobAccepted))
        return false;
    layout->setProgressText(title, steps);
    return true;
}

// Collects the parts and the frame centre on the GUI thread, then leaves the work to a background
// job and returns at once. With nothing to design it returns without starting one.
void Support3D::designSupports()
{
    std::vector<Part3D*> list;
    PartsManager::listParts(list, kDesignFilter);
    if (list.empty())
        return;
    SprtSettings& settings = SprtSettings::instance();
    // Sharing needs two parts or more. The setting itself is switched off, not a local copy, so it
    // stays off for later designs until something sets it again.
    if (list.size() < 2)
        settings.sharedSupports = false;
    Layout3D* layout = Layout3D::instance();
    SynchMP* synch = SynchMP::instance();

    if (generator == nullptr) {
        // Emptied before the start, so that a text found when the exchange returns belongs to this
        // run.
        lastEStageMessage.clear();
        startSupportJob(
            [layout, synch, list] {
                if (exportToEStage(list))
                    emit layout->partsChanged(false);
                // A failed exchange ends with the tool's error, not the window's done notice.
                if (!lastEStageMessage.isEmpty())
                    synch->finishNotice = false;
                layout->waitForPass();
                layout->commitChange(false, true);
            },
            tr("正在生成支撑数据"), int(list.size()));
        return;
    }

    // The job keeps the generator it began with, even if the user picks another family meanwhile.
    SprtGenerator_* gen = generator;
    Primitive<3, 2, float> box = layout->selectBox;
    // An empty selection box leaves the centre at the origin. A box from x = 10 to 50 and y = 0 to
    // 20 gives (30, 10).
    Point<2, float> centre{0.0f, 0.0f};
    if (!box.isEmpty())
        centre = {(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
    startSupportJob(
        [layout, synch, gen, list, centre] {
            // The captured list is const inside the lambda, so sorting needs a copy.
            std::vector<Part3D*> parts = list;
            SprtSettings& s = SprtSettings::instance();
            // Most faces first (a part without a mesh counts none); equal counts keep their order.
            if (s.sharedSupports)
                std::stable_sort(parts.begin(), parts.end(),
                                 [](Part3D* a, Part3D* b) { return faceCount(a) > faceCount(b); });
            // The pass flag and the frame are in place before the generator builds. execute sets
            // the same flag to false for its own job.
            s.designPass = true;
            setSupportFrame(centre);
            gen->buildSupports(parts, synch);
            gen->finishSupports(synch, tr("正在生成支撑数据"));
            // After a cancel the selection is left as it was, so the same parts can be designed
            // again; only a completed design clears it.
            if (synch->cancelled) {
                // A design cancelled after the columns were built is as incomplete as one
                // cancelled during the overhang search.
                gen->clearAll();
            } else {
                // Not selectPart: the shared face pick belongs to the GUI thread.
                {
                    std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
                    PartsManager::setSelected(0, false);
                }
                // Follows the deselection, as the box is derived from what is selected.
                layout->updateSelectionBox(true);
            }
            layout->waitForPass();
            layout->commitChange(false, true);
        },
        tr("正在初始化支撑设计"), int(list.size()));
}

namespace {

// Hands out ids instead of pointers, because the scene lock ends with this call and a pointer
// could outlive its part.
std::vector<uint16_t> designPartIds(bool openOnly)
{
    std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
    std::vector<Part3D*> list;
    PartsManager::listParts(list, kDesignFilter);
    std::vector<uint16_t> ids;
    for (const Part3D* part : list) {
        const MeshData3D* entry = part->entry;
        // A part without a mesh entry does not count as open: openDesignMeshes leaves it out,
        // while designParts still lists it.
        const bool open =
            entry && (entry->meshType == MeshData3D::TypeSheet || (entry->problemFlags & MeshData3D::ProblemOpen));
        if (open || !openOnly)
            ids.push_back(part->id);
    }
    return ids;
}

} // namespace

std::vector<uint16_t> Support3D::openDesignMeshes()
{
    return designPartIds(true);
}

std::vector<uint16_t> Support3D::designParts()
{
    return designPartIds(false);
}

bool Support3D::anySupportUnder(const std::vector<uint16_t>& ids)
{
    std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
    for (const auto& p : PartsManager::parts()) {
        // A root id of 0 marks a part without a root. Without this test an id 0 in the list would
        // match every top part. Only the direct root is compared, not roots further up.
        if (p.second.root.id != 0 && std::find(ids.begin(), ids.end(), p.second.root.id) != ids.end())
            return true;
    }
    return false;
}

// Copies the parameter file into the exchange folder, then runs the tool once on a merged mesh or
// once for each part. Failure texts are gathered on the way and joined at the end, so one failed
// part does not stop the others.
bool Support3D::exportToEStage(const std::vector<Part3D*>& parts)
{
    QString message = tr("临时参数拷贝异常，请先配置缓存路径！");
    const QString folder = gf_eStageFolder();
    if (folder.isEmpty()) {
        lastEStageMessage = message;
        return false;
    }
    gf_makeDir(folder, true);
    const QString paramCopy = gf_joinPath(folder, eStageParamName(), QStringLiteral("eparam"));
    // QFile::copy does not overwrite, so a copy of the same name still in the folder ends the
    // exchange here, just as a missing parameter file does.
    if (!QFile::copy(instance()->eStageParamFile, paramCopy)) {
        lastEStageMessage = message;
        return false;
    }

    const signed char type = instance()->noThickness ? 0 : 1; // sheet body, else shell
    SynchMP* progress = SynchMP::instance();
    std::set<QString> failures;
    bool result = false;
    // The merged branch has a single run, so progress advances while the meshes are gathered; the
    // other branch advances after each part's own run.
    if (SprtSettings::instance().sharedSupports) {
        Mesh3D mesh;
        for (Part3D* part : parts) {
            if (part != nullptr)
                part->worldMesh(mesh, false);
            progress->advanceProgress();
        }
        // No top above the platform: the first listed part carries the merged supports.
        Part3D* owner = gf_largestItem(parts);
        // Stops at the first entry that is not null. If there is none, owner stays null, the &&
        // below skips the run, and the initial message is recorded as the failure.
        for (size_t i = 0; owner == nullptr && i < parts.size(); ++i)
            owner = parts[i];
        if (owner != nullptr && runEStage(mesh, message, paramCopy, QStringLiteral("merged.stl"))) {
            result = PartsManager::addSubPart(std::move(mesh), owner->id, type) != nullptr || result;
        } else
            failures.insert(message);
    } else {
        for (Part3D* part : parts) {
            if (part == nullptr)
                continue;
            Mesh3D mesh;
            part->worldMesh(mesh, true);
            if (runEStage(mesh, message, paramCopy, part->displayName(part->copyNo))) {
                // addSubPart stands before || result on purpose: the other way round, the first
                // success would short-circuit the call and later parts would get no supports.
                result = PartsManager::addSubPart(std::move(mesh), part->id, type) != nullptr || result;
            } else
                failures.insert(message);
            progress->advanceProgress();
        }
    }

    QStringList lines;
    // The set has merged equal texts and sorted them, so three parts failing for the same reason
    // give one line, and the lines do not follow the order of the parts.
    for (const QString& text : failures) {
        // A log text ends with its own line feed; the list ends with none.
        QString line = text;
        while (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        if (!line.isEmpty())
            lines << line;
    }
    lastEStageMessage = lines.join(QLatin1Char('\n'));
    return result;
}

void Support3D::updateFaces(bool isOk)
{
    Part3D* part = generator ? downwardPick(isOk) : nullptr;
    const FacePick3D& pick = FacePick3D::instance();
    // A click that the generator turns down leaves the pick ids and the view as they are.
    if (part != nullptr && generator->clickFace(part, pick.hit, pick.normal)) {
        generator->refreshPickIds();
        emit Layout3D::instance()->updateGL();
    }
}

void Support3D::updateHover(bool isOk)
{
    // Uses the same test as a click, so hovering reacts only to faces that a click would offer to
    // the generator.
    Part3D* part = generator ? downwardPick(isOk) : nullptr;
    const FacePick3D& pick = FacePick3D::instance();
    if (part != nullptr)
        generator->hoverFace(part, pick.hit, pick.normal);
}

bool Support3D::isMultiSelect()
{
    return true;
}

bool Support3D::pickInRect(CameraGL* camera)
{
    if (generator == nullptr || generator->isEmpty())
        return false;
    const ViewState& view = ViewState::instance();
    if (view.supportMode == 4) {
        // The order matters: the supports are drawn in pick colours first, then the rectangle is
        // read, then the ids go to the generator. The repaint at the end brings back the normal
        // picture.
        camera->beginPick();
        generator->drawPickColors();
        std::vector<uint32_t> ids;
        Point<3, float> hit;
        gf_facesInRect(ids, hit, camera);
        generator->pickInRect(ids);
        emit Layout3D::instance()->updateGL();
    } else if (view.supportHand == 5) {
        // Collected, but what supports a face area should get is not settled.
        PickRecord record;
        if (record.pickFacesInRect(camera))
            generator->addFaceArea(OperationState::instance().pickedPart, std::vector<int>());
    }
    return false;
}

void Support3D::activate()
{
    Function3D::activate();
    // Set after the base activation, so that this filter is the one left standing.
    FacePick3D::instance().filter = kSupportPickFilter;
    // Their deletion reached no clear while another operation was current.
    if (generator != nullptr)
        generator->dropMissingParts();
}

void Support3D::draw()
{
    const ViewState& view = ViewState::instance();
    const FacePick3D& pick = FacePick3D::instance();
    if (view.faceEvents)
        pick.draw(0);
    const double* plane = GlSettings::instance().clipPlane;
    // OpenGL transforms the plane by the modelview matrix current at glClipPlane, so the camera's
    // view must be loaded by now. The cut covers the generator's drawing and the scene, but not
    // the face mark drawn before it.
    if (plane[3] < 0) {
        glClipPlane(GL_CLIP_PLANE2, plane);
        glEnable(GL_CLIP_PLANE2);
    }
    if (generator != nullptr)
        generator->draw();
    Layout3D::instance()->drawScene();
    glDisable(GL_CLIP_PLANE2);
    if (view.pointPick) {
        // With the depth cleared and the plane off, hand supports and the pick mark appear in
        // front of the model and uncut.
        glClear(GL_DEPTH_BUFFER_BIT);
        if (generator != nullptr)
            generator->drawHand();
        pick.draw(1);
    }
}

// In e-Stage mode there is no separate design to convert, so generating runs the whole exchange.
// With a generator, an empty design returns before a job is started.
void Support3D::execute(bool)
{
    if (generator == nullptr) {
        designSupports();
        return;
    }
    if (generator->isEmpty())
        return;
    SprtGenerator_* gen = generator;
    Layout3D* layout = Layout3D::instance();
    SynchMP* synch = SynchMP::instance();
    startSupportJob(
        [layout, synch, gen] {
            SprtSettings::instance().designPass = false;
            const bool added = gen->createSupportParts(synch);
            if (added)
                emit layout->partsChanged(false);
            gen->syncViewFlags();
            layout->waitForPass();
            if (!added) {
                // Nothing was added: no snapshot of an unchanged layout, and a design that gave no
                // support geometry says so.
                if (!synch->cancelled)
                    emit synch->sendMessage(tr("支撑设计没有生成任何支撑网格，零件保持不变"), true);
                // This path returns before commitChange, so it drops the busy flags itself.
                // Transform3D::draw, for one, paints nothing while sceneBusy is set.
                GlSettings::instance().sceneBusy = false;
                UiSettings::instance().jobRunning = false;
                emit layout->updateGL();
                return;
            }
            layout->commitChange(false, true);
        },
        tr("正在生成支撑数据"), int(gen->supportMap.size()));
}

void Support3D::clear()
{
    // Only the current family is emptied; supports designed with another family stay in that
    // family's generator.
    if (generator == nullptr)
        return;
    generator->clearAll();
    generator->syncViewFlags();
}

bool Support3D::isEmpty()
{
    // True in e-Stage mode as well, although execute still has work to do there.
    return generator == nullptr || generator->isEmpty();
}

void Support3D::beginRectPick(bool append)
{
    if (generator != nullptr)
        generator->additivePick = append;
}

void Support3D::keyPress(QKeyEvent* event)
{
    if (generator == nullptr || event == nullptr || event->key() != Qt::Key_Delete)
        return;
    if (generator->deleteSelected())
        emit Layout3D::instance()->updateGL();
}

bool Support3D::pressLeft(CameraGL* camera, const QPoint& pos)
{
    return generator != nullptr && generator->pressLeft(camera, pos);
}

void Support3D::execAddPoly()
{
    if (generator == nullptr)
        return;
    // Takes the part of the last pick without the downward test that clicks go through, and hands
    // on whatever the lookup gives.
    Part3D* part = PartsManager::findPart(uint16_t(FacePick3D::instance().part));
    if (generator->addHandPolygon(part))
        emit Layout3D::instance()->updateGL();
}

void Support3D::execClearHand()
{
    if (generator == nullptr)
        return;
    generator->clearHand();
    emit Layout3D::instance()->updateGL();
}

void Support3D::execInvsPick()
{
    if (generator == nullptr)
        return;
    generator->invertPick();
    emit Layout3D::instance()->updateGL();
}

} // namespace bvk
