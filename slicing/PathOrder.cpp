/*
 * Puts planned contours and hatch groups into scan order and spreads them over laser slots.
 * orderGroups passes the planner's lists to nearest-next ordering, whole or block by block over
 * the platform, after turning paths to a common direction where that applies; shared templates do
 * this for both path types by moving list nodes. balanceSlots writes a slot into every tag and
 * regroups the lists under the new tags, drawing slots from one process-wide table guarded by a
 * mutex. That table has to be reset before a run, or weights from earlier planning still count.
 * gf_orientSkinVectors stands apart and only swaps the ends of vectors.
 */
#include "slicing/PathOrder.h"

#include "params/ProcessParam.h"
#include "slicing/ScanOrder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace bvk {

namespace {

// Distances and weights from here on never win.
constexpr int64_t kNever = (int64_t(1) << 40) - 1;
// Compared with n * n, so a grid of 1000 blocks per side is accepted and one of 1001 is refused.
constexpr int64_t kMaxBlocks = 1000000;

// Squared distance, to be compared only with other squares: offsets of 3 and 4 give 25. The
// coordinates are widened before subtracting because their difference may not fit 32 bits.
int64_t distance2(const Point<2, int>& a, const Point<2, int>& b)
{
    const int64_t dx = int64_t(b.x) - a.x;
    const int64_t dy = int64_t(b.y) - a.y;
    return dx * dx + dy * dy;
}

// These overloads let the templates below treat both path types alike. firstPoint and lastPoint
// read front() and back(), so hasPoints has to be checked first.
bool hasPoints(const PlannedContour& c) { return !c.points.empty(); }
bool hasPoints(const HatchGroup& g) { return !g.segments.empty(); }
Point<2, int> firstPoint(const PlannedContour& c) { return c.points.front(); }
Point<2, int> lastPoint(const PlannedContour& c) { return c.points.back(); }
Point<2, int> firstPoint(const HatchGroup& g) { return {g.segments.front().x0, g.segments.front().y0}; }
Point<2, int> lastPoint(const HatchGroup& g) { return {g.segments.back().x1, g.segments.back().y1}; }

template <class T>
Primitive<2, 2, int> boxOfAll(const std::list<T>& list)
{
    Primitive<2, 2, int> box;
    for (const T& entry : list)
        if (!entry.box.isEmpty()) {
            box.extend(entry.box.x0, entry.box.y0);
            box.extend(entry.box.x1, entry.box.y1);
        }
    return box;
}

// Quadratic search that moves nodes instead of copying entries. With a tie the earlier entry wins,
// because only a strictly smaller distance replaces the best one.
template <class T>
void greedyOrder(std::list<T>& list)
{
    if (list.empty())
        return;
    const Primitive<2, 2, int> all = boxOfAll(list);
    Point<2, int> position(all.x0, all.y0);
    std::list<T> out;
    while (!list.empty()) {
        auto best = list.begin();
        int64_t bestDistance = kNever;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (!hasPoints(*it))
                continue;
            const int64_t d = distance2(firstPoint(*it), position);
            if (d < bestDistance) {
                bestDistance = d;
                best = it;
            }
        }
        // When no entry won the search, best is still the head of the list. Pathless entries
        // therefore collect at the tail once the others are placed, and they leave the position
        // unchanged.
        if (hasPoints(*best))
            position = lastPoint(*best);
        out.splice(out.end(), list, best);
    }
    list.swap(out);
}

