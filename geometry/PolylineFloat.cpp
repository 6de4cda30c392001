/*
 * Closes, measures and converts rings and paths held in millimetres. gf_closeRing2f leaves the
 * first point repeated at the end, while signedArea() takes such a repeat off again, so the point
 * count of a ring depends on which ran last. Both rely on the same per-axis tolerance. Conversion
 * to micrometres truncates and clamps instead of overflowing.
 */
#include "geometry/Polyline.h"

#include <cmath>
#include <cstdint>

namespace bvk {

namespace {

// Two ring points closer than this on both axes are one point.
constexpr float kCloseTolerance = 0.005f;

bool nearlyEqual(const Point<2, float>& a, const Point<2, float>& b)
{
    return std::fabs(a.x - b.x) < kCloseTolerance && std::fabs(a.y - b.y) < kCloseTolerance;
}

} // namespace

Polyline<2, float>::Polyline(const Polyline& o) : box(o.box), points(o.points), area(o.area), tag(o.tag), kind(o.kind)
{
}

Polyline<2, float>& Polyline<2, float>::operator=(const Polyline& o)
{
    // The copy is complete before this object changes, so a failed allocation leaves it as it was.
    if (this != &o)
        *this = Polyline(o); // the copy's spare byte is 0
    return *this;
}

void Polyline<2, float>::reset()
{
    box.reset();
    points.clear();
}

void Polyline<2, float>::close()
{
    gf_closeRing2f(points);
}

double Polyline<2, float>::signedArea(bool* closed)
{
    // Below four points nothing is removed, so a triangle cannot shrink to two points. The flag is
    // set to true but never to false, so the caller has to initialise it.
    if (points.size() >= 4 && nearlyEqual(points.back(), points.front())) {
        points.pop_back();
        if (closed)
            *closed = true;
    }
    points.shrink_to_fit();
    return gf_signedArea2f(points);
}

void Polyline<2, float>::refreshBox()
{
    box.reset();
    for (const Point<2, float>& p : points)
        box.extend(p);
    points.shrink_to_fit();
}

} // namespace bvk

void gf_closeRing2f(std::vector<bvk::Point<2, float>>& points)
{
    if (points.size() < 3)
        return;
    // Snapping the near-duplicate onto the first point avoids a tiny extra closing edge.
    if (bvk::nearlyEqual(points.back(), points.front()))
        points.back() = points.front();
    else
        points.push_back(points.front());
}

double gf_signedArea2f(const std::vector<bvk::Point<2, float>>& points)
{
    const size_t n = points.size();
    if (n < 3)
        return 0.0;
    double sum = 0.0;
    // j trails i and starts at the last point, which covers the closing edge. The triangle (0, 0),
    // (2, 0), (0, 2) sums to 4 and returns 2.
    for (size_t i = 0, j = n - 1; i < n; j = i++)
        sum += (double(points[i].y) - points[j].y) * (double(points[i].x) + points[j].x);
    return 0.5 * sum;
}

double gf_polylineLength2f(const bvk::Point<2, float>* points, size_t count, bool closed)
{
    if (count < 2)
        return 0.0;
    auto segment = [](const bvk::Point<2, float>& a, const bvk::Point<2, float>& b) {
        const float dx = b.x - a.x, dy = b.y - a.y;
        // Each root is taken in float, but the total is kept in double so that short segments
        // still count in a long path.
        return double(std::sqrt(dx * dx + dy * dy));
    };
    double sum = 0.0;
    for (size_t i = 1; i < count; ++i)
        sum += segment(points[i - 1], points[i]);
    if (closed)
        sum += segment(points[count - 1], points[0]);
    return sum;
}

int32_t gf_truncToInt32(double v)
{
    const double t = std::trunc(v);
    // NaN is the one value that differs from itself.
    if (!(t == t))
        return 0;
    // The limits are tested before the cast because converting an out-of-range double to int32_t
    // is undefined.
    if (t >= 2147483647.0)
        return INT32_MAX;
    if (t <= -2147483648.0)
        return INT32_MIN;
    return int32_t(t);
}

void gf_pointsMmToUm(std::vector<bvk::Point<2, int>>& out, const std::vector<bvk::Point<2, float>>& points)
{
    out.clear();
    out.reserve(points.size());
    // Scaling in double and then truncating turns 1.2345 mm into 1234 and -0.0015 mm into -1.
    for (const bvk::Point<2, float>& p : points)
        out.emplace_back(gf_truncToInt32(double(p.x) * 1000.0), gf_truncToInt32(double(p.y) * 1000.0));
}
