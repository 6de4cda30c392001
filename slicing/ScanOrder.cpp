/*
 * Turns a layer's scan paths into a working order by building one numeric key per path and sorting
 * the keys. gf_rankParts has to run first: it fills the process-wide rank table that partKey
 * reads, and parts without an entry sort behind the ranked ones. sortPaths combines part keys,
 * region ranks, sweep ranks of the path boxes and island keys in the priority the sort mode asks
 * for, and leaves the resulting tags in order. buildDisplayOrder then turns those tags back into
 * path pointers.
 */
#include "slicing/ScanOrder.h"

#include "foundation/WorkSettings.h"
#include "params/BenchParam.h"
#include "scene/Bench3D.h"
#include "scene/Layout3D.h"
#include "slicing/LayersManager.h"
#include "slicing/SliceLayer.h"

#include <algorithm>
#include <utility>

namespace bvk {

namespace {

// After every listed code and every rank of a valid part.
constexpr int64_t kUnranked = int64_t(1) << 40;

// An empty box hands over no corner; the empty flag alone decides its place in the ranking.
SweepPoint cornerOf(const Primitive<2, 2, int>& box)
{
    SweepPoint p;
    p.empty = box.isEmpty();
    if (!p.empty) {
        p.x = box.x0;
        p.y = box.y0;
    }
    return p;
}

// Island keys of one part in one layer: the sweep rank of each polygon's outer min corner, or,
// for an index past the polygons (or a part without contour), the index after all ranks. An
// index past the polygons is always larger than every index that has one, so by-number and
// by-position never disagree on such a pair.
class IslandKeys {
public:
    IslandKeys(const SliceLayer& layer, const SweepOrder& sweep) : m_layer(layer), m_sweep(sweep) {}

    // Ranks a part's polygons at the first request and keeps the result, so many paths of one part
    // cost one ranking. With three polygons ranked 2, 0, 1, island 1 gives 0, while island 5 has
    // no polygon and gives kUnranked + 5. A negative index takes the same way out: -1 gives
    // kUnranked - 1, still above any 32-bit rank.
    int64_t key(uint16_t part, int island)
    {
        auto it = m_ranks.find(part);
        if (it == m_ranks.end())
            it = m_ranks.emplace(part, ranksOf(part)).first;
        if (island >= 0 && size_t(island) < it->second.size())
            return it->second[size_t(island)];
        return kUnranked + island;
    }

private:
    std::vector<int32_t> ranksOf(uint16_t part) const
    {
        std::vector<int32_t> ranks;
        // A part without contour gets an empty list, which key caches like a full one, so its
        // islands order by number.
        const auto c = m_layer.contours.find(part);
        if (c == m_layer.contours.end())
            return ranks;
        std::vector<Primitive<2, 2, int>> boxes;
        boxes.reserve(c->second.polygons.size());
        // Each polygon adds a box, even one without outer points, so that the index of a rank
        // stays equal to the island number.
        for (const Polygon<2, int>& polygon : c->second.polygons) {
            Primitive<2, 2, int> box;
            for (const Point<2, int>& p : polygon.outer.points)
                box.extend(p.x, p.y);
            boxes.push_back(box);
        }
        gf_boxSweepRanks(ranks, boxes, m_sweep);
        return ranks;
    }

