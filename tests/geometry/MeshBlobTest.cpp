#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkFolders.h"
#include "foundation/WorkSettings.h"
#include "geometry/MeshBlob.h"
#include "geometry/SliceLayers2D.h"

#include "SliceFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <random>

#include <sys/resource.h>

using bvk::Mesh3D;
using bvk::SliceLayers2D;

namespace {

// The one-triangle mesh (0,0,0), (1,0,0), (0,1,0) with its box, as stored.
const unsigned char kTriangleBlob[81] = {
    0x03,                                           // tag
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // box min x, y
    0x00, 0x00, 0x00, 0x00,                         // box min z
    0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x80, 0x3f, // box max x, y
    0x00, 0x00, 0x00, 0x00,                         // box max z
    0x03, 0x00, 0x00, 0x00,                         // vertex count
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00,                         // face count
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
};
// md5sum of the 81 bytes above.
const char kTriangleDigest[] = "df82f556322cf9469ed7190d37d0531b";

std::string triangleBytes() { return std::string(reinterpret_cast<const char*>(kTriangleBlob), sizeof kTriangleBlob); }

Mesh3D boxedTriangle()
{
    Mesh3D m = makeTriangle();
    m.updateBox();
    return m;
}

bool readMesh(Mesh3D& m, const std::string& bytes)
{
    ByteReader in(bytes.data(), bytes.size());
    return m.fromBlob(in);
}

void putU32(std::string& bytes, size_t at, uint32_t value)
{
    ByteWriter w(&bytes[0], bytes.size(), at);
    ASSERT_TRUE(w.write(value));
}

} // namespace

TEST(MeshBlob, OneTriangleIsByteExact)
{
    const Mesh3D m = boxedTriangle();
    EXPECT_EQ(m.blobSize(), 81u);
    std::string blob;
    EXPECT_TRUE(m.toBlob(blob));
    EXPECT_EQ(blob, triangleBytes());
    std::string digest;
    m.md5Hex(digest);
    EXPECT_EQ(digest, kTriangleDigest);
}

TEST(MeshBlob, RoundTripKeepsPositionsIndicesAndStoredBox)
{
    Mesh3D cube = makeCube(10.0f, 3.0f);
    cube.box.x0 = -7.0f; // stored as is, not recomputed
    std::string blob;
    ASSERT_TRUE(cube.toBlob(blob));
    Mesh3D back;
    ASSERT_TRUE(readMesh(back, blob));
    EXPECT_EQ(back.box.x0, -7.0f);
    EXPECT_EQ(back.box.z1, cube.box.z1);
    ASSERT_EQ(back.vertices.size(), 8u);
    ASSERT_EQ(back.faces.size(), 12u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(back.vertices[i].position.x, cube.vertices[i].position.x);
        EXPECT_EQ(back.vertices[i].position.z, cube.vertices[i].position.z);
        EXPECT_TRUE(back.vertices[i].faces.empty());
    }
    for (size_t i = 0; i < 12; ++i) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(back.faces[i].corners[k], cube.faces[i].corners[k]);
        EXPECT_EQ(back.faces[i].edges[1].neighbour, -1);
    }
    std::string again;
    back.toBlob(again);
    EXPECT_EQ(again, blob);

    // Through the stack loader: a mesh, the stack untouched.
    SliceLayers2D stack;
    stack.thickness = 0.25f;
    Mesh3D loaded;
    EXPECT_EQ(stack.loadBlob(loaded, blob), 3);
    EXPECT_EQ(loaded.faces.size(), 12u);
    EXPECT_EQ(stack.thickness, 0.25f);
}

