#pragma once

#include "external/ClipClipper.h"
#include "geometry/Contour.h"
#include "geometry/RingList2D.h"

#include <list>
#include <utility>

// One element per polygon: its outer loop and its holes.
using PolygonPaths64 = std::list<std::pair<bvk::Path64, bvk::Paths64>>;

// Sorts loose loops into outer loops (positive area) with the holes that lie inside them;
// the loops used are moved out of in. Holes inside no outer box are dropped.
void gf_nestPaths64(PolygonPaths64& out, bvk::Paths64& in);
// Appends every outer loop of the tree with its holes, moving their contents out of the tree.
void gf_polyTreeToPolygons64(PolygonPaths64& out, bvk::ClipPolyTree& tree, bool clear);

// Every closed polyline of the contour, in visiting order, as subjects or as clips.
void gf_clipAddContourSubjects(bvk::ClipClipper& clipper, const bvk::Contour<2, int>& contour);
void gf_clipAddContourClips(bvk::ClipClipper& clipper, const bvk::Contour<2, int>& contour);

// out := the union of the rings (millimetres, truncated to micrometres); empty when the union
// fails. True when out has content.
bool gf_unitedRingsContour(bvk::Contour<2, int>& out, const bvk::RingList2D::FloatRings& rings);
