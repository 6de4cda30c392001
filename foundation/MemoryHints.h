#pragma once

// Large buffers ask for transparent huge pages before they are first touched: a fresh page
// then costs one fault per 2 MB instead of one per 4 KB, which dominates filling a buffer of
// hundreds of megabytes on virtual machines.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Asks for huge pages over the 2 MB-aligned part of [data, data + bytes); nothing elsewhere.
void gf_hintHugePages(const void* data, size_t bytes);

// Lets the main heap grow and each thread's new heap start in large steps, and keeps blocks up to
// 32 MB in the heaps. Called once at start-up, before any worker thread, on the thread that
// starts the first loops: it also keeps LoopWorkerHeapHints for that thread for the program's life.
void gf_tuneAllocator();

// Asks for huge pages over the calling thread's own allocator heap, when it has one of its own.
// Called first on each parallel worker: the heap then grows by 2 MB pages, one fault each, where
// the slicer's and the booleans' many small blocks would otherwise fault in every 4 KB page of it
// once, and those faults cost as much on eight threads as on one. Nothing elsewhere.
void gf_hintThreadHeap();

// While it lives, each worker of the mesh libraries' loops (oneTBB's) that joins a loop started
// on the thread that made it calls gf_hintThreadHeap before its first task there, once per
// worker. oneTBB tells only of the workers that join that thread's loops: each thread that
// starts loops needs one. Nothing under the sanitizers.
class LoopWorkerHeapHints
{
public:
    LoopWorkerHeapHints();
    ~LoopWorkerHeapHints();
    LoopWorkerHeapHints(const LoopWorkerHeapHints&) = delete;
    LoopWorkerHeapHints& operator=(const LoopWorkerHeapHints&) = delete;

private:
    struct Observer;
    std::unique_ptr<Observer> m_observer;
};

// Below this many bytes a buffer's pages are left to their first touch unless the caller asks.
constexpr size_t kPrefaultLeast = size_t(4) << 20;

// Faults in the pages of [data, data + bytes) on the threads of the core setting, at least two
// pieces a thread of 64 KB to 2 MB each, so that the one thread that fills the buffer afterwards
// does not also clear every fresh page. Buffers below least bytes are left to their first touch.
void gf_prefaultPages(const void* data, size_t bytes, size_t least = kPrefaultLeast);

// Faults in the whole pages of [data, data + bytes) on the calling thread; nothing where the
// kernel cannot.
void gf_prefaultRange(const void* data, size_t bytes);

// Reserves room for n entries (with the hint) when the capacity is smaller.
template <class T, class A>
void gf_reserveLarge(std::vector<T, A>& v, size_t n)
{
    if (v.capacity() < n) {
        v.reserve(n);
        gf_hintHugePages(v.data(), n * sizeof(T));
    }
}

inline void gf_reserveLarge(std::string& s, size_t n)
{
    if (s.capacity() < n) {
        s.reserve(n);
        gf_hintHugePages(s.data(), n);
    }
}

// gf_reserveLarge, then the new room's pages faulted in on several threads (from least bytes).
template <class T, class A>
void gf_reserveFaulted(std::vector<T, A>& v, size_t n, size_t least = kPrefaultLeast)
{
    if (v.capacity() < n) {
        gf_reserveLarge(v, n);
        gf_prefaultPages(v.data(), n * sizeof(T), least);
    }
}

inline void gf_reserveFaulted(std::string& s, size_t n, size_t least = kPrefaultLeast)
{
    if (s.capacity() < n) {
        gf_reserveLarge(s, n);
        gf_prefaultPages(s.data(), n, least);
    }
}

// Blocks from this size on are whole huge pages (see UnfilledAllocator).
constexpr size_t kHugePageBlock = size_t(2) << 20;

// An allocator whose value construction leaves the memory as it is: a list sized with it is
// filled by a parallel loop that constructs every entry, so that no thread clears it first.
// Blocks of 2 MB and more start on a 2 MB boundary and end on one, and ask for huge pages
// (gf_hintHugePages) over all of it: their first and last pages are huge ones too, where an
// unaligned block's ends would take up to 512 faults of small pages each.
// Only for plain records that need no destruction; entries must be constructed before use.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                  "plain records only");
    template <class U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <class U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n)
    {
        if (n < kHugePageBlock / sizeof(T))
            return std::allocator<T>::allocate(n);
        if (n > (SIZE_MAX - kHugePageBlock) / sizeof(T))
            throw std::bad_alloc();
        const size_t bytes = (n * sizeof(T) + kHugePageBlock - 1) / kHugePageBlock * kHugePageBlock;
        void* p = ::operator new(bytes, std::align_val_t(kHugePageBlock));
        gf_hintHugePages(p, bytes);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (n < kHugePageBlock / sizeof(T))
            std::allocator<T>::deallocate(p, n);
        else
            ::operator delete(p, std::align_val_t(kHugePageBlock));
    }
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
using UnfilledVector = std::vector<T, UnfilledAllocator<T>>;
