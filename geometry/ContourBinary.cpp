// The little-endian binary form of a contour, shared by the layer files and the scan-data export.

#include "foundation/TextHelpers.h"
#include "geometry/Contour.h"

namespace bvk {

namespace {

// tag, kind, area, box, point count
constexpr size_t kPolylineHead = 2 + 1 + 4 + 16 + 4;

// The order x0, y0, x1, y1 must match readBox; the four values take the 16 bytes that
// kPolylineHead counts.
bool writeBox(ByteWriter& out, const Primitive<2, 2, int>& b)
{
    return out.write(b.x0) && out.write(b.y0) && out.write(b.x1) && out.write(b.y1);
}

bool readBox(ByteReader& in, Primitive<2, 2, int>& b)
{
    return in.read(b.x0) && in.read(b.y0) && in.read(b.x1) && in.read(b.y1);
}

// Stops at the first write that fails and does not take back what was written before it. A
// triangle takes 27 + 3 * 8 = 51 bytes.
bool writePolyline(ByteWriter& out, const Polyline<2, int>& p)
{
    if (p.points.size() > UINT32_MAX)
        return false;
    bool ok = out.write(p.tag) && out.write(p.kind) && out.write(p.area) && writeBox(out, p.box) &&
              out.write(uint32_t(p.points.size()));
    for (size_t i = 0; ok && i < p.points.size(); ++i)
        ok = out.write(p.points[i].x) && out.write(p.points[i].y);
    return ok;
}

bool readPolyline(ByteReader& in, Polyline<2, int>& p)
{
    uint32_t count = 0;
    if (!(in.read(p.tag) && in.read(p.kind) && in.read(p.area) && readBox(in, p.box) && in.read(count)))
        return false;
    // Each point takes 8 bytes, so with 20 bytes left at most 2 points are accepted. Checking
    // before the resize keeps a false count from causing a huge allocation, and dividing avoids
    // overflow in count * 8.
    if (count > in.remaining() / 8)
        return false;
    p.points.resize(count);
    for (Point<2, int>& q : p.points)
        if (!(in.read(q.x) && in.read(q.y)))
            return false;
    return true;
}

// A count of records of at least minBytes each that the bytes left can hold.
bool readCount(ByteReader& in, uint32_t& count, size_t minBytes)
{
    // The count is compared only after it was read in full.
    return in.read(count) && count <= in.remaining() / minBytes;
}

} // namespace

// Layout: flag, box, polygon count, then per polygon its outer loop, hole count and holes, and at
// last the line count and lines. readBinary and byteSize depend on this order.
bool Contour<2, int>::writeBinary(ByteWriter& out) const
{
    if (polygons.size() > UINT32_MAX || lines.size() > UINT32_MAX)
        return false;
    bool ok = out.write(uint8_t(flag)) && writeBox(out, box) && out.write(uint32_t(polygons.size()));
    for (auto it = polygons.begin(); ok && it != polygons.end(); ++it) {
        ok = writePolyline(out, it->outer) && it->holes.size() <= UINT32_MAX &&
             out.write(uint32_t(it->holes.size()));
        for (size_t h = 0; ok && h < it->holes.size(); ++h)
            ok = writePolyline(out, it->holes[h]);
    }
    ok = ok && out.write(uint32_t(lines.size()));
    for (auto it = lines.begin(); ok && it != lines.end(); ++it)
        ok = writePolyline(out, *it);
    return ok;
}

bool Contour<2, int>::readBinary(ByteReader& in)
{
    // Everything is read into a local contour and swapped in at the end, so an early return leaves
    // this one as it was. The reader is not set back.
    Contour read;
    uint8_t f = 0;
    uint32_t count = 0;
    // The smallest polygon is an outer loop without points plus its hole count, 27 + 4 = 31 bytes,
    // so 62 bytes left allow at most 2 polygons.
    if (!(in.read(f) && readBox(in, read.box) && readCount(in, count, kPolylineHead + 4)))
        return false;
    read.flag = int8_t(f);
    for (uint32_t i = 0; i < count; ++i) {
        read.polygons.emplace_back();
        Polygon<2, int>& polygon = read.polygons.back();
        uint32_t holes = 0;
        if (!readPolyline(in, polygon.outer) || !readCount(in, holes, kPolylineHead))
            return false;
        polygon.outer.updateBox();
        // The count was checked at 27 bytes per hole, which bounds this allocation by the size of
        // the input.
        polygon.holes.resize(holes);
        for (Polyline<2, int>& hole : polygon.holes)
            if (!readPolyline(in, hole))
                return false;
    }
    if (!readCount(in, count, kPolylineHead))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        read.lines.emplace_back();
        if (!readPolyline(in, read.lines.back()))
            return false;
    }
    swap(read);
    return true;
}

} // namespace bvk
