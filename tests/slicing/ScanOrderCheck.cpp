// Checks the sort keys of the layer scan order on their own, built with the checked standard
// library (_GLIBCXX_DEBUG): it links nothing else, so no container crosses into code built
// without the checks. Returns non-zero on the first failures.

#include "slicing/ScanSortKey.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using bvk::ScanSortKey;
using bvk::SweepOrder;
using bvk::SweepPoint;

namespace {

int g_failures = 0;

void check(bool ok, const char* what)
{
    if (!ok && g_failures++ < 20)
        std::printf("FAILED: %s\n", what);
}

// Keys as the sort modes fill them: few distinct values, so that ties are common; unranked
// parts and islands past the polygons take the large values the layer order gives them.
std::vector<ScanSortKey> randomKeys(std::mt19937& rng, int n)
{
    std::uniform_int_distribution<int> small(0, 2);
    std::vector<ScanSortKey> keys;
    for (int i = 0; i < n; ++i) {
        ScanSortKey key;
        for (int c = 0; c < ScanSortKey::kCriteria; ++c)
            key.k[c] = small(rng) == 2 && c % 2 ? (int64_t(1) << 40) + small(rng) : small(rng);
        key.tag = uint64_t(small(rng));
        key.position = uint32_t(i);
        keys.push_back(key);
    }
    return keys;
}

template <class T, class Less>
void checkLaws(const std::vector<T>& sample, Less less)
{
    for (const T& a : sample) {
        check(!less(a, a), "irreflexive");
        for (const T& b : sample) {
            check(!(less(a, b) && less(b, a)), "asymmetric");
            for (const T& c : sample) {
                if (less(a, b) && less(b, c))
                    check(less(a, c), "transitive");
                const bool ab = !less(a, b) && !less(b, a), bc = !less(b, c) && !less(c, b),
                           ac = !less(a, c) && !less(c, a);
                if (ab && bc)
                    check(ac, "incomparability is transitive");
            }
        }
    }
}

// Positions in clusters narrower than 1 mm along x, clusters at least 1 mm apart, sometimes on
// both sides of 0; some empty.
std::vector<SweepPoint> clusteredPoints(std::mt19937& rng, int n, bool oneSide)
{
    std::uniform_int_distribution<int> cluster(oneSide ? 0 : -6, 6);
    std::uniform_int_distribution<int> offset(0, 998);
    std::uniform_int_distribution<int> across(-3, 3);
    std::uniform_int_distribution<int> emptyDraw(0, 15);
    std::vector<SweepPoint> points;
    for (int i = 0; i < n; ++i) {
        SweepPoint p;
        const int c = cluster(rng);
        p.x = c * 2500 + (c < 0 ? -offset(rng) : offset(rng));
        p.y = across(rng) * 100;
        p.empty = emptyDraw(rng) == 0;
        if (p.empty)
            p.x = p.y = 0;
        points.push_back(p);
    }
    return points;
}

// The pairwise box rule: empty boxes last.
bool boxLess(const SweepPoint& a, const SweepPoint& b, const SweepOrder& s)
{
    if (b.empty)
        return !a.empty; // two empty boxes: unordered (the rule's own answer, true, is no order)
    if (a.empty)
        return false;
    return s.less(a.x, a.y, b.x, b.y);
}

} // namespace

int main()
{
    std::mt19937 rng(20261214);

    // The keys are a strict weak order on every triple, and std::sort under the checked library
    // agrees with it.
    std::vector<ScanSortKey> keys = randomKeys(rng, 60);
    checkLaws(keys, [](const ScanSortKey& a, const ScanSortKey& b) { return a < b; });
    std::shuffle(keys.begin(), keys.end(), rng);
    std::sort(keys.begin(), keys.end());
    check(std::is_sorted(keys.begin(), keys.end()), "sorted");

    // The pairwise sweep rule cycles inside a band longer than 1 mm: why the sorts use ranks.
    const SweepOrder plain;
    check(plain.less(999, 0, 0, 5) && plain.less(0, 5, 1998, -5) && !plain.less(999, 0, 1998, -5),
          "the pairwise rule is not transitive");

    // Sweep ranks agree with the pairwise rule on every pair of clustered positions, for every
    // direction, and std::sort of the ranks is checked.
    for (int order : {0, 1, 2}) {
        for (bool pvxy : {false, true}) {
            const SweepOrder sweep{pvxy, int8_t(order)};
            std::vector<SweepPoint> points = clusteredPoints(rng, 50, order == 2);
            if (pvxy)
                for (SweepPoint& p : points)
                    std::swap(p.x, p.y);
            std::vector<int32_t> ranks;
            bvk::gf_sweepRanks(ranks, points, sweep);
            for (size_t i = 0; i < points.size(); ++i)
                for (size_t j = 0; j < points.size(); ++j) {
                    const bool ruleIJ = boxLess(points[i], points[j], sweep);
                    const bool ruleJI = boxLess(points[j], points[i], sweep);
                    if (ruleIJ && !ruleJI)
                        check(ranks[i] < ranks[j], "rank agrees with the rule");
                    if (!ruleIJ && !ruleJI)
                        check(ranks[i] == ranks[j], "unordered pairs share a rank");
                }
            std::vector<size_t> idx(points.size());
            for (size_t i = 0; i < idx.size(); ++i)
                idx[i] = i;
            std::sort(idx.begin(), idx.end(), [&ranks](size_t a, size_t b) { return ranks[a] < ranks[b]; });
        }
    }

    // Any direction value, including unknown ones, and long bands still sort.
    for (int order : {3, -1, 0}) {
        const SweepOrder sweep{false, int8_t(order)};
        std::uniform_int_distribution<int> any(-3000, 3000);
        std::vector<SweepPoint> points;
        for (int i = 0; i < 200; ++i)
            points.push_back({any(rng), any(rng), false});
        std::vector<int32_t> ranks;
        bvk::gf_sweepRanks(ranks, points, sweep);
        std::vector<size_t> idx(points.size());
        for (size_t i = 0; i < idx.size(); ++i)
            idx[i] = i;
        std::sort(idx.begin(), idx.end(), [&ranks](size_t a, size_t b) { return ranks[a] < ranks[b]; });
        check(std::is_sorted(idx.begin(), idx.end(), [&ranks](size_t a, size_t b) { return ranks[a] < ranks[b]; }),
              "ranks sorted");
    }

    if (g_failures == 0)
        std::printf("scan order: all laws hold\n");
    return g_failures == 0 ? 0 : 1;
}
