/*
 * Moves, scales or rotates the selected parts with a gizmo drawn at their common pivot. Typed or
 * dragged values become one pending matrix; draw previews the parts with it, and execute applies
 * it to them and returns to identity. In a mouse cycle hitTest finds the handle, pressLeft commits
 * what was pending and fixes the screen reference, dragLeft rebuilds the matrix from that
 * reference, and releaseButton commits. flags holds the mode and the grabbed handle together,
 * while the ball has its own ballActive. m_partIds remembers the selection, so that parts can be
 * rebuilt after deletions.
 */
#include "operations/Transform3D.h"

#include <GL/glew.h>

#include "foundation/TextHelpers.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "geometry/PrimitiveMeshes.h"
#include "geometry/RingTools.h"
#include "geometry/TriangleSoup.h"
#include "scene/Bench3D.h"
#include "scene/CameraGL.h"
#include "scene/Layout3D.h"

#include <algorithm>
#include <cmath>

namespace bvk {

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// 360 / 720 is half a degree a point. drawGizmo doubles an angle to get its number of points, so
// the two must change together.
constexpr int kRingPoints = 720;
// Visible, selected mesh parts at any level of the part tree.
constexpr int kTransformable = FilterNoGroup | FilterVisible | FilterSelected;

// Indexes colours; the first six also index kHandleBits. The plates start at HXY in the order
// turnPlateInto expects, as drawHandles adds the plane number to HXY.
enum HandleIndex { HX, HY, HZ, HXY, HXZ, HYZ, HBall };
// A plate's bits are the sum of its two axes: XY is 8 + 16 = 24, XZ is 8 + 32 = 40, YZ is 16 + 32
// = 48. The ball has no bits and so no entry.
const uint8_t kHandleBits[6] = {8, 16, 32, 24, 40, 48};

// Byte by byte with 8-bit wrap-around; the alpha byte is a's.
uint32_t addColours(uint32_t a, uint32_t b)
{
    uint32_t out = a & 0xFF000000u;
    // 200 + 100 = 300 is stored as 44, with no carry into the next byte. hitTest tells handles
    // apart by colour alone, so the sums have to differ from the axis colours and from one
    // another.
    for (int shift = 0; shift < 24; shift += 8)
        out |= (((a >> shift) + (b >> shift)) & 0xFFu) << shift;
    return out;
}

// Red sits in the lowest byte and alpha in the highest, so 0xFF0000FF is opaque red. The same
// values are compared with the pixel that hitTest reads back.
void setColour(uint32_t c)
{
    glColor4ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF), GLubyte(c >> 24));
}

void greyColour()
{
    glColor4ub(128, 128, 128, 255);
}

void meshFromSoup(Mesh3D& mesh, const TriangleSoup& soup)
{
    mesh.fromTriangleSoup(soup);
    mesh.rebuildTopology(nullptr);
}

// The frames of the handles about the gizmo origin: arrows and tubes lie along Z and are turned
// onto X (+90 degrees about Y) and Y (-90 degrees about X); plates lie in XY and are turned into
// XZ (+90 degrees about X) and YZ (-90 degrees about Y).
void turnArrowOnto(int axis)
{
    if (axis == 0)
        glRotatef(90, 0, 1, 0);
    else if (axis == 1)
        glRotatef(-90, 1, 0, 0);
}

void turnPlateInto(int plane)
{
    if (plane == 1)
        glRotatef(90, 1, 0, 0);
    else if (plane == 2)
        glRotatef(-90, 0, 1, 0);
}

void drawBuffer(const GlMeshBuffer& buffer)
{
    buffer.drawIndexed(buffer.faceBuffer);
}

void lineLoop(const std::vector<Point<3, float>>& ring)
{
    glBegin(GL_LINE_LOOP);
    for (const Point<3, float>& p : ring)
        glVertex3f(p.x, p.y, p.z);
    glEnd();
}

