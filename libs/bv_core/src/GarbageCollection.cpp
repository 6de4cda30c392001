#include "bv_core/bv_core.h"

#include "ParallelLoops.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace bv {
namespace {

// Unsigned key with the float order: -0 sorts with +0, NaN after every number,
// so that the point order stays a strict weak ordering.
uint32_t order_key(float f)
{
    if (std::isnan(f))
        return std::numeric_limits<uint32_t>::max();
    if (f == 0.0f)
        f = 0.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return (bits & 0x80000000u) != 0 ? ~bits : (bits | 0x80000000u);
}

// One vertex in the weld sort: its lexicographic (x, y, z) key and its index.
template <class Index>
struct WeldRecord
{
    uint64_t xy;
    uint32_t z;
    Index index;

    bool operator<(const WeldRecord& o) const { return xy < o.xy || (xy == o.xy && z < o.z); }
};

// Ranks the points in lexicographic order: sorted[i] is the point of rank i and
// rank[v] the rank of vertex v. Equal points get neighbouring ranks in no defined order.
template <class Index>
void rank_points(const std::vector<Eigen::Vector3f>& points, Eigen::Vector3f* sorted, size_t* order,
                 std::vector<size_t>& rank)
{
    const size_t n = points.size();
    const auto recs = details::scratch<WeldRecord<Index>>(n);
    details::parallel_indices(n, [&](size_t v) {
        const Eigen::Vector3f& p = points[v];
        recs[v] = {(uint64_t(order_key(p.x())) << 32) | order_key(p.y()), order_key(p.z()), Index(v)};
    });
    details::parallel_sort(recs.get(), recs.get() + n, std::less<WeldRecord<Index>>());
    details::parallel_indices(n, [&](size_t i) {
        const size_t v = recs[i].index;
        sorted[i] = points[v];
        order[i] = v;
        rank[v] = i;
    });
}

bool point_equal(const Eigen::Vector3f& a, const Eigen::Vector3f& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
}

// Moves live faces from the end into the deleted slots; returns the live count.
size_t fill_face_holes(std::vector<xMesh::Face>& faces, std::vector<int32_t>& flags,
                       std::vector<size_t>& fmap)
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
        fmap[end - 1] = j;
        flags[j] = 0;
        flags[end - 1] = 1;
        --end;
        ++j;
    }
    return end;
}

} // namespace

bool xMesh::garbage_collection()
{
    std::vector<size_t> vmap;
    std::vector<size_t> fmap;
    return garbage_collection(vmap, fmap);
}

bool xMesh::garbage_collection(std::vector<size_t>& vmap, std::vector<size_t>& fmap)
{
    if (empty()) {
        clear();
        return true;
    }
    const size_t nv = num_v();
    const size_t nf = num_f();

    // Used marks, then the old vertex of every sorted position.
    const auto work = details::scratch<size_t>(nv);
    details::parallel_indices(nv, [&](size_t v) { work[v] = 0; });
    details::parallel_indices(nf, [&](size_t f) {
        if (is_delete_f(f))
            return;
        for (size_t k = 0; k < 3; ++k)
            details::mark_used(work[fv(f, k)]);
    });

    size_t anchor = 0;
    while (anchor < nf && is_delete_f(anchor))
        ++anchor;
    if (anchor == nf) {
        clear();
        return true;
    }
    // Unreferenced vertices take a referenced point so that they weld away. A NaN
    // anchor point welds with nothing, so then they are remembered and welded into
    // their sorted neighbour instead.
    const Eigen::Vector3f anchor_point = point(fv(anchor, 0));
    const bool nan_anchor = anchor_point.hasNaN();
    std::vector<uint8_t> unreferenced(nan_anchor ? nv : 0, 0);
    details::parallel_indices(nv, [&](size_t v) {
        if (work[v] == 0) {
            points[v] = anchor_point;
            if (nan_anchor)
                unreferenced[v] = 1;
        }
    });

    const auto sorted = details::scratch<Eigen::Vector3f>(nv);
    details::reserve_large(vmap, nv);
    vmap.resize(nv);
    if (nv <= std::numeric_limits<uint32_t>::max())
        rank_points<uint32_t>(points, sorted.get(), work.get(), vmap);
    else
        rank_points<size_t>(points, sorted.get(), work.get(), vmap);

    // Unique flags per sorted position, overwriting the order.
    std::atomic<bool> welded{false};
    details::parallel_indices(nv, [&](size_t i) {
        bool unique = i == 0 || !point_equal(sorted[i], sorted[i - 1]);
        if (nan_anchor && i > 0 && unreferenced[work[i]] != 0)
            unique = false;
        work[i] = unique ? 1 : 0;
        if (!unique)
            welded.store(true, std::memory_order_relaxed);
    });
    const bool weld = welded.load();

    if (weld) {
        const auto running = details::scratch<size_t>(nv);
        const size_t total = details::parallel_inclusive_sum(work.get(), running.get(), nv);
        points.resize(total);
        details::parallel_indices(nv, [&](size_t i) {
            if (work[i] != 0)
                points[running[i] - 1] = sorted[i];
            vmap[i] = is_delete_v(i) ? INVALID : running[vmap[i]] - 1;
        });
        v_flags.assign(total, 0);
    } else {
        details::parallel_indices(nv, [&](size_t v) { vmap[v] = v; });
    }

    details::reserve_large(fmap, nf);
    fmap.resize(nf);
    std::atomic<bool> removed{false};
    details::parallel_indices(nf, [&](size_t f) {
        if (!is_delete_f(f)) {
            Face& face = faces[f];
            if (weld) {
                for (size_t k = 0; k < 3; ++k)
                    face[k] = vmap[face[k]];
            }
            if (face[0] == face[1] || face[1] == face[2] || face[2] == face[0])
                f_flags[f] = 1;
        }
        if (is_delete_f(f)) {
            fmap[f] = INVALID;
            removed.store(true, std::memory_order_relaxed);
        } else {
            fmap[f] = f;
        }
    });

    if (removed.load()) {
        const size_t count = fill_face_holes(faces, f_flags, fmap);
        if (count == 0) {
            clear();
        } else {
            faces.resize(count);
            f_flags.assign(count, 0);
        }
    }

    const bool changed = weld || removed.load();
    if (changed) {
        topology_built = false;
        manifold_flag = false;
    }
    return changed;
}

} // namespace bv
