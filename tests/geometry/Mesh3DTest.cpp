#include "foundation/TaskRunners.h"
#include "geometry/Math3D.h"
#include "geometry/Mesh3D.h"

#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <random>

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

namespace {

// The edge rule face by face, as written down: every other face at the edge's first end that has
// its second end; else faces there with a corner on the edge's line; a fan by the closest normal.
int referenceNeighbour(const Mesh3D& m, uint32_t face, int edge)
{
    const Mesh3D::Face& self = m.faces[face];
    const uint32_t a = self.corners[edge], b = self.corners[(edge + 1) % 3];
    const auto has = [&](uint32_t f, uint32_t v) {
        const uint32_t* c = m.faces[f].corners;
        return c[0] == v || c[1] == v || c[2] == v;
    };
    std::vector<uint32_t> candidates;
    for (uint32_t f : m.vertices[a].faces) {
        if (f != face && has(f, b))
            candidates.push_back(f);
    }
    if (candidates.empty()) {
        const P3 ab = m.vertices[b].position - m.vertices[a].position;
        for (uint32_t f : m.vertices[a].faces) {
            if (f == face)
                continue;
            for (uint32_t c : m.faces[f].corners) {
                if (c == a)
                    continue;
                const P3 x = gf_cross3f(m.vertices[c].position - m.vertices[a].position, ab);
                if (std::fabs(x.x) < 0.001f && std::fabs(x.y) < 0.001f && std::fabs(x.z) < 0.001f) {
                    candidates.push_back(f);
                    break;
                }
            }
        }
    }
    if (candidates.size() <= 1)
        return candidates.empty() ? -1 : int(candidates.front());
    int best = -1;
    float bestDot = 0.0f;
    for (uint32_t f : candidates) {
        const float d = gf_dot3f(m.faces[f].normal, self.normal);
        if (double(d) + 0.99 < 0)
            continue;
        if (best < 0 || d > bestDot) {
            best = int(f);
            bestDot = d;
        }
    }
    return best;
}

} // namespace

// Random meshes on a coarse grid (shared edges, fans, repeated and degenerate faces) around hub
// vertices of more than 32 faces, where the edges are looked up rather than scanned: every edge
// gets the neighbour the face-by-face rule gives.
TEST(Mesh3D, EdgeLinksFollowTheRuleAtVerticesOfManyFaces)
{
    std::mt19937 random(20251215);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        std::uniform_int_distribution<int> coordinate(0, 2 + trial % 3);
        std::vector<P3> points;
        for (int i = 0; i < 24; ++i)
            points.push_back({float(coordinate(random)), float(coordinate(random)), float(coordinate(random)) * 0.5f});
        std::uniform_int_distribution<uint32_t> any(0, uint32_t(points.size() - 1));
        std::uniform_int_distribution<uint32_t> few(1, 3 + uint32_t(trial % 5));
        std::vector<std::array<uint32_t, 3>> triangles;
        for (int i = 0; i < 60 + trial * 4; ++i) {
            // Most faces at hub 0, on a few rims, so that fans of many faces share an edge.
            if (i % 3 != 2)
                triangles.push_back({0, few(random), any(random)});
            else
                triangles.push_back({any(random), any(random), any(random)});
        }
        Mesh3D m = makeMesh(points, triangles);
        m.rebuildTopology(nullptr);
        ASSERT_GT(m.vertices[0].faces.size(), 32u);
        for (uint32_t f = 0; f < m.faces.size(); ++f) {
            for (int j = 0; j < 3; ++j)
                ASSERT_EQ(m.faces[f].edges[j].neighbour, referenceNeighbour(m, f, j)) << "face " << f << " edge " << j;
        }
    }
}

