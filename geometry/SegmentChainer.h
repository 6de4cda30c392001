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
// tables' memory once the chains are traced; the chains stay until reset. Segments link by
// the mesh edges their ends lie on (the faces' corners, cutCorners), so the mesh's vertex face
// lists and edge links are not needed.
//
// Flags are a mesh type (MeshTypeBit): kMeshOffsetBit offsets the contour, kMeshHatchBit unites
// the closed paths, closes every open chain and (with a positive contour flag) keeps large open
// paths as closed ones and drops small holes.
class SegmentChainer
{
public:
    bool build(Contour<2, int>& contour, const Mesh3D& mesh, int32_t flags, const SliceCutOptions& section, int32_t z);
    void reset();

    // Chains of at least 2 points as 64-bit paths; with simplify, tenths become micrometres,
    // after dropping the points nearer than tolerance tenths to the line of their neighbours.
    static void chainsToPaths(Paths64& out, const RingList2D& chains, bool simplify, bool closed,
                              double tolerance = 0.5);

    // Start edge -> segment: open addressing over a power-of-two table; segment -1 marks a free
    // slot. An edge is its two mesh vertices, the lower index in the high word.
    std::vector<std::pair<uint64_t, int32_t>> endpoints;
    std::vector<uint64_t> endKeys;         // per segment: the edge that holds its end point
    std::vector<uint32_t> freeWords;       // bit set: segment not yet in a chain
    uint32_t freeCount = 0;                // bits in the set
    uint8_t simplify = 0;
    RingList2D closedChains;
    RingList2D openChains;
    std::vector<CutSegment> segments;

private:
    static constexpr uint64_t kNoEdge = ~uint64_t(0);
    // A vertex's key: no edge has all ones in its lower vertex.
    static uint64_t vertexKey(uint32_t v) { return uint64_t(0xFFFFFFFFu) << 32 | v; }

    void trace(int32_t s, const Mesh3D& mesh);
    // The free segment that starts on the edge where s ends, else, when s ends on a vertex in
    // the plane, one that starts on that vertex; or -1. Chains follow the mesh's edges, never
    // the points' coordinates: a segment shorter than the point grid still links.
    int32_t successor(int32_t s, const Mesh3D& mesh) const;
    int32_t startingOn(uint64_t key, int32_t s) const;
    size_t slotOf(uint64_t edge) const;
    static void cutEdges(uint64_t& start, uint64_t& end, const CutSegment& s, const Mesh3D& mesh);
    void finish(Contour<2, int>& contour, const SliceCutOptions& section, int32_t flags, int32_t z);

    bool isFree(int32_t i) const { return (freeWords[size_t(i) >> 5] >> (i & 31)) & 1u; }
    void clearFree(int32_t i) { freeWords[size_t(i) >> 5] &= ~(1u << (i & 31)); }
};

} // namespace bvk

// Builds a layer contour from closed and open micrometre paths (both consumed). z is the cut
// height in micrometres; it limits the first-layer outer offset adjustment (fillet).
void gf_finishLayerContour(bvk::Contour<2, int>& contour, int32_t flags, const bvk::SliceCutOptions& section,
                           bvk::Paths64& closed, bvk::Paths64& open, int32_t z);
