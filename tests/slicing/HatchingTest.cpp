#include "MarkCoverage.h"
#include "ScanPlannerFixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace scanplan_test;
using bvk::HatchRequest;
using bvk::ScanPlanner;
using bvk::ScanPlanOptions;
using Seg = bvk::Primitive<2, 2, int>;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A plain fill plan at a constant angle.
ScanPlan fillPlan(int cell, int size, int dist, float degrees)
{
    ScanPlan plan;
    plan.fill.cell = int8_t(cell);
    plan.fill.size = size;
    plan.fill.dist = dist;
    plan.fill.next = 3;
    plan.fill.multi = 3;
    plan.fill.angle = degrees;
    plan.fill.ovlap = 0;
    plan.fill.windy = 0.f;
    plan.fill.stub = 0.f;
    plan.fill.split = 0;
    plan.fill.sort = 1;
    return plan;
}

// The hatch length of a pattern over its area times the spacing. A chessboard square, hexagon
// rhombus or octagon piece lays its own lines, parallel to two of its sides, so that each of those
// sides lies within half a spacing of one: a cell h high across its lines holds ceil(h / dist)
// lines where lines at the spacing throughout would give h / dist. (These sizes leave at least
// 14 um over whole spacings, well clear of the few micrometres where a cell keeps one line less.)
double patternLineFactor(int cell, int size, int dist)
{
    auto lines = [dist](double h) { return std::ceil(h / dist) / (h / dist); };
    if (cell == 0)
        return lines(size);
    if (cell == 1)
        return lines(size * std::sin(kPi / 3));
    if (cell == 2) {
        // Per octagon of side a: four rhombi of 45 degrees (a^2 / sqrt 2 each, a / sqrt 2 high) and
        // three squares (two inside it, the one between octagons).
        const double a = size, rhombus = a * a / std::sqrt(2.0), square = a * a;
        return (4 * rhombus * lines(a / std::sqrt(2.0)) + 3 * square * lines(a)) / (4 * rhombus + 3 * square);
    }
    return 1.0;
}

std::vector<Seg> allSegments(const ScanPlanner& planner)
{
    std::vector<Seg> out;
    for (const auto& entry : planner.hatchGroups)
        for (const bvk::HatchGroup& group : entry.second)
            out.insert(out.end(), group.segments.begin(), group.segments.end());
    return out;
}

double length(const Seg& s) { return std::hypot(double(s.x1) - s.x0, double(s.y1) - s.y0); }

void hatch(ScanPlanner& planner, bvk::Contour<2, int> region, const ScanPlan& plan, int code = 2)
{
    HatchRequest request;
    request.code = code;
    request.passes = 1;
    ScanPlanner::hatchWithCells(planner, region, plan, request);
}

} // namespace

TEST(Hatching, SplitCutsChainsIntoGroupsOfSplitPlusOne)
{
    struct Case {
        size_t count;
        int split;
        std::vector<size_t> sizes;
    };
    const std::vector<Case> cases = {
        {10, 3, {4, 4, 2}}, {10, 0, {10}}, {3, 3, {3}}, {4, 3, {4}}, {5, 1, {2, 2, 1}}, {0, 3, {}}};
    for (const Case& c : cases)
        EXPECT_EQ(bvk::gf_hatchGroupSizes(c.count, c.split), c.sizes) << c.count << " / " << c.split;

    ScanPlanner planner;
    std::vector<Seg> chain;
    for (int i = 0; i < 10; ++i)
        chain.emplace_back(0, i * 100, 1000, i * 100);
    planner.addHatchGroup(chain, 1, 2, 0, 3);
    ASSERT_EQ(planner.hatchGroups.size(), 1u);
    std::vector<size_t> sizes;
    for (const bvk::HatchGroup& group : planner.hatchGroups.begin()->second) {
        sizes.push_back(group.segments.size());
        EXPECT_EQ(group.box.x1, 1000);
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{4, 4, 2}));
    EXPECT_EQ(planner.hatchGroups.begin()->second.back().segments.front(), chain[8]);
}

TEST(Hatching, WindBandMovesTheAngleInFixedSteps)
{
    const double step = 0.11693705988400001;
    EXPECT_EQ(bvk::kWindBandStep, step);
    // Band around 0 and pi of 10 degrees: 0.1 leaves after one step.
    EXPECT_NEAR(bvk::gf_leaveWindBand(0.1, 10.f, false), 0.1 + step, 1e-12);
    // Outside the band nothing moves.
    EXPECT_EQ(bvk::gf_leaveWindBand(1.0, 10.f, false), 1.0);
    // Band around pi/2 of 20 degrees: from pi/2 the angle steps until beyond pi/2 + 20 degrees.
    const double half = 20 * 0.01745329252;
    const double moved = bvk::gf_leaveWindBand(kPi / 2, 20.f, true);
    EXPECT_GT(moved, kPi / 2 + half);
    const double steps = (moved - kPi / 2) / step;
    EXPECT_NEAR(steps, std::round(steps), 1e-9);
    EXPECT_EQ(std::round(steps), 3.0);
    // A band of 90 degrees or more ends after one turn of steps.
    EXPECT_TRUE(bvk::gf_inWindBand(bvk::gf_leaveWindBand(0.3, 120.f, false), 120 * 0.01745329252, false));
}

