#include "slicing/PartSlicer.h"

#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"
#include "foundation/WorkFolders.h"
#include "geometry/Math3D.h"
#include "geometry/MeshSliceCut.h"
#include "geometry/SegmentChainer.h"
#include "params/ProcessParam.h"
#include "params/SliceCutSettings.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"
#include "scene/PartSlicing.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Empty height bounds of the integer mesh: any face's range replaces them.
constexpr int32_t kEmptyLow = 268435465;
constexpr int32_t kEmptyHigh = -268435455;

// A mesh sliced for its sections is chained as a solid: offset, hatch closing and union.
constexpr int32_t kSolidContourFlags = kMeshOffsetBit | kMeshHatchBit | kMeshBooleanBit;

// The face lists per height hold at most this many entries per face (tall faces of many
// layers would make them larger than the mesh); beyond it every cut filters all faces.
constexpr size_t kFaceListsPerFace = 8;

// Faces one hand-out of a parallel pass over a mesh's faces takes; the face lists are built by
// fixed blocks of faces, so that their order never depends on the threads.
constexpr size_t kFacesPerPiece = 32768;

// layerStart/layerFaces of the scratch: each non-flat face under every height its z range holds,
// in face order. Each block of faces counts its entries per height, then writes them from its
// own offsets.
void buildFaceLists(MeshSliceScratch& s)
{
    s.layerStart.clear();
    s.layerFaces.clear();
    const std::vector<int32_t>& h = s.layerHeights;
    const size_t faces = s.faceRanges.size();
    const size_t blocks = (faces + kFacesPerPiece - 1) / kFacesPerPiece;
    // The heights step evenly (gf_layerCutHeights): a face's first height is guessed from its
    // low end and then moved to the exact one, so that any sorted list still gives the same.
    const size_t heights = h.size();
    const double perUnit =
        heights > 1 && h.back() > h.front() ? double(heights - 1) / (double(h.back()) - double(h.front())) : 0.0;
    const auto firstAtOrAbove = [&h, heights, perUnit](int32_t z) {
        const double guess = heights > 0 ? (double(z) - double(h.front())) * perUnit : 0.0;
        size_t i = guess <= 0.0 ? 0 : guess >= double(heights) ? heights : size_t(guess);
        while (i > 0 && h[i - 1] >= z)
            --i;
        while (i < heights && h[i] < z)
            ++i;
        return i;
    };
    // body(f, i) for every non-flat face f of [begin, end) and every height i its z range holds.
    const auto forHeights = [&](size_t begin, size_t end, const auto& body) {
        for (size_t f = begin; f < end; ++f) {
            const bvk::IntRange& r = s.faceRanges[f];
            if (r[0] == r[1])
                continue;
            for (size_t i = firstAtOrAbove(r[0]); i < heights && h[i] <= r[1]; ++i)
                body(f, i);
        }
    };
    // counts[b][i]: entries of block b under height i; later the block's next slot there.
    std::vector<std::vector<uint32_t>> counts(blocks);
    std::vector<size_t> totals(blocks, 0);
    gf_runRanges(faces, kFacesPerPiece, [&](size_t begin, size_t end) {
        const size_t b = begin / kFacesPerPiece;
        std::vector<uint32_t>& c = counts[b];
        c.assign(h.size(), 0);
        // Counted apart and stored once: neighbouring blocks' totals share a cache line.
        size_t n = 0;
        forHeights(begin, end, [&](size_t, size_t i) {
            ++c[i];
            ++n;
        });
        totals[b] = n;
    });
    size_t total = 0;
    for (size_t t : totals)
        total += t;
    const size_t limit = std::max<size_t>(faces * kFaceListsPerFace, h.size());
    if (total > limit)
        return;
    std::vector<uint32_t> start(h.size() + 1, 0);
    for (size_t i = 0; i < h.size(); ++i) {
        uint32_t at = start[i];
        for (std::vector<uint32_t>& c : counts) {
            const uint32_t n = c[i];
            c[i] = at;
            at += n;
        }
        start[i + 1] = at;
    }
    gf_reserveFaulted(s.layerFaces, total);
    s.layerFaces.resize(total);
    gf_runRanges(faces, kFacesPerPiece, [&](size_t begin, size_t end) {
        std::vector<uint32_t>& next = counts[begin / kFacesPerPiece];
        forHeights(begin, end, [&](size_t f, size_t i) { s.layerFaces[next[i]++] = uint32_t(f); });
    });
    s.layerStart.swap(start);
}

