#include "ExchangeLoops.h"
#include "FacadeSupport.h"
#include "SoupWeld.h"

#include "bv_pmp/bv_pmp.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace bv::common {

namespace {

using Boolean = bool (*)(xMesh&, const xMesh&);

// Both records must be readable; a failed or empty result writes nothing.
bool run_boolean(Boolean op, API_Mesh_3D& a, const API_Mesh_3D& b)
{
    xMesh ma;
    xMesh mb;
    if (!mix::read_record(ma, a) || !mix::read_record(mb, b))
        return false;
    if (!op(ma, mb))
        return false;
    return save_xmesh_to_3dmeshapi(ma, a);
}

} // namespace

bool clip(const API_Mesh_3D& in, const float plane[4], API_Mesh_3D& above, API_Mesh_3D& below)
{
    xMesh mesh;
    mix::read_record(mesh, in);
    xMesh upper;
    xMesh lower;
    if (!bv::common::clip(mesh, plane, upper, lower))
        return mix::report("clip", "the plane has no finite direction");
    return save_xmesh_to_3dmeshapi(upper, above) && save_xmesh_to_3dmeshapi(lower, below);
}

bool convex_hull(const API_Mesh_3D& in, API_Mesh_3D& out)
{
    xMesh mesh;
    mix::read_record(mesh, in);
    xMesh hull;
    if (!bv::common::convex_hull(mesh, hull))
        return false;
    return save_xmesh_to_3dmeshapi(hull, out);
}

bool mesh_union(API_Mesh_3D& a, const API_Mesh_3D& b)
{
    return run_boolean(bv::common::mesh_union, a, b);
}

bool mesh_difference(API_Mesh_3D& a, const API_Mesh_3D& b)
{
    return run_boolean(bv::common::mesh_difference, a, b);
}

bool mesh_intersection(API_Mesh_3D& a, const API_Mesh_3D& b)
{
    return run_boolean(bv::common::mesh_intersection, a, b);
}

bool obb(const API_Mesh_3D& in, std::vector<std::array<float, 3>>& corners)
{
    xMesh mesh;
    if (!mix::read_record(mesh, in))
        return false;
    return bv::common::obb(mesh, corners);
}

namespace {

// Straight from the welded lists to the record: no mesh of the soup's size in between. A soup
// welded on the calling thread fills its record there too.
bool write_welded(const std::vector<Eigen::Vector3f>& points, const details::WeldedFaces& faces,
                 API_Mesh_3D& out)
{
    if (faces.empty())
        return false;
    return details::write_api<size_t>(
        out, uint32_t(points.size()), uint32_t(faces.size()),
        [&](size_t i) { return std::array<float, 3>{points[i].x(), points[i].y(), points[i].z()}; },
        [&](size_t i) { return faces[i]; }, 3 * faces.size() <= details::kSerialWeldCorners);
}

} // namespace

bool remove_duplicated_v(const float* xyz, uint32_t n, API_Mesh_3D& out)
{
    if (!xyz || n == 0 || n % 9 != 0)
        return false;
    std::vector<Eigen::Vector3f> points;
    details::WeldedFaces faces;
    return details::weld_soup(xyz, n / 9, points, faces) && write_welded(points, faces, out);
}

bool remove_duplicated_v(const char* first, size_t stride, uint32_t triangles, API_Mesh_3D& out)
{
    if (!first || triangles == 0 || stride < 9 * sizeof(float))
        return false;
    std::vector<Eigen::Vector3f> points;
    details::WeldedFaces faces;
    return details::weld_strided(first, stride, triangles, points, faces) && write_welded(points, faces, out);
}

void start_loop_threads()
{
#if !defined(BV_PLAIN_THREADS)
    const size_t width = details::parallel_width();
    if (width < 2)
        return;
    // One step per thread, each held until all have begun: every thread of the loops has started.
    std::atomic<size_t> begun{0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    tbb::parallel_for(
        size_t(0), width,
        [&](size_t) {
            begun.fetch_add(1);
            while (begun.load() < width && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        },
        tbb::simple_partitioner());
    // The threads last while the scheduler does, which a thread that alone used it would take
    // along when it ends: this reference, taken while it runs, keeps it for later loops.
    static const tbb::task_scheduler_handle kept{tbb::attach{}};
#endif
}

} // namespace bv::common
