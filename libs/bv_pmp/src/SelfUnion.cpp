// Boundary of the solid a self-intersecting mesh bounds: shells turned outward, exact cuts along
// the self-intersections, faces kept where the winding number changes sign across them.
#include "bv_pmp/bv_pmp.h"

#include "SoupRefine.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>


namespace bv {

namespace {
// Refinement and rounding rounds before the cuts are taken as not settling.
const int refine_rounds = 15;
} // namespace

bool self_union::apply()
{
    return mesh == nullptr || detail::unite_shells(*mesh, nullptr, nullptr);
}

namespace detail {

bool unite_shells(xMesh& target, const Clean_faces* known, Clean_faces* clean)
{
    xMesh* mesh = &target;
    try {
        detail::Soup_points points;
        detail::Soup_triangles triangles;
        detail::live_soup(*mesh, points, triangles);
        detail::repair_soup(points, triangles, false);
        if (triangles.empty()) {
            mesh->clear();
            return true;
        }
        detail::merge_coincident(triangles);
        detail::orient_shells(points, triangles);
        // A surface with a border bounds no solid yet (its holes come first): it is not cut.
        detail::Soup_triangles open;
        detail::split_off_bordered(triangles, open);
        detail::Soup_points solid_points = points;
        if (!detail::autorefine_soup(solid_points, triangles, refine_rounds, known) ||
            !detail::keep_bounded_solid(solid_points, triangles))
            return false;
        if (clean != nullptr)
            *clean = detail::clean_faces_of(solid_points, triangles);
        // Shells that cancel out (a body and an inside-out copy of it) leave nothing.
        if (triangles.empty() && open.empty()) {
            mesh->clear();
            return true;
        }
        const size_t offset = solid_points.size();
        solid_points.insert(solid_points.end(), points.begin(), points.end());
        for (std::array<size_t, 3>& t : open)
            triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
        detail::repair_soup(solid_points, triangles, false);
        xMesh result;
        read_xmesh_from_triangle_soup(result, solid_points, triangles);
        *mesh = std::move(result);
        return true;
    } catch (...) {
        // CGAL gave up (or memory ran out): the mesh stays as it was.
        return false;
    }
}

} // namespace detail

} // namespace bv
