#pragma once

// The lattice under truss supports: a three-dimensional checkerboard of nodes over a full base
// level, each node carrying four ribs (diagonal band plus a post on each of its two columns)
// down to its neighbours one cell aside and one level lower. Ribs that meet the part are
// removed; pivots link to nodes; the ribs needed under linked nodes become live and are meshed
// into zero-thickness walls.

#include "supports/SprtGrid_.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace bvk {

class TrussParam;

// The truss sizes of the last truss set applied; written only by the truss family's
// setSupportParam (assign), on the GUI thread while no design runs.
class SprtTrussSize_ : public virtual SprtRootData_
{
public:
    static float tanAngle;  // tan of the rib angle from the vertical
    static float cellSize;  // mm
    static float levelStep; // height of one lattice level, mm
    static float ribRise;   // vertical leg of a band's end cut, mm
    static float ribRun;    // horizontal leg of a band's end cut, mm

    static void assign(const TrussParam& set);
};

// Sides in order -x, +x, -y, +y.
enum TrussSide : int { kSideMinusX = 0, kSidePlusX = 1, kSideMinusY = 2, kSidePlusY = 3 };

struct TrussRib {
    // Direction code bits: axis, then toward lower / higher index one level down or up.
    static constexpr uint8_t kAxisX = 0x01;
    static constexpr uint8_t kAxisY = 0x02;
    static constexpr uint8_t kLowerDown = 0x04;
    static constexpr uint8_t kHigherDown = 0x08;
    static constexpr uint8_t kLowerUp = 0x10;
    static constexpr uint8_t kHigherUp = 0x20;

    uint8_t dir = 0;
    uint8_t spread = 0;
    uint8_t band = 1;
    uint8_t lowPost = 1;
    uint8_t highPost = 1;
    uint8_t live = 0;

    bool towardHigher() const { return (dir & kHigherDown) != 0; }
    bool hasParts() const { return band || lowPost || highPost; }
    // The post on the column of the rib's upper node, and on the lower node's column.
    uint8_t& upperPost() { return towardHigher() ? lowPost : highPost; }
    uint8_t& lowerPost() { return towardHigher() ? highPost : lowPost; }
    uint8_t upperPost() const { return towardHigher() ? lowPost : highPost; }
    uint8_t lowerPost() const { return towardHigher() ? highPost : lowPost; }
    bool leavesDown() const { return live && (band || upperPost()); }
    bool arrivesBelow() const { return live && (band || lowerPost()); }
    bool isFull() const { return live && band && lowPost && highPost; }
};

struct TrussNode {
    int16_t i = 0;
    int16_t j = 0;
    int16_t level = 0;
    TrussRib ribs[4];
    // Set by SprtTrussGrid::groundNodes: nothing under the node reaches the platform.
    uint8_t floating = 0;
    // Raised by link searches on several threads.
    std::atomic<int32_t> linkCount{0};

    TrussNode();
    TrussNode(int ci, int cj, int cl);
    TrussNode(const TrussNode& other);
    TrussNode& operator=(const TrussNode& other);

    int64_t key() const { return nodeKey(i, j, level); }
    int links() const { return linkCount.load(std::memory_order_relaxed); }
    // Ribs with their band.
    int diagonalCount() const;
};

struct TrussLink {
    int32_t i = 0;
    int32_t j = 0;
    int32_t level = 0;
};

// The link candidates of one pivot by rounded distance (micrometres); the nodes of one distance
// in key order, each with whether its link column is blocked (0 not yet known, 1 blocked,
// 2 open). The workers judge the columns the commit most likely takes; the commit judges the
// rest when it needs them, with the same pure test, so the result never depends on who judged.
struct TrussCandidates {
    struct Entry {
        TrussNode* node = nullptr;
        uint8_t state = 0;
    };
    Point<3, float> top; // the search point
    int zLimit = 0;      // base height, micrometres
    std::vector<std::pair<int, std::vector<Entry>>> byDistance;
};

class SprtTrussGrid : public SprtGrid_, public SprtTrussSize_
{
public:
    std::map<int64_t, TrussNode> nodes; // by nodeKey
    std::vector<TrussLink> links;
    // The part's own layers (not grown), owned by the support object: a link column must not run
    // through them. Null: not judged.
    const std::map<int, LayerBoxes>* partLayers = nullptr;

    ~SprtTrussGrid() override;

    Point<3, float> nodePoint(int i, int j, int level) const override;
    Point<2, float> cellPoint(int i, int j) const override;
    void setColumnTop(const Cell& c, float z) override;
    // The checkerboard over every column, ribs cut where their lower neighbour is missing.
    void buildNodes() override;
    void clear() override;

