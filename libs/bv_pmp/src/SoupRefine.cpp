// Soup repair, soup self-intersection test, exact refinement with rounding to float, and the
// solid a refined soup bounds. CGAL 5.5 has no triangle-soup autorefinement, and its experimental
// mesh autorefinement fails on coplanar overlaps, so the cutting is done here: exact
// intersections (Epeck) and one constrained Delaunay triangulation per plane.
#include "SoupRefine.h"

#include "ParallelLoops.h"
#include "SoupComponents.h"

#include <CGAL/Cartesian_converter.h>
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/box_intersection_d.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace bv {
namespace detail {

namespace {

using K = CGAL::Epick;
using Box = CGAL::Box_intersection_d::Box_with_info_d<double, 3, size_t>;
const size_t none = std::numeric_limits<size_t>::max();

struct Found_intersection
{
};

std::array<size_t, 3> sorted_key(const std::array<size_t, 3>& t)
{
    std::array<size_t, 3> key = t;
    std::sort(key.begin(), key.end());
    return key;
}

// True when b lists the corners of a in the same turn.
bool same_turn(const std::array<size_t, 3>& a, const std::array<size_t, 3>& b)
{
    for (size_t r = 0; r < 3; ++r)
        if (a[0] == b[r] && a[1] == b[(r + 1) % 3] && a[2] == b[(r + 2) % 3])
            return true;
    return false;
}

// Groups of triangles on the same three points: order holds the triangle indices grouped, and
// every group starts at a value of starts (plus a final end entry).
void group_by_points(const Soup_triangles& triangles, details::unfilled_vector<size_t>& order, std::vector<size_t>& starts)
{
    details::unfilled_vector<std::array<size_t, 3>> keys;
    details::size_unfilled(keys, triangles.size());
    details::parallel_indices(triangles.size(), [&](size_t t) { keys[t] = sorted_key(triangles[t]); });
    // Total, so that the sort gives one order on any number of threads; the lowest point leads.
    details::spread_sort_parallel(order, triangles.size(), [](size_t t) { return t; },
                                  [&](size_t t) { return double(keys[t][0]); },
                                  [&](size_t a, size_t b) { return keys[a] < keys[b] || (keys[a] == keys[b] && a < b); });
    starts.clear();
    for (size_t i = 0; i < order.size(); ++i)
        if (i == 0 || keys[order[i]] != keys[order[i - 1]])
            starts.push_back(i);
    starts.push_back(order.size());
}

class Pair_test
{
public:
    Pair_test(const Soup_points& points, const Soup_triangles& triangles) : pts(points), tris(triangles) {}

    bool operator()(size_t i, size_t j) const
    {
        const std::array<size_t, 3>& a = tris[i];
        const std::array<size_t, 3>& b = tris[j];
        int shared = 0;
        std::array<int, 3> in_b{{-1, -1, -1}};
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y)
                if (a[size_t(x)] == b[size_t(y)]) {
                    in_b[size_t(x)] = y;
                    ++shared;
                }
        if (shared == 3)
            return false;
        const bool a_flat = collinear(a);
        const bool b_flat = collinear(b);
        if (a_flat || b_flat) {
            // A flat triangle is the segment between its extreme corners; next to a triangle it
            // shares a corner with, it can only touch along edges the two already have in common.
            if (shared > 0)
                return false;
            if (a_flat && b_flat)
                return CGAL::do_intersect(longest_side(a), longest_side(b));
            return a_flat ? CGAL::do_intersect(longest_side(a), triangle(b))
                          : CGAL::do_intersect(longest_side(b), triangle(a));
        }
        if (shared == 0)
            return CGAL::do_intersect(triangle(a), triangle(b));
        if (shared == 2) {
            // Along a common edge they overlap only when coplanar and on the same side of it.
            int free_a = 0;
            while (in_b[size_t(free_a)] >= 0)
                ++free_a;
            const size_t e0 = a[size_t((free_a + 1) % 3)];
            const size_t e1 = a[size_t((free_a + 2) % 3)];
            size_t q = 0;
            for (size_t y = 0; y < 3; ++y)
                if (b[y] != e0 && b[y] != e1)
                    q = b[y];
            const Point_3& p0 = pts[e0];
            const Point_3& p1 = pts[e1];
            const Point_3& pa = pts[a[size_t(free_a)]];
            const Point_3& pb = pts[q];
            if (CGAL::orientation(p0, p1, pa, pb) != CGAL::COPLANAR)
                return false;
            return CGAL::coplanar_orientation(p0, p1, pa, pb) != CGAL::NEGATIVE;
        }
        // One common corner: any further contact reaches the edge opposite that corner in one of them.
        int corner_a = 0;
        while (in_b[size_t(corner_a)] < 0)
            ++corner_a;
        const int corner_b = in_b[size_t(corner_a)];
        const K::Segment_3 opposite_a(pts[a[size_t((corner_a + 1) % 3)]], pts[a[size_t((corner_a + 2) % 3)]]);
        const K::Segment_3 opposite_b(pts[b[size_t((corner_b + 1) % 3)]], pts[b[size_t((corner_b + 2) % 3)]]);
        return CGAL::do_intersect(opposite_a, triangle(b)) || CGAL::do_intersect(opposite_b, triangle(a));
    }

private:
    bool collinear(const std::array<size_t, 3>& t) const { return CGAL::collinear(pts[t[0]], pts[t[1]], pts[t[2]]); }
    K::Triangle_3 triangle(const std::array<size_t, 3>& t) const
    {
        return K::Triangle_3(pts[t[0]], pts[t[1]], pts[t[2]]);
    }
    K::Segment_3 longest_side(const std::array<size_t, 3>& t) const
    {
        size_t best = 0;
        double best_len = -1.0;
        for (size_t k = 0; k < 3; ++k) {
            const double len = CGAL::squared_distance(pts[t[k]], pts[t[(k + 1) % 3]]);
            if (len > best_len) {
                best_len = len;
                best = k;
            }
        }
        return K::Segment_3(pts[t[best]], pts[t[(best + 1) % 3]]);
    }

    const Soup_points& pts;
    const Soup_triangles& tris;
};

const size_t max_slabs = 64;
// Boxes below which CGAL's box search compares them all instead of splitting them further: a slab of
// the scanned head's 4,000-7,000 boxes is searched in about half the time as with CGAL's 10.
const std::ptrdiff_t box_cutoff = 300;

Box triangle_box(const Soup_points& points, const std::array<size_t, 3>& t, size_t info)
{
    return Box(points[t[0]].bbox() + points[t[1]].bbox() + points[t[2]].bbox(), info);
}

// A triangle's box named by its triangle, which the search also takes to order boxes of equal
// bounds. CGAL's boxes with info number themselves from one counter that every thread making
// boxes writes, and the boxes of a soup are made side by side.
class Face_box : public CGAL::Box_intersection_d::Box_d<double, 3, CGAL::Box_intersection_d::ID_NONE>
{
public:
    Face_box() = default;
    Face_box(const Soup_points& points, const std::array<size_t, 3>& t, size_t face)
        : Box_d(points[t[0]].bbox() + points[t[1]].bbox() + points[t[2]].bbox()), face_(face)
    {
    }
    size_t id() const { return face_; }
    size_t info() const { return face_; }

private:
    size_t face_;
};

// b grown by pad on every side.
CGAL::Bbox_3 grown(const CGAL::Bbox_3& b, double pad)
{
    return CGAL::Bbox_3(b.xmin() - pad, b.ymin() - pad, b.zmin() - pad, b.xmax() + pad, b.ymax() + pad, b.zmax() + pad);
}

// Calls found(slab, i, j), from several threads at once (one slab on one thread at a time), for
// the intersecting triangles i < j of which one is not marked in clean (all, when it is empty),
// until a call returns false; the marked triangles are taken as free of contacts among
// themselves. The soup's extent is cut into slabs along its longest axis: a slab holds the boxes
// that reach into it and reports the pairs whose common part starts in it, so that each pair is
// found once, whatever the number of slabs.
template <class Found>
void for_each_intersecting_pair(const Soup_points& points, const Soup_triangles& triangles,
                                const std::vector<char>& clean, const Found& found)
{
    const size_t n = triangles.size();
    const auto is_clean = [&](size_t t) { return t < clean.size() && clean[t] != 0; };
    bool any_new = false;
    for (size_t t = 0; t < n && !any_new; ++t)
        any_new = !is_clean(t);
    if (!any_new)
        return;
    const auto boxes = details::scratch<Face_box>(n);
    details::parallel_indices(n, [&](size_t t) { boxes[t] = Face_box(points, triangles[t], t); });
    CGAL::Bbox_3 extent;
    std::mutex extent_mutex;
    details::parallel_ranges(0, n, [&](size_t begin, size_t end) {
        CGAL::Bbox_3 part;
        for (size_t t = begin; t < end; ++t)
            part += boxes[t].bbox();
        const std::lock_guard<std::mutex> lock(extent_mutex);
        extent += part;
    });
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (extent.max(a) - extent.min(a) > extent.max(axis) - extent.min(axis))
            axis = a;
    // Enough slabs for every thread to find work while some slabs hold more crossings than others.
    const size_t slabs = std::min<size_t>(max_slabs, std::max<size_t>(1, n / 4096));
    std::vector<double> bounds;
    if (slabs > 1) {
        details::unfilled_vector<double> starts;
        details::size_unfilled(starts, n);
        details::parallel_indices(n, [&](size_t t) { starts[t] = boxes[t].min_coord(axis); });
        details::parallel_sort(starts.begin(), starts.end(), std::less<double>());
        for (size_t s = 1; s < slabs; ++s)
            bounds.push_back(starts[n * s / slabs]);
    }
    // The triangles whose boxes reach into each slab, in triangle order: parts of the soup list
    // theirs side by side, and a slab takes its lists part after part. Slab s holds the starts in
    // [bounds[s - 1], bounds[s]).
    const size_t parts = std::min(details::parallel_width(), std::max<size_t>(1, n / 4096));
    std::vector<std::vector<std::vector<size_t>>> in_slab(parts, std::vector<std::vector<size_t>>(slabs));
    details::parallel_indices(parts, [&](size_t part) {
        for (size_t t = n * part / parts; t < n * (part + 1) / parts; ++t) {
            const size_t lo = size_t(std::upper_bound(bounds.begin(), bounds.end(), boxes[t].min_coord(axis)) - bounds.begin());
            const size_t hi = size_t(std::upper_bound(bounds.begin(), bounds.end(), boxes[t].max_coord(axis)) - bounds.begin());
            for (size_t s = lo; s <= hi && s < slabs; ++s)
                in_slab[part][s].push_back(t);
        }
    });
    const Pair_test test(points, triangles);
    std::atomic<bool> stop{false};
    details::parallel_indices(slabs, [&](size_t s) {
        if (stop.load(std::memory_order_relaxed))
            return;
        const double lo = s == 0 ? -std::numeric_limits<double>::infinity() : bounds[s - 1];
        const double hi = s + 1 == slabs ? std::numeric_limits<double>::infinity() : bounds[s];
        std::vector<Face_box> new_boxes;
        CGAL::Bbox_3 new_extent;
        for (size_t part = 0; part < parts; ++part)
            for (size_t t : in_slab[part][s])
                if (!is_clean(t)) {
                    new_boxes.push_back(boxes[t]);
                    new_extent += boxes[t].bbox();
                }
        if (new_boxes.empty())
            return;
        // An old box that meets a new one meets their extent: the others are left out of the
        // search, which costs by the boxes it sorts.
        std::vector<Face_box> old_boxes;
        for (size_t part = 0; part < parts; ++part)
            for (size_t t : in_slab[part][s])
                if (is_clean(t) && CGAL::do_overlap(boxes[t].bbox(), new_extent))
                    old_boxes.push_back(boxes[t]);
        const auto report = [&](const Face_box& x, const Face_box& y) {
            const double start = std::max(x.min_coord(axis), y.min_coord(axis));
            if (start < lo || start >= hi)
                return;
            if (stop.load(std::memory_order_relaxed))
                throw Found_intersection();
            if (test(x.info(), y.info()) && !found(s, std::min(x.info(), y.info()), std::max(x.info(), y.info()))) {
                stop = true;
                throw Found_intersection();
            }
        };
        try {
            CGAL::box_self_intersection_d<CGAL::Sequential_tag>(new_boxes.begin(), new_boxes.end(), report, box_cutoff);
            if (!old_boxes.empty())
                CGAL::box_intersection_d<CGAL::Sequential_tag>(old_boxes.begin(), old_boxes.end(), new_boxes.begin(),
                                                               new_boxes.end(), report, box_cutoff);
        } catch (const Found_intersection&) {
        }
    });
}

// Boxes of the listed triangles; with within, only those that meet it.
std::vector<Box> listed_boxes(const Soup_points& points, const Soup_triangles& triangles, const std::vector<size_t>& listed,
                              const CGAL::Bbox_3* within)
{
    std::vector<Box> boxes;
    boxes.reserve(listed.size());
    for (size_t t : listed) {
        const Box b = triangle_box(points, triangles[t], t);
        if (within == nullptr || CGAL::do_overlap(b.bbox(), *within))
            boxes.push_back(b);
    }
    return boxes;
}

// ---------------------------------------------------------------------------------------------
// Exact refinement.
// ---------------------------------------------------------------------------------------------

using EK = CGAL::Epeck;
using EPoint = EK::Point_3;
using To_exact = CGAL::Cartesian_converter<K, EK>;

// What other triangles leave inside one triangle: segments and single points.
struct Cuts
{
    std::vector<std::array<EPoint, 2>> segments;
    std::vector<EPoint> points;
};

struct Add_cuts : boost::static_visitor<void>
{
    Cuts& a;
    Cuts& b;
    Add_cuts(Cuts& first, Cuts& second) : a(first), b(second) {}

    void add_segment(const EPoint& p, const EPoint& q) const
    {
        a.segments.push_back({p, q});
        b.segments.push_back({p, q});
    }
    void operator()(const EPoint& p) const
    {
        a.points.push_back(p);
        b.points.push_back(p);
    }
    void operator()(const EK::Segment_3& s) const { add_segment(s.source(), s.target()); }
    void operator()(const EK::Triangle_3& t) const
    {
        for (int k = 0; k < 3; ++k)
            add_segment(t.vertex(k), t.vertex(k + 1));
    }
    void operator()(const std::vector<EPoint>& polygon) const
    {
        for (size_t k = 0; k < polygon.size(); ++k)
            add_segment(polygon[k], polygon[(k + 1) % polygon.size()]);
    }
};

// The 3D point of a vertex, and the soup point it already is, if any.
struct Lift
{
    bool known = false;
    EPoint point;
    size_t index = none;
    size_t local = none; // place among its triangulation's vertices
};

using Cdt_vb = CGAL::Triangulation_vertex_base_with_info_2<Lift, EK>;
using Cdt_fb = CGAL::Constrained_triangulation_face_base_2<EK>;
using Cdt_tds = CGAL::Triangulation_data_structure_2<Cdt_vb, Cdt_fb>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<EK, Cdt_tds, CGAL::Exact_intersections_tag>;

// Through memory: GCC 12 at -O2 and above turns the float round trips of coordinates converted
// side by side into plain copies.
double float_value(double x)
{
    const volatile float f = float(x);
    return double(f);
}

// Nearest float of an exact coordinate; exact evaluation only when the interval does not decide.
double rounded(const EK::FT& x)
{
    const CGAL::Interval_nt<false> range = x.approx();
    const double lo = float_value(range.inf());
    if (lo == float_value(range.sup()))
        return lo;
    return float_value(CGAL::to_double(x.exact()));
}

// Nearest double of an exact coordinate.
double nearest(const EK::FT& x)
{
    const CGAL::Interval_nt<false> range = x.approx();
    if (range.inf() == range.sup())
        return range.inf();
    return CGAL::to_double(x.exact());
}

using Exact_intersection =
    decltype(CGAL::intersection(std::declval<EK::Triangle_3>(), std::declval<EK::Triangle_3>()));

// One plane's triangulation: its vertices rounded to float (with the soup point a vertex already
// is, if any) and its pieces as (member of the plane, three vertices).
struct Plane_pieces
{
    std::vector<Point_3> rounded;
    std::vector<size_t> known;
    std::vector<std::pair<size_t, std::array<size_t, 3>>> pieces;
};

class Refiner
{
public:
    Refiner(Soup_points& points, Soup_triangles& triangles, bool to_float)
        : pts(points), tris(triangles), exact(points.size()), floats(to_float)
    {
    }

    // cut, if given, marks the triangles of the result that are pieces of cut ones.
    void run(const std::vector<std::pair<size_t, size_t>>& pairs, std::vector<char>* cut = nullptr)
    {
        const size_t nt = tris.size();
        // Triangles on the same three points are cut once, as their first copy.
        details::unfilled_vector<size_t> order;
        std::vector<size_t> starts;
        group_by_points(tris, order, starts);
        details::unfilled_vector<size_t> first;
        details::size_unfilled(first, nt);
        details::parallel_indices(starts.size() - 1, [&](size_t g) {
            for (size_t i = starts[g]; i < starts[g + 1]; ++i)
                first[order[i]] = order[starts[g]];
        });

        std::vector<std::pair<size_t, size_t>> work;
        work.reserve(pairs.size());
        for (const auto& p : pairs) {
            const size_t a = first[p.first];
            const size_t b = first[p.second];
            if (a != b)
                work.emplace_back(std::min(a, b), std::max(a, b));
        }
        std::sort(work.begin(), work.end());
        work.erase(std::unique(work.begin(), work.end()), work.end());

        std::unordered_map<size_t, size_t> slot; // cut triangle -> index into cuts
        std::vector<Cuts> cuts;
        std::vector<size_t> cut_triangle;
        const auto slot_of = [&](size_t t) {
            const auto found = slot.emplace(t, cuts.size());
            if (found.second) {
                cuts.emplace_back();
                cut_triangle.push_back(t);
            }
            return found.first->second;
        };
        // Exact points are made here, once: the intersections are then computed on several
        // threads, which only read them.
        for (const auto& w : work) {
            slot_of(w.first);
            slot_of(w.second);
            for (size_t v : tris[w.first])
                exact_point(v);
            for (size_t v : tris[w.second])
                exact_point(v);
        }
        std::vector<Exact_intersection> crossings(work.size());
        std::vector<char> coplanar_pair(work.size(), 0);
        details::parallel_indices(work.size(), [&](size_t i) {
            crossings[i] = CGAL::intersection(exact_triangle(work[i].first), exact_triangle(work[i].second));
            coplanar_pair[i] = is_coplanar(work[i].first, work[i].second) ? 1 : 0;
        });
        std::vector<std::pair<size_t, size_t>> coplanar;
        for (size_t i = 0; i < work.size(); ++i) {
            const size_t sa = slot.at(work[i].first);
            const size_t sb = slot.at(work[i].second);
            if (crossings[i])
                boost::apply_visitor(Add_cuts(cuts[sa], cuts[sb]), *crossings[i]);
            if (coplanar_pair[i])
                coplanar.emplace_back(sa, sb);
        }
        crossings.clear();

        // Overlapping triangles of one plane share one triangulation, so that their common part
        // is cut the same way in each of them.
        std::vector<size_t> parent(cuts.size());
        std::iota(parent.begin(), parent.end(), size_t(0));
        for (const auto& c : coplanar)
            unite(parent, c.first, c.second);
        std::vector<std::vector<size_t>> planes;
        std::vector<size_t> plane_of(cuts.size(), none);
        for (size_t s = 0; s < cuts.size(); ++s) {
            const size_t root = find_root(parent, s);
            if (plane_of[root] == none) {
                plane_of[root] = planes.size();
                planes.emplace_back();
            }
            planes[plane_of[root]].push_back(s);
        }

        // The planes are triangulated on several threads; their new points join the soup after,
        // plane by plane, so that the soup does not depend on the threads. A cut point is shared
        // by the planes of both its triangles, and evaluating it exactly narrows the interval
        // every plane then reads: evaluated here, before the triangulations, each plane comes out
        // the same on any number of threads. The evaluations themselves run side by side (a
        // point's exact value, and the interval it leaves, do not depend on which thread
        // evaluated it first).
        details::parallel_indices(cuts.size(), [&](size_t s) {
            for (const auto& segment : cuts[s].segments) {
                segment[0].exact();
                segment[1].exact();
            }
            for (const EPoint& p : cuts[s].points)
                p.exact();
        });
        std::vector<Plane_pieces> triangulated(planes.size());
        details::parallel_indices(planes.size(),
                                  [&](size_t p) { triangulated[p] = triangulate_plane(planes[p], cuts, cut_triangle); });
        pieces.assign(cuts.size(), {});
        // New points join in the order of their positions, not of the planes (which follow the
        // triangles' order): of new points within the snapping distance of each other the same
        // one is kept however the soup's triangles came.
        std::vector<Point_3> fresh;
        for (const Plane_pieces& plane : triangulated)
            for (const auto& piece : plane.pieces)
                for (size_t v : piece.second)
                    if (plane.known[v] == none)
                        fresh.push_back(plane.rounded[v]);
        std::sort(fresh.begin(), fresh.end());
        fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
        for (const Point_3& q : fresh)
            output_index(q);
        for (size_t p = 0; p < planes.size(); ++p) {
            const Plane_pieces& plane = triangulated[p];
            // Only points of pieces join (all of them joined above): a point snapped to the ones
            // that joined before it.
            std::vector<size_t> index(plane.rounded.size(), none);
            for (const auto& piece : plane.pieces) {
                std::array<size_t, 3> corners;
                for (size_t k = 0; k < 3; ++k) {
                    const size_t v = piece.second[k];
                    if (index[v] == none)
                        index[v] = plane.known[v] != none ? plane.known[v] : output_index(plane.rounded[v]);
                    corners[k] = index[v];
                }
                pieces[planes[p][piece.first]].push_back(corners);
            }
        }

        // Each triangle, or what its cut left of it, placed after those before it, side by side
        // on pages faulted in on all threads: the soup grown a triangle at a time met its fresh
        // pages one by one on the calling thread.
        details::unfilled_vector<size_t> cut_slot;
        details::size_unfilled(cut_slot, nt);
        details::unfilled_vector<size_t> end;
        details::size_unfilled(end, nt);
        details::parallel_indices(nt, [&](size_t t) {
            const auto found = slot.find(first[t]);
            cut_slot[t] = found == slot.end() ? none : found->second;
            end[t] = found == slot.end() ? 1 : pieces[found->second].size();
        });
        Soup_triangles out;
        details::assign_zeros(out, details::parallel_inclusive_sum(end.data(), end.data(), nt));
        if (cut != nullptr)
            details::assign_zeros(*cut, out.size());
        details::parallel_indices(nt, [&](size_t t) {
            if (cut_slot[t] == none) {
                out[end[t] - 1] = tris[t];
                return;
            }
            // Pieces follow the turn of their own copy.
            const bool same = same_turn(tris[t], tris[first[t]]);
            const Soup_triangles& own = pieces[cut_slot[t]];
            for (size_t k = 0; k < own.size(); ++k) {
                std::array<size_t, 3> part = own[k];
                if (!same)
                    std::swap(part[1], part[2]);
                const size_t at = end[t] - own.size() + k;
                out[at] = part;
                if (cut != nullptr)
                    (*cut)[at] = 1;
            }
        });
        tris.swap(out);
    }

private:
    const EPoint& exact_point(size_t v)
    {
        if (!exact[v].known) {
            exact[v].point = To_exact()(pts[v]);
            exact[v].known = true;
        }
        return exact[v].point;
    }

    // For points made already.
    const EPoint& made_point(size_t v) const { return exact[v].point; }

    EK::Triangle_3 exact_triangle(size_t t) const
    {
        return EK::Triangle_3(made_point(tris[t][0]), made_point(tris[t][1]), made_point(tris[t][2]));
    }

    bool is_coplanar(size_t a, size_t b) const
    {
        const std::array<size_t, 3>& ta = tris[a];
        for (size_t q : tris[b])
            if (!CGAL::coplanar(pts[ta[0]], pts[ta[1]], pts[ta[2]], pts[q]))
                return false;
        return true;
    }

    // The soup point of a new point rounded to float: one within the snapping distance, or a new
    // one. A cut point on an edge is met again in the plane of each face of that edge and takes
    // the same soup point each time: snapped afresh, it could go to a point that joined in between,
    // nearer than the first, and the faces would no longer meet along the edge.
    size_t output_index(const Point_3& p)
    {
        const auto known = joined.find(p);
        if (known != joined.end())
            return known->second;
        size_t index = near_point(p);
        if (index == none) {
            index = pts.size();
            pts.push_back(p);
            grid.emplace(cell_of(p), index);
        }
        joined.emplace(p, index);
        return index;
    }

    // Cells of the snapping grid: a few float steps of the soup's largest coordinate.
    std::array<int64_t, 3> cell_of(const Point_3& p) const
    {
        return {{int64_t(std::floor(p.x() / snap)), int64_t(std::floor(p.y() / snap)), int64_t(std::floor(p.z() / snap))}};
    }

    struct Cell_hash
    {
        size_t operator()(const std::array<int64_t, 3>& c) const
        {
            return size_t(c[0]) * 73856093u ^ size_t(c[1]) * 19349663u ^ size_t(c[2]) * 83492791u;
        }
    };

    // A point already in the soup within the snapping distance of p (rounding a cut leaves it
    // that far from where it belongs; kept apart, the two make slivers that cut again and again).
    size_t near_point(const Point_3& p)
    {
        if (grid_points == 0) {
            double extent = 0.0;
            for (const Point_3& q : pts)
                extent = std::max({extent, std::fabs(q.x()), std::fabs(q.y()), std::fabs(q.z())});
            // In proportion to the coordinates, as float steps are: the same part snaps alike
            // at any scale.
            snap = std::max(extent, double(std::numeric_limits<float>::min())) * 8.0 *
                   double(std::numeric_limits<float>::epsilon());
            details::size_unfilled(first_cells, pts.size());
            details::parallel_indices(pts.size(), [&](size_t i) { first_cells[i] = {cell_of(pts[i]), i}; });
            details::parallel_sort(first_cells.begin(), first_cells.end(), std::less<>());
            grid_points = pts.size() + 1;
        }
        const std::array<int64_t, 3> c = cell_of(p);
        size_t best = none;
        double best_d = snap * snap;
        const auto consider = [&](size_t i) {
            const double d = CGAL::squared_distance(pts[i], p);
            if (d <= best_d) {
                best_d = d;
                best = i;
            }
        };
        // A cell's points latest first: the ones added since the grid was made, then the first
        // ones. Of points equally near, the earliest in a cell is kept.
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    const std::array<int64_t, 3> key{{c[0] + dx, c[1] + dy, c[2] + dz}};
                    const auto range = grid.equal_range(key);
                    for (auto it = range.first; it != range.second; ++it)
                        consider(it->second);
                    const auto first = std::lower_bound(first_cells.begin(), first_cells.end(), std::make_pair(key, size_t(0)));
                    auto last = first;
                    while (last != first_cells.end() && last->first == key)
                        ++last;
                    while (last != first) {
                        --last;
                        consider(last->second);
                    }
                }
        return best;
    }

    // Reads the exact points and the soup only; safe on several threads at once.
    Plane_pieces triangulate_plane(const std::vector<size_t>& plane, const std::vector<Cuts>& cuts,
                                   const std::vector<size_t>& cut_triangle) const
    {
        const std::array<size_t, 3>& t0 = tris[cut_triangle[plane[0]]];
        const EPoint& p0 = made_point(t0[0]);
        const EK::Vector_3 normal = CGAL::cross_product(made_point(t0[1]) - p0, made_point(t0[2]) - p0);
        // Drop the coordinate the plane depends on most; the others describe it one to one.
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (std::fabs(CGAL::to_double(normal[a])) > std::fabs(CGAL::to_double(normal[axis])))
                axis = a;
        const int u = (axis + 1) % 3;
        const int w = (axis + 2) % 3;
        const auto project = [&](const EPoint& p) { return EK::Point_2(p[u], p[w]); };

        Cdt cdt;
        const auto insert = [&](const EPoint& p, size_t index) {
            const Cdt::Vertex_handle v = cdt.insert(project(p));
            Lift& lift = v->info();
            if (!lift.known) {
                lift.known = true;
                lift.point = p;
            }
            if (index != none && lift.index == none)
                lift.index = index;
            return v;
        };
        std::vector<std::array<EK::Point_2, 3>> outlines;
        std::vector<CGAL::Orientation> turns;
        for (size_t s : plane) {
            const std::array<size_t, 3>& t = tris[cut_triangle[s]];
            std::array<Cdt::Vertex_handle, 3> v;
            std::array<EK::Point_2, 3> outline;
            for (size_t k = 0; k < 3; ++k) {
                v[k] = insert(made_point(t[k]), t[k]);
                outline[k] = v[k]->point();
            }
            for (size_t k = 0; k < 3; ++k)
                cdt.insert_constraint(v[k], v[(k + 1) % 3]);
            outlines.push_back(outline);
            turns.push_back(CGAL::orientation(outline[0], outline[1], outline[2]));
        }
        for (size_t s : plane) {
            for (const auto& seg : cuts[s].segments) {
                const Cdt::Vertex_handle a = insert(seg[0], none);
                const Cdt::Vertex_handle b = insert(seg[1], none);
                if (a != b)
                    cdt.insert_constraint(a, b);
            }
            for (const EPoint& p : cuts[s].points)
                insert(p, none);
        }
        // Crossings of constraints are new vertices: lift them onto the plane. Every vertex gets
        // its place in the result.
        Plane_pieces out;
        for (Cdt::Finite_vertices_iterator v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) {
            Lift& lift = v->info();
            if (!lift.known) {
                std::array<EK::FT, 3> c;
                c[size_t(u)] = v->point().x();
                c[size_t(w)] = v->point().y();
                c[size_t(axis)] =
                    p0[axis] - (normal[u] * (c[size_t(u)] - p0[u]) + normal[w] * (c[size_t(w)] - p0[w])) / normal[axis];
                lift.point = EPoint(c[0], c[1], c[2]);
                lift.known = true;
            }
            lift.local = out.known.size();
            out.known.push_back(lift.index);
            const EPoint& e = lift.point;
            out.rounded.push_back(lift.index != none ? pts[lift.index]
                                  : floats           ? Point_3(rounded(e.x()), rounded(e.y()), rounded(e.z()))
                                                     : Point_3(nearest(e.x()), nearest(e.y()), nearest(e.z())));
        }
        for (Cdt::Finite_faces_iterator f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
            const std::array<Cdt::Vertex_handle, 3> v{{f->vertex(0), f->vertex(1), f->vertex(2)}};
            const EK::Point_2 centre = CGAL::centroid(v[0]->point(), v[1]->point(), v[2]->point());
            for (size_t i = 0; i < plane.size(); ++i) {
                const std::array<EK::Point_2, 3>& o = outlines[i];
                if (plane.size() > 1 && !(CGAL::orientation(o[0], o[1], centre) == turns[i] &&
                                          CGAL::orientation(o[1], o[2], centre) == turns[i] &&
                                          CGAL::orientation(o[2], o[0], centre) == turns[i]))
                    continue;
                // Faces of the triangulation turn counter-clockwise; pieces turn like their triangle.
                std::array<size_t, 3> piece{{v[0]->info().local, v[1]->info().local, v[2]->info().local}};
                if (turns[i] != CGAL::LEFT_TURN)
                    std::swap(piece[1], piece[2]);
                out.pieces.emplace_back(i, piece);
            }
        }
        return out;
    }

    Soup_points& pts;
    Soup_triangles& tris;
    std::vector<Lift> exact;
    // The snapping grid: the points there were when it was made, by cell and index, and the
    // points added since, each inserted ahead of the others of its cell.
    details::unfilled_vector<std::pair<std::array<int64_t, 3>, size_t>> first_cells;
    std::unordered_multimap<std::array<int64_t, 3>, size_t, Cell_hash> grid;
    size_t grid_points = 0;
    // The soup point each rounded point went to.
    std::map<Point_3, size_t> joined;
    double snap = 0.0;
    bool floats = true;
    std::vector<Soup_triangles> pieces;
};

// ---------------------------------------------------------------------------------------------
// The bounded solid.
// ---------------------------------------------------------------------------------------------

// Orders the faces around the edge lo -> hi by the angle from the first face towards its front,
// exactly. Faces that overlap cannot be told apart and keep their order.
void order_fan(const Soup_points& pts, const Soup_triangles& faces, Edge_uses::iterator begin,
               Edge_uses::iterator end)
{
    const Point_3& s = pts[begin->lo];
    const Point_3& q = pts[begin->hi];
    const auto third = [&](const Edge_use& e) {
        const std::array<size_t, 3>& t = faces[e.face];
        for (size_t v : t)
            if (v != e.lo && v != e.hi)
                return v;
        return t[0];
    };
    // The first face as lo, hi, r0 has its front on the side of increasing angle.
    const Edge_use& ref = *begin;
    const Point_3& r0 = pts[third(ref)];
    struct Keyed
    {
        Edge_use use;
        int half; // 0: the reference half-plane, 1: (0, pi), 2: pi, 3: (pi, 2 pi)
        size_t r;
    };
    std::vector<Keyed> keyed;
    for (auto it = begin; it != end; ++it) {
        const size_t r = third(*it);
        int half = 0;
        const CGAL::Orientation o = CGAL::orientation(s, q, r0, pts[r]);
        if (o == CGAL::POSITIVE)
            half = 1;
        else if (o == CGAL::NEGATIVE)
            half = 3;
        else
            half = CGAL::coplanar_orientation(s, q, r0, pts[r]) == CGAL::POSITIVE ? 0 : 2;
        keyed.push_back({*it, half, r});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.half != b.half)
            return a.half < b.half;
        if (a.half == 0 || a.half == 2)
            return false;
        return CGAL::orientation(s, q, pts[a.r], pts[b.r]) == CGAL::POSITIVE;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        *(begin + std::ptrdiff_t(i)) = keyed[i].use;
}

const double four_pi = 4.0 * 3.14159265358979323846;

} // namespace

