/*
 * Feeds triangle soups, which are point lists with index triples, to the self-intersection repair
 * and checks what comes back. Most inputs are fixture meshes turned into soups; the repaired soup
 * is rebuilt as a mesh wherever solidity and volume are to be measured. Tests that look at the
 * console report or the debug file drive the repair object themselves, in the order input, verbose
 * flag, apply, result. Two further tests call the table helpers directly, without running the
 * repair.
 */
#include "RepairFixtures.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using Soup = std::pair<std::vector<bv::Point_3>, std::vector<std::array<size_t, 3>>>;

Soup soup_of(const bv::xMesh& m)
{
    Soup s;
    bv::save_xmesh_to_triangle_soup(m, s.first, s.second);
    return s;
}

bv::xMesh mesh_of(const Soup& s)
{
    bv::xMesh m;
    bv::read_xmesh_from_triangle_soup(m, s.first, s.second);
    return m;
}

// The check on apply is non-fatal, so a failed repair is reported and the caller still gets
// whatever soup came out. Inputs with nothing to keep must report success here too.
Soup resolved(const Soup& in)
{
    bv::resolve_self_intersections r;
    r.set_points_and_tris(in.first, in.second);
    EXPECT_TRUE(r.apply());
    Soup out;
    r.get_cleaned_points_and_tris(out.first, out.second);
    return out;
}

// Opens the protected table helpers.
struct Probe : bv::resolve_self_intersections
{
    using bv::resolve_self_intersections::remove_bad_faces;
    using bv::resolve_self_intersections::the_edge;
};

// Built during static initialisation and shared by two tests, hence const.
const Soup overlapping_boxes = soup_of(fixtures::combined(
    {fixtures::box({0, 0, 0}, {1, 1, 1}), fixtures::box({0.5f, 0.25f, 0.4f}, {1.5f, 1.25f, 1.3f})}));

TEST(ResolveSelfIntersections, OverlappingBoxesBecomeTheirUnion)
{
    const bv::xMesh m = mesh_of(resolved(overlapping_boxes));
    EXPECT_TRUE(fixtures::is_clean_solid(m));
    // The second box holds 1 * 1 * 0.9 = 0.9 and the overlap 0.5 * 0.75 * 0.6 = 0.225, so the
    // union is 1 + 0.9 - 0.225 = 1.675.
    EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), 1.675), 1e-4);
}

TEST(ResolveSelfIntersections, CleanSoupKeepsItsTrianglesAndOrientation)
{
    const bv::xMesh sphere = fixtures::sphere(1.f, 6, 8);
    const Soup out = resolved(soup_of(sphere));
    // Equal counts mean that no triangle was split or lost and no point duplicated; the signed
    // volume below would change sign if the faces were turned over.
    EXPECT_EQ(out.second.size(), sphere.num_f());
    EXPECT_EQ(out.first.size(), sphere.num_v());
    const bv::xMesh m = mesh_of(out);
    EXPECT_TRUE(fixtures::is_clean_solid(m));
    EXPECT_NEAR(fixtures::signed_volume(m), fixtures::signed_volume(sphere), 1e-6);
}

TEST(ResolveSelfIntersections, SoupWithoutComponentGivesEmptyResult)
{
    EXPECT_TRUE(resolved(Soup()).second.empty());
    // Three triangles on one edge: every face touches the non-manifold edge.
    const Soup fan{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}},
                   {{{0, 1, 2}}, {{1, 0, 3}}, {{0, 1, 4}}}};
    const Soup out = resolved(fan);
    // The points must go along with their faces, so that none is left without a triangle.
    EXPECT_TRUE(out.first.empty());
    EXPECT_TRUE(out.second.empty());
}

TEST(ResolveSelfIntersections, ReportOfConsistentSoup)
{
    const Soup cube = soup_of(fixtures::cube());
    bv::resolve_self_intersections r;
    r.set_points_and_tris(cube.first, cube.second);
    r.set_verbose(true);
    testing::internal::CaptureStdout();
    r.apply();
    // Compared as a whole, so one extra line in the report of a sound cube fails the test.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "=================begin check ff/ef state: ===============\n"
              "=================end check ff/ef state=================\n"
              "original non-manifold face count: 0\n");
}

TEST(ResolveSelfIntersections, ReportCountsNonManifoldFaces)
{
    // Box with an inner sheet: every face on the four loop edges is non-manifold.
    const Soup s = soup_of(fixtures::box_with_inner_sheet());
    bv::resolve_self_intersections r;
    r.set_points_and_tris(s.first, s.second);
    r.set_verbose(true);
    testing::internal::CaptureStdout();
    r.apply();
    const std::string report = testing::internal::GetCapturedStdout();
    // Each of the four loop edges borders two wall triangles, which makes 8, and the sheet adds
    // its own 2.
    EXPECT_NE(report.find("original non-manifold face count: 10\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("bad "), std::string::npos) << report;
}

TEST(ResolveSelfIntersections, EdgeNumbers)
{
    Probe p;
    // Each row holds two corners and the expected edge number. Pairs in ascending order have a
    // number; a reversed pair, a repeated corner or a corner beyond 2 gives -1.
    const int cases[][3] = {{0, 1, 1}, {0, 2, 0}, {1, 2, 2}, {1, 0, -1}, {2, 2, -1}, {0, 3, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(p.the_edge(c[0], c[1]), c[2]) << c[0] << "," << c[1];
}

TEST(ResolveSelfIntersections, BadFacesTouchNonManifoldEdges)
{
    // Every face with a corner on the loop where the sheet meets the walls: all but top and bottom.
    const Soup s = soup_of(fixtures::box_with_inner_sheet());
    Probe p;
    const std::vector<int> bad = p.remove_bad_faces(s.first, s.second);
    // More than the 10 faces of the report, because one shared corner is enough here: 16 wall
    // triangles and 2 of the sheet. The other four, faces 0 to 3, are the top and bottom.
    EXPECT_EQ(bad.size(), 18u);
    for (int f : {0, 1, 2, 3})
        EXPECT_EQ(std::count(bad.begin(), bad.end(), f), 0) << f;
}

TEST(ResolveSelfIntersections, CleanedMeshAndDebugFile)
{
    const std::string path = testing::TempDir() + "resolve_debug.stl";
    // A file left by an earlier run could otherwise satisfy the read below.
    std::remove(path.c_str());
    bv::resolve_self_intersections r;
    r.set_points_and_tris(overlapping_boxes.first, overlapping_boxes.second);
    r.set_verbose(true);
    testing::internal::CaptureStdout();
    r.apply();
    const std::unique_ptr<bv::Surface_mesh> sm = r.get_cleaned_mesh(path);
    testing::internal::GetCapturedStdout();
    // Fatal, because the pointer is dereferenced from here on.
    ASSERT_TRUE(sm);
    EXPECT_TRUE(fixtures::surface_closed(*sm));
    EXPECT_FALSE(fixtures::self_intersects(*sm));
    bv::xMesh written;
    ASSERT_TRUE(bv::read_stl(written, path));
    EXPECT_EQ(written.num_f(), sm->number_of_faces());
    std::remove(path.c_str());
}

} // namespace
