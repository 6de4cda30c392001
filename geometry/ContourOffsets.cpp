/*
 * Insets outer loops, grows holes and rebuilds polygons from the resulting paths. The shared step
 * is gf_offsetPolygonPaths, which receives the outer offset as a function: the strict one fails
 * when the inset vanishes, the adaptive one retries with smaller insets. A second chain separates
 * thin regions: a smoothed shape is intersected with the original, the difference is the thin
 * part, and regroup turns such parts of an inset contour into lines. Methods that may be given
 * their own contour as an output work from a copy or a local result.
 */
#include "geometry/ContourOffsets.h"

#include "external/ClipClipper.h"
#include "external/ClipOffsets.h"
#include "external/ClipPathHelpers.h"
#include "geometry/PointHelpers.h"

#include <algorithm>
#include <cstdint>

namespace {

bool insetOuter(bvk::Paths64& out, const bvk::Path64& path, const bvk::ClipOffsetParam& s, int32_t inset)
{
    bvk::ClipOffsets offsets(s[2], 0.0);
    offsets.addPath(path);
    offsets.execute(out, -double(inset));
    return !out.empty();
}

// An inward offset beyond half the smaller side of the box cannot leave anything.
int64_t largestPossibleInset(const bvk::Primitive<2, 2, int>& box)
{
    if (box.isEmpty())
        return 0;
    // A box of 100 by 40 gives 40 / 2 + 2 = 22.
    return std::min(int64_t(box.x1) - box.x0, int64_t(box.y1) - box.y0) / 2 + 2;
}

void reversePaths(bvk::Paths64& paths)
{
    for (bvk::Path64& path : paths)
        std::reverse(path.begin(), path.end());
}

// One distance for both the outline and the holes, with a miter limit of 2.
bvk::ClipOffsetParam plainSettings(int32_t distance) { return {distance, distance, 2, 0, 0}; }

} // namespace

bool gf_offsetOuter(bvk::Paths64& out, const bvk::Polygon<2, int>& polygon, const bvk::ClipOffsetParam& s)
{
    out.clear();
    out.emplace_back();
    gf_pathFromPoints2i(out.back(), polygon.outer.points);
    if (s[0] == 0)
        return true;
    // Taken out first, because the result is written over out.
    const bvk::Path64 path = std::move(out.back());
    return insetOuter(out, path, s, s[0]);
}

bool gf_offsetOuterAdaptive(bvk::Paths64& out, const bvk::Polygon<2, int>& polygon, const bvk::ClipOffsetParam& s)
{
    bvk::Path64 path;
    gf_pathFromPoints2i(path, polygon.outer.points);
    int64_t n = s[0];
    // Skips the steps that certainly vanish, so that a large inset does not run one offset per 5 micrometres.
    const int64_t limit = largestPossibleInset(polygon.outer.box);
    // Jumps down in whole steps of 5, so n lands on a value the loop would have reached anyway:
    // 103 with a limit of 20 drops by 17 steps to 18. The second bound keeps n at 1 or more, so 12
    // with a limit of 0 becomes 2, not -3.
    if (n > limit)
        n -= std::min((n - limit + 4) / 5, (n - 1) / 5) * 5;
    while (n != 0) {
        if (insetOuter(out, path, s, int32_t(n)))
            return true;
        // From 18 the tries are 18, 13, 8 and 3; a value below 6 is the last one.
        n = n < 6 ? 0 : n - 5;
    }
    // No inset left anything, so the loop is returned as it was.
    out.clear();
    out.push_back(std::move(path));
    return true;
}

