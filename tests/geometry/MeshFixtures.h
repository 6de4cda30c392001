#pragma once

// Small meshes shared by the mesh tests.

#include "geometry/Mesh3D.h"

#include <array>
#include <vector>

using P3 = bvk::Point<3, float>;

inline bvk::Mesh3D makeMesh(const std::vector<P3>& points, const std::vector<std::array<uint32_t, 3>>& triangles)
{
    std::vector<bvk::Mesh3D::Face> faces(triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i)
        for (int k = 0; k < 3; ++k)
            faces[i].corners[k] = triangles[i][size_t(k)];
    bvk::Mesh3D m;
    m.assignLists(points, faces);
    return m;
}

// Closed, outward-oriented cube of edge size from (x0, 0, 0); vertex i has x, y, z from bits 0, 1, 2.
inline bvk::Mesh3D makeCube(float size, float x0 = 0.0f)
{
    std::vector<P3> points;
    for (int i = 0; i < 8; ++i)
        points.push_back({x0 + ((i & 1) ? size : 0.0f), (i & 2) ? size : 0.0f, (i & 4) ? size : 0.0f});
    return makeMesh(points, {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                             {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}});
}

inline bvk::Mesh3D makeTriangle()
{
    return makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
}
