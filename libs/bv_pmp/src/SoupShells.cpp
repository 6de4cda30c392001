// Edge tables, winding numbers and the orientation of shells of a triangle soup.
#include "SoupComponents.h"
#include "SoupRefine.h"

#include "ParallelLoops.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <mutex>
#include <numeric>
#include <tuple>

namespace bv {
namespace detail {

void live_soup(const xMesh& mesh, Soup_points& points, Soup_triangles& triangles)
{
    const size_t nv = mesh.points.size();
    const size_t nf = mesh.num_f();
    points.clear();
    details::reserve_large(points, nv);
    details::prefault_parallel(points.data(), nv * sizeof(Point_3));
    points.resize(nv);
    details::parallel_indices(nv, [&](size_t v) {
        const Eigen::Vector3f& p = mesh.points[v];
        points[v] = Point_3(double(p.x()), double(p.y()), double(p.z()));
    });
    // The live faces whose corners exist and are finite, in face order, placed by a running count.
    details::unfilled_vector<size_t> place;
    details::size_unfilled(place, nf);
    details::parallel_indices(nf, [&](size_t f) {
        bool usable = !(f < mesh.f_flags.size() && mesh.is_delete_f(f));
        for (size_t k = 0; k < 3 && usable; ++k)
            usable = mesh.fv(f, k) < mesh.num_v() && mesh.point(mesh.fv(f, k)).allFinite();
        place[f] = usable ? 1 : 0;
    });
    details::assign_zeros(triangles, details::parallel_inclusive_sum(place.data(), place.data(), nf));
    details::parallel_indices(nf, [&](size_t f) {
        if (place[f] != (f == 0 ? 0 : place[f - 1]))
            triangles[place[f] - 1] = {mesh.fv(f, 0), mesh.fv(f, 1), mesh.fv(f, 2)};
    });
}

Edge_uses sorted_edge_uses(const Soup_triangles& triangles)
{
    // Total, so that any sort gives one order on any number of threads (a face with a repeated
    // corner uses one edge twice).
    const auto less = [](const Edge_use& a, const Edge_use& b) {
        return std::tie(a.lo, a.hi, a.face, a.forward) < std::tie(b.lo, b.hi, b.face, b.forward);
    };
    const size_t nf = triangles.size();
    const size_t nu = 3 * nf;
    const auto use_of = [&](size_t f, size_t k) {
        const size_t s = triangles[f][k];
        const size_t q = triangles[f][(k + 1) % 3];
        return Edge_use{std::min(s, q), std::max(s, q), f, s < q};
    };
    size_t points = 0;
    std::mutex points_mutex;
    details::parallel_ranges(0, nf, [&](size_t begin, size_t end) {
        size_t most = 0;
        for (size_t f = begin; f < end; ++f)
            most = std::max({most, triangles[f][0], triangles[f][1], triangles[f][2]});
        const std::lock_guard<std::mutex> lock(points_mutex);
        points = std::max(points, most + 1);
    });
    Edge_uses uses;
    // Corners far beyond what the faces can use make too many buckets: one sort of the whole list.
    if (points == 0 || points > 2 * nu + 1024) {
        details::size_unfilled(uses, nu);
        details::parallel_indices(nf, [&](size_t f) {
            for (size_t k = 0; k < 3; ++k)
                uses[3 * f + k] = use_of(f, k);
        });
        details::parallel_sort(uses.begin(), uses.end(), less);
        return uses;
    }
    // A bucket of a lower corner holds its few edges.
    details::bucket_sort_parallel(uses, nu, [&](size_t i) { return use_of(i / 3, i % 3); },
                                  [](const Edge_use& use) { return use.lo; }, points, less);
    return uses;
}

double solid_angle(const Point_3& a, const Point_3& b, const Point_3& c, const Point_3& p)
{
    const double ax = a.x() - p.x(), ay = a.y() - p.y(), az = a.z() - p.z();
    const double bx = b.x() - p.x(), by = b.y() - p.y(), bz = b.z() - p.z();
    const double cx = c.x() - p.x(), cy = c.y() - p.y(), cz = c.z() - p.z();
    const double la = std::sqrt(ax * ax + ay * ay + az * az);
    const double lb = std::sqrt(bx * bx + by * by + bz * bz);
    const double lc = std::sqrt(cx * cx + cy * cy + cz * cz);
    const double det = ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
    const double div = la * lb * lc + (ax * bx + ay * by + az * bz) * lc + (bx * cx + by * cy + bz * cz) * la +
                       (cx * ax + cy * ay + cz * az) * lb;
    return 2.0 * std::atan2(det, div);
}

double winding_number(const Soup_points& points, const Soup_triangles& triangles, const std::vector<size_t>& listed,
                      const Point_3& p)
{
    double sum = 0.0;
    for (size_t f : listed) {
        const std::array<size_t, 3>& t = triangles[f];
        sum += solid_angle(points[t[0]], points[t[1]], points[t[2]], p);
    }
    return sum / (4.0 * 3.14159265358979323846);
}

details::unfilled_vector<size_t> edge_components(const Soup_triangles& triangles, bool fans, std::vector<char>& border)
{
    return edge_components(sorted_edge_uses(triangles), triangles.size(), fans, border);
}

details::unfilled_vector<size_t> edge_components(const Edge_uses& uses, size_t face_count, bool fans, std::vector<char>& border)
{
    Concurrent_sets sets(face_count);
    border.assign(face_count, 0);
    for_each_edge_run(uses, [&](size_t a, size_t e) {
        if (fans || e - a == 2)
            for (size_t i = a + 1; i < e; ++i)
                sets.join(uses[a].face, uses[i].face);
        if (e - a == 1)
            __atomic_store_n(&border[uses[a].face], char(1), __ATOMIC_RELAXED);
    });
    return std::move(sets).roots();
}

void split_off_bordered(Soup_triangles& triangles, Soup_triangles& bordered, const Edge_uses* uses)
{
    // Only an edge of two faces joins them: a closed shell that touches an open one along an edge
    // of more faces (a shell glued onto a body) stays apart from it.
    std::vector<char> border;
    const auto component = uses != nullptr ? edge_components(*uses, triangles.size(), false, border)
                                           : edge_components(triangles, false, border);
    for (size_t f = 0; f < triangles.size(); ++f)
        if (border[f])
            border[component[f]] = 1;
    Soup_triangles kept;
    for (size_t f = 0; f < triangles.size(); ++f)
        (border[component[f]] ? bordered : kept).push_back(triangles[f]);
    triangles.swap(kept);
}

namespace {

struct Patch
{
    std::vector<size_t> faces;
    bool closed = true;
    double volume = 0.0;
    CGAL::Bbox_3 box;
    size_t largest = 0;
};

bool box_inside(const CGAL::Bbox_3& inner, const CGAL::Bbox_3& outer)
{
    return outer.xmin() <= inner.xmin() && inner.xmax() <= outer.xmax() && outer.ymin() <= inner.ymin() &&
           inner.ymax() <= outer.ymax() && outer.zmin() <= inner.zmin() && inner.zmax() <= outer.zmax();
}

// A border loop of an open patch, as its faces run. It is flat when its corners all lie within
// reach of their plane (rounding, well below any feature of the part).
struct Flat_rim
{
    size_t patch = 0;
    bool flat = false;
    std::vector<size_t> corners;
    CGAL::Vector_3<CGAL::Epick> normal; // unit, the side the loop turns counter-clockwise around
    double area = 0.0;
    Point_3 centre;
    double reach = 0.0;
};

bool flat_rim(const Soup_points& points, Flat_rim& r)
{
    const size_t n = r.corners.size();
    CGAL::Vector_3<CGAL::Epick> normal(0, 0, 0), sum(0, 0, 0);
    CGAL::Bbox_3 box;
    double largest = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const Point_3& p = points[r.corners[k]];
        const Point_3& q = points[r.corners[(k + 1) % n]];
        normal = normal + CGAL::Vector_3<CGAL::Epick>((p.y() - q.y()) * (p.z() + q.z()), (p.z() - q.z()) * (p.x() + q.x()),
                                                      (p.x() - q.x()) * (p.y() + q.y()));
        sum = sum + (p - CGAL::ORIGIN);
        box += p.bbox();
        largest = std::max({largest, std::fabs(p.x()), std::fabs(p.y()), std::fabs(p.z())});
    }
    const double length = std::sqrt(normal.squared_length());
    if (n < 3 || !(length > 0.0) || !std::isfinite(length))
        return false;
    r.normal = normal / length;
    r.area = 0.5 * length;
    r.centre = CGAL::ORIGIN + sum / double(n);
    const double diagonal = std::sqrt(CGAL::square(box.xmax() - box.xmin()) + CGAL::square(box.ymax() - box.ymin()) +
                                      CGAL::square(box.zmax() - box.zmin()));
    r.reach = std::max(1e-4 * diagonal, 8.0 * double(std::numeric_limits<float>::epsilon()) * largest);
    return std::all_of(r.corners.begin(), r.corners.end(),
                       [&](size_t c) { return std::fabs((points[c] - r.centre) * r.normal) <= r.reach; });
}

// rim lies in outer's plane, inside it, and has none of its corners.
bool rim_within(const Soup_points& points, const Flat_rim& rim, const Flat_rim& outer)
{
    if (!(rim.area < outer.area) || std::fabs(rim.normal * outer.normal) < 0.9999)
        return false;
    for (size_t c : rim.corners)
        if (std::fabs((points[c] - outer.centre) * outer.normal) > outer.reach ||
            std::find(outer.corners.begin(), outer.corners.end(), c) != outer.corners.end())
            return false;
    // Crossings of a ray along u from the rim's first corner.
    CGAL::Vector_3<CGAL::Epick> u, v;
    const CGAL::Vector_3<CGAL::Epick> seed =
        std::fabs(outer.normal.x()) < 0.6 ? CGAL::Vector_3<CGAL::Epick>(1, 0, 0) : CGAL::Vector_3<CGAL::Epick>(0, 1, 0);
    u = CGAL::cross_product(seed, outer.normal);
    v = CGAL::cross_product(outer.normal, u);
    const CGAL::Vector_3<CGAL::Epick> p = points[rim.corners[0]] - outer.centre;
    const double px = p * u, py = p * v;
    bool inside = false;
    const size_t n = outer.corners.size();
    for (size_t k = 0; k < n; ++k) {
        const CGAL::Vector_3<CGAL::Epick> a = points[outer.corners[k]] - outer.centre;
        const CGAL::Vector_3<CGAL::Epick> b = points[outer.corners[(k + 1) % n]] - outer.centre;
        const double ay = a * v, by = b * v;
        if ((ay > py) != (by > py) && px < a * u + (py - ay) / (by - ay) * (b * u - a * u))
            inside = !inside;
    }
    return inside;
}

// The border loops of the open patches, as the faces run now; a patch with a corner that starts
// two of its border edges has one loop, not flat, with no corners.
std::vector<Flat_rim> flat_rims(const Soup_points& points, const Edge_uses& uses, const std::vector<size_t>& patch_of,
                                const std::vector<char>& turned, const std::vector<char>& open_patch)
{
    std::vector<std::array<size_t, 3>> edges; // patch, from, to
    for_each_edge_run_in_order(uses, [&](size_t a, size_t e) {
        const Edge_use& use = uses[a];
        if (e - a == 1 && open_patch[patch_of[use.face]])
            edges.push_back(use.forward != bool(turned[use.face]) ? std::array<size_t, 3>{patch_of[use.face], use.lo, use.hi}
                                                                   : std::array<size_t, 3>{patch_of[use.face], use.hi, use.lo});
    });
    std::sort(edges.begin(), edges.end());
    std::vector<Flat_rim> rims;
    for (size_t a = 0, e = 0; a < edges.size(); a = e) {
        const size_t patch = edges[a][0];
        for (e = a; e < edges.size() && edges[e][0] == patch; ++e)
            if (e > a && edges[e][1] == edges[e - 1][1])
                break;
        if (e < edges.size() && edges[e][0] == patch) {
            while (e < edges.size() && edges[e][0] == patch)
                ++e;
            rims.emplace_back();
            rims.back().patch = patch;
            continue;
        }
        // Each corner starts one edge: follow them round.
        const auto next = [&](size_t from) {
            const auto at = std::lower_bound(edges.begin() + std::ptrdiff_t(a), edges.begin() + std::ptrdiff_t(e),
                                             std::array<size_t, 3>{patch, from, 0});
            return at != edges.begin() + std::ptrdiff_t(e) && (*at)[1] == from ? size_t(at - edges.begin()) : e;
        };
        std::vector<char> seen(e - a, 0);
        for (size_t s = a; s < e; ++s) {
            if (seen[s - a])
                continue;
            Flat_rim r;
            r.patch = patch;
            size_t at = s;
            while (at != e && !seen[at - a]) {
                seen[at - a] = 1;
                r.corners.push_back(edges[at][1]);
                at = next(edges[at][2]);
            }
            r.flat = at == s && flat_rim(points, r);
            rims.push_back(std::move(r));
        }
    }
    return rims;
}

} // namespace

void orient_shells(const Soup_points& points, Soup_triangles& triangles, Edge_uses* edge_uses, Edge_uses known)
{
    const size_t nf = triangles.size();
    Edge_uses uses = known.empty() ? sorted_edge_uses(triangles) : std::move(known);
    // Faces across an edge of exactly two uses belong to one patch; turn marks whether the
    // neighbour runs the same way along the edge (and so must be turned to agree). A face has
    // three uses, so at most three links, kept in the order of its uses. Each use finds its
    // edge's other use among its neighbours, side by side.
    struct Link
    {
        size_t face;
        bool turn;
    };
    struct Links
    {
        std::array<Link, 3> to;
        std::array<size_t, 3> use;
        size_t count;
    };
    // What the sums below read, gathered in the patches' order once the fill is done with the
    // links: it takes their room.
    struct Gathered
    {
        std::array<double, 9> corners;
        double area;
    };
    union Room
    {
        Links links;
        Gathered gathered;
    };
    details::unfilled_vector<Room> room;
    details::fill_parallel(room, nf, Room{});
    std::vector<char> at_border(nf, 0);
    const size_t nu = uses.size();
    const auto same_edge = [&](size_t i, size_t j) { return uses[i].lo == uses[j].lo && uses[i].hi == uses[j].hi; };
    details::parallel_indices(nu, [&](size_t i) {
        const bool prev = i > 0 && same_edge(i - 1, i);
        const bool next = i + 1 < nu && same_edge(i, i + 1);
        size_t other = nu;
        if (next && !prev && !(i + 2 < nu && same_edge(i, i + 2)))
            other = i + 1;
        else if (prev && !next && !(i >= 2 && same_edge(i - 2, i)))
            other = i - 1;
        const size_t f = uses[i].face;
        if (other == nu || uses[other].face == f) {
            __atomic_store_n(&at_border[f], char(1), __ATOMIC_RELAXED);
            return;
        }
        Links& l = room[f].links;
        const size_t k = __atomic_fetch_add(&l.count, size_t(1), __ATOMIC_RELAXED);
        l.to[k] = Link{uses[other].face, uses[i].forward == uses[other].forward};
        l.use[k] = i;
    });
    details::parallel_indices(nf, [&](size_t f) {
        Links& l = room[f].links;
        for (size_t a = 1; a < l.count; ++a)
            for (size_t b = a; b > 0 && l.use[b - 1] > l.use[b]; --b) {
                std::swap(l.use[b - 1], l.use[b]);
                std::swap(l.to[b - 1], l.to[b]);
            }
    });

    const size_t unseen = ~size_t(0);
    std::vector<size_t> patch_of(nf, unseen);
    std::vector<char> turned(nf, 0);
    std::vector<Patch> patches;
    // Every face, patch after patch, each patch in its fill's order from start[i].
    std::vector<size_t> order;
    std::vector<size_t> start;
    order.reserve(nf);
    for (size_t seed = 0; seed < nf; ++seed) {
        if (patch_of[seed] != unseen)
            continue;
        const size_t id = patches.size();
        patches.emplace_back();
        patch_of[seed] = id;
        start.push_back(order.size());
        order.push_back(seed);
        for (size_t i = start.back(); i < order.size(); ++i) {
            const Links& l = room[order[i]].links;
            for (size_t k = 0; k < l.count; ++k) {
                const auto& link = l.to[k];
                if (patch_of[link.face] != unseen)
                    continue;
                patch_of[link.face] = id;
                turned[link.face] = char(turned[order[i]] ^ char(link.turn));
                order.push_back(link.face);
                // Its links are read when the fill reaches it, after the faces queued before.
                __builtin_prefetch(&room[link.face].links.to);
                __builtin_prefetch(&room[link.face].links.count);
            }
        }
        patches[id].faces.assign(order.begin() + std::ptrdiff_t(start.back()), order.end());
    }
    start.push_back(order.size());
    details::parallel_indices(nf, [&](size_t f) {
        if (turned[f])
            std::swap(triangles[f][1], triangles[f][2]);
    });

    // Volume of each patch about its own centre, so that an open patch still tells which way it
    // faces. What the sums read is gathered side by side in the patches' order (the i-th face of
    // the order into the i-th room), then summed in that order, one patch a task: a patch's sums
    // stay in its fill's order, whatever the threads.
    details::parallel_indices(nf, [&](size_t i) {
        const std::array<size_t, 3>& t = triangles[order[i]];
        Gathered g;
        for (size_t k = 0; k < 3; ++k) {
            g.corners[3 * k] = points[t[k]].x();
            g.corners[3 * k + 1] = points[t[k]].y();
            g.corners[3 * k + 2] = points[t[k]].z();
        }
        g.area = CGAL::squared_area(points[t[0]], points[t[1]], points[t[2]]);
        room[i].gathered = g;
    });
    std::vector<CGAL::Vector_3<CGAL::Epick>> centre(patches.size());
    details::parallel_indices(patches.size(), [&](size_t p_i) {
        Patch& p = patches[p_i];
        double cx = 0.0, cy = 0.0, cz = 0.0, best = -1.0;
        for (size_t i = start[p_i]; i < start[p_i + 1]; ++i) {
            const Gathered& g = room[i].gathered;
            for (size_t k = 0; k < 9; k += 3) {
                cx += g.corners[k];
                cy += g.corners[k + 1];
                cz += g.corners[k + 2];
                p.box += CGAL::Bbox_3(g.corners[k], g.corners[k + 1], g.corners[k + 2], g.corners[k], g.corners[k + 1],
                                      g.corners[k + 2]);
            }
            if (g.area > best) {
                best = g.area;
                p.largest = order[i];
            }
            if (at_border[order[i]])
                p.closed = false;
        }
        const double n = 3.0 * double(p.faces.size());
        centre[p_i] = CGAL::Vector_3<CGAL::Epick>(cx / n, cy / n, cz / n);
    });
    details::unfilled_vector<double> term;
    details::size_unfilled(term, nf);
    details::parallel_indices(nf, [&](size_t i) {
        const Gathered& g = room[i].gathered;
        const CGAL::Vector_3<CGAL::Epick>& m = centre[patch_of[order[i]]];
        const CGAL::Vector_3<CGAL::Epick> a(g.corners[0], g.corners[1], g.corners[2]);
        const CGAL::Vector_3<CGAL::Epick> b(g.corners[3], g.corners[4], g.corners[5]);
        const CGAL::Vector_3<CGAL::Epick> c(g.corners[6], g.corners[7], g.corners[8]);
        term[i] = CGAL::scalar_product(a - m, CGAL::cross_product(b - m, c - m)) / 6.0;
    });
    details::parallel_indices(patches.size(), [&](size_t p_i) {
        for (size_t i = start[p_i]; i < start[p_i + 1]; ++i)
            patches[p_i].volume += term[i];
    });

    // Cavity walls: closed patches that lie inside other closed patches without touching them.
    std::vector<size_t> closed;
    for (size_t i = 0; i < patches.size(); ++i)
        if (patches[i].closed)
            closed.push_back(i);
    std::vector<std::pair<size_t, size_t>> hosted;
    for (size_t i : closed)
        for (size_t j : closed)
            if (i != j && box_inside(patches[i].box, patches[j].box))
                hosted.emplace_back(i, j);
    // Which hosted patches touch their host: along a crossing, or at a point they share.
    std::vector<char> touches(hosted.size(), 0);
    if (!hosted.empty()) {
        // A point the two share, or a crossing, lies in the hosted patch's box: only the host's
        // faces whose boxes meet it are looked at, and the faces are boxed once for all pairs.
        details::unfilled_vector<CGAL::Bbox_3> face_box;
        details::size_unfilled(face_box, nf);
        details::parallel_indices(nf, [&](size_t f) {
            const std::array<size_t, 3>& t = triangles[f];
            face_box[f] = points[t[0]].bbox() + points[t[1]].bbox() + points[t[2]].bbox();
        });
        details::parallel_indices(hosted.size(), [&](size_t h) {
            const auto [i, j] = hosted[h];
            std::vector<size_t> corners;
            for (size_t f : patches[i].faces)
                corners.insert(corners.end(), triangles[f].begin(), triangles[f].end());
            std::sort(corners.begin(), corners.end());
            corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
            std::vector<size_t> near;
            for (size_t g : patches[j].faces) {
                if (!CGAL::do_overlap(face_box[g], patches[i].box))
                    continue;
                for (size_t v : triangles[g])
                    if (std::binary_search(corners.begin(), corners.end(), v)) {
                        touches[h] = 1;
                        return;
                    }
                near.push_back(g);
            }
            touches[h] = soup_faces_touch(points, triangles, patches[i].faces, near);
        });
    }

    // A hosted patch that does not touch its host lies inside it when the host winds around it.
    std::vector<char> within(hosted.size(), 0);
    details::parallel_indices(hosted.size(), [&](size_t h) {
        if (touches[h])
            return;
        const auto [i, j] = hosted[h];
        const std::array<size_t, 3>& t = triangles[patches[i].largest];
        const Point_3 probe = CGAL::centroid(points[t[0]], points[t[1]], points[t[2]]);
        within[h] = std::fabs(winding_number(points, triangles, patches[j].faces, probe)) > 0.5;
    });
    std::vector<size_t> depth(patches.size(), 0);
    std::vector<char> holds_shell(patches.size(), 0);
    for (size_t h = 0; h < hosted.size(); ++h)
        if (within[h]) {
            ++depth[hosted[h].first];
            holds_shell[hosted[h].second] = 1;
        }
    // Which patches turn: a flat patch has no side to prefer. Inside an odd number of others a
    // shell is either a cavity's wall (turned inward) or a solid within a solid (turned
    // outward): its own orientation says which, unless it holds a shell itself: a ball in a solid
    // within a solid would be lost, so that is a cavity around a ball. Elsewhere a shell bounds a
    // solid.
    std::vector<char> sided(patches.size(), 0), turn(patches.size(), 0), open_patch(patches.size(), 0);
    size_t open_count = 0;
    for (size_t i = 0; i < patches.size(); ++i) {
        const Patch& p = patches[i];
        const double size = std::max({p.box.xmax() - p.box.xmin(), p.box.ymax() - p.box.ymin(), p.box.zmax() - p.box.zmin()});
        sided[i] = std::fabs(p.volume) > 1e-9 * size * size * size;
        const bool cavity = depth[i] % 2 == 1 && (holds_shell[i] || p.volume < 0.0);
        turn[i] = sided[i] && (p.volume < 0.0) != cavity;
        open_patch[i] = !p.closed && sided[i];
        open_count += open_patch[i];
    }
    // A flat face missing whole, where it alone joined a pocket's wall to the rest, leaves the
    // wall open on its own, facing into the pocket, and every rim of it flat inside the rim the
    // face leaves on another patch. The wall takes the side on which its rims run against that
    // rim, as they ran round the face, whatever its own volume says.
    if (open_count >= 2) {
        const std::vector<Flat_rim> rims = flat_rims(points, uses, patch_of, turned, open_patch);
        std::vector<char> hosted(patches.size(), 2); // 2: no rim seen yet, 1: every rim hosted, 0: not
        std::vector<char> side(patches.size(), 0);
        for (const Flat_rim& rim : rims) {
            char& h = hosted[rim.patch];
            if (h == 0)
                continue;
            const Flat_rim* outer = nullptr;
            for (const Flat_rim& o : rims)
                if (rim.flat && o.flat && o.patch != rim.patch && rim_within(points, rim, o) &&
                    (outer == nullptr || o.area < outer->area))
                    outer = &o;
            // As the outer rim's patch will run, the rim runs against it.
            const bool against = outer != nullptr && (rim.normal * outer->normal < 0.0) != bool(turn[outer->patch]);
            const char wanted = against ? 0 : 1;
            if (outer == nullptr || (h == 1 && side[rim.patch] != wanted)) {
                h = 0;
                continue;
            }
            h = 1;
            side[rim.patch] = wanted;
        }
        for (size_t i = 0; i < patches.size(); ++i)
            if (hosted[i] == 1)
                turn[i] = side[i];
    }
    for (size_t i = 0; i < patches.size(); ++i)
        if (turn[i])
            for (size_t f : patches[i].faces)
                std::swap(triangles[f][1], triangles[f][2]);
    if (edge_uses != nullptr)
        *edge_uses = std::move(uses);
}

// The points around which the triangles form more than one fan (joined by edges).
std::vector<size_t> pinch_points(const Soup_triangles& triangles, size_t point_count)
{
    std::vector<size_t> first;
    std::vector<size_t> around;
    triangles_around(point_count, triangles, first, around);
    // Each point is judged apart, side by side; the pinches are listed in point order after.
    std::vector<char> pinched(point_count, 0);
    details::parallel_ranges(0, point_count, [&](size_t begin, size_t end) {
        std::vector<size_t> parent;
        for (size_t v = begin; v < end; ++v) {
            const size_t n = first[v + 1] - first[v];
            if (n < 2)
                continue;
            parent.resize(n);
            std::iota(parent.begin(), parent.end(), size_t(0));
            const auto root = [&](size_t i) {
                while (parent[i] != i)
                    i = parent[i] = parent[parent[i]];
                return i;
            };
            // Two triangles of the point join when they share a second corner.
            for (size_t i = 0; i < n; ++i)
                for (size_t j = i + 1; j < n; ++j) {
                    const std::array<size_t, 3>& a = triangles[around[first[v] + i]];
                    const std::array<size_t, 3>& b = triangles[around[first[v] + j]];
                    bool joined = false;
                    for (size_t x : a)
                        for (size_t y : b)
                            joined = joined || (x == y && x != v);
                    if (joined)
                        parent[root(i)] = root(j);
                }
            for (size_t i = 1; i < n; ++i)
                if (root(i) != root(0)) {
                    pinched[v] = 1;
                    break;
                }
        }
    });
    std::vector<size_t> pinches;
    for (size_t v = 0; v < point_count; ++v)
        if (pinched[v])
            pinches.push_back(v);
    return pinches;
}

Solid_defect solid_defect(const xMesh& mesh, bool closed, const Clean_faces* known)
{
    Soup_points points;
    Soup_triangles triangles;
    live_soup(mesh, points, triangles);
    size_t live = 0;
    for (size_t f = 0; f < mesh.num_f(); ++f)
        live += f < mesh.f_flags.size() && mesh.is_delete_f(f) ? 0 : 1;
    if (live == 0)
        return Solid_defect::empty;
    if (triangles.size() != live)
        return Solid_defect::degenerate;
    Soup_points repaired_points = points;
    Soup_triangles repaired = triangles;
    repair_soup(repaired_points, repaired, false);
    if (repaired.size() != triangles.size())
        return Solid_defect::degenerate;
    Edge_uses uses = sorted_edge_uses(repaired);
    bool open = false;
    const bool manifold = for_each_edge_run_in_order(uses, [&](size_t a, size_t e) {
        open = open || e - a == 1;
        return e - a == 1 || (e - a == 2 && uses[a].forward != uses[a + 1].forward);
    });
    if (!manifold)
        return Solid_defect::non_manifold;
    if (closed && open)
        return Solid_defect::open;
    // A point where the faces form more than one fan pinches the solid: a file reader takes it
    // as two solids touching there at best, and corners kept apart at one place are the same.
    if (closed && !pinch_points(repaired, repaired_points.size()).empty())
        return Solid_defect::non_manifold;
    if (soup_self_intersects(repaired_points, repaired,
                             known != nullptr ? known_clean(repaired_points, repaired, *known) : std::vector<char>()))
        return Solid_defect::self_intersecting;
    if (closed) {
        Soup_triangles turned = repaired;
        orient_shells(repaired_points, turned, nullptr, std::move(uses));
        if (turned != repaired)
            return Solid_defect::inward;
    }
    return Solid_defect::none;
}

bool fit_for_corefinement(const xMesh& mesh, bool closed)
{
    return solid_defect(mesh, closed) == Solid_defect::none;
}

} // namespace detail
} // namespace bv