void gf_offsetHoles(bvk::Paths64& out, const std::vector<bvk::Polyline<2, int>>& holes,
                    const bvk::ClipOffsetParam& s, bool reverse)
{
    out.clear();
    if (holes.empty())
        return;
    bvk::Path64 path;
    bvk::Paths64 grown;
    for (const bvk::Polyline<2, int>& hole : holes) {
        gf_pathFromPoints2i(path, hole.points);
        // A separate offsetter per hole keeps the holes from affecting each other while they grow;
        // overlaps are resolved by the union below.
        bvk::ClipOffsets offsets(s[2], 0.0);
        offsets.addPath(path);
        offsets.execute(grown, double(s[1]));
        for (bvk::Path64& loop : grown)
            out.push_back(std::move(loop));
    }
    if (out.size() > 1) {
        bvk::ClipClipper clipper;
        clipper.addSubjects(out);
        clipper.execUnion(out, false);
    }
    if (reverse)
        reversePaths(out);
}

bool gf_offsetPolygonPaths(bvk::Paths64& out, const bvk::Polygon<2, int>& polygon, const bvk::ClipOffsetParam& s,
                           bvk::OuterOffsetFn outerOffset)
{
    out.clear();
    bvk::Paths64 outer;
    if (!outerOffset(outer, polygon, s))
        return false;
    if (polygon.holes.empty()) {
        out.swap(outer);
        return !out.empty();
    }
    bvk::Paths64 holes, difference;
    gf_offsetHoles(holes, polygon.holes, s, true);
    bvk::ClipClipper clipper;
    clipper.addSubjects(outer);
    clipper.addClips(holes);
    clipper.execDifference(difference);
    // The same clipper runs twice, so the subjects and clips of the difference must go before its
    // result is united.
    clipper.clear();
    clipper.addSubjects(difference);
    clipper.execUnion(out, true);
    return !out.empty();
}

bool gf_offsetPolygon(const bvk::Polygon<2, int>& polygon, int distance)
{
    bvk::Paths64 out;
    return gf_offsetPolygonPaths(out, polygon, plainSettings(distance), gf_offsetOuter);
}

// With a = 100 the outline is inset by 100, simplified with h = 50 and grown by 150, which ends 50
// outside; parts narrower than 200 vanished in the inset and do not come back. The holes mirror
// this: grown by 100, then shrunk by 150.
bool gf_smoothPolygonPaths(bvk::Paths64& outer, bvk::Paths64& holes, const bvk::Polygon<2, int>& polygon, int a)
{
    const bvk::ClipOffsetParam s = plainSettings(a);
    if (!gf_offsetOuter(outer, polygon, s))
        return false;
    gf_offsetHoles(holes, polygon.holes, s, false);
    // Truncated, so a = 1 gives 0: no simplification, and the loops return to the outline itself.
    const int h = int(float(a) * 0.5f);
    // The simplifier needs a tolerance of at least one micrometre.
    if (h >= 1) {
        for (bvk::Path64& path : outer)
            gf_clipRdpPath(path, h);
        for (bvk::Path64& path : holes)
            gf_clipRdpPath(path, h);
    }
    bvk::ClipOffsets grow(2.0, 0.0);
    grow.addPaths(outer);
    grow.execute(outer, double(a) + h);
    bvk::ClipOffsets shrink(2.0, 0.0);
    shrink.addPaths(holes);
    shrink.execute(holes, -(double(a) + h));
    // The hole loops are turned over because splitThinPolygon adds them to the same clip set as
    // the outer loops.
    reversePaths(holes);
    return true;
}

