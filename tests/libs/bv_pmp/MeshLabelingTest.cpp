#include "RepairFixtures.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Vector_3 = bv::mesh_labeling::Vector_3;
using VIndex = bv::Surface_mesh::Vertex_index;

bv::TriMesh box_part(float side)
{
    bv::TriMesh part;
    EXPECT_TRUE(bv::save_xmesh_to_vcgmesh(fixtures::box({0.f, 0.f, 0.f}, {side, side, side}), part));
    return part;
}

// The faces of the box's top side, z = its largest z.
std::vector<unsigned int> top_faces(const bv::TriMesh& part)
{
    float top = part.vert[0].P().z();
    for (const bv::Vertex& v : part.vert)
        top = std::max(top, v.P().z());
    std::vector<unsigned int> ids;
    for (size_t f = 0; f < part.face.size(); ++f) {
        bool on_top = true;
        for (int k = 0; k < 3; ++k)
            on_top = on_top && part.face[f].P(k).z() == top;
        if (on_top)
            ids.push_back(unsigned(f));
    }
    return ids;
}

bv::xMesh as_xmesh(const bv::TriMesh& part)
{
    bv::xMesh m;
    EXPECT_TRUE(bv::read_xmesh_from_vcgmesh(m, part));
    return m;
}

bool self_intersects(const bv::TriMesh& part)
{
    bv::Surface_mesh sm;
    EXPECT_TRUE(bv::data_convert::save_vcgmesh_to_cgalmesh(part, sm));
    return fixtures::self_intersects(sm);
}

// A flat label: vertex i at (xy[i], z); triangles counter-clockwise seen from +z.
bv::Surface_mesh flat_label(const std::vector<std::array<double, 2>>& xy, double z,
                            const std::vector<std::array<int, 3>>& tris)
{
    bv::Surface_mesh label;
    for (const auto& p : xy)
        label.add_vertex(bv::Point_3(p[0], p[1], z));
    for (const auto& t : tris)
        label.add_face(VIndex(t[0]), VIndex(t[1]), VIndex(t[2]));
    return label;
}

bv::Surface_mesh square_label(double x0, double y0, double size, double z)
{
    return flat_label({{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}}, z,
                      {{0, 1, 2}, {0, 2, 3}});
}

std::vector<bv::Point_3> points_of(const bv::Surface_mesh& sm)
{
    std::vector<bv::Point_3> pts;
    for (const VIndex v : sm.vertices())
        pts.push_back(sm.point(v));
    return pts;
}

const Vector_3 kDown(0.0, 0.0, -1.0);

// Raised by 1: a prism from 0.1 below the face to 1 above it; depth 0 counts as engraved, its
// bottom 0.1 above the face and its top on it.
TEST(MeshLabeling, OneTriangleBecomesAPrismOnTheFace)
{
    struct Case
    {
        float depth;
        double bottom;
        double top;
    };
    const Case cases[] = {{1.f, 19.9, 21.0}, {0.f, 20.1, 20.0}, {-2.f, 20.1, 18.0}};
    for (const Case& c : cases) {
        bv::TriMesh part = box_part(20.f);
        bv::Surface_mesh label = flat_label({{5, 5}, {10, 5}, {5, 10}}, 25.0, {{0, 1, 2}});
        bv::mesh_labeling labeller;
        labeller.set_ori_mesh(part);
        ASSERT_TRUE(labeller.cal_3d_font_mesh(label, kDown, c.depth, {})) << c.depth;
        ASSERT_EQ(label.number_of_vertices(), 6u);
        EXPECT_EQ(label.number_of_faces(), 8u);
        EXPECT_TRUE(CGAL::is_closed(label));
        for (size_t i = 0; i < 6; ++i) {
            const bv::Point_3& p = label.point(VIndex(bv::Surface_mesh::size_type(i)));
            EXPECT_NEAR(p.z(), i < 3 ? c.bottom : c.top, 1e-6) << c.depth << " vertex " << i;
        }
        // Outward either way: a solid of the triangle's area times its height.
        const double height = std::abs(c.top - c.bottom);
        EXPECT_NEAR(CGAL::Polygon_mesh_processing::volume(label), 12.5 * height, 1e-6) << c.depth;
    }
}

