/*
 * Checks the calculations made from scan-plan fields: hatch and pass angles, offsets, mask and
 * region queries, wall and scale tests, and the random draws for stitching. Most tests run a table
 * of inputs with expected results worked out by hand. Random results are checked by range, or
 * exactly once a fixed draw source is put in place. The grid test changes global settings and has
 * to publish and later restore them.
 */
#include "foundation/SettingsSnapshot.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkSettings.h"
#include "params/ProcessParam.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

using bvk::ProcessParam;

namespace {

constexpr double kPi = 3.14159265358979;

float rad(double degrees)
{
    return float(degrees * 0.01745329252);
}

FillPlan fillPlan(float angle, int8_t next, int8_t aglstp, std::vector<float> list = {})
{
    FillPlan plan;
    plan.angle = angle;
    plan.next = next;
    plan.aglstp = aglstp;
    plan.aglist = std::move(list);
    return plan;
}

} // namespace

// With next 0 the angle is multiplied by layer / aglstp in whole numbers and reduced below 180
// degrees: 66.667 with step 2 stays 0 on layers 0 and 1, then turns. With 2, odd layers get 90
// degrees more. With 3 the angle is fixed but reduced, 200 giving 20 and 179.95 snapping to 0.
// With 4 the list is cycled, so layer 3 at step 2 takes entry 1; an empty list returns the plain
// angle, 200 unreduced.
TEST(ScanPlanRules, HatchAngleTable)
{
    struct Case {
        FillPlan plan;
        int layer;
        float expected;
    };
    const std::vector<float> cycle = {0.f, 90.f, 45.f};
    const Case cases[] = {
        {fillPlan(90.f, 0, 1), 0, 0.f},
        {fillPlan(90.f, 0, 1), 1, 1.5707964f},
        {fillPlan(90.f, 0, 1), 2, 0.f},
        {fillPlan(66.667f, 0, 2), 0, 0.f},
        {fillPlan(66.667f, 0, 2), 1, 0.f},
        {fillPlan(66.667f, 0, 2), 2, rad(66.667f)},
        {fillPlan(66.667f, 0, 2), 3, rad(66.667f)},
        {fillPlan(30.f, 2, 1), 0, float(kPi / 6)},
        {fillPlan(30.f, 2, 1), 1, float(2 * kPi / 3)},
        {fillPlan(30.f, 2, 1), 4, float(kPi / 6)},
        {fillPlan(30.f, 2, 1), 7, float(2 * kPi / 3)},
        {fillPlan(0.f, 4, 1, cycle), 0, 0.f},
        {fillPlan(0.f, 4, 1, cycle), 1, float(kPi / 2)},
        {fillPlan(0.f, 4, 1, cycle), 2, float(kPi / 4)},
        {fillPlan(0.f, 4, 1, cycle), 3, 0.f},
        {fillPlan(0.f, 4, 2, cycle), 3, float(kPi / 2)},
        {fillPlan(200.f, 4, 1), 5, 3.4906585f},
        {fillPlan(180.f, 3, 1), 9, 0.f},
        {fillPlan(179.95f, 3, 1), 9, 0.f},
        {fillPlan(200.f, 3, 1), 1, rad(20.0)},
        {fillPlan(-30.f, 7, 1), 1, float(5 * kPi / 6)},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_NEAR(cases[i].plan.hatchAngle(cases[i].layer), cases[i].expected, 2e-6) << "case " << i;
}

TEST(ScanPlanRules, PassAngle)
{
    FillPlan plan = fillPlan(10.f, 0, 5);
    plan.multi = 2;
    // The step applies to the layer angle, not to the pass angle.
    EXPECT_NEAR(plan.passAngle(3, 0), rad(30.0), 2e-6);
    EXPECT_NEAR(plan.passAngle(3, 1), rad(120.0), 2e-6);
    EXPECT_NEAR(plan.passAngle(3, 2), rad(30.0), 2e-6);

    // With multi 0 the pass counts like further layers: 10 * (3 + 2) = 50. With 3 the angle stays
    // at 10, and with 4 layer plus pass picks the list entry, so 2 + 2 = 4 wraps to entry 1, which
    // is 90.
    plan.multi = 0;
    EXPECT_NEAR(plan.passAngle(3, 2), rad(50.0), 2e-6);
    plan.multi = 3;
    EXPECT_NEAR(plan.passAngle(3, 2), rad(10.0), 2e-6);
    plan.multi = 4;
    plan.aglist = {0.f, 90.f, 45.f};
    EXPECT_NEAR(plan.passAngle(1, 1), rad(45.0), 2e-6);
    EXPECT_NEAR(plan.passAngle(2, 2), rad(90.0), 2e-6);

    // Odd passes of a cycled base get the quarter turn, reduced.
    plan.multi = 2;
    plan.next = 4;
    // Layer 1 gives 90 from the list, and the quarter turn makes 180, which reduces to 0. Layer 2
    // gives 45 + 90 = 135.
    EXPECT_NEAR(plan.passAngle(1, 1), 0.f, 2e-6);
    EXPECT_NEAR(plan.passAngle(2, 1), rad(135.0), 2e-6);
}

TEST(ScanPlanRules, AngleStepBelowOneCountsAsOne)
{
    // A step of 0 would divide by zero and a negative one would turn the angle backwards. Both
    // count as 1, so layer 3 gives 3 * 10 = 30.
    for (int8_t step : {int8_t(0), int8_t(-3)}) {
        const FillPlan plan = fillPlan(10.f, 0, step);
        EXPECT_NEAR(plan.hatchAngle(3), rad(30.0), 2e-6) << int(step);
    }
}

TEST(ScanPlanRules, NegativeLayersStayInTheCycle)
{
    const FillPlan plan = fillPlan(0.f, 4, 1, {0.f, 90.f, 45.f});
    // The C++ remainder keeps the sign, so -1 % 3 is -1 and would index before the list. Layer -1
    // has to mean the last entry, 45; below, -5 + 1 = -4 also lands on entry 2.
    EXPECT_NEAR(plan.hatchAngle(-1), float(kPi / 4), 2e-6);
    EXPECT_NEAR(plan.hatchAngle(-3), 0.f, 2e-6);
    FillPlan passes = plan;
    passes.multi = 4;
    EXPECT_NEAR(passes.passAngle(-5, 1), float(kPi / 4), 2e-6);
}

TEST(ScanPlanRules, RandomAnglesAreWholeMultiples)
{
    FillPlan plan = fillPlan(1.f, 1, 1);
    plan.multi = 1;
    for (int i = 0; i < 200; ++i) {
        for (float a : {plan.hatchAngle(i), plan.passAngle(i, 1)}) {
            ASSERT_GE(a, 0.f);
            ASSERT_LT(a, float(kPi));
            const double degrees = double(a) / 0.01745329252;
            // The angle is a single-precision radian value, so turning it back into degrees needs
            // a small tolerance.
            EXPECT_NEAR(degrees, std::round(degrees), 1e-3);
        }
    }
}

TEST(ScanPlanRules, ContourOffsetAndCellMode)
{
    struct Case {
        int32_t dist;
        int8_t opthin;
        int expected;
    };
    // The offset is half the distance, or 80 percent of it with opthin 1, cut towards zero: 101
    // gives 50 and 80, and -101 gives -50.
    const Case cases[] = {{100, 0, 50}, {100, 1, 80}, {101, 0, 50}, {101, 1, 80}, {-101, 0, -50}, {0, 1, 0}};
    for (const Case& c : cases) {
        FillPlan plan;
        plan.dist = c.dist;
        plan.opthin = c.opthin;
        EXPECT_EQ(plan.contourOffset(), c.expected) << c.dist << " " << int(c.opthin);
    }
    FillPlan plan;
    for (int8_t cell = -1; cell <= 5; ++cell) {
        plan.cell = cell;
        EXPECT_EQ(plan.cellModeAbove2(), cell > 2);
    }
}

TEST(ScanPlanRules, CountBelowRatio)
{
    struct Case {
        int32_t size;
        int32_t dist;
        uint16_t split;
        bool expected;
    };
    // The ratio here is 10000 / 100 = 100. A split of 50 lies below it, an equal one does not, and
    // 0 never counts. INT_MIN / -1 does not fit 32 bits, so the last case needs a wider division.
    const Case cases[] = {
        {10000, 100, 50, true},
        {10000, 100, 100, false},
        {10000, 100, 0, false},
        {10000, 100, 65535, false},
        // No spacing: no ratio to fall below, and no division.
        {10000, 0, 50, false},
        {INT_MIN, -1, 50, true},
    };
    for (const Case& c : cases) {
        ScanPlan plan;
        plan.fill.size = c.size;
        plan.fill.dist = c.dist;
        plan.fill.split = c.split;
        EXPECT_EQ(plan.countBelowRatio(), c.expected) << c.size << " " << c.dist << " " << c.split;
    }
}

TEST(ScanPlanRules, MaskTests)
{
    MaskPlan mask;
    mask.mode = 1;
    EXPECT_TRUE(mask.isActive());
    mask.offn = 0;
    EXPECT_FALSE(mask.isActive());
    mask.offn = 1;
    mask.dist = 0;
    EXPECT_FALSE(mask.isActive());

    struct Case {
        int8_t mode;
        int8_t first;
        int8_t skin;
        bool expected;
    };
    // The modes differ only if the mask is active, the skin value is not 0 and it is unlike
    // first_cntr. A first_cntr of 3 gives false for both skin values tried.
    const Case cases[] = {
        {1, 1, 2, true}, {1, 1, 1, false}, {1, 1, 0, false}, {1, 2, 1, true},
        {1, 3, 1, false}, {1, 3, 2, false}, {0, 1, 2, false},
    };
    for (const Case& c : cases) {
        NormalPlan plan;
        plan.mask.dist = 80;
        plan.mask.offn = 1;
        plan.mask.mode = c.mode;
        plan.mask.first_cntr = c.first;
        plan.skin_mask = c.skin;
        EXPECT_EQ(plan.maskModesDiffer(), c.expected) << int(c.mode) << int(c.first) << int(c.skin);
    }
}

TEST(ScanPlanRules, RegionQueries)
{
    ProcessParam p;
    p.init.fill.poly = 0;
    p.sprt.mask.mode = 2;
    p.nrml.fill.poly = 0;
    p.nrml.mask.mode = 2;
    p.dwsk.fill.poly = 0;
    struct Case {
        int region;
        int8_t flag;
        bool maskOff;
    };
    // Regions 0 to 4 stand for init, sprt, nrml, upsk and dwsk, and 5 answers like 2. Numbers
    // outside that range get flag 1 and mask off instead of reading a plan.
    const Case cases[] = {{0, 0, true}, {1, 1, false}, {2, 0, false}, {3, 1, true}, {4, 0, true},
                          {5, 0, false}, {6, 1, true}, {7, 1, true}, {-1, 1, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(p.regionFlag(c.region), c.flag) << c.region;
        EXPECT_EQ(p.regionMaskOff(ScanRegion(c.region)), c.maskOff) << c.region;
    }

    int out = -1;
    p.nrml.fill.split = 3;
    p.upsk.fill.split = 60000;
    p.dwsk.fill.split = 7;
    p.init.fill.split = 65535;
    p.sprt.fill.split = 65535;
    // The 65535 in init and sprt must not win; the result is the 60000 of upsk, returned and also
    // stored in out.
    EXPECT_EQ(p.maxPlanCount(out), 60000);
    EXPECT_EQ(out, 60000);
}

TEST(ScanPlanRules, SectionTests)
{
    struct WallCase {
        int16_t outin, inout, thinMax, thinMin;
        bool invalid;
    };
    // A thin_max of 0 turns the test off, even with thin_min 99. Otherwise 40 as the maximum lies
    // below outin 50, and 40 as the minimum lies above inout 30, and both are invalid.
    const WallCase walls[] = {
        {50, 30, 40, 0, true}, {50, 30, 60, 20, false}, {50, 30, 60, 40, true}, {50, 30, 0, 99, false},
    };
    for (const WallCase& c : walls) {
        SliceSection s;
        s.outin = c.outin;
        s.inout = c.inout;
        s.thin_max = c.thinMax;
        s.thin_min = c.thinMin;
        EXPECT_EQ(s.thinWallInvalid(), c.invalid) << c.thinMax << " " << c.thinMin;
    }

    SliceSection s;
    EXPECT_TRUE(s.scaleIsUniform());
    // Uniform means equal X and Y with Z at 1, not three equal factors: 1.5, 1.5, 1 passes.
    s.scale[0] = s.scale[1] = 1.5f;
    EXPECT_TRUE(s.scaleIsUniform());
    s.scale[1] = 1.5001f;
    EXPECT_FALSE(s.scaleIsUniform());
    s.scale[1] = 1.5f;
    s.scale[2] = 1.0001f;
    EXPECT_FALSE(s.scaleIsUniform());

    // The thickness is global to the process, so it is kept here and put back at the end for the
    // tests that follow.
    const int32_t keep = SliceSettings::instance().thickness;
    const auto setThickness = [](int32_t thickness) {
        SliceSettings::instance().thickness = thickness;
        // Changing the record alone does not reach code that reads the published snapshot.
        gf_publishSettings();
    };
    setThickness(100);
    LightweightGrid grid;
    grid.thick = 1;
    EXPECT_TRUE(grid.isActive());
    grid.width = 8000;
    EXPECT_FALSE(grid.isActive());
    grid.width = 1000;
    grid.thick = 0;
    EXPECT_FALSE(grid.isActive());
    grid.thick = 1;
    // The grid needs a width above the layer thickness too: 1000 passes at 100 but not at 8000.
    setThickness(8000);
    EXPECT_FALSE(grid.isActive());
    setThickness(keep);
}

TEST(ScanPlanRules, LayerParity)
{
    struct Case {
        int8_t mode;
        int layer;
        bool match;
    };
    // Mode 1 matches odd layers, 2 even ones, and 0 and 3 none. Layer -3 is included because -3 %
    // 2 is -1, which a comparison with 1 would miss.
    const Case cases[] = {{1, 1, true}, {1, 2, false}, {1, -3, true}, {2, 0, true}, {2, -2, true},
                          {2, 3, false}, {0, 1, false}, {0, 2, false}, {3, 1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(gf_layerParityMatch(c.mode, c.layer), c.match) << int(c.mode) << " " << c.layer;
}

namespace {

// Every draw stays within what the formulas allow for r in [0, 1). The widths are worked in
// single precision: r just below 1 lands a hair under 1400 and 560, truncated to 1399 and 559.
void expectDrawsInRange(const ScrapSection& s, int count)
{
    for (int i = 0; i < count; ++i) {
        const float shift = s.randomShift();
        ASSERT_GE(shift, 0.35f);
        ASSERT_LE(shift, 0.65f);
        const int x = s.jitteredWidth(0);
        ASSERT_GE(x, 1399);
        ASSERT_LE(x, 2150);
        const int y = s.jitteredWidth(1);
        ASSERT_GE(y, 559);
        ASSERT_LE(y, 860);
        const int wave = s.pickWave();
        ASSERT_GE(wave, 0);
        ASSERT_LE(wave, 2);
    }
}

// A draw source that gives the value it points at.
float drawnValue(void* context)
{
    return *static_cast<const float*>(context);
}

} // namespace

TEST(ScanPlanRules, StitchingDraws)
{
    ScrapSection s;
    s.size[1] = 2000;
    s.wave = 1;
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(s.pickWave(), 1);

    s.wave = 3;
    std::set<int> waves;
    // With even draws, missing one of three values in 300 tries is practically impossible, so the
    // exact set can be expected.
    for (int i = 0; i < 300; ++i)
        waves.insert(s.pickWave());
    EXPECT_EQ(waves, (std::set<int>{0, 1, 2}));
    expectDrawsInRange(s, 500);

    // Any axis other than X reads the Y width.
    EXPECT_LE(s.jitteredWidth(7), 860);

    // Widths that would overflow saturate instead.
    s.varb = 1e30f;
    s.size[0] = INT_MAX;
    EXPECT_EQ(s.jitteredWidth(0), INT_MAX);
}

TEST(ScanPlanRules, JitteredWidthAtTheEndsOfTheDraw)
{
    ScrapSection s;
    s.size[1] = 2000;
    // The width shrinks as the draw grows: X 5000 gives 43 percent at 0, which is 2150, and 35.5
    // percent at 0.5, which is 1775. Just below 1 it approaches 28 percent, or 1400, from below. Y
    // 2000 follows the same shares.
    const struct {
        float r;
        int x, y;
    } cases[] = {
        {0.f, 2150, 860},
        {0.5f, 1775, 710},
        {std::nextafter(1.f, 0.f), 1399, 559},
    };
    for (const auto& c : cases) {
        // The source holds only a pointer to r. Declared before scope, r is destroyed after it, so
        // the pointer stays valid for the draws.
        float r = c.r;
        RandomUnitScope scope(RandomUnitSource{drawnValue, &r});
        EXPECT_EQ(s.jitteredWidth(0), c.x) << c.r;
        EXPECT_EQ(s.jitteredWidth(1), c.y) << c.r;
    }
}

TEST(ScanPlanRules, DrawsFromWorkerThreads)
{
    ScrapSection s;
    s.size[1] = 2000;
    s.wave = 3;
    FillPlan plan = fillPlan(1.f, 1, 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // All four threads share s and plan by reference, so drawing must not change either
        // object. Both outlive the threads because these are joined before the test ends.
        threads.emplace_back([&s, &plan] {
            expectDrawsInRange(s, 2000);
            for (int i = 0; i < 2000; ++i)
                EXPECT_LT(plan.hatchAngle(i), float(kPi));
        });
    }
    for (std::thread& th : threads)
        th.join();
}
