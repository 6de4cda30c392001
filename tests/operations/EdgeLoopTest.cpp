// Boundary edge loops: finding, joining and splitting them, and capping them flat.

#include "operations/EdgeLoop.h"

#include "geometry/Math3D.h"
#include "tests/operations/BoxMeshes.h"
#include "tests/supports/SolidCheck.h"

#include <gtest/gtest.h>

#include <cmath>

using bvk::EdgeLoop;
using bvk::LoopEntry;
using Soup = std::vector<bvk::Primitive<3, 3, float>>;

namespace {

// Rotated 30 degrees about z, then moved by (3, -2, 7).
const float kPlace[16] = {0.8660254f, 0.5f, 0, 0, -0.5f, 0.8660254f, 0, 0, 0, 0, 1, 0, 3, -2, 7, 1};

// Tags each point with its index in place of a real face, so a test can read the order of the
// points after an operation.
std::vector<LoopEntry> entries(const std::vector<P3>& points)
{
    std::vector<LoopEntry> out;
    for (size_t i = 0; i < points.size(); ++i)
        out.push_back({points[i], int32_t(i)});
    return out;
}

// Sets the kind directly instead of letting fromPoints choose it. Closed loops are given without
// repeating the first point at the end.
EdgeLoop loopOf(const std::vector<P3>& points, uint8_t kind)
{
    EdgeLoop loop;
    loop.points = entries(points);
    loop.kind = kind;
    return loop;
}

// Six points round a hexagon-like ring in z = 0, counter-clockwise from above.
EdgeLoop hexagon()
{
    // A 10 by 10 square with a triangle of area 50 on its left and right, 200 in all.
    return loopOf({{0, 0, 0}, {10, 0, 0}, {20, 5, 0}, {10, 10, 0}, {0, 10, 0}, {-10, 5, 0}}, bvk::kLoopOuter);
}

// The face tags name the original points, so they show where each point came from.
std::vector<int32_t> tags(const EdgeLoop& loop)
{
    std::vector<int32_t> out;
    for (const LoopEntry& e : loop.points)
        out.push_back(e.face);
    return out;
}

P3 cross(const P3& a, const P3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Not normalised: its length is twice the triangle's area, and it points to the side from which
// the corners turn counter-clockwise.
P3 faceNormal(const bvk::Primitive<3, 3, float>& t)
{
    const P3 u{t.v[1].x - t.v[0].x, t.v[1].y - t.v[0].y, t.v[1].z - t.v[0].z};
    const P3 w{t.v[2].x - t.v[0].x, t.v[2].y - t.v[0].y, t.v[2].z - t.v[0].z};
    return cross(u, w);
}

// Adds up sizes whatever way the triangles face, so overlapping ones count twice and show up as
// too large a sum.
double area(const Soup& soup)
{
    double sum = 0;
    for (const auto& t : soup) {
        const P3 n = faceNormal(t);
        sum += 0.5 * std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
    }
    return sum;
}

// Compares exactly on purpose: cap corners must be the loop's own coordinates, as a rounded corner
// would not meet the mesh's edge.
bool isLoopPoint(const P3& p, const std::vector<const EdgeLoop*>& loops)
{
    for (const EdgeLoop* loop : loops)
        for (const LoopEntry& e : loop->points)
            if (e.position.x == p.x && e.position.y == p.y && e.position.z == p.z)
                return true;
    return false;
}

} // namespace

TEST(EdgeLoop, PointListsBecomeOpenOrClosedLoops)
{
    struct Case {
        std::vector<P3> points;
        uint8_t kind;
        size_t kept;
    };
    // Closing compares the ends axis by axis, not by distance. An end off by 0.004 on all three
    // axes (about 0.0069 away) closes and loses its duplicate point, leaving 3 of 4, while one off
    // by 0.006 in x alone stays open.
    const Case cases[] = {
        // Three points whose ends coincide are too few to close.
        {{{0, 0, 0}, {1, 0, 0}, {0.001f, 0.002f, 0}}, bvk::kLoopOpen, 3},
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.004f, -0.004f, 0.004f}}, bvk::kLoopOuter, 3},
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.006f, 0, 0}}, bvk::kLoopOpen, 4},
        {{}, bvk::kLoopOpen, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points.size());
        EdgeLoop loop;
        // Set beforehand so that the checks below prove that fromPoints resets both marks.
        loop.selected = 1;
        loop.hover = 1;
        // The return value is the number of points passed in, even when closing drops the last
        // one: 4 returned, 3 kept.
        EXPECT_EQ(loop.fromPoints(entries(c.points)), c.points.size());
        EXPECT_EQ(loop.kind, c.kind);
        EXPECT_EQ(loop.points.size(), c.kept);
        EXPECT_EQ(loop.selected, 0);
        EXPECT_EQ(loop.hover, 0);
    }
}

