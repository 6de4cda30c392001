#pragma once

// The net family: support points on a grid and along the outlines like sticks, but neighbouring
// points are joined by flat lattice walls (supports/NetWalls.h) instead of columns of their own.
// The grid follows the support frame, which this family turns by the set's rot_angle. A pivot
// owns the walls to its +x and +y (or next) neighbours; only a pivot that no wall reaches gets a
// column of its own.

#include "params/NettyParam.h"
#include "supports/SprtFamily_.h"
#include "supports/SprtNetsBatch.h"

#include <map>
#include <vector>

namespace bvk {

class SprtNetsPivot : public SprtPivot_
{
public:
    // Not owned: 0 -x, 1 +x, 2 -y, 3 +y in the support frame; in a line 0 the previous and 1 the
    // next pivot.
    SprtNetsPivot* neighbours[4] = {nullptr, nullptr, nullptr, nullptr};
    bool ownColumn = true; // cleared when another pivot's wall ends here
    bool wasReset = false; // set by reset; suppresses the blade
    // The part's layers that walls and blades are judged against, owned by the support object;
    // null: not judged.
    const std::map<int, LayerBoxes>* obstacles = nullptr;

    SprtNetsPivot() = default;
    explicit SprtNetsPivot(const OutlinePoint& seed);
    ~SprtNetsPivot() override;

    // The base clear, then no neighbours.
    void clear() override;
    // Marks the pivot reset; only a grid pivot is cleared (true), any other stays (false).
    bool reset() override;
    // The highest surface under the cross samples; on the part, the floor straight below the top
    // when that lies lower (a slope).
    using SprtPivot_::findBase;
    void findBase(const SprtFaceGrid& ground) override;
    // The walls to neighbours 1 and 3 that stand alike (both on the platform or both on the
    // part); a plain web where a wall cannot stand. A wall that would cross the part is left out.
    void makeColumnSoup(TriangleSoup& soup) override;
    // The strip a wall or web to n fills meets the part (obstacles), other than where tips and
    // feet enter it.
    bool wallBlocked(const SprtNetsPivot& n) const;
    // The higher of the two feet lies below both cones: a wall or web to n has room to stand.
    bool roomForWall(const SprtNetsPivot& n) const;

    // A stand-alone column when no wall reaches the pivot and it is long enough.
    void buildOwnColumn(const float frame[16]);
    // A thin blade across the line to the first neighbour, appended to the column.
    void buildBlade(const float frame[16]);

    static SprtPivot_* make(const OutlinePoint& seed);
};

class SprtNetsRegion : public SprtRegion_
{
public:
    bool isLine = false; // a hand region of two or more pivots

    // Sheets (mesh 2) unless the set's wall thickness asks for shells (mesh 1).
    void setFlags(uint8_t kind) override;
    // Blades go only to the columns rebuildPivots builds itself.
    bool columnsApart() const override { return false; }
    // Walls first, then own columns, then blades when the set asks for them.
    void rebuildPivots(const float frame[16]) override;
    // Sheets as they are; shells thickened from the region's whole wall mesh, dropped whole when
    // they leave the box.
    void collect(Mesh3D out[3], const Primitive<3, 2, float>& box) override;
    void draw() override;

    // Lines chained in order; grid pivots to their nearest neighbour in each direction, the
    // pivots of scan lines last.
    void linkPivots();
    // Fills the empty directions of the pivot with the nearest region pivot within 1.1 spacing
    // whose direction cosine exceeds cosLimit, unless that pivot's opposite slot is taken.
    void linkNeighbours(SprtNetsPivot* pivot, float cosLimit);
};

class SprtNetsPart : public SprtPart_
{
public:
    std::map<int, LayerBoxes> layerBoxes; // rows of the part's layers, built by finishDesign

    ~SprtNetsPart() override;
    void clear() override;
    void rebuild(SynchMP* progress = nullptr) override;
    void growBatchBoxes() override {}
    // Walls of no thickness join the tops.
    float columnHalfWidth() const override { return 0.0f; }
    void finishDesign(Part3D* part) override;
    // The base merge, and the other's layer boxes: shared supports keep out of every part.
    void mergeFrom(SprtPart_* other) override;
    bool addPivotAt(const Point<3, float>& point, const Point<3, float>& normal) override;
    bool addPivotsAlong(std::vector<OutlinePoint>& path) override;
    SprtBatch_* newBatch() override;

    bool addHandRegion(std::vector<SprtPivot_*>& pivots);
    // Every pivot judges its walls and blade against this object's layer boxes.
    void shareObstacles();
};

class NetsSprt3D : public SprtFamily_<NetsSprt3D, SprtNetsPart, NettyParam>
{
public:
    // Refuses (false, current set unchanged) a set that is not a net set; otherwise the set is
    // copied and made current, the rib sizes and the frame angle follow it.
    bool setSupportParam(Parameter* set) override;
    static NettyParam& netsParam() { return ownParam(); }
    // The derived rib sizes from the family's set.
    static void updateRibSizes();
};

} // namespace bvk

// A region of the pivots that keep a base (flags given), linked; null when none remains.
bvk::SprtNetsRegion* gf_newNetsRegion(std::vector<bvk::SprtPivot_*>& pivots, uint8_t flags, const bvk::SprtFace* faces,
                                      const std::vector<int>& faceIds);
// The outline's points placed by the matrix, x and y only.
void gf_projectOutline(std::vector<bvk::Point<2, float>>& out, const std::vector<bvk::OutlinePoint>& outline,
                       const float matrix[16]);
// The current set when it is a net set, else the family's own set.
const bvk::NettyParam& gf_netsParam();
