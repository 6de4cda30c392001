/*
 * Turns overhang faces into outlines with normals, an integer contour in micrometres, scan
 * segments and grid samples. assignFaces takes the face ids and sets the batch's box, which
 * neighbourPoints and through it sampleGrid rely on. setOutlines stores the boundary loops;
 * outlineContour merges them into a contour, and setOutlinesFromContour lifts a contour back onto
 * the faces, with the stored outlines as a fallback for height. The faces pointer is only read
 * here, so it must be set before lifting or sampling can find a face.
 */
#include "supports/OverhangBatches.h"
#include "supports/SprtBatch_.h"
#include "supports/SprtFaceGrid.h"
#include "supports/SprtParallel.h"

#include "external/ClipClipper.h"
#include "foundation/MemoryHints.h"
#include "foundation/TaskRunners.h"
#include "params/RebarParam.h"
#include "supports/SupportFrame.h"

#include <algorithm>
#include <cmath>

using bvk::SprtBatch_;

namespace {

// Faces one hand-out of assignFaces takes.
constexpr size_t kAssignChunk = 8192;
// Loops one hand-out of setOutlines takes.
constexpr size_t kOutlineLoops = 8;

// Shoelace sum over the ring; prev starts at the last point to include the closing edge. The
// absolute value makes the winding irrelevant. Corners (0,0), (2,0), (2,1), (0,1) sum to 4 and
// give an area of 2.
double ringArea(const std::vector<bvk::Point<2, float>>& ring)
{
    if (ring.size() < 3)
        return 0.0;
    double sum = 0.0;
    size_t prev = ring.size() - 1;
    for (size_t i = 0; i < ring.size(); ++i) {
        sum += (double(ring[i].y) - double(ring[prev].y)) * (double(ring[i].x) + double(ring[prev].x));
        prev = i;
    }
    return std::fabs(sum) * 0.5;
}

// Whether the face's box, widened by a further 0.05, holds x and y.
bool nearFace(const bvk::SprtFace& f, float x, float y)
{
    const bvk::Primitive<3, 2, float> box = f.box();
    // box() has already grown the corners' box by 0.05, so the margin is about 0.1 in all.
    // sampleGrid needs the extra width because it also tries points 0.05 beside the sample against
    // the same list.
    return box.x0 - 0.05f <= x && x <= box.x1 + 0.05f && box.y0 - 0.05f <= y && y <= box.y1 + 0.05f;
}

bool projectOnAny(bvk::OutlinePoint& out, const bvk::Point<3, float>& p, const bvk::SprtFace* faces,
                  const std::vector<int>& near)
{
    bvk::Point<3, float> hit;
    // The first face in the order of near that p projects onto wins, even when another lies lower.
    // out is untouched on false.
    for (int id : near) {
        if (faces[id].projectPoint(hit, p)) {
            out.position = {p.x, p.y, hit.z};
            out.normal = faces[id].normal();
            return true;
        }
    }
    return false;
}

} // namespace

// Millimetres become whole micrometres with the fraction cut off, so 1.2346 turns into 1234. out
// is emptied before anything can fail, so a false result leaves no old geometry behind.
bool gf_uniteRings(bvk::Contour<2, int>& out, const bvk::RingList2D::FloatRings& rings)
{
    out.reset();
    if (rings.empty())
        return false;
    bvk::Paths64 paths;
    paths.reserve(rings.size());
    for (const std::vector<bvk::Point<2, float>>& ring : rings) {
        bvk::Path64 path;
        path.reserve(ring.size());
        for (const bvk::Point<2, float>& p : ring)
            path.emplace_back(int64_t(int32_t(p.x * 1000.0f)), int64_t(int32_t(p.y * 1000.0f)));
        paths.push_back(std::move(path));
    }
    bvk::ClipClipper clipper;
    clipper.addSubjects(paths);
    bvk::Paths64 result;
    if (!clipper.execUnion(result, true))
        return false;
    out.reset();
    out.fromPaths64(result);
    return out.hasContent();
}