TEST(EdgeLoop, TwoPointsOnOneLoopSplitIt)
{
    std::vector<EdgeLoop> loops{hexagon()};
    // Takes positions from a new hexagon, so they stay valid whatever happened to the loops. The
    // function finds its points by position.
    const auto at = [&](size_t i) { return hexagon().points[i].position; };
    ASSERT_TRUE(bvk::gf_splitOrJoinLoops(loops, at(1), at(4)));
    ASSERT_EQ(loops.size(), 2u);
    // The cut runs between points 1 and 4, and both halves keep both of them: 1 to 4 in place, and
    // 4, 5, 0, 1 as a new loop.
    EXPECT_EQ(tags(loops[0]), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(loops[0].kind, bvk::kLoopOuter);
    EXPECT_EQ(tags(loops[1]), (std::vector<int32_t>{4, 5, 0, 1}));
    EXPECT_EQ(loops[1].kind, bvk::kLoopOuter);

    // Neighbours leave one side too short: nothing changes.
    loops = {hexagon()};
    // 5 and 0 are neighbours across the end of the list, and 3, 3 is the same point twice.
    for (const auto& ab : {std::pair<size_t, size_t>{1, 2}, {5, 0}, {3, 3}}) {
        EXPECT_FALSE(bvk::gf_splitOrJoinLoops(loops, at(ab.first), at(ab.second)));
        ASSERT_EQ(loops.size(), 1u);
        EXPECT_EQ(tags(loops[0]), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    }

    // Both ends of an open chain close it without a new loop.
    EdgeLoop chain = loopOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, bvk::kLoopOpen);
    std::vector<LoopEntry> piece;
    // Going from the last point to the first takes in the whole chain, so nothing remains for a
    // second piece. The chain closes by repeating point 0 at its end, and its kind does not
    // change.
    ASSERT_TRUE(chain.split(piece, 3, 0));
    EXPECT_TRUE(piece.empty());
    EXPECT_EQ(tags(chain), (std::vector<int32_t>{0, 1, 2, 3, 0}));
    EXPECT_EQ(chain.kind, bvk::kLoopOpen);
}

TEST(EdgeLoop, TwoPointsOnTwoLoopsJoinThem)
{
    EdgeLoop square = loopOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, bvk::kLoopOuter);
    EdgeLoop other = hexagon();
    for (LoopEntry& e : other.points) {
        e.position.z = 5;
        // Tags from 10 upwards tell the second loop's points from the square's.
        e.face += 10;
    }
    other.points.pop_back(); // five points
    square.selected = 1;
    std::vector<EdgeLoop> loops{square, other};
    ASSERT_TRUE(bvk::gf_splitOrJoinLoops(loops, {1, 0, 0}, {20, 5, 5}));
    ASSERT_EQ(loops.size(), 1u);
    // The second loop runs from its picked point 12 all the way round to 12 again, then the square
    // from 1 round to 1. Both picked points appear twice, since the bridge between the loops is
    // crossed both ways: 5 + 1 + 4 + 1 = 11 points.
    EXPECT_EQ(tags(loops[0]), (std::vector<int32_t>{12, 13, 14, 10, 11, 12, 1, 2, 3, 0, 1}));
    EXPECT_EQ(loops[0].kind, bvk::kLoopOuter);
    EXPECT_EQ(loops[0].selected, 1);

    // A point off every loop changes nothing.
    loops = {square, other};
    // Only 0.01 off in z, which is already too far to match a point.
    EXPECT_FALSE(bvk::gf_splitOrJoinLoops(loops, {1, 0, 0}, {20, 5, 4.99f}));
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops[0].points.size(), 4u);
    EXPECT_EQ(loops[1].points.size(), 5u);
}

