// Hole detection by border cycles and hole closing: CGAL's hole triangulation, in bounded time.
#include "bv_pmp/bv_pmp.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <boost/iterator/function_output_iterator.hpp>

#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <iterator>

namespace PMP = CGAL::Polygon_mesh_processing;

namespace bv {

namespace {

// Border lengths up to which holes get CGAL's search for the best triangulation.
const size_t dynamic_programme_limit = 120;

double squared_length(const Point_3& a, const Point_3& b)
{
    return CGAL::squared_distance(a, b);
}

// The corners of the hole left of border, in the order the border runs.
std::vector<CGAL::SM_Vertex_index> hole_loop(const Surface_mesh& sm, CGAL::SM_Halfedge_index border)
{
    std::vector<CGAL::SM_Vertex_index> loop;
    for (CGAL::SM_Halfedge_index h : CGAL::halfedges_around_face(border, sm))
        loop.push_back(sm.source(h));
    return loop;
}

// Area vector of a closed loop (Newell): the normal of the surface that would span it, facing
// the side the loop turns counter-clockwise around.
CGAL::Epick::Vector_3 loop_normal(const Surface_mesh& sm, const std::vector<CGAL::SM_Vertex_index>& loop)
{
    CGAL::Epick::Vector_3 normal(0, 0, 0);
    for (size_t k = 0; k < loop.size(); ++k) {
        const Point_3& p = sm.point(loop[k]);
        const Point_3& q = sm.point(loop[(k + 1) % loop.size()]);
        normal = normal + CGAL::Epick::Vector_3((p.y() - q.y()) * (p.z() + q.z()), (p.z() - q.z()) * (p.x() + q.x()),
                                                (p.x() - q.x()) * (p.y() + q.y()));
    }
    return normal;
}

using Flat_vb = CGAL::Triangulation_vertex_base_with_info_2<size_t, CGAL::Epick>;
using Flat_fb = CGAL::Constrained_triangulation_face_base_2<CGAL::Epick>;
using Flat_tds = CGAL::Triangulation_data_structure_2<Flat_vb, Flat_fb>;
using Flat_cdt = CGAL::Constrained_Delaunay_triangulation_2<CGAL::Epick, Flat_tds, CGAL::No_constraint_intersection_tag>;

// Closes the hole left of border by a constrained Delaunay triangulation of its corners seen
// along the hole's own mean normal, when they are seen without folds: no two border edges cross
// or touch there. Long borders of scans are closed this way in O(n log n) with well-shaped
// triangles; CGAL's own planar option judges the plane by a normal averaged with arbitrary signs
// and refuses holes that lie flat. False, mesh unchanged, when the border folds, repeats a corner
// or a new edge would double an edge the mesh has.
bool fill_flat(Surface_mesh& sm, CGAL::SM_Halfedge_index border)
{
    const std::vector<CGAL::SM_Vertex_index> loop = hole_loop(sm, border);
    const size_t n = loop.size();
    const CGAL::Epick::Vector_3 normal = loop_normal(sm, loop);
    const double length = std::sqrt(normal.squared_length());
    if (n < 3 || !(length > 0.0) || !std::isfinite(length))
        return false;
    // A right-handed frame u, v, normal: the loop turns counter-clockwise in (u, v).
    const CGAL::Epick::Vector_3 nz = normal / length;
    const CGAL::Epick::Vector_3 seed = std::fabs(nz.x()) < 0.6 ? CGAL::Epick::Vector_3(1, 0, 0) : CGAL::Epick::Vector_3(0, 1, 0);
    CGAL::Epick::Vector_3 u = CGAL::cross_product(seed, nz);
    u = u / std::sqrt(u.squared_length());
    const CGAL::Epick::Vector_3 v = CGAL::cross_product(nz, u);

    Flat_cdt cdt;
    std::vector<Flat_cdt::Vertex_handle> handles(n);
    try {
        for (size_t k = 0; k < n; ++k) {
            const CGAL::Epick::Vector_3 d = sm.point(loop[k]) - CGAL::ORIGIN;
            handles[k] = cdt.insert(CGAL::Epick::Point_2(d * u, d * v));
            handles[k]->info() = k;
        }
        if (cdt.number_of_vertices() != n || cdt.dimension() != 2)
            return false;
        for (size_t k = 0; k < n; ++k)
            cdt.insert_constraint(handles[k], handles[(k + 1) % n]);
    } catch (...) {
        return false;
    }
    if (cdt.number_of_vertices() != n)
        return false;

    // Outside: reached from the infinite faces without crossing the border.
    std::map<Flat_cdt::Face_handle, bool> outside;
    std::vector<Flat_cdt::Face_handle> stack{cdt.infinite_face()};
    outside[cdt.infinite_face()] = true;
    while (!stack.empty()) {
        const Flat_cdt::Face_handle f = stack.back();
        stack.pop_back();
        for (int e = 0; e < 3; ++e) {
            const Flat_cdt::Face_handle g = f->neighbor(e);
            if (cdt.is_constrained(Flat_cdt::Edge(f, e)) || outside.count(g) != 0)
                continue;
            outside[g] = true;
            stack.push_back(g);
        }
    }
    std::vector<Flat_cdt::Face_handle> inside;
    for (Flat_cdt::Finite_faces_iterator f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        if (outside.count(f) == 0)
            inside.push_back(f);
    if (inside.size() != n - 2)
        return false;
    // The border runs the way the loop does; a loop turning clockwise in the plane has folded.
    double area = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const Flat_cdt::Point& p = handles[k]->point();
        const Flat_cdt::Point& q = handles[(k + 1) % n]->point();
        area += p.x() * q.y() - q.x() * p.y();
    }
    if (!(area > 0.0))
        return false;
    const auto corner = [&](Flat_cdt::Face_handle f, int k) { return loop[f->vertex(k)->info()]; };
    std::map<Flat_cdt::Face_handle, size_t> index;
    for (size_t t = 0; t < inside.size(); ++t) {
        index[inside[t]] = t;
        for (int e = 0; e < 3; ++e)
            if (!cdt.is_constrained(Flat_cdt::Edge(inside[t], e)) &&
                CGAL::halfedge(corner(inside[t], (e + 1) % 3), corner(inside[t], (e + 2) % 3), sm).second)
                return false;
    }

    // Ears first: a triangle goes in once at most one of its inner neighbours is still out, so
    // that each new face meets the open border along two edges, as add_face expects.
    std::vector<int> waiting(inside.size(), 0);
    std::vector<size_t> ready;
    for (size_t t = 0; t < inside.size(); ++t) {
        for (int e = 0; e < 3; ++e)
            if (!cdt.is_constrained(Flat_cdt::Edge(inside[t], e)))
                ++waiting[t];
        if (waiting[t] <= 1)
            ready.push_back(t);
    }
    std::vector<char> added(inside.size(), 0);
    while (!ready.empty()) {
        const size_t t = ready.back();
        ready.pop_back();
        if (added[t])
            continue;
        added[t] = 1;
        const Flat_cdt::Face_handle f = inside[t];
        if (sm.add_face(corner(f, 0), corner(f, 1), corner(f, 2)) == Surface_mesh::null_face())
            return true;
        for (int e = 0; e < 3; ++e) {
            if (cdt.is_constrained(Flat_cdt::Edge(f, e)))
                continue;
            const size_t g = index.at(f->neighbor(e));
            if (!added[g] && --waiting[g] <= 1)
                ready.push_back(g);
        }
    }
    return true;
}

// Closes the hole left of border by cutting off ears, the one with the shortest new edge first,
// never adding an edge the mesh already has: n - 2 triangles in O(n^2) steps for any border.
// A hole that runs out of such ears stays partly open.
void clip_ears(Surface_mesh& sm, CGAL::SM_Halfedge_index border)
{
    std::vector<CGAL::SM_Vertex_index> loop = hole_loop(sm, border);
    // Ears that turn against the hole's mean normal fold over it; they go last.
    const CGAL::Epick::Vector_3 normal = loop_normal(sm, loop);
    while (loop.size() >= 3) {
        const size_t n = loop.size();
        size_t best = n;
        double best_cost = std::numeric_limits<double>::infinity();
        for (size_t k = 0; k < n && n > 3; ++k) {
            const CGAL::SM_Vertex_index a = loop[(k + n - 1) % n];
            const CGAL::SM_Vertex_index b = loop[k];
            const CGAL::SM_Vertex_index c = loop[(k + 1) % n];
            if (a == c || CGAL::halfedge(a, c, sm).second)
                continue;
            const Point_3& pa = sm.point(a);
            const Point_3& pb = sm.point(b);
            const Point_3& pc = sm.point(c);
            double cost = squared_length(pa, pc);
            if (CGAL::scalar_product(CGAL::cross_product(pb - pa, pc - pb), normal) < 0.0)
                cost *= 16.0;
            if (cost < best_cost) {
                best_cost = cost;
                best = k;
            }
        }
        if (n == 3)
            best = 1;
        if (best == n)
            return;
        const CGAL::SM_Vertex_index a = loop[(best + n - 1) % n];
        const CGAL::SM_Vertex_index b = loop[best];
        const CGAL::SM_Vertex_index c = loop[(best + 1) % n];
        // The border runs a -> b -> c, so the new face takes those half-edges as they run.
        if (sm.add_face(a, b, c) == Surface_mesh::null_face())
            return;
        loop.erase(loop.begin() + std::ptrdiff_t(best));
    }
}

} // namespace

struct hole_fill::Impl
{
    bool owns_mesh = false;
    Surface_mesh* target_mesh = nullptr;
    std::vector<CGAL::SM_Halfedge_index> border_halfedges;
    std::vector<int32_t> filled;

