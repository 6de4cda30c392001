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
