#pragma once

// The net family's batch: its guide lines, the contour its blocks are cut from, the lift of
// scan lines over that contour onto the batch's faces, and the inner and outline builds.

#include "supports/SprtBatch_.h"

#include <list>
#include <vector>

namespace bvk {

class NettyParam;

class SprtNetsBatch : public SprtBatch_
{
public:
    std::list<std::vector<Point<2, float>>> guideLines; // outlines in platform x, y
    Contour<2, int> blockContour; // the outline contour, or the block being built
    int blockCount = 0;           // contours of the last inner build

    // Guide lines, block contour and count, then the base.
    void clear() override;
    // Grid pivots (and scan-line pivots) per block of the outline contour, one region each.
    void buildInner() override;
    // One region of chained pivots per outline; the outlines become the guide lines first.
    void buildOutline() override;
    void draw() override;
    // With two or more blocks the point must lie inside an outer loop of the block contour
    // (holes do not exclude it); else the rectangle test.
    bool acceptsPoint(const float xy[2], const float rect[4]) const override;

    // out := the blocks (inner build) or the contour itself; the batch's outlines follow the
    // inset contour or the blocks. Nothing for an outline build without an inset.
    void prepareContours(std::list<Contour<2, int>>& out, bool forInner);
    // The pivots that keep a base become a region of the kind, linked, appended.
    void addRegion(std::vector<SprtPivot_*>& pivots, uint8_t kind);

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

// The contour cut into square blocks of the set's block size with its gap between them over an
// extent (micrometres); each non-empty piece appended to out.
void gf_splitIntoBlocks(std::list<bvk::Contour<2, int>>& out, const bvk::Contour<2, int>& contour,
                        const bvk::NettyParam& set, int extent);
// Inside the contour's box (border included) and inside the outer loop of one of its polygons.
bool gf_pointInContour(const int point[2], const bvk::Contour<2, int>& contour);
