#pragma once

// Boundary edges of face sets and their chaining into loops.

#include "geometry/Point.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <utility>
#include <vector>

namespace bvk {

struct EdgeMapEntry {
    uint32_t from = 0;
    uint32_t to = 0;
    int32_t value = -1; // owning face; -1 while chaining marks an entry taken
};

// Directed edges keyed by (from << 32) | to, so map order is (from, to).
struct EdgeMap : std::map<uint64_t, EdgeMapEntry>
{
    static uint64_t key(uint32_t from, uint32_t to) { return (uint64_t(from) << 32) | to; }

    // False, with nothing changed, when the reverse edge is already present: the edge is
    // then shared by two faces of the set. A repeated edge takes the new value.
    bool insertEdge(uint32_t from, uint32_t to, int32_t value);
};

struct EdgeRecord {
    int32_t from = 0;
    int32_t to = 0;
    int32_t face = -1;

    bool operator==(const EdgeRecord& o) const { return from == o.from && to == o.to && face == o.face; }
};
static_assert(sizeof(EdgeRecord) == 12, "three int32");

struct LoopEntry {
    Point<3, float> position;
    int32_t face = -1;
};
static_assert(sizeof(LoopEntry) == 16, "a point and a face");

using EdgeLoops = std::list<std::vector<EdgeRecord>>;
using LoopList = std::list<std::vector<LoopEntry>>;
// (vertex, face owning the edge that leaves the vertex), in walking order.
using BoundaryLoop = std::list<std::pair<uint32_t, uint32_t>>;
using VertexPositionFn = std::function<Point<3, float>(uint32_t)>;

} // namespace bvk

// out := the map's edges chained into loops, each ended by a record back to its last vertex
// (from == to == start vertex for a loop that closed); the map ends empty. Each step takes the
// first free edge in map order that starts at the current end, or ends there (then reversed).
void gf_chainEdgeLoops(bvk::EdgeLoops& out, bvk::EdgeMap& map);
// The same chaining over (key, edge) entries listed in map order, each key once; the list is
// left as it is.
void gf_chainEdgeList(bvk::EdgeLoops& out, const std::vector<std::pair<uint64_t, bvk::EdgeMapEntry>>& edges);
// Closes loops whose ends meet within 0.05 on every axis, joins near ends, drops loops of
// fewer than 3 entries; closed loops move to the end of the list in the order they closed.
void gf_tidyLoops3f(bvk::LoopList& loops);
// Joins the first loop, in list order, whose ends lie within 0.05 of a later loop's ends.
bool gf_joinNearestLoops3f(bvk::LoopList& loops);
