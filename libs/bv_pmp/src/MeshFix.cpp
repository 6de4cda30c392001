// Automatic repair driver: small parts, holes, non-manifold vertices, self-intersections and
// clustering decimation, each leaving the mesh compact for the next.
#include "bv_pmp/bv_pmp.h"

#include "ParallelLoops.h"
#include "SoupComponents.h"
#include "SoupRefine.h"
#include "UnfilledVector.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/box_intersection_d.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace bv {

namespace {

void replace_with_region(xMesh& mesh, const std::vector<size_t>& region)
{
    xMesh kept;
    append_region_to_target(mesh, region, kept);
    std::vector<Eigen::Vector3f> points;
    std::vector<xMesh::Face> faces;
    kept.move_out(points, faces);
    mesh.move_in(points, faces);
}

// The mesh's faces become the soup's triangles; its points stay as they are.
void replace_faces(xMesh& mesh, const detail::Soup_triangles& triangles)
{
    std::vector<Eigen::Vector3f> points = mesh.points;
    std::vector<xMesh::Face> faces;
    faces.reserve(triangles.size());
    for (const std::array<size_t, 3>& t : triangles)
        faces.emplace_back(t[0], t[1], t[2]);
    mesh.move_in(points, faces);
}

// Cracks narrower than this share of the mesh's size are closed.
const double crack_fraction = 1e-5;
// Loose open pieces under these shares of the mesh's area and size are debris: a loose triangle
// beside a part goes, a ball with a hole in a bearing stays to be closed.
const double fragment_area_fraction = 1e-3;
const double fragment_size_fraction = 1e-1;

// The pairs of corners (by rank, n ranks) that the quarter-edge limit held apart which close a slit
// are welded: their clusters share a neighbour, and each neighbour they share meets each of them
// along an edge of one face, the two running against each other, so the weld makes them one edge
// of two faces. Copies of a corner that the coordinates' rounding put a step apart, beside faces
// whose edges are a few steps long, meet so. A pass takes pairs in order whose clusters no weld of
// the pass touched; passes go on while one welds. Returns whether one did.
template <class Pairs, class Root, class Join>
bool close_slits(const Pairs& near, size_t n, const detail::Soup_triangles& triangles, const std::vector<uint32_t>& rank,
                 const Root& root, const Join& join)
{
    constexpr uint32_t none = std::numeric_limits<uint32_t>::max();
    std::vector<std::pair<uint32_t, uint32_t>> left;
    left.reserve(near.size());
    for (const auto& p : near)
        left.emplace_back(p.a, p.b);
    // Clusters by their root's rank, other corners by their index past the ranks.
    const auto id = [&](size_t v) { return rank[v] == none ? uint64_t(n) + v : uint64_t(root(rank[v])); };
    bool welded = false;
    for (bool again = true; again && !left.empty();) {
        again = false;
        std::vector<char> involved(n, 0);
        for (const auto& [a, b] : left) {
            involved[root(a)] = 1;
            involved[root(b)] = 1;
        }
        const auto counts = [&](uint64_t x) { return x < n && involved[size_t(x)]; };
        // Uses of each directed edge at a cluster of a pair, and the clusters next to each.
        std::map<std::pair<uint64_t, uint64_t>, size_t> uses;
        for (const std::array<size_t, 3>& t : triangles)
            for (size_t k = 0; k < 3; ++k) {
                const uint64_t a = id(t[k]), b = id(t[(k + 1) % 3]);
                if (counts(a) || counts(b))
                    ++uses[{a, b}];
            }
        std::map<uint64_t, std::vector<uint64_t>> next;
        for (const auto& [edge, count] : uses) {
            if (counts(edge.first))
                next[edge.first].push_back(edge.second);
            if (counts(edge.second))
                next[edge.second].push_back(edge.first);
        }
        for (auto& [x, around] : next) {
            std::sort(around.begin(), around.end());
            around.erase(std::unique(around.begin(), around.end()), around.end());
        }
        const auto used = [&](uint64_t a, uint64_t b) {
            const auto it = uses.find({a, b});
            return it == uses.end() ? size_t(0) : it->second;
        };
        std::vector<char> touched(n, 0);
        std::vector<std::pair<uint32_t, uint32_t>> later;
        for (const auto& [a, b] : left) {
            const uint32_t v = root(a), w = root(b);
            if (v == w)
                continue;
            if (touched[v] || touched[w]) {
                later.emplace_back(a, b);
                continue;
            }
            const std::vector<uint64_t>& at_v = next[v];
            const std::vector<uint64_t>& at_w = next[w];
            std::vector<uint64_t> shared;
            std::set_intersection(at_v.begin(), at_v.end(), at_w.begin(), at_w.end(), std::back_inserter(shared));
            const bool slit = !shared.empty() && std::all_of(shared.begin(), shared.end(), [&](uint64_t x) {
                const size_t out_v = used(v, x), in_v = used(x, v), out_w = used(w, x), in_w = used(x, w);
                return out_v + in_v == 1 && out_w + in_w == 1 && out_v == in_w;
            });
            if (!slit || !join(v, w)) {
                later.emplace_back(a, b);
                continue;
            }
            welded = again = true;
            touched[v] = touched[w] = 1;
            for (const uint64_t x : shared)
                if (x < n)
                    touched[size_t(x)] = 1;
        }
        left.swap(later);
    }
    return welded;
}

// Border corners closer than tolerance, and than a quarter of the shortest edge at either, are
// welded, the nearest pairs first, each cluster becoming its first corner by place: a soup whose
// triangles each have corners of their own, rounded apart, joins along its edges, while the
// corners of a fine rim stay apart. Welds chain (copies of a corner rounded a float step apart
// join through the copies of long triangles), but never join two corners of one edge: no triangle
// loses a corner. Corners within tolerance that the quarter-edge limit keeps apart are welded
// after the others where that closes a slit. uses are the triangles' sorted edge uses; returns
// whether a corner was welded.
// A tolerance under a four-billionth of the border's extent welds nothing.
bool weld_border_corners(const detail::Soup_points& points, detail::Soup_triangles& triangles, double tolerance,
                         const detail::Edge_uses& uses)
{
    constexpr uint32_t none = std::numeric_limits<uint32_t>::max();
    if (!(tolerance > 0.0) || triangles.empty() || points.size() >= none)
        return false;
    std::vector<char> border(points.size(), 0);
    detail::for_each_edge_run_in_order(uses, [&](size_t a, size_t e) {
        if (e - a == 1)
            border[uses[a].lo] = border[uses[a].hi] = 1;
    });
    // Corners by grid cell of the tolerance's size, and in a cell by place; a corner's partners lie
    // in the 27 cells around it. A corner's rank in that order depends on its place alone. Cells
    // count from one below the border's least, so that every cell around a corner's has a number.
    using Cell = std::array<uint32_t, 3>;
    struct Corner
    {
        Cell cell;
        uint32_t v;
    };
    const size_t n = size_t(std::count(border.begin(), border.end(), char(1)));
    if (n < 2 || n >= none)
        return false;
    details::unfilled_vector<Corner> cells;
    details::size_unfilled(cells, n);
    std::array<double, 3> low{}, high{};
    for (size_t v = 0, i = 0; v < points.size(); ++v)
        if (border[v]) {
            const Point_3& p = points[v];
            for (size_t a = 0; a < 3; ++a) {
                const double c = p.cartesian(int(a));
                low[a] = i == 0 ? c : std::min(low[a], c);
                high[a] = i == 0 ? c : std::max(high[a], c);
            }
            cells[i++].v = uint32_t(v);
        }
    border = std::vector<char>();
    std::array<int64_t, 3> origin{};
    for (size_t a = 0; a < 3; ++a) {
        origin[a] = int64_t(std::floor(low[a] / tolerance)) - 1;
        if (int64_t(std::floor(high[a] / tolerance)) - origin[a] >= int64_t(none) - 1)
            return false;
    }
    details::parallel_indices(n, [&](size_t i) {
        const Point_3& p = points[cells[i].v];
        for (size_t a = 0; a < 3; ++a)
            cells[i].cell[a] = uint32_t(int64_t(std::floor(p.cartesian(int(a)) / tolerance)) - origin[a]);
    });
    details::parallel_sort(cells.begin(), cells.end(), [&](const Corner& x, const Corner& y) {
        if (x.cell != y.cell)
            return x.cell < y.cell;
        const Point_3 &p = points[x.v], &q = points[y.v];
        return std::make_tuple(p.x(), p.y(), p.z(), x.v) < std::make_tuple(q.x(), q.y(), q.z(), y.v);
    });
    std::vector<double> shortest(points.size(), std::numeric_limits<double>::infinity());
    for (const std::array<size_t, 3>& t : triangles)
        for (size_t k = 0; k < 3; ++k) {
            const size_t a = t[k], b = t[(k + 1) % 3];
            const double d = std::sqrt(CGAL::squared_distance(points[a], points[b]));
            if (d > 0.0) {
                shortest[a] = std::min(shortest[a], d);
                shortest[b] = std::min(shortest[b], d);
            }
        }
    // Candidate pairs by distance, then by the ranks of their corners: counted, then written, a
    // piece of the corners at a time, each piece taking the cells that start in it.
    struct Pair
    {
        double d;
        uint32_t a;
        uint32_t b;
        bool operator<(const Pair& o) const { return std::tie(d, a, b) < std::tie(o.d, o.a, o.b); }
    };
    const double limit = tolerance * tolerance;
    const auto pairs_of_cell = [&](size_t first, size_t end, const auto& take) {
        const Cell& cell = cells[first].cell;
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    const Cell near{uint32_t(cell[0] + dx), uint32_t(cell[1] + dy), uint32_t(cell[2] + dz)};
                    if (near < cell)
                        continue;
                    const auto from = near == cell ? cells.begin() + std::ptrdiff_t(end)
                                                   : std::lower_bound(cells.begin() + std::ptrdiff_t(end), cells.end(), near,
                                                                      [](const Corner& e, const Cell& k) { return e.cell < k; });
                    for (size_t i = first; i < end; ++i) {
                        const size_t v = cells[i].v;
                        for (auto it = near == cell ? cells.begin() + std::ptrdiff_t(i + 1) : from;
                             it != cells.end() && it->cell == near; ++it) {
                            const size_t w = it->v;
                            const double d = CGAL::squared_distance(points[v], points[w]);
                            if (d <= limit)
                                take(Pair{d, uint32_t(i), uint32_t(it - cells.begin())},
                                     !(16.0 * d < CGAL::square(std::min(shortest[v], shortest[w]))));
                        }
                    }
                }
    };
    constexpr size_t piece = 4096;
    const size_t pieces = (n + piece - 1) / piece;
    std::vector<size_t> start(pieces + 1, n);
    details::parallel_indices(pieces, [&](size_t p) {
        size_t a = p * piece;
        while (a > 0 && a < n && cells[a - 1].cell == cells[a].cell)
            ++a;
        start[p] = a;
    });
    const auto each_cell_of = [&](size_t p, const auto& body) {
        for (size_t first = start[p]; first < start[p + 1];) {
            size_t end = first + 1;
            while (end < n && cells[end].cell == cells[first].cell)
                ++end;
            body(first, end);
            first = end;
        }
    };
    // Pairs that the quarter-edge limit holds apart are kept aside (near): they may close slits.
    std::vector<size_t> offset(pieces + 1, 0), near_offset(pieces + 1, 0);
    details::parallel_indices(pieces, [&](size_t p) {
        each_cell_of(p, [&](size_t first, size_t end) {
            pairs_of_cell(first, end, [&](const Pair&, bool near) { ++(near ? near_offset : offset)[p + 1]; });
        });
    });
    for (size_t p = 0; p < pieces; ++p) {
        offset[p + 1] += offset[p];
        near_offset[p + 1] += near_offset[p];
    }
    if (offset[pieces] + near_offset[pieces] == 0)
        return false;
    details::unfilled_vector<Pair> pairs, near_pairs;
    details::size_unfilled(pairs, offset[pieces]);
    details::size_unfilled(near_pairs, near_offset[pieces]);
    details::parallel_indices(pieces, [&](size_t p) {
        size_t at = offset[p], near_at = near_offset[p];
        each_cell_of(p, [&](size_t first, size_t end) {
            pairs_of_cell(first, end, [&](const Pair& q, bool near) { (near ? near_pairs[near_at++] : pairs[at++]) = q; });
        });
    });
    shortest = std::vector<double>();
    details::parallel_sort(pairs.begin(), pairs.end(), std::less<Pair>());
    details::parallel_sort(near_pairs.begin(), near_pairs.end(), std::less<Pair>());
    // Clusters over ranks: parent, size, members in a ring, and each corner's edge neighbours
    // among the border corners (no other corner is welded).
    std::vector<uint32_t> rank(points.size(), none), corner(n);
    for (size_t i = 0; i < n; ++i) {
        rank[cells[i].v] = uint32_t(i);
        corner[i] = cells[i].v;
    }
    details::unfilled_vector<Corner>().swap(cells);
    std::vector<size_t> first_edge(n + 1, 0);
    const auto each_neighbour = [&](const auto& body) {
        for (const std::array<size_t, 3>& t : triangles)
            for (size_t k = 0; k < 3; ++k)
                if (rank[t[k]] != none)
                    for (const size_t j : {t[(k + 1) % 3], t[(k + 2) % 3]})
                        if (rank[j] != none)
                            body(rank[t[k]], rank[j]);
    };
    each_neighbour([&](uint32_t r, uint32_t) { ++first_edge[r + 1]; });
    for (size_t i = 0; i < n; ++i)
        first_edge[i + 1] += first_edge[i];
    // Each run written from its end down: first_edge[r + 1] ends as run r's start.
    std::vector<uint32_t> ends(first_edge[n]);
    each_neighbour([&](uint32_t r, uint32_t j) { ends[--first_edge[r + 1]] = j; });
    first_edge.erase(first_edge.begin());
    first_edge.push_back(ends.size());
    std::vector<uint32_t> parent(n), size(n, 1), ring(n);
    for (size_t i = 0; i < n; ++i)
        parent[i] = ring[i] = uint32_t(i);
    const auto root = [&](uint32_t i) {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    };
    const auto joins_an_edge = [&](uint32_t small, uint32_t other) {
        uint32_t m = small;
        do {
            for (size_t e = first_edge[m]; e < first_edge[m + 1]; ++e)
                if (root(ends[e]) == other)
                    return true;
            m = ring[m];
        } while (m != small);
        return false;
    };
    // Joins the clusters of roots a and b unless that puts both ends of an edge in one.
    const auto join = [&](uint32_t a, uint32_t b) {
        if (size[a] > size[b])
            std::swap(a, b);
        if (joins_an_edge(a, b))
            return false;
        // The root is the cluster's least rank, so its first corner by place.
        if (a > b)
            std::swap(a, b);
        parent[b] = a;
        size[a] += size[b];
        std::swap(ring[a], ring[b]);
        return true;
    };
    bool welded = false;
    for (const Pair& p : pairs) {
        const uint32_t a = root(p.a), b = root(p.b);
        if (a != b && join(a, b))
            welded = true;
    }
    pairs = details::unfilled_vector<Pair>();
    if (close_slits(near_pairs, n, triangles, rank, root, join))
        welded = true;
    if (!welded)
        return false;
    const auto weld = [&](size_t v) { return rank[v] == none ? v : size_t(corner[root(rank[v])]); };
    size_t kept = 0;
    for (size_t f = 0; f < triangles.size(); ++f) {
        const std::array<size_t, 3>& t = triangles[f];
        const std::array<size_t, 3> w{weld(t[0]), weld(t[1]), weld(t[2])};
        if (w[0] != w[1] && w[1] != w[2] && w[0] != w[2])
            triangles[kept++] = w;
    }
    triangles.resize(kept);
    return true;
}

