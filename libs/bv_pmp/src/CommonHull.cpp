// Convex hull and oriented bounding box of a mesh's points.
#include "bv_pmp/bv_pmp.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/convex_hull_3.h>
#include <CGAL/optimal_bounding_box.h>

#include <algorithm>

namespace bv::common {
namespace {

// Seed of the oriented box search.
constexpr unsigned kObbSeed = 1;

// CGAL's predicates are undefined on NaN and infinite coordinates: such points are left out.
std::vector<Point_3> widened_points(const xMesh& mesh)
{
    std::vector<Point_3> pts;
    pts.reserve(mesh.num_v());
    for (const Eigen::Vector3f& p : mesh.points)
        if (p.allFinite())
            pts.emplace_back(double(p.x()), double(p.y()), double(p.z()));
    return pts;
}

// Corner order of Iso_cuboid_3: 0 min, 1..3 around the low face, 4..6 around the high one, 7 max.
std::array<Point_3, 8> box_corners(const Point_3& lo, const Point_3& hi)
{
    return {Point_3(lo.x(), lo.y(), lo.z()), Point_3(hi.x(), lo.y(), lo.z()), Point_3(hi.x(), hi.y(), lo.z()),
            Point_3(lo.x(), hi.y(), lo.z()), Point_3(lo.x(), hi.y(), hi.z()), Point_3(lo.x(), lo.y(), hi.z()),
            Point_3(hi.x(), lo.y(), hi.z()), Point_3(hi.x(), hi.y(), hi.z())};
}

std::array<Point_3, 8> axis_aligned_corners(const std::vector<Point_3>& pts)
{
    if (pts.empty())
        return box_corners(Point_3(0, 0, 0), Point_3(0, 0, 0));
    const CGAL::Bbox_3 box = CGAL::bbox_3(pts.begin(), pts.end());
    return box_corners(Point_3(box.xmin(), box.ymin(), box.zmin()), Point_3(box.xmax(), box.ymax(), box.zmax()));
}

} // namespace

bool convex_hull(const xMesh& mesh, xMesh& hull)
{
    const std::vector<Point_3> pts = widened_points(mesh);
    if (pts.size() < 4 || pts.size() != mesh.num_v())
        return false;
    // Coplanar points would give a flat polygon, not a solid to triangulate.
    const auto first = pts.begin();
    const auto second = std::find_if(first, pts.end(), [&](const Point_3& p) { return p != *first; });
    if (second == pts.end())
        return false;
    const auto third = std::find_if(second, pts.end(), [&](const Point_3& p) {
        return !CGAL::collinear(*first, *second, p);
    });
    if (third == pts.end())
        return false;
    const auto fourth = std::find_if(third, pts.end(), [&](const Point_3& p) {
        return !CGAL::coplanar(*first, *second, *third, p);
    });
    if (fourth == pts.end())
        return false;

    try {
        Surface_mesh sm;
        CGAL::convex_hull_3(pts.begin(), pts.end(), sm);
        return read_xmesh_from_cgalmesh(hull, sm);
    } catch (...) {
        return false;
    }
}

bool obb(const xMesh& mesh, std::vector<std::array<float, 3>>& corners)
{
    const std::vector<Point_3> pts = widened_points(mesh);
    // CGAL computes no box for fewer than four points.
    std::array<Point_3, 8> box = axis_aligned_corners(pts);
    if (pts.size() >= 4) {
        try {
            // A fixed seed: CGAL's default is the clock, kept per thread, so the same points
            // could give another box on the next call.
            CGAL::oriented_bounding_box(pts, box, CGAL::parameters::use_convex_hull(true).random_seed(kObbSeed));
        } catch (...) {
            box = axis_aligned_corners(pts);
        }
    }
    corners.resize(8);
    for (size_t i = 0; i < 8; ++i)
        corners[i] = {float(box[i].x()), float(box[i].y()), float(box[i].z())};
    return true;
}

} // namespace bv::common