// Every label vertex must be on a border loop whose ray hits the part: otherwise false and the
// label is not touched.
TEST(MeshLabeling, UnprojectableLabelsAreRefusedUnchanged)
{
    const bv::Surface_mesh labels[] = {
        // A vertex inside the outline.
        flat_label({{4, 4}, {8, 4}, {8, 8}, {4, 8}, {6, 6}}, 25.0, {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}),
        // A corner beside the part.
        flat_label({{5, 5}, {25, 5}, {5, 10}}, 25.0, {{0, 1, 2}}),
    };
    for (const bv::Surface_mesh& original : labels) {
        bv::TriMesh part = box_part(20.f);
        bv::Surface_mesh label = original;
        bv::mesh_labeling labeller;
        labeller.set_ori_mesh(part);
        EXPECT_FALSE(labeller.cal_3d_font_mesh(label, kDown, 1.f, {}));
        EXPECT_EQ(points_of(label), points_of(original));
        EXPECT_EQ(label.number_of_faces(), original.number_of_faces());
        EXPECT_FALSE(labeller.apply_labeling());
    }
}

TEST(MeshLabeling, RefusedBeforeTheRegionIsTaken)
{
    bv::TriMesh part = box_part(20.f);
    bv::mesh_labeling labeller;
    bv::Surface_mesh label = square_label(4, 4, 4, 25.0);
    EXPECT_FALSE(labeller.cal_3d_font_mesh(label, kDown, 1.f, {}));
    EXPECT_FALSE(labeller.apply_labeling());

    labeller.set_ori_mesh(part);
    const std::vector<std::vector<unsigned int>> bad_lists = {{12}, {0, 0}};
    for (const auto& ids : bad_lists)
        EXPECT_FALSE(labeller.cal_3d_font_mesh(label, kDown, 1.f, ids));
    EXPECT_FALSE(labeller.cal_3d_font_mesh(label, Vector_3(0.0, 0.0, 0.0), 1.f, {}));
    EXPECT_EQ(part.fn, 12);
    EXPECT_EQ(part.vn, 8);
    EXPECT_EQ(label.number_of_faces(), 2u);
}

// Raised on the top and engraved into a side: the part stays a clean solid and its volume
// changes by the label's area times the depth.
TEST(MeshLabeling, RaisedAndEngravedLabelsOnABox)
{
    bv::TriMesh part = box_part(20.f);
    const double before = fixtures::signed_volume(as_xmesh(part));
    ASSERT_NEAR(before, 8000.0, 1e-3);

    bv::mesh_labeling raise;
    raise.set_ori_mesh(part);
    bv::Surface_mesh top = square_label(4, 4, 4, 22.0);
    ASSERT_TRUE(raise.cal_3d_font_mesh(top, kDown, 1.f, {}));
    ASSERT_TRUE(raise.apply_labeling());
    EXPECT_FALSE(raise.apply_labeling());
    const double raised = fixtures::signed_volume(as_xmesh(part));
    EXPECT_NEAR(raised - before, 16.0, 0.16);
    EXPECT_TRUE(fixtures::is_closed(as_xmesh(part)));
    EXPECT_FALSE(self_intersects(part));

    // A label in front of the side x = 20, facing +x: the direction comes from the label.
    bv::Surface_mesh side;
    for (const auto& p : std::vector<std::array<double, 2>>{{6, 6}, {12, 6}, {12, 9}, {6, 9}})
        side.add_vertex(bv::Point_3(23.0, p[0], p[1]));
    side.add_face(VIndex(0), VIndex(1), VIndex(2));
    side.add_face(VIndex(0), VIndex(2), VIndex(3));
    bv::mesh_labeling engrave;
    engrave.set_ori_mesh(part);
    ASSERT_TRUE(engrave.cal_3d_font_mesh(side, -0.5f));
    ASSERT_TRUE(engrave.apply_labeling());
    const double engraved = fixtures::signed_volume(as_xmesh(part));
    EXPECT_NEAR(engraved - raised, -9.0, 0.09);
    EXPECT_TRUE(fixtures::is_closed(as_xmesh(part)));
    EXPECT_FALSE(self_intersects(part));
}

