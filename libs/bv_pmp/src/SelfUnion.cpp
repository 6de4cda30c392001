// Boundary of the solid a self-intersecting mesh bounds: shells turned outward, exact cuts along
// the self-intersections, faces kept where the winding number changes sign across them.
#include "bv_pmp/bv_pmp.h"

#include "SoupComponents.h"
#include "SoupRefine.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/box_intersection_d.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>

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
    bool outgrown = false;
    if (detail::autorefine_soup(solid_points, triangles, refine_rounds, known, true, &outgrown) &&
        detail::keep_bounded_solid(solid_points, triangles))
        return true;
    // A first cut that multiplied the soup would do so kept to double as well.
    if (outgrown)
        return false;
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

using Vector_3 = CGAL::Epick::Vector_3;
using Flat_vb = CGAL::Triangulation_vertex_base_with_info_2<size_t, CGAL::Epick>;
using Flat_fb = CGAL::Constrained_triangulation_face_base_2<CGAL::Epick, CGAL::Triangulation_face_base_with_info_2<int, CGAL::Epick>>;
using Flat_cdt = CGAL::Constrained_Delaunay_triangulation_2<CGAL::Epick, CGAL::Triangulation_data_structure_2<Flat_vb, Flat_fb>,
                                                            CGAL::No_constraint_intersection_requiring_constructions_tag>;
using Flat_box = CGAL::Box_intersection_d::Box_with_info_d<double, 3, size_t>;

// The faces of a flat patch drawn again over its points, the points of other patches lying on it
// and the outlines of other patches running over it, as a constrained Delaunay triangulation:
// patches that met on a face drawn differently in each (and points a float step off the other's
// faces) come out with the same triangles, which then cancel as coincident. Points are only
// joined anew, never moved. False, out unchanged, when the patch cannot be drawn so. sliver is the
// area of a strip along the patch's outline as wide as the points lying on it may be off it: the
// triangles drawn may cover that much more or less than the patch's faces.
bool redraw_patch(const detail::Soup_points& points, const detail::Soup_triangles& faces, const Vector_3& normal,
                  const std::vector<size_t>& corners, const std::vector<std::pair<size_t, size_t>>& constraints,
                  double sliver, detail::Soup_triangles& out)
{
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(normal[a]) > std::fabs(normal[axis]))
            axis = a;
    // Seen from the side the normal points to, the triangles turn counter-clockwise.
    const bool flip = normal[axis] < 0.0;
    const int i = (axis + 1) % 3;
    const int j = (axis + 2) % 3;
    Flat_cdt cdt;
    std::vector<Flat_cdt::Vertex_handle> handle(corners.size());
    try {
        for (size_t k = 0; k < corners.size(); ++k) {
            const Point_3& p = points[corners[k]];
            const size_t before = cdt.number_of_vertices();
            handle[k] = cdt.insert(flip ? Flat_cdt::Point(p[j], p[i]) : Flat_cdt::Point(p[i], p[j]));
            if (cdt.number_of_vertices() == before)
                return false;
            handle[k]->info() = corners[k];
        }
        const auto at = [&](size_t v) { return handle[size_t(std::lower_bound(corners.begin(), corners.end(), v) - corners.begin())]; };
        for (const auto& c : constraints)
            cdt.insert_constraint(at(c.first), at(c.second));
    } catch (...) {
        return false;
    }
    // Inside lies behind an odd number of constraints from the infinite face.
    for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f)
        f->info() = -1;
    std::vector<Flat_cdt::Face_handle> ring{cdt.infinite_face()};
    for (int level = 0; !ring.empty(); ++level) {
        std::vector<Flat_cdt::Face_handle> next;
        std::vector<Flat_cdt::Face_handle> stack;
        for (const Flat_cdt::Face_handle& f : ring)
            if (f->info() == -1) {
                f->info() = level;
                stack.push_back(f);
            }
        while (!stack.empty()) {
            const Flat_cdt::Face_handle f = stack.back();
            stack.pop_back();
            for (int e = 0; e < 3; ++e) {
                const Flat_cdt::Face_handle g = f->neighbor(e);
                if (g->info() != -1)
                    continue;
                if (cdt.is_constrained(Flat_cdt::Edge(f, e)))
                    next.push_back(g);
                else {
                    g->info() = level;
                    stack.push_back(g);
                }
            }
        }
        ring.swap(next);
    }
    const size_t start = out.size();
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        if (f->info() % 2 == 1)
            out.push_back({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()});
    // Drawn over the patch's outline, the triangles cover what its faces covered, give or take
    // the strip along it.
    double before = 0.0;
    double after = 0.0;
    for (const std::array<size_t, 3>& t : faces)
        before += CGAL::cross_product(points[t[1]] - points[t[0]], points[t[2]] - points[t[0]]) * normal;
    for (size_t f = start; f < out.size(); ++f) {
        const std::array<size_t, 3>& t = out[f];
        after += CGAL::cross_product(points[t[1]] - points[t[0]], points[t[2]] - points[t[0]]) * normal;
    }
    if (!(std::fabs(after - before) <= 1e-6 * std::fabs(before) + 2.0 * sliver * std::sqrt(normal.squared_length()))) {
        out.resize(start);
        return false;
    }
    return true;
}

