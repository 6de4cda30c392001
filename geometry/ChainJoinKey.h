#pragma once

#include <cstdint>
#include <tuple>

namespace bvk {

// Sort key of a join candidate. Candidates are processed from the back of the ascending
// order: nearer bands of 100 squared units first, within a band the better aligned, then the
// nearer, then the earlier made. Unlike a comparison with a tolerance band this is a strict
// weak ordering, so any sort may use it.
struct ChainJoinKey
{
    int64_t band;      // squared distance / 100
    float alignment;   // dot product of the two end directions
    int64_t distance2; // squared distance
    uint32_t index;    // order in which the candidate was made

    static ChainJoinKey make(int64_t distance2, float alignment, uint32_t index)
    {
        return {distance2 / 100, alignment, distance2, index};
    }

    bool operator<(const ChainJoinKey& o) const
    {
        return std::make_tuple(-band, alignment, -distance2, -int64_t(index)) <
               std::make_tuple(-o.band, o.alignment, -o.distance2, -int64_t(o.index));
    }
};

} // namespace bvk
