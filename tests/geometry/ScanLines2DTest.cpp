/*
 * Checks hatching: parallel scan lines are laid over a box, outlines are cut by them, and the
 * crossings on each line are sorted and paired into segments. The angle must be set before the
 * lines are built, since it decides how a line's offset is read. An offset v means y = -v for a
 * horizontal line, x = -v for a vertical one and x * slope + y + v = 0 otherwise, which is why
 * lines over positive coordinates have negative offsets and keys. Results are compared with
 * hand-worked cases, with slower reference calculations and with known areas.
 */
#include "geometry/ScanLines2D.h"

#include "ShapeFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using bvk::Point;
using bvk::ScanCrossingMap;
using bvk::ScanLines2D;
using bvk::ScanSegmentMap;
using Segment = bvk::Primitive<2, 2, int>;

namespace {

constexpr double kPi = 3.14159265358979;

// Every line tried on every segment: what the per-segment line window must reproduce.
ScanCrossingMap bruteForceCut(const ScanLines2D& scan, const Pts& points, bool closed)
{
    ScanCrossingMap out;
    const size_t n = points.size();
    // A closed outline has one more segment, from the last point back to the first. An open one
    // needs at least one point, as n - 1 would wrap around for none.
    const size_t segments = closed ? n : n - 1;
    // Crossings are stored in segment order, so the maps compare equal only if the tested code
    // walks the outline in the same order.
    for (size_t i = 0; i < segments; ++i) {
        Point<2, int> p;
        for (const auto& line : scan.lines)
            if (scan.crossSegment(p, points[i], points[(i + 1) % n], line.second))
                out[line.first].push_back(p);
    }
    return out;
}

double totalLength(const ScanSegmentMap& segments)
{
    double sum = 0.0;
    for (const auto& line : segments)
        for (const Segment& s : line.second)
            sum += std::hypot(double(s.x1) - s.x0, double(s.y1) - s.y0);
    return sum;
}

} // namespace

TEST(ScanLines2D, AngleSetsDirectionFlags)
{
    struct Case { double radians; bool horizontal, vertical, steep; double slope; };
    // Angles within about 0.001 of an axis direction snap to it and get slope 0. Otherwise the
    // slope is the negated tangent, and steep means it exceeds 1 in size: tan(2.0) is about -2.19,
    // tan(2.5) only about -0.75.
    const Case cases[] = {
        {kPi, true, false, false, 0.0},
        {0.0005, true, false, false, 0.0},
        {-kPi, true, false, false, 0.0},
        {0.0, true, false, false, 0.0},
        {-kPi / 2, false, true, false, 0.0},
        {kPi / 2 + 0.0009, false, true, false, 0.0},
        {kPi / 4 + 0.01, false, false, true, -std::tan(kPi / 4 + 0.01)},
        {kPi / 4 - 0.01, false, false, false, -std::tan(kPi / 4 - 0.01)},
        {0.5, false, false, false, -std::tan(0.5)},
        // Steep means closer to vertical on either side of it, not an angle past 45 degrees.
        {2.5, false, false, false, -std::tan(2.5)},
        {2.0, false, false, true, -std::tan(2.0)},
        {3.01, false, false, false, -std::tan(3.01)},
    };
    for (const Case& c : cases) {
        ScanLines2D scan;
        scan.setAngle(c.radians);
        SCOPED_TRACE(c.radians);
        EXPECT_EQ(scan.horizontal, c.horizontal ? 1 : 0);
        EXPECT_EQ(scan.vertical, c.vertical ? 1 : 0);
        EXPECT_EQ(scan.steep, c.steep ? 1 : 0);
        EXPECT_NEAR(scan.slope, c.slope, 1e-9);
        // An angle snapped to horizontal counts as exactly 0, so its factor is 1 and not the
        // cosine of the given angle.
        EXPECT_NEAR(scan.cosFactor, c.vertical ? 0.0 : std::fabs(std::cos(c.horizontal ? 0.0 : c.radians)), 1e-9);
    }
}

