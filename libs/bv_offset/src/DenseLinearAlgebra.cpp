// Small dense routines of the offset engine: row-pointer matrices and a singular value
// decomposition (Householder bidiagonalisation, then implicitly shifted QR sweeps).
#include "bv_offset/bv_offset.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace bv::dense {
namespace {

// Counts the sweeps made since a value last split off, because the counter returns to 0 each time
// one does. It does not limit the decomposition as a whole.
constexpr int MAX_SWEEPS = 60;

// Column views; V is kept transposed in its output, so its columns are the output's rows.
struct Columns
{
    double** rows;
    bool transposed;
    double& at(int i, int j) const { return transposed ? rows[j][i] : rows[i][j]; }
};

// Both columns are updated in place, so the new x entry waits in t until the old one has been used
// for y.
void rotate_columns(const Columns& m, int count, int x, int y, double c, double s)
{
    for (int i = 0; i < count; ++i) {
        const double t = c * m.at(i, x) + s * m.at(i, y);
        m.at(i, y) = c * m.at(i, y) - s * m.at(i, x);
        m.at(i, x) = t;
    }
}

void swap_columns(const Columns& m, int count, int x, int y)
{
    for (int i = 0; i < count; ++i)
        std::swap(m.at(i, x), m.at(i, y));
}

} // namespace

// Entries start at zero. A negative column count is treated as 0, which still gives a pointer per
// row, whereas no rows at all gives a null matrix.
double** allocate_matrix(int rows, int cols)
{
    if (rows <= 0)
        return nullptr;
    double** m = new double*[size_t(rows)];
    for (int i = 0; i < rows; ++i)
        m[i] = new double[size_t(std::max(cols, 0))]();
    return m;
}

// The row count must be the one given to allocate_matrix, as the matrix does not store it. The
// caller's pointer is reset, so a second call returns at once.
void free_matrix(double**& matrix, int rows)
{
    if (matrix == nullptr)
        return;
    for (int i = 0; i < rows; ++i)
        delete[] matrix[i];
    delete[] matrix;
    matrix = nullptr;
}

// The output must not overlap v, because out[i] is written while later rows still read all of v.
void multiply(const double* const* matrix, int rows, int cols, const double* v, double* out)
{
    for (int i = 0; i < rows; ++i) {
        double sum = 0.0;
        for (int j = 0; j < cols; ++j)
            sum += matrix[i][j] * v[j];
        out[i] = sum;
    }
}

// The output needs cols rows of at least rows entries, in storage of its own: done in place,
// out[j][i] would overwrite an entry that is still to be read.
void transpose(const double* const* in, int rows, int cols, double** out)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            out[j][i] = in[i][j];
}

// Finds c and s that turn (a, b) into (r, 0). On return a holds r and b holds a one-number
// encoding of the rotation, not zero, so callers must set b afresh before using it again. For a =
// 3, b = 4: r = 5, c = 0.6, s = 0.8 and b becomes 1 / 0.6.
void rotate_plane(double& a, double& b, double& c, double& s)
{
    const double roe = std::fabs(a) > std::fabs(b) ? a : b;
    // Dividing by the sum of magnitudes keeps the squares below from overflowing or underflowing.
    // A zero sum means both inputs are zero, and the identity rotation then avoids 0 / 0.
    const double scale = std::fabs(a) + std::fabs(b);
    if (scale == 0.0) {
        c = 1.0;
        s = 0.0;
        a = 0.0;
        b = 0.0;
        return;
    }
    const double as = a / scale;
    const double bs = b / scale;
    const double r = std::copysign(scale * std::sqrt(as * as + bs * bs), roe);
    c = a / r;
    s = b / r;
    double z = 1.0;
    if (std::fabs(a) > std::fabs(b))
        z = s;
    else if (c != 0.0)
        z = 1.0 / c;
    a = r;
    b = z;
}

