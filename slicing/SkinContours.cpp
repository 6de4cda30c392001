/*
 * Splits a layer's closed outlines where they run along up-skin or down-skin loops, so that each
 * stretch becomes a line of region 2 (part), 3 (up) or 4 (down). Skin vertices are first inserted
 * into a path, then the stretches near a skin are taken out, and what remains forms the part's
 * pieces. The steps share the keepNext and keepPrev marks of the path points, which tell the edges
 * still to be given out. The pieces are then extended and chained by nearest start.
 * ScanPlanner::splitBySkins drives this, then cuts skins out of the contour, adds lines along
 * their borders and trims the skins themselves.
 */
#include "slicing/SkinContours.h"

#include "external/ClipClipper.h"
#include "external/ClipOffsets.h"
#include "external/ClipPathHelpers.h"
#include "geometry/ContourOffsets.h"
#include "geometry/PointHelpers.h"
#include "params/ProcessParam.h"

#include <algorithm>
#include <cmath>

namespace bvk {

namespace {

// Compared with a strict less-than, so exactly 10 um is not near: dx 6, dy 8 gives 100 and fails,
// while dx 6, dy 7 gives 85 and passes.
constexpr int64_t kNear2 = 100; // 10 um, squared

int64_t distance2(const ScanPathPoint& a, const Point<2, int>& b)
{
    // Widened before subtracting, since the difference of two ints can exceed the int range.
    const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    return dx * dx + dy * dy;
}

Point<2, int> pointOf(const ScanPathPoint& p) { return Point<2, int>(p.x, p.y); }

// The skin loops that can touch p: closed, with enough points, boxes overlapping.
template <typename Fn> void forEachSkinLoop(const ScanPath& p, const Contour<2, int>& skin, Fn fn)
{
    if (p.points.empty() || (p.kind & kPolylineOpen))
        return;
    // Taken once, before fn runs, although fn may replace the path's points. Vertices inserted by
    // gf_insertSkinVertices lie less than 10 um from an edge, so the box stays right to within
    // that margin.
    Primitive<2, 2, int> pathBox;
    for (const ScanPathPoint& q : p.points)
        pathBox.extend(q.x, q.y);
    auto visit = [&](const Polyline<2, int>& loop) {
        if (loop.kind & kPolylineOpen)
            return;
        if (loop.points.size() < (loop.isClosed() ? 3u : 2u))
            return;
        Primitive<2, 2, int> box;
        for (const Point<2, int>& v : loop.points)
            box.extend(v.x, v.y);
        // Touching boxes count: a skin side lying on the outline.
        const Primitive<2, 2, int> grown(box.x0 - 10, box.y0 - 10, box.x1 + 10, box.y1 + 10);
        if (grown.overlaps(pathBox))
            fn(loop);
    };
    for (const Polygon<2, int>& polygon : skin.polygons) {
        visit(polygon.outer);
        for (const Polyline<2, int>& hole : polygon.holes)
            visit(hole);
    }
}

bool nearLoop(const Point<2, int>& p, const std::vector<Point<2, int>>& loop)
{
    // The modulo adds the side from the last vertex back to the first, so the loop counts as
    // closed even if its first point is not repeated.
    for (size_t i = 0; i < loop.size(); ++i)
        if (p.segmentDistance2(loop[i], loop[(i + 1) % loop.size()]) < kNear2)
            return true;
    return false;
}

// Open piece kinds: 5 for a stretch of an outer loop, 9 for one of a hole.
uint8_t pieceKind(const ScanPath& p) { return (p.kind & kPolylineCw) ? uint8_t(kPolylineOpen | kPolylineCw) : uint8_t(kPolylineLine); }

// The open piece of count points from start; its points' marks are used up.
void takePiece(ScanPath& p, ScanPieces& out, size_t start, size_t count)
{
    // keepNext stands for the edge to the next point and keepPrev for the edge from the previous
    // one. Taking A, B, C clears A's keepNext, both marks of B and C's keepPrev. A's keepPrev and
    // C's keepNext survive, because those edges lie outside the piece; gf_restPieces finds its
    // ends by them.
    const size_t n = p.points.size();
    ScanPiece piece;
    piece.line.kind = pieceKind(p);
    for (size_t k = 0; k < count; ++k) {
        ScanPathPoint& q = p.points[(start + k) % n];
        piece.line.points.push_back(pointOf(q));
        if (k > 0)
            q.keepPrev = 0;
        if (k + 1 < count)
            q.keepNext = 0;
    }
    // The path's neighbours on either side of the piece, noted while the path is at hand. Adding n
    // before subtracting 1 keeps the unsigned index from wrapping below zero when start is 0.
    piece.ends.before = pointOf(p.points[(start + n - 1) % n]);
    piece.ends.after = pointOf(p.points[(start + count) % n]);
    piece.line.updateBox();
    out.push_back(std::move(piece));
}

// Keeps the path's own kind, so the loop stays closed, and clears every mark so that gf_restPieces
// finds nothing left of it.
void takeWhole(ScanPath& p, ScanPieces& out)
{
    ScanPiece piece;
    piece.line.kind = p.kind;
    for (ScanPathPoint& q : p.points) {
        piece.line.points.push_back(pointOf(q));
        q.keepNext = 0;
        q.keepPrev = 0;
    }
    piece.line.updateBox();
    out.push_back(std::move(piece));
}

} // namespace

void gf_pathsOfContour(std::vector<ScanPath>& out, const Contour<2, int>& contour)
{
    for (const Polygon<2, int>& polygon : contour.polygons) {
        out.emplace_back();
        out.back().fromPolyline(polygon.outer);
        for (const Polyline<2, int>& hole : polygon.holes) {
            out.emplace_back();
            out.back().fromPolyline(hole);
        }
    }
}

// Works through the skin loops one at a time, replacing the point list after each. A skin vertex
// near an existing point raises that point's skinHits; one near the inside of an edge becomes a
// new point. A vertex shared by two loops is therefore inserted for the first and merely counted
// for the second. Callers must not keep indices into p.points across this call.
void gf_insertSkinVertices(ScanPath& p, const Contour<2, int>& skin)
{
    forEachSkinLoop(p, skin, [&p](const Polyline<2, int>& loop) {
        std::vector<ScanPathPoint> next;
        const size_t n = p.points.size();
        next.reserve(n);
        std::vector<Point<2, int>> found;
        for (size_t i = 0; i < n; ++i) {
            next.push_back(p.points[i]);
            // A reference into next, which a push_back could invalidate; new vertices therefore
            // wait in found until the scan of the loop is over.
            ScanPathPoint& q = next.back();
            const Point<2, int> a = pointOf(p.points[i]), b = pointOf(p.points[(i + 1) % n]);
            found.clear();
            for (const Point<2, int>& v : loop.points) {
                if (distance2(q, v) < kNear2) {
                    // Stops at 255 so that the counter cannot wrap to 0, which would read as not
                    // touching a skin.
                    if (q.skinHits < 255)
                        ++q.skinHits;
                } else if (distance2(p.points[(i + 1) % n], v) >= kNear2 && v.segmentDistance2(a, b) < kNear2) {
                    found.push_back(v);
                }
            }
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
            // The sorted vertices must follow the edge's direction, or the path would run back and
            // forth. On an edge from (100, 0) to (0, 0), vertices at x 30 and 70 are sorted as 30,
            // 70 and then reversed to 70, 30.
            const bool forward = b.x > a.x || (b.x == a.x && b.y >= a.y);
            if (!forward)
                std::reverse(found.begin(), found.end());
            for (const Point<2, int>& v : found) {
                ScanPathPoint inserted;
                inserted.x = v.x;
                inserted.y = v.y;
                inserted.skinHits = 2;
                next.push_back(inserted);
            }
        }
        p.points.swap(next);
        p.count = p.points.size();
    });
}

// Sums edges, not points, so a run of count points passes count - 1. Each edge is cut to whole um
// before adding: a step of (1, 1) counts as 1. Indices wrap past the end of the list.
int64_t gf_runLength(const ScanPath& p, size_t start, size_t edges)
{
    const size_t n = p.points.size();
    int64_t sum = 0;
    for (size_t k = 0; k < edges && n > 1; ++k) {
        const ScanPathPoint& a = p.points[(start + k) % n];
        sum += int64_t(std::sqrt(double(distance2(a, pointOf(p.points[(start + k + 1) % n])))));
    }
    return sum;
}

// Tests vertices, not edges: neighbouring points that both lie near the skin loop make a run. That
// is why gf_insertSkinVertices has to come first; without it, a long edge that follows the skin
// for part of its length has no vertex where the two part.
void gf_skinRuns(ScanPath& p, ScanPieces& out, const Contour<2, int>& skin, int minLength)
{
    if (std::none_of(p.points.begin(), p.points.end(), [](const ScanPathPoint& q) { return q.keepNext != 0; }))
        return;
    forEachSkinLoop(p, skin, [&](const Polyline<2, int>& loop) {
        const size_t n = p.points.size();
        std::vector<uint8_t> on(n);
        for (size_t i = 0; i < n; ++i)
            on[i] = nearLoop(pointOf(p.points[i]), loop.points) ? 1 : 0;
        const auto firstOff = std::find(on.begin(), on.end(), uint8_t(0));
        // With every point on the skin there is no end to start from, so the loop is taken whole
        // and closed, whatever minLength says.
        if (firstOff == on.end()) {
            if (n > 0)
                takeWhole(p, out);
            return;
        }
        std::vector<std::pair<size_t, size_t>> runs;
        // Starting at a point off the skin keeps a run across the list's end in one piece. With on
        // = 1, 1, 0, 0, 1, 1 the scan starts at 2 and finds a single run of 4 points from index 4:
        // 4, 5, 0, 1.
        const size_t first = size_t(firstOff - on.begin());
        for (size_t k = 0; k < n;) {
            const size_t i = (first + k) % n;
            if (!on[i]) {
                ++k;
                continue;
            }
            size_t count = 1;
            while (k + count < n && on[(first + k + count) % n])
                ++count;
            // Strictly longer than minLength, in um; a run of exactly that length stays with the
            // part.
            if (int64_t(minLength) < gf_runLength(p, i, count - 1))
                runs.emplace_back(i, count);
            k += count;
        }
        for (const auto& run : runs)
            if (run.second >= 2)
                takePiece(p, out, run.first, run.second);
    });
}

// Gathers the edges whose marks were not used up by gf_skinRuns. If points 1, 2, 3 of a six-point
// loop were taken, point 3 has keepNext but no keepPrev and starts the rest, which runs 3, 4, 5,
// 0, 1. The end points 1 and 3 thus belong to both pieces, leaving no gap in the outline.
void gf_restPieces(ScanPath& p, ScanPieces& out)
{
    const size_t n = p.points.size();
    std::vector<size_t> starts;
    for (size_t i = 0; i < n; ++i)
        if (p.points[i].keepNext && !p.points[i].keepPrev)
            starts.push_back(i);
    // No start means the loop is either untouched, and goes out whole, or used up entirely.
    if (starts.empty()) {
        if (std::any_of(p.points.begin(), p.points.end(), [](const ScanPathPoint& q) { return q.keepNext != 0; }))
            takeWhole(p, out);
        return;
    }
    for (size_t start : starts) {
        size_t count = 1;
        while (count < n && p.points[(start + count) % n].keepNext)
            ++count;
        // The last point of the stretch has lost its keepNext but still has keepPrev, so the loop
        // above stops short of it.
        if (count < n && p.points[(start + count) % n].keepPrev)
            ++count;
        if (count > 1)
            takePiece(p, out, start, count);
    }
}

// Moves the pieces to out and leaves the source list empty. An overlap of 0 just moves them, and
// closed pieces pass unchanged since they have no ends to lengthen.
void gf_extendPieces(ScanPieces& out, ScanPieces& pieces, int overlap)
{
    for (ScanPiece& piece : pieces)
        if (overlap > 0 && piece.line.points.size() >= 2 && (piece.line.kind & kPolylineOpen)) {
            gf_extendPieceEnds(piece, overlap);
            piece.line.updateBox();
        }
    out.splice(out.end(), pieces);
}

// Greedy chain: begins with the first piece, a part piece if there is one, then goes on to the
// unused piece whose front is nearest to the end just reached. Pieces are not reversed, so their
// direction holds. From an end at (0, 0), a front at (30, 40) with 2500 beats one at (0, 60) with
// 3600. The input lists are emptied.
void gf_chainPieces(RegionPieces& out, ScanPieces& part, ScanPieces& up, ScanPieces& down)
{
    RegionPieces all;
    for (auto* list : {&part, &up, &down}) {
        const int region = list == &part ? 2 : (list == &up ? 3 : 4);
        for (ScanPiece& piece : *list)
            if (!piece.line.points.empty())
                all.emplace_back(region, std::move(piece));
        list->clear();
    }
    std::vector<uint8_t> used(all.size());
    size_t current = 0;
    for (size_t taken = 0; taken < all.size(); ++taken) {
        used[current] = 1;
        out.push_back(std::move(all[current]));
        const Point<2, int> end = out.back().second.line.points.back();
        int64_t best = INT64_MAX;
        for (size_t k = 0; k < all.size(); ++k) {
            if (used[k])
                continue;
            const Point<2, int>& q = all[k].second.line.points.front();
            const int64_t dx = int64_t(q.x) - end.x, dy = int64_t(q.y) - end.y;
            // On equal distances the earlier piece wins, which puts part before up and up before
            // down.
            if (dx * dx + dy * dy < best) {
                best = dx * dx + dy * dy;
                current = k;
            }
        }
    }
}

// Collects stretches of consecutive points with skinHits above 0. It starts at a hit whose
// predecessor is not one, so a stretch over the list's end stays whole: hits 1, 0, 0, 1, 1 give
// one run of points 3, 4, 0.
void gf_boundaryRuns(ScanPath& p, std::vector<Polyline<2, int>>& out)
{
    const size_t n = p.points.size();
    size_t start = n;
    bool anyHit = false;
    for (size_t i = 0; i < n; ++i) {
        if (p.points[i].skinHits == 0)
            continue;
        anyHit = true;
        if (p.points[(i + n - 1) % n].skinHits == 0) {
            start = i;
            break;
        }
    }
    if (!anyHit)
        return;
    // A hit was found but none follows a miss, so every point is a hit. The run is then closed
    // below by repeating its first point.
    const bool whole = start == n;
    if (whole)
        start = 0;
    Polyline<2, int> run;
    run.kind = kPolylineUnset;
    for (size_t k = 0; k < n; ++k) {
        const ScanPathPoint& q = p.points[(start + k) % n];
        if (q.skinHits > 0) {
            run.points.push_back(pointOf(q));
        } else if (!run.points.empty()) {
            out.push_back(run);
            run.points.clear();
        }
    }
    if (!run.points.empty()) {
        if (whole)
            run.points.push_back(run.points.front());
        out.push_back(run);
    }
}

// Offsets the skin by margin and clips the result to the outline. A margin of 0 leaves the skin as
// it is, unclipped.
void gf_trimSkin(Contour<2, int>& skin, const Paths64& outline, int margin)
{
    if (!skin.hasContent() || margin == 0)
        return;
    // Outer loops grow, holes shrink and turn clockwise: under the non-zero rule a hole stays a
    // hole, and an island inside it stays an island.
    Paths64 grown, loop, holes;
    for (const Polygon<2, int>& polygon : skin.polygons) {
        if (!polygon.outer.isClosed())
            continue;
        Path64 outer;
        gf_pathFromPoints2i(outer, polygon.outer.points);
        ClipOffsets offsets(2.0, 0.0);
        offsets.addPath(outer);
        // Returning here leaves the skin as it was, since it is not reset until the offsets are
        // done.
        if (!offsets.execute(loop, double(margin)))
            return;
        grown.insert(grown.end(), loop.begin(), loop.end());
        gf_offsetHoles(holes, polygon.holes, {0, -margin, 2, 0, 0}, true);
        grown.insert(grown.end(), holes.begin(), holes.end());
    }
    ClipClipper clipper;
    clipper.addSubjects(outline);
    clipper.addClips(grown);
    Paths64 trimmed;
    // Emptied before the result is known: if the intersection fails, the skin stays empty.
    skin.reset();
    if (clipper.execIntersection(trimmed))
        skin.fromPaths64(trimmed);
    skin.refreshBox(false);
}

// --- planner member ---

void ScanPlanner::splitBySkins(Contour<2, int>& up, Contour<2, int>& down)
{
    if (!contour.hasContent() || !params)
        return;
    fillMode = false;
    const NormalPlan& nrml = params->nrml;
    if (!up.hasContent() && !down.hasContent()) {
        addContours(contour, 2, nrml.fill.poly, true, false);
        return;
    }
    std::vector<ScanPath> paths;
    gf_pathsOfContour(paths, contour);
    // expoly decides whether the outline is split along a skin; exfill, further down, decides
    // separately whether the skin's area stays in the contour.
    const bool useUp = params->upsk.expoly && up.hasContent();
    const bool useDown = params->dwsk.expoly && down.hasContent();
    for (ScanPath& path : paths) {
        if (useDown)
            gf_insertSkinVertices(path, down);
        if (useUp)
            gf_insertSkinVertices(path, up);
        // Set after both insertions, so that new vertices carry marks too, and before the first
        // gf_skinRuns, which returns at once if no keepNext is set.
        for (ScanPathPoint& q : path.points) {
            q.keepNext = 1;
            q.keepPrev = 1;
        }
        ScanPieces part, ups, downs;
        if (useDown)
            gf_skinRuns(path, downs, down, int(params->dwsk.length * 1000.f));
        if (useUp)
            gf_skinRuns(path, ups, up, int(params->upsk.length * 1000.f));
        if (!ups.empty() || !downs.empty()) {
            gf_restPieces(path, part);
            ScanPieces extendedPart, extendedUp, extendedDown;
            gf_extendPieces(extendedPart, part, 0);
            gf_extendPieces(extendedUp, ups, params->upsk.ovlap);
            gf_extendPieces(extendedDown, downs, params->dwsk.ovlap);
            RegionPieces chain;
            gf_chainPieces(chain, extendedPart, extendedUp, extendedDown);
            for (auto& entry : chain) {
                Polyline<2, int>& line = entry.second.line;
                const int tolerance = params->slic.smpl_poly;
                // Closed loops are left unsimplified here. If fewer than two points would remain,
                // the piece keeps its original ones.
                if ((line.kind & kPolylineOpen) && tolerance > 0 && line.points.size() > 2) {
                    Path64 open;
                    for (const Point<2, int>& q : line.points)
                        open.emplace_back(q.x, q.y);
                    gf_clipSimplifyPath(open, double(tolerance), false);
                    if (open.size() >= 2) {
                        line.points.clear();
                        for (const Point64& q : open)
                            line.points.emplace_back(int(q.x), int(q.y));
                    }
                }
                line.updateBox();
                const int region = entry.first;
                const int poly = region == 2 ? nrml.fill.poly : (region == 3 ? params->upsk.fill.poly : params->dwsk.fill.poly);
                addLine(line, region, islandOf(line.box, region), poly, true, false);
            }
        } else {
            Polyline<2, int> whole;
            whole.kind = path.kind;
            for (const ScanPathPoint& q : path.points)
                whole.points.emplace_back(q.x, q.y);
            whole.updateBox();
            addLine(whole, 2, islandOf(whole.box, 2), nrml.fill.poly, true, false);
        }
    }

    // Copied before the contour is cut, because the skins at the end are trimmed against the full
    // outline.
    Paths64 outline;
    contour.appendPaths64(outline, true);
    const bool cutUp = !params->upsk.exfill && up.hasContent();
    const bool cutDown = !params->dwsk.exfill && down.hasContent();
    if (cutUp || cutDown) {
        // Has to come before contour.reset() below, which discards the contour's lines.
        addOpenLines(contour, 2, false);
        Paths64 skins;
        if (cutUp)
            up.appendPaths64(skins, false);
        if (cutDown)
            down.appendPaths64(skins, false);
        ClipClipper clipper;
        clipper.addSubjects(outline);
        clipper.addClips(skins);
        Paths64 rest;
        contour.reset();
        if (clipper.execDifference(rest))
            contour.fromPaths64(rest);
        contour.refreshBox(false);
    }

    // Works on the contour as cut above, so its borders now include the edges left by the removed
    // skins. Fresh paths are built because the earlier ones describe the uncut outline. If the cut
    // failed, the contour is empty and this step is skipped.
    if (nrml.mask.mode != 0 && nrml.mask.offn > 0 && nrml.mask.dist != 0 && nrml.skin_mask > 0 && contour.hasContent()) {
        std::vector<ScanPath> borders;
        gf_pathsOfContour(borders, contour);
        std::vector<Polyline<2, int>> outer, inner;
        for (ScanPath& path : borders) {
            gf_insertSkinVertices(path, up);
            gf_insertSkinVertices(path, down);
            gf_boundaryRuns(path, (path.kind & kPolylineCw) ? inner : outer);
        }
        fillMode = true;
        const bool asHatch = nrml.skin_mask == 2;
        for (auto* list : {&outer, &inner})
            for (Polyline<2, int>& run : *list) {
                run.updateBox();
                addLine(run, 2, asHatch ? 0 : islandOf(run.box, 2), nrml.fill.poly, false, asHatch);
            }
    }
    // Comes last, since the splitting, cutting and border steps above all compare against the
    // untrimmed skins.
    gf_trimSkin(up, outline, params->upsk.scrap);
    gf_trimSkin(down, outline, params->dwsk.scrap);
}

} // namespace bvk
