#pragma once

// Judging support meshes as CGAL sees them.

#include "geometry/Mesh3D.h"

#include <gtest/gtest.h>

// Every edge-connected shell of the mesh taken whole by CGAL's Surface_mesh, closed and
// outward oriented.
::testing::AssertionResult isClosedOutward(const bvk::Mesh3D& mesh);
// Every edge-connected shell a closed manifold, facing outward where it lies inside an even
// number of the others (a body) and inward where odd (a cavity).
::testing::AssertionResult isClosedNestedSolid(const bvk::Mesh3D& mesh);
// Number of CGAL border halfedges of the welded mesh (0 for a closed surface).
size_t borderEdgeCount(const bvk::Mesh3D& mesh);
// No two faces of the welded mesh cross (CGAL's self-intersection test).
::testing::AssertionResult isSelfIntersectionFree(const bvk::Mesh3D& mesh);
// mm^3 CGAL gives the welded mesh (signed: negative for an inward closed mesh); 0 when the
// mesh does not convert or is not closed.
double cgalVolume(const bvk::Mesh3D& mesh);
// Every edge-connected shell of the mesh meets (crosses or lies inside) the shell that bounds
// the largest volume: nothing floats apart from the main body.
::testing::AssertionResult shellsMeetTheLargest(const bvk::Mesh3D& mesh);
