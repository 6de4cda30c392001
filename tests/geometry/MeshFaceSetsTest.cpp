/*
 * Checks the parts of Mesh3D that take a chosen set of faces or a vertex list and give back
 * triangles, integer positions or outlines, along with the free functions that chain edges into
 * loops, join and tidy those loops, and shift layer heights. Most tests compare a routine with a
 * second route to the same answer: a plain per-face loop, a slow scan over the edge map, or a walk
 * over marked faces. Output containers are often handed over already filled, which shows whether a
 * call replaces their contents or appends to them. Outlines need the edge links that
 * rebuildTopology sets up, so those cubes go through withTopology first.
 */
#include "SliceFixtures.h"

#include "foundation/TaskRunners.h"
#include "geometry/Math3D.h"
#include "geometry/Mesh3D.h"
#include "geometry/MeshFaceSets.h"
#include "geometry/SliceLayers2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>

using bvk::EdgeLoops;
using bvk::EdgeMap;
using bvk::EdgeRecord;
using bvk::LoopEntry;
using bvk::LoopList;
using bvk::Mesh3D;

namespace {

// Takes the mesh by value, so a fixture's temporary can be passed straight in and a named mesh
// stays unlinked.
Mesh3D withTopology(Mesh3D mesh)
{
    mesh.rebuildTopology(nullptr);
    return mesh;
}

// Compares bytes rather than values, so results must agree to the last bit and 0 differs from -0.
// Sizes are compared first, which keeps memcmp inside both arrays, and two empty soups count as
// equal without handing it a pointer from an empty vector.
bool sameTriangles(const bvk::TriangleSoup& a, const bvk::TriangleSoup& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

// Turn by 30 degrees about z, then a shift: no axis stays put.
const float kPlace[16] = {0.8660254f, 0.5f, 0, 0, -0.5f, 0.8660254f, 0, 0, 0, 0, 1, 0, 3, -2, 7, 1};
// Both matrices hold the shift in elements 12 to 14, so kPlace moves a point at z = 10 to z = 17.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

TEST(MeshFaceSets, BothCopyPathsGiveTheSameTriangles)
{
    // 3 b < V picks the per-corner path; larger selections transform every vertex once.
    const Mesh3D sphere = makeUvSphere(5.f, 12, 16);
    const size_t V = sphere.vertices.size();
    std::mt19937 rng(7);
    // The sizes straddle the switch between the two paths. V / 3 rounds down, so the switch falls
    // at V / 3 or one above it: for V = 182, b = 60 gives 180 < 182, while b = 61 gives 183 and
    // takes the other path.
    for (size_t b : {size_t(1), V / 3 - 1, V / 3, V / 3 + 1, sphere.faces.size()}) {
        SCOPED_TRACE(testing::Message() << b << " faces of " << sphere.faces.size() << ", " << V << " vertices");
        std::vector<uint32_t> all(sphere.faces.size());
        std::iota(all.begin(), all.end(), 0u);
        // The list is in random order while the expected triangles are gathered by ascending face
        // index, so copyFaces has to deliver face order whatever the order of its list.
        std::shuffle(all.begin(), all.end(), rng);
        std::vector<uint32_t> list(all.begin(), all.begin() + long(b));
        std::vector<bool> bits(sphere.faces.size(), false);
        for (uint32_t f : list)
            bits[f] = true;

        bvk::TriangleSoup expected;
        for (size_t f = 0; f < sphere.faces.size(); ++f) {
            if (!bits[f])
                continue;
            bvk::Primitive<3, 3, float> t;
            // The corners are moved one at a time with gf_transformPoint4. As the comparison is
            // bytewise, both copy paths must round exactly as this call does.
            sphere.faceTriangle(t, f);
            for (P3& p : t.v)
                p = gf_transformPoint4(kPlace, p);
            expected.push_back(t);
        }
        // Two triangles are already present, so the sizes agree only if the copy replaces them.
        bvk::TriangleSoup out(2);
        sphere.copySelectedFaces(out, bits, kPlace);
        EXPECT_TRUE(sameTriangles(out, expected));
        sphere.copyFaces(out, list, kPlace, false);
        EXPECT_TRUE(sameTriangles(out, expected));

        // Excluding the list copies the rest; the identity copies positions untouched.
        bvk::TriangleSoup rest, restIdentity;
        sphere.copyFaces(rest, list, kIdentity, true);
        sphere.copyFaces(restIdentity, list, nullptr, true);
        EXPECT_EQ(rest.size(), sphere.faces.size() - b);
        EXPECT_TRUE(sameTriangles(rest, restIdentity));
    }
    bvk::TriangleSoup every;
    // Excluding an empty list excludes nothing, so the whole mesh is copied.
    sphere.copyFaces(every, {}, nullptr, true);
    EXPECT_EQ(every.size(), sphere.faces.size());
    // The first index is one past the last face and the second is the largest possible. Both are
    // skipped, and the triangles left from the previous call are gone as well.
    sphere.copyFaces(every, {uint32_t(sphere.faces.size()), 0xFFFFFFFFu}, nullptr, false);
    EXPECT_TRUE(every.empty());
}

TEST(MeshFaceSets, FacesToSoupAppendsFromTheCallersPositions)
{
    const Mesh3D cube = makeCube(1.f);
    std::vector<P3> moved;
    cube.transformedPositions(moved, kPlace);
    std::vector<bool> bits(cube.faces.size(), false);
    bits[3] = bits[10] = true;
    // The one triangle already here must survive: 1 + 2 selected faces give 3, and the comparison
    // below starts after it.
    bvk::TriangleSoup out(1);
    cube.facesToSoup(out, bits, moved);
    bvk::TriangleSoup copied;
    cube.copySelectedFaces(copied, bits, kPlace);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(sameTriangles(bvk::TriangleSoup(out.begin() + 1, out.end()), copied));
}

TEST(MeshFaceSets, VerticesToUmTruncateTowardZero)
{
    struct Case {
        float x;
        float scale;
        int32_t expected;
    };
    // Negative values tell truncation from rounding down: -0.0015 x 1000 is -1.5, which becomes -1
    // and not -2. Products outside the int32 range stop at its ends, and NaN becomes 0.
    const Case cases[] = {
        {-0.0015f, 1000.f, -1}, {0.0015f, 1000.f, 1}, {-0.0009f, 1000.f, 0}, {12.34567f, 10000.f, 123456},
        {1e10f, 1000.f, INT32_MAX}, {-1e10f, 1000.f, INT32_MIN}, {std::nanf(""), 1000.f, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << " x " << k.scale);
        const Mesh3D m = makeMesh({{k.x, 0, 0}}, {});
        std::vector<IntVertex> out;
        m.verticesToUm(out, nullptr, k.scale);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0][0], k.expected);
    }
    // With a placement the moved position is truncated.
    const Mesh3D m = makeMesh({{1, 0, 0}}, {});
    std::vector<IntVertex> out;
    m.verticesToUm(out, kPlace, 1000.f);
    const P3 p = gf_transformPoint4(kPlace, {1, 0, 0});
    EXPECT_EQ(out[0], (IntVertex{int32_t(p.x * 1000.f), int32_t(p.y * 1000.f), int32_t(p.z * 1000.f)}));
}

