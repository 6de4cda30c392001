#include "FacadeSupport.h"

namespace bv::common {

namespace {

const char* const kRepairLibrary = "the mesh repair library";

bool run_boolean(const char* name, API_Mesh_3D& a, const API_Mesh_3D& b)
{
    if (!mix::readable(a) || !mix::readable(b))
        return false;
    return mix::report_missing(name, kRepairLibrary);
}

} // namespace

bool clip(const API_Mesh_3D& in, const float plane[4], API_Mesh_3D& above, API_Mesh_3D& below)
{
    (void)in;
    (void)plane;
    (void)above;
    (void)below;
    return mix::report_missing("clip", kRepairLibrary);
}

bool convex_hull(const API_Mesh_3D& in, API_Mesh_3D& out)
{
    (void)in;
    (void)out;
    return mix::report_missing("convex_hull", kRepairLibrary);
}

bool mesh_union(API_Mesh_3D& a, const API_Mesh_3D& b)
{
    return run_boolean("mesh_union", a, b);
}

bool mesh_difference(API_Mesh_3D& a, const API_Mesh_3D& b)
{
    return run_boolean("mesh_difference", a, b);
}

bool mesh_intersection(API_Mesh_3D& a, const API_Mesh_3D& b)
{
    return run_boolean("mesh_intersection", a, b);
}

bool obb(const API_Mesh_3D& in, std::vector<std::array<float, 3>>& corners)
{
    if (!mix::readable(in))
        return false;
    (void)corners;
    return mix::report_missing("obb", kRepairLibrary);
}

bool remove_duplicated_v(const float* xyz, uint32_t n, API_Mesh_3D& out)
{
    if (!xyz || n == 0 || n % 9 != 0)
        return false;
    (void)out;
    return mix::report_missing("remove_duplicated_v", kRepairLibrary);
}

} // namespace bv::common
