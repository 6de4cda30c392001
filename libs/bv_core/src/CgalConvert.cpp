// Everything that touches CGAL: conversions to and from Surface_mesh and triangle soups, its
// neighbourhood helpers and the convex hull.
#include "ExchangeLoops.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/convex_hull_3.h>

#include <unordered_set>

namespace bv {

using details::for_each_index;
using VIndex = CGAL::SM_Vertex_index;
using FIndex = CGAL::SM_Face_index;

namespace {

Eigen::Vector3f to_float(const Point_3& p)
{
    return Eigen::Vector3f(float(p.x()), float(p.y()), float(p.z()));
}

// Widening float to double is exact, so a point that goes through here and back through to_float
// keeps its value. The way out of CGAL rounds, because the kernel stores doubles.
Point_3 to_point(const Eigen::Vector3f& p)
{
    return Point_3(double(p.x()), double(p.y()), double(p.z()));
}

std::array<float, 3> to_array(const Point_3& p)
{
    return {float(p.x()), float(p.y()), float(p.z())};
}

// Empties sm (its added property maps too) and reserves room for the given counts.
void reset_surface_mesh(Surface_mesh& sm, size_t nv, size_t nf)
{
    sm.clear();
    // The arguments are vertices, edges and faces. Three edges per triangle is the upper bound,
    // reached when no edge is shared: a tetrahedron with 4 faces reserves 12 edges and uses 6.
    sm.reserve(Surface_mesh::size_type(nv), Surface_mesh::size_type(3 * nf), Surface_mesh::size_type(nf));
}

// Vertex indices of a Surface_mesh are 32 bits wide.
VIndex vertex_index(size_t i)
{
    return VIndex(Surface_mesh::size_type(i));
}

// The vertices must already be in sm. After a refused triangle the later faces move up: if
// triangle 2 of 0 to 4 is refused, triangle 3 becomes face 2 and sm ends with 4 faces.
void add_triangle(Surface_mesh& sm, size_t a, size_t b, size_t c)
{
    // A triangle CGAL refuses (non-manifold, repeated vertex) is left out.
    sm.add_face(vertex_index(a), vertex_index(b), vertex_index(c));
}

template <class PointAt> void fill_soup_points(std::vector<Point_3>& out, size_t n, const PointAt& point_at)
{
    out.resize(n);
    for_each_index<size_t>(n, [&](size_t i) { out[i] = point_at(i); });
}

} // namespace

// ----- xMesh -------------------------------------------------------------------------------

bool read_xmesh_from_cgalmesh(xMesh& xmesh, const Surface_mesh& sm)
{
    const size_t nv = sm.num_vertices();
    const size_t nf = sm.num_faces();
    if (nf == 0 || nv == 0)
        return false;
    std::vector<Eigen::Vector3f> points(nv);
    std::vector<xMesh::Face> faces(nf);
    for_each_index<size_t>(nv, [&](size_t i) { points[i] = to_float(sm.point(vertex_index(i))); });
    for_each_index<size_t>(nf, [&](size_t i) {
        const std::array<VIndex, 3> v = get_f_vds(sm, FIndex(Surface_mesh::size_type(i)));
        faces[i] = xMesh::Face(size_t(v[0]), size_t(v[1]), size_t(v[2]));
    });
    xmesh.move_in(points, faces);
    return true;
}

bool save_xmesh_to_cgalmesh(const xMesh& xmesh, Surface_mesh& sm)
{
    if (xmesh.num_v() == 0 || xmesh.num_f() == 0)
        return false;
    reset_surface_mesh(sm, xmesh.num_v(), xmesh.num_f());
    // Vertices go one by one into an emptied mesh, so point i gets vertex index i and the face
    // corners below need no lookup table.
    for (size_t i = 0; i < xmesh.num_v(); ++i)
        sm.add_vertex(to_point(xmesh.point(i)));
    for (size_t i = 0; i < xmesh.num_f(); ++i)
        add_triangle(sm, xmesh.fv(i, 0), xmesh.fv(i, 1), xmesh.fv(i, 2));
    return true;
}

bool read_xmesh_from_triangle_soup(xMesh& xmesh, const std::vector<Point_3>& soup_points,
                                   const std::vector<std::array<size_t, 3>>& soup_triangles)
{
    if (soup_points.empty() || soup_triangles.empty())
        return false;
    std::vector<Eigen::Vector3f> points(soup_points.size());
    std::vector<xMesh::Face> faces(soup_triangles.size());
    for_each_index<size_t>(points.size(), [&](size_t i) { points[i] = to_float(soup_points[i]); });
    for_each_index<size_t>(faces.size(), [&](size_t i) {
        const std::array<size_t, 3>& t = soup_triangles[i];
        faces[i] = xMesh::Face(t[0], t[1], t[2]);
    });
    xmesh.move_in(points, faces);
    return true;
}

// Both output arrays are resized and overwritten, but stay untouched when the mesh lacks vertices
// or faces. Triangles that a Surface_mesh would refuse are kept, as a soup has no connectivity.
bool save_xmesh_to_triangle_soup(const xMesh& xmesh, std::vector<Point_3>& soup_points,
                                 std::vector<std::array<size_t, 3>>& soup_triangles)
{
    if (xmesh.num_v() == 0 || xmesh.num_f() == 0)
        return false;
    fill_soup_points(soup_points, xmesh.num_v(), [&](size_t i) { return to_point(xmesh.point(i)); });
    soup_triangles.resize(xmesh.num_f());
    for_each_index<size_t>(xmesh.num_f(), [&](size_t i) {
        soup_triangles[i] = {xmesh.fv(i, 0), xmesh.fv(i, 1), xmesh.fv(i, 2)};
    });
    return true;
}

// ----- TriMesh -----------------------------------------------------------------------------

namespace data_convert {

bool read_vcgmesh_from_cgalmesh(TriMesh& trimesh, const Surface_mesh& sm)
{
    const size_t nv = sm.num_vertices();
    const size_t nf = sm.num_faces();
    if (nf == 0 || nv == 0)
        return false;
    // Has to come before the loops: the faces store pointers into trimesh.vert, so the vertex
    // array needs its final size first. Growing it later could leave those pointers dangling.
    details::reset_trimesh(trimesh, nv, nf);
    for_each_index<size_t>(nv, [&](size_t i) { trimesh.vert[i].P() = to_float(sm.point(vertex_index(i))); });
    for_each_index<size_t>(nf, [&](size_t i) {
        const std::array<VIndex, 3> v = get_f_vds(sm, FIndex(Surface_mesh::size_type(i)));
        for (int k = 0; k < 3; ++k)
            trimesh.face[i].V(k) = &trimesh.vert[size_t(v[k])];
    });
    return true;
}

bool save_vcgmesh_to_cgalmesh(const TriMesh& trimesh, Surface_mesh& sm)
{
    if (trimesh.vn <= 0 || trimesh.fn <= 0)
        return false;
    reset_surface_mesh(sm, size_t(trimesh.vn), size_t(trimesh.fn));
    for (int i = 0; i < trimesh.vn; ++i)
        sm.add_vertex(to_point(trimesh.vert[size_t(i)].P()));
    for (int i = 0; i < trimesh.fn; ++i) {
        // Corners are vertex pointers in this mesh type; their indices fit sm because its vertices
        // were added in array order.
        const Eigen::Matrix<size_t, 3, 1> v = get_f_vids(trimesh, &trimesh.face[size_t(i)]);
        add_triangle(sm, v[0], v[1], v[2]);
    }
    return true;
}

bool read_vcgmesh_from_triangle_soup(TriMesh& trimesh, const std::vector<Point_3>& soup_points,
                                     const std::vector<std::array<size_t, 3>>& soup_triangles)
{
    if (soup_points.empty() || soup_triangles.empty())
        return false;
    details::reset_trimesh(trimesh, soup_points.size(), soup_triangles.size());
    for_each_index<size_t>(soup_points.size(),
                           [&](size_t i) { trimesh.vert[i].P() = to_float(soup_points[i]); });
    for_each_index<size_t>(soup_triangles.size(), [&](size_t i) {
        for (int k = 0; k < 3; ++k)
            trimesh.face[i].V(k) = &trimesh.vert[soup_triangles[i][size_t(k)]];
    });
    return true;
}

bool save_vcgmesh_to_triangle_soup(const TriMesh& trimesh, std::vector<Point_3>& soup_points,
                                   std::vector<std::array<size_t, 3>>& soup_triangles)
{
    if (trimesh.fn <= 0 || trimesh.vn <= 0)
        return false;
    fill_soup_points(soup_points, size_t(trimesh.vn),
                     [&](size_t i) { return to_point(trimesh.vert[i].P()); });
    soup_triangles.resize(size_t(trimesh.fn));
    for_each_index<size_t>(size_t(trimesh.fn), [&](size_t i) {
        const Eigen::Matrix<size_t, 3, 1> v = get_f_vids(trimesh, &trimesh.face[i]);
        soup_triangles[i] = {v[0], v[1], v[2]};
    });
    return true;
}

// ----- exchange record ---------------------------------------------------------------------

bool read_cgalmesh_from_3dmeshapi(Surface_mesh& sm, const API_Mesh_3D& api)
{
    if (!details::api_readable(api))
        return false;
    reset_surface_mesh(sm, api.vertex_count, api.face_count);
    // Serial on the calling thread: add_vertex and add_face append one element each.
    for (uint32_t i = 0; i < api.vertex_count; ++i) {
        const std::array<float, 3> p = api.get_vertex(api.user_data, i);
        sm.add_vertex(Point_3(p[0], p[1], p[2]));
    }
    for (uint32_t i = 0; i < api.face_count; ++i) {
        const std::array<uint32_t, 3> f = api.get_face(api.user_data, i);
        add_triangle(sm, f[0], f[1], f[2]);
    }
    return true;
}

bool save_cgalmesh_to_3dmeshapi(const Surface_mesh& sm, API_Mesh_3D& api)
{
    const uint32_t nv = uint32_t(sm.number_of_vertices());
    const uint32_t nf = uint32_t(sm.number_of_faces());
    return details::write_api<unsigned int>(
        api, nv, nf, [&](unsigned int i) { return to_array(sm.point(vertex_index(i))); },
        [&](unsigned int i) {
            const std::array<VIndex, 3> v = get_f_vds(sm, FIndex(i));
            return std::array<uint32_t, 3>{uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2])};
        });
}