// Flat patches (faces joined by edges of two faces whose planes agree within tolerance) drawn
// again with the points and outlines of other patches lying on them (redraw_patch). False, soup
// unchanged, when a patch with such points cannot be drawn so; any tells whether a patch was.
bool redraw_flat_contacts(const detail::Soup_points& points, detail::Soup_triangles& triangles, double tolerance,
                          bool& any)
{
    any = false;
    const size_t nf = triangles.size();
    const double tolerance2 = tolerance * tolerance;
    const detail::Edge_uses uses = detail::sorted_edge_uses(triangles);
    std::vector<Vector_3> normal(nf);
    for (size_t f = 0; f < nf; ++f) {
        const std::array<size_t, 3>& t = triangles[f];
        normal[f] = CGAL::cross_product(points[t[1]] - points[t[0]], points[t[2]] - points[t[0]]);
    }
    const auto off_plane = [&](size_t f, size_t v) {
        const Vector_3& n = normal[f];
        const double d = (points[v] - points[triangles[f][0]]) * n;
        return d * d > tolerance2 * n.squared_length();
    };
    std::vector<size_t> parent(nf);
    std::iota(parent.begin(), parent.end(), size_t(0));
    const auto other_corner = [&](size_t f, const detail::Edge_use& u) {
        for (size_t v : triangles[f])
            if (v != u.lo && v != u.hi)
                return v;
        return u.lo;
    };
    detail::for_each_edge_run_in_order(uses, [&](size_t a, size_t e) {
        if (e - a == 2 && uses[a].forward != uses[a + 1].forward) {
            const size_t f = uses[a].face;
            const size_t g = uses[a + 1].face;
            if (normal[f] * normal[g] > 0.0 && !off_plane(f, other_corner(g, uses[a + 1])) &&
                !off_plane(g, other_corner(f, uses[a])))
                detail::unite(parent, f, g);
        }
        return true;
    });
    // Patches, numbered by their least face, with their faces in order.
    std::vector<size_t> patch_of(nf);
    std::vector<size_t> patch_index(nf, ~size_t(0));
    std::vector<std::vector<size_t>> patches;
    for (size_t f = 0; f < nf; ++f) {
        const size_t r = detail::find_root(parent, f);
        if (patch_index[r] == ~size_t(0)) {
            patch_index[r] = patches.size();
            patches.emplace_back();
        }
        patch_of[f] = patch_index[r];
        patches[patch_of[f]].push_back(f);
    }
    // A patch is flat when its points lie within tolerance of the plane of its summed normal.
    std::vector<Vector_3> patch_normal(patches.size(), Vector_3(0, 0, 0));
    std::vector<char> flat(patches.size(), 1);
    for (size_t p = 0; p < patches.size(); ++p) {
        for (size_t f : patches[p])
            patch_normal[p] = patch_normal[p] + normal[f];
        const Vector_3& n = patch_normal[p];
        const Point_3& o = points[triangles[patches[p][0]][0]];
        for (size_t f : patches[p])
            for (size_t v : triangles[f]) {
                const double d = (points[v] - o) * n;
                if (d * d > tolerance2 * n.squared_length() || normal[f] * n <= 0.0)
                    flat[p] = 0;
            }
    }
    // Points of other patches within tolerance of a face of a flat patch, away from its points.
    std::vector<Flat_box> face_boxes;
    for (size_t f = 0; f < nf; ++f) {
        if (!flat[patch_of[f]])
            continue;
        const std::array<size_t, 3>& t = triangles[f];
        const CGAL::Bbox_3 b = points[t[0]].bbox() + points[t[1]].bbox() + points[t[2]].bbox();
        face_boxes.emplace_back(CGAL::Bbox_3(b.xmin() - tolerance, b.ymin() - tolerance, b.zmin() - tolerance,
                                             b.xmax() + tolerance, b.ymax() + tolerance, b.zmax() + tolerance),
                                f);
    }
    std::vector<char> used(points.size(), 0);
    for (const std::array<size_t, 3>& t : triangles)
        for (size_t v : t)
            used[v] = 1;
    std::vector<Flat_box> point_boxes;
    for (size_t v = 0; v < points.size(); ++v)
        if (used[v])
            point_boxes.emplace_back(points[v].bbox(), v);
    // (patch, point) lying on it, and (patch, point) lying at one of its points.
    std::vector<std::pair<size_t, size_t>> lying;
    std::vector<std::pair<size_t, size_t>> at_corner;
    CGAL::box_intersection_d<CGAL::Sequential_tag>(
        face_boxes.begin(), face_boxes.end(), point_boxes.begin(), point_boxes.end(), [&](const Flat_box& fb, const Flat_box& pb) {
            const size_t f = fb.info();
            const size_t v = pb.info();
            const std::array<size_t, 3>& t = triangles[f];
            const Point_3& p = points[v];
            if (v == t[0] || v == t[1] || v == t[2] ||
                CGAL::squared_distance(CGAL::Epick::Triangle_3(points[t[0]], points[t[1]], points[t[2]]), p) > tolerance2)
                return;
            lying.emplace_back(patch_of[f], v);
            for (size_t c : t)
                if (CGAL::squared_distance(points[c], p) <= tolerance2)
                    at_corner.emplace_back(patch_of[f], v);
        });
    std::sort(lying.begin(), lying.end());
    lying.erase(std::unique(lying.begin(), lying.end()), lying.end());
    std::sort(at_corner.begin(), at_corner.end());
    // Outline edges: used once by some patch.
    std::vector<std::pair<size_t, size_t>> outline;
    std::vector<size_t> seen;
    detail::for_each_edge_run_in_order(uses, [&](size_t a, size_t e) {
        seen.clear();
        for (size_t k = a; k < e; ++k)
            seen.push_back(patch_of[uses[k].face]);
        std::sort(seen.begin(), seen.end());
        for (size_t k = 0; k < seen.size(); ++k)
            if ((k == 0 || seen[k - 1] != seen[k]) && (k + 1 == seen.size() || seen[k + 1] != seen[k])) {
                outline.emplace_back(uses[a].lo, uses[a].hi);
                break;
            }
        return true;
    });
    std::vector<size_t> outline_first(points.size() + 1, 0);
    for (const auto& e : outline) {
        ++outline_first[e.first + 1];
        ++outline_first[e.second + 1];
    }
    std::partial_sum(outline_first.begin(), outline_first.end(), outline_first.begin());
    std::vector<size_t> outline_other(2 * outline.size());
    {
        std::vector<size_t> fill(outline_first.begin(), outline_first.end() - 1);
        for (const auto& e : outline) {
            outline_other[fill[e.first]++] = e.second;
            outline_other[fill[e.second]++] = e.first;
        }
    }
    detail::Soup_triangles out;
    out.reserve(nf);
    std::vector<char> redrawn(patches.size(), 0);
    for (size_t l = 0; l < lying.size();) {
        const size_t p = lying[l].first;
        std::vector<size_t> foreign;
        for (; l < lying.size() && lying[l].first == p; ++l) {
            const size_t v = lying[l].second;
            if (!std::binary_search(at_corner.begin(), at_corner.end(), lying[l]))
                foreign.push_back(v);
        }
        std::vector<size_t> own;
        std::vector<std::pair<size_t, size_t>> edges;
        for (size_t f : patches[p])
            for (size_t k = 0; k < 3; ++k) {
                const size_t a = triangles[f][k];
                const size_t b = triangles[f][(k + 1) % 3];
                own.push_back(a);
                edges.emplace_back(std::min(a, b), std::max(a, b));
            }
        std::sort(own.begin(), own.end());
        own.erase(std::unique(own.begin(), own.end()), own.end());
        foreign.erase(std::remove_if(foreign.begin(), foreign.end(), [&](size_t v) { return std::binary_search(own.begin(), own.end(), v); }),
                      foreign.end());
        std::vector<size_t> corners = own;
        corners.insert(corners.end(), foreign.begin(), foreign.end());
        std::sort(corners.begin(), corners.end());
        std::sort(edges.begin(), edges.end());
        std::vector<std::pair<size_t, size_t>> constraints;
        // The patch's own outline, split at the foreign points lying on it: each edge's points
        // in order along it, found among those in its box.
        std::vector<std::pair<size_t, size_t>> own_outline;
        for (size_t k = 0; k < edges.size();) {
            size_t n = k;
            while (n < edges.size() && edges[n] == edges[k])
                ++n;
            if (n - k == 1)
                own_outline.push_back(edges[k]);
            k = n;
        }
        // (edge, place along it, point)
        std::vector<std::tuple<size_t, double, size_t>> on;
        if (!foreign.empty()) {
            std::vector<Flat_box> edge_boxes;
            for (size_t k = 0; k < own_outline.size(); ++k) {
                const CGAL::Bbox_3 b = points[own_outline[k].first].bbox() + points[own_outline[k].second].bbox();
                edge_boxes.emplace_back(CGAL::Bbox_3(b.xmin() - tolerance, b.ymin() - tolerance, b.zmin() - tolerance,
                                                     b.xmax() + tolerance, b.ymax() + tolerance, b.zmax() + tolerance),
                                        k);
            }
            std::vector<Flat_box> foreign_boxes;
            for (size_t v : foreign)
                foreign_boxes.emplace_back(points[v].bbox(), v);
            CGAL::box_intersection_d<CGAL::Sequential_tag>(
                edge_boxes.begin(), edge_boxes.end(), foreign_boxes.begin(), foreign_boxes.end(),
                [&](const Flat_box& eb, const Flat_box& pb) {
                    const Point_3& s0 = points[own_outline[eb.info()].first];
                    const Point_3& s1 = points[own_outline[eb.info()].second];
                    const size_t v = pb.info();
                    if (CGAL::squared_distance(CGAL::Epick::Segment_3(s0, s1), points[v]) <= tolerance2)
                        on.emplace_back(eb.info(), (points[v] - s0) * (s1 - s0), v);
                });
            std::sort(on.begin(), on.end());
        }
        for (size_t k = 0, q = 0; k < own_outline.size(); ++k) {
            size_t from = own_outline[k].first;
            for (; q < on.size() && std::get<0>(on[q]) == k; ++q) {
                constraints.emplace_back(from, std::get<2>(on[q]));
                from = std::get<2>(on[q]);
            }
            constraints.emplace_back(from, own_outline[k].second);
        }
        // Other patches' outlines between the patch's points, not along its own edges.
        bool crossed = false;
        for (size_t v : corners)
            for (size_t k = outline_first[v]; k < outline_first[v + 1]; ++k) {
                const size_t w = outline_other[k];
                if (w <= v || !std::binary_search(corners.begin(), corners.end(), w) ||
                    std::binary_search(edges.begin(), edges.end(), std::make_pair(v, w)))
                    continue;
                constraints.emplace_back(v, w);
                crossed = true;
            }
        if (foreign.empty() && !crossed)
            continue;
        detail::Soup_triangles faces;
        for (size_t f : patches[p])
            faces.push_back(triangles[f]);
        double outline_length = 0.0;
        for (const auto& e : own_outline)
            outline_length += std::sqrt(CGAL::squared_distance(points[e.first], points[e.second]));
        if (!redraw_patch(points, faces, patch_normal[p], corners, constraints, tolerance * outline_length, out))
            return false;
        redrawn[p] = 1;
        any = true;
    }
    for (size_t f = 0; f < nf; ++f)
        if (!redrawn[patch_of[f]])
            out.push_back(triangles[f]);
    triangles.swap(out);
    return true;
}

