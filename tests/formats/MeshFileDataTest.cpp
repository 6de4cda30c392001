/*
 * Tests how MeshFileData picks a format by file suffix, loads through a content cache and saves. A
 * load gives 3 after parsing, 1 when the cache supplied the mesh and 0 on failure. Parsing yields
 * a digest of the content and its format, which names the cache file that a later load of the same
 * content finds. The order of loads therefore matters within a test: the first fills the cache and
 * the next reads it. A save empties the record once a writable format is chosen, even if writing
 * then fails.
 */
#include "MeshFormatFixtures.h"

#include "formats/MeshFileData.h"
#include "foundation/PathHelpers.h"

#include <QDir>

#include <limits>

using bvk::Mesh3D;

class Dispatchers : public FormatTest
{
protected:
    // Everything below the test folder, so that a test can tell nothing was written.
    QStringList allEntries() const
    {
        QStringList out;
        // Hidden entries and subfolders are included so that a temporary or cache file left
        // anywhere below the folder shows up.
        QDirIterator it(path(""), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(it.next());
        // The iterator promises no order, and the lists taken before and after are compared
        // element by element.
        out.sort();
        return out;
    }
};

TEST_F(Dispatchers, PathsNoFormatReadsGiveZeroWithoutTouchingTheDisk)
{
    const QStringList before = allEntries();
    for (const char* name : {"page.svg", "layers.jpg", "printer.goo", "part.txt", "part"}) {
        MeshFileData record;
        // Options and mesh are filled beforehand to show that even a refused load clears what the
        // record held.
        record.options = "1,2,";
        record.mesh = makeCube(1.0f);
        // The file is not there: a format that opened it would log and leave no digest either,
        // but nothing may be created or cached.
        EXPECT_EQ(record.loadMeshFile(path(name)), 0) << name;
        EXPECT_TRUE(record.options.empty());
        EXPECT_TRUE(record.mesh.faces.empty());
        EXPECT_TRUE(record.digest.empty());
    }
    EXPECT_TRUE(formatLog().isEmpty());
    EXPECT_EQ(allEntries(), before);
}

TEST_F(Dispatchers, SecondLoadOfTheSameContentComesFromTheCache)
{
    const QByteArray bytes = binaryStl(twoTriangles(), 2);
    writeAll(path("a.stl"), bytes);
    // The other name and the capital suffix must not matter: the format is the same, so the digest
    // is too.
    writeAll(path("copy.STL"), bytes);

    MeshFileData first;
    ASSERT_EQ(first.loadMeshFile(path("a.stl")), 3);
    EXPECT_EQ(first.digest, fileDigest(bytes, kFormatStl));
    EXPECT_EQ(first.mesh.faces.size(), 2u);

    for (const char* name : {"a.stl", "copy.STL"}) {
        SCOPED_TRACE(name);
        MeshFileData again;
        EXPECT_EQ(again.loadMeshFile(path(name)), 1);
        EXPECT_EQ(again.digest, first.digest);
        // Both sizes are asserted first, because the loop below indexes the two vertex lists with
        // one counter.
        ASSERT_EQ(again.mesh.faces.size(), 2u);
        ASSERT_EQ(again.mesh.vertices.size(), first.mesh.vertices.size());
        for (size_t i = 0; i < first.mesh.vertices.size(); ++i) {
            // Plain equality holds because the cache must give back the coordinates unrounded.
            EXPECT_EQ(again.mesh.vertices[i].position.x, first.mesh.vertices[i].position.x);
            EXPECT_EQ(again.mesh.vertices[i].position.y, first.mesh.vertices[i].position.y);
        }
        EXPECT_TRUE(again.layers.layers.empty());
    }
    // Three loads under two names share one cache file.
    EXPECT_EQ(cacheFiles().size(), 1);
}

TEST_F(Dispatchers, ADamagedCacheFileIsAMiss)
{
    const QByteArray bytes = binaryStl(twoTriangles(), 2);
    writeAll(path("a.stl"), bytes);
    MeshFileData first;
    ASSERT_EQ(first.loadMeshFile(path("a.stl")), 3);
    const QString cache = gf_bufferFilePath(first.digest);
    // Kept as the reference: after each kind of damage the load must write these exact bytes
    // again.
    const QByteArray good = readAll(cache);

    // Same size (the writer would keep it) and a different size; a changed coordinate and
    // zeroed indices, as a crash before the unsynced file was written out may leave them,
    // would still make a mesh.
    QByteArray coordinate = good, indices = good;
    // Flipping one bit guarantees a changed byte whatever its value was. The result still looks
    // like a usable mesh, so only a check over the cached content can reveal it. Writing through
    // the index also detaches the copy, which leaves the good bytes as they were.
    coordinate[good.size() / 3] = char(coordinate[good.size() / 3] ^ 0x40);
    std::fill(indices.end() - 20, indices.end(), '\0');
    for (const QByteArray& damaged : {QByteArray(good.size(), '\x55'), good.left(10), QByteArray(), coordinate, indices}) {
        // Each round starts from a sound cache file, since the round before it had to restore it.
        writeAll(cache, damaged);
        MeshFileData record;
        EXPECT_EQ(record.loadMeshFile(path("a.stl")), 3);
        EXPECT_EQ(record.digest, first.digest);
        EXPECT_EQ(record.mesh.faces.size(), 2u);
        EXPECT_EQ(readAll(cache), good);
        MeshFileData cached;
        // The 1 shows that the rewritten cache file is accepted again, not merely present.
        EXPECT_EQ(cached.loadMeshFile(path("a.stl")), 1);
        EXPECT_EQ(cached.mesh.faces.size(), 2u);
    }
}

TEST_F(Dispatchers, RefusedFilesFailWithTheirReasonAndLeaveNothing)
{
    // A binary STL whose second facet has a NaN corner.
    std::vector<Tri> nanFacets = twoTriangles();
    // Facets are nine floats in corner order, so index 4 is the y of the second corner.
    nanFacets[1][4] = std::numeric_limits<float>::quiet_NaN();
    // A folder with a mesh suffix exists but cannot be opened as a file, so it must give the same
    // reason as a missing one.
    ASSERT_TRUE(QDir(path("")).mkpath(QStringLiteral("folder.stl")));
    // Several cases differ in one detail to keep the reasons apart. The text in cut.cli stops
    // before $$GEOMETRYEND and counts as incomplete, while nan.cli has that line and fails on its
    // coordinate. In part.txt the suffix decides before the content is looked at. The length 23 in
    // cut.slc covers the header text with its closing 0x1a byte.
    const struct {
        const char* name;
        QByteArray bytes; // null: not written
        const char* text;
    } cases[] = {
        {"none.stl", QByteArray(), "文件无法读取"},
        {"folder.stl", QByteArray(), "文件无法读取"},
        {"empty.stl", QByteArray(""), "文件为空"},
        {"part.txt", QByteArray("solid x\n"), "不支持此文件格式"},
        {"loop.stl", QByteArray("solid x\nouter loopendloop\n"), "文件中没有三角面片"},
        {"cut.stl", QByteArray("solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0\nendloop\n"),
         "文件数据已损坏或不完整"},
        {"short.stl", QByteArray("x"), "文件数据已损坏或不完整"},
        {"nan.stl", binaryStl(nanFacets, 2), "文件中有无效的坐标值"},
        {"nan.obj", QByteArray("v 0 0 0\nv 1 0 0\nv nan 1 0\nf 1 2 3\n"), "文件中有无效的坐标值"},
        {"none.obj", QByteArray("# no vertices, no faces\n"), "文件中没有三角面片"},
        {"zero.stl", binaryStl({}, 0), "文件中没有三角面片"},
        {"plain.3mf", QByteArray("not a zip archive at all"), "文件内容不是3MF格式"},
        {"nan_text.stl", QByteArray("solid x facet vertex 0 0 0 vertex 1 0 0 vertex 0 nan 0 endfacet"),
         "文件中有无效的坐标值"},
        {"cut.cli", QByteArray("$$HEADERSTART\n$$ASCII\n$$HEADEREND\n$$GEOMETRYSTART\n$$LAYER/1\n"
                               "$$POLYLINE/1,1,3,0,0,1,0,0,1\n"),
         "文件数据已损坏或不完整"},
        {"units.cli", QByteArray("$$HEADERSTART\n$$ASCII\n$$UNITS/0\n$$HEADEREND\n$$GEOMETRYSTART\n$$LAYER/1\n"
                                 "$$POLYLINE/1,1,3,0,0,1,0,0,1\n$$GEOMETRYEND"),
         "文件数据已损坏或不完整"},
        {"nan.cli", QByteArray("$$HEADERSTART\n$$ASCII\n$$HEADEREND\n$$GEOMETRYSTART\n$$LAYER/1\n"
                               "$$POLYLINE/1,1,3,0,0,1,nan,0,1\n$$GEOMETRYEND"),
         "文件中有无效的坐标值"},
        {"cut.slc", QByteArray("-SLCVER 2.0 -UNIT MM\r\n\x1a", 23) + QByteArray(256, ' ') + QByteArray(1, '\0') +
                        QByteArray(8, '\0'),
         "文件数据已损坏或不完整"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Qt tells a null array from an empty one, so a file of zero bytes is still written here,
        // while the null cases stay off the disk or keep their folder.
        if (!c.bytes.isNull())
            writeAll(path(c.name), c.bytes);
        MeshFileData record;
        EXPECT_EQ(record.loadMeshFile(path(c.name)), 0);
        // Both sides are UTF-8 bytes, so this source file has to be compiled as UTF-8 for the
        // texts to match.
        EXPECT_EQ(record.faultText(path(c.name)).toStdString(), c.text);
        EXPECT_TRUE(record.digest.empty());
        EXPECT_FALSE(record.mesh.isPresent());
        EXPECT_TRUE(record.layers.layers.empty());
    }
    EXPECT_TRUE(cacheFiles().isEmpty());

    // A good load after a refused one carries no reason.
    writeAll(path("good.stl"), binaryStl(twoTriangles(), 2));
    // One record serves both loads, otherwise a reason left over from the first could not be
    // noticed.
    MeshFileData record;
    ASSERT_EQ(record.loadMeshFile(path("none.stl")), 0);
    EXPECT_EQ(record.loadMeshFile(path("good.stl")), 3);
    EXPECT_TRUE(record.faultText(path("good.stl")).isEmpty());
}

TEST_F(Dispatchers, SaveConsumesTheMesh)
{
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        MeshFileData record;
        record.mesh = makeCube(10.0f);
        // A leftover value shows that saving clears the work folder along with the mesh.
        record.workFolder = QStringLiteral("stale");
        EXPECT_TRUE(record.saveMeshFile(path("cube.stl"), mode));
        EXPECT_TRUE(record.mesh.vertices.empty());
        EXPECT_TRUE(record.mesh.faces.empty());
        EXPECT_TRUE(record.workFolder.isEmpty());

        MeshFileData back;
        ASSERT_EQ(back.loadMeshFile(path("cube.stl")), 3);
        EXPECT_EQ(back.mesh.faces.size(), 12u);
        // STL stores 36 separate corners for the 12 triangles; merging equal ones brings back the
        // cube's 8 vertices.
        EXPECT_EQ(back.mesh.vertices.size(), 8u);
        // The volume of 10 x 10 x 10 is positive only if the triangles still face outward, so this
        // checks their orientation too.
        EXPECT_NEAR(back.mesh.signedVolume(), 1000.0, 0.01);
        // Without this, the next mode could be answered from the cache with 1 if it wrote the same
        // bytes.
        QFile::remove(gf_bufferFilePath(back.digest));
    }

    // A failed save consumes it as well.
    MeshFileData record;
    record.mesh = makeCube(1.0f);
    // The parent folder does not exist, so the file cannot be created.
    EXPECT_FALSE(record.saveMeshFile(path("missing/cube.stl"), 2));
    EXPECT_TRUE(record.mesh.faces.empty());
    // The failed save above emptied the mesh, so it is filled again before mode 0 is tried.
    record.mesh = makeCube(1.0f);
    EXPECT_FALSE(record.saveMeshFile(path("mode0.stl"), 0));
    EXPECT_TRUE(record.mesh.faces.empty());
    EXPECT_FALSE(QFileInfo::exists(path("mode0.stl")));
    // The mesh is still empty from the save before, and an empty mesh is refused without creating
    // a file.
    EXPECT_FALSE(record.saveMeshFile(path("empty.stl"), 2));
    EXPECT_FALSE(QFileInfo::exists(path("empty.stl")));
}

TEST_F(Dispatchers, ReadOnlyAndUnknownFormatsKeepTheRecord)
{
    // A 3DS file can be loaded but not saved. Such a name is refused before the record is touched,
    // so the caller can save the same mesh under another suffix.
    for (const char* name : {"part.3ds", "part.txt", "part"}) {
        MeshFileData record;
        record.mesh = makeCube(1.0f);
        record.workFolder = QStringLiteral("kept");
        EXPECT_FALSE(record.saveMeshFile(path(name), 2)) << name;
        EXPECT_EQ(record.mesh.faces.size(), 12u) << name;
        EXPECT_EQ(record.workFolder, QStringLiteral("kept"));
        EXPECT_FALSE(QFileInfo::exists(path(name)));
    }
}

TEST_F(Dispatchers, LargeFilesDigestBesideTheParse)
{
    // Over a mebibyte the digest runs on its own thread beside the parse; a known content
    // drops what the parse made and takes the cache file.
    std::vector<Tri> grid;
    // The height depends on the grid point alone, so neighbouring triangles agree exactly on their
    // shared corners and these can merge.
    auto z = [](int i, int j) { return 0.25f * float((i + j) % 3); };
    for (int i = 0; i < 125; ++i) {
        for (int j = 0; j < 100; ++j) {
            const float x = float(i), y = float(j);
            grid.push_back({x, y, z(i, j), x + 1, y, z(i + 1, j), x + 1, y + 1, z(i + 1, j + 1)});
            grid.push_back({x, y, z(i, j), x + 1, y + 1, z(i + 1, j + 1), x, y + 1, z(i, j + 1)});
        }
    }
    const QByteArray binary = binaryStl(grid, uint32_t(grid.size()));
    const QByteArray text = textStl(grid, " ", "\r\n");
    // 125 x 100 cells with 2 triangles each make 25000 facets; at 50 bytes each after an 84-byte
    // head, that is 1250084 bytes, above the 1048576 that start the digest thread.
    ASSERT_GT(binary.size(), 1 << 20);
    // The digest of a text file covers the buffer as read: line ends shrink to one byte, and the
    // buffer keeps the file's size with zeros at its end. A file of "ab\r\n" would count as "ab\n"
    // and one zero byte.
    QByteArray textRead = text;
    textRead.replace("\r\n", "\n");
    textRead.append(QByteArray(text.size() - textRead.size(), '\0'));

    struct Case { const char* name; QByteArray bytes; std::string digest; };
    const Case cases[] = {{"grid_bin.stl", binary, fileDigest(binary, kFormatStl)},
                          {"grid_text.stl", text, fileDigest(textRead, kFormatStl)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(path(c.name), c.bytes);
        MeshFileData first;
        ASSERT_EQ(first.loadMeshFile(path(c.name)), 3);
        EXPECT_EQ(first.digest, c.digest);
        EXPECT_EQ(first.mesh.faces.size(), grid.size());
        // The 75000 corners of the facets merge into 12726 grid points.
        EXPECT_EQ(first.mesh.vertices.size(), 126u * 101u);
        MeshFileData again;
        ASSERT_EQ(again.loadMeshFile(path(c.name)), 1);
        EXPECT_EQ(again.digest, c.digest);
        EXPECT_EQ(again.mesh.faces.size(), grid.size());
    }
}

TEST_F(Dispatchers, EveryWritableMeshFormatRoundTrips)
{
    const Mesh3D source = makeSampleMesh();
    for (const char* suffix : {"stl", "obj", "off", "ply", "vtk"}) {
        for (int mode : {1, 2}) {
            const QString file = path("sample_") + QString::number(mode) + QLatin1Char('.') + QLatin1String(suffix);
            SCOPED_TRACE(file.toStdString());
            MeshFileData record;
            // Saving consumes the record's mesh, so each of the ten saves gets its own copy and
            // the source stays whole for comparison.
            Mesh3D::copyAssign(record.mesh, source);
            ASSERT_TRUE(record.saveMeshFile(file, mode));
            EXPECT_FALSE(record.mesh.isPresent());

            MeshFileData back;
            ASSERT_EQ(back.loadMeshFile(file), 3);
            // Text and binary files both give back every coordinate exactly.
            if (std::string(suffix) == "stl") {
                // STL stores corners and merges equal ones again: compare the triangles.
                ASSERT_EQ(back.mesh.faces.size(), source.faces.size());
                // The tolerance grows with the volume, and fabs keeps it positive for a mesh of
                // negative volume.
                EXPECT_NEAR(back.mesh.signedVolume(), source.signedVolume(), 1e-3 * std::fabs(source.signedVolume()));
            } else {
                EXPECT_EQ(cornersOf(back.mesh), cornersOf(source));
                // The sample holds values such as 1/3 that six digits cannot carry, so text
                // writers must put out enough digits for the same float to be read back.
                EXPECT_EQ(positionsOf(back.mesh), positionsOf(source));
            }
            // The second load of the same content comes from the cache.
            MeshFileData again;
            EXPECT_EQ(again.loadMeshFile(file), 1);
            EXPECT_EQ(again.digest, back.digest);
            EXPECT_EQ(again.mesh.faces.size(), source.faces.size());
            // Text-only formats write the same bytes in both modes.
            QFile::remove(gf_bufferFilePath(back.digest));
        }
    }
}

TEST_F(Dispatchers, ThreeDsIsReadThroughTheDispatcher)
{
    // Main chunk, editor, one object with a triangle.
    QByteArray triangle("a\0", 2);
    // The stored length counts the 6-byte head as well as the payload. Copying the integers as
    // they lie in memory gives the low byte first, as 3DS needs, on a little-endian machine.
    auto chunk = [](uint16_t id, const QByteArray& payload) {
        QByteArray out(6, '\0');
        const uint32_t length = uint32_t(6 + payload.size());
        std::memcpy(out.data(), &id, 2);
        std::memcpy(out.data() + 2, &length, 4);
        return out + payload;
    };
    // The count takes two bytes, low byte first, so setting the first to 3 announces three points.
    QByteArray vertices(2, '\0');
    vertices[0] = 3;
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        vertices.append(reinterpret_cast<const char*>(&v), 4);
    QByteArray faces(2, '\0');
    faces[0] = 1;
    // Three corners are followed by a fourth 16-bit word, which belongs to the face record and is
    // not an index.
    for (uint16_t v : {0, 1, 2, 0})
        faces.append(reinterpret_cast<const char*>(&v), 2);
    // Chunks are built from the inside out because each length depends on the finished payload: 38
    // bytes of points make a chunk of 44, 10 bytes of faces one of 16, and both together a parent
    // of 66.
    const QByteArray bytes = chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, triangle + chunk(0x4100, chunk(0x4110, vertices) + chunk(0x4120, faces)))));
    writeAll(path("tri.3ds"), bytes);
    MeshFileData record;
    EXPECT_EQ(record.loadMeshFile(path("tri.3ds")), 3);
    EXPECT_EQ(record.digest, fileDigest(bytes, kFormat3ds));
    EXPECT_EQ(record.mesh.faces.size(), 1u);
}

// The cache keys on the content and its format: an OFF's bytes opened again under an OBJ name
// are read as OBJ (nothing), not given the OFF's mesh from the cache as they once were.
TEST_F(Dispatchers, TheSameBytesUnderAnotherFormatAreNotTheCachedMesh)
{
    const QByteArray off = "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    writeAll(path("tri.off"), off);
    writeAll(path("tri.obj"), off);
    MeshFileData first;
    ASSERT_EQ(first.loadMeshFile(path("tri.off")), 3);
    ASSERT_EQ(first.mesh.faces.size(), 1u);
    MeshFileData again;
    // Only an answer from the cache is ruled out. No line of this text begins with the v or f of
    // OBJ, so the mesh must stay empty.
    EXPECT_NE(again.loadMeshFile(path("tri.obj")), 1);
    EXPECT_NE(again.digest, first.digest);
    EXPECT_TRUE(again.mesh.faces.empty());
}
