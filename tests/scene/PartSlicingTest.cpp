// Slicing one part into layer contours: the default slicer and the slot the slicing layer fills.

#include "scene/PartSlicing.h"
#include "tests/foundation/ThreadCount.h"
#include "tests/geometry/SliceFixtures.h"
#include "tests/scene/PlacedPart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Shows which slicer ran: it grows only while the counting one is installed.
int g_hookCalls = 0;

int countingSlicer(PartLayerMap& layers, const bvk::Part3D*, float)
{
    ++g_hookCalls;
    layers.clear();
    layers[7];
    return 123;
}

} // namespace

TEST(PartSlicing, TenMillimetreCubeGivesMidHeightLayersOfItsSection)
{
    PlacedPart cube(makeCube(10.0f));
    PartLayerMap layers;
    // The step and the keys are in micrometres: mid-heights run 15, 45, ... 9975, which makes 333
    // layers; the next one, 10005, lies above the top at 10000.
    ASSERT_EQ(sliceLayersOfPart(layers, &cube.part, 0.03f), 30);
    ASSERT_EQ(layers.size(), 333u);
    int key = 15;
    for (const auto& layer : layers) {
        SCOPED_TRACE(layer.first);
        EXPECT_EQ(layer.first, key);
        key += 30;
        EXPECT_EQ(layer.second.flag, 1);
        ASSERT_EQ(layer.second.polygons.size(), 1u);
        EXPECT_NEAR(layer.second.area(4), 100.0, 1e-6);
    }
}

TEST(PartSlicing, KeysStartHalfALayerAboveThePlacedBottom)
{
    struct Case { float thickness; float bottom; int step; int firstKeys[3]; };
    // The first key is the placed bottom plus half a step: 2.5 mm gives 2500 + 25 = 2525, and -1
    // mm gives -1000 + 50 = -950.
    const Case cases[] = {
        {0.05f, 0.0f, 50, {25, 75, 125}},
        {0.05f, 2.5f, 50, {2525, 2575, 2625}},
        {0.1f, -1.0f, 100, {-950, -850, -750}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.thickness << " mm from " << k.bottom);
        float m[16];
        translationMatrix(m, 3.0f, -4.0f, k.bottom);
        PlacedPart cube(makeCube(2.0f), m);
        PartLayerMap layers;
        ASSERT_EQ(sliceLayersOfPart(layers, &cube.part, k.thickness), k.step);
        ASSERT_GE(layers.size(), 3u);
        auto it = layers.begin();
        for (int want : k.firstKeys)
            EXPECT_EQ((it++)->first, want);
        // The transform places the section too.
        const bvk::Primitive<2, 2, int>& box = layers.begin()->second.box;
        // The cube spans x 3 to 5 and y -4 to -2 mm after the move, so x0 is 3000 and y1 is -2000.
        EXPECT_EQ(box.x0, 3000);
        EXPECT_EQ(box.y1, -2000);
    }
}

TEST(PartSlicing, FourThreadsGiveTheOneThreadResult)
{
    float m[16];
    translationMatrix(m, 1.0f, 2.0f, 5.0f);
    PlacedPart ball(makeUvSphere(5.0f, 48, 96), m);
    PartLayerMap one, four;
    {
        ThreadCount t(1);
        ASSERT_EQ(sliceLayersOfPart(one, &ball.part, 0.03f), 30);
    }
    {
        ThreadCount t(4);
        ASSERT_EQ(sliceLayersOfPart(four, &ball.part, 0.03f), 30);
    }
    // A ball 10 mm high has about 333 layers; the floor keeps two empty maps from passing as
    // equal.
    ASSERT_GT(one.size(), 300u);
    EXPECT_EQ(flattenLayers(one), flattenLayers(four));
}

TEST(PartSlicing, NullPartOrNothingToCutLeavesTheMapEmpty)
{
    PartLayerMap layers;
    // A leftover layer, so that the check below proves the map is emptied and not merely left
    // alone.
    layers[5];
    EXPECT_EQ(sliceLayersOfPart(layers, nullptr, 0.03f), 0);
    EXPECT_TRUE(layers.empty());

    bvk::Part3D group;
    layers[5];
    // A group has nothing to cut, yet the thickness is good, so the step is still returned; 0 is
    // kept for a null part or a bad thickness.
    EXPECT_EQ(sliceLayersOfPart(layers, &group, 0.05f), 50);
    EXPECT_TRUE(layers.empty());

    // A zero thickness would never advance through the heights.
    PlacedPart cube(makeCube(1.0f));
    EXPECT_EQ(sliceLayersOfPart(layers, &cube.part, 0.0f), 0);
    EXPECT_TRUE(layers.empty());

    // 3e6 mm would be a step of 3e9 micrometres, more than a 32-bit int can hold.
    for (float bad : {std::nanf(""), -0.05f, 3e6f}) {
        layers[5];
        EXPECT_EQ(sliceLayersOfPart(layers, &cube.part, bad), 0) << bad;
        EXPECT_TRUE(layers.empty());
    }

    // Lying wholly between two mid-heights: no layer.
    PlacedPart flat(makeBox(1.0f, 1.0f, 0.01f));
    // The box ends at 10 micrometres, below the first mid-height at 15.
    EXPECT_EQ(sliceLayersOfPart(layers, &flat.part, 0.03f), 30);
    EXPECT_TRUE(layers.empty());
}

TEST(PartSlicing, InstalledSlicerAnswersUntilRemoved)
{
    PlacedPart cube(makeCube(1.0f));
    PartLayerMap layers;
    g_hookCalls = 0;
    gf_setSliceLayersOfPart(&countingSlicer);
    EXPECT_EQ(sliceLayersOfPart(layers, &cube.part, 0.03f), 123);
    EXPECT_EQ(g_hookCalls, 1);
    EXPECT_EQ(layers.count(7), 1u);
    // The slot is process-wide: left filled, it would answer 123 in every later test of this
    // executable.
    gf_setSliceLayersOfPart(nullptr);
    EXPECT_EQ(sliceLayersOfPart(layers, &cube.part, 0.03f), 30);
    EXPECT_EQ(g_hookCalls, 1);
    EXPECT_EQ(layers.size(), 33u);
}
