// Crafted values in otherwise sound mesh files, one table of file kind x field x bad value: each
// row is either refused with the true defect as its reason, or loaded with the faces that are
// sound and a notice that tells how many were left out and why. The text writers are judged by
// the numbers in their bytes: every coordinate must be there as the float it was.

#include "MeshFormatFixtures.h"

#include "formats/MeshFileData.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <set>

using bvk::Mesh3D;

namespace {

// Three vertices give the sound indices 0 to 2. The face count is left as %1 for plyText to fill
// in. The list count is declared uchar, so a "-1" in a face line lies outside its own declared
// type.
const QByteArray kPlyHead = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                            "property float z\nelement face %1\nproperty list uchar int vertex_indices\nend_header\n"
                            "0 0 0\n1 0 0\n0 1 0\n";

// The caller keeps the face count and the number of lines in step, since nothing here compares
// them. The head is copied first because replace edits its object in place and kPlyHead is shared.
QByteArray plyText(int faces, const QByteArray& faceLines)
{
    return QByteArray(kPlyHead).replace("%1", QByteArray::number(faces)) + faceLines;
}

// The list count is declared char here, a signed type in PLY, so a negative count can be stored in
// a binary file at all. The floats and corners are copied straight from memory, so the
// little-endian header is true only on a little-endian machine.
QByteArray plyBinaryNegativeCount()
{
    QByteArray out = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                     "property float z\nelement face 1\nproperty list char int vertex_indices\nend_header\n";
    const float xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    out.append(reinterpret_cast<const char*>(xyz), sizeof(xyz));
    // One byte 0xFF, which is -1 when read as the signed count.
    out.append(char(-1));
    const int32_t corners[3] = {0, 1, 2};
    out.append(reinterpret_cast<const char*>(corners), sizeof(corners));
    return out;
}

// The four points allow indices 0 to 3, and -1 ends a polygon. "0 1 2 -1 0 1 7 -1" is therefore
// one sound triangle followed by one whose last corner has no point.
QByteArray x3d(const char* coordIndex)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile=\"Interchange\" version=\"3.3\"><Scene><Shape>"
                      "<IndexedFaceSet coordIndex=\"") +
           coordIndex + "\"><Coordinate point=\"0 0 0 1 0 0 0 1 0 1 1 0\"/></IndexedFaceSet></Shape></Scene></X3D>\n";
}

// The first triangle is sound whatever is passed, so a bad thirdCorner spoils just the second.
// With three vertices, "3" is the first index out of range.
QByteArray amf(const char* thirdCorner)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<amf unit=\"millimeter\"><object id=\"0\"><mesh><vertices>";
    for (const char* v : {"<x>0</x><y>0</y><z>0</z>", "<x>1</x><y>0</y><z>0</z>", "<x>0</x><y>1</y><z>0</z>"})
        out += QByteArray("<vertex><coordinates>") + v + "</coordinates></vertex>";
    out += "</vertices><volume><triangle><v1>0</v1><v2>1</v2><v3>2</v3></triangle>";
    out += QByteArray("<triangle><v1>0</v1><v2>1</v2><v3>") + thirdCorner + "</v3></triangle>";
    return out + "</volume></mesh></object></amf>\n";
}

// The argument starts with the rest of the POLYGONS line: the polygon count, then how many
// integers follow. "2 8" is two triangles of one count and three indices each, 2 x 4 = 8.
QByteArray vtk(const char* polygons)
{
    return QByteArray("# vtk DataFile Version 3.0\ncrafted\nASCII\nDATASET POLYDATA\nPOINTS 3 float\n0 0 0 1 0 0 0 1 0\n"
                      "POLYGONS ") +
           polygons;
}

// The text "solid" file in UTF-16, with or without the byte-order mark.
QByteArray wideStl(bool bigEndian, bool mark)
{
    const QString text = QString::fromLatin1(textStl(twoTriangles()));
    QByteArray out;
    if (mark)
        out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // Each code unit is split by shifting, not copied from memory, so the byte order is the one
    // asked for on any machine. The letter 's' (0x73) becomes 73 00 in little-endian and 00 73 in
    // big-endian.
    for (QChar c : text) {
        const char low = char(c.unicode() & 0xFF);
        const char high = char(c.unicode() >> 8);
        // The high byte of this text is zero. It is added as a single char, because adding it as a
        // C string would stop at the zero and lose it.
        out += bigEndian ? QByteArray(1, high) + low : QByteArray(1, low) + high;
    }
    return out;
}

} // namespace

class CraftedValues : public FormatTest {};