template <class T>
void blockOrder(std::list<T>& list, const std::function<void(std::list<T>&)>& order, int block,
                const PathOrderOptions& options)
{
    const Primitive<2, 2, int> all = boxOfAll(list);
    const int64_t width = all.isEmpty() ? 0 : int64_t(all.x1) - all.x0;
    const int64_t height = all.isEmpty() ? 0 : int64_t(all.y1) - all.y0;
    std::vector<Primitive<2, 2, int>> blocks;
    // An empty list has width and height 0 and also ends here for a positive block. With 16 blocks
    // at least 48 entries are needed, otherwise the whole list goes through order once.
    if (std::min(width, height) < block || !gf_platformBlocks(blocks, block, true, options) ||
        list.size() < 3 * blocks.size()) {
        order(list);
        return;
    }
    std::list<T> result;
    for (const Primitive<2, 2, int>& b : blocks) {
        std::list<T> inside;
        for (auto it = list.begin(); it != list.end();) {
            const int64_t cx = (int64_t(it->box.x0) + it->box.x1) / 2;
            const int64_t cy = (int64_t(it->box.y0) + it->box.y1) / 2;
            // Taken before the splice, since afterwards the iterator belongs to the other list and
            // would walk on there.
            auto next = std::next(it);
            // Block borders are inclusive, so a centre on a shared edge matches two blocks. The
            // one earlier in sweep order gets the entry, as it has then left the list.
            if (!it->box.isEmpty() && cx >= b.x0 && cx <= b.x1 && cy >= b.y0 && cy <= b.y1)
                inside.splice(inside.end(), list, it);
            it = next;
        }
        if (inside.empty())
            continue;
        order(inside);
        for (auto it = inside.begin(); it != inside.end();) {
            auto next = std::next(it);
            if (hasPoints(*it))
                result.splice(result.end(), inside, it);
            it = next;
        }
    }
    // What remains had its centre in no block or an empty box. Entries with points follow in their
    // old order; the others stay behind and are destroyed with result after the swap.
    for (auto it = list.begin(); it != list.end();) {
        auto next = std::next(it);
        if (hasPoints(*it))
            result.splice(result.end(), list, it);
        it = next;
    }
    list.swap(result);
}

// Cut to a whole number: offsets 3 and 4 give 5, offsets 1 and 1 give 1. Sums of many short
// segments therefore come out slightly low.
int64_t segmentLength(const Primitive<2, 2, int>& s)
{
    const double dx = double(s.x1) - s.x0;
    const double dy = double(s.y1) - s.y0;
    return int64_t(std::sqrt(dx * dx + dy * dy));
}

Point<2, int> midpoint(const Primitive<2, 2, int>& s)
{
    return {int32_t((int64_t(s.x0) + s.x1) / 2), int32_t((int64_t(s.y0) + s.y1) / 2)};
}

// The plan whose mask settings govern a region's contours (regions 2 and 5 the normal plan).
const ScanPlan* planOfRegion(const ProcessParam& params, int region)
{
    switch (region) {
    case 0:
        return &params.init;
    case 1:
        return &params.sprt;
    case 2:
    case 5:
        return &params.nrml;
    case 3:
        return &params.upsk;
    case 4:
        return &params.dwsk;
    // Without a plan there is no mask setting to respect, so orderGroups orders such contours like
    // unmasked ones.
    default:
        return nullptr;
    }
}

// Both weights and slotCount may be touched only while the mutex is held, because planners on
// several threads reach the same instance.
struct SlotTable {
    std::mutex mutex;
    std::map<int, std::map<uint8_t, int64_t>> weights; // layer -> slot key -> weight
    uint8_t slotCount = 1;
};

SlotTable& slotTable()
{
    static SlotTable table;
    return table;
}

} // namespace

void gf_greedyOrder(std::list<PlannedContour>& list) { greedyOrder(list); }
void gf_greedyOrder(std::list<HatchGroup>& list) { greedyOrder(list); }

void gf_blockOrder(std::list<PlannedContour>& list, const std::function<void(std::list<PlannedContour>&)>& order,
                   int block, const PathOrderOptions& options)
{
    blockOrder(list, order, block, options);
}

void gf_blockOrder(std::list<HatchGroup>& list, const std::function<void(std::list<HatchGroup>&)>& order, int block,
                   const PathOrderOptions& options)
{
    blockOrder(list, order, block, options);
}

