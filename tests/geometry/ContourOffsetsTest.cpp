/*
 * Insets, grows, splits and smooths contours built from a few squares and bars, and checks the
 * results by area, box and loop count against values worked out by hand. The free functions on
 * single polygons come first, then the Contour methods that sort the resulting pieces into
 * polygons, lines and rejected parts. Shared constant shapes feed the tests, each of which builds
 * its own contours, so the tests do not depend on their order. The last tests run the methods with
 * extreme settings and on several threads at once.
 */
#include "geometry/ContourOffsets.h"

#include "external/ClipPathHelpers.h"
#include "ShapeFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

using bvk::ClipOffsetParam;
using bvk::Path64;
using bvk::Paths64;

namespace {

// Signed area with holes counting negative, scaled so that a square of side 1000 gives 1.0, the
// same scale as Contour::area.
double pathsArea(const Paths64& paths)
{
    double sum = 0.0;
    for (const Path64& p : paths)
        sum += gf_clipPathArea(p);
    return sum * 1e-6;
}

// Compares flag, box and outer loops exactly, but holes and lines by count alone, so moved hole
// points would go unnoticed here.
void expectSame(const Contour& a, const Contour& b)
{
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.box, b.box);
    // The size checks are ASSERTs because the loop below walks both polygon lists in step, and p
    // would run past the end of a shorter list. A failing ASSERT leaves this helper, not the
    // calling test.
    ASSERT_EQ(a.polygons.size(), b.polygons.size());
    ASSERT_EQ(a.lines.size(), b.lines.size());
    auto p = b.polygons.begin();
    for (const Polygon& q : a.polygons) {
        EXPECT_EQ(q.outer.points, p->outer.points);
        EXPECT_EQ(q.holes.size(), p->holes.size());
        ++p;
    }
}

const Polygon kSquare = polygon(rect(0, 0, 1000, 1000));
const Polygon kRing = polygon(rect(0, 0, 1000, 1000), {rect(400, 400, 600, 600)});
// A square of side 1000 with a bar 100 wide and 2000 long sticking out to the right.
const Pts kSquareWithBar = {{0, 0}, {1000, 0}, {1000, 450}, {3000, 450}, {3000, 550}, {1000, 550}, {1000, 1000}, {0, 1000}};

} // namespace

// An inset of 100 takes 100 off both ends of a side: 800 by 800 gives 0.64. A distance of 0
// returns the shape as it is. At 600, more than half the side of 1000, nothing is left, so the
// result is false and the paths of the previous call are cleared from out.
TEST(ContourOffsets, OuterOffsetInsetsOrKeeps)
{
    Paths64 out;
    ASSERT_TRUE(gf_offsetOuter(out, kSquare, {100, 0, 2, 0, 0}));
    EXPECT_NEAR(pathsArea(out), 0.64, 1e-6);
    ASSERT_TRUE(gf_offsetOuter(out, kSquare, {0, 0, 2, 0, 0}));
    EXPECT_NEAR(pathsArea(out), 1.0, 1e-6);
    EXPECT_FALSE(gf_offsetOuter(out, kSquare, {600, 0, 2, 0, 0}));
    EXPECT_TRUE(out.empty());
}

// An inset that leaves nothing is reduced in steps of 5 until something remains. From 600 the
// first one that fits is 495, which leaves 1000 - 990 = 10; from 601 it is 496, which leaves 8.
// Insets that already fit are used unchanged, and -50 grows the square to 1100.
TEST(ContourOffsets, AdaptiveOffsetTakesLargestInsetThatLeavesSomething)
{
    struct Case
    {
        int32_t inset;
        int64_t side; // of the resulting square
    } cases[] = {// INT32_MAX steps down through the values 2 modulo 5, to 497.
                 {600, 10}, {601, 8}, {100, 800}, {3, 994}, {-50, 1100}, {INT32_MAX, 6}};
    for (const Case& k : cases) {
        Paths64 out;
        ASSERT_TRUE(gf_offsetOuterAdaptive(out, kSquare, {k.inset, 0, 2, 0, 0})) << k.inset;
        ASSERT_EQ(out.size(), 1u) << k.inset;
        const double side = double(k.side);
        EXPECT_NEAR(pathsArea(out), side * side * 1e-6, 1e-9) << k.inset;
    }
}

