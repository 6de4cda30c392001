/*
 * Triangulates nested rings, keeping the triangles inside an odd number of them, and computes 2D
 * convex hulls as point indices. Rings go into one constrained Delaunay triangulation as points
 * and constrained edges, and no face is classified until triangulate is called. That call labels
 * the faces with nesting levels by flooding inward from the unbounded face, then hands the corners
 * of odd-level faces to a callback that converts them to int or float. The hull function shares
 * only the kernel and point type with this.
 */
#include "bv_mix/bv_mix.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/convex_hull_2.h>
#include <CGAL/Convex_hull_traits_adapter_2.h>
#include <CGAL/property_map.h>

#include <deque>
#include <list>

namespace bvk::impl {

struct FaceInfo_CGAL_
{
    // -1 means not reached yet; mark_domain restores it before each labelling.
    int32_t nesting_level = -1;
};

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_2<Kernel>;
using FbInfo = CGAL::Triangulation_face_base_with_info_2<FaceInfo_CGAL_, Kernel>;
using Fb = CGAL::Constrained_triangulation_face_base_2<Kernel, FbInfo>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
// Exact predicates accept crossing rings; crossing points are constructed in double.
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;

// A class of its own, because the header can forward-declare a class but not an alias of a
// template.
class Triangulation_CGAL_ : public Cdt
{
};

namespace {

using Face_handle = Cdt::Face_handle;
using Point = Cdt::Point;

bool in_domain(Face_handle f)
{
    // An unreached face counts as unfilled too, since -1 % 2 is -1 in C++.
    return f->info().nesting_level % 2 == 1;
}

// Floods from start across unconstrained edges; constrained edges met become borders.
void flood_level(const Cdt& cdt, Face_handle start, int32_t level, std::list<Cdt::Edge>& border)
{
    if (start->info().nesting_level != -1)
        return;
    std::deque<Face_handle> queue{start};
    while (!queue.empty()) {
        const Face_handle f = queue.front();
        queue.pop_front();
        // Two neighbours can queue the same face before it is labelled, so it is checked again on
        // leaving the queue.
        if (f->info().nesting_level != -1)
            continue;
        f->info().nesting_level = level;
        for (int i = 0; i < 3; ++i) {
            const Face_handle n = f->neighbor(i);
            if (n->info().nesting_level != -1)
                continue;
            if (cdt.is_constrained(Cdt::Edge(f, i)))
                border.emplace_back(f, i);
            else
                queue.push_back(n);
        }
    }
}

// Level 0 outside, one more across every ring: odd levels are inside.
void mark_domain(Cdt& cdt)
{
    // Levels from an earlier call would stop the flood, and rings may have been added since.
    for (Face_handle f : cdt.all_face_handles())
        f->info().nesting_level = -1;
    std::list<Cdt::Edge> border;
    flood_level(cdt, cdt.infinite_face(), 0, border);
    while (!border.empty()) {
        const Cdt::Edge e = border.front();
        border.pop_front();
        const Face_handle n = e.first->neighbor(e.second);
        // The far side may already have been reached another way round, and then keeps its level.
        // For a ring inside a ring the outside is 0, the band between them 1 and the inner region
        // 2, which makes it a hole.
        if (n->info().nesting_level == -1)
            flood_level(cdt, n, e.first->info().nesting_level + 1, border);
    }
}

// Visits every corner i of every filled face, faces in storage order.
template <class Fn> void for_each_filled_corner(Cdt& cdt, const Fn& fn)
{
    // Without three points off one line there are no triangles to visit.
    if (cdt.dimension() != 2)
        return;
    mark_domain(cdt);
    for (Face_handle f : cdt.finite_face_handles())
        if (in_domain(f))
            for (int i = 0; i < 3; ++i)
                fn(f, i, f->vertex(i)->point());
}

template <class T> void add_ring(Cdt& cdt, const std::vector<const T*>& ring)
{
    std::vector<Cdt::Vertex_handle> vs;
    vs.reserve(ring.size());
    for (const T* p : ring)
        vs.push_back(cdt.insert(Point(double(p[0]), double(p[1]))));
    // Repeated points give no edge of their own.
    for (size_t i = 0; vs.size() > 1 && i < vs.size(); ++i) {
        const auto a = vs[i];
        // The modulo closes the ring: of four points, the last joins the first. If the caller
        // repeats the first point at the end, insert returned the same vertex for both and the
        // closing edge is skipped.
        const auto b = vs[(i + 1) % vs.size()];
        if (a != b)
            cdt.insert_constraint(a, b);
    }
}

// The first ring fixes the kind of the object; rings of the other kind are refused.
template <class T>
bool add_ring_of_kind(Cdt& cdt, int32_t& kind, int32_t ring_kind, const std::vector<const T*>& ring)
{
    if (kind != 0 && kind != ring_kind)
        return false;
    kind = ring_kind;
    add_ring(cdt, ring);
    return true;
}

} // namespace
} // namespace bvk::impl

namespace bvk {

CgalDelaunay::CgalDelaunay() : cdt(new impl::Triangulation_CGAL_), kind(0) {}

CgalDelaunay::~CgalDelaunay()
{
    delete cdt;
}

bool CgalDelaunay::addPoly(const std::vector<const int*>& ring)
{
    return impl::add_ring_of_kind(*cdt, kind, 2, ring);
}

bool CgalDelaunay::addPoly(const std::vector<const float*>& ring)
{
    return impl::add_ring_of_kind(*cdt, kind, 1, ring);
}

bool CgalDelaunay::triangulate(std::vector<int>& out, bool withFlags)
{
    if (kind != 2)
        return false;
    impl::for_each_filled_corner(*cdt, [&](impl::Face_handle f, int i, const impl::Point& p) {
        out.push_back(static_cast<int>(p.x()));
        out.push_back(static_cast<int>(p.y()));
        // neighbor(i) lies across the edge opposite corner i. Beyond the hull it is an infinite
        // face of level 0, which gives 0.
        if (withFlags)
            out.push_back(impl::in_domain(f->neighbor(i)) ? 1 : 0);
    });
    return !out.empty();
}

bool CgalDelaunay::triangulate(std::vector<float>& out)
{
    if (kind != 1)
        return false;
    impl::for_each_filled_corner(*cdt, [&](impl::Face_handle, int, const impl::Point& p) {
        out.push_back(static_cast<float>(p.x()));
        out.push_back(static_cast<float>(p.y()));
    });
    return !out.empty();
}

} // namespace bvk

void gf_cgalConvexHull2d(std::vector<int>& out, const std::vector<const int*>& points)
{
    using Point = bvk::impl::Point;
    out.clear();
    std::vector<Point> pts;
    pts.reserve(points.size());
    for (const int* p : points)
        pts.emplace_back(double(p[0]), double(p[1]));
    std::vector<std::size_t> indices(pts.size());
    // The hull runs on positions and looks coordinates up through the traits, so its output is
    // already indices: (0,0), (4,0), (4,4), (0,4), (2,2) give 0, 1, 2, 3.
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = i;
    using Traits = CGAL::Convex_hull_traits_adapter_2<bvk::impl::Kernel, CGAL::Pointer_property_map<Point>::type>;
    std::vector<std::size_t> hull;
    CGAL::convex_hull_2(indices.begin(), indices.end(), std::back_inserter(hull),
                        Traits(CGAL::make_property_map(pts)));
    out.assign(hull.begin(), hull.end());
}
