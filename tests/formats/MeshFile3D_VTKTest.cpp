/*
 * Checks a reader and writer of legacy VTK meshes with files put together in memory, most of them
 * variants of one unit square. Small builders make the header, the points and the polygon records
 * in either byte order; the fixture then writes the bytes, loads them and compares mode, faces,
 * positions and log with a table of cases. Mode 1 is text, mode 2 binary, and 0 means that the
 * head was not recognised. The last tests compare written files byte for byte and feed in cut and
 * random data.
 */
#include "MeshFormatFixtures.h"

#include "formats/MeshFile3D_VTK.h"

#include <algorithm>
#include <cstring>
#include <random>

using bvk::Mesh3D;
using bvk::MeshFile3D_VTK;

namespace {

const QString kTextVertexCrash = QStringLiteral("VTK Error: File (ASCII format) Vertex data was crashed!");
const QString kTextFacetCrash = QStringLiteral("VTK Error: File (ASCII format) Facet data was crashed!");
const QString kBinaryVertexCrash = QStringLiteral("VTK Error: File (BINARY format) Vertex data was crashed!");
const QString kBinaryFacetCrash = QStringLiteral("VTK Error: File (BINARY format) Facet data was crashed!");

const QByteArray kTextHead = "# vtk DataFile Version 2.0\nsquare\nASCII\nDATASET POLYDATA\n";
const QByteArray kBinaryHead = "# vtk DataFile Version 2.0\nsquare\nBINARY\nDATASET POLYDATA\n";

// Values in big-endian order, as legacy VTK files hold them, or little-endian.
template <class T>
void appendValues(QByteArray& out, std::initializer_list<T> values, bool big = true)
{
    // Copies the value in the host's order and turns it round, which gives big-endian on a
    // little-endian machine: 1.5 is held as 00 00 c0 3f and written as 3f c0 00 00. One-byte types
    // pass through unchanged.
    for (T v : values) {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        if (big)
            std::reverse(bytes, bytes + sizeof(T));
        out.append(bytes, int(sizeof(T)));
    }
}

// A binary square: points of the given type, then polygon records as int32 lists.
template <class T>
QByteArray binarySquare(const char* type, const std::vector<std::vector<int32_t>>& records, int announced = -1,
                        bool big = true)
{
    // The type word and T are given separately and have to agree, since the reader takes the size
    // of a value from the word alone.
    QByteArray out = kBinaryHead + "POINTS 4 " + type + "\n";
    appendValues<T>(out, {T(0), T(0), T(0), T(1), T(0), T(0), T(1), T(1), T(0), T(0), T(1), T(0)}, big);
    int total = 0;
    // The second number of the POLYGONS line counts the integers that follow, the leading corner
    // count of each record included: a triangle and a quad give 4 + 5 = 9.
    for (const auto& r : records)
        total += int(r.size()) + 1;
    // A negative value announces the true number of records. Another value changes just this
    // figure and not the total, which lets a header promise more polygons than are stored.
    out += "\nPOLYGONS " + QByteArray::number(announced < 0 ? int(records.size()) : announced) + " " +
           QByteArray::number(total) + "\n";
    for (const auto& r : records) {
        appendValues<int32_t>(out, {int32_t(r.size())}, big);
        for (int32_t i : r)
            appendValues<int32_t>(out, {i}, big);
    }
    out += "\n";
    return out;
}

// Empty faces mean that the file must be refused, and an empty message means that the log must
// stay silent. A refused file can thus be a silent one, and a loaded one may carry a message.
struct Case {
    const char* what;
    QByteArray bytes;
    Corners faces;
    QString message;
};

} // namespace

class VtkFormat : public FormatTest
{
protected:
    bool load(MeshFile3D_VTK& vtk, const QByteArray& bytes, const char* name = "part.vtk")
    {
        // Empties the cache first, so the outcome of a load does not depend on content that an
        // earlier case left there.
        clearCache();
        writeAll(path(name), bytes);
        return vtk.loadFile(path(name));
    }

