#pragma once

// Flat caps for cut sections: integer rings (micrometres, outer loops and holes in any order)
// triangulated by the constrained Delaunay triangulator, then lifted into millimetre space at
// the cut height. Every call owns its triangulator, so callers may run on several threads.

#include "geometry/Point.h"
#include "geometry/Primitive.h"

#include <vector>

namespace bvk {

// One flat triangle of a section cap, corners in micrometres, counter-clockwise. A new record
// is marked unfilled by its first corner.
template <>
struct Primitive<2, 3, int>
{
    Point<2, int> v[3] = {{Primitive<2, 2, int>::kEmptyMin, Primitive<2, 2, int>::kEmptyMin}, {0, 0}, {0, 0}};
};

// The region bounded by all rings (odd nesting is inside); out is replaced. True when at least
// one triangle came out. Triangles are counter-clockwise.
bool triangulateRings(std::vector<Primitive<2, 3, int>>& out, const std::vector<const std::vector<Point<2, int>>*>& rings);
bool triangulateRing(std::vector<Primitive<2, 3, int>>& out, const std::vector<Point<2, int>>& ring);
// out := flat.size() / intsPerTriangle triangles filled from flat in order (x then y of each
// corner); consumes flat.
void regroupTriangles(std::vector<Primitive<2, 3, int>>& out, std::vector<int>&& flat, int intsPerTriangle);
// Appends every cap at height z (mm), corners scaled by 0.001; flip gives corners 2, 1, 0
// (normal -Z instead of +Z).
void liftTriangles(std::vector<Primitive<3, 3, float>>& soup, const std::vector<Primitive<2, 3, int>>& caps, float z,
                   bool flip);

} // namespace bvk
