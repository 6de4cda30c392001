/*
 * Cuts contour paths into pieces and writes hatch groups and contours as tagged point records of a
 * layer. fromPolyline fills a ScanPath, whose point flags then decide where cutPieces separates
 * it; cutting uses the flags up. makeTag packs part, island, field, region and line kind into the
 * 64-bit key under which emitRecords merges hatches and contours. In a record, flag 2 starts a
 * run, 0 starts a further segment, and 1 ends a stretch that comes from the point before.
 */
#include "slicing/ScanPlanner.h"
#include "geometry/MeshTypeBits.h"
#include "slicing/PathOrder.h"

#include "scene/Part3D.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

namespace bvk {

namespace {

// The 64-bit parameters widen int coordinates before the subtraction. Differences below 2^31 keep
// the sum within int64.
int64_t distance2(int64_t ax, int64_t ay, int64_t bx, int64_t by)
{
    const int64_t dx = bx - ax;
    const int64_t dy = by - ay;
    return dx * dx + dy * dy;
}

// A piece end that reaches past the cut: straight on when the new point keeps the end
// segment's line, else as an extra point.
void extendEnd(std::vector<Point<2, int>>& points, const Point<2, int>& neighbour, int overlap, bool atStart)
{
    if (PieceEnds::isNone(neighbour))
        return;
    const Point<2, int>& end = atStart ? points.front() : points.back();
    const Point<2, int>& inner = atStart ? points[1] : points[points.size() - 2];
    if (neighbour == end)
        return;
    // The reach stops at the neighbour, so a piece never extends past the next point of the path:
    // with overlap 80 and a gap of 50 it grows by 50.
    const double gap = std::sqrt(double(distance2(end.x, end.y, neighbour.x, neighbour.y)));
    Point<2, int> reach;
    if (!gf_extendToward(reach, end, neighbour, int(std::min<double>(overlap, gap))))
        return;
    // Within 3 units of the end segment's line, moving the end point is enough; otherwise the old
    // end must stay as a corner, or the contour would change shape.
    const bool straight = gf_nearLine(reach, end, inner, 3);
    if (atStart) {
        if (straight)
            points.front() = reach;
        else
            points.insert(points.begin(), reach);
    } else {
        if (straight)
            points.back() = reach;
        else
            points.push_back(reach);
    }
}

// First match in a linear search. The records live in a list, so the returned reference stays
// valid when more are added.
LayerScanPath& findOrCreateRecord(std::list<LayerScanPath>& records, uint64_t tag)
{
    for (LayerScanPath& record : records)
        if (record.tag == tag)
            return record;
    records.emplace_back();
    records.back().tag = tag;
    records.back().colour = 0xff000000u;
    return records.back();
}

void appendPoint(LayerScanPath& record, int32_t x, int32_t y, uint8_t flag)
{
    LayerScanPoint p;
    p.x = x;
    p.y = y;
    p.flag = flag;
    record.points.push_back(p);
}

} // namespace

// A source with too few points, below 3 closed or 2 open, leaves the path empty with just its kind
// set.
void ScanPath::fromPolyline(const Polyline<2, int>& source)
{
    reset();
    kind = source.kind;
    if (source.points.size() < (source.isClosed() ? 3u : 2u))
        return;
    box = source.box;
    // reset emptied the vector, so these points start with default flags and nothing an earlier
    // cutPieces used up remains.
    points.resize(source.points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        points[i].x = source.points[i].x;
        points[i].y = source.points[i].y;
    }
    count = points.size();
    if (source.kind & kPolylineOpen)
        markOpenEnds();
}

void ScanPath::reset()
{
    box.reset();
    points.clear();
    count = 0;
}

// Cuts at both ends keep a piece from running over the wrap from last to first point. The last
// point may end a piece but not start one.
void ScanPath::markOpenEnds()
{
    if (points.empty())
        return;
    points.front().keepPrev = 0;
    points.front().cut = 1;
    ScanPathPoint& last = points.back();
    last.keepNext = 0;
    last.startable = 0;
    last.cut = 1;
}

// Splits the path into runs of free points, walking round the ring. A cut point belongs to both
// neighbouring pieces: six closed points with cuts at 1 and 4 give 1-2-3-4 and 4-5-0-1. Returns
// false when no piece came out, as for a closed ring with neither cuts nor gaps, where no start is
// found.
bool ScanPath::cutPieces(std::list<ScanPiece>& out, int overlap)
{
    const size_t n = points.size();
    const size_t before = out.size();
    std::vector<size_t> taken;
    while (n > 0) {
        size_t start = n;
        for (size_t i = 0; i < n && start == n; ++i) {
            const ScanPathPoint& p = points[i];
            const ScanPathPoint& prev = points[(i + n - 1) % n];
            // A run starts at a cut, or where the previous point is not linked or can no longer
            // belong to the same run.
            if (p.free && p.startable && (p.cut || !p.keepPrev || !(prev.free && prev.startable)))
                start = i;
        }
        if (start == n)
            break;
        taken.clear();
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (start + k) % n;
            ScanPathPoint& p = points[i];
            if (!p.free)
                break;
            taken.push_back(i);
            if (p.cut) {
                if (k == 0) {
                    // The starting cut loses startable but stays free, so it can still end the
                    // piece before it. Each pass uses up its start this way or at the end of the
                    // loop body, which makes the outer loop finish.
                    p.startable = 0;
                    continue;
                }
                break;
            }
            // Clearing the links here also means that an end which is no cut point finds no
            // neighbour below and gets no overlap.
            p.keepNext = p.keepPrev = p.free = p.startable = 0;
        }
        ScanPiece piece;
        piece.line.points.reserve(taken.size());
        for (size_t i : taken)
            piece.line.points.emplace_back(points[i].x, points[i].y);
        // A run over all points keeps the path's own kind, so a ring with a single cut stays
        // closed and is not extended.
        if (taken.size() < n) {
            piece.line.kind = (kind & kPolylineCw) ? uint8_t(kPolylineOpen | kPolylineCw) : uint8_t(kPolylineLine);
            const ScanPathPoint& first = points[taken.front()];
            const ScanPathPoint& last = points[taken.back()];
            if (first.keepPrev) {
                const ScanPathPoint& b = points[(taken.front() + n - 1) % n];
                piece.ends.before = Point<2, int>(b.x, b.y);
            }
            if (last.keepNext) {
                const ScanPathPoint& a = points[(taken.back() + 1) % n];
                piece.ends.after = Point<2, int>(a.x, a.y);
            }
        } else {
            piece.line.kind = kind;
        }
        // The flags are already used up, so dropping a lone point cannot bring it back in the next
        // pass.
        if (piece.line.points.size() < 2)
            continue;
        if (overlap > 0 && !(piece.line.kind & kPolylineClosed))
            gf_extendPieceEnds(piece, overlap);
        piece.line.updateBox();
        out.push_back(std::move(piece));
    }
    return out.size() > before;
}

