#pragma once

// The CGAL side of the seeded trials' judgements (TrialShapes.h), compiled once in
// TrialGeometry.cpp: the inward offset of a convex body, distances to a body's surface, and a
// result mesh as a Surface_mesh takes it.

#include <Eigen/Geometry>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace trial_shapes {

using Points = std::vector<Eigen::Vector3d>;
using Triangles = std::vector<std::array<uint32_t, 3>>;

// The unit outward normal and the plane offset of a triangle.
struct Plane
{
    Eigen::Vector3d n;
    double h;
};

inline std::vector<Plane> facePlanes(const Points& points, const Triangles& triangles)
{
    std::vector<Plane> planes;
    for (const auto& t : triangles) {
        const Eigen::Vector3d& a = points[t[0]];
        const Eigen::Vector3d n = (points[t[1]] - a).cross(points[t[2]] - a);
        if (n.norm() < 1e-12)
            continue;
        planes.push_back({n.normalized(), n.normalized().dot(a)});
    }
    return planes;
}

// A convex mesh moved inward by r: the intersection of the half-spaces behind every face plane
// pushed in by r (a ball of radius r fits at a point exactly when the point stays r behind each
// face), by CGAL's dual hull. The shapes are symmetric about the centroid of their points, which
// therefore lies inside whatever is left.
double convexInnerVolume(const Points& points, const Triangles& triangles, double r);

// Distances to a triangle mesh and whether a point lies inside it (parity of a ray's crossings),
// by CGAL's AABB tree.
class SurfaceDistance
{
public:
    SurfaceDistance(const Points& points, const Triangles& triangles);
    ~SurfaceDistance();
    SurfaceDistance(const SurfaceDistance&) = delete;
    SurfaceDistance& operator=(const SurfaceDistance&) = delete;
    double distance(const Eigen::Vector3d& q) const;
    bool inside(const Eigen::Vector3d& q) const;

private:
    struct Tree;
    std::unique_ptr<Tree> tree_;
};

// A result mesh as CGAL's Surface_mesh takes it. Each later check is made only where the ones
// before it passed: crossing faces only of a closed mesh, the volume bound (when asked) only of a
// closed mesh without crossings.
struct SoupVerdict
{
    bool manifold = false; // faces and a 2-manifold polygon mesh
    bool closed = false;
    bool crossing = false;
    bool boundsVolume = false;
    size_t shells = 0; // edge-connected components, when counted
};
SoupVerdict judgeSoup(const Points& points, const Triangles& triangles, bool countShells, bool askVolume);

} // namespace trial_shapes
