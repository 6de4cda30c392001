// Labels on parts: region cut, ray projection of the label border, the label solid and its
// boolean with the region. All of the labelling's CGAL code lives in this file but the
// corefinement, which CommonBoolean.cpp compiles once for the library (Corefine.h).
#include "bv_pmp/bv_pmp.h"

#include "Corefine.h"

#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/compute_normal.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace PMP = CGAL::Polygon_mesh_processing;

namespace bv {
namespace {

using Kernel = CGAL::Epick;
using Vector_3 = Kernel::Vector_3;
using Ray_3 = Kernel::Ray_3;
using VIndex = Surface_mesh::Vertex_index;
using FIndex = Surface_mesh::Face_index;
using HIndex = Surface_mesh::Halfedge_index;
using Primitive = CGAL::AABB_face_graph_triangle_primitive<Surface_mesh>;
using FaceTree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;

// The listed faces must exist, be live and be named once: anything else would cut a region
// that is not the one asked for.
bool valid_face_list(const TriMesh& part, const std::vector<unsigned int>& face_ids)
{
    std::vector<char> seen(part.face.size(), 0);
    for (const unsigned int f : face_ids) {
        // The range test comes first because the other two index by f. On a part with 10 live
        // faces, the list 3, 5, 3 fails at its second 3.
        if (f >= part.face.size() || part.face[f].IsD() || seen[f])
            return false;
        seen[f] = 1;
    }
    return true;
}

void weld_and_compact(TriMesh& part)
{
    tri::remove_duplicate_vertex(part, true);
    tri::compact_face_vector(part);
    tri::compact_vertex_vector(part);
}

} // namespace

// The tree's primitives refer to the faces of work_mesh, so that mesh must stay in place and
// unchanged while the tree is queried. Holding both behind a pointer lets a labeling be moved
// without disturbing them.
struct mesh_labeling::Region
{
    Surface_mesh work_mesh;
    FaceTree face_tree;
};

mesh_labeling::mesh_labeling() : region(new Region()) {}

mesh_labeling::mesh_labeling(mesh_labeling&& other) noexcept = default;

mesh_labeling& mesh_labeling::operator=(mesh_labeling&& other) noexcept = default;

mesh_labeling::~mesh_labeling()
{
    if (region)
        region->face_tree.clear();
}

void mesh_labeling::set_ori_mesh(TriMesh& part)
{
    ori_mesh = &part;
    ready = true;
}

// Takes the region out of the part, projects the label's border vertices onto it along dir and
// replaces label with a solid. The region waits in work_mesh until apply_labeling() hands it back,
// and label must stay alive as long, since font_mesh points at it.
bool mesh_labeling::cal_3d_font_mesh(Surface_mesh& label, const Vector_3& dir, float depth,
                                     const std::vector<unsigned int>& face_ids)
{
    if (!region)
        region.reset(new Region());
    if (!ori_mesh)
        return false;
    const double length = std::sqrt(dir.squared_length());
    // Checked before the region is taken, so a refused call costs the part nothing.
    if (!(length > 0.0) || !std::isfinite(length) || !valid_face_list(*ori_mesh, face_ids)) {
        ready = false;
        return false;
    }

    TriMesh& part = *ori_mesh;
    TriMesh taken;
    if (!face_ids.empty()) {
        std::vector<const Face*> faces;
        faces.reserve(face_ids.size());
        for (const unsigned int f : face_ids)
            faces.push_back(&part.face[f]);
        append_region_to_target(part, faces, taken);
        // The copy above went through pointers into part.face, so compaction has to wait until
        // after it. SetD only flags a face, hence the count kept by hand.
        for (const unsigned int f : face_ids) {
            part.face[f].SetD();
            --part.fn;
        }
        tri::remove_unreferenced_vertex(part);
        tri::compact_face_vector(part);
        tri::compact_vertex_vector(part);
    } else {
        tri::mesh_copy(taken, part);
        taken.bbox = part.bbox;
        part.Clear();
    }
    Surface_mesh& work = region->work_mesh;
    work.clear();
    region->face_tree.clear();
    if (!data_convert::save_vcgmesh_to_cgalmesh(taken, work)) {
        ready = false;
        return false;
    }
    region->face_tree.insert(faces(work).first, faces(work).second, work);
    region->face_tree.build();

    const Vector_3 d = dir / length;
    const bool raised = depth > 0.f;
    // Shift of the first sheet along the hit normals, so that the solid crosses the surface
    // instead of lying on it. Depth 2 spans -0.1 to 2 along the normal, depth -1 spans -1 to 0.1.
    const double shift = raised ? -0.1f : 0.1f;
    // process_sub_mesh() reads 0 as union and 1 as difference; a depth of zero counts as cutting.
    mode = raised ? 0 : 1;

    std::vector<HIndex> cycles;
    PMP::extract_boundary_cycles(label, std::back_inserter(cycles));
    std::vector<std::vector<VIndex>> loops(cycles.size());
    for (size_t c = 0; c < cycles.size(); ++c)
        collect_hole_vertices(label, cycles[c], loops[c]);

    std::vector<VIndex> border;
    std::vector<Point_3> hits;
    std::vector<Vector_3> normals;
    for (const std::vector<VIndex>& loop : loops) {
        for (const VIndex v : loop) {
            // border takes the vertex before its ray is shot, hits only after a success, so their
            // indices match only if no ray missed.
            border.push_back(v);
            const Point_3& p = label.point(v);
            if (region->face_tree.empty())
                continue;
            const auto hit = region->face_tree.first_intersection(Ray_3(p, p + d));
            if (!hit)
                continue;
            // A ray lying in a triangle's plane can meet it in a segment; that counts as a miss.
            const Point_3* point = boost::get<Point_3>(&hit->first);
            if (!point)
                continue;
            hits.push_back(*point);
            normals.push_back(PMP::compute_face_normal(hit->second, work));
        }
    }
    const size_t n = hits.size();
    // A label vertex off the border is refused like a missed ray: 40 border vertices and 1 inner
    // one give 40 hits against 41.
    if (n != label.num_vertices()) {
        ready = false;
        return false;
    }

    // Inverse of border, from a label vertex to its place in loop order. If border starts with 4,
    // 2, then pos[4] is 0 and pos[2] is 1.
    std::vector<size_t> pos(label.num_vertices(), 0);
    for (size_t i = 0; i < border.size(); ++i)
        pos[size_t(border[i])] = i;

    // Vertex i of the solid comes from the hit of border[i], and vertex n + i is that hit moved by
    // depth along its normal.
    Surface_mesh solid;
    const double signed_depth = depth;
    for (size_t i = 0; i < n; ++i)
        solid.add_vertex(hits[i]);
    for (size_t i = 0; i < n; ++i)
        solid.add_vertex(hits[i] + signed_depth * normals[i]);
    auto vid = [](size_t i) { return VIndex(Surface_mesh::size_type(i)); };

    for (const FIndex f : label.faces()) {
        std::vector<VIndex> bottom;
        std::vector<VIndex> top;
        for (const VIndex v : CGAL::vertices_around_face(label.halfedge(f), label)) {
            bottom.push_back(vid(pos[size_t(v)]));
            top.push_back(vid(n + pos[size_t(v)]));
        }
        // The two sheets must face opposite ways. Raised, the moved sheet keeps the label's
        // winding and the first one is reversed; when cutting, the moved sheet lies below the
        // other and is reversed instead.
        if (raised)
            std::reverse(bottom.begin(), bottom.end());
        else
            std::reverse(top.begin(), top.end());
        solid.add_face(bottom);
        solid.add_face(top);
    }

    size_t start = 0;
    for (const std::vector<VIndex>& loop : loops) {
        const size_t u = loop.size();
        for (size_t p = start; p < start + u; ++p) {
            // Next vertex, wrapping within its own loop: for a loop of 4 starting at 10, p = 13
            // gives q = 10 + 4 % 4 = 10.
            const size_t q = start + (p - start + 1) % u;
            if (raised) {
                solid.add_face(vid(q), vid(p), vid(n + q));
                solid.add_face(vid(n + q), vid(p), vid(n + p));
            } else {
                solid.add_face(vid(p), vid(q), vid(n + q));
                solid.add_face(vid(p), vid(n + q), vid(n + p));
            }
        }
        start += u;
    }
    for (size_t i = 0; i < n; ++i)
        solid.point(vid(i)) = hits[i] + shift * normals[i];

    label = solid;
    ready = true;
    font_mesh = &label;
    return true;
}

// Derives the ray direction from the label as the negated sum of its unit face normals, so a label
// facing +z gives (0, 0, -1) and large and small faces count alike. If the normals cancel out, the
// zero vector is refused by the other overload.
bool mesh_labeling::cal_3d_font_mesh(Surface_mesh& label, float depth)
{
    Vector_3 sum(0.0, 0.0, 0.0);
    for (const FIndex f : label.faces()) {
        const std::array<Point_3, 3> p = get_f_points(label, f);
        const Vector_3 normal = CGAL::cross_product(p[1] - p[0], p[2] - p[0]);
        const double length = std::sqrt(normal.squared_length());
        if (length > 0.0)
            sum = sum + normal / length;
    }
    const double length = std::sqrt(sum.squared_length());
    const Vector_3 dir = length > 0.0 ? -sum / length : sum;
    return cal_3d_font_mesh(label, dir, depth, {});
}

bool mesh_labeling::process_sub_mesh(Surface_mesh& sub)
{
    if (!font_mesh)
        return false;
    // Corefinement cuts both inputs; the caller's solid stays as it was.
    Surface_mesh solid = *font_mesh;
    Surface_mesh result;
    bool done = false;
    try {
        done = detail::corefine_boolean(sub, solid, result,
                                        mode == 0 ? detail::Boolean_op::Union : detail::Boolean_op::Difference);
    } catch (...) {
        done = false;
    }
    if (!done || result.number_of_faces() == 0)
        return false;
    result.collect_garbage();
    sub = std::move(result);
    return true;
}

// The weld runs even if the conversion failed, and it joins the cut vertices that both pieces
// carry.
void mesh_labeling::give_region_back(const Surface_mesh& sub)
{
    TriMesh back;
    if (data_convert::read_vcgmesh_from_cgalmesh(back, sub))
        combine_mesh(back, *ori_mesh);
    weld_and_compact(*ori_mesh);
}

// Past the opening check the region goes back to the part, either merged with the solid or
// unchanged. Clearing font_mesh makes a second call return false until a new solid has been made.
bool mesh_labeling::apply_labeling()
{
    if (!ready || !font_mesh || !ori_mesh || !region || font_mesh->number_of_faces() == 0)
        return false;
    // Corefinement cuts the region in place even when it fails, so the untouched copy is what
    // goes back then.
    Surface_mesh sub = region->work_mesh;
    const bool merged = process_sub_mesh(sub);
    font_mesh = nullptr;
    region->face_tree.clear();
    give_region_back(merged ? sub : region->work_mesh);
    region->work_mesh.clear();
    return merged;
}

} // namespace bv
