/*
 * Checks the matrix and point functions on column-major 4x4 float matrices, with the translation
 * in elements 12 to 14. Functions that change a matrix in place add their step after those it
 * already holds, so the tests start from an identity and read in the order in which a point is
 * moved. Fixed inputs have answers worked out by hand; random transforms from fixed seeds check
 * properties such as an inverse undoing its matrix. Box corners, the triangle transform and
 * integer ellipse points come last.
 */
#include "geometry/Math3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using P3 = bvk::Point<3, float>;

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Slightly more than pi: its sine is about -1e-11 and not 0. The exact comparison in RotateOnto
// therefore depends on the library turning by this same value.
const double kHalfTurn = 3.1415926536;
const double kQuarterTurn = kHalfTurn / 2;

// Starts as the identity because the in-place functions multiply onto what is there. As a struct
// it can also be copied by assignment, which a bare array cannot.
struct Matrix {
    float m[16];
    Matrix() { std::copy(kIdentity, kIdentity + 16, m); }
};

void expectPoint(const P3& p, float x, float y, float z, float tol = 1e-6f)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

void expectMatrixNear(const float* a, const float* b, float tol)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

// Exact equality without tolerance, except that 0 and -0 count as equal, unlike with memcmp; a NaN
// makes it false.
bool sameMatrix(const float* a, const float* b)
{
    return std::equal(a, a + 16, b);
}

// Normally distributed coordinates favour no direction, whereas points drawn from a cube would
// crowd towards its corners. The braces fix the order of the three draws as x, y, z.
P3 unitVector(std::mt19937& rng)
{
    std::normal_distribution<float> d(0.0f, 1.0f);
    P3 v{d(rng), d(rng), d(rng)};
    v.normalize(1.0f);
    return v;
}

// A rotation, a non-uniform scale and a translation, composed in that order.
Matrix randomAffine(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Matrix r;
    gf_rotationMatrix4(r.m, unitVector(rng), u(rng) * kHalfTurn);
    Matrix s;
    // Factors lie between 0.5 and 3.5, so the matrix stays well away from singular and can be
    // inverted.
    s.m[0] = 0.5f + std::fabs(u(rng)) * 3;
    s.m[5] = 0.5f + std::fabs(u(rng)) * 3;
    s.m[10] = 0.5f + std::fabs(u(rng)) * 3;
    // The second argument acts after the first: a point is scaled along the axes, then rotated,
    // and then moved by up to 100 on each axis.
    gf_multMatrix4(s.m, r.m);
    gf_translateMatrix(s.m, {u(rng) * 100, u(rng) * 100, u(rng) * 100});
    return s;
}

} // namespace

TEST(Matrix4, QuarterTurnsAreRightHanded)
{
    struct Case {
        P3 axis;
        P3 from;
        P3 to;
    };
    // The first four cases fix the sense of rotation about each axis; the last shows that
    // reversing the axis reverses the turn.
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis.x << " " << c.axis.y << " " << c.axis.z);
        Matrix r;
        gf_rotationMatrix4(r.m, c.axis, kQuarterTurn);
        Matrix m;
        gf_multMatrix4(m.m, r.m);
        expectPoint(gf_transformPoint4(m.m, c.from), c.to.x, c.to.y, c.to.z);

        // The 3x3 form holds the same rotation, one column per entry.
        P3 columns[3];
        gf_rotationMatrix3(columns, c.axis, kQuarterTurn);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(columns[j].x, r.m[j * 4]);
            EXPECT_EQ(columns[j].y, r.m[j * 4 + 1]);
            EXPECT_EQ(columns[j].z, r.m[j * 4 + 2]);
        }
    }
}

