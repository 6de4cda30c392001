#pragma once

#include "geometry/Polyline.h"

#include <list>
#include <vector>

// Constrained Delaunay triangles of integer rings (a region inside an odd number of rings is
// filled), each corner with the flag of its opposite edge. False when no triangle results.
// Takes no lock: callers on several threads go through Polygon::triangulatedRingsLocked.
bool gf_triangulateRings2i(std::vector<bvk::Primitive<3, 3, int>>& out,
                           const std::vector<const std::vector<bvk::Point<2, int>>*>& rings);
// Groups the triangulator's flat list, 9 ints per triangle; a short tail is dropped.
void gf_groupTriangles2i(std::vector<bvk::Primitive<3, 3, int>>& out, const std::vector<int>& flat);
// The centre lines of the triangles, clustered at steps of a, appended as open polylines
// (kind 1): the chains still open first, then the closed rings.
void gf_appendCentreLines(std::list<bvk::Polyline<2, int>>& out,
                          const std::vector<bvk::Primitive<3, 3, int>>& triangles, int a);
