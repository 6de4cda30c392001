#include "geometry/Math3D.h"
#include "geometry/Mesh3D.h"

#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <list>

using bvk::Mesh3D;
using bvk::MeshCheckStats;

namespace {

float length(const P3& p) { return std::sqrt(gf_dot3f(p, p)); }

void expectPoint(const P3& p, float x, float y, float z, float tol = 1e-6f)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

// x extent of the vertices [first, first + count).
std::pair<float, float> xRange(const Mesh3D& m, size_t first, size_t count)
{
    float lo = 1e30f, hi = -1e30f;
    for (size_t i = first; i < first + count; ++i) {
        lo = std::min(lo, m.vertices[i].position.x);
        hi = std::max(hi, m.vertices[i].position.x);
    }
    return {lo, hi};
}

} // namespace

TEST(Mesh3D, DefaultRecords)
{
    Mesh3D::Face f;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(f.corners[k], 0xFFFFFFFFu);
        EXPECT_EQ(f.edges[k].neighbour, -1);
        EXPECT_EQ(f.edges[k].value, -2.0f);
    }
    expectPoint(f.normal, 0, 0, 0);
    Mesh3D m;
    EXPECT_TRUE(m.box.isEmpty());
    EXPECT_FALSE(m.isPresent());
    EXPECT_EQ(m.signedVolume(), 0.0);
    EXPECT_EQ(m.surfaceArea(nullptr), 0.0);
}

TEST(Mesh3D, CubeTopologyAndVolume)
{
    Mesh3D cube = makeCube(10.0f);
    MeshCheckStats stats;
    cube.rebuildTopology(&stats);
    EXPECT_EQ(stats.degenerate, 0);
    EXPECT_EQ(stats.folded, 0);
    EXPECT_EQ(stats.open, 0);
    EXPECT_EQ(stats.looseVertices, 0);
    EXPECT_NEAR(cube.signedVolume(), 1000.002, 1e-3);
    EXPECT_NEAR(cube.surfaceArea(nullptr), 600.0, 1e-4);
    EXPECT_FLOAT_EQ(cube.box.x0, 0.0f);
    EXPECT_FLOAT_EQ(cube.box.z1, 10.0f);

    size_t listed = 0;
    for (const Mesh3D::Vertex& v : cube.vertices) {
        listed += v.faces.size();
        EXPECT_TRUE(std::is_sorted(v.faces.begin(), v.faces.end()));
    }
    EXPECT_EQ(listed, 36u);
    for (size_t i = 0; i < cube.faces.size(); ++i) {
        const Mesh3D::Face& f = cube.faces[i];
        EXPECT_NEAR(length(f.normal), 1.0f, 1e-6f);
        for (int j = 0; j < 3; ++j) {
            // The neighbour across edge j holds both of its ends.
            const int n = f.edges[j].neighbour;
            ASSERT_GE(n, 0);
            const Mesh3D::Face& g = cube.faces[size_t(n)];
            for (uint32_t end : {f.corners[j], f.corners[(j + 1) % 3]})
                EXPECT_TRUE(g.corners[0] == end || g.corners[1] == end || g.corners[2] == end);
            EXPECT_FLOAT_EQ(f.edges[j].value, gf_dot3f(f.normal, g.normal));
        }
    }

    P3 corner;
    cube.vertexNormal(corner, 7);
    expectPoint(corner, 0.57735026f, 0.57735026f, 0.57735026f);
}