    // Every file that loads holds the unit square.
    void check(const std::vector<Case>& cases, int mode)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            formatLog().clear();
            MeshFile3D_VTK vtk;
            EXPECT_EQ(load(vtk, c.bytes), !c.faces.empty());
            // Refused files must report the mode too, because it is settled by the head before
            // points or polygons are read.
            EXPECT_EQ(vtk.mode, mode);
            EXPECT_EQ(canonical(cornersOf(vtk.mesh)), canonical(c.faces));
            if (!c.faces.empty()) {
                // Four positions are expected in file order even where the faces use three of
                // them: a point without a face stays in the mesh.
                EXPECT_EQ(positionsOf(vtk.mesh), (std::vector<Xyz>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
            }
            EXPECT_EQ(formatLog(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        }
    }
};

TEST_F(VtkFormat, TextFiles)
{
    const QByteArray points = "POINTS 4 float\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n";
    const std::vector<Case> cases = {
        {"one point per line", kTextHead + points + "POLYGONS 1 4\n3 0 1 2\n", {{0, 1, 2}}, {}},
        {"several points per line", kTextHead + "POINTS 4 float\n0 0 0 1 0 0 1 1 0\n0 1 0\nPOLYGONS 1 4\n3 0 1 2\n",
         {{0, 1, 2}}, {}},
        {"one number per line", kTextHead + "POINTS 4 double\n0\n0\n0\n1\n0\n0\n1\n1\n0\n0\n1\n0\nPOLYGONS 2 8\n3 0 1\n2\n3 0 2 3\n",
         {{0, 1, 2}, {0, 2, 3}}, {}},
        {"a 4-corner record is two triangles", kTextHead + points + "POLYGONS 1 5\n4 0 1 2 3\n", {{0, 1, 2}, {0, 2, 3}}, {}},
        {"a record of two corners adds nothing", kTextHead + points + "POLYGONS 2 7\n2 0 1\n3 1 2 3\n", {{1, 2, 3}}, {}},
        {"other sections are ignored",
         kTextHead + points + "LINES 1 3\n2 0 1\nPOLYGONS 1 4\n3 0 1 2\nPOINT_DATA 4\nSCALARS s float\n", {{0, 1, 2}}, {}},
        {"CR LF", QByteArray(kTextHead + points + "POLYGONS 1 4\n3 0 1 2\n").replace("\n", "\r\n"), {{0, 1, 2}}, {}},
        {"an index outside the points", kTextHead + points + "POLYGONS 2 8\n3 0 1 4\n3 0 1 2\n", {{0, 1, 2}},
         QStringLiteral("VTK Error: [1] Face Indices Out of Range")},
        {"neither POLYDATA nor an unstructured grid", "# vtk DataFile Version 2.0\nx\nASCII\nDATASET STRUCTURED_GRID\n" + points,
         {}, {}},
        // Version 5 (VTK 9's writer): the cells as offsets and one connectivity array.
        {"offsets and connectivity", kTextHead + points + "POLYGONS 3 7\nOFFSETS vtktypeint64\n0 3\n7\n"
                                                         "CONNECTIVITY vtktypeint64\n0 1 2\n0 1\n2 3\n",
         {{0, 1, 2}, {0, 1, 2}, {0, 2, 3}}, {}},
        {"offsets that do not end at the connectivity", kTextHead + points + "POLYGONS 2 4\nOFFSETS vtktypeint64\n0 3\n"
                                                                       "CONNECTIVITY vtktypeint64\n0 1 2 3\n",
         {}, kTextFacetCrash},
        // An unstructured grid (meshio's): only its triangles, quads and polygons are faces.
        {"grid cells by type", "# vtk DataFile Version 4.2\nx\nASCII\nDATASET UNSTRUCTURED_GRID\n" + points +
                                   "CELLS 3 11\n3 0 1 2\n2 0 1\n4 0 1 2 3\nCELL_TYPES 3\n5\n3\n10\n",
         {{0, 1, 2}}, {}},
        {"grid cells of version 5", "# vtk DataFile Version 5.1\nx\nASCII\nDATASET UNSTRUCTURED_GRID\n" + points +
                                        "CELLS 3 7\nOFFSETS vtktypeint64\n0\n3\n7\nCONNECTIVITY vtktypeint64\n0\n1\n2\n0\n1\n2\n3\n"
                                        "CELL_TYPES 2\n5\n9\n",
         {{0, 1, 2}, {0, 1, 2}, {0, 2, 3}}, {}},
        {"grid without cell types", "# vtk DataFile Version 4.2\nx\nASCII\nDATASET UNSTRUCTURED_GRID\n" + points +
                                        "CELLS 1 4\n3 0 1 2\n",
         {}, kTextFacetCrash},
        {"no POINTS", kTextHead + "POLYGONS 1 4\n3 0 1 2\n", {}, kTextVertexCrash},
        {"zero points", kTextHead + "POINTS 0 float\nPOLYGONS 1 4\n3 0 1 2\n", {}, kTextVertexCrash},
        {"negative point count", kTextHead + "POINTS -4 float\n0 0 0\nPOLYGONS 1 4\n3 0 1 2\n", {}, kTextVertexCrash},
        {"huge point count", kTextHead + "POINTS 4000000000000 float\n0 0 0\nPOLYGONS 1 4\n3 0 1 2\n", {}, kTextVertexCrash},
        {"fewer points than announced", kTextHead + "POINTS 5 float\n0 0 0\n1 0 0\n1 1 0\n0 1 0\nPOLYGONS 1 4\n3 0 1 2\n",
         {}, kTextVertexCrash},
        {"a point that is not finite", kTextHead + "POINTS 3 float\n0 0 0\n1 nan 0\n1 1 0\nPOLYGONS 1 4\n3 0 1 2\n", {},
         kTextVertexCrash},
        {"no POLYGONS", kTextHead + points, {}, kTextFacetCrash},
        {"fewer polygons than announced", kTextHead + points + "POLYGONS 3 12\n3 0 1 2\n3 0 2 3\n", {}, kTextFacetCrash},
        {"a corner count past the data", kTextHead + points + "POLYGONS 1 4\n4 0 1 2\n", {}, kTextFacetCrash},
        {"negative corner count", kTextHead + points + "POLYGONS 1 4\n-3 0 1 2\n", {}, kTextFacetCrash},
        {"huge polygon count", kTextHead + points + "POLYGONS 99999999999 4\n3 0 1 2\n", {}, kTextFacetCrash},
    };
    check(cases, 1);
}

TEST_F(VtkFormat, BinaryFiles)
{
    QByteArray shortPoints = binarySquare<float>("float", {{0, 1, 2}});
    // The POINTS line takes 15 bytes, so this keeps 41 of the 48 bytes that twelve floats need.
    shortPoints.truncate(kBinaryHead.size() + 16 + 40);
    QByteArray cutRecord = binarySquare<float>("float", {{0, 1, 2}});
    // Takes off the closing newline and the whole last index, four bytes, so the record has two of
    // its three corners.
    cutRecord.chop(5);
    QByteArray hugeCorners = binarySquare<float>("float", {{0, 1, 2}});
    // The record of 16 bytes and the newline after it put the corner count 17 bytes before the
    // end. It becomes 0x40000000, and read the other way round it is still 64, so neither byte
    // order fits the data.
    hugeCorners.replace(hugeCorners.size() - 17, 4, QByteArray("\x40\0\0\0", 4));
    // The order of the bytes is found from what fits: a corner count of 4 stored little-endian
    // reads as 67,108,864 when taken as big-endian, far past the end of the file, so the other
    // order is tried.
    const std::vector<Case> cases = {
        {"float points", binarySquare<float>("float", {{0, 1, 2}}), {{0, 1, 2}}, {}},
        {"double points", binarySquare<double>("double", {{0, 1, 2}}), {{0, 1, 2}}, {}},
        {"int points", binarySquare<int32_t>("int", {{0, 1, 2}}), {{0, 1, 2}}, {}},
        {"unsigned char points", binarySquare<uint8_t>("unsigned_char", {{0, 1, 2}}), {{0, 1, 2}}, {}},
        {"a 4-corner record is two triangles", binarySquare<float>("float", {{0, 1, 2, 3}}), {{0, 1, 2}, {0, 2, 3}}, {}},
        {"an index outside the points", binarySquare<float>("float", {{0, 1, 9}, {1, 2, 3}}), {{1, 2, 3}},
         QStringLiteral("VTK Error: [1] Face Indices Out of Range")},
        {"points block cut short", shortPoints, {}, kBinaryVertexCrash},
        {"more polygons announced than stored", binarySquare<float>("float", {{0, 1, 2}}, 2), {}, kBinaryFacetCrash},
        {"last record cut short", cutRecord, {}, kBinaryFacetCrash},
        {"a corner count past the data", hugeCorners, {}, kBinaryFacetCrash},
        {"zero polygons", binarySquare<float>("float", {}), {}, kBinaryFacetCrash},
        // As this program wrote them before: read little-endian, since only so they fit.
        {"little-endian file of an earlier version", binarySquare<float>("float", {{0, 1, 2, 3}}, -1, false),
         {{0, 1, 2}, {0, 2, 3}}, {}},
        {"little-endian doubles", binarySquare<double>("double", {{0, 1, 2}}, -1, false), {{0, 1, 2}}, {}},
    };
    check(cases, 2);
}

TEST_F(VtkFormat, TheHeadDecides)
{
    QByteArray titledAscii = binarySquare<float>("float", {{0, 1, 2}});
    // The word lands in the title line, ahead of the real BINARY line. The reader then takes the
    // file for text and fails on the raw numbers, yet it has read it, so mode and digest are set.
    titledAscii.replace("square", "ASCII part");
    struct Case {
        const char* what;
        QByteArray bytes;
        bool read;
        int mode;
    };
    // None of these files loads; what differs is how far the reader gets. An unrecognised head
    // leaves mode 0 and no digest, and 1024 blanks are enough to push the head out of the part
    // that is searched.
    const Case cases[] = {
        {"ASCII in the title makes a binary file text", titledAscii, true, 1},
        {"upper-case VTK is refused", QByteArray(kTextHead).replace("vtk", "VTK") + "POINTS 3 float\n0 0 0\n", false, 0},
        {"neither ASCII nor BINARY", "# vtk DataFile Version 2.0\nx\nTEXT\nDATASET POLYDATA\n", false, 0},
        {"vtk after the first 1024 bytes", QByteArray(1024, ' ') + kTextHead, false, 0},
        {"empty file", QByteArray(), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshFile3D_VTK vtk;
        EXPECT_FALSE(load(vtk, c.bytes));
        EXPECT_EQ(vtk.mode, c.mode);
        EXPECT_EQ(vtk.digest.empty(), !c.read);
    }
}

TEST_F(VtkFormat, WrittenLayout)
{
    const Mesh3D triangle = makeMesh({{0, 0, 0}, {1.5f, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    MeshFile3D_VTK text;
    Mesh3D::copyAssign(text.mesh, triangle);
    ASSERT_TRUE(text.saveFile(path("tri.vtk"), 1));
    // The second line is the name of the file without its folder. Text files end their lines in CR
    // LF, while the binary file below uses a bare LF, because there a CR would be one more byte
    // among the data.
    const QByteArray expected = "# vtk DataFile Version 2.0\r\ntri.vtk\r\nASCII\r\nDATASET POLYDATA\r\n"
                                "POINTS 3 float\r\n0 0 0\r\n1.5 0 0\r\n0 1 0\r\n\r\n"
                                "POLYGONS 1 4\r\n3 0 1 2\r\n\r\n";
    EXPECT_EQ(readAll(path("tri.vtk")).toStdString(), expected.toStdString());

    MeshFile3D_VTK binary;
    Mesh3D::copyAssign(binary.mesh, triangle);
    ASSERT_TRUE(binary.saveFile(path("tri_bin.vtk"), 2));
    // Big-endian numbers: 1.5 is 3f c0 00 00.
    QByteArray bytes = "# vtk DataFile Version 2.0\ntri_bin.vtk\nBINARY\nDATASET POLYDATA\nPOINTS 3 float\n";
    appendValues<float>(bytes, {0, 0, 0, 1.5f, 0, 0, 0, 1, 0});
    // Checks the test's own builder first, so a mistake in its byte order shows here and not as a
    // difference in the written file.
    ASSERT_TRUE(bytes.contains(QByteArray("\x3f\xc0\0\0", 4)));
    bytes += "\nPOLYGONS 1 4\n";
    // The corner count and three indices make four integers, which is the 4 in the line above.
    appendValues<int32_t>(bytes, {3, 0, 1, 2});
    bytes += "\n";
    EXPECT_EQ(readAll(path("tri_bin.vtk")).toHex().toStdString(), bytes.toHex().toStdString());
}

TEST_F(VtkFormat, TruncatedAndGarbageFilesFailCleanly)
{
    const QByteArray text = kTextHead + "POINTS 4 float\n0 0 0 1 0 0\n1 1 0\n0 1 0\nPOLYGONS 2 9\n3 0 1 2\n4 0 1 2 3\n";
    const QByteArray binary = binarySquare<double>("double", {{0, 1, 2}, {0, 1, 2, 3}});
    for (const QByteArray& whole : {text, binary}) {
        for (int n = 0; n <= whole.size(); ++n) {
            MeshFile3D_VTK vtk;
            // A prefix may still load, for instance one that lacks just the final newline, so
            // success is not counted as a failure. What is required is that a mesh which does load
            // is sound.
            if (load(vtk, whole.left(n))) {
                ASSERT_TRUE(isSoundMesh(vtk.mesh)) << n;
            }
        }
    }
    std::mt19937 random(3);
    for (int round = 0; round < 300; ++round) {
        QByteArray tail(int(random() % 300), '\0');
        // Odd rounds draw from the 14 characters that numbers in text are made of, so some of the
        // data parses; even rounds use raw bytes.
        for (char& c : tail)
            c = round % 2 ? "0123456789 -.\n"[random() % 14] : char(random());
        // Multiples of 3 get the binary head. Together with odd and even rounds this pairs both
        // heads with both kinds of data within six rounds: round 0 is raw bytes under a binary
        // head, round 3 digits under the same head.
        const QByteArray head = round % 3 == 0 ? kBinaryHead + "POINTS 3 float\n" : kTextHead + "POINTS 3 float\n";
        MeshFile3D_VTK vtk;
        // The same tail serves as points and as polygons, so bad data reaches the second section
        // as well when the points happen to pass.
        if (load(vtk, head + tail + "\nPOLYGONS 2 8\n" + tail)) {
            ASSERT_TRUE(isSoundMesh(vtk.mesh));
        }
    }
}
