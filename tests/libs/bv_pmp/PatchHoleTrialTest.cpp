// Holes as a broken CAD export leaves them: a connected patch of faces grown from a seeded face
// is missing (a few faces to a few hundred, or a whole flat face, holes through it included),
// across a flat face, across a coarse cylinder's or sphere's side, or across the edge between two
// faces. Where the missing surface was flat or nearly so the repair gives a solid that holds the
// closed part's volume within 0.5 %; where it was bent, a repaired result is a solid all the same.
// The sanitizer build takes the first shape's first cases; the optimised build the whole table.
#include "CrackFixtures.h"
#include "RepairFixtures.h"

#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

#if defined(NDEBUG)
const bool whole_hole_table = true;
#else
const bool whole_hole_table = false;
#endif

const float hole_pi = 3.14159265358979f;

// A cylinder on its axis z of `sides` flat sides, its caps triangulated as a polygon is without a
// centre point (a fan from one rim corner), as CAD exports write them.
bv::xMesh coarse_cylinder(float radius, float height, size_t sides)
{
    std::vector<Eigen::Vector3f> pts;
    for (float z : {0.f, height})
        for (size_t s = 0; s < sides; ++s) {
            const float phi = 2.f * hole_pi * float(s) / float(sides);
            pts.emplace_back(radius * std::cos(phi), radius * std::sin(phi), z);
        }
    std::vector<std::array<size_t, 3>> tris;
    for (size_t s = 0; s < sides; ++s) {
        const size_t t = (s + 1) % sides;
        tris.push_back({s, t, sides + t});
        tris.push_back({s, sides + t, sides + s});
    }
    for (size_t s = 1; s + 1 < sides; ++s) {
        tris.push_back({0, s + 1, s});
        tris.push_back({sides, sides + s, sides + s + 1});
    }
    return fixtures::make_mesh(pts, tris);
}

// A tube on its axis z of `sides` flat sides outside and in: its two end faces are flat rings,
// each a face with a hole through it.
bv::xMesh coarse_tube(float outer, float inner, float height, size_t sides)
{
    std::vector<Eigen::Vector3f> pts;
    for (float r : {outer, inner})
        for (float z : {0.f, height})
            for (size_t s = 0; s < sides; ++s) {
                const float phi = 2.f * hole_pi * float(s) / float(sides);
                pts.emplace_back(r * std::cos(phi), r * std::sin(phi), z);
            }
    const auto at = [&](size_t ring, size_t s) { return ring * sides + s % sides; };
    std::vector<std::array<size_t, 3>> tris;
    const auto quad = [&](size_t a, size_t b, size_t c, size_t d) {
        tris.push_back({a, b, c});
        tris.push_back({a, c, d});
    };
    // Rings: 0 outer bottom, 1 outer top, 2 inner bottom, 3 inner top.
    for (size_t s = 0; s < sides; ++s) {
        quad(at(0, s), at(0, s + 1), at(1, s + 1), at(1, s));
        quad(at(2, s + 1), at(2, s), at(3, s), at(3, s + 1));
        quad(at(1, s), at(1, s + 1), at(3, s + 1), at(3, s));
        quad(at(0, s + 1), at(0, s), at(2, s), at(2, s + 1));
    }
    return fixtures::make_mesh(pts, tris);
}

// A 20 x 20 x 10 box with a blind square pocket 8 x 8 x 6 in its top face: the top face is a
// flat square ring, and only it joins the pocket's wall to the rest of the box.
bv::xMesh pocketed_box()
{
    std::vector<Eigen::Vector3f> pts;
    // Rings of four corners, counter-clockwise seen from above: 0 outer bottom, 1 outer top,
    // 2 pocket floor, 3 pocket rim.
    for (const auto& [lo, hi, z] : {std::array<float, 3>{0.f, 20.f, 0.f}, {0.f, 20.f, 10.f}, {6.f, 14.f, 4.f},
                                    {6.f, 14.f, 10.f}})
        for (const auto& [x, y] : {std::array<float, 2>{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}})
            pts.emplace_back(x, y, z);
    const auto at = [](size_t ring, size_t s) { return 4 * ring + s % 4; };
    std::vector<std::array<size_t, 3>> tris;
    const auto quad = [&](size_t a, size_t b, size_t c, size_t d) {
        tris.push_back({a, b, c});
        tris.push_back({a, c, d});
    };
    quad(at(0, 0), at(0, 3), at(0, 2), at(0, 1));
    quad(at(2, 0), at(2, 1), at(2, 2), at(2, 3));
    for (size_t s = 0; s < 4; ++s) {
        quad(at(0, s), at(0, s + 1), at(1, s + 1), at(1, s));
        quad(at(2, s + 1), at(2, s), at(3, s), at(3, s + 1));
        quad(at(1, s), at(1, s + 1), at(3, s + 1), at(3, s));
    }
    return fixtures::make_mesh(pts, tris);
}