TEST(ScanLines2D, LinesOverABoxFollowSpacingAndPhase)
{
    struct Case { double radians; int spacing, phase; int firstKey; std::vector<int> offsets; };
    // An offset is key * step - phase. With step 100 and phase 50, key -9 gives -950 and key 0
    // gives -50, while -10 and 1 would fall outside the box. For slanted lines the step is the
    // spacing divided by the cosine, 100 / 0.8776, rounded to 114. Key -8 then gives -912, and key
    // 5 with 570 would lie beyond 546.
    const Case cases[] = {
        {0.0, 100, 0, -10, {-1000, -900, -800, -700, -600, -500, -400, -300, -200, -100, 0}},
        {0.0, 100, 50, -9, {-950, -850, -750, -650, -550, -450, -350, -250, -150, -50}},
        {kPi / 2, 250, 0, -4, {-1000, -750, -500, -250, 0}},
        // At 0.5 rad a spacing of 100 is 114 offset units; the box corners give -1000 .. 546.
        {0.5, 100, 0, -8, {-912, -798, -684, -570, -456, -342, -228, -114, 0, 114, 228, 342, 456}},
    };
    for (const Case& c : cases) {
        ScanLines2D scan;
        scan.setAngle(c.radians);
        scan.build(Box(0, 0, 1000, 1000), c.spacing, c.phase);
        SCOPED_TRACE(c.radians);
        std::vector<int> offsets;
        int key = c.firstKey;
        for (const auto& line : scan.lines) {
            // Keys must follow one another without a gap.
            EXPECT_EQ(line.first, key++);
            offsets.push_back(line.second);
        }
        EXPECT_EQ(offsets, c.offsets);
    }
}

TEST(ScanLines2D, SpacingBelowOneOrEmptyBoxLaysNoLines)
{
    ScanLines2D scan;
    for (double angle : {0.0, 0.7, kPi / 2}) {
        scan.setAngle(angle);
        for (int spacing : {0, -5}) {
            scan.build(Box(0, 0, 1000, 1000), spacing, 0);
            EXPECT_TRUE(scan.lines.empty()) << angle << " " << spacing;
        }
        scan.build(Box(), 100, 0);
        EXPECT_TRUE(scan.lines.empty());
    }
    // One call that sets the angle and lays the lines, with no phase. Both box edges count: y = 0,
    // 100 and so on to 1000 make 11 lines.
    scan.setup(0.0, Box(0, 0, 1000, 1000), 100);
    EXPECT_EQ(scan.lines.size(), 11u);
}

TEST(ScanLines2D, SegmentCrossings)
{
    struct Case { double radians; Point<2, int> a, b; int offset; bool crosses; Point<2, int> at; };
    // An endpoint on the line counts as lying on its lower side, so only an edge going up from it
    // crosses. An outline passing through the line at a vertex therefore gives one crossing, and
    // one that only touches it gives two or none. An edge lying along the line gives none.
    const Case cases[] = {
        {0.0, {0, -10}, {0, 10}, 0, true, {0, 0}},
        {0.0, {0, 0}, {0, 10}, 0, true, {0, 0}},
        {0.0, {0, 0}, {0, -10}, 0, false, {}},
        {0.0, {0, 10}, {0, 0}, 0, true, {0, 0}},
        {0.0, {0, -10}, {0, 0}, 0, false, {}},
        {0.0, {-50, 0}, {50, 0}, 0, false, {}},
        {0.0, {0, 5}, {100, 15}, -10, true, {50, 10}},
        {kPi / 2, {-10, 7}, {30, 47}, -10, true, {10, 27}},
        {kPi / 2, {5, 0}, {8, 9}, -10, false, {}},
        // y = x - v at 45 degrees: the line of offset 0 is y = x.
        {kPi / 4 - 0.0001, {0, 100}, {100, 0}, 0, true, {50, 50}},
        {kPi / 4 + 0.0001, {0, 100}, {100, 0}, 0, true, {50, 50}},
    };
    for (const Case& c : cases) {
        ScanLines2D scan;
        scan.setAngle(c.radians);
        // Starts off the expected points, so a crossing reported without being written would show.
        Point<2, int> at(-1, -1);
        SCOPED_TRACE(::testing::Message() << c.radians << " (" << c.a.x << "," << c.a.y << ")-(" << c.b.x << ","
                                          << c.b.y << ") at " << c.offset);
        ASSERT_EQ(scan.crossSegment(at, c.a, c.b, c.offset), c.crosses);
        if (c.crosses) {
            EXPECT_NEAR(at.x, c.at.x, 1);
            EXPECT_NEAR(at.y, c.at.y, 1);
        }
    }
}

