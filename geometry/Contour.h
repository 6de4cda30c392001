#pragma once

#include "external/ClipPath64.h"
#include "geometry/Polygon.h"
#include "geometry/ScanLines2D.h"

#include <functional>
#include <list>
#include <utility>
#include <vector>

class ByteReader;
class ByteWriter;

namespace bvk {

template <int N, typename T>
struct Contour;

// Offsets the outer loop of a polygon into out: gf_offsetOuter or gf_offsetOuterAdaptive.
using OuterOffsetFn = bool (*)(Paths64& out, const Polygon<2, int>& polygon, const ClipOffsetParam& s);

// The outline of one part in one layer: polygons with holes and open lines, with one box.
// Polylines are visited in this order: each polygon's outer loop then its holes, then the lines.
// Not safe for concurrent use.
template <>
struct Contour<2, int>
{
    int8_t flag = 1; // carried, never set by the operations here
    Primitive<2, 2, int> box;
    std::list<Polygon<2, int>> polygons;
    std::list<Polyline<2, int>> lines;

    bool hasContent() const { return !polygons.empty() || !lines.empty(); }

    // Empties box and lists; the flag stays.
    void reset();
    static void copyAssign(Contour& dst, const Contour& src);
    void swap(Contour& other) noexcept;
    // Moves src's geometry in; src ends reset (or swapped in whole when this has no content).
    void merge(Contour& src);
    // Appends copies of src's polygons (not its lines) and merges the boxes.
    static void appendCopy(Contour& dst, const Contour& src);

    // A new polygon from a path of at least 3 points (kind 6, normalised); null otherwise.
    Polygon<2, int>* addOuterPath(const Path64& path);
    void addOuterPaths(const Paths64& paths);
    // src becomes an open line (a closed loop returns to its start); src ends in the new state.
    void addLine(Polyline<2, int>& src);
    // Every path with points becomes an open line of kind 5.
    void addOpenPaths(const Paths64& paths);

    // An empty function throws std::bad_function_call at the first polyline.
    void forEachPolyline(const std::function<void(Polyline<2, int>&)>& fn);
    void forEachPolylineAlias(const std::function<void(Polyline<2, int>&)>& fn) { forEachPolyline(fn); }

    // Bit 4 adds the outer areas, bit 8 the hole areas; square millimetres.
    double area(unsigned flags) const;
    Polygon<2, int>* polygonAt(int index);
    // Lines, plus outer loop and holes of every polygon whose outer loop is usable.
    size_t polylineCount() const;
    // Tags 1, 2, 3, ... in visiting order.
    void numberPolylines();
    void refreshBox(bool perPolyline);
    void translate(const int offset[2]);
    // (x, y) -> (y*m[2] + x*m[0], y*m[3] + x*m[1]); areas, kinds and order are left alone.
    void transform2x2(const float m[4]);

    // The point lists of every closed polyline, in visiting order.
    void collectPoints(std::vector<const std::vector<Point<2, int>>*>& out, bool clear) const;
    // Every closed polyline, widened, in visiting order.
    void appendPaths64(Paths64& out, bool clear) const;
    // Size of the contour binary form.
    size_t byteSize() const;
    // The binary form (little-endian) at the writer's end; false when it does not fit.
    bool writeBinary(ByteWriter& out) const;
    // Replaces the contour by one binary form from the reader. Counts are checked against the
    // bytes left; on a short or lying form the contour is unchanged and the result false. Outer
    // loops get their box from their points, holes and lines keep the stored one.
    bool readBinary(ByteReader& in);

    void removeUnusablePolygons();
    // Moves other's usable lines to the end of these lines; other's lines end empty.
    void takeUsableLines(Contour& other);

