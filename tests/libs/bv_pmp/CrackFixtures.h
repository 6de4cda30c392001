#pragma once

// Closed solids meshed with flaws that exporters leave: flat facets, faces gridded apart on each
// side of an edge (T-junctions), shells nested without regard to their turn; and placements of a
// part (turns, scales, far from the origin).

#include "RealMeshFixtures.h"

#include <Eigen/Geometry>

#include <random>
#include <vector>

namespace fixtures {

// m with the face that runs a -> b split at the middle of that edge, and a flat facet on a, b and
// the middle point filling the crack: closed, every edge of two faces, one facet of no area.
// The middle must be exact (a and b differ in one coordinate, or by a power of two).
inline bv::xMesh with_flat_facet(bv::xMesh m, size_t a, size_t b)
{
    const size_t mid = m.num_v();
    for (size_t f = 0; f < m.num_f(); ++f)
        for (size_t k = 0; k < 3; ++k)
            if (m.fv(f, k) == a && m.fv_next(f, k) == b) {
                const size_t c = m.fv_prior(f, k);
                m.faces[f] = bv::xMesh::Face(a, mid, c);
                const Eigen::Vector3f middle = (m.point(a) + m.point(b)) / 2.f;
                m.add_data({middle}, {bv::xMesh::Face(mid, b, c), bv::xMesh::Face(a, b, mid)});
                return m;
            }
    return m;
}

// A torus of octagonal section (radius 10, section 6 across) in 32 sectors, with a flat facet
// on a horizontal edge of its top.
inline bv::xMesh torus_with_flat_facet()
{
    const float r = 10.f;
    const bv::xMesh torus = revolved({{r + 3, -1}, {r + 3, 1}, {r + 1, 3}, {r - 1, 3}, {r - 3, 1}, {r - 3, -1},
                                      {r - 1, -3}, {r + 1, -3}},
                                     32);
    // Profile points 2 and 3 of sector 0 lie at (r + 1, 0, 3) and (r - 1, 0, 3).
    return with_flat_facet(torus, 3, 2);
}

// Box [0, size]^3 whose six faces are gridded apart, n x n for the n listed per face: where the
// grids differ, a vertex of one face lies on an edge of the next (T-junctions).
inline bv::xMesh gridded_box(float size, const std::array<int, 6>& grids)
{
    std::vector<Eigen::Vector3f> pts;
    std::vector<std::array<size_t, 3>> tris;
    for (int face = 0; face < 6; ++face) {
        const int axis = face / 2;
        const int side = face % 2;
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        const int n = grids[size_t(face)];
        const size_t base = pts.size();
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j) {
                Eigen::Vector3f p;
                p[axis] = float(side) * size;
                p[u] = size * float(i) / float(n);
                p[v] = size * float(j) / float(n);
                pts.push_back(p);
            }
        const auto at = [&](int i, int j) { return base + size_t(i * (n + 1) + j); };
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // u x v is the axis: counter-clockwise seen from the far side, clockwise from the near.
                std::array<size_t, 3> t1{at(i, j), at(i + 1, j), at(i + 1, j + 1)};
                std::array<size_t, 3> t2{at(i, j), at(i + 1, j + 1), at(i, j + 1)};
                if (side == 0) {
                    std::swap(t1[1], t1[2]);
                    std::swap(t2[1], t2[2]);
                }
                tris.push_back(t1);
                tris.push_back(t2);
            }
    }
    bv::xMesh m = make_mesh(pts, tris);
    // Welded as a file reader welds: only equal points join.
    m.garbage_collection();
    return m;
}

// Three spheres about one centre, each facing outward as an exporter that ignores turns writes
// them: a hollow ball (radii 10 and 7) with a ball of radius 4 loose in its cavity.
inline bv::xMesh ball_in_hollow_ball()
{
    bv::xMesh all;
    for (const bv::xMesh& s : {sphere(10.f, 16, 24), sphere(7.f, 14, 20), sphere(4.f, 10, 16)})
        bv::combine_meshes(all, s);
    return all;
}

inline double uv_sphere_volume(float radius, size_t rings, size_t sectors)
{
    return signed_volume(sphere(radius, rings, sectors));
}

// A placement of a part: turned about a seeded axis, scaled, moved.
struct Placement
{
    const char* name;
    unsigned seed; // 0: not turned
    float scale;
    Eigen::Vector3f offset;
};

inline void place(bv::xMesh& m, const Placement& p)
{
    Eigen::Matrix3f turn = Eigen::Matrix3f::Identity();
    if (p.seed != 0) {
        std::mt19937 rng(p.seed);
        std::uniform_real_distribution<float> unit(-1.f, 1.f);
        const Eigen::Vector3f axis = Eigen::Vector3f(unit(rng), unit(rng), unit(rng)).normalized();
        turn = Eigen::AngleAxisf(3.14159265f * unit(rng), axis).toRotationMatrix();
    }
    for (Eigen::Vector3f& q : m.points)
        q = p.scale * (turn * q) + p.offset;
    // Welded as a file reader welds, after the coordinates were rounded.
    m.garbage_collection();
}

// The program's repair: every switch on, small parts, holes 16, and the non-manifold offset and
// decimation cell in proportion to the part (0.002 and 0.005 on a part of 100).
inline bool program_repair(bv::xMesh& m, bv::xmesh_fix::fix_report* report = nullptr,
                           bv::xmesh_fix::fix_failure* failure = nullptr)
{
    const double size = (max_point(m) - min_point(m)).cast<double>().norm();
    bv::xmesh_fix fix;
    fix.set_ori_xmesh(m);
    const bool ok = fix.auto_fix(true, 10, true, 16, true, float(2e-5 * size), true, true, float(5e-5 * size));
    if (report)
        *report = fix.report;
    if (failure)
        *failure = fix.failure;
    return ok;
}

} // namespace fixtures
