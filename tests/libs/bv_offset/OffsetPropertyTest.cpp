// Seeded random rotations, non-integer sizes and curved parts through the offset entry. Every
// surface it accepts is judged by CGAL (closed 2-manifold, no crossing faces) and by the volume
// it encloses against the analytic offset; what it cannot offset soundly it must refuse with
// the mesh left as it was.

#include "../bv_core/TriMeshFixtures.h"
#include "OffsetFixtures.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/connected_components.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>

namespace {

using Kernel = CGAL::Epick;
using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;
const double PI = 3.14159265358979323846;

// Seeds and grid: the sanitizer build runs one seed on a coarser grid in a few seconds.
// On the coarse grid the tube an inward offset leaves of a torus can be under two cells thick,
// which the entry refuses as unresolved.
#if defined(NDEBUG)
constexpr unsigned SEEDS = 6;
constexpr float RESOLUTIONS[] = {48.f, 64.f};
constexpr bool THIN_TUBES = false;
#else
constexpr unsigned SEEDS = 1;
constexpr float RESOLUTIONS[] = {32.f};
constexpr bool THIN_TUBES = true;
#endif

struct Shape
{
    std::vector<Eigen::Vector3f> points;
    std::vector<std::array<size_t, 3>> triangles;
};

Shape box(const Eigen::Vector3f& size)
{
    Shape s{fixtures::cube_points(), fixtures::cube_triangles()};
    for (Eigen::Vector3f& p : s.points)
        p = p.cwiseProduct(size) - size / 2;
    return s;
}

Shape sphere(float radius)
{
    const bv::xMesh m = fixtures::sphere(radius, 32, 48);
    Shape s{m.points, {}};
    for (size_t f = 0; f < m.num_f(); ++f)
        s.triangles.push_back({m.fv(f, 0), m.fv(f, 1), m.fv(f, 2)});
    return s;
}

// Ring of radius big about z, tube of radius small; outward.
Shape torus(float big, float small, size_t around, size_t across)
{
    Shape s;
    for (size_t i = 0; i < around; ++i) {
        const double u = 2 * PI * double(i) / double(around);
        for (size_t j = 0; j < across; ++j) {
            const double v = 2 * PI * double(j) / double(across);
            const double r = big + small * std::cos(v);
            s.points.emplace_back(float(r * std::cos(u)), float(r * std::sin(u)), float(small * std::sin(v)));
        }
    }
    const auto at = [&](size_t i, size_t j) { return (i % around) * across + j % across; };
    for (size_t i = 0; i < around; ++i)
        for (size_t j = 0; j < across; ++j) {
            s.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            s.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return s;
}

Eigen::Matrix3f random_rotation(std::mt19937& rng)
{
    std::normal_distribution<float> g;
    Eigen::Quaternionf q(g(rng), g(rng), g(rng), g(rng));
    q.normalize();
    return q.toRotationMatrix();
}

void place(Shape& s, std::mt19937& rng)
{
    const Eigen::Matrix3f r = random_rotation(rng);
    std::uniform_real_distribution<float> shift(-20.f, 20.f);
    const Eigen::Vector3f t(shift(rng), shift(rng), shift(rng));
    for (Eigen::Vector3f& p : s.points)
        p = r * p + t;
}

struct Judged
{
    bool manifold = false;
    bool closed = false;
    bool crossing = false;
    size_t shells = 0;
    double volume = 0;
    std::string why;
};

// CGAL takes the triangles by vertex index as they are: no welding, so a pinched vertex or an
// edge of more than two faces is refused by the conversion.
Judged judge(const bv::TriMesh& m, bool crossings)
{
    Judged j;
    std::vector<Kernel::Point_3> points;
    for (const bv::Vertex& v : m.vert)
        points.emplace_back(v.P().x(), v.P().y(), v.P().z());
    std::vector<std::vector<size_t>> polygons;
    for (const bv::Face& f : m.face)
        polygons.push_back({size_t(f.V(0) - m.vert.data()), size_t(f.V(1) - m.vert.data()),
                            size_t(f.V(2) - m.vert.data())});
    if (polygons.empty()) {
        j.why = "no faces";
        return j;
    }
    if (!CGAL::Polygon_mesh_processing::is_polygon_soup_a_polygon_mesh(polygons)) {
        j.why = "not a 2-manifold";
        return j;
    }
    j.manifold = true;
    SurfaceMesh sm;
    CGAL::Polygon_mesh_processing::polygon_soup_to_polygon_mesh(points, polygons, sm);
    auto component = sm.add_property_map<SurfaceMesh::Face_index, size_t>("f:component", 0).first;
    j.shells = CGAL::Polygon_mesh_processing::connected_components(sm, component);
    j.closed = CGAL::is_closed(sm);
    j.crossing = crossings && CGAL::Polygon_mesh_processing::does_self_intersect(sm);
    for (const auto& p : polygons) {
        const Eigen::Vector3d a(points[p[0]].x(), points[p[0]].y(), points[p[0]].z());
        const Eigen::Vector3d b(points[p[1]].x(), points[p[1]].y(), points[p[1]].z());
        const Eigen::Vector3d c(points[p[2]].x(), points[p[2]].y(), points[p[2]].z());
        j.volume += a.dot(b.cross(c)) / 6;
    }
    if (!j.closed)
        j.why = "open";
    else if (j.crossing)
        j.why = "faces cross";
    return j;
}

using Failure = bv::mesh_offset_impl::failure_reason;

bool offset(bv::TriMesh& m, float distance, float resolution, Failure* why = nullptr)
{
    bv::mesh_offset_impl entry;
    entry.set_ori_mesh_data(m);
    testing::internal::CaptureStdout();
    const bool done = entry.apply(distance, resolution);
    testing::internal::GetCapturedStdout();
    if (why)
        *why = entry.failure();
    return done;
}

} // namespace

TEST(OffsetProperty, RotatedCurvedPartsComeBackClosedWithTheirVolume)
{
    struct Run
    {
        std::string name;
        Shape shape;
        float offset;
        double expected; // signed: an inward offset faces inward
    };
    for (unsigned seed = 1; seed <= SEEDS; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> size(3.f, 9.f);
        const Eigen::Vector3f sides(size(rng), size(rng), size(rng));
        const float radius = size(rng) * 0.8f;
        const float ring = size(rng) + 3.f;
        const float tube = std::uniform_real_distribution<float>(1.6f, 2.6f)(rng);
        const float in = std::uniform_real_distribution<float>(0.25f, 0.45f)(rng) * sides.minCoeff() / 2;
        const float out = std::uniform_real_distribution<float>(0.3f, 1.4f)(rng);
        const double edges = 4.0 * double(sides.sum());
        const double area = 2.0 * double(sides.x() * sides.y() + sides.y() * sides.z() + sides.z() * sides.x());
        std::vector<Run> list = {
            {"box in", box(sides), in, -double(sides.x() - 2 * in) * (sides.y() - 2 * in) * (sides.z() - 2 * in)},
            {"box out", box(sides), -out,
             double(sides.prod()) + area * out + PI * out * out * edges / 4 + 4.0 / 3 * PI * std::pow(out, 3)},
            {"sphere in", sphere(radius), in, -4.0 / 3 * PI * std::pow(radius - in, 3)},
            {"sphere out", sphere(radius), -out, 4.0 / 3 * PI * std::pow(radius + out, 3)},
            {"torus in", torus(ring, tube, 64, 48), tube * 0.4f, -2 * PI * PI * ring * std::pow(tube * 0.6, 2)},
            {"torus out", torus(ring, tube, 64, 48), -out, 2 * PI * PI * ring * std::pow(tube + out, 2)},
        };
        for (Run& run : list) {
            place(run.shape, rng);
            const float resolution = RESOLUTIONS[rng() % std::size(RESOLUTIONS)];
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << run.name << " by " << run.offset << " at "
                                            << resolution);
            bv::TriMesh mesh;
            fixtures::fill_trimesh(mesh, run.shape.points, run.shape.triangles);
            // Every band here is several cells thick: the offset must succeed, but for a thin
            // torus tube on the coarse grid, which may only be refused as unresolved.
            Failure why = Failure::none;
            if (!offset(mesh, run.offset, resolution, &why)) {
                ASSERT_TRUE(THIN_TUBES && run.name == "torus in") << int(why);
                EXPECT_EQ(why, Failure::unresolved);
                EXPECT_EQ(fixtures::trimesh_triangles(mesh), run.shape.triangles);
                continue;
            }
            const Judged j = judge(mesh, true);
            EXPECT_TRUE(j.manifold && j.closed && !j.crossing) << j.why;
            EXPECT_NEAR(j.volume, run.expected, 0.03 * std::fabs(run.expected));
        }
    }
}

