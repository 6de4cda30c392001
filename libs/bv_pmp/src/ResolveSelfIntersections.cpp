// Self-intersection resolution on a triangle soup with its own face-to-face tables.
#include "bv_pmp/bv_pmp.h"

#include "SoupRefine.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/IO/STL.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <unordered_map>

namespace bv {

namespace {
const int refine_rounds = 15;
// edge_neighbour holds one of three things per edge: a face index, this value when no other face
// shares the edge, or -1 when several do.
const int no_neighbour = INT_MAX;
// face_labels holds a component number from 0 up or one of these two marks: not yet assigned, or
// having an edge with several neighbours.
const int manifold_unassigned = -1;
const int non_manifold_face = -2;

// Points in order of first use by the listed faces, triangles renumbered in list order.
template <class FaceList>
void compact_soup(const std::vector<Point_3>& points, const std::vector<std::array<size_t, 3>>& tris,
                  const FaceList& faces, std::vector<Point_3>& out_points, std::vector<std::array<size_t, 3>>& out_tris)
{
    out_points.clear();
    out_tris.clear();
    std::unordered_map<size_t, size_t> renumber;
    for (auto f : faces) {
        std::array<size_t, 3> t{};
        for (size_t k = 0; k < 3; ++k) {
            const size_t old = tris[size_t(f)][k];
            // emplace inserts only an index not seen before, and its new number is the count of
            // points so far. A first triangle 7, 3, 9 becomes 0, 1, 2, and a second one 9, 3, 12
            // becomes 2, 1, 3.
            const auto found = renumber.emplace(old, out_points.size());
            if (found.second)
                out_points.push_back(points[old]);
            t[k] = found.first->second;
        }
        out_tris.push_back(t);
    }
}
} // namespace

resolve_self_intersections::resolve_self_intersections() = default;
resolve_self_intersections::resolve_self_intersections(const resolve_self_intersections&) = default;
resolve_self_intersections& resolve_self_intersections::operator=(const resolve_self_intersections&) = default;
resolve_self_intersections::~resolve_self_intersections() = default;

void resolve_self_intersections::set_points_and_tris(const std::vector<Point_3>& points,
                                                     const std::vector<std::array<size_t, 3>>& tris)
{
    soup_points = points;
    soup_triangles = tris;
}

// Refines the soup, builds the connection tables on it and grows the largest manifold component
// into the result. The order is fixed: the face tables read vertex_faces, the components read
// face_labels, and the growth needs the components.
bool resolve_self_intersections::apply()
{
    try {
        if (!triangulate_intersections())
            return false;
        collect_vf_connections();
        collect_ff_connections();
        collect_components();
        collect_truth_region_infos();
        extract_component_data(truth_label, cleaned_points, cleaned_triangles);
        return true;
    } catch (...) {
        // CGAL gave up (or memory ran out): nothing is cleaned.
        cleaned_points.clear();
        cleaned_triangles.clear();
        return false;
    }
}

void resolve_self_intersections::get_cleaned_points_and_tris(std::vector<Point_3>& points,
                                                             std::vector<std::array<size_t, 3>>& tris) const
{
    points = cleaned_points;
    tris = cleaned_triangles;
}

bool resolve_self_intersections::triangulate_intersections()
{
    detail::repair_soup(soup_points, soup_triangles, true);
    return detail::autorefine_soup(soup_points, soup_triangles, refine_rounds);
}

void resolve_self_intersections::collect_connections()
{
    collect_vf_connections();
    collect_ff_connections();
}

// Faces are added in ascending order, so each list comes out sorted, which the set_intersection in
// collect_ff_connections() relies on.
void resolve_self_intersections::collect_vf_connections()
{
    vertex_faces.assign(soup_points.size(), {});
    for (size_t t = 0; t < soup_triangles.size(); ++t)
        for (size_t k = 0; k < 3; ++k)
            vertex_faces[soup_triangles[t][k]].push_back(t);
}

// Fills three tables: the other faces on each edge, the short neighbour code and the face label.
// Faces connect when they share both end vertices by index, so equal points under different
// indices do not join them. vertex_faces must match the current soup.
void resolve_self_intersections::collect_ff_connections()
{
    const size_t nf = soup_triangles.size();
    edge_faces.assign(nf, {});
    edge_neighbour.assign(nf, {{no_neighbour, no_neighbour, no_neighbour}});
    face_labels.assign(nf, manifold_unassigned);
    std::vector<size_t> shared;
    for (size_t t = 0; t < nf; ++t) {
        for (int k = 0; k < 3; ++k) {
            // Edge k runs from corner k + 2 to corner k (edge 0 from c2 to c0).
            const size_t a = soup_triangles[t][size_t((k + 2) % 3)];
            const size_t b = soup_triangles[t][size_t(k)];
            shared.clear();
            std::set_intersection(vertex_faces[a].begin(), vertex_faces[a].end(), vertex_faces[b].begin(),
                                  vertex_faces[b].end(), std::back_inserter(shared));
            for (size_t u : shared) {
                if (u == t)
                    continue;
                edge_faces[t][size_t(k)].push_back(u);
                int& n = edge_neighbour[t][size_t(k)];
                // The code goes from none to an index to -1 and then stays. If faces 4, 7 and 9
                // share an edge, face 4 lists 7 and 9, holds 7 first, then -1, and is marked
                // non-manifold. Indices are stored as int, so the face count must stay below
                // INT_MAX.
                if (n == no_neighbour) {
                    n = int(u);
                } else {
                    n = -1;
                    face_labels[t] = non_manifold_face;
                }
            }
        }
    }

    // Cross-checks the three tables and prints what disagrees; it changes none of them.
    if (verbose) {
        std::cout << "=================begin check ff/ef state: ===============" << std::endl;
        size_t bad_faces = 0;
        size_t non_manifold_faces = 0;
        for (size_t f = 0; f < nf; ++f) {
            bool bad = false;
            const auto say = [&](const char* text, size_t k) {
                std::cout << text << f << " edge " << k << std::endl;
                bad = true;
            };
            for (size_t k = 0; k < 3 && face_labels[f] == non_manifold_face; ++k) {
                const std::vector<size_t>& list = edge_faces[f][k];
                const int n = edge_neighbour[f][k];
                if (n == no_neighbour && !list.empty())
                    say("bad ef connection at non-manifold face ", k);
                else if (n == -1 && list.size() < 2)
                    say("bad ff connection at non-manifold face ", k);
                else if (n >= 0 && n != no_neighbour && (list.size() != 1 || list[0] != size_t(n)))
                    say("bad ff connection at manifold face ", k);
            }
            if (face_labels[f] == non_manifold_face) {
                ++non_manifold_faces;
            } else if (face_labels[f] == manifold_unassigned) {
                for (size_t k = 0; k < 3; ++k) {
                    const std::vector<size_t>& list = edge_faces[f][k];
                    const int n = edge_neighbour[f][k];
                    if (n == no_neighbour) {
                        if (!list.empty())
                            say("bad ef connection at manifold face ", k);
                    } else if (n == -1 || list.size() != 1 || list[0] != size_t(n)) {
                        say("bad ff connection at manifold face ", k);
                    }
                }
            } else {
                std::cout << "bad simple flag at face " << f << std::endl;
                bad = true;
            }
            if (bad) {
                ++bad_faces;
                std::cout << "total bad face count: " << bad_faces << std::endl;
            }
        }
        std::cout << "=================end check ff/ef state=================" << std::endl;
        std::cout << "original non-manifold face count: " << non_manifold_faces << std::endl;
    }

    // Non-manifold edges: the faces around the edge by angle, from t's own half-plane towards its normal.
    const double two_pi = 6.283185307179586;
    // Sorting needs the finished lists, hence a second pass. It lets expand_truth_region() take
    // the nearest face on either side of t as the front or the back of the list.
    for (size_t t = 0; t < nf; ++t) {
        if (face_labels[t] != non_manifold_face)
            continue;
        for (size_t k = 0; k < 3; ++k) {
            if (edge_neighbour[t][k] != -1)
                continue;
            const size_t s = soup_triangles[t][(k + 2) % 3];
            const size_t q = soup_triangles[t][k];
            const size_t o = soup_triangles[t][(k + 1) % 3];
            const auto vec = [&](size_t from, size_t to) {
                const Point_3& p0 = soup_points[from];
                const Point_3& p1 = soup_points[to];
                return std::array<double, 3>{{p1.x() - p0.x(), p1.y() - p0.y(), p1.z() - p0.z()}};
            };
            const auto dot = [](const std::array<double, 3>& x, const std::array<double, 3>& y) {
                return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
            };
            const auto unit = [&](std::array<double, 3> x) {
                const double len = std::sqrt(dot(x, x));
                if (len > 0)
                    for (double& c : x)
                        c /= len;
                return x;
            };
            const std::array<double, 3> e = unit(vec(s, q));
            const std::array<double, 3> so = vec(s, o);
            const double along = dot(so, e);
            // f points from the edge into t at right angles to the edge, and m is the cross
            // product of e and f, which is t's normal for the corner order s, q, o.
            const std::array<double, 3> f = unit({{so[0] - along * e[0], so[1] - along * e[1], so[2] - along * e[2]}});
            const std::array<double, 3> m =
                unit({{e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]}});
            std::vector<std::pair<double, size_t>> by_angle;
            for (size_t u : edge_faces[t][k]) {
                size_t r = soup_triangles[u][0];
                for (size_t c = 0; c < 3; ++c)
                    if (soup_triangles[u][c] != s && soup_triangles[u][c] != q) {
                        r = soup_triangles[u][c];
                        break;
                    }
                const std::array<double, 3> v = vec(s, r);
                // Both axes are perpendicular to the edge, so the part of v along the edge drops
                // out. atan2 gives -pi to pi, and negative values move up a full turn: a face
                // along m lies at 1.57, one along -m at -1.57, which becomes 4.71.
                double angle = std::atan2(dot(v, m), dot(v, f));
                if (angle < 0)
                    angle += two_pi;
                by_angle.emplace_back(angle, u);
            }
            std::sort(by_angle.begin(), by_angle.end(),
                      [](const std::pair<double, size_t>& x, const std::pair<double, size_t>& y) {
                          return x.first < y.first;
                      });
            for (size_t i = 0; i < by_angle.size(); ++i)
                edge_faces[t][k][i] = by_angle[i].second;
        }
    }
}

