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

struct Triple_hash
{
    size_t operator()(const std::array<size_t, 3>& t) const
    {
        return (t[0] * 1000003u ^ t[1]) * 1000003u ^ t[2];
    }
};

// Keeps the live faces whose corners exist, are finite and differ. With drop_repeats, a face on
// the same three vertices as an earlier one (either way round) goes too: such copies make every
// edge of the face non-manifold, and splitting there would shatter the part around them.
// CGAL's predicates are undefined on NaN and infinite coordinates, and conversions would revive
// deleted faces.
void keep_usable_faces(xMesh& mesh, bool drop_repeats)
{
    std::vector<size_t> region;
    region.reserve(mesh.num_f());
    std::unordered_set<std::array<size_t, 3>, Triple_hash> seen;
    for (size_t f = 0; f < mesh.num_f(); ++f) {
        bool usable = !mesh.is_delete_f(f);
        for (size_t k = 0; k < 3 && usable; ++k)
            usable = mesh.fv(f, k) < mesh.num_v() && mesh.point(mesh.fv(f, k)).allFinite();
        std::array<size_t, 3> key{{mesh.fv(f, 0), mesh.fv(f, 1), mesh.fv(f, 2)}};
        std::sort(key.begin(), key.end());
        usable = usable && key[0] != key[1] && key[1] != key[2];
        if (usable && drop_repeats)
            usable = seen.insert(key).second;
        if (usable)
            region.push_back(f);
    }
    if (region.size() != mesh.num_f())
        replace_with_region(mesh, region);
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

size_t find_root(std::vector<size_t>& parent, size_t i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// Separate shells that cross each other (overlapping solids of one part) are united: each
// group of crossing parts is replaced by the outer hull of the group. Shells that only touch,
// or nest without crossing (hollow parts), are left alone.
void unite_crossing_parts(std::vector<xMesh>& parts)
{
    if (parts.size() < 2)
        return;
    // Equal points of different parts become one, so that touching is not taken for crossing.
    struct Point_hash
    {
        size_t operator()(const Eigen::Vector3f& p) const
        {
            size_t h = 0;
            for (int a = 0; a < 3; ++a)
                h = h * 1000003u ^ std::hash<float>()(p[a]);
            return h;
        }
    };
    std::unordered_map<Eigen::Vector3f, size_t, Point_hash> welded;
    detail::Soup_points points;
    detail::Soup_triangles triangles;
    std::vector<size_t> owner;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::vector<size_t> index(parts[i].num_v());
        for (size_t v = 0; v < parts[i].num_v(); ++v) {
            const Eigen::Vector3f& p = parts[i].point(v);
            const auto found = welded.emplace(p, points.size());
            if (found.second)
                points.emplace_back(p.x(), p.y(), p.z());
            index[v] = found.first->second;
        }
        for (size_t f = 0; f < parts[i].num_f(); ++f) {
            triangles.push_back({index[parts[i].fv(f, 0)], index[parts[i].fv(f, 1)], index[parts[i].fv(f, 2)]});
            owner.push_back(i);
        }
    }
    std::vector<size_t> parent(parts.size());
    for (size_t i = 0; i < parent.size(); ++i)
        parent[i] = i;
    bool crossing = false;
    for (const auto& pair : detail::soup_intersecting_pairs(points, triangles)) {
        const size_t a = find_root(parent, owner[pair.first]);
        const size_t b = find_root(parent, owner[pair.second]);
        if (a == b)
            continue;
        parent[std::max(a, b)] = std::min(a, b);
        crossing = true;
    }
    if (!crossing)
        return;
    // Each group goes to the slot of its first part; the other slots are emptied.
    std::vector<char> grouped(parts.size(), 0);
    for (size_t i = 0; i < parts.size(); ++i) {
        const size_t root = find_root(parent, i);
        if (root != i) {
            combine_meshes(parts[root], parts[i]);
            parts[i].clear();
            grouped[root] = 1;
        }
    }
    details::parallel_indices(parts.size(), [&](size_t i) {
        if (grouped[i] == 0)
            return;
        self_union hull;
        hull.set_ori_mesh(parts[i]);
        hull.apply();
    });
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
        return true;
    if (remove_small_parts_on || close_holes || fix_non_manifold_on || fix_self_intersections_on || decimate)
        keep_usable_faces(*mesh, true);
    if (decimate)
        clustering_decimation(cell_size);
    for (int pass = 0; pass < 2; ++pass) {
        if (fix_non_manifold_on)
            fix_non_manifold(non_manifold_offset);
        if (remove_small_parts_on)
            remove_small_parts(small_part_size);
        if (close_holes)
            close_small_holes(small_hole_limit);
        if (fix_self_intersections_on)
            fix_self_intersections_v2();
        if (decimate)
            clustering_decimation(cell_size);
    }
    if (fix_non_manifold_on)
        fix_non_manifold(non_manifold_offset);
    if (remove_small_parts_on)
        remove_small_parts(small_part_size);
    return true;
}

bool xmesh_fix::remove_small_parts(int n)
{
    if (mesh == nullptr)
        return true;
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
}

bool xmesh_fix::close_small_holes(int)
{
    if (mesh == nullptr)
        return true;
    keep_usable_faces(*mesh, false);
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
}

bool xmesh_fix::fix_non_manifold(float offset)
{
    if (mesh == nullptr || mesh->num_f() == 0)
        return true;
    if (!mesh->has_topology())
        mesh->build_topology();
    std::vector<int> moved;
    breaking_non_manifold(*mesh, moved, std::isfinite(offset) ? offset : 0.f);
    return true;
}

bool xmesh_fix::fix_self_intersections_v2()
{
    if (mesh == nullptr)
        return true;
    if (!mesh->has_topology())
        mesh->build_topology();
    std::vector<std::vector<size_t>> components;
    get_ff_components(*mesh, components);
    std::vector<xMesh> parts(components.size());
    details::parallel_indices(components.size(), [&](size_t i) {
        append_region_to_target(*mesh, components[i], parts[i]);
        self_union hull;
        hull.set_ori_mesh(parts[i]);
        hull.apply();
    });
    unite_crossing_parts(parts);
    mesh->clear();
    for (const xMesh& part : parts)
        combine_meshes(*mesh, part);
    return true;
}

bool xmesh_fix::fix_self_intersections()
{
    if (mesh == nullptr || !save_xmesh_to_triangle_soup(*mesh, soup_points, soup_triangles))
        return true;
    resolve_self_intersections resolver;
    resolver.set_verbose(false);
    resolver.set_points_and_tris(soup_points, soup_triangles);
    resolver.apply();
    resolver.get_cleaned_points_and_tris(soup_points, soup_triangles);
    read_xmesh_from_triangle_soup(*mesh, soup_points, soup_triangles);
    return true;
}

bool xmesh_fix::clustering_decimation(float cell)
{
    if (mesh == nullptr || !(cell > 0.f) || !std::isfinite(cell))
        return true;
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
}

} // namespace bv
