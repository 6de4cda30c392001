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
// A solid made by the wrapper (a boolean's result) rounded in place to float as it will be
// stored, the slivers the rounding folds mended, and checked to bound a volume: what a part
// may hold, and what the next boolean may take. False, wrapper unchanged, when it cannot be
// made a sound solid so.
bool gf_cgalRoundSolid(bvk::CgalMesh3D& wrapper);
// gf_cgalRoundSolid, then read back. False, mesh untouched, when the rounding fails.
bool gf_cgalSolidOutput(bvk::CgalMesh3D& wrapper, bvk::Mesh3D& mesh);
// out := a op b (0 union, 1 intersection, any other a minus b) as a part may hold it, through
// gf_cgalSolidOutput; where folds are left, rounded once more with a ten times wider shift. Two
// solids that only touch, whose union is no manifold, are united side by side
// (CgalMesh3D::execTouchingUnion). False, out untouched, with the wrapper's reason in fault: an
// operand that is no solid, an empty result (slivers included), a result mostly of slivers,
// bodies that only touch, a result that does not stay a solid in float.
bool gf_cgalBooleanSolid(bvk::CgalMesh3D& a, bvk::CgalMesh3D& b, int op, bvk::Mesh3D& out,
                         bvk::CgalMesh3D::Fault& fault);
// op 0 appends tool to target (no geometric union). Any other op hands both to the wrapper
// unplaced: 1 intersection, else the difference target minus tool, whose result replaces
// target (through gf_cgalBooleanSolid). False, target untouched, when a mesh does not convert
// (fault Error) or the boolean fails (its fault).
bool gf_booleanMeshWith(bvk::Mesh3D& target, bvk::Mesh3D& tool, int op, bvk::CgalMesh3D::Fault* fault = nullptr);
// The mesh under m converts and bounds a volume (closed, outward, free of self-intersections):
// the condition for cutting or combining it into solids.
bool gf_meshBoundsVolume(const bvk::Mesh3D& mesh, const float m[16]);
