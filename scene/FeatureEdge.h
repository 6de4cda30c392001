#pragma once

#include <cstdint>
#include <map>

namespace bvk {

// One sharp or open edge of a stored mesh, drawn as a line in the finer display modes.
struct FeatureEdge {
    int32_t first = 0;  // vertex
    int32_t second = 0; // vertex
    int32_t face = 0;   // the face that contributed the edge
};

// Key: the first vertex in the high 32 bits, the second in the low 32 bits; each undirected
// edge once, in the direction met first.
using FeatureEdgeMap = std::map<uint64_t, FeatureEdge>;

} // namespace bvk
