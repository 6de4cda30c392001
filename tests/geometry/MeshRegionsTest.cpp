#include "SliceFixtures.h"
#include "SoupChecks.h"

#include "foundation/TaskRunners.h"
#include "geometry/Math3D.h"
#include "geometry/PointHelpers.h"
#include "geometry/SegmentChainer.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <numeric>
#include <random>
#include <set>

using bvk::BoundaryLoop;
using bvk::Mesh3D;

namespace {

Mesh3D withTopology(Mesh3D mesh)
{
    mesh.rebuildTopology(nullptr);
    return mesh;
}

std::vector<uint32_t> allFaces(const Mesh3D& mesh)
{
    std::vector<uint32_t> out(mesh.faces.size());
    std::iota(out.begin(), out.end(), 0u);
    return out;
}

// The cube's faces by side: the two triangles of each side are consecutive (makeCube).
constexpr uint32_t kBottom[] = {0, 1};
constexpr uint32_t kTop[] = {2, 3};

} // namespace

TEST(MeshRegions, GrowRegionCrossesOnlyBendsBelowTheLimit)
{
    const Mesh3D cube = withTopology(makeCube(10.f));
    struct Case {
        uint32_t seed;
        float c;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {0, 0.9f, {0, 1}},                              // one side
        {3, 0.9f, {2, 3}},
        {0, 1.0f, {0}},                                 // flat edges have value 1: c < v is strict
        {5, -0.1f, allFaces(cube)},                     // 90 degree bends are crossed
        {7, -2.0f, allFaces(cube)},
        {12, -2.0f, {}},                                // not a face
        {0xFFFFFFFFu, -2.0f, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << k.seed << " c " << k.c);
        std::vector<uint32_t> out{99};
        cube.markRegion(out, k.seed, k.c);
        EXPECT_EQ(out, k.expected);

        std::vector<uint8_t> marks(cube.faces.size(), 0);
        cube.growRegion(out, marks, k.seed, k.c);
        EXPECT_EQ(out, k.expected);
        for (size_t f = 0; f < marks.size(); ++f)
            EXPECT_EQ(marks[f], std::count(k.expected.begin(), k.expected.end(), f) ? 2 : 0) << "face " << f;

        // Without faces marked 1 beforehand the fresh walk finds the same, ascending.
        std::vector<uint8_t> fresh(cube.faces.size(), 0);
        out.assign(1, 99);
        cube.growFreshRegion(out, fresh, k.seed, k.c);
        EXPECT_EQ(out, k.expected);
        EXPECT_EQ(fresh, marks);
    }
}

// Regions grown one after another over the marks of the earlier ones, as the overhang search
// grows them: both walks give the same regions.
TEST(MeshRegions, FreshRegionsOneAfterAnotherMatchGrownOnes)
{
    const Mesh3D cube = withTopology(makeCube(10.f));
    for (float c : {0.9f, -0.1f}) {
        SCOPED_TRACE(c);
        std::vector<uint8_t> grown(cube.faces.size(), 0), fresh(cube.faces.size(), 0);
        grown[kBottom[1]] = fresh[kBottom[1]] = 2;
        for (uint32_t seed : {7u, 3u, 10u, 0u, 5u}) {
            std::vector<uint32_t> a, b;
            cube.growRegion(a, grown, seed, c);
            cube.growFreshRegion(b, fresh, seed, c);
            EXPECT_EQ(a, b) << "seed " << seed;
            EXPECT_EQ(grown, fresh) << "seed " << seed;
        }
    }
}

