#pragma once

// Bar patterns of the lattice infill and the drain channel, in integer micrometres. Each
// pattern is built around the origin and then turned clockwise by the section's angle and moved
// to the centre of the part's lattice box. A box is (x0, y0, z0, x1, y1, z1); x0 > x1 marks an
// empty one (centre at the origin, reach 0).

#include "external/ClipPath64.h"
#include "geometry/Primitive.h"
#include "params/SliceSection.h"

#include <cstdint>

// The part's box scaled by the section, in micrometres; its top raised by the erased layers
// and 1 um. An empty box stays empty.
void latticeBox(int32_t out[6], const bvk::Primitive<3, 2, float>& partBox, const SliceSection& section,
                int32_t thickness);
// The part's box in micrometres (each value x 1000, truncated); empty stays empty.
void gf_boxMicrometres(int32_t out[6], const bvk::Primitive<3, 2, float>& partBox);
// int(sqrt(dx^2 + dy^2)) + 1 over the box's footprint; 0 for an empty box.
int32_t gf_boxDiagonal(const int32_t box[6]);

// Kind 0: square pillars of the bar width, one per period.
void gf_squareLattice(bvk::Paths64& out, const int32_t box[6], const LightweightGrid& s);
// Kind 1: crossing walls, unioned into non-overlapping loops.
void gf_crossLattice(bvk::Paths64& out, const int32_t box[6], const LightweightGrid& s);
// Kind 2: bars that move with the layer; phase 0 .. dist / thickness - 1. A thickness that is
// not positive gives no pattern.
void gf_layeredLattice(bvk::Paths64& out, const int32_t box[6], const LightweightGrid& s, int phase,
                       int32_t thickness);
// Appends the drain channel band at height (0 <= height < hole radius) above the channel's base.
void gf_drainChannel(bvk::Paths64& region, const int32_t box[6], const LightweightGrid& s, int height);

// Turns the paths clockwise by angleDeg about the origin, then moves them by centre.
void gf_placePattern(bvk::Paths64& paths, float angleDeg, const int32_t centre[2]);
// Removes paths without points; the order stays.
void gf_dropEmptyPaths(bvk::Paths64& paths);
// out := src moved by (dx, dy).
void gf_translatedPath(bvk::Path64& out, const bvk::Path64& src, int dx, int dy);
