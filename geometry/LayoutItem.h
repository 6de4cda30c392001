#pragma once

// Laying items out: each item is a box and the 4 x 4 column-major matrix that places it.

#include "geometry/Primitive.h"
#include "geometry/TriangleSoup.h"

#include <vector>

namespace bvk {

struct LayoutItem
{
    Primitive<3, 2, float> box; // in the frame in which the layout measures the item
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // translation in 12, 13, 14
};

} // namespace bvk

// One item per soup, boxed around it; with |height| >= 0.001 every item is scaled in x and y
// so that the tallest box (in y) is height tall. No soup leaves items untouched.
void gf_layoutItemsFromSoups(const std::vector<bvk::TriangleSoup>& soups, std::vector<bvk::LayoutItem>& items,
                             float height);
// Appends every soups[i] with its corners transformed by items[i].matrix; nothing when there
// are fewer items than soups.
void gf_appendLaidOut(bvk::TriangleSoup& soup, const std::vector<bvk::TriangleSoup>& soups,
                      const std::vector<bvk::LayoutItem>& items);
// Items taken column by column (item (i, j) is items[i * rows + j]): the first column stays
// centred, later columns start columnGap right of the previous one, rows run down with rowGap
// between boxes. Nothing unless columns x rows is the item count.
void gf_layoutInGrid(std::vector<bvk::LayoutItem>& items, int columns, float columnGap, int rows, float rowGap);
// From 9 o'clock clockwise over the top, each item turned to face away from the centre: over
// the whole circle, or with half over the upper half ending at 3 o'clock. Fewer than 2 items
// stay where they are.
void gf_layoutOnArc(std::vector<bvk::LayoutItem>& items, float radius, const float centre[2], bool half);
// The offsets (i dx, j dy, k dz) of an nx x ny x nz array, x outermost, z innermost.
void gf_arrayGrid3d(std::vector<bvk::Point<3, float>>& points, int nx, float dx, int ny, float dy, int nz, float dz);
