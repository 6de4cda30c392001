/*
 * Collects the open edges of a mesh as point loops, lets two picked points join two loops or split
 * one, and triangulates flat caps over them. fromPoints decides whether a chain is open or closed,
 * and that kind then steers drawing, splitting and ring direction. To cap, a normal selects two
 * coordinates, the points are projected to 2D and triangulated, and liftCaps finds each corner
 * again among the loop points to recover its 3D position. Projection and lifting must therefore
 * use the same coordinate pair and the same loops.
 */
#include "operations/EdgeLoop.h"

#include <GL/glew.h>

#include "foundation/DateUnitColor.h"

#include "geometry/Mesh3D.h"
#include "geometry/RingTools.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <utility>

namespace bvk {

namespace {

using P3 = Point<3, float>;
using P2 = Point<2, float>;

bool matches(const P3& p, const P3& q)
{
    // Matching does not carry over from point to point: with x at 0, 0.004 and 0.008, neighbours
    // match but the first and last do not.
    return std::fabs(p.x - q.x) < kLoopTolerance && std::fabs(p.y - q.y) < kLoopTolerance &&
           std::fabs(p.z - q.z) < kLoopTolerance;
}

float coordinate(const P3& p, int c)
{
    return c == 0 ? p.x : (c == 1 ? p.y : p.z);
}

P3 cross(const P3& a, const P3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

P3 minus(const P3& a, const P3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float dot(const P3& a, const P3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Index of the first point matching p, or -1.
long findPoint(const EdgeLoop& loop, const P3& p)
{
    for (size_t i = 0; i < loop.points.size(); ++i)
        if (matches(loop.points[i].position, p))
            return long(i);
    return -1;
}

// The first loop point whose projection lies within the tolerance of q, or null.
const LoopEntry* cornerOf(const std::vector<const EdgeLoop*>& loops, int c0, int c1, const P2& q)
{
    // Only the two projected coordinates are compared, so of loop points lying above each other
    // along the dropped axis, the first in loop order is taken.
    for (const EdgeLoop* loop : loops)
        for (const LoopEntry& e : loop->points)
            if (std::fabs(coordinate(e.position, c0) - q.x) < kLoopTolerance &&
                std::fabs(coordinate(e.position, c1) - q.y) < kLoopTolerance)
                return &e;
    return nullptr;
}

// Lifts the 2D triangles back onto the loop points and turns them to face away from n. A
// corner the triangulator added matches no loop point: its triangle is dropped, since it has
// no place in 3D.
void liftCaps(std::vector<Primitive<3, 3, float>>& out, const std::vector<Primitive<2, 3, float>>& flat,
              const std::vector<const EdgeLoop*>& loops, int c0, int c1, const P3& n)
{
    out.clear();
    out.reserve(flat.size());
    for (const Primitive<2, 3, float>& t : flat) {
        Primitive<3, 3, float> tri;
        bool whole = true;
        for (int k = 0; k < 3 && whole; ++k) {
            const LoopEntry* e = cornerOf(loops, c0, c1, t.v[k]);
            whole = e != nullptr;
            if (e)
                tri.v[k] = e->position;
        }
        if (whole)
            out.push_back(tri);
    }
    if (out.empty())
        return;
    // The first kept triangle decides for all of them, which relies on the triangulator winding
    // its output uniformly. If its normal and n are both (0, 0, 1), the dot product is 1 and
    // swapping two corners turns each triangle round.
    P3 first = cross(minus(out[0].v[1], out[0].v[0]), minus(out[0].v[2], out[0].v[0]));
    first.normalize(1.0f);
    if (dot(first, n) > 0.0f)
        for (Primitive<3, 3, float>& tri : out)
            std::swap(tri.v[0], tri.v[2]);
}

} // namespace

size_t EdgeLoop::fromPoints(std::vector<LoopEntry>&& list)
{
    // The size is taken before the move empties the list, and it still counts a closing point
    // dropped below: a triangle given as 4 points returns 4 and stores 3.
    const size_t given = list.size();
    selected = 0;
    hover = 0;
    points = std::move(list);
    if (given >= 4 && matches(points.back().position, points.front().position)) {
        kind = kLoopOuter;
        points.pop_back();
    } else {
        kind = kLoopOpen;
    }
    return given;
}

P3 EdgeLoop::normal() const
{
    const size_t n = points.size();
    if (n < 3)
        return {};
    P3 sum;
    for (size_t i = 0; i < n; ++i) {
        // Adding n before subtracting keeps the unsigned index from wrapping below zero; with 4
        // points, i = 0 uses points 2 and 3.
        const P3& p2 = points[(i + n - 2) % n].position;
        const P3& p1 = points[(i + n - 1) % n].position;
        P3 c = cross(minus(p1, p2), minus(points[i].position, p2));
        // Each corner counts equally, whatever its edge lengths. The unit square (0,0), (1,0),
        // (1,1), (0,1) contributes (0,0,1) four times, so a counter-clockwise loop has its normal
        // towards the viewer.
        c.normalize(1.0f);
        sum = {sum.x + c.x, sum.y + c.y, sum.z + c.z};
    }
    sum.normalize(1.0f);
    return sum;
}

bool EdgeLoop::isPlanar() const
{
    const P3 n = normal();
    const size_t count = points.size();
    for (size_t i = 0; i < count; ++i) {
        P3 d = minus(points[i].position, points[(i + count - 1) % count].position);
        d.normalize(1.0f);
        // Both vectors are unit length, so this limits slope rather than distance: a 100 mm
        // segment may rise by 0.5 mm. Loops below 3 points have a zero normal and pass.
        if (std::fabs(dot(d, n)) > 0.005f)
            return false;
    }
    return true;
}

bool EdgeLoop::split(std::vector<LoopEntry>& out, size_t a, size_t b)
{
    out.clear();
    const size_t n = points.size();
    if (a == b || a >= n || b >= n)
        return false;
    // The picks are the two ends of an open chain. Repeating the first point draws the missing
    // edge while the kind stays open, and the empty out tells the caller that there is no second
    // piece.
    if ((kind & 1) && n >= 3 && std::min(a, b) == 0 && std::max(a, b) == n - 1) {
        points.push_back(points.front());
        return true;
    }
    std::vector<LoopEntry> kept;
    // Walks cyclically from a to b. In a loop of 6 with a = 1 and b = 4, kept becomes 1, 2, 3, 4,
    // 1 and out becomes 4, 5, 0, 1, 4. Neighbours such as 1 and 2 give only 1, 2, 1 and are
    // refused.
    for (size_t i = a; i != b; i = (i + 1) % n)
        kept.push_back(points[i]);
    kept.push_back(points[b]);
    kept.push_back(points[a]);
    if (kept.size() < 4)
        return false;
    for (size_t i = b; i != a; i = (i + 1) % n)
        out.push_back(points[i]);
    out.push_back(points[a]);
    out.push_back(points[b]);
    if (out.size() < 4) {
        out.clear();
        return false;
    }
    // The closing copy of a served the size check and is dropped, as closed loops do not store it.
    // out keeps its own, because fromPoints recognises a closed piece by it. points is replaced
    // only now, after both sides have passed.
    kept.pop_back();
    points = std::move(kept);
    return true;
}

void EdgeLoop::joinWith(EdgeLoop& other, size_t a, size_t b)
{
    const size_t m = points.size();
    const size_t k = other.points.size();
    if (a >= m || b >= k)
        return;
    std::vector<LoopEntry> joined;
    joined.reserve(m + k + 2);
    // Both picked points appear twice, so the merged outline crosses from b to a and returns along
    // the same bridge when it closes. Two loops of 4 points become one of 10.
    for (size_t i = 0; i < k; ++i)
        joined.push_back(other.points[(b + i) % k]);
    joined.push_back(other.points[b]);
    for (size_t i = 0; i < m; ++i)
        joined.push_back(points[(a + i) % m]);
    joined.push_back(points[a]);
    points = std::move(joined);
    other.points.clear();
}

void EdgeLoop::projectRing(std::vector<P2>& out, int c0, int c1) const
{
    out.clear();
    out.reserve(points.size());
    for (const LoopEntry& e : points)
        out.emplace_back(coordinate(e.position, c0), coordinate(e.position, c1));
    double area = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        const P2& prev = out[(i + out.size() - 1) % out.size()];
        // Sums signed trapezoids between each edge and the y axis; the total is positive for a
        // counter-clockwise ring.
        area += 0.5 * (double(out[i].y) - prev.y) * (double(out[i].x) + prev.x);
    }
    // Reverses whenever direction and kind disagree, so that holes run opposite to the outer ring.
    if ((area > 0.0) != (kind == kLoopOuter))
        std::reverse(out.begin(), out.end());
}

void EdgeLoop::capTriangles(std::vector<Primitive<3, 3, float>>& out) const
{
    out.clear();
    const P3 n = normal();
    int c0 = 0;
    int c1 = 1;
    gf_loopProjectionPlane(c0, c1, n);
    std::vector<P2> ring;
    projectRing(ring, c0, c1);
    std::vector<Primitive<2, 3, float>> flat;
    if (!gf_triangulateRing2f(flat, ring))
        return;
    liftCaps(out, flat, {this}, c0, c1, n);
}

void gf_loopProjectionPlane(int& c0, int& c1, const P3& n)
{
    const float ax = std::fabs(n.x);
    const float ay = std::fabs(n.y);
    const float az = std::fabs(n.z);
    // Drops the axis with the largest normal component, which keeps the projection from collapsing
    // to a line. (0.9, 0.1, 0.2) projects to y and z; on a tie such as (0.7, 0.7, 0) y is dropped,
    // leaving x and z.
    if (ax > ay) {
        c0 = az > ax ? 0 : 1;
        c1 = az > ax ? 1 : 2;
    } else {
        c0 = 0;
        c1 = az > ay ? 1 : 2;
    }
}

void gf_capLoops(std::vector<Primitive<3, 3, float>>& out, const std::vector<const EdgeLoop*>& loops)
{
    out.clear();
    const auto outer = std::find_if(loops.begin(), loops.end(),
                                    [](const EdgeLoop* l) { return l && l->kind == kLoopOuter; });
    if (outer == loops.end())
        return;
    const P3 n = (*outer)->normal();
    int c0 = 0;
    int c1 = 1;
    gf_loopProjectionPlane(c0, c1, n);
    std::vector<const EdgeLoop*> present;
    // ringPointers holds addresses of these rings, so they live in a list, whose elements stay put
    // as it grows; a vector would move them.
    std::list<std::vector<P2>> rings;
    std::vector<const std::vector<P2>*> ringPointers;
    for (const EdgeLoop* loop : loops) {
        if (!loop)
            continue;
        present.push_back(loop);
        rings.emplace_back();
        loop->projectRing(rings.back(), c0, c1);
        ringPointers.push_back(&rings.back());
    }
    std::vector<Primitive<2, 3, float>> flat;
    if (!gf_triangulateRings2f(flat, ringPointers))
        return;
    liftCaps(out, flat, present, c0, c1, n);
}

void EdgeLoop::draw(float width) const
{
    uint32_t colour = 0xFF808080u;
    // Hover takes precedence over selection.
    if (hover)
        colour = 0xFFFFFFFFu;
    else if (selected)
        colour = gf_lineKindColor(kind) | 0xFF000000u; // settings colours carry no alpha
    glLineWidth(width);
    drawPolyline(colour);
}

void EdgeLoop::drawPolyline(uint32_t colour) const
{
    glColor4ub(GLubyte(colour), GLubyte(colour >> 8), GLubyte(colour >> 16), GLubyte(colour >> 24));
    glBegin((kind & 1) ? GL_LINE_STRIP : GL_LINE_LOOP);
    for (const LoopEntry& e : points)
        glVertex3f(e.position.x, e.position.y, e.position.z);
    glEnd();
}

size_t gf_findEdgeLoops(std::vector<EdgeLoop>& out, const Mesh3D& mesh, const float m[16])
{
    out.clear();
    // Every face is marked, so the search covers the whole mesh and not a selection.
    std::vector<uint8_t> marks(mesh.faces.size(), 1);
    std::list<EdgeMap> regions;
    mesh.markedFacesList(regions, marks);
    LoopList chains;
    for (EdgeMap& region : regions)
        mesh.forEachFaceGroup(chains, region, m);
    for (std::vector<LoopEntry>& chain : chains) {
        out.emplace_back();
        out.back().fromPoints(std::move(chain));
    }
    return out.size();
}

bool gf_splitOrJoinLoops(std::vector<EdgeLoop>& loops, const P3& a, const P3& b)
{
    long ia = -1;
    long ib = -1;
    size_t la = 0;
    size_t lb = 0;
    // The search stops at the first match, so where two loops touch, the earlier one gets the
    // point.
    for (size_t i = 0; i < loops.size() && ia < 0; ++i)
        if ((ia = findPoint(loops[i], a)) >= 0)
            la = i;
    for (size_t i = 0; i < loops.size() && ib < 0; ++i)
        if ((ib = findPoint(loops[i], b)) >= 0)
            lb = i;
    if (ia < 0 || ib < 0)
        return false;
    if (la != lb) {
        loops[la].joinWith(loops[lb], size_t(ia), size_t(ib));
        // The join leaves loops[lb] empty and this erases it, which shifts the later loops:
        // indices held from before the call are stale.
        gf_compactLoops(loops);
        return true;
    }
    std::vector<LoopEntry> piece;
    if (!loops[la].split(piece, size_t(ia), size_t(ib)))
        return false;
    if (!piece.empty()) {
        loops.emplace_back();
        // The piece gets its kind from fromPoints, not from the loop it was cut from.
        loops.back().fromPoints(std::move(piece));
    }
    return true;
}

void gf_compactLoops(std::vector<EdgeLoop>& loops)
{
    loops.erase(std::remove_if(loops.begin(), loops.end(), [](const EdgeLoop& l) { return l.points.size() < 2; }),
                loops.end());
}

} // namespace bvk
