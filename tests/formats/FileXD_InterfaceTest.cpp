/*
 * Checks what the file formats have in common: unit scales, the clean-up after parsing, the mesh
 * cache, refused saves, error reports and work folders. The mesh side runs through MeshFile3D_STL
 * and the slice side through a small class that writes plain text. Every test uses the FormatTest
 * fixture, which gives it a fresh buffer folder and gathers log messages in formatLog. Several
 * tests compare that whole list, so an extra message fails them as surely as a missing one. Cached
 * results are read back through SliceLayers2D::loadBlobFile, which returns 3 for a mesh and 2 for
 * layers.
 */
#include "FormatFixtures.h"

#include "formats/FormatRegistry.h"
#include "formats/MeshFile3D_STL.h"
#include "formats/PolyFile2D_Interface.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "tests/foundation/ThreadCount.h"
#include "tests/geometry/MeshFixtures.h"

#include <algorithm>

#include <memory>

using bvk::Mesh3D;
using bvk::MeshFile3D_STL;

namespace {

// The slice base has no format of its own yet: a stand-in that takes the SLC id and writes
// one line per layer.
class SliceStandIn : public bvk::PolyFile2D_Interface
{
public:
    int formatType() const override { return kFormatSlc; }
    bool detectMode() override { return false; }
    void formatBinary() override
    {
        // Writes the layer id and its polyline count, so the saved bytes show which layers were
        // kept and under which ids.
        for (const auto& entry : layers.layers)
            fileData += std::to_string(entry.first) + ' ' + std::to_string(entry.second.polylines.size()) + '\n';
    }
};

// The outline is left open with four points, which lets the save test see the closing point being
// added.
bvk::Polyline<2, float> square(float x0, float size)
{
    bvk::Polyline<2, float> p;
    p.points = {{x0, 0}, {x0 + size, 0}, {x0 + size, size}, {x0, size}};
    p.kind = bvk::kPolylineOuter;
    return p;
}

// The next layer id, as the readers number layers from 1 in file order.
bvk::SliceLayers2D::Layer& addLayer(bvk::SliceLayers2D& stack, float z)
{
    // The id is the layer count plus one, which is free only while no layer has been removed. With
    // layers 1 and 3 left, the next call would return layer 3 again instead of a new one.
    bvk::SliceLayers2D::Layer& layer = stack.layers[int(stack.layers.size()) + 1];
    layer.z = z;
    return layer;
}

} // namespace

class FormatBase : public FormatTest {};

// A known word sets the scale in millimetres per unit, an unknown word sets 1, and an empty name
// leaves the scale as it was.
TEST_F(FormatBase, UnitNames)
{
    struct Case { const char* unit; float scale; };
    // "i", "micr" and "meters" expect 1 because a word must match whole, not by its beginning or
    // as a plural. Of the two look-alike signs for micro, the Greek letter mu (CE BC) is known and
    // the micro sign (C2 B5) is not.
    const Case cases[] = {
        {"inch", 25.4f}, {"in", 25.4f}, {"i", 1.0f}, {"feet", 304.8f}, {"ft", 304.8f}, {"cm", 10.0f},
        {"centimeter", 10.0f}, {"micron", 0.001f}, {"micrometer", 0.001f}, {"micr", 1.0f},
        {"\xCE\xBCm", 0.001f}, {"\xC2\xB5m", 1.0f}, {"meter", 1000.0f}, {"m", 1000.0f}, {"meters", 1.0f},
        // Unit words in any letter case (SLC headers say "INCH").
        {"M", 1000.0f}, {"mm", 1.0f}, {"MM", 1.0f}, {"millimeter", 1.0f}, {"Inch", 25.4f}, {"INCH", 25.4f},
    };
    for (const Case& c : cases) {
        MeshFile3D_STL stl;
        // 7 is no row's expected value, so a call that left the scale untouched would fail even
        // where 1 is expected.
        stl.scale = 7.0f;
        stl.setUnitScale(c.unit);
        EXPECT_FLOAT_EQ(stl.scale, c.scale) << c.unit;
    }
    MeshFile3D_STL kept;
    kept.scale = 7.0f;
    kept.setUnitScale("");
    EXPECT_FLOAT_EQ(kept.scale, 7.0f);
}

