#pragma once

// Private parallel helpers shared by the mesh algorithms.
//
// oneTBB is not built with ThreadSanitizer, so TSan cannot see its task hand-off and
// reports its scheduler's own memory. Under TSan the same helpers fork and join plain
// threads over the same kind of sub-ranges, so the checks still cover our ownership rules.
// The loops' threads are kept by the thread that calls them (PlainCrew), as oneTBB keeps its
// workers: a thread start costs the checker far more than the loops of a small soup.

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <numeric>

#if defined(__linux__)
#  include <sys/mman.h>
#endif
#include <vector>

#if defined(__SANITIZE_THREAD__)
#  define BV_PLAIN_THREADS 1
#elif defined(__has_feature)
#  if __has_feature(thread_sanitizer)
#    define BV_PLAIN_THREADS 1
#  endif
#endif

#if defined(BV_PLAIN_THREADS)
#  include <condition_variable>
#  include <mutex>
#  include <thread>
#else
#  include <tbb/blocked_range.h>
#  include <tbb/global_control.h>
#  include <tbb/parallel_for.h>
#  include <tbb/parallel_invoke.h>
#  include <tbb/parallel_scan.h>
#  include <tbb/parallel_sort.h>
#  include <tbb/task_arena.h>
#endif

namespace bv::details {

#if defined(BV_PLAIN_THREADS)
constexpr size_t kPlainThreads = 4;
constexpr size_t kPlainChunks = 16;

// The kPlainThreads threads that run the loops of one calling thread. A worker takes its start
// under one lock and reports its end under another, each shared with the caller only, and
// always runs the same chunks, so the checker sees the ordering a fresh fork and join gives: the
// caller's work before a loop precedes every chunk, every chunk precedes the caller's work after
// the loop, and chunks of different workers stay unordered, their conflicting accesses reported.
// (With one lock for both, a worker that took its start late would take it after the caller had
// collected another worker's end, and the two workers' chunks would look ordered.)
class PlainCrew
{
public:
    using Call = void (*)(const void* context, size_t worker);

    PlainCrew() = default;
    PlainCrew(const PlainCrew&) = delete;
    PlainCrew& operator=(const PlainCrew&) = delete;

    ~PlainCrew()
    {
        for (auto& w : workers_) {
            {
                const std::lock_guard<std::mutex> lock(w->start_mutex);
                w->stop = true;
            }
            w->wake.notify_one();
            w->thread.join();
        }
    }

    // The calling thread's crew, or null while it runs a loop already (a body that started
    // another loop on the calling thread): that loop takes fresh threads.
    static PlainCrew* of_this_thread()
    {
        thread_local PlainCrew crew;
        return crew.running_ ? nullptr : &crew;
    }

    // call(context, t) on workers t = 0 .. count - 1; returns when all are done.
    void run(size_t count, Call call, const void* context)
    {
        running_ = true;
        while (workers_.size() < count)
            workers_.push_back(std::make_unique<Worker>());
        for (size_t t = 0; t < count; ++t) {
            Worker& w = *workers_[t];
            {
                const std::lock_guard<std::mutex> lock(w.start_mutex);
                w.call = call;
                w.context = context;
                w.index = t;
                w.pending = true;
            }
            w.wake.notify_one();
        }
        for (size_t t = 0; t < count; ++t) {
            Worker& w = *workers_[t];
            std::unique_lock<std::mutex> lock(w.end_mutex);
            w.done.wait(lock, [&w] { return w.finished; });
            w.finished = false;
        }
        running_ = false;
    }

private:
    struct Worker
    {
        std::mutex start_mutex;
        std::condition_variable wake;
        Call call = nullptr;
        const void* context = nullptr;
        size_t index = 0;
        bool pending = false;
        bool stop = false;
        std::mutex end_mutex;
        std::condition_variable done;
        bool finished = false;
        // Last, so that it starts once the fields above are set.
        std::thread thread{[this] { serve(); }};

        void serve()
        {
            for (;;) {
                Call job = nullptr;
                const void* job_context = nullptr;
                size_t job_index = 0;
                {
                    std::unique_lock<std::mutex> lock(start_mutex);
                    wake.wait(lock, [this] { return stop || pending; });
                    if (stop)
                        return;
                    pending = false;
                    job = call;
                    job_context = context;
                    job_index = index;
                }
                job(job_context, job_index);
                {
                    const std::lock_guard<std::mutex> lock(end_mutex);
                    finished = true;
                }
                done.notify_one();
            }
        }
    };

