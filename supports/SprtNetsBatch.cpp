#include "supports/SprtNetsBatch.h"

#include "params/RebarParam.h"
#include "supports/OverhangBatches.h"
#include "supports/SupportFrame.h"

using bvk::SprtNetsBatch;

namespace {

// The set's spacing in micrometres; 0 (no scan lines) for a spacing that rounds to nothing.
int scanSpacing()
{
    const float s = gf_supportParam().space * 1000.0f;
    return s >= 1.0f && s < 2.0e9f ? int(s) : 0;
}

} // namespace

void SprtNetsBatch::clear()
{
    blockCount = 0;
    blockContour.reset();
    guideLines.clear();
    SprtBatch_::clear();
}

void SprtNetsBatch::faceAbove(Point<3, float>& out, const float xy[2]) const
{
    out = {xy[0], xy[1], 0.0f};
    if (faces != nullptr)
        out = gf_findFaceAbove(out, faces, faceIds, 0.05f, 0.0f);
}

bvk::OutlinePoint SprtNetsBatch::lifted(const Point<2, float>& p) const
{
    OutlinePoint out{{}, {}};
    const float xy[2] = {p.x, p.y};
    faceAbove(out.position, xy);
    return out;
}

void SprtNetsBatch::scanPoints(std::vector<OutlinePoint>& out, const Contour<2, int>& contour) const
{
    out.clear();
    std::vector<Point<2, float>> points;
    gf_scanLines(points, contour, scanSpacing());
    out.reserve(points.size());
    for (const Point<2, float>& p : points)
        out.push_back(lifted(p));
}

void SprtNetsBatch::scanLinesToOutlines(const Contour<2, int>& contour)
{
    std::list<std::vector<Point<2, float>>> lines;
    gf_scanLines(lines, contour, scanSpacing());
    for (const std::vector<Point<2, float>>& line : lines) {
        std::vector<OutlinePoint> outline;
        outline.reserve(line.size());
        for (const Point<2, float>& p : line)
            outline.push_back(lifted(p));
        outlines.push_back(std::move(outline));
    }
}
