#pragma once

#include "external/ClipPath64.h"
#include "geometry/Point.h"

#include <cstdint>
#include <vector>

namespace bvk {

// Primitive<dimension, number of points, number type>: boxes, segments and triangles.
template <int N, int Count, typename T>
struct Primitive;

// Integer box (or segment) in micrometres: (x0, y0) minimum, (x1, y1) maximum.
template <>
struct Primitive<2, 2, int>
{
    // Real geometry stays within +-kLimit; the empty box lies beyond it.
    static constexpr int32_t kLimit = 0x0FFFFFFF;
    static constexpr int32_t kEmptyMin = 0x10000009;
    static constexpr int32_t kEmptyMax = -268435455; // 0xF0000001

    int32_t x0 = kEmptyMin;
    int32_t y0 = kEmptyMin;
    int32_t x1 = kEmptyMax;
    int32_t y1 = kEmptyMax;

    Primitive() = default;
    Primitive(int32_t ax0, int32_t ay0, int32_t ax1, int32_t ay1) : x0(ax0), y0(ay0), x1(ax1), y1(ay1) {}

    bool operator==(const Primitive& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
    bool operator!=(const Primitive& o) const { return !(*this == o); }

    void reset();
    // Only x0 is tested.
    bool isEmpty() const { return x0 > kLimit; }
    void extend(int32_t x, int32_t y);
    void extend(const Point<2, int>& p) { extend(p.x, p.y); }
    // Extends by both corners of other; an empty other changes nothing.
    Primitive& merge(const Primitive& other);
    // Boxes that only touch overlap; an empty box overlaps nothing.
    bool overlaps(const Primitive& other) const;
    // Extends by every point, taking the low 32 bits of each coordinate.
    void expandByPath(const Path64& path);
    void setFromPaths(const Paths64& paths);
};

// Float box in millimetres.
template <>
struct Primitive<2, 2, float>
{
    // One unit in the last place above 1.1e20 (bits 0x60BED1D1), and bits 0xE0AD78EC.
    static constexpr float kEmptyMin = 1.1000001e20f;
    static constexpr float kEmptyMax = -1e20f;

    float x0 = kEmptyMin;
    float y0 = kEmptyMin;
    float x1 = kEmptyMax;
    float y1 = kEmptyMax;

    void reset();
    bool isEmpty() const { return x0 > 1e20f; }
    void extend(const Point<2, float>& p);
    // Width times height; 0 for an empty box.
    float area() const;
};

// One triangle of a triangle soup, counter-clockwise seen from outside; no normal.
template <>
struct Primitive<3, 3, float>
{
    Point<3, float> v[3];

    // Every corner times the column-major affine matrix m, in place.
    void transform(const float m[16]);
};

// Float 3D box in millimetres.
template <>
struct Primitive<3, 2, float>
{
    float x0 = Primitive<2, 2, float>::kEmptyMin;
    float y0 = Primitive<2, 2, float>::kEmptyMin;
    float z0 = Primitive<2, 2, float>::kEmptyMin;
    float x1 = Primitive<2, 2, float>::kEmptyMax;
    float y1 = Primitive<2, 2, float>::kEmptyMax;
    float z1 = Primitive<2, 2, float>::kEmptyMax;

    void reset();
    bool isEmpty() const { return x0 > 1e20f; }
    void extend(const Point<3, float>& p);
    // Moves both corners by d.
    void shift(const Point<3, float>& d);
    // Extends by every corner of the triangles; none leaves the box as it was.
    void addSoup(const std::vector<Primitive<3, 3, float>>& soup);
};

// One planar triangle in millimetres, counter-clockwise.
template <>
struct Primitive<2, 3, float>
{
    Point<2, float> v[3];
};

// One triangle of the contour triangulation: three corners of x, y and the edge flag of the
// corner. A new record is marked unfilled by its first corner.
template <>
struct Primitive<3, 3, int>
{
    int32_t v[3][3] = {{Primitive<2, 2, int>::kEmptyMin, Primitive<2, 2, int>::kEmptyMin,
                        Primitive<2, 2, int>::kEmptyMin},
                       {0, 0, 0},
                       {0, 0, 0}};
};

// Integer 3D box (voxel cells): (x0, y0, z0) minimum, (x1, y1, z1) maximum.
template <>
struct Primitive<3, 2, int>
{
    int32_t x0 = Primitive<2, 2, int>::kEmptyMin;
    int32_t y0 = Primitive<2, 2, int>::kEmptyMin;
    int32_t z0 = Primitive<2, 2, int>::kEmptyMin;
    int32_t x1 = Primitive<2, 2, int>::kEmptyMax;
    int32_t y1 = Primitive<2, 2, int>::kEmptyMax;
    int32_t z1 = Primitive<2, 2, int>::kEmptyMax;

    void reset() { *this = Primitive(); }
    bool isEmpty() const { return x0 > Primitive<2, 2, int>::kLimit; }
    void extend(const Point<3, int>& p);
};

static_assert(sizeof(Primitive<2, 2, int>) == 16, "four int32");
static_assert(sizeof(Primitive<3, 3, float>) == 36, "three corners");
static_assert(sizeof(Primitive<2, 3, float>) == 24, "three planar corners");

} // namespace bvk

// Removes every empty box, keeping the others in their order.
void gf_dropEmptyBoxes(std::vector<bvk::Primitive<2, 2, int>>& boxes);
