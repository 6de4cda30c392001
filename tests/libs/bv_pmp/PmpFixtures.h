#pragma once

// Solids and invariants shared by the bv_pmp tests.

#include "../bv_core/MeshFixtures.h"
#include "bv_pmp/bv_pmp.h"

#include <Eigen/Geometry>

#include <cmath>
#include <map>

namespace fixtures {

// Axis-aligned box [lo, hi] with outward triangles.
inline bv::xMesh box(const Eigen::Vector3f& lo, const Eigen::Vector3f& hi)
{
    std::vector<Eigen::Vector3f> pts;
    for (const Eigen::Vector3f& p : cube_points())
        pts.emplace_back(lo + p.cwiseProduct(hi - lo));
    return make_mesh(pts, cube_triangles());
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

inline double signed_volume(const bv::xMesh& m)
{
    double v = 0.0;
    for (size_t f = 0; f < m.num_f(); ++f) {
        const Eigen::Vector3d a = m.point(m.fv(f, 0)).cast<double>();
        const Eigen::Vector3d b = m.point(m.fv(f, 1)).cast<double>();
        const Eigen::Vector3d c = m.point(m.fv(f, 2)).cast<double>();
        v += a.dot(b.cross(c)) / 6.0;
    }
    return v;
}

// Closed and consistently oriented: every directed edge is used once and its reverse once.
inline bool is_closed(const bv::xMesh& m)
{
    if (m.num_f() == 0)
        return false;
    std::map<std::pair<size_t, size_t>, int> uses;
    for (size_t f = 0; f < m.num_f(); ++f)
        for (size_t k = 0; k < 3; ++k)
            ++uses[{m.fv(f, k), m.fv_next(f, k)}];
    for (const auto& [edge, count] : uses) {
        const auto twin = uses.find({edge.second, edge.first});
        if (count != 1 || twin == uses.end() || twin->second != 1)
            return false;
    }
    return true;
}

inline Eigen::Vector3f min_point(const bv::xMesh& m)
{
    Eigen::Vector3f lo = m.point(0);
    for (const Eigen::Vector3f& p : m.points)
        lo = lo.cwiseMin(p);
    return lo;
}

inline Eigen::Vector3f max_point(const bv::xMesh& m)
{
    Eigen::Vector3f hi = m.point(0);
    for (const Eigen::Vector3f& p : m.points)
        hi = hi.cwiseMax(p);
    return hi;
}

} // namespace fixtures
