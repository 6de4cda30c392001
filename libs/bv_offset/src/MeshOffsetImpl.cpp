// The exported entry of the offset engine: a caller's triangle mesh goes into a patch, is
// offset, and comes back as the offset surface without the input faces.
#include "bv_offset/bv_offset.h"

#include "bv_core/bv_core.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <array>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

namespace bv {
namespace {

// Truncation toward zero that stays defined for values no int holds.
int truncate_resolution(float resolution)
{
    if (!(resolution > float(INT_MIN)))
        return 0;
    if (resolution >= float(INT_MAX))
        return INT_MAX;
    return int(resolution);
}

} // namespace

mesh_offset_impl& mesh_offset_impl::operator=(const mesh_offset_impl& other)
{
    mesh = other.mesh;
    return *this;
}

mesh_offset_impl& mesh_offset_impl::operator=(mesh_offset_impl&& other)
{
    mesh = other.mesh;
    return *this;
}

void mesh_offset_impl::set_ori_mesh_data(TriMesh& target)
{
    mesh = &target;
}

bool mesh_offset_impl::apply(float offset, float resolution)
{
    if (mesh == nullptr || !std::isfinite(offset))
        return false;
    try {
        // Live elements only, so a mesh that still holds deleted ones reads as its compact form.
        std::vector<int> number(mesh->vert.size(), -1);
        std::vector<float> coordinates;
        coordinates.reserve(3 * size_t(mesh->vn));
        int nodes = 0;
        for (size_t v = 0; v < mesh->vert.size(); ++v) {
            if (mesh->vert[v].IsD())
                continue;
            number[v] = nodes++;
            const Eigen::Vector3f& p = mesh->vert[v].P();
            coordinates.insert(coordinates.end(), {p.x(), p.y(), p.z()});
        }
        std::vector<int> triples;
        triples.reserve(3 * size_t(mesh->fn));
        for (const Face& f : mesh->face) {
            if (f.IsD())
                continue;
            const Eigen::Matrix<size_t, 3, 1> ids = get_f_vids(*mesh, &f);
            if (ids[0] >= number.size() || ids[1] >= number.size() || ids[2] >= number.size() ||
                number[ids[0]] < 0 || number[ids[1]] < 0 || number[ids[2]] < 0)
                continue;
            triples.insert(triples.end(), {number[ids[0]], number[ids[1]], number[ids[2]]});
        }
        // The distance field needs triangles; without them the engine has nothing to offset.
        if (triples.empty())
            return false;

        MeshPatch patch;
        patch.BuildFromArrays(nodes, coordinates.data(), int(triples.size() / 3), triples.data());
        OffsetMeshPatch engine;
        if (!engine.DoPatchOffset(&patch, double(offset), truncate_resolution(resolution)))
            return false;

        std::vector<Point_3> points;
        points.reserve(size_t(patch.nodes.Count()));
        int32_t index = 0;
        for (MeshNode* n : patch.nodes) {
            n->index = index++;
            points.emplace_back(n->x, n->y, n->z);
        }
        std::vector<std::array<size_t, 3>> faces;
        std::vector<char> input_side;
        faces.reserve(size_t(patch.faces.Count()));
        input_side.reserve(size_t(patch.faces.Count()));
        for (const MeshFace* f : patch.faces) {
            faces.push_back({size_t(f->Vertex(0)->index), size_t(f->Vertex(1)->index), size_t(f->Vertex(2)->index)});
            input_side.push_back(f->type == OffsetMeshPatch::TYPE_INPUT);
        }

        // Built aside and moved in at the end: the caller's mesh is replaced whole or not at all.
        TriMesh result;
        data_convert::read_vcgmesh_from_triangle_soup(result, points, faces);
        for (size_t f = 0; f < result.face.size(); ++f) {
            if (input_side[f]) {
                result.face[f].SetD();
                --result.fn;
            }
        }
        tri::remove_unreferenced_vertex(result);
        tri::compact_every_vector(result);
        // Linked after compaction, so no link names a removed face and every vertex lists
        // all of its faces.
        tri::update_topology_face_face(result);
        tri::update_topology_vertex_face(result);
        *mesh = std::move(result);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace bv