TEST(Mesh3D, FlipTwiceRestores)
{
    Mesh3D cube = makeCube(10.0f);
    cube.rebuildTopology(nullptr);
    const Mesh3D before = cube;
    cube.flipFaces();
    EXPECT_NEAR(cube.signedVolume(), -1000.002, 1e-3);
    // The flipped records describe the flipped faces: a fresh rebuild gives the same links.
    Mesh3D rebuilt = cube;
    rebuilt.rebuildTopology(nullptr);
    for (size_t i = 0; i < cube.faces.size(); ++i) {
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(cube.faces[i].edges[j].neighbour, rebuilt.faces[i].edges[j].neighbour) << i << "/" << j;
        expectPoint(cube.faces[i].normal, rebuilt.faces[i].normal.x, rebuilt.faces[i].normal.y,
                    rebuilt.faces[i].normal.z);
    }
    cube.flipFaces();
    EXPECT_NEAR(cube.signedVolume(), 1000.002, 1e-3);
    for (size_t i = 0; i < cube.faces.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(cube.faces[i].corners[k], before.faces[i].corners[k]);
}

TEST(Mesh3D, MeasuresUnderTransform)
{
    const Mesh3D cube = makeCube(10.0f);
    const float scale2[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 5, 5, 1};
    const float moveOnly[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 50, 0, 0, 1};
    EXPECT_NEAR(cube.volume(scale2, false), 8000.016, 1e-2);
    EXPECT_NEAR(cube.volume(moveOnly, false), 1000.002, 1e-3);
    EXPECT_NEAR(cube.volume(nullptr, true), 120.0, 1e-4);
    EXPECT_NEAR(cube.surfaceArea(scale2), 2400.0, 1e-3);
    EXPECT_TRUE(gf_isScaled4(scale2));
    EXPECT_FALSE(gf_isScaled4(moveOnly));
    EXPECT_FALSE(gf_isIdentity4(moveOnly));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_TRUE(gf_isIdentity4(identity));
}

TEST(Mesh3D, DegenerateNormals)
{
    // Corners that coincide, and a sliver whose cross product is about (0, 0, 5e-7).
    Mesh3D m = makeMesh({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {0.001f, 0, 0}, {0, 0.0005f, 0}},
                        {{0, 1, 2}, {3, 4, 5}});
    EXPECT_EQ(m.computeNormals(), 2u);
    expectPoint(m.faces[0].normal, 0.57735026f, 0.57735026f, 0.57735026f);
    expectPoint(m.faces[1].normal, 0, 0, 1);
}

// Edge (a, b) of face 0 (normal +z) with other faces (b, a, c) whose normal is (0, c.z, -c.y).
TEST(Mesh3D, FanNeighbours)
{
    struct Case {
        const char* name;
        std::vector<P3> others; // corner c of each further face
        int neighbour;
    };
    const Case cases[] = {
        {"closest normal wins", {{0, -1, -1}, {0, -1, 0.2f}}, 2},
        {"folded-back face dropped", {{0, 1, 0}, {0, -1, -1}}, 2},
        {"all folded back: open", {{0, 1, 0}, {0, 1, 0.1f}}, -1},
        {"single candidate taken as is", {{0, 1, 0}}, 1},
        {"equal normals: lowest index", {{0, -1, 0.5f}, {0, -2, 1}}, 1},
    };
    for (const Case& c : cases) {
        std::vector<P3> points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        std::vector<std::array<uint32_t, 3>> tris{{0, 1, 2}};
        for (const P3& p : c.others) {
            points.push_back(p);
            tris.push_back({1, 0, uint32_t(points.size() - 1)});
        }
        Mesh3D m = makeMesh(points, tris);
        m.rebuildTopology(nullptr);
        EXPECT_EQ(m.faces[0].edges[0].neighbour, c.neighbour) << c.name;
    }
}

TEST(Mesh3D, TJunctionNeighbour)
{
    // Face 0 spans a-b; the faces below meet it at m, the middle of a-b.
    Mesh3D m = makeMesh({{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, 0, 0}, {1, -1, 0}},
                        {{0, 1, 2}, {3, 0, 4}, {1, 3, 4}});
    m.rebuildTopology(nullptr);
    EXPECT_EQ(m.faces[0].edges[0].neighbour, 1);
    EXPECT_FLOAT_EQ(m.faces[0].edges[0].value, 1.0f);
}

TEST(Mesh3D, StatisticsOfFoldedPairAndFewOpenEdges)
{
    // A double-sided triangle with a wall on its edge a-b: 2 folded edges, 2 open edges.
    Mesh3D m = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5, 5}}, {{0, 1, 2}, {0, 2, 1}, {0, 1, 3}});
    MeshCheckStats stats;
    stats.open = 77;
    m.rebuildTopology(&stats);
    EXPECT_EQ(stats.folded, 2);
    EXPECT_EQ(stats.open, 77); // 2 open edges leave the field alone
    EXPECT_EQ(stats.looseVertices, 1);
    EXPECT_EQ(stats.degenerate, 0);

    Mesh3D single = makeTriangle();
    single.rebuildTopology(&stats);
    EXPECT_EQ(stats.open, 3);
}

