// The truss lattice: its nodes and ribs, the link search and liveness, the spreading of thin
// columns, and the wall mesh built from the ribs.

#include "TrussTestSupport.h"

#include "tests/supports/SolidCheck.h"

#include <array>
#include <cmath>
#include <set>
#include <string>

using namespace bvk;
using namespace supports_test;

namespace {

bool samePoint(const Point<3, float>& a, const Point<3, float>& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool sameTriangle(const Primitive<3, 3, float>& t, const Point<3, float>& a, const Point<3, float>& b,
                  const Point<3, float>& c)
{
    return samePoint(t.v[0], a) && samePoint(t.v[1], b) && samePoint(t.v[2], c);
}

using Tri = std::array<int, 3>;

} // namespace

// A single column of top level 3: levels 0 and 2 only; the base node has no rib parts and the
// upper node keeps only the posts on its own column.
TEST_F(TrussPartTest, OneColumnKeepsOnlyItsOwnPosts)
{
    block(1, 1, 3);
    ASSERT_EQ(part.grid.nodes.size(), 2u);
    ASSERT_TRUE(hasNode(0, 0, 0));
    ASSERT_TRUE(hasNode(0, 0, 2));
    for (const TrussRib& r : node(0, 0, 0).ribs)
        EXPECT_FALSE(r.hasParts());
    const TrussNode& top = node(0, 0, 2);
    const uint8_t dirs[4] = {5, 9, 6, 10};
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const TrussRib& r = top.ribs[s];
        EXPECT_EQ(r.dir, dirs[s]);
        EXPECT_FALSE(r.band);
        const bool plus = (s & 1) != 0;
        EXPECT_EQ(bool(r.lowPost), plus);
        EXPECT_EQ(bool(r.highPost), !plus);
    }
}

// Two columns of top level 2: the two ribs that run between them keep band and both posts.
TEST_F(TrussPartTest, TwoColumnsKeepTheRibsBetweenThem)
{
    column(0, 0, 2);
    column(1, 0, 2);
    part.grid.buildNodes();
    std::set<int64_t> keys;
    for (const auto& entry : part.grid.nodes)
        keys.insert(entry.first);
    EXPECT_EQ(keys, (std::set<int64_t>{nodeKey(0, 0, 0), nodeKey(0, 0, 2), nodeKey(1, 0, 0), nodeKey(1, 0, 1)}));
    for (const TrussRib* r : {&node(1, 0, 1).ribs[kSideMinusX], &node(0, 0, 2).ribs[kSidePlusX]}) {
        EXPECT_TRUE(r->band);
        EXPECT_TRUE(r->lowPost);
        EXPECT_TRUE(r->highPost);
    }
    // Keys order by level, then i, then j.
    EXPECT_LT(nodeKey(7, 9, 0), nodeKey(0, 0, 1));
    EXPECT_LT(nodeKey(1, 0, 3), nodeKey(1, 1, 3));
}

// With no batches every column gets level 0: one base level, no ribs.
TEST_F(TrussPartTest, NoBatchesGiveOneBaseLevel)
{
    std::vector<SprtGrid_::Cell> cells = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    part.sampleGridHeights(&part.grid, cells);
    part.grid.buildNodes();
    ASSERT_EQ(part.grid.nodes.size(), 4u);
    for (const auto& entry : part.grid.nodes) {
        EXPECT_EQ(entry.second.level, 0);
        for (const TrussRib& r : entry.second.ribs)
            EXPECT_FALSE(r.hasParts());
    }
}

// A layer cuts the ribs it crosses (within the tolerance); the posts above a cut post go too.
TEST_F(TrussPartTest, LayersCutTheRibsTheyCross)
{
    block(5, 1, 4);
    const float c = SprtTrussSize_::cellSize;
    ASSERT_FLOAT_EQ(SprtTrussSize_::levelStep, c) << "45 degrees";
    // A thin bar across x between the columns 2 and 3 at the height of level 1.5.
    const int z = int(1.5f * SprtTrussSize_::levelStep * 1000.0f);
    LayerBoxes bar;
    const int origin[2] = {0, 0};
    bar.build(squareContour(int(2.4f * c * 1000), -500, int(2.6f * c * 1000), 500), 100, origin, true);
    part.grid.layerBoxes[z] = bar;
    TrussNode& n = node(2, 0, 2);
    ASSERT_TRUE(n.ribs[kSidePlusX].band);
    part.grid.testNodeAtLayer(n, z, bar);
    EXPECT_FALSE(n.ribs[kSidePlusX].band) << "the band from (2,2) to (3,1) passes x 2.5 c at level 1.5";
    EXPECT_TRUE(n.ribs[kSideMinusX].band);
    EXPECT_TRUE(n.ribs[kSidePlusX].lowPost) << "the post on the node's own column is clear";
    // A layer outside the rib's levels changes nothing.
    TrussNode& low = node(1, 0, 1);
    part.grid.testNodeAtLayer(low, z, bar);
    EXPECT_TRUE(low.ribs[kSidePlusX].band);
}

