#pragma once

// Private to the geometry wrapper: the CGAL mesh behind bvk::CgalMesh3D.

#include "external/cgal/CgalMesh3D.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>

#include <cstdio>

namespace bvk::cgal_mesh {

using Kernel = CGAL::Epick;
using Point3 = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point3>;

// One line on the debug output for an operation that failed inside CGAL.
inline void reportFailure(const char* operation, const char* reason)
{
    std::printf("CgalMesh3D: %s failed: %s\n", operation, reason);
}

} // namespace bvk::cgal_mesh

struct bvk::CgalMesh3D::Impl {
    cgal_mesh::SurfaceMesh mesh;
    bvk::CgalMesh3D::Fault fault = bvk::CgalMesh3D::Fault::None;
};
