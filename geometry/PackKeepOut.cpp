/*
 * Tells whether a placement rectangle of flat packing runs into a keep-out mark from one
 * process-wide list. gf_hitsKeepOut reads the list that callers fill through gf_packKeepOuts and
 * reports a hit once both segments of one mark meet the rectangle.
 */
#include "geometry/PackKeepOut.h"

#include "geometry/Primitive.h"

#include <cstdlib>

using bvk::PackKeepOut;
using bvk::Point;

namespace {

struct Rect
{
    int64_t x0, y0, x1, y1;
};

// 1 meets, 0 misses, -1 neither horizontal nor vertical.
int segmentMeets(const Point<2, int>& a, const Point<2, int>& b, const Rect& r)
{
    // The y test comes first, so a segment shorter than 2 cells both ways counts as horizontal.
    if (std::llabs(int64_t(a.y) - b.y) < 2)
        return (a.y > r.y0 && a.y < r.y1) ? 1 : 0;
    if (std::llabs(int64_t(a.x) - b.x) < 2)
        return (a.x > r.x0 && a.x < r.x1) ? 1 : 0;
    return -1;
}

} // namespace

std::vector<PackKeepOut>& gf_packKeepOuts()
{
    static std::vector<PackKeepOut> marks;
    return marks;
}

bool gf_hitsKeepOut(const int32_t size[2], const int32_t offset[2])
{
    const std::vector<PackKeepOut>& marks = gf_packKeepOuts();
    if (marks.empty())
        return false;
    Rect r{-2, -2, 2, 2};
    if (offset[0] <= bvk::Primitive<2, 2, int>::kLimit)
        r = {int64_t(offset[0]) - 2, int64_t(offset[1]) - 2, int64_t(offset[0]) + size[0] + 2,
             int64_t(offset[1]) + size[1] + 2};
    for (const PackKeepOut& m : marks)
        if (segmentMeets(m.p[0], m.p[1], r) == 1 && segmentMeets(m.p[2], m.p[3], r) == 1)
            return true;
    return false;
}
