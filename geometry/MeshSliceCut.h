#pragma once

// The plane cut of Mesh3D::sliceFacesAtZ over a list of faces, for cutters that know in advance
// which faces each height crosses.

#include "geometry/Mesh3D.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Cut records of the listed faces (indices below the face count) whose height range
// (min != max) holds z, in list order; true when any.
bool gf_sliceListedFacesAtZ(const bvk::Mesh3D& mesh, std::vector<bvk::CutSegment>& out, const bvk::IntVertex* vertices,
                            const bvk::IntRange* zRange, int32_t z, const uint32_t* faceList, size_t count);
