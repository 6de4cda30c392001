#include "FacadeSupport.h"

#include "bv_pmp/bv_pmp.h"

namespace bv {

struct mesh_fix::impl
{
    API_Mesh_3D record;
    xMesh work;
    xmesh_fix driver;
    bool debug = false;
    std::string debug_path;
};

mesh_fix::mesh_fix(API_Mesh_3D mesh) : d(new impl())
{
    d->record = mesh;
    mix::read_record(d->work, d->record);
    d->driver.set_ori_xmesh(d->work);
}

mesh_fix::~mesh_fix()
{
    delete d;
}

bool mesh_fix::auto_fix(const AutoFix_Parameters& params)
{
    // A repair that failed has given back the mesh it was given: nothing is written back, as
    // for an emptied mesh.
    if (!d->driver.auto_fix(params.remove_small_parts, params.small_part_size, params.close_holes,
                            params.small_hole_size, params.fix_non_manifold, params.non_manifold_offset,
                            params.fix_self_intersections, params.decimate, params.cell_size))
        return false;
    return save_xmesh_to_3dmeshapi(d->work, d->record);
}

void mesh_fix::set_debug_path(const std::string& path)
{
    d->debug = true;
    d->debug_path = path;
}

} // namespace bv
