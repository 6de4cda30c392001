/*
 * Checks the bv::dense matrix routines (svd, rotate_plane, multiply, transpose and the allocation
 * pair) against Eigen or against known results. Input is written as an Eigen matrix, copied into
 * row-pointer storage by Matrix, handed to the routine and copied back for comparison. For svd,
 * decompose makes that round trip and expect_decomposes tests the properties of the factors,
 * because singular vectors are fixed only up to sign and, for equal values, up to a rotation among
 * them.
 */
#include "bv_offset/bv_offset.h"

#include <Eigen/SVD>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using bv::dense::allocate_matrix;
using bv::dense::free_matrix;

// Row-pointer matrix that frees itself.
class Matrix
{
public:
    Matrix(int rows, int cols) : r(rows), c(cols), data(allocate_matrix(rows, cols)) {}
    // Delegates to the sizing constructor, so the rows exist before the loops fill them.
    explicit Matrix(const Eigen::MatrixXd& m) : Matrix(int(m.rows()), int(m.cols()))
    {
        for (int i = 0; i < r; ++i)
            for (int j = 0; j < c; ++j)
                data[i][j] = m(i, j);
    }
    // A copy would hold the same pointer, and both destructors would free it.
    Matrix(const Matrix&) = delete;
    ~Matrix() { free_matrix(data, r); }
    Eigen::MatrixXd eigen() const
    {
        Eigen::MatrixXd m(r, c);
        for (int i = 0; i < r; ++i)
            for (int j = 0; j < c; ++j)
                m(i, j) = data[i][j];
        return m;
    }
    // Ownership stays here: the pointer is good only while this object lives.
    double** rows() { return data; }

private:
    int r;
    int c;
    double** data;
};

struct Decomposition
{
    bool converged;
    // Holds min(m, n) entries, so a 2x6 input gives two.
    Eigen::VectorXd values;
    Eigen::MatrixXd u;
    Eigen::MatrixXd v;
};

Decomposition decompose(const Eigen::MatrixXd& a, double tolerance = 1e-6)
{
    const int m = int(a.rows());
    const int n = int(a.cols());
    // The routine overwrites its input and leaves the singular values on the diagonal, so it works
    // on a copy and a stays intact for the caller's comparison.
    Matrix work(a);
    // Both factors are full squares even when a is not.
    Matrix u(m, m);
    Matrix vt(n, n);
    Decomposition d;
    d.converged = bv::dense::svd(work.rows(), m, n, u.rows(), vt.rows(), tolerance);
    const Eigen::MatrixXd reduced = work.eigen();
    d.values = reduced.diagonal();
    d.u = u.eigen();
    // The routine hands back V transposed.
    d.v = vt.eigen().transpose();
    return d;
}

// U and V orthogonal, values non-negative and decreasing, and U S V^T gives a back.
void expect_decomposes(const Eigen::MatrixXd& a, const Decomposition& d, double tol)
{
    const int m = int(a.rows());
    const int n = int(a.cols());
    EXPECT_TRUE(d.converged);
    EXPECT_LT((d.u.transpose() * d.u - Eigen::MatrixXd::Identity(m, m)).norm(), tol);
    EXPECT_LT((d.v.transpose() * d.v - Eigen::MatrixXd::Identity(n, n)).norm(), tol);
    // S takes the shape of a, so that the product below conforms for tall and wide inputs.
    Eigen::MatrixXd s = Eigen::MatrixXd::Zero(m, n);
    for (int i = 0; i < d.values.size(); ++i) {
        EXPECT_GE(d.values[i], 0.0);
        if (i > 0) {
            EXPECT_LE(d.values[i], d.values[i - 1]);
        }
        s(i, i) = d.values[i];
    }
    // The error is relative for large matrices and absolute below norm 1. Without that floor a
    // zero matrix would need an error below 0 and could not pass.
    EXPECT_LT((d.u * s * d.v.transpose() - a).norm(), tol * std::max(1.0, a.norm()));
}

