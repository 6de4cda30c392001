/*
 * Checks PLY reading and writing, in text and in both binary byte orders. header() builds the head
 * of a test file and PlyBytes its binary body, and the fixture's load() writes the joined bytes to
 * disk and loads them. The tests go from the parts to the whole: header parsing, text and binary
 * bodies, the choice of mode by the head, single typed reads through PlyBinaryCursor, the exact
 * bytes written, and damaged input. The types used in a PlyBytes body must match the properties
 * declared in its header, or the reader sees shifted data.
 */
#include "MeshFormatFixtures.h"

#include "formats/MeshFile3D_PLY.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using bvk::Mesh3D;
using bvk::MeshFile3D_PLY;
using bvk::PlyBinaryCursor;
using bvk::PlyElement;

namespace {

const QString kTextVertexCrash = QStringLiteral("PLY Error: File (ASCII format) Vertex data was crashed!");
const QString kTextFacetCrash = QStringLiteral("PLY Error: File (ASCII format) Facet data was crashed!");
const QString kBinaryVertexCrash = QStringLiteral("PLY Error: File (BINARY format) Vertex data was crashed!");
const QString kBinaryFacetCrash = QStringLiteral("PLY Error: File (BINARY format) Facet data was crashed!");

const QByteArray kXyz = "property float x\nproperty float y\nproperty float z\n";
// In a binary body a triangle of this list takes 1 byte for the count and 3 * 4 for the indices,
// 13 in all.
const QByteArray kFaces = "property list uchar int vertex_indices\n";

QByteArray header(const char* format, const QByteArray& vertexProperties, int vertices, int faces,
                  const QByteArray& faceProperties = kFaces)
{
    // The counts go in unchecked and need not match the body, which lets the tests announce -3
    // vertices or more lines than follow. The part up to the first element line is 21 characters
    // long for ascii; the tests cut there with mid(21) to put in lines of their own.
    return QByteArray("ply\nformat ") + format + " 1.0\nelement vertex " + QByteArray::number(vertices) + "\n" +
           vertexProperties + "element face " + QByteArray::number(faces) + "\n" + faceProperties + "end_header\n";
}

// Binary values in either byte order.
struct PlyBytes {
    bool bigEndian = false;
    QByteArray out;

    // T sets how many bytes are written, so add<uint16_t>(4) gives 04 00, or 00 04 with bigEndian.
    // memcpy takes the host's order and bigEndian reverses it, which makes both names true on a
    // little-endian host. Returning *this lets a whole record be written as one chain.
    template <class T>
    PlyBytes& add(T v)
    {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        if (bigEndian)
            std::reverse(bytes, bytes + sizeof(T));
        out.append(bytes, sizeof(T));
        return *this;
    }
};

const std::vector<Xyz> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// Points on a circle: a convex polygon of n corners.
std::vector<Xyz> circle(int n)
{
    std::vector<Xyz> out;
    // Starts at (1, 0, 0) and steps by 360 / n degrees, 1.8 for n = 200. i stops at n - 1, so the
    // first point is not repeated at the end.
    for (int i = 0; i < n; ++i)
        out.push_back({float(std::cos(2 * M_PI * i / n)), float(std::sin(2 * M_PI * i / n)), 0.f});
    return out;
}

} // namespace

class PlyFormat : public FormatTest
{
protected:
    bool load(MeshFile3D_PLY& ply, const QByteArray& bytes)
    {
        // The path is the same for each case, so whatever is cached for it has to go before the
        // new bytes are written.
        clearCache();
        writeAll(path("part.ply"), bytes);
        return ply.loadFile(path("part.ply"));
    }
};

