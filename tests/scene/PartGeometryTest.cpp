// The part geometry services: world positions and meshes, hull, footprint, upright and box
// alignment matrices, the voxel shell and the top outline.

#include "external/cgal/CgalMesh3D.h"
#include "foundation/TaskRunners.h"
#include "geometry/CgalMeshConvert.h"
#include "scene/PartGeometry.h"
#include "tests/scene/PlacedPart.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

using bvk::Point;
using P3f = Point<3, float>;

namespace {

constexpr float kPi = 3.14159265f;

bvk::Primitive<3, 2, float> boxOf(const std::vector<P3f>& points, const float m[16])
{
    bvk::Primitive<3, 2, float> b;
    for (const P3f& p : points)
        b.extend(gf_transformPoint4(m, p));
    return b;
}

bvk::Primitive<3, 2, float> soupBox(const bvk::TriangleSoup& soup)
{
    bvk::Primitive<3, 2, float> b;
    b.addSoup(soup);
    return b;
}

void expectMatrix(const float* got, const float* want, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "element " << i;
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Rectangle corners w x h turned by angle about Z.
std::vector<P3f> turnedRectangle(float w, float h, double angle)
{
    std::vector<P3f> out;
    const double c = std::cos(angle), s = std::sin(angle);
    for (const auto& p : {std::make_pair(0.f, 0.f), {w, 0.f}, {w, h}, {0.f, h}})
        out.push_back({float(c * p.first - s * p.second), float(s * p.first + c * p.second), 1.0f});
    return out;
}

} // namespace

TEST(PartServices, MinAreaRotationFindsTheAxisAlignedTurn)
{
    struct Case { const char* name; double turn; float angle; };
    const Case cases[] = {
        {"axis-parallel", 0.0, 0.0f},
        // Only positive turns are tried: +30 is undone by +60.
        {"turned by +30", 30.0 * kPi / 180.0, 60.0f * kPi / 180.0f},
        {"turned by -20", -20.0 * kPi / 180.0, 20.0f * kPi / 180.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        bvk::Primitive<2, 2, float> rect;
        EXPECT_NEAR(gf_minAreaRotation(rect, turnedRectangle(4.0f, 1.5f, k.turn), 5.0f), k.angle, 1e-5f);
        ASSERT_FALSE(rect.isEmpty());
        EXPECT_NEAR((rect.x1 - rect.x0) * (rect.y1 - rect.y0), 6.0f, 1e-4f);
    }
    bvk::Primitive<2, 2, float> rect;
    EXPECT_EQ(gf_minAreaRotation(rect, {}, 5.0f), 0.0f);
    EXPECT_TRUE(rect.isEmpty());
}

TEST(PartServices, WorldPositionsAndMeshFollowTheTransform)
{
    float m[16];
    translationMatrix(m, 10.0f, 0.0f, 0.0f);
    PlacedPart a(makeCube(1.0f));
    PlacedPart b(makeCube(2.0f), m);

    std::vector<P3f> points;
    b.part.worldPositions(points);
    ASSERT_EQ(points.size(), 8u);
    EXPECT_FLOAT_EQ(points[7].x, 12.0f);
    EXPECT_FLOAT_EQ(points[7].z, 2.0f);

    bvk::Mesh3D out;
    ASSERT_TRUE(a.part.worldMesh(out, true));
    ASSERT_TRUE(b.part.worldMesh(out, false));
    ASSERT_EQ(out.vertices.size(), 16u);
    ASSERT_EQ(out.faces.size(), 24u);
    for (size_t f = 0; f < 12; ++f)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(out.faces[f].corners[c], a.entry.mesh.faces[f].corners[c]);
            EXPECT_EQ(out.faces[12 + f].corners[c], b.entry.mesh.faces[f].corners[c] + 8);
        }
    EXPECT_FLOAT_EQ(out.vertices[8 + 7].position.x, 12.0f);

    // A group adds nothing; with clear the mesh is emptied first.
    bvk::Part3D group;
    EXPECT_TRUE(group.worldMesh(out, false));
    EXPECT_EQ(out.vertices.size(), 16u);
    EXPECT_FALSE(group.worldMesh(out, true));
    EXPECT_TRUE(out.faces.empty());
    group.worldPositions(points);
    EXPECT_TRUE(points.empty());
}

TEST(PartServices, ConvexHullKeepsOnlyTheOuterVertices)
{
    // A cube with a dent: the dent's apex lies inside the hull.
    std::vector<P3> points;
    for (int i = 0; i < 8; ++i)
        points.push_back({(i & 1) ? 4.0f : 0.0f, (i & 2) ? 4.0f : 0.0f, (i & 4) ? 4.0f : 0.0f});
    points.push_back({2.0f, 2.0f, 3.0f});
    PlacedPart dented(makeMesh(points, {{0, 2, 3}, {0, 3, 1}, {4, 5, 8}, {5, 7, 8}, {7, 6, 8}, {6, 4, 8},
                                        {0, 1, 5}, {0, 5, 4}, {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2},
                                        {1, 3, 7}, {1, 7, 5}}));
    bvk::CgalMesh3D hull;
    std::vector<P3f> vertices;
    dented.part.convexHull(hull, &vertices);
    EXPECT_FALSE(hull.empty());
    EXPECT_EQ(vertices.size(), 8u);
    for (const P3f& v : vertices)
        EXPECT_NE(v.z, 3.0f);

    // No entry: the hull of no points.
    bvk::Part3D group;
    group.convexHull(hull, &vertices);
    EXPECT_TRUE(hull.empty());
    EXPECT_TRUE(vertices.empty());
}

TEST(PartServices, FootprintLaysTheLongSideAlongTheAskedAxis)
{
    // 2 x 6 footprint: longer in Y.
    PlacedPart tall(makeBox(2.0f, 6.0f, 1.0f));
    std::vector<P3f> points;
    tall.part.worldPositions(points);
    float out[16];

    tall.part.footprintMatrix(out, false);
    expectMatrix(out, kIdentity, 1e-5f);

    tall.part.footprintMatrix(out, true);
    const bvk::Primitive<3, 2, float> b = boxOf(points, out);
    EXPECT_NEAR(b.x1 - b.x0, 6.0f, 1e-4f);
    EXPECT_NEAR(b.y1 - b.y0, 2.0f, 1e-4f);
    // About the vertical line through the box centre.
    const P3f c = gf_transformPoint4(out, {1.0f, 3.0f, 0.5f});
    EXPECT_NEAR(c.x, 1.0f, 1e-5f);
    EXPECT_NEAR(c.y, 3.0f, 1e-5f);
    EXPECT_NEAR(c.z, 0.5f, 1e-5f);

    // A turned footprint comes back onto the axes.
    float turn[16];
    gf_rotationMatrix4(turn, {0.0f, 0.0f, 1.0f}, 35.0 * kPi / 180.0);
    PlacedPart turned(makeBox(2.0f, 6.0f, 1.0f), turn);
    turned.part.worldPositions(points);
    turned.part.footprintMatrix(out, true);
    const bvk::Primitive<3, 2, float> t = boxOf(points, out);
    EXPECT_NEAR(t.x1 - t.x0, 6.0f, 1e-3f);
    EXPECT_NEAR(t.y1 - t.y0, 2.0f, 1e-3f);

    // Without an entry both extents are 0: only the quarter turn when asked for X.
    bvk::Part3D group;
    group.footprintMatrix(out, false);
    expectMatrix(out, kIdentity, 0.0f);
    group.footprintMatrix(out, true);
    float quarter[16];
    gf_rotationZ(quarter, 1.5707963268);
    expectMatrix(out, quarter, 1e-6f);
}

TEST(PartServices, OrientStandsTheBoxUpOrFlipsIt)
{
    PlacedPart upright(makeBox(2.0f, 3.0f, 5.0f));
    float out[16];
    upright.part.orientMatrix(out, false, true, false);
    expectMatrix(out, kIdentity, 1e-4f);

    // Flip: upside down about the box centre (1, 1.5, 2.5).
    upright.part.orientMatrix(out, true, false, false);
    const P3f bottom = gf_transformPoint4(out, {0.0f, 0.0f, 0.0f});
    EXPECT_NEAR(bottom.x, 0.0f, 1e-5f);
    EXPECT_NEAR(bottom.y, 3.0f, 1e-5f);
    EXPECT_NEAR(bottom.z, 5.0f, 1e-5f);

    struct Case { const char* name; P3f axis; double angle; bool nearest; float height; };
    const Case cases[] = {
        // Lying along Y: the longest edge stands up.
        {"longest", {1.0f, 0.0f, 0.0f}, kPi / 2, false, 5.0f},
        // Tilted by 10 degrees: the edge nearest the vertical stands up again.
        {"nearest", {1.0f, 1.0f, 0.0f}, 10.0 * kPi / 180.0, true, 5.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        float tilt[16];
        gf_rotationMatrix4(tilt, k.axis, k.angle);
        PlacedPart part(makeBox(2.0f, 3.0f, 5.0f), tilt);
        std::vector<P3f> points;
        part.part.worldPositions(points);
        part.part.orientMatrix(out, false, k.nearest, !k.nearest);
        const bvk::Primitive<3, 2, float> b = boxOf(points, out);
        EXPECT_NEAR(b.z1 - b.z0, k.height, 1e-2f);
    }

    // No entry: the identity, or the half turn with flip.
    bvk::Part3D group;
    group.orientMatrix(out, false, true, true);
    expectMatrix(out, kIdentity, 0.0f);
    group.orientMatrix(out, true, false, false);
    float half[16];
    gf_rotationMatrix4(half, {1.0f, 0.0f, 0.0f}, 3.1415926536);
    expectMatrix(out, half, 0.0f);
}

TEST(PartServices, OrientedBoxOfATurnedBoxGivesItsEdges)
{
    float turn[16];
    const P3f axis = {1.0f, 2.0f, 3.0f};
    gf_rotationMatrix4(turn, axis, 0.7);
    PlacedPart part(makeBox(2.0f, 3.0f, 5.0f), turn);
    bvk::CgalMesh3D mesh;
    ASSERT_TRUE(gf_meshToCgalMesh(part.entry.mesh, mesh, part.part.trfm));
    std::vector<float> corners;
    ASSERT_TRUE(gf_optimalBoxCorners(corners, mesh, true));
    ASSERT_EQ(corners.size(), 24u);

    // Every box axis is one turned edge, at its length.
    const P3f edges[3] = {gf_transformPoint4(turn, {2, 0, 0}) - gf_transformPoint4(turn, {0, 0, 0}),
                          gf_transformPoint4(turn, {0, 3, 0}) - gf_transformPoint4(turn, {0, 0, 0}),
                          gf_transformPoint4(turn, {0, 0, 5}) - gf_transformPoint4(turn, {0, 0, 0})};
    bool used[3] = {false, false, false};
    for (int k = 0; k < 3; ++k) {
        P3f a;
        gf_boxAxis(a, corners, k, false);
        int match = -1;
        for (int e = 0; e < 3; ++e) {
            const float len = std::sqrt(gf_dot3f(edges[e], edges[e]));
            if (std::fabs(std::sqrt(gf_dot3f(a, a)) - len) < 1e-2f &&
                std::fabs(std::fabs(gf_dot3f(a, edges[e])) - len * len) < 5e-2f)
                match = e;
        }
        ASSERT_GE(match, 0) << "axis " << k;
        EXPECT_FALSE(used[match]);
        used[match] = true;
    }

    // The alignment turns the box back onto the axes: its axis box is 2 x 3 x 5 in some order.
    float out[16];
    part.part.boxAlignMatrix(out);
    std::vector<P3f> points;
    part.part.worldPositions(points);
    const bvk::Primitive<3, 2, float> b = boxOf(points, out);
    EXPECT_NEAR((b.x1 - b.x0) * (b.y1 - b.y0) * (b.z1 - b.z0), 30.0f, 0.1f);
    // The edge nearest the vertical became Z.
    const float z[3] = {std::fabs(edges[0].z) / 2, std::fabs(edges[1].z) / 3, std::fabs(edges[2].z) / 5};
    const int v = z[2] > std::max(z[0], z[1]) ? 2 : (z[0] < z[1] ? 1 : 0);
    EXPECT_NEAR(b.z1 - b.z0, float(2 + v + (v == 2 ? 1 : 0)), 1e-2f);

    // No entry: no box, nothing turns.
    bvk::Part3D group;
    group.boxAlignMatrix(out);
    expectMatrix(out, kIdentity, 0.0f);
}

TEST(PartServices, OrientedBoxIsTheSameOnEveryCallAndThread)
{
    // The hull of a cloud in a turned slab has many near-optimal boxes: a search seeded anew
    // on each call or thread answers with another one, and a part stood up twice tilts.
    float turn[16];
    gf_rotationMatrix4(turn, {1.0f, 2.0f, 3.0f}, 0.7);
    uint32_t state = 7;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    std::vector<P3f> points;
    for (int i = 0; i < 400; ++i)
        points.push_back(gf_transformPoint4(turn, {30.0f * next(), 4.0f * next(), 4.0f * next()}));
    std::vector<const float*> addresses;
    for (const P3f& p : points)
        addresses.push_back(&p.x);
    const auto box = [&addresses] {
        bvk::CgalMesh3D hull;
        std::vector<float> corners;
        if (hull.convexHull(addresses))
            gf_optimalBoxCorners(corners, hull, false);
        return corners;
    };
    const std::vector<float> first = box();
    ASSERT_EQ(first.size(), 24u);
    for (int call = 0; call < 5; ++call)
        EXPECT_EQ(box(), first) << "call " << call;
    std::vector<std::vector<float>> got(4);
    std::vector<std::thread> threads;
    for (std::vector<float>& corners : got)
        threads.emplace_back([&box, &corners] { corners = box(); });
    for (std::thread& t : threads)
        t.join();
    for (const std::vector<float>& corners : got)
        EXPECT_EQ(corners, first);
}

TEST(PartServices, ClosestBoxAxisSkipsTheExcludedAxis)
{
    // Axes (1,0,0), (0,1,0), (0,0,1) in corner order: neighbours of corner 0 at 1, 3 and 5.
    std::vector<float> corners(24, 0.0f);
    corners[3] = 1.0f;
    corners[9 + 1] = 1.0f;
    corners[15 + 2] = 1.0f;
    struct Case { P3f dir; int excluded; int want; };
    const Case cases[] = {
        {{1, 0, 0}, 2, 0}, {{1, 0, 0}, 1, 0}, {{0.2f, 1, 0}, 0, 1}, {{0, 0.3f, 1}, 1, 2},
        {{0.1f, 0.9f, 0.3f}, 2, 1}, {{0.1f, 0.3f, 0.9f}, 0, 2},
        // With 0 excluded and the other two perpendicular to the direction.
        {{1, 0, 0}, 0, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(gf_closestBoxAxis(corners, k.dir, k.excluded), k.want)
            << k.dir.x << " " << k.dir.y << " " << k.dir.z << " without " << k.excluded;
    EXPECT_EQ(gf_closestBoxAxis({}, {1, 0, 0}, 2), 0);
}

TEST(PartServices, ShellLayerCountFollowsTheWallOverTheStep)
{
    // Three square layers 10 um apart, the middle one narrower.
    const auto square = [](int a, int b) {
        bvk::Contour<2, int> c;
        c.addOuterPath({{a, a}, {b, a}, {b, b}, {a, b}});
        return c;
    };
    PartLayerMap layers;
    layers[5] = square(0, 1000);
    layers[15] = square(100, 900);
    layers[25] = square(0, 1000);
    bvk::Contour<2, int> out;
    // Count 0: the layer's own section.
    ASSERT_TRUE(gf_shellLayerContour(out, layers, 5, 10, 0, false));
    EXPECT_NEAR(out.area(4), 1.0, 1e-6);
    // Count 1 from the bottom layer: nothing below it, unless below is skipped.
    EXPECT_FALSE(gf_shellLayerContour(out, layers, 5, 10, 1, false));
    EXPECT_FALSE(out.hasContent());
    ASSERT_TRUE(gf_shellLayerContour(out, layers, 5, 10, 1, true));
    EXPECT_NEAR(out.area(4), 0.64, 1e-6);
    ASSERT_TRUE(gf_shellLayerContour(out, layers, 5, 10, 2, true));
    EXPECT_NEAR(out.area(4), 0.64, 1e-6);
    // The top layer has no layer above it.
    EXPECT_FALSE(gf_shellLayerContour(out, layers, 25, 10, 1, true));
    ASSERT_TRUE(gf_shellLayerContour(out, layers, 15, 10, 1, false));
    EXPECT_NEAR(out.area(4), 0.64, 1e-6);
    // Neighbours must sit exactly step apart.
    EXPECT_FALSE(gf_shellLayerContour(out, layers, 15, 7, 1, false));
    EXPECT_FALSE(gf_shellLayerContour(out, layers, 16, 10, 0, false));
}

TEST(PartServices, ShellSurfaceHollowsInsideTheWall)
{
    PlacedPart cube(makeCube(10.0f));
    struct Case { const char* name; float wall; bool skipBelow; };
    const Case cases[] = {
        // Thinner than a voxel: the cavity still closes inside the part.
        {"thin", 0.4f, false},
        {"thick", 2.0f, false},
        {"open below", 2.0f, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        bvk::TriangleSoup soup;
        ASSERT_TRUE(cube.part.shellSurface(soup, k.wall, 1.0f, k.skipBelow));
        const bvk::Primitive<3, 2, float> b = soupBox(soup);
        // The cavity is the points at least the wall deep, voxelised: to within half a voxel.
        for (const float low : {b.x0, b.y0})
            EXPECT_NEAR(low, k.wall, 0.501f);
        for (const float high : {b.x1, b.y1, b.z1})
            EXPECT_NEAR(high, 10.0f - k.wall, 0.501f);
        // Open below: the cavity leaves through the bottom for the caller to cut out.
        if (k.skipBelow)
            EXPECT_LT(b.z0, -0.5f);
        else
            EXPECT_NEAR(b.z0, k.wall, 0.501f);
    }
}

// A tilted cube: the wall is measured across each face, not along the slices (a wall eroded
// layer by layer came out up to 41 % thicker on faces at 45 degrees).
TEST(PartServices, ShellSurfaceKeepsTheWallOnTiltedFaces)
{
    float tilt[16], turn[16], m[16];
    gf_rotationMatrix4(tilt, {1.0f, 0.0f, 0.0f}, 45.0 * kPi / 180.0);
    gf_rotationMatrix4(turn, {0.0f, 0.0f, 1.0f}, 30.0 * kPi / 180.0);
    gf_matrixProduct4(m, tilt, turn);
    PlacedPart cube(makeCube(10.0f), m);
    const float wall = 2.0f, voxel = 0.5f;
    bvk::TriangleSoup soup;
    ASSERT_TRUE(cube.part.shellSurface(soup, wall, voxel, false));
    // Every vertex of the cavity's surface lies a wall deep in the cube, to within half a voxel.
    float inverse[16];
    gf_matrixInverse4(m, inverse);
    double volume = 0;
    for (const auto& t : soup) {
        for (const P3f& p : t.v) {
            const P3f q = gf_transformPoint4(inverse, p);
            const float depth = std::min({q.x, q.y, q.z, 10.0f - q.x, 10.0f - q.y, 10.0f - q.z});
            EXPECT_NEAR(depth, wall, 0.5f * voxel + 1e-3f);
        }
        volume += (double(t.v[0].x) * (double(t.v[1].y) * t.v[2].z - double(t.v[1].z) * t.v[2].y) -
                   double(t.v[0].y) * (double(t.v[1].x) * t.v[2].z - double(t.v[1].z) * t.v[2].x) +
                   double(t.v[0].z) * (double(t.v[1].x) * t.v[2].y - double(t.v[1].y) * t.v[2].x)) / 6;
    }
    // The exact cavity is a cube of 6; its faces lie within half a voxel.
    EXPECT_NEAR(volume, 216.0, 6 * 36 * 0.5 * voxel);
}

TEST(PartServices, ShellOfATooSmallPartIsEmpty)
{
    PlacedPart small(makeCube(1.0f));
    bvk::TriangleSoup soup(3);
    EXPECT_FALSE(small.part.shellSurface(soup, 0.6f, 0.2f, false));
    EXPECT_TRUE(soup.empty());

    bvk::Part3D group;
    soup.resize(2);
    EXPECT_FALSE(group.shellSurface(soup, 0.5f, 0.2f, false));
    EXPECT_TRUE(soup.empty());

    PlacedPart cube(makeCube(10.0f));
    struct Bad { float wall, step; };
    for (const Bad k : {Bad{1.0f, 0.0f}, Bad{std::nanf(""), 1.0f}, Bad{1.0f, std::nanf("")}, Bad{-1.0f, 1.0f},
                        Bad{3e9f, 1.0f}}) {
        soup.resize(1);
        EXPECT_FALSE(cube.part.shellSurface(soup, k.wall, k.step, false)) << k.wall << " " << k.step;
        EXPECT_TRUE(soup.empty());
    }
}

TEST(PartServices, ShellBesideAnotherGridUserWaitsItsTurn)
{
    PlacedPart cube(makeCube(10.0f));
    bvk::TriangleSoup alone;
    ASSERT_TRUE(cube.part.shellSurface(alone, 1.0f, 0.25f, false));
    // The background job and this thread both want the process-wide grid.
    bvk::TriangleSoup background, here;
    std::atomic<bool> ok{false};
    ASSERT_TRUE(gf_startBackgroundJob([&] { ok = cube.part.shellSurface(background, 1.0f, 0.25f, false); }));
    EXPECT_TRUE(cube.part.shellSurface(here, 1.0f, 0.25f, false));
    while (gf_backgroundJobRunning())
        QThread::msleep(5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(background.size(), alone.size());
    EXPECT_EQ(here.size(), alone.size());
}

TEST(PartServices, TopOutlineIsTheUpFacingBoundary)
{
    float m[16];
    translationMatrix(m, 5.0f, -2.0f, 1.0f);
    PlacedPart cube(makeBox(3.0f, 2.0f, 1.0f), m);
    std::list<std::vector<bvk::Point<2, float>>> rings;
    cube.part.topOutlineRings(rings);
    ASSERT_EQ(rings.size(), 1u);
    bvk::Primitive<2, 2, float> b;
    for (const auto& p : rings.front())
        b.extend(p);
    EXPECT_FLOAT_EQ(b.x0, 5.0f);
    EXPECT_FLOAT_EQ(b.x1, 8.0f);
    EXPECT_FLOAT_EQ(b.y0, -2.0f);
    EXPECT_FLOAT_EQ(b.y1, 0.0f);

    bvk::Part3D group;
    group.topOutlineRings(rings);
    EXPECT_TRUE(rings.empty());
}