// Flood-fills the faces that have at most one neighbour per edge. A component's label is its index
// in components, which find_truth_c_label() relies on. Faces marked non-manifold keep their mark,
// and the fill stops at them.
int resolve_self_intersections::collect_components()
{
    components.clear();
    for (size_t j = 0; j < face_labels.size(); ++j)
        if (face_labels[j] == manifold_unassigned)
            components.push_back(search_component(int(j), int(components.size())));
    if (verbose)
        for (int label : face_labels)
            if (label == manifold_unassigned)
                std::cout << "************* collect_components failed! *************\n";
    return int(components.size());
}

// Breadth-first fill, one level at a time. A face gets its label when it is queued, not when it is
// processed, so two neighbours cannot queue it twice.
std::vector<int> resolve_self_intersections::search_component(int seed, int label)
{
    std::vector<int> result;
    face_labels[size_t(seed)] = label;
    std::vector<int> level{seed};
    std::vector<int> next;
    while (!level.empty()) {
        result.insert(result.end(), level.begin(), level.end());
        next.clear();
        for (int f : level)
            for (size_t k = 0; k < 3; ++k)
                for (size_t u : edge_faces[size_t(f)][k])
                    if (face_labels[u] == manifold_unassigned) {
                        face_labels[u] = label;
                        next.push_back(int(u));
                    }
        level.swap(next);
    }
    return result;
}