// The nearest steep candidate takes a link until link_limit; then a platform node takes any
// number.
TEST_F(TrussPartTest, LinkLimitHoldsExceptOnThePlatform)
{
    trussParam().link.limit = 2;
    apply();
    block(3, 1, 2);
    ASSERT_EQ(node(1, 0, 1).diagonalCount(), 2);
    ASSERT_EQ(node(0, 0, 2).diagonalCount(), 1) << "too few ribs to take links";
    const Point<3, float> top{SprtTrussSize_::cellSize, 0.0f, 4.0f};
    TrussNode* got[5];
    for (TrussNode*& n : got)
        n = part.grid.findLinkNode(top, 0.0f);
    EXPECT_EQ(got[0], &node(1, 0, 1));
    EXPECT_EQ(got[1], &node(1, 0, 1));
    for (int k = 2; k < 5; ++k)
        EXPECT_EQ(got[k], &node(1, 0, 0));
    EXPECT_EQ(node(1, 0, 1).links(), 2);
    EXPECT_EQ(node(1, 0, 0).links(), 3) << "platform nodes take more than link_limit";
    // Out of range: nothing.
    EXPECT_EQ(part.grid.findLinkNode({100.0f, 0.0f, 4.0f}, 0.0f), nullptr);
}

// link_adjoin marks the nodes two cells beside a link node, and no further.
TEST_F(TrussPartTest, LinkAdjoinDoesNotCascade)
{
    trussParam().link.adjoin = true;
    apply();
    block(9, 1, 2);
    node(2, 0, 2).linkCount = 1;
    part.grid.prepareLinks();
    EXPECT_EQ(node(0, 0, 2).links(), 1);
    EXPECT_EQ(node(4, 0, 2).links(), 1);
    EXPECT_EQ(node(6, 0, 2).links(), 0);
    ASSERT_EQ(part.grid.links.size(), 3u);
    EXPECT_EQ(part.grid.links[0].i, 0);
    EXPECT_EQ(part.grid.links[2].i, 4);
}

// truss_joint 2: a rib becomes live only when its lower node lies within one cell of a link
// node at its level or above; with 5 the window is wider.
TEST_F(TrussPartTest, JointWindowDecidesLiveness)
{
    struct Case {
        int joint;
        int i, level, side;
        bool live;
    } cases[] = {
        {2, 3, 3, kSideMinusX, true},  {2, 3, 3, kSidePlusX, true},  {2, 2, 2, kSideMinusX, false},
        {2, 2, 2, kSidePlusX, true},   {2, 4, 2, kSidePlusX, false}, {2, 3, 1, kSideMinusX, true},
        {5, 2, 2, kSideMinusX, true},  {5, 4, 2, kSidePlusX, true},  {2, 5, 3, kSideMinusX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.joint) + " " + std::to_string(c.i) + "," + std::to_string(c.level));
        trussParam().truss.joint = c.joint;
        apply();
        part.grid.clear();
        block(7, 1, 4);
        node(3, 0, 3).linkCount = 1;
        part.grid.prepareLinks();
        EXPECT_EQ(bool(node(c.i, 0, c.level).ribs[c.side].live), c.live);
    }
}

