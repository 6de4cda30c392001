#pragma once

// Judging triangle soups as solids: weld, then count directed edges.

#include "geometry/Math3D.h"
#include "geometry/Mesh3D.h"
#include "geometry/TriangleSoup.h"

#include <cmath>
#include <map>
#include <utility>

struct WeldedSoup
{
    size_t faces = 0;
    size_t borderEdges = 0;   // directed edges without their reverse
    size_t repeatedEdges = 0; // directed edges used twice or more (inconsistent orientation)
    double volume = 0.0;
    bool closed() const { return faces > 0 && borderEdges == 0 && repeatedEdges == 0; }
};

// Welds the soup through the mesh library and checks every edge: a closed, consistently
// oriented surface has each directed edge exactly once and its reverse exactly once.
inline WeldedSoup weldSoup(const bvk::TriangleSoup& soup)
{
    bvk::Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    WeldedSoup out;
    out.faces = mesh.faces.size();
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    for (const bvk::Mesh3D::Face& f : mesh.faces)
        for (int k = 0; k < 3; ++k)
            ++edges[{f.corners[k], f.corners[(k + 1) % 3]}];
    for (const auto& e : edges) {
        if (e.second > 1)
            ++out.repeatedEdges;
        if (edges.find({e.first.second, e.first.first}) == edges.end())
            ++out.borderEdges;
    }
    out.volume = mesh.signedVolume();
    return out;
}

inline bool allFinite(const bvk::TriangleSoup& soup)
{
    for (const auto& t : soup)
        for (const auto& p : t.v)
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                return false;
    return true;
}

// z component of (v1 - v0) x (v2 - v0).
inline float normalZ(const bvk::Primitive<3, 3, float>& t)
{
    return (t.v[1].x - t.v[0].x) * (t.v[2].y - t.v[0].y) - (t.v[1].y - t.v[0].y) * (t.v[2].x - t.v[0].x);
}

// (v1 - v0) x (v2 - v0), not normalised.
inline bvk::Point<3, float> faceNormal(const bvk::Primitive<3, 3, float>& t)
{
    bvk::Point<3, float> n;
    gf_triangleNormal3f(n, t.v[0], t.v[1], t.v[2], false);
    return n;
}
