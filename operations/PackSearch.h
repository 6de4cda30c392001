#pragma once
// The flat placement search: the parts of one packing group placed one after the other,
// largest first. Each part becomes the raster of its outline seen from above; every rotation
// is tried on a worker, sliding the raster over every pool of the group; the best placement
// over the rotations wins, the part is turned and moved there and its pool split into what is
// left.
//
// Threads: gf_packGroup runs on the background job thread; gf_tryRotation on the parallel
// workers, each writing only its own rotation's result slot, which the job thread then merges
// in rotation order, so the layout does not depend on the thread count.

#include "geometry/Contour.h"
#include "geometry/PackPlacement.h"
#include "geometry/Point.h"
#include "geometry/Primitive.h"
#include "geometry/RasterGrid2D.h"

#include <cstdint>
#include <list>
#include <map>
#include <vector>

namespace bvk {

class Part3D;
class PkflatParam;

// One part of a packing group.
struct PackMember
{
    RasterGrid2D grid;              // the outline's cells at the rotation tried, value 2
    Contour<2, int> outline;        // seen from above, um
    Primitive<2, 2, int> rasterBox; // (0, 0, width - 1, height - 1) of grid
    Point<2, int> frame;            // corner of grid's cell (0, 0) in the rotated outline's frame, um
    PackPlacement placement;        // best so far; x <= kLimit before building marks "to build"

    // The union of the part's top outline rings (empty on failure or without rings).
    void buildOutline(const Part3D* part);
    // Without keepHoles only the outer loops stay (united); then the outline grows by three
    // quarters of a cell so that its cells cover the part wherever the sampling of the
    // rasterisation cuts a cell corner; with keepHoles holes below smallestArea (mm^2) go.
    void prepareOutline(float smallestArea, float cell, bool keepHoles);
    // The smallest outer-loop area, mm^2 (1e20 without loops).
    float smallestArea() const;
    // grid := the cells of outline turned counter-clockwise by angle, at cellUm; the number of
    // cells.
    int32_t rasterize(const Contour<2, int>& source, double angle, int32_t cellUm);
    // Turns the part about the world Z axis by the placement's angle, then moves it so that
    // its outline lands on the placement's cells, its bottom at p's height; colour mode 0.
    // The caller holds the scene lock.
    void applyTo(Part3D* part, const PkflatParam& p, const Point<3, float>& platformMin) const;
};

struct PackEntry
{
    Part3D* part = nullptr;
    PackMember member;
};

// The parts packed together into one free region of the platform, in placement order.
struct PackGroup
{
    std::list<PackEntry> entries;
    std::vector<Point<2, int>> area; // free cells assigned to the group

    PackGroup() = default;
    // Sorted by XY box area, largest first (stable); each part coloured "waiting" (4) and,
    // with the parameters' orient, turned so that its footprint's long side lies along X;
    // then the outlines are built.
    explicit PackGroup(const std::vector<Part3D*>& parts);
    // Outlines of the members marked for building, in parallel.
    void buildOutlines();
};

// (x1 - x0) x (y1 - y0) of the XY box; 0 for an empty box.
float gf_areaOfBox(const Primitive<3, 2, float>& box);

// Places the group's members; placed maps part ids to whether they found a place. False when
// a member fits nowhere while the inset can still shrink: the caller restarts narrower. True
// when done, cancelled or when a raster could not be allocated (PackEngineState::rasterFailed).
bool gf_packGroup(PackGroup& group, std::map<uint16_t, bool>& placed);
// One rotation (index into PackEngineState::angles; 0 without angles) of the current member.
void gf_tryRotation(int index);

} // namespace bvk
