#pragma once

// Solids and invariants shared by the bv_pmp tests.

#include "../bv_core/MeshFixtures.h"
#include "bv_pmp/bv_pmp.h"

#include <Eigen/Geometry>

#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

namespace fixtures {

// Axis-aligned box [lo, hi] with outward triangles.
inline bv::xMesh box(const Eigen::Vector3f& lo, const Eigen::Vector3f& hi)
{
    std::vector<Eigen::Vector3f> pts;
    for (const Eigen::Vector3f& p : cube_points())
        pts.emplace_back(lo + p.cwiseProduct(hi - lo));
    return make_mesh(pts, cube_triangles());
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

// The heap as other work leaves it: freed blocks of 64 bytes to 16 KB, each held apart from the
// next by a kept one, the larger ones at lower addresses (or the smaller ones), so that blocks
// asked for later in a fill may come from below those asked for first.
class Freed_blocks
{
public:
    explicit Freed_blocks(bool larger_below)
    {
        std::vector<void*> freed;
        for (size_t k = 0; k < 256; ++k) {
            freed.push_back(std::malloc((larger_below ? 256 - k : k + 1) * 64));
            kept.push_back(std::malloc(32));
        }
        for (void* p : freed)
            std::free(p);
    }
    ~Freed_blocks()
    {
        for (void* p : kept)
            std::free(p);
    }
    Freed_blocks(const Freed_blocks&) = delete;
    Freed_blocks& operator=(const Freed_blocks&) = delete;

private:
    std::vector<void*> kept;
};

} // namespace fixtures
