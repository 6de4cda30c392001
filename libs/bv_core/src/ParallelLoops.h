#pragma once

// Private helpers shared by the mesh algorithms.

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_scan.h>

#include <cstddef>
#include <vector>

namespace bv::details {

// Loop over [0, n) on oneTBB workers, grain 1, automatic partitioner.
template <class Body>
void parallel_indices(size_t n, const Body& body)
{
    if (n == 0)
        return;
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, n, 1),
        [&](const tbb::blocked_range<size_t>& r) {
            for (size_t i = r.begin(); i != r.end(); ++i)
                body(i);
        },
        tbb::auto_partitioner());
}

// Inclusive prefix sum of in into out (same size); returns the total.
inline size_t parallel_inclusive_sum(const std::vector<size_t>& in, std::vector<size_t>& out)
{
    out.resize(in.size());
    if (in.empty())
        return 0;
    return tbb::parallel_scan(
        tbb::blocked_range<size_t>(0, in.size(), 1), size_t(0),
        [&](const tbb::blocked_range<size_t>& r, size_t sum, bool is_final) {
            for (size_t i = r.begin(); i != r.end(); ++i) {
                sum += in[i];
                if (is_final)
                    out[i] = sum;
            }
            return sum;
        },
        [](size_t a, size_t b) { return a + b; }, tbb::auto_partitioner());
}

// Several faces may mark one vertex; the marks only ever go to 1.
inline void mark_used(size_t& mark)
{
    __atomic_store_n(&mark, size_t(1), __ATOMIC_RELAXED);
}

inline Eigen::Vector3f normalized_if_nonzero(const Eigen::Vector3f& v)
{
    const float sq = v.squaredNorm();
    return sq > 0.0f ? Eigen::Vector3f(v / std::sqrt(sq)) : v;
}

} // namespace bv::details
