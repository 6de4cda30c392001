#pragma once

// Scan order of one part's planned paths: closed contours and hatch chains turned to a fixed
// direction, nearest-next ordering, block-by-block ordering of large initial and support layers,
// the sweep direction of the platform; the laser slot table; the skin start side.
//
// Everything here works on the planner's own lists, except the slot table, which every planning
// worker of a run shares under its own mutex.

#include "slicing/ScanPlanner.h"

#include <cstdint>
#include <functional>
#include <list>
#include <vector>

namespace bvk {

// Nearest next start: from the min corner of all boxes, repeatedly the entry whose first point
// lies nearest to the last point of the previous one.
void gf_greedyOrder(std::list<PlannedContour>& list);
void gf_greedyOrder(std::list<HatchGroup>& list);

// Large lists block by block: entries go to the platform block holding their box centre (blocks
// in sweep order), each block ordered by `order`; entries in no block follow. Lists narrower
// than a block, or with fewer than 3 entries per block, are ordered whole. Entries without
// points are dropped.
void gf_blockOrder(std::list<PlannedContour>& list, const std::function<void(std::list<PlannedContour>&)>& order,
                   int block, const PathOrderOptions& options);
void gf_blockOrder(std::list<HatchGroup>& list, const std::function<void(std::list<HatchGroup>&)>& order,
                   int block, const PathOrderOptions& options);
// Blocks of side `block` over the platform grown by 100 um, column by column; sorted: in sweep
// order. False (out empty) without a platform, a positive block, or when the grid would exceed a
// million blocks.
bool gf_platformBlocks(std::vector<Primitive<2, 2, int>>& out, int block, bool sorted,
                       const PathOrderOptions& options);

void gf_orderContours(std::list<PlannedContour>& list, int block, const PathOrderOptions& options);
void gf_orderHatchGroups(std::list<HatchGroup>& list, int block, int minLength, const PathOrderOptions& options);

// Skin start side of the hatch groups of region (3 or 4): mode 1 starts every skin vector at
// the end nearer the part region's vectors, mode 2 at the farther end.
void gf_orientSkinVectors(ScanPlanner::HatchGroups& groups, int region, int mode);

// Laser slots. The table maps a layer to weights per slot key ((field x 16) mod 256) xor slot:
// only four bits of the field survive, so fields 16 apart share their weights.
void gf_resetSlotTable(int slotCount);
// The least loaded slot of the field in upperTag (tag >> 32) on the layer, which takes weight.
uint8_t gf_chooseSlot(int64_t weight, uint32_t upperTag, int layer);

} // namespace bvk