TEST(Matrix4, CompositionRunsInTheOrderTheStepsActOnAPoint)
{
    Matrix m;
    gf_rotateZ4(m.m, kQuarterTurn);
    // (1, 0, 0) turns to (0, 1, 0) and then moves to (5, 1, 0). In the other order it would end at
    // (0, 6, 0).
    gf_translateMatrix(m.m, {5, 0, 0});
    expectPoint(gf_transformPoint4(m.m, {1, 0, 0}), 5, 1, 0);

    // The homogeneous form agrees with the point form and carries w.
    float p[4] = {1, 0, 0, 1};
    gf_transformPoint4(p, m.m);
    EXPECT_NEAR(p[0], 5, 1e-6);
    EXPECT_NEAR(p[1], 1, 1e-6);
    EXPECT_EQ(p[3], 1.0f);
    // With w = 0 the translation drops out, so only the turn acts: (1, 0, 0) becomes (0, 1, 0).
    float direction[4] = {1, 0, 0, 0};
    gf_transformPoint4(direction, m.m);
    EXPECT_NEAR(direction[0], 0, 1e-6);
    EXPECT_NEAR(direction[1], 1, 1e-6);

    // gf_matrixProduct4(out, a, b) is b after a, the same product gf_multMatrix4 forms in place.
    std::mt19937 rng(7);
    const Matrix a = randomAffine(rng);
    const Matrix b = randomAffine(rng);
    Matrix out;
    gf_matrixProduct4(out.m, a.m, b.m);
    Matrix inPlace = a;
    gf_multMatrix4(inPlace.m, b.m);
    EXPECT_TRUE(sameMatrix(out.m, inPlace.m));
}

TEST(Matrix4, AxisLengthDoesNotMatter)
{
    Matrix unit, longer;
    gf_rotationMatrix4(unit.m, {0, 0, 1}, 0.7);
    // Length 2 is brought to 1 without rounding, which allows the exact comparison; other lengths
    // could differ in the last bit.
    gf_rotationMatrix4(longer.m, {0, 0, 2}, 0.7);
    EXPECT_TRUE(sameMatrix(unit.m, longer.m));

    // Without an axis only the cosine is left on the diagonal.
    Matrix none;
    // The result is a uniform scale by about 0.765 and no rotation, so a caller that needs a
    // rotation must pass an axis that is not zero.
    gf_rotationMatrix4(none.m, {0, 0, 0}, 0.7);
    Matrix diagonal;
    diagonal.m[0] = diagonal.m[5] = diagonal.m[10] = float(std::cos(0.7));
    EXPECT_TRUE(sameMatrix(none.m, diagonal.m));

    // gf_rotateZ4 is the rotation about +z.
    Matrix z;
    gf_rotateZ4(z.m, 0.7);
    expectMatrixNear(z.m, unit.m, 1e-7f);
}

TEST(Matrix4, InverseUndoesAffineTransforms)
{
    std::mt19937 rng(11);
    for (int i = 0; i < 50; ++i) {
        const Matrix m = randomAffine(rng);
        Matrix inverse;
        gf_matrixInverse4(m.m, inverse.m);
        Matrix product = m;
        gf_multMatrix4(product.m, inverse.m);
        // Translations reach 100 mm: float keeps about 1e-5 of that.
        expectMatrixNear(product.m, kIdentity, 1e-4f);
    }
}

TEST(Matrix4, TranslationInvertsExactly)
{
    Matrix move;
    gf_translateMatrix(move.m, {1, 2, 3});
    Matrix inverse;
    gf_matrixInverse4(move.m, inverse.m);
    Matrix back;
    gf_translateMatrix(back.m, {-1, -2, -3});
    // The determinant is 1 and the entries are small integers, so nothing is rounded and the
    // comparison can be exact.
    EXPECT_TRUE(sameMatrix(inverse.m, back.m));
}

TEST(Matrix4, SingularMatrixInvertsToItsAdjugate)
{
    // diag(2, 3, 0, 1): every cofactor vanishes except the one of the zero, 2 * 3 * 1.
    Matrix flat;
    flat.m[0] = 2;
    flat.m[5] = 3;
    flat.m[10] = 0;
    Matrix inverse;
    // With a determinant of 0 the division by it is left out, so the output is finite but does not
    // undo the matrix.
    gf_matrixInverse4(flat.m, inverse.m);
    Matrix adjugate;
    std::fill(adjugate.m, adjugate.m + 16, 0.0f);
    adjugate.m[10] = 6;
    EXPECT_TRUE(sameMatrix(inverse.m, adjugate.m));

    // A singular matrix with off-diagonal terms: m * adj(m) = det * I = 0.
    const float rank2[16] = {1, 2, 3, 0, 2, 4, 6, 0, 0, 1, 1, 0, 5, 6, 7, 1};
    // The second column is twice the first, which makes the determinant 0, while the other three
    // columns are independent.
    gf_matrixInverse4(rank2, inverse.m);
    Matrix product;
    gf_matrixProduct4(product.m, inverse.m, rank2);
    const float zero[16] = {};
    expectMatrixNear(product.m, zero, 1e-5f);
    // Rank 3: the adjugate is not zero (its entries are integers here).
    const float* largest =
        std::max_element(inverse.m, inverse.m + 16, [](float x, float y) { return std::fabs(x) < std::fabs(y); });
    // An inverse of all zeros would also pass the product check above, so at least one entry has
    // to be clearly nonzero.
    EXPECT_GE(std::fabs(*largest), 0.5f);
}