// The grid is square, sized by the longer platform side. A platform of 0..1000 by 0..400 with
// block 500 starts at (-100, -100), has side 1200 and n = 1200 / 500 + 1 = 3, which gives nine
// blocks reaching 1400 in both directions.
bool gf_platformBlocks(std::vector<Primitive<2, 2, int>>& out, int block, bool sorted,
                       const PathOrderOptions& options)
{
    out.clear();
    const Primitive<2, 2, int>& platform = options.platform;
    if (block <= 0 || platform.isEmpty())
        return false;
    const int64_t x0 = int64_t(platform.x0) - 100, y0 = int64_t(platform.y0) - 100;
    const int64_t side = std::max(int64_t(platform.x1) + 100 - x0, int64_t(platform.y1) + 100 - y0);
    const int64_t n = side / block + 1;
    // Every block must also stay inside the coordinate range.
    if (n * n > kMaxBlocks || x0 + n * block > INT32_MAX || y0 + n * block > INT32_MAX)
        return false;
    out.reserve(size_t(n * n));
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < n; ++j) {
            Primitive<2, 2, int> b;
            b.x0 = int32_t(x0 + i * block);
            b.y0 = int32_t(y0 + j * block);
            b.x1 = int32_t(x0 + (i + 1) * block);
            b.y1 = int32_t(y0 + (j + 1) * block);
            out.push_back(b);
        }
    if (sorted) {
        std::vector<int32_t> ranks;
        gf_boxSweepRanks(ranks, out, options.sweep);
        std::vector<size_t> idx(out.size());
        for (size_t k = 0; k < idx.size(); ++k)
            idx[k] = k;
        // Indices are sorted rather than boxes because ranks refers to the original positions in
        // out. Being stable, the sort keeps the column order among equal ranks.
        std::stable_sort(idx.begin(), idx.end(), [&ranks](size_t a, size_t b) { return ranks[a] < ranks[b]; });
        std::vector<Primitive<2, 2, int>> ordered;
        ordered.reserve(out.size());
        for (size_t k : idx)
            ordered.push_back(out[k]);
        out.swap(ordered);
    }
    return true;
}

void gf_orderContours(std::list<PlannedContour>& list, int block, const PathOrderOptions& options)
{
    if (block <= 0) {
        gf_greedyOrder(list);
        return;
    }
    // In block mode every contour starts at its end with the smaller x, or the smaller y when x is
    // equal. Nearest-next ordering never turns a path itself, so this has to come first. A contour
    // whose first and last points coincide is left as it is.
    for (PlannedContour& c : list) {
        if (c.points.empty())
            continue;
        const Point<2, int>& a = c.points.front();
        const Point<2, int>& b = c.points.back();
        if (a.x > b.x || (a.x == b.x && a.y > b.y))
            std::reverse(c.points.begin(), c.points.end());
    }
    gf_blockOrder(list, [](std::list<PlannedContour>& sub) { gf_greedyOrder(sub); }, block, options);
}

void gf_orderHatchGroups(std::list<HatchGroup>& list, int block, int minLength, const PathOrderOptions& options)
{
    for (HatchGroup& group : list) {
        if (group.segments.empty())
            continue;
        const Point<2, int> f = midpoint(group.segments.front());
        const Point<2, int> l = midpoint(group.segments.back());
        if (gf_sweepLess(f, l, options.sweep))
            continue;
        // Both the sequence and each segment are turned, so the group is the same path run
        // backwards: (0,0)-(10,0), (10,5)-(0,5) becomes (0,5)-(10,5), (10,0)-(0,0). Doing only one
        // of the two would lengthen the jumps between segments.
        std::reverse(group.segments.begin(), group.segments.end());
        for (Primitive<2, 2, int>& s : group.segments) {
            std::swap(s.x0, s.x1);
            std::swap(s.y0, s.y1);
        }
    }
    if (block > 0) {
        gf_blockOrder(list, [](std::list<HatchGroup>& sub) { gf_greedyOrder(sub); }, block, options);
        return;
    }
    if (!(options.scanSort & 4)) {
        gf_greedyOrder(list);
        return;
    }
    // With this sort bit set, groups whose summed length is below minLength are split off and put
    // in nearest-next order, while the rest follow the sweep. A group of exactly minLength stays
    // with the rest, and a limit of 1 or less splits off nothing.
    std::list<HatchGroup> shortGroups;
    if (minLength > 1)
        for (auto it = list.begin(); it != list.end();) {
            auto next = std::next(it);
            int64_t length = 0;
            for (const Primitive<2, 2, int>& s : it->segments)
                length += segmentLength(s);
            if (length < minLength)
                shortGroups.splice(shortGroups.end(), list, it);
            it = next;
        }
    gf_greedyOrder(shortGroups);
    // Must precede the collection of boxes: ranks[k] is matched to the k-th group of the list, so
    // the list may not change between here and the loop that moves the groups out.
    list.remove_if([](const HatchGroup& g) { return g.segments.empty(); });
    std::vector<Primitive<2, 2, int>> boxes;
    for (const HatchGroup& g : list)
        boxes.push_back(g.box);
    std::vector<int32_t> ranks;
    gf_boxSweepRanks(ranks, boxes, options.sweep);
    std::vector<std::pair<int32_t, HatchGroup>> sorted;
    sorted.reserve(ranks.size());
    size_t k = 0;
    for (HatchGroup& g : list)
        sorted.emplace_back(ranks[k++], std::move(g));
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::pair<int32_t, HatchGroup>& a, const std::pair<int32_t, HatchGroup>& b) {
                         return a.first < b.first;
                     });
    list.clear();
    for (auto& entry : sorted)
        list.push_back(std::move(entry.second));
    // The short groups go in front, so they are scanned before the swept ones.
    list.splice(list.begin(), shortGroups);
}

