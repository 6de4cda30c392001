// Scan fields of multi-laser platforms: job cuts and their balancing, stitch lines, field
// cells and the splitting of contours and hatching at the cuts.

#include "ScanPlannerFixtures.h"

#include "external/ClipClipper.h"
#include "external/ClipOffsets.h"
#include "external/ClipPathHelpers.h"
#include "params/SliceSection.h"
#include "slicing/ScanFieldSplitter.h"
#include "slicing/ScanPlanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <set>
#include <thread>

using namespace scanplan_test;
using bvk::Path64;
using bvk::Paths64;
using bvk::Point64;
using bvk::ScanFieldPlatform;
using bvk::ScanFieldSplitter;
using bvk::ScanPlanner;
using bvk::ScanPlanOptions;
using Box = bvk::Primitive<2, 2, int>;

namespace {

bvk::Primitive<2, 2, float> segment(float x0, float y0, float x1, float y1)
{
    bvk::Primitive<2, 2, float> s;
    s.x0 = x0;
    s.y0 = y0;
    s.x1 = x1;
    s.y1 = y1;
    return s;
}

// A gapless nx x ny platform of 100 mm fields centred on the origin, numbered like the
// platform model: y inner, x outer.
ScanFieldPlatform gridPlatform(int nx, int ny)
{
    ScanFieldPlatform p;
    p.numX = nx;
    p.numY = ny;
    p.single = true;
    p.scrap = 2.f;
    // Field boxes are in um and the border lines in mm, so dividing a width in um by 2000 both
    // halves it and converts it: for nx = 2, w is 200000 and boxMm runs from -100 to 100.
    const int w = 100000 * nx, h = 100000 * ny;
    p.box = Box(-w / 2, -h / 2, w / 2, h / 2);
    p.boxMm = segment(-w / 2000.f, -h / 2000.f, w / 2000.f, h / 2000.f);
    // Numbers start at 1 and run up a column before moving right. On a 2 x 2 platform 1 is lower
    // left, 2 upper left, 3 lower right and 4 upper right.
    int id = 0;
    for (int i = 0; i < nx; ++i)
        for (int k = 0; k < ny; ++k)
            p.fields.emplace_back(++id, Box(-w / 2 + i * 100000, -h / 2 + k * 100000, -w / 2 + (i + 1) * 100000,
                                            -h / 2 + (k + 1) * 100000));
    // Only the borders between fields are added, so a 1 x 1 platform gets none. For nx = 3 the
    // lines are at -150 + 100 = -50 mm and at 50 mm.
    for (int i = 1; i < nx; ++i)
        p.borderLines.push_back(segment(-w / 2000.f + 100.f * i, -h / 2000.f, -w / 2000.f + 100.f * i, h / 2000.f));
    for (int k = 1; k < ny; ++k)
        p.borderLines.push_back(segment(-w / 2000.f, -h / 2000.f + 100.f * k, w / 2000.f, -h / 2000.f + 100.f * k));
    return p;
}

// A seam without any swing: the tests can work out its cells and overlap band exactly from the cut
// position and ovlap.
ScrapSection straightStitch(int ovlap)
{
    ScrapSection s;
    s.mode = 2;
    s.ovlap = ovlap;
    s.varb = 0.f;
    return s;
}

// Areas are added path by path without merging, so ground covered by two paths counts twice. The
// cell test relies on this to measure the overlap band.
double pathsArea(const Paths64& paths)
{
    double a = 0;
    for (const Path64& p : paths)
        a += gf_clipPathArea(p);
    return a;
}

// The corners run counter-clockwise with y up, which keeps the rings built here in one
// orientation.
Path64 rectPath(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    return Path64{Point64(x0, y0), Point64(x1, y0), Point64(x1, y1), Point64(x0, y1)};
}

// Merges overlapping paths so that their common ground counts once in pathsArea.
Paths64 unionOf(const Paths64& paths)
{
    bvk::ClipClipper clipper;
    clipper.addSubjects(paths);
    Paths64 out;
    clipper.execUnion(out, false);
    return out;
}

Paths64 intersectionOf(const Paths64& a, const Paths64& b)
{
    bvk::ClipClipper clipper;
    clipper.addSubjects(a);
    clipper.addClips(b);
    Paths64 out;
    clipper.execIntersection(out);
    return out;
}

// Resets the job cuts around a test.
struct JobCutsGuard {
    // The cuts are globals shared by the tests of the program. Clearing on entry drops what an
    // earlier test left, and clearing on exit also works when an ASSERT leaves the test early.
    JobCutsGuard() { clear(); }
    ~JobCutsGuard() { clear(); }
    static void clear()
    {
        bvk::g_jobCutsX.clear();
        bvk::g_jobCutsY.clear();
    }
};

} // namespace