namespace {

// Qt defines emit away: the callback is named take.
template <typename Take>
void scanSegments(const bvk::Contour<2, int>& contour, int spacing, Take take)
{
    if (spacing <= 0 || contour.box.x0 > contour.box.x1)
        return;
    const bvk::Primitive<2, 2, int>& box = contour.box;
    // The sums are taken in 64 bits because two int coordinates can leave the int range when
    // added: 1500000000 and 1600000000 would overflow, yet their centre 1550000000 fits.
    const int origin[2] = {int((int64_t(box.x0) + box.x1) / 2), int((int64_t(box.y0) + box.y1) / 2)};
    bvk::ScanSegmentMap map;
    const auto takeAll = [&] {
        for (const auto& line : map)
            for (const bvk::Primitive<2, 2, int>& s : line.second)
                take(bvk::Point<2, float>{s.x0 * 0.001f, s.y0 * 0.001f}, bvk::Point<2, float>{s.x1 * 0.001f, s.y1 * 0.001f});
    };
    // A pass is made only when the box is larger than one spacing in the direction tested. At a
    // spacing of 1000, a box 5000 wide and 800 high gets no pass at angle 0 but one at a quarter
    // turn.
    if (int64_t(box.y1) - box.y0 > spacing) {
        contour.rasterizeScan(map, 0.0, spacing, origin);
        takeAll();
    }
    if (int64_t(box.x1) - box.x0 > spacing) {
        contour.rasterizeScan(map, 1.5707963268, spacing, origin);
        takeAll();
    }
}

} // namespace

void gf_scanLines(std::list<std::vector<bvk::Point<2, float>>>& out, const bvk::Contour<2, int>& contour, int spacing)
{
    scanSegments(contour, spacing, [&](const bvk::Point<2, float>& a, const bvk::Point<2, float>& b) {
        out.push_back({a, b});
    });
}

// The flat form: points 2k and 2k + 1 are the ends of segment k when out starts empty. Neither
// form clears out.
void gf_scanLines(std::vector<bvk::Point<2, float>>& out, const bvk::Contour<2, int>& contour, int spacing)
{
    scanSegments(contour, spacing, [&](const bvk::Point<2, float>& a, const bvk::Point<2, float>& b) {
        out.push_back(a);
        out.push_back(b);
    });
}

// All ids go into the box, but only faces with a normal z below the threshold t add area. Empty
// ids return false with the batch unchanged, whereas too small an area clears it.
bool SprtBatch_::assignFaces(const std::vector<int>& ids, const SprtFace* all)
{
    if (ids.empty())
        return false;
    faceIds = ids;
    box.reset();
    const float t = gf_supportParam().negSinAngle();
    // The workers find each face's area and each chunk's box; the areas are summed here in the
    // order of the ids, so the sum is the same on any thread count.
    const size_t n = ids.size();
    const size_t chunks = (n + kAssignChunk - 1) / kAssignChunk;
    // areas starts without constructed entries, so the workers must construct every one, zero for
    // faces that are not steep enough, before the sum reads it.
    UnfilledVector<float> areas(n);
    std::vector<Primitive<3, 2, float>> boxes(chunks);
    gf_runSprtItems(
        chunks,
        [&](size_t c) {
            Primitive<3, 2, float>& b = boxes[c];
            const size_t end = std::min(n, (c + 1) * kAssignChunk);
            for (size_t k = c * kAssignChunk; k < end; ++k) {
                const SprtFace& f = all[size_t(ids[k])];
                float a = 0.0f;
                if (f.normal().z < t) {
                    // Area as seen from above, not along the slope: half the cross product of the
                    // edges in x and y. Corners (0,0), (2,0), (0,2) give a cross of 4 and an area
                    // of 2 whatever their heights.
                    const double cross = (double(f.b.x) - f.a.x) * (double(f.c.y) - f.a.y) -
                                         (double(f.b.y) - f.a.y) * (double(f.c.x) - f.a.x);
                    a = float(std::fabs(cross * 0.5));
                }
                ::new (&areas[k]) float(a);
                const Primitive<3, 2, float> box = f.box();
                b.extend({box.x0, box.y0, box.z0});
                b.extend({box.x1, box.y1, box.z1});
            }
        },
        nullptr, 1);
    float area = 0.0f;
    for (float a : areas)
        area += a;
    // A side a chunk left empty extends nothing: NaN is passed over, as on one thread.
    const auto low = [](float v) { return v == Primitive<2, 2, float>::kEmptyMin ? NAN : v; };
    const auto high = [](float v) { return v == Primitive<2, 2, float>::kEmptyMax ? NAN : v; };
    for (const Primitive<3, 2, float>& b : boxes) {
        box.extend({low(b.x0), low(b.y0), low(b.z0)});
        box.extend({high(b.x1), high(b.y1), high(b.z1)});
    }
    gf_growSprtBox(box, 0.5f);
    if (area < minArea()) {
        clear();
        return false;
    }
    return true;
}

