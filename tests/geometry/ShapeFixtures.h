/*
 * Builds integer polylines, polygons and contours from plain corner lists. The builders nest:
 * contourOf() takes what polygon() returns, and polygon() passes its outer ring and holes through
 * loop(), which sets the kind and points before it normalises.
 */
#pragma once

// Small shapes shared by the contour tests.

#include "geometry/Contour.h"

#include <utility>
#include <vector>

using Contour = bvk::Contour<2, int>;
using Polygon = bvk::Polygon<2, int>;
using Line = bvk::Polyline<2, int>;
using Pts = std::vector<bvk::Point<2, int>>;
using Box = bvk::Primitive<2, 2, int>;

// A normalised polyline of the given kind.
inline Line loop(uint8_t kind, Pts points)
{
    Line l;
    l.kind = kind;
    l.points = std::move(points);
    l.normalize();
    return l;
}

inline Line openLine(Pts points) { return loop(bvk::kPolylineLine, std::move(points)); }

// Counter-clockwise.
inline Pts rect(int x0, int y0, int x1, int y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// square(5, 5, 10) spans 5 to 15 on both axes.
inline Pts square(int x, int y, int side) { return rect(x, y, x + side, y + side); }

inline bvk::Path64 rect64(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline Polygon polygon(Pts outer, std::vector<Pts> holes = {})
{
    Polygon p;
    p.outer = loop(bvk::kPolylineOuter, std::move(outer));
    for (Pts& h : holes)
        p.holes.push_back(loop(bvk::kPolylineInner, std::move(h)));
    return p;
}

inline Contour contourOf(std::vector<Polygon> polygons)
{
    Contour c;
    for (Polygon& p : polygons)
        c.polygons.push_back(std::move(p));
    // Computed last, because the box has to cover the polygons moved in above.
    c.refreshBox(false);
    return c;
}
