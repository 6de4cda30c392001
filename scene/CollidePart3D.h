#pragma once

// The collision check of the layout: every part sliced at a small step, the cross-sections
// grouped by layer height into buckets, and the buckets searched on the parallel workers for
// two parts whose sections intersect. The first pair found ends the search.
//
// Threads: the buckets are filled on one thread, then only read while the workers search.
// hitPair is written under resultMutex and read atomically, so a worker skipping work and the
// caller reading the result both see one whole pair.

#include "geometry/Contour.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace bvk {

class Part3D;

class CollidePart3D
{
public:
    // Lower id first; (0, 0) for none. Eight bytes, so the atomic needs no lock.
    struct Pair {
        int32_t first = 0;
        int32_t second = 0;
    };

    // Layer height in micrometres (of the layer that opened the bucket) -> section per part id.
    std::map<int32_t, std::map<uint16_t, Contour<2, int>>> layers;
    std::atomic<Pair> hitPair{Pair()};
    // Half the slicing step in micrometres: layers closer than this share a bucket.
    int32_t halfStep = 0;

    CollidePart3D() = default;
    virtual ~CollidePart3D();
    CollidePart3D(const CollidePart3D&) = delete;
    CollidePart3D& operator=(const CollidePart3D&) = delete;

    // Slices every part at step (mm) and files its layers; false, nothing changed, for fewer
    // than two parts. The caller keeps the parts from changing meanwhile.
    bool prepare(const std::vector<Part3D*>& parts, float step);
    // The contour's content moves into the bucket; contour receives the slot's old content.
    void addLayerContour(Contour<2, int>& contour, int height, uint16_t partId);
    // Searches the buckets on the parallel workers while the hub's cancel flag is clear.
    std::pair<int, int> firstCollidingPair();
};

} // namespace bvk

// The first (p, q), p before q in ascending id order, whose sections intersect.
bool gf_firstIntersectingPair(std::pair<int, int>& out, const std::map<uint16_t, bvk::Contour<2, int>>& bucket);
