// Every support family on parts with material under their overhangs: no support material lies
// deeper inside the part than the family's own tips, judged by an independent point-in-mesh test
// on samples of every support triangle; the hanging switch decides whether supports stand on the
// part; one and eight threads give the same supports.

#include "scene/PartsManager.h"
#include "slicing/PartSlicer.h"
#include "tests/supports/SolidDepth.h"
#include "tests/supports/SupportScenes.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace bvk;
using namespace supports_test;

namespace {

// Sanitizer builds run the scenes that showed a fault of every family (a table whose block ends
// on a lattice level, the arch over a ledge, the stepped pyramid, the flush edge), and compare
// thread counts on the table only: each Analyse takes seconds there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct SceneCase {
    Family family;
    int scene; // index into supportScenes()
};

class SupportScenes : public ::testing::TestWithParam<SceneCase>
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

class SharedSupports : public SupportScenes
{
};

std::string bytesOf(const TriangleSoup& soup)
{
    return std::string(reinterpret_cast<const char*>(soup.data()), soup.size() * sizeof(soup[0]));
}

// Samples 0.3 mm apart; contact within 0.1 mm of an upward face.
constexpr double kSpacing = 0.3;
constexpr double kContact = 0.1;

} // namespace

// The allowed depth is the family's own tip embedding (extend + size x cone / sqrt 2: 0.404 mm
// with the defaults of every family). With hanging supports off nothing rests on a floor of the
// part; with them on, scenes whose material lies under an overhang get supports standing on it
// (the shell's floors are too steep to count). Both thread counts give the same supports.
TEST_P(SupportScenes, NothingLiesDeeperInThePartThanTheTips)
{
    const SceneCase c = GetParam();
    const SupportScene scene = supportScenes()[size_t(c.scene)];
    SprtGenerator_* gen = defaultGenerator(c.family);
    const float allowed = tipEmbedding();
    const SolidDepth judge(scene.placed());
    for (bool hanging : {false, true}) {
        const TriangleSoup supports = runFamily(gen, scene, hanging, 1);
        const DepthReport r = judge.judge(supports, kSpacing, kContact);
        SCOPED_TRACE(scene.name + (hanging ? ", hanging on" : ", hanging off"));
        EXPECT_LE(r.maxDepth, allowed) << "at " << r.where[0] << " " << r.where[1] << " " << r.where[2];
        if (!hanging) {
            EXPECT_EQ(r.onUpperFaces, 0u) << "supports stand on the part";
        }
        if (hanging && scene.name.rfind("table", 0) == 0) {
            EXPECT_GT(r.onUpperFaces, 0u) << "supports stand on the part's upper surface";
        }
        if (hanging && (!kSanitized || c.scene == 0)) {
            EXPECT_EQ(bytesOf(runFamily(gen, scene, hanging, 8)), bytesOf(supports)) << "8 threads";
        }
    }
}

std::vector<SceneCase> allCases()
{
    std::vector<SceneCase> out;
    for (Family f : {Family::Stick, Family::Tree, Family::Truss, Family::Net})
        for (int s = 0; s < int(supportScenes().size()); ++s)
            if (!kSanitized || s == 0 || s == 4 || s == 6 || s == 8)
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
    const SolidDepth judge(placedParts(parts));
    for (bool hanging : {false, true}) {
        const TriangleSoup supports = runFamily(gen, parts, hanging, 1, true);
        const DepthReport r = judge.judge(supports, kSpacing, kContact);
        SCOPED_TRACE(parts[0].name + (hanging ? ", hanging on" : ", hanging off"));
        EXPECT_GT(supports.size(), 0u);
        EXPECT_LE(r.maxDepth, tipEmbedding()) << "at " << r.where[0] << " " << r.where[1] << " " << r.where[2];
        if (!hanging) {
            EXPECT_EQ(r.onUpperFaces, 0u) << "supports stand on a part";
        }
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