// Flaps go: a face on an edge of more than two faces whose other two edges are of it alone (a fin
// a scan left standing on its surface) bounds nothing, and kept it pins the edge it stands on.
void drop_flaps(detail::Soup_triangles& triangles, const detail::Edge_uses& uses)
{
    // Per face, how many of its edges are of it alone and how many of more than two faces.
    std::vector<std::array<uint8_t, 2>> edges(triangles.size(), {0, 0});
    detail::for_each_edge_run_in_order(uses, [&](size_t a, size_t e) {
        for (size_t u = a; u < e; ++u) {
            if (e - a == 1)
                ++edges[uses[u].face][0];
            else if (e - a > 2)
                ++edges[uses[u].face][1];
        }
    });
    size_t kept = 0;
    for (size_t f = 0; f < triangles.size(); ++f)
        if (!(edges[f][0] == 2 && edges[f][1] == 1))
            triangles[kept++] = triangles[f];
    triangles.resize(kept);
}

// The corner of t after the one after from.
size_t far_corner(const std::array<size_t, 3>& t, size_t from)
{
    return t[((t[0] == from ? 0 : t[1] == from ? 1 : 2) + 2) % 3];
}

// Each listed face becomes the fan from its far corner over the points along its edge from the
// fan's first point to its last.
void add_fans(detail::Soup_triangles& triangles, const std::vector<std::pair<size_t, std::vector<size_t>>>& fans)
{
    for (const auto& [g, fan] : fans) {
        const size_t far = far_corner(triangles[g], fan.front());
        triangles[g] = {fan[0], fan[1], far};
        for (size_t i = 1; i + 1 < fan.size(); ++i)
            triangles.push_back({fan[i], fan[i + 1], far});
    }
}

// Holes whose corners all lie in a line (left by flat facets whose middle corner already had an
// edge to the far corner across the long edge, which the zipping does not split) close: the face
// on the long edge is split at the hole's other corners, and faces that then run against a copy
// of themselves go with it. That takes no volume. A hole closes only where a new face cancels so
// and every edge of the hole and of its new faces then has two faces or none. Returns whether a
// hole closed.
bool close_flat_holes(const detail::Soup_points& points, detail::Soup_triangles& triangles)
{
    const auto edge = [](size_t a, size_t b) { return (uint64_t(a) << 32) | uint64_t(b); };
    std::unordered_map<uint64_t, size_t> face_of;
    for (size_t f = 0; f < triangles.size(); ++f)
        for (size_t k = 0; k < 3; ++k)
            face_of[edge(triangles[f][k], triangles[f][(k + 1) % 3])] = f;
    // Border edges as the faces run them, by their first corner; a corner with two is left alone.
    std::map<size_t, std::pair<size_t, size_t>> next; // corner -> (next corner, face)
    std::set<size_t> twice;
    for (size_t f = 0; f < triangles.size(); ++f)
        for (size_t k = 0; k < 3; ++k) {
            const size_t a = triangles[f][k], b = triangles[f][(k + 1) % 3];
            if (face_of.count(edge(b, a)) > 0)
                continue;
            if (!next.emplace(a, std::make_pair(b, f)).second)
                twice.insert(a);
        }
    if (next.empty())
        return false;
    std::set<size_t> seen;
    // Faces split for an earlier hole, whose places the merge of their copies may have moved.
    std::set<size_t> used;
    std::vector<std::pair<size_t, std::vector<size_t>>> accepted;
    std::vector<size_t> loop;
    for (const auto& start : next) {
        if (seen.count(start.first) > 0)
            continue;
        loop.clear();
        bool whole = true;
        for (size_t v = start.first;;) {
            if (twice.count(v) > 0 || !seen.insert(v).second) {
                whole = whole && v == start.first && !loop.empty() && twice.count(v) == 0;
                break;
            }
            loop.push_back(v);
            const auto it = next.find(v);
            if (it == next.end()) {
                whole = false;
                break;
            }
            v = it->second.first;
        }
        if (!whole || loop.size() < 3)
            continue;
        // Every corner on the line through the first two, which an edge joins.
        bool flat = true;
        for (size_t i = 2; i < loop.size() && flat; ++i)
            flat = CGAL::collinear(points[loop[0]], points[loop[1]], points[loop[i]]);
        if (!flat)
            continue;
        // Each border edge's face split at the hole's corners that lie inside the edge, in their
        // order from the edge's first corner.
        std::vector<std::pair<size_t, std::vector<size_t>>> splits;
        std::set<size_t> faces;
        bool apart = true;
        for (size_t i = 0; i < loop.size(); ++i) {
            const size_t from = loop[i], to = loop[(i + 1) % loop.size()];
            std::vector<std::pair<double, size_t>> on;
            for (const size_t v : loop)
                if (v != from && v != to && CGAL::collinear_are_strictly_ordered_along_line(points[from], points[v], points[to]))
                    on.emplace_back(CGAL::squared_distance(points[from], points[v]), v);
            if (on.empty())
                continue;
            std::sort(on.begin(), on.end());
            const size_t g = next[from].second;
            apart = apart && faces.insert(g).second;
            std::vector<size_t> fan{from};
            for (const auto& p : on)
                fan.push_back(p.second);
            fan.push_back(to);
            splits.emplace_back(g, std::move(fan));
        }
        for (const auto& split : splits)
            apart = apart && used.count(split.first) == 0;
        if (!apart || splits.empty())
            continue;
        // A new face whose copy does not cancel puts a third face on an edge.
        detail::Soup_triangles trial = triangles;
        add_fans(trial, splits);
        const size_t split_size = trial.size();
        detail::merge_coincident(trial);
        // Where no new face cancels, the zipping left the hole for a reason of its own (corners
        // closer than the crack width to an end).
        if (trial.size() == split_size)
            continue;
        std::vector<uint64_t> touched;
        const auto pair = [&](size_t x, size_t y) { return edge(std::min(x, y), std::max(x, y)); };
        for (size_t i = 0; i < loop.size(); ++i)
            touched.push_back(pair(loop[i], loop[(i + 1) % loop.size()]));
        for (const auto& [g, fan] : splits)
            for (const size_t v : fan)
                touched.push_back(pair(v, far_corner(triangles[g], fan.front())));
        std::unordered_map<uint64_t, int> uses;
        for (const uint64_t e : touched)
            uses[e] = 0;
        for (const std::array<size_t, 3>& t : trial)
            for (size_t k = 0; k < 3; ++k)
                if (const auto it = uses.find(pair(t[k], t[(k + 1) % 3])); it != uses.end())
                    ++it->second;
        bool two = true;
        for (const auto& u : uses)
            two = two && (u.second == 0 || u.second == 2);
        if (!two)
            continue;
        for (const auto& split : splits)
            used.insert(split.first);
        accepted.insert(accepted.end(), splits.begin(), splits.end());
    }
    if (accepted.empty())
        return false;
    add_fans(triangles, accepted);
    detail::merge_coincident(triangles);
    return true;
}

