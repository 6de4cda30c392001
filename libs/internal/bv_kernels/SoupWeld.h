// Welding a triangle soup's equal corners, shared by the soup readers of the mesh libraries
// and by the xMesh garbage collection (the point order and the face slots are the same).
#pragma once

#include "ParallelLoops.h"
#include "UnfilledVector.h"

#include <Eigen/Core>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace bv::details {

// Unsigned key with the float order: -0 sorts with +0, NaN after every number,
// so that the point order stays a strict weak ordering.
inline uint32_t order_key(float f)
{
    if (std::isnan(f))
        return std::numeric_limits<uint32_t>::max();
    if (f == 0.0f)
        f = 0.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return (bits & 0x80000000u) != 0 ? ~bits : (bits | 0x80000000u);
}

// One vertex in the weld sort: the order keys of its point and its index. Equal keys
// mean equal points unless a key is the NaN key, which welds with nothing. Ties go by index:
// the order is total, so a parallel sort leaves the same records first (-0 or +0, the NaN
// points' places) on any number of threads.
template <class Index>
struct WeldRecord
{
    uint64_t xy;
    uint32_t z;
    Index index;

    bool operator<(const WeldRecord& o) const
    {
        return xy != o.xy ? xy < o.xy : z != o.z ? z < o.z : index < o.index;
    }

    bool same_point(const WeldRecord& o) const
    {
        constexpr uint32_t nan = std::numeric_limits<uint32_t>::max();
        return xy == o.xy && z == o.z && z != nan && uint32_t(xy) != nan && uint32_t(xy >> 32) != nan;
    }
};

// Soups of at most this many corners are welded on the calling thread.
constexpr size_t kSerialWeldCorners = size_t(1) << 12;

// The weld's index triples: sized without being cleared, every entry is written by the weld.
using WeldedFaces = unfilled_vector<std::array<uint32_t, 3>>;

// Moves live faces from the end into the deleted slots (flags not 0); returns the live count.
// fmap, when given, records where the moved faces went. flags is indexed like the faces.
template <class FaceList, class FlagList>
size_t fill_face_holes(FaceList& faces, FlagList& flags, std::vector<size_t>* fmap)
{
    size_t j = 0;
    size_t end = faces.size();
    for (;;) {
        while (j < end && flags[j] == 0)
            ++j;
        while (end > j && flags[end - 1] != 0)
            --end;
        if (j >= end)
            break;
        faces[j] = faces[end - 1];
        if (fmap)
            (*fmap)[end - 1] = j;
        flags[j] = 0;
        flags[end - 1] = 1;
        --end;
        ++j;
    }
    return end;
}