bool SprtBatch_::setOutlines(const LoopList& boundary, const SprtFace* all, size_t count)
{
    outlines.clear();
    // One outline per loop, in the loops' order, each written on the workers by its own hand-out.
    std::vector<const std::vector<LoopEntry>*> loops;
    // Pointers into outlines stay valid while the list grows, since std::list does not move its
    // elements; they also let the workers reach a loop by index.
    std::vector<std::vector<OutlinePoint>*> into;
    for (const std::vector<LoopEntry>& loop : boundary) {
        loops.push_back(&loop);
        outlines.emplace_back();
        into.push_back(&outlines.back());
    }
    gf_runRanges(loops.size(), kOutlineLoops, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            std::vector<OutlinePoint>& outline = *into[i];
            outline.reserve(loops[i]->size());
            for (const LoopEntry& e : *loops[i]) {
                // A face id that is negative or beyond count keeps its point but gets a default
                // normal.
                const bool known = e.face >= 0 && size_t(e.face) < count;
                outline.push_back({e.position, known ? all[size_t(e.face)].normal() : Point<3, float>{}});
            }
        }
    });
    return !outlines.empty();
}

// Areas are measured after mergeClusters, so the minimum applies to the rings that come out of it
// and not to the single outlines. out is emptied at the start and stays empty when no ring is
// left.
void SprtBatch_::outlineContour(Contour<2, int>& out)
{
    out.reset();
    RingList2D::FloatRings rings;
    for (const std::vector<OutlinePoint>& outline : outlines) {
        if (outline.size() < 2)
            continue;
        std::vector<Point<2, float>> ring;
        ring.reserve(outline.size());
        for (const OutlinePoint& p : outline)
            ring.push_back({p.position.x, p.position.y});
        rings.push_back(std::move(ring));
    }
    RingList2D::mergeClusters(rings);
    const double minRing = gf_supportParam().area;
    for (std::vector<Point<2, float>>& ring : rings)
        if (ringArea(ring) < minRing)
            ring.clear();
    rings.remove_if([](const std::vector<Point<2, float>>& r) { return r.empty(); });
    gf_uniteRings(out, rings);
}

// Adds to list without clearing it. When list is the batch's own outlines, polylines lifted later
// also see those added before them in the height fallback of polylineToOutline.
void SprtBatch_::setOutlinesFromContour(std::list<std::vector<OutlinePoint>>& list, const Contour<2, int>& contour)
{
    // The visit needs a mutable contour; it only reads.
    Contour<2, int> copy;
    copy.polygons = contour.polygons;
    copy.lines = contour.lines;
    copy.forEachPolyline([&](Polyline<2, int>& line) {
        std::vector<OutlinePoint> outline;
        if (polylineToOutline(outline, line))
            list.push_back(std::move(outline));
    });
}

// Each point is cast upward from z = 0 and takes the first face hit in the order of faceIds, which
// need not be the lowest. A face within 0.001 of z = 0 only counts as touching and is passed over.
bool SprtBatch_::polylineToOutline(std::vector<OutlinePoint>& out, const Polyline<2, int>& line) const
{
    if (!line.isUsable())
        return false;
    out.clear();
    out.reserve(line.points.size() + 1);
    for (const Point<2, int>& q : line.points) {
        const Point<3, float> p{q.x * 0.001f, q.y * 0.001f, 0.0f};
        OutlinePoint point{p, {}};
        bool found = false;
        Point<3, float> hit;
        for (int id : faceIds) {
            if (faces != nullptr && faces[id].rayHit(hit, p, true) == 1) {
                point = {hit, faces[id].normal()};
                found = true;
                break;
            }
        }
        if (!found) {
            // Without a hit, the height comes from the stored outline point nearest in x and y,
            // while the normal is that of the previous point. With no stored outlines the height
            // is the previous point's too, or 0 for the first point.
            float z = out.empty() ? 0.0f : out.back().position.z;
            float best = 1e20f;
            for (const std::vector<OutlinePoint>& outline : outlines) {
                for (const OutlinePoint& v : outline) {
                    const float dx = v.position.x - p.x;
                    const float dy = v.position.y - p.y;
                    const float d2 = dx * dx + dy * dy;
                    if (d2 < best) {
                        best = d2;
                        z = v.position.z;
                    }
                }
            }
            point.position.z = z;
            point.normal = out.empty() ? Point<3, float>{} : out.back().normal;
        }
        out.push_back(point);
    }
    out.push_back(out.front());
    return true;
}

