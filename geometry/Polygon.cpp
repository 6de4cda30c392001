/*
 * Empties, measures and exports a region of one outer loop plus holes; the net area is summed from
 * the signed areas the loops already store, so it is only as current as they are.
 */
#include "geometry/Polygon.h"

#include "geometry/PointHelpers.h"

namespace bvk {

void Polygon<2, int>::clear()
{
    outer = Polyline<2, int>();
    // Swapping with an empty temporary frees the capacity, which clear() would keep.
    std::vector<Polyline<2, int>>().swap(holes);
}

float Polygon<2, int>::netArea() const
{
    float sum = outer.area;
    for (const Polyline<2, int>& hole : holes)
        sum += hole.area;
    return sum;
}

void Polygon<2, int>::appendPaths64(Paths64& out) const
{
    out.reserve(out.size() + 1 + holes.size());
    out.emplace_back();
    gf_pathFromPoints2i(out.back(), outer.points);
    for (const Polyline<2, int>& hole : holes) {
        out.emplace_back();
        gf_pathFromPoints2i(out.back(), hole.points);
    }
}

} // namespace bvk
