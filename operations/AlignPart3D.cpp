/*
 * Builds one matrix that lays a picked face of a part on a reference, previews it and applies it
 * on execute. The mode field steers the flow: updateFaces fills subject in mode 0 and reference in
 * mode 1, while setReference fills reference directly for an axis plane. The picks, the offset and
 * flip meet in updateMatrix, which starts again from identity on each call, so nothing accumulates
 * between edits. Both draw and execute read that matrix and take identity to mean there is nothing
 * to preview or apply.
 */
#include "operations/AlignPart3D.h"

#include <GL/glew.h>

#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "geometry/PrimitiveMeshes.h"
#include "geometry/TriangleSoup.h"
#include "scene/FacePick3D.h"
#include "scene/Layout3D.h"
#include "scene/Part3D.h"

#include <algorithm>
#include <mutex>

namespace bvk {

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Point<3, float> boxCentre(const Primitive<3, 2, float>& b)
{
    // With an empty box the centring shift in updateMatrix becomes zero.
    if (b.isEmpty())
        return {0, 0, 0};
    return {(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, (b.z0 + b.z1) / 2};
}

} // namespace

AlignPart3D* AlignPart3D::instance(QObject* parent)
{
    // Only the call that creates the object uses parent; later calls ignore it.
    static AlignPart3D* self = new AlignPart3D(parent);
    return self;
}

AlignPart3D::AlignPart3D(QObject* parent) : Function3D(FUNC_ALIGN, FollowClicks, parent)
{
    std::copy(kIdentity, kIdentity + 16, matrix);
    TriangleSoup all;
    TriangleSoup sheet;
    // The order X, Y, Z must match setReference, which addresses a plane's triangles as faces 2 *
    // index and 2 * index + 1.
    const Point<3, float> sizes[3] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0.005f}};
    for (const Point<3, float>& s : sizes) {
        makePlaneMesh(sheet, s);
        all.insert(all.end(), sheet.begin(), sheet.end());
    }
    planesMesh.fromTriangleSoup(all);
    planesMesh.computeNormals();
}

void AlignPart3D::resetData()
{
    subject.reset();
    reference.reset();
    std::copy(kIdentity, kIdentity + 16, matrix);
}

void AlignPart3D::activate()
{
    Function3D::activate();
    ViewState::instance().facePick = 1;
    setAngle(0.5f);
    clear();
    mode = 0;
    emit syncData(true, false);
}

void AlignPart3D::setSubject()
{
    clear();
    mode = 0;
    emit syncData(true, false);
}

void AlignPart3D::updateFaces(bool)
{
    OperationState& state = OperationState::instance();
    if (mode == 0) {
        if (!subject.pick(8, true))
            return;
        const FacePick3D& facePick = FacePick3D::instance();
        const Primitive<3, 3, float>& t = facePick.triangle;
        // These two corners give updateMatrix a direction within the face for mode 1.
        subject.edge.x0 = t.v[0].x;
        subject.edge.y0 = t.v[0].y;
        subject.edge.z0 = t.v[0].z;
        subject.edge.x1 = t.v[1].x;
        subject.edge.y1 = t.v[1].y;
        subject.edge.z1 = t.v[1].z;
        state.pickedPart = PartsManager::findPart(facePick.part);
        if (Part3D* part = state.pickedPart) {
            const Primitive<3, 2, float>& b = part->box;
            // The plane is drawn a quarter larger than the part's longest side: a 40 by 20 by 10
            // box gives 50.
            planeScale = b.isEmpty() ? 0.0f : 1.25f * std::max({b.x1 - b.x0, b.y1 - b.y0, b.z1 - b.z0});
            emit syncData(true, true);
        }
    } else if (mode == 1) {
        if (reference.pick(8, true)) {
            emit syncData(false, true);
            updateMatrix(false);
        }
    }
}