TEST(ContourOffsets, HolesGrowAndUnite)
{
    const std::vector<Line> holes = {loop(bvk::kPolylineInner, rect(100, 100, 200, 200)),
                                     loop(bvk::kPolylineInner, rect(220, 100, 320, 200))};
    Paths64 out;
    // Grown by 20, the holes span x 80 to 220 and 200 to 340. United they cover 80 to 340 by 80 to
    // 220, which is 260 by 140.
    gf_offsetHoles(out, holes, {0, 20, 2, 0, 0}, false);
    ASSERT_EQ(out.size(), 1u); // the grown holes touch and are united
    EXPECT_NEAR(pathsArea(out), 0.260 * 0.140, 1e-9);
    // The last argument turns the loops round, so the same region counts as negative area and can
    // be summed with an outer loop.
    gf_offsetHoles(out, holes, {0, 20, 2, 0, 0}, true);
    EXPECT_NEAR(pathsArea(out), -0.260 * 0.140, 1e-9);
    // With no holes, out must still be emptied, or the loops of the previous call would be taken
    // for this one's.
    gf_offsetHoles(out, {}, {0, 20, 2, 0, 0}, true);
    EXPECT_TRUE(out.empty());
}

TEST(ContourOffsets, PolygonOffsetShrinksOuterAndGrowsHoles)
{
    Paths64 out;
    // The first distance insets the outer loop to side 800, the second grows the hole from 200 to
    // 400 on a side: 0.64 - 0.16. Here the outer loop survives the inset of 200 as 200 to 800, but
    // a hole grown by 250 covers 150 to 850.
    ASSERT_TRUE(gf_offsetPolygonPaths(out, kRing, {100, 100, 2, 0, 0}, gf_offsetOuter));
    EXPECT_NEAR(pathsArea(out), 0.64 - 0.16, 1e-9);
    // The grown hole swallows the inset outer loop.
    EXPECT_FALSE(gf_offsetPolygonPaths(out, kRing, {200, 250, 2, 0, 0}, gf_offsetOuter));
    EXPECT_TRUE(gf_offsetPolygon(kSquare, 400));
    EXPECT_FALSE(gf_offsetPolygon(kSquare, 600));
}

// With both distances 0 the call does nothing: the contour keeps its state, and a path already in
// out stays there instead of being cleared.
TEST(ContourOffsets, OffsetWithoutDistancesIsRefused)
{
    Contour c = contourOf({kSquare});
    const Contour before = c;
    EXPECT_FALSE(c.offset({0, 0, 2, 0, 0}));
    expectSame(c, before);
    Paths64 out{rect64(0, 0, 1, 1)};
    c.offsetPathsInto(out, {0, 0, 2, 0, 0});
    EXPECT_EQ(out.size(), 1u);
}

TEST(ContourOffsets, VanishingInsetIsRejected)
{
    Contour c = contourOf({kSquare});
    c.flag = 0;
    const Contour before = c;
    Contour rejected;
    // On failure the contour stays whole, and the polygon that vanished is also handed over in
    // rejected with its original points, not its inset ones.
    EXPECT_FALSE(c.offsetFrom(rejected, {600, 600, 2, 0, 0}));
    expectSame(c, before);
    ASSERT_EQ(rejected.polygons.size(), 1u);
    EXPECT_EQ(rejected.polygons.front().outer.points, kSquare.outer.points);
    EXPECT_EQ(rejected.box, Box(0, 0, 1000, 1000));
}

TEST(ContourOffsets, OffsetInPlaceCarriesLinesAndSetsFlag)
{
    Contour c = contourOf({kRing, polygon(rect(5000, 0, 5300, 300))});
    // Starts from 0 because a new contour has flag 1, and the change made by a successful offset
    // would not show.
    c.flag = 0;
    c.lines.push_back(openLine({{0, 9000}, {100, 9000}}));
    Contour rejected;
    // The ring's outer loop shrinks to side 600 while its hole keeps side 200, as the second
    // distance is 0: 0.36 - 0.04. The square of side 300 cannot take an inset of 200 and moves to
    // rejected unchanged.
    ASSERT_TRUE(c.offsetFrom(rejected, {200, 0, 2, 0, 0}));
    EXPECT_EQ(c.flag, 1);
    ASSERT_EQ(c.polygons.size(), 1u); // the small square vanished
    EXPECT_NEAR(c.area(12), 0.36 - 0.04, 1e-6);
    EXPECT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(c.box, Box(200, 200, 800, 800)); // lines are carried, the box covers the polygons
    ASSERT_EQ(rejected.polygons.size(), 1u);
    EXPECT_EQ(rejected.box, Box(5000, 0, 5300, 300));
}

