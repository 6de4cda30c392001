// Outer hull of a self-intersecting mesh: refine, cut into pieces at non-manifold edges, grow
// from the largest piece across intersection curves on the outer side.
#include "bv_pmp/bv_pmp.h"

#include "SoupRefine.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <climits>
#include <cmath>

namespace bv {

namespace {
// Refinement and rounding rounds before the soup is taken as it is.
const int refine_rounds = 15;
// Fan neighbours closer than 3 degrees are too close to tell which lies in front.
const float fan_angle_threshold = 0.0523599f;
} // namespace

bool self_union::apply()
{
    if (mesh == nullptr)
        return true;
    subdivision_intersections();
    components_segmentation();
    expand_to_the_rest_of_life();
    clean_final_xmesh();
    return true;
}

void self_union::subdivision_intersections()
{
    detail::Soup_points points;
    detail::Soup_triangles triangles;
    points.reserve(2 * mesh->num_v());
    triangles.reserve(2 * mesh->num_f());
    if (!save_xmesh_to_triangle_soup(*mesh, points, triangles))
        return;
    detail::autorefine_soup(points, triangles, refine_rounds);
    read_xmesh_from_triangle_soup(*mesh, points, triangles);
}

void self_union::components_segmentation()
{
    components.clear();
    face_component.clear();
    region.clear();
    seed_component = 0;
    const size_t nf = mesh->num_f();
    if (nf == 0 || mesh->num_v() == 0)
        return;
    mesh->build_topology(true, same_dir, fan_angles, false);
    std::vector<std::array<int, 3>> marks;
    mesh->check_manifold_ff(marks, true);

    std::vector<int> labels(nf, 0);
    const xMesh& m = *mesh;
    get_ff_components(
        m,
        [&](size_t f, size_t k, std::vector<size_t>& out) {
            if (!m.is_manifold_he(f, k))
                return;
            const size_t g = m.ff(f, k);
            if (labels[g] != 0)
                return;
            labels[g] = 1;
            out.push_back(g);
        },
        labels, components);

    face_component.resize(nf, 0);
    for (size_t i = 0; i < components.size(); ++i)
        for (size_t f : components[i])
            face_component[f] = i;
    for (size_t i = 1; i < components.size(); ++i)
        if (components[i].size() > components[seed_component].size())
            seed_component = i;
    region.reserve(nf);
    if (!components.empty())
        region = components[seed_component];
}

void self_union::expand_to_the_rest_of_life()
{
    if (region.empty())
        return;
    const xMesh& m = *mesh;
    std::vector<int32_t> visited(m.num_f(), 0);
    for (size_t f : region)
        visited[f] = 1;
    const size_t max_steps = 3 * m.num_f();

    const auto grow = [&](size_t a, size_t k, std::vector<size_t>& out) {
        if (m.is_manifold_he(a, k))
            return;
        const size_t b = m.ff(a, k);
        const size_t kb = m.ff_heid(a, k);
        // The previous face of the fan circle is the one whose link leads back to (a, k).
        size_t c = b;
        size_t kc = kb;
        for (size_t step = 0; !(m.ff(c, kc) == a && m.ff_heid(c, kc) == k); ++step) {
            if (step > max_steps)
                return;
            const size_t next = m.ff(c, kc);
            kc = m.ff_heid(c, kc);
            c = next;
        }
        const float angle = fan_angles[a][k];
        if (std::fabs(angle - fan_angles[c][kc]) < fan_angle_threshold ||
            std::fabs(angle - fan_angles[b][kb]) < fan_angle_threshold)
            return;
        size_t candidate = xMesh::INVALID;
        if (same_dir[a][k]) {
            if (!same_dir[b][kb])
                candidate = b;
        } else if (same_dir[c][kc]) {
            candidate = c;
        }
        if (candidate == xMesh::INVALID || visited[candidate] != 0)
            return;
        for (size_t f : components[face_component[candidate]]) {
            visited[f] = 1;
            out.push_back(f);
        }
    };
    std::vector<std::array<size_t, 2>> ranges{{0, region.size()}};
    get_ff_ring(INT_MAX, grow, region, ranges);
}

void self_union::clean_final_xmesh()
{
    xMesh kept;
    append_region_to_target(*mesh, region, kept);
    std::vector<Eigen::Vector3f> points;
    std::vector<xMesh::Face> faces;
    kept.move_out(points, faces);
    mesh->move_in(points, faces);
}

} // namespace bv
