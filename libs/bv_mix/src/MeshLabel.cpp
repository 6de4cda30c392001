#include "FacadeSupport.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/IO/OFF.h>

#include <cstdio>
#include <fstream>

namespace bv {

struct mesh_label::impl
{
    API_Mesh_3D part_record;
    Surface_mesh label;
    TriMesh part;
    bool debug = false;
    std::string part_path;
    std::string label_path;
};

namespace {

// Written under a temporary name and renamed, so a failed write leaves no partial file.
void write_debug_off(const Surface_mesh& mesh, const std::string& path)
{
    if (path.empty())
        return;
    const std::string temporary = path + ".tmp";
    bool ok = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        ok = out && CGAL::IO::write_OFF(out, mesh) && out.flush();
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0)
        return;
    std::remove(temporary.c_str());
    mix::report("debug output", ("cannot write " + path).c_str());
}

} // namespace

mesh_label::mesh_label() : d(new impl()) {}

mesh_label::~mesh_label()
{
    delete d;
}

void mesh_label::set_debug_output(const std::string& partPath, const std::string& labelPath)
{
    d->debug = true;
    d->part_path = partPath;
    d->label_path = labelPath;
}

void mesh_label::set_ori_mesh_data(API_Mesh_3D part)
{
    d->part_record = part;
    if (!mix::readable(part))
        return;
    mix::read_record(d->part, d->part_record);
    if (d->debug)
        mix::write_debug_stl(d->part, d->part_path);
    mix::report_missing("set_ori_mesh_data", "the labelling of the mesh repair library");
}

bool mesh_label::get_3d_font_mesh(API_Mesh_3D label, const float dir[3], float depth)
{
    if (!mix::readable(d->part_record) || !mix::readable(label))
        return false;
    if (!mix::read_record(d->label, label, data_convert::read_cgalmesh_from_3dmeshapi,
                          [](Surface_mesh& m) { m.clear(); }))
        return false;
    if (d->debug)
        write_debug_off(d->label, d->label_path);
    (void)dir;
    (void)depth;
    return mix::report_missing("get_3d_font_mesh", "the labelling of the mesh repair library");
}

bool mesh_label::apply_labeling()
{
    if (!mix::readable(d->part_record))
        return false;
    return mix::report_missing("apply_labeling", "the labelling of the mesh repair library");
}

} // namespace bv