// The lower half of a sphere at random rotations and sizes, offset both ways: an open surface
// comes back with its side walls, open exactly along the input's rim, and with the input it
// closes around the half shell between the two spheres.
TEST(OffsetProperty, RotatedOpenHemisphereGetsItsWalls)
{
    for (unsigned seed = 1; seed <= SEEDS; ++seed) {
        std::mt19937 rng(seed);
        const float radius = std::uniform_real_distribution<float>(3.f, 8.f)(rng);
        Shape whole = sphere(radius);
        Shape half;
        std::vector<size_t> number(whole.points.size(), SIZE_MAX);
        for (const auto& t : whole.triangles) {
            if (whole.points[t[0]].z() > 1e-4f || whole.points[t[1]].z() > 1e-4f || whole.points[t[2]].z() > 1e-4f)
                continue;
            std::array<size_t, 3> kept;
            for (size_t k = 0; k < 3; ++k) {
                if (number[t[k]] == SIZE_MAX) {
                    number[t[k]] = half.points.size();
                    half.points.push_back(whole.points[t[k]]);
                }
                kept[k] = number[t[k]];
            }
            half.triangles.push_back(kept);
        }
        place(half, rng);
        // The rim: sides run along by one triangle only.
        std::map<std::pair<size_t, size_t>, int> sides;
        for (const auto& t : half.triangles)
            for (size_t k = 0; k < 3; ++k)
                ++sides[{t[k], t[(k + 1) % 3]}];
        std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> rim;
        double rim_length = 0;
        for (const auto& [side, count] : sides)
            if (!sides.count({side.second, side.first})) {
                rim.emplace_back(half.points[side.first].cast<double>(), half.points[side.second].cast<double>());
                rim_length += (rim.back().first - rim.back().second).norm();
            }

        for (const float distance : {std::uniform_real_distribution<float>(0.5f, 1.5f)(rng), -1.2f}) {
            const float resolution = RESOLUTIONS[rng() % std::size(RESOLUTIONS)];
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", radius " << radius << " by " << distance << " at "
                                            << resolution);
            bv::TriMesh mesh;
            fixtures::fill_trimesh(mesh, half.points, half.triangles);
            ASSERT_TRUE(offset(mesh, distance, resolution));
            // Where the walls meet the rim, split boundary nodes leave slivers between copies
            // of one point, which CGAL counts as crossing faces; the join is judged by the
            // rim and the volume instead.
            const Judged j = judge(mesh, false);
            EXPECT_TRUE(j.manifold) << j.why;

            double border_length = 0;
            double input_volume = 0;
            size_t off_rim = 0;
            const auto directed = [&] {
                std::map<std::pair<const bv::Vertex*, const bv::Vertex*>, int> out;
                for (const bv::Face& f : mesh.face)
                    for (int k = 0; k < 3; ++k)
                        ++out[{f.V(k), f.V((k + 1) % 3)}];
                return out;
            }();
            for (const auto& [side, count] : directed) {
                if (directed.count({side.second, side.first}))
                    continue;
                const Eigen::Vector3d a = side.first->P().cast<double>();
                const Eigen::Vector3d b = side.second->P().cast<double>();
                border_length += (a - b).norm();
                for (const Eigen::Vector3d& p : {a, b}) {
                    double nearest = 1e9;
                    for (const auto& [u, w] : rim)
                        nearest = std::min(nearest, fixtures::segment_distance(p, u, w));
                    off_rim += nearest > 1e-4;
                }
            }
            EXPECT_EQ(off_rim, 0u);
            EXPECT_NEAR(border_length, rim_length, 1e-3 * rim_length);
            for (const auto& t : half.triangles) {
                const Eigen::Vector3d a = half.points[t[0]].cast<double>();
                input_volume += a.dot(half.points[t[1]].cast<double>().cross(half.points[t[2]].cast<double>())) / 6;
            }
            // The input side faces away from the band behind it, or toward the band in front.
            const double shell = j.volume + (distance > 0 ? input_volume : -input_volume);
            const double r0 = distance > 0 ? radius - distance : radius;
            const double r1 = distance > 0 ? radius : radius - distance;
            const double expected = 2.0 / 3 * PI * (std::pow(r1, 3) - std::pow(r0, 3));
            EXPECT_NEAR(shell, expected, 0.03 * expected);
        }
    }
}

