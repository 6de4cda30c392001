/*
 * Checks the way from loose triangles to an indexed mesh and back. Fixture meshes are unpacked
 * into soups, welded again and compared by vertex and face counts, area or volume. The same weld
 * is also fed from raw bytes with a stride, where a callback releases the source partway through.
 * The last tests run autoFix on an inverted cube and on a mesh with a small stray part.
 */
#include "geometry/Mesh3D.h"
#include "geometry/TriangleSoup.h"

#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using bvk::Mesh3D;
using bvk::TriangleSoup;

namespace {

bvk::Primitive<3, 3, float> tri(P3 a, P3 b, P3 c)
{
    bvk::Primitive<3, 3, float> t;
    t.v[0] = a;
    t.v[1] = b;
    t.v[2] = c;
    return t;
}

TriangleSoup soupOf(const Mesh3D& m)
{
    // The soup gets its full size first because faceTriangle writes into existing elements. A cube
    // of 12 faces becomes 36 separate corners.
    TriangleSoup soup(m.faces.size());
    for (size_t i = 0; i < m.faces.size(); ++i)
        m.faceTriangle(soup[i], i);
    return soup;
}

} // namespace

TEST(TriangleSoup, WeldsSharedCorners)
{
    const TriangleSoup soup{tri({0, 0, 0}, {1, 0, 0}, {1, 1, 0}), tri({0, 0, 0}, {1, 1, 0}, {0, 1, 0})};
    // Starting from a cube shows that the conversion replaces the old content instead of adding to
    // it.
    Mesh3D m = makeCube(1.0f);
    // The return value counts the triangles lost in the weld. None is lost here, and the six
    // corners shrink to four because two of them occur twice.
    EXPECT_EQ(m.fromTriangleSoup(soup), 0u);
    EXPECT_EQ(m.vertices.size(), 4u);
    EXPECT_EQ(m.faces.size(), 2u);
    // The conversion leaves the box empty, so code that needs the box has to update it afterwards.
    EXPECT_TRUE(m.box.isEmpty());
    m.rebuildTopology(nullptr);
    EXPECT_NEAR(m.surfaceArea(nullptr), 1.0, 1e-6);
}

TEST(TriangleSoup, DegenerateAndEmptySoups)
{
    Mesh3D m = makeCube(1.0f);
    // All three corners weld into one point, so the triangle is counted as lost and leaves neither
    // a face nor an unused vertex.
    EXPECT_EQ(m.fromTriangleSoup({tri({2, 2, 2}, {2, 2, 2}, {2, 2, 2})}), 1u);
    EXPECT_TRUE(m.vertices.empty());
    EXPECT_TRUE(m.faces.empty());

    Mesh3D n = makeCube(1.0f);
    EXPECT_EQ(n.fromTriangleSoup({}), 0u);
    EXPECT_TRUE(n.vertices.empty());
    EXPECT_TRUE(n.faces.empty());
}

