#pragma once

#include "external/ClipPath64.h"

#include <utility>

// Signed area in square micrometres, positive for counter-clockwise order.
double gf_clipPathArea(const bvk::Path64& path);
// Length of the path as an open line, in micrometres.
double gf_clipPathLength(const bvk::Path64& path);
// Reverses a clockwise path.
void gf_clipCcwPath(bvk::Path64& path);
// Removes, smallest first, every vertex nearer than epsilon to the line through its
// neighbours. An open path keeps its ends; a closed path that falls below 3 points empties.
void gf_clipSimplifyPath(bvk::Path64& path, double epsilon, bool closed);
// Ramer-Douglas-Peucker simplification; the first and last points stay.
void gf_clipRdpPath(bvk::Path64& path, double epsilon);
// 0 outside, 1 inside, -1 on the boundary.
int gf_clipPtInPath(const bvk::Point64& point, const bvk::Path64& path);

// Scan outlines of a polygon (outer loop, holes): the outer loop inset by param[0], every
// hole grown by param[1] (miter limit param[2]), each resulting loop simplified with
// tolerance.first (outer loops) or tolerance.second (holes) and opened into a line that
// returns to its start. Returns 1 with the lines in out, -1 when the offset leaves nothing
// (the caller offsets by its own means), 0 when the polygon is unusable or the offset fails.
// param[3] and param[4] are not used.
int gf_clipCompensationOffset(bvk::Paths64& out, const std::pair<bvk::Path64, bvk::Paths64>& polygon,
                              const bvk::ClipOffsetParam& param, const std::pair<double, double>& tolerance);
