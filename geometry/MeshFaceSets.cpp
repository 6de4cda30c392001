/*
 * Turns sets of mesh faces into boundary loops or triangle soups, and mesh vertices into
 * transformed or integer positions. For a boundary, a face list becomes marks, the region walks
 * collect the unshared edges of marked faces in one EdgeMap per region, gf_chainEdgeList strings
 * those edges into vertex loops, and appendEdgeLoops swaps vertex numbers for points.
 * gf_tidyLoops3f comes last, since it closes and joins by position, not by vertex. The marks are
 * shared state: 0 is outside, 1 is waiting and 2 is walked, so a walk uses up the marks it is
 * given.
 */
#include "geometry/MeshFaceSets.h"

#include "foundation/MemoryHints.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "geometry/Math3D.h"
#include "geometry/Mesh3D.h"
#include "geometry/Polyline.h"

#include <algorithm>
#include <cmath>
#include <set>

using bvk::EdgeLoops;
using bvk::EdgeMap;
using bvk::EdgeMapEntry;
using bvk::EdgeRecord;
using bvk::LoopEntry;
using bvk::LoopList;
using bvk::Point;

namespace {

// Vertices one hand-out of a parallel pass over a mesh's vertices takes.
constexpr size_t kVerticesPerPiece = 16384;

} // namespace

namespace bvk {

bool EdgeMap::insertEdge(uint32_t from, uint32_t to, int32_t value)
{
    // Of two opposite edges the one inserted first stays, so the map depends on the order in which
    // faces are walked. An edge with from == to is its own reverse: the first insert succeeds and
    // a repeat is refused.
    if (find(key(to, from)) != end())
        return false;
    EdgeMapEntry& e = (*this)[key(from, to)];
    e.from = from;
    e.to = to;
    e.value = value;
    return true;
}

} // namespace bvk

void gf_chainEdgeLoops(EdgeLoops& out, EdgeMap& map)
{
    // Map iteration gives ascending keys, the order gf_chainEdgeList relies on for its runs.
    std::vector<std::pair<uint64_t, EdgeMapEntry>> edges(map.begin(), map.end());
    map.clear();
    gf_chainEdgeList(out, edges);
}

