// Triangle soups to indexed meshes.
#include "bv_pmp/bv_pmp.h"

#include "ParallelLoops.h"
#include "SoupWeld.h"

namespace bv::common {

bool remove_duplicated_v(const float* xyz, unsigned int count, xMesh& mesh)
{
    std::vector<Eigen::Vector3f> points;
    details::WeldedFaces welded;
    // Nine floats make one triangle and the division drops any remainder: a count of 20 gives two
    // triangles and ignores the last two floats. A null xyz gives none.
    details::weld_soup(xyz, xyz == nullptr ? 0 : size_t(count) / 9, points, welded);
    std::vector<xMesh::Face> faces;
    details::reserve_large(faces, welded.size());
    faces.resize(welded.size());
    details::parallel_indices(welded.size(), [&](size_t f) {
        faces[f] = xMesh::Face(welded[f][0], welded[f][1], welded[f][2]);
    });
    // Swapping with an empty list frees the triples before move_in runs.
    details::WeldedFaces().swap(welded);
    mesh.move_in(points, faces);
    return true;
}

void mesh_cylinder(const Eigen::Vector3f&, const Eigen::Vector3f&, float, float, xMesh&)
{
}

} // namespace bv::common
