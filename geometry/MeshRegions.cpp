// Face regions, boundary loops, sideways walls and plane cuts of a Mesh3D. Every walk keeps
// its own stack on the heap: picked regions reach millions of faces.

#include "foundation/MemoryHints.h"
#include "foundation/TaskRunners.h"
#include "geometry/Math3D.h"
#include "geometry/Mesh3D.h"
#include "geometry/MeshSliceCut.h"
#include "geometry/RingTools.h"
#include "geometry/TriangleCut.h"

#include <algorithm>
#include <atomic>
#include <climits>

namespace {

// Faces one hand-out of a labelling pass takes; fixed, so the pieces do not depend on the
// thread count.
constexpr size_t kFacesPerPiece = 16384;
// Boundary edges one hand-out of a region's edge check takes.
constexpr size_t kEdgesPerPiece = 2048;

// Root of x in a forest whose links all point to a lower face; links are halved on the way.
// Any number of threads may walk and link at once.
uint32_t rootOf(uint32_t* parent, uint32_t x)
{
    for (;;) {
        uint32_t p = __atomic_load_n(&parent[x], __ATOMIC_ACQUIRE);
        if (p == x)
            return x;
        const uint32_t g = __atomic_load_n(&parent[p], __ATOMIC_ACQUIRE);
        if (g != p)
            __atomic_compare_exchange_n(&parent[x], &p, g, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED);
        x = g;
    }
}

// Joins the sets of a and b by linking the higher root to the lower: every root stays the
// lowest face of its set, whatever order the links are made in.
void unite(uint32_t* parent, uint32_t a, uint32_t b)
{
    for (;;) {
        a = rootOf(parent, a);
        b = rootOf(parent, b);
        if (a == b)
            return;
        if (a < b)
            std::swap(a, b);
        uint32_t expected = a;
        if (__atomic_compare_exchange_n(&parent[a], &expected, b, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
            return;
    }
}

// Faces [begin, begin + count) of a piece's sorted keys that belong to one region.
struct RegionRun {
    uint32_t root = 0;
    uint32_t begin = 0;
    uint32_t count = 0;
    uint32_t region = 0;
    uint32_t offset = 0; // where the run starts in its region's list
};

} // namespace

namespace bvk {

int32_t Mesh3D::neighbourOf(size_t face, int edge) const
{
    const int32_t n = faces[face].edges[edge].neighbour;
    return n >= 0 && size_t(n) < faces.size() ? n : -1;
}

void Mesh3D::floodFill(std::vector<uint8_t>& marks, uint32_t seed, float c, std::vector<uint32_t>& reached) const
{
    // Marked on push, so no face enters the stack twice; the reached set is that of the
    // depth-first fill, only the visiting order differs.
    std::vector<uint32_t> stack{seed};
    marks[seed] = 1;
    reached.push_back(seed);
    while (!stack.empty()) {
        const uint32_t f = stack.back();
        stack.pop_back();
        for (int i = 0; i < 3; ++i) {
            const int32_t n = crossingOf(marks, f, i, c);
            if (n < 0)
                continue;
            marks[size_t(n)] = 1;
            stack.push_back(uint32_t(n));
            reached.push_back(uint32_t(n));
        }
    }
}

void Mesh3D::growRegion(std::vector<uint32_t>& out, std::vector<uint8_t>& marks, uint32_t seed, float c) const
{
    out.clear();
    if (seed >= faces.size())
        return;
    if (marks.size() < faces.size())
        marks.resize(faces.size(), 0);
    std::vector<uint32_t> reached;
    floodFill(marks, seed, c, reached);
    for (size_t f = 0; f < faces.size(); ++f) {
        if (marks[f] == 1) {
            out.push_back(uint32_t(f));
            marks[f] = 2;
        }
    }
}

void Mesh3D::growFreshRegion(std::vector<uint32_t>& out, std::vector<uint8_t>& marks, uint32_t seed, float c) const
{
    out.clear();
    if (seed >= faces.size())
        return;
    if (marks.size() < faces.size())
        marks.resize(faces.size(), 0);
    floodFill(marks, seed, c, out);
    std::sort(out.begin(), out.end());
    for (uint32_t f : out)
        marks[f] = 2;
}

int32_t Mesh3D::crossingOf(const std::vector<uint8_t>& marks, size_t face, int edge, float c) const
{
    const int32_t n = neighbourOf(face, edge);
    return n >= 0 && c < faces[face].edges[edge].value && marks[size_t(n)] == 0 ? n : -1;
}

void Mesh3D::growFreshRegions(std::vector<std::vector<uint32_t>>& out, std::vector<uint8_t>& marks, float c) const
{
    out.clear();
    const size_t n = faces.size();
    if (marks.size() < n)
        marks.resize(n, 0);
    // A fill crosses an edge from one side; the labelling joins both faces, which is the same
    // only when the crossing is open from the other face too (not so at some non-manifold links).
    std::atomic<bool> oneWay{false};
    gf_runRanges(n, kFacesPerPiece, [&](size_t begin, size_t end) {
        for (size_t f = begin; f < end && !oneWay.load(std::memory_order_relaxed); ++f) {
            if (marks[f] != 0)
                continue;
            for (int i = 0; i < 3; ++i) {
                const int32_t g = crossingOf(marks, f, i, c);
                if (g < 0)
                    continue;
                bool back = false;
                for (int j = 0; j < 3 && !back; ++j)
                    back = crossingOf(marks, size_t(g), j, c) == int32_t(f);
                if (!back)
                    oneWay.store(true, std::memory_order_relaxed);
            }
        }
    });
    if (oneWay.load()) {
        std::vector<uint32_t> region;
        for (size_t f = 0; f < n; ++f) {
            if (marks[f] != 0)
                continue;
            growFreshRegion(region, marks, uint32_t(f), c);
            out.push_back(region);
        }
        return;
    }

    UnfilledVector<uint32_t> parent(n);
    uint32_t* links = parent.data();
    gf_runRanges(n, kFacesPerPiece, [&](size_t begin, size_t end) {
        for (size_t f = begin; f < end; ++f)
            links[f] = uint32_t(f);
    });
    gf_runRanges(n, kFacesPerPiece, [&](size_t begin, size_t end) {
        for (size_t f = begin; f < end; ++f) {
            if (marks[f] != 0)
                continue;
            for (int i = 0; i < 3; ++i) {
                const int32_t g = crossingOf(marks, f, i, c);
                if (g > int32_t(f))
                    unite(links, uint32_t(f), uint32_t(g));
            }
        }
    });
    // Each piece's free faces sorted by (root, face): runs of one region, ascending.
    const size_t pieces = (n + kFacesPerPiece - 1) / kFacesPerPiece;
    std::vector<std::vector<uint64_t>> keys(pieces);
    std::vector<std::vector<RegionRun>> runs(pieces);
    gf_runRanges(pieces, 1, [&](size_t p, size_t) {
        std::vector<uint64_t>& k = keys[p];
        for (size_t f = p * kFacesPerPiece; f < std::min(n, (p + 1) * kFacesPerPiece); ++f)
            if (marks[f] == 0)
                k.push_back((uint64_t(rootOf(links, uint32_t(f))) << 32) | f);
        if (!std::is_sorted(k.begin(), k.end()))
            std::sort(k.begin(), k.end());
        for (size_t i = 0; i < k.size(); ++i) {
            const uint32_t root = uint32_t(k[i] >> 32);
            if (i == 0 || runs[p].back().root != root)
                runs[p].push_back({root, uint32_t(i), 0, 0, 0});
            ++runs[p].back().count;
        }
    });
    // A root is the lowest face of its region and opens its first run: regions are numbered
    // as their roots come, in face order. The links are no longer needed and hold the numbers.
    std::vector<uint32_t> sizes;
    for (size_t p = 0; p < pieces; ++p) {
        for (RegionRun& r : runs[p]) {
            if (uint32_t(keys[p][r.begin]) == r.root) {
                links[r.root] = uint32_t(sizes.size());
                sizes.push_back(0);
            }
            r.region = links[r.root];
            r.offset = sizes[r.region];
            sizes[r.region] += r.count;
        }
    }
    out.resize(sizes.size());
    gf_runRanges(sizes.size(), 64, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k)
            out[k].resize(sizes[k]);
    });
    gf_runRanges(pieces, 1, [&](size_t p, size_t) {
        for (const RegionRun& r : runs[p]) {
            uint32_t* to = out[r.region].data() + r.offset;
            for (uint32_t i = 0; i < r.count; ++i) {
                const uint32_t f = uint32_t(keys[p][r.begin + i]);
                to[i] = f;
                marks[f] = 2;
            }
        }
    });
}

void Mesh3D::markRegion(std::vector<uint32_t>& out, uint32_t seed, float c) const
{
    std::vector<uint8_t> marks(faces.size(), 0);
    growRegion(out, marks, seed, c);
}

void Mesh3D::splitShells(std::list<TriangleSoup>& out, const float m[16]) const
{
    out.clear();
    // Every linked edge has a value of at least -1, so -2 crosses them all.
    constexpr float kCrossAll = -2.0f;
    std::vector<Point<3, float>> transformed;
    const bool moved = m != nullptr && !gf_isIdentity4(m);
    if (moved)
        transformedPositions(transformed, m);
    std::vector<uint8_t> marks(faces.size(), 0);
    std::vector<uint32_t> shell;
    for (size_t f = 0; f < faces.size(); ++f) {
        if (marks[f] != 0)
            continue;
        shell.clear();
        floodFill(marks, uint32_t(f), kCrossAll, shell);
        std::sort(shell.begin(), shell.end());
        for (uint32_t g : shell)
            marks[g] = 2;
        out.emplace_back();
        out.back().reserve(shell.size());
        soupOfFaces(out.back(), shell, nullptr, moved ? &transformed : nullptr);
    }
}

void Mesh3D::boundaryOfRegion(LoopList& out, const std::vector<uint32_t>& region, const VertexPositionFn& positions,
                              std::vector<uint8_t>& zeroMarks) const
{
    const size_t n = faces.size();
    const size_t pieces = (region.size() + kFacesPerPiece - 1) / kFacesPerPiece;
    if (pieces <= 1 || region.back() >= n) {
        boundaryOfFaces(out, region, positions, zeroMarks);
        return;
    }
    if (zeroMarks.size() < n)
        zeroMarks.resize(n, 0);
    const auto markAll = [&](uint8_t mark) {
        gf_runRanges(region.size(), kFacesPerPiece, [&](size_t begin, size_t end) {
            for (size_t k = begin; k < end; ++k)
                zeroMarks[region[k]] = mark;
        });
    };
    markAll(1);
    // (key, face) of every edge leading out of the region, as the walk inserts them.
    std::vector<std::vector<std::pair<uint64_t, int32_t>>> found(pieces);
    gf_runRanges(pieces, 1, [&](size_t p, size_t) {
        for (size_t k = p * kFacesPerPiece; k < std::min(region.size(), (p + 1) * kFacesPerPiece); ++k) {
            const uint32_t f = region[k];
            for (int i = 0; i < 3; ++i) {
                const int32_t g = neighbourOf(f, i);
                if (g < 0 || zeroMarks[size_t(g)] == 0)
                    found[p].push_back({EdgeMap::key(faces[f].corners[i], faces[f].corners[(i + 1) % 3]), int32_t(f)});
            }
        }
    });
    markAll(0);
    std::vector<std::pair<uint64_t, int32_t>> edges;
    for (const auto& piece : found)
        edges.insert(edges.end(), piece.begin(), piece.end());
    std::sort(edges.begin(), edges.end());
    // The map is the walk's whatever the order only when no edge is met twice, either way;
    // the edges are asked on the workers.
    const auto reversed = [](uint64_t key) { return (key << 32) | (key >> 32); };
    std::atomic<bool> twice{false};
    gf_runRanges(edges.size(), kEdgesPerPiece, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end && !twice.load(std::memory_order_relaxed); ++k) {
            const uint64_t key = edges[k].first;
            const bool repeated = k > 0 && edges[k - 1].first == key;
            const auto back = std::lower_bound(edges.begin(), edges.end(), std::make_pair(reversed(key), INT32_MIN));
            if (repeated || (back != edges.end() && back->first == reversed(key)))
                twice.store(true, std::memory_order_relaxed);
        }
    });
    if (twice.load()) {
        boundaryOfFaces(out, region, positions, zeroMarks);
        return;
    }
    // Sorted with no key twice: the map's entries in its order, without building it.
    std::vector<std::pair<uint64_t, EdgeMapEntry>> list;
    list.reserve(edges.size());
    for (const auto& e : edges)
        list.push_back({e.first, EdgeMapEntry{uint32_t(e.first >> 32), uint32_t(e.first), e.second}});
    out.clear();
    appendEdgeLoops(out, list, positions);
    gf_tidyLoops3f(out);
}

