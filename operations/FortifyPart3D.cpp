/*
 * Places straight rods between two points and later fuses them. A click or hover reaches
 * RodPreview either from a rod under the pointer, through pressLeft and hoverMove, or from the
 * face pick, through updateFaces and updateHover. The first click arms the preview, hovering moves
 * the free end, and the second click lets commitRod build the mesh and store it under the picked
 * part's id. execute hands a copy of the stored rods to a job, which fuses them part by part and
 * takes the scene lock only to change the part. The preview keeps plain pointers to stored rods,
 * so it is reset whenever rods are deleted.
 */
#include "operations/FortifyPart3D.h"

#include <GL/glew.h>

#include "foundation/TaskRunners.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/CgalMeshConvert.h"
#include "geometry/Math3D.h"
#include "params/RebarParam.h"
#include "scene/CameraGL.h"
#include "scene/FacePick3D.h"
#include "scene/GlHelpers.h"
#include "scene/Layout3D.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"
#include "supports/RebarRods.h"

#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace bvk {

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void setIdentity(float m[16])
{
    std::copy(kIdentity, kIdentity + 16, m);
}

Point<3, float> midpoint(const Point<3, float>& a, const Point<3, float>& b)
{
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}

// The lowest byte is red: 0x00FF8000 gives red 0, green 128, blue 255.
void setColour(uint32_t c)
{
    glColor3ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF));
}

} // namespace

