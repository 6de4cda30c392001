// Lists of plain records sized without being cleared, for arrays a parallel loop writes whole.
#pragma once

#include "ParallelLoops.h"
#include "bv_core/bv_core.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace bv::details {

struct Kept_block
{
    void* data;
    size_t bytes;
};

// The calling thread's kept blocks.
struct Kept_state
{
    int depth = 0;
    size_t bytes = 0;
    std::vector<Kept_block> blocks;
    // Room set aside first, so that keeping a block never allocates.
    Kept_state();
};

// One state a thread for every library, so that a list one library frees serves another's next
// list: defined once, in bv_core (a header's own would be private to each shared library).
BV_CORE_API Kept_state& kept_state();

// Blocks of whole huge pages that the calling thread freed while a Kept_blocks lives, kept for
// its next block of the same size: a repair makes and drops lists of the mesh's size step after
// step, and a block the heap hands out afresh costs its pages' first touch again, dearest on many
// threads at once. All are given back when the outermost Kept_blocks ends.
class Kept_blocks
{
public:
    Kept_blocks() { ++state().depth; }
    ~Kept_blocks()
    {
        Kept_state& s = state();
        if (--s.depth > 0)
            return;
        for (const Kept_block& b : s.blocks)
            ::operator delete(b.data, std::align_val_t(huge_page));
        s.blocks.clear();
        s.bytes = 0;
    }
    Kept_blocks(const Kept_blocks&) = delete;
    Kept_blocks& operator=(const Kept_blocks&) = delete;

    static constexpr size_t huge_page = size_t(1) << 21;
    // More would hold memory the heap could give to others.
    static constexpr size_t most_bytes = size_t(64) << 20;

    // A kept block of exactly bytes, or null.
    static void* take(size_t bytes)
    {
        Kept_state& s = state();
        for (size_t i = s.blocks.size(); i-- > 0;)
            if (s.blocks[i].bytes == bytes) {
                void* data = s.blocks[i].data;
                s.blocks.erase(s.blocks.begin() + std::ptrdiff_t(i));
                s.bytes -= bytes;
                return data;
            }
        return nullptr;
    }
    // Keeps the block if a Kept_blocks lives on this thread and there is room; false otherwise.
    static bool keep(void* data, size_t bytes) noexcept
    {
        Kept_state& s = state();
        if (s.depth == 0 || s.bytes + bytes > most_bytes || s.blocks.size() == s.blocks.capacity())
            return false;
        s.blocks.push_back(Kept_block{data, bytes});
        s.bytes += bytes;
        return true;
    }

private:
    static Kept_state& state() { return kept_state(); }
};

inline Kept_state::Kept_state()
{
    blocks.reserve(Kept_blocks::most_bytes / Kept_blocks::huge_page);
}