// Meshes of several parallel pieces: toBlob gives writeBlob's bytes on any thread count.
TEST(MeshBlob, LargeMeshWrittenInPiecesIsByteExact)
{
    const Mesh3D sphere = makeUvSphere(10.0f, 300, 300);
    ASSERT_GT(sphere.vertices.size(), 65536u);
    std::string serial(sphere.blobSize(), '\0');
    ByteWriter w(&serial[0], serial.size());
    ASSERT_TRUE(sphere.writeBlob(w));
    const uint8_t saved = bvk::SynchMP::instance()->threadCount;
    for (uint8_t threads : {1, 8}) {
        SCOPED_TRACE(int(threads));
        bvk::SynchMP::instance()->threadCount = threads;
        std::string blob = "stale";
        EXPECT_TRUE(sphere.toBlob(blob));
        EXPECT_TRUE(blob == serial);
    }
    bvk::SynchMP::instance()->threadCount = saved;
    // The digest, taken over the blob in pieces, is that of the whole (with a fresh box).
    Mesh3D boxed = sphere;
    boxed.updateBox();
    std::string whole, digest;
    boxed.toBlob(whole);
    sphere.md5Hex(digest);
    EXPECT_EQ(digest, gf_md5Hex(whole.data(), whole.size()).toStdString());
}

TEST(MeshBlob, EmptyMeshWritesHeaderButReportsFalse)
{
    Mesh3D empty;
    std::string blob;
    EXPECT_FALSE(empty.toBlob(blob));
    EXPECT_EQ(blob.size(), 33u);
    EXPECT_EQ(blob[0], 3);
}

TEST(MeshBlob, BadBlobsAreRefusedWithoutPartialMesh)
{
    std::vector<std::pair<std::string, std::string>> cases;
    const std::string good = triangleBytes();
    for (size_t n = 0; n < good.size(); ++n)
        cases.emplace_back("prefix of " + std::to_string(n), good.substr(0, n));
    std::string lyingVertices = good;
    putU32(lyingVertices, 25, 0xFFFFFFFFu);
    cases.emplace_back("vertex count beyond the bytes", lyingVertices);
    std::string lyingFaces = good;
    putU32(lyingFaces, 65, 2);
    cases.emplace_back("face count beyond the bytes", lyingFaces);
    std::string badIndex = good;
    putU32(badIndex, 77, 3);
    cases.emplace_back("index beyond the vertices", badIndex);
    std::string noFaces = good.substr(0, 65) + std::string(4, '\0');
    cases.emplace_back("vertices but no faces", noFaces);
    cases.emplace_back("trailing byte", good + '\0');
    std::string wrongTag = good;
    wrongTag[0] = 4;
    cases.emplace_back("unknown tag", wrongTag);
    std::mt19937 random(7);
    for (int i = 0; i < 20; ++i) {
        std::string garbage(1 + size_t(random() % 200), '\0');
        for (char& c : garbage)
            c = char(random());
        garbage[0] = char(i % 2 ? 3 : 2); // past the tag test
        cases.emplace_back("garbage " + std::to_string(i), garbage);
    }

    for (const auto& c : cases) {
        Mesh3D m = makeCube(1.0f);
        SliceLayers2D stack;
        stack.layers[1].z = 1.0f;
        EXPECT_EQ(stack.loadBlob(m, c.second), 0) << c.first;
        EXPECT_TRUE(m.vertices.empty()) << c.first;
        EXPECT_TRUE(m.faces.empty()) << c.first;
        EXPECT_TRUE(m.box.isEmpty()) << c.first;
        EXPECT_TRUE(stack.layers.empty()) << c.first;
    }
}

TEST(MeshBlob, ReaderStopsAtTheRecordEnd)
{
    // Within a larger buffer the reader takes one record and leaves the position after it.
    const std::string bytes = triangleBytes() + "tail";
    ByteReader in(bytes.data(), bytes.size());
    Mesh3D m;
    ASSERT_TRUE(m.fromBlob(in));
    EXPECT_EQ(in.position(), 81u);
}

