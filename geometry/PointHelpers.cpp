/*
 * Integer geometry on micrometre points: squared and truncated distances, shoelace area, path
 * length, and copies between point vectors and 64-bit paths. Distance code widens coordinate
 * differences to 64 bits before multiplying them, and lengths and distances drop their fraction.
 * The conversions overwrite their output, while gf_keepBoxedPoints appends to its own. The
 * functions keep no state between calls.
 */
#include "geometry/PointHelpers.h"

#include "foundation/TextHelpers.h"

#include <cmath>
#include <cstdlib>

namespace {

int64_t squaredLength(int64_t dx, int64_t dy) { return dx * dx + dy * dy; }

} // namespace

namespace bvk {

// Projects the point onto a-b, truncates the foot to whole units and measures to that foot. For a
// = (0, 0), b = (8, 0) and the point (2, 3), dot is 16 over 64, t is 0.25, the foot is (2, 0) and
// the result is 9.
int64_t Point<2, int>::segmentDistance2(const Point& a, const Point& b) const
{
    const int64_t abx = int64_t(b.x) - a.x, aby = int64_t(b.y) - a.y;
    const int64_t dot = (int64_t(x) - a.x) * abx + (int64_t(y) - a.y) * aby;
    const float t = float(gf_clampedRatio(double(dot), double(squaredLength(abx, aby))));
    const int64_t fx = a.x + int64_t(float(b.x - a.x) * t);
    const int64_t fy = a.y + int64_t(float(b.y - a.y) * t);
    return squaredLength(x - fx, y - fy);
}

} // namespace bvk

double gf_signedArea2i(const std::vector<bvk::Point<2, int>>& points)
{
    if (points.size() < 3)
        return 0.0;
    double sum = 0.0;
    // Starting from the last point brings the closing edge into the sum. The square (0, 0), (2,
    // 0), (2, 2), (0, 2) adds 2 * 4 once and 0 otherwise, so half the sum is 4.
    const bvk::Point<2, int>* j = &points.back();
    for (const bvk::Point<2, int>& i : points) {
        // Difference and sum in 32 bits, product in double.
        sum += double(i.y - j->y) * double(i.x + j->x);
        j = &i;
    }
    return sum * 0.5;
}

double gf_pathLength2i(const bvk::Point<2, int>* points, size_t count, bool closed)
{
    if (!points || count < 2)
        return 0.0;
    auto segment = [](const bvk::Point<2, int>& a, const bvk::Point<2, int>& b) {
        // The fraction is dropped per segment, not from the total: two steps of (1, 1) give 1 + 1
        // = 2 although the path is about 2.83 long.
        return double(int64_t(std::sqrt(double(squaredLength(int64_t(b.x) - a.x, int64_t(b.y) - a.y)))));
    };
    double length = 0.0;
    for (size_t i = 1; i < count; ++i)
        length += segment(points[i - 1], points[i]);
    if (closed)
        length += segment(points[count - 1], points[0]);
    return length;
}

int gf_pointLineDistance2i(const bvk::Point<2, int>& p, const bvk::Point<2, int>& a, const bvk::Point<2, int>& b)
{
    const int64_t abx = int64_t(b.x) - a.x, aby = int64_t(b.y) - a.y;
    const int64_t apx = int64_t(p.x) - a.x, apy = int64_t(p.y) - a.y;
    const int64_t length = int64_t(std::sqrt(double(squaredLength(abx, aby))));
    // Distinct integer points are at least 1 apart, so a zero length means a and b coincide; the
    // test also guards the division below.
    if (length == 0)
        return int(std::sqrt(double(squaredLength(apx, apy))));
    // Cross product over edge length is the signed distance. With a = (0, 0), b = (10, 0) and p =
    // (3, -4) it is -40 / 10 = -4, returned as 4.
    const int64_t q = (abx * apy - aby * apx) / length;
    return int(std::llabs(q));
}

void gf_rotatePath64(bvk::Path64& path, double radians)
{
    if (std::fabs(radians) < 0.001)
        return;
    const float c = float(std::cos(radians));
    const float s = float(std::sin(radians));
    for (bvk::Point64& p : path) {
        // Both old coordinates are read before p is replaced. A float holds whole numbers exactly
        // up to 16777216; larger coordinates are rounded here.
        const float x = float(p.x), y = float(p.y);
        p = bvk::Point64(int64_t(x * c - y * s), int64_t(x * s + y * c));
    }
}

void gf_pathFromPoints2i(bvk::Path64& out, const std::vector<bvk::Point<2, int>>& points)
{
    out.clear();
    out.reserve(points.size());
    for (const bvk::Point<2, int>& p : points)
        out.emplace_back(p.x, p.y);
}

void gf_pointsFromPath64(std::vector<bvk::Point<2, int>>& out, const bvk::Path64& path)
{
    out.clear();
    out.reserve(path.size());
    for (const bvk::Point64& p : path)
        out.emplace_back(static_cast<int32_t>(p.x), static_cast<int32_t>(p.y));
}

void gf_pathsFromPolylines2i(bvk::Paths64& out, const std::vector<bvk::Polyline<2, int>>& polylines)
{
    // Entries that survive the resize still hold old points; gf_pathFromPoints2i clears each one
    // before filling it.
    out.resize(polylines.size());
    for (size_t i = 0; i < polylines.size(); ++i)
        gf_pathFromPoints2i(out[i], polylines[i].points);
}

void gf_pointPointers2i(std::vector<const int*>& out, const std::vector<bvk::Point<2, int>>& points)
{
    out.clear();
    out.reserve(points.size());
    // These addresses point into points and dangle as soon as that vector reallocates or is
    // destroyed.
    for (const bvk::Point<2, int>& p : points)
        out.push_back(&p.x);
}

void gf_keepBoxedPoints(std::vector<bvk::Point<2, int>>& dst, std::vector<bvk::Point<2, int>>& src)
{
    // Only x carries the removed mark, so y is not looked at. dst must be a different vector from
    // src.
    for (const bvk::Point<2, int>& p : src)
        if (p.x <= bvk::Primitive<2, 2, int>::kLimit)
            dst.push_back(p);
    src.clear();
    src.shrink_to_fit();
}
