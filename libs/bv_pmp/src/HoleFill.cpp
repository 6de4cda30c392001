// Hole detection by border cycles and hole closing by CGAL's hole triangulation.
#include "bv_pmp/bv_pmp.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>

#include <exception>
#include <iterator>

namespace PMP = CGAL::Polygon_mesh_processing;

namespace bv {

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
    try {
        PMP::triangulate_hole(*impl->target_mesh, impl->border_halfedges[size_t(i)], CGAL::Emptyset_iterator(),
                              CGAL::parameters::use_delaunay_triangulation(true)
                                  .use_2d_constrained_delaunay_triangulation(false));
    } catch (const std::exception&) {
        // The hole stays open; it is marked tried all the same.
    }
    impl->filled[size_t(i)] = 1;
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
