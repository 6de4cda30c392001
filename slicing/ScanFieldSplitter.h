#pragma once

// Scan fields of a multi-laser platform: the job's field cuts, their balancing over the parts'
// cross-section, and the per-layer splitter that cuts a part's hatch regions into field cells
// and its contour paths at the cuts.
//
// Workers never read the platform model: the planning options carry a copy of what the
// splitter needs (ScanFieldPlatform), taken on the GUI thread when the run starts.

#include "external/ClipPath64.h"
#include "geometry/Contour.h"
#include "geometry/Point.h"
#include "geometry/Primitive.h"

#include <cstdint>
#include <list>
#include <utility>
#include <vector>

struct ScrapSection;
struct LayerScanPoint;

namespace bvk {

struct ScanPathPoint;
struct ScanPiece;

// What field splitting reads of the platform.
struct ScanFieldPlatform {
    int32_t numX = 1;
    int32_t numY = 1;
    bool single = true;
    float scrap = 0.f;                 // mm a balanced cut may move
    int8_t destAppl = 0;               // application scenario (six-laser shoe moulds need 3)
    Primitive<2, 2, int> box;          // platform rectangle, um (each corner truncated)
    Primitive<2, 2, float> boxMm;      // the same in millimetres
    std::vector<Primitive<2, 2, float>> borderLines; // mm, (x0, y0) - (x1, y1)
    std::vector<std::pair<int, Primitive<2, 2, int>>> fields; // ascending id, rectangle in um
    int32_t scope = 0; // side of the square a field's lasers reach, centred on the field, um; 0 unset

    // |numX| + |numY| > 2 in 64 bits.
    bool hasSeveralFields() const;
    bool isMultiPlate(bool force) const { return hasSeveralFields() && (single || force); }
    // From Bench3D and its parameters (GUI thread).
    static ScanFieldPlatform fromPlatform();
    // What the lasers of field id reach: the scope square, or without a scope the field's
    // rectangle grown by overlap (the planned overlap of neighbouring cells); empty for no field.
    Primitive<2, 2, int> reachOf(int id, int32_t overlap) const;
};

// How far (um, along x or y) the furthest end of a mark of the path lies outside reach; 0 inside.
int64_t gf_beyondReach(const std::vector<LayerScanPoint>& points, const Primitive<2, 2, int>& reach);

// The job's field cuts (um): written by the scan-planning stage before its workers start,
// only read by them afterwards.
extern std::vector<int32_t> g_jobCutsX;
extern std::vector<int32_t> g_jobCutsY;

// On a multi-field platform, the job cuts := the platform's border lines (horizontal ones give
// y cuts, every other one an x cut); otherwise they stay untouched.
void gf_initJobCuts(const ScanFieldPlatform& platform);
// On a multi-field platform, balances the job cuts over outline; false when nothing moved.
bool gf_balanceJobCuts(const ScanFieldPlatform& platform, const Contour<2, int>& outline);
// Moves every cut, at most platform.scrap mm, so that the fields between successive cuts hold
// about the same number of the outline's 0.5 mm cells. False for an empty outline or a range
// below 0.5 mm.
bool gf_balanceCuts(std::vector<int32_t>& xs, std::vector<int32_t>& ys, const Contour<2, int>& outline,
                    const ScanFieldPlatform& platform);

// Points are (across, along) in the wave functions.
// Appends a wave piece from p of across offset a and along length b; returns its end point.
Point64 gf_appendWavePiece(Path64& out, int shape, const Point64& p, int64_t a, int64_t b, int phase);
// The stitch line along a cut at c from `from` to `to`; index 0 takes sizeX, 1 sizeY.
void gf_cutLine(Path64& out, const ScrapSection& s, int64_t c, int64_t from, int64_t to, int index);
// n lines side by side -> n - 1 counter-clockwise stripes; along is y (alongY) or x.
void gf_joinStripes(Paths64& out, const std::vector<Path64>& lines, bool alongY);
bool gf_isSmallForFields(const Primitive<2, 2, int>& box, const ScrapSection& s);
bool gf_isSixLaserShoeMode(const ScrapSection& s, const ScanFieldPlatform& platform);

// One per layer planner.
class ScanFieldSplitter {
public:
    explicit ScanFieldSplitter(const ScanFieldPlatform* platform = nullptr);
    ScanFieldSplitter(const ScanFieldSplitter&) = delete;
    ScanFieldSplitter& operator=(const ScanFieldSplitter&) = delete;

    std::vector<Path64> cells;
    std::vector<int32_t> cutsX;
    std::vector<int32_t> altCutsX;
    const std::vector<int32_t>* activeX = &cutsX;
    std::vector<int32_t> cutsY;
    std::vector<int32_t> altCutsY;
    const std::vector<int32_t>* activeY = &cutsY;
    bool cutEnabled = false;
    const ScrapSection* params = nullptr;
    const ScanFieldPlatform* bench = nullptr;

    // outline: the layer's part union when cuts are balanced per layer, else null.
    void beginLayer(const Contour<2, int>* outline);
    void prepareCells(const ScrapSection* params, const Primitive<2, 2, int>& box);
    void decideCutting(const Primitive<2, 2, int>& box, bool force);
    void swingCuts(bool up);
    // The first field (ascending id) whose rectangle holds p, edges included; 0 for none.
    int fieldAt(const Point<2, int>& p) const;
    int fieldAtCentre(const Primitive<2, 2, int>& box) const;
    // One entry per cell holding the part of region inside it; empty entries removed.
    void clipToCells(std::list<Paths64>& out, const Paths64& region) const;
    bool crossesCuts(const Primitive<2, 2, int>& box) const;
    bool needsCut(const Primitive<2, 2, int>& box) const;
    void useAltCuts(bool alt);
    // Inserts the crossing points and cuts the contour there (extended by pylap with extend).
    bool splitContour(std::list<ScanPiece>& out, const Polyline<2, int>& line, bool extend) const;
    bool insertCutPoints(std::vector<ScanPathPoint>& points, bool closed, const Polyline<2, int>& line) const;
    void stripesAcrossX(Paths64& out, const Primitive<2, 2, int>& box) const;
    void stripesAcrossY(Paths64& out, const Primitive<2, 2, int>& box) const;
    bool sixLaserShoeMode() const;

private:
    bool crossesX(const Primitive<2, 2, int>& box) const;
    bool crossesY(const Primitive<2, 2, int>& box) const;
    bool multiField() const { return bench && bench->hasSeveralFields(); }
};

} // namespace bvk
