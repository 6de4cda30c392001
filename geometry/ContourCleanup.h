#pragma once

#include "geometry/Contour.h"

#include <list>
#include <vector>

// A 2-point line and the lines that continue it, to be joined into it.
struct LineGroup
{
    bvk::Polyline<2, int>* target = nullptr;
    std::vector<bvk::Polyline<2, int>*> members;
};

// Simplifies the points as an open path; an epsilon below 1 leaves them alone.
void gf_simplifyPoints2i(std::vector<bvk::Point<2, int>>& points, double epsilon);
// Adds line to the first group whose target runs along it with the nearer end within
// maxDistance2 of it, or starts a new group. Boxes must already be grown by the distance;
// a line with fewer than 2 points is not taken.
void gf_addToLineGroup(std::list<LineGroup>& groups, bvk::Polyline<2, int>* line, int64_t maxDistance2);
// Joins every group into its target, which keeps the extreme points; the members are emptied.
// True when anything was joined.
bool gf_joinLineGroups(std::list<LineGroup>& groups);
// Removes holes below minArea (square millimetres) or shorter than minLength (micrometres);
// limits of 0.001 or less are not applied. True when no hole is left.
bool gf_dropSmallHoles(std::vector<bvk::Polyline<2, int>>& holes, float minArea, double minLength);
// True for a loop of at most maxArea square micrometres; with checkShape it must also have
// 4 to 20 corners that are square or straight.
bool gf_isSmallBlock2i(const std::vector<bvk::Point<2, int>>& points, double maxArea, bool checkShape);