TEST(ScanLines2D, CrossingsLieAtTheExactIntersection)
{
    // Edges meeting the line at shallow angles, whose ends lie a fraction of a micrometre past
    // whole distances from it, and lines falling to the left (angles past 90 degrees) that are
    // still closer to horizontal. The crossing must not slide along the line or the edge.
    struct Case { double radians; Point<2, int> a, b; };
    const Case cases[] = {
        {0.3, {0, 2000}, {4000, 3232}},
        {0.3, {1000, 1302}, {9000, 3780}},
        {3.01, {29678, 11251}, {30309, 15000}},
        {3.01, {-5000, 700}, {5000, -590}},
        {2.0, {100, 100}, {140, 9000}},
        {1.2, {-3000, -2000}, {-2990, 7000}},
    };
    // The fixed seed makes every run test the same edges.
    std::mt19937 rng(4902);
    std::uniform_int_distribution<int> coord(-40000, 40000);
    std::uniform_real_distribution<double> angle(0.0, kPi);
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (int k = 0; k < 400; ++k) {
        const Point<2, int> a(coord(rng), coord(rng));
        // Every other edge nearly parallel to its line.
        const double r = angle(rng);
        // Even rounds turn the edge by 0.003 to 0.021 rad from its line, odd ones by a full
        // radian.
        const double turn = k % 2 == 0 ? 0.003 * (k % 7 + 1) : 1.0;
        const double length = 3000 + k * 20;
        all.push_back({r, a, Point<2, int>(a.x + int(length * std::cos(r + turn)), a.y + int(length * std::sin(r + turn)))});
    }
    for (const Case& c : all) {
        ScanLines2D scan;
        scan.setAngle(c.radians);
        // The line through the edge's midpoint, exactly: direction (1, -slope) from the origin
        // shifted by offset.
        const int offset = scan.lineOffset((c.a.x + c.b.x) / 2, (c.a.y + c.b.y) / 2);
        // Signed distance from the line. For slanted lines the bracket is the gap measured along
        // y, and the cosine turns it into the perpendicular one.
        auto distance = [&](double x, double y) {
            if (scan.horizontal)
                return y + offset;
            if (scan.vertical)
                return x + offset;
            return (x * scan.slope + y + offset) * scan.cosFactor;
        };
        const double da = distance(c.a.x, c.a.y), db = distance(c.b.x, c.b.y);
        // Only edges whose ends lie clearly on opposite sides must cross. This also keeps the
        // divisor below at 1 or more in size.
        if (std::fabs(da) < 0.5 || std::fabs(db) < 0.5 || (da > 0) == (db > 0))
            continue;
        // The distance changes evenly along the edge, so it reaches zero after this share of it:
        // from 3 to -1 that is 3 / 4.
        const double l = da / (da - db);
        const double x = c.a.x + (double(c.b.x) - c.a.x) * l, y = c.a.y + (double(c.b.y) - c.a.y) * l;
        Point<2, int> at;
        SCOPED_TRACE(::testing::Message() << c.radians << " (" << c.a.x << "," << c.a.y << ")-(" << c.b.x << ","
                                          << c.b.y << ")");
        ASSERT_TRUE(scan.crossSegment(at, c.a, c.b, offset));
        // One coordinate rounded and the other taken from the line: at most half the diagonal
        // of a micrometre step at 45 degrees away.
        EXPECT_LE(std::hypot(at.x - x, at.y - y), 1.12);
        // The point must also stay near the line itself, not just near the exact crossing.
        EXPECT_LE(std::fabs(distance(at.x, at.y)), 0.5);
    }
}

