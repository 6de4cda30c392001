// The exported entry of the offset engine: a caller's triangle mesh goes into a patch, is
// offset, and comes back as the offset surface without the input faces.
#include "bv_offset/bv_offset.h"

#include "bv_core/bv_core.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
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

// No two triangles run along the same side in the same direction: the surface is oriented
// consistently and no side joins more than two triangles. A triangle turned over against its
// neighbours would otherwise read as an opening around it.
bool consistently_oriented(const std::vector<int>& triples)
{
    std::vector<std::pair<int, int>> sides;
    sides.reserve(triples.size());
    for (size_t f = 0; f + 2 < triples.size(); f += 3)
        for (size_t k = 0; k < 3; ++k)
            sides.emplace_back(triples[f + k], triples[f + (k + 1) % 3]);
    std::sort(sides.begin(), sides.end());
    return std::adjacent_find(sides.begin(), sides.end()) == sides.end();
}

// Every side of the triangles is run along once in each direction and the triangles around
// every vertex form one fan: a closed, consistently oriented 2-manifold.
bool closed_oriented_manifold(const std::vector<std::array<size_t, 3>>& faces, size_t vertex_count)
{
    // Half-edge h = 3 f + k runs from corner k of face f to corner k + 1.
    const size_t count = 3 * faces.size();
    std::vector<std::pair<std::pair<size_t, size_t>, size_t>> sorted(count);
    for (size_t f = 0; f < faces.size(); ++f) {
        for (size_t k = 0; k < 3; ++k) {
            const size_t from = faces[f][k];
            const size_t to = faces[f][(k + 1) % 3];
            if (from == to || from >= vertex_count || to >= vertex_count)
                return false;
            sorted[3 * f + k] = {{from, to}, 3 * f + k};
        }
    }
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < count; ++i)
        if (sorted[i].first == sorted[i - 1].first)
            return false;
    const auto from_of = [&](size_t h) { return faces[h / 3][h % 3]; };
    const auto to_of = [&](size_t h) { return faces[h / 3][(h % 3 + 1) % 3]; };
    std::vector<size_t> opposite(count);
    std::vector<size_t> outgoing(vertex_count, 0);
    for (size_t h = 0; h < count; ++h) {
        const std::pair<size_t, size_t> key{to_of(h), from_of(h)};
        const auto it = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(key, size_t(0)));
        if (it == sorted.end() || it->first != key)
            return false;
        opposite[h] = it->second;
        ++outgoing[from_of(h)];
    }
    // Turning about a vertex from one outgoing half-edge to the next must visit all of them.
    std::vector<char> seen(count, 0);
    for (size_t start = 0; start < count; ++start) {
        if (seen[start])
            continue;
        size_t steps = 0;
        size_t h = start;
        do {
            seen[h] = 1;
            ++steps;
            h = opposite[3 * (h / 3) + (h % 3 + 2) % 3];
        } while (h != start && steps <= count);
        if (steps != outgoing[from_of(start)])
            return false;
    }
    return true;
}

} // namespace

mesh_offset_impl& mesh_offset_impl::operator=(const mesh_offset_impl& other)
{
    mesh = other.mesh;
    last_failure = other.last_failure;
    used_resolution = other.used_resolution;
    limit = other.limit;
    needed_bytes = other.needed_bytes;
    available_bytes = other.available_bytes;
    return *this;
}

mesh_offset_impl& mesh_offset_impl::operator=(mesh_offset_impl&& other)
{
    mesh = other.mesh;
    last_failure = other.last_failure;
    used_resolution = other.used_resolution;
    limit = other.limit;
    needed_bytes = other.needed_bytes;
    available_bytes = other.available_bytes;
    return *this;
}

void mesh_offset_impl::set_ori_mesh_data(TriMesh& target)
{
    mesh = &target;
}

bool mesh_offset_impl::apply(float offset, float resolution)
{
    last_failure = mesh == nullptr ? failure_reason::no_mesh : failure_reason::bad_value;
    if (mesh == nullptr || !std::isfinite(offset))
        return false;
    last_failure = failure_reason::no_grid;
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
        if (triples.empty()) {
            last_failure = failure_reason::no_mesh;
            return false;
        }
        if (!consistently_oriented(triples)) {
            last_failure = failure_reason::not_oriented;
            return false;
        }

        MeshPatch patch;
        patch.BuildFromArrays(nodes, coordinates.data(), int(triples.size() / 3), triples.data());
        OffsetMeshPatch engine;
        engine.memory_limit = limit;
        const bool done = engine.DoPatchOffset(&patch, double(offset), truncate_resolution(resolution));
        used_resolution = engine.needed_resolution;
        needed_bytes = engine.needed_memory;
        available_bytes = engine.memory_limit_used;
        if (!done) {
            switch (engine.failure) {
            case OffsetMeshPatch::Failure::empty:
                last_failure = failure_reason::empty;
                break;
            case OffsetMeshPatch::Failure::unresolved:
                last_failure = failure_reason::unresolved;
                break;
            case OffsetMeshPatch::Failure::too_fine:
                last_failure = failure_reason::too_fine;
                break;
            case OffsetMeshPatch::Failure::too_large:
                last_failure = failure_reason::too_large;
                break;
            default:
                last_failure = failure_reason::no_grid;
                break;
            }
            return false;
        }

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
        size_t kept = 0;
        for (const MeshFace* f : patch.faces) {
            if (f->edge_count != 3)
                return false;
            faces.push_back({size_t(f->Vertex(0)->index), size_t(f->Vertex(1)->index), size_t(f->Vertex(2)->index)});
            input_side.push_back(f->type == OffsetMeshPatch::TYPE_INPUT);
            kept += f->type != OffsetMeshPatch::TYPE_INPUT;
        }
        // The input side, the walls and the offset surface must close into a shell; otherwise
        // the surface handed back would be open or pinched somewhere. An offset surface that
        // vanished (an inward offset beyond half the part's thickness) is no result either.
        if (kept == 0) {
            last_failure = failure_reason::empty;
            return false;
        }
        if (!closed_oriented_manifold(faces, points.size())) {
            last_failure = failure_reason::not_closed;
            return false;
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
        last_failure = failure_reason::none;
        return true;
    } catch (const std::bad_alloc&) {
        last_failure = failure_reason::no_grid;
        return false;
    }
}

} // namespace bv