TEST(Hatching, PlainLinesCoverARectangleAtTheSpacing)
{
    ScanPlanner planner;
    hatch(planner, rectangleContour(0, 0, 10000, 6000), fillPlan(3, 100000, 100, 0.f));
    const std::vector<Seg> segments = allSegments(planner);
    ASSERT_FALSE(segments.empty());
    double total = 0;
    std::vector<int> ys;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Seg& s = segments[i];
        EXPECT_EQ(s.y0, s.y1);
        for (int x : {s.x0, s.x1})
            EXPECT_TRUE(x >= -2 && x <= 10002) << x;
        // One chain, boustrophedon.
        if (i > 0) {
            EXPECT_NE(s.x0 < s.x1, segments[i - 1].x0 < segments[i - 1].x1);
        }
        total += length(s);
        ys.push_back(s.y0);
    }
    for (size_t i = 1; i < ys.size(); ++i)
        EXPECT_NEAR(std::abs(ys[i] - ys[i - 1]), 100, 1);
    EXPECT_NEAR(total, 10000.0 * 6000.0 / 100.0, 0.02 * 10000.0 * 6000.0 / 100.0);
}

TEST(Hatching, RegionWithoutCellsSplitsLongVectorsWithOverlap)
{
    // Pattern 3, and a chessboard region below 0.707 of the cell size: one whole cell each.
    for (int cell : {3, 0}) {
        ScanPlanner planner;
        const int width = cell == 3 ? 20000 : 3400;
        ScanPlan plan = fillPlan(cell, 5000, 500, 0.f);
        plan.fill.ovlap = 200;
        std::vector<bvk::HatchCell> cells;
        bvk::Paths64 rings;
        rectangle(0, 0, width, 1000).appendPaths64(rings);
        planner.makeCells(cells, rings, plan, 0.f);
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_TRUE(cells[0].whole);
        hatch(planner, rectangleContour(0, 0, width, 1000), plan);
        const std::vector<Seg> segments = allSegments(planner);
        ASSERT_FALSE(segments.empty());
        if (cell == 3) {
            // 20000 / 5000 -> five pieces per line, each but the last reaching past the next start.
            EXPECT_EQ(segments.size() % 5, 0u);
            EXPECT_GT(length(segments[0]), 4000.0 + 40);
        } else {
            for (const Seg& s : segments)
                EXPECT_NEAR(length(s), 3400, 2);
        }
    }
}

TEST(Hatching, ThinRingWithStripesUnlessThinIsNotCut)
{
    // A 0.3 mm wide ring: area < int(0.4 x size) x perimeter.
    bvk::Polygon<2, int> ring = rectangle(0, 0, 20000, 20000);
    bvk::Polygon<2, int> inner = rectangle(300, 300, 19400, 19400);
    bvk::Polyline<2, int> hole = inner.outer;
    std::reverse(hole.points.begin(), hole.points.end());
    hole.kind = bvk::kPolylineInner;
    hole.normalize();
    ring.holes.push_back(hole);
    bvk::Paths64 rings;
    ring.appendPaths64(rings);
    ScanPlanner planner;
    std::vector<bvk::HatchCell> cells;
    planner.makeCells(cells, rings, fillPlan(5, 5000, 100, 0.f), 0.f);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_TRUE(cells[0].whole);
}

TEST(Hatching, ChessboardCellsAlternateAndCoverTheRegion)
{
    ScanPlanner planner;
    ScanPlan plan = fillPlan(0, 2000, 100, 30.f);
    std::vector<bvk::HatchCell> cells;
    bvk::Paths64 rings;
    rectangle(0, 0, 9000, 7000).appendPaths64(rings);
    planner.makeCells(cells, rings, plan, float(30 * kPi / 180));
    ASSERT_GT(cells.size(), 4u);
    int straight = 0, turned = 0;
    for (const bvk::HatchCell& c : cells) {
        EXPECT_FALSE(c.whole);
        const double a = c.angle;
        if (std::fabs(a - 30 * kPi / 180) < 1e-4)
            ++straight;
        else if (std::fabs(a - 120 * kPi / 180) < 1e-4)
            ++turned;
        else
            ADD_FAILURE() << a;
    }
    EXPECT_GT(straight, 0);
    EXPECT_GT(turned, 0);

    hatch(planner, rectangleContour(0, 0, 9000, 7000), plan);
    double total = 0;
    for (const Seg& s : allSegments(planner)) {
        for (const auto& p : {std::make_pair(s.x0, s.y0), std::make_pair(s.x1, s.y1)}) {
            EXPECT_TRUE(p.first >= -2 && p.first <= 9002 && p.second >= -2 && p.second <= 7002);
        }
        total += length(s);
    }
    EXPECT_NEAR(total, 9000.0 * 7000.0 / 100.0, 0.02 * 9000.0 * 7000.0 / 100.0);
}

