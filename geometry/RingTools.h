#pragma once

// Rings, walls and caps: the parts from which the shape builders make solids.
// Rings are float millimetres; a closed ring repeats its first point at its end. The ring
// builders give counter-clockwise rings, so walls built from them face outward.

#include "geometry/Primitive.h"
#include "geometry/TriangleSoup.h"

#include <list>
#include <vector>

// Finite and at least 0.001 in magnitude: the smallest size a shape builder takes as present.
bool gf_isShapeSize(float v);
// out := the ring's points at height z.
void gf_liftRing2f(std::vector<bvk::Point<3, float>>& out, const std::vector<bvk::Point<2, float>>& ring, float z);

// Each builder refuses (false, ring untouched) a width or height below 0.001 in magnitude or
// not finite.
// The centred w x h rectangle, counter-clockwise from (-w/2, -h/2); never closed.
bool gf_rectangleRing2f(std::vector<bvk::Point<2, float>>& ring, float w, float h);
bool gf_ringRectangle2f(std::vector<bvk::Point<2, float>>& ring, float w, float h, bool close);
// sides corners on the w x h ellipse from (w/2, 0), counter-clockwise; 4 sides give the
// axis-aligned rectangle; fewer than 3 sides are refused.
bool gf_ringPolygon2f(std::vector<bvk::Point<2, float>>& ring, float w, float h, int sides, bool close);
// points tips on the outer ellipse alternating with notches on the inner one, half a step on;
// refused below 3 points or when the inner size is within 0.001 of the outer on an axis.
bool gf_starRing2f(std::vector<bvk::Point<2, float>>& ring, float outerW, float outerH, float innerW, float innerH,
                   int points, bool close);

// Wall between two 3D rings of equal count (at least 2): (b[i], b[i+1], a[i]) and
// (b[i+1], a[i+1], a[i]); outward for counter-clockwise rings with a above b.
void gf_loftRings(bvk::TriangleSoup& soup, const std::vector<bvk::Point<3, float>>& a,
                  const std::vector<bvk::Point<3, float>>& b);
// Wall of the ring from z = 0 to z = h; nothing when |h| < 0.001.
void gf_extrudeRing(bvk::TriangleSoup& soup, const std::vector<bvk::Point<2, float>>& ring, float h);
// Wall from the ring to the ring shifted by offset.
void gf_sweepRing3f(bvk::TriangleSoup& soup, const std::vector<bvk::Point<3, float>>& ring,
                    const bvk::Point<3, float>& offset);

// Six floats per triangle, regrouped in order; a trailing incomplete group is dropped.
void gf_groupFloats2f(std::vector<bvk::Primitive<2, 3, float>>& out, const std::vector<float>& floats);
// Counter-clockwise triangles inside the rings (a region inside an odd number of rings);
// out is replaced. False when there is none or a ring holds a non-finite point.
bool gf_triangulateRing2f(std::vector<bvk::Primitive<2, 3, float>>& out, const std::vector<bvk::Point<2, float>>& ring);
bool gf_triangulateRings2f(std::vector<bvk::Primitive<2, 3, float>>& out,
                           const std::vector<const std::vector<bvk::Point<2, float>>*>& rings);

// Caps of the rings: with top facing +z at z, then with bottom facing -z at z = 0. False,
// nothing appended, when neither is asked, z is not finite, or the rings hold no triangle.
bool gf_capRing(bvk::TriangleSoup& soup, const std::vector<bvk::Point<2, float>>& ring, float z, bool top, bool bottom);
bool gf_capRings(bvk::TriangleSoup& soup, const std::vector<const std::vector<bvk::Point<2, float>>*>& rings, float z,
                 bool top, bool bottom);
bool gf_capRingList(bvk::TriangleSoup& soup, const std::list<std::vector<bvk::Point<2, float>>>& rings, float z,
                    bool top, bool bottom);
// The rings of the first list, then those of the second, capped together.
bool gf_capRingLists(bvk::TriangleSoup& soup, const std::list<std::vector<bvk::Point<2, float>>>& first,
                     const std::list<std::vector<bvk::Point<2, float>>>& second, float z, bool top, bool bottom);