// Left squared to save the root where only comparisons are needed; callers that want a length take
// the root themselves.
float length2(float x, float y)
{
    return x * x + y * y;
}

} // namespace

Transform3D* Transform3D::instance(QObject* parent)
{
    static Transform3D* self = new Transform3D(parent);
    return self;
}

Transform3D::Transform3D(QObject* parent) : Function3D(FUNC_TRANSFORM, FollowSelection, parent)
{
    std::copy(kIdentity, kIdentity + 16, matrix);
    std::copy(kIdentity, kIdentity + 16, ringMatrix);
    const AxisSettings& axes = AxisSettings::instance();
    // A length of zero or less falls back to 100. The gizmo's other sizes follow from L: with 100
    // the plates start at 50, and the rings are made with 150 and the ball with 75.
    const float L = axes.axisLength > 0 ? axes.axisLength : 100.0f;

    TriangleSoup soup;
    makeArrowMesh(soup, 5, L, 4);
    meshFromSoup(arrowMesh, soup);

    const float h = L / 2;
    // An L-shaped strip 5 wide with the first point repeated to close it. With h = 50 it fills x =
    // 50 to 55 and y = 50 to 55, leaving the square next to the axes open.
    const std::vector<Point<2, float>> plate = {{0, h}, {h, h}, {h, 0}, {h + 5, 0}, {h + 5, h + 5}, {0, h + 5}, {0, h}};
    soup.clear();
    gf_extrudeRing(soup, plate, 5);
    gf_capRing(soup, plate, 5, true, true);
    // Half the extrusion depth of 5, to centre the strip on its plane.
    soup.translate({0, 0, -2.5f});
    meshFromSoup(cornerMesh, soup);

    std::vector<Point<2, float>> circle;
    gf_ringPolygon2f(circle, 1.5f * L, 1.5f * L, kRingPoints, false);
    for (const Point<2, float>& p : circle) {
        rings[0].push_back({0, p.x, p.y});
        rings[1].push_back({p.x, 0, p.y});
        rings[2].push_back({p.x, p.y, 0});
    }
    // Stored as (x, 0, y), this circle runs from X towards Z, the opposite sense about its axis
    // from the other two. Reversed, a rising index means the same sense of turn on all three
    // rings, which drawGizmo needs for the sector.
    std::reverse(rings[1].begin(), rings[1].end());

    makeTubeMesh(soup, 1.5f * L, 1.5f * L, 8, 90, 8);
    meshFromSoup(tubeMesh, soup);
    makeSphereMesh(soup, 0.75f * L, 5);
    meshFromSoup(ballMesh, soup);

    colours[HX] = axes.clrX;
    colours[HY] = axes.clrY;
    colours[HZ] = axes.clrZ;
    colours[HXY] = addColours(axes.clrX, axes.clrY);
    colours[HXZ] = addColours(axes.clrX, axes.clrZ);
    colours[HYZ] = addColours(axes.clrY, axes.clrZ);
    colours[HBall] = kWhite;
    // Borrowed from the bench, not owned, and perhaps not uploaded yet; drawGizmo checks that
    // before using it.
    axisArrow = &Bench3D::instance()->arrowBuffer;
}

// Sets the matrix to identity and the pivot to the centre of the selection box: x from 10 to 50
// gives 30. The box is copied under the scene lock because background jobs may change it.
void Transform3D::resetPending()
{
    std::copy(kIdentity, kIdentity + 16, matrix);
    Primitive<3, 2, float> box;
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        box = Layout3D::instance()->selectBox;
    }
    pivot = box.isEmpty() ? Point<3, float>()
                          : Point<3, float>((box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2, (box.z0 + box.z1) / 2);
}

// Takes values from outside the mouse path: v[0] to v[2] are an offset, scale factors or a
// rotation axis, v[3] is an angle in degrees. modeBits replaces flags as a whole, including a
// grabbed handle. Passing false repaints without sending the values back through syncData.
void Transform3D::applyValues(int modeBits, const float v[4])
{
    flags = uint8_t(modeBits);
    values = {v[0], v[1], v[2]};
    ringIndex = 0;
    angle = v[3];
    applyTransform(false);
}

