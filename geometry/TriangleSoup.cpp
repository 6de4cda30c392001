// Triangle soups, and meshes from them with automatic repair through the mesh facade library.
#include "geometry/Math3D.h"
#include "geometry/Mesh3D.h"
#include "geometry/MeshRepair.h"
#include "geometry/MeshThreads.h"
#include "geometry/TriangleSoup.h"

#include "foundation/MemoryHints.h"
#include "foundation/TaskRunners.h"

#include <bv_mix/bv_mix.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace bvk {

void TriangleSoup::translate(const Point<3, float>& d)
{
    for (Primitive<3, 3, float>& t : *this)
        for (Point<3, float>& p : t.v) {
            p.x += d.x;
            p.y += d.y;
            p.z += d.z;
        }
}

void TriangleSoup::appendTransformed(TriangleSoup& dst, const TriangleSoup& src, const float m[16])
{
    // Appending a vector to itself from its own range is undefined: take a copy first.
    if (&dst == &src) {
        const TriangleSoup copy(src);
        appendTransformed(dst, copy, m);
        return;
    }
    if (m == nullptr || gf_isIdentity4(m)) {
        dst.insert(dst.end(), src.begin(), src.end());
        return;
    }
    dst.reserve(dst.size() + src.size());
    for (const Primitive<3, 3, float>& t : src)
        dst.push_back({{gf_transformPoint4(m, t.v[0]), gf_transformPoint4(m, t.v[1]), gf_transformPoint4(m, t.v[2])}});
}

void TriangleSoup::crossReplicate(float d)
{
    // A non-finite offset would fill the copies with NaN corners.
    if (!std::isfinite(d) || std::fabs(d) < 0.001)
        return;
    const size_t n = size();
    reserve(5 * n);
    const Point<3, float> shifts[4] = {{-d, 0, 0}, {d, 0, 0}, {0, -d, 0}, {0, d, 0}};
    for (const Point<3, float>& s : shifts) {
        for (size_t i = 0; i < n; ++i) {
            Primitive<3, 3, float> t = (*this)[i];
            for (Point<3, float>& p : t.v) {
                p.x += s.x;
                p.y += s.y;
            }
            push_back(t);
        }
    }
}

namespace {

// From this many faces and vertices together the two lists of a resize are built side by side.
constexpr size_t kSideBySideLists = size_t(1) << 16;
// Bytes of fresh list room one hand-out faults in: a huge page.
constexpr size_t kFaultPiece = size_t(2) << 20;

// Record of the mesh for the facade; the callbacks touch only the element at their index.
API_Mesh_3D meshRecord(Mesh3D& mesh)
{
    API_Mesh_3D rec;
    rec.user_data = &mesh;
    rec.vertex_count = uint32_t(mesh.vertices.size());
    rec.face_count = uint32_t(mesh.faces.size());
    rec.get_vertex = &Mesh3D::apiGetVertex;
    rec.get_face = &Mesh3D::apiGetFace;
    rec.resize_mesh = &Mesh3D::apiResize;
    rec.set_vertex = &Mesh3D::apiSetVertex;
    rec.set_face = &Mesh3D::apiSetFace;
    rec.reserved = 0;
    return rec;
}

} // namespace

bool Mesh3D::apiResize(void* user, uint32_t nV, uint32_t nF)
{
    Mesh3D& mesh = *static_cast<Mesh3D*>(user);
    mesh.reset();
    mesh.faces.clear();
    // Fresh room of a large list: its pages are faulted in from the far end on the other threads
    // while two threads build the lists from their starts, each list on one thread (std::vector
    // constructs its entries in order); the builders then mostly write resident pages, and the
    // faults no longer come first.
    std::vector<std::pair<char*, size_t>> fresh;
    const auto grow = [&fresh](auto& list, size_t n) {
        if (list.capacity() >= n)
            return;
        gf_reserveLarge(list, n);
        const size_t bytes = n * sizeof(list[0]);
        if (bytes >= kPrefaultLeast)
            fresh.emplace_back(reinterpret_cast<char*>(list.data()), bytes);
    };
    grow(mesh.vertices, nV);
    grow(mesh.faces, nF);
    // (list, offset) of each piece, the pieces farthest into their list first.
    std::vector<std::pair<size_t, size_t>> pieces;
    if (bvk::SynchMP::instance()->threadCount >= 2) {
        for (size_t list = 0; list < fresh.size(); ++list)
            for (size_t at = 0; at < fresh[list].second; at += kFaultPiece)
                pieces.emplace_back(list, at);
        std::sort(pieces.begin(), pieces.end(), [&fresh](const auto& a, const auto& b) {
            return double(a.second) / double(fresh[a.first].second) > double(b.second) / double(fresh[b.first].second);
        });
    }
    const auto build = [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            if (k == 0) {
                mesh.faces.resize(nF);
            } else if (k == 1) {
                mesh.vertices.resize(nV);
            } else {
                const auto& piece = pieces[k - 2];
                const std::pair<char*, size_t>& room = fresh[piece.first];
                gf_prefaultRange(room.first + piece.second, std::min(kFaultPiece, room.second - piece.second));
            }
        }
    };
    // A small mesh is not worth a hand-out.
    gf_runRanges(2 + pieces.size(), size_t(nF) + nV >= kSideBySideLists ? 1 : 2, build);
    return true;
}

