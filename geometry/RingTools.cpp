/*
 * Makes flat outlines centred on the origin and turns rings into triangles appended to a caller's
 * soup. Walls come from gf_loftRings, which joins two rings of equal length point by point;
 * extruding and sweeping only prepare its second ring. Caps come from one triangulation of all the
 * given rings, used for the top, the bottom or both. Walls and caps are separate calls, so a
 * closed solid needs both. Walls follow consecutive points only, so a ring must repeat its first
 * point to get its last side.
 */
#include "geometry/RingTools.h"

#include "geometry/Math3D.h"
#include "geometry/Polyline.h"

#include <bv_mix/bv_mix.h>

#include <cmath>

using bvk::Point;
using bvk::Primitive;
using Ring2 = std::vector<Point<2, float>>;
using Ring3 = std::vector<Point<3, float>>;

namespace {

bool isFiniteRing(const Ring2& ring)
{
    for (const Point<2, float>& p : ring)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    return true;
}

} // namespace

// The sign is free: a negative size or height passes when its magnitude is large enough.
bool gf_isShapeSize(float v)
{
    // A NaN or infinite size would give NaN corners.
    return std::isfinite(v) && std::fabs(v) >= 0.001;
}

void gf_liftRing2f(Ring3& out, const Ring2& ring, float z)
{
    out.clear();
    out.reserve(ring.size());
    for (const Point<2, float>& p : ring)
        out.emplace_back(p.x, p.y, z);
}

bool gf_rectangleRing2f(Ring2& ring, float w, float h)
{
    if (!gf_isShapeSize(w) || !gf_isShapeSize(h))
        return false;
    // Counter-clockwise from the lower left for positive sizes: 4 x 2 gives (-2, -1), (2, -1), (2,
    // 1), (-2, 1). One negative size reverses the winding.
    ring = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
    return true;
}

bool gf_ringRectangle2f(Ring2& ring, float w, float h, bool close)
{
    if (!gf_rectangleRing2f(ring, w, h))
        return false;
    if (close)
        gf_closeRing2f(ring);
    return true;
}

bool gf_ringPolygon2f(Ring2& ring, float w, float h, int sides, bool close)
{
    if (sides < 3)
        return false;
    // Four sides are the axis-aligned rectangle, not the diamond the ellipse would give.
    if (sides == 4)
        return gf_ringRectangle2f(ring, w, h, close);
    if (!gf_isShapeSize(w) || !gf_isShapeSize(h))
        return false;
    ring.reserve(size_t(sides) + 1); // room for the closing point
    gf_ellipsePoints2f(ring, w / 2, h / 2, sides);
    if (close)
        gf_closeRing2f(ring);
    return true;
}

bool gf_starRing2f(Ring2& ring, float outerW, float outerH, float innerW, float innerH, int points, bool close)
{
    if (points < 3 || !gf_isShapeSize(outerW) || !gf_isShapeSize(outerH) || !gf_isShapeSize(innerW) || !gf_isShapeSize(innerH))
        return false;
    // Outer and inner sizes must differ on both axes; either one may be the larger.
    if (std::fabs(outerW - innerW) < 0.001 || std::fabs(outerH - innerH) < 0.001)
        return false;
    ring.clear();
    ring.reserve(2 * size_t(points) + 1);
    const double step = 6.2831853072 / points;
    for (int i = 0; i < points; ++i) {
        // Tips sit at whole steps and notches half a step later: 5 points put tips at 0, 72, ...
        // degrees and notches at 36, 108, ..., ten vertices before closing.
        const double tip = i * step;
        const double notch = tip + step / 2;
        ring.emplace_back(float(outerW / 2 * std::cos(tip)), float(outerH / 2 * std::sin(tip)));
        ring.emplace_back(float(innerW / 2 * std::cos(notch)), float(innerH / 2 * std::sin(notch)));
    }
    if (close)
        gf_closeRing2f(ring);
    return true;
}

// Each pair of neighbouring points spans a quad, split along the diagonal from b[i + 1] to a[i];
// both halves wind the same way. With a above b and a counter-clockwise ring the walls face
// outwards; swapping a and b turns them inwards. A closed rectangle has 5 points and gives 8
// triangles. Rings of unequal length add nothing.
void gf_loftRings(bvk::TriangleSoup& soup, const Ring3& a, const Ring3& b)
{
    if (a.size() < 2 || b.size() != a.size())
        return;
    // No exact reserve: a run of rods lofted into one soup would copy it once per rod.
    for (size_t i = 0; i + 1 < a.size(); ++i) {
        soup.push_back({{b[i], b[i + 1], a[i]}});
        soup.push_back({{b[i + 1], a[i + 1], a[i]}});
    }
}

