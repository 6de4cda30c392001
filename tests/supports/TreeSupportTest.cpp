// The tree family: its parameter row, twigs, branches and stumps, the pivot check, and Analyse
// then Generate end to end, the same on any thread count.

#include "TreeTestSupport.h"

#include "foundation/TaskRunners.h"
#include "scene/Bench3D.h"
#include "slicing/PartSlicer.h"
#include "tests/supports/SupportEndToEnd.h"
#include "tests/supports/SolidCheck.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>

using namespace bvk;
using namespace supports_test;

namespace {

void zRange(const TriangleSoup& soup, float& lo, float& hi)
{
    lo = 1e30f;
    hi = -1e30f;
    for (const auto& t : soup)
        for (const auto& p : t.v) {
            lo = std::min(lo, p.z);
            hi = std::max(hi, p.z);
        }
}

void zRange(const Mesh3D& mesh, float& lo, float& hi)
{
    lo = 1e30f;
    hi = -1e30f;
    for (const auto& v : mesh.vertices) {
        lo = std::min(lo, v.position.z);
        hi = std::max(hi, v.position.z);
    }
}

Mesh3D meshOf(const TriangleSoup& soup)
{
    Mesh3D m;
    m.fromTriangleSoup(soup);
    return m;
}

std::string soupBytes(const TriangleSoup& soup)
{
    return std::string(reinterpret_cast<const char*>(soup.data()), soup.size() * sizeof(soup[0]));
}

} // namespace

TEST_F(TreeTest, ParameterRowTakesTreeSetsOnly)
{
    TreedParam set;
    set.rebar.edges = 2;
    set.ramus.space = 1.5f;
    gf_supportContext().frameAngle = 0.4f;
    ASSERT_TRUE(TreeSprt3D::instance()->setSupportParam(&set));
    EXPECT_EQ(gf_supportContext().currentSupportParam, &TreeSprt3D::treedParam());
    EXPECT_TRUE(gf_supportContext().twoSidedColumns);
    EXPECT_EQ(gf_supportContext().frameAngle, 0.0f);
    EXPECT_EQ(treeParam().ramus.space, 1.5f);

    StickParam stick;
    stick.rebar.edges = 6;
    gf_supportContext().currentSupportParam = &param;
    EXPECT_FALSE(TreeSprt3D::instance()->setSupportParam(&stick));
    EXPECT_FALSE(TreeSprt3D::instance()->setSupportParam(nullptr));
    EXPECT_EQ(gf_supportContext().currentSupportParam, &param) << "the previous set stays current";
    EXPECT_EQ(treeParam().rebar.edges, 2);
    gf_supportContext().currentSupportParam = &TreeSprt3D::treedParam();
}

TEST(TreeFeet, WideChainEndsSplitIntoFeet)
{
    struct Case {
        float width, footSize;
        size_t count;
        float footWidth;
    } cases[] = {{3.0f, 1.0f, 16, 0.75f}, {3.0f, 2.5f, 1, 3.0f}, {1.39f, 1.0f, 1, 1.39f}, {1.4f, 1.0f, 4, 0.7f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width / c.footSize);
        std::vector<StumpFoot> feet;
        gf_splitFoot(feet, {10.0f, 20.0f, 5.0f}, c.width, c.footSize);
        ASSERT_EQ(feet.size(), c.count);
        float sx = 0.0f, sy = 0.0f, x0 = 1e9f, x1 = -1e9f;
        for (const StumpFoot& f : feet) {
            EXPECT_FLOAT_EQ(f.width, c.footWidth);
            EXPECT_EQ(f.centre.z, 5.0f);
            sx += f.centre.x;
            sy += f.centre.y;
            x0 = std::min(x0, f.centre.x - f.width / 2);
            x1 = std::max(x1, f.centre.x + f.width / 2);
        }
        // The feet tile the chain end's square.
        EXPECT_NEAR(sx / float(feet.size()), 10.0f, 1e-4f);
        EXPECT_NEAR(sy / float(feet.size()), 20.0f, 1e-4f);
        EXPECT_NEAR(x1 - x0, c.width, 1e-4f);
    }
}

