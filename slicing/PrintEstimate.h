#pragma once

// Layer statistics of an export or estimate run (mark and jump time of the busiest laser group,
// powder load on nine platform zones) and the print-time estimate from what the last run left.
//
// Threads: the zones and the statistics belong to the run on the background job thread; the
// estimate runs on the GUI thread while no run is active.

#include "foundation/DateUnitColor.h" // formatDuration
#include "slicing/ScanDataExporter.h"

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace bvk {
class TimingParam;
} // namespace bvk

// x0, y0, x1, y1 in micrometres.
using ZoneBox = std::array<int32_t, 4>;

extern std::array<ZoneBox, 9> g_powderZones;
extern std::array<double, 9> g_zoneLoads;

// Nine stripes of the platform box grown by 1 mm: along x, or along y when across.
void gf_setupPowderZones(const ZoneBox& platform, bool across);
// load shared by the zones the box touches; by all nine when it touches none (or is empty).
void gf_addZoneLoad(double load, const ZoneBox& box);
// out := the busiest laser group's marks and jumps; returns the layer's powder load D.
// The layer gives its part contours (loaded by the caller).
double gf_layerStatistics(LayerStats& out, const std::vector<LayerScanPath*>& paths, const SliceLayer& layer,
                          const std::map<LaserKey, JobLaser>& lasers);

// Whole seconds of the job the exporter holds; 0 without part or layer records.
int32_t estimatePrintTime(const bvk::TimingParam& param);
