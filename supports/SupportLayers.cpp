#include "supports/SprtBatch_.h"
#include "supports/SprtFaceGrid.h"
#include "supports/SprtPart_.h"

#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"
#include "foundation/TsanHints.h"
#include "geometry/ContourOffsets.h"
#include "geometry/Math3D.h"
#include "geometry/RayTests.h"
#include "params/RebarParam.h"
#include "scene/Part3D.h"
#include "supports/SupportFrame.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <cmath>
#include <iterator>
#include <list>
#include <utility>

using bvk::SprtBatch_;
using bvk::SprtPart_;
using bvk::SprtRegion_;

void SprtRegion_::compactPivots()
{
    gf_disposeSprtIf(pivots, [](const SprtPivot_* p) { return p == nullptr || p->flags == 0; });
}

void SprtBatch_::refreshGroundFaces(const std::vector<int>& upFaces, const SprtFace* all)
{
    faces = all;
    groundFaces.clear();
    m_groundGrid.reset();
    if (all == nullptr)
        return;
    // Asked on the workers, in list order.
    std::vector<int> at;
    gf_selectSprtItems(at, upFaces.size(), [&](size_t k) {
        const Primitive<3, 2, float> b = all[upFaces[k]].box();
        return b.x0 <= box.x1 && box.x0 <= b.x1 && b.y0 <= box.y1 && box.y0 <= b.y1;
    });
    // The kept positions become the face ids in place, on the workers.
    gf_runRanges(at.size(), 16384, [&](size_t from, size_t to) {
        for (size_t j = from; j < to; ++j)
            at[j] = upFaces[size_t(at[j])];
    });
    groundFaces.swap(at);
}

void SprtPart_::prepareBatches()
{
    // A few batches test every up face against their boxes themselves (the same faces in the
    // same order); more share an index built once over all batch boxes, so that each batch looks
    // only at those that may lie under it.
    constexpr size_t kFewBatches = 16;
    if (batches.size() <= kFewBatches) {
        const std::vector<int> none;
        gf_runSprtItems(
            batches.size(),
            [&](size_t i) {
                SprtBatch_* batch = batches[i];
                batch->refreshGroundFaces(batch->box.isEmpty() ? none : upFaces, faces.data());
            },
            nullptr, 1);
        return;
    }
    Primitive<2, 2, float> window;
    for (const SprtBatch_* batch : batches)
        if (!batch->box.isEmpty()) {
            window.extend({batch->box.x0, batch->box.y0});
            window.extend({batch->box.x1, batch->box.y1});
        }
    const float area = window.area();
    const float cell = upFaces.empty() || !(area > 0.0f) ? 1.0f : std::sqrt(area / float(upFaces.size()));
    const FaceBoxCells cells(faces.data(), upFaces, window, cell, 0.0f);
    // Each item writes only its own batch.
    MultiTaskMP task;
    task.reset();
    task.job = [this, &cells](int32_t i) {
        SprtBatch_* batch = batches[size_t(i)];
        std::vector<int> under;
        if (!batch->box.isEmpty())
            cells.inRect(under, {batch->box.x0, batch->box.y0, batch->box.x1, batch->box.y1});
        batch->refreshGroundFaces(under, faces.data());
    };
    std::vector<int> items(batches.size());
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = int(i);
    if (task.setItems(items))
        gf_runParallel(&task);
}

void gf_orderSegmentByX(bvk::Primitive<2, 2, int>& s)
{
    if (s.x1 < s.x0) {
        std::swap(s.x0, s.x1);
        std::swap(s.y0, s.y1);
    }
}

void gf_orderSegmentByY(bvk::Primitive<2, 2, int>& s)
{
    if (s.y1 < s.y0) {
        std::swap(s.x0, s.x1);
        std::swap(s.y0, s.y1);
    }
}