TEST(ScanLines2D, PairingCancelsCloseCrossings)
{
    struct Case { Pts crossings; std::vector<Segment> segments; };
    // Sorting comes first: 0, 100, 102, 300 loses the close pair 100 and 102, which leaves one
    // segment from 0 to 300. With an odd count the last crossing is dropped. A gap of 5 is kept,
    // while 3 along x, or 4 on both axes, cancels.
    const Case cases[] = {
        {{{300, 0}, {102, 3}, {0, 0}, {100, 0}}, {Segment(0, 0, 300, 0)}},
        {{{20, 0}, {0, 0}, {10, 0}}, {Segment(0, 0, 10, 0)}},
        {{{7, 0}}, {}},
        {{}, {}},
        {{{0, 0}, {4, 4}, {100, 0}, {200, 0}}, {Segment(100, 0, 200, 0)}},
        // Only neighbours after sorting cancel, and a cancelled crossing pairs no further.
        {{{0, 0}, {3, 0}, {6, 0}, {50, 0}}, {Segment(6, 0, 50, 0)}},
        {{{0, 0}, {5, 0}, {50, 0}, {60, 0}}, {Segment(0, 0, 5, 0), Segment(50, 0, 60, 0)}},
    };
    for (const Case& c : cases) {
        ScanLines2D scan;
        // A copy, because pairing empties the list it is given.
        Pts crossings = c.crossings;
        std::vector<Segment> out;
        scan.pairCrossings(out, crossings);
        EXPECT_EQ(out, c.segments) << c.crossings.size() << " crossings";
        EXPECT_TRUE(crossings.empty());
    }
}

TEST(ScanLines2D, LineWindowFindsWhatEveryLineFinds)
{
    // Random outlines against lines at many angles, steep and nearly vertical ones included.
    std::mt19937 rng(24);
    std::uniform_int_distribution<int> coord(-30000, 30000);
    const double angles[] = {0.0, 0.3, kPi / 4, 1.2, kPi / 2 - 0.002, kPi / 2, 1.9, 3.0};
    for (int round = 0; round < 40; ++round) {
        Pts points(3 + round % 9);
        for (Point<2, int>& p : points)
            p = {coord(rng), coord(rng)};
        // The lines only cover the box they are built for, so it has to hold every point.
        Box box;
        for (const Point<2, int>& p : points)
            box.extend(p);
        const bool closed = round % 2 == 0;
        for (double angle : angles) {
            ScanLines2D scan;
            scan.setAngle(angle);
            // The spacing runs from 50 to 1493 and the phase from 0 to 507, so an edge may meet
            // many lines or none.
            scan.build(box, 50 + round * 37, round * 13);
            ScanCrossingMap found;
            scan.cutPolyline(found, points, closed);
            EXPECT_EQ(found, bruteForceCut(scan, points, closed)) << "round " << round << " angle " << angle;
        }
    }
}

