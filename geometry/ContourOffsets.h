#pragma once

#include "geometry/Contour.h"

// The outer loop inset by s[0] (miter limit s[2]); with s[0] = 0 the loop itself.
// False when the inset leaves nothing.
bool gf_offsetOuter(bvk::Paths64& out, const bvk::Polygon<2, int>& polygon, const bvk::ClipOffsetParam& s);
// As gf_offsetOuter, but a loop that cannot take the full inset takes the largest inset in
// 5 micrometre steps that leaves something, at worst none; always true.
bool gf_offsetOuterAdaptive(bvk::Paths64& out, const bvk::Polygon<2, int>& polygon, const bvk::ClipOffsetParam& s);
// Every hole grown by s[1] on its own, then united; reverse turns the loops over.
void gf_offsetHoles(bvk::Paths64& out, const std::vector<bvk::Polyline<2, int>>& holes,
                    const bvk::ClipOffsetParam& s, bool reverse);
// The polygon's region after the outer offset minus the grown holes; false when nothing is left.
bool gf_offsetPolygonPaths(bvk::Paths64& out, const bvk::Polygon<2, int>& polygon, const bvk::ClipOffsetParam& s,
                           bvk::OuterOffsetFn outerOffset);
// True when the polygon survives an inset of distance (holes grown by it too).
bool gf_offsetPolygon(const bvk::Polygon<2, int>& polygon, int distance);
// The polygon without its features narrower than 2a: outer loops ending a/2 outside the
// outline and reversed hole loops a/2 inside the holes. False when the inset by a vanishes.
bool gf_smoothPolygonPaths(bvk::Paths64& outer, bvk::Paths64& holes, const bvk::Polygon<2, int>& polygon, int a);