void repair_soup(Soup_points& points, Soup_triangles& triangles, bool merge_repeats, std::vector<char>* marks)
{
    const size_t np = points.size();
    std::vector<char> usable(np, 0);
    details::parallel_indices(np, [&](size_t v) {
        usable[v] = std::isfinite(points[v].x()) && std::isfinite(points[v].y()) && std::isfinite(points[v].z());
    });
    // Equal points become the first of them in coordinate order, the lowest index among equals.
    std::vector<size_t> order;
    order.reserve(np);
    for (size_t v = 0; v < np; ++v)
        if (usable[v])
            order.push_back(v);
    details::parallel_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return points[a] < points[b] || (points[a] == points[b] && a < b);
    });
    std::vector<size_t> same(np, none);
    for (size_t i = 0; i < order.size(); ++i)
        same[order[i]] = (i > 0 && points[order[i]] == points[order[i - 1]]) ? same[order[i - 1]] : order[i];

    // Each triangle on its kept points, or none when it is dropped; the kept ones then go to their
    // places in order.
    const size_t nt = triangles.size();
    details::unfilled_vector<std::array<size_t, 3>> mapped;
    details::size_unfilled(mapped, nt);
    details::unfilled_vector<size_t> place;
    details::size_unfilled(place, nt);
    details::parallel_indices(nt, [&](size_t f) {
        const std::array<size_t, 3>& t = triangles[f];
        mapped[f][0] = none;
        place[f] = 0;
        if (t[0] >= np || t[1] >= np || t[2] >= np)
            return;
        const std::array<size_t, 3> w{{same[t[0]], same[t[1]], same[t[2]]}};
        if (w[0] == none || w[1] == none || w[2] == none || w[0] == w[1] || w[1] == w[2] || w[0] == w[2])
            return;
        if (CGAL::collinear(points[w[0]], points[w[1]], points[w[2]]))
            return;
        mapped[f] = w;
        place[f] = 1;
    });
    Soup_triangles kept;
    details::assign_zeros(kept, details::parallel_inclusive_sum(place.data(), place.data(), nt));
    std::vector<char> kept_marks(marks != nullptr ? kept.size() : 0, 0);
    details::parallel_indices(nt, [&](size_t f) {
        const std::array<size_t, 3>& w = mapped[f];
        if (w[0] == none)
            return;
        kept[place[f] - 1] = w;
        if (marks != nullptr && w == triangles[f] && f < marks->size())
            kept_marks[place[f] - 1] = (*marks)[f];
    });
    if (marks != nullptr)
        marks->swap(kept_marks);
    if (merge_repeats) {
        details::unfilled_vector<size_t> groups;
        std::vector<size_t> starts;
        group_by_points(kept, groups, starts);
        std::vector<char> keep(kept.size(), 0);
        for (size_t g = 0; g + 1 < starts.size(); ++g)
            keep[groups[starts[g]]] = 1;
        size_t n = 0;
        for (size_t t = 0; t < kept.size(); ++t)
            if (keep[t]) {
                if (marks != nullptr)
                    (*marks)[n] = (*marks)[t];
                kept[n++] = kept[t];
            }
        kept.resize(n);
        if (marks != nullptr)
            marks->resize(n);
    }

    // Points no triangle uses go; the rest keep their order. After the sum, a used point is one
    // past its new place.
    details::unfilled_vector<size_t> index;
    details::fill_parallel(index, np, size_t(0));
    details::parallel_indices(kept.size(), [&](size_t f) {
        for (size_t v : kept[f])
            details::mark_used(index[v]);
    });
    std::vector<char> used(np);
    details::parallel_indices(np, [&](size_t v) { used[v] = char(index[v]); });
    Soup_points compact(details::parallel_inclusive_sum(index.data(), index.data(), np));
    details::parallel_indices(np, [&](size_t v) {
        if (used[v])
            compact[index[v] - 1] = points[v];
    });
    details::parallel_indices(kept.size(), [&](size_t f) {
        for (size_t& v : kept[f])
            v = index[v] - 1;
    });
    points.swap(compact);
    triangles.swap(kept);
}

