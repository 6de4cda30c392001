#pragma once

#include "geometry/Primitive.h"

#include <cstdint>
#include <list>
#include <vector>

namespace bvk {

// Open chains and closed rings of integer points; a chain is closed when its last point
// equals its first.
struct RingList2D : std::list<std::vector<Point<2, int>>>
{
    using Chain = std::vector<Point<2, int>>;
    // The same shape in millimetres.
    using FloatRings = std::list<std::vector<Point<2, float>>>;

    void removeEmpty();

    // Centre-line pieces of triangles whose corners carry (x, y, flag); a positive flag marks
    // the edge opposite its corner. The pieces are clustered at steps of a; finished rings
    // go to output, the rest stays here.
    void centreLinesFromTriangles(RingList2D& output, const std::vector<Primitive<3, 3, int>>& triangles, int a);

    // Stitches float rings (millimetres) into closed rings, in place.
    static void mergeClusters(FloatRings& rings);

    // Cuts needle spikes of the source chains into closed three-point rings here, then thins
    // the source and drops its chains below 3 points.
    void cutSpikes(RingList2D& source, int passes);
};

} // namespace bvk

// Fewer than 3 points: false, unchanged. Otherwise a last point within 4 units of the first
// becomes the first, else the first point is appended.
bool gf_closePointRing(std::vector<bvk::Point<2, int>>& points);

// Polyline<2, int>::reducePoints on a bare point vector.
void gf_reducePoints2i(std::vector<bvk::Point<2, int>>& points, int tolerance, int64_t minDistance2);

// Square tiles of side block over box grown by 100 (or (-100, -100)-(100, 100) when box is
// empty), as many in each direction as the longer side needs; columns outer, rows inner.
// Only the tiles that hold a point of points are listed. Nothing for block <= 0.
void gf_occupiedBlocks2i(std::vector<bvk::Primitive<2, 2, int>>& out, const bvk::Primitive<2, 2, int>& box,
                         int32_t block, const std::vector<bvk::Point<2, int>>& points);
