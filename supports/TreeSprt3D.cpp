/*
 * Builds tree-shaped supports: pivots under overhangs lead to nodes of one grid, nodes link
 * downwards into chains, and chain ends stand on stumps. The design step slices the part into
 * layers and boxes; rebuild then makes the grid, attaches pivots, grows chains, cuts branches that
 * hit the part and drops trees that can't stand. Pivots hold bare pointers into the grid, so these
 * must be cleared before it is remade. Drawing and the list of carrying members both start from
 * the pivots still attached, so a chain without pivots vanishes from both.
 */
#include "supports/TreeSprt3D.h"

#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"
#include "geometry/RingTools.h"
#include "params/TreedParam.h"
#include "scene/Part3D.h"
#include "supports/PivotLines.h"
#include "supports/SprtPartJudge.h"
#include "supports/SprtSegment.h"
#include "supports/SupportFrame.h"

#include <bv_mix/bv_mix.h>

#include <algorithm>
#include <list>
#include <set>

using namespace bvk;

namespace {

// Layer thickness of the part's own layers that columns and trunks are judged against, mm.
constexpr float kPartLayerThickness = 0.1f;

// A pivot on the platform ends below this height.
constexpr float kOnPlatform = 0.05f;

// Item k is simply k, so a parallel job receives the index of the slot it must write.
std::vector<int> itemList(size_t n)
{
    std::vector<int> items(n);
    for (size_t k = 0; k < n; ++k)
        items[k] = int(k);
    return items;
}

// The region takes over the pivots. The explicit clear is needed because a moved-from vector has
// no guaranteed content, and callers must not see the pivots twice.
SprtTreeRegion* newRegion(std::vector<SprtPivot_*>& pivots, uint8_t kind)
{
    SprtTreeRegion* region = new SprtTreeRegion;
    region->pivots = std::move(pivots);
    pivots.clear();
    region->setFlags(kind);
    return region;
}

} // namespace

// ---- geometry

void gf_splitFoot(std::vector<StumpFoot>& feet, const Point<3, float>& c, float w, float f)
{
    // Up to 1.4 times the foot size f, a trunk of width w keeps one foot; a wider one is split
    // into n by n square feet narrower than f. With w = 3 and f = 1, n is 4, e is 0.75 and o is
    // -1.125, so centres lie at -1.125, -0.375, 0.375 and 1.125 around the axis. f must be above
    // zero. Feet are appended, never cleared.
    if (w < 1.4f * f) {
        feet.push_back({c, w});
        return;
    }
    const int n = int(w / f + 1.0f);
    const float e = w / float(n), o = (e - w) * 0.5f;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            feet.push_back({{c.x + o + float(a) * e, c.y + o + float(b) * e, c.z}, e});
}

// ---- pivot

SprtPivot_* SprtTreePivot::make(const OutlinePoint& seed)
{
    SprtTreePivot* pivot = new SprtTreePivot;
    pivot->top = seed.position;
    pivot->normal = seed.normal;
    return pivot;
}

void SprtTreePivot::clear()
{
    SprtPivot_::clear();
    // Without this the cleared pivot would still hold up its chain in scaleChains and chainEnds.
    node = nullptr;
}