namespace {

// A sphere and a row of cubes with their faces shuffled, so that regions interleave over the
// whole face range.
Mesh3D shuffledSphereAndCubes()
{
    Mesh3D mesh = makeUvSphere(6.0f, 80, 120);
    for (int i = 0; i < 100; ++i)
        mesh.append(makeCube(1.0f, 8.0f + 1.5f * float(i)));
    std::mt19937 random(125);
    for (size_t i = mesh.faces.size() - 1; i > 0; --i)
        std::swap(mesh.faces[i], mesh.faces[std::uniform_int_distribution<size_t>(0, i)(random)]);
    mesh.rebuildTopology(nullptr);
    return mesh;
}

// Regions grown one after another from every free face in turn, as the overhang search did.
std::vector<std::vector<uint32_t>> regionsInTurn(const Mesh3D& mesh, std::vector<uint8_t>& marks, float c)
{
    std::vector<std::vector<uint32_t>> out;
    std::vector<uint32_t> region;
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
        if (marks[f] != 0)
            continue;
        mesh.growFreshRegion(region, marks, uint32_t(f), c);
        out.push_back(region);
    }
    return out;
}

// Upward faces are barriers, as the overhang search marks them.
std::vector<uint8_t> upwardBarriers(const Mesh3D& mesh)
{
    std::vector<uint8_t> marks(mesh.faces.size(), 0);
    for (size_t f = 0; f < mesh.faces.size(); ++f)
        marks[f] = mesh.faces[f].normal.z > 0.3f ? 2 : 0;
    return marks;
}

// The boundary of region found on 1 and 8 threads, checked against the walked one (and the
// borrowed marks all 0 again); returns the walked loops' count.
size_t expectBoundaryIsTheWalkedOne(const Mesh3D& mesh, const std::vector<uint32_t>& region)
{
    const auto flat = [](const bvk::LoopList& loops) {
        std::vector<float> out;
        for (const auto& loop : loops) {
            out.push_back(float(loop.size()));
            for (const bvk::LoopEntry& e : loop)
                out.insert(out.end(), {e.position.x, e.position.y, e.position.z, float(e.face)});
        }
        return out;
    };
    const bvk::VertexPositionFn position = [&mesh](uint32_t v) { return mesh.vertices[v].position; };
    bvk::LoopList walked;
    mesh.boundaryOfFaces(walked, region, position);
    const uint8_t saved = bvk::SynchMP::instance()->threadCount;
    for (uint8_t threads : {1, 8}) {
        SCOPED_TRACE(int(threads));
        bvk::SynchMP::instance()->threadCount = threads;
        bvk::LoopList found;
        std::vector<uint8_t> zeroMarks;
        mesh.boundaryOfRegion(found, region, position, zeroMarks);
        bvk::SynchMP::instance()->threadCount = saved;
        EXPECT_EQ(flat(found), flat(walked));
        EXPECT_EQ(std::count(zeroMarks.begin(), zeroMarks.end(), 0), std::ptrdiff_t(mesh.faces.size()));
    }
    return walked.size();
}

} // namespace

// The labelled regions are those grown in turn, in the same order, on any thread count; a link
// crossed from one side only (here a face's edge pointed at a far face) gives the same too.
TEST(MeshRegions, FreshRegionsOfAllFreeFacesMatchThoseGrownInTurn)
{
    Mesh3D oneWay = shuffledSphereAndCubes();
    ASSERT_GT(oneWay.faces.size(), 20000u);
    const std::vector<uint8_t> barriers = upwardBarriers(oneWay);
    auto firstFreeFace = [&](bool onSphere) {
        for (uint32_t f = 0; f < oneWay.faces.size(); ++f)
            if (barriers[f] == 0 && (oneWay.vertices[oneWay.faces[f].corners[0]].position.x < 7.0f) == onSphere)
                return f;
        return 0u;
    };
    const uint32_t from = firstFreeFace(true), to = firstFreeFace(false);
    ASSERT_NE(from, to);
    const Mesh3D shuffled = shuffledSphereAndCubes();
    oneWay.faces[from].edges[0] = {int32_t(to), 1.0f};
    const uint8_t saved = bvk::SynchMP::instance()->threadCount;
    for (const Mesh3D* mesh : {&shuffled, static_cast<const Mesh3D*>(&oneWay)}) {
        for (float c : {0.5f, 0.9993f}) {
            std::vector<uint8_t> inTurnMarks = upwardBarriers(*mesh);
            const std::vector<std::vector<uint32_t>> inTurn = regionsInTurn(*mesh, inTurnMarks, c);
            ASSERT_GT(inTurn.size(), 400u);
            for (uint8_t threads : {1, 8}) {
                SCOPED_TRACE(testing::Message() << "c " << c << " threads " << int(threads) << " one-way "
                                                << (mesh == &oneWay));
                bvk::SynchMP::instance()->threadCount = threads;
                std::vector<uint8_t> marks = upwardBarriers(*mesh);
                std::vector<std::vector<uint32_t>> regions{{99}};
                mesh->growFreshRegions(regions, marks, c);
                bvk::SynchMP::instance()->threadCount = saved;
                EXPECT_EQ(regions, inTurn);
                EXPECT_EQ(marks, inTurnMarks);
            }
        }
    }
}

