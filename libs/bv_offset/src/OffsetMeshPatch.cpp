// Offset engine, first half: the sampling grid, the signed distance to the input surface,
// the band flags of the grid nodes, the cells on the surface's open boundary and the
// crossings of the band's border with the grid edges.
#include "bv_offset/bv_offset.h"

#include "ClosestPointModel.h"
#include "ParallelLoops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace bv {
namespace {

// The power of two stops here so that the grid size stays an int32; far beyond any memory.
constexpr int64_t MAX_RESOLUTION = int64_t(1) << 30;
constexpr int64_t MAX_SAMPLE_SIDE = int64_t(1) << 20;
// Half the space diagonal of a unit cube, slightly rounded up.
constexpr double HALF_DIAGONAL = 0.8661;
constexpr int BISECTION_STEPS = 8;
// A changed sample lands at least this many cells beyond the level that decides its side, so
// that the crossings next to it stay ordered.
constexpr double FLIP_MARGIN = 1e-3;
// The corners of a cell face in order around it; corner c of a cell lies at (c & 1, c >> 1 & 1,
// c >> 2) from its lowest node.
constexpr int CELL_FACES[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};

// Fitted to measured peaks (offset_bench BM_MeshOffsetPeak): the crossings, cell vertices and
// patch elements of the extracted surface and its repair per cell of the input's area (about
// 2.8 triangles each), and the entry's copies, the patch and the distance model per input
// triangle.
constexpr double BYTES_PER_SURFACE_CELL = 1100.0;
constexpr double BYTES_PER_INPUT_FACE = 1100.0;

double patch_area(const MeshPatch* patch)
{
    double area = 0.0;
    for (const MeshFace* f : patch->faces)
        for (int i = 1; i + 1 < f->edge_count; ++i)
            area += OffsetMeshPatch::TriangleArea(f->VertexPosition(0), f->VertexPosition(i), f->VertexPosition(i + 1));
    return area;
}

// Owned node range of a block along one axis: its lower face belongs to the block below,
// except at index 0, which has none.
inline int owned_begin(int lo)
{
    return lo == 0 ? 0 : lo + 1;
}

inline bool in_closed_box(const GridBox& box, const Eigen::Vector3d& p)
{
    return (p.array() >= box.min.array()).all() && (p.array() <= box.max.array()).all();
}

// The normals of the node's faces weighted by their angles at the node. Its side tells inside
// from outside for every point whose closest surface point is the node; the plain sum of the
// normals does not where a fan of slender faces crowds one side.
Eigen::Vector3d angle_weighted_normal(const MeshNode* v)
{
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (const MeshFace* f : v->faces) {
        const int k = f->edge_count;
        for (int i = 0; i < k; ++i) {
            if (f->Vertex(i) != v)
                continue;
            const Eigen::Vector3d a = f->VertexPosition((i + 1) % k) - v->Position();
            const Eigen::Vector3d b = f->VertexPosition((i + k - 1) % k) - v->Position();
            sum += std::atan2(a.cross(b).norm(), a.dot(b)) * f->normal;
            break;
        }
    }
    return sum;
}

} // namespace

OffsetMeshPatch::OffsetMeshPatch() = default;
OffsetMeshPatch::~OffsetMeshPatch() = default;

bool OffsetMeshPatch::DoPatchOffset(MeshPatch* patch, double requested_offset, int requested_resolution)
{
    if (!PrepareField(patch, requested_offset, requested_resolution))
        return false;
    ExtractSurface(patch);
    RepairTopology(patch);
    AssignFaceTypes(patch);
    return true;
}

void OffsetMeshPatch::ExtractSurface(MeshPatch* patch)
{
    // Only after PrepareField: everything below reads its field.
    if (field_model == nullptr)
        return;
    std::vector<MeshFace*> removed_faces;
    std::vector<MeshEdge*> removed_edges;
    RetriangulateCutFaces(patch, removed_faces, removed_edges);
    // A mark instead of a copy of the list: the repair may delete some of these faces and
    // allocate new ones at the same addresses.
    for (MeshFace* f : patch->faces)
        f->flags[INPUT_SIDE_FLAG] = true;

    FindEdgeCrossings(*field_model, true);
    PlaceCellVertices(patch);
    GenerateQuads(patch, *field_model, 0);
    SmoothSurface(patch, 10, 0.2);

    // The taken faces and edges lived on only for the distance model's queries.
    ReleaseField();
    for (MeshFace* f : removed_faces)
        delete f;
    for (MeshEdge* e : removed_edges)
        delete e;
    SplitQuads(patch);
}

