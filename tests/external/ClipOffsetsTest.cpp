/*
 * Grows and shrinks simple shapes by a signed delta and compares the resulting areas with
 * hand-computed ones. Paths are added first, then execute() writes the offset loops, replacing
 * what the output held. Positive deltas grow and negative ones shrink, whichever way a path turns.
 */
#include "external/ClipOffsets.h"
#include "external/ClipPathHelpers.h"

#include "PathFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using bvk::Path64;
using bvk::Paths64;
using pathtest::square;
using pathtest::totalArea;

TEST(ClipOffsets, PositiveDeltaGrowsWhateverOrientation)
{
    for (bool ccw : {true, false}) {
        bvk::ClipOffsets offsets(2.0, 0.0);
        offsets.addPath(square(0, 0, 1000, ccw));
        Paths64 out{{{5, 5}}};
        ASSERT_TRUE(offsets.execute(out, 100));
        ASSERT_EQ(out.size(), 1u) << ccw;
        // Each side gains 100 at both ends. Corners must stay sharp: rounding them would lose
        // about 8584 of area, far beyond the tolerance.
        EXPECT_NEAR(gf_clipPathArea(out[0]), 1200.0 * 1200.0, 1.0) << ccw;
    }
}

TEST(ClipOffsets, EveryPathIsItsOwnRegion)
{
    // A clockwise path inside a counter-clockwise one still grows; the two then unite.
    bvk::ClipOffsets offsets(2.0, 0.0);
    offsets.addPaths({square(0, 0, 1000, true), square(3000, 0, 1000, false)});
    Paths64 out;
    // The grown squares end at x 1050 and start again at 2950, so they stay separate loops.
    ASSERT_TRUE(offsets.execute(out, 50));
    ASSERT_EQ(out.size(), 2u);
    for (const Path64& p : out)
        EXPECT_NEAR(gf_clipPathArea(p), 1100.0 * 1100.0, 1.0);
}

TEST(ClipOffsets, NegativeDeltaShrinksAndVanishes)
{
    struct Case { double delta; double area; };
    // The side left is 1000 - 2 * |delta|: 800, 2, 0, and -200, which must vanish rather than
    // return as an inverted square.
    const Case cases[] = {{-100, 800.0 * 800.0}, {-499, 2.0 * 2.0}, {-500, 0.0}, {-600, 0.0}};
    for (const Case& c : cases) {
        for (bool ccw : {true, false}) {
            bvk::ClipOffsets offsets(2.0, 0.0);
            offsets.addPath(square(0, 0, 1000, ccw));
            Paths64 out;
            ASSERT_TRUE(offsets.execute(out, c.delta));
            EXPECT_NEAR(totalArea(out), c.area, 1.0) << c.delta;
            if (c.area == 0.0)
                EXPECT_TRUE(out.empty()) << c.delta;
        }
    }
}

TEST(ClipOffsets, ShrinkingCanSplitARegion)
{
    // A dumbbell: two squares joined by a 100 wide bar; an inset of 60 cuts the bar.
    bvk::ClipOffsets offsets(2.0, 0.0);
    offsets.addPath({{0, 0}, {1000, 0}, {1000, 450}, {2000, 450}, {2000, 0}, {3000, 0}, {3000, 1000},
                     {2000, 1000}, {2000, 550}, {1000, 550}, {1000, 1000}, {0, 1000}});
    Paths64 out;
    // The bar would need 120 of width to survive, so only the two squares remain.
    ASSERT_TRUE(offsets.execute(out, -60));
    EXPECT_EQ(out.size(), 2u);
    for (const Path64& p : out)
        EXPECT_GT(gf_clipPathArea(p), 0.0);
}