// Loops with 1 and 0 points go, those with 2 and 3 stay in their order; the kind 6 at the end
// identifies the last one.
TEST(EdgeLoop, CompactingDropsLoopsBelowTwoPoints)
{
    std::vector<EdgeLoop> loops{loopOf({{0, 0, 0}}, 5), loopOf({{0, 0, 0}, {1, 0, 0}}, 5), loopOf({}, 6),
                                loopOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 6)};
    bvk::gf_compactLoops(loops);
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops[0].points.size(), 2u);
    EXPECT_EQ(loops[1].kind, 6);
}

TEST(EdgeLoop, NormalAndPlanarity)
{
    // Unit length, and pointing to the side from which the loop turns counter-clockwise, here up.
    const P3 n = hexagon().normal();
    EXPECT_NEAR(n.x, 0, 1e-6f);
    EXPECT_NEAR(n.y, 0, 1e-6f);
    EXPECT_NEAR(n.z, 1, 1e-6f);
    EXPECT_TRUE(hexagon().isPlanar());

    EdgeLoop bent = hexagon();
    bent.points[2].position.z = 1;
    EXPECT_FALSE(bent.isPlanar());
    // Only the closing segment leaves the plane.
    EdgeLoop closing = loopOf({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 5, 0.5f}}, 6);
    EXPECT_FALSE(closing.isPlanar());

    // Two points span no plane: the result is the zero vector, not a division by zero.
    const P3 zero = loopOf({{0, 0, 0}, {1, 0, 0}}, 5).normal();
    EXPECT_EQ(zero.x, 0);
    EXPECT_EQ(zero.y, 0);
    EXPECT_EQ(zero.z, 0);
}

// The kind decides the turn, not the input: kind 6 comes out counter-clockwise from either order,
// and kind 10 turns a counter-clockwise input clockwise. A clockwise loop of kind 5 stays
// clockwise.
TEST(EdgeLoop, ProjectedRingsTurnByKind)
{
    struct Case {
        uint8_t kind;
        bool reversedInput;
        bool counterClockwise;
    };
    for (const Case c : {Case{6, false, true}, Case{6, true, true}, Case{10, false, false}, Case{5, true, false}}) {
        EdgeLoop loop = hexagon();
        loop.kind = c.kind;
        if (c.reversedInput)
            std::reverse(loop.points.begin(), loop.points.end());
        std::vector<bvk::Point<2, float>> ring;
        loop.projectRing(ring, 0, 1);
        ASSERT_EQ(ring.size(), 6u);
        // Sums twice the signed area, positive for a counter-clockwise ring; for the hexagon it is
        // 400 or -400. Index (i + 5) % 6 is the point before i and wraps from 0 to 5 without going
        // negative.
        double twice = 0;
        for (size_t i = 0; i < ring.size(); ++i) {
            const auto& p = ring[(i + 5) % 6];
            twice += double(p.x) * ring[i].y - double(ring[i].x) * p.y;
        }
        EXPECT_EQ(twice > 0, c.counterClockwise) << int(c.kind);
    }
}

TEST(EdgeLoop, FoundLoopsAreInWorldCoordinates)
{
    bvk::Mesh3D box = openBox(0);
    box.rebuildTopology(nullptr);
    std::vector<EdgeLoop> loops;
    ASSERT_EQ(bvk::gf_findEdgeLoops(loops, box, kPlace), 1u);
    ASSERT_EQ(loops[0].kind, bvk::kLoopOuter);
    ASSERT_EQ(loops[0].points.size(), 4u);
    for (const LoopEntry& e : loops[0].points) {
        // The rotation is about z and leaves heights alone, so the rim at 10 only takes the shift
        // of 7.
        EXPECT_NEAR(e.position.z, 17, 1e-4f);
        ASSERT_GE(e.face, 0);
        ASSERT_LT(size_t(e.face), box.faces.size());
        // Each loop point must be one of the box's corners after the same placement; the tolerance
        // absorbs float rounding.
        bool corner = false;
        for (const auto& v : box.vertices) {
            const P3 w = gf_transformPoint4(kPlace, v.position);
            corner = corner || (std::fabs(w.x - e.position.x) < 1e-4f && std::fabs(w.y - e.position.y) < 1e-4f &&
                                std::fabs(w.z - e.position.z) < 1e-4f);
        }
        EXPECT_TRUE(corner);
    }

    bvk::Mesh3D closed = boxMesh({0, 0, 0}, {1, 1, 1});
    closed.rebuildTopology(nullptr);
    // The list still holds the box's loop, so this also shows that a search without a result
    // empties it. A null matrix is accepted.
    EXPECT_EQ(bvk::gf_findEdgeLoops(loops, closed, nullptr), 0u);
    EXPECT_TRUE(loops.empty());
}