void OffsetMeshPatch::RepairTopology(MeshPatch* patch)
{
    RebuildTopology(patch);
    SplitNonManifoldBoundaryNodes(patch);
    PeelBadBoundary(patch);
    FillHoles(patch);
    FinalRenumber(patch);
}

void OffsetMeshPatch::AssignFaceTypes(MeshPatch* patch)
{
    for (MeshFace* f : patch->faces) {
        f->type = f->flags[INPUT_SIDE_FLAG] ? TYPE_INPUT : TYPE_CONTOUR;
        f->flags[INPUT_SIDE_FLAG] = false;
    }
}

bool OffsetMeshPatch::PrepareField(MeshPatch* patch, double requested_offset, int requested_resolution)
{
    failure = Failure::no_faces;
    // The distance model needs triangles; nothing else can be done without them.
    if (patch == nullptr || patch->faces.IsEmpty())
        return false;
    failure = Failure::no_grid;
    ReleaseField();
    const double band = std::fabs(requested_offset);

    // The grid depends only on node positions and |offset|, so every array is allocated
    // before the patch is touched: a failure leaves it as it was.
    SetupGrid(patch, requested_resolution, band);
    bool open = false;
    for (const MeshEdge* e : patch->edges)
        open = open || e->left == nullptr || e->right == nullptr;
    const bool outward = !open && requested_offset < 0.0 && band > 0.0;
    if (outward) {
        // Outward: the grown body is resolved only on cells no wider than the offset.
        while (cell > OUTWARD_CELL_SHARE * band && resolution < MAX_SAMPLE_SIDE)
            SetupGrid(patch, resolution * 2, band);
        if (resolution > MAX_FINE_RESOLUTION) {
            needed_resolution = resolution;
            failure = Failure::too_fine;
            ReleaseField();
            return false;
        }
    }
    needed_resolution = resolution;
    const int64_t side = int64_t(resolution) + 1;
    // Past this the sample count no longer fits the index type; no memory holds such a grid.
    if (side > MAX_SAMPLE_SIDE) {
        ReleaseField();
        return false;
    }
    // Weighed before anything is allocated, so a grid the machine cannot hold is refused at once.
    const size_t faces = size_t(patch->faces.Count());
    const double area = patch_area(patch);
    needed_memory = GridMemoryBytes(resolution, cell, area, faces);
    memory_limit_used = memory_limit > 0 ? memory_limit : available_memory_bytes();
    if (memory_limit_used > 0 && needed_memory > memory_limit_used) {
        // The finest coarser grid that fits, and for an outward offset still holds it.
        needed_resolution = 0;
        for (int64_t r = resolution / 2; r >= MIN_RESOLUTION && needed_resolution == 0; r /= 2) {
            SetupGrid(patch, int(r), band);
            if (outward && cell > OUTWARD_CELL_SHARE * band)
                break;
            if (GridMemoryBytes(resolution, cell, area, faces) <= memory_limit_used)
                needed_resolution = resolution;
        }
        failure = Failure::too_large;
        ReleaseField();
        return false;
    }
    try {
        details::assign_zeros(samples, size_t(side * side * side));
        for (auto& lines : crossings)
            lines.assign(size_t(side * side), nullptr);
        columns.assign(size_t(resolution) * size_t(resolution), nullptr);
    } catch (const std::exception&) {
        ReleaseField();
        return false;
    }
    offset = band;

    for (MeshNode* n : patch->nodes)
        n->flags[0] = false;
    for (MeshEdge* e : patch->edges) {
        const bool boundary = e->left == nullptr || e->right == nullptr;
        e->flags[0] = boundary;
        if (boundary) {
            e->start->flags[0] = true;
            e->end->flags[0] = true;
        }
    }
    if (!open)
        std::fputs("Warning: this is not an open surface!\n", stdout);
    closed_surface = !open;
    if (requested_offset < 0.0)
        patch->Flip();

    const details::ClosestPointModel* distance_model = BuildDistanceModel(patch);
    SampleField(*distance_model);
    // What is left after the second pass is found by the entry's check of the finished surface.
    for (int pass = 0; pass < 2; ++pass) {
        // A change of side can cut a few samples off the body: the body is checked again.
        if (pass == 1)
            ResolveAmbiguousCells();
        failure = closed_surface ? CheckBodyLeft() : Failure::none;
        if (failure != Failure::none) {
            if (requested_offset < 0.0)
                patch->Flip();
            ReleaseField();
            return false;
        }
    }

    std::vector<MeshEdge*> boundary_edges;
    for (MeshEdge* e : patch->edges) {
        if (e->flags[0])
            boundary_edges.push_back(e);
        e->attached.Clear();
    }
    AssignBoundaryCells(patch, std::move(boundary_edges), 0, 0, 0, resolution);
    return true;
}

