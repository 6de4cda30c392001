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