void AlignPart3D::setReference(int index)
{
    reference.reset();
    showPlanes = true;
    if (index == 3) {
        mode = 1;
        showPlanes = false;
        emit syncData(false, false);
        // The reference was just reset, so this drops the old alignment until a face is picked.
        updateMatrix(true);
        return;
    }
    if (index < 0 || index > 2)
        return;
    // Index 1, for example, gives mode 3, normal (0, 1, 0) and faces 2 and 3.
    mode = index + 2;
    reference.mesh = &planesMesh;
    reference.normal = {index == 0 ? 1.0f : 0.0f, index == 1 ? 1.0f : 0.0f, index == 2 ? 1.0f : 0.0f};
    reference.point = {0, 0, 0};
    reference.faces = {uint32_t(2 * index), uint32_t(2 * index + 1)};
    emit syncData(false, true);
    updateMatrix(true);
}

void AlignPart3D::setOffset(float value, bool flipped)
{
    offset = value;
    flip = flipped;
    updateMatrix(true);
}

void AlignPart3D::updateMatrix(bool redraw)
{
    std::copy(kIdentity, kIdentity + 16, matrix);
    Part3D* part = OperationState::instance().pickedPart;
    if (!reference.isEmpty(8) && !subject.isEmpty(8) && part) {
        const Point<3, float> c = boxCentre(part->box);
        gf_translateMatrix(matrix, {-c.x, -c.y, -c.z});
        // For an axis plane h is perpendicular to the reference normal: X for the Z plane (mode
        // 4), Z for the other two.
        Point<3, float> h(1, 0, 0);
        if (mode == 1) {
            h = Point<3, float>(subject.edge.x1, subject.edge.y1, subject.edge.z1) -
                Point<3, float>(subject.edge.x0, subject.edge.y0, subject.edge.z0);
            h.normalize(1.0f);
        } else if (mode == 2 || mode == 3) {
            h = {0, 0, 1};
        }
        const Point<3, float>& r = reference.normal;
        // Flip reverses only the direction the face is turned to; the offset below still runs
        // along the unflipped r.
        const Point<3, float> n = flip ? Point<3, float>(-r.x, -r.y, -r.z) : r;
        float turn[16];
        gf_multMatrix4(matrix, gf_rotateOnto(turn, subject.normal, n, h));
        const Point<3, float> moved = gf_transformPoint4(matrix, subject.point);
        // The shift depends on where the rotation left the subject point, so it comes last. With
        // offset 2, r (0, 0, 1), the reference at the origin and moved (3, 4, -5), it is (-3, -4,
        // 7), and the point lands at (0, 0, 2).
        gf_translateMatrix(matrix, {offset * r.x - moved.x + reference.point.x, offset * r.y - moved.y + reference.point.y,
                                    offset * r.z - moved.z + reference.point.z});
    }
    if (redraw)
        emit Layout3D::instance()->updateGL();
}

void AlignPart3D::draw()
{
    Layout3D* layout = Layout3D::instance();
    layout->drawScene();
    const PartSettings& colours = PartSettings::instance();
    Part3D* part = OperationState::instance().pickedPart;
    subject.draw(colours.subj, 8);
    if (showPlanes && !reference.isEmpty(8)) {
        const float s[16] = {planeScale, 0, 0, 0, 0, planeScale, 0, 0, 0, 0, planeScale, 0, 0, 0, 0, 1};
        // The scale goes into a copy, so the stored reference keeps its own matrix.
        PickRecord plane = reference;
        std::copy(s, s + 16, plane.matrix);
        plane.draw(colours.tool, 8);
    } else {
        reference.draw(colours.tool, 8);
    }
    if (part && !gf_isIdentity4(matrix))
        part->drawPreview(matrix, colours.dump);
}

void AlignPart3D::execute(bool)
{
    Part3D* part = OperationState::instance().pickedPart;
    if (!part || gf_isIdentity4(matrix))
        return;
    {
        // The part's sub-parts (its supports) move with it.
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        PartsManager::transformPart(part->id, matrix);
    }
    Layout3D::instance()->schedule(true, true);
    clear();
}

} // namespace bvk
