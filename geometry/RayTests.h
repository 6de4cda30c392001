#pragma once

// Point-in-triangle and ray/triangle tests, the circumcentre of a 3D triangle, a 3x3
// inverse, and the splitting of integer segments into steps.

#include "geometry/Point.h"
#include "geometry/Primitive.h"

#include <cstdint>
#include <vector>

// True when p lies in the triangle (a, b, c), edges included; out then holds (u, v) with
// p = a + u (b - a) + v (c - a), or (0, 0) for a degenerate triangle. Outside: out untouched.
bool gf_pointInTriangle2f(float out[2], const bvk::Point<2, float>& p, const bvk::Point<2, float>& a,
                          const bvk::Point<2, float>& b, const bvk::Point<2, float>& c);

// Ray parameter t of the hit of o + t d with the triangle (k0, k1, k2), or -1 for none
// (parallel, outside, or behind the origin). u and v receive the barycentric coordinates as
// they are computed, so after a miss they may hold those of the rejected test.
double gf_rayTriangleIntersect(double& u, double& v, const double o[3], const double d[3], const double k0[3],
                               const double k1[3], const double k2[3]);

// The circumcentre of the triangle (p, b, c): the point of its plane equally far from all
// three corners. False, out untouched, when the corners are collinear.
bool gf_barycentric3f(bvk::Point<3, float>& out, const bvk::Point<3, float>& p, const bvk::Point<3, float>& b,
                      const bvk::Point<3, float>& c);

// Inverse of the row-major 3x3 matrix m into out; returns out, or null with out untouched
// when |det| < 1e-9.
float* gf_inverse3x3f(const float m[9], float out[9]);

// Appends the pieces of s, none longer than step: a segment up to 5 % longer stays whole. With
// a positive overlap every piece but the last reaches overlap past the next one's start. A
// step below 1 (a piece shorter than the unit) or not finite keeps the segment whole.
void gf_splitSegment(std::vector<bvk::Primitive<2, 2, int>>& out, const bvk::Primitive<2, 2, int>& s, double step,
                     int32_t overlap);
// Replaces every segment by its pieces, in order.
void gf_splitSegments(std::vector<bvk::Primitive<2, 2, int>>& segments, double step, int32_t overlap);