TEST_F(PlyFormat, HeaderParse)
{
    // 251 properties that play no role. With x, y and z they make 254, the most that is accepted
    // here; one more and the header is refused.
    QByteArray wide;
    for (int i = 0; i < 251; ++i)
        wide += "property uchar p" + QByteArray::number(i) + "\n";
    struct Case {
        const char* what;
        QByteArray text;
        std::vector<std::string> elements; // empty: refused
        // The returned start must be the text size less this number: 2 where the body AB follows,
        // otherwise 0. A refused header is held to the same rule and returns the size of the text.
        int bodyOffset = 0;                // from the end of the text
    };
    // The upper-case case restores end_header, since that keyword is matched in lower case alone.
    // In comment element 0 the second word becomes the name and the third the count, which gives
    // an element called element. Of the lists ver, vertex_index and vertices, the first lacks vert
    // and the second wins. A binary body begins right behind the line end, so a CR LF must be
    // skipped as two bytes.
    const Case cases[] = {
        {"plain", header("ascii", kXyz, 3, 1), {"vertex", "face"}},
        {"upper-case element and property lines",
         "ply\nformat ascii 1.0\n" + header("ascii", kXyz, 3, 1).mid(21).toUpper().replace("END_HEADER", "end_header"),
         {"vertex", "face"}},
        {"upper-case END_HEADER is no end", header("ascii", kXyz, 3, 1).replace("end_header", "END_HEADER"), {}},
        {"a comment naming element is an element line",
         "ply\nformat ascii 1.0\ncomment element 0\n" + header("ascii", kXyz, 3, 1).mid(21), {"element", "vertex", "face"}},
        {"other elements", header("ascii", kXyz + "property uchar red\n", 3, 1) .replace("end_header", "element edge 2\nproperty int v1\nend_header"),
         {"vertex", "face", "edge"}},
        {"the first list naming vert is the face list",
         header("ascii", kXyz, 3, 1, "property list uchar int ver\nproperty list uchar int vertex_index\nproperty list uchar int vertices\n"),
         {"vertex", "face"}},
        {"254 properties", header("ascii", kXyz + wide, 3, 1), {"vertex", "face"}},
        {"255 properties", header("ascii", kXyz + wide + "property uchar last\n", 3, 1), {}},
        {"property before any element", "ply\nformat ascii 1.0\nproperty float w\n" + header("ascii", kXyz, 3, 1).mid(21), {}},
        {"property without a name", header("ascii", kXyz + "property float\n", 3, 1), {}},
        {"list without its value type", header("ascii", kXyz, 3, 1, "property list uchar vertex_indices\n"), {}},
        {"no end_header", header("ascii", kXyz, 3, 1).replace("end_header", "end"), {}},
        {"a point cloud", "ply\nformat ascii 1.0\nelement vertex 3\n" + kXyz + "end_header\n", {}},
        {"no z", header("ascii", "property float x\nproperty float y\n", 3, 1), {}},
        {"z as a list", header("ascii", "property float x\nproperty float y\nproperty list uchar float z\n", 3, 1), {}},
        {"no face list", header("ascii", kXyz, 3, 1, "property list uchar int ver\n"), {}},
        {"negative count", header("ascii", kXyz, -3, 1), {}},
        {"count past 32 bits", header("ascii", kXyz, 3, 1).replace("vertex 3", "vertex 4294967296"), {}},
        {"CR LF: the body starts after the LF", header("binary_little_endian", kXyz, 3, 1).replace("\n", "\r\n") + "AB",
         {"vertex", "face"}, 2},
        {"LF: one character after the keyword", header("binary_little_endian", kXyz, 3, 1) + "AB", {"vertex", "face"}, 2},
        {"keyword at the very end", header("ascii", kXyz, 3, 1).replace("end_header\n", "end_header"), {"vertex", "face"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with one leftover element. A refused header has to clear the vector, or its empty
        // name would show up in names.
        std::vector<PlyElement> elements(1);
        const std::string text = c.text.toStdString();
        const size_t start = gf_plyParseHeader(elements, text);
        std::vector<std::string> names;
        for (const PlyElement& e : elements)
            names.push_back(e.name);
        EXPECT_EQ(names, c.elements);
        EXPECT_EQ(start, text.size() - size_t(c.bodyOffset));
    }

    // Case 5 has three lists in its face element, and index 1 is vertex_index.
    std::vector<PlyElement> elements;
    gf_plyParseHeader(elements, cases[5].text.toStdString());
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[1].faceList, 1);
    gf_plyParseHeader(elements, "ply\nformat ascii 1.0\nelement vertex 3\nproperty float confidence\n" + kXyz.toStdString() +
                                    "property float y\nproperty uchar blue\n" + "element face 1\n" + kFaces.toStdString() +
                                    "end_header\n");
    ASSERT_EQ(elements.size(), 2u);
    // The properties are confidence 0, x 1, y 2, z 3, y 4 and blue 5. So y ends up as 4, and red,
    // green and alpha, which no property plays, hold 255.
    const PlyElement& v = elements[0];
    EXPECT_EQ(v.count, 3u);
    // A repeated role keeps the last property that plays it.
    EXPECT_EQ(std::vector<int>({v.x, v.y, v.z, v.red, v.green, v.blue, v.alpha}), std::vector<int>({1, 4, 3, 255, 255, 5, 255}));
    // Type numbers as in TypedReads below: 6 is float, 1 is uchar and 4 is int. A list has
    // isScalar 0 and a countType beside its valueType.
    EXPECT_EQ(v.properties[0].valueType, 6);
    EXPECT_EQ(elements[1].properties[0].countType, 1);
    EXPECT_EQ(elements[1].properties[0].valueType, 4);
    EXPECT_EQ(elements[1].properties[0].isScalar, 0);
}

TEST_F(PlyFormat, TextFiles)
{
    const QByteArray square = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n";
    const QByteArray ascii = "ascii";
    struct Case {
        const char* what;
        QByteArray bytes;
        Corners faces;
        QString message;
    };
    // In 7 3 0 1 2 the 7 fills the flags property, so the corner count is the second number. The
    // count 4000000000 fits in 32 unsigned bits and passes the header, so the vertex block must
    // refuse it for lack of lines. A point cloud has no face list; its header is refused, which
    // fails the load without a message.
    const Case cases[] = {
        {"triangles", header(ascii, kXyz, 4, 2) + square + "3 0 1 2\n3 0 2 3\n", {{0, 1, 2}, {0, 2, 3}}, {}},
        {"upper-case element and property lines",
         "ply\nformat ascii 1.0\n" + header(ascii, kXyz, 4, 1).mid(21).toUpper().replace("END_HEADER", "end_header") +
             square + "3 0 1 2\n",
         {{0, 1, 2}}, {}},
        {"-1 names the last vertex", header(ascii, kXyz, 4, 1) + square + "3 0 1 -1\n", {{0, 1, 3}}, {}},
        {"a count of 4 is two triangles", header(ascii, kXyz, 4, 1) + square + "4 0 1 2 3\n", {{0, 1, 2}, {0, 2, 3}}, {}},
        {"a count of 2 adds nothing", header(ascii, kXyz, 4, 2) + square + "2 0 1\n3 1 2 3\n", {{1, 2, 3}}, {}},
        {"a confidence before x y z is no colour",
         header(ascii, "property float confidence\n" + kXyz, 4, 1) + "0.5 0 0 0\n0.5 1 0 0\n0.5 1 1 0\n0.5 0 1 0\n3 0 1 2\n",
         {{0, 1, 2}}, {}},
        {"colours and a face property before the list",
         header(ascii, kXyz + "property uchar red\nproperty uchar green\nproperty uchar blue\n", 4, 1,
                "property int flags\n" + kFaces) +
             "0 0 0 255 0 0\n1 0 0 0 255 0\n1 1 0 0 0 255\n0 1 0 9 9 9\n7 3 0 1 2\n",
         {{0, 1, 2}}, {}},
        {"other elements are passed over",
         QByteArray(header(ascii, kXyz, 4, 1)).replace("end_header", "element edge 2\nproperty int a\nproperty int b\nend_header") +
             square + "3 0 1 2\n0 1\n1 2\n",
         {{0, 1, 2}}, {}},
        {"empty lines are skipped", header(ascii, kXyz, 4, 1) + "\n0 0 0\n\n1 0 0\n1 1 0\n0 1 0\n\n3 0 1 2\n", {{0, 1, 2}}, {}},
        {"CR LF", QByteArray(header(ascii, kXyz, 4, 1) + square + "3 0 1 2\n").replace("\n", "\r\n"), {{0, 1, 2}}, {}},
        {"an index outside the vertices", header(ascii, kXyz, 4, 2) + square + "3 0 1 4\n3 0 1 2\n", {{0, 1, 2}},
         QStringLiteral("PLY Error: [1] Face Indices Out of Range")},
        {"a point cloud loads nothing", "ply\nformat ascii 1.0\nelement vertex 4\n" + kXyz + "end_header\n" + square, {}, {}},
        {"fewer vertex lines than announced", header(ascii, kXyz, 5, 1) + square, {}, kTextVertexCrash},
        {"fewer face lines than announced", header(ascii, kXyz, 4, 3) + square + "3 0 1 2\n", {}, kTextFacetCrash},
        {"a huge vertex count", header(ascii, kXyz, 4, 1).replace("vertex 4", "vertex 4000000000") + square, {},
         kTextVertexCrash},
        {"a vertex that is not finite", header(ascii, kXyz, 4, 1) + "0 0 0\n1 0 inf\n1 1 0\n0 1 0\n3 0 1 2\n", {},
         kTextVertexCrash},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        formatLog().clear();
        MeshFile3D_PLY ply;
        EXPECT_EQ(load(ply, c.bytes), !c.faces.empty());
        // Holds for the refused files as well, because the mode follows from the head and not from
        // the outcome.
        EXPECT_EQ(ply.mode, 1);
        EXPECT_EQ(canonical(cornersOf(ply.mesh)), canonical(c.faces));
        if (!c.faces.empty()) {
            // All four positions must come back in file order, including one that no face uses.
            EXPECT_EQ(positionsOf(ply.mesh), kSquare);
        }
        EXPECT_EQ(formatLog(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }

    // A vertex line with fewer values than properties is (0, 0, 0); colours not given stay opaque black.
    MeshFile3D_PLY ply;
    ASSERT_TRUE(load(ply, header(ascii, kXyz + "property uchar red\nproperty uchar alpha\n", 3, 1) +
                              "5 5 5 300 7\n1 0 0\n0 1 0 -1 0\n3 0 1 2\n"));
    EXPECT_EQ(positionsOf(ply.mesh), (std::vector<Xyz>{{5, 5, 5}, {0, 0, 0}, {0, 1, 0}}));
    // Red sits in the lowest byte and alpha in the highest. 300 keeps its low 8 bits, 300 - 256 =
    // 44 = 0x2C, and with alpha 7 gives 0x0700002C. The short second line leaves 0xFF000000. In
    // the third, -1 becomes 0xFF and alpha is 0, giving 0x000000FF.
    EXPECT_EQ(ply.vertexColors, (std::vector<uint32_t>{0x0700002Cu, 0xFF000000u, 0x000000FFu}));
}

TEST_F(PlyFormat, BinaryFiles)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        Corners faces;
        QString message;
    };
    std::vector<Case> cases;
    // Each body is built once per byte order, little-endian first, so cases[0] to cases[2] are
    // little-endian; the colour check at the end relies on that.
    for (bool big : {false, true}) {
        const char* format = big ? "binary_big_endian" : "binary_little_endian";
        auto body = [big]() { return PlyBytes{big, {}}; };
        // The argument passes on its type and not its value: squareOf(double()) writes the twelve
        // coordinates as doubles.
        auto squareOf = [&](auto value) {
            PlyBytes b = body();
            for (const Xyz& p : kSquare)
                for (float v : p)
                    b.add(decltype(value)(v));
            return b;
        };
        PlyBytes floats = squareOf(float());
        // A copy, because floats is the start of several bodies below and must stay at 48 bytes of
        // vertices.
        PlyBytes tri = floats;
        tri.add<uint8_t>(3).add<int32_t>(0).add<int32_t>(1).add<int32_t>(2);
        cases.push_back({big ? "big-endian floats" : "little-endian floats", header(format, kXyz, 4, 1) + tri.out, {{0, 1, 2}}, {}});

        PlyBytes doubles = squareOf(double());
        doubles.add<uint16_t>(4).add<uint32_t>(0).add<uint32_t>(1).add<uint32_t>(2).add<uint32_t>(3);
        cases.push_back({"double points, ushort count, a quad",
                         header(format, "property double x\nproperty double y\nproperty double z\n", 4, 1,
                                "property list ushort uint vertex_indices\n") +
                             doubles.out,
                         {{0, 1, 2}, {0, 2, 3}}, {}});

        // A confidence before x, y, z and colours of other types than uchar.
        PlyBytes mixed = body();
        for (const Xyz& p : kSquare) {
            // One vertex is 16 bytes of confidence and position, then 4 + 2 + 1 + 4 bytes of
            // colour, 27 in all. A colour read with the wrong width would shift each vertex after
            // it.
            mixed.add<float>(0.25f).add<float>(p[0]).add<float>(p[1]).add<float>(p[2]);
            mixed.add<float>(0.5f).add<uint16_t>(0x1234).add<uint8_t>(9).add<int32_t>(-1);
        }
        // The edge list takes 1 + 2 * 2 = 5 bytes. The reader has to step over them by count and
        // type to find the face list behind.
        mixed.add<uint8_t>(2).add<int16_t>(7).add<int16_t>(-3);
        mixed.add<int8_t>(3).add<int16_t>(0).add<int16_t>(1).add<int16_t>(3);
        cases.push_back({"confidence and typed colours; an edge list before the face list",
                         header(format,
                                "property float confidence\n" + kXyz +
                                    "property float red\nproperty ushort green\nproperty uchar blue\nproperty int alpha\n",
                                4, 1, "property list uchar short edges\nproperty list char short vertex_indices\n") +
                             mixed.out,
                         {{0, 1, 3}}, {}});

        PlyBytes truncated = floats;
        // The count promises three indices and two follow, so 9 of 13 bytes are there.
        truncated.add<uint8_t>(3).add<int32_t>(0).add<int32_t>(1);
        cases.push_back({"the face list ends early", header(format, kXyz, 4, 1) + truncated.out, {}, kBinaryFacetCrash});
        PlyBytes hugeList = floats;
        // 0x7FFFFFFF indices of 4 bytes need about 8 GB, while 12 bytes follow. The count has to
        // be held against the data left.
        hugeList.add<uint32_t>(0x7FFFFFFF).add<int32_t>(0).add<int32_t>(1).add<int32_t>(2);
        cases.push_back({"a list count past the data", header(format, kXyz, 4, 1, "property list uint int vertex_indices\n") +
                             hugeList.out, {}, kBinaryFacetCrash});
        PlyBytes negativeList = floats;
        // The count is a signed char, so it is read as -3 and gets a message of its own instead of
        // the usual facet one.
        negativeList.add<int8_t>(-3).add<int32_t>(0).add<int32_t>(1).add<int32_t>(2);
        cases.push_back({"a negative list count", header(format, kXyz, 4, 1, "property list char int vertex_indices\n") +
                             negativeList.out, {}, QStringLiteral("PLY Error: A face list of -3 corners")});
        // Six vertices need 6 * 12 = 72 bytes and the body has 48 + 13 = 61, so the vertex block
        // fails before a face is looked at.
        cases.push_back({"fewer vertices than announced", header(format, kXyz, 6, 1) + tri.out, {}, kBinaryVertexCrash});
        PlyBytes skipped = tri;
        // The face has been read by the time the tail element's list runs out, 200 values
        // announced and one given. The whole file is still refused, with the facet message.
        skipped.add<uint8_t>(200).add<int32_t>(1);
        cases.push_back({"a list of another element past the data",
                         QByteArray(header(format, kXyz, 4, 1)).replace("end_header", "element tail 1\nproperty list uchar int v\nend_header") +
                             skipped.out, {}, kBinaryFacetCrash});
    }
    // A header line ending in CR LF: the body starts after the LF.
    PlyBytes crlf;
    for (const Xyz& p : kSquare)
        for (float v : p)
            crlf.add(v);
    crlf.add<uint8_t>(3).add<int32_t>(0).add<int32_t>(1).add<int32_t>(2);
    // The replace covers the header alone; run over the body as well, it could change binary bytes
    // that happen to equal LF.
    cases.push_back({"CR LF header", QByteArray(header("binary_little_endian", kXyz, 4, 1)).replace("\n", "\r\n") + crlf.out,
                     {{0, 1, 2}}, {}});
    // A uchar count of 200 is 200 indices.
    PlyBytes polygon;
    for (const Xyz& p : circle(200))
        for (float v : p)
            polygon.add(v);
    // 200 as a signed char would be -56, so this fails if uchar counts are read as signed.
    polygon.add<uint8_t>(200);
    for (int i = 0; i < 200; ++i)
        polygon.add<int32_t>(i);
    cases.push_back({"a uchar count of 200", header("binary_little_endian", kXyz, 200, 1) + polygon.out, {}, {}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        formatLog().clear();
        MeshFile3D_PLY ply;
        // The table lists no faces for this case, so it is picked out by its text, which must stay
        // equal to the one given above. A polygon of n corners makes n - 2 triangles, here 198.
        const bool polygonCase = std::string(c.what) == "a uchar count of 200";
        EXPECT_EQ(load(ply, c.bytes), !c.faces.empty() || polygonCase);
        EXPECT_EQ(ply.mode, 2);
        EXPECT_EQ(formatLog(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (polygonCase) {
            EXPECT_EQ(ply.mesh.faces.size(), 198u);
            EXPECT_EQ(ply.mesh.vertices.size(), 200u);
            continue;
        }
        EXPECT_EQ(canonical(cornersOf(ply.mesh)), canonical(c.faces));
        if (!c.faces.empty()) {
            EXPECT_EQ(positionsOf(ply.mesh), kSquare);
        }
    }

    // Colours are read by their declared type; the float red 0.5 truncates to 0.
    MeshFile3D_PLY typed;
    ASSERT_TRUE(load(typed, cases[2].bytes));
    // Built from alpha -1, which is 0xFF, blue 9, the low byte 0x34 of green 0x1234, and red 0:
    // together 0xFF093400.
    EXPECT_EQ(typed.vertexColors, std::vector<uint32_t>(4, 0xFF093400u));
}

TEST_F(PlyFormat, TheHeadDecides)
{
    const QByteArray body = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    struct Case {
        const char* what;
        QByteArray bytes;
        // Tells whether the head is accepted, not whether the load succeeds: the binary entries
        // have no body, yet they must get a mode and a digest.
        bool read;
        int mode;
        bool big;
    };
    // The form is looked for behind the format word, so ascii in an earlier comment has no say.
    // The words ply and format count in lower case alone, and a binary form that is not
    // little-endian is taken as big-endian.
    const Case cases[] = {
        {"ascii", header("ascii", kXyz, 3, 1) + body, true, 1, false},
        {"little-endian", header("binary_little_endian", kXyz, 3, 1), true, 2, false},
        {"big-endian", header("binary_big_endian", kXyz, 3, 1), true, 2, true},
        {"an unknown form counts as big-endian", header("binary", kXyz, 3, 1), true, 2, true},
        {"ascii only before the format word", "ply\ncomment ascii\nformat binary_little_endian 1.0\n", true, 2, false},
        {"upper-case PLY", header("ascii", kXyz, 3, 1).replace("ply", "PLY") + body, false, 0, false},
        {"upper-case FORMAT", header("ascii", kXyz, 3, 1).replace("format", "FORMAT") + body, false, 0, false},
        {"no format line", "ply\nelement vertex 3\n", false, 0, false},
        {"empty", QByteArray(), false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshFile3D_PLY ply;
        load(ply, c.bytes);
        EXPECT_EQ(ply.mode, c.mode);
        EXPECT_EQ(ply.digest.empty(), !c.read);
        // Entry 2 works on four bytes and swaps them for big-endian files. Entry 0 works on one
        // byte and has nothing to swap. A refused head leaves the order unswapped.
        EXPECT_EQ(ply.byteOrder[2](0x11223344u), c.big ? 0x44332211u : 0x11223344u);
        EXPECT_EQ(ply.byteOrder[0](0xABu), 0xABu);
    }
}

TEST_F(PlyFormat, TypedReads)
{
    struct Case {
        // 0 and 1 are the signed and unsigned 8-bit types, 2 and 3 those of 16 bits, 4 and 5 those
        // of 32. 7 and 8 are 64 bits wide, 6 is float and 9 is double.
        int type;
        std::vector<uint8_t> bytes; // little-endian
        int32_t asInt;
        float asFloat;
        uint64_t asUInt;
    };
    const uint64_t minus1 = ~uint64_t(0);
    // Integers read as int keep their low 32 bits: 0x100000005 gives 5, and a uint of all ones
    // gives -1. Floating values are cut towards zero and held at the limits instead, so -2.75
    // gives -2, and 3e9 gives INT32_MAX as int but 3000000000 through readUInt. NaN has fixed
    // results, INT32_MIN and 0.
    const Case cases[] = {
        {0, {0xFE}, -2, -2.f, minus1 - 1},
        {1, {0xFE}, 254, 254.f, 254},
        {2, {0x00, 0x80}, -32768, -32768.f, uint64_t(-32768)},
        {3, {0x00, 0x80}, 32768, 32768.f, 32768},
        {4, {0xFF, 0xFF, 0xFF, 0xFF}, -1, -1.f, minus1},
        {5, {0xFF, 0xFF, 0xFF, 0xFF}, -1, 4294967295.f, 0xFFFFFFFFu},
        {7, {0x05, 0, 0, 0, 0x01, 0, 0, 0}, 5, 4294967301.f, 0x100000005u},
        {8, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1, 18446744073709551615.f, minus1},
        {6, {0x00, 0x00, 0xC0, 0xC0}, -6, -6.f, uint64_t(-6)},          // -6.0f
        {6, {0x00, 0x00, 0x60, 0x40}, 3, 3.5f, 3},                      // 3.5f
        {9, {0, 0, 0, 0, 0, 0, 0x0C, 0x40}, 3, 3.5f, 3},               // 3.5
        {9, {0, 0, 0, 0, 0, 0, 0xF0, 0x7F}, INT32_MAX, INFINITY, minus1}, // +inf
        {9, {0, 0, 0, 0, 0, 0, 0xF8, 0x7F}, INT32_MIN, NAN, 0},           // NaN
        {9, {0, 0, 0, 192, 11, 90, 230, 65}, INT32_MAX, 3e9f, 3000000000u},             // 3e9
        {9, {0, 0, 0, 0, 0, 0, 6, 192}, -2, -2.75f, uint64_t(-2)},                         // -2.75
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        for (bool big : {false, true}) {
            std::string bytes(c.bytes.begin(), c.bytes.end());
            // The table is little-endian, and reversing the one value makes its big-endian form,
            // so both orders must give the same results.
            if (big)
                std::reverse(bytes.begin(), bytes.end());
            const bvk::PlyByteOrder& order = big ? bvk::gf_plyBigEndian() : bvk::gf_plyLittleEndian();
            // A read moves its cursor on, so each of the three kinds of read gets its own over the
            // same bytes.
            PlyBinaryCursor a(bytes.data(), bytes.size());
            PlyBinaryCursor b(bytes.data(), bytes.size());
            PlyBinaryCursor u(bytes.data(), bytes.size());
            EXPECT_EQ(a.readInt(c.type, order), c.asInt);
            const float f = b.readFloat(c.type, order);
            // NaN is not equal even to itself, so EXPECT_EQ could not pass here.
            if (std::isnan(c.asFloat)) {
                EXPECT_TRUE(std::isnan(f));
            } else {
                EXPECT_EQ(f, c.asFloat);
            }
            EXPECT_EQ(u.readUInt(c.type, order), c.asUInt);
            EXPECT_TRUE(a.atEnd() && b.atEnd() && u.atEnd());
            // Nothing is read past the end.
            EXPECT_EQ(a.readInt(c.type, order), 0);
            EXPECT_FALSE(a.ok());
            // The failed read returned 0, cleared ok() and left the position at the end.
            EXPECT_EQ(a.position(), bytes.size());
        }
    }
}

TEST_F(PlyFormat, WrittenLayout)
{
    const QByteArray head = "ply\nformat %1 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                            "property float nx\nproperty float ny\nproperty float nz\nproperty uchar red\n"
                            "property uchar green\nproperty uchar blue\nproperty uchar alpha\nelement face 1\n"
                            "property list uchar uint vertex_indices\nend_header\n";
    // Lies in z = 0 and turns counter-clockwise, so each vertex normal below is 0 0 1.
    const Mesh3D triangle = makeMesh({{0, 0, 0}, {1.5f, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    MeshFile3D_PLY text;
    Mesh3D::copyAssign(text.mesh, triangle);
    ASSERT_TRUE(text.saveFile(path("tri.ply"), 1));
    // The mesh brings no colours, so opaque black, 0 0 0 255, is written. Text files end each line
    // in CR LF, the header included; the binary file below keeps plain LF in its header.
    QByteArray expected = QString::fromLatin1(head).arg(QStringLiteral("ascii")).toLatin1() +
                          "0 0 0 0 0 1 0 0 0 255\n1.5 0 0 0 0 1 0 0 0 255\n0 1 0 0 0 1 0 0 0 255\n3 0 1 2\n";
    EXPECT_EQ(readAll(path("tri.ply")).toStdString(), expected.replace("\n", "\r\n").toStdString());

    MeshFile3D_PLY binary;
    Mesh3D::copyAssign(binary.mesh, triangle);
    ASSERT_TRUE(binary.saveFile(path("tri_bin.ply"), 2));
    PlyBytes body;
    for (const Xyz& p : positionsOf(triangle)) {
        body.add(p[0]).add(p[1]).add(p[2]).add(0.f).add(0.f).add(1.f);
        // As little-endian bytes this is 00 00 00 FF, the order red, green, blue, alpha that the
        // header declares.
        body.add<uint32_t>(0xFF000000u);
    }
    body.add<uint8_t>(3).add<uint32_t>(0).add<uint32_t>(1).add<uint32_t>(2);
    const QByteArray bytes = QString::fromLatin1(head).arg(QStringLiteral("binary_little_endian")).toLatin1() + body.out;
    EXPECT_EQ(readAll(path("tri_bin.ply")).toHex().toStdString(), bytes.toHex().toStdString());
    // A vertex is six floats and four colour bytes, 28 in all, and the face is 1 + 3 * 4 = 13.
    EXPECT_EQ(body.out.size(), 3 * 28 + 13);
    MeshFile3D_PLY back;
    ASSERT_TRUE(back.loadFile(path("tri_bin.ply")));
    EXPECT_EQ(back.vertexColors, std::vector<uint32_t>(3, 0xFF000000u));

    // Vertex normals: the normalised sum of the face normals around each vertex.
    MeshFile3D_PLY cube;
    cube.mesh = makeCube(2.0f);
    ASSERT_TRUE(cube.saveFile(path("cube.ply"), 2));
    const QByteArray cubeBytes = readAll(path("cube.ply"));
    // 11 is the length of end_header with its LF, so at is the first byte of vertex 0. Its normal
    // lies 12 bytes further, behind x, y and z.
    const int at = cubeBytes.indexOf("end_header\n") + 11;
    float normal[3];
    std::memcpy(normal, cubeBytes.constData() + at + 12, 12);
    // Vertex 0 at the origin corner: two faces on each of the planes x, y and z = 0.
    const float c = -1.0f / std::sqrt(3.0f);
    EXPECT_NEAR(normal[0], c, 1e-6);
    EXPECT_NEAR(normal[1], c, 1e-6);
    EXPECT_NEAR(normal[2], c, 1e-6);
}

TEST_F(PlyFormat, TruncatedAndGarbageFilesFailCleanly)
{
    // The extra property q comes before x, so a cut line cannot pass its first values off as a
    // position.
    const QByteArray text = header("ascii", "property uchar q\n" + kXyz, 4, 2) + "1 0 0 0\n1 1 0 0\n1 1 1 0\n1 0 1 0\n3 0 1 2\n4 0 1 2 3\n";
    PlyBytes big{true, {}};
    for (const Xyz& p : kSquare)
        big.add<double>(p[0]).add<double>(p[1]).add<double>(p[2]).add<uint8_t>(1);
    big.add<uint8_t>(3).add<uint16_t>(0).add<uint16_t>(1).add<uint16_t>(2);
    const QByteArray binary = header("binary_big_endian", "property double x\nproperty double y\nproperty double z\nproperty uchar red\n",
                                     4, 1, "property list uchar ushort vertex_indices\n") +
                              big.out;
    for (const QByteArray& whole : {text, binary}) {
        // The cuts go through the header as well as the body, from the empty file to the whole
        // one.
        for (int n = 0; n <= whole.size(); ++n) {
            MeshFile3D_PLY ply;
            if (load(ply, whole.left(n))) {
                ASSERT_TRUE(isSoundMesh(ply.mesh)) << n;
            }
        }
    }
    std::mt19937 random(13);
    const char* types[] = {"char", "uchar", "short", "ushort", "int", "uint", "float", "double", "int64", "float64"};
    for (int round = 0; round < 400; ++round) {
        // Rounds take the three forms in turn, and each axis, the list count and the indices draw
        // their types at random. Float counts and mixed widths come up that way.
        const char* format = round % 3 == 0 ? "ascii" : round % 3 == 1 ? "binary_little_endian" : "binary_big_endian";
        QByteArray props;
        for (const char* axis : {"x", "y", "z"})
            props += QByteArray("property ") + types[random() % 10] + " " + axis + "\n";
        const QByteArray list = QByteArray("property list ") + types[random() % 10] + " " + types[random() % 10] + " vertex_indices\n";
        QByteArray tail(int(random() % 300), '\0');
        // Text rounds draw from the 14 characters that make up numbers and lines. Binary rounds
        // use bytes 0 to 7, so one-byte counts and indices stay small and often fit the at most 11
        // vertices.
        for (char& ch : tail)
            ch = round % 3 == 0 ? "0123456789 -.\n"[random() % 14] : char(random() % 8);
        MeshFile3D_PLY ply;
        if (load(ply, header(format, props, int(random() % 12), int(random() % 6), list) + tail)) {
            ASSERT_TRUE(isSoundMesh(ply.mesh));
        }
    }
}
