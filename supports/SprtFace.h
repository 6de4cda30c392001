#pragma once

// Records of support design and the vertical ray tests on support faces. Millimetres in the
// support frame.

#include "foundation/MemoryHints.h"
#include "geometry/Contour.h"
#include "geometry/Point.h"
#include "geometry/Primitive.h"

#include <algorithm>
#include <map>
#include <vector>

namespace bvk {

class SprtFaceGrid;

// One triangle of a part's mesh in the support frame.
struct SprtFace {
    Point<3, float> a;
    Point<3, float> b;
    Point<3, float> c;

    SprtFace() = default;
    SprtFace(const Point<3, float>& pa, const Point<3, float>& pb, const Point<3, float>& pc);

    // (b - a) x (c - a), of unit length unless shorter than 1e-6. Made on each call, as the box.
    Point<3, float> normal() const;
    // The corners' box grown by 0.05 on every side; non-finite corners never enter it, and a
    // face without one finite corner gets a tiny box about the origin. Made on each call, so
    // that the list of a million faces holds no boxes.
    Primitive<3, 2, float> box() const;

    // A face of three equal corners has the normal (0, 0, 0) and is neither up nor overhang.
    bool isUp() const { return normal().z > 0.0f; }

    // Vertical ray from p (up or down) against the triangle: 0 miss, 1 hit (out := the hit
    // point), 2 touching (the hit lies within 0.001 of p).
    int rayHit(Point<3, float>& out, const Point<3, float>& p, bool up) const;
    // The point of the triangle straight below or at p: false when p lies outside the box in x
    // or y, above its top, or outside the triangle seen from above.
    bool projectPoint(Point<3, float>& out, const Point<3, float>& p) const;
};

// A part's faces: sized without being cleared, each entry constructed by the parallel loop that
// fills it.
using SprtFaceList = UnfilledVector<SprtFace>;

// A point of an outline, grid sample or seed line with the normal of the face there.
struct OutlinePoint {
    Point<3, float> position;
    Point<3, float> normal;
};

// A seed point and the base found below it, laid out like an OutlinePoint so that a line of
// them stands where a seed line is expected.
struct PivotEnds {
    Point<3, float> top;
    Point<3, float> base;
};
static_assert(sizeof(PivotEnds) == sizeof(OutlinePoint), "a line of ends stands for a seed line");

// One layer of a part in integer micrometres: the contour's box and its inside intervals on
// scan lines along X (rows) and along Y (columns), smaller coordinate first.
struct LayerBoxes {
    Primitive<2, 2, int> box;
    std::vector<Primitive<2, 2, int>> rows;    // by their lower y, then their lower x
    std::vector<Primitive<2, 2, int>> columns; // by their lower x, then their lower y
    int64_t rowRise = 0;    // the most any row rises in y
    int64_t columnRun = 0;  // the most any column runs in x
    // The largest upper x of the rows of one lower y up to each row (rows' order), and the
    // largest upper y of the columns of one lower x up to each column.
    std::vector<int> rowReach;
    std::vector<int> columnReach;
    // Each lower y of the rows with its first row (rows' order), and each lower x of the
    // columns with its first column.
    struct Line {
        int at;
        uint32_t first;
    };
    std::vector<Line> rowLines;
    std::vector<Line> columnLines;

    // Rows (and with bothDirections columns) of the contour at the spacing through origin,
    // each segment smaller coordinate first, rows in order of y and columns of x; false for a
    // contour without geometry.
    bool build(const Contour<2, int>& contour, int spacing, const int origin[2], bool bothDirections);
    // Whether a segment touches the rectangle (border included); only the rows and columns
    // whose span across the rectangle's height (width) can reach it are looked at.
    bool intersectsRect(int minX, int minY, int maxX, int maxY) const;
    // The segment widened by width across its run (in x when it spans more than 4 in y).
    bool intersectsSegment(const Primitive<2, 2, int>& segment, int width) const;
    // Takes the other's rows and columns too (another part's layer at the same height).
    void merge(const LayerBoxes& other);
};

} // namespace bvk