// Welds the exactly equal corners of a triangle soup as garbage_collection welds the soup's
// mesh: points become the distinct corners in their sorted order (the soup's order when no two
// are equal), faces the triangles' index triples in soup order, less the triangles that lose a
// corner (their slots filled from the end). corner_at(c) gives corner c % 3 of triangle c / 3
// as three floats; it is called from several threads. Beside its two outputs it needs about a
// third of the soup's size, where building the soup's mesh first needs twice that. False (both
// empty) for an empty soup or one of 2^32 corners or more.
template <class CornerAt>
bool weld_corners(size_t triangles, const CornerAt& corner_at, std::vector<Eigen::Vector3f>& points,
                  WeldedFaces& faces)
{
    points.clear();
    faces.clear();
    const size_t n = 3 * triangles;
    if (n == 0 || n > size_t(std::numeric_limits<uint32_t>::max()))
        return false;
    // A small soup (a support column's few hundred triangles, welded by the thousand on the
    // program's own workers) stays on the calling thread: each loop's hand-out would cost more
    // than the loop. The same steps run, so the outputs are the same.
    const bool serial = n <= kSerialWeldCorners;
    auto record = [&corner_at](size_t c) {
        const std::array<float, 3> p = corner_at(c);
        return WeldRecord<uint32_t>{uint64_t(order_key(p[0])) << 32 | order_key(p[1]), order_key(p[2]),
                                    uint32_t(c)};
    };
    // The corners go into bins by the top bits of their x order key (equal points share a bin,
    // and bins follow the point order), then bins into buckets of about an eighth of the corners,
    // each sorted on its own: the sort records never hold more than one bucket.
    // A soup of at most 2^16 corners fits one bucket and needs no more than two bins: the bin
    // tables of a large soup (768 KB, 2^16 bins walked) cost small soups, welded by the thousand
    // for support columns, far more than their sort.
    const size_t bin_bits = n <= (size_t(1) << 16) ? 1 : 16;
    const size_t bins = size_t(1) << bin_bits;
    auto bin_of = [&corner_at, bin_bits](size_t c) { return size_t(order_key(corner_at(c)[0]) >> (32 - bin_bits)); };
    // Two chunks a thread: each chunk's row of the table is fresh memory (256 KB of a large soup),
    // and a bin holds its corners in soup order whatever the number of chunks.
    const size_t chunks = serial ? 1 : std::min<size_t>({64, n / 65536 + 1, 2 * parallel_width()});
    auto chunk_begin = [n, chunks](size_t k) { return n * k / chunks; };
    // Each chunk zeroes and counts its own row of the table, on its own thread.
    auto counts = scratch<uint32_t>(chunks * bins);
    parallel_indices(
        chunks,
        [&](size_t k) {
            uint32_t* own = counts.get() + k * bins;
            std::fill(own, own + bins, 0u);
            for (size_t c = chunk_begin(k); c < chunk_begin(k + 1); ++c)
                ++own[bin_of(c)];
        },
        serial);
    // counts become each chunk's first slot in every bin: bin totals and the chunks' offsets in
    // them over ranges of bins in parallel, the rows walked in order; only the scan over the
    // bins' totals is serial.
    std::vector<size_t> bin_start(bins + 1, 0);
    parallel_ranges(
        0, bins,
        [&](size_t b0, size_t b1) {
            for (size_t k = 0; k < chunks; ++k) {
                const uint32_t* row = counts.get() + k * bins;
                for (size_t b = b0; b < b1; ++b)
                    bin_start[b] += row[b];
            }
        },
        serial);
    {
        size_t at = 0;
        for (size_t b = 0; b < bins; ++b) {
            const size_t count = bin_start[b];
            bin_start[b] = at;
            at += count;
        }
        bin_start[bins] = at;
    }
    parallel_ranges(
        0, bins,
        [&](size_t b0, size_t b1) {
            std::vector<size_t> next(bin_start.begin() + ptrdiff_t(b0), bin_start.begin() + ptrdiff_t(b1));
            for (size_t k = 0; k < chunks; ++k) {
                uint32_t* row = counts.get() + k * bins;
                for (size_t b = b0; b < b1; ++b) {
                    const uint32_t count = row[b];
                    row[b] = uint32_t(next[b - b0]);
                    next[b - b0] += count;
                }
            }
        },
        serial);
    // The corners by bins; then, as the buckets are done, each point's first corner by point
    // number: a point's number is never past the slot of its bucket's corner that names it, and a
    // bucket's corners are read before its points are numbered.
    const auto order = scratch<uint32_t>(n);
    parallel_indices(
        chunks,
        [&](size_t k) {
            uint32_t* next = counts.get() + k * bins;
            for (size_t c = chunk_begin(k); c < chunk_begin(k + 1); ++c)
                order[next[bin_of(c)]++] = uint32_t(c);
        },
        serial);
    // Its pages serve the sort records.
    counts.reset();

    // Not cleared: every corner's vertex is written below. The pages are faulted in parallel.
    faces.clear();
    faces.reserve(triangles);
    hint_huge_pages(faces.data(), triangles * sizeof(faces[0]));
    prefault_parallel(faces.data(), triangles * sizeof(faces[0]));
    faces.resize(triangles);
    static_assert(sizeof(std::array<uint32_t, 3>) == 3 * sizeof(uint32_t), "packed index triples");
    // Corner c's vertex lands in faces[c / 3][c % 3].
    uint32_t* vertex_of = reinterpret_cast<uint32_t*>(faces.data());
    const size_t target = std::max<size_t>(n / 8, size_t(1) << 16);
    auto recs = scratch<WeldRecord<uint32_t>>(std::min(n, target));
    std::vector<WeldRecord<uint32_t>> big; // a bin of more corners than a bucket holds
    // The first-of-a-point marks, then their running sum; filled by the loop before it is read.
    auto unique_marks = scratch<size_t>(std::min(n, target));
    Scratch<size_t> big_marks;
    size_t distinct = 0;
    size_t bin = 0;
    while (bin < bins) {
        size_t last = bin + 1;
        while (last < bins && bin_start[last + 1] - bin_start[bin] <= target)
            ++last;
        const size_t first_bin = bin, from = bin_start[bin], count = bin_start[last] - from;
        bin = last;
        if (count == 0)
            continue;
        WeldRecord<uint32_t>* r = recs.get();
        size_t* unique = unique_marks.get();
        if (count > target) {
            reserve_large(big, count);
            big.resize(count);
            r = big.data();
            big_marks = scratch<size_t>(count);
            unique = big_marks.get();
        }
        parallel_indices(count, [&](size_t i) { r[i] = record(order[from + i]); }, serial);
        // The bins follow the point order and their corners lie together: each bin is sorted alone.
        const auto run_start = [&](size_t k) { return bin_start[first_bin + k] - from; };
        sort_runs_parallel(r, last - first_bin, run_start, std::less<WeldRecord<uint32_t>>(), serial);
        parallel_indices(count, [&](size_t i) { unique[i] = i == 0 || !r[i].same_point(r[i - 1]) ? 1 : 0; }, serial);
        const size_t base = distinct;
        distinct += parallel_inclusive_sum(unique, unique, count, serial);
        parallel_indices(
            count,
            [&](size_t i) {
                const size_t id = base + unique[i] - 1;
                if (i == 0 || unique[i] != unique[i - 1])
                    order[id] = r[i].index;
                vertex_of[r[i].index] = uint32_t(id);
            },
            serial);
        if (count > target) {
            std::vector<WeldRecord<uint32_t>>().swap(big);
            big_marks.reset();
        }
    }

    // The sort's scratch goes before the points take their room.
    recs.reset();
    unique_marks.reset();

    // The points are made once their count is known: room for every corner would sit unused
    // among the caller's next lists.
    reserve_large(points, distinct);
    points.resize(distinct);
    // Nothing welded: the corners keep their soup order, as the garbage collection leaves them.
    if (distinct == n) {
        parallel_indices(
            n,
            [&](size_t c) {
                const std::array<float, 3> p = corner_at(c);
                points[c] = Eigen::Vector3f(p[0], p[1], p[2]);
                vertex_of[c] = uint32_t(c);
            },
            serial);
        return true;
    }
    parallel_indices(
        distinct,
        [&](size_t id) {
            const std::array<float, 3> p = corner_at(size_t(order[id]));
            points[id] = Eigen::Vector3f(p[0], p[1], p[2]);
        },
        serial);

    // Written whole by the loop, so that no thread clears (and faults in) it first.
    const auto dead = scratch<uint8_t>(triangles);
    std::atomic<bool> any{false};
    parallel_indices(
        triangles,
        [&](size_t f) {
            const std::array<uint32_t, 3>& t = faces[f];
            dead[f] = t[0] == t[1] || t[1] == t[2] || t[2] == t[0] ? 1 : 0;
            if (dead[f] != 0)
                any.store(true, std::memory_order_relaxed);
        },
        serial);
    if (any.load()) {
        const size_t live = fill_face_holes(faces, dead, nullptr);
        // A shrink copies the whole list on one thread: only worth it when much was lost.
        const bool shrink = live < faces.size() - faces.size() / 8;
        faces.resize(live);
        if (shrink)
            faces.shrink_to_fit();
    }
    if (faces.empty())
        points.clear();
    return true;
}

// weld_corners of nine packed floats a triangle.
inline bool weld_soup(const float* xyz, size_t triangles, std::vector<Eigen::Vector3f>& points, WeldedFaces& faces)
{
    if (xyz == nullptr) {
        points.clear();
        faces.clear();
        return false;
    }
    return weld_corners(
        triangles, [xyz](size_t c) { return std::array<float, 3>{xyz[3 * c], xyz[3 * c + 1], xyz[3 * c + 2]}; },
        points, faces);
}

// weld_corners of triangles stride bytes apart from first (not null), each nine floats in the
// host's byte order at any alignment.
inline bool weld_strided(const char* first, size_t stride, size_t triangles, std::vector<Eigen::Vector3f>& points,
                         WeldedFaces& faces)
{
    auto corner_at = [first, stride](size_t c) {
        std::array<float, 3> p;
        std::memcpy(p.data(), first + (c / 3) * stride + (c % 3) * sizeof p, sizeof p);
        return p;
    };
    return weld_corners(triangles, corner_at, points, faces);
}

} // namespace bv::details
