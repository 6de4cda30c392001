/*
 * Table-driven checks pin the numeric edges of the millimetre/micrometre conversions, including a
 * round trip through both, and the character matching of search queries.
 */
#include "ui/kit/UnitText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(UnitText, MillimetresToMicrometres)
{
    // Results beyond the int range stop at its limits and NaN gives 0, since a plain cast of such
    // doubles is undefined.
    const struct {
        double mm;
        int um;
    } cases[] = {
        {0.0, 0},       {0.0005, 0},    {-0.0009, 0},  {0.001, 1},       {-0.001, -1},
        {0.0999, 100},  {1.2345, 1234}, {-1.2345, -1234}, {2.9999, 2999}, {-2.9999, -2999},
        {0.5, 500},     {150.0, 150000}, {-0.0105, -10},
        {1e12, std::numeric_limits<int>::max()}, {-1e12, std::numeric_limits<int>::min()},
        {std::nan(""), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gf_mmToUm(c.mm), c.um) << c.mm;
}

TEST(UnitText, MicrometresToMillimetres)
{
    // Nonzero results are pushed away from zero, by 0.000001 above it and 0.0001 below: 1500 gives
    // 1.500001, -1500 gives -1.5001.
    const struct {
        int um;
        double mm;
    } cases[] = {
        {0, 0.0}, {1500, 1.500001}, {-1500, -1.5001}, {1, 0.001001}, {-1, -0.0011},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gf_umToMm(c.um), c.mm) << c.um;
    // EXPECT_EQ cannot tell -0.0 from 0.0, so the sign is checked separately.
    EXPECT_FALSE(std::signbit(gf_umToMm(0)));
    // The positive push keeps a round trip exact.
    for (int um : {1, 7, 100, 1234, 99999, 2000000})
        EXPECT_EQ(gf_mmToUm(gf_umToMm(um)), um) << um;
}

TEST(UnitText, QueryMatchesEveryCharacterAnywhere)
{
    // Order and repeat counts don't matter, so "aa" matches "a"; case does, and an empty query
    // matches nothing.
    const struct {
        const char* query;
        const char* text;
        bool match;
    } cases[] = {
        {"aa", "a", true},      {"ab", "ba", true},   {"A", "a", false},   {"", "abc", false},
        {"a", "", false},       {"", "", false},      {"lsr", "laser", true}, {"lsz", "laser", false},
        {"激光", "光斑激", true}, {"激光", "激", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gf_matchesQuery(QString::fromUtf8(c.query), QString::fromUtf8(c.text)), c.match)
            << c.query << " in " << c.text;
}

} // namespace
