/*
 * Checks how a square layer outline is divided between the plain part region and its up- and
 * down-skins. Most tests go through SplitRun, which starts a layer, prepares the outline, splits
 * it and gathers the planner's loose contours; the tests then compare those stretches, the contour
 * left to the part, and the skins, which the split changes in place. Two tests call the free
 * functions for vertex insertion, boundary runs and chaining directly. Coordinates are whole
 * micrometres while a skin's minimum length is in millimetres. In the results region 2 is the
 * part, 3 the up-skin and 4 the down-skin.
 */
#include "ScanPlannerFixtures.h"

#include "slicing/SkinContours.h"
#include "slicing/SliceLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace scanplan_test;
using bvk::ScanPlanner;

namespace {

// A closed stretch repeats its first point at the end and an open one does not, which is what
// closedLoop() goes by.
struct Stretch {
    int region;
    std::vector<Pt> points;
};

// A 20 mm square part outline split against the given skins; the stretches in order.
struct SplitRun {
    // prepare() receives the addresses of params and part, so both live beside the planner for the
    // whole run. Tests change params after construction and before split().
    bvk::ProcessParam params;
    bvk::Part3D part = makePart(1, 7);
    ScanPlanner planner;

    // Both skins start with no overlap, no scrap and the same minimum length, so a test has to
    // change just the field it is about.
    SplitRun()
    {
        // Called before the skin settings so that the values assigned below are the ones that
        // stand.
        makePlain(params);
        for (SkinPlan* skin : {&params.upsk, &params.dwsk}) {
            skin->expoly = true;
            skin->exfill = false;
            skin->ovlap = 0;
            skin->scrap = 0;
            skin->length = 10.f;
        }
        params.nrml.skin_mask = 0;
    }

    // The skins are taken by non-const reference because the split may grow them; the scrap tests
    // read the new shapes back from the same objects.
    std::vector<Stretch> split(bvk::Contour<2, int>& up, bvk::Contour<2, int>& down)
    {
        bvk::Contour<2, int> outline = rectangleContour(0, 0, 20000, 20000);
        planner.beginLayer(5, 0, nullptr);
        // EXPECT rather than ASSERT, since gtest's fatal checks return without a value and would
        // not compile in a function that returns a vector. A failed prepare() is reported, but the
        // function goes on.
        EXPECT_TRUE(planner.prepare(&part, outline, &params));
        planner.splitBySkins(up, down);
        std::vector<Stretch> out;
        // The region is packed into each contour's tag and is decoded here, so the tests can
        // compare plain numbers.
        for (const auto& entry : planner.looseContours)
            out.push_back({int(ScanTag::region(entry.second.tag)), entry.second.points});
        return out;
    }
};

// Four points are the least for a real loop, a triangle plus its repeated first point. A line out
// and back, such as A, B, A, does not count as closed.
bool closedLoop(const Stretch& s) { return s.points.size() >= 4 && s.points.front() == s.points.back(); }

} // namespace

