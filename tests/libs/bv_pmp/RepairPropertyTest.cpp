// Random assemblies repaired with the program's own repair settings, judged against volumes
// counted independently of the repair.
#include "RepairFixtures.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <random>
#include <set>
#include <string>

namespace {

using fixtures::box;

// Sanitizer builds run a few seeds; optimised builds run many.
#if defined(NDEBUG)
const unsigned box_seeds = 300;
const unsigned round_seeds = 40;
const int volume_samples = 200000;
#else
const unsigned box_seeds = 24;
const unsigned round_seeds = 3;
const int volume_samples = 40000;
#endif

// The program's settings: every switch on; small parts 10, holes 16, non-manifold offset 0.002,
// cell 0.005.
bool repaired(bv::xMesh& m)
{
    bv::xmesh_fix fix;
    fix.set_ori_xmesh(m);
    return fix.auto_fix(true, 10, true, 16, true, 0.002f, true, true, 0.005f);
}

// The soup the program builds from a file: every triangle on its own corners, welded by the
// library's own soup welding.
bv::xMesh welded_soup(const bv::xMesh& parts)
{
    std::vector<float> xyz;
    for (size_t f = 0; f < parts.num_f(); ++f)
        for (size_t k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                xyz.push_back(parts.point(parts.fv(f, k))[a]);
    bv::xMesh m;
    bv::common::remove_duplicated_v(xyz.data(), unsigned(xyz.size()), m);
    return m;
}

struct Lattice_box
{
    Eigen::Vector3i lo;
    Eigen::Vector3i hi;
};

// Boxes on an 8-cell lattice: they overlap, touch along faces, edges and corners, and some
// repeat. The union's volume is counted cell by cell.
struct Assembly
{
    std::vector<Lattice_box> boxes;
    std::vector<bool> inverted;
    bv::xMesh mesh;
    long union_cells = 0;
};

Assembly random_assembly(unsigned seed)
{
    std::mt19937 rng(seed);
    const int grid = 8;
    Assembly a;
    const int count = std::uniform_int_distribution<int>(2, 7)(rng);
    std::vector<bv::xMesh> parts;
    for (int i = 0; i < count; ++i) {
        Lattice_box b;
        if (i > 0 && rng() % 6 == 0) {
            b = a.boxes[rng() % a.boxes.size()];
        } else {
            for (int k = 0; k < 3; ++k) {
                b.lo[k] = std::uniform_int_distribution<int>(0, grid - 2)(rng);
                b.hi[k] = std::uniform_int_distribution<int>(b.lo[k] + 1, std::min(grid, b.lo[k] + 4))(rng);
            }
        }
        const bool inverted = rng() % 5 == 0;
        a.boxes.push_back(b);
        a.inverted.push_back(inverted);
        const bv::xMesh solid = box(b.lo.cast<float>(), b.hi.cast<float>());
        parts.push_back(inverted ? fixtures::inside_out(solid) : solid);
    }
    bv::xMesh all = fixtures::combined(parts);
    // A few degenerate triangles: a sliver along a box edge and one with two equal corners.
    if (rng() % 2 == 0) {
        const Lattice_box& b = a.boxes[0];
        const Eigen::Vector3f p = b.lo.cast<float>();
        const Eigen::Vector3f q(float(b.hi.x()), p.y(), p.z());
        all.add_data({p, (p + q) / 2.f, q}, {bv::xMesh::Face(all.num_v(), all.num_v() + 1, all.num_v() + 2)});
        all.add_data({p, q, q}, {bv::xMesh::Face(all.num_v(), all.num_v() + 1, all.num_v() + 2)});
    }
    a.mesh = welded_soup(all);
    for (int x = 0; x < grid; ++x)
        for (int y = 0; y < grid; ++y)
            for (int z = 0; z < grid; ++z) {
                const Eigen::Vector3i c(x, y, z);
                for (const Lattice_box& b : a.boxes)
                    if ((b.lo.array() <= c.array()).all() && (c.array() < b.hi.array()).all()) {
                        ++a.union_cells;
                        break;
                    }
            }
    return a;
}

TEST(RepairProperty, LatticeAssembliesComeOutClosedAndKeepTheirUnion)
{
    for (unsigned seed = 1; seed <= box_seeds; ++seed) {
        const Assembly a = random_assembly(seed);
        bv::xMesh m = a.mesh;
        const bool outward = std::find(a.inverted.begin(), a.inverted.end(), true) == a.inverted.end();
        // A box and an inside-out copy of it cancel to nothing: that repair may fail, and then
        // gives the mesh back as it was.
        if (!repaired(m)) {
            EXPECT_FALSE(outward) << "seed " << seed;
            EXPECT_EQ(m.faces, a.mesh.faces) << "seed " << seed;
            continue;
        }
        EXPECT_TRUE(fixtures::is_closed(m)) << "seed " << seed;
        EXPECT_TRUE(fixtures::is_clean_solid(m)) << "seed " << seed;
        if (outward) {
            EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), double(a.union_cells)), 0.01)
                << "seed " << seed;
        }
    }
}

