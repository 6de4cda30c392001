/*
 * Measures plane shapes: it tries turns in fixed steps for the smallest axis box of a point set,
 * and sums over the edges of an integer path for its centroid, which is scaled by the signed area.
 */
#include "geometry/PathShapes.h"

#include "external/ClipPathHelpers.h"

#include <cmath>

namespace {

bvk::Primitive<2, 2, float> turnedBox(const std::vector<bvk::Point<2, float>>& points, double theta)
{
    const float c = float(std::cos(theta));
    const float s = float(std::sin(theta));
    bvk::Primitive<2, 2, float> box;
    for (const bvk::Point<2, float>& p : points)
        box.extend(bvk::Point<2, float>(c * p.x - s * p.y, s * p.x + c * p.y));
    return box;
}

} // namespace

float gf_minAreaBoxAngle(bvk::Primitive<2, 2, float>& box, const std::vector<bvk::Point<2, float>>& points,
                         float stepDeg)
{
    box = turnedBox(points, 0.0);
    float best = box.area();
    double bestAngle = 0.0;
    if (!(stepDeg > 0.0f))
        return 0.0f;
    // A quarter turn repeats the unturned area, so step 30 gives n = 3 and tries 30 and 60. The
    // 0.001 rescues a quotient rounded to just below a whole number.
    const int n = int(90.0f / stepDeg + 0.001f);
    for (int i = 1; i < n; ++i) {
        const double theta = double(i) * double(stepDeg) * 0.01745329252;
        const bvk::Primitive<2, 2, float> turned = turnedBox(points, theta);
        const float area = turned.area();
        if (area < best) {
            box = turned;
            best = area;
            bestAngle = theta;
        }
    }
    return float(bestAngle);
}

double gf_pathSignedArea(const bvk::Path64& path)
{
    return gf_clipPathArea(path);
}

bvk::Point64 gf_pathCentroid(const bvk::Path64& path)
{
    const size_t n = path.size();
    if (n < 3)
        return {};
    const double area = gf_pathSignedArea(path);
    if (area == 0.0)
        return {};
    double sx = 0.0;
    double sy = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const bvk::Point64& a = path[i];
        const bvk::Point64& b = path[(i + 1) % n];
        // For the square (0,0) (2,0) (2,2) (0,2), c is 0, 4, 4, 0 and sx 24; with area 4, x is 24
        // / 24 = 1. A clockwise path flips both signs, which cancel.
        const double c = double(a.x * b.y - b.x * a.y);
        sx += double(a.x + b.x) * c;
        sy += double(a.y + b.y) * c;
    }
    // std::llround rounds halves away from zero.
    return {std::llround(sx / (6.0 * area)), std::llround(sy / (6.0 * area))};
}
