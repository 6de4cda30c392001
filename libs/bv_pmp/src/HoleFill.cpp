// Hole detection by border cycles and hole closing: CGAL's hole triangulation, in bounded time.
#include "bv_pmp/bv_pmp.h"

#include "SoupRefine.h"

#include "ParallelLoops.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_triangulation_cell_base_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <queue>
#include <set>
#include <tuple>
#include <iterator>

#if defined(__GLIBC__) && defined(__linux__)
#  include <unistd.h>
#endif

namespace PMP = CGAL::Polygon_mesh_processing;

namespace bv {
namespace {

// The kernel under a name of its own, given to CGAL's hole search so that the 3D Delaunay
// triangulation it builds of a hole's corners takes the cells below.
struct Hole_kernel : CGAL::Epick
{
};

// A Delaunay cell that carries the order it was made in. The triangulation's edges and facets
// are walked from the least cell around them, and the search keeps the first of equal
// triangulations it meets: with cells compared by address, as by default, a hole whose corners
// lie on one circle got one patch or another depending on where the heap put the cells' blocks.
template <typename Tds>
using Delaunay_cell = CGAL::Delaunay_triangulation_cell_base_3<
    CGAL::Epick, CGAL::Triangulation_cell_base_3<CGAL::Epick, CGAL::Triangulation_ds_cell_base_3<Tds>>>;

template <typename Tds>
class Stamped_cell : public Delaunay_cell<Tds>
{
    using Base = Delaunay_cell<Tds>;
    std::size_t stamp = std::size_t(-1);

public:
    using Has_timestamp = CGAL::Tag_true;
    using Base::Base;
    template <typename Tds2>
    struct Rebind_TDS
    {
        using Other = Stamped_cell<Tds2>;
    };
    std::size_t time_stamp() const
    {
        return stamp;
    }
    void set_time_stamp(std::size_t s)
    {
        stamp = s;
    }
};

} // namespace
} // namespace bv

namespace CGAL {
// The cell base CGAL's hole search names for its triangulation, for the kernel above.
template <>
class Delaunay_triangulation_cell_base_3<bv::Hole_kernel>
{
public:
    template <typename Tds>
    struct Rebind_TDS
    {
        using Other = bv::Stamped_cell<Tds>;
    };
};
} // namespace CGAL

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

// A right-handed frame u, v, nz about the unit normal nz.
void plane_frame(const CGAL::Epick::Vector_3& nz, CGAL::Epick::Vector_3& u, CGAL::Epick::Vector_3& v)
{
    const CGAL::Epick::Vector_3 seed = std::fabs(nz.x()) < 0.6 ? CGAL::Epick::Vector_3(1, 0, 0) : CGAL::Epick::Vector_3(0, 1, 0);
    u = CGAL::cross_product(seed, nz);
    u = u / std::sqrt(u.squared_length());
    v = CGAL::cross_product(nz, u);
}

using Flat_vb = CGAL::Triangulation_vertex_base_with_info_2<size_t, CGAL::Epick>;
using Flat_fb = CGAL::Constrained_triangulation_face_base_2<CGAL::Epick>;
using Flat_tds = CGAL::Triangulation_data_structure_2<Flat_vb, Flat_fb>;
using Flat_cdt = CGAL::Constrained_Delaunay_triangulation_2<CGAL::Epick, Flat_tds, CGAL::No_constraint_intersection_tag>;

using Patch = std::vector<std::array<CGAL::SM_Vertex_index, 3>>;
// Edges of faces the Surface_mesh refused, lower corner first: the mesh has them all the same.
using Edge_set = std::set<std::pair<CGAL::SM_Vertex_index, CGAL::SM_Vertex_index>>;

bool has_edge(const Surface_mesh& sm, const Edge_set& refused, CGAL::SM_Vertex_index a, CGAL::SM_Vertex_index c)
{
    return CGAL::halfedge(a, c, sm).second || refused.count({std::min(a, c), std::max(a, c)}) != 0;
}

// Triangles spanning the hole left of border: a constrained Delaunay triangulation of its corners
// seen along the hole's own mean normal, when they are seen without folds (no two border edges
// cross or touch there). Long borders of scans get well-shaped triangles this way in
// O(n log n); CGAL's own planar option judges the plane by a normal averaged with arbitrary
// signs and refuses holes that lie flat. Empty when the border folds or repeats a corner.
Patch flat_patch(const Surface_mesh& sm, const std::vector<CGAL::SM_Vertex_index>& loop)
{
    const size_t n = loop.size();
    const CGAL::Epick::Vector_3 normal = loop_normal(sm, loop);
    const double length = std::sqrt(normal.squared_length());
    if (n < 3 || !(length > 0.0) || !std::isfinite(length))
        return {};
    // The loop turns counter-clockwise in (u, v).
    CGAL::Epick::Vector_3 u, v;
    plane_frame(normal / length, u, v);

    Flat_cdt cdt;
    std::vector<Flat_cdt::Vertex_handle> handles(n);
    try {
        for (size_t k = 0; k < n; ++k) {
            const CGAL::Epick::Vector_3 d = sm.point(loop[k]) - CGAL::ORIGIN;
            handles[k] = cdt.insert(CGAL::Epick::Point_2(d * u, d * v));
            handles[k]->info() = k;
        }
        if (cdt.number_of_vertices() != n || cdt.dimension() != 2)
            return {};
        for (size_t k = 0; k < n; ++k)
            cdt.insert_constraint(handles[k], handles[(k + 1) % n]);
    } catch (...) {
        return {};
    }
    if (cdt.number_of_vertices() != n)
        return {};
    // The border runs the way the loop does; a loop turning clockwise in the plane has folded.
    double area = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const Flat_cdt::Point& p = handles[k]->point();
        const Flat_cdt::Point& q = handles[(k + 1) % n]->point();
        area += p.x() * q.y() - q.x() * p.y();
    }
    if (!(area > 0.0))
        return {};

    // Outside: reached from the infinite faces without crossing the border.
    std::set<Flat_cdt::Face_handle> outside{cdt.infinite_face()};
    std::vector<Flat_cdt::Face_handle> stack{cdt.infinite_face()};
    while (!stack.empty()) {
        const Flat_cdt::Face_handle f = stack.back();
        stack.pop_back();
        for (int e = 0; e < 3; ++e) {
            const Flat_cdt::Face_handle g = f->neighbor(e);
            if (!cdt.is_constrained(Flat_cdt::Edge(f, e)) && outside.insert(g).second)
                stack.push_back(g);
        }
    }
    Patch patch;
    for (Flat_cdt::Finite_faces_iterator f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        if (outside.count(f) == 0)
            patch.push_back({loop[f->vertex(0)->info()], loop[f->vertex(1)->info()], loop[f->vertex(2)->info()]});
    if (patch.size() != n - 2)
        return {};
    return patch;
}

