/*
 * Joins open point chains into closed rings by linking ends that lie close together. joinPass
 * sorts the chain ends, pairs near ones and joins last points to first points, greatest key first;
 * clusterSteps and clusterInBlocks repeat it with growing distances or tile by tile. closeAll
 * finishes the rest through linkNearest, which closes one chain or joins two per call. Rings go to
 * output, which the class does not own. A joined or emitted chain stays in its list as an empty
 * one until removeEmpty takes it out.
 */
#include "geometry/PointClusterer2D.h"

#include "foundation/TextHelpers.h"
#include "geometry/ChainJoinKey.h"
#include "geometry/PointHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <tuple>

using Chain = std::vector<bvk::Point<2, int>>;

int64_t gf_distance2i(const bvk::Point<2, int>& a, const bvk::Point<2, int>& b)
{
    // Each square fits 64 unsigned bits; only their sum can overflow.
    const uint64_t dx = uint64_t(std::llabs(int64_t(a.x) - b.x));
    const uint64_t dy = uint64_t(std::llabs(int64_t(a.y) - b.y));
    const uint64_t sum = dx * dx + dy * dy;
    constexpr uint64_t kMax = uint64_t(std::numeric_limits<int64_t>::max());
    // A wrapped sum is smaller than its addends, and one above the int64 range cannot be returned;
    // both become the maximum, so far points still compare as far.
    if (sum < dx * dx || sum > kMax)
        return int64_t(kMax);
    return int64_t(sum);
}

void gf_unitVector2f(float& x, float& y)
{
    double scale = 1.0;
    if (gf_normalizeScale(scale, double(x) * x + double(y) * y, 1.0) == 2) {
        x = float(x * scale);
        y = float(y * scale);
    }
}

namespace bvk {

namespace {

bool nearEnds(const Chain& c, int64_t limit)
{
    // Measured per axis, so with limit 5 ends that differ by (4, 4) are near. The chain must not
    // be empty.
    return std::llabs(int64_t(c.front().x) - c.back().x) < limit && std::llabs(int64_t(c.front().y) - c.back().y) < limit;
}

double openLength(const Chain& c)
{
    return gf_pathLength2i(c.data(), c.size(), false);
}

void appendChain(Chain& dst, Chain& src, bool reversed)
{
    if (reversed)
        dst.insert(dst.end(), src.rbegin(), src.rend());
    else
        dst.insert(dst.end(), src.begin(), src.end());
    Chain().swap(src);
}

ChainEnd makeEnd(Chain& chain, int32_t kind, int32_t d)
{
    const Point<2, int>& p = kind == 1 ? chain.front() : chain.back();
    ChainEnd e;
    e.chain = &chain;
    // Sort key of the end's cell of size d, which brings near ends together: with d = 50, (120,
    // 260) lies in cell (2, 5) and gets 0x00020005.
    e.bucket = (uint32_t((p.x / d) & 0xFFFF) << 16) ^ uint32_t((p.y / d) & 0xFFFF);
    e.count = int32_t(chain.size());
    e.kind = kind;
    e.x = p.x;
    e.y = p.y;
    return e;
}

Point<2, int> endPoint(const ChainEnd& e)
{
    return {e.x, e.y};
}

// Unit direction along the chain at this end: into the chain at its first point, out of it
// at its last.
void endDirection(float& x, float& y, const ChainEnd& e)
{
    // Needs two points; collectClosed drops shorter chains before joinPass makes its records.
    const Chain& c = *e.chain;
    const Point<2, int>& a = e.kind == 1 ? c[0] : c[c.size() - 2];
    const Point<2, int>& b = e.kind == 1 ? c[1] : c[c.size() - 1];
    x = float(int64_t(b.x) - a.x);
    y = float(int64_t(b.y) - a.y);
    gf_unitVector2f(x, y);
}

// best := first (mode m1) when first is below both second and best, else second (mode m2)
// when second is below best; 0 when best stays.
int lowerBest(int64_t& best, int64_t first, int64_t second, int m1, int m2)
{
    // On equal distances below best the second wins: best 100, first 50 and second 50 return m2.
    if (first < std::min(second, best)) {
        best = first;
        return m1;
    }
    if (second < best) {
        best = second;
        return m2;
    }
    return 0;
}

} // namespace

PointClusterer2D::PointClusterer2D(RingList2D* out) : output(out) {}

PointClusterer2D::~PointClusterer2D()
{
    clear();
    output = nullptr;
    std::vector<ChainEnd>().swap(ends);
    std::vector<ChainEndPair>().swap(pairs);
}

void PointClusterer2D::clear()
{
    // Pairs point into ends and ends into the chains, so both are of use only within the pass that
    // filled them.
    ends.clear();
    pairs.clear();
}

void PointClusterer2D::moveToOutput(Chain& chain)
{
    if (output) {
        output->emplace_back();
        output->back().swap(chain);
    }
    // The chain is empty afterwards in either case; without an output its points are dropped.
    Chain().swap(chain);
}

void PointClusterer2D::collectClosed(RingList2D& chains)
{
    bool changed = false;
    for (Chain& c : chains) {
        if (c.size() < 2) {
            Chain().swap(c);
            // joinDistance is still the one set by an earlier pass, since joinPass calls this
            // before storing its own.
            changed = true;
        } else if (c.size() >= 4 && nearEnds(c, closeDistance) && openLength(c) > double(joinDistance)) {
            moveToOutput(c);
            changed = true;
        }
    }
    if (changed)
        chains.removeEmpty();
}

void PointClusterer2D::refresh(ChainEnd& end) const
{
    const Chain& c = *end.chain;
    if (c.size() >= 4 && nearEnds(c, 5))
        return;
    // The count test must come first: the chain emptied by a join has no front() or back(). The
    // grown chain's first record matches again, while its last point has usually moved and that
    // record keeps its old count.
    if (size_t(end.count) < c.size() && (end.kind == 1 ? c.front() : c.back()) == endPoint(end))
        end.count = int32_t(c.size());
}

// Does one round of joins and returns true when there was one. A join empties a chain, which the
// next pass removes, so loops that repeat until false come to an end. The new last end of a grown
// chain gets its record only in the next pass.
bool PointClusterer2D::joinPass(RingList2D& chains, int32_t d)
{
    clear();
    collectClosed(chains);
    if (chains.size() < 2 || d <= 0)
        return false;

    // ends[2k] and ends[2k + 1] are the first and last point of chain k; the sort works on
    // an order so that a record finds its chain's other record directly.
    ends.reserve(chains.size() * 2);
    for (Chain& c : chains) {
        ends.push_back(makeEnd(c, 1, d));
        ends.push_back(makeEnd(c, 2, d));
    }
    std::vector<uint32_t> order(ends.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = uint32_t(i);
    std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
        const ChainEnd& p = ends[a];
        const ChainEnd& q = ends[b];
        return std::tie(p.bucket, p.x, p.y) < std::tie(q.bucket, q.x, q.y);
    });