// Equal points welded, unusable and flat faces dropped, cracks closed, coincident faces merged
// by orientation (the two sides of a wall between touching solids cancel) and shells turned to
// bound their solids. Done first, so that the non-manifold step does not cut along faces that
// merely run the wrong way, and the small-part step sees faces meshed apart joined.
void prepare_faces(xMesh& mesh, double weld_floor)
{
    mesh.garbage_collection();
    detail::Soup_points points;
    detail::Soup_triangles triangles;
    detail::live_soup(mesh, points, triangles);
    {
        detail::Edge_uses uses = detail::sorted_edge_uses(triangles);
        if (weld_border_corners(points, triangles, std::max(detail::soup_tolerance(points, crack_fraction), weld_floor),
                                uses))
            uses = detail::sorted_edge_uses(triangles);
        drop_flaps(triangles, uses);
    }
    // A flat facet covers nothing: without it its long edge is a crack that closes.
    const size_t with_flat = triangles.size();
    triangles.erase(std::remove_if(triangles.begin(), triangles.end(),
                                   [&](const std::array<size_t, 3>& t) {
                                       return CGAL::collinear(points[t[0]], points[t[1]], points[t[2]]);
                                   }),
                    triangles.end());
    const bool flat_dropped = triangles.size() != with_flat;
    detail::Edge_uses uses;
    detail::zip_cracks(points, triangles, detail::soup_tolerance(points, crack_fraction), false, &uses);
    const size_t zipped = triangles.size();
    detail::merge_coincident(triangles);
    // Nothing merged leaves the triangles as they were, and the zipping's edge table with them.
    if (triangles.size() != zipped)
        uses.clear();
    if (flat_dropped && close_flat_holes(points, triangles))
        uses.clear();
    detail::orient_shells(points, triangles, nullptr, std::move(uses));
    replace_faces(mesh, triangles);
}

// Surfaces joined by edges (of any number of faces): their faces (when listed), whether one has a
// border edge, and their box.
struct Surface
{
    std::vector<size_t> faces;
    bool closed = true;
    CGAL::Bbox_3 box;
    double volume = 0.0;
    double area = 0.0;
    std::array<double, 3> least{std::numeric_limits<double>::infinity(), 0.0, 0.0}; // in coordinate order
};

std::vector<Surface> surfaces_of(const detail::Soup_points& points, const detail::Soup_triangles& triangles,
                                 bool list_faces = true, bool fans = true)
{
    std::vector<char> border;
    const auto component = detail::edge_components(triangles, fans, border);
    // Each face's box, area and volume term side by side; the surfaces sum them in face order.
    struct Terms
    {
        CGAL::Bbox_3 box;
        double area;
        double volume;
    };
    details::unfilled_vector<Terms> terms;
    details::size_unfilled(terms, triangles.size());
    details::parallel_indices(triangles.size(), [&](size_t f) {
        const std::array<size_t, 3>& t = triangles[f];
        terms[f].box = points[t[0]].bbox() + points[t[1]].bbox() + points[t[2]].bbox();
        terms[f].area = std::sqrt(CGAL::squared_area(points[t[0]], points[t[1]], points[t[2]]));
        terms[f].volume = CGAL::scalar_product(points[t[0]] - CGAL::ORIGIN,
                                               CGAL::cross_product(points[t[1]] - CGAL::ORIGIN, points[t[2]] - CGAL::ORIGIN)) /
                          6.0;
    });
    std::vector<Surface> surfaces;
    details::unfilled_vector<size_t> index;
    details::fill_parallel(index, triangles.size(), ~size_t(0));
    for (size_t f = 0; f < triangles.size(); ++f) {
        const size_t r = component[f];
        if (index[r] == ~size_t(0)) {
            index[r] = surfaces.size();
            surfaces.emplace_back();
        }
        Surface& s = surfaces[index[r]];
        if (list_faces)
            s.faces.push_back(f);
        s.box += terms[f].box;
        s.closed = s.closed && !border[f];
        s.area += terms[f].area;
        s.volume += terms[f].volume;
        for (size_t v : triangles[f])
            s.least = std::min(s.least, std::array<double, 3>{points[v].x(), points[v].y(), points[v].z()});
    }
    return surfaces;
}

double diagonal(const CGAL::Bbox_3& b)
{
    return std::sqrt(CGAL::square(b.xmax() - b.xmin()) + CGAL::square(b.ymax() - b.ymin()) +
                     CGAL::square(b.zmax() - b.zmin()));
}

// Solids and cavities among the closed surfaces of a mesh: counts and volumes.
struct Shell_census
{
    size_t solids = 0;
    double solid_volume = 0.0;
    size_t cavities = 0;
    double cavity_volume = 0.0;
};

Shell_census census(const xMesh& mesh)
{
    detail::Soup_points points;
    detail::Soup_triangles triangles;
    detail::live_soup(mesh, points, triangles);
    Shell_census c;
    // The census needs no faces: listed, a scan's one surface of 130,000 faces grew its list on
    // fresh pages at every census.
    for (const Surface& s : surfaces_of(points, triangles, false)) {
        if (!s.closed)
            continue;
        if (s.volume > 0.0) {
            ++c.solids;
            c.solid_volume += s.volume;
        } else if (s.volume < 0.0) {
            ++c.cavities;
            c.cavity_volume -= s.volume;
        }
    }
    return c;
}

// The closed shells of a mesh by their least corner (in coordinate order), each with whether it
// bounds positive volume.
std::map<std::array<double, 3>, bool> closed_shell_turns(const xMesh& mesh)
{
    detail::Soup_points points;
    detail::Soup_triangles triangles;
    detail::live_soup(mesh, points, triangles);
    std::map<std::array<double, 3>, bool> turns;
    for (const Surface& s : surfaces_of(points, triangles, false))
        if (s.closed && s.volume != 0.0)
            turns[s.least] = s.volume > 0.0;
    return turns;
}

xmesh_fix::fix_failure failure_of(detail::Solid_defect defect)
{
    switch (defect) {
    case detail::Solid_defect::none:
        return xmesh_fix::fix_failure::none;
    case detail::Solid_defect::empty:
        return xmesh_fix::fix_failure::emptied;
    case detail::Solid_defect::open:
        return xmesh_fix::fix_failure::open;
    case detail::Solid_defect::degenerate:
        return xmesh_fix::fix_failure::degenerate;
    case detail::Solid_defect::self_intersecting:
        return xmesh_fix::fix_failure::self_intersecting;
    case detail::Solid_defect::non_manifold:
        return xmesh_fix::fix_failure::non_manifold;
    case detail::Solid_defect::inward:
        return xmesh_fix::fix_failure::inward;
    }
    return xmesh_fix::fix_failure::error;
}

// Edges of one face and edges of more than two faces among the live faces of a mesh that are not
// flat, by their corners' indices.
struct Edge_census
{
    size_t open = 0;
    size_t non_manifold = 0;
    size_t degenerate = 0; // faces with a repeated corner or three in a line, whose edges are not counted
};

Edge_census edge_census(const xMesh& mesh)
{
    detail::Soup_points points;
    detail::Soup_triangles triangles;
    detail::live_soup(mesh, points, triangles);
    Edge_census c;
    const auto flat = [&](const std::array<size_t, 3>& t) {
        return CGAL::collinear(points[t[0]], points[t[1]], points[t[2]]);
    };
    c.degenerate = size_t(std::count_if(triangles.begin(), triangles.end(), flat));
    triangles.erase(std::remove_if(triangles.begin(), triangles.end(), flat), triangles.end());
    const detail::Edge_uses uses = detail::sorted_edge_uses(triangles);
    detail::for_each_edge_run_in_order(uses, [&](size_t a, size_t e) {
        c.open += e - a == 1 ? 1 : 0;
        c.non_manifold += e - a > 2 ? 1 : 0;
    });
    return c;
}

