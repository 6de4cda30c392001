#pragma once

// Mesh facade library: a caller's own mesh type reaches the mesh libraries through the
// exchange record API_Mesh_3D; also the 2D constrained Delaunay triangulator and 2D hull.

#include "bv_core/bv_core.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#if defined(_WIN32)
#  if defined(BV_MIX_BUILDING)
#    define BV_MIX_API __declspec(dllexport)
#  else
#    define BV_MIX_API __declspec(dllimport)
#  endif
#else
#  define BV_MIX_API __attribute__((visibility("default")))
#endif

// ---------------------------------------------------------------------------------------------
// Facade classes over API_Mesh_3D. Each object reads the caller's mesh into a copy of its own
// and writes results back through the record's resize callback and setters. The caller's mesh
// and callbacks must outlive the object. Objects cannot be copied or moved.
//
// Threads: a record's get_vertex, get_face, set_vertex and set_face are called from several of
// the libraries' worker threads at once, each index once per read or write, never two calls for
// one index at the same time. They must be safe to run concurrently for distinct indices: each
// may touch only its own element, and anything they share (counters, caches, a growing
// container) needs a lock or an atomic. resize_mesh is called once per write, on the thread that
// called the facade, before any setter. Every getter of a read and every setter of a write has
// returned when the facade call that made them returns.
// ---------------------------------------------------------------------------------------------

namespace bv {

class BV_MIX_API mesh_fix
{
public:
    struct AutoFix_Parameters
    {
        bool remove_small_parts = false;
        int32_t small_part_size = 0;
        bool close_holes = false;
        int32_t small_hole_size = 0;
        bool fix_non_manifold = false;
        float non_manifold_offset = 0.f;
        bool fix_self_intersections = false;
        bool decimate = false;
        float cell_size = 0.f;
    };

    // Keeps the record and reads the mesh; an unreadable record leaves the work mesh empty.
    explicit mesh_fix(API_Mesh_3D mesh);
    ~mesh_fix();
    mesh_fix(const mesh_fix&) = delete;
    mesh_fix& operator=(const mesh_fix&) = delete;

    // Why auto_fix wrote nothing back: what its result would still have been (open, an edge of
    // more than two faces, self-intersecting, shells turned inward, nothing left, faces of no
    // area), no mesh to repair, a step that broke down, or the write-back refused.
    enum class AutoFix_Failure : int32_t {
        none, no_mesh, open, non_manifold, self_intersecting, inward, emptied, error, not_written, degenerate
    };

    // What a repair that was written back took away or joined. Volumes in mesh units cubed.
    struct AutoFix_Report
    {
        uint32_t removed_fragments = 0; // loose open pieces, small beside the part
        uint32_t removed_faces = 0;     // their faces
        uint32_t merged_shells = 0;     // closed shells that went into others (overlapping or inside)
        double merged_volume = 0.0;     // volume they shared with the others
        uint32_t filled_cavities = 0;   // cavities that became material
        double filled_volume = 0.0;
        uint32_t turned_shells = 0;     // closed shells turned inside out (to bound a solid or a cavity)
        uint32_t kept_cavities = 0;     // cavities the result holds
        // On a refusal: the part's edges of one face and of more than two faces, and those the
        // repair's last result still had.
        uint32_t open_edges = 0;
        uint32_t non_manifold_edges = 0;
        uint32_t open_edges_left = 0;
        uint32_t non_manifold_edges_left = 0;
    };

    // Runs the switched-on repair steps, then writes the mesh back. True only when the result is
    // a closed, outward solid whose edges each join two faces and which does not intersect
    // itself; false, nothing written, otherwise (the mesh is as it was), and failure() says why.
    // With every switch off the mesh is written back as it is.
    bool auto_fix(const AutoFix_Parameters& params);
    AutoFix_Failure failure() const;
    // Of the last auto_fix that succeeded; empty otherwise.
    AutoFix_Report report() const;
    void set_debug_path(const std::string& path);

private:
    struct impl;
    impl* d;
};

class BV_MIX_API mesh_label
{
public:
    mesh_label();
    ~mesh_label();
    mesh_label(const mesh_label&) = delete;
    mesh_label& operator=(const mesh_label&) = delete;

    void set_debug_output(const std::string& partPath, const std::string& labelPath);
    void set_ori_mesh_data(API_Mesh_3D part);
    // Turns the label mesh into a solid of the given depth on the part along dir and writes
    // it back through label.
    bool get_3d_font_mesh(API_Mesh_3D label, const float dir[3], float depth);
    // Merges the label solid into the part and writes the part back.
    bool apply_labeling();

private:
    struct impl;
    impl* d;
};

class BV_MIX_API mesh_offset
{
public:
    mesh_offset();
    ~mesh_offset();
    mesh_offset(const mesh_offset&) = delete;
    mesh_offset& operator=(const mesh_offset&) = delete;

    // Why apply wrote nothing back: no mesh; an offset or resolution that is not a finite
    // number; triangles that do not turn one way; no grid of that resolution; an inward offset
    // that leaves nothing of a closed mesh (empty), or more than a negligible part of it thinner
    // than the grid holds (unresolved: resolution_used names a grid that takes it; a negligible part is left out); a surface that would not close; the write-back
    // refused; an outward offset of a closed mesh narrower than a cell of the finest grid the
    // engine may use (too_fine; the diagnostic line names the grid it would take); a grid
    // that would take more memory than the machine has free (too_large; the diagnostic line
    // gives both figures and the finest grid that fits).
    enum class Offset_Failure : int32_t { none, no_mesh, bad_value, not_oriented, no_grid, empty, unresolved, not_closed, not_written, too_fine, too_large };