void gf_extendPieceEnds(ScanPiece& piece, int overlap)
{
    // extendEnd reads the second point from either end, so two points are required.
    if (piece.line.points.size() < 2)
        return;
    extendEnd(piece.line.points, piece.ends.before, overlap, true);
    extendEnd(piece.line.points, piece.ends.after, overlap, false);
}

// Distance is measured from end: from (0, 0) toward (30, 40) by 10, t is 0.2 and the result (6,
// 8). Coinciding points give no direction, so it returns false and leaves out untouched.
bool gf_extendToward(Point<2, int>& out, const Point<2, int>& end, const Point<2, int>& toward, int distance)
{
    const double dx = double(toward.x) - end.x;
    const double dy = double(toward.y) - end.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length <= 0.0)
        return false;
    const double t = double(distance) / length;
    out = Point<2, int>(int32_t(std::lround(end.x + dx * t)), int32_t(std::lround(end.y + dy * t)));
    return true;
}

// Measures against the endless line through a and b, not the segment; if they coincide, against
// that point. Comparing squares saves root and division: for a (0, 0), b (100, 0) and tolerance 3,
// the point (50, 3) gives 90000 <= 90000 and passes.
bool gf_nearLine(const Point<2, int>& point, const Point<2, int>& a, const Point<2, int>& b, int tolerance)
{
    const double dx = double(b.x) - a.x;
    const double dy = double(b.y) - a.y;
    const double px = double(point.x) - a.x;
    const double py = double(point.y) - a.y;
    const double length2 = dx * dx + dy * dy;
    const double t2 = double(tolerance) * tolerance;
    if (length2 <= 0.0)
        return px * px + py * py <= t2;
    const double cross = dx * py - dy * px;
    return cross * cross <= t2 * length2;
}

