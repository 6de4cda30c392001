#include "geometry/Math3D.h"

#include "foundation/TextHelpers.h"

#include <algorithm>
#include <cmath>

namespace bvk {

void Point<3, float>::normalize(float length)
{
    double scale = 1.0;
    const double squared = double(x) * x + double(y) * y + double(z) * z;
    if (gf_normalizeScale(scale, squared, length) != 2)
        return;
    x = float(x * scale);
    y = float(y * scale);
    z = float(z * scale);
}

} // namespace bvk

using bvk::Point;

float gf_triangleArea3f(const Point<3, float>& a, const Point<3, float>& b, const Point<3, float>& c)
{
    const Point<3, float> n = gf_cross3f(b - a, c - a);
    return 0.5f * std::sqrt(gf_dot3f(n, n));
}

void gf_triangleNormal3f(Point<3, float>& out, const Point<3, float>& a, const Point<3, float>& b,
                         const Point<3, float>& c, bool normalize)
{
    out = gf_cross3f(b - a, c - a);
    if (normalize)
        out.normalize(1.0f);
}

bool gf_isIdentity4(const float m[16])
{
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) {
        if (std::fabs(m[i] - identity[i]) > 1e-6f)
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
    return std::fabs(dx * dx + dy * dy + dz * dz - 3.0) >= 0.001;
}

Point<3, float> gf_transformPoint4(const float m[16], const Point<3, float>& p)
{
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

void gf_multMatrix4(float m[16], const float t[16])
{
    float out[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += t[k * 4 + r] * m[c * 4 + k];
            out[c * 4 + r] = s;
        }
    }
    std::copy(out, out + 16, m);
}

void gf_ellipsePoints2f(std::vector<Point<2, float>>& points, float a, float b, int n)
{
    points.clear();
    if (n <= 0)
        return;
    points.reserve(static_cast<size_t>(n));
    const double step = 6.2831853072 / n;
    for (int i = 0; i < n; ++i) {
        const double theta = i * step;
        points.emplace_back(static_cast<float>(a * std::cos(theta)), static_cast<float>(b * std::sin(theta)));
    }
}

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