// The crossings gathered by line index give what the map of crossings gives: random polygons with
// holes, an open one among them, on a coarse lattice so that vertices fall on lines and touch them,
// at many angles; the contour's list is its map read in key order; lines laid by hand with a gap,
// which no index serves, go the map's way.
TEST(ScanLines2D, PolygonSegmentsMatchTheCrossingMap)
{
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> coord(-40, 40);
    const auto ring = [&](size_t n) {
        Pts points(n);
        for (Point<2, int>& p : points)
            p = {coord(rng) * 50, coord(rng) * 50};
        return points;
    };
    const double angles[] = {0.0, 0.3, kPi / 4, 1.2, kPi / 2 - 0.002, kPi / 2, 1.9, 3.0};
    // Already in both lists before the calls, to show that segments are added behind what is
    // there.
    const Segment kept(1, 2, 3, 4);
    for (int round = 0; round < 30; ++round) {
        std::vector<Polygon> made;
        for (int k = 0; k <= round % 3; ++k) {
            made.push_back(polygon(ring(3 + size_t(round + k) % 7), {ring(3 + size_t(round) % 4)}));
            // Every fifth round each polygon also gets an open line among its holes.
            if (round % 5 == 4)
                made.back().holes.push_back(openLine(ring(4)));
        }
        const Contour contour = contourOf(made);
        const int origin[2] = {round * 11, -round * 7};
        for (double angle : angles) {
            SCOPED_TRACE(::testing::Message() << "round " << round << " angle " << angle);
            ScanLines2D scan;
            scan.setAngle(angle);
            scan.build(contour.box, 100 + round * 7, round * 13);
            ScanCrossingMap crossings;
            for (const Polygon& p : contour.polygons)
                ScanLines2D::cutPolygon(crossings, scan, p);
            // The two ways must agree in order as well as in content, since whole lists are
            // compared.
            std::vector<Segment> expected{kept}, found{kept};
            scan.allSegments(expected, crossings);
            scan.polygonSegments(found, contour.polygons);
            EXPECT_EQ(found, expected);

            ScanSegmentMap map;
            contour.rasterizeScan(map, angle, 100, origin);
            std::vector<Segment> read;
            for (const auto& line : map)
                read.insert(read.end(), line.second.begin(), line.second.end());
            // Here the kept segment must disappear, as the expected list lacks it: the contour's
            // call replaces the list, unlike the two calls above.
            std::vector<Segment> list{kept};
            contour.rasterizeScan(list, angle, 100, origin);
            EXPECT_EQ(list, read);
        }
    }
    const Contour square = contourOf({polygon(rect(0, 0, 1000, 1000), {rect(200, 200, 400, 700)})});
    ScanLines2D scan;
    scan.setAngle(0.0);
    // Keys -7 and -5 to -2 are absent and the offsets are unevenly spaced, so a line cannot be
    // found by calculating its key.
    scan.lines = {{-9, -900}, {-8, -300}, {-6, -250}, {-1, -100}};
    ScanCrossingMap crossings;
    for (const Polygon& p : square.polygons)
        ScanLines2D::cutPolygon(crossings, scan, p);
    std::vector<Segment> expected;
    scan.allSegments(expected, crossings);
    std::vector<Segment> found;
    scan.polygonSegments(found, square.polygons);
    EXPECT_EQ(found, expected);
    // Lines come in key order, from y = 900 down to y = 100. Those at 300 and 250 pass through the
    // hole, which spans x 200 to 400 and y 200 to 700, and are split in two.
    EXPECT_EQ(found, (std::vector<Segment>{Segment(0, 900, 1000, 900), Segment(0, 300, 200, 300),
                                           Segment(400, 300, 1000, 300), Segment(0, 250, 200, 250),
                                           Segment(400, 250, 1000, 250), Segment(0, 100, 1000, 100)}));
}

TEST(ScanLines2D, PolylineAtOneLineAndPolygonRings)
{
    ScanLines2D scan;
    scan.setup(0.0, Box(0, 0, 1000, 1000), 100);
    Pts out;
    scan.cutPolylineAt(out, rect(100, 100, 900, 900), -500, true);
    // The outline meets its right side before its left one, so the crossings are sorted for the
    // comparison.
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (Pts{{100, 500}, {900, 500}}));
    out.clear();
    scan.cutPolylineAt(out, rect(100, 100, 900, 900), -500, false);
    // Left open, the outline lacks its last edge, the left side, and with it the crossing at x =
    // 100.
    EXPECT_EQ(out, (Pts{{900, 500}}));

    // The hole splits every line through it.
    const Polygon ring = polygon(rect(100, 100, 900, 900), {{{400, 400}, {400, 600}, {600, 600}, {600, 400}}});
    ScanCrossingMap crossings;
    ScanLines2D::cutPolygon(crossings, scan, ring);
    ScanSegmentMap segments;
    scan.segmentsByLine(segments, crossings);
    EXPECT_TRUE(crossings.empty());
    ASSERT_EQ(segments.count(-5), 1u);
    // Key -5 is the line y = 500. Its four crossings, at 100, 400, 600 and 900, pair up around the
    // hole.
    EXPECT_EQ(segments[-5], (std::vector<Segment>{Segment(100, 500, 400, 500), Segment(600, 500, 900, 500)}));
    EXPECT_EQ(segments[-2], (std::vector<Segment>{Segment(100, 200, 900, 200)}));

    // Pairing has emptied the map, so the polygon is cut again before the second way of pairing is
    // tried.
    ScanLines2D::cutPolygon(crossings, scan, ring);
    std::vector<Segment> all;
    scan.allSegments(all, crossings);
    size_t count = 0;
    for (const auto& line : segments)
        count += line.second.size();
    EXPECT_EQ(all.size(), count);
}