// Starts from identity on each call, so repeated calls during a drag replace the pending change
// instead of adding to it.
void Transform3D::applyTransform(bool notify)
{
    changed = false;
    resetPending();
    switch (mode()) {
    case ModeMove:
        // The threshold decides only the changed flag; the matrix receives smaller offsets too.
        // The pivot moves along so that the gizmo stays with the previewed parts, whereas scaling
        // and turning leave it in place as their fixed point.
        changed = std::fabs(values.x) >= 0.001f || std::fabs(values.y) >= 0.001f || std::fabs(values.z) >= 0.001f;
        gf_translateMatrix(matrix, values);
        pivot = {pivot.x + values.x, pivot.y + values.y, pivot.z + values.z};
        break;
    case ModeScale:
        // A selection with a slice in it is not scaled: the matrix stays identity and no signal
        // goes out.
        if (hasSlice)
            return;
        changed = std::fabs(values.x - 1) >= 0.001f || std::fabs(values.y - 1) >= 0.001f ||
                  std::fabs(values.z - 1) >= 0.001f;
        // Moves the pivot to the origin, scales, and moves it back. With the pivot at x = 30 and a
        // factor of 2, a point at 40 goes to 10, 20 and then 50, while the pivot stays at 30.
        gf_translateMatrix(matrix, {-pivot.x, -pivot.y, -pivot.z});
        gf_scaleMatrix(matrix, values);
        gf_translateMatrix(matrix, pivot);
        break;
    case ModeRotate: {
        // Slices may turn only about +Z, that is with values equal to (0, 0, 1) within 0.001; even
        // (0, 0, -1) is refused.
        if (hasSlice && (std::fabs(values.x) >= 0.001f || std::fabs(values.y) >= 0.001f ||
                         std::fabs(values.z - 1) >= 0.001f))
            return;
        changed = std::fabs(angle) >= 0.001f;
        gf_translateMatrix(matrix, {-pivot.x, -pivot.y, -pivot.z});
        const double r = angle * 0.01745329252;
        // Turns below 0.001 rad, about 0.057 degrees, are left out: 0.05 degrees is 0.00087 rad
        // and adds nothing, and the two translations cancel.
        if (std::fabs(r) >= 0.001) {
            float turn[16];
            gf_rotationMatrix4(turn, values, r);
            gf_multMatrix4(matrix, turn);
        }
        gf_translateMatrix(matrix, pivot);
        break;
    }
    default:
        break;
    }
    if (notify)
        emit syncData();
    else
        emit Layout3D::instance()->updateGL();
}

// Resets the colour mode of the parts before marking the selected ones, so that a former selection
// loses its mark. One slice is enough to set hasSlice for the whole selection. The closing clear()
// gives the new selection neutral values and its own pivot.
void Transform3D::updateParts()
{
    PartsManager::setColorMode(0);
    parts.clear();
    m_partIds.clear();
    hasSlice = false;
    PartsManager::listParts(parts, kTransformable);
    for (Part3D* part : parts) {
        part->colorMode = 3;
        hasSlice = hasSlice || part->dim == DimSlice;
        m_partIds.push_back(part->id);
    }
    clear();
}

bool Transform3D::isMultiSelect()
{
    return true;
}

void Transform3D::activate()
{
    Function3D::activate();
    requestPartsUpdate();
}

// Rebuilds parts from the remembered ids without touching the old pointers, which may refer to
// deleted parts. Ids that are no longer found are forgotten as well.
void Transform3D::dropMissingParts()
{
    parts.clear();
    std::vector<uint16_t> kept;
    // Reached from a deletion's clear while its job may still run.
    std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
    for (uint16_t id : m_partIds) {
        if (Part3D* part = PartsManager::findPart(id)) {
            parts.push_back(part);
            kept.push_back(id);
        }
    }
    m_partIds.swap(kept);
}

