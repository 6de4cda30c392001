#pragma once

#include "geometry/RingList2D.h"

#include <cstdint>
#include <vector>

namespace bvk {

// One end of a chain in a join pass.
struct ChainEnd
{
    std::vector<Point<2, int>>* chain = nullptr;
    uint32_t bucket = 0; // ((x / d) & 0xFFFF) << 16 ^ ((y / d) & 0xFFFF)
    int32_t count = 0;   // chain size when made or refreshed
    int32_t kind = 0;    // 1 first point, 2 last point
    int32_t x = 0;
    int32_t y = 0;

    // Still describes its chain: the size is unchanged and at least 2.
    bool isFresh() const { return chain->size() >= 2 && size_t(count) == chain->size(); }
};

struct ChainEndPair
{
    ChainEnd* first = nullptr;
    ChainEnd* second = nullptr;
};

// Stitches open chains into longer chains and closed rings; finished rings move to output.
// One object per task.
class PointClusterer2D
{
public:
    explicit PointClusterer2D(RingList2D* out);
    ~PointClusterer2D();

    void clear();

    // Joins chain ends nearer than d; true when any join was made.
    bool joinPass(RingList2D& chains, int32_t d);
    // Join passes at step, 2 step, ... count step, each repeated while it joins.
    void clusterSteps(RingList2D& chains, int32_t step, int32_t count);
    // Applies the nearest link (or a chain's own closure) of all chains; false when none is left.
    bool linkNearest(RingList2D& chains, bool allowReverse);
    // Links until nothing is left, then closes every chain of 3 or more points into output.
    void closeAll(RingList2D& chains, bool allowReverse);
    // Join passes at d and 2 d inside square tiles of side block over the platform box.
    void clusterInBlocks(RingList2D& chains, int32_t d, int32_t block, const Primitive<2, 2, int>& platform);
    // Moves finished rings to output and drops chains of fewer than 2 points.
    void collectClosed(RingList2D& chains);

    std::vector<ChainEnd> ends;
    std::vector<ChainEndPair> pairs;
    RingList2D* output = nullptr;
    int32_t joinDistance = 0;
    int32_t closeDistance = 0;
    int64_t joinDistance2 = 0;

private:
    void moveToOutput(std::vector<Point<2, int>>& chain);
    void refresh(ChainEnd& end) const;
};

} // namespace bvk

// Squared distance, saturated instead of overflowing.
int64_t gf_distance2i(const bvk::Point<2, int>& a, const bvk::Point<2, int>& b);
// Scales (x, y) to unit length; vectors shorter than 1e-6 stay as they are.
void gf_unitVector2f(float& x, float& y);