// Into a list whose resize leaves its entries unset, every entry is written, on one thread and on
// eight, over several pieces and a last short one: a list reused from a larger mesh keeps none of
// its old values.
TEST(MeshFaceSets, VerticesToUmFillEveryEntryOfAnUnfilledList)
{
    const Mesh3D sphere = makeUvSphere(10.0f, 300, 300);
    // Guards the fixture: with fewer vertices the work might not spread over several pieces, and
    // the test would prove little.
    ASSERT_GT(sphere.vertices.size(), size_t(5 * 16384));
    // The thread count belongs to a shared instance, so it is put back at the end for the tests
    // that follow.
    const uint8_t saved = bvk::SynchMP::instance()->threadCount;
    // The cast gives both list entries the type const float*; a bare nullptr would leave the
    // loop's element type undeducible.
    for (const float* m : {static_cast<const float*>(nullptr), kPlace}) {
        std::vector<IntVertex> expected;
        sphere.verticesToUm(expected, m, 10000.f);
        for (uint8_t threads : {1, 8}) {
            SCOPED_TRACE(testing::Message() << (m ? "placed" : "in place") << ", threads " << int(threads));
            bvk::SynchMP::instance()->threadCount = threads;
            // INT32_MIN serves as the stale value because no coordinate here comes near it: a
            // radius of 10 at scale 10000 stays around 100000, even after the shift. clear() keeps
            // the storage, so an entry that was skipped would still show it.
            UnfilledVector<IntVertex> out(sphere.vertices.size() + 1000, IntVertex{INT32_MIN, INT32_MIN, INT32_MIN});
            out.clear();
            sphere.verticesToUm(out, m, 10000.f);
            ASSERT_EQ(out.size(), expected.size());
            EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin()));
        }
    }
    bvk::SynchMP::instance()->threadCount = saved;
}

