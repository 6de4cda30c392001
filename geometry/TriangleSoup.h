#pragma once

#include "geometry/Primitive.h"

#include <vector>

namespace bvk {

// Triangles with three corners each and no shared vertices, counter-clockwise seen from outside.
using TriangleSoup = std::vector<Primitive<3, 3, float>>;

} // namespace bvk
