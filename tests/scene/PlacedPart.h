#pragma once

// A mesh part bound to its own entry (outside the stores), placed by a matrix.

#include "geometry/Contour.h"
#include "geometry/Math3D.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"
#include "tests/geometry/MeshFixtures.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

struct PlacedPart
{
    bvk::MeshData3D entry;
    bvk::Part3D part;

    explicit PlacedPart(bvk::Mesh3D mesh, const float* m = nullptr)
    {
        mesh.rebuildTopology(nullptr);
        entry.mesh.swap(mesh);
        part.dim = bvk::DimMesh;
        part.tag = bvk::MeshData3D::TypeSolid;
        part.entry = &entry;
        if (m)
            std::copy(m, m + 16, part.trfm);
        part.computeBox(part.box, part.trfm);
    }
};

// Closed outward box from the origin to (sx, sy, sz).
inline bvk::Mesh3D makeBox(float sx, float sy, float sz)
{
    bvk::Mesh3D mesh = makeCube(1.0f);
    const float scale[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1};
    mesh.applyMatrix(scale);
    return mesh;
}

inline void translationMatrix(float m[16], float x, float y, float z)
{
    const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    std::copy(t, t + 16, m);
}

// Keys, then every loop's points, in map order: layer maps compared whole.
inline std::vector<long long> flattenLayers(const std::map<int, bvk::Contour<2, int>>& layers)
{
    std::vector<long long> out;
    for (const auto& layer : layers) {
        out.push_back(layer.first);
        std::vector<const std::vector<bvk::Point<2, int>>*> loops;
        layer.second.collectPoints(loops, true);
        for (const auto* loop : loops) {
            out.push_back(-1);
            for (const bvk::Point<2, int>& p : *loop) {
                out.push_back(p.x);
                out.push_back(p.y);
            }
        }
    }
    return out;
}
