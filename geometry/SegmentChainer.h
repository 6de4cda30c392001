#pragma once

#include "external/ClipPath64.h"
#include "geometry/Contour.h"
#include "geometry/MeshTypeBits.h"
#include "geometry/RingList2D.h"
#include "geometry/SliceCutOptions.h"
#include "geometry/TriangleCut.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace bvk {

// Turns the cut segments of one mesh at one height into the contour of a layer. The caller
// fills segments (one record per cut face), sets simplify when the segments are in tenths of
// a micrometre, calls build, then reset. build hands back the segments' and the tracing
// tables' memory once the chains are traced; the chains stay until reset.
//
// Flags are a mesh type (MeshTypeBit): kMeshOffsetBit offsets the contour, kMeshHatchBit unites
// the closed paths, closes every open chain and (with a positive contour flag) keeps large open
// paths as closed ones and drops small holes.
class SegmentChainer
{
public:
    bool build(Contour<2, int>& contour, const Mesh3D& mesh, int32_t flags, const SliceCutOptions& section, int32_t z);
    void reset();

    // Chains of at least 2 points as 64-bit paths; with simplify, tenths become micrometres.
    static void chainsToPaths(Paths64& out, const RingList2D& chains, bool simplify, bool closed);

    // Face -> its segment: open addressing over a power-of-two table; segment -1 marks a free slot.
    std::vector<std::pair<uint32_t, int32_t>> endpoints;
    std::vector<uint32_t> freeWords;       // bit set: segment not yet in a chain
    uint32_t freeCount = 0;                // bits in the set
    uint8_t simplify = 0;
    RingList2D closedChains;
    RingList2D openChains;
    std::vector<CutSegment> segments;

private:
    void trace(int32_t s, const Mesh3D& mesh);
    int32_t nextAtVertex(int32_t s, const Mesh3D& mesh) const;
    int32_t nextAcrossEdge(int32_t s) const;
    bool qualifies(int32_t candidate, const CutSegment& current) const;
    // Segment of the face, or -1.
    int32_t segmentOf(uint32_t face) const;
    size_t slotOf(uint32_t face) const;
    void finish(Contour<2, int>& contour, const SliceCutOptions& section, int32_t flags, int32_t z);

    bool isFree(int32_t i) const { return (freeWords[size_t(i) >> 5] >> (i & 31)) & 1u; }
    void clearFree(int32_t i) { freeWords[size_t(i) >> 5] &= ~(1u << (i & 31)); }
};

} // namespace bvk

// Builds a layer contour from closed and open micrometre paths (both consumed). z is the cut
// height in micrometres; it limits the first-layer outer offset adjustment (fillet).
void gf_finishLayerContour(bvk::Contour<2, int>& contour, int32_t flags, const bvk::SliceCutOptions& section,
                           bvk::Paths64& closed, bvk::Paths64& open, int32_t z);
