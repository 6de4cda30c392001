#include "foundation/MemoryHints.h"

#include "foundation/TaskRunners.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#endif

void gf_hintHugePages(const void* data, size_t bytes)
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

void gf_prefaultPages(const void* data, size_t bytes, size_t least)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr uintptr_t page = 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
    const size_t threads = size_t(bvk::SynchMP::instance()->threadCount);
    if (threads < 2 || end <= begin || end - begin < least)
        return;
    const size_t chunk = std::clamp<size_t>((size_t(end - begin) / (2 * threads)) & ~size_t(page - 1), size_t(1) << 16,
                                            size_t(1) << 21);
    // A kernel without the advice leaves the pages to their first touch.
    gf_runRanges(size_t(end - begin), chunk, [begin](size_t from, size_t to) {
        madvise(reinterpret_cast<void*>(begin + from), to - from, MADV_POPULATE_WRITE);
    });
#else
    (void)data;
    (void)bytes;
    (void)least;
#endif
}

void gf_tuneAllocator()
{
#if defined(__GLIBC__)
    // 16 MB a step: a few steps a run instead of thousands, at most 16 MB unused per heap.
    mallopt(M_TOP_PAD, 16 << 20);
    // Setting the pad stops the allocator from raising its mapping threshold: every block from
    // 128 KB up would be mapped afresh and unmapped on free, its pages faulted in again on each
    // reuse. Blocks up to 4 MB (a worker's scratch) stay in the heaps; larger ones, which a load
    // frees early, still go back to the system at once.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
#endif
}