// Whether the non-manifold split would leave the mesh as it is: every face live with three
// corners apart, every edge of one face or of two running against each other over different
// third corners, and the faces around each point one fan. Told from the faces alone, this costs
// a fraction of building the mesh's links to find it out, most of all on many threads.
bool nothing_to_split(const xMesh& mesh)
{
    const size_t nv = mesh.num_v();
    detail::Soup_triangles triangles(mesh.num_f());
    std::atomic<bool> apart{true};
    details::parallel_indices(triangles.size(), [&](size_t f) {
        const std::array<size_t, 3> t{mesh.fv(f, 0), mesh.fv(f, 1), mesh.fv(f, 2)};
        triangles[f] = t;
        if ((f < mesh.f_flags.size() && mesh.is_delete_f(f)) || t[0] >= nv || t[1] >= nv || t[2] >= nv ||
            t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
            apart.store(false, std::memory_order_relaxed);
    });
    if (!apart.load())
        return false;
    const detail::Edge_uses uses = detail::sorted_edge_uses(triangles);
    const auto third = [&](const detail::Edge_use& u) {
        const std::array<size_t, 3>& t = triangles[u.face];
        return t[0] + t[1] + t[2] - u.lo - u.hi;
    };
    // Two faces over the same three corners are cut apart by the split.
    const bool paired = detail::for_each_edge_run_in_order(uses, [&](size_t a, size_t e) {
        return e - a == 1 ||
               (e - a == 2 && uses[a].forward != uses[a + 1].forward && third(uses[a]) != third(uses[a + 1]));
    });
    return paired && detail::pinch_points(triangles, nv).empty();
}

// The largest magnitude among the finite coordinates of mesh's points.
float largest_coordinate(const xMesh& mesh)
{
    float largest = 0.f;
    for (const Eigen::Vector3f& p : mesh.points)
        if (p.allFinite())
            largest = std::max(largest, p.cwiseAbs().maxCoeff());
    return largest;
}

// The box of mesh's finite points.
Eigen::AlignedBox3d finite_box(const xMesh& mesh)
{
    Eigen::AlignedBox3d box;
    for (const Eigen::Vector3f& p : mesh.points)
        if (p.allFinite())
            box.extend(p.cast<double>());
    return box;
}

// The diagonal of the box of mesh's finite points.
double diagonal_of(const xMesh& mesh)
{
    const Eigen::AlignedBox3d box = finite_box(mesh);
    return box.isEmpty() ? 0.0 : box.diagonal().norm();
}

// The least crack width a repair in place closes: a few float steps of the largest coordinate.
double in_place_tolerance(const xMesh& mesh)
{
    return 4.0 * double(largest_coordinate(mesh)) * double(std::numeric_limits<float>::epsilon());
}

// A part far from the origin that the repair about its centre refused is repaired in place when
// that closes cracks no wider than this many times the part's own crack width.
const double in_place_cracks = 16.0;

// A centre of mesh's box that moves every point exactly, each coordinate a multiple of a power of
// two no greater than the box's size, or zero along an axis on which the box spans the origin or
// a point would round (a part turned 1 km out but near the ground keeps its heights as they are);
// zero when the box holds the origin.
Eigen::Vector3f exact_centre(const xMesh& mesh)
{
    const Eigen::AlignedBox3d box = finite_box(mesh);
    if (box.isEmpty() || box.contains(Eigen::Vector3d::Zero()))
        return Eigen::Vector3f::Zero();
    const double size = box.sizes().maxCoeff();
    const double step = size > 0.0 ? std::exp2(std::floor(std::log2(size))) : 1.0;
    const Eigen::Vector3d mid = box.center();
    Eigen::Vector3f centre = Eigen::Vector3f::Zero();
    for (int k = 0; k < 3; ++k)
        if (box.min()[k] > 0.0 || box.max()[k] < 0.0)
            centre[k] = float(std::round(mid[k] / step) * step);
    std::array<std::atomic<bool>, 3> exact{true, true, true};
    details::parallel_indices(mesh.points.size(), [&](size_t v) {
        const Eigen::Vector3f& p = mesh.points[v];
        for (int k = 0; k < 3; ++k) {
            const double moved = double(p[k]) - double(centre[k]);
            if (std::isfinite(moved) && double(float(moved)) != moved)
                exact[size_t(k)].store(false, std::memory_order_relaxed);
        }
    });
    for (int k = 0; k < 3; ++k)
        if (!exact[size_t(k)].load())
            centre[k] = 0.f;
    return centre;
}

// The glued seam's copies are taken back when they are at least this share of the points (1 in
// glued_share) and at most half of them.
const size_t glued_share = 1000;

// The split's moves from first on of points whose copies all lie on a seam (a border edge between
// two copies), as where a shell is glued open onto another body once the union has cut both open
// along it.
template <class Move>
void add_glued_moves(const std::vector<Move>& moves, size_t first, std::vector<Move>& glued)
{
    std::map<std::array<float, 3>, bool> all_border;
    for (size_t i = first; i < moves.size(); ++i) {
        const Eigen::Vector3f& p = moves[i].from;
        const auto [at, added] = all_border.emplace(std::array<float, 3>{p[0], p[1], p[2]}, moves[i].border);
        if (!added)
            at->second = at->second && moves[i].border;
    }
    for (size_t i = first; i < moves.size(); ++i) {
        const Eigen::Vector3f& p = moves[i].from;
        if (all_border[{p[0], p[1], p[2]}])
            glued.push_back(moves[i]);
    }
}

// Points of mesh that moves put where they are go back; those moved since stay.
template <class Move>
void undo_moves(xMesh& mesh, const std::vector<Move>& moves)
{
    std::map<std::array<float, 3>, Eigen::Vector3f> back;
    for (const Move& m : moves)
        back.emplace(std::array<float, 3>{m.to[0], m.to[1], m.to[2]}, m.from);
    for (Eigen::Vector3f& p : mesh.points) {
        const auto found = back.find({p[0], p[1], p[2]});
        if (found != back.end())
            p = found->second;
    }
}

// Whether a live face of mesh has a corner where moves put a split copy.
template <class Move>
bool keeps_moved_copy(const xMesh& mesh, const std::vector<Move>& moves)
{
    std::set<std::array<float, 3>> to;
    for (const Move& m : moves)
        to.insert({m.to[0], m.to[1], m.to[2]});
    for (size_t f = 0; f < mesh.num_f() && !to.empty(); ++f)
        for (size_t k = 0; k < 3 && !(f < mesh.f_flags.size() && mesh.is_delete_f(f)); ++k) {
            const Eigen::Vector3f& p = mesh.point(mesh.fv(f, k));
            if (to.count({p[0], p[1], p[2]}) > 0)
                return true;
        }
    return false;
}

// The positions of mesh's points.
std::set<std::array<float, 3>> positions_of(const xMesh& mesh)
{
    std::set<std::array<float, 3>> at;
    for (const Eigen::Vector3f& p : mesh.points)
        at.insert({p[0], p[1], p[2]});
    return at;
}

// The live faces of mesh with their corners taken to to(corner), those left with a repeated corner
// dropped and copies merged.
template <class To>
detail::Soup_triangles faces_mapped(const xMesh& mesh, const To& to)
{
    detail::Soup_triangles triangles;
    for (size_t f = 0; f < mesh.num_f(); ++f) {
        if (f < mesh.f_flags.size() && mesh.is_delete_f(f))
            continue;
        const std::array<size_t, 3> t{to(mesh.fv(f, 0)), to(mesh.fv(f, 1)), to(mesh.fv(f, 2))};
        if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2])
            triangles.push_back(t);
    }
    detail::merge_coincident(triangles);
    return triangles;
}