void gf_extrudeRing(bvk::TriangleSoup& soup, const Ring2& ring, float h)
{
    if (!gf_isShapeSize(h))
        return;
    Ring3 top, bottom;
    gf_liftRing2f(top, ring, h);
    gf_liftRing2f(bottom, ring, 0.0f);
    gf_loftRings(soup, top, bottom);
}

void gf_sweepRing3f(bvk::TriangleSoup& soup, const Ring3& ring, const Point<3, float>& offset)
{
    // The copy keeps the caller's ring unchanged. It is passed as the first ring, the place of the
    // top in gf_extrudeRing, so an upward offset gives the same facing.
    Ring3 moved(ring);
    for (Point<3, float>& p : moved) {
        p.x += offset.x;
        p.y += offset.y;
        p.z += offset.z;
    }
    gf_loftRings(soup, moved, ring);
}

void gf_groupFloats2f(std::vector<Primitive<2, 3, float>>& out, const std::vector<float>& floats)
{
    out.clear();
    out.reserve(floats.size() / 6);
    // An incomplete group at the end is dropped: 14 floats give 2 triangles.
    for (size_t i = 0; i + 6 <= floats.size(); i += 6)
        out.push_back({{{floats[i], floats[i + 1]}, {floats[i + 2], floats[i + 3]}, {floats[i + 4], floats[i + 5]}}});
}

bool gf_triangulateRings2f(std::vector<Primitive<2, 3, float>>& out, const std::vector<const Ring2*>& rings)
{
    out.clear();
    // All rings are checked before any is added, so one bad coordinate rejects the whole call with
    // out empty. Null entries are skipped here and below.
    for (const Ring2* ring : rings)
        if (ring && !isFiniteRing(*ring))
            return false;
    // One triangulator per call: calls on separate threads share nothing.
    bvk::CgalDelaunay cdt;
    for (const Ring2* ring : rings) {
        if (!ring)
            continue;
        std::vector<const float*> points;
        points.reserve(ring->size());
        // The pointers lead into the caller's ring, not to copies, and only the address of x is
        // handed over, so y must lie directly behind it in Point.
        for (const Point<2, float>& p : *ring)
            points.push_back(&p.x);
        cdt.addPoly(points);
    }
    std::vector<float> floats;
    cdt.triangulate(floats);
    gf_groupFloats2f(out, floats);
    return !out.empty();
}

bool gf_triangulateRing2f(std::vector<Primitive<2, 3, float>>& out, const Ring2& ring)
{
    return gf_triangulateRings2f(out, {&ring});
}

bool gf_capRings(bvk::TriangleSoup& soup, const std::vector<const Ring2*>& rings, float z, bool top, bool bottom)
{
    // z must be finite even when only the bottom is wanted. Both failure exits come before the
    // first append, so soup is then unchanged.
    if ((!top && !bottom) || !std::isfinite(z))
        return false;
    std::vector<Primitive<2, 3, float>> triangles;
    if (!gf_triangulateRings2f(triangles, rings))
        return false;
    // Each requested cap adds the full triangle list: 10 triangles with top and bottom make room
    // for 20 more.
    soup.reserve(soup.size() + triangles.size() * ((top ? 1 : 0) + (bottom ? 1 : 0)));
    if (top)
        for (const Primitive<2, 3, float>& t : triangles)
            soup.push_back({{{t.v[0].x, t.v[0].y, z}, {t.v[1].x, t.v[1].y, z}, {t.v[2].x, t.v[2].y, z}}});
    // The bottom cap lies at z = 0 whatever z is, turned to face down.
    if (bottom)
        for (const Primitive<2, 3, float>& t : triangles)
            soup.push_back({{{t.v[2].x, t.v[2].y, 0.0f}, {t.v[1].x, t.v[1].y, 0.0f}, {t.v[0].x, t.v[0].y, 0.0f}}});
    return true;
}

bool gf_capRing(bvk::TriangleSoup& soup, const Ring2& ring, float z, bool top, bool bottom)
{
    return gf_capRings(soup, {&ring}, z, top, bottom);
}

bool gf_capRingList(bvk::TriangleSoup& soup, const std::list<Ring2>& rings, float z, bool top, bool bottom)
{
    return gf_capRingLists(soup, rings, {}, z, top, bottom);
}

bool gf_capRingLists(bvk::TriangleSoup& soup, const std::list<Ring2>& first, const std::list<Ring2>& second, float z,
                     bool top, bool bottom)
{
    // Both lists go into a single triangulation, first before second. Only addresses are gathered,
    // so the lists must not change during the call.
    std::vector<const Ring2*> rings;
    rings.reserve(first.size() + second.size());
    for (const Ring2& ring : first)
        rings.push_back(&ring);
    for (const Ring2& ring : second)
        rings.push_back(&ring);
    return gf_capRings(soup, rings, z, top, bottom);
}
