#pragma once

// Surfaces of a triangle soup: faces joined through the edges they share.

#include "SoupRefine.h"

#include <vector>

namespace bv {
namespace detail {

// Each face's component as the least face in it, and whether the face has a border edge (one no
// other face uses). With fans an edge of any number of faces joins them; without, only an edge
// of exactly two faces does.
std::vector<size_t> edge_components(const Soup_triangles& triangles, bool fans, std::vector<char>& border);

} // namespace detail
} // namespace bv