// A box of that size with its twelve edges cut off by chamfers of width c: faces on the 26
// planes whose normals have components -1, 0 and 1 (sides, chamfers, corners), each through the
// corners moved in by c along each edge that reach farthest that way, fanned from its first.
bv::xMesh chamfered_box(const Eigen::Vector3f& size, float c)
{
    std::vector<Eigen::Vector3f> pts;
    for (int corner = 0; corner < 8; ++corner)
        for (int axis = 0; axis < 3; ++axis) {
            Eigen::Vector3f p;
            for (int a = 0; a < 3; ++a) {
                const bool high = (corner >> a) & 1;
                p[a] = high ? size[a] : 0.f;
                if (a == axis)
                    p[a] += high ? -c : c;
            }
            pts.push_back(p);
        }
    std::vector<std::array<size_t, 3>> tris;
    for (int code = 0; code < 27; ++code) {
        const Eigen::Vector3f d(float(code % 3 - 1), float(code / 3 % 3 - 1), float(code / 9 - 1));
        if (d.isZero())
            continue;
        float reach = -1e30f;
        for (const Eigen::Vector3f& p : pts)
            reach = std::max(reach, d.dot(p));
        std::vector<size_t> on;
        Eigen::Vector3f centre = Eigen::Vector3f::Zero();
        for (size_t i = 0; i < pts.size(); ++i)
            if (d.dot(pts[i]) > reach - 1e-3f * c) {
                on.push_back(i);
                centre += pts[i];
            }
        centre /= float(on.size());
        const Eigen::Vector3f u = d.unitOrthogonal(), v = d.normalized().cross(u);
        std::sort(on.begin(), on.end(), [&](size_t i, size_t j) {
            return std::atan2((pts[i] - centre).dot(v), (pts[i] - centre).dot(u)) <
                   std::atan2((pts[j] - centre).dot(v), (pts[j] - centre).dot(u));
        });
        for (size_t k = 1; k + 1 < on.size(); ++k)
            tris.push_back({on[0], on[k], on[k + 1]});
    }
    return fixtures::make_mesh(pts, tris);
}

Eigen::Vector3d corner_of(const bv::xMesh& m, size_t f, size_t k)
{
    return m.point(m.fv(f, k)).cast<double>();
}

Eigen::Vector3d area_vector(const bv::xMesh& m, size_t f)
{
    return 0.5 * (corner_of(m, f, 1) - corner_of(m, f, 0)).cross(corner_of(m, f, 2) - corner_of(m, f, 0));
}

// The faces beside each face across its edges, on a closed surface of two faces an edge.
std::vector<std::vector<size_t>> face_neighbours(const bv::xMesh& m)
{
    std::map<std::pair<size_t, size_t>, std::vector<size_t>> by_edge;
    for (size_t f = 0; f < m.num_f(); ++f)
        for (size_t k = 0; k < 3; ++k)
            by_edge[{std::min(m.fv(f, k), m.fv_next(f, k)), std::max(m.fv(f, k), m.fv_next(f, k))}].push_back(f);
    std::vector<std::vector<size_t>> next(m.num_f());
    for (const auto& e : by_edge)
        for (size_t f : e.second)
            for (size_t g : e.second)
                if (f != g)
                    next[f].push_back(g);
    return next;
}

// Flat growth keeps to faces within 2 degrees of the seed's plane; a whole face is all of them
// that the seed reaches so.
enum class Growth { flat, whole_face, across_an_edge, free };