// Edges of a repair's result shorter than length with an end that given does not hold (new
// points of a cut that rounding put on one another or in a line) are collapsed, shortest first, a
// cluster with a point of given into that point, which stays, else into its first point by
// position; faces left with a repeated corner go, and so do copies that cancel. Returns whether an
// edge was collapsed.
bool collapse_short_new_edges(xMesh& mesh, const xMesh& given, double length)
{
    const std::set<std::array<float, 3>> old = positions_of(given);
    std::vector<char> is_old(mesh.num_v());
    for (size_t v = 0; v < is_old.size(); ++v) {
        const Eigen::Vector3f& p = mesh.points[v];
        is_old[v] = old.count({p[0], p[1], p[2]}) > 0 ? 1 : 0;
    }
    std::vector<size_t> parent(mesh.num_v());
    for (size_t v = 0; v < parent.size(); ++v)
        parent[v] = v;
    const auto root = [&](size_t v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    const auto live = [&](size_t f) { return !(f < mesh.f_flags.size() && mesh.is_delete_f(f)); };
    // Points by position, equal ones by index: the edges and the points kept follow positions,
    // not the order the mesh lists its faces and points in.
    const auto before = [&](size_t a, size_t b) {
        const Eigen::Vector3f& p = mesh.points[a];
        const Eigen::Vector3f& q = mesh.points[b];
        return std::make_tuple(p[0], p[1], p[2], a) < std::make_tuple(q[0], q[1], q[2], b);
    };
    std::vector<std::tuple<double, size_t, size_t>> edges;
    for (size_t f = 0; f < mesh.num_f(); ++f)
        for (size_t k = 0; k < 3 && live(f); ++k) {
            size_t a = mesh.fv(f, k), b = mesh.fv_next(f, k);
            const double d = (mesh.point(a) - mesh.point(b)).cast<double>().norm();
            if ((is_old[a] && is_old[b]) || !(d < length))
                continue;
            if (before(b, a))
                std::swap(a, b);
            edges.emplace_back(d, a, b);
        }
    // Shortest first, then by their ends' positions.
    std::sort(edges.begin(), edges.end(), [&](const auto& x, const auto& y) {
        if (std::get<0>(x) != std::get<0>(y))
            return std::get<0>(x) < std::get<0>(y);
        if (std::get<1>(x) != std::get<1>(y))
            return before(std::get<1>(x), std::get<1>(y));
        return before(std::get<2>(x), std::get<2>(y));
    });
    bool collapsed = false;
    for (const auto& e : edges) {
        size_t ra = root(std::get<1>(e)), rb = root(std::get<2>(e));
        if (is_old[rb] || (!is_old[ra] && before(rb, ra)))
            std::swap(ra, rb);
        if (ra == rb || is_old[rb])
            continue;
        parent[rb] = ra;
        collapsed = true;
    }
    if (!collapsed)
        return false;
    replace_faces(mesh, faces_mapped(mesh, root));
    mesh.garbage_collection();
    return true;
}

// The signed volume the triangles bound over the points at and their area, summed about origin:
// far from the coordinates' origin the products of the coordinates would drown the volume.
std::pair<double, double> volume_and_area(const std::vector<Eigen::Vector3f>& at,
                                          const detail::Soup_triangles& triangles, const Eigen::Vector3d& origin)
{
    double volume = 0.0, area = 0.0;
    for (const std::array<size_t, 3>& t : triangles) {
        const Eigen::Vector3d a = at[t[0]].cast<double>() - origin, b = at[t[1]].cast<double>() - origin,
                              c = at[t[2]].cast<double>() - origin;
        volume += a.dot(b.cross(c)) / 6.0;
        area += 0.5 * (b - a).cross(c - a).norm();
    }
    return {volume, area};
}

// The same for a mesh's live faces.
std::pair<double, double> volume_and_area(const xMesh& mesh, const Eigen::Vector3d& origin)
{
    detail::Soup_points points;
    detail::Soup_triangles triangles;
    detail::live_soup(mesh, points, triangles);
    return volume_and_area(mesh.points, triangles, origin);
}

// The volume about one of the triangles' corners.
double volume_of(const std::vector<Eigen::Vector3f>& at, const detail::Soup_triangles& triangles)
{
    return triangles.empty() ? 0.0 : volume_and_area(at, triangles, at[triangles[0][0]].cast<double>()).first;
}

void shift_points(xMesh& mesh, const Eigen::Vector3f& by)
{
    details::parallel_indices(mesh.points.size(), [&](size_t v) { mesh.points[v] += by; });
}

// Moves of corners with which a repair rounded back to its coordinates' steps clears its flat and
// crossing faces: float steps of the largest coordinate per axis and pass, the shorter reach
// first, and passes.
const int rounding_steps[] = {1, 2};
const int rounding_passes = 6;

// Corners of flat or crossing faces of mesh moved a float step or two at a time to where their
// faces have fewer contacts, the faces kept as they are. The moves are made over points ranked by
// position and faces listed in the order of their ranked corners, so that they do not follow the
// order the mesh lists them in. Returns whether no face is left flat or crossing; else mesh is as
// it was.
bool clear_rounded_contacts(xMesh& mesh)
{
    detail::Soup_points listed;
    detail::Soup_triangles listed_triangles;
    detail::live_soup(mesh, listed, listed_triangles);
    std::vector<size_t> by_position(listed.size());
    std::iota(by_position.begin(), by_position.end(), size_t(0));
    std::stable_sort(by_position.begin(), by_position.end(), [&](size_t a, size_t b) { return listed[a] < listed[b]; });
    std::vector<size_t> rank(listed.size());
    detail::Soup_points given(listed.size());
    for (size_t r = 0; r < by_position.size(); ++r) {
        rank[by_position[r]] = r;
        given[r] = listed[by_position[r]];
    }
    detail::Soup_triangles triangles;
    triangles.reserve(listed_triangles.size());
    for (const std::array<size_t, 3>& t : listed_triangles) {
        std::array<size_t, 3> r{rank[t[0]], rank[t[1]], rank[t[2]]};
        // The least corner first, the turn kept.
        std::rotate(r.begin(), std::min_element(r.begin(), r.end()), r.end());
        triangles.push_back(r);
    }
    std::sort(triangles.begin(), triangles.end());
    for (const int steps : rounding_steps) {
        detail::Soup_points points = given;
        if (!detail::clear_contacts(points, triangles, {}, steps, rounding_passes))
            continue;
        // The moves keep to floats.
        for (size_t v = 0; v < listed.size(); ++v) {
            const Point_3& p = points[rank[v]];
            mesh.points[v] = Eigen::Vector3f(float(p.x()), float(p.y()), float(p.z()));
        }
        return true;
    }
    return false;
}

// The largest share of a part's volume by which pushing its bodies' corners into each other may
// change it.
const double pushed_volume = 1e-2;

// Corners of a closed shell (faces joined by edges of two faces, none of one face) lying within
// reach of a face of another closed shell they are not on, outside it or less than a float step
// inside, moved into that shell along the nearest such face's normal until they lie a float step
// or more behind its plane: bodies whose contacts the coordinates' own steps leave neither apart
// nor together then overlap there by a step or two, which the cut settles. Nothing moves when the
// moves would change the volume by more than limit of it. Returns whether a corner moved;
// pressed receives the moved corners where they were.
bool push_into_touching_shells(xMesh& mesh, double reach, double limit, std::vector<Eigen::Vector3f>& pressed)
{
    detail::Soup_points points;
    detail::Soup_triangles triangles;
    detail::live_soup(mesh, points, triangles);
    if (triangles.empty())
        return false;
    // Shells by their least face, joined by edges of two faces, and which are open.
    std::vector<char> border;
    const auto shell = detail::edge_components(triangles, false, border);
    std::vector<char> open(triangles.size(), 0);
    for (size_t f = 0; f < triangles.size(); ++f)
        open[shell[f]] |= border[f];
    // The shells each point is on, and whether it is on a closed one.
    std::vector<std::vector<size_t>> on(points.size());
    std::vector<char> closed(points.size(), 0);
    for (size_t f = 0; f < triangles.size(); ++f)
        for (const size_t v : triangles[f]) {
            if (std::find(on[v].begin(), on[v].end(), shell[f]) == on[v].end())
                on[v].push_back(shell[f]);
            closed[v] |= open[shell[f]] ? 0 : 1;
        }
    using Box = CGAL::Box_intersection_d::Box_with_info_d<double, 3, size_t>;
    std::vector<Box> face_boxes;
    for (size_t f = 0; f < triangles.size(); ++f) {
        if (open[shell[f]])
            continue;
        const std::array<size_t, 3>& t = triangles[f];
        const CGAL::Bbox_3 b = points[t[0]].bbox() + points[t[1]].bbox() + points[t[2]].bbox();
        face_boxes.emplace_back(CGAL::Bbox_3(b.xmin() - reach, b.ymin() - reach, b.zmin() - reach, b.xmax() + reach,
                                             b.ymax() + reach, b.zmax() + reach),
                                f);
    }
    std::vector<Box> point_boxes;
    for (size_t v = 0; v < points.size(); ++v)
        if (closed[v])
            point_boxes.emplace_back(points[v].bbox(), v);
    // The nearest foreign face of each point within reach, ties to the least face.
    const size_t none = triangles.size();
    std::vector<std::pair<double, size_t>> nearest(points.size(), {reach * reach, none});
    CGAL::box_intersection_d<CGAL::Sequential_tag>(
        face_boxes.begin(), face_boxes.end(), point_boxes.begin(), point_boxes.end(),
        [&](const Box& fb, const Box& pb) {
            const size_t f = fb.info(), v = pb.info();
            const std::array<size_t, 3>& t = triangles[f];
            if (v == t[0] || v == t[1] || v == t[2] || std::find(on[v].begin(), on[v].end(), shell[f]) != on[v].end())
                return;
            const double d2 =
                CGAL::squared_distance(CGAL::Epick::Triangle_3(points[t[0]], points[t[1]], points[t[2]]), points[v]);
            if (d2 < nearest[v].first || (d2 == nearest[v].first && f < nearest[v].second))
                nearest[v] = {d2, f};
        });
    const float largest = largest_coordinate(mesh);
    const double step = double(std::nextafter(largest, std::numeric_limits<float>::infinity()) - largest);
    std::vector<Eigen::Vector3f> moved = mesh.points;
    bool any = false;
    for (size_t v = 0; v < points.size(); ++v) {
        if (nearest[v].second == none)
            continue;
        const std::array<size_t, 3>& t = triangles[nearest[v].second];
        CGAL::Epick::Vector_3 n = CGAL::cross_product(points[t[1]] - points[t[0]], points[t[2]] - points[t[0]]);
        if (!(n.squared_length() > 0.0))
            continue;
        n = n / std::sqrt(n.squared_length());
        const double depth = (points[v] - points[t[0]]) * n;
        if (depth <= -step)
            continue;
        for (int k = 1; k <= 3; ++k) {
            const Point_3 q = detail::float_point(points[v] - (depth + k * step) * n);
            if ((q - points[t[0]]) * n <= -step) {
                moved[v] = Eigen::Vector3f(float(q.x()), float(q.y()), float(q.z()));
                any = true;
                break;
            }
        }
    }
    if (!any)
        return false;
    const double before = volume_of(mesh.points, triangles);
    if (!(std::fabs(volume_of(moved, triangles) - before) <= limit * std::fabs(before)))
        return false;
    for (size_t v = 0; v < points.size(); ++v)
        if (moved[v] != mesh.points[v])
            pressed.push_back(mesh.points[v]);
    mesh.points = moved;
    return true;
}

// Whether mesh, whose defect is given, is a clean solid or becomes one by a union in place of its
// crossing faces that moves the volume, summed about origin, by at most strip times the area (a
// union that drops a body it cannot cut is not taken).
bool solid_once_cut(xMesh& mesh, detail::Solid_defect defect, double strip, const Eigen::Vector3d& origin)
{
    if (defect == detail::Solid_defect::none)
        return true;
    if (defect != detail::Solid_defect::self_intersecting)
        return false;
    const std::pair<double, double> before = volume_and_area(mesh, origin);
    return detail::unite_shells(mesh, nullptr, nullptr) &&
           std::fabs(volume_and_area(mesh, origin).first - before.first) <= strip * before.second &&
           detail::solid_defect(mesh, true) == detail::Solid_defect::none;
}

// A repair of bodies pressed into each other drops the pressed corners inside the other body and
// puts the cut's new points about them, rounded to the coordinates' steps, where the given
// contact was: the volume then follows the press and the rounding, not the given corners. Each
// point of mesh that is no point of given and lies within reach of a corner pressed goes back to
// the nearest such corner where it was given (ties to the least position), points landing
// together merged; faces that then cross are cut once more, a cut that moves the volume by more
// than strip times the area refused. Taken only as a clean solid; else mesh is as it was.
bool move_back_pressed(xMesh& mesh, const xMesh& given, const std::vector<Eigen::Vector3f>& pressed, double reach,
                       double strip, const Eigen::Vector3d& origin)
{
    if (pressed.empty() || !(reach > 0.0))
        return false;
    const std::set<std::array<float, 3>> old = positions_of(given);
    // The pressed corners by cells of the reach's size.
    using Cell = std::array<long long, 3>;
    const auto cell_of = [&](const Eigen::Vector3f& p) {
        return Cell{(long long)std::floor(double(p[0]) / reach), (long long)std::floor(double(p[1]) / reach),
                    (long long)std::floor(double(p[2]) / reach)};
    };
    std::map<Cell, std::vector<size_t>> cells;
    for (size_t k = 0; k < pressed.size(); ++k)
        cells[cell_of(pressed[k])].push_back(k);
    const auto before = [](const Eigen::Vector3f& a, const Eigen::Vector3f& b) {
        return std::make_tuple(a[0], a[1], a[2]) < std::make_tuple(b[0], b[1], b[2]);
    };
    std::vector<Eigen::Vector3f> at = mesh.points;
    bool any = false;
    for (size_t v = 0; v < at.size(); ++v) {
        const Eigen::Vector3f p = mesh.points[v];
        if (old.count({p[0], p[1], p[2]}) > 0)
            continue;
        const Cell c = cell_of(p);
        double best = reach;
        bool found = false;
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy)
                for (long long dz = -1; dz <= 1; ++dz) {
                    const auto it = cells.find({c[0] + dx, c[1] + dy, c[2] + dz});
                    if (it == cells.end())
                        continue;
                    for (const size_t k : it->second) {
                        const Eigen::Vector3f& q = pressed[k];
                        const double d = (q - p).cast<double>().norm();
                        if (d < best || (found && d == best && before(q, at[v]))) {
                            best = d;
                            at[v] = q;
                            found = true;
                        }
                    }
                }
        any |= found;
    }
    if (!any)
        return false;
    // Points at one position become its first.
    std::map<std::array<float, 3>, size_t> first;
    std::vector<size_t> to(at.size());
    for (size_t v = 0; v < at.size(); ++v)
        to[v] = first.emplace(std::array<float, 3>{at[v][0], at[v][1], at[v][2]}, v).first->second;
    xMesh back = mesh;
    back.points = at;
    replace_faces(back, faces_mapped(mesh, [&](size_t v) { return to[v]; }));
    back.garbage_collection();
    if (!solid_once_cut(back, detail::solid_defect(back, true), strip, origin))
        return false;
    mesh = back;
    return true;
}

// Runs one step; a thrown failure (CGAL giving up, memory running out) is a failed step.
template <class Step>
bool guarded(const Step& step)
{
    try {
        return step();
    } catch (...) {
        return false;
    }
}

} // namespace

xmesh_fix::xmesh_fix() = default;
xmesh_fix::xmesh_fix(const xmesh_fix&) = default;
xmesh_fix::xmesh_fix(xmesh_fix&& other)
    : mesh(other.mesh), soup_points(std::move(other.soup_points)), soup_triangles(std::move(other.soup_triangles)),
      failure(other.failure), report(other.report)
{
    other.soup_points.clear();
    other.soup_triangles.clear();
}
xmesh_fix& xmesh_fix::operator=(const xmesh_fix&) = default;
xmesh_fix& xmesh_fix::operator=(xmesh_fix&& other)
{
    if (this == &other)
        return *this;
    mesh = other.mesh;
    soup_points = std::move(other.soup_points);
    soup_triangles = std::move(other.soup_triangles);
    failure = other.failure;
    report = other.report;
    other.soup_points.clear();
    other.soup_triangles.clear();
    return *this;
}
xmesh_fix::~xmesh_fix() = default;

