// The tree grid: nodes over the columns with the part's layers as obstacles, the node search,
// attaching, and the growth of branch heads, which must not depend on threads or timing.

#include "TreeTestSupport.h"

#include "foundation/TaskRunners.h"

#include <cstring>
#include <sstream>

using namespace bvk;
using namespace supports_test;

namespace {

class TreeGridTest : public TreeTest
{
protected:
    SprtTreeGrid grid;

    void SetUp() override
    {
        TreeTest::SetUp();
        grid.step = 1.0f;
    }
    void column(int i, int j, int top) { grid.columns[SprtGrid_::cellKey({i, j})] = top; }
    TreeNode& node(int i, int j, int level) { return grid.nodes.at(nodeKey(i, j, level)); }
    bool hasNode(int i, int j, int level) const { return grid.nodes.count(nodeKey(i, j, level)) != 0; }
    void head(int i, int j, int level) { node(i, j, level).flags |= TreeNode::kPivotStart; }
};

} // namespace

TEST(TreeNodeKey, PacksLevelIAndJ)
{
    EXPECT_EQ(nodeKey(0, 0, 0), 0);
    EXPECT_EQ(nodeKey(3, 5, 7), (int64_t(7) << 42) | (int64_t(3) << 21) | 5);
    // Level first, then i, then j: the node map's order.
    EXPECT_LT(nodeKey(9, 9, 1), nodeKey(0, 0, 2));
    EXPECT_LT(nodeKey(1, 9, 2), nodeKey(2, 0, 2));
}

// Column (0, 0) up to level 4 and column (3, 0) up to level 2. Layers at 0 and 1 mm cover only
// column 3, the layer at 2 mm both, the layer at 3.5 mm both but exactly slc_thick (0.5) from
// levels 3 and 4. Column 3 is blocked at every level and gets no nodes; column 0 loses level
// 2, which becomes the floor of the nodes above it.
TEST_F(TreeGridTest, LayersBlockLevelsWithinTheSliceThickness)
{
    column(0, 0, 4);
    column(3, 0, 2);
    grid.layerBoxes[0] = squareLayer(2000, -1000, 4000, 1000);
    grid.layerBoxes[1000] = squareLayer(2000, -1000, 4000, 1000);
    grid.layerBoxes[2000] = squareLayer(-1000, -1000, 4000, 1000);
    grid.layerBoxes[3500] = squareLayer(-1000, -1000, 4000, 1000);
    grid.buildNodes();
    for (int k = 0; k <= 2; ++k)
        EXPECT_FALSE(hasNode(3, 0, k)) << k;
    const struct {
        int level;
        bool present;
        int floor;
    } rows[] = {{0, true, 0}, {1, true, 0}, {2, false, 0}, {3, true, 2}, {4, true, 2}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.level);
        ASSERT_EQ(hasNode(0, 0, r.level), r.present);
        if (r.present) {
            EXPECT_EQ(node(0, 0, r.level).floor, r.floor);
            EXPECT_EQ(node(0, 0, r.level).scale, 1.0f);
            EXPECT_EQ(node(0, 0, r.level).down, nullptr);
        }
    }
    EXPECT_EQ(grid.nodes.size(), 4u);
    grid.clear();
    EXPECT_TRUE(grid.nodes.empty());
    EXPECT_TRUE(grid.layerBoxes.empty());
}

// From a point just above level 3, depth 0 finds the node of that level below it; depth 1 on
// never does. Only steep drops are found, by depth, then i, then j.
TEST_F(TreeGridTest, FindNodesSearchesBelowInSteepDrops)
{
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j)
            column(i, j, 3);
    grid.buildNodes();
    const SprtTreeGrid::NodeCell c{2, 2, 3};
    const Point<3, float> from(2.0f, 2.0f, 3.9f);
    std::vector<TreeNode*> out;
    grid.findNodes(out, c, from, 0, 2.0f);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], &node(2, 2, 3));
    grid.findNodes(out, c, grid.nodePoint(2, 2, 3), 1, 2.0f);
    ASSERT_FALSE(out.empty());
    int64_t last = -1;
    for (const TreeNode* n : out) {
        EXPECT_LT(n->level, 3);
        EXPECT_TRUE(gf_isSteepDrop(grid.nodePoint(2, 2, 3), grid.nodePoint(*n)));
        const int64_t rank = int64_t(3 - n->level) << 20 | int64_t(n->i) << 10 | n->j;
        EXPECT_GT(rank, last);
        last = rank;
    }
    // Depth 1 holds only the node straight below; depth 2 its eight neighbours as well.
    EXPECT_EQ(out.size(), 1u + 9u);
    // The lowest growing level ends the search.
    treeParam().stump.znum = 2;
    grid.findNodes(out, c, grid.nodePoint(2, 2, 3), 1, 2.0f);
    EXPECT_EQ(out.size(), 1u);
}

