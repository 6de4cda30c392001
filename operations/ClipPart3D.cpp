/*
 * Cuts a mesh at an axis plane in one of two ways. A capped cut intersects the solid with a box on
 * either side of the plane; an open cut moves the vertices to integer micrometres, swaps the cut
 * axis into z, slices the faces and swaps the halves back. The panel setters fill the planes,
 * position and step that the preview draws. Execute copies those settings into a job, which copies
 * the mesh under the scene lock, cuts it outside the lock and stores the halves that have faces,
 * so setPlane has to run before it.
 */
#include "operations/ClipPart3D.h"

#include <GL/glew.h>

#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"
#include "geometry/CgalMeshConvert.h"
#include "geometry/Contour.h"
#include "geometry/Math3D.h"
#include "geometry/Mesh3D.h"
#include "geometry/SegmentChainer.h"
#include "geometry/TriangleSoup.h"
#include "operations/CapTriangulation.h"
#include "operations/ResultNames.h"
#include "params/SliceCutSettings.h"
#include "params/SliceSection.h"
#include "scene/Layout3D.h"
#include "scene/Part3D.h"

#include <algorithm>
#include <mutex>

namespace bvk {

namespace {

constexpr int kSelectedTopMesh = FilterTopMesh | FilterVisible | FilterSelected;

bool hasSolid(const Mesh3D& mesh)
{
    return mesh.isPresent();
}

// The closed, outward box from lo to hi, in the wrapper.
bool boxWrapper(CgalMesh3D& out, const float lo[3], const float hi[3])
{
    float corners[8][3];
    // Bit k of i chooses hi on axis k: corner 5 (binary 101) is hi x, lo y, hi z. The face table
    // below depends on this numbering for its outward winding.
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k)
            corners[i][k] = (i >> k) & 1 ? hi[k] : lo[k];
    static const unsigned kFaces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                           {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    std::vector<const float*> vertices;
    for (const float* c : corners)
        vertices.push_back(c);
    std::vector<const unsigned*> faces;
    for (const unsigned* f : kFaces)
        faces.push_back(f);
    return out.create(vertices, faces);
}

// Both halves of a solid cut at the float height cut across axis: the solid's intersections
// with a box on either side that reaches past it elsewhere. The booleans round only the
// points the cut makes and check each half as they check every result.
bool capClip(Mesh3D& above, Mesh3D& below, const Mesh3D& mesh, const float m[16], float cut, int axis,
             CgalMesh3D::Fault& fault)
{
    CgalMesh3D solid;
    if (!gf_meshToCgalMesh(mesh, solid, m)) {
        fault = CgalMesh3D::Fault::FirstOperand;
        return false;
    }
    // The world positions serve only to find the bounds for the boxes; the solid itself was
    // already converted under m.
    std::vector<Point<3, float>> world;
    if (m && !gf_isIdentity4(m))
        mesh.transformedPositions(world, m);
    else
        for (const Mesh3D::Vertex& v : mesh.vertices)
            world.push_back(v.position);
    float lo[3] = {1e30f, 1e30f, 1e30f};
    float hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const Point<3, float>& p : world)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], (&p.x)[k]);
            hi[k] = std::max(hi[k], (&p.x)[k]);
        }
    for (int k = 0; k < 3; ++k) {
        // An extent of 200 mm gives a margin of 3 mm. The constant part keeps the margin above
        // zero for a flat extent, so that no box face but the one at the cut lies on the solid.
        const float margin = 1.0f + 0.01f * (hi[k] - lo[k]);
        lo[k] -= margin;
        hi[k] += margin;
    }
    for (Mesh3D* half : {&above, &below}) {
        // A half the plane misses is empty: no part, no failure.
        if (half == &above ? cut >= hi[axis] : cut <= lo[axis])
            continue;
        float boxLo[3] = {lo[0], lo[1], lo[2]};
        float boxHi[3] = {hi[0], hi[1], hi[2]};
        (half == &above ? boxLo : boxHi)[axis] = cut;
        CgalMesh3D box;
        if (!boxWrapper(box, boxLo, boxHi)) {
            fault = CgalMesh3D::Fault::Error;
            return false;
        }
        // Empty is passed over because the bounds are already widened: for a solid from 0 to 10
        // the margin is 1.1, so a cut at 10.5 still makes an upper box, which holds nothing. That
        // is a missed plane, not a failed cut.
        if (!gf_cgalBooleanSolid(solid, box, 1, *half, fault) && fault != CgalMesh3D::Fault::Empty)
            return false;
    }
    // An empty half may have left its own value in fault; it is reset so that callers can tell a
    // plane that missed from a cut that failed.
    fault = CgalMesh3D::Fault::None;
    return hasSolid(above) || hasSolid(below);
}

