/*
 * Joins, thins and tiles chains of integer points. Centre-line pieces drawn from flagged
 * triangles, or float rings scaled by 1000, go through a PointClusterer2D that works on one list
 * and is given another as its output. When rings are merged, the two lists trade roles: spikes cut
 * from one are pushed as small rings into the other, and both are spliced together before scaling
 * back. Coordinates are widened before they are subtracted or summed, since the result may not fit
 * int32.
 */
#include "geometry/RingList2D.h"

#include "geometry/PointClusterer2D.h"
#include "geometry/Polyline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

using Chain = std::vector<bvk::Point<2, int>>;

bool gf_closePointRing(Chain& points)
{
    if (points.size() < 3)
        return false;
    const bvk::Point<2, int> first = points.front();
    bvk::Point<2, int>& last = points.back();
    // Both axes must be under 5: with first (0, 0), a last point (4, -4) is overwritten, while (5,
    // 0) stays and (0, 0) is appended after it.
    if (std::llabs(int64_t(last.x) - first.x) < 5 && std::llabs(int64_t(last.y) - first.y) < 5)
        last = first;
    else
        points.push_back(first);
    return true;
}

void gf_reducePoints2i(Chain& points, int tolerance, int64_t minDistance2)
{
    bvk::Polyline<2, int> line;
    line.points.swap(points);
    line.reducePoints(tolerance, minDistance2);
    points.swap(line.points);
}

void gf_occupiedBlocks2i(std::vector<bvk::Primitive<2, 2, int>>& out, const bvk::Primitive<2, 2, int>& box,
                         int32_t block, const Chain& points)
{
    out.clear();
    if (block <= 0)
        return;
    int64_t x0 = -100, y0 = -100, x1 = 100, y1 = 100;
    if (!box.isEmpty()) {
        x0 = int64_t(box.x0) - 100;
        y0 = int64_t(box.y0) - 100;
        x1 = int64_t(box.x1) + 100;
        y1 = int64_t(box.y1) + 100;
    }
    // The longer side sets k for both axes, and the + 1 covers the remainder of the division. An
    // empty box with block 50 has side 200, so k = 5 and tile indices run from 0 to 4.
    const int64_t k = std::max(x1 - x0, y1 - y0) / block + 1;
    // Bounds are inclusive: a point on a tile border lies in both tiles.
    auto cells = [block, k](int64_t t, int64_t cell[2]) {
        if (t < 0)
            return 0;
        int n = 0;
        const int64_t c = t / block;
        if (c < k)
            cell[n++] = c;
        // With block 50, t = 100 gives tiles 2 and 1. At t = k * block only the earlier tile is
        // left, because c itself is past the grid.
        if (t % block == 0 && c > 0 && c - 1 < k)
            cell[n++] = c - 1;
        return n;
    };
    // The set keeps a tile once however many points fall in it, and its pair order, column then
    // row, is the output order.
    std::set<std::pair<int64_t, int64_t>> used;
    for (const bvk::Point<2, int>& p : points) {
        int64_t cols[2], rows[2];
        const int nc = cells(p.x - x0, cols), nr = cells(p.y - y0, rows);
        for (int i = 0; i < nc; ++i)
            for (int j = 0; j < nr; ++j)
                used.insert({cols[i], rows[j]});
    }
    auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    for (const auto& [col, row] : used) {
        const int64_t tx = x0 + col * block, ty = y0 + row * block;
        out.emplace_back(clamp32(tx), clamp32(ty), clamp32(tx + block), clamp32(ty + block));
    }
}

namespace bvk {

namespace {

Point<2, int> midpoint(const Point<2, int>& a, const Point<2, int>& b)
{
    return {int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2)};
}

bool bothAxesShorter(const Point<2, int>& a, const Point<2, int>& b, int64_t limit)
{
    return std::llabs(int64_t(a.x) - b.x) < limit && std::llabs(int64_t(a.y) - b.y) < limit;
}

int32_t toUm(float mm)
{
    // Truncated, so 1.2345 becomes 1234. The clamp must precede the cast, as converting an
    // out-of-range float to int32 is undefined.
    const float v = std::trunc(mm * 1000.0f);
    return int32_t(std::clamp(v, -float(Primitive<2, 2, int>::kLimit), float(Primitive<2, 2, int>::kLimit)));
}

// Cosine of the angle at p between its neighbours; 0 when a neighbour coincides with p.
double cornerCosine(const Point<2, int>& prev, const Point<2, int>& p, const Point<2, int>& next)
{
    // Both vectors run from a neighbour to p, so a needle tip gives a value near 1 and a straight
    // run gives -1.
    const double ux = double(p.x) - prev.x, uy = double(p.y) - prev.y;
    const double vx = double(p.x) - next.x, vy = double(p.y) - next.y;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    if (lu < 1e-6 || lv < 1e-6)
        return 0.0;
    return (ux * vx + uy * vy) / (lu * lv);
}

// First spike at or after index from, or -1.
int findSpike(const Chain& c, size_t from)
{
    static const double kLimit = std::cos(0.3490658504);
    const size_t n = c.size();
    // Neighbours wrap around. In a closed chain the first and last points coincide, so both score
    // 0 and the joint is not reported; the ends of an open chain are judged as if joined.
    for (size_t i = from; i < n; ++i)
        if (cornerCosine(c[(i + n - 1) % n], c[i], c[(i + 1) % n]) > kLimit)
            return int(i);
    return -1;
}

} // namespace