// Edges must be sorted by key: the runs, the merges and the choice of the lowest free edge all
// rest on that order. For edges 0-1, 1-2, 2-0 the records start at 0, 1, 2 and again 0.
void gf_chainEdgeList(EdgeLoops& out, const std::vector<std::pair<uint64_t, EdgeMapEntry>>& edges)
{
    out.clear();
    const size_t n = edges.size();
    // Taken edges stay in the lists, flagged: the first free one of a run is the first the map
    // would still hold. Edges by their end vertex, in map order within one vertex.
    std::vector<char> taken(n, 0);
    std::vector<uint32_t> byTo(n);
    for (size_t i = 0; i < n; ++i)
        byTo[i] = uint32_t(i);
    // The sort must be stable: firstFree returns the first free edge of a run, which has the
    // lowest key only while edges with the same end vertex keep their list order.
    std::stable_sort(byTo.begin(), byTo.end(),
                     [&](uint32_t a, uint32_t b) { return edges[a].second.to < edges[b].second.to; });
    // Where the edges leaving a vertex begin in the list and those ending at it in byTo (n for
    // none), for the start and the end vertex of every edge: the walk then reaches each vertex's
    // runs without a search. Both lists are ascending by that vertex, so one merge finds them.
    std::vector<uint32_t> leavingFrom(n), endingAtFrom(n), leavingTo(n), endingAtTo(n);
    // p never moves back, because the start vertices of the runs ascend as the end vertices in
    // byTo do. For edges 0-1, 1-2, 2-0 byTo is 2, 0, 1, and vertex 1 finds its leaving run at 1
    // and its ending run at byTo position 1.
    for (size_t i = 0, p = 0; i < n;) {
        const uint32_t v = edges[i].second.from;
        size_t j = i;
        while (j < n && edges[j].second.from == v)
            ++j;
        while (p < n && edges[byTo[p]].second.to < v)
            ++p;
        const size_t ending = p < n && edges[byTo[p]].second.to == v ? p : n;
        for (size_t k = i; k < j; ++k) {
            leavingFrom[k] = uint32_t(i);
            endingAtFrom[k] = uint32_t(ending);
        }
        i = j;
    }
    // The same merge seen from the end vertices. Results are stored through byTo[k], so they are
    // indexed by edge, while endingAtTo holds positions in byTo and leavingTo holds positions in
    // edges.
    for (size_t p = 0, i = 0; p < n;) {
        const uint32_t v = edges[byTo[p]].second.to;
        size_t j = p;
        while (j < n && edges[byTo[j]].second.to == v)
            ++j;
        while (i < n && edges[i].second.from < v)
            ++i;
        const size_t leaving = i < n && edges[i].second.from == v ? i : n;
        for (size_t k = p; k < j; ++k) {
            leavingTo[byTo[k]] = uint32_t(leaving);
            endingAtTo[byTo[k]] = uint32_t(p);
        }
        p = j;
    }
    // The first free edge from position i on whose vertex is d, or n.
    const auto firstFree = [&](size_t i, uint32_t d, auto at, auto vertex) {
        // A start position of n, meaning no such run, falls straight through to n. The result is
        // an edge index even when the scan runs over byTo, so both searches can be compared.
        for (; i < n && vertex(edges[at(i)].second) == d; ++i)
            if (!taken[at(i)])
                return at(i);
        return n;
    };
    const auto self = [](size_t i) { return i; };
    const auto throughTo = [&](size_t i) { return size_t(byTo[i]); };
    const auto fromOf = [](const EdgeMapEntry& e) { return e.from; };
    const auto toOf = [](const EdgeMapEntry& e) { return e.to; };
    size_t start = 0;
    for (;;) {
        // Taken flags are not cleared again, so start can go on from where it stopped and the
        // search for new loops stays linear overall.
        while (start < n && taken[start])
            ++start;
        if (start == n)
            break;
        const EdgeMapEntry first = edges[start].second;
        taken[start] = 1;
        out.emplace_back();
        std::vector<EdgeRecord>& loop = out.back();
        loop.push_back({int32_t(first.from), int32_t(first.to), first.value});
        const uint32_t c = first.from;
        uint32_t d = first.to;
        // d is the end vertex of edge `last` when reachedAtTo, else its start vertex.
        size_t last = start;
        bool reachedAtTo = true;
        // A first edge with from == to skips the walk and yields just two records.
        while (d != c) {
            const size_t byFrom = firstFree(reachedAtTo ? leavingTo[last] : leavingFrom[last], d, self, fromOf);
            const size_t byEnd = firstFree(reachedAtTo ? endingAtTo[last] : endingAtFrom[last], d, throughTo, toOf);
            size_t next = byFrom;
            // The lower key wins, whichever way the edge runs. At d = 5 with edges 3-5 and 5-9
            // both free, 3-5 is taken and walked backwards, to 3.
            if (next == n || (byEnd != n && edges[byEnd].first < edges[next].first))
                next = byEnd;
            // A dead end leaves the chain open; gf_tidyLoops3f may still join it to another by
            // position.
            if (next == n)
                break;
            const EdgeMapEntry e = edges[next].second;
            const bool forward = next == byFrom;
            taken[next] = 1;
            const uint32_t other = forward ? e.to : e.from;
            loop.push_back({int32_t(d), int32_t(other), e.value});
            d = other;
            last = next;
            // After a reversed step d is the start vertex of that edge, so the next lookup must
            // use the tables built for start vertices.
            reachedAtTo = forward;
        }
        // appendEdgeLoops reads just the from of a record, so without this one the last vertex
        // would be lost. The open chain 0-1, 1-2 gives 0, 1, 2; a closed one repeats its first
        // vertex.
        loop.push_back({int32_t(d), int32_t(c), loop.back().face});
    }
}

namespace {

const float kIdentity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A box test, looser than the distance used for joining: ends 0.04 apart in both x and y meet
// here, while their squared distance of 0.0032 is over the 0.0025 limit there.
bool endsMeet(const LoopEntry& a, const LoopEntry& b)
{
    return std::fabs(a.position.x - b.position.x) < 0.05f && std::fabs(a.position.y - b.position.y) < 0.05f &&
           std::fabs(a.position.z - b.position.z) < 0.05f;
}

float distance2(const Point<3, float>& a, const Point<3, float>& b)
{
    const Point<3, float> d = a - b;
    return gf_dot3f(d, d);
}

void removeEmpty(LoopList& loops)
{
    loops.remove_if([](const std::vector<LoopEntry>& l) { return l.empty(); });
}

} // namespace

