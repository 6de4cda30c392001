#pragma once

// Helpers of the part geometry services (Part3D::footprintMatrix, orientMatrix, boxAlignMatrix,
// shellSurface).

#include "external/ClipPath64.h"
#include "geometry/Contour.h"
#include "geometry/Primitive.h"
#include "scene/PartSlicing.h"

#include <cstdint>
#include <vector>

namespace bvk {
class CgalMesh3D;
}

// The turn about Z, in steps of stepDegrees below 90 degrees, whose XY box of the turned points
// has the least area; rect receives that box (empty without points). Returns the angle in
// radians; ties keep the smaller angle.
float gf_minAreaRotation(bvk::Primitive<2, 2, float>& rect, const std::vector<bvk::Point<3, float>>& points,
                         float stepDegrees);
// The wrapper's oriented box as 24 floats, corner 0 joined by a box edge to corners 1, 3 and 5;
// empty when the wrapper gives none.
bool gf_optimalBoxCorners(std::vector<float>& corners, bvk::CgalMesh3D& mesh, bool useHull);
// Box axis k (0..2): corner 2k + 1 minus corner 0; the zero vector when corners are missing.
void gf_boxAxis(bvk::Point<3, float>& out, const std::vector<float>& corners, int axis, bool normalise);
// The unit box axis, other than excluded, most nearly parallel to direction.
int gf_closestBoxAxis(const std::vector<float>& corners, const bvk::Point<3, float>& direction, int excluded);
// The cavity section of layer key: its inset section intersected with the count layers below
// (unless skipBelow) and the count layers above, step micrometres apart. False, out empty, when
// a layer is missing or nothing is left.
bool gf_shellLayerContour(bvk::Contour<2, int>& out, const PartLayerMap& layers, int key, int step, int count,
                          bool skipBelow);
// paths := paths intersected with each of the count layers below (or above) key, farthest
// first; false when a layer is missing or an intersection leaves nothing.
bool gf_intersectLayerRun(bvk::Paths64& paths, const PartLayerMap& layers, int key, int step, int count,
                          bool below);

// The bytes of memory the shell job holds at its peak for a part of this world box, surface
// area (mm²) and face count on voxels of size step (mm): the voxel grid with the surface it
// makes, or the inner wall's meshes and checks after it (more when it is simplified), whichever
// is more. 0 for a step that is not a positive number.
uint64_t gf_shellMemoryBytes(const bvk::Primitive<3, 2, float>& box, double area, size_t faces, float step,
                             bool simplified);
// The memory the shell job may use: what the machine has available now (/proc/meminfo), or
// what the source set for tests answers; null restores the machine's.
uint64_t gf_shellAvailableMemory();
void gf_setShellMemorySource(uint64_t (*source)());