// An allocator whose value construction leaves the memory as it is: a list sized with it is
// written whole by a parallel loop, and no thread clears it first. Plain records only.
// Blocks of 2 MB and more are whole huge pages, from a 2 MB boundary to one: an unaligned
// block's first and last 2 MB would fault in 4 KB at a time.
template <class T>
struct unfilled_allocator : std::allocator<T>
{
    static_assert(std::is_trivially_copy_constructible<T>::value && std::is_trivially_destructible<T>::value,
                  "plain records only");
    template <class U>
    struct rebind
    {
        using other = unfilled_allocator<U>;
    };
    static constexpr size_t huge_block = size_t(1) << 21;
    unfilled_allocator() = default;
    template <class U>
    unfilled_allocator(const unfilled_allocator<U>&) noexcept
    {
    }
    T* allocate(size_t n)
    {
        if (n < huge_block / sizeof(T))
            return std::allocator<T>::allocate(n);
        if (n > (SIZE_MAX - huge_block) / sizeof(T))
            throw std::bad_alloc();
        const size_t bytes = block_bytes(n);
        if (void* kept = Kept_blocks::take(bytes))
            return static_cast<T*>(kept);
        void* p = ::operator new(bytes, std::align_val_t(huge_block));
        hint_huge_pages(p, bytes);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (n < huge_block / sizeof(T))
            std::allocator<T>::deallocate(p, n);
        else if (!Kept_blocks::keep(p, block_bytes(n)))
            ::operator delete(p, std::align_val_t(huge_block));
    }
    static size_t block_bytes(size_t n) { return (n * sizeof(T) + huge_block - 1) / huge_block * huge_block; }
    template <class U>
    void construct(U*) noexcept
    {
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

template <class T>
using unfilled_vector = std::vector<T, unfilled_allocator<T>>;

// Sizes v to n entries left as they are (the caller writes every one); a large array's pages
// are faulted in parallel first.
template <class T>
void size_unfilled(unfilled_vector<T>& v, size_t n)
{
    v.clear();
    if (v.capacity() < n) {
        v.reserve(n);
        hint_huge_pages(v.data(), n * sizeof(T));
    }
    prefault_parallel(v.data(), n * sizeof(T));
    v.resize(n);
}

// Sizes v to n entries of value, written side by side.
template <class T>
void fill_parallel(unfilled_vector<T>& v, size_t n, const T& value)
{
    size_unfilled(v, n);
    parallel_ranges(0, n, [&](size_t b, size_t e) { std::fill(v.begin() + std::ptrdiff_t(b), v.begin() + std::ptrdiff_t(e), value); });
}

// Sizes out to the n items item(i) sorted by less, a total order that puts items of a lower
// bucket(item) (below buckets) first: the items are dealt out to their buckets, placed by the
// buckets' counts, and each bucket is sorted alone. That is the order one sort of all items gives,
// whatever order the items reach their bucket in, with no pass over all of them on one thread
// (a parallel sort's first split is one).
template <class T, class Item, class Bucket, class Less>
void bucket_sort_parallel(unfilled_vector<T>& out, size_t n, const Item& item, const Bucket& bucket, size_t buckets,
                          const Less& less)
{
    size_unfilled(out, n);
    unfilled_vector<size_t> bound;
    fill_parallel(bound, buckets, size_t(0));
    parallel_indices(n, [&](size_t i) { __atomic_fetch_add(&bound[bucket(item(i))], size_t(1), __ATOMIC_RELAXED); });
    // Each bucket's end, then, as its items are placed from the end, its start.
    parallel_inclusive_sum(bound.data(), bound.data(), buckets);
    parallel_indices(n, [&](size_t i) {
        const T t = item(i);
        out[__atomic_sub_fetch(&bound[bucket(t)], size_t(1), __ATOMIC_RELAXED)] = t;
    });
    sort_runs_parallel(out.begin(), buckets, [&](size_t b) { return b < buckets ? bound[b] : n; }, less);
}

// The bucket of a value among buckets spread evenly over [low, high]: never lower for a higher
// value, rounding included, so that items ordered by a value go to buckets in that order. Values
// outside the range (and NaN) go to the first or the last bucket.
struct Spread_buckets
{
    double low = 0.0;
    double scale = 0.0;
    size_t last = 0;
    Spread_buckets(double lo, double hi, size_t buckets)
        : low(lo), scale(hi > lo ? double(buckets) / (hi - lo) : 0.0), last(buckets - 1)
    {
        if (!std::isfinite(scale))
            scale = 0.0;
    }
    size_t operator()(double x) const
    {
        const double at = (x - low) * scale;
        if (!(at > 0.0))
            return 0;
        return at < double(last) ? size_t(at) : last;
    }
};

// Sizes out to the n items item(i) sorted by less, a total order under which value(item) never
// falls: bucket_sort_parallel with about two items a bucket, spread over the values' range.
template <class T, class Item, class Value, class Less>
void spread_sort_parallel(unfilled_vector<T>& out, size_t n, const Item& item, const Value& value, const Less& less)
{
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    std::mutex range_mutex;
    parallel_ranges(0, n, [&](size_t begin, size_t end) {
        double least = std::numeric_limits<double>::infinity();
        double most = -least;
        for (size_t i = begin; i < end; ++i) {
            const double v = value(item(i));
            least = std::min(least, v);
            most = std::max(most, v);
        }
        const std::lock_guard<std::mutex> lock(range_mutex);
        low = std::min(low, least);
        high = std::max(high, most);
    });
    const Spread_buckets buckets(low, high, std::max<size_t>(1, n / 2));
    bucket_sort_parallel(out, n, item, [&](const T& t) { return buckets(value(t)); }, buckets.last + 1, less);
}

} // namespace bv::details