bool xmesh_fix::auto_fix(bool remove_small_parts_on, int small_part_size, bool close_holes, int small_hole_limit,
                         bool fix_non_manifold_on, float non_manifold_offset, bool fix_self_intersections_on,
                         bool decimate, float cell_size)
{
    failure = fix_failure::none;
    if (mesh == nullptr) {
        failure = fix_failure::no_mesh;
        return false;
    }
    if (!(remove_small_parts_on || close_holes || fix_non_manifold_on || fix_self_intersections_on || decimate))
        return true;
    (void)small_part_size;
    (void)small_hole_limit;
    // Corners of a border that two float steps of the coordinates as given keep apart were one
    // point before they were rounded: they are welded wherever the repair runs.
    const float largest = largest_coordinate(*mesh);
    const double weld_floor = 2.0 * double(std::nextafter(largest, std::numeric_limits<float>::infinity()) - largest);
    const auto repair = [&] {
        return fix_here(remove_small_parts_on, close_holes, fix_non_manifold_on, non_manifold_offset,
                        fix_self_intersections_on, decimate, cell_size, weld_floor);
    };
    // Far from the origin the float steps of the coordinates, not the part's size, would set the
    // crack width and the least move: the repair runs about the part's own centre instead, where
    // the part's points are the same floats moved exactly. Its new points round to the
    // coordinates' steps once moved back; a result that is no solid so is cut in place where it
    // only crosses itself, else repaired once more about the centre, then in place.
    const auto refused = [&] {
        explain_refusal();
        return false;
    };
    if (exact_centre(*mesh).isZero())
        return repair() || refused();
    // The repair of a far part from placed, about its centre and then in place; false, mesh
    // placed, when each way was refused.
    const auto far = [&](const xMesh& placed) {
        *mesh = placed;
        const Eigen::Vector3f centre = exact_centre(placed);
        shift_points(*mesh, -centre);
        if (!repair()) {
            *mesh = placed;
            // Centred, the cut rounds its new points to floats finer than the ones the given
            // coordinates were rounded to: bodies that met on faces drawn differently in each, turned
            // 10 m away, hold points a float step of the given coordinates off each other's faces,
            // and their slits stay open. Refused so, the repair runs in place, where the cut rounds as
            // the input was rounded, when a few float steps there are still a crack fine beside the
            // part (1 km away they close gaps wider than thin walls); a second refusal keeps the
            // first one's cause and report.
            if (!(in_place_tolerance(*mesh) <= in_place_cracks * crack_fraction * diagonal_of(*mesh)))
                return false;
            const fix_failure first = failure;
            const fix_report first_report = report;
            if (repair())
                return true;
            failure = first;
            report = first_report;
            return false;
        }
        shift_points(*mesh, centre);
        const detail::Solid_defect moved = detail::solid_defect(*mesh, true);
        if (moved == detail::Solid_defect::none)
            return true;
        // Each way on from the result as rounded back starts from it again.
        const xMesh rounded = *mesh;
        // A solid, or one whose faces only cross: a union in place cuts them, and a solid so is the
        // repair. Rounded back, no point moved more than half a float step of the coordinates along
        // each axis (and collapsing flat faces' short edges takes no volume), so the cut may change
        // the volume by at most that strip over the area: a union that changes it more dropped a
        // body whose crossings it could not cut (a thin frame rounded through itself 1 km away).
        const double rounding_move = std::sqrt(3.0) / 4.0 * weld_floor;
        const auto cut_once = [&](detail::Solid_defect defect) {
            return (fix_self_intersections_on || defect == detail::Solid_defect::none) &&
                   solid_once_cut(*mesh, defect, rounding_move, centre.cast<double>());
        };
        // Rounded to the coordinates' steps, new points a step off the faces near them can make those
        // faces cross.
        if (fix_self_intersections_on && moved == detail::Solid_defect::self_intersecting) {
            if (cut_once(moved))
                return true;
            *mesh = rounded;
        }
        // Rounded back, new points of the cut can land on one another or in a line (1 km away the
        // steps are 1/16 mm), and the faces between them lie flat: the edges they make that are
        // shorter than the given coordinates' precision are collapsed, and the faces that then cross
        // are cut in place.
        if (moved == detail::Solid_defect::degenerate) {
            if (collapse_short_new_edges(*mesh, placed, weld_floor) &&
                cut_once(detail::solid_defect(*mesh, true)))
                return true;
            *mesh = rounded;
        }
        // Rounded back, new points of the cut can land on one another or in line (1 km away the
        // steps are 1/16 mm): the result so rounded is repaired once more about the centre, its
        // points now on the grid of the given coordinates, and taken when it comes back a solid. The
        // report stays the first pass's.
        const fix_report first_report = report;
        shift_points(*mesh, -centre);
        if (repair()) {
            shift_points(*mesh, centre);
            if (detail::solid_defect(*mesh, true) == detail::Solid_defect::none) {
                report = first_report;
                return true;
            }
        }
        // Repaired once more, the rounded result can come apart where bodies touched at points (balls
        // in their grooves 1 km away): the split and the union there leave edges of more than two
        // faces. The result as first rounded back has every edge of a solid; its flat and crossing
        // faces go when their corners move a float step or so, which the volume hardly feels.
        if (moved == detail::Solid_defect::degenerate || moved == detail::Solid_defect::self_intersecting) {
            *mesh = rounded;
            if (clear_rounded_contacts(*mesh) && detail::solid_defect(*mesh, true) == detail::Solid_defect::none) {
                failure = fix_failure::none;
                report = first_report;
                return true;
            }
        }
        *mesh = placed;
        return repair();
    };
    const xMesh placed = *mesh;
    if (far(placed))
        return true;
    // Bodies that met on flat faces (a shaft in a stack of sheets, magnets on its wall) hold each
    // other's corners within the given coordinates' steps of their faces once turned: 1 km away
    // those steps are 1/16 mm, a sixth of a sheet, and the cuts leave edges of four faces where
    // the slits close, whatever runs. Still refused, the corners of a body lying within the
    // coordinates' precision of another body's face are pushed a float step or two into it, so
    // that the bodies overlap there, and the repair runs once more, taken when it holds the
    // bodies' volume within what the moves may change; a second refusal keeps the first one's
    // cause and report.
    const fix_failure first = failure;
    const fix_report first_report = report;
    xMesh pushed = placed;
    std::vector<Eigen::Vector3f> pressed;
    if (fix_self_intersections_on && push_into_touching_shells(pushed, weld_floor, pushed_volume, pressed)) {
        // Volumes about one point of the placed part, near which the far repair's result lies.
        const Eigen::Vector3d near = placed.points.front().cast<double>();
        const double volume = volume_and_area(placed, near).first;
        if (far(pushed)) {
            // A corner pressed lies at most a float step off the face it was pressed behind and
            // then up to three behind it: the cut's new points about it lie within two welding
            // distances of where it was given.
            move_back_pressed(*mesh, placed, pressed, 2.0 * weld_floor, std::sqrt(3.0) / 4.0 * weld_floor, near);
            if (std::fabs(volume_and_area(*mesh, near).first - volume) <= pushed_volume * std::fabs(volume))
                return true;
        }
    }
    *mesh = placed;
    failure = first;
    report = first_report;
    return refused();
}

