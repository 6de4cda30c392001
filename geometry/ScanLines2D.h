#pragma once

#include "geometry/Polygon.h"

#include <cstdint>
#include <list>
#include <map>
#include <utility>
#include <vector>

namespace bvk {

// Line key -> the crossing points found on that line.
using ScanCrossingMap = std::map<int, std::vector<Point<2, int>>>;
// Line key -> inside segments of that line, two points each.
using ScanSegmentMap = std::map<int, std::vector<Primitive<2, 2, int>>>;

// Parallel lines at one angle and spacing over a box. A line is the set of points of one
// offset value v: y = -v (horizontal), x = -v (vertical), else y = tan(angle) x - v.
// Keys count upward with the offset. One object per caller.
class ScanLines2D
{
public:
    // Before any setAngle the lines are horizontal.
    ScanLines2D() = default;

    void setAngle(double radians);
    // A spacing below 1 lays no lines.
    void build(const Primitive<2, 2, int>& box, int spacing, int phase);
    void setup(double radians, const Primitive<2, 2, int>& box, int spacing);
    int lineOffset(int x, int y) const;
    // The distance of neighbouring lines in offset units: spacing times the secant, rounded.
    int64_t offsetStep(int spacing) const;

    // The crossing of segment a-b with the line of that offset, within a micrometre of the exact
    // one. An end closer than half a micrometre lies on the line: a segment lying on the line
    // does not cross it; an end on the line counts only when the other end is on the positive side.
    bool crossSegment(Point<2, int>& out, const Point<2, int>& a, const Point<2, int>& b, int offset) const;
    // Crossings of every segment with every line, appended under the line's key.
    void cutPolyline(ScanCrossingMap& out, const std::vector<Point<2, int>>& points, bool closed) const;
    // The segment from the last point back to the first.
    void cutClosingSegment(ScanCrossingMap& out, const std::vector<Point<2, int>>& points) const;
    // Crossings of the polyline with the one line of that offset, appended in segment order.
    void cutPolylineAt(std::vector<Point<2, int>>& out, const std::vector<Point<2, int>>& points, int offset,
                       bool closed) const;
    // The outer loop and every hole; each closed when its kind says so.
    static void cutPolygon(ScanCrossingMap& out, const ScanLines2D& lines, const Polygon<2, int>& polygon);

    // Sorts the crossings of one line along it (ties by x then y), drops pairs closer than 5 on both axes
    // (a vertex touching the line), and appends segments (0, 1), (2, 3), ...; an odd last
    // crossing is ignored. The crossings end empty.
    void pairCrossings(std::vector<Primitive<2, 2, int>>& out, std::vector<Point<2, int>>& crossings);
    // Every line of crossings gets its entry in out, even without segments; crossings ends empty.
    void segmentsByLine(ScanSegmentMap& out, ScanCrossingMap& crossings);
    void allSegments(std::vector<Primitive<2, 2, int>>& out, ScanCrossingMap& crossings);
    // What cutPolygon of every polygon and allSegments append, lines in key order, without a map
    // of crossings: each crossing found under its line's index on lines as build lays them.
    void polygonSegments(std::vector<Primitive<2, 2, int>>& out, const std::list<Polygon<2, int>>& polygons);

    std::vector<Point<2, int>> scratch;
    std::map<int, int> lines; // key -> offset
    double slope = 0.0;
    double cosFactor = 1.0;
    double secant = 1.0;
    uint8_t horizontal = 1;
    uint8_t vertical = 0;
    uint8_t steep = 0; // |tan(angle)| > 1

private:
    void cutSegment(ScanCrossingMap& out, const Point<2, int>& a, const Point<2, int>& b) const;
    // The offsets within a secant (plus the truncations) of either end: the lines a-b can cross.
    std::pair<int64_t, int64_t> offsetsNear(const Point<2, int>& a, const Point<2, int>& b) const;
    // Lines as build lays them: consecutive keys at one step of offset (1 for a single line).
    bool evenlyLaid(int64_t& step) const;
};

} // namespace bvk
