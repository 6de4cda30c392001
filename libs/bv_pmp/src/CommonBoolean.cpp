// Plane clipping and booleans through CGAL corefinement; kept together because both
// instantiate the corefinement machinery, which dominates compile time. The library's other
// booleans (labels) call corefine_boolean (Corefine.h) instead of instantiating it again.
#include "bv_pmp/bv_pmp.h"

#include "Corefine.h"
#include "SoupRefine.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <cmath>

namespace PMP = CGAL::Polygon_mesh_processing;

namespace bv::detail {

bool corefine_boolean(Surface_mesh& a, Surface_mesh& b, Surface_mesh& out, Boolean_op op)
{
    switch (op) {
    case Boolean_op::Union:
        return PMP::corefine_and_compute_union(a, b, out);
    case Boolean_op::Difference:
        return PMP::corefine_and_compute_difference(a, b, out);
    case Boolean_op::Intersection:
        return PMP::corefine_and_compute_intersection(a, b, out);
    }
    return false;
}

} // namespace bv::detail

namespace bv::common {
namespace {

using Plane_3 = CGAL::Epick::Plane_3;

// Keeps the part of sm on the negative side of the plane; a thrown CGAL failure empties it.
void clip_negative(Surface_mesh& sm, const Plane_3& plane)
{
    PMP::clip(sm, plane, CGAL::parameters::clip_volume(true));
    sm.collect_garbage();
}

// An empty side empties its output, so a caller never mistakes its old mesh for the result.
void read_side(const Surface_mesh& sm, xMesh& out)
{
    if (!read_xmesh_from_cgalmesh(out, sm))
        out.clear();
}

using detail::Boolean_op;

bool run_boolean(xMesh& a, const xMesh& b, Boolean_op op)
{
    // Corefinement needs clean solids: on anything else its result means nothing, and in a
    // build without CGAL's checks it may crash. The inputs are checked here instead.
    if (!detail::fit_for_corefinement(a, true) || !detail::fit_for_corefinement(b, true))
        return false;
    bool done = false;
    try {
        Surface_mesh sa;
        Surface_mesh sb;
        Surface_mesh result;
        save_xmesh_to_cgalmesh(a, sa);
        save_xmesh_to_cgalmesh(b, sb);
        // A Surface_mesh refuses faces around a vertex where two shells meet.
        if (sa.number_of_faces() != a.num_f() || sb.number_of_faces() != b.num_f() || !CGAL::is_closed(sa) ||
            !CGAL::is_closed(sb))
            return false;
        done = detail::corefine_boolean(sa, sb, result, op);
        // A failed corefinement may leave a partial result behind; a stays as it was.
        if (!done)
            return false;
        result.collect_garbage();
        xMesh out;
        if (!read_xmesh_from_cgalmesh(out, result))
            return false;
        a = std::move(out);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

bool clip(const xMesh& mesh, const float* plane, xMesh& positive_part, xMesh& negative_part)
{
    if (plane == nullptr)
        return false;
    const double a = plane[0];
    const double b = plane[1];
    const double c = plane[2];
    const double d = plane[3];
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d) ||
        (a == 0.0 && b == 0.0 && c == 0.0))
        return false;

    // CGAL's clipping needs a surface free of self-intersections and degenerate faces.
    if (!detail::fit_for_corefinement(mesh, false))
        return false;
    try {
        Surface_mesh below;
        save_xmesh_to_cgalmesh(mesh, below);
        if (below.number_of_faces() != mesh.num_f())
            return false;
        Surface_mesh above(below);
        // CGAL keeps the negative side; the flipped plane keeps the positive one.
        clip_negative(below, Plane_3(a, b, c, d));
        clip_negative(above, Plane_3(-a, -b, -c, -d));
        xMesh positive;
        xMesh negative;
        read_side(above, positive);
        read_side(below, negative);
        positive_part = std::move(positive);
        negative_part = std::move(negative);
        return true;
    } catch (...) {
        return false;
    }
}

bool mesh_union(xMesh& a, const xMesh& b)
{
    return run_boolean(a, b, Boolean_op::Union);
}

bool mesh_difference(xMesh& a, const xMesh& b)
{
    return run_boolean(a, b, Boolean_op::Difference);
}

bool mesh_intersection(xMesh& a, const xMesh& b)
{
    return run_boolean(a, b, Boolean_op::Intersection);
}

} // namespace bv::common
