#include "FacadeSupport.h"

namespace bv {

struct mesh_fix::impl
{
    API_Mesh_3D record;
    xMesh work;
    bool debug = false;
    std::string debug_path;
};

mesh_fix::mesh_fix(API_Mesh_3D mesh) : d(new impl())
{
    d->record = mesh;
    mix::read_record(d->work, d->record);
}

mesh_fix::~mesh_fix()
{
    delete d;
}

bool mesh_fix::auto_fix(const AutoFix_Parameters& params)
{
    const bool any_step = params.remove_small_parts || params.close_holes || params.fix_non_manifold ||
                          params.fix_self_intersections || params.decimate;
    if (any_step)
        return mix::report_missing("auto_fix", "the mesh repair library");
    return save_xmesh_to_3dmeshapi(d->work, d->record);
}

void mesh_fix::set_debug_path(const std::string& path)
{
    d->debug = true;
    d->debug_path = path;
}

} // namespace bv