TEST(Matrix4, MinorAndDeterminant)
{
    float m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = float(i);
    float minor[9];
    // Element i holds i, so the output tells what was left out: 4 to 7, which is column 1, and 2,
    // 6, 10, 14, which is row 2. The column index comes first.
    gf_matrixMinor4(minor, m, 1, 2);
    const float expected[9] = {0, 1, 3, 8, 9, 11, 12, 13, 15};
    EXPECT_TRUE(std::equal(minor, minor + 9, expected));

    // Column-major: the first column is (2, 0, 1).
    const float a[9] = {2, 0, 1, 0, 3, 1, 0, 0, 4};
    EXPECT_DOUBLE_EQ(gf_determinant3(a), 24.0);
    // Swapping the first two columns turns the sign.
    const float swapped[9] = {0, 3, 1, 2, 0, 1, 0, 0, 4};
    EXPECT_DOUBLE_EQ(gf_determinant3(swapped), -24.0);
}

TEST(Matrix4, LookAtAndOrtho)
{
    Matrix view;
    gf_lookAtMatrix(view.m, {0, 0, 10}, {0, 0, 0}, {0, 1, 0});
    // The view looks along -z, so a target 10 in front of the eye gets z = -10.
    expectPoint(gf_transformPoint4(view.m, {0, 0, 0}), 0, 0, -10);
    // Up stays up and right stays right.
    expectPoint(gf_transformPoint4(view.m, {1, 2, 0}), 1, 2, -10);

    // A view from an oblique eye keeps distances and puts the target straight ahead.
    const P3 eye{30, -40, 25};
    gf_lookAtMatrix(view.m, eye, {5, 5, 5}, {0, 0, 1});
    const P3 target = gf_transformPoint4(view.m, {5, 5, 5});
    const P3 d = eye - P3{5, 5, 5};
    // The offset is (25, -45, 20), so the distance is the root of 3050, about 55.2.
    expectPoint(target, 0, 0, -std::sqrt(gf_dot3f(d, d)), 1e-4f);
    expectPoint(gf_transformPoint4(view.m, eye), 0, 0, 0, 1e-4f);

    Matrix ortho;
    // Near and far are distances along -z: near -500 is the plane z = 500 behind the eye and maps
    // to -1, far 5000 is z = -5000 and maps to 1.
    gf_orthoMatrix(ortho.m, -300, 300, -200, 200, -500, 5000);
    expectPoint(gf_transformPoint4(ortho.m, {300, 200, 500}), 1, 1, -1);
    expectPoint(gf_transformPoint4(ortho.m, {-300, -200, -5000}), -1, -1, 1);
}

TEST(Matrix4, RotateOnto)
{
    // Opposite vectors: the half turn about the given axis.
    Matrix r;
    // Opposite vectors have a zero cross product and so give no axis of their own; the caller has
    // to supply one.
    gf_rotateOnto(r.m, {0, 0, 1}, {0, 0, -1}, {1, 0, 0});
    Matrix halfX;
    gf_rotationMatrix4(halfX.m, {1, 0, 0}, kHalfTurn);
    EXPECT_TRUE(sameMatrix(r.m, halfX.m));

    // Parallel vectors: the identity, and the result is out itself.
    Matrix same;
    same.m[3] = 42; // overwritten
    EXPECT_EQ(gf_rotateOnto(same.m, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}), same.m);
    EXPECT_TRUE(sameMatrix(same.m, kIdentity));

    // Any pair of unit vectors, facing or not, given a half-turn axis perpendicular to a.
    std::mt19937 rng(3);
    for (int i = 0; i < 40; ++i) {
        const P3 a = unitVector(rng);
        const P3 b = unitVector(rng);
        // The cross product makes the axis perpendicular to a. A half turn about any other axis
        // would not take a to -a.
        P3 axis = gf_cross3f(a, unitVector(rng));
        axis.normalize(1.0f);
        gf_rotateOnto(r.m, a, b, axis);
        expectPoint(gf_transformPoint4(r.m, a), b.x, b.y, b.z, 2e-5f);
    }
}

