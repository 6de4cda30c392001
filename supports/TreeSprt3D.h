#pragma once

// The tree family: support points carried on short twigs that end at nodes of the tree grid,
// branches merging downward into trunks (stumps) on the platform or on the part.

#include "params/TreedParam.h"
#include "supports/SprtFamily_.h"
#include "supports/SprtTreeGrid.h"

#include <vector>

namespace bvk {

class SprtTreePivot : public SprtPivot_
{
public:
    Point<3, float> normal; // of the face under the seed, or given with a hand point
    TreeNode* node = nullptr; // the grid node the twig ends at; not owning

    // The base clear, and no node.
    void clear() override;
    // The twig: to the platform, to its node, or onto the part.
    void makeColumnSoup(TriangleSoup& soup) override;
    // The twig's rods as makeColumnSoup draws them, as members that carry the overhang.
    void appendTwigMembers(std::vector<SprtPart_::CarryingMember>& out) const;

    static SprtPivot_* make(const OutlinePoint& seed);
};

class SprtTreeRegion : public SprtRegion_
{
public:
    // Each twig welded on its own: twigs that share a node touch without sharing edges.
    void collect(Mesh3D out[3], const Primitive<3, 2, float>& box) override;
    // Short pivots on the part are dropped; the others look for their node.
    void attachPivots(SprtTreeGrid& grid);
    // The same for one pivot, without compacting: safe on many threads at once.
    static void attachPivot(SprtPivot_* pivot, SprtTreeGrid& grid);
    // Pivots with a node end exactly there; the others stand on the platform, or hang on the
    // part where allowed, or are dropped.
    void bindPivots(SprtTreeGrid& grid);
    void scaleChains(TreeNodeSet& out);
    void chainEnds(TreeNodeSet& out) const;
};

class SprtTreeBatch : public SprtBatch_
{
public:
    void buildInner() override;
    void buildOutline() override;

    // Bases found (none dropped for hanging); a region of the kind takes what remains.
    void addGridRegion(std::vector<SprtPivot_*>& pivots, uint8_t kind);
    // Over the regions in order.
    void bindPivots(SprtTreeGrid& grid);
    void scaleChains(TreeNodeSet& out);
    void chainEnds(TreeNodeSet& out);
};

// One trunk foot: its top centre and width.
struct StumpFoot {
    Point<3, float> centre;
    float width = 0.0f;
};

class SprtTreePart : public SprtPart_
{
public:
    SprtTreeGrid grid;
    Primitive<3, 2, float> partBox; // the part's box, grown by merging
    // The part's own layers (not grown by the avoid distance): what twigs, plain columns and
    // trunks are judged against, so that none runs through the part.
    std::map<int, LayerBoxes> partBoxes;

    ~SprtTreePart() override;
    void clear() override;
    // Grid laid out, pivots attached (in parallel, counted on progress), trees grown and refreshed,
    // blocked pivots removed, then the base rebuild.
    void rebuild(SynchMP* progress = nullptr) override;
    // Twigs, then branches into mesh 0, then stumps.
    void collectGeometry(Mesh3D out[3], const Primitive<3, 2, float>& box) override;
    void draw() override;
    // The base design, the footprint grown by the ramus extend.
    bool designOnMesh(std::vector<Primitive<3, 3, float>>& overhangSoup, Part3D* part) override;
    // Layers sliced at slc_thick and grown by the ramus avoid; the part's box kept.
    void finishDesign(Part3D* part) override;
    // The base merge, the other's part boxes, and partBox grown to hold the other's.
    void mergeFrom(SprtPart_* other) override;
    bool addPivotAt(const Point<3, float>& point, const Point<3, float>& normal) override;
    bool addPivotsAlong(std::vector<OutlinePoint>& line) override;
    SprtBatch_* newBatch() override;
    // Footprint hull, grid step, cells and column tops, obstacle rows, nodes.
    void buildGrid() override;
    // A pivot that ends at a node is never blocked.
    bool blockedAt(const SprtPivot_* pivot, const std::map<int, LayerBoxes>& layerBoxes) const override;
    // The live pivots' twigs, the branches of their chains and the trunks that stand.
    void carryingMembers(std::vector<CarryingMember>& out) const override;

    // The footprint replaced by the convex hull of its outer loops.
    void hullFootprint();
    // Snapped, bases found, attached and grown at once, built; false when no pivot remains.
    bool addHandRegion(std::vector<SprtPivot_*>& pivots);
    // Pivots bound to their nodes, chains rescaled, the branch mesh rebuilt.
    void refreshTrees();
    // Every branch judged as drawn, with its final widths, against the part's own layers; one
    // that cuts the part is unlinked, its chain ending above it (and standing there or going).
    void cutBlockedBranches();
    // A trunk under every chain end above level 0, split into feet; one work item per foot,
    // joined in foot order. Feet that cannot stand are left out (standingFeet).
    void appendStumps(Mesh3D out[3]);
    // One foot's trunk down to its base into soup; kind := the output mesh it belongs to.
    void appendStump(const StumpFoot& foot, const Point<3, float>& base, TriangleSoup& soup, int& kind) const;
    // The feet of the chain ends that can stand, with their bases: on the platform, or on the
    // part's upper surface when hanging supports are allowed, their trunks clear of the part.
    // deadEnds := the chain ends above level 0 left without any (one work item per foot).
    void standingFeet(std::vector<StumpFoot>& feet, std::vector<Point<3, float>>& bases,
                      TreeNodeSet* deadEnds) const;
    // The base under a foot: the highest surface under its section; false when the trunk down to
    // it would run through the part or stand on it while hanging supports are not allowed.
    bool footBase(const StumpFoot& foot, const SprtFaceGrid& ground, Point<3, float>& base) const;
    // Pivots whose chain ends at a dead end are removed, the trees refreshed.
    void dropDeadChains(const TreeNodeSet& deadEnds);

private:
    // Every tree region: free regions first, then the batches' in order.
    template <typename Fn>
    void forEachTreeRegion(Fn&& fn);
    template <typename Fn>
    void forEachTreeRegion(Fn&& fn) const;
};

class TreeSprt3D : public SprtFamily_<TreeSprt3D, SprtTreePart, TreedParam>
{
public:
    static TreedParam& treedParam() { return ownParam(); }

    // False, nothing changed, for a set of another type.
    bool setSupportParam(Parameter* set) override;
};

} // namespace bvk
// One foot of width w, or, when w reaches 1.4 foot sizes, n x n feet of width w / n.
void gf_splitFoot(std::vector<bvk::StumpFoot>& feet, const bvk::Point<3, float>& centre, float width, float footSize);