TEST(Hatching, DegeneratePlansAreNotHatchedAndReportedOncePerPlan)
{
    struct Case {
        int cell;
        int size;
        int dist;
        float windy;
    };
    std::vector<Case> cases;
    for (int cell : {0, 1, 2, 4, 5})
        cases.push_back({cell, 0, 100, 0.f});
    cases.push_back({3, 5000, 0, 0.f});
    cases.push_back({3, 5000, 100, 90.f});
    cases.push_back({3, 5000, 100, 120.f});
    for (const Case& c : cases) {
        std::vector<std::string> notices;
        ScanPlanOptions options;
        options.notice = [&notices](const std::string& text) { notices.push_back(text); };
        ScanPlan plan = fillPlan(c.cell, c.size, c.dist, 0.f);
        plan.fill.windy = c.windy;
        for (int layer = 1; layer <= 2; ++layer) {
            ScanPlanner planner(options);
            planner.layer = layer;
            hatch(planner, rectangleContour(0, 0, 5000, 5000), plan);
            hatch(planner, rectangleContour(0, 0, 5000, 5000), plan);
            EXPECT_TRUE(planner.hatchGroups.empty()) << c.cell;
        }
        ASSERT_EQ(notices.size(), 1u) << c.cell << " " << c.dist << " " << c.windy;
        EXPECT_NE(notices[0].find("nrml"), std::string::npos) << notices[0];
    }
}

TEST(Hatching, TinyCellsOverALargeRegionAreRefusedOncePerRun)
{
    // Grid positions in 64 bits: a box across the whole coordinate range under cells of 1 um.
    FillPlan fill;
    fill.size = 1;
    const Seg huge(INT32_MIN + 200, INT32_MIN + 200, INT32_MAX - 200, INT32_MAX - 200);
    struct Count { int cell; int size; Seg box; bool refused; };
    const Count counts[] = {
        {0, 1, huge, true},          {1, 1, huge, true},
        {2, 1, huge, true},          {0, 3000, Seg(0, 0, 20000, 20000), false},
        {1, 1000, Seg(0, 0, 300000, 300000), false},
        {4, 1, Seg(0, 0, 200000, 200000), false}, // stripes grow with the side, not its square
        {3, 1, huge, false},
    };
    for (const Count& c : counts) {
        fill.cell = int8_t(c.cell);
        fill.size = c.size;
        const int64_t count = bvk::gf_patternCellCount(c.box, fill);
        EXPECT_GE(count, 0) << c.cell;
        EXPECT_EQ(count > bvk::kMaxPatternCells, c.refused) << c.cell << " " << count;
    }

    for (int cell : {0, 1, 2}) {
        std::vector<std::string> notices;
        ScanPlanOptions options;
        options.notice = [&notices](const std::string& text) { notices.push_back(text); };
        const ScanPlan plan = fillPlan(cell, 1, 100, 0.f);
        for (int layer = 1; layer <= 2; ++layer) {
            ScanPlanner planner(options);
            planner.layer = layer;
            hatch(planner, rectangleContour(0, 0, 200000, 150000), plan);
            EXPECT_TRUE(planner.hatchGroups.empty()) << cell;
        }
        ASSERT_EQ(notices.size(), 1u) << cell;
        EXPECT_NE(notices[0].find("nrml"), std::string::npos) << notices[0];
        EXPECT_NE(notices[0].find("fill_size 1 "), std::string::npos) << notices[0];
    }
}

