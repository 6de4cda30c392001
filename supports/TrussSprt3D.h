#pragma once

// The truss family: a lattice of thin diagonal rib walls under the overhangs, support points
// joined to its nodes by tapered link columns, and the lowest nodes that carry ribs joined down
// to the platform or the part.
//
// Linking is deterministic: candidates are searched on the workers, but links are committed on
// the calling thread in batch, region and pivot order, so which pivots a full node accepted
// never depends on which worker ran first.

#include "params/TrussParam.h"
#include "supports/SprtFamily_.h"
#include "supports/SprtTrussGrid.h"

#include <functional>
#include <vector>

namespace bvk {

class SprtFaceGrid;

class SprtTrussPivot : public SprtPivot_, public SprtTrussSize_
{
public:
    TrussNode* link = nullptr; // the lattice node the column ends at; not owning
    // The base found on the part or the platform before linking, so that a relink starts from
    // it and not from an earlier node.
    Point<3, float> ground;
    bool groundKnown = false;

    ~SprtTrussPivot() override;
    // The base clear, and no link.
    void clear() override;
    void makeColumnSoup(TriangleSoup& soup) override;
    // The column into a lattice node (base on a node above the platform).
    void appendLinkedColumn(TriangleSoup& soup, float thick);

    static SprtPivot_* make(const OutlinePoint& seed);
    // The pivot's link search starts from its ground base.
    void restoreGround();
};

class SprtTrussRegion : public SprtRegion_
{
public:
    SprtTrussRegion() { flags = SprtPivot_::kGrid; }
    // Flags, and mesh 2 until collected.
    void setFlags(uint8_t value) override;
    // Mesh 1 for link columns thicker than 0.001, else 2.
    void collect(Mesh3D out[3], const Primitive<3, 2, float>& box) override;

    // Short pivots on the part cleared, the others' candidates searched (reads the grid only).
    void searchLinks(const SprtTrussGrid& grid, std::vector<TrussCandidates>& out);
    // The searched candidates committed in pivot order; unlinked pivots stand on the platform,
    // hang where allowed or are dropped.
    void commitLinks(SprtTrussGrid& grid, std::vector<TrussCandidates>& found);
    // Both at once (hand regions).
    void linkPivots(SprtTrussGrid& grid);
};

class SprtTrussBatch : public SprtBatch_
{
public:
    void buildInner() override;
    void buildOutline() override;
};

class SprtTrussPart : public SprtPart_
{
public:
    SprtTrussGrid grid;
    // The part's own layers (not grown by the avoid distance): what plain, link and end-node
    // columns are judged against, so that none runs through the part.
    std::map<int, LayerBoxes> partBoxes;

    ~SprtTrussPart() override;
    void clear() override;
    // Walls of no thickness join the tops; a tip is half the cone's width across.
    float columnHalfWidth() const override;
    // Lattice, pivots linked, blocked pivots removed, columns and walls built.
    void rebuild(SynchMP* progress = nullptr) override;
    // Links recounted (hand regions too), liveness, walls, columns rebuilt with the link
    // thickness outside Analyse, walls and end-node columns.
    void collectGeometry(Mesh3D out[3], const Primitive<3, 2, float>& box) override;
    void draw() override;
    bool designOnMesh(std::vector<Primitive<3, 3, float>>& overhangSoup, Part3D* part) override;
    void finishDesign(Part3D* part) override;
    // The base merge, and the other's part boxes: shared supports keep out of every part.
    void mergeFrom(SprtPart_* other) override;
    bool addPivotAt(const Point<3, float>& point, const Point<3, float>& normal) override;
    bool addPivotsAlong(std::vector<OutlinePoint>& line) override;
    SprtBatch_* newBatch() override;
    // Every cell reaches the highest batch top.
    void sampleGridHeights(SprtGrid_* grid, std::vector<SprtGrid_::Cell>& cells) override;
    void buildGrid() override;
    // A pivot linked to the lattice is never blocked.
    bool blockedAt(const SprtPivot_* pivot, const std::map<int, LayerBoxes>& layerBoxes) const override;

    // Every batch's pivots linked: candidates on the workers, one item per batch, then links
    // committed in batch, region and pivot order; then the free regions in order.
    void linkAllPivots();
    // Snapped, bases found, linked and built; false when no pivot remains.
    bool addHandRegion(std::vector<SprtPivot_*>& pivots);
    // A column from every end node down to a lower node, the platform or the part, one work
    // item per node, joined in node order.
    void appendEndColumns(Mesh3D out[3], const std::vector<TrussNode*>& endNodes);
    // One end node's column into soup; ground holds every face of the part.
    void appendEndColumn(TriangleSoup& soup, TrussNode& node, const SprtFaceGrid& ground);
    // With hanging supports off, the lattice's test for a column straight down from a point:
    // its base (gf_findBase, radius ribRun) on the platform and its section clear of the part.
    // Empty with hanging supports on: the lattice may rest on the part. With endClear, also the
    // test of a point at a member's lower end: the part's surface under it (a half wall
    // thickness about it) lies more than the members' clearance below.
    std::function<bool(const Point<3, float>&)> groundTest(
        std::function<bool(const Point<3, float>&)>* endClear = nullptr) const;
    // Pivots linked to a node the grounding left floating are removed (hanging supports off).
    void dropFloatingLinks();
};

class TrussSprt3D : public SprtFamily_<TrussSprt3D, SprtTrussPart, TrussParam>
{
public:
    static TrussParam& trussParam() { return ownParam(); }

    // False, nothing changed, for a set of another type.
    bool setSupportParam(Parameter* set) override;
};

} // namespace bvk
