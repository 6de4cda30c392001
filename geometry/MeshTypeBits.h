#pragma once

#include <cstdint>

// The option bits of a part's mesh type; the layer-contour path (SegmentChainer::build,
// gf_finishLayerContour) takes a mesh type as its flags.
enum MeshTypeBit : int32_t {
    kMeshOffsetBit = 1,  // spot compensation: the contour offset stage
    kMeshHatchBit = 2,   // hatch lines: closed paths united, large open paths kept as closed ones;
                         // the solid-part bit of the scan and lattice stages (irregular and solid)
    kMeshBooleanBit = 4, // boolean operation with the other parts
};
