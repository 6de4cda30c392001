#pragma once

// The net family's batch: its guide lines, the contour its blocks are cut from, and the helpers
// that lift scan lines over that contour onto the batch's faces. The inner and outline builds
// belong to the family and stay pure here.

#include "supports/SprtBatch_.h"

#include <list>
#include <vector>

namespace bvk {

class SprtNetsBatch : public SprtBatch_
{
public:
    std::list<std::vector<Point<2, float>>> guideLines; // outlines in platform x, y
    Contour<2, int> blockContour; // the outline contour, or the block being built
    int blockCount = 0;           // contours of the last inner build

    // Guide lines, block contour and count, then the base.
    void clear() override;

    // out := the ends of every scan segment over the contour at the set's spacing, lifted onto
    // the face above (zero normals).
    void scanPoints(std::vector<OutlinePoint>& out, const Contour<2, int>& contour) const;
    // One new outline per scan segment over the contour, its ends lifted the same way.
    void scanLinesToOutlines(const Contour<2, int>& contour);
    // out := (x, y, 0) lifted onto the batch face above it, or left at 0 without one.
    void faceAbove(Point<3, float>& out, const float xy[2]) const;

private:
    // faceAbove of p with a zero normal.
    OutlinePoint lifted(const Point<2, float>& p) const;
};

} // namespace bvk
