#pragma once

// The overhang fixture the support tests design on: a chamfered plate on a post beside a shallow
// downward cone.

#include "geometry/TriangleSoup.h"

#include <utility>
#include <vector>

namespace supports_test {

// A closed solid of square rings about (cx, cy), listed top down as (half width, z); a ring of
// half width 0 is an apex. The top and bottom rings are capped.
inline void addSquareStack(bvk::TriangleSoup& soup, float cx, float cy, const std::vector<std::pair<float, float>>& rings)
{
    const auto corner = [&](size_t r, int k) {
        const float h = rings[r].first;
        const float sx[4] = {-h, h, h, -h};
        const float sy[4] = {-h, -h, h, h};
        return bvk::Point<3, float>(cx + sx[k], cy + sy[k], rings[r].second);
    };
    const size_t last = rings.size() - 1;
    if (rings.front().first > 0) {
        soup.push_back({{corner(0, 0), corner(0, 1), corner(0, 2)}});
        soup.push_back({{corner(0, 0), corner(0, 2), corner(0, 3)}});
    }
    for (size_t r = 0; r < last; ++r) {
        for (int k = 0; k < 4; ++k) {
            const int n = (k + 1) % 4;
            const bvk::Point<3, float> a = corner(r, k), b = corner(r, n), c = corner(r + 1, n), d = corner(r + 1, k);
            if (rings[r].first > 0)
                soup.push_back({{a, d, b}});
            if (rings[r + 1].first > 0)
                soup.push_back({{b, d, c}});
        }
    }
    if (rings.back().first > 0) {
        soup.push_back({{corner(last, 0), corner(last, 2), corner(last, 1)}});
        soup.push_back({{corner(last, 0), corner(last, 3), corner(last, 2)}});
    }
}

// A 20 mm plate with a 1 mm chamfer under its rim on a 4 mm post, and beside it a shallow
// downward cone (an inverted square pyramid, 8 mm wide, 1 mm deep).
inline void overhangFixture(bvk::TriangleSoup& soup)
{
    addSquareStack(soup, 10, 10, {{10, 12}, {10, 11}, {9, 10}});
    addSquareStack(soup, 10, 10, {{2, 10}, {2, 0}});
    addSquareStack(soup, 30, 10, {{4, 8}, {0, 7}});
}

} // namespace supports_test
