#pragma once

#include "geometry/Point.h"

#include <cstdint>
#include <vector>

namespace bvk {

// A plate-gap keep-out mark of flat packing in raster cells: segments p[0]-p[1] and p[2]-p[3].
struct PackKeepOut
{
    Point<2, int> p[4];
};

} // namespace bvk

// The process-wide keep-out marks. Flat packing rebuilds them for each cell size before its
// placement trials; the trials only read them.
std::vector<bvk::PackKeepOut>& gf_packKeepOuts();

// True when a mark has both segments meeting the placement rectangle of size cells at offset,
// grown by 2 cells (-2 .. 2 for an unplaced offset). A segment is horizontal when its ends'
// y differ by less than 2 and meets the rectangle when its first y lies strictly inside the y
// range; likewise vertical in x. A mark with a slanted segment never hits. False without marks.
bool gf_hitsKeepOut(const int32_t size[2], const int32_t offset[2]);