uint64_t OffsetMeshPatch::GridMemoryBytes(int resolution, double cell, double area, size_t faces)
{
    const double side = double(resolution) + 1.0;
    const double surface_cells = cell > 0.0 ? area / (cell * cell) : 0.0;
    const double bytes = double(sizeof(GridSample)) * side * side * side +
                         double(3 * sizeof(EdgeCrossing*)) * side * side +
                         double(sizeof(CellVertexEntry*)) * double(resolution) * double(resolution) +
                         BYTES_PER_SURFACE_CELL * surface_cells + BYTES_PER_INPUT_FACE * double(faces);
    return bytes < 1.8e19 ? uint64_t(bytes) : std::numeric_limits<uint64_t>::max();
}

uint64_t available_memory_bytes()
{
    std::ifstream file("/proc/meminfo");
    std::string key;
    uint64_t kib = 0;
    std::string unit;
    while (file >> key >> kib >> unit)
        if (key == "MemAvailable:")
            return kib * 1024;
    return 0;
}

void OffsetMeshPatch::ReleaseField()
{
    field_model.reset();
    std::vector<GridSample>().swap(samples);
    for (auto& lines : crossings)
        std::vector<EdgeCrossing*>().swap(lines);
    std::vector<CellVertexEntry*>().swap(columns);
    std::deque<EdgeCrossing>().swap(crossing_pool);
    std::deque<CellVertexEntry>().swap(column_pool);
    std::vector<MeshFace*>().swap(face_table);
    face_count = 0;
}

void OffsetMeshPatch::SetupGrid(const MeshPatch* patch, int requested_resolution, double band)
{
    int64_t r = 1;
    while (r < requested_resolution && r < MAX_RESOLUTION)
        r *= 2;
    // Fewer cells would leave the 64 sampling blocks empty and divide by zero below.
    resolution = int32_t(std::max<int64_t>(r, MIN_RESOLUTION));

    Eigen::Vector3d lo = Eigen::Vector3d::Constant(1e32);
    Eigen::Vector3d hi = Eigen::Vector3d::Constant(-1e32);
    for (const MeshNode* n : patch->nodes) {
        lo = lo.cwiseMin(n->Position());
        hi = hi.cwiseMax(n->Position());
    }
    lo.array() -= band;
    hi.array() += band;
    const Eigen::Vector3d centre = (lo + hi) / 2.0;
    const double extent = (hi - lo).maxCoeff();
    // A margin of about two cells around the box, so the band never touches the grid's faces.
    const double half = extent / (resolution - 1) * 2.0 + extent * 0.55;
    origin = centre - Eigen::Vector3d::Constant(half);
    cell = 2.0 * half / resolution;
}

const details::ClosestPointModel* OffsetMeshPatch::BuildDistanceModel(MeshPatch* patch)
{
    field_model.reset();
    face_table.clear();
    face_count = patch->faces.Count();
    if (face_count == 0)
        return nullptr;
    field_model = std::make_unique<details::ClosestPointModel>();
    field_model->begin_model(size_t(face_count));
    face_table.reserve(size_t(face_count));
    int32_t id = 0;
    for (MeshFace* f : patch->faces) {
        f->index = id;
        face_table.push_back(f);
        if (f->edge_count >= 3)
            field_model->add_triangle(f->VertexPosition(0), f->VertexPosition(1), f->VertexPosition(2), id);
        ++id;
    }
    // Built here, on the calling thread, before any sampling thread reads it.
    field_model->end_model();
    return field_model.get();
}

