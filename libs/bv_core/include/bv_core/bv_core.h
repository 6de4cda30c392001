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

    // Removes deleted, unreferenced and degenerate elements and welds equal points; a welded
    // point keeps the coordinates of its lowest-numbered copy (-0 or +0).
    bool garbage_collection(std::vector<size_t>& vmap, std::vector<size_t>& fmap);
    bool garbage_collection();

    // Counts the fans of every vertex; with split, gives each extra fan its own vertex, appended
    // in the order of the vertices split.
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

// ---------------------------------------------------------------------------------------------
// Pointer-linked mesh, conversions among the mesh forms, STL files and ray tests.
// ---------------------------------------------------------------------------------------------

#include <Eigen/Geometry>
#include <embree3/rtcore.h>
#include <CGAL/Surface_mesh/Surface_mesh_fwd.h>

#include <string>

// Only references to these CGAL types cross the interface; callers include the full headers.
namespace CGAL {
class Epick;
template <class R_> class Point_3;
class SM_Vertex_index;
class SM_Halfedge_index;
class SM_Face_index;
} // namespace CGAL

// ---------------------------------------------------------------------------------------------
// Exchange record: a caller's own triangle mesh, reached through callbacks.
// ---------------------------------------------------------------------------------------------

struct API_Mesh_3D
{
    void* user_data = nullptr;
    uint32_t vertex_count = 0;
    uint32_t face_count = 0;
    std::array<float, 3> (*get_vertex)(void* user, uint32_t i) = nullptr;
    std::array<uint32_t, 3> (*get_face)(void* user, uint32_t i) = nullptr;
    bool (*resize_mesh)(void* user, uint32_t nv, uint32_t nf) = nullptr;
    void (*set_vertex)(const float* xyz, void* user, uint32_t i) = nullptr;
    void (*set_face)(const uint32_t* v, void* user, uint32_t i) = nullptr;
    uint64_t reserved = 0;
};

namespace bv {

using Point_3 = CGAL::Point_3<CGAL::Epick>;
using Surface_mesh = CGAL::Surface_mesh<Point_3>;

// ---------------------------------------------------------------------------------------------
// Pointer-linked triangle mesh. Elements are removed by their deleted flag and stay in their
// vector until compaction; vn and fn count the live ones.
// ---------------------------------------------------------------------------------------------

struct Face;

enum ElementFlag : int32_t { FLAG_DELETED = 0x1, FLAG_VISITED = 0x10, FLAG_SELECTED = 0x20 };

// Flag accessors over the element's own flags member; adds no data.
template <class Element>
struct FlagAccess
{
    int32_t& Flags() { return self().flags; }
    int32_t Flags() const { return self().flags; }
    bool IsD() const { return self().flags & FLAG_DELETED; }
    void SetD() { self().flags |= FLAG_DELETED; }
    void ClearD() { self().flags &= ~FLAG_DELETED; }
    bool IsV() const { return self().flags & FLAG_VISITED; }
    void SetV() { self().flags |= FLAG_VISITED; }
    void ClearV() { self().flags &= ~FLAG_VISITED; }
    bool IsS() const { return self().flags & FLAG_SELECTED; }
    void SetS() { self().flags |= FLAG_SELECTED; }
    void ClearS() { self().flags &= ~FLAG_SELECTED; }

private:
    Element& self() { return static_cast<Element&>(*this); }
    const Element& self() const { return static_cast<const Element&>(*this); }
};

struct BV_CORE_API Vertex : FlagAccess<Vertex>
{
    Eigen::Vector3f p{0.f, 0.f, 0.f};
    Eigen::Vector3f n{0.f, 0.f, 0.f};
    int32_t flags = 0;
    std::array<unsigned char, 4> color{{255, 255, 255, 255}};
    Face* vf_face = nullptr;
    int vf_index = -1;

