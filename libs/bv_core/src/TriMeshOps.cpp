#include "FanOrder.h"
#include "ParallelLoops.h"
#include "bv_core/bv_core.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include <Eigen/Geometry>

namespace bv {

namespace vcg_details {

// One face edge in the face-face build. Records of one geometric edge are adjacent once sorted;
// among them the face and its edge decide, so that the order is total: the group's first record
// (the reference of its fan) and the links do not depend on how the sort splits its work.
struct PEdge
{
    Vertex* v[2] = {nullptr, nullptr};
    Face* f = nullptr;
    int z = 0;
    float fan_angle = 0.f;

    bool operator<(const PEdge& o) const
    {
        if (v[0] != o.v[0])
            return v[0] < o.v[0];
        if (v[1] != o.v[1])
            return v[1] < o.v[1];
        if (f != o.f)
            return f < o.f;
        return z < o.z;
    }
    bool same_edge(const PEdge& o) const { return v[0] == o.v[0] && v[1] == o.v[1]; }
};

} // namespace vcg_details

using vcg_details::PEdge;

namespace {

// The records of [a, b): the reference a first, then the others by their angle around the
// reference face's edge. The records themselves stay in place: the group scans of neighbouring
// tasks read their vertex pairs concurrently.
std::vector<PEdge*> ordered_fan(PEdge* a, PEdge* b)
{
    const Face* rf = a->f;
    const int z = a->z;
    const details::FanFrame<float> frame(rf->P(z), rf->P((z + 1) % 3), rf->P((z + 2) % 3));
    std::vector<PEdge*> fan;
    for (PEdge* r = a; r != b; ++r)
        fan.push_back(r);
    for (PEdge* r = a + 1; r != b; ++r)
        r->fan_angle = frame.angle(r->f->P((r->z + 2) % 3));
    // Faces at one angle (copies of one facet) keep the records' order.
    std::sort(fan.begin() + 1, fan.end(), [](const PEdge* x, const PEdge* y) {
        if (x->fan_angle != y->fan_angle)
            return x->fan_angle < y->fan_angle;
        return x < y;
    });
    return fan;
}

// Links the records of one edge into a cycle starting at the reference a. same_dir, when given,
// is indexed by face address relative to base.
void link_group(PEdge* a, PEdge* b, bool order_fans, std::vector<std::array<bool, 3>>* same_dir,
                const Face* base)
{
    const size_t n = size_t(b - a);
    std::vector<PEdge*> fan;
    if (order_fans && n >= 3)
        fan = ordered_fan(a, b);
    auto at = [&](size_t j) { return fan.empty() ? a + j : fan[j]; };
    const Vertex* ref_v = a->f->V(a->z);
    for (size_t j = 0; j < n; ++j) {
        const PEdge* cur = at(j);
        const PEdge* next = at((j + 1) % n);
        cur->f->FFp(cur->z) = next->f;
        cur->f->FFi(cur->z) = int8_t(next->z);
        if (same_dir && j + 1 < n)
            (*same_dir)[size_t(next->f - base)][next->z] = next->f->V(next->z) == ref_v;
    }
}

void clear_selection(TriMesh& m)
{
    for (Face& f : m.face)
        if (!f.IsD())
            f.ClearS();
}

} // namespace

void clean_mesh_state(TriMesh& m)
{
    tri::remove_unreferenced_vertex(m);
    tri::compact_vertex_vector(m);
    tri::compact_face_vector(m);
}

namespace {

// Links the edges of the nf faces face_at(0 .. nf) in parallel; see fast_update_ff_topology.
template <class FaceAt>
void link_faces(int nf, const FaceAt& face_at, bool order_fans, std::vector<std::array<bool, 3>>* same_dir,
                const Face* base)
{
    // Zero records at both ends stop the group scans without bounds tests.
    std::vector<PEdge> edges(3 * size_t(nf) + 2);
    details::parallel_indices(size_t(nf), [&](size_t i) {
        Face* f = face_at(int(i));
        for (int z = 0; z < 3; ++z) {
            PEdge& e = edges[3 * i + size_t(z) + 1];
            Vertex* a = f->V(z);
            Vertex* b = f->V((z + 1) % 3);
            e.v[0] = std::min(a, b);
            e.v[1] = std::max(a, b);
            e.f = f;
            e.z = z;
        }
    });
    details::parallel_sort(edges.begin() + 1, edges.end() - 1, std::less<PEdge>());
    const size_t end = 3 * size_t(nf) + 1;
    details::parallel_ranges(1, end, [&](size_t a, size_t range_end) {
        // A group that starts on the left belongs to the sub-range on the left.
        while (a < range_end && edges[a].same_edge(edges[a - 1]))
            ++a;
        if (a == range_end)
            return;
        size_t stop = range_end;
        while (stop < end && edges[stop].same_edge(edges[stop - 1]))
            ++stop;
        while (a < stop) {
            size_t b = a + 1;
            while (b < stop && edges[b].same_edge(edges[a]))
                ++b;
            link_group(&edges[a], &edges[0] + b, order_fans, same_dir, base);
            a = b;
        }
    });
}

} // namespace

std::vector<std::array<bool, 3>> fast_update_ff_topology(TriMesh& m, bool order_fans)
{
    const int nf = m.fn;
    if (nf <= 0)
        return {};
    std::vector<std::array<bool, 3>> same_dir(static_cast<size_t>(nf), {true, true, true});
    Face* base = m.face.data();
    link_faces(
        nf, [base](int i) { return base + i; }, order_fans, &same_dir, base);
    return same_dir;
}

void tri::update_topology_face_face(TriMesh& m)
{
    std::vector<Face*> live;
    for (Face& f : m.face)
        if (!f.IsD())
            live.push_back(&f);
    link_faces(
        int(live.size()), [&live](int i) { return live[size_t(i)]; }, false, nullptr, m.face.data());
}

void fast_update_vf_topology(TriMesh&, bool) {}

void fix_non_manifold(TriMesh& m)
{
    fast_update_ff_topology(m, false);
    const size_t nf = size_t(m.fn);
    std::vector<Face*> doomed;
    for (size_t i = 0; i < nf; ++i) {
        Face* f = &m.face[i];
        for (int k = 0; k < 3; ++k) {
            Face* g = f->FFp(k);
            if (g != f && g->FFp(f->FFi(k)) != f) {
                doomed.push_back(f);
                break;
            }
        }
    }
    for (Face* f : doomed) {
        f->SetD();
        --m.fn;
    }
    clean_mesh_state(m);
    fast_update_ff_topology(m, false);
    tri::update_topology_vertex_face(m);
    tri::split_non_manifold_vertex(m, 0.2f);
    clean_mesh_state(m);
}

Eigen::Matrix<size_t, 3, 1> get_f_vids(const TriMesh& m, const Face* f)
{
    const Vertex* base = m.vert.data();
    return Eigen::Matrix<size_t, 3, 1>(size_t(f->V(0) - base), size_t(f->V(1) - base),
                                       size_t(f->V(2) - base));
}

void get_ff_ring(int rings, const FaceGrow& grow, std::vector<Face*>& faces,
                 std::vector<std::array<int, 2>>& ranges)
{
    for (int r = 0; r < rings; ++r) {
        const std::array<int, 2> last = ranges.back();
        const size_t n = faces.size();
        for (int j = last[0]; j < last[1]; ++j)
            for (int k = 0; k < 3; ++k)
                grow(faces[size_t(j)], k, faces);
        if (faces.size() == n)
            return;
        ranges.push_back({int(n), int(faces.size())});
    }
}

void get_ff_shuffle(TriMesh& m, const FaceGrow& grow, std::vector<Face*>& faces,
                    std::vector<std::array<int, 2>>& ranges)
{
    std::vector<std::array<int, 2>> local;
    local.reserve(size_t(std::max(m.fn, 0)));
    for (int i = 0; i < m.fn; ++i) {
        Face* f = &m.face[size_t(i)];
        if (f->IsS())
            continue;
        f->SetS();
        const int n = int(faces.size());
        faces.push_back(f);
        local.push_back({n, n + 1});
        get_ff_ring(2147483647, grow, faces, local);
        ranges.push_back({n, int(faces.size())});
    }
}

void get_ff_components(TriMesh& m, const FaceGrow& grow, std::vector<std::vector<Face*>>& components)
{
    std::vector<Face*> faces;
    std::vector<std::array<int, 2>> ranges;
    faces.reserve(size_t(std::max(m.fn, 0)));
    ranges.reserve(size_t(std::max(m.fn, 0)));
    get_ff_shuffle(m, grow, faces, ranges);
    for (const std::array<int, 2>& r : ranges)
        components.emplace_back(faces.begin() + r[0], faces.begin() + r[1]);
}

void remove_small_parts(TriMesh& m, int max_faces)
{
    clear_selection(m);
    const FaceGrow grow = [](Face* f, int k, std::vector<Face*>& faces) {
        Face* g = f->FFp(k);
        if (g->IsS())
            return;
        g->SetS();
        faces.push_back(g);
    };
    std::vector<std::vector<Face*>> components;
    get_ff_components(m, grow, components);
    for (const std::vector<Face*>& c : components) {
        if (uint64_t(c.size()) > uint64_t(int64_t(max_faces)))
            continue;
        for (Face* f : c) {
            f->SetD();
            --m.fn;
        }
    }
    clean_mesh_state(m);
    clear_selection(m);
}

void append_region_to_target(const TriMesh& src, const std::vector<const Face*>& faces, TriMesh& target)
{
    const size_t nv0 = target.vert.size();
    const size_t nf0 = target.face.size();
    const size_t nv_src = src.vert.size();
    const Vertex* src_base = src.vert.data();
    std::unique_ptr<std::atomic<unsigned char>[]> marked(new std::atomic<unsigned char>[nv_src]);
    for (size_t v = 0; v < nv_src; ++v)
        marked[v].store(0, std::memory_order_relaxed);
    details::parallel_indices(faces.size(), [&](size_t i) {
        for (int k = 0; k < 3; ++k)
            marked[size_t(faces[i]->V(k) - src_base)].store(1, std::memory_order_relaxed);
    });
    std::vector<size_t> to_target(nv_src, 0);
    std::vector<size_t> used;
    for (size_t v = 0; v < nv_src; ++v) {
        if (!marked[v].load(std::memory_order_relaxed))
            continue;
        to_target[v] = nv0 + used.size();
        used.push_back(v);
    }
    tri::add_vertices(target, used.size());
    tri::add_faces(target, faces.size());
    // Positions are copied once per used vertex, so no two workers write one target vertex.
    details::parallel_indices(used.size(),
                              [&](size_t i) { target.vert[nv0 + i].P() = src.vert[used[i]].P(); });
    details::parallel_indices(faces.size(), [&](size_t i) {
        for (int k = 0; k < 3; ++k)
            target.face[nf0 + i].V(k) = &target.vert[to_target[size_t(faces[i]->V(k) - src_base)]];
    });
}

void combine_mesh(const TriMesh& src, TriMesh& target)
{
    std::vector<const Face*> all;
    all.reserve(src.face.size());
    for (const Face& f : src.face)
        all.push_back(&f);
    append_region_to_target(src, all, target);
}

void combine_mesh(const std::vector<TriMesh>&, TriMesh&) {}

} // namespace bv
