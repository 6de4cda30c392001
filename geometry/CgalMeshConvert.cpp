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

} // namespace

bool gf_cgalRoundSolid(bvk::CgalMesh3D& wrapper)
{
    return wrapper.roundToFloat(kRoundingShift);
}

bool gf_cgalSolidOutput(bvk::CgalMesh3D& wrapper, bvk::Mesh3D& mesh)
{
    return gf_cgalRoundSolid(wrapper) && gf_cgalMeshOutput(wrapper, mesh);
}

bool gf_booleanMeshWith(bvk::Mesh3D& target, bvk::Mesh3D& tool, int op)
{
    if (op == 0) {
        target.append(tool);
        return true;
    }
    bvk::CgalMesh3D a;
    bvk::CgalMesh3D b;
    if (!gf_meshToCgalMesh(target, a, nullptr) || !gf_meshToCgalMesh(tool, b, nullptr))
        return false;
    bvk::CgalMesh3D result;
    const bool done = op == 1 ? a.execIntersection(result, b) : a.execDifference(result, b);
    return done && gf_cgalSolidOutput(result, target);
}

bool gf_meshBoundsVolume(const bvk::Mesh3D& mesh, const float m[16])
{
    bvk::CgalMesh3D wrapper;
    return gf_meshToCgalMesh(mesh, wrapper, m) && wrapper.boundsVolume();
}
