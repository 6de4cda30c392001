#pragma once

#include "external/ClipPath64.h"
#include "geometry/Polygon.h"

#include <functional>
#include <list>
#include <vector>

namespace bvk {

template <int N, typename T>
struct Contour;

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

    void removeUnusablePolygons();
    // Moves other's usable lines to the end of these lines; other's lines end empty.
    void takeUsableLines(Contour& other);

private:
    template <typename Fn>
    void visit(Fn&& fn);
    template <typename Fn>
    void visit(Fn&& fn) const;
    size_t closedCapacity() const;
};

} // namespace bvk