void RingList2D::removeEmpty()
{
    remove_if([](const Chain& c) { return c.empty(); });
}

void RingList2D::centreLinesFromTriangles(RingList2D& output, const std::vector<Primitive<3, 3, int>>& triangles, int a)
{
    clear();
    for (const Primitive<3, 3, int>& t : triangles) {
        const Point<2, int> p[3] = {{t.v[0][0], t.v[0][1]}, {t.v[1][0], t.v[1][1]}, {t.v[2][0], t.v[2][1]}};
        if (bothAxesShorter(p[0], p[1], a) || bothAxesShorter(p[1], p[2], a) || bothAxesShorter(p[0], p[2], a))
            continue;
        float ux = float(int64_t(p[1].x) - p[0].x), uy = float(int64_t(p[1].y) - p[0].y);
        float vx = float(int64_t(p[2].x) - p[0].x), vy = float(int64_t(p[2].y) - p[0].y);
        gf_unitVector2f(ux, uy);
        gf_unitVector2f(vx, vy);
        if (std::fabs(ux * vx + uy * vy) > 0.9961947f)
            continue;

        // Midpoints of the edges opposite each corner.
        const Point<2, int> mid[3] = {midpoint(p[1], p[2]), midpoint(p[0], p[2]), midpoint(p[0], p[1])};
        const bool marked[3] = {t.v[0][2] > 0, t.v[1][2] > 0, t.v[2][2] > 0};
        const int count = int(marked[0]) + int(marked[1]) + int(marked[2]);
        // One flag gives a line from that corner to the middle of its opposite edge, two a line
        // between the flagged edges' middles, three an arm from the centroid to each middle.
        // Without flags nothing is added.
        if (count == 1) {
            const int i = marked[0] ? 0 : (marked[1] ? 1 : 2);
            push_back({p[i], mid[i]});
        } else if (count == 2) {
            const int first = marked[0] ? 0 : 1;
            const int second = marked[2] ? 2 : 1;
            push_back({mid[first], mid[second]});
        } else if (count == 3) {
            // The factor is just under a third and the result is truncated: corners (0, 0), (300,
            // 0), (0, 300) give (99, 99).
            const Point<2, int> c(
                int32_t(std::trunc(float(int64_t(p[0].x) + p[1].x + p[2].x) * 0.333333f)),
                int32_t(std::trunc(float(int64_t(p[0].y) + p[1].y + p[2].y) * 0.333333f)));
            for (int i = 0; i < 3; ++i)
                push_back({c, mid[i]});
        }
    }
    if (size() >= 2) {
        PointClusterer2D clusterer(&output);
        clusterer.clusterSteps(*this, a, 2);
    }
}

void RingList2D::mergeClusters(FloatRings& rings)
{
    if (rings.size() < 2)
        return;
    RingList2D work, out;
    for (const auto& ring : rings) {
        work.emplace_back();
        work.back().reserve(ring.size());
        for (const Point<2, float>& p : ring)
            work.back().emplace_back(toUm(p.x), toUm(p.y));
    }
    PointClusterer2D clusterer(&out);
    clusterer.closeDistance = 100;
    // Short gaps are tried before long ones: each distance is repeated until joinPass returns
    // false, then raised by 100.
    for (int32_t d = 100; d <= 1000; d += 100)
        while (clusterer.joinPass(work, d))
            ;
    // Spikes are cut before closeAll and once more from its results. The second cut puts its spike
    // rings into work, so the splice must come after it to bring them into out.
    out.cutSpikes(work, 3);
    clusterer.closeAll(work, true);
    work.cutSpikes(out, 1);
    out.splice(out.end(), work);

    rings.clear();
    for (const Chain& c : out) {
        rings.emplace_back();
        rings.back().reserve(c.size());
        for (const Point<2, int>& p : c)
            rings.back().emplace_back(float(p.x) * 0.001f, float(p.y) * 0.001f);
    }
}

void RingList2D::cutSpikes(RingList2D& source, int passes)
{
    for (int pass = 0; pass < passes; ++pass) {
        for (Chain& c : source) {
            size_t from = 0;
            // Chains of four points or fewer are left alone, so the loop ends: a chain of 7 loses
            // at most 3 points per pass.
            while (c.size() >= 5) {
                const int i = findSpike(c, from);
                if (i < 0)
                    break;
                const size_t n = c.size(), k = size_t(i);
                Chain ring = {c[(k + n - 1) % n], c[k], c[(k + 1) % n]};
                gf_closePointRing(ring);
                push_back(std::move(ring));
                c.erase(c.begin() + i);
                // Only the two neighbours of the removed point change, cyclically.
                from = (k == 0 || k + 1 == n) ? 0 : k - 1;
            }
        }
        for (Chain& c : source) {
            if (c.size() < 3) {
                // The swap frees the storage and leaves an empty chain, which removeEmpty erases
                // once the loop is over.
                Chain().swap(c);
                continue;
            }
            gf_reducePoints2i(c, 3, 40);
        }
        source.removeEmpty();
    }
}

} // namespace bvk