TEST(Mesh3D, AppendShiftsIndicesAndDropsDerivedData)
{
    Mesh3D a = makeTriangle();
    Mesh3D b = makeCube(1.0f);
    b.rebuildTopology(nullptr);
    a.append(b);
    ASSERT_EQ(a.vertices.size(), 11u);
    ASSERT_EQ(a.faces.size(), 13u);
    EXPECT_EQ(a.faces[1].corners[0], 3u);
    EXPECT_EQ(a.faces[1].edges[0].neighbour, -1);
    EXPECT_TRUE(a.vertices[3].faces.empty());

    Mesh3D empty;
    a.append(empty);
    EXPECT_EQ(a.vertices.size(), 11u);
}

TEST(Mesh3D, ManySmallAppendsCopyTheListsFewTimes)
{
    const Mesh3D piece = makeTriangle();
    Mesh3D all;
    int vertexMoves = 0, faceMoves = 0;
    for (int i = 0; i < 4000; ++i) {
        const size_t vertexRoom = all.vertices.capacity(), faceRoom = all.faces.capacity();
        all.append(piece);
        vertexMoves += all.vertices.capacity() != vertexRoom;
        faceMoves += all.faces.capacity() != faceRoom;
    }
    ASSERT_EQ(all.faces.size(), 4000u);
    EXPECT_EQ(all.faces.back().corners[2], 3u * 4000u - 1u);
    // Growing by a constant factor: a few dozen moves for 4000 appends, not one per append.
    EXPECT_LT(vertexMoves, 40);
    EXPECT_LT(faceMoves, 40);
}

TEST(Mesh3D, AppendMeshesSideBySide)
{
    {
        std::list<Mesh3D> list;
        list.push_back(makeCube(1.0f, 0.0f));
        list.push_back(makeCube(1.0f, 0.5f));
        Mesh3D m;
        m.appendMeshes(list, 1.0f);
        ASSERT_EQ(m.vertices.size(), 16u);
        EXPECT_EQ(xRange(m, 0, 8), std::make_pair(0.0f, 1.0f));
        EXPECT_EQ(xRange(m, 8, 8), std::make_pair(2.0f, 3.0f));
        EXPECT_EQ(m.faces[12].corners[0], 8u);
    }
    {
        // Below 0.001 mm nothing moves.
        std::list<Mesh3D> list;
        list.push_back(makeCube(1.0f, 0.0f));
        list.push_back(makeCube(1.0f, 0.5f));
        Mesh3D m;
        m.appendMeshes(list, 0.0005f);
        EXPECT_EQ(xRange(m, 8, 8), std::make_pair(0.5f, 1.5f));
    }
    {
        // A cube apart from the placed ones neither moves nor widens the placed range.
        std::list<Mesh3D> list;
        list.push_back(makeCube(1.0f, 5.0f));
        list.push_back(makeCube(1.0f, 5.5f));
        Mesh3D m = makeCube(1.0f, 0.0f);
        m.appendMeshes(list, 1.0f);
        EXPECT_EQ(xRange(m, 8, 8), std::make_pair(5.0f, 6.0f));
        EXPECT_EQ(xRange(m, 16, 8), std::make_pair(5.5f, 6.5f));
    }
    {
        // Sticking out further on the right: moved to the left of the placed range.
        std::list<Mesh3D> list;
        list.push_back(makeCube(2.0f, 0.5f));
        Mesh3D m = makeCube(1.0f, 0.0f);
        m.appendMeshes(list, 1.0f);
        EXPECT_EQ(xRange(m, 8, 8), std::make_pair(-3.0f, -1.0f));
    }
}

