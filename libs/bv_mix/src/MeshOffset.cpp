#include "FacadeSupport.h"

namespace bv {

struct mesh_offset::impl
{
    API_Mesh_3D record;
    TriMesh work;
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
}

bool mesh_offset::apply(float offset, float resolution)
{
    (void)offset;
    (void)resolution;
    return mix::report_missing("mesh_offset::apply", "the mesh offset library");
}

} // namespace bv
