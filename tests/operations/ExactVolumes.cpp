/*
 * Turns float meshes into CGAL surface meshes over an exact kernel, combines or clips them there
 * and measures what remains, so rounding to double comes only at the end. Both volume functions
 * first pass their input through toExact, which refuses triangles that form no valid mesh or leave
 * it open. A refusal or a failed CGAL operation gives NaN, while an empty result counts as a
 * volume of 0.
 */
#include "ExactVolumes.h"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>

#include <cmath>
#include <limits>

namespace {

using Kernel = CGAL::Epeck;
using ExactMesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

bool toExact(const bvk::Mesh3D& mesh, ExactMesh& out)
{
    std::vector<Kernel::Point_3> points;
    for (const bvk::Mesh3D::Vertex& v : mesh.vertices)
        points.emplace_back(v.position.x, v.position.y, v.position.z);
    std::vector<std::vector<size_t>> faces;
    for (const bvk::Mesh3D::Face& f : mesh.faces)
        faces.push_back({f.corners[0], f.corners[1], f.corners[2]});
    // The conversion below has this check as its precondition.
    if (!PMP::is_polygon_soup_a_polygon_mesh(faces))
        return false;
    PMP::polygon_soup_to_polygon_mesh(points, faces, out);
    return CGAL::is_closed(out);
}

} // namespace

double exactBooleanVolume(const bvk::Mesh3D& a, const bvk::Mesh3D& b, int op)
{
    ExactMesh ea, eb, out;
    if (!toExact(a, ea) || !toExact(b, eb))
        return std::numeric_limits<double>::quiet_NaN();
    // Corefinement also changes its two inputs, here the local copies, so a and b stay as they
    // were.
    const bool done = op == 0   ? PMP::corefine_and_compute_union(ea, eb, out)
                      : op == 1 ? PMP::corefine_and_compute_intersection(ea, eb, out)
                                : PMP::corefine_and_compute_difference(ea, eb, out);
    if (!done)
        return std::numeric_limits<double>::quiet_NaN();
    return out.is_empty() ? 0.0 : CGAL::to_double(PMP::volume(out));
}

double exactClipVolume(const bvk::Mesh3D& mesh, int axis, double position, bool upper)
{
    ExactMesh m;
    if (!toExact(mesh, m))
        return std::numeric_limits<double>::quiet_NaN();
    // The clip keeps the plane's negative side.
    Kernel::FT c[3] = {0, 0, 0};
    // At position 3 the upper part is -x + 3 <= 0, that is x >= 3, and the lower part is x - 3 <=
    // 0.
    c[axis] = upper ? -1 : 1;
    const Kernel::Plane_3 plane(c[0], c[1], c[2], upper ? Kernel::FT(position) : -Kernel::FT(position));
    // clip_volume closes the mesh along the cut; an open mesh would have no volume to measure.
    if (!PMP::clip(m, plane, CGAL::parameters::clip_volume(true)))
        return std::numeric_limits<double>::quiet_NaN();
    return m.is_empty() ? 0.0 : CGAL::to_double(PMP::volume(m));
}