namespace {

using Segment = bvk::Primitive<2, 2, int>;

// A segment's coordinates across its lines (y for rows) and along them, low and high.
struct Axes {
    bool rows;
    int across(const Segment& s) const { return rows ? std::min(s.y0, s.y1) : std::min(s.x0, s.x1); }
    int acrossHigh(const Segment& s) const { return rows ? std::max(s.y0, s.y1) : std::max(s.x0, s.x1); }
    int along(const Segment& s) const { return rows ? std::min(s.x0, s.x1) : std::min(s.y0, s.y1); }
    int alongHigh(const Segment& s) const { return rows ? std::max(s.x0, s.x1) : std::max(s.y0, s.y1); }
};

// Segments in order across, then along (stable); reach := the largest high end along over the
// segments of one low end across up to each; lines := the first segment of each low end across;
// returns the largest span across.
int64_t indexSegments(std::vector<Segment>& segments, std::vector<int>& reach, std::vector<bvk::LayerBoxes::Line>& lines,
                      Axes axes)
{
    std::stable_sort(segments.begin(), segments.end(), [axes](const Segment& a, const Segment& b) {
        const int ca = axes.across(a), cb = axes.across(b);
        return ca != cb ? ca < cb : axes.along(a) < axes.along(b);
    });
    reach.resize(segments.size());
    // Sized once: a large layer's lines are not copied by growth.
    size_t count = segments.empty() ? 0 : 1;
    for (size_t k = 1; k < segments.size(); ++k)
        count += axes.across(segments[k - 1]) != axes.across(segments[k]) ? 1 : 0;
    lines.clear();
    lines.reserve(count);
    int64_t span = 0;
    for (size_t k = 0; k < segments.size(); ++k) {
        const Segment& s = segments[k];
        span = std::max(span, int64_t(axes.acrossHigh(s)) - axes.across(s));
        const bool sameLine = k > 0 && axes.across(segments[k - 1]) == axes.across(s);
        reach[k] = sameLine ? std::max(reach[k - 1], axes.alongHigh(s)) : axes.alongHigh(s);
        if (!sameLine)
            lines.push_back({axes.across(s), uint32_t(k)});
    }
    return span;
}

// Whether an indexed segment touches the rectangle (lo and hi across, lo and hi along).
bool anyTouches(const std::vector<Segment>& segments, const std::vector<int>& reach,
                const std::vector<bvk::LayerBoxes::Line>& lines, int64_t span, Axes axes, int64_t acrossLo,
                int64_t acrossHi, int64_t alongLo, int64_t alongHi)
{
    if (span != 0) {
        // Slanted segments: each one in the band is looked at.
        const auto acrossBelow = [axes](const Segment& s, int64_t v) { return axes.across(s) < v; };
        auto it = std::lower_bound(segments.begin(), segments.end(), acrossLo - span, acrossBelow);
        for (; it != segments.end() && axes.across(*it) <= acrossHi; ++it)
            if (axes.acrossHigh(*it) >= acrossLo && axes.alongHigh(*it) >= alongLo && axes.along(*it) <= alongHi)
                return true;
        return false;
    }
    // Straight lines: on each line in the band the reach never falls, so the first segment that
    // reaches alongLo is found among the reaches (denser than the segments); some segment touches
    // exactly when that one starts no later than alongHi, as the segments start in order.
    auto line = std::lower_bound(lines.begin(), lines.end(), acrossLo,
                                 [](const bvk::LayerBoxes::Line& l, int64_t v) { return l.at < v; });
    for (; line != lines.end() && line->at <= acrossHi; ++line) {
        const auto begin = reach.begin() + line->first;
        const auto end = line + 1 != lines.end() ? reach.begin() + line[1].first : reach.end();
        const auto first = std::lower_bound(begin, end, alongLo, [](int r, int64_t v) { return r < v; });
        if (first != end && axes.along(segments[size_t(first - reach.begin())]) <= alongHi)
            return true;
    }
    return false;
}

} // namespace

bool bvk::LayerBoxes::build(const Contour<2, int>& contour, int spacing, const int origin[2], bool bothDirections)
{
    box = {};
    rows.clear();
    columns.clear();
    rowRise = columnRun = 0;
    rowReach.clear();
    columnReach.clear();
    rowLines.clear();
    columnLines.clear();
    if (!contour.hasContent())
        return false;
    box = contour.box;
    contour.rasterizeScan(rows, 0.0, spacing, origin);
    for (Primitive<2, 2, int>& s : rows)
        gf_orderSegmentByX(s);
    if (bothDirections) {
        contour.rasterizeScan(columns, 1.5707963268, spacing, origin);
        for (Primitive<2, 2, int>& s : columns)
            gf_orderSegmentByY(s);
    }
    rowRise = indexSegments(rows, rowReach, rowLines, Axes{true});
    columnRun = indexSegments(columns, columnReach, columnLines, Axes{false});
    return true;
}

