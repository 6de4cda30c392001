// Every support family on parts with material under their overhangs, built scenes and curved or
// thin-walled parts: no support material lies deeper inside the part than the family's own tips,
// judged by an independent point-in-mesh test on samples of every support triangle; every support
// body stands on the platform or, with hanging supports, on the part's upper surface; with hanging
// supports off no corner touches the part but at a tip; the overhang the program reports bare
// agrees with the judge's own count of what no support reaches from below; one and eight
// threads give the same supports.

#include "scene/PartsManager.h"
#include "slicing/PartSlicer.h"
#include "tests/supports/SolidCheck.h"
#include "tests/supports/SupportJudge.h"
#include "tests/supports/SupportScenes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace bvk;
using namespace supports_test;

namespace {

// Sanitizer builds run the scenes that showed a fault of every family (a table whose block ends
// on a lattice level, the arch over a ledge, the stepped pyramid, the flush edge, the slotted
// bracket), and compare thread counts on the table only: each Analyse takes seconds there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct SceneCase {
    Family family;
    int scene; // index into supportScenes()
};

// The bench, thread count and support switches of a scene run, restored afterwards.
class SceneRun : public ::testing::Test
{
protected:
    uint8_t savedThreads = 0;

    void SetUp() override
    {
        gf_supportContext() = SupportContext();
        savedThreads = SynchMP::instance()->threadCount;
        gf_setMeshLayerSlicer(sliceMeshLayers);
        Bench3D* bench = Bench3D::instance();
        bench->param.resetDefaults();
        bench->param.sizeX = bench->param.sizeY = 200.0f;
        bench->param.bolts.clear();
        bench->rebuild();
    }
    void TearDown() override
    {
        SynchMP::instance()->threadCount = savedThreads;
        SprtSettings& s = SprtSettings::instance();
        s.gridSupports = s.edgeSupports = s.allowHanging = false;
        gf_setMeshLayerSlicer(nullptr);
        gf_supportContext() = SupportContext();
    }
};

class SupportScenes : public SceneRun, public ::testing::WithParamInterface<SceneCase>
{
};

class SharedSupports : public SupportScenes
{
};

std::string bytesOf(const TriangleSoup& soup)
{
    return std::string(reinterpret_cast<const char*>(soup.data()), soup.size() * sizeof(soup[0]));
}

// The verdict's expectations for one run.
void expectClear(const SupportVerdict& v, bool hanging)
{
    const DepthReport& r = v.depth;
    EXPECT_LE(r.maxDepth, tipEmbedding()) << "at " << r.where[0] << " " << r.where[1] << " " << r.where[2];
    EXPECT_EQ(v.bodies.floating, 0u) << "of " << v.bodies.bodies << " bodies, the first (" << v.bodies.floatingTriangles
                                     << " triangles) lowest at " << v.bodies.where[0] << " " << v.bodies.where[1]
                                     << " " << v.bodies.where[2];
    if (!hanging) {
        EXPECT_EQ(r.onUpperFaces, 0u) << "supports stand on the part";
        EXPECT_EQ(v.touching, 0u) << "corners on or in the part, the first at " << v.touchingAt[0] << " "
                                  << v.touchingAt[1] << " " << v.touchingAt[2];
    }
}

// With hanging supports off the overhang area that got no support lies in [least, most] mm²
// (a little over for the sampling).
void expectUncovered(float uncovered, float least, float most)
{
    EXPECT_GE(uncovered, least);
    EXPECT_LE(uncovered, most * 1.01f);
}

// The uncovered figure against the judge's own count of the overhang no support reaches from
// below, both over the batches' overhang faces: within 2 % of their area (the figure takes the
// pivots' tops, their columns' widths and the tree's branches, the judge the support material
// itself).
void expectBareAsJudged(const PartJudge& judge, float uncovered, const TriangleSoup& overhang,
                        const TriangleSoup& supports)
{
    const double truth = judge.bareArea(overhang, supports, gf_supportParam().space);
    double area = 0.0;
    for (const auto& t : overhang) {
        const Point<3, float> u = t.v[1] - t.v[0], v = t.v[2] - t.v[0];
        const double cx = double(u.y) * v.z - double(u.z) * v.y, cy = double(u.z) * v.x - double(u.x) * v.z,
                     cz = double(u.x) * v.y - double(u.y) * v.x;
        area += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
    }
    EXPECT_NEAR(uncovered, truth, 0.02 * area) << "judged bare " << truth << " of " << area << " mm² of overhang";
}

