// Boundary of the solid a self-intersecting mesh bounds: shells turned outward, exact cuts along
// the self-intersections, faces kept where the winding number changes sign across them.
#include "bv_pmp/bv_pmp.h"

#include "SoupComponents.h"
#include "SoupRefine.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <cmath>
#include <limits>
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
// Distance, in float steps of the largest coordinate, within which a point of one body splits an
// edge of another at a pinch, and reach from a pinch to the corners of the edges it splits.
const double welding_steps = 4.0;
const double pinch_reach = 4.0;

double float_step(const detail::Soup_points& points)
{
    double largest = 0.0;
    for (const Point_3& p : points)
        largest = std::max({largest, std::fabs(p.x()), std::fabs(p.y()), std::fabs(p.z())});
    return largest * double(std::numeric_limits<float>::epsilon());
}


// The solid's boundary cut and judged with new points kept to double, and rounded to float once
// at the end: rounded after every cut, points on the crossing line of faces that meet nearly
// coplanar land off both faces, and the cuts they make feed on themselves. Most contacts the
// rounding makes are cleared by moving corners a float step or two; the few left are cut again.
// The result may be pinched.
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
        if (detail::clear_contacts(points, triangles, clean, clearing_steps, clearing_passes))
            return true;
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

// The boundary of the solid the closed triangles bound, cut with new points rounded to float after
// every round or, when those cuts do not settle, kept to double (exact tells which).
bool unite_closed(const detail::Soup_points& points, const detail::Soup_triangles& closed, const detail::Clean_faces* known,
                  detail::Soup_points& solid_points, detail::Soup_triangles& triangles, bool& exact)
{
    solid_points = points;
    triangles = closed;
    exact = false;
    if (detail::autorefine_soup(solid_points, triangles, refine_rounds, known) &&
        detail::keep_bounded_solid(solid_points, triangles))
        return true;
    // Rounded after every cut, the cuts did not settle: cut once more exactly.
    exact = true;
    solid_points = points;
    triangles = closed;
    return unite_exactly(solid_points, triangles, known);
}

// Splits the edges of the soup at the points of other shells lying within welding_steps float
// steps of them. Returns the number of faces split.
size_t join_shells(const detail::Soup_points& points, detail::Soup_triangles& triangles)
{
    return detail::split_edges_at_points(points, triangles, welding_steps * float_step(points),
                                         std::vector<char>(points.size(), 1));
}

// Whether an edge of the triangles is of other than two faces running against each other.
bool torn(const detail::Soup_triangles& triangles)
{
    const detail::Edge_uses uses = detail::sorted_edge_uses(triangles);
    return !detail::for_each_edge_run_in_order(
        uses, [&](size_t a, size_t e) { return e - a == 2 && uses[a].forward != uses[a + 1].forward; });
}

// The points of the soup within reach of a pinch of the result, marked.
std::vector<char> near_pinches(const detail::Soup_points& points, const detail::Soup_points& result,
                               const std::vector<size_t>& pinches, double reach)
{
    std::vector<char> near(points.size(), 0);
    std::vector<std::pair<double, size_t>> by_x(points.size());
    for (size_t p = 0; p < points.size(); ++p)
        by_x[p] = {points[p].x(), p};
    std::sort(by_x.begin(), by_x.end());
    for (size_t v : pinches) {
        const Point_3& q = result[v];
        for (auto i = std::lower_bound(by_x.begin(), by_x.end(), std::make_pair(q.x() - reach, size_t(0)));
             i != by_x.end() && i->first <= q.x() + reach; ++i)
            if (CGAL::squared_distance(points[i->second], q) <= reach * reach)
                near[i->second] = 1;
    }
    return near;
}
} // namespace

bool self_union::apply()
{
    return mesh == nullptr || detail::unite_shells(*mesh, nullptr, nullptr);
}