// A convex solid as the planes of its faces, for an independent inside test.
struct Convex
{
    bv::xMesh mesh;
    Eigen::AlignedBox3d box;
    std::vector<Eigen::Vector4d> planes;

    explicit Convex(bv::xMesh m) : mesh(std::move(m))
    {
        for (const Eigen::Vector3f& p : mesh.points)
            box.extend(p.cast<double>());
        for (size_t f = 0; f < mesh.num_f(); ++f) {
            const Eigen::Vector3d a = mesh.point(mesh.fv(f, 0)).cast<double>();
            const Eigen::Vector3d n = bv::compute_f_normal(mesh, f).cast<double>().normalized();
            planes.emplace_back(n.x(), n.y(), n.z(), -n.dot(a));
        }
    }
    bool contains(const Eigen::Vector3d& p) const
    {
        if (!box.contains(p))
            return false;
        for (const Eigen::Vector4d& h : planes)
            if (h.head<3>().dot(p) + h[3] > 0.0)
                return false;
        return true;
    }
};

bv::xMesh cylinder(float radius, float height, size_t sides)
{
    std::vector<Eigen::Vector3f> pts;
    for (float z : {-height / 2, height / 2})
        for (size_t s = 0; s < sides; ++s) {
            const float phi = 2.f * 3.14159265f * float(s) / float(sides);
            pts.emplace_back(radius * std::cos(phi), radius * std::sin(phi), z);
        }
    pts.emplace_back(0.f, 0.f, -height / 2);
    pts.emplace_back(0.f, 0.f, height / 2);
    const size_t bottom = 2 * sides;
    const size_t top = bottom + 1;
    std::vector<std::array<size_t, 3>> tris;
    for (size_t s = 0; s < sides; ++s) {
        const size_t t = (s + 1) % sides;
        tris.push_back({s, t, sides + t});
        tris.push_back({s, sides + t, sides + s});
        tris.push_back({bottom, t, s});
        tris.push_back({top, sides + s, sides + t});
    }
    return fixtures::make_mesh(pts, tris);
}

// Spheres and cylinders placed at random, welded into one soup, with the Monte Carlo volume of
// their union and its standard error.
struct Round_assembly
{
    bv::xMesh mesh;
    double volume = 0.0;
    double error = 0.0;
};

Round_assembly random_rounds(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    std::vector<Convex> solids;
    const int count = 2 + int(rng() % 3);
    for (int i = 0; i < count; ++i) {
        bv::xMesh m = i % 2 == 0 ? fixtures::sphere(0.6f + 0.5f * unit(rng), 8, 12)
                                 : cylinder(0.3f + 0.4f * unit(rng), 1.f + 1.5f * unit(rng), 14);
        const Eigen::Vector3f axis = Eigen::Vector3f(unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f).normalized();
        const Eigen::Affine3f place = Eigen::Translation3f(1.2f * unit(rng), 1.2f * unit(rng), 1.2f * unit(rng)) *
                                      Eigen::AngleAxisf(3.f * unit(rng), axis);
        for (Eigen::Vector3f& p : m.points)
            p = place * p;
        solids.emplace_back(m);
    }
    std::vector<bv::xMesh> meshes;
    Eigen::AlignedBox3d bounds;
    for (const Convex& c : solids) {
        meshes.push_back(c.mesh);
        for (const Eigen::Vector3f& p : c.mesh.points)
            bounds.extend(p.cast<double>());
    }
    std::mt19937_64 sampler(seed);
    std::uniform_real_distribution<double> t(0.0, 1.0);
    const int samples = volume_samples;
    int hits = 0;
    for (int i = 0; i < samples; ++i) {
        const Eigen::Vector3d p =
            bounds.min() + (bounds.max() - bounds.min()).cwiseProduct(Eigen::Vector3d(t(sampler), t(sampler), t(sampler)));
        for (const Convex& c : solids)
            if (c.contains(p)) {
                ++hits;
                break;
            }
    }
    const double share = double(hits) / samples;
    Round_assembly a;
    a.mesh = welded_soup(fixtures::combined(meshes));
    a.volume = bounds.volume() * share;
    a.error = bounds.volume() * std::sqrt(share * (1.0 - share) / samples);
    return a;
}

TEST(RepairProperty, SpheresAndCylindersKeepTheirUnion)
{
    for (unsigned seed = 1; seed <= round_seeds; ++seed) {
        const Round_assembly a = random_rounds(seed);
        bv::xMesh m = a.mesh;
        ASSERT_TRUE(repaired(m)) << "seed " << seed;
        EXPECT_TRUE(fixtures::is_closed(m)) << "seed " << seed;
        EXPECT_TRUE(fixtures::is_clean_solid(m)) << "seed " << seed;
        EXPECT_NEAR(fixtures::signed_volume(m), a.volume, 4.0 * a.error) << "seed " << seed;
    }
}

} // namespace