// gen's supports for scene on one thread, judged clear, with the bare figure against the judge's.
SupportVerdict judgedRun(SprtGenerator_* gen, const SupportScene& scene, const PartJudge& judge, bool hanging,
                         TriangleSoup& supports, float& uncovered)
{
    TriangleSoup overhang;
    supports = runFamily(gen, {scene}, hanging, 1, false, &uncovered, &overhang);
    SCOPED_TRACE(scene.name + (hanging ? ", hanging on" : ", hanging off"));
    const SupportVerdict v = judge.judge(supports, hanging, tipEmbedding());
    expectClear(v, hanging);
    expectBareAsJudged(judge, uncovered, overhang, supports);
    return v;
}

} // namespace

// The allowed depth is the family's own tip embedding (extend + size x cone / sqrt 2: 0.404 mm
// with the defaults of every family). With hanging supports off nothing rests on or in the part
// but the tips; with them on, scenes whose material lies under an overhang get supports standing
// on it (the shell's floors are too steep to count). No body ends in the air. Both thread counts
// give the same supports.
TEST_P(SupportScenes, NothingLiesDeeperInThePartThanTheTips)
{
    const SceneCase c = GetParam();
    const SupportScene scene = supportScene(c.scene);
    SprtGenerator_* gen = defaultGenerator(c.family);
    const PartJudge judge(scene.placed());
    for (bool hanging : {false, true}) {
        float uncovered = -1.0f;
        TriangleSoup supports;
        const SupportVerdict v = judgedRun(gen, scene, judge, hanging, supports, uncovered);
        SCOPED_TRACE(scene.name + (hanging ? ", hanging on" : ", hanging off"));
        // A table's plate lies wholly over its block (400 mm²).
        if (!hanging && scene.name.rfind("table", 0) == 0)
            expectUncovered(uncovered, 200.0f, 400.0f);
        if (hanging && scene.name.rfind("table", 0) == 0) {
            EXPECT_GT(v.depth.onUpperFaces, 0u) << "supports stand on the part's upper surface";
        }
        if (hanging && (!kSanitized || c.scene == 0)) {
            EXPECT_EQ(bytesOf(runFamily(gen, scene, hanging, 8)), bytesOf(supports)) << "8 threads";
        }
    }
}

// Stick columns on a slot's floor: a slot 1.2 mm high leaves too little room for a column with
// its two cones (2 mm), so its ceiling stays bare with hanging supports on as well as off; the
// largest bare overhang named after Analyse is that ceiling (120 mm², its centre at (0, 0, top)),
// with the room under it and the part below it. A slot 2.5 mm high is carried with hanging on.
// The bare figures agree with the judge's count, and nothing floats or sinks into the part.
TEST_F(SceneRun, StickNamesTheSlotCeilingItLeavesBare)
{
    const struct {
        float slot;
        bool hanging;
        bool bare;
    } cases[] = {{1.2f, false, true}, {1.2f, true, true}, {2.5f, false, true}, {2.5f, true, false}};
    SprtGenerator_* gen = defaultGenerator(Family::Stick);
    for (const auto& c : cases) {
        const SupportScene scene = slottedBlockScene(c.slot);
        SCOPED_TRACE(scene.name + (c.hanging ? ", hanging on" : ", hanging off"));
        const PartJudge judge(scene.placed());
        float uncovered = -1.0f;
        TriangleSoup overhang;
        SprtPart_::BareOverhang widest;
        const TriangleSoup supports = runFamily(gen, {scene}, c.hanging, 1, false, &uncovered, &overhang, &widest);
        expectClear(judge.judge(supports, c.hanging, tipEmbedding()), c.hanging);
        expectBareAsJudged(judge, uncovered, overhang, supports);
        const double truth = judge.bareArea(overhang, supports, gf_supportParam().space);
        if (!c.bare) {
            EXPECT_LT(truth, 12.0);
            EXPECT_LT(widest.area, 12.0f);
            continue;
        }
        EXPECT_GT(truth, 108.0);
        EXPECT_NEAR(widest.area, truth, 2.4);
        EXPECT_NEAR(widest.area, uncovered, 0.01f);
        EXPECT_NEAR(widest.at.x, 0.0f, 0.5f);
        EXPECT_NEAR(widest.at.y, 0.0f, 0.5f);
        EXPECT_NEAR(widest.at.z, 2.0f + c.slot, 0.01f);
        EXPECT_NEAR(widest.clearance, c.slot, 0.01f);
        EXPECT_TRUE(widest.overPart);
        EXPECT_FLOAT_EQ(widest.shortest, 2.0f);
    }
}

