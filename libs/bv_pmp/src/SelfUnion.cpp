// Boundary of the solid a self-intersecting mesh bounds: shells turned outward, exact cuts along
// the self-intersections, faces kept where the winding number changes sign across them.
#include "bv_pmp/bv_pmp.h"

#include "SoupRefine.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <numeric>


namespace bv {

namespace {
// Refinement and rounding rounds before the cuts are taken as not settling.
const int refine_rounds = 15;
// Moves, in float steps per axis, and passes that may clear the contacts rounding to float makes.
const int clearing_steps = 2;
const int clearing_passes = 6;
// Rounds of cutting, rounding and clearing before the exact cut is given up.
const int clearing_attempts = 4;

// True when the triangles around some point form more than one fan (joined by edges).
bool pinched(const detail::Soup_triangles& triangles, size_t point_count)
{
    std::vector<size_t> first;
    std::vector<size_t> around;
    detail::triangles_around(point_count, triangles, first, around);
    std::vector<size_t> parent;
    for (size_t v = 0; v < point_count; ++v) {
        const size_t n = first[v + 1] - first[v];
        if (n < 2)
            continue;
        parent.resize(n);
        std::iota(parent.begin(), parent.end(), size_t(0));
        const auto root = [&](size_t i) {
            while (parent[i] != i)
                i = parent[i] = parent[parent[i]];
            return i;
        };
        // Two triangles of the point join when they share a second corner.
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j) {
                const std::array<size_t, 3>& a = triangles[around[first[v] + i]];
                const std::array<size_t, 3>& b = triangles[around[first[v] + j]];
                bool joined = false;
                for (size_t x : a)
                    for (size_t y : b)
                        joined = joined || (x == y && x != v);
                if (joined)
                    parent[root(i)] = root(j);
            }
        for (size_t i = 1; i < n; ++i)
            if (root(i) != root(0))
                return true;
    }
    return false;
}

// The solid's boundary cut and judged with new points kept to double, and rounded to float once
// at the end: rounded after every cut, points on the crossing line of faces that meet nearly
// coplanar land off both faces, and the cuts they make feed on themselves. Most contacts the
// rounding makes are cleared by moving corners a float step or two; the few left are cut again.
bool unite_exactly(detail::Soup_points& points, detail::Soup_triangles& triangles, const detail::Clean_faces* known)
{
    detail::Clean_faces settled;
    for (int attempt = 0; attempt < clearing_attempts; ++attempt) {
        if (!detail::autorefine_soup(points, triangles, refine_rounds, attempt == 0 ? known : &settled, false) ||
            !detail::keep_bounded_solid(points, triangles))
            return false;
        // Triangles whose corners were floats already keep the place where they touched nothing.
        std::vector<char> same(points.size(), 0);
        for (size_t v = 0; v < points.size(); ++v) {
            const Point_3 p = detail::float_point(points[v]);
            same[v] = p == points[v];
            points[v] = p;
        }
        // Points that round onto one another stay apart (welded, they would pinch the surface):
        // their triangles touch there, and the clearing moves one of them off.
        std::vector<char> clean(triangles.size(), 0);
        for (size_t f = 0; f < triangles.size(); ++f)
            clean[f] = same[triangles[f][0]] && same[triangles[f][1]] && same[triangles[f][2]];
        // A pinch is a slit thinner than a float step where the bodies met: the non-manifold
        // split would move its corners by its offset and dent the solid.
        if (detail::clear_contacts(points, triangles, clean, clearing_steps, clearing_passes))
            return !pinched(triangles, points.size());
        // The triangles of no contact left are free of contacts among themselves.
        const std::vector<std::pair<size_t, size_t>> left = detail::soup_intersecting_pairs(points, triangles);
        std::vector<char> touching(triangles.size(), 0);
        for (const auto& pair : left)
            touching[pair.first] = touching[pair.second] = 1;
        detail::Soup_triangles apart;
        for (size_t f = 0; f < triangles.size(); ++f)
            if (!touching[f])
                apart.push_back(triangles[f]);
        settled = detail::clean_faces_of(points, apart);
    }
    return false;
}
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
        const detail::Soup_triangles closed = triangles;
        if (!detail::autorefine_soup(solid_points, triangles, refine_rounds, known) ||
            !detail::keep_bounded_solid(solid_points, triangles)) {
            // Rounded after every cut, the cuts did not settle: cut once more exactly.
            solid_points = points;
            triangles = closed;
            if (!unite_exactly(solid_points, triangles, known))
                return false;
        }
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