// The shared side runs from x 4000 to x 16000, so it is 12 mm long. It passes a minimum of 10 mm
// and becomes a stretch of its own, but falls short of 15 mm, where the outline stays one closed
// part contour.
TEST(SkinContours, ASideAlongTheDownSkinBecomesItsOwnStretchWhenLongEnough)
{
    struct Case {
        float length; // mm
        int overlap;  // um
        bool split;
    };
    const Case cases[] = {{10.f, 0, true}, {15.f, 0, false}, {10.f, 200, true}};
    for (const Case& c : cases) {
        // A new run for each case, so that no planner state carries over from the case before.
        SplitRun run;
        run.params.dwsk.length = c.length;
        run.params.dwsk.ovlap = c.overlap;
        bvk::Contour<2, int> up;
        // 12 mm of the bottom side borders the down-skin.
        bvk::Contour<2, int> down = rectangleContour(4000, 0, 12000, 3000);
        const std::vector<Stretch> stretches = run.split(up, down);
        SCOPED_TRACE(::testing::Message() << "length " << c.length << " overlap " << c.overlap);
        if (!c.split) {
            ASSERT_EQ(stretches.size(), 1u);
            EXPECT_EQ(stretches[0].region, 2);
            EXPECT_TRUE(closedLoop(stretches[0]));
            continue;
        }
        ASSERT_EQ(stretches.size(), 2u);
        // The order of the two stretches is left open. If neither has region 4, the second is
        // taken as the skin and the region check below stops the test.
        const Stretch* skin = stretches[0].region == 4 ? &stretches[0] : &stretches[1];
        const Stretch* rest = stretches[0].region == 4 ? &stretches[1] : &stretches[0];
        ASSERT_EQ(skin->region, 4);
        EXPECT_EQ(rest->region, 2);
        EXPECT_FALSE(closedLoop(*rest));
        // The skin stretch runs along the bottom, reaching overlap past the skin's corners.
        ASSERT_EQ(skin->points.size(), 2u);
        // With an overlap of 200 the skin stretch runs from 3800 to 16200. The rest still ends at
        // 4000 and 16000, so the two cover the overlap twice.
        EXPECT_EQ(skin->points.front(), Pt(4000 - c.overlap, 0));
        EXPECT_EQ(skin->points.back(), Pt(16000 + c.overlap, 0));
        // The rest runs from the skin's end round the other three sides back to its start.
        EXPECT_EQ(rest->points.front(), Pt(16000, 0));
        EXPECT_EQ(rest->points.back(), Pt(4000, 0));
        // The six points are (16000, 0), the corners (20000, 0), (20000, 20000), (0, 20000) and
        // (0, 0), and then (4000, 0).
        EXPECT_EQ(rest->points.size(), 6u);
        // The part region loses the skin.
        EXPECT_NEAR(std::fabs(netArea(run.planner.contour)), 20000.0 * 20000.0 - 12000.0 * 3000.0, 1e3);
    }
}

// With the skin equal to the outline there is no place to cut, so the loop stays whole, changes
// its region to 3 and leaves the part with no contour.
TEST(SkinContours, AnOutlineWhollyOnTheSkinIsOneClosedSkinContour)
{
    SplitRun run;
    bvk::Contour<2, int> down;
    bvk::Contour<2, int> up = rectangleContour(0, 0, 20000, 20000);
    const std::vector<Stretch> stretches = run.split(up, down);
    ASSERT_EQ(stretches.size(), 1u);
    EXPECT_EQ(stretches[0].region, 3);
    EXPECT_TRUE(closedLoop(stretches[0]));
    EXPECT_FALSE(run.planner.contour.hasContent());
}

// The skin sits in the corner at (0, 0). Its sides at x 0 and y 0 lie on the outline and must stay
// there, while the two inner sides move from 5000 to 5300 for a scrap of 300.
TEST(SkinContours, ScrapGrowsTheSkinButNeverPastTheOutline)
{
    struct Case {
        int scrap;
        bool exfill;
    };
    for (const Case& c : {Case{300, false}, Case{0, false}, Case{300, true}}) {
        SplitRun run;
        run.params.upsk.scrap = c.scrap;
        run.params.upsk.exfill = c.exfill;
        bvk::Contour<2, int> down;
        // A corner skin: two of its sides lie on the outline.
        bvk::Contour<2, int> up = rectangleContour(0, 0, 5000, 5000);
        run.split(up, down);
        // The box is a stored field, so it is brought up to date before it is compared.
        up.refreshBox(false);
        SCOPED_TRACE(::testing::Message() << "scrap " << c.scrap << " exfill " << c.exfill);
        EXPECT_EQ(up.box.x0, 0);
        EXPECT_EQ(up.box.y0, 0);
        EXPECT_NEAR(up.box.x1, 5000 + c.scrap, 1);
        EXPECT_NEAR(up.box.y1, 5000 + c.scrap, 1);
        // With exfill the part region keeps the skin's area.
        const double part = std::fabs(netArea(run.planner.contour));
        // Without exfill the part loses the skin's original 5000 by 5000 even when scrap is 300.
        // Taking off the grown 5300 by 5300 would differ by about 3.1 million, far beyond the
        // tolerance of 1000.
        EXPECT_NEAR(part, 20000.0 * 20000.0 - (c.exfill ? 0.0 : 5000.0 * 5000.0), 1e3);
    }
}

