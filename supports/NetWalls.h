#pragma once

// The flat lattice wall that joins two neighbouring net pivots, and the thin blade across the
// points of a line. Every builder appends zero-thickness triangles (support frame, millimetres)
// to the caller's soup in a fixed order and winding.

#include "geometry/Point.h"
#include "geometry/TriangleSoup.h"
#include "supports/SprtFace.h"

#include <map>

namespace bvk {

class NettyParam;
class SprtNetsPivot;

// Sizes derived from the net set, recomputed whenever a net set is applied. The workers read
// them without locks.
struct NetRibSizes {
    float ribHalfWidth = 0.0f; // K: half the rib's run along a level
    float ribThickness = 0.0f; // B: the rib's height where it meets a post
    float postHalf = 0.0f;     // h: how far a post reaches into the wall from its pivot
    float levelPitch = 0.0f;   // w: height of one level; may be infinite or not a number
};

// The horizontal frame of a wall from p to q with the rib sizes it is built with.
struct NetWallFrame {
    Point<2, float> p;
    Point<2, float> q;
    Point<2, float> d; // unit p -> q
    Point<2, float> m; // midpoint
    float length = 0.0f;
    NetRibSizes sizes;

    // The frame of two tops (their x and y) with the current derived sizes.
    static NetWallFrame between(const Point<3, float>& a, const Point<3, float>& b);
    // xy + d t lifted to z.
    Point<3, float> at(const Point<2, float>& xy, float t, float z) const;
    Point<3, float> at(const Point<2, float>& xy, float z) const { return at(xy, 0.0f, z); }
    // The level pitch can enter the ladder: finite and at least a micrometre.
    bool hasLadder() const;
};

} // namespace bvk

bvk::NetRibSizes& gf_netRibSizes();
// The sizes of a net set: a = angle in radians, w = rib width, s = post width.
void gf_computeRibSizes(bvk::NetRibSizes& out, const bvk::NettyParam& set);

// (p0, p1, p3) and (p1, p2, p3).
void gf_appendQuad(bvk::TriangleSoup& soup, const bvk::Point<3, float>& p0, const bvk::Point<3, float>& p1,
                   const bvk::Point<3, float>& p2, const bvk::Point<3, float>& p3);
// The whole wall owned by P towards Q: base plate or connectors, levels, filler and teeth. False,
// nothing appended, when the base plate would stand above the lower base of two pivots on the
// part (the caller joins them by a plain web instead).
bool gf_appendNetWall(bvk::TriangleSoup& soup, const bvk::SprtNetsPivot* P, const bvk::SprtNetsPivot* Q,
                      const bvk::NettyParam& set);
// One level from z to z + pitch: a V (down) or an inverted V (up); the last level closes the
// wall's lattice below the filler.
void gf_appendRibDown(bvk::TriangleSoup& soup, const bvk::NetWallFrame& frame, float z, bool last);
void gf_appendRibUp(bvk::TriangleSoup& soup, const bvk::NetWallFrame& frame, float z, bool last);
// Filler from height z up to where the teeth start, then the teeth.
void gf_appendWallTop(bvk::TriangleSoup& soup, const bvk::NetWallFrame& frame, float z, const bvk::Point<3, float>& T1,
                      const bvk::Point<3, float>& T2, const bvk::NettyParam& set);
// The comb between the cone-start points C1, C2 and the tops T1, T2: one tooth per division of
// the tops' distance by the rod size, halves at both ends.
void gf_appendTeeth(bvk::TriangleSoup& soup, const bvk::Point<3, float>& T1, const bvk::Point<3, float>& T2,
                    const bvk::Point<3, float>& C1, const bvk::Point<3, float>& C2, const bvk::NettyParam& set);
// A flat blade from top to base across the unit direction: tip-wide at the top, rod-wide from
// one cone height below it. rebar = (size, cone, height).
void gf_appendBlade(bvk::TriangleSoup& soup, const bvk::Point<3, float>& top, const bvk::Point<3, float>& base,
                    const bvk::Point<3, float>& across, const float rebar[3]);