// Makes at most one join per call and leaves the emptied loop in the list, so the caller has to
// remove it and call again until the result is false. Ends are matched front to back, so that both
// pieces keep their direction; two fronts that touch are not joined.
bool gf_joinNearestLoops3f(LoopList& loops)
{
    if (loops.size() < 2)
        return false;
    // 0.05 mm apart, squared.
    constexpr float kJoin2 = 0.0025f;
    for (auto l = loops.begin(); l != loops.end(); ++l) {
        if (l->empty())
            continue;
        float best = 1e20f;
        int mode = 0;
        auto partner = loops.end();
        // Looking at later loops is enough: a pair with an earlier loop was tried both ways when
        // that loop was l.
        for (auto r = std::next(l); r != loops.end(); ++r) {
            if (r->empty())
                continue;
            const float before = distance2(l->front().position, r->back().position);
            if (before < best) {
                best = before;
                mode = 1;
                partner = r;
            }
            const float after = distance2(l->back().position, r->front().position);
            if (after < best) {
                best = after;
                mode = 2;
                partner = r;
            }
        }
        if (partner == loops.end() || best > kJoin2)
            continue;
        // Mode 1 means r ends where l begins, so l goes behind it and the result stays at r's
        // place in the list. Both end points are kept at the joint.
        if (mode == 1) {
            partner->insert(partner->end(), l->begin(), l->end());
            l->clear();
        } else {
            l->insert(l->end(), partner->begin(), partner->end());
            partner->clear();
        }
        return true;
    }
    return false;
}

void gf_tidyLoops3f(LoopList& loops)
{
    LoopList closed;
    // Each join empties one loop, which is removed on the next pass, so the count falls and the
    // loop ends. A joined chain is tested for closure on that pass.
    do {
        for (auto it = loops.begin(); it != loops.end();) {
            // The iterator moves on before the splice; afterwards here belongs to closed, and
            // stepping from it would walk the wrong list.
            auto here = it++;
            if (here->size() >= 3 && endsMeet(here->front(), here->back())) {
                // Copying the whole entry makes the two ends equal to the bit, face included.
                here->back() = here->front();
                closed.splice(closed.end(), loops, here);
            }
        }
        removeEmpty(loops);
    } while (gf_joinNearestLoops3f(loops));
    for (std::vector<LoopEntry>& l : loops) {
        if (l.size() < 3)
            l.clear();
    }
    removeEmpty(loops);
    loops.splice(loops.end(), closed);
}

