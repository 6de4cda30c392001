/*
 * Tests the closing steps of scan planning on hand-made input. The record tests put contours and
 * hatch vectors straight into the planner's groups, using the first half of a makeTag pair as
 * group key and the second as tag, then call emitRecords and read the point flags. In the expected
 * lists 2 opens a pass, 1 marks up to the point and 0 travels to it without marking. The remaining
 * tests call the tag, repeat count and geometry helpers directly; for ScanPath the order is
 * fromPolyline, then setting cut marks, then cutPieces, which uses the path up.
 */
#include "ScanPlannerFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>

using namespace scanplan_test;
using bvk::HatchGroup;
using bvk::PlannedContour;
using bvk::ScanPath;
using bvk::ScanPiece;
using bvk::ScanPlanner;

namespace {

std::vector<uint8_t> flagsOf(const LayerScanPath& record)
{
    std::vector<uint8_t> flags;
    for (const LayerScanPoint& p : record.points)
        flags.push_back(p.flag);
    return flags;
}

// A planner over a solid part 7 with a plain plan, outside any layer callback.
struct PlannerSetup {
    // Declared ahead of the planner, so both outlive it: the planner gets their addresses in the
    // constructor. A copied setup would have a planner that still points into the original.
    bvk::ProcessParam params;
    bvk::Part3D part = makePart(7, 7);
    ScanPlanner planner;
    PlannerSetup()
    {
        makePlain(params);
        planner.part = &part;
        planner.params = &params;
    }
};

// Each segment is written as start x, start y, end x, end y; the direction matters because the
// tests check at which end a record begins.
HatchGroup hatchGroup(uint64_t tag, std::initializer_list<bvk::Primitive<2, 2, int>> segments)
{
    HatchGroup g;
    g.tag = tag;
    g.segments.assign(segments.begin(), segments.end());
    return g;
}

// Unlike the rectangle fixture this does not normalise, so the points stay in the order written
// and tests may index them.
bvk::Polyline<2, int> line(std::initializer_list<Pt> points, uint8_t kind)
{
    bvk::Polyline<2, int> l;
    l.points.assign(points.begin(), points.end());
    l.kind = kind;
    l.updateBox();
    return l;
}

} // namespace

TEST(ScanPaths, RepeatedContourWhoseEndsMeetIsOneMarkLine)
{
    PlannerSetup s;
    s.params.nrml.outer.repeat = 3;
    const auto tags = s.planner.makeTag(0, 2, bvk::kPolylineOuter, 0);
    PlannedContour c;
    c.tag = tags.second;
    // The last point lies 3 and 2 um off the first: the next pass continues the mark.
    c.points = {Pt(0, 0), Pt(1000, 0), Pt(1000, 1000), Pt(0, 1000), Pt(3, -2)};
    s.planner.contourGroups[tags.first].push_back(c);
    std::list<LayerScanPath> out;
    s.planner.emitRecords(out);
    ASSERT_EQ(out.size(), 1u);
    const std::vector<uint8_t> flags = flagsOf(out.front());
    // The first pass keeps all five points. Each repeat leaves out its first point, because the
    // mark simply runs on from the last one, so it adds four: 13 points, one flag 2 and twelve
    // flag 1.
    EXPECT_EQ(flags.size(), 5u + 4u + 4u);
    EXPECT_EQ(flags.front(), 2);
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 2), 1);
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 1), 12);
    EXPECT_EQ(out.front().colour, 0xff000000u);
    EXPECT_TRUE(out.front().box.isEmpty());

    // 6 um apart the passes start anew.
    s.planner.contourGroups.clear();
    c.points.back() = Pt(6, 0);
    s.planner.contourGroups[tags.first].push_back(c);
    out.clear();
    s.planner.emitRecords(out);
    ASSERT_EQ(out.size(), 1u);
    const std::vector<uint8_t> apart = flagsOf(out.front());
    // One flag 2 per pass now. The gaps tried, 3 um and 6 um, only bracket the joining limit.
    EXPECT_EQ(std::count(apart.begin(), apart.end(), 2), 3);
}