SignedDistanceResult OffsetMeshPatch::SignedDistance(const details::ClosestPointModel& distance_model,
                                                     const Eigen::Vector3d& point) const
{
    details::ClosestPoint hit;
    if (!distance_model.query(point, hit))
        return {std::numeric_limits<double>::infinity(), point, false};
    const MeshFace* f = face_table[size_t(hit.id)];
    Eigen::Vector3d normal = Eigen::Vector3d::Zero();
    bool on_boundary = false;
    if (hit.feature == details::FEATURE_INTERIOR) {
        normal = f->normal;
    } else if (hit.feature <= details::FEATURE_SIDE_CA) {
        const MeshEdge* e = f->edges[hit.feature - details::FEATURE_SIDE_AB];
        if (e->left != nullptr)
            normal += e->left->normal;
        if (e->right != nullptr)
            normal += e->right->normal;
        on_boundary = e->flags[0];
    } else {
        const MeshNode* v = f->Vertex(hit.feature - details::FEATURE_CORNER_A);
        normal = angle_weighted_normal(v);
        on_boundary = v->flags[0];
    }
    const double d = (point - hit.point).dot(normal) < 0.0 ? -hit.distance : hit.distance;
    return {d, hit.point, on_boundary};
}

void OffsetMeshPatch::StoreSample(int64_t i, int64_t j, int64_t k, const SignedDistanceResult& r)
{
    GridSample& s = samples[size_t(SampleIndex(i, j, k))];
    s.distance = float(r.distance);
    s.on_boundary = r.on_boundary;
    s.computed = true;
    s.inside = InsideLabel(r.distance, r.on_boundary);
}

void OffsetMeshPatch::SampleField(const details::ClosestPointModel& distance_model)
{
    const int s = resolution / 4;
    details::parallel_indices(SAMPLE_BLOCKS, [&](size_t b) {
        const int bx = int(b % 4);
        const int by = int(b / 4 % 4);
        const int bz = int(b / 16);
        SampleBlock(distance_model, bx * s, by * s, bz * s, (bx + 1) * s, (by + 1) * s, (bz + 1) * s);
    });
}

void OffsetMeshPatch::SampleBlock(const details::ClosestPointModel& distance_model, int x0, int y0, int z0, int x1,
                                  int y1, int z1)
{
    const int size = x1 - x0;
    if (size > 1) {
        const int mx = (x0 + x1) / 2;
        const int my = (y0 + y1) / 2;
        const int mz = (z0 + z1) / 2;
        const SignedDistanceResult r = SignedDistance(distance_model, NodePosition(mx, my, mz));
        // The distance changes by at most the distance moved, so no node of the block can
        // be within the band when the centre is this far from it.
        if (std::fabs(r.distance) > cell * HALF_DIAGONAL * size + offset + cell) {
            for (int k = owned_begin(z0); k <= z1; ++k)
                for (int j = owned_begin(y0); j <= y1; ++j)
                    for (int i = owned_begin(x0); i <= x1; ++i)
                        samples[size_t(SampleIndex(i, j, k))].inside = InsideLabel(r.distance, r.on_boundary);
            return;
        }
        StoreSample(mx, my, mz, r);
        SampleBlock(distance_model, x0, y0, z0, mx, my, mz);
        SampleBlock(distance_model, mx, y0, z0, x1, my, mz);
        SampleBlock(distance_model, mx, my, z0, x1, y1, mz);
        SampleBlock(distance_model, x0, my, z0, mx, y1, mz);
        SampleBlock(distance_model, x0, y0, mz, mx, my, z1);
        SampleBlock(distance_model, mx, y0, mz, x1, my, z1);
        SampleBlock(distance_model, mx, my, mz, x1, y1, z1);
        SampleBlock(distance_model, x0, my, mz, mx, y1, z1);
        return;
    }
    for (int k = owned_begin(z0); k <= z1; ++k)
        for (int j = owned_begin(y0); j <= y1; ++j)
            for (int i = owned_begin(x0); i <= x1; ++i)
                if (!samples[size_t(SampleIndex(i, j, k))].computed)
                    StoreSample(i, j, k, SignedDistance(distance_model, NodePosition(i, j, k)));
}