void SprtTreePivot::makeColumnSoup(TriangleSoup& soup)
{
    const TreedParam& p = gf_treeParam();
    const RebarSettings& r = p.rebar;
    const float length = columnLength();
    const float s = r.size;
    const int e = r.edges;
    const float rebar[3] = {r.size, r.cone, r.height};
    const Point<3, float> t0 = endPoint(0), t1 = endPoint(1);
    // The platform test comes first, so a pivot bound to a node below 0.05 is drawn as a platform
    // column too.
    if (base.z < kOnPlatform) {
        if (length < r.height)
            return;
        if (e == 2) {
            gf_appendPivotColumn(soup, *this, rebar, 0.0f);
        } else if (t1.z > kOnPlatform) {
            // The two rods meet at t1 with the same width and no caps between them, so together
            // they form one closed shell.
            gf_appendRod(soup, t0, s * r.cone, t1, s, e, true, false);
            gf_appendRod(soup, t1, s, base, s, e, false, true);
        } else {
            // The tip's cone already reaches the platform, which leaves no room for a straight rod
            // below it.
            gf_appendRod(soup, t0, s * r.cone, base, s, e, true, true);
        }
        return;
    }
    if (flags & kBaseFixed) {
        // Closed on its own: it touches the branch's capped top at the node.
        gf_appendRod(soup, t0, s * r.cone, base, s, e, true, true);
        return;
    }
    if (length < p.min_length)
        return;
    // Neither on the platform nor on a node: the column is narrow at both ends and stops at
    // endPoint(2) instead of base.
    if (e == 2)
        gf_appendPivotStraight(soup, *this, rebar, 0.0f);
    else
        gf_appendRod(soup, t0, s * r.cone, endPoint(2), s * r.cone, e, true, true);
}

// Must keep the same cases and limits as makeColumnSoup, or members would be reported that aren't
// drawn. Widths here are halves: size 0.8 and cone 0.5 give tip 0.2 and half 0.4, where the drawn
// rods take 0.4 and 0.8.
void SprtTreePivot::appendTwigMembers(std::vector<SprtPart_::CarryingMember>& out) const
{
    const RebarSettings& r = gf_treeParam().rebar;
    const float length = columnLength(), tip = 0.5f * r.size * r.cone, half = 0.5f * r.size;
    // As makeColumnSoup draws them: the tip's cone, then the rod at full width.
    if (base.z < kOnPlatform) {
        if (length < r.height)
            return;
        const Point<3, float> t1 = endPoint(1);
        if (t1.z > kOnPlatform) {
            out.push_back({endPoint(0), t1, tip, half});
            out.push_back({t1, base, half, half});
        } else {
            out.push_back({endPoint(0), base, tip, half});
        }
    } else if ((flags & kBaseFixed) != 0) {
        out.push_back({endPoint(0), base, tip, half});
    } else if (length >= gf_treeParam().min_length) {
        out.push_back({endPoint(0), endPoint(2), tip, tip});
    }
}

// ---- region

void SprtTreeRegion::collect(Mesh3D out[3], const Primitive<3, 2, float>& box)
{
    // One soup per pivot lets each twig be joined as its own shell. Pivots are used unchecked, so
    // the list must hold no null.
    std::vector<TriangleSoup> twigs(pivots.size());
    for (size_t k = 0; k < pivots.size(); ++k) {
        pivots[k]->appendColumnSoup(twigs[k]);
        clampToPlatform(twigs[k]);
    }
    Mesh3D all;
    gf_appendShells(all, twigs);
    appendInside(out, all, box);
}

// Clears a short pivot but leaves it in the region's list: rebuild runs this from several threads,
// and compacting there would change a list that others share. The caller compacts afterwards. node
// may stay null when the grid offers none.
void SprtTreeRegion::attachPivot(SprtPivot_* pivot, SprtTreeGrid& grid)
{
    if (pivot == nullptr || pivot->flags == 0)
        return;
    if (pivot->isShortOnPart()) {
        pivot->clear();
        return;
    }
    if (SprtTreePivot* tree = dynamic_cast<SprtTreePivot*>(pivot))
        tree->node = grid.attach(tree->top, tree->normal, tree->base.z);
}

void SprtTreeRegion::attachPivots(SprtTreeGrid& grid)
{
    for (SprtPivot_* pivot : pivots)
        attachPivot(pivot, grid);
    compactPivots();
}