// A scale close to 0 or to 1 leaves the mesh as it is; others multiply it. For a cube of side 2,
// 25.4 gives 50.8 and 0.001 gives 0.002, while 0.0005 still gives 2.
TEST_F(FormatBase, CheckDataScalesOnlyBeyondRounding)
{
    struct Case { float scale; float x; };
    const Case cases[] = {{0.0005f, 2.0f}, {1.0000005f, 2.0f}, {-0.0009f, 2.0f}, {25.4f, 50.8f}, {0.001f, 0.002f},
                          {-1.0f, -2.0f}};
    for (const Case& c : cases) {
        MeshFile3D_STL stl;
        stl.mesh = makeCube(2.0f);
        stl.scale = c.scale;
        stl.checkData();
        EXPECT_FLOAT_EQ(stl.mesh.vertices[1].position.x, c.x) << c.scale;
        // A negative scale can swap the two ends of the box, so the larger one is compared. For -1
        // the cube spans -2 to 0 and the larger end is 0.
        EXPECT_FLOAT_EQ(std::max(stl.mesh.box.x0, stl.mesh.box.x1), std::max(0.0f, c.x)) << c.scale;
    }
}

TEST_F(FormatBase, CheckDataDropsFacesOutsideTheVertices)
{
    MeshFile3D_STL stl;
    // Four vertices allow indices 0 to 3. Index 4 tests the exact limit, and 0xFFFFFFFF would pass
    // as -1 if the comparison were signed.
    stl.mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                        {{0, 1, 2}, {1, 3, 4}, {1, 3, 2}, {0xFFFFFFFFu, 0, 1}, {3, 2, 0}});
    stl.checkData();
    ASSERT_EQ(stl.mesh.faces.size(), 3u);
    const uint32_t kept[3][3] = {{0, 1, 2}, {1, 3, 2}, {3, 2, 0}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(stl.mesh.faces[size_t(i)].corners[k], kept[i][k]);
    // One message carries the total of dropped faces, not one message per face.
    EXPECT_EQ(formatLog(), QStringList{QStringLiteral("STL Error: [2] Face Indices Out of Range")});

    // No digest, no cache file.
    EXPECT_TRUE(cacheFiles().isEmpty());
}

// A large mesh is searched for such faces on the workers: one in the first piece and one in the
// last are dropped on any thread count, the others kept in order.
TEST_F(FormatBase, CheckDataDropsFacesOutsideTheVerticesOfALargeMesh)
{
    Mesh3D source;
    source.vertices.resize(4);
    source.faces.resize(300001);
    // Face f gets corners f, f + 1 and f + 2 modulo 4, so all are in range and distinct until the
    // two below are spoilt. Face 5 starts as 1, 2, 3.
    for (size_t f = 0; f < source.faces.size(); ++f)
        for (int k = 0; k < 3; ++k)
            source.faces[f].corners[k] = uint32_t((f + size_t(k)) % 4);
    source.faces[5].corners[1] = 4;
    source.faces[299999].corners[2] = 0xFFFFFFFFu;
    for (uint8_t threads : {uint8_t(1), uint8_t(8)}) {
        SCOPED_TRACE(int(threads));
        const ThreadCount count(threads);
        // The log is compared whole, so the message from the previous thread count has to go
        // first.
        formatLog().clear();
        MeshFile3D_STL stl;
        Mesh3D::copyAssign(stl.mesh, source);
        stl.checkData();
        ASSERT_EQ(stl.mesh.faces.size(), source.faces.size() - 2);
        // kept trails f by the number of faces dropped so far: source face 6 is compared with
        // result face 5, and the last, 300000, with 299998.
        for (size_t f = 0, kept = 0; f < source.faces.size(); ++f) {
            if (f == 5 || f == 299999)
                continue;
            ASSERT_TRUE(std::equal(source.faces[f].corners, source.faces[f].corners + 3, stl.mesh.faces[kept++].corners)) << f;
        }
        EXPECT_EQ(formatLog(), QStringList{QStringLiteral("STL Error: [2] Face Indices Out of Range")});
    }
}