// Picks the component with the most faces, the first one winning a tie: sizes 5, 9, 9 give 1. The
// test on i == 0 sets truth_label before it is used as an index. Without components the old value
// stays.
void resolve_self_intersections::find_truth_c_label()
{
    for (size_t i = 0; i < components.size(); ++i)
        if (i == 0 || components[i].size() > components[size_t(truth_label)].size())
            truth_label = int(i);
}

void resolve_self_intersections::collect_truth_region_infos()
{
    if (components.empty()) {
        // Nothing to grow from: the result is empty.
        truth_label = -1;
        // A negative label makes extract_component_data() select no face.
        return;
    }
    find_truth_c_label();
    flipped.resize(soup_triangles.size(), 0);
    // The seeds already carry truth_label, so the growth never adds them again.
    std::vector<int> seeds = components[size_t(truth_label)];
    expand_truth_region(seeds);
}

// Grows the seeds level by level, this time through non-manifold faces and into other components,
// and relabels what it reaches. The result holds the seeds and the faces added to them.
std::vector<int> resolve_self_intersections::expand_truth_region(std::vector<int>& seeds)
{
    std::vector<int> result;
    std::vector<int> level = seeds;
    std::vector<int> next;
    while (!level.empty()) {
        result.insert(result.end(), level.begin(), level.end());
        next.clear();
        for (int a : level) {
            for (int i = 0; i < 3; ++i) {
                const int n = edge_neighbour[size_t(a)][size_t(i)];
                if (n == no_neighbour)
                    continue;
                int face = n;
                if (n == -1) {
                    const std::vector<size_t>& fan = edge_faces[size_t(a)][size_t(i)];
                    // Where several faces meet, just one is followed: the first one met when
                    // turning from a towards its normal. With neighbours at 90 and 200 degrees, an
                    // unflipped face takes the one at 90. A flipped face turns the other way and
                    // takes the one at 200, only 160 degrees off on that side.
                    face = int(flipped[size_t(a)] == 0 ? fan.front() : fan.back());
                }
                if (face_labels[size_t(face)] == truth_label)
                    continue;
                next.push_back(face);
                test_reverse_conn_data(a, i, face);
                face_labels[size_t(face)] = truth_label;
            }
        }
        level.swap(next);
    }
    return result;
}