// Turns a found node into geometry: the pivot's base moves to the node and kBaseFixed makes its
// twig end there. A pivot without a node stays as it is on the platform; higher up it is marked
// hanging if that is allowed and cleared otherwise. Cleared pivots have flags 0 and are skipped.
void SprtTreeRegion::bindPivots(SprtTreeGrid& grid)
{
    const bool hanging = SprtSettings::instance().allowHanging;
    for (SprtPivot_* pivot : pivots) {
        if (pivot == nullptr || pivot->flags == 0)
            continue;
        SprtTreePivot* tree = dynamic_cast<SprtTreePivot*>(pivot);
        if (tree != nullptr && tree->node != nullptr) {
            tree->base = grid.nodePoint(*tree->node);
            tree->flags |= SprtPivot_::kBaseFixed;
        } else if (pivot->base.z > kOnPlatform) {
            if (hanging)
                pivot->flags |= SprtPivot_::kHanging;
            else
                pivot->clear();
        }
    }
    compactPivots();
}

// The caller passes the same set through all regions, so it ends up holding the nodes of every
// chain a pivot still leads to.
void SprtTreeRegion::scaleChains(TreeNodeSet& out)
{
    for (SprtPivot_* pivot : pivots)
        if (SprtTreePivot* tree = dynamic_cast<SprtTreePivot*>(pivot))
            if (tree->node != nullptr)
                gf_scaleChain(tree->node, out);
}

// Chains that merge share their last node, so pivots of one tree give a single end.
void SprtTreeRegion::chainEnds(TreeNodeSet& out) const
{
    for (SprtPivot_* pivot : pivots)
        if (const SprtTreePivot* tree = dynamic_cast<const SprtTreePivot*>(pivot))
            if (tree->node != nullptr)
                out.insert(gf_chainEnd(tree->node));
}

// ---- batch

void SprtTreeBatch::addGridRegion(std::vector<SprtPivot_*>& pivots, uint8_t kind)
{
    // The check may drop pivots from the list, so emptiness is tested only afterwards and no empty
    // region is created.
    gf_checkPivotBases(pivots, kind, groundGrid(), false);
    if (!pivots.empty())
        regions.push_back(newRegion(pivots, kind));
}

void SprtTreeBatch::buildInner()
{
    const float rect[4] = {box.x0, box.y0, box.x1, box.y1};
    std::vector<OutlinePoint> samples;
    if (!sampleGrid(samples, rect))
        return;
    std::vector<SprtPivot_*> pivots;
    pivots.reserve(samples.size());
    for (const OutlinePoint& s : samples)
        pivots.push_back(SprtTreePivot::make(s));
    addGridRegion(pivots, SprtPivot_::kGrid);
}

void SprtTreeBatch::buildOutline()
{
    const float space = gf_treeParam().space;
    // Each loop becomes a region of its own, so it can be picked and deleted apart from the
    // others; a loop that can't be resampled is left out.
    for (std::vector<OutlinePoint>& loop : outlines) {
        std::vector<int> corners;
        if (!gf_resampleSeeds(loop, corners, space, true))
            continue;
        std::vector<SprtPivot_*> pivots;
        gf_makeLinePivots(pivots, loop, corners, &SprtTreePivot::make);
        gf_thinPivotLine(pivots);
        addGridRegion(pivots, SprtPivot_::kOutline);
    }
}

void SprtTreeBatch::bindPivots(SprtTreeGrid& grid)
{
    for (SprtRegion_* region : regions)
        if (SprtTreeRegion* tree = dynamic_cast<SprtTreeRegion*>(region))
            tree->bindPivots(grid);
}

void SprtTreeBatch::scaleChains(TreeNodeSet& out)
{
    for (SprtRegion_* region : regions)
        if (SprtTreeRegion* tree = dynamic_cast<SprtTreeRegion*>(region))
            tree->scaleChains(out);
}

void SprtTreeBatch::chainEnds(TreeNodeSet& out)
{
    for (SprtRegion_* region : regions)
        if (SprtTreeRegion* tree = dynamic_cast<SprtTreeRegion*>(region))
            tree->chainEnds(out);
}

// ---- support object

SprtTreePart::~SprtTreePart()
{
    grid.clear();
}