// The corners read where they lie, a gap after each triangle: the same mesh as the packed soup;
// the source is released once, before the mesh is filled, and a release that answers false (or a
// weld that has nothing to write) leaves the mesh empty.
TEST(TriangleSoup, TriangleBytesReleaseTheirSourceOnce)
{
    TriangleSoup soup = soupOf(makeCube(10.0f));
    soup.push_back(tri({3, 3, 3}, {3, 3, 3}, {4, 3, 3})); // loses a corner
    constexpr size_t kStride = 50;
    // The offset of 3 puts the triangles off float alignment, and the 0x55 filler would show up as
    // wrong coordinates if the gaps were read.
    std::vector<char> bytes(3 + kStride * soup.size(), '\x55');
    for (size_t t = 0; t < soup.size(); ++t)
        std::memcpy(bytes.data() + 3 + kStride * t, &soup[t], sizeof soup[t]);
    Mesh3D expected;
    ASSERT_EQ(expected.fromTriangleSoup(soup), 1u);

    struct Case {
        const char* name;
        const char* first;
        size_t triangles;
        // What the release callback returns; false stops the mesh from being filled.
        bool answer;
        size_t faces; // after the call
    };
    const TriangleSoup point{tri({2, 2, 2}, {2, 2, 2}, {2, 2, 2})};
    std::vector<char> pointBytes(kStride);
    std::memcpy(pointBytes.data(), &point[0], sizeof point[0]);
    // The release must run exactly once in every row, even with no triangles or a null source,
    // since the caller relies on it to let go of its data.
    const Case cases[] = {
        {"whole cube", bytes.data() + 3, soup.size(), true, expected.faces.size()},
        {"release refused", bytes.data() + 3, soup.size(), false, 0},
        {"only a lost triangle", pointBytes.data(), 1, true, 0},
        {"no triangles", bytes.data() + 3, 0, true, 0},
        {"no source", nullptr, 4, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh3D m = makeCube(1.0f);
        int calls = 0;
        m.fromTriangleBytes(c.first, kStride, c.triangles, [&] {
            ++calls;
            // The old cube must already be gone when the source is released.
            EXPECT_TRUE(m.faces.empty());
            return c.answer;
        });
        EXPECT_EQ(calls, 1);
        ASSERT_EQ(m.faces.size(), c.faces);
        if (c.faces == 0) {
            EXPECT_TRUE(m.vertices.empty());
            continue;
        }
        ASSERT_EQ(m.vertices.size(), expected.vertices.size());
        for (size_t v = 0; v < m.vertices.size(); ++v) {
            // Coordinates are compared exactly and in order, so both ways must number their
            // vertices alike.
            const P3& p = m.vertices[v].position;
            const P3& q = expected.vertices[v].position;
            EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z) << v;
        }
        for (size_t f = 0; f < m.faces.size(); ++f)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(m.faces[f].corners[k], expected.faces[f].corners[k]) << f;
    }
}

TEST(TriangleSoup, CubeSoupAndAppend)
{
    Mesh3D cube;
    EXPECT_EQ(cube.fromTriangleSoup(soupOf(makeCube(10.0f))), 0u);
    EXPECT_EQ(cube.vertices.size(), 8u);
    EXPECT_EQ(cube.faces.size(), 12u);
    EXPECT_NEAR(cube.signedVolume(), 1000.002, 1e-3);

    Mesh3D m = makeTriangle();
    m.appendTriangleSoup(soupOf(makeCube(1.0f, 5.0f)));
    // The counts simply add up: 3 + 8 vertices and 1 + 12 faces.
    EXPECT_EQ(m.vertices.size(), 11u);
    EXPECT_EQ(m.faces.size(), 13u);
    m.appendTriangleSoup({});
    EXPECT_EQ(m.faces.size(), 13u);
}

TEST(TriangleSoup, AutoFixOrientation)
{
    Mesh3D inside = makeCube(10.0f);
    inside.flipFaces();
    ASSERT_LT(inside.signedVolume(), 0.0);

    Mesh3D copy = inside;
    EXPECT_TRUE(copy.autoFix(0)); // only copied through the library
    EXPECT_EQ(copy.faces.size(), 12u);
    EXPECT_NEAR(copy.signedVolume(), -1000.002, 1e-3);

    // Bit 0 turns the inverted cube outward again, which shows as the volume changing sign.
    EXPECT_TRUE(inside.autoFix(1));
    EXPECT_EQ(inside.faces.size(), 12u);
    EXPECT_NEAR(inside.signedVolume(), 1000.002, 1e-3);
    // The repaired mesh comes back without a box, as after a weld.
    EXPECT_TRUE(inside.box.isEmpty());
    bvk::MeshCheckStats stats;
    inside.rebuildTopology(&stats);
    EXPECT_EQ(stats.open, 0);
    EXPECT_EQ(stats.folded, 0);
}

TEST(TriangleSoup, AutoFixRemovesSmallParts)
{
    // A cube of 12 faces beside a lone triangle: bit 4 keeps only components above 10 faces.
    Mesh3D m = makeCube(10.0f);
    m.append(makeMesh({{50, 0, 0}, {51, 0, 0}, {50, 1, 0}}, {{0, 1, 2}}));
    EXPECT_TRUE(m.autoFix(16));
    EXPECT_EQ(m.faces.size(), 12u);
    // The vertices of the dropped triangle go too: 8 remain, not 11.
    EXPECT_EQ(m.vertices.size(), 8u);
}
