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
#include "tests/supports/SupportEndToEnd.h"

#include <algorithm>
#include <array>
#include <cmath>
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

inline std::vector<SupportScene> supportScenes()
{
    std::vector<SupportScene> out;
    for (float h : {5.0f, 6.2f, 7.5f, 2.5f})
        out.push_back(tableScene(h, h == 6.2f ? 17.0f : 0.0f));
    out.push_back(archScene());
    out.push_back(tScene());
    out.push_back(pyramidScene());
    out.push_back(shellScene());
    out.push_back(flushScene());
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
inline bvk::TriangleSoup runFamily(bvk::SprtGenerator_* gen, const std::vector<SupportScene>& scenes, bool hanging,
                                   int threads, bool shared)
{
    bvk::SynchMP::instance()->threadCount = uint8_t(threads);
    SprtSettings& s = SprtSettings::instance();
    s.gridSupports = true;
    s.edgeSupports = true;
    s.sharedSupports = shared;
    s.findLowest = false;
    s.allowHanging = hanging;
    setSupportFrame({0.0f, 0.0f});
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