namespace {

// Winding number of the contour's closed loops around p (holes count -1 when clockwise).
int winding(const bvk::Contour<2, int>& c, Pt p)
{
    // Counts the edges that cross the horizontal line through p to the right of p, plus one going
    // up and minus one going down. A point in an open hole meets the outer loop and the hole in
    // opposite senses and comes to 0.
    int w = 0;
    auto visit = [&](const std::vector<Pt>& loop) {
        for (size_t i = 0; i < loop.size(); ++i) {
            const Pt& a = loop[i];
            // The modulo joins the last point to the first. A loop that already repeats its first
            // point gains an edge of no length, which counts nothing.
            const Pt& b = loop[(i + 1) % loop.size()];
            // The sign tells on which side of the edge p lies, positive for the left. The products
            // are taken in double so that they cannot overflow an int.
            const double side = double(b.x - a.x) * (p.y - a.y) - double(p.x - a.x) * (b.y - a.y);
            // One end is compared with <= and the other with >, so a vertex at exactly p's height
            // is counted once and a horizontal edge not at all.
            if (a.y <= p.y && b.y > p.y && side > 0)
                ++w;
            else if (a.y > p.y && b.y <= p.y && side < 0)
                --w;
        }
    };
    for (const bvk::Polygon<2, int>& polygon : c.polygons) {
        visit(polygon.outer.points);
        for (const auto& hole : polygon.holes)
            visit(hole.points);
    }
    return w;
}

} // namespace

// Scrap pushes each side of the hole inwards. A hole of 8000 with a scrap of 300 shrinks to 7400
// and stays open, while one of 500 would shrink by 600 and so closes.
TEST(SkinContours, ScrapGrowsASkinRingIntoItsHoleWithoutFillingIt)
{
    struct Case {
        int hole;    // side of the square hole, um
        int scrap;   // um
        bool keeps;  // the hole stays open
    };
    // A 16 mm skin ring (an overhang around a stem) in the 20 mm part.
    for (const Case& c : {Case{8000, 300, true}, Case{8000, 0, true}, Case{500, 300, false}}) {
        SplitRun run;
        run.params.upsk.scrap = c.scrap;
        bvk::Contour<2, int> down;
        bvk::Contour<2, int> up = rectangleContour(2000, 2000, 16000, 16000);
        bvk::Polygon<2, int> hole = rectangle(10000 - c.hole / 2, 10000 - c.hole / 2, c.hole, c.hole);
        // rectangle() delivers the square as an outer loop, so it is marked as an inner one before
        // it joins the skin's holes.
        hole.outer.kind = bvk::kPolylineInner;
        hole.outer.normalize();
        up.polygons.front().holes.push_back(hole.outer);
        up.refreshBox(false);
        run.split(up, down);
        SCOPED_TRACE(::testing::Message() << "hole " << c.hole << " scrap " << c.scrap);
        EXPECT_EQ(winding(up, Pt(10000, 10000)) != 0, !c.keeps);
        // Inside the ring's band and inside the grown margin the skin holds.
        EXPECT_NE(winding(up, Pt(4000, 10000)), 0);
        // With a scrap of 300 this is x 1850, inside the strip between 1700 and 2000. With a scrap
        // of 0 it lies on the left edge itself, where winding() skips that edge and still counts
        // the right one.
        EXPECT_NE(winding(up, Pt(2000 - c.scrap / 2, 10000)), 0);
        // For the first case the expected area is 16600 squared minus 7400 squared, which is
        // 220,800,000.
        const double outer = 16000.0 + 2 * c.scrap;
        const double inner = c.keeps ? c.hole - 2.0 * c.scrap : 0.0;
        EXPECT_NEAR(std::fabs(netArea(up)), outer * outer - inner * inner, 1e4);
    }
}

