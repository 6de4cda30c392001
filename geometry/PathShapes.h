#pragma once

// Plane helpers of the cell layout: the smallest axis box over turned point sets, and the
// signed area and centroid of an integer path.

#include "external/ClipPath64.h"
#include "geometry/Primitive.h"

#include <vector>

// Turns the points about the origin by stepDeg, 2 stepDeg, ... below 90 degrees and returns
// the angle (radians) whose axis box is strictly the smallest, 0 when none beats the unturned
// points; box gets that box. The first of equal areas wins.
float gf_minAreaBoxAngle(bvk::Primitive<2, 2, float>& box, const std::vector<bvk::Point<2, float>>& points,
                         float stepDeg);
// Positive for counter-clockwise paths; 0 for fewer than three points.
double gf_pathSignedArea(const bvk::Path64& path);
// Area centroid, each coordinate rounded half away from zero; (0, 0) for fewer than three
// points or no area.
bvk::Point64 gf_pathCentroid(const bvk::Path64& path);