    joinDistance = d;
    joinDistance2 = int64_t(d) * d;

    // Groups of consecutive records nearer than d to their predecessor; candidates inside them.
    std::vector<ChainJoinKey> keys;
    size_t groupStart = 0;
    // k runs one past the end to close the last group. A group can stretch beyond d through a row
    // of near neighbours, so its pairs are measured again below.
    for (size_t k = 1; k <= order.size(); ++k) {
        if (k < order.size() && gf_distance2i(endPoint(ends[order[k - 1]]), endPoint(ends[order[k]])) < joinDistance2)
            continue;
        for (size_t i = groupStart; i < k; ++i) {
            for (size_t j = i + 1; j < k; ++j) {
                ChainEnd& a = ends[order[i]];
                ChainEnd& b = ends[order[j]];
                // A last point goes only with a first point, so no chain is turned round here.
                if (a.chain == b.chain || a.kind == b.kind)
                    continue;
                const int64_t dist2 = gf_distance2i(endPoint(a), endPoint(b));
                if (dist2 >= joinDistance2)
                    continue;
                float ax, ay, bx, by;
                endDirection(ax, ay, a);
                endDirection(bx, by, b);
                // Both directions follow the run of their chains, so for unit vectors the product
                // is 1 when the join goes straight on and -1 when it doubles back.
                keys.push_back(ChainJoinKey::make(dist2, ax * bx + ay * by, uint32_t(pairs.size())));
                pairs.push_back({&a, &b});
            }
        }
        groupStart = k;
    }
    std::sort(keys.begin(), keys.end());

    bool joined = false;
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        ChainEndPair& pair = pairs[it->index];
        if (!pair.first->isFresh() || !pair.second->isFresh())
            continue;
        ChainEnd* tail = pair.first->kind == 2 ? pair.first : pair.second;
        ChainEnd* head = tail == pair.first ? pair.second : pair.first;
        appendChain(*tail->chain, *head->chain, false);
        joined = true;
        // Only the records of the two chains can change.
        for (const ChainEnd* e : {tail, head}) {
            // Clearing the lowest bit finds the chain's first record: from 7 it gives 6, and 6 and
            // 7 are refreshed.
            const size_t base = size_t(e - ends.data()) & ~size_t(1);
            refresh(ends[base]);
            refresh(ends[base + 1]);
        }
    }
    return joined;
}

void PointClusterer2D::clusterSteps(RingList2D& chains, int32_t step, int32_t count)
{
    closeDistance = step;
    // Short gaps are used up before wider ones: step 10 and count 3 join below 10, then 20, then
    // 30, each until nothing joins.
    for (int32_t k = 1; k <= count; ++k)
        while (joinPass(chains, int32_t(int64_t(k) * step)))
            ;
}