// A pivot joins the node below it whose direction best follows its normal; with nothing below
// it stays without one.
TEST_F(TreeGridTest, AttachPicksTheBestNodeAndMarksIt)
{
    for (int i = 0; i <= 4; ++i)
        column(i, 0, 3);
    grid.buildNodes();
    TreeNode* n = grid.attach({2.0f, 0.0f, 4.5f}, {0.4f, 0.0f, -1.0f}, 0.0f);
    ASSERT_NE(n, nullptr);
    EXPECT_GT(n->i, 2) << "leans along the normal";
    EXPECT_TRUE(n->flags & TreeNode::kPivotStart);
    EXPECT_EQ(grid.attach({20.0f, 20.0f, 4.5f}, {0, 0, -1}, 0.0f), nullptr);
}

// With a search radius of one level only the node straight below is reachable: each pass links
// the one head in the parallel step, down to level 0, each node's scale following its child.
TEST_F(TreeGridTest, ASingleReachableNodeIsLinkedAtOnce)
{
    treeParam().ramus.length = 1.0f;
    column(0, 0, 3);
    grid.buildNodes();
    head(0, 0, 3);
    grid.grow();
    EXPECT_EQ(node(0, 0, 3).down, &node(0, 0, 2));
    EXPECT_EQ(node(0, 0, 2).down, &node(0, 0, 1));
    EXPECT_EQ(node(0, 0, 1).down, &node(0, 0, 0));
    EXPECT_EQ(node(0, 0, 0).down, nullptr);
    EXPECT_FLOAT_EQ(node(0, 0, 2).scale, 1.0f + 1.1f);
    EXPECT_FLOAT_EQ(node(0, 0, 0).scale, 1.0f + 3 * 1.1f);
    EXPECT_EQ(gf_chainEnd(&node(0, 0, 3)), &node(0, 0, 0));
    std::vector<TreeNode*> heads;
    EXPECT_FALSE(grid.openHeads(heads));
}

// Levels 0 and 1 are blocked: the head steps to level 2 and the next pass finds nothing, which
// ends the growth with level 2 as the chain's end.
TEST_F(TreeGridTest, GrowthEndsWhenAPassFindsNothing)
{
    treeParam().ramus.length = 1.0f;
    column(0, 0, 3);
    grid.layerBoxes[0] = squareLayer(-1000, -1000, 1000, 1000);
    grid.layerBoxes[1000] = squareLayer(-1000, -1000, 1000, 1000);
    grid.buildNodes();
    head(0, 0, 3);
    grid.grow();
    EXPECT_EQ(node(0, 0, 3).down, &node(0, 0, 2));
    EXPECT_EQ(node(0, 0, 2).down, nullptr);
    EXPECT_EQ(node(0, 0, 2).floor, 1);
    EXPECT_FLOAT_EQ(grid.searchRadius, 1.0f + grid.step);
}

// Head A (0, 0, 10) and head B (2, 0, 6) each reach two nodes of their own column; none is
// shared, so nothing gathers. A reaches B's candidates only beyond its search radius:
// mergePair links both to B's candidate nearest A.
TEST_F(TreeGridTest, TwoHeadsMergeThroughAPair)
{
    treeParam().ramus.length = 2.0f;
    column(0, 0, 10);
    column(2, 0, 6);
    grid.buildNodes();
    head(0, 0, 10);
    head(2, 0, 6);
    grid.grow();
    TreeNode& meet = node(2, 0, 5);
    EXPECT_EQ(node(0, 0, 10).down, &meet);
    EXPECT_EQ(node(2, 0, 6).down, &meet);
    ASSERT_EQ(meet.children.size(), 2u);
    EXPECT_EQ(meet.children[0], &node(2, 0, 6)) << "the pair's first head links first";
    EXPECT_EQ(meet.children[1], &node(0, 0, 10));
    EXPECT_FLOAT_EQ(meet.scale, std::min(10.0f, 5 * 1.1f + 1.0f));
    EXPECT_EQ(gf_chainEnd(&meet)->level, 0);
}

// Two heads that both reach the nodes below them gather where most heads meet.
TEST_F(TreeGridTest, HeadsGatherOnTheNodeMostReach)
{
    treeParam().ramus.length = 3.0f;
    for (int i = 0; i <= 2; ++i)
        column(i, 0, i == 1 ? 2 : 6);
    grid.buildNodes();
    head(0, 0, 6);
    head(2, 0, 6);
    grid.grow();
    const TreeNode* a = node(0, 0, 6).down;
    const TreeNode* b = node(2, 0, 6).down;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->children.size(), 2u);
}

