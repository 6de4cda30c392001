/*
 * Builds small 3DS files in memory and checks the mesh, the log and the result that MeshFile3D_3DS
 * gives for them. The helpers nest the way the format does: put() appends raw numbers, chunk()
 * wraps a payload in an id and a length, and vertexList(), faceList(), localAxes(), object() and
 * file() stack such chunks up to a complete file. Each case goes through TdsFormat::load(), which
 * writes the bytes to disk and reads them back with the loader. The tests cover placement and
 * merging of objects, damaged structure, a wrong main chunk, and truncated or random input.
 */
#include "MeshFormatFixtures.h"

#include "formats/MeshFile3D_3DS.h"

#include <random>

using bvk::Mesh3D;
using bvk::MeshFile3D_3DS;

namespace {

const QString kVertexCrash = QStringLiteral("3DS Error: File (BINARY format) Vertex data was crashed!");
const QString kFacetCrash = QStringLiteral("3DS Error: File (BINARY format) Facet data was crashed!");

// Appends the bytes of v in the machine's own order, so the files come out as the little-endian
// 3DS layout on a little-endian host. Callers name T explicitly because its size decides the field
// width.
template <class T>
void put(QByteArray& out, T v)
{
    out.append(reinterpret_cast<const char*>(&v), sizeof(T));
}

// The stored length counts the 6-byte header as well as the payload. lengthChange falsifies that
// number without touching the payload: with an empty payload, -6 stores 0 and -1 stores 5.
QByteArray chunk(uint16_t id, const QByteArray& payload, int lengthChange = 0)
{
    QByteArray out;
    put<uint16_t>(out, id);
    put<uint32_t>(out, uint32_t(6 + payload.size() + lengthChange));
    return out + payload;
}

QByteArray vertexList(const std::vector<Xyz>& points)
{
    QByteArray payload;
    // The count field has 16 bits, so a list of more than 65535 points would be written with a
    // wrapped count.
    put<uint16_t>(payload, uint16_t(points.size()));
    for (const Xyz& p : points)
        for (float v : p)
            put<float>(payload, v);
    return chunk(0x4110, payload);
}

// Each face takes 8 bytes: three 16-bit corners and a flags word. The sub-chunks follow the last
// face inside the same payload, so they add to the chunk's length but not to the face count. Four
// faces without sub-chunks give 2 + 32 bytes of payload and a length of 40.
QByteArray faceList(const Corners& faces, const QByteArray& subChunks = QByteArray())
{
    QByteArray payload;
    put<uint16_t>(payload, uint16_t(faces.size()));
    for (const auto& f : faces) {
        for (uint32_t c : f)
            put<uint16_t>(payload, uint16_t(c));
        put<uint16_t>(payload, 7); // flags
    }
    return chunk(0x4120, payload + subChunks);
}

// Writes twelve floats: the three unit axes, then the origin.
QByteArray localAxes(const Xyz& origin)
{
    QByteArray payload;
    for (float v : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, origin[0], origin[1], origin[2]})
        put<float>(payload, v);
    return chunk(0x4160, payload);
}

QByteArray object(const QByteArray& name, const QByteArray& meshChunks)
{
    return chunk(0x4000, name + '\0' + chunk(0x4100, meshChunks));
}

QByteArray file(const QByteArray& objects)
{
    return chunk(0x4D4D, chunk(0x0002, QByteArray(4, '\3')) + chunk(0x3D3D, objects));
}

std::vector<Xyz> tetra(float x0)
{
    return {{x0, 0, 0}, {x0 + 1, 0, 0}, {x0, 1, 0}, {x0, 0, 1}};
}

// A closed surface with its corners ordered so that the normals point outwards; face {0, 2, 1},
// for instance, looks down the negative z axis.
const Corners kTetraFaces = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};

// extra goes between vertices and faces because local axes act on vertices already read; placed
// earlier they move nothing, as one of the cases below checks.
QByteArray tetraObject(const QByteArray& name, float x0, const QByteArray& extra = QByteArray())
{
    return object(name, vertexList(tetra(x0)) + extra + faceList(kTetraFaces));
}