TEST(Hatching, ChainsByProximityBreakAcrossGaps)
{
    // Two columns of vectors far apart: two chains, each alternating direction.
    bvk::ScanSegmentMap lines;
    for (int k = 0; k < 4; ++k) {
        lines[k].emplace_back(0, k * 100, 1000, k * 100);
        lines[k].emplace_back(50000, k * 100, 51000, k * 100);
    }
    bvk::HatchChains chains;
    bvk::gf_chainByProximity(chains, lines, 5000);
    ASSERT_EQ(chains.size(), 2u);
    for (const auto& chain : chains) {
        ASSERT_EQ(chain.second.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(chain.second[i].x0 < chain.second[i].x1, i % 2 == 0);
    }
    EXPECT_EQ(chains.at(1)[0].x0, 0);
    EXPECT_EQ(chains.at(2)[0].x0, 50000);
    EXPECT_TRUE(lines.empty());
}

TEST(Hatching, ThreeShortCloseVectorsMakeOneStubTwoMakeNone)
{
    // dist 100, stub 2.5: vectors below 250 um, and below 120 um so that the centre line covers
    // their ends, count as short; neighbours 100 um apart are close.
    for (size_t count : {size_t(3), size_t(2)}) {
        bvk::HatchSegments chain;
        for (size_t i = 0; i < count; ++i)
            chain.emplace_back(0, int(i) * 100, 110, int(i) * 100);
        std::vector<std::vector<bvk::Point<2, int>>> stubs;
        bvk::gf_stubLines(stubs, chain, 100, 2.5f);
        if (count == 3) {
            ASSERT_EQ(stubs.size(), 1u);
            EXPECT_EQ(stubs[0], (std::vector<Pt>{Pt(55, 0), Pt(55, 100), Pt(55, 200)}));
            // The inner vector of the run leaves the chain; the ends stay hatch vectors.
            EXPECT_EQ(chain, (bvk::HatchSegments{Seg(0, 0, 110, 0), Seg(0, 200, 110, 200)}));
        } else {
            EXPECT_TRUE(stubs.empty());
            EXPECT_EQ(chain.size(), 2u);
        }
    }
    // Vectors of 200 um: a line through their midpoints would leave their ends 100 um away, so
    // they stay vectors; so do lone vectors shorter than the spacing.
    for (const bvk::HatchSegments& kept : {bvk::HatchSegments{Seg(0, 0, 200, 0), Seg(0, 100, 200, 100), Seg(0, 200, 200, 200)},
                                           bvk::HatchSegments{Seg(0, 0, 900, 0), Seg(0, 100, 60, 100), Seg(0, 200, 900, 200)}}) {
        bvk::HatchSegments chain = kept;
        std::vector<std::vector<Pt>> none;
        bvk::gf_stubLines(none, chain, 100, 2.5f);
        EXPECT_TRUE(none.empty());
        EXPECT_EQ(chain, kept);
    }
    // Far apart (more than sqrt(3) x dist): no link.
    bvk::HatchSegments far{Seg(0, 0, 200, 0), Seg(0, 200, 200, 200), Seg(0, 400, 200, 400)};
    std::vector<std::vector<Pt>> stubs;
    bvk::gf_stubLines(stubs, far, 100, 2.5f);
    EXPECT_TRUE(stubs.empty());
    EXPECT_EQ(far.size(), 3u);
}

TEST(Hatching, ShortStripeEndIsAbsorbedByItsCollinearNeighbour)
{
    std::vector<bvk::HatchRecord> records(2);
    records[0].chains[1] = {Seg(0, 0, 300, 0), Seg(0, 100, 4000, 100)};
    records[1].chains[1] = {Seg(5300, 0, 305, 0), Seg(9000, 500, 4000, 500)};
    bvk::gf_mergeShortVectors(records, 500);
    EXPECT_EQ(records[0].chains[1], (bvk::HatchSegments{Seg(0, 100, 4000, 100)}));
    // Spans both and keeps its direction.
    EXPECT_EQ(records[1].chains[1][0], Seg(5300, 0, 0, 0));
    EXPECT_EQ(records[1].chains[1].size(), 2u);

    // Not touching: nothing merges.
    Seg b(1000, 0, 5000, 0);
    EXPECT_FALSE(bvk::gf_mergeCollinear(Seg(0, 0, 300, 0), b));
    EXPECT_EQ(b, Seg(1000, 0, 5000, 0));
}

TEST(Hatching, CellOverlapGrowsEveryChessboardCell)
{
    std::vector<bvk::PatternCell> cells;
    bvk::gf_chessCells(cells, Seg(0, 0, 6000, 6000), 2000, 0.0);
    ASSERT_GT(cells.size(), 4u);
    bvk::gf_growCells(cells, 50);
    for (const bvk::PatternCell& cell : cells) {
        Seg box;
        box.setFromPaths(bvk::Paths64{cell.polygon});
        // Neighbours of side 2000 now overlap by 100 um.
        EXPECT_EQ(box.x1 - box.x0, 2100);
        EXPECT_EQ(box.y1 - box.y0, 2100);
        EXPECT_EQ(box, cell.box);
    }
}

TEST(Hatching, EveryPatternCoversARegionWithAHoleAtTheSpacing)
{
    bvk::Contour<2, int> region = rectangleContour(0, 0, 12000, 9000);
    bvk::Polyline<2, int> hole = rectangle(4000, 3000, 3000, 3000).outer;
    std::reverse(hole.points.begin(), hole.points.end());
    hole.kind = bvk::kPolylineInner;
    hole.normalize();
    region.polygons.front().holes.push_back(hole);
    const double area = 12000.0 * 9000.0 - 3000.0 * 3000.0;
    // The scan lines truncate a point's distance from a line to whole micrometres, which moves a
    // crossing of a slanted line with a steep cell edge a few micrometres along the edge.
    const int t = 6;
    for (int cell : {0, 1, 2, 3, 4, 5}) {
        for (float degrees : {0.f, 30.f, 135.f}) {
            ScanPlanner planner;
            planner.layer = 3;
            ScanPlan plan = fillPlan(cell, 2000, 100, degrees);
            plan.fill.sort = cell % 2;
            hatch(planner, region, plan);
            double total = 0;
            for (const Seg& s : allSegments(planner)) {
                for (const auto& p : {Pt(s.x0, s.y0), Pt(s.x1, s.y1)}) {
                    EXPECT_TRUE(p.x >= -t && p.x <= 12000 + t && p.y >= -t && p.y <= 9000 + t)
                    << "pattern " << cell << " at " << degrees << ": " << p.x << ", " << p.y;
                    EXPECT_FALSE(p.x > 4000 + t && p.x < 7000 - t && p.y > 3000 + t && p.y < 6000 - t)
                    << "pattern " << cell << " at " << degrees << ": " << p.x << ", " << p.y;
                }
                total += length(s);
            }
            const double planned = patternLineFactor(cell, 2000, 100) * area / 100.0;
            EXPECT_NEAR(total, planned, 0.02 * planned) << "pattern " << cell << " at " << degrees;
        }
    }
}

TEST(Hatching, ThinWallsBecomeCentreLinesOrAreDropped)
{
    // A square and a separate strip 100 um wide: with dist 100 the strip is thin.
    for (int opthin : {10, -10}) {
        bvk::Contour<2, int> region = rectangleContour(0, 0, 6000, 6000);
        region.polygons.push_back(rectangle(8000, 0, 100, 5000));
        region.refreshBox(false);
        ScanPlanner planner;
        ScanPlan plan = fillPlan(3, 100000, 100, 0.f);
        plan.fill.opthin = int8_t(opthin);
        HatchRequest request;
        request.code = 2;
        request.thinWalls = true;
        ScanPlanner::hatchWithCells(planner, region, plan, request);
        const std::vector<Seg> segments = allSegments(planner);
        ASSERT_FALSE(segments.empty());
        for (const Seg& s : segments)
            EXPECT_TRUE(s.x0 <= 6002 && s.x1 <= 6002) << opthin;
        size_t centres = 0;
        for (const auto& entry : planner.contourGroups)
            for (const bvk::PlannedContour& c : entry.second) {
                ++centres;
                for (const Pt& p : c.points)
                    EXPECT_TRUE(p.x >= 8000 && p.x <= 8100) << p.x;
            }
        EXPECT_EQ(centres > 0, opthin > 0);
        EXPECT_TRUE(planner.looseContours.empty());
    }
}

namespace {

// A seeded star-shaped polygon around (cx, cy) with a star-shaped hole.
bvk::Polygon<2, int> randomStarWithHole(std::mt19937& random, int cx, int cy)
{
    std::uniform_real_distribution<double> outerRadius(6000, 11000), innerRadius(1000, 2500);
    auto star = [&](std::uniform_real_distribution<double>& radius, int count) {
        std::vector<Pt> points;
        for (int k = 0; k < count; ++k) {
            const double a = 2 * kPi * k / count;
            const double r = radius(random);
            points.emplace_back(cx + int(r * std::cos(a)), cy + int(r * std::sin(a)));
        }
        return points;
    };
    bvk::Polygon<2, int> polygon;
    polygon.outer.points = star(outerRadius, 17);
    polygon.outer.kind = bvk::kPolylineOuter;
    polygon.outer.normalize();
    bvk::Polyline<2, int> hole;
    hole.points = star(innerRadius, 9);
    std::reverse(hole.points.begin(), hole.points.end());
    hole.kind = bvk::kPolylineInner;
    hole.normalize();
    polygon.holes.push_back(hole);
    return polygon;
}

// 0 inside the polygon, else the distance from its boundary.
double outside(const bvk::Polygon<2, int>& polygon, const Pt& p)
{
    int winding = 0;
    int64_t nearest = INT64_MAX;
    std::vector<const std::vector<Pt>*> rings{&polygon.outer.points};
    for (const auto& hole : polygon.holes)
        rings.push_back(&hole.points);
    for (const std::vector<Pt>* ring : rings)
        for (size_t i = 0; i < ring->size(); ++i) {
            const Pt& a = (*ring)[i];
            const Pt& b = (*ring)[(i + 1) % ring->size()];
            nearest = std::min(nearest, p.segmentDistance2(a, b));
            if ((a.y <= p.y) != (b.y <= p.y)) {
                const double x = a.x + double(p.y - a.y) * (b.x - a.x) / double(b.y - a.y);
                if (x > p.x)
                    winding += b.y > a.y ? 1 : -1;
            }
        }
    return winding != 0 ? 0.0 : std::sqrt(double(nearest));
}

// Vector ends lie within 2 um of the outline. Ends are whole micrometres: a crossing lies within
// 0.5 um of its line and a split point within 0.71 um, and the lines step in whole units of their
// intercept (0.5 um across), so two neighbouring vectors' midpoints can differ from 80 um by up
// to 1.9 um; these polygons reach 1.4 um.
constexpr double kCrossingSlack = 2.0;
constexpr double kSpacingSlack = 1.5;

// The hatch direction of a vector: every pattern turns its lines by multiples of 15 degrees from
// theta, so the nearest such angle is the line's exact direction.
double lineAngle(const Seg& s, double theta)
{
    const double a = std::atan2(double(s.y1) - s.y0, double(s.x1) - s.x0);
    double best = theta, bestError = 10;
    for (int k = 0; k < 12; ++k) {
        const double candidate = theta + k * kPi / 12;
        const double error = std::fabs(std::sin(a - candidate));
        if (error < bestError) {
            bestError = error;
            best = candidate;
        }
    }
    return best;
}

} // namespace

TEST(Hatching, SeededRandomPolygonsAreCoveredByEveryPattern)
{
    std::mt19937 random(4901);
    for (int round = 0; round < 3; ++round) {
        const bvk::Polygon<2, int> polygon = randomStarWithHole(random, 20000, 15000);
        bvk::Contour<2, int> region;
        region.polygons.push_back(polygon);
        region.refreshBox(false);
        const double area = std::fabs(netArea(region));
        for (int cell : {0, 1, 2, 3, 4, 5}) {
            ScanPlanner planner;
            planner.layer = 2 + round;
            const float degrees = float(std::uniform_real_distribution<double>(0, 180)(random));
            ScanPlan plan = fillPlan(cell, 3000, 80, degrees);
            plan.fill.sort = int8_t(round % 2);
            hatch(planner, region, plan);
            const double theta = std::fmod(degrees * kPi / 180, kPi / 2);
            double total = 0;
            for (const auto& entry : planner.hatchGroups)
                for (const bvk::HatchGroup& group : entry.second)
                    for (size_t i = 0; i < group.segments.size(); ++i) {
                        const Seg& s = group.segments[i];
                        EXPECT_LE(outside(polygon, Pt(s.x0, s.y0)), kCrossingSlack) << cell;
                        EXPECT_LE(outside(polygon, Pt(s.x1, s.y1)), kCrossingSlack) << cell;
                        total += length(s);
                        if (i == 0)
                            continue;
                        // Consecutive vectors of one group lie on parallel lines a whole number of
                        // spacings apart.
                        const Seg& r = group.segments[i - 1];
                        const double a = lineAngle(s, theta), ar = lineAngle(r, theta);
                        if (a != ar)
                            continue;
                        auto offset = [a](const Seg& v) {
                            return ((v.y0 + v.y1) * std::cos(a) - (v.x0 + v.x1) * std::sin(a)) / 2;
                        };
                        const double d = std::fabs(offset(s) - offset(r));
                        // Vectors of one line (d near 0) do not count.
                        if (d > 0.5 * 80 && d < 1.5 * 80) {
                            EXPECT_NEAR(d, 80, kSpacingSlack) << "pattern " << cell;
                        }
                    }
            const double planned = patternLineFactor(cell, 3000, 80) * area / 80.0;
            EXPECT_NEAR(total, planned, 0.02 * planned) << "pattern " << cell << " round " << round;
        }
    }
}

TEST(Hatching, PlannedPartGetsHatchRecordsThroughTheSeam)
{
    bvk::ProcessParam params;
    makePlain(params);
    params.nrml.fill.cell = 3;
    params.nrml.fill.dist = 100;
    params.nrml.fill.size = 100000;
    params.nrml.fill.stub = 0.f;
    const bvk::Part3D part = makePart(1, 7);
    ScanPlanOptions options;
    options.hatch = &ScanPlanner::hatchWithCells;
    options.readLayer = [](bvk::Contour<2, int>& out, uint16_t, int) {
        out.reset();
        return false;
    };
    ScanPlanner planner(options);
    planner.beginLayer(5, 0, nullptr);
    bvk::Contour<2, int> contour = rectangleContour(0, 0, 5000, 4000);
    ASSERT_TRUE(planner.prepare(&part, contour, &params));
    std::list<LayerScanPath> out;
    planner.planPart(out);
    size_t hatchPoints = 0;
    for (const LayerScanPath& record : out)
        if (ScanTag::region(record.tag) == 2 && ScanTag::kind(record.tag) == bvk::ScanKindHatch)
            hatchPoints += record.points.size();
    // About 40 lines, two points each.
    EXPECT_GE(hatchPoints, 70u);
}

TEST(Hatching, StripesRefuseAHatchDirectionInTheWindBand)
{
    FillPlan fill;
    fill.size = 2000;
    fill.windy = 10.f;
    const Seg box(0, 0, 8000, 8000);
    std::vector<bvk::PatternCell> cells;
    // Angle 0 runs the stripes along x and hatches them at 90 degrees.
    EXPECT_FALSE(bvk::gf_stripeCells(cells, box, fill, 0.0, true));
    EXPECT_TRUE(cells.empty());
    ASSERT_TRUE(bvk::gf_stripeCells(cells, box, fill, 0.0, false));
    ASSERT_GE(cells.size(), 4u);
    for (const bvk::PatternCell& cell : cells) {
        EXPECT_NEAR(cell.angle, kPi / 2, 1e-6);
        EXPECT_EQ(cell.box.y1 - cell.box.y0, 2000);
    }
    // The planner steps the angle until the stripes are allowed.
    ScanPlanOptions options;
    options.pvxy = true;
    ScanPlanner planner(options);
    ScanPlan plan = fillPlan(4, 2000, 100, 0.f);
    plan.fill.windy = 10.f;
    std::vector<bvk::HatchCell> hatchCells;
    bvk::Paths64 rings;
    rectangle(0, 0, 8000, 8000).appendPaths64(rings);
    planner.makeCells(hatchCells, rings, plan, 0.f);
    ASSERT_FALSE(hatchCells.empty());
    for (const bvk::HatchCell& c : hatchCells)
        EXPECT_FALSE(bvk::gf_inWindBand(c.angle, 10 * 0.01745329252, true)) << c.angle;
}

TEST(Hatching, InteriorPointsLieWithinHalfTheSpacingOfAHatchWhereTheOutlineRunsShallow)
{
    // A wedge whose long side meets the scan lines at a shallow angle, so that its vectors grow
    // from a few um to a few hundred: short runs, stubs and tiny ends. Every point of the wedge
    // lies within half the spacing plus 10 um of a vector, of a stub line or of the outline,
    // which its contour scans.
    struct Case {
        int cell;
        float degrees;
        float stub;
    };
    const Case cases[] = {{0, 0.f, 2.5f}, {0, 2.f, 2.5f}, {0, 90.f, 2.5f}, {0, 88.f, 2.5f}, {0, 0.f, 0.f}, {0, 2.f, 0.f}};
    bvk::Polygon<2, int> wedge;
    wedge.outer.points = {Pt(0, 0), Pt(12000, 0), Pt(12000, 700), Pt(0, 20)};
    wedge.outer.kind = bvk::kPolylineOuter;
    wedge.outer.normalize();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "cell " << c.cell << " at " << c.degrees << " stub " << c.stub);
        ScanPlanner planner;
        planner.layer = 4;
        // One cell over the whole wedge: no seams between cells of other angles.
        ScanPlan plan = fillPlan(c.cell, 30000, 100, c.degrees);
        plan.fill.stub = c.stub;
        plan.fill.strip = 200;
        bvk::Contour<2, int> region;
        region.polygons.push_back(wedge);
        region.refreshBox(false);
        hatch(planner, region, plan);
        std::vector<Seg> marks = allSegments(planner);
        for (const auto& group : planner.contourGroups)
            for (const bvk::PlannedContour& line : group.second)
                for (size_t i = 1; i < line.points.size(); ++i)
                    marks.emplace_back(line.points[i - 1].x, line.points[i - 1].y, line.points[i].x, line.points[i].y);
        ASSERT_FALSE(marks.empty());
        const std::vector<Pt>& outline = wedge.outer.points;
        for (size_t i = 0; i < outline.size(); ++i) {
            const Pt& a = outline[i];
            const Pt& b = outline[(i + 1) % outline.size()];
            marks.emplace_back(a.x, a.y, b.x, b.y);
        }
        double worst = 0;
        Pt where;
        // The stubs and short vectors lie in the wedge's narrow half.
        for (int x = 5; x < 6000; x += 10)
            for (int y = 1; y < 700; y += 4) {
                const Pt p(x, y);
                if (outside(wedge, p) > 0)
                    continue;
                int64_t best = INT64_MAX;
                for (const Seg& s : marks)
                    best = std::min(best, p.segmentDistance2(Pt(s.x0, s.y0), Pt(s.x1, s.y1)));
                if (std::sqrt(double(best)) > worst) {
                    worst = std::sqrt(double(best));
                    where = p;
                }
            }
        EXPECT_LE(worst, 100 / 2 + 10) << "at " << where.x << " " << where.y;
    }
}