TEST_F(FormatBase, LoadWritesTheCacheAndAKnownContentIsNotParsed)
{
    writeAll(path("a.stl"), binaryStl(twoTriangles(), 2));
    MeshFile3D_STL first;
    ASSERT_TRUE(first.loadFile(path("a.stl")));
    // cacheFiles also waits for cache writes still under way, so the read that follows finds a
    // finished file.
    EXPECT_EQ(cacheFiles(), QStringList{QString::fromStdString(first.digest) + QStringLiteral(".3d")});
    // The cache file holds the loaded mesh.
    bvk::SliceLayers2D layers;
    Mesh3D cached;
    EXPECT_EQ(layers.loadBlobFile(cached, first.digest), 3);
    EXPECT_EQ(cached.faces.size(), 2u);
    // The six facet corners come down to four vertices because the two triangles share an edge.
    EXPECT_EQ(cached.vertices.size(), 4u);

    MeshFile3D_STL second;
    // False does not mean a damaged file here. The content is already cached, so the digest is set
    // and the mesh stays empty; a caller fetches the mesh by that digest.
    EXPECT_FALSE(second.loadFile(path("a.stl")));
    EXPECT_EQ(second.digest, first.digest);
    EXPECT_EQ(second.digest.size(), 32u);
    EXPECT_TRUE(gf_isDigestName(second.digest));
    EXPECT_TRUE(second.mesh.vertices.empty());
    EXPECT_TRUE(second.mesh.faces.empty());
}

TEST_F(FormatBase, SaveRefusesBeforeTouchingTheDisk)
{
    struct Case { const char* what; Mesh3D mesh; int mode; };
    Case cases[] = {
        {"mode 0", makeTriangle(), 0},
        {"vertices without faces", makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}), 2},
        {"empty mesh", Mesh3D(), 1},
    };
    for (Case& c : cases) {
        MeshFile3D_STL stl;
        // The swap moves the mesh out of the row, which is why the table is not const.
        stl.mesh.swap(c.mesh);
        EXPECT_FALSE(stl.saveFile(path("out.stl"), c.mode)) << c.what;
        EXPECT_FALSE(QFileInfo::exists(path("out.stl"))) << c.what;
    }
    // Mesh and mode are both valid now, so the missing folder alone causes the refusal, and the
    // save must not create it.
    MeshFile3D_STL stl;
    stl.mesh = makeTriangle();
    EXPECT_FALSE(stl.saveFile(path("missing/out.stl"), 2));
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
}

// The mode picks the word ASCII (1) or BINARY (2), and the flag picks Vertex (true) or Facet
// (false).
TEST_F(FormatBase, ReportsCarryTheUpperCaseSuffix)
{
    MeshFile3D_STL stl;
    stl.reportError(QStringLiteral("text"));
    stl.mode = 1;
    stl.reportCrashedData(true);
    stl.mode = 2;
    stl.reportCrashedData(false);
    SliceStandIn slc;
    slc.reportError(QStringLiteral("x"));
    EXPECT_EQ(formatLog(), (QStringList{QStringLiteral("STL Error: text"),
                                        QStringLiteral("STL Error: File (ASCII format) Vertex data was crashed!"),
                                        QStringLiteral("STL Error: File (BINARY format) Facet data was crashed!"),
                                        QStringLiteral("SLC Error: x")}));
}