// The exchange is its own inverse, so it undoes the swap clipMesh made on the integer vertices.
// Face order is left alone, because the two mirrorings cancel out.
void swapAxis(Mesh3D& mesh, int axis)
{
    if (axis == 2)
        return;
    for (Mesh3D::Vertex& v : mesh.vertices) {
        float* p = &v.position.x;
        std::swap(p[axis], p[2]);
    }
}

} // namespace

ClipPart3D::ClipPart3D(QObject* parent) : Function3D(FUNC_CLIP, FollowSelection, parent) {}

ClipPart3D* ClipPart3D::instance(QObject* parent)
{
    static ClipPart3D* object = new ClipPart3D(parent);
    return object;
}

void ClipPart3D::setShowPlane(bool show)
{
    showPlane = show;
    // With keepBoth still set, draw would show the whole part instead of the sectioned one.
    if (!show)
        keepBoth = false;
}

void ClipPart3D::setPlane(int axis, bool enabled, bool reverse, float pos)
{
    if (axis < 0 || axis > 2)
        return;
    SectionPlane& plane = planes[axis];
    plane.on = enabled ? 1 : 0;
    double* e = plane.coefficients;
    e[0] = e[1] = e[2] = 0.0;
    // Axis 2 at 5 mm gives (0, 0, 1, -5), positive above the plane; reversed it is (0, 0, -1, 5),
    // positive below. Execute reads the sign of the axis coefficient to choose the half to keep.
    e[axis] = 1.0;
    e[3] = -double(pos);
    if (reverse)
        for (int i = 0; i < 4; ++i)
            e[i] = -e[i];
    // A disabled plane leaves position alone, so switching off the other axes does not erase the
    // active cut. The other two components are zeroed because position also translates the quad,
    // which must move along the cut axis only.
    if (showPlane && enabled) {
        position[0] = position[1] = position[2] = 0.0f;
        position[axis] = pos;
    }
}

float ClipPart3D::setStep(int value)
{
    // Stored even when no part is picked, since draw passes it on to drawLayers later.
    step = value;
    Part3D* part = OperationState::instance().pickedPart;
    const MeshData3D* entry = part ? part->meshEntry(false) : nullptr;
    if (!entry)
        return 0.0f;
    if (value >= 0)
        return entry->layers.layerZ(0);
    // A negative step names layer -value, and its height is added to the box bottom: step -3 with
    // layer 3 at 0.6 and a bottom at 2.0 returns 2.6.
    return entry->layers.layerZ(-value) + part->box.z0;
}

