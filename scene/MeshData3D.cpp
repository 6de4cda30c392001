/*
 * Keeps one piece of geometry, as a triangle mesh or as layers, together with the check counts,
 * type, problem flags and feature edges derived from it. analyse drives the derivation: it builds
 * a mesh from layers where needed, rebuilds the topology, classifies the result and then collects
 * the edges. centroid and checkReport rely on the check fields, so analyse has to run after a
 * geometry change before they are asked. Digest and blob take the layers whenever there are some,
 * and the mesh otherwise.
 */
#include "scene/MeshData3D.h"

#include "external/cgal/CgalMesh3D.h"
#include "foundation/KeyValueConfig.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/UiSettings.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/CgalMeshConvert.h"
#include "geometry/Math3D.h"
#include "geometry/PrimitiveMeshes.h"

#include <QObject>

#include <cmath>
#include <functional>

namespace bvk {

uint8_t meshTransparency = 0;

namespace {

// What analyse reads of the settings, taken once: it also runs inside the background job.
struct AnalyseSettings {
    bool convexSolid = false;
    int layerStep = 10;
    float edgeAngle = 40.0f;
    bool featureEdges = false;
    bool irregular = false;

    static AnalyseSettings current()
    {
        const PartSettings& part = PartSettings::instance();
        AnalyseSettings s;
        s.convexSolid = part.cnvx_2d;
        s.layerStep = part.lyr_step;
        s.edgeAngle = part.edge_agl;
        // Without a positive gpu setting, analyse leaves the feature edges and their buffer
        // untouched.
        s.featureEdges = GlSettings::instance().gpu > 0;
        s.irregular = UiSettings::instance().dest_appl > kScenarioDental;
        return s;
    }
};

Point<3, float> boxCentre(const Primitive<3, 2, float>& box)
{
    // Inverted x limits mark an empty box, which has no centre to compute.
    if (box.x0 > box.x1)
        return Point<3, float>();
    return Point<3, float>((box.x0 + box.x1) * 0.5f, (box.y0 + box.y1) * 0.5f, (box.z0 + box.z1) * 0.5f);
}

// Volume-weighted centre of the tetrahedra the faces span with the origin; false when the
// signed volume is 0 or the result is not finite.
bool solidCentre(Point<3, float>& out, const std::vector<Mesh3D::Face>& faces,
                 const std::function<const Point<3, float>&(uint32_t)>& position)
{
    double sx = 0, sy = 0, sz = 0, volume = 0;
    for (const Mesh3D::Face& f : faces) {
        const Point<3, float>& a = position(f.corners[0]);
        const Point<3, float>& b = position(f.corners[1]);
        const Point<3, float>& c = position(f.corners[2]);
        const double det = double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
                           double(b.x) * (double(a.y) * c.z - double(a.z) * c.y) +
                           double(c.x) * (double(a.y) * b.z - double(a.z) * b.y);
        // A sixth of the determinant is the signed volume of the tetrahedron. Its centre is a
        // quarter of the corner sum, and that quarter is applied once in k. For corners at 1 on
        // the x, y and z axes v is about 1/6, k about 1.5, and the centre comes to 0.25 on each
        // axis.
        const double v = det * 0.166667;
        sx += v * (double(a.x) + b.x + c.x);
        sy += v * (double(a.y) + b.y + c.y);
        sz += v * (double(a.z) + b.z + c.z);
        volume += v;
    }
    if (volume == 0.0)
        return false;
    const double k = 0.25 / volume;
    out = Point<3, float>(float(sx * k), float(sy * k), float(sz * k));
    // A tiny volume can blow the quotient up beyond float range; the callers then fall back to the
    // box centre.
    return std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z);
}

} // namespace

MeshData3D::~MeshData3D()
{
    clearGeometry();
}

int MeshData3D::kind() const
{
    return layers.dataKind(mesh);
}