// Rods: closed and outward with both caps, for the chamfered square and for polygons; the
// octagon's corners are cut by min(1, w / 5).
TEST_F(TreeTest, RodsAreClosedSolids)
{
    std::vector<Point<3, float>> ring;
    gf_rodRing(ring, {1.0f, 2.0f, 3.0f}, 2.0f, 4);
    ASSERT_EQ(ring.size(), 9u);
    EXPECT_EQ(ring.front().x, ring.back().x);
    EXPECT_EQ(ring.front().y, ring.back().y);
    EXPECT_FLOAT_EQ(ring[0].x, 2.0f);
    EXPECT_FLOAT_EQ(ring[0].y, 2.0f + 0.6f);
    for (int sides : {4, 6}) {
        SCOPED_TRACE(sides);
        TriangleSoup soup;
        gf_appendRod(soup, {0, 0, 5}, 1.0f, {1, 0, 0}, 3.0f, sides, true, true);
        EXPECT_TRUE(isClosedOutward(meshOf(soup)));
        EXPECT_GT(cgalVolume(meshOf(soup)), 0.0);
        TriangleSoup open;
        gf_appendRod(open, {0, 0, 5}, 1.0f, {1, 0, 0}, 3.0f, sides, false, true);
        EXPECT_GT(borderEdgeCount(meshOf(open)), 0u);
    }
    TriangleSoup plates;
    gf_appendRod(plates, {0, 0, 5}, 1.0f, {0, 0, 0}, 2.0f, 2, true, true);
    TriangleSoup expected;
    gf_appendSegmentPlates(expected, {0, 0, 5}, 0.5f, {0, 0, 0}, 1.0f);
    EXPECT_EQ(soupBytes(plates), soupBytes(expected));
}