void Transform3D::clear()
{
    // Also reached when parts were deleted: the kept addresses may be gone.
    dropMissingParts();
    changed = false;
    // Neutral means 0 for an offset and 1 for a scale factor. Rotation resets only the angle and
    // keeps its axis in values.
    switch (mode()) {
    case ModeMove: values = {0, 0, 0}; break;
    case ModeScale: values = {1, 1, 1}; break;
    case ModeRotate:
        angle = 0;
        ringIndex = 0;
        break;
    default: break;
    }
    resetPending();
    emit syncData();
}

bool Transform3D::isEmpty()
{
    return parts.empty();
}

void Transform3D::execute(bool)
{
    // Nothing pending or nothing selected ends here, so pressLeft and releaseButton can call this
    // without checking first.
    if (gf_isIdentity4(matrix) || parts.empty())
        return;
    // Moving and turning keep volume and area, so only scaling has to discard the stored figures
    // and mark them for a new calculation.
    const bool scaled = mode() == ModeScale;
    Layout3D* layout = Layout3D::instance();
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        for (Part3D* part : parts) {
            part->applyMatrix(matrix);
            if (scaled) {
                part->volumeValue = 0;
                part->areaValue = 0;
                part->volumeDirty = 1;
                part->areaDirty = 1;
            }
        }
    }
    layout->schedule(true, true);
    // Returns the matrix to identity; otherwise the next press or release would apply the same
    // change again.
    clear();
}

// Needs a current OpenGL context, so it is called from the hit test and the drawing rather than
// from the constructor. A vao of 0 means not uploaded yet, which limits the upload to once per
// buffer.
void Transform3D::uploadBuffers()
{
    if (m_arrowBuffer.vao == 0)
        m_arrowBuffer.upload(arrowMesh, true);
    if (m_cornerBuffer.vao == 0)
        m_cornerBuffer.upload(cornerMesh, true);
    if (m_tubeBuffer.vao == 0)
        m_tubeBuffer.upload(tubeMesh, true);
    if (m_ballBuffer.vao == 0)
        m_ballBuffer.upload(ballMesh, true);
}

// With pickColours each handle is painted in its own colour for hitTest to read back; without it,
// handles that are not grabbed are grey.
void Transform3D::drawHandles(bool pickColours)
{
    const uint8_t handle = flags & (HandleX | HandleY | HandleZ);
    // One handle in its own colour or grey, in the frame that turns it onto its axis or plane.
    auto drawHandle = [this](const GlMeshBuffer& buffer, int index, bool coloured, void (*turn)(int), int frame) {
        if (coloured)
            setColour(colours[index]);
        else
            greyColour();
        glPushMatrix();
        turn(frame);
        drawBuffer(buffer);
        glPopMatrix();
    };
    // The exact comparison lights a plate only when both its axes are grabbed together; a single
    // arrow leaves the plates grey.
    auto drawPlates = [&] {
        for (int plane = 0; plane < 3; ++plane)
            drawHandle(m_cornerBuffer, HXY + plane, pickColours || handle == kHandleBits[HXY + plane], turnPlateInto,
                       plane);
    };
    switch (mode()) {
    case ModeMove:
        // In the pick pass the plates go first: where an arrow crosses a plate the arrow wins the
        // depth test anyway.
        if (pickColours)
            drawPlates();
        for (int axis = 0; axis < 3; ++axis)
            drawHandle(m_arrowBuffer, axis, pickColours || handle == kHandleBits[axis], turnArrowOnto, axis);
        if (!pickColours)
            drawPlates();
        break;
    case ModeScale:
        // A bit test instead of the exact match used for moving: an arrow lights up whenever its
        // axis is part of the handle.
        for (int axis = 0; axis < 3; ++axis)
            drawHandle(m_arrowBuffer, axis, pickColours || (handle & kHandleBits[axis]), turnArrowOnto, axis);
        break;
    // drawGizmo draws the rotation handles itself, so the tubes and the ball appear only in the
    // pick pass. They give the thin rings and the space between them something solid to hit.
    case ModeRotate:
        for (int axis = 0; axis < 3; ++axis)
            drawHandle(m_tubeBuffer, axis, true, turnArrowOnto, axis);
        setColour(colours[HBall]);
        drawBuffer(m_ballBuffer);
        break;
    default:
        break;
    }
}

