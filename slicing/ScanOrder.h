#pragma once

// Sweep order of positions and boxes, the part ranks, and the scan order of a layer's paths:
// by slot group, then by the sort mode's criteria (region order, supports against parts,
// islands, line kinds, positions).
//
// The part ranks are process-wide: written by the sort-index stage before its workers start,
// only read while they run.

#include "geometry/Point.h"
#include "geometry/Primitive.h"
#include "slicing/ScanSortKey.h"

#include <cstdint>
#include <list>
#include <map>
#include <vector>

class SliceLayer;

namespace bvk {

struct PartPosition;

// a comes before b in sweep order.
bool gf_sweepLess(const Point<2, int>& a, const Point<2, int>& b, const SweepOrder& sweep);
// True when b is empty, false when a is empty, else the sweep order of the min corners.
bool gf_boxSweepLess(const Primitive<2, 2, int>& a, const Primitive<2, 2, int>& b, const SweepOrder& sweep);
// Sweep ranks of the boxes' min corners (gf_sweepRanks); empty boxes rank last.
void gf_boxSweepRanks(std::vector<int32_t>& out, const std::vector<Primitive<2, 2, int>>& boxes,
                      const SweepOrder& sweep);

// Part id to rank; a missing part has rank 0. Never emptied.
std::map<uint16_t, int32_t>& gf_partRanks();
// Sorts parts by the sweep order of their corners (stable) and ranks them 1, 2, ... (top) or
// -1, -2, ... (rooted parts) in that order.
void gf_rankParts(std::list<PartPosition>& parts, bool top, const SweepOrder& sweep);

enum ScanSortMode : int8_t {
    ScanSortWind = 0,  // "wind_sort": slot group, region, kind, position
    ScanSortGroup = 1, // "scan_sort" bit 0: groups of one tag without island, then islands
    ScanSortScan = 2,  // slot group, part, island, region, kind, position
};

struct ScanSortOptions {
    ScanSortMode mode = ScanSortScan;
    std::vector<int8_t> regions; // region codes in scan order (slice setting "order")
    SweepOrder sweep;

    // From the slice settings and the current platform (GUI thread).
    static ScanSortOptions fromSettings();

    // Position of the code in the region order; unlisted codes after every listed one; all
    // alike for an empty list.
    int64_t regionRank(int code) const;
    // The part's place: supports against parts by the region order of "Support" (1) and "Part"
    // (2), then the rank's magnitude; unranked parts after all.
    int64_t partKey(uint16_t part) const;
};

bool gf_regionRankLess(int a, int b, const ScanSortOptions& options);
// False when either part is unranked.
bool gf_partRankLess(uint16_t a, uint16_t b, const ScanSortOptions& options);
// By the sweep order of the two polygons' outer boxes when the part has a contour in the layer
// holding both; otherwise by number.
bool gf_islandLess(const SliceLayer& layer, uint16_t part, int ia, int ib, const SweepOrder& sweep);

} // namespace bvk
