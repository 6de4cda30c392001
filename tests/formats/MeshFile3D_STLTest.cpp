/*
 * Checks an STL reader and writer by building file bytes in memory, writing them to disk and
 * comparing the outcome: return value, mode, digest, faces and logged messages. Many tests run a
 * table of cases through a loop that clears the shared log, takes a fresh object and loads one
 * file. Mode 1 stands for text and mode 2 for binary. Content that has loaded once is known by its
 * digest and refused on a second load while the cache holds it, so a test that loads repeatedly
 * must vary the bytes or clear the cache.
 */
#include "FormatFixtures.h"

#include "formats/MeshFile3D_STL.h"
#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "geometry/SliceLayers2D.h"
#include "tests/foundation/ThreadCount.h"
#include "tests/geometry/MeshFixtures.h"

#include <bv_core/bv_core.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

using bvk::Mesh3D;
using bvk::MeshFile3D_STL;

namespace {

const QString kBinaryCrash = QStringLiteral("STL Error: File (BINARY format) Facet data was crashed!");
const QString kTextCrash = QStringLiteral("STL Error: File (ASCII format) Facet data was crashed!");
const QString kNoFacet = QStringLiteral("STL Error: No facet in the file");

// The text has 50 characters, so 29 blanks and one newline fill it up to the 80 bytes a binary
// header takes. As it begins with "solid", a saved binary file opens just like a text file, and
// that word alone cannot tell the reader which of the two it has.
QByteArray expectedHeader()
{
    QByteArray h("solid Stereolithography model created from Brenvik");
    h += QByteArray(79 - h.size(), ' ');
    h += '\n';
    return h;
}

// Rounds to six significant digits by printing and parsing again: 12.3456789 becomes "12.3457" and
// then the float nearest to that. The result is an ordinary float, which nine digits are enough to
// write and read back unchanged.
float sixDigits(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(v));
    return std::strtof(text, nullptr);
}

} // namespace

class StlFormat : public FormatTest
{
protected:
    // Loads bytes from a file of the given name through a fresh object.
    bool load(MeshFile3D_STL& stl, const QByteArray& bytes, const char* name = "part.stl")
    {
        // The file must be on disk before loadFile runs. Calls that keep the default name
        // overwrite the same part.stl, and it stays there afterwards, so a test can hand that file
        // to a second reader.
        writeAll(path(name), bytes);
        return stl.loadFile(path(name));
    }
};

