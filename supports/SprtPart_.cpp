#include "supports/SprtPart_.h"

#include "geometry/Math3D.h"
#include "params/RebarParam.h"
#include "supports/SprtFaceGrid.h"
#include "supports/SupportFrame.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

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
    out.resize(faces.size());
    std::iota(out.begin(), out.end(), 0);
}

void SprtPart_::snapToFaces(std::vector<SprtPivot_*>& pivots) const
{
    std::vector<int> ids;
    allFaceIds(ids);
    for (SprtPivot_* pivot : pivots)
        pivot->top = gf_findFaceAbove({pivot->top.x, pivot->top.y, 0.0f}, faces.data(), ids, 0.05f, pivot->top.z);
}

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

float SprtPart_::uncoveredOverPart() const
{
    const float space = gf_supportParam().space;
    if (!(space > 0.001f) || faces.empty())
        return 0.0f;
    // Live pivot tops binned in cells one spacing wide.
    std::unordered_map<int64_t, std::vector<Point<2, float>>> tops;
    const auto cellKey = [space](float x, float y, int di, int dj) {
        return (int64_t(std::floor(x / space)) + di) * (int64_t(1) << 32) + (int64_t(std::floor(y / space)) + dj);
    };
    const auto addTops = [&](const SprtRegion_* region) {
        for (const SprtPivot_* p : region->pivots)
            if (p != nullptr && p->flags != 0 && std::isfinite(p->top.x) && std::isfinite(p->top.y))
                tops[cellKey(p->top.x, p->top.y, 0, 0)].push_back({p->top.x, p->top.y});
    };
    for (const SprtRegion_* region : freeRegions)
        addTops(region);
    for (const SprtBatch_* batch : batches)
        for (const SprtRegion_* region : batch->regions)
            addTops(region);
    const auto carried = [&](float x, float y) {
        for (int di = -1; di <= 1; ++di)
            for (int dj = -1; dj <= 1; ++dj) {
                const auto cell = tops.find(cellKey(x, y, di, dj));
                if (cell == tops.end())
                    continue;
                for (const Point<2, float>& t : cell->second)
                    if ((t.x - x) * (t.x - x) + (t.y - y) * (t.y - y) <= space * space)
                        return true;
            }
        return false;
    };
    const SprtFaceGrid ground(faces.data(), upFaces);
    // Each face is cut into k x k parts no wider than half a spacing; each part's centre stands
    // for its share of the area.
    double area = 0.0;
    for (const SprtBatch_* batch : batches)
        for (int id : batch->faceIds) {
            const SprtFace& f = faces[size_t(id)];
            const Point<3, float> u = f.b - f.a, v = f.c - f.a;
            const double cx = double(u.y) * v.z - double(u.z) * v.y, cy = double(u.z) * v.x - double(u.x) * v.z,
                         cz = double(u.x) * v.y - double(u.y) * v.x;
            const double a = 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
            const double longest = std::sqrt(double(std::max({u.x * u.x + u.y * u.y, v.x * v.x + v.y * v.y,
                                                                 (v.x - u.x) * (v.x - u.x) + (v.y - u.y) * (v.y - u.y)})));
            if (!(a > 0.0) || !std::isfinite(longest))
                continue;
            const int k = std::clamp(int(std::ceil(longest / (0.5 * space))), 1, 64);
            const double share = a / (double(k) * k);
            for (int i = 0; i < k; ++i)
                for (int j = 0; i + j < k; ++j)
                    for (int upper = 0; upper < (i + j + 1 < k ? 2 : 1); ++upper) {
                        // The centre of the small triangle (i, j), upright or turned.
                        const float s0 = (float(i) + (upper ? 2.0f : 1.0f) / 3.0f) / float(k);
                        const float t0 = (float(j) + (upper ? 2.0f : 1.0f) / 3.0f) / float(k);
                        const Point<3, float> p(f.a.x + u.x * s0 + v.x * t0, f.a.y + u.y * s0 + v.y * t0,
                                                f.a.z + u.z * s0 + v.z * t0);
                        const Point<3, float> below = gf_castDown({p.x, p.y, p.z - 0.01f}, ground);
                        if (below.z > 0.05f && !carried(p.x, p.y))
                            area += share;
                    }
        }
    return float(area);
}
