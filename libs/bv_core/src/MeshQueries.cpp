/*
 * Grows face sets across shared edges, splits a mesh into connected components, traces border
 * loops and measures triangles. Ring and component searches share one breadth-first grower, and a
 * callback decides which neighbours join. That callback and its caller work on the same label
 * array, where a non-zero entry means the face is already taken.
 */
#include "bv_core/bv_core.h"

#include "ParallelLoops.h"

#include <cstdint>
#include <unordered_set>

namespace bv {

// Expands only the last range in ranges, so the caller must push the seed range first. One seed
// with three free neighbours turns {0, 1} into {0, 1}, {1, 4}.
void get_ff_ring(int rings, const GrowFn& grow, std::vector<size_t>& faces,
                 std::vector<std::array<size_t, 2>>& ranges)
{
    // A negative count grows until a ring adds nothing.
    const uint64_t limit = static_cast<uint64_t>(static_cast<int64_t>(rings));
    size_t count = faces.size();
    for (uint64_t r = 0; r < limit; ++r) {
        // The bounds are fixed before growing, so faces appended by grow wait for the next ring.
        const std::array<size_t, 2> last = ranges.back();
        for (size_t i = last[0]; i < last[1]; ++i) {
            for (size_t k = 0; k < 3; ++k)
                grow(faces[i], k, faces);
        }
        const size_t n = faces.size();
        if (n == count)
            break;
        ranges.push_back({count, n});
        count = n;
    }
}

namespace {

// The returned function holds references, so mesh and labels must outlive it. Labelling a face as
// it is appended keeps it from entering twice.
GrowFn default_grow(const xMesh& mesh, std::vector<int>& labels)
{
    return [&mesh, &labels](size_t f, size_t k, std::vector<size_t>& out) {
        const size_t n = mesh.ff(f, k);
        if (labels[n] != 0)
            return;
        labels[n] = 1;
        out.push_back(n);
    };
}

} // namespace

void get_ff_ring(const xMesh& mesh, int rings, std::vector<size_t>& faces,
                 std::vector<std::array<size_t, 2>>& ranges)
{
    faces.reserve(mesh.num_f() / 2);
    ranges.reserve(mesh.num_f() / 4);
    ranges.push_back({0, faces.size()});
    std::vector<int> labels(mesh.num_f(), 0);
    // Unlabelled seeds would be added again as neighbours of each other.
    for (size_t f : faces)
        labels[f] = 1;
    get_ff_ring(rings, default_grow(mesh, labels), faces, ranges);
}

// A custom grow must set labels for the faces it appends, or they would seed further components.
// Faces labelled beforehand start none, and results are added to components without clearing it.
void get_ff_components(const xMesh& mesh, const GrowFn& grow, std::vector<int>& labels,
                       std::vector<std::vector<size_t>>& components)
{
    const size_t nf = mesh.num_f();
    std::vector<size_t> list;
    list.reserve(nf);
    std::vector<std::array<size_t, 2>> parts;
    std::vector<std::array<size_t, 2>> rings;
    parts.reserve(nf / 2);
    rings.reserve(nf / 2);
    for (size_t f = 0; f < nf; ++f) {
        if (mesh.is_delete_f(f) || labels[f] != 0)
            continue;
        labels[f] = 1;
        const size_t s = list.size();
        list.push_back(f);
        rings.push_back({s, s + 1});
        // The count is the largest int, so growth ends in practice when a ring adds nothing.
        get_ff_ring(2147483647, grow, list, rings);
        parts.push_back({s, list.size()});
    }
    for (const auto& p : parts)
        components.emplace_back(list.begin() + p[0], list.begin() + p[1]);
}

void get_ff_components(const xMesh& mesh, std::vector<std::vector<size_t>>& components)
{
    std::vector<int> labels(mesh.num_f(), 0);
    get_ff_components(mesh, default_grow(mesh, labels), labels, components);
}

// The vertex is stored before the border test, so a start off the border yields just v. A border
// 4, 7, 9 and back to 4 yields 4, 7, 9, without repeating 4.
void collect_hole_vs(const xMesh& mesh, size_t v, std::vector<size_t>& loop)
{
    // Stops where two loops touch or the walk leaves the border, instead of circling forever.
    std::unordered_set<size_t> seen;
    size_t w = v;
    while (seen.insert(w).second) {
        loop.push_back(w);
        if (!mesh.is_border_v(w))
            break;
        w = mesh.next_border_v(w);
    }
}

void collect_holes_vs(const xMesh& mesh, std::vector<std::vector<size_t>>& holes)
{
    holes.clear();
    holes.reserve(256);
    std::vector<int> visited(mesh.num_v(), 0);
    for (size_t v = 0; v < mesh.num_v(); ++v) {
        if (mesh.is_delete_v(v) || !mesh.is_border_v(v) || visited[v] != 0)
            continue;
        holes.emplace_back();
        std::vector<size_t>& loop = holes.back();
        loop.reserve(256);
        collect_hole_vs(mesh, v, loop);
        // Marking the whole loop keeps its other vertices from starting the same hole again.
        for (size_t w : loop)
            visited[w] = 1;
    }
}

float compute_tri_area(const Eigen::Vector3f& a, const Eigen::Vector3f& b, const Eigen::Vector3f& c)
{
    return 0.5f * (b - a).cross(c - a).norm();
}

// Collinear corners give the zero vector, not NaN, because a zero cross product is left undivided.
Eigen::Vector3f compute_tri_normal(const Eigen::Vector3f& a, const Eigen::Vector3f& b,
                                   const Eigen::Vector3f& c)
{
    return details::normalized_if_nonzero((b - a).cross(c - a));
}

float compute_f_area(const xMesh& mesh, size_t f)
{
    return compute_tri_area(mesh.point(mesh.fv(f, 0)), mesh.point(mesh.fv(f, 1)), mesh.point(mesh.fv(f, 2)));
}

Eigen::Vector3f compute_f_normal(const xMesh& mesh, size_t f)
{
    return compute_tri_normal(mesh.point(mesh.fv(f, 0)), mesh.point(mesh.fv(f, 1)), mesh.point(mesh.fv(f, 2)));
}

} // namespace bv
