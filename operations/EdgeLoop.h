#pragma once

// Boundary edge loops of a part in world millimetres, how two picked points join or split
// them, and the flat caps that close them. Points match when every coordinate differs by less
// than kLoopTolerance.

#include "geometry/MeshFaceSets.h"
#include "geometry/Point.h"
#include "geometry/Primitive.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bvk {

class Mesh3D;

constexpr float kLoopTolerance = 0.005f;

// Polyline kinds: odd kinds are open.
enum : uint8_t { kLoopOpen = 5, kLoopOuter = 6, kLoopInner = 10 };

// One boundary loop. A point's face tag is carried along and never read. A closed loop does
// not repeat its first point.
struct EdgeLoop
{
    uint8_t kind = kLoopOpen;
    uint8_t selected = 0;
    uint8_t hover = 0;
    std::vector<LoopEntry> points;

    // At least 4 points with the last matching the first: closed (kind 6, last dropped);
    // otherwise open. Clears both flags; returns the count given.
    size_t fromPoints(std::vector<LoopEntry>&& list);
    // Sum of the unit normals of each point with its two cyclic predecessors, made unit;
    // zero below 3 points.
    Point<3, float> normal() const;
    // No segment (the closing one included) leans more than 0.005 onto the normal.
    bool isPlanar() const;
    // Cuts the loop between a and b: it keeps a..b, out gets b..a closed by repeating b. Both
    // ends of an open chain close it geometrically (out empty). False, loop unchanged, for
    // a = b or a side of fewer than 4 points.
    bool split(std::vector<LoopEntry>& out, size_t a, size_t b);
    // This loop becomes other from b round to b, then itself from a round to a; other is
    // emptied.
    void joinWith(EdgeLoop& other, size_t a, size_t b);
    // The (c0, c1) coordinates of the points; counter-clockwise for kind 6, clockwise otherwise.
    void projectRing(std::vector<Point<2, float>>& out, int c0, int c1) const;
    // Flat cap of the loop, facing away from its normal; out is replaced.
    void capTriangles(std::vector<Primitive<3, 3, float>>& out) const;
    // White when hovered, else the kind's line colour when selected, else grey (GL thread).
    void draw(float width) const;
    // A line loop for closed kinds, a strip for open ones; colour: red in the lowest byte,
    // alpha in the highest.
    void drawPolyline(uint32_t colour) const;
};

// Coordinate pair to project onto for a normal: the plane it is most upright to.
void gf_loopProjectionPlane(int& c0, int& c1, const Point<3, float>& n);
// Caps the region inside the outer loops and outside the inner ones, facing away from the
// first outer loop's normal; nothing without an outer loop. out is replaced. Cap corners are
// loop points; a triangle with a corner the triangulator added is dropped.
void gf_capLoops(std::vector<Primitive<3, 3, float>>& out, const std::vector<const EdgeLoop*>& loops);
// out := the boundary loops of every face of the mesh (topology built), points moved by the
// column-major matrix m (null: identity); returns the number found.
size_t gf_findEdgeLoops(std::vector<EdgeLoop>& out, const Mesh3D& mesh, const float m[16]);
// Points a and b picked on two loops join them; on one loop they split it (a closed piece is
// appended). False, nothing changed, when either matches no loop point or the split fails.
bool gf_splitOrJoinLoops(std::vector<EdgeLoop>& loops, const Point<3, float>& a, const Point<3, float>& b);
// Drops loops of fewer than 2 points; the rest keep their order.
void gf_compactLoops(std::vector<EdgeLoop>& loops);

} // namespace bvk