// Open surfaces glued onto a closed shell (a body's faces without the ones where it touches the
// other, its border lying along the other's edges): each is closed by the faces of the closed
// shell its border encloses, on the side whose faces run the border as it does. Those faces go
// and the surface joins the shell, as the two bodies' union would. First the closed shells'
// points split the open surfaces' edges they lie on (within tolerance), so that the borders run
// along common edges. A surface is taken only when that region is bounded by its border, every
// edge met on the way is of two faces, and the body it closes has positive volume. Returns
// whether a surface was taken; otherwise closed and open stay as they are.
bool glue_open_surfaces(const detail::Soup_points& points, detail::Soup_triangles& closed, detail::Soup_triangles& open,
                        double tolerance)
{
    if (open.empty() || closed.empty())
        return false;
    const size_t none = ~size_t(0);
    const size_t n = points.size();
    // Open corners at a closed shell's point are that point.
    std::vector<size_t> by_place;
    {
        std::vector<char> used(n, 0);
        for (const std::array<size_t, 3>& t : closed)
            for (size_t v : t)
                used[v] = 1;
        for (size_t v = 0; v < n; ++v)
            if (used[v])
                by_place.push_back(v);
    }
    const auto before = [&](size_t a, size_t b) { return CGAL::compare_xyz(points[a], points[b]) == CGAL::SMALLER; };
    std::sort(by_place.begin(), by_place.end(), before);
    detail::Soup_triangles pieces = open;
    for (std::array<size_t, 3>& t : pieces)
        for (size_t& v : t) {
            const auto at = std::lower_bound(by_place.begin(), by_place.end(), v, before);
            if (at != by_place.end() && points[*at] == points[v])
                v = *at;
        }
    // The open faces on copies of their points: the closed shells' points then lie in no shell of
    // this soup and split every open edge they lie on.
    detail::Soup_points split_points = points;
    std::vector<size_t> copy(n, none);
    std::vector<size_t> original;
    for (std::array<size_t, 3>& t : pieces)
        for (size_t& v : t) {
            if (copy[v] == none) {
                copy[v] = split_points.size();
                split_points.push_back(points[v]);
                original.push_back(v);
            }
            v = copy[v];
        }
    std::vector<char> ends(split_points.size(), 0);
    for (const std::array<size_t, 3>& t : closed)
        for (size_t v : t)
            ends[v] = 1;
    detail::split_edges_at_points(split_points, pieces, tolerance, ends);
    for (std::array<size_t, 3>& t : pieces)
        for (size_t& v : t)
            if (v >= n)
                v = original[v - n];
    const detail::Edge_uses uses = detail::sorted_edge_uses(closed);
    // The uses of edge (lo, hi) among the closed faces.
    const auto run_of = [&](size_t lo, size_t hi) {
        const auto key = [](const detail::Edge_use& u) { return std::make_pair(u.lo, u.hi); };
        const auto begin = std::lower_bound(uses.begin(), uses.end(), std::make_pair(lo, hi),
                                            [&](const detail::Edge_use& u, const std::pair<size_t, size_t>& e) { return key(u) < e; });
        auto end = begin;
        while (end != uses.end() && end->lo == lo && end->hi == hi)
            ++end;
        return std::make_pair(size_t(begin - uses.begin()), size_t(end - uses.begin()));
    };
    // An edge of two closed faces running it against each other.
    const auto two_opposite = [&](const std::pair<size_t, size_t>& run) {
        return run.second - run.first == 2 && uses[run.first].forward != uses[run.first + 1].forward;
    };
    std::vector<char> border;
    const auto component = detail::edge_components(pieces, false, border);
    std::vector<std::vector<size_t>> surfaces;
    {
        std::vector<size_t> index(pieces.size(), none);
        for (size_t f = 0; f < pieces.size(); ++f) {
            if (index[component[f]] == none) {
                index[component[f]] = surfaces.size();
                surfaces.emplace_back();
            }
            surfaces[index[component[f]]].push_back(f);
        }
    }
    const auto volume = [&](const std::array<size_t, 3>& t) {
        return CGAL::scalar_product(points[t[0]] - CGAL::ORIGIN,
                                    CGAL::cross_product(points[t[1]] - CGAL::ORIGIN, points[t[2]] - CGAL::ORIGIN));
    };
    std::vector<char> taken(closed.size(), 0);
    std::vector<char> in(closed.size(), 0);
    std::vector<char> glued(pieces.size(), 0);
    bool any = false;
    for (const std::vector<size_t>& surface : surfaces) {
        // The surface's border edges, each with the way it runs them (forward: lo to hi).
        std::vector<std::pair<size_t, size_t>> edges;
        std::vector<std::tuple<size_t, size_t, bool>> rim;
        for (size_t f : surface)
            for (size_t k = 0; k < 3; ++k) {
                const size_t a = pieces[f][k];
                const size_t b = pieces[f][(k + 1) % 3];
                edges.emplace_back(std::min(a, b), std::max(a, b));
                rim.emplace_back(std::min(a, b), std::max(a, b), a < b);
            }
        std::sort(edges.begin(), edges.end());
        std::sort(rim.begin(), rim.end());
        rim.erase(std::remove_if(rim.begin(), rim.end(),
                                 [&](const std::tuple<size_t, size_t, bool>& r) {
                                     const auto e = std::make_pair(std::get<0>(r), std::get<1>(r));
                                     return std::upper_bound(edges.begin(), edges.end(), e) -
                                                std::lower_bound(edges.begin(), edges.end(), e) !=
                                            1;
                                 }),
                  rim.end());
        if (rim.empty())
            continue;
        // The closed faces the border encloses, from those that run a border edge as it does.
        std::vector<size_t> region;
        bool bounded = true;
        const auto reach = [&](size_t g) {
            if (taken[g])
                bounded = false;
            else if (!in[g]) {
                in[g] = 1;
                region.push_back(g);
            }
        };
        for (const auto& r : rim) {
            const auto run = run_of(std::get<0>(r), std::get<1>(r));
            if (!two_opposite(run)) {
                bounded = false;
                break;
            }
            reach(uses[uses[run.first].forward == std::get<2>(r) ? run.first : run.first + 1].face);
        }
        for (size_t i = 0; bounded && i < region.size(); ++i) {
            const std::array<size_t, 3>& t = closed[region[i]];
            for (size_t k = 0; bounded && k < 3; ++k) {
                const size_t a = t[k];
                const size_t b = t[(k + 1) % 3];
                const size_t lo = std::min(a, b);
                const size_t hi = std::max(a, b);
                const auto on_rim = std::lower_bound(rim.begin(), rim.end(), std::make_tuple(lo, hi, false));
                if (on_rim != rim.end() && std::get<0>(*on_rim) == lo && std::get<1>(*on_rim) == hi) {
                    bounded = std::get<2>(*on_rim) == (a < b);
                    continue;
                }
                const auto run = run_of(lo, hi);
                if (!two_opposite(run)) {
                    bounded = false;
                    break;
                }
                reach(uses[uses[run.first].face == region[i] ? run.first + 1 : run.first].face);
            }
        }
        for (size_t g : region)
            in[g] = 0;
        if (!bounded)
            continue;
        double enclosed = 0.0;
        for (size_t f : surface)
            enclosed += volume(pieces[f]);
        for (size_t g : region)
            enclosed -= volume(closed[g]);
        if (!(enclosed > 0.0))
            continue;
        for (size_t g : region)
            taken[g] = 1;
        for (size_t f : surface)
            glued[f] = 1;
        any = true;
    }
    if (!any)
        return false;
    // Surfaces left open keep their edges split at the closed shells' points.
    detail::Soup_triangles kept;
    for (size_t g = 0; g < closed.size(); ++g)
        if (!taken[g])
            kept.push_back(closed[g]);
    detail::Soup_triangles left;
    for (size_t f = 0; f < pieces.size(); ++f)
        (glued[f] ? kept : left).push_back(pieces[f]);
    closed.swap(kept);
    open.swap(left);
    return true;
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
                  Union_cut* cut, Closed_shells* shells, bool redraw, bool* redrawn)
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
        detail::Edge_uses uses;
        detail::orient_shells(points, triangles, &uses);
        // A surface with a border bounds no solid yet (its holes come first): it is not cut.
        detail::Soup_triangles open;
        detail::split_off_bordered(triangles, open, &uses);
        uses = detail::Edge_uses();
        detail::Soup_triangles closed = triangles;
        if (shells != nullptr)
            shells->triangles = std::move(triangles);
        if (join)
            join_shells(points, closed);
        if (redraw) {
            bool any = false;
            if (!redraw_flat_contacts(points, closed, welding_steps * float_step(points), any))
                return false;
            if (redrawn != nullptr)
                *redrawn = any;
            detail::merge_coincident(closed);
        }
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
            t = {t[0] + offset, t[1] + offset, t[2] + offset};
        // Bodies glued on as open shells (without the faces where they touch) close over the
        // solid's faces their border encloses rather than by filling: turned, the filling and the
        // faces it covers would meet nearly coplanar again.
        if (redraw && glue_open_surfaces(solid_points, triangles, open, welding_steps * float_step(solid_points)) &&
            redrawn != nullptr)
            *redrawn = true;
        triangles.insert(triangles.end(), open.begin(), open.end());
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
