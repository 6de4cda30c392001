#pragma once

#include "geometry/Primitive.h"

#include <vector>

namespace bvk {

// Triangles with three corners each and no shared vertices, counter-clockwise seen from outside.
struct TriangleSoup : std::vector<Primitive<3, 3, float>>
{
    using std::vector<Primitive<3, 3, float>>::vector;

    // Adds d to every corner.
    void translate(const Point<3, float>& d);
    // |d| >= 0.001: five copies of the soup, unchanged, then shifted by -x, +x, -y and +y times d.
    void crossReplicate(float d);
    // Appends src with every corner transformed by m (column-major); a matrix within 1e-6 of
    // the identity, or null, appends it unchanged. dst may be src.
    static void appendTransformed(TriangleSoup& dst, const TriangleSoup& src, const float m[16]);
};

} // namespace bvk
