#include "supports/OverhangBatches.h"
#include "supports/SprtPart_.h"

#include "foundation/MemoryHints.h"
#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "params/RebarParam.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"
#include "supports/SupportFrame.h"

#include <mutex>

using bvk::SprtPart_;

namespace {

// cos 5 degrees: a downward neighbour this flat joins the overhang.
constexpr double kFlatNeighbour = 0.9961947;
// cos 60 degrees: overhang areas split at sharper bends.
constexpr float kSplitBend = 0.5f;
// Faces (or vertices) one hand-out of a pass over all of them takes.
constexpr size_t kFacesPerChunk = 4096;
// Faces of an overhang region whose outline is found with every thread.
constexpr size_t kLargeRegion = 16384;

} // namespace

bool SprtPart_::designOnMesh(std::vector<Primitive<3, 3, float>>& overhangSoup, Part3D* part)
{
    clear();
    if (part == nullptr)
        return false;
    float m[16];
    if (const Mesh3D* mesh = placedMesh(part, m))
        designFromMesh(overhangSoup, *mesh, m);
    return true;
}

const bvk::Mesh3D* SprtPart_::placedMesh(const Part3D* part, float m[16])
{
    // The entry's own mesh with its topology: the edge bends are the part's, and a design
    // copies nothing of a large mesh.
    if (part == nullptr || part->dim != DimMesh || part->entry == nullptr || !part->entry->mesh.isPresent())
        return nullptr;
    toSupportFrame(m, part->trfm);
    return &part->entry->mesh;
}

void SprtPart_::designFromMesh(std::vector<Primitive<3, 3, float>>& overhangSoup, const Mesh3D& mesh,
                               const float m[16])
{
    // Every pass over the faces runs on the workers, each writing only its own entries: no
    // thread clears, fills or marks all faces alone.
    const size_t n = mesh.faces.size();
    UnfilledVector<Point<3, float>> positions(mesh.vertices.size());
    gf_runSprtItems(
        positions.size(),
        [&](size_t v) {
            const Point<3, float>& p = mesh.vertices[v].position;
            ::new (&positions[v]) Point<3, float>(m ? gf_transformPoint4(m, p) : p);
        },
        nullptr, kFacesPerChunk);

    // Bit 1: below the overhang threshold; bit 2: facing up.
    const float threshold = gf_supportParam().negSinAngle();
    faces.clear();
    gf_reserveLarge(faces, n);
    faces.resize(n);
    UnfilledVector<uint8_t> slopes(n);
    std::vector<uint8_t> marks;
    gf_resizeTouched(marks, n);
    gf_runSprtItems(
        n,
        [&](size_t i) {
            const Mesh3D::Face& f = mesh.faces[i];
            const SprtFace* face =
                ::new (&faces[i]) SprtFace(positions[f.corners[0]], positions[f.corners[1]], positions[f.corners[2]]);
            const float z = face->normal().z;
            slopes[i] = uint8_t((z < threshold ? 1 : 0) | (z > 0.0f ? 2 : 0));
            marks[i] = (slopes[i] & 1) ? 0 : 2;
        },
        nullptr, kFacesPerChunk);
    // A downward neighbour across a flat edge joins the overhang; every mark written is 0, so
    // the order of the writes does not matter.
    gf_runSprtItems(
        n,
        [&](size_t i) {
            if (!(slopes[i] & 1))
                return;
            for (const Mesh3D::EdgeLink& e : mesh.faces[i].edges) {
                if (e.neighbour < 0 || size_t(e.neighbour) >= n)
                    continue;
                if (double(e.value) > kFlatNeighbour && faces[size_t(e.neighbour)].normal().z < -0.001f)
                    __atomic_store_n(&marks[size_t(e.neighbour)], uint8_t(0), __ATOMIC_RELAXED);
            }
        },
        nullptr, kFacesPerChunk);
    gf_selectSprtItems(upFaces, n, [&](size_t i) { return (slopes[i] & 2) != 0; });
    UnfilledVector<int> overhang;
    gf_selectSprtItems(overhang, n, [&](size_t i) { return marks[i] == 0; });
    const size_t first = overhangSoup.size();
    gf_reserveFaulted(overhangSoup, first + overhang.size());
    overhangSoup.resize(first + overhang.size());
    gf_runSprtItems(
        overhang.size(),
        [&](size_t k) {
            const SprtFace& f = faces[size_t(overhang[k])];
            overhangSoup[first + k] = {f.a, f.b, f.c};
        },
        nullptr, kFacesPerChunk);

    const SprtSettings& s = SprtSettings::instance();
    if (!s.edgeSupports && !s.gridSupports)
        return;
    // Regions of the overhang faces, each ascending, in order of their lowest face.
    std::vector<std::vector<uint32_t>> regions;
    mesh.growFreshRegions(regions, marks, kSplitBend);
    std::vector<SprtBatch_*> made(regions.size(), nullptr);
    for (size_t k = 0; k < regions.size(); ++k)
        made[k] = newBatch();
    std::vector<uint8_t> kept(regions.size(), 0);
    // Mark buffers of the mesh's size, all 0 between uses, one per worker at most.
    std::mutex spareMutex;
    std::vector<std::vector<uint8_t>> spare;
    const VertexPositionFn position = [&positions](uint32_t v) { return positions[v]; };
    const auto fill = [&](size_t k) {
        SprtBatch_* batch = made[k];
        if (batch == nullptr)
            return;
        batch->faces = faces.data();
        if (!batch->assignFaces(std::vector<int>(regions[k].begin(), regions[k].end()), faces.data()))
            return;
        batch->faces = faces.data();
        std::vector<uint8_t> zeroMarks;
        {
            std::lock_guard<std::mutex> lock(spareMutex);
            if (!spare.empty()) {
                zeroMarks.swap(spare.back());
                spare.pop_back();
            }
        }
        LoopList boundary;
        mesh.boundaryOfRegion(boundary, regions[k], position, zeroMarks);
        batch->setOutlines(boundary, faces.data(), faces.size());
        kept[k] = 1;
        std::lock_guard<std::mutex> lock(spareMutex);
        spare.push_back(std::move(zeroMarks));
    };
    // A large region alone, its outline found with every thread; then the others side by side.
    std::vector<int> small;
    for (size_t k = 0; k < regions.size(); ++k) {
        if (regions[k].size() >= kLargeRegion)
            fill(k);
        else
            small.push_back(int(k));
    }
    gf_runSprtItems(small.size(), [&](size_t i) { fill(size_t(small[i])); }, nullptr, 1);
    for (size_t k = 0; k < made.size(); ++k) {
        if (made[k] == nullptr)
            continue;
        if (kept[k])
            batches.push_back(made[k]);
        else
            gf_disposeSprt(made[k]);
    }
}

void SprtPart_::buildFootprint(Part3D* part, int delta)
{
    footprint.reset();
    float m[16];
    const Mesh3D* mesh = placedMesh(part, m);
    if (mesh == nullptr)
        return;
    std::vector<Point<3, float>> positions;
    mesh->transformedPositions(positions, m);
    int32_t counts[2] = {0, 0};
    RingList2D::FloatRings rings;
    mesh->countFacesBySign(counts, rings, positions, 2);
    RingList2D::mergeClusters(rings);
    if (!rings.empty())
        gf_uniteRings(footprint, rings);
    footprint.simplifyAll(20, 900);
    if (delta != 0 && footprint.hasContent())
        footprint.offset({delta, delta, 2, 0, 0});
}
