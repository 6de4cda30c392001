#pragma once

#include "external/ClipPath64.h"
#include "geometry/Polyline.h"

#include <list>
#include <vector>

namespace bvk {

template <int N, typename T>
struct Polygon;

// A closed region: a counter-clockwise outer loop (kind 6) with clockwise holes (kind 10).
template <>
struct Polygon<2, int>
{
    Polyline<2, int> outer;
    std::vector<Polyline<2, int>> holes;

    Polygon() = default;
    Polygon(const Polygon& o) = default;
    Polygon(Polygon&& o) noexcept = default;
    Polygon& operator=(const Polygon& o) = default;
    Polygon& operator=(Polygon&& o) noexcept = default;

    void copyAssign(const Polygon& o) { *this = o; }
    // Back to the new state, storage released.
    void clear();
    // Outer area plus the (negative) hole areas, in single precision; square millimetres.
    float netArea() const;
    // Appends the outer loop and then every hole, whatever their kinds.
    void appendPaths64(Paths64& out) const;

    // Outer loop from outer (kind 6), the holes replaced by the hole paths (kind 10); normalised.
    void assignPaths64(const Path64& outer, const Paths64& holes);
    // True when the two regions share interior (loops and holes taken whatever their kinds).
    bool intersects(const Polygon& other) const;
    static bool intersectsAlias(const Polygon& a, const Polygon& b) { return b.intersects(a); }
    // Appends the centre lines of the polygon's triangulation to out; the triangulation runs
    // under the one process-wide triangulation lock, the rest unlocked.
    static void triangulatedRingsLocked(const Polygon& polygon, std::list<Polyline<2, int>>& out, int a);
};

} // namespace bvk
