#pragma once

// Contour helpers of overhang design: uniting float rings into a contour and scan lines over
// a contour. Millimetres outside, integer micrometres inside contours.

#include "geometry/Contour.h"
#include "geometry/RingList2D.h"

#include <list>
#include <vector>

// out := the union of the rings (millimetres, truncated to micrometres), outer loops
// counter-clockwise. False without rings or when the union fails or is empty.
bool gf_uniteRings(bvk::Contour<2, int>& out, const bvk::RingList2D::FloatRings& rings);

// Inside segments of the contour on rows (when the box is taller than the spacing) and then
// columns (when it is wider), through the box centre; spacing in micrometres, output in
// millimetres. A spacing of 0 or less gives nothing.
void gf_scanLines(std::list<std::vector<bvk::Point<2, float>>>& out, const bvk::Contour<2, int>& contour,
                  int spacing);
void gf_scanLines(std::vector<bvk::Point<2, float>>& out, const bvk::Contour<2, int>& contour, int spacing);