// An edge is stored under its direction. The opposite direction of a stored edge is refused and
// leaves the entry alone, while the same direction again overwrites the face value without adding
// an entry.
TEST(MeshFaceSets, EdgeMapRefusesTheReverseAndReplacesARepeat)
{
    EdgeMap map;
    EXPECT_TRUE(map.insertEdge(2, 1, 7));
    EXPECT_FALSE(map.insertEdge(1, 2, 8));
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->second.value, 7);
    EXPECT_TRUE(map.insertEdge(2, 1, 9));
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->second.value, 9);
    EXPECT_TRUE(map.insertEdge(0xFFFFFFFFu, 3, 1));
    // The key holds from in its upper 32 bits and to in its lower 32. It must order as unsigned,
    // so the largest from index comes last; chaining relies on this order to pick its starting
    // edges.
    EXPECT_EQ(map.rbegin()->first, (uint64_t(0xFFFFFFFFu) << 32) | 3u);
}

namespace {

// The chaining as first described: marks, then a scan of the whole map per step.
void chainByScanning(EdgeLoops& out, EdgeMap map)
{
    out.clear();
    // Each round starts from the smallest key left and uses up at least that edge, so the loop
    // ends.
    while (!map.empty()) {
        auto first = map.begin();
        const int32_t c = int32_t(first->second.from);
        int32_t d = int32_t(first->second.to);
        out.push_back({{c, d, first->second.value}});
        // A value of -1 marks an edge as used. The entry stays in the map until the round is over,
        // so real face numbers must never be -1.
        first->second.value = -1;
        while (d != c) {
            auto it = map.begin();
            // The first unused edge in key order that touches d wins, whichever of its ends
            // touches. This decides which way a branching vertex is left, and the fast versions
            // must choose alike.
            for (; it != map.end(); ++it)
                if (it->second.value != -1 && (int32_t(it->second.from) == d || int32_t(it->second.to) == d))
                    break;
            if (it == map.end())
                break;
            // An edge met at its to end is walked backwards. From 0-1 (face 4) and 2-1 (face 6),
            // the walk reaches 1, takes the second edge as 1-2 and stops at 2.
            const bool forward = int32_t(it->second.from) == d;
            const int32_t other = int32_t(forward ? it->second.to : it->second.from);
            out.back().push_back({d, other, it->second.value});
            it->second.value = -1;
            d = other;
        }
        // A last record leading back to the start is added either way, with the face of the edge
        // before it. A closed loop from 0 ends in {0, 0, face}; the dead end at 2 above ends in
        // {2, 0, 6}.
        out.back().push_back({d, c, out.back().back().face});
        for (auto it = map.begin(); it != map.end();)
            it = it->second.value == -1 ? map.erase(it) : std::next(it);
    }
}

} // namespace