bool bvk::LayerBoxes::intersectsRect(int minX, int minY, int maxX, int maxY) const
{
    if (box.x0 > Primitive<2, 2, int>::kLimit || box.x1 < minX || maxX < box.x0 || box.y1 < minY || maxY < box.y0)
        return false;
    return anyTouches(rows, rowReach, rowLines, rowRise, Axes{true}, minY, maxY, minX, maxX) ||
           anyTouches(columns, columnReach, columnLines, columnRun, Axes{false}, minX, maxX, minY, maxY);
}

void bvk::LayerBoxes::merge(const LayerBoxes& other)
{
    if (other.box.isEmpty())
        return;
    box.merge(other.box);
    rows.insert(rows.end(), other.rows.begin(), other.rows.end());
    columns.insert(columns.end(), other.columns.begin(), other.columns.end());
    rowRise = indexSegments(rows, rowReach, rowLines, Axes{true});
    columnRun = indexSegments(columns, columnReach, columnLines, Axes{false});
}

void gf_mergeLayerBoxes(std::map<int, bvk::LayerBoxes>& into, const std::map<int, bvk::LayerBoxes>& from)
{
    for (const auto& layer : from)
        into[layer.first].merge(layer.second);
}

bool bvk::LayerBoxes::intersectsSegment(const Primitive<2, 2, int>& s, int width) const
{
    if (int64_t(s.y1) - s.y0 > 4)
        return intersectsRect(s.x0 - width, s.y0, s.x1 + width, s.y1);
    return intersectsRect(s.x0, s.y0 - width, s.x1, s.y1 + width);
}

void buildLayerBoxes(std::map<int, bvk::LayerBoxes>& out, const std::map<int, bvk::Contour<2, int>>& layers,
                     const int origin[2], bool bothDirections)
{
    out.clear();
    std::vector<const std::pair<const int, bvk::Contour<2, int>>*> entries;
    entries.reserve(layers.size());
    for (const auto& layer : layers)
        entries.push_back(&layer);
    const int o[2] = {origin[0], origin[1]};
    bvk::MultiTaskMP task;
    task.reset();
    // Each item builds its own boxes; only the insert is shared.
    task.job = [&](int32_t i) {
        bvk::LayerBoxes boxes;
        if (!boxes.build(entries[size_t(i)]->second, 100, o, bothDirections))
            return;
        bvk::MutexGuard lock(resultMutex);
        out[entries[size_t(i)]->first] = std::move(boxes);
    };
    std::vector<int> items(entries.size());
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = int(i);
    if (task.setItems(items))
        gf_runParallel(&task);
}

void SprtPart_::offsetLayers(int delta)
{
    if (delta == 0)
        return;
    for (auto& layer : layers)
        layer.second.offset({delta, delta, 2, 0, 0});
}

void SprtPart_::mergeFrom(SprtPart_* other)
{
    if (other == nullptr || other == this)
        return;
    const int n = int(faces.size());
    faces.insert(faces.end(), other->faces.begin(), other->faces.end());
    other->faces.clear();
    for (int id : other->upFaces)
        upFaces.push_back(id + n);
    other->upFaces.clear();
    for (SprtBatch_* batch : other->batches) {
        for (int& id : batch->faceIds)
            id += n;
        batches.push_back(batch);
    }
    other->batches.clear();
    // The append may have moved the face array: no batch may keep the old address.
    for (SprtBatch_* batch : batches)
        batch->faces = faces.data();
    for (auto& layer : other->layers)
        layers[layer.first].merge(layer.second);
    other->layers.clear();
    Contour<2, int>::unite(footprint, other->footprint);
}

bool bvk::SprtPivot_::beats(const SprtPivot_& other) const
{
    if (flags == other.flags)
        return other.top.z > top.z;
    return int8_t(flags) > int8_t(other.flags);
}

bool bvk::SprtPivot_::zOverlaps(const SprtPivot_& other) const
{
    return !(other.base.z > top.z) && !(base.z > other.top.z);
}

