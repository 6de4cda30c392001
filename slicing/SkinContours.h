#pragma once

// Skin contours: the part outline is cut into stretches that border an up- or down-skin and the
// stretches between them, each scanned with its own region's contour settings. The planner's
// splitBySkins drives these.

#include "external/ClipPath64.h"
#include "geometry/Contour.h"
#include "slicing/ScanPlanner.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <utility>
#include <vector>

namespace bvk {

using ScanPieces = std::list<ScanPiece>;
// Region code (2 part, 3 up-skin, 4 down-skin) and its stretch, in scan order.
using RegionPieces = std::vector<std::pair<int, ScanPiece>>;

// One path per outer loop and per hole, polygon by polygon, outer first.
void gf_pathsOfContour(std::vector<ScanPath>& out, const Contour<2, int>& contour);
// Vertices of the skin's closed loops lying within 10 um of an edge of p become points of p
// (with skinHits 2); a point of p within 10 um of a skin vertex counts a hit.
void gf_insertSkinVertices(ScanPath& p, const Contour<2, int>& skin);
// Sum of the truncated lengths of edges edges from point start on, cyclically.
int64_t gf_runLength(const ScanPath& p, size_t start, size_t edges);
// The stretches of p lying along the skin and longer than minLength become open pieces (or p
// whole, closed, when all of it lies along the skin); their points are used up.
void gf_skinRuns(ScanPath& p, ScanPieces& out, const Contour<2, int>& skin, int minLength);
// The stretches between skin runs; p whole when no run was taken.
void gf_restPieces(ScanPath& p, ScanPieces& out);
// Open pieces reach overlap further at both ends toward their neighbours; all move to out.
void gf_extendPieces(ScanPieces& out, ScanPieces& pieces, int overlap);
// Part, up and down pieces in one chain, each next piece starting nearest the last one's end.
void gf_chainPieces(RegionPieces& out, ScanPieces& part, ScanPieces& up, ScanPieces& down);
// Runs of points with skin hits, as open polylines; a run around the whole path is closed.
void gf_boundaryRuns(ScanPath& p, std::vector<Polyline<2, int>>& out);
// skin := outline intersected with the skin grown by margin (mitred); nothing for margin 0.
void gf_trimSkin(Contour<2, int>& skin, const Paths64& outline, int margin);

} // namespace bvk