TEST_F(FormatBase, WorkFoldersLiveUnderTheBufferFolderAndGoWithTheObject)
{
    const QString buff = bufferDir() + QStringLiteral("/buff");
    QString first;
    {
        auto a = std::make_unique<MeshFile3D_STL>();
        auto b = std::make_unique<MeshFile3D_STL>();
        first = a->makeWorkFolder();
        const QString second = b->makeWorkFolder();
        // The folder is named after the object's address, so two living objects cannot share one,
        // and asking again returns the same folder.
        EXPECT_EQ(first, buff + QLatin1Char('/') + QString::fromLatin1(gf_addressHex(a.get())));
        EXPECT_NE(first, second);
        EXPECT_EQ(a->makeWorkFolder(), first);
        EXPECT_TRUE(QFileInfo(first).isDir());
        // A file inside makes sure the folder is removed with its contents and not just when
        // empty.
        writeAll(first + QStringLiteral("/part.model"), "x");
        b.reset();
        EXPECT_FALSE(QFileInfo::exists(second));
        EXPECT_TRUE(QFileInfo::exists(first));
    }
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(QDir(buff).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // What an ended run left under the same name is not taken over.
    MeshFile3D_STL c;
    // Addresses are reused between runs, so a leftover folder can bear the name of a new object.
    // The same path is returned, but emptied.
    const QString stale = buff + QLatin1Char('/') + QString::fromLatin1(gf_addressHex(&c));
    ASSERT_TRUE(QDir().mkpath(stale));
    writeAll(stale + QStringLiteral("/3dmodel.model"), "stale");
    EXPECT_EQ(c.makeWorkFolder(), stale);
    EXPECT_TRUE(QDir(stale).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(FormatBase, NoWorkFolderWithoutTheBufferFolder)
{
    // With its parent gone, makeWorkFolder returns an empty path instead of creating the parent
    // again.
    QDir(bufferDir() + QStringLiteral("/buff")).removeRecursively();
    MeshFile3D_STL a;
    EXPECT_TRUE(a.makeWorkFolder().isEmpty());
    BufferSettings::instance().setDir(QString());
    MeshFile3D_STL b;
    EXPECT_TRUE(b.makeWorkFolder().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/buff")));
}

TEST_F(FormatBase, SliceSaveDropsEmptyLayersAndSetsTheBox)
{
    SliceStandIn slc;
    EXPECT_FALSE(slc.saveFile(path("s.slc"), 2)); // no layers
    addLayer(slc.layers, 0.1f).polylines.push_back(square(0, 2));
    addLayer(slc.layers, 0.2f);
    addLayer(slc.layers, 0.3f).polylines.push_back(square(5, 1));
    EXPECT_FALSE(slc.saveFile(path("s.slc"), 0));
    EXPECT_FALSE(QFileInfo::exists(path("s.slc")));
    ASSERT_TRUE(slc.saveFile(path("s.slc"), 2));
    // Layer 2 was empty and is gone, yet layer 3 keeps its id; the layers are not renumbered.
    EXPECT_EQ(readAll(path("s.slc")), QByteArray("1 1\n3 1\n"));
    EXPECT_FLOAT_EQ(slc.box.x0, 0.f);
    // The second square starts at 5 with side 1, so the box ends at 6.
    EXPECT_FLOAT_EQ(slc.box.x1, 6.f);
    EXPECT_FLOAT_EQ(slc.box.z0, 0.1f);
    EXPECT_FLOAT_EQ(slc.box.z1, 0.3f);
    // Closed polylines were closed by repeating the first point.
    EXPECT_EQ(slc.layers.layers.at(1).polylines[0].points.size(), 5u);
}

TEST_F(FormatBase, SliceCheckSetsThicknessAndCaches)
{
    SliceStandIn slc;
    // The gaps between layers are 0.05, 0.05, 0.1 and 0.05. The expected thickness is 0.05, in
    // place of the 9 set below.
    for (float z : {0.05f, 0.1f, 0.15f, 0.25f, 0.3f})
        addLayer(slc.layers, z).polylines.push_back(square(0, 1));
    slc.layers.thickness = 9.f;
    // checkData caches under the digest, and this object never loaded a file that would have set
    // one.
    slc.digest = "0123456789abcdef0123456789abcdef";
    slc.checkData();
    EXPECT_FLOAT_EQ(slc.layers.thickness, 0.05f);
    EXPECT_EQ(slc.layers.step, 1);
    Mesh3D mesh;
    bvk::SliceLayers2D back;
    EXPECT_EQ(back.loadBlobFile(mesh, slc.digest), 2);
    EXPECT_EQ(back.layers.size(), 5u);

    // clear keeps thickness, step and box.
    slc.clear();
    EXPECT_TRUE(slc.isEmpty());
    EXPECT_FLOAT_EQ(slc.layers.thickness, 0.05f);
    EXPECT_TRUE(slc.digest.empty());
}
