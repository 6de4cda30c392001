/*
 * Builds the pivots of a net support batch from its outline. The inner build insets the outline
 * contour, may cut it into blocks, and fills each block with scan-line and grid pivots that become
 * one linked region. The outline build chains pivots along the batch's outlines, which preparing
 * the contours may have replaced with inset or block outlines. Both share outlines, blockContour
 * and blockCount, so an inner build has to come before the outline build that goes with it.
 */
#include "supports/SprtNetsBatch.h"

#include "external/ClipClipper.h"
#include "external/ClipPathHelpers.h"
#include "foundation/WorkSettings.h"
#include "params/NettyParam.h"
#include "supports/NetsSprt3D.h"
#include "supports/OverhangBatches.h"
#include "supports/PivotLines.h"
#include "supports/SupportFrame.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

using namespace bvk;

namespace {

// The set's spacing in micrometres; 0 (no scan lines) for a spacing that rounds to nothing.
int scanSpacing()
{
    const float s = gf_supportParam().space * 1000.0f;
    // The upper bound keeps the cast within int range, and a NaN fails both comparisons and gives
    // 0.
    return s >= 1.0f && s < 2.0e9f ? int(s) : 0;
}

// Millimetres to micrometres, truncated; 0 for what no int holds.
int truncatedMicrons(float mm)
{
    const float um = mm * 1000.0f;
    return std::fabs(um) < 2.0e9f ? int(um) : 0;
}

} // namespace

void gf_splitIntoBlocks(std::list<bvk::Contour<2, int>>& out, const bvk::Contour<2, int>& contour,
                        const bvk::NettyParam& set, int extent)
{
    const int64_t g = set.grid.blok_gap, b = set.grid.blok_size;
    if (g + b <= 0 || extent <= 0)
        return;
    // The number of whole blocks that fit; the pitch is then stretched so that they fill the
    // extent. An extent of 50000 with gap 1000 and block size 10000 gives n = 4, pitch 12750 and
    // side 11750, and the last block ends at 3 * 12750 + 11750 = 50000. An extent smaller than one
    // block gives n = 0 and no pieces.
    const int64_t n = (int64_t(extent) + g) / (g + b);
    if (n <= 0)
        return;
    const int64_t pitch = (int64_t(extent) + g) / n;
    const int64_t side = pitch - g;
    bvk::Paths64 subjects;
    contour.appendPaths64(subjects, true);
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t j = 0; j < n; ++j) {
            const int64_t x0 = contour.box.x0 + i * pitch, y0 = contour.box.y0 + j * pitch;
            const bvk::Path64 square = {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
            bvk::ClipClipper clipper;
            clipper.addSubjects(subjects);
            clipper.addClip(square);
            bvk::Paths64 piece;
            // The squares cover a square area from the box's low corner, so on a long or irregular
            // contour many of them can miss it.
            if (!clipper.execIntersection(piece) || piece.empty())
                continue;
            bvk::Contour<2, int> block;
            block.fromPaths64(piece);
            if (block.hasContent())
                out.push_back(std::move(block));
        }
    }
}

bool gf_pointInContour(const int point[2], const bvk::Contour<2, int>& contour)
{
    // The quick rejection relies on the contour's box being up to date with its polygons.
    const bvk::Primitive<2, 2, int>& box = contour.box;
    if (point[0] < box.x0 || point[0] > box.x1 || point[1] < box.y0 || point[1] > box.y1)
        return false;
    const bvk::Point64 p{point[0], point[1]};
    bvk::Path64 loop;
    for (const bvk::Polygon<2, int>& polygon : contour.polygons) {
        loop.clear();
        for (const bvk::Point<2, int>& q : polygon.outer.points)
            loop.push_back({q.x, q.y});
        if (gf_clipPtInPath(p, loop) != 0)
            return true;
    }
    return false;
}

