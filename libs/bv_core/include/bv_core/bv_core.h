#pragma once

// Core mesh library: the indexed mesh shared by the mesh libraries, its adjacency,
// compaction and welding, non-manifold breaking, queries and region append.

#include <Eigen/Core>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#if defined(_WIN32)
#  if defined(BV_CORE_BUILDING)
#    define BV_CORE_API __declspec(dllexport)
#  else
#    define BV_CORE_API __declspec(dllimport)
#  endif
#else
#  define BV_CORE_API __attribute__((visibility("default")))
#endif

namespace bv {

// Indexed triangle mesh with delete flags and on-demand adjacency tables.
// Deleted elements keep their index until garbage_collection compacts the arrays.
class BV_CORE_API xMesh
{
public:
    using Face = Eigen::Matrix<size_t, 3, 1>;
    // (face, corner): a corner of a face, or the half-edge that starts there.
    using CornerRef = std::array<size_t, 2>;
    using FaceRefs = std::array<CornerRef, 3>;

    static const size_t INVALID = ~size_t(0);

    xMesh();
    xMesh(const xMesh& other);
    xMesh(xMesh&& other);
    ~xMesh();
    xMesh& operator=(const xMesh& other);
    xMesh& operator=(xMesh&& other);

    static bool is_valid(size_t id) { return id != INVALID; }

    // Sizing and content.
    size_t num_v() const { return points.size(); }
    size_t num_f() const { return faces.size(); }
    bool empty() const { return points.empty() || faces.empty(); }
    void clear();
    void resize(size_t nv, size_t nf);
    void add_data(const std::vector<Eigen::Vector3f>& pts, const std::vector<Face>& fcs);
    void move_in(std::vector<Eigen::Vector3f>& pts, std::vector<Face>& fcs);
    void move_out(std::vector<Eigen::Vector3f>& pts, std::vector<Face>& fcs);
    void require_more_capacity();

    // Delete flags; delete_v needs the vertex-face lists.
    void delete_f(size_t f) { f_flags[f] = 1; }
    void delete_v(size_t v);
    bool is_delete_f(size_t f) const { return f_flags[f] != 0; }
    bool is_delete_v(size_t v) const { return v_flags[v] != 0; }

    // Element access, unchecked.
    Eigen::Vector3f& point(size_t v) { return points[v]; }
    const Eigen::Vector3f& point(size_t v) const { return points[v]; }
    size_t& fv(size_t f, size_t k) { return faces[f][k]; }
    const size_t& fv(size_t f, size_t k) const { return faces[f][k]; }
    size_t& fv_next(size_t f, size_t k) { return faces[f][(k + 1) % 3]; }
    const size_t& fv_next(size_t f, size_t k) const { return faces[f][(k + 1) % 3]; }
    size_t& fv_prior(size_t f, size_t k) { return faces[f][(k + 2) % 3]; }
    const size_t& fv_prior(size_t f, size_t k) const { return faces[f][(k + 2) % 3]; }
    size_t& ff(size_t f, size_t k) { return ff_links[f][k][0]; }
    const size_t& ff(size_t f, size_t k) const { return ff_links[f][k][0]; }
    size_t& ff_heid(size_t f, size_t k) { return ff_links[f][k][1]; }
    const size_t& ff_heid(size_t f, size_t k) const { return ff_links[f][k][1]; }
    size_t& vf(size_t v) { return vf_heads[v][0]; }
    const size_t& vf(size_t v) const { return vf_heads[v][0]; }
    size_t& vf_vid(size_t v) { return vf_heads[v][1]; }
    const size_t& vf_vid(size_t v) const { return vf_heads[v][1]; }
    size_t& vf(size_t f, size_t k) { return vf_links[f][k][0]; }
    const size_t& vf(size_t f, size_t k) const { return vf_links[f][k][0]; }
    size_t& vf_vid(size_t f, size_t k) { return vf_links[f][k][1]; }
    const size_t& vf_vid(size_t f, size_t k) const { return vf_links[f][k][1]; }
    const size_t& next_border_v(size_t v) const { return faces[vf(v)][(vf_vid(v) + 1) % 3]; }