// A row with faces 0 must be refused with why as the fault. Any other row must load as a mesh and
// report leftOut and why in its notice. Each row has its own file name and a fresh record, so
// nothing carries over from the row before.
TEST_F(CraftedValues, EveryBadValueIsRefusedForItsDefectOrLeftOutWithANotice)
{
    const Tri t1 = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const Tri t2 = {0, 0, 0, 0, 1, 0, 0, 0, 1};
    const Tri t3 = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Case {
        const char* kind;
        const char* field;
        const char* value;
        const char* file;
        QByteArray bytes;
        size_t faces;       // faces loaded; 0: the file is refused
        uint64_t leftOut;   // faces the notice counts
        bvk::LoadFault why; // the refusal's fault, or the notice's reason
    };
    // Left-out faces are counted as triangles: in b.obj the triangle and the four-cornered face
    // make 1 + 2 = 3. The count 2147483648 in b.off is one more than a signed 32-bit integer
    // holds.
    const Case cases[] = {
        {"OBJ", "face index", "past the vertex count", "a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 9\n", 1, 1,
         bvk::LoadIndexOutOfRange},
        {"OBJ", "face index", "every face past the vertex count", "b.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\nf 4 5 6 7\n",
         0, 3, bvk::LoadIndexOutOfRange},
        {"OFF", "face index", "past the vertex count", "a.off", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0 1 3\n", 1, 1,
         bvk::LoadIndexOutOfRange},
        {"OFF", "corner count", "2^31", "b.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n2147483648 0 1 2\n", 0, 1,
         bvk::LoadOversizePolygon},
        {"OFF", "corner count", "more than the line holds", "c.off", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n5 0 1 2\n", 1,
         1, bvk::LoadOversizePolygon},
        {"OFF", "corner count", "-1", "d.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n-1 0 1 2\n", 0, 1, bvk::LoadNegativeCount},
        {"PLY text", "list count", "-1", "a.ply", plyText(1, "-1 0 1 2\n"), 0, 1, bvk::LoadNegativeCount},
        {"PLY text", "list count", "-1 beside a sound face", "b.ply", plyText(2, "3 0 1 2\n-1 0 1 2\n"), 1, 1,
         bvk::LoadNegativeCount},
        {"PLY text", "face index", "past the vertex count", "c.ply", plyText(2, "3 0 1 2\n3 0 1 3\n"), 1, 1,
         bvk::LoadIndexOutOfRange},
        {"PLY binary", "list count", "-1", "d.ply", plyBinaryNegativeCount(), 0, 0, bvk::LoadNegativeCount},
        {"X3D", "coordIndex", "past the points", "a.x3d", x3d("0 1 2 -1 0 1 7 -1"), 1, 1, bvk::LoadIndexOutOfRange},
        {"X3D", "coordIndex", "every polygon past the points", "b.x3d", x3d("0 1 9 -1"), 0, 1, bvk::LoadIndexOutOfRange},
        {"AMF", "v3", "past the vertices", "a.amf", amf("3"), 1, 1, bvk::LoadIndexOutOfRange},
        {"VTK", "polygon index", "past the points", "a.vtk", vtk("2 8\n3 0 1 2\n3 0 1 5\n"), 1, 1, bvk::LoadIndexOutOfRange},
        {"STL binary", "facet count", "1 for 2 facets", "a.stl", binaryStl({t1, t2}, 1), 1, 1, bvk::LoadUncountedRecords},
        {"STL binary", "facet count", "0 for 3 facets", "b.stl", binaryStl({t1, t2, t3}, 0), 0, 3, bvk::LoadUncountedRecords},
        {"STL text", "encoding", "UTF-16 little-endian with its mark", "c.stl", wideStl(false, true), 0, 0, bvk::LoadWideText},
        {"STL text", "encoding", "UTF-16 big-endian without a mark", "d.stl", wideStl(true, false), 0, 0, bvk::LoadWideText},
        {"3MF", "file name", "holds *", "a*b.3mf", QByteArray("PK\x03\x04", 4) + QByteArray(60, '\0'), 0, 0,
         bvk::LoadIllegalName},
        {"AMF zipped", "file name", "holds ?", "a?b.amf", QByteArray("PK\x03\x04", 4) + QByteArray(60, '\0'), 0, 0,
         bvk::LoadIllegalName},
    };
    // Texts of two general faults. Each refusal below must read differently from both, so a
    // specific defect cannot hide behind a general message.
    MeshFileData plain;
    plain.fault = bvk::LoadNoData;
    const QString noFacets = plain.faultText(path("x.obj"));
    plain.fault = bvk::LoadDamaged;
    const QString damaged = plain.faultText(path("x.obj"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + ", " + c.field + ": " + c.value);
        const QString file = path(c.file);
        writeAll(file, c.bytes);
        MeshFileData record;
        const int result = record.loadMeshFile(file);
        if (c.faces == 0) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(record.fault, c.why);
            const QString text = record.faultText(file);
            EXPECT_FALSE(text.isEmpty());
            EXPECT_NE(text, noFacets);
            EXPECT_NE(text, damaged);
            // A refused file has no mesh or notice to check, so the row ends here.
            continue;
        }
        ASSERT_EQ(result, 3);
        EXPECT_EQ(record.mesh.faces.size(), c.faces);
        EXPECT_TRUE(isSoundMesh(record.mesh));
        EXPECT_EQ(record.facesLeftOut, c.leftOut);
        EXPECT_EQ(record.leftOutReason, c.why);
        // The notice names the file, the count and the reason.
        MeshFileData reason;
        // A record with just the fault set yields the bare reason text. It is asked for the same
        // file as the notice, since the notice must contain that text word for word.
        reason.fault = c.why;
        const QString notice = record.leftOutText(file);
        EXPECT_TRUE(notice.contains(QLatin1String(c.file))) << notice.toStdString();
        EXPECT_TRUE(notice.contains(QString::number(c.leftOut))) << notice.toStdString();
        EXPECT_TRUE(notice.contains(reason.faultText(file))) << notice.toStdString();
    }
}

