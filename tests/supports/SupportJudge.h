#pragma once

// The support judge of the scene suites (SolidDepth.h, SupportBodies.h) behind one call, compiled
// optimised and without sanitizer instrumentation (lam_supportjudge, tests/supports/CMakeLists.txt):
// it samples every support triangle against the part.

#include "tests/supports/SolidDepth.h"
#include "tests/supports/SupportBodies.h"

#include <array>
#include <cstddef>
#include <memory>

namespace supports_test {

// The supports against the part: depth, bodies that stand nowhere, and the corners that touch the
// part other than at a tip (a corner within reach of a downward face, as far as a tip embeds).
struct SupportVerdict {
    DepthReport depth;
    BodyReport bodies;
    size_t touching = 0;
    std::array<double, 3> touchingAt{};
};

class PartJudge
{
public:
    // The part's triangles, closed and outward, in the coordinates of the supports.
    explicit PartJudge(const bvk::TriangleSoup& part);
    ~PartJudge();
    PartJudge(const PartJudge&) = delete;
    PartJudge& operator=(const PartJudge&) = delete;

    // Samples 0.3 mm apart; contact within 0.1 mm of an upward face counts as standing on it.
    // The corners are checked only with hanging supports off; tipEmbedding is the family's.
    SupportVerdict judge(const bvk::TriangleSoup& supports, bool hanging, double tipEmbedding) const;

private:
    std::unique_ptr<SolidDepth> depth_;
};

} // namespace supports_test
