#include "operations/LabelPart3D.h"

#include <GL/glew.h>

#include "external/cgal/CgalMesh3D.h"
#include "foundation/TaskRunners.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/CgalMeshConvert.h"
#include "geometry/Math3D.h"
#include "geometry/RayTests.h"
#include "geometry/TextMeshes.h"
#include "scene/CameraGL.h"
#include "scene/GlMeshBuffer.h"
#include "scene/Layout3D.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"

#include <QKeyEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <list>
#include <map>
#include <mutex>

namespace bvk {

namespace {

using SceneGuard = std::lock_guard<std::recursive_mutex>;

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr double kPi = 3.1415926535897932;

void setIdentity(float m[16])
{
    std::copy(kIdentity, kIdentity + 16, m);
}

// Direction d under the rotation part of m.
Point<3, float> turned(const float m[16], const Point<3, float>& d)
{
    return {m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z,
            m[2] * d.x + m[6] * d.y + m[10] * d.z};
}

void translation(float m[16], const Point<3, float>& t)
{
    setIdentity(m);
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
}

Point<3, float> plus(const Point<3, float>& a, const Point<3, float>& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Point<3, float> times(const Point<3, float>& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

bool nearPoint(const Point<3, float>& a, const Point<3, float>& b)
{
    return std::fabs(a.x - b.x) < 0.005f && std::fabs(a.y - b.y) < 0.005f && std::fabs(a.z - b.z) < 0.005f;
}

void addMoved(TriangleSoup& soup, const Primitive<3, 3, float>& t, const Point<3, float>& by, bool reversed)
{
    Primitive<3, 3, float> out;
    for (int k = 0; k < 3; ++k)
        out.v[reversed ? 2 - k : k] = plus(t.v[k], by);
    soup.push_back(out);
}

// Outward as the booleans want it. Whether it bounds a volume the boolean checks itself; the
// check is asked again only to say why a boolean failed.
bool toWrapper(Mesh3D& mesh, CgalMesh3D& wrapper)
{
    if (!mesh.isPresent())
        return false;
    if (mesh.signedVolume() < 0)
        mesh.flipFaces();
    return gf_meshToCgalMesh(mesh, wrapper, nullptr);
}

// Whether every piece of the placed text (world coordinates) reaches into the part: the patch
// surface passes, along the normal, above some point of the piece's bottom within its height.
// A piece that stands clear of a curved or bent patch would print as a loose bit.
bool textRestsOnPatch(const Mesh3D& text, const TriangleSoup& patch, const Point<3, float>& normal, float height)
{
    Mesh3D linked;
    Mesh3D::copyAssign(linked, text);
    linked.rebuildTopology(nullptr);
    std::list<TriangleSoup> pieces;
    linked.splitShells(pieces, nullptr);
    const double d[3] = {normal.x, normal.y, normal.z};
    for (const TriangleSoup& piece : pieces) {
        float bottom = 1e30f;
        for (const Primitive<3, 3, float>& t : piece)
            for (const Point<3, float>& p : t.v)
                bottom = std::min(bottom, gf_dot3f(normal, p));
        bool rests = false;
        for (const Primitive<3, 3, float>& t : piece) {
            for (const Point<3, float>& p : t.v) {
                // Corners of the piece's bottom cap only.
                if (rests || gf_dot3f(normal, p) > bottom + 0.01f * height)
                    continue;
                const double o[3] = {p.x, p.y, p.z};
                for (const Primitive<3, 3, float>& f : patch) {
                    const double k0[3] = {f.v[0].x, f.v[0].y, f.v[0].z};
                    const double k1[3] = {f.v[1].x, f.v[1].y, f.v[1].z};
                    const double k2[3] = {f.v[2].x, f.v[2].y, f.v[2].z};
                    double u = 0, v = 0;
                    const double at = gf_rayTriangleIntersect(u, v, o, d, k0, k1, k2);
                    if (at > 0 && at < height) {
                        rests = true;
                        break;
                    }
                }
            }
        }
        if (!rests)
            return false;
    }
    return true;
}

// The slab around the patch: its faces moved depth along the normal both ways, closed by walls
// along its border. Where the patch's faces around a corner form several fans (its border passes
// that corner more than once), each fan gets its own copy of the corner, moved a little into the
// fan, so that the slab is a manifold solid instead of meeting itself along an edge; it only
// loses slivers at such corners.
// Pieces of the mesh that share no vertex with each other.
size_t pieceCount(const Mesh3D& mesh)
{
    std::vector<uint32_t> root(mesh.vertices.size());
    for (uint32_t v = 0; v < root.size(); ++v)
        root[v] = v;
    const auto find = [&root](uint32_t v) {
        while (root[v] != v)
            v = root[v] = root[root[v]];
        return v;
    };
    for (const Mesh3D::Face& f : mesh.faces)
        for (int k = 1; k < 3; ++k)
            if (f.corners[0] < root.size() && f.corners[k] < root.size())
                root[find(f.corners[k])] = find(f.corners[0]);
    std::vector<uint8_t> used(root.size(), 0);
    for (const Mesh3D::Face& f : mesh.faces)
        if (f.corners[0] < root.size())
            used[find(f.corners[0])] = 1;
    return size_t(std::count(used.begin(), used.end(), uint8_t(1)));
}

void addSlab(TriangleSoup& slab, const TriangleSoup& patch, const Point<3, float>& normal, float depth)
{
    const size_t count = patch.size();
    // Corners by position: the patch is sewn to itself by coordinates.
    std::map<std::array<float, 3>, uint32_t> ids;
    std::vector<std::array<uint32_t, 3>> corner(count);
    std::vector<bool> flat(count, false);
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> edgeFace;
    for (size_t f = 0; f < count; ++f) {
        for (int k = 0; k < 3; ++k) {
            const Point<3, float>& p = patch[f].v[k];
            corner[f][k] = ids.emplace(std::array<float, 3>{p.x, p.y, p.z}, uint32_t(ids.size())).first->second;
        }
        flat[f] = corner[f][0] == corner[f][1] || corner[f][1] == corner[f][2] || corner[f][2] == corner[f][0];
        if (!flat[f])
            for (int k = 0; k < 3; ++k)
                edgeFace[{corner[f][k], corner[f][(k + 1) % 3]}] = uint32_t(f);
    }
    // Fans: the face corners (3 f + k) at one point, joined across the patch's inner edges.
    std::vector<uint32_t> fan(3 * count);
    for (size_t i = 0; i < fan.size(); ++i)
        fan[i] = uint32_t(i);
    auto root = [&fan](uint32_t i) {
        while (fan[i] != i)
            i = fan[i] = fan[fan[i]];
        return i;
    };
    auto slot = [&corner](uint32_t f, uint32_t id) {
        int k = 0;
        while (k < 2 && corner[f][k] != id)
            ++k;
        return 3 * f + uint32_t(k);
    };
    // Border edges a -> b as face corner slots.
    std::vector<std::pair<uint32_t, uint32_t>> border;
    for (size_t f = 0; f < count; ++f) {
        if (flat[f])
            continue;
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = corner[f][k];
            const uint32_t b = corner[f][(k + 1) % 3];
            const auto twin = edgeFace.find({b, a});
            if (twin == edgeFace.end()) {
                border.push_back({uint32_t(3 * f + k), uint32_t(3 * f + (k + 1) % 3)});
                continue;
            }
            fan[root(uint32_t(3 * f + k))] = root(slot(twin->second, a));
            fan[root(uint32_t(3 * f + (k + 1) % 3))] = root(slot(twin->second, b));
        }
    }
    // Fans per corner, and each fan's border edge leaving and entering it.
    std::map<uint32_t, std::vector<uint32_t>> fansAt;
    for (size_t i = 0; i < fan.size(); ++i) {
        if (flat[i / 3] || root(uint32_t(i)) != i)
            continue;
        fansAt[corner[i / 3][i % 3]].push_back(uint32_t(i));
    }
    auto at = [&patch](uint32_t s) { return patch[s / 3].v[s % 3]; };
    std::map<uint32_t, Point<3, float>> leaving, entering;
    for (const auto& e : border) {
        leaving[root(e.first)] = at(e.second);
        entering[root(e.second)] = at(e.first);
    }
    // Each fan's copy of a shared corner moves along the middle of the fan's angle, by a quarter
    // of the least height of its faces over the corner and at most a tenth of the depth.
    std::map<uint32_t, Point<3, float>> moved;
    for (const auto& entry : fansAt) {
        if (entry.second.size() < 2)
            continue;
        std::map<uint32_t, double> height;
        for (size_t f = 0; f < count; ++f) {
            if (flat[f])
                continue;
            for (int k = 0; k < 3; ++k) {
                if (corner[f][k] != entry.first)
                    continue;
                const Point<3, float>& v = patch[f].v[k];
                const Point<3, float>& p = patch[f].v[(k + 1) % 3];
                const Point<3, float>& q = patch[f].v[(k + 2) % 3];
                const Point<3, float> c = gf_cross3f(p - v, q - v);
                const double base = std::sqrt(double(gf_dot3f(q - p, q - p)));
                const double h = base > 0 ? std::sqrt(double(gf_dot3f(c, c))) / base : 0.0;
                const uint32_t r = root(uint32_t(3 * f + k));
                const auto known = height.find(r);
                height[r] = known == height.end() ? h : std::min(known->second, h);
            }
        }
        for (const uint32_t r : entry.second) {
            const auto out = leaving.find(r);
            const auto in = entering.find(r);
            if (out == leaving.end() || in == entering.end())
                continue;
            const Point<3, float> v = at(r);
            // Both edges flattened onto the plane across the normal.
            Point<3, float> e1 = out->second - v;
            Point<3, float> e2 = in->second - v;
            e1 = e1 - times(normal, gf_dot3f(e1, normal));
            e2 = e2 - times(normal, gf_dot3f(e2, normal));
            const double l1 = std::sqrt(double(gf_dot3f(e1, e1)));
            if (l1 <= 0 || gf_dot3f(e2, e2) <= 0)
                continue;
            e1 = times(e1, float(1.0 / l1));
            const Point<3, float> side = gf_cross3f(normal, e1);
            // The fan turns counter-clockwise about the normal from the leaving to the entering edge.
            double angle = std::atan2(double(gf_dot3f(side, e2)), double(gf_dot3f(e1, e2)));
            if (angle <= 0)
                angle += 2 * kPi;
            const double step = std::min(0.25 * height[r], 0.1 * double(depth));
            const Point<3, float> d = plus(times(e1, float(std::cos(angle / 2))), times(side, float(std::sin(angle / 2))));
            moved[r] = plus(v, times(d, float(step)));
        }
    }
    auto position = [&](uint32_t s) {
        const auto m = moved.find(root(s));
        return m == moved.end() ? at(s) : m->second;
    };

    const Point<3, float> o = times(normal, depth);
    const Point<3, float> minusO = times(normal, -depth);
    for (size_t f = 0; f < count; ++f) {
        if (flat[f])
            continue;
        Primitive<3, 3, float> t;
        for (int k = 0; k < 3; ++k)
            t.v[k] = position(uint32_t(3 * f + k));
        addMoved(slab, t, o, false);
        addMoved(slab, t, minusO, true);
    }
    for (const auto& e : border) {
        const Point<3, float> q0 = position(e.first);
        const Point<3, float> q1 = position(e.second);
        Primitive<3, 3, float> wall;
        wall.v[0] = plus(q1, o);
        wall.v[1] = plus(q0, o);
        wall.v[2] = plus(q1, minusO);
        slab.push_back(wall);
        wall.v[0] = plus(q0, o);
        wall.v[1] = plus(q0, minusO);
        wall.v[2] = plus(q1, minusO);
        slab.push_back(wall);
    }
}

} // namespace

LabelRecord::LabelRecord()
{
    setIdentity(placement);
    setIdentity(camera);
    setIdentity(rotation);
}

void LabelRecord::fit(Part3D* owner, bool sunken, float depth)
{
    part = owner;
    MeshData3D* entry = part ? part->meshEntry(false) : nullptr;
    if (!entry)
        return;
    Primitive<3, 2, float> box;
    gf_facesBoxAndNormal(box, normal, entry->mesh, part->trfm, faces);
    if (!sunken) {
        thickness = depth;
        return;
    }
    std::vector<Point<3, float>> corners;
    gf_boxCorners(corners, box);
    float lo = 1e30f;
    float hi = -1e30f;
    for (const Point<3, float>& c : corners) {
        const float d = gf_dot3f(normal, c);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    thickness = corners.empty() ? 2 * depth : hi - lo + 2 * depth;
}

void LabelRecord::orient(const Point<3, float>& up, const Point<3, float>& side)
{
    const Point<3, float> u = turned(rotation, {0, 1, 0});
    int best = 0;
    float bestLength = 2.0f;
    Point<3, float> bestV = u;
    for (int k = 0; k < 180; k += 3) {
        float turn[16];
        gf_rotationMatrix4(turn, normal, k * kPi / 180.0);
        const Point<3, float> v = turned(turn, u);
        const float l = std::fabs(gf_dot3f(v, side));
        if (l < 0.01f) {
            best = k;
            bestV = v;
            break;
        }
        if (l < bestLength) {
            bestLength = l;
            best = k;
            bestV = v;
        }
    }
    const int angle = gf_dot3f(bestV, up) >= 0 ? best : best - 180;
    const double radians = angle * kPi / 180.0;
    if (std::fabs(radians) < 0.001)
        return;
    float turn[16];
    gf_rotationMatrix4(turn, normal, radians);
    gf_multMatrix4(rotation, turn);
}

void LabelRecord::place(float zScale, bool repaint)
{
    setIdentity(placement);
    const Mesh3D& mesh = LabelPart3D::labelMesh();
    if (!mesh.isPresent())
        return;
    float moved[16];
    translation(moved, hit);
    // atHit := T(hit) x rotation; m := camera x atHit.
    float atHit[16];
    gf_matrixProduct4(atHit, rotation, moved);
    float m[16];
    gf_matrixProduct4(m, atHit, camera);
    std::vector<Point<3, float>> corners;
    gf_boxCorners(corners, mesh.box);
    int minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    for (const Point<3, float>& c : corners) {
        float p[4] = {c.x, c.y, c.z, 1};
        gf_transformPoint4(p, m);
        int px = 0;
        int py = 0;
        if (std::fabs(p[3]) >= 1e-6f) {
            px = int((0.5f * p[0] / p[3] + 0.5f) * float(viewport[2]) + float(viewport[0]));
            py = int((0.5f * p[1] / p[3] + 0.5f) * float(viewport[3]) + float(viewport[1]));
        }
        minX = std::min(minX, px);
        maxX = std::max(maxX, px);
        minY = std::min(minY, py);
        maxY = std::max(maxY, py);
    }
    // A span of no pixels cannot limit the scale.
    const float sx = maxX > minX ? float(rectWidth) / float(maxX - minX) : 1e30f;
    const float sy = maxY > minY ? float(rectHeight) / float(maxY - minY) : 1e30f;
    float s = 0.8f * std::min(sx, sy);
    if (s > 1e29f)
        s = 1.0f;
    float scale[16];
    setIdentity(scale);
    scale[0] = s;
    scale[5] = s;
    scale[10] = zScale;
    gf_matrixProduct4(placement, scale, atHit);
    if (repaint)
        emit Layout3D::instance()->updateGL();
}

bool LabelRecord::apply(Mesh3D& out, bool sunken, float depth, QString* failure)
{
    Mesh3D::copyAssign(out, LabelPart3D::labelMesh());
    if (!part || faces.empty() || !out.isPresent())
        return false;
    place(thickness, false);
    if (!gf_isIdentity4(placement)) {
        for (Mesh3D::Vertex& v : out.vertices)
            v.position = gf_transformPoint4(placement, v.position);
        out.updateBox();
    }
    // Every failing step says why: a part left as it was must not pass for labelled.
    auto fail = [failure](const QString& what) {
        if (failure)
            *failure = what;
        return false;
    };
    SceneGuard scene(Layout3D::sceneLock());
    MeshData3D* entry = part->meshEntry(false);
    if (!entry)
        return false;
    const Mesh3D& partMesh = entry->mesh;
    TriangleSoup patch;
    partMesh.copyFaces(patch, faces, part->trfm, false);
    if (!sunken) {
        // The text spans the thickness on both sides of the hit point.
        if (!textRestsOnPatch(out, patch, normal, 2 * thickness))
            return fail(QObject::tr("部分文字没有贴在所选面片上（会悬空）"));
        Mesh3D world;
        CgalMesh3D body;
        if (!part->worldMesh(world, true))
            return false;
        // A part that is no solid has no union: the text is joined to it as it is.
        if (!gf_meshToCgalMesh(world, body, nullptr) || !body.boundsVolume())
            return part->worldMesh(out, false);
        // A solid part and its text become one solid, so that later cuts and drills take it.
        CgalMesh3D text;
        Mesh3D united;
        CgalMesh3D::Fault fault = CgalMesh3D::Fault::Error;
        if (!toWrapper(out, text) || !gf_cgalBooleanSolid(body, text, 0, united, fault))
            return fail(fault == CgalMesh3D::Fault::SecondOperand ? QObject::tr("标签不是封闭的实体")
                                                                  : QObject::tr("凸起的文字无法与零件合并成一个实体"));
        Mesh3D::copyAssign(out, united);
        out.updateBox();
        return true;
    }

    // The text within depth of the patch: the slab around the patch cuts it out.
    TriangleSoup slabSoup;
    addSlab(slabSoup, patch, normal, depth);
    Mesh3D slab;
    slab.fromTriangleSoup(slabSoup);
    // Every boolean of the chain is checked: a failed step must not leave the placed text (or
    // half a result) to replace the patch.
    CgalMesh3D slabWrapper;
    CgalMesh3D text;
    if (!toWrapper(out, text))
        return fail(QObject::tr("标签不是封闭的实体"));
    const bool slabReady = toWrapper(slab, slabWrapper);
    CgalMesh3D clipped;
    if (!slabReady || !slabWrapper.execIntersection(clipped, text)) {
        if (!text.boundsVolume())
            return fail(QObject::tr("标签不是封闭的实体"));
        if (!slabReady || !slabWrapper.boundsVolume())
            return fail(QObject::tr("所选面片无法围成封闭的实体"));
        return fail(QObject::tr("标签没有落在所选面片上"));
    }
    if (clipped.empty())
        return fail(QObject::tr("标签没有落在所选面片上"));

    // A solid part loses the clipped text by a boolean: sound wherever the patch's faces meet.
    Mesh3D world;
    CgalMesh3D body;
    if (part->worldMesh(world, true) && gf_meshToCgalMesh(world, body, nullptr) && body.boundsVolume()) {
        Mesh3D cut;
        CgalMesh3D::Fault fault = CgalMesh3D::Fault::Error;
        // In float first, where it stays a solid: the cut then meets the part's faces at fewer
        // points so close together that they round onto one another.
        gf_cgalRoundSolid(clipped);
        if (!gf_cgalBooleanSolid(body, clipped, 2, cut, fault))
            return fail(fault == CgalMesh3D::Fault::Touching ? QObject::tr("文字只在点或边上碰到零件，没有刻进零件")
                        : fault == CgalMesh3D::Fault::Rounding
                            ? QObject::tr("刻字后的零件存为单精度后不再是封闭、无自相交的实体")
                            : QObject::tr("刻字的布尔运算失败"));
        // Text that reaches nowhere into the part takes nothing away.
        const double before = world.volume(nullptr, false);
        if (!(before - cut.volume(nullptr, false) > 1e-9 * std::fabs(before)))
            return fail(QObject::tr("没有文字刻进零件：文字没有到达所选面片下的零件"));
        // Deeper than the wall under it, the text cuts through: the enclosed middles of letters
        // come loose, or the part falls apart.
        if (pieceCount(cut) > pieceCount(world))
            return fail(QObject::tr("刻字深度超过了文字下方的壁厚，会把零件刻穿，请减小刻字深度"));
        Mesh3D::copyAssign(out, cut);
        out.updateBox();
        return true;
    }

    // A part that is no solid has the patch replaced: the patch fanned to a far point, minus the
    // clipped text, sewn back by coordinates.
    const Point<3, float> far = hit - times(normal, 999.9f);
    LoopList boundary;
    partMesh.selectFacesFromList(boundary, faces, part->trfm);
    TriangleSoup coneSoup = patch;
    for (const std::vector<LoopEntry>& loop : boundary) {
        for (size_t i = 0; i + 1 < loop.size(); ++i) {
            Primitive<3, 3, float> side;
            side.v[0] = loop[i + 1].position;
            side.v[1] = loop[i].position;
            side.v[2] = far;
            coneSoup.push_back(side);
        }
    }
    Mesh3D cone;
    cone.fromTriangleSoup(coneSoup);
    CgalMesh3D coneWrapper;
    const bool coneReady = toWrapper(cone, coneWrapper);
    CgalMesh3D result;
    if (!coneReady || !coneWrapper.execDifference(result, clipped)) {
        if (!coneReady || !coneWrapper.boundsVolume())
            return fail(QObject::tr("所选面片无法围成封闭的实体"));
        return fail(QObject::tr("刻字的布尔运算失败"));
    }
    if (result.empty())
        return fail(QObject::tr("刻字的布尔运算失败"));
    Mesh3D cut;
    if (!gf_cgalMeshOutput(result, cut) || !cut.isPresent())
        return fail(QObject::tr("刻字的布尔运算失败"));

    TriangleSoup soup;
    partMesh.copyFaces(soup, faces, part->trfm, true);
    for (const Mesh3D::Face& f : cut.faces) {
        Primitive<3, 3, float> t;
        bool atFar = false;
        for (int k = 0; k < 3; ++k) {
            t.v[k] = cut.vertices[f.corners[k]].position;
            atFar = atFar || nearPoint(t.v[k], far);
        }
        if (!atFar)
            soup.push_back(t);
    }
    out.fromTriangleSoup(soup);
    out.updateBox();
    if (!out.isPresent())
        return fail(QObject::tr("刻字的布尔运算失败"));
    // The pocket is sewn into the rest of the part by coordinates: a solid part must come out a
    // solid, or the seam did not close.
    Mesh3D before;
    if (!gf_meshBoundsVolume(out, nullptr) && part->worldMesh(before, true) && gf_meshBoundsVolume(before, nullptr))
        return fail(QObject::tr("刻字后的零件不再是封闭的实体"));
    return true;
}

LabelPart3D::LabelPart3D(QObject* parent) : Function3D(FUNC_LABEL, FollowSelection, parent) {}

LabelPart3D* LabelPart3D::instance(QObject* parent)
{
    static LabelPart3D* object = new LabelPart3D(parent);
    return object;
}

Mesh3D& LabelPart3D::labelMesh()
{
    static Mesh3D mesh;
    return mesh;
}

GlMeshBuffer& LabelPart3D::labelBuffer()
{
    static GlMeshBuffer* buffer = new GlMeshBuffer();
    return *buffer;
}

bool LabelPart3D::buildTextMesh()
{
    const FuncSettings& settings = FuncSettings::instance();
    if (settings.label_text.isEmpty())
        return false;
    labelBuffer().release();
    TriangleSoup soup;
    QString refusal;
    if (!makeTextMesh(soup, settings.label_text, settings.label_font, settings.label_bold, settings.label_italic, 0,
                      1.0f, 10.0f, 2.0f, &refusal)) {
        // The label keeps its last text; the user learns which character the font lacks.
        if (!refusal.isEmpty())
            emit SynchMP::instance()->sendMessage(refusal, true);
        return false;
    }
    Mesh3D& mesh = labelMesh();
    mesh.fromTriangleSoup(soup);
    mesh.updateBox();
    if (!mesh.box.isEmpty()) {
        const Primitive<3, 2, float>& b = mesh.box;
        const Point<3, float> c{(b.x0 + b.x1) * 0.5f, (b.y0 + b.y1) * 0.5f, (b.z0 + b.z1) * 0.5f};
        if (std::fabs(c.x) >= 0.001f || std::fabs(c.y) >= 0.001f || std::fabs(c.z) >= 0.001f) {
            for (Mesh3D::Vertex& v : mesh.vertices)
                v.position = v.position - c;
            mesh.box.shift(times(c, -1.0f));
        }
    }
    mesh.computeNormals();
    return true;
}

void LabelPart3D::rebuildLabels()
{
    if (labels.empty() || !labelMesh().isPresent())
        return;
    const float depth = FuncSettings::instance().label_depth;
    for (auto& entry : labels)
        entry.second.place(depth, false);
    emit Layout3D::instance()->updateGL();
}

void LabelPart3D::resetData()
{
    labelBuffer().release();
    labels.clear();
}

void LabelPart3D::updateParts()
{
    Function3D::updateParts();
    Part3D*& picked = OperationState::instance().pickedPart;
    if (picked && picked->dim != DimMesh)
        picked = nullptr;
}

bool LabelPart3D::placeLabel(Part3D* part, const std::vector<uint32_t>& faces, const Point<3, float>& hit, int rectWidth,
                             int rectHeight, const CameraGL& camera)
{
    if (!part || faces.empty() || !labelMesh().isPresent())
        return false;
    const FuncSettings& settings = FuncSettings::instance();
    LabelRecord& record = labels[part->id];
    record = LabelRecord();
    record.hit = hit;
    record.faces = faces;
    record.rectWidth = rectWidth;
    record.rectHeight = rectHeight;
    record.viewport[0] = camera.viewportX;
    record.viewport[1] = camera.viewportY;
    record.viewport[2] = camera.viewportWidth;
    record.viewport[3] = camera.viewportHeight;
    gf_matrixProduct4(record.camera, camera.view, camera.projection);
    {
        SceneGuard scene(Layout3D::sceneLock());
        record.fit(part, settings.label_sunken, settings.label_depth);
    }
    gf_rotateOnto(record.rotation, {0, 0, 1}, record.normal, {1, 0, 0});
    record.orient(camera.up, gf_cross3f(camera.up, camera.direction));
    record.place(settings.label_depth, true);
    return true;
}

bool LabelPart3D::pickInRect(CameraGL* camera)
{
    OperationState& state = OperationState::instance();
    if (!state.pickedPart || !camera || !labelMesh().isPresent())
        return false;
    PickRecord pick;
    if (!pick.pickFacesInRect(camera))
        return false;
    return placeLabel(state.pickedPart, pick.faces, pick.point, state.pickRect.width(), state.pickRect.height(),
                      *camera);
}

void LabelPart3D::activate()
{
    Function3D::activate();
    ViewState::instance().pickCursor = 1;
}

void LabelPart3D::draw()
{
    Layout3D::instance()->drawScene();
    if (labels.empty())
        return;
    GlMeshBuffer& buffer = labelBuffer();
    if (buffer.vao == 0)
        buffer.upload(labelMesh(), true);
    const PartSettings& colours = PartSettings::instance();
    const uint32_t c = FuncSettings::instance().label_sunken ? colours.subj : colours.tool;
    glColor3ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF));
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_LIGHTING);
    for (const auto& entry : labels) {
        const LabelRecord& record = entry.second;
        if (!record.part || record.faces.empty())
            continue;
        glEnable(GL_NORMALIZE);
        glPushMatrix();
        glMultMatrixf(record.placement);
        buffer.drawIndexed(buffer.faceBuffer);
        glPopMatrix();
    }
}

