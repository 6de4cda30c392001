#pragma once

// Boxes for the operation tests.

#include "tests/geometry/MeshFixtures.h"

// The box lo..hi as a closed, outward mesh; inverted turns every face inside out.
inline bvk::Mesh3D boxMesh(const P3& lo, const P3& hi, bool inverted = false)
{
    std::vector<P3> points;
    for (int i = 0; i < 8; ++i)
        points.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    bvk::Mesh3D m = makeMesh(points, {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                      {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}});
    if (inverted)
        m.flipFaces();
    return m;
}

// A cube of edge 10 from (x0, 0, 0) without its top: four open edges.
inline bvk::Mesh3D openBox(float x0)
{
    bvk::Mesh3D m = boxMesh({x0, 0, 0}, {x0 + 10, 10, 10});
    m.faces.erase(m.faces.begin() + 2, m.faces.begin() + 4);
    return m;
}