// With znum 2 a marked node at level 2 is no head, and branches end at level 2.
TEST_F(TreeGridTest, NodesAtTheLowestLevelNeverBecomeHeads)
{
    treeParam().stump.znum = 2;
    treeParam().ramus.length = 1.0f;
    column(0, 0, 5);
    column(3, 0, 5);
    grid.buildNodes();
    head(3, 0, 2);
    std::vector<TreeNode*> heads;
    EXPECT_FALSE(grid.openHeads(heads));
    head(0, 0, 5);
    ASSERT_TRUE(grid.openHeads(heads));
    EXPECT_EQ(heads, std::vector<TreeNode*>{&node(0, 0, 5)});
    grid.grow();
    EXPECT_EQ(gf_chainEnd(&node(0, 0, 5)), &node(0, 0, 2));
    EXPECT_EQ(node(0, 0, 2).down, nullptr);
}

namespace {

// Every node in key order with its links and scale: two grids compared whole.
std::string linkSignature(const SprtTreeGrid& grid)
{
    std::ostringstream out;
    for (const auto& entry : grid.nodes) {
        const TreeNode& n = entry.second;
        out << entry.first << ':' << (n.down ? n.down->key() : -1) << ':';
        for (const TreeNode* c : n.children)
            out << c->key() << ',';
        uint32_t bits;
        std::memcpy(&bits, &n.scale, sizeof bits);
        out << ':' << bits << ';';
    }
    return out.str();
}

} // namespace

// A 16 x 16 grid of uneven columns with obstacles and a head on every third column: the same links and scales on
// one thread and on eight, over 20 runs.
TEST_F(TreeGridTest, GrowthIsTheSameOnAnyThreadCount)
{
    auto build = [this](SprtTreeGrid& g) {
        g.step = 1.0f;
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j)
                g.columns[SprtGrid_::cellKey({i, j})] = 8 + (i * 7 + j * 3) % 9;
        g.layerBoxes[3000] = squareLayer(4000, 4000, 9000, 7000);
        g.layerBoxes[5000] = squareLayer(-500, 10000, 6000, 12000);
        g.buildNodes();
        for (auto& entry : g.nodes) {
            TreeNode& n = entry.second;
            if ((n.i + n.j) % 3 == 0 && g.columns[SprtGrid_::cellKey({n.i, n.j})] == n.level)
                n.flags |= TreeNode::kPivotStart;
        }
    };
    const uint8_t saved = SynchMP::instance()->threadCount;
    SynchMP::instance()->threadCount = 1;
    SprtTreeGrid first;
    build(first);
    std::vector<TreeNode*> heads;
    first.openHeads(heads);
    EXPECT_GT(heads.size(), 50u);
    first.grow();
    const std::string expected = linkSignature(first);
    size_t linked = 0;
    for (const auto& entry : first.nodes)
        linked += entry.second.down != nullptr;
    EXPECT_GT(linked, 86u);
    SynchMP::instance()->threadCount = 8;
    for (int run = 0; run < 20; ++run) {
        SprtTreeGrid again;
        build(again);
        again.grow();
        ASSERT_EQ(linkSignature(again), expected) << "run " << run;
    }
    SynchMP::instance()->threadCount = saved;
}

// The growth shows its share of closed heads and stops after a pass once cancelled; without a
// progress to follow, a cancel left over from an earlier operation does not stop it.
TEST_F(TreeGridTest, GrowthFollowsProgressAndCancel)
{
    auto build = [](SprtTreeGrid& g) {
        g.step = 1.0f;
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 12; ++j)
                g.columns[SprtGrid_::cellKey({i, j})] = 6 + (i * 5 + j * 3) % 7;
        g.buildNodes();
        for (auto& entry : g.nodes) {
            TreeNode& n = entry.second;
            if ((n.i + n.j) % 2 == 0 && g.columns[SprtGrid_::cellKey({n.i, n.j})] == n.level)
                n.flags |= TreeNode::kPivotStart;
        }
    };
    SynchMP* hub = SynchMP::instance();
    SprtTreeGrid plain;
    build(plain);
    EXPECT_TRUE(plain.grow());
    const std::string expected = linkSignature(plain);

    hub->progressMax = 100;
    hub->progress = 0;
    SprtTreeGrid shown;
    build(shown);
    EXPECT_TRUE(shown.grow(hub));
    EXPECT_EQ(linkSignature(shown), expected);
    EXPECT_EQ(int(hub->progress), 100);
    EXPECT_GT(int(hub->total), 10);

    hub->cancelled = true;
    SprtTreeGrid stale;
    build(stale);
    EXPECT_TRUE(stale.grow());
    const std::string staleLinks = linkSignature(stale);
    SprtTreeGrid stopped;
    build(stopped);
    const bool finished = stopped.grow(hub);
    hub->cancelled = false;
    hub->progress = 0;
    EXPECT_EQ(staleLinks, expected);
    EXPECT_FALSE(finished);
    EXPECT_NE(linkSignature(stopped), expected);
}