// Only the top face's triangles are taken: the rest stays, and the region is welded back at its
// border, leaving no border edge.
TEST(MeshLabeling, FaceListRegionIsWeldedBack)
{
    bv::TriMesh part = box_part(20.f);
    const std::vector<unsigned int> top = top_faces(part);
    ASSERT_EQ(top.size(), 2u);

    bv::mesh_labeling labeller;
    labeller.set_ori_mesh(part);
    bv::Surface_mesh label = square_label(4, 4, 4, 22.0);
    ASSERT_TRUE(labeller.cal_3d_font_mesh(label, kDown, 1.f, top));
    EXPECT_EQ(part.fn, 10);
    const bool merged = labeller.apply_labeling();
    const bv::xMesh whole = as_xmesh(part);
    EXPECT_TRUE(fixtures::is_closed(whole));
    EXPECT_FALSE(self_intersects(part));
    // CGAL's boolean takes only regions that bound a volume: on an open one it fails, and the
    // region goes back unlabelled.
    EXPECT_NEAR(fixtures::signed_volume(whole), merged ? 8016.0 : 8000.0, 0.16) << merged;
}

// An engraving over the whole of an open region, which the boolean cannot take: false, and the
// region goes back as it was, welded to the rest of the part.
TEST(MeshLabeling, FailedBooleanPutsTheRegionBack)
{
    bv::TriMesh part = box_part(20.f);
    const std::vector<unsigned int> top = top_faces(part);
    bv::mesh_labeling labeller;
    labeller.set_ori_mesh(part);
    bv::Surface_mesh label = square_label(0, 0, 20, 22.0);
    ASSERT_TRUE(labeller.cal_3d_font_mesh(label, kDown, -1.f, top));
    EXPECT_EQ(part.fn, 10);
    EXPECT_FALSE(labeller.apply_labeling());
    const bv::xMesh back = as_xmesh(part);
    EXPECT_EQ(back.num_f(), 12u);
    EXPECT_EQ(back.num_v(), 8u);
    EXPECT_TRUE(fixtures::is_closed(back));
    EXPECT_NEAR(fixtures::signed_volume(back), 8000.0, 1e-3);
}

// Loops come in the order of their lowest border half-edge, and the solid's numbering follows.
TEST(MeshLabeling, BorderLoopsFollowTheirLowestHalfEdge)
{
    bv::TriMesh part = box_part(20.f);
    // The second triangle's face is added first, so its border half-edges are the lower ones.
    bv::Surface_mesh label;
    for (const auto& p : std::vector<std::array<double, 2>>{{2, 2}, {5, 2}, {2, 5}, {12, 12}, {15, 12}, {12, 15}})
        label.add_vertex(bv::Point_3(p[0], p[1], 25.0));
    label.add_face(VIndex(3), VIndex(4), VIndex(5));
    label.add_face(VIndex(0), VIndex(1), VIndex(2));
    bv::mesh_labeling labeller;
    labeller.set_ori_mesh(part);
    ASSERT_TRUE(labeller.cal_3d_font_mesh(label, kDown, 1.f, {}));
    ASSERT_EQ(label.number_of_vertices(), 12u);
    EXPECT_EQ(label.number_of_faces(), 16u);
    for (size_t i = 0; i < 6; ++i) {
        const bv::Point_3& p = label.point(VIndex(bv::Surface_mesh::size_type(i)));
        EXPECT_EQ(p.x() >= 12.0, i < 3) << i;
    }
    EXPECT_TRUE(CGAL::is_closed(label));
}

} // namespace