// Regions that aren't tree regions are skipped. The callback may change a region's pivots, but
// must not add or remove regions, since these loops iterate over the lists.
template <typename Fn>
void SprtTreePart::forEachTreeRegion(Fn&& fn)
{
    for (SprtRegion_* region : freeRegions)
        if (SprtTreeRegion* tree = dynamic_cast<SprtTreeRegion*>(region))
            fn(*tree);
    for (SprtBatch_* batch : batches)
        for (SprtRegion_* region : batch->regions)
            if (SprtTreeRegion* tree = dynamic_cast<SprtTreeRegion*>(region))
                fn(*tree);
}

template <typename Fn>
void SprtTreePart::forEachTreeRegion(Fn&& fn) const
{
    for (const SprtRegion_* region : freeRegions)
        if (const SprtTreeRegion* tree = dynamic_cast<const SprtTreeRegion*>(region))
            fn(*tree);
    for (const SprtBatch_* batch : batches)
        for (const SprtRegion_* region : batch->regions)
            if (const SprtTreeRegion* tree = dynamic_cast<const SprtTreeRegion*>(region))
                fn(*tree);
}

void SprtTreePart::clear()
{
    SprtPart_::clear();
    partBoxes.clear();
    grid.clear();
    partBox.reset();
}

void SprtTreePart::rebuild(SynchMP* progress)
{
    // A new grid discards every node: hand pivots must not keep pointers into the old one.
    for (SprtRegion_* region : freeRegions)
        for (SprtPivot_* pivot : region->pivots)
            if (SprtTreePivot* tree = dynamic_cast<SprtTreePivot*>(pivot))
                tree->node = nullptr;
    buildGrid();
    growBatchBoxes();
    // Each pivot looks for its node on its own (the winner's mark is atomic), in parallel
    // whatever the batches; the short ones go afterwards in order.
    std::vector<SprtPivot_*> all;
    for (SprtBatch_* batch : batches)
        for (SprtRegion_* region : batch->regions)
            if (dynamic_cast<SprtTreeRegion*>(region) != nullptr)
                for (SprtPivot_* pivot : region->pivots)
                    if (pivot != nullptr && pivot->flags != 0)
                        all.push_back(pivot);
    // When this returns false, rebuild stops with pivots attached but not yet bound to their
    // nodes.
    if (!gf_runSprtItems(all.size(), [&](size_t k) { SprtTreeRegion::attachPivot(all[k], grid); }, progress))
        return;
    // Only now, with the workers done, may the lists shrink.
    for (SprtBatch_* batch : batches)
        for (SprtRegion_* region : batch->regions)
            region->compactPivots();
    // Hand pivots join the new grid before it grows, so their chains are grown together with those
    // of the batches.
    for (SprtRegion_* region : freeRegions)
        if (SprtTreeRegion* tree = dynamic_cast<SprtTreeRegion*>(region))
            tree->attachPivots(grid);
    if (!grid.grow(progress))
        return;
    // Sets the branch widths that the cutting below judges.
    refreshTrees();
    cutBlockedBranches();
    // Trees whose trunks can stand nowhere go with their pivots.
    std::vector<StumpFoot> feet;
    std::vector<Point<3, float>> bases;
    TreeNodeSet dead;
    // Must follow the cutting: an unlinked branch leaves its upper node as a new chain end, which
    // needs a foot of its own.
    standingFeet(feet, bases, &dead);
    dropDeadChains(dead);
    if (!checkPivots(partBoxes, progress))
        return;
    SprtPart_::rebuild(progress);
}

// Brings bases, widths and the branch mesh in line with the current links, so it has to run after
// each change to pivots or nodes. The set starts empty every time, and nodes that lost their last
// pivot therefore drop out of the mesh.
void SprtTreePart::refreshTrees()
{
    TreeNodeSet chain;
    forEachTreeRegion([&](SprtTreeRegion& region) {
        region.bindPivots(grid);
        region.scaleChains(chain);
    });
    grid.buildMesh(chain);
}

