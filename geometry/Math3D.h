#pragma once

// Small 3D vector, triangle and 4x4 matrix helpers in float millimetres.
// Matrices are 4x4 float, column-major (row r, column c at c * 4 + r, translation in 12..14);
// points are column vectors, p' = M p, and "m, then t" is t * m.

#include "geometry/Point.h"
#include "geometry/Primitive.h"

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
// p := m * p for a homogeneous point, in place.
void gf_transformPoint4(float p[4], const float m[16]);
// m := t * m (column-major), so t applies after what m already did; m and t may be the same matrix.
void gf_multMatrix4(float m[16], const float t[16]);
// The same in double precision.
void gf_multMatrix4d(double m[16], const double t[16]);
// out := b * a, summed in single precision; out must be neither a nor b.
void gf_matrixProduct4(float out[16], const float a[16], const float b[16]);
// Right-handed rotation about the axis through the origin. The axis need not be of unit length;
// a zero axis gives diag(cos, cos, cos, 1).
void gf_rotationMatrix4(float out[16], const bvk::Point<3, float>& axis, double angle);
// The same rotation as three columns.
void gf_rotationMatrix3(bvk::Point<3, float> out[3], const bvk::Point<3, float>& axis, double angle);
// The 3x3 column-major matrix of m without the given stored column and row.
void gf_matrixMinor4(float out[9], const float m[16], int column, int row);
// Determinant of a 3x3 column-major matrix, expanded along its first column; entries of that
// column below 1e-9 in magnitude are skipped.
double gf_determinant3(const float m[9]);
// out := the inverse of m; a singular m (|det| < 1e-9) gives its unscaled adjugate.
void gf_matrixInverse4(const float m[16], float out[16]);
// Viewing matrix: the eye at the origin looking down -z with up along +y.
void gf_lookAtMatrix(float out[16], const bvk::Point<3, float>& eye, const bvk::Point<3, float>& target,
                     const bvk::Point<3, float>& up);
// The matrix of glOrtho.
void gf_orthoMatrix(float out[16], float left, float right, float bottom, float top, float near, float far);
// The eight corners: the bottom face counter-clockwise from the minimum, then the top face.
void gf_boxCorners(std::vector<bvk::Point<3, float>>& out, const bvk::Primitive<3, 2, float>& box);
// m := T(t) * m; offsets below 0.001 in every component are dropped.
void gf_translateMatrix(float m[16], const bvk::Point<3, float>& t);
// m := S(s) * m; dropped when a factor is below 0.001 in magnitude (degenerate) or every factor
// is within 0.001 of 1.
void gf_scaleMatrix(float m[16], const bvk::Point<3, float>& s);
// matrix := the counter-clockwise rotation by angle (radians) about the Z axis.
void gf_rotationZ(float matrix[16], double angle);
// m := Rz(angle) * m; angles below 0.001 in magnitude are dropped.
void gf_rotateZ4(float m[16], double angle);
// out := the rotation turning unit a onto unit b; opposite vectors take the half turn about
// axis first. Returns out.
float* gf_rotateOnto(float out[16], const bvk::Point<3, float>& a, const bvk::Point<3, float>& b,
                     const bvk::Point<3, float>& axis);
// Composes onto m the rotation about the vertical line through centre; angles below 0.001 in
// magnitude are dropped.
void gf_rotateAboutZ(float m[16], bvk::Point<2, float> centre, double radians);
// Empties points and appends n points (a cos(2 pi i / n), b sin(2 pi i / n)), counter-clockwise from (a, 0).
void gf_ellipsePoints2f(std::vector<bvk::Point<2, float>>& points, float a, float b, int n);
// The same points truncated towards zero.
void gf_ellipsePoints2i(std::vector<bvk::Point<2, int>>& points, float a, float b, int n);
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