namespace bvk {

// Listed faces get 1 and the rest 0; numbers out of range are ignored and repeats do no harm.
std::vector<uint8_t> Mesh3D::marksOf(const std::vector<uint32_t>& list) const
{
    std::vector<uint8_t> marks(faces.size(), 0);
    for (uint32_t f : list) {
        if (f < faces.size())
            marks[f] = 1;
    }
    return marks;
}

// Appends in list order without clearing out, and does not check the face numbers, so callers
// filter them first. When transformed is given it is used instead of m.
void Mesh3D::soupOfFaces(TriangleSoup& out, const std::vector<uint32_t>& list, const float m[16],
                         const std::vector<Point<3, float>>* transformed) const
{
    const bool identity = m == nullptr || gf_isIdentity4(m);
    for (uint32_t f : list) {
        const uint32_t* c = faces[f].corners;
        Primitive<3, 3, float> t;
        for (int k = 0; k < 3; ++k) {
            if (transformed)
                t.v[k] = (*transformed)[c[k]];
            else if (identity)
                t.v[k] = vertices[c[k]].position;
            else
                t.v[k] = gf_transformPoint4(m, vertices[c[k]].position);
        }
        out.push_back(t);
    }
}

void Mesh3D::copyFaces(TriangleSoup& out, const std::vector<uint32_t>& list, const float m[16], bool exclude) const
{
    // Starting from exclude makes one loop serve both cases. Of 5 faces, list {3, 1} gives faces 1
    // and 3, or 0, 2 and 4 when excluding: in face order, without repeats.
    std::vector<bool> bits(faces.size(), exclude);
    for (uint32_t f : list) {
        if (f < faces.size())
            bits[f] = !exclude;
    }
    copySelectedFaces(out, bits, m);
}

void Mesh3D::copySelectedFaces(TriangleSoup& out, const std::vector<bool>& bits, const float m[16]) const
{
    std::vector<uint32_t> list;
    const size_t n = std::min(bits.size(), faces.size());
    for (size_t f = 0; f < n; ++f) {
        if (bits[f])
            list.push_back(uint32_t(f));
    }
    out.clear();
    out.reserve(list.size());
    // Transforming per corner costs 3 per face, per vertex once: pick the cheaper.
    if (m == nullptr || gf_isIdentity4(m) || 3 * list.size() < vertices.size()) {
        soupOfFaces(out, list, m, nullptr);
        return;
    }
    // With 1000 vertices, 333 faces (999 corners) are transformed by corner, while 334 (1002) come
    // here.
    std::vector<Point<3, float>> transformed;
    transformedPositions(transformed, m);
    soupOfFaces(out, list, m, &transformed);
}

// Appends to out; a face with a corner beyond positions is left out whole, and faces past the end
// of bits count as unselected.
void Mesh3D::facesToSoup(TriangleSoup& out, const std::vector<bool>& bits,
                         const std::vector<Point<3, float>>& positions) const
{
    const size_t n = std::min(bits.size(), faces.size());
    for (size_t f = 0; f < n; ++f) {
        if (!bits[f])
            continue;
        const uint32_t* c = faces[f].corners;
        if (c[0] >= positions.size() || c[1] >= positions.size() || c[2] >= positions.size())
            continue;
        out.push_back({{positions[c[0]], positions[c[1]], positions[c[2]]}});
    }
}

namespace {

// put(i, trunc(scale * m p)) for every vertex i, on the workers.
template <class Put>
void eachVertexUm(const std::vector<Mesh3D::Vertex>& vertices, const float m[16], float scale, const Put& put)
{
    const bool identity = m == nullptr || gf_isIdentity4(m);
    // put runs on several threads at once, so it may touch nothing but entry i, and the output
    // needs its full size beforehand.
    gf_runRanges(vertices.size(), kVerticesPerPiece, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const Point<3, float> p = identity ? vertices[i].position : gf_transformPoint4(m, vertices[i].position);
            // The product in single precision, as the slicer's integer heights have always been.
            put(i, IntVertex{gf_truncToInt32(scale * p.x), gf_truncToInt32(scale * p.y), gf_truncToInt32(scale * p.z)});
        }
    });
}

} // namespace

void Mesh3D::verticesToUm(std::vector<IntVertex>& out, const float m[16], float scale) const
{
    // Fresh room is faulted in on the workers: the resize's clear then writes resident pages.
    gf_reserveFaulted(out, vertices.size());
    out.resize(vertices.size());
    eachVertexUm(vertices, m, scale, [&out](size_t i, const IntVertex& v) { out[i] = v; });
}

void Mesh3D::verticesToUm(UnfilledVector<IntVertex>& out, const float m[16], float scale) const
{
    // The resize leaves the entries unset: each is made by the worker that computes it.
    out.resize(vertices.size());
    eachVertexUm(vertices, m, scale, [&out](size_t i, const IntVertex& v) { ::new (&out[i]) IntVertex(v); });
}

