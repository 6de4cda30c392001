/*
 * Answers ray queries against one mesh: set_ori_mesh_data loads the record's triangles into the
 * ray tester, and ray_shooting, called afterwards, passes on its answer and hit point.
 */
#include "FacadeSupport.h"

namespace bv {

struct ray_intersect::impl
{
    ray_tri_intersect rays;
};

ray_intersect::ray_intersect() : d(new impl()) {}

ray_intersect::~ray_intersect()
{
    delete d;
}

void ray_intersect::set_ori_mesh_data(API_Mesh_3D mesh)
{
    TriMesh temporary;
    mix::read_record(temporary, mesh);
    d->rays.set_tris_data(temporary);
}

bool ray_intersect::ray_shooting(const float org[3], const float dir[3], float hit[3]) const
{
    return d->rays.ray_test(org, dir, hit);
}

} // namespace bv