bool OffsetMeshPatch::ResolveAmbiguousCells()
{
    const int64_t n = resolution;
    if (samples.empty() || n <= 0)
        return true;
    const double margin = FLIP_MARGIN * cell;
    // The distance a sample gets on the other side of the level nearest to it, and how far it
    // lies from that level; false for a sample that must keep its side.
    const auto flip_target = [&](const GridSample& s, double& cost, double& moved) {
        if (!s.computed || s.on_boundary || s.spare != 0)
            return false;
        const double d = s.distance;
        if (closed_surface) {
            cost = std::fabs(d + offset);
            moved = s.inside ? -offset - std::max(cost, margin) : -offset + std::max(cost, margin);
        } else if (s.inside && d + offset <= -d) {
            cost = d + offset;
            moved = -offset - std::max(cost, margin);
        } else if (s.inside) {
            cost = -d;
            moved = std::max(cost, margin);
        } else if (d < -offset) {
            cost = -offset - d;
            moved = std::min(-offset + std::max(cost, margin), 0.0);
        } else {
            cost = d;
            moved = std::max(-std::max(cost, margin), -offset);
        }
        moved = double(float(moved));
        return InsideLabel(moved, false) != s.inside;
    };
    const auto sample_at = [&](int64_t cell_index, int c) -> GridSample& {
        const int64_t i = cell_index % n + (c & 1);
        const int64_t j = cell_index / n % n + (c >> 1 & 1);
        const int64_t k = cell_index / (n * n) + (c >> 2);
        return samples[size_t(SampleIndex(i, j, k))];
    };
    // The corners that can mend the cell's first bad configuration; 0 when it has none.
    const auto bad_corners = [&](int64_t cell_index) -> unsigned {
        bool in[8];
        int count = 0;
        for (int c = 0; c < 8; ++c) {
            in[c] = sample_at(cell_index, c).inside;
            count += in[c];
        }
        if (count == 0 || count == 8)
            return 0;
        for (const auto& f : CELL_FACES)
            if (in[f[0]] == in[f[2]] && in[f[1]] == in[f[3]] && in[f[0]] != in[f[1]])
                return 1u << f[0] | 1u << f[1] | 1u << f[2] | 1u << f[3];
        // Two corners alone on a space diagonal: either of them.
        if (count == 2 || count == 6) {
            const bool alone = count == 2;
            for (int c = 0; c < 4; ++c)
                if (in[c] == alone && in[7 - c] == alone)
                    return 1u << c | 1u << (7 - c);
        }
        return 0;
    };

    // The spare byte marks a changed sample (fresh samples have it clear).
    std::vector<std::vector<int64_t>> slabs(static_cast<size_t>(n));
    details::parallel_indices(size_t(n), [&](size_t k) {
        for (int64_t c = int64_t(k) * n * n, end = c + n * n; c < end; ++c)
            if (bad_corners(c) != 0)
                slabs[k].push_back(c);
    });
    // Taken from the back: the cells in increasing order.
    std::vector<int64_t> pending;
    for (auto slab = slabs.rbegin(); slab != slabs.rend(); ++slab)
        pending.insert(pending.end(), slab->rbegin(), slab->rend());
    std::vector<size_t> changed;
    bool resolved = true;
    while (!pending.empty()) {
        const int64_t c = pending.back();
        pending.pop_back();
        while (const unsigned corners = bad_corners(c)) {
            int best = -1;
            double best_cost = 0.0;
            double best_moved = 0.0;
            for (int corner = 0; corner < 8; ++corner) {
                double cost, moved;
                if ((corners >> corner & 1) != 0 && flip_target(sample_at(c, corner), cost, moved) &&
                    (best < 0 || cost < best_cost)) {
                    best = corner;
                    best_cost = cost;
                    best_moved = moved;
                }
            }
            if (best < 0) {
                resolved = false;
                break;
            }
            // The eight cells around the changed node are checked again.
            const int64_t ni = c % n + (best & 1);
            const int64_t nj = c / n % n + (best >> 1 & 1);
            const int64_t nk = c / (n * n) + (best >> 2);
            GridSample& s = samples[size_t(SampleIndex(ni, nj, nk))];
            s.distance = float(best_moved);
            s.inside = !s.inside;
            s.spare = 1;
            changed.push_back(size_t(SampleIndex(ni, nj, nk)));
            for (int a = 0; a < 8; ++a) {
                const int64_t i = ni - (a & 1);
                const int64_t j = nj - (a >> 1 & 1);
                const int64_t k = nk - (a >> 2);
                if (i >= 0 && j >= 0 && k >= 0 && i < n && j < n && k < n)
                    pending.push_back(i + n * (j + n * k));
            }
        }
    }
    for (size_t i : changed)
        samples[i].spare = 0;
    return resolved;
}