// Distances of 30 pixels to a and 10 to b give t = 0.75, a point three quarters of the way to b.
// The early return also keeps the division from meeting a zero sum.
Point<3, float> TieRod::pointAt(const Point<3, float>& a, const Point<3, float>& b, int dA, int dB)
{
    if (dA + dB <= 0)
        return a;
    const float t = float(dA) / float(dA + dB);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// The split is measured on the screen, not in space, so with ends at different depths it
// approximates the axis point. The result still lies on the segment, because both distances are
// non-negative.
Point<3, float> TieRod::pointUnder(CameraGL* camera, const QPoint& pixel) const
{
    int pa[2] = {0, 0}, pb[2] = {0, 0};
    camera->project(pa, a, true);
    camera->project(pb, b, false);
    const int dA = int(std::hypot(double(pixel.x() - pa[0]), double(pixel.y() - pa[1])));
    const int dB = int(std::hypot(double(pixel.x() - pb[0]), double(pixel.y() - pb[1])));
    return pointAt(a, b, dA, dB);
}

// For points 50 apart and an endLength of 5 the body gets 40; for points 8 apart it gets -2, which
// callers take as too short. A negative length is returned as it is, not clamped.
void gf_rodFrame(float R[16], float& bodyLength, const Point<3, float>& p1, const Point<3, float>& p2,
                 float endLength)
{
    Point<3, float> d = p2 - p1;
    const double length = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    bodyLength = float(length) - 2.0f * endLength;
    if (length < 1e-6) {
        // No direction to turn onto: the rod is refused by its length anyway.
        setIdentity(R);
        return;
    }
    d = {float(d.x / length), float(d.y / length), float(d.z / length)};
    gf_rotateOnto(R, {0.0f, 0.0f, 1.0f}, d, {1.0f, 0.0f, 0.0f});
}

RodPreview::RodPreview()
{
    setIdentity(matrixA);
    setIdentity(bodyMatrix);
    setIdentity(matrixB);
    reset();
}

// Preview and final mesh use the same three pieces, and endLength must match the height they were
// made with, or the body would not meet the tapered ends.
void RodPreview::setSegments(const RebarSettings& s)
{
    gf_makeTaperedRod(pieceA, s, false);
    gf_makeTaperedRod(pieceB, s, true);
    gf_makeUnitRod(body, s, true);
    endLength = s.height;
}

void RodPreview::reset()
{
    first = {PickRecord::kEmpty, 0.0f, 0.0f};
    second = first;
    firstTarget = nullptr;
    secondTarget = nullptr;
    armed = false;
    valid = false;
}

bool RodPreview::hasFirst() const
{
    return first.x <= 1e20f;
}

// Does nothing unless armed, so pointer moves after the second click cannot shift the points that
// commitRod is about to read. When the body has no length left the old matrices stay, and draw
// skips them because valid is off.
void RodPreview::hover(const Point<3, float>& q)
{
    if (!armed)
        return;
    second = q;
    float R[16];
    float b = 0.0f;
    gf_rodFrame(R, b, first, second, endLength);
    valid = b > 0.0f;
    if (!valid)
        return;
    std::copy(R, R + 16, matrixA);
    gf_translateMatrix(matrixA, second);
    std::copy(R, R + 16, matrixB);
    gf_translateMatrix(matrixB, first);
    float stretch[16];
    setIdentity(stretch);
    // Element 10 scales z. The stretch has to come before the turn, while the rod's axis still is
    // z; afterwards it would distort the rod along the world's z.
    stretch[10] = b;
    std::copy(stretch, stretch + 16, bodyMatrix);
    gf_multMatrix4(bodyMatrix, R);
    gf_translateMatrix(bodyMatrix, midpoint(first, second));
}

// The first click only stores the point and its target. The second one ends the placement: it
// returns true for a valid rod and otherwise resets, so that the next click starts afresh.
bool RodPreview::click(const Point<3, float>& q, const TieRod* target)
{
    if (!hasFirst()) {
        first = second = q;
        firstTarget = target;
        armed = true;
        valid = false;
        return false;
    }
    // The rod ends where the click is, even without a hover at that point first.
    hover(q);
    secondTarget = target;
    armed = false;
    // Both ends on the same placed rod cancel the placement. The surface has a null target and is
    // exempt, so two surface points can be joined.
    if (firstTarget && target == firstTarget) {
        reset();
        return false;
    }
    if (valid)
        return true;
    reset();
    return false;
}

// The rod is assembled upright around the origin and then moved as a whole, where the preview
// places each piece by its own matrix.
bool RodPreview::buildMesh(Mesh3D& out) const
{
    float R[16];
    float b = 0.0f;
    gf_rodFrame(R, b, first, second, endLength);
    TriangleSoup soup = body;
    gf_scaleSoupZ(soup, b);
    // Half the full length: a body of 40 and ends of 5 give 25, so piece A's origin lands on the
    // second point and piece B's on the first, as in the preview.
    const float e = b * 0.5f + endLength;
    TriangleSoup a = pieceA;
    gf_shiftSoupZ(a, e);
    TriangleSoup c = pieceB;
    gf_shiftSoupZ(c, -e);
    soup.insert(soup.end(), a.begin(), a.end());
    soup.insert(soup.end(), c.begin(), c.end());
    float m[16];
    std::copy(R, R + 16, m);
    gf_translateMatrix(m, midpoint(first, second));
    TriangleSoup placed;
    TriangleSoup::appendTransformed(placed, soup, m);
    Mesh3D mesh;
    mesh.fromTriangleSoup(placed);
    mesh.computeNormals();
    if (!mesh.isPresent())
        return false;
    out = std::move(mesh);
    return true;
}

FortifyPart3D* FortifyPart3D::instance(QObject* parent)
{
    static FortifyPart3D* self = new FortifyPart3D(parent);
    return self;
}

FortifyPart3D::FortifyPart3D(QObject* parent)
    : Function3D(FUNC_FORTIFY, FollowSelection | FollowClicks | FollowHover, parent)
{
}

void FortifyPart3D::setRodParam(const Parameter* p)
{
    const RebarParam* rod = dynamic_cast<const RebarParam*>(p);
    preview.setSegments(rod ? rod->rebar : RebarSettings());
}

uint16_t FortifyPart3D::nextKey(const TieRodMap& partRods)
{
    // The counter is 32 bits wide because 65535 is itself a candidate: a 16-bit one would step
    // from there to 4 and the loop would never end.
    for (uint32_t key = 10; key <= 0xFFFFu; key += 5)
        if (!partRods.count(uint16_t(key)))
            return uint16_t(key);
    return 0;
}

// The mesh is built before the map is touched, so a rod that does not build leaves no empty entry
// for the part. The new rod becomes the only candidate for a later selection, as the others are
// deselected.
bool FortifyPart3D::commitRod()
{
    Part3D* part = OperationState::instance().pickedPart;
    if (!part)
        return false;
    Mesh3D mesh;
    if (!preview.buildMesh(mesh))
        return false;
    TieRodMap& partRods = rods[part->id];
    const uint16_t key = nextKey(partRods);
    if (key == 0) {
        if (partRods.empty())
            rods.erase(part->id);
        return false;
    }
    for (auto& entry : partRods)
        entry.second.selected = false;
    TieRod& rod = partRods[key];
    rod.mesh = std::move(mesh);
    rod.a = preview.first;
    rod.b = preview.second;
    rod.key = key;
    // Only after both points have been copied into the rod, since the reset wipes them.
    preview.reset();
    emit Layout3D::instance()->updateGL();
    return true;
}

// Draws each rod in a flat colour made from its key and reads back the pixel. Only the picked
// part's rods take part, and their hovered flags are all renewed by the pass, so one rod at most
// stays marked.
TieRod* FortifyPart3D::pickRod(CameraGL* camera, const QPoint& pixel, bool click)
{
    Part3D* part = OperationState::instance().pickedPart;
    if (!camera || !part)
        return nullptr;
    auto found = rods.find(part->id);
    if (found == rods.end() || found->second.empty())
        return nullptr;
    camera->beginPick();
    // Lighting would shade the colours, and the pixel would no longer match a key.
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    for (auto& entry : found->second) {
        TieRod& rod = entry.second;
        glColor3ub(GLubyte(rod.key & 0xFF), GLubyte(rod.key >> 8), 0);
        gf_glTriangles(rod.mesh.vertices, rod.mesh.faces);
        rod.hovered = false;
    }
    uint32_t value = 0;
    const int at[2] = {pixel.x(), pixel.y()};
    camera->readPixel(value, at, true);
    if (value == 0)
        return nullptr;
    for (auto& entry : found->second) {
        TieRod& rod = entry.second;
        // Key 300 is 0x012C, drawn as red 0x2C and green 0x01. With blue 0 and full alpha it reads
        // back as 0xFF00012C.
        if ((uint32_t(rod.key) | 0xFF000000u) != value)
            continue;
        rod.hovered = true;
        if (click)
            rod.selected = !rod.selected;
        // The view must not act on a face under the rod as well.
        FacePick3D::instance().clear();
        return &rod;
    }
    return nullptr;
}

// Adds one rod at a time to a running union; the first one present is swapped in as its start.
// Rods without a mesh are skipped, and if none remains the empty sum makes the call fail.
bool FortifyPart3D::fuseRods(Mesh3D& out, const TieRodMap& partRods)
{
    CgalMesh3D sum;
    for (const auto& entry : partRods) {
        const Mesh3D& mesh = entry.second.mesh;
        if (!mesh.isPresent())
            continue;
        CgalMesh3D rod;
        if (!gf_meshToCgalMesh(mesh, rod, nullptr))
            return false;
        if (sum.empty()) {
            sum.swap(rod);
            continue;
        }
        CgalMesh3D result;
        if (!sum.execUnion(result, rod) || result.empty())
            return false;
        sum.swap(result);
    }
    Mesh3D fused;
    if (sum.empty() || !gf_cgalSolidOutput(sum, fused) || !fused.isPresent())
        return false;
    fused.computeNormals();
    out = std::move(fused);
    return true;
}

// The fusion runs before the lock is taken, so the scene is not held during the booleans. The part
// is looked up by id only afterwards, as it may have gone or changed meanwhile; in that case the
// call returns false without a message.
bool FortifyPart3D::applyRods(uint16_t partId, const TieRodMap& partRods, bool mergeIntoPart)
{
    Mesh3D fused;
    const bool ok = fuseRods(fused, partRods);
    std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
    Part3D* part = PartsManager::findPart(partId);
    if (!part || part->dim != DimMesh || !part->meshEntry(false))
        return false;
    if (!ok) {
        emit SynchMP::instance()->sendMessage(tr("拉杆合并失败，零件保持不变：%1").arg(part->fileName(true)), true);
        return false;
    }
    if (mergeIntoPart) {
        // Part and rods side by side in one mesh, not a boolean of the two.
        part->worldMesh(fused, false);
        return Layout3D::instance()->replaceMesh(partId, fused, true) != nullptr;
    }
    return PartsManager::addSubPart(std::move(fused), partId, -1) != nullptr;
}

void FortifyPart3D::resetData()
{
    preview.reset();
    rods.clear();
}

void FortifyPart3D::updateParts()
{
    Function3D::updateParts();
    if (OperationState::instance().pickedPart)
        preview.reset();
}

// A surface click passes a null target, which tells it apart from a click on a placed rod.
void FortifyPart3D::updateFaces(bool isOk)
{
    if (!isOk || !OperationState::instance().pickedPart)
        return;
    if (preview.click(FacePick3D::instance().hit, nullptr))
        commitRod();
}

void FortifyPart3D::updateHover(bool isOk)
{
    if (isOk && OperationState::instance().pickedPart)
        preview.hover(FacePick3D::instance().hit);
    else
        preview.hover(preview.first); // zero length: hidden
}

void FortifyPart3D::activate()
{
    Function3D::activate();
    ViewState& view = ViewState::instance();
    view.faceEvents = 1;
    view.facePick = 0;
    view.pointPick = 1;
    requestPartsUpdate();
}

void FortifyPart3D::draw()
{
    Layout3D::instance()->drawScene();
    const PartSettings& colours = PartSettings::instance();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_LIGHTING);
    for (const auto& part : rods)
        for (const auto& entry : part.second) {
            const TieRod& rod = entry.second;
            setColour(rod.selected || rod.hovered ? colours.tool : colours.subj);
            gf_glTriangles(rod.mesh.vertices, rod.mesh.faces);
        }
    // With the depth buffer cleared, the pick marker and the wire preview are drawn over the scene
    // and the rods instead of being hidden inside the part.
    glClear(GL_DEPTH_BUFFER_BIT);
    FacePick3D::instance().draw(1);
    if (!preview.armed || !preview.valid)
        return;
    setColour(colours.dump);
    glLineWidth(1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_LIGHTING);
    gf_glSoupAt(preview.pieceA, preview.matrixA);
    gf_glSoupAt(preview.pieceB, preview.matrixB);
    gf_glSoupAt(preview.body, preview.bodyMatrix);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// Parts with no rods are dropped first, so that the progress count, one step per part, matches the
// parts that have work.
void FortifyPart3D::execute(bool)
{
    for (auto it = rods.begin(); it != rods.end();)
        it = it->second.empty() ? rods.erase(it) : std::next(it);
    if (rods.empty())
        return;
    // The job works on a copy; the pending rods go with the closing clear.
    const std::map<uint16_t, TieRodMap> work = rods;
    const bool mergeIntoPart = merge;
    startJob(
        [work, mergeIntoPart] {
            SynchMP* synch = SynchMP::instance();
            bool changed = false;
            for (const auto& entry : work) {
                // applyRods stands left of the || so that it runs for each part; the other way
                // round, the first success would skip the rest.
                changed = applyRods(entry.first, entry.second, mergeIntoPart) || changed;
                synch->advanceProgress();
            }
            if (changed)
                emit Layout3D::instance()->partsChanged(mergeIntoPart);
            return changed;
        },
        int(work.size()), true);
}

bool FortifyPart3D::isEmpty()
{
    for (const auto& entry : rods)
        if (!entry.second.empty())
            return false;
    return true;
}

// Deletes the selected rods of the picked part only; other parts keep theirs, selected or not.
void FortifyPart3D::keyPress(QKeyEvent* event)
{
    Part3D* part = OperationState::instance().pickedPart;
    if (!event || event->key() != Qt::Key_Delete || !part)
        return;
    auto found = rods.find(part->id);
    if (found == rods.end())
        return;
    size_t removed = 0;
    for (auto it = found->second.begin(); it != found->second.end();) {
        if (it->second.selected) {
            it = found->second.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    if (removed == 0)
        return;
    if (found->second.empty())
        rods.erase(found);
    // A placement in progress may have started on a rod just erased, and firstTarget would then
    // point at freed memory.
    preview.reset();
    emit Layout3D::instance()->updateGL();
}

// A click on a rod does two things: pickRod toggles its selection, and the axis point under the
// pixel serves as an end of the rod being placed. False means no rod was hit. The rod pointer
// outlasts the commit, since inserting into a std::map moves no entries.
bool FortifyPart3D::pressLeft(CameraGL* camera, const QPoint& pos)
{
    TieRod* rod = pickRod(camera, pos, true);
    if (!rod)
        return false;
    if (preview.click(rod->pointUnder(camera, pos), rod))
        commitRod();
    return true;
}

// Snaps the free end to the axis of the rod under the pointer, without touching its selection.
bool FortifyPart3D::hoverMove(CameraGL* camera, const QPoint& pos)
{
    TieRod* rod = pickRod(camera, pos, false);
    if (!rod)
        return false;
    preview.hover(rod->pointUnder(camera, pos));
    return true;
}

} // namespace bvk
