#pragma once

// Meshes in integer units and their cut segments, as the slicer prepares them.

#include "MeshFixtures.h"

#include "geometry/TriangleCut.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using IntVertex = std::array<int32_t, 3>;

// trunc(scale * p) per vertex: 10000 gives tenths of a micrometre.
inline std::vector<IntVertex> intVertices(const bvk::Mesh3D& mesh, float scale)
{
    std::vector<IntVertex> out;
    for (const bvk::Mesh3D::Vertex& v : mesh.vertices)
        out.push_back({int32_t(v.position.x * scale), int32_t(v.position.y * scale), int32_t(v.position.z * scale)});
    return out;
}

// One record per face that the height crosses, in face order.
inline void cutFaces(std::vector<bvk::CutSegment>& out, const bvk::Mesh3D& mesh, const std::vector<IntVertex>& v, int32_t z)
{
    out.clear();
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
        const bvk::Mesh3D::Face& face = mesh.faces[f];
        const int32_t* c[3] = {v[face.corners[0]].data(), v[face.corners[1]].data(), v[face.corners[2]].data()};
        const int32_t lo = std::min({c[0][2], c[1][2], c[2][2]}), hi = std::max({c[0][2], c[1][2], c[2][2]});
        if (lo > z || hi < z || lo == hi)
            continue;
        bvk::CutSegment s;
        const int32_t edge = bvk::cutTriangleAtZ(s, face, c[0], c[1], c[2], z);
        if (edge < 0)
            continue;
        s.face = int32_t(f);
        s.nextFace = face.edges[edge].neighbour;
        out.push_back(s);
    }
}

// Closed, outward UV sphere of radius r: rings + 1 latitudes (poles included), segs meridians.
inline bvk::Mesh3D makeUvSphere(float r, int rings, int segs)
{
    std::vector<P3> points;
    std::vector<std::array<uint32_t, 3>> tris;
    points.push_back({0, 0, -r});
    for (int i = 1; i < rings; ++i) {
        const double phi = -M_PI / 2 + M_PI * i / rings;
        for (int j = 0; j < segs; ++j) {
            const double th = 2 * M_PI * j / segs;
            points.push_back({float(r * std::cos(phi) * std::cos(th)), float(r * std::cos(phi) * std::sin(th)),
                              float(r * std::sin(phi))});
        }
    }
    points.push_back({0, 0, r});
    const uint32_t top = uint32_t(points.size() - 1);
    auto at = [segs](int ring, int j) { return uint32_t(1 + (ring - 1) * segs + (j % segs)); };
    for (int j = 0; j < segs; ++j)
        tris.push_back({0, at(1, j + 1), at(1, j)});
    for (int i = 1; i < rings - 1; ++i)
        for (int j = 0; j < segs; ++j) {
            tris.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
            tris.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
        }
    for (int j = 0; j < segs; ++j)
        tris.push_back({at(rings - 1, j), at(rings - 1, j + 1), top});
    return makeMesh(points, tris);
}