namespace {

bool live(const bvk::SprtPivot_* p)
{
    return p != nullptr && p->flags != 0;
}

bool near(const bvk::SprtPivot_& a, const bvk::SprtPivot_& b, float limit2)
{
    const float dx = a.top.x - b.top.x;
    const float dy = a.top.y - b.top.y;
    return dx * dx + dy * dy < limit2;
}

// The live pivots of one region in square cells a little wider than the merge distance, so
// that a pivot nearer than it lies in the same or a neighbouring cell. Indices stay valid while
// the region is not compacted.
class PivotCells
{
public:
    // No pivots: reaches nothing.
    PivotCells() : m_cell(1.0), m_reach(0.0f) {}
    PivotCells(const std::vector<bvk::SprtPivot_*>& pivots, float distance)
        : m_cell(std::max(std::fabs(double(distance)), 0.01) * 1.01), m_reach(std::fabs(distance) * 1.01f)
    {
        for (size_t k = 0; k < pivots.size(); ++k) {
            const bvk::SprtPivot_* p = pivots[k];
            if (!live(p))
                continue;
            m_cells.emplace_back(key(cellOf(p->top.x), cellOf(p->top.y)), uint32_t(k));
            m_box.extend({p->top.x, p->top.y});
        }
        std::sort(m_cells.begin(), m_cells.end());
    }

    // Whether a pivot of this region may lie within the distance of one at (x, y).
    bool mayReach(float x, float y) const
    {
        return !m_cells.empty() && x >= m_box.x0 - m_reach && x <= m_box.x1 + m_reach && y >= m_box.y0 - m_reach &&
               y <= m_box.y1 + m_reach;
    }

    bool mayReach(const PivotCells& other) const
    {
        return !m_cells.empty() && !other.m_cells.empty() && other.m_box.x0 <= m_box.x1 + m_reach &&
               m_box.x0 <= other.m_box.x1 + m_reach && other.m_box.y0 <= m_box.y1 + m_reach &&
               m_box.y0 <= other.m_box.y1 + m_reach;
    }

    // out := the indices of the pivots in the cell of (x, y) and its neighbours, ascending.
    void around(std::vector<uint32_t>& out, float x, float y) const
    {
        out.clear();
        const int64_t cx = cellOf(x), cy = cellOf(y);
        for (int64_t i = cx - 1; i <= cx + 1; ++i) {
            auto it = std::lower_bound(m_cells.begin(), m_cells.end(), std::make_pair(key(i, cy - 1), uint32_t(0)));
            const uint64_t last = key(i, cy + 1);
            for (; it != m_cells.end() && it->first <= last; ++it)
                out.push_back(it->second);
        }
        std::sort(out.begin(), out.end());
    }

    // out := the indices of this region's pivots that may satisfy other.mayReach(x, y),
    // ascending: those in the cells of other's box widened by its reach.
    void within(std::vector<uint32_t>& out, const PivotCells& other) const
    {
        out.clear();
        const bvk::Primitive<2, 2, float>& b = other.m_box;
        const float r = other.m_reach;
        // The bounds as mayReach computes them; cellOf never decreases, so no cell of a pivot
        // inside them lies outside these.
        const int64_t x0 = cellOf(b.x0 - r), x1 = cellOf(b.x1 + r);
        const int64_t y0 = cellOf(b.y0 - r), y1 = cellOf(b.y1 + r);
        if (x0 > x1 || y0 > y1)
            return;
        // Cells are ordered by x, then y: the columns x0 to x1 are one run.
        auto it = std::lower_bound(m_cells.begin(), m_cells.end(), std::make_pair(key(x0, INT32_MIN), uint32_t(0)));
        const uint64_t last = key(x1, INT32_MAX);
        for (; it != m_cells.end() && it->first <= last; ++it) {
            const int64_t y = int64_t(it->first & 0xffffffffu) - (int64_t(1) << 31);
            if (y >= y0 && y <= y1)
                out.push_back(it->second);
        }
        std::sort(out.begin(), out.end());
    }

private:
    int64_t cellOf(float v) const
    {
        const double c = std::floor(double(v) / m_cell);
        // Far-off or broken coordinates share the outermost cells.
        return int64_t(std::max(-1.0e9, std::min(1.0e9, std::isnan(c) ? 0.0 : c)));
    }
    static uint64_t key(int64_t x, int64_t y)
    {
        return uint64_t(x + (int64_t(1) << 31)) << 32 | uint64_t(y + (int64_t(1) << 31));
    }