void SprtTreePart::cutBlockedBranches()
{
    if (partBoxes.empty())
        return;
    const float slack = gf_bodySlack(gf_treeParam());
    // A cut only narrows what lies below it, so every pass judges the branches left as they are
    // now drawn, until none cuts the part.
    for (;;) {
        TreeNodeSet chain;
        forEachTreeRegion([&](SprtTreeRegion& region) { region.scaleChains(chain); });
        std::vector<TreeNode*> linked;
        // A node whose down is null or points to itself ends its chain and has no branch to judge.
        for (TreeNode* n : chain)
            if (n->down != nullptr && n->down != n)
                linked.push_back(n);
        // char rather than bool: vector<bool> packs several flags into one byte, and workers
        // writing neighbouring flags would race.
        std::vector<char> cuts(linked.size(), 0);
        gf_runSprtItems(
            linked.size(), [&](size_t k) { cuts[k] = grid.branchCutsPart(*linked[k], slack) ? 1 : 0; }, nullptr, 8);
        bool any = false;
        for (size_t k = 0; k < linked.size(); ++k)
            if (cuts[k] != 0) {
                // Unlinking waits until all verdicts are in, so no worker reads a link while it
                // changes. Each further pass starts with at least one link fewer, which brings the
                // loop to an end.
                gf_unlinkNode(*linked[k]);
                any = true;
            }
        if (!any)
            return;
        refreshTrees();
    }
}

void SprtTreePart::collectGeometry(Mesh3D out[3], const Primitive<3, 2, float>& box)
{
    // Pivots may have been deleted since the last rebuild; without this their branches would still
    // be drawn at the old widths.
    refreshTrees();
    SprtPart_::collectGeometry(out, box);
    if (!grid.mesh.faces.empty())
        out[0].append(grid.mesh);
    appendStumps(out);
}

// Finds the feet that can stand and where each one ends; feet and bases run in parallel. With
// deadEnds given, it also receives the chain ends left without a standing foot.
void SprtTreePart::standingFeet(std::vector<StumpFoot>& feet, std::vector<Point<3, float>>& bases,
                                TreeNodeSet* deadEnds) const
{
    feet.clear();
    bases.clear();
    TreeNodeSet ends;
    forEachTreeRegion([&](const SprtTreeRegion& region) { region.chainEnds(ends); });
    const TreedParam& p = gf_treeParam();
    std::vector<StumpFoot> all;
    std::vector<const TreeNode*> owner;
    for (const TreeNode* n : ends) {
        // Ends at level 0 need no stump, and for that reason are never counted as dead below
        // either.
        if (n->level == 0)
            continue;
        gf_splitFoot(all, grid.nodePoint(*n), p.rebar.size * n->scale, p.stump.rod.size);
        // Fills only the new entries with n, so owner[k] belongs to all[k] even when one trunk was
        // split into several feet.
        owner.resize(all.size(), n);
    }
    if (all.empty()) {
        // The caller's set may hold old entries, so it is emptied on this path too.
        if (deadEnds != nullptr)
            deadEnds->clear();
        return;
    }
    const SprtFaceGrid ground(faces.data(), upFaces);
    std::vector<char> stands(all.size(), 0);
    std::vector<Point<3, float>> found(all.size());
    MultiTaskMP task;
    task.reset();
    task.job = [&](int32_t k) { stands[size_t(k)] = footBase(all[size_t(k)], ground, found[size_t(k)]) ? 1 : 0; };
    if (task.setItems(itemList(all.size())))
        gf_runParallel(&task);
    // One standing foot keeps the whole trunk: if 3 of 4 are blocked, the fourth alone is returned
    // and the tree stays.
    std::set<const TreeNode*> standing;
    for (size_t k = 0; k < all.size(); ++k)
        if (stands[k]) {
            feet.push_back(all[k]);
            bases.push_back(found[k]);
            standing.insert(owner[k]);
        }
    if (deadEnds == nullptr)
        return;
    deadEnds->clear();
    for (TreeNode* n : ends)
        if (n->level != 0 && standing.count(n) == 0)
            deadEnds->insert(n);
}

