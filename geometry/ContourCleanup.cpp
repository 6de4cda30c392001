/*
 * Thins and filters contours held in integer micrometres: it reduces points, merges short
 * two-point lines that run along each other, and removes holes and polygons that are too small.
 * Merging goes in rounds: one function sorts pointers to lines into groups, another collapses each
 * group into its target, and simplifyLines repeats both until a round joins nothing. Elements are
 * first emptied in place and only erased after the pass, so the pointers and references in use
 * stay valid.
 */
#include "geometry/ContourCleanup.h"

#include "external/ClipPathHelpers.h"
#include "foundation/TextHelpers.h"
#include "geometry/PointHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Lines at least this long (micrometres) are strokes of their own and never joined.
constexpr double kJoinableLength = 10000.0;

struct Direction
{
    float x = 0.0f;
    float y = 0.0f;
    float dot(const Direction& o) const { return x * o.x + y * o.y; }
};

// Unit vector from b to a; a zero vector when they coincide.
Direction unitDirection(const bvk::Point<2, int>& a, const bvk::Point<2, int>& b)
{
    // Widened before subtracting, since the difference of two ints can exceed the int range.
    const int64_t dx = int64_t(a.x) - b.x, dy = int64_t(a.y) - b.y;
    double scale = 1.0;
    Direction d{float(dx), float(dy)};
    if (gf_normalizeScale(scale, double(dx * dx + dy * dy), 1.0) == 2) {
        d.x *= float(scale);
        d.y *= float(scale);
    }
    return d;
}

int64_t distance2(const bvk::Point<2, int>& a, const bvk::Point<2, int>& b)
{
    const int64_t dx = int64_t(a.x) - b.x, dy = int64_t(a.y) - b.y;
    return dx * dx + dy * dy;
}

void emptyPolyline(bvk::Polyline<2, int>& p) { p = bvk::Polyline<2, int>(); }

int32_t clampedSum(int32_t v, int64_t d)
{
    // Summed in 64 bits and clamped, so a box side near the int limits stops at the limit instead
    // of wrapping: INT32_MAX - 5 grown by 10 gives INT32_MAX.
    return int32_t(std::clamp<int64_t>(v + d, INT32_MIN, INT32_MAX));
}

void growBox(bvk::Primitive<2, 2, int>& box, int a)
{
    if (box.isEmpty()) {
        box = bvk::Primitive<2, 2, int>(-a, -a, a, a);
        return;
    }
    box = bvk::Primitive<2, 2, int>(clampedSum(box.x0, -a), clampedSum(box.y0, -a), clampedSum(box.x1, a),
                                    clampedSum(box.y1, a));
}

} // namespace

void gf_simplifyPoints2i(std::vector<bvk::Point<2, int>>& points, double epsilon)
{
    // The negated comparison also sends a NaN epsilon out here.
    if (!(epsilon >= 1.0))
        return;
    bvk::Path64 path;
    gf_pathFromPoints2i(path, points);
    gf_clipSimplifyPath(path, epsilon, false);
    gf_pointsFromPath64(points, path);
}

// A line is compared with each group's target only, not with its members, so the grouping depends
// on the order in which lines are offered. The group keeps the bare pointer; the line must not
// move until gf_joinLineGroups has run.
void gf_addToLineGroup(std::list<LineGroup>& groups, bvk::Polyline<2, int>* p, int64_t maxDistance2)
{
    // Only lines with ends can be joined.
    if (!p || p->points.size() < 2)
        return;
    const bvk::Point<2, int>& first = p->points.front();
    const bvk::Point<2, int>& last = p->points.back();
    const Direction up = unitDirection(first, last);
    for (LineGroup& group : groups) {
        const bvk::Polyline<2, int>& t = *group.target;
        if (!p->box.overlaps(t.box))
            continue;
        const Direction ut = unitDirection(t.points.front(), t.points.back());
        // The absolute value accepts lines drawn in opposite directions. A cosine of 0.96 allows
        // about 16 degrees between them.
        if (std::fabs(ut.dot(up)) < 0.96f)
            continue;
        // The target end with the smaller summed squared distance to both ends of the line counts
        // as the nearer one. On one axis, a target from 0 to 100 and a line from 120 to 200 give
        // 54400 for the front and 10400 for the back, so the back is tested; its squared distance
        // of 400 must be below the limit.
        const int64_t toFront = distance2(t.points.front(), first) + distance2(t.points.front(), last);
        const int64_t toBack = distance2(t.points.back(), first) + distance2(t.points.back(), last);
        const bvk::Point<2, int>& x = toFront < toBack ? t.points.front() : t.points.back();
        if (x.segmentDistance2(first, last) < maxDistance2) {
            group.members.push_back(p);
            return;
        }
    }
    groups.push_back(LineGroup{p, {}});
}

bool gf_joinLineGroups(std::list<LineGroup>& groups)
{
    bool joined = false;
    std::vector<bvk::Point<2, int>> all;
    for (LineGroup& group : groups) {
        if (group.members.empty())
            continue;
        joined = true;
        bvk::Polyline<2, int>& target = *group.target;
        all = target.points;
        for (bvk::Polyline<2, int>* member : group.members) {
            all.insert(all.end(), member->points.begin(), member->points.end());
            // Emptied, not erased, because the caller's container owns the line; simplifyLines
            // removes it after the round.
            emptyPolyline(*member);
        }
        // The smallest and largest point in the points' own order become the two ends, so no new
        // coordinates are computed. The iterators refer to the separate vector all, which is why
        // target.points can be overwritten from them.
        const auto [lo, hi] = std::minmax_element(all.begin(), all.end());
        target.points = {*lo, *hi};
        target.updateBox();
    }
    return joined;
}

