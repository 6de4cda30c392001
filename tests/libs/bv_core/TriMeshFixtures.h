#pragma once

// TriMesh builders and checks shared by the bv_core tests.

#include "MeshFixtures.h"

#include <gtest/gtest.h>

namespace fixtures {

inline void fill_trimesh(bv::TriMesh& m, const std::vector<Eigen::Vector3f>& pts,
                         const std::vector<std::array<size_t, 3>>& tris)
{
    m.Clear();
    bv::tri::add_vertices(m, pts.size());
    bv::tri::add_faces(m, tris.size());
    for (size_t i = 0; i < pts.size(); ++i)
        m.vert[i].P() = pts[i];
    for (size_t i = 0; i < tris.size(); ++i)
        for (int k = 0; k < 3; ++k)
            m.face[i].V(k) = &m.vert[tris[i][size_t(k)]];
}

// An n x n grid of unit squares, two triangles each, in the plane z = offset, shifted by offset.
inline void fill_grid(bv::TriMesh& m, int n, float offset)
{
    std::vector<Eigen::Vector3f> pts;
    std::vector<std::array<size_t, 3>> tris;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            pts.emplace_back(float(x) + offset, float(y) + offset, offset);
    auto id = [&](int x, int y) { return size_t(y * (n + 1) + x); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            tris.push_back({id(x, y), id(x + 1, y), id(x, y + 1)});
            tris.push_back({id(x + 1, y), id(x + 1, y + 1), id(x, y + 1)});
        }
    fill_trimesh(m, pts, tris);
}

// Vertex indices of every face in vector order.
inline std::vector<std::array<size_t, 3>> trimesh_triangles(const bv::TriMesh& m)
{
    std::vector<std::array<size_t, 3>> tris;
    for (const bv::Face& f : m.face) {
        const Eigen::Matrix<size_t, 3, 1> v = bv::get_f_vids(m, &f);
        tris.push_back({v[0], v[1], v[2]});
    }
    return tris;
}

// Every face and vertex pointer lies inside the mesh's own vectors.
inline void expect_pointers_inside(const bv::TriMesh& m)
{
    for (const bv::Face& f : m.face)
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(f.V(k), m.vert.data());
            ASSERT_LT(f.V(k), m.vert.data() + m.vert.size());
        }
}

} // namespace fixtures
