#include "geometry/ScanLines2D.h"

#include "foundation/MemoryHints.h"
#include "foundation/TextHelpers.h"
#include "geometry/Contour.h"
#include "geometry/PointHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bvk {

namespace {

int clampToInt(int64_t v)
{
    return int(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
}

// Rounded to the nearest whole micrometre, clamped like gf_truncToInt32.
int nearestInt(double v)
{
    return gf_truncToInt32(std::round(v));
}

// Quotient rounded toward minus infinity; d > 0.
int64_t floorDiv(int64_t n, int64_t d)
{
    const int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

// visit(a, b) for every segment of the polyline, the closing one last when closed.
template <class Visit>
void forEachEdge(const std::vector<Point<2, int>>& points, bool closed, const Visit& visit)
{
    if (points.size() < 2)
        return;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        visit(points[i], points[i + 1]);
    if (closed)
        visit(points.back(), points.front());
}

// The outer loop's segments, then every hole's; each closed when its kind says so.
template <class Visit>
void forEachEdge(const Polygon<2, int>& polygon, const Visit& visit)
{
    forEachEdge(polygon.outer.points, polygon.outer.isClosed(), visit);
    for (const Polyline<2, int>& hole : polygon.holes)
        forEachEdge(hole.points, hole.isClosed(), visit);
}

} // namespace

void ScanLines2D::setAngle(double radians)
{
    slope = 0.0;
    secant = 1.0;
    horizontal = 0;
    vertical = 0;
    steep = 0;
    const double a = gf_wrapAngle(radians, 3.1415926536);
    if (std::fabs(a) < 0.001) {
        horizontal = 1;
        cosFactor = 1.0;
        return;
    }
    if (std::fabs(a - 1.5707963268) < 0.001) {
        vertical = 1;
        cosFactor = 0.0;
        return;
    }
    const double t = std::tan(a);
    slope = -t;
    // Closer to vertical than to horizontal, on either side of it.
    steep = std::fabs(t) > 1.0 ? 1 : 0;
    secant = 1.0 / std::fabs(std::cos(a));
    cosFactor = 1.0 / std::sqrt(t * t + 1.0);
}

int ScanLines2D::lineOffset(int x, int y) const
{
    if (horizontal)
        return clampToInt(-int64_t(y));
    if (vertical)
        return clampToInt(-int64_t(x));
    return gf_truncToInt32(-(double(x) * slope + double(y)));
}

int64_t ScanLines2D::offsetStep(int spacing) const
{
    return (horizontal || vertical) ? spacing : int64_t(std::trunc(double(spacing) * secant + 0.5));
}

void ScanLines2D::build(const Primitive<2, 2, int>& box, int spacing, int phase)
{
    lines.clear();
    // An empty box crosses no line; a spacing below 1 would divide by zero.
    if (box.isEmpty() || spacing < 1)
        return;
    const bool falling = slope < 0.0;
    const int64_t first = lineOffset(falling ? box.x1 : box.x0, box.y0);
    const int64_t second = lineOffset(falling ? box.x0 : box.x1, box.y1);
    const int64_t s = offsetStep(spacing);
    if (s < 1)
        return;
    const int64_t lo = std::min(first, second);
    const int64_t hi = std::max(first, second);
    int64_t g = lo - (lo - phase) % s - s;
    int64_t key = g / s;
    for (; g <= hi; ++key, g += s)
        if (g >= lo)
            lines[int(key)] = int(g);
}

void ScanLines2D::setup(double radians, const Primitive<2, 2, int>& box, int spacing)
{
    setAngle(radians);
    build(box, spacing, 0);
}

bool ScanLines2D::crossSegment(Point<2, int>& out, const Point<2, int>& a, const Point<2, int>& b, int offset) const
{
    // Signed distances of the ends from the line, exact to well below a micrometre; the
    // crossing comes from them, not from whole-micrometre values, so an edge meeting the line
    // at a shallow angle does not slide along it.
    const double v = offset;
    double da, db;
    if (horizontal) {
        da = double(int64_t(a.y) + offset);
        db = double(int64_t(b.y) + offset);
    } else if (vertical) {
        da = double(int64_t(a.x) + offset);
        db = double(int64_t(b.x) + offset);
    } else {
        da = (double(a.x) * slope + double(a.y) + v) * cosFactor;
        db = (double(b.x) * slope + double(b.y) + v) * cosFactor;
    }
    // An end within half a micrometre lies on the line; every segment sharing that end sees it
    // the same way, so a vertex on the line is met once per side change.
    const int sa = da >= 0.5 ? 1 : (da <= -0.5 ? -1 : 0);
    const int sb = db >= 0.5 ? 1 : (db <= -0.5 ? -1 : 0);
    if (sa == sb)
        return false;
    if (sa == 0) {
        if (sb < 0)
            return false;
        out = a;
        return true;
    }
    if (sb == 0) {
        if (sa < 0)
            return false;
        out = b;
        return true;
    }

    const double l = da / (da - db);
    const double cx = double(a.x) + (double(b.x) - double(a.x)) * l;
    const double cy = double(a.y) + (double(b.y) - double(a.y)) * l;
    // The coordinate along the line is rounded and the other taken from the line, so the point
    // stays within half a micrometre of the line.
    if (horizontal) {
        out = Point<2, int>(nearestInt(cx), clampToInt(-int64_t(offset)));
    } else if (vertical) {
        out = Point<2, int>(clampToInt(-int64_t(offset)), nearestInt(cy));
    } else if (steep) {
        const int y = nearestInt(cy);
        out = Point<2, int>(nearestInt(-(double(y) + v) / slope), y);
    } else {
        const int x = nearestInt(cx);
        out = Point<2, int>(x, nearestInt(-(double(x) * slope + v)));
    }
    return true;
}

std::pair<int64_t, int64_t> ScanLines2D::offsetsNear(const Point<2, int>& a, const Point<2, int>& b) const
{
    // A line further than one secant (plus the truncations) from both ends has both ends on
    // one side, so only the lines near the ends' offsets are tried.
    const int64_t margin = int64_t(std::ceil(secant)) + 2;
    const int64_t oa = lineOffset(a.x, a.y), ob = lineOffset(b.x, b.y);
    return {std::min(oa, ob) - margin, std::max(oa, ob) + margin};
}

bool ScanLines2D::evenlyLaid(int64_t& step) const
{
    if (lines.empty())
        return false;
    const auto firstLine = lines.begin();
    const auto lastLine = std::prev(lines.end());
    step = lines.size() > 1 ? int64_t(std::next(firstLine)->second) - firstLine->second : 1;
    const int64_t keys = int64_t(lastLine->first) - firstLine->first;
    return step > 0 && keys + 1 == int64_t(lines.size()) && int64_t(lastLine->second) - firstLine->second == step * keys;
}

void ScanLines2D::cutSegment(ScanCrossingMap& out, const Point<2, int>& a, const Point<2, int>& b) const
{
    if (lines.empty())
        return;
    const auto [lo, hi] = offsetsNear(a, b);

    auto it = lines.begin();
    auto end = lines.end();
    int64_t step = 0;
    if (lines.size() >= 3 && evenlyLaid(step)) {
        const auto firstLine = lines.begin();
        const auto lastLine = std::prev(lines.end());
        const int64_t kLo = firstLine->first + floorDiv(lo - firstLine->second, step);
        const int64_t kHi = firstLine->first + floorDiv(hi - firstLine->second, step);
        if (kHi < firstLine->first || kLo > lastLine->first)
            return;
        it = lines.lower_bound(int(std::max<int64_t>(kLo, firstLine->first)));
        end = lines.upper_bound(int(std::min<int64_t>(kHi, lastLine->first)));
    }
    Point<2, int> p;
    for (; it != end; ++it)
        if (it->second >= lo && it->second <= hi && crossSegment(p, a, b, it->second))
            out[it->first].push_back(p);
}

void ScanLines2D::cutPolyline(ScanCrossingMap& out, const std::vector<Point<2, int>>& points, bool closed) const
{
    forEachEdge(points, closed, [&](const Point<2, int>& a, const Point<2, int>& b) { cutSegment(out, a, b); });
}

void ScanLines2D::cutClosingSegment(ScanCrossingMap& out, const std::vector<Point<2, int>>& points) const
{
    if (points.size() >= 2)
        cutSegment(out, points.back(), points.front());
}

void ScanLines2D::cutPolylineAt(std::vector<Point<2, int>>& out, const std::vector<Point<2, int>>& points, int offset,
                                bool closed) const
{
    if (points.size() < 2)
        return;
    Point<2, int> p;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        if (crossSegment(p, points[i], points[i + 1], offset))
            out.push_back(p);
    if (closed && crossSegment(p, points.back(), points.front(), offset))
        out.push_back(p);
}

void ScanLines2D::cutPolygon(ScanCrossingMap& out, const ScanLines2D& lines, const Polygon<2, int>& polygon)
{
    forEachEdge(polygon, [&](const Point<2, int>& a, const Point<2, int>& b) { lines.cutSegment(out, a, b); });
}

void ScanLines2D::pairCrossings(std::vector<Primitive<2, 2, int>>& out, std::vector<Point<2, int>>& crossings)
{
    if (crossings.size() >= 2) {
        // Along the line's direction (1, -slope): on a steep line two crossings can share an x.
        const double along = -slope;
        std::sort(crossings.begin(), crossings.end(), [along](const Point<2, int>& p, const Point<2, int>& q) {
            const double tp = double(p.x) + along * double(p.y), tq = double(q.x) + along * double(q.y);
            if (tp != tq)
                return tp < tq;
            return p < q;
        });
        // Two crossings this close are one vertex met from both sides: the outline only
        // touches the line there.
        bool marked = false;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            Point<2, int>& p = crossings[i];
            Point<2, int>& q = crossings[i + 1];
            if (std::llabs(int64_t(p.x) - q.x) < 5 && std::llabs(int64_t(p.y) - q.y) < 5) {
                p.x = Primitive<2, 2, int>::kEmptyMin;
                q.x = Primitive<2, 2, int>::kEmptyMin;
                marked = true;
                ++i;
            }
        }
        if (marked) {
            scratch.clear();
            gf_keepBoxedPoints(scratch, crossings);
            crossings.swap(scratch);
        }
        for (size_t i = 0; i + 1 < crossings.size(); i += 2)
            out.emplace_back(crossings[i].x, crossings[i].y, crossings[i + 1].x, crossings[i + 1].y);
    }
    crossings.clear();
}

void ScanLines2D::segmentsByLine(ScanSegmentMap& out, ScanCrossingMap& crossings)
{
    for (auto& line : crossings)
        pairCrossings(out[line.first], line.second);
    crossings.clear();
}

void ScanLines2D::allSegments(std::vector<Primitive<2, 2, int>>& out, ScanCrossingMap& crossings)
{
    for (auto& line : crossings)
        pairCrossings(out, line.second);
    crossings.clear();
}

void ScanLines2D::polygonSegments(std::vector<Primitive<2, 2, int>>& out, const std::list<Polygon<2, int>>& polygons)
{
    if (lines.empty())
        return;
    int64_t step = 0;
    if (!evenlyLaid(step)) {
        ScanCrossingMap crossings;
        for (const Polygon<2, int>& polygon : polygons)
            cutPolygon(crossings, *this, polygon);
        allSegments(out, crossings);
        return;
    }
    struct Crossing {
        uint32_t line;
        Point<2, int> at;
    };
    const int64_t count = int64_t(lines.size());
    const int64_t first = lines.begin()->second;
    // The indices of the lines cutSegment tries.
    const auto linesNear = [&](const Point<2, int>& a, const Point<2, int>& b) {
        const auto [lo, hi] = offsetsNear(a, b);
        return std::make_pair(std::max<int64_t>(0, -floorDiv(first - lo, step)),
                              std::min(count - 1, floorDiv(hi - first, step)));
    };
    const auto forEachPolygonEdge = [&polygons](const auto& visit) {
        for (const Polygon<2, int>& polygon : polygons)
            forEachEdge(polygon, visit);
    };
    // Sized once for every line tried: no growth copies a large layer's crossings.
    size_t tried = 0;
    forEachPolygonEdge([&](const Point<2, int>& a, const Point<2, int>& b) {
        const auto range = linesNear(a, b);
        if (range.first <= range.second)
            tried += size_t(range.second - range.first + 1);
    });
    std::vector<Crossing> found;
    found.reserve(tried);
    forEachPolygonEdge([&](const Point<2, int>& a, const Point<2, int>& b) {
        const auto range = linesNear(a, b);
        Point<2, int> p;
        for (int64_t k = range.first; k <= range.second; ++k)
            if (crossSegment(p, a, b, int(first + k * step)))
                found.push_back({uint32_t(k), p});
    });
    // The crossings grouped by line, each line's in the order found.
    std::vector<uint32_t> starts(size_t(count) + 1, 0);
    for (const Crossing& c : found)
        ++starts[c.line + 1];
    size_t most = 0;
    for (size_t k = 0; k < size_t(count); ++k) {
        most += starts[k + 1] / 2;
        starts[k + 1] += starts[k];
    }
    // Every entry is written below.
    UnfilledVector<Point<2, int>> byLine(found.size());
    std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
    for (const Crossing& c : found)
        byLine[next[c.line]++] = c.at;
    found.clear();
    found.shrink_to_fit();
    out.reserve(out.size() + most);
    std::vector<Point<2, int>> crossings;
    for (size_t k = 0; k < size_t(count); ++k) {
        if (starts[k] == starts[k + 1])
            continue;
        crossings.assign(byLine.begin() + starts[k], byLine.begin() + starts[k + 1]);
        pairCrossings(out, crossings);
    }
}

void Contour<2, int>::rasterizeScan(std::vector<Primitive<2, 2, int>>& out, double angle, int spacing,
                                    const int origin[2]) const
{
    out.clear();
    ScanLines2D scan;
    scan.setAngle(angle);
    scan.build(box, spacing, scan.lineOffset(origin[0], origin[1]));
    scan.polygonSegments(out, polygons);
}

void Contour<2, int>::rasterizeScan(ScanSegmentMap& out, double angle, int spacing, const int origin[2]) const
{
    out.clear();
    ScanLines2D scan;
    scan.setAngle(angle);
    // The phase puts a line through the origin.
    scan.build(box, spacing, scan.lineOffset(origin[0], origin[1]));
    if (scan.lines.empty())
        return;
    ScanCrossingMap crossings;
    for (const Polygon<2, int>& polygon : polygons)
        ScanLines2D::cutPolygon(crossings, scan, polygon);
    scan.segmentsByLine(out, crossings);
}

} // namespace bvk