// The outline of a region too large for one piece, found on the workers, is the walked one:
// the lower half of a sphere with barrier faces punched into it, so that it has several loops.
TEST(MeshRegions, BoundaryOfALargeRegionIsTheWalkedOne)
{
    Mesh3D sphere = makeUvSphere(6.0f, 160, 240);
    std::mt19937 random(7);
    for (size_t i = sphere.faces.size() - 1; i > 0; --i)
        std::swap(sphere.faces[i], sphere.faces[std::uniform_int_distribution<size_t>(0, i)(random)]);
    sphere.rebuildTopology(nullptr);
    std::vector<uint8_t> marks = upwardBarriers(sphere);
    for (size_t f = 0; f < sphere.faces.size(); ++f) {
        const bvk::Point<3, float>& p = sphere.vertices[sphere.faces[f].corners[0]].position;
        if ((std::fabs(p.x - 3.0f) < 0.4f && std::fabs(p.y) < 0.4f) || (std::fabs(p.x + 2.0f) < 0.3f && std::fabs(p.y - 2.0f) < 0.5f))
            marks[f] = 2;
    }
    std::vector<std::vector<uint32_t>> regions;
    sphere.growFreshRegions(regions, marks, 0.5f);
    ASSERT_EQ(regions.size(), 1u);
    ASSERT_GT(regions[0].size(), 2u * 16384u);
    EXPECT_EQ(expectBoundaryIsTheWalkedOne(sphere, regions[0]), 3u);
}

// Two neighbouring faces of a large region unlinked from each other: their shared edge is met
// from both sides, so the outline is the walk's, on one thread and on several.
TEST(MeshRegions, BoundaryOfALargeRegionWithASeamIsTheWalkedOne)
{
    Mesh3D sphere = makeUvSphere(6.0f, 160, 240);
    sphere.rebuildTopology(nullptr);
    std::vector<uint8_t> marks = upwardBarriers(sphere);
    std::vector<std::vector<uint32_t>> regions;
    sphere.growFreshRegions(regions, marks, 0.5f);
    ASSERT_EQ(regions.size(), 1u);
    ASSERT_GT(regions[0].size(), 2u * 16384u);
    // A face near the middle of the region and its neighbour over its first edge.
    const uint32_t f = regions[0][regions[0].size() / 2];
    const int32_t g = sphere.faces[f].edges[0].neighbour;
    ASSERT_GE(g, 0);
    sphere.faces[f].edges[0].neighbour = -1;
    for (Mesh3D::EdgeLink& e : sphere.faces[size_t(g)].edges)
        if (e.neighbour == int32_t(f))
            e.neighbour = -1;
    expectBoundaryIsTheWalkedOne(sphere, regions[0]);
}

