// The truss family: its parameter row, pivot columns, linking, the output meshes, and Analyse
// then Generate end to end, the same on any thread count.

#include "TrussTestSupport.h"

#include "foundation/TaskRunners.h"
#include "scene/Bench3D.h"
#include "slicing/PartSlicer.h"
#include "tests/supports/SolidCheck.h"
#include "tests/supports/SupportEndToEnd.h"

#include <cmath>
#include <sstream>

using namespace bvk;
using namespace supports_test;

TEST_F(TrussTest, ParameterRowTakesTrussSetsOnly)
{
    TrussParam set;
    set.truss.angle = 30.0f;
    set.truss.width = 2.0f;
    set.truss.space = 3.0f;
    set.rot_angle = 10.0f;
    gf_supportContext().twoSidedColumns = false;
    ASSERT_TRUE(TrussSprt3D::instance()->setSupportParam(&set));
    EXPECT_EQ(gf_supportContext().currentSupportParam, &TrussSprt3D::trussParam());
    EXPECT_TRUE(gf_supportContext().twoSidedColumns);
    EXPECT_FLOAT_EQ(gf_supportContext().frameAngle, 10.0f * 0.01745329252f);
    const double a = 30.0 * 0.01745329252;
    EXPECT_FLOAT_EQ(SprtTrussSize_::tanAngle, float(std::tan(a)));
    EXPECT_FLOAT_EQ(SprtTrussSize_::cellSize, 3.0f);
    EXPECT_FLOAT_EQ(SprtTrussSize_::levelStep, 3.0f / float(std::tan(a)));
    EXPECT_FLOAT_EQ(SprtTrussSize_::ribRise, float(std::cos(a) * 2.0));
    EXPECT_FLOAT_EQ(SprtTrussSize_::ribRun, SprtTrussSize_::ribRise * SprtTrussSize_::tanAngle);

    // Another family's set, or none: false, and nothing changes.
    const float level = SprtTrussSize_::levelStep;
    StickParam stick;
    gf_supportContext().currentSupportParam = &param;
    EXPECT_FALSE(TrussSprt3D::instance()->setSupportParam(&stick));
    EXPECT_FALSE(TrussSprt3D::instance()->setSupportParam(nullptr));
    EXPECT_EQ(gf_supportContext().currentSupportParam, &param);
    EXPECT_EQ(SprtTrussSize_::levelStep, level);
    EXPECT_FLOAT_EQ(gf_supportContext().frameAngle, 10.0f * 0.01745329252f);
    EXPECT_EQ(trussParam().truss.space, 3.0f);
    gf_supportContext().currentSupportParam = &TrussSprt3D::trussParam();
}

