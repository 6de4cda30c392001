/*
 * Keeps a contour's polylines and its bounding box in step while geometry is added, moved between
 * contours, transformed or exported. Paths arrive with 64-bit points and become normalised
 * polylines whose boxes are merged into the contour's; appendPaths64 widens the closed loops again
 * for the clipper. Whole-contour passes such as translate run through visit, which fixes the
 * polyline order. Merging can only grow the box, so passes that move points reset it first and
 * merge it anew.
 */
#include "geometry/Contour.h"

#include "geometry/PointHelpers.h"

#include <cmath>

namespace bvk {

namespace {

// Bytes of one polyline in the binary form: box 16, area 4, tag 2, kind 1, count 4, points.
size_t polylineBytes(const Polyline<2, int>& p) { return 23 + 4 + 8 * p.points.size(); }

} // namespace

// fn may alter the polyline it is given but must not erase it or its polygon, because the loops
// step on from that element afterwards.
template <typename Fn>
void Contour<2, int>::visit(Fn&& fn)
{
    for (Polygon<2, int>& polygon : polygons) {
        fn(polygon.outer);
        for (Polyline<2, int>& hole : polygon.holes)
            fn(hole);
    }
    for (Polyline<2, int>& line : lines)
        fn(line);
}

template <typename Fn>
void Contour<2, int>::visit(Fn&& fn) const
{
    for (const Polygon<2, int>& polygon : polygons) {
        fn(polygon.outer);
        for (const Polyline<2, int>& hole : polygon.holes)
            fn(hole);
    }
    for (const Polyline<2, int>& line : lines)
        fn(line);
}

void Contour<2, int>::reset()
{
    box.reset();
    lines.clear();
    polygons.clear();
}

void Contour<2, int>::copyAssign(Contour& dst, const Contour& src)
{
    if (&dst == &src)
        return;
    dst.flag = src.flag;
    dst.box = src.box;
    dst.polygons = src.polygons;
    dst.lines = src.lines;
}

// Swapping the lists exchanges their nodes without copying, so pointers to polygons stay valid but
// now belong to the other contour.
void Contour<2, int>::swap(Contour& other) noexcept
{
    std::swap(flag, other.flag);
    std::swap(box, other.box);
    polygons.swap(other.polygons);
    lines.swap(other.lines);
}

void Contour<2, int>::merge(Contour& src)
{
    if (&src == this || !src.hasContent())
        return;
    // The whole swap also exchanges the flags and keeps unusable lines. The path below keeps this
    // contour's flag and drops unusable lines.
    if (!hasContent()) {
        swap(src);
        return;
    }
    for (Polygon<2, int>& polygon : src.polygons) {
        polygons.emplace_back();
        polygons.back().outer.swap(polygon.outer);
        polygons.back().holes = std::move(polygon.holes);
    }
    takeUsableLines(src);
    box.merge(src.box);
    src.reset();
}

void Contour<2, int>::appendCopy(Contour& dst, const Contour& src)
{
    if (&dst == &src || !src.hasContent())
        return;
    dst.polygons.insert(dst.polygons.end(), src.polygons.begin(), src.polygons.end());
    dst.box.merge(src.box);
}

// The returned pointer stays valid while further polygons are added, since a list never relocates
// its elements; it ends when that polygon is removed.
Polygon<2, int>* Contour<2, int>::addOuterPath(const Path64& path)
{
    if (path.size() < 3)
        return nullptr;
    polygons.emplace_back();
    Polygon<2, int>& polygon = polygons.back();
    gf_pointsFromPath64(polygon.outer.points, path);
    polygon.outer.kind = kPolylineOuter;
    polygon.outer.normalize();
    box.merge(polygon.outer.box);
    return &polygon;
}

void Contour<2, int>::addOuterPaths(const Paths64& paths)
{
    for (const Path64& path : paths)
        addOuterPath(path);
}

void Contour<2, int>::addLine(Polyline<2, int>& src)
{
    // The closing edge is implicit in a loop and would be lost once the kind says open line, so A
    // B C becomes A B C A.
    if (src.isClosed() && src.points.size() >= 3) {
        const Point<2, int> first = src.points.front();
        src.points.push_back(first);
    }
    lines.emplace_back();
    Polyline<2, int>& line = lines.back();
    line.swap(src);
    line.kind = kPolylineLine;
    line.normalize();
    box.merge(line.box);
}

void Contour<2, int>::addOpenPaths(const Paths64& paths)
{
    for (const Path64& path : paths) {
        // A line without points would only carry an empty box.
        if (path.empty())
            continue;
        lines.emplace_back();
        Polyline<2, int>& line = lines.back();
        gf_pointsFromPath64(line.points, path);
        line.kind = kPolylineLine;
        line.normalize();
        box.merge(line.box);
    }
}

void Contour<2, int>::forEachPolyline(const std::function<void(Polyline<2, int>&)>& fn)
{
    visit(fn);
}

double Contour<2, int>::area(unsigned flags) const
{
    double sum = 0.0;
    for (const Polygon<2, int>& polygon : polygons) {
        if (flags & 4)
            sum += polygon.outer.area;
        if (flags & 8)
            for (const Polyline<2, int>& hole : polygon.holes)
                sum += hole.area;
    }
    return sum;
}

// Walks the list, so the cost grows with the index. Negative values are refused before the cast,
// which would turn -1 into a huge position.
Polygon<2, int>* Contour<2, int>::polygonAt(int index)
{
    if (index < 0 || size_t(index) >= polygons.size())
        return nullptr;
    auto it = polygons.begin();
    std::advance(it, index);
    return &*it;
}

// Holes are counted without a check of their own. With 2 lines, a usable polygon with 3 holes and
// an unusable one with 1 hole the result is 2 + 4 = 6, although visit passes 8 polylines.
size_t Contour<2, int>::polylineCount() const
{
    size_t count = lines.size();
    for (const Polygon<2, int>& polygon : polygons)
        if (polygon.outer.isUsable())
            count += 1 + polygon.holes.size();
    return count;
}

void Contour<2, int>::numberPolylines()
{
    uint16_t counter = 0;
    visit([&counter](Polyline<2, int>& p) { p.tag = int16_t(++counter); });
}

// Without perPolyline the boxes stored in the polylines are taken as they are, so they must
// already match their points.
void Contour<2, int>::refreshBox(bool perPolyline)
{
    box.reset();
    visit([&](Polyline<2, int>& p) {
        if (perPolyline)
            p.updateBox();
        box.merge(p.box);
    });
}

void Contour<2, int>::translate(const int offset[2])
{
    const int dx = offset[0], dy = offset[1];
    box.reset();
    visit([&](Polyline<2, int>& p) {
        // An empty box stays empty rather than drifting off its sentinels.
        if (!p.box.isEmpty()) {
            // Shifting the stored box with the points gives the new bounds without scanning the
            // points again.
            p.box.x0 += dx;
            p.box.y0 += dy;
            p.box.x1 += dx;
            p.box.y1 += dy;
        }
        for (Point<2, int>& pt : p.points) {
            pt.x += dx;
            pt.y += dy;
        }
        box.merge(p.box);
    });
}

void Contour<2, int>::transform2x2(const float m[4])
{
    box.reset();
    visit([&](Polyline<2, int>& p) {
        for (Point<2, int>& pt : p.points) {
            const float x = float(pt.x), y = float(pt.y);
            // The casts cut towards zero, so 2.9 becomes 2 and -2.9 becomes -2. With m = {0, 1,
            // -1, 0} the point (10, 0) goes to (0, 10), a quarter turn.
            pt = Point<2, int>(int32_t(y * m[2] + x * m[0]), int32_t(y * m[3] + x * m[1]));
        }
        p.updateBox();
        box.merge(p.box);
    });
}

// Only a reserve hint: it counts every outer loop and hole without looking at its kind, and leaves
// out the lines.
size_t Contour<2, int>::closedCapacity() const
{
    size_t count = 0;
    for (const Polygon<2, int>& polygon : polygons)
        count += 1 + polygon.holes.size();
    return count;
}

// The pointers refer to this contour's own point lists, so they must not be used after the
// polylines are removed or the contour is destroyed.
void Contour<2, int>::collectPoints(std::vector<const std::vector<Point<2, int>>*>& out, bool clear) const
{
    if (clear)
        out.clear();
    out.reserve(out.size() + closedCapacity());
    visit([&out](const Polyline<2, int>& p) {
        if (p.isClosed())
            out.push_back(&p.points);
    });
}

void Contour<2, int>::appendPaths64(Paths64& out, bool clear) const
{
    if (clear)
        out.clear();
    out.reserve(out.size() + closedCapacity());
    visit([&out](const Polyline<2, int>& p) {
        if (p.isClosed()) {
            out.emplace_back();
            gf_pathFromPoints2i(out.back(), p.points);
        }
    });
}

size_t Contour<2, int>::byteSize() const
{
    // Flag, box, polygon count and line count; the 4 added per polygon is its hole count. A lone
    // triangle without holes takes 25 + (27 + 24) + 4 = 80 bytes. Must change together with
    // writeBinary.
    size_t size = 1 + 16 + 4 + 4;
    for (const Polygon<2, int>& polygon : polygons) {
        size += polylineBytes(polygon.outer) + 4;
        for (const Polyline<2, int>& hole : polygon.holes)
            size += polylineBytes(hole);
    }
    for (const Polyline<2, int>& line : lines)
        size += polylineBytes(line);
    return size;
}

// A polygon goes with all its holes when its outer loop is unusable. The box is not shrunk here;
// refreshBox does that.
void Contour<2, int>::removeUnusablePolygons()
{
    polygons.remove_if([](const Polygon<2, int>& p) { return !p.outer.isUsable(); });
}

void Contour<2, int>::takeUsableLines(Contour& other)
{
    // Appending to the list being walked would never reach its end, and the final clear would
    // empty it.
    if (&other == this)
        return;
    // The box is left alone, so callers merge the other contour's box themselves, as merge and
    // unite do.
    for (Polyline<2, int>& line : other.lines)
        if (line.isUsable())
            lines.push_back(std::move(line));
    other.lines.clear();
}

} // namespace bvk
