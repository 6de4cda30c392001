#pragma once

// The pieces of the export run (Slicer2D::writeScanData) that need no layout: platform, part
// and laser records, the field/slot keys of a layer, the export folder.

#include "scene/Bench3D.h"
#include "slicing/ScanDataExporter.h"

#include <map>
#include <set>
#include <vector>

struct LaserScanItem;
struct LayerScanPath;

namespace bvk {
class BenchParam;
class Part3D;
class ProcessParam;
} // namespace bvk

// The buffer folder's "scan" folder; empty (refused) for an empty buffer folder or a root.
QString gf_exportScanDir(const QString& bufferDir);
// Platform record from the platform set and the platform model's segment list.
void gf_fillBenchRecord(JobBench& out, const bvk::BenchParam& param, const std::vector<bvk::Segment2f>& segments);
// Part id -> (field << 8) ^ slot of every path with points whose id is not remapped.
std::map<uint16_t, std::set<int32_t>> gf_collectFieldSlots(const std::vector<LayerScanPath*>& paths);
// The part record of a top mesh part from its plan and its subtree box (mm).
void gf_fillPartRecord(JobPart& rec, const bvk::Part3D& part, const bvk::ProcessParam& plan,
                       const bvk::Primitive<3, 2, float>& box);