std::array<float, 3> Mesh3D::apiGetVertex(void* user, uint32_t i)
{
    const Point<3, float>& p = static_cast<const Mesh3D*>(user)->vertices.at(i).position;
    return {p.x, p.y, p.z};
}

std::array<uint32_t, 3> Mesh3D::apiGetFace(void* user, uint32_t i)
{
    const Face& f = static_cast<const Mesh3D*>(user)->faces.at(i);
    return {f.corners[0], f.corners[1], f.corners[2]};
}

void Mesh3D::apiSetVertex(const float* value, void* user, uint32_t i)
{
    static_cast<Mesh3D*>(user)->vertices[i].position = {value[0], value[1], value[2]};
}

void Mesh3D::apiSetFace(const uint32_t* value, void* user, uint32_t i)
{
    Face& f = static_cast<Mesh3D*>(user)->faces[i];
    f.corners[0] = value[0];
    f.corners[1] = value[1];
    f.corners[2] = value[2];
}

uint32_t Mesh3D::fromTriangleSoup(const TriangleSoup& soup)
{
    reset();
    faces.clear();
    // The facade takes the float count in 32 bits.
    if (soup.empty() || soup.size() > UINT32_MAX / 9)
        return 0;
    static_assert(sizeof(Primitive<3, 3, float>) == 9 * sizeof(float), "nine packed floats per triangle");
    API_Mesh_3D rec = meshRecord(*this);
    bv::common::remove_duplicated_v(&soup.front().v[0].x, uint32_t(9 * soup.size()), rec);
    return uint32_t(soup.size() - faces.size());
}

namespace {

// A mesh record whose resize first calls release: the weld no longer reads its source then, and
// the mesh is not filled yet. release answering false leaves the mesh empty.
struct ReleaseSink {
    Mesh3D* mesh;
    const std::function<bool()>* release;
};

bool releaseResize(void* user, uint32_t nV, uint32_t nF)
{
    ReleaseSink& sink = *static_cast<ReleaseSink*>(user);
    return (*sink.release)() && Mesh3D::apiResize(sink.mesh, nV, nF);
}

void releaseSetVertex(const float* value, void* user, uint32_t i)
{
    Mesh3D::apiSetVertex(value, static_cast<ReleaseSink*>(user)->mesh, i);
}

void releaseSetFace(const uint32_t* value, void* user, uint32_t i)
{
    Mesh3D::apiSetFace(value, static_cast<ReleaseSink*>(user)->mesh, i);
}

// weld(record) into mesh through a record that calls release before the mesh is filled; release is
// called once whatever the weld writes.
template <class Weld>
void weldReleasing(Mesh3D& mesh, const std::function<bool()>& release, const Weld& weld)
{
    bool released = false;
    const std::function<bool()> once = [&] {
        released = true;
        return release();
    };
    ReleaseSink sink{&mesh, &once};
    API_Mesh_3D rec = meshRecord(mesh);
    rec.user_data = &sink;
    rec.resize_mesh = &releaseResize;
    rec.set_vertex = &releaseSetVertex;
    rec.set_face = &releaseSetFace;
    weld(rec);
    // A weld that wrote nothing never asked.
    if (!released)
        release();
}

} // namespace

uint32_t Mesh3D::fromTriangleSoup(TriangleSoup&& soup)
{
    reset();
    faces.clear();
    if (soup.empty() || soup.size() > UINT32_MAX / 9) {
        TriangleSoup().swap(soup);
        return 0;
    }
    const size_t triangles = soup.size();
    const float* xyz = &soup.front().v[0].x;
    // The soup goes when the weld starts writing the mesh: the two never take memory at once.
    weldReleasing(
        *this,
        [&soup] {
            TriangleSoup().swap(soup);
            return true;
        },
        [&](API_Mesh_3D& rec) { bv::common::remove_duplicated_v(xyz, uint32_t(9 * triangles), rec); });
    return uint32_t(triangles - faces.size());
}

