// The libraries' sort by buckets spread over a value's range must give the order of one sort of
// all items, whatever the values' spread: clustered, equal, signed zeros, the whole double range.

#include "libs/internal/bv_parallel/UnfilledVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Item = std::pair<double, size_t>;

struct ValueCase
{
    std::string name;
    std::vector<double> values;
};

// Draws a pool of distinct values first and then picks n times from it, so a pool smaller than n
// forces repeats. The fixed seed makes a failing run repeatable. distinct must not be 0, as it is
// the divisor of the pick.
std::vector<double> seeded(size_t n, unsigned seed, double low, double high, size_t distinct)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> pick(low, high);
    std::vector<double> pool(distinct);
    for (double& v : pool)
        v = pick(random);
    std::vector<double> values(n);
    for (double& v : values)
        v = pool[random() % distinct];
    return values;
}

std::vector<ValueCase> valueCases()
{
    // The distance from -huge to huge overflows to infinity, so a bucket width cannot be taken
    // from a plain high - low in the whole-range case.
    const double huge = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    std::vector<ValueCase> cases{
        {"empty", {}},
        {"one", {2.5}},
        {"all equal", std::vector<double>(5000, -3.25)},
        {"signed zeros", {0.0, -0.0, 1.0, -0.0, 0.0, -1.0, -0.0, 0.0}},
        {"whole range", {huge, -huge, 0.0, huge, 1.0, -huge, -1.0, huge / 3}},
        {"denormals", {tiny, 0.0, 3 * tiny, tiny, 2 * tiny, 0.0, 5 * tiny}},
        {"random with repeats", seeded(20000, 7, -40.0, 90.0, 3000)},
        {"one far value", seeded(20000, 11, 0.0, 1.0, 20000)},
    };
    // Most values in one bucket's width, so that a few buckets hold nearly everything.
    cases.back().values.push_back(1e12);
    // 7919 and 4099 share no factor, so the values run through 0 to 4098 in a scattered order (0,
    // 3820, 3541, ...). Over 30000 items each value comes up 7 or 8 times.
    std::vector<double> integers(30000);
    for (size_t i = 0; i < integers.size(); ++i)
        integers[i] = double((i * 7919) % 4099);
    cases.push_back({"integers", integers});
    return cases;
}

} // namespace

TEST(SpreadSort, GivesTheOrderOfOneSortOfAllItems)
{
    for (const ValueCase& c : valueCases()) {
        SCOPED_TRACE(c.name);
        std::vector<Item> expected(c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i)
            expected[i] = {c.values[i], i};
        // The index breaks ties, so that equal values (and zeros of either sign) have one order.
        const auto less = [](const Item& a, const Item& b) {
            return a.first < b.first || (!(b.first < a.first) && a.second < b.second);
        };
        // For the signed zeros this gives -1.0 (index 5), the zeros by index 0, 1, 3, 4, 6, 7,
        // then 1.0 (index 2).
        std::sort(expected.begin(), expected.end(), less);
        bv::details::unfilled_vector<Item> sorted;
        // The sort gets no input array: it builds item i through the first callback, reads the
        // value to spread by through the second and orders items with less.
        bv::details::spread_sort_parallel(
            sorted, c.values.size(), [&](size_t i) { return Item(c.values[i], i); },
            [](const Item& item) { return item.first; }, less);
        ASSERT_EQ(sorted.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(sorted[i].second, expected[i].second) << "at " << i;
            // 0.0 == -0.0 holds, so the sign bit is compared to see that an item kept its own
            // value.
            ASSERT_EQ(std::signbit(sorted[i].first), std::signbit(expected[i].first)) << "at " << i;
        }
    }
}

// Buckets sorted one by one join into a sorted whole only if a larger value never gets a smaller
// bucket number.
TEST(SpreadSort, BucketsNeverFallAsTheValueRises)
{
    const double huge = std::numeric_limits<double>::max();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct RangeCase
    {
        double low;
        double high;
        size_t buckets;
    };
    // The ranges include one of zero width, one whose width overflows, one with fewer doubles in
    // it than buckets, and a single bucket.
    const RangeCase ranges[] = {{-40.0, 90.0, 1000}, {0.0, 0.0, 10}, {-huge, huge, 1 << 20}, {1.0, 1.0 + 1e-15, 7},
                                {5.0, 6.0, 1}};
    for (const RangeCase& r : ranges) {
        SCOPED_TRACE(std::to_string(r.low) + " " + std::to_string(r.high));
        const bv::details::Spread_buckets bucket(r.low, r.high, r.buckets);
        // Halving the bounds keeps the distribution's own span finite: huge / 2 - (-huge / 2) is
        // huge. For the range 5 to 6 it gives values from 2.5 to 3, below the range.
        std::vector<double> values = seeded(5000, 3, r.low / 2, r.high / 2, 5000);
        values.insert(values.end(), {r.low, r.high, -huge, huge, std::nextafter(r.low, -huge), 0.0, -0.0});
        std::sort(values.begin(), values.end());
        for (size_t i = 0; i < values.size(); ++i) {
            // Values outside the range must get a valid bucket too, as the number serves as an
            // index.
            ASSERT_LT(bucket(values[i]), r.buckets) << values[i];
            if (i > 0)
                ASSERT_LE(bucket(values[i - 1]), bucket(values[i])) << values[i - 1] << " " << values[i];
        }
        EXPECT_EQ(bucket(r.low), 0u);
        // NaN has no place in the order, so nothing but a valid number is asked for.
        EXPECT_LT(bucket(nan), r.buckets);
    }
    // The range is used: values a tenth apart go to different buckets of ten.
    const bv::details::Spread_buckets tenths(0.0, 1.0, 10);
    // The added 0.05 puts each value mid-bucket, such as 0.35 for bucket 3, away from rounding at
    // the bounds.
    for (size_t k = 0; k < 10; ++k)
        EXPECT_EQ(tenths(0.1 * double(k) + 0.05), k);
}
