// Helpers shared by the facade classes.
#pragma once

#include "bv_mix/bv_mix.h"

#include <atomic>
#include <string>

namespace bv::mix {

// The readers' acceptance test: user data, both counts and both getters.
inline bool readable(const API_Mesh_3D& api)
{
    return api.user_data && api.vertex_count && api.face_count && api.get_vertex && api.get_face;
}

// Prints the facade's diagnostic line for an operation that failed; returns false.
bool report(const char* operation, const char* reason);

// The caller's record seen through checks: a face naming a vertex beyond the count is
// noted (and given vertex 0, so the reader stays in bounds).
struct CheckedRecord
{
    const API_Mesh_3D* original = nullptr;
    std::atomic<bool> bad_face{false};

    API_Mesh_3D proxy();
};

// Reads api into mesh with reader (a converter of the core library); false when the record is
// refused or a face index is out of range, and then clear(mesh) has emptied the mesh.
template <class Mesh, class Reader, class Clear>
bool read_record(Mesh& mesh, const API_Mesh_3D& api, const Reader& reader, const Clear& clear)
{
    if (!readable(api))
        return false;
    CheckedRecord checked;
    checked.original = &api;
    if (!reader(mesh, checked.proxy()))
        return false;
    if (!checked.bad_face)
        return true;
    clear(mesh);
    return report("read", "a face refers to a vertex beyond the vertex count");
}

bool read_record(xMesh& mesh, const API_Mesh_3D& api);
bool read_record(TriMesh& mesh, const API_Mesh_3D& api);

// Writes the mesh as a binary STL file when path is not empty.
void write_debug_stl(const TriMesh& mesh, const std::string& path);

} // namespace bv::mix
