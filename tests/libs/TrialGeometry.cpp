/*
 * Measures and judges triangle meshes with CGAL in three independent parts that share no state.
 * convexInnerVolume turns face planes into pulled-in half-spaces, intersects them exactly and sums
 * the volume of what is left. SurfaceDistance builds a search tree once, in its constructor, and
 * answers distance and parity queries from it. judgeSoup converts a soup to a Surface_mesh and
 * runs checks in an order where later ones rely on earlier results.
 */
#include "TrialGeometry.h"

#include <algorithm>
#include <cmath>

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Convex_hull_3/dual/halfspace_intersection_3.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/connected_components.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/iterator.h>

namespace trial_shapes {

namespace {

using Kernel = CGAL::Epick;
using Triangle = Kernel::Triangle_3;
using Primitive = CGAL::AABB_triangle_primitive<Kernel, std::vector<Triangle>::const_iterator>;

} // namespace

double convexInnerVolume(const Points& points, const Triangles& triangles, double r)
{
    // Exact: the dual hull of hundreds of nearly parallel planes is degenerate in doubles.
    using Exact = CGAL::Epeck;
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    for (const Eigen::Vector3d& p : points)
        centre += p;
    centre /= double(points.size());
    std::vector<Exact::Plane_3> planes;
    for (const Plane& plane : facePlanes(points, triangles)) {
        // Behind the plane, relative to the centre.
        const double depth = plane.h - r - plane.n.dot(centre);
        // The intersection needs the origin strictly inside each half-space. For a box of
        // half-width 1 about the origin, h = 1: r = 0.25 leaves depth 0.75, while r = 1 leaves 0
        // and returns here. The tolerance grows with h, as the rounding error does.
        if (depth <= 1e-9 * (1.0 + std::fabs(plane.h)))
            return 0;
        // Relative to the centre; CGAL keeps the plane's negative side, hence -depth.
        planes.emplace_back(plane.n.x(), plane.n.y(), plane.n.z(), -depth);
    }
    CGAL::Surface_mesh<Exact::Point_3> body;
    CGAL::halfspace_intersection_3(planes.begin(), planes.end(), body, Exact::Point_3(0, 0, 0));
    double volume = 0;
    for (const auto f : body.faces()) {
        std::vector<Eigen::Vector3d> corner;
        for (const auto v : CGAL::vertices_around_face(body.halfedge(f), body)) {
            const Exact::Point_3& p = body.point(v);
            corner.emplace_back(CGAL::to_double(p.x()), CGAL::to_double(p.y()), CGAL::to_double(p.z()));
        }
        // A fan from corner 0: a quad gives i = 1 and 2, so two tetrahedra with the origin. Volume
        // does not depend on position, so the centre is not added back.
        for (size_t i = 1; i + 1 < corner.size(); ++i)
            volume += corner[0].dot(corner[i].cross(corner[i + 1])) / 6;
    }
    return std::max(volume, 0.0);
}

struct SurfaceDistance::Tree
{
    // The tree's primitives hold iterators into this list, so it must not change after the insert;
    // declared first, it is destroyed last.
    std::vector<Triangle> list;
    CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>> tree;
};

SurfaceDistance::SurfaceDistance(const Points& points, const Triangles& triangles) : tree_(std::make_unique<Tree>())
{
    const auto point = [&](uint32_t i) { return Kernel::Point_3(points[i].x(), points[i].y(), points[i].z()); };
    for (const auto& t : triangles)
        tree_->list.emplace_back(point(t[0]), point(t[1]), point(t[2]));
    tree_->tree.insert(tree_->list.begin(), tree_->list.end());
    tree_->tree.build();
    tree_->tree.accelerate_distance_queries();
}

// Defaulted here because unique_ptr needs the complete Tree to delete it.
SurfaceDistance::~SurfaceDistance() = default;

double SurfaceDistance::distance(const Eigen::Vector3d& q) const
{
    return std::sqrt(tree_->tree.squared_distance(Kernel::Point_3(q.x(), q.y(), q.z())));
}

bool SurfaceDistance::inside(const Eigen::Vector3d& q) const
{
    // Off every axis and diagonal, so that a ray through an edge or a vertex stays unlikely.
    const Kernel::Vector_3 ray(0.5773, 0.5774, 0.5775);
    // From inside a closed surface the crossings are odd: one from within a cube, none or two from
    // outside. A hit on a shared edge would count both triangles and flip the answer.
    return tree_->tree.number_of_intersected_primitives(Kernel::Ray_3(Kernel::Point_3(q.x(), q.y(), q.z()), ray)) % 2 ==
           1;
}

SoupVerdict judgeSoup(const Points& points, const Triangles& triangles, bool countShells, bool askVolume)
{
    namespace PMP = CGAL::Polygon_mesh_processing;
    using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;
    SoupVerdict v;
    std::vector<Kernel::Point_3> corners;
    for (const Eigen::Vector3d& p : points)
        corners.emplace_back(p.x(), p.y(), p.z());
    std::vector<std::vector<size_t>> polygons;
    for (const auto& t : triangles)
        polygons.push_back({t[0], t[1], t[2]});
    // Looks at indices alone: triangles that share no points pass here and then turn out open.
    if (polygons.empty() || !PMP::is_polygon_soup_a_polygon_mesh(polygons))
        return v;
    v.manifold = true;
    SurfaceMesh sm;
    PMP::polygon_soup_to_polygon_mesh(corners, polygons, sm);
    v.closed = CGAL::is_closed(sm);
    if (v.closed)
        v.crossing = PMP::does_self_intersect(sm);
    // False also when the check was skipped, so it says nothing unless asked for.
    if (askVolume && v.closed && !v.crossing)
        v.boundsVolume = PMP::does_bound_a_volume(sm);
    if (countShells) {
        auto component = sm.add_property_map<SurfaceMesh::Face_index, size_t>("f:c", 0).first;
        v.shells = PMP::connected_components(sm, component);
    }
    return v;
}

} // namespace trial_shapes