// Pivot columns by where the pivot stands: on the platform one tapered segment up to height +
// 0.5 long, a cone and a body beyond; on the part a straight column from min_length on.
TEST_F(TrussTest, PivotColumnsFollowWhereThePivotStands)
{
    const float h = trussParam().rebar.height;
    struct Case {
        const char* name;
        float top, base;
        uint8_t flags;
        size_t triangles; // plates: two triangles per plate and segment
    } cases[] = {
        {"platform, exactly height", h, 0.0f, SprtPivot_::kGrid, 4},
        {"platform, height + 0.49", h + 0.49f, 0.0f, SprtPivot_::kGrid, 4},
        {"platform, longer than height + 0.5", h + 0.6f, 0.0f, SprtPivot_::kGrid, 8},
        {"platform, shorter than height", h - 0.1f, 0.0f, SprtPivot_::kGrid, 0},
        {"on the part", 6.0f, 3.0f, SprtPivot_::kGrid | SprtPivot_::kHanging, 4},
        {"on the part, under min_length", 6.0f, 5.5f, SprtPivot_::kGrid | SprtPivot_::kHanging, 0},
        {"void", 6.0f, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SprtTrussPivot pivot;
        pivot.top = {1.0f, 2.0f, c.top};
        pivot.base = {1.0f, 2.0f, c.base};
        pivot.flags = c.flags;
        TriangleSoup soup;
        pivot.makeColumnSoup(soup);
        EXPECT_EQ(soup.size(), c.triangles);
        if (soup.empty())
            continue;
        float hi = -1e9f, lo = 1e9f;
        for (const auto& t : soup)
            for (const auto& p : t.v) {
                hi = std::max(hi, p.z);
                lo = std::min(lo, p.z);
            }
        EXPECT_FLOAT_EQ(hi, pivot.endPoint(0).z);
        EXPECT_FLOAT_EQ(lo, pivot.endPoint(2).z);
    }
}

// A pivot with no node: on the platform it stays; on the part it is removed, or kept with bit
// 0x02 where hanging supports are allowed.
TEST_F(TrussPartTest, UnlinkedPivotsStandOrHang)
{
    for (bool hanging : {false, true}) {
        SCOPED_TRACE(hanging);
        part.clear();
        SprtSettings::instance().allowHanging = hanging;
        addPivot({1, 1, 8}, {1, 1, 3});
        addPivot({2, 1, 8}, {2, 1, 0});
        handRegion().linkPivots(part.grid);
        const std::vector<SprtPivot_*>& pivots = handRegion().pivots;
        ASSERT_EQ(pivots.size(), hanging ? 2u : 1u);
        const SprtTrussPivot* onPlatform = dynamic_cast<const SprtTrussPivot*>(pivots.back());
        EXPECT_EQ(onPlatform->flags, SprtPivot_::kHand);
        EXPECT_EQ(onPlatform->link, nullptr);
        if (hanging)
            EXPECT_EQ(pivots[0]->flags, SprtPivot_::kHand | SprtPivot_::kHanging);
    }
}

// A linked pivot ends exactly at its node: base on the node, bit 0x01 above the platform.
TEST_F(TrussPartTest, LinkedPivotsEndAtTheirNode)
{
    block(5, 5, 4);
    const float c = SprtTrussSize_::cellSize, dz = SprtTrussSize_::levelStep;
    SprtTrussPivot* pivot = addPivot({2 * c, 2 * c, 4 * dz + 3.0f}, {2 * c, 2 * c, 0.0f});
    handRegion().linkPivots(part.grid);
    ASSERT_EQ(pivot->link, &node(2, 2, 4));
    EXPECT_EQ(pivot->base.z, part.grid.nodePoint(node(2, 2, 4)).z);
    EXPECT_EQ(pivot->flags, SprtPivot_::kHand | SprtPivot_::kBaseFixed);
    EXPECT_EQ(node(2, 2, 4).links(), 1);
    EXPECT_FALSE(part.blockedAt(pivot, part.grid.layerBoxes));
    // Linking again starts from the pivot's own base, not from the node.
    part.grid.resetLinkCounts();
    handRegion().linkPivots(part.grid);
    EXPECT_EQ(pivot->link, &node(2, 2, 4));
    EXPECT_EQ(node(2, 2, 4).links(), 1);
}

namespace {

struct Routing {
    float linkThick, trussThick;
};

// Which output meshes hold what, after collecting a lattice with one hand pivot.
class TrussCollectTest : public TrussPartTest
{
protected:
    SprtTrussPivot* pivot = nullptr;

    void build(const Routing& r)
    {
        trussParam().link.thick = r.linkThick;
        trussParam().truss.thick = r.trussThick;
        apply();
        part.clear();
        block(5, 5, 4);
        const float c = SprtTrussSize_::cellSize, dz = SprtTrussSize_::levelStep;
        pivot = addPivot({2 * c, 2 * c, 4 * dz + 3.0f}, {2 * c, 2 * c, 0.0f});
        handRegion().linkPivots(part.grid);
        handRegion().rebuildPivots(gf_supportContext().frame);
    }
};

} // namespace

// link_thick 0 puts pivot columns into mesh 2 and 0.0011 into mesh 1; truss_thick does the same
// for walls and end-node columns. The node reached only by a hand pivot carries live ribs.
TEST_F(TrussCollectTest, ThicknessesChooseTheOutputMeshes)
{
    const Primitive<3, 2, float> box{-80, -80, -80, 80, 80, 80};
    const Routing rows[] = {{0.0f, 0.0f}, {0.0011f, 0.0011f}, {0.0011f, 0.0f}, {0.0f, 0.0011f}};
    for (const Routing& r : rows) {
        SCOPED_TRACE(std::to_string(r.linkThick) + " " + std::to_string(r.trussThick));
        build(r);
        ASSERT_NE(pivot->link, nullptr);
        Mesh3D columns[3];
        handRegion().collect(columns, box);
        const int columnMesh = r.linkThick > 0.001f ? 1 : 2;
        EXPECT_FALSE(columns[columnMesh].faces.empty());
        EXPECT_TRUE(columns[3 - columnMesh].faces.empty());

        Mesh3D out[3];
        part.collectGeometry(out, box);
        EXPECT_TRUE(out[0].faces.empty());
        const int wallMesh = r.trussThick > 0.001f ? 1 : 2;
        ASSERT_FALSE(out[wallMesh].faces.empty());
        if (columnMesh != wallMesh)
            EXPECT_FALSE(out[columnMesh].faces.empty());
        else
            EXPECT_TRUE(out[3 - wallMesh].faces.empty());
        // The hand pivot counted: its node seeds live ribs below it.
        const TrussNode& linked = node(2, 2, 4);
        EXPECT_EQ(linked.links(), 1);
        int live = 0;
        for (const TrussRib& rib : linked.ribs)
            live += rib.live;
        EXPECT_EQ(live, 4);
        EXPECT_FALSE(part.grid.links.empty());
    }
}

// Columns built while designing are plates; generation builds them again with link_thick.
TEST_F(TrussCollectTest, GenerationRebuildsColumnsWithLinkThickness)
{
    SprtSettings::instance().designPass = true;
    build({0.3f, 0.0f});
    const size_t designed = pivot->column.faces.size();
    ASSERT_GT(designed, 0u);
    SprtSettings::instance().designPass = false;
    Mesh3D out[3];
    part.collectGeometry(out, {-80, -80, -80, 80, 80, 80});
    ASSERT_EQ(handRegion().pivots.size(), 1u);
    TriangleSoup solid;
    pivot->makeColumnSoup(solid);
    Mesh3D welded;
    welded.fromTriangleSoup(solid);
    EXPECT_EQ(pivot->column.faces.size(), welded.faces.size());
    EXPECT_NE(pivot->column.faces.size(), designed);
    // The solid column is as thick as link_thick across its arms.
    float yMin = 1e9f, yMax = -1e9f;
    const float x = pivot->top.x;
    for (const auto& v : pivot->column.vertices)
        if (std::fabs(v.position.x - x) > 0.3f) {
            yMin = std::min(yMin, v.position.y);
            yMax = std::max(yMax, v.position.y);
        }
    EXPECT_NEAR(yMax - yMin, 0.3f, 1e-4f);
    EXPECT_FALSE(out[1].faces.empty());
}

namespace {

// Analyse and Generate of truss supports on floating boxes over the default plate.
class TrussEndToEnd : public TrussTest
{
protected:
    StoredParts parts;
    uint8_t savedThreads = 0;

    void SetUp() override
    {
        TrussTest::SetUp();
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
        TrussSprt3D::instance()->clearAll();
        parts.removeAll();
        SynchMP::instance()->threadCount = savedThreads;
        SprtSettings& s = SprtSettings::instance();
        s.gridSupports = false;
        s.edgeSupports = false;
        gf_setMeshLayerSlicer(nullptr);
        TrussTest::TearDown();
    }
    void analyse()
    {
        SprtSettings::instance().designPass = true;
        parts.analyse(TrussSprt3D::instance());
        SprtSettings::instance().designPass = false;
    }
    SprtTrussPart* object()
    {
        auto& map = TrussSprt3D::instance()->supportMap;
        return map.empty() ? nullptr : dynamic_cast<SprtTrussPart*>(map.begin()->second);
    }
    // The lattice (rib parts, liveness, link counts), every pivot's link, then every collected
    // mesh's vertices and faces.
    std::string designBytes()
    {
        std::ostringstream out;
        for (auto& entry : TrussSprt3D::instance()->supportMap) {
            SprtTrussPart* truss = dynamic_cast<SprtTrussPart*>(entry.second);
            Mesh3D meshes[3];
            truss->collectGeometry(meshes, {-80, -80, -80, 80, 80, 80});
            for (const auto& n : truss->grid.nodes) {
                out << n.first << ':' << n.second.links();
                for (const TrussRib& r : n.second.ribs)
                    out << int(r.band) << int(r.lowPost) << int(r.highPost) << int(r.live);
                out << ';';
            }
            for (SprtBatch_* batch : truss->batches)
                for (SprtRegion_* region : batch->regions)
                    for (SprtPivot_* p : region->pivots) {
                        const SprtTrussPivot* pivot = dynamic_cast<const SprtTrussPivot*>(p);
                        out << (pivot->link ? pivot->link->key() : -1) << ',';
                    }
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

// A 10 x 8 x 1 box floating at 8 mm: a lattice under it, pivots linked to its nodes, walls
// drawn while designing; generation gives walls and columns as support parts. With truss_thick
// 0.5 every shell of the walls is closed and outward.
TEST_F(TrussEndToEnd, AnalyseAndGenerateUnderABox)
{
    trussParam().truss.thick = 0.5f;
    trussParam().link.thick = 0.3f;
    apply();
    parts.addBox(-5, -4, 8, 10, 8, 1);
    analyse();
    SprtTrussPart* truss = object();
    ASSERT_NE(truss, nullptr);
    ASSERT_FALSE(truss->grid.nodes.empty());
    EXPECT_FALSE(truss->grid.mesh.faces.empty()) << "walls are shown while designing";
    size_t pivots = 0, linked = 0;
    for (SprtBatch_* batch : truss->batches)
        for (SprtRegion_* region : batch->regions)
            for (SprtPivot_* p : region->pivots) {
                ++pivots;
                const SprtTrussPivot* pivot = dynamic_cast<const SprtTrussPivot*>(p);
                ASSERT_NE(pivot, nullptr);
                if (pivot->link == nullptr)
                    continue;
                ++linked;
                EXPECT_EQ(pivot->base.z, truss->grid.nodePoint(*pivot->link).z);
                EXPECT_LE(pivot->base.z, pivot->top.z);
            }
    ASSERT_GT(linked, 5u);

    Mesh3D out[3];
    truss->collectGeometry(out, {-80, -80, -80, 80, 80, 80});
    ASSERT_FALSE(out[1].faces.empty());
    EXPECT_TRUE(out[0].faces.empty());
    EXPECT_TRUE(out[2].faces.empty());
    ASSERT_FALSE(truss->grid.mesh.faces.empty());
    EXPECT_TRUE(isClosedOutward(truss->grid.mesh));
    for (const auto& v : out[1].vertices)
        EXPECT_GE(v.position.z, -1e-4f);

    analyse();
    ASSERT_TRUE(TrussSprt3D::instance()->createSupportParts(nullptr));
    const Part3D* owner = parts.list[0];
    ASSERT_FALSE(owner->childs.empty());
    for (uint16_t id : owner->childs)
        parts.made.insert(parts.made.begin(), id);
}

// The whole design, lattice, links and meshes, on one thread and on eight, over 20 runs.
TEST_F(TrussEndToEnd, DesignIsTheSameOnAnyThreadCount)
{
    trussParam().link.limit = 2;
    trussParam().link.disper = true;
    apply();
    parts.addBox(-5, -4, 8, 10, 8, 1);
    parts.addBox(8, -2, 5, 4, 4, 1);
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