// Triangles spanning the flat region that loops bound together, seen along the unit normal nz:
// the first loop runs round the region counter-clockwise, the others round holes through it
// (clockwise). A constrained Delaunay triangulation of their corners, of which the triangles
// inside the first loop and outside the others are kept. Empty when the loops cross or touch.
Patch nested_patch(const Surface_mesh& sm, const std::vector<std::vector<CGAL::SM_Vertex_index>>& loops,
                   const CGAL::Epick::Vector_3& nz)
{
    CGAL::Epick::Vector_3 u, v;
    plane_frame(nz, u, v);
    const Point_3 origin = sm.point(loops[0][0]);
    Flat_cdt cdt;
    std::vector<CGAL::SM_Vertex_index> corner;
    std::vector<std::vector<Flat_cdt::Vertex_handle>> handles(loops.size());
    try {
        for (size_t l = 0; l < loops.size(); ++l)
            for (CGAL::SM_Vertex_index c : loops[l]) {
                const CGAL::Epick::Vector_3 d = sm.point(c) - origin;
                handles[l].push_back(cdt.insert(CGAL::Epick::Point_2(d * u, d * v)));
                handles[l].back()->info() = corner.size();
                corner.push_back(c);
            }
        if (cdt.number_of_vertices() != corner.size() || cdt.dimension() != 2)
            return {};
        for (const auto& h : handles)
            for (size_t k = 0; k < h.size(); ++k)
                cdt.insert_constraint(h[k], h[(k + 1) % h.size()]);
    } catch (...) {
        return {};
    }
    if (cdt.number_of_vertices() != corner.size())
        return {};
    // Depth: how many loops lie between a face and the infinite one. Each depth is flooded whole
    // before the faces across its loops are taken.
    std::map<Flat_cdt::Face_handle, int> depth;
    std::vector<Flat_cdt::Face_handle> across{cdt.infinite_face()};
    for (int d = 0; !across.empty(); ++d) {
        std::vector<Flat_cdt::Face_handle> level;
        for (const Flat_cdt::Face_handle f : across)
            if (depth.emplace(f, d).second)
                level.push_back(f);
        across.clear();
        while (!level.empty()) {
            const Flat_cdt::Face_handle f = level.back();
            level.pop_back();
            for (int e = 0; e < 3; ++e) {
                const Flat_cdt::Face_handle g = f->neighbor(e);
                if (cdt.is_constrained(Flat_cdt::Edge(f, e)))
                    across.push_back(g);
                else if (depth.emplace(g, d).second)
                    level.push_back(g);
            }
        }
    }
    Patch patch;
    for (Flat_cdt::Finite_faces_iterator f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        if (depth.at(f) == 1)
            patch.push_back({corner[f->vertex(0)->info()], corner[f->vertex(1)->info()], corner[f->vertex(2)->info()]});
    return patch;
}

// The faces CGAL's hole tracer would add to a mesh, in the order it adds them and with the
// corners as the mesh would then list them: the range (i, k) of the border gets its two parts
// first, then the face over them.
struct Patch_tracer
{
    const std::vector<CGAL::SM_Vertex_index>& corner;
    Patch& patch;

    template <class Lookup>
    void operator()(const Lookup& lambda, int i, int k, bool last = true)
    {
        if (i + 1 == k)
            return;
        const int m = i + 2 == k ? i + 1 : lambda.get(i, k);
        if (i + 2 != k) {
            (*this)(lambda, i, m, false);
            (*this)(lambda, m, k, false);
        }
        // A face starts on its new edge; the last one, which closes the hole, on a border edge.
        if (!last)
            add(i, m, k);
        else if (i + 2 == k)
            add(m, k, i);
        else
            add(k, i, m);
    }

    void add(int a, int b, int c) { patch.push_back({corner[size_t(a)], corner[size_t(b)], corner[size_t(c)]}); }
};

// Room for a long border's search in this thread's heap, where that heap is a thread's own (a loop
// worker's, which has seldom held that much yet): one block of bytes, its pages faulted in at once
// (whole huge pages where the system gives them), then freed and kept by the heap as free room. The
// search's many small blocks then come out of it, instead of growing the heap a page at a time and
// faulting in each fresh page apart, which beside the other threads' searches costs a search more
// than its own work. The main heap (below the break) already holds the earlier steps' room.
void make_heap_room(size_t bytes)
{
#if defined(__GLIBC__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    void* block = std::malloc(bytes);
    if (block == nullptr)
        return;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(block);
    if (begin > reinterpret_cast<uintptr_t>(sbrk(0))) {
        details::hint_huge_pages(block, bytes);
        constexpr uintptr_t page = 4096;
        for (uintptr_t at = (begin + page - 1) & ~(page - 1); at + page <= begin + bytes; at += page)
            *reinterpret_cast<volatile char*>(at) = 0;
    }
    std::free(block);
#else
    (void)bytes;
#endif
}

// Room at the free end of the program's heap (below the break) for lists one thread is about to
// fill: its pages faulted in by all threads at once, then freed to the heap, which cuts its next
// blocks from there. Small pages taken one fault at a time by one thread cost it several times
// as long. The heap keeps up to 16 MB free at its end (its pad), so no more is warmed.
void warm_heap_end(size_t bytes)
{
#if defined(__GLIBC__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    bytes = std::min(bytes, size_t(16) << 20);
    if (details::parallel_width() < 2 || bytes < (size_t(2) << 20))
        return;
    void* block = std::malloc(bytes);
    if (block == nullptr)
        return;
    if (reinterpret_cast<uintptr_t>(block) + bytes <= reinterpret_cast<uintptr_t>(sbrk(0)))
        details::prefault_parallel(block, bytes);
    std::free(block);
#else
    (void)bytes;
#endif
}

// What CGAL's hole search is given for the hole left of border: its corners in turn, the third
// corners of the faces on it, and the mesh's edges between corners that are not border edges.
// False when the border passes a corner twice.
bool search_input(const Surface_mesh& sm, CGAL::SM_Halfedge_index border, std::vector<Point_3>& points,
                  std::vector<Point_3>& thirds, std::vector<CGAL::SM_Halfedge_index>& edges,
                  std::vector<std::pair<int, int>>& existing)
{
    std::map<CGAL::SM_Vertex_index, int> index;
    for (CGAL::SM_Halfedge_index h : CGAL::halfedges_around_face(border, sm)) {
        points.push_back(sm.point(sm.target(h)));
        thirds.push_back(sm.point(sm.target(sm.next(sm.opposite(sm.next(h))))));
        edges.push_back(h);
        if (!index.emplace(sm.target(h), int(edges.size()) - 1).second)
            return false;
    }
    const int n = int(edges.size());
    for (const auto& [v, i] : index) {
        const int before = i == 0 ? n - 1 : i - 1;
        const int after = i == n - 1 ? 0 : i + 1;
        for (CGAL::SM_Halfedge_index h : CGAL::halfedges_around_target(sm.halfedge(v), sm)) {
            const auto other = index.find(sm.source(h));
            if (other != index.end() && other->second != before && other->second != after && i < other->second)
                existing.push_back({i, other->second});
        }
    }
    return true;
}

// CGAL's search for the triangulation of least dihedral angle and area, over the faces of the 3D
// Delaunay triangulation of the corners only (the cubic search over all of them is too slow for
// long borders), or its planar one. It avoids edges the mesh already has. The search is given what
// it would take from the mesh (the corners, the third corners of the faces on the border, the
// mesh's edges between corners) and its faces are kept as a patch, so the mesh is not copied for
// it to add them to.
Patch delaunay_patch(const Surface_mesh& sm, CGAL::SM_Halfedge_index border, bool planar)
{
    using Weight = CGAL::internal::Weight_min_max_dihedral_and_area;
    using Validity = CGAL::internal::Is_valid_existing_edges_and_degenerate_triangle;
    std::vector<Point_3> points, thirds;
    std::vector<CGAL::SM_Halfedge_index> edges;
    std::vector<std::pair<int, int>> existing;
    if (!search_input(sm, border, points, thirds, edges, existing))
        return {};
    std::vector<CGAL::SM_Vertex_index> corner;
    for (CGAL::SM_Halfedge_index h : edges)
        corner.push_back(sm.target(h));
    Validity valid(existing);
    Patch patch;
    Patch_tracer tracer{corner, patch};
    PMP::Hole_filling::Default_visitor visitor;
    if (planar) {
        // The corners may lie up to a quarter of their box's diagonal off their plane, as CGAL's
        // hole filling allows by default.
        const CGAL::Epick::Iso_cuboid_3 box = CGAL::bounding_box(points.begin(), points.end());
        const double reach = CGAL::abs(CGAL::squared_distance(box.vertex(0), box.vertex(5))) / 16.0;
        if (!CGAL::internal::triangulate_hole_polyline_with_cdt(points, tracer, visitor, valid, CGAL::Epick(), reach))
            patch.clear();
        return patch;
    }
    // The search holds up to about 10 KB a corner at once (20-27 MB for 2,560 corners); the room
    // stays below the 32 MB from which the program's allocator maps blocks apart.
    if (details::parallel_width() > 1)
        make_heap_room(std::min(corner.size() * (size_t(12) << 10), size_t(30) << 20));
    CGAL::internal::triangulate_hole_polyline(points, thirds, tracer, CGAL::internal::Weight_calculator<Weight, Validity>(valid),
                                              visitor, true, true, Hole_kernel());
    return patch;
}

// CGAL's weight of a triangulation (its largest dihedral angle, then its area) with ties settled by
// positions. Many triangulations of a flat or regular hole weigh the same but for rounding, which
// follows the corner the border starts at; the search keeps the first least weight it meets, so the
// faces would follow how the mesh numbers its corners. Weights within rounding of each other are
// taken as equal, and then the shorter edges win, then the least lean of the faces' centres along
// one fixed direction (the corners' positions alone tell which).
class Tied_weight
{
  public:
    template <class Point, class Lookup>
    Tied_weight(const std::vector<Point>& P, const std::vector<Point>& Q, int i, int j, int k, const Lookup& lambda)
    {
        const auto w = CGAL::internal::Weight_calculator<CGAL::internal::Weight_min_max_dihedral_and_area, Any_triangle>()(
            P, Q, i, j, k, lambda);
        angle = w.w.first;
        area = w.w.second;
        length = face_length(P, {i, j, k});
        lean = face_lean(P, {i, j, k});
    }

    Tied_weight operator+(const Tied_weight& o) const
    {
        return Tied_weight(std::max(angle, o.angle), area + o.area, length + o.length, lean + o.lean);
    }

    bool operator<(const Tied_weight& o) const
    {
        if (!same(angle, o.angle))
            return angle < o.angle;
        if (!same(area, o.area))
            return area < o.area;
        if (!same(length, o.length))
            return length < o.length;
        return lean < o.lean;
    }

    bool operator==(const Tied_weight& o) const
    {
        return angle == o.angle && area == o.area && length == o.length && lean == o.lean;
    }
    bool operator!=(const Tied_weight& o) const { return !(*this == o); }

    // A face's terms but its angle.
    template <class Point>
    static Tied_weight face(const std::vector<Point>& P, std::array<int, 3> corners, double area)
    {
        return Tied_weight(0.0, area, face_length(P, corners), face_lean(P, corners));
    }
    static Tied_weight angle_only(double angle) { return Tied_weight(angle, 0.0, 0.0, 0.0); }

    static Tied_weight DEFAULT() { return Tied_weight(0.0, 0.0, 0.0, 0.0); }
    static Tied_weight NOT_VALID() { return Tied_weight(-1.0, -1.0, -1.0, -1.0); }

  private:
    // CGAL's weight of a face whatever its shape; the search's own check judges that.
    struct Any_triangle
    {
        template <class Point>
        bool operator()(const std::vector<Point>&, int, int, int) const
        {
            return true;
        }
    };

    Tied_weight(double angle, double area, double length, double lean) : angle(angle), area(area), length(length), lean(lean) {}

    template <class Point>
    static double face_length(const std::vector<Point>& P, std::array<int, 3> c)
    {
        const Point &a = P[size_t(c[0])], &b = P[size_t(c[1])], &d = P[size_t(c[2])];
        return CGAL::squared_distance(a, b) + CGAL::squared_distance(b, d) + CGAL::squared_distance(d, a);
    }

    // From the first corner, so that far from the origin the terms keep their digits; every
    // triangulation of a border has as many faces, so the shift is the same for all.
    template <class Point>
    static double face_lean(const std::vector<Point>& P, std::array<int, 3> c)
    {
        const auto centre = ((P[size_t(c[0])] - P[0]) + (P[size_t(c[1])] - P[0]) + (P[size_t(c[2])] - P[0])) / 3.0;
        return centre * CGAL::Epick::Vector_3(1.0, 0.7548776662466927, 0.5698402909980532);
    }

    // Equal but for the rounding of sums of up to some hundred terms.
    static bool same(double a, double b) { return std::abs(a - b) <= 1e-11 * std::max(std::abs(a), std::abs(b)); }

    double angle = 0.0;
    double area = 0.0;
    double length = 0.0;
    double lean = 0.0;
};

using Tied_search = CGAL::internal::Weight_calculator<Tied_weight, CGAL::internal::Is_valid_existing_edges_and_degenerate_triangle>;

// The faces a search chose, as triples of corner indices.
struct Index_tracer
{
    std::vector<std::array<int, 3>>& faces;

    template <class Lookup>
    void operator()(const Lookup& lambda, int i, int k)
    {
        if (i + 1 >= k)
            return;
        const int m = lambda.get(i, k);
        faces.push_back({i, m, k});
        (*this)(lambda, i, m);
        (*this)(lambda, m, k);
    }
};

// A whole patch's weight, as CGAL's search weighs a triangulation: the largest dihedral angle at
// its edges (against the mesh's faces along the border), then its area, then the ties above.
Tied_weight patch_weight(const std::vector<Point_3>& points, const std::vector<Point_3>& thirds,
                         const std::vector<std::array<int, 3>>& faces)
{
    const int n = int(points.size());
    const auto angle = [](const Point_3& p, const Point_3& q, const Point_3& r, const Point_3& s) {
        return 180.0 - std::abs(CGAL::to_double(CGAL::approximate_dihedral_angle(p, q, r, s)));
    };
    std::map<std::pair<int, int>, int> across;
    double most = 0.0;
    Tied_weight sum = Tied_weight::DEFAULT();
    for (const std::array<int, 3>& f : faces) {
        sum = sum + Tied_weight::face(points, f,
                                      std::sqrt(CGAL::squared_area(points[size_t(f[0])], points[size_t(f[1])], points[size_t(f[2])])));
        for (int e = 0; e < 3; ++e) {
            const int a = f[size_t(e)], b = f[size_t((e + 1) % 3)], c = f[size_t((e + 2) % 3)];
            const Point_3 &pa = points[size_t(a)], &pb = points[size_t(b)], &pc = points[size_t(c)];
            if ((a + 1) % n == b)
                most = std::max(most, angle(pa, pb, pc, thirds[size_t(a)]));
            else if ((b + 1) % n == a)
                most = std::max(most, angle(pb, pa, pc, thirds[size_t(b)]));
            else if (const auto [at, added] = across.emplace(std::minmax(a, b), c); !added)
                most = std::max(most, angle(pa, pb, pc, points[size_t(at->second)]));
        }
    }
    return Tied_weight::angle_only(most) + sum;
}

// Borders up to which the search starts from every corner; it costs the search as many times
// over. Longer ones start from their extreme corners.
const int every_start_limit = 24;

// The corners a hole's search starts from: all, or on a longer border those least and greatest
// in the orders (x, y, z), (y, z, x) and (z, x, y). Set by positions alone.
std::vector<int> search_starts(const std::vector<Point_3>& points)
{
    const int n = int(points.size());
    std::vector<int> starts;
    if (n <= every_start_limit) {
        for (int s = 0; s < n; ++s)
            starts.push_back(s);
        return starts;
    }
    for (int axis = 0; axis < 3; ++axis) {
        const auto before = [&](int a, int b) {
            const Point_3 &p = points[size_t(a)], &q = points[size_t(b)];
            return std::make_tuple(p[axis], p[(axis + 1) % 3], p[(axis + 2) % 3]) <
                   std::make_tuple(q[axis], q[(axis + 1) % 3], q[(axis + 2) % 3]);
        };
        int least = 0, most = 0;
        for (int k = 1; k < n; ++k) {
            least = before(k, least) ? k : least;
            most = before(most, k) ? k : most;
        }
        starts.push_back(least);
        starts.push_back(most);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

// CGAL's search for the best triangulation of a short hole, over the faces of the 3D Delaunay
// triangulation of its corners and, failing that, over all. The search builds its triangulation
// from the border's first edge, and what it finds follows that start: from a start set by how the
// mesh numbers its corners, the patch would follow the facet order. So it starts from corners set
// by positions (above), the lightest patch as a whole is kept, and its faces go in as CGAL's own
// hole filling adds them.
void fill_short_hole(Surface_mesh& sm, CGAL::SM_Halfedge_index border)
{
    std::vector<Point_3> points, thirds;
    std::vector<CGAL::SM_Halfedge_index> edges;
    std::vector<std::pair<int, int>> existing;
    if (!search_input(sm, border, points, thirds, edges, existing))
        return;
    const int n = int(points.size());
    std::vector<Point_3> p(points.size()), q(thirds.size());
    std::vector<std::pair<int, int>> e(existing.size());
    PMP::Hole_filling::Default_visitor visitor;
    // The search's input started at corner s.
    const auto start_at = [&](int s) {
        for (int k = 0; k < n; ++k) {
            p[size_t(k)] = points[size_t((k + s) % n)];
            q[size_t(k)] = thirds[size_t((k + s) % n)];
        }
        for (size_t k = 0; k < existing.size(); ++k)
            e[k] = std::minmax((existing[k].first - s + n) % n, (existing[k].second - s + n) % n);
        return Tied_search(CGAL::internal::Is_valid_existing_edges_and_degenerate_triangle(e));
    };
    int best_start = -1;
    Tied_weight best = Tied_weight::NOT_VALID();
    std::vector<std::array<int, 3>> faces;
    for (int s : search_starts(points)) {
        faces.clear();
        Index_tracer tracer{faces};
        const Tied_search search = start_at(s);
        if (CGAL::internal::triangulate_hole_polyline(p, q, tracer, search, visitor, true, false, Hole_kernel()) ==
                Tied_weight::NOT_VALID() ||
            faces.size() != size_t(n - 2))
            continue;
        for (std::array<int, 3>& f : faces)
            for (int& c : f)
                c = (c + s) % n;
        const Tied_weight w = patch_weight(points, thirds, faces);
        if (best_start < 0 || w < best) {
            best = w;
            best_start = s;
        }
    }
    if (best_start < 0)
        return;
    std::vector<CGAL::SM_Halfedge_index> from(edges.size());
    for (int k = 0; k < n; ++k)
        from[size_t(k)] = edges[size_t((k + best_start) % n)];
    PMP::internal::Tracer_polyhedron<Surface_mesh, CGAL::Emptyset_iterator> tracer(CGAL::Emptyset_iterator(), sm, from);
    const Tied_search search = start_at(best_start);
    CGAL::internal::triangulate_hole_polyline(p, q, tracer, search, visitor, true, false, Hole_kernel());
}

// Cuts off ears, the one with the shortest new edge first (the first along the loop among equals),
// never adding an edge the mesh or the patch already has: n - 2 triangles for any border, fewer when
// the border runs out of such ears. An ear's cost changes only when a neighbour goes, and an ear
// refused for an edge the patch added stays refused until then, so the ears wait in a heap,
// looked at again when taken: O(n log n) steps instead of a scan of the whole loop per ear.
Patch ear_patch(const Surface_mesh& sm, const Edge_set& refused, const std::vector<CGAL::SM_Vertex_index>& loop)
{
    // Ears that turn against the hole's mean normal fold over it; they go last.
    const CGAL::Epick::Vector_3 normal = loop_normal(sm, loop);
    Edge_set added = refused;
    const auto has_edge = [&](CGAL::SM_Vertex_index a, CGAL::SM_Vertex_index c) {
        return bv::has_edge(sm, added, a, c);
    };
    // The loop's corners left, linked both ways; a corner's place in the loop is its first index.
    const size_t count = loop.size();
    std::vector<size_t> before(count), after(count), version(count, 0);
    for (size_t k = 0; k < count; ++k) {
        before[k] = (k + count - 1) % count;
        after[k] = (k + 1) % count;
    }
    struct Ear
    {
        double cost;
        size_t at;
        size_t version;
        bool operator>(const Ear& o) const { return cost > o.cost || (cost == o.cost && at > o.at); }
    };
    std::priority_queue<Ear, std::vector<Ear>, std::greater<Ear>> ears;
    // Ears of no finite cost are never cut, as no scan for the least would pick them.
    const auto offer = [&](size_t k) {
        const CGAL::SM_Vertex_index a = loop[before[k]], b = loop[k], c = loop[after[k]];
        if (a == c || has_edge(a, c))
            return;
        const Point_3& pa = sm.point(a);
        const Point_3& pb = sm.point(b);
        const Point_3& pc = sm.point(c);
        double cost = squared_length(pa, pc);
        if (CGAL::scalar_product(CGAL::cross_product(pb - pa, pc - pb), normal) < 0.0)
            cost *= 16.0;
        if (cost < std::numeric_limits<double>::infinity())
            ears.push({cost, k, version[k]});
    };
    Patch patch;
    size_t left = count;
    size_t first = 0;
    if (left > 3)
        for (size_t k = 0; k < count; ++k)
            offer(k);
    while (left >= 3) {
        size_t best = count;
        if (left == 3) {
            best = after[first];
        } else {
            while (!ears.empty() && best == count) {
                const Ear ear = ears.top();
                ears.pop();
                // Cut already, changed since, or its edge added since.
                if (ear.version != version[ear.at] ||
                    has_edge(loop[before[ear.at]], loop[after[ear.at]]))
                    continue;
                best = ear.at;
            }
        }
        if (best == count)
            break;
        const size_t a = before[best], c = after[best];
        // The border runs a -> b -> c, so the new face takes those half-edges as they run.
        patch.push_back({loop[a], loop[best], loop[c]});
        added.insert({std::min(loop[a], loop[c]), std::max(loop[a], loop[c])});
        after[a] = c;
        before[c] = a;
        ++version[best];
        ++version[a];
        ++version[c];
        if (best == first)
            first = c;
        --left;
        if (left > 3) {
            offer(a);
            offer(c);
        }
    }
    return patch;
}

// A patch that closes the region the loops bound together (one loop: a disc; more: a face with
// holes through it): n + 2k - 4 triangles for n corners on k loops, with three corners apart,
// each loop edge in one of them running as the loop does, every other edge in two running
// against each other and not in the mesh already.
bool closes_loops(const Surface_mesh& sm, const Edge_set& refused, const std::vector<std::vector<CGAL::SM_Vertex_index>>& loops,
                  const Patch& patch)
{
    size_t corners = 0;
    for (const auto& loop : loops)
        corners += loop.size();
    if (patch.size() + 4 != corners + 2 * loops.size())
        return false;
    std::map<std::pair<CGAL::SM_Vertex_index, CGAL::SM_Vertex_index>, int> runs;
    for (const auto& t : patch) {
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
            return false;
        for (size_t k = 0; k < 3; ++k)
            if (++runs[{t[k], t[(k + 1) % 3]}] > 1)
                return false;
    }
    for (const auto& loop : loops)
        for (size_t k = 0; k < loop.size(); ++k)
            if (runs.erase({loop[k], loop[(k + 1) % loop.size()]}) != 1)
                return false;
    for (const auto& [edge, count] : runs)
        if (runs.count({edge.second, edge.first}) == 0 || has_edge(sm, refused, edge.first, edge.second))
            return false;
    return true;
}

bool closes_as_disc(const Surface_mesh& sm, const Edge_set& refused, const std::vector<CGAL::SM_Vertex_index>& loop,
                    const Patch& patch)
{
    return closes_loops(sm, refused, {loop}, patch);
}

// The mesh's points and the corners and boxes of its faces as they were when taken, for the
// crossing tests of many patches: filling adds no point and removes no face, so these hold
// while the holes are filled, and each test gathers only the faces added since.
struct Mesh_view
{
    detail::Soup_points points;
    std::vector<std::array<CGAL::SM_Vertex_index, 3>> corners;
    std::vector<CGAL::Bbox_3> boxes;
    // Faces below this index are in corners and boxes.
    size_t faces = 0;
};

// The view of sm, gathered side by side; sm must have no removed face or point.
void take_view(const Surface_mesh& sm, Mesh_view& view)
{
    view.points.resize(sm.number_of_vertices());
    details::parallel_ranges(0, view.points.size(), [&](size_t b, size_t e) {
        for (size_t v = b; v != e; ++v)
            view.points[v] = sm.point(CGAL::SM_Vertex_index(Surface_mesh::size_type(v)));
    });
    view.faces = sm.number_of_faces();
    details::assign_zeros(view.corners, view.faces);
    details::assign_zeros(view.boxes, view.faces);
    details::parallel_ranges(0, view.faces, [&](size_t b, size_t e) {
        for (size_t f = b; f != e; ++f) {
            const std::array<CGAL::SM_Vertex_index, 3> v = get_f_vds(sm, CGAL::SM_Face_index(Surface_mesh::size_type(f)));
            view.corners[f] = v;
            view.boxes[f] = view.points[size_t(v[0])].bbox() + view.points[size_t(v[1])].bbox() + view.points[size_t(v[2])].bbox();
        }
    });
}

// True when a triangle of patch crosses or touches the mesh (its faces from first_face on) or
// another one of the patch beyond the edges and corners they share. Only faces of the mesh that
// reach into the patch's box can. With a view, its points and the faces it holds are not taken
// from the mesh again.
bool patch_crosses(const Surface_mesh& sm, const Patch& patch, size_t first_face = 0, const Mesh_view* view = nullptr)
{
    detail::Soup_points own;
    if (view == nullptr) {
        own.resize(sm.number_of_vertices() + sm.number_of_removed_vertices());
        for (CGAL::SM_Vertex_index v : sm.vertices())
            own[size_t(v)] = sm.point(v);
    }
    const detail::Soup_points& points = view != nullptr ? view->points : own;
    CGAL::Bbox_3 extent;
    for (const auto& t : patch)
        for (CGAL::SM_Vertex_index v : t)
            extent += points[size_t(v)].bbox();
    detail::Soup_triangles triangles;
    const size_t viewed = view != nullptr ? view->faces : 0;
    for (size_t f = first_face; f < viewed; ++f)
        if (CGAL::do_overlap(view->boxes[f], extent))
            triangles.push_back({size_t(view->corners[f][0]), size_t(view->corners[f][1]), size_t(view->corners[f][2])});
    const size_t faces = sm.number_of_faces() + sm.number_of_removed_faces();
    for (size_t at = std::max(first_face, viewed); at < faces; ++at) {
        const CGAL::SM_Face_index f(static_cast<Surface_mesh::size_type>(at));
        if (sm.is_removed(f))
            continue;
        const std::array<CGAL::SM_Vertex_index, 3> v = get_f_vds(sm, f);
        const CGAL::Bbox_3 box = points[size_t(v[0])].bbox() + points[size_t(v[1])].bbox() + points[size_t(v[2])].bbox();
        if (CGAL::do_overlap(box, extent))
            triangles.push_back({size_t(v[0]), size_t(v[1]), size_t(v[2])});
    }
    const size_t first = triangles.size();
    for (const auto& t : patch)
        triangles.push_back({size_t(t[0]), size_t(t[1]), size_t(t[2])});
    return detail::soup_part_intersects(points, triangles, first);
}

// The order the patch's faces go into the mesh in: ears first, a triangle once at most one of its
// neighbours in the patch is still out, so that each new face meets the open border along two
// edges, as add_face expects. It depends on the patch alone, so it can be found ahead.
std::vector<size_t> adding_order(const Patch& patch, bool around_holes = false)
{
    std::map<std::pair<CGAL::SM_Vertex_index, CGAL::SM_Vertex_index>, size_t> owner;
    for (size_t t = 0; t < patch.size(); ++t)
        for (size_t k = 0; k < 3; ++k)
            owner[{patch[t][k], patch[t][(k + 1) % 3]}] = t;
    std::vector<std::vector<size_t>> neighbours(patch.size());
    for (size_t t = 0; t < patch.size(); ++t)
        for (size_t k = 0; k < 3; ++k) {
            const auto twin = owner.find({patch[t][(k + 1) % 3], patch[t][k]});
            if (twin != owner.end())
                neighbours[t].push_back(twin->second);
        }
    std::vector<size_t> waiting(patch.size());
    std::vector<size_t> ready;
    for (size_t t = 0; t < patch.size(); ++t) {
        waiting[t] = neighbours[t].size();
        if (waiting[t] <= 1)
            ready.push_back(t);
    }
    std::vector<char> added(patch.size(), 0);
    std::vector<size_t> order;
    order.reserve(patch.size());
    // A patch around holes of its own may run out of ears: then its first face not yet added
    // starts the next run.
    for (size_t next = 0; order.size() < patch.size();) {
        if (ready.empty()) {
            if (!around_holes)
                break;
            while (added[next])
                ++next;
            ready.push_back(next);
        }
        const size_t t = ready.back();
        ready.pop_back();
        if (added[t])
            continue;
        added[t] = 1;
        order.push_back(t);
        for (size_t g : neighbours[t])
            if (!added[g] && --waiting[g] <= 1)
                ready.push_back(g);
    }
    return order;
}

// Adds the patch's faces in order (found here when not given); stops at a face add_face refuses.
void add_patch(Surface_mesh& sm, const Patch& patch, std::vector<size_t> order = {})
{
    if (order.empty())
        order = adding_order(patch);
    for (size_t t : order)
        if (sm.add_face(patch[t][0], patch[t][1], patch[t][2]) == Surface_mesh::null_face())
            return;
}

// One of the patches a long hole may get, judged.
struct Tried
{
    Patch patch;
    // The patch's adding order, when found ahead on a thread to spare.
    std::vector<size_t> order;
    bool disc = false;
    bool crosses = false;
    bool judge_failed = false;
};

// The patch method (0 flat, 1 CGAL's Delaunay search, 2 CGAL's planar one, 3 ears) makes for the
// hole left of border, judged against the mesh as it is.
Tried attempt(const Surface_mesh& sm, const Edge_set& refused, CGAL::SM_Halfedge_index border,
              const std::vector<CGAL::SM_Vertex_index>& loop, int method, const Mesh_view* view)
{
    Tried tried;
    try {
        tried.patch = method == 0   ? flat_patch(sm, loop)
                      : method == 3 ? ear_patch(sm, refused, loop)
                                    : delaunay_patch(sm, border, method == 2);
    } catch (...) {
        return tried;
    }
    try {
        tried.disc = closes_as_disc(sm, refused, loop, tried.patch);
        tried.crosses = tried.disc && patch_crosses(sm, tried.patch, 0, view);
    } catch (...) {
        tried.judge_failed = true;
    }
    return tried;
}

// The first method usually serves and is cheap; when it does not and there are threads to
// spare, the others are tried side by side. done tells which were tried.
void attempt_methods(const Surface_mesh& sm, const Edge_set& refused, CGAL::SM_Halfedge_index border,
                     const std::vector<CGAL::SM_Vertex_index>& loop, std::array<Tried, 4>& tried,
                     std::array<bool, 4>& done, const Mesh_view* view)
{
    tried[0] = attempt(sm, refused, border, loop, 0, view);
    done[0] = true;
    if (details::parallel_width() == 1)
        return;
    // Whichever disc is added later goes in by its order, found here beside the other attempts.
    const auto order = [](Tried& t) {
        if (t.disc && !t.judge_failed)
            t.order = adding_order(t.patch);
    };
    if (tried[0].disc && !tried[0].crosses) {
        order(tried[0]);
        return;
    }
    details::parallel_indices(4, [&](size_t m) {
        if (m == 3) {
            order(tried[0]);
            return;
        }
        tried[m + 1] = attempt(sm, refused, border, loop, int(m + 1), view);
        order(tried[m + 1]);
    });
    done.fill(true);
}

enum class Hole_kind { skipped, short_border, long_border };

// How the hole left of border is filled: not at all (a corner not finite, or a border edge a
// refused face covers, so no border of the mesh), by CGAL's search for the best triangulation,
// or by the long borders' patches (also near a refused face, whose edges they keep out).
Hole_kind kind_of(const Surface_mesh& sm, const Edge_set& refused, const std::set<CGAL::SM_Vertex_index>& refused_corners,
                  CGAL::SM_Halfedge_index border)
{
    if (!sm.is_valid(border) || !sm.is_border(border))
        return Hole_kind::skipped;
    size_t size = 0;
    bool near_refused = false;
    for (CGAL::SM_Halfedge_index h : CGAL::halfedges_around_face(border, sm)) {
        const Point_3& p = sm.point(sm.target(h));
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()))
            return Hole_kind::skipped;
        const CGAL::SM_Vertex_index a = sm.source(h), b = sm.target(h);
        if (refused.count({std::min(a, b), std::max(a, b)}) != 0)
            return Hole_kind::skipped;
        near_refused = near_refused || refused_corners.count(b) != 0;
        ++size;
    }
    return size <= dynamic_programme_limit && !near_refused ? Hole_kind::short_border : Hole_kind::long_border;
}

// A long hole's patches made before the holes filled ahead of it were: faces from first_face on
// are what those added, and their crossings are judged at filling.
struct Made
{
    std::array<Tried, 4> tried;
    std::array<bool, 4> done{};
    size_t first_face = 0;
};

// The half-edge of the border left of border that leaves its corner farthest from the corners'
// mean (equal ones: the least by position, x then y then z, then by the corners after them). A
// loop's corners, and every patch search over them, then start where the corners' positions say,
// not where the mesh's numbering happens to, and at the same corner however the part is turned,
// scaled or moved.
CGAL::SM_Halfedge_index far_start(const Surface_mesh& sm, CGAL::SM_Halfedge_index border)
{
    std::vector<CGAL::SM_Halfedge_index> runs;
    for (CGAL::SM_Halfedge_index h : CGAL::halfedges_around_face(border, sm))
        runs.push_back(h);
    const size_t n = runs.size();
    if (n == 0)
        return border;
    const auto corner = [&](size_t k) -> const Point_3& { return sm.point(sm.source(runs[k % n])); };
    // Summed in the order of the positions, so that the rounding does not follow the numbering.
    std::vector<Point_3> sorted;
    for (size_t k = 0; k < n; ++k)
        sorted.push_back(corner(k));
    std::sort(sorted.begin(), sorted.end(),
              [](const Point_3& p, const Point_3& q) { return CGAL::compare_xyz(p, q) == CGAL::SMALLER; });
    CGAL::Epick::Vector_3 sum(0, 0, 0);
    for (const Point_3& p : sorted)
        sum = sum + (p - sorted.front());
    const Point_3 mean = sorted.front() + sum / double(n);
    std::vector<double> reach(n);
    for (size_t k = 0; k < n; ++k)
        reach[k] = CGAL::squared_distance(corner(k), mean);
    const auto before = [&](size_t k, size_t best) {
        if (reach[k] != reach[best])
            return reach[k] > reach[best];
        for (size_t j = 0; j < n; ++j) {
            const CGAL::Comparison_result c = CGAL::compare_xyz(corner(k + j), corner(best + j));
            if (c != CGAL::EQUAL)
                return c == CGAL::SMALLER;
        }
        return false;
    };
    size_t best = 0;
    for (size_t k = 1; k < n; ++k)
        if (before(k, best))
            best = k;
    return runs[best];
}

} // namespace