bool gf_dropSmallHoles(std::vector<bvk::Polyline<2, int>>& holes, float minArea, double minLength)
{
    bool dropped = false;
    auto drop = [&dropped](bvk::Polyline<2, int>& hole) {
        emptyPolyline(hole);
        dropped = true;
    };
    // Reads the stored area, which must be up to date; the absolute value makes the winding
    // irrelevant.
    if (minArea > 0.001f)
        for (bvk::Polyline<2, int>& hole : holes)
            if (std::fabs(hole.area) < minArea)
                drop(hole);
    if (minLength > 0.001)
        for (bvk::Polyline<2, int>& hole : holes)
            if (gf_pathLength2i(hole.points.data(), hole.points.size(), hole.isClosed()) < minLength)
                drop(hole);
    if (dropped && !holes.empty()) {
        std::vector<bvk::Polyline<2, int>> all;
        all.swap(holes);
        gf_keepUsablePolylines(holes, all);
    }
    // Also true when the list was empty from the start.
    return holes.empty();
}

bool gf_isSmallBlock2i(const std::vector<bvk::Point<2, int>>& points, double maxArea, bool checkShape)
{
    if (maxArea < gf_signedArea2i(points))
        return false;
    if (!checkShape)
        return true;
    // Corners are counted on a reduced copy, which leaves the caller's points as they are.
    bvk::Polyline<2, int> copy;
    copy.points = points;
    copy.reducePoints(10, 400);
    const std::vector<bvk::Point<2, int>>& q = copy.points;
    if (q.size() < 4 || q.size() > 20)
        return false;
    std::vector<Direction> edges(q.size());
    for (size_t i = 0; i < q.size(); ++i)
        edges[i] = unitDirection(q[i], q[i == 0 ? q.size() - 1 : i - 1]);
    for (size_t i = 0; i < edges.size(); ++i) {
        // The cosine between neighbouring edges: up to 0.08 is within about 5 degrees of square,
        // from 0.98 within about 11 degrees of straight. A 45 degree corner gives 0.71 and rejects
        // the loop.
        const float c = std::fabs(edges[i].dot(edges[i == 0 ? edges.size() - 1 : i - 1]));
        // Neither square nor straight.
        if (c > 0.08f && c < 0.98f)
            return false;
    }
    return true;
}

namespace bvk {

void Contour<2, int>::simplifyAll(int tolerance, int64_t minDistance2)
{
    if (!hasContent())
        return;
    for (Polygon<2, int>& polygon : polygons) {
        polygon.outer.reducePoints(tolerance, minDistance2);
        for (Polyline<2, int>& hole : polygon.holes)
            hole.reducePoints(tolerance, minDistance2);
    }
    for (Polyline<2, int>& line : lines)
        line.reducePoints(tolerance, minDistance2);
}

void Contour<2, int>::simplifyLines(int a)
{
    // A negative distance would turn the grown boxes inside out.
    if (a < 0)
        return;
    // Squared in 64 bits: an a of 50000 already gives 2500000000, beyond int.
    const int64_t reach2 = int64_t(a) * a;
    for (Polyline<2, int>& line : lines)
        line.reducePoints(a, reach2);
    for (;;) {
        std::list<LineGroup> groups;
        for (Polyline<2, int>& line : lines) {
            if (line.points.size() != 2)
                continue;
            // Recomputed before growing, otherwise the growth of earlier rounds would add up.
            line.updateBox();
            growBox(line.box, a);
        }
        for (Polyline<2, int>& line : lines)
            if (line.points.size() == 2 && gf_pathLength2i(line.points.data(), 2, line.isClosed()) < kJoinableLength)
                gf_addToLineGroup(groups, &line, reach2);
        // Each joining round empties at least one line, so the loop ends.
        if (!gf_joinLineGroups(groups))
            break;
        lines.remove_if([](const Polyline<2, int>& line) { return !line.isUsable(); });
    }
}

void Contour<2, int>::dropSmallPolygons(float minArea)
{
    bool dropped = false;
    for (Polygon<2, int>& polygon : polygons) {
        // The comparison is strict: a polygon of exactly minArea stays.
        if (minArea > polygon.netArea()) {
            polygon.clear();
            dropped = true;
        }
    }
    if (dropped)
        removeUnusablePolygons();
}

void Contour<2, int>::smoothHoles(float minArea, double minLength)
{
    for (Polygon<2, int>& polygon : polygons)
        gf_dropSmallHoles(polygon.holes, minArea, minLength);
}

bool Contour<2, int>::extractSmallOpen(Contour& contour, std::list<Polyline<2, int>>& out, double maxArea,
                                       bool checkShape)
{
    // Cleared before any test, so a false return leaves no loops from an earlier call.
    out.clear();
    if (!contour.hasContent())
        return false;
    for (Polygon<2, int>& polygon : contour.polygons) {
        if (!polygon.holes.empty() || !gf_isSmallBlock2i(polygon.outer.points, maxArea, checkShape))
            continue;
        out.emplace_back();
        // The loop is handed over by swapping; clearing the polygon then marks the leftover for
        // removal below.
        out.back().swap(polygon.outer);
        polygon.clear();
    }
    if (out.empty())
        return false;
    contour.removeUnusablePolygons();
    // The old box still covers the loops that were taken out.
    contour.refreshBox(false);
    return true;
}

} // namespace bvk