uint32_t Mesh3D::fromTriangleBytes(const char* first, size_t stride, size_t triangles,
                                   const std::function<bool()>& release)
{
    reset();
    faces.clear();
    if (first == nullptr || triangles == 0 || triangles > UINT32_MAX / 9) {
        release();
        return 0;
    }
    weldReleasing(*this, release, [&](API_Mesh_3D& rec) {
        bv::common::remove_duplicated_v(first, stride, uint32_t(triangles), rec);
    });
    return uint32_t(triangles - faces.size());
}

void Mesh3D::appendTriangleSoup(const TriangleSoup& soup)
{
    if (soup.empty())
        return;
    Mesh3D part;
    part.fromTriangleSoup(soup);
    append(part);
}

bool Mesh3D::autoFix(uint32_t flags, RepairFailure* failure)
{
    return gf_autoFixMesh(*this, flags, failure, nullptr);
}

bool gf_autoFixMesh(Mesh3D& mesh, uint32_t flags, RepairFailure* failure, RepairReport* report)
{
    if (failure)
        *failure = RepairFailure::None;
    if (report)
        *report = RepairReport();
    bool flipped = false;
    if ((flags & 1u) && mesh.signedVolume() < 0) {
        mesh.flipFaces();
        flipped = true;
    }
    bv::mesh_fix::AutoFix_Parameters params;
    params.remove_small_parts = (flags >> 4) & 1u;
    params.small_part_size = 10;
    params.close_holes = (flags >> 1) & 1u;
    params.small_hole_size = 16;
    params.fix_non_manifold = (flags >> 2) & 1u;
    // 0.002 mm and 0.005 mm on a part of 100 mm, in proportion on others.
    double size = 0.0;
    if (!mesh.vertices.empty()) {
        Point<3, float> lo = mesh.vertices.front().position, hi = lo;
        for (const Mesh3D::Vertex& v : mesh.vertices) {
            const Point<3, float>& p = v.position;
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        const double dx = double(hi.x) - lo.x, dy = double(hi.y) - lo.y, dz = double(hi.z) - lo.z;
        size = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    params.non_manifold_offset = float(2e-5 * size);
    params.fix_self_intersections = (flags >> 3) & 1u;
    params.decimate = (flags >> 5) & 1u;
    params.cell_size = float(5e-5 * size);
    const auto fix = std::make_unique<bv::mesh_fix>(meshRecord(mesh));
    const bool repaired = fix->auto_fix(params);
    // What a repair took away or joined, or the edge counts of a refused one.
    if (report) {
        const bv::mesh_fix::AutoFix_Report r = fix->report();
        report->removedFragments = r.removed_fragments;
        report->removedFaces = r.removed_faces;
        report->mergedShells = r.merged_shells;
        report->mergedVolume = r.merged_volume;
        report->filledCavities = r.filled_cavities;
        report->filledVolume = r.filled_volume;
        report->turnedShells = r.turned_shells;
        report->keptCavities = r.kept_cavities;
        report->openEdges = r.open_edges;
        report->nonManifoldEdges = r.non_manifold_edges;
        report->openEdgesLeft = r.open_edges_left;
        report->nonManifoldEdgesLeft = r.non_manifold_edges_left;
    }
    if (repaired)
        return true;
    if (failure) {
        using F = bv::mesh_fix::AutoFix_Failure;
        switch (fix->failure()) {
        case F::no_mesh: *failure = RepairFailure::NoMesh; break;
        case F::open: *failure = RepairFailure::Open; break;
        case F::non_manifold: *failure = RepairFailure::NonManifold; break;
        case F::self_intersecting: *failure = RepairFailure::SelfIntersecting; break;
        case F::inward: *failure = RepairFailure::Inward; break;
        case F::emptied: *failure = RepairFailure::Emptied; break;
        case F::none:
        case F::degenerate:
        case F::error:
        case F::not_written: *failure = RepairFailure::Error; break;
        }
    }
    // All or nothing: the turn goes back with the rest.
    if (flipped)
        mesh.flipFaces();
    return false;
}

} // namespace bvk

void gf_startMeshLoopThreads()
{
    bv::common::start_loop_threads();
}