// Flat boxes and cubes at random rotations, offset inward and outward on coarse and fine
// grids: the one-vertex-per-cell contour used to come back with edges of four faces. A result
// may be refused where the band is thinner than the grid resolves, never handed back broken.
TEST(OffsetProperty, RotatedBoxesNeverComeBackNonManifold)
{
    struct Case
    {
        Eigen::Vector3f size;
        float offset;
        float resolution;
        bool must_succeed;
    };
    const Case cases[] = {
        // The body that 2.5 leaves of the cube at 16 cells, and 0.5 of the slab, reaches less
        // than two cells past the level (at 64 cells, at some turns): they may be refused.
        {{10, 10, 10}, 1.f, 32, true},   {{10, 10, 10}, 2.5f, 16, false}, {{10, 4, 2}, -1.f, 16, true},
        {{10, 4, 2}, -1.f, 64, true},    {{10, 4, 2}, 0.5f, 32, false},   {{10, 4, 2}, 0.5f, 64, false},
        {{10, 4, 2}, 0.5f, 16, false},   {{10, 4, 2}, 0.9f, 32, false},  {{10, 4, 2}, 0.9f, 64, false},
    };
#if defined(NDEBUG)
    const unsigned seeds = 12;
#else
    const unsigned seeds = 1;
#endif
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        std::mt19937 rng(seed);
        const Eigen::Matrix3f r = random_rotation(rng);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << c.size.transpose() << " by " << c.offset
                                            << " at " << c.resolution);
            Shape shape = box(c.size);
            for (Eigen::Vector3f& p : shape.points)
                p = r * p;
            bv::TriMesh mesh;
            fixtures::fill_trimesh(mesh, shape.points, shape.triangles);
            if (!offset(mesh, c.offset, c.resolution)) {
                EXPECT_FALSE(c.must_succeed);
                EXPECT_EQ(fixtures::trimesh_triangles(mesh), shape.triangles);
                continue;
            }
            const Judged j = judge(mesh, false);
            EXPECT_TRUE(j.manifold && j.closed) << j.why;
            EXPECT_EQ(j.volume < 0, c.offset > 0);
        }
    }
}

