/*
 * Appends selected faces of one mesh to another, bringing only the vertices they use. Used
 * vertices are marked, a running sum numbers them, and faces and points are then filled in
 * parallel into slots sized beforehand. Nothing is welded to the target's own vertices, and its
 * topology is marked as not built.
 */
#include "bv_core/bv_core.h"

#include "ParallelLoops.h"

#include <numeric>

namespace bv {

void append_region_to_target(const xMesh& source, const std::vector<size_t>& region, xMesh& target)
{
    // Appending a mesh to itself would read arrays while they grow.
    if (&source == &target) {
        const xMesh copy(source);
        append_region_to_target(copy, region, target);
        return;
    }
    const size_t nv = target.num_v();
    const size_t nf = target.num_f();
    const size_t n = region.size();

    std::vector<size_t> used(source.num_v(), 0);
    details::parallel_indices(n, [&](size_t i) {
        const size_t f = region[i];
        if (source.is_delete_f(f))
            return;
        for (size_t k = 0; k < 3; ++k)
            details::mark_used(used[source.fv(f, k)]);
    });
    std::vector<size_t> number(used.size());
    const size_t added = details::parallel_inclusive_sum(used.data(), number.data(), used.size());

    target.points.resize(nv + added);
    target.v_flags.resize(nv + added, 0);
    target.faces.resize(nf + n);
    target.f_flags.resize(nf + n, 0);
    target.topology_built = false;
    target.manifold_flag = false;

    details::parallel_indices(n, [&](size_t i) {
        const size_t f = region[i];
        if (source.is_delete_f(f)) {
            // A deleted face still takes its slot, so region[i] lands at nf + i without
            // compaction.
            target.f_flags[nf + i] = 1;
            return;
        }
        // Numbers start at 1, hence the - 1: marks 1, 0, 1 give numbers 1, 1, 2, and with nv = 10
        // the used vertices become 10 and 11.
        for (size_t k = 0; k < 3; ++k)
            target.fv(nf + i, k) = nv + number[source.fv(f, k)] - 1;
    });
    details::parallel_indices(source.num_v(), [&](size_t u) {
        if (used[u] != 0)
            target.points[nv + number[u] - 1] = source.points[u];
    });
}

void combine_meshes(xMesh& target, const xMesh& source)
{
    std::vector<size_t> all(source.num_f());
    std::iota(all.begin(), all.end(), size_t(0));
    append_region_to_target(source, all, target);
}

} // namespace bv
