#pragma once

// Parts with material under their overhangs, as users meet them, and a run of one support
// family over such a part through Analyse and Generate. Shared by the scene tests and the
// support benchmark.

#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"
#include "params/NettyParam.h"
#include "params/TreedParam.h"
#include "params/TrussParam.h"
#include "scene/Bench3D.h"
#include "supports/NetsSprt3D.h"
#include "supports/StickSprt3D.h"
#include "supports/SupportFrame.h"
#include "supports/TreeSprt3D.h"
#include "supports/TrussSprt3D.h"
#include "tests/geometry/ScanSurface.h"
#include "tests/supports/SupportEndToEnd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace supports_test {

// The closed outward box from (x0, y0, z0) to (x1, y1, z1).
inline void addBoxSoup(bvk::TriangleSoup& soup, float x0, float y0, float z0, float x1, float y1, float z1)
{
    const auto p = [&](int i) {
        return bvk::Point<3, float>((i & 1) ? x1 : x0, (i & 2) ? y1 : y0, (i & 4) ? z1 : z0);
    };
    static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        soup.push_back({{p(q[0]), p(q[1]), p(q[2])}});
        soup.push_back({{p(q[0]), p(q[2]), p(q[3])}});
    }
}

// The boundary of a union of boxes {x0, y0, z0, x1, y1, z1}: cells of the grid through every box
// coordinate, a face wherever a filled cell meets an empty one, so touching boxes share no face.
inline void addBoxUnion(bvk::TriangleSoup& soup, const std::vector<std::array<float, 6>>& boxes)
{
    std::vector<float> axis[3];
    for (const auto& b : boxes)
        for (int a = 0; a < 3; ++a) {
            axis[a].push_back(b[size_t(a)]);
            axis[a].push_back(b[size_t(a) + 3]);
        }
    for (auto& v : axis) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    }
    const int n[3] = {int(axis[0].size()) - 1, int(axis[1].size()) - 1, int(axis[2].size()) - 1};
    const auto filled = [&](int i, int j, int k) {
        if (i < 0 || j < 0 || k < 0 || i >= n[0] || j >= n[1] || k >= n[2])
            return false;
        const float c[3] = {(axis[0][size_t(i)] + axis[0][size_t(i) + 1]) / 2, (axis[1][size_t(j)] + axis[1][size_t(j) + 1]) / 2,
                            (axis[2][size_t(k)] + axis[2][size_t(k) + 1]) / 2};
        for (const auto& b : boxes)
            if (b[0] < c[0] && c[0] < b[3] && b[1] < c[1] && c[1] < b[4] && b[2] < c[2] && c[2] < b[5])
                return true;
        return false;
    };
    const auto corner = [&](int i, int j, int k) {
        return bvk::Point<3, float>(axis[0][size_t(i)], axis[1][size_t(j)], axis[2][size_t(k)]);
    };
    for (int i = 0; i < n[0]; ++i)
        for (int j = 0; j < n[1]; ++j)
            for (int k = 0; k < n[2]; ++k) {
                if (!filled(i, j, k))
                    continue;
                // The cell's eight corners, bit 0 x, bit 1 y, bit 2 z; quads counter-clockwise from
                // outside, as addBoxSoup lays them.
                const auto p = [&](int b) { return corner(i + (b & 1), j + (b >> 1 & 1), k + (b >> 2 & 1)); };
                static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
                const bool open[6] = {!filled(i, j, k - 1), !filled(i, j, k + 1), !filled(i, j - 1, k),
                                      !filled(i, j + 1, k), !filled(i - 1, j, k), !filled(i + 1, j, k)};
                for (int f = 0; f < 6; ++f) {
                    if (!open[f])
                        continue;
                    soup.push_back({{p(quads[f][0]), p(quads[f][1]), p(quads[f][2])}});
                    soup.push_back({{p(quads[f][0]), p(quads[f][2]), p(quads[f][3])}});
                }
            }
}

// A thick spherical shell about the origin (outer radius R, inner r) from its pole down to the
// polar angle `last` (radians), closed by a ring at the rim: a dome open to below whose inner
// ceiling hangs over its own lower walls.
inline void addDomeShell(bvk::TriangleSoup& soup, float R, float r, float last, int rings, int sectors)
{
    const auto at = [&](float radius, int ring, int sector) {
        const double t = double(last) * ring / rings, f = 2.0 * M_PI * sector / sectors;
        return bvk::Point<3, float>(float(radius * std::sin(t) * std::cos(f)), float(radius * std::sin(t) * std::sin(f)),
                                    float(radius * std::cos(t)));
    };
    for (int i = 0; i < rings; ++i)
        for (int s = 0; s < sectors; ++s) {
            const int n = (s + 1) % sectors;
            // Outer surface facing out, inner surface facing the centre.
            if (i > 0)
                soup.push_back({{at(R, i, s), at(R, i + 1, s), at(R, i, n)}});
            soup.push_back({{at(R, i, n), at(R, i + 1, s), at(R, i + 1, n)}});
            if (i > 0)
                soup.push_back({{at(r, i, s), at(r, i, n), at(r, i + 1, s)}});
            soup.push_back({{at(r, i, n), at(r, i + 1, n), at(r, i + 1, s)}});
        }
    for (int s = 0; s < sectors; ++s) {
        const int n = (s + 1) % sectors;
        soup.push_back({{at(R, rings, s), at(r, rings, s), at(R, rings, n)}});
        soup.push_back({{at(R, rings, n), at(r, rings, s), at(r, rings, n)}});
    }
}

