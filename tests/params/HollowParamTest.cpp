/*
 * Checks HollowParam's three jobs: packing a cell mesh into a byte blob and back, carrying that
 * blob and a picture through a database row, and decoding the picture from memory. Setting a cell
 * also updates the sizes and face count, which travel in the config text while mesh and image have
 * columns of their own. Outputs are often filled beforehand, so a failed load has to clear them to
 * pass. The picture tests need the GUI application that main creates before running them.
 */
#include "params/HollowParam.h"

#include "foundation/PathHelpers.h"
#include "foundation/SqliteTable.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkSettings.h"
#include "geometry/Mesh3D.h"

#include "../geometry/MeshFixtures.h"
#include "ParamTables.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define LAM_LSAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LAM_LSAN
#endif
#endif
#ifdef LAM_LSAN
#include <sanitizer/lsan_interface.h>
#endif

using bvk::HollowParam;
using bvk::Mesh3D;

namespace {

// The unit cube scaled to sx × sy × sz: 8 vertices, 12 faces.
Mesh3D boxCell(float sx, float sy, float sz)
{
    Mesh3D m = makeCube(1.f);
    for (Mesh3D::Vertex& v : m.vertices) {
        // Only the positions are scaled; the mesh's box stays as makeCube left it, so callers rely
        // on setCellMesh to recompute it.
        v.position.x *= sx;
        v.position.y *= sy;
        v.position.z *= sz;
    }
    return m;
}

// A PNG of one colour.
std::string pngBytes(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes into bytes through a pointer, so bytes is declared first and outlives it.
    // A buffer has no file suffix, hence the format named in the save.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return bytes.toStdString();
}

QStringList filesUnder(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // The iterator promises no order, and two listings are compared as a whole. Paths alone are
    // listed, so a file whose content changed would not show.
    files.sort();
    return files;
}

} // namespace

TEST(HollowParam, CellMeshBlobSizeAndFaces)
{
    HollowParam h;
    Mesh3D cell = boxCell(2.5f, 2.5f, 3.f);
    cell.box.reset(); // a stale box: the sizes come from the recomputed one
    ASSERT_TRUE(h.setCellMesh(cell));
    // One tag byte, 24 for the box, 4 + 8 * 12 for the vertices and 4 + 12 * 12 for the faces:
    // 273.
    EXPECT_EQ(h.mesh.size(), 273u);
    EXPECT_EQ(h.faces, 12);
    EXPECT_EQ(h.sizeX, 2.5f);
    EXPECT_EQ(h.sizeY, 2.5f);
    EXPECT_EQ(h.sizeZ, 3.f);
    // setCellMesh recomputes the box in the caller's own mesh, not in a private copy.
    EXPECT_EQ(cell.box.z1, 3.f);
    EXPECT_EQ(h.cellSizeText(1, 1, 1), QString::fromUtf8("2.5×2.5×3.0"));
    EXPECT_EQ(h.cellSizeText(4, 4, 2), QString::fromUtf8("10.0×10.0×6.0"));

    Mesh3D back;
    ASSERT_TRUE(h.loadCellMesh(back));
    ASSERT_EQ(back.vertices.size(), 8u);
    ASSERT_EQ(back.faces.size(), 12u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(back.vertices[i].position.x, cell.vertices[i].position.x);
        EXPECT_EQ(back.vertices[i].position.z, cell.vertices[i].position.z);
    }
    for (size_t f = 0; f < 12; ++f)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(back.faces[f].corners[k], cell.faces[f].corners[k]);
}

TEST(HollowParam, EmptyCellStoresItsBlobButKeepsTheSizes)
{
    HollowParam h;
    Mesh3D cell = boxCell(2.f, 3.f, 4.f);
    ASSERT_TRUE(h.setCellMesh(cell));

    Mesh3D empty;
    EXPECT_FALSE(h.setCellMesh(empty));
    // The blob is replaced although the call returns false: tag, box and two zero counts make 1 +
    // 24 + 4 + 4 = 33 bytes. Faces and sizes still describe the earlier cell.
    EXPECT_EQ(h.mesh.size(), 33u);
    EXPECT_EQ(h.faces, 12);
    EXPECT_EQ(h.sizeY, 3.f);
    // Filled first, so the checks below prove that a failed load empties its output.
    Mesh3D back = boxCell(1.f, 1.f, 1.f);
    EXPECT_FALSE(h.loadCellMesh(back));
    EXPECT_TRUE(back.vertices.empty());
    EXPECT_TRUE(back.faces.empty());

    // Points without faces are no cell either.
    Mesh3D points = boxCell(1.f, 1.f, 1.f);
    points.faces.clear();
    EXPECT_FALSE(h.setCellMesh(points));
    EXPECT_EQ(h.mesh.size(), 33u + 8 * 12);
    EXPECT_EQ(h.sizeX, 2.f);
}

