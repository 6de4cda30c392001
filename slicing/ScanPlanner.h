#pragma once

// The scan-path planner of one part in one layer: regions, borders and contour paths of the
// part's contour set, kept as tagged working paths and turned into the layer's path records.
//
// One planner per layer callback, on the stack of the worker that plans the layer; it installs
// its own random source for that thread while it lives, seeded by the run seed and the layer,
// so a layer plans the same whichever worker takes it.

#include "foundation/TextHelpers.h"
#include "geometry/Contour.h"
#include "geometry/RingList2D.h"
#include "params/ProcessParam.h"
#include "slicing/Hatching.h"
#include "slicing/ScanFieldSplitter.h"
#include "slicing/ScanSortKey.h"
#include "slicing/SliceLayer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <list>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace bvk {

class Part3D;

// Line kinds carried in a scan tag.
enum ScanLineKind : uint8_t { ScanKindHatch = 0, ScanKindOuter = 6, ScanKindInner = 10 };

// A contour or polyline path waiting for assembly; closed contours repeat their first point.
struct PlannedContour {
    uint64_t tag = 0;
    Primitive<2, 2, int> box;
    std::vector<Point<2, int>> points;
};

// A chain of hatch vectors waiting for assembly; each segment runs from (x0, y0) to (x1, y1).
struct HatchGroup {
    uint64_t tag = 0;
    Primitive<2, 2, int> box;
    std::vector<Primitive<2, 2, int>> segments;
};

// A point of a working path with the marks that piece cutting reads and clears.
struct ScanPathPoint {
    int32_t x = 0;
    int32_t y = 0;
    uint8_t keepNext = 1;  // the point and the edge leaving it are still available
    uint8_t keepPrev = 1;  // the edge entering the point is still available
    uint8_t free = 1;      // not consumed by a piece
    uint8_t startable = 1; // a piece may start here
    uint8_t skinHits = 0;
    uint8_t cut = 0;       // a piece boundary
};

// The source points just outside a piece; an absent one lies beyond the coordinate limit.
struct PieceEnds {
    Point<2, int> before{Primitive<2, 2, int>::kEmptyMin, Primitive<2, 2, int>::kEmptyMin};
    Point<2, int> after{Primitive<2, 2, int>::kEmptyMin, Primitive<2, 2, int>::kEmptyMin};

    static bool isNone(const Point<2, int>& p) { return p.x > Primitive<2, 2, int>::kLimit; }
};

struct ScanPiece {
    Polyline<2, int> line;
    PieceEnds ends;
};

// The marked working polyline that skin splitting and the field splitter cut into pieces.
struct ScanPath {
    Primitive<2, 2, int> box;
    std::vector<ScanPathPoint> points;
    uint64_t count = 0;
    uint8_t kind = kPolylineUnset;

    // Copies box, kind and points; a closed source needs 3 points, any other 2, else the path
    // stays empty. An open source gets open-line marks on its ends.
    void fromPolyline(const Polyline<2, int>& source);
    void reset();
    void markOpenEnds();
    // Cuts the path at its cut marks; open pieces are extended by overlap at both ends. True
    // when out grew.
    bool cutPieces(std::list<ScanPiece>& out, int overlap);
};

// Fewer than 3 points: false. Otherwise a last point within 4 um of the first becomes the
// first, else the first is appended.
inline bool gf_closeRing(std::vector<Point<2, int>>& points) { return gf_closePointRing(points); }
// Both ends of an open piece reach toward its PieceEnds by at most overlap: straight on when the
// new point keeps the end edge's line (within 3 um), else as an extra point.
void gf_extendPieceEnds(ScanPiece& piece, int overlap);
// out := the point at `distance` from end toward `toward`; false when the two coincide.
bool gf_extendToward(Point<2, int>& out, const Point<2, int>& end, const Point<2, int>& toward, int distance);
// True when point lies within tolerance of the line through a and b (of a when they coincide).
bool gf_nearLine(const Point<2, int>& point, const Point<2, int>& a, const Point<2, int>& b, int tolerance);
// out := the closed polyline's points starting at index start; with minSeam2 > 0 a closing edge
// longer than its root gets a new first point 20 % to 80 % along it. False (out untouched) for
// an open polyline or fewer than 3 points.
bool gf_rotateRing(std::vector<Point<2, int>>& out, const Polyline<2, int>& polyline, size_t start, int64_t minSeam2);
// core := region inset by thickness without its parts narrower than about 2 x width; when the
// core has anything, region := region minus core (the outer band).
void gf_splitInfill(Contour<2, int>& region, Contour<2, int>& core, int thickness, int width);
// Clips the open lines to the platform; when one was emptied, unusable lines are removed.
void gf_clipLinesToPlatform(Contour<2, int>& contour);

