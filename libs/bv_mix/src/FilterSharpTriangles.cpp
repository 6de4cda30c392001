/*
 * Runs the sharp-triangle filter over a caller's mesh: set_ori_mesh_data only keeps the record,
 * and apply_resolve_sharp_triangles reads it into a working mesh, filters that and saves it
 * through the same record.
 */
#include "FacadeSupport.h"

#include "bv_pmp/bv_pmp.h"

namespace bv {

struct filter_sharp_triangles::impl
{
    API_Mesh_3D record;
    TriMesh work;
    double length = 0.02;
    double angle_deg = 5.0;
};

filter_sharp_triangles::filter_sharp_triangles() : d(new impl()) {}

filter_sharp_triangles::~filter_sharp_triangles()
{
    delete d;
}

void filter_sharp_triangles::set_ori_mesh_data(API_Mesh_3D mesh)
{
    d->record = mesh;
}

void filter_sharp_triangles::set_filter_params(double length, double angleDeg)
{
    d->length = length;
    d->angle_deg = angleDeg;
}

bool filter_sharp_triangles::apply_resolve_sharp_triangles()
{
    // Written as negated comparisons so that NaN is turned away too; `length <= 0.0` would let it
    // pass.
    if (!(d->length > 0.0) || !(d->angle_deg > 0.0))
        return false;
    if (!mix::read_record(d->work, d->record))
        return false;
    filter_sharp_triangles_v2 filter;
    filter.set_mesh_data(d->work);
    filter.set_filter_params(d->length, d->angle_deg);
    filter.apply_resolve_sharp_triangles();
    return data_convert::save_vcgmesh_to_3dmeshapi(d->work, d->record);
}

} // namespace bv