// Returns the group key without island, then the full tag. Part 7, island 3, field 2, region 2 and
// kind 0 give the tag 0x0002000200030007.
std::pair<uint64_t, uint64_t> ScanPlanner::makeTag(int field, int region, int lineFlags, int island) const
{
    uint8_t kind = ScanKindHatch;
    if (lineFlags & kPolylineCcw)
        kind = ScanKindOuter;
    else if (lineFlags & kPolylineCw)
        kind = (region == 0 || (region >= 2 && region <= 4)) ? ScanKindInner : ScanKindOuter;
    // Support outlines of solid parts scan as holes when the support plan asks for no skin.
    if (region == 1 && kind == ScanKindOuter && part && (part->tag & kMeshHatchBit) && params && params->sprt.noskn)
        kind = ScanKindInner;
    const uint64_t partId = part ? part->id : 0;
    // The narrowing casts keep a negative field, region or island from spreading its sign bits
    // over the other parts of the key.
    const uint64_t groupKey =
        partId | uint64_t(uint8_t(field)) << 32 | uint64_t(uint8_t(region)) << 48 | uint64_t(kind) << 56;
    return {groupKey, groupKey | uint64_t(uint16_t(island)) << 16};
}

// Hatches use their repeat value only with fill.multi 3, otherwise they run once; a missing plan
// also means once.
int ScanPlanner::repeatCount(uint64_t tag, const ProcessParam* plan)
{
    if (!plan)
        return 1;
    const int region = ScanTag::region(tag);
    const int kind = ScanTag::kind(tag);
    auto byKind = [kind](const ScanPlan& p) {
        if (kind == ScanKindOuter)
            return int(p.outer.repeat);
        if (kind == ScanKindInner)
            return int(p.inner.repeat);
        return p.fill.multi == 3 ? int(p.hatch.repeat) : 1;
    };
    switch (region) {
    case 0:
        return plan->init.fill.multi == 3 ? int(plan->init.hatch.repeat) : 1;
    case 1:
        return byKind(plan->sprt);
    case 2:
        return byKind(plan->nrml);
    case 3:
        return byKind(plan->upsk);
    case 4:
        return byKind(plan->dwsk);
    case 5:
        if (kind == ScanKindOuter || kind == ScanKindInner || plan->nrml.fill.multi == 3)
            return plan->nrml.shell.laser.repeat;
        return 1;
    default:
        return 1;
    }
}