TEST(ScanFields, JobCutsComeFromTheBorderLinesOfSeveralFields)
{
    JobCutsGuard guard;
    // A marker value that no border line of these platforms gives, so finding it afterwards shows
    // that the call did not touch the list.
    bvk::g_jobCutsX = {123};
    const ScanFieldPlatform single = gridPlatform(1, 1);
    EXPECT_FALSE(single.hasSeveralFields());
    bvk::gf_initJobCuts(single);
    EXPECT_EQ(bvk::g_jobCutsX, std::vector<int32_t>{123}) << "a one-field platform leaves the job cuts alone";
    bvk::Contour<2, int> outline = rectangleContour(-10000, -10000, 20000, 20000);
    EXPECT_FALSE(bvk::gf_balanceJobCuts(single, outline));

    EXPECT_TRUE(gridPlatform(2, 1).hasSeveralFields());
    bvk::gf_initJobCuts(gridPlatform(2, 2));
    EXPECT_EQ(bvk::g_jobCutsX, std::vector<int32_t>{0});
    EXPECT_EQ(bvk::g_jobCutsY, std::vector<int32_t>{0});
    // The second initialisation has to replace the lists, not add to them: X held {0} and Y held
    // {0} from the 2 x 2 platform, and Y must end up empty because a 3 x 1 platform has no
    // horizontal border.
    bvk::gf_initJobCuts(gridPlatform(3, 1));
    EXPECT_EQ(bvk::g_jobCutsX, (std::vector<int32_t>{-50000, 50000}));
    EXPECT_TRUE(bvk::g_jobCutsY.empty());
}

TEST(ScanFields, SmallPartsAndCrossingCuts)
{
    ScrapSection s;
    s.size[0] = s.size[1] = 5000;
    // With both sizes at 5000, a box of 3000 by 3000 is small, and widening it to 3600 in x is
    // enough to end that. An empty box counts as small.
    EXPECT_TRUE(bvk::gf_isSmallForFields(Box(0, 0, 3000, 3000), s));
    EXPECT_FALSE(bvk::gf_isSmallForFields(Box(0, 0, 3600, 3000), s));
    EXPECT_TRUE(bvk::gf_isSmallForFields(Box(), s));

    struct Case {
        int size;
        bool crosses;
    };
    const ScanFieldPlatform platform = gridPlatform(2, 1);
    for (const Case& c : {Case{5000, true}, Case{10000, false}, Case{9999, true}}) {
        ScanFieldSplitter splitter(&platform);
        s.size[0] = c.size;
        splitter.params = &s;
        // The cut is set by hand, so this part needs no job cuts. It lies 10000 from either side
        // of the box: with size 9999 it counts as crossing, with size 10000 it no longer does, so
        // the distance must exceed the size.
        splitter.cutsX = {10000};
        EXPECT_EQ(splitter.crossesCuts(Box(0, 0, 20000, 20000)), c.crosses) << c.size;
    }

    // A 3 mm part on a cut is never cut.
    JobCutsGuard guard;
    bvk::gf_initJobCuts(platform);
    ScanFieldSplitter splitter(&platform);
    // beginLayer takes up the job cuts, so it has to come after gf_initJobCuts and before
    // prepareCells.
    splitter.beginLayer(nullptr);
    // The loop above left size[0] at 9999, so it is put back to the value of size[1].
    s.size[0] = 5000;
    splitter.prepareCells(&s, Box(-1500, 0, 1500, 3000));
    // The cut at x = 0 runs through the middle of this box, so it is the part's size that keeps
    // cutting off and the cell list empty.
    splitter.decideCutting(Box(-1500, 0, 1500, 3000), true);
    EXPECT_FALSE(splitter.cutEnabled);
    EXPECT_TRUE(splitter.cells.empty());
}