bool SprtTreePart::footBase(const StumpFoot& foot, const SprtFaceGrid& ground, Point<3, float>& base) const
{
    const TreedParam& p = gf_treeParam();
    const Point<3, float>& c = foot.centre;
    base = {c.x, c.y, 0.0f};
    // The surface under the trunk's axis: a foot stands where its middle does, never on the edge
    // of a ledge with the rest of it on air. Material the wider trunk passes on its way down is
    // judged below.
    if (c.z > float(p.stump.znum) * p.ramus.space + 0.005f)
        base.z = gf_castDown({c.x, c.y, c.z}, ground).z;
    const bool onPart = base.z > kOnPlatform;
    // Standing on the part needs allowHanging and a base at least 0.05 below the centre. From a
    // centre at 10, a surface at 9.9 is accepted and one at 9.97 refused.
    if (onPart && (!SprtSettings::instance().allowHanging || base.z > c.z - 0.05f))
        return false;
    // Tests the same tapered body that appendStump draws, given in half widths: width 2 with cone
    // 1.5 runs from 1 at the top to 1.5 at the base.
    return !gf_memberBlocked(partBoxes, c, foot.width * 0.5f, base, foot.width * p.stump.rod.cone * 0.5f,
                             gf_bodySlack(p));
}

// Clears every pivot whose chain runs into a dead end, so all branches that merge into that trunk
// go together.
void SprtTreePart::dropDeadChains(const TreeNodeSet& deadEnds)
{
    if (deadEnds.empty())
        return;
    forEachTreeRegion([&](SprtTreeRegion& region) {
        bool dropped = false;
        for (SprtPivot_* pivot : region.pivots) {
            SprtTreePivot* tree = dynamic_cast<SprtTreePivot*>(pivot);
            // The chain end must be looked up before clear(), which drops the node.
            if (tree != nullptr && tree->node != nullptr && deadEnds.count(gf_chainEnd(tree->node)) != 0) {
                tree->clear();
                dropped = true;
            }
        }
        if (dropped)
            region.compactPivots();
    });
    refreshTrees();
}

void SprtTreePart::appendStumps(Mesh3D out[3])
{
    std::vector<StumpFoot> feet;
    std::vector<Point<3, float>> bases;
    standingFeet(feet, bases, nullptr);
    if (feet.empty())
        return;
    // Each foot fills its own slot; joining them in foot order keeps the meshes identical
    // whichever worker finished first.
    std::vector<TriangleSoup> soups(feet.size());
    std::vector<int> kinds(feet.size(), 0);
    MultiTaskMP task;
    task.reset();
    task.job = [&](int32_t k) { appendStump(feet[size_t(k)], bases[size_t(k)], soups[size_t(k)], kinds[size_t(k)]); };
    if (task.setItems(itemList(feet.size())))
        gf_runParallel(&task);
    // Feet of a split trunk touch: each is welded on its own so that no edge is shared.
    std::vector<TriangleSoup> byKind[3];
    for (size_t k = 0; k < feet.size(); ++k)
        byKind[std::clamp(kinds[k], 0, 2)].push_back(std::move(soups[k]));
    for (int i = 0; i < 3; ++i)
        gf_appendShells(out[i], byKind[i]);
}

void SprtTreePart::appendStump(const StumpFoot& foot, const Point<3, float>& b, TriangleSoup& soup, int& kind) const
{
    const TreedParam& p = gf_treeParam();
    const Point<3, float>& c = foot.centre;
    // A trunk standing on the part takes the tip's section.
    const RebarSettings& rod = b.z > kOnPlatform ? p.rebar : p.stump.rod;
    kind = RebarParam::extendMode(rod, false);
    gf_appendRod(soup, c, foot.width, b, foot.width * p.stump.rod.cone, rod.edges, true, true);
}

bool SprtTreePart::designOnMesh(std::vector<Primitive<3, 3, float>>& overhangSoup, Part3D* part)
{
    // Reset before the base class can fail, so that a failed design doesn't leave the previous
    // part's footprint and layers behind.
    footprint.reset();
    layers.clear();
    if (!SprtPart_::designOnMesh(overhangSoup, part))
        return false;
    // Offsets are whole thousandths of a millimetre: an extend of 2.5 becomes -2500.
    buildFootprint(part, -int(gf_treeParam().ramus.extend * 1000.0f));
    return true;
}