bool xmesh_fix::fix_here(bool remove_small_parts_on, bool close_holes, bool fix_non_manifold_on,
                         float non_manifold_offset, bool fix_self_intersections_on, bool decimate, float cell_size,
                         double weld_floor)
{
    failure = fix_failure::none;
    report = fix_report();
    // The steps' lists of the mesh's size reuse each other's blocks.
    const details::Kept_blocks kept_blocks;
    // The solid faces of the last union, free of contacts among themselves: later searches for
    // self-intersections look only at pairs with another face.
    detail::Clean_faces clean_faces;
    // Whether the unions join shells that lie a float step off each other's edges first, and
    // whether the first union of a run gave a solid.
    bool join = false;
    // Whether the unions cut exactly where a cut rounded to float leaves an edge of other than two
    // faces running against each other, and whether the first union of the first run gave a
    // solid cut rounded to float (which may have left one).
    bool exact_when_torn = false;
    bool first_rounded = false;
    // Whether the unions first draw again the flat faces on which other bodies' points lie.
    bool redraw = false;
    int unions = 0;
    bool first_united = false;
    // The closed shells the first union of the first run was given.
    detail::Closed_shells first_shells;
    // All or nothing: a repair that fails part way gives the caller back what it gave.
    const xMesh original = *mesh;
    // The first run's meshes whose last union left edges of more than two faces, with the report
    // then: a repair refused in every run falls back on them.
    std::vector<std::pair<xMesh, fix_report>> pinched;
    bool first_run = true;
    // Where the splits moved their copies.
    std::vector<Split_move> split_moves;
    split_log = &split_moves;
    struct Unlog
    {
        std::vector<Split_move>*& log;
        ~Unlog() { log = nullptr; }
    } unlog{split_log};
    // Whether the run's solid keeps copies of a glued seam that the union failed to take back.
    bool copies_kept = false;
    const auto step = [&](bool on, fix_failure reason, const auto& run) {
        if (failure == fix_failure::none && on && !run())
            failure = reason;
    };
    // The split copies to take back at the next union, whether doing so failed in this run, and
    // the copies it failed to take back.
    std::vector<Split_move> glued;
    bool undo_failed = false;
    std::vector<Split_move> not_taken_back;
    // What the unions took in: closed shells that went into others and cavities that filled.
    const auto unite = [&] {
        const Shell_census before = census(*mesh);
        detail::Clean_faces clean;
        const bool first_union = unions == 0 && !join;
        const bool first_of_all = first_union && !exact_when_torn;
        detail::Union_cut cut = detail::Union_cut::rounded;
        bool redrawn = false;
        const bool united = detail::unite_shells(*mesh, &clean_faces, &clean, join, exact_when_torn, &cut,
                                                 first_of_all ? &first_shells : nullptr, redraw, &redrawn);
        if (first_of_all)
            first_rounded = united && cut == detail::Union_cut::rounded;
        if (unions++ == 0)
            first_united = united;
        // Run again for a torn cut, a first union that did not tear rounded to float, or whose
        // exact cut does not mend it, would only repeat the first run; so would, nearly, a run
        // drawing flat contacts again whose first union found none to draw (a refused scan then
        // costs no third whole run).
        if (!united || (first_union && exact_when_torn && cut != detail::Union_cut::mended) ||
            (first_union && redraw && !redrawn))
            return false;
        clean_faces.swap(clean);
        const Shell_census after = census(*mesh);
        if (before.solids > after.solids) {
            report.merged_shells += before.solids - after.solids;
            report.merged_volume += std::max(0.0, before.solid_volume - after.solid_volume);
        }
        if (before.cavities > after.cavities) {
            report.filled_cavities += before.cavities - after.cavities;
            report.filled_volume += std::max(0.0, before.cavity_volume - after.cavity_volume);
        }
        return true;
    };
    // A shell glued open onto another body is cut open along the seam with it by the first union;
    // the split then moves the copies of the seam's corners apart, so that the hole step closes the
    // shell, and the union after it takes them back to where they were given: the closed shell lies
    // on the body's face, not a move off it, and the body keeps its corners. Where that leaves edges
    // of more than two faces (copies meeting only at points or along edges), the union runs on the
    // copies as moved instead, and no later union of the run takes copies back.
    const auto self_intersections = [&] {
        if (glued.empty())
            return unite();
        const xMesh moved = *mesh;
        const detail::Clean_faces clean_then = clean_faces;
        const fix_report report_then = report;
        const int unions_then = unions;
        const bool first_united_then = first_united;
        const bool first_rounded_then = first_rounded;
        undo_moves(*mesh, glued);
        std::vector<Split_move> taken_back;
        taken_back.swap(glued);
        const bool u = unite();
        if (u && edge_census(*mesh).non_manifold == 0)
            return true;
        undo_failed = true;
        not_taken_back = std::move(taken_back);
        *mesh = moved;
        clean_faces = clean_then;
        report = report_then;
        unions = unions_then;
        first_united = first_united_then;
        first_rounded = first_rounded_then;
        return unite();
    };
    const auto holes = [&] { return mend_holes(fix_non_manifold_on ? non_manifold_offset : 0.f); };
    const auto non_manifold = [&] {
        const size_t logged = split_moves.size();
        const bool split = fix_non_manifold(non_manifold_offset);
        if (!undo_failed)
            add_glued_moves(split_moves, logged, glued);
        // A seam of a few corners on a large mesh moves too little volume to pay for a second union;
        // copies of most of the points are a soup's cracks, whose union taken back does not settle.
        if (glued.size() * glued_share < mesh->num_v() || 2 * glued.size() > mesh->num_v())
            glued.clear();
        return split;
    };
    const auto small_parts = [&] { return remove_fragments(); };
    const auto decimation = [&] { return clustering_decimation(cell_size); };
    const auto run_steps = [&] {
        unions = 0;
        undo_failed = false;
        glued.clear();
        not_taken_back.clear();
        try {
            prepare_faces(*mesh, weld_floor);
            step(decimate, fix_failure::error, decimation);
            // Solids that touch or overlap are united before the non-manifold step: split first,
            // the walls they share would come apart into fragments that the small-part step then
            // removes.
            step(fix_self_intersections_on, fix_failure::self_intersecting, self_intersections);
            for (int pass = 0; pass < 2; ++pass) {
                step(fix_non_manifold_on, fix_failure::non_manifold, non_manifold);
                step(remove_small_parts_on, fix_failure::error, small_parts);
                step(close_holes, fix_failure::open, holes);
                step(fix_self_intersections_on, fix_failure::self_intersecting, self_intersections);
                step(decimate, fix_failure::error, decimation);
            }
            step(fix_non_manifold_on, fix_failure::non_manifold, non_manifold);
            step(remove_small_parts_on, fix_failure::error, small_parts);
            // Decimation and the moves of the non-manifold split leave new contacts, and the
            // small-part step can open what it trims: holes and self-intersections are taken on
            // again until the mesh is a solid. A union that cuts a scan's folds can leave a pocket
            // that meets the solid along edges or at a point only: such a mesh is split once more
            // and its holes closed, and the union after it settles the contacts the moves make.
            // The last judgement, while nothing has changed since.
            bool judged = false;
            detail::Solid_defect settled = detail::Solid_defect::none;
            for (int round = 0; round < 3 && failure == fix_failure::none; ++round) {
                const detail::Solid_defect defect = detail::solid_defect(*mesh, true, &clean_faces);
                if (defect == detail::Solid_defect::none || defect == detail::Solid_defect::empty) {
                    judged = true;
                    settled = defect;
                    break;
                }
                if (first_run && defect == detail::Solid_defect::non_manifold && fix_self_intersections_on)
                    pinched.push_back({*mesh, report});
                const bool pinned = fix_non_manifold_on && defect == detail::Solid_defect::non_manifold;
                step(pinned, fix_failure::non_manifold, non_manifold);
                step(close_holes && (defect == detail::Solid_defect::open || pinned), fix_failure::open, holes);
                step(fix_self_intersections_on, fix_failure::self_intersecting, self_intersections);
            }
            // Whatever the steps said, only a solid counts as repaired.
            if (failure == fix_failure::none)
                failure = failure_of(judged ? settled : detail::solid_defect(*mesh, true, &clean_faces));
            copies_kept = failure == fix_failure::none && keeps_moved_copy(*mesh, not_taken_back);
            if (failure != fix_failure::none) {
                const Edge_census left = edge_census(*mesh);
                report.open_edges_left = left.open;
                report.non_manifold_edges_left = left.non_manifold;
            }
        } catch (...) {
            failure = fix_failure::error;
        }
    };
    run_steps();
    first_run = false;
    // Bodies that met on a face drawn differently in each, turned or scaled, keep points a float
    // step off each other's edges. Cut as they are, the slit between their faces can stay open
    // where it reaches the outline, or leave corners a little apart that the decimation welds
    // into a pinch; the non-manifold split then pulls the bodies apart there instead of joining
    // them. Refused so, the repair runs once more from the start with every union splitting such
    // edges at those points first, when that split leaves the first union's shells fewer
    // crossings or hardly more: stacked bodies whose long faces hold the others' points a float
    // step off cross far more once split, and their second run would only cost. A first union
    // that failed has tried that split already (a cut that does not settle is made again so), and
    // would fail the same way. A second refusal names the first one's cause.
    //
    // The repair once more from the start, as set_up sets it; a second refusal keeps the first
    // one's cause and report.
    const auto start_over = [&](const auto& set_up) {
        *mesh = original;
        failure = fix_failure::none;
        report = fix_report();
        clean_faces.clear();
        split_moves.clear();
        glued.clear();
        set_up();
        run_steps();
    };
    const auto run_again = [&](const auto& set_up) {
        const fix_failure first = failure;
        const fix_report first_report = report;
        start_over(set_up);
        if (failure != fix_failure::none) {
            failure = first;
            report = first_report;
        }
    };
    // Copies of a glued seam that the union could not take back stay moved in the solid: the
    // bodies are dented along the seam by the split's offset (a turned stack with its magnets,
    // glued open or closed). The run that draws the flat contacts again alike joins such bodies
    // without splitting them there; its solid, when it keeps no such copy moved, is the repair,
    // else the first run's is.
    if (copies_kept && fix_self_intersections_on) {
        const xMesh dented = *mesh;
        const fix_report dented_report = report;
        start_over([&] { redraw = true; });
        if (failure != fix_failure::none || copies_kept) {
            *mesh = dented;
            report = dented_report;
            failure = fix_failure::none;
            redraw = false;
        }
    }
    const bool to_join = (failure == fix_failure::non_manifold || failure == fix_failure::self_intersecting) &&
                         fix_self_intersections_on && first_united && detail::shells_to_join(first_shells);
    first_shells = detail::Closed_shells();
    if (to_join)
        run_again([&] { join = true; });
    // Touching bodies whose faces met nearly in one plane, cut rounded to float, can keep a slit
    // between those faces that reaches the outline along an edge of four faces; the non-manifold
    // split then tears the bodies apart there and the repair is refused as open or not manifold.
    // Such a refusal runs once more from the start with those cuts made exactly, and stops at its
    // first union when the cut rounded to float there did not tear, or the exact cut tears as well
    // or is pinched. That union cuts as the first run's did, which so is not searched for torn
    // edges on every repair. A first union whose float cut did not settle was cut exactly already
    // (turned motors): it has nothing to mend so. A second refusal names the first one's cause.
    if ((failure == fix_failure::open || failure == fix_failure::non_manifold ||
         failure == fix_failure::self_intersecting) &&
        fix_self_intersections_on && first_rounded)
        run_again([&] {
            join = false;
            exact_when_torn = true;
        });
    // Bodies that met on flat faces drawn differently in each (a shaft in a stack of sheets, the
    // sheets gridded finer along it), turned, hold points a float step off each other's faces; cut
    // as they are, the gap between those faces stays open where it reaches the outline, whether
    // rounded or exact. Still refused, the repair runs once more with every union drawing such
    // faces again alike, over the points and outlines of both, so that they cancel.
    if ((failure == fix_failure::open || failure == fix_failure::non_manifold ||
         failure == fix_failure::self_intersecting) &&
        fix_self_intersections_on)
        run_again([&] {
            join = false;
            exact_when_torn = false;
            redraw = true;
        });
    // A union cutting a scan's crumpled faces can pinch its new points closer than the crack width,
    // on edges of four faces; split and cut again, the pinch comes back elsewhere, and the repair is
    // refused as not manifold. Those edges collapsed (shortest first, positions deciding, the
    // input's points kept), the first such mesh that is a solid is the repair.
    if (failure == fix_failure::non_manifold) {
        const double crack_width = std::max(crack_fraction * diagonal_of(original), weld_floor);
        for (auto& [pinched_mesh, pinched_report] : pinched)
            if (collapse_short_new_edges(pinched_mesh, original, crack_width) &&
                detail::solid_defect(pinched_mesh, true) == detail::Solid_defect::none) {
                *mesh = std::move(pinched_mesh);
                report = pinched_report;
                failure = fix_failure::none;
                break;
            }
    }
    pinched.clear();
    if (failure != fix_failure::none) {
        *mesh = original;
        return false;
    }
    // Shells found again by their least corner that bound the other side now were turned.
    const std::map<std::array<double, 3>, bool> given = closed_shell_turns(original);
    for (const auto& [least, positive] : closed_shell_turns(*mesh)) {
        const auto found = given.find(least);
        report.turned_shells += found != given.end() && found->second != positive ? 1 : 0;
        report.kept_cavities += positive ? 0 : 1;
    }
    return true;
}

void xmesh_fix::explain_refusal()
{
    const Edge_census given = edge_census(*mesh);
    report.open_edges = given.open;
    report.non_manifold_edges = given.non_manifold;
    const auto has = [&](fix_failure f) {
        switch (f) {
        case fix_failure::open:
            return given.open > 0;
        case fix_failure::non_manifold:
            return given.non_manifold > 0;
        case fix_failure::self_intersecting: {
            detail::Soup_points points;
            detail::Soup_triangles triangles;
            detail::live_soup(*mesh, points, triangles);
            detail::repair_soup(points, triangles, false);
            return detail::soup_self_intersects(points, triangles);
        }
        case fix_failure::degenerate:
            return given.degenerate > 0;
        default:
            return false;
        }
    };
    // Nothing left and a step that broke down say why the repair stopped, whatever the mesh has.
    if (failure == fix_failure::emptied || failure == fix_failure::error || has(failure))
        return;
    // Shells turned inward, like a defect the input lacks, are said of the result: the input's
    // own defect is named instead when it has one.
    for (const fix_failure f : {fix_failure::open, fix_failure::non_manifold, fix_failure::self_intersecting,
                                fix_failure::degenerate})
        if (has(f)) {
            failure = f;
            return;
        }
}