TEST(MeshRegions, CallerMarksAreBarriers)
{
    const Mesh3D cube = withTopology(makeCube(10.f));
    std::vector<uint8_t> marks(cube.faces.size(), 0);
    marks[1] = 2;
    std::vector<uint32_t> out;
    cube.growRegion(out, marks, 0, 0.9f);
    EXPECT_EQ(out, std::vector<uint32_t>({0}));

    // A short mark array is widened; the side's other face is then reached.
    std::vector<uint8_t> none;
    cube.growRegion(out, none, 1, 0.9f);
    EXPECT_EQ(out, std::vector<uint32_t>({0, 1}));
    EXPECT_EQ(none.size(), cube.faces.size());

    // Barriers split the cube: everything but the bottom side from the top.
    std::vector<uint8_t> walls(cube.faces.size(), 0);
    walls[kBottom[0]] = walls[kBottom[1]] = 2;
    cube.growRegion(out, walls, kTop[0], -2.0f);
    EXPECT_EQ(out.size(), 10u);
    EXPECT_FALSE(std::count(out.begin(), out.end(), kBottom[0]));
}

TEST(MeshRegions, WithoutTopologyEveryRegionIsOneFace)
{
    const Mesh3D cube = makeCube(10.f);
    std::vector<uint32_t> out;
    cube.markRegion(out, 4, -2.0f);
    EXPECT_EQ(out, std::vector<uint32_t>({4}));
    std::list<bvk::TriangleSoup> shells;
    cube.splitShells(shells, nullptr);
    EXPECT_EQ(shells.size(), 12u);
}

TEST(MeshRegions, DisjointCubesSplitIntoTwoClosedShells)
{
    Mesh3D two = makeCube(1.f);
    two.append(makeCube(1.f, 3.f));
    two = withTopology(two);
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    for (const float* m : {static_cast<const float*>(nullptr), shift}) {
        std::list<bvk::TriangleSoup> shells{bvk::TriangleSoup(3)};
        two.splitShells(shells, m);
        ASSERT_EQ(shells.size(), 2u);
        float x0 = 0.f;
        for (const bvk::TriangleSoup& shell : shells) {
            EXPECT_EQ(shell.size(), 12u);
            const WeldedSoup w = weldSoup(shell);
            EXPECT_TRUE(w.closed());
            EXPECT_NEAR(w.volume, 1.0, 1e-4);
            bvk::Primitive<3, 2, float> box;
            for (const auto& t : shell)
                for (const P3& p : t.v)
                    box.extend(p);
            EXPECT_FLOAT_EQ(box.x0, x0);
            EXPECT_FLOAT_EQ(box.z0, m ? 5.f : 0.f);
            x0 += 3.f;
        }
        // The first shell is the first cube's faces, in face order.
        bvk::Primitive<3, 3, float> t;
        two.faceTriangle(t, 4);
        const P3& p = shells.front()[4].v[1];
        EXPECT_EQ(p.x, t.v[1].x);
        EXPECT_EQ(p.z, t.v[1].z + (m ? 5.f : 0.f));
    }
}

TEST(MeshRegions, SingleFaceLoopRunsFromItsSmallestEdge)
{
    const Mesh3D triangle = withTopology(makeTriangle());
    const Mesh3D cube = withTopology(makeCube(10.f));
    struct Case {
        const Mesh3D* mesh;
        uint32_t face;
        std::vector<uint32_t> vertices; // face {a, b, c}: loop from the smallest edge key
    };
    const Case cases[] = {
        {&triangle, 0, {0, 1, 2, 0}},
        {&cube, 0, {0, 2, 3, 0}},  // face {0, 2, 3}
        {&cube, 9, {0, 6, 2, 0}},  // face {0, 6, 2}
        {&cube, 2, {4, 5, 7, 4}},  // face {4, 5, 7}
        {&cube, 11, {1, 7, 5, 1}}, // face {1, 7, 5}
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "face " << k.face);
        std::list<BoundaryLoop> loops;
        k.mesh->boundaryEdges(loops, {k.face});
        ASSERT_EQ(loops.size(), 1u);
        BoundaryLoop expected;
        for (uint32_t v : k.vertices)
            expected.emplace_back(v, k.face);
        EXPECT_EQ(loops.front(), expected);
    }
}

