// Layer statistics (mark and jump time of the busiest laser group, powder zones and load) and
// the print-time estimate with its duration text.

#include "params/TimingParam.h"
#include "slicing/PrintEstimate.h"
#include "slicing/SliceLayer.h"
#include "tests/slicing/SlicingFixtures.h"

#include <gtest/gtest.h>

#include <list>

using namespace slicing_test;

namespace {

class Estimate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScanDataExporter::instance().reset(true); // jump speed 2500
        gf_setupPowderZones({-70000, -70000, 70000, 70000}, false);
    }
    void TearDown() override { ScanDataExporter::instance().reset(true); }

    std::vector<LayerScanPath*> pointers()
    {
        std::vector<LayerScanPath*> out;
        for (LayerScanPath& p : store)
            out.push_back(&p);
        return out;
    }
    double statistics(LayerStats& out, const std::map<LaserKey, JobLaser>& lasers = {})
    {
        return gf_layerStatistics(out, pointers(), layer, lasers);
    }

    std::list<LayerScanPath> store;
    SliceLayer layer;
};

// A start at (x, 0) and ten 200 um marks along x.
LayerScanPath tenMarks(uint64_t tag, int32_t x)
{
    LayerScanPath p;
    p.tag = tag;
    p.points.push_back({x, 0, 2});
    for (int i = 1; i <= 10; ++i)
        p.points.push_back({x + 200 * i, 0, 1});
    p.updateBox();
    return p;
}