// Hanging supports off: nodes that only the part carries (a ledge under the right of the
// lattice) float, whether designing or generating; the bands and posts ending on them go, and no
// link search offers them, even when nodes without diagonals may take links.
TEST_F(TrussPartTest, GroundingDropsWhatRestsOnThePart)
{
    trussParam().link.leafs = 0;
    apply();
    const float c = SprtTrussSize_::cellSize, step = SprtTrussSize_::levelStep;
    for (bool design : {true, false}) {
        SCOPED_TRACE(design ? "designing" : "generating");
        SprtSettings::instance().designPass = design;
        part.grid.clear();
        block(9, 1, 4);
        if (!design)
            allLive();
        // The ledge from x 2.9 c on, its top half a level up: only the first level's ribs meet it.
        LayerBoxes ledge;
        const int origin[2] = {0, 0};
        ledge.build(squareContour(int(2.9f * c * 1000), -500, int(9.5f * c * 1000), 500), 100, origin, true);
        part.grid.layerBoxes[int(0.5f * step * 1000.0f)] = ledge;
        part.grid.testRibs();
        part.grid.groundNodes([&](const Point<3, float>& p) { return p.x < 2.9f * c; });
        std::set<std::array<int, 3>> floating;
        for (const auto& entry : part.grid.nodes) {
            const TrussNode& n = entry.second;
            if (n.floating)
                floating.insert({n.i, n.j, n.level});
            for (int s = 0; s < 4; ++s) {
                const TrussNode* m = part.grid.downNeighbour(n, s);
                if (m != nullptr && m->floating) {
                    EXPECT_FALSE(n.ribs[s].band || n.ribs[s].lowerPost()) << n.i << "," << n.level << " side " << s;
                }
            }
        }
        const std::set<std::array<int, 3>> expected{{5, 0, 1}, {7, 0, 1}, {6, 0, 2}, {8, 0, 2}, {7, 0, 3}, {8, 0, 4}};
        EXPECT_EQ(floating, expected);
        // (4, 2) stands through its band down to (3, 1), whose band leans off the ledge.
        EXPECT_TRUE(node(4, 0, 2).ribs[kSideMinusX].band);
        EXPECT_FALSE(node(4, 0, 2).ribs[kSidePlusX].band);
        TrussCandidates found;
        part.grid.linkCandidates(found, {7.0f * c, 0.0f, 2.2f * step}, 0.0f);
        size_t offered = 0;
        for (const auto& group : found.byDistance)
            for (const TrussCandidates::Entry& e : group.second) {
                ++offered;
                EXPECT_FALSE(e.node->floating) << e.node->i << "," << e.node->level;
            }
        EXPECT_GT(offered, 0u);
    }
}

// Hanging supports off: a band whose lower end lies just over the part loses its band and lower
// post, the rib leaning the other way onto the same node keeps them; judged at the end's edge,
// from the lower node's column one run back toward the upper node.
TEST_F(TrussPartTest, GroundingDropsABandWhoseEndLiesOnThePart)
{
    const float c = SprtTrussSize_::cellSize, step = SprtTrussSize_::levelStep, run = SprtTrussSize_::ribRun;
    const struct {
        float from, to; // x of the part under level 1
        bool leftKeeps, rightKeeps;
    } cases[] = {{3.0f * c + 0.6f * run, 3.0f * c + 0.9f * run, true, false},
                 {3.0f * c - 0.9f * run, 3.0f * c - 0.6f * run, false, true},
                 {3.0f * c + 1.2f * run, 3.0f * c + 1.5f * run, true, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.from) + " to " + std::to_string(k.to));
        part.grid.clear();
        block(7, 1, 4);
        allLive();
        std::vector<Point<3, float>> asked;
        part.grid.groundNodes([](const Point<3, float>&) { return true; },
                              [&](const Point<3, float>& p) {
                                  asked.push_back(p);
                                  return !(std::fabs(p.z - step) < 1e-4f && p.x + 0.1f > k.from && p.x - 0.1f < k.to);
                              });
        // (2, 2) leans down onto (3, 1) from the left, (4, 2) from the right.
        const TrussRib& left = node(2, 0, 2).ribs[kSidePlusX];
        const TrussRib& right = node(4, 0, 2).ribs[kSideMinusX];
        EXPECT_EQ(bool(left.band), k.leftKeeps);
        EXPECT_EQ(bool(left.lowerPost()), k.leftKeeps);
        EXPECT_EQ(bool(right.band), k.rightKeeps);
        EXPECT_EQ(bool(right.lowerPost()), k.rightKeeps);
        EXPECT_FALSE(node(3, 0, 1).floating);
        EXPECT_FALSE(asked.empty());
    }
}