bool read_triangle_soup_from_3dmeshapi(std::vector<Point_3>& soup_points,
                                       std::vector<std::array<size_t, 3>>& soup_triangles,
                                       const API_Mesh_3D& api)
{
    if (!details::api_readable(api))
        return false;
    // The callbacks below write by index and do not append, so both arrays need their full size
    // before read_api runs.
    soup_points.resize(api.vertex_count);
    soup_triangles.resize(api.face_count);
    details::read_api<unsigned int>(
        api,
        [&](unsigned int i, const std::array<float, 3>& p) { soup_points[i] = Point_3(p[0], p[1], p[2]); },
        [&](unsigned int i, const std::array<uint32_t, 3>& f) {
            soup_triangles[i] = {f[0], f[1], f[2]};
        });
    return true;
}

// Counts and corner indices are cut to 32 bits for the record, so the soup must have fewer than
// 2^32 points and triangles. An empty soup is not tested here but passed on to write_api.
bool save_triangle_soup_to_3dmeshapi(const std::vector<Point_3>& soup_points,
                                     const std::vector<std::array<size_t, 3>>& soup_triangles,
                                     API_Mesh_3D& api)
{
    return details::write_api<unsigned int>(
        api, uint32_t(soup_points.size()), uint32_t(soup_triangles.size()),
        [&](unsigned int i) { return to_array(soup_points[i]); },
        [&](unsigned int i) {
            const std::array<size_t, 3>& t = soup_triangles[i];
            return std::array<uint32_t, 3>{uint32_t(t[0]), uint32_t(t[1]), uint32_t(t[2])};
        });
}

} // namespace data_convert

