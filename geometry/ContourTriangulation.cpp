/*
 * Turns polygons into centre lines. The outer loop and holes of a polygon enter one constrained
 * triangulation, its flat integer output is grouped into triangles, and RingList2D chains their
 * centre lines, which are appended as polylines. Only the triangulation holds the process-wide
 * lock; gathering rings and building lines use local data outside it.
 */
#include "geometry/ContourTriangulation.h"

#include "bv_mix/bv_mix.h"
#include "geometry/Contour.h"
#include "geometry/PointHelpers.h"
#include "geometry/RingList2D.h"

#include <mutex>

using namespace bvk;

namespace {

// Every contour triangulation of the process runs under this lock.
std::mutex& triangulationMutex()
{
    // Built on first use, and exactly once even when several threads arrive together.
    static std::mutex m;
    return m;
}

void appendChains(std::list<Polyline<2, int>>& out, RingList2D& chains)
{
    for (RingList2D::Chain& chain : chains) {
        if (chain.empty())
            continue;
        out.emplace_back();
        Polyline<2, int>& line = out.back();
        // Swapped, not copied, so the chain gives up its points.
        line.points.swap(chain);
        line.kind = kPolylineOpen;
        line.area = 0.0f;
        line.tag = 0;
        line.updateBox();
    }
}

} // namespace

void gf_groupTriangles2i(std::vector<Primitive<3, 3, int>>& out, const std::vector<int>& flat)
{
    // Integer division ignores an incomplete triangle: 20 values give 2. Corner 2 of triangle 1
    // starts at index 9 + 6 = 15.
    out.resize(flat.size() / 9);
    for (size_t t = 0; t < out.size(); ++t)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                out[t].v[c][k] = flat[t * 9 + size_t(c) * 3 + size_t(k)];
}

bool gf_triangulateRings2i(std::vector<Primitive<3, 3, int>>& out,
                           const std::vector<const std::vector<Point<2, int>>*>& rings)
{
    CgalDelaunay cdt;
    std::vector<const int*> pointers;
    for (const std::vector<Point<2, int>>* ring : rings) {
        if (!ring)
            continue;
        gf_pointPointers2i(pointers, *ring);
        cdt.addPoly(pointers);
    }
    std::vector<int> flat;
    // Without rings flat stays empty, which clears out and returns false.
    if (!rings.empty())
        cdt.triangulate(flat, true);
    gf_groupTriangles2i(out, flat);
    return !out.empty();
}

void gf_appendCentreLines(std::list<Polyline<2, int>>& out, const std::vector<Primitive<3, 3, int>>& triangles, int a)
{
    RingList2D open, closed;
    open.centreLinesFromTriangles(closed, triangles, a);
    appendChains(out, open);
    appendChains(out, closed);
}

namespace bvk {

void Polygon<2, int>::triangulatedRingsLocked(const Polygon& polygon, std::list<Polyline<2, int>>& out, int a)
{
    std::vector<const std::vector<Point<2, int>>*> rings;
    rings.reserve(1 + polygon.holes.size());
    // Pointers into the polygon, not copies: it must stay unchanged until the triangulation is
    // done.
    rings.push_back(&polygon.outer.points);
    for (const Polyline<2, int>& hole : polygon.holes)
        rings.push_back(&hole.points);
    std::vector<Primitive<3, 3, int>> triangles;
    {
        std::lock_guard<std::mutex> lock(triangulationMutex());
        gf_triangulateRings2i(triangles, rings);
    }
    gf_appendCentreLines(out, triangles, a);
}

void Contour<2, int>::triangulatedRings(std::list<Polyline<2, int>>& out, int a) const
{
    // Cleared once here, since each polygon appends its lines.
    out.clear();
    for (const Polygon<2, int>& polygon : polygons)
        Polygon<2, int>::triangulatedRingsLocked(polygon, out, a);
}

} // namespace bvk