void Mesh3D::markedFacesList(std::list<EdgeMap>& out, std::vector<uint8_t>& marks) const
{
    out.clear();
    if (marks.size() < faces.size())
        marks.resize(faces.size(), 0);
    std::vector<std::pair<uint32_t, uint8_t>> stack;
    for (size_t seed = 0; seed < faces.size(); ++seed)
        if (marks[seed] == 1)
            walkMarkedRegion(out, marks, uint32_t(seed), stack);
}

void Mesh3D::markedRegionsOf(std::list<EdgeMap>& out, std::vector<uint8_t>& marks,
                             const std::vector<uint32_t>& list) const
{
    out.clear();
    std::vector<uint32_t> seeds;
    seeds.reserve(list.size());
    for (uint32_t f : list)
        if (f < faces.size() && f < marks.size())
            seeds.push_back(f);
    std::sort(seeds.begin(), seeds.end());
    std::vector<std::pair<uint32_t, uint8_t>> stack;
    for (uint32_t seed : seeds)
        if (marks[seed] == 1)
            walkMarkedRegion(out, marks, seed, stack);
}

void Mesh3D::walkMarkedRegion(std::list<EdgeMap>& out, std::vector<uint8_t>& marks, uint32_t seed,
                              std::vector<std::pair<uint32_t, uint8_t>>& stack) const
{
    // (face, next edge to look at): the explicit form of the recursive walk, so that the
    // edges reach the map in the same order and the reverse-edge rule keeps the same ones.
    out.emplace_back();
    EdgeMap& map = out.back();
    marks[seed] = 2;
    stack.push_back({seed, 0});
    while (!stack.empty()) {
        const uint32_t f = stack.back().first;
        const int i = stack.back().second;
        if (i == 3) {
            stack.pop_back();
            continue;
        }
        ++stack.back().second;
        const int32_t n = neighbourOf(f, i);
        const uint8_t mark = n < 0 ? 0 : marks[size_t(n)];
        if (mark == 1) {
            marks[size_t(n)] = 2;
            stack.push_back({uint32_t(n), 0});
        } else if (mark == 0) {
            map.insertEdge(faces[f].corners[i], faces[f].corners[(i + 1) % 3], int32_t(f));
        }
    }
}

