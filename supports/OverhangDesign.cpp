#include "supports/OverhangBatches.h"
#include "supports/SprtPart_.h"

#include "foundation/WorkSettings.h"
#include "params/RebarParam.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"
#include "supports/SupportFrame.h"

using bvk::SprtPart_;

namespace {

// cos 5 degrees: a downward neighbour this flat joins the overhang.
constexpr double kFlatNeighbour = 0.9961947;
// cos 60 degrees: overhang areas split at sharper bends.
constexpr float kSplitBend = 0.5f;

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
    std::vector<Point<3, float>> positions;
    mesh.transformedPositions(positions, m);
    // Each face is made in its own slot.
    faces.assign(mesh.faces.size(), SprtFace());
    gf_runSprtItems(
        faces.size(),
        [&](size_t i) {
            const Mesh3D::Face& f = mesh.faces[i];
            faces[i] = SprtFace(positions[f.corners[0]], positions[f.corners[1]], positions[f.corners[2]]);
        },
        nullptr);

    const float t = gf_supportParam().negSinAngle();
    upFaces.clear();
    // Each face's slope in parallel (bit 1: below the threshold, bit 2: facing up); the marks
    // then follow in face order.
    std::vector<uint8_t> slopes(faces.size(), 0);
    gf_runSprtItems(
        faces.size(),
        [&](size_t i) { slopes[i] = uint8_t((faces[i].normal.z < t ? 1 : 0) | (faces[i].normal.z > 0.0f ? 2 : 0)); },
        nullptr);
    std::vector<uint8_t> marks(faces.size(), 2);
    for (size_t i = 0; i < faces.size(); ++i) {
        if (slopes[i] & 1) {
            marks[i] = 0;
            for (const Mesh3D::EdgeLink& e : mesh.faces[i].edges) {
                if (e.neighbour < 0 || size_t(e.neighbour) >= faces.size())
                    continue;
                if (double(e.value) > kFlatNeighbour && faces[size_t(e.neighbour)].normal.z < -0.001f)
                    marks[size_t(e.neighbour)] = 0;
            }
        }
        if (slopes[i] & 2)
            upFaces.push_back(int(i));
    }
    for (size_t i = 0; i < faces.size(); ++i)
        if (marks[i] == 0)
            overhangSoup.push_back({faces[i].a, faces[i].b, faces[i].c});

    const SprtSettings& s = SprtSettings::instance();
    if (!s.edgeSupports && !s.gridSupports)
        return;
    std::vector<uint32_t> region;
    std::vector<int> ids;
    std::vector<uint8_t> boundaryMarks;
    const VertexPositionFn position = [&positions](uint32_t v) { return positions[v]; };
    for (size_t i = 0; i < faces.size(); ++i) {
        if (marks[i] != 0)
            continue;
        mesh.growFreshRegion(region, marks, uint32_t(i), kSplitBend);
        ids.assign(region.begin(), region.end());
        SprtBatch_* batch = newBatch();
        if (batch == nullptr)
            continue;
        batch->faces = faces.data();
        if (!batch->assignFaces(ids, faces)) {
            gf_disposeSprt(batch);
            continue;
        }
        batch->faces = faces.data();
        LoopList boundary;
        mesh.boundaryOfFaces(boundary, region, position, boundaryMarks);
        batch->setOutlines(boundary, faces);
        batches.push_back(batch);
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