// The skin spans x 200 to 700 and y 600 to 1000, so just its two upper corners touch the outline.
// The top edge runs from x 1000 down to 0, so 700 has to be inserted before 200.
TEST(SkinContours, SkinVerticesLandOnTheOutlineInEdgeOrder)
{
    bvk::Polyline<2, int> square = rectangle(0, 0, 1000, 1000).outer;
    bvk::ScanPath path;
    path.fromPolyline(square);
    // A skin whose corners lie on the top edge (run right to left) and one touching a corner.
    bvk::Contour<2, int> skin = rectangleContour(200, 600, 500, 400);
    bvk::gf_insertSkinVertices(path, skin);
    std::vector<Pt> points;
    for (const bvk::ScanPathPoint& p : path.points)
        points.push_back(Pt(p.x, p.y));
    EXPECT_EQ(points, (std::vector<Pt>{{0, 0}, {1000, 0}, {1000, 1000}, {700, 1000}, {200, 1000}, {0, 1000}}));
    // Index 3 is the inserted (700, 1000) and index 0 a corner of the outline that the skin does
    // not touch.
    EXPECT_EQ(path.points[3].skinHits, 2);
    EXPECT_EQ(path.points[0].skinHits, 0);

    // Runs of hit points: the top stretch only.
    std::vector<bvk::Polyline<2, int>> runs;
    bvk::gf_boundaryRuns(path, runs);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].points, (std::vector<Pt>{{700, 1000}, {200, 1000}}));
}

// From the first part piece, ending at 100, the nearest start is the down-skin's 105. That one
// ends at 490, next to the part piece at 500, whose end at 600 leads to the up-skin's 610.
TEST(SkinContours, PiecesChainByNearestStart)
{
    auto piece = [](std::vector<Pt> points) {
        bvk::ScanPiece p;
        p.line.points = std::move(points);
        p.line.kind = bvk::kPolylineLine;
        return p;
    };
    bvk::ScanPieces part{piece({{0, 0}, {100, 0}}), piece({{500, 0}, {600, 0}})};
    bvk::ScanPieces up{piece({{610, 0}, {900, 0}})};
    bvk::ScanPieces down{piece({{105, 0}, {490, 0}})};
    bvk::RegionPieces chain;
    bvk::gf_chainPieces(chain, part, up, down);
    std::vector<int> regions;
    for (const auto& entry : chain)
        regions.push_back(entry.first);
    EXPECT_EQ(regions, (std::vector<int>{2, 4, 2, 3}));
    // Chaining takes the pieces out of its three inputs, so a caller cannot use them again
    // afterwards.
    EXPECT_TRUE(part.empty() && up.empty() && down.empty());
}

// With a mask of 1 or 2 the border between part and skin is planned as a contour of its own, and
// with 0 none is. The sides of the skin that lie on the outline are not part of that border.
TEST(SkinContours, SkinMaskOutlinesTheBorderBetweenPartAndSkin)
{
    for (int mask : {0, 1, 2}) {
        SplitRun run;
        run.params.nrml.mask.mode = 1;
        run.params.nrml.mask.offn = 1;
        run.params.nrml.mask.dist = 80;
        run.params.nrml.skin_mask = int8_t(mask);
        bvk::Contour<2, int> down;
        bvk::Contour<2, int> up = rectangleContour(0, 0, 5000, 5000);
        run.split(up, down);
        std::vector<std::vector<Pt>> borders;
        // Borders are gathered from every group, so the test does not depend on the key they are
        // filed under.
        for (const auto& entry : run.planner.contourGroups)
            for (const bvk::PlannedContour& planned : entry.second)
                borders.push_back(planned.points);
        SCOPED_TRACE(mask);
        if (mask == 0) {
            EXPECT_TRUE(borders.empty());
            continue;
        }
        // The two inner sides of the corner skin, in either direction.
        ASSERT_EQ(borders.size(), 1u);
        // The border may start at either end. One that starts at (5000, 0) is turned round, so a
        // single expected list serves both directions.
        std::vector<Pt> border = borders[0];
        if (border.front().x != 0)
            std::reverse(border.begin(), border.end());
        EXPECT_EQ(border, (std::vector<Pt>{{0, 5000}, {5000, 5000}, {5000, 0}}));
    }
}