bool xmesh_fix::remove_fragments()
{
    return guarded([&] {
        detail::Soup_points points;
        detail::Soup_triangles triangles;
        detail::live_soup(*mesh, points, triangles);
        // Joined by edges of two faces only: a flap a scan left on an edge of the surface (which
        // then has three faces) is a piece of its own.
        const std::vector<Surface> surfaces = surfaces_of(points, triangles, true, false);
        CGAL::Bbox_3 whole;
        double area = 0.0;
        for (const Surface& s : surfaces) {
            whole += s.box;
            area += s.area;
        }
        const double size = diagonal(whole);
        detail::Soup_triangles kept;
        kept.reserve(triangles.size());
        for (const Surface& s : surfaces) {
            if (!s.closed && s.area < fragment_area_fraction * area && diagonal(s.box) < fragment_size_fraction * size) {
                ++report.removed_fragments;
                report.removed_faces += s.faces.size();
                continue;
            }
            for (size_t f : s.faces)
                kept.push_back(triangles[f]);
        }
        if (kept.size() != triangles.size()) {
            replace_faces(*mesh, kept);
            mesh->garbage_collection();
        }
        return true;
    });
}

bool xmesh_fix::remove_small_parts(int n)
{
    if (mesh == nullptr)
        return true;
    return guarded([&] {
        if (!mesh->has_topology())
            mesh->build_topology();
        std::vector<std::vector<size_t>> components;
        get_ff_components(*mesh, components);
        // A negative size, taken as an unsigned count, removes every part.
        const uint64_t limit = uint64_t(int64_t(n));
        std::vector<size_t> region;
        for (const std::vector<size_t>& part : components)
            if (uint64_t(part.size()) > limit)
                region.insert(region.end(), part.begin(), part.end());
        replace_with_region(*mesh, region);
        return true;
    });
}

bool xmesh_fix::close_small_holes(int)
{
    return mend_holes(0.f);
}

bool xmesh_fix::mend_holes(float corner_offset)
{
    if (mesh == nullptr)
        return true;
    return guarded([&] {
        // Cracks are closed by splitting edges, not covered by slivers. Faces that merely run the
        // wrong way would otherwise read as holes and be covered twice.
        detail::Soup_points soup;
        detail::Soup_triangles triangles;
        detail::live_soup(*mesh, soup, triangles);
        detail::Edge_uses uses;
        detail::zip_cracks(soup, triangles, detail::soup_tolerance(soup, crack_fraction), true, &uses);
        detail::orient_shells(soup, triangles, nullptr, std::move(uses));
        replace_faces(*mesh, triangles);
        if (mesh->num_v() == 0 || mesh->num_f() == 0)
            return true;
        // A closed surface with one fan around each point has no hole, and the Surface_mesh would
        // take every face: nothing to fill or split, and no need to build it face by face.
        if (detail::closed_manifold_soup(soup.size(), triangles))
            return true;
        // Faces the Surface_mesh refuses (non-manifold, repeated corners) stay in the mesh as they
        // are, and the filling keeps clear of their edges; only the faces it adds are taken back.
        // Filling adds no vertex.
        hole_fill filler;
        filler.set_data(soup, triangles);
        // A face that meets the others at a corner only (where the zipping or a union joined two
        // bodies at a point) is refused, and the hole beside it would stay open; so would a hole
        // whose border passes a corner twice, where two fans of faces meet at a point: the search
        // for its patch takes the two passes for two points and finds none. Such corners are split
        // as the non-manifold step splits them, each copy moved into its own body, and the faces
        // are taken again.
        std::vector<std::vector<CGAL::SM_Vertex_index>> holes;
        filler.hole_detect(holes);
        const bool pinched = std::any_of(holes.begin(), holes.end(), [](std::vector<CGAL::SM_Vertex_index> hole) {
            std::sort(hole.begin(), hole.end());
            return std::adjacent_find(hole.begin(), hole.end()) != hole.end();
        });
        if (pinched || filler.get_current_mesh()->number_of_faces() < triangles.size()) {
            const size_t before = mesh->num_v();
            if (!std::isfinite(corner_offset) || corner_offset == 0.f)
                corner_offset = float(2.0 * detail::soup_tolerance(soup, crack_fraction));
            if (fix_non_manifold(corner_offset) && mesh->num_v() != before) {
                detail::live_soup(*mesh, soup, triangles);
                filler.set_data(soup, triangles);
            }
        }
        Surface_mesh& sm = *filler.get_current_mesh();
        const size_t kept_faces = sm.number_of_faces();
        filler.hole_detect(holes);
        filler.fill_holes();
        if (sm.has_garbage() || sm.number_of_vertices() != mesh->num_v() || sm.number_of_faces() == kept_faces)
            return true;

        std::vector<Eigen::Vector3f> points;
        std::vector<xMesh::Face> faces;
        mesh->move_out(points, faces);
        for (CGAL::SM_Face_index f : sm.faces()) {
            if (size_t(f) < kept_faces)
                continue;
            const std::array<CGAL::SM_Vertex_index, 3> v = get_f_vds(sm, f);
            faces.emplace_back(size_t(v[0]), size_t(v[1]), size_t(v[2]));
        }
        mesh->move_in(points, faces);
        return true;
    });
}

bool xmesh_fix::fix_non_manifold(float offset)
{
    if (mesh == nullptr || mesh->num_f() == 0)
        return true;
    return guarded([&] {
        if (!mesh->has_topology()) {
            if (nothing_to_split(*mesh))
                return true;
            mesh->build_topology();
        }
        // Split first, then move each copy by offset along the mean corner direction of its
        // fan, as the library does, unless that direction leaves the solid: at a concave vertex
        // (a groove a ball touches) it points out of the solid and into the body touching it.
        // There the copy moves against its fan's area normal instead.
        std::vector<int> moved;
        breaking_non_manifold(*mesh, moved, 0.f);
        if (!std::isfinite(offset) || offset == 0.f)
            return true;
        // A move of less than a few float steps rounds back onto the point it left.
        const float least = 8.f * largest_coordinate(*mesh) * std::numeric_limits<float>::epsilon();
        if (std::fabs(offset) < least)
            offset = std::copysign(least, offset);
        std::vector<Eigen::Vector3f> normal(mesh->num_v(), Eigen::Vector3f::Zero());
        std::vector<Eigen::Vector3f> corner(mesh->num_v(), Eigen::Vector3f::Zero());
        const auto unit = [](const Eigen::Vector3f& v) {
            const float n = v.norm();
            return n > 0.f ? Eigen::Vector3f(v / n) : Eigen::Vector3f::Zero();
        };
        // Each copy's terms come from its own corner and are summed in the order of their values,
        // so that the move does not follow the order of the faces or of their corners.
        struct Term
        {
            size_t v;
            std::array<float, 6> value;
        };
        std::vector<Term> terms;
        // Copies joined to another by a border edge: a seam the split opened, not a lone pinch.
        std::vector<char> seam(split_log != nullptr ? mesh->num_v() : 0, 0);
        for (size_t f = 0; f < mesh->num_f(); ++f) {
            for (size_t k = 0; k < 3; ++k) {
                const size_t v = mesh->fv(f, k);
                if (moved[v] == 0)
                    continue;
                const size_t after = mesh->fv_next(f, k);
                if (!seam.empty() && after < moved.size() && moved[after] != 0 && mesh->is_border_he(f, k))
                    seam[v] = seam[after] = 1;
                const Eigen::Vector3f& p = mesh->point(v);
                const Eigen::Vector3f next = mesh->point(mesh->fv_next(f, k)) - p;
                const Eigen::Vector3f prior = mesh->point(mesh->fv_prior(f, k)) - p;
                const Eigen::Vector3f n = next.cross(prior);
                const Eigen::Vector3f c = unit(unit(next) + unit(prior));
                terms.push_back({v, {n.x(), n.y(), n.z(), c.x(), c.y(), c.z()}});
            }
        }
        std::sort(terms.begin(), terms.end(),
                  [](const Term& x, const Term& y) { return std::tie(x.v, x.value) < std::tie(y.v, y.value); });
        for (const Term& t : terms) {
            normal[t.v] += Eigen::Vector3f(t.value[0], t.value[1], t.value[2]);
            corner[t.v] += Eigen::Vector3f(t.value[3], t.value[4], t.value[5]);
        }
        for (size_t v = 0; v < mesh->num_v() && v < moved.size(); ++v) {
            if (moved[v] == 0)
                continue;
            Eigen::Vector3f dir = unit(corner[v]);
            if (dir.dot(normal[v]) > 0.f)
                dir = -unit(normal[v]);
            const Eigen::Vector3f from = mesh->point(v);
            mesh->point(v) += offset * dir;
            if (split_log != nullptr)
                split_log->push_back({mesh->point(v), from, seam[v] != 0});
        }
        return true;
    });
}

bool xmesh_fix::fix_self_intersections_v2()
{
    if (mesh == nullptr)
        return true;
    // The whole mesh at once: shells that cross or touch are united, and a shell inside another
    // is judged by the winding number the outer one gives it.
    self_union whole;
    whole.set_ori_mesh(*mesh);
    return whole.apply();
}

bool xmesh_fix::fix_self_intersections()
{
    if (mesh == nullptr)
        return true;
    return guarded([&] {
        if (!save_xmesh_to_triangle_soup(*mesh, soup_points, soup_triangles))
            return true;
        resolve_self_intersections resolver;
        resolver.set_verbose(false);
        resolver.set_points_and_tris(soup_points, soup_triangles);
        const bool resolved = resolver.apply();
        resolver.get_cleaned_points_and_tris(soup_points, soup_triangles);
        // Nothing cleaned leaves the mesh as it was, and is no success.
        return resolved && read_xmesh_from_triangle_soup(*mesh, soup_points, soup_triangles);
    });
}

bool xmesh_fix::clustering_decimation(float cell)
{
    if (mesh == nullptr || !(cell > 0.f) || !std::isfinite(cell))
        return true;
    return guarded([&] {
        if (mesh->num_v() == 0 || mesh->num_f() == 0)
            return true;
        // Orientation counts (a face and its opposite turn both stay). A box of more cells than
        // 64-bit indices hold exactly is left alone rather than clamped.
        Eigen::AlignedBox3f box;
        for (const Eigen::Vector3f& p : mesh->points)
            box.extend(p);
        if (box.isEmpty() || !(double(box.sizes().maxCoeff()) / double(cell) < 1e15))
            return true;
        if (clustering(*mesh, box, cell, true))
            mesh->garbage_collection();
        return true;
    });
}

} // namespace bv