TEST(ScanFields, StraightStitchesGiveRectangularStripesGrownByHalfTheOverlap)
{
    JobCutsGuard guard;
    const ScanFieldPlatform platform = gridPlatform(2, 2);
    bvk::gf_initJobCuts(platform);
    struct Case {
        int ovlap;
        int grow;
    };
    // Half of the overlap is taken in whole um: an overlap of 1 grows a cell by 0, one of 400 by
    // 200.
    for (const Case& c : {Case{1, 0}, Case{400, 200}}) {
        const ScrapSection s = straightStitch(c.ovlap);
        Path64 line;
        // The cut position 7 stays fixed in x while the line runs from y = -100 to y = 900. A
        // straight seam needs just these two end points.
        bvk::gf_cutLine(line, s, 7, -100, 900, 0);
        EXPECT_EQ(line, (Path64{Point64(7, -100), Point64(7, 900)}));

        ScanFieldSplitter splitter(&platform);
        splitter.beginLayer(nullptr);
        splitter.prepareCells(&s, Box(-20000, -20000, 20000, 20000));
        // One cut on each axis divides the platform into 2 x 2 cells.
        ASSERT_EQ(splitter.cells.size(), 4u) << c.ovlap;
        // Each quarter of the grown platform, grown again by the half overlap.
        const double side = 100000 + 100 + c.grow * 2;
        // A quarter has one outer side per axis, so the platform's growth of 100 counts once in
        // its side, while the half overlap is added at both ends. For an overlap of 400 the side
        // is 100000 + 100 + 2 * 200 = 100500.
        for (const Path64& cell : splitter.cells) {
            EXPECT_EQ(cell.size(), 4u);
            EXPECT_NEAR(gf_clipPathArea(cell), side * side, 1.0) << c.ovlap;
        }
    }
}

TEST(ScanFields, CellsCoverTheRegionAndNeighboursOverlapByTheBand)
{
    JobCutsGuard guard;
    const ScanFieldPlatform platform = gridPlatform(2, 1);
    bvk::gf_initJobCuts(platform);
    const Paths64 region{rectPath(-20000, -10000, 20000, 10000)};
    const double regionArea = pathsArea(region);
    for (int mode : {2, 1}) {
        // The wave shape and varb are set for the straight mode 2 as well. There they must have no
        // effect, so the same band is expected for all three shapes.
        for (int wave : {0, 1, 2}) {
            ScrapSection s = straightStitch(400);
            s.mode = int8_t(mode);
            s.wave = int8_t(wave);
            s.varb = 0.3f;
            // Nothing refers to this object by name. It supplies the random values for as long as
            // it lives, so it has to exist before prepareCells draws the seam.
            ScriptedDraws draws({0.3f, 0.7f, 0.1f, 0.9f, 0.5f});
            ScanFieldSplitter splitter(&platform);
            splitter.beginLayer(nullptr);
            splitter.prepareCells(&s, Box(-20000, -10000, 20000, 10000));
            std::list<Paths64> parts;
            splitter.clipToCells(parts, region);
            // A 2 x 1 platform has a single cut at x = 0 and the region lies on both sides of it,
            // so there are exactly two sets and front and back are the neighbours.
            ASSERT_EQ(parts.size(), 2u) << mode << wave;
            Paths64 all;
            double sum = 0;
            for (const Paths64& p : parts) {
                all.insert(all.end(), p.begin(), p.end());
                sum += pathsArea(p);
            }
            // The union shows that no gap is left at the seam and that nothing outside the region
            // was added. The region is 40000 * 20000 = 8e8, which makes the tolerance 800 square
            // um.
            EXPECT_NEAR(pathsArea(unionOf(all)), regionArea, 1e-6 * regionArea) << mode << wave;
            const double shared = pathsArea(intersectionOf(parts.front(), parts.back()));
            // The band belongs to both sets, so the plain sum exceeds the region by exactly the
            // shared area.
            EXPECT_NEAR(sum - regionArea, shared, 1e-6 * regionArea);
            // The straight band is the overlap of 400 times the region's height of 20000, or 8e6
            // square um.
            if (mode == 2)
                EXPECT_NEAR(shared, 400.0 * 20000.0, 1.0);
            else // a wavy seam is longer than the straight one
                EXPECT_GE(shared, 400.0 * 20000.0 * 0.99);
        }
    }
}