    Eigen::Vector3f& P() { return p; }
    const Eigen::Vector3f& P() const { return p; }
    Eigen::Vector3f& N() { return n; }
    const Eigen::Vector3f& N() const { return n; }
    std::array<unsigned char, 4>& C() { return color; }
    const std::array<unsigned char, 4>& C() const { return color; }
    Face*& VFp() { return vf_face; }
    Face* VFp() const { return vf_face; }
    int& VFi() { return vf_index; }
    int VFi() const { return vf_index; }
};

struct BV_CORE_API Face : FlagAccess<Face>
{
    std::array<Vertex*, 3> v{{nullptr, nullptr, nullptr}};
    Eigen::Vector3f n{0.f, 0.f, 0.f};
    int32_t flags = 0;
    std::array<Face*, 3> ff_face{{nullptr, nullptr, nullptr}};
    std::array<int8_t, 3> ff_index{{-1, -1, -1}};
    std::array<Face*, 3> vf_face{{nullptr, nullptr, nullptr}};
    std::array<int8_t, 3> vf_index{{-1, -1, -1}};

    Vertex*& V(int k) { return v[k]; }
    Vertex* V(int k) const { return v[k]; }
    Eigen::Vector3f& P(int k) { return v[k]->p; }
    const Eigen::Vector3f& P(int k) const { return v[k]->p; }
    Eigen::Vector3f& N() { return n; }
    const Eigen::Vector3f& N() const { return n; }
    Face*& FFp(int k) { return ff_face[k]; }
    Face* FFp(int k) const { return ff_face[k]; }
    int8_t& FFi(int k) { return ff_index[k]; }
    int8_t FFi(int k) const { return ff_index[k]; }
    Face*& VFp(int k) { return vf_face[k]; }
    Face* VFp(int k) const { return vf_face[k]; }
    int8_t& VFi(int k) { return vf_index[k]; }
    int8_t VFi(int k) const { return vf_index[k]; }
};

class BV_CORE_API TriMesh
{
public:
    std::vector<Vertex> vert;
    std::vector<Face> face;
    int vn = 0;
    int fn = 0;
    Eigen::AlignedBox3f bbox; // set by tri::update_bounding_box

    TriMesh() = default;
    // Faces hold pointers into vert and face: a copy would point into its source.
    TriMesh(const TriMesh&) = delete;
    TriMesh& operator=(const TriMesh&) = delete;
    TriMesh(TriMesh&&) = default;
    TriMesh& operator=(TriMesh&&) = default;
    virtual ~TriMesh();