// Factors a as u * S * v, where u is m x m and v is n x n with the right singular vectors as its
// rows. The input a is overwritten. False means the sweep limit was hit; u, v and the diagonal are
// then still written, but hold an unfinished state. An empty matrix returns true with the outputs
// untouched.
bool svd(double** a, int m, int n, double** u, double** v, double tolerance)
{
    if (m <= 0 || n <= 0)
        return true;
    const size_t work_size = size_t(std::max(m, n)) + 1;
    std::vector<double> s(work_size, 0.0);
    std::vector<double> e(work_size, 0.0);
    std::vector<double> work(work_size, 0.0);
    const Columns U{u, false};
    const Columns V{v, true};
    double** x = a;

    // Householder reduction to bidiagonal form, accumulating U and V.
    const int nct = std::min(m - 1, n);
    const int nrt = std::max(0, std::min(n - 2, m));
    const int lu = std::max(nct, nrt);
    for (int l = 0; l < lu; ++l) {
        if (l < nct) {
            double norm = 0.0;
            for (int i = l; i < m; ++i)
                norm += x[i][l] * x[i][l];
            s[l] = std::sqrt(norm);
            if (s[l] != 0.0) {
                // Taking the pivot's sign makes the scaled pivot non-negative, so adding 1 cannot
                // cancel and the later divisions by x[l][l] are by at least 1. Column (3, 4) has
                // norm 5, becomes (0.6, 0.8) and then the reflector (1.6, 0.8), with -5 stored as
                // the diagonal value.
                if (x[l][l] != 0.0)
                    s[l] = std::copysign(s[l], x[l][l]);
                for (int i = l; i < m; ++i)
                    x[i][l] /= s[l];
                x[l][l] += 1.0;
            }
            s[l] = -s[l];
        }
        for (int j = l + 1; j < n; ++j) {
            if (l < nct && s[l] != 0.0) {
                double t = 0.0;
                for (int i = l; i < m; ++i)
                    t += x[i][l] * x[i][j];
                t = -t / x[l][l];
                for (int i = l; i < m; ++i)
                    x[i][j] += t * x[i][l];
            }
            // Row l is copied only after the column reflector has been applied to it, since the
            // row reflector below is built from these updated entries.
            e[j] = x[l][j];
        }
        // The reflector is parked in column l of U until the back accumulation turns it into a
        // real column.
        if (l < nct)
            for (int i = l; i < m; ++i)
                U.at(i, l) = x[i][l];
        if (l < nrt) {
            double norm = 0.0;
            for (int i = l + 1; i < n; ++i)
                norm += e[i] * e[i];
            e[l] = std::sqrt(norm);
            if (e[l] != 0.0) {
                if (e[l + 1] != 0.0)
                    e[l] = std::copysign(e[l], e[l + 1]);
                for (int i = l + 1; i < n; ++i)
                    e[i] /= e[l];
                e[l + 1] += 1.0;
            }
            e[l] = -e[l];
            // Applies the row reflector to the rows below in two passes: work gathers the product
            // of those rows with e, then each column subtracts its share of it.
            if (l + 1 < m && e[l] != 0.0) {
                for (int i = l + 1; i < m; ++i)
                    work[i] = 0.0;
                for (int j = l + 1; j < n; ++j)
                    for (int i = l + 1; i < m; ++i)
                        work[i] += e[j] * x[i][j];
                for (int j = l + 1; j < n; ++j) {
                    const double t = -e[j] / e[l + 1];
                    for (int i = l + 1; i < m; ++i)
                        x[i][j] += t * work[i];
                }
            }
            for (int i = l + 1; i < n; ++i)
                V.at(i, l) = e[i];
        }
    }

    // The bidiagonal matrix of order mm: s on the diagonal, e above it.
    const int mm = std::min(n, m + 1);
    // With m <= n the last row gets no column reflector, so its diagonal entry is taken as it
    // stands.
    if (nct < n)
        s[nct] = x[nct][nct];
    // With m < n the order is m + 1, one more than there are rows, so the extra diagonal value is
    // zero.
    if (m < mm)
        s[mm - 1] = 0.0;
    if (nrt + 1 < mm)
        e[nrt] = x[nrt][mm - 1];
    e[mm - 1] = 0.0;

    for (int j = nct; j < m; ++j) {
        for (int i = 0; i < m; ++i)
            U.at(i, j) = 0.0;
        U.at(j, j) = 1.0;
    }
    // Reflectors are applied from last to first, so that each one only has to touch the columns
    // from l onwards.
    for (int l = nct - 1; l >= 0; --l) {
        if (s[l] != 0.0) {
            for (int j = l + 1; j < m; ++j) {
                double t = 0.0;
                for (int i = l; i < m; ++i)
                    t += U.at(i, l) * U.at(i, j);
                t = -t / U.at(l, l);
                for (int i = l; i < m; ++i)
                    U.at(i, j) += t * U.at(i, l);
            }
            // Column l becomes the unit vector minus the reflector: (1.6, 0.8) gives (-0.6, -0.8),
            // which times the stored -5 restores (3, 4).
            for (int i = l; i < m; ++i)
                U.at(i, l) = -U.at(i, l);
            U.at(l, l) += 1.0;
            for (int i = 0; i < l; ++i)
                U.at(i, l) = 0.0;
        } else {
            for (int i = 0; i < m; ++i)
                U.at(i, l) = 0.0;
            U.at(l, l) = 1.0;
        }
    }
    for (int l = n - 1; l >= 0; --l) {
        if (l < nrt && e[l] != 0.0) {
            for (int j = l + 1; j < n; ++j) {
                double t = 0.0;
                for (int i = l + 1; i < n; ++i)
                    t += V.at(i, l) * V.at(i, j);
                t = -t / V.at(l + 1, l);
                for (int i = l + 1; i < n; ++i)
                    V.at(i, j) += t * V.at(i, l);
            }
        }
        // Row reflector l starts at index l + 1, so once it has been applied to the later columns,
        // column l itself is just a unit vector.
        for (int i = 0; i < n; ++i)
            V.at(i, l) = 0.0;
        V.at(l, l) = 1.0;
    }

    // QR sweeps on the trailing unreduced block until every value has split off.
    bool converged = true;
    int top = mm;
    int sweeps = 0;
    while (top > 0) {
        if (sweeps >= MAX_SWEEPS) {
            converged = false;
            break;
        }
        int l = top - 2;
        for (; l >= 0; --l) {
            // The test has to accept equality: in an all-zero block both sides are 0, and the
            // entry must still count as split.
            if (std::fabs(e[l]) <= tolerance * (std::fabs(s[l]) + std::fabs(s[l + 1]))) {
                e[l] = 0.0;
                break;
            }
        }
        int kind = 0;
        if (l == top - 2) {
            kind = 4;
        } else {
            // Looks upwards through the block for a negligible diagonal value. Ending at l means
            // there is none, and a normal sweep follows.
            int ls = top - 1;
            for (; ls > l; --ls) {
                double test = 0.0;
                if (ls != top - 1)
                    test += std::fabs(e[ls]);
                if (ls != l + 1)
                    test += std::fabs(e[ls - 1]);
                if (std::fabs(s[ls]) <= tolerance * test) {
                    s[ls] = 0.0;
                    break;
                }
            }
            if (ls == l) {
                kind = 3;
            } else if (ls == top - 1) {
                kind = 1;
            } else {
                kind = 2;
                l = ls;
            }
        }
        // Moves l from the split position to the first index of the block to work on.
        ++l;

        double cs = 0.0;
        double sn = 0.0;
        switch (kind) {
        case 1: {
            // The last value is negligible: chase its superdiagonal entry up and out.
            double f = e[top - 2];
            e[top - 2] = 0.0;
            for (int k = top - 2; k >= l; --k) {
                double t = s[k];
                rotate_plane(t, f, cs, sn);
                s[k] = t;
                if (k != l) {
                    f = -sn * e[k - 1];
                    e[k - 1] = cs * e[k - 1];
                }
                rotate_columns(V, n, k, top - 1, cs, sn);
            }
            break;
        }
        case 2: {
            // A negligible value inside the block splits it.
            double f = e[l - 1];
            e[l - 1] = 0.0;
            for (int k = l; k < top; ++k) {
                double t = s[k];
                rotate_plane(t, f, cs, sn);
                s[k] = t;
                f = -sn * e[k];
                e[k] = cs * e[k];
                // The order can be m + 1, but U has only m columns: with m = 2 and n = 4, k runs
                // up to 2 and that rotation has no column to act on.
                if (k < m && l - 1 < m)
                    rotate_columns(U, m, k, l - 1, cs, sn);
            }
            break;
        }
        case 3: {
            // One implicitly shifted sweep, the shift from the trailing 2 x 2 block.
            const double scale = std::max({std::fabs(s[top - 1]), std::fabs(s[top - 2]), std::fabs(e[top - 2]),
                                           std::fabs(s[l]), std::fabs(e[l])});
            const double sm = s[top - 1] / scale;
            const double smm1 = s[top - 2] / scale;
            const double emm1 = e[top - 2] / scale;
            const double sl = s[l] / scale;
            const double el = e[l] / scale;
            const double b = ((smm1 + sm) * (smm1 - sm) + emm1 * emm1) / 2.0;
            const double c = (sm * emm1) * (sm * emm1);
            double shift = 0.0;
            if (b != 0.0 || c != 0.0) {
                shift = std::sqrt(b * b + c);
                // Giving the root the sign of b stops b + shift from cancelling, so the division
                // is never by zero here.
                if (b < 0.0)
                    shift = -shift;
                shift = c / (b + shift);
            }
            double f = (sl + sm) * (sl - sm) - shift;
            double g = sl * el;
            // Each step makes two rotations: the first, on columns, goes into V and leaves an
            // entry below the diagonal; the second, on rows, goes into U and pushes that entry
            // above the superdiagonal, where the next step removes it.
            for (int k = l; k < top - 1; ++k) {
                rotate_plane(f, g, cs, sn);
                if (k != l)
                    e[k - 1] = f;
                f = cs * s[k] + sn * e[k];
                e[k] = cs * e[k] - sn * s[k];
                g = sn * s[k + 1];
                s[k + 1] = cs * s[k + 1];
                rotate_columns(V, n, k, k + 1, cs, sn);
                rotate_plane(f, g, cs, sn);
                s[k] = f;
                f = cs * e[k] + sn * s[k + 1];
                s[k + 1] = -sn * e[k] + cs * s[k + 1];
                g = sn * e[k + 1];
                e[k + 1] = cs * e[k + 1];
                if (k + 1 < m)
                    rotate_columns(U, m, k, k + 1, cs, sn);
            }
            e[top - 2] = f;
            ++sweeps;
            break;
        }
        default: {
            // Converged: make the value non-negative and move it into decreasing order.
            if (s[l] < 0.0) {
                // Negating the value together with its right vector leaves the product unchanged.
                s[l] = -s[l];
                for (int i = 0; i < n; ++i)
                    V.at(i, l) = -V.at(i, l);
            }
            // Values after l are already finished and in decreasing order, so this is one
            // insertion step. The vectors must move with their value.
            while (l + 1 < mm && s[l] < s[l + 1]) {
                std::swap(s[l], s[l + 1]);
                if (l + 1 < n)
                    swap_columns(V, n, l, l + 1);
                if (l + 1 < m)
                    swap_columns(U, m, l, l + 1);
                ++l;
            }
            sweeps = 0;
            --top;
            break;
        }
        }
    }

    // Only the diagonal, and for m < n the entry to its right, are written back. Other entries of
    // a keep what the reduction left there, so read the singular values from the diagonal alone.
    for (int i = 0; i < std::min(m, n); ++i) {
        x[i][i] = s[i];
        if (m < n)
            x[i][i + 1] = e[i];
    }
    return converged;
}

} // namespace bv::dense
