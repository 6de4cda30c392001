#pragma once

#include "geometry/Point.h"
#include "geometry/Primitive.h"

#include <cstdint>
#include <map>
#include <vector>

namespace bvk {

// Where flat packing puts one member raster in one pool raster, and how good that is.
struct PackPlacement
{
    static constexpr int32_t kUnplaced = 0x10000009;

    float fill = 0.f;       // contact count / (member raster width x height)
    int32_t regions = 0;    // free regions the pool splits into
    float smallWaste = 0.f; // cells of regions of at most smallCells, / rasterBox area
    float tinyWaste = 0.f;  // cells of regions of at most tinyCells, / rasterBox area
    int32_t poolKey = -1;
    float angle = 0.f; // radians
    int32_t x = kUnplaced;
    int32_t y = 0;
    Primitive<2, 2, int> rasterBox;
    // Where the corner of the member raster's cell (0, 0) lay in the tried outline's own
    // frame, um: the part moves so that this corner lands on the corner of pool cell (x, y).
    Point<2, int> frame;
    std::map<int32_t, std::vector<Point<2, int>>> freeRegions;

    bool placed() const { return x <= Primitive<2, 2, int>::kLimit; }
    void reset();
    void swap(PackPlacement& other) noexcept;
    // Higher fill; then less small waste; then more tiny waste; then more regions. The last
    // two favour fragmenting on purpose: that is how the layouts users know come out. Fill and
    // wastes closer than 0.001 count as equal, so the order is not transitive: callers merge
    // candidates in a fixed order.
    bool isBetter(const PackPlacement& other) const;
    // regions and both wastes from freeRegions; the counts are the engine's tiny and small
    // region sizes in cells.
    void measureWaste(int32_t tinyCells, int32_t smallCells);
};

} // namespace bvk