TEST(MeshRegions, BoundaryLoopsOfRegions)
{
    const Mesh3D cube = withTopology(makeCube(10.f));
    std::list<BoundaryLoop> loops;

    // The whole closed cube has no boundary.
    cube.boundaryEdges(loops, allFaces(cube));
    EXPECT_TRUE(loops.empty());

    // One side: a closed loop around its four corners, each edge owned by one of its faces.
    cube.boundaryEdges(loops, {kTop[0], kTop[1]});
    ASSERT_EQ(loops.size(), 1u);
    const BoundaryLoop& side = loops.front();
    ASSERT_EQ(side.size(), 5u);
    EXPECT_EQ(side.front().first, side.back().first);
    std::set<uint32_t> corners;
    for (const auto& e : side) {
        corners.insert(e.first);
        EXPECT_TRUE(e.second == kTop[0] || e.second == kTop[1]);
    }
    EXPECT_EQ(corners, std::set<uint32_t>({4, 5, 6, 7}));

    // Two opposite sides are two regions; faces outside the mesh are ignored.
    cube.boundaryEdges(loops, {kTop[1], kBottom[0], 40, kBottom[1], kTop[0]});
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops.front().front().second, kBottom[0]);

    // The loop walks the region as its faces wind: positions give the side's outward area.
    bvk::LoopList points;
    std::vector<uint8_t> marks(cube.faces.size(), 0);
    marks[kTop[0]] = marks[kTop[1]] = 1;
    cube.boundaryLoopPoints(points, marks, [&cube](uint32_t v) { return cube.vertices[v].position; });
    ASSERT_EQ(points.size(), 1u);
    double area = 0;
    const auto& loop = points.front();
    for (size_t i = 0; i + 1 < loop.size(); ++i)
        area += 0.5 * (double(loop[i].position.x) * loop[i + 1].position.y -
                       double(loop[i + 1].position.x) * loop[i].position.y);
    EXPECT_DOUBLE_EQ(area, 100.0);
    EXPECT_EQ(marks[kTop[0]], 2);
}

namespace {

// Flat grid of nx x ny squares, two triangles each, normals up, edges linked by hand so the
// fixture does not depend on the topology rebuild.
Mesh3D flatGrid(uint32_t nx, uint32_t ny)
{
    Mesh3D m;
    m.vertices.resize(size_t(nx + 1) * (ny + 1));
    for (uint32_t j = 0; j <= ny; ++j)
        for (uint32_t i = 0; i <= nx; ++i)
            m.vertices[size_t(j) * (nx + 1) + i].position = {float(i), float(j), 0.f};
    auto v = [nx](uint32_t i, uint32_t j) { return j * (nx + 1) + i; };
    // Square (i, j): t0 = (v00, v10, v11) at 2 s, t1 = (v00, v11, v01) at 2 s + 1.
    auto sq = [nx](int64_t i, int64_t j) { return 2 * (j * int64_t(nx) + i); };
    m.faces.resize(size_t(2) * nx * ny);
    for (uint32_t j = 0; j < ny; ++j)
        for (uint32_t i = 0; i < nx; ++i) {
            const int64_t s = sq(i, j);
            Mesh3D::Face& t0 = m.faces[size_t(s)];
            Mesh3D::Face& t1 = m.faces[size_t(s) + 1];
            t0.corners[0] = v(i, j), t0.corners[1] = v(i + 1, j), t0.corners[2] = v(i + 1, j + 1);
            t1.corners[0] = v(i, j), t1.corners[1] = v(i + 1, j + 1), t1.corners[2] = v(i, j + 1);
            const int64_t links0[3] = {j > 0 ? sq(i, j - 1) + 1 : -1, i + 1 < nx ? sq(i + 1, j) + 1 : -1, s + 1};
            const int64_t links1[3] = {s, j + 1 < ny ? sq(i, j + 1) : -1, i > 0 ? sq(i - 1, j) : -1};
            for (int k = 0; k < 3; ++k) {
                t0.edges[k] = {int32_t(links0[k]), links0[k] < 0 ? Mesh3D::kUnsetValue : 1.f};
                t1.edges[k] = {int32_t(links1[k]), links1[k] < 0 ? Mesh3D::kUnsetValue : 1.f};
            }
            t0.normal = t1.normal = {0, 0, 1};
        }
    return m;
}

struct BigRegion {
    const Mesh3D* mesh = nullptr;
    size_t regionSize = 0;
    size_t loops = 0;
    size_t loopLength = 0;
    bool loopClosed = false;
};

void* walkBigRegion(void* arg)
{
    BigRegion& r = *static_cast<BigRegion*>(arg);
    std::vector<uint32_t> region;
    r.mesh->markRegion(region, 0, 0.5f);
    r.regionSize = region.size();
    std::list<BoundaryLoop> loops;
    r.mesh->boundaryEdges(loops, region);
    r.loops = loops.size();
    if (!loops.empty()) {
        r.loopLength = loops.front().size();
        r.loopClosed = loops.front().front().first == loops.front().back().first;
    }
    return nullptr;
}

} // namespace