    void set_debug_output(const std::string& path);
    void set_ori_mesh_data(API_Mesh_3D mesh);
    // The offset surface at |offset| behind the mesh (in front of it for a negative offset) on
    // resolution cells per axis, written back. False, nothing written, otherwise; failure()
    // says why and the diagnostic line names it.
    bool apply(float offset, float resolution);
    Offset_Failure failure() const;
    // Cells per side of the grid the last apply used (an outward offset of a closed mesh is
    // sampled on cells no wider than the offset); after too_fine the grid it would take, after
    // unresolved the grid that would resolve the thin part, 0 when no grid the engine makes does;
    // after too_large the finest grid that fits, 0 when none does.
    int resolution_used() const;
    // The bytes the grid may take instead of what the machine has free (0: the machine's).
    void set_memory_limit(uint64_t bytes);

private:
    struct impl;
    impl* d;
};

class BV_MIX_API filter_sharp_triangles
{
public:
    filter_sharp_triangles();
    ~filter_sharp_triangles();
    filter_sharp_triangles(const filter_sharp_triangles&) = delete;
    filter_sharp_triangles& operator=(const filter_sharp_triangles&) = delete;

    void set_ori_mesh_data(API_Mesh_3D mesh);
    void set_filter_params(double length, double angleDeg);
    bool apply_resolve_sharp_triangles();

private:
    struct impl;
    impl* d;
};

class BV_MIX_API ray_intersect
{
public:
    ray_intersect();
    ~ray_intersect();
    ray_intersect(const ray_intersect&) = delete;
    ray_intersect& operator=(const ray_intersect&) = delete;

    // Builds the ray scene from the record's mesh; the record is not kept.
    void set_ori_mesh_data(API_Mesh_3D mesh);
    // Nearest hit of org + t*dir, t >= 0; false (hit untouched) on a miss. Thread-safe.
    bool ray_shooting(const float org[3], const float dir[3], float hit[3]) const;

private:
    struct impl;
    impl* d;
};

// One-call operations: input records are read, output records written.
namespace common {

// above: the closed part where a x + b y + c z + d > 0; below: the other side.
BV_MIX_API bool clip(const API_Mesh_3D& in, const float plane[4], API_Mesh_3D& above, API_Mesh_3D& below);
BV_MIX_API bool convex_hull(const API_Mesh_3D& in, API_Mesh_3D& out);
BV_MIX_API bool mesh_union(API_Mesh_3D& a, const API_Mesh_3D& b);
BV_MIX_API bool mesh_difference(API_Mesh_3D& a, const API_Mesh_3D& b);
BV_MIX_API bool mesh_intersection(API_Mesh_3D& a, const API_Mesh_3D& b);
// Eight corners of the oriented bounding box.
BV_MIX_API bool obb(const API_Mesh_3D& in, std::vector<std::array<float, 3>>& corners);
// n floats, three x, y, z corners per triangle; writes the welded indexed mesh. xyz is no
// longer read once out's resize_mesh runs, so the caller may release the soup there.
BV_MIX_API bool remove_duplicated_v(const float* xyz, uint32_t n, API_Mesh_3D& out);
// The same for triangles stride bytes apart from first, each nine floats in the host's byte
// order at any alignment (a binary STL's facets past their normals).
BV_MIX_API bool remove_duplicated_v(const char* first, size_t stride, uint32_t triangles, API_Mesh_3D& out);
// Starts the threads of the parallel loops, so that a large call soon after (a weld) finds them
// running instead of starting them on its way; returns once they all run, or after a few
// milliseconds. Meant for a thread of its own beside other work.
BV_MIX_API void start_loop_threads();

} // namespace common
} // namespace bv

// ---------------------------------------------------------------------------------------------
// 2D constrained Delaunay triangulation of nested rings, and the 2D convex hull.
// ---------------------------------------------------------------------------------------------

namespace bvk {

namespace impl {
class Triangulation_CGAL_;
}

// Rings are closed polygonal constraints; a region inside an odd number of rings is filled.
// One object takes either integer or float rings, never both.
class BV_MIX_API CgalDelaunay
{
public:
    CgalDelaunay();
    ~CgalDelaunay();
    CgalDelaunay(const CgalDelaunay&) = delete;
    CgalDelaunay& operator=(const CgalDelaunay&) = delete;

    // Each pointer addresses one point (x, y); false after rings of the other kind.
    bool addPoly(const std::vector<const int*>& ring);
    bool addPoly(const std::vector<const float*>& ring);

    // Appends per filled triangle its corners counter-clockwise as x, y (truncated toward zero),
    // each followed with withFlags by 1 when the triangle across the opposite edge is also
    // filled, else 0. False for float rings or when out stays empty.
    bool triangulate(std::vector<int>& out, bool withFlags);
    // Appends per filled triangle its corners as x, y. False for integer rings or empty out.
    bool triangulate(std::vector<float>& out);

private:
    impl::Triangulation_CGAL_* cdt;
    int32_t kind; // 0 none yet, 1 float rings, 2 integer rings
};

} // namespace bvk

// out := indices into points of the hull's extreme points, counter-clockwise from the
// lexicographically smallest point.
BV_MIX_API void gf_cgalConvexHull2d(std::vector<int>& out, const std::vector<const int*>& points);