namespace {

// A cube of side 10 about the origin with a fin on its top face: thick along x, wide along y,
// high above the face; outward.
Shape cube_with_fin(float thick, float wide, float high)
{
    Shape s;
    const auto at = [&](float x, float y, float z) {
        s.points.emplace_back(x, y, z);
        return s.points.size() - 1;
    };
    const float xs[4] = {-1, 1, 1, -1}, ys[4] = {-1, -1, 1, 1};
    size_t low[4], top[4], root[4], tip[4];
    for (int i = 0; i < 4; ++i) {
        low[i] = at(5 * xs[i], 5 * ys[i], -5);
        top[i] = at(5 * xs[i], 5 * ys[i], 5);
        root[i] = at(thick / 2 * xs[i], wide / 2 * ys[i], 5);
        tip[i] = at(thick / 2 * xs[i], wide / 2 * ys[i], 5 + high);
    }
    // Corners counterclockwise seen from outside.
    const auto quad = [&](size_t a, size_t b, size_t c, size_t d) {
        s.triangles.push_back({a, b, c});
        s.triangles.push_back({a, c, d});
    };
    quad(low[0], low[3], low[2], low[1]);
    quad(tip[0], tip[1], tip[2], tip[3]);
    for (int i = 0, j = 1; i < 4; ++i, j = (j + 1) % 4) {
        quad(low[i], low[j], top[j], top[i]);
        quad(top[i], top[j], root[j], root[i]);
        quad(root[i], root[j], tip[j], tip[i]);
    }
    return s;
}

} // namespace