using Corner = bvk::Point<3, float>;

// The triangle (a, b, c) turned so that its normal points along `out`; a degenerate one is left out.
inline void addFacing(bvk::TriangleSoup& soup, const Corner& a, const Corner& b, const Corner& c, const Corner& out)
{
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(length > 1e-12))
        return;
    if (nx * out.x + ny * out.y + nz * out.z >= 0.0)
        soup.push_back({{a, b, c}});
    else
        soup.push_back({{a, c, b}});
}

inline void addQuadFacing(bvk::TriangleSoup& soup, const Corner& a, const Corner& b, const Corner& c, const Corner& d,
                          const Corner& out)
{
    addFacing(soup, a, b, c, out);
    addFacing(soup, a, c, d, out);
}

// The closed (r, z) loop, counter-clockwise, turned about the z axis through the sectors first to
// first + count of a full turn of `sectors`; a loop point on the axis stays one point. Less than a
// full turn is closed at both ends by fans of the loop, which must then be convex.
inline void addRevolved(bvk::TriangleSoup& soup, const std::vector<std::array<float, 2>>& loop, int first, int count,
                        int sectors)
{
    const auto angle = [sectors](int m) { return 2.0 * M_PI * double(m % sectors) / double(sectors); };
    const auto at = [&](const std::array<float, 2>& rz, int m) {
        const double a = angle(m);
        return Corner(float(rz[0] * std::cos(a)), float(rz[0] * std::sin(a)), rz[1]);
    };
    const size_t n = loop.size();
    for (size_t i = 0; i < n; ++i) {
        const std::array<float, 2>& p = loop[i];
        const std::array<float, 2>& q = loop[(i + 1) % n];
        if (p[0] == 0.0f && q[0] == 0.0f)
            continue;
        const float dr = q[0] - p[0], dz = q[1] - p[1];
        for (int k = first; k < first + count; ++k) {
            const double mid = (angle(k) + angle(k) + 2.0 * M_PI / sectors) * 0.5;
            const Corner out(float(dz * std::cos(mid)), float(dz * std::sin(mid)), -dr);
            addQuadFacing(soup, at(p, k), at(q, k), at(q, k + 1), at(p, k + 1), out);
        }
    }
    if (count >= sectors)
        return;
    const double a0 = angle(first), a1 = angle(first + count);
    for (size_t i = 1; i + 1 < n; ++i) {
        addFacing(soup, at(loop[0], first), at(loop[i], first), at(loop[i + 1], first),
                  Corner(float(std::sin(a0)), float(-std::cos(a0)), 0.0f));
        addFacing(soup, at(loop[0], first + count), at(loop[i], first + count), at(loop[i + 1], first + count),
                  Corner(float(-std::sin(a1)), float(std::cos(a1)), 0.0f));
    }
}

// A block from (0, 0, 0) to (2 a cells, depth, 2 a + 2 margin) pierced along y by one round hole
// (16 sides, radius r < a) in the middle of each 2a square cell of its middle band.
inline void addHoledBlock(bvk::TriangleSoup& soup, int cells, float a, float r, float margin, float depth)
{
    const float H = 2.0f * a + 2.0f * margin, cz = margin + a;
    const double step = M_PI / 8.0;
    // Offsets along a side of the cell's square for the side points -2 (corner) to 2 (corner).
    const auto offset = [a, step](int j) {
        const float t = std::abs(j) == 2 ? a : a * float(std::tan(std::abs(j) * step));
        return j < 0 ? -t : t;
    };
    const Corner front(0, -1, 0), back(0, 1, 0);
    const auto both = [&](const Corner& p, const Corner& q, const Corner& s) {
        addFacing(soup, p, q, s, front);
        addFacing(soup, Corner(p.x, depth, p.z), Corner(q.x, depth, q.z), Corner(s.x, depth, s.z), back);
    };
    std::vector<float> bounds;
    for (int k = 0; k <= cells; ++k)
        bounds.push_back(2.0f * a * float(k));
    std::vector<float> leftZ, rightZ;
    for (int k = 0; k < cells; ++k) {
        const float x0 = bounds[size_t(k)], x1 = bounds[size_t(k) + 1], cx = x0 + a;
        // Square and circle points at the 16 angles m pi / 8, m = 0 at +x, counter-clockwise.
        Corner sq[16], ci[16];
        for (int m = 0; m < 16; ++m) {
            const int side = ((m + 2) % 16) / 4; // 0 right, 1 top, 2 left, 3 bottom
            const int j = (m + 2) % 16 - 4 * side - 2;
            if (side == 0)
                sq[m] = Corner(x1, 0, cz + offset(j));
            else if (side == 1)
                sq[m] = Corner(cx - offset(j), 0, cz + a);
            else if (side == 2)
                sq[m] = Corner(x0, 0, cz - offset(j));
            else
                sq[m] = Corner(cx + offset(j), 0, cz - a);
            if (m % 4 == 2) // corners
                sq[m] = Corner(m == 2 || m == 14 ? x1 : x0, 0, m <= 6 ? cz + a : cz - a);
            ci[m] = Corner(cx + r * float(std::cos(m * step)), 0, cz + r * float(std::sin(m * step)));
        }
        for (int m = 0; m < 16; ++m) {
            const int n = (m + 1) % 16;
            both(sq[m], sq[n], ci[n]);
            both(sq[m], ci[n], ci[m]);
            // The hole's wall faces its axis.
            const Corner in(cx - (ci[m].x + ci[n].x) * 0.5f, 0, cz - (ci[m].z + ci[n].z) * 0.5f);
            addQuadFacing(soup, ci[m], ci[n], Corner(ci[n].x, depth, ci[n].z), Corner(ci[m].x, depth, ci[m].z), in);
        }
        // Below and above the cell: fans over the square's bottom and top sides.
        for (int m = 14; m > 10; --m)
            both(Corner(x0, 0, 0), sq[m], sq[m - 1]);
        both(Corner(x0, 0, 0), Corner(x1, 0, 0), sq[14]);
        for (int m = 6; m > 2; --m)
            both(Corner(x1, 0, H), sq[m], sq[m - 1]);
        both(Corner(x1, 0, H), Corner(x0, 0, H), sq[6]);
        if (k == 0)
            for (int m : {10, 9, 8, 7, 6})
                leftZ.push_back(sq[m].z);
        if (k == cells - 1)
            for (int m : {14, 15, 0, 1, 2})
                rightZ.push_back(sq[m].z);
    }
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        const float x0 = bounds[k], x1 = bounds[k + 1];
        addQuadFacing(soup, Corner(x0, 0, 0), Corner(x1, 0, 0), Corner(x1, depth, 0), Corner(x0, depth, 0), Corner(0, 0, -1));
        addQuadFacing(soup, Corner(x0, 0, H), Corner(x1, 0, H), Corner(x1, depth, H), Corner(x0, depth, H), Corner(0, 0, 1));
    }
    const float W = bounds.back();
    for (auto* zs : {&leftZ, &rightZ}) {
        zs->insert(zs->begin(), 0.0f);
        zs->push_back(H);
        const float x = zs == &leftZ ? 0.0f : W;
        const Corner out(zs == &leftZ ? -1.0f : 1.0f, 0, 0);
        for (size_t k = 0; k + 1 < zs->size(); ++k)
            addQuadFacing(soup, Corner(x, 0, (*zs)[k]), Corner(x, 0, (*zs)[k + 1]), Corner(x, depth, (*zs)[k + 1]),
                          Corner(x, depth, (*zs)[k]), out);
    }
}

