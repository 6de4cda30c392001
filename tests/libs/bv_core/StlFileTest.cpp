/*
 * These tests write meshes with bv::write_stl and read files with bv::read_stl, using stored
 * sample files and files made on the spot in the temporary folder. Written files are compared byte
 * by byte, while read meshes are compared by counts and by the corner points of their faces. Text
 * variants are generated by quad_text, saved by written and read under a chosen process locale.
 * For bad input the reader must return false and leave the mesh empty.
 */
#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

using fixtures::face_points;

namespace {

const std::string kData = std::string(LAM_TEST_DATA) + "/stl/";

const std::vector<Eigen::Vector3f> kQuadPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
// The faces run along their shared edge in opposite directions, 1 to 2 and 2 to 1, so both have
// the same orientation.
const std::vector<std::array<size_t, 3>> kQuadTris = {{0, 1, 2}, {2, 1, 3}};

std::string read_bytes(const std::string& path)
{
    // Binary mode keeps each byte as stored. A file that cannot be opened gives an empty string,
    // which the callers' size checks catch.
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
    // 80 bytes of header, 4 of face count and 50 for each of the two faces: 80 + 4 + 100 = 184.
    ASSERT_EQ(written.size(), 184u);
    EXPECT_EQ(written.substr(0, 3), "VCG");
    // Compared inside EXPECT_TRUE so that a failure prints the message and not the raw bytes.
    EXPECT_TRUE(written == golden) << "written file differs from quad_binary.stl";
    std::remove(path.c_str());
}

TEST(StlFile, WritesEmptyMeshWithZeroCount)
{
    const std::string path = temp_path("empty.stl");
    ASSERT_TRUE(bv::write_stl(bv::xMesh(), path));
    const std::string written = read_bytes(path);
    ASSERT_EQ(written.size(), 84u);
    // With no faces the file ends after the header and a four-byte count of zero, 84 bytes.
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
    // STL stores three loose corners a face, 36 for the cube, so 8 vertices shows that the reader
    // joins equal positions.
    EXPECT_EQ(back.num_v(), 8u);
    EXPECT_EQ(back.num_f(), 12u);
    EXPECT_EQ(face_points(back), face_points(original));
    std::remove(path.c_str());
}

TEST(StlFile, ReadsBinaryAndAsciiFiles)
{
    for (const char* name :
         {"quad_binary.stl", "quad_ascii.stl", "quad_ascii_utf8_name.stl", "quad_binary_solid_header.stl"}) {
        // The mesh starts as a cube, so 4 vertices and 2 faces also prove that reading replaces
        // the old content.
        bv::xMesh m = fixtures::cube();
        ASSERT_TRUE(bv::read_stl(m, kData + name)) << name;
        EXPECT_EQ(m.num_v(), 4u) << name;
        EXPECT_EQ(m.num_f(), 2u) << name;
        EXPECT_EQ(face_points(m), face_points(fixtures::make_mesh(kQuadPoints, kQuadTris))) << name;
    }
}

namespace {

// The quad with fractional coordinates, as exporters write it: keyword case, a leading byte-order
// mark and the closing line vary.
std::string quad_text(bool upper, bool bom, bool endsolid)
{
    // The order matters: the text below picks the words by position, k[0] for "solid" up to k[8]
    // for "endsolid".
    const char* kw[] = {"solid", "facet", "normal", "outer", "loop", "vertex", "endloop", "endfacet", "endsolid"};
    std::vector<std::string> k;
    for (const char* w : kw) {
        std::string word = w;
        if (upper)
            for (char& c : word)
                c = char(c - 'a' + 'A');
        k.push_back(word);
    }
    // 2.5e-1 and +0.25 are other spellings of 0.25. The fractions are exact in binary, so the six
    // corners join into four vertices and compare equal to kHalfQuadPoints.
    const char* corners[2][3] = {{"0 0 0", "0.5 0 0", "0 2.5e-1 0"}, {"0 +0.25 0", "0.5 0 0", "0.5 0.25 0"}};
    std::string text = bom ? "\xEF\xBB\xBF" : "";
    text += k[0] + " quad\n";
    for (const auto& facet : corners) {
        text += "  " + k[1] + " " + k[2] + " 0 0 1\n    " + k[3] + " " + k[4] + "\n";
        for (const char* c : facet)
            text += "      " + k[5] + " " + c + "\n";
        text += "    " + k[6] + "\n  " + k[7] + "\n";
    }
    if (endsolid)
        text += k[8] + " quad\n";
    return text;
}

std::string written(const std::string& name, const std::string& bytes)
{
    const std::string path = temp_path(name);
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a caller reads it. The caller removes the file.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

const std::vector<Eigen::Vector3f> kHalfQuadPoints = {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.25f, 0}, {0.5f, 0.25f, 0}};

// Sets the process locale for one scope, as the program's start-up does with the user's.
struct LocaleScope
{
    // An unknown locale makes setlocale return null and change nothing, which ok records.
    explicit LocaleScope(const char* name) : ok(std::setlocale(LC_ALL, name) != nullptr) {}
    // Goes back to "C", not to the locale that was set before, so nested scopes would not restore
    // the outer one.
    ~LocaleScope() { std::setlocale(LC_ALL, "C"); }
    bool ok;
};

} // namespace

TEST(StlFile, ReadsAsciiAsExportersWriteIt)
{
    struct Case
    {
        const char* name;
        bool upper;
        bool bom;
        bool endsolid;
        const char* locale;
    };
    const Case cases[] = {
        {"plain", false, false, true, "C"},
        {"decimal-comma locale", false, false, true, "de_DE.UTF-8"},
        {"upper-case keywords", true, false, true, "C"},
        {"byte-order mark", false, true, true, "C"},
        {"no endsolid", false, false, false, "C"},
        {"everything at once", true, true, false, "de_DE.UTF-8"},
    };
    const bv::xMesh expected = fixtures::make_mesh(kHalfQuadPoints, kQuadTris);
    for (const Case& c : cases) {
        const std::string path = written("variant.stl", quad_text(c.upper, c.bom, c.endsolid));
        // In force until the end of this pass, so read_stl runs under it. With a decimal comma, a
        // locale-dependent parser would stop at the point and read "0.5" as 0.
        const LocaleScope locale(c.locale);
        // Without this check a missing locale would leave "C" in force and the case would pass
        // without testing the comma.
        ASSERT_TRUE(locale.ok) << c.locale << " is missing (scripts/deps.sh generates it)";
        bv::xMesh m;
        ASSERT_TRUE(bv::read_stl(m, path)) << c.name;
        EXPECT_EQ(m.num_f(), 2u) << c.name;
        EXPECT_EQ(face_points(m), face_points(expected)) << c.name;
        std::remove(path.c_str());
    }
    // A file cut after its last complete facet reads that facet.
    bv::xMesh one;
    ASSERT_TRUE(bv::read_stl(one, kData + "ascii_cut.stl"));
    EXPECT_EQ(one.num_f(), 1u);
}

TEST(StlFile, BadFilesFailAndLeaveNoMesh)
{
    const std::string empty_file = written("zero_bytes.stl", "");
    std::string cut_in_facet = quad_text(false, false, true);
    // The search for "endloop" starts at the first "endfacet" and so finds the second facet's. The
    // file then ends after that facet's third vertex: one whole facet comes before the cut, and
    // reading must still fail.
    cut_in_facet.resize(cut_in_facet.find("endloop", cut_in_facet.find("endfacet")));
    const std::string cut_file = written("cut_in_facet.stl", cut_in_facet);
    const std::string folder = temp_path("folder.stl");
    // A folder left by an earlier run is accepted; errno is looked at after a failed mkdir alone.
    ASSERT_EQ(mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST, true);
    const std::string cases[] = {
        kData + "missing.stl",      kData + "no_facets.stl",      kData + "truncated.stl",
        kData + "lying_count.stl",  kData + "garbage.stl",        cut_file,
        kData + "nan_coordinate.stl", kData + "degenerate_only.stl", empty_file,
        folder,
        // Opens, then every read fails.
        "/proc/self/mem",
    };
    for (const std::string& path : cases) {
        // Starting from a cube shows that a failed read clears the mesh instead of keeping the old
        // one.
        bv::xMesh m = fixtures::cube();
        EXPECT_FALSE(bv::read_stl(m, path)) << path;
        EXPECT_EQ(m.num_v(), 0u) << path;
        EXPECT_EQ(m.num_f(), 0u) << path;
    }
    std::remove(empty_file.c_str());
    std::remove(cut_file.c_str());
    rmdir(folder.c_str());
}