class ScanPlanner;

// What a region hands to hatching (and a fast island to polygon hatching).
struct HatchRequest {
    int code = 0;
    int passes = 1;
    bool thinWalls = false;
    bool polygon = false; // a fast island hatched on its own
    float angle = 0.f;    // the plan's hatch angle of the layer, radians
};

// What path ordering reads of the platform and the slice settings.
struct PathOrderOptions {
    SweepOrder sweep;              // platform "pvxy" and "order"
    int8_t scanSort = 0;           // slice setting "scan_sort"; bit value 4 sorts hatch groups by position
    Primitive<2, 2, int> platform; // the platform rectangle in micrometres; empty: no blocks
};

// Everything a planner reads beyond the part and its plan; the job copies it once when it
// starts, so workers never read settings records.
struct ScanPlanOptions {
    int8_t destAppl = 0;     // application scenario; 3 enables the layer range
    int32_t rangeFirst = 1;  // scan layer range
    int32_t rangeLast = 1;
    bool windSort = false;   // slice setting "wind_sort"
    bool exclip = false;     // platform: clip support lines to the platform
    int8_t galva = 1;        // platform: laser slots per field
    bool pvxy = false;       // platform: gas flow along y, the forbidden hatch band lies around 90 degrees
    uint32_t seed = 0;       // run seed of the per-layer random sources
    PathOrderOptions pathOrder;
    ScanFieldPlatform fields; // what field splitting reads of the platform
    // Reads a part's contour of another layer; default: the current job folder's layer files.
    std::function<bool(Contour<2, int>& out, uint16_t partId, int layer)> readLayer;
    // Hatching of a region; nothing is added unless set (fromSettings sets ScanPlanner::hatchWithCells).
    std::function<void(ScanPlanner& planner, Contour<2, int>& region, const ScanPlan& plan, const HatchRequest& request)>
        hatch;
    // Receives the run's warnings (a plan that cannot be hatched, once per plan); may be called
    // from any worker.
    std::function<void(const std::string& text)> notice;
    // Region codes whose plan was already reported; shared by every copy of one run's options.
    std::shared_ptr<std::atomic<uint32_t>> reported = std::make_shared<std::atomic<uint32_t>>(0u);

    // From the settings records and the current platform (GUI thread).
    static ScanPlanOptions fromSettings();
};

class ScanPlanner {
public:
    using ContourGroups = std::map<uint64_t, std::list<PlannedContour>>;
    using LooseContours = std::list<std::pair<uint64_t, PlannedContour>>;
    using HatchGroups = std::map<uint64_t, std::list<HatchGroup>>;
    // The part of an id and its slice plan for this run; nulls skip the part.
    using PartPlanLookup = std::function<std::pair<const Part3D*, const ProcessParam*>(uint16_t partId)>;

    // Plans one layer: a fresh planner, then every part of contours in ascending id; the
    // contours are moved out and the records appended to out. unionOutline goes to beginLayer.
    static void planLayer(int layer, std::map<uint16_t, Contour<2, int>>& contours, const PartPlanLookup& lookup,
                          const ScanPlanOptions& options, std::list<LayerScanPath>& out,
                          const Contour<2, int>* unionOutline = nullptr);

    explicit ScanPlanner(const ScanPlanOptions& options = ScanPlanOptions());
    ~ScanPlanner();
    ScanPlanner(const ScanPlanner&) = delete;
    ScanPlanner& operator=(const ScanPlanner&) = delete;

    const Part3D* part = nullptr;
    const ProcessParam* params = nullptr;
    int32_t layer = 1;
    int16_t islandCounter = 0;
    int8_t partField = 0;
    bool fillMode = false;
    Contour<2, int> contour;
    ContourGroups contourGroups;
    LooseContours looseContours;
    HatchGroups hatchGroups;
    std::vector<Primitive<2, 2, int>> islandBoxes;
    ScanFieldSplitter splitter;

