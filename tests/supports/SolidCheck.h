#pragma once

// Judging support meshes as CGAL sees them.

#include "geometry/Mesh3D.h"

#include <gtest/gtest.h>

// Every edge-connected shell of the mesh taken whole by CGAL's Surface_mesh, closed and
// outward oriented.
::testing::AssertionResult isClosedOutward(const bvk::Mesh3D& mesh);
// Number of CGAL border halfedges of the welded mesh (0 for a closed surface).
size_t borderEdgeCount(const bvk::Mesh3D& mesh);
