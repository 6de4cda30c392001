#pragma once

// Meshes in integer units and their cut segments, as the slicer prepares them.

#include "MeshFixtures.h"

#include "geometry/SliceCutOptions.h"
#include "geometry/TriangleCut.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using bvk::IntVertex;

// trunc(scale * p) per vertex: 10000 gives tenths of a micrometre.
inline std::vector<IntVertex> intVertices(const bvk::Mesh3D& mesh, float scale)
{
    std::vector<IntVertex> out;
    mesh.verticesToUm(out, nullptr, scale);
    return out;
}

// (min, max) height of every face.
inline std::vector<bvk::IntRange> faceHeights(const bvk::Mesh3D& mesh, const std::vector<IntVertex>& v)
{
    std::vector<bvk::IntRange> out;
    for (const bvk::Mesh3D::Face& f : mesh.faces) {
        const int32_t z[3] = {v[f.corners[0]][2], v[f.corners[1]][2], v[f.corners[2]][2]};
        out.push_back({std::min({z[0], z[1], z[2]}), std::max({z[0], z[1], z[2]})});
    }
    return out;
}

// One record per face that the height crosses, in face order.
inline void cutFaces(std::vector<bvk::CutSegment>& out, const bvk::Mesh3D& mesh, const std::vector<IntVertex>& v, int32_t z)
{
    mesh.sliceFacesAtZ(out, v.data(), faceHeights(mesh, v).data(), z);
}

// Options without offsets, simplification or point reduction, so that areas stay exact.
inline bvk::SliceCutOptions exactOptions()
{
    bvk::SliceCutOptions o;
    o.smpl_poly = 0;
    o.max_dis = 0;
    o.spare_dis = 0;
    o.outin = 0;
    o.inout = 0;
    o.platform = {-2000000, -2000000, 2000000, 2000000};
    return o;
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
