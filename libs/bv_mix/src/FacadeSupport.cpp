#include "FacadeSupport.h"

#include <cstdio>

namespace bv::mix {

bool report(const char* operation, const char* reason)
{
    std::printf("bv_mix: %s: %s\n", operation, reason);
    std::fflush(stdout);
    return false;
}

bool report_missing(const char* operation, const char* library)
{
    std::printf("bv_mix: %s: %s is not available in this build\n", operation, library);
    std::fflush(stdout);
    return false;
}

void write_debug_stl(const TriMesh& mesh, const std::string& path)
{
    if (path.empty() || mesh.fn == 0)
        return;
    xMesh copy;
    if (!read_xmesh_from_vcgmesh(copy, mesh) || !write_stl(copy, path))
        report("debug output", ("cannot write " + path).c_str());
}

} // namespace bv::mix