TEST(ScanFields, ScriptedWavesGiveTheirGoldenPoints)
{
    // Every draw is 0.5: amplitude 1775, piece length 5312.
    struct Case {
        int wave;
        Path64 golden;
    };
    // Three pieces of 5312 reach y = 15936. A fourth would end at 21248, past the end of the line,
    // so the last point goes to y = 20000 on the cut itself. The swing goes to one side only, at
    // most to 2 * -1775 = -3550.
    const std::vector<Case> cases = {
        {1, {{0, 0}, {-1775, 5312}, {-3550, 10624}, {-1775, 15936}, {0, 20000}}},
        {2, {{0, 0}, {0, 5312}, {-1775, 5312}, {-3550, 5312}, {-3550, 10624}, {-3550, 15936}, {-1775, 15936},
             {0, 15936}, {0, 20000}}},
    };
    for (const Case& c : cases) {
        ScrapSection s;
        // Only the shape is set, so the golden points also depend on the defaults of the other
        // ScrapSection members. Changing such a default changes them.
        s.wave = int8_t(c.wave);
        ScriptedDraws draws({0.5f});
        Path64 line;
        bvk::gf_cutLine(line, s, 0, 0, 20000, 0);
        EXPECT_EQ(line, c.golden) << c.wave;
    }
    // The sine wave: nine points per piece and the same list on every run.
    ScrapSection s;
    s.wave = 0;
    Path64 first, again;
    {
        // Each run gets its own draws in its own scope, so both start from the same script and the
        // earlier one is gone before the next begins.
        ScriptedDraws draws({0.5f});
        bvk::gf_cutLine(first, s, 0, 0, 20000, 0);
    }
    {
        ScriptedDraws draws({0.5f});
        bvk::gf_cutLine(again, s, 0, 0, 20000, 0);
    }
    EXPECT_EQ(first, again);
    ASSERT_GE(first.size(), 20u);
    EXPECT_EQ(first.front(), Point64(0, 0));
    EXPECT_EQ(first.back().y, 20000);
    // The curve may swing sideways but must not run back along the cut. It reaches the same -3550
    // as the zigzag and does not swing to the positive side.
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end(), [](const Point64& a, const Point64& b) { return a.y < b.y; }));
    const auto widest = std::minmax_element(first.begin(), first.end(),
                                            [](const Point64& a, const Point64& b) { return a.x < b.x; });
    EXPECT_EQ(widest.first->x, -3550);
    EXPECT_LE(widest.second->x, 0);

    // Shape 3 draws the shape first: 0.5 picks the zigzag.
    s.wave = 3;
    // Choosing the shape uses up one draw before the wave itself is drawn. As every draw is 0.5,
    // this shift changes nothing and the zigzag's golden points still hold.
    ScriptedDraws draws({0.5f});
    Path64 random;
    bvk::gf_cutLine(random, s, 0, 0, 20000, 0);
    EXPECT_EQ(random, cases.front().golden);
}

TEST(ScanFields, PiecesOfNoLengthOrHeightDrawAStraightLine)
{
    struct Case {
        float coeff;
        int size;
        float draw;
        float varb;
    };
    // Three ways to a wave with no extent: coefficient 0, size 0, and a varb of 2 with a draw of
    // 0.5. Steps of no length would never arrive at y = 20000, so the result has to fall back to
    // the two end points.
    for (const Case& c : {Case{0.f, 5000, 0.5f, 0.3f}, Case{2.5f, 0, 0.5f, 0.3f}, Case{2.5f, 5000, 0.5f, 2.f}}) {
        ScrapSection s;
        s.coeff = c.coeff;
        s.size[0] = c.size;
        s.varb = c.varb;
        ScriptedDraws draws({c.draw});
        Path64 line;
        bvk::gf_cutLine(line, s, 10, 0, 20000, 0);
        EXPECT_EQ(line, (Path64{Point64(10, 0), Point64(10, 20000)})) << c.coeff << " " << c.size;
    }
}

TEST(ScanFields, BalancingMovesTheCutTowardTheHeavierSideWithinTheRange)
{
    const ScanFieldPlatform platform = gridPlatform(2, 1);
    // Much more area right of the border than left of it.
    bvk::Contour<2, int> outline = rectangleContour(-3000, -20000, 23000, 40000);
    outline.refreshBox(true);
    // Clips the outline to everything left of the cut within the platform and takes the rest as
    // the right side, so the two shares always add up to the whole area.
    auto areas = [&](int32_t cut) {
        Paths64 paths;
        outline.appendPaths64(paths, true);
        const double left = pathsArea(intersectionOf(paths, {rectPath(-100000, -100000, cut, 100000)}));
        return std::make_pair(left, pathsArea(paths) - left);
    };
    // ys stays empty, as a 2 x 1 platform has no horizontal cut to balance.
    std::vector<int32_t> xs{0}, ys;
    ASSERT_TRUE(bvk::gf_balanceCuts(xs, ys, outline, platform));
    // The outline spans x from -3000 to 20000, so equal shares would need a cut at 8500. The
    // allowed range ends well before that.
    EXPECT_GT(xs[0], 0);
    EXPECT_LE(xs[0], 2000) << "\"scrap\" 2.0 moves a cut by at most 4 cells";
    // At cut 0 the sides hold 3000 and 20000 of the width. At 2000 they would hold 5000 and 18000,
    // which narrows the difference from 17000 to 13000 times the height.
    const auto before = areas(0), after = areas(xs[0]);
    EXPECT_LT(std::fabs(after.first - after.second), std::fabs(before.first - before.second));

    // Near balance the cut stops at the equal share.
    std::vector<int32_t> near{0};
    // This outline spans x from -9000 to 11000, so its equal share is at x = 1000, inside the
    // range. The tolerance of 500 is one balancing cell.
    bvk::Contour<2, int> even = rectangleContour(-9000, -10000, 20000, 20000);
    even.refreshBox(true);
    ASSERT_TRUE(bvk::gf_balanceCuts(near, ys, even, platform));
    EXPECT_NEAR(near[0], 1000, 500);

    ScanFieldPlatform narrow = platform;
    // A range of 0.4 mm is shorter than one cell of 500 um, so the cut cannot move at all. Here,
    // as with an empty outline, the call returns false and leaves the cut as it was.
    narrow.scrap = 0.4f;
    std::vector<int32_t> kept{0};
    EXPECT_FALSE(bvk::gf_balanceCuts(kept, ys, outline, narrow));
    EXPECT_FALSE(bvk::gf_balanceCuts(kept, ys, bvk::Contour<2, int>(), platform));
    EXPECT_EQ(kept[0], 0);
}

