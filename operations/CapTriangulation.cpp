/*
 * Turns integer rings into cap triangles and lifts them into a float triangle soup. The
 * triangulator returns one flat list of coordinates, which is regrouped into triangle records;
 * lifting is a separate step, so one set of caps can serve both halves of a cut.
 */
#include "operations/CapTriangulation.h"

#include <bv_mix/bv_mix.h>

#include <utility>

namespace bvk {

namespace {

bool triangulate(std::vector<Primitive<2, 3, int>>& out, const std::vector<const std::vector<Point<2, int>>*>& rings)
{
    CgalDelaunay cdt;
    std::vector<const int*> addresses;
    for (const std::vector<Point<2, int>>* ring : rings) {
        if (!ring)
            continue;
        // The list is reused, so it is emptied for each ring; otherwise a ring would also carry
        // the points of the one before it.
        addresses.clear();
        // Only addresses go in: the points are not copied.
        for (const Point<2, int>& p : *ring)
            addresses.push_back(&p.x);
        cdt.addPoly(addresses);
    }
    std::vector<int> flat;
    cdt.triangulate(flat, false);
    // Six ints make a triangle, x and y for three corners: 18 ints give 3 triangles.
    regroupTriangles(out, std::move(flat), 6);
    return !out.empty();
}

} // namespace

bool triangulateRings(std::vector<Primitive<2, 3, int>>& out, const std::vector<const std::vector<Point<2, int>>*>& rings)
{
    return triangulate(out, rings);
}

bool triangulateRing(std::vector<Primitive<2, 3, int>>& out, const std::vector<Point<2, int>>& ring)
{
    return triangulate(out, {&ring});
}

void regroupTriangles(std::vector<Primitive<2, 3, int>>& out, std::vector<int>&& flat, int intsPerTriangle)
{
    std::vector<int> values(std::move(flat));
    // Integer division drops an incomplete tail, and a size of zero or less gives no triangles.
    const size_t n = intsPerTriangle > 0 ? values.size() / size_t(intsPerTriangle) : 0;
    out.assign(n, Primitive<2, 3, int>());
    size_t k = 0;
    for (Primitive<2, 3, int>& t : out) {
        for (Point<2, int>& c : t.v) {
            if (k < values.size())
                c.x = values[k++];
            if (k < values.size())
                c.y = values[k++];
        }
    }
}

void liftTriangles(std::vector<Primitive<3, 3, float>>& soup, const std::vector<Primitive<2, 3, int>>& caps, float z,
                   bool flip)
{
    soup.reserve(soup.size() + caps.size());
    for (const Primitive<2, 3, int>& t : caps) {
        Primitive<3, 3, float> lifted;
        for (int i = 0; i < 3; ++i) {
            // Reading the corners backwards turns the winding and with it the normal.
            const Point<2, int>& c = t.v[flip ? 2 - i : i];
            lifted.v[i] = Point<3, float>(float(c.x) * 0.001f, float(c.y) * 0.001f, z);
        }
        soup.push_back(lifted);
    }
}

} // namespace bvk
