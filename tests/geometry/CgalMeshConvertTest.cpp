#include "SliceFixtures.h"

#include "geometry/CgalMeshConvert.h"
#include "geometry/Math3D.h"
#include "geometry/PrimitiveMeshes.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using bvk::CgalMesh3D;
using bvk::Mesh3D;

namespace {

bool samePositions(const Mesh3D& a, const Mesh3D& b)
{
    if (a.vertices.size() != b.vertices.size())
        return false;
    for (size_t i = 0; i < a.vertices.size(); ++i) {
        const P3& p = a.vertices[i].position;
        const P3& q = b.vertices[i].position;
        if (p.x != q.x || p.y != q.y || p.z != q.z)
            return false;
    }
    return true;
}

bool sameFaces(const Mesh3D& a, const Mesh3D& b)
{
    if (a.faces.size() != b.faces.size())
        return false;
    for (size_t i = 0; i < a.faces.size(); ++i)
        for (int k = 0; k < 3; ++k)
            if (a.faces[i].corners[k] != b.faces[i].corners[k])
                return false;
    return true;
}

} // namespace

TEST(CgalMeshConvert, RoundTripKeepsVerticesAndFaces)
{
    for (const Mesh3D& input : {makeCube(10.f), makeUvSphere(5.f, 10, 14), makeTriangle()}) {
        SCOPED_TRACE(testing::Message() << input.faces.size() << " faces");
        CgalMesh3D wrapper;
        ASSERT_TRUE(gf_meshToCgalMesh(input, wrapper, nullptr));
        Mesh3D back = makeCube(1.f, 7.f);
        ASSERT_TRUE(gf_cgalMeshOutput(wrapper, back));
        EXPECT_TRUE(samePositions(back, input));
        EXPECT_TRUE(sameFaces(back, input));
    }
}

TEST(CgalMeshConvert, PlacementMovesThePositions)
{
    const Mesh3D cube = makeCube(2.f);
    const float place[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    const float nearlyIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5e-7f, 0, 0, 1};
    CgalMesh3D wrapper;
    Mesh3D back;
    ASSERT_TRUE(gf_meshToCgalMesh(cube, wrapper, place));
    ASSERT_TRUE(gf_cgalMeshOutput(wrapper, back));
    ASSERT_EQ(back.vertices.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        const P3 p = gf_transformPoint4(place, cube.vertices[i].position);
        EXPECT_EQ(back.vertices[i].position.x, p.x);
        EXPECT_EQ(back.vertices[i].position.y, p.y);
        EXPECT_EQ(back.vertices[i].position.z, p.z);
    }
    ASSERT_TRUE(gf_meshToCgalMesh(cube, wrapper, nearlyIdentity));
    ASSERT_TRUE(gf_cgalMeshOutput(wrapper, back));
    EXPECT_TRUE(samePositions(back, cube));
}

TEST(CgalMeshConvert, FailureLeavesTheMeshUntouched)
{
    CgalMesh3D wrapper;
    Mesh3D cube = makeCube(3.f);
    EXPECT_FALSE(gf_cgalMeshOutput(wrapper, cube));
    EXPECT_TRUE(samePositions(cube, makeCube(3.f)));
    EXPECT_TRUE(sameFaces(cube, makeCube(3.f)));

    // A mesh without faces gives an empty wrapper and false.
    ASSERT_TRUE(gf_meshToCgalMesh(cube, wrapper, nullptr));
    EXPECT_FALSE(gf_meshToCgalMesh(makeMesh({{0, 0, 0}}, {}), wrapper, nullptr));
    EXPECT_TRUE(wrapper.empty());
}

TEST(CgalMeshConvert, UnionOfPartsComesBackAsAClosedMesh)
{
    const Mesh3D a = makeCube(10.f);
    const Mesh3D b = makeCube(10.f, 5.f);
    CgalMesh3D wa, wb, result;
    ASSERT_TRUE(gf_meshToCgalMesh(a, wa, nullptr));
    ASSERT_TRUE(gf_meshToCgalMesh(b, wb, nullptr));
    ASSERT_TRUE(wa.execUnion(result, wb));
    Mesh3D joined;
    ASSERT_TRUE(gf_cgalMeshOutput(result, joined));
    bvk::MeshCheckStats stats;
    joined.rebuildTopology(&stats);
    EXPECT_EQ(stats.open, 0);
    EXPECT_EQ(stats.degenerate, 0);
    EXPECT_NEAR(joined.volume(nullptr, false), 1500.0, 0.01);
    EXPECT_FLOAT_EQ(joined.box.x1, 15.f);
}

