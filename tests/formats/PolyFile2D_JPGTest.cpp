#include "ArchiveTools.h"
#include "FormatFixtures.h"
#include "SliceFixtures.h"

#include "formats/FormatRegistry.h"
#include "formats/LayerRaster.h"
#include "formats/MeshFileData.h"
#include "formats/PolyFile2D_JPG.h"
#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/Zip7z.h"
#include "tests/foundation/DecimalCommaLocale.h"

#include <QBuffer>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

using bvk::PolyFile2D_JPG;

namespace {


// Python's imaging library as an independent reader: "format mode width height compression"
// on the first line, then the picture's grey bytes, rows from the top.
// Debian's interpreter, where python3-pil installs; another python3 on PATH may lack it.
QString debianPython()
{
    return QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

bool readWithPil(const QString& file, QByteArray& info, QByteArray& grey)
{
    const char* script = "import sys\n"
                         "from PIL import Image\n"
                         "im = Image.open(sys.argv[1])\n"
                         "c = im.info.get('compression', '-')\n"
                         "sys.stdout.write('%s %s %d %d %s\\n' % (im.format, im.mode, im.size[0], im.size[1], c))\n"
                         "sys.stdout.flush()\n"
                         "sys.stdout.buffer.write(im.convert('L').tobytes())\n";
    QProcess p;
    p.start(debianPython(), {"-c", script, file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return false;
    const QByteArray out = p.readAllStandardOutput();
    const int end = out.indexOf('\n');
    info = out.left(end);
    grey = out.mid(end + 1);
    return true;
}

// ImageMagick as a second independent reader: the picture's grey bytes, rows from the top. Its
// own program path: another "convert" may come first on PATH.
bool readWithImageMagick(const QString& file, QByteArray& grey, QByteArray& errors)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/convert"), {file, "-depth", "8", "gray:-"});
    if (!p.waitForFinished(60000))
        return false;
    errors = p.readAllStandardError();
    grey = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool havePil()
{
    QProcess p;
    p.start(debianPython(), {"-c", "import PIL"});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The bytes padding odd absolute runs of a BMP's RLE8 data to whole words, as the format lays
// them out: their count, and how many of them are not zero.
std::pair<int, int> rlePadBytes(const QByteArray& bmp)
{
    uint32_t at = 0;
    std::memcpy(&at, bmp.constData() + 10, 4);
    int pads = 0;
    int nonZero = 0;
    while (int(at) + 1 < bmp.size()) {
        const uint8_t count = uint8_t(bmp[at]);
        const uint8_t value = uint8_t(bmp[at + 1]);
        at += 2;
        if (count > 0 || value == 0)
            continue;
        if (value == 1)
            break;
        at += value == 2 ? 2 : value;
        if (value > 2 && (value & 1) != 0) {
            ++pads;
            nonZero += int(at) < bmp.size() && bmp[at] != '\0';
            ++at;
        }
    }
    return {pads, nonZero};
}

std::string options(int kind, int width, int height, int level, float scale, uint8_t levels = 255,
                    uint32_t fill = 0xFFFFFFFFu, uint32_t background = 0xFF000000u, float dpi = 300.0f)
{
    std::string text;
    gf_imageOptionText(text, fill, background, width, height, dpi, scale, level, uint8_t(kind), levels);
    return text;
}

// Layers 2, 9 and 10 (not in lexical order) with squares off the centre and a hole.
bvk::SliceLayers2D layerStack()
{
    bvk::SliceLayers2D stack;
    stack.thickness = 0.05f;
    for (int id : {10, 2, 9}) {
        auto& layer = stack.layers[id];
        layer.z = 0.05f * float(id);
        layer.polylines.push_back(sliceSquare(-10.0f + float(id), 2.0f, 9.0f, false));
        layer.polylines.push_back(sliceSquare(-6.0f + float(id), 4.0f, 3.0f, true));
        layer.polylines.push_back(slicePolyline(bvk::kPolylineLine, 0, {{-14, -7}, {12, -9}}));
    }
    return stack;
}

// The picture the writer must have drawn for one layer, closed as the save closes it.
QImage expectedPicture(bvk::SliceLayers2D::Layer layer, int width, int height, int level, float scale,
                       float dpi = 300.0f)
{
    for (auto& p : layer.polylines)
        if (p.isClosed())
            p.close();
    const LayerRaster raster(width, height, level, QColor(255, 255, 255), QColor(0, 0, 0));
    QImage picture;
    gf_renderLayerImage(picture, raster, layer.polylines, level, scale, dpi);
    return picture;
}

} // namespace

class LayerImages : public FormatTest
{
protected:
    void SetUp() override
    {
        FormatTest::SetUp();
        if (bvk::Zip7z::programPath().isEmpty())
            GTEST_SKIP() << "7-Zip console program not installed";
    }

    bool save(const bvk::SliceLayers2D& stack, const char* name, const std::string& text)
    {
        MeshFileData record;
        record.layers = stack;
        record.options = text;
        return record.saveMeshFile(path(name), 2);
    }

    QStringList testFiles() const { return QDir(path("")).entryList(QDir::Files | QDir::Hidden); }
};

TEST(LayerImageOptions, NineValuesAndTheirDefaults)
{
    struct Case {
        std::string text;
        uint32_t fill, background;
        int width, height;
        float dpi, scale;
        int ssaa;
        bool raw, bmp;
        const char* suffix;
        uint8_t levels;
    };
    const Case cases[] = {
        {options(2, 640, 480, 2, 3.5f, 15, 0xFF00FF00u, 0xFF102030u, 96.0f), 0xFF00FF00u, 0xFF102030u, 640, 480,
         96.0f, 3.5f, 2, false, true, "bmp", 15},
        {options(1, 10, 20, -1, 1.0f), 0xFFFFFFFFu, 0xFF000000u, 10, 20, 300.0f, 1.0f, -1, false, false, "jpg", 255},
        {options(0, 10, 20, 5, 2.0f, 15), 0xFFFFFFFFu, 0xFF000000u, 10, 20, 300.0f, 2.0f, 5, true, false, "jpg", 15},
        // Fewer than nine values: the missing ones take their defaults.
        {"1,2,30,40,", 1, 2, 30, 40, 72.0f, 1.0f, 0, true, false, "jpg", 0},
        {"", 0, 0, 0, 0, 72.0f, 1.0f, 0, true, false, "jpg", 0},
        {"x,y,z,w,v,u,t,s,r,", 0, 0, 0, 0, 72.0f, 1.0f, 0, true, false, "jpg", 0},
        {"5,6,7,8,9,10,1,1,511,", 5, 6, 7, 8, 9.0f, 10.0f, 1, false, false, "jpg", 255},
        {"0,0,7,8,9,10,1,3,0,", 0, 0, 7, 8, 9.0f, 10.0f, 1, false, false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PolyFile2D_JPG jpg;
        jpg.setOptions(c.text);
        EXPECT_EQ(jpg.fillColor, c.fill);
        EXPECT_EQ(jpg.bkgdColor, c.background);
        EXPECT_EQ(jpg.imageWidth, c.width);
        EXPECT_EQ(jpg.imageHeight, c.height);
        EXPECT_EQ(jpg.dpi, c.dpi);
        EXPECT_EQ(jpg.scale, c.scale);
        EXPECT_EQ(jpg.ssaa, c.ssaa);
        EXPECT_EQ(jpg.rawMode, c.raw);
        EXPECT_EQ(jpg.bmpMode, c.bmp);
        EXPECT_EQ(jpg.imageSuffix, QString(c.suffix));
        EXPECT_EQ(jpg.grayLevels, c.levels);
    }
}

TEST(LayerImageRaw, RowsOfFifteenAndTwoHundredFiftyFiveLevels)
{
    QImage picture(5, 2, QImage::Format_RGB32);
    const int greys[2][5] = {{0, 255, 17, 34, 200}, {255, 255, 0, 16, 51}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            picture.setPixel(x, y, qRgb(greys[y][x], greys[y][x], greys[y][x]));
    std::string out;
    gf_appendRawRows(out, picture, 3, 15);
    // Two pixels a byte, the high half first; the fifth pixel's byte has a zero low half.
    EXPECT_EQ(QByteArray::fromStdString(out).toHex(' '), QByteArray("0f 12 b0 ff 00 30"));
    out.clear();
    gf_appendRawRows(out, picture, 5, 255);
    EXPECT_EQ(QByteArray::fromStdString(out).toHex(' '), QByteArray("00 ff 11 22 c8 ff ff 00 10 33"));
    out.clear();
    gf_appendRawRows(out, picture, 5, 16);
    EXPECT_EQ(out, std::string(10, '\0'));
}

TEST_F(LayerImages, RawKindPacksOnlyTheRawFile)
{
    const bvk::SliceLayers2D stack = layerStack();
    PolyFile2D_JPG jpg;
    jpg.setOptions(options(0, 5, 4, 0, 0.2f, 15));
    jpg.layers = stack;
    ASSERT_TRUE(jpg.saveFile(path("part.jpg"), 2));
    EXPECT_EQ(jpg.rowBytes, 3);
    EXPECT_FALSE(QFileInfo::exists(path("part.jpg")));
    EXPECT_EQ(archiveNames(path("part.zip")), QStringList{"lcd_raw.bin"});
    // The colour previews stay in the work folder.
    for (int id : {2, 9, 10}) {
        QImage preview(jpg.workDir + QString("/%1.jpg").arg(id));
        EXPECT_FALSE(preview.isNull()) << id;
        EXPECT_NE(preview.format(), QImage::Format_Grayscale8) << id;
    }

    const QByteArray raw = archiveEntry(path("part.zip"), "lcd_raw.bin");
    ASSERT_EQ(raw.size(), 20 + 8 * 3 + 3 * 4 * 3);
    auto u32 = [&](int at) {
        uint32_t v;
        std::memcpy(&v, raw.constData() + at, 4);
        return v;
    };
    uint16_t thickness;
    std::memcpy(&thickness, raw.constData() + 4, 2);
    float dpi;
    std::memcpy(&dpi, raw.constData() + 14, 4);
    EXPECT_EQ(u32(0), 3u);
    EXPECT_EQ(thickness, 50);
    EXPECT_EQ(u32(6), 5u);
    EXPECT_EQ(u32(10), 4u);
    EXPECT_EQ(dpi, 300.0f);
    EXPECT_EQ(uint8_t(raw[18]), 15);
    EXPECT_EQ(raw[19], '\0');
    const uint32_t idsAndZ[] = {2, 100, 9, 450, 10, 500};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(u32(20 + 4 * k), idsAndZ[k]) << k;
    int k = 0;
    for (const auto& entry : stack.layers) {
        std::string rows;
        gf_appendRawRows(rows, expectedPicture(entry.second, 5, 4, 0, 0.2f), 3, 15);
        EXPECT_EQ(raw.mid(44 + 12 * k++, 12), QByteArray::fromStdString(rows)) << entry.first;
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(rows[size_t(3 * r + 2)] & 0x0F, 0);
    }
}

TEST_F(LayerImages, RawFileIsStreamedAndACancelPacksNothing)
{
    bvk::SliceLayers2D stack = layerStack();
    for (int id = 11; id <= 40; ++id)
        stack.layers[id] = stack.layers[10];
    PolyFile2D_JPG jpg;
    jpg.setOptions(options(0, 64, 40, 2, 2.0f, 255));
    jpg.threads = 3;
    jpg.layers = stack;
    ASSERT_TRUE(jpg.saveFile(path("part.jpg"), 2));
    // Only the header stays in memory; the rows went to the file as they came.
    EXPECT_EQ(jpg.fileData.size(), size_t(20 + 8 * 33));
    const QByteArray raw = archiveEntry(path("part.zip"), "lcd_raw.bin");
    ASSERT_EQ(raw.size(), 20 + 8 * 33 + 33 * 40 * 64);
    int k = 0;
    for (const auto& entry : stack.layers) {
        std::string rows;
        gf_appendRawRows(rows, expectedPicture(entry.second, 64, 40, 2, 2.0f), 64, 255);
        EXPECT_EQ(raw.mid(20 + 8 * 33 + 40 * 64 * k++, 40 * 64), QByteArray::fromStdString(rows)) << entry.first;
    }

    bvk::SynchMP* hub = bvk::SynchMP::instance();
    for (int kind : {0, 1}) {
        PolyFile2D_JPG cancelled;
        cancelled.setOptions(options(kind, 64, 40, 2, 2.0f, 255));
        cancelled.layers = stack;
        hub->cancelled = true;
        EXPECT_FALSE(cancelled.saveFile(path("gone.jpg"), 2)) << kind;
        hub->cancelled = false;
        EXPECT_FALSE(QFileInfo::exists(path("gone.zip"))) << kind;
    }
}

TEST_F(LayerImages, IndexFirstThenPicturesByAscendingId)
{
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        const QString ext = kind == 1 ? "jpg" : "bmp";
        {
            PolyFile2D_JPG jpg;
            jpg.setOptions(options(kind, 40, 30, 1, 1.0f));
            jpg.layers = layerStack();
            ASSERT_TRUE(jpg.saveFile(path("part.jpg"), 2));
            QStringList added;
            for (const QString& file : jpg.outFiles)
                added.append(QFileInfo(file).fileName());
            EXPECT_EQ(added, (QStringList{"index.txt", "2." + ext, "9." + ext, "10." + ext}));
        }
        EXPECT_FALSE(QFileInfo::exists(path("part.jpg")));
        // 7-Zip stores the entries of a zip archive sorted by name.
        EXPECT_EQ(archiveNames(path("part.zip")), (QStringList{"10." + ext, "2." + ext, "9." + ext, "index.txt"}));
        EXPECT_EQ(archiveEntry(path("part.zip"), "index.txt").toStdString(),
                  "NUM=3\r\nTHK=0.050\r\nID=2,Z=0.100\r\nID=9,Z=0.450\r\nID=10,Z=0.500\r\n");
    }
    // Only the archive is left beside the save path.
    EXPECT_EQ(testFiles(), QStringList{"part.zip"});

    bvk::SliceLayers2D two;
    two.thickness = 0.05f;
    for (int id : {1, 2}) {
        two.layers[id].z = 0.05f * float(id);
        two.layers[id].polylines.push_back(sliceSquare(0, 0, 1, false));
    }
    // The heights keep their point under the user's decimal-comma locale.
    for (bool comma : {false, true}) {
        SCOPED_TRACE(comma ? "decimal-comma locale" : "C locale");
        std::unique_ptr<DecimalCommaLocale> locale(comma ? new DecimalCommaLocale : nullptr);
        ASSERT_TRUE(save(two, "two.jpg", options(1, 8, 8, 0, 1.0f)));
        const QByteArray index = archiveEntry(path("two.zip"), "index.txt");
        EXPECT_TRUE(index.startsWith("NUM=2\r\nTHK=0.050\r\n")) << index.toStdString();
        EXPECT_EQ(index.toStdString(), "NUM=2\r\nTHK=0.050\r\nID=1,Z=0.050\r\nID=2,Z=0.100\r\n");
    }
}

TEST_F(LayerImages, IndependentReadersSeeTheRenderedPixels)
{
    ASSERT_TRUE(havePil()) << "python3-pil is missing: scripts/deps.sh installs it";
    const bvk::SliceLayers2D stack = layerStack();
    const int w = 64, h = 48;
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        const QString name = kind == 1 ? "grey.jpg" : "grey-bmp.jpg";
        ASSERT_TRUE(save(stack, name.toUtf8().constData(), options(kind, w, h, 2, 2.0f)));
        const QString archive = path(kind == 1 ? "grey.zip" : "grey-bmp.zip");
        for (const auto& entry : stack.layers) {
            SCOPED_TRACE(entry.first);
            const QImage expected =
                expectedPicture(entry.second, w, h, 2, 2.0f).convertToFormat(QImage::Format_Grayscale8);
            const QString entryName = QString("%1.%2").arg(entry.first).arg(kind == 1 ? "jpg" : "bmp");
            const QByteArray bytes = archiveEntry(archive, entryName);
            const QString file = path("picture.bin");
            writeAll(file, bytes);
            QByteArray info, grey;
            ASSERT_TRUE(readWithPil(file, info, grey));
            ASSERT_EQ(grey.size(), w * h);
            QImage viaQt;
            ASSERT_TRUE(viaQt.loadFromData(bytes));
            viaQt = viaQt.convertToFormat(QImage::Format_Grayscale8);
            ASSERT_EQ(viaQt.size(), QSize(w, h));
            if (kind == 2) {
                EXPECT_EQ(info, QByteArray("BMP L 64 48 1")) << info.toStdString();
                uint32_t compression, fileSize, dataAt, imageSize;
                std::memcpy(&compression, bytes.constData() + 30, 4);
                std::memcpy(&fileSize, bytes.constData() + 2, 4);
                std::memcpy(&dataAt, bytes.constData() + 10, 4);
                std::memcpy(&imageSize, bytes.constData() + 34, 4);
                EXPECT_EQ(compression, 1u) << "RLE8";
                // The sizes of the file as written, not of the picture before compression.
                EXPECT_EQ(fileSize, uint32_t(bytes.size()));
                EXPECT_EQ(imageSize, uint32_t(bytes.size()) - dataAt);
                QByteArray magick, errors;
                ASSERT_TRUE(QFileInfo::exists("/usr/bin/convert")) << "ImageMagick is missing: scripts/deps.sh installs it";
                EXPECT_TRUE(readWithImageMagick(file, magick, errors)) << errors.toStdString();
                EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
                EXPECT_TRUE(magick == grey) << "ImageMagick and PIL see other pixels";
                // The BMP shows the picture upside down: its top row is the picture's bottom row.
                int differing = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const uint8_t want = expected.constScanLine(h - 1 - y)[x];
                        differing += uint8_t(grey[y * w + x]) != want;
                        differing += viaQt.constScanLine(y)[x] != want;
                    }
                EXPECT_EQ(differing, 0);
            } else {
                EXPECT_TRUE(info.startsWith("JPEG L 64 48")) << info.toStdString();
                double sum = 0;
                int worst = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const int d = std::abs(int(uint8_t(grey[y * w + x])) - int(expected.constScanLine(y)[x]));
                        sum += d;
                        worst = std::max(worst, d);
                    }
                EXPECT_LT(sum / (w * h), 4.0);
                EXPECT_LT(worst, 96);
            }
        }
    }
}

// The files do not depend on the thread count, also in the optimised build; the bytes that pad
// the runs of BMP pictures are zero (FreeImage leaves them as it finds its memory).
TEST_F(LayerImages, ParallelDrawingWritesTheSerialFiles)
{
    const bvk::SliceLayers2D stack = randomSliceStack(3, 24, 40.0f);
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        QMap<QString, QByteArray> files[2];
        const int threads[2] = {1, 8};
        for (int k = 0; k < 2; ++k) {
            PolyFile2D_JPG jpg;
            jpg.setOptions(options(kind, 90, 60, 2, 2.0f, 15));
            jpg.threads = threads[k];
            jpg.layers = stack;
            ASSERT_TRUE(jpg.saveFile(path("para.jpg"), 2));
            for (const QString& name : QDir(jpg.workDir).entryList(QDir::Files))
                files[k][name] = readAll(jpg.workDir + "/" + name);
        }
        EXPECT_GT(files[0].size(), 15);
        EXPECT_TRUE(files[0] == files[1]);
        if (kind != 2)
            continue;
        int pads = 0;
        for (const QByteArray& bmp : files[0]) {
            const std::pair<int, int> counted = rlePadBytes(bmp);
            pads += counted.first;
            EXPECT_EQ(counted.second, 0) << "pad bytes that are not zero";
        }
        EXPECT_GT(pads, 0) << "no odd run: the pictures cannot show the padding";
    }
}

TEST_F(LayerImages, UnknownKindIsRefusedAndWritesNothing)
{
    EXPECT_FALSE(save(layerStack(), "odd.jpg", options(3, 10, 10, 0, 1.0f)));
    EXPECT_TRUE(testFiles().isEmpty());
    PolyFile2D_JPG jpg;
    jpg.setOptions(options(-1, 10, 10, 0, 1.0f));
    jpg.layers = layerStack();
    EXPECT_FALSE(jpg.saveFile(path("odd.jpg"), 2));
    EXPECT_TRUE(QDir(jpg.workDir).entryList(QDir::Files).isEmpty());
}

TEST_F(LayerImages, WithoutWorkFolderNothingIsDrawnOrWritten)
{
    QDir(bufferDir() + "/buff").removeRecursively();
    const bool rootIndex = QFileInfo::exists("/index.txt");
    for (int kind : {0, 1, 2}) {
        PolyFile2D_JPG jpg;
        EXPECT_TRUE(jpg.workDir.isEmpty());
        jpg.setOptions(options(kind, 10, 10, 0, 1.0f));
        jpg.layers = layerStack();
        EXPECT_FALSE(jpg.saveFile(path("none.jpg"), 2)) << kind;
        EXPECT_TRUE(jpg.outFiles.isEmpty());
    }
    EXPECT_TRUE(testFiles().isEmpty());
    EXPECT_EQ(QFileInfo::exists("/index.txt"), rootIndex);
    EXPECT_FALSE(QFileInfo::exists("/2.jpg"));
}

TEST_F(LayerImages, APictureThatCannotBeSavedFailsTheSave)
{
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        PolyFile2D_JPG jpg;
        jpg.setOptions(options(kind, 10, 10, 0, 1.0f));
        jpg.layers = layerStack();
        // A folder where the picture of layer 9 would go.
        ASSERT_TRUE(QDir().mkpath(jpg.workDir + (kind == 2 ? "/9.bmp" : "/9.jpg")));
        EXPECT_FALSE(jpg.saveFile(path("blocked.jpg"), 2));
        EXPECT_FALSE(QFileInfo::exists(path("blocked.zip")));
    }
}

TEST_F(LayerImages, AnOldArchiveIsReplaced)
{
    writeAll(path("99.jpg"), "stale");
    ASSERT_FALSE(run7z({"a", "-tzip", path("part.zip"), path("99.jpg")}).isEmpty());
    QFile::remove(path("99.jpg"));
    ASSERT_TRUE(save(layerStack(), "part.jpg", options(1, 10, 10, 0, 1.0f)));
    EXPECT_EQ(archiveNames(path("part.zip")), (QStringList{"10.jpg", "2.jpg", "9.jpg", "index.txt"}));
    ASSERT_TRUE(save(layerStack(), "part.jpg", options(0, 10, 10, 0, 1.0f)));
    EXPECT_EQ(archiveNames(path("part.zip")), QStringList{"lcd_raw.bin"});
    for (const QString& name : testFiles())
        EXPECT_FALSE(name.endsWith(".tmp")) << name.toStdString();
}
