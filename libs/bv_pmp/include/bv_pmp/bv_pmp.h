#pragma once

// Mesh repair library: common mesh operations (plane clip, convex hull, booleans,
// oriented box, soup welding), hole filling and minimum-weight hole triangulation, labels
// on parts and the sharp-triangle filter.

#include "bv_core/bv_core.h"

#include <Eigen/Core>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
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

namespace CGAL {
template <class R_> class Vector_3;
} // namespace CGAL

namespace bv {

namespace common {

// Cuts mesh by the plane a*x + b*y + c*z + d = 0 (four floats at plane). Each output gets its
// side, capped where mesh is closed; an output whose side holds nothing is emptied.
// False, outputs untouched, when the plane has no direction or is not finite, or when CGAL cannot
// clip the mesh (degenerate faces, edges of three or more faces, self-intersections).
BV_PMP_API bool clip(const xMesh& mesh, const float* plane, xMesh& positive_part, xMesh& negative_part);

// False, hull untouched, when mesh has fewer than four points, a point that is not finite, or
// points that span no volume.
BV_PMP_API bool convex_hull(const xMesh& mesh, xMesh& hull);

// Booleans of closed solids; a becomes the result. False, with a unchanged, when an input is not
// a clean solid (closed, bounding a volume, without degenerate faces or self-intersections), the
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

// Detects the holes of a Surface_mesh by its border cycles and closes them without new vertices,
// refinement or fairing: CGAL's Delaunay hole triangulation for borders of up to 120 edges;
// longer ones, whose best triangulation would take cubic time, by a constrained Delaunay
// triangulation seen along their mean normal when the border shows no fold there, else by
// clipping ears.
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
    // missing point, are skipped. The refused ones stay the caller's: no filling adds one of
    // their edges or covers a border edge they have. A mesh built by an earlier call is released.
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

// ---------------------------------------------------------------------------------------------
// Self-intersection removal and automatic repair.
// ---------------------------------------------------------------------------------------------

// Replaces a possibly self-intersecting mesh by the boundary of the solid it bounds. Shells are
// turned to bound positive volume (walls of cavities negative), the surface is cut exactly along
// its self-intersections, and a face stays only where the winding number changes across it
// between positive and not. Overlaps, inner sheets, pockets and the walls between touching
// solids go; shells apart from each other all stay.
class BV_PMP_API self_union
{
public:
    self_union() = default;
    self_union(const self_union&) = default;
    self_union(self_union&&) = default;
    self_union& operator=(const self_union&) = default;
    self_union& operator=(self_union&&) = default;
    ~self_union() = default;

    // m must outlive the following calls.
    void set_ori_mesh(xMesh& m) { mesh = &m; }
    // False, with the mesh unchanged, when the cuts do not settle or the boundary found is open
    // or empty where the surface was closed. Shells that cancel out entirely (a body and an
    // inside-out copy of it) leave an empty mesh.
    bool apply();

private:
    xMesh* mesh = nullptr;
};

// Refines a triangle soup along its self-intersections and keeps the outer surface grown from
// its largest manifold piece, turning added faces to agree with the face that reached them.
class BV_PMP_API resolve_self_intersections
{
public:
    // Defined where the CGAL point type is complete.
    resolve_self_intersections();
    resolve_self_intersections(const resolve_self_intersections&);
    resolve_self_intersections& operator=(const resolve_self_intersections&);
    ~resolve_self_intersections();

    void set_points_and_tris(const std::vector<Point_3>& points, const std::vector<std::array<size_t, 3>>& tris);
    void set_verbose(bool on) { verbose = on; }
    // False, with nothing cleaned, when the cuts do not settle.
    bool apply();
    void get_cleaned_points_and_tris(std::vector<Point_3>& points, std::vector<std::array<size_t, 3>>& tris) const;
    // With verbose, also writes the result as a binary STL file to debug_path.
    std::unique_ptr<Surface_mesh> get_cleaned_mesh(const std::string& debug_path);

protected:
    bool triangulate_intersections();
    void collect_connections();
    void collect_vf_connections();
    void collect_ff_connections();
    int collect_components();
    std::vector<int> search_component(int seed, int label);
    void find_truth_c_label();
    void collect_truth_region_infos();
    std::vector<int> expand_truth_region(std::vector<int>& seeds);
    void test_reverse_conn_data(int a, int edge, int b);
    int the_edge(int i, int j);
    void extract_component_data(int label, std::vector<Point_3>& points, std::vector<std::array<size_t, 3>>& tris);
    std::vector<int> final_faces_segmentation();
    // Faces with a corner on a non-manifold edge.
    std::vector<int> remove_bad_faces(const std::vector<Point_3>& points, const std::vector<std::array<size_t, 3>>& tris);

