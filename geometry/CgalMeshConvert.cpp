#include "geometry/CgalMeshConvert.h"

#include "geometry/Math3D.h"

bool gf_meshToCgalMesh(const bvk::Mesh3D& mesh, bvk::CgalMesh3D& out, const float m[16])
{
    out.clear();
    std::vector<bvk::Point<3, float>> moved;
    const bool transform = m != nullptr && !gf_isIdentity4(m);
    if (transform)
        mesh.transformedPositions(moved, m);
    std::vector<const float*> vertices(mesh.vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i] = transform ? &moved[i].x : &mesh.vertices[i].position.x;
    std::vector<const unsigned*> faces(mesh.faces.size());
    for (size_t i = 0; i < faces.size(); ++i)
        faces[i] = mesh.faces[i].corners;
    return out.create(vertices, faces);
}

bool gf_cgalMeshOutput(const bvk::CgalMesh3D& wrapper, bvk::Mesh3D& mesh)
{
    std::vector<float> xyz;
    std::vector<unsigned> indices;
    if (!wrapper.output(xyz, indices))
        return false;
    mesh.vertices.assign(xyz.size() / 3, bvk::Mesh3D::Vertex());
    for (size_t i = 0; i < mesh.vertices.size(); ++i)
        mesh.vertices[i].position = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
    mesh.setFaceIndices(std::vector<uint32_t>(indices.begin(), indices.end()), 3);
    return true;
}

namespace {

// A sliver edge up to a micrometre may be collapsed and a flat triangle of that height flipped:
// far below what a printer resolves, far above what float rounding moves.
constexpr double kRoundingShift = 1e-3;
// Where folds are left at that shift, as along the cuts of bodies nearly coinciding over wide
// faces: ten micrometres, still far below a printer's resolution.
constexpr double kCoarseRoundingShift = 1e-2;

} // namespace

bool gf_cgalRoundSolid(bvk::CgalMesh3D& wrapper)
{
    return wrapper.roundToFloat(kRoundingShift);
}

bool gf_cgalSolidOutput(bvk::CgalMesh3D& wrapper, bvk::Mesh3D& mesh)
{
    return gf_cgalRoundSolid(wrapper) && gf_cgalMeshOutput(wrapper, mesh);
}

bool gf_cgalBooleanSolid(bvk::CgalMesh3D& a, bvk::CgalMesh3D& b, int op, bvk::Mesh3D& out,
                         bvk::CgalMesh3D::Fault& fault)
{
    using Fault = bvk::CgalMesh3D::Fault;
    bvk::CgalMesh3D result;
    const bool ran = op == 0 ? a.execUnion(result, b) : op == 1 ? a.execIntersection(result, b) : a.execDifference(result, b);
    if (ran && !result.empty() && gf_cgalSolidOutput(result, out)) {
        fault = Fault::None;
        return true;
    }
    fault = result.fault();
    if (ran && fault == Fault::Rounding && result.roundToFloat(kCoarseRoundingShift) && gf_cgalMeshOutput(result, out)) {
        fault = Fault::None;
        return true;
    }
    // Of the wider rounding's faults only the slivers tell more than the first rounding did.
    if (ran && fault == Fault::Rounding && result.fault() == Fault::Slivers)
        fault = Fault::Slivers;
    // A union joined only by a neck thinner than float resolves folds when rounded, as one
    // that touches at a point has no manifold form: both are united side by side.
    if (op == 0 && (fault == Fault::Touching || fault == Fault::Rounding)) {
        bvk::CgalMesh3D joined;
        if (a.execTouchingUnion(joined, b, kRoundingShift) && gf_cgalSolidOutput(joined, out)) {
            fault = Fault::None;
            return true;
        }
    }
    if (fault == Fault::None)
        fault = Fault::Error;
    return false;
}

bool gf_booleanMeshWith(bvk::Mesh3D& target, bvk::Mesh3D& tool, int op, bvk::CgalMesh3D::Fault* fault)
{
    if (op == 0) {
        target.append(tool);
        return true;
    }
    bvk::CgalMesh3D::Fault why = bvk::CgalMesh3D::Fault::Error;
    bvk::CgalMesh3D a;
    bvk::CgalMesh3D b;
    const bool done = gf_meshToCgalMesh(target, a, nullptr) && gf_meshToCgalMesh(tool, b, nullptr) &&
                      gf_cgalBooleanSolid(a, b, op, target, why);
    if (fault)
        *fault = done ? bvk::CgalMesh3D::Fault::None : why;
    return done;
}

bool gf_meshBoundsVolume(const bvk::Mesh3D& mesh, const float m[16])
{
    bvk::CgalMesh3D wrapper;
    return gf_meshToCgalMesh(mesh, wrapper, m) && wrapper.boundsVolume();
}