TEST(MeshFaceSets, ChainingTable)
{
    struct Case {
        const char* name;
        std::vector<std::array<int32_t, 3>> edges; // from, to, face
        std::vector<std::vector<EdgeRecord>> loops;
    };
    const Case cases[] = {
        {"one triangle", {{0, 1, 5}, {1, 2, 5}, {2, 0, 5}}, {{{0, 1, 5}, {1, 2, 5}, {2, 0, 5}, {0, 0, 5}}}},
        {"reversed continuation",
         {{0, 1, 4}, {2, 1, 6}},
         {{{0, 1, 4}, {1, 2, 6}, {2, 0, 6}}}},
        {"two loops in key order",
         {{7, 8, 1}, {8, 9, 1}, {9, 7, 1}, {3, 4, 2}, {4, 5, 2}, {5, 3, 2}},
         {{{3, 4, 2}, {4, 5, 2}, {5, 3, 2}, {3, 3, 2}}, {{7, 8, 1}, {8, 9, 1}, {9, 7, 1}, {7, 7, 1}}}},
        {"empty", {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EdgeMap map;
        for (const auto& e : k.edges)
            map.insertEdge(uint32_t(e[0]), uint32_t(e[1]), e[2]);
        // The list starts with a stray loop, which must be gone from the result, also in the case
        // without edges.
        EdgeLoops loops{{EdgeRecord()}};
        gf_chainEdgeLoops(loops, map);
        EXPECT_TRUE(map.empty());
        // Stops here on a mismatch, since the loop below advances through the expected list
        // without checking for its end.
        ASSERT_EQ(loops.size(), k.loops.size());
        auto expected = k.loops.begin();
        for (const auto& loop : loops)
            EXPECT_EQ(loop, *expected++);
    }
}

TEST(MeshFaceSets, ChainingMatchesTheScanOnRandomEdgeSets)
{
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        // Few vertices, many edges: branching vertices, reversed continuations, dead ends.
        const uint32_t vertices = 4 + rng() % 30;
        // Can be 0, so empty maps are covered too. Face values run from 0 to 49 and never meet the
        // scan's -1 mark.
        const int count = int(rng() % 120);
        EdgeMap map;
        for (int i = 0; i < count; ++i)
            map.insertEdge(rng() % vertices, rng() % vertices, int32_t(rng() % 50));
        EdgeLoops expected, loops, listed;
        // The scan works on its own copy of the map. The list must also be taken before
        // gf_chainEdgeLoops runs, because that call empties the map.
        chainByScanning(expected, map);
        const std::vector<std::pair<uint64_t, bvk::EdgeMapEntry>> list(map.begin(), map.end());
        gf_chainEdgeList(listed, list);
        gf_chainEdgeLoops(loops, map);
        EXPECT_TRUE(map.empty());
        EXPECT_EQ(loops, expected);
        EXPECT_EQ(listed, expected);
    }
}

namespace {

// Numbers the entries upwards from face, so that after a join the face numbers tell which loop an
// entry came from.
std::vector<LoopEntry> loopOf(std::initializer_list<P3> points, int32_t face = 0)
{
    std::vector<LoopEntry> out;
    for (const P3& p : points)
        out.push_back({p, face++});
    return out;
}

bool samePoint(const P3& a, const P3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

TEST(MeshFaceSets, TidyJoinsNearEndsClosesAndDropsShortLoops)
{
    LoopList loops;
    loops.push_back(loopOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 10));
    loops.push_back(loopOf({{5, 5, 5}, {6, 5, 5}}));                      // too short
    loops.push_back(loopOf({{20, 0, 0}, {21, 0, 0}, {21, 1, 0}, {25, 4, 0}})); // open, far away
    loops.push_back(loopOf({{1.04f, 1.f, 0}, {0, 1, 0}, {0.01f, 0.02f, 0}}, 20));
    gf_tidyLoops3f(loops);
    ASSERT_EQ(loops.size(), 2u);
    // The far open loop stays first; the joined and closed one comes after it. The last loop
    // ends where the first starts, so the first follows it; the joined ends then lie 0.04
    // apart and the loop closes on its first entry.
    EXPECT_EQ(loops.front().size(), 4u);
    // Joining keeps all 3 + 3 entries, with faces 20, 21, 22, 10, 11, 12. Closing then overwrites
    // the last entry with a copy of the first instead of adding one, so the size stays 6 and the
    // last face is 20.
    const std::vector<LoopEntry>& joined = loops.back();
    ASSERT_EQ(joined.size(), 6u);
    EXPECT_TRUE(samePoint(joined[3].position, {0, 0, 0}));
    EXPECT_EQ(joined[3].face, 10);
    EXPECT_TRUE(samePoint(joined.back().position, {1.04f, 1.f, 0}));
    EXPECT_EQ(joined.back().face, 20);

    // Ends 0.06 apart on one axis are not joined; both short loops go.
    LoopList apart;
    apart.push_back(loopOf({{0, 0, 0}, {1, 0, 0}}));
    apart.push_back(loopOf({{1.06f, 0, 0}, {2, 0, 0}}));
    // Had the two been joined, the 4 entries would have been enough to stay; an empty list shows
    // that they were not.
    gf_tidyLoops3f(apart);
    EXPECT_TRUE(apart.empty());
}

TEST(MeshFaceSets, JoinModes)
{
    // L's first meets R's last: R continues with L.
    LoopList before;
    before.push_back(loopOf({{5, 0, 0}, {6, 0, 0}}, 0));
    before.push_back(loopOf({{3, 0, 0}, {4.99f, 0, 0}}, 10));
    EXPECT_TRUE(gf_joinNearestLoops3f(before));
    // The loop that was used up stays in the list as an empty one; the join itself does not remove
    // it.
    EXPECT_TRUE(before.front().empty());
    ASSERT_EQ(before.back().size(), 4u);
    EXPECT_EQ(before.back()[2].face, 0);

    // L's last meets R's first: L continues with R.
    LoopList after;
    after.push_back(loopOf({{0, 0, 0}, {1, 0, 0}}, 0));
    after.push_back(loopOf({{1.01f, 0, 0}, {2, 0, 0}}, 10));
    EXPECT_TRUE(gf_joinNearestLoops3f(after));
    ASSERT_EQ(after.front().size(), 4u);
    EXPECT_TRUE(after.back().empty());

    LoopList one;
    one.push_back(loopOf({{0, 0, 0}, {0, 0, 0}}));
    // The ends of this loop coincide, yet a loop is never joined to itself.
    EXPECT_FALSE(gf_joinNearestLoops3f(one));
}

TEST(MeshFaceSets, CountFacesBySignOnACube)
{
    const Mesh3D cube = withTopology(makeCube(10.f));
    std::vector<P3> positions;
    cube.transformedPositions(positions, nullptr);
    struct Case {
        int axis;
        double area; // of the positive side's loop in the kept coordinates
    };
    for (const Case k : {Case{2, 100.0}, Case{0, 100.0}, Case{1, -100.0}}) {
        SCOPED_TRACE(testing::Message() << "axis " << k.axis);
        // Starting from -1 shows that the counts are written and not added to. Of the 12
        // triangles, 2 face each way along the axis and the 8 side ones count for neither.
        int32_t counts[2] = {-1, -1};
        std::list<std::vector<bvk::Point<2, float>>> loops(1); // an empty loop of the caller's is removed
        cube.countFacesBySign(counts, loops, positions, k.axis);
        EXPECT_EQ(counts[0], 2);
        EXPECT_EQ(counts[1], 2);
        ASSERT_EQ(loops.size(), 1u);
        const auto& loop = loops.front();
        // Four corners plus the first repeated, so the area sum below covers the closing edge
        // without wrapping its index.
        ASSERT_EQ(loop.size(), 5u);
        double area = 0;
        for (size_t i = 0; i + 1 < loop.size(); ++i)
            area += 0.5 * (double(loop[i].x) * loop[i + 1].y - double(loop[i + 1].x) * loop[i].y);
        // (x, z) seen from +y runs the other way round.
        EXPECT_DOUBLE_EQ(area, k.area);
    }
    int32_t counts[2] = {-1, -1};
    std::list<std::vector<bvk::Point<2, float>>> loops;
    // Without positions nothing is counted and no outline is made.
    cube.countFacesBySign(counts, loops, {}, 2);
    EXPECT_EQ(counts[0], 0);
    EXPECT_TRUE(loops.empty());
}

TEST(MeshFaceSets, SelectedFacesGiveTheirTransformedBoundary)
{
    const Mesh3D cube = withTopology(makeCube(10.f));
    // The two triangles of the z = 10 side, listed backwards. Their shared diagonal 4-7 is inside
    // the set and drops out, leaving the edges 4-5, 5-7, 7-6 and 6-4.
    const std::vector<uint32_t> top{3, 2};
    LoopList loops;
    cube.selectFacesFromList(loops, top, kPlace);
    ASSERT_EQ(loops.size(), 1u);
    ASSERT_EQ(loops.front().size(), 5u);
    for (const LoopEntry& e : loops.front())
        EXPECT_NEAR(e.position.z, 17.f, 1e-5f);
    // Vertex 4 comes first because 4-5 has the smallest key among the boundary edges.
    const P3 corner = gf_transformPoint4(kPlace, cube.vertices[4].position);
    EXPECT_TRUE(samePoint(loops.front().front().position, corner));

    LoopList same;
    const auto placed = [&cube](uint32_t v) { return gf_transformPoint4(kPlace, cube.vertices[v].position); };
    cube.boundaryOfFaces(same, top, placed);
    ASSERT_EQ(same.size(), 1u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(samePoint(same.front()[i].position, loops.front()[i].position));

    // The top and the bottom (two regions) listed out of order, with and without the caller's mark buffer: the
    // loops of a walk over every marked face, and the buffer left clear.
    const std::vector<uint32_t> apart{3, 1, 2, 0};
    std::vector<uint8_t> marks(cube.faces.size(), 0);
    for (uint32_t f : apart)
        marks[f] = 1;
    LoopList walked;
    // The walk changes the marks it visits, so they would have to be set again before another
    // walk.
    cube.boundaryLoopPoints(walked, marks, placed);
    gf_tidyLoops3f(walked);
    std::vector<uint8_t> scratch;
    for (int pass = 0; pass < 2; ++pass) {
        LoopList listed;
        if (pass == 0)
            cube.boundaryOfFaces(listed, apart, placed);
        else
            cube.boundaryOfFaces(listed, apart, placed, scratch);
        ASSERT_EQ(listed.size(), walked.size());
        auto w = walked.begin();
        for (const auto& loop : listed) {
            ASSERT_EQ(loop.size(), w->size());
            for (size_t i = 0; i < loop.size(); ++i)
                EXPECT_TRUE(samePoint(loop[i].position, (*w)[i].position));
            ++w;
        }
    }
    // The buffer was passed in empty, so this count shows both that it was widened to the face
    // count and that its marks were reset.
    EXPECT_EQ(std::count(scratch.begin(), scratch.end(), 0), long(cube.faces.size()));

    // The edge map of a face group, placed.
    EdgeMap map;
    map.insertEdge(0, 1, 4);
    map.insertEdge(1, 5, 4);
    map.insertEdge(5, 0, 4);
    LoopList group{loopOf({{9, 9, 9}})};
    cube.forEachFaceGroup(group, map, kPlace);
    // The caller's one-point loop is still there: new loops are appended, and short ones are not
    // dropped.
    ASSERT_EQ(group.size(), 2u);
    EXPECT_TRUE(samePoint(group.back()[1].position, gf_transformPoint4(kPlace, cube.vertices[1].position)));
}

TEST(MeshFaceSets, LayerIdsAndHeightShift)
{
    bvk::SliceLayers2D stack;
    int32_t range[2] = {0, 0};
    stack.idRange(range);
    EXPECT_EQ(range[0], 1);
    EXPECT_EQ(range[1], 1);
    // With no layers there is no top height to return, and the result is 0.001 whatever the shift.
    EXPECT_FLOAT_EQ(gf_shiftLayerHeights(stack.layers, 0.5f), 0.001f);

    for (int id : {12, 3, 7})
        stack.layers[id].z = 0.1f * float(id);
    stack.idRange(range);
    EXPECT_EQ(range[0], 3);
    EXPECT_EQ(range[1], 12);

    // A shift this small leaves the heights as they are, and the result is 0.001 rather than the
    // top height.
    EXPECT_FLOAT_EQ(gf_shiftLayerHeights(stack.layers, 0.0009f), 0.001f);
    EXPECT_FLOAT_EQ(stack.layers[3].z, 0.3f);
    // All layers move down by 0.25 and the new top height is returned: 1.2 becomes 0.95, 0.7
    // becomes 0.45 and 0.3 becomes 0.05.
    EXPECT_FLOAT_EQ(gf_shiftLayerHeights(stack.layers, -0.25f), 0.95f);
    EXPECT_FLOAT_EQ(stack.layers[3].z, 0.05f);
    EXPECT_FLOAT_EQ(stack.layers[7].z, 0.45f);
}