namespace {

// The largest distance from a point inside the polygon (sampled every 14 um from a seeded start,
// and every probe) to the nearest vector, stub line or contour of the planner, or to the outline,
// which the contour scans; where names the point.
double farthestFromMarks(const ScanPlanner& planner, bvk::Polygon<2, int>& polygon, std::mt19937& random, Pt& where,
                         const std::vector<Pt>& probes = {})
{
    std::uniform_real_distribution<double> unit(0, 1);
    coverage_test::MarkGrid marks(200);
    for (const Seg& s : allSegments(planner))
        marks.add(s.x0, s.y0, s.x1, s.y1);
    for (const auto& group : planner.contourGroups)
        for (const bvk::PlannedContour& line : group.second)
            for (size_t i = 1; i < line.points.size(); ++i)
                marks.add(line.points[i - 1].x, line.points[i - 1].y, line.points[i].x, line.points[i].y);
    std::vector<const std::vector<Pt>*> rings{&polygon.outer.points};
    for (const auto& hole : polygon.holes)
        rings.push_back(&hole.points);
    for (const std::vector<Pt>* r : rings)
        for (size_t i = 0; i < r->size(); ++i) {
            const Pt& a = (*r)[i];
            const Pt& b = (*r)[(i + 1) % r->size()];
            marks.add(a.x, a.y, b.x, b.y);
        }
    polygon.outer.updateBox();
    const bvk::Primitive<2, 2, int>& box = polygon.outer.box;
    double worst = 0;
    auto probe = [&](const Pt& p) {
        bool in = false;
        for (const std::vector<Pt>* r : rings)
            for (size_t i = 0, j = r->size() - 1; i < r->size(); j = i++) {
                const Pt& a = (*r)[i];
                const Pt& b = (*r)[j];
                if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + double(p.y - a.y) * (b.x - a.x) / double(b.y - a.y))
                    in = !in;
            }
        if (!in)
            return;
        const double d = marks.nearest(p.x, p.y);
        if (d > worst) {
            worst = d;
            where = p;
        }
    };
    const int step = 14;
    for (int x = box.x0 + int(step * unit(random)); x < box.x1; x += step)
        for (int y = box.y0 + int(step * unit(random)); y < box.y1; y += step)
            probe(Pt(x, y));
    for (const Pt& p : probes)
        probe(p);
    return worst;
}

} // namespace

