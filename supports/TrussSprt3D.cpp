/*
 * Builds lattice supports for a part: pivots under the overhangs end at shared grid nodes, and the
 * lowest nodes are carried down by columns of their own. The design step slices the part twice,
 * into fine layers for judging collisions and coarser, offset ones for the grid. rebuild then lays
 * out the grid, links pivots and drops blocked ones; collectGeometry recounts the links, settles
 * which nodes can stand and writes the meshes. Pivots point into the grid without owning its
 * nodes, so the grid must be built before any linking, and laying it out anew means linking
 * everything again.
 */
#include "supports/TrussSprt3D.h"

#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "params/TrussParam.h"
#include "scene/Part3D.h"
#include "supports/PivotLines.h"
#include "supports/SprtFaceGrid.h"
#include "supports/SprtPartJudge.h"
#include "supports/SprtSegment.h"
#include "supports/SupportFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

using namespace bvk;

namespace {

// Layer thickness of the part's own layers that columns and trunks are judged against, mm.
constexpr float kPartLayerThickness = 0.1f;

// A pivot on the platform ends below this height.
constexpr float kOnPlatform = 0.05f;

// Indices 0 to n-1, so 3 gives 0, 1, 2 and 0 gives an empty list. Serves both as work item numbers
// and as the ids of all faces.
std::vector<int> itemList(size_t n)
{
    std::vector<int> items(n);
    std::iota(items.begin(), items.end(), 0);
    return items;
}

bool designing()
{
    return SprtSettings::instance().designPass;
}

// The region takes the pivots over; the explicit clear guarantees the caller's vector is empty,
// which a move alone does not promise. The flags go in through setFlags, which also sets the mesh
// kind. The caller must store the returned region.
SprtTrussRegion* newRegion(std::vector<SprtPivot_*>& pivots, uint8_t kind)
{
    SprtTrussRegion* region = new SprtTrussRegion;
    region->pivots = std::move(pivots);
    pivots.clear();
    region->setFlags(kind);
    return region;
}

// The frame is column-major with its translation in elements 12 to 14, so the origin maps to
// (m[12], m[13], m[14]). The three new coordinates are worked out from the old point before it is
// overwritten; assigning them one by one would feed the new x into y and z.
void mapByFrame(TriangleSoup& soup)
{
    const float* m = gf_supportContext().frame;
    for (Primitive<3, 3, float>& t : soup)
        for (Point<3, float>& p : t.v)
            p = {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                 m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

} // namespace

// ---- pivot

SprtTrussPivot::~SprtTrussPivot()
{
    link = nullptr;
}

SprtPivot_* SprtTrussPivot::make(const OutlinePoint& seed)
{
    SprtTrussPivot* pivot = new SprtTrussPivot;
    pivot->top = seed.position;
    return pivot;
}

void SprtTrussPivot::clear()
{
    SprtPivot_::clear();
    link = nullptr;
}

// The first call saves the base, later calls put it back, because commitLinks moves the base up to
// the node. A pivot with base 0 linked to a node at 12 thus searches from 0 again on the next
// relink.
void SprtTrussPivot::restoreGround()
{
    if (!groundKnown) {
        ground = base;
        groundKnown = true;
    } else {
        base = ground;
    }
}

void SprtTrussPivot::makeColumnSoup(TriangleSoup& soup)
{
    if (flags == 0)
        return;
    const TrussParam& set = gf_trussParam();
    // In the design pass columns have no thickness, whatever the setting says; collectGeometry
    // throws them away and builds them anew once that pass is over.
    const float t = designing() ? 0.0f : set.link.thick;
    const float rebar[3] = {set.rebar.size, set.rebar.cone, set.rebar.height};
    if (base.z < kOnPlatform) {
        if (columnLength() < set.rebar.height)
            return;
        gf_appendPivotColumn(soup, *this, rebar, t);
        return;
    }
    // A raised base without kHanging is on a node: commitLinks flags or clears every raised pivot
    // that found no link.
    if (!(flags & kHanging)) {
        appendLinkedColumn(soup, t);
        return;
    }
    if (columnLength() < set.min_length)
        return;
    gf_appendPivotStraight(soup, *this, rebar, t);
}

// Runs from the contact at endPoint(0) to the node at endPoint(2). If the lower stretch is steep
// enough, the column is split at endPoint(1): it widens from tip to body there and narrows again
// towards the node. Otherwise a single segment runs the whole way and ends at body width.
void SprtTrussPivot::appendLinkedColumn(TriangleSoup& soup, float t)
{
    const TrussParam& set = gf_trussParam();
    const bool design = designing();
    uint8_t down[4] = {1, 1, 1, 1};
    // Outside the design pass, an arm is kept only on the sides where a rib leaves the node
    // downwards. Without a link, or while designing, all four stay.
    if (!design && link != nullptr)
        for (int s = 0; s < 4; ++s)
            down[s] = link->ribs[s].leavesDown() ? 1 : 0;
    const uint8_t all[4] = {1, 1, 1, 1};
    const uint8_t* arms = t > 0.001f ? down : all;
    // Both are half widths: size 1 with cone 0.4 gives a tip of 0.2 and a body of 0.5.
    const float tip = set.rebar.size * set.rebar.cone * 0.5f, body = set.rebar.size * 0.5f;
    const Point<3, float> P0 = endPoint(0), P1 = endPoint(1), P2 = endPoint(2);
    const Point<3, float> d = P1 - P2;
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The cone needs a lower stretch within about 41 degrees of vertical. A drop of 4 with a
    // sideways run of 3 gives 4/5 = 0.8 and passes; 4 with 4 gives 0.71 and fails. The length
    // check comes first so that coinciding points never cause a division by zero.
    const bool cone = P2.z <= P1.z && len > 1e-6f && d.z / len > 0.75f;
    SprtSegment first, last;
    // The first value of a segment end is true where the column ends on the part or the platform,
    // and false where it goes on into another segment or a node.
    first.top = {true, tip, P0};
    if (cone) {
        first.bottom = {false, body, P1};
        last.top = {false, body, P1};
        last.bottom = {false, tip, P2};
    } else {
        last.top = first.top;
        last.bottom = {false, body, P2};
    }
    // With adjoin on, the lower end takes the lattice's own ribRun in place of the tip or body
    // width.
    if (set.truss.adjoin)
        last.bottom.size = ribRun;
    if (t > 0.001f) {
        std::copy(arms, arms + 4, first.arms);
        std::copy(arms, arms + 4, last.arms);
        if (cone)
            first.appendSoup(soup, t);
        last.appendSoup(soup, t);
        return;
    }
    if (cone)
        first.appendSoup(soup, 0.0f);
    // Without thickness the last segment is drawn as plates. A nonzero side replaces the two
    // ordinary plates with spread ones towards that side; 0 means no side was picked and plates 0
    // and 1 are drawn with the reduced arms.
    const uint8_t side = link != nullptr && set.link.disper ? SprtTrussGrid::pickSpreadSide(*link) : 0;
    if (side != 0) {
        last.appendSpreadPlates(soup, side);
        return;
    }
    std::copy(down, down + 4, last.arms);
    last.appendPlate(soup, 0);
    last.appendPlate(soup, 1);
}

// ---- region

void SprtTrussRegion::setFlags(uint8_t value)
{
    flags = value;
    meshKind = 2;
}

void SprtTrussRegion::collect(Mesh3D out[3], const Primitive<3, 2, float>& box)
{
    meshKind = gf_trussParam().link.thick > 0.001f ? 1 : 2;
    SprtRegion_::collect(out, box);
}

// Slot k of out belongs to pivot k, and commitLinks relies on that. So a short pivot is cleared
// but left in place, with an empty slot; compacting here would shift later pivots onto the wrong
// candidates.
void SprtTrussRegion::searchLinks(const SprtTrussGrid& grid, std::vector<TrussCandidates>& out)
{
    out.assign(pivots.size(), TrussCandidates());
    for (size_t k = 0; k < pivots.size(); ++k) {
        SprtTrussPivot* pivot = dynamic_cast<SprtTrussPivot*>(pivots[k]);
        if (pivot == nullptr || pivot->flags == 0)
            continue;
        pivot->restoreGround();
        if (pivot->isShortOnPart()) {
            pivot->clear();
            continue;
        }
        grid.linkCandidates(out[k], pivot->top, pivot->base.z);
    }
}

// Must get the candidates searchLinks found for the same, uncompacted pivot list. A node may turn
// a pivot away, so a null link is a normal outcome and the pivot falls back on the base
// searchLinks restored.
void SprtTrussRegion::commitLinks(SprtTrussGrid& grid, std::vector<TrussCandidates>& found)
{
    const bool hanging = SprtSettings::instance().allowHanging;
    for (size_t k = 0; k < pivots.size() && k < found.size(); ++k) {
        SprtTrussPivot* pivot = dynamic_cast<SprtTrussPivot*>(pivots[k]);
        if (pivot == nullptr || pivot->flags == 0)
            continue;
        // A new base needs a new column.
        pivot->column.clear();
        pivot->glBuffer.release();
        pivot->link = grid.commitLink(found[k]);
        // Flags from an earlier linking go first. A pivot that hung before and now has a node
        // would otherwise keep kHanging, and makeColumnSoup would draw it as a straight column
        // onto the part.
        pivot->flags &= uint8_t(~(SprtPivot_::kBaseFixed | SprtPivot_::kHanging));
        if (pivot->link != nullptr) {
            pivot->base = grid.nodePoint(*pivot->link);
            // A node at platform level leaves kBaseFixed off; makeColumnSoup then draws an
            // ordinary platform column, since the base is below 0.05.
            if (pivot->base.z > 0.001f)
                pivot->flags |= SprtPivot_::kBaseFixed;
        } else if (pivot->base.z > 0.001f) {
            if (hanging)
                pivot->flags |= SprtPivot_::kHanging;
            else
                pivot->clear();
        }
    }
    // Only now may cleared pivots be removed, as the loop matches pivots to candidates by index.
    compactPivots();
}

void SprtTrussRegion::linkPivots(SprtTrussGrid& grid)
{
    std::vector<TrussCandidates> found;
    searchLinks(grid, found);
    commitLinks(grid, found);
}

// ---- batch

void SprtTrussBatch::buildInner()
{
    const float rect[4] = {box.x0, box.y0, box.x1, box.y1};
    std::vector<OutlinePoint> samples;
    if (!sampleGrid(samples, rect))
        return;
    std::vector<SprtPivot_*> pivots;
    pivots.reserve(samples.size());
    for (const OutlinePoint& s : samples)
        pivots.push_back(SprtTrussPivot::make(s));
    gf_checkPivotBases(pivots, SprtPivot_::kGrid, groundGrid(), false);
    if (!pivots.empty())
        regions.push_back(newRegion(pivots, SprtPivot_::kGrid));
}

// Each loop gets a region of its own. A loop that cannot be resampled, or whose pivots all drop
// out, is skipped without stopping the others.
void SprtTrussBatch::buildOutline()
{
    const float space = gf_trussParam().space;
    for (std::vector<OutlinePoint>& loop : outlines) {
        std::vector<int> corners;
        if (!gf_resampleSeeds(loop, corners, space, true))
            continue;
        std::vector<SprtPivot_*> pivots;
        gf_makeLinePivots(pivots, loop, corners, &SprtTrussPivot::make);
        gf_thinPivotLine(pivots);
        gf_checkPivotBases(pivots, SprtPivot_::kOutline, groundGrid(), false);
        if (!pivots.empty())
            regions.push_back(newRegion(pivots, SprtPivot_::kOutline));
    }
}

// ---- support object

SprtTrussPart::~SprtTrussPart()
{
    grid.clear();
}

// Size 0.8 with cone 0.5 gives 0.2; a negative product counts as 0.
float SprtTrussPart::columnHalfWidth() const
{
    const RebarSettings& r = gf_supportParam().rebar;
    return 0.5f * std::max(0.0f, r.size * r.cone);
}

void SprtTrussPart::clear()
{
    SprtPart_::clear();
    partBoxes.clear();
    // Pivot links point at nodes held here, so no link kept from before may be followed after
    // this.
    grid.clear();
}

// Searching and committing are kept apart because a commit changes what a node can still accept,
// while a search only reads the grid and can run beside others.
void SprtTrussPart::linkAllPivots()
{
    // found[batch][region][pivot]: each work item fills only its batch's slot.
    std::vector<std::vector<std::vector<TrussCandidates>>> found(batches.size());
    MultiTaskMP task;
    task.reset();
    task.job = [&](int32_t b) {
        SprtBatch_* batch = batches[size_t(b)];
        std::vector<std::vector<TrussCandidates>>& slot = found[size_t(b)];
        slot.resize(batch->regions.size());
        for (size_t r = 0; r < batch->regions.size(); ++r)
            if (SprtTrussRegion* region = dynamic_cast<SprtTrussRegion*>(batch->regions[r]))
                region->searchLinks(grid, slot[r]);
    };
    if (task.setItems(itemList(batches.size())))
        gf_runParallel(&task);
    // The bound on found[b].size() keeps a slot that was never filled from being indexed.
    for (size_t b = 0; b < batches.size(); ++b)
        for (size_t r = 0; r < batches[b]->regions.size() && r < found[b].size(); ++r)
            if (SprtTrussRegion* region = dynamic_cast<SprtTrussRegion*>(batches[b]->regions[r]))
                region->commitLinks(grid, found[b][r]);
    // A new lattice leaves the hand pivots' links stale: they link again too.
    const float* frame = gf_supportContext().frame;
    for (SprtRegion_* region : freeRegions)
        if (SprtTrussRegion* truss = dynamic_cast<SprtTrussRegion*>(region)) {
            truss->linkPivots(grid);
            // commitLinks emptied the columns of these hand pivots, so they are built again at
            // once around their new bases.
            truss->rebuildPivots(frame);
        }
}

// Blocked pivots are checked after linking because blockedAt exempts pivots that have a node;
// checked earlier, they would be judged by their unlinked columns. When checkPivots returns false,
// neither columns nor lattice mesh are built.
void SprtTrussPart::rebuild(SynchMP* progress)
{
    buildGrid();
    growBatchBoxes();
    linkAllPivots();
    grid.clearSpread();
    if (!checkPivots(partBoxes, progress))
        return;
    SprtPart_::rebuild(progress);
    std::vector<TrussNode*> ends;
    // The end nodes are not used here; their columns are made in collectGeometry only.
    grid.buildMesh(ends);
}

// The order matters: links are counted before prepareLinks, the lattice is tested before pivots on
// floating nodes are dropped, and columns are rebuilt only for the pivots left. End nodes gathered
// on the way get their columns last.
void SprtTrussPart::collectGeometry(Mesh3D out[3], const Primitive<3, 2, float>& box)
{
    // Hand regions count too: a node reached only by hand pivots must carry ribs.
    grid.resetLinkCounts();
    // Only live, linked pivots count. The loop runs on the calling thread, so relaxed increments
    // are enough.
    const auto count = [](SprtRegion_* region) {
        for (SprtPivot_* pivot : region->pivots)
            if (SprtTrussPivot* truss = dynamic_cast<SprtTrussPivot*>(pivot))
                if (truss->flags != 0 && truss->link != nullptr)
                    truss->link->linkCount.fetch_add(1, std::memory_order_relaxed);
    };
    for (SprtBatch_* batch : batches)
        for (SprtRegion_* region : batch->regions)
            count(region);
    for (SprtRegion_* region : freeRegions)
        count(region);
    grid.prepareLinks();
    std::vector<TrussNode*> ends;
    std::function<bool(const Point<3, float>&)> endClear;
    // Where hanging supports are allowed both tests stay empty, and buildMesh gets no ground
    // condition.
    const auto dropsClear = groundTest(&endClear);
    grid.buildMesh(ends, dropsClear, endClear);
    dropFloatingLinks();
    const bool design = designing();
    if (!design) {
        // Columns built during Analyse have no thickness: generation builds them again.
        grid.clearSpread();
        const auto drop = [](SprtRegion_* region) {
            for (SprtPivot_* pivot : region->pivots) {
                pivot->column.clear();
                pivot->glBuffer.release();
            }
        };
        for (SprtBatch_* batch : batches)
            for (SprtRegion_* region : batch->regions)
                drop(region);
        for (SprtRegion_* region : freeRegions) {
            drop(region);
            region->rebuildPivots(gf_supportContext().frame);
        }
    }
    SprtPart_::rebuild();
    SprtPart_::collectGeometry(out, box);
    grid.appendWalls(out);
    appendEndColumns(out, ends);
}

// Both tests share the face grid through a shared pointer, so it lives as long as either of them.
// The returned test also reads partBoxes through this and must not outlive the part. With hanging
// supports on, endClear is left as the caller passed it.
std::function<bool(const Point<3, float>&)> SprtTrussPart::groundTest(
    std::function<bool(const Point<3, float>&)>* endClear) const
{
    if (SprtSettings::instance().allowHanging)
        return nullptr;
    const auto ground = std::make_shared<const SprtFaceGrid>(faces.data(), itemList(faces.size()));
    const float run = SprtTrussSize_::ribRun;
    const float slack = gf_bodySlack(gf_trussParam());
    if (endClear != nullptr) {
        const float half = gf_trussParam().truss.thick * 0.5f;
        *endClear = [ground, half, slack](const Point<3, float>& p) {
            const float z = gf_findBase(p, *ground, half).z;
            return z < kOnPlatform || z < p.z + slack;
        };
    }
    return [this, ground, run, slack](const Point<3, float>& p) {
        const Point<3, float> base = gf_findBase(p, *ground, run);
        // A base on the platform is not enough: the column has a section, and that must also keep
        // out of the part's layers on the way down.
        return base.z < kOnPlatform && !gf_memberBlocked(partBoxes, p, run, base, run, slack);
    };
}

// With hanging supports on, groundTest is empty and no pivot is removed for want of ground.
// Otherwise clearing comes first and compaction once per region, so the loop never walks a list
// that is shrinking.
void SprtTrussPart::dropFloatingLinks()
{
    if (SprtSettings::instance().allowHanging)
        return;
    const auto drop = [](SprtRegion_* region) {
        bool dropped = false;
        for (SprtPivot_* pivot : region->pivots) {
            SprtTrussPivot* truss = dynamic_cast<SprtTrussPivot*>(pivot);
            if (truss != nullptr && truss->flags != 0 && truss->link != nullptr && truss->link->floating) {
                truss->clear();
                dropped = true;
            }
        }
        if (dropped)
            region->compactPivots();
    };
    for (SprtBatch_* batch : batches)
        for (SprtRegion_* region : batch->regions)
            drop(region);
    for (SprtRegion_* region : freeRegions)
        drop(region);
}

// A temporary pivot stands in for the column so that its length and end points come from the usual
// pivot code. The surface below is found first; a lattice node between it and this node is
// preferred as the foot.
void SprtTrussPart::appendEndColumn(TriangleSoup& soup, TrussNode& node, const SprtFaceGrid& ground)
{
    const TrussParam& set = gf_trussParam();
    const Point<3, float> P = grid.nodePoint(node);
    SprtTrussPivot tmp;
    tmp.top = P;
    tmp.base = gf_findBase(P, ground, SprtTrussSize_::ribRun);
    TrussNode* lower = grid.findNodeBelow(node, tmp.base.z);
    if (lower != nullptr) {
        tmp.link = lower;
        tmp.base = grid.nodePoint(*lower);
    }
    // A foot at platform level is treated as standing on the platform even if a node was found
    // there.
    if (tmp.base.z < 0.001f)
        tmp.link = nullptr;
    // A node practically on its base needs no column: at height 0.04 above a base at 0 nothing is
    // added.
    if (tmp.columnLength() <= 0.05f)
        return;
    // A column standing on the part only where hanging supports are allowed; none through it.
    if (tmp.link == nullptr && tmp.base.z >= kOnPlatform && !SprtSettings::instance().allowHanging)
        return;
    const float run = SprtTrussSize_::ribRun;
    if (gf_memberBlocked(partBoxes, P, run, tmp.base, run, gf_bodySlack(set)))
        return;
    const std::array<uint8_t, 4> sides = grid.arrivalSides(node);
    SprtSegment seg;
    std::copy(sides.begin(), sides.end(), seg.arms);
    seg.top = {false, run, P};
    // On the platform or a node the column keeps its full ribRun section. On the part it narrows
    // to the tip's half width and stops at endPoint(2), not at the base itself.
    if (tmp.base.z < kOnPlatform)
        seg.bottom = {true, run, tmp.base};
    else if (tmp.link != nullptr)
        seg.bottom = {false, run, tmp.base};
    else
        seg.bottom = {true, set.rebar.size * set.rebar.cone * 0.5f, tmp.endPoint(2)};
    seg.appendSoup(soup, set.truss.thick);
    tmp.link = nullptr;
}

void SprtTrussPart::appendEndColumns(Mesh3D out[3], const std::vector<TrussNode*>& endNodes)
{
    if (endNodes.empty())
        return;
    // Each node fills its own slot; joining them in node order keeps the mesh the same whichever
    // worker finished first.
    std::vector<TriangleSoup> soups(endNodes.size());
    // One face grid over the whole part serves all workers, which only read it.
    const SprtFaceGrid ground(faces.data(), itemList(faces.size()));
    MultiTaskMP task;
    task.reset();
    task.job = [&](int32_t k) { appendEndColumn(soups[size_t(k)], *endNodes[size_t(k)], ground); };
    if (task.setItems(itemList(endNodes.size())))
        gf_runParallel(&task);
    TriangleSoup joined;
    for (const TriangleSoup& soup : soups)
        joined.insert(joined.end(), soup.begin(), soup.end());
    if (joined.empty())
        return;
    // Columns are built in the lattice's coordinates, so the frame is applied once, after joining.
    // The mesh is chosen by the wall thickness, not by the link thickness that
    // SprtTrussRegion::collect uses.
    mapByFrame(joined);
    out[gf_trussParam().truss.thick > 0.001f ? 1 : 2].appendTriangleSoup(joined);
}

void SprtTrussPart::draw()
{
    if (SprtSettings::instance().showFrame)
        grid.draw();
    SprtPart_::draw();
}

bool SprtTrussPart::designOnMesh(std::vector<Primitive<3, 3, float>>& overhangSoup, Part3D* part)
{
    // Emptied before the base design, so that nothing of an earlier design mixes with the new one.
    footprint.reset();
    layers.clear();
    if (!SprtPart_::designOnMesh(overhangSoup, part))
        return false;
    const TrussParam& set = gf_trussParam();
    // Offsets are in thousandths and a negative one grows the outline: extend 2.5 becomes -2500.
    buildFootprint(part, -int(set.truss.extend * 1000.0f));
    if (!set.truss.holes)
        footprint.rebuildUnion(true);
    return true;
}

// Without a part there is nothing to slice, and only the batches are prepared. Otherwise partBoxes
// must be taken from the fine layers before the second slicing and before the offset; taken later,
// it would hold the coarse or grown outlines and columns would be judged against the wrong shape.
void SprtTrussPart::finishDesign(Part3D* part)
{
    if (part == nullptr) {
        prepareBatches();
        return;
    }
    const TrussParam& set = gf_trussParam();
    // The part's own layers, fine enough that no member slips between two of them; then the
    // grid's coarser ones.
    sliceLayers(part, kPartLayerThickness);
    // The origin is the corner of the part's box in thousandths, cut to whole numbers: 12.5
    // becomes 12500.
    const int origin[2] = {int(part->box.x0 * 1000.0f), int(part->box.y0 * 1000.0f)};
    buildLayerBoxes(partBoxes, layers, origin, true);
    sliceLayers(part, set.slc_thick);
    if (SprtSettings::instance().findLowest)
        addLowestPoints();
    offsetLayers(-int(set.truss.avoid * 1000.0f));
}

void SprtTrussPart::mergeFrom(SprtPart_* other)
{
    SprtPart_::mergeFrom(other);
    if (SprtTrussPart* truss = dynamic_cast<SprtTrussPart*>(other)) {
        gf_mergeLayerBoxes(partBoxes, truss->partBoxes);
        truss->partBoxes.clear();
    }
}

// Needs a grid that is already laid out, since the pivots link at once. Snapping comes before the
// base search because it can move the tops the search starts from.
bool SprtTrussPart::addHandRegion(std::vector<SprtPivot_*>& pivots)
{
    snapToFaces(pivots);
    // Hand pivots belong to no batch and have no batch ground grid, so their bases are searched
    // among all faces.
    std::vector<int> ids(faces.size());
    std::iota(ids.begin(), ids.end(), 0);
    gf_checkPivotBases(pivots, SprtPivot_::kHand, faces.data(), ids, false);
    if (pivots.empty())
        return false;
    SprtTrussRegion* region = newRegion(pivots, SprtPivot_::kHand);
    region->linkPivots(grid);
    region->rebuildPivots(gf_supportContext().frame);
    freeRegions.push_back(region);
    return true;
}

// The normal is ignored; only the position shapes a truss pivot.
bool SprtTrussPart::addPivotAt(const Point<3, float>& point, const Point<3, float>&)
{
    OutlinePoint seed;
    seed.position = point;
    std::vector<SprtPivot_*> pivots{SprtTrussPivot::make(seed)};
    return addHandRegion(pivots);
}

bool SprtTrussPart::addPivotsAlong(std::vector<OutlinePoint>& line)
{
    std::vector<int> corners;
    if (!gf_resampleSeeds(line, corners, gf_trussParam().space, true))
        return false;
    std::vector<SprtPivot_*> pivots;
    gf_makeLinePivots(pivots, line, corners, &SprtTrussPivot::make);
    // A line with no more than two corners keeps all its pivots; outline loops, by contrast, are
    // thinned in every case.
    if (corners.size() > 2)
        gf_thinPivotLine(pivots);
    return addHandRegion(pivots);
}

SprtBatch_* SprtTrussPart::newBatch()
{
    return new SprtTrussBatch;
}

// Batch tops of 12 and 30 put every column at 30; without batches the level is 0.
void SprtTrussPart::sampleGridHeights(SprtGrid_* target, std::vector<SprtGrid_::Cell>& cells)
{
    if (target == nullptr)
        return;
    float z = 0.0f;
    for (const SprtBatch_* batch : batches)
        z = std::max(z, batch->box.z1);
    // Every column reaches the same level.
    for (const SprtGrid_::Cell& c : cells)
        target->setColumnTop(c, z);
}

// Nodes must exist before ribs are tested, and ribs are tested before nodes without ground are
// sorted out. The grid keeps a pointer to partBoxes, so that map must stay with this object. The
// coarse layers are used up here: they feed the grid twice and are then cleared.
void SprtTrussPart::buildGrid()
{
    const TrussParam& set = gf_trussParam();
    grid.partLayers = &partBoxes;
    initGrid(grid, set.truss.space, set.truss.width);
    grid.buildNodes();
    grid.buildLayerBoxes(layers, true);
    grid.testRibs();
    // Without hanging supports nodes that rest on the part take no links and carry no walls.
    std::function<bool(const Point<3, float>&)> endClear;
    if (const auto test = groundTest(&endClear))
        grid.groundNodes(test, endClear);
    grid.buildLayerBoxes(layers, false);
    layers.clear();
}

bool SprtTrussPart::blockedAt(const SprtPivot_* pivot, const std::map<int, LayerBoxes>& layerBoxes) const
{
    const SprtTrussPivot* truss = dynamic_cast<const SprtTrussPivot*>(pivot);
    if (truss != nullptr && truss->link != nullptr)
        return false;
    return SprtPart_::blockedAt(pivot, layerBoxes);
}

// ---- generator

bool TrussSprt3D::setSupportParam(Parameter* set)
{
    if (set == nullptr || set->type != TrussSuprt)
        return false;
    TrussParam& own = trussParam();
    // A failed copy returns before the current generator or the shared sizes are touched.
    if (!own.copyFrom(set))
        return false;
    // The angle is turned from degrees into radians: 45 becomes about 0.785.
    makeCurrent(true, own.rot_angle * 0.01745329252f);
    // ribRun and the other shared sizes must follow the new set, as columns and ground tests read
    // them directly.
    SprtTrussSize_::assign(own);
    return true;
}
