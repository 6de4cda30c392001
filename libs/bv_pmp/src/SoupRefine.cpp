// Soup repair, soup self-intersection test and autorefinement with rounding to float.
#include "SoupRefine.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/box_intersection_d.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <numeric>

namespace bv {
namespace detail {

namespace PMP = CGAL::Polygon_mesh_processing;
using K = CGAL::Epick;
using VIndex = CGAL::SM_Vertex_index;

namespace {

using Box = CGAL::Box_intersection_d::Box_with_info_d<double, 3, size_t>;

struct Found_intersection
{
};

class Pair_test
{
public:
    Pair_test(const Soup_points& points, const Soup_triangles& triangles) : pts(points), tris(triangles) {}

    bool operator()(size_t i, size_t j) const
    {
        const std::array<size_t, 3>& a = tris[i];
        const std::array<size_t, 3>& b = tris[j];
        int shared = 0;
        std::array<int, 3> in_b{{-1, -1, -1}};
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y)
                if (a[size_t(x)] == b[size_t(y)]) {
                    in_b[size_t(x)] = y;
                    ++shared;
                }
        if (shared == 3)
            return true;
        const bool a_flat = collinear(a);
        const bool b_flat = collinear(b);
        if (a_flat || b_flat) {
            // A flat triangle is the segment between its extreme corners; next to a triangle it
            // shares a corner with, it can only touch along edges the two already have in common.
            if (shared > 0)
                return false;
            if (a_flat && b_flat)
                return CGAL::do_intersect(longest_side(a), longest_side(b));
            return a_flat ? CGAL::do_intersect(longest_side(a), triangle(b))
                          : CGAL::do_intersect(longest_side(b), triangle(a));
        }
        if (shared == 0)
            return CGAL::do_intersect(triangle(a), triangle(b));
        if (shared == 2) {
            // Along a common edge they overlap only when coplanar and on the same side of it.
            int free_a = 0;
            while (in_b[size_t(free_a)] >= 0)
                ++free_a;
            const size_t e0 = a[size_t((free_a + 1) % 3)];
            const size_t e1 = a[size_t((free_a + 2) % 3)];
            size_t q = 0;
            for (size_t y = 0; y < 3; ++y)
                if (b[y] != e0 && b[y] != e1)
                    q = b[y];
            const Point_3& p0 = pts[e0];
            const Point_3& p1 = pts[e1];
            const Point_3& pa = pts[a[size_t(free_a)]];
            const Point_3& pb = pts[q];
            if (CGAL::orientation(p0, p1, pa, pb) != CGAL::COPLANAR)
                return false;
            return CGAL::coplanar_orientation(p0, p1, pa, pb) != CGAL::NEGATIVE;
        }
        // One common corner: any further contact reaches the edge opposite that corner in one of them.
        int corner_a = 0;
        while (in_b[size_t(corner_a)] < 0)
            ++corner_a;
        const int corner_b = in_b[size_t(corner_a)];
        const K::Segment_3 opposite_a(pts[a[size_t((corner_a + 1) % 3)]], pts[a[size_t((corner_a + 2) % 3)]]);
        const K::Segment_3 opposite_b(pts[b[size_t((corner_b + 1) % 3)]], pts[b[size_t((corner_b + 2) % 3)]]);
        return CGAL::do_intersect(opposite_a, triangle(b)) || CGAL::do_intersect(opposite_b, triangle(a));
    }

private:
    bool collinear(const std::array<size_t, 3>& t) const { return CGAL::collinear(pts[t[0]], pts[t[1]], pts[t[2]]); }
    K::Triangle_3 triangle(const std::array<size_t, 3>& t) const
    {
        return K::Triangle_3(pts[t[0]], pts[t[1]], pts[t[2]]);
    }
    K::Segment_3 longest_side(const std::array<size_t, 3>& t) const
    {
        size_t best = 0;
        double best_len = -1.0;
        for (size_t k = 0; k < 3; ++k) {
            const double len = CGAL::squared_distance(pts[t[k]], pts[t[(k + 1) % 3]]);
            if (len > best_len) {
                best_len = len;
                best = k;
            }
        }
        return K::Segment_3(pts[t[best]], pts[t[(best + 1) % 3]]);
    }

