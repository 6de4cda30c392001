// Exact inset of a planar region over CGAL's circle-segment polygon sets, with the repair of
// self-crossing rings. All of the inset's CGAL code lives in this file.
#include "bv_offset/bv_offset.h"

#include <CGAL/Boolean_set_operations_2/Gps_traits_adaptor.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/General_polygon_set_2.h>
#include <CGAL/Gps_circle_segment_traits_2.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/approximated_offset_2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <exception>
#include <iterator>
#include <list>
#include <map>
#include <unordered_map>

namespace bv {
namespace {

using Kernel = CGAL::Epeck;
using FT = Kernel::FT;
using KPoint = Kernel::Point_2;
using Polygon = CGAL::Polygon_2<Kernel>;
using Traits = CGAL::Gps_circle_segment_traits_2<Kernel>;
using Polygon_set = CGAL::General_polygon_set_2<Traits>;
using Arc_polygon = Traits::Polygon_2;
using Arc_polygon_with_holes = Traits::Polygon_with_holes_2;
using Arc_point = Traits::Point_2;
using Curve = Traits::X_monotone_curve_2;
using Arrangement = Polygon_set::Arrangement_2;
using Polyline = line2d_inset::Polyline;

const double kEps = 0.00001;
const double kPi = 3.141592653589793;
const double kArcStep = 20.0 / 180.0 * kPi;

double to_double(const Traits::CoordNT& c)
{
    if (!c.is_extended())
        return CGAL::to_double(c.a0());
    return CGAL::to_double(c.a0()) + CGAL::to_double(c.a1()) * std::sqrt(CGAL::to_double(c.root()));
}

Eigen::Vector2d to_vector(const Arc_point& p)
{
    return {to_double(p.x()), to_double(p.y())};
}

// Points of a ring whose curves are all segments between rational points, as the repair gives.
KPoint rational(const Arc_point& p)
{
    return KPoint(p.x().a0(), p.y().a0());
}

// Interior points of an arc, at equal angles no more than 20 degrees apart.
void sample_arc(const Curve& arc, Polyline& out)
{
    const auto circle = arc.supporting_circle();
    const double cx = CGAL::to_double(circle.center().x());
    const double cy = CGAL::to_double(circle.center().y());
    const double radius = std::sqrt(CGAL::to_double(circle.squared_radius()));
    const Eigen::Vector2d s = to_vector(arc.source());
    const Eigen::Vector2d t = to_vector(arc.target());
    const double a0 = std::atan2(s.y() - cy, s.x() - cx);
    const double a1 = std::atan2(t.y() - cy, t.x() - cx);
    auto reduce = [](double a) {
        a = std::fmod(a, 2.0 * kPi);
        return a < 0.0 ? a + 2.0 * kPi : a;
    };
    double sweep = reduce(a1) - reduce(a0);
    const bool ccw = arc.orientation() == CGAL::COUNTERCLOCKWISE;
    if (ccw) {
        if (sweep < 0.0)
            sweep += 2.0 * kPi;
    } else {
        sweep = sweep > 0.0 ? 2.0 * kPi - sweep : -sweep;
    }
    if (sweep < 1e-15)
        return;
    const int n = std::max(1, int(std::ceil(sweep / kArcStep)));
    for (int i = 1; i < n; ++i) {
        const double step = sweep * double(i) / double(n);
        const double angle = ccw ? a0 + step : a0 - step;
        out.emplace_back(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    }
}

template <class Curves>
Polyline to_polyline(const Curves& boundary)
{
    Polyline out;
    for (auto c = boundary.curves_begin(); c != boundary.curves_end(); ++c) {
        out.push_back(to_vector(c->source()));
        if (c->is_circular())
            sample_arc(*c, out);
    }
    return out;
}

// Net number of ring edges running along a halfedge's direction (against it counts -1).
int along_count(const Arrangement::Halfedge& h, const std::vector<std::array<KPoint, 2>>& edges,
                const std::vector<CGAL::Bbox_2>& boxes)
{
    const KPoint p = rational(h.source()->point());
    const KPoint q = rational(h.target()->point());
    const KPoint mid = CGAL::midpoint(p, q);
    const CGAL::Bbox_2 at = mid.bbox();
    int count = 0;
    for (size_t i = 0; i < edges.size(); ++i) {
        if (!CGAL::do_overlap(boxes[i], at))
            continue;
        const KPoint& a = edges[i][0];
        const KPoint& b = edges[i][1];
        if (!CGAL::collinear(a, b, mid) || !CGAL::collinear_are_ordered_along_line(a, mid, b))
            continue;
        count += CGAL::sign((b - a) * (q - p)) > 0 ? 1 : -1;
    }
    return count;
}

// A ring that touches itself at a vertex, cut there into simple loops; loops of fewer than three
// points enclose nothing and go.
void split_at_repeats(const std::vector<KPoint>& ring, std::vector<Polygon>& loops)
{
    auto less = [](const KPoint& a, const KPoint& b) { return CGAL::compare_xy(a, b) == CGAL::SMALLER; };
    std::map<KPoint, size_t, decltype(less)> at(less);
    std::vector<KPoint> stack;
    for (const KPoint& p : ring) {
        const auto seen = at.find(p);
        if (seen == at.end()) {
            at.emplace(p, stack.size());
            stack.push_back(p);
            continue;
        }
        const size_t first = seen->second;
        if (stack.size() - first >= 3)
            loops.emplace_back(stack.begin() + long(first), stack.end());
        for (size_t i = first + 1; i < stack.size(); ++i)
            at.erase(stack[i]);
        stack.resize(first + 1);
    }
    if (stack.size() >= 3)
        loops.emplace_back(stack.begin(), stack.end());
}

// The region a ring winds around a non-zero number of times, as the outer rings of its pieces:
// the ring's segments cut each other in an exact arrangement, every face gets its winding
// number (one more on the left of an edge than on its right, per ring edge along it), edges
// between faces that are both wound or both not go, and the outer boundary of every wound face
// that is left, cut where it touches itself, gives the pieces (counter-clockwise). Empty when
// the ring encloses nothing.
std::vector<Polygon> repair_non_zero(const Polygon& ring)
{
    std::vector<std::array<KPoint, 2>> edges;
    std::vector<CGAL::Bbox_2> boxes;
    std::vector<Traits::Curve_2> curves;
    for (auto e = ring.edges_begin(); e != ring.edges_end(); ++e) {
        if (e->source() == e->target())
            continue;
        edges.push_back({e->source(), e->target()});
        boxes.push_back(e->bbox());
        curves.emplace_back(*e);
    }
    Polygon_set set;
    Arrangement& arr = set.arrangement();
    CGAL::insert(arr, curves.begin(), curves.end());

    std::unordered_map<const void*, int> along;
    for (auto e = arr.edges_begin(); e != arr.edges_end(); ++e) {
        const int count = along_count(*e, edges, boxes);
        along[&*e] = count;
        along[&*e->twin()] = -count;
    }
    std::unordered_map<const void*, int> winding;
    std::deque<Arrangement::Face_handle> queue{arr.unbounded_face()};
    winding[&*arr.unbounded_face()] = 0;
    auto visit = [&](Arrangement::Ccb_halfedge_circulator first, int w) {
        Arrangement::Ccb_halfedge_circulator h = first;
        do {
            const Arrangement::Face_handle other = h->twin()->face();
            if (winding.emplace(&*other, w - along[&*h]).second)
                queue.push_back(other);
        } while (++h != first);
    };
    while (!queue.empty()) {
        const Arrangement::Face_handle f = queue.front();
        queue.pop_front();
        const int w = winding[&*f];
        f->set_contained(w != 0);
        if (!f->is_unbounded())
            visit(f->outer_ccb(), w);
        for (auto hole = f->inner_ccbs_begin(); hole != f->inner_ccbs_end(); ++hole)
            visit(*hole, w);
    }
    std::vector<Arrangement::Halfedge_handle> redundant;
    for (auto e = arr.edges_begin(); e != arr.edges_end(); ++e)
        if (e->face()->contained() == e->twin()->face()->contained())
            redundant.push_back(e);
    for (const Arrangement::Halfedge_handle& e : redundant)
        arr.remove_edge(e);

    std::vector<Polygon> pieces;
    for (auto f = arr.faces_begin(); f != arr.faces_end(); ++f) {
        if (f->is_unbounded() || !f->contained())
            continue;
        std::vector<KPoint> boundary;
        Arrangement::Ccb_halfedge_circulator h = f->outer_ccb();
        const Arrangement::Ccb_halfedge_circulator first = h;
        do {
            boundary.push_back(rational(h->source()->point()));
        } while (++h != first);
        split_at_repeats(boundary, pieces);
    }
    return pieces;
}

// The inset comes out clockwise (it is traced as the holes of an offset); the set takes
// counter-clockwise polygons only.
void make_counterclockwise(Arc_polygon& p)
{
    const CGAL::Gps_traits_adaptor<Traits> traits;
    if (p.size() > 0 && traits.orientation_2_object()(p.curves_begin(), p.curves_end()) == CGAL::CLOCKWISE)
        p.reverse_orientation();
}

bool encloses_area(const Polygon& ring)
{
    return ring.size() >= 3 && ring.is_simple();
}

} // namespace

struct line2d_inset::Impl
{
    Polyline m_outer_points;
    std::vector<Polyline> m_hole_points;
    double m_distance = 0.0;
    Polygon m_outer_polygon;
    std::vector<Polygon> m_hole_polygons;
    std::list<Arc_polygon_with_holes> m_result;
    std::vector<Polyline> m_result_outers;
    std::vector<std::vector<Polyline>> m_result_holes;

