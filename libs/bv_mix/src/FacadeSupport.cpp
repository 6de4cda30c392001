/*
 * Reads caller records into the library's mesh types through a checking proxy, and prints
 * diagnostics and writes debug STL files. Both read_record overloads supply a converter and a
 * clear function to the shared template, which rejects the mesh if the proxy noted a bad face.
 */
#include "FacadeSupport.h"

#include <cstdio>

namespace bv::mix {

API_Mesh_3D CheckedRecord::proxy()
{
    API_Mesh_3D api = *original;
    // The proxy points back at this object, which must therefore outlive the read.
    api.user_data = this;
    api.get_vertex = [](void* user, uint32_t i) {
        const API_Mesh_3D& o = *static_cast<CheckedRecord*>(user)->original;
        return o.get_vertex(o.user_data, i);
    };
    api.get_face = [](void* user, uint32_t i) {
        CheckedRecord& c = *static_cast<CheckedRecord*>(user);
        std::array<uint32_t, 3> f = c.original->get_face(c.original->user_data, i);
        for (uint32_t& v : f)
            if (v >= c.original->vertex_count) {
                c.bad_face = true;
                // Vertex 0 exists, because read_record refuses a record with no vertices.
                v = 0;
            }
        return f;
    };
    return api;
}

bool read_record(xMesh& mesh, const API_Mesh_3D& api)
{
    return read_record(mesh, api, read_xmesh_from_3dmeshapi, [](xMesh& m) { m.clear(); });
}

bool read_record(TriMesh& mesh, const API_Mesh_3D& api)
{
    return read_record(mesh, api, data_convert::read_vcgmesh_from_3dmeshapi, [](TriMesh& m) { m.Clear(); });
}

bool report(const char* operation, const char* reason)
{
    std::printf("bv_mix: %s: %s\n", operation, reason);
    std::fflush(stdout);
    return false;
}

void write_debug_stl(const TriMesh& mesh, const std::string& path)
{
    if (path.empty() || mesh.fn == 0)
        return;
    xMesh copy;
    // A failed write is only reported; the caller gets no result.
    if (!read_xmesh_from_vcgmesh(copy, mesh) || !write_stl(copy, path))
        report("debug output", ("cannot write " + path).c_str());
}

} // namespace bv::mix
