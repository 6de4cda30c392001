/*
 * Keeps integer polylines consistent while they are copied, moved, oriented and thinned. Area and
 * box are stored values, so after the points change normalize() has to run again, or updateBox()
 * where only the box matters. normalize() takes the kind as given and makes point order and area
 * sign follow it. List filtering moves the surviving polylines instead of copying their points.
 */
#include "geometry/Polyline.h"

#include "geometry/PointHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bvk {

Polyline<2, int>::Polyline(const Polyline& o)
    : box(o.box), points(o.points), area(o.area), tag(o.tag), kind(o.kind)
{
}

// The members start at their defaults, so the swap leaves o empty and with its kind unset.
Polyline<2, int>::Polyline(Polyline&& o) noexcept { swap(o); }

Polyline<2, int>& Polyline<2, int>::operator=(const Polyline& o)
{
    if (this != &o) {
        box = o.box;
        points = o.points;
        area = o.area;
        tag = o.tag;
        kind = o.kind;
    }
    return *this;
}

Polyline<2, int>& Polyline<2, int>::operator=(Polyline&& o) noexcept
{
    if (this != &o) {
        // Going through fresh leaves o in the default state and frees the old contents here, where
        // a plain swap would hand them to o.
        Polyline fresh;
        fresh.swap(o);
        swap(fresh);
    }
    return *this;
}

void Polyline<2, int>::swap(Polyline& o) noexcept
{
    std::swap(box, o.box);
    points.swap(o.points);
    std::swap(tag, o.tag);
    std::swap(kind, o.kind);
    std::swap(area, o.area);
}

void Polyline<2, int>::updateBox()
{
    box.reset();
    for (const Point<2, int>& p : points)
        box.extend(p);
    points.shrink_to_fit();
}

void Polyline<2, int>::normalize()
{
    // The hatch kind is 0 and has no bit to test, so it needs its own comparison.
    if ((kind & kPolylineOpen) || kind == kPolylineHatch) {
        area = 0.0f;
    } else {
        // A closing duplicate within 5 micrometres; a triangle keeps all its points.
        if (points.size() >= 4 && std::abs(points.front().x - points.back().x) < 5 &&
            std::abs(points.front().y - points.back().y) < 5)
            points.pop_back();
        // The factor turns square micrometres into square millimetres: a 10000 by 10000 square
        // gives 1e8 * 1e-6 = 100.
        const double a = gf_signedArea2i(points) * 1e-6;
        points.shrink_to_fit();
        // A clockwise 10 mm square has a = -100. As kind 6 it is reversed and stores 100; as kind
        // 10 it keeps its order and stores -100. A closed kind with neither orientation bit keeps
        // its order and its previous area.
        if (kind & kPolylineCcw) {
            if (a < 0)
                std::reverse(points.begin(), points.end());
            area = float(std::fabs(a));
        } else if (kind & kPolylineCw) {
            if (a > 0)
                std::reverse(points.begin(), points.end());
            area = -float(std::fabs(a));
        }
    }
    updateBox();
}

void Polyline<2, int>::reducePoints(int tolerance, int64_t minDistance2)
{
    std::vector<Point<2, int>> kept;
    kept.reserve(points.size());
    auto distance2 = [](const Point<2, int>& a, const Point<2, int>& b) {
        const int64_t dx = int64_t(a.x) - b.x, dy = int64_t(a.y) - b.y;
        return dx * dx + dy * dy;
    };
    for (const Point<2, int>& p : points) {
        if (kept.empty()) {
            kept.push_back(p);
            continue;
        }
        const Point<2, int>& q = kept.back();
        // With one point kept there is no edge to measure against, so distance alone decides. The
        // first point is never replaced.
        if (kept.size() == 1) {
            if (distance2(p, q) >= minDistance2)
                kept.push_back(p);
            continue;
        }
        const Point<2, int>& r = kept[kept.size() - 2];
        // For (0, 0), (100, 0), (200, 0) with tolerance 5 and minDistance2 100, the third point is
        // far enough away but 0 from the line. Its run is 100 * 100, so it replaces the second and
        // two points remain.
        if (distance2(p, q) >= minDistance2 && gf_pointLineDistance2i(p, r, q) >= tolerance) {
            kept.push_back(p);
            continue;
        }
        // Too close to q or nearly on the line r-q: a point that turns back is dropped,
        // one that runs on beyond q takes its place.
        const int64_t run = (int64_t(p.x) - q.x) * (int64_t(q.x) - r.x) + (int64_t(p.y) - q.y) * (int64_t(q.y) - r.y);
        if (run >= 1)
            kept.back() = p;
    }
    points.swap(kept);
}

} // namespace bvk

void gf_keepUsablePolylines(std::vector<bvk::Polyline<2, int>>& dst, std::vector<bvk::Polyline<2, int>>& src)
{
    for (bvk::Polyline<2, int>& p : src)
        if (p.isUsable())
            dst.push_back(std::move(p));
    // Drops both the moved-from shells and the polylines that were not usable.
    src.clear();
}
