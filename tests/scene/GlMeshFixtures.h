#pragma once

// Meshes and edge sets shared by the GL buffer tests.

#include "scene/FeatureEdge.h"
#include "tests/geometry/MeshFixtures.h"

// Cube of edge 2 from the origin with vertex face lists and normals in place.
inline bvk::Mesh3D makeTopologyCube()
{
    bvk::Mesh3D m = makeCube(2.0f);
    m.rebuildTopology(nullptr);
    return m;
}

// The twelve edges of makeCube: vertex i and i with one more coordinate bit set.
inline bvk::FeatureEdgeMap makeCubeEdges()
{
    bvk::FeatureEdgeMap edges;
    for (int32_t i = 0; i < 8; ++i) {
        for (int32_t bit : {1, 2, 4}) {
            if (!(i & bit))
                edges[(uint64_t(i) << 32) | uint32_t(i | bit)] = {i, i | bit, 0};
        }
    }
    return edges;
}