TEST(EdgeLoop, CappingTheHoleOfAnOpenBoxClosesIt)
{
    // Each pair of faces of the box is one side; removing it leaves a square hole.
    for (const size_t side : {0, 2, 4, 6, 8, 10}) {
        SCOPED_TRACE(side);
        bvk::Mesh3D box = boxMesh({0, 0, 0}, {10, 10, 10});
        box.faces.erase(box.faces.begin() + long(side), box.faces.begin() + long(side) + 2);
        box.rebuildTopology(nullptr);
        std::vector<EdgeLoop> loops;
        ASSERT_EQ(bvk::gf_findEdgeLoops(loops, box, kPlace), 1u);
        Soup cap;
        loops[0].capTriangles(cap);
        // A square hole needs just two triangles.
        ASSERT_EQ(cap.size(), 2u);

        bvk::TriangleSoup soup;
        for (size_t f = 0; f < box.faces.size(); ++f) {
            soup.emplace_back();
            box.faceTriangle(soup.back(), f);
            // The loops were found with kPlace, so the cap lies in world coordinates. The box's
            // faces must be moved the same way, or their corners would not meet the cap's.
            soup.back().transform(kPlace);
        }
        soup.insert(soup.end(), cap.begin(), cap.end());
        bvk::Mesh3D closed;
        closed.fromTriangleSoup(soup);
        closed.rebuildTopology(nullptr);
        // Fails for a gap and also for a cap that is turned inwards.
        EXPECT_TRUE(isClosedOutward(closed));
        // Turning and moving keep the volume of 10 x 10 x 10; the margin is for float rounding.
        EXPECT_NEAR(cgalVolume(closed), 1000.0, 0.05);
    }
}

TEST(EdgeLoop, OuterAndInnerLoopsCapAnAnnulus)
{
    const EdgeLoop outer = loopOf({{0, 0, 2}, {10, 0, 2}, {10, 10, 2}, {0, 10, 2}}, bvk::kLoopOuter);
    // Turns the same way as the outer loop, so it is the kind that makes it a hole and not its
    // direction.
    const EdgeLoop inner = loopOf({{3, 3, 2}, {7, 3, 2}, {7, 7, 2}, {3, 7, 2}}, bvk::kLoopInner);
    Soup caps;
    // The inner loop comes first, so the outer one has to be found by its kind and not by its
    // place in the list.
    bvk::gf_capLoops(caps, {&inner, &outer});
    ASSERT_FALSE(caps.empty());
    // The 10 x 10 square less the 4 x 4 hole: 100 - 16.
    EXPECT_NEAR(area(caps), 84.0, 1e-3);
    for (const auto& t : caps) {
        // The outer loop turns counter-clockwise seen from +z: the cap faces away, down.
        EXPECT_LT(faceNormal(t).z, 0);
        for (const P3& p : t.v)
            EXPECT_TRUE(isLoopPoint(p, {&outer, &inner}));
    }

    // Without an outer loop there is nothing to fill.
    caps.resize(3);
    bvk::gf_capLoops(caps, {&inner});
    EXPECT_TRUE(caps.empty());
    bvk::gf_capLoops(caps, {});
    EXPECT_TRUE(caps.empty());
}

TEST(EdgeLoop, CapCornersTheTriangulatorAddedAreDropped)
{
    // A figure-eight crosses itself at (5, 5, 0), a point of no loop.
    const EdgeLoop bowtie = loopOf({{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}}, bvk::kLoopOuter);
    const EdgeLoop square = loopOf({{20, 0, 0}, {30, 0, 0}, {30, 10, 0}, {20, 10, 0}}, bvk::kLoopOuter);
    Soup caps;
    bvk::gf_capLoops(caps, {&square, &bowtie});
    EXPECT_NEAR(area(caps), 100.0, 1e-3); // the square only
    for (const auto& t : caps)
        for (const P3& p : t.v)
            EXPECT_TRUE(isLoopPoint(p, {&square})) << p.x << " " << p.y << " " << p.z;
}
