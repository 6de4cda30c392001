#pragma once

// Patches and reference geometry shared by the bv_offset tests.

#include "../bv_core/MeshFixtures.h"
#include "bv_offset/bv_offset.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace fixtures {

inline void build_patch(bv::MeshPatch& patch, const std::vector<Eigen::Vector3f>& points,
                        const std::vector<std::array<int, 3>>& triangles)
{
    std::vector<float> xyz;
    for (const Eigen::Vector3f& p : points)
        xyz.insert(xyz.end(), {p.x(), p.y(), p.z()});
    std::vector<int> triples;
    for (const auto& t : triangles)
        triples.insert(triples.end(), t.begin(), t.end());
    patch.BuildFromArrays(int(points.size()), xyz.data(), int(triangles.size()), triples.data());
}

inline void build_patch(bv::MeshPatch& patch, const bv::xMesh& mesh)
{
    std::vector<std::array<int, 3>> triangles;
    for (size_t f = 0; f < mesh.num_f(); ++f)
        triangles.push_back({int(mesh.fv(f, 0)), int(mesh.fv(f, 1)), int(mesh.fv(f, 2))});
    build_patch(patch, mesh.points, triangles);
}

// Unit sphere without its last `dropped` faces: an open surface with one hole.
inline bv::xMesh open_sphere(size_t rings, size_t sectors, size_t dropped)
{
    bv::xMesh m = sphere(1.f, rings, sectors);
    m.faces.resize(m.faces.size() - dropped);
    m.f_flags.resize(m.faces.size());
    return m;
}

// The patch's nodes in list order.
inline std::vector<bv::MeshNode*> node_list(const bv::MeshPatch& patch)
{
    std::vector<bv::MeshNode*> out;
    for (bv::MeshNode* n : patch.nodes)
        out.push_back(n);
    return out;
}

// Signed distance to the axis-aligned box [lo, hi]: negative inside.
inline double box_distance(const Eigen::Vector3d& p, const Eigen::Vector3d& lo, const Eigen::Vector3d& hi)
{
    const Eigen::Vector3d q = (p - (lo + hi) / 2).cwiseAbs() - (hi - lo) / 2;
    return q.cwiseMax(0.0).norm() + std::min(q.maxCoeff(), 0.0);
}

inline double segment_distance(const Eigen::Vector3d& p, const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    const Eigen::Vector3d ab = b - a;
    const double len2 = ab.squaredNorm();
    const double t = len2 > 0 ? std::clamp((p - a).dot(ab) / len2, 0.0, 1.0) : 0.0;
    return (p - (a + t * ab)).norm();
}

// Distance from p to the triangle by a different route than the library's: the plane when
// the projection falls inside (three edge-side signs agree), otherwise the nearest side.
inline double triangle_distance(const Eigen::Vector3d& p, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                const Eigen::Vector3d& c)
{
    const Eigen::Vector3d n = (b - a).cross(c - a);
    const double n2 = n.squaredNorm();
    if (n2 > 0) {
        const Eigen::Vector3d q = p - n * (n.dot(p - a) / n2);
        const double s0 = n.dot((b - a).cross(q - a));
        const double s1 = n.dot((c - b).cross(q - b));
        const double s2 = n.dot((a - c).cross(q - c));
        if (s0 >= 0 && s1 >= 0 && s2 >= 0)
            return (p - q).norm();
    }
    return std::min({segment_distance(p, a, b), segment_distance(p, b, c), segment_distance(p, c, a)});
}

} // namespace fixtures