// Draws the handles in pick colours, reads the pixel under the mouse and stores the result in
// flags and ballActive. A miss clears both, so it also serves to remove a highlight.
bool Transform3D::hitTest(CameraGL* camera, const QPoint& pos)
{
    if (parts.empty() || !camera)
        return false;
    uploadBuffers();
    const float s = AxisSettings::instance().markerScale;
    camera->beginPick();
    glEnable(GL_NORMALIZE);
    // The same translation and scale as in draw(). If they differed, the mouse would hit handles
    // away from where they are seen.
    glPushMatrix();
    glTranslatef(pivot.x, pivot.y, pivot.z);
    glScalef(s, s, s);
    drawHandles(true);
    glPopMatrix();
    uint32_t colour = 0;
    const int at[2] = {pos.x(), pos.y()};
    camera->readPixel(colour, at, true);

    ballActive = false;
    uint8_t bits = 0;
    for (int i = 0; i < 7; ++i) {
        if (colour != colours[i])
            continue;
        if (i == HBall)
            ballActive = true;
        else
            bits = kHandleBits[i];
        break;
    }
    // Keeps the mode and replaces the handle bits.
    flags = uint8_t(bits | mode());
    if (mode() == ModeRotate && ballActive) {
        // Turns the ring that lies in XY to face the camera and halves it: 1.5 L becomes 0.75 L,
        // the size given to the ball. The ball has no handle bits, hence the separate return.
        gf_rotateOnto(ringMatrix, {0, 0, 1}, camera->direction, {1, 0, 0});
        gf_scaleMatrix(ringMatrix, {0.5f, 0.5f, 0.5f});
        return true;
    }
    return bits != 0;
}

bool Transform3D::hoverMove(CameraGL* camera, const QPoint& pos)
{
    // The result can be ignored, because hitTest has already stored the handle that the next
    // drawing highlights.
    hitTest(camera, pos);
    return true;
}