    const Soup_points& pts;
    const Soup_triangles& tris;
};

size_t find_root(std::vector<size_t>& parent, size_t i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// A Surface_mesh cannot hold edges of three or more faces, doubled faces or edges whose faces
// disagree in orientation: corners are joined only across edges of exactly two faces that run
// against each other, so every other edge becomes a border. No face is reoriented.
void soup_to_surface_mesh(const Soup_points& points, const Soup_triangles& triangles, Surface_mesh& sm)
{
    const size_t nf = triangles.size();
    struct Half_edge
    {
        size_t lo, hi, face, corner;
    };
    std::vector<Half_edge> hes;
    hes.reserve(3 * nf);
    for (size_t f = 0; f < nf; ++f)
        for (size_t k = 0; k < 3; ++k) {
            const size_t s = triangles[f][k];
            const size_t q = triangles[f][(k + 1) % 3];
            hes.push_back({std::min(s, q), std::max(s, q), f, k});
        }
    std::sort(hes.begin(), hes.end(), [](const Half_edge& x, const Half_edge& y) {
        return std::tie(x.lo, x.hi, x.face, x.corner) < std::tie(y.lo, y.hi, y.face, y.corner);
    });
    std::vector<size_t> parent(3 * nf);
    std::iota(parent.begin(), parent.end(), size_t(0));
    const auto unite = [&](size_t x, size_t y) { parent[find_root(parent, x)] = find_root(parent, y); };
    for (size_t a = 0; a < hes.size();) {
        size_t e = a + 1;
        while (e < hes.size() && hes[e].lo == hes[a].lo && hes[e].hi == hes[a].hi)
            ++e;
        if (e - a == 2) {
            const Half_edge& x = hes[a];
            const Half_edge& y = hes[a + 1];
            const std::array<size_t, 3>& tx = triangles[x.face];
            const std::array<size_t, 3>& ty = triangles[y.face];
            const bool opposite = tx[x.corner] == ty[(y.corner + 1) % 3];
            const bool doubled = tx[(x.corner + 2) % 3] == ty[(y.corner + 2) % 3];
            if (opposite && !doubled) {
                unite(3 * x.face + x.corner, 3 * y.face + (y.corner + 1) % 3);
                unite(3 * x.face + (x.corner + 1) % 3, 3 * y.face + y.corner);
            }
        }
        a = e;
    }
    sm.clear();
    std::vector<VIndex> corner_vertex(3 * nf);
    std::vector<VIndex> root_vertex(3 * nf);
    for (size_t c = 0; c < 3 * nf; ++c) {
        const size_t r = find_root(parent, c);
        if (root_vertex[r] == Surface_mesh::null_vertex())
            root_vertex[r] = sm.add_vertex(points[triangles[c / 3][c % 3]]);
        corner_vertex[c] = root_vertex[r];
    }
    for (size_t f = 0; f < nf; ++f) {
        if (sm.add_face(corner_vertex[3 * f], corner_vertex[3 * f + 1], corner_vertex[3 * f + 2]) !=
            Surface_mesh::null_face())
            continue;
        // Corners joined around a pinch that the mesh cannot represent: the face stands alone.
        const std::array<size_t, 3>& t = triangles[f];
        sm.add_face(sm.add_vertex(points[t[0]]), sm.add_vertex(points[t[1]]), sm.add_vertex(points[t[2]]));
    }
}

void surface_mesh_to_float_soup(Surface_mesh& sm, Soup_points& points, Soup_triangles& triangles)
{
    if (sm.has_garbage())
        sm.collect_garbage();
    points.clear();
    triangles.clear();
    points.reserve(sm.number_of_vertices());
    for (VIndex v : sm.vertices()) {
        const Point_3& p = sm.point(v);
        points.emplace_back(double(float(p.x())), double(float(p.y())), double(float(p.z())));
    }
    triangles.reserve(sm.number_of_faces());
    for (CGAL::SM_Face_index f : sm.faces()) {
        std::array<size_t, 3> t{};
        size_t k = 0;
        for (VIndex v : CGAL::vertices_around_face(sm.halfedge(f), sm)) {
            if (k < 3)
                t[k] = size_t(v);
            ++k;
        }
        if (k == 3)
            triangles.push_back(t);
    }
}

} // namespace

void repair_soup(Soup_points& points, Soup_triangles& triangles)
{
    if (points.empty() || triangles.empty()) {
        points.clear();
        triangles.clear();
        return;
    }
    PMP::repair_polygon_soup(points, triangles);
}

namespace {

// Calls found(i, j) for intersecting triangles i, j until it returns false.
template <class Found>
void for_each_intersecting_pair(const Soup_points& points, const Soup_triangles& triangles, const Found& found)
{
    std::vector<Box> boxes;
    boxes.reserve(triangles.size());
    for (size_t t = 0; t < triangles.size(); ++t) {
        const std::array<size_t, 3>& tri = triangles[t];
        boxes.emplace_back(points[tri[0]].bbox() + points[tri[1]].bbox() + points[tri[2]].bbox(), t);
    }
    std::vector<const Box*> handles(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i)
        handles[i] = &boxes[i];
    const Pair_test test(points, triangles);
    try {
        CGAL::box_self_intersection_d<CGAL::Sequential_tag>(handles.begin(), handles.end(),
                                                             [&](const Box* x, const Box* y) {
                                                                 if (test(x->info(), y->info()) &&
                                                                     !found(x->info(), y->info()))
                                                                     throw Found_intersection();
                                                             });
    } catch (const Found_intersection&) {
    }
}

} // namespace

bool soup_self_intersects(const Soup_points& points, const Soup_triangles& triangles)
{
    bool any = false;
    for_each_intersecting_pair(points, triangles, [&](size_t, size_t) {
        any = true;
        return false;
    });
    return any;
}

std::vector<std::pair<size_t, size_t>> soup_intersecting_pairs(const Soup_points& points,
                                                               const Soup_triangles& triangles)
{
    std::vector<std::pair<size_t, size_t>> pairs;
    for_each_intersecting_pair(points, triangles, [&](size_t i, size_t j) {
        pairs.emplace_back(i, j);
        return true;
    });
    return pairs;
}

bool autorefine_soup(Soup_points& points, Soup_triangles& triangles, int max_rounds)
{
    repair_soup(points, triangles);
    for (int round = 0; round < max_rounds; ++round) {
        if (triangles.empty() || !soup_self_intersects(points, triangles))
            return true;
        Surface_mesh sm;
        soup_to_surface_mesh(points, triangles, sm);
        try {
            PMP::experimental::autorefine(sm);
        } catch (...) {
            // CGAL gave up on this configuration; the rounded soup is kept as it is.
            return false;
        }
        surface_mesh_to_float_soup(sm, points, triangles);
        repair_soup(points, triangles);
    }
    return triangles.empty() || !soup_self_intersects(points, triangles);
}

} // namespace detail
} // namespace bv