void SprtTreePart::finishDesign(Part3D* part)
{
    if (part == nullptr) {
        prepareBatches();
        return;
    }
    const TreedParam& p = gf_treeParam();
    // The part's own layers, fine enough that no member slips between two of them; then the
    // grid's coarser ones.
    sliceLayers(part, kPartLayerThickness);
    const int origin[2] = {int(part->box.x0 * 1000.0f), int(part->box.y0 * 1000.0f)};
    // Has to come before the next slicing, which uses layers again for the coarser set.
    buildLayerBoxes(partBoxes, layers, origin, true);
    sliceLayers(part, p.slc_thick);
    if (SprtSettings::instance().findLowest)
        addLowestPoints();
    // Only the grid's layers are offset. partBoxes was taken earlier and keeps the part's own
    // outline, against which branches and stumps are judged.
    offsetLayers(-int(p.ramus.avoid * 1000.0f));
    partBox = part->box;
}

void SprtTreePart::mergeFrom(SprtPart_* other)
{
    SprtPart_::mergeFrom(other);
    SprtTreePart* tree = dynamic_cast<SprtTreePart*>(other);
    if (tree == nullptr)
        return;
    // Shared supports keep out of every part.
    gf_mergeLayerBoxes(partBoxes, tree->partBoxes);
    tree->partBoxes.clear();
    // An empty box has no meaningful corners, and extending by them would spoil partBox.
    if (tree->partBox.isEmpty())
        return;
    partBox.extend({tree->partBox.x0, tree->partBox.y0, tree->partBox.z0});
    partBox.extend({tree->partBox.x1, tree->partBox.y1, tree->partBox.z1});
}

// Adds one region to the existing grid instead of rebuilding it, so other trees keep their nodes.
// Returns false when no pivot passes the base check.
bool SprtTreePart::addHandRegion(std::vector<SprtPivot_*>& pivots)
{
    snapToFaces(pivots);
    std::vector<int> ids(faces.size());
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = int(i);
    gf_checkPivotBases(pivots, SprtPivot_::kHand, faces.data(), ids, false);
    if (pivots.empty())
        return false;
    SprtTreeRegion* region = newRegion(pivots, SprtPivot_::kHand);
    // The order matters: attaching picks the nodes, growing carries them down, and binding moves
    // the pivot bases onto them. The branch mesh isn't renewed here; collectGeometry does that.
    region->attachPivots(grid);
    grid.grow();
    region->bindPivots(grid);
    region->rebuildPivots(gf_supportContext().frame);
    freeRegions.push_back(region);
    return true;
}

bool SprtTreePart::addPivotAt(const Point<3, float>& point, const Point<3, float>& normal)
{
    OutlinePoint seed;
    seed.position = point;
    seed.normal = normal;
    std::vector<SprtPivot_*> pivots{SprtTreePivot::make(seed)};
    return addHandRegion(pivots);
}

bool SprtTreePart::addPivotsAlong(std::vector<OutlinePoint>& line)
{
    std::vector<int> corners;
    if (!gf_resampleSeeds(line, corners, gf_treeParam().space, true))
        return false;
    std::vector<SprtPivot_*> pivots;
    gf_makeLinePivots(pivots, line, corners, &SprtTreePivot::make);
    // A line with fewer than three corners keeps all its pivots, whereas buildOutline thins every
    // loop.
    if (corners.size() >= 3)
        gf_thinPivotLine(pivots);
    return addHandRegion(pivots);
}

SprtBatch_* SprtTreePart::newBatch()
{
    return new SprtTreeBatch;
}

