#include "tests/supports/SupportJudge.h"

#include <unordered_set>

namespace supports_test {

namespace {

constexpr double kSpacing = 0.3;
constexpr double kContact = 0.1;
// With hanging supports off a corner nearer to the part than this touches it.
constexpr double kTouching = 0.05;

} // namespace

PartJudge::PartJudge(const bvk::TriangleSoup& part) : depth_(std::make_unique<SolidDepth>(part))
{
}

PartJudge::~PartJudge() = default;

SupportVerdict PartJudge::judge(const bvk::TriangleSoup& supports, bool hanging, double tipEmbedding) const
{
    const SolidDepth& part = *depth_;
    SupportVerdict v;
    v.depth = part.judge(supports, kSpacing, kContact);
    SupportBodies bodies(supports);
    v.bodies = bodies.judge([&](const SupportBodies::V& p) { return hanging && part.onUpwardFace(p, kContact); });
    if (hanging)
        return v;
    const double reach = tipEmbedding + kContact;
    std::unordered_set<std::array<uint32_t, 3>, SupportBodies::KeyHash> seen;
    for (const auto& t : supports)
        for (const auto& c : t.v) {
            if (!seen.insert(SupportBodies::keyOf(c)).second)
                continue;
            const SupportBodies::V p{c.x, c.y, c.z};
            const SolidDepth::Touch touch = part.touch(p, kTouching, reach);
            if (touch.onOrIn && !touch.underCeiling && v.touching++ == 0)
                v.touchingAt = p;
        }
    return v;
}

} // namespace supports_test