TEST(MeshRegions, MillionFaceRegionNeedsNoDeepStack)
{
    const Mesh3D grid = flatGrid(1000, 500);
    ASSERT_EQ(grid.faces.size(), 1000000u);
    BigRegion result;
    result.mesh = &grid;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, walkBigRegion, &result), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(result.regionSize, 1000000u);
    EXPECT_EQ(result.loops, 1u);
    EXPECT_EQ(result.loopLength, 2u * (1000 + 500) + 1);
    EXPECT_TRUE(result.loopClosed);
}

TEST(MeshRegions, SideWallAroundAPatchIsAClosedSolid)
{
    const Mesh3D cube = withTopology(makeCube(10.f));
    struct Case {
        std::vector<uint32_t> faces;
        float width;
        double volume; // 0: not checked
    };
    const Case cases[] = {
        {{8, 9}, 2.f, 200.0},         // the x = 0 side pushed along -x
        {{10, 11}, 0.5f, 50.0},       // the x = 10 side
        {{8, 9, 4, 5}, 1.f, 0.0},     // an L of two sides, pushed along their summed normal
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "width " << k.width << ", " << k.faces.size() << " faces");
        bvk::TriangleSoup wall{bvk::TriangleSoup(2)};
        cube.extrudeFacesSideways(wall, k.faces, k.width);
        const WeldedSoup w = weldSoup(wall);
        EXPECT_TRUE(w.closed()) << w.borderEdges << " border, " << w.repeatedEdges << " repeated";
        EXPECT_GT(w.volume, 0.0);
        if (k.volume > 0) {
            EXPECT_NEAR(w.volume, k.volume, k.volume * 1e-5);
        }
    }
    bvk::TriangleSoup none{bvk::TriangleSoup(2)};
    cube.extrudeFacesSideways(none, {}, 1.f);
    EXPECT_TRUE(none.empty());
}