TEST(ScanFields, PerLayerBalancingStartsFromTheJobCuts)
{
    JobCutsGuard guard;
    ScanPlanOptions options;
    options.fields = gridPlatform(2, 1);
    bvk::gf_initJobCuts(options.fields);
    bvk::Contour<2, int> outline = rectangleContour(-3000, -20000, 23000, 40000);
    outline.refreshBox(true);
    ScanPlanner planner(options);
    planner.beginLayer(7, 0, &outline);
    ASSERT_EQ(planner.splitter.cutsX.size(), 1u);
    // Equal shares would lie at x = 8500, so the cut stops at the end of its range, 2000 um from
    // the job cut.
    EXPECT_EQ(planner.splitter.cutsX[0], 2000);
    EXPECT_EQ(bvk::g_jobCutsX, std::vector<int32_t>{0}) << "the job cuts are only read";
    // Without an outline the layer gets the job cuts again. The shift found for layer 7 must not
    // carry over, or a plan would depend on which layers were planned before it.
    planner.beginLayer(8, 0, nullptr);
    EXPECT_EQ(planner.splitter.cutsX, std::vector<int32_t>{0});
}

TEST(ScanFields, ASquareCrossedOnceGetsTwoCutPoints)
{
    const ScanFieldPlatform platform = gridPlatform(2, 1);
    ScrapSection s;
    ScanFieldSplitter splitter(&platform);
    splitter.params = &s;
    // Setting params and cutsX directly stands in for beginLayer and prepareCells, so the test
    // needs no job cuts.
    splitter.cutsX = {0};
    bvk::Polygon<2, int> square = rectangle(-10000, -10000, 20000, 20000);
    square.outer.updateBox();
    bvk::ScanPath path;
    path.fromPolyline(square.outer);
    ASSERT_TRUE(splitter.insertCutPoints(path.points, true, square.outer));
    std::vector<std::pair<int, int>> cuts;
    for (const bvk::ScanPathPoint& p : path.points)
        if (p.cut)
            cuts.emplace_back(p.x, p.y);
    // Where the crossings come in the list depends on the contour's start point, so they are
    // sorted before comparing. With the four corners the path then has six points.
    std::sort(cuts.begin(), cuts.end());
    EXPECT_EQ(cuts, (std::vector<std::pair<int, int>>{{0, -10000}, {0, 10000}}));
    EXPECT_EQ(path.points.size(), 6u);

    // Split with the extension: two pieces, each reaching pylap past the cut.
    s.pylap = 2000;
    // The splitter holds a pointer to s, so the new pylap applies without setting params again.
    // cutEnabled is set by hand because decideCutting is not called here.
    splitter.cutEnabled = true;
    std::list<bvk::ScanPiece> pieces;
    ASSERT_TRUE(splitter.splitContour(pieces, square.outer, true));
    ASSERT_EQ(pieces.size(), 2u);
    for (const bvk::ScanPiece& piece : pieces) {
        const Box& b = piece.line.box;
        // The cut is at x = 0. The left piece therefore runs on to 2000 and the right one starts
        // at -2000, and between these both mark the contour.
        EXPECT_TRUE((b.x0 == -10000 && b.x1 == 2000) || (b.x0 == -2000 && b.x1 == 10000)) << b.x0 << " " << b.x1;
    }

    // Six-laser shoe-mould mode cuts nothing.
    ScanFieldPlatform six = gridPlatform(3, 2);
    // The mode takes the sixsm switch together with the platform's destAppl: with destAppl back at
    // 0 the same six fields are no longer in it. The cut at 0 would split this square, so a false
    // result comes from the mode.
    six.destAppl = 3;
    s.sixsm = true;
    ScanFieldSplitter sixSplitter(&six);
    sixSplitter.params = &s;
    sixSplitter.cutsX = {0};
    sixSplitter.cutEnabled = true;
    EXPECT_TRUE(bvk::gf_isSixLaserShoeMode(s, six));
    EXPECT_FALSE(sixSplitter.splitContour(pieces, square.outer, true));
    six.destAppl = 0;
    EXPECT_FALSE(bvk::gf_isSixLaserShoeMode(s, six));
}