std::vector<int> merge_coincident(Soup_triangles& triangles)
{
    details::unfilled_vector<size_t> order;
    std::vector<size_t> starts;
    group_by_points(triangles, order, starts);
    const size_t nt = triangles.size();
    std::vector<char> head(nt, 0);
    std::vector<int> net(nt, 0);
    details::parallel_indices(starts.empty() ? 0 : starts.size() - 1, [&](size_t g) {
        const size_t first = order[starts[g]];
        int m = 0;
        for (size_t i = starts[g]; i < starts[g + 1]; ++i)
            m += same_turn(triangles[order[i]], triangles[first]) ? 1 : -1;
        head[first] = 1;
        net[first] = m;
    });
    // The kept triangles in soup order, placed by a running count.
    details::unfilled_vector<size_t> place;
    details::size_unfilled(place, nt);
    details::parallel_indices(nt, [&](size_t t) { place[t] = head[t] && net[t] != 0 ? 1 : 0; });
    const size_t kept = details::parallel_inclusive_sum(place.data(), place.data(), nt);
    Soup_triangles merged;
    details::assign_zeros(merged, kept);
    std::vector<int> counts(kept);
    details::parallel_indices(nt, [&](size_t t) {
        if (!head[t] || net[t] == 0)
            return;
        std::array<size_t, 3> f = triangles[t];
        if (net[t] < 0)
            std::swap(f[1], f[2]);
        merged[place[t] - 1] = f;
        counts[place[t] - 1] = std::abs(net[t]);
    });
    triangles.swap(merged);
    return counts;
}