// Replaces the footprint with a single convex polygon around the outer contours; holes play no
// part.
void SprtTreePart::hullFootprint()
{
    std::vector<int> xy;
    for (const Polygon<2, int>& polygon : footprint.polygons)
        for (const Point<2, int>& p : polygon.outer.points) {
            xy.push_back(p.x);
            xy.push_back(p.y);
        }
    footprint.reset();
    // These point into xy, so they may be taken only once xy is complete: a later push_back could
    // move its storage.
    std::vector<const int*> points;
    points.reserve(xy.size() / 2);
    for (size_t k = 0; k + 1 < xy.size(); k += 2)
        points.push_back(&xy[k]);
    std::vector<int> hull;
    if (!points.empty())
        gf_cgalConvexHull2d(hull, points);
    Polygon<2, int> polygon;
    polygon.outer.kind = kPolylineOuter;
    // The hull comes back as indices into points, not as coordinates.
    for (int k : hull)
        polygon.outer.points.push_back({points[size_t(k)][0], points[size_t(k)][1]});
    if (!polygon.outer.points.empty())
        polygon.outer.normalize();
    footprint.polygons.push_back(std::move(polygon));
    footprint.refreshBox(true);
}

void SprtTreePart::buildGrid()
{
    const TreedParam& p = gf_treeParam();
    hullFootprint();
    grid.step = p.ramus.space;
    // The grid gets the address, not a copy, so this part must stay in place as long as the grid
    // is in use.
    grid.partLayers = &partBoxes;
    initGrid(grid, p.ramus.space, p.stump.scale * p.rebar.size * 0.5f);
    grid.buildLayerBoxes(layers, false);
    // The layers are used up once the grid has its boxes; another grid needs them sliced again.
    layers.clear();
    grid.buildNodes();
}

bool SprtTreePart::blockedAt(const SprtPivot_* pivot, const std::map<int, LayerBoxes>& layerBoxes) const
{
    const SprtTreePivot* tree = dynamic_cast<const SprtTreePivot*>(pivot);
    // A twig ends at its node instead of running straight down, so the base class's test for
    // columns doesn't apply to it.
    if (tree != nullptr && tree->node != nullptr)
        return false;
    return SprtPart_::blockedAt(pivot, layerBoxes);
}

// Lists twigs, branches and stumps as tapered rods in half widths. Being const it can't refresh
// the trees, so branch and trunk widths are those set by the last refreshTrees.
void SprtTreePart::carryingMembers(std::vector<CarryingMember>& out) const
{
    out.clear();
    const TreedParam& p = gf_treeParam();
    const float half = 0.5f * p.rebar.size;
    std::set<const TreeNode*> seen;
    forEachTreeRegion([&](const SprtTreeRegion& region) {
        for (const SprtPivot_* pivot : region.pivots) {
            if (pivot == nullptr || !pivotCarries(*pivot))
                continue;
            const SprtTreePivot* tree = dynamic_cast<const SprtTreePivot*>(pivot);
            if (tree != nullptr)
                tree->appendTwigMembers(out);
            // Stops at the first node already seen, since everything below it is listed. If one
            // chain gave a-c and c-d, a second one arriving from b adds only b-c. The set spans
            // all regions, so shared trunks count once.
            for (const TreeNode* n = tree != nullptr ? tree->node : nullptr; n != nullptr && seen.insert(n).second;
                 n = n->down) {
                if (n->down == nullptr || n->down == n)
                    break;
                out.push_back({grid.nodePoint(*n), grid.nodePoint(*n->down), half * n->scale,
                               half * gf_branchLowerScale(*n)});
            }
        }
    });
    std::vector<StumpFoot> feet;
    std::vector<Point<3, float>> bases;
    // Only feet that can stand are listed, the same ones appendStumps draws.
    standingFeet(feet, bases, nullptr);
    for (size_t k = 0; k < feet.size(); ++k)
        out.push_back({feet[k].centre, bases[k], 0.5f * feet[k].width, 0.5f * feet[k].width * p.stump.rod.cone});
}

// ---- generator

bool TreeSprt3D::setSupportParam(Parameter* set)
{
    TreedParam& own = treedParam();
    // A refused set returns before makeCurrent is reached.
    if (!own.copyFrom(set))
        return false;
    // Two edges is the same case in which makeColumnSoup turns from rods to the special column
    // shapes.
    makeCurrent(own.rebar.edges == 2, 0.0f);
    return true;
}