TEST(MeshRegions, MidHeightCutRecordsChainIntoTheExactSquare)
{
    const Mesh3D cube = withTopology(makeCube(10.f));
    const std::vector<IntVertex> v = intVertices(cube, 10000.f);
    const std::vector<bvk::IntRange> heights = faceHeights(cube, v);

    std::vector<bvk::CutSegment> records(3);
    EXPECT_FALSE(cube.sliceFacesAtZ(records, v.data(), heights.data(), 200000));
    EXPECT_TRUE(records.empty());

    bvk::SegmentChainer chainer;
    ASSERT_TRUE(cube.sliceFacesAtZ(chainer.segments, v.data(), heights.data(), 50000));
    // Each of the 8 side faces gives one record whose next face shares its end point.
    ASSERT_EQ(chainer.segments.size(), 8u);
    std::set<int32_t> faces;
    for (const bvk::CutSegment& s : chainer.segments) {
        faces.insert(s.face);
        const auto next = std::find_if(chainer.segments.begin(), chainer.segments.end(),
                                       [&s](const bvk::CutSegment& o) { return o.face == s.nextFace; });
        ASSERT_NE(next, chainer.segments.end());
        EXPECT_EQ(next->x0, s.x1);
        EXPECT_EQ(next->y0, s.y1);
    }
    EXPECT_EQ(faces.size(), 8u);

    chainer.simplify = 1;
    bvk::Contour<2, int> contour;
    contour.flag = 0;
    ASSERT_TRUE(chainer.build(contour, cube, 0, exactOptions(), 50000));
    ASSERT_EQ(contour.polygons.size(), 1u);
    const std::vector<bvk::Point<2, int>>& square = contour.polygons.front().outer.points;
    EXPECT_DOUBLE_EQ(gf_signedArea2i(square), 1e8);
    for (const bvk::Point<2, int>& p : square) {
        EXPECT_TRUE(p.x == 0 || p.x == 10000) << p.x;
        EXPECT_TRUE(p.y == 0 || p.y == 10000) << p.y;
    }
}

TEST(MeshRegions, SliceAtSplitsEveryFaceAndRecordsTheSameCuts)
{
    const Mesh3D cube = withTopology(makeCube(10.f));
    const std::vector<IntVertex> v = intVertices(cube, 1000.f);
    bvk::TriangleSoup above{bvk::TriangleSoup(1)}, below{bvk::TriangleSoup(1)};
    std::vector<bvk::CutSegment> records, expected;
    cube.sliceAt(&records, above, below, v.data(), 2500);
    cube.sliceFacesAtZ(expected, v.data(), faceHeights(cube, v).data(), 2500);
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(std::memcmp(&records[i], &expected[i], sizeof(bvk::CutSegment)), 0) << i;

    double area = 0;
    for (const auto* soup : {&above, &below})
        for (const auto& t : *soup)
            area += gf_triangleArea3f(t.v[0], t.v[1], t.v[2]);
    EXPECT_NEAR(area, 600.0, 1e-3);
    for (const auto& t : above)
        for (const P3& p : t.v)
            EXPECT_GE(p.z, 2.5f);
    for (const auto& t : below)
        for (const P3& p : t.v)
            EXPECT_LE(p.z, 2.5f);

    // Without records only the halves are built.
    cube.sliceAt(nullptr, above, below, v.data(), 20000);
    EXPECT_TRUE(above.empty());
    EXPECT_EQ(below.size(), 12u);
}

TEST(MeshRegions, BoundaryRingsXYTakeTheCallersPositions)
{
    const Mesh3D cube = withTopology(makeCube(10.f));
    // Shifted positions: the rings come from them, not from the mesh's own vertices.
    std::vector<P3> positions;
    for (const Mesh3D::Vertex& v : cube.vertices)
        positions.push_back({v.position.x + 5.0f, v.position.y - 2.0f, v.position.z});
    std::list<std::vector<bvk::Point<2, float>>> rings(3);
    cube.boundaryRingsXY(rings, {0, 1}, positions);
    ASSERT_EQ(rings.size(), 1u);
    const std::vector<bvk::Point<2, float>>& ring = rings.front();
    ASSERT_EQ(ring.size(), 5u);
    EXPECT_EQ(ring.front().x, ring.back().x);
    EXPECT_EQ(ring.front().y, ring.back().y);
    std::set<std::pair<float, float>> corners;
    for (const auto& p : ring)
        corners.insert({p.x, p.y});
    EXPECT_EQ(corners, (std::set<std::pair<float, float>>{{5, -2}, {15, -2}, {15, 8}, {5, 8}}));

    // A closed set has no boundary; the list is emptied first.
    cube.boundaryRingsXY(rings, allFaces(cube), positions);
    EXPECT_TRUE(rings.empty());
}