// A scan-like closed surface: an ellipsoid of the radii about the origin whose radius carries the
// bumps of a scanned surface (tests/geometry/ScanSurface.h) and whose points are shaken by noise
// of relative size `noise`; rings from pole to pole, sectors around.
inline void addScannedBlob(bvk::TriangleSoup& soup, int rings, int sectors, const float radii[3], float bump, float noise,
                           unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> jitter(-1.f, 1.f);
    const auto point = [&](float theta, float phi) {
        const float scale = scanBumpScale(theta, phi, bump);
        const float sx = jitter(rng), sy = jitter(rng), sz = jitter(rng);
        return Corner((scale + noise * sx) * radii[0] * std::cos(theta) * std::cos(phi),
                      (scale + noise * sy) * radii[1] * std::cos(theta) * std::sin(phi),
                      (scale + noise * sz) * radii[2] * std::sin(theta));
    };
    const float pi = float(M_PI);
    const Corner south = point(-pi / 2, 0.f), north = point(pi / 2, 0.f);
    std::vector<Corner> grid;
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < sectors; ++s)
            grid.push_back(point(pi * float(r) / float(rings) - pi / 2, 2 * pi * float(s) / float(sectors)));
    const auto at = [&](int r, int s) { return grid[size_t((r - 1) * sectors + s % sectors)]; };
    // Outward: away from the centre.
    const auto away = [](const Corner& a, const Corner& b, const Corner& c) {
        return Corner(a.x + b.x + c.x, a.y + b.y + c.y, a.z + b.z + c.z);
    };
    for (int s = 0; s < sectors; ++s) {
        addFacing(soup, south, at(1, s + 1), at(1, s), away(south, at(1, s + 1), at(1, s)));
        addFacing(soup, north, at(rings - 1, s), at(rings - 1, s + 1), away(north, at(rings - 1, s), at(rings - 1, s + 1)));
    }
    for (int r = 1; r + 1 < rings; ++r)
        for (int s = 0; s < sectors; ++s) {
            addFacing(soup, at(r, s), at(r, s + 1), at(r + 1, s + 1), away(at(r, s), at(r, s + 1), at(r + 1, s + 1)));
            addFacing(soup, at(r, s), at(r + 1, s + 1), at(r + 1, s), away(at(r, s), at(r + 1, s + 1), at(r + 1, s)));
        }
}

// The soup turned by the column-major matrix m, then lifted so that its lowest point lies at z.
inline bvk::TriangleSoup tiltedOnto(const bvk::TriangleSoup& soup, const float m[16], float z)
{
    bvk::TriangleSoup out;
    bvk::TriangleSoup::appendTransformed(out, soup, m);
    float low = 1e9f;
    for (const auto& t : out)
        for (const auto& v : t.v)
            low = std::min(low, v.z);
    out.translate({0.0f, 0.0f, z - low});
    return out;
}

// The rotation about x by a, then about y by b (radians), column-major.
inline void tiltMatrix(float m[16], float a, float b)
{
    const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    // Ry(b) * Rx(a)
    const float r[16] = {cb, 0, -sb, 0, sb * sa, ca, cb * sa, 0, sb * ca, -sa, cb * ca, 0, 0, 0, 0, 1};
    std::copy(r, r + 16, m);
}

