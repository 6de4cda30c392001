/*
 * Measures, simplifies and offsets integer paths. The sign of the area tells outer loops from
 * holes, and the squared distance to a line drives both simplifiers: one removes the least
 * significant vertex again and again, the other splits the path at its farthest point. The scan
 * outline function chains the pieces: it insets the outer loop, subtracts the grown holes, then
 * simplifies each loop left over.
 */
#include "external/ClipPathHelpers.h"

#include "external/ClipClipper.h"
#include "external/ClipConvert.h"
#include "external/ClipOffsets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace {

// Squared distance of p from the line through a and b (from a when a == b).
double lineDistance2(const bvk::Point64& p, const bvk::Point64& a, const bvk::Point64& b)
{
    double dx = double(b.x - a.x), dy = double(b.y - a.y);
    double px = double(p.x - a.x), py = double(p.y - a.y);
    double len2 = dx * dx + dy * dy;
    if (len2 == 0.0)
        return px * px + py * py;
    // The cross product is the base length times the distance, so no square root is needed: a
    // (0,0), b (10,0), p (5,3) gives c = 30 and 900 / 100 = 9.
    double c = dx * py - dy * px;
    return c * c / len2;
}

} // namespace

double gf_clipPathArea(const bvk::Path64& path)
{
    if (path.size() < 3)
        return 0.0;
    double sum = 0.0;
    // Starting from the last point brings in the closing edge, so the path need not repeat its
    // first point.
    const bvk::Point64* prev = &path.back();
    for (const bvk::Point64& p : path) {
        sum += (double(prev->y) + double(p.y)) * (double(prev->x) - double(p.x));
        prev = &p;
    }
    return sum * 0.5;
}

double gf_clipPathLength(const bvk::Path64& path)
{
    double length = 0.0;
    for (size_t i = 1; i < path.size(); ++i)
        length += std::hypot(double(path[i].x - path[i - 1].x), double(path[i].y - path[i - 1].y));
    return length;
}

void gf_clipCcwPath(bvk::Path64& path)
{
    if (gf_clipPathArea(path) < 0)
        std::reverse(path.begin(), path.end());
}

void gf_clipSimplifyPath(bvk::Path64& path, double epsilon, bool closed)
{
    const size_t n = path.size();
    const size_t minPoints = closed ? 3 : 2;
    if (n < minPoints)
        return;
    const double eps2 = epsilon * epsilon;
    constexpr size_t kOut = SIZE_MAX;
    // Links to the surviving neighbours. They form a ring even for an open path, but fixed() keeps
    // its ends out of the heap, so the wrap-around is never measured.
    std::vector<size_t> prev(n), next(n);
    std::vector<bool> removed(n, false);
    for (size_t i = 0; i < n; ++i) {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    auto fixed = [&](size_t i) { return !closed && (i == 0 || i == n - 1); };
    // The points that could go, as a binary heap with one entry a point, its place kept in at:
    // the smallest distance first, the lower index on ties. Updating an entry in place keeps the
    // heap as small as the path, where stale entries would let it grow with every removal.
    std::vector<double> dist(n, 0.0);
    std::vector<size_t> heap, at(n, kOut);
    heap.reserve(n);
    auto before = [&](size_t a, size_t b) { return dist[a] < dist[b] || (dist[a] == dist[b] && a < b); };
    auto place = [&](size_t k, size_t i) {
        heap[k] = i;
        at[i] = k;
    };
    auto up = [&](size_t k) {
        const size_t i = heap[k];
        while (k > 0 && before(i, heap[(k - 1) / 2])) {
            place(k, heap[(k - 1) / 2]);
            k = (k - 1) / 2;
        }
        place(k, i);
    };
    auto down = [&](size_t k) {
        const size_t i = heap[k];
        for (;;) {
            size_t c = 2 * k + 1;
            if (c >= heap.size())
                break;
            if (c + 1 < heap.size() && before(heap[c + 1], heap[c]))
                ++c;
            if (!before(heap[c], i))
                break;
            place(k, heap[c]);
            k = c;
        }
        place(k, i);
    };
    auto drop = [&](size_t i) {
        const size_t k = at[i];
        at[i] = kOut;
        const size_t last = heap.back();
        heap.pop_back();
        if (last == i)
            return;
        // The last entry fills the gap. It may come from another branch of the heap and so belong
        // higher or lower; up can move it, hence down starts from its current place.
        place(k, last);
        up(k);
        down(at[last]);
    };
    auto update = [&](size_t i) {
        if (fixed(i))
            return;
        const double d = lineDistance2(path[i], path[prev[i]], path[next[i]]);
        // A vertex at exactly epsilon stays, so an epsilon of 0 removes nothing.
        if (!(d < eps2)) {
            if (at[i] != kOut)
                drop(i);
            return;
        }
        dist[i] = d;
        if (at[i] == kOut) {
            heap.push_back(i);
            up(heap.size() - 1);
        } else {
            up(at[i]);
            down(at[i]);
        }
    };
    for (size_t i = 0; i < n; ++i)
        update(i);
    size_t remaining = n;
    while (!heap.empty()) {
        const size_t i = heap.front();
        // A closed triangle with a removable corner is emptied rather than cut to a line: (0,0),
        // (100,0), (50,3) with epsilon 5 has an apex with 9 < 25, so the whole path goes.
        if (remaining <= minPoints) {
            if (closed)
                remaining = 0; // a sliver: nothing of it stands out by epsilon
            break;
        }
        drop(i);
        removed[i] = true;
        --remaining;
        next[prev[i]] = next[i];
        prev[next[i]] = prev[i];
        // Only the two neighbours now lie against a different line; their distances can grow or
        // shrink, so either may enter, move in or leave the heap.
        update(prev[i]);
        update(next[i]);
    }
    if (remaining == 0) {
        path.clear();
        return;
    }
    bvk::Path64 kept;
    kept.reserve(remaining);
    for (size_t i = 0; i < n; ++i)
        if (!removed[i])
            kept.push_back(path[i]);
    path.swap(kept);
}

void gf_clipRdpPath(bvk::Path64& path, double epsilon)
{
    const size_t n = path.size();
    if (n < 3)
        return;
    const double eps2 = epsilon * epsilon;
    std::vector<bool> keep(n, false);
    keep[0] = keep[n - 1] = true;
    // An explicit stack of index ranges replaces recursion, so a long path cannot exhaust the call
    // stack.
    std::vector<std::pair<size_t, size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        auto [first, last] = stack.back();
        stack.pop_back();
        double maxD = -1.0;
        size_t maxI = first;
        for (size_t i = first + 1; i < last; ++i) {
            double d = lineDistance2(path[i], path[first], path[last]);
            if (d > maxD) {
                maxD = d;
                maxI = i;
            }
        }
        // Drops all points between first and last when the farthest is nearer than epsilon: (0,0),
        // (50,2), (100,0) with epsilon 3 gives 4 < 9, and the middle point goes.
        if (maxI == first || maxD < eps2)
            continue;
        keep[maxI] = true;
        stack.emplace_back(first, maxI);
        stack.emplace_back(maxI, last);
    }
    size_t k = 0;
    for (size_t i = 0; i < n; ++i)
        if (keep[i])
            path[k++] = path[i];
    path.resize(k);
}