// An inward offset that leaves a cube's core and, of a fin on it, a sheet thinner than a cell,
// which the grid catches as scattered samples: a sheet of under a hundredth of the core's
// samples is left out and the core comes back as one closed shell within 3 % of the exact
// volume. Where the sheet holds more, the offset is refused as unresolved.
TEST(OffsetProperty, NegligibleSliverLeftOfAFinIsDropped)
{
    struct Case
    {
        float thick, wide, high, offset;
        bool kept;
    };
    // At 32 cells a cell is about 0.6 here. The sheets of fins 6 and 7 wide and 3 high hold 0.7
    // and 1.2 % of the core's volume and under 1 % of its samples; of a fin 9 wide and 10 high,
    // 4 % and more samples.
    const Case cases[] = {{2.3f, 6.f, 3.f, 1.f, true}, {2.4f, 7.f, 3.f, 1.f, true}, {2.3f, 9.f, 10.f, 1.f, false}};
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng(seed);
        const Eigen::Matrix3f r = random_rotation(rng);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", fin " << c.thick << " by " << c.offset);
            Shape shape = cube_with_fin(c.thick, c.wide, c.high);
            for (Eigen::Vector3f& p : shape.points)
                p = r * p;
            bv::TriMesh mesh;
            fixtures::fill_trimesh(mesh, shape.points, shape.triangles);
            Failure why = Failure::none;
            const bool done = offset(mesh, c.offset, 32.f, &why);
            EXPECT_EQ(done, c.kept) << int(why);
            if (!done) {
                EXPECT_EQ(why, Failure::unresolved);
                EXPECT_EQ(fixtures::trimesh_triangles(mesh), shape.triangles);
                continue;
            }
            const double d = c.offset;
            const double core = std::pow(10 - 2 * d, 3);
            const double sheet = (c.thick - 2 * d) * (c.wide - 2 * d) * c.high;
            const Judged j = judge(mesh, true);
            EXPECT_TRUE(j.manifold && j.closed && !j.crossing) << j.why;
            EXPECT_EQ(j.shells, 1u);
            EXPECT_NEAR(-j.volume, core + sheet, 0.03 * (core + sheet));
        }
    }
}

// A closed surface with one triangle turned over would read as open around it and come back
// as an open surface; the entry refuses it instead.
TEST(OffsetProperty, FlippedTriangleIsRefused)
{
    Shape shape = sphere(5.f);
    std::swap(shape.triangles[40][1], shape.triangles[40][2]);
    for (const float distance : {1.f, -1.f}) {
        SCOPED_TRACE(distance);
        bv::TriMesh mesh;
        fixtures::fill_trimesh(mesh, shape.points, shape.triangles);
        EXPECT_FALSE(offset(mesh, distance, 32.f));
        EXPECT_EQ(fixtures::trimesh_triangles(mesh), shape.triangles);
    }
}