// A scale factor this close to 1 counts as 1, one this close to 0 turns scaling off.
constexpr float kScaleTolerance = 0.001f;

// int(t x 1000 + 0.001) micrometres; 0 for what is not a positive number in the int range.
int thicknessUm(float thicknessMm)
{
    const double um = double(thicknessMm) * 1000.0 + 0.001;
    if (!(um >= 1.0 && um < 2147483647.0))
        return 0;
    return int(um);
}

// The plan's scale about the platform origin, when it is a real one.
bool planScale(float out[16], const SliceSection& section)
{
    const float* s = section.scale;
    bool allOne = true;
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(s[i]) >= kScaleTolerance))
            return false;
        allOne = allOne && std::fabs(s[i] - 1.f) < kScaleTolerance;
    }
    if (allOne)
        return false;
    const float m[16] = {s[0], 0, 0, 0, 0, s[1], 0, 0, 0, 0, s[2], 0, 0, 0, 0, 1};
    std::copy(m, m + 16, out);
    return true;
}

} // namespace

bool prepareMeshSlicingInto(MeshSliceScratch& scratch, const bvk::Mesh3D* mesh, const float m[16], bool relative)
{
    scratch.vertexGrid.clear();
    scratch.faceRanges.clear();
    scratch.layerHeights.clear();
    scratch.layerStart.clear();
    scratch.layerFaces.clear();
    scratch.section.resetDefaults();
    gf_sliceCutOptions(scratch.options, scratch.section);
    if (!mesh)
        return false;
    mesh->verticesToUm(scratch.vertexGrid, m, 10000.0f);
    const size_t faces = mesh->faces.size();
    gf_reserveLarge(scratch.faceRanges, faces);
    scratch.faceRanges.resize(faces);
    // Each block's own bounds, joined afterwards: minimum and maximum do not depend on the order.
    std::vector<bvk::IntRange> bounds((faces + kFacesPerPiece - 1) / kFacesPerPiece, {kEmptyLow, kEmptyHigh});
    const auto& v = scratch.vertexGrid;
    gf_runRanges(faces, kFacesPerPiece, [&](size_t begin, size_t end) {
        // Kept apart and stored once: neighbouring blocks' bounds share a cache line.
        bvk::IntRange range = {kEmptyLow, kEmptyHigh};
        for (size_t i = begin; i < end; ++i) {
            const uint32_t* c = mesh->faces[i].corners;
            const int32_t z[3] = {v[c[0]][2], v[c[1]][2], v[c[2]][2]};
            const bvk::IntRange r = {std::min({z[0], z[1], z[2]}), std::max({z[0], z[1], z[2]})};
            range[0] = std::min(range[0], r[0]);
            range[1] = std::max(range[1], r[1]);
            ::new (&scratch.faceRanges[i]) bvk::IntRange(r);
        }
        bounds[begin / kFacesPerPiece] = range;
    });
    int32_t range[2] = {kEmptyLow, kEmptyHigh};
    for (const bvk::IntRange& b : bounds) {
        range[0] = std::min(range[0], b[0]);
        range[1] = std::max(range[1], b[1]);
    }
    if (range[0] > range[1])
        return false;
    LayerCutOptions cut = scratch.cut;
    if (relative)
        cut.multiThickness = false;
    gf_layerCutHeights(scratch.layerHeights, range, relative, cut);
    if (scratch.layerHeights.empty())
        return false;
    buildFaceLists(scratch);
    return true;
}