TEST(CgalMeshConvert, BooleanWithToolByOp)
{
    // Cubes of edge 10 from x = 0 and from x = 5 share half their volume.
    const struct {
        int op;
        float toolX;
        bool ok;
        double volume;
    } cases[] = {
        {1, 5, true, 500},  // intersection
        {2, 5, true, 500},  // difference: target minus tool
        {7, 5, true, 500},  // any other op is a difference
        {1, 30, false, 0},  // nothing in common: no result, target kept
    };
    for (const auto& c : cases) {
        Mesh3D target = makeCube(10, 0);
        Mesh3D tool = makeCube(10, c.toolX);
        const Mesh3D before = makeCube(10, 0);
        EXPECT_EQ(gf_booleanMeshWith(target, tool, c.op), c.ok) << c.op << " " << c.toolX;
        if (c.ok) {
            EXPECT_NEAR(target.signedVolume(), c.volume, 0.01) << c.op;
        } else {
            EXPECT_TRUE(samePositions(target, before) && sameFaces(target, before));
        }
    }
}

TEST(CgalMeshConvert, BooleanUnionOpConcatenatesAndOpenMeshesFail)
{
    Mesh3D target = makeCube(10, 0);
    Mesh3D tool = makeCube(10, 5);
    ASSERT_TRUE(gf_booleanMeshWith(target, tool, 0));
    EXPECT_EQ(target.vertices.size(), 16u);
    EXPECT_EQ(target.faces.size(), 24u);
    EXPECT_NEAR(target.signedVolume(), 2000, 0.01);

    // An open target or tool: the boolean refuses, the target stays as it was.
    Mesh3D open = makeCube(10, 0);
    open.faces.pop_back();
    Mesh3D closed = makeCube(10, 5);
    const Mesh3D openBefore = open;
    EXPECT_FALSE(gf_booleanMeshWith(open, closed, 2));
    EXPECT_TRUE(samePositions(open, openBefore) && sameFaces(open, openBefore));
    Mesh3D whole = makeCube(10, 0);
    Mesh3D openTool = makeCube(10, 5);
    openTool.faces.pop_back();
    EXPECT_FALSE(gf_booleanMeshWith(whole, openTool, 1));
    EXPECT_EQ(whole.faces.size(), 12u);
}


namespace {

bvk::Mesh3D cylinder(float diameter, float height, int sides)
{
    bvk::TriangleSoup soup;
    bvk::makeCylinderMesh(soup, {diameter, diameter, height}, sides, true, true);
    Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    return mesh;
}

// Area of the mesh's polygon ring at z = 0 (shoelace over the bottom cap's rim).
double prismVolume(const Mesh3D& prism, float height)
{
    double area = 0;
    for (const Mesh3D::Face& f : prism.faces) {
        const P3& a = prism.vertices[f.corners[0]].position;
        const P3& b = prism.vertices[f.corners[1]].position;
        const P3& c = prism.vertices[f.corners[2]].position;
        if (a.z == 0 && b.z == 0 && c.z == 0)
            area += std::fabs(double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x)) / 2;
    }
    return area * height;
}

} // namespace

