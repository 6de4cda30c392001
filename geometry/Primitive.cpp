/*
 * Grows axis-aligned boxes point by point from an inverted empty state. The empty minimum lies
 * above the maximum and beyond the range of real geometry, so the first extend() sets both corners
 * without a special case. Extending only widens a box, so one that is reused has to be reset
 * first. Triangle transformation and the removal of empty boxes from a list are here too.
 */
#include "geometry/Primitive.h"

#include "geometry/Math3D.h"

#include <algorithm>

namespace bvk {

namespace {

// Works for the float and the integer 3D box alike because both use the same six field names.
template <typename Box, typename P>
void extendBox3(Box& b, const P& p)
{
    b.x0 = std::min(b.x0, p.x);
    b.x1 = std::max(b.x1, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.y1 = std::max(b.y1, p.y);
    b.z0 = std::min(b.z0, p.z);
    b.z1 = std::max(b.z1, p.z);
}

} // namespace

void Primitive<2, 2, int>::reset()
{
    x0 = y0 = kEmptyMin;
    x1 = y1 = kEmptyMax;
}

void Primitive<2, 2, int>::extend(int32_t x, int32_t y)
{
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
}

Primitive<2, 2, int>& Primitive<2, 2, int>::merge(const Primitive& other)
{
    // Taking the corners of an empty box would spread this box to the sentinel extremes.
    if (other.isEmpty())
        return *this;
    // The box is axis-aligned, so its minimum and maximum corners stand for its whole extent.
    extend(other.x0, other.y0);
    extend(other.x1, other.y1);
    return *this;
}

bool Primitive<2, 2, int>::overlaps(const Primitive& other) const
{
    // Closed intervals are compared per axis: x ranges 0..10 and 10..20 pass, as 0 <= 20 and 10 <=
    // 10, while 0..10 and 11..20 fail.
    return !isEmpty() && !other.isEmpty() && x0 <= other.x1 && other.x0 <= x1 && y0 <= other.y1 &&
           other.y0 <= y1;
}

void Primitive<2, 2, int>::expandByPath(const Path64& path)
{
    for (const Point64& p : path)
        extend(static_cast<int32_t>(p.x), static_cast<int32_t>(p.y));
}

void Primitive<2, 2, int>::setFromPaths(const Paths64& paths)
{
    // Without the reset the old extent would stay in the result. Paths without points leave the
    // box empty.
    reset();
    for (const Path64& path : paths)
        expandByPath(path);
}

void Primitive<2, 2, float>::reset()
{
    x0 = y0 = kEmptyMin;
    x1 = y1 = kEmptyMax;
}

void Primitive<2, 2, float>::extend(const Point<2, float>& p)
{
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
}

float Primitive<2, 2, float>::area() const
{
    // An empty box has negative width and height, and their product would overflow to positive
    // infinity.
    if (isEmpty())
        return 0.0f;
    return (x1 - x0) * (y1 - y0);
}

void Primitive<3, 2, float>::reset()
{
    x0 = y0 = z0 = Primitive<2, 2, float>::kEmptyMin;
    x1 = y1 = z1 = Primitive<2, 2, float>::kEmptyMax;
}

// At the size of the empty sentinels a float cannot resolve ordinary moves, so an empty box stays
// empty.
void Primitive<3, 2, float>::shift(const Point<3, float>& d)
{
    x0 += d.x;
    x1 += d.x;
    y0 += d.y;
    y1 += d.y;
    z0 += d.z;
    z1 += d.z;
}

void Primitive<3, 2, float>::extend(const Point<3, float>& p)
{
    extendBox3(*this, p);
}

void Primitive<3, 2, int>::extend(const Point<3, int>& p)
{
    extendBox3(*this, p);
}

void Primitive<3, 2, float>::addSoup(const std::vector<Primitive<3, 3, float>>& soup)
{
    for (const Primitive<3, 3, float>& t : soup)
        for (const Point<3, float>& p : t.v)
            extend(p);
}

void Primitive<3, 3, float>::transform(const float m[16])
{
    // Corner order is kept, so a mirroring matrix turns the triangle to face the other way.
    for (Point<3, float>& p : v)
        p = gf_transformPoint4(m, p);
}

} // namespace bvk

void gf_dropEmptyBoxes(std::vector<bvk::Primitive<2, 2, int>>& boxes)
{
    // remove_if shifts the kept boxes forward and returns the new end; erase then cuts off the
    // leftover tail.
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                               [](const bvk::Primitive<2, 2, int>& b) { return b.isEmpty(); }),
                boxes.end());
}