TEST(BlobCache, OnlyDigestsBecomeFileNames)
{
    struct Case { const char* name; bool ok; };
    const Case cases[] = {
        {"df82f556322cf9469ed7190d37d0531b", true},
        {"DF82F556322CF9469ED7190D37D0531B", false},
        {"df82f556322cf9469ed7190d37d0531", false},
        {"df82f556322cf9469ed7190d37d0531bb", false},
        {"../82f556322cf9469ed7190d37d0531b", false},
        {"df82f556322cf9469ed7190d37d053/b", false},
        {"df82f556322cf9469ed7190d37d0531g", false},
        {"abcdef0123456789", false},
        {"", false},
    };
    BufferSettings::instance().setDir(QStringLiteral("/cache"));
    for (const Case& c : cases) {
        EXPECT_EQ(gf_isDigestName(c.name), c.ok) << c.name;
        const QString path = gf_bufferFilePath(c.name);
        if (c.ok)
            EXPECT_EQ(path, QStringLiteral("/cache/mesh/") + QLatin1String(c.name) + QStringLiteral(".3d"));
        else
            EXPECT_TRUE(path.isEmpty()) << c.name;
    }
}

class BlobFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        BufferSettings::instance().setDir(m_dir.path());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("mesh")));
    }
    QTemporaryDir m_dir;
};

TEST_F(BlobFiles, MeshSaveAndLoad)
{
    const Mesh3D m = boxedTriangle();
    ASSERT_TRUE(m.saveBlobFile(kTriangleDigest, false));
    const QString path = gf_bufferFilePath(kTriangleDigest);
    QByteArray written;
    ASSERT_TRUE(gf_readBinaryFile(written, path));
    // The mark, the blob, its sum; nothing left beside it.
    ASSERT_EQ(written.size(), 8 + 81 + 8);
    EXPECT_EQ(written.left(8), QByteArray("LamBlob1"));
    EXPECT_EQ(written.mid(8, 81).toStdString(), triangleBytes());
    EXPECT_EQ(QDir(m_dir.path() + QStringLiteral("/mesh")).entryList(QDir::Files | QDir::Hidden).size(), 1);

    SliceLayers2D stack;
    Mesh3D back;
    EXPECT_EQ(stack.loadBlobFile(back, kTriangleDigest), 3);
    EXPECT_EQ(back.faces.size(), 1u);

    // A file of the written size counts as written unless forced.
    const QByteArray sameSize(97, 'x');
    ASSERT_TRUE(gf_writeBinaryFile(sameSize, path));
    EXPECT_TRUE(m.saveBlobFile(kTriangleDigest, false));
    ASSERT_TRUE(gf_readBinaryFile(written, path));
    EXPECT_EQ(written, sameSize);
    EXPECT_TRUE(m.saveBlobFile(kTriangleDigest, true));
    QByteArray again;
    ASSERT_TRUE(gf_readBinaryFile(again, path));
    EXPECT_EQ(again.mid(8, 81).toStdString(), triangleBytes());

    // A file of an earlier version, the blob alone, still loads.
    ASSERT_TRUE(gf_writeBinaryFile(QByteArray::fromStdString(triangleBytes()), path));
    EXPECT_EQ(stack.loadBlobFile(back, kTriangleDigest), 3);
    EXPECT_EQ(back.faces.size(), 1u);
}