const char* growth_name(Growth g)
{
    return g == Growth::flat ? "flat" : g == Growth::whole_face ? "whole face" : g == Growth::free ? "free" : "across an edge";
}

// Faces with a neighbour more than 20 degrees off their own plane.
bool on_an_edge(const bv::xMesh& m, const std::vector<std::vector<size_t>>& next, size_t f)
{
    const Eigen::Vector3d n = area_vector(m, f).normalized();
    for (size_t g : next[f])
        if (n.dot(area_vector(m, g).normalized()) < std::cos(20.0 * M_PI / 180.0))
            return true;
    return false;
}

// A connected patch of up to `size` faces grown from a seeded face, a random face beside it
// taken each step.
std::vector<size_t> grown_patch(const bv::xMesh& m, const std::vector<std::vector<size_t>>& next, Growth growth,
                                size_t size, std::mt19937& rng)
{
    std::vector<size_t> seeds;
    for (size_t f = 0; f < m.num_f(); ++f)
        if (area_vector(m, f).norm() > 0.0 && (growth != Growth::across_an_edge || on_an_edge(m, next, f)))
            seeds.push_back(f);
    if (seeds.empty())
        return {};
    const size_t seed = seeds[rng() % seeds.size()];
    const Eigen::Vector3d normal = area_vector(m, seed).normalized();
    const bool flat = growth == Growth::flat || growth == Growth::whole_face;
    if (growth == Growth::whole_face)
        size = m.num_f();
    std::vector<size_t> patch{seed};
    std::set<size_t> taken{seed};
    std::vector<size_t> frontier(next[seed].begin(), next[seed].end());
    while (patch.size() < size && !frontier.empty()) {
        const size_t at = rng() % frontier.size();
        const size_t f = frontier[at];
        frontier[at] = frontier.back();
        frontier.pop_back();
        if (taken.count(f) != 0)
            continue;
        if (flat && normal.dot(area_vector(m, f).normalized()) < std::cos(2.0 * M_PI / 180.0))
            continue;
        taken.insert(f);
        patch.push_back(f);
        frontier.insert(frontier.end(), next[f].begin(), next[f].end());
    }
    return patch;
}

// The number of holes m gets without the patch when each one's rim passes its corners once
// (a rim that touches itself is no case here), else 0.
size_t simple_holes_left(const bv::xMesh& m, const std::vector<size_t>& patch)
{
    std::set<std::pair<size_t, size_t>> inner;
    for (size_t f : patch)
        for (size_t k = 0; k < 3; ++k)
            inner.insert({m.fv(f, k), m.fv_next(f, k)});
    // The patch's edges that no other patch face shares, each corner the end of one.
    std::map<size_t, size_t> border;
    for (size_t f : patch)
        for (size_t k = 0; k < 3; ++k) {
            const size_t a = m.fv(f, k), b = m.fv_next(f, k);
            if (inner.count({b, a}) == 0 && !border.emplace(b, a).second)
                return 0;
        }
    size_t loops = 0;
    std::set<size_t> seen;
    for (const auto& start : border) {
        if (seen.count(start.first) != 0)
            continue;
        ++loops;
        for (size_t at = start.first; seen.insert(at).second;) {
            const auto from = border.find(at);
            if (from == border.end())
                return 0;
            at = from->second;
        }
    }
    return loops;
}