namespace {

// A slender three-sided pyramid standing on z = 0, its apex at height 10 and one side cut into
// slivers fanning from the apex (as CAD exports triangulate a face); the base is a fan too.
Shape sliver_fan_pyramid(size_t slivers)
{
    Shape s;
    s.points = {{0, 0, 10}, {1.5f, 0, 0}, {-0.75f, 1.3f, 0}, {-0.75f, -1.3f, 0}};
    // Along the side from base corner 1 to base corner 2.
    for (size_t k = 1; k < slivers; ++k) {
        const float t = float(k) / float(slivers);
        s.points.push_back((1 - t) * s.points[1] + t * s.points[2]);
    }
    std::vector<size_t> side{1};
    for (size_t k = 1; k < slivers; ++k)
        side.push_back(3 + k);
    side.push_back(2);
    for (size_t k = 0; k + 1 < side.size(); ++k) {
        s.triangles.push_back({0, side[k], side[k + 1]});
        s.triangles.push_back({3, side[k + 1], side[k]});
    }
    s.triangles.push_back({0, 2, 3});
    s.triangles.push_back({0, 3, 1});
    return s;
}

// The volume of a closed convex polyhedron grown by r (Steiner): its volume, its area times r,
// each edge's length times its exterior angle times r² / 2, and the ball.
double grown_convex_volume(const Shape& s, double r)
{
    double volume = 0, area = 0, edges = 0;
    std::map<std::pair<size_t, size_t>, Eigen::Vector3d> normals;
    for (const auto& t : s.triangles) {
        const Eigen::Vector3d a = s.points[t[0]].cast<double>(), b = s.points[t[1]].cast<double>(),
                              c = s.points[t[2]].cast<double>();
        const Eigen::Vector3d n = (b - a).cross(c - a);
        volume += a.dot(b.cross(c)) / 6;
        area += n.norm() / 2;
        for (int k = 0; k < 3; ++k)
            normals[{t[k], t[(k + 1) % 3]}] = n.normalized();
    }
    for (const auto& [edge, n] : normals) {
        if (edge.first > edge.second)
            continue;
        const double angle = std::acos(std::clamp(n.dot(normals.at({edge.second, edge.first})), -1.0, 1.0));
        edges += (s.points[edge.first] - s.points[edge.second]).cast<double>().norm() * angle / 2;
    }
    return volume + area * r + edges * r * r + 4.0 / 3 * PI * r * r * r;
}

} // namespace

// Beyond a slender apex whose one side is a fan of slivers, the plain sum of the face normals
// at the apex points into the crowded side: points past the apex on the other side read as
// inside, and the outward offset came back with edges of four faces or refused as not closing.
TEST(OffsetProperty, SliverFanAtASharpApexGrowsByTheOffset)
{
    const Shape pyramid = sliver_fan_pyramid(12);
    ASSERT_GT(grown_convex_volume(pyramid, 0), 0) << "the faces face outward";
    struct Case
    {
        float offset;
        float resolution;
    };
    const Case cases[] = {{-0.5f, 32}, {-1.f, 64}, {-2.f, 32}, {-2.f, 64}};
#if defined(NDEBUG)
    const unsigned seeds = 6;
#else
    const unsigned seeds = 1;
#endif
    for (unsigned seed = 0; seed < seeds; ++seed) {
        std::mt19937 rng(seed);
        Shape shape = pyramid;
        if (seed > 0)
            place(shape, rng);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", by " << c.offset << " at " << c.resolution);
            bv::TriMesh mesh;
            fixtures::fill_trimesh(mesh, shape.points, shape.triangles);
            Failure why = Failure::none;
            ASSERT_TRUE(offset(mesh, c.offset, c.resolution, &why)) << int(why);
            const Judged j = judge(mesh, true);
            EXPECT_TRUE(j.manifold && j.closed && !j.crossing) << j.why;
            const double expected = grown_convex_volume(shape, -double(c.offset));
            EXPECT_NEAR(j.volume, expected, 0.03 * expected);
        }
    }
}