// Rebuilds the preview quad as well as returning the part's extent along axis, so it has to be
// called again when the axis, the part or showPlane changes.
std::pair<float, float> ClipPart3D::planeRange(int axis)
{
    quad.clear();
    Part3D* part = OperationState::instance().pickedPart;
    if (!part || axis < 0 || axis > 2)
        return {0.0f, 0.0f};
    const Primitive<3, 2, float>& box = part->box;
    const bool empty = box.isEmpty();
    const float lo[3] = {box.x0, box.y0, box.z0};
    const float hi[3] = {box.x1, box.y1, box.z1};
    float centre[3] = {0, 0, 0};
    float half[3] = {0, 0, 0};
    if (!empty)
        for (int i = 0; i < 3; ++i) {
            centre[i] = (lo[i] + hi[i]) * 0.5f;
            // The quad reaches a quarter past the box: an extent from 0 to 40 has centre 20 and
            // half size 25, so the quad runs from -5 to 45.
            half[i] = (hi[i] - lo[i]) * 0.5f * 1.25f;
        }
    if (showPlane) {
        // u and v are the two axes that lie in the plane: 1 and 2 for X, 0 and 2 for Y, 0 and 1
        // for Z. The sign tables walk round the rectangle, as GL_QUADS needs its corners in
        // perimeter order.
        const int u = axis == 0 ? 1 : 0;
        const int v = axis == 2 ? 1 : 2;
        const float su[4] = {-1, 1, 1, -1};
        const float sv[4] = {-1, -1, 1, 1};
        for (int k = 0; k < 4; ++k) {
            float p[3] = {0, 0, 0};
            p[u] = centre[u] + su[k] * half[u];
            p[v] = centre[v] + sv[k] * half[v];
            quad.emplace_back(p[0], p[1], p[2]);
        }
    }
    if (empty)
        return {0.0f, 0.0f};
    return {lo[axis], hi[axis]};
}

std::pair<int, int> ClipPart3D::stepRange()
{
    Part3D* part = OperationState::instance().pickedPart;
    const MeshData3D* entry = part ? part->meshEntry(false) : nullptr;
    // Without layers there are no ids to report, so a fixed range is returned.
    if (!entry || entry->layers.layers.empty())
        return {0, 100};
    int32_t range[2];
    entry->layers.idRange(range);
    return {range[0], range[1]};
}

void ClipPart3D::resetData()
{
    // Planes, position and the panel flags are kept; only the quad depends on the part that was
    // picked.
    quad.clear();
}

void ClipPart3D::updateParts()
{
    clear();
    Part3D* part = PartsManager::firstPart(kSelectedTopMesh);
    if (!part)
        return;
    // With the plane shown a slice part is refused; without it the part is accepted and draw shows
    // its layers, since is3D turns false. On these early returns syncData is not emitted.
    if ((showPlane && part->dim == DimSlice) || !part->meshEntry(false))
        return;
    OperationState::instance().pickedPart = part;
    is3D = part->dim == DimMesh;
    part->colorMode = 4;
    emit syncData(int(part->dim));
}

void ClipPart3D::activate()
{
    Function3D::activate();
    requestPartsUpdate();
}

void ClipPart3D::draw()
{
    Part3D* part = OperationState::instance().pickedPart;
    MeshData3D* entry = part ? part->meshEntry(false) : nullptr;
    if (entry) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnable(GL_LIGHTING);
        if (is3D) {
            const PartSettings& colours = PartSettings::instance();
            if (showPlane && quad.size() == 4) {
                const uint32_t c = colours.tool;
                // The colour is packed with red in the lowest byte: 0x0000FF is pure red.
                glColor3ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF));
                glDisable(GL_RESCALE_NORMAL);
                glPushMatrix();
                glTranslatef(position[0], position[1], position[2]);
                glBegin(GL_QUADS);
                for (const Point<3, float>& p : quad)
                    glVertex3f(p.x, p.y, p.z);
                glEnd();
                glPopMatrix();
            }
            // When both halves are kept nothing is to be hidden, so the part is drawn whole;
            // otherwise the planes cut away the side that is dropped.
            if (keepBoth)
                part->drawColored(colours.pick, part->draw, false);
            else
                entry->drawSectioned(part->trfm, planes);
        } else {
            entry->drawLayers(part->trfm, step);
        }
    }
    // The rest of the scene is drawn even when no part is picked.
    Layout3D::instance()->drawScene();
}

