#pragma once

#include "external/ClipPath64.h"
#include "external/ClipPathHelpers.h"

#include <algorithm>

namespace pathtest {

// Axis-aligned square with its lower-left corner at (x, y).
inline bvk::Path64 square(int64_t x, int64_t y, int64_t side, bool ccw = true)
{
    bvk::Path64 p{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    if (!ccw)
        std::reverse(p.begin(), p.end());
    return p;
}

inline double totalArea(const bvk::Paths64& paths)
{
    double sum = 0;
    for (const bvk::Path64& p : paths)
        sum += gf_clipPathArea(p);
    return sum;
}

} // namespace pathtest