    std::vector<std::unique_ptr<Worker>> workers_;
    bool running_ = false;
};

// Runs body(chunk) for chunks [0, chunks) on kPlainThreads threads, round robin.
template <class Body>
void plain_fork_join(size_t chunks, const Body& body)
{
    const size_t count = std::min(chunks, kPlainThreads);
    const auto share = [&](size_t t) {
        for (size_t c = t; c < chunks; c += kPlainThreads)
            body(c);
    };
    if (PlainCrew* crew = PlainCrew::of_this_thread()) {
        using Share = decltype(share);
        crew->run(
            count, [](const void* context, size_t t) { (*static_cast<const Share*>(context))(t); }, &share);
        return;
    }
    std::vector<std::thread> threads;
    for (size_t t = 0; t < count; ++t)
        threads.emplace_back(share, t);
    for (auto& th : threads)
        th.join();
}

inline size_t chunk_begin(size_t begin, size_t end, size_t chunks, size_t c)
{
    return begin + (end - begin) * c / chunks;
}
#endif

// body(b, e) over sub-ranges of [begin, end): oneTBB, grain 1, automatic partitioner. here: one
// call over the whole range on the calling thread, for work too small to be worth a hand-out (the
// loops below take the same flag).
template <class Body>
void parallel_ranges(size_t begin, size_t end, const Body& body, bool here = false)
{
    if (begin >= end)
        return;
    if (here) {
        body(begin, end);
        return;
    }
#if defined(BV_PLAIN_THREADS)
    const size_t chunks = std::min(end - begin, kPlainChunks);
    plain_fork_join(chunks, [&](size_t c) {
        body(chunk_begin(begin, end, chunks, c), chunk_begin(begin, end, chunks, c + 1));
    });
#else
    tbb::parallel_for(
        tbb::blocked_range<size_t>(begin, end, 1),
        [&](const tbb::blocked_range<size_t>& r) { body(r.begin(), r.end()); }, tbb::auto_partitioner());
#endif
}

// body(i) for every i in [0, n).
template <class Body>
void parallel_indices(size_t n, const Body& body, bool here = false)
{
    parallel_ranges(
        0, n,
        [&](size_t b, size_t e) {
            for (size_t i = b; i != e; ++i)
                body(i);
        },
        here);
}

// How many threads the parallel helpers may use here.
inline size_t parallel_width()
{
#if defined(BV_PLAIN_THREADS)
    return kPlainThreads;
#else
    const size_t limit = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    return std::max<size_t>(1, std::min(limit, size_t(std::max(1, tbb::this_task_arena::max_concurrency()))));
#endif
}

template <class F, class G>
void parallel_pair(const F& f, const G& g)
{
#if defined(BV_PLAIN_THREADS)
    std::thread other(g);
    f();
    other.join();
#else
    tbb::parallel_invoke(f, g);
#endif
}

template <class It, class Less>
void parallel_sort(It first, It last, const Less& less)
{
#if defined(BV_PLAIN_THREADS)
    const size_t n = static_cast<size_t>(last - first);
    const size_t parts = std::min(n, kPlainThreads);
    if (parts < 2) {
        std::sort(first, last, less);
        return;
    }
    plain_fork_join(parts, [&](size_t c) {
        std::sort(first + chunk_begin(0, n, parts, c), first + chunk_begin(0, n, parts, c + 1), less);
    });
    for (size_t c = 1; c < parts; ++c)
        std::inplace_merge(first, first + chunk_begin(0, n, parts, c), first + chunk_begin(0, n, parts, c + 1), less);
#else
    tbb::parallel_sort(first, last, less);
#endif
}

// Sorts every run [first + start(r), first + start(r + 1)), r in [0, runs), on its own, the runs
// side by side: where less puts the items of a lower run first, that is one sort of the whole
// range without its first split on one thread. A long run holding more than an eighth of the
// items, which one thread would sort while the others wait, gets a parallel sort of its own after
// them. here: every run sorted on the calling thread.
template <class It, class Start, class Less>
void sort_runs_parallel(It first, size_t runs, const Start& start, const Less& less, bool here = false)
{
    constexpr size_t kLongRun = size_t(1) << 12;
    const size_t share = runs == 0 ? 0 : (start(runs) - start(0)) / 8;
    const auto is_long = [share](size_t items) { return items > kLongRun && items > share; };
    std::atomic<bool> any_long{false};
    parallel_ranges(
        0, runs,
        [&](size_t begin, size_t end) {
            for (size_t r = begin; r < end; ++r) {
                const size_t b = start(r), e = start(r + 1);
                if (is_long(e - b) && !here)
                    any_long.store(true, std::memory_order_relaxed);
                else if (e - b > 1)
                    std::sort(first + std::ptrdiff_t(b), first + std::ptrdiff_t(e), less);
            }
        },
        here);
    if (!any_long.load())
        return;
    for (size_t r = 0; r < runs; ++r) {
        const size_t b = start(r), e = start(r + 1);
        if (is_long(e - b))
            parallel_sort(first + std::ptrdiff_t(b), first + std::ptrdiff_t(e), less);
    }
}

// Inclusive prefix sum of in[0, n) into out[0, n), which may be in itself; returns the total.
inline size_t parallel_inclusive_sum(const size_t* in, size_t* out, size_t n, bool here = false)
{
    if (n == 0)
        return 0;
    if (here) {
        std::partial_sum(in, in + n, out);
        return out[n - 1];
    }
#if defined(BV_PLAIN_THREADS)
    const size_t chunks = std::min(n, kPlainChunks);
    std::vector<size_t> offsets(chunks + 1, 0);
    plain_fork_join(chunks, [&](size_t c) {
        size_t sum = 0;
        for (size_t i = chunk_begin(0, n, chunks, c); i < chunk_begin(0, n, chunks, c + 1); ++i)
            sum += in[i];
        offsets[c + 1] = sum;
    });
    for (size_t c = 0; c < chunks; ++c)
        offsets[c + 1] += offsets[c];
    plain_fork_join(chunks, [&](size_t c) {
        size_t sum = offsets[c];
        for (size_t i = chunk_begin(0, n, chunks, c); i < chunk_begin(0, n, chunks, c + 1); ++i) {
            sum += in[i];
            out[i] = sum;
        }
    });
    return offsets[chunks];
#else
    return tbb::parallel_scan(
        tbb::blocked_range<size_t>(0, n, 1), size_t(0),
        [&](const tbb::blocked_range<size_t>& r, size_t sum, bool is_final) {
            for (size_t i = r.begin(); i != r.end(); ++i) {
                sum += in[i];
                if (is_final)
                    out[i] = sum;
            }
            return sum;
        },
        [](size_t a, size_t b) { return a + b; }, tbb::auto_partitioner());
#endif
}

// Large arrays ask for transparent huge pages: their first touch then costs one fault
// per 2 MB instead of per 4 KB, which otherwise dominates the big passes.
inline void hint_huge_pages(const void* data, size_t bytes)
{
#if defined(__linux__)
    constexpr uintptr_t huge = uintptr_t(1) << 21;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// Reserves n entries (with the huge-page hint) before the vector is first filled.
template <class T>
void reserve_large(std::vector<T>& v, size_t n)
{
    if (v.capacity() < n) {
        v.reserve(n);
        hint_huge_pages(v.data(), n * sizeof(T));
    }
}

// Faults in the pages of [data, data + bytes) in parallel, 2 MB at a time, so that a
// serial fill afterwards only writes memory the kernel has already cleared.
inline void prefault_parallel(const void* data, size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr uintptr_t page = 4096;
    constexpr uintptr_t chunk = uintptr_t(1) << 21;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
    if (end <= begin + chunk)
        return;
    parallel_indices((end - begin + chunk - 1) / chunk, [&](size_t c) {
        const uintptr_t b = begin + c * chunk;
        madvise(reinterpret_cast<void*>(b), std::min<uintptr_t>(end - b, chunk), MADV_POPULATE_WRITE);
    });
#else
    (void)data;
    (void)bytes;
#endif
}

// Refills v with n zeros; a large array's pages are faulted in parallel first.
template <class T>
void assign_zeros(std::vector<T>& v, size_t n)
{
    v.clear();
    reserve_large(v, n);
    prefault_parallel(v.data(), n * sizeof(T));
    v.assign(n, T());
}

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};

template <class T>
using Scratch = std::unique_ptr<T[], FreeDeleter>;

// Scratch array left uninitialised, so that the parallel loop that fills it also takes
// its page faults. T must need no construction (plain records, Eigen fixed vectors). From
// 2 MB on it is whole huge pages, its last one too.
template <class T>
Scratch<T> scratch(size_t n)
{
    constexpr size_t align = size_t(1) << 21;
    size_t bytes = std::max<size_t>(n * sizeof(T), 1);
    if (bytes >= align)
        bytes = (bytes + align - 1) / align * align;
    void* p = bytes >= align ? std::aligned_alloc(align, bytes) : std::malloc(bytes);
    if (p == nullptr)
        throw std::bad_alloc();
    hint_huge_pages(p, bytes);
    return Scratch<T>(static_cast<T*>(p));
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
