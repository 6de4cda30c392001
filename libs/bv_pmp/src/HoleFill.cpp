// Hole detection by border cycles and hole closing: CGAL's hole triangulation, in bounded time.
#include "bv_pmp/bv_pmp.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>
#include <boost/iterator/function_output_iterator.hpp>

#include <cmath>
#include <exception>
#include <limits>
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

// Closes the hole left of border by cutting off ears, the one with the shortest new edge first,
// never adding an edge the mesh already has: n - 2 triangles in O(n^2) steps for any border.
// A hole that runs out of such ears stays partly open.
void clip_ears(Surface_mesh& sm, CGAL::SM_Halfedge_index border)
{
    std::vector<CGAL::SM_Vertex_index> loop;
    for (CGAL::SM_Halfedge_index h : CGAL::halfedges_around_face(border, sm))
        loop.push_back(sm.source(h));
    // Ears that turn against the hole's mean normal fold over it; they go last.
    CGAL::Epick::Vector_3 normal(0, 0, 0);
    for (size_t k = 0; k < loop.size(); ++k) {
        const Point_3& p = sm.point(loop[k]);
        const Point_3& q = sm.point(loop[(k + 1) % loop.size()]);
        normal = normal + CGAL::Epick::Vector_3((p.y() - q.y()) * (p.z() + q.z()), (p.z() - q.z()) * (p.x() + q.x()),
                                                (p.x() - q.x()) * (p.y() + q.y()));
    }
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
        // that lie flat enough get a constrained Delaunay triangulation in their plane, and the
        // rest are closed by clipping ears.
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