namespace detail {

bool shells_to_join(const Closed_shells& shells)
{
    try {
        detail::Soup_triangles joined = shells.triangles;
        if (join_shells(shells.points, joined) == 0)
            return false;
        // Bodies that met on a face cross less once joined along its outline, or hardly more
        // where a face gridded finer splits into pieces that each cross; stacked bodies whose long
        // faces hold the other's points a float step off cross far more (turned motors: nearly
        // three times as often).
        const size_t crossing_joined = detail::soup_intersecting_pairs(shells.points, joined).size();
        const size_t crossing = detail::soup_intersecting_pairs(shells.points, shells.triangles).size();
        return crossing_joined * 20 <= crossing * 21;
    } catch (...) {
        return false;
    }
}

bool unite_shells(xMesh& target, const Clean_faces* known, Clean_faces* clean, bool join, bool exact_when_torn,
                  Union_cut* cut, Closed_shells* shells)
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
        detail::Soup_triangles closed = triangles;
        if (shells != nullptr)
            shells->triangles = std::move(triangles);
        if (join)
            join_shells(points, closed);
        detail::Soup_points solid_points;
        bool exact = false;
        bool united = unite_closed(points, closed, known, solid_points, triangles, exact);
        // Cuts that settle neither rounded nor exact: a point of one body a float step outside
        // another's edge (the corner of a face gridded finer on the outline the bodies share)
        // leaves the faces of that edge, cut at it, a sliver that crosses the other body again
        // in every round. Such points split the edges they lie on, so that the bodies meet along
        // common edges, and the soup is cut again.
        if (!united) {
            detail::Soup_triangles split = closed;
            if (join_shells(points, split) > 0 && unite_closed(points, split, known, solid_points, triangles, exact)) {
                closed.swap(split);
                united = true;
            }
        }
        // Bodies that shared a face meet along its outline. Turned, the points one of them has on
        // that outline (where its face is gridded finer) lie a float step off the other's edges,
        // and the cut leaves a slit thinner than a float step between the bodies, open where the
        // result is pinched (two fans of triangles meet at one point). Those points then split
        // the other body's edges along the outline from the pinches, so that the bodies meet
        // along common edges, and the soup is cut again. Where the slit narrows to nothing at an
        // edge (the crossing line of the faces that met reaching it), the pinch is a cut point
        // with no point of the soup near: it splits that edge itself. A pinch left is a slit the
        // non-manifold split would widen by its offset, moving its corners into the bodies: cut
        // exactly, such a result is refused. Cut rounded to float, where two slits touch inside
        // the face the bodies share, the soup is cut once more exactly, which rounds no cut
        // point onto the other slit, and that result is taken when it is not pinched.
        const std::vector<size_t> pinches = united ? detail::pinch_points(triangles, solid_points.size()) : std::vector<size_t>();
        if (!pinches.empty()) {
            const double tolerance = welding_steps * float_step(points);
            std::vector<char> ends = near_pinches(points, solid_points, pinches, pinch_reach * tolerance);
            detail::Soup_points split_points = points;
            for (size_t v : pinches) {
                split_points.push_back(solid_points[v]);
                ends.push_back(1);
            }
            detail::Soup_triangles welded = closed;
            detail::Soup_points welded_points;
            detail::Soup_triangles welded_triangles;
            bool welded_exact = false;
            if (detail::split_edges_at_points(split_points, welded, tolerance, ends) > 0 &&
                unite_closed(split_points, welded, known, welded_points, welded_triangles, welded_exact) &&
                detail::pinch_points(welded_triangles, welded_points.size()).empty()) {
                solid_points.swap(welded_points);
                triangles.swap(welded_triangles);
            } else if (exact) {
                return false;
            } else {
                detail::Soup_points exact_points = points;
                detail::Soup_triangles exact_triangles = closed;
                if (unite_exactly(exact_points, exact_triangles, known) &&
                    detail::pinch_points(exact_triangles, exact_points.size()).empty()) {
                    solid_points.swap(exact_points);
                    triangles.swap(exact_triangles);
                }
            }
        }
        // Faces of two bodies that met nearly in one plane, cut rounded, can leave a slit between
        // them that reaches the outline along an edge, which then bounds four faces. Cut exactly,
        // the slit closes; that cut is taken when asked for and its edges are all of two faces.
        bool mended = false;
        if (united && !exact && exact_when_torn && torn(triangles)) {
            detail::Soup_points exact_points = points;
            detail::Soup_triangles exact_triangles = closed;
            if (unite_exactly(exact_points, exact_triangles, known) && !torn(exact_triangles) &&
                detail::pinch_points(exact_triangles, exact_points.size()).empty()) {
                solid_points.swap(exact_points);
                triangles.swap(exact_triangles);
                mended = true;
            }
        }
        if (!united)
            return false;
        if (cut != nullptr)
            *cut = mended ? Union_cut::mended : exact ? Union_cut::exact : Union_cut::rounded;
        if (clean != nullptr)
            *clean = detail::clean_faces_of(solid_points, triangles);
        // Shells that cancel out (a body and an inside-out copy of it) leave nothing.
        if (triangles.empty() && open.empty()) {
            if (shells != nullptr)
                shells->points = std::move(points);
            mesh->clear();
            return true;
        }
        const size_t offset = solid_points.size();
        solid_points.insert(solid_points.end(), points.begin(), points.end());
        if (shells != nullptr)
            shells->points = std::move(points);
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
