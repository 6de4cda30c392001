/*
 * Estimates how a layer's scanning loads nine strips of the platform and which laser group takes
 * longest, and passes exported layer data on for a print time. gf_setupPowderZones has to lay out
 * the strips before gf_layerStatistics runs, which adds path and contour loads to them and returns
 * one weighted figure. Strips and loads are plain globals without a lock, so these calls must not
 * overlap; the loads left behind are those of the last layer.
 */
#include "slicing/PrintEstimate.h"

#include "foundation/DateUnitColor.h"
#include "params/TimingParam.h"
#include "slicing/SliceLayer.h"

#include <algorithm>
#include <cmath>

std::array<ZoneBox, 9> g_powderZones{};
std::array<double, 9> g_zoneLoads{};

void gf_setupPowderZones(const ZoneBox& platform, bool across)
{
    const int32_t x0 = platform[0] - 1000;
    const int32_t y0 = platform[1] - 1000;
    const int32_t x1 = platform[2] + 1000;
    const int32_t y1 = platform[3] + 1000;
    // Integer division may leave up to 8 units uncovered at the far end. A platform of 0..250000
    // grows to 252000, giving strips of 28000, the first from -1000 to 27000.
    const int32_t e = across ? (y1 - y0) / 9 : (x1 - x0) / 9;
    for (int k = 0; k < 9; ++k) {
        if (across)
            g_powderZones[size_t(k)] = {x0, y0 + k * e, x1, y0 + (k + 1) * e};
        else
            g_powderZones[size_t(k)] = {x0 + k * e, y0, x0 + (k + 1) * e, y1};
    }
}

namespace {

// Emptiness is read from the first coordinate alone: a huge minimum x marks a box that was never
// extended.
bool isEmptyBox(const ZoneBox& box)
{
    return box[0] > 0x0FFFFFFF;
}

ZoneBox zoneBox(const bvk::Primitive<2, 2, int>& box)
{
    return {box.x0, box.y0, box.x1, box.y1};
}

struct LaserGroup {
    int32_t jumpCount = 0;
    double markTime = 0.0;
    double jumpLength = 0.0;
};

} // namespace

// The load is shared equally: 6 over two touched strips adds 3 to each. A box that is empty or
// touches none spreads it over all nine, so no load is lost. Edges count as touching.
void gf_addZoneLoad(double load, const ZoneBox& box)
{
    bool touched[9] = {};
    int count = 0;
    if (!isEmptyBox(box)) {
        for (size_t k = 0; k < 9; ++k) {
            const ZoneBox& z = g_powderZones[k];
            if (isEmptyBox(z))
                continue;
            if (z[2] >= box[0] && box[2] >= z[0] && z[3] >= box[1] && box[3] >= z[1]) {
                touched[k] = true;
                ++count;
            }
        }
    }
    for (size_t k = 0; k < 9; ++k) {
        if (count == 0)
            g_zoneLoads[k] += load / 9.0;
        else if (touched[k])
            g_zoneLoads[k] += load / count;
    }
}

double gf_layerStatistics(LayerStats& out, const std::vector<LayerScanPath*>& paths, const SliceLayer& layer,
                          const std::map<LaserKey, JobLaser>& lasers)
{
    g_zoneLoads.fill(0.0);
    std::map<uint16_t, LaserGroup> groups;
    // The position carries over from path to path, whatever their group, and the first move starts
    // at the origin.
    int32_t px = 0;
    int32_t py = 0;
    for (const LayerScanPath* path : paths) {
        LaserGroup& g = groups[ScanTag::slotGroup(path->tag)];
        const uint8_t region = ScanTag::region(path->tag);
        const uint8_t kind = ScanTag::kind(path->tag);
        const bool hatch = kind == 0;
        int64_t mark = 0;
        // A hatch mark of 400 thus adds 1000 to mark but only 400 here.
        int64_t marked = 0; // the true length, which the time takes
        int64_t jump = 0;
        for (const LayerScanPoint& p : path->points) {
            const int64_t dx = int64_t(p.x) - px;
            const int64_t dy = int64_t(p.y) - py;
            const int64_t s = int64_t(std::sqrt(double(dx * dx + dy * dy)));
            if (p.flag == 1) {
                // In the zone loads a hatch mark counts at least one millimetre.
                mark += hatch ? std::max<int64_t>(s, 1000) : s;
                marked += s;
            } else {
                ++g.jumpCount;
                jump += s;
            }
            px = p.x;
            py = p.y;
        }
        const double weight = hatch && region == 5 ? 1.5 : 1.0;
        gf_addZoneLoad(double(mark) * 0.00011 * weight, zoneBox(path->box));
        g.jumpLength += double(jump) * 1e-6;
        // Sub-parts find no record under their raw id and count at speed 1000.
        double w = 1.0;
        // Part, region and kind are packed into one key: part 2, region 3, kind 1 give 0x20301.
        // The map must be filled with the same layout.
        const auto laser = lasers.find(LaserKey(ScanTag::part(path->tag)) << 16 ^ LaserKey(region) << 8 ^ kind);
        // A speed near zero gives weight 0 instead of a division by it; speed 500 gives 2,
        // doubling the time.
        if (laser != lasers.end())
            w = std::fabs(laser->second.speed) < 0.001f ? 0.0 : 1000.0 / double(laser->second.speed);
        g.markTime += double(marked) * 1e-6 * w;
    }
    for (const auto& part : layer.contours)
        gf_addZoneLoad(part.second.area(4 | 8), zoneBox(part.second.box));

    out = LayerStats();
    double best = 0.0;
    for (const auto& entry : groups) {
        const LaserGroup& g = entry.second;
        const double sum = 1000.0 / g_jumpSpeed * g.jumpLength + g.markTime;
        // The three figures are taken together from the group with the largest total, not as
        // separate maxima. If no total exceeds 0, out keeps its defaults.
        if (sum > best) {
            best = sum;
            out.markTime = g.markTime;
            out.jumpLength = g.jumpLength;
            out.jumpCount = g.jumpCount;
        }
    }
    // Strips are paired from the outside in and only the heavier of each pair counts, with the
    // outer pairs weighing more. Nine loads of 1 give 2 * 7 + 1.5 = 15.5.
    const std::array<double, 9>& z = g_zoneLoads;
    return 2.0 * (2.5 * std::max(z[0], z[8]) + 2.0 * std::max(z[1], z[7]) + 1.5 * std::max(z[2], z[6]) +
                  1.0 * std::max(z[3], z[5])) +
           1.5 * z[4];
}

int32_t estimatePrintTime(const bvk::TimingParam& param)
{
    const ScanDataExporter& exporter = ScanDataExporter::instance();
    if (exporter.parts.empty() || exporter.layers.empty())
        return 0;
    // Kept between calls, with the times taken anew from param each time, so calls must not
    // overlap.
    static bvk::TimingParam gf_estimateTimingParam;
    gf_estimateTimingParam.assignTimes(param);
    std::map<int32_t, bvk::LayerScanStats> input;
    exporter.collectEstimateInput(input);
    return gf_estimateTimingParam.estimateSeconds(input, 1, exporter.header.total_layers);
}
