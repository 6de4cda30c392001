#include "bv_core/bv_core.h"

#include "ParallelLoops.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace bv {
namespace {

using CornerRef = xMesh::CornerRef;

// The corner list of v, in list order.
std::vector<CornerRef> corner_list(const xMesh& mesh, size_t v)
{
    std::vector<CornerRef> list;
    for (CornerRef c = mesh.vf_heads[v]; c[0] != xMesh::INVALID; c = mesh.vf_links[c[0]][c[1]])
        list.push_back(c);
    return list;
}

size_t find_corner(const std::vector<CornerRef>& list, size_t f, size_t k)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i][0] == f && list[i][1] == k)
            return i;
    }
    return xMesh::INVALID;
}

// The half-edge linked from (f, k) when the two link to each other, else INVALID.
CornerRef mutual_link(const xMesh& mesh, size_t f, size_t k)
{
    const size_t g = mesh.ff(f, k);
    const size_t j = mesh.ff_heid(f, k);
    if (g == f || mesh.ff(g, j) != f || mesh.ff_heid(g, j) != k)
        return {xMesh::INVALID, xMesh::INVALID};
    return {g, j};
}

// Labels the fan of v that contains list entry start with label c. Steps only to
// corners of v's own list, so a link between half-edges of the same direction ends the walk.
void label_fan(const xMesh& mesh, const std::vector<CornerRef>& list, size_t start, int c,
               std::vector<int>& labels)
{
    // A face holding v at two corners keeps its second corner for a fan of its own.
    auto label_face = [&](size_t f) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i][0] == f) {
                if (labels[i] == 0)
                    labels[i] = c;
                return;
            }
        }
    };
    labels[start] = c;
    const size_t h = list[start][0];

    // Each walk meets every corner of v at most once; the bound guards against faces
    // that hold v twice closing a loop that avoids the start face.
    // Across the half-edges that end at v.
    for (size_t l = h, m = list[start][1], steps = 0; steps <= list.size(); ++steps) {
        label_face(l);
        const CornerRef next = mutual_link(mesh, l, (m + 2) % 3);
        if (next[0] == xMesh::INVALID || next[0] == h || find_corner(list, next[0], next[1]) == xMesh::INVALID)
            break;
        l = next[0];
        m = next[1];
    }
    // Across the half-edges that start at v.
    for (size_t t = h, k = list[start][1], steps = 0; steps <= list.size(); ++steps) {
        label_face(t);
        const CornerRef next = mutual_link(mesh, t, k);
        if (next[0] == xMesh::INVALID || next[0] == h)
            break;
        const size_t nk = (next[1] + 1) % 3;
        if (find_corner(list, next[0], nk) == xMesh::INVALID)
            break;
        t = next[0];
        k = nk;
    }
}

} // namespace

void xMesh::analysis_non_manifolds(std::vector<int>& fans, std::vector<size_t>& parents, bool split)
{
    if (empty())
        return;
    manifold_flag = true;
    parents.clear();
    fans.assign(num_v(), 0);

    // Counted first, read only: the copies are then numbered in vertex order, whatever the threads.
    const auto label_fans = [&](size_t v, std::vector<CornerRef>& list, std::vector<int>& labels) {
        list = corner_list(*this, v);
        labels.assign(list.size(), 0);
        int count = 0;
        for (size_t j = 0; j < list.size(); ++j) {
            if (labels[j] == 0)
                label_fan(*this, list, j, ++count, labels);
        }
        return count;
    };
    std::atomic<bool> manifold{true};
    details::parallel_indices(num_v(), [&](size_t v) {
        if (is_delete_v(v) || is_isolated_v(v))
            return;
        std::vector<CornerRef> list;
        std::vector<int> labels;
        fans[v] = label_fans(v, list, labels);
        if (fans[v] > 1)
            manifold.store(false, std::memory_order_relaxed);
    });

    if (manifold.load()) {
        manifold_flag = true;
        return;
    }
    manifold_flag = false;
    if (!split)
        return;
    require_more_capacity();
    std::vector<size_t> split_vertices;
    std::vector<size_t> first_new;
    size_t added = num_v();
    for (size_t v = 0; v < num_v(); ++v) {
        if (fans[v] <= 1)
            continue;
        split_vertices.push_back(v);
        first_new.push_back(added);
        added += size_t(fans[v] - 1);
    }
    std::vector<Eigen::Vector3f> grown;
    grown.reserve(std::max(points.capacity(), added));
    grown.assign(points.begin(), points.end());
    parents.reserve(added - num_v());
    for (size_t v : split_vertices)
        for (int c = 2; c <= fans[v]; ++c) {
            grown.push_back(points[v]);
            parents.push_back(v);
        }
    // The walks read the links only, never the corners renumbered here.
    details::parallel_indices(split_vertices.size(), [&](size_t i) {
        std::vector<CornerRef> list;
        std::vector<int> labels;
        label_fans(split_vertices[i], list, labels);
        for (size_t j = 0; j < list.size(); ++j) {
            if (labels[j] >= 2)
                fv(list[j][0], list[j][1]) = first_new[i] + static_cast<size_t>(labels[j] - 2);
        }
    });
    points.swap(grown);
    v_flags.resize(points.size(), 0);
    build_topology();
    manifold_flag = true;
}

void breaking_non_manifold(xMesh& mesh, std::vector<int>& moved, float offset)
{
    std::vector<std::array<int, 3>> marks;
    mesh.check_manifold_ff(marks, true);
    const size_t old_count = mesh.num_v();
    std::vector<int> fans;
    std::vector<size_t> parents;
    mesh.analysis_non_manifolds(fans, parents, true);
    moved.resize(mesh.num_v(), 0);
    if (mesh.num_v() == old_count)
        return;

    const size_t nv = mesh.num_v();
    std::vector<Eigen::Vector3f> shift(nv, Eigen::Vector3f::Zero());
    std::vector<uint8_t> move(nv, 0);
    details::parallel_indices(nv, [&](size_t i) {
        const bool was_split = i < fans.size() && fans[i] > 1;
        if (mesh.is_delete_v(i) || mesh.is_isolated_v(i) || !(i >= old_count || was_split))
            return;
        const Eigen::Vector3f& pi = mesh.point(i);
        Eigen::Vector3f sum = Eigen::Vector3f::Zero();
        const size_t start = mesh.vf(i);
        size_t s = start;
        size_t b = mesh.vf_vid(i);
        // Bounded by the face count in case the links do not close a fan.
        for (size_t steps = 0; steps < mesh.num_f(); ++steps) {
            const Eigen::Vector3f a = details::normalized_if_nonzero(mesh.point(mesh.fv_next(s, b)) - pi);
            const Eigen::Vector3f c = details::normalized_if_nonzero(mesh.point(mesh.fv_prior(s, b)) - pi);
            sum += details::normalized_if_nonzero(a + c);
            const CornerRef next = mutual_link(mesh, s, (b + 2) % 3);
            if (next[0] == xMesh::INVALID || next[0] == start || mesh.fv(next[0], next[1]) != i)
                break;
            s = next[0];
            b = next[1];
        }
        shift[i] = offset * details::normalized_if_nonzero(sum);
        move[i] = 1;
    });
    details::parallel_indices(nv, [&](size_t i) {
        if (move[i] == 0)
            return;
        mesh.point(i) += shift[i];
        moved[i] = 1;
    });
}

} // namespace bv
