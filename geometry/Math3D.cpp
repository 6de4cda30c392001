/*
 * Vector and 4 x 4 matrix helpers for measuring, placing and viewing geometry. Matrices are
 * column-major and act on column points, and the product helpers apply their first operand first.
 * Functions that change a matrix m, such as gf_translateMatrix and gf_rotateZ4, add a step after
 * what m already does, while builders such as gf_rotationZ overwrite their output. The inverse
 * gets its determinants from gf_cofactorSolve3 by way of gf_determinant3.
 */
#include "geometry/Math3D.h"

#include "foundation/TextHelpers.h"

#include <algorithm>
#include <cmath>

namespace bvk {

void Point<3, float>::normalize(float length)
{
    double scale = 1.0;
    // Squared in double, where large float components cannot overflow. Unless the call below
    // returns 2, the vector keeps its old value and length.
    const double squared = double(x) * x + double(y) * y + double(z) * z;
    if (gf_normalizeScale(scale, squared, length) != 2)
        return;
    x = float(x * scale);
    y = float(y * scale);
    z = float(z * scale);
}

} // namespace bvk

using bvk::Point;

namespace {
const float kIdentity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

float gf_triangleArea3f(const Point<3, float>& a, const Point<3, float>& b, const Point<3, float>& c)
{
    const Point<3, float> n = gf_cross3f(b - a, c - a);
    return 0.5f * std::sqrt(gf_dot3f(n, n));
}

// Without normalize, out is as long as twice the triangle's area. Corners that run
// counterclockwise give a normal towards the viewer.
void gf_triangleNormal3f(Point<3, float>& out, const Point<3, float>& a, const Point<3, float>& b,
                         const Point<3, float>& c, bool normalize)
{
    out = gf_cross3f(b - a, c - a);
    if (normalize)
        out.normalize(1.0f);
}

bool gf_isIdentity4(const float m[16])
{
    for (int i = 0; i < 16; ++i) {
        if (std::fabs(m[i] - kIdentity4[i]) > 1e-6f)
            return false;
    }
    return true;
}

bool gf_isScaled4(const float m[16])
{
    // The translation cancels in m(1,1,1) - m(0,0,0): the sum of the first three columns.
    const double dx = double(m[0]) + m[4] + m[8];
    const double dy = double(m[1]) + m[5] + m[9];
    const double dz = double(m[2]) + m[6] + m[10];
    // A rotation keeps the squared length of (1, 1, 1) at 3; a uniform scale of 2 makes it 12.
    return std::fabs(dx * dx + dy * dy + dz * dz - 3.0) >= 0.001;
}

// Takes w as 1 and ignores the bottom row, so it suits affine matrices. The overload below
// computes w as well, but does not divide by it.
Point<3, float> gf_transformPoint4(const float m[16], const Point<3, float>& p)
{
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

void gf_transformPoint4(float p[4], const float m[16])
{
    // p is input and output at once, so the results wait here until every row has read the old
    // values.
    float out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * p[3];
    std::copy(out, out + 4, p);
}

namespace {

// Column c of the result is b applied to column c of a, which is b * a in the usual notation. out
// is written while a and b are still being read, so it must be neither of them.
template <typename T>
void productOf4(T out[16], const T a[16], const T b[16])
{
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            T s = 0;
            for (int k = 0; k < 4; ++k)
                s += b[k * 4 + r] * a[c * 4 + k];
            out[c * 4 + r] = s;
        }
    }
}

} // namespace

void gf_multMatrix4(float m[16], const float t[16])
{
    float out[16];
    productOf4(out, m, t);
    std::copy(out, out + 16, m);
}

void gf_multMatrix4d(double m[16], const double t[16])
{
    double out[16];
    productOf4(out, m, t);
    std::copy(out, out + 16, m);
}

// There is no buffer here as in gf_multMatrix4: out must not be a or b.
void gf_matrixProduct4(float out[16], const float a[16], const float b[16])
{
    productOf4(out, a, b);
}

// Counterclockwise when the axis points at the viewer; the +z axis gives the same matrix as
// gf_rotationZ.
void gf_rotationMatrix4(float out[16], const Point<3, float>& axis, double angle)
{
    std::copy(kIdentity4, kIdentity4 + 16, out);
    double scale = 1.0;
    gf_normalizeScale(scale, double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z, 1.0);
    const float x = float(axis.x * scale);
    const float y = float(axis.y * scale);
    const float z = float(axis.z * scale);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double k = 1.0 - c;
    out[0] = float(x * x * k + c);
    out[1] = float(x * y * k + z * s);
    out[2] = float(x * z * k - y * s);
    out[4] = float(x * y * k - z * s);
    out[5] = float(y * y * k + c);
    out[6] = float(y * z * k + x * s);
    out[8] = float(x * z * k + y * s);
    out[9] = float(y * z * k - x * s);
    out[10] = float(z * z * k + c);
}