namespace bvk {

bool Contour<2, int>::offsetPolygonsInto(Contour& dst, Contour& rejected, const Contour& src,
                                         const ClipOffsetParam& s, OuterOffsetFn outerOffset)
{
    // The outputs are reset first; a source that is one of them is read from a copy.
    if (&dst == &src || &rejected == &src) {
        Contour copy;
        copyAssign(copy, src);
        return offsetPolygonsInto(dst, rejected, copy, s, outerOffset);
    }
    dst.reset();
    rejected.reset();
    Paths64 result;
    for (const Polygon<2, int>& polygon : src.polygons) {
        if (gf_offsetPolygonPaths(result, polygon, s, outerOffset)) {
            dst.fromPaths64(result);
        } else if (polygon.outer.isUsable()) {
            // Keeps the polygon as it was before the offset. One with an unusable outer loop is
            // dropped without a trace.
            rejected.polygons.push_back(polygon);
            rejected.box.merge(polygon.outer.box);
        }
    }
    // When no polygon survives, dst gets no lines either, while rejected still holds the failed
    // polygons.
    if (!dst.hasContent())
        return false;
    // The lines are carried, not offset; the box keeps covering the polygons only.
    dst.lines = src.lines;
    return true;
}

bool Contour<2, int>::offsetInto(Contour& dst, Contour& rejected, const ClipOffsetParam& s) const
{
    const bool work = hasContent() && (s[0] != 0 || s[1] != 0);
    if (&dst == this || &rejected == this) {
        Contour copy;
        copyAssign(copy, *this);
        return copy.offsetInto(dst, rejected, s);
    }
    // Reset even when there is no work, so two zero distances return false with both outputs
    // emptied.
    dst.reset();
    rejected.reset();
    return work && offsetPolygonsInto(dst, rejected, *this, s, gf_offsetOuter);
}

bool Contour<2, int>::offsetFrom(Contour& rejected, const ClipOffsetParam& s)
{
    Contour result;
    Contour spare;
    // Rejected is reset first; when it is this contour the polygons are collected apart.
    Contour& out = &rejected == this ? spare : rejected;
    out.reset();
    if (!hasContent() || (s[0] == 0 && s[1] == 0) || !offsetPolygonsInto(result, out, *this, s, gf_offsetOuter))
        return false;
    // Swapped in only on success; after a false return this contour is unchanged.
    swap(result);
    return true;
}

bool Contour<2, int>::offset(const ClipOffsetParam& s)
{
    Contour rejected;
    return offsetFrom(rejected, s);
}

bool Contour<2, int>::offsetWith(Contour& dst, const ClipOffsetParam& s) const
{
    // The adaptive search steps the inset down towards zero and therefore needs a positive start.
    // On this return dst is not touched.
    if (s[0] <= 0 || s[1] <= 0)
        return false;
    Contour rejected;
    return offsetPolygonsInto(dst, rejected, *this, s, gf_offsetOuterAdaptive);
}

void Contour<2, int>::offsetPathsInto(Paths64& out, const ClipOffsetParam& s) const
{
    // Neither this return nor the later one touches out, which is also not cleared on success.
    if (!hasContent() || (s[0] == 0 && s[1] == 0))
        return;
    Contour nested;
    Paths64 result;
    // Polygons that vanish are left out silently.
    for (const Polygon<2, int>& polygon : polygons)
        if (gf_offsetPolygonPaths(result, polygon, s, gf_offsetOuter))
            nested.fromPaths64(result);
    if (!nested.hasContent())
        return;
    nested.lines = lines;
    nested.appendPaths64(out, true);
}

// This contour collects the thin parts and robust the rest. For a block with a tab 50 wide and a =
// 100, the inset removes the tab and the regrown core reaches about 50 beyond the block; that much
// of the tab goes to robust with the block, the remainder comes here.
void Contour<2, int>::splitThinPolygon(Contour& robust, const Polygon<2, int>& polygon, int a)
{
    Paths64 outer, holes;
    if (gf_smoothPolygonPaths(outer, holes, polygon, a)) {
        Paths64 whole, kept;
        polygon.appendPaths64(whole);
        ClipClipper clipper;
        clipper.addSubjects(whole);
        clipper.addClips(outer);
        clipper.addClips(holes);
        clipper.execIntersection(kept);
        if (!kept.empty()) {
            ClipClipper rest;
            rest.addSubjects(whole);
            // Must be added before the difference below reuses kept as its output.
            rest.addClips(kept);
            robust.fromPaths64(kept);
            rest.execDifference(kept);
            fromPaths64(kept);
            return;
        }
    }
    // The inset vanished or nothing overlapped: the polygon counts as thin throughout and is taken
    // whole, holes included.
    if (polygon.outer.isUsable()) {
        polygons.push_back(polygon);
        box.merge(polygon.outer.box);
    }
}

bool Contour<2, int>::offsetAll(Contour& thin, int a)
{
    // Below one micrometre there is no feature to measure.
    if (!hasContent() || a < 1 || &thin == this)
        return false;
    thin.reset();
    Contour robust;
    for (const Polygon<2, int>& polygon : polygons)
        thin.splitThinPolygon(robust, polygon, a);
    // Nothing thin was found, so this contour keeps its polygons; they are replaced only below.
    if (!thin.hasContent())
        return false;
    polygons.swap(robust.polygons);
    refreshBox(false);
    return true;
}

// With c = 100 and d = 30, parts narrower than 200 are first cut from the polygons. The untouched
// backup is then inset by 30 and searched for parts narrower than 2 * 70 = 140. A strip 150 wide
// shrinks to 90, qualifies, and its loops are added as lines.
void Contour<2, int>::regroup(int c, int d)
{
    if (c == 0 || c <= d)
        return;
    // Needed because offsetAll removes the thin parts from this contour before it is known whether
    // lines can replace them.
    Contour backup;
    copyAssign(backup, *this);
    Contour thin;
    if (!offsetAll(thin, c))
        return;
    thin.reset();
    Contour inset;
    if (backup.hasContent() && d != 0) {
        const ClipOffsetParam s = plainSettings(d);
        Paths64 result;
        for (const Polygon<2, int>& polygon : backup.polygons)
            if (gf_offsetPolygonPaths(result, polygon, s, gf_offsetOuter))
                inset.fromPaths64(result);
        if (inset.hasContent())
            inset.lines = backup.lines;
    }
    // c exceeds d here, so the gap is at least 1, as offsetAll requires. A negative d could push
    // the difference past int, hence the wider type.
    const int gap = int(std::min<int64_t>(int64_t(c) - d, INT32_MAX));
    if (!inset.offsetAll(thin, gap)) {
        // No lines can be made, so the thin parts are put back by restoring the whole contour.
        swap(backup);
        return;
    }
    for (Polygon<2, int>& polygon : thin.polygons) {
        addLine(polygon.outer);
        for (Polyline<2, int>& hole : polygon.holes)
            addLine(hole);
    }
    thin.reset();
}

// Result 1 means open paths, added as lines; -1 falls back to the ordinary adaptive offset; any
// other value adds nothing. Only the first case returns true, so false can still mean that
// polygons were added.
bool Contour<2, int>::compensationOffsetPolygon(const Polygon<2, int>& polygon, const ClipOffsetParam& p,
                                                const std::pair<double, double>& range)
{
    std::pair<Path64, Paths64> paths;
    gf_pathFromPoints2i(paths.first, polygon.outer.points);
    gf_pathsFromPolylines2i(paths.second, polygon.holes);
    Paths64 out;
    const int r = gf_clipCompensationOffset(out, paths, p, range);
    if (r == 1) {
        // A path with fewer than two points cannot form a line.
        out.erase(std::remove_if(out.begin(), out.end(), [](const Path64& path) { return path.size() < 2; }),
                  out.end());
        addOpenPaths(out);
        return true;
    }
    if (r == -1 && gf_offsetPolygonPaths(out, polygon, p, gf_offsetOuterAdaptive))
        fromPaths64(out);
    return false;
}

void Contour<2, int>::compensationOffset(Contour& result, const ClipOffsetParam& s,
                                         const std::pair<double, double>& range) const
{
    // Widened and clamped: two large settings must not overflow.
    const float mean = float(int64_t(s[0]) + s[1]) * 0.5f;
    // Both distances become their mean, cut towards zero: 30 and 45 give 37.
    const int32_t m = int32_t(std::clamp(double(mean), double(INT32_MIN), double(INT32_MAX)));
    const ClipOffsetParam p = {m, m, 2, s[3], s[4]};
    // The loop below reads polygons while result grows, so the two must be different objects.
    if (&result == this) {
        Contour copy;
        copyAssign(copy, *this);
        copy.compensationOffset(result, s, range);
        return;
    }
    for (const Polygon<2, int>& polygon : polygons)
        result.compensationOffsetPolygon(polygon, p, range);
}

} // namespace bvk