// A part as the user placed it: its mesh and the matrix that puts it on the platform.
struct SupportScene {
    std::string name;
    bvk::TriangleSoup local;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // Turned by `degrees` about the vertical through the origin, then moved by (x, y, z).
    void place(float degrees, float x, float y, float z)
    {
        const float a = degrees * 0.01745329252f, c = std::cos(a), s = std::sin(a);
        const float m[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, x, y, z, 1};
        std::copy(m, m + 16, matrix);
    }
    // The placed triangles, as the judge takes them.
    bvk::TriangleSoup placed() const
    {
        bvk::TriangleSoup out;
        bvk::TriangleSoup::appendTransformed(out, local, matrix);
        return out;
    }
    bvk::Mesh3D mesh() const
    {
        bvk::Mesh3D m;
        m.fromTriangleSoup(local);
        return m;
    }
};

// A 20 x 20 x h block under a 20 x 20 x 2 plate at 10 to 12: every edge of the plate is flush
// with a side of the block.
inline SupportScene tableScene(float h, float degrees)
{
    SupportScene s;
    s.name = "table h " + std::to_string(h);
    addBoxSoup(s.local, 0, 0, 0, 20, 20, h);
    addBoxSoup(s.local, 0, 0, 10, 20, 20, 12);
    s.place(degrees, -10.37f, -9.81f, 0.0f);
    return s;
}

// Two piers carry a deck at 12 to 14; between them a ledge 5 mm high stands against the left pier
// and reaches halfway under the deck.
inline SupportScene archScene()
{
    SupportScene s;
    s.name = "arch over a ledge";
    addBoxUnion(s.local, {{0, 0, 0, 4, 10, 12}, {22, 0, 0, 26, 10, 12}, {0, 0, 12, 26, 10, 14}, {4, 0, 0, 13, 10, 5}});
    s.place(23.0f, -12.1f, -6.3f, 0.0f);
    return s;
}

// A stem with a wide top: the underside of the top meets the stem's sides.
inline SupportScene tScene()
{
    SupportScene s;
    s.name = "T-shape";
    addBoxUnion(s.local, {{8, 0, 0, 13, 18, 9.3f}, {0, 0, 9.3f, 21, 18, 12.1f}});
    s.place(-31.0f, -9.6f, -8.2f, 0.0f);
    return s;
}

// Steps that widen upward: each step's underside ring hangs beside the step below.
inline SupportScene pyramidScene()
{
    SupportScene s;
    s.name = "upside-down stepped pyramid";
    const float widths[4] = {4.2f, 9.0f, 13.6f, 18.4f};
    std::vector<std::array<float, 6>> steps;
    for (int k = 0; k < 4; ++k) {
        const float h = widths[k] / 2.0f;
        steps.push_back({-h, -h, 3.1f * float(k), h, h, 3.1f * float(k + 1)});
    }
    addBoxUnion(s.local, steps);
    s.place(12.0f, 0.4f, -0.3f, 0.0f);
    return s;
}

// A dome open to below, tilted like a scanned head: curved undersides outside and a ceiling
// inside over its own lower walls, its rim standing above the platform.
inline SupportScene shellScene()
{
    SupportScene s;
    s.name = "tilted dome shell";
    addDomeShell(s.local, 10.0f, 8.6f, 1.95f, 14, 40);
    const float a = 0.45f, c = std::cos(a), sn = std::sin(a);
    // Tilted about x, then lifted so that its lowest point stays 1.5 mm above the platform.
    const float tilt[16] = {1, 0, 0, 0, 0, c, sn, 0, 0, -sn, c, 0, 0, 0, 0, 1};
    bvk::TriangleSoup tilted;
    bvk::TriangleSoup::appendTransformed(tilted, s.local, tilt);
    float low = 1e9f;
    for (const auto& t : tilted)
        for (const auto& v : t.v)
            low = std::min(low, v.z);
    s.local = tilted;
    s.place(7.0f, 0.6f, 1.1f, 1.5f - low);
    return s;
}

// An L: a plate over a lower block that is flush with three of the plate's edges.
inline SupportScene flushScene()
{
    SupportScene s;
    s.name = "flush edge";
    addBoxSoup(s.local, 0, 0, 0, 8.5f, 15, 6.3f);
    addBoxSoup(s.local, 0, 0, 9.7f, 19.5f, 15, 11.9f);
    s.place(37.0f, -8.0f, -7.0f, 0.0f);
    return s;
}

// A mushroom: a cap whose underside falls away from the stem and whose rim hangs beyond a thin
// base disc, on a stem standing on that disc; turned, 48 sectors.
inline SupportScene mushroomScene()
{
    SupportScene s;
    s.name = "mushroom";
    addRevolved(s.local,
                {{0, 0}, {9, 0}, {9, 1.2f}, {2.6f, 1.2f}, {2.6f, 9.5f}, {4, 9.4f}, {6, 9.1f}, {8, 8.6f}, {10, 7.8f},
                 {10.8f, 8.2f}, {11, 9.2f}, {10.4f, 10.8f}, {9, 12.4f}, {7, 13.6f}, {4.5f, 14.4f}, {2, 14.8f}, {0, 14.9f}},
                0, 48, 48);
    s.place(11.0f, 1.3f, -0.7f, 0.0f);
    return s;
}

