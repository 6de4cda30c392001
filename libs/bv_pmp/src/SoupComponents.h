#pragma once

// Surfaces of a triangle soup: faces joined through the edges they share.

#include "SoupRefine.h"

#include "ParallelLoops.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace bv {
namespace detail {

// Sets that several threads may join at once. A set's root is always its least member, so what
// the sets hold at the end and the root each member names do not depend on the order of the joins.
class Concurrent_sets
{
public:
    explicit Concurrent_sets(size_t count)
    {
        details::size_unfilled(parent_, count);
        details::parallel_indices(count, [&](size_t i) { parent_[i] = i; });
    }

    size_t root(size_t i)
    {
        for (;;) {
            const size_t p = load(i);
            if (p == i)
                return i;
            // Halving: any ancestor is a valid parent, and a root's parent is only set by join.
            const size_t g = load(p);
            if (g != p)
                __atomic_store_n(&parent_[i], g, __ATOMIC_RELAXED);
            i = g;
        }
    }

    void join(size_t a, size_t b)
    {
        for (;;) {
            a = root(a);
            b = root(b);
            if (a == b)
                return;
            if (a < b)
                std::swap(a, b);
            // The greater root goes under the lesser, unless another join moved it meanwhile.
            size_t expected = a;
            if (__atomic_compare_exchange_n(&parent_[a], &expected, b, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
                return;
        }
    }

    // Every member's root, once the joins are over: the sets are taken apart for it.
    details::unfilled_vector<size_t> roots() &&
    {
        details::parallel_indices(parent_.size(), [&](size_t i) { __atomic_store_n(&parent_[i], root(i), __ATOMIC_RELAXED); });
        return std::move(parent_);
    }

private:
    size_t load(size_t i) const { return __atomic_load_n(&parent_[i], __ATOMIC_ACQUIRE); }

    details::unfilled_vector<size_t> parent_;
};

inline bool same_edge(const Edge_use& a, const Edge_use& b)
{
    return a.lo == b.lo && a.hi == b.hi;
}

// body(a, e) for the run [a, e) of uses of each edge, side by side. The runs' starts are found
// first, so that a body may reorder its own run while the others run.
template <class Body>
void for_each_edge_run(const Edge_uses& uses, const Body& body)
{
    const size_t n = uses.size();
    if (n == 0)
        return;
    const auto same_edge = [&](size_t i, size_t j) { return detail::same_edge(uses[i], uses[j]); };
    // Piece p holds the runs that start in [start[p], start[p + 1]).
    constexpr size_t piece = 512;
    const size_t pieces = (n + piece - 1) / piece;
    std::vector<size_t> start(pieces + 1, n);
    details::parallel_indices(pieces, [&](size_t p) {
        size_t a = p * piece;
        while (a > 0 && a < n && same_edge(a - 1, a))
            ++a;
        start[p] = a;
    });
    details::parallel_indices(pieces, [&](size_t p) {
        for (size_t a = start[p]; a < start[p + 1];) {
            size_t e = a + 1;
            while (e < start[p + 1] && same_edge(a, e))
                ++e;
            body(a, e);
            a = e;
        }
    });
}

// body(a, e) for the run [a, e) of uses of each edge, one after another in order. A body that
// returns bool ends the walk by returning false; the walk returns whether it reached the end.
template <class Body>
bool for_each_edge_run_in_order(const Edge_uses& uses, const Body& body)
{
    for (size_t a = 0; a < uses.size();) {
        size_t e = a + 1;
        while (e < uses.size() && same_edge(uses[a], uses[e]))
            ++e;
        if constexpr (std::is_same_v<decltype(body(a, e)), bool>) {
            if (!body(a, e))
                return false;
        } else {
            body(a, e);
        }
        a = e;
    }
    return true;
}

// The root of i's set in a forest of parents, halving the path on the way.
inline size_t find_root(std::vector<size_t>& parent, size_t i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// Joins the sets of a and b under the lesser root.
inline void unite(std::vector<size_t>& parent, size_t a, size_t b)
{
    a = find_root(parent, a);
    b = find_root(parent, b);
    if (a != b)
        parent[std::max(a, b)] = std::min(a, b);
}

// Each face's component as the least face in it, and whether the face has a border edge (one no
// other face uses). With fans an edge of any number of faces joins them; without, only an edge
// of exactly two faces does.
details::unfilled_vector<size_t> edge_components(const Soup_triangles& triangles, bool fans, std::vector<char>& border);
// The same from the sorted edge uses of face_count faces.
details::unfilled_vector<size_t> edge_components(const Edge_uses& uses, size_t face_count, bool fans, std::vector<char>& border);

} // namespace detail
} // namespace bv
