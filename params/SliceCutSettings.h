#pragma once

#include "geometry/SliceCutOptions.h"
#include "params/SliceSection.h"

// The layer-contour settings of a slicing section, with the application scenario of the
// published settings: a job fills its options once, when it starts, on any thread. The platform
// box is left as it is: the caller knows the segment unit.
void gf_sliceCutOptions(bvk::SliceCutOptions& out, const SliceSection& section);