bool soup_self_intersects(const Soup_points& points, const Soup_triangles& triangles)
{
    return soup_self_intersects(points, triangles, std::vector<char>());
}

bool soup_self_intersects(const Soup_points& points, const Soup_triangles& triangles, const std::vector<char>& clean)
{
    std::atomic<bool> any{false};
    for_each_intersecting_pair(points, triangles, clean, [&](size_t, size_t, size_t) {
        any = true;
        return false;
    });
    return any;
}

bool soup_part_intersects(const Soup_points& points, const Soup_triangles& triangles, size_t first)
{
    std::vector<char> clean(triangles.size(), 0);
    std::fill(clean.begin(), clean.begin() + std::ptrdiff_t(std::min(first, clean.size())), char(1));
    return soup_self_intersects(points, triangles, clean);
}

bool soup_faces_touch(const Soup_points& points, const Soup_triangles& triangles, const std::vector<size_t>& first,
                      const std::vector<size_t>& second)
{
    if (first.empty() || second.empty())
        return false;
    std::vector<Box> a = listed_boxes(points, triangles, first, nullptr);
    CGAL::Bbox_3 extent;
    for (const Box& b : a)
        extent += b.bbox();
    // Only the triangles of the second list near the first can meet one of them.
    std::vector<Box> b = listed_boxes(points, triangles, second, &extent);
    if (b.empty())
        return false;
    const Pair_test test(points, triangles);
    try {
        CGAL::box_intersection_d<CGAL::Sequential_tag>(a.begin(), a.end(), b.begin(), b.end(), [&](const Box& x, const Box& y) {
            if (x.info() != y.info() && test(std::min(x.info(), y.info()), std::max(x.info(), y.info())))
                throw Found_intersection();
        });
    } catch (const Found_intersection&) {
        return true;
    }
    return false;
}