// A spiral stair: eight steps 1.2 mm thick around a column, each turned 40 degrees and 2.2 mm
// higher than the one below and wide 55 degrees, so that each step hangs 1 mm over the last
// 15 degrees of the one below.
inline SupportScene spiralStairScene()
{
    SupportScene s;
    s.name = "spiral stair";
    addRevolved(s.local, {{0, 0}, {2.2f, 0}, {2.2f, 20}, {0, 20}}, 0, 72, 72);
    for (int k = 0; k < 8; ++k) {
        const float z0 = 2.0f + 2.2f * float(k);
        addRevolved(s.local, {{2.2f, z0}, {10, z0}, {10, z0 + 1.2f}, {2.2f, z0 + 1.2f}}, 8 * k, 11, 72);
    }
    s.place(-7.0f, 0.8f, 0.3f, 0.0f);
    return s;
}

// A thin-walled bracket: a base plate 1.2 mm thick with two slots, a wall up from it, a top
// flange with a slot reaching past the plate, a hook hanging from the flange with a lip turned
// back, and a low flange 0.23 mm above the plate.
inline SupportScene bracketScene()
{
    SupportScene s;
    s.name = "slotted bracket";
    addBoxUnion(s.local, {// base plate, slots at y 3 to 5 and 11 to 13 between x 8 and 18
                          {0, 0, 0, 30, 3, 1.2f}, {0, 3, 0, 8, 5, 1.2f}, {18, 3, 0, 30, 5, 1.2f},
                          {0, 5, 0, 30, 11, 1.2f}, {0, 11, 0, 8, 13, 1.2f}, {18, 11, 0, 30, 13, 1.2f},
                          {0, 13, 0, 30, 16, 1.2f},
                          // wall
                          {0, 0, 1.2f, 1.2f, 16, 18},
                          // top flange, slot at y 7 to 9 between x 10 and 20
                          {1.2f, 0, 16.8f, 34, 7, 18}, {1.2f, 7, 16.8f, 10, 9, 18}, {20, 7, 16.8f, 34, 9, 18},
                          {1.2f, 9, 16.8f, 34, 16, 18},
                          // hook and its lip
                          {26, 0, 10, 27.2f, 16, 16.8f}, {22, 0, 10, 26, 16, 11.2f},
                          // low flange
                          {1.2f, 0, 1.43f, 12, 16, 2.63f}});
    s.place(14.0f, -14.5f, -8.2f, 0.0f);
    return s;
}

// A block pierced by three round holes, tilted about two axes and held 2.5 mm above the platform:
// the holes' ceilings hang over their floors.
inline SupportScene holedBlockScene()
{
    SupportScene s;
    s.name = "tilted block with holes";
    bvk::TriangleSoup block;
    addHoledBlock(block, 3, 3.5f, 2.2f, 2.0f, 12.0f);
    float tilt[16];
    tiltMatrix(tilt, 0.21f, 0.35f);
    s.local = tiltedOnto(block, tilt, 2.5f);
    s.place(-21.0f, -9.0f, -6.0f, 0.0f);
    return s;
}

// A scanned blob, tilted, its lowest point 2 mm above the platform: bumps and noise give many
// small overhangs.
inline SupportScene scanScene()
{
    SupportScene s;
    s.name = "scanned blob";
    const float radii[3] = {11.0f, 8.5f, 7.5f};
    bvk::TriangleSoup blob;
    addScannedBlob(blob, 26, 44, radii, 0.03f, 0.002f, 5);
    float tilt[16];
    tiltMatrix(tilt, 0.35f, -0.2f);
    s.local = tiltedOnto(blob, tilt, 2.0f);
    s.place(29.0f, 0.5f, 0.9f, 0.0f);
    return s;
}

// A wall 1.2 mm thick and 9.5 mm high along an S of two half circles (radius 5 mm, 24 steps
// each), under a 1.5 mm deck at 10 mm that reaches 4 mm beyond it: columns stand beside the
// curved wall on every side.
inline SupportScene sWallScene()
{
    SupportScene s;
    s.name = "S-shaped wall";
    constexpr float R = 5.0f, half = 0.6f, H = 9.5f;
    constexpr int steps = 24;
    std::vector<Corner> left, right;
    for (int i = 0; i <= 2 * steps; ++i) {
        // Clockwise over (0, 0) from (-R, 0) to (R, 0), then counter-clockwise under (2R, 0) to
        // (3R, 0); left and right of the walking direction lie half the thickness off the line.
        const bool first = i <= steps;
        const double t = first ? double(i) / steps : double(i - steps) / steps;
        const double a = first ? M_PI * (1.0 - t) : M_PI * (1.0 + t);
        const double cx = first ? 0.0 : 2.0 * R, ux = std::cos(a), uy = std::sin(a);
        const double out = first ? half : -half;
        left.push_back(Corner(float(cx + (R + out) * ux), float((R + out) * uy), 0));
        right.push_back(Corner(float(cx + (R - out) * ux), float((R - out) * uy), 0));
    }
    const auto up = [](const Corner& c, float z) { return Corner(c.x, c.y, z); };
    const Corner down(0, 0, -1), top(0, 0, 1);
    for (size_t i = 0; i + 1 < left.size(); ++i) {
        const Corner& l0 = left[i];
        const Corner& l1 = left[i + 1];
        const Corner& r0 = right[i];
        const Corner& r1 = right[i + 1];
        addQuadFacing(s.local, l0, l1, r1, r0, down);
        addQuadFacing(s.local, up(l0, H), up(l1, H), up(r1, H), up(r0, H), top);
        const Corner outL(l0.x - r0.x, l0.y - r0.y, 0), outR(r0.x - l0.x, r0.y - l0.y, 0);
        addQuadFacing(s.local, l0, l1, up(l1, H), up(l0, H), outL);
        addQuadFacing(s.local, r0, r1, up(r1, H), up(r0, H), outR);
    }
    const auto cap = [&](size_t i, const Corner& inward) {
        addQuadFacing(s.local, left[i], right[i], up(right[i], H), up(left[i], H),
                      Corner(-inward.x, -inward.y, 0));
    };
    cap(0, Corner(left[1].x - left[0].x, left[1].y - left[0].y, 0));
    const size_t n = left.size() - 1;
    cap(n, Corner(left[n - 1].x - left[n].x, left[n - 1].y - left[n].y, 0));
    addBoxSoup(s.local, -R - half - 4.0f, -R - half - 4.0f, 10.0f, 3.0f * R + half + 4.0f, R + half + 4.0f, 11.5f);
    s.place(-9.0f, -12.5f, -4.0f, 0.0f);
    return s;
}