bool Transform3D::pressLeft(CameraGL* camera, const QPoint& pos)
{
    if (!hitTest(camera, pos))
        return false;
    // Commits a change still pending, such as typed values, so that the drag starts from identity.
    // execute returns early when nothing is pending, so resetPending follows to refresh the pivot
    // in that case too.
    execute(false);
    pressPos = pos;
    resetPending();
    int p[2];
    camera->project(p, pivot, true);
    pivotPos = QPoint(p[0], p[1]);
    // A press exactly on the pivot would have distance zero, and both the scale ratio and the
    // rotation angle divide by that distance.
    if (pressPos == pivotPos)
        pressPos += QPoint(5, 5);

    const float s = AxisSettings::instance().markerScale;
    if (mode() == ModeMove) {
        const float L = AxisSettings::instance().axisLength * s;
        int o[2];
        camera->project(o, {0, 0, 0}, false);
        const Point<3, float> ends[3] = {{L, 0, 0}, {0, L, 0}, {0, 0, L}};
        // Stores the screen direction of each world axis at the moment of the press. dragLeft
        // measures against these, so the mapping does not shift while the gizmo moves with the
        // parts.
        for (int axis = 0; axis < 3; ++axis) {
            int e[2];
            camera->project(e, ends[axis], false);
            float dx = float(e[0] - o[0]);
            float dy = float(e[1] - o[1]);
            double scale = 1;
            if (gf_normalizeScale(scale, double(length2(dx, dy)), 1.0) == 2) {
                dx = float(dx * scale);
                dy = float(dy * scale);
            }
            axisDirs[axis][0] = dx;
            axisDirs[axis][1] = dy;
        }
        emit syncData();
        return true;
    }
    if (mode() == ModeRotate) {
        if (ballActive)
            return true;
        // Z is the default axis, so the Z branch below only has to choose its ring.
        values = {0, 0, 1};
        const uint8_t handle = flags & (HandleX | HandleY | HandleZ);
        int ring = -1;
        if (handle == HandleX) {
            values = {1, 0, 0};
            ring = 0;
        } else if (handle == HandleY) {
            values = {0, 1, 0};
            ring = 1;
        } else if (handle == HandleZ) {
            ring = 2;
        }
        if (ring < 0) {
            emit syncData();
            return true;
        }
        float frame[16];
        std::copy(kIdentity, kIdentity + 16, frame);
        // Scale, then pivot, then view and projection: the frame in which the ring is drawn.
        // Multiplied once here, it serves all the ring points in the loop.
        gf_scaleMatrix(frame, {s, s, s});
        gf_translateMatrix(frame, pivot);
        float viewFrame[16];
        float full[16];
        gf_matrixProduct4(viewFrame, frame, camera->view);
        gf_matrixProduct4(full, viewFrame, camera->projection);
        float best = -1;
        ringIndex = 0;
        for (size_t i = 0; i < rings[ring].size(); ++i) {
            int q[2];
            camera->projectWith(q, rings[ring][i], full);
            const float d = length2(float(q[0] - pressPos.x()), float(q[1] - pressPos.y()));
            // Squared pixels: the search ends at the first point within 3 pixels, even if a later
            // one is nearer. An offset of (2, 2) gives 8 and is taken, (3, 1) gives 10 and the
            // search goes on. Failing that, the nearest point wins; best = -1 means none seen yet.
            // The index is where drawGizmo starts the sector.
            if (d <= 9) {
                ringIndex = int64_t(i);
                break;
            }
            if (best < 0 || d < best) {
                best = d;
                ringIndex = int64_t(i);
            }
        }
        emit syncData();
        return true;
    }
    emit syncData();
    return true;
}

