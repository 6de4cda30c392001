#include "../CallerMesh.h"

#include "bv_mix/bv_mix.h"
#include "bv_offset/bv_offset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using meshtest::CallerMesh;
using meshtest::Tri;
using meshtest::Vec3;

namespace {

const float kResolution = 16.f;

// The engine's own answer for the caller's mesh, read through the same record converter.
bv::TriMesh engine_offset(CallerMesh& source, float offset)
{
    bv::TriMesh mesh;
    EXPECT_TRUE(bv::data_convert::read_vcgmesh_from_3dmeshapi(mesh, source.record()));
    bv::mesh_offset_impl engine;
    engine.set_ori_mesh_data(mesh);
    EXPECT_TRUE(engine.apply(offset, kResolution));
    return mesh;
}

// Same vertex positions and the same triangles, in the same order.
void expect_same_mesh(const CallerMesh& written, const bv::TriMesh& expected)
{
    ASSERT_EQ(written.points.size(), expected.vert.size());
    ASSERT_EQ(written.tris.size(), expected.face.size());
    for (size_t v = 0; v < expected.vert.size(); ++v) {
        const Eigen::Vector3f& p = expected.vert[v].P();
        EXPECT_EQ(written.points[v], (Vec3{p.x(), p.y(), p.z()})) << "vertex " << v;
    }
    for (size_t f = 0; f < expected.face.size(); ++f) {
        const Eigen::Matrix<size_t, 3, 1> ids = bv::get_f_vids(expected, &expected.face[f]);
        EXPECT_EQ(written.tris[f], (Tri{uint32_t(ids[0]), uint32_t(ids[1]), uint32_t(ids[2])})) << "face " << f;
    }
}

// Both signs: the surface behind the cube's faces and the one in front of them.
TEST(MeshOffsetFacade, CubeThroughTheRecordEqualsTheEngine)
{
    for (const float offset : {0.2f, -0.2f}) {
        auto cube = meshtest::unit_cube();
        const bv::TriMesh expected = engine_offset(*meshtest::unit_cube(), offset);
        ASSERT_GT(expected.fn, 0);

        bv::mesh_offset facade;
        facade.set_ori_mesh_data(cube->record());
        EXPECT_EQ(cube->getter_calls, 8 + 12);
        ASSERT_TRUE(facade.apply(offset, kResolution)) << offset;
        EXPECT_EQ(cube->resize_calls, 1);
        EXPECT_EQ(cube->resize_nv, uint32_t(expected.vn));
        EXPECT_EQ(cube->resize_nf, uint32_t(expected.fn));
        EXPECT_TRUE(cube->each_index_once());
        expect_same_mesh(*cube, expected);
    }
}

// A refused value leaves both the caller's mesh and the work mesh alone: a later good call
// still offsets the cube as it was read.
TEST(MeshOffsetFacade, NonFiniteOffsetOrResolutionIsRefusedUntouched)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float refused[][2] = {{nan, kResolution}, {inf, kResolution}, {-inf, kResolution},
                                {0.2f, nan},        {0.2f, inf},        {0.2f, -inf}};

    auto cube = meshtest::unit_cube();
    const auto original = meshtest::unit_cube();
    bv::mesh_offset facade;
    facade.set_ori_mesh_data(cube->record());
    for (const auto& r : refused) {
        EXPECT_FALSE(facade.apply(r[0], r[1])) << r[0] << ", " << r[1];
        EXPECT_EQ(cube->resize_calls + cube->setter_calls, 0) << r[0] << ", " << r[1];
        EXPECT_EQ(cube->points, original->points);
        EXPECT_EQ(cube->tris, original->tris);
    }

    ASSERT_TRUE(facade.apply(0.2f, kResolution));
    expect_same_mesh(*cube, engine_offset(*meshtest::unit_cube(), 0.2f));
}

TEST(MeshOffsetFacade, RefusedResizeKeepsTheCallerMesh)
{
    auto cube = meshtest::unit_cube();
    const auto original = meshtest::unit_cube();
    bv::mesh_offset facade;
    facade.set_ori_mesh_data(cube->record());
    cube->accept_resize = false;
    EXPECT_FALSE(facade.apply(-0.2f, kResolution));
    EXPECT_EQ(cube->resize_calls, 1);
    EXPECT_EQ(cube->setter_calls, 0);
    EXPECT_EQ(cube->points, original->points);
    EXPECT_EQ(cube->tris, original->tris);
}

} // namespace