// Decides from the stored corner order whether b must be turned over to match a. Triangles wound
// alike run along a shared edge in opposite directions. For a = 0, 1, 2 and edge 1, b = 1, 0, 3
// agrees and takes a's state, while b = 0, 1, 3 takes the opposite one.
void resolve_self_intersections::test_reverse_conn_data(int a, int edge, int b)
{
    const std::array<size_t, 3>& ta = soup_triangles[size_t(a)];
    const size_t x = ta[size_t((edge + 2) % 3)];
    const size_t y = ta[size_t(edge)];
    const std::array<size_t, 3>& tb = soup_triangles[size_t(b)];
    bool agrees = false;
    for (size_t c = 0; c < 3; ++c)
        if (tb[c] == y && tb[(c + 1) % 3] == x)
            agrees = true;
    flipped[size_t(b)] = agrees ? flipped[size_t(a)] : 1 - flipped[size_t(a)];
}

// Edge number for a corner pair in ascending order, using the numbering of the edge tables. Other
// input, such as 1, 0, gives -1.
int resolve_self_intersections::the_edge(int i, int j)
{
    if (i == 0 && j == 1)
        return 1;
    if (i == 0 && j == 2)
        return 0;
    if (i == 1 && j == 2)
        return 2;
    return -1;
}

// Turns the flipped triangles over in soup_triangles itself, whatever their label, then copies out
// those with the wanted label. A second call with the same flags would turn them back.
void resolve_self_intersections::extract_component_data(int label, std::vector<Point_3>& points,
                                                        std::vector<std::array<size_t, 3>>& tris)
{
    std::vector<size_t> selected;
    for (size_t t = 0; t < soup_triangles.size(); ++t) {
        // Swapping corners 1 and 2 reverses the winding but also exchanges edges 0 and 1, so the
        // edge tables no longer fit a turned triangle.
        if (t < flipped.size() && flipped[t] == 1)
            std::swap(soup_triangles[t][1], soup_triangles[t][2]);
        if (label >= 0 && face_labels[t] == label)
            selected.push_back(t);
    }
    compact_soup(soup_points, soup_triangles, selected, points, tris);
}

