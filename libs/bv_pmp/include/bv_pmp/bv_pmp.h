#pragma once

// Mesh repair library: common mesh operations (plane clip, convex hull, booleans,
// oriented box, soup welding), hole filling and minimum-weight hole triangulation.

#include "bv_core/bv_core.h"

#include <Eigen/Core>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(_WIN32)
#  if defined(BV_PMP_BUILDING)
#    define BV_PMP_API __declspec(dllexport)
#  else
#    define BV_PMP_API __declspec(dllimport)
#  endif
#else
#  define BV_PMP_API __attribute__((visibility("default")))
#endif

namespace bv {

namespace common {

// Cuts mesh by the plane a*x + b*y + c*z + d = 0 (four floats at plane). Each output gets its
// side, capped where mesh is closed; an output whose side holds nothing is emptied.
// False, outputs untouched, when the plane has no direction or is not finite.
BV_PMP_API bool clip(const xMesh& mesh, const float* plane, xMesh& positive_part, xMesh& negative_part);

// False, hull untouched, when mesh has fewer than four points or they span no volume.
BV_PMP_API bool convex_hull(const xMesh& mesh, xMesh& hull);

// Booleans of closed solids; a becomes the result. False, with a unchanged, when the
// result is empty or CGAL could not compute it.
BV_PMP_API bool mesh_union(xMesh& a, const xMesh& b);
BV_PMP_API bool mesh_difference(xMesh& a, const xMesh& b);
BV_PMP_API bool mesh_intersection(xMesh& a, const xMesh& b);

// Eight corners of the oriented bounding box of mesh's points, in Iso_cuboid_3 order.
// With fewer than four points the corners are those of their axis-aligned box (zeros without points).
BV_PMP_API bool obb(const xMesh& mesh, std::vector<std::array<float, 3>>& corners);

// mesh becomes the indexed mesh of the count / 9 triangles at xyz (nine floats each), with
// exactly equal corners merged and triangles that lose a corner removed.
BV_PMP_API bool remove_duplicated_v(const float* xyz, unsigned int count, xMesh& mesh);

// Kept for the interface; leaves mesh unchanged.
BV_PMP_API void mesh_cylinder(const Eigen::Vector3f& p0, const Eigen::Vector3f& p1, float r0, float r1,
                              xMesh& mesh);

} // namespace common

// Detects the holes of a Surface_mesh by its border cycles and closes them with CGAL's
// Delaunay hole triangulation (no new vertices, no refinement, no fairing).
class BV_PMP_API hole_fill
{
public:
    hole_fill();
    hole_fill(const hole_fill&) = delete;
    hole_fill& operator=(const hole_fill&) = delete;
    ~hole_fill();

    // Works on the caller's mesh in place; the caller keeps it alive.
    void set_data(Surface_mesh& mesh);
    // Builds an own mesh: vertex i holds point i; triangles add_face refuses, or that name a
    // missing point, are skipped. A mesh built by an earlier call is released.
    void set_data(const std::vector<Point_3>& points, const std::vector<std::array<size_t, 3>>& triangles);

    // One vertex list per hole, ordered by the lowest index among each hole's border half-edges.
    int hole_detect(std::vector<std::vector<CGAL::SM_Vertex_index>>& holes);
    // Tries hole i of the last detection once; later calls for it do nothing.
    void fill_hole(int i);
    void fill_holes();

    Surface_mesh* get_current_mesh();

private:
    struct Impl;
    Impl* impl;
};

// Minimum-weight triangulation of one border loop of an xMesh, without new vertices.
// Needs the mesh's adjacency with border-first vertex lists; the mesh is not changed.
class BV_PMP_API hole_triangulation
{
public:
    hole_triangulation();
    hole_triangulation(const hole_triangulation&);
    hole_triangulation(hole_triangulation&&);
    hole_triangulation& operator=(const hole_triangulation&);
    hole_triangulation& operator=(hole_triangulation&&);
    ~hole_triangulation();

    // The mesh and the loop vector must stay alive and unchanged until triangulate_hole returns.
    void set_hole_data(const xMesh& mesh, const std::vector<size_t>& loop);
    // Leaves no triangle when every triangulation would double an edge of the mesh, when the
    // mesh has no adjacency or when a loop vertex is not one of its vertices.
    void triangulate_hole();
    const std::vector<Eigen::Matrix<size_t, 3, 1>>& optimal_faces();

private:
    // Lexicographic: a refused triangle anywhere outweighs any area.
    struct Weight
    {
        float worst = 0.f;
        float total = 0.f;
    };

    Weight compute_weight(size_t a, size_t b, size_t c);
    bool joined_on_fan(size_t v, size_t w) const;

    const xMesh* loop_mesh = nullptr;
    const size_t* loop_ids = nullptr;
    size_t loop_size = 0;
    std::vector<Eigen::Matrix<size_t, 3, 1>> result_faces;
    std::vector<Weight> weights;
    std::vector<size_t> splits;
    std::vector<std::pair<size_t, size_t>> pending;
};

} // namespace bv