TEST(Mesh3D, FromIndexedLists)
{
    const std::vector<P3> points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 0}, {3, 0, 0}};
    Mesh3D m;
    m.fromIndexedLists(points, {{0, 1, 2, 3}, {5, 5, 7}, {0, 1}, {0, 1, 4}, {0, 1, 8}, {-1, 1, 2}, {4, 5, 6}});
    ASSERT_EQ(m.vertices.size(), 8u);
    ASSERT_EQ(m.faces.size(), 4u);
    // Plain triangles first, in input order, then the quad's two triangles.
    EXPECT_EQ(m.faces[0].corners[2], 4u);
    EXPECT_EQ(m.faces[1].corners[2], 6u);
    for (size_t i = 2; i < 4; ++i)
        for (uint32_t c : m.faces[i].corners)
            EXPECT_LT(c, 4u);
    EXPECT_TRUE(m.box.isEmpty());
}

TEST(Mesh3D, SetFaceIndices)
{
    Mesh3D m = makeCube(1.0f);
    m.faces[0].edges[0].neighbour = 5;
    m.setFaceIndices({7, 6, 5, 4, 3, 2}, 3);
    ASSERT_EQ(m.faces.size(), 2u);
    EXPECT_EQ(m.faces[1].corners[0], 4u);
    EXPECT_EQ(m.faces[0].edges[0].neighbour, 5);
    m.setFaceIndices({1, 2, 3, 4, 5, 6, 7, 8, 9}, 3);
    ASSERT_EQ(m.faces.size(), 3u);
    EXPECT_EQ(m.faces[2].corners[2], 9u);
    EXPECT_EQ(m.faces[2].edges[0].neighbour, -1);
}

TEST(Mesh3D, ResetClearCopySwap)
{
    Mesh3D cube = makeCube(2.0f);
    cube.rebuildTopology(nullptr);
    Mesh3D copy;
    Mesh3D::copyAssign(copy, cube);
    EXPECT_EQ(copy.vertices[0].faces, cube.vertices[0].faces);
    Mesh3D::copyAssign(copy, copy);
    EXPECT_EQ(copy.faces.size(), 12u);

    Mesh3D other = makeTriangle();
    other.swap(copy);
    EXPECT_EQ(other.faces.size(), 12u);
    EXPECT_EQ(copy.faces.size(), 1u);

    other.reset();
    EXPECT_TRUE(other.box.isEmpty());
    EXPECT_TRUE(other.vertices.empty());
    EXPECT_EQ(other.faces.size(), 12u);
    other.clear();
    EXPECT_TRUE(other.faces.empty());
}

namespace {

std::vector<int> clip(const std::vector<P3>& ring)
{
    std::vector<int> triangles;
    bvk::EarClipPolygon work;
    work.points = ring.data();
    for (int i = 0; i < int(ring.size()); ++i)
        work.indices.push_back(i);
    work.triangles = &triangles;
    bvk::earClipTriangulate(work);
    return triangles;
}

} // namespace

