// Clean-ups, copies and vertex clustering on TriMesh, and the same clustering on xMesh.
#include "bv_core/bv_core.h"

#include "ParallelLoops.h"
#include "UnfilledVector.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <type_traits>

namespace bv {
namespace tri {

void compact_every_vector(TriMesh& m)
{
    compact_vertex_vector(m);
    compact_face_vector(m);
}

Eigen::AlignedBox3f update_bounding_box(TriMesh& m)
{
    m.bbox.setEmpty();
    for (const Vertex& v : m.vert)
        if (!v.IsD())
            m.bbox.extend(v.P());
    return m.bbox;
}

void update_normal_per_face(TriMesh& m)
{
    for (Face& f : m.face)
        if (!f.IsD())
            f.N() = (f.P(1) - f.P(0)).cross(f.P(2) - f.P(0));
}

int remove_duplicate_vertex(TriMesh& m, bool remove_degenerate_faces)
{
    std::vector<Vertex*> order;
    for (Vertex& v : m.vert)
        if (!v.IsD())
            order.push_back(&v);
    // Lexicographic by position, then by address, so that each run starts with its lowest index.
    std::sort(order.begin(), order.end(), [](const Vertex* a, const Vertex* b) {
        const Eigen::Vector3f& p = a->P();
        const Eigen::Vector3f& q = b->P();
        if (p.x() != q.x())
            return p.x() < q.x();
        if (p.y() != q.y())
            return p.y() < q.y();
        if (p.z() != q.z())
            return p.z() < q.z();
        return a < b;
    });
    std::vector<Vertex*> target(m.vert.size(), nullptr);
    int merged = 0;
    for (size_t i = 0; i < order.size();) {
        size_t j = i + 1;
        while (j < order.size() && order[j]->P() == order[i]->P()) {
            target[size_t(order[j] - m.vert.data())] = order[i];
            order[j]->SetD();
            --m.vn;
            ++merged;
            ++j;
        }
        i = j;
    }
    for (Face& f : m.face) {
        if (f.IsD())
            continue;
        for (int k = 0; k < 3; ++k)
            if (f.V(k))
                if (Vertex* t = target[size_t(f.V(k) - m.vert.data())])
                    f.V(k) = t;
        if (remove_degenerate_faces && (f.V(0) == f.V(1) || f.V(1) == f.V(2) || f.V(2) == f.V(0))) {
            f.SetD();
            --m.fn;
        }
    }
    return merged;
}

void mesh_copy(TriMesh& dst, const TriMesh& src)
{
    dst.Clear();
    std::vector<size_t> remap(src.vert.size(), 0);
    size_t nv = 0, nf = 0;
    for (size_t v = 0; v < src.vert.size(); ++v)
        if (!src.vert[v].IsD())
            remap[v] = nv++;
    for (const Face& f : src.face)
        nf += f.IsD() ? 0 : 1;
    add_vertices(dst, nv);
    add_faces(dst, nf);
    for (size_t v = 0; v < src.vert.size(); ++v) {
        if (src.vert[v].IsD())
            continue;
        Vertex& out = dst.vert[remap[v]];
        const Vertex& in = src.vert[v];
        out.P() = in.P();
        out.N() = in.N();
        out.C() = in.C();
        out.Flags() = in.Flags();
    }
    size_t next = 0;
    for (const Face& f : src.face) {
        if (f.IsD())
            continue;
        Face& out = dst.face[next++];
        out.N() = f.N();
        out.Flags() = f.Flags();
        for (int k = 0; k < 3; ++k)
            out.V(k) = &dst.vert[remap[size_t(f.V(k) - src.vert.data())]];
    }
}

namespace {

using CellKey = std::array<int64_t, 3>;

// The three cells of a face, rotated to start at the smallest cell id so that a face keeps its
// orientation; sorted instead when orientation does not count.
std::array<size_t, 3> face_key(std::array<size_t, 3> c, bool keep_orientation)
{
    if (!keep_orientation) {
        std::sort(c.begin(), c.end());
        return c;
    }
    const size_t first = size_t(std::min_element(c.begin(), c.end()) - c.begin());
    return {c[first], c[(first + 1) % 3], c[(first + 2) % 3]};
}

// Groups equal keys: group[i] for every item i of keys, numbered in the order in which the groups
// first appear among the items; returns the number of groups. members lists the items of each
// group, ascending, from start[g].
using Indices = details::unfilled_vector<size_t>;

template <class Key>
size_t group_by_first_use(const details::unfilled_vector<Key>& keys, Indices& group, Indices& members,
                          Indices& start)
{
    const size_t n = keys.size();
    const auto less = [&](size_t a, size_t b) { return keys[a] < keys[b] || (!(keys[b] < keys[a]) && a < b); };
    // Items of one first coordinate share a bucket, unless there would be far more buckets than items.
    using Coordinate = std::decay_t<decltype(keys[0][0])>;
    Coordinate low = n == 0 ? Coordinate(0) : keys[0][0];
    Coordinate high = low;
    std::mutex range_mutex;
    details::parallel_ranges(0, n, [&](size_t begin, size_t end) {
        Coordinate least = keys[begin][0], most = keys[begin][0];
        for (size_t i = begin; i < end; ++i) {
            least = std::min(least, keys[i][0]);
            most = std::max(most, keys[i][0]);
        }
        const std::lock_guard<std::mutex> lock(range_mutex);
        low = std::min(low, least);
        high = std::max(high, most);
    });
    // The span of the coordinates, less one (exact for signed ones too).
    const size_t reach = size_t(high) - size_t(low);
    if (n > 1 && reach < 2 * n + 1024) {
        details::bucket_sort_parallel(members, n, [](size_t i) { return i; },
                                      [&](size_t i) { return size_t(keys[i][0]) - size_t(low); }, reach + 1, less);
    } else {
        details::size_unfilled(members, n);
        details::parallel_indices(n, [&](size_t i) { members[i] = i; });
        details::parallel_sort(members.begin(), members.end(), less);
    }
    // Sorted runs of one key, each run's items ascending: its first item is where it first appears.
    // count[i] is one more than the run of sorted item i: the run starts up to i, summed.
    Indices count;
    details::size_unfilled(count, n);
    details::parallel_indices(n, [&](size_t i) { count[i] = i == 0 || keys[members[i - 1]] < keys[members[i]] ? 1 : 0; });
    const size_t run_count = details::parallel_inclusive_sum(count.data(), count.data(), n);
    const auto starts_run = [&](size_t i) { return i == 0 || count[i] != count[i - 1]; };
    // One more than the run, at the run's first item.
    Indices run_of_first;
    details::fill_parallel(run_of_first, n, size_t(0));
    // Every run has one first item: the loops below write every entry but the last of runs and
    // every entry of order and of start but the first.
    Indices runs;
    details::size_unfilled(runs, run_count + 1);
    runs[run_count] = n;
    details::parallel_indices(n, [&](size_t i) {
        if (!starts_run(i))
            return;
        runs[count[i] - 1] = i;
        run_of_first[members[i]] = count[i];
    });
    // The runs numbered in the order of their first items.
    details::parallel_indices(n, [&](size_t i) { count[i] = run_of_first[i] != 0 ? 1 : 0; });
    details::parallel_inclusive_sum(count.data(), count.data(), n);
    Indices order;
    details::size_unfilled(order, run_count);
    details::parallel_indices(n, [&](size_t i) {
        if (run_of_first[i] != 0)
            order[run_of_first[i] - 1] = count[i] - 1;
    });
    // Members renumbered by group: the runs laid out in the groups' order, in the pages of the
    // lists done with.
    Indices sorted = std::move(run_of_first);
    details::size_unfilled(sorted, n);
    group.swap(count);
    details::size_unfilled(start, order.size() + 1);
    start[0] = 0;
    details::parallel_indices(order.size(), [&](size_t r) { start[order[r] + 1] = runs[r + 1] - runs[r]; });
    details::parallel_inclusive_sum(start.data(), start.data(), start.size());
    details::size_unfilled(group, n);
    details::parallel_indices(order.size(), [&](size_t r) {
        std::copy(members.begin() + std::ptrdiff_t(runs[r]), members.begin() + std::ptrdiff_t(runs[r + 1]),
                  sorted.begin() + std::ptrdiff_t(start[order[r]]));
        for (size_t i = runs[r]; i < runs[r + 1]; ++i)
            group[members[i]] = order[r];
    });
    members.swap(sorted);
    return order.size();
}

// The cells of a vertex clustering. Corner 3 f + k is corner k of face f; a vertex's corners
// share its cell. Cells are numbered in the order their first corner comes.
struct Cells
{
    size_t count = 0;
    // Every corner's cell.
    Indices cell_of;
    // The corners of each cell in corner order, cell c's from first_corner[c].
    Indices corners;
    Indices first_corner;
    // The faces on three cells, each kept once (by its first use), in the order of first use.
    Indices kept;
};

// Clusters the corners of face_count faces, corner i being vertex vertex_of(i) (below
// vertex_count) at point(v), over cells of side cell_size laid over box.
template <class VertexOf, class PointOf>
Cells cluster_corners(size_t vertex_count, size_t face_count, const VertexOf& vertex_of, const PointOf& point,
                      const Eigen::AlignedBox3f& box, float cell_size, bool duplicate_faces)
{
    Cells cells;
    // One spare cell around the box keeps boundary corners off the grid's edge. In double, so
    // that the box's own low corner lands inside its cell, not on the rounded edge below.
    const Eigen::Vector3d origin = box.min().cast<double>() - Eigen::Vector3d::Constant(double(cell_size));
    // The vertices are grouped, taken in the order of their first corners, and the corners follow.
    const size_t corner_count = 3 * face_count;
    // Each vertex's least corner, whatever the threads.
    Indices first_use;
    details::fill_parallel(first_use, vertex_count, ~size_t(0));
    details::parallel_indices(corner_count, [&](size_t i) {
        size_t* at = &first_use[vertex_of(i)];
        size_t seen = __atomic_load_n(at, __ATOMIC_RELAXED);
        while (i < seen && !__atomic_compare_exchange_n(at, &seen, i, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
        }
    });
    // The vertices in the order of their first corners, placed by a running count.
    Indices rank;
    details::size_unfilled(rank, corner_count);
    details::parallel_indices(corner_count, [&](size_t i) { rank[i] = first_use[vertex_of(i)] == i ? 1 : 0; });
    const size_t used = corner_count == 0 ? 0 : details::parallel_inclusive_sum(rank.data(), rank.data(), corner_count);
    Indices order;
    details::size_unfilled(order, used);
    details::parallel_indices(corner_count, [&](size_t i) {
        if (rank[i] != (i == 0 ? 0 : rank[i - 1]))
            order[rank[i] - 1] = vertex_of(i);
    });
    details::unfilled_vector<CellKey> keys;
    details::size_unfilled(keys, used);
    details::parallel_indices(used, [&](size_t r) {
        const Eigen::Vector3f& p = point(order[r]);
        // Clamped so that a tiny cell over a wide box cannot overflow the key.
        for (int c = 0; c < 3; ++c)
            keys[r][size_t(c)] =
                int64_t(std::clamp(std::floor((double(p[c]) - origin[c]) / double(cell_size)), -9e18, 9e18));
    });
    Indices vertex_cell;
    Indices grouped;
    Indices grouped_start;
    cells.count = group_by_first_use(keys, vertex_cell, grouped, grouped_start);
    keys = details::unfilled_vector<CellKey>();
    // first_use now names each used vertex's cell.
    details::parallel_indices(used, [&](size_t r) { first_use[order[r]] = vertex_cell[r]; });
    // The running count's pages, warm, hold the corners' cells.
    cells.cell_of = std::move(rank);
    Indices& cell_of = cells.cell_of;
    details::size_unfilled(cell_of, corner_count);
    details::parallel_indices(corner_count, [&](size_t i) { cell_of[i] = first_use[vertex_of(i)]; });
    details::bucket_sort_parallel(cells.corners, corner_count, [](size_t i) { return i; },
                                  [&](size_t i) { return cell_of[i]; }, cells.count, std::less<size_t>());
    // Every cell has a corner: the loop writes every entry but the last.
    details::size_unfilled(cells.first_corner, cells.count + 1);
    cells.first_corner[cells.count] = corner_count;
    details::parallel_indices(corner_count, [&](size_t i) {
        if (i == 0 || cell_of[cells.corners[i - 1]] != cell_of[cells.corners[i]])
            cells.first_corner[cell_of[cells.corners[i]]] = i;
    });
    // Faces whose corners fall in three cells, each kept once (by its first use).
    details::unfilled_vector<std::array<size_t, 3>> face_keys;
    details::size_unfilled(face_keys, face_count);
    std::vector<char> flat(face_count, 0);
    details::parallel_indices(face_count, [&](size_t f) {
        const std::array<size_t, 3> c{cell_of[3 * f], cell_of[3 * f + 1], cell_of[3 * f + 2]};
        flat[f] = c[0] == c[1] || c[1] == c[2] || c[2] == c[0];
        face_keys[f] = flat[f] ? std::array<size_t, 3>{~size_t(0), ~size_t(0), ~size_t(0)} : face_key(c, duplicate_faces);
    });
    Indices face_group;
    Indices group_faces;
    Indices group_start;
    const size_t face_groups = group_by_first_use(face_keys, face_group, group_faces, group_start);
    // The groups' first faces that are not flat, in group order, placed by a running count.
    Indices place;
    details::size_unfilled(place, face_groups);
    details::parallel_indices(face_groups, [&](size_t g) { place[g] = flat[group_faces[group_start[g]]] ? 0 : 1; });
    const size_t kept = details::parallel_inclusive_sum(place.data(), place.data(), face_groups);
    details::size_unfilled(cells.kept, kept);
    details::parallel_indices(face_groups, [&](size_t g) {
        const size_t f = group_faces[group_start[g]];
        if (!flat[f])
            cells.kept[place[g] - 1] = f;
    });
    return cells;
}

// The mean of value(corner) over each cell's corners, summed in corner order as Sum.
template <class Sum, class Value>
std::vector<Eigen::Vector3f> cell_means(const Cells& cells, const Value& value)
{
    std::vector<Eigen::Vector3f> means(cells.count);
    details::parallel_indices(cells.count, [&](size_t c) {
        Sum sum = Sum::Zero();
        for (size_t i = cells.first_corner[c]; i < cells.first_corner[c + 1]; ++i)
            sum += value(cells.corners[i]).template cast<typename Sum::Scalar>();
        const size_t count = cells.first_corner[c + 1] - cells.first_corner[c];
        means[c] = (sum / typename Sum::Scalar(count)).template cast<float>();
    });
    return means;
}

} // namespace

void clustering(TriMesh& m, const Eigen::AlignedBox3f& box, float cell_size, bool duplicate_faces)
{
    if (!(cell_size > 0.f) || !std::isfinite(cell_size) || box.isEmpty())
        return;
    std::vector<const Face*> live;
    live.reserve(m.face.size());
    for (const Face& f : m.face)
        if (!f.IsD())
            live.push_back(&f);
    const Vertex* const base = m.vert.data();
    const auto vertex_of = [&](size_t i) { return size_t(live[i / 3]->V(int(i % 3)) - base); };
    const Cells cells = cluster_corners(
        m.vert.size(), live.size(), vertex_of, [&](size_t v) -> const Eigen::Vector3f& { return m.vert[v].P(); }, box,
        cell_size, duplicate_faces);
    const std::vector<Eigen::Vector3f> positions =
        cell_means<Eigen::Vector3d>(cells, [&](size_t i) -> const Eigen::Vector3f& { return live[i / 3]->P(int(i % 3)); });
    const std::vector<Eigen::Vector3f> normals =
        cell_means<Eigen::Vector3f>(cells, [&](size_t i) -> const Eigen::Vector3f& { return live[i / 3]->N(); });
    m.Clear();
    add_vertices(m, cells.count);
    add_faces(m, cells.kept.size());
    details::parallel_indices(cells.count, [&](size_t c) {
        Vertex& v = m.vert[c];
        v.P() = positions[c];
        v.N() = normals[c];
    });
    details::parallel_indices(cells.kept.size(), [&](size_t i) {
        for (size_t k = 0; k < 3; ++k)
            m.face[i].V(int(k)) = &m.vert[cells.cell_of[3 * cells.kept[i] + k]];
    });
}

} // namespace tri

bool clustering(xMesh& mesh, const Eigen::AlignedBox3f& box, float cell_size, bool duplicate_faces)
{
    if (!(cell_size > 0.f) || !std::isfinite(cell_size) || box.isEmpty())
        return false;
    const auto vertex_of = [&](size_t i) { return mesh.fv(i / 3, i % 3); };
    const tri::Cells cells = tri::cluster_corners(
        mesh.num_v(), mesh.num_f(), vertex_of, [&](size_t v) -> const Eigen::Vector3f& { return mesh.point(v); }, box,
        cell_size, duplicate_faces);
    if (cells.kept.empty())
        return false;
    std::vector<Eigen::Vector3f> points =
        tri::cell_means<Eigen::Vector3d>(cells, [&](size_t i) -> const Eigen::Vector3f& { return mesh.point(vertex_of(i)); });
    std::vector<xMesh::Face> faces(cells.kept.size());
    details::parallel_indices(faces.size(), [&](size_t i) {
        for (size_t k = 0; k < 3; ++k)
            faces[i][Eigen::Index(k)] = cells.cell_of[3 * cells.kept[i] + k];
    });
    mesh.move_in(points, faces);
    return true;
}

} // namespace bv
