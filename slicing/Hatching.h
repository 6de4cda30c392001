#pragma once

// Hatch vectors of one region: pattern cells, scan lines through each cell, and the chains the
// vectors are grouped into. The planner members that drive these live in Hatching.cpp.

#include "external/ClipPath64.h"
#include "geometry/Polygon.h"
#include "geometry/ScanLines2D.h"
#include "params/ScanPlan.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bvk {

using HatchSegments = std::vector<Primitive<2, 2, int>>;
// Chain number (from 1, in the order made) -> its vectors in scan order.
using HatchChains = std::map<int, HatchSegments>;

// The step an angle takes out of the forbidden gas-flow band, radians.
constexpr double kWindBandStep = 0.11693705988400001;

// A cell of the pattern grid before it meets the region.
struct PatternCell {
    Path64 polygon;
    float angle = 0.f;
    Primitive<2, 2, int> box;
};

// The unit that is hatched: the region's rings inside one cell.
struct HatchCell {
    Paths64 rings;
    float angle = 0.f;
    bool whole = false; // the region was not cut into cells
    uint8_t field = 0;
    Primitive<2, 2, int> box;
    Path64 pattern; // the pattern cell it was cut from; empty for a whole cell
};

// The chains of one hatched cell.
struct HatchRecord {
    Primitive<2, 2, int> box;
    uint8_t field = 0;
    HatchChains chains;
};

// Why a fill plan cannot be hatched (empty when it can): a spacing below 1, a wind band that
// forbids every direction, or a cell size of 0 with a cell pattern.
std::string gf_hatchPlanFault(const FillPlan& fill);

// The most pattern grid positions one region may walk: a tiny fill_size over a large region
// would otherwise make billions of cells.
constexpr int64_t kMaxPatternCells = 1000000;
// Grid positions the cell pattern of fill walks over box (0 for a pattern without cells);
// 64-bit, so a huge box under a cell size of 1 does not overflow.
int64_t gf_patternCellCount(const Primitive<2, 2, int>& box, const FillPlan& fill);

// half in radians; with pvxy the band lies around pi/2, else around 0 and pi.
bool gf_inWindBand(double angle, double half, bool pvxy);
// Steps the angle out of the band, wrapped into [0, pi); gives up after one turn of steps.
double gf_leaveWindBand(double angle, float windyDegrees, bool pvxy);

// The grid origin of a pattern at theta over box: every box point lies at non-negative
// coordinates along theta and theta + 90 degrees from it.
Point<2, int> gf_patternOrigin(double theta, const Primitive<2, 2, int>& box);
// Chessboard squares of side size over box; neighbours differ by 90 degrees.
void gf_chessCells(std::vector<PatternCell>& out, const Primitive<2, 2, int>& box, int size, double angle);
// Hexagons of circumradius size, each cut into three rhombi from phase (0 or 1) on.
void gf_hexRhombCells(std::vector<PatternCell>& out, const Primitive<2, 2, int>& box, int size, double angle,
                      int phase);
// Octagons of side size and the squares between them, cut into quadrilaterals.
void gf_octagonCells(std::vector<PatternCell>& out, const Primitive<2, 2, int>& box, int size, double angle);
// Stripes of width size; false (nothing built) when their hatch direction lies in the wind band.
bool gf_stripeCells(std::vector<PatternCell>& out, const Primitive<2, 2, int>& box, const FillPlan& fill,
                    double angle, bool pvxy);
// Every cell grows outward by grow (mitred); a cell that vanishes is dropped.
void gf_growCells(std::vector<PatternCell>& cells, int grow);
// Appends the region's rings inside the cell as one hatch cell; nothing when they miss it.
void gf_clipCell(std::vector<HatchCell>& out, const PatternCell& cell, const Paths64& rings, uint8_t field);

// The phase that centres lines of spacing dist (lines' angle already set) across a pattern cell
// (chessboard square, hexagon rhombus, octagon piece), so that each side running along the lines
// lies at most half the laid step plus 5 um (2 um in a cell with a corner sharper than 75
// degrees) from the nearest line: the neighbours' vectors end on those sides, and a phase fixed
// to the origin could leave almost a whole spacing bare beside them.
int gf_cellLinePhase(const ScanLines2D& lines, const Path64& cell, int dist);

// Every line's vectors alternate direction line by line, all in one chain (number 1); lines
// ends empty.
void gf_zigzagAll(HatchChains& out, ScanSegmentMap& lines);
// Chains vectors of neighbouring lines whose ends lie closer than limit; lines ends empty.
void gf_chainByProximity(HatchChains& out, ScanSegmentMap& lines, int64_t limit);
// Runs of at least three short neighbouring vectors (shorter than dist x stub, and than dist +
// 20 um, so that the line covers them) become centre polylines through their midpoints; the
// inner vectors of a run leave the chain, every other vector stays.
void gf_stubLines(std::vector<std::vector<Point<2, int>>>& out, HatchSegments& chain, int dist, float stub);
// When a touches b (ends within 10 um, or a's nearer end within 10 um of b), b grows to span
// both, keeping its direction; true then.
bool gf_mergeCollinear(const Primitive<2, 2, int>& a, Primitive<2, 2, int>& b);
// Stripe ends shorter than strip are absorbed by a touching vector of a later or earlier chain.
void gf_mergeShortVectors(std::vector<HatchRecord>& records, int strip);
// Sizes of the groups a chain of count vectors is cut into: split + 1 each, the rest last.
std::vector<size_t> gf_hatchGroupSizes(size_t count, int split);

} // namespace bvk
