#pragma once

// Large buffers ask for transparent huge pages before they are first touched: a fresh page
// then costs one fault per 2 MB instead of one per 4 KB, which dominates filling a buffer of
// hundreds of megabytes on virtual machines.

#include <cstddef>
#include <string>
#include <vector>

// Asks for huge pages over the 2 MB-aligned part of [data, data + bytes); nothing elsewhere.
void gf_hintHugePages(const void* data, size_t bytes);

// Lets the allocator's per-thread heaps grow in large steps. Called once at start-up, before any
// worker thread: without it every few allocations of a busy worker grow its heap by a few pages
// through a system call that waits on the process-wide memory lock, and parallel loops that
// allocate much run little faster on eight threads than on one.
void gf_tuneAllocator();

// Reserves room for n entries (with the hint) when the capacity is smaller.
template <class T>
void gf_reserveLarge(std::vector<T>& v, size_t n)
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