void gf_orientSkinVectors(ScanPlanner::HatchGroups& groups, int region, int mode)
{
    if (mode != 1 && mode != 2)
        return;
    // Pointers into the caller's lists stay valid because only coordinates are changed below,
    // never the lists. Skin takes hatches of kind 0, while part vectors count whatever their kind.
    std::vector<HatchGroup*> skin, part;
    for (auto& entry : groups)
        for (HatchGroup& g : entry.second) {
            const int r = ScanTag::region(g.tag);
            if (r == region && ScanTag::kind(g.tag) == 0)
                skin.push_back(&g);
            else if (r == 2)
                part.push_back(&g);
        }
    if (skin.empty() || part.empty())
        return;
    std::vector<const HatchGroup*> near;
    for (HatchGroup* s : skin) {
        Primitive<2, 2, int> reach;
        if (s->box.isEmpty()) {
            reach.x0 = reach.y0 = -500;
            reach.x1 = reach.y1 = 500;
        } else {
            // Only part groups whose boxes come within 500 of the skin box are searched. The sums
            // are made in 64 bits and clamped, as a box near the coordinate limit would otherwise
            // wrap.
            reach.x0 = int32_t(std::max<int64_t>(int64_t(s->box.x0) - 500, INT32_MIN));
            reach.y0 = int32_t(std::max<int64_t>(int64_t(s->box.y0) - 500, INT32_MIN));
            reach.x1 = int32_t(std::min<int64_t>(int64_t(s->box.x1) + 500, INT32_MAX));
            reach.y1 = int32_t(std::min<int64_t>(int64_t(s->box.y1) + 500, INT32_MAX));
        }
        near.clear();
        for (const HatchGroup* p : part)
            if (!p->box.isEmpty() && p->box.x0 <= reach.x1 && p->box.x1 >= reach.x0 && p->box.y0 <= reach.y1 &&
                p->box.y1 >= reach.y0)
                near.push_back(p);
        // Measures to the end points of part vectors, not to points along them. With no group
        // near, both ends of a skin vector get kNever.
        const auto nearest = [&near](const Point<2, int>& at) {
            int64_t best = kNever;
            for (const HatchGroup* p : near)
                for (const Primitive<2, 2, int>& v : p->segments) {
                    best = std::min(best, distance2(at, Point<2, int>(v.x0, v.y0)));
                    best = std::min(best, distance2(at, Point<2, int>(v.x1, v.y1)));
                }
            return best;
        };
        for (Primitive<2, 2, int>& v : s->segments) {
            const int64_t e = nearest(Point<2, int>(v.x0, v.y0));
            const int64_t f = nearest(Point<2, int>(v.x1, v.y1));
            // Equal distances never swap, so a vector without near neighbours keeps its direction
            // in both modes. With e = 400 and f = 100, mode 1 swaps and mode 2 does not.
            if (mode == 1 ? f < e : e < f) {
                std::swap(v.x0, v.x1);
                std::swap(v.y0, v.y1);
            }
        }
    }
}

