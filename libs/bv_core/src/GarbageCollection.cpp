#include "bv_core/bv_core.h"

#include "ParallelLoops.h"

#include <atomic>
#include <cmath>
#include <numeric>

namespace bv {
namespace {

// Lexicographic (x, y, z). NaN coordinates sort after every number so that the
// order stays a strict weak ordering; they never count as equal for welding.
bool coord_less(float a, float b)
{
    if (a < b)
        return true;
    if (b < a)
        return false;
    return !std::isnan(a) && std::isnan(b);
}

bool point_less(const Eigen::Vector3f& a, const Eigen::Vector3f& b)
{
    for (int c = 0; c < 3; ++c) {
        if (coord_less(a[c], b[c]))
            return true;
        if (coord_less(b[c], a[c]))
            return false;
    }
    return false;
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

    // The used marks become the sorted index list and then the unique flags.
    std::vector<size_t> work(nv, 0);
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
    // Unreferenced vertices take a referenced point so that they weld away.
    const Eigen::Vector3f anchor_point = point(fv(anchor, 0));
    // A NaN anchor point welds with nothing, so then the unreferenced vertices are
    // remembered and welded into their sorted neighbour instead.
    const bool nan_anchor = anchor_point.hasNaN();
    std::vector<uint8_t> unreferenced(nan_anchor ? nv : 0, 0);
    details::parallel_indices(nv, [&](size_t v) {
        if (work[v] == 0) {
            points[v] = anchor_point;
            if (nan_anchor)
                unreferenced[v] = 1;
        }
    });

    std::iota(work.begin(), work.end(), size_t(0));
    details::parallel_sort(work.begin(), work.end(),
                           [&](size_t a, size_t b) { return point_less(points[a], points[b]); });

    std::vector<Eigen::Vector3f> sorted(nv);
    vmap.resize(nv);
    details::parallel_indices(nv, [&](size_t i) {
        sorted[i] = points[work[i]];
        vmap[work[i]] = i;
    });

    std::atomic<bool> welded{false};
    details::parallel_indices(nv, [&](size_t i) {
        bool unique = i == 0 || !point_equal(sorted[i], sorted[i - 1]);
        if (nan_anchor && i > 0 && unreferenced[work[i]] != 0)
            unique = false;
        work[i] = unique ? 1 : 0;
        if (!unique)
            welded.store(true, std::memory_order_relaxed);
    });

    if (welded.load()) {
        std::vector<size_t> running;
        const size_t total = details::parallel_inclusive_sum(work, running);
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
    const bool weld = welded.load();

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