// How far the patch's corners lie from their least-squares plane, as a share of the patch's
// largest extent: 0 for a flat patch.
double patch_bend(const bv::xMesh& m, const std::vector<size_t>& patch)
{
    std::set<size_t> corners;
    for (size_t f : patch)
        for (size_t k = 0; k < 3; ++k)
            corners.insert(m.fv(f, k));
    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (size_t v : corners)
        mean += m.point(v).cast<double>();
    mean /= double(corners.size());
    Eigen::Matrix3d spread = Eigen::Matrix3d::Zero();
    double extent = 0.0;
    for (size_t v : corners) {
        const Eigen::Vector3d d = m.point(v).cast<double>() - mean;
        spread += d * d.transpose();
        for (size_t w : corners)
            extent = std::max(extent, (m.point(w).cast<double>() - m.point(v).cast<double>()).norm());
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(spread);
    const Eigen::Vector3d normal = solver.eigenvectors().col(0);
    double off = 0.0;
    for (size_t v : corners)
        off = std::max(off, std::fabs((m.point(v).cast<double>() - mean).dot(normal)));
    return off / extent;
}

// Corners within 1 % of the patch's extent of one plane: a planar hole, or nearly so.
const double flat_bend = 0.01;

struct Hole_shape
{
    const char* name;
    std::function<bv::xMesh()> make;
};

std::vector<Hole_shape> hole_shapes()
{
    std::vector<Hole_shape> shapes;
    // The sanitizer build takes the first one's first cases.
    shapes.push_back({"tube of 12 sides", [] { return coarse_tube(10.f, 6.f, 8.f, 12); }});
    for (const char* n : {"example001", "example002", "example003", "example004", "example005", "example007",
                          "example013", "example016", "bracket"})
        shapes.push_back({n, [n] { return fixtures::openscad_model(n); }});
    shapes.push_back({"cylinder of 8 sides", [] { return coarse_cylinder(10.f, 6.f, 8); }});
    shapes.push_back({"cylinder of 12 sides", [] { return coarse_cylinder(8.f, 15.f, 12); }});
    shapes.push_back({"cylinder of 16 sides", [] { return coarse_cylinder(10.f, 6.f, 16); }});
    shapes.push_back({"cylinder of 24 sides", [] { return coarse_cylinder(10.f, 6.f, 24); }});
    shapes.push_back({"cylinder of 180 sides", [] { return coarse_cylinder(20.f, 10.f, 180); }});
    shapes.push_back({"flat disc of 20 sides", [] { return coarse_cylinder(30.f, 2.f, 20); }});
    shapes.push_back({"tube of 24 sides", [] { return coarse_tube(20.f, 17.f, 5.f, 24); }});
    shapes.push_back({"sphere of 6 x 8", [] { return fixtures::sphere(10.f, 6, 8); }});
    shapes.push_back({"sphere of 10 x 16", [] { return fixtures::sphere(12.f, 10, 16); }});
    shapes.push_back({"chamfered box", [] { return chamfered_box({40.f, 25.f, 10.f}, 2.f); }});
    shapes.push_back({"chamfered plate", [] { return chamfered_box({60.f, 60.f, 3.f}, 1.f); }});
    shapes.push_back({"gridded box", [] { return fixtures::gridded_box(20.f, {6, 6, 6, 6, 6, 6}); }});
    return shapes;
}

struct Hole_outcome
{
    std::string what;
    bool repaired = false;
    double bend = 0.0;
    double error = 0.0; // relative, signed
};

TEST(PatchHoles, FlatHolesKeepTheVolumeAndEveryRepairIsASolid)
{
    struct Cut
    {
        Growth growth;
        size_t size;
    };
    const Cut cuts[] = {{Growth::whole_face, 0},     {Growth::across_an_edge, 24}, {Growth::flat, 4},
                        {Growth::flat, 24},          {Growth::flat, 160},          {Growth::whole_face, 0},
                        {Growth::across_an_edge, 4}, {Growth::across_an_edge, 160}, {Growth::free, 4},
                        {Growth::free, 24},          {Growth::free, 160}};
    std::vector<Hole_outcome> outcomes;
    size_t cases = 0;
    const std::vector<Hole_shape> shapes = hole_shapes();
    for (size_t s = 0; s < shapes.size(); ++s) {
        const Hole_shape& shape = shapes[s];
        const bv::xMesh part = shape.make();
        ASSERT_TRUE(fixtures::is_closed(part)) << shape.name;
        for (size_t c = 0; c < std::size(cuts); ++c) {
            if (!whole_hole_table && cases == 2)
                break;
            // The bracket, of many faces, takes every other cut.
            if (part.num_f() > 2000 && c % 2 == 1)
                continue;
            const unsigned seed = unsigned(100 * s + c + 1);
            std::mt19937 rng(seed);
            // Every other case is turned: flat faces then lie flat only to float rounding.
            bv::xMesh closed = part;
            if (c % 2 == 1)
                fixtures::place(closed, {"turned", seed, 1.f, Eigen::Vector3f::Zero()});
            const std::vector<std::vector<size_t>> next = face_neighbours(closed);
            std::vector<size_t> patch;
            for (int attempt = 0; attempt < 20 && patch.empty(); ++attempt) {
                patch = grown_patch(closed, next, cuts[c].growth, cuts[c].size / 2 + rng() % (cuts[c].size + 1), rng);
                if (patch.size() * 3 > closed.num_f() || simple_holes_left(closed, patch) == 0)
                    patch.clear();
            }
            if (patch.empty())
                continue;
            ++cases;
            Hole_outcome o;
            o.what = std::string(shape.name) + ", " + growth_name(cuts[c].growth) + ", " + std::to_string(patch.size()) +
                     " faces in " + std::to_string(simple_holes_left(closed, patch)) + " holes, seed " + std::to_string(seed);
            SCOPED_TRACE(o.what);
            o.bend = patch_bend(closed, patch);
            bv::xMesh m = fixtures::without_faces(closed, patch);
            const double volume = fixtures::signed_volume(closed);
            o.repaired = fixtures::program_repair(m);
            if (o.repaired) {
                EXPECT_TRUE(fixtures::is_clean_solid(m));
                o.error = (fixtures::signed_volume(m) - volume) / volume;
            }
            if (o.bend <= flat_bend) {
                EXPECT_TRUE(o.repaired) << "a flat hole";
                EXPECT_LT(std::fabs(o.error), 5e-3) << "bend " << o.bend;
            }
            outcomes.push_back(o);
        }
    }
    // What the bent holes get: a fill without new corners cuts off or adds what the missing
    // surface bulged by.
    size_t flat = 0, bent = 0;
    double flat_worst = 0.0, bent_low = 0.0, bent_high = 0.0;
    for (const Hole_outcome& o : outcomes) {
        if (o.bend <= flat_bend) {
            ++flat;
            flat_worst = std::max(flat_worst, std::fabs(o.error));
        } else if (o.repaired) {
            ++bent;
            bent_low = std::min(bent_low, o.error);
            bent_high = std::max(bent_high, o.error);
        } else {
            std::printf("  refused: %s, bend %.3f\n", o.what.c_str(), o.bend);
        }
    }
    std::printf("[ HOLES    ] %zu cases: %zu flat (worst %.1e), %zu bent repaired (%+.1e to %+.1e)\n", cases, flat,
                flat_worst, bent, bent_low, bent_high);
}

// The repair of a part whose flat face, with holes through it, a broken export left out whole:
// the face comes back as it was, the holes through it open. Filled loop by loop, the outer cap
// covered the holes' openings and the repair refused the result or filled the holes in. Where
// the face alone joined a pocket's wall to the rest, the wall, facing into the pocket, was turned
// as a piece of its own and the pocket capped over.
TEST(PatchHoles, AFlatFaceWithHolesThroughItMissingWholeComesBack)
{
    struct Case
    {
        const char* name;
        std::function<bv::xMesh()> make;
        fixtures::Placement placement;
    };
    const Case cases[] = {
        {"tube of 12 sides", [] { return coarse_tube(10.f, 6.f, 8.f, 12); }, {"as loaded", 0, 1.f, Eigen::Vector3f::Zero()}},
        {"tube of 12 sides", [] { return coarse_tube(10.f, 6.f, 8.f, 12); }, {"turned", 7, 1.f, Eigen::Vector3f::Zero()}},
        {"tube of 24 sides", [] { return coarse_tube(20.f, 17.f, 5.f, 24); }, {"turned, scaled by 25.4", 9, 25.4f, Eigen::Vector3f::Zero()}},
        {"example003", [] { return fixtures::openscad_model("example003"); }, {"as loaded", 0, 1.f, Eigen::Vector3f::Zero()}},
        {"example016", [] { return fixtures::openscad_model("example016"); }, {"turned", 5, 1.f, Eigen::Vector3f::Zero()}},
        {"pocketed box", pocketed_box, {"as loaded", 0, 1.f, Eigen::Vector3f::Zero()}},
        {"pocketed box", pocketed_box, {"turned", 11, 1.f, Eigen::Vector3f::Zero()}},
        {"pocketed box", pocketed_box, {"turned, scaled by 0.0254", 4, 0.0254f, Eigen::Vector3f::Zero()}},
        {"pocketed box", pocketed_box, {"turned, 10 m away", 6, 1.f, Eigen::Vector3f(8000.f, -6000.f, 0.f)}},
    };
    for (const Case& c : cases) {
        if (!whole_hole_table && std::string(c.name) != "tube of 12 sides" && std::string(c.name) != "pocketed box")
            continue;
        SCOPED_TRACE(std::string(c.name) + ", " + c.placement.name);
        const bv::xMesh part = c.make();
        // The top face: every face with all corners on the part's highest plane, before turning.
        const float top = fixtures::max_point(part).z();
        std::vector<size_t> face;
        for (size_t f = 0; f < part.num_f(); ++f)
            if (part.point(part.fv(f, 0)).z() == top && part.point(part.fv(f, 1)).z() == top &&
                part.point(part.fv(f, 2)).z() == top)
                face.push_back(f);
        ASSERT_GE(simple_holes_left(part, face), 2u);
        bv::xMesh closed = part;
        fixtures::place(closed, c.placement);
        bv::xMesh m = fixtures::without_faces(closed, face);
        if (!fixtures::program_repair(m)) {
            ADD_FAILURE() << "refused";
            continue;
        }
        EXPECT_TRUE(fixtures::is_clean_solid(m));
        EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), fixtures::signed_volume(closed)), 1e-5);
    }
}

