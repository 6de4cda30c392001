#pragma once

// Sort keys of sweep-ordered lists and of the layer scan order.
//
// The pairwise rules behind these orders can cycle: positions within 1 mm along the sweep axis
// are ordered by the other coordinate (so a chain of near positions loops back), unranked parts
// and unknown sweep directions compare false both ways. std::sort must never see such a rule.
// Every sort therefore compares plain tuples: positions first become sweep ranks, then each
// record's criteria become integers, most significant first, ending in the full tag and the list
// position. Header-only on the standard library, so that the order's laws are checked under the
// checked library on their own (tests/slicing/ScanOrderCheck.cpp).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <tuple>
#include <vector>

namespace bvk {

// Sweep axis and direction: "pvxy" set sweeps along y; "order" 0 increasing, 1 decreasing,
// 2 from the outside toward 0. Any other direction puts either of two positions first, as the
// platform's order test does; sorts then sweep as for 0.
struct SweepOrder {
    bool pvxy = false;
    int8_t order = 0;

    // The pairwise rule: positions 1 mm or more apart along the axis by the direction, nearer
    // ones by the other coordinate, ascending.
    bool less(int32_t ax, int32_t ay, int32_t bx, int32_t by) const
    {
        const int64_t ap = pvxy ? ay : ax, bp = pvxy ? by : bx;
        const int64_t as = pvxy ? ax : ay, bs = pvxy ? bx : by;
        if (std::llabs(bp - ap) >= 1000) {
            switch (order) {
            case 0:
                return ap < bp;
            case 1:
                return bp < ap;
            case 2:
                return std::llabs(bp) < std::llabs(ap);
            default:
                return true;
            }
        }
        return as < bs;
    }
    // Position along the sweep as a number that grows in sweep order.
    int64_t along(int32_t x, int32_t y) const
    {
        const int64_t p = pvxy ? y : x;
        if (order == 1)
            return -p;
        if (order == 2)
            return -std::llabs(p);
        return p;
    }
};

struct SweepPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool empty = false; // an empty box: after every position
};

// out[i] := the sweep rank of points[i]: positions are grouped into runs whose neighbours lie
// less than 1 mm apart along the sweep; runs follow the sweep, and within a run the other
// coordinate ascends. Equal ranks are positions the rule leaves unordered. The ranks agree with
// the pairwise rule on every pair whenever each run spans less than 1 mm (and, sweeping toward 0,
// lies on one side of it); a longer run, where the rule itself can cycle, is ordered by the other
// coordinate.
inline void gf_sweepRanks(std::vector<int32_t>& out, const std::vector<SweepPoint>& points, const SweepOrder& sweep)
{
    const size_t n = points.size();
    out.assign(n, 0);
    std::vector<int64_t> along(n), across(n), run(n, 0);
    for (size_t i = 0; i < n; ++i) {
        along[i] = sweep.along(points[i].x, points[i].y);
        across[i] = sweep.pvxy ? points[i].x : points[i].y;
    }
    std::vector<size_t> idx(n);
    std::iota(idx.begin(), idx.end(), size_t(0));
    const auto byAlong = [&](size_t a, size_t b) {
        return std::make_tuple(points[a].empty, along[a], across[a], a) <
               std::make_tuple(points[b].empty, along[b], across[b], b);
    };
    std::sort(idx.begin(), idx.end(), byAlong);
    int64_t current = 0;
    for (size_t k = 1; k < n; ++k) {
        const size_t a = idx[k - 1], b = idx[k];
        if (points[a].empty != points[b].empty || (!points[b].empty && along[b] - along[a] >= 1000))
            ++current;
        run[b] = current;
    }
    if (n > 0)
        run[idx[0]] = 0;
    // Empty boxes are all alike: one rank after everything.
    const auto key = [&](size_t i) {
        return std::make_tuple(run[i], points[i].empty ? int64_t(0) : across[i]);
    };
    std::sort(idx.begin(), idx.end(), [&](size_t a, size_t b) {
        return std::make_tuple(key(a), a) < std::make_tuple(key(b), b);
    });
    int32_t rank = 0;
    for (size_t k = 0; k < n; ++k) {
        if (k > 0 && key(idx[k]) != key(idx[k - 1]))
            ++rank;
        out[idx[k]] = rank;
    }
}

// One path of a layer to be ordered: the mode's criteria, most significant first, then the full
// tag and the position in the layer's list.
struct ScanSortKey {
    static constexpr int kCriteria = 8;
    int64_t k[kCriteria] = {};
    uint64_t tag = 0;
    uint32_t position = 0;

    friend bool operator<(const ScanSortKey& a, const ScanSortKey& b)
    {
        for (int i = 0; i < kCriteria; ++i)
            if (a.k[i] != b.k[i])
                return a.k[i] < b.k[i];
        if (a.tag != b.tag)
            return a.tag < b.tag;
        return a.position < b.position;
    }
};

} // namespace bvk