std::vector<Xyz> joined(std::vector<Xyz> a, const std::vector<Xyz>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

class TdsFormat : public FormatTest
{
protected:
    bool load(MeshFile3D_3DS& tds, const QByteArray& bytes)
    {
        // Calls within a test reuse the same path with different bytes, so the cache is cleared
        // before the file is replaced.
        clearCache();
        writeAll(path("part.3ds"), bytes);
        return tds.loadFile(path("part.3ds"));
    }
};

TEST_F(TdsFormat, ObjectsAreMovedAndMerged)
{
    // The axes are x = (0, 1, 0), y = (-1, 0, 0) and z unchanged, a quarter turn about z. Vertex
    // (1, 0, 0) must land on (0, 1, 0), and (0, 1, 0) on (-1, 0, 0); a loader that took the axes
    // as rows would turn the other way.
    QByteArray rotated;
    for (float v : {0.f, 1.f, 0.f, -1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f})
        put<float>(rotated, v);
    const Corners twoTetras = [] {
        Corners out = kTetraFaces;
        // The second object's corners move up by the first one's four vertices, so {0, 2, 1}
        // becomes {4, 6, 5}.
        for (auto f : kTetraFaces)
            out.push_back({f[0] + 4, f[1] + 4, f[2] + 4});
        return out;
    }();
    struct Case {
        const char* what;
        QByteArray bytes;
        std::vector<Xyz> positions;
        Corners faces;
    };
    // Positions and corners are compared exactly and in order. In the overlap case, the first
    // object ends at x = 1, so the second starts at 1 + 5 = 6.
    const Case cases[] = {
        {"identity axes change nothing", file(tetraObject("a", 0, localAxes({0, 0, 0}))), tetra(0), kTetraFaces},
        {"a local origin (10, 0, 0) shifts x by 10", file(tetraObject("a", 0, localAxes({10, 0, 0}))), tetra(10),
         kTetraFaces},
        {"axes are the matrix columns", file(tetraObject("a", 0, chunk(0x4160, rotated))),
         {{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, kTetraFaces},
        {"axes before the vertices move nothing", file(object("a", localAxes({10, 0, 0}) + vertexList(tetra(0)) + faceList(kTetraFaces))),
         tetra(0), kTetraFaces},
        // The second overlaps the first and sticks out to the right: it goes right, 5 mm away.
        {"overlapping objects end side by side", file(tetraObject("a", 0) + tetraObject("b", 0.5f)),
         joined(tetra(0), tetra(6)), twoTetras},
        {"objects far apart keep their places", file(tetraObject("a", 0) + tetraObject("b", 30)),
         joined(tetra(0), tetra(30)), twoTetras},
        {"a vertex list without faces is dropped",
         file(object("lonely", vertexList(tetra(0))) + tetraObject("b", 0.5f)), tetra(0.5f), kTetraFaces},
        {"a second face list replaces the first",
         file(object("a", vertexList(tetra(0)) + faceList(kTetraFaces) + faceList({{0, 1, 3}}))), tetra(0),
         {{0, 1, 3}}},
        {"a second vertex list replaces the first",
         file(object("a", vertexList(tetra(50)) + vertexList(tetra(0)) + faceList(kTetraFaces))), tetra(0), kTetraFaces},
        {"sub-chunks of a face list and unknown chunks are skipped",
         file(chunk(0xAFFF, QByteArray(30, 'm')) +
              object("a", vertexList(tetra(0)) + faceList(kTetraFaces, chunk(0x4130, QByteArray("mat\0\1\0\0\0", 8)) +
                                                                          chunk(0x4150, QByteArray(16, '\0'))))),
         tetra(0), kTetraFaces},
        {"a name longer than 20 bytes", file(object(QByteArray(40, 'n'), vertexList(tetra(0)) + faceList(kTetraFaces))),
         tetra(0), kTetraFaces},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log outlives a single load, so messages of an earlier case would otherwise be
        // counted here.
        formatLog().clear();
        MeshFile3D_3DS tds;
        ASSERT_TRUE(load(tds, c.bytes));
        EXPECT_EQ(tds.mode, 2);
        EXPECT_EQ(positionsOf(tds.mesh), c.positions);
        EXPECT_EQ(cornersOf(tds.mesh), c.faces);
        EXPECT_TRUE(formatLog().isEmpty());
    }
}

TEST_F(TdsFormat, BrokenFiles)
{
    // Object a's faces name vertex 5, past its own four but within the merged eight, and 9.
    const QByteArray crossing = file(object("a", vertexList(tetra(0)) + faceList({{0, 1, 5}, {0, 1, 9}})) + tetraObject("b", 30));
    QByteArray longVertexCount = vertexList(tetra(0));
    // Byte 6 is the first after the chunk header, the low byte of the count. Five vertices need 62
    // bytes of payload, but the chunk still holds 50.
    longVertexCount[6] = 5;
    struct Case {
        const char* what;
        QByteArray bytes;
        size_t faces;
        QString message;
    };
    // faces is the number left after loading, and a load succeeds exactly when it is not zero,
    // even if a message was logged. In the crossing case, the face naming 9 goes and the one
    // naming 5 stays, which leaves 1 + 4 = 5.
    const Case cases[] = {
        {"vertices outside an object", file(chunk(0x4100, vertexList(tetra(0)) + faceList(kTetraFaces))), 0, kVertexCrash},
        {"faces outside an object", file(chunk(0x4100, faceList(kTetraFaces))), 0, kFacetCrash},
        {"a vertex count past its chunk", file(object("a", longVertexCount + faceList(kTetraFaces))), 0, kVertexCrash},
        {"a vertex list too short for its count", file(object("a", chunk(0x4110, QByteArray(1, '\0')))), 0, kVertexCrash},
        {"indices checked after the merge", crossing, 5, QStringLiteral("3DS Error: [1] Face Indices Out of Range")},
        // The walk ends at a chunk shorter than its header; what was read before stays.
        {"a zero-length chunk ends the walk", file(tetraObject("a", 0) + chunk(0x1234, QByteArray(), -6) + tetraObject("b", 30)),
         4, {}},
        {"a chunk of five bytes ends the walk", file(tetraObject("a", 0) + chunk(0x1234, QByteArray(), -1) + tetraObject("b", 30)),
         4, {}},
        {"a chunk past its parent ends the walk",
         file(tetraObject("a", 0) + object("b", vertexList(tetra(30)) + chunk(0x4120, QByteArray(8, '\0'), 100))), 4, {}},
        {"a main chunk longer than the file", chunk(0x4D4D, chunk(0x3D3D, tetraObject("a", 0)), 10), 0, {}},
        {"nothing but the main chunk", chunk(0x4D4D, QByteArray()), 0, {}},
        {"a name without its zero byte", file(chunk(0x4000, "name" + chunk(0x4100, vertexList(tetra(0)) + faceList(kTetraFaces)).replace('\0', '\1'))), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        formatLog().clear();
        MeshFile3D_3DS tds;
        EXPECT_EQ(load(tds, c.bytes), c.faces > 0);
        EXPECT_EQ(tds.mesh.faces.size(), c.faces);
        EXPECT_TRUE(isSoundMesh(tds.mesh));
        EXPECT_EQ(formatLog(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
}

TEST_F(TdsFormat, OnlyTheMainChunkIsTaken)
{
    QByteArray notMain = file(tetraObject("a", 0));
    // Changes one byte of the main id, while the length and everything inside remain intact.
    notMain[0] = 0x3D;
    for (const QByteArray& bytes : {notMain, QByteArray("MM"), QByteArray()}) {
        MeshFile3D_3DS tds;
        EXPECT_FALSE(load(tds, bytes));
        EXPECT_TRUE(tds.digest.empty());
    }
}

TEST_F(TdsFormat, TruncatedAndGarbageFilesFailCleanly)
{
    const QByteArray whole = file(tetraObject("a", 0, localAxes({1, 2, 3})) + tetraObject("b", 0.5f));
    for (int n = 0; n <= whole.size(); ++n) {
        MeshFile3D_3DS tds;
        const bool loaded = load(tds, whole.left(n));
        // The main chunk's length covers the whole file: every shorter prefix ends the walk at once.
        EXPECT_EQ(loaded, n == whole.size()) << n;
        EXPECT_TRUE(isSoundMesh(tds.mesh)) << n;
    }
    // The fixed seed gives the same byte sequences on each run, so a failing round can be
    // repeated.
    std::mt19937 random(9);
    const uint16_t ids[] = {0x4D4D, 0x3D3D, 0x4000, 0x4100, 0x4110, 0x4120, 0x4160};
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes;
        put<uint16_t>(bytes, 0x4D4D);
        put<uint32_t>(bytes, uint32_t(random() % 600));
        // The limit is drawn anew on each pass, so long inputs become steadily less likely.
        // Lengths below 80 include values smaller than the 6-byte header.
        while (bytes.size() < int(random() % 500)) {
            if (random() % 3) {
                put<uint16_t>(bytes, ids[random() % 7]);
                put<uint32_t>(bytes, uint32_t(random() % 80));
            } else {
                put<uint16_t>(bytes, uint16_t(random()));
            }
        }
        MeshFile3D_3DS tds;
        // The result is ignored because random bytes may or may not load; what must hold is that
        // the mesh stays sound.
        load(tds, bytes);
        ASSERT_TRUE(isSoundMesh(tds.mesh));
    }
}
