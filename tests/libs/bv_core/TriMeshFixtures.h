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
