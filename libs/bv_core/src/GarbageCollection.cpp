/*
 * Compacts an xMesh in place and fills maps from old to new indices. Vertices that no live face
 * uses take the position of a used one; a sort on the coordinates then brings equal points
 * together, and each run of them becomes one vertex. Faces are renumbered through the vertex map,
 * those left with a repeated corner are flagged, and flagged faces are removed last, since welding
 * is what makes some of them collapse. One scratch array serves first as used marks, then as
 * running counts.
 */
#include "bv_core/bv_core.h"

#include "ParallelLoops.h"
#include "SoupWeld.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace bv {
namespace {

using details::order_key;
using details::WeldRecord;
using details::fill_face_holes;

// Sorts the points lexicographically and welds equal neighbours, up to the new point
// array and vmap. work receives the unique flags. Returns whether anything welded.
template <class Index>
bool sort_and_weld(xMesh& mesh, size_t* work, const std::vector<uint8_t>& unreferenced,
                   std::vector<size_t>& vmap)
{
    const size_t nv = mesh.num_v();
    const auto recs = details::scratch<WeldRecord<Index>>(nv);
    details::parallel_indices(nv, [&](size_t v) {
        const Eigen::Vector3f& p = mesh.points[v];
        recs[v] = {uint64_t(order_key(p.x())) << 32 | order_key(p.y()), order_key(p.z()), Index(v)};
    });
    details::parallel_sort(recs.get(), recs.get() + nv, std::less<WeldRecord<Index>>());
    // For now vmap holds each vertex's position in the sorted order. When nothing welds these
    // positions stay behind, and the caller replaces them with the identity.
    details::parallel_indices(nv, [&](size_t i) { vmap[recs[i].index] = i; });

    std::atomic<bool> welded{false};
    details::parallel_indices(nv, [&](size_t i) {
        bool unique = i == 0 || !recs[i].same_point(recs[i - 1]);
        if (!unreferenced.empty() && i > 0 && unreferenced[recs[i].index] != 0)
            unique = false;
        work[i] = unique ? 1 : 0;
        if (!unique)
            welded.store(true, std::memory_order_relaxed);
    });
    if (!welded.load())
        return false;

    // The running count replaces the unique flags in place: i is unique where it grows.
    const size_t total = details::parallel_inclusive_sum(work, work, nv);
    std::vector<Eigen::Vector3f> points;
    details::reserve_large(points, total);
    points.resize(total);
    details::parallel_indices(nv, [&](size_t i) {
        if (i == 0 || work[i] != work[i - 1])
            points[work[i] - 1] = mesh.points[recs[i].index];
        // Here i is a vertex number, while in the lines above it is a sorted position. The old
        // delete flags are still needed, so they are reset after this loop.
        vmap[i] = mesh.is_delete_v(i) ? xMesh::INVALID : work[vmap[i]] - 1;
    });
    mesh.points.swap(points);
    mesh.v_flags.assign(total, 0);
    return true;
}

} // namespace

bool xMesh::garbage_collection()
{
    std::vector<size_t> vmap;
    std::vector<size_t> fmap;
    return garbage_collection(vmap, fmap);
}

// Returns whether the mesh changed. The two early exits, for an empty mesh and for one without
// live faces, leave both maps as they were passed in.
bool xMesh::garbage_collection(std::vector<size_t>& vmap, std::vector<size_t>& fmap)
{
    if (empty()) {
        clear();
        return true;
    }
    const size_t nv = num_v();
    const size_t nf = num_f();

    // Used marks, later the unique flags.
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

    details::reserve_large(vmap, nv);
    vmap.resize(nv);
    const bool weld = nv <= std::numeric_limits<uint32_t>::max()
                          ? sort_and_weld<uint32_t>(*this, work.get(), unreferenced, vmap)
                          : sort_and_weld<size_t>(*this, work.get(), unreferenced, vmap);
    if (!weld)
        details::parallel_indices(nv, [&](size_t v) { vmap[v] = v; });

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
            // Welding can merge corners: if 7 and 9 both map to 3, face (4, 7, 9) ends in 3, 3 and
            // is dropped. The flag is set before the test below, which then treats such a face
            // like a deleted one.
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
        const size_t count = fill_face_holes(faces, f_flags, &fmap);
        if (count == 0) {
            clear();
        } else {
            faces.resize(count);
            f_flags.assign(count, 0);
        }
    }

    const bool changed = weld || removed.load();
    // Links built earlier refer to the old vertex and face numbers, so the topology has to be
    // built again.
    if (changed) {
        topology_built = false;
        manifold_flag = false;
    }
    return changed;
}

} // namespace bv