void Mesh3D::transformedPositions(std::vector<Point<3, float>>& out, const float m[16]) const
{
    const float* t = m ? m : kIdentity4;
    out.resize(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
        out[i] = gf_transformPoint4(t, vertices[i].position);
}

// counts[0] takes the faces whose normal points up the axis, counts[1] those pointing down. The
// outlines of the first kind are appended to loops, flattened along the axis.
void Mesh3D::countFacesBySign(int32_t counts[2], std::list<std::vector<Point<2, float>>>& loops,
                              const std::vector<Point<3, float>>& positions, int axis) const
{
    counts[0] = 0;
    counts[1] = 0;
    // On a bad axis or too few positions both counts are 0 and loops is left as it was.
    if (axis < 0 || axis > 2 || positions.size() < vertices.size())
        return;
    std::vector<uint8_t> marks(faces.size(), 0);
    for (size_t f = 0; f < faces.size(); ++f) {
        const uint32_t* c = faces[f].corners;
        Point<3, float> n = gf_cross3f(positions[c[1]] - positions[c[0]], positions[c[2]] - positions[c[0]]);
        n.normalize(1.0f);
        const float v = axis == 0 ? n.x : axis == 1 ? n.y : n.z;
        // Faces nearly parallel to the axis count on neither side. They stay unmarked, so their
        // edges shared with marked faces become part of the outline.
        if (std::fabs(v) < 1e-6f)
            continue;
        if (v > 0) {
            ++counts[0];
            marks[f] = 1;
        } else {
            ++counts[1];
        }
    }
    LoopList boundary;
    boundaryLoopPoints(boundary, marks, [&positions](uint32_t v) { return positions[v]; });
    // Tidied before flattening, so that ends which coincide just in projection, at different
    // depths, are not joined.
    gf_tidyLoops3f(boundary);
    for (const std::vector<LoopEntry>& l : boundary) {
        loops.emplace_back();
        std::vector<Point<2, float>>& flat = loops.back();
        flat.reserve(l.size());
        for (const LoopEntry& e : l) {
            const Point<3, float>& p = e.position;
            // The point (1, 2, 3) becomes (2, 3), (1, 3) or (1, 2) for axis 0, 1 or 2. As (x, z)
            // is not in cyclic order, winding for axis 1 is mirrored against the other two.
            flat.push_back(axis == 0 ? Point<2, float>(p.y, p.z) : axis == 1 ? Point<2, float>(p.x, p.z)
                                                                          : Point<2, float>(p.x, p.y));
        }
    }
    loops.remove_if([](const std::vector<Point<2, float>>& l) { return l.empty(); });
}

void Mesh3D::appendEdgeLoops(LoopList& out, EdgeMap& map, const VertexPositionFn& positions) const
{
    std::vector<std::pair<uint64_t, EdgeMapEntry>> edges(map.begin(), map.end());
    map.clear();
    appendEdgeLoops(out, edges, positions);
}

// Adds to out without clearing it, so callers can gather several regions in one list.
void Mesh3D::appendEdgeLoops(LoopList& out, const std::vector<std::pair<uint64_t, EdgeMapEntry>>& edges,
                             const VertexPositionFn& positions) const
{
    EdgeLoops chained;
    gf_chainEdgeList(chained, edges);
    for (const std::vector<EdgeRecord>& records : chained) {
        out.emplace_back();
        std::vector<LoopEntry>& loop = out.back();
        loop.reserve(records.size());
        for (const EdgeRecord& r : records)
            loop.push_back({positions(uint32_t(r.from)), r.face});
    }
}

void Mesh3D::forEachFaceGroup(LoopList& out, EdgeMap& map, const float m[16]) const
{
    const float* t = m ? m : kIdentity4;
    appendEdgeLoops(out, map, [this, t](uint32_t v) { return gf_transformPoint4(t, vertices[v].position); });
}

// The tidying runs once over the loops of all regions together, so open chains of different
// regions can be joined as well.
void Mesh3D::selectFacesFromList(LoopList& out, const std::vector<uint32_t>& list, const float m[16]) const
{
    std::vector<uint8_t> marks = marksOf(list);
    out.clear();
    std::list<EdgeMap> regions;
    markedFacesList(regions, marks);
    for (EdgeMap& region : regions)
        forEachFaceGroup(out, region, m);
    gf_tidyLoops3f(out);
}

void Mesh3D::boundaryOfFaces(LoopList& out, const std::vector<uint32_t>& list, const VertexPositionFn& positions) const
{
    std::vector<uint8_t> marks;
    boundaryOfFaces(out, list, positions, marks);
}

// zeroMarks must be all zero on entry and is so again on return, which lets a caller reuse one
// array over many lists without clearing it for the whole mesh.
void Mesh3D::boundaryOfFaces(LoopList& out, const std::vector<uint32_t>& list, const VertexPositionFn& positions,
                             std::vector<uint8_t>& zeroMarks) const
{
    if (zeroMarks.size() < faces.size())
        zeroMarks.resize(faces.size(), 0);
    for (uint32_t f : list)
        if (f < faces.size())
            zeroMarks[f] = 1;
    out.clear();
    std::list<EdgeMap> regions;
    markedRegionsOf(regions, zeroMarks, list);
    // The walk enters only faces marked 1, all of them from the list, so resetting the listed
    // faces wipes the 2s it left too.
    for (uint32_t f : list)
        if (f < faces.size())
            zeroMarks[f] = 0;
    for (EdgeMap& region : regions)
        appendEdgeLoops(out, region, positions);
    gf_tidyLoops3f(out);
}

} // namespace bvk