    void release()
    {
        if (owns_mesh)
            delete target_mesh;
        owns_mesh = false;
        target_mesh = nullptr;
        border_halfedges.clear();
        filled.clear();
    }
};

hole_fill::hole_fill() : impl(new Impl)
{
}

hole_fill::~hole_fill()
{
    impl->release();
    delete impl;
}

void hole_fill::set_data(Surface_mesh& mesh)
{
    impl->release();
    impl->target_mesh = &mesh;
}

void hole_fill::set_data(const std::vector<Point_3>& points, const std::vector<std::array<size_t, 3>>& triangles)
{
    impl->release();
    auto* sm = new Surface_mesh;
    sm->reserve(Surface_mesh::size_type(points.size()), Surface_mesh::size_type(3 * triangles.size()),
                Surface_mesh::size_type(triangles.size()));
    for (const Point_3& p : points)
        sm->add_vertex(p);
    for (const std::array<size_t, 3>& t : triangles) {
        // add_face itself refuses repeated vertices and faces that would break manifoldness.
        if (t[0] >= points.size() || t[1] >= points.size() || t[2] >= points.size())
            continue;
        sm->add_face(CGAL::SM_Vertex_index(Surface_mesh::size_type(t[0])),
                     CGAL::SM_Vertex_index(Surface_mesh::size_type(t[1])),
                     CGAL::SM_Vertex_index(Surface_mesh::size_type(t[2])));
    }
    impl->target_mesh = sm;
    impl->owns_mesh = true;
}

int hole_fill::hole_detect(std::vector<std::vector<CGAL::SM_Vertex_index>>& holes)
{
    holes.clear();
    impl->border_halfedges.clear();
    impl->filled.clear();
    if (impl->target_mesh == nullptr)
        return 0;
    Surface_mesh& sm = *impl->target_mesh;
    PMP::extract_boundary_cycles(sm, std::back_inserter(impl->border_halfedges));
    holes.resize(impl->border_halfedges.size());
    for (size_t i = 0; i < impl->border_halfedges.size(); ++i)
        collect_hole_vertices(sm, impl->border_halfedges[i], holes[i]);
    impl->filled.assign(impl->border_halfedges.size(), 0);
    return int(impl->border_halfedges.size());
}

void hole_fill::fill_hole(int i)
{
    if (i < 0 || size_t(i) >= impl->filled.size() || impl->filled[size_t(i)] != 0)
        return;
    impl->filled[size_t(i)] = 1;
    Surface_mesh& sm = *impl->target_mesh;
    const CGAL::SM_Halfedge_index border = impl->border_halfedges[size_t(i)];
    if (!sm.is_valid(border) || !sm.is_border(border))
        return;
    size_t size = 0;
    for (CGAL::SM_Halfedge_index h : CGAL::halfedges_around_face(border, sm)) {
        const Point_3& p = sm.point(sm.target(h));
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()))
            return;
        ++size;
    }
    try {
        if (size <= dynamic_programme_limit) {
            PMP::triangulate_hole(sm, border, CGAL::Emptyset_iterator(),
                                  CGAL::parameters::use_delaunay_triangulation(true)
                                      .use_2d_constrained_delaunay_triangulation(false));
            return;
        }
        // The search over triangulations grows with the cube of the border length: large holes
        // seen without folds along their mean normal get a constrained Delaunay triangulation,
        // then CGAL's planar one is tried, and the rest are closed by clipping ears.
        if (fill_flat(sm, border))
            return;
        size_t added = 0;
        PMP::triangulate_hole(sm, border, boost::make_function_output_iterator([&](CGAL::SM_Face_index) { ++added; }),
                              CGAL::parameters::use_delaunay_triangulation(false)
                                  .use_2d_constrained_delaunay_triangulation(true)
                                  .do_not_use_cubic_algorithm(true));
        if (added == 0)
            clip_ears(sm, border);
    } catch (...) {
        // The hole stays open; it is marked tried all the same.
    }
}

void hole_fill::fill_holes()
{
    for (size_t i = 0; i < impl->filled.size(); ++i)
        fill_hole(int(i));
}

Surface_mesh* hole_fill::get_current_mesh()
{
    return impl->target_mesh;
}

} // namespace bv
