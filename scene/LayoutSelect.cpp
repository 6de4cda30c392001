// Selecting and picking parts and faces in the layout view, and drawing the layout.
//
// GUI thread with the view's context current. Selection flags change under the scene lock; the
// GL passes walk the part map outside it: the GUI thread is the only writer of the map while no
// job runs, and the pass changes only boxes and the document's totals.

#include "scene/Layout3D.h"

#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "scene/Bench3D.h"
#include "scene/CameraGL.h"
#include "scene/FacePick3D.h"
#include "scene/GlHelpers.h"
#include "scene/OperationScene.h"

#include <GL/glew.h>

namespace bvk {

namespace {

using SceneGuard = std::lock_guard<std::recursive_mutex>;

// An empty box gives the origin, so its inverted limits never reach the projection.
Point<3, float> boxCentre(const Primitive<3, 2, float>& b)
{
    if (b.isEmpty())
        return {0, 0, 0};
    return {(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, (b.z0 + b.z1) / 2};
}

} // namespace

void Layout3D::selectPart(int partId, bool select)
{
    // The face pick is dropped even when the id is out of range; such a call then just refreshes
    // the selection box.
    FacePick3D::instance().clear();
    if (partId >= 0 && partId <= 0xFFFF) {
        SceneGuard scene(sceneLock());
        setSelected(uint16_t(partId), select);
    }
    updateSelectionBox(true);
}

// Works in three steps: centres are copied under the lock, projected without it, and the hits
// flagged under it again. A drag narrower or lower than 5 pixels leaves the old selection alone.
void Layout3D::selectInRect(CameraGL* camera, const Primitive<2, 2, int>& rect)
{
    // x0, y0: the corner; x1, y1: width and height.
    if (rect.x1 < 5 || rect.y1 < 5)
        return;
    std::vector<std::pair<uint16_t, Point<3, float>>> centres;
    {
        SceneGuard scene(sceneLock());
        setSelected(0, false);
        for (auto& p : parts()) {
            if (p.second.isTopMesh())
                centres.emplace_back(p.first, boxCentre(p.second.box));
        }
    }
    std::vector<uint16_t> inside;
    // Passed as true for the first centre alone; pickFace does the same for the first corner of
    // its triangle.
    bool refresh = true;
    for (const auto& c : centres) {
        int px[2];
        camera->project(px, c.second, refresh);
        refresh = false;
        // Both edges count as inside: x0 = 100 with width 50 accepts 100 to 150. A part is caught
        // by its box centre, not by its outline.
        if (rect.x0 <= Primitive<2, 2, int>::kLimit && px[0] >= rect.x0 && px[0] <= rect.x0 + rect.x1 &&
            px[1] >= rect.y0 && px[1] <= rect.y0 + rect.y1)
            inside.push_back(c.first);
    }
    {
        SceneGuard scene(sceneLock());
        for (uint16_t id : inside)
            setSelected(id, true);
    }
    updateSelectionBox(true);
}

void Layout3D::inverseSelect()
{
    {
        SceneGuard scene(sceneLock());
        for (auto& p : parts()) {
            // Groups keep their flag; the other parts are flipped directly, without setSelected.
            if (p.second.dim != DimGroup)
                p.second.slct = p.second.slct ? 0 : 1;
        }
    }
    updateSelectionBox(true);
}

void Layout3D::pickPart(CameraGL* camera, const int point[2], bool exclusive)
{
    // The parts must be drawn in their pick colours before the pixel is read, as the colour under
    // the point is what identifies the part.
    camera->beginPick();
    for (auto& p : parts())
        p.second.drawPickColor();
    uint32_t colour = 0;
    camera->pickColorAt(colour, point);
    {
        SceneGuard scene(sceneLock());
        // Clearing comes before the hit test, so an exclusive click on empty ground deselects
        // everything, while a non-exclusive one changes nothing.
        if (exclusive)
            setSelected(0, false);
        if ((colour & 0xFFFF) != 0) {
            for (auto& p : parts()) {
                Part3D& part = p.second;
                if (!part.matchesPickColor(colour))
                    continue;
                if (exclusive) {
                    // A part that is not a top mesh but has a root selects that root instead. The
                    // search ends at the first match.
                    setSelected(part.isTopMesh() || !part.root.id ? part.id : part.root.id, true);
                    break;
                }
                setSelected(part.id, !part.slct);
            }
        }
    }
    updateSelectionBox(true);
}

bool Layout3D::pickFace(CameraGL* camera, const int point[2], bool click)
{
    FacePick3D& record = FacePick3D::instance();
    // The record is shared, so it is emptied first; a miss then leaves no earlier hit for
    // emitFaceClicked to report.
    record.clear();
    camera->beginPick();
    const double* plane = GlSettings::instance().clipPlane;
    // With a negative plane[3] the pick pass is clipped, so faces cut away by the plane cannot be
    // hit. The plane is disabled again before the pixel is read.
    const bool clipped = plane[3] < 0;
    if (clipped) {
        glClipPlane(GL_CLIP_PLANE2, plane);
        glEnable(GL_CLIP_PLANE2);
    }
    // One counter is handed to the matching parts in turn; it is not restarted between them.
    int counter = 0;
    for (auto& p : parts()) {
        if (p.second.matches(record.filter))
            p.second.pickColorFaces(counter);
    }
    if (clipped)
        glDisable(GL_CLIP_PLANE2);
    uint32_t colour = 0;
    camera->readPixel(colour, point, true);
    if (colour == 0) {
        if (click)
            emit faceClicked(false);
        else
            emit faceHovered(false);
        return false;
    }
    for (auto& p : parts()) {
        // Uses the same filter as the drawing pass. The first part that resolves the colour ends
        // the search.
        if (!p.second.matches(record.filter) || !p.second.pickFace(record, colour))
            continue;
        // The triangle is projected so that resolveHit gets its corners in the same screen
        // coordinates as the point.
        int corners[3][2];
        for (int i = 0; i < 3; ++i)
            camera->project(corners[i], record.triangle.v[i], i == 0);
        record.resolveHit(point, corners);
        if (click)
            emit faceClicked(true);
        else
            emit faceHovered(true);
        return true;
    }
    return false;
}

bool Layout3D::emitFaceClicked()
{
    const FacePick3D& record = FacePick3D::instance();
    // Part 0 or face -1 means no hit is stored. The stored record is announced again without a new
    // pick pass.
    const bool ok = record.part != 0 && record.face != -1;
    emit faceClicked(ok);
    return ok;
}

void Layout3D::draw()
{
    if (GlSettings::instance().sceneBusy)
        return;
    Primitive<3, 2, float> box;
    {
        SceneGuard scene(sceneLock());
        // Copied under the lock so that the GL calls below run without it.
        box = selectBox;
    }
    if (currentOperationType == 0 && !box.isEmpty()) {
        glLineWidth(1);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glDisable(GL_LIGHTING);
        // Red is in the low byte: 0xFF8040 draws as red 64, green 128, blue 255.
        const uint32_t c = PartSettings::instance().box;
        glColor3ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF));
        const float a[2] = {box.x0, box.y0};
        const float b[2] = {box.x1, box.y1};
        gf_drawRectAtZ(a, b, box.z0);
        gf_drawRectAtZ(a, b, box.z1);
        // Four uprights join the two rectangles, completing the box's 12 edges.
        glBegin(GL_LINES);
        for (const float x : {box.x0, box.x1}) {
            for (const float y : {box.y0, box.y1}) {
                glVertex3f(x, y, box.z0);
                glVertex3f(x, y, box.z1);
            }
        }
        glEnd();
        // Filling is restored because drawScene follows and would otherwise draw in outline.
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    drawScene();
}

void Layout3D::drawScene()
{
    // Tested here as well as in draw, so a direct call is also skipped while the scene is busy.
    if (GlSettings::instance().sceneBusy)
        return;
    // The nesting and flat packing jobs move parts while the views draw: the records are read
    // under the lock, the GL calls made after the unlock.
    std::vector<PartDrawing> calls;
    {
        SceneGuard scene(sceneLock());
        calls.reserve(parts().size());
        // One record is reused for all parts and copied into calls when drawing returns true.
        PartDrawing call;
        for (const auto& p : parts())
            if (p.second.drawing(call))
                calls.push_back(call);
    }
    for (const PartDrawing& call : calls)
        call.draw();
    Bench3D::instance()->draw();
}

} // namespace bvk