void gf_rotationMatrix3(Point<3, float> out[3], const Point<3, float>& axis, double angle)
{
    float m[16];
    gf_rotationMatrix4(m, axis, angle);
    // out[j] is column j, the image of axis j, not a row.
    for (int j = 0; j < 3; ++j)
        out[j] = {m[j * 4], m[j * 4 + 1], m[j * 4 + 2]};
}

// The nine entries come out column by column, the order in which gf_determinant3 reads them.
void gf_matrixMinor4(float out[9], const float m[16], int column, int row)
{
    int i = 0;
    for (int c = 0; c < 4; ++c) {
        if (c == column)
            continue;
        for (int r = 0; r < 4; ++r) {
            if (r != row)
                out[i++] = m[c * 4 + r];
        }
    }
}

double gf_determinant3(const float m[9])
{
    // Columns passed as rows: the transpose has the same determinant, and its first row is the
    // first column.
    const float* const columns[3] = {m, m + 3, m + 6};
    return gf_cofactorSolve3(columns);
}

// Divides the adjugate by the determinant. out is written only after the last read of m, so both
// may be the same array.
void gf_matrixInverse4(const float m[16], float out[16])
{
    float minor[9];
    double det = 0.0;
    // Expansion along the first column; an entry near zero adds next to nothing, so its minor is
    // skipped.
    for (int k = 0; k < 4; ++k) {
        if (std::fabs(m[k]) < 1e-9f)
            continue;
        gf_matrixMinor4(minor, m, 0, k);
        const double term = m[k] * gf_determinant3(minor);
        det += (k % 2 == 0) ? term : -term;
    }
    double adjugate[16];
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            gf_matrixMinor4(minor, m, i, k);
            const double cofactor = gf_determinant3(minor);
            // The cofactor of column i, row k goes to column k, row i: this swap is the transpose
            // that the adjugate needs.
            adjugate[k * 4 + i] = ((i + k) % 2 == 0) ? cofactor : -cofactor;
        }
    }
    // A singular matrix has no inverse; the adjugate still points the right way for callers
    // that only need a direction back.
    if (std::fabs(det) < 1e-9) {
        for (int i = 0; i < 16; ++i)
            out[i] = float(adjugate[i]);
        return;
    }
    const float inv = float(1.0 / det);
    for (int i = 0; i < 16; ++i)
        out[i] = float(adjugate[i]) * inv;
}

// Moves the eye to the origin and the target to (0, 0, -distance). u needs no normalize, as s and
// f are perpendicular unit vectors. up must not be parallel to the view direction, or s and u
// vanish.
void gf_lookAtMatrix(float out[16], const Point<3, float>& eye, const Point<3, float>& target,
                     const Point<3, float>& up)
{
    Point<3, float> f = target - eye;
    f.normalize(1.0f);
    Point<3, float> s = gf_cross3f(f, up);
    s.normalize(1.0f);
    const Point<3, float> u = gf_cross3f(s, f);
    std::copy(kIdentity4, kIdentity4 + 16, out);
    out[0] = s.x;
    out[4] = s.y;
    out[8] = s.z;
    out[1] = u.x;
    out[5] = u.y;
    out[9] = u.z;
    out[2] = -f.x;
    out[6] = -f.y;
    out[10] = -f.z;
    out[12] = -gf_dot3f(s, eye);
    out[13] = -gf_dot3f(u, eye);
    out[14] = gf_dot3f(f, eye);
}

// Maps each range to -1..1, with z = -near going to -1 and z = -far to 1. For left 0 and right 10,
// x = 10 gives 10 * 0.2 - 1 = 1. The two limits of a pair must differ, since their difference is a
// divisor.
void gf_orthoMatrix(float out[16], float left, float right, float bottom, float top, float near, float far)
{
    std::copy(kIdentity4, kIdentity4 + 16, out);
    out[0] = 2.0f / (right - left);
    out[5] = 2.0f / (top - bottom);
    out[10] = 2.0f / (near - far);
    out[12] = (left + right) / (left - right);
    out[13] = (bottom + top) / (bottom - top);
    out[14] = (near + far) / (near - far);
}

void gf_boxCorners(std::vector<Point<3, float>>& out, const bvk::Primitive<3, 2, float>& box)
{
    out.clear();
    // Corners i and i + 4 share x and y and differ only in z.
    for (float z : {box.z0, box.z1}) {
        out.emplace_back(box.x0, box.y0, z);
        out.emplace_back(box.x1, box.y0, z);
        out.emplace_back(box.x1, box.y1, z);
        out.emplace_back(box.x0, box.y1, z);
    }
}

void gf_translateMatrix(float m[16], const Point<3, float>& t)
{
    // Offsets below a micrometre are rounding noise of earlier moves.
    if (std::fabs(t.x) < 0.001f && std::fabs(t.y) < 0.001f && std::fabs(t.z) < 0.001f)
        return;
    float move[16];
    std::copy(kIdentity4, kIdentity4 + 16, move);
    move[12] = t.x;
    move[13] = t.y;
    move[14] = t.z;
    gf_multMatrix4(m, move);
}

