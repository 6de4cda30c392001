// Minimum-weight triangulation of a border loop by dynamic programming over its vertices.
#include "bv_pmp/bv_pmp.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <limits>

namespace bv {
namespace {

const float REFUSED = std::numeric_limits<float>::max();

} // namespace

hole_triangulation::hole_triangulation() = default;
hole_triangulation::hole_triangulation(const hole_triangulation&) = default;
hole_triangulation::hole_triangulation(hole_triangulation&&) = default;
hole_triangulation& hole_triangulation::operator=(const hole_triangulation&) = default;
hole_triangulation& hole_triangulation::operator=(hole_triangulation&&) = default;
hole_triangulation::~hole_triangulation() = default;

void hole_triangulation::set_hole_data(const xMesh& mesh, const std::vector<size_t>& loop)
{
    loop_mesh = &mesh;
    loop_ids = loop.data();
    loop_size = loop.size();
    result_faces.clear();
    // Small holes then need no growth.
    result_faces.reserve(128);
    weights.assign(loop_size * loop_size, Weight());
    splits.assign(loop_size * loop_size, 0);
    pending.clear();
    pending.reserve(256);
}

// True when w is the far end of an edge crossed while walking the face fan of v from its
// first (border) face; the edge leaving v in that first face is not looked at.
bool hole_triangulation::joined_on_fan(size_t v, size_t w) const
{
    const xMesh& m = *loop_mesh;
    const size_t f0 = m.vf(v);
    if (!xMesh::is_valid(f0))
        return false;
    size_t e = m.vf_vid(v);
    size_t h = (e + 2) % 3;
    if (!m.is_manifold_he(f0, h) || m.ff(f0, h) == f0)
        return false;
    size_t g = m.ff(f0, h);
    e = m.ff_heid(f0, h);
    // A fan has at most as many faces as the mesh; the bound guards against broken links.
    for (size_t steps = 0; g != f0 && steps < m.num_f(); ++steps) {
        if (m.fv_next(g, e) == w)
            return true;
        h = (e + 2) % 3;
        if (!m.is_manifold_he(g, h) || m.ff(g, h) == g)
            return false;
        e = m.ff_heid(g, h);
        g = m.ff(g, h);
    }
    return false;
}

hole_triangulation::Weight hole_triangulation::compute_weight(size_t a, size_t b, size_t c)
{
    const size_t va = loop_ids[a];
    const size_t vb = loop_ids[b];
    const size_t vc = loop_ids[c];
    // A triangle on an edge the mesh already has would make that edge non-manifold.
    if (joined_on_fan(va, vb) || joined_on_fan(vb, vc) || joined_on_fan(vc, va))
        return {REFUSED, REFUSED};
    const Eigen::Vector3f& pa = loop_mesh->point(va);
    const Eigen::Vector3f n = (loop_mesh->point(vb) - pa).cross(loop_mesh->point(vc) - pa);
    return {0.f, n.squaredNorm()};
}

void hole_triangulation::triangulate_hole()
{
    const size_t n = loop_size;
    if (n < 3)
        return;
    // The refusal walk needs current adjacency and loop vertices of the mesh.
    if (!loop_mesh->has_topology() || loop_mesh->vf_heads.size() != loop_mesh->num_v() ||
        loop_mesh->ff_links.size() != loop_mesh->num_f())
        return;
    for (size_t i = 0; i < n; ++i)
        if (loop_ids[i] >= loop_mesh->num_v())
            return;
    for (size_t gap = 2; gap < n; ++gap) {
        for (size_t a = 0; a + gap < n; ++a) {
            const size_t b = a + gap;
            Weight best{REFUSED, REFUSED};
            size_t split = 0;
            for (size_t m = a + 1; m < b; ++m) {
                const Weight t = compute_weight(a, m, b);
                const Weight& left = weights[a * n + m];
                const Weight& right = weights[m * n + b];
                const float worst = std::max(t.worst, std::max(left.worst, right.worst));
                const float total = (left.total + t.total) + right.total;
                if (worst < best.worst || (worst == best.worst && total < best.total)) {
                    best = {worst, total};
                    split = m;
                }
            }
            weights[a * n + b] = best;
            splits[a * n + b] = split;
        }
    }
    // Without an admissible triangulation the splits are not all set; add nothing.
    if (weights[n - 1].worst != 0.f)
        return;
    pending.emplace_back(0, n - 1);
    for (size_t next = 0; next < pending.size(); ++next) {
        const auto [a, b] = pending[next];
        if (a + 1 >= b)
            continue;
        const size_t m = splits[a * n + b];
        pending.emplace_back(a, m);
        pending.emplace_back(m, b);
        result_faces.emplace_back(loop_ids[a], loop_ids[b], loop_ids[m]);
    }
}

const std::vector<Eigen::Matrix<size_t, 3, 1>>& hole_triangulation::optimal_faces()
{
    return result_faces;
}

} // namespace bv
