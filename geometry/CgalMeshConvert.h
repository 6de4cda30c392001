#pragma once

// Meshes to and from the geometry wrapper.

#include "external/cgal/CgalMesh3D.h"
#include "geometry/Mesh3D.h"

// out := the mesh, its positions moved by m (column-major) unless m is the identity or null.
// Returns the wrapper's create result.
bool gf_meshToCgalMesh(const bvk::Mesh3D& mesh, bvk::CgalMesh3D& out, const float m[16]);
// On true the mesh holds the wrapper's vertices and triangles (box and topology to be rebuilt
// by the caller); on false it is untouched.
bool gf_cgalMeshOutput(const bvk::CgalMesh3D& wrapper, bvk::Mesh3D& mesh);
// op 0 appends tool to target (no geometric union). Any other op hands both to the wrapper
// unplaced: 1 intersection, else the difference target minus tool, whose result replaces
// target. False, target untouched, when a mesh does not convert or the boolean fails (an open
// or self-intersecting operand, or an empty result).
bool gf_booleanMeshWith(bvk::Mesh3D& target, bvk::Mesh3D& tool, int op);
// The mesh under m converts and bounds a volume (closed, outward, free of self-intersections):
// the condition for cutting or combining it into solids.
bool gf_meshBoundsVolume(const bvk::Mesh3D& mesh, const float m[16]);
