// The CGAL checks of RepairFixtures.h.
#include "RepairFixtures.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>

namespace fixtures {

::testing::AssertionResult is_clean_solid(const bv::xMesh& m)
{
    // A mesh without faces has no border edge and nothing to cross, so the closed and
    // self-intersection tests below would pass it.
    if (m.num_f() == 0)
        return ::testing::AssertionFailure() << "no faces";
    // Checked before any CGAL call, since its predicates give no meaningful answer on NaN or
    // infinite coordinates.
    for (const Eigen::Vector3f& p : m.points)
        if (!p.allFinite())
            return ::testing::AssertionFailure() << "non-finite point";
    bv::Surface_mesh sm;
    bv::save_xmesh_to_cgalmesh(m, sm);
    // A Surface_mesh refuses a face that would give an edge a third face, so a lower count means
    // the later tests would judge only part of m.
    if (sm.number_of_faces() != m.num_f())
        return ::testing::AssertionFailure() << sm.number_of_faces() << " of " << m.num_f() << " faces are manifold";
    if (!CGAL::is_closed(sm))
        return ::testing::AssertionFailure() << "not closed";
    if (CGAL::Polygon_mesh_processing::does_self_intersect(sm))
        return ::testing::AssertionFailure() << "self-intersecting";
    // Orientation is defined only for a closed surface, so this must follow the closed test.
    if (!CGAL::Polygon_mesh_processing::is_outward_oriented(sm))
        return ::testing::AssertionFailure() << "not outward";
    return ::testing::AssertionSuccess();
}

bool surface_closed(const bv::Surface_mesh& sm)
{
    return CGAL::is_closed(sm);
}

bool self_intersects(const bv::Surface_mesh& sm)
{
    return CGAL::Polygon_mesh_processing::does_self_intersect(sm);
}

bool self_intersects(const bv::xMesh& m)
{
    bv::Surface_mesh sm;
    // Refused faces go uncounted here, so false does not clear the whole of m; is_clean_solid
    // compares the counts.
    bv::save_xmesh_to_cgalmesh(m, sm);
    return self_intersects(sm);
}

} // namespace fixtures