// A node with one linked pivot never spreads; with more pivots than leaving ribs the sides are
// taken in turn, least spread first.
TEST_F(TrussPartTest, SpreadSidesNeedSeveralPivots)
{
    trussParam().link.disper = true;
    apply();
    block(3, 3, 2);
    allLive();
    TrussNode& n = node(1, 1, 2);
    n.linkCount = 1;
    EXPECT_EQ(SprtTrussGrid::pickSpreadSide(n), 0);
    n.linkCount = 6;
    EXPECT_EQ(SprtTrussGrid::pickSpreadSide(n), 5);
    EXPECT_EQ(SprtTrussGrid::pickSpreadSide(n), 9);
    EXPECT_EQ(SprtTrussGrid::pickSpreadSide(n), 6);
    EXPECT_EQ(SprtTrussGrid::pickSpreadSide(n), 10);
    EXPECT_EQ(SprtTrussGrid::pickSpreadSide(n), 5);
    n.linkCount = 4;
    EXPECT_EQ(SprtTrussGrid::pickSpreadSide(n), 0) << "as many leaving ribs as pivots";
    part.grid.clearSpread();
    for (const TrussRib& r : n.ribs)
        EXPECT_EQ(r.spread, 0);
}

// The rib faces: a full rib is 10 triangles in a fixed order, the same reversed on a side toward
// lower index; a rib without parts gives nothing; only the post under N gives three triangles
// covering P0 P1 P7 P8.
TEST_F(TrussPartTest, RibFacesFollowTheirParts)
{
    block(3, 3, 2);
    allLive();
    TrussNode& n = node(1, 1, 2);
    const std::vector<Tri> full = {{0, 5, 1}, {2, 4, 3},  {5, 8, 6}, {8, 7, 6}, {2, 11, 9},
                                   {11, 10, 9}, {1, 5, 9}, {5, 6, 9}, {2, 9, 4}, {9, 6, 4}};
    for (int side : {kSidePlusX, kSideMinusX, kSidePlusY, kSideMinusY}) {
        SCOPED_TRACE(side);
        Point<3, float> p[12];
        part.grid.ribOutline(p, n.i, n.j, n.level, side);
        const Point<3, float> N = part.grid.nodePoint(n), M = part.grid.nodePoint(*part.grid.downNeighbour(n, side));
        EXPECT_TRUE(samePoint(p[0], N));
        EXPECT_TRUE(samePoint(p[3], M));
        EXPECT_FLOAT_EQ(p[5].z, N.z - SprtTrussSize_::ribRise);
        TriangleSoup soup;
        part.grid.appendRibFaces(soup, n, side);
        ASSERT_EQ(soup.size(), 10u);
        const bool reversed = (side & 1) == 0;
        for (size_t k = 0; k < full.size(); ++k) {
            const Tri& t = full[k];
            EXPECT_TRUE(reversed ? sameTriangle(soup[k], p[t[0]], p[t[2]], p[t[1]])
                                 : sameTriangle(soup[k], p[t[0]], p[t[1]], p[t[2]]))
                << "triangle " << k;
        }
    }
    // All faces of one vertical plane face the same way.
    TriangleSoup plus, minus;
    part.grid.appendRibFaces(plus, n, kSidePlusX);
    part.grid.appendRibFaces(minus, n, kSideMinusX);
    Mesh3D a, b;
    a.fromTriangleSoup(plus);
    b.fromTriangleSoup(minus);
    a.computeNormals();
    b.computeNormals();
    EXPECT_NEAR(a.faces[0].normal.y, b.faces[0].normal.y, 1e-5f);

    TrussRib& r = n.ribs[kSidePlusX];
    r.band = 0;
    r.highPost = 0; // the post above M
    TriangleSoup post;
    part.grid.appendRibFaces(post, n, kSidePlusX);
    Point<3, float> p[12];
    part.grid.ribOutline(p, n.i, n.j, n.level, kSidePlusX);
    ASSERT_EQ(post.size(), 3u);
    EXPECT_TRUE(sameTriangle(post[0], p[0], p[5], p[1]));
    EXPECT_TRUE(sameTriangle(post[1], p[1], p[5], p[7]));
    EXPECT_TRUE(sameTriangle(post[2], p[5], p[8], p[7]));
    r.lowPost = 0;
    TriangleSoup none;
    part.grid.appendRibFaces(none, n, kSidePlusX);
    EXPECT_TRUE(none.empty());
    // A rib that is not live is meshed only while designing.
    TrussRib& dead = n.ribs[kSidePlusY];
    dead.live = 0;
    TriangleSoup generating;
    part.grid.appendRibFaces(generating, n, kSidePlusY);
    EXPECT_TRUE(generating.empty());
    SprtSettings::instance().designPass = true;
    part.grid.appendRibFaces(generating, n, kSidePlusY);
    EXPECT_EQ(generating.size(), 10u);
}

