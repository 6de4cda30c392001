// Automatic repair driver: small parts, holes, non-manifold vertices, self-intersections and
// clustering decimation, each leaving the mesh compact for the next.
#include "bv_pmp/bv_pmp.h"

#include "ParallelLoops.h"
#include "SoupRefine.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace bv {

namespace {

using Cell = std::array<int64_t, 3>;

struct Cell_hash
{
    size_t operator()(const Cell& c) const
    {
        size_t h = 1469598103934665603ull;
        for (int64_t x : c)
            h = (h ^ size_t(x)) * 1099511628211ull;
        return h;
    }
};

void replace_with_region(xMesh& mesh, const std::vector<size_t>& region)
{
    xMesh kept;
    append_region_to_target(mesh, region, kept);
    std::vector<Eigen::Vector3f> points;
    std::vector<xMesh::Face> faces;
    kept.move_out(points, faces);
    mesh.move_in(points, faces);
}

// The mesh's faces become the soup's triangles; its points stay as they are.
void replace_faces(xMesh& mesh, const detail::Soup_triangles& triangles)
{
    std::vector<Eigen::Vector3f> points = mesh.points;
    std::vector<xMesh::Face> faces;
    faces.reserve(triangles.size());
    for (const std::array<size_t, 3>& t : triangles)
        faces.emplace_back(t[0], t[1], t[2]);
    mesh.move_in(points, faces);
}

// Equal points welded, unusable faces dropped, coincident faces merged by orientation (the two
// sides of a wall between touching solids cancel) and shells turned to bound their solids. Done
// first, so that the non-manifold step does not cut along faces that merely run the wrong way.
void prepare_faces(xMesh& mesh)
{
    mesh.garbage_collection();
    detail::Soup_points points;
    detail::Soup_triangles triangles;
    detail::live_soup(mesh, points, triangles);
    detail::merge_coincident(triangles);
    detail::orient_shells(points, triangles);
    replace_faces(mesh, triangles);
}

// Closed: every edge has an even number of faces. Sound: closed, with each edge running once
// each way (a consistently oriented 2-manifold).
bool has_even_edges(const xMesh& mesh)
{
    detail::Soup_points points;
    detail::Soup_triangles triangles;
    detail::live_soup(mesh, points, triangles);
    const std::vector<detail::Edge_use> uses = detail::sorted_edge_uses(triangles);
    for (size_t a = 0; a < uses.size();) {
        size_t e = a + 1;
        while (e < uses.size() && uses[e].lo == uses[a].lo && uses[e].hi == uses[a].hi)
            ++e;
        if ((e - a) % 2 != 0)
            return false;
        a = e;
    }
    return !triangles.empty();
}

bool is_sound_closed(const xMesh& mesh)
{
    detail::Soup_points points;
    detail::Soup_triangles triangles;
    detail::live_soup(mesh, points, triangles);
    if (triangles.size() != mesh.num_f())
        return false;
    const std::vector<detail::Edge_use> uses = detail::sorted_edge_uses(triangles);
    for (size_t a = 0; a < uses.size();) {
        size_t e = a + 1;
        while (e < uses.size() && uses[e].lo == uses[a].lo && uses[e].hi == uses[a].hi)
            ++e;
        if (e - a != 2 || uses[a].forward == uses[a + 1].forward)
            return false;
        a = e;
    }
    return !triangles.empty();
}

// Runs one step; a thrown failure (CGAL giving up, memory running out) is a failed step.
template <class Step>
bool guarded(const Step& step)
{
    try {
        return step();
    } catch (...) {
        return false;
    }
}

// Grid cells of the live corners, from the box corner less one cell.
bool cluster_cells(const TriMesh& tm, float cell, std::vector<Cell>& vertex_cell)
{
    Eigen::Vector3f lo = Eigen::Vector3f::Constant(std::numeric_limits<float>::max());
    Eigen::Vector3f hi = Eigen::Vector3f::Constant(std::numeric_limits<float>::lowest());
    for (const Vertex& v : tm.vert)
        if (!v.IsD()) {
            lo = lo.cwiseMin(v.P());
            hi = hi.cwiseMax(v.P());
        }
    if (!(lo.array() <= hi.array()).all())
        return false;
    // Cell indices must stay exact in 64 bits.
    const double span = double((hi - lo).maxCoeff()) / double(cell);
    if (!(span < 1e15))
        return false;
    const Eigen::Vector3d origin = lo.cast<double>() - Eigen::Vector3d::Constant(double(cell));
    vertex_cell.resize(tm.vert.size());
    for (size_t i = 0; i < tm.vert.size(); ++i) {
        const Eigen::Vector3d p = tm.vert[i].P().cast<double>();
        for (int a = 0; a < 3; ++a)
            vertex_cell[i][size_t(a)] = int64_t(std::floor((p[a] - origin[a]) / double(cell)));
    }
    return true;
}

} // namespace

