/*
 * Checks OFF reading and writing. Most expectations sit in one table that pairs file bytes with
 * the triangles and the single log message they must give, and load() carries each entry through a
 * file on disk. Further tests cover the mode and digest taken from a file, the exact text written,
 * and cut or random input, where a load may fail but must not hand back an unsound mesh.
 */
#include "MeshFormatFixtures.h"

#include "formats/MeshFile3D_OFF.h"

#include <random>

using bvk::Mesh3D;
using bvk::MeshFile3D_OFF;

namespace {

const QString kVertexCrash = QStringLiteral("OFF Error: File (ASCII format) Vertex data was crashed!");
const QString kFacetCrash = QStringLiteral("OFF Error: File (ASCII format) Facet data was crashed!");
const QByteArray kSquare = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n";

} // namespace

class OffFormat : public FormatTest
{
protected:
    bool load(MeshFile3D_OFF& off, const QByteArray& bytes)
    {
        clearCache();
        writeAll(path("part.off"), bytes);
        return off.loadFile(path("part.off"));
    }
};

TEST_F(OffFormat, Files)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        // Compared just for the cases that expect faces; the 0 beside a refused file is not
        // checked.
        size_t vertices;
        Corners faces;
        // Empty means that the log must stay empty, not that the message goes unchecked.
        QString message;
    };
    // OFF indices count from 0, and -1 with four vertices is 4 - 1 = 3. The line holding one space
    // uses up one of the five announced slots but yields no vertex, so four remain and 3 0 1 2
    // still names the first three. In 5 0 1 2 3 the count asks for five corners and four follow,
    // so that face is dropped while the next one loads.
    const Case cases[] = {
        {"counts on the line after OFF", "OFF\n4 1 0\n" + kSquare + "3 0 1 2\n", 4, {{0, 1, 2}}, {}},
        {"comments and CR LF", "OFF\r\n# made by hand\r\n4 1 0\r\n# vertices\r\n" + kSquare + "# faces\r\n3 0 1 2\r\n",
         4, {{0, 1, 2}}, {}},
        {"no keyword", "4 1 6\n" + kSquare + "3 0 1 2\n", 4, {{0, 1, 2}}, {}},
        {"a blank line takes a vertex slot", "OFF\n5 1 0\n0 0 0\n \n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n", 4, {{0, 1, 2}}, {}},
        {"empty lines are no slots", "OFF\n4 1 0\n0 0 0\n\n\n1 0 0\n1 1 0\n0 1 0\n\n3 0 1 2\n", 4, {{0, 1, 2}}, {}},
        {"a count of 4 gives a quad", "OFF\n4 1 0\n" + kSquare + "4 0 1 2 3\n", 4, {{0, 1, 2}, {0, 2, 3}}, {}},
        {"a count of 2 adds nothing", "OFF\n4 2 0\n" + kSquare + "2 0 1\n3 0 1 2\n", 4, {{0, 1, 2}}, {}},
        {"colours after the indices are ignored", "OFF\n4 1 0\n" + kSquare + "3 0 1 2 255 0 0\n", 4, {{0, 1, 2}}, {}},
        {"a count beyond the indices adds nothing", "OFF\n4 2 0\n" + kSquare + "5 0 1 2 3\n3 1 2 3\n", 4, {{1, 2, 3}},
         QStringLiteral("OFF Error: [1] Faces with more corners than their line holds")},
        // The keyword and the counts on one line, as openscad writes them.
        {"counts on the keyword's line", "OFF 4 1 0\n" + kSquare + "3 0 1 2\n", 4, {{0, 1, 2}}, {}},
        {"counts on the COFF line", "COFF 4 1 0\n" + kSquare + "3 0 1 2\n", 4, {{0, 1, 2}}, {}},
        {"counts on the keyword's line beyond the data", "OFF 8 6 12\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", 0, {},
         kVertexCrash},
        {"vertex block ends early", "OFF\n4 1 0\n0 0 0\n1 0 0\n", 0, {}, kVertexCrash},
        {"comments do not fill the vertex block", "OFF\n4 1 0\n0 0 0\n# 1\n# 2\n# 3\n#4\n3 0 1 2\n", 0, {}, kVertexCrash},
        {"face block ends early", "OFF\n4 2 0\n" + kSquare + "3 0 1 2\n", 0, {}, kFacetCrash},
        {"negative vertex count", "OFF\n-4 1 0\n" + kSquare + "3 0 1 2\n", 0, {}, kVertexCrash},
        {"negative face count", "OFF\n4 -1 0\n" + kSquare + "3 0 1 2\n", 0, {}, kFacetCrash},
        // Read in 64 bits, so 2^32 + 4 does not wrap to 4.
        {"vertex count past 32 bits", "OFF\n4294967300 1 0\n" + kSquare + "3 0 1 2\n", 0, {}, kVertexCrash},
        {"huge face count", "OFF\n4 999999999999 0\n" + kSquare + "3 0 1 2\n", 0, {}, kFacetCrash},
        {"face index out of range", "OFF\n4 2 0\n" + kSquare + "3 0 1 4\n3 0 1 2\n", 4, {{0, 1, 2}},
         QStringLiteral("OFF Error: [1] Face Indices Out of Range")},
        {"negative index counts back", "OFF\n4 1 0\n" + kSquare + "3 0 1 -1\n", 4, {{0, 1, 3}}, {}},
        {"a vertex that is not finite", "OFF\n4 1 0\n0 0 0\n1 inf 0\n1 1 0\n0 1 0\n3 0 1 2\n", 0, {}, kVertexCrash},
        {"no counts at all", "OFF\n", 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        formatLog().clear();
        MeshFile3D_OFF off;
        // A load succeeds exactly when a face is expected, so a file that holds the keyword and
        // nothing else fails too, without a message.
        EXPECT_EQ(load(off, c.bytes), !c.faces.empty());
        EXPECT_EQ(canonical(cornersOf(off.mesh)), canonical(c.faces));
        if (!c.faces.empty()) {
            EXPECT_EQ(off.mesh.vertices.size(), c.vertices);
        }
        EXPECT_EQ(formatLog(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
}

TEST_F(OffFormat, ModeComesFromTheHeadButNoFileIsRefused)
{
    struct Case {
        QByteArray bytes;
        int mode;
    };
    // The keyword is found in lower case and after another letter, as noff shows. The third file
    // has no keyword and gets mode 0, yet the last check of this test loads it.
    const Case cases[] = {{"OFF\n3 1 0\n", 1}, {"noff\n", 1}, {"3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", 0}};
    for (const Case& c : cases) {
        MeshFile3D_OFF off;
        // The result is ignored because mode and digest must be set even when the load fails, as
        // it does for a head without data.
        load(off, c.bytes);
        EXPECT_EQ(off.mode, c.mode);
        EXPECT_EQ(off.digest, fileDigest(c.bytes, kFormatOff));
    }
    MeshFile3D_OFF loaded;
    EXPECT_TRUE(load(loaded, cases[2].bytes));
}

TEST_F(OffFormat, WrittenTextIsExactAndReadsBack)
{
    MeshFile3D_OFF out;
    out.mesh = makeMesh({{0, 0, 0}, {1.5f, -2, 0.1f}, {1.0f / 3, 1234567.8f, 1e-7f}, {0, 1, 1}}, {{0, 1, 2}, {0, 2, 3}});
    ASSERT_TRUE(out.saveFile(path("out.off"), 2));
    // The header holds 4 vertices, 2 faces and 0 for the edges. Lines end in CR LF, and mode 2
    // here gives the same text as mode 1 below.
    const QByteArray expected = "OFF\r\n4 2 0\r\n0 0 0\r\n1.5 -2 0.1\r\n0.33333334 1234567.8 1e-07\r\n0 1 1\r\n"
                                "3 0 1 2\r\n3 0 2 3\r\n";
    EXPECT_EQ(readAll(path("out.off")).toStdString(), expected.toStdString());

    MeshFile3D_OFF in;
    ASSERT_TRUE(in.loadFile(path("out.off")));
    EXPECT_EQ(cornersOf(in.mesh), (Corners{{0, 1, 2}, {0, 2, 3}}));
    // Each coordinate in its shortest text that reads back as the same float.
    EXPECT_EQ(positionsOf(in.mesh), positionsOf(out.mesh));
    ASSERT_TRUE(in.saveFile(path("again.off"), 1));
    EXPECT_EQ(readAll(path("again.off")), expected);
}

TEST_F(OffFormat, TruncatedAndGarbageFilesFailCleanly)
{
    // The second face line carries three extra numbers, so some cuts fall inside the indices and
    // others behind a complete quad.
    const QByteArray whole = "OFF\n# square\n4 2 0\n" + kSquare + "3 0 1 2\n4 0 1 2 3 7 7 7\n";
    for (int n = 0; n <= whole.size(); ++n) {
        MeshFile3D_OFF off;
        if (load(off, whole.left(n))) {
            ASSERT_TRUE(isSoundMesh(off.mesh)) << n;
        }
    }
    // A fixed seed repeats the same bytes on each run, so a failing round can be replayed.
    std::mt19937 random(5);
    const char alphabet[] = "OF -0123456789.e\n#";
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes(int(random() % 400), '\0');
        // Odd rounds use characters that can spell the keyword, counts, numbers and comments; even
        // rounds use any byte.
        for (char& c : bytes)
            c = round % 2 ? alphabet[random() % (sizeof(alphabet) - 1)] : char(random());
        MeshFile3D_OFF off;
        if (load(off, bytes)) {
            ASSERT_TRUE(isSoundMesh(off.mesh));
        }
    }
}