// Every column has one entry of magnitude 1 and zeros elsewhere.
bool signed_permutation(const Eigen::MatrixXd& m)
{
    // Only columns are checked, so two could share a row; the orthogonality check in
    // expect_decomposes rules that out.
    for (int j = 0; j < m.cols(); ++j) {
        int ones = 0;
        for (int i = 0; i < m.rows(); ++i) {
            if (std::fabs(std::fabs(m(i, j)) - 1.0) < 1e-12)
                ++ones;
            else if (std::fabs(m(i, j)) > 1e-12)
                return false;
        }
        if (ones != 1)
            return false;
    }
    return true;
}

TEST(DenseLinearAlgebra, DiagonalGivesSortedValuesAndPermutations)
{
    Eigen::Matrix3d a = Eigen::Vector3d(3, 0, 1).asDiagonal();
    const Decomposition d = decompose(a);
    EXPECT_EQ(d.values, Eigen::Vector3d(3, 1, 0));
    EXPECT_TRUE(signed_permutation(d.u)) << d.u;
    EXPECT_TRUE(signed_permutation(d.v)) << d.v;
    // The value 1 came from the third axis, 0 from the second.
    EXPECT_EQ(std::fabs(d.u(2, 1)), 1.0);
    EXPECT_EQ(std::fabs(d.v(2, 1)), 1.0);
    // Rows are original axes and columns are sorted positions, so (1, 2) is the second axis moved
    // to last place.
    EXPECT_EQ(std::fabs(d.u(1, 2)), 1.0);
    expect_decomposes(a, d, 1e-12);
}

TEST(DenseLinearAlgebra, ZeroMatrixConvergesToZeros)
{
    const Decomposition d = decompose(Eigen::Matrix3d::Zero());
    EXPECT_TRUE(d.converged);
    EXPECT_EQ(d.values, Eigen::Vector3d::Zero());
    expect_decomposes(Eigen::Matrix3d::Zero(), d, 1e-12);
}

TEST(DenseLinearAlgebra, RankOneHasOneValue)
{
    for (const Eigen::Vector3d& dir : {Eigen::Vector3d(1, 2, 2), Eigen::Vector3d(0.3, -0.1, 0.9), Eigen::Vector3d(0, 0, 1)}) {
        const Eigen::Vector3d n = dir.normalized();
        // With n of unit length the outer product has singular values 1, 0, 0. For (1, 2, 2) the
        // length is 3 and n is (1/3, 2/3, 2/3).
        const Eigen::Matrix3d a = n * n.transpose();
        const Decomposition d = decompose(a);
        EXPECT_NEAR(d.values[0], 1.0, 1e-12);
        EXPECT_LE(d.values[1], 1e-6);
        EXPECT_LE(d.values[2], 1e-6);
        // The one direction is n itself, up to sign.
        EXPECT_NEAR(std::fabs(d.u.col(0).dot(n)), 1.0, 1e-9);
        EXPECT_NEAR(std::fabs(d.v.col(0).dot(n)), 1.0, 1e-9);
        expect_decomposes(a, d, 1e-9);
    }
}

TEST(DenseLinearAlgebra, RandomMatricesMatchAnIndependentDecomposition)
{
    // The fixed seed repeats the same matrices on each run, so a failing shape and round can be
    // reproduced.
    std::mt19937 rng(19);
    std::uniform_real_distribution<double> value(-5.0, 5.0);
    const int shapes[][2] = {{3, 3}, {4, 3}, {3, 4}, {1, 3}, {3, 1}, {5, 5}, {2, 6}};
    for (const auto& shape : shapes) {
        for (int round = 0; round < 20; ++round) {
            Eigen::MatrixXd a(shape[0], shape[1]);
            for (int i = 0; i < a.size(); ++i)
                a.data()[i] = value(rng);
            // Sums of outer products, the engine's kind of matrix, every other time.
            if (round % 2 == 1 && shape[0] == shape[1])
                a = a * a.transpose();
            SCOPED_TRACE(testing::Message() << shape[0] << "x" << shape[1] << " round " << round);
            const Decomposition d = decompose(a, 1e-15);
            expect_decomposes(a, d, 1e-9);
            // Eigen also sorts its singular values in decreasing order, so the two lists can be
            // compared index by index.
            const Eigen::VectorXd reference = Eigen::JacobiSVD<Eigen::MatrixXd>(a).singularValues();
            for (int i = 0; i < reference.size(); ++i)
                EXPECT_NEAR(d.values[i], reference[i], 1e-9 * reference[0]);
        }
    }
}