xmesh_fix::xmesh_fix() = default;
xmesh_fix::xmesh_fix(const xmesh_fix&) = default;
xmesh_fix::xmesh_fix(xmesh_fix&& other)
    : mesh(other.mesh), soup_points(std::move(other.soup_points)), soup_triangles(std::move(other.soup_triangles))
{
    other.soup_points.clear();
    other.soup_triangles.clear();
}
xmesh_fix& xmesh_fix::operator=(const xmesh_fix&) = default;
xmesh_fix& xmesh_fix::operator=(xmesh_fix&& other)
{
    if (this == &other)
        return *this;
    mesh = other.mesh;
    soup_points = std::move(other.soup_points);
    soup_triangles = std::move(other.soup_triangles);
    other.soup_points.clear();
    other.soup_triangles.clear();
    return *this;
}
xmesh_fix::~xmesh_fix() = default;

bool xmesh_fix::auto_fix(bool remove_small_parts_on, int small_part_size, bool close_holes, int small_hole_limit,
                         bool fix_non_manifold_on, float non_manifold_offset, bool fix_self_intersections_on,
                         bool decimate, float cell_size)
{
    if (mesh == nullptr)
        return false;
    if (!(remove_small_parts_on || close_holes || fix_non_manifold_on || fix_self_intersections_on || decimate))
        return true;
    // All or nothing: a repair that fails part way gives the caller back what it gave.
    const xMesh original = *mesh;
    bool done = true;
    const auto step = [&](bool on, const auto& run) {
        if (done && on)
            done = run();
    };
    try {
        prepare_faces(*mesh);
        step(decimate, [&] { return clustering_decimation(cell_size); });
        // Solids that touch or overlap are united before the non-manifold step: split first, the
        // walls they share would come apart into fragments that the small-part step then removes.
        step(fix_self_intersections_on, [&] { return fix_self_intersections_v2(); });
        for (int pass = 0; pass < 2; ++pass) {
            step(fix_non_manifold_on, [&] { return fix_non_manifold(non_manifold_offset); });
            step(remove_small_parts_on, [&] { return remove_small_parts(small_part_size); });
            step(close_holes, [&] { return close_small_holes(small_hole_limit); });
            step(fix_self_intersections_on, [&] { return fix_self_intersections_v2(); });
            step(decimate, [&] { return clustering_decimation(cell_size); });
        }
        step(fix_non_manifold_on, [&] { return fix_non_manifold(non_manifold_offset); });
        step(remove_small_parts_on, [&] { return remove_small_parts(small_part_size); });
    } catch (...) {
        done = false;
    }
    // Nothing left, or a closed part come out open, is a failure whatever the steps said.
    if (done && original.num_f() > 0)
        done = mesh->num_f() > 0 && (!has_even_edges(original) || is_sound_closed(*mesh));
    if (!done)
        *mesh = original;
    return done;
}

bool xmesh_fix::remove_small_parts(int n)
{
    if (mesh == nullptr)
        return true;
    return guarded([&] {
        if (!mesh->has_topology())
            mesh->build_topology();
        std::vector<std::vector<size_t>> components;
        get_ff_components(*mesh, components);
        // A negative size, taken as an unsigned count, removes every part.
        const uint64_t limit = uint64_t(int64_t(n));
        std::vector<size_t> region;
        for (const std::vector<size_t>& part : components)
            if (uint64_t(part.size()) > limit)
                region.insert(region.end(), part.begin(), part.end());
        replace_with_region(*mesh, region);
        return true;
    });
}

bool xmesh_fix::close_small_holes(int)
{
    if (mesh == nullptr)
        return true;
    return guarded([&] {
        // Faces that merely run the wrong way would otherwise read as holes and be covered twice.
        detail::Soup_points soup;
        detail::Soup_triangles triangles;
        detail::live_soup(*mesh, soup, triangles);
        detail::orient_shells(soup, triangles);
        replace_faces(*mesh, triangles);
        if (mesh->num_v() == 0 || mesh->num_f() == 0)
            return true;
        // Faces the Surface_mesh refuses (non-manifold, repeated corners) stay in the mesh as they
        // are; only the faces the filling adds are taken back. Filling adds no vertex.
        Surface_mesh sm;
        for (const Eigen::Vector3f& p : mesh->points)
            sm.add_vertex(Point_3(p.x(), p.y(), p.z()));
        for (size_t f = 0; f < mesh->num_f(); ++f) {
            sm.add_face(CGAL::SM_Vertex_index(Surface_mesh::size_type(mesh->fv(f, 0))),
                        CGAL::SM_Vertex_index(Surface_mesh::size_type(mesh->fv(f, 1))),
                        CGAL::SM_Vertex_index(Surface_mesh::size_type(mesh->fv(f, 2))));
        }
        const size_t kept_faces = sm.number_of_faces();
        hole_fill filler;
        filler.set_data(sm);
        std::vector<std::vector<CGAL::SM_Vertex_index>> holes;
        filler.hole_detect(holes);
        filler.fill_holes();
        if (sm.has_garbage() || sm.number_of_vertices() != mesh->num_v() || sm.number_of_faces() == kept_faces)
            return true;

        std::vector<Eigen::Vector3f> points;
        std::vector<xMesh::Face> faces;
        mesh->move_out(points, faces);
        for (CGAL::SM_Face_index f : sm.faces()) {
            if (size_t(f) < kept_faces)
                continue;
            const std::array<CGAL::SM_Vertex_index, 3> v = get_f_vds(sm, f);
            faces.emplace_back(size_t(v[0]), size_t(v[1]), size_t(v[2]));
        }
        mesh->move_in(points, faces);
        return true;
    });
}