// Works on the result of apply() and overwrites the working soup and its tables with it. Returns
// indices into soup_triangles, beginning with the largest manifold component, or nothing when
// there is no such component.
std::vector<int> resolve_self_intersections::final_faces_segmentation()
{
    soup_points = cleaned_points;
    soup_triangles = cleaned_triangles;
    flipped.assign(soup_triangles.size(), 0);
    truth_label = -1;
    collect_vf_connections();
    collect_ff_connections();
    collect_components();
    find_truth_c_label();
    std::vector<int> reached;
    if (truth_label < 0)
        return reached;
    std::vector<int> level = components[size_t(truth_label)];
    std::vector<int> next;
    while (!level.empty()) {
        reached.insert(reached.end(), level.begin(), level.end());
        next.clear();
        for (int f : level)
            for (size_t k = 0; k < 3; ++k) {
                const std::vector<size_t>& list = edge_faces[size_t(f)][k];
                // Only edges with exactly one neighbour are crossed. A face marked non-manifold
                // can still be reached over its ordinary edges.
                if (list.size() != 1 || face_labels[list[0]] == truth_label)
                    continue;
                face_labels[list[0]] = truth_label;
                next.push_back(int(list[0]));
            }
        level.swap(next);
    }
    return reached;
}

std::unique_ptr<Surface_mesh> resolve_self_intersections::get_cleaned_mesh(const std::string& debug_path)
{
    auto sm = std::make_unique<Surface_mesh>();
    const std::vector<int> faces = final_faces_segmentation();
    std::vector<Point_3> points;
    std::vector<std::array<size_t, 3>> tris;
    compact_soup(soup_points, soup_triangles, faces, points, tris);
    // Points are added in order to an empty mesh, so a vertex index equals the position in points
    // that the triangles use.
    for (const Point_3& p : points)
        sm->add_vertex(p);
    for (const std::array<size_t, 3>& t : tris)
        sm->add_face(CGAL::SM_Vertex_index(Surface_mesh::size_type(t[0])),
                     CGAL::SM_Vertex_index(Surface_mesh::size_type(t[1])),
                     CGAL::SM_Vertex_index(Surface_mesh::size_type(t[2])));
    if (verbose && !debug_path.empty()) {
        // Written whole under a temporary name, then renamed.
        const std::string temp = debug_path + ".tmp";
        bool written = false;
        {
            std::ofstream out(temp, std::ios::binary);
            // The flush is part of the test because a write error may show only when buffered data
            // goes out. The enclosing block closes the stream before the rename.
            written = out && CGAL::IO::write_STL(out, points, tris, CGAL::parameters::use_binary_mode(true)) &&
                      out.flush();
        }
        if (!written || std::rename(temp.c_str(), debug_path.c_str()) != 0)
            std::remove(temp.c_str());
    }
    return sm;
}

// Returns indices and removes nothing: the faces that touch an end vertex of an edge with several
// neighbours, even by a single corner. The working soup and its tables are replaced by the input.
std::vector<int> resolve_self_intersections::remove_bad_faces(const std::vector<Point_3>& points,
                                                              const std::vector<std::array<size_t, 3>>& tris)
{
    soup_points = points;
    soup_triangles = tris;
    collect_vf_connections();
    collect_ff_connections();
    std::vector<char> on_bad_edge(soup_points.size(), 0);
    for (size_t t = 0; t < soup_triangles.size(); ++t)
        for (size_t k = 0; k < 3; ++k)
            if (edge_neighbour[t][k] == -1) {
                on_bad_edge[soup_triangles[t][(k + 2) % 3]] = 1;
                on_bad_edge[soup_triangles[t][k]] = 1;
            }
    std::vector<int> bad;
    for (size_t t = 0; t < soup_triangles.size(); ++t)
        for (size_t k = 0; k < 3; ++k)
            if (on_bad_edge[soup_triangles[t][k]] != 0) {
                bad.push_back(int(t));
                // One marked corner is enough, and leaving the loop here keeps the face from being
                // listed twice.
                break;
            }
    return bad;
}

} // namespace bv
