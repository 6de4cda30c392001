#include "foundation/MemoryHints.h"

#include "foundation/TaskRunners.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__linux__)
namespace {

// The advice over the whole units (a power of two) inside [data, data + bytes).
void adviseWholeUnits(const void* data, size_t bytes, uintptr_t unit, int advice)
{
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + unit - 1) & ~(unit - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(unit - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}

} // namespace
#endif

void gf_hintHugePages(const void* data, size_t bytes)
{
#if defined(__linux__)
    adviseWholeUnits(data, bytes, uintptr_t(1) << 21, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void gf_hintThreadHeap()
{
    // The sanitizers bring their own allocator, whose memory is not read here.
#if defined(__GLIBC__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The allocator gives a thread's arena heaps of 64 MB at addresses aligned to their size; the
    // first heap of an arena starts with its header, whose first word points at the arena's state
    // just behind it. The heap of a small block is checked to be one such before it is hinted.
    constexpr uintptr_t heapSize = uintptr_t(64) << 20;
    void* probe = std::malloc(64);
    if (probe == nullptr)
        return;
    const uintptr_t at = reinterpret_cast<uintptr_t>(probe);
    const uintptr_t base = at & ~(heapSize - 1);
    std::free(probe);
    // The program's own heap lies below the break; mincore fails on a page that is not mapped,
    // and a heap's header page is in memory.
    unsigned char resident = 0;
    if (base <= reinterpret_cast<uintptr_t>(sbrk(0)) || mincore(reinterpret_cast<void*>(base), 4096, &resident) != 0 ||
        (resident & 1) == 0)
        return;
    uintptr_t arena = 0;
    std::memcpy(&arena, reinterpret_cast<const void*>(base), sizeof arena);
    if (arena <= base || arena > base + 256)
        return;
    if (madvise(reinterpret_cast<void*>(base), heapSize, MADV_HUGEPAGE) != 0)
        return;
    // The heap's first 2 MB already has small pages. A block held for the thread's life that
    // ends past them, never written, moves the heap's free end into the hinted part.
    constexpr uintptr_t huge = uintptr_t(2) << 20;
    if (at + 4096 >= base + huge)
        return;
    struct Held {
        void* block = nullptr;
        ~Held() { std::free(block); }
    };
    thread_local Held held;
    if (held.block == nullptr)
        held.block = std::malloc(size_t(base + huge - at));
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
        gf_prefaultRange(reinterpret_cast<const void*>(begin + from), to - from);
    });
#else
    (void)data;
    (void)bytes;
    (void)least;
#endif
}

void gf_prefaultRange(const void* data, size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    adviseWholeUnits(data, bytes, 4096, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

void gf_tuneAllocator()
{
    // Until the program ends: the start-up thread's loops.
    static const LoopWorkerHeapHints hints;
#if defined(__GLIBC__)
    // The main heap grows 16 MB a step and a thread's new heap starts 16 MB read-write; past that
    // the allocator grows a thread's heap a page at a time, whatever the pad.
    mallopt(M_TOP_PAD, 16 << 20);
    // Setting the pad stops the allocator from raising its mapping threshold: every block from
    // 128 KB up would be mapped afresh and unmapped on free, its pages faulted in again on each
    // reuse. Blocks up to 32 MB, the most the allocator keeps in a heap (a worker's scratch, a
    // repair's lists made and dropped step after step), stay in the heaps: at 4 MB the repair of a
    // million-facet scan faulted its pages in 2.5 times as often. Larger ones, which a load frees
    // early, still go back to the system at once.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
#endif
}
