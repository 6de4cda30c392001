/*
 * Checks how a triangle with integer corners meets a horizontal plane. A table of corner heights
 * drives cutTriangleAtZ once per row and compares the returned edge, the directed segment and the
 * vertex it ends on. Two further tests cover the points where two edges from a shared apex cross
 * the plane, and the split into triangles above and below, which is judged by piece counts, signed
 * projected area and the side each point lies on.
 */
#include "SliceFixtures.h"

#include "geometry/Math3D.h"
#include "geometry/TriangleCut.h"

#include <gtest/gtest.h>

#include <ostream>

using bvk::CutSegment;

namespace {

struct CutCase
{
    const char* name;
    IntVertex c[3];
    // Index i of the edge from corner i to the next one on which the segment ends, or -1 without a
    // cut. In each row with a cut, corner i is below the plane and the next corner is on or above
    // it: with c0 alone above, c2 is below and c0 follows it, so the result is 2.
    int32_t result;
    int32_t start[2];
    int32_t end[2];
    // Mesh vertex number from the face when the segment ends exactly on a corner, else -1. A start
    // on a corner is not reported: c0BelowC2On starts at c2 and still expects -1.
    int32_t endVertex;
};

std::ostream& operator<<(std::ostream& os, const CutCase& c)
{
    return os << c.name;
}

bvk::Mesh3D::Face faceWithCorners()
{
    bvk::Mesh3D::Face f;
    // Numbers other than 0 to 2 tell a mesh vertex apart from a corner index in endVertex.
    f.corners[0] = 10;
    f.corners[1] = 11;
    f.corners[2] = 12;
    return f;
}

// Plane z = 0; corners (0,0), (1000,0), (0,1000) unless a case needs others.
const CutCase kCutCases[] = {
    {"c0Below", {{0, 0, -10}, {1000, 0, 10}, {0, 1000, 10}}, 0, {0, 500}, {500, 0}, -1},
    {"c0BelowC1On", {{0, 0, -10}, {1000, 0, 0}, {0, 1000, 10}}, 0, {0, 500}, {1000, 0}, 11},
    {"c0BelowC2On", {{0, 0, -10}, {1000, 0, 10}, {0, 1000, 0}}, 0, {0, 1000}, {500, 0}, -1},
    {"c1Below", {{0, 0, 10}, {1000, 0, -10}, {0, 1000, 10}}, 1, {500, 0}, {500, 500}, -1},
    {"c1BelowC2On", {{0, 0, 10}, {1000, 0, -10}, {0, 1000, 0}}, 1, {500, 0}, {0, 1000}, 12},
    {"c1BelowC0On", {{0, 0, 0}, {1000, 0, -10}, {0, 1000, 10}}, 1, {0, 0}, {500, 500}, -1},
    {"c2Below", {{0, 0, 10}, {1000, 0, 10}, {0, 1000, -10}}, 2, {500, 500}, {0, 500}, -1},
    {"c2BelowC0On", {{0, 0, 0}, {1000, 0, 10}, {0, 1000, -10}}, 2, {500, 500}, {0, 0}, 10},
    {"c0Above", {{0, 0, 10}, {1000, 0, -10}, {0, 1000, -10}}, 2, {500, 0}, {0, 500}, -1},
    {"c1Above", {{0, 0, -10}, {1000, 0, 10}, {0, 1000, -10}}, 0, {500, 500}, {500, 0}, -1},
    {"c2Above", {{0, 0, -10}, {1000, 0, -10}, {0, 1000, 10}}, 1, {0, 500}, {500, 500}, -1},
    {"edgeInPlaneThirdBelow", {{0, 0, -10}, {1000, 0, 0}, {0, 1000, 0}}, 0, {0, 1000}, {1000, 0}, 11},
    {"edgeInPlaneThirdAbove", {{0, 0, 10}, {1000, 0, 0}, {0, 1000, 0}}, -1, {}, {}, -1},
    {"twoBelowThirdOn", {{0, 0, -10}, {1000, 0, -10}, {0, 1000, 0}}, -1, {}, {}, -1},
    {"allOn", {{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}}, -1, {}, {}, -1},
    {"allAbove", {{0, 0, 10}, {1000, 0, 10}, {0, 1000, 10}}, -1, {}, {}, -1},
    {"allBelow", {{0, 0, -10}, {1000, 0, -10}, {0, 1000, -10}}, -1, {}, {}, -1},
    // 1000 * 10 / 30 truncates toward zero on both sides of the origin.
    {"truncatesTowardZero", {{0, 0, -10}, {-1000, 0, 20}, {0, 1000, 20}}, 0, {0, 333}, {-333, 0}, -1},
};

class CutTable : public ::testing::TestWithParam<CutCase>
{
};

TEST_P(CutTable, GivesTheSegmentOfTheCaseTable)
{
    const CutCase& k = GetParam();
    CutSegment s;
    // No row expects 99, so the check of endVertex also proves that it is written when there is no
    // cut.
    s.endVertex = 99;
    const int32_t r = bvk::cutTriangleAtZ(s, faceWithCorners(), k.c[0].data(), k.c[1].data(), k.c[2].data(), 0);
    EXPECT_EQ(r, k.result);
    EXPECT_EQ(s.endVertex, k.endVertex);
    if (r < 0)
        return;
    EXPECT_EQ(s.x0, k.start[0]);
    EXPECT_EQ(s.y0, k.start[1]);
    EXPECT_EQ(s.x1, k.end[0]);
    EXPECT_EQ(s.y1, k.end[1]);
}

INSTANTIATE_TEST_SUITE_P(AllRows, CutTable, ::testing::ValuesIn(kCutCases),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST(EdgePointsAtZ, ComputesFromTheApexAndTakesTheApexOnAFlatEdge)
{
    const int32_t apex[3] = {100, 100, 0}, b[3] = {400, 100, 30}, c[3] = {50, 50, 0};
    bvk::Primitive<2, 2, int> out;
    // Toward b the plane is a third of the way up, so x is 100 + 300 * 10 / 30 = 200. The edge to
    // c has no height to divide by, so its point is the apex (100, 100).
    bvk::edgePointsAtZ(out, apex, b, c, 10);
    EXPECT_EQ(out, (bvk::Primitive<2, 2, int>(200, 100, 100, 100)));
}

// Sum of the signed projected areas and the up component of the normals.
double projectedArea(const std::vector<bvk::Primitive<3, 3, float>>& tris)
{
    double sum = 0;
    for (const auto& t : tris) {
        bvk::Point<3, float> n;
        // Half of n.z is the signed area only while the normal keeps the length of the cross
        // product; a unit normal would break the sum.
        gf_triangleNormal3f(n, t.v[0], t.v[1], t.v[2], false);
        sum += 0.5 * n.z;
    }
    return sum;
}

struct SliceCase
{
    IntVertex c[3];
    float normalZ;
    size_t above;
    size_t below;
};

TEST(SliceTriangleAtZ, SplitsKeepingWindingAndArea)
{
    // A corner cut off alone gives one triangle and the quad left over gives two: 2 above and 1
    // below with only c0 below, the reverse with only c0 above.
    const SliceCase cases[] = {
        {{{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}}, 0.6f, 0, 1},   // in the plane, facing up
        {{{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}}, 0.5f, 1, 0},   // 0.5 is not up enough
        {{{0, 0, 0}, {1000, 0, 10}, {0, 1000, 5}}, 0.f, 1, 0},   // on or above
        {{{0, 0, 0}, {1000, 0, -10}, {0, 1000, -5}}, 0.f, 0, 1}, // on or below
        {{{0, 0, -10}, {1000, 0, 10}, {0, 1000, 10}}, 0.f, 2, 1},
        {{{0, 0, 10}, {1000, 0, -10}, {0, 1000, -10}}, 0.f, 1, 2},
        {{{0, 0, 0}, {1000, 0, -10}, {0, 1000, 10}}, 0.f, 2, 1}, // vertex on the plane
    };
    for (const SliceCase& k : cases) {
        bvk::Mesh3D::Face face;
        face.normal.z = k.normalZ;
        std::vector<bvk::Primitive<3, 3, float>> above, below;
        bvk::sliceTriangleAtZ(above, below, face, k.c[0].data(), k.c[1].data(), k.c[2].data(), 0);
        ASSERT_EQ(above.size(), k.above);
        ASSERT_EQ(below.size(), k.below);
        // Same winding: the signed projected areas add up to the face's (0.5 mm^2 here).
        EXPECT_NEAR(projectedArea(above) + projectedArea(below), 0.5, 1e-5);
        // Cut points lie on the plane and belong to both sides, so 0 is allowed in both loops.
        for (const auto& t : above)
            for (const auto& p : t.v)
                EXPECT_GE(p.z, 0.f);
        for (const auto& t : below)
            for (const auto& p : t.v)
                EXPECT_LE(p.z, 0.f);
    }
}

} // namespace
