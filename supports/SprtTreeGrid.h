#pragma once

// The lattice under tree supports: a node in every free cell of every grid column up to the
// column's top, the part's slices as obstacles. Pivots attach to nodes; open branch heads grow
// downward and merge, each node's thickness following the branches it gathers.
//
// Growth is deterministic: the work items of a pass only read the nodes (each into its own
// slot), the links are made afterwards on the calling thread, and every choice among equals
// follows the node keys, never node addresses.

#include "geometry/TriangleSoup.h"
#include "supports/SprtGrid_.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace bvk {

class SynchMP;
class TreedParam;

class TreeNode : public virtual SprtRootData_
{
public:
    static constexpr uint8_t kPivotStart = 0x01;

    int16_t i = 0;
    int16_t j = 0;
    int16_t level = 0;
    // Pivots of several batches may pick the same node at once.
    std::atomic<uint8_t> flags{0};
    TreeNode* down = nullptr;         // where this node's branch continues; null for a head
    std::vector<TreeNode*> children;  // nodes whose down is this one, in linking order
    float scale = 1.0f;               // branch width factor at this node
    int16_t floor = 0;                // highest blocked level below it in its column

    int64_t key() const { return nodeKey(i, j, level); }
    // 1 without children, else the widest child grown by its level difference (at most the
    // stump scale), never below 1.
    void updateScale();
    // The width factor a branch from here keeps down to lower; 1 for null.
    float lowerScale(const TreeNode* lower) const;
    // Linked, or at or below the lowest growing level.
    bool isClosed() const;
    // Not closed, and either gathering branches or carrying a pivot.
    bool isOpenHead() const;
};

// Orders nodes by their key, so that sets and maps of nodes do not follow addresses.
struct NodeKeyLess {
    bool operator()(const TreeNode* a, const TreeNode* b) const { return a->key() < b->key(); }
};
using TreeNodeSet = std::set<TreeNode*, NodeKeyLess>;
// A node and the heads that can reach it, or a head and its reachable nodes.
using TreeReach = std::map<TreeNode*, std::vector<TreeNode*>, NodeKeyLess>;

class SprtTreeGrid : public SprtGrid_
{
public:
    // A cell and a level, the centre of a node search.
    struct NodeCell {
        int i = 0;
        int j = 0;
        int level = 0;
    };

    std::map<int64_t, TreeNode> nodes; // by nodeKey
    float step = 1.0f;                 // cell size and level height, mm
    float searchRadius = 0.0f;         // the growth's current search radius, mm
    // The part's own layers (not grown), owned by the support object: a twig to a node must not
    // run through them. Null: not judged.
    const std::map<int, LayerBoxes>* partLayers = nullptr;

    Point<3, float> nodePoint(int i, int j, int level) const override;
    Point<2, float> cellPoint(int i, int j) const override;
    void setColumnTop(const Cell& c, float z) override;
    // Nodes of every column from level 0 to its top; a level whose layer (within slc_thick)
    // meets the cell's square is blocked and becomes the floor of the nodes above it.
    void buildNodes() override;
    // The base clear, then the nodes.
    void clear() override;

    Point<3, float> nodePoint(const TreeNode& n) const { return nodePoint(n.i, n.j, n.level); }
    // The node a pivot at top joins (its start bit set), searched in widening rings up to the
    // ramus limit; null when none is reachable.
    TreeNode* attach(const Point<3, float>& top, const Point<3, float>& normal, float baseZ);
    // The nodes within radius below c (depth firstDepth on, never below the lowest growing
    // level) that lie in a steep drop from `from`; by depth, then i, then j offset.
    void findNodes(std::vector<TreeNode*>& out, const NodeCell& c, const Point<3, float>& from, int firstDepth,
                   float radius);
    // A branch from upper down to lower would be longer than the ramus limit or cut the part.
    bool branchBlocked(const TreeNode& upper, const TreeNode& lower) const;
    // The branch from n to its down node, as drawn (gf_appendBranch), reaches deeper into the
    // part's own layers than slack lets a member in; false without them.
    bool branchCutsPart(const TreeNode& n, float slack) const;
    // The nodes the head can branch to; a node already linked further down, when found, is the
    // only one. Reads the grid only.
    bool reachableNodes(const TreeNode& head, std::vector<TreeNode*>& out);
    // The nearest candidate reachable from `from`; null when none.
    TreeNode* closestReachable(const TreeNode& from, const std::vector<TreeNode*>& candidates) const;
    // The first pair of heads of which one reaches a candidate of the other: both are linked
    // to it. reach maps each head to its candidates.
    bool mergePair(std::vector<TreeNode*>& heads, TreeReach& reach);
    // Every open head in key order; true when there is one.
    bool openHeads(std::vector<TreeNode*>& out);
    // The branch growth over the whole grid, parallel per head and pass. With progress, the
    // share of the first pass's heads closed so far is shown, and a cancel stops the growth
    // after the pass (false then, the trees unfinished).
    bool grow(SynchMP* progress = nullptr);
    // mesh := the branches of the listed nodes (nothing without nodes).
    void buildMesh(const TreeNodeSet& chain);
};

} // namespace bvk

// from's branch continues to `to` (nothing for null), to's scale follows when asked.
void gf_linkNodes(bvk::TreeNode& from, bvk::TreeNode* to, bool updateScale);
// from's branch ends at from: it leaves its down node's children.
void gf_unlinkNode(bvk::TreeNode& from);
// The width factor of the branch from n where it meets its down node: the node's own, but never
// wider than the branch grows over its drop (TreeNode::lowerScale).
float gf_branchLowerScale(const bvk::TreeNode& n);
// Removes the closed heads; the others keep their order.
void gf_dropClosedHeads(std::vector<bvk::TreeNode*>& heads);
// The last node down the chain from node.
bvk::TreeNode* gf_chainEnd(bvk::TreeNode* node);
// Rescales node and every node below it, each inserted into out.
void gf_scaleChain(bvk::TreeNode* node, bvk::TreeNodeSet& out);
// The tree family's parameter set (the family's own object, gf_familyParam).
const bvk::TreedParam& gf_treeParam();
// The branch of n carries straight on below it: one incoming branch, no twig, and n's own
// branch further down above the lowest growing level. Only there do two rods share a ring
// without caps; everywhere else each rod end is capped, so each run is a closed solid.
bool gf_branchPassesThrough(const bvk::TreeNode& n);
// The branch from n down to its down node: chamfered square rods, widths by scale, open only
// where the branch passes through.
void gf_appendBranch(bvk::TriangleSoup& soup, const bvk::TreeNode& n, const bvk::SprtTreeGrid& grid);
// A rod from upper (width wu) down to lower (width wl): plates for 2 sides, else rings lofted
// and capped as asked.
void gf_appendRod(bvk::TriangleSoup& soup, const bvk::Point<3, float>& upper, float wu, const bvk::Point<3, float>& lower,
                  float wl, int sides, bool capUpper, bool capLower);
// A closed ring at c.z centred on c: for 4 sides the w square with cut corners, else the
// regular polygon of w.
void gf_rodRing(std::vector<bvk::Point<3, float>>& ring, const bvk::Point<3, float>& c, float width, int sides);
// A fan over the closed ring, facing up (down when reversed); nothing below 4 points.
void gf_fanCap(bvk::TriangleSoup& soup, const std::vector<bvk::Point<3, float>>& ring, bool reversed);