// Every short prefix, a lying count and a face outside the vertices read as no cell.
TEST(HollowParam, BadBlobsGiveAnEmptyCell)
{
    HollowParam good;
    Mesh3D cell = boxCell(1.f, 1.f, 1.f);
    ASSERT_TRUE(good.setCellMesh(cell));
    const std::string bytes = good.mesh;

    std::vector<std::string> bad;
    // Lengths 0 to 272; the complete blob of 273 bytes is left out because it is valid.
    for (size_t n = 0; n < bytes.size(); ++n)
        bad.push_back(bytes.substr(0, n));
    std::string lyingVertices = bytes;
    // Tag, box and vertex count, the vertices, then the face count and the faces.
    const size_t vertexCount = 25, faceCount = 29 + 8 * 12, firstCorner = faceCount + 4;
    // Counts are stored low byte first. Changing the first and last bytes turns 8 into 0x7F00007F,
    // and at 12 bytes a vertex that size no longer fits in 32 bits, so a length check must not
    // wrap.
    lyingVertices[vertexCount] = '\x7f'; // more vertices than the bytes hold
    lyingVertices[vertexCount + 3] = '\x7f';
    bad.push_back(lyingVertices);
    std::string lyingFaces = bytes;
    // Turns 12 faces into 0x1000000C, whose byte size exceeds a signed 32-bit int.
    lyingFaces[faceCount + 3] = '\x10';
    bad.push_back(lyingFaces);
    std::string outside = bytes;
    // Valid corners are 0 to 7. The old index was below 8, so its upper bytes are zero and
    // changing the low one is enough.
    outside[firstCorner] = 8; // vertex 8 of 8
    bad.push_back(outside);
    std::string wrongTag = bytes;
    wrongTag[0] = 2;
    bad.push_back(wrongTag);
    // The right length, but both counts have all their bits set.
    bad.push_back(std::string(273, '\xff'));

    for (const std::string& blob : bad) {
        HollowParam h;
        h.mesh = blob;
        Mesh3D out = boxCell(2.f, 2.f, 2.f);
        EXPECT_FALSE(h.loadCellMesh(out)) << blob.size();
        EXPECT_TRUE(out.vertices.empty()) << blob.size();
        EXPECT_TRUE(out.faces.empty()) << blob.size();
    }
}

TEST(HollowParam, CellSizeText)
{
    struct Case {
        float x, y, z;
        int nx, ny, nz;
        const char* text;
    };
    // Each size is multiplied by its count, then shown with one decimal: 1.04 * 10 gives 10.4 and
    // 12.96 rounds to 13.0. Zero and negative counts pass straight through, without clamping.
    const Case cases[] = {
        {2.5f, 2.5f, 3.f, 1, 1, 1, "2.5×2.5×3.0"},
        {2.5f, 2.5f, 3.f, 4, 4, 2, "10.0×10.0×6.0"},
        {2.5f, 2.5f, 3.f, 0, 0, 0, "0.0×0.0×0.0"},
        {0.f, 0.f, 0.f, 1, 1, 1, "0.0×0.0×0.0"},
        {1.04f, 12.96f, 100.f, 10, 1, 3, "10.4×13.0×300.0"},
        {2.f, 2.f, 2.f, -1, 1, 1, "-2.0×2.0×2.0"},
    };
    for (const Case& c : cases) {
        HollowParam h;
        h.sizeX = c.x;
        h.sizeY = c.y;
        h.sizeZ = c.z;
        EXPECT_EQ(h.cellSizeText(c.nx, c.ny, c.nz), QString::fromUtf8(c.text)) << c.text;
    }
}

