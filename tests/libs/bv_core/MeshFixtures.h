#pragma once

// Small meshes shared by the bv_core tests.

#include "bv_core/bv_core.h"

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace fixtures {

inline bv::xMesh make_mesh(const std::vector<Eigen::Vector3f>& pts,
                           const std::vector<std::array<size_t, 3>>& tris)
{
    std::vector<bv::xMesh::Face> faces;
    for (const auto& t : tris)
        faces.emplace_back(t[0], t[1], t[2]);
    bv::xMesh m;
    m.add_data(pts, faces);
    return m;
}

// Unit cube, 8 corners, 12 outward triangles.
inline std::vector<Eigen::Vector3f> cube_points()
{
    std::vector<Eigen::Vector3f> p;
    for (int i = 0; i < 8; ++i)
        p.emplace_back(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
    return p;
}

inline std::vector<std::array<size_t, 3>> cube_triangles()
{
    return {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
            {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
}

inline bv::xMesh cube()
{
    return make_mesh(cube_points(), cube_triangles());
}

// UV sphere of the given radius: poles are vertices 0 (south) and 1 (north).
inline bv::xMesh sphere(float radius, size_t rings, size_t sectors)
{
    const float pi = 3.14159265358979f;
    std::vector<Eigen::Vector3f> pts{{0.f, 0.f, -radius}, {0.f, 0.f, radius}};
    for (size_t r = 1; r < rings; ++r) {
        const float theta = pi * float(r) / float(rings) - pi / 2;
        for (size_t s = 0; s < sectors; ++s) {
            const float phi = 2 * pi * float(s) / float(sectors);
            pts.emplace_back(radius * std::cos(theta) * std::cos(phi), radius * std::cos(theta) * std::sin(phi),
                             radius * std::sin(theta));
        }
    }
    const auto at = [&](size_t r, size_t s) { return 2 + (r - 1) * sectors + s % sectors; };
    std::vector<std::array<size_t, 3>> tris;
    for (size_t s = 0; s < sectors; ++s) {
        tris.push_back({0, at(1, s + 1), at(1, s)});
        tris.push_back({1, at(rings - 1, s), at(rings - 1, s + 1)});
        for (size_t r = 1; r + 1 < rings; ++r) {
            tris.push_back({at(r, s), at(r, s + 1), at(r + 1, s + 1)});
            tris.push_back({at(r, s), at(r + 1, s + 1), at(r + 1, s)});
        }
    }
    return make_mesh(pts, tris);
}

// The cube as a soup: three own points per triangle.
inline bv::xMesh cube_soup()
{
    const auto pts = cube_points();
    std::vector<Eigen::Vector3f> soup;
    std::vector<std::array<size_t, 3>> tris;
    for (const auto& t : cube_triangles()) {
        const size_t base = soup.size();
        for (size_t k = 0; k < 3; ++k)
            soup.push_back(pts[t[k]]);
        tris.push_back({base, base + 1, base + 2});
    }
    return make_mesh(soup, tris);
}

// Unordered vertex pair of every edge of the live faces.
// The corner points of every face, in face and corner order (compares geometry across renumbering).
inline std::vector<std::array<Eigen::Vector3f, 3>> face_points(const bv::xMesh& m)
{
    std::vector<std::array<Eigen::Vector3f, 3>> out;
    for (size_t f = 0; f < m.num_f(); ++f)
        out.push_back({m.point(m.fv(f, 0)), m.point(m.fv(f, 1)), m.point(m.fv(f, 2))});
    return out;
}

inline std::set<std::pair<size_t, size_t>> edge_set(const bv::xMesh& m)
{
    std::set<std::pair<size_t, size_t>> edges;
    for (size_t f = 0; f < m.num_f(); ++f) {
        if (m.is_delete_f(f))
            continue;
        for (size_t k = 0; k < 3; ++k) {
            const size_t a = m.fv(f, k);
            const size_t b = m.fv_next(f, k);
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    }
    return edges;
}

// count faces on the edge 0 -> 1, every other one running 1 -> 0, their third corners on five
// points around the edge: copies of a facet lie at one angle, and the records of the edge tie
// on everything but their face.
struct Tied_fan
{
    std::vector<Eigen::Vector3f> points;
    std::vector<std::array<size_t, 3>> triangles;
};

inline Tied_fan tied_fan(size_t count)
{
    Tied_fan fan;
    fan.points = {{0, 0, 0}, {1, 0, 0}};
    for (int k = 0; k < 5; ++k)
        fan.points.emplace_back(0.5f, std::cos(1.1f * float(k)), std::sin(1.1f * float(k)));
    for (size_t i = 0; i < count; ++i) {
        const size_t third = 2 + (i * 7) % 5;
        fan.triangles.push_back(i % 2 == 0 ? std::array<size_t, 3>{0, 1, third} : std::array<size_t, 3>{1, 0, third});
    }
    return fan;
}

// cycle: the fan's faces as the links of its edge visit them from face 0. Without ordering they
// run in face order; with ordering the copies at one angle follow each other in face order.
// Returns the first place that breaks this, or cycle.size().
inline size_t fan_order_break(const Tied_fan& fan, const std::vector<size_t>& cycle, bool ordered)
{
    for (size_t j = 1; j < cycle.size(); ++j) {
        if (!ordered && cycle[j] != j)
            return j;
        if (ordered && j + 1 < cycle.size() && fan.triangles[cycle[j]][2] == fan.triangles[cycle[j + 1]][2] &&
            cycle[j] > cycle[j + 1])
            return j;
    }
    return cycle.size();
}

} // namespace fixtures