TEST(DenseLinearAlgebra, SweepLimitReportsFailure)
{
    // A negative tolerance never lets an entry count as negligible.
    const Eigen::Matrix3d a = (Eigen::Matrix3d() << 4, 1, 0, 1, 3, 1, 0, 1, 2).finished();
    const Decomposition d = decompose(a, -1.0);
    EXPECT_FALSE(d.converged);
}

TEST(DenseLinearAlgebra, PlaneRotationTable)
{
    struct Case
    {
        double a, b;
        // r and z are what the call leaves in a and b; c and s are the rotation.
        double r, z, c, s;
    };
    const Case cases[] = {
        {3, 4, 5, 1 / 0.6, 0.6, 0.8},     // |b| larger: z = 1 / c
        {4, 3, 5, 0.6, 0.8, 0.6},         // |a| larger: z = s
        {-3, 4, 5, -1 / 0.6, -0.6, 0.8},  // r takes the sign of the larger, b
        {3, -4, -5, -1 / 0.6, -0.6, 0.8},
        {0, 2, 2, 1, 0, 1},               // c = 0: z = 1
        {0, 0, 0, 0, 1, 0},
        {-2, 0, -2, 0, 1, 0},
    };
    for (const Case& k : cases) {
        double a = k.a;
        double b = k.b;
        double c = 0;
        double s = 0;
        // Both inputs are overwritten, so the checks below read the originals from k.
        bv::dense::rotate_plane(a, b, c, s);
        SCOPED_TRACE(testing::Message() << "(" << k.a << ", " << k.b << ")");
        EXPECT_NEAR(a, k.r, 1e-12);
        EXPECT_NEAR(b, k.z, 1e-12);
        EXPECT_NEAR(c, k.c, 1e-12);
        EXPECT_NEAR(s, k.s, 1e-12);
        // The rotation maps (a, b) to (r, 0).
        EXPECT_NEAR(c * k.a + s * k.b, k.r, 1e-12);
        // For (-3, 4), c = -0.6 and s = 0.8 give 2.4 - 2.4 = 0.
        EXPECT_NEAR(-s * k.a + c * k.b, 0.0, 1e-12);
    }
}

TEST(DenseLinearAlgebra, MultiplyAndTranspose)
{
    Matrix m(Eigen::MatrixXd((Eigen::MatrixXd(2, 3) << 1, 2, 3, 4, 5, 6).finished()));
    const double v[3] = {1, -1, 2};
    double out[2] = {};
    // Row by row: 1 - 2 + 6 = 5 and 4 - 5 + 12 = 11.
    bv::dense::multiply(m.rows(), 2, 3, v, out);
    EXPECT_EQ(out[0], 5.0);
    EXPECT_EQ(out[1], 11.0);
    Matrix t(3, 2);
    // The sizes passed are those of the source; the target must already be 3x2.
    bv::dense::transpose(m.rows(), 2, 3, t.rows());
    EXPECT_EQ(t.eigen(), m.eigen().transpose());
    double** freed = allocate_matrix(2, 2);
    EXPECT_EQ(freed[1][1], 0.0);
    // Takes the pointer by reference and nulls it, which is why a named variable is passed.
    free_matrix(freed, 2);
    EXPECT_EQ(freed, nullptr);
}

} // namespace
