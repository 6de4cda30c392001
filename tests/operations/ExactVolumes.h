#pragma once

// Volumes by CGAL's exact kernel: the values that cut and combined parts are judged against.

#include "geometry/Mesh3D.h"

// The volume of a op b (0 union, 1 intersection, any other a minus b) computed exactly from
// the float positions; NaN when CGAL refuses the operands.
double exactBooleanVolume(const bvk::Mesh3D& a, const bvk::Mesh3D& b, int op);
// The volume of the part of the mesh on the greater side (upper) or the smaller side of the
// plane where coordinate axis equals position; NaN when CGAL refuses the mesh.
double exactClipVolume(const bvk::Mesh3D& mesh, int axis, double position, bool upper);