TEST(Matrix4, SmallStepsChangeNothing)
{
    std::mt19937 rng(5);
    const Matrix start = randomAffine(rng);
    struct Move {
        P3 t;
        bool moves;
    };
    // The limit holds for each component, not for the length: the first step is about 0.00156 long
    // and is still ignored. A step of 0.001f already counts.
    const Move moves[] = {
        {{0.0009f, -0.0009f, 0.0009f}, false},
        {{0, 0, 0}, false},
        {{0.001f, 0, 0}, true},
        {{0, 0, -0.002f}, true},
    };
    for (const Move& mv : moves) {
        Matrix m = start;
        gf_translateMatrix(m.m, mv.t);
        EXPECT_EQ(!sameMatrix(m.m, start.m), mv.moves) << mv.t.x << " " << mv.t.y << " " << mv.t.z;
    }
    for (double angle : {0.0, 0.0009, -0.0009}) {
        Matrix m = start;
        gf_rotateZ4(m.m, angle);
        // Shifting to the centre and back could round the translation, so a tiny angle must leave
        // the matrix entirely alone.
        gf_rotateAboutZ(m.m, {10, 5}, angle);
        EXPECT_TRUE(sameMatrix(m.m, start.m)) << angle;
    }
}

TEST(Matrix4, RotateAboutZKeepsTheCentreFixed)
{
    Matrix m;
    gf_translateMatrix(m.m, {0, 0, 7});
    gf_rotateAboutZ(m.m, {10, 5}, kHalfTurn);
    expectPoint(gf_transformPoint4(m.m, {10, 5, 0}), 10, 5, 7, 1e-5f);
    // The offset from the centre is (2, 0), which the half turn makes (-2, 0), so x = 8; z keeps
    // the earlier move by 7.
    expectPoint(gf_transformPoint4(m.m, {12, 5, 0}), 8, 5, 7, 1e-5f);
    expectPoint(gf_transformPoint4(m.m, {10, 6, 1}), 10, 4, 8, 1e-5f);
}

TEST(Matrix4, BoxCornersAndTriangleTransform)
{
    bvk::Primitive<3, 2, float> box;
    box.x0 = 1, box.y0 = 2, box.z0 = 3, box.x1 = 4, box.y1 = 5, box.z1 = 6;
    std::vector<P3> corners{{9, 9, 9}};
    gf_boxCorners(corners, box);
    // The lower face runs counter-clockwise seen from above, then the upper face in the same
    // order, so corner i + 4 lies above corner i.
    const P3 expected[8] = {{1, 2, 3}, {4, 2, 3}, {4, 5, 3}, {1, 5, 3}, {1, 2, 6}, {4, 2, 6}, {4, 5, 6}, {1, 5, 6}};
    ASSERT_EQ(corners.size(), 8u);
    for (int i = 0; i < 8; ++i)
        expectPoint(corners[size_t(i)], expected[i].x, expected[i].y, expected[i].z, 0);

    Matrix m;
    gf_rotateZ4(m.m, kQuarterTurn);
    gf_translateMatrix(m.m, {0, 0, 1});
    bvk::Primitive<3, 3, float> t{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    t.transform(m.m);
    expectPoint(t.v[0], 0, 1, 1);
    expectPoint(t.v[1], -1, 0, 1);
    expectPoint(t.v[2], 0, 0, 2);
}

TEST(Math3D, IntegerCirclePointsTruncateTowardsZero)
{
    std::vector<bvk::Point<2, int>> points{{7, 7}};
    gf_ellipsePoints2i(points, 1000, 1000, 12);
    // Half the radius appears both as 500 and as 499: the computed values fall just above or below
    // it and truncation makes that visible. A small change in how the angle is computed can change
    // these numbers.
    const bvk::Point<2, int> expected[12] = {{1000, 0},  {866, 500},   {499, 866},   {0, 1000},
                                             {-500, 866}, {-866, 499},  {-1000, 0},   {-866, -500},
                                             {-499, -866}, {0, -1000}, {500, -866}, {866, -499}};
    ASSERT_EQ(points.size(), 12u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(points[size_t(i)], expected[i]) << i << ": " << points[size_t(i)].x << ", " << points[size_t(i)].y;

    // A count of 0 must also clear the 12 points left from the call above.
    gf_ellipsePoints2i(points, 1000, 1000, 0);
    EXPECT_TRUE(points.empty());
}