    double m_cell;
    float m_reach;
    bvk::Primitive<2, 2, float> m_box;
    std::vector<std::pair<uint64_t, uint32_t>> m_cells;
};

// Of two live pivots of a and b whose tops are nearer than the distance and whose columns share
// height, one is cleared (a grid region's wins, else the one that beats the other); pivots are
// taken in the order of the plain double loop, those that cannot be near skipped. Nothing is
// compacted.
void mergePair(bvk::SprtRegion_& a, const PivotCells& aCells, bvk::SprtRegion_& b, const PivotCells& bCells, float m2)
{
    if (!aCells.mayReach(bCells))
        return;
    const bool grid = (a.flags & bvk::SprtPivot_::kGrid) != 0;
    const bool otherGrid = (b.flags & bvk::SprtPivot_::kGrid) != 0;
    // Only a's pivots in the cells near b's box can reach b; they are taken in a's order.
    std::vector<uint32_t> candidates;
    aCells.within(candidates, bCells);
    std::vector<uint32_t> around;
    for (uint32_t k : candidates) {
        bvk::SprtPivot_* s = a.pivots[k];
        if (!live(s) || !bCells.mayReach(s->top.x, s->top.y))
            continue;
        bCells.around(around, s->top.x, s->top.y);
        for (uint32_t j : around) {
            bvk::SprtPivot_* r = b.pivots[j];
            if (!live(r) || !s->zOverlaps(*r) || !near(*s, *r, m2))
                continue;
            if (grid) {
                r->clear();
            } else if (otherGrid || r->beats(*s)) {
                s->clear();
                break;
            } else {
                r->clear();
            }
        }
    }
}

// The same within one region; grid regions are left alone.
void mergeWithin(bvk::SprtRegion_& a, const PivotCells& cells, float m2)
{
    if ((a.flags & bvk::SprtPivot_::kGrid) != 0)
        return;
    std::vector<uint32_t> around;
    for (size_t i = 0; i < a.pivots.size(); ++i) {
        bvk::SprtPivot_* p = a.pivots[i];
        if (!live(p))
            continue;
        cells.around(around, p->top.x, p->top.y);
        for (uint32_t j : around) {
            bvk::SprtPivot_* q = a.pivots[j];
            if (j <= i || !live(q) || !near(*p, *q, m2))
                continue;
            if (q->beats(*p)) {
                p->clear();
                break;
            }
            q->clear();
        }
    }
}

// Each region's index, built on the workers.
std::vector<PivotCells> indexRegions(const std::vector<bvk::SprtRegion_*>& regions, float m)
{
    std::vector<PivotCells> cells(regions.size());
    gf_runSprtItems(
        regions.size(), [&](size_t k) { cells[k] = PivotCells(regions[k]->pivots, m); }, nullptr, 1);
    return cells;
}

} // namespace

void SprtRegion_::mergeNearPivots(SprtRegion_& other)
{
    if (pivots.empty() || other.pivots.empty())
        return;
    const float m = gf_supportParam().mdist;
    mergePair(*this, PivotCells(pivots, m), other, PivotCells(other.pivots, m), m * m);
    compactPivots();
    other.compactPivots();
}

void SprtRegion_::mergeNearPivots()
{
    const float m = gf_supportParam().mdist;
    mergeWithin(*this, PivotCells(pivots, m), m * m);
    compactPivots();
}

void SprtBatch_::mergeWith(SprtBatch_& other)
{
    if (box.x1 < other.box.x0 || other.box.x1 < box.x0 || box.y1 < other.box.y0 || other.box.y1 < box.y0)
        return;
    const float m = gf_supportParam().mdist;
    const std::vector<PivotCells> mine = indexRegions(regions, m), theirs = indexRegions(other.regions, m);
    for (size_t i = 0; i < regions.size(); ++i)
        for (size_t j = 0; j < other.regions.size(); ++j)
            mergePair(*regions[i], mine[i], *other.regions[j], theirs[j], m * m);
    for (SprtRegion_* region : regions)
        region->compactPivots();
    for (SprtRegion_* region : other.regions)
        region->compactPivots();
}

