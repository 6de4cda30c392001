/*
 * Runs the whole-part passes over two sets of supports, the regions inside batches and the free
 * regions: rebuilding, collecting geometry, drawing and disposal. A rebuild makes the pivots'
 * columns, replays handPoints and then merges the free regions. Snapping pivots and adding a line
 * both look up new positions among all faces, starting from z 0 under each point.
 */
#include "supports/SprtPart_.h"

#include "geometry/Math3D.h"
#include "params/RebarParam.h"
#include "supports/SupportFrame.h"

#include <algorithm>
#include <cmath>
#include <numeric>

using bvk::SprtPart_;

SprtPart_::~SprtPart_()
{
    gf_disposeAllSprt(freeRegions);
    gf_disposeAllSprt(batches);
}

void SprtPart_::clear()
{
    faces.clear();
    layers.clear();
    footprint.reset();
    handPoints.clear();
    upFaces.clear();
    gf_disposeAllSprt(freeRegions);
    // Hand points are dropped as well, so a rebuild after this has none to replay.
    gf_disposeAllSprt(batches);
}

void SprtPart_::rebuild(SynchMP* progress)
{
    const float* frame = gf_supportContext().frame;
    // Columns that depend on nothing but their own pivot are built in parallel first; each
    // region's own pass then keeps them and clears the pivots that cannot be built.
    std::vector<SprtPivot_*> fresh;
    for (SprtBatch_* batch : batches)
        for (SprtRegion_* region : batch->regions)
            if (region->columnsApart())
                for (SprtPivot_* pivot : region->pivots)
                    if (pivot != nullptr && pivot->flags != 0 && pivot->column.faces.empty())
                        fresh.push_back(pivot);
    // Each worker builds only its own pivot's column. A cancel skips the region passes, hand
    // points and merge; columns that already have faces are not gathered again by the next call.
    if (!gf_runSprtItems(fresh.size(), [&](size_t k) { fresh[k]->buildColumn(frame); }, progress))
        return;
    for (SprtBatch_* batch : batches)
        for (SprtRegion_* region : batch->regions)
            region->rebuildPivots(frame);
    // addPivotAt may append to the hand points: walk a copy.
    const std::vector<Point<3, float>> points = handPoints;
    for (const Point<3, float>& p : points)
        addPivotAt(p, {0.0f, 0.0f, -1.0f});
    mergeRegions(freeRegions);
}

void SprtPart_::collectGeometry(Mesh3D out[3], const Primitive<3, 2, float>& box)
{
    for (SprtBatch_* batch : batches)
        for (SprtRegion_* region : batch->regions)
            region->collect(out, box);
    for (SprtRegion_* region : freeRegions)
        region->collect(out, box);
}

void SprtPart_::draw()
{
    for (SprtRegion_* region : freeRegions)
        region->draw();
    for (SprtBatch_* batch : batches)
        batch->draw();
}

void SprtPart_::allFaceIds(std::vector<int>& out) const
{
    // Earlier contents are overwritten: with 4 faces the list becomes 0, 1, 2, 3.
    out.resize(faces.size());
    std::iota(out.begin(), out.end(), 0);
}

void SprtPart_::snapToFaces(std::vector<SprtPivot_*>& pivots) const
{
    std::vector<int> ids;
    allFaceIds(ids);
    // Entries must not be null here, unlike in the regions' own pivot lists.
    for (SprtPivot_* pivot : pivots)
        pivot->top = gf_findFaceAbove({pivot->top.x, pivot->top.y, 0.0f}, faces.data(), ids, 0.05f, pivot->top.z);
}

// Uses up points: the list is emptied whether or not a region results. True means makeRegion
// returned one, which the part now owns and disposes of with its free regions.
bool SprtPart_::addAdjoinLine(std::vector<OutlinePoint>& points,
                              SprtRegion_* (*makeRegion)(SprtPart_& part, std::vector<OutlinePoint>& ends))
{
    std::vector<int> ids;
    allFaceIds(ids);
    for (OutlinePoint& p : points) {
        p.position = gf_findFaceAbove({p.position.x, p.position.y, 0.0f}, faces.data(), ids, 0.0f, p.position.z);
        p.normal = {};
    }
    bool added = false;
    if (findBasesAlong(points, faces.data(), upFaces, 0.0f, 1.0f) && makeRegion != nullptr) {
        if (SprtRegion_* region = makeRegion(*this, points)) {
            freeRegions.push_back(region);
            added = true;
        }
    }
    points.clear();
    return added;
}