void SprtNetsBatch::clear()
{
    // A count of 0 also tells the next buildOutline to prepare the contours itself.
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

bool SprtNetsBatch::acceptsPoint(const float xy[2], const float rect[4]) const
{
    // With several blocks blockContour holds the block being built, so the answer changes from
    // block to block; buildInner therefore sets both it and the count before it samples.
    if (blockCount < 2)
        return SprtBatch_::acceptsPoint(xy, rect);
    const int point[2] = {truncatedMicrons(xy[0]), truncatedMicrons(xy[1])};
    return gf_pointInContour(point, blockContour);
}

void SprtNetsBatch::prepareContours(std::list<Contour<2, int>>& out, bool forInner)
{
    out.clear();
    blockContour.reset();
    const NettyParam& set = gf_netsParam();
    const int inset = truncatedMicrons(set.grid.offset);
    if (!forInner && inset <= 0)
        return;
    outlineContour(blockContour);
    if (inset > 0) {
        // An inset that leaves nothing leaves no area to support.
        if (!blockContour.offset({inset, inset, 2, 0, 0}))
            blockContour.reset();
        else
            blockContour.refreshBox(false);
    }
    int extent = 0;
    if (set.grid.blok_size > 0) {
        const int e = truncatedMicrons(std::max(box.x1 - box.x0, box.y1 - box.y0));
        // Splitting starts only when the longer side exceeds two block sizes: with blocks of
        // 10000, a side of 20 mm stays whole and one of 25 mm is cut.
        if (2 * int64_t(set.grid.blok_size) < e)
            extent = e;
    }
    if (forInner && extent > 0 && blockContour.hasContent()) {
        gf_splitIntoBlocks(out, blockContour, set, extent);
    } else {
        out.push_back(Contour<2, int>());
        // The swap leaves blockContour empty until buildInner copies a block into it. A contour
        // that the inset emptied is still handed over, so the inner build counts one contour and
        // skips it for lack of content.
        out.back().swap(blockContour);
        if (inset <= 0)
            return;
    }
    // Lifting onto the faces looks up the old outlines for points off the faces: build the new
    // list beside them.
    std::list<std::vector<OutlinePoint>> fresh;
    for (const Contour<2, int>& contour : out)
        setOutlinesFromContour(fresh, contour);
    outlines.swap(fresh);
}

void SprtNetsBatch::addRegion(std::vector<SprtPivot_*>& pivots, uint8_t kind)
{
    // Marking sets the flags to the region kind; scan-line pivots keep their own bit, which
    // orders the linking and spares them own columns and blades.
    std::unordered_set<const SprtPivot_*> scanPivots;
    for (const SprtPivot_* pivot : pivots)
        if (pivot->flags & SprtPivot_::kCorner)
            scanPivots.insert(pivot);
    gf_checkPivotBases(pivots, kind, groundGrid(), true);
    if (pivots.empty())
        return;
    // The set may still hold addresses of pivots that the base check dropped; they are only
    // compared, never followed.
    for (SprtPivot_* pivot : pivots)
        if (scanPivots.count(pivot) != 0)
            pivot->flags |= SprtPivot_::kCorner;
    SprtNetsRegion* region = new SprtNetsRegion;
    region->pivots = std::move(pivots);
    // A moved-from vector has no guaranteed content, and the caller's list should end up empty.
    pivots.clear();
    region->setFlags(kind);
    region->linkPivots();
    regions.push_back(region);
}

void SprtNetsBatch::buildInner()
{
    std::list<Contour<2, int>> blocks;
    prepareContours(blocks, true);
    blockCount = int(blocks.size());
    const NettyParam& set = gf_netsParam();
    std::vector<OutlinePoint> seeds;
    for (Contour<2, int>& block : blocks) {
        Contour<2, int>::copyAssign(blockContour, block);
        if (!blockContour.hasContent())
            continue;
        std::vector<SprtPivot_*> pivots;
        if (set.grid.link_eg) {
            if (SprtSettings::instance().edgeSupports) {
                // The scan segments join the outlines, where buildOutline turns them into chained
                // pivots; the block gets no grid region of its own.
                scanLinesToOutlines(blockContour);
                continue;
            }
            scanPoints(seeds, blockContour);
            for (const OutlinePoint& seed : seeds) {
                pivots.push_back(SprtNetsPivot::make(seed));
                pivots.back()->flags = SprtPivot_::kCorner;
            }
        }
        // Only the scan-line pivots at the front of the list are compared with the samples, not
        // samples with each other.
        const size_t scanned = pivots.size();
        const Primitive<2, 2, int>& b = blockContour.box;
        const float rect[4] = {b.x0 * 0.001f, b.y0 * 0.001f, b.x1 * 0.001f, b.y1 * 0.001f};
        std::vector<OutlinePoint> samples;
        sampleGrid(samples, rect);
        for (const OutlinePoint& sample : samples) {
            bool taken = false;
            for (size_t i = 0; i < scanned && !taken; ++i) {
                const Point<3, float>& t = pivots[i]->top;
                // Both axes must be close: next to a scan pivot at (10, 5) a sample at (10.03,
                // 5.02) is dropped, while one at (10.03, 5.2) stays.
                taken = std::fabs(sample.position.x - t.x) < 0.05f && std::fabs(sample.position.y - t.y) < 0.05f;
            }
            if (!taken)
                pivots.push_back(SprtNetsPivot::make(sample));
        }
        addRegion(pivots, SprtPivot_::kGrid);
    }
}

void SprtNetsBatch::buildOutline()
{
    // After an inner build that produced contours the outlines already follow the inset, and
    // preparing again would apply it twice: an offset of 0.5 mm would become 1 mm.
    if (blockCount == 0) {
        std::list<Contour<2, int>> dropped;
        prepareContours(dropped, false);
    }
    const NettyParam& set = gf_netsParam();
    // Taken before the outlines go to the resampler, which receives them for writing.
    guideLines.clear();
    for (const std::vector<OutlinePoint>& outline : outlines) {
        guideLines.emplace_back();
        gf_projectOutline(guideLines.back(), outline, gf_supportContext().frame);
    }
    for (std::vector<OutlinePoint>& outline : outlines) {
        std::vector<int> corners;
        if (!gf_resampleSeeds(outline, corners, set.space, false))
            continue;
        std::vector<SprtPivot_*> pivots;
        gf_makeLinePivots(pivots, outline, corners, &SprtNetsPivot::make);
        gf_thinPivotLine(pivots);
        if (set.grid.offset > 0.001f) {
            for (SprtPivot_* pivot : pivots) {
                // Copied out first, because faceAbove overwrites the point it is given before it
                // looks for a face.
                const float xy[2] = {pivot->top.x, pivot->top.y};
                faceAbove(pivot->top, xy);
            }
        }
        gf_checkPivotBases(pivots, SprtPivot_::kOutline, groundGrid(), true);
        if (pivots.empty())
            continue;
        SprtNetsRegion* region = new SprtNetsRegion;
        region->pivots = std::move(pivots);
        region->setFlags(SprtPivot_::kOutline);
        // Linked after thinning and the base check, so the chain is made only from the pivots that
        // remain.
        region->linkPivots();
        regions.push_back(region);
    }
}
