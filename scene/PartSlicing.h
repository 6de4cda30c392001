#pragma once

// Slicing one part into layer contours, for the part records and the plane clip. The slicing
// layer sits above the scene: it installs its own slicer at start-up, and until then a default
// built on the geometry layer's cut and chain code answers.

#include "geometry/Contour.h"

#include <map>

namespace bvk {
class Part3D;
}

// Layer mid-height in micrometres -> that layer's cross-section.
using PartLayerMap = std::map<int, bvk::Contour<2, int>>;
using SliceLayersOfPartFn = int (*)(PartLayerMap& layers, const bvk::Part3D* part, float thicknessMm);

// Clears layers and slices the part's mesh, placed by its transform, into layers of the given
// thicknessMm on the parallel workers; returns the thickness used in micrometres,
// int(thicknessMm x 1000 + 0.001), and 0 for a null part.
int sliceLayersOfPart(PartLayerMap& layers, const bvk::Part3D* part, float thicknessMm);
// Null puts the default back.
void gf_setSliceLayersOfPart(SliceLayersOfPartFn fn);

// The default: the layer grid starts at the mesh's lowest point; every height cuts the faces
// whose z range holds it (0.1 um integers), chains the cuts with the default slicing section
// as a solid part's contour (flag byte 1) and keys a non-empty result at height / 10. Inserts
// under resultMutex; keeps no process-wide scratch, so calls on different threads do not meet.
int gf_sliceLayersOfPartDefault(PartLayerMap& layers, const bvk::Part3D* part, float thicknessMm);