// Cache files are written without a sync: after a crash one may have lost pages (zeros), its
// end or a bit. None is read back as a mesh, and none stays, so that the next save, which keeps
// a file of the right size, writes it anew.
TEST_F(BlobFiles, TornFilesAreNeverReadBack)
{
    const Mesh3D sphere = makeUvSphere(10.0f, 40, 40);
    ASSERT_TRUE(sphere.saveBlobFile(kTriangleDigest, false));
    const QString path = gf_bufferFilePath(kTriangleDigest);
    QByteArray good;
    ASSERT_TRUE(gf_readBinaryFile(good, path));
    ASSERT_GT(good.size(), 3 * 4096);
    const auto zeroed = [&good](int from, int n) {
        QByteArray out = good;
        std::fill(out.begin() + from, out.begin() + std::min(out.size(), from + n), '\0');
        return out;
    };
    const auto flipped = [&good](int at) {
        QByteArray out = good;
        out[at] = char(out[at] ^ 0x10);
        return out;
    };
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"first page zeroed", zeroed(0, 4096)},
        {"middle page zeroed", zeroed(4096, 4096)},
        {"last page zeroed", zeroed((good.size() - 1) / 4096 * 4096, 4096)},
        {"last face zeroed", zeroed(good.size() - 20, 12)},
        {"all zeros", zeroed(0, good.size())},
        {"a coordinate bit", flipped(8 + 33 + 5)},
        {"an index bit", flipped(good.size() - 12)},
        {"a bit of the sum", flipped(good.size() - 1)},
        {"sum cut off", good.left(good.size() - 8)},
        {"cut in the faces", good.left(good.size() - 100)},
        {"the mark alone", good.left(8)},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(gf_writeBinaryFile(c.bytes, path));
        SliceLayers2D stack;
        Mesh3D back;
        EXPECT_EQ(stack.loadBlobFile(back, kTriangleDigest), 0);
        EXPECT_TRUE(back.faces.empty());
        ASSERT_TRUE(sphere.saveBlobFile(kTriangleDigest, false));
        QByteArray again;
        ASSERT_TRUE(gf_readBinaryFile(again, path));
        EXPECT_EQ(again, good);
    }
}

TEST_F(BlobFiles, RefusedNamesAndMissingData)
{
    const Mesh3D m = boxedTriangle();
    EXPECT_FALSE(m.saveBlobFile("../escape", true));
    EXPECT_FALSE(m.saveBlobFile("", true));
    EXPECT_TRUE(QDir(m_dir.path() + QStringLiteral("/mesh")).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + QStringLiteral("/escape.3d")));

    EXPECT_FALSE(Mesh3D().saveBlobFile(kTriangleDigest, true));
    EXPECT_FALSE(SliceLayers2D().saveBlobFile(kTriangleDigest, true));

    SliceLayers2D stack;
    Mesh3D back;
    EXPECT_EQ(stack.loadBlobFile(back, kTriangleDigest), 0); // no such file
    EXPECT_EQ(stack.loadBlobFile(back, "../escape"), 0);
}

// A large mesh's cache file is written from a copy on the thread of the cache writes: a look-up
// of its name finds it whole, as saveBlobFile writes it, whatever becomes of the mesh meanwhile.
TEST_F(BlobFiles, ALargeFileWrittenLaterIsFoundWhole)
{
    const Mesh3D sphere = makeUvSphere(10.0f, 400, 400);
    ASSERT_GT(sphere.blobSize(), size_t(4) << 20);
    ASSERT_TRUE(sphere.saveBlobFile(kTriangleDigest, true));
    QByteArray direct;
    ASSERT_TRUE(gf_readBinaryFile(direct, gf_bufferFilePath(kTriangleDigest)));
    const uint8_t saved = bvk::SynchMP::instance()->threadCount;
    for (uint8_t threads : {1, 8}) {
        SCOPED_TRACE(int(threads));
        bvk::SynchMP::instance()->threadCount = threads;
        ASSERT_TRUE(QFile::remove(gf_bufferFilePath(kTriangleDigest)));
        Mesh3D changing = sphere;
        ASSERT_TRUE(gf_saveMeshBlobFileLater(changing, kTriangleDigest));
        changing.vertices[0].position.x += 1.0f;
        changing.clear();
        QByteArray later;
        ASSERT_TRUE(gf_readBinaryFile(later, gf_bufferFilePath(kTriangleDigest)));
        EXPECT_TRUE(later == direct);
        // Nothing left beside it.
        EXPECT_EQ(QDir(m_dir.path() + QStringLiteral("/mesh")).entryList(QDir::Files | QDir::Hidden).size(), 1);
        // A file of the blob's size is taken as written.
        EXPECT_TRUE(gf_saveMeshBlobFileLater(sphere, kTriangleDigest));
    }
    bvk::SynchMP::instance()->threadCount = saved;
    SliceLayers2D stack;
    Mesh3D back;
    EXPECT_EQ(stack.loadBlobFile(back, kTriangleDigest), 3);
    EXPECT_EQ(back.faces.size(), sphere.faces.size());
}