    // Held by reference: layer and sweep must outlive this object, and the contours must not
    // change once a part's ranks are cached.
    const SliceLayer& m_layer;
    const SweepOrder& m_sweep;
    std::map<uint16_t, std::vector<int32_t>> m_ranks;
};

} // namespace

bool gf_sweepLess(const Point<2, int>& a, const Point<2, int>& b, const SweepOrder& sweep)
{
    return sweep.less(a.x, a.y, b.x, b.y);
}

bool gf_boxSweepLess(const Primitive<2, 2, int>& a, const Primitive<2, 2, int>& b, const SweepOrder& sweep)
{
    if (b.isEmpty())
        return true;
    if (a.isEmpty())
        return false;
    return sweep.less(a.x0, a.y0, b.x0, b.y0);
}

void gf_boxSweepRanks(std::vector<int32_t>& out, const std::vector<Primitive<2, 2, int>>& boxes,
                      const SweepOrder& sweep)
{
    std::vector<SweepPoint> corners;
    corners.reserve(boxes.size());
    for (const Primitive<2, 2, int>& box : boxes)
        corners.push_back(cornerOf(box));
    gf_sweepRanks(out, corners, sweep);
}

std::map<uint16_t, int32_t>& gf_partRanks()
{
    static std::map<uint16_t, int32_t> ranks;
    return ranks;
}

// Parts absent from the list keep the rank of an earlier call, and an empty list changes nothing
// in the table.
void gf_rankParts(std::list<PartPosition>& parts, bool top, const SweepOrder& sweep)
{
    if (parts.empty())
        return;
    std::vector<SweepPoint> corners;
    for (const PartPosition& p : parts)
        corners.push_back({p.x, p.y, false});
    std::vector<int32_t> ranks;
    gf_sweepRanks(ranks, corners, sweep);
    std::vector<std::pair<int32_t, PartPosition>> sorted;
    size_t i = 0;
    for (const PartPosition& p : parts)
        sorted.emplace_back(ranks[i++], p);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::pair<int32_t, PartPosition>& a, const std::pair<int32_t, PartPosition>& b) {
                         return a.first < b.first;
                     });
    parts.clear();
    std::map<uint16_t, int32_t>& rankOf = gf_partRanks();
    // Counting starts at 1 because 0 stands for a missing part. The sign carries the kind of part
    // to partKey: two rooted parts get -1 and -2, two others 1 and 2.
    int32_t rank = 0;
    for (const auto& entry : sorted) {
        ++rank;
        rankOf[entry.second.id] = top ? rank : -rank;
        parts.push_back(entry.second);
    }
}

ScanSortOptions ScanSortOptions::fromSettings()
{
    const SliceSettings& slice = SliceSettings::instance();
    ScanSortOptions o;
    // wind_sort wins over scan_sort when both are set.
    if (slice.wind_sort)
        o.mode = ScanSortWind;
    else if (slice.scan_sort & 1)
        o.mode = ScanSortGroup;
    else
        o.mode = ScanSortScan;
    o.regions = slice.order;
    // Without a current platform the sweep keeps its default values.
    if (currentBenchParam) {
        o.sweep.pvxy = currentBenchParam->pvxy;
        o.sweep.order = currentBenchParam->order;
    }
    return o;
}

// With regions {2, 1}, code 2 gives 0, code 1 gives 1 and any unlisted code gives 2, the size of
// the list.
int64_t ScanSortOptions::regionRank(int code) const
{
    if (regions.empty())
        return 0;
    const auto it = std::find(regions.begin(), regions.end(), int8_t(code));
    return int64_t(it - regions.begin());
}

// The region rank sits above bit 32, so it outweighs any part rank. With regions {1, 2}, a part
// ranked 3 gives (1 << 32) + 3 and one ranked -5 gives just 5, so the support comes first.
int64_t ScanSortOptions::partKey(uint16_t part) const
{
    const std::map<uint16_t, int32_t>& ranks = gf_partRanks();
    const auto it = ranks.find(part);
    const int32_t rank = it == ranks.end() ? 0 : it->second;
    if (rank == 0)
        return kUnranked;
    // Widened before the sign change, so that even the smallest 32-bit value can be negated.
    const int64_t magnitude = rank > 0 ? int64_t(rank) : -int64_t(rank);
    return regionRank(rank > 0 ? 2 : 1) << 32 | magnitude;
}

bool gf_regionRankLess(int a, int b, const ScanSortOptions& options)
{
    return !options.regions.empty() && options.regionRank(a) < options.regionRank(b);
}