// The judge's floating-body check on a slab tilted 30 degrees: a column whose flat foot is cut
// across the slope (one side in the material, one above it, no corner within the contact
// distance of the face) stands on it; lifted clear of the slope it floats; with hanging supports
// off nothing stands on the part.
TEST(SupportJudgeBodies, AFootAcrossASlopeStandsAndOneAboveItFloats)
{
    TriangleSoup slab;
    addBoxSoup(slab, 0, 0, 0, 10, 10, 2);
    float tilt[16];
    tiltMatrix(tilt, 30.0f * 0.01745329252f, 0.0f);
    const TriangleSoup part = tiltedOnto(slab, tilt, 1.0f);
    // The highest upward face over (x, y).
    const auto surface = [&part](float x, float y) {
        float best = -1e9f;
        for (const auto& t : part) {
            const auto& a = t.v[0];
            const auto& b = t.v[1];
            const auto& c = t.v[2];
            const float d = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            if (!(d > 1e-6f))
                continue;
            const float u = ((b.x - x) * (c.y - y) - (b.y - y) * (c.x - x)) / d;
            const float v = ((c.x - x) * (a.y - y) - (c.y - y) * (a.x - x)) / d;
            if (u >= 0 && v >= 0 && u + v <= 1)
                best = std::max(best, u * a.z + v * b.z + (1 - u - v) * c.z);
        }
        return best;
    };
    const PartJudge judge(part);
    const float x = 5.0f, y = 2.5f, z = surface(x, y);
    ASSERT_GT(z, 1.5f);
    const struct {
        float lift;
        bool hanging;
        size_t floating;
    } cases[] = {{0.0f, true, 0}, {0.3f, true, 1}, {0.0f, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("lifted " + std::to_string(c.lift) + (c.hanging ? ", hanging on" : ", hanging off"));
        TriangleSoup column;
        addBoxSoup(column, x - 0.25f, y - 0.25f, z + c.lift, x + 0.25f, y + 0.25f, z + c.lift + 3.0f);
        EXPECT_EQ(judge.judge(column, c.hanging, tipEmbedding()).bodies.floating, c.floating);
    }
}

// The judge's winding test needs closed, outward parts; a part of one shell crosses nowhere.
TEST(SupportSceneParts, AreClosedAndOutward)
{
    for (const SupportScene& scene : supportScenes()) {
        SCOPED_TRACE(scene.name);
        Mesh3D mesh;
        mesh.fromTriangleSoup(scene.placed());
        EXPECT_TRUE(isClosedOutward(mesh));
        EXPECT_GT(cgalVolume(mesh), 0.0);
    }
}

std::vector<SceneCase> allCases()
{
    std::vector<SceneCase> out;
    for (Family f : {Family::Stick, Family::Tree, Family::Truss, Family::Net})
        for (int s = 0; s < kSupportSceneCount; ++s)
            if (!kSanitized || s == 0 || s == 4 || s == 6 || s == 8 || s == 11)
                out.push_back({f, s});
    return out;
}

// Shared supports: one support object carries parts that stand under each other's overhangs;
// no support runs through either part, and none stands on one while hanging supports are off.
TEST_P(SharedSupports, NothingLiesDeeperInAnyPartThanTheTips)
{
    const SceneCase c = GetParam();
    const std::vector<SupportScene> parts = neighbourScenes()[size_t(c.scene)];
    SprtGenerator_* gen = defaultGenerator(c.family);
    const PartJudge judge(placedParts(parts));
    for (bool hanging : {false, true}) {
        float uncovered = -1.0f;
        const TriangleSoup supports = runFamily(gen, parts, hanging, 1, true, &uncovered);
        SCOPED_TRACE(parts[0].name + (hanging ? ", hanging on" : ", hanging off"));
        // The plate hangs 0.5 mm beyond its neighbour: no stick column fits there clear of the
        // block, and what stands on the block with hanging supports is said instead.
        if (hanging || c.scene == 1) {
            EXPECT_GT(supports.size(), 0u);
        }
        if (!hanging)
            expectUncovered(uncovered, c.scene == 0 ? 200.0f : 1.0f, 400.0f);
        expectClear(judge.judge(supports, hanging, tipEmbedding()), hanging);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, SharedSupports,
                         ::testing::Values(SceneCase{Family::Stick, 0}, SceneCase{Family::Stick, 1},
                                           SceneCase{Family::Tree, 0}, SceneCase{Family::Tree, 1},
                                           SceneCase{Family::Truss, 0}, SceneCase{Family::Truss, 1},
                                           SceneCase{Family::Net, 0}, SceneCase{Family::Net, 1}),
                         [](const ::testing::TestParamInfo<SceneCase>& info) {
                             return std::string(familyName(info.param.family)) + "_" +
                                    std::to_string(info.param.scene);
                         });

INSTANTIATE_TEST_SUITE_P(Families, SupportScenes, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<SceneCase>& info) {
                             return std::string(familyName(info.param.family)) + "_" +
                                    std::to_string(info.param.scene);
                         });

namespace {

// A part tilted so that its undersides, slots and holes hang at new angles: the slotted bracket
// turned about x and a third of that about y, or the bracket whose wall's round holes stay level.
struct TiltCase {
    Family family;
    bool holed;
    int degrees;
};

std::vector<TiltCase> tiltCases()
{
    std::vector<TiltCase> out;
    for (Family f : {Family::Stick, Family::Tree, Family::Truss, Family::Net})
        for (bool holed : {true, false})
            for (int degrees : {15, 30, 45})
                // Sanitizer builds take the holed bracket at 45 degrees, and truss on the slotted
                // one at 15, where a band of the lattice ended just over the part.
                if ((holed || degrees < 45) &&
                    (!kSanitized || (holed && degrees == 45) || (f == Family::Truss && !holed && degrees == 15)))
                    out.push_back({f, holed, degrees});
    return out;
}

class TiltedParts : public SceneRun, public ::testing::WithParamInterface<TiltCase>
{
};

} // namespace

// Every support body and member reaches the platform or, with hanging supports on, an upward face
// of the tilted part; none lies deeper in it than the tips, and the figure said bare agrees with
// the judge's.
TEST_P(TiltedParts, NoSupportFloats)
{
    const TiltCase c = GetParam();
    const SupportScene scene = c.holed ? holedBracketScene(float(c.degrees)) : tiltedBracketScene(float(c.degrees));
    SprtGenerator_* gen = defaultGenerator(c.family);
    const PartJudge judge(scene.placed());
    for (bool hanging : {false, true}) {
        float uncovered = -1.0f;
        TriangleSoup supports;
        judgedRun(gen, scene, judge, hanging, supports, uncovered);
        if (hanging) {
            EXPECT_GT(supports.size(), 0u) << scene.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, TiltedParts, ::testing::ValuesIn(tiltCases()),
                         [](const ::testing::TestParamInfo<TiltCase>& info) {
                             return std::string(familyName(info.param.family)) + (info.param.holed ? "_holed_" : "_") +
                                    std::to_string(info.param.degrees);
                         });