// ----- Surface_mesh neighbourhoods ---------------------------------------------------------

std::array<VIndex, 3> get_f_vds(const Surface_mesh& sm, FIndex f)
{
    // A face without a half-edge gives three default indices, which are CGAL's invalid index.
    // Otherwise the corners follow the face's winding; just three half-edges are read, so the
    // faces have to be triangles.
    const CGAL::SM_Halfedge_index h = sm.halfedge(f);
    if (h == Surface_mesh::null_halfedge())
        return {VIndex(), VIndex(), VIndex()};
    const CGAL::SM_Halfedge_index h1 = sm.next(h);
    return {sm.target(h), sm.target(h1), sm.target(sm.next(h1))};
}

std::array<Point_3, 3> get_f_points(const Surface_mesh& sm, FIndex f)
{
    const std::array<VIndex, 3> v = get_f_vds(sm, f);
    return {sm.point(v[0]), sm.point(v[1]), sm.point(v[2])};
}

// Follows next from border until it comes round again, so border has to lie on the rim of a hole.
// A triangular hole gives 3 vertices, beginning with the target of border.
void collect_hole_vertices(const Surface_mesh& sm, CGAL::SM_Halfedge_index border,
                           std::vector<VIndex>& vertices)
{
    vertices.clear();
    CGAL::SM_Halfedge_index h = border;
    do {
        vertices.push_back(sm.target(h));
        h = sm.next(h);
    } while (h != border);
}

