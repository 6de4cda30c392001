#pragma once

// Seed lines into chains of pivots, shared by every support family: resample at the pivot
// spacing, one pivot per seed, bases found with hanging pivots dropped, dense chains thinned.

#include "supports/SprtFace.h"

#include <cstdint>
#include <vector>

namespace bvk {
class SprtFaceGrid;
class SprtPivot_;
}

// Inserts seeds so that no horizontal gap exceeds spacing: equal steps cut a long segment into
// equal pieces, fixed steps place seeds every spacing from its start. corners receives the
// positions of the original seeds. False, line untouched, below two seeds or for a spacing
// that is not positive.
bool gf_resampleSeeds(std::vector<bvk::OutlinePoint>& line, std::vector<int>& corners, float spacing, bool equalSteps);
// pivots := one new pivot per seed (flags 0x04, plus 0x08 at the corners); the line is emptied.
void gf_makeLinePivots(std::vector<bvk::SprtPivot_*>& pivots, std::vector<bvk::OutlinePoint>& line,
                       const std::vector<int>& corners, bvk::SprtPivot_* (*makePivot)(const bvk::OutlinePoint&));
// Finds every pivot's base and marks it; with dropHanging, a pivot whose base lies on the part
// is kept as hanging (0x02) only when hanging supports are allowed. Void pivots are deleted.
void gf_checkPivotBases(std::vector<bvk::SprtPivot_*>& pivots, uint8_t mark, const bvk::SprtFace* faces,
                        const std::vector<int>& faceIds, bool dropHanging);
// The same over faces already indexed.
void gf_checkPivotBases(std::vector<bvk::SprtPivot_*>& pivots, uint8_t mark, const bvk::SprtFaceGrid& ground,
                        bool dropHanging);
// Removes inner corner pivots of nearly straight (30 degrees), dense chains, pass after pass.
void gf_thinPivotLine(std::vector<bvk::SprtPivot_*>& pivots);
