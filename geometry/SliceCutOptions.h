#pragma once

#include "foundation/AppScenario.h"
#include "geometry/Primitive.h"

#include <cstdint>

namespace bvk {

// Offset compensation modes of SliceCutOptions::keep_ccw (stored values of "slic_keep_ccw").
enum OffsetCompensation : int8_t {
    kCompensationOff = 0,
    kCompensationSafeOffset = 1,
    kCompensationKeepRejected = 2,
    kCompensationFitSegments = 3,
};

// Settings of the layer-contour path, filled by the caller from a slice plan's slicing
// section (or its defaults) and the current scenario. Units as noted: "segment unit" is the
// unit of the cut vertices (tenths of a micrometre for the slicer, micrometres otherwise).
struct SliceCutOptions
{
    // Build platform box in the segment unit; tiles of the block-wise cluster pass.
    Primitive<2, 2, int> platform;
    float area = 0.02f;     // mm², minimum hole area
    int32_t fillet = 0;     // µm, height limit of the first-layer outer offset adjustment
    int32_t block = 50000;  // segment unit
    int16_t outin = 50;     // µm
    int16_t inout = 50;     // µm
    int16_t thin_max = 0;   // µm
    int16_t thin_min = 0;   // µm
    int16_t miter_limit = 2;
    int16_t smpl_poly = 5;  // µm
    int16_t cmps_clip = 100;
    uint16_t stit_err = 50; // segment unit
    uint8_t stit_step = 20;
    uint8_t max_dis = 20;   // segment unit
    uint8_t spare_dis = 20; // µm
    uint8_t vert_precs = 0; // segment unit
    bool piece = true;
    int8_t keep_ccw = kCompensationOff; // OffsetCompensation
    int8_t dest_appl = kScenarioEducation; // AppScenario of the ui settings
};

} // namespace bvk