struct hole_fill::Impl
{
    bool owns_mesh = false;
    Surface_mesh* target_mesh = nullptr;
    std::vector<CGAL::SM_Halfedge_index> border_halfedges;
    std::vector<int32_t> filled;
    Edge_set refused;
    std::set<CGAL::SM_Vertex_index> refused_corners;

    void release()
    {
        if (owns_mesh)
            delete target_mesh;
        owns_mesh = false;
        target_mesh = nullptr;
        border_halfedges.clear();
        filled.clear();
        refused.clear();
        refused_corners.clear();
    }

    // Tries hole i once, with its patches made ahead when made is set.
    void fill(size_t i, Made* made, const Mesh_view* view);
    // Closes flat faces missing whole with holes through them, each by one patch.
    void fill_faces_with_holes();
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
    // The mesh's lists are filled face by face on this thread: the points and the halfedges the
    // faces take (three a face on a closed surface) come out of warmed room.
    warm_heap_end(points.size() * (sizeof(Point_3) + sizeof(Surface_mesh::size_type)) +
                  triangles.size() * 3 * 4 * sizeof(Surface_mesh::size_type));
    auto* sm = new Surface_mesh;
    sm->reserve(Surface_mesh::size_type(points.size()), Surface_mesh::size_type(3 * triangles.size()),
                Surface_mesh::size_type(triangles.size()));
    for (const Point_3& p : points)
        sm->add_vertex(p);
    for (const std::array<size_t, 3>& t : triangles) {
        // add_face itself refuses repeated vertices and faces that would break manifoldness.
        if (t[0] >= points.size() || t[1] >= points.size() || t[2] >= points.size())
            continue;
        const std::array<CGAL::SM_Vertex_index, 3> v{CGAL::SM_Vertex_index(Surface_mesh::size_type(t[0])),
                                                     CGAL::SM_Vertex_index(Surface_mesh::size_type(t[1])),
                                                     CGAL::SM_Vertex_index(Surface_mesh::size_type(t[2]))};
        // A triangle that repeats a corner covers nothing.
        if (sm->add_face(v[0], v[1], v[2]) != Surface_mesh::null_face() || v[0] == v[1] || v[1] == v[2] ||
            v[0] == v[2])
            continue;
        impl->refused_corners.insert(v.begin(), v.end());
        for (size_t k = 0; k < 3; ++k)
            impl->refused.insert({std::min(v[k], v[(k + 1) % 3]), std::max(v[k], v[(k + 1) % 3])});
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
    for (CGAL::SM_Halfedge_index& border : impl->border_halfedges)
        border = far_start(sm, border);
    holes.resize(impl->border_halfedges.size());
    for (size_t i = 0; i < impl->border_halfedges.size(); ++i)
        collect_hole_vertices(sm, impl->border_halfedges[i], holes[i]);
    impl->filled.assign(impl->border_halfedges.size(), 0);
    return int(impl->border_halfedges.size());
}

void hole_fill::fill_hole(int i)
{
    if (i >= 0)
        impl->fill(size_t(i), nullptr, nullptr);
}

void hole_fill::Impl::fill(size_t i, Made* made, const Mesh_view* view)
{
    if (i >= filled.size() || filled[i] != 0)
        return;
    filled[i] = 1;
    Surface_mesh& sm = *target_mesh;
    const CGAL::SM_Halfedge_index border = border_halfedges[i];
    const Hole_kind kind = kind_of(sm, refused, refused_corners, border);
    if (kind == Hole_kind::skipped)
        return;
    try {
        if (kind == Hole_kind::short_border) {
            fill_short_hole(sm, border);
            return;
        }
        // The search over triangulations grows with the cube of the border length. Long borders get
        // the first of these that closes the hole as a disc without crossing the mesh: the flat
        // triangulation, CGAL's search restricted to Delaunay faces, CGAL's planar one, ears.
        // Failing that, the first that closes it (the self-intersection step may still mend it).
        const std::vector<CGAL::SM_Vertex_index> loop = hole_loop(sm, border);
        std::array<Tried, 4> tried;
        std::array<bool, 4> done{};
        if (made != nullptr) {
            // Made ahead: only the faces added since can cross them now.
            tried = std::move(made->tried);
            done = made->done;
            for (int method = 0; method < 4; ++method) {
                Tried& t = tried[size_t(method)];
                if (!done[size_t(method)] || !t.disc || t.crosses || t.judge_failed || sm.num_faces() == made->first_face)
                    continue;
                try {
                    t.crosses = patch_crosses(sm, t.patch, made->first_face, view);
                } catch (...) {
                    t.judge_failed = true;
                }
            }
        } else {
            attempt_methods(sm, refused, border, loop, tried, done, view);
        }
        Tried* fallback = nullptr;
        for (int method = 0; method < 4; ++method) {
            Tried& t = tried[size_t(method)];
            if (!done[size_t(method)])
                t = attempt(sm, refused, border, loop, method, view);
            // A patch that could not be judged leaves the hole open.
            if (t.judge_failed)
                return;
            if (!t.disc)
                continue;
            if (!t.crosses) {
                add_patch(sm, t.patch, std::move(t.order));
                return;
            }
            if (fallback == nullptr && !t.patch.empty())
                fallback = &t;
        }
        if (fallback != nullptr)
            add_patch(sm, fallback->patch, std::move(fallback->order));
        else
            add_patch(sm, ear_patch(sm, refused, loop));
    } catch (...) {
        // The hole stays open; it is marked tried all the same.
    }
}

namespace {

// A hole's loop that lies flat.
struct Flat_loop
{
    size_t hole = 0;
    std::vector<CGAL::SM_Vertex_index> loop;
    CGAL::Epick::Vector_3 normal; // unit, the side the loop turns counter-clockwise around
    double area = 0.0;
    Point_3 centre;
    // How far a corner may lie off the plane: rounding, well below any feature of the part.
    double reach = 0.0;
};

double off_plane(const Flat_loop& plane, const Point_3& p)
{
    return std::fabs((p - plane.centre) * plane.normal);
}

// p inside the loop seen along its normal (crossings of a ray along u).
bool inside_loop(const Surface_mesh& sm, const Flat_loop& outer, const Point_3& p)
{
    CGAL::Epick::Vector_3 u, v;
    plane_frame(outer.normal, u, v);
    const double px = (p - outer.centre) * u, py = (p - outer.centre) * v;
    bool inside = false;
    const size_t n = outer.loop.size();
    for (size_t k = 0; k < n; ++k) {
        const CGAL::Epick::Vector_3 a = sm.point(outer.loop[k]) - outer.centre;
        const CGAL::Epick::Vector_3 b = sm.point(outer.loop[(k + 1) % n]) - outer.centre;
        const double ay = a * v, by = b * v;
        if ((ay > py) != (by > py)) {
            const double ax = a * u, bx = b * u;
            if (px < ax + (py - ay) / (by - ay) * (bx - ax))
                inside = !inside;
        }
    }
    return inside;
}

// The loop of hole i when it lies flat: its corners apart and all within reach of their plane.
bool flat_loop(const Surface_mesh& sm, CGAL::SM_Halfedge_index border, Flat_loop& f)
{
    f.loop = hole_loop(sm, border);
    if (f.loop.size() < 3 || std::set<CGAL::SM_Vertex_index>(f.loop.begin(), f.loop.end()).size() != f.loop.size())
        return false;
    const CGAL::Epick::Vector_3 normal = loop_normal(sm, f.loop);
    const double length = std::sqrt(normal.squared_length());
    if (!(length > 0.0) || !std::isfinite(length))
        return false;
    f.normal = normal / length;
    f.area = 0.5 * length;
    CGAL::Epick::Vector_3 sum(0, 0, 0);
    CGAL::Bbox_3 box;
    double largest = 0.0;
    for (CGAL::SM_Vertex_index c : f.loop) {
        const Point_3& p = sm.point(c);
        sum = sum + (p - CGAL::ORIGIN);
        box += p.bbox();
        largest = std::max({largest, std::fabs(p.x()), std::fabs(p.y()), std::fabs(p.z())});
    }
    f.centre = CGAL::ORIGIN + sum / double(f.loop.size());
    const double diagonal = std::sqrt(CGAL::square(box.xmax() - box.xmin()) + CGAL::square(box.ymax() - box.ymin()) +
                                      CGAL::square(box.zmax() - box.zmin()));
    f.reach = std::max(1e-4 * diagonal, 8.0 * double(std::numeric_limits<float>::epsilon()) * largest);
    for (CGAL::SM_Vertex_index c : f.loop)
        if (off_plane(f, sm.point(c)) > f.reach)
            return false;
    return true;
}

} // namespace

// A flat face of a part that a broken export left out whole, with holes through it, leaves one
// loop round it and one round each hole's rim, in its plane and running the other way. Closed
// one by one, each loop's cap would cover the hole it rims as well; closed together, the face
// comes back as it was.
void hole_fill::Impl::fill_faces_with_holes()
{
    Surface_mesh& sm = *target_mesh;
    std::vector<Flat_loop> flat;
    for (size_t i = 0; i < filled.size(); ++i) {
        if (filled[i] != 0 || kind_of(sm, refused, refused_corners, border_halfedges[i]) == Hole_kind::skipped)
            continue;
        Flat_loop f;
        f.hole = i;
        if (flat_loop(sm, border_halfedges[i], f))
            flat.push_back(std::move(f));
    }
    if (flat.size() < 2)
        return;
    // The largest first, each taking the loops inside it that face the other way; a hole's rim
    // inside another hole's rim is left to a face of its own.
    std::stable_sort(flat.begin(), flat.end(), [](const Flat_loop& a, const Flat_loop& b) { return a.area > b.area; });
    std::vector<char> taken(flat.size(), 0);
    for (size_t o = 0; o < flat.size(); ++o) {
        if (taken[o])
            continue;
        const Flat_loop& outer = flat[o];
        std::set<CGAL::SM_Vertex_index> corners(outer.loop.begin(), outer.loop.end());
        std::vector<size_t> inner;
        for (size_t j = o + 1; j < flat.size(); ++j) {
            const Flat_loop& rim = flat[j];
            if (taken[j] || !(rim.area < outer.area) || rim.normal * outer.normal > -0.9999)
                continue;
            bool fits = true;
            for (CGAL::SM_Vertex_index c : rim.loop)
                fits = fits && off_plane(outer, sm.point(c)) <= outer.reach && corners.count(c) == 0;
            fits = fits && inside_loop(sm, outer, sm.point(rim.loop[0]));
            for (size_t k : inner)
                fits = fits && !inside_loop(sm, flat[k], sm.point(rim.loop[0]));
            if (!fits)
                continue;
            inner.push_back(j);
            corners.insert(rim.loop.begin(), rim.loop.end());
        }
        if (inner.empty())
            continue;
        std::vector<std::vector<CGAL::SM_Vertex_index>> loops{outer.loop};
        for (size_t j : inner)
            loops.push_back(flat[j].loop);
        try {
            const Patch patch = nested_patch(sm, loops, outer.normal);
            if (!closes_loops(sm, refused, loops, patch) || patch_crosses(sm, patch))
                continue;
            add_patch(sm, patch, adding_order(patch, true));
        } catch (...) {
            continue;
        }
        taken[o] = 1;
        filled[outer.hole] = 1;
        for (size_t j : inner) {
            taken[j] = 1;
            filled[flat[j].hole] = 1;
        }
    }
}

void hole_fill::fill_holes()
{
    if (impl->target_mesh == nullptr)
        return;
    impl->fill_faces_with_holes();
    Surface_mesh& sm = *impl->target_mesh;
    const size_t count = impl->filled.size();
    // The long holes: their patches are each judged against the whole mesh, whose points and faces
    // are gathered for them once.
    std::vector<char> long_hole(count, 0);
    Mesh_view view;
    if (!sm.has_garbage()) {
        bool any = false;
        for (size_t i = 0; i < count; ++i) {
            long_hole[i] = impl->filled[i] == 0 && kind_of(sm, impl->refused, impl->refused_corners,
                                                           impl->border_halfedges[i]) == Hole_kind::long_border;
            any = any || long_hole[i];
        }
        if (any)
            take_view(sm, view);
    }
    // A patch adds no corner and only joins corners of its own border, so the patches of a long
    // hole whose corners no other hole has come out the same before the holes ahead of it are
    // filled: with threads to spare, these are made side by side first. Only whether they cross
    // the faces those holes added is left to judge in turn.
    std::vector<size_t> ahead;
    // Faces are only added then, so those numbered from the present count on are the new ones.
    if (details::parallel_width() > 1 && count > 1 && !sm.has_garbage()) {
        std::map<CGAL::SM_Vertex_index, size_t> hole_of;
        std::vector<char> shared(count, 0);
        for (size_t i = 0; i < count; ++i) {
            if (impl->filled[i] != 0 || !sm.is_valid(impl->border_halfedges[i]) || !sm.is_border(impl->border_halfedges[i]))
                continue;
            for (CGAL::SM_Halfedge_index h : CGAL::halfedges_around_face(impl->border_halfedges[i], sm)) {
                const auto [at, added] = hole_of.emplace(sm.target(h), i);
                if (!added && at->second != i)
                    shared[i] = shared[at->second] = 1;
            }
        }
        for (size_t i = 0; i < count; ++i)
            if (long_hole[i] && !shared[i])
                ahead.push_back(i);
    }
    std::vector<Made> made(ahead.size() > 1 ? ahead.size() : 0);
    if (!made.empty()) {
        const size_t faces = sm.num_faces();
        details::parallel_indices(ahead.size(), [&](size_t k) {
            const CGAL::SM_Halfedge_index border = impl->border_halfedges[ahead[k]];
            made[k].first_face = faces;
            attempt_methods(sm, impl->refused, border, hole_loop(sm, border), made[k].tried, made[k].done,
                            view.faces > 0 ? &view : nullptr);
        });
    }
    for (size_t i = 0, k = 0; i < count; ++i) {
        Made* ready = nullptr;
        if (k < made.size() && ahead[k] == i)
            ready = &made[k++];
        impl->fill(i, ready, view.faces > 0 ? &view : nullptr);
    }
}

Surface_mesh* hole_fill::get_current_mesh()
{
    return impl->target_mesh;
}

} // namespace bv
