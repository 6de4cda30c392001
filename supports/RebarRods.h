#pragma once

// Rods made from a rod's settings: the tapered rod of a support tip and the unit rod that
// callers stretch to length. The part operations above reuse them.

#include "geometry/TriangleSoup.h"

namespace bvk {
struct RebarSettings;
}

// A frustum of height + extend, r.size wide at z = 0 and r.size x r.cone at the top (exchanged
// when flip), capped at the narrow end, moved down by height (by extend when flipped).
void gf_makeTaperedRod(bvk::TriangleSoup& soup, const bvk::RebarSettings& r, bool flip);
// A prism of r.edges sides, r.size wide, from z = -0.5 to 0.5; open at the top, capped at the
// bottom unless open is set.
void gf_makeUnitRod(bvk::TriangleSoup& soup, const bvk::RebarSettings& r, bool open);
// Every z times s; nothing for |s| < 0.001 or s within 1e-6 of 1 (judged in double precision).
void gf_scaleSoupZ(bvk::TriangleSoup& soup, float s);
// dz added to every z; nothing for |dz| < 0.001.
void gf_shiftSoupZ(bvk::TriangleSoup& soup, float dz);
