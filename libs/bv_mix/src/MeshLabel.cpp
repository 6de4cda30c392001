/*
 * Adds a text or shape label to a part mesh, with the part held as a TriMesh and the label as a
 * Surface_mesh. set_ori_mesh_data comes first, as it loads the part and gives it to the labeller.
 * get_3d_font_mesh then turns a flat label into a solid one and writes it to the label's record,
 * while apply_labeling changes the part and writes it to the part's record. Debug output has to be
 * switched on before the part is set for the part to be dumped.
 */
#include "FacadeSupport.h"

#include "bv_pmp/bv_pmp.h"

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
    mesh_labeling labeller;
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
        // The flush pushes buffered data out while its failure can still be seen; the destructor
        // would hide it.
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
    // A part that could not be read is not handed on: labelling an empty part would give the
    // caller an empty mesh.
    if (!mix::read_record(d->part, d->part_record))
        return;
    if (d->debug)
        mix::write_debug_stl(d->part, d->part_path);
    d->labeller.set_ori_mesh(d->part);
}

bool mesh_label::get_3d_font_mesh(API_Mesh_3D label, const float dir[3], float depth)
{
    if (!mix::readable(d->part_record) || !mix::readable(label))
        return false;
    // The reader and the clearing step are passed explicitly because this mesh is a Surface_mesh,
    // not a TriMesh like the part.
    if (!mix::read_record(d->label, label, data_convert::read_cgalmesh_from_3dmeshapi,
                          [](Surface_mesh& m) { m.clear(); }))
        return false;
    if (d->debug)
        write_debug_off(d->label, d->label_path);
    const mesh_labeling::Vector_3 direction(dir[0], dir[1], dir[2]);
    if (!d->labeller.cal_3d_font_mesh(d->label, direction, depth, {}))
        return false;
    // The record was passed by value, so the caller sees the result only through storage that this
    // copy shares with its own record.
    return data_convert::save_cgalmesh_to_3dmeshapi(d->label, label);
}

bool mesh_label::apply_labeling()
{
    if (!mix::readable(d->part_record))
        return false;
    if (!d->labeller.apply_labeling())
        return false;
    return data_convert::save_vcgmesh_to_3dmeshapi(d->part, d->part_record);
}

} // namespace bv