// Copies of one facet: every copy has all the others around each edge. Linked by the normal
// groups, each copy takes the first other copy, in linear time (a hundred thousand copies took
// minutes when each edge looked at every face of its vertex).
TEST(Mesh3D, CopiesOfOneFacetLinkInLinearTime)
{
    const uint32_t copies = 100000;
    std::vector<std::array<uint32_t, 3>> triangles(copies, {0, 1, 2});
    Mesh3D m = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, triangles);
    const auto start = std::chrono::steady_clock::now();
    m.rebuildTopology(nullptr);
    // A guard against a hang, not a speed test: bench/format_bench.cpp measures the import.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 60.0);
    for (uint32_t f : {0u, 1u, 5u, copies - 1}) {
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(m.faces[f].edges[j].neighbour, f == 0 ? 1 : 0);
    }
    // A book of pages around one edge, each page turned a little: the neighbour is the next page.
    std::vector<P3> book{{0, 0, 0}, {0, 0, 1}};
    std::vector<std::array<uint32_t, 3>> pages;
    for (uint32_t i = 0; i < 2000; ++i) {
        const double angle = 3.0 * i / 2000.0;
        book.push_back({float(std::cos(angle)), float(std::sin(angle)), 0.5f});
        pages.push_back({0, 1, i + 2});
    }
    Mesh3D pagesMesh = makeMesh(book, pages);
    pagesMesh.rebuildTopology(nullptr);
    for (uint32_t f = 1; f + 1 < pages.size(); ++f) {
        const int n = pagesMesh.faces[f].edges[0].neighbour;
        EXPECT_TRUE(n == int(f) - 1 || n == int(f) + 1) << f << " took " << n;
    }
}

namespace {

// The ear search as written down, corner by corner over the whole polygon at every step.
std::vector<int> referenceClip(const std::vector<P3>& ring, bool& failed)
{
    std::vector<int> idx(ring.size());
    for (size_t i = 0; i < ring.size(); ++i)
        idx[i] = int(i);
    const auto unit = [](const P3& a, const P3& b, const P3& c) {
        P3 n = gf_cross3f(b - a, c - a);
        n.normalize(1.0f);
        return n;
    };
    const auto inside = [](const P3& p, const P3& a, const P3& b, const P3& c) {
        const P3 d1 = gf_cross3f(b - a, p - a), d2 = gf_cross3f(c - b, p - b), d3 = gf_cross3f(a - c, p - c);
        return gf_dot3f(d1, d2) >= 0 && gf_dot3f(d2, d3) >= 0 && gf_dot3f(d1, d3) >= 0;
    };
    const size_t count = idx.size();
    P3 normal;
    for (size_t k = 0; k < count; ++k) {
        const P3 c = unit(ring[idx[(k + count - 2) % count]], ring[idx[(k + count - 1) % count]], ring[idx[k]]);
        normal.x += c.x;
        normal.y += c.y;
        normal.z += c.z;
    }
    normal.normalize(1.0f);
    std::vector<int> out;
    failed = false;
    while (idx.size() > 3) {
        const size_t n = idx.size();
        size_t ear = n;
        for (size_t t = 0; t < n && ear == n; ++t) {
            const size_t pos = t == 0 ? n - 1 : t - 1, prev = (pos + n - 1) % n, next = (pos + 1) % n;
            const P3 &a = ring[idx[prev]], &b = ring[idx[pos]], &c = ring[idx[next]];
            if (!(gf_dot3f(unit(a, b, c), normal) > 0))
                continue;
            bool free = true;
            for (size_t q = 0; q < n && free; ++q)
                free = q == prev || q == pos || q == next || !inside(ring[idx[q]], a, b, c);
            if (free)
                ear = pos;
        }
        if (ear == n) {
            failed = true;
            ear = n - 2;
        }
        out.push_back(idx[(ear + n - 1) % n]);
        out.push_back(idx[ear]);
        out.push_back(idx[(ear + 1) % n]);
        idx.erase(idx.begin() + std::ptrdiff_t(ear));
    }
    out.insert(out.end(), idx.begin(), idx.end());
    return out;
}

QStringList& earLog()
{
    static QStringList log;
    return log;
}

void keepEarMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    earLog().append(message);
}

} // namespace