// Distances are ranked as squared whole grid steps, so float rounding cannot disturb the order,
// and the stable sort keeps the scan order among equals. With n = 1 the side neighbours (1) come
// before the diagonal ones (2).
void SprtBatch_::neighbourPoints(std::vector<Point<3, float>>& out, const Point<3, float>& p, int n, float step) const
{
    out.clear();
    std::vector<std::pair<int, Point<3, float>>> taken;
    for (int i = -n; i <= n; ++i) {
        for (int j = -n; j <= n; ++j) {
            if (i == 0 && j == 0)
                continue;
            const Point<3, float> q{p.x + float(i) * step, p.y + float(j) * step, 0.0f};
            if (box.x0 <= q.x && q.x <= box.x1 && box.y0 <= q.y && q.y <= box.y1)
                taken.push_back({i * i + j * j, q});
        }
    }
    std::stable_sort(taken.begin(), taken.end(),
                     [](const std::pair<int, Point<3, float>>& a, const std::pair<int, Point<3, float>>& b) {
                         return a.first < b.first;
                     });
    out.reserve(taken.size());
    for (const auto& t : taken)
        out.push_back(t.second);
}

bool SprtBatch_::sampleGrid(std::vector<OutlinePoint>& out, const float rect[4]) const
{
    out.clear();
    const StickParam& param = gf_supportParam();
    const float s = param.space;
    // A spacing of 0 (or a broken one) would make the grid endless.
    if (!(s > 0.0f) || faces == nullptr)
        return false;
    // An inverted rectangle is treated as a point at the origin, which keeps ni and nj small; the
    // base acceptsPoint then rejects every node.
    const bool emptyRect = rect[0] > rect[2] || rect[1] > rect[3];
    const float cx = emptyRect ? 0.0f : (rect[0] + rect[2]) * 0.5f;
    const float cy = emptyRect ? 0.0f : (rect[1] + rect[3]) * 0.5f;
    const float w = emptyRect ? 0.0f : rect[2] - rect[0];
    const float h = emptyRect ? 0.0f : rect[3] - rect[1];
    // Half the extent in steps, rounded, plus one, so that the grid reaches past both borders and
    // acceptsPoint trims it. A width of 10 at a spacing of 3 gives int(3.17) = 3: nodes from -9 to
    // 9 about the centre, of which -3, 0 and 3 lie inside.
    const int ni = int(w / s * 0.5f + 1.5f);
    const int nj = int(h / s * 0.5f + 1.5f);
    const float footprint = param.rebar.size * param.rebar.cone * 0.5f;

    // Every sample of the rectangle looks only at the faces of its own cell, widened as nearFace
    // widens them.
    const Primitive<2, 2, float> window{cx - float(ni) * s, cy - float(nj) * s, cx + float(ni) * s, cy + float(nj) * s};
    const FaceBoxCells cells(faces, faceIds, window, s, 0.05f);
    // Each column of samples is found in its own list (in parallel), the lists joined in order.
    std::vector<std::vector<OutlinePoint>> columns(size_t(2 * ni + 1));
    gf_runSprtItems(
        columns.size(),
        [&](size_t k) {
            const int i = int(k) - ni;
            std::vector<int> near;
            std::vector<Point<3, float>> around;
            for (int j = -nj; j <= nj; ++j) {
                const Point<3, float> c{cx + float(i) * s, cy + float(j) * s, 0.0f};
                const float xy[2] = {c.x, c.y};
                if (!acceptsPoint(xy, rect))
                    continue;
                cells.atPoint(near, c.x, c.y);
                near.erase(
                    std::remove_if(near.begin(), near.end(), [&](int id) { return !nearFace(faces[id], c.x, c.y); }),
                    near.end());
                if (param.outin != 0) {
                    // Every neighbour at the tip's half width must project onto one of the near
                    // faces, or the node is dropped. Neighbours outside the batch's box are not in
                    // the list and so do not count against it.
                    neighbourPoints(around, c, 1, footprint);
                    bool inside = true;
                    Point<3, float> hit;
                    for (const Point<3, float>& q : around) {
                        const bool onFace = std::any_of(near.begin(), near.end(),
                                                        [&](int id) { return faces[id].projectPoint(hit, q); });
                        if (!onFace) {
                            inside = false;
                            break;
                        }
                    }
                    if (!inside)
                        continue;
                }
                OutlinePoint sample;
                bool found = projectOnAny(sample, c, faces, near);
                if (!found) {
                    // A node can narrowly miss every triangle at an edge. The nearest neighbour
                    // that hits lends its height and normal, while x and y stay on the grid.
                    neighbourPoints(around, c, 1, 0.05f);
                    for (const Point<3, float>& q : around) {
                        if (projectOnAny(sample, q, faces, near)) {
                            sample.position.x = c.x;
                            sample.position.y = c.y;
                            found = true;
                            break;
                        }
                    }
                }
                if (found)
                    columns[k].push_back(sample);
            }
        },
        nullptr, 1);
    // Samples run by rising x, and by rising y within a column, on any thread count.
    for (const std::vector<OutlinePoint>& column : columns)
        out.insert(out.end(), column.begin(), column.end());
    return !out.empty();
}