TEST(Hatching, EveryInteriorPointLiesWithinHalfTheSpacingOfAHatchAcrossCellSeams)
{
    // Seeded regions (turned rectangles, some with a hole) in chessboard squares, stripes,
    // hexagon rhombi (both phases) and octagon pieces without overlap: where a cell whose lines
    // run along the seam meets one whose vectors end on it, where three to six cells meet, and
    // across stripe seams, no point of the region lies farther than half the spacing plus 10 um
    // from a vector, a stub line or the outline, which the contour scans.
    std::mt19937 random(15302);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 24; ++round) {
        // A turned rectangle, half of them with a turned square hole.
        const double w = 2500 + 2500 * unit(random), h = 2500 + 2500 * unit(random), turn = kPi * unit(random);
        auto turned = [turn](double x, double y) {
            return Pt(int(std::lround(x * std::cos(turn) - y * std::sin(turn))),
                      int(std::lround(x * std::sin(turn) + y * std::cos(turn))));
        };
        bvk::Polygon<2, int> polygon;
        polygon.outer.points = {turned(0, 0), turned(w, 0), turned(w, h), turned(0, h)};
        polygon.outer.kind = bvk::kPolylineOuter;
        polygon.outer.normalize();
        if (round < 12 ? round % 2 == 1 : (round / 2) % 2 == 1) {
            const double k = 300 + 400 * unit(random), cx = w / 2, cy = h / 2;
            bvk::Polyline<2, int> hole;
            hole.points = {turned(cx - k, cy - k), turned(cx - k, cy + k), turned(cx + k, cy + k), turned(cx + k, cy - k)};
            hole.kind = bvk::kPolylineInner;
            hole.normalize();
            polygon.holes.push_back(hole);
        }
        bvk::Contour<2, int> region;
        region.polygons.push_back(polygon);
        region.refreshBox(false);
        const int cell = round >= 12 ? 1 + round % 2 : (round % 3 == 2 ? 4 : 0);
        const int dist = round % 12 < 6 ? 100 : 70 + int(60 * unit(random));
        const int size = 800 + int(1000 * unit(random));
        const float degrees = float(180 * unit(random));
        SCOPED_TRACE(::testing::Message() << "round " << round << " pattern " << cell << " size " << size << " dist "
                                          << dist << " at " << degrees);
        ScanPlanner planner;
        // Rhombi start from corner 0 on even layers and from corner 1 on odd ones.
        planner.layer = cell == 1 ? 3 + (round / 4) % 2 : 3;
        ScanPlan plan = fillPlan(cell, size, dist, degrees);
        if (cell == 1)
            plan.fill.next = 4; // a fixed angle whose rhombi follow the layer
        plan.fill.stub = 2.5f;
        plan.fill.sort = int8_t(round < 12 ? round % 2 : (round / 3) % 2);
        hatch(planner, region, plan);
        Pt where;
        const double worst = farthestFromMarks(planner, polygon, random, where);
        EXPECT_LE(worst, dist / 2.0 + 10) << "at " << where.x << " " << where.y;
    }
}

