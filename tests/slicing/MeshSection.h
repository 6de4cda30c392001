#pragma once

// The exact section of a closed, outward mesh at one height, for judging slice pictures: every
// triangle that crosses the plane gives one segment, turned so that the face's outside lies on
// its right, and the segments are summed as a shoelace in double precision. Nothing is chained,
// offset or rounded, so it shares no step with the slicer.

#include "geometry/Mesh3D.h"

#include <cmath>
#include <utility>

namespace slicing_test {

struct Section {
    double area = 0;      // mm^2
    double perimeter = 0; // mm
};

// The section of mesh at height z (mm, the mesh's own z).
inline Section exactSection(const bvk::Mesh3D& mesh, double z)
{
    Section out;
    for (const bvk::Mesh3D::Face& f : mesh.faces) {
        double p[3][3];
        for (int k = 0; k < 3; ++k) {
            const bvk::Point<3, float>& v = mesh.vertices[f.corners[k]].position;
            p[k][0] = v.x, p[k][1] = v.y, p[k][2] = double(v.z) - z;
        }
        double cut[2][2];
        int n = 0;
        for (int k = 0; k < 3 && n < 2; ++k) {
            const double* a = p[k];
            const double* b = p[(k + 1) % 3];
            if ((a[2] < 0) == (b[2] < 0))
                continue;
            const double t = a[2] / (a[2] - b[2]);
            cut[n][0] = a[0] + t * (b[0] - a[0]);
            cut[n][1] = a[1] + t * (b[1] - a[1]);
            ++n;
        }
        if (n < 2)
            continue;
        const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double nx = e1[1] * e2[2] - e1[2] * e2[1], ny = e1[2] * e2[0] - e1[0] * e2[2];
        // z x normal runs along the outline, counter-clockwise seen from above.
        const double dx = cut[1][0] - cut[0][0], dy = cut[1][1] - cut[0][1];
        if (dx * -ny + dy * nx < 0)
            std::swap(cut[0], cut[1]);
        out.area += 0.5 * (cut[0][0] * cut[1][1] - cut[1][0] * cut[0][1]);
        out.perimeter += std::hypot(dx, dy);
    }
    return out;
}

} // namespace slicing_test
