#pragma once

// A generated closed mesh of one million triangles (a tube along a (2,3) torus knot) and its
// layers cut through the layer-contour path: cut every crossed face, chain the segments and
// finish the contour. Shared by the slicing and the layer-picture benchmarks.

#include "geometry/SegmentChainer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace knot {

constexpr int kAlong = 4000;  // rings along the knot
constexpr int kAround = 125;  // vertices per ring: 2 * 4000 * 125 = 1,000,000 triangles
constexpr float kScale = 10000.f; // tenths of a micrometre, as the slicer cuts

using P3 = bvk::Point<3, float>;

inline P3 knotPoint(double t)
{
    const double s = 20.0, r = std::cos(3 * t) + 2.0;
    return {float(s * r * std::cos(2 * t)), float(s * r * std::sin(2 * t)), float(-s * std::sin(3 * t))};
}

struct SliceInput
{
    bvk::Mesh3D mesh;
    std::vector<std::array<int32_t, 3>> vertices;
    std::vector<int32_t> heights;
    // Faces crossed by each layer, in face order.
    std::vector<uint32_t> layerStart;
    std::vector<uint32_t> layerFaces;
    bvk::SliceCutOptions options;
};

inline void buildMesh(bvk::Mesh3D& mesh)
{
    const double tube = 3.0;
    std::vector<P3> points;
    points.reserve(size_t(kAlong) * kAround);
    for (int i = 0; i < kAlong; ++i) {
        const double t = 2 * M_PI * i / kAlong, h = 1e-4;
        const P3 c = knotPoint(t), a = knotPoint(t - h), b = knotPoint(t + h);
        double T[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
        const double lt = std::sqrt(T[0] * T[0] + T[1] * T[1] + T[2] * T[2]);
        for (double& v : T)
            v /= lt;
        // N = T x z is never degenerate: the knot always moves in the plane.
        double N[3] = {T[1], -T[0], 0.0};
        const double ln = std::hypot(N[0], N[1]);
        N[0] /= ln;
        N[1] /= ln;
        const double B[3] = {T[1] * N[2] - T[2] * N[1], T[2] * N[0] - T[0] * N[2], T[0] * N[1] - T[1] * N[0]};
        for (int j = 0; j < kAround; ++j) {
            const double u = 2 * M_PI * j / kAround, cu = std::cos(u) * tube, su = std::sin(u) * tube;
            points.push_back({float(c.x + cu * N[0] + su * B[0]), float(c.y + cu * N[1] + su * B[1]),
                              float(c.z + cu * N[2] + su * B[2])});
        }
    }
    std::vector<bvk::Mesh3D::Face> faces;
    faces.reserve(size_t(kAlong) * kAround * 2);
    auto at = [](int i, int j) { return uint32_t((i % kAlong) * kAround + (j % kAround)); };
    for (int i = 0; i < kAlong; ++i)
        for (int j = 0; j < kAround; ++j) {
            bvk::Mesh3D::Face f, g;
            f.corners[0] = at(i, j), f.corners[1] = at(i + 1, j), f.corners[2] = at(i + 1, j + 1);
            g.corners[0] = at(i, j), g.corners[1] = at(i + 1, j + 1), g.corners[2] = at(i, j + 1);
            faces.push_back(f);
            faces.push_back(g);
        }
    mesh.assignLists(points, faces);
    mesh.rebuildTopology(nullptr);
    if (mesh.signedVolume() < 0)
        mesh.flipFaces();
}

// The mesh and the faces of layers at even steps over its height: layerCount(height in mm)
// layers, each in the middle of its step.
template <class LayerCount>
SliceInput makeSliceInput(LayerCount layerCount)
{
    {
        SliceInput s;
        buildMesh(s.mesh);
        for (const bvk::Mesh3D::Vertex& v : s.mesh.vertices)
            s.vertices.push_back({int32_t(v.position.x * kScale), int32_t(v.position.y * kScale),
                                  int32_t(v.position.z * kScale)});
        const int32_t z0 = int32_t(s.mesh.box.z0 * kScale), z1 = int32_t(s.mesh.box.z1 * kScale);
        const int kLayers = layerCount(double(s.mesh.box.z1) - double(s.mesh.box.z0));
        const double dz = double(z1 - z0) / kLayers;
        for (int k = 0; k < kLayers; ++k)
            s.heights.push_back(int32_t(z0 + (k + 0.5) * dz));

        // Face lists per layer: the slicer's selection, done once outside the timing.
        std::vector<std::vector<uint32_t>> lists(kLayers);
        for (size_t f = 0; f < s.mesh.faces.size(); ++f) {
            const uint32_t* c = s.mesh.faces[f].corners;
            const int32_t lo = std::min({s.vertices[c[0]][2], s.vertices[c[1]][2], s.vertices[c[2]][2]});
            const int32_t hi = std::max({s.vertices[c[0]][2], s.vertices[c[1]][2], s.vertices[c[2]][2]});
            if (lo == hi)
                continue;
            const auto first = std::lower_bound(s.heights.begin(), s.heights.end(), lo);
            for (auto it = first; it != s.heights.end() && *it <= hi; ++it)
                lists[size_t(it - s.heights.begin())].push_back(uint32_t(f));
        }
        s.layerStart.push_back(0);
        for (const auto& l : lists) {
            s.layerFaces.insert(s.layerFaces.end(), l.begin(), l.end());
            s.layerStart.push_back(uint32_t(s.layerFaces.size()));
        }
        s.options.platform = {-1000000, -1000000, 1000000, 1000000};
        return s;
    }
}

// One layer: cut, chain, finish, into contour. Returns the number of polygons.
inline size_t sliceLayer(const SliceInput& in, int layer, bvk::Contour<2, int>& contour)
{
    const int32_t z = in.heights[size_t(layer)];
    bvk::SegmentChainer chainer;
    chainer.segments.reserve(in.layerStart[size_t(layer) + 1] - in.layerStart[size_t(layer)]);
    for (uint32_t k = in.layerStart[size_t(layer)]; k < in.layerStart[size_t(layer) + 1]; ++k) {
        const uint32_t f = in.layerFaces[k];
        const bvk::Mesh3D::Face& face = in.mesh.faces[f];
        bvk::CutSegment s;
        const int32_t edge = bvk::cutTriangleAtZ(s, face, in.vertices[face.corners[0]].data(),
                                                 in.vertices[face.corners[1]].data(),
                                                 in.vertices[face.corners[2]].data(), z);
        if (edge < 0)
            continue;
        s.face = int32_t(f);
        s.nextFace = face.edges[edge].neighbour;
        chainer.segments.push_back(s);
    }
    chainer.simplify = 1;
    contour.reset();
    contour.flag = 1;
    // Offset, union and closing of open chains.
    chainer.build(contour, in.mesh, 3, in.options, z);
    chainer.reset();
    return contour.polygons.size();
}

} // namespace knot