bool PointClusterer2D::linkNearest(RingList2D& chains, bool allowReverse)
{
    collectClosed(chains);
    if (chains.size() < 2)
        return false;

    struct Link {
        Chain* a;
        Chain* b;
        int mode;
    };
    std::vector<double> lengths;
    lengths.reserve(chains.size());
    for (const Chain& c : chains)
        lengths.push_back(openLength(c));

    std::map<int64_t, Link> links;
    size_t i = 0;
    for (auto ia = chains.begin(); ia != chains.end(); ++ia, ++i) {
        Chain& a = *ia;
        if (lengths[i] < 100.0) {
            Chain().swap(a);
            lengths[i] = 0.0;
            continue;
        }
        // The chain's own closing gap is the one to beat: at 30 (900), a neighbour 20 away (400)
        // is joined first, one 40 away is not.
        int64_t best = gf_distance2i(a.front(), a.back());
        Link link{&a, nullptr, 0};
        size_t j = i + 1;
        for (auto ib = std::next(ia); ib != chains.end(); ++ib, ++j) {
            Chain& b = *ib;
            if (lengths[j] < 100.0) {
                // Emptied but not removed, because lengths matches the list by position.
                Chain().swap(b);
                lengths[j] = 0.0;
                continue;
            }
            int mode = lowerBest(best, gf_distance2i(a.back(), b.front()), gf_distance2i(a.front(), b.back()), 2, 1);
            if (allowReverse) {
                // best already holds the forward gap, so a reversed join must be strictly shorter
                // to replace it.
                const int m = lowerBest(best, gf_distance2i(a.back(), b.back()), gf_distance2i(a.front(), b.front()), 4, 3);
                mode = m != 0 ? m : mode;
            }
            if (mode != 0) {
                link.b = &b;
                link.mode = mode;
            }
        }
        // Ordered by squared gap, so begin() is the smallest; of equal gaps the later chain
        // replaces the earlier.
        links[best] = link;
    }
    if (links.empty())
        return false;

    const Link& link = links.begin()->second;
    Chain& a = *link.a;
    switch (link.mode) {
    case 0:
        a.push_back(a.front());
        moveToOutput(a);
        chains.removeEmpty();
        break;
    case 1:
        appendChain(*link.b, a, false);
        break;
    case 2:
        appendChain(a, *link.b, false);
        break;
    case 3:
        // Joined across the gap that was measured, between the two first points: reversed A
        // then B. Appending reversed A to B would bridge the two last points instead.
        std::reverse(a.begin(), a.end());
        appendChain(a, *link.b, false);
        break;
    default:
        appendChain(a, *link.b, true);
        break;
    }
    return true;
}

void PointClusterer2D::closeAll(RingList2D& chains, bool allowReverse)
{
    closeDistance = 50;
    // A true result emits a chain or merges two, so the loop ends.
    while (linkNearest(chains, allowReverse))
        ;
    // A single chain can be left, which linkNearest does not take on; what gf_closePointRing
    // refuses is dropped with the list.
    for (Chain& c : chains)
        if (c.size() >= 3 && gf_closePointRing(c))
            moveToOutput(c);
    chains.clear();
}

void PointClusterer2D::clusterInBlocks(RingList2D& chains, int32_t d, int32_t block,
                                       const Primitive<2, 2, int>& platform)
{
    if (chains.size() < 2)
        return;
    std::vector<Point<2, int>> endPoints;
    for (const Chain& c : chains) {
        if (c.empty())
            continue;
        endPoints.push_back(c.front());
        endPoints.push_back(c.back());
    }
    // Only tiles that hold a chain end at the start can ever receive one: joins only ever
    // leave ends that were ends before.
    std::vector<Primitive<2, 2, int>> tiles;
    gf_occupiedBlocks2i(tiles, platform, block, endPoints);

    for (const Primitive<2, 2, int>& tile : tiles) {
        auto inTile = [&tile](const Point<2, int>& p) {
            return p.x >= tile.x0 && p.x <= tile.x1 && p.y >= tile.y0 && p.y <= tile.y1;
        };
        RingList2D local;
        for (auto it = chains.begin(); it != chains.end();) {
            // Taken before the splice, which moves the node into local and would lead the walk
            // there.
            const auto next = std::next(it);
            if (!it->empty() && (inTile(it->front()) || inTile(it->back())))
                local.splice(local.end(), chains, it);
            it = next;
        }
        chains.removeEmpty();
        if (local.empty())
            continue;
        closeDistance = d;
        while (joinPass(local, d))
            ;
        while (joinPass(local, int32_t(std::min<int64_t>(int64_t(d) * 2, INT32_MAX))))
            ;
        local.removeEmpty();
        // Back in the list, so that a later tile can pick them up by their other end.
        chains.splice(chains.end(), local);
    }
}

} // namespace bvk