    void convert();
    void repair();
    void inset();
    void extract();
};

void line2d_inset::Impl::convert()
{
    m_outer_polygon.clear();
    for (const Eigen::Vector2d& p : m_outer_points)
        m_outer_polygon.push_back(KPoint(p.x(), p.y()));
    m_hole_polygons.assign(m_hole_points.size(), Polygon());
    for (size_t h = 0; h < m_hole_points.size(); ++h)
        for (auto p = m_hole_points[h].rbegin(); p != m_hole_points[h].rend(); ++p)
            m_hole_polygons[h].push_back(KPoint(p->x(), p->y()));
}

// A ring that encloses nothing under the repair stays as it was.
void line2d_inset::Impl::repair()
{
    if (!m_outer_polygon.is_empty() && !m_outer_polygon.is_simple()) {
        const std::vector<Polygon> pieces = repair_non_zero(m_outer_polygon);
        if (!pieces.empty())
            m_outer_polygon = pieces.front();
    }
    std::vector<Polygon> holes;
    for (const Polygon& hole : m_hole_polygons) {
        if (hole.is_empty() || hole.is_simple()) {
            holes.push_back(hole);
            continue;
        }
        const std::vector<Polygon> pieces = repair_non_zero(hole);
        if (pieces.empty())
            holes.push_back(hole);
        holes.insert(holes.end(), pieces.begin(), pieces.end());
    }
    m_hole_polygons = std::move(holes);
}

void line2d_inset::Impl::inset()
{
    std::printf("apply_sequences\n");
    std::printf("m_outer_polygon is %s\n", m_outer_polygon.is_empty() || m_outer_polygon.is_simple() ? "simple" : "not simple");
    std::fflush(stdout);

    const FT r(m_distance);
    Polygon_set set;
    // The offsets take simple rings only; a ring that encloses nothing adds or removes nothing.
    if (encloses_area(m_outer_polygon)) {
        std::list<Arc_polygon> insets;
        CGAL::approximated_inset_2(m_outer_polygon, r, kEps, std::back_inserter(insets));
        for (Arc_polygon& p : insets) {
            make_counterclockwise(p);
            set.join(p);
        }
    }
    std::vector<Arc_polygon_with_holes> grown;
    for (const Polygon& hole : m_hole_polygons)
        if (encloses_area(hole))
            grown.push_back(CGAL::approximated_offset_2(hole, r, kEps));
    for (const Arc_polygon_with_holes& g : grown)
        set.difference(g);
    m_result.clear();
    set.polygons_with_holes(std::back_inserter(m_result));
}

void line2d_inset::Impl::extract()
{
    m_result_outers.clear();
    m_result_holes.clear();
    for (const Arc_polygon_with_holes& pwh : m_result) {
        m_result_outers.push_back(to_polyline(pwh.outer_boundary()));
        std::vector<Polyline> holes;
        for (auto h = pwh.holes_begin(); h != pwh.holes_end(); ++h)
            holes.push_back(to_polyline(*h));
        m_result_holes.push_back(std::move(holes));
    }
}

line2d_inset::line2d_inset() : impl(new Impl()) {}

line2d_inset::~line2d_inset()
{
    delete impl;
}

void line2d_inset::set_data(const Polyline& outer, const std::vector<Polyline>& holes, double distance)
{
    impl->m_outer_points = outer;
    impl->m_hole_points = holes;
    impl->m_distance = std::abs(distance);
}

bool line2d_inset::apply_inset()
{
    if (impl->m_outer_points.empty() || impl->m_distance == 0.0)
        return false;
    // Exact numbers cannot hold infinities or NaN.
    if (!std::isfinite(impl->m_distance))
        return false;
    for (const Eigen::Vector2d& p : impl->m_outer_points)
        if (!p.allFinite())
            return false;
    for (const Polyline& hole : impl->m_hole_points)
        for (const Eigen::Vector2d& p : hole)
            if (!p.allFinite())
                return false;
    try {
        impl->convert();
        impl->repair();
        impl->inset();
        impl->extract();
    } catch (const std::exception&) {
        impl->m_result.clear();
        impl->m_result_outers.clear();
        impl->m_result_holes.clear();
        return false;
    }
    return true;
}

void line2d_inset::get_data(std::vector<Polyline>& outers, std::vector<std::vector<Polyline>>& holes)
{
    outers = impl->m_result_outers;
    holes = impl->m_result_holes;
}

} // namespace bv