    void Clear();
};

// Element storage of a TriMesh; pointers into the mesh are kept valid across reallocation.
namespace tri {
// Appends n default elements and returns the index of the first; vn or fn grows by n.
BV_CORE_API size_t add_vertices(TriMesh& m, size_t n);
BV_CORE_API size_t add_faces(TriMesh& m, size_t n);
// Drops deleted elements and remaps every pointer; links to dropped elements become null.
BV_CORE_API void compact_vertex_vector(TriMesh& m);
BV_CORE_API void compact_face_vector(TriMesh& m);
// Flags deleted every live vertex that no live face uses; returns how many.
BV_CORE_API int remove_unreferenced_vertex(TriMesh& m);
// Resets every vertex-face list and pushes the corners of every live face.
BV_CORE_API void update_topology_vertex_face(TriMesh& m);
// Gives every vertex with more than one face fan a new vertex for the fan of its first face,
// moved by move_threshold times the mean offset of that fan's barycentres. Needs face-face links.
BV_CORE_API int split_non_manifold_vertex(TriMesh& m, float move_threshold);
BV_CORE_API void compact_every_vector(TriMesh& m);
// Links the edges of every live face, whatever its position; fans in no defined order.
BV_CORE_API void update_topology_face_face(TriMesh& m);

// Sets bbox to the box of the live vertices (empty without one) and returns it.
BV_CORE_API Eigen::AlignedBox3f update_bounding_box(TriMesh& m);
// Unnormalised normal (p1 - p0) x (p2 - p0) of every live face.
BV_CORE_API void update_normal_per_face(TriMesh& m);
// Merges live vertices at equal positions into the first of them (lowest index) and, when asked,
// deletes the live faces that then repeat a vertex. Returns the number of merged vertices.
BV_CORE_API int remove_duplicate_vertex(TriMesh& m, bool remove_degenerate_faces);
// Replaces dst by a compact copy of the live elements of src; no adjacency is copied.
BV_CORE_API void mesh_copy(TriMesh& dst, const TriMesh& src);
// Vertex clustering over a grid of cubic cells of side cell_size laid over box: every occupied cell
// becomes one vertex at the mean of the corners in it, every face on three different cells one
// face on them. Faces on the same cells are merged when their orientation agrees, or always
// when duplicate_faces is false. The result replaces m, compact. A cell size that is not a
// positive finite number leaves m unchanged.
BV_CORE_API void clustering(TriMesh& m, const Eigen::AlignedBox3f& box, float cell_size, bool duplicate_faces);
// Outward convex hull of the live vertices into hull; false, with hull untouched, when they span
// less than a solid (fewer than four, or all on one plane).
BV_CORE_API bool convex_hull(const TriMesh& m, TriMesh& hull);
} // namespace tri

// tri::clustering over every face of mesh, with no TriMesh between: the cells and faces it gives
// replace mesh's points and faces (no topology), and a cell whose faces all collapsed stays as an
// unused point. False, with mesh as it was, when no face would be left or the cell size is bad.
BV_CORE_API bool clustering(xMesh& mesh, const Eigen::AlignedBox3f& box, float cell_size, bool duplicate_faces);

using FaceGrow = std::function<void(Face*, int, std::vector<Face*>&)>;

BV_CORE_API void clean_mesh_state(TriMesh& m);
BV_CORE_API std::vector<std::array<bool, 3>> fast_update_ff_topology(TriMesh& m, bool order_fans);
BV_CORE_API void fast_update_vf_topology(TriMesh& m, bool);
BV_CORE_API void fix_non_manifold(TriMesh& m);
BV_CORE_API Eigen::Matrix<size_t, 3, 1> get_f_vids(const TriMesh& m, const Face* f);
BV_CORE_API void get_ff_ring(int rings, const FaceGrow& grow, std::vector<Face*>& faces,
                             std::vector<std::array<int, 2>>& ranges);
BV_CORE_API void get_ff_shuffle(TriMesh& m, const FaceGrow& grow, std::vector<Face*>& faces,
                                std::vector<std::array<int, 2>>& ranges);
BV_CORE_API void get_ff_components(TriMesh& m, const FaceGrow& grow,
                                   std::vector<std::vector<Face*>>& components);
BV_CORE_API void remove_small_parts(TriMesh& m, int max_faces);
BV_CORE_API void append_region_to_target(const TriMesh& src, const std::vector<const Face*>& faces,
                                         TriMesh& target);
BV_CORE_API void combine_mesh(const TriMesh& src, TriMesh& target);
BV_CORE_API void combine_mesh(const std::vector<TriMesh>& meshes, TriMesh& target);

// ---------------------------------------------------------------------------------------------
// Conversions. Vertex i and face i of the source become vertex i and face i of the target.
// Each returns false, with the target untouched, when the source is empty.
// ---------------------------------------------------------------------------------------------

BV_CORE_API bool read_xmesh_from_vcgmesh(xMesh& xmesh, const TriMesh& trimesh);
BV_CORE_API bool save_xmesh_to_vcgmesh(const xMesh& xmesh, TriMesh& trimesh);
BV_CORE_API bool read_xmesh_from_cgalmesh(xMesh& xmesh, const Surface_mesh& sm);
BV_CORE_API bool save_xmesh_to_cgalmesh(const xMesh& xmesh, Surface_mesh& sm);
BV_CORE_API bool read_xmesh_from_triangle_soup(xMesh& xmesh, const std::vector<Point_3>& soup_points,
                                               const std::vector<std::array<size_t, 3>>& soup_triangles);
BV_CORE_API bool save_xmesh_to_triangle_soup(const xMesh& xmesh, std::vector<Point_3>& soup_points,
                                             std::vector<std::array<size_t, 3>>& soup_triangles);
BV_CORE_API bool read_xmesh_from_3dmeshapi(xMesh& xmesh, const API_Mesh_3D& api);
BV_CORE_API bool save_xmesh_to_3dmeshapi(const xMesh& xmesh, API_Mesh_3D& api);

namespace data_convert {
BV_CORE_API bool read_vcgmesh_from_cgalmesh(TriMesh& trimesh, const Surface_mesh& sm);
BV_CORE_API bool save_vcgmesh_to_cgalmesh(const TriMesh& trimesh, Surface_mesh& sm);
BV_CORE_API bool read_vcgmesh_from_triangle_soup(TriMesh& trimesh, const std::vector<Point_3>& soup_points,
                                                 const std::vector<std::array<size_t, 3>>& soup_triangles);
BV_CORE_API bool save_vcgmesh_to_triangle_soup(const TriMesh& trimesh, std::vector<Point_3>& soup_points,
                                               std::vector<std::array<size_t, 3>>& soup_triangles);
BV_CORE_API bool read_vcgmesh_from_3dmeshapi(TriMesh& trimesh, const API_Mesh_3D& api);
BV_CORE_API bool save_vcgmesh_to_3dmeshapi(const TriMesh& trimesh, API_Mesh_3D& api);
BV_CORE_API bool read_cgalmesh_from_3dmeshapi(Surface_mesh& sm, const API_Mesh_3D& api);
BV_CORE_API bool save_cgalmesh_to_3dmeshapi(const Surface_mesh& sm, API_Mesh_3D& api);
BV_CORE_API bool read_triangle_soup_from_3dmeshapi(std::vector<Point_3>& soup_points,
                                                   std::vector<std::array<size_t, 3>>& soup_triangles,
                                                   const API_Mesh_3D& api);
BV_CORE_API bool save_triangle_soup_to_3dmeshapi(const std::vector<Point_3>& soup_points,
                                                 const std::vector<std::array<size_t, 3>>& soup_triangles,
                                                 API_Mesh_3D& api);
} // namespace data_convert

// ---------------------------------------------------------------------------------------------
// Surface_mesh connectivity helpers. Marks: an element is taken when its mark >= mark_base.
// ---------------------------------------------------------------------------------------------

BV_CORE_API std::array<CGAL::SM_Vertex_index, 3> get_f_vds(const Surface_mesh& sm, CGAL::SM_Face_index f);
BV_CORE_API std::array<Point_3, 3> get_f_points(const Surface_mesh& sm, CGAL::SM_Face_index f);
BV_CORE_API void collect_hole_vertices(const Surface_mesh& sm, CGAL::SM_Halfedge_index border,
                                       std::vector<CGAL::SM_Vertex_index>& vertices);
BV_CORE_API void collect_hole_faces(const Surface_mesh& sm, CGAL::SM_Halfedge_index border,
                                    std::vector<CGAL::SM_Face_index>& faces);
BV_CORE_API int get_vf_1_ring(const Surface_mesh& sm, std::vector<CGAL::SM_Vertex_index>& vertices,
                              std::vector<CGAL::SM_Face_index>& faces);
BV_CORE_API int get_ff_ring(const Surface_mesh& sm, std::vector<CGAL::SM_Face_index>& faces,
                            std::vector<std::pair<int, int>>& ranges, int rings, std::vector<int>& marks,
                            int mark_base);
BV_CORE_API int get_vv_ring(const Surface_mesh& sm, std::vector<CGAL::SM_Vertex_index>& vertices,
                            std::vector<std::pair<int, int>>& ranges, int rings, std::vector<int>& marks,
                            int mark_base);

// ---------------------------------------------------------------------------------------------
// STL files and ray tests.
// ---------------------------------------------------------------------------------------------

// Reads an ASCII or binary STL file, welding equal corners. On failure (unreadable, malformed
// or without facets) returns false and leaves xmesh empty.
BV_CORE_API bool read_stl(xMesh& xmesh, const std::string& path);
// Writes a binary STL file; false when the file could not be written.
BV_CORE_API bool write_stl(const xMesh& xmesh, const std::string& path);

class BV_CORE_API ray_tri_intersect
{
public:
    RTCScene scene = nullptr;
    RTCDevice device = nullptr;
    RTCGeometry geometry = nullptr;

    ray_tri_intersect() = default;
    ray_tri_intersect(const ray_tri_intersect&) = delete;
    ray_tri_intersect& operator=(const ray_tri_intersect&) = delete;
    ~ray_tri_intersect();

    // Builds the scene from a compact mesh, releasing any earlier one.
    void set_tris_data(const TriMesh& trimesh);
    // Nearest hit of org + t*dir, t >= 0, written to hit; false (hit unchanged) on a miss.
    bool ray_test(const float* const org, const float* const dir, float* const hit) const;

private:
    void release();
};

} // namespace bv
