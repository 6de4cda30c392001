#pragma once

#include <cstdint>

// Per cube case: the cut edges, and the triangles as edge triples ending with -1.
extern const uint16_t kCubeEdgeTable[256];
extern const int8_t kCubeTriangleTable[256][16];