void ScanPlanner::appendHatchGroups(std::list<LayerScanPath>& records, std::list<HatchGroup>& groups,
                                    const ProcessParam* plan)
{
    // Room for every point first: growing large records step by step maps and unmaps memory,
    // which stalls every other planning worker of the process.
    std::map<uint64_t, size_t> needed;
    // Two points per segment and pass is the upper bound; linked hatches need fewer.
    for (const HatchGroup& group : groups)
        needed[group.tag] += 2 * group.segments.size() * size_t(repeatCount(group.tag, plan));
    for (const auto& n : needed) {
        LayerScanPath& record = findOrCreateRecord(records, n.first);
        record.points.reserve(record.points.size() + n.second);
    }
    for (HatchGroup& group : groups) {
        LayerScanPath& record = findOrCreateRecord(records, group.tag);
        const int region = ScanTag::region(group.tag);
        const int count = repeatCount(group.tag, plan);
        const bool link = region == 1 && plan && plan->sprt.link;
        const bool fixedSide =
            plan && ((region == 4 && plan->dwsk.begdir) || (region == 3 && plan->upsk.begdir));
        const int64_t linkGap2 = plan ? 4 * int64_t(plan->sprt.fill.dist) * plan->sprt.fill.dist : 0;
        for (int c = 0; c < count; ++c) {
            // The whole group flips together, so its segments keep their directions relative to
            // each other. The swap changes the stored segments, so a later pass starts from the
            // last state. Groups with a fixed side keep the direction set in emitRecords.
            if (!fixedSide && gf_randomUnit() > 0.5f)
                for (Primitive<2, 2, int>& s : group.segments) {
                    std::swap(s.x0, s.x1);
                    std::swap(s.y0, s.y1);
                }
            for (size_t j = 0; j < group.segments.size(); ++j) {
                const Primitive<2, 2, int>& s = group.segments[j];
                // Each pass opens with its own start point, so the look at record.points.back()
                // below always finds a point of this pass.
                if (j == 0) {
                    appendPoint(record, s.x0, s.y0, 2);
                } else if (!link) {
                    appendPoint(record, s.x0, s.y0, 0);
                } else {
                    // A start within twice the support fill distance is left out, and the line
                    // runs on from the last end: with dist 100 the limit is 40000, so a gap of 200
                    // links and 201 does not.
                    const LayerScanPoint& last = record.points.back();
                    if (distance2(last.x, last.y, s.x0, s.y0) > linkGap2)
                        appendPoint(record, s.x0, s.y0, 0);
                }
                appendPoint(record, s.x1, s.y1, 1);
            }
        }
    }
}

// Writes the points as an open chain and adds no closing segment; a contour closes only if its
// last point returns to the first.
void ScanPlanner::appendContour(LayerScanPath& record, const PlannedContour& contour, const ProcessParam* plan)
{
    if (contour.points.size() < 2)
        return;
    const int count = repeatCount(contour.tag, plan);
    for (int c = 0; c < count; ++c) {
        const Point<2, int>& first = contour.points.front();
        // A contour starting within 4 units in x and y of the last drawn point carries on without
        // a new start. Repeats of a chain that ends where it began join up the same way.
        const bool continues = !record.points.empty() && record.points.back().flag == 1 &&
                               std::abs(int64_t(record.points.back().x) - first.x) <= 4 &&
                               std::abs(int64_t(record.points.back().y) - first.y) <= 4;
        if (!continues)
            appendPoint(record, first.x, first.y, 2);
        for (size_t i = 1; i < contour.points.size(); ++i)
            appendPoint(record, contour.points[i].x, contour.points[i].y, 1);
    }
    // Done after the repeat count was read from contour.tag, which keeps its kind. Afterwards a
    // contour tag with a non-zero kind no longer finds this record.
    if (ScanTag::region(record.tag) == 5)
        record.tag &= ~(uint64_t(0xFF) << 56);
}

// Skin vectors are turned before the hatches are written, since appendHatchGroups copies their
// ends. Hatches come first, so a contour with the same tag is appended behind them.
void ScanPlanner::emitRecords(std::list<LayerScanPath>& out)
{
    if (params) {
        if (params->dwsk.begdir)
            gf_orientSkinVectors(hatchGroups, 4, params->dwsk.begdir);
        if (params->upsk.begdir)
            gf_orientSkinVectors(hatchGroups, 3, params->upsk.begdir);
    }
    // A separate list limits merging by tag to this call; records already in out are not extended.
    std::list<LayerScanPath> records;
    for (auto& entry : hatchGroups)
        appendHatchGroups(records, entry.second, params);
    for (auto& entry : contourGroups)
        for (const PlannedContour& c : entry.second)
            appendContour(findOrCreateRecord(records, c.tag), c, params);
    out.splice(out.end(), records);
    // Each loose contour gets a record of its own, even if its tag is already present.
    for (auto& entry : looseContours) {
        out.emplace_back();
        out.back().tag = entry.second.tag;
        out.back().colour = 0xff000000u;
        appendContour(out.back(), entry.second, params);
    }
}

} // namespace bvk