TEST(Duration, DaysHoursMinutesSeconds)
{
    const struct {
        int seconds;
        const char* text;
    } cases[] = {{93784, "1-02:03:04"}, {59, "0-00:00:59"}, {0, "0-00:00:00"}, {86399, "0-23:59:59"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatDuration(c.seconds), QLatin1String(c.text)) << c.seconds;
}

TEST_F(Estimate, PowderZonesOfAPlatform)
{
    const int32_t e = (140000 + 2000) / 9;
    EXPECT_EQ(g_powderZones[0], (ZoneBox{-71000, -71000, -71000 + e, 71000}));
    EXPECT_EQ(g_powderZones[8], (ZoneBox{-71000 + 8 * e, -71000, -71000 + 9 * e, 71000}));
    gf_setupPowderZones({-70000, -70000, 70000, 70000}, true);
    EXPECT_EQ(g_powderZones[3], (ZoneBox{-71000, -71000 + 3 * e, 71000, -71000 + 4 * e}));
}

TEST_F(Estimate, ZoneLoadsAreSharedByTheZonesABoxTouches)
{
    const int32_t e = (140000 + 2000) / 9;
    const int32_t z1 = -71000 + e; // the border of zones 0 and 1
    const struct {
        ZoneBox box;
        std::array<double, 9> loads;
    } cases[] = {
        {{-70000, 0, -69000, 10}, {9, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{z1, 0, z1, 10}, {4.5, 4.5, 0, 0, 0, 0, 0, 0, 0}}, // closed ranges: the border touches both
        {{200000, 0, 300000, 10}, {1, 1, 1, 1, 1, 1, 1, 1, 1}}, // off the platform: all nine
        {{0x10000009, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},   // empty box: all nine
    };
    for (const auto& c : cases) {
        g_zoneLoads.fill(0.0);
        gf_addZoneLoad(9.0, c.box);
        EXPECT_EQ(g_zoneLoads, c.loads) << c.box[0];
    }
}

TEST_F(Estimate, MarksTakeTheTimeOfTheirLengthHatchMarksLoadZonesAsAMillimetre)
{
    // Ten hatch marks of 200 um take the time of 2 mm, not of ten millimetres; in the powder
    // zones' load each still counts a millimetre, a contour's marks as they are.
    for (const auto& c : {std::make_pair(0, 10000 * 0.00011), std::make_pair(6, 2000 * 0.00011)}) {
        LayerStats s;
        store.clear();
        store.push_back(tenMarks(ScanTag::make(1, 0, 1, 0, 2, uint8_t(c.first)), 0));
        statistics(s);
        EXPECT_DOUBLE_EQ(s.markTime, 2000 * 1e-6) << "kind " << c.first;
        EXPECT_EQ(s.jumpCount, 1);
        EXPECT_DOUBLE_EQ(s.jumpLength, 0.0);
        double load = 0;
        for (double z : g_zoneLoads)
            load += z;
        EXPECT_NEAR(load, c.second, 1e-9) << "kind " << c.first;
    }
}

TEST_F(Estimate, BusiestLaserGroupAndLaserSpeeds)
{
    // Field 1 slot 0: a contour of part 1 at speed 500 (twice the time); field 2: a hatch of
    // sub-part 9 (no laser record: speed 1000) after a jump from the previous path's end.
    std::map<LaserKey, JobLaser> lasers;
    lasers[gf_laserKey(1, 2, 6)] = JobLaser{100.f, 0.f, 500.f, 0};
    lasers[gf_laserKey(1, 1, 10)] = JobLaser{100.f, 0.f, 0.f, 0};
    store.push_back(tenMarks(ScanTag::make(1, 0, 1, 0, 2, 6), 0));    // 2000 um at 500
    store.push_back(tenMarks(ScanTag::make(9, 0, 2, 0, 2, 0), 5000)); // jump (2000,0)->(5000,0)
    store.push_back(tenMarks(ScanTag::make(9, 0, 2, 0, 2, 0), 7000)); // on from (7000,0)
    LayerStats s;
    statistics(s, lasers);
    // Group 1: 2000 * 1e-6 * 2 = 0.004; group 2: 4000 * 1e-6 = 0.004 plus 1000 / 2500 * 0.003.
    EXPECT_DOUBLE_EQ(s.markTime, 0.004);
    EXPECT_DOUBLE_EQ(s.jumpLength, 3000 * 1e-6);
    EXPECT_EQ(s.jumpCount, 2);

    // Support inner contours have speed 0: no mark time, and a zero group never wins.
    store.clear();
    store.push_back(tenMarks(ScanTag::make(1, 0, 1, 0, 1, 10), 0));
    statistics(s, lasers);
    EXPECT_EQ(s.markTime, 0.0);
    EXPECT_EQ(s.jumpCount, 0);
}

TEST_F(Estimate, PowderLoadWeighsTheOuterZones)
{
    LayerStats s;
    // 10000 um of infill hatch (weight 1.5) inside zone 0: 10000 * 0.00011 * 1.5 = 1.65.
    store.push_back(tenMarks(ScanTag::make(1, 0, 1, 0, 5, 0), -70000));
    EXPECT_NEAR(statistics(s), 2 * 2.5 * 1.65, 1e-9);
    // A part contour of 4 mm^2 around the centre (zone 4) adds 1.5 times its area.
    layer.contours[1] = squareContour(-1000, 2000);
    const int down[2] = {0, -1000};
    layer.contours[1].translate(down);
    layer.contours[1].refreshBox(false);
    EXPECT_NEAR(statistics(s), 2 * 2.5 * 1.65 + 1.5 * 4.0, 1e-6);
}

TEST_F(Estimate, NothingExportedGivesZero)
{
    bvk::TimingParam t;
    EXPECT_EQ(estimatePrintTime(t), 0);
    EXPECT_EQ(formatDuration(estimatePrintTime(t)), QStringLiteral("0-00:00:00"));

    // Records of a run: two layers of 2 s scanning each (scan_coeff 1000 ms/s).
    ScanDataExporter& e = ScanDataExporter::instance();
    e.partRecord(1).id = 1;
    e.header.total_layers = 2;
    e.resetLayers();
    for (auto& l : e.layers) {
        l.second.length = 2.f;
        l.second.jumps = 0;
    }
    t.first_pave = 1000;
    t.second_pave = 500;
    t.pave_mode = 0;
    t.scan_delay = 0;
    t.scan_coeff = 1000.f;
    t.precision = 1.f;
    EXPECT_EQ(estimatePrintTime(t), int32_t(2 * (1000 + 2000 + 50) * 0.001));
}

} // namespace
