#include "CrackFixtures.h"
#include "RepairFixtures.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

using VIndex = CGAL::SM_Vertex_index;

size_t border_edges(const bv::Surface_mesh& sm)
{
    size_t n = 0;
    for (auto h : sm.halfedges())
        if (sm.is_border(h))
            ++n;
    return n;
}

// The sphere without the faces at its two poles: two holes of `sectors` vertices each, turned
// by a seeded turn when turn is not 0 (each ring then lies on its circle to float rounding only),
// its faces given in a seeded order when order is not 0.
bv::Surface_mesh punched_sphere(size_t sectors, float radius = 1.f, unsigned turn = 0, unsigned order = 0)
{
    bv::xMesh sphere = fixtures::sphere(radius, 8, sectors);
    if (turn != 0)
        fixtures::place(sphere, {"turned", turn, 1.f, Eigen::Vector3f::Zero()});
    std::vector<bv::xMesh::Face> kept;
    for (const auto& f : sphere.faces)
        if (f[0] > 1 && f[1] > 1 && f[2] > 1)
            kept.push_back(f);
    bv::xMesh open;
    open.add_data(sphere.points, kept);
    bv::Surface_mesh sm;
    if (order != 0) {
        // Only the points the faces use are kept.
        EXPECT_TRUE(bv::save_xmesh_to_cgalmesh(fixtures::shuffled(open, order), sm));
        return sm;
    }
    EXPECT_TRUE(bv::save_xmesh_to_cgalmesh(open, sm));
    // The poles are left without faces; drop them so only the rings remain.
    sm.remove_vertex(VIndex(0));
    sm.remove_vertex(VIndex(1));
    sm.collect_garbage();
    return sm;
}

TEST(HoleFill, SphereWithTwoHolesComesBackClosed)
{
    bv::Surface_mesh sm = punched_sphere(12);
    const size_t vertices = sm.number_of_vertices();
    bv::hole_fill filler;
    filler.set_data(sm);
    EXPECT_EQ(filler.get_current_mesh(), &sm);
    std::vector<std::vector<VIndex>> holes;
    ASSERT_EQ(filler.hole_detect(holes), 2);
    ASSERT_EQ(holes.size(), 2u);
    EXPECT_EQ(holes[0].size(), 12u);
    EXPECT_EQ(holes[1].size(), 12u);
    filler.fill_holes();
    EXPECT_EQ(border_edges(sm), 0u);
    EXPECT_EQ(sm.number_of_vertices(), vertices);
    EXPECT_EQ(sm.number_of_faces(), 2 * 12 * 6 + 2 * 10u);
    EXPECT_EQ(filler.hole_detect(holes), 0);
    EXPECT_TRUE(holes.empty());
}

// A closed tube of radius 10 and height 2 on `sides` sectors, its wall split at z = 1, with the
// upper wall missing over five sixths of the way round: a long border whose two arcs fall onto
// each other seen along the axis. Copies stand side by side along x, each turned a little more
// about x, so that their holes differ. All turned by a seeded turn when turn is not 0, its faces
// given in a seeded order when order is not 0.
bv::Surface_mesh tube_with_band_hole(size_t sides, size_t copies = 1, unsigned turn = 0, unsigned order = 0)
{
    std::vector<Eigen::Vector3f> pts;
    std::vector<std::array<size_t, 3>> tris;
    for (size_t copy = 0; copy < copies; ++copy) {
        const size_t o = pts.size();
        const Eigen::AngleAxisf turn(0.05f * float(copy), Eigen::Vector3f::UnitX());
        const Eigen::Vector3f shift(25.f * float(copy), 0.f, 0.f);
        for (float z : {0.f, 1.f, 2.f})
            for (size_t s = 0; s < sides; ++s) {
                const float phi = 2.f * 3.14159265f * float(s) / float(sides);
                pts.push_back(turn * Eigen::Vector3f(10.f * std::cos(phi), 10.f * std::sin(phi), z) + shift);
            }
        pts.push_back(turn * Eigen::Vector3f(0.f, 0.f, 0.f) + shift);
        pts.push_back(turn * Eigen::Vector3f(0.f, 0.f, 2.f) + shift);
        for (size_t s = 0; s < sides; ++s) {
            const size_t t = (s + 1) % sides;
            tris.push_back({o + 3 * sides, o + t, o + s});
            tris.push_back({o + 3 * sides + 1, o + 2 * sides + s, o + 2 * sides + t});
            tris.push_back({o + s, o + t, o + sides + t});
            tris.push_back({o + s, o + sides + t, o + sides + s});
            if (6 * s >= 5 * sides) {
                tris.push_back({o + sides + s, o + sides + t, o + 2 * sides + t});
                tris.push_back({o + sides + s, o + 2 * sides + t, o + 2 * sides + s});
            }
        }
    }
    bv::xMesh tube = fixtures::make_mesh(pts, tris);
    if (turn != 0)
        fixtures::place(tube, {"turned", turn, 1.f, Eigen::Vector3f::Zero()});
    bv::Surface_mesh sm;
    EXPECT_TRUE(bv::save_xmesh_to_cgalmesh(order != 0 ? fixtures::shuffled(tube, order) : tube, sm));
    return sm;
}