// Reads the panel state here and cuts in a job. With backup the source part stays beside the new
// halves; without it the source is removed, but only after a half was stored.
void ClipPart3D::execute(bool backup)
{
    Part3D* part = OperationState::instance().pickedPart;
    if (!part)
        return;
    // The first enabled plane decides the axis; with none enabled the cut goes across Z.
    int axis = 2;
    for (int i = 0; i < 3; ++i)
        if (planes[i].on) {
            axis = i;
            break;
        }
    const bool upper = planes[axis].coefficients[axis] >= 0.0;
    const float cut = position[axis];
    const bool both = keepBoth;
    const bool cap = fillSection;
    // The job gets the id and plain values, not the part pointer or this object's members, because
    // the part may be gone and the panel changed by the time it runs.
    const uint16_t partId = part->id;
    startJob(
        [partId, axis, upper, cut, both, cap, backup] {
            Layout3D* layout = Layout3D::instance();
            SynchMP* synch = SynchMP::instance();
            Mesh3D source;
            float m[16];
            QString name;
            {
                // The lock covers only the lookup and the copy, so the slow cut does not hold up
                // the scene.
                std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
                Part3D* p = PartsManager::findPart(partId);
                MeshData3D* entry = p ? p->meshEntry(false) : nullptr;
                if (!entry)
                    return false;
                Mesh3D::copyAssign(source, entry->mesh);
                std::copy(p->trfm, p->trfm + 16, m);
                name = gf_joinName(QStringLiteral("clip_"), gf_baseName(p->name));
            }
            // Caps close a section only of a closed, simple surface; anything else is refused
            // before it is cut.
            const bool solid = !cap || gf_meshBoundsVolume(source, m);
            Mesh3D above, below;
            CgalMesh3D::Fault fault = CgalMesh3D::Fault::None;
            // When the solid test fails the cut is skipped, and the refusal is reported just
            // below. Without capping solid is true from the start.
            const bool cutDone = solid && clipMesh(above, below, source, m, cut, axis, cap, &fault);
            if (!solid) {
                synch->sendMessage(tr("零件不是封闭的实体（有开口或自相交），无法裁剪并修补截面"), true);
                return false;
            }
            // Only a capped cut sets fault. A plane that missed the part leaves it at None and
            // ends in the message about no new part further down.
            if (!cutDone && fault != CgalMesh3D::Fault::None) {
                synch->sendMessage(tr("修补截面后的两半不是封闭、无自相交的实体，零件保持不变"), true);
                return false;
            }
            Mesh3D* chosen = upper ? &above : &below;
            Mesh3D* other = upper ? &below : &above;
            bool added = false;
            // An empty half is never stored; with nothing stored the source stays.
            if (cutDone && hasSolid(*chosen))
                added = layout->addPart(*chosen, name, true) != nullptr;
            // addPart stands before the "or" so that it runs even when the first half was already
            // added; the trailing added keeps that earlier success.
            if (cutDone && both && hasSolid(*other))
                added = layout->addPart(*other, name, true) != nullptr || added;
            if (!added) {
                synch->sendMessage(tr("裁剪平面没有切到零件，没有生成新零件"), true);
                return false;
            }
            // By id: the picked part may be cleared on the GUI thread meanwhile.
            if (backup)
                emit layout->partsChanged(true);
            else
                layout->removeParts({int(partId)});
            return true;
        },
        0, false);
}

bool ClipPart3D::clipPart(Mesh3D& above, Mesh3D& below, Part3D* part, float pos, int axis, bool cap)
{
    // Cleared before the part is looked up, so a null part or one without a mesh leaves both
    // halves empty.
    above.clear();
    below.clear();
    Mesh3D source;
    float m[16];
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        MeshData3D* entry = part ? part->meshEntry(false) : nullptr;
        if (!entry)
            return false;
        Mesh3D::copyAssign(source, entry->mesh);
        std::copy(part->trfm, part->trfm + 16, m);
    }
    return clipMesh(above, below, source, m, pos, axis, cap);
}