    bool verbose = false;
    std::vector<Point_3> soup_points;
    std::vector<std::array<size_t, 3>> soup_triangles;
    std::vector<int> face_labels;
    std::vector<std::vector<size_t>> vertex_faces;
    std::vector<std::array<std::vector<size_t>, 3>> edge_faces;
    std::vector<std::array<int, 3>> edge_neighbour;
    std::vector<std::vector<int>> components;
    int truth_label = -1;
    std::vector<int> flipped;
    std::vector<Point_3> cleaned_points;
    std::vector<std::array<size_t, 3>> cleaned_triangles;
};

// Repairs one xMesh in place. Every step leaves the mesh compact (no deleted elements).
class BV_PMP_API xmesh_fix
{
public:
    // Why auto_fix gave the mesh back: what its result would still have been, or why it stopped.
    enum class fix_failure { none, no_mesh, open, non_manifold, self_intersecting, inward, emptied, error, degenerate };

    // What a successful auto_fix took away or joined, for the caller to tell the user. Volumes
    // are in mesh units cubed.
    struct fix_report
    {
        size_t removed_fragments = 0; // loose open pieces, small beside the mesh
        size_t removed_faces = 0;     // their faces
        size_t merged_shells = 0;     // closed shells that went into others (overlapping or inside)
        double merged_volume = 0.0;   // volume they shared with the others
        size_t filled_cavities = 0;   // cavities that became material
        double filled_volume = 0.0;
        size_t turned_shells = 0;     // closed shells turned inside out (to bound a solid or a cavity)
        size_t kept_cavities = 0;     // cavities the result holds
        // On a refusal: the given mesh's edges of one face and of more than two faces, and those
        // the repair's last result still had.
        size_t open_edges = 0;
        size_t non_manifold_edges = 0;
        size_t open_edges_left = 0;
        size_t non_manifold_edges_left = 0;
    };

    xmesh_fix();
    xmesh_fix(const xmesh_fix&);
    xmesh_fix(xmesh_fix&&);
    xmesh_fix& operator=(const xmesh_fix&);
    xmesh_fix& operator=(xmesh_fix&&);
    ~xmesh_fix();

    // m must outlive every later call.
    void set_ori_xmesh(xMesh& m) { mesh = &m; }
    // True only when the result is a solid: closed, every edge of two faces running against
    // each other, free of self-intersections and of degenerate faces, each shell turned to bound
    // its solid. Otherwise false, the mesh as it was given, and the reason in failure: a defect
    // the given mesh has (open, non-manifold or self-intersecting edges, in that order, when the
    // result's own defect is none of its), with the edge counts in report. With
    // every switch off nothing is asked and the mesh stays as it is.
    // Sizes are judged against the mesh's own: its small parts are loose open pieces under a
    // thousandth of its area and a tenth of its size (small_part_size is not read; a closed piece
    // is never small), and
    // cracks narrower than a hundred-thousandth of it (T-junctions, flat facets) are closed.
    // Border corners that close (or within two float steps of the coordinates as given) are one
    // point: a soup whose triangles each have corners of their own is welded first. The steps
    // run about the part's own centre, so that no distance depends on where the part sits.
    // The offset and the cell are in mesh units; the offset is at least a few float steps of
    // the mesh's coordinates, so that split copies stay apart. What went or was joined is in
    // report.
    bool auto_fix(bool remove_small_parts, int small_part_size, bool close_holes, int small_hole_limit,
                  bool fix_non_manifold, float non_manifold_offset, bool fix_self_intersections, bool decimate,
                  float cell_size);
    // Removes every face component of at most n faces.
    bool remove_small_parts(int n);
    // Closes cracks, then fills every hole whatever its size. Where bodies touch at a corner
    // only, the corner is split first (copies moved twice the crack width into their bodies),
    // so that the faces there are taken and the holes beside them close.
    bool close_small_holes(int size);
    bool fix_non_manifold(float offset);
    bool fix_self_intersections_v2();
    bool fix_self_intersections();
    // Does nothing unless cell is finite and greater than 0.
    bool clustering_decimation(float cell);

