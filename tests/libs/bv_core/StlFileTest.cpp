#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

using fixtures::face_points;

namespace {

const std::string kData = std::string(LAM_TEST_DATA) + "/stl/";

const std::vector<Eigen::Vector3f> kQuadPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
const std::vector<std::array<size_t, 3>> kQuadTris = {{0, 1, 2}, {2, 1, 3}};

std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string temp_path(const std::string& name)
{
    return testing::TempDir() + "bv_core_stl_" + name;
}

} // namespace

TEST(StlFile, WritesTheBinaryLayout)
{
    const std::string path = temp_path("quad.stl");
    ASSERT_TRUE(bv::write_stl(fixtures::make_mesh(kQuadPoints, kQuadTris), path));
    const std::string written = read_bytes(path);
    const std::string golden = read_bytes(kData + "quad_binary.stl");
    ASSERT_EQ(written.size(), 184u);
    EXPECT_EQ(written.substr(0, 3), "VCG");
    EXPECT_TRUE(written == golden) << "written file differs from quad_binary.stl";
    std::remove(path.c_str());
}

TEST(StlFile, WritesEmptyMeshWithZeroCount)
{
    const std::string path = temp_path("empty.stl");
    ASSERT_TRUE(bv::write_stl(bv::xMesh(), path));
    const std::string written = read_bytes(path);
    ASSERT_EQ(written.size(), 84u);
    EXPECT_EQ(written.substr(80), std::string(4, '\0'));
    std::remove(path.c_str());
}

TEST(StlFile, WriteToMissingFolderFails)
{
    EXPECT_FALSE(bv::write_stl(fixtures::make_mesh(kQuadPoints, kQuadTris), temp_path("no/such/folder/x.stl")));
}

TEST(StlFile, ReadsBackWhatItWrote)
{
    const std::string path = temp_path("roundtrip.stl");
    const bv::xMesh original = fixtures::cube();
    ASSERT_TRUE(bv::write_stl(original, path));
    bv::xMesh back;
    ASSERT_TRUE(bv::read_stl(back, path));
    EXPECT_EQ(back.num_v(), 8u);
    EXPECT_EQ(back.num_f(), 12u);
    EXPECT_EQ(face_points(back), face_points(original));
    std::remove(path.c_str());
}

TEST(StlFile, ReadsBinaryAndAsciiFiles)
{
    for (const char* name :
         {"quad_binary.stl", "quad_ascii.stl", "quad_ascii_utf8_name.stl", "quad_binary_solid_header.stl"}) {
        bv::xMesh m = fixtures::cube();
        ASSERT_TRUE(bv::read_stl(m, kData + name)) << name;
        EXPECT_EQ(m.num_v(), 4u) << name;
        EXPECT_EQ(m.num_f(), 2u) << name;
        EXPECT_EQ(face_points(m), face_points(fixtures::make_mesh(kQuadPoints, kQuadTris))) << name;
    }
}

TEST(StlFile, BadFilesFailAndLeaveNoMesh)
{
    const std::string empty_file = temp_path("zero_bytes.stl");
    std::ofstream(empty_file).close();
    const std::string cases[] = {
        kData + "missing.stl",      kData + "no_facets.stl",      kData + "truncated.stl",
        kData + "lying_count.stl",  kData + "garbage.stl",        kData + "ascii_cut.stl",
        kData + "nan_coordinate.stl", kData + "degenerate_only.stl", empty_file,
    };
    for (const std::string& path : cases) {
        bv::xMesh m = fixtures::cube();
        EXPECT_FALSE(bv::read_stl(m, path)) << path;
        EXPECT_EQ(m.num_v(), 0u) << path;
        EXPECT_EQ(m.num_f(), 0u) << path;
    }
    std::remove(empty_file.c_str());
}