    // Booleans (ContourBooleans.cpp).
    // Appends the polygons that the loops describe; the loops used are moved out of paths.
    void fromPaths64(Paths64& paths);
    // dst := the union of both; dst takes src's lines and src ends reset.
    static void unite(Contour& dst, Contour& src);
    // Drops holes and lines; with merge the outer loops are united into hole-free polygons.
    void rebuildUnion(bool merge);
    // The contour := the union of slice polylines in millimetres; false when nothing is left.
    bool uniteLines(const std::vector<Polyline<2, float>>& lines);
    // True when a polygon of each contour share interior; lines take no part.
    bool intersects(const Contour& other) const;

    // Offsets (ContourOffsets.cpp). s = {outer inset, hole growth, miter limit, c0, c1}.
    // dst := src's polygons offset by outerOffset and the hole growth, plus a copy of src's
    // lines; polygons that vanish are copied into rejected. False when dst ends empty.
    static bool offsetPolygonsInto(Contour& dst, Contour& rejected, const Contour& src,
                                   const ClipOffsetParam& s, OuterOffsetFn outerOffset);
    bool offsetInto(Contour& dst, Contour& rejected, const ClipOffsetParam& s) const;
    // In place; on failure the contour is unchanged.
    bool offsetFrom(Contour& rejected, const ClipOffsetParam& s);
    bool offset(const ClipOffsetParam& s);
    // Offsets that never lose a polygon to the outer inset; false when value 0 or 1 is not positive.
    bool offsetWith(Contour& dst, const ClipOffsetParam& s) const;
    // The closed loops of the offset contour; out is untouched when nothing results.
    void offsetPathsInto(Paths64& out, const ClipOffsetParam& s) const;
    // This contour receives the parts of polygon narrower than 2a, robust the rest.
    void splitThinPolygon(Contour& robust, const Polygon<2, int>& polygon, int a);
    // Keeps the robust parts here and moves the thin parts into thin; false when nothing is thin.
    bool offsetAll(Contour& thin, int a);
    // Robust parts at scale c stay polygons; the thin parts of the d-inset outline become lines.
    void regroup(int c, int d);
    // Adds the scan outline of polygon (lines), or its adaptive offset (polygons, result false).
    bool compensationOffsetPolygon(const Polygon<2, int>& polygon, const ClipOffsetParam& p,
                                   const std::pair<double, double>& range);
    // Scan outlines of every polygon into result, inset by the mean of s[0] and s[1].
    void compensationOffset(Contour& result, const ClipOffsetParam& s, const std::pair<double, double>& range) const;

    // Hatch segments of the polygons on lines at the angle and spacing, one line through the
    // origin; the lines take no part. Every line that met an outline has its entry in out.
    void rasterizeScan(ScanSegmentMap& out, double angle, int spacing, const int origin[2]) const;
    // The same segments in one list, lines in key order (out emptied first).
    void rasterizeScan(std::vector<Primitive<2, 2, int>>& out, double angle, int spacing, const int origin[2]) const;
    // Centre lines of every polygon in order (out emptied first); a is the clustering step.
    void triangulatedRings(std::list<Polyline<2, int>>& out, int a) const;
    // In the slicing settings' colours: outer loops and lines in the outer one, holes in the
    // inner one. A part tag (while paths are coloured by part) or else a support contour
    // (flag 0) gives everything one colour. Needs a current compatibility GL context.
    static void glDraw(const Contour& contour, int16_t tag, int z);

    // Clean-up (ContourCleanup.cpp); the flag is never changed.
    void simplifyAll(int tolerance, int64_t minDistance2);
    // Thins the lines and joins short 2-point lines that continue one another within a.
    void simplifyLines(int a);
    // Removes polygons whose net area is below minArea (square millimetres).
    void dropSmallPolygons(float minArea);
    void smoothHoles(float minArea, double minLength);
    // Moves the outer loops of small hole-free block polygons of contour into out.
    static bool extractSmallOpen(Contour& contour, std::list<Polyline<2, int>>& out, double maxArea,
                                 bool checkShape);

private:
    template <typename Fn>
    void visit(Fn&& fn);
    template <typename Fn>
    void visit(Fn&& fn) const;
    size_t closedCapacity() const;
};

} // namespace bvk