void MeshData3D::analyse()
{
    const int k = kind();
    // Without data the earlier counts and flags stay as they are.
    if (k == 0)
        return;
    const AnalyseSettings settings = AnalyseSettings::current();
    check.degenerateFaces = 0;
    check.overlapPairs = 0;
    check.openEdges = 0;
    check.looseVertices = 0;
    meshType = TypeSheet;
    problemFlags = 0;
    // For layers the mesh is derived data: it is thrown away and built again, as a convex hull or
    // as a plain box.
    if (k == 2) {
        mesh.reset();
        mesh.faces.clear();
        if (settings.convexSolid) {
            std::vector<Point<3, float>> points;
            gf_extrudeLayers(layers, points, settings.layerStep);
            // These point into points, which must not grow or go away until the hull is built.
            std::vector<const float*> addresses;
            addresses.reserve(points.size());
            for (const Point<3, float>& p : points)
                addresses.push_back(&p.x);
            CgalMesh3D hull;
            if (hull.convexHull(addresses))
                gf_cgalMeshOutput(hull, mesh);
        }
        // Also when the hull spans no volume (a single layer): the flat box still shows it.
        if (!mesh.isPresent()) {
            // The box has to be set first, as makeBoxOfMesh takes its measures from the mesh.
            layers.box3d(mesh.box);
            TriangleSoup soup;
            makeBoxOfMesh(soup, mesh);
            mesh.fromTriangleSoup(soup);
        }
    }
    MeshCheckStats stats;
    mesh.rebuildTopology(&stats);
    check.degenerateFaces = stats.degenerate;
    check.overlapPairs = stats.folded;
    check.openEdges = stats.open;
    check.looseVertices = stats.looseVertices;

    // More than one open edge per 10 faces makes a sheet: 100 faces with 11 open edges do, with 10
    // they go on to the volume test. The 64-bit casts keep the product from overflowing.
    if (int64_t(mesh.faces.size()) < int64_t(check.openEdges) * 10) {
        check.openFlag = 1;
        meshType = TypeSheet;
        problemFlags = 0;
    } else {
        const double v = mesh.signedVolume();
        // A negative volume means the faces are wound inwards, and the mesh is treated as a sheet.
        // A volume of exactly 0 passes as closed.
        check.openFlag = v < 0 ? 1 : 0;
        if (v < 0) {
            meshType = TypeSheet;
            problemFlags = 0;
        } else {
            meshType = settings.irregular ? TypeIrregular : TypeSolid;
            // A few open edges do not change the type; they just raise the flag.
            problemFlags = check.openEdges != 0 ? ProblemOpen : 0;
        }
    }
    // Comes after the classification, whose branches assign problemFlags afresh and would wipe
    // these bits. Overlaps set both flags, loose vertices alone set one.
    if (check.overlapPairs != 0)
        problemFlags |= ProblemLoose | ProblemOverlap;
    else if (check.looseVertices > 0)
        problemFlags |= ProblemLoose;

    if (settings.featureEdges) {
        featureEdges.clear();
        // An empty map drops the old edge buffer (queued, no GL call).
        glBuffer.uploadEdges(glBuffer.edgeBuffer, featureEdges);
        collectFeatureEdges(settings.edgeAngle);
    }
}

void MeshData3D::collectFeatureEdges(float angleDegrees)
{
    // Degrees to radians, then to a cosine, as the edge values are compared as cosines: 40 degrees
    // gives about 0.766, so an edge with value 0.5 is kept and one with 0.9 is not.
    const float c = float(std::cos(double(angleDegrees) * 0.01745329252));
    for (size_t i = 0; i < mesh.faces.size(); ++i) {
        const Mesh3D::Face& f = mesh.faces[i];
        for (int k = 0; k < 3; ++k) {
            if (!(c > f.edges[k].value))
                continue;
            const uint32_t a = f.corners[k];
            const uint32_t b = f.corners[(k + 1) % 3];
            // Neighbouring faces with matching winding run along their common edge in opposite
            // directions. If face 0 stored 3 to 7, face 5 finds that key when it comes to 7 to 3
            // and skips it, so the edge is kept once, with the first face's index.
            if (featureEdges.count((uint64_t(b) << 32) | a))
                continue;
            featureEdges.emplace((uint64_t(a) << 32) | b, FeatureEdge{int32_t(a), int32_t(b), int32_t(i)});
        }
    }
}

void MeshData3D::clearGeometry()
{
    mesh.reset();
    mesh.faces.clear();
    // clear alone would keep the capacity; this asks for the memory back.
    mesh.faces.shrink_to_fit();
    layers.layers.clear();
    check.degenerateFaces = 0;
    check.overlapPairs = 0;
    check.openEdges = 0;
    check.looseVertices = 0;
    meshType = 0;
    problemFlags = 0;
    featureEdges.clear();
    glBuffer.release();
}

Point<3, float> MeshData3D::centroid() const
{
    // A mesh flagged open encloses no dependable volume, so the middle of its box stands in.
    if (check.openFlag)
        return boxCentre(mesh.box);
    Point<3, float> out;
    const auto position = [this](uint32_t v) -> const Point<3, float>& { return mesh.vertices[v].position; };
    return solidCentre(out, mesh.faces, position) ? out : boxCentre(mesh.box);
}

