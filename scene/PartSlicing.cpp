/*
 * Cuts one part's mesh into horizontal cross-sections keyed by height. Callers enter through
 * sliceLayersOfPart, which forwards to an installed slicer or else to the default below. The
 * default turns the thickness into whole micrometres, places the vertices as integers, notes each
 * face's z range, lists the cut heights, then cuts and chains each height as a parallel task. The
 * tasks share the vertices and ranges read-only and meet only at the result map.
 */
#include "scene/PartSlicing.h"

#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"
#include "geometry/SegmentChainer.h"
#include "params/SliceCutSettings.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace {

std::atomic<SliceLayersOfPartFn> g_sliceLayersOfPart{nullptr};

// The mesh type the chainer builds a solid part's layer with.
constexpr int32_t kSolidMeshType = 7;

} // namespace

int sliceLayersOfPart(PartLayerMap& layers, const bvk::Part3D* part, float thicknessMm)
{
    // Loaded once, so a concurrent reset to null cannot fall between the test and the call.
    const SliceLayersOfPartFn fn = g_sliceLayersOfPart.load();
    return fn ? fn(layers, part, thicknessMm) : gf_sliceLayersOfPartDefault(layers, part, thicknessMm);
}

void gf_setSliceLayersOfPart(SliceLayersOfPartFn fn)
{
    g_sliceLayersOfPart.store(fn);
}

int gf_sliceLayersOfPartDefault(PartLayerMap& layers, const bvk::Part3D* part, float thicknessMm)
{
    layers.clear();
    if (!part)
        return 0;
    // The 0.001 offsets float rounding: 0.29f gives 289.99999, which would truncate to 289 instead
    // of 290.
    const double um = double(thicknessMm) * 1000.0 + 0.001;
    // Not a number, or beyond the int range: nothing can be cut.
    if (!(um >= 0.0 && um < 2147483647.0))
        return 0;
    const int stepUm = int(um);
    const bvk::MeshData3D* entry = part->entry;
    if (stepUm <= 0 || !entry || !entry->mesh.isPresent())
        return stepUm;
    const bvk::Mesh3D& mesh = entry->mesh;

    // Tenths of a micrometre keep the cuts exact and let the chainer match ends by distance.
    std::vector<bvk::IntVertex> vertices;
    mesh.verticesToUm(vertices, part->trfm, 10000.0f);
    // Stays index-parallel to mesh.faces.
    std::vector<bvk::IntRange> ranges;
    ranges.reserve(mesh.faces.size());
    // Without faces lo stays above hi, so no height is produced.
    int64_t lo = INT32_MAX;
    int64_t hi = INT32_MIN;
    for (const bvk::Mesh3D::Face& f : mesh.faces) {
        const int32_t z[3] = {vertices[f.corners[0]][2], vertices[f.corners[1]][2], vertices[f.corners[2]][2]};
        const bvk::IntRange r = {std::min({z[0], z[1], z[2]}), std::max({z[0], z[1], z[2]})};
        lo = std::min<int64_t>(lo, r[0]);
        hi = std::max<int64_t>(hi, r[1]);
        ranges.push_back(r);
    }
    std::vector<int> heights;
    const int64_t step = int64_t(stepUm) * 10;
    // Cuts run at mid-layer: lo 0, hi 1000 and step 500 give heights 250 and 750, stored under
    // keys 25 and 75. The 64-bit counter can step past the int range without overflow.
    for (int64_t h = lo + step / 2; h <= hi; h += step)
        heights.push_back(int(h));

    SliceSection defaults;
    defaults.resetDefaults();
    bvk::SliceCutOptions options;
    gf_sliceCutOptions(options, defaults);

    bvk::MultiTaskMP task;
    task.reset();
    task.job = [&](int32_t height) {
        bvk::SegmentChainer chainer;
        if (!mesh.sliceFacesAtZ(chainer.segments, vertices.data(), ranges.data(), height))
            return;
        chainer.simplify = 1;
        bvk::Contour<2, int> contour;
        contour.flag = 1;
        if (!chainer.build(contour, mesh, kSolidMeshType, options, height))
            return;
        // Locked only for the insertion, so cutting and chaining stay parallel.
        bvk::MutexGuard lock(resultMutex);
        layers[height / 10].swap(contour);
    };
    if (task.setItems(heights))
        gf_runParallel(&task);
    return stepUm;
}
