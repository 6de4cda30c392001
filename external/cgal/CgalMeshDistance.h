#pragma once

// Distances to a closed triangle surface and the side of it a point lies on, over CGAL's
// search tree. The header holds no CGAL type.

#include <memory>

namespace bvk {

class CgalMesh3D;

class CgalMeshDistance
{
public:
    CgalMeshDistance();
    ~CgalMeshDistance();
    CgalMeshDistance(const CgalMeshDistance&) = delete;
    CgalMeshDistance& operator=(const CgalMeshDistance&) = delete;

    // Copies the surface and builds the search tree. False, with no surface, unless the mesh
    // is a closed triangle mesh: only a closed one has an inside.
    bool build(const CgalMesh3D& mesh);
    // After a true build, on any number of threads at once: the distance to the nearest point
    // of the surface, and whether the point lies inside it (on it counts as outside).
    double distance(double x, double y, double z) const;
    bool inside(double x, double y, double z) const;
    // Whether every point of each surface lies within tolerance of the other's (the symmetric
    // Hausdorff distance, bounded to a tenth of the tolerance); false for an empty or
    // non-triangle mesh and a tolerance that is not positive and finite.
    static bool closeTo(const CgalMesh3D& a, const CgalMesh3D& b, double tolerance);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace bvk