TEST(Hatching, CellsJustOverWholeSpacingsAcrossKeepTheirCornersCovered)
{
    // Rhombi and octagon pieces whose height across their lines is a whole number of spacings
    // plus 1 to 8 um, at angles where the three rhombus directions or the octagon's four meet
    // the lines' units differently: every point, the cells' corners included (where six rhombi
    // meet at 60 degrees, the corner lies the first line's gap over sin 60 from it), lies within
    // half the spacing plus 10 um of a vector.
    struct Case {
        int cell;
        int size;
        float degrees;
    };
    // Hexagon circumradius -> rhombus height: 1966 -> 1702.6, 1969 -> 1705.2, 1970 -> 1706.1,
    // 1164 -> 1008.1, 925 -> 801.1 um. Octagon side -> 45 degree rhombus height, square side:
    // 1984 -> 1402.9, 1987 -> 1405.0, 1143 -> 808.2, 1416 -> 1001.3, 1001 -> 707.8 and 1001 um.
    const Case cases[] = {{1, 1966, 0.f},   {1, 1969, 37.f},  {1, 1970, 0.f},  {1, 1164, 71.f}, {1, 925, 120.f},
                          {1, 1853, 10.f}, {1, 814, 77.f}, {2, 1984, 0.f},   {2, 1987, 52.f},  {2, 1143, 16.f}, {2, 1416, 105.f}, {2, 1001, 0.f}};
    std::mt19937 random(15303);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pattern " << c.cell << " size " << c.size << " at " << c.degrees);
        bvk::Polygon<2, int> square = rectangle(0, 0, 5000, 5000);
        bvk::Contour<2, int> region;
        region.polygons.push_back(square);
        region.refreshBox(false);
        ScanPlanner planner;
        planner.layer = 3;
        ScanPlan plan = fillPlan(c.cell, c.size, 100, c.degrees);
        hatch(planner, region, plan);
        // The corners where the cells meet, besides the sampled points.
        std::vector<bvk::HatchCell> cells;
        bvk::Paths64 rings;
        square.appendPaths64(rings);
        planner.makeCells(cells, rings, plan, float(c.degrees * kPi / 180));
        std::vector<Pt> corners;
        for (const bvk::HatchCell& cell : cells)
            for (const bvk::Point64& p : cell.pattern)
                corners.emplace_back(int(p.x), int(p.y));
        ASSERT_GT(corners.size(), 40u);
        Pt where;
        const double worst = farthestFromMarks(planner, square, random, where, corners);
        EXPECT_LE(worst, 100 / 2.0 + 10) << "at " << where.x << " " << where.y;
    }
}
