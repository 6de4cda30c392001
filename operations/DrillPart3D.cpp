/*
 * Turns hole dimensions into a closed cutter mesh, poses it on the clicked face and subtracts it
 * from the picked part. Each builder gets a depth from holeDepth, collects a triangle soup and
 * ends in finish, which fills holeMesh and calls placeTool. The picked part is shared through
 * OperationState, while pick, holeMesh and placement belong to this object. placement is derived
 * from the pick, so it has to be recomputed whenever the pick or the body changes. The builders
 * need the part set first, unless an explicit depth is given.
 */
#include "operations/DrillPart3D.h"

#include <GL/glew.h>

#include "external/ClipClipper.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "geometry/PointHelpers.h"
#include "geometry/PrimitiveMeshes.h"
#include "geometry/RingTools.h"
#include "scene/FacePick3D.h"
#include "scene/GlHelpers.h"
#include "scene/Layout3D.h"
#include "scene/Part3D.h"
#include "scene/PartsManager.h"

#include <algorithm>
#include <cmath>

namespace bvk {

namespace {

constexpr double kDegree = 0.01745329252;
constexpr float kSkin = 2.0f; // every body starts this far outside the surface
// A taper that closes before the body's end keeps a tip this wide; a narrower polygon's
// corners merge and the body would open.
constexpr float kMinTip = 0.1f;

bool isSet(float v)
{
    // The sign is ignored: 0.0005 counts as not given, -5 counts as given.
    return std::fabs(v) >= 0.001f;
}

void shiftZ(TriangleSoup& soup, float dz)
{
    soup.translate({0.0f, 0.0f, dz});
}

void appendSoup(TriangleSoup& dst, const TriangleSoup& src)
{
    dst.insert(dst.end(), src.begin(), src.end());
}

void setIdentity(float m[16])
{
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(kIdentity, kIdentity + 16, m);
}

} // namespace

DrillPart3D* DrillPart3D::instance(QObject* parent)
{
    // Only the first call's parent is used; later calls return the same object whatever they pass.
    static DrillPart3D* self = new DrillPart3D(parent);
    return self;
}

DrillPart3D::DrillPart3D(QObject* parent) : Function3D(FUNC_DRILL, FollowClicks, parent) {}

float DrillPart3D::holeDepth(Part3D* part, float diameter, float depth, float angle)
{
    float diagonal = 0.0f;
    if (part && !part->box.isEmpty()) {
        const Primitive<3, 2, float>& b = part->box;
        const double dx = b.x1 - b.x0, dy = b.y1 - b.y0, dz = b.z1 - b.z0;
        // No straight line inside the box is longer than its diagonal, so a hole without a set
        // depth gets through the part in whatever direction it is drilled. A 30 x 40 x 120 box
        // gives 130.
        diagonal = float(std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    if (!isSet(angle))
        return isSet(depth) ? depth : diagonal;
    // The point of the cone lies at radius / tan(angle / 2). Diameter 10 at 90 degrees gives 5 /
    // tan 45 = 5, so a set depth of 20 is cut to 5 while a depth of 3 stays 3.
    const float cone = float((double(diameter) * 0.5) / std::tan(double(angle) * 0.5 * kDegree));
    return std::min(cone, isSet(depth) ? depth : diagonal);
}

void DrillPart3D::makeTaperedBody(TriangleSoup& soup, int sides, float diameter, float height, float angle,
                                  bool capBase)
{
    TriangleSoup body;
    if (!isSet(angle)) {
        makePrismMesh(body, diameter, diameter, height, sides, true, capBase);
    } else {
        // The taper narrows by tan(angle) over the whole height; the cone-limited depth uses the
        // half angle, so a body may reach past its point: keep a tip instead of refusing it.
        const float top = std::max(kMinTip, float(double(diameter) - std::tan(double(angle) * kDegree) * height));
        // Diameter 10, height 20 and angle 10 give a top of about 6.47; at height 60 the sum falls
        // below zero and the tip of 0.1 is used.
        makeFrustumMesh(body, diameter, diameter, top, top, height, sides, true, capBase);
    }
    appendSoup(soup, body);
}

bool DrillPart3D::finish(const TriangleSoup& soup)
{
    // An empty soup is turned away before holeMesh is touched, so the previous body and its
    // placement survive.
    if (soup.empty())
        return false;
    holeMesh.clear();
    holeMesh.fromTriangleSoup(soup);
    holeMesh.computeNormals();
    placeTool(true);
    return true;
}

bool DrillPart3D::finishHeaded(TriangleSoup& soup, int sides, float diameter, float depth, float angle,
                               float headDepth)
{
    // The shaft below the head, open at its top where the head meets it.
    TriangleSoup shaft;
    // The head in soup must end open at z = headDepth + kSkin, with the same sides and the hole's
    // width there, or the rims do not meet. depth has to exceed headDepth, which both callers
    // check with a margin of 0.1.
    makeTaperedBody(shaft, sides, diameter, depth - headDepth, angle, false);
    shiftZ(shaft, headDepth + kSkin);
    appendSoup(soup, shaft);
    // Moves head and shaft together so that z = 0 becomes the surface. With depth 20 and head
    // depth 5 the shaft is 15 long, stands at 7 to 22 and ends up at 5 to 20.
    shiftZ(soup, -kSkin);
    return finish(soup);
}

bool DrillPart3D::makePlainHole(int sides, float diameter, float depth, float angle)
{
    const float e = holeDepth(OperationState::instance().pickedPart, diameter, depth, angle);
    if (!isSet(e))
        return false;
    TriangleSoup soup;
    // The skin is added to the height and then taken off by the shift, so a depth of 20 makes a
    // body 22 high that spans -2 to 20.
    makeTaperedBody(soup, sides, diameter, e + kSkin, angle, true);
    shiftZ(soup, -kSkin);
    return finish(soup);
}

bool DrillPart3D::makeConeHole(int sides, float diameter, float depth, float angle, float headDiameter,
                               float headDepth)
{
    const float h = holeDepth(OperationState::instance().pickedPart, diameter, depth, angle);
    // The head may be at most 0.1 narrower than the hole, and at least 0.1 of shaft must remain
    // below it. h is already limited by the cone: diameter 10 at 90 degrees allows 5, so a head
    // depth of 6 is refused.
    if (!isSet(h) || diameter > headDiameter + 0.1f || h < headDepth + 0.1f)
        return false;
    TriangleSoup soup, part;
    // A straight collar of the head's width fills the skin above the surface, so the cone starts
    // at full width exactly at the surface. It is closed only at its base, because the cone
    // continues from its top.
    makePrismMesh(part, headDiameter, headDiameter, kSkin, sides, false, true);
    appendSoup(soup, part);
    // Open at both ends, since the collar and the shaft close it. part is not cleared in between,
    // so this relies on makeFrustumMesh replacing its contents.
    makeFrustumMesh(part, headDiameter, headDiameter, diameter, diameter, headDepth, sides, false, false);
    shiftZ(part, kSkin);
    appendSoup(soup, part);
    return finishHeaded(soup, sides, diameter, h, angle, headDepth);
}

bool DrillPart3D::makeSunkHole(int sides, float diameter, float depth, float angle, float headDiameter,
                               float headDepth)
{
    const float g = holeDepth(OperationState::instance().pickedPart, diameter, depth, angle);
    if (!isSet(g) || diameter > headDiameter + 0.1f || g < headDepth + 0.1f)
        return false;
    // Without a step the head takes the hole's width, so head and shaft share their rim.
    const float head = headDiameter - diameter < 0.1f ? diameter : headDiameter;
    TriangleSoup soup, part;
    // A head depth of 5 gives a prism 7 high that spans -2 to 5 after the final shift. Its upper
    // end stays open for the shaft to continue from.
    makePrismMesh(part, head, head, headDepth + kSkin, sides, false, true);
    appendSoup(soup, part);
    gf_appendTubeSolid(soup, headDiameter, headDiameter, sides, diameter, diameter, headDepth + kSkin, sides);
    return finishHeaded(soup, sides, diameter, g, angle, headDepth);
}

bool DrillPart3D::makeSlotHole(int sides, float diameter, float depth, float angle, float width, float length)
{
    // Here angle is the direction of the slot, not a taper, so 0 is passed and no cone limits the
    // depth.
    const float f = holeDepth(OperationState::instance().pickedPart, diameter, depth, 0.0f);
    if (!isSet(f))
        return false;
    Path64 circle;
    // The outline is built in whole micrometres, because the clipper works on 64-bit integers; a
    // diameter of 10 gives a radius of 5000.
    const float r = diameter * 0.5f * 1000.0f;
    for (int i = 0; i < sides; ++i) {
        const double t = (6.2831853072 / sides) * i;
        circle.emplace_back(std::llround(std::cos(t) * r), std::llround(std::sin(t) * r));
    }
    const int64_t w = int64_t(int(width * 0.5f * 1000.0f));
    const int64_t l = int64_t(int(length * 1000.0f));
    // The rectangle starts at the circle's centre, so the two overlap and unite into one outline
    // with a square far end. The offset of pi in the rotation makes angle 0 point towards -y.
    Path64 slot{{-w, 0}, {w, 0}, {w, l}, {-w, l}};
    gf_rotatePath64(slot, double(angle) * kDegree - 3.1415926536);
    ClipClipper clipper;
    clipper.addSubject(circle);
    clipper.addSubject(slot);
    Paths64 united;
    if (!clipper.execUnion(united, false) || united.empty() || united.front().size() < 3)
        return false;
    std::vector<Point<2, float>> ring;
    for (const Point64& p : united.front())
        ring.push_back({float(p.x) * 0.001f, float(p.y) * 0.001f});
    const Point<2, float> first = ring.front();
    Point<2, float>& last = ring.back();
    // The ring has to end on exactly its first point. A last point within 0.005 is snapped onto
    // it, so no tiny extra wall appears; otherwise the first point is repeated.
    if (std::fabs(last.x - first.x) <= 0.005f && std::fabs(last.y - first.y) <= 0.005f)
        last = first;
    else
        ring.push_back(first);
    TriangleSoup soup;
    gf_extrudeRing(soup, ring, f + kSkin);
    gf_capRing(soup, ring, f + kSkin, true, true);
    shiftZ(soup, -kSkin);
    return finish(soup);
}

void DrillPart3D::placeTool(bool redraw)
{
    // Starting from identity drops the old pose, so a body without a part or pick stands at the
    // origin.
    setIdentity(placement);
    if (OperationState::instance().pickedPart && !pick.isEmpty(8) && holeMesh.isPresent()) {
        // The body grows along +z, so +z is turned against the outward normal to lead into the
        // part.
        const Point<3, float> down{-pick.normal.x, -pick.normal.y, -pick.normal.z};
        gf_rotateOnto(placement, {0.0f, 0.0f, 1.0f}, down, {1.0f, 0.0f, 0.0f});
        if (isSet(pick.point.x) || isSet(pick.point.y) || isSet(pick.point.z)) {
            // Elements 12 to 14 are the translation of a column-major matrix, the layout
            // glMultMatrixf expects in draw.
            placement[12] = pick.point.x;
            placement[13] = pick.point.y;
            placement[14] = pick.point.z;
        }
    }
    if (redraw)
        emit Layout3D::instance()->updateGL();
}

void DrillPart3D::setOption(bool mid)
{
    isMid = mid;
}

void DrillPart3D::resetData()
{
    // placement may stay stale here, because placeTool rebuilds it from identity for the next
    // body.
    holeMesh.clear();
    pick.reset();
}

bool DrillPart3D::isEmpty()
{
    return !OperationState::instance().pickedPart || pick.isEmpty(8);
}

void DrillPart3D::activate()
{
    Function3D::activate();
    ViewState::instance().facePick = 1;
    setAngle(0.5f);
}

void DrillPart3D::updateFaces(bool)
{
    if (!pick.pick(8, isMid))
        return;
    // The part must be stored before either branch below: holeDepth and placeTool both read it
    // from OperationState. An existing body is only moved to the new face, not rebuilt.
    OperationState::instance().pickedPart = PartsManager::findPart(FacePick3D::instance().part);
    if (!holeMesh.isPresent())
        emit syncData();
    else
        placeTool(false);
}

void DrillPart3D::draw()
{
    Layout3D* layout = Layout3D::instance();
    // While the drill job runs the picked faces may belong to a mesh the job has replaced.
    if (!m_drilling && !isEmpty()) {
        const PartSettings& colours = PartSettings::instance();
        pick.draw(colours.face, 8);
        if (holeMesh.isPresent()) {
            const uint32_t c = colours.tool;
            // The colour holds red in its lowest byte, so 0x0000FF is pure red.
            glColor3ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF));
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            glEnable(GL_LIGHTING);
            glDisable(GL_NORMALIZE);
            glPushMatrix();
            // The vertices stay in the local frame and the matrix supplies the pose, which is why
            // a new click needs no change to the mesh.
            glMultMatrixf(placement);
            gf_glTriangles(holeMesh.vertices, holeMesh.faces);
            glPopMatrix();
        }
    }
    layout->drawScene();
}

void DrillPart3D::execute(bool backup)
{
    if (isEmpty() || !holeMesh.isPresent())
        return;
    // The job reads the body in world coordinates and empties it only when it drilled; the
    // starter returns once the job has ended. A refused drill keeps the body where it was placed.
    // A drilled part's mesh is replaced and the old one freed: the pick, which points into it,
    // is dropped with the body.
    Mesh3D body;
    // The matrix is baked into a copy, because holeMesh must stay local: draw applies placement
    // again if the drill is refused.
    Mesh3D::copyAssign(body, holeMesh);
    body.applyMatrix(placement);
    m_drilling = true;
    Layout3D::instance()->booleanPartWithMesh(OperationState::instance().title, QStringLiteral("hole"),
                                              OperationState::instance().pickedPart, &body, 2, backup);
    m_drilling = false;
    if (!body.isPresent()) {
        holeMesh.clear();
        pick.reset();
        setIdentity(placement);
    }
}

} // namespace bvk
