// Conversions between xMesh, TriMesh and the exchange record.
#include "ExchangeLoops.h"

namespace bv {

using details::for_each_index;

namespace {

std::array<float, 3> to_array(const Eigen::Vector3f& p)
{
    return {p.x(), p.y(), p.z()};
}

} // namespace

// The counts are signed, so the test for zero or less has to come before the casts to size_t,
// where -1 would become a huge size. On refusal xmesh stays as it was.
bool read_xmesh_from_vcgmesh(xMesh& xmesh, const TriMesh& trimesh)
{
    if (trimesh.fn <= 0 || trimesh.vn <= 0)
        return false;
    // Both arrays get their full size first, so each loop step writes only its own slot and the
    // steps need no order.
    std::vector<Eigen::Vector3f> points(size_t(trimesh.vn));
    std::vector<xMesh::Face> faces(size_t(trimesh.fn));
    for_each_index<size_t>(points.size(), [&](size_t i) { points[i] = trimesh.vert[i].P(); });
    for_each_index<size_t>(faces.size(), [&](size_t i) { faces[i] = get_f_vids(trimesh, &trimesh.face[i]); });
    xmesh.move_in(points, faces);
    return true;
}

bool save_xmesh_to_vcgmesh(const xMesh& xmesh, TriMesh& trimesh)
{
    if (xmesh.num_v() == 0 || xmesh.num_f() == 0)
        return false;
    // Sizing comes first because the loops below index straight into vert and face.
    details::reset_trimesh(trimesh, xmesh.num_v(), xmesh.num_f());
    for_each_index<size_t>(xmesh.num_v(), [&](size_t i) { trimesh.vert[i].P() = xmesh.point(i); });
    for_each_index<size_t>(xmesh.num_f(), [&](size_t i) {
        // Corners are stored as pointers into vert, so whatever reallocates vert afterwards leaves
        // them dangling.
        for (int k = 0; k < 3; ++k)
            trimesh.face[i].V(k) = &trimesh.vert[xmesh.fv(i, size_t(k))];
    });
    return true;
}

bool read_xmesh_from_3dmeshapi(xMesh& xmesh, const API_Mesh_3D& api)
{
    // The check has to precede the allocations, which take their sizes from the record's counts.
    if (!details::api_readable(api))
        return false;
    std::vector<Eigen::Vector3f> points(api.vertex_count);
    std::vector<xMesh::Face> faces(api.face_count);
    details::read_api<size_t>(
        api, [&](size_t i, const std::array<float, 3>& p) { points[i] = Eigen::Vector3f(p[0], p[1], p[2]); },
        [&](size_t i, const std::array<uint32_t, 3>& f) { faces[i] = xMesh::Face(f[0], f[1], f[2]); });
    xmesh.move_in(points, faces);
    return true;
}

bool save_xmesh_to_3dmeshapi(const xMesh& xmesh, API_Mesh_3D& api)
{
    if (xmesh.num_v() == 0 || xmesh.num_f() == 0)
        return false;
    return details::write_api<size_t>(
        api, uint32_t(xmesh.num_v()), uint32_t(xmesh.num_f()),
        [&](size_t i) { return to_array(xmesh.point(i)); },
        [&](size_t i) {
            // Corners keep their order 0, 1, 2, which preserves the winding and so the side a
            // normal points to.
            return std::array<uint32_t, 3>{uint32_t(xmesh.fv(i, 0)), uint32_t(xmesh.fv(i, 1)),
                                           uint32_t(xmesh.fv(i, 2))};
        });
}

namespace data_convert {

bool read_vcgmesh_from_3dmeshapi(TriMesh& trimesh, const API_Mesh_3D& api)
{
    if (!details::api_readable(api))
        return false;
    details::reset_trimesh(trimesh, api.vertex_count, api.face_count);
    details::read_api<unsigned int>(
        api,
        [&](unsigned int i, const std::array<float, 3>& p) {
            trimesh.vert[i].P() = Eigen::Vector3f(p[0], p[1], p[2]);
        },
        [&](unsigned int i, const std::array<uint32_t, 3>& f) {
            // Each f[k] selects the vertex whose address the corner stores, so it must be below
            // vertex_count.
            for (int k = 0; k < 3; ++k)
                trimesh.face[i].V(k) = &trimesh.vert[f[size_t(k)]];
        });
    return true;
}

bool save_vcgmesh_to_3dmeshapi(const TriMesh& trimesh, API_Mesh_3D& api)
{
    // A negative count is clamped to 0 before the cast, since uint32_t(-1) would be 4294967295. An
    // empty mesh is not refused here, unlike in save_xmesh_to_3dmeshapi: write_api gets the zero
    // counts and its result is returned.
    return details::write_api<unsigned int>(
        api, uint32_t(std::max(trimesh.vn, 0)), uint32_t(std::max(trimesh.fn, 0)),
        [&](unsigned int i) { return to_array(trimesh.vert[i].P()); },
        [&](unsigned int i) {
            const Eigen::Matrix<size_t, 3, 1> v = get_f_vids(trimesh, &trimesh.face[i]);
            return std::array<uint32_t, 3>{uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2])};
        });
}

} // namespace data_convert
} // namespace bv