// The bytes are checked before the reader is used, so a writer and a reader that err in the same
// way cannot cancel each other out.
TEST_F(CraftedValues, TextWritersKeepEveryCoordinateExactly)
{
    // Coordinates "%g" would round: 100.00049 to 100 (0.5 µm off), 123456.79 to 123457.
    const Mesh3D source = makeMesh({{100.00049f, -0.1f, 1.0f / 3}, {123456.79f, 1e-7f, 2.5e-5f},
                                    {-99.99951f, 7.0000005f, 0.f}, {3.14159274f, -2.71828175f, 1e30f}},
                                   {{0, 1, 2}, {0, 2, 3}});
    // Floats are compared by bit pattern, so a value that is off by the last digit counts as
    // missing. For example, 7.0000005f is the next float above 7.
    std::set<uint32_t> wanted;
    for (const Mesh3D::Vertex& v : source.vertices) {
        for (float c : {v.position.x, v.position.y, v.position.z}) {
            uint32_t bits = 0;
            std::memcpy(&bits, &c, 4);
            wanted.insert(bits);
        }
    }
    // Takes an optional sign, digits with or without a fraction, or a fraction alone, then an
    // optional exponent. It also picks up counts, indices and version numbers. These do no harm,
    // as the test asks just whether the wanted values are among those found.
    const QRegularExpression number(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    for (const char* name : {"t.stl", "t.obj", "t.off", "t.ply", "t.vtk", "t.x3d", "t.amf"}) {
        SCOPED_TRACE(name);
        const QString file = path(name);
        MeshFileData record;
        // Each format gets its own copy, so source stays the reference for all of them.
        Mesh3D::copyAssign(record.mesh, source);
        ASSERT_TRUE(record.saveMeshFile(file, 1));
        // Every number in the bytes, read as a float in the C form whatever the locale.
        std::set<uint32_t> found;
        const QString text = QString::fromLatin1(readAll(file));
        for (auto it = number.globalMatch(text); it.hasNext();) {
            const QByteArray piece = it.next().captured().toLatin1();
            // std::from_chars accepts a leading minus but not a plus, so a plus is stepped over.
            const char* begin = piece.constData() + (piece.startsWith('+') ? 1 : 0);
            float v = 0.f;
            std::from_chars(begin, piece.constData() + piece.size(), v);
            uint32_t bits = 0;
            std::memcpy(&bits, &v, 4);
            found.insert(bits);
        }
        for (uint32_t bits : wanted)
            EXPECT_TRUE(found.count(bits)) << "float bits " << std::hex << bits;
        // The cache is emptied so that the load below has to parse the file just written.
        clearCache();
        MeshFileData back;
        ASSERT_EQ(back.loadMeshFile(file), 3);
        std::vector<Xyz> got = positionsOf(back.mesh);
        std::vector<Xyz> expected = positionsOf(source);
        // Readers may return vertices in another order, so both sides are sorted. The lists must
        // still agree in length, so a lost or repeated position fails.
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected);
    }
}