    xMesh* mesh = nullptr;
    std::vector<Point_3> soup_points;
    std::vector<std::array<size_t, 3>> soup_triangles;
    fix_failure failure = fix_failure::none;
    fix_report report;

private:
    // auto_fix where the mesh lies; border corners closer than weld_floor (or the crack width)
    // are welded first.
    bool fix_here(bool remove_small_parts_on, bool close_holes, bool fix_non_manifold_on, float non_manifold_offset,
                  bool fix_self_intersections_on, bool decimate, float cell_size, double weld_floor);
    // auto_fix's small-part step: loose open pieces, small beside the mesh, go.
    bool remove_fragments();
    // On a refusal, with the given mesh back: its edge counts in report, and a failure it has.
    void explain_refusal();
    // close_small_holes with the split copies moved by corner_offset (0: twice the crack width).
    bool mend_holes(float corner_offset);
    // A split copy's move, and whether a border edge joins the copy to another copy.
    struct Split_move
    {
        Eigen::Vector3f to;
        Eigen::Vector3f from;
        bool border;
    };
    // While fix_here runs: each move of a split copy.
    std::vector<Split_move>* split_log = nullptr;
};


// ---------------------------------------------------------------------------------------------
// Labels on parts and the sharp-triangle filter.
// ---------------------------------------------------------------------------------------------

// Puts a flat, open label mesh onto a part: its border is projected along a direction onto the
// part, the label becomes a solid standing out of the surface (raised, depth > 0) or reaching
// into it (engraved), and the solid is united with or subtracted from the part.
// Calling order: set_ori_mesh, one cal_3d_font_mesh, apply_labeling. In between, the part lacks
// the region that receives the label (the listed faces, or all of them), and the label must
// stay alive. A failed cal_3d_font_mesh after the region was taken leaves the part without it.
class BV_PMP_API mesh_labeling
{
public:
    using Vector_3 = CGAL::Vector_3<CGAL::Epick>;

    mesh_labeling();
    mesh_labeling(mesh_labeling&& other) noexcept;
    mesh_labeling& operator=(mesh_labeling&& other) noexcept;
    mesh_labeling(const mesh_labeling&) = delete;
    mesh_labeling& operator=(const mesh_labeling&) = delete;
    ~mesh_labeling();

    // The part must stay alive until apply_labeling returns.
    void set_ori_mesh(TriMesh& part);
    // Replaces label by the label solid. False when no part is set, the region is empty or not
    // valid (an index out of range, repeated or of a deleted face), dir has no length, or a
    // label vertex is not on a border loop whose ray hits the region; the label then stays as
    // it was.
    bool cal_3d_font_mesh(Surface_mesh& label, const Vector_3& dir, float depth,
                          const std::vector<unsigned int>& face_ids);
    // Casts against the side the label faces: the negated mean of its face normals.
    bool cal_3d_font_mesh(Surface_mesh& label, float depth);
    // Merges the solid into the region and the region back into the part, welding the seam.
    // When the boolean fails or leaves nothing, the region goes back unchanged and the result
    // is false. A solid is merged once.
    bool apply_labeling();
    // region becomes its union with the solid (raised) or region minus the solid (engraved);
    // false, region unchanged, when the boolean fails or its result has no face.
    bool process_sub_mesh(Surface_mesh& region);

private:
    struct Region;

    void give_region_back(const Surface_mesh& region);

    int mode = 0;
    std::unique_ptr<Region> region;
    TriMesh* ori_mesh = nullptr;
    Surface_mesh* font_mesh = nullptr;
    bool ready = false;
};


// Removes thin triangles on creases of a TriMesh in place. A face is sharp when a corner lies
// closer than the length to the line of its opposite edge and the surface turns by more than
// the angle across one of its edges. A cap (the corner's foot in the middle of the edge) is
// resolved by moving the corner halfway to the edge and flipping the edge; a needle (the foot
// near an end) by collapsing its short edge. A cap on a border edge is left as it is, so the
// surface never opens.
class BV_PMP_API filter_sharp_triangles_v2
{
public:
    filter_sharp_triangles_v2();
    filter_sharp_triangles_v2(const filter_sharp_triangles_v2&) = delete;
    filter_sharp_triangles_v2& operator=(const filter_sharp_triangles_v2&) = delete;
    ~filter_sharp_triangles_v2();

    // Cleans the mesh (welds equal points, drops degenerate faces and unused vertices, compacts).
    // The mesh must stay alive while the filter is used and have no deleted face when given.
    void set_mesh_data(TriMesh& mesh);
    // Without this call nothing is sharp.
    void set_filter_params(double length, double angle_degrees);
    void set_iter_num(int n);
    // Indices of the sharp faces, in face order.
    void detect_sharp_triangles(std::vector<int>& out);
    bool apply_resolve_sharp_triangles();

protected:
    // The steps of one pass: prepare (flags, normals, adjacency), then after a detection the cap
    // flips or the needle collapses, then the rebuild that applies them and compacts the mesh.
    void prepare();
    void pass_caps();
    void pass_needles();
    void rebuild();

private:
    struct Impl;
    Impl* impl;
};

} // namespace bv