OffsetMeshPatch::Failure OffsetMeshPatch::CheckBodyLeft()
{
    const int64_t side = int64_t(resolution) + 1;
    const double needed = RESOLVED_DEPTH * cell;
    std::vector<uint8_t> seen(samples.size(), 0);
    std::vector<int64_t> stack;
    // Calls visit(s) for `start` and the samples beyond the level joined to it that open(s) lets
    // in (open marks them, so each comes once).
    const auto walk_group = [&](int64_t start, const auto& open, const auto& visit) {
        stack.push_back(start);
        while (!stack.empty()) {
            const int64_t s = stack.back();
            stack.pop_back();
            visit(s);
            const int64_t at[3] = {s % side, s / side % side, s / (side * side)};
            int64_t stride = 1;
            for (int axis = 0; axis < 3; ++axis, stride *= side) {
                for (const int64_t step : {-stride, stride}) {
                    const int64_t c = at[axis] + (step < 0 ? -1 : 1);
                    if (c < 0 || c >= side || samples[size_t(s + step)].inside || !open(s + step))
                        continue;
                    stack.push_back(s + step);
                }
            }
        }
    };
    // A sample of each shallow group, and how many samples the shallow and the deep groups hold.
    std::vector<int64_t> shallow_starts;
    size_t shallow_count = 0;
    double shallow_depth = 0.0;
    size_t deep_count = 0;
    const auto unseen = [&](int64_t s) {
        if (seen[size_t(s)])
            return false;
        seen[size_t(s)] = 1;
        return true;
    };
    for (size_t start = 0; start < samples.size(); ++start) {
        if (seen[start] || samples[start].inside)
            continue;
        seen[start] = 1;
        bool deep = false;
        size_t count = 0;
        double depth = 0.0;
        walk_group(int64_t(start), unseen, [&](int64_t s) {
            const GridSample& g = samples[size_t(s)];
            // A sample left unsampled lies in a block whose centre is more than 2.7 cells beyond
            // the level.
            if (!g.computed || -double(g.distance) - offset >= needed)
                deep = true;
            else
                depth = std::max(depth, -double(g.distance) - offset);
            ++count;
        });
        if (deep) {
            deep_count += count;
        } else {
            shallow_starts.push_back(int64_t(start));
            shallow_count += count;
            shallow_depth = std::max(shallow_depth, depth);
        }
    }
    if (shallow_count + deep_count == 0)
        return Failure::empty;
    // The samples stand for their cells' volume.
    if (double(shallow_count) > NEGLIGIBLE_SHARE * double(deep_count)) {
        // The grid whose cells the deepest shallow sample reaches RESOLVED_DEPTH of; none
        // (0) when that grid would pass MAX_FINE_RESOLUTION.
        needed_resolution = 0;
        int64_t r = resolution;
        while (r <= MAX_FINE_RESOLUTION && cell * double(resolution) / double(r) * RESOLVED_DEPTH > shallow_depth)
            r *= 2;
        if (r <= MAX_FINE_RESOLUTION)
            needed_resolution = int(r);
        return Failure::unresolved;
    }
    // Mirrored across the level: no sample next to them is beyond it, so they make no crossing.
    const double margin = FLIP_MARGIN * cell;
    const auto drop = [&](int64_t s) {
        GridSample& g = samples[size_t(s)];
        g.distance = float(-offset + std::max(-double(g.distance) - offset, margin));
        g.inside = true;
        return true;
    };
    for (const int64_t start : shallow_starts) {
        drop(start);
        walk_group(start, drop, [](int64_t) {});
    }
    return Failure::none;
}

CellVertexEntry* OffsetMeshPatch::PushCellVertex(int64_t i, int64_t j, int32_t k, MeshNode* vertex,
                                                 bool boundary_cell)
{
    CellVertexEntry*& head = columns[size_t(ColumnIndex(i, j))];
    column_pool.push_back({k, vertex, boundary_cell, head});
    head = &column_pool.back();
    return head;
}

CellVertexEntry* OffsetMeshPatch::FindCellVertex(int64_t i, int64_t j, int64_t k) const
{
    for (CellVertexEntry* c = columns[size_t(ColumnIndex(i, j))]; c != nullptr; c = c->next)
        if (c->k == k)
            return c;
    return nullptr;
}

