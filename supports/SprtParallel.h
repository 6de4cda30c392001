#pragma once

// Many small independent steps of support design shared among the parallel workers.

#include "foundation/MemoryHints.h"

#include <cstddef>
#include <functional>
#include <type_traits>
#include <vector>

namespace bvk {
class SynchMP;
}

// body(k) for every k below n, in chunks shared among the workers; body must write only what
// belongs to k. With progress, its count and total become the chunks, its progress follows them
// and a cancel stops the hand-out: false then (some bodies did not run). Without progress every
// body runs. From an item of a run shared among several threads the chunks run on that thread
// alone.
// chunk: how many bodies one hand-out takes (heavy bodies want few).
bool gf_runSprtItems(size_t n, const std::function<void(size_t)>& body, bvk::SynchMP* progress, size_t chunk = 64);
// v.resize(n) of a list of plain entries whose new pages are first faulted in on the workers,
// small lists too: the resize then clears memory already mapped instead of taking every page
// fault on this thread.
template <class T>
void gf_resizeTouched(std::vector<T>& v, size_t n)
{
    static_assert(std::is_trivially_copyable<T>::value, "plain entries only");
    gf_reserveFaulted(v, n, 0);
    v.resize(n);
}

// out := every k below n for which keep(k), in increasing order; keep runs on the workers, a
// chunk of k at a time, and must only read. Every k is asked.
void gf_selectSprtItems(std::vector<int>& out, size_t n, const std::function<bool(size_t)>& keep,
                        size_t chunk = 8192);
// The same into a list that no thread clears first: the workers write every entry.
void gf_selectSprtItems(UnfilledVector<int>& out, size_t n, const std::function<bool(size_t)>& keep,
                        size_t chunk = 8192);
