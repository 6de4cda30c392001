#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bvk {

// The 64-bit integer point of the polygon wrapper, in micrometres.
struct Point64
{
    int64_t x = 0;
    int64_t y = 0;

    Point64() = default;
    Point64(int64_t px, int64_t py) : x(px), y(py) {}

    bool operator==(const Point64& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Point64& o) const { return !(*this == o); }
};

using Path64 = std::vector<Point64>;
using Paths64 = std::vector<Path64>;

// Offset settings: {outer inset, hole growth, miter limit, compensation clip, compensation flag}.
using ClipOffsetParam = std::array<int32_t, 5>;

} // namespace bvk