// Measures the mouse from the press position, not from the previous event, so a drag back to the
// start undoes the change and rounding does not build up.
bool Transform3D::dragLeft(CameraGL* camera, const QPoint& pos)
{
    if (parts.empty())
        return false;
    const uint8_t handle = flags & (HandleX | HandleY | HandleZ);
    if (mode() == ModeMove) {
        float v[3] = {0, 0, 0};
        const float dx = float(pos.x() - pressPos.x());
        const float dy = float(pos.y() - pressPos.y());
        int a = -1;
        int b = -1;
        if (handle == (HandleX | HandleY)) {
            a = 0;
            b = 1;
        } else if (handle == (HandleX | HandleZ)) {
            a = 0;
            b = 2;
        } else if (handle == (HandleY | HandleZ)) {
            a = 1;
            b = 2;
        }
        if (a >= 0) {
            const float* A = axisDirs[a];
            const float* B = axisDirs[b];
            // Splits the mouse move into steps along the two screen directions by Cramer's rule.
            // With A = (1, 0), B = (0.6, -0.8) and a move of (10, -8), det is -0.8, v[a] is 4 and
            // v[b] is 10, and 4A + 10B gives the move back. When the test below fails, both stay
            // 0.
            const float det = A[0] * B[1] - A[1] * B[0];
            // Screen directions (nearly) parallel: the plane is seen edge-on.
            if (std::fabs(det) >= 1e-6f) {
                v[a] = (dx * B[1] - dy * B[0]) / det;
                v[b] = (A[0] * dy - A[1] * dx) / det;
            }
        } else {
            // One axis takes the projection of the move onto its screen direction; movement across
            // the axis adds nothing.
            for (int axis = 0; axis < 3; ++axis) {
                if (handle == kHandleBits[axis])
                    v[axis] = dx * axisDirs[axis][0] + dy * axisDirs[axis][1];
            }
        }
        // One pixel spans distance / 1000 mm; the pan factor scales mouse moves in the view.
        const float pan = GlSettings::instance().move > 0 ? GlSettings::instance().move : 1.0f;
        // With distance 500 and pan 1 a pixel is worth 0.5 mm, so 40 pixels move the parts 20 mm;
        // a pan of 2 halves that.
        const float k = camera->distance * 0.001f / pan;
        values = {v[0] * k, v[1] * k, v[2] * k};
        applyTransform(true);
        return true;
    }
    if (mode() == ModeScale) {
        // The factor is the ratio of the mouse's distances from the pivot: pressed at 80 pixels
        // and now at 120 gives 1.5. It goes to all three axes, whichever arrow was grabbed.
        const float press = std::sqrt(length2(float(pressPos.x() - pivotPos.x()), float(pressPos.y() - pivotPos.y())));
        const float now = std::sqrt(length2(float(pos.x() - pivotPos.x()), float(pos.y() - pivotPos.y())));
        const float f = press > 0 ? now / press : 0.0f;
        // With the mouse on the pivot the factor would be 0 and flatten the parts to a point, so
        // the previous values are kept.
        if (std::fabs(f) >= 0.001f && std::fabs(f - 1) >= 1e-6f)
            values = {f, f, f};
        applyTransform(true);
        return true;
    }
    if (mode() != ModeRotate)
        return true;
    // On the pivot the direction to the mouse is undefined, and wl below would be a zero divisor.
    if (pos == pivotPos)
        return true;
    if (pos == pressPos) {
        angle = 0;
        std::copy(kIdentity, kIdentity + 16, matrix);
        return true;
    }
    if (ballActive) {
        // The ball builds its matrix directly and uses neither values nor angle. Resetting before
        // the slice check leaves a selection with slices at identity.
        resetPending();
        if (hasSlice)
            return true;
        gf_translateMatrix(matrix, {-pivot.x, -pivot.y, -pivot.z});
        changed = pos != pressPos;
        camera->orbitMatrix(matrix, pressPos.x() - pos.x(), pressPos.y() - pos.y(), 0.6);
        gf_translateMatrix(matrix, pivot);
        return true;
    }
    float ux = float(pressPos.x() - pivotPos.x());
    float uy = float(pressPos.y() - pivotPos.y());
    float wx = float(pos.x() - pivotPos.x());
    float wy = float(pos.y() - pivotPos.y());
    const float ul = std::sqrt(length2(ux, uy));
    const float wl = std::sqrt(length2(wx, wy));
    // Rounding can push the quotient slightly past 1, for which acos would return NaN.
    const float cosine = std::max(-1.0f, std::min(1.0f, (ux * wx + uy * wy) / (ul * wl)));
    angle = float(std::fabs(std::acos(cosine)) * 57.2957795129);
    // Half the cross product of the two arms, whose sign tells the sense of the mouse's turn on
    // the screen. Press arm (100, 0) and mouse arm (0, 100) give c = 5000 and 90 degrees: it stays
    // +90 if the axis points along camera->direction and becomes -90 if not. The angle stays
    // within -180 to 180, so a drag past half a turn continues from the other sign.
    const float c = ((pos.y() - pivotPos.y()) * float(pressPos.x() - pivotPos.x()) -
                     (pressPos.y() - pivotPos.y()) * float(pos.x() - pivotPos.x())) /
                    2;
    const bool facing = gf_dot3f(values, camera->direction) > 0;
    if ((c > 0) != facing)
        angle = -angle;
    applyTransform(true);
    return true;
}

bool Transform3D::releaseButton(CameraGL*, const QPoint&)
{
    changed = false;
    if (parts.empty())
        return false;
    // Commits the drag; a click without movement left the matrix at identity and changes nothing.
    execute(false);
    return true;
}

