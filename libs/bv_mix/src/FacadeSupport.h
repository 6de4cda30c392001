// Helpers shared by the facade classes.
#pragma once

#include "bv_mix/bv_mix.h"

#include <string>

namespace bv::mix {

// The readers' acceptance test: user data, both counts and both getters.
inline bool readable(const API_Mesh_3D& api)
{
    return api.user_data && api.vertex_count && api.face_count && api.get_vertex && api.get_face;
}

// Prints the facade's diagnostic line for an operation that failed; returns false.
bool report(const char* operation, const char* reason);

// Prints that an operation needs a mesh library this build does not have; returns false.
bool report_missing(const char* operation, const char* library);

// Writes the mesh as a binary STL file when path is not empty.
void write_debug_stl(const TriMesh& mesh, const std::string& path);

} // namespace bv::mix
