/*
 * Checks OBJ reading and writing through files on disk. The fixture's load() writes the given
 * bytes and loads them back, and the tests compare corners, positions and the exact list of logged
 * messages. That log is shared between cases, so the tests that inspect it clear it before each
 * load. The last test cuts and scrambles files and asks for a sound mesh wherever a load succeeds.
 */
#include "MeshFormatFixtures.h"

#include "formats/MeshFile3D_OBJ.h"

#include <random>

using bvk::Mesh3D;
using bvk::MeshFile3D_OBJ;

namespace {

const QByteArray kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

} // namespace

class ObjFormat : public FormatTest
{
protected:
    bool load(MeshFile3D_OBJ& obj, const QByteArray& bytes)
    {
        // Each call reuses the name part.obj, so the cache is emptied first; nothing kept for that
        // path may answer for the new bytes.
        clearCache();
        writeAll(path("part.obj"), bytes);
        return obj.loadFile(path("part.obj"));
    }
};

TEST_F(ObjFormat, FaceLines)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        Corners faces;
    };
    // Corners count from 0 and OBJ from 1, so f 1 2 3 is {0, 1, 2}. A negative index is added to
    // the number of vertices read so far: after three, -3 -2 -1 gives 0 1 2, although a fourth
    // vertex follows. Counting from the final four would give 1 2 3.
    const Case cases[] = {
        {"indices from 1", kSquare + "f 1 2 3\n", {{0, 1, 2}}},
        {"a face before its vertices", "f 1 2 3\nv 0 0 0\nv 1 0 0\nv 0 1 0\n", {{0, 1, 2}}},
        {"negative indices count back from the vertices read", kSquare + "f -4 -3 -2\n", {{0, 1, 2}}},
        {"negative indices before later vertices", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -3 -2 -1\nv 0 1 0\n", {{0, 1, 2}}},
        {"vertex/texture/normal triples", kSquare + "f 1/7/3 2//5 3/1\n", {{0, 1, 2}}},
        {"runs of blanks", kSquare + "f  1   2 3 \n", {{0, 1, 2}}},
        {"a quad is two triangles", kSquare + "f 1/1/1 2/2/2 3/3/3 4/4/4\n", {{0, 1, 2}, {0, 2, 3}}},
        {"two indices add nothing", kSquare + "f 1 2\nf 1 2 3\n", {{0, 1, 2}}},
        {"CR LF line ends", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n", {{0, 1, 2}}},
        // Only "v " and "f " lines count; everything else leaves the numbering alone.
        {"other lines are ignored",
         "# comment\no part\nvn 0 0 1\nvt 0 0\nv 0 0 0 1 0 0\ng group\nusemtl red\ns 1\nv 1 0 0\nv 0 1 0\n"
         "vp 1\nf 1 2 3\nl 1 2\n",
         {{0, 1, 2}}},
        {"a vertex line with two numbers adds no vertex", "v 0 0 0\nv 5 5\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {{0, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        formatLog().clear();
        MeshFile3D_OBJ obj;
        EXPECT_TRUE(load(obj, c.bytes));
        EXPECT_EQ(obj.mode, 1);
        EXPECT_EQ(canonical(cornersOf(obj.mesh)), canonical(c.faces));
        EXPECT_TRUE(formatLog().isEmpty());
    }
    MeshFile3D_OBJ square;
    // Case 4 is the one with triples. Its face uses three of the four vertices, and the unused
    // fourth must stay in the mesh.
    ASSERT_TRUE(load(square, cases[4].bytes));
    EXPECT_EQ(square.mesh.vertices.size(), 4u);
    EXPECT_EQ(xyz(square.mesh.vertices[2].position), (Xyz{1, 1, 0}));
}

TEST_F(ObjFormat, BadIndicesAreRemovedWithTheBaseMessage)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        size_t faces;
        int removed;
    };
    // 4294967298 is 2^32 + 2, which would pass as vertex 2 if cut to 32 bits. The quad 1 2 3 5
    // splits into 1 2 3 and 1 3 5; just the second holds the bad index, but both go, hence 2
    // removed.
    const Case cases[] = {
        {"third index names a fourth vertex", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", 0, 1},
        {"index 0 names no vertex", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", 0, 1},
        {"counting back past the first vertex", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -4 -2 -1\n", 0, 1},
        {"counting back before any vertex", "f -1 -2 -3\nv 0 0 0\nv 1 0 0\nv 0 1 0\n", 0, 1},
        {"an index past 32 bits", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4294967298\n", 0, 1},
        {"one good face stays", kSquare + "f 1 2 3\nf 1 3 9\n", 1, 1},
        {"a bad quad is its two triangles", kSquare + "f 1 2 3 5\nf 1 2 3\n", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        formatLog().clear();
        MeshFile3D_OBJ obj;
        // Removed faces alone do not fail a load: it succeeds as long as one face is left.
        EXPECT_EQ(load(obj, c.bytes), c.faces > 0);
        EXPECT_EQ(obj.mesh.faces.size(), c.faces);
        EXPECT_EQ(formatLog(), QStringList{QStringLiteral("OBJ Error: [%1] Face Indices Out of Range").arg(c.removed)});
    }
}

TEST_F(ObjFormat, NonFiniteVerticesRefuseTheFile)
{
    // 1e39 is beyond the largest float, about 3.4e38, so it turns infinite. One such vertex
    // empties the whole mesh, even with face indices in range.
    for (const char* bytes : {"v 0 0 0\nv 1 nan 0\nv 0 1 0\nf 1 2 3\n", "v 0 0 0\nv 1 0 0\nv 0 1e39 0\nf 1 2 3\n"}) {
        formatLog().clear();
        MeshFile3D_OBJ obj;
        EXPECT_FALSE(load(obj, bytes));
        EXPECT_TRUE(obj.mesh.faces.empty());
        EXPECT_EQ(formatLog(), QStringList{QStringLiteral("OBJ Error: File (ASCII format) Vertex data was crashed!")});
    }
}

TEST_F(ObjFormat, WrittenTextIsExactAndReadsBack)
{
    MeshFile3D_OBJ out;
    out.mesh = makeMesh({{0, 0, 0}, {1.5f, -2, 0.1f}, {1.0f / 3, 1234567.8f, 1e-7f}, {0, 1, 1}}, {{0, 1, 2}, {0, 2, 3}});
    // Any mode writes text.
    ASSERT_TRUE(out.saveFile(path("out.obj"), 2));
    const QByteArray expected = "# Unit for vertex coordinates is millimeter\r\n\r\n"
                                "v 0 0 0\r\nv 1.5 -2 0.1\r\nv 0.33333334 1234567.8 1e-07\r\nv 0 1 1\r\n"
                                "\r\nf 1 2 3\r\nf 1 3 4\r\n";
    EXPECT_EQ(readAll(path("out.obj")).toStdString(), expected.toStdString());

    MeshFile3D_OBJ in;
    ASSERT_TRUE(in.loadFile(path("out.obj")));
    EXPECT_EQ(cornersOf(in.mesh), (Corners{{0, 1, 2}, {0, 2, 3}}));
    // Each coordinate in its shortest text that reads back as the same float.
    EXPECT_EQ(positionsOf(in.mesh), positionsOf(out.mesh));
    EXPECT_EQ(positionsOf(in.mesh)[2], (Xyz{1.0f / 3, 1234567.8f, 1e-7f}));
    // What was read writes the same text again.
    ASSERT_TRUE(in.saveFile(path("again.obj"), 1));
    EXPECT_EQ(readAll(path("again.obj")), expected);
}

TEST_F(ObjFormat, TruncatedAndGarbageFilesFailCleanly)
{
    QByteArray whole = kSquare + "vt 0 0\nf 1/1 2/1 3/1 4/1\nf -1 -2 -3\n";
    // n runs up to the full size, so the empty file and the whole one are tried too.
    for (int n = 0; n <= whole.size(); ++n) {
        MeshFile3D_OBJ obj;
        if (load(obj, whole.left(n))) {
            ASSERT_TRUE(isSoundMesh(obj.mesh)) << n;
        }
    }
    std::mt19937 random(11);
    const char alphabet[] = "vf -/0123456789.e\n\r#";
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes(int(random() % 400), '\0');
        // Odd rounds draw characters that can form OBJ lines, even rounds any byte value. The - 1
        // leaves out the literal's closing zero.
        for (char& c : bytes)
            c = round % 2 ? alphabet[random() % (sizeof(alphabet) - 1)] : char(random());
        MeshFile3D_OBJ obj;
        if (load(obj, bytes)) {
            ASSERT_TRUE(isSoundMesh(obj.mesh));
        }
    }
}
