#pragma once

// Digits and capital letters as straight strokes, for short overlay labels that need no font.

#include "geometry/Primitive.h"

#include <vector>

namespace bvk {

// segments := the strokes of ch ('0'-'9', 'A'-'Z'; lower case draws as its capital) in the
// cell {centre x, centre y, width, height}, y up, each a segment (x0, y0) -> (x1, y1). Any other
// character gives none, and the storage is released. Every end lies on the cell's grid:
// x at -1/2, -1/4, -1/8, 0, 1/8, 1/4 or 1/2 of the width from the centre, y at -1/2, -1/4,
// 0, 1/4 or 1/2 of the height.
void strokeGlyph(int ch, std::vector<Primitive<2, 2, float>>& segments, const float cell[4]);

} // namespace bvk