bool xmesh_fix::fix_non_manifold(float offset)
{
    if (mesh == nullptr || mesh->num_f() == 0)
        return true;
    return guarded([&] {
        if (!mesh->has_topology())
            mesh->build_topology();
        std::vector<int> moved;
        breaking_non_manifold(*mesh, moved, std::isfinite(offset) ? offset : 0.f);
        return true;
    });
}

bool xmesh_fix::fix_self_intersections_v2()
{
    if (mesh == nullptr)
        return true;
    // The whole mesh at once: shells that cross or touch are united, and a shell inside another
    // is judged by the winding number the outer one gives it.
    self_union whole;
    whole.set_ori_mesh(*mesh);
    return whole.apply();
}

bool xmesh_fix::fix_self_intersections()
{
    if (mesh == nullptr)
        return true;
    return guarded([&] {
        if (!save_xmesh_to_triangle_soup(*mesh, soup_points, soup_triangles))
            return true;
        resolve_self_intersections resolver;
        resolver.set_verbose(false);
        resolver.set_points_and_tris(soup_points, soup_triangles);
        const bool resolved = resolver.apply();
        resolver.get_cleaned_points_and_tris(soup_points, soup_triangles);
        // Nothing cleaned leaves the mesh as it was, and is no success.
        return resolved && read_xmesh_from_triangle_soup(*mesh, soup_points, soup_triangles);
    });
}

bool xmesh_fix::clustering_decimation(float cell)
{
    if (mesh == nullptr || !(cell > 0.f) || !std::isfinite(cell))
        return true;
    return guarded([&] {
        TriMesh tm;
        if (!save_xmesh_to_vcgmesh(*mesh, tm))
            return true;
        std::vector<Cell> vertex_cell;
        if (!cluster_cells(tm, cell, vertex_cell))
            return true;

        // Every triangle corner adds its point to its cell; a vertex counts once per corner.
        std::unordered_map<Cell, size_t, Cell_hash> cell_id;
        std::vector<Eigen::Vector3d> sums;
        std::vector<size_t> counts;
        std::vector<std::array<size_t, 3>> triangles;
        std::set<std::array<size_t, 3>> seen;
        for (const Face& f : tm.face) {
            if (f.IsD())
                continue;
            const Eigen::Matrix<size_t, 3, 1> v = get_f_vids(tm, &f);
            std::array<size_t, 3> t{};
            for (int k = 0; k < 3; ++k) {
                const auto found = cell_id.emplace(vertex_cell[v[k]], sums.size());
                if (found.second) {
                    sums.emplace_back(Eigen::Vector3d::Zero());
                    counts.push_back(0);
                }
                t[size_t(k)] = found.first->second;
                sums[t[size_t(k)]] += tm.vert[v[k]].P().cast<double>();
                ++counts[t[size_t(k)]];
            }
            if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
                continue;
            // Same three cells in the same turn are one triangle; the opposite turn is kept too.
            std::array<size_t, 3> key = t;
            std::rotate(key.begin(), std::min_element(key.begin(), key.end()), key.end());
            if (seen.insert(key).second)
                triangles.push_back(t);
        }

        tm.Clear();
        tri::add_vertices(tm, sums.size());
        tri::add_faces(tm, triangles.size());
        for (size_t c = 0; c < sums.size(); ++c)
            tm.vert[c].P() = (sums[c] / double(counts[c])).cast<float>();
        for (size_t t = 0; t < triangles.size(); ++t)
            for (int k = 0; k < 3; ++k)
                tm.face[t].V(k) = &tm.vert[triangles[t][size_t(k)]];
        if (read_xmesh_from_vcgmesh(*mesh, tm))
            mesh->garbage_collection();
        return true;
    });
}

} // namespace bv
