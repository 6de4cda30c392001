#include "external/ClipPathHelpers.h"

#include "PathFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <tuple>
#include <vector>

using bvk::Path64;
using bvk::Paths64;
using pathtest::square;
using pathtest::totalArea;

TEST(ClipPathHelpers, AreaLengthOrientation)
{
    EXPECT_DOUBLE_EQ(gf_clipPathArea(square(0, 0, 1000)), 1000000.0);
    EXPECT_DOUBLE_EQ(gf_clipPathArea(square(0, 0, 1000, false)), -1000000.0);
    EXPECT_DOUBLE_EQ(gf_clipPathArea({{0, 0}, {5, 5}}), 0.0);
    EXPECT_DOUBLE_EQ(gf_clipPathLength({{0, 0}, {3, 4}, {3, 10}}), 11.0);
    EXPECT_DOUBLE_EQ(gf_clipPathLength({{0, 0}}), 0.0);

    Path64 p = square(0, 0, 10, false);
    gf_clipCcwPath(p);
    EXPECT_EQ(p, square(0, 0, 10));
    Path64 q = square(0, 0, 10);
    gf_clipCcwPath(q);
    EXPECT_EQ(q, square(0, 0, 10));
}

TEST(ClipPathHelpers, PointInPath)
{
    const Path64 sq = square(0, 0, 100, false);
    EXPECT_EQ(gf_clipPtInPath({50, 50}, sq), 1);
    EXPECT_EQ(gf_clipPtInPath({150, 50}, sq), 0);
    EXPECT_NE(gf_clipPtInPath({100, 50}, sq), 0); // on the boundary counts
    EXPECT_EQ(gf_clipPtInPath({0, 0}, {{0, 0}, {5, 5}}), 0);
}

TEST(ClipPathHelpers, RdpSimplification)
{
    struct Case { Path64 in; double epsilon; Path64 out; };
    const Case cases[] = {
        {{{0, 0}, {100, 3}, {200, 0}}, 5, {{0, 0}, {200, 0}}},
        {{{0, 0}, {100, 30}, {200, 0}}, 5, {{0, 0}, {100, 30}, {200, 0}}},
        {{{0, 0}, {50, 2}, {100, 0}, {150, 80}, {200, 0}}, 10, {{0, 0}, {100, 0}, {150, 80}, {200, 0}}},
        {{{0, 0}, {9, 9}}, 100, {{0, 0}, {9, 9}}},
    };
    for (const Case& c : cases) {
        Path64 p = c.in;
        gf_clipRdpPath(p, c.epsilon);
        EXPECT_EQ(p, c.out);
    }
}

TEST(ClipPathHelpers, SimplifyPath)
{
    // Open: the ends stay, collinear and near-collinear points go.
    Path64 open{{0, 0}, {100, 1}, {200, 0}, {300, 2}, {400, 0}};
    gf_clipSimplifyPath(open, 5, false);
    EXPECT_EQ(open, (Path64{{0, 0}, {400, 0}}));

    // Closed: a square with midpoints keeps its corners only.
    Path64 closed{{0, 0}, {500, 1}, {1000, 0}, {1000, 1000}, {500, 999}, {0, 1000}};
    gf_clipSimplifyPath(closed, 5, true);
    EXPECT_EQ(closed.size(), 4u);
    EXPECT_NEAR(gf_clipPathArea(closed), 1000000.0, 1.0);

    // A sliver thinner than epsilon disappears.
    Path64 sliver{{0, 0}, {1000, 1}, {2000, 0}};
    gf_clipSimplifyPath(sliver, 5, true);
    EXPECT_TRUE(sliver.empty());

    Path64 kept = square(0, 0, 1000);
    gf_clipSimplifyPath(kept, 5, true);
    EXPECT_EQ(kept, square(0, 0, 1000));
}