void OffsetMeshPatch::PushCrossing(int axis, int64_t line, int32_t m, double t, bool offset_level)
{
    EdgeCrossing*& head = crossings[axis][size_t(line)];
    crossing_pool.push_back({m, t, offset_level, head});
    head = &crossing_pool.back();
}

void OffsetMeshPatch::AssignBoundaryCells(MeshPatch* patch, std::vector<MeshEdge*> edges, int x0, int y0, int z0,
                                          int size)
{
    if (edges.empty())
        return;
    if (size > 1) {
        const int half = size / 2;
        std::vector<MeshEdge*> octants[8];
        int o = 0;
        for (int dz = 0; dz < 2; ++dz)
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx, ++o) {
                    const GridBox box = CellBox(x0 + dx * half, y0 + dy * half, z0 + dz * half, half);
                    for (MeshEdge* e : edges)
                        if (SegmentOverlapsBox(box, e->start->Position(), e->end->Position()))
                            octants[o].push_back(e);
                }
        std::vector<MeshEdge*>().swap(edges);
        o = 0;
        for (int dz = 0; dz < 2; ++dz)
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx, ++o)
                    if (!octants[o].empty())
                        AssignBoundaryCells(patch, std::move(octants[o]), x0 + dx * half, y0 + dy * half,
                                            z0 + dz * half, half);
        return;
    }

    const bool first = samples[size_t(SampleIndex(x0, y0, z0))].inside;
    bool crossed = false;
    for (int c = 1; c < 8 && !crossed; ++c)
        crossed = samples[size_t(SampleIndex(x0 + (c & 1), y0 + (c >> 1 & 1), z0 + (c >> 2)))].inside != first;
    if (!crossed)
        return;

    const GridBox box = CellBox(x0, y0, z0);
    MeshNode* vertex = nullptr;
    // Where two boundary edges meet inside the cell, their common node is the vertex.
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        for (size_t j = i + 1; j < edges.size(); ++j) {
            MeshNode* const ends_i[2] = {edges[i]->start, edges[i]->end};
            MeshNode* const ends_j[2] = {edges[j]->start, edges[j]->end};
            for (MeshNode* a : ends_i)
                for (MeshNode* b : ends_j)
                    if (a == b && in_closed_box(box, a->Position()))
                        vertex = a;
        }
    }
    if (vertex == nullptr) {
        MeshEdge* e = edges.front();
        Eigen::Vector3d a = e->start->Position();
        Eigen::Vector3d b = e->end->Position();
        ClipSegmentToBox(box, a, b);
        const Eigen::Vector3d centre = (box.min + box.max) / 2.0;
        const Eigen::Vector3d ab = b - a;
        const double length2 = ab.squaredNorm();
        Eigen::Vector3d q = a;
        if (std::sqrt(length2) >= 1e-8)
            q = a + std::clamp((centre - a).dot(ab) / length2, 0.0, 1.0) * ab;
        if (!((centre - q).squaredNorm() < 1e32)) {
            std::printf("Invalid boundary cell is found! bndEdgeNum=%d\n", int(edges.size()));
            return;
        }
        // An edge lying in a grid plane touches the cells on both sides of it, and both find
        // the same point; a second node there would leave a zero-area sliver between them.
        for (MeshNode* n : e->attached)
            if (n->Position() == q)
                vertex = n;
        if (vertex == nullptr) {
            vertex = new MeshNode;
            vertex->SetPosition(q);
            vertex->owner = patch;
            patch->nodes.Append(vertex);
            e->attached.Append(vertex);
        }
    }
    PushCellVertex(x0, y0, z0, vertex, true);
    vertex->weight = 1.0;
}

void OffsetMeshPatch::ClipSegmentToBox(const GridBox& box, Eigen::Vector3d& a, Eigen::Vector3d& b)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (a[axis] > b[axis])
            std::swap(a, b);
        double extent = b[axis] - a[axis];
        if (a[axis] <= box.min[axis] && box.min[axis] <= b[axis] && extent > 1e-8) {
            a += (b - a) * ((box.min[axis] - a[axis]) / extent);
            a[axis] = box.min[axis];
        }
        extent = b[axis] - a[axis];
        if (a[axis] <= box.max[axis] && box.max[axis] <= b[axis] && extent > 1e-8) {
            b = a + (b - a) * ((box.max[axis] - a[axis]) / extent);
            b[axis] = box.max[axis];
        }
    }
}