// Borders too long for the search over all triangulations: flat ones are triangulated in their
// plane, folded ones by clipping ears. Either way every hole closes without new vertices.
TEST(HoleFill, LongBordersCloseWithoutNewVertices)
{
    struct Case
    {
        const char* name;
        bv::Surface_mesh mesh;
        size_t border;
        bool crossing_free; // Clipped ears may fold over the wall; the repair cuts them later.
    };
    Case cases[] = {
        {"flat rings of 600 edges", punched_sphere(600), 1200, true},
        {"folded band of about 500 edges", tube_with_band_hole(300), 2 * 250 + 2, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        bv::Surface_mesh& sm = c.mesh;
        const size_t vertices = sm.number_of_vertices();
        const size_t faces = sm.number_of_faces();
        ASSERT_EQ(border_edges(sm), c.border);
        bv::hole_fill filler;
        filler.set_data(sm);
        std::vector<std::vector<VIndex>> holes;
        const size_t count = size_t(filler.hole_detect(holes));
        filler.fill_holes();
        EXPECT_EQ(border_edges(sm), 0u);
        EXPECT_EQ(sm.number_of_vertices(), vertices);
        EXPECT_EQ(sm.number_of_faces(), faces + c.border - 2 * count);
        EXPECT_TRUE(CGAL::is_valid_polygon_mesh(sm));
        // The new faces neither cross each other nor the wall around the hole.
        if (c.crossing_free)
            EXPECT_FALSE(fixtures::self_intersects(sm));
    }
}

// A ring of `sides` flat sides between radii 6 and 10, 4 high, its top face (a ring, a face with
// a hole through it) left out: two loops in one plane, running against each other. Filled one by
// one, the outer loop's cap would cover the opening the inner one rims; filled together they give
// the ring back, as flat as it was. Turned about a slanted axis, the loops lie flat to rounding.
bv::Surface_mesh ring_without_its_top(size_t sides, bool turned)
{
    std::vector<Eigen::Vector3f> pts;
    const Eigen::Matrix3f turn =
        turned ? Eigen::AngleAxisf(0.7f, Eigen::Vector3f(1.f, 2.f, 3.f).normalized()).toRotationMatrix() : Eigen::Matrix3f::Identity();
    for (float r : {10.f, 6.f})
        for (float z : {0.f, 4.f})
            for (size_t s = 0; s < sides; ++s) {
                const float phi = 6.2831853f * float(s) / float(sides);
                pts.push_back(turn * Eigen::Vector3f(r * std::cos(phi), r * std::sin(phi), z));
            }
    const auto at = [&](size_t ring, size_t s) { return ring * sides + s % sides; };
    std::vector<std::array<size_t, 3>> tris;
    for (size_t s = 0; s < sides; ++s) {
        // Outer wall, inner wall, bottom ring (0 outer bottom, 1 outer top, 2 inner bottom, 3 inner top).
        tris.push_back({at(0, s), at(0, s + 1), at(1, s + 1)});
        tris.push_back({at(0, s), at(1, s + 1), at(1, s)});
        tris.push_back({at(2, s + 1), at(2, s), at(3, s)});
        tris.push_back({at(2, s + 1), at(3, s), at(3, s + 1)});
        tris.push_back({at(0, s + 1), at(0, s), at(2, s)});
        tris.push_back({at(0, s + 1), at(2, s), at(2, s + 1)});
    }
    bv::Surface_mesh sm;
    EXPECT_TRUE(bv::save_xmesh_to_cgalmesh(fixtures::make_mesh(pts, tris), sm));
    return sm;
}

double surface_volume(const bv::Surface_mesh& sm)
{
    double v = 0.0;
    for (auto f : sm.faces()) {
        std::vector<Eigen::Vector3d> c;
        for (auto h : CGAL::halfedges_around_face(sm.halfedge(f), sm)) {
            const bv::Point_3& p = sm.point(sm.target(h));
            c.emplace_back(p.x(), p.y(), p.z());
        }
        v += c[0].dot(c[1].cross(c[2])) / 6.0;
    }
    return v;
}

TEST(HoleFill, FlatFaceWithAHoleThroughItComesBackWhole)
{
    for (size_t sides : {12u, 40u, 200u})
        for (bool turned : {false, true}) {
            SCOPED_TRACE(std::to_string(sides) + (turned ? " sides, turned" : " sides"));
            bv::Surface_mesh sm = ring_without_its_top(sides, turned);
            const size_t vertices = sm.number_of_vertices();
            const size_t faces = sm.number_of_faces();
            bv::hole_fill filler;
            filler.set_data(sm);
            std::vector<std::vector<VIndex>> holes;
            ASSERT_EQ(filler.hole_detect(holes), 2);
            filler.fill_holes();
            EXPECT_EQ(border_edges(sm), 0u);
            EXPECT_EQ(sm.number_of_vertices(), vertices);
            // A ring of 2n corners takes 2n triangles.
            EXPECT_EQ(sm.number_of_faces(), faces + 2 * sides);
            EXPECT_FALSE(fixtures::self_intersects(sm));
            const double ring = 0.5 * double(sides) * std::sin(6.283185307179586 / double(sides)) * (100.0 - 36.0) * 4.0;
            EXPECT_NEAR(surface_volume(sm), ring, 1e-5 * ring);
            EXPECT_EQ(filler.hole_detect(holes), 0);
        }
}

// With threads to spare, long holes that share no corner get their patches side by side before
// any is added; what is added must be what filling them one after the other adds.
TEST(HoleFill, LongHolesCloseTheSameOnAnyNumberOfThreads)
{
    struct Case
    {
        const char* name;
        bv::Surface_mesh mesh;
    };
    const Case cases[] = {
        {"three folded bands", tube_with_band_hole(300, 3)},
        {"flat rings of 600 edges", punched_sphere(600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::array<size_t, 3>>> results;
        for (size_t threads : {size_t(1), size_t(2), size_t(8)}) {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            bv::Surface_mesh sm = c.mesh;
            bv::hole_fill filler;
            filler.set_data(sm);
            std::vector<std::vector<VIndex>> holes;
            ASSERT_GE(filler.hole_detect(holes), 2);
            filler.fill_holes();
            EXPECT_EQ(border_edges(sm), 0u);
            std::vector<std::array<size_t, 3>> faces;
            for (auto f : sm.faces()) {
                std::array<size_t, 3> t{};
                size_t k = 0;
                for (VIndex v : CGAL::vertices_around_face(sm.halfedge(f), sm))
                    t[k++] = size_t(v);
                faces.push_back(t);
            }
            results.push_back(faces);
        }
        for (size_t i = 1; i < results.size(); ++i)
            EXPECT_EQ(results[i], results[0]) << "thread run " << i;
    }
}

// Cups whose rims rise and fall twice around (z = 10 + rise cos 2 phi on radius 10), side by side
// along x, each with a small tetrahedron on its axis at the height given for it: a long hole whose
// patches pass the axis at different heights.
struct Cups
{
    std::vector<bv::Point_3> points;
    std::vector<std::array<size_t, 3>> triangles;
};

Cups saddle_cups(size_t sides, double rise, const std::vector<double>& obstacles)
{
    Cups c;
    const double pi = 3.14159265358979;
    for (size_t cup = 0; cup < obstacles.size(); ++cup) {
        const size_t o = c.points.size();
        const double x = 30.0 * double(cup);
        for (int rim = 0; rim < 2; ++rim)
            for (size_t k = 0; k < sides; ++k) {
                const double phi = 2 * pi * double(k) / double(sides);
                c.points.push_back({x + 10 * std::cos(phi), 10 * std::sin(phi), rim == 0 ? 0.0 : 10 + rise * std::cos(2 * phi)});
            }
        c.points.push_back({x, 0, 0});
        for (size_t k = 0; k < sides; ++k) {
            const size_t t = (k + 1) % sides;
            c.triangles.push_back({o + 2 * sides, o + t, o + k});
            c.triangles.push_back({o + k, o + t, o + sides + t});
            c.triangles.push_back({o + k, o + sides + t, o + sides + k});
        }
        if (obstacles[cup] < 0)
            continue;
        const size_t a = c.points.size();
        const double z = obstacles[cup];
        c.points.insert(c.points.end(), {{x - 0.5, -0.5, z - 0.5}, {x + 0.5, -0.5, z - 0.5}, {x, 0.5, z - 0.5}, {x, 0, z + 0.5}});
        for (const auto& t : std::vector<std::array<size_t, 3>>{{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}})
            c.triangles.push_back({a + t[0], a + t[1], a + t[2]});
    }
    return c;
}

// Heights at which the faces from first on pass the vertical line through (x, 0).
std::vector<double> axis_heights(const bv::Surface_mesh& sm, size_t first, double x)
{
    std::vector<double> heights;
    for (auto f : sm.faces()) {
        if (size_t(f) < first)
            continue;
        std::vector<bv::Point_3> p;
        for (VIndex v : CGAL::vertices_around_face(sm.halfedge(f), sm))
            p.push_back(sm.point(v));
        const auto cross = [&](const bv::Point_3& a, const bv::Point_3& b) {
            return (a.x() - x) * b.y() - (b.x() - x) * a.y();
        };
        const double d = cross(p[0], p[1]) + cross(p[1], p[2]) + cross(p[2], p[0]);
        const double w0 = cross(p[1], p[2]) / d, w1 = cross(p[2], p[0]) / d, w2 = cross(p[0], p[1]) / d;
        if (d != 0 && w0 >= 0 && w1 >= 0 && w2 >= 0)
            heights.push_back(w0 * p[0].z() + w1 * p[1].z() + w2 * p[2].z());
    }
    return heights;
}

// A long hole's first patch judged to cross the mesh gives way to one that keeps clear of it:
// with nothing on the axis, each cup's hole takes its first patch; with a tetrahedron where that
// patch passed the axis, every patch is judged against the mesh, and the one taken passes
// elsewhere and crosses nothing. Two cups make their patches side by side on eight threads.
TEST(HoleFill, LongHoleTakesAPatchClearOfTheMesh)
{
    struct Case
    {
        const char* name;
        size_t sides;
        double rise;
        size_t cups;
    };
    const Case cases[] = {{"one cup, 150 sides", 150, 2.0, 1}, {"two cups, 200 sides", 200, 6.0, 2}};
    for (const Case& c : cases)
        for (size_t threads : {size_t(1), size_t(8)}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
            const auto fill = [](const Cups& cups, size_t& given) {
                auto filler = std::make_unique<bv::hole_fill>();
                filler->set_data(cups.points, cups.triangles);
                given = filler->get_current_mesh()->number_of_faces();
                std::vector<std::vector<VIndex>> holes;
                filler->hole_detect(holes);
                filler->fill_holes();
                return filler;
            };
            size_t given = 0;
            const auto open = fill(saddle_cups(c.sides, c.rise, std::vector<double>(c.cups, -1.0)), given);
            std::vector<double> first;
            for (size_t cup = 0; cup < c.cups; ++cup) {
                const std::vector<double> h = axis_heights(*open->get_current_mesh(), given, 30.0 * double(cup));
                ASSERT_EQ(h.size(), 1u);
                first.push_back(h[0]);
            }
            const auto blocked = fill(saddle_cups(c.sides, c.rise, first), given);
            const bv::Surface_mesh& sm = *blocked->get_current_mesh();
            EXPECT_EQ(border_edges(sm), 0u);
            EXPECT_FALSE(fixtures::self_intersects(sm));
            for (size_t cup = 0; cup < c.cups; ++cup) {
                const std::vector<double> h = axis_heights(sm, given, 30.0 * double(cup));
                ASSERT_EQ(h.size(), 1u);
                EXPECT_GT(std::fabs(h[0] - first[cup]), 0.5);
            }
        }
}

// The ears of a loop as the rule reads, scanned afresh for every cut: the least squared new edge
// (sixteen times over for an ear turning against the loop's Newell normal), the first along the
// loop among equals, never an edge the mesh or an earlier ear has; three corners left close.
std::vector<std::array<VIndex, 3>> ears_by_scan(const bv::Surface_mesh& sm, std::vector<VIndex> loop)
{
    using Vector = CGAL::Epick::Vector_3;
    Vector normal(0, 0, 0);
    for (size_t k = 0; k < loop.size(); ++k) {
        const bv::Point_3& p = sm.point(loop[k]);
        const bv::Point_3& q = sm.point(loop[(k + 1) % loop.size()]);
        normal = normal + Vector((p.y() - q.y()) * (p.z() + q.z()), (p.z() - q.z()) * (p.x() + q.x()),
                                 (p.x() - q.x()) * (p.y() + q.y()));
    }
    std::set<std::pair<VIndex, VIndex>> added;
    const auto has_edge = [&](VIndex a, VIndex c) {
        return CGAL::halfedge(a, c, sm).second || added.count({std::min(a, c), std::max(a, c)}) != 0;
    };
    std::vector<std::array<VIndex, 3>> ears;
    while (loop.size() >= 3) {
        const size_t n = loop.size();
        size_t best = n == 3 ? 1 : n;
        double least = std::numeric_limits<double>::infinity();
        for (size_t k = 0; k < n && n > 3; ++k) {
            const VIndex a = loop[(k + n - 1) % n], b = loop[k], c = loop[(k + 1) % n];
            if (a == c || has_edge(a, c))
                continue;
            double cost = CGAL::squared_distance(sm.point(a), sm.point(c));
            if (CGAL::scalar_product(CGAL::cross_product(sm.point(b) - sm.point(a), sm.point(c) - sm.point(b)), normal) < 0.0)
                cost *= 16.0;
            if (cost < least) {
                least = cost;
                best = k;
            }
        }
        if (best == n)
            break;
        const VIndex a = loop[(best + n - 1) % n], c = loop[(best + 1) % n];
        ears.push_back({a, loop[best], c});
        added.insert({std::min(a, c), std::max(a, c)});
        loop.erase(loop.begin() + std::ptrdiff_t(best));
    }
    return ears;
}

// A face's corners turned to start at the least.
std::array<size_t, 3> turned_to_least(std::array<size_t, 3> t)
{
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

// A long border that runs twice through one corner, where two rectangular holes of a gridded
// sheet meet at a point: no flat or Delaunay patch spans it, so ears close it. Sheets of equal
// squares give ears of equal cost everywhere, and the repeated corner makes ears whose new edge
// another ear has just added.
TEST(HoleFill, RepeatedCornerBorderClosesByTheEarRule)
{
    for (const auto& [across, up] : {std::pair<size_t, size_t>{20, 12}, {31, 30}}) {
        SCOPED_TRACE(testing::Message() << across << " x " << up);
        const size_t w = 2 * across + 4, h = 2 * up + 4;
        std::vector<Eigen::Vector3f> pts;
        for (size_t j = 0; j <= h; ++j)
            for (size_t i = 0; i <= w; ++i)
                pts.emplace_back(float(i), float(j), 0.f);
        const auto at = [&](size_t i, size_t j) { return j * (w + 1) + i; };
        std::vector<std::array<size_t, 3>> tris;
        for (size_t j = 0; j < h; ++j)
            for (size_t i = 0; i < w; ++i) {
                const bool first = i >= 2 && i < 2 + across && j >= 2 && j < 2 + up;
                const bool second = i >= 2 + across && i < 2 + 2 * across && j >= 2 + up && j < 2 + 2 * up;
                if (first || second)
                    continue;
                tris.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                tris.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        bv::Surface_mesh sm;
        ASSERT_TRUE(bv::save_xmesh_to_cgalmesh(fixtures::make_mesh(pts, tris), sm));
        // The mesh keeps the holes' borders apart at the corner they share; crossed there, they
        // run as one.
        const VIndex meeting(bv::Surface_mesh::size_type(at(2 + across, 2 + up)));
        std::vector<bv::Surface_mesh::Halfedge_index> arriving;
        for (auto hh : CGAL::halfedges_around_target(sm.halfedge(meeting), sm))
            if (sm.is_border(hh))
                arriving.push_back(hh);
        ASSERT_EQ(arriving.size(), 2u);
        const auto leaving = sm.next(arriving[0]);
        sm.set_next(arriving[0], sm.next(arriving[1]));
        sm.set_next(arriving[1], leaving);
        bv::hole_fill filler;
        filler.set_data(sm);
        std::vector<std::vector<VIndex>> holes;
        ASSERT_EQ(filler.hole_detect(holes), 2); // the sheet's outline and the holes' border
        size_t inner = 0;
        while (holes[inner].size() != 4 * (across + up))
            ++inner;
        ASSERT_EQ(std::count(holes[inner].begin(), holes[inner].end(), meeting), 2);
        // The patch walks the border from the source of the half-edge whose target leads the list.
        std::vector<VIndex> loop{holes[inner].back()};
        loop.insert(loop.end(), holes[inner].begin(), holes[inner].end() - 1);
        std::vector<std::array<size_t, 3>> expected;
        for (const std::array<VIndex, 3>& t : ears_by_scan(sm, loop))
            expected.push_back(turned_to_least({size_t(t[0]), size_t(t[1]), size_t(t[2])}));
        ASSERT_EQ(expected.size(), loop.size() - 2);
        const size_t faces = sm.number_of_faces();
        filler.fill_hole(int(inner));
        std::vector<std::array<size_t, 3>> added;
        for (auto f : sm.faces()) {
            if (size_t(f) < faces)
                continue;
            std::array<size_t, 3> t{};
            size_t k = 0;
            for (VIndex v : CGAL::vertices_around_face(sm.halfedge(f), sm))
                t[k++] = size_t(v);
            added.push_back(turned_to_least(t));
        }
        // The mesh takes the ears until one would join the corner's two fans; those it took are
        // the rule's.
        std::sort(expected.begin(), expected.end());
        std::sort(added.begin(), added.end());
        EXPECT_GE(2 * added.size(), expected.size());
        EXPECT_TRUE(std::includes(expected.begin(), expected.end(), added.begin(), added.end()));
    }
}

TEST(HoleFill, HolesAreOrderedByTheirLowestBorderHalfedge)
{
    bv::Surface_mesh sm = punched_sphere(8);
    bv::hole_fill filler;
    filler.set_data(sm);
    std::vector<std::vector<VIndex>> holes;
    ASSERT_EQ(filler.hole_detect(holes), 2);
    // Hole 0 is the loop through the lowest border half-edge.
    size_t lowest = sm.number_of_halfedges();
    VIndex lowest_target;
    for (auto h : sm.halfedges())
        if (sm.is_border(h) && size_t(h) < lowest) {
            lowest = size_t(h);
            lowest_target = sm.target(h);
        }
    EXPECT_NE(std::find(holes[0].begin(), holes[0].end(), lowest_target), holes[0].end());
    EXPECT_EQ(std::find(holes[1].begin(), holes[1].end(), lowest_target), holes[1].end());

    // One hole filled, then the same hole again: the second call does nothing.
    filler.fill_hole(1);
    const size_t faces = sm.number_of_faces();
    EXPECT_EQ(faces, 2 * 8 * 6 + 6u);
    filler.fill_hole(1);
    filler.fill_hole(7); // no such hole
    EXPECT_EQ(sm.number_of_faces(), faces);
    filler.fill_holes();
    EXPECT_EQ(border_edges(sm), 0u);
}

TEST(HoleFill, ClosedMeshHasNoHole)
{
    bv::Surface_mesh sm;
    ASSERT_TRUE(bv::save_xmesh_to_cgalmesh(fixtures::cube(), sm));
    bv::hole_fill filler;
    std::vector<std::vector<VIndex>> holes{{VIndex(3)}};
    EXPECT_EQ(filler.hole_detect(holes), 0); // before set_data
    EXPECT_EQ(filler.get_current_mesh(), nullptr);
    filler.set_data(sm);
    EXPECT_EQ(filler.hole_detect(holes), 0);
    EXPECT_TRUE(holes.empty());
    filler.fill_holes();
    EXPECT_EQ(sm.number_of_faces(), 12u);
}

TEST(HoleFill, SoupSkipsRefusedTrianglesAndFillsWhatIsOpen)
{
    // A planar square of two triangles, plus a triangle repeating a vertex, a third triangle
    // on edge 0-2 and one naming a missing point.
    const std::vector<bv::Point_3> points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}};
    const std::vector<std::array<size_t, 3>> triangles{{0, 1, 2}, {0, 2, 3}, {1, 1, 3}, {0, 2, 4}, {0, 1, 9}};
    bv::hole_fill filler;
    filler.set_data(points, triangles);
    bv::Surface_mesh* sm = filler.get_current_mesh();
    ASSERT_NE(sm, nullptr);
    EXPECT_EQ(sm->number_of_vertices(), 5u);
    EXPECT_EQ(sm->number_of_faces(), 2u);
    std::vector<std::vector<VIndex>> holes;
    ASSERT_EQ(filler.hole_detect(holes), 1);
    EXPECT_EQ(holes[0].size(), 4u);
    filler.fill_holes();
    // The square's border is closed by two triangles and gains no vertex.
    EXPECT_EQ(sm->number_of_faces(), 4u);
    EXPECT_EQ(sm->number_of_vertices(), 5u);
    EXPECT_EQ(border_edges(*sm), 0u);

    // A second soup replaces the first mesh.
    filler.set_data(points, {{0, 1, 2}});
    ASSERT_NE(filler.get_current_mesh(), nullptr);
    EXPECT_EQ(filler.get_current_mesh()->number_of_faces(), 1u);
}

// A face the Surface_mesh refuses still lies in the caller's mesh: a hole beside it closes
// without its edges. Here a rhombus hole in a flat ring, whose short diagonal a-c (the one a
// Delaunay filling takes) is an edge of a triangle refused because its third corner lies inside
// the fan of a closed tetrahedron.
TEST(HoleFill, HoleBesideARefusedFaceClosesWithoutItsEdges)
{
    const std::vector<bv::Point_3> points{
        {0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {0, 0, 6},                 // tetrahedron
        {-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0},             // outer square
        {-0.5, 0, 0}, {0, -2, 0}, {0.5, 0, 0}, {0, 2, 0}};          // rhombus a, b, c, d
    const size_t a = 8, b = 9, c = 10, d = 11;
    std::vector<std::array<size_t, 3>> triangles{{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3},
                                                 {4, 5, b},  {5, c, b}, {5, 6, c}, {6, d, c},
                                                 {6, 7, d},  {7, a, d}, {7, 4, a}, {4, b, a}};
    triangles.push_back({a, c, 0});
    bv::hole_fill filler;
    filler.set_data(points, triangles);
    bv::Surface_mesh& sm = *filler.get_current_mesh();
    const size_t given = sm.number_of_faces();
    ASSERT_EQ(given, triangles.size() - 1);
    std::vector<std::vector<VIndex>> holes;
    ASSERT_EQ(filler.hole_detect(holes), 2);
    filler.fill_holes();
    EXPECT_EQ(border_edges(sm), 0u);
    // Every edge of the faces given and the faces added lies on two faces at most.
    std::map<std::pair<size_t, size_t>, int> uses;
    for (const auto& t : triangles)
        for (size_t k = 0; k < 3; ++k)
            ++uses[{std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3])}];
    for (auto f : sm.faces()) {
        if (size_t(f) < given)
            continue;
        std::vector<size_t> v;
        for (auto w : CGAL::vertices_around_face(sm.halfedge(f), sm))
            v.push_back(size_t(w));
        for (size_t k = 0; k < 3; ++k)
            ++uses[{std::min(v[k], v[(k + 1) % 3]), std::max(v[k], v[(k + 1) % 3])}];
    }
    for (const auto& [edge, count] : uses)
        EXPECT_LE(count, 2) << edge.first << "-" << edge.second;
    EXPECT_EQ(uses.count({b, d}), 1u);
}

using Corner_triangles = std::set<std::array<double, 9>>;

// The faces the fill adds, by their corners' coordinates.
Corner_triangles filled_faces(bv::Surface_mesh sm)
{
    const size_t before = sm.number_of_faces();
    bv::hole_fill filler;
    filler.set_data(sm);
    std::vector<std::vector<VIndex>> holes;
    filler.hole_detect(holes);
    filler.fill_holes();
    EXPECT_EQ(border_edges(sm), 0u);
    Corner_triangles added;
    for (auto f : sm.faces()) {
        if (size_t(f) < before)
            continue;
        std::array<double, 9> t{};
        size_t k = 0;
        for (auto v : CGAL::vertices_around_face(sm.halfedge(f), sm))
            for (int a = 0; a < 3; ++a)
                t[k++] = sm.point(v)[a];
        added.insert(t);
    }
    return added;
}

// The sanitizer build takes a few of the rings; its allocator keeps blocks of each size in a
// region of their own, in the order of their sizes, so the heap cannot reorder them there.
TEST(HoleFill, RingsOfCornersOnACircleCloseTheSameWhateverTheHeapHolds)
{
#if defined(NDEBUG)
    const std::vector<size_t> rings{8, 12, 16, 20, 24, 32, 40, 64};
    const unsigned seeds = 8;
#else
    const std::vector<size_t> rings{12, 40};
    const unsigned seeds = 3;
#endif
    const bv::Surface_mesh other = punched_sphere(48, 10.f, 99);
    for (size_t sectors : rings)
        for (unsigned seed = 1; seed <= seeds; ++seed) {
            // Rings on circles of one radius turned many ways: many patches weigh the same.
            const bv::Surface_mesh sm = punched_sphere(sectors, 10.f, seed);
            const Corner_triangles first = filled_faces(sm);
            ASSERT_EQ(first.size(), 2 * (sectors - 2));
            for (int heap = 0; heap < 3; ++heap) {
                Corner_triangles again;
                if (heap < 2) {
                    const fixtures::Freed_blocks blocks(heap == 0);
                    again = filled_faces(sm);
                } else {
                    // Another mesh filled just before.
                    bv::Surface_mesh between = other;
                    filled_faces(between);
                    again = filled_faces(sm);
                }
                EXPECT_TRUE(again == first) << sectors << " sectors, turned by seed " << seed << ", heap " << heap
                                            << ": other faces than the first fill";
            }
        }
}

// The fill's faces, each from its least corner: the same triangles whatever corner they name first.
Corner_triangles from_least_corner(const Corner_triangles& faces)
{
    Corner_triangles out;
    for (const std::array<double, 9>& t : faces) {
        size_t least = 0;
        for (size_t k = 1; k < 3; ++k)
            if (std::lexicographical_compare(t.begin() + std::ptrdiff_t(3 * k), t.begin() + std::ptrdiff_t(3 * k + 3),
                                             t.begin() + std::ptrdiff_t(3 * least), t.begin() + std::ptrdiff_t(3 * least + 3)))
                least = k;
        std::array<double, 9> r{};
        for (size_t k = 0; k < 9; ++k)
            r[k] = t[(3 * least + k) % 9];
        out.insert(r);
    }
    return out;
}

// Many patches of a ring on a circle weigh the same, and CGAL's search builds its patch from the
// border's first edge: the faces kept must not follow how the mesh numbers its corners and faces.
TEST(HoleFill, RingsCloseTheSameInAnyFacetOrder)
{
    for (size_t sectors : {8u, 12u, 24u, 60u})
        for (unsigned turn : {0u, 7u}) {
            const Corner_triangles given = from_least_corner(filled_faces(punched_sphere(sectors, 10.f, turn)));
            ASSERT_EQ(given.size(), 2 * (sectors - 2));
            for (unsigned order = 1; order <= 3; ++order)
                EXPECT_TRUE(from_least_corner(filled_faces(punched_sphere(sectors, 10.f, turn, order))) == given)
                    << sectors << " sectors, turned by seed " << turn << ", order " << order;
        }
}

// A folded border too long for the search over all triangulations: its flat triangulation
// folds, and the patch the fill falls back on is built from the corner its loop starts at, which
// must not be where the mesh's numbering of faces and corners puts it.
TEST(HoleFill, LongFoldedBordersCloseTheSameInAnyFacetOrder)
{
#if defined(NDEBUG)
    const std::vector<size_t> bands{150, 300};
#else
    const std::vector<size_t> bands{150};
#endif
    for (size_t sides : bands)
        for (unsigned turn : {0u, 7u, 11u}) {
            const Corner_triangles given = from_least_corner(filled_faces(tube_with_band_hole(sides, 1, turn)));
            // The border's corners less two: five sixths of the way round on both rims, and the two ends.
            ASSERT_EQ(given.size(), 5 * sides / 3);
            for (unsigned order = 1; order <= 3; ++order)
                EXPECT_TRUE(from_least_corner(filled_faces(tube_with_band_hole(sides, 1, turn, order))) == given)
                    << sides << " sides, turned by seed " << turn << ", order " << order;
        }
}

} // namespace