// Coaxial prisms of one side count make a tube whose cut points nearly meet the cap edges; in
// float those slivers fold. The stored result must still be a solid the next boolean takes,
// through both the part boolean's read-back and the tool boolean of the drill.
TEST(CgalMeshConvert, CoaxialTubesStaySolidInFloat)
{
    const struct {
        float outer, inner, height;
        int sides;
    } cases[] = {{60, 40, 20, 48}, {60, 40, 17.3f, 48}, {31.7f, 12.9f, 9.1f, 36}, {44.2f, 30.6f, 12.7f, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outer << " minus " << c.inner << ", " << c.sides << " sides");
        const Mesh3D outer = cylinder(c.outer, c.height, c.sides);
        const Mesh3D inner = cylinder(c.inner, c.height, c.sides);
        const double expected = prismVolume(outer, c.height) - prismVolume(inner, c.height);

        CgalMesh3D a, b, result;
        ASSERT_TRUE(gf_meshToCgalMesh(outer, a, nullptr) && gf_meshToCgalMesh(inner, b, nullptr));
        ASSERT_TRUE(a.execDifference(result, b));
        Mesh3D tube;
        ASSERT_TRUE(gf_cgalSolidOutput(result, tube));
        EXPECT_TRUE(gf_meshBoundsVolume(tube, nullptr));
        EXPECT_NEAR(tube.signedVolume(), expected, 1e-4 * expected);

        Mesh3D drilled = outer;
        Mesh3D tool = inner;
        ASSERT_TRUE(gf_booleanMeshWith(drilled, tool, 2));
        EXPECT_TRUE(gf_meshBoundsVolume(drilled, nullptr));
        EXPECT_NEAR(drilled.signedVolume(), expected, 1e-4 * expected);
    }
}

namespace {

// A box of side l whose top front edge is cut into n pieces shorter than the rounding shift: the
// front is a fan from one bottom corner, the top a fan from a back corner over every other
// point, and between them lies a strip of n / 2 flat triangles along the edge. Collapsing them
// walks the fans of both corners once per sliver.
Mesh3D boxWithFlatStrip(float l, int n)
{
    std::vector<P3> points = {{0, 0, 0}, {l, 0, 0}, {l, l, 0}, {0, l, 0}, {l, l, l}, {0, l, l}};
    const uint32_t b0 = 0, b1 = 1, b2 = 2, b3 = 3, t2 = 4, t3 = 5, e0 = 6;
    for (int i = 0; i <= n; ++i)
        points.push_back({l * float(i) / float(n), 0, l});
    const uint32_t en = e0 + uint32_t(n);
    std::vector<std::array<uint32_t, 3>> faces = {{b0, b2, b1}, {b0, b3, b2}, {b2, b3, t3}, {b2, t3, t2}, {b0, e0, t3},
                                                  {b0, t3, b3}, {b1, b2, t2}, {b1, t2, en}, {b0, b1, en}, {t3, en, t2}};
    for (uint32_t i = 0; i < uint32_t(n); ++i)
        faces.push_back({b0, e0 + i + 1, e0 + i});
    for (uint32_t i = 0; i < uint32_t(n); i += 2) {
        faces.push_back({t3, e0 + i, e0 + i + 2});
        faces.push_back({e0 + i + 2, e0 + i, e0 + i + 1});
    }
    std::vector<Mesh3D::Face> list(faces.size());
    for (size_t f = 0; f < faces.size(); ++f)
        for (int k = 0; k < 3; ++k)
            list[f].corners[k] = faces[f][k];
    Mesh3D mesh;
    mesh.assignLists(points, list);
    return mesh;
}

} // namespace

TEST(CgalMeshConvert, RoundingCollapsesSliversBesideCornersOfManyFaces)
{
    const struct {
        float side;
        int pieces;
    } cases[] = {{0.1f, 400}, {0.02f, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pieces << " pieces over " << c.side << " mm");
        const Mesh3D box = boxWithFlatStrip(c.side, c.pieces);
        CgalMesh3D wrapper;
        ASSERT_TRUE(gf_meshToCgalMesh(box, wrapper, nullptr));
        Mesh3D out;
        ASSERT_TRUE(gf_cgalSolidOutput(wrapper, out));
        EXPECT_TRUE(gf_meshBoundsVolume(out, nullptr));
        const double exact = double(c.side) * c.side * c.side;
        // Flipped caps may move the surface by up to the shift: within 1 % on these tiny boxes.
        EXPECT_NEAR(out.signedVolume(), exact, 1e-2 * exact);
        EXPECT_LT(out.faces.size(), box.faces.size());
    }
}
