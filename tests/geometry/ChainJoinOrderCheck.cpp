// Checks the join-candidate order of the point clusterer on its own, built with the checked
// standard library (_GLIBCXX_DEBUG): it links nothing else, so no container crosses into code
// built without the checks. Returns non-zero on the first failure.

#include "geometry/ChainJoinKey.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using bvk::ChainJoinKey;

namespace {

int g_failures = 0;

void check(bool ok, const char* what)
{
    if (!ok && g_failures++ < 20)
        std::printf("FAILED: %s\n", what);
}

std::vector<ChainJoinKey> randomKeys(std::mt19937& rng, int n)
{
    // Few distinct values, so that ties and near ties are common.
    std::uniform_int_distribution<int64_t> dist(0, 400);
    std::uniform_int_distribution<int> align(-4, 4);
    std::vector<ChainJoinKey> keys;
    for (int i = 0; i < n; ++i)
        keys.push_back(ChainJoinKey::make(dist(rng), float(align(rng)) * 0.25f, uint32_t(i)));
    return keys;
}

// The comparison with a tolerance band: farther by 100 or more is smaller, else smaller alignment.
bool bandedLess(const ChainJoinKey& a, const ChainJoinKey& b)
{
    if (std::abs(a.distance2 - b.distance2) >= 100)
        return a.distance2 > b.distance2;
    return a.alignment < b.alignment;
}

} // namespace

int main()
{
    std::mt19937 rng(20261213);

    // Strict weak ordering on every triple of a sample.
    const std::vector<ChainJoinKey> sample = randomKeys(rng, 70);
    for (const ChainJoinKey& a : sample) {
        check(!(a < a), "irreflexive");
        for (const ChainJoinKey& b : sample) {
            check(!(a < b && b < a), "asymmetric");
            for (const ChainJoinKey& c : sample) {
                if (a < b && b < c)
                    check(a < c, "transitive");
                const bool ab = !(a < b) && !(b < a), bc = !(b < c) && !(c < b), ac = !(a < c) && !(c < a);
                if (ab && bc)
                    check(ac, "incomparability is transitive");
            }
        }
    }

    // The banded comparison is not an ordering: a < b < c by alignment, yet c < a by distance.
    const ChainJoinKey a = ChainJoinKey::make(0, 0.1f, 0), b = ChainJoinKey::make(60, 0.5f, 1),
                       c = ChainJoinKey::make(120, 0.9f, 2);
    check(bandedLess(a, b) && bandedLess(b, c) && bandedLess(c, a), "banded comparison has a cycle");

    // Sorting many keys with the checked library, then the processing order (from the back):
    // never a candidate farther by 100 or more before a nearer one, and within a band the
    // better aligned first.
    for (int round = 0; round < 50; ++round) {
        std::vector<ChainJoinKey> keys = randomKeys(rng, 2000);
        std::sort(keys.begin(), keys.end());
        check(std::is_sorted(keys.begin(), keys.end()), "sorted");
        std::vector<ChainJoinKey> order(keys.rbegin(), keys.rend());
        int64_t farthest = -1;
        for (size_t i = 0; i < order.size(); ++i) {
            farthest = std::max(farthest, order[i].distance2);
            check(order[i].distance2 + 100 > farthest, "nearer by 100 comes first");
            if (i > 0 && order[i].band == order[i - 1].band)
                check(order[i].alignment <= order[i - 1].alignment, "better aligned first within a band");
        }
    }

    if (g_failures == 0)
        std::printf("join-candidate order: all checks passed\n");
    return g_failures == 0 ? 0 : 1;
}