// Twigs by where the pivot ends: on the platform (one or two rods), at a node (closed, it
// only touches the branch), on the part (short ones give nothing), and with two edges as plates.
TEST_F(TreeTest, TwigsFollowWhereThePivotEnds)
{
    struct Case {
        const char* name;
        float topZ, baseZ;
        uint8_t flags;
        int edges;
        bool empty, closed;
    } cases[] = {
        {"platform, long", 6.0f, 0.0f, SprtPivot_::kGrid, 4, false, true},
        {"platform, cone reaches the platform", 1.0f, 0.0f, SprtPivot_::kGrid, 4, false, true},
        {"platform, polygon section", 6.0f, 0.0f, SprtPivot_::kGrid, 6, false, true},
        {"ends at a node", 6.0f, 3.0f, SprtPivot_::kGrid | SprtPivot_::kBaseFixed, 4, false, true},
        {"on the part, under min_length", 6.0f, 5.2f, SprtPivot_::kGrid | SprtPivot_::kHanging, 4, true, false},
        {"on the part", 6.0f, 3.0f, SprtPivot_::kGrid | SprtPivot_::kHanging, 4, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        treeParam().rebar.edges = int16_t(c.edges);
        SprtTreePivot pivot;
        pivot.top = {2.0f, 3.0f, c.topZ};
        pivot.base = {2.0f, 3.0f, c.baseZ};
        pivot.flags = c.flags;
        TriangleSoup soup;
        pivot.makeColumnSoup(soup);
        ASSERT_EQ(soup.empty(), c.empty);
        if (c.empty)
            continue;
        EXPECT_EQ(bool(isClosedOutward(meshOf(soup))), c.closed);
        float lo, hi;
        zRange(soup, lo, hi);
        // The upper end is the pivot's top end.
        EXPECT_FLOAT_EQ(hi, pivot.endPoint(0).z);
        EXPECT_FLOAT_EQ(lo, pivot.endPoint(2).z);
        EXPECT_GE(lo, 0.0f);
    }
    // Two edges: the shared plate columns of the framework.
    treeParam().rebar.edges = 2;
    const float rebar[3] = {treeParam().rebar.size, treeParam().rebar.cone, treeParam().rebar.height};
    SprtTreePivot pivot;
    pivot.top = {0, 0, 6};
    pivot.base = {0, 0, 0};
    pivot.flags = SprtPivot_::kGrid;
    TriangleSoup soup, expected;
    pivot.makeColumnSoup(soup);
    gf_appendPivotColumn(expected, pivot, rebar, 0.0f);
    ASSERT_FALSE(soup.empty());
    EXPECT_EQ(soupBytes(soup), soupBytes(expected));
    pivot.base = {0, 0, 3};
    pivot.flags |= SprtPivot_::kHanging;
    soup.clear();
    expected.clear();
    pivot.makeColumnSoup(soup);
    gf_appendPivotStraight(expected, pivot, rebar, 0.0f);
    ASSERT_FALSE(soup.empty());
    EXPECT_EQ(soupBytes(soup), soupBytes(expected));
}

namespace {

// A tree support object over a hand-made grid: one column per listed cell, every pivot in one
// free region.
class TreePartTest : public TreeTest
{
protected:
    SprtTreePart part;

    void TearDown() override
    {
        part.clear();
        TreeTest::TearDown();
    }
    void column(int i, int j, int top) { part.grid.columns[SprtGrid_::cellKey({i, j})] = top; }
    TreeNode& node(int i, int j, int level) { return part.grid.nodes.at(nodeKey(i, j, level)); }
    SprtTreePivot* addPivot(TreeNode* n, const Point<3, float>& top)
    {
        SprtTreePivot* pivot = new SprtTreePivot;
        pivot->top = top;
        pivot->base = {top.x, top.y, 0.0f};
        pivot->flags = SprtPivot_::kHand;
        pivot->node = n;
        if (n != nullptr)
            n->flags |= TreeNode::kPivotStart;
        if (part.freeRegions.empty()) {
            SprtTreeRegion* region = new SprtTreeRegion;
            region->setFlags(SprtPivot_::kHand);
            part.freeRegions.push_back(region);
        }
        part.freeRegions[0]->pivots.push_back(pivot);
        return pivot;
    }
};

} // namespace

// A chain ending at level 0 reaches the platform with its branch and gets no stump; one ending
// at level 3 gets a trunk from there down to z 0, closed and no lower. Scale 3 with stump size
// 1 splits it into 16 touching feet of 0.75, each a closed solid of its own, also in the joined mesh.
TEST_F(TreePartTest, StumpsStandUnderChainEndsAboveTheGround)
{
    part.grid.step = 1.0f;
    column(0, 0, 6);
    column(4, 0, 6);
    part.grid.buildNodes();
    addPivot(&node(0, 0, 6), {0, 0, 8});
    addPivot(&node(4, 0, 6), {4, 0, 8});
    gf_linkNodes(node(0, 0, 6), &node(0, 0, 0), false);
    gf_linkNodes(node(4, 0, 6), &node(4, 0, 3), false);
    Mesh3D out[3];
    part.appendStumps(out);
    ASSERT_FALSE(out[0].faces.empty()) << "stump edges 4 go to mesh 0";
    EXPECT_TRUE(out[1].faces.empty());
    EXPECT_TRUE(isClosedOutward(out[0]));
    float lo, hi;
    zRange(out[0], lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 3.0f);
    for (const auto& v : out[0].vertices)
        EXPECT_GT(v.position.x, 3.0f) << "only the chain at x 4 has a trunk";

    node(4, 0, 3).scale = 3.0f;
    Mesh3D split[3];
    part.appendStumps(split);
    EXPECT_EQ(split[0].faces.size(), 16 * out[0].faces.size());
    // Neighbouring feet touch along their flat sides and overlap towards the wider base: each
    // is a shell of its own.
    EXPECT_TRUE(isClosedOutward(split[0]));
    std::vector<StumpFoot> feet;
    gf_splitFoot(feet, part.grid.nodePoint(node(4, 0, 3)), 3.0f, treeParam().stump.rod.size);
    ASSERT_EQ(feet.size(), 16u);
    for (const StumpFoot& foot : feet) {
        TriangleSoup soup;
        int kind = -1;
        part.appendStump(foot, {foot.centre.x, foot.centre.y, 0.0f}, soup, kind);
        EXPECT_EQ(kind, 0);
        EXPECT_TRUE(isClosedOutward(meshOf(soup)));
        zRange(soup, lo, hi);
        EXPECT_EQ(lo, 0.0f);
    }
}

// A trunk above the lowest growing level looks for the part below it: on an up face at z 1 it
// takes the tip's section and mesh (6 edges: mesh 1), when hanging supports are allowed.
TEST_F(TreePartTest, StumpsOnThePartTakeTheRebarSection)
{
    SprtSettings::instance().allowHanging = true;
    treeParam().rebar.edges = 6;
    part.grid.step = 1.0f;
    addSquare(part.faces, 0.0f, 0.0f, 3.0f, 1.0f, true);
    part.upFaces = allIds(part.faces);
    column(0, 0, 6);
    part.grid.buildNodes();
    addPivot(&node(0, 0, 6), {0, 0, 8});
    gf_linkNodes(node(0, 0, 6), &node(0, 0, 4), true);
    Mesh3D out[3];
    part.appendStumps(out);
    EXPECT_TRUE(out[0].faces.empty());
    ASSERT_FALSE(out[1].faces.empty());
    float lo, hi;
    zRange(out[1], lo, hi);
    EXPECT_NEAR(lo, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(hi, 4.0f);
    EXPECT_TRUE(isClosedOutward(out[1]));
}

// The branch mesh of one chain with capped ends (6-edged rebar and stump) is one closed solid;
// each branch is as wide as size times its nodes' scales.
TEST_F(TreePartTest, BranchesOfAChainFormAClosedSolid)
{
    treeParam().rebar.edges = 6;
    treeParam().stump.rod.edges = 6;
    treeParam().ramus.length = 1.0f;
    part.grid.step = 1.0f;
    column(0, 0, 5);
    part.grid.buildNodes();
    addPivot(&node(0, 0, 5), {0, 0, 7});
    part.grid.grow();
    part.refreshTrees();
    const Mesh3D& mesh = part.grid.mesh;
    ASSERT_FALSE(mesh.faces.empty());
    EXPECT_TRUE(isClosedOutward(mesh));
    float lo, hi;
    zRange(mesh, lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 5.0f);
    float widest = 0.0f;
    for (const auto& v : mesh.vertices)
        if (v.position.z == 0.0f)
            widest = std::max(widest, std::fabs(v.position.x) * 2.0f);
    EXPECT_NEAR(widest, treeParam().rebar.size * node(0, 0, 0).scale, 1e-4f);
    // The pivot now ends exactly at its node.
    SprtPivot_* pivot = part.freeRegions[0]->pivots[0];
    const Point<3, float> at = part.grid.nodePoint(node(0, 0, 5));
    EXPECT_EQ(pivot->base.x, at.x);
    EXPECT_EQ(pivot->base.z, at.z);
    EXPECT_TRUE(pivot->flags & SprtPivot_::kBaseFixed);
}

// Two or three branches merging at one node, the trunk below passing through a plain node:
// every run between merges is a closed solid of its own that touches the others at the node,
// and so are the twigs and the stump. Sliced, the branches fill one region where they meet.
TEST_F(TreePartTest, MergedBranchesAreClosedSolids)
{
    struct Case {
        const char* name;
        int branches, endLevel, edges;
    } cases[] = {
        {"two branches, trunk to the platform", 2, 0, 4},
        {"three branches, trunk on a stump", 3, 1, 4},
        {"three branches, six edges", 3, 1, 6},
    };
    const int tops[3][2] = {{0, 0}, {4, 0}, {2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        part.clear();
        treeParam().rebar.edges = int16_t(c.edges);
        treeParam().stump.rod.edges = int16_t(c.edges);
        part.grid.step = 1.0f;
        for (int b = 0; b < c.branches; ++b)
            column(tops[b][0], tops[b][1], 6);
        column(2, 0, 3);
        part.grid.buildNodes();
        TreeNode& merge = node(2, 0, 3);
        for (int b = 0; b < c.branches; ++b) {
            TreeNode& top = node(tops[b][0], tops[b][1], 6);
            addPivot(&top, {float(tops[b][0]), float(tops[b][1]), 8.0f});
            gf_linkNodes(top, &merge, true);
        }
        gf_linkNodes(merge, &node(2, 0, 2), true);
        gf_linkNodes(node(2, 0, 2), &node(2, 0, c.endLevel), true);
        ASSERT_TRUE(gf_branchPassesThrough(node(2, 0, 2)));
        ASSERT_FALSE(gf_branchPassesThrough(merge));

        Mesh3D out[3];
        const Primitive<3, 2, float> box{-80, -80, -80, 80, 80, 80};
        part.collectGeometry(out, box);
        EXPECT_TRUE(isClosedOutward(part.grid.mesh));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(out[i].faces.empty() || isClosedOutward(out[i])) << "mesh " << i;

        // The stage unites the loops of a layer: where the branches meet above the node and
        // along the trunk down to the stump there is one region, and nowhere a hole.
        Mesh3D all;
        for (const Mesh3D& m : out)
            all.append(m);
        float lo, hi;
        zRange(all, lo, hi);
        EXPECT_EQ(lo, 0.0f);
        std::map<int, Contour<2, int>> layers;
        sliceMeshLayers(layers, all, nullptr, 0.1f, false);
        ASSERT_FALSE(layers.empty());
        for (const auto& layer : layers) {
            SCOPED_TRACE(layer.first);
            for (const Polygon<2, int>& polygon : layer.second.polygons)
                EXPECT_TRUE(polygon.holes.empty());
            if (layer.first > c.endLevel * 1000 && layer.first < 3300) {
                EXPECT_EQ(layer.second.polygons.size(), 1u);
            }
        }
    }
}

// checkPivots removes a blocked pivot unless it ends at a node.
TEST_F(TreePartTest, PivotsWithANodeSurviveTheCheck)
{
    part.grid.step = 1.0f;
    column(0, 0, 2);
    part.grid.buildNodes();
    SprtTreeBatch* batch = new SprtTreeBatch;
    SprtTreeRegion* region = new SprtTreeRegion;
    region->setFlags(SprtPivot_::kGrid);
    for (int k = 0; k < 2; ++k) {
        SprtTreePivot* pivot = new SprtTreePivot;
        pivot->top = {0, 0, 8};
        pivot->base = {0, 0, 0};
        pivot->flags = SprtPivot_::kGrid;
        pivot->node = k == 0 ? &node(0, 0, 2) : nullptr;
        region->pivots.push_back(pivot);
    }
    batch->regions.push_back(region);
    part.batches.push_back(batch);
    std::map<int, LayerBoxes> boxes;
    boxes[4000] = squareLayer(-1000, -1000, 1000, 1000);
    part.checkPivots(boxes);
    ASSERT_EQ(region->pivots.size(), 1u) << "the pivot without a node is removed";
    EXPECT_EQ(region->pivots[0]->flags, SprtPivot_::kGrid);
    EXPECT_EQ(dynamic_cast<SprtTreePivot*>(region->pivots[0])->node, &node(0, 0, 2));
}

// Hand pivots attach to the grid and grow at once.
TEST_F(TreePartTest, HandPivotsAttachAndGrow)
{
    part.grid.step = 1.0f;
    for (int i = 0; i <= 4; ++i)
        column(i, 0, 4);
    part.grid.buildNodes();
    addSquare(part.faces, 2.0f, 0.0f, 3.0f, 6.0f, false);
    EXPECT_TRUE(part.addPivotAt({2.0f, 0.0f, 5.0f}, {0, 0, -1}));
    ASSERT_EQ(part.freeRegions.size(), 1u);
    ASSERT_EQ(part.freeRegions[0]->pivots.size(), 1u);
    const SprtTreePivot* pivot = dynamic_cast<const SprtTreePivot*>(part.freeRegions[0]->pivots[0]);
    ASSERT_NE(pivot, nullptr);
    ASSERT_NE(pivot->node, nullptr);
    EXPECT_NEAR(pivot->top.z, 6.0f, 1e-4f) << "snapped onto the face above";
    EXPECT_EQ(gf_chainEnd(pivot->node)->level, 0);
    EXPECT_FALSE(pivot->column.faces.empty());
    // A line of fewer than two seeds adds nothing.
    std::vector<OutlinePoint> line(1);
    EXPECT_FALSE(part.addPivotsAlong(line));
}

// The footprint becomes the convex hull of its outer loops.
TEST_F(TreePartTest, FootprintHullCoversEveryLoop)
{
    Paths64 paths = {{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, {{5000, 0}, {6000, 0}, {6000, 3000}, {5000, 3000}}};
    part.footprint.fromPaths64(paths);
    part.hullFootprint();
    ASSERT_EQ(part.footprint.polygons.size(), 1u);
    const Polyline<2, int>& hull = part.footprint.polygons.front().outer;
    EXPECT_EQ(hull.kind, kPolylineOuter);
    EXPECT_EQ(hull.points.size(), 5u);
    EXPECT_EQ(part.footprint.box.x0, 0);
    EXPECT_EQ(part.footprint.box.x1, 6000);
    EXPECT_EQ(part.footprint.box.y1, 3000);
    EXPECT_GT(hull.area, 0.0f);
    part.footprint.reset();
    part.hullFootprint();
    ASSERT_EQ(part.footprint.polygons.size(), 1u);
    EXPECT_TRUE(part.footprint.polygons.front().outer.points.empty());
}

namespace {

// Analyse and Generate of tree supports on floating boxes over the default plate.
class TreeEndToEnd : public TreeTest
{
protected:
    StoredParts parts;
    std::vector<Part3D*>& list = parts.list;
    std::vector<uint16_t>& made = parts.made;
    uint8_t savedThreads = 0;

    void SetUp() override
    {
        TreeTest::SetUp();
        savedThreads = SynchMP::instance()->threadCount;
        SprtSettings& s = SprtSettings::instance();
        s.gridSupports = true;
        s.edgeSupports = true;
        s.sharedSupports = false;
        s.findLowest = false;
        gf_setMeshLayerSlicer(sliceMeshLayers);
        Bench3D* bench = Bench3D::instance();
        bench->param.resetDefaults();
        bench->param.bolts.clear();
        bench->rebuild();
    }
    void TearDown() override
    {
        TreeSprt3D::instance()->clearAll();
        parts.removeAll();
        SynchMP::instance()->threadCount = savedThreads;
        SprtSettings& s = SprtSettings::instance();
        s.gridSupports = false;
        s.edgeSupports = false;
        gf_setMeshLayerSlicer(nullptr);
        TreeTest::TearDown();
    }
    Part3D* addBox(float x, float y, float z, float sx, float sy, float sz)
    {
        return parts.addBox(x, y, z, sx, sy, sz);
    }
    void analyse() { parts.analyse(TreeSprt3D::instance()); }
    SprtTreePart* object()
    {
        auto& map = TreeSprt3D::instance()->supportMap;
        return map.empty() ? nullptr : dynamic_cast<SprtTreePart*>(map.begin()->second);
    }
    // Node links and scales, then every collected mesh's vertices and faces.
    std::string designBytes()
    {
        std::ostringstream out;
        for (auto& entry : TreeSprt3D::instance()->supportMap) {
            SprtTreePart* tree = dynamic_cast<SprtTreePart*>(entry.second);
            for (const auto& n : tree->grid.nodes)
                out << n.first << ':' << (n.second.down ? n.second.down->key() : -1) << ':' << n.second.scale << ';';
            Mesh3D meshes[3];
            const Primitive<3, 2, float> box{-80, -80, -80, 80, 80, 80};
            tree->collectGeometry(meshes, box);
            for (const Mesh3D& m : meshes) {
                for (const auto& v : m.vertices)
                    out.write(reinterpret_cast<const char*>(&v.position), sizeof v.position);
                for (const auto& f : m.faces)
                    out << f.corners[0] << ',' << f.corners[1] << ',' << f.corners[2] << ';';
            }
        }
        return out.str();
    }
};

} // namespace

// A 10 x 8 x 1 box floating at 8 mm and a 4 x 4 x 1 box at 5 mm: pivots attach to nodes,
// branches merge into fewer chain ends, stumps reach the platform and no lower, every twig's
// upper end is at its pivot's top end, every component of the meshes is closed and outward.
TEST_F(TreeEndToEnd, AnalyseGrowsTreesUnderTheBox)
{
    addBox(-5, -4, 8, 10, 8, 1);
    analyse();
    SprtTreePart* tree = object();
    ASSERT_NE(tree, nullptr);
    EXPECT_FALSE(tree->grid.nodes.empty());
    EXPECT_FALSE(tree->partBox.isEmpty());
    size_t pivots = 0, attached = 0;
    TreeNodeSet ends;
    for (SprtBatch_* batch : tree->batches)
        for (SprtRegion_* region : batch->regions)
            for (SprtPivot_* p : region->pivots) {
                const SprtTreePivot* pivot = dynamic_cast<const SprtTreePivot*>(p);
                ASSERT_NE(pivot, nullptr);
                ++pivots;
                if (pivot->node == nullptr)
                    continue;
                ++attached;
                ends.insert(gf_chainEnd(pivot->node));
                ASSERT_FALSE(pivot->column.faces.empty());
                float lo, hi;
                zRange(pivot->column, lo, hi);
                EXPECT_NEAR(hi, pivot->endPoint(0).z, 1e-4f);
                EXPECT_NEAR(pivot->top.z, 8.0f, 1e-3f);
            }
    ASSERT_GT(attached, 10u);
    EXPECT_LT(ends.size(), attached) << "branches merged";

    Mesh3D out[3];
    const Primitive<3, 2, float> box{-80, -80, -80, 80, 80, 80};
    tree->collectGeometry(out, box);
    ASSERT_FALSE(out[0].faces.empty());
    float lo, hi;
    zRange(out[0], lo, hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_LE(hi, 8.0f + treeParam().rebar.extend + 1e-4f);
    const Mesh3D& branches = tree->grid.mesh;
    ASSERT_FALSE(branches.faces.empty());
    zRange(branches, lo, hi);
    EXPECT_GE(lo, 0.0f);
    // Merged branches, split feet and twigs: each component closed and outward.
    EXPECT_TRUE(isClosedOutward(branches));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(out[i].faces.empty() || isClosedOutward(out[i])) << "mesh " << i;

    ASSERT_TRUE(TreeSprt3D::instance()->createSupportParts(nullptr));
    const Part3D* owner = list[0];
    ASSERT_FALSE(owner->childs.empty());
    for (uint16_t id : owner->childs)
        made.insert(made.begin(), id);
}

// The whole design, links, scales and meshes, on one thread and on eight, over 20 runs.
TEST_F(TreeEndToEnd, DesignIsTheSameOnAnyThreadCount)
{
    addBox(-5, -4, 8, 10, 8, 1);
    addBox(8, -2, 5, 4, 4, 1);
    SynchMP::instance()->threadCount = 1;
    analyse();
    const std::string expected = designBytes();
    ASSERT_GT(expected.size(), 1000u);
    SynchMP::instance()->threadCount = 8;
    for (int run = 0; run < 20; ++run) {
        analyse();
        ASSERT_EQ(designBytes(), expected) << "run " << run;
    }
}