TEST(ContourOffsets, OffsetIntoLeavesSourceAndAliasesWork)
{
    Contour c = contourOf({kSquare});
    Contour dst, rejected;
    ASSERT_TRUE(c.offsetInto(dst, rejected, {100, 100, 2, 0, 0}));
    EXPECT_NEAR(dst.area(12), 0.64, 1e-6);
    EXPECT_NEAR(c.area(12), 1.0, 1e-6);
    // The source is also the destination here, so it has to be read before it is overwritten. The
    // result is the same 0.64 as with a separate destination.
    ASSERT_TRUE(c.offsetInto(c, rejected, {100, 100, 2, 0, 0}));
    EXPECT_NEAR(c.area(12), 0.64, 1e-6);
    // Now the contour doubles as the receiver of rejected polygons. Its side is 800, so 600
    // removes it, and it must come out with its area intact, neither emptied nor doubled.
    EXPECT_FALSE(c.offsetFrom(c, {600, 600, 2, 0, 0}));
    EXPECT_NEAR(c.area(12), 0.64, 1e-6);
}

TEST(ContourOffsets, OffsetWithNeverLosesPolygon)
{
    const Contour c = contourOf({kSquare});
    Contour dst;
    ASSERT_TRUE(c.offsetWith(dst, {600, 600, 2, 0, 0}));
    ASSERT_EQ(dst.polygons.size(), 1u);
    EXPECT_NEAR(dst.area(12), 1e-4, 1e-9); // inset 495: a square of side 10
    dst = contourOf({polygon(rect(0, 0, 5, 5))});
    // A second distance of 0 or a negative first one is refused, and dst keeps the small square
    // put there just before.
    EXPECT_FALSE(c.offsetWith(dst, {600, 0, 2, 0, 0}));
    EXPECT_FALSE(c.offsetWith(dst, {-5, 10, 2, 0, 0}));
    EXPECT_EQ(dst.box, Box(0, 0, 5, 5));
}

TEST(ContourOffsets, OffsetPathsIntoGivesClosedLoops)
{
    Contour c = contourOf({kRing});
    c.lines.push_back(openLine({{0, 9000}, {100, 9000}}));
    Paths64 out{rect64(0, 0, 1, 1)};
    // The placeholder path is replaced by the inset outer loop and the grown hole. The open line
    // contributes nothing, and the hole runs the other way, so the plain sum is the net area.
    c.offsetPathsInto(out, {100, 100, 2, 0, 0});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(pathsArea(out), 0.64 - 0.16, 1e-9);
    // Everything vanishes: out is left alone.
    c.offsetPathsInto(out, {600, 0, 2, 0, 0});
    EXPECT_EQ(out.size(), 2u);
}

TEST(ContourOffsets, SmoothingRemovesNarrowParts)
{
    // A 1000 square with a 100 wide, 2000 long bar sticking out.
    const Polygon p = polygon(kSquareWithBar);
    Paths64 outer, holes;
    ASSERT_TRUE(gf_smoothPolygonPaths(outer, holes, p, 100));
    EXPECT_TRUE(holes.empty());
    Box box;
    box.setFromPaths(outer);
    EXPECT_EQ(box, Box(-50, -50, 1050, 1050)); // h = 50 outside the square, the bar gone
    // A strip 150 wide has no part that survives smoothing at 100, so the whole polygon is
    // refused.
    EXPECT_FALSE(gf_smoothPolygonPaths(outer, holes, polygon(rect(0, 0, 150, 5000)), 100));
}