void Mesh3D::boundaryEdges(std::list<BoundaryLoop>& out, const std::vector<uint32_t>& list) const
{
    out.clear();
    std::vector<uint8_t> marks = marksOf(list);
    std::list<EdgeMap> regions;
    markedRegionsOf(regions, marks, list);
    EdgeLoops chained;
    for (EdgeMap& region : regions) {
        gf_chainEdgeLoops(chained, region);
        for (const std::vector<EdgeRecord>& records : chained) {
            out.emplace_back();
            for (const EdgeRecord& r : records)
                out.back().emplace_back(uint32_t(r.from), uint32_t(r.face));
        }
    }
}

void Mesh3D::boundaryRingsXY(std::list<std::vector<Point<2, float>>>& out, const std::vector<uint32_t>& list,
                             const std::vector<Point<3, float>>& positions) const
{
    out.clear();
    std::list<BoundaryLoop> loops;
    boundaryEdges(loops, list);
    for (const BoundaryLoop& loop : loops) {
        out.emplace_back();
        out.back().reserve(loop.size());
        for (const auto& entry : loop)
            if (entry.first < positions.size())
                out.back().emplace_back(positions[entry.first].x, positions[entry.first].y);
    }
}

void Mesh3D::boundaryLoopPoints(LoopList& out, std::vector<uint8_t>& marks, const VertexPositionFn& positions) const
{
    out.clear();
    std::list<EdgeMap> regions;
    markedFacesList(regions, marks);
    for (EdgeMap& region : regions)
        appendEdgeLoops(out, region, positions);
}