namespace {

// A square of 40 mm on the centre of a 2 x 2 platform, planned with wavy stitches.
struct FourFieldPlan {
    bvk::ProcessParam params;
    bvk::Part3D part = makePart(1, 7);
    ScanPlanOptions options;

    FourFieldPlan()
    {
        makePlain(params);
        params.scrp.mode = 1;
        params.scrp.wave = 3;
        params.scrp.randm = true;
        // The part's box is in mm while the contour in plan() is in um. Both describe the same
        // square and have to be changed together.
        part.box.x0 = part.box.y0 = -20.f;
        part.box.x1 = part.box.y1 = 20.f;
        part.box.z0 = 0.f;
        part.box.z1 = 10.f;
        // A fixed seed keeps the randomised seams the same from one test run to the next.
        options.seed = 77;
        options.fields = gridPlatform(2, 2);
        // Answers every request for a layer with an emptied contour and false, so the plans do not
        // depend on any contour files.
        options.readLayer = [](bvk::Contour<2, int>& out, uint16_t, int) {
            out.reset();
            return false;
        };
    }

    // Works on its own contours and output and only reads the members, so several threads may call
    // it on one object. The lookup ignores the id and hands out pointers to the members, so the
    // object has to outlive the call.
    std::list<LayerScanPath> plan(int layer) const
    {
        std::map<uint16_t, bvk::Contour<2, int>> contours;
        contours[1] = rectangleContour(-20000, -20000, 40000, 40000);
        const ScanPlanner::PartPlanLookup lookup = [this](uint16_t) { return std::make_pair(&part, &params); };
        std::list<LayerScanPath> out;
        ScanPlanner::planLayer(layer, contours, lookup, options, out);
        return out;
    }
};

} // namespace

TEST(ScanFields, APartOverFourFieldsIsSplitIntoItsFields)
{
    JobCutsGuard guard;
    FourFieldPlan plan;
    bvk::gf_initJobCuts(plan.options.fields);
    // The probe never begins a layer. It serves only to tell which field of the platform a point
    // lies in.
    ScanFieldSplitter probe(&plan.options.fields);
    const std::list<LayerScanPath> records = plan.plan(5);
    std::set<int> fields;
    // Collects the way along all records. The square's outline is 4 * 40000 = 160000, and four
    // pieces with two ends extended by 2000 each add 16000, so about 176000 is expected.
    double length = 0;
    for (const LayerScanPath& record : records) {
        const int field = ScanTag::field(record.tag);
        fields.insert(field);
        ASSERT_FALSE(record.points.empty());
        // Far from the seams (stitch, swing, contour offset and extension) a point lies in its field.
        for (size_t i = 0; i < record.points.size(); ++i) {
            const LayerScanPoint& p = record.points[i];
            if (std::abs(p.x) > 12000 && std::abs(p.y) > 12000) {
                EXPECT_EQ(probe.fieldAt(Pt(p.x, p.y)), field) << p.x << " " << p.y;
            }
            if (i > 0)
                length += std::hypot(double(p.x - record.points[i - 1].x), double(p.y - record.points[i - 1].y));
        }
    }
    EXPECT_EQ(fields, (std::set<int>{1, 2, 3, 4}));
    // Four pieces, each extended by pylap past both of its cuts.
    EXPECT_NEAR(length, 160000.0 + 4 * 2 * 2000.0, 20.0);

    // Without the platform's cuts (single field) nothing is split.
    plan.options.fields = gridPlatform(1, 1);
    // The global job cuts of the 2 x 2 platform are still set at this point. A one-field platform
    // has to ignore them and put everything in field 1.
    for (const LayerScanPath& record : plan.plan(5))
        EXPECT_EQ(ScanTag::field(record.tag), 1);
}

