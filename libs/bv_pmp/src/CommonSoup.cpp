// Triangle soups to indexed meshes.
#include "bv_pmp/bv_pmp.h"

#include "ParallelLoops.h"

namespace bv::common {

bool remove_duplicated_v(const float* xyz, unsigned int count, xMesh& mesh)
{
    const size_t tris = xyz == nullptr ? 0 : size_t(count) / 9;
    std::vector<Eigen::Vector3f> points;
    std::vector<xMesh::Face> faces;
    // Sized without touching, so the parallel fill also takes the page faults.
    details::reserve_large(points, 3 * tris);
    details::reserve_large(faces, tris);
    points.resize(3 * tris);
    faces.resize(tris);
    details::parallel_indices(tris, [&](size_t i) {
        const float* t = xyz + 9 * i;
        for (size_t k = 0; k < 3; ++k)
            points[3 * i + k] = Eigen::Vector3f(t[3 * k], t[3 * k + 1], t[3 * k + 2]);
        faces[i] = xMesh::Face(3 * i, 3 * i + 1, 3 * i + 2);
    });
    mesh.move_in(points, faces);
    // Welds equal corners by sorting and drops triangles that lose a corner.
    mesh.garbage_collection();
    return true;
}

void mesh_cylinder(const Eigen::Vector3f&, const Eigen::Vector3f&, float, float, xMesh&)
{
}

} // namespace bv::common
