#include "../CallerMesh.h"

#include "bv_mix/bv_mix.h"
#include "bv_offset/bv_offset.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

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

// The figure after `key` in the diagnostic line, in bytes (KB or MB as written); -1 when absent.
double bytes_after(const std::string& line, const std::string& key)
{
    const size_t at = line.find(key);
    if (at == std::string::npos)
        return -1.0;
    double value = 0.0;
    char unit[3] = {};
    if (std::sscanf(line.c_str() + at + key.size(), "%lf %2s", &value, unit) != 2)
        return -1.0;
    return value * (std::string(unit) == "MB" ? 1048576.0 : 1024.0);
}

// A grid the memory limit cannot hold is refused before anything is allocated: the caller's
// mesh and the work mesh stay as they were, the line gives the needed and the free figure
// (the needed one at least the grid's samples, eight bytes a node) and the finest grid that
// fits, and that grid then runs within the same limit. A coarser grid is no answer to an
// outward offset that needs cells as fine as the asked ones.
TEST(MeshOffsetFacade, GridBeyondTheMemoryLimitIsRefusedAtOnceUntouched)
{
    struct Case
    {
        float offset;
        uint64_t limit;
        int fitting_grid;
    };
    const Case cases[] = {{-0.2f, 1024, 0}, {-0.2f, 200 * 1024, 0}, {-0.4f, 200 * 1024, 8}};
    const double samples_16 = 8.0 * 17 * 17 * 17;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.limit));
        auto cube = meshtest::unit_cube();
        const auto original = meshtest::unit_cube();
        bv::mesh_offset facade;
        facade.set_ori_mesh_data(cube->record());
        facade.set_memory_limit(c.limit);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(facade.apply(c.offset, kResolution));
        const std::string line = testing::internal::GetCapturedStdout();
        EXPECT_EQ(facade.failure(), bv::mesh_offset::Offset_Failure::too_large);
        EXPECT_EQ(cube->resize_calls + cube->setter_calls, 0);
        EXPECT_EQ(cube->points, original->points);
        EXPECT_EQ(cube->tris, original->tris);

        const double needed = bytes_after(line, "needs about ");
        const double free_figure = bytes_after(line, ", ");
        EXPECT_GE(needed, samples_16) << line;
        EXPECT_GT(needed, double(c.limit)) << line;
        EXPECT_EQ(free_figure, double((c.limit + 1023) / 1024 * 1024)) << line;
        const int grid = facade.resolution_used();
        EXPECT_EQ(grid, c.fitting_grid);
        if (c.fitting_grid == 0) {
            EXPECT_NE(line.find("no grid fits"), std::string::npos) << line;
            continue;
        }
        EXPECT_NE(line.find("a grid of " + std::to_string(grid) + " cells a side would fit"), std::string::npos) << line;
        testing::internal::CaptureStdout();
        const bool done = facade.apply(c.offset, float(grid));
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(done) << int(facade.failure());
        EXPECT_EQ(facade.resolution_used(), grid);
        EXPECT_EQ(cube->resize_calls, 1);
    }
}

// A limit the grid fits in changes nothing: the same surface as the engine without one.
TEST(MeshOffsetFacade, GenerousMemoryLimitOffsetsAsBefore)
{
    auto cube = meshtest::unit_cube();
    bv::mesh_offset facade;
    facade.set_ori_mesh_data(cube->record());
    facade.set_memory_limit(uint64_t(1) << 40);
    ASSERT_TRUE(facade.apply(-0.2f, kResolution)) << int(facade.failure());
    expect_same_mesh(*cube, engine_offset(*meshtest::unit_cube(), -0.2f));
}

// The machine's free figure is read, and no larger than the memory it has.
TEST(MeshOffsetFacade, FreeMemoryIsWithinThePhysicalMemory)
{
    const uint64_t available = bv::available_memory_bytes();
    const uint64_t physical = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, physical);
}

} // namespace