TEST(EarClip, ConcaveLHexagon)
{
    // The notch is the square (1..2, 1..2).
    const std::vector<P3> ring{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    const std::vector<int> t = clip(ring);
    ASSERT_EQ(t.size(), 12u);
    double area = 0.0;
    for (size_t i = 0; i < t.size(); i += 3) {
        const P3 &a = ring[size_t(t[i])], &b = ring[size_t(t[i + 1])], &c = ring[size_t(t[i + 2])];
        P3 n;
        gf_triangleNormal3f(n, a, b, c, false);
        EXPECT_GT(n.z, 0.0f); // same orientation as the ring
        area += gf_triangleArea3f(a, b, c);
        const float cx = (a.x + b.x + c.x) / 3, cy = (a.y + b.y + c.y) / 3;
        EXPECT_FALSE(cx > 1.0f && cy > 1.0f) << "triangle " << i / 3 << " covers the notch";
    }
    EXPECT_NEAR(area, 3.0, 1e-6);

    EXPECT_EQ(clip({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}).size(), 6u);
    EXPECT_EQ(clip({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(clip({{0, 0, 0}, {1, 0, 0}}).empty());
}

TEST(EarClip, CollinearPointsStillGiveAllTriangles)
{
    EXPECT_EQ(clip({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}).size(), 9u);
}

TEST(Math3D, Helpers)
{
    P3 v{3, 4, 0};
    v.normalize(10.0f);
    expectPoint(v, 6, 8, 0);
    P3 tiny{1e-7f, 0, 0};
    tiny.normalize(1.0f);
    expectPoint(tiny, 1e-7f, 0, 0, 0);
    EXPECT_FLOAT_EQ(gf_triangleArea3f({0, 0, 0}, {2, 0, 0}, {0, 2, 0}), 2.0f);

    const float r0[3] = {2, 0, 0}, r1[3] = {0, 3, 0}, r2[3] = {1, 1, 4};
    const float* rows[3] = {r0, r1, r2};
    EXPECT_DOUBLE_EQ(gf_cofactorSolve3(rows), 24.0);
}

TEST(Math3D, MultMatrixAppliesTheNewTransformAfterTheOld)
{
    const float rotZ[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gf_multMatrix4(m, rotZ);
    gf_multMatrix4(m, move);
    expectPoint(gf_transformPoint4(m, {1, 0, 0}), 5, 1, 0);

    float same[16];
    std::copy(rotZ, rotZ + 16, same);
    gf_multMatrix4(same, same);
    expectPoint(gf_transformPoint4(same, {1, 0, 0}), -1, 0, 0);
}

TEST(Math3D, EllipsePointsRunCounterClockwiseFromTheXAxis)
{
    std::vector<bvk::Point<2, float>> points{{9, 9}};
    gf_ellipsePoints2f(points, 2, 1, 4);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_FLOAT_EQ(points[0].x, 2.0f);
    EXPECT_NEAR(points[1].x, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(points[1].y, 1.0f);
    EXPECT_FLOAT_EQ(points[2].x, -2.0f);
    gf_ellipsePoints2f(points, 2, 1, 0);
    EXPECT_TRUE(points.empty());
}

TEST(Mesh3D, ApplyMatrix)
{
    Mesh3D m = makeCube(1.0f);
    m.updateBox();
    // Within 1e-6 of the identity: nothing moves.
    float nearIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5e-7f, 0, 0, 1};
    m.applyMatrix(nearIdentity);
    EXPECT_EQ(m.vertices[1].position.x, 1.0f);
    EXPECT_EQ(m.box.x0, 0.0f);
    // Column-major: x becomes -y, y becomes x, then a move by (10, 20, 30).
    const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    m.applyMatrix(turn);
    EXPECT_EQ(m.vertices[1].position.x, 10.0f); // (1, 0, 0)
    EXPECT_EQ(m.vertices[1].position.y, 21.0f);
    EXPECT_EQ(m.vertices[2].position.x, 9.0f); // (0, 1, 0)
    EXPECT_EQ(m.vertices[2].position.y, 20.0f);
    EXPECT_EQ(m.vertices[4].position.z, 31.0f);
    EXPECT_EQ(m.box.x0, 9.0f);
    EXPECT_EQ(m.box.x1, 10.0f);
    EXPECT_EQ(m.box.z1, 31.0f);
}

TEST(Mesh3D, TransformMovesEvenByANearIdentityAndAppendsTriangles)
{
    Mesh3D m = makeCube(1.0f);
    const float nearIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5e-7f, 0, 2, 1};
    m.transform(nearIdentity);
    EXPECT_FLOAT_EQ(m.box.z0, 2.0f) << "the box is recomputed";
    EXPECT_FLOAT_EQ(m.vertices[1].position.x, 1.0f + 5e-7f);
    std::vector<bvk::Primitive<3, 3, float>> soup(1);
    m.appendTriangles(soup);
    ASSERT_EQ(soup.size(), m.faces.size() + 1);
    for (size_t f = 0; f < m.faces.size(); ++f)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(soup[f + 1].v[k].z, m.vertices[m.faces[f].corners[k]].position.z);
}
