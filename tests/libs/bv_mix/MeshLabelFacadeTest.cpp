#include "../CallerMesh.h"

#include "bv_mix/bv_mix.h"
#include "bv_pmp/bv_pmp.h"

#include <gtest/gtest.h>

using meshtest::CallerMesh;
using meshtest::Tri;
using meshtest::Vec3;
using meshtest::closed;
using meshtest::volume;

namespace {

std::unique_ptr<CallerMesh> box(float side)
{
    auto cube = meshtest::unit_cube();
    for (Vec3& p : cube->points)
        for (float& c : p)
            c *= side;
    return cube;
}

// The label solid comes back through the label record, the labelled part through the part's.
TEST(MeshLabelFacade, LabelRoundTripThroughTheRecords)
{
    auto part = box(20.f);
    CallerMesh label({{4, 4, 22}, {8, 4, 22}, {8, 8, 22}, {4, 8, 22}}, {{0, 1, 2}, {0, 2, 3}});
    bv::mesh_label labeller;
    labeller.set_ori_mesh_data(part->record());
    const float down[3] = {0.f, 0.f, -1.f};
    ASSERT_TRUE(labeller.get_3d_font_mesh(label.record(), down, 1.f));
    EXPECT_EQ(label.resize_calls, 1);
    ASSERT_EQ(label.points.size(), 8u);
    EXPECT_EQ(label.tris.size(), 2u + 2u + 4u * 2u);
    EXPECT_TRUE(label.each_index_once());
    EXPECT_TRUE(closed(label));
    EXPECT_NEAR(volume(label), 16.0 * 1.1, 1e-4);
    EXPECT_EQ(part->resize_calls + part->setter_calls, 0);

    ASSERT_TRUE(labeller.apply_labeling());
    EXPECT_EQ(part->resize_calls, 1);
    EXPECT_TRUE(part->each_index_once());
    EXPECT_TRUE(closed(*part));
    EXPECT_NEAR(volume(*part), 8000.0 + 16.0, 0.16);
}

// A label with a corner beside the part is refused, and nothing is written to either mesh.
TEST(MeshLabelFacade, LabelBesideThePartIsRefusedUnwritten)
{
    auto part = box(20.f);
    CallerMesh label({{4, 4, 22}, {28, 4, 22}, {4, 8, 22}}, {{0, 1, 2}});
    bv::mesh_label labeller;
    labeller.set_ori_mesh_data(part->record());
    const float down[3] = {0.f, 0.f, -1.f};
    EXPECT_FALSE(labeller.get_3d_font_mesh(label.record(), down, 1.f));
    EXPECT_FALSE(labeller.apply_labeling());
    EXPECT_EQ(label.resize_calls + label.setter_calls, 0);
    EXPECT_EQ(part->resize_calls + part->setter_calls, 0);
}

// The facade's filter is the library's, run with its thresholds on the mesh as read.
TEST(FilterSharpTrianglesFacade, EqualsTheLibraryFilter)
{
    // A tetrahedron with a thin cap on its crease A-B.
    const std::vector<Vec3> points{{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, -0.3f, -1}, {0.75f, 0.01f, 0}};
    const std::vector<Tri> tris{{4, 1, 0}, {0, 2, 4}, {2, 1, 4}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
    CallerMesh mesh(points, tris);
    bv::filter_sharp_triangles facade;
    facade.set_ori_mesh_data(mesh.record());
    facade.set_filter_params(0.02, 5.0);
    ASSERT_TRUE(facade.apply_resolve_sharp_triangles());

    CallerMesh source(points, tris);
    bv::TriMesh expected;
    ASSERT_TRUE(bv::data_convert::read_vcgmesh_from_3dmeshapi(expected, source.record()));
    bv::filter_sharp_triangles_v2 filter;
    filter.set_mesh_data(expected);
    filter.set_filter_params(0.02, 5.0);
    filter.apply_resolve_sharp_triangles();

    ASSERT_EQ(mesh.points.size(), expected.vert.size());
    ASSERT_EQ(mesh.tris.size(), expected.face.size());
    for (size_t v = 0; v < expected.vert.size(); ++v) {
        const Eigen::Vector3f& p = expected.vert[v].P();
        EXPECT_EQ(mesh.points[v], (Vec3{p.x(), p.y(), p.z()}));
    }
    for (size_t f = 0; f < expected.face.size(); ++f) {
        const Eigen::Matrix<size_t, 3, 1> ids = bv::get_f_vids(expected, &expected.face[f]);
        EXPECT_EQ(mesh.tris[f], (Tri{uint32_t(ids[0]), uint32_t(ids[1]), uint32_t(ids[2])}));
    }
    // The cap was resolved: its apex moved towards the crease.
    EXPECT_NE(mesh.points, points);
    EXPECT_TRUE(closed(mesh));
}

} // namespace