// The process waits for the cache writes before it ends: a file left to the writer by a load
// that the program leaves at once is there whole for the next start.
TEST_F(BlobFiles, TheProcessEndsOnlyOnceItsFilesAreWritten)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from the start: it takes the parent's folder from here.
    const char* kFolder = "LAM_TEST_BLOB_EXIT_DIR";
    const bool child = !qEnvironmentVariableIsEmpty(kFolder);
    if (!child)
        qputenv(kFolder, QFile::encodeName(m_dir.path()));
    const QString folder = QFile::decodeName(qgetenv(kFolder));
    EXPECT_EXIT(
        {
            if (child)
                m_dir.remove();
            BufferSettings::instance().setDir(folder);
            gf_saveMeshBlobFileLater(makeUvSphere(10.0f, 400, 400), kTriangleDigest);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    qunsetenv(kFolder);
    SliceLayers2D stack;
    Mesh3D back;
    ASSERT_EQ(stack.loadBlobFile(back, kTriangleDigest), 3);
    EXPECT_EQ(back.faces.size(), makeUvSphere(10.0f, 400, 400).faces.size());
}

namespace {

QStringList& blobLog()
{
    static QStringList lines;
    return lines;
}

void keepBlobMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    blobLog() << text;
}

} // namespace

// A write the disk refuses part way (here a file size limit) leaves neither the cache file nor
// its temporary, and says which file it could not write, on the thread of the cache writes as
// on the caller's.
TEST_F(BlobFiles, AWriteTheDiskRefusesLeavesNothingAndIsReported)
{
    const Mesh3D sphere = makeUvSphere(10.0f, 400, 400);
    ASSERT_GT(sphere.blobSize(), size_t(4) << 20);
    const QString path = gf_bufferFilePath(kTriangleDigest);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = rlim_t(1) << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    blobLog().clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepBlobMessage);
    EXPECT_FALSE(sphere.saveBlobFile(kTriangleDigest, true));
    gf_saveMeshBlobFileLater(sphere, kTriangleDigest);
    gf_awaitCacheFiles();
    qInstallMessageHandler(previous);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousSignal);
    EXPECT_TRUE(QDir(m_dir.path() + QStringLiteral("/mesh")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    const QString line = QStringLiteral("Cannot write file [%1]").arg(path);
    EXPECT_EQ(blobLog(), QStringList({line, line}));
}

// Emptying the buffer folder waits for the cache writes: none puts its file back afterwards.
TEST_F(BlobFiles, AnEmptiedBufferFolderStaysEmpty)
{
    std::promise<void> go;
    std::shared_future<void> started = go.get_future().share();
    // The writer is held on a first job, so that the mesh's file waits behind it.
    gf_writeCacheFileLater(m_dir.path() + QStringLiteral("/held"), 0, [started] { started.wait(); });
    ASSERT_TRUE(gf_saveMeshBlobFileLater(makeUvSphere(10.0f, 400, 400), kTriangleDigest));
    auto emptied = std::async(std::launch::async, [] { BufferSettings::instance().makeDirs(true); });
    // Time for an emptying that does not wait to be done before the writer goes on.
    emptied.wait_for(std::chrono::milliseconds(200));
    go.set_value();
    emptied.get();
    gf_awaitCacheFiles();
    EXPECT_TRUE(QDir(m_dir.path() + QStringLiteral("/mesh")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