void gf_scaleMatrix(float m[16], const Point<3, float>& s)
{
    // A factor near zero would flatten the geometry and leave m without an inverse, so m stays as
    // it is. Negative factors pass, and mirror.
    if (std::fabs(s.x) < 0.001f || std::fabs(s.y) < 0.001f || std::fabs(s.z) < 0.001f)
        return;
    if (std::fabs(s.x - 1) < 0.001f && std::fabs(s.y - 1) < 0.001f && std::fabs(s.z - 1) < 0.001f)
        return;
    float scale[16];
    std::copy(kIdentity4, kIdentity4 + 16, scale);
    scale[0] = s.x;
    scale[5] = s.y;
    scale[10] = s.z;
    // The translation in m is scaled too: with a factor of 2, an offset of x = 5 becomes 10.
    gf_multMatrix4(m, scale);
}

void gf_rotationZ(float matrix[16], double angle)
{
    const float c = float(std::cos(angle));
    const float s = float(std::sin(angle));
    const float r[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(r, r + 16, matrix);
}

void gf_rotateZ4(float m[16], double angle)
{
    if (std::fabs(angle) < 0.001)
        return;
    float turn[16];
    gf_rotationZ(turn, angle);
    gf_multMatrix4(m, turn);
}

// a and b must be unit vectors, since their dot product serves as the cosine of the angle; axis is
// used only when that is negative. At 120 degrees d is -0.5, so a half turn comes first and
// acos(0.5), 60 degrees, remains. This avoids the cross product of opposed vectors, which vanishes
// and gives no axis.
float* gf_rotateOnto(float out[16], const Point<3, float>& a, const Point<3, float>& b, const Point<3, float>& axis)
{
    std::copy(kIdentity4, kIdentity4 + 16, out);
    Point<3, float> from = a;
    double d = gf_dot3f(from, b);
    if (d < 0.0) {
        // The half turn about an axis perpendicular to a maps a onto -a; what is left is the
        // rotation of -a onto b.
        gf_rotationMatrix4(out, axis, 3.1415926536);
        from = {-from.x, -from.y, -from.z};
        d = -d;
    }
    // Nothing is left to turn, and the cross product would be too short for an axis. Exactly
    // opposed vectors also end here, with the half turn in out.
    if (std::fabs(d - 1.0) < 1e-6)
        return out;
    float turn[16];
    // Rounding can lift d above 1, where acos gives NaN.
    gf_rotationMatrix4(turn, gf_cross3f(from, b), std::acos(std::min(d, 1.0)));
    gf_multMatrix4(out, turn);
    return out;
}

void gf_rotateAboutZ(float m[16], Point<2, float> centre, double radians)
{
    if (std::fabs(radians) < 0.001)
        return;
    // The centre moves to the origin, the turn happens there, and the centre moves back.
    gf_translateMatrix(m, {-centre.x, -centre.y, 0.0f});
    gf_rotateZ4(m, radians);
    gf_translateMatrix(m, {centre.x, centre.y, 0.0f});
}

namespace {

template <typename T>
void ellipsePoints(std::vector<Point<2, T>>& points, float a, float b, int n)
{
    points.clear();
    if (n <= 0)
        return;
    points.reserve(static_cast<size_t>(n));
    // This constant, not 2 pi, decides which points of the integer circle truncate to 499.
    const double step = 6.2831853072 / n;
    // Stops before n, so the start point (a, 0) is not repeated. Integer points are cut towards
    // zero: n = 6 and a = 500 give x = 249 at i = 1, as the step is a hair over 60 degrees.
    for (int i = 0; i < n; ++i) {
        const double theta = i * step;
        points.emplace_back(static_cast<T>(a * std::cos(theta)), static_cast<T>(b * std::sin(theta)));
    }
}

} // namespace

void gf_ellipsePoints2f(std::vector<Point<2, float>>& points, float a, float b, int n)
{
    ellipsePoints(points, a, b, n);
}

void gf_ellipsePoints2i(std::vector<Point<2, int>>& points, float a, float b, int n)
{
    ellipsePoints(points, a, b, n);
}

// Returns the determinant, expanded along the first row with alternating signs. The products are
// formed in double because their differences can cancel most of a float's digits.
double gf_cofactorSolve3(const float* const rows[3])
{
    const float* r0 = rows[0];
    const float* r1 = rows[1];
    const float* r2 = rows[2];
    double det = 0.0;
    if (std::fabs(r0[0]) >= 1e-9f)
        det += double(r0[0]) * (double(r1[1]) * r2[2] - double(r1[2]) * r2[1]);
    if (std::fabs(r0[1]) >= 1e-9f)
        det -= double(r0[1]) * (double(r1[0]) * r2[2] - double(r1[2]) * r2[0]);
    if (std::fabs(r0[2]) >= 1e-9f)
        det += double(r0[2]) * (double(r1[0]) * r2[1] - double(r1[1]) * r2[0]);
    return det;
}
