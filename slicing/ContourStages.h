#pragma once

// The stages that rework the contour files after part slicing: lattice infill of solid parts
// (each layer rewritten into the temp folder, which then replaces the contour folder) and tool
// clipping (tool parts cut into, add to or intersect their root, layer by layer).
//
// Threads: the run structs are filled on the job thread before the parallel loop and only read
// by the workers. Workers read contour files; only the slicer's thread writes files.

#include "external/ClipPath64.h"
#include "geometry/Contour.h"
#include "params/SliceSection.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <utility>
#include <vector>

namespace bvk {
class Part3D;
class ProcessParam;
} // namespace bvk

// One part that gets a lattice, with what the workers need of its record.
struct LatticePart {
    uint16_t id = 0;
    LightweightGrid s;
    int32_t latticeBox[6] = {0, 0, 0, 0, 0, 0}; // for the patterns
    int32_t partBox[6] = {0, 0, 0, 0, 0, 0};    // um, for the drain channel
};

struct LatticeRun {
    int32_t thickness = 0; // layer thickness, um
    std::map<uint16_t, LatticePart> parts;
    // Per part id: pattern key (1 for kinds 0 and 1, the phase for kind 2) -> bar loops.
    std::map<uint16_t, std::map<int, bvk::Paths64>> patterns;
};

// run.parts := the parts whose plan has an active lattice, whose type is solid or irregular and
// whose place (top-level or under a mesh root) the plan's "objct" bits select. Nothing when the
// run's thickness is not positive. Returns the count.
size_t collectLatticeParts(LatticeRun& run, const std::map<bvk::Part3D*, bvk::ProcessParam*>& params);
// items := 1 .. lastLayer; the patterns of every lattice part.
void buildLatticePatterns(std::vector<int>& items, int lastLayer, LatticeRun& run);
// Worker: the layer's contours with the lattice applied, every part queued for the temp folder.
void sliceLatticeLayer(const LatticeRun& run, int layer);
// True when the contour was changed; every dead end leaves it as it was.
bool applyLattice(bvk::Contour<2, int>& contour, int layer, const LatticePart& part, const LatticeRun& run);
// region := the part of region under (upward check) or over (downward) the part's contour for
// count layers, read from the contour files; false when a layer is missing or nothing is left.
bool skinCovered(bvk::Paths64& region, uint16_t partId, int layer, int count, bool downward);

// Per root id, its tools in part-id order as (tool id, tool code).
using ToolPartMap = std::map<uint16_t, std::vector<std::pair<uint16_t, uint8_t>>>;
using ToolList = std::list<std::pair<bvk::Contour<2, int>*, uint8_t>>;

// The layout's tool parts through the scene's one collection.
size_t collectToolParts(ToolPartMap& out);
// Worker: combines roots and tools of one layer; a layer with a relation is rewritten.
void clipLayerContours(const ToolPartMap& tools, int layer);
// root := root combined with each tool in order (code 1 difference, 2 union, other
// intersection); every tool contour ends empty.
void applyTools(bvk::Contour<2, int>& root, const ToolList& tools);

// A per-layer stage's progress over layers 1 .. the last one, shown with text; returns the last.
int gf_startLayerProgress(const QString& text);
// job once per item on the parallel workers.
void gf_runLayerItems(const std::vector<int>& items, const std::function<void(int32_t)>& job);

// The layer's contours from its contour file; empty when there is none. Safe on workers.
void gf_loadLayerContours(std::map<uint16_t, bvk::Contour<2, int>>& out, int layer);

// Replaces the job folder's contour folder by its temp folder. The folders must be the job
// folder's own; when the swap fails the contour folder is kept. False on refusal or failure.
bool gf_replaceContourDir(const QString& jobDir);