bool LabelPart3D::isEmpty()
{
    return labels.empty();
}

void LabelPart3D::keyPress(QKeyEvent* event)
{
    Part3D* part = OperationState::instance().pickedPart;
    if (!event || event->key() != Qt::Key_Delete || !part)
        return;
    if (labels.erase(part->id) > 0)
        emit Layout3D::instance()->updateGL();
}

void LabelPart3D::execute(bool)
{
    for (auto it = labels.begin(); it != labels.end();) {
        if (!it->second.part || it->second.faces.empty())
            it = labels.erase(it);
        else
            ++it;
    }
    if (labels.empty())
        return;
    // The job works on copies; the pending labels are dropped by the closing clear.
    std::map<uint16_t, LabelRecord> records = labels;
    const FuncSettings& settings = FuncSettings::instance();
    const bool sunken = settings.label_sunken;
    const float depth = settings.label_depth;
    startJob(
        [records, sunken, depth]() mutable {
            Layout3D* layout = Layout3D::instance();
            bool replaced = false;
            for (auto& entry : records) {
                Mesh3D out;
                QString failure;
                bool present = false;
                {
                    // A part removed while its label waited (or whose id went to a new part)
                    // is not labelled.
                    SceneGuard scene(Layout3D::sceneLock());
                    present = PartsManager::findPart(entry.first) == entry.second.part;
                }
                if (present && entry.second.apply(out, sunken, depth, &failure))
                    replaced = layout->replaceMesh(entry.first, out, true) != nullptr || replaced;
                else
                    SynchMP::instance()->sendMessage(
                        failure.isEmpty() ? tr("标签未能加到零件上，零件保持不变")
                                          : tr("标签未能加到零件上，零件保持不变：%1").arg(failure),
                        true);
                SynchMP::instance()->advanceProgress();
            }
            if (replaced)
                emit layout->partsChanged(true);
            return replaced;
        },
        int(records.size()), true);
}

} // namespace bvk