// A part is thin when an inset by the given distance removes it. The bar is 100 wide, so 60 from
// both sides meets in the middle and the whole bar moves to thin, 100 by 5000 being 0.5. Distances
// of 0 and below are refused, and false also means that nothing was thin, with the contour
// unchanged.
TEST(ContourOffsets, OffsetAllSplitsThinFromRobust)
{
    Contour empty;
    Contour thin;
    EXPECT_FALSE(empty.offsetAll(thin, 60));

    Contour bar = contourOf({polygon(rect(0, 0, 100, 5000))});
    EXPECT_FALSE(bar.offsetAll(thin, 0));
    EXPECT_FALSE(bar.offsetAll(thin, -60));
    EXPECT_EQ(bar.polygons.size(), 1u);
    ASSERT_TRUE(bar.offsetAll(thin, 60));
    EXPECT_TRUE(bar.polygons.empty());
    EXPECT_NEAR(thin.area(12), 0.5, 1e-6);

    Contour square = contourOf({kSquare});
    const Contour before = square;
    EXPECT_FALSE(square.offsetAll(thin, 100));
    expectSame(square, before);
}

TEST(ContourOffsets, OffsetAllKeepsAreaAcrossTheSplit)
{
    const Polygon p = polygon(kSquareWithBar,
                                {rect(300, 300, 700, 700)});
    Contour c = contourOf({p});
    c.lines.push_back(openLine({{0, 9000}, {100, 9000}}));
    Contour thin;
    ASSERT_TRUE(c.offsetAll(thin, 100));
    // The cut need not fall exactly at the foot of the bar, hence the loose tolerance for the bar
    // alone. The sum is held much tighter: what one side loses, the other must gain.
    EXPECT_NEAR(c.area(12) + thin.area(12), p.netArea(), 1e-5);
    EXPECT_NEAR(thin.area(12), 0.2, 0.01); // the bar
    EXPECT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(c.polygons.size(), 1u);
    EXPECT_EQ(c.polygons.front().holes.size(), 1u);
}

TEST(ContourOffsets, RegroupTurnsThinPartsIntoLines)
{
    Contour nothing = contourOf({kSquare});
    const Contour before = nothing;
    // Three ways to have nothing to do: no distance at all, c - d equal to 0, and a square too
    // wide to have thin parts. The contour must come back unchanged from each.
    nothing.regroup(0, 0);
    nothing.regroup(50, 50);
    nothing.regroup(100, 20); // nothing is thin at 100
    expectSame(nothing, before);

    // Square plus a 100 wide bar; at c = 100 the bar is thin. Inset by d = 20 the bar is 60
    // wide, thin at c - d = 80: its outline becomes an open line.
    const Polygon p = polygon(kSquareWithBar);
    Contour c = contourOf({p});
    c.regroup(100, 20);
    ASSERT_EQ(c.polygons.size(), 1u);
    EXPECT_NEAR(c.polygons.front().outer.area, 1.0, 0.01);
    ASSERT_FALSE(c.lines.empty());
    for (const Line& l : c.lines) {
        EXPECT_EQ(l.kind, bvk::kPolylineLine);
        EXPECT_EQ(l.points.front(), l.points.back());
        EXPECT_GE(l.box.x0, 1000 - 100);
        EXPECT_LE(l.box.x1, 3000 - 20);
        EXPECT_LE(l.box.y1, 550 - 20);
    }
    // The square ends near 1000 and the bar used to end at 3000, so this holds only if the box was
    // rebuilt and takes in the new lines.
    EXPECT_EQ(c.box.x1, c.lines.back().box.x1);

    // With d = 0 there is no inset outline: the contour is restored.
    Contour same = contourOf({p});
    const Contour kept = same;
    same.regroup(100, 0);
    expectSame(same, kept);
}