    Point<3, float> nodePoint(const TrussNode& n) const { return nodePoint(n.i, n.j, n.level); }
    TrussNode* findNode(int i, int j, int level);
    const TrussNode* findNode(int i, int j, int level) const;
    // The node one cell toward side s and one level down (up); null when absent or at a
    // negative index.
    TrussNode* downNeighbour(const TrussNode& n, int side);
    TrussNode* upNeighbour(const TrussNode& n, int side);
    const TrussNode* downNeighbour(const TrussNode& n, int side) const;
    const TrussNode* upNeighbour(const TrussNode& n, int side) const;

    // Rib parts that meet a layer are cleared, one work item per node; then joinPosts.
    void testRibs();
    // The layer test of one node at layer height z (micrometres).
    void testNodeAtLayer(TrussNode& n, int z, const LayerBoxes& boxes) const;
    // Posts survive only where the post continuing them along their column survives.
    void joinPosts();
    // The lattice kept to what stands on the platform (hanging supports off). Level by level,
    // a node is grounded at level 0, through a band to a grounded node, through a post whose
    // continuation ends on a grounded node or the platform, or when dropsClear (its point)
    // says a column straight down from it reaches the platform clear of the part; others get
    // floating. Bands and posts ending on a floating node are cleared, and with endClear those
    // whose lower end it finds too near the part (a point of the end's edge fails it). Ribs
    // count with their parts while designing, only live ones otherwise.
    void groundNodes(const std::function<bool(const Point<3, float>&)>& dropsClear,
                     const std::function<bool(const Point<3, float>&)>& endClear = nullptr);

    // Reads the lattice only: the candidates of a pivot at top whose base is at baseZ; the link
    // columns are judged in the order the commit visits them, up to the first open one.
    void linkCandidates(TrussCandidates& out, const Point<3, float>& top, float baseZ) const;
    // The first candidate that still takes a link gets it; null for none.
    TrussNode* commitLink(TrussCandidates& candidates);
    // Whether the link column from the search point down to the candidate meets the part.
    bool linkBlocked(const TrussCandidates& candidates, TrussCandidates::Entry& entry) const;
    // Both at once.
    TrussNode* findLinkNode(const Point<3, float>& top, float baseZ);

    void resetLinkCounts();
    // Adjoining link nodes, the link list and the liveness of the ribs under them.
    void prepareLinks();
    // The rib whose lower node lies near a link node at its level or above becomes live, and
    // the walk continues below it.
    void propagateLive(TrussNode& from);
    // For each side: a rib from the up-neighbour on that side arrives at n.
    std::array<uint8_t, 4> arrivalSides(const TrussNode& n) const;
    // The node in n's column that the end-node column from n reaches; null for a base on the
    // part.
    TrussNode* findNodeBelow(const TrussNode& n, float baseZ);
    // The side code a thin column spreads onto, or 0.
    static uint8_t pickSpreadSide(TrussNode& n);
    void clearSpread();

    // Wall mesh. endNodes receives the nodes end-node columns start from (generation only).
    // With dropsClear, the live lattice is grounded (groundNodes) once its walls are opened.
    void buildMesh(std::vector<TrussNode*>& endNodes,
                   const std::function<bool(const Point<3, float>&)>& dropsClear = nullptr,
                   const std::function<bool(const Point<3, float>&)>& endClear = nullptr);
    // The rib faces of node n on side s at n's position.
    void appendRibFaces(TriangleSoup& soup, const TrussNode& n, int side) const;
    // The twelve outline points of a rib on side s of a node at (i, j, level).
    void ribOutline(Point<3, float> p[12], int i, int j, int level, int side) const;
    // Openings in the deep walls, x axis first.
    void openWalls();
    // Wall ends closed, queued lower corners emitted, end nodes found; with dropsClear the
    // opened lattice is grounded first.
    void finishWalls(TriangleSoup& soup, std::vector<TrussNode*>& endNodes,
                     const std::function<bool(const Point<3, float>&)>& dropsClear = nullptr,
                     const std::function<bool(const Point<3, float>&)>& endClear = nullptr);
    // The walls mapped by the frame matrix (thickened with a truss thickness) into out.
    void appendWalls(Mesh3D out[3]);
    // GUI thread, context current.
    void draw();

private:
    void closeWallEnd(TriangleSoup& soup, TrussNode& n, int side,
                      std::vector<std::pair<std::array<int, 3>, int>>& queue);
    TrussNode* endNodeFor(TriangleSoup& soup, TrussNode& n, int side);
    void openAxis(int axis);
    void openNode(TrussNode& n, int axis);
};

} // namespace bvk

// The truss family's parameter set (the family's own object, gf_familyParam).
const bvk::TrussParam& gf_trussParam();
// Opposite side, and the perpendicular pair of a side.
int gf_trussOpposite(int side);
void gf_trussPerpendicular(int side, int out[2]);
