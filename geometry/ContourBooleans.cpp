/*
 * Builds polygons with holes from flat lists of loops and runs unions, differences and
 * intersections through the clipper. Contour loops are widened to 64-bit paths, clipped, and the
 * resulting loops go to fromPaths64, which nests holes under outer loops and appends the polygons.
 * Float input in millimetres is first scaled to whole micrometres. Paths are moved along where
 * possible, so path lists and trees passed in are used up at least in part.
 */
#include "geometry/ContourBooleans.h"

#include "external/ClipPathHelpers.h"
#include "geometry/PointHelpers.h"

#include <cmath>
#include <unordered_map>

namespace {

// Points into the caller's path list, which must not be resized while entries exist.
struct NestEntry
{
    bvk::Path64* path;
    bvk::Primitive<2, 2, int> box;
    bool hole;
};

// Equal borders count as inside. This only preselects holes: a box can fit although the loop
// itself lies outside the outer loop.
bool boxInside(const bvk::Primitive<2, 2, int>& inner, const bvk::Primitive<2, 2, int>& outer)
{
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

// Slice polylines beyond this many millimetres (or not finite) cannot become micrometre paths.
constexpr float kMaxMillimetres = float(bvk::Primitive<2, 2, int>::kLimit) / 1000.0f;

// On false, out may hold the points converted so far. The casts cut towards zero, so 0.0129 mm
// becomes 12.
bool toMicrometres(bvk::Path64& out, const bvk::Polyline<2, float>& line)
{
    out.clear();
    out.reserve(line.points.size());
    for (const bvk::Point<2, float>& p : line.points) {
        // Written as a negated "less than" because NaN fails every comparison and is thus refused
        // too.
        if (!(std::fabs(p.x) < kMaxMillimetres && std::fabs(p.y) < kMaxMillimetres))
            return false;
        out.emplace_back(int64_t(p.x * 1000.0f), int64_t(p.y * 1000.0f));
    }
    return true;
}

} // namespace

// Outer loops are emptied in the input as they are used, while holes stay, since several outer
// loops may need the same one. Holes whose box fits no outer box are ignored. With an outer loop
// 0..100, a hole 20..80 and an island 40..60, the hole's box does not fit the island's, so the
// island becomes a polygon of its own.
void gf_nestPaths64(PolygonPaths64& out, bvk::Paths64& in)
{
    out.clear();
    std::vector<NestEntry> entries;
    entries.reserve(in.size());
    for (bvk::Path64& path : in) {
        if (path.empty())
            continue;
        // The sign of the area tells the role: positive is an outer loop, negative a hole. A loop
        // of zero area counts as a hole and so never yields a polygon.
        NestEntry e{&path, {}, gf_clipPathArea(path) <= 0.0};
        e.box.expandByPath(path);
        entries.push_back(e);
    }
    std::vector<const NestEntry*> candidates;
    for (const NestEntry& outer : entries) {
        if (outer.hole)
            continue;
        candidates.clear();
        for (const NestEntry& hole : entries)
            if (hole.hole && boxInside(hole.box, outer.box))
                candidates.push_back(&hole);
        if (candidates.empty()) {
            // No hole can belong here, so the loop is taken over without a clipper run.
            out.emplace_back(std::move(*outer.path), bvk::Paths64());
            outer.path->clear();
            continue;
        }
        // A hole may fit several outer boxes; the difference decides where it belongs.
        bvk::ClipClipper clipper;
        clipper.addSubject(*outer.path);
        outer.path->clear();
        for (const NestEntry* hole : candidates)
            clipper.addClip(*hole->path);
        bvk::ClipPolyTree tree;
        clipper.execDifference(tree);
        // Appends, since out already holds the polygons of earlier outer loops. A hole that cuts
        // right across the outer loop can yield more than one polygon here.
        gf_polyTreeToPolygons64(out, tree, false);
    }
}

// The tree's paths are moved from, so it must not be read for geometry afterwards. The map is
// unordered, so callers cannot count on any order of the polygons.
void gf_polyTreeToPolygons64(PolygonPaths64& out, bvk::ClipPolyTree& tree, bool clear)
{
    if (clear)
        out.clear();
    std::unordered_map<bvk::Path64*, std::vector<bvk::Path64*>> map;
    tree.output(map);
    for (auto& entry : map) {
        out.emplace_back();
        out.back().first = std::move(*entry.first);
        bvk::Paths64& holes = out.back().second;
        holes.reserve(entry.second.size());
        for (bvk::Path64* hole : entry.second)
            holes.push_back(std::move(*hole));
    }
}

void gf_clipAddContourSubjects(bvk::ClipClipper& clipper, const bvk::Contour<2, int>& contour)
{
    bvk::Paths64 paths;
    contour.appendPaths64(paths, true);
    clipper.addSubjects(paths);
}

void gf_clipAddContourClips(bvk::ClipClipper& clipper, const bvk::Contour<2, int>& contour)
{
    bvk::Paths64 paths;
    contour.appendPaths64(paths, true);
    clipper.addClips(paths);
}

namespace bvk {

void Polygon<2, int>::assignPaths64(const Path64& outerPath, const Paths64& holePaths)
{
    gf_pointsFromPath64(outer.points, outerPath);
    outer.kind = kPolylineOuter;
    outer.normalize();
    // Swapping with an empty vector frees the old holes, so the resize makes fresh polylines
    // without leftover values.
    std::vector<Polyline<2, int>>().swap(holes);
    holes.resize(holePaths.size());
    for (size_t i = 0; i < holePaths.size(); ++i) {
        gf_pointsFromPath64(holes[i].points, holePaths[i]);
        holes[i].kind = kPolylineInner;
        holes[i].normalize();
    }
}

bool Polygon<2, int>::intersects(const Polygon& other) const
{
    // Cheap rejection before the clipper is set up; both outer boxes must be current.
    if (!outer.box.overlaps(other.outer.box))
        return false;
    Paths64 subjects, clips, result;
    appendPaths64(subjects);
    other.appendPaths64(clips);
    ClipClipper clipper;
    clipper.addSubjects(subjects);
    clipper.addClips(clips);
    clipper.execIntersection(result);
    return !result.empty();
}

void Contour<2, int>::fromPaths64(Paths64& paths)
{
    PolygonPaths64 nested;
    gf_nestPaths64(nested, paths);
    // With nothing nested, both polygons and box stay as they are.
    if (nested.empty())
        return;
    for (const auto& polygon : nested) {
        polygons.emplace_back();
        polygons.back().assignPaths64(polygon.first, polygon.second);
    }
    // Covers the polygons and lines held before as well, using the box each polyline already
    // stores.
    refreshBox(false);
}

void Contour<2, int>::unite(Contour& dst, Contour& src)
{
    if (&dst == &src)
        return;
    ClipClipper clipper;
    gf_clipAddContourSubjects(clipper, dst);
    gf_clipAddContourSubjects(clipper, src);
    Paths64 result;
    clipper.execUnion(result, false);
    // Both contours' loops are already in the union, and fromPaths64 appends, so the old polygons
    // must go first.
    dst.polygons.clear();
    dst.fromPaths64(result);
    dst.takeUsableLines(src);
    // takeUsableLines moves lines without touching the box, so src's box is merged here.
    dst.box.merge(src.box);
    src.reset();
}

void Contour<2, int>::rebuildUnion(bool merge)
{
    // Must come before appendPaths64, so that only outer loops enter the union.
    for (Polygon<2, int>& polygon : polygons)
        std::vector<Polyline<2, int>>().swap(polygon.holes);
    lines.clear();
    if (!merge)
        return;
    ClipClipper clipper;
    Paths64 result;
    appendPaths64(result, true);
    clipper.addSubjects(result);
    // A failed union keeps the outer loops rather than losing the layer.
    if (!clipper.execUnion(result, false))
        return;
    polygons.clear();
    // Loops reported as holes become outer loops too: the regions they bound are filled.
    for (const Path64& loop : result)
        addOuterPath(loop);
    // addOuterPath only grows the box, which still covers the dropped lines and old loops until it
    // is rebuilt.
    refreshBox(false);
}

bool Contour<2, int>::uniteLines(const std::vector<Polyline<2, float>>& slices)
{
    reset();
    if (slices.empty())
        return false;
    Paths64 paths(slices.size());
    size_t used = 0;
    // A refused polyline leaves used unchanged, so the next one overwrites its slot. Of three
    // slices with a bad second one, two paths remain after the resize.
    for (const Polyline<2, float>& line : slices)
        if (toMicrometres(paths[used], line))
            ++used;
    paths.resize(used);
    ClipClipper clipper;
    clipper.addSubjects(paths);
    Paths64 result;
    if (!clipper.execUnion(result, true))
        return false;
    reset();
    fromPaths64(result);
    return hasContent();
}

bool Contour<2, int>::intersects(const Contour& other) const
{
    // The boxes include the lines, so an overlap here may come from a line alone; the polygon
    // pairs below decide.
    if (!box.overlaps(other.box))
        return false;
    for (const Polygon<2, int>& p : polygons)
        for (const Polygon<2, int>& q : other.polygons)
            if (q.intersects(p))
                return true;
    return false;
}

} // namespace bvk

// out is emptied first, so it has no geometry when the result is false. Coordinates are scaled by
// 1000 and cut towards zero: 2.5 becomes 2500.
bool gf_unitedRingsContour(bvk::Contour<2, int>& out, const bvk::RingList2D::FloatRings& rings)
{
    out.reset();
    if (rings.empty())
        return false;
    bvk::Paths64 paths;
    for (const std::vector<bvk::Point<2, float>>& ring : rings) {
        bvk::Path64 path;
        path.reserve(ring.size());
        for (const bvk::Point<2, float>& p : ring)
            path.emplace_back(int64_t(p.x * 1000.0f), int64_t(p.y * 1000.0f));
        paths.push_back(std::move(path));
    }
    bvk::ClipClipper clipper;
    clipper.addSubjects(paths);
    bvk::Paths64 united;
    if (clipper.execUnion(united, true))
        out.fromPaths64(united);
    return out.hasContent();
}