// Random plane polygons on a small grid, so that corners repeat, lie on each other's edges and
// make collinear runs, plain and turned in space: the same triangles as the search over every
// corner at every step, and one log line for a polygon that has to be clipped by force.
TEST(EarClip, SameTrianglesAsTheSearchOverEveryCorner)
{
    std::mt19937 random(7);
    const float turn[16] = {0.36f, 0.48f, -0.8f, 0, -0.8f, 0.6f, 0, 0, 0.48f, 0.64f, 0.6f, 0, 1.5f, -2.25f, 3.125f, 1};
    earLog().clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepEarMessage);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        // Every tenth polygon is long on a wider grid: thin triangles across many cells.
        const bool wide = trial % 10 == 9;
        std::uniform_int_distribution<int> coordinate(0, wide ? 40 : 3 + trial % 6);
        const size_t n = wide ? 150 : 4 + size_t(trial % 37);
        std::vector<P3> ring;
        for (size_t i = 0; i < n; ++i) {
            P3 p{float(coordinate(random)), float(coordinate(random)), 0.0f};
            ring.push_back(trial % 2 ? gf_transformPoint4(turn, p) : p);
        }
        bool failed = false;
        const std::vector<int> expected = referenceClip(ring, failed);
        earLog().clear();
        EXPECT_EQ(clip(ring), expected);
        EXPECT_EQ(earLog().size(), failed ? 1 : 0);
    }
    qInstallMessageHandler(previous);
}

// A polygon that passes through one point again and again (as OBJ and X3D exporters write
// some fans): no corner is ever an ear. And a convex polygon of many corners (a cylinder's cap),
// whose clipping triangles grow long and thin across the polygon. Both are clipped in
// near-linear time; the fan by force, logged once.
TEST(EarClip, CornersThatRepeatDoNotStallTheClipping)
{
    std::vector<P3> fan, round;
    // 12,000 and 30,000 corners (bench/hostile_bench.cpp times 10,000 to 100,000).
    for (int i = 0; i < 8000; ++i) {
        const double a = 2 * M_PI * i / 8000.0;
        if (i % 2 == 0)
            fan.push_back({0, 0, 0});
        fan.push_back({float(10 * std::cos(a)), float(10 * std::sin(a)), 0});
    }
    for (int i = 0; i < 30000; ++i) {
        const double a = 2 * M_PI * i / 30000.0;
        round.push_back({float(10 * std::cos(a)), float(10 * std::sin(a)), 0});
    }
    for (const std::vector<P3>* ring : {&fan, &round}) {
        SCOPED_TRACE(ring->size());
        earLog().clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepEarMessage);
        const auto start = std::chrono::steady_clock::now();
        const std::vector<int> t = clip(*ring);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        qInstallMessageHandler(previous);
        EXPECT_EQ(t.size(), 3 * (ring->size() - 2));
        EXPECT_LE(earLog().size(), ring == &fan ? 1 : 0);
        if (ring == &round) {
            // The triangles tile the polygon: their areas add up to its area.
            double area = 0.0, polygon = 0.0;
            for (size_t i = 0; i + 2 < t.size(); i += 3)
                area += gf_triangleArea3f((*ring)[size_t(t[i])], (*ring)[size_t(t[i + 1])], (*ring)[size_t(t[i + 2])]);
            for (size_t i = 0; i < ring->size(); ++i) {
                const P3 &p = (*ring)[i], &q = (*ring)[(i + 1) % ring->size()];
                polygon += 0.5 * (double(p.x) * q.y - double(q.x) * p.y);
            }
            EXPECT_NEAR(area, polygon, 1e-3 * polygon);
        }
        // A guard against a hang (the search over every corner took minutes at 4,000 corners).
        EXPECT_LT(seconds, 60.0);
    }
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