void Transform3D::drawGizmo()
{
    uploadBuffers();
    const uint8_t handle = flags & (HandleX | HandleY | HandleZ);
    if (mode() != ModeRotate) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnable(GL_LIGHTING);
        drawHandles(false);
        return;
    }
    glLineWidth(1);
    // Uses the gizmo's own arrow as long as the bench has not uploaded its buffer.
    const GlMeshBuffer& arrow = axisArrow && axisArrow->vao != 0 ? *axisArrow : m_arrowBuffer;
    int active = -1;
    for (int axis = 0; axis < 3; ++axis) {
        setColour(colours[axis]);
        // The grabbed axis is shown as an arrow here, and its ring follows below in a thicker
        // line; the other axes show thin rings.
        if (handle == kHandleBits[axis]) {
            active = axis;
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            glEnable(GL_LIGHTING);
            glPushMatrix();
            turnArrowOnto(axis);
            drawBuffer(arrow);
            glPopMatrix();
        } else {
            glDisable(GL_LIGHTING);
            lineLoop(rings[axis]);
        }
    }
    glDisable(GL_LIGHTING);
    // Without a grabbed axis there is no sector to draw, only the ball's ring when the ball is
    // hit.
    if (active < 0) {
        if (ballActive) {
            glLineWidth(3);
            setColour(kWhite);
            glPushMatrix();
            glMultMatrixf(ringMatrix);
            lineLoop(rings[2]);
            glPopMatrix();
        }
        glLineWidth(1);
        return;
    }
    const std::vector<Point<3, float>>& ring = rings[active];
    glLineWidth(3);
    setColour(colours[active]);
    lineLoop(ring);
    // Lets the sector lines appear over everything drawn so far.
    glClear(GL_DEPTH_BUFFER_BIT);
    // Ring points lie half a degree apart.
    const int64_t n = int64_t(std::fabs(angle) * 2);
    const int64_t size = int64_t(ring.size());
    glLineWidth(1);
    glColor3ub(240, 240, 240);
    // The double modulo brings negative indices into range too: with 720 points, -3 becomes 717.
    const Point<3, float>& first = ring[size_t(((ringIndex % size) + size) % size)];
    // Below half a degree the sector has no arc point, so only the starting radius is drawn.
    if (n == 0) {
        glBegin(GL_LINES);
        glVertex3f(0, 0, 0);
        glVertex3f(first.x, first.y, first.z);
        glEnd();
        return;
    }
    // Outlines a sector from the centre along the arc and back, walking the ring in the direction
    // of the turn. From index 5 with -10 degrees it takes 20 points: 5 down to 0, then 719 down to
    // 706.
    const int64_t step = angle > 0 ? 1 : -1;
    glBegin(GL_LINE_LOOP);
    glVertex3f(0, 0, 0);
    for (int64_t i = 0; i < n; ++i) {
        const int64_t k = (((ringIndex + step * i) % size) + size) % size;
        glVertex3f(ring[size_t(k)].x, ring[size_t(k)].y, ring[size_t(k)].z);
    }
    glEnd();
}

void Transform3D::draw()
{
    // A job is changing the parts; its commit repaints.
    if (GlSettings::instance().sceneBusy)
        return;
    Layout3D::instance()->drawScene();
    if (parts.empty())
        return;
    const float s = AxisSettings::instance().markerScale;
    // Clearing the depth puts the gizmo in front of the scene; the second clear below puts the
    // previews in front of the gizmo.
    glClear(GL_DEPTH_BUFFER_BIT);
    // The scaling below would otherwise change the length of the normals and with it the
    // brightness of the lit handles.
    glEnable(GL_NORMALIZE);
    glPushMatrix();
    glTranslatef(pivot.x, pivot.y, pivot.z);
    glScalef(s, s, s);
    drawGizmo();
    glPopMatrix();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glClear(GL_DEPTH_BUFFER_BIT);
    const uint32_t colour = PartSettings::instance().pick;
    // The pending matrix goes only into this preview; the parts' own matrices stay unchanged until
    // execute.
    for (Part3D* part : parts)
        part->drawPreview(matrix, colour);
}

} // namespace bvk