// The repair of a patch hole gives the same bytes whatever the heap holds: freed blocks below or
// above where the fill's blocks would go, or another part repaired just before. Holes whose
// corners lie on one plane or circle to rounding, where many patches weigh the same; with the
// search's cells compared by address each of these came out otherwise in one of those heaps.
// The sanitizer build takes the first (its allocator cannot reorder the blocks).
TEST(PatchHoles, RepairGivesTheSameBytesWhateverTheHeapHolds)
{
    struct Case
    {
        const char* shape;
        unsigned seed;
        Growth growth;
    };
    const Case cases[] = {
        {"cylinder of 8 sides", 10007, Growth::flat},
        {"sphere of 6 x 8", 17014, Growth::free},
        {"gridded box", 21008, Growth::whole_face},
        {"gridded box", 21021, Growth::across_an_edge},
    };
    const std::vector<Hole_shape> shapes = hole_shapes();
    const auto shape = [&](const std::string& name) {
        return std::find_if(shapes.begin(), shapes.end(), [&](const Hole_shape& h) { return h.name == name; })->make();
    };
    const bv::xMesh other = fixtures::without_faces(shape("tube of 12 sides"), {0, 1, 2});
    for (const Case& c : cases) {
        if (!whole_hole_table && &c != &cases[0])
            break;
        SCOPED_TRACE(std::string(c.shape) + ", seed " + std::to_string(c.seed));
        std::mt19937 rng(c.seed);
        bv::xMesh closed = shape(c.shape);
        fixtures::place(closed, {"turned", c.seed, 1.f, Eigen::Vector3f::Zero()});
        const std::vector<size_t> patch = grown_patch(closed, face_neighbours(closed), c.growth, 2 + rng() % 40, rng);
        ASSERT_NE(simple_holes_left(closed, patch), 0u);
        const bv::xMesh cut = fixtures::without_faces(closed, patch);
        bv::xMesh first = cut;
        const bool repaired = fixtures::program_repair(first);
        for (int heap = 0; heap < 3; ++heap) {
            bv::xMesh m = cut;
            bool again = false;
            if (heap < 2) {
                const fixtures::Freed_blocks blocks(heap == 0);
                again = fixtures::program_repair(m);
            } else {
                bv::xMesh before = other;
                fixtures::program_repair(before);
                again = fixtures::program_repair(m);
            }
            EXPECT_EQ(again, repaired) << "heap " << heap;
            EXPECT_TRUE(m.points == first.points && m.faces == first.faces) << "heap " << heap << ": other bytes";
        }
    }
}

} // namespace