void collect_hole_faces(const Surface_mesh& sm, CGAL::SM_Halfedge_index border, std::vector<FIndex>& faces)
{
    faces.clear();
    std::unordered_set<FIndex> seen;
    CGAL::SM_Halfedge_index h = border;
    do {
        const FIndex f = sm.face(sm.opposite(h));
        // A face can own several rim edges: around a lone triangle the loop takes 3 steps, meets
        // the same face each time and keeps it once.
        if (seen.insert(f).second)
            faces.push_back(f);
        h = sm.next(h);
    } while (h != border);
}

namespace {

// Calls fn(h) for every half-edge whose target is v, turning around v.
template <class Fn> void around_target(const Surface_mesh& sm, VIndex v, const Fn& fn)
{
    const CGAL::SM_Halfedge_index start = sm.halfedge(v);
    if (start == Surface_mesh::null_halfedge())
        return;
    CGAL::SM_Halfedge_index h = start;
    do {
        fn(h);
        // next(h) leaves v and its opposite points back at v, so h keeps v as its target. Border
        // half-edges are visited too, so fn has to cope with a missing face.
        h = sm.opposite(sm.next(h));
    } while (h != start);
}

// Grows rings from the last range; neighbours(e, add) offers the candidates of element e.
template <class Element, class Neighbours>
int grow_rings(std::vector<Element>& elements, std::vector<std::pair<int, int>>& ranges, int rings,
               std::vector<int>& marks, int mark_base, const Neighbours& neighbours)
{
    // Ranges are half-open index pairs into elements, and the last one must exist as the seed. The
    // result includes the seed: {0, 1} with 6 neighbours and rings = 1 adds the range {1, 7} and
    // returns 7.
    int result = ranges.back().second - ranges.back().first;
    for (int r = 0; r < rings; ++r) {
        const std::pair<int, int> last = ranges.back();
        const int n = int(elements.size());
        // Only the previous ring is expanded. elements grows meanwhile, but last.second stays
        // fixed, so new entries wait for the next round; access is by index because push_back may
        // move the storage.
        for (int j = last.first; j < last.second; ++j) {
            neighbours(elements[size_t(j)], [&](Element e) {
                // A mark below mark_base counts as unvisited, so marks can serve several calls
                // without being cleared. With mark_base 10 the first ring gets 11 and the second
                // 12, so after two rings the next call needs a base of at least 13. Seeds must
                // already carry a mark of at least mark_base, or they could be added again.
                int& mark = marks[size_t(e)];
                if (mark >= mark_base)
                    return;
                mark = mark_base + r + 1;
                elements.push_back(e);
            });
        }
        const int added = int(elements.size()) - n;
        // An empty ring means the region is exhausted; stopping here keeps empty ranges out of the
        // list.
        if (added == 0)
            return result;
        ranges.emplace_back(n, int(elements.size()));
        result += added;
    }
    return result;
}

} // namespace