    // Predicates.
    bool has_topology() const { return topology_built; }
    bool is_manifold() const { return manifold_flag; }
    bool is_border_he(size_t f, size_t k) const { return ff(f, k) == f; }
    bool is_manifold_he(size_t f, size_t k) const { return ff(ff(f, k), ff_heid(f, k)) == f; }
    bool is_border_v(size_t v) const { return vf(v) != INVALID && ff(vf(v), vf_vid(v)) == vf(v); }
    bool is_isolated_v(size_t v) const { return vf(v) == INVALID; }

    // Adjacency. The default form orders fans of non-manifold edges and puts
    // each vertex's border corner first in its list.
    void build_topology();
    void build_topology(bool order_fans, std::vector<std::array<bool, 3>>& same_dir,
                        std::vector<std::array<float, 3>>& fan_angles, bool border_first);
    // Marks (per face and corner): 1 doubled face across the edge, 2 orientations disagree.
    bool check_manifold_ff(std::vector<std::array<int, 3>>& marks, bool cut);

    // Removes deleted, unreferenced and degenerate elements and welds equal points.
    bool garbage_collection(std::vector<size_t>& vmap, std::vector<size_t>& fmap);
    bool garbage_collection();

    // Counts the fans of every vertex; with split, gives each extra fan its own vertex.
    void analysis_non_manifolds(std::vector<int>& fans, std::vector<size_t>& parents, bool split);

    std::vector<Eigen::Vector3f> points;
    std::vector<int32_t> v_flags;
    std::vector<Face> faces;
    std::vector<int32_t> f_flags;
    bool topology_built = false;
    bool manifold_flag = false;
    std::vector<FaceRefs> ff_links;
    std::vector<CornerRef> vf_heads;
    std::vector<FaceRefs> vf_links;

private:
    void build_ff_topology(bool order_fans, std::vector<std::array<bool, 3>>& same_dir,
                           std::vector<std::array<float, 3>>& fan_angles);
    void build_vf_topology(size_t first_face, size_t end_face, bool reset);
    void shuffle_vf_list(size_t v);
    void compact_vf_list(size_t v);
};

// Cuts doubled and orientation-disagreeing edges, splits vertices with several fans
// and moves every copy by offset into its own fan; moved marks the displaced vertices.
BV_CORE_API void breaking_non_manifold(xMesh& mesh, std::vector<int>& moved, float offset);

// Receives a face and one of its corners and appends the neighbours it accepts.
using GrowFn = std::function<void(size_t, size_t, std::vector<size_t>&)>;

BV_CORE_API void get_ff_ring(int rings, const GrowFn& grow, std::vector<size_t>& faces,
                             std::vector<std::array<size_t, 2>>& ranges);
BV_CORE_API void get_ff_ring(const xMesh& mesh, int rings, std::vector<size_t>& faces,
                             std::vector<std::array<size_t, 2>>& ranges);
BV_CORE_API void get_ff_components(const xMesh& mesh, const GrowFn& grow, std::vector<int>& labels,
                                   std::vector<std::vector<size_t>>& components);
BV_CORE_API void get_ff_components(const xMesh& mesh, std::vector<std::vector<size_t>>& components);
BV_CORE_API void collect_hole_vs(const xMesh& mesh, size_t v, std::vector<size_t>& loop);
BV_CORE_API void collect_holes_vs(const xMesh& mesh, std::vector<std::vector<size_t>>& holes);

BV_CORE_API float compute_tri_area(const Eigen::Vector3f& a, const Eigen::Vector3f& b,
                                   const Eigen::Vector3f& c);
BV_CORE_API Eigen::Vector3f compute_tri_normal(const Eigen::Vector3f& a, const Eigen::Vector3f& b,
                                               const Eigen::Vector3f& c);
BV_CORE_API float compute_f_area(const xMesh& mesh, size_t f);
BV_CORE_API Eigen::Vector3f compute_f_normal(const xMesh& mesh, size_t f);

// Appends the listed faces of source and exactly the vertices they use to target.
BV_CORE_API void append_region_to_target(const xMesh& source, const std::vector<size_t>& region,
                                         xMesh& target);
BV_CORE_API void combine_meshes(xMesh& target, const xMesh& source);

} // namespace bv