bool OffsetMeshPatch::SegmentOverlapsBox(const GridBox& box, const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    const Eigen::Vector3d h = (b - a) / 2.0;
    const Eigen::Vector3d e = (box.max - box.min) / 2.0;
    const Eigen::Vector3d d = (a + b) / 2.0 - (box.min + box.max) / 2.0;
    const Eigen::Vector3d ah = h.cwiseAbs();
    for (int i = 0; i < 3; ++i)
        if (std::fabs(d[i]) > e[i] + ah[i])
            return false;
    // Axes h x X, h x Y, h x Z: the segment projects to a point on each.
    if (std::fabs(d.y() * h.z() - d.z() * h.y()) > e.y() * ah.z() + e.z() * ah.y())
        return false;
    if (std::fabs(d.z() * h.x() - d.x() * h.z()) > e.z() * ah.x() + e.x() * ah.z())
        return false;
    if (std::fabs(d.x() * h.y() - d.y() * h.x()) > e.x() * ah.y() + e.y() * ah.x())
        return false;
    return true;
}

void OffsetMeshPatch::FindEdgeCrossings(const details::ClosestPointModel& distance_model, bool refine)
{
    const int n = resolution;
    const auto process = [&](int axis, int64_t line, int32_t m, const int64_t p[3], const int64_t q[3]) {
        const GridSample& sp = samples[size_t(SampleIndex(p[0], p[1], p[2]))];
        const GridSample& sq = samples[size_t(SampleIndex(q[0], q[1], q[2]))];
        if (sp.inside == sq.inside)
            return;
        // Leaving the band on the surface's own side makes no crossing.
        if (!closed_surface && ((sp.computed && sp.distance > 0.0f) || (sq.computed && sq.distance > 0.0f)))
            return;
        if (!sp.computed)
            std::fputs("Warning: a edge-node with no field-value is found!\n", stdout);
        if (!sq.computed)
            std::fputs("Warning: a edge-node with no field-value is found!\n", stdout);
        const double fp = double(sp.distance) + offset;
        const double fq = double(sq.distance) + offset;
        double t = 0.5;
        bool level = false;
        if (fp * fq < 0.0 && std::fabs(fp) + std::fabs(fq) > 1e-8) {
            t = std::fabs(fp) / (std::fabs(fp) + std::fabs(fq));
            level = true;
        } else if (refine) {
            // Only the boundary flag changes here: halve the edge toward the change.
            const Eigen::Vector3d from = NodePosition(p[0], p[1], p[2]);
            const Eigen::Vector3d to = NodePosition(q[0], q[1], q[2]);
            double lo = 0.0;
            double hi = 1.0;
            for (int step = 0; step < BISECTION_STEPS; ++step) {
                const double mid = (lo + hi) / 2.0;
                const SignedDistanceResult r = SignedDistance(distance_model, from + mid * (to - from));
                if (InsideLabel(r.distance, r.on_boundary) == sp.inside)
                    lo = mid;
                else
                    hi = mid;
            }
            t = (lo + hi) / 2.0;
        }
        PushCrossing(axis, line, m, t, level);
    };

    // Each line's edges are visited in increasing order; the loops run along memory.
    for (int64_t z = 0; z <= n; ++z)
        for (int64_t y = 0; y <= n; ++y)
            for (int32_t x = 0; x < n; ++x) {
                const int64_t p[3] = {x, y, z};
                const int64_t q[3] = {x + 1, y, z};
                process(0, CrossingListIndex(y, z), x, p, q);
            }
    for (int64_t z = 0; z <= n; ++z)
        for (int32_t y = 0; y < n; ++y)
            for (int64_t x = 0; x <= n; ++x) {
                const int64_t p[3] = {x, y, z};
                const int64_t q[3] = {x, y + 1, z};
                process(1, CrossingListIndex(z, x), y, p, q);
            }
    for (int32_t z = 0; z < n; ++z)
        for (int64_t y = 0; y <= n; ++y)
            for (int64_t x = 0; x <= n; ++x) {
                const int64_t p[3] = {x, y, z};
                const int64_t q[3] = {x, y, z + 1};
                process(2, CrossingListIndex(x, y), z, p, q);
            }
}

} // namespace bv