void Mesh3D::extrudeFacesSideways(TriangleSoup& out, const std::vector<uint32_t>& list, float width) const
{
    out.clear();
    std::vector<uint32_t> patch;
    for (uint32_t f : list) {
        if (f < faces.size())
            patch.push_back(f);
    }
    Point<3, float> d;
    for (uint32_t f : patch) {
        d.x += faces[f].normal.x;
        d.y += faces[f].normal.y;
    }
    d.normalize(width / 2);
    const Point<3, float> back{-d.x, -d.y, -d.z};
    auto shifted = [](Point<3, float> p, const Point<3, float>& by) {
        return Point<3, float>{p.x + by.x, p.y + by.y, p.z + by.z};
    };
    for (uint32_t f : patch) {
        Primitive<3, 3, float> t;
        faceTriangle(t, f);
        out.push_back({{shifted(t.v[0], d), shifted(t.v[1], d), shifted(t.v[2], d)}});
        out.push_back({{shifted(t.v[2], back), shifted(t.v[1], back), shifted(t.v[0], back)}});
    }
    // Both rings are built from the vertices, not one from the other: the wall then meets
    // the two shifted patches in exactly the same floats and the solid welds closed.
    std::list<BoundaryLoop> loops;
    boundaryEdges(loops, patch);
    std::vector<Point<3, float>> lower, upper;
    for (const BoundaryLoop& loop : loops) {
        lower.clear();
        upper.clear();
        for (const auto& entry : loop) {
            lower.push_back(shifted(vertices[entry.first].position, back));
            upper.push_back(shifted(vertices[entry.first].position, d));
        }
        gf_loftRings(out, upper, lower);
    }
}