namespace {

// The simplification with a priority queue that keeps stale entries and skips them: the plain
// form of the rule, smallest distance first and the lower index on ties.
void simplifyByQueue(Path64& path, double epsilon, bool closed)
{
    const size_t n = path.size();
    const size_t minPoints = closed ? 3 : 2;
    if (n < minPoints)
        return;
    auto distance2 = [&](size_t p, size_t a, size_t b) {
        const double dx = double(path[b].x - path[a].x), dy = double(path[b].y - path[a].y);
        const double px = double(path[p].x - path[a].x), py = double(path[p].y - path[a].y);
        const double len2 = dx * dx + dy * dy;
        if (len2 == 0.0)
            return px * px + py * py;
        const double c = dx * py - dy * px;
        return c * c / len2;
    };
    std::vector<size_t> prev(n), next(n);
    std::vector<unsigned> version(n, 0);
    std::vector<bool> removed(n, false);
    for (size_t i = 0; i < n; ++i) {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    using Entry = std::tuple<double, size_t, unsigned>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
    auto push = [&](size_t i) {
        if (!closed && (i == 0 || i == n - 1))
            return;
        const double d = distance2(i, prev[i], next[i]);
        if (d < epsilon * epsilon)
            heap.emplace(d, i, ++version[i]);
    };
    for (size_t i = 0; i < n; ++i)
        push(i);
    size_t remaining = n;
    while (!heap.empty()) {
        const auto [d, i, v] = heap.top();
        heap.pop();
        (void)d;
        if (removed[i] || v != version[i])
            continue;
        if (remaining <= minPoints) {
            if (closed)
                remaining = 0;
            break;
        }
        removed[i] = true;
        --remaining;
        next[prev[i]] = next[i];
        prev[next[i]] = prev[i];
        ++version[prev[i]];
        ++version[next[i]];
        push(prev[i]);
        push(next[i]);
    }
    Path64 kept;
    for (size_t i = 0; i < n && remaining > 0; ++i)
        if (!removed[i])
            kept.push_back(path[i]);
    path.swap(kept);
}

} // namespace

TEST(ClipPathHelpers, SimplifyPathKeepsThePointsOfTheQueueRuleOnRandomPaths)
{
    // Noisy rings and zigzags with repeated points, collinear runs and equal distances, open
    // and closed, against the plain form of the rule.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 400; ++round) {
        const int n = 2 + int(unit(rng) * 300);
        const double radius = 50 + unit(rng) * 5000, noise = unit(rng) * 20;
        const int grid = 1 + int(unit(rng) * 4); // coarse grids give exact ties
        Path64 path;
        for (int i = 0; i < n; ++i) {
            const double t = 6.283185307179586 * i / n;
            const bool ring = round % 3 != 0;
            double x = ring ? radius * std::cos(t) : i * 10.0;
            double y = ring ? radius * std::sin(t) : ((i % 2) ? noise : -noise);
            x += (unit(rng) - 0.5) * noise;
            y += (unit(rng) - 0.5) * noise;
            path.push_back({int64_t(std::llround(x / grid)) * grid, int64_t(std::llround(y / grid)) * grid});
            if (unit(rng) < 0.05)
                path.push_back(path.back());
        }
        const bool closed = round % 2 == 0;
        const double epsilon = unit(rng) < 0.2 ? 0.0 : unit(rng) * 40;
        Path64 fast = path, plain = path;
        gf_clipSimplifyPath(fast, epsilon, closed);
        simplifyByQueue(plain, epsilon, closed);
        ASSERT_EQ(fast, plain) << "round " << round;
    }
}

TEST(ClipPathHelpers, CompensationOffset)
{
    const bvk::ClipOffsetParam param{100, 100, 2, 0, 0};
    const std::pair<double, double> tolerance{5.0, 5.0};

    // A square with a hole: the outer loop shrinks, the hole grows, each comes back as a line
    // that returns to its start.
    Paths64 out{{{1, 1}}};
    EXPECT_EQ(gf_clipCompensationOffset(out, {square(0, 0, 2000), {square(800, 800, 400, false)}}, param, tolerance), 1);
    ASSERT_EQ(out.size(), 2u);
    double lengths = 0;
    for (const Path64& line : out) {
        ASSERT_GE(line.size(), 5u);
        EXPECT_EQ(line.front(), line.back());
        lengths += gf_clipPathLength(line);
    }
    EXPECT_NEAR(lengths, 4 * 1800 + 4 * 600, 1.0);

    // An inset that consumes the region asks the caller to fall back.
    out = {{{1, 1}}};
    EXPECT_EQ(gf_clipCompensationOffset(out, {square(0, 0, 150), {}}, param, tolerance), -1);
    EXPECT_TRUE(out.empty());
    // So does a hole that grows over the whole region.
    EXPECT_EQ(gf_clipCompensationOffset(out, {square(0, 0, 1000), {square(100, 100, 800, false)}}, param, tolerance), -1);

    // A polygon without a usable outer loop fails.
    EXPECT_EQ(gf_clipCompensationOffset(out, {{{0, 0}, {10, 0}}, {}}, param, tolerance), 0);
}