TEST(HollowParam, ResetKeepsCellAndPicture)
{
    HollowParam h;
    h.mesh = "m";
    h.image = "i";
    h.format = "png";
    h.sizeX = 4.f;
    h.leaf = 0.2f;
    h.faces = 7;
    // Format, leaf and faces return to their defaults, with faces at 100 whatever the mesh holds.
    // Mesh, image and sizes stay.
    h.resetDefaults();
    EXPECT_EQ(h.mesh, "m");
    EXPECT_EQ(h.image, "i");
    EXPECT_EQ(h.sizeX, 4.f);
    EXPECT_TRUE(h.format.empty());
    EXPECT_EQ(h.leaf, 1.f);
    EXPECT_EQ(h.faces, 100);
}

TEST(HollowParam, BlobsThroughARealTable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("params.db"));

    HollowParam cell;
    cell.name = QStringLiteral("Gyroid");
    cell.date = 20260301;
    Mesh3D box = boxCell(2.5f, 2.5f, 3.f);
    ASSERT_TRUE(cell.setCellMesh(box));
    cell.image = pngBytes(3, 2, qRgb(255, 0, 0));
    cell.format = "png";
    HollowParam bare;
    bare.name = QStringLiteral("Bare");

    SqliteTable table;
    cell.describeTable(table);
    EXPECT_EQ(table.tableName, "HollowMesh");
    expectColumns(table, {{"id", 4}, {"config", 4}, {"mesh", 6}, {"image", 6}});
    ASSERT_TRUE(table.open(path));
    // describeTable has to run before this, as it gives the table its name and columns.
    cell.saveRow(table.appendRow());
    bare.saveRow(table.appendRow());
    // The configuration text carries no byte of the cell or the picture.
    EXPECT_EQ(table.rows.front()[1],
              "name=71,121,114,111,105,100\ndate=20260301\ntype=0\nformat=png\nsize=2.5,2.5,3\nleaf=1\nfaces=12\n");
    ASSERT_TRUE(table.writeRows(true));
    table.close();

    // The lookup key is the name in lower case. The type matters as much as the length: the mesh
    // contains zero bytes, which a text column could cut short.
    EXPECT_EQ(storedValue(path, "HollowMesh", "mesh", "gyroid"), std::make_pair(std::string("blob"), 273));
    EXPECT_EQ(storedValue(path, "HollowMesh", "image", "gyroid"),
              std::make_pair(std::string("blob"), int(cell.image.size())));

    SqliteTable back;
    HollowParam loaded;
    loaded.describeTable(back);
    ASSERT_TRUE(back.open(path));
    ASSERT_TRUE(back.selectAll());
    ASSERT_EQ(back.rows.size(), 2u);
    EXPECT_EQ(loaded.loadRow(back.rows[0]), "gyroid");
    EXPECT_EQ(loaded.mesh, cell.mesh);
    EXPECT_EQ(loaded.image, cell.image);
    EXPECT_EQ(loaded.faces, 12);
    EXPECT_EQ(loaded.sizeZ, 3.f);
    Mesh3D out;
    EXPECT_TRUE(loaded.loadCellMesh(out));
    // The second row goes into the same object on purpose: its empty columns and zero sizes must
    // replace what the first row left there.
    EXPECT_EQ(loaded.loadRow(back.rows[1]), "bare");
    EXPECT_TRUE(loaded.mesh.empty());
    EXPECT_TRUE(loaded.image.empty());
    EXPECT_EQ(loaded.sizeZ, 0.f);

    // A text without "size" keeps the sizes; a row without its byte columns empties the bytes.
    std::vector<std::string> shortRow = {"k", "leaf=0.5"};
    // Only two of the four columns are present here, and the text names neither size nor faces.
    HollowParam kept;
    kept.sizeX = 7.f;
    kept.mesh = "m";
    EXPECT_EQ(kept.loadRow(shortRow), "k");
    EXPECT_EQ(kept.sizeX, 7.f);
    EXPECT_EQ(kept.leaf, 0.5f);
    EXPECT_EQ(kept.faces, 100);
    EXPECT_TRUE(kept.mesh.empty());
    std::vector<std::string> narrow;
    kept.image = "i";
    kept.saveRow(narrow);
    // saveRow widens an empty row to four columns by itself; the image is the last.
    ASSERT_EQ(narrow.size(), 4u);
    EXPECT_EQ(narrow[3], "i");
}