namespace {

std::array<double, 9> face_key(const Soup_points& points, const std::array<size_t, 3>& t)
{
    std::array<Point_3, 3> p{{points[t[0]], points[t[1]], points[t[2]]}};
    std::sort(p.begin(), p.end());
    return {{p[0].x(), p[0].y(), p[0].z(), p[1].x(), p[1].y(), p[1].z(), p[2].x(), p[2].y(), p[2].z()}};
}

} // namespace

Clean_faces clean_faces_of(const Soup_points& points, const Soup_triangles& triangles)
{
    Clean_faces keys;
    details::assign_zeros(keys, triangles.size());
    details::parallel_indices(triangles.size(), [&](size_t t) { keys[t] = face_key(points, triangles[t]); });
    details::parallel_sort(keys.begin(), keys.end(), std::less<std::array<double, 9>>());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

std::vector<char> known_clean(const Soup_points& points, const Soup_triangles& triangles, const Clean_faces& known)
{
    std::vector<char> clean(triangles.size(), 0);
    if (known.empty())
        return clean;
    details::parallel_indices(triangles.size(), [&](size_t t) {
        clean[t] = std::binary_search(known.begin(), known.end(), face_key(points, triangles[t])) ? 1 : 0;
    });
    return clean;
}

std::vector<std::pair<size_t, size_t>> soup_intersecting_pairs(const Soup_points& points,
                                                               const Soup_triangles& triangles,
                                                               const std::vector<char>& clean)
{
    // Gathered slab by slab, so that the order does not depend on the threads.
    std::vector<std::vector<std::pair<size_t, size_t>>> found(max_slabs);
    for_each_intersecting_pair(points, triangles, clean, [&](size_t slab, size_t i, size_t j) {
        found[slab].emplace_back(i, j);
        return true;
    });
    std::vector<std::pair<size_t, size_t>> pairs;
    for (const auto& part : found)
        pairs.insert(pairs.end(), part.begin(), part.end());
    return pairs;
}

Point_3 float_point(const Point_3& p)
{
    return Point_3(float_value(p.x()), float_value(p.y()), float_value(p.z()));
}

void triangles_around(size_t point_count, const Soup_triangles& triangles, std::vector<size_t>& first,
                      std::vector<size_t>& around, bool ascending)
{
    // Counted and placed side by side, then each point's triangles put in ascending order.
    first.assign(point_count + 1, 0);
    details::parallel_ranges(0, triangles.size(), [&](size_t b, size_t e) {
        for (size_t f = b; f != e; ++f)
            for (size_t v : triangles[f])
                __atomic_fetch_add(&first[v + 1], size_t(1), __ATOMIC_RELAXED);
    });
    details::parallel_inclusive_sum(first.data(), first.data(), first.size());
    around.resize(first.back());
    std::vector<size_t> fill(first.begin(), first.end() - 1);
    details::parallel_ranges(0, triangles.size(), [&](size_t b, size_t e) {
        for (size_t f = b; f != e; ++f)
            for (size_t v : triangles[f])
                around[__atomic_fetch_add(&fill[v], size_t(1), __ATOMIC_RELAXED)] = f;
    });
    if (!ascending)
        return;
    details::parallel_ranges(0, point_count, [&](size_t b, size_t e) {
        for (size_t v = b; v != e; ++v)
            std::sort(around.begin() + std::ptrdiff_t(first[v]), around.begin() + std::ptrdiff_t(first[v + 1]));
    });
}

bool closed_manifold_soup(size_t point_count, const Soup_triangles& triangles)
{
    if (triangles.empty())
        return false;
    std::atomic<bool> apart{true};
    details::parallel_ranges(0, triangles.size(), [&](size_t b, size_t e) {
        for (size_t f = b; f != e; ++f) {
            const std::array<size_t, 3>& t = triangles[f];
            if (t[0] >= point_count || t[1] >= point_count || t[2] >= point_count || t[0] == t[1] ||
                t[1] == t[2] || t[0] == t[2]) {
                apart.store(false, std::memory_order_relaxed);
                return;
            }
        }
    });
    if (!apart.load())
        return false;
    std::vector<size_t> first;
    std::vector<size_t> around;
    triangles_around(point_count, triangles, first, around, false);
    // Around point v, the triangle that arrives from w follows the one that leaves for w.
    // One fan: that step visits every triangle of v once before it comes back (so each neighbour
    // is left for once and arrived from once, and each edge runs once each way).
    std::atomic<bool> one_fan{true};
    details::parallel_ranges(0, point_count, [&](size_t b, size_t e) {
        // Per triangle of v: the neighbour it arrives from and the one it leaves for.
        std::vector<std::pair<size_t, size_t>> turns;
        for (size_t v = b; v != e && one_fan.load(std::memory_order_relaxed); ++v) {
            const size_t count = first[v + 1] - first[v];
            if (count == 0)
                continue;
            turns.clear();
            for (size_t i = first[v]; i != first[v + 1]; ++i) {
                const std::array<size_t, 3>& t = triangles[around[i]];
                // Without branches: which corner is v cannot be foretold.
                const size_t k = size_t(t[1] == v) + 2 * size_t(t[2] == v);
                turns.emplace_back(t[(k + 2) % 3], t[(k + 1) % 3]);
            }
            std::sort(turns.begin(), turns.end());
            bool fan = std::adjacent_find(turns.begin(), turns.end(), [](const auto& x, const auto& y) {
                           return x.first == y.first;
                       }) == turns.end();
            // Arrivals are apart, so a place in turns names one triangle.
            size_t at = 0;
            for (size_t steps = 1; fan; ++steps) {
                const size_t leaving = turns[at].second;
                const auto next = std::lower_bound(turns.begin(), turns.end(), std::make_pair(leaving, size_t(0)));
                if (next == turns.end() || next->first != leaving) {
                    fan = false;
                    break;
                }
                at = size_t(next - turns.begin());
                if (at == 0) {
                    fan = steps == count;
                    break;
                }
                if (steps == count)
                    fan = false;
            }
            if (!fan)
                one_fan.store(false, std::memory_order_relaxed);
        }
    });
    return one_fan.load();
}

bool clear_contacts(Soup_points& points, const Soup_triangles& triangles, std::vector<char> clean, int steps,
                    int passes)
{
    double largest = 0.0;
    for (const Point_3& p : points)
        largest = std::max({largest, std::fabs(p.x()), std::fabs(p.y()), std::fabs(p.z())});
    // One float step at the largest coordinate: the grid the moves keep to, whatever the corner.
    const double h = largest * double(std::numeric_limits<float>::epsilon());
    if (!(h > 0.0) || !std::isfinite(h))
        return !soup_self_intersects(points, triangles, clean);
    std::vector<size_t> first;
    std::vector<size_t> around;
    triangles_around(points.size(), triangles, first, around);
    // Offsets in steps, nearest first.
    std::vector<std::array<int, 3>> offsets;
    for (int i = -steps; i <= steps; ++i)
        for (int j = -steps; j <= steps; ++j)
            for (int k = -steps; k <= steps; ++k)
                if (i != 0 || j != 0 || k != 0)
                    offsets.push_back({{i, j, k}});
    std::stable_sort(offsets.begin(), offsets.end(), [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
        return a[0] * a[0] + a[1] * a[1] + a[2] * a[2] < b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
    });
    const Pair_test test(points, triangles);
    // Reach of a star's box: its own moves and a neighbour's, in every pass.
    const double margin = 2.0 * double(steps) * double(passes) * h;
    for (int pass = 0; pass < passes; ++pass) {
        const std::vector<std::pair<size_t, size_t>> pairs = soup_intersecting_pairs(points, triangles, clean);
        std::vector<size_t> corners;
        for (const auto& pr : pairs)
            for (size_t f : {pr.first, pr.second})
                for (size_t v : triangles[f])
                    corners.push_back(v);
        for (const std::array<size_t, 3>& t : triangles)
            if (CGAL::collinear(points[t[0]], points[t[1]], points[t[2]]))
                corners.insert(corners.end(), t.begin(), t.end());
        if (corners.empty())
            return true;
        std::sort(corners.begin(), corners.end());
        corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
        // Corners move one after another, each from where those before it left the others: in
        // the order of their positions (equal ones by index), not of the soup's numbering.
        std::stable_sort(corners.begin(), corners.end(), [&](size_t a, size_t b) { return points[a] < points[b]; });
        // The triangles near each star.
        std::vector<Box> star_boxes;
        for (size_t i = 0; i < corners.size(); ++i) {
            CGAL::Bbox_3 b;
            for (size_t a = first[corners[i]]; a < first[corners[i] + 1]; ++a)
                b += triangle_box(points, triangles[around[a]], 0).bbox();
            star_boxes.emplace_back(grown(b, margin), i);
        }
        std::vector<Box> boxes(triangles.size());
        for (size_t f = 0; f < triangles.size(); ++f)
            boxes[f] = triangle_box(points, triangles[f], f);
        std::vector<std::vector<size_t>> near(corners.size());
        CGAL::box_intersection_d<CGAL::Sequential_tag>(
            star_boxes.begin(), star_boxes.end(), boxes.begin(), boxes.end(),
            [&](const Box& s, const Box& b) { near[s.info()].push_back(b.info()); });
        // The triangles each triangle of corner i's star may touch while the corner moves: of
        // those near the star, the star's own and those whose boxes meet the triangle's box grown
        // by the corner's largest move (its steps and the rounding after them). Nothing else
        // moves meanwhile.
        std::vector<std::vector<size_t>> reach;
        const auto gather = [&](size_t i) {
            const size_t v = corners[i];
            reach.resize(first[v + 1] - first[v]);
            for (size_t a = first[v]; a < first[v + 1]; ++a) {
                const std::array<size_t, 3>& t = triangles[around[a]];
                const CGAL::Bbox_3 box =
                    grown(points[t[0]].bbox() + points[t[1]].bbox() + points[t[2]].bbox(), double(steps + 1) * h);
                std::vector<size_t>& r = reach[a - first[v]];
                r.clear();
                for (size_t g : near[i]) {
                    const std::array<size_t, 3>& u = triangles[g];
                    if (g != around[a] && (u[0] == v || u[1] == v || u[2] == v ||
                                           CGAL::do_overlap(box, points[u[0]].bbox() + points[u[1]].bbox() + points[u[2]].bbox())))
                        r.push_back(g);
                }
            }
        };
        // Contacts of the triangles around corner i (a flat one counts as one), counted up to
        // bound: triangles whose boxes stay apart cannot touch.
        const auto star_contacts = [&](size_t i, size_t bound) {
            const size_t v = corners[i];
            size_t n = 0;
            for (size_t a = first[v]; a < first[v + 1] && n < bound; ++a) {
                const size_t f = around[a];
                const std::array<size_t, 3>& t = triangles[f];
                if (CGAL::collinear(points[t[0]], points[t[1]], points[t[2]]))
                    ++n;
                const CGAL::Bbox_3 box = points[t[0]].bbox() + points[t[1]].bbox() + points[t[2]].bbox();
                for (size_t g : reach[a - first[v]]) {
                    const std::array<size_t, 3>& u = triangles[g];
                    if (CGAL::do_overlap(box, points[u[0]].bbox() + points[u[1]].bbox() + points[u[2]].bbox()) &&
                        test(std::min(f, g), std::max(f, g)) && ++n >= bound)
                        break;
                }
            }
            return n;
        };
        bool moved = false;
        for (size_t i = 0; i < corners.size(); ++i) {
            gather(i);
            size_t contacts = star_contacts(i, std::numeric_limits<size_t>::max());
            if (contacts == 0)
                continue;
            const size_t v = corners[i];
            const Point_3 home = points[v];
            Point_3 best = home;
            for (const std::array<int, 3>& o : offsets) {
                points[v] = float_point(Point_3(home.x() + o[0] * h, home.y() + o[1] * h, home.z() + o[2] * h));
                if (points[v] == home)
                    continue;
                const size_t n = star_contacts(i, contacts);
                if (n < contacts) {
                    contacts = n;
                    best = points[v];
                    if (n == 0)
                        break;
                }
            }
            points[v] = best;
            if (best != home) {
                moved = true;
                for (size_t a = first[v]; a < first[v + 1]; ++a)
                    if (around[a] < clean.size())
                        clean[around[a]] = 0;
            }
        }
        if (!moved)
            break;
    }
    for (const std::array<size_t, 3>& t : triangles)
        if (CGAL::collinear(points[t[0]], points[t[1]], points[t[2]]))
            return false;
    return !soup_self_intersects(points, triangles, clean);
}

double soup_tolerance(const Soup_points& points, double fraction)
{
    CGAL::Bbox_3 box;
    double largest = 0.0;
    for (const Point_3& p : points) {
        box += p.bbox();
        largest = std::max({largest, std::fabs(p.x()), std::fabs(p.y()), std::fabs(p.z())});
    }
    if (points.empty())
        return 0.0;
    const double size = std::sqrt(CGAL::square(box.xmax() - box.xmin()) + CGAL::square(box.ymax() - box.ymin()) +
                                  CGAL::square(box.zmax() - box.zmin()));
    // Coordinates are floats: closer than a few of their steps, points cannot be told apart.
    return std::max(fraction * size, 4.0 * largest * double(std::numeric_limits<float>::epsilon()));
}

namespace {

// The place of p along the edge a -> b, from a, when p lies within tolerance of the edge and
// farther than tolerance from either end; nothing otherwise.
std::optional<double> place_on_edge(const Point_3& a, const Point_3& b, const Point_3& p, double tolerance)
{
    const CGAL::Epick::Vector_3 d = b - a;
    const double length = std::sqrt(d.squared_length());
    const double along = (p - a) * d / length;
    if (!(along > tolerance && along < length - tolerance))
        return std::nullopt;
    if (CGAL::squared_distance(p, a + d * (along / length)) <= tolerance * tolerance)
        return along;
    return std::nullopt;
}

// Face t split across its edge from corner k to the next at the points on it, sorted by their
// place from that corner (backwards: from the edge's other end): a fan from the opposite corner,
// in the face's turn, added to out.
void split_across(const std::array<size_t, 3>& t, size_t k, const std::vector<std::pair<double, size_t>>& on,
                  bool backwards, Soup_triangles& out)
{
    size_t from = t[k];
    const auto to = [&](size_t v) {
        if (v == from)
            return;
        out.push_back({from, v, t[(k + 2) % 3]});
        from = v;
    };
    if (backwards)
        for (auto p = on.rbegin(); p != on.rend(); ++p)
            to(p->second);
    else
        for (const auto& p : on)
            to(p.second);
    out.push_back({from, t[(k + 1) % 3], t[(k + 2) % 3]});
}

} // namespace

size_t zip_cracks(const Soup_points& points, Soup_triangles& triangles, double tolerance, bool oriented,
                  Edge_uses* edge_uses)
{
    if (edge_uses != nullptr)
        edge_uses->clear();
    if (!(tolerance > 0.0))
        return 0;
    size_t splits = 0;
    // A face split on one edge may have points lying on its others: those go in later rounds.
    for (int round = 0; round < 16; ++round) {
        Edge_uses uses = sorted_edge_uses(triangles);
        // Border edges as (face, corner the edge starts at), then the uses of edges of more than
        // two faces: a crack whose long edge another body also uses (two bodies welded along it)
        // hides behind an edge that is no border.
        std::vector<std::pair<size_t, size_t>> borders;
        std::vector<std::pair<size_t, size_t>> shared;
        std::vector<char> on_border(points.size(), 0);
        for_each_edge_run_in_order(uses, [&](size_t a, size_t e) {
            for (size_t i = a; i < e && e - a != 2; ++i) {
                const Edge_use& u = uses[i];
                const size_t from = u.forward ? u.lo : u.hi;
                const std::array<size_t, 3>& t = triangles[u.face];
                const size_t k = t[0] == from ? 0 : t[1] == from ? 1 : 2;
                (e - a == 1 ? borders : shared).emplace_back(u.face, k);
                if (e - a == 1)
                    on_border[u.lo] = on_border[u.hi] = 1;
            }
        });
        if (borders.empty()) {
            if (edge_uses != nullptr)
                *edge_uses = std::move(uses);
            break;
        }
        const size_t border_count = borders.size();
        borders.insert(borders.end(), shared.begin(), shared.end());
        std::vector<Box> edge_boxes;
        edge_boxes.reserve(borders.size());
        for (size_t b = 0; b < borders.size(); ++b) {
            const std::array<size_t, 3>& t = triangles[borders[b].first];
            const size_t k = borders[b].second;
            edge_boxes.emplace_back(grown(points[t[k]].bbox() + points[t[(k + 1) % 3]].bbox(), tolerance), b);
        }
        std::vector<Box> point_boxes;
        for (size_t v = 0; v < points.size(); ++v)
            if (on_border[v])
                point_boxes.emplace_back(points[v].bbox(), v);
        // Points lying on each border edge, with their place along it. The edges are searched in
        // parts side by side, each part against all the points (the search reorders the boxes it
        // is given, so each part has its own copy of them).
        std::vector<std::vector<std::pair<double, size_t>>> lying(borders.size());
        const size_t parts = std::min<size_t>(details::parallel_width(), 1 + edge_boxes.size() / 1024);
        details::parallel_indices(parts, [&](size_t part) {
            const auto first = edge_boxes.begin() + std::ptrdiff_t(edge_boxes.size() * part / parts);
            const auto last = edge_boxes.begin() + std::ptrdiff_t(edge_boxes.size() * (part + 1) / parts);
            std::vector<Box> near = point_boxes;
            const auto lies = [&](const Box& eb, const Box& pb) {
                const std::array<size_t, 3>& t = triangles[borders[eb.info()].first];
                const size_t k = borders[eb.info()].second;
                const size_t v = pb.info();
                if (v == t[0] || v == t[1] || v == t[2])
                    return;
                if (const std::optional<double> along = place_on_edge(points[t[k]], points[t[(k + 1) % 3]], points[v], tolerance))
                    lying[eb.info()].emplace_back(*along, v);
            };
            CGAL::box_intersection_d<CGAL::Sequential_tag>(first, last, near.begin(), near.end(), lies);
        });
        // One split edge per face and round, and only where the split keeps every edge to two
        // faces that (oriented) run against each other: a point of another surface near the
        // edge, such as a copy the non-manifold split moved away, is no crack.
        std::map<std::pair<size_t, size_t>, std::pair<int, bool>> claimed;
        const auto use_of = [&](size_t x, size_t y) {
            const size_t lo = std::min(x, y), hi = std::max(x, y);
            const auto range = std::equal_range(uses.begin(), uses.end(), Edge_use{lo, hi, 0, false},
                                                [](const Edge_use& a, const Edge_use& b) {
                                                    return std::tie(a.lo, a.hi) < std::tie(b.lo, b.hi);
                                                });
            std::pair<int, bool> u{int(range.second - range.first), range.first != range.second && range.first->forward};
            const auto c = claimed.find({lo, hi});
            if (c != claimed.end())
                u = {u.first + c->second.first, u.first > 0 ? u.second : c->second.second};
            return u;
        };
        std::vector<std::pair<size_t, size_t>> sides;
        const auto zips = [&](size_t b) {
            std::vector<std::pair<double, size_t>>& on = lying[b];
            std::sort(on.begin(), on.end());
            const std::array<size_t, 3>& t = triangles[borders[b].first];
            const size_t k = borders[b].second;
            sides.clear();
            size_t from = t[k];
            for (const auto& p : on) {
                if (p.second == from)
                    continue;
                if (use_of(p.second, t[(k + 2) % 3]).first != 0)
                    return false;
                sides.emplace_back(from, p.second);
                from = p.second;
            }
            sides.emplace_back(from, t[(k + 1) % 3]);
            // A face of a shared edge is split only where every piece meets one border edge
            // running against it: the crack closes and the edge keeps its other faces.
            const bool on_shared = b >= border_count;
            for (const auto& [x, y] : sides) {
                const std::pair<int, bool> u = use_of(x, y);
                if (u.first > 1 || (u.first == 1 && (oriented || on_shared) && u.second == (x < y)) ||
                    (on_shared && u.first == 0))
                    return false;
            }
            for (const auto& [x, y] : sides) {
                std::pair<int, bool>& c = claimed[{std::min(x, y), std::max(x, y)}];
                c = {c.first + 1, x < y};
            }
            return true;
        };
        std::vector<size_t> split_at(triangles.size(), none);
        for (size_t b = 0; b < borders.size(); ++b)
            if (!lying[b].empty() && split_at[borders[b].first] == none && zips(b))
                split_at[borders[b].first] = b;
        Soup_triangles out;
        out.reserve(triangles.size() + 2 * borders.size());
        size_t split_now = 0;
        for (size_t f = 0; f < triangles.size(); ++f) {
            if (split_at[f] == none) {
                out.push_back(triangles[f]);
                continue;
            }
            split_across(triangles[f], borders[split_at[f]].second, lying[split_at[f]], false, out);
            ++split_now;
        }
        triangles.swap(out);
        if (split_now == 0) {
            if (edge_uses != nullptr)
                *edge_uses = std::move(uses);
            break;
        }
        splits += split_now;
    }
    return splits;
}

size_t split_edges_at_points(const Soup_points& points, Soup_triangles& triangles, double tolerance,
                             std::vector<char> ends)
{
    if (!(tolerance > 0.0) || std::find(ends.begin(), ends.end(), char(1)) == ends.end())
        return 0;
    // Shells as the soup comes, kept by the pieces of a split face: once a split joins two of
    // them along an edge, the points of one still split the other's edges in later rounds.
    std::vector<char> border;
    const details::unfilled_vector<size_t> components = edge_components(triangles, true, border);
    std::vector<size_t> shell(components.begin(), components.end());
    size_t splits = 0;
    // A face is split on one edge per round: its pieces take the points of its other edges later.
    for (int round = 0; round < 16; ++round) {
        const Edge_uses uses = sorted_edge_uses(triangles);
        std::vector<size_t> first;
        std::vector<size_t> around;
        triangles_around(points.size(), triangles, first, around);
        // Edges as their ranges in uses.
        std::vector<size_t> edge_start;
        for_each_edge_run_in_order(uses, [&](size_t a, size_t) { edge_start.push_back(a); });
        edge_start.push_back(uses.size());
        const size_t edge_count = edge_start.size() - 1;
        std::vector<Box> edge_boxes;
        edge_boxes.reserve(edge_count);
        for (size_t e = 0; e < edge_count; ++e) {
            const Edge_use& u = uses[edge_start[e]];
            edge_boxes.emplace_back(grown(points[u.lo].bbox() + points[u.hi].bbox(), tolerance), e);
        }
        // A marked point no face uses belongs to no shell: it splits any edge it lies on.
        std::vector<Box> point_boxes;
        for (size_t v = 0; v < points.size(); ++v)
            if (first[v + 1] > first[v] || ends[v])
                point_boxes.emplace_back(points[v].bbox(), v);
        // Points of other shells lying on each edge, with their place along it from lo.
        std::vector<std::vector<std::pair<double, size_t>>> lying(edge_count);
        CGAL::box_intersection_d<CGAL::Sequential_tag>(
            edge_boxes.begin(), edge_boxes.end(), point_boxes.begin(), point_boxes.end(), [&](const Box& eb, const Box& pb) {
                const size_t e = eb.info();
                const size_t v = pb.info();
                const Edge_use& u = uses[edge_start[e]];
                if (v == u.lo || v == u.hi)
                    return;
                for (size_t i = edge_start[e]; i < edge_start[e + 1]; ++i)
                    for (size_t a = first[v]; a < first[v + 1]; ++a)
                        if (shell[around[a]] == shell[uses[i].face])
                            return;
                if (const std::optional<double> along = place_on_edge(points[u.lo], points[u.hi], points[v], tolerance))
                    lying[e].emplace_back(*along, v);
            });
        // Only chains of such edges that reach a marked point (an end, or a point of no shell on
        // the edge): an edge of the chain marks its ends and the points on it.
        std::vector<size_t> lain;
        for (size_t e = 0; e < edge_count; ++e)
            if (!lying[e].empty())
                lain.push_back(e);
        std::vector<char> chosen(edge_count, 0);
        for (bool grew = true; grew;) {
            grew = false;
            for (size_t e : lain) {
                const Edge_use& u = uses[edge_start[e]];
                bool reached = ends[u.lo] || ends[u.hi];
                for (const auto& p : lying[e])
                    reached = reached || (ends[p.second] && first[p.second + 1] == first[p.second]);
                if (chosen[e] || !reached)
                    continue;
                chosen[e] = 1;
                grew = true;
                ends[u.lo] = ends[u.hi] = 1;
                for (const auto& p : lying[e])
                    ends[p.second] = 1;
            }
        }
        std::vector<size_t> split_at(triangles.size(), none);
        for (size_t e : lain) {
            if (!chosen[e])
                continue;
            bool free = true;
            for (size_t i = edge_start[e]; i < edge_start[e + 1]; ++i)
                free = free && split_at[uses[i].face] == none;
            if (!free)
                continue;
            std::sort(lying[e].begin(), lying[e].end());
            for (size_t i = edge_start[e]; i < edge_start[e + 1]; ++i)
                split_at[uses[i].face] = e;
        }
        Soup_triangles out;
        std::vector<size_t> out_shell;
        out.reserve(triangles.size());
        out_shell.reserve(triangles.size());
        size_t split_now = 0;
        for (size_t f = 0; f < triangles.size(); ++f) {
            const std::array<size_t, 3>& t = triangles[f];
            if (split_at[f] == none) {
                out.push_back(t);
                out_shell.push_back(shell[f]);
                continue;
            }
            const size_t e = split_at[f];
            const Edge_use& u = uses[edge_start[e]];
            size_t k = 0;
            while (!((t[k] == u.lo && t[(k + 1) % 3] == u.hi) || (t[k] == u.hi && t[(k + 1) % 3] == u.lo)))
                ++k;
            split_across(t, k, lying[e], t[k] == u.hi, out);
            out_shell.resize(out.size(), shell[f]);
            ++split_now;
        }
        triangles.swap(out);
        shell.swap(out_shell);
        if (split_now == 0)
            break;
        splits += split_now;
    }
    return splits;
}

bool autorefine_soup(Soup_points& points, Soup_triangles& triangles, int max_rounds, const Clean_faces* known,
                     bool to_float, bool* outgrown)
{
    if (outgrown != nullptr)
        *outgrown = false;
    repair_soup(points, triangles, false);
    // Triangles free of contacts among themselves: the known ones, then after each round the
    // ones no cut reached (they met nothing, and their corners stay where they were).
    std::vector<char> clean = known != nullptr ? known_clean(points, triangles, *known) : std::vector<char>();
    // Cutting multiplies triangles only where they cross; a soup that keeps growing past this
    // is not converging.
    const size_t limit = 64 * triangles.size() + 100000;
    // Crossings that settle are cut into a few pieces each (at most about eight times the soup in
    // one cut); a fill laid across walls that cross each other is cut by hundreds of lines per
    // face, whose pieces cross more than the soup did, and each later round costs as much again.
    const size_t first_growth = 16 * triangles.size() + 1000;
    size_t first_pairs = 0;
    size_t last_pairs = 0;
    for (int round = 0; round < max_rounds; ++round) {
        const std::vector<std::pair<size_t, size_t>> pairs = soup_intersecting_pairs(points, triangles, clean);
        if (pairs.empty())
            return true;
        // Each crossing cuts both its triangles, and each cut leaves at least one more piece: more
        // than half the limit in pairs grows the soup past it in one round, after triangulations
        // that take minutes (a fill whose faces each cross a hundred others).
        if (2 * pairs.size() > limit)
            return false;
        // Rounding that feeds on itself shows as crossings that grow from round to round by far
        // more than a few (cuts that settle leave few or none after the first), or as far more
        // than the soup came with; stopping here keeps the failure cheap.
        if (round == 0)
            first_pairs = pairs.size();
        else if (pairs.size() > 16 * first_pairs + 1000 || (round >= 2 && pairs.size() > last_pairs + first_pairs / 2 + 100))
            return false;
        last_pairs = pairs.size();
        std::vector<char> cut;
        Refiner(points, triangles, to_float).run(pairs, &cut);
        for (char& c : cut)
            c = c != 0 ? 0 : 1;
        repair_soup(points, triangles, false, &cut);
        clean.swap(cut);
        if (round == 0 && triangles.size() > first_growth) {
            if (outgrown != nullptr)
                *outgrown = true;
            return false;
        }
        if (triangles.size() > limit)
            return false;
    }
    return !soup_self_intersects(points, triangles, clean);
}

bool keep_bounded_solid(Soup_points& points, Soup_triangles& triangles)
{
    Soup_triangles faces = triangles;
    const std::vector<int> count = merge_coincident(faces);
    const size_t nf = faces.size();
    Edge_uses uses = sorted_edge_uses(faces);

    // Sides: 2f is the front of face f, 2f + 1 its back. Sides that face each other across a
    // wedge of an edge lie in one cell.
    Concurrent_sets side_sets(2 * nf);
    Concurrent_sets face_sets(nf);
    std::vector<char> bordered(nf, 0);
    std::vector<char> unbalanced(nf, 0);
    // Edge runs are walked side by side.
    for_each_edge_run(uses, [&](size_t a, size_t e) {
        long balance = 0;
        for (size_t i = a; i < e; ++i) {
            balance += uses[i].forward ? count[uses[i].face] : -count[uses[i].face];
            face_sets.join(uses[a].face, uses[i].face);
        }
        if (e - a == 1)
            __atomic_store_n(&bordered[uses[a].face], char(1), __ATOMIC_RELAXED);
        if (balance != 0)
            __atomic_store_n(&unbalanced[uses[a].face], char(1), __ATOMIC_RELAXED);
        if (e - a >= 2) {
            // Two faces meet in either order around their edge.
            if (e - a > 2)
                order_fan(points, faces, uses.begin() + std::ptrdiff_t(a), uses.begin() + std::ptrdiff_t(e));
            for (size_t i = a; i < e; ++i) {
                const Edge_use& x = uses[i];
                const Edge_use& y = uses[i + 1 < e ? i + 1 : a];
                // x's side towards increasing angle meets y's side towards decreasing angle.
                const size_t x_side = 2 * x.face + (x.forward ? 0 : 1);
                const size_t y_side = 2 * y.face + (y.forward ? 1 : 0);
                side_sets.join(x_side, y_side);
            }
        }
    });
    const auto face_root = std::move(face_sets).roots();
    const auto side_root = std::move(side_sets).roots();

    // Surfaces joined by edges. One with a border (a hole that could not be filled, a loose
    // sheet) bounds nothing and stays as it is. A balanced surface (each edge run as often one
    // way as the other) has winding number 0 outside its box, so far ones are skipped.
    struct Surface
    {
        std::vector<size_t> faces;
        CGAL::Bbox_3 box;
        bool closed = true;
        bool balanced = true;
    };
    std::vector<Surface> surfaces;
    std::vector<size_t> surface_of(nf, none);
    for (size_t f = 0; f < nf; ++f) {
        const size_t root = face_root[f];
        if (surface_of[root] == none) {
            surface_of[root] = surfaces.size();
            surfaces.emplace_back();
        }
        surface_of[f] = surface_of[root];
        Surface& s = surfaces[surface_of[root]];
        s.faces.push_back(f);
        for (size_t v : faces[f])
            s.box += points[v].bbox();
        if (bordered[f])
            s.closed = false;
        if (unbalanced[f])
            s.balanced = false;
    }

    // Each cell is judged once, from the centre of its largest face side.
    std::vector<double> area(nf);
    for (size_t f = 0; f < nf; ++f)
        area[f] = std::sqrt(CGAL::squared_area(points[faces[f][0]], points[faces[f][1]], points[faces[f][2]]));
    std::vector<size_t> cell_of(2 * nf, none);
    std::vector<size_t> cell_side;
    for (size_t side = 0; side < 2 * nf; ++side) {
        if (!surfaces[surface_of[side / 2]].closed)
            continue;
        const size_t root = side_root[side];
        if (cell_of[root] == none) {
            cell_of[root] = cell_side.size();
            cell_side.push_back(side);
        }
        const size_t c = cell_of[root];
        cell_of[side] = c;
        if (area[side / 2] > area[cell_side[c] / 2])
            cell_side[c] = side;
    }
    // A cell thinner than a few float steps of the coordinates is the gap that rounding to float
    // leaves between faces that met before the part was turned or scaled (a face shared by two
    // bodies, its diagonals drawn differently in each). No one models such a space: it is filled.
    CGAL::Bbox_3 all;
    double largest = 0.0;
    for (const std::array<size_t, 3>& t : faces)
        for (size_t v : t) {
            all += points[v].bbox();
            largest = std::max({largest, std::fabs(points[v].x()), std::fabs(points[v].y()), std::fabs(points[v].z())});
        }
    const Point_3 centre((all.xmin() + all.xmax()) / 2, (all.ymin() + all.ymax()) / 2, (all.zmin() + all.zmax()) / 2);
    const double thin = 8.0 * double(std::numeric_limits<float>::epsilon()) * largest;
    std::vector<double> cell_volume(cell_side.size(), 0.0);
    std::vector<double> cell_area(cell_side.size(), 0.0);
    for (size_t side = 0; side < 2 * nf; ++side) {
        if (cell_of[side] == none)
            continue;
        const std::array<size_t, 3>& t = faces[side / 2];
        const double v =
            CGAL::scalar_product(points[t[0]] - centre, CGAL::cross_product(points[t[1]] - centre, points[t[2]] - centre)) / 6.0;
        // The back of a face looks out of its cell along the face's normal.
        cell_volume[cell_of[side]] += side % 2 == 1 ? v : -v;
        cell_area[cell_of[side]] += area[side / 2];
    }
    std::vector<char> inside(cell_side.size(), 0);
    details::parallel_indices(cell_side.size(), [&](size_t c) {
        if (std::fabs(cell_volume[c]) <= thin * cell_area[c]) {
            inside[c] = 1;
            return;
        }
        const size_t side = cell_side[c];
        const size_t f = side / 2;
        const Point_3 p = CGAL::centroid(points[faces[f][0]], points[faces[f][1]], points[faces[f][2]]);
        const CGAL::Bbox_3 pb = p.bbox();
        double sum = 0.0;
        for (const Surface& s : surfaces) {
            if (!s.closed || (s.balanced && !CGAL::do_overlap(s.box, pb)))
                continue;
            for (size_t g : s.faces)
                if (g != f)
                    sum += count[g] * solid_angle(points[faces[g][0]], points[faces[g][1]], points[faces[g][2]], p);
        }
        // The face itself adds half its count on its back and takes it away on its front.
        const double w = sum / four_pi + (side % 2 == 1 ? 0.5 : -0.5) * count[f];
        inside[c] = w > 0.5;
    });

    // Faces of open surfaces stay as they are; a face of a closed one stays where it parts the
    // inside from the outside, turned to face out.
    enum : char { dropped, open_face, closed_face, closed_turned };
    std::vector<char> fate(nf);
    details::parallel_indices(nf, [&](size_t f) {
        if (!surfaces[surface_of[f]].closed) {
            fate[f] = open_face;
            return;
        }
        const bool front_in = inside[cell_of[2 * f]] != 0;
        const bool back_in = inside[cell_of[2 * f + 1]] != 0;
        fate[f] = front_in == back_in ? dropped : front_in ? closed_turned : closed_face;
    });
    bool any_closed = false;
    bool closed_left = false;
    for (size_t f = 0; f < nf; ++f) {
        any_closed = any_closed || fate[f] != open_face;
        closed_left = closed_left || fate[f] == closed_face || fate[f] == closed_turned;
    }
    if (any_closed && !closed_left)
        return false;
    // The boundary of a solid is closed, each edge run as often one way as the other; anything
    // else means a cell was misjudged. The uses of an edge are counted where they lie (an edge
    // from a point to itself runs both ways at once).
    std::atomic<bool> misjudged{false};
    for_each_edge_run(uses, [&](size_t a, size_t e) {
        if (uses[a].lo == uses[a].hi || misjudged.load(std::memory_order_relaxed))
            return;
        long runs = 0;
        for (size_t i = a; i < e; ++i) {
            const char turn = fate[uses[i].face];
            if (turn == closed_face || turn == closed_turned)
                runs += uses[i].forward == (turn == closed_face) ? 1 : -1;
        }
        if (runs != 0)
            misjudged.store(true, std::memory_order_relaxed);
    });
    if (misjudged.load())
        return false;
    // The faces that stay, in order, placed by a running count.
    details::unfilled_vector<size_t> place;
    details::size_unfilled(place, nf);
    details::parallel_indices(nf, [&](size_t f) { place[f] = fate[f] != dropped ? 1 : 0; });
    Soup_triangles kept;
    details::assign_zeros(kept, details::parallel_inclusive_sum(place.data(), place.data(), nf));
    details::parallel_indices(nf, [&](size_t f) {
        if (fate[f] == dropped)
            return;
        std::array<size_t, 3> t = faces[f];
        if (fate[f] == closed_turned)
            std::swap(t[1], t[2]);
        kept[place[f] - 1] = t;
    });
    triangles.swap(kept);
    repair_soup(points, triangles, false);
    return true;
}

} // namespace detail
} // namespace bv