    // Starts a layer: reseeds the layer's random source. splitFlags and the outline union are
    // for the field splitter.
    void beginLayer(int layer, int splitFlags, const Contour<2, int>* unionOutline);
    // Moves the contour in (the caller's copy ends empty); false without part, plan or content.
    bool prepare(const Part3D* part, Contour<2, int>& contour, const ProcessParam* params);
    // Plans the part and appends its records to out.
    void planPart(std::list<LayerScanPath>& out);
    // The part's field (partField) or the cuts its paths are split at.
    void prepareFields();

    bool isSupportLayer() const;
    // 0 no skin, 1 a partial skin into skin, 2 the whole layer.
    int detectSkin(Contour<2, int>& skin, const SkinPlan& plan, bool up);
    // Cuts the outline into stretches along the skins and between them (each planned as its
    // region's contour), cuts the skins out of the part region and trims them to the outline.
    void splitBySkins(Contour<2, int>& up, Contour<2, int>& down);
    void planRegion(Contour<2, int>& region, int code, const ScanPlan& plan, bool thinWalls);
    void planBorders(Contour<2, int>& region, int code, const MaskPlan& mask, int passes);

    // Contour paths. addContours leaves the contour's line list empty.
    void addContours(Contour<2, int>& source, int region, int randomStart, bool shiftSeam, bool asHatch);
    void addOpenLines(Contour<2, int>& source, int region, bool asHatch);
    void addLine(const Polyline<2, int>& polyline, int region, int island, int randomStart, bool shiftSeam,
                 bool asHatch);
    // The points are moved out.
    void addPath(std::vector<Point<2, int>>& points, const Primitive<2, 2, int>& box, int region, int lineFlags,
                 int island);
    uint16_t islandOf(const Primitive<2, 2, int>& box, int region) const;
    int8_t fieldOfBox(const Primitive<2, 2, int>& box) const;
    // The field step of hatching: sets := the rings cut into one ring set per field cell when
    // the box needs a cut and the plan cuts hatching at fields; false (sets empty) otherwise.
    bool fieldRingSets(std::list<Paths64>& sets, const Paths64& rings, const Primitive<2, 2, int>& box,
                       const ScanPlan& plan) const;

    // (groupKey, tag): groupKey is the tag with island 0.
    std::pair<uint64_t, uint64_t> makeTag(int field, int region, int lineFlags, int island) const;

    // Path order (PathOrder.cpp): every contour group and hatch-group list in scan order; then,
    // with more than one laser per field, every group re-tagged with a laser slot and both maps
    // keyed by full tags.
    void orderGroups();
    void balanceSlots();

    // Record assembly: hatch records, then grouped contours, then loose contours.
    void emitRecords(std::list<LayerScanPath>& out);
    // Tells the notice, per laser, how far the given records' marks reach beyond their field.
    void reportBeyondReach(std::list<LayerScanPath>::const_iterator from,
                           std::list<LayerScanPath>::const_iterator to) const;
    // Appends every group to the record of its tag among records (made when missing).
    void appendHatchGroups(std::list<LayerScanPath>& records, std::list<HatchGroup>& groups,
                           const ProcessParam* plan);
    static void appendContour(LayerScanPath& record, const PlannedContour& contour, const ProcessParam* plan);
    static int repeatCount(uint64_t tag, const ProcessParam* plan);

    // Hatching. The real hatching behind the seam: thin walls, then every polygon passes times.
    static void hatchWithCells(ScanPlanner& planner, Contour<2, int>& region, const ScanPlan& plan,
                               const HatchRequest& request);
    void hatchPolygon(const Polygon<2, int>& polygon, int code, const ScanPlan& plan, int pass);
    void hatchRings(const Paths64& rings, const Primitive<2, 2, int>& box, int code, const ScanPlan& plan, int island,
                    int pass);
    void makeCells(std::vector<HatchCell>& out, const Paths64& rings, const ScanPlan& plan, float angle);
    bool hatchCell(const HatchCell& cell, HatchChains& out, ScanLines2D& lines, const ScanPlan& plan) const;
    // The chain becomes hatch groups of split + 1 vectors (one group when split is 0).
    void addHatchGroup(const HatchSegments& segments, int field, int code, int island, int split);
    const ScanPlanOptions& options() const { return m_options; }

    // Layers a frequency byte selects: 0 all, 1 even, 2 odd, anything else all.
    static bool freqSelects(int freq, int layer);

private:
    void hatchRegion(Contour<2, int>& region, const ScanPlan& plan, const HatchRequest& request);
    static float drawUnit(void* context);

    ScanPlanOptions m_options;
    std::mt19937 m_random;
    RandomUnitScope m_randomScope;
};

} // namespace bvk
