#pragma once

// Triangle-soup repair and autorefinement shared by the self-intersection steps.

#include "bv_core/bv_core.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace bv {
namespace detail {

using Soup_points = std::vector<Point_3>;
using Soup_triangles = std::vector<std::array<size_t, 3>>;

// Merges equal points, drops triangles with a repeated corner, merges triangles on the same
// three points and drops points no triangle uses.
void repair_soup(Soup_points& points, Soup_triangles& triangles);

// True when two triangles share a point that is not a corner they have in common
// (touching counts, as for CGAL's self-intersection test). Expects a repaired soup.
bool soup_self_intersects(const Soup_points& points, const Soup_triangles& triangles);

// Every pair of triangles that soup_self_intersects would report.
std::vector<std::pair<size_t, size_t>> soup_intersecting_pairs(const Soup_points& points,
                                                               const Soup_triangles& triangles);

// Cuts the soup along its self-intersections so that they become shared edges and points,
// then rounds every coordinate to float and welds equal points. Rounding can create new
// crossings; refinement and rounding repeat up to max_rounds times. Returns whether the
// final soup is free of self-intersections. The soup is repaired on return.
bool autorefine_soup(Soup_points& points, Soup_triangles& triangles, int max_rounds);

} // namespace detail
} // namespace bv
