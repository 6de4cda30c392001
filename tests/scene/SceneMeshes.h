#pragma once

// Meshes with known topology counts and small slice stacks for the mesh store and drawing tests.

#include "geometry/SliceLayers2D.h"
#include "tests/geometry/MeshFixtures.h"

#include <cmath>

// Closed bipyramid over an n-gon in z = 0, apexes at z = +-1: 2n outward faces.
inline bvk::Mesh3D makeBipyramid(int n, float x0 = 0.0f)
{
    std::vector<P3> points{{x0, 0, 1}, {x0, 0, -1}};
    std::vector<std::array<uint32_t, 3>> tris;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        points.push_back({x0 + float(std::cos(a)), float(std::sin(a)), 0});
    }
    for (uint32_t i = 0; i < uint32_t(n); ++i) {
        const uint32_t a = 2 + i;
        const uint32_t b = 2 + (i + 1) % uint32_t(n);
        tris.push_back({0, a, b});
        tris.push_back({1, b, a});
    }
    return makeMesh(points, tris);
}

// Flat grid of n x m unit squares in z = 0 from (x0, 0): 2nm faces. Border edges in line count
// as T-junction neighbours: only the four corner edges stay open.
inline bvk::Mesh3D makeGrid(int n, int m, float x0)
{
    std::vector<P3> points;
    for (int j = 0; j <= m; ++j)
        for (int i = 0; i <= n; ++i)
            points.push_back({x0 + float(i), float(j), 0});
    std::vector<std::array<uint32_t, 3>> tris;
    const auto at = [n](int i, int j) { return uint32_t(j * (n + 1) + i); };
    for (int j = 0; j < m; ++j) {
        for (int i = 0; i < n; ++i) {
            tris.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            tris.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return makeMesh(points, tris);
}

// Outward cone over an n-gon of radius 1 in z = 0 centred on (x0, 0), apex at height 1, no
// base: n faces and n open edges (no three border points in line).
inline bvk::Mesh3D makeOpenCone(int n, float x0)
{
    std::vector<P3> points{{x0, 0, 1}};
    std::vector<std::array<uint32_t, 3>> tris;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        points.push_back({x0 + float(std::cos(a)), float(std::sin(a)), 0});
    }
    for (uint32_t i = 0; i < uint32_t(n); ++i)
        tris.push_back({0, 1 + i, 1 + (i + 1) % uint32_t(n)});
    return makeMesh(points, tris);
}

inline bvk::Mesh3D joined(bvk::Mesh3D a, const bvk::Mesh3D& b)
{
    a.append(b);
    return a;
}

inline bvk::Mesh3D withLooseVertex(bvk::Mesh3D m)
{
    m.vertices.push_back({});
    m.vertices.back().position = {9, 9, 9};
    return m;
}

// One outer square of side 10 per height, ids 1, 2, ...
inline bvk::SliceLayers2D squareStack(const std::vector<float>& heights, float thickness)
{
    bvk::SliceLayers2D s;
    s.thickness = thickness;
    int id = 1;
    for (float z : heights) {
        bvk::SliceLayers2D::Layer& layer = s.layers[id++];
        layer.z = z;
        bvk::Polyline<2, float> square;
        square.kind = bvk::kPolylineOuter;
        square.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        layer.polylines.push_back(square);
    }
    return s;
}
