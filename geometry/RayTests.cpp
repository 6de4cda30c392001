#include "geometry/RayTests.h"

#include "geometry/Math3D.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using bvk::Point;
using Segment = bvk::Primitive<2, 2, int>;

bool gf_pointInTriangle2f(float out[2], const Point<2, float>& p, const Point<2, float>& a, const Point<2, float>& b,
                          const Point<2, float>& c)
{
    // Differences in single precision, products in double: the sign of a thin triangle's
    // cross product survives.
    auto cross = [](float ux, float uy, float vx, float vy) { return double(ux) * vy - double(uy) * vx; };
    const double s1 = cross(b.x - a.x, b.y - a.y, p.x - a.x, p.y - a.y);
    const double s2 = cross(a.x - c.x, a.y - c.y, p.x - c.x, p.y - c.y);
    const double s3 = cross(c.x - b.x, c.y - b.y, p.x - b.x, p.y - b.y);
    const bool inside = (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
    if (!inside)
        return false;
    const float r = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (std::fabs(r) < 1e-6f) {
        out[0] = 0.0f;
        out[1] = 0.0f;
        return true;
    }
    out[0] = ((p.x - a.x) * (c.y - a.y) - (p.y - a.y) * (c.x - a.x)) / r;
    out[1] = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / r;
    return true;
}

namespace {

struct V3 {
    double x, y, z;
};

V3 sub(const double a[3], const double b[3])
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

V3 sub(const V3& a, const double b[3])
{
    return {a.x - b[0], a.y - b[1], a.z - b[2]};
}

V3 cross(const V3& a, const V3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const V3& a, const V3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

double gf_rayTriangleIntersect(double& u, double& v, const double o[3], const double d[3], const double k0[3],
                               const double k1[3], const double k2[3])
{
    const V3 dir{d[0], d[1], d[2]};
    const V3 e1 = sub(k1, k0);
    const V3 e2 = sub(k2, k0);
    const V3 pvec = cross(dir, e2);
    const double det = dot(e1, pvec);
    if (std::fabs(det) < 1e-6)
        return -1.0;
    const V3 tvec = sub(o, k0);
    u = dot(tvec, pvec) / det;
    if (u < 0.0 || u > 1.0)
        return -1.0;
    const V3 qvec = cross(tvec, e1);
    v = dot(dir, qvec) / det;
    if (v < 0.0 || u + v > 1.0)
        return -1.0;
    const double t = dot(e2, qvec) / det;
    if (t < 0.0)
        return -1.0;
    // Second look at the hit point as a float ray parameter places it: no edge test may put it
    // outside. Rounding t to float moves the point by up to |t d| FLT_EPSILON, so a point within
    // that distance of an edge counts as on it; otherwise a ray down the edge two triangles
    // share would miss both.
    const double ts = double(float(t));
    const V3 h{o[0] + ts * d[0], o[1] + ts * d[1], o[2] + ts * d[2]};
    const V3 n = cross(e1, e2);
    const double nLen = std::sqrt(dot(n, n));
    const double slack = 2.0 * double(FLT_EPSILON) * std::fabs(t) * std::sqrt(dot(dir, dir));
    const double* corners[3] = {k0, k1, k2};
    for (int i = 0; i < 3; ++i) {
        const double* a = corners[i];
        const double* b = corners[(i + 1) % 3];
        const V3 edge = sub(b, a);
        const double side = dot(cross(edge, sub(h, a)), n);
        if (side < -slack * nLen * std::sqrt(dot(edge, edge)))
            return -1.0;
    }
    return t;
}

float* gf_inverse3x3f(const float m[9], float out[9])
{
    const float* rows[3] = {m, m + 3, m + 6};
    const double det = gf_cofactorSolve3(rows);
    if (!(std::fabs(det) >= 1e-9))
        return nullptr;
    // Cofactor of (r, c) from the 2x2 minor of the other rows and columns, in single precision.
    auto cofactor = [m](int r, int c) {
        const int r0 = r == 0 ? 1 : 0, r1 = r == 2 ? 1 : 2;
        const int c0 = c == 0 ? 1 : 0, c1 = c == 2 ? 1 : 2;
        const float minor = m[r0 * 3 + c0] * m[r1 * 3 + c1] - m[r0 * 3 + c1] * m[r1 * 3 + c0];
        // 0 - minor rather than -minor: a zero cofactor stays +0.
        return (r + c) % 2 ? 0.0f - minor : minor;
    };
    const float scale = float(1.0 / det);
    float adjugate[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            adjugate[r * 3 + c] = cofactor(c, r);
    for (int i = 0; i < 9; ++i)
        out[i] = adjugate[i] * scale;
    return out;
}

bool gf_barycentric3f(Point<3, float>& out, const Point<3, float>& p, const Point<3, float>& b,
                      const Point<3, float>& c)
{
    const Point<3, float> n = gf_cross3f(b - p, c - p);
    const Point<3, float> pb = p - b;
    const Point<3, float> pc = p - c;
    const float m[9] = {n.x, n.y, n.z, 2 * pb.x, 2 * pb.y, 2 * pb.z, 2 * pc.x, 2 * pc.y, 2 * pc.z};
    const float pp = gf_dot3f(p, p);
    const float rhs[3] = {gf_dot3f(n, p), pp - gf_dot3f(b, b), pp - gf_dot3f(c, c)};
    float inv[9];
    if (!gf_inverse3x3f(m, inv))
        return false;
    out = {inv[0] * rhs[0] + inv[1] * rhs[1] + inv[2] * rhs[2], inv[3] * rhs[0] + inv[4] * rhs[1] + inv[5] * rhs[2],
           inv[6] * rhs[0] + inv[7] * rhs[1] + inv[8] * rhs[2]};
    return true;
}

namespace {

int32_t clampInt32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// trunc(a * b) in single precision, clamped to int32.
int64_t scaled(float a, float b)
{
    const float v = std::trunc(a * b);
    if (!(std::fabs(v) < 4e18f))
        return v > 0 ? INT32_MAX : INT32_MIN;
    return int64_t(v);
}

} // namespace

void gf_splitSegment(std::vector<Segment>& out, const Segment& s, double step, int32_t overlap)
{
    const int64_t dx = int64_t(s.x1) - s.x0;
    const int64_t dy = int64_t(s.y1) - s.y0;
    const double length = std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
    const double q = std::trunc(length) / step;
    // Below one unit the step vector truncates to nothing and every piece but the last is empty.
    if (!(step >= 1.0) || !std::isfinite(step) || q < 1.05) {
        out.push_back(s);
        return;
    }
    const int64_t n = int64_t(q) + 1;
    const float e = float(1.0 / double(n));
    const int64_t sx = scaled(float(dx), e);
    const int64_t sy = scaled(float(dy), e);
    int64_t ex = sx;
    int64_t ey = sy;
    if (overlap > 0) {
        const float h = float((double(overlap) + step) / step);
        ex = scaled(float(sx), h);
        ey = scaled(float(sy), h);
    }
    out.reserve(out.size() + size_t(n));
    // Each start is its own fraction of the segment, not a sum of truncated steps that would
    // walk off the line on a long slanted segment; halves go toward the start.
    auto along = [n](int32_t from, int64_t d, int64_t i) {
        const double v = double(d) * double(i) / double(n);
        return int64_t(from) + int64_t(v >= 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
    };
    int64_t px = s.x0;
    int64_t py = s.y0;
    for (int64_t i = 0; i + 1 < n; ++i) {
        const int64_t nx = along(s.x0, dx, i + 1);
        const int64_t ny = along(s.y0, dy, i + 1);
        if (overlap > 0)
            out.emplace_back(int32_t(px), int32_t(py), clampInt32(px + ex), clampInt32(py + ey));
        else
            out.emplace_back(int32_t(px), int32_t(py), int32_t(nx), int32_t(ny));
        px = nx;
        py = ny;
    }
    out.emplace_back(int32_t(px), int32_t(py), s.x1, s.y1);
}

void gf_splitSegments(std::vector<Segment>& segments, double step, int32_t overlap)
{
    std::vector<Segment> pieces;
    pieces.reserve(segments.size());
    for (const Segment& s : segments)
        gf_splitSegment(pieces, s, step, overlap);
    segments.swap(pieces);
}
