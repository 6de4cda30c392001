/*
 * Builds an Embree scene from a triangle mesh and finds the nearest hit along a ray. Vertices and
 * indices are copied into Embree's buffers, so a changed mesh needs set_tris_data again. Until
 * that has been called, ray_test reports no hit.
 */
#include "bv_core/bv_core.h"

#include <algorithm>
#include <limits>

namespace bv {

ray_tri_intersect::~ray_tri_intersect()
{
    release();
}

void ray_tri_intersect::release()
{
    if (geometry)
        rtcReleaseGeometry(geometry);
    if (scene)
        rtcReleaseScene(scene);
    if (device)
        rtcReleaseDevice(device);
    // Null handles let release run again, as it does from set_tris_data and then the destructor,
    // without releasing anything twice.
    geometry = nullptr;
    scene = nullptr;
    device = nullptr;
}

void ray_tri_intersect::set_tris_data(const TriMesh& trimesh)
{
    release();
    const size_t nv = size_t(std::max(trimesh.vn, 0));
    const size_t nf = size_t(std::max(trimesh.fn, 0));
    device = rtcNewDevice(nullptr);
    scene = rtcNewScene(device);
    geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    float* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0,
                                                                  RTC_FORMAT_FLOAT3, 3 * sizeof(float), nv));
    unsigned* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), nf));
    // A null buffer pointer skips its copy loop.
    for (size_t i = 0; vertices && i < nv; ++i)
        for (int c = 0; c < 3; ++c)
            vertices[3 * i + size_t(c)] = trimesh.vert[i].P()[c];
    for (size_t i = 0; indices && i < nf; ++i) {
        const Eigen::Matrix<size_t, 3, 1> v = get_f_vids(trimesh, &trimesh.face[i]);
        for (int k = 0; k < 3; ++k)
            indices[3 * i + size_t(k)] = unsigned(v[k]);
    }
    // The geometry is committed after its buffers are filled, and the scene last, because Embree
    // traces only what has been committed.
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    rtcCommitScene(scene);
}

// Writes hit only when it returns true.
bool ray_tri_intersect::ray_test(const float* const org, const float* const dir, float* const hit) const
{
    if (!scene)
        return false;
    RTCRayHit rayhit{};
    rayhit.ray.org_x = org[0];
    rayhit.ray.org_y = org[1];
    rayhit.ray.org_z = org[2];
    rayhit.ray.tnear = 0.f;
    rayhit.ray.dir_x = dir[0];
    rayhit.ray.dir_y = dir[1];
    rayhit.ray.dir_z = dir[2];
    rayhit.ray.tfar = std::numeric_limits<float>::max();
    rayhit.ray.mask = 0xFFFFFFFFu;
    rayhit.ray.flags = 0;
    // Embree leaves this id unchanged on a miss, which is how the test after the trace tells a
    // miss from a hit.
    rayhit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rayhit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    rtcIntersect1(scene, &context, &rayhit);
    if (rayhit.hit.geomID == RTC_INVALID_GEOMETRY_ID)
        return false;
    // Embree shortens tfar to the nearest hit, measured in lengths of dir, so dir need not be a
    // unit vector: from origin 0, dir z = 2 and t = 3 give z = 6.
    const float t = rayhit.ray.tfar;
    for (int c = 0; c < 3; ++c)
        hit[c] = org[c] + t * dir[c];
    return true;
}

} // namespace bv