// truss_reduce 2 along x: the first candidate of the row, (1, 1), opens, and (3, 3), two cells
// and two levels from it, opens in the same pass; (1, 3), next to it, stays closed.
TEST_F(TrussPartTest, OpeningsThinDeepWalls)
{
    trussParam().truss.reduce = 2;
    apply();
    block(9, 1, 8);
    allLive();
    part.grid.openWalls();
    for (const TrussNode* n : {&node(1, 0, 1), &node(3, 0, 3)}) {
        EXPECT_FALSE(n->ribs[kSideMinusX].band);
        EXPECT_FALSE(n->ribs[kSidePlusX].band);
        EXPECT_FALSE(n->ribs[kSideMinusX].lowPost);
        EXPECT_FALSE(n->ribs[kSidePlusX].highPost);
        EXPECT_TRUE(n->ribs[kSideMinusX].highPost) << "the node's own column stays";
    }
    EXPECT_TRUE(node(1, 0, 3).ribs[kSideMinusX].band);
    EXPECT_TRUE(node(1, 0, 3).ribs[kSidePlusX].band);
    // The diamond around (1, 1): the bands one level up beside it are gone.
    EXPECT_FALSE(node(0, 0, 2).ribs[kSidePlusX].band);
    EXPECT_FALSE(node(2, 0, 2).ribs[kSideMinusX].band);
    // Without reduction the walls stay whole.
    part.grid.clear();
    trussParam().truss.reduce = 0;
    apply();
    block(9, 1, 8);
    allLive();
    std::vector<TrussNode*> ends;
    part.grid.buildMesh(ends);
    EXPECT_TRUE(node(1, 0, 1).ribs[kSidePlusX].band);
}

// Generation finds end nodes under the lowest live ribs; Analyse finds none.
TEST_F(TrussPartTest, EndNodesOnlyWhileGenerating)
{
    block(5, 5, 6);
    node(2, 2, 6).linkCount = 1;
    part.grid.prepareLinks();
    std::vector<TrussNode*> ends;
    SprtSettings::instance().designPass = true;
    part.grid.buildMesh(ends);
    EXPECT_TRUE(ends.empty());
    EXPECT_FALSE(part.grid.mesh.faces.empty());
    SprtSettings::instance().designPass = false;
    part.grid.buildMesh(ends);
    EXPECT_FALSE(ends.empty());
}

// Walls thickened by 0.5: every connected component is a closed, outward solid in mesh 1; with
// no thickness they stay sheets in mesh 2.
TEST_F(TrussPartTest, ThickWallsAreClosedSolids)
{
    for (float thick : {0.5f, 0.0f}) {
        SCOPED_TRACE(thick);
        trussParam().truss.thick = thick;
        trussParam().truss.reduce = 2;
        apply();
        part.grid.clear();
        block(6, 5, 8);
        node(2, 2, 8).linkCount = 1;
        node(3, 3, 6).linkCount = 2;
        part.grid.prepareLinks();
        std::vector<TrussNode*> ends;
        part.grid.buildMesh(ends);
        ASSERT_FALSE(part.grid.mesh.faces.empty());
        Mesh3D out[3];
        part.grid.appendWalls(out);
        EXPECT_TRUE(out[0].faces.empty());
        if (thick > 0.001f) {
            EXPECT_TRUE(out[2].faces.empty());
            ASSERT_FALSE(out[1].faces.empty());
            EXPECT_TRUE(isClosedOutward(out[1]));
        } else {
            EXPECT_TRUE(out[1].faces.empty());
            EXPECT_FALSE(out[2].faces.empty());
        }
    }
}
