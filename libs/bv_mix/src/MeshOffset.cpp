#include "FacadeSupport.h"

#include "bv_offset/bv_offset.h"

#include <cmath>

namespace bv {

struct mesh_offset::impl
{
    API_Mesh_3D record;
    TriMesh work;
    mesh_offset_impl engine;
    bool debug = false;
    std::string debug_path;
};

mesh_offset::mesh_offset() : d(new impl()) {}

mesh_offset::~mesh_offset()
{
    delete d;
}

void mesh_offset::set_debug_output(const std::string& path)
{
    d->debug = true;
    d->debug_path = path;
}

void mesh_offset::set_ori_mesh_data(API_Mesh_3D mesh)
{
    d->record = mesh;
    d->work.Clear();
    mix::read_record(d->work, d->record);
    if (d->debug)
        mix::write_debug_stl(d->work, d->debug_path);
    d->engine.set_ori_mesh_data(d->work);
}

bool mesh_offset::apply(float offset, float resolution)
{
    // Checked before the engine runs: a NaN resolution would otherwise quietly become the
    // smallest grid and replace the work mesh.
    if (!std::isfinite(offset) || !std::isfinite(resolution))
        return mix::report("mesh_offset::apply", "the offset and the resolution must be finite numbers");
    // The engine leaves the work mesh as it was when it fails; an empty work mesh (an unreadable
    // record) fails there too, so nothing is written.
    if (!d->engine.apply(offset, resolution))
        return false;
    return data_convert::save_vcgmesh_to_3dmeshapi(d->work, d->record);
}

} // namespace bv