bool gf_partRankLess(uint16_t a, uint16_t b, const ScanSortOptions& options)
{
    const int64_t ka = options.partKey(a), kb = options.partKey(b);
    return ka != kUnranked && kb != kUnranked && ka < kb;
}

// Builds fresh island keys per call and so ranks all polygons of the part each time; sortPaths
// shares one IslandKeys over the whole layer instead.
bool gf_islandLess(const SliceLayer& layer, uint16_t part, int ia, int ib, const SweepOrder& sweep)
{
    IslandKeys keys(layer, sweep);
    return keys.key(part, ia) < keys.key(part, ib);
}

} // namespace bvk

using bvk::ScanSortKey;


void SliceLayer::sortPaths(const bvk::ScanSortOptions& options)
{
    order.clear();
    if (!scratch)
        bvk::LayersManager::displayList().clear();
    std::vector<bvk::Primitive<2, 2, int>> boxes;
    boxes.reserve(paths.size());
    // The boxes must be current before ranking. The boxes, sweepRank and the loop below share one
    // index, the path's place in paths.
    for (LayerScanPath& path : paths) {
        path.updateBox();
        boxes.push_back(path.box);
    }
    std::vector<int32_t> sweepRank;
    bvk::gf_boxSweepRanks(sweepRank, boxes, options.sweep);
    bvk::IslandKeys islands(*this, options.sweep);
    std::vector<ScanSortKey> keys;
    keys.reserve(paths.size());
    uint32_t position = 0;
    for (const LayerScanPath& path : paths) {
        const uint64_t tag = path.tag;
        ScanSortKey key;
        key.tag = tag;
        key.position = position;
        int64_t* k = key.k;
        const int kind = ScanTag::kind(tag);
        const int64_t region = options.regionRank(ScanTag::region(tag));
        k[0] = ScanTag::slotGroup(tag);
        switch (options.mode) {
        case bvk::ScanSortWind:
            k[1] = region;
            k[2] = kind;
            k[3] = sweepRank[position];
            break;
        case bvk::ScanSortGroup:
            // Hatches of every part before the contours of other parts; within a part the
            // kinds ascend. Groups (tags without island) stay together, islands last.
            k[1] = region;
            k[2] = kind != 0;
            k[3] = options.partKey(ScanTag::part(tag));
            k[4] = kind;
            k[5] = int64_t(tag & ~(uint64_t(0xFFFF) << 16));
            k[6] = islands.key(ScanTag::part(tag), ScanTag::island(tag));
            break;
        default:
            // Part and island come before region and kind, so one island is finished, with its
            // hatches and contours, before the next begins.
            k[1] = options.partKey(ScanTag::part(tag));
            k[2] = islands.key(ScanTag::part(tag), ScanTag::island(tag));
            k[3] = region;
            k[4] = kind;
            k[5] = sweepRank[position];
            break;
        }
        keys.push_back(key);
        ++position;
    }
    std::sort(keys.begin(), keys.end());
    // Holds one entry per path, so a tag shared by several paths appears several times.
    order.reserve(keys.size());
    for (const ScanSortKey& key : keys)
        order.push_back(key.tag);
}

// The pointers lead into paths and hold only while its elements stay in place. Paths whose tag is
// not in order are left out.
void SliceLayer::buildDisplayOrder(std::vector<LayerScanPath*>& out)
{
    out.clear();
    out.reserve(paths.size());
    std::map<uint64_t, std::vector<LayerScanPath*>> byTag;
    for (LayerScanPath& path : paths)
        byTag[path.tag].push_back(&path);
    for (uint64_t tag : order) {
        const auto it = byTag.find(tag);
        if (it == byTag.end())
            continue;
        out.insert(out.end(), it->second.begin(), it->second.end());
        // The first occurrence of a tag emits all its paths, so the group is removed to keep
        // repeats from emitting it again: order A, B, A with two A paths gives A1, A2, B.
        byTag.erase(it);
    }
}
