#include "formats/PolyFile2D_JPG.h"

#include "formats/FormatRegistry.h"
#include "formats/LayerRaster.h"
#include "formats/PolyFile2D_SVG.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"

#include <FreeImage.h>

#include <QBuffer>
#include <QByteArrayList>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// One drawn layer ready for the writer.
struct LayerPicture {
    QImage grey;        // kind 2
    QByteArray encoded; // JPEG bytes: the picture (kind 1) or the preview (kind 0)
    std::string raw;    // kind 0
    bool ok = true;
};

template <class T>
void putLittle(std::string& out, size_t at, T v)
{
    const T le = qToLittleEndian(v);
    std::memcpy(&out[at], &le, sizeof(T));
}

QColor rgbOf(uint32_t colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

// The Qt JPEG writer with its default quality, as a save through the file suffix would use.
bool encodeJpeg(QByteArray& out, const QImage& picture)
{
    QBuffer buffer(&out);
    return buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "jpg");
}

// FreeImage's RLE8 encoder leaves the byte that pads an odd absolute run to a word
// uninitialised: the same picture would give other bytes on every run. Walks the run-length
// data of a BMP and sets those bytes to zero; false when the data is not such a stream.
bool zeroRlePadding(std::string& bmp)
{
    constexpr size_t kInfoAt = 14;
    if (bmp.size() < kInfoAt + 40 || bmp.compare(0, 2, "BM") != 0)
        return false;
    uint32_t dataAt = 0;
    uint32_t compression = 0;
    std::memcpy(&dataAt, &bmp[10], 4);
    std::memcpy(&compression, &bmp[kInfoAt + 16], 4);
    dataAt = qFromLittleEndian(dataAt);
    if (qFromLittleEndian(compression) != 1) // BI_RLE8
        return false;
    size_t at = dataAt;
    while (at + 1 < bmp.size()) {
        const uint8_t count = uint8_t(bmp[at]);
        const uint8_t value = uint8_t(bmp[at + 1]);
        at += 2;
        if (count > 0 || value == 0) // an encoded run, the end of a line
            continue;
        if (value == 1) // the end of the picture
            return true;
        if (value == 2) { // a move: two bytes of offsets
            at += 2;
            continue;
        }
        at += value; // an absolute run
        if ((value & 1) != 0 && at < bmp.size())
            bmp[at++] = '\0';
    }
    return false;
}

// FreeImage writes the size of the picture before compression into the file-size field and
// the image-size field of a run-length BMP; readers that check the fields against the file
// (ImageMagick) refuse it. Both get the sizes the file has.
void setBmpSizes(std::string& bmp)
{
    uint32_t dataAt = 0;
    std::memcpy(&dataAt, &bmp[10], 4);
    dataAt = qFromLittleEndian(dataAt);
    const uint32_t fileSize = qToLittleEndian(uint32_t(bmp.size()));
    const uint32_t imageSize = qToLittleEndian(uint32_t(bmp.size() - std::min<size_t>(dataAt, bmp.size())));
    std::memcpy(&bmp[2], &fileSize, 4);
    std::memcpy(&bmp[14 + 20], &imageSize, 4);
}

bool saveBmp(const QImage& grey, const QString& path)
{
    FIBITMAP* bitmap = FreeImage_Allocate(grey.width(), grey.height(), 8, 0, 0, 0);
    if (!bitmap)
        return false;
    // Stored rows run bottom-up, so the picture's top row becomes the BMP's bottom row.
    const size_t pitch = std::min<size_t>(FreeImage_GetPitch(bitmap), size_t(grey.bytesPerLine()));
    for (int y = 0; y < grey.height(); ++y)
        std::memcpy(FreeImage_GetScanLine(bitmap, y), grey.constScanLine(y), pitch);
    // Encoded in memory, so that the padding is mended before the file is written whole.
    FIMEMORY* memory = FreeImage_OpenMemory(nullptr, 0);
    BYTE* data = nullptr;
    DWORD size = 0;
    const bool encoded = memory && FreeImage_SaveToMemory(FIF_BMP, bitmap, memory, BMP_SAVE_RLE) != 0 &&
                         FreeImage_AcquireMemory(memory, &data, &size) != 0;
    std::string bytes = encoded ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
    if (memory)
        FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    if (!encoded || !zeroRlePadding(bytes))
        return false;
    setBmpSizes(bytes);
    return gf_writeWorkFile(bytes.data(), bytes.size(), path);
}

} // namespace

