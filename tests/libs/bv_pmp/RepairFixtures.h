#pragma once

// Broken solids and CGAL-checked invariants shared by the repair tests. The CGAL checks compile
// once, optimised, in RepairFixtures.cpp (a test oracle), not in every test file that uses them.

#include "PmpFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fixtures {

// Every face taken by a Surface_mesh, closed, outward and free of self-intersections as CGAL sees it.
::testing::AssertionResult is_clean_solid(const bv::xMesh& m);

// CGAL's tests of a surface mesh: no border edge; two faces that cross or touch elsewhere than at
// a shared edge or corner.
bool surface_closed(const bv::Surface_mesh& sm);
bool self_intersects(const bv::Surface_mesh& sm);
// The same of the faces of m a Surface_mesh takes.
bool self_intersects(const bv::xMesh& m);

// The same bytes: -0 is not +0, and a NaN point equals its copy.
inline bool same_mesh(const bv::xMesh& a, const bv::xMesh& b)
{
    if (a.num_v() != b.num_v() || a.num_f() != b.num_f())
        return false;
    for (size_t v = 0; v < a.num_v(); ++v)
        if (std::memcmp(a.point(v).data(), b.point(v).data(), 3 * sizeof(float)) != 0)
            return false;
    for (size_t f = 0; f < a.num_f(); ++f)
        if (a.faces[f] != b.faces[f])
            return false;
    return true;
}

inline bv::xMesh combined(const std::vector<bv::xMesh>& parts)
{
    bv::xMesh all;
    for (const bv::xMesh& part : parts)
        bv::combine_meshes(all, part);
    return all;
}

// The same surface with every face turned over.
inline bv::xMesh inside_out(bv::xMesh m)
{
    for (bv::xMesh::Face& f : m.faces)
        std::swap(f[1], f[2]);
    return m;
}

inline bv::xMesh without_faces(const bv::xMesh& m, std::vector<size_t> dropped)
{
    std::vector<size_t> keep;
    for (size_t f = 0; f < m.num_f(); ++f)
        if (std::find(dropped.begin(), dropped.end(), f) == dropped.end())
            keep.push_back(f);
    bv::xMesh out;
    bv::append_region_to_target(m, keep, out);
    return out;
}

// Every triangle split into three at its centroid: the same solid with more faces.
inline bv::xMesh split_at_centroids(const bv::xMesh& m)
{
    std::vector<Eigen::Vector3f> pts = m.points;
    std::vector<std::array<size_t, 3>> tris;
    for (size_t f = 0; f < m.num_f(); ++f) {
        const size_t c = pts.size();
        pts.push_back((m.point(m.fv(f, 0)) + m.point(m.fv(f, 1)) + m.point(m.fv(f, 2))) / 3.f);
        for (size_t k = 0; k < 3; ++k)
            tris.push_back({m.fv(f, k), m.fv_next(f, k), c});
    }
    return make_mesh(pts, tris);
}

// Box [0,2]^3 whose side walls are split at z = 1, with a square sheet spanning that loop inside.
inline bv::xMesh box_with_inner_sheet()
{
    std::vector<Eigen::Vector3f> pts;
    const float corner[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    for (float z : {0.f, 1.f, 2.f})
        for (const auto& c : corner)
            pts.emplace_back(c[0], c[1], z);
    std::vector<std::array<size_t, 3>> tris{{0, 2, 1}, {0, 3, 2}, {8, 9, 10}, {8, 10, 11}};
    for (size_t i = 0; i < 4; ++i) {
        const size_t j = (i + 1) % 4;
        tris.push_back({i, j, j + 4});
        tris.push_back({i, j + 4, i + 4});
        tris.push_back({i + 4, j + 4, j + 8});
        tris.push_back({i + 4, j + 8, i + 8});
    }
    tris.push_back({4, 5, 6});
    tris.push_back({4, 6, 7});
    return make_mesh(pts, tris);
}

#ifdef LAM_OPENSCAD_MODELS
// A CAD part exported by OpenSCAD at build time (tests/CMakeLists.txt).
inline bv::xMesh openscad_model(const std::string& name)
{
    bv::xMesh m;
    const std::filesystem::path path = std::filesystem::path(LAM_OPENSCAD_MODELS) / (name + ".stl");
    EXPECT_TRUE(bv::read_stl(m, path.string())) << path << " is missing: OpenSCAD exports it";
    return m;
}
#endif

// m's facets in a seeded order, each from a seeded one of its corners (its turn kept), the points
// in the order the facets first use them.
inline bv::xMesh shuffled(const bv::xMesh& m, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<size_t> order(m.num_f());
    for (size_t f = 0; f < order.size(); ++f)
        order[f] = f;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<size_t> index(m.num_v(), ~size_t(0));
    std::vector<Eigen::Vector3f> pts;
    std::vector<bv::xMesh::Face> faces;
    for (size_t f : order) {
        const size_t k0 = rng() % 3;
        size_t c[3];
        for (size_t k = 0; k < 3; ++k) {
            const size_t v = m.fv(f, (k0 + k) % 3);
            if (index[v] == ~size_t(0)) {
                index[v] = pts.size();
                pts.push_back(m.point(v));
            }
            c[k] = index[v];
        }
        faces.emplace_back(c[0], c[1], c[2]);
    }
    bv::xMesh out;
    out.add_data(pts, faces);
    return out;
}

// The faces of m by their corners' coordinates, each from its least corner, in order.
inline std::vector<std::array<float, 9>> face_set(const bv::xMesh& m)
{
    std::vector<std::array<float, 9>> set;
    for (size_t f = 0; f < m.num_f(); ++f) {
        std::array<std::array<float, 3>, 3> c;
        for (size_t k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                c[k][size_t(a)] = m.point(m.fv(f, k))[a];
        const size_t least = size_t(std::min_element(c.begin(), c.end()) - c.begin());
        std::array<float, 9> key;
        for (size_t k = 0; k < 3; ++k)
            std::copy(c[(least + k) % 3].begin(), c[(least + k) % 3].end(), key.begin() + std::ptrdiff_t(3 * k));
        set.push_back(key);
    }
    std::sort(set.begin(), set.end());
    return set;
}

inline double relative_error(double value, double expected)
{
    return std::fabs(value - expected) / std::fabs(expected);
}

} // namespace fixtures