// Parts beyond the suite's scenes, built for the benchmarks: a grating of 1 mm bars (bars along
// x at 6 to 7 mm over four legs, bars along y on them at 7 to 8, 2 mm apart), and the slotted
// bracket tilted about x by the given angle and about y by a third of it, held 1 mm above the
// platform.
inline SupportScene gratingScene()
{
    SupportScene s;
    s.name = "grating of 1 mm bars";
    std::vector<std::array<float, 6>> boxes = {
        {0.5f, 0.5f, 0, 2.5f, 2.5f, 6}, {26.5f, 0.5f, 0, 28.5f, 2.5f, 6}, {0.5f, 26.5f, 0, 2.5f, 28.5f, 6},
        {26.5f, 26.5f, 0, 28.5f, 28.5f, 6}};
    for (int k = 0; k < 15; ++k) {
        boxes.push_back({0, 2.0f * float(k), 6, 29, 2.0f * float(k) + 1, 7});
        boxes.push_back({2.0f * float(k), 0, 7, 2.0f * float(k) + 1, 29, 8});
    }
    addBoxUnion(s.local, boxes);
    s.place(0.0f, -14.5f, -14.5f, 0.0f);
    return s;
}

inline SupportScene tiltedBracketScene(float degrees)
{
    SupportScene s = bracketScene();
    s.name = "slotted bracket tilted " + std::to_string(int(degrees)) + " degrees";
    float tilt[16];
    tiltMatrix(tilt, degrees * 0.01745329252f, degrees * 0.01745329252f / 3.0f);
    s.local = tiltedOnto(s.local, tilt, 1.0f);
    s.place(14.0f, -14.5f, -8.2f, 0.0f);
    return s;
}

// A round bar 1 mm across, a regular polygon of `sides` (a multiple of 4) flat on top and
// below, along x (along y when alongY) from `from` to `to`, its axis through (c, cz) across; its
// sides cut into `pieces` lengths, as a finely tessellated export of a round bar.
inline void addRoundBar(bvk::TriangleSoup& soup, int sides, bool alongY, float from, float to, float c, float cz,
                        int pieces)
{
    const double step = 2.0 * M_PI / double(sides), R = 0.5 / std::cos(step * 0.5);
    const auto at = [&](float t, int m) {
        const double a = step * (0.5 + double(m % sides));
        const float u = c + float(R * std::cos(a)), z = cz + float(R * std::sin(a));
        return alongY ? Corner(u, t, z) : Corner(t, u, z);
    };
    const auto axis = [&](float t) { return alongY ? Corner(0, t, 0) : Corner(t, 0, 0); };
    for (int m = 0; m < sides; ++m) {
        const double mid = step * double(m + 1);
        const float ou = float(std::cos(mid)), oz = float(std::sin(mid));
        const Corner out = alongY ? Corner(ou, 0, oz) : Corner(0, ou, oz);
        for (int k = 0; k < pieces; ++k) {
            const float t0 = from + (to - from) * float(k) / float(pieces);
            const float t1 = from + (to - from) * float(k + 1) / float(pieces);
            addQuadFacing(soup, at(t0, m), at(t1, m), at(t1, m + 1), at(t0, m + 1), out);
        }
    }
    for (int m = 1; m + 1 < sides; ++m) {
        addFacing(soup, at(from, 0), at(from, m), at(from, m + 1), axis(-1.0f));
        addFacing(soup, at(to, 0), at(to, m), at(to, m + 1), axis(1.0f));
    }
}

// A grating of 1 mm bars as a user's finer export gives it (about 12k faces): `bars` round bars
// of `sides` along x at 6 to 7 mm resting on four legs, as many along y on them at 7 to 8, 2 mm
// apart; each bar its own closed shell, the bars along y standing on the flats of those along x.
inline SupportScene roundGratingScene(int sides, int bars)
{
    SupportScene s;
    s.name = "grating of " + std::to_string(bars) + " x " + std::to_string(bars) + " " + std::to_string(sides) +
             "-sided 1 mm bars";
    const float L = 2.0f * float(bars) - 1.0f;
    for (const float x : {0.5f, L - 2.5f})
        for (const float y : {0.5f, L - 2.5f})
            addBoxUnion(s.local, {{x, y, 0, x + 2, y + 2, 6}});
    const int pieces = std::max(1, int(std::lround((6000.0 / bars - 2.0 * (sides - 2)) / (2.0 * sides))));
    for (int k = 0; k < bars; ++k) {
        addRoundBar(s.local, sides, false, 0.0f, L, 2.0f * float(k) + 0.5f, 6.5f, pieces);
        addRoundBar(s.local, sides, true, 0.0f, L, 2.0f * float(k) + 0.5f, 7.5f, pieces);
    }
    s.place(0.0f, -0.5f * L, -0.5f * L, 0.0f);
    return s;
}

