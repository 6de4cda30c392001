/*
 * Measures what the user picks on the parts: the data of one pick, the wall thickness behind it,
 * the angle or distance between two picks, or a circle from three. A set...Mode call stores its
 * options and goes through beginMode, which selects mode 0, 1 or 2 and the kind of geometry to
 * pick. updateFaces then moves the next pick into the records of that mode and signals which are
 * filled; resultText and draw read those same records. Unset points are marked by a sentinel in x,
 * and the pick kinds 1, 2, 4, 8 and 16 are shared by the picking, text and fitting code.
 */
#include "operations/MeasurePart3D.h"

#include <GL/glew.h>

#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "geometry/Mesh3D.h"
#include "geometry/RayTests.h"
#include "scene/FacePick3D.h"
#include "scene/GlHelpers.h"
#include "scene/Layout3D.h"

#include <algorithm>
#include <cmath>

namespace {

using P3 = bvk::Point<3, float>;

// Stored in x alone to mark a point as unset; y and z then mean nothing.
constexpr float kNone = bvk::PickRecord::kEmpty;

P3 plus(const P3& a, const P3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

P3 times(const P3& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

float length(const P3& a)
{
    return std::sqrt(gf_dot3f(a, a));
}

bool isNone(const P3& p)
{
    // The negated comparison also counts an x that is not a number as unset, which p.x > 1e20f
    // would not.
    return !(p.x <= 1e20f);
}

QString number(double v)
{
    // A value that is not a number is never shown as one.
    if (!std::isfinite(v))
        return QStringLiteral("none");
    // Adding zero turns -0 into 0, and so does rounding to 3 decimals below.
    const QString text = QString::number(v + 0.0, 'f', 3);
    // For example -0.0004 is formatted as "-0.000" and loses its sign here.
    return text == QStringLiteral("-0.000") ? QStringLiteral("0.000") : text;
}

// Moves p onto the plane through a with unit normal n, unless it already lies within 0.001.
void ontoPlane(P3& p, const P3& a, const P3& n)
{
    // Signed distance along n, which is why n must have unit length: for the plane z = 0 and p at
    // z = 2, d is 2 and p drops to z = 0.
    const float d = gf_dot3f(p - a, n);
    if (std::fabs(d) >= 0.001f)
        p = p - times(n, d);
}

// "点" with the point, or "平面" with the plane of a plane pick.
QString pickLine(const bvk::PickRecord& pick, int kind)
{
    if (kind == 8)
        return gf_measureLine(bvk::MeasurePart3D::tr("平面"), gf_measurePlane(pick.normal, pick.point), true);
    return gf_measureLine(bvk::MeasurePart3D::tr("点"), gf_measurePoint(pick.point), true);
}

QString indexedPickLine(const bvk::PickRecord& pick, int kind, int index)
{
    // An edge pick carries its direction in normal, so kind 2 prints that; other kinds are printed
    // as planes.
    if (kind == 2)
        return gf_measureLine(bvk::MeasurePart3D::tr("方向%1").arg(index), gf_measurePoint(pick.normal), true);
    return gf_measureLine(bvk::MeasurePart3D::tr("平面%1").arg(index), gf_measurePlane(pick.normal, pick.point), true);
}

} // namespace

QString gf_measureLine(const QString& label, const QString& value, bool newline)
{
    QString out = label;
    // A one-character label gets a space before the colon, so "点" becomes "点 : " while "WT"
    // becomes "WT: ".
    if (label.size() == 1)
        out += QLatin1Char(' ');
    out += QStringLiteral(": ") + value;
    if (newline)
        out += QLatin1Char('\n');
    return out;
}

QString gf_measurePoint(const bvk::Point<3, float>& p)
{
    return QStringLiteral("(%1, %2, %3)").arg(number(p.x), number(p.y), number(p.z));
}

QString gf_measurePlane(const bvk::Point<3, float>& n, const bvk::Point<3, float>& p)
{
    // The four numbers are a, b, c, d of ax + by + cz + d = 0. A plane facing +Z at height 5 gives
    // (0.000, 0.000, 1.000, -5.000).
    return QStringLiteral("(%1, %2, %3, %4)").arg(number(n.x), number(n.y), number(n.z), number(-gf_dot3f(n, p)));
}

float gf_pointLineDistance3f(const bvk::Point<3, float>& p, const bvk::Point<3, float>& a,
                             const bvk::Point<3, float>& d)
{
    // The cross product's length equals the distance only while d is a unit vector; a direction of
    // length 2 would double the result.
    return length(gf_cross3f(p - a, d));
}

QString gf_pickInfoText(const bvk::PickRecord& pick, int kind)
{
    // The cases below use pick.mesh and pick.faces.front() without checks of their own, so they
    // rely on this test.
    if (pick.isEmpty(kind))
        return QString();
    // Lowest Z of the picked triangles after pick.matrix is applied. Face indices beyond the mesh
    // are skipped, and 0.000 is printed if none remain.
    auto minZLine = [&pick] {
        float z = 0.0f;
        bool any = false;
        for (uint32_t f : pick.faces) {
            if (f >= pick.mesh->faces.size())
                continue;
            bvk::Primitive<3, 3, float> t;
            pick.mesh->faceTriangle(t, f);
            t.transform(pick.matrix);
            for (const P3& v : t.v) {
                // The first corner replaces z outright. Without the flag, the initial 0 would win
                // for a part lying between Z 5 and 8.
                z = any ? std::min(z, v.z) : v.z;
                any = true;
            }
        }
        return gf_measureLine(QStringLiteral("Min-Z"), number(z), false);
    };
    switch (kind) {
    case 1:
        return gf_measureLine(bvk::MeasurePart3D::tr("点"), gf_measurePoint(pick.point), false);
    case 2: {
        const P3 a(pick.edge.x0, pick.edge.y0, pick.edge.z0);
        const P3 b(pick.edge.x1, pick.edge.y1, pick.edge.z1);
        return gf_measureLine(bvk::MeasurePart3D::tr("起点"), gf_measurePoint(a), true)
               + gf_measureLine(bvk::MeasurePart3D::tr("终点"), gf_measurePoint(b), true)
               + gf_measureLine(bvk::MeasurePart3D::tr("方向"), gf_measurePoint(pick.normal), true)
               + gf_measureLine(bvk::MeasurePart3D::tr("长度"), number(length(b - a)), false);
    }
    case 4: {
        QString out;
        // If the index no longer fits the mesh, the three corner lines are left out but the normal
        // is still printed.
        if (pick.faces.front() < pick.mesh->faces.size()) {
            bvk::Primitive<3, 3, float> t;
            pick.mesh->faceTriangle(t, pick.faces.front());
            t.transform(pick.matrix);
            for (int i = 0; i < 3; ++i)
                out += gf_measureLine(bvk::MeasurePart3D::tr("顶点%1").arg(i + 1), gf_measurePoint(t.v[i]), true);
        }
        out += gf_measureLine(bvk::MeasurePart3D::tr("法向量"), gf_measurePoint(pick.normal), true);
        return out + minZLine();
    }
    case 8:
    case 16: {
        QString out;
        // Kind 16 gets the same report as kind 8 but without a normal line.
        if (kind == 8)
            out = gf_measureLine(bvk::MeasurePart3D::tr("法向量"), gf_measurePoint(pick.normal), true);
        out += gf_measureLine(bvk::MeasurePart3D::tr("表面积"), number(pick.area()), true);
        out += gf_measureLine(bvk::MeasurePart3D::tr("三角形数量"), QString::number(pick.faces.size()), true);
        return out + minZLine();
    }
    default:
        return QString();
    }
}

// Casts a ray from the centre of each usable picked face against its normal and keeps the shortest
// hit on an unpicked face. The result is 0 when nothing is hit. Time grows with the picked faces
// times all faces of the mesh.
float gf_wallThickness(const bvk::Mesh3D& mesh, const float matrix[16], const std::vector<uint32_t>& faces)
{
    // Vertices are transformed first, so a scale in the matrix counts towards the measured
    // thickness.
    std::vector<P3> positions(mesh.vertices.size());
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = gf_transformPoint4(matrix, mesh.vertices[i].position);
    const size_t n = mesh.faces.size();
    std::vector<uint8_t> picked(n, 0);
    for (uint32_t f : faces)
        if (f < n)
            picked[f] = 1;
    // No range check here: valid(f) must have returned true before corner is called for f.
    auto corner = [&](size_t f, int k) -> const P3& { return positions[mesh.faces[f].corners[k]]; };
    auto valid = [&](size_t f) {
        for (uint32_t c : mesh.faces[f].corners)
            if (c >= positions.size())
                return false;
        return true;
    };
    // Entries of faces with bad corner indices are not computed; the loops below test valid before
    // they read a normal.
    std::vector<P3> normals(n);
    for (size_t f = 0; f < n; ++f)
        if (valid(f))
            gf_triangleNormal3f(normals[f], corner(f, 0), corner(f, 1), corner(f, 2), true);
    double best = -1.0;
    for (uint32_t f : faces) {
        if (f >= n || !valid(f))
            continue;
        const P3 back = times(normals[f], -1.0f);
        const P3 c = times(plus(plus(corner(f, 0), corner(f, 1)), corner(f, 2)), 0.333333f);
        const double o[3] = {c.x, c.y, c.z};
        const double d[3] = {back.x, back.y, back.z};
        for (size_t g = 0; g < n; ++g) {
            // The far wall must face the way the ray travels, within 60 degrees. Under the top of
            // a plate the ray runs along -Z: the bottom, with normal -Z, gives 1 and is tested,
            // while an upright side gives 0 and is skipped.
            if (picked[g] || !valid(g) || gf_dot3f(back, normals[g]) <= 0.5f)
                continue;
            double k[3][3];
            for (int i = 0; i < 3; ++i) {
                const P3& p = corner(g, i);
                k[i][0] = p.x;
                k[i][1] = p.y;
                k[i][2] = p.z;
            }
            double u = 0, v = 0;
            const double t = gf_rayTriangleIntersect(u, v, o, d, k[0], k[1], k[2]);
            // Hits within 0.005 of the start are dropped, so faces touching the picked one do not
            // count as a wall. A negative best means no hit so far.
            if (t > 0.005 && (best < 0 || t < best))
                best = t;
        }
    }
    return best < 0 ? 0.0f : float(best);
}

namespace bvk {

CircleFit::CircleFit()
{
    std::fill(matrix, matrix + 16, 0.0f);
    matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0f;
}

// Leaves kind untouched, so updateFaces can start the next circle with the same fitting method.
void CircleFit::reset()
{
    p1.reset();
    p2.reset();
    p3.reset();
    centre = {kNone, 0, 0};
}

// Kind 16 takes the centre where the normals of the first two picks meet. Kind 8 uses three points
// flattened onto the plane square to those two normals, and other kinds use the three points as
// picked. On failure the centre is unset and the radius 0; otherwise matrix places the unit
// outline on the circle.
bool CircleFit::compute()
{
    // The outline has radius 1 and is built once; size, tilt and position come from matrix.
    if (outline.empty())
        gf_ellipsePoints2f(outline, 1.0f, 1.0f, 90);
    centre = {kNone, 0, 0};
    P3 a = p1.point, b = p2.point, c = p3.point;
    const P3 na = p1.normal, nb = p2.normal;
    P3 n(0, 0, 1);
    bool found = false;
    if (kind == 16) {
        // Solves a + s * na = b + t * nb for t in a projection onto X and one other axis. With a =
        // (0, 0), na = (1, 0), b = (3, -2), nb = (0, 1), den is -1 and t is 2, which gives (3, 0).
        // A den near zero means the lines look parallel in this projection.
        auto solve = [&](float ay, float by, float nay, float nby, P3& out) {
            const float den = nb.x * nay - na.x * nby;
            if (std::fabs(den) < 0.001f)
                return false;
            const float t = ((a.x - b.x) * nay - (ay - by) * na.x) / den;
            out = plus(b, times(nb, t));
            return true;
        };
        P3 m;
        // XZ is tried when XY fails: normals (1, 0, 0) and (0, 0, 1) give den 0 in XY but -1 in
        // XZ.
        found = solve(a.y, b.y, na.y, nb.y, m) || solve(a.z, b.z, na.z, nb.z, m);
        if (found)
            centre = m;
        n = gf_cross3f(na, nb);
        n.normalize(1.0f);
    } else {
        if (kind == 8) {
            n = gf_cross3f(na, nb);
            n.normalize(1.0f);
            // Picks on a bore may lie at different depths along its axis; moving them into one
            // plane makes them points of a single cross-section. The reference point must follow,
            // or the radius would include the depth difference.
            ontoPlane(b, a, n);
            ontoPlane(c, a, n);
            ontoPlane(reference, a, n);
        } else {
            n = gf_cross3f(b - a, c - a);
            n.normalize(1.0f);
            reference = a;
        }
        P3 m;
        found = gf_barycentric3f(m, a, b, c);
        if (found)
            centre = m;
    }
    // Collinear picks or parallel normals: no circle, and nothing that is not a number.
    if (!found || length(n) < 1e-6f || !std::isfinite(centre.x + centre.y + centre.z)) {
        centre = {kNone, 0, 0};
        radius = 0.0f;
        return false;
    }
    radius = length(centre - reference);
    std::fill(matrix, matrix + 16, 0.0f);
    matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0f;
    if (std::fabs(radius) >= 0.001f && std::fabs(radius - 1.0f) >= 0.001f)
        matrix[0] = matrix[5] = matrix[10] = radius;
    float turn[16];
    // The outline is drawn at z = 0, so its +Z is turned onto the circle's normal. Scale and turn
    // must come before the move, since both act about the origin.
    gf_rotateOnto(turn, P3(0, 0, 1), n, P3(1, 0, 0));
    gf_multMatrix4(matrix, turn);
    if (std::fabs(centre.x) >= 0.001f || std::fabs(centre.y) >= 0.001f || std::fabs(centre.z) >= 0.001f) {
        float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, centre.x, centre.y, centre.z, 1};
        gf_multMatrix4(matrix, move);
    }
    return true;
}

// Kind that the next pick will be read as; in two-pick mode it alternates between kindA and kindB.
int MeasurePart3D::pickKind = 1;

MeasurePart3D* MeasurePart3D::instance(QObject* parent)
{
    // Created on the first call; a parent passed to later calls is ignored.
    static MeasurePart3D* self = new MeasurePart3D(parent);
    return self;
}

MeasurePart3D::MeasurePart3D(QObject* parent) : Function3D(FUNC_MEASURE, FollowSelection | FollowClicks, parent)
{
    circle.centre = {0, 0, 0};
}

// Drops the current hover pick, then sets the view flags for the new kind. Kinds 8 and 16 share
// the face flag, and kind 4 sets none of the three pick flags.
void MeasurePart3D::followPickKind(int kind)
{
    pickKind = kind;
    FacePick3D::instance().clear();
    ViewState& view = ViewState::instance();
    view.multiSelect = 1;
    view.faceEvents = 1;
    view.facePick = (kind == 8 || kind == 16) ? 1 : 0;
    view.pointPick = kind == 1 ? 1 : 0;
    view.edgePick = kind == 2 ? 1 : 0;
}

// An angle of 0 keeps the current setting, which is what setInfoMode relies on.
void MeasurePart3D::beginMode(int newMode, int kind, float angle)
{
    clear();
    mode = newMode;
    if (angle > 0)
        setAngle(angle);
    followPickKind(kind);
    emit Layout3D::instance()->updateGL();
}

void MeasurePart3D::setInfoMode(int kind)
{
    // Information and wall thickness share mode 0; isInfo alone tells them apart.
    isInfo = true;
    beginMode(0, kind, 0.0f);
}

void MeasurePart3D::setThickMode(int kind)
{
    isInfo = false;
    beginMode(0, kind, 0.5f);
}

void MeasurePart3D::setTwoPickMode(int kindOfA, int kindOfB, bool distance)
{
    kindA = kindOfA;
    kindB = kindOfB;
    isDist = distance;
    beginMode(1, kindOfA, 0.5f);
}

void MeasurePart3D::setCircleMode(int kind)
{
    circle.kind = kind;
    // circle.kind keeps the fitting method, while picking uses points for kind 1 and planes for
    // the rest, kind 16 included.
    beginMode(2, kind == 1 ? 1 : 8, 0.5f);
}

void MeasurePart3D::resetData()
{
    single.reset();
    pickA.reset();
    pickB.reset();
    circle.reset();
}

bool MeasurePart3D::isMultiSelect()
{
    return true;
}

// Advances the current measurement by one pick. Once its records are full, the next pick starts a
// new measurement.
void MeasurePart3D::updateFaces(bool isOk)
{
    if (!isOk)
        return;
    Layout3D* layout = Layout3D::instance();
    if (mode == 0) {
        const bool ok = single.pick(pickKind, isInfo);
        if (ok)
            emit layout->updateGL();
        emit syncInfo(ok);
    } else if (mode == 1) {
        const bool setA = !pickA.isEmpty(kindA);
        const bool setB = !pickB.isEmpty(kindB);
        if (setA && !setB) {
            if (pickB.pick(kindB, true)) {
                // The pair is complete, so the view returns to kindA, ready for the pick that
                // opens the next pair.
                followPickKind(kindA);
                emit layout->updateGL();
            }
        } else {
            pickB.reset();
            if (pickA.pick(kindA, true)) {
                followPickKind(kindB);
                emit layout->updateGL();
            }
        }
        emit syncDist(!pickA.isEmpty(kindA), !pickB.isEmpty(kindB));
    } else if (mode == 2) {
        // Read before picking, so that one event fills one record and does not run on into the
        // next step.
        const bool set1 = !isNone(circle.p1.point);
        const bool set2 = !isNone(circle.p2.point);
        const bool set3 = !isNone(circle.p3.point);
        if (set1 && !set2) {
            if (circle.p2.pick(pickKind, true))
                emit layout->updateGL();
        } else if (set1 && set2 && !set3) {
            if (circle.p3.pick(pickKind, true)) {
                circle.compute();
                emit layout->updateGL();
            }
        } else {
            circle.reset();
            if (circle.p1.pick(pickKind, true)) {
                // A corner of the picked triangle serves as the point the radius is measured to.
                // On a faceted round surface the inside of a facet lies nearer the axis than its
                // corners. compute replaces it with the first pick for point circles.
                circle.reference = FacePick3D::instance().triangle.v[0];
                emit layout->updateGL();
            }
        }
        emit syncCirc(!isNone(circle.p1.point), !isNone(circle.p2.point), !isNone(circle.p3.point));
    }
}

// Returns an empty string while the picks needed for the current mode are missing.
QString MeasurePart3D::resultText()
{
    if (mode == 0) {
        if (isInfo)
            return gf_pickInfoText(single, pickKind);
        if (!single.mesh || single.faces.empty())
            return QString();
        return gf_measureLine(QStringLiteral("WT"), number(gf_wallThickness(*single.mesh, single.matrix, single.faces)),
                              false);
    }
    if (mode == 1)
        return twoPickText();
    if (mode == 2) {
        if (!circle.hasCentre()) {
            // Three picks that leave the circle undefined say so rather than show nothing.
            if (isNone(circle.p1.point) || isNone(circle.p2.point) || isNone(circle.p3.point))
                return QString();
            const QString none = QStringLiteral("none");
            return gf_measureLine(tr("圆心"), none, true) + gf_measureLine(tr("半径"), none, false);
        }
        return gf_measureLine(tr("圆心"), gf_measurePoint(circle.centre), true)
               + gf_measureLine(tr("半径"), number(circle.radius), false);
    }
    return QString();
}

QString MeasurePart3D::twoPickText()
{
    if (isNone(pickA.normal) || isNone(pickB.normal))
        return QString();
    const P3 pa = pickA.point, pb = pickB.point, na = pickA.normal, nb = pickB.normal;
    // Rounding can push the product of two unit vectors just past 1, where acos gives no number.
    const float dotAB = std::max(-1.0f, std::min(1.0f, gf_dot3f(na, nb)));
    if (!isDist) {
        QString out = indexedPickLine(pickA, kindA, 1) + indexedPickLine(pickB, kindB, 2);
        P3 axis = gf_cross3f(na, nb);
        axis.normalize(1.0f);
        out += gf_measureLine(tr("叉积"), gf_measurePoint(axis), true);
        // The absolute value ignores which way the directions point, so the angle stays within 0
        // to 90: a product of -0.5 gives 60 degrees.
        double angle = std::acos(std::fabs(double(dotAB))) * 180.0 / M_PI;
        // With one edge and one plane, the angle is wanted to the plane rather than to its normal.
        // An edge along the normal gives 0 above and so 90 here.
        if (kindA != kindB)
            angle = 90.0 - angle;
        return out + gf_measureLine(tr("角度"), number(angle), false);
    }
    QString out = pickLine(pickA, kindA) + pickLine(pickB, kindB);
    out += gf_measureLine(tr("距离"), number(length(pa - pb)), false);
    // The tolerance accepts directions up to about 2.6 degrees apart as parallel.
    const bool parallel = std::fabs(std::fabs(dotAB) - 1.0f) < 0.001f;
    bool has = false;
    double perpendicular = 0.0;
    auto planeTo = [&](const P3& nPlane, const P3& pPlane, const P3& p) {
        return std::fabs(double(gf_dot3f(nPlane, p)) - double(gf_dot3f(nPlane, pPlane)));
    };
    // Reduces each kind to point (1), line (2) or plane (8); any other kind is measured from its
    // point.
    const int a = kindA == 8 ? 8 : (kindA == 2 ? 2 : 1);
    const int b = kindB == 8 ? 8 : (kindB == 2 ? 2 : 1);
    if (a == 1 && b == 2) {
        perpendicular = gf_pointLineDistance3f(pa, pb, nb), has = true;
    } else if (a == 2 && b == 1) {
        perpendicular = gf_pointLineDistance3f(pb, pa, na), has = true;
    } else if (a == 1 && b == 8) {
        perpendicular = planeTo(nb, pb, pa), has = true;
    } else if (a == 8 && b == 1) {
        perpendicular = planeTo(na, pa, pb), has = true;
    } else if (a == 2 && b == 2) {
        if (parallel) {
            perpendicular = gf_pointLineDistance3f(pb, pa, na);
        } else {
            const P3 d = pb - pa;
            const float u = gf_dot3f(na, d), v = dotAB;
            // Closest points of two skew lines, pa + s * na and pb + t * nb. For the X axis and a
            // line along Y through (2, 0, 5), u is 2 and v is 0, so t = 0, s = 2 and the distance
            // is 5. Parallel lines make the divisor zero, hence the separate branch above.
            const float t = (gf_dot3f(nb, d) - u * v) / (v * v - 1.0f);
            const float s = t * v + u;
            perpendicular = length(plus(pa, times(na, s)) - plus(pb, times(nb, t)));
        }
        has = true;
    } else if ((a == 2 && b == 8) || (a == 8 && b == 2)) {
        const P3& nPlane = a == 8 ? na : nb;
        const P3& pPlane = a == 8 ? pa : pb;
        const P3& nLine = a == 8 ? nb : na;
        const P3& pLine = a == 8 ? pb : pa;
        // A line that is not parallel to the plane meets it somewhere, so no perpendicular
        // distance is reported; the same goes for two tilted planes below.
        if (std::fabs(gf_dot3f(nPlane, nLine)) < 0.001f)
            perpendicular = planeTo(nPlane, pPlane, pLine), has = true;
    } else if (a == 8 && b == 8 && parallel) {
        perpendicular = planeTo(nb, pb, pa), has = true;
    }
    if (has && std::isfinite(perpendicular))
        out += QLatin1Char('\n') + gf_measureLine(tr("垂直距离"), number(std::fabs(perpendicular)), false);
    return out;
}

void MeasurePart3D::draw()
{
    Layout3D::instance()->drawScene();
    // Forgets the depth of the scene, so the picks show even where a part would cover them.
    glClear(GL_DEPTH_BUFFER_BIT);
    const PartSettings& colours = PartSettings::instance();
    const uint32_t subj = colours.subj;
    auto toolColour = [&colours] {
        const uint32_t c = colours.tool;
        // Colours are packed with red in the lowest byte.
        glColor3ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF));
    };
    if (mode == 0) {
        single.draw(subj, pickKind);
    } else if (mode == 1) {
        pickA.draw(subj, kindA);
        pickB.draw(subj, kindB);
        if (isDist && !isNone(pickA.point)) {
            const FacePick3D& hover = FacePick3D::instance();
            // Until the second pick is made, the line follows the point under the cursor.
            const P3 end = !isNone(pickB.point) ? pickB.point : hover.hit;
            if (!isNone(end)) {
                // Cleared again so that the line is not hidden by the picks just drawn.
                glClear(GL_DEPTH_BUFFER_BIT);
                glDisable(GL_LIGHTING);
                toolColour();
                glLineWidth(2);
                gf_glLine(pickA.point, end);
            }
        }
    } else if (mode == 2) {
        circle.p1.draw(subj, pickKind);
        circle.p2.draw(subj, pickKind);
        circle.p3.draw(subj, pickKind);
        if (circle.hasCentre()) {
            glDisable(GL_LIGHTING);
            glDisable(GL_NORMALIZE);
            toolColour();
            gf_glPoint(circle.centre);
            glLineWidth(2);
            glPushMatrix();
            // Applies the placement built by compute; the push and pop keep it from affecting what
            // is drawn afterwards.
            glMultMatrixf(circle.matrix);
            glBegin(GL_LINE_LOOP);
            for (const Point<2, float>& p : circle.outline)
                glVertex3f(p.x, p.y, 0.0f);
            glEnd();
            glPopMatrix();
        }
    }
    // Draws the hovered point or edge last, over the finished picks.
    const ViewState& view = ViewState::instance();
    if (view.pointPick)
        FacePick3D::instance().draw(1);
    else if (view.edgePick)
        FacePick3D::instance().draw(2);
}

} // namespace bvk