TEST(ScanPaths, SupportLinkJoinsVectorsWithinTwoHatchDistances)
{
    struct Case {
        int spacing; // in tenths of sprt_fill_dist
        bool link;
        std::vector<uint8_t> flags;
    };
    // A joined vector adds a single flag 1 point, a separate one a flag 0 start and a flag 1 end.
    // Three vectors therefore give 4 points when linked and 6 when not. With a distance of 100 the
    // spacings are 150 and 300, either side of 200; with the link off even 150 stays separate.
    const Case cases[] = {
        {15, true, {2, 1, 1, 1}},
        {30, true, {2, 1, 0, 1, 0, 1}},
        {15, false, {2, 1, 0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spacing);
        PlannerSetup s;
        s.params.sprt.fill.dist = 100;
        s.params.sprt.link = c.link;
        // Multiplying first keeps the tenths in integer arithmetic: 100 * 15 / 10 is 150, whereas
        // 15 / 10 would already be cut to 1.
        const int d = 100 * c.spacing / 10;
        const auto tags = s.planner.makeTag(0, 1, 0, 0);
        // The vectors alternate in direction, so each starts straight above the end of the one
        // before and the gap is exactly d.
        s.planner.hatchGroups[tags.first].push_back(
            hatchGroup(tags.second, {{0, 0, 1000, 0}, {1000, d, 0, d}, {0, 2 * d, 1000, 2 * d}}));
        // A low draw leaves the group in its planned order; turned round, it would end at y = 0
        // instead of 2 * d.
        ScriptedDraws keep({0.1f});
        std::list<LayerScanPath> out;
        s.planner.emitRecords(out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(flagsOf(out.front()), c.flags);
        EXPECT_EQ(out.front().points.back().y, 2 * d);
    }
}

TEST(ScanPaths, ScriptedDrawReversesOrKeepsAGroup)
{
    struct Case {
        float draw;
        int region;
        bool begdir;
        int firstX;
        size_t drawn;
    };
    const Case cases[] = {
        {0.6f, 2, false, 100, 1}, // reversed
        {0.4f, 2, false, 0, 1},   // kept
        {0.6f, 4, true, 0, 0},    // down-skin with a fixed start side draws nothing
        {0.6f, 3, true, 0, 0},
        {0.6f, 4, false, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        PlannerSetup s;
        // The fixed start side is switched on in one skin plan at a time, which shows that region
        // 4 follows dwsk and region 3 follows upsk.
        s.params.dwsk.begdir = c.region == 4 && c.begdir;
        s.params.upsk.begdir = c.region == 3 && c.begdir;
        const auto tags = s.planner.makeTag(0, c.region, 0, 0);
        s.planner.hatchGroups[tags.first].push_back(hatchGroup(tags.second, {{0, 0, 100, 0}, {0, 50, 100, 50}}));
        ScriptedDraws draws({c.draw});
        std::list<LayerScanPath> out;
        s.planner.emitRecords(out);
        ASSERT_EQ(out.size(), 1u);
        // Both vectors run from x = 0 to x = 100, so a first x of 100 means the group is scanned
        // from the far end of a vector.
        EXPECT_EQ(out.front().points.front().x, c.firstX);
        EXPECT_EQ(out.front().points.front().flag, 2);
        // The number of draws is part of the contract: one draw too many would shift every later
        // value taken from the same source.
        EXPECT_EQ(draws.drawn(), c.drawn);
    }
}

TEST(ScanPaths, RepeatedHatchPassesDrawEachTimeAndKeepTheTurn)
{
    PlannerSetup s;
    // Set together with the repeat, since hatching repeats only when its plan has multi above 0;
    // the support cases of RepeatCountByRegionAndKind show the same rule with 1 against 5.
    s.params.nrml.fill.multi = 3;
    s.params.nrml.hatch.repeat = 3;
    const auto tags = s.planner.makeTag(0, 2, 0, 0);
    s.planner.hatchGroups[tags.first].push_back(hatchGroup(tags.second, {{0, 0, 100, 0}}));
    // Each pass starts from the direction the previous one left, not from the planned one. So 0.9
    // turns the group, 0.1 leaves it as it is and 0.9 turns it again, giving first x values of
    // 100, 100 and 0.
    ScriptedDraws draws({0.9f, 0.1f, 0.9f});
    std::list<LayerScanPath> out;
    s.planner.emitRecords(out);
    ASSERT_EQ(out.size(), 1u);
    const auto& p = out.front().points;
    ASSERT_EQ(p.size(), 6u);
    // Turned, kept turned, turned back.
    EXPECT_EQ(p[0].x, 100);
    EXPECT_EQ(p[2].x, 100);
    EXPECT_EQ(p[4].x, 0);
    EXPECT_EQ(draws.drawn(), 3u);
}

TEST(ScanPaths, RecordsComeHatchFirstThenGroupsThenLooseContours)
{
    PlannerSetup s;
    ScriptedDraws keep({0.f});
    const auto outer = s.planner.makeTag(0, 2, bvk::kPolylineOuter, 0);
    const auto inner = s.planner.makeTag(0, 2, bvk::kPolylineInner, 1);
    const auto hatch3 = s.planner.makeTag(0, 3, 0, 0);
    const auto hatch2 = s.planner.makeTag(0, 2, 0, 0);
    PlannedContour loose;
    loose.tag = outer.second;
    loose.points = {Pt(0, 0), Pt(10, 0), Pt(10, 10)};
    s.planner.looseContours.emplace_back(outer.first, loose);
    s.planner.looseContours.emplace_back(outer.first, loose);
    PlannedContour grouped = loose;
    grouped.tag = inner.second;
    s.planner.contourGroups[inner.first].push_back(grouped);
    s.planner.contourGroups[inner.first].push_back(grouped);
    // Region 3 goes in before region 2, and the contours before both, so the expected order cannot
    // come from the order of insertion.
    s.planner.hatchGroups[hatch3.first].push_back(hatchGroup(hatch3.second, {{0, 0, 5, 5}}));
    s.planner.hatchGroups[hatch2.first].push_back(hatchGroup(hatch2.second, {{0, 0, 5, 5}}));
    std::list<LayerScanPath> out;
    s.planner.emitRecords(out);
    std::vector<uint64_t> tags;
    for (const LayerScanPath& r : out)
        tags.push_back(r.tag);
    // Same-tag contours share a record; loose contours get one each.
    EXPECT_EQ(tags, (std::vector<uint64_t>{hatch2.second, hatch3.second, inner.second, outer.second, outer.second}));
    // The third record holds both grouped contours in full, three points each.
    EXPECT_EQ(std::next(out.begin(), 2)->points.size(), 6u);
}

TEST(ScanPaths, TagsRoundTrip)
{
    PlannerSetup s;
    struct Case {
        int field, region, flags, island;
        // Expected kind: 0 for hatching, 6 for outlines and lines, 10 for holes.
        uint8_t kind;
    };
    const Case cases[] = {
        {3, 4, bvk::kPolylineInner, 9, 10},
        {0, 1, bvk::kPolylineInner, 0, 6},      // support holes scan as outlines
        {300, 2, bvk::kPolylineLine, 65535, 6}, // field keeps its low 8 bits
        {1, 5, 0, 2, 0},
        {1, 0, 9, 2, 10},                       // an open piece of a hole in region 0: the initial hole laser
    };
    for (const Case& c : cases) {
        const auto t = s.planner.makeTag(c.field, c.region, c.flags, c.island);
        EXPECT_EQ(ScanTag::part(t.second), 7);
        EXPECT_EQ(ScanTag::island(t.second), uint16_t(c.island));
        // For 300 the stored field is 300 - 256 = 44.
        EXPECT_EQ(ScanTag::field(t.second), uint8_t(c.field));
        EXPECT_EQ(ScanTag::slot(t.second), 0);
        EXPECT_EQ(ScanTag::region(t.second), c.region);
        EXPECT_EQ(ScanTag::kind(t.second), c.kind);
        // The group key is the tag with bits 16 to 31 cleared, so tags that differ only there fall
        // into the same group.
        EXPECT_EQ(t.first, t.second & ~(uint64_t(0xFFFF) << 16));
    }
    // Support outlines of solid parts become holes when the support plan asks for no skin.
    s.params.sprt.noskn = true;
    EXPECT_EQ(ScanTag::kind(s.planner.makeTag(0, 1, bvk::kPolylineOuter, 0).second), 10);
    // The planner points at this part, so the change takes effect at once: for a shell the same
    // outline keeps kind 6.
    s.part.tag = 1;
    EXPECT_EQ(ScanTag::kind(s.planner.makeTag(0, 1, bvk::kPolylineOuter, 0).second), 6);
}

TEST(ScanPaths, RepeatCountByRegionAndKind)
{
    bvk::ProcessParam p;
    makePlain(p);
    // Every repeat set here has its own number, so a result tells which field it was read from; 1
    // is the plain value.
    p.init.hatch.repeat = 4;
    p.sprt.outer.repeat = 2;
    p.sprt.inner.repeat = 3;
    p.sprt.hatch.repeat = 5;
    p.dwsk.outer.repeat = 6;
    p.nrml.shell.laser.repeat = 7;
    auto tag = [](int region, int kind) { return ScanTag::make(1, 0, 0, 0, uint8_t(region), uint8_t(kind)); };
    struct Case {
        int region, kind, initMulti, sprtMulti, expected;
    };
    // Region 0 repeats contours and hatching alike, but only with init.fill.multi set. Region 1
    // outlines and holes use their own counts regardless, while its hatching needs
    // sprt.fill.multi. Region 5 repeats for kind 6 and not for kind 0.
    const Case cases[] = {
        {0, 6, 0, 0, 1}, {0, 6, 3, 0, 4}, {0, 0, 3, 0, 4}, {1, 6, 0, 0, 2}, {1, 10, 0, 0, 3},
        {1, 0, 0, 0, 1}, {1, 0, 0, 3, 5}, {4, 6, 0, 0, 6}, {5, 6, 0, 0, 7}, {5, 0, 0, 0, 1},
        {6, 6, 0, 0, 1},
    };
    for (const Case& c : cases) {
        p.init.fill.multi = int8_t(c.initMulti);
        p.sprt.fill.multi = int8_t(c.sprtMulti);
        EXPECT_EQ(ScanPlanner::repeatCount(tag(c.region, c.kind), &p), c.expected) << c.region << " " << c.kind;
    }
    // Without a plan the count falls back to a single pass.
    EXPECT_EQ(ScanPlanner::repeatCount(tag(0, 6), nullptr), 1);
}

TEST(ScanPaths, InnerFillRecordTurnsToHatchKindAfterAContour)
{
    PlannerSetup s;
    const auto tags = s.planner.makeTag(0, 5, bvk::kPolylineOuter, 0);
    PlannedContour c;
    c.tag = tags.second;
    c.points = {Pt(0, 0), Pt(10, 0), Pt(10, 10), Pt(0, 0)};
    std::list<LayerScanPath> out;
    out.emplace_back();
    out.back().tag = tags.second;
    ScanPlanner::appendContour(out.back(), c, &s.params);
    // Only the kind changes, the region stays 5; later readers of the tag see the record as
    // inner-fill hatching.
    EXPECT_EQ(ScanTag::kind(out.back().tag), 0);
    EXPECT_EQ(ScanTag::region(out.back().tag), 5);
    // A single point adds nothing.
    c.points.resize(1);
    LayerScanPath r;
    ScanPlanner::appendContour(r, c, &s.params);
    EXPECT_TRUE(r.points.empty());
}

TEST(ScanPaths, CloseRingSnapsWithinFourMicrometres)
{
    struct Case {
        int offset;
        size_t size;
    };
    // Size 4 means the last point was replaced by the first, size 5 that a copy of the first was
    // appended. The offset applies to both axes, so 4 is already about 5.7 um away and still
    // snaps; 4 is no straight-line limit.
    for (const Case& c : {Case{4, 4}, Case{-4, 4}, Case{5, 5}, Case{0, 4}}) {
        std::vector<Pt> ring{Pt(0, 0), Pt(1000, 0), Pt(1000, 1000), Pt(c.offset, c.offset)};
        EXPECT_TRUE(bvk::gf_closeRing(ring));
        EXPECT_EQ(ring.size(), c.size) << c.offset;
        EXPECT_EQ(ring.back(), ring.front());
    }
    std::vector<Pt> two{Pt(0, 0), Pt(9, 9)};
    // Two points cannot enclose anything, so the call reports failure and leaves them alone.
    EXPECT_FALSE(bvk::gf_closeRing(two));
    EXPECT_EQ(two.size(), 2u);
}

TEST(ScanPaths, FromPolylineNeedsEnoughPoints)
{
    ScanPath path;
    // Two points are too few for a closed outline, so the path stays empty, yet the same two
    // points make a valid open line below.
    path.fromPolyline(line({Pt(0, 0), Pt(100, 0)}, bvk::kPolylineOuter));
    EXPECT_TRUE(path.points.empty());
    std::list<ScanPiece> pieces;
    EXPECT_FALSE(path.cutPieces(pieces, 50));

    path.fromPolyline(line({Pt(0, 0), Pt(100, 0)}, bvk::kPolylineLine));
    ASSERT_EQ(path.points.size(), 2u);
    EXPECT_EQ(path.count, 2u);
    // Both ends of an open line count as cuts from the start, which is why cutPieces returns it
    // whole without a mark being set.
    EXPECT_TRUE(path.points.front().cut && path.points.back().cut);
    EXPECT_FALSE(path.points.front().keepPrev);
    // Nothing follows the last point, so no piece may start there.
    EXPECT_FALSE(path.points.back().keepNext || path.points.back().startable);
    ASSERT_TRUE(path.cutPieces(pieces, 50));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces.front().line.kind, bvk::kPolylineLine);
    EXPECT_EQ(pieces.front().line.points, (std::vector<Pt>{Pt(0, 0), Pt(100, 0)}));
    EXPECT_TRUE(bvk::PieceEnds::isNone(pieces.front().ends.before));
    EXPECT_TRUE(bvk::PieceEnds::isNone(pieces.front().ends.after));
    // Nothing is left to cut.
    EXPECT_FALSE(path.cutPieces(pieces, 50));
}

TEST(ScanPaths, CutPiecesShareBoundaryPointsAndReachPastThem)
{
    // An open line cut at its middle point: both halves reach 100 um past the cut, straight on.
    ScanPath path;
    path.fromPolyline(line({Pt(0, 0), Pt(1000, 0), Pt(2000, 0)}, bvk::kPolylineLine));
    path.points[1].cut = 1;
    std::list<ScanPiece> pieces;
    ASSERT_TRUE(path.cutPieces(pieces, 100));
    ASSERT_EQ(pieces.size(), 2u);
    // The neighbour lies straight ahead, so the extended point replaces the cut point: 1000 + 100
    // = 1100 here and 1000 - 100 = 900 in the second half.
    EXPECT_EQ(pieces.front().line.points, (std::vector<Pt>{Pt(0, 0), Pt(1100, 0)}));
    EXPECT_EQ(pieces.back().line.points, (std::vector<Pt>{Pt(900, 0), Pt(2000, 0)}));
    EXPECT_EQ(pieces.back().ends.before, Pt(0, 0));

    // A closed square of an inner source cut at two corners: two open pieces of kind 9 whose
    // extensions turn the corner and are inserted.
    path.fromPolyline(line({Pt(0, 0), Pt(1000, 0), Pt(1000, 1000), Pt(0, 1000)}, bvk::kPolylineInner));
    path.points[1].cut = 1;
    path.points[3].cut = 1;
    pieces.clear();
    ASSERT_TRUE(path.cutPieces(pieces, 50));
    ASSERT_EQ(pieces.size(), 2u);
    const ScanPiece& a = pieces.front();
    EXPECT_EQ(a.line.kind, 9);
    EXPECT_EQ(a.ends.before, Pt(0, 0));
    EXPECT_EQ(a.ends.after, Pt(0, 0));
    // This piece runs from corner 1 over corner 2 to corner 3. Corner 0 is the neighbour at both
    // ends, so each end reaches 50 um toward (0, 0), and both cut corners stay because the
    // direction changes there.
    EXPECT_EQ(a.line.points,
              (std::vector<Pt>{Pt(950, 0), Pt(1000, 0), Pt(1000, 1000), Pt(0, 1000), Pt(0, 950)}));
    EXPECT_EQ(pieces.back().line.points.size(), 3u + 2u);

    // A closed path cut once comes back whole with its own kind.
    path.fromPolyline(line({Pt(0, 0), Pt(1000, 0), Pt(1000, 1000)}, bvk::kPolylineOuter));
    // With one cut the piece starts and ends at the same point, so there is no gap to reach across
    // and no points are added.
    path.points[2].cut = 1;
    pieces.clear();
    ASSERT_TRUE(path.cutPieces(pieces, 50));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces.front().line.kind, bvk::kPolylineOuter);
    EXPECT_EQ(pieces.front().line.points.size(), 3u);
}

TEST(ScanPaths, ExtensionHelpers)
{
    Pt out;
    // The target is 500 um away, so 50 um is a tenth of the way: (30, 40).
    EXPECT_TRUE(bvk::gf_extendToward(out, Pt(0, 0), Pt(300, 400), 50));
    EXPECT_EQ(out, Pt(30, 40));
    // Coinciding points give no direction to extend in.
    EXPECT_FALSE(bvk::gf_extendToward(out, Pt(5, 5), Pt(5, 5), 50));
    // The limit is inclusive: 3 um off the line is near, 4 um is not.
    EXPECT_TRUE(bvk::gf_nearLine(Pt(500, 3), Pt(0, 0), Pt(1000, 0), 3));
    EXPECT_FALSE(bvk::gf_nearLine(Pt(500, 4), Pt(0, 0), Pt(1000, 0), 3));
    EXPECT_TRUE(bvk::gf_nearLine(Pt(5000, 2), Pt(0, 0), Pt(1000, 0), 3)); // the line, not the segment
}
