#include "../bv_core/TriMeshFixtures.h"
#include "PmpFixtures.h"

#include <gtest/gtest.h>

namespace {

using Vec = Eigen::Vector3f;

const Vec kB(0.f, 0.f, 0.f);
const Vec kA(1.f, 0.f, 0.f);
const Vec kT(0.5f, 1.f, 0.f);
const Vec kL(0.5f, -0.3f, -1.f);

// The tetrahedron B, A, T, L with its face B-T-A split at P near the edge A-B: the thin face
// (P, A, B) sits on the crease A-B, its apex P projecting onto A-B at the given fraction from A.
bv::TriMesh split_tetrahedron(float fraction, float height)
{
    const Vec p = kA + fraction * (kB - kA) + Vec(0.f, height, 0.f);
    bv::TriMesh m;
    fixtures::fill_trimesh(m, {kB, kA, kT, kL, p}, {{4, 1, 0}, {0, 2, 4}, {2, 1, 4}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}});
    return m;
}

bv::xMesh as_xmesh(const bv::TriMesh& m)
{
    bv::xMesh x;
    EXPECT_TRUE(bv::read_xmesh_from_vcgmesh(x, m));
    return x;
}

std::vector<Vec> points_of(const bv::TriMesh& m)
{
    std::vector<Vec> pts;
    for (const bv::Vertex& v : m.vert)
        pts.push_back(v.P());
    return pts;
}

bool has_edge(const bv::TriMesh& m, const Vec& a, const Vec& b)
{
    for (const bv::Face& f : m.face)
        for (int k = 0; k < 3; ++k) {
            const Vec& u = f.P(k);
            const Vec& w = f.P((k + 1) % 3);
            if ((u == a && w == b) || (u == b && w == a))
                return true;
        }
    return false;
}

bool has_point(const bv::TriMesh& m, const Vec& p)
{
    for (const bv::Vertex& v : m.vert)
        if ((v.P() - p).norm() < 1e-6f)
            return true;
    return false;
}

// The facade's thresholds: 0.02 long, 5 degrees.
void run_filter(bv::filter_sharp_triangles_v2& filter, bv::TriMesh& m)
{
    filter.set_mesh_data(m);
    filter.set_filter_params(0.02, 5.0);
    EXPECT_TRUE(filter.apply_resolve_sharp_triangles());
}

struct OnePass : bv::filter_sharp_triangles_v2
{
    std::vector<int> caps()
    {
        std::vector<int> sharp;
        detect_sharp_triangles(sharp);
        pass_caps();
        rebuild();
        return sharp;
    }
};

TEST(FilterSharpTriangles, WithoutThresholdsNothingChanges)
{
    bv::TriMesh m = split_tetrahedron(0.25f, 0.01f);
    const std::vector<Vec> before = points_of(m);
    const auto tris = fixtures::trimesh_triangles(m);
    bv::filter_sharp_triangles_v2 filter;
    filter.set_mesh_data(m);
    std::vector<int> sharp{7};
    filter.detect_sharp_triangles(sharp);
    EXPECT_TRUE(sharp.empty());
    EXPECT_TRUE(filter.apply_resolve_sharp_triangles());
    EXPECT_EQ(points_of(m), before);
    EXPECT_EQ(fixtures::trimesh_triangles(m), tris);
}

TEST(FilterSharpTriangles, ThinTriangleOnAFlatRegionIsNotSharp)
{
    bv::TriMesh m;
    fixtures::fill_trimesh(m, {kB, kA, {1.f, 1.f, 0.f}, {0.f, 1.f, 0.f}, {0.75f, 0.01f, 0.f}},
                           {{4, 1, 0}, {0, 3, 4}, {3, 2, 4}, {2, 1, 4}});
    bv::filter_sharp_triangles_v2 filter;
    filter.set_mesh_data(m);
    filter.set_filter_params(0.02, 5.0);
    std::vector<int> sharp;
    filter.detect_sharp_triangles(sharp);
    EXPECT_TRUE(sharp.empty());

    bv::TriMesh crease = split_tetrahedron(0.25f, 0.01f);
    filter.set_mesh_data(crease);
    filter.detect_sharp_triangles(sharp);
    EXPECT_EQ(sharp, std::vector<int>{0});
}

// The foot at a quarter of the edge (s = 0.0625): the apex moves halfway to the edge and the
// crease edge flips to the apex; as many faces as before.
TEST(FilterSharpTriangles, CapIsFlipped)
{
    bv::TriMesh m = split_tetrahedron(0.25f, 0.01f);
    bv::filter_sharp_triangles_v2 filter;
    run_filter(filter, m);
    EXPECT_EQ(m.fn, 6);
    EXPECT_EQ(m.vn, 5);
    const Vec moved(0.75f, 0.005f, 0.f);
    EXPECT_TRUE(has_point(m, moved));
    EXPECT_FALSE(has_edge(m, kA, kB));
    EXPECT_TRUE(fixtures::is_closed(as_xmesh(m)));
    std::vector<int> sharp;
    filter.detect_sharp_triangles(sharp);
    EXPECT_TRUE(sharp.empty());
}

// The foot at 5 % of the edge: the short edge collapses and the tetrahedron is left.
TEST(FilterSharpTriangles, NeedleIsCollapsed)
{
    bv::TriMesh m = split_tetrahedron(0.05f, 0.005f);
    bv::filter_sharp_triangles_v2 filter;
    run_filter(filter, m);
    EXPECT_EQ(m.fn, 4);
    EXPECT_EQ(m.vn, 4);
    EXPECT_TRUE(has_point(m, Vec(0.975f, 0.0025f, 0.f)));
    EXPECT_TRUE(fixtures::is_closed(as_xmesh(m)));
}

// Caps on both sides of the crease: the first flips with its neighbour, which is then skipped
// for the rest of the pass.
TEST(FilterSharpTriangles, OfTwoSharpNeighboursOnlyTheFirstIsResolvedPerPass)
{
    const Vec p = kA + 0.25f * (kB - kA) + Vec(0.f, 0.01f, 0.f);
    const Vec q = kA + 0.6f * (kB - kA) + 0.01f * (kL - Vec(0.5f, 0.f, 0.f)).normalized();
    bv::TriMesh m;
    fixtures::fill_trimesh(m, {kB, kA, kT, kL, p, q},
                           {{4, 1, 0}, {0, 2, 4}, {2, 1, 4}, {5, 0, 1}, {1, 3, 5}, {3, 0, 5}, {1, 2, 3}, {2, 0, 3}});
    ASSERT_TRUE(fixtures::is_closed(as_xmesh(m)));
    OnePass filter;
    filter.set_mesh_data(m);
    filter.set_filter_params(0.02, 5.0);
    EXPECT_EQ(filter.caps(), (std::vector<int>{0, 3}));
    EXPECT_EQ(m.fn, 8);
    EXPECT_TRUE(has_point(m, q));
    EXPECT_FALSE(has_point(m, p));
    EXPECT_FALSE(has_edge(m, kA, kB));
    EXPECT_TRUE(fixtures::is_closed(as_xmesh(m)));
}

} // namespace
