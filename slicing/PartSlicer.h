#pragma once

// Cutting parts into layer contours: the mesh cut shared by the slicing stage, the part records
// and plane clip (sliceLayersOfPart), support design (sliceMeshLayers) and nesting, and the
// per-layer callbacks of the part-slicing stage.
//
// Each caller owns its scratch: the stage keeps one PartSliceJob for the run, sliceMeshLayers
// and nesting fill their own MeshSliceScratch, so none of them can overwrite another's state.

#include "foundation/MemoryHints.h"
#include "geometry/Contour.h"
#include "geometry/Mesh3D.h"
#include "geometry/SliceCutOptions.h"
#include "params/SliceSection.h"
#include "slicing/LayersManager.h"

#include <cstdint>
#include <map>
#include <vector>

namespace bvk {
class Part3D;
struct MeshData3D;
class ProcessParam;
} // namespace bvk

// Heights are in tenths of a micrometre, the unit of the integer vertices.
struct MeshSliceScratch {
    UnfilledVector<bvk::IntVertex> vertexGrid; // filled in parallel
    UnfilledVector<bvk::IntRange> faceRanges; // (min z, max z) per face, filled in parallel
    std::vector<int32_t> layerHeights;     // layer mid-heights to cut
    // Faces crossed by each height (layerFaces from layerStart[i] to layerStart[i + 1]), so that
    // a cut reads only its own faces; empty when the lists would be too long.
    std::vector<uint32_t> layerStart;
    UnfilledVector<uint32_t> layerFaces; // written whole on the workers
    SliceSection section;                  // reset to the defaults by every preparation
    bvk::SliceCutOptions options;          // of section, filled by every preparation
    LayerCutOptions cut;                   // layer grid; set by the caller before preparing
};

// Fills the scratch from mesh placed by m (null: identity): vertices in 0.1 um, face z ranges
// and the cut heights inside the mesh's z range (relative: the grid starts at the mesh's lowest
// point and ignores the thickness range). True when at least one height exists.
bool prepareMeshSlicingInto(MeshSliceScratch& scratch, const bvk::Mesh3D* mesh, const float m[16], bool relative);

// The contour of mesh at one height of the prepared scratch, with the chainer's corrections of
// options and the mesh type (MeshData3D::MeshType); out's flag byte is kept. The fillet limit
// gets the height in micrometres. True when out has polygons or open lines.
bool sliceMeshAtHeight(const MeshSliceScratch& scratch, bvk::Contour<2, int>& out, const bvk::Mesh3D& mesh,
                       const bvk::SliceCutOptions& options, int32_t height, int meshType);

// Mesh under m cut into layers of thicknessMm counted from its lowest point, keyed by
// mid-height in micrometres; default section, solid type, flag byte 1; on the parallel workers
// when parallel. Out is cleared first; a thickness that is not a positive number of
// micrometres leaves it empty. The support design's mesh slicer.
void sliceMeshLayers(std::map<int, bvk::Contour<2, int>>& out, const bvk::Mesh3D& mesh, const float m[16],
                     float thicknessMm, bool parallel);
// The part's mesh under its transform through sliceMeshLayers; the thickness used in
// micrometres, 0 for a null part. The slicing layer's answer to sliceLayersOfPart.
int gf_slicePartLayers(std::map<int, bvk::Contour<2, int>>& out, const bvk::Part3D* part, float thicknessMm);
// Installs gf_slicePartLayers as the scene's part slicer; the program calls it at start-up.
void gf_installPartSlicing();

// The part-slicing stage's state of the part whose layers run: fixed while its items run, read
// by the workers without a lock.
struct PartSliceJob {
    MeshSliceScratch scratch;
    const bvk::Part3D* part = nullptr;
    const bvk::MeshData3D* entry = nullptr;
    const bvk::ProcessParam* plan = nullptr;
    float zOffset = 0.f;   // slice parts: the part's z translation, mm
    int32_t thickness = 0; // layer thickness of the run, um
    bvk::SliceCutOptions planOptions; // the plan's corrections, filled by prepareMeshPart
};

// Sets the job's part, composes the plan's scale into its transform and prepares the scratch
// (cut options of the job's thickness and range). False when the part, its mesh or any layer
// height is missing.
bool prepareMeshPart(PartSliceJob& job, const bvk::Part3D* part, const bvk::ProcessParam* plan);
// Sets the job's slice part and z offset; items := the ids of its slice layers. False when the
// part, its entry or its layers are missing.
bool prepareContourPart(PartSliceJob& job, std::vector<int>& items, const bvk::Part3D* part,
                        const bvk::ProcessParam* plan);
// Per-item callbacks of the stage (workers): a mesh height in 0.1 um, a slice-layer id.
void sliceMeshLayer(const PartSliceJob& job, int32_t height);
void sliceContourLayer(const PartSliceJob& job, int32_t layerId);
// Queues the part's contour for layer + erase; the reference layer also fills the layers below
// it. Nothing for an empty contour or a layer below "refer".
void queuePartLayer(const bvk::Contour<2, int>& contour, const SliceSection& section, int layer, uint16_t partId);