// A large mesh's box is joined from pieces on the workers: the box of one walk in vertex order,
// on any thread count, with positions that are not numbers passed over and -0 beside +0.
TEST(Mesh3D, BoxOfManyPiecesIsTheBoxOfOneWalk)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coordinate(-50.f, 50.f);
    Mesh3D mesh;
    mesh.vertices.resize(200000);
    for (Mesh3D::Vertex& v : mesh.vertices)
        v.position = {coordinate(rng), coordinate(rng), coordinate(rng)};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    mesh.vertices[3].position = {nan, 60.f, nan};
    mesh.vertices[70000].position = {-60.f, nan, 1.f};
    // A box whose low z is zero: which zero stays is the first one met.
    for (Mesh3D::Vertex& v : mesh.vertices)
        v.position.z = std::fabs(v.position.z);
    mesh.vertices[140000].position.z = -0.f;
    mesh.vertices[190000].position.z = 0.f;
    bvk::Primitive<3, 2, float> walk;
    walk.reset();
    for (const Mesh3D::Vertex& v : mesh.vertices)
        walk.extend(v.position);
    const uint8_t saved = bvk::SynchMP::instance()->threadCount;
    for (uint8_t threads : {1, 8}) {
        SCOPED_TRACE(int(threads));
        bvk::SynchMP::instance()->threadCount = threads;
        mesh.updateBox();
        EXPECT_EQ(std::memcmp(&mesh.box, &walk, sizeof walk), 0);
    }
    bvk::SynchMP::instance()->threadCount = saved;
    EXPECT_EQ(walk.x0, -60.f);
    EXPECT_EQ(walk.y1, 60.f);
    EXPECT_TRUE(std::signbit(walk.z0));
}

// The welded lists of a large soup are built side by side: on any thread count the same
// positions and corners, every other field as a new vertex or face has it.
TEST(Mesh3D, LargeWeldedListsAreTheSameOnAnyThreadCount)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coordinate(0, 60);
    bvk::TriangleSoup soup(150000);
    for (bvk::Primitive<3, 3, float>& t : soup)
        for (bvk::Point<3, float>& p : t.v)
            p = {float(coordinate(rng)), float(coordinate(rng)), float(coordinate(rng))};
    const uint8_t saved = bvk::SynchMP::instance()->threadCount;
    std::vector<Mesh3D> meshes(2);
    for (size_t k = 0; k < meshes.size(); ++k) {
        bvk::SynchMP::instance()->threadCount = k == 0 ? 1 : 8;
        meshes[k].fromTriangleSoup(soup);
    }
    bvk::SynchMP::instance()->threadCount = saved;
    const Mesh3D& one = meshes[0];
    const Mesh3D& eight = meshes[1];
    ASSERT_GT(one.faces.size(), 100000u);
    ASSERT_EQ(eight.vertices.size(), one.vertices.size());
    ASSERT_EQ(eight.faces.size(), one.faces.size());
    for (size_t i = 0; i < one.vertices.size(); ++i) {
        ASSERT_EQ(std::memcmp(&eight.vertices[i].position, &one.vertices[i].position, sizeof(bvk::Point<3, float>)), 0);
        ASSERT_TRUE(eight.vertices[i].faces.empty());
    }
    const Mesh3D::Face fresh;
    for (size_t f = 0; f < one.faces.size(); ++f) {
        const Mesh3D::Face& a = one.faces[f];
        const Mesh3D::Face& b = eight.faces[f];
        ASSERT_TRUE(std::equal(a.corners, a.corners + 3, b.corners)) << f;
        for (int e = 0; e < 3; ++e) {
            ASSERT_EQ(b.edges[e].neighbour, fresh.edges[e].neighbour);
            ASSERT_EQ(b.edges[e].value, fresh.edges[e].value);
        }
        ASSERT_EQ(std::memcmp(&b.normal, &fresh.normal, sizeof fresh.normal), 0);
    }
}