TEST(ScanFields, HatchVectorsStayInsideTheirGrownCell)
{
    // Plain lines end on the ring; pattern cells let vectors reach a few tens of um past it.
    struct Case {
        int8_t cell;
        int tolerance;
    };
    for (const Case& c : {Case{3, 3}, Case{0, 50}, Case{4, 50}}) {
        JobCutsGuard guard;
        FourFieldPlan plan;
        bvk::gf_initJobCuts(plan.options.fields);
        plan.params.nrml.fill.cell = c.cell;
        ScanPlanner planner(plan.options);
        // The order matters: beginLayer sets the cuts, prepare decides on cutting and makes the
        // cells for this part, and only then can fieldRingSets divide the rings.
        planner.beginLayer(4, 0, nullptr);
        bvk::Contour<2, int> square = rectangleContour(-20000, -20000, 40000, 40000);
        ASSERT_TRUE(planner.prepare(&plan.part, square, &plan.params));
        ASSERT_TRUE(planner.splitter.cutEnabled);
        const Paths64 rings{rectPath(-20000, -20000, 20000, 20000)};
        std::list<Paths64> sets;
        ASSERT_TRUE(planner.fieldRingSets(sets, rings, Box(-20000, -20000, 20000, 20000), plan.params.nrml));
        // Two wavy seams that cross may cut a corner piece off: at least one set per field.
        ASSERT_GE(sets.size(), 4u);
        Paths64 cells;
        for (const Path64& cell : planner.splitter.cells) {
            // Grows each cell outward by the tolerance, so that a vector end lying that little
            // past the seam still counts as inside.
            bvk::ClipOffsets grow(2.0, 0.0);
            grow.addPath(cell);
            Paths64 grown;
            ASSERT_TRUE(grow.execute(grown, c.tolerance));
            cells.push_back(grown.front());
        }
        // Each set's field (the field under its box centre) and the grown cell it was cut from.
        std::map<int, std::vector<const Path64*>> homes;
        // homes stores pointers into cells, so that vector must be complete before this loop; a
        // later push_back could move its elements.
        for (const Paths64& set : sets) {
            const Path64* home = nullptr;
            for (const Path64& cell : cells)
                if (std::all_of(set.front().begin(), set.front().end(),
                                [&](const Point64& p) { return gf_clipPtInPath(p, cell) != 0; }))
                    home = &cell;
            ASSERT_NE(home, nullptr);
            Box box;
            box.setFromPaths(set);
            // A field can own more than one cell when crossing seams cut off a corner piece, so
            // its homes are kept as a list.
            homes[planner.splitter.fieldAtCentre(box)].push_back(home);
        }
        // The whole region hatched at once: every vector stays inside a grown cell of its field.
        planner.hatchGroups.clear();
        // The groups are cleared first so that only the vectors of this call are checked. The call
        // gets the undivided rings and has to divide them among the fields itself.
        planner.hatchRings(rings, Box(-20000, -20000, 20000, 20000), 2, plan.params.nrml, 0, 0);
        ASSERT_FALSE(planner.hatchGroups.empty());
        std::set<int> fields;
        for (const auto& list : planner.hatchGroups)
            for (const bvk::HatchGroup& group : list.second) {
                const int field = ScanTag::field(group.tag);
                fields.insert(field);
                // Indexing adds an empty list for a field that had no ring set, and the assertion
                // below then reports that field.
                const std::vector<const Path64*>& allowed = homes[field];
                ASSERT_FALSE(allowed.empty()) << field;
                // A Box serves here as a vector from (x0, y0) to (x1, y1), not as an area, so its
                // ends need not be in ascending order.
                for (const Box& v : group.segments)
                    for (const Point64& end : {Point64(v.x0, v.y0), Point64(v.x1, v.y1)})
                        EXPECT_TRUE(std::any_of(allowed.begin(), allowed.end(),
                                                [&](const Path64* cell) { return gf_clipPtInPath(end, *cell) != 0; }))
                            << int(c.cell) << ": " << end.x << " " << end.y;
            }
        EXPECT_EQ(fields, (std::set<int>{1, 2, 3, 4})) << int(c.cell);
    }
}