void gf_appendRawRows(std::string& out, const QImage& picture, int rowBytes, uint8_t grayLevels)
{
    const int width = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        const size_t at = out.size();
        out.append(size_t(std::max(rowBytes, 0)), '\0');
        const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        if (grayLevels == 255) {
            for (int j = 0; j < std::min(rowBytes, width); ++j)
                out[at + size_t(j)] = char(gf_greyOfPixel(row[j]));
        } else if (grayLevels == 15) {
            for (int j = 0; j < rowBytes && 2 * j < width; ++j) {
                const int high = gf_greyOfPixel(row[2 * j]) / 17;
                const int low = 2 * j + 1 < width ? gf_greyOfPixel(row[2 * j + 1]) / 17 : 0;
                out[at + size_t(j)] = char(high * 16 + low);
            }
        }
    }
}

namespace bvk {

PolyFile2D_JPG::PolyFile2D_JPG()
{
    workDir = makeWorkFolder();
    FreeImage_Initialise(FALSE);
}

PolyFile2D_JPG::~PolyFile2D_JPG()
{
    outFiles.clear();
    FreeImage_DeInitialise();
}

int PolyFile2D_JPG::formatType() const
{
    return kFormatJpg;
}

void PolyFile2D_JPG::setOptions(const std::string& options)
{
    QByteArrayList pieces;
    gf_splitText(pieces, QByteArray::fromStdString(options), ',');
    auto integer = [&](int at, qint64 fallback) {
        qint64 v = fallback;
        return at < pieces.size() && gf_parseInt64(pieces[at], v) ? v : fallback;
    };
    auto real = [&](int at, double fallback) {
        double v = fallback;
        return at < pieces.size() && gf_parseDouble(pieces[at], v) ? v : fallback;
    };
    fillColor = uint32_t(integer(0, 0));
    bkgdColor = uint32_t(integer(1, 0));
    imageWidth = int32_t(std::clamp<qint64>(integer(2, 0), 0, INT32_MAX));
    imageHeight = int32_t(std::clamp<qint64>(integer(3, 0), 0, INT32_MAX));
    dpi = float(real(4, 72.0));
    scale = float(real(5, 1.0));
    ssaa = int32_t(std::clamp<qint64>(integer(6, 0), INT32_MIN, INT32_MAX));
    m_kind = int(std::clamp<qint64>(integer(7, 0), INT32_MIN, INT32_MAX));
    grayLevels = uint8_t(integer(8, 0) & 0xFF);
    rawMode = m_kind == 0;
    bmpMode = m_kind == 2;
    imageSuffix = m_kind == 0 ? gf_formatSuffix(kFormatJpg) : gf_sliceImageSuffix(m_kind);
}

bool PolyFile2D_JPG::writeIndexFile()
{
    // Heights with a decimal point whatever the process locale: printers read "0.050".
    char value[64];
    fileData = "NUM=" + std::to_string(layers.layers.size()) + "\nTHK=";
    fileData.append(value, gf_formatDouble(value, sizeof value, "%.3f", double(layers.thickness + 0.000001f)));
    fileData += '\n';
    for (const auto& entry : layers.layers) {
        fileData += "ID=" + std::to_string(entry.first) + ",Z=";
        fileData.append(value, gf_formatDouble(value, sizeof value, "%.3f", double(entry.second.z + 0.000001f)));
        fileData += '\n';
    }
    const QString index = gf_joinPath(workDir, QStringLiteral("index"), QStringLiteral("txt"));
    if (!gf_writeTextFile(fileData, index))
        return false;
    outFiles.append(index);
    return true;
}

void PolyFile2D_JPG::writeRawHeader()
{
    rowBytes = grayLevels == 15 ? (imageWidth + 1) / 2 : imageWidth;
    const size_t n = layers.layers.size();
    fileData.assign(20 + 8 * n, '\0');
    putLittle(fileData, 0, uint32_t(n));
    putLittle(fileData, 4, uint16_t((layers.thickness + 0.000001f) * 1000.0f));
    putLittle(fileData, 6, imageWidth);
    putLittle(fileData, 10, imageHeight);
    uint32_t bits = 0;
    std::memcpy(&bits, &dpi, 4);
    putLittle(fileData, 14, bits);
    fileData[18] = char(grayLevels);
    size_t at = 20;
    for (const auto& entry : layers.layers) {
        putLittle(fileData, at, int32_t(entry.first));
        putLittle(fileData, at + 4, int32_t((entry.second.z + 0.000001f) * 1000.0f));
        at += 8;
    }
}

void PolyFile2D_JPG::formatBinary()
{
    outFiles.clear();
    fileData.clear();
    m_written = false;
    // Nothing is drawn for a kind without a file form, nor without a folder of our own.
    if (workDir.isEmpty() || m_kind < 0 || m_kind > 2)
        return;
    bool ok = true;
    if (rawMode) {
        writeRawHeader();
        m_raw = std::make_unique<QFile>(rawPath());
        ok = m_raw->open(QIODevice::WriteOnly | QIODevice::Truncate) &&
             m_raw->write(fileData.data(), qint64(fileData.size())) == qint64(fileData.size());
    } else {
        ok = writeIndexFile();
    }

    const LayerRaster raster(imageWidth, imageHeight, ssaa, rgbOf(fillColor), rgbOf(bkgdColor));
    std::vector<const SliceLayers2D::Layer*> stack;
    std::vector<int> ids;
    for (const auto& entry : layers.layers) {
        ids.push_back(entry.first);
        stack.push_back(&entry.second);
    }
    auto produce = [&](int i) {
        LayerPicture out;
        QImage picture;
        if (rawMode) {
            gf_renderLayerImage(picture, raster, stack[size_t(i)]->polylines, ssaa, scale, dpi);
            gf_appendRawRows(out.raw, picture, rowBytes, grayLevels);
            out.ok = encodeJpeg(out.encoded, picture);
            return out;
        }
        // The grey picture straight away: the colour one would only be converted.
        gf_renderLayerGrey(picture, raster, stack[size_t(i)]->polylines, ssaa, scale, dpi);
        if (bmpMode)
            out.grey = picture;
        else
            out.ok = encodeJpeg(out.encoded, picture);
        return out;
    };
    LayerProgress progress(int(ids.size()));
    // FreeImage saves and every file write stay on this thread.
    auto consume = [&](int i, LayerPicture& layer) {
        const QString path = gf_joinPath(workDir, QString::number(ids[size_t(i)]), imageSuffix);
        bool saved = layer.ok;
        if (rawMode && m_raw->write(layer.raw.data(), qint64(layer.raw.size())) != qint64(layer.raw.size()))
            ok = false;
        if (saved)
            saved = bmpMode ? saveBmp(layer.grey, path)
                            : gf_writeWorkFile(layer.encoded.constData(), size_t(layer.encoded.size()), path);
        if (saved && !rawMode)
            outFiles.append(path);
        ok = ok && saved;
        if (!progress.step(i + 1))
            ok = false;
        // A raw file short of a layer is of no use: stop drawing, as after a cancel.
        return !progress.cancelled() && (ok || !rawMode);
    };
    if (ok)
        gf_runLayersInOrder<LayerPicture>(int(ids.size()), threads > 0 ? threads : gf_layerThreadCount(), produce,
                                          consume);
    if (m_raw) {
        ok = m_raw->flush() && ok;
        m_raw.reset();
    }
    m_written = ok;
}

QString PolyFile2D_JPG::rawPath() const
{
    return gf_joinPath(workDir, QStringLiteral("lcd_raw"), gf_sliceImageSuffix(0));
}

bool PolyFile2D_JPG::writeBinary()
{
    if (!m_written || workDir.isEmpty())
        return false;
    if (rawMode)
        return gf_zipFiles(workDir, filePath, {rawPath()});
    // JPEG pictures are compressed already: deflate's fastest level packs them about as small
    // as its default one, in a third of the time.
    return gf_zipFiles(workDir, filePath, outFiles, bmpMode ? -1 : 1);
}

} // namespace bvk
