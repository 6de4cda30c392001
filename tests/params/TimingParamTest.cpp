/*
 * Checks how timing parameters are read, written and copied as text, and how they turn layer
 * statistics into a time estimate. Most checks set fields directly and compare either single
 * fields or the formatted text, so key names and key order are part of what is fixed here. The
 * scan time of one layer is worked out in milliseconds and feeds the estimate, which adds
 * spreading and delay for the held layers in a range, applies the correction factor and cuts the
 * sum to whole seconds.
 */
#include "params/TimingParam.h"

#include "ParamTexts.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>

using bvk::LayerScanStats;
using bvk::TimingParam;

TEST(TimingParam, EmptyConfigGivesTheDefaults)
{
    TimingParam t;
    t.jump_speed = 1;
    t.pave_mode = 3;
    t.precision = 0.f;
    readText(t, QByteArray());
    EXPECT_EQ(t.jump_speed, 2000);
    EXPECT_EQ(t.first_pave, 2000);
    EXPECT_EQ(t.second_pave, 1500);
    EXPECT_EQ(t.pave_mode, 0);
    EXPECT_EQ(t.scan_delay, 0);
    EXPECT_EQ(t.jump_delay, 0.f);
    EXPECT_EQ(t.scan_coeff, 2000.f);
    EXPECT_EQ(t.precision, 1.f);
}

TEST(TimingParam, ScanSeconds)
{
    // The expected result is in milliseconds, although the method tested is called scanSeconds.
    struct Case {
        int jumps;
        double metres;
        float jumpDelay;
        float coeff;
        double ms;
    };
    // The result is scan_length * scan_coeff + jumps * jump_delay. The second row gives 0.5 * 2000
    // + 10 * 2 = 1020. The comparison is exact, so doing the jump product in double precision
    // would fail the 0.1 row.
    const Case cases[] = {
        {10, 0.5, 0.f, 2000.f, 1000.0},
        {10, 0.5, 2.f, 2000.f, 1020.0},
        {0, 0.0, 2.f, 2000.f, 0.0},
        {3, 0.0, 0.1f, 2000.f, double(3.f * 0.1f)}, // the jump term in single precision
        {1, 1e6, 0.f, 1750.5f, 1750.5e6},
    };
    TimingParam t;
    for (const Case& c : cases) {
        t.jump_delay = c.jumpDelay;
        t.scan_coeff = c.coeff;
        LayerScanStats stats;
        stats.jumps = c.jumps;
        stats.scan_length = c.metres;
        EXPECT_EQ(t.scanSeconds(stats), c.ms) << c.jumps << " " << c.metres;
    }
}

TEST(TimingParam, AssignTimesKeepsTheBaseFields)
{
    TimingParam source;
    source.name = QStringLiteral("fast");
    source.date = 20250505;
    source.projectFlag = 1;
    source.jump_speed = 3000;
    source.first_pave = 100;
    source.second_pave = 200;
    source.pave_mode = 2;
    source.scan_delay = 75;
    source.jump_delay = 0.5f;
    source.scan_coeff = 1800.f;
    source.precision = 1.1f;

    TimingParam target;
    target.name = QStringLiteral("mine");
    target.date = 20240101;
    target.assignTimes(source);
    EXPECT_EQ(target.name, QStringLiteral("mine"));
    EXPECT_EQ(target.date, 20240101);
    EXPECT_EQ(target.projectFlag, 0);
    EXPECT_EQ(target.type, 16);
    // Cutting both texts at the first timing key drops the base fields, which differ on purpose,
    // and compares everything written from there on, pave_mode included.
    EXPECT_EQ(textOf(target).mid(textOf(target).indexOf("jump_speed")),
              textOf(source).mid(textOf(source).indexOf("jump_speed")));
}

TEST(TimingParam, TimesGroupLeavesOutThePaveMode)
{
    TimingParam t;
    t.pave_mode = 4;
    KeyValueConfig config;
    t.writeTimes(config, "t_");
    QByteArray text;
    config.format(text);
    // The group has its own key order, with jump_delay last, and the prefix stands before each
    // key.
    EXPECT_EQ(text, QByteArray("t_jump_speed=2000\nt_first_pave=2000\nt_second_pave=1500\nt_scan_delay=0\n"
                               "t_scan_coeff=2000\nt_precision=1\nt_jump_delay=0\n"));
    TimingParam back;
    // Reading the group must leave the 1 alone, while the 7 must give way to the stored 2000. The
    // caller has to carry pave_mode separately.
    back.pave_mode = 1;
    back.jump_speed = 7;
    back.readTimes(config, "t_");
    EXPECT_EQ(back.pave_mode, 1);
    EXPECT_EQ(back.jump_speed, 2000);
}

TEST(TimingParam, EstimateSecondsBySpreadingModeDelayAndScanTime)
{
    TimingParam t;
    t.first_pave = 1000;
    t.second_pave = 3000;
    // The delay has a floor of 50 ms, so a held layer costs 1000 + 50 ms, plus 3000 ms when it
    // gets the second spreading.
    t.scan_delay = 20; // counts as 50
    t.jump_delay = 0.f;
    t.scan_coeff = 0.f;
    t.precision = 1.f;
    // Layers 1, 2 and 4 are held: with mode 1 the second spreading goes with the first and
    // third held layer (1 and 4), not with odd layer numbers (only 1).
    std::map<int32_t, LayerScanStats> input;
    input[1] = {};
    input[2] = {};
    input[4] = {};
    const struct {
        int8_t mode;
        int32_t seconds;
    } cases[] = {{0, 12}, {1, 9}, {2, 12}, {3, 3}, {-56, 3}};
    // Mode 0 gives 3 * 4050 = 12150 ms, cut to 12 s. Mode 1 gives 2 * 4050 + 1050 = 9150 ms, so 9
    // s, and mode 3 gives 3 * 1050 = 3150 ms, so 3 s. The negative mode comes out like mode 3.
    for (const auto& c : cases) {
        t.pave_mode = c.mode;
        EXPECT_EQ(t.estimateSeconds(input, 1, 4), c.seconds) << int(c.mode);
    }
    // Layers outside first..last are left out; a longer scan replaces the second spreading.
    t.pave_mode = 0;
    t.scan_delay = 200;
    t.scan_coeff = 1000.f; // ms per second of laser time
    t.jump_delay = 10.f;
    input[2] = {100, 4.5}; // 4500 + 1000 ms
    // Only layer 2 is held in 2..3. Its scan of 5500 ms exceeds the 3000 ms spreading and takes
    // its place, giving 6700 ms and thus 6 s.
    EXPECT_EQ(t.estimateSeconds(input, 2, 3), int32_t((1000 + 5500 + 200) * 0.001));
    t.precision = 2.f;
    // The factor is applied before the cut to whole seconds: 13400 ms gives 13, where doubling the
    // finished 6 would give 12.
    EXPECT_EQ(t.estimateSeconds(input, 2, 3), int32_t(2 * (1000 + 5500 + 200) * 0.001));
    EXPECT_EQ(t.estimateSeconds(input, 5, 9), 0);
}

TEST(TimingParam, Labels)
{
    const char* labels[] = {"每层额外延时", "第一阶段铺粉", "第二阶段铺粉", "单次跳转延时",
                            "误差校正系数", "平均扫描系数", "平均跳转速度", "铺粉方式"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(gf_timingParamLabel(i), QString::fromUtf8(labels[i])) << i;
    for (int i : {8, -1, INT_MIN, INT_MAX})
        EXPECT_TRUE(gf_timingParamLabel(i).isEmpty()) << i;
}
