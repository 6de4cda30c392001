#pragma once

#include "external/ClipPath64.h"
#include "geometry/Polyline.h"

#include <cstddef>
#include <vector>

// Signed shoelace area in square micrometres, positive for counter-clockwise order.
double gf_signedArea2i(const std::vector<bvk::Point<2, int>>& points);
// Sum of the truncated segment lengths in micrometres; closed adds the closing segment.
double gf_pathLength2i(const bvk::Point<2, int>* points, size_t count, bool closed);
// Distance of p from the infinite line through a and b (from a when they coincide), truncated.
int gf_pointLineDistance2i(const bvk::Point<2, int>& p, const bvk::Point<2, int>& a, const bvk::Point<2, int>& b);
// Counter-clockwise rotation about the origin, in single precision; below 0.001 radians nothing moves.
void gf_rotatePath64(bvk::Path64& path, double radians);

void gf_pathFromPoints2i(bvk::Path64& out, const std::vector<bvk::Point<2, int>>& points);
// Takes the low 32 bits of each coordinate.
void gf_pointsFromPath64(std::vector<bvk::Point<2, int>>& out, const bvk::Path64& path);
// out gets one path per polyline, in order.
void gf_pathsFromPolylines2i(bvk::Paths64& out, const std::vector<bvk::Polyline<2, int>>& polylines);
// The address of every point's x (its y follows): the ring form of the triangulator.
void gf_pointPointers2i(std::vector<const int*>& out, const std::vector<bvk::Point<2, int>>& points);
// Moves the points of src not marked removed (x beyond the box limit), in order, to the end
// of dst; src ends empty.
void gf_keepBoxedPoints(std::vector<bvk::Point<2, int>>& dst, std::vector<bvk::Point<2, int>>& src);
