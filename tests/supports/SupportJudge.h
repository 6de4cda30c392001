#pragma once

// The support judge of the scene suites (SolidDepth.h, SupportBodies.h) behind one call, compiled
// optimised and without sanitizer instrumentation (lam_supportjudge, tests/supports/CMakeLists.txt):
// it samples every support triangle against the part.

#include "tests/supports/SolidDepth.h"
#include "tests/supports/SupportBodies.h"

#include <array>
#include <vector>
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

    // Samples 0.3 mm apart; a body stands on the part (hanging on) when a corner lies within 0.1 mm
    // of an upward face or an edge crosses one (a flat foot cut across a sloped floor).
    // The corners are checked only with hanging supports off; tipEmbedding is the family's.
    SupportVerdict judge(const bvk::TriangleSoup& supports, bool hanging, double tipEmbedding) const;

    // The overhang area (mm²) that no support reaches from below. Each overhang triangle is cut
    // into parts about 0.25 mm wide; a part's centre is carried when support material lies within
    // reach of the vertical line through it in x and y, no higher than the centre, no more than
    // reach below it, and not below the first part surface under the centre (or the platform):
    // material under a lower floor of the part carries nothing above that floor. A part resting
    // on the platform is carried by it.
    double bareArea(const bvk::TriangleSoup& overhang, const bvk::TriangleSoup& supports, double reach) const;

private:
    struct Floors;
    std::unique_ptr<SolidDepth> depth_;
    std::unique_ptr<Floors> floors_;
};

} // namespace supports_test