// Endpoints swapped when the second x (or y) is smaller.
void gf_orderSegmentByX(bvk::Primitive<2, 2, int>& segment);
void gf_orderSegmentByY(bvk::Primitive<2, 2, int>& segment);
// Every layer of from merged into the layer of into at the same height (made when missing).
void gf_mergeLayerBoxes(std::map<int, bvk::LayerBoxes>& into, const std::map<int, bvk::LayerBoxes>& from);
// out := the layer boxes of every layer (spacing 100 micrometres), one work item per layer;
// layers without geometry get none.
void buildLayerBoxes(std::map<int, bvk::LayerBoxes>& out, const std::map<int, bvk::Contour<2, int>>& layers,
                     const int origin[2], bool bothDirections);
// The box grown by d on every side; an empty box becomes -d to d on every axis.
void gf_growSprtBox(bvk::Primitive<3, 2, float>& box, float d);

inline bvk::Primitive<3, 2, float> bvk::SprtFace::box() const
{
    bvk::Primitive<3, 2, float> r;
    for (const bvk::Point<3, float>* p : {&a, &b, &c}) {
        r.x0 = std::min(r.x0, p->x);
        r.x1 = std::max(r.x1, p->x);
        r.y0 = std::min(r.y0, p->y);
        r.y1 = std::max(r.y1, p->y);
        r.z0 = std::min(r.z0, p->z);
        r.z1 = std::max(r.z1, p->z);
    }
    gf_growSprtBox(r, 0.05f);
    return r;
}

// out := p, then p moved by -r and +r along x, then along y; only p when r < 0.001.
void gf_crossSamples(std::vector<bvk::Point<3, float>>& out, const bvk::Point<3, float>& p, float r);
// The nearest surface at or below p among the listed up faces (p itself when it lies on one);
// the platform (z 0) when there is none.
bvk::Point<3, float> gf_castDown(const bvk::Point<3, float>& p, const bvk::SprtFace* faces, const std::vector<int>& ids);
// The same over the ids from begin to end; with allUp they are up faces already (a grid's) and
// their normals are not asked again.
bvk::Point<3, float> gf_castDown(const bvk::Point<3, float>& p, const bvk::SprtFace* faces, const int* begin,
                                 const int* end, bool allUp = false);
// The downward face above p whose height is closest to refZ; (p.x, p.y, 0) when there is none.
bvk::Point<3, float> gf_castUp(const bvk::Point<3, float>& p, const bvk::SprtFace* faces, const std::vector<int>& ids,
                               float refZ);
// The base below top: the highest surface under any cross sample, at top's x and y; the
// platform when there is none. A base within 0.05 of top means material right under the point,
// which then needs no column. Indexes the faces for the call: many bases over one face list go
// through one SprtFaceGrid instead.
bvk::Point<3, float> gf_findBase(const bvk::Point<3, float>& top, const bvk::SprtFace* faces,
                                 const std::vector<int>& ids, float r);
// p lifted onto the downward face above it (first cross sample more than 0.05 above p); p
// itself when there is none.
bvk::Point<3, float> gf_findFaceAbove(const bvk::Point<3, float>& p, const bvk::SprtFace* faces,
                                      const std::vector<int>& ids, float r, float refZ);
// Replaces the line by (position, base) pairs; false, line untouched, when a base lies above
// maxBaseZ and hanging supports are not allowed.
bool findBasesAlong(std::vector<bvk::OutlinePoint>& line, const bvk::SprtFace* faces, const std::vector<int>& ids,
                    float r, float maxBaseZ);
// The same over faces already indexed.
bool findBasesAlong(std::vector<bvk::OutlinePoint>& line, const bvk::SprtFaceGrid& ground, float r, float maxBaseZ);