void gf_resetSlotTable(int slotCount)
{
    SlotTable& table = slotTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.slotCount = uint8_t(slotCount);
    table.weights.clear();
}

// Lookup and update share one lock, so two workers cannot both pick a slot from the same old
// weight. With two slots and weights 10, 4, 5 for one field, the calls return 0, 1, 1 and leave 10
// and 9.
uint8_t gf_chooseSlot(int64_t weight, uint32_t upperTag, int layer)
{
    SlotTable& table = slotTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    // A field of 0x23 gives key 0x30. The low four bits are zero, so slots below 16 change only
    // those bits and cannot reach another field's keys.
    const uint8_t key = uint8_t((upperTag * 16u) % 256u);
    const auto found = table.weights.find(layer);
    if (found == table.weights.end()) {
        table.weights[layer][key] = weight;
        return 0;
    }
    std::map<uint8_t, int64_t>& weights = found->second;
    uint8_t best = 0;
    int64_t bestWeight = kNever;
    for (int i = 0; i < int(table.slotCount); ++i) {
        const auto w = weights.find(uint8_t(key ^ i));
        // A slot not yet used on this layer is taken at once, so slots fill in rising order before
        // any weights are compared.
        if (w == weights.end()) {
            weights[uint8_t(key ^ i)] = weight;
            return uint8_t(i);
        }
        if (w->second < bestWeight) {
            bestWeight = w->second;
            best = uint8_t(i);
        }
    }
    weights[uint8_t(key ^ best)] += weight;
    return best;
}

void ScanPlanner::orderGroups()
{
    if (!params)
        return;
    // Blocks apply only to support layers and layers up to init_layer; 0 selects the unblocked
    // path in both ordering functions.
    const int block = (isSupportLayer() || layer <= params->init_layer) ? params->slic.block : 0;
    const PathOrderOptions& options = m_options.pathOrder;
    for (auto& entry : contourGroups) {
        const ScanPlan* plan = planOfRegion(*params, ScanTag::region(entry.first));
        // Contours under mask mode 2 keep the order they came in.
        if (!plan || plan->mask.mode != 2)
            gf_orderContours(entry.second, block, options);
    }
    // Brings the limit to the unit of the coordinates: 0.5 becomes 500.
    const int minLength = int(params->slic.tiny_len * 1000.f);
    for (auto& entry : hatchGroups)
        gf_orderHatchGroups(entry.second, block, minLength, options);
}

void ScanPlanner::balanceSlots()
{
    // Replaces bits 40 to 47 of the tag. The slot key depends only on bits 32 to 35, so a slot
    // already present does not affect the choice.
    const auto slotted = [](uint64_t tag, uint8_t slot) {
        return (tag & ~(uint64_t(0xFF) << 40)) | uint64_t(slot) << 40;
    };
    HatchGroups hatches;
    for (auto& entry : hatchGroups)
        for (HatchGroup& g : entry.second) {
            // A hatch segment weighs three times a contour point: 4 segments count 12, 5 points
            // count 5. Hatches are placed first, and contours then fill up the lighter slots.
            const int64_t weight = 3 * int64_t(g.segments.size());
            g.tag = slotted(g.tag, gf_chooseSlot(weight, uint32_t(g.tag >> 32), layer));
            // The tag is the map key, so groups move to a new map instead of being changed in
            // place. Those ending under the same tag keep their relative order.
            hatches[g.tag].push_back(std::move(g));
        }
    hatchGroups.swap(hatches);
    ContourGroups contours;
    for (auto& entry : contourGroups)
        for (PlannedContour& c : entry.second) {
            const int64_t weight = int64_t(c.points.size());
            c.tag = slotted(c.tag, gf_chooseSlot(weight, uint32_t(c.tag >> 32), layer));
            contours[c.tag].push_back(std::move(c));
        }
    contourGroups.swap(contours);
}

} // namespace bvk
