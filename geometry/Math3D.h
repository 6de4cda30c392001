#pragma once

// Small 3D vector, triangle and 4x4 matrix helpers in float millimetres.
// Matrices are 4x4 float, column-major.

#include "geometry/Point.h"

#include <vector>

// 0.5 x |(b - a) x (c - a)|.
float gf_triangleArea3f(const bvk::Point<3, float>& a, const bvk::Point<3, float>& b, const bvk::Point<3, float>& c);
// (b - a) x (c - a), of unit length when normalize is true.
void gf_triangleNormal3f(bvk::Point<3, float>& out, const bvk::Point<3, float>& a, const bvk::Point<3, float>& b,
                         const bvk::Point<3, float>& c, bool normalize);
// Every element within 1e-6 of the identity.
bool gf_isIdentity4(const float m[16]);
// m changes the length of (1, 1, 1): |m(1,1,1) - m(0,0,0)|^2 differs from 3 by 0.001 or more.
bool gf_isScaled4(const float m[16]);
// m applied to p, in single precision.
bvk::Point<3, float> gf_transformPoint4(const float m[16], const bvk::Point<3, float>& p);
// m := t * m (column-major), so t applies after what m already did; m and t may be the same matrix.
void gf_multMatrix4(float m[16], const float t[16]);
// Empties points and appends n points (a cos(2 pi i / n), b sin(2 pi i / n)), counter-clockwise from (a, 0).
void gf_ellipsePoints2f(std::vector<bvk::Point<2, float>>& points, float a, float b, int n);
// Determinant of the 3x3 matrix given by its rows, expanded along the first row;
// first-row elements below 1e-9 in magnitude are skipped.
double gf_cofactorSolve3(const float* const rows[3]);

namespace bvk {
inline Point<3, float> operator-(const Point<3, float>& a, const Point<3, float>& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
} // namespace bvk

inline bvk::Point<3, float> gf_cross3f(const bvk::Point<3, float>& a, const bvk::Point<3, float>& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float gf_dot3f(const bvk::Point<3, float>& a, const bvk::Point<3, float>& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