bool sliceMeshAtHeight(const MeshSliceScratch& scratch, bvk::Contour<2, int>& out, const bvk::Mesh3D& mesh,
                       const bvk::SliceCutOptions& options, int32_t height, int meshType)
{
    out.reset();
    if (scratch.vertexGrid.size() != mesh.vertices.size() || scratch.faceRanges.size() != mesh.faces.size())
        return false; // not prepared from this mesh
    bvk::SegmentChainer chainer;
    const std::vector<int32_t>& h = scratch.layerHeights;
    const auto at = std::lower_bound(h.begin(), h.end(), height);
    bool cut = false;
    if (at != h.end() && *at == height && scratch.layerStart.size() == h.size() + 1) {
        const size_t i = size_t(at - h.begin());
        const uint32_t* first = scratch.layerFaces.data() + scratch.layerStart[i];
        cut = gf_sliceListedFacesAtZ(mesh, chainer.segments, scratch.vertexGrid.data(), scratch.faceRanges.data(),
                                     height, first, scratch.layerStart[i + 1] - scratch.layerStart[i]);
    } else {
        cut = mesh.sliceFacesAtZ(chainer.segments, scratch.vertexGrid.data(), scratch.faceRanges.data(), height);
    }
    if (!cut)
        return false;
    // The cut is in tenths; the chainer rounds to micrometres and gives the fillet micrometres.
    chainer.simplify = 1;
    return chainer.build(out, mesh, meshType, options, height) && out.hasContent();
}

void sliceMeshLayers(std::map<int, bvk::Contour<2, int>>& out, const bvk::Mesh3D& mesh, const float m[16],
                     float thicknessMm, bool parallel)
{
    out.clear();
    MeshSliceScratch scratch;
    scratch.cut.thickness = thicknessUm(thicknessMm);
    if (scratch.cut.thickness <= 0 || !prepareMeshSlicingInto(scratch, &mesh, m, true))
        return;
    const auto cutOne = [&](int32_t height, bool locked) {
        bvk::Contour<2, int> contour;
        contour.flag = 1;
        if (!sliceMeshAtHeight(scratch, contour, mesh, scratch.options, height, kSolidContourFlags))
            return;
        if (!locked) {
            out[height / 10].swap(contour);
            return;
        }
        bvk::MutexGuard lock(resultMutex);
        out[height / 10].swap(contour);
    };
    if (!parallel) {
        for (int32_t h : scratch.layerHeights)
            cutOne(h, false);
        return;
    }
    // The heights crossing the most faces first, so that no long cut is left to one thread at
    // the end; each height writes its own entry, so the order changes nothing else.
    std::vector<int32_t> order(scratch.layerHeights.begin(), scratch.layerHeights.end());
    if (scratch.layerStart.size() == order.size() + 1) {
        const auto crossed = [&scratch](size_t i) { return scratch.layerStart[i + 1] - scratch.layerStart[i]; };
        std::vector<size_t> byCount(order.size());
        for (size_t i = 0; i < byCount.size(); ++i)
            byCount[i] = i;
        std::stable_sort(byCount.begin(), byCount.end(), [&](size_t a, size_t b) { return crossed(a) > crossed(b); });
        for (size_t i = 0; i < byCount.size(); ++i)
            order[i] = scratch.layerHeights[byCount[i]];
    }
    bvk::MultiTaskMP task;
    task.job = [&](int32_t height) { cutOne(height, true); };
    if (task.setItems(order))
        gf_runParallel(&task);
}

int gf_slicePartLayers(std::map<int, bvk::Contour<2, int>>& out, const bvk::Part3D* part, float thicknessMm)
{
    out.clear();
    if (!part)
        return 0;
    const int um = thicknessUm(thicknessMm);
    const bvk::MeshData3D* entry = part->entry;
    if (um > 0 && entry && entry->mesh.isPresent())
        sliceMeshLayers(out, entry->mesh, part->trfm, thicknessMm, true);
    return um;
}

void gf_installPartSlicing()
{
    gf_setSliceLayersOfPart(&gf_slicePartLayers);
}

bool prepareMeshPart(PartSliceJob& job, const bvk::Part3D* part, const bvk::ProcessParam* plan)
{
    job.part = part;
    job.plan = plan;
    job.entry = part ? part->entry : nullptr;
    job.zOffset = 0.f;
    if (!job.entry || !job.entry->mesh.isPresent())
        return false;
    float m[16];
    std::copy(part->trfm, part->trfm + 16, m);
    float scale[16];
    if (plan && planScale(scale, plan->slic))
        gf_multMatrix4(m, scale);
    job.scratch.cut.thickness = job.thickness;
    if (!prepareMeshSlicingInto(job.scratch, &job.entry->mesh, m, false))
        return false;
    gf_sliceCutOptions(job.planOptions, plan ? plan->slic : job.scratch.section);
    return true;
}