// The slotted bracket whose wall is pierced along x by four round holes (radius 1.5 mm, 16
// sides), tilted about x alone by the given angle and held 1 mm above the platform: the holes
// stay level whatever the tilt, so their ceilings hang at every angle, where the bracket's flat
// undersides hang only below the critical angle. The wall is a shell of its own from the
// platform up; the plate and flanges meet it only in vertical faces, so no hidden face hangs.
inline SupportScene holedBracketScene(float degrees)
{
    SupportScene s;
    s.name = "holed bracket tilted " + std::to_string(int(degrees)) + " degrees";
    bvk::TriangleSoup local;
    addBoxUnion(local, {{1.2f, 0, 0, 30, 3, 1.2f}, {1.2f, 3, 0, 8, 5, 1.2f}, {18, 3, 0, 30, 5, 1.2f},
                        {1.2f, 5, 0, 30, 11, 1.2f}, {1.2f, 11, 0, 8, 13, 1.2f}, {18, 11, 0, 30, 13, 1.2f},
                        {1.2f, 13, 0, 30, 16, 1.2f}});
    addBoxUnion(local, {{1.2f, 0, 16.8f, 34, 7, 18}, {1.2f, 7, 16.8f, 10, 9, 18}, {20, 7, 16.8f, 34, 9, 18},
                        {1.2f, 9, 16.8f, 34, 16, 18}, {26, 0, 10, 27.2f, 16, 16.8f}, {22, 0, 10, 26, 16, 11.2f}});
    addBoxUnion(local, {{1.2f, 0, 1.43f, 12, 16, 2.63f}});
    // The wall: a block 16 x 1.2 x 18 with its holes along y, turned a quarter about z onto
    // x 0 to 1.2, y 0 to 16, z 0 to 18.
    bvk::TriangleSoup wall;
    addHoledBlock(wall, 4, 2.0f, 1.5f, 7.0f, 1.2f);
    const float quarter[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1.2f, 0, 0, 1};
    bvk::TriangleSoup::appendTransformed(local, wall, quarter);
    float tilt[16];
    tiltMatrix(tilt, degrees * 0.01745329252f, 0.0f);
    s.local = tiltedOnto(local, tilt, 1.0f);
    s.place(14.0f, -14.5f, -8.2f, 0.0f);
    return s;
}

// A block 20 x 12 x 5 with a slot `slot` mm high through it along x over a 2 mm floor, between
// walls 3 mm thick: the slot's 20 x 6 ceiling at 2 + slot is its only overhang, all of it over
// the floor. Centred on the platform.
inline SupportScene slottedBlockScene(float slot)
{
    SupportScene s;
    s.name = "slot " + std::to_string(slot) + " mm high";
    const float top = 2.0f + slot;
    addBoxUnion(s.local, {{0, 0, 0, 20, 12, 2}, {0, 0, 2, 20, 3, top}, {0, 9, 2, 20, 12, top},
                          {0, 0, top, 20, 12, top + 1.8f}});
    s.place(0.0f, -10.0f, -6.0f, 0.0f);
    return s;
}

// Built scenes 0 to 8, then the curved and thin-walled parts 9 to 14.
constexpr int kSupportSceneCount = 15;

// Scene i of supportScenes(), built alone: a test of one scene, and every test program's start
// (the cases are listed from the count), builds no other.
inline SupportScene supportScene(int i)
{
    constexpr float tableHeights[4] = {5.0f, 6.2f, 7.5f, 2.5f};
    if (i < 4)
        return tableScene(tableHeights[i], tableHeights[i] == 6.2f ? 17.0f : 0.0f);
    switch (i) {
    case 4: return archScene();
    case 5: return tScene();
    case 6: return pyramidScene();
    case 7: return shellScene();
    case 8: return flushScene();
    case 9: return mushroomScene();
    case 10: return spiralStairScene();
    case 11: return bracketScene();
    case 12: return holedBlockScene();
    case 13: return scanScene();
    default: return sWallScene();
    }
}

inline std::vector<SupportScene> supportScenes()
{
    std::vector<SupportScene> out;
    for (int i = 0; i < kSupportSceneCount; ++i)
        out.push_back(supportScene(i));
    return out;
}

// Parts that stand under each other's overhangs: a table whose plate and block are two parts,
// and an arch whose ledge is a part of its own. Each is a list of parts, placed alike.
inline std::vector<std::vector<SupportScene>> neighbourScenes()
{
    std::vector<std::vector<SupportScene>> out(2);
    out[0].resize(2);
    out[0][0].name = "plate over a neighbour block";
    addBoxSoup(out[0][0].local, 0, 0, 10, 20, 20, 12);
    out[0][1].name = "block under a neighbour plate";
    addBoxSoup(out[0][1].local, 0.5f, 0.5f, 0, 19.5f, 19.5f, 5);
    out[1].resize(2);
    out[1][0].name = "arch over a neighbour ledge";
    addBoxUnion(out[1][0].local, {{0, 0, 0, 4, 10, 12}, {22, 0, 0, 26, 10, 12}, {0, 0, 12, 26, 10, 14}});
    out[1][1].name = "ledge under a neighbour arch";
    addBoxSoup(out[1][1].local, 5, 0, 0, 13, 10, 5);
    for (SupportScene& s : out[0])
        s.place(0.0f, -10.37f, -9.81f, 0.0f);
    for (SupportScene& s : out[1])
        s.place(23.0f, -12.1f, -6.3f, 0.0f);
    return out;
}