void bvk::mergeRegions(std::vector<SprtRegion_*>& regions)
{
    const float m = gf_supportParam().mdist;
    const std::vector<PivotCells> cells = indexRegions(regions, m);
    for (size_t i = 0; i < regions.size(); ++i)
        for (size_t j = i + 1; j < regions.size(); ++j)
            mergePair(*regions[i], cells[i], *regions[j], cells[j], m * m);
    // Each region's own merge and compaction touch only its pivots: they run side by side.
    gf_runSprtItems(
        regions.size(),
        [&](size_t i) {
            mergeWithin(*regions[i], cells[i], m * m);
            regions[i]->compactPivots();
        },
        nullptr, 4);
    bvk::gf_disposeSprtIf(regions, [](const bvk::SprtRegion_* r) { return r->pivots.empty(); });
}

void SprtPart_::growBatchBoxes()
{
    const SprtSettings& s = SprtSettings::instance();
    if (!s.edgeSupports)
        return;
    if (s.simplifyEdges) {
        const float m = gf_supportParam().mdist;
        for (SprtBatch_* batch : batches)
            gf_growSprtBox(batch->box, m);
        for (size_t i = 0; i < batches.size(); ++i)
            for (size_t j = i + 1; j < batches.size(); ++j)
                batches[i]->mergeWith(*batches[j]);
    }
    for (SprtBatch_* batch : batches)
        mergeRegions(batch->regions);
}

namespace {

bvk::MeshLayerSlicer& layerSlicer()
{
    static bvk::MeshLayerSlicer slicer = nullptr;
    return slicer;
}

} // namespace

void bvk::gf_setMeshLayerSlicer(MeshLayerSlicer slicer)
{
    layerSlicer() = slicer;
}

void SprtPart_::sliceLayers(Part3D* part, float thickness)
{
    layers.clear();
    const MeshLayerSlicer slicer = layerSlicer();
    if (part == nullptr || slicer == nullptr)
        return;
    float m[16];
    if (const Mesh3D* mesh = placedMesh(part, m))
        slicer(layers, *mesh, m, thickness, true);
}

void SprtPart_::addLowestPoints()
{
    const int d = int(gf_supportParam().mdist * 1000.0f);
    // A spacing of 0 would give endless rows.
    if (d <= 0 || layers.empty())
        return;
    std::map<int, std::list<Polygon<2, int>>> lowest;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        auto below = std::next(it);
        for (const Polygon<2, int>& polygon : it->second.polygons) {
            if (below != layers.rend()) {
                const std::list<Polygon<2, int>>& lower = below->second.polygons;
                if (std::any_of(lower.begin(), lower.end(),
                                [&](const Polygon<2, int>& p) { return polygon.intersects(p); }))
                    continue;
            }
            if (!gf_offsetPolygon(polygon, d))
                lowest[it->first].push_back(polygon);
        }
    }
    std::vector<Primitive<2, 2, int>> pieces;
    for (const auto& layer : lowest) {
        const float z = float(layer.first) * 0.001f + 0.05f;
        for (const Polygon<2, int>& polygon : layer.second) {
            Contour<2, int> one;
            one.polygons.push_back(polygon);
            one.box = polygon.outer.box;
            const Primitive<2, 2, int>& b = one.box;
            const int centre[2] = {int((int64_t(b.x0) + b.x1) / 2), int((int64_t(b.y0) + b.y1) / 2)};
            ScanSegmentMap rows;
            one.rasterizeScan(rows, 0.0, d, centre);
            for (const auto& row : rows) {
                for (const Primitive<2, 2, int>& segment : row.second) {
                    pieces.clear();
                    gf_splitSegment(pieces, segment, double(d), 0);
                    for (const Primitive<2, 2, int>& p : pieces)
                        handPoints.push_back({float((int64_t(p.x0) + p.x1) * 0.0005), float((int64_t(p.y0) + p.y1) * 0.0005), z});
                }
            }
        }
    }
}