bool ClipPart3D::clipMesh(Mesh3D& above, Mesh3D& below, const Mesh3D& mesh, const float m[16], float pos, int axis,
                          bool cap, CgalMesh3D::Fault* fault)
{
    above.clear();
    below.clear();
    if (axis < 0 || axis > 2)
        return false;
    if (cap) {
        // At whole micrometres, as the open cut below.
        const float cut = float(int32_t(pos * 1000.0f)) * 0.001f;
        CgalMesh3D::Fault why = CgalMesh3D::Fault::None;
        const bool done = capClip(above, below, mesh, m, cut, axis, why);
        // Written on the capped path only; an open cut leaves the caller's value as it was.
        if (fault)
            *fault = why;
        // The second half can fail after the first is already filled, so both are cleared and no
        // single half is taken for a result.
        if (!done) {
            above.clear();
            below.clear();
        }
        return done;
    }
    std::vector<IntVertex> vertices;
    mesh.verticesToUm(vertices, m, 1000.0f);
    // After the swap the slicing can work at a fixed z: for axis 0 the point (1, 2, 3) becomes (3,
    // 2, 1).
    if (axis != 2)
        for (IntVertex& v : vertices)
            std::swap(v[size_t(axis)], v[2]);
    // Swapping two axes mirrors space: caps oriented in the swapped frame come back inward
    // unless they are reversed here.
    if (!cutMesh(above, below, mesh, vertices, pos, cap, axis != 2))
        return false;
    swapAxis(above, axis);
    swapAxis(below, axis);
    return true;
}

bool ClipPart3D::cutMesh(Mesh3D& above, Mesh3D& below, const Mesh3D& mesh, const std::vector<IntVertex>& vertices,
                         float pos, bool cap, bool flipCaps)
{
    above.clear();
    below.clear();
    // The mesh's faces index into the integer vertices, so there must be at least one for each
    // mesh vertex.
    if (vertices.size() < mesh.vertices.size())
        return false;
    // The cast truncates toward zero: 12.3456 mm becomes 12345 um and -12.3456 mm becomes -12345
    // um.
    const int32_t z = int32_t(pos * 1000.0f);
    SegmentChainer chainer;
    TriangleSoup upper, lower;
    mesh.sliceAt(&chainer.segments, upper, lower, vertices.data(), z);
    // No segments means the plane crossed nothing, so there is no rim to close.
    if (cap && !chainer.segments.empty()) {
        SliceSection defaults;
        defaults.resetDefaults();
        SliceCutOptions options;
        gf_sliceCutOptions(options, defaults);
        // The cap must meet the cut rim at every cut point: no simplification, union or offset,
        // which would drop collinear rim points or move the loops and leave the halves open.
        options.smpl_poly = 0;
        Contour<2, int> contour;
        contour.flag = 0;
        if (chainer.build(contour, mesh, 0, options, z)) {
            std::vector<const std::vector<Point<2, int>>*> rings;
            contour.collectPoints(rings, true);
            std::vector<Primitive<2, 3, int>> caps;
            if (triangulateRings(caps, rings)) {
                // At the rim's own height, so that cap and rim corners weld.
                const float zf = float(z) * 0.001f;
                // The upper half lies above its cap, so its outward normal there is -Z and its
                // caps are flipped; the lower half takes the same triangles facing +Z. flipCaps
                // exchanges the two.
                liftTriangles(upper, caps, zf, !flipCaps);
                liftTriangles(lower, caps, zf, flipCaps);
            }
        }
        contour.reset();
    }
    above.fromTriangleSoup(upper);
    below.fromTriangleSoup(lower);
    chainer.segments.clear();
    chainer.reset();
    // One half with faces is enough, so a plane that misses the mesh can still return true.
    return hasSolid(above) || hasSolid(below);
}

} // namespace bvk