namespace {

// The cut record of face f at z, appended to out when the plane gives it a segment.
void appendCut(std::vector<CutSegment>& out, const Mesh3D& mesh, size_t f, const IntVertex* v, int32_t z)
{
    const Mesh3D::Face& face = mesh.faces[f];
    CutSegment s;
    const int32_t edge = cutTriangleAtZ(s, face, v[face.corners[0]].data(), v[face.corners[1]].data(),
                                        v[face.corners[2]].data(), z);
    if (edge < 0)
        return;
    s.face = int32_t(f);
    s.nextFace = face.edges[edge].neighbour;
    out.push_back(s);
}

} // namespace

void Mesh3D::sliceAt(std::vector<CutSegment>* out, TriangleSoup& above, TriangleSoup& below, const IntVertex* v,
                     int32_t z) const
{
    above.clear();
    below.clear();
    if (out)
        out->clear();
    for (size_t f = 0; f < faces.size(); ++f) {
        const uint32_t* c = faces[f].corners;
        sliceTriangleAtZ(above, below, faces[f], v[c[0]].data(), v[c[1]].data(), v[c[2]].data(), z);
        if (out)
            appendCut(*out, *this, f, v, z);
    }
}

bool Mesh3D::sliceFacesAtZ(std::vector<CutSegment>& out, const IntVertex* v, const IntRange* zRange, int32_t z) const
{
    out.clear();
    for (size_t f = 0; f < faces.size(); ++f) {
        const IntRange& r = zRange[f];
        if (r[0] <= z && z <= r[1] && r[0] != r[1])
            appendCut(out, *this, f, v, z);
    }
    return !out.empty();
}

} // namespace bvk

bool gf_sliceListedFacesAtZ(const bvk::Mesh3D& mesh, std::vector<bvk::CutSegment>& out, const bvk::IntVertex* v,
                            const bvk::IntRange* zRange, int32_t z, const uint32_t* faceList, size_t count)
{
    using namespace bvk;
    const std::vector<Mesh3D::Face>& faces = mesh.faces;
    out.clear();
    // At most one segment a face: the list is not grown by copies.
    out.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        const size_t f = faceList[k];
        if (f >= faces.size())
            continue;
        const IntRange& r = zRange[f];
        if (r[0] <= z && z <= r[1] && r[0] != r[1])
            appendCut(out, mesh, f, v, z);
    }
    return !out.empty();
}