TEST(HollowParam, SetImageFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Several dots and capitals: only the last suffix counts, and it is stored in lower case.
    const QString picture = dir.filePath(QStringLiteral("Cell.Preview.PNG"));
    const std::string bytes = pngBytes(2, 2, qRgb(0, 0, 255));
    ASSERT_TRUE(gf_writeBinaryFile(QByteArray::fromStdString(bytes), picture));
    const QString blank = dir.filePath(QStringLiteral("blank.jpg"));
    // The temporary file object closes at the end of this statement, leaving a file of 0 bytes.
    ASSERT_TRUE(QFile(blank).open(QIODevice::WriteOnly));

    HollowParam h;
    EXPECT_FALSE(h.setImageFile(QString()));
    EXPECT_TRUE(h.format.empty());
    ASSERT_TRUE(h.setImageFile(picture));
    EXPECT_EQ(h.format, "png");
    EXPECT_EQ(h.image, bytes);

    // A file that cannot be read, or holds nothing, leaves the picture the set had.
    EXPECT_FALSE(h.setImageFile(dir.filePath(QStringLiteral("missing.bmp"))));
    // The format follows the name even when the read fails, so it now says bmp while the bytes are
    // still the PNG.
    EXPECT_EQ(h.format, "bmp");
    EXPECT_EQ(h.image, bytes);
    EXPECT_FALSE(h.setImageFile(blank));
    EXPECT_EQ(h.format, "jpg");
    EXPECT_EQ(h.image, bytes);
}

// Sets that share a base name keep their own pictures, and no name or suffix from a
// parameter file reaches a path.
TEST(HollowParam, PicturesComeFromEachSetsOwnBytes)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString buffer = root.filePath(QStringLiteral("buffer"));
    ASSERT_TRUE(QDir(buffer).mkpath(QStringLiteral("buff")));
    BufferSettings::instance().setDir(buffer);
    // Taken after the folders exist and before any picture loads, so the comparison after the loop
    // shows whether loading added a file anywhere under the root.
    const QStringList before = filesUnder(root.path());

    HollowParam red;
    red.name = QStringLiteral("Lattice");
    red.format = "png";
    red.image = pngBytes(3, 2, qRgb(255, 0, 0));
    HollowParam blue;
    blue.name = QStringLiteral("Lattice");
    blue.format = "png";
    blue.image = pngBytes(2, 5, qRgb(0, 0, 255));
    HollowParam escaping;
    escaping.name = QStringLiteral("../x");
    // Not a usable format name, yet the picture must load, so decoding has to go by the bytes.
    escaping.format = "png/../../../y";
    escaping.image = pngBytes(4, 4, qRgb(0, 255, 0));

    struct Case {
        const HollowParam* set;
        QSize size;
        QRgb colour;
    };
    // Red comes again after blue: a result remembered under the shared name would return the wrong
    // size and colour.
    const Case cases[] = {
        {&red, QSize(3, 2), qRgb(255, 0, 0)},
        {&blue, QSize(2, 5), qRgb(0, 0, 255)},
        {&red, QSize(3, 2), qRgb(255, 0, 0)},
        {&escaping, QSize(4, 4), qRgb(0, 255, 0)},
    };
    for (const Case& c : cases) {
        QPixmap pixmap;
        ASSERT_TRUE(c.set->loadImage(pixmap)) << c.set->name.toStdString();
        EXPECT_EQ(pixmap.size(), c.size);
        // The mask drops the alpha byte, which may differ after the trip through a pixmap.
        EXPECT_EQ(pixmap.toImage().pixel(0, 0) & 0xFFFFFF, c.colour & 0xFFFFFF);
    }
    EXPECT_EQ(filesUnder(root.path()), before);

    // No picture, or bytes that are no picture, load nothing.
    HollowParam none;
    QPixmap pixmap;
    EXPECT_FALSE(none.loadImage(pixmap));
    none.image = "not a picture";
    EXPECT_FALSE(none.loadImage(pixmap));
    EXPECT_TRUE(pixmap.isNull());
}

// Pixmaps need a GUI application, made before the tests and gone before the process ends.
int main(int argc, char** argv)
{
    // A platform already chosen in the environment is kept; offscreen lets the tests run without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared outside the block so that it lives through the tests, while the leak exemption
    // inside covers its construction alone.
    std::unique_ptr<QGuiApplication> app;
    {
#ifdef LAM_LSAN
        // The offscreen platform never frees the screen it makes at start-up.
        __lsan::ScopedDisabler platformScreens;
#endif
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    // The result is computed before app is destroyed, so pixmaps made in the tests are gone by
    // then.
    return RUN_ALL_TESTS();
}
