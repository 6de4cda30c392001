#pragma once

#include <cstdint>

namespace bvk {

// Point<dimension, number type>.
template <int N, typename T>
struct Point;

// Micrometres.
template <>
struct Point<2, int>
{
    int32_t x = 0;
    int32_t y = 0;

    Point() = default;
    Point(int32_t px, int32_t py) : x(px), y(py) {}

    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Point& o) const { return !(*this == o); }
    bool operator<(const Point& o) const { return x < o.x || (x == o.x && y < o.y); }

    // Squared distance from the segment a-b.
    int64_t segmentDistance2(const Point& a, const Point& b) const;
};

// Millimetres.
template <>
struct Point<2, float>
{
    float x = 0.0f;
    float y = 0.0f;

    Point() = default;
    Point(float px, float py) : x(px), y(py) {}
};

// Millimetres.
template <>
struct Point<3, float>
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Point() = default;
    Point(float px, float py, float pz) : x(px), y(py), z(pz) {}

    // Scales the vector to the given length; shorter than 1e-6, or already within 1e-6 of it: unchanged.
    void normalize(float length);
};

// Cells of a voxel grid.
template <>
struct Point<3, int>
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    Point() = default;
    Point(int32_t px, int32_t py, int32_t pz) : x(px), y(py), z(pz) {}

    bool operator==(const Point& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Point& o) const { return !(*this == o); }
};

static_assert(sizeof(Point<2, int>) == 8, "two int32");
static_assert(sizeof(Point<3, float>) == 12, "three floats");

} // namespace bvk
