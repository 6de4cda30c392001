// Parallel index loops and the read/write protocol of the exchange record.
#pragma once

#include "ParallelLoops.h"
#include "bv_core/bv_core.h"

namespace bv::details {

// Calls fn(i) once for every i in [0, n); each index on one task, grain 1, or all on the calling
// thread when here is set.
template <class Index, class Fn> void for_each_index(Index n, const Fn& fn, bool here = false)
{
    details::parallel_indices(size_t(n), [&](size_t i) { fn(Index(i)); }, here);
}

inline bool api_readable(const API_Mesh_3D& api)
{
    return api.user_data && api.vertex_count && api.face_count && api.get_vertex && api.get_face;
}

// Pulls every vertex, then every face, through the getters in two parallel phases.
template <class Index, class OnVertex, class OnFace>
void read_api(const API_Mesh_3D& api, const OnVertex& on_vertex, const OnFace& on_face)
{
    for_each_index<Index>(Index(api.vertex_count),
                          [&](Index i) { on_vertex(i, api.get_vertex(api.user_data, uint32_t(i))); });
    for_each_index<Index>(Index(api.face_count),
                          [&](Index i) { on_face(i, api.get_face(api.user_data, uint32_t(i))); });
}

// Stores the counts, then resizes the caller's mesh once and pushes every vertex and face.
// vertex_at(i) gives std::array<float,3>, face_at(i) std::array<uint32_t,3>. here: every call on
// the calling thread, for a mesh too small to be worth a hand-out.
template <class Index, class VertexAt, class FaceAt>
bool write_api(API_Mesh_3D& api, uint32_t nv, uint32_t nf, const VertexAt& vertex_at, const FaceAt& face_at,
               bool here = false)
{
    api.vertex_count = nv;
    api.face_count = nf;
    if (!api.user_data || !api.vertex_count || !api.face_count)
        return false;
    if (!api.resize_mesh || !api.set_vertex || !api.set_face)
        return false;
    if (!api.resize_mesh(api.user_data, api.vertex_count, api.face_count))
        return false;
    for_each_index<Index>(
        Index(api.vertex_count),
        [&](Index i) {
            const std::array<float, 3> p = vertex_at(i);
            api.set_vertex(p.data(), api.user_data, uint32_t(i));
        },
        here);
    for_each_index<Index>(
        Index(api.face_count),
        [&](Index i) {
            const std::array<uint32_t, 3> f = face_at(i);
            api.set_face(f.data(), api.user_data, uint32_t(i));
        },
        here);
    return true;
}

// Empties a TriMesh and gives it nv default vertices and nf default faces.
inline void reset_trimesh(TriMesh& m, size_t nv, size_t nf)
{
    m.Clear();
    tri::add_vertices(m, nv);
    tri::add_faces(m, nf);
}

} // namespace bv::details