int gf_clipPtInPath(const bvk::Point64& point, const bvk::Path64& path)
{
    if (path.size() < 3)
        return 0;
    // The whole path is converted on each call, which adds up when many points are tested against
    // one path.
    return ClipperLib::PointInPolygon(ClipperLib::IntPoint(point.x, point.y), bvk::gf_toClipperPath(path));
}

int gf_clipCompensationOffset(bvk::Paths64& out, const std::pair<bvk::Path64, bvk::Paths64>& polygon,
                              const bvk::ClipOffsetParam& param, const std::pair<double, double>& tolerance)
{
    out.clear();
    if (polygon.first.size() < 3)
        return 0;
    const double miter = param[2];
    bvk::Paths64 outer;
    bvk::ClipOffsets outerOffset(miter, 0.0);
    outerOffset.addPath(polygon.first);
    // A positive param[0] shrinks the outer loop, hence the minus sign. With param[0] = 50 and
    // param[1] = 30, a 1000 square becomes 900 wide and a 200 square hole in it 260.
    if (!outerOffset.execute(outer, -double(param[0])))
        return 0;
    if (outer.empty())
        return -1;

    bvk::Paths64 loops = outer;
    if (!polygon.second.empty()) {
        bvk::ClipClipper clipper;
        clipper.addSubjects(outer);
        for (const bvk::Path64& hole : polygon.second) {
            bvk::Paths64 grown;
            bvk::ClipOffsets holeOffset(miter, 0.0);
            holeOffset.addPath(hole);
            if (!holeOffset.execute(grown, double(param[1])))
                return 0;
            clipper.addClips(grown);
        }
        // Subtracting, rather than listing the grown holes beside the outer loops, merges holes
        // that now overlap and cuts open the rim where a hole has grown past it.
        if (!clipper.execDifference(loops))
            return 0;
        if (loops.empty())
            return -1;
    }

    out.reserve(loops.size());
    for (bvk::Path64& loop : loops) {
        double epsilon = gf_clipPathArea(loop) > 0 ? tolerance.first : tolerance.second;
        if (epsilon >= 1.0)
            gf_clipRdpPath(loop, epsilon);
        // A loop simplified to two points still passes and becomes a line there and back.
        if (loop.size() < 2)
            continue;
        loop.push_back(loop.front());
        out.push_back(std::move(loop));
    }
    return 1;
}