TEST(ScanLines2D, ContourHatchIgnoresLinesAndListsEveryLineMet)
{
    Contour c = contourOf({polygon(rect(0, 0, 1000, 1000))});
    // Runs along y = 500 far past the square; if it took part, it could disturb the segment there.
    c.lines.push_back(openLine({{-5000, 500}, {5000, 500}}));
    const int origin[2] = {0, 0};
    ScanSegmentMap out;
    // An old entry that the call must remove.
    out[99].push_back(Segment(1, 2, 3, 4));
    c.rasterizeScan(out, 0.0, 100, origin);
    EXPECT_EQ(out.count(99), 0u);
    // Lines y = 0 .. 900 cross the square; y = 1000 only touches its top edge and holds none.
    ASSERT_EQ(out.size(), 10u);
    for (const auto& line : out) {
        ASSERT_EQ(line.second.size(), 1u) << line.first;
        const Segment& s = line.second.front();
        EXPECT_EQ(s.x0, 0);
        EXPECT_EQ(s.x1, 1000);
        EXPECT_EQ(s.y0, -line.first * 100);
    }
    // A line only touching a vertex has an entry without segments.
    Contour diamond = contourOf({polygon({{500, 0}, {1000, 500}, {500, 1000}, {0, 500}})});
    diamond.box = Box(0, -100, 1000, 1000);
    diamond.rasterizeScan(out, 0.0, 100, origin);
    // Both edges at (500, 0) go up, so each reports a crossing there. The two coincide and cancel,
    // which leaves the entry without a segment.
    ASSERT_EQ(out.count(0), 1u);
    EXPECT_TRUE(out[0].empty());
    // At y = 500 the line runs through the left and right corners. Each counts once, through its
    // upper edge, so one segment remains.
    EXPECT_EQ(out[-5].size(), 1u);
}

TEST(ScanLines2D, HatchOfASquareCoversItsArea)
{
    // A 10 x 10 mm square hatched at 0.1 mm: segment length times line distance is its area.
    const Contour square = contourOf({polygon(rect(0, 0, 10000, 10000))});
    // The hole is 5000 x 5000, a quarter of the square, which leaves 0.75e8.
    const Contour ring = contourOf({polygon(rect(0, 0, 10000, 10000), {{{2000, 2000}, {2000, 7000}, {7000, 7000}, {7000, 2000}}})});
    const int origin[2] = {1234, 567};
    for (double angle : {0.0, 0.5, kPi / 4, 1.2, kPi / 2, 2.0}) {
        ScanLines2D scan;
        scan.setAngle(angle);
        // Slanted lines lie a whole number of offset units apart, so their real distance differs a
        // little from 100: at 0.5 rad, 113.95 becomes 114 and the lines are about 100.05 apart.
        // The area has to be worked out with that distance.
        const double units = (scan.horizontal || scan.vertical) ? 100.0 : std::trunc(100.0 * scan.secant + 0.5);
        const double distance = (scan.horizontal || scan.vertical) ? units : units / scan.secant;
        ScanSegmentMap out;
        square.rasterizeScan(out, angle, 100, origin);
        // At angle 0 a hundred lines of 10000 at distance 100 make 1e8. The tolerance is a
        // thousandth of the area, for what is lost or gained at the borders.
        EXPECT_NEAR(totalLength(out) * distance, 1e8, 1e5) << angle;
        // The same map can be used again, since each call replaces its contents.
        ring.rasterizeScan(out, angle, 100, origin);
        EXPECT_NEAR(totalLength(out) * distance, 0.75e8, 0.75e5) << angle;
    }
}
