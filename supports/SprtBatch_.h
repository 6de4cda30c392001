#pragma once

// One overhang area of a support object with the regions that carry it.

#include "geometry/Contour.h"
#include "geometry/MeshFaceSets.h"
#include "supports/SprtFace.h"
#include "supports/SprtRegion_.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace bvk {

class SprtFaceGrid;

class SprtBatch_ : public virtual SprtRootData_
{
public:
    const SprtFace* faces = nullptr; // the owning support object's faces
    uint32_t id = 0;
    std::vector<int> faceIds;      // the overhang faces
    std::vector<int> groundFaces;  // up faces under the batch's box
    std::list<std::vector<OutlinePoint>> outlines;
    std::vector<SprtRegion_*> regions; // owned
    Primitive<3, 2, float> box;

    SprtBatch_() = default;
    SprtBatch_(const SprtBatch_&) = delete;
    SprtBatch_& operator=(const SprtBatch_&) = delete;

    // Deletes regions a missed clear left behind.
    virtual ~SprtBatch_();
    // Forgets the faces, empties every list and the box; regions cleared and deleted.
    virtual void clear();
    // The smallest area worth supporting: the set's area, or the tip's half width squared.
    virtual float minArea() const;
    virtual void buildInner() = 0;
    virtual void buildOutline() = 0;
    virtual void draw();
    // xy inside the rectangle (min x, min y, max x, max y), border included.
    virtual bool acceptsPoint(const float xy[2], const float rect[4]) const;

    // Takes the faces and their box (grown by 0.5); false, batch cleared, when the area of the
    // faces steeper than the overhang threshold is below minArea.
    bool assignFaces(const std::vector<int>& ids, const SprtFace* all);
    // One outline per loop: (position, normal of the face owning the boundary edge).
    bool setOutlines(const LoopList& boundary, const SprtFace* all, size_t count);
    // The outlines united into a contour (micrometres); rings below the set's area dropped.
    void outlineContour(Contour<2, int>& out);
    // Appends one outline per usable polyline of the contour.
    void setOutlinesFromContour(std::list<std::vector<OutlinePoint>>& list, const Contour<2, int>& contour);
    // The polyline lifted onto the batch's faces, closed by repeating its first point.
    bool polylineToOutline(std::vector<OutlinePoint>& out, const Polyline<2, int>& line) const;
    // The (2n + 1)^2 - 1 grid neighbours of p inside the box, nearest first.
    void neighbourPoints(std::vector<Point<3, float>>& out, const Point<3, float>& p, int n, float step) const;
    // Grid samples at the set's spacing over rect (min x, min y, max x, max y), projected onto
    // the nearby faces; true when any sample was produced.
    bool sampleGrid(std::vector<OutlinePoint>& out, const float rect[4]) const;
    // Takes the support object's current face array; the ground faces become the up faces whose
    // box overlaps the batch box in x and y (border included), in the order given.
    void refreshGroundFaces(const std::vector<int>& upFaces, const SprtFace* all);
    // When the boxes overlap in x and y, every region merges near pivots with every region of
    // the other.
    void mergeWith(SprtBatch_& other);
    // The ground faces indexed for base searches: built on first use after the faces or the
    // ground faces changed, so that every line of the batch shares one index. A batch is worked
    // on by one thread at a time.
    const SprtFaceGrid& groundGrid();
    // The ground index when groundGrid built it for the current faces; null otherwise.
    const SprtFaceGrid* builtGroundGrid() const;

private:
    std::unique_ptr<SprtFaceGrid> m_groundGrid;
};

// Near pivots merged between every pair of regions, then within each; regions left without
// pivots are disposed of and removed.
void mergeRegions(std::vector<SprtRegion_*>& regions);

} // namespace bvk