TEST(ScanFields, PlanningWithFieldsOnEightWorkers)
{
    JobCutsGuard guard;
    FourFieldPlan plan;
    bvk::gf_initJobCuts(plan.options.fields);
    bvk::Contour<2, int> outline = rectangleContour(-20000, -20000, 40000, 40000);
    // The job cuts are set and balanced before any thread starts. The workers share these globals
    // without a lock, which works because planning only reads them.
    bvk::gf_balanceJobCuts(plan.options.fields, outline);
    std::atomic<int> next{1};
    std::atomic<int> split{0};
    auto work = [&] {
        // The atomic counter hands each layer from 1 to 64 to exactly one worker, and a worker
        // stops at the first number above 64.
        for (int layer = next++; layer <= 64; layer = next++) {
            std::set<int> fields;
            for (const LayerScanPath& record : plan.plan(layer))
                fields.insert(ScanTag::field(record.tag));
            // The workers only count their successes, and the single check follows after all have
            // been joined. A total of 64 means that every layer reached all four fields.
            if (fields.size() == 4)
                ++split;
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back(work);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(split.load(), 64);
}

TEST(ScanFields, MarksBeyondTheirFieldsReachAreReportedPerLayerAndLaser)
{
    // The reach of a 100 mm field centred on (+-50, +-50) mm: the scope square, or without a
    // scope the field grown by half the planned overlap (500 um).
    struct Case {
        const char* name;
        int32_t scope; // um
        int8_t mode;   // 2 straight seams
        int32_t pylap;
        bool reported;
    };
    const Case cases[] = {
        {"wavy seams, no scope", 0, 1, 2000, true},
        {"straight seams, contours not extended", 0, 2, 0, false},
        {"straight seams, contours extended 2 mm", 0, 2, 2000, true},
        {"wavy seams, scope 120 mm", 120000, 1, 2000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobCutsGuard guard;
        FourFieldPlan plan;
        plan.options.fields.scope = c.scope;
        plan.params.scrp.mode = c.mode;
        plan.params.scrp.pylap = c.pylap;
        plan.params.scrp.ovlap = 500;
        // Plain lines end on the ring, whereas pattern cells may overshoot it by some um and could
        // cause reports of their own.
        plan.params.nrml.fill.cell = 3;
        if (c.mode == 2) {
            // Seams on the field borders: no swing, contours cut where the hatch is.
            plan.params.scrp.randm = false;
            plan.params.scrp.varb = 0.f;
        }
        std::vector<std::string> notices;
        plan.options.notice = [&notices](const std::string& text) { notices.push_back(text); };
        // Has to run after the platform is set and before the plan, which reads the cuts.
        bvk::gf_initJobCuts(plan.options.fields);
        const std::list<LayerScanPath> records = plan.plan(5);
        // The worst excess of every laser, measured from the platform's field rectangles.
        std::map<int, int64_t> worst;
        for (const LayerScanPath& record : records) {
            const int field = ScanTag::field(record.tag);
            Box reach;
            for (const auto& f : plan.options.fields.fields)
                if (f.first == field)
                    reach = f.second;
            ASSERT_FALSE(reach.isEmpty()) << field;
            const int64_t cx = (int64_t(reach.x0) + reach.x1) / 2, cy = (int64_t(reach.y0) + reach.y1) / 2;
            // Without a scope the half width is 50000 + 250 = 50250, so the field centred on x =
            // 50000 reaches to -250. With the scope of 120000 it is 60000 and reaches to -10000.
            const int64_t hx = c.scope > 0 ? c.scope / 2 : (reach.x1 - reach.x0) / 2 + 250;
            const int64_t hy = c.scope > 0 ? c.scope / 2 : (reach.y1 - reach.y0) / 2 + 250;
            for (size_t i = 1; i < record.points.size(); ++i) {
                // Flag 1 marks the vector that leads to this point. Other moves are skipped, since
                // only marked vectors count against the reach, and for a marked one both ends are
                // measured.
                if (record.points[i].flag != 1)
                    continue;
                for (const LayerScanPoint* p : {&record.points[i - 1], &record.points[i]}) {
                    // The larger excess of the two axes counts, and a negative value means inside.
                    // An end at x = -2000 in a field centred on 50000 gives 52000 - 50250 = 1750.
                    const int64_t out = std::max(std::abs(p->x - cx) - hx, std::abs(p->y - cy) - hy);
                    if (out > 0)
                        worst[field << 8 | ScanTag::slot(record.tag)] =
                            std::max(worst[field << 8 | ScanTag::slot(record.tag)], out);
                }
            }
        }
        std::vector<std::string> expected;
        // The key holds the field above the low eight bits and the slot in them, so the map yields
        // the lasers by field and then slot, the order the notices must have. Key 512 with 1750 um
        // reads as laser 2.1 and 1.75 mm.
        for (const auto& w : worst) {
            char mm[32];
            std::snprintf(mm, sizeof(mm), "%.2f", double(w.second) / 1000.0);
            expected.push_back("Layer 5, laser " + std::to_string(w.first >> 8) + "." +
                               std::to_string((w.first & 0xff) + 1) + ": vectors up to " + mm +
                               " mm beyond the field's reach");
        }
        EXPECT_EQ(notices, expected);
        // Two empty lists would also compare equal, so this checks that the case gives reports
        // exactly when it is meant to.
        EXPECT_EQ(!worst.empty(), c.reported);
    }
}