int get_vf_1_ring(const Surface_mesh& sm, std::vector<VIndex>& vertices, std::vector<FIndex>& faces)
{
    faces.clear();
    std::unordered_set<FIndex> seen;
    for (VIndex v : vertices) {
        around_target(sm, v, [&](CGAL::SM_Halfedge_index h) {
            // Neighbouring vertices share faces, so seen filters repeats: two adjacent inner
            // vertices with 6 faces each give 10, not 12. The null face marks a gap at the border.
            const FIndex f = sm.face(h);
            if (f != Surface_mesh::null_face() && seen.insert(f).second)
                faces.push_back(f);
        });
    }
    return int(faces.size());
}

// Faces count as neighbours when they share an edge, not just a corner, so one triangle gains at
// most 3 faces in its first ring. marks is indexed by face and must cover the face indices of sm.
int get_ff_ring(const Surface_mesh& sm, std::vector<FIndex>& faces, std::vector<std::pair<int, int>>& ranges,
                int rings, std::vector<int>& marks, int mark_base)
{
    return grow_rings(faces, ranges, rings, marks, mark_base, [&](FIndex f, const auto& add) {
        const CGAL::SM_Halfedge_index start = sm.halfedge(f);
        CGAL::SM_Halfedge_index h = start;
        do {
            // Across a border edge there is no face, and the null index would reach past the end
            // of marks, so it is filtered before add.
            const FIndex g = sm.face(sm.opposite(h));
            if (g != Surface_mesh::null_face())
                add(g);
            h = sm.next(h);
        } while (h != start);
    });
}

// Neighbours are the vertices one edge away, and marks is indexed by vertex. Each h points at v,
// so the target of its opposite is the far end of the edge.
int get_vv_ring(const Surface_mesh& sm, std::vector<VIndex>& vertices,
                std::vector<std::pair<int, int>>& ranges, int rings, std::vector<int>& marks, int mark_base)
{
    return grow_rings(vertices, ranges, rings, marks, mark_base, [&](VIndex v, const auto& add) {
        around_target(sm, v, [&](CGAL::SM_Halfedge_index h) { add(sm.target(sm.opposite(h))); });
    });
}

// ----- convex hull -------------------------------------------------------------------------

namespace tri {

// Returns false and leaves hull alone unless the live vertices span a volume: the four corners of
// a square pass the first two searches and fail the third. The points are copied out first, so
// hull may be the same mesh as m.
bool convex_hull(const TriMesh& m, TriMesh& hull)
{
    std::vector<Point_3> points;
    for (const Vertex& v : m.vert)
        if (!v.IsD())
            points.push_back(to_point(v.P()));
    // A solid hull needs a second point, a third off their line and a fourth off their plane.
    auto find = [&](const auto& accept) {
        // Index 0 is the fixed reference, so the search starts at 1. With no match the result is
        // not below points.size(); for an empty list it is 1, so the function returns before
        // points[0] is read.
        size_t i = 1;
        while (i < points.size() && !accept(points[i]))
            ++i;
        return i;
    };
    const size_t second = find([&](const Point_3& p) { return p != points[0]; });
    if (second >= points.size())
        return false;
    // Each search relies on the one before: collinear needs two distinct points to define a line,
    // and coplanar three that define a plane. The kernel's predicates are exact, so nearly flat
    // input is not mistaken for flat.
    const size_t third =
        find([&](const Point_3& p) { return !CGAL::collinear(points[0], points[second], p); });
    if (third >= points.size())
        return false;
    const size_t fourth =
        find([&](const Point_3& p) { return !CGAL::coplanar(points[0], points[second], points[third], p); });
    if (fourth >= points.size())
        return false;
    Surface_mesh sm;
    CGAL::convex_hull_3(points.begin(), points.end(), sm);
    // Hull corners are input points, which began as floats, so narrowing them again loses nothing.
    return data_convert::read_vcgmesh_from_cgalmesh(hull, sm);
}

} // namespace tri
} // namespace bv
