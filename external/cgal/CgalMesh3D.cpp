// The geometry wrapper's mesh: conversion, repair, decimation, remeshing, hull and box.
#include "external/cgal/CgalMeshImpl.h"

#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Polygon_mesh_processing/repair.h>
#include <CGAL/Polygon_mesh_processing/repair_degeneracies.h>
#include <CGAL/Polygon_mesh_processing/stitch_borders.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Bounded_normal_change_filter.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Count_ratio_stop_predicate.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>
#include <CGAL/boost/graph/helpers.h>
#include <CGAL/convex_hull_3.h>
#include <CGAL/optimal_bounding_box.h>

#include <array>
#include <cmath>
#include <exception>
#include <unordered_map>

namespace PMP = CGAL::Polygon_mesh_processing;
namespace SMS = CGAL::Surface_mesh_simplification;
using bvk::cgal_mesh::Point3;
using bvk::cgal_mesh::SurfaceMesh;
using bvk::cgal_mesh::reportFailure;

namespace {

// Past this many triangles a remesh would exhaust memory rather than finish.
constexpr double kMaxRemeshFaces = 5e7;

// Seed of the oriented box search.
constexpr unsigned kOptimalBoxSeed = 1;

bool finitePoint(const float* p)
{
    return p && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Runs step on a copy of mesh and keeps the copy only when the step finished: a CGAL failure
// half way leaves the caller's mesh as it was.
template <typename Step>
bool onCopy(SurfaceMesh& mesh, const char* operation, Step step)
{
    try {
        SurfaceMesh work = mesh;
        if (!step(work))
            return false;
        work.collect_garbage();
        mesh = std::move(work);
        return true;
    } catch (const std::exception& e) {
        reportFailure(operation, e.what());
    } catch (...) {
        reportFailure(operation, "unknown exception");
    }
    return false;
}

} // namespace

namespace bvk {

CgalMesh3D::CgalMesh3D() : d(std::make_unique<Impl>()) {}

CgalMesh3D::~CgalMesh3D() = default;

void CgalMesh3D::clear()
{
    d->mesh.clear();
}

bool CgalMesh3D::empty() const
{
    return d->mesh.number_of_faces() == 0;
}

void CgalMesh3D::swap(CgalMesh3D& other) noexcept
{
    d.swap(other.d);
}

bool CgalMesh3D::create(const std::vector<const float*>& vertices, const std::vector<const unsigned*>& faces)
{
    d->mesh.clear();
    std::vector<Point3> points;
    points.reserve(vertices.size());
    for (const float* p : vertices) {
        if (!finitePoint(p))
            return false;
        points.emplace_back(p[0], p[1], p[2]);
    }
    std::vector<std::vector<std::size_t>> polygons;
    polygons.reserve(faces.size());
    for (const unsigned* f : faces) {
        if (!f || f[0] >= points.size() || f[1] >= points.size() || f[2] >= points.size())
            return false;
        // A face through a vertex twice is no polygon to the mesh.
        if (f[0] == f[1] || f[1] == f[2] || f[2] == f[0])
            continue;
        polygons.push_back({f[0], f[1], f[2]});
    }
    if (polygons.empty())
        return false;
    try {
        // Edges of more than two faces and pinched vertices cannot live in a halfedge mesh:
        // the soup orientation splits them apart by duplicating their points.
        if (!PMP::is_polygon_soup_a_polygon_mesh(polygons))
            PMP::orient_polygon_soup(points, polygons);
        PMP::polygon_soup_to_polygon_mesh(points, polygons, d->mesh);
    } catch (const std::exception& e) {
        reportFailure("create", e.what());
        d->mesh.clear();
        return false;
    } catch (...) {
        reportFailure("create", "unknown exception");
        d->mesh.clear();
        return false;
    }
    return !empty();
}

bool CgalMesh3D::output(std::vector<float>& xyz, std::vector<unsigned>& indices) const
{
    xyz.clear();
    indices.clear();
    const SurfaceMesh& m = d->mesh;
    if (m.number_of_faces() == 0)
        return false;
    // Removed elements leave holes in the index range: number the live vertices densely.
    std::vector<unsigned> number(m.num_vertices(), 0);
    xyz.reserve(3 * m.number_of_vertices());
    unsigned next = 0;
    for (SurfaceMesh::Vertex_index v : m.vertices()) {
        const Point3& p = m.point(v);
        xyz.push_back(float(p.x()));
        xyz.push_back(float(p.y()));
        xyz.push_back(float(p.z()));
        number[v.idx()] = next++;
    }
    indices.reserve(3 * m.number_of_faces());
    for (SurfaceMesh::Face_index f : m.faces()) {
        size_t corners = 0;
        for (SurfaceMesh::Vertex_index v : CGAL::vertices_around_face(m.halfedge(f), m)) {
            indices.push_back(number[v.idx()]);
            ++corners;
        }
        if (corners != 3) {
            xyz.clear();
            indices.clear();
            return false;
        }
    }
    return true;
}

bool CgalMesh3D::removeInvalid()
{
    return onCopy(d->mesh, "removeInvalid", [](SurfaceMesh& m) {
        // Isolated vertices first: the degeneracy repair wants a valid halfedge graph, and a
        // vertex without a halfedge is not one.
        PMP::remove_isolated_vertices(m);
        PMP::remove_degenerate_faces(m);
        PMP::stitch_borders(m);
        PMP::remove_isolated_vertices(m);
        return true;
    });
}

bool CgalMesh3D::simplify(double ratio, bool keepFacing)
{
    if (!(ratio > 0.0 && ratio < 1.0) || empty())
        return false;
    return onCopy(d->mesh, "simplify", [ratio, keepFacing](SurfaceMesh& m) {
        if (!CGAL::is_triangle_mesh(m))
            return false;
        SMS::Count_ratio_stop_predicate<SurfaceMesh> stop(ratio);
        if (keepFacing)
            SMS::edge_collapse(m, stop, CGAL::parameters::filter(SMS::Bounded_normal_change_filter<>()));
        else
            SMS::edge_collapse(m, stop);
        return true;
    });
}

bool CgalMesh3D::isotropicRemesh(double targetEdgeLength)
{
    if (!(targetEdgeLength > 0.0) || !std::isfinite(targetEdgeLength) || empty())
        return false;
    return onCopy(d->mesh, "isotropicRemesh", [targetEdgeLength](SurfaceMesh& m) {
        if (!CGAL::is_triangle_mesh(m))
            return false;
        // An equilateral triangle of edge t covers sqrt(3)/4 t^2.
        const double faceArea = std::sqrt(3.0) / 4.0 * targetEdgeLength * targetEdgeLength;
        if (PMP::area(m) / faceArea > kMaxRemeshFaces)
            return false;
        PMP::isotropic_remeshing(faces(m), targetEdgeLength, m, CGAL::parameters::number_of_iterations(3));
        return true;
    });
}

bool CgalMesh3D::convexHull(const std::vector<const float*>& points)
{
    std::vector<Point3> cloud;
    cloud.reserve(points.size());
    for (const float* p : points) {
        if (!finitePoint(p))
            return false;
        cloud.emplace_back(p[0], p[1], p[2]);
    }
    if (cloud.size() < 4)
        return false;
    try {
        SurfaceMesh hull;
        CGAL::convex_hull_3(cloud.begin(), cloud.end(), hull);
        // Coplanar or collinear points give a flat polygon or less: no solid.
        if (hull.number_of_faces() < 4 || !CGAL::is_closed(hull))
            return false;
        d->mesh = std::move(hull);
        return true;
    } catch (const std::exception& e) {
        reportFailure("convexHull", e.what());
    } catch (...) {
        reportFailure("convexHull", "unknown exception");
    }
    return false;
}

bool CgalMesh3D::optimalBox(std::vector<float>& out, bool useHull)
{
    out.clear();
    if (d->mesh.number_of_vertices() == 0)
        return false;
    std::array<Point3, 8> box;
    try {
        // CGAL's default generator is seeded from the clock and kept per thread: a fixed seed
        // gives one box per mesh, whichever thread asks and whenever.
        CGAL::oriented_bounding_box(d->mesh, box,
                                    CGAL::parameters::use_convex_hull(useHull).random_seed(kOptimalBoxSeed));
    } catch (const std::exception& e) {
        reportFailure("optimalBox", e.what());
        return false;
    } catch (...) {
        reportFailure("optimalBox", "unknown exception");
        return false;
    }
    // CGAL lists the bottom face around, then the top face starting above corner 3; reorder
    // so that bits 0, 1 and 2 of a corner's number pick the three edge directions.
    static const int kFromCgal[8] = {0, 1, 3, 2, 5, 6, 4, 7};
    out.reserve(24);
    for (int i : kFromCgal) {
        out.push_back(float(box[size_t(i)].x()));
        out.push_back(float(box[size_t(i)].y()));
        out.push_back(float(box[size_t(i)].z()));
    }
    return true;
}

} // namespace bvk
