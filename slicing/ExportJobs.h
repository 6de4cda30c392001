#pragma once

// The jobs that take a finished result out of the program: the scan-data archive, the
// print-time estimate and the slice files of the parts (Slicer2D::exportScanData and its kin).

#include "geometry/SliceLayers2D.h"

#include <atomic>
#include <cstdint>

// Set by the export dock: exported slice layers sit half a layer lower, at the layer's bottom.
extern std::atomic<bool> g_halfLayerExport;

// How long the 7-Zip run that packs the scan folder may take (ms).
constexpr int kScanArchiveTimeoutMs = 3600000;

// The part's layers 1 .. last from the job folder's layer files (kind 1 contours, 2 scan paths)
// into stack; every layer index gets an entry, empty where the part has nothing.
void collectPartLayersFromFiles(bvk::SliceLayers2D& stack, uint16_t partId, int kind);
// The same from the layer store in memory.
void collectPartLayersFromMemory(bvk::SliceLayers2D& stack, uint16_t partId, int kind);
// Lowers every layer by half of thicknessUm when the half-layer option is on.
void gf_applyHalfLayer(bvk::SliceLayers2D& stack, int32_t thicknessUm);