Point<3, float> MeshData3D::centroid(const float m[16]) const
{
    if (check.openFlag)
        return gf_transformPoint4(m, boxCentre(mesh.box));
    // Spares the copy of all positions when the matrix changes nothing.
    if (gf_isIdentity4(m))
        return centroid();
    std::vector<Point<3, float>> moved;
    // The centre is computed from the moved vertices. A reflecting matrix turns the signed volumes
    // negative, but the sign cancels in the division.
    mesh.transformedPositions(moved, m);
    Point<3, float> out;
    const auto position = [&moved](uint32_t v) -> const Point<3, float>& { return moved[v]; };
    return solidCentre(out, mesh.faces, position) ? out : gf_transformPoint4(m, boxCentre(mesh.box));
}

QString MeshData3D::checkReport() const
{
    QString text;
    // The order must match the texts in gf_meshCheckItem, which are chosen by this index.
    const int32_t counts[4] = {check.degenerateFaces, check.overlapPairs, check.openEdges, check.looseVertices};
    for (int item = 0; item < 4; ++item)
        text += gf_meshCheckItem(item, counts[item]);
    if (check.openFlag)
        text += QObject::tr("可能为片体结构") + QLatin1Char(',');
    if (text.isEmpty())
        return QObject::tr("拓扑信息完好");
    // Each piece ends in a comma, so the last one is cut off. The empty text has returned above.
    text.chop(1);
    return text;
}

// The prefix lets several entries share one config; writeRow passes an empty one. The name is
// encoded so that it can be restored by readConfig with the same separator.
void MeshData3D::writeConfig(KeyValueConfig& config, const QByteArray& prefix) const
{
    config.valueOf(prefix + "dim") = QByteArray::number(kind());
    config.valueOf(prefix + "name") = gf_encodeUnits(name, ',');
}

// Takes back the name alone; the written dim is not needed, since kind works it out from the data.
void MeshData3D::readConfig(const std::string& text)
{
    KeyValueConfig config;
    QByteArray bytes = QByteArray::fromStdString(text);
    config.parse(bytes);
    name = gf_decodeUnits(config.valueOf("name"), ',');
}

void MeshData3D::writeRow(std::vector<std::string>& row) const
{
    // The columns are id, config text and geometry blob, in that order.
    row.resize(3);
    row[0] = id;
    KeyValueConfig config;
    writeConfig(config, QByteArray());
    QByteArray text;
    config.format(text);
    row[1] = text.toStdString();
    toBlob(row[2]);
}

std::string MeshData3D::contentDigest() const
{
    std::string out;
    // Makes the same choice between layers and mesh as toBlob, so the digest belongs to the data
    // that is stored. Layers are hashed through their blob bytes.
    if (layers.layers.empty()) {
        mesh.md5Hex(out);
        return out;
    }
    layers.toBlob(out);
    return gf_md5Hex(out.data(), out.size()).toStdString();
}

void MeshData3D::toBlob(std::string& out) const
{
    if (!layers.layers.empty())
        layers.toBlob(out);
    else
        mesh.toBlob(out);
}

// Swaps member by member, GL buffer included, so that buffers stay with their geometry. A new
// field must be added here or it stays behind with the wrong object.
void MeshData3D::swap(MeshData3D& other) noexcept
{
    mesh.swap(other.mesh);
    id.swap(other.id);
    layers.swap(other.layers);
    std::swap(check, other.check);
    std::swap(meshType, other.meshType);
    std::swap(problemFlags, other.problemFlags);
    featureEdges.swap(other.featureEdges);
    name.swap(other.name);
    glBuffer.swap(other.glBuffer);
}

} // namespace bvk

QString gf_meshTypeName(int type)
{
    switch (type) {
    case bvk::MeshData3D::TypeSheet: return QObject::tr("片体");
    case bvk::MeshData3D::TypeShell: return QObject::tr("外壳");
    case bvk::MeshData3D::TypeIrregular: return QObject::tr("异形");
    case bvk::MeshData3D::TypeSolid: return QObject::tr("实心");
    // An unknown type, such as the 0 left by clearGeometry if no enumerator has that value, gives
    // an empty name.
    default: return QString();
    }
}

QString gf_meshCheckItem(int item, int count)
{
    // Whole phrases with the count in them, so that each language places it.
    static const char* const texts[] = {
        QT_TRANSLATE_NOOP("QObject", "[%1]个无效三角形"),
        QT_TRANSLATE_NOOP("QObject", "[%1]对重叠三角形"),
        QT_TRANSLATE_NOOP("QObject", "[%1]条孤立坏边"),
        QT_TRANSLATE_NOOP("QObject", "[%1]个无效顶点"),
    };
    // A count of 0 gives no text, which is how checkReport leaves out the checks that found
    // nothing. The bounds keep item within the four texts.
    if (count == 0 || item < 0 || item > 3)
        return QString();
    // The lookup happens at run time, in the current language, before the number goes in: item 2
    // with count 5 gives "[5]条孤立坏边,". The trailing comma is what checkReport relies on.
    return QObject::tr(texts[item]).arg(count) + QLatin1Char(',');
}