bool prepareContourPart(PartSliceJob& job, std::vector<int>& items, const bvk::Part3D* part,
                        const bvk::ProcessParam* plan)
{
    items.clear();
    job.part = part;
    job.plan = plan;
    job.entry = part ? part->entry : nullptr;
    if (!job.entry)
        return false;
    job.zOffset = part->trfm[14];
    for (const auto& layer : job.entry->layers.layers)
        items.push_back(layer.first);
    return !items.empty();
}

namespace {

// Top-level parts are the part's own layers; supports and tools under a mesh root are not.
int8_t contourFlag(const bvk::Part3D& part)
{
    return part.isTopMesh() ? 1 : 0;
}

} // namespace

void sliceMeshLayer(const PartSliceJob& job, int32_t height)
{
    if (!job.plan || !job.part || !job.entry)
        return;
    const int layer = gf_layerAtHeightFor(height / 10, job.thickness);
    bvk::Contour<2, int> contour;
    contour.flag = contourFlag(*job.part);
    if (sliceMeshAtHeight(job.scratch, contour, job.entry->mesh, job.planOptions, height, job.part->tag))
        queuePartLayer(contour, job.plan->slic, layer, job.part->id);
}

void sliceContourLayer(const PartSliceJob& job, int32_t layerId)
{
    if (!job.plan || !job.part || !job.entry)
        return;
    const auto found = job.entry->layers.layers.find(layerId);
    if (found == job.entry->layers.layers.end())
        return;
    const bvk::SliceLayers2D::Layer& source = found->second;
    const float placedZ = job.zOffset + source.z;
    const int layer = gf_layerAtHeightFor(int(placedZ * 1000.f), job.thickness);
    if (layer <= 0)
        return; // at or below the platform
    bvk::Contour<2, int> contour;
    contour.flag = contourFlag(*job.part);

    SliceSection section;
    section.copyFrom(job.plan->slic);
    if (!section.beam_2d) {
        section.outin = 0;
        section.inout = 0;
    }
    const float sx = section.zoom_2d ? section.scale[0] : 1.f;
    const float sy = section.zoom_2d ? section.scale[1] : 1.f;
    const float* m = job.part->trfm;
    bvk::Paths64 closed;
    bvk::Paths64 open;
    for (const bvk::Polyline<2, float>& line : source.polylines) {
        bvk::Path64 path;
        path.reserve(line.points.size());
        for (const bvk::Point<2, float>& p : line.points) {
            const float x = (m[0] * p.x + m[4] * p.y + m[12]) * sx * 1000.f;
            const float y = (m[1] * p.x + m[5] * p.y + m[13]) * sy * 1000.f;
            path.emplace_back(int64_t(x), int64_t(y));
        }
        ((line.kind & bvk::kPolylineClosed) ? closed : open).push_back(std::move(path));
    }
    bvk::SliceCutOptions options;
    gf_sliceCutOptions(options, section);
    // The fillet limit compares micrometres, as the mesh cut's.
    gf_finishLayerContour(contour, job.part->tag, options, closed, open, int32_t(source.z * 1000.f));
    queuePartLayer(contour, job.plan->slic, layer, job.part->id);
}

void queuePartLayer(const bvk::Contour<2, int>& contour, const SliceSection& section, int layer, uint16_t partId)
{
    if (!contour.hasContent() || layer < int(section.refer))
        return;
    std::string record;
    gf_encodeContourRecord(record, contour, int16_t(partId));
    if (record.empty())
        return;
    const int erase = int(section.erase);
    if (layer == int(section.refer)) {
        // The reference layer's outline fills every layer below it.
        for (int below = 1; below < int(section.refer) + erase; ++below) {
            std::string copy = record;
            bvk::LayersManager::queueContourRecord(below, copy);
        }
    }
    bvk::LayersManager::queueContourRecord(layer + erase, record);
}