TEST(ContourOffsets, CompensationGivesLinesOrFallsBack)
{
    Contour c;
    // Returns true when the offset outlines could be stored as lines. The outer loop becomes 100
    // to 900 and the hole 300 to 700, and both repeat their first point at the end, since an open
    // line has no implied closing edge.
    EXPECT_TRUE(c.compensationOffsetPolygon(kRing, {100, 100, 2, 0, 0}, {0.0, 0.0}));
    ASSERT_EQ(c.lines.size(), 2u);
    EXPECT_TRUE(c.polygons.empty());
    for (const Line& l : c.lines) {
        EXPECT_EQ(l.kind, bvk::kPolylineLine);
        EXPECT_EQ(l.area, 0.0f);
        EXPECT_EQ(l.points.front(), l.points.back());
    }
    EXPECT_EQ(c.box, Box(100, 100, 900, 900));

    // The inset vanishes: the adaptive offset adds polygons.
    Contour fallback;
    // False does not mean that nothing was added: the square comes back as a polygon of side 10,
    // from the inset of 495 that still fits.
    EXPECT_FALSE(fallback.compensationOffsetPolygon(kSquare, {600, 600, 2, 0, 0}, {0.0, 0.0}));
    ASSERT_EQ(fallback.polygons.size(), 1u);
    EXPECT_TRUE(fallback.lines.empty());
    EXPECT_NEAR(fallback.area(12), 1e-4, 1e-9);

    // The wrapper fails on an unusable polygon: nothing is added.
    Contour none;
    EXPECT_FALSE(none.compensationOffsetPolygon(Polygon(), {100, 100, 2, 0, 0}, {0.0, 0.0}));
    EXPECT_FALSE(none.hasContent());
}

TEST(ContourOffsets, CompensationUsesMeanOfBothSettings)
{
    const Contour c = contourOf({kSquare, polygon(rect(2000, 0, 3000, 1000))});
    Contour result;
    // Both distances are replaced by their mean, rounded down: (100 + 51) / 2 = 75, so the first
    // square spans 75 to 925.
    c.compensationOffset(result, {100, 51, 7, 0, 0}, {0.0, 0.0});
    ASSERT_EQ(result.lines.size(), 2u);
    EXPECT_EQ(result.lines.front().box, Box(75, 75, 925, 925));
    // Settings whose sum overflows 32 bits insets everything away, and falls back to an outline.
    Contour big;
    // A sum wrapped to -2 would give a mean of -1, which makes nothing vanish. Two polygons
    // instead of lines show that the mean stayed huge.
    c.compensationOffset(big, {INT32_MAX, INT32_MAX, 2, 0, 0}, {0.0, 0.0});
    EXPECT_EQ(big.polygons.size(), 2u);
}

// Puts zero, negative and huge values through the methods in turn, with a strip 100 wide that
// vanishes at an inset of 100. The exact shapes are left open; what must hold is that polygons in
// dst have positive area and that the split does not end in negative area.
TEST(ContourOffsets, DegenerateSettingsGiveResultsNotCrashes)
{
    const ClipOffsetParam settings[] = {
        {100, 100, 0, 0, 0},        {100, 100, -3, 0, 0},       {0, 100, 2, 0, 0},
        {100, -50, 2, 0, 0},        {-100, -100, 2, 0, 0},      {INT32_MAX, INT32_MAX, 2, 0, 0},
        {100, 100, INT32_MAX, 0, 0}, {1, 1, 2, 0, 0},
    };
    for (const ClipOffsetParam& s : settings) {
        Contour c = contourOf({kRing, polygon(rect(3000, 0, 3100, 5000))});
        Contour dst, rejected;
        c.offsetInto(dst, rejected, s);
        c.offsetWith(dst, s);
        for (const Polygon& p : dst.polygons)
            EXPECT_GT(p.outer.area, 0.0f);
        c.compensationOffset(dst, s, {0.0, 0.0});
        // From here on c itself changes, so offsetAll works on what regroup has left.
        c.regroup(s[0], s[1]);
        Contour thin;
        c.offsetAll(thin, s[0]);
        EXPECT_GE(c.area(12) + thin.area(12), 0.0);
    }
}

TEST(ContourOffsets, ContoursOfTheirOwnOnSeveralThreads)
{
    auto work = [] {
        Contour c = contourOf({kRing, polygon(kSquareWithBar), polygon(rect(5000, 0, 5100, 3000))});
        Contour thin, dst, rejected;
        c.offsetInto(dst, rejected, {50, 50, 2, 0, 0});
        c.offsetAll(thin, 100);
        Contour::unite(c, thin);
        return c.area(12) + dst.area(12);
    };
    const double expected = work();
    // Sized before the threads start, because each thread holds a reference to its own element and
    // a growing vector would move them.
    std::vector<double> results(4, 0.0);
    std::vector<std::thread> threads;
    for (double& r : results)
        threads.emplace_back([&r, &work] { r = work(); });
    for (std::thread& t : threads)
        t.join();
    for (double r : results)
        EXPECT_DOUBLE_EQ(r, expected);
}