// The size is 80 bytes of header, 4 of count and one facet of 50: twelve floats make 48 bytes and
// two zero bytes close it.
TEST_F(StlFormat, OneTriangleBinaryFileIsExactly134Bytes)
{
    MeshFile3D_STL stl;
    stl.mesh = makeTriangle();
    ASSERT_TRUE(stl.saveFile(path("one.stl"), 2));
    const QByteArray bytes = readAll(path("one.stl"));

    QByteArray expected = expectedHeader();
    ASSERT_EQ(expected.size(), 80);
    const uint32_t count = 1;
    // The normal comes first, here 0 0 1, followed by the three corners in the winding order of
    // the face.
    const float facet[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    expected.append(reinterpret_cast<const char*>(&count), 4);
    expected.append(reinterpret_cast<const char*>(facet), 48);
    expected.append(2, '\0');
    EXPECT_EQ(bytes.size(), 134);
    // Compared as hex, so a difference in the floats or in the closing zero bytes can be read in
    // the failure message.
    EXPECT_EQ(bytes.toHex().toStdString(), expected.toHex().toStdString());
    EXPECT_EQ(MeshFile3D_STL::headerText(), expected.left(80).toStdString());
}

TEST_F(StlFormat, OneTriangleTextFileEndsLinesInCrLf)
{
    MeshFile3D_STL stl;
    // The face names its corners as 0, 2, 1, so the file must list 2.5 0 0 before 0 0.125 0. In
    // that order the edges span a normal along +z, which is written at unit length as 0 0 1;
    // writing the vertices in storage order would turn it round.
    stl.mesh = makeMesh({{0, 0, 0}, {0, 0.125f, 0}, {2.5f, 0, 0}}, {{0, 2, 1}});
    ASSERT_TRUE(stl.saveFile(path("one.stl"), 1));
    QByteArray expected = expectedHeader();
    expected += "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 2.5 0 0\nvertex 0 0.125 0\n"
                "endloop\nendfacet\nendsolid\n";
    // Replacing at the end also turns the newline inside the header into CR LF, so in a text file
    // the header line is 81 bytes long.
    expected.replace("\n", "\r\n");
    EXPECT_EQ(readAll(path("one.stl")).toStdString(), expected.toStdString());
}

TEST_F(StlFormat, ModeIsDecidedByTheHead)
{
    // This header holds the words of a text file, yet the file is 80 + 4 + 50 = 134 bytes long,
    // just what its count of 1 asks for. That match outweighs the words and makes it binary.
    QByteArray binaryWithText = binaryStl({twoTriangles()[0]}, 1, 0, QByteArray("solid outer loop facet header"));
    QByteArray lateText = QByteArray(1104, 'x') + textStl(twoTriangles());
    struct Case {
        const char* what;
        QByteArray bytes;
        int mode;
        bool loads;
        QString message;
    };
    // The late text starts with 1104 letters x, so it is taken as binary and its count is read
    // from four of them: 0x78787878, about two thousand million facets, far more than the data
    // holds. The explicit length of 15 carries the zero byte into the array; a plain C string
    // would end there after seven characters.
    const Case cases[] = {
        {"text", textStl(twoTriangles()), 1, true, QString()},
        {"binary", binaryStl(twoTriangles(), 2), 2, true, QString()},
        {"binary whose header reads like text, exactly as long as its count asks", binaryWithText, 2, true, QString()},
        {"short text", QByteArray("solid x\n"), 1, false, kNoFacet},
        {"text first named after byte 1104 is binary", lateText, 2, false, kBinaryCrash},
        {"text without a facet", QByteArray("solid empty\nendsolid empty\n"), 1, false, kNoFacet},
        {"a zero byte makes it binary", QByteArray("solid x\0\nfacet", 15), 2, false, kBinaryCrash},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is shared between loads, so without this a message from the case before would be
        // counted for this one.
        formatLog().clear();
        MeshFile3D_STL stl;
        EXPECT_EQ(load(stl, c.bytes), c.loads);
        EXPECT_EQ(stl.mode, c.mode);
        // The digest is expected from refused files too: it belongs to the bytes that were read,
        // not to a mesh.
        EXPECT_EQ(stl.digest, fileDigest(c.bytes, kFormatStl));
        EXPECT_EQ(formatLog(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(stl.mesh.faces.empty(), !c.loads);
    }
}

// An empty file and a missing one both end before there is content to hash, so the digest stays
// empty and nothing reaches the cache. An empty digest thus differs from that of a file which was
// read and then refused.
TEST_F(StlFormat, UnreadableFilesGiveNoDigest)
{
    MeshFile3D_STL stl;
    EXPECT_FALSE(load(stl, QByteArray()));
    EXPECT_TRUE(stl.digest.empty());
    EXPECT_FALSE(stl.loadFile(path("missing.stl")));
    EXPECT_TRUE(stl.digest.empty());
    EXPECT_TRUE(cacheFiles().isEmpty());
}

TEST_F(StlFormat, BinaryCountAgainstData)
{
    std::vector<Tri> three = twoTriangles();
    three.push_back({0, 0, 1, 1, 0, 1, 0, 1, 1});
    struct Case {
        const char* what;
        QByteArray bytes;
        size_t faces;
        size_t leftOut; // whole facets past the count: read over, and told
        QStringList log;
    };
    // A file of n facets takes 84 + 50n bytes, so three facets take 234 and left(233) is one
    // short. With a count of 1 and 49 trailing bytes, 199 bytes follow the count: three whole
    // facets, two of them past the count, while the 49 are too few for another and go unmentioned.
    // The count 85899346 times 50 is 2^32 + 4, which 32-bit arithmetic would cut to 4 and accept,
    // so the size must be worked out in a wider type.
    const Case cases[] = {
        {"count 3, data for 2", binaryStl(twoTriangles(), 3), 0, 0, {kBinaryCrash}},
        {"count 3, data for 3 and 40 trailing bytes", binaryStl(three, 3, 40), 3, 0, {}},
        {"count 3, data for 3 less one byte", binaryStl(three, 3).left(233), 0, 0, {kBinaryCrash}},
        {"count 2, data for 3", binaryStl(three, 2), 2, 1, {QStringLiteral("STL Error: [1] facets past the count of 2")}},
        {"count 1, data for 3 and 49 trailing bytes", binaryStl(three, 1, 49), 1, 2,
         {QStringLiteral("STL Error: [2] facets past the count of 1")}},
        {"count 0, data for 3", binaryStl(three, 0), 0, 3, {QStringLiteral("STL Error: [3] facets past the count of 0")}},
        {"count near 2^32", binaryStl(three, 0xFFFFFFFFu), 0, 0, {kBinaryCrash}},
        {"count 85899346 wraps to 4 in 32 bits", binaryStl(three, 85899346u), 0, 0, {kBinaryCrash}},
        {"83 bytes", binaryStl({}, 0).left(83), 0, 0, {kBinaryCrash}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        formatLog().clear();
        MeshFile3D_STL stl;
        // A count of 0 fails the load although three facets follow it, because no face comes out.
        EXPECT_EQ(load(stl, c.bytes), c.faces > 0);
        EXPECT_EQ(stl.mesh.faces.size(), c.faces);
        EXPECT_EQ(stl.facesLeftOut, c.leftOut);
        EXPECT_EQ(formatLog(), c.log);
        if (c.leftOut > 0) {
            // Refused for that reason when nothing was counted; otherwise the reason of the notice.
            EXPECT_EQ(c.faces > 0 ? stl.leftOutReason : stl.loadFault, bvk::LoadUncountedRecords);
        }
    }
}

TEST_F(StlFormat, NoTruncatedBinaryLoadsPartly)
{
    const QByteArray whole = binaryStl(twoTriangles(), 2);
    // Of the 184 bytes, a cut at 134 leaves the first facet whole, but the count still asks for
    // two, so even that prefix must give no faces. Length 0 is left to the test of unreadable
    // files.
    for (int n = 1; n <= whole.size(); ++n) {
        MeshFile3D_STL stl;
        const bool loaded = load(stl, whole.left(n));
        EXPECT_EQ(loaded, n == whole.size()) << n;
        EXPECT_EQ(stl.mesh.faces.size(), loaded ? 2u : 0u) << n;
    }
}

TEST_F(StlFormat, TextFacets)
{
    // The last coordinate is 10 and not 9, since 1 2 3, 4 5 6 and 7 8 9 would lie on one line and
    // give a triangle without area.
    const Tri t = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    const QByteArray facet = "solid x\nfacet normal 0 0 1\nouter loop\nvertex 1 2 3\nvertex 4 5 6\nvertex 7 8 10\n";
    struct Case {
        const char* what;
        QByteArray bytes;
        size_t faces;
        bool crashed;
    };
    // White space between words is free, but a facet counts only with exactly three vertices of
    // three clean numbers and its closing word. One facet that breaks this refuses the file as a
    // whole, even when a good one stands before it.
    const Case cases[] = {
        {"blanks", textStl({t}), 1, false},
        {"tabs", textStl({t}, "\t"), 1, false},
        {"runs of blanks", textStl({t}, "   "), 1, false},
        {"CR LF", textStl({t}, " ", "\r\n"), 1, false},
        {"a last facet without end: the file was cut", facet, 0, true},
        {"a number missing", "solid x\nfacet\nouter loop\nvertex 1 2 3\nvertex 4 5 6\nvertex 7 8\nendloop\nendfacet\n", 0, true},
        // The zero bytes where the CRs were are not numbers.
        {"a number missing before CR LF padding",
         "solid x\r\nfacet\r\nvertex 1 2 3\r\nvertex 4 5 6\r\nvertex 7 8 \r\nendfacet\r\n", 0, true},
        {"one bad facet spoils the file", textStl({t}) + "facet vertex 1 2 endfacet", 0, true},
        {"a fourth vertex", "solid x facet vertex 1 2 3 vertex 4 5 6 vertex 7 8 10 vertex 1 1 1 endfacet", 0, true},
        {"text glued to a number", "solid x facet vertex 1 2 3 vertex 4 5 6 vertex 7 8 10x endfacet", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        formatLog().clear();
        MeshFile3D_STL stl;
        EXPECT_EQ(load(stl, c.bytes), c.faces > 0);
        // The mode is text for the refused files as well, so their message must be the one for
        // ASCII data.
        EXPECT_EQ(stl.mode, 1);
        EXPECT_EQ(stl.mesh.faces.size(), c.faces);
        EXPECT_EQ(formatLog(), c.crashed ? QStringList{kTextCrash} : QStringList());
    }
}

// Text files as other tools write them, every variant also read by the mesh library's own
// tolerant reader as the independent check: the import takes every facet it takes, at the
// same positions, and refuses what it refuses, with a message. Coordinates are seeded random
// non-integers, so a facet read from the wrong place shows.
TEST_F(StlFormat, TextFilesOfOtherToolsLoadEveryFacet)
{
    // The fixed seed gives the same coordinates on each run, so a failure can be repeated.
    std::mt19937 random(109);
    std::uniform_real_distribution<float> coordinate(-50.f, 50.f);
    std::vector<Tri> tris(3);
    for (Tri& t : tris)
        for (float& v : t)
            v = sixDigits(coordinate(random));
    // Words of one facet in the given case, with or without its loop words.
    auto facets = [&](bool upper, bool loops, const char* eol) {
        QByteArray out;
        for (const Tri& t : tris) {
            out += QByteArray("facet normal 0 0 1") + eol;
            if (loops)
                out += QByteArray("outer loop") + eol;
            for (int k = 0; k < 3; ++k) {
                out += "  vertex";
                // Corner k takes the values 3k to 3k + 2 of the triangle, so k = 2 writes the
                // values 6, 7 and 8. Nine significant digits bring back the same float, which lets
                // the positions be compared exactly further down.
                for (int c = 0; c < 3; ++c)
                    out += ' ' + QByteArray::number(double(t[size_t(3 * k + c)]), 'g', 9);
                out += eol;
            }
            if (loops)
                out += QByteArray("endloop") + eol;
            out += QByteArray("endfacet") + eol;
        }
        // Upper case reaches the whole text, so an exponent in a number would be written with E as
        // well.
        return upper ? out.toUpper() : out;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        size_t faces;
        QString message;
    };
    const QByteArray whole = "solid part\n" + facets(false, true, "\n") + "endsolid part\n";
    QByteArray tabs = "solid part\r\n" + facets(false, true, "\r\n") + "endsolid\r\n";
    tabs.replace(' ', '\t');
    // The cut falls just before the last "endfacet": the third facet has its vertices and its
    // "endloop" but is not closed, and the two good facets before it are dropped with it. The
    // byte-order mark puts three bytes in front of "solid", which the reader has to pass over.
    const Case cases[] = {
        {"as written by many", whole, 3, QString()},
        {"without loop words", "solid part\n" + facets(false, false, "\n") + "endsolid part\n", 3, QString()},
        {"upper-case keywords", "SOLID PART\n" + facets(true, true, "\n") + "ENDSOLID PART\n", 3, QString()},
        {"byte-order mark", "\xEF\xBB\xBF" + whole, 3, QString()},
        {"without endsolid", "solid part\n" + facets(false, true, "\n"), 3, QString()},
        {"CR LF and tabs", tabs, 3, QString()},
        {"cut inside the last facet", whole.left(whole.lastIndexOf("endfacet")), 0, kTextCrash},
        {"a vertex outside a facet", "solid part\nvertex 1 2 3\n" + facets(false, true, "\n"), 0, kTextCrash},
        {"nothing but a name", "solid part\nendsolid part\n", 0, kNoFacet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        formatLog().clear();
        MeshFile3D_STL stl;
        EXPECT_EQ(load(stl, c.bytes), c.faces > 0);
        EXPECT_EQ(stl.mode, 1);
        EXPECT_EQ(formatLog(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        bv::xMesh oracle;
        // Reads the part.stl that load has just written under its default name, so this must stay
        // behind the load of the same case.
        const bool oracleLoads = bv::read_stl(oracle, path("part.stl").toStdString());
        EXPECT_EQ(oracleLoads, c.faces > 0);
        if (c.faces == 0) {
            EXPECT_TRUE(stl.mesh.faces.empty());
            continue;
        }
        ASSERT_EQ(stl.mesh.faces.size(), c.faces);
        EXPECT_EQ(size_t(oracle.num_f()), c.faces);
        // Compares the facets in file order with their corners in order, so a swapped facet or a
        // reversed winding fails too.
        EXPECT_EQ(faceCorners(stl.mesh), tris);
    }

    // Solids one after the other: every facet of every one.
    MeshFile3D_STL two;
    // The same solid in lower and then upper case gives 3 + 3 facets. Reading must go on past the
    // first "endsolid", and the joined bytes are new content to the cache.
    ASSERT_TRUE(load(two, whole + whole.toUpper()));
    EXPECT_EQ(two.mesh.faces.size(), 6u);
}

TEST_F(StlFormat, NonFiniteCoordinatesAreRefused)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The value 1e39 is well-formed text but lies above the largest float, about 3.4e38, and would
    // turn into infinity. It is therefore refused like a written nan, whereas a check of the
    // spelling alone would let it through.
    const std::vector<QByteArray> files = {
        binaryStl({{0, 0, 0, 1, 0, 0, 0, nan, 0}}, 1),
        binaryStl({{0, 0, 0, 1, 0, 0, 0, 1, inf}}, 1),
        "solid x facet outer loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 nan endloop endfacet",
        "solid x facet outer loop vertex 0 0 0 vertex 1e39 0 0 vertex 0 1 0 endloop endfacet",
    };
    for (const QByteArray& bytes : files) {
        formatLog().clear();
        MeshFile3D_STL stl;
        EXPECT_FALSE(load(stl, bytes));
        EXPECT_TRUE(stl.mesh.faces.empty());
        EXPECT_EQ(formatLog().size(), 1);
    }
}

TEST_F(StlFormat, LargeFilesAreGatheredInPiecesFacetForFacet)
{
    // Enough facets for two gathering threads: a strip of quads at random heights.
    bvk::SynchMP* hub = bvk::SynchMP::instance();
    const uint8_t cores = hub->threadCount;
    hub->threadCount = 4;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> height(-3.f, 3.f);
    // This makes 262,149 quads and 524,298 facets, ten more than 2^19, so pieces cut at a power of
    // two leave a short rest that must not get lost.
    const uint32_t quads = (1u << 18) + 5;
    std::vector<float> z(quads + 1);
    for (float& v : z)
        v = height(rng);
    std::vector<Tri> tris;
    tris.reserve(2 * quads);
    for (uint32_t i = 0; i < quads; ++i) {
        // A multiple of 0.25 in this range is exact in a float, so the right edge of one quad has
        // the very x of the next one's left edge and the two can be welded.
        const float x0 = float(i) * 0.25f, x1 = float(i + 1) * 0.25f;
        tris.push_back({x0, 0, z[i], x1, 0, z[i + 1], x1, 1, z[i + 1]});
        tris.push_back({x0, 0, z[i], x1, 1, z[i + 1], x0, 1, z[i]});
    }
    {
        // Read in pieces side by side, its digest taken as they arrive.
        const QByteArray bytes = binaryStl(tris, uint32_t(tris.size()));
        MeshFile3D_STL stl;
        ASSERT_TRUE(load(stl, bytes));
        // The strip has quads + 1 columns with one vertex at y = 0 and one at y = 1. So 1,572,894
        // facet corners must come down to 524,300 vertices, also where neighbouring facets were
        // read in different pieces.
        EXPECT_EQ(stl.mesh.vertices.size(), 2u * (quads + 1));
        EXPECT_TRUE(faceCorners(stl.mesh) == tris);
        EXPECT_EQ(stl.digest, fileDigest(bytes, kFormatStl));
    }
    // A bad coordinate in the last piece refuses the whole file.
    clearCache();
    formatLog().clear();
    // Index 4 is the y of the second corner in the last facet, so the pieces before it have
    // nothing wrong in them and must still be given up.
    tris.back()[4] = std::numeric_limits<float>::quiet_NaN();
    MeshFile3D_STL stl;
    EXPECT_FALSE(load(stl, binaryStl(tris, uint32_t(tris.size())), "bad.stl"));
    EXPECT_TRUE(stl.mesh.faces.empty());
    EXPECT_EQ(formatLog(), QStringList{kBinaryCrash});
    hub->threadCount = cores;
}

// A large file's digest runs beside the parse: on few threads it is waited for before the weld,
// on more the weld runs beside it. Either way a first load welds and caches the content, and a
// second finds it known and keeps no mesh.
TEST_F(StlFormat, AKnownLargeContentIsDroppedOnAnyThreadCount)
{
    std::vector<Tri> tris;
    const uint32_t quads = 1u << 15; // 3.2 MB
    for (uint32_t i = 0; i < quads; ++i) {
        // The height steps from quad to quad, so neighbours do not meet at their common x, and
        // corners are shared just between the two triangles of one quad.
        const float x0 = float(i) * 0.5f, x1 = float(i + 1) * 0.5f, z = float(i % 7);
        tris.push_back({x0, 0, z, x1, 0, z, x1, 1, z});
        tris.push_back({x0, 0, z, x1, 1, z, x0, 1, z});
    }
    const QByteArray bytes = binaryStl(tris, uint32_t(tris.size()));
    for (uint8_t threads : {uint8_t(1), uint8_t(4), uint8_t(8)}) {
        SCOPED_TRACE(int(threads));
        // Declared inside the loop, so it lives for one round and covers both loads.
        const ThreadCount count(threads);
        // The rounds use the same bytes. Without an empty cache, the first load of the second
        // round would find them known and fail.
        clearCache();
        formatLog().clear();
        MeshFile3D_STL first;
        ASSERT_TRUE(load(first, bytes));
        EXPECT_TRUE(faceCorners(first.mesh) == tris);
        EXPECT_EQ(first.digest, fileDigest(bytes, kFormatStl));
        EXPECT_EQ(cacheFiles().size(), 1);
        MeshFile3D_STL second;
        // A known content returns false without being an error: the digest is set, the mesh is
        // empty and the log stays silent. Callers can tell it from a broken file by that silence.
        EXPECT_FALSE(load(second, bytes));
        EXPECT_EQ(second.digest, first.digest);
        EXPECT_TRUE(second.mesh.faces.empty());
        EXPECT_TRUE(second.mesh.vertices.empty());
        EXPECT_TRUE(formatLog().isEmpty());
    }
}

TEST_F(StlFormat, SharedCornersBecomeSharedVertices)
{
    // Both formats store three full corners per facet, six in all for two triangles. The two that
    // the triangles share must become one vertex each, which leaves four.
    for (const QByteArray& bytes : {binaryStl(twoTriangles(), 2), textStl(twoTriangles())}) {
        MeshFile3D_STL stl;
        ASSERT_TRUE(load(stl, bytes));
        EXPECT_EQ(stl.mesh.vertices.size(), 4u);
        EXPECT_EQ(stl.mesh.faces.size(), 2u);
        EXPECT_EQ(faceCorners(stl.mesh), twoTriangles());
        EXPECT_EQ(stl.mesh.box.x0, 0.f);
        EXPECT_EQ(stl.mesh.box.y1, 1.f);
    }
}

TEST_F(StlFormat, SaveAndLoadBack)
{
    // These values need more than the six digits of a plain %g. The nearest float to -1234567.8 is
    // -1234567.75, which six digits would turn into -1234570, so text written that way would fail
    // the exact comparison below.
    const Mesh3D source = makeMesh({{0.1f, -1234567.8f, 3.3e-5f}, {1.0f / 3, 2, 1e-12f}, {7, 0.7f, -0.0625f},
                                    {123.456789f, 5, 5}},
                                   {{0, 1, 2}, {0, 2, 3}});
    const std::vector<Tri> exact = faceCorners(source);
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        MeshFile3D_STL out;
        Mesh3D::copyAssign(out.mesh, source);
        ASSERT_TRUE(out.saveFile(path("round.stl"), mode));

        MeshFile3D_STL in;
        ASSERT_TRUE(in.loadFile(path("round.stl")));
        EXPECT_EQ(in.mode, mode);
        // Text keeps every coordinate too: each is written in the shortest form that reads back.
        EXPECT_EQ(faceCorners(in.mesh), exact);
        // The digest is that of the bytes on disk as a text read gives them.
        const QByteArray raw = readAll(path("round.stl"));
        QByteArray read = raw;
        if (mode == 1)
            read.replace("\r\n", "\n");
        // The padding is as long as the number of CRs taken out: a text file of two facets has 16
        // lines and so gets 16 zero bytes. In binary mode nothing is replaced and the padding is
        // empty.
        EXPECT_EQ(in.digest, fileDigest(read + QByteArray(raw.size() - read.size(), '\0'), kFormatStl));
    }
}

TEST_F(StlFormat, TextDigestCoversTheFileLength)
{
    // A text read turns each CR LF into LF; the digest is of that text padded with zero bytes
    // to the file's length, so it differs from the digest of the same text with LF only.
    const QByteArray crlf = textStl(twoTriangles(), " ", "\r\n");
    const QByteArray lf = textStl(twoTriangles());
    MeshFile3D_STL a;
    MeshFile3D_STL b;
    ASSERT_TRUE(load(a, crlf, "a.stl"));
    // This file holds the same facets as a.stl and loads all the same, because the padding gives
    // the two different digests. With equal ones it would be refused as known content.
    ASSERT_TRUE(load(b, lf, "b.stl"));
    EXPECT_EQ(a.digest, fileDigest(lf + QByteArray(crlf.size() - lf.size(), '\0'), kFormatStl));
    EXPECT_EQ(b.digest, fileDigest(lf, kFormatStl));
    EXPECT_EQ(faceCorners(a.mesh), faceCorners(b.mesh));
    // A binary file is hashed as it is.
    MeshFile3D_STL c;
    // The header starts with two CR LF pairs, which a text read would shorten by two bytes; the
    // digest must cover them unchanged.
    const QByteArray binary = binaryStl(twoTriangles(), 2, 0, QByteArray("\r\n\r\n"));
    ASSERT_TRUE(load(c, binary, "c.stl"));
    EXPECT_EQ(c.digest, fileDigest(binary, kFormatStl));
}

TEST_F(StlFormat, SuffixDecidesBeforeTheFileIsRead)
{
    const QByteArray bytes = binaryStl(twoTriangles(), 2);
    MeshFile3D_STL upper;
    EXPECT_TRUE(load(upper, bytes, "PART.STL"));
    MeshFile3D_STL obj;
    // These bytes have just loaded under another name, so the empty digest matters here: content
    // found in the cache would have its digest set, while a wrong suffix stops the load before
    // that. The upper-case suffix above shows that case does not count.
    EXPECT_FALSE(load(obj, bytes, "part.obj"));
    EXPECT_TRUE(obj.digest.empty());
    EXPECT_EQ(obj.mode, 0);
}

TEST_F(StlFormat, GarbageNeverGivesABrokenMesh)
{
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(int(random() % 600), '\0');
        for (char& c : bytes)
            c = char(random());
        // Odd rounds start with words of the text format. The minimum keeps the replaced range
        // inside short buffers: five bytes are replaced as a whole and grow to twelve.
        if (round % 2)
            bytes.replace(0, std::min(12, bytes.size()), "outer loop 1");
        else if (bytes.size() >= 84) {
            // Writes the count that fits the length, for example 5 for 334 bytes, so the file
            // passes the size check and its random coordinates get read. Without this nearly all
            // of these files would fail on the count.
            const uint32_t count = uint32_t((bytes.size() - 84) / 50);
            std::memcpy(bytes.data() + 80, &count, 4);
        }
        MeshFile3D_STL stl;
        if (!load(stl, bytes))
            continue;
        for (const Mesh3D::Face& f : stl.mesh.faces)
            for (uint32_t c : f.corners)
                ASSERT_LT(c, stl.mesh.vertices.size());
        // About one in 256 random bit patterns is an infinity or NaN, so such values do turn up,
        // and a mesh that loads must hold none.
        for (const Mesh3D::Vertex& v : stl.mesh.vertices)
            ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
    }
}
