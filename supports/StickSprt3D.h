#pragma once

// The stick family: every support point gets its own column straight down to the platform or,
// where hanging is allowed, to the part below. Round columns are copied from four templates made
// once per parameter change; with two edges the columns become flat plates, and in adjoining
// mode the outline pivots of a line are joined into one web of plates.

#include "params/RebarParam.h"
#include "supports/SprtFamily_.h"

#include <map>
#include <vector>

namespace bvk {

// The column pieces in millimetres, axis on z through (0, 0). Rebuilt only by setSupportParam
// on the GUI thread; the workers read them without locks.
struct StickTemplates {
    TriangleSoup tipCone;  // wide end at -height, capped narrow end at +extend
    TriangleSoup footCone; // capped narrow end at -extend, wide end at +height
    TriangleSoup body;     // prism from -0.5 to 0.5 without caps
    TriangleSoup footCap;  // at z 0, facing down
    // Heights of the cones' open wide ends as built: a column moves each end onto the body's
    // end exactly, so that the pieces share their rings and the column closes.
    float tipWideZ = 0.0f;
    float footWideZ = 0.0f;
};

class SprtStickPivot : public SprtPivot_
{
public:
    void makeColumnSoup(TriangleSoup& soup) override;
    // The templates scaled and moved onto the pivot: body, then tip cone, then foot.
    void appendRoundColumn(TriangleSoup& soup) const;
    // A flat plate in the vertical plane through the pivot along x (axis 0) or y (axis 1).
    void appendBlade(TriangleSoup& soup, int axis) const;

    static SprtPivot_* make(const OutlinePoint& seed);
};

class SprtStickRegion : public SprtRegion_
{
public:
    // Cleared, then one pivot per (top, base) entry; each pivot but the last carries the web to
    // its successor as its column.
    void buildAdjoined(const std::vector<PivotEnds>& ends, const float frame[16]);
};

class SprtStickBatch : public SprtBatch_
{
public:
    void buildInner() override;
    void buildOutline() override;

    void addGridRegion(std::vector<SprtPivot_*>& pivots, uint8_t kind);

private:
    // The region of one outline line, or null; only reads the batch, so lines may run at once.
    SprtRegion_* outlineRegion(std::vector<OutlinePoint>& line, const SprtFaceGrid& ground, bool adjoin) const;
};

class SprtStickPart : public SprtPart_
{
public:
    std::map<int, LayerBoxes> layerBoxes; // obstacle data of the pivots, built by finishDesign

    ~SprtStickPart() override;
    void clear() override;
    void rebuild(SynchMP* progress = nullptr) override;
    void finishDesign(Part3D* part) override;
    // The base merge, and the other's layer boxes: shared supports keep out of every part.
    void mergeFrom(SprtPart_* other) override;
    bool addPivotAt(const Point<3, float>& point, const Point<3, float>& normal) override;
    bool addPivotsAlong(std::vector<OutlinePoint>& line) override;
    // A pivot too short for a column (on the part, under 1 mm or under the cone) carries nothing.
    bool pivotCarries(const SprtPivot_& pivot) const override { return pivot.flags != 0 && !pivot.column.faces.empty(); }
    SprtBatch_* newBatch() override;
    // A column on the part needs 1 mm, and room for both cones (one in the line shape).
    float shortestOnPart() const override;

    bool addHandRegion(std::vector<SprtPivot_*>& pivots);
};

class StickSprt3D : public SprtFamily_<StickSprt3D, SprtStickPart, StickParam>
{
public:
    // A set of another type leaves the defaults; always true.
    bool setSupportParam(Parameter* set) override;
    static StickParam& stickParam() { return ownParam(); }
};

} // namespace bvk

const bvk::StickTemplates& gf_stickTemplates();
// The templates from the current set; nothing with two edges (the previous ones stay).
void gf_buildStickTemplates();
// Line shape: two edges. Adjoining-line mode: line shape with adjoin set.
bool gf_stickLineShape();
bool gf_stickAdjoinMode();

// One flat plate joining neighbour pivots a (the later one) and b in their vertical plane.
void gf_appendStickWeb(bvk::TriangleSoup& soup, const bvk::SprtPivot_& a, const bvk::SprtPivot_& b);