// Every part's placed triangles in one soup.
inline bvk::TriangleSoup placedParts(const std::vector<SupportScene>& parts)
{
    bvk::TriangleSoup out;
    for (const SupportScene& part : parts) {
        const bvk::TriangleSoup placed = part.placed();
        out.insert(out.end(), placed.begin(), placed.end());
    }
    return out;
}

enum class Family { Stick, Tree, Truss, Net };

inline const char* familyName(Family f)
{
    switch (f) {
    case Family::Stick: return "stick";
    case Family::Tree: return "tree";
    case Family::Truss: return "truss";
    case Family::Net: return "net";
    }
    return "";
}

// The family's generator with its default parameter set made current.
inline bvk::SprtGenerator_* defaultGenerator(Family f)
{
    switch (f) {
    case Family::Stick: {
        bvk::StickParam set;
        bvk::StickSprt3D::instance()->setSupportParam(&set);
        return bvk::StickSprt3D::instance();
    }
    case Family::Tree: {
        bvk::TreedParam set;
        bvk::TreeSprt3D::instance()->setSupportParam(&set);
        return bvk::TreeSprt3D::instance();
    }
    case Family::Truss: {
        bvk::TrussParam set;
        bvk::TrussSprt3D::instance()->setSupportParam(&set);
        return bvk::TrussSprt3D::instance();
    }
    case Family::Net: {
        bvk::NettyParam set;
        bvk::NetsSprt3D::instance()->setSupportParam(&set);
        return bvk::NetsSprt3D::instance();
    }
    }
    return nullptr;
}

// How deep a family's own tips go into the part with its current parameters: the tip reaches
// `extend` past the support point, and on a face tilted up to the critical angle a corner of its
// square section (half-diagonal size x cone / sqrt 2) lies deeper still.
inline float tipEmbedding()
{
    const bvk::StickParam& p = gf_supportParam();
    return p.rebar.extend + p.rebar.size * p.rebar.cone * 0.5f * 1.41421356f;
}

// Analyse with the support tool's switches as a user leaves them (grid and edge supports on),
// then Generate's geometry: every support mesh as one soup in platform coordinates. With shared,
// the parts get one support object together.
// The thread count and support switches of a run: grid and edge supports, no lowest points.
inline void setRunSwitches(bool hanging, int threads, bool shared)
{
    bvk::SynchMP::instance()->threadCount = uint8_t(threads);
    SprtSettings& s = SprtSettings::instance();
    s.gridSupports = true;
    s.edgeSupports = true;
    s.sharedSupports = shared;
    s.findLowest = false;
    s.allowHanging = hanging;
    setSupportFrame({0.0f, 0.0f});
}

// With overhang, the batches' overhang faces (the area the uncovered figure is taken over).
inline bvk::TriangleSoup runFamily(bvk::SprtGenerator_* gen, const std::vector<SupportScene>& scenes, bool hanging,
                                   int threads, bool shared, float* uncovered = nullptr,
                                   bvk::TriangleSoup* overhang = nullptr,
                                   bvk::SprtPart_::BareOverhang* widest = nullptr)
{
    setRunSwitches(hanging, threads, shared);
    SprtSettings& s = SprtSettings::instance();
    StoredParts parts;
    for (const SupportScene& scene : scenes)
        parts.add(scene.mesh(), scene.matrix, QString::fromStdString(scene.name) + ".stl");
    s.designPass = true;
    parts.analyse(gen);
    s.designPass = false;
    bvk::TriangleSoup out;
    const bvk::Primitive<3, 2, float> box{-1000, -1000, -1000, 1000, 1000, 1000};
    for (auto& entry : gen->supportMap) {
        bvk::Mesh3D meshes[3];
        entry.second->collectGeometry(meshes, box);
        for (const bvk::Mesh3D& m : meshes)
            m.appendTriangles(out);
    }
    if (uncovered != nullptr)
        *uncovered = gen->uncoveredArea;
    if (widest != nullptr)
        *widest = gen->widestBare;
    // The faces lie in the support frame (the nets turn it); the supports on the platform.
    const float* frame = gf_supportContext().frame;
    if (overhang != nullptr)
        for (const auto& entry : gen->supportMap)
            for (const bvk::SprtBatch_* batch : entry.second->batches)
                for (int id : batch->faceIds) {
                    const bvk::SprtFace& f = entry.second->faces[size_t(id)];
                    overhang->push_back({{gf_transformPoint4(frame, f.a), gf_transformPoint4(frame, f.b),
                                          gf_transformPoint4(frame, f.c)}});
                }
    gen->clearAll();
    s.allowHanging = false;
    s.sharedSupports = false;
    return out;
}

// One part with its own support object.
inline bvk::TriangleSoup runFamily(bvk::SprtGenerator_* gen, const SupportScene& scene, bool hanging, int threads)
{
    return runFamily(gen, {scene}, hanging, threads, false);
}

} // namespace supports_test
