/*
 * Turns a stack of sliced layers into a GOO file: header with previews, then one record and one
 * run-length-coded grey picture per layer, then an end mark. prepareSave opens the output,
 * formatBinary draws and encodes the layers, and writeBinary syncs and commits; they have to run
 * in that order. All bytes pass through fileData, which flush empties into the open file, or which
 * keeps the whole file when there is no save path. The first failure or a cancel sets m_outFailed,
 * after which nothing more is written and writeBinary returns false for the open file.
 */
#include "formats/PolyFile2D_GOO.h"

#include "formats/FormatRegistry.h"
#include "formats/LayerRaster.h"
#include "foundation/DateUnitColor.h"
#include "foundation/KeyValueConfig.h"
#include "foundation/MemoryHints.h"
#include "foundation/PathHelpers.h"
#include "foundation/ProductInfo.h"
#include "foundation/WorkSettings.h"

#include <QDateTime>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#if defined(__linux__)
#include <fcntl.h>
#endif

const char gooMagic[8] = {7, 0, 0, 0, 'D', 'L', 'P', 0};
const char gooDelimiter[2] = {'\r', '\n'};

namespace {

// Two bytes per pixel. The field offsets in writeHeader rest on these sizes: 194 + 26912 + 2 +
// 168200 + 2 = 195310, where the layer count goes.
constexpr int kSmallPreview = 116 * 116 * 2;
constexpr int kBigPreview = 290 * 290 * 2;
// Bytes gathered before a write to the open file.
constexpr size_t kFlushBytes = size_t(4) << 20;
// Encoded layers that may wait for the file per drawing thread. A thread taken off its core by
// other programs holds back every layer after its own; the others keep drawing while the wait
// has room. An encoded layer is a small part of its picture (14 kB on average for one 1M-triangle
// part at 3840 x 2400), though a plate full of parts makes each one larger.
constexpr int kLayersAheadPerThread = 16;

// Fixed-offset little-endian stores into a buffer sized beforehand.
struct FieldWriter {
    // Points into a string's storage, so it is valid only until that string grows; store every
    // field before appending more.
    char* base;

    // The type of v sets the width of the field, which is why callers cast each value. Many
    // offsets are odd, such as 195341, so the bytes are copied instead of stored through a typed
    // pointer.
    template <class T>
    void put(int offset, T v)
    {
        static_assert(sizeof(T) <= 4, "GOO fields are at most 4 bytes");
        const T le = qToLittleEndian(v);
        std::memcpy(base + offset, &le, sizeof(T));
    }
    void f32(int offset, float v)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        put(offset, bits);
    }
    // Cut to size without a terminating zero; the rest stays zero.
    void text(int offset, int size, const QByteArray& bytes)
    {
        std::memcpy(base + offset, bytes.constData(), size_t(std::min(size, int(bytes.size()))));
    }
    void bytes(int offset, const char* data, int size) { std::memcpy(base + offset, data, size_t(size)); }
};

// Bottom layers as the records and the printing time count them.
int32_t clampedBottomLayers(int32_t bottomLayers, uint32_t layerCount)
{
    // Compared in 64 bits, so that a large unsigned count cannot turn negative. With 5 layers, a
    // setting of 8 gives 5 and a setting of -1 gives 0.
    return int32_t(std::clamp<int64_t>(bottomLayers, 0, int64_t(layerCount)));
}

// Head byte: value class in the top two bits, length class in the next two, the low four bits of
// the length below. The grey value follows only when it is neither 0 nor 255, then the higher
// length bits, most significant byte first. Value 128 with length 300 (0x12C) gives 5C 80 12. The
// length must fit in 28 bits.
void appendOneRun(std::string& out, uint8_t v, uint32_t length)
{
    const uint8_t valueClass = v == 0 ? 0x00 : v == 255 ? 0xC0 : 0x40;
    const uint8_t sizeClass = length <= 15 ? 0x00 : length <= 4095 ? 0x10 : length <= 1048575 ? 0x20 : 0x30;
    out += char(valueClass | sizeClass | (length & 0x0F));
    if (valueClass == 0x40)
        out += char(v);
    if (sizeClass == 0x30)
        out += char(uint8_t(length >> 20));
    if (sizeClass >= 0x20)
        out += char(uint8_t(length >> 12));
    if (sizeClass >= 0x10)
        out += char(uint8_t(length >> 4));
}

// Starts putting on disk what the file holds so far, without waiting for it: the commit's sync
// then waits for the last piece only.
void startWriteback(QFileDevice& file)
{
#if defined(__linux__)
    // A handle of -1 means there is no open descriptor. Offset 0 with length 0 covers the file
    // from its start to its end.
    const int fd = file.handle();
    if (fd >= 0)
        sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
#endif
}

// What a drawing thread hands to the writer: the coded runs and their byte sum, without the
// framing bytes, which are added when the layer is appended.
struct EncodedLayer {
    std::string data;
    uint8_t check = 0;
};

} // namespace

void gf_appendGooRun(std::string& out, uint8_t v, uint64_t length)
{
    if (length == 0)
        return;
    if (length > kGooLongestRun) {
        // Taking one off beforehand keeps the last chunk between 1 and the longest run, never 0.
        // Twice the longest run gives one full chunk in the loop and a second full one as the
        // last.
        const uint64_t rest = length - (uint64_t(kGooLongestRun) + 1);
        for (uint64_t i = 0; i < rest / kGooLongestRun + 1; ++i)
            appendOneRun(out, v, kGooLongestRun);
        appendOneRun(out, v, uint32_t(rest % kGooLongestRun + 1));
        return;
    }
    appendOneRun(out, v, uint32_t(length));
}

// values is indexed by the absolute x, so only [begin, end) has to hold valid data. The three
// parts add up to width, which keeps later rows in place: an untouched row with begin and end 0
// adds width values of rest.
void GooRunCoder::addRow(const uint8_t* values, int32_t begin, int32_t end, int32_t width, uint8_t rest)
{
    add(rest, uint64_t(std::max(begin, 0)));
    for (int32_t x = begin; x < end;) {
        const uint8_t v = values[x];
        int32_t to = x + 1;
        while (to < end && values[to] == v)
            ++to;
        add(v, uint64_t(to - x));
        x = to;
    }
    add(rest, uint64_t(std::max(width - std::max(end, 0), 0)));
}

uint8_t gf_gooCheck(const std::string& data)
{
    // Wraps modulo 256: bytes 200 and 100 give 44. The cast to unsigned makes the sum independent
    // of whether char is signed.
    uint8_t sum = 0;
    for (char c : data)
        sum = uint8_t(sum + uint8_t(c));
    return sum;
}

void gf_gooPictureData(std::string& out, uint8_t& check, const QImage& source)
{
    out.clear();
    // Both accepted formats store a pixel as one QRgb, which the row cast below relies on; other
    // formats are converted first.
    const QImage picture = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                               ? source
                               : source.convertToFormat(QImage::Format_RGB32);
    GooRunCoder coder{out};
    std::vector<uint8_t> grey(size_t(std::max(picture.width(), 0)));
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            grey[size_t(x)] = gf_greyOfPixel(row[x]);
        coder.addRow(grey.data(), 0, picture.width(), picture.width(), 0);
    }
    // The coder holds back its current run until the value changes, so the last run is written
    // only here. An empty picture has no run and leaves the data empty with check 0.
    coder.finish();
    check = gf_gooCheck(out);
}

bool gf_gooGreyLevels(uint8_t (&table)[256], int levels)
{
    const bool fewer = levels >= 2 && levels <= 255;
    for (int v = 0; v < 256; ++v) {
        if (!fewer) {
            table[v] = uint8_t(v);
            continue;
        }
        // With 16 levels, 100 falls on step 3255 / 510 = 6, and the next line turns that into 3075
        // / 30 = 102. 0 stays 0 and 255 stays 255 for every level count, so empty and full pixels
        // do not shift.
        const int step = (v * (levels - 1) * 2 + 255) / 510; // nearest level, halves up
        table[v] = uint8_t((step * 255 * 2 + (levels - 1)) / (2 * (levels - 1)));
    }
    return fewer;
}

void gf_gooPixelScales(const bvk::DlpGooParam& param, float& scaleX, float& scaleY)
{
    scaleX = scaleY = param.scalar_xy;
    // All four values must be positive, otherwise both axes fall back together. 3840 pixels over
    // 192 mm give 20 pixels per millimetre.
    if (param.hx_platform > 0.f && param.vy_platform > 0.f && param.hx_resolution > 0 && param.vy_resolution > 0) {
        scaleX = float(param.hx_resolution) / param.hx_platform;
        scaleY = float(param.vy_resolution) / param.vy_platform;
    }
}

void gf_gooPreview(char* out, int side, const std::vector<const bvk::SliceLayers2D::Layer*>& stack)
{
    std::memset(out, 0, size_t(side) * size_t(side) * 2);
    // Enough layers for the look of the part; each is drawn whole.
    constexpr size_t kMostLayers = 48;
    std::vector<const bvk::SliceLayers2D::Layer*> drawn;
    // Rounded up, so that at most 48 layers are picked: 101 layers give a stride of 3 and 34
    // picks, the last at index 99. The top layer, index 100, is then added separately.
    const size_t every = std::max<size_t>(1, (stack.size() + kMostLayers - 1) / kMostLayers);
    for (size_t i = 0; i < stack.size(); i += every)
        drawn.push_back(stack[i]);
    if (!stack.empty() && drawn.back() != stack.back())
        drawn.push_back(stack.back());
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const bvk::SliceLayers2D::Layer* layer : drawn)
        for (const bvk::Polyline<2, float>& p : layer->polylines)
            for (const bvk::Point<2, float>& q : p.points) {
                if (!std::isfinite(q.x) || !std::isfinite(q.y))
                    continue;
                x0 = std::min(x0, q.x);
                x1 = std::max(x1, q.x);
                y0 = std::min(y0, q.y);
                y1 = std::max(y1, q.y);
            }
    // Returns only when neither axis has an extent; a part flat in one axis still has a positive
    // larger side to divide by. With no finite point the limits stay inverted and end here too,
    // leaving the zeroed picture.
    if (!(x1 > x0) && !(y1 > y0))
        return;
    // A tenth of the picture stays free round the part.
    const float scale = 0.9f * float(side) / std::max(x1 - x0, y1 - y0);
    const bvk::Point<2, float> mid{(x0 + x1) * 0.5f, (y0 + y1) * 0.5f};
    const LayerRaster raster(side, side, 1, QColor(255, 255, 255), QColor(0, 0, 0));
    std::vector<uint8_t> grey(size_t(side) * size_t(side), 0);
    for (size_t k = 0; k < drawn.size(); ++k) {
        // A copy, because the points are shifted to put the middle of the box at the origin and
        // the stack itself must stay unchanged for the layer pictures.
        std::vector<bvk::Polyline<2, float>> moved = drawn[k]->polylines;
        for (bvk::Polyline<2, float>& p : moved)
            for (bvk::Point<2, float>& q : p.points)
                q = {q.x - mid.x, q.y - mid.y};
        // Runs from 96 for the lowest drawn layer to 255 for the highest; a single layer gets 255.
        const int shade = drawn.size() > 1 ? 96 + int(159 * k / (drawn.size() - 1)) : 255;
        gf_drawLayerRows(raster, moved, 1, scale, [&](int32_t y, const uint8_t* share, int32_t begin, int32_t end) {
            uint8_t* row = &grey[size_t(y) * size_t(side)];
            // Blends the shade over what lower layers left, weighted by coverage and rounded:
            // share 255 replaces the pixel and share 0 keeps it. This needs the layers drawn from
            // bottom to top.
            for (int32_t x = begin; x < end; ++x)
                row[x] = uint8_t((row[x] * (255 - share[x]) + shade * share[x] + 127) / 255);
        });
    }
    for (size_t i = 0; i < grey.size(); ++i) {
        const uint32_t g = grey[i];
        // A cool grey: blue a little above red.
        const uint16_t pixel = uint16_t(((g * 7 / 8) >> 3) << 11 | ((g * 15 / 16) >> 2) << 5 | (g >> 3));
        const uint16_t le = qToLittleEndian(pixel);
        std::memcpy(out + 2 * i, &le, 2);
    }
}

uint32_t gf_gooPrintSeconds(const bvk::DlpGooParam& param, uint32_t layerCount)
{
    const int32_t b = clampedBottomLayers(param.bottom_layers, layerCount);
    // The count is widened before b is taken off, so the subtraction is signed. Times that add up
    // to zero or less give 0 instead of a wrapped unsigned value.
    const float seconds = float(b) * param.bottom.seconds() + float(int64_t(layerCount) - b) * param.common.seconds();
    return seconds > 0.f ? uint32_t(seconds) : 0u;
}

namespace bvk {

PolyFile2D_GOO::PolyFile2D_GOO() = default;

PolyFile2D_GOO::~PolyFile2D_GOO() = default;

int PolyFile2D_GOO::formatType() const
{
    return kFormatGoo;
}

void PolyFile2D_GOO::setOptions(const std::string& options)
{
    KeyValueConfig config;
    QByteArray text = QByteArray::fromStdString(options);
    config.parse(text);
    gooParam.readConfig(config, std::string());
}

bool PolyFile2D_GOO::prepareSave()
{
    // The base step drops layers without polylines, so the layer count and the pictures written
    // later leave them out.
    if (!PolyFile2D_Interface::prepareSave())
        return false;
    // Destroying an uncommitted QSaveFile discards its temporary file, so an earlier unfinished
    // save leaves nothing behind.
    m_out.reset();
    m_outFailed = false;
    if (!filePath.isEmpty()) {
        m_out = std::make_unique<QSaveFile>(filePath);
        if (!m_out->open(QIODevice::WriteOnly))
            m_outFailed = true;
    }
    // True even when the file could not be opened: the failure is kept in m_outFailed,
    // formatBinary then skips the drawing, and writeBinary reports it.
    return true;
}

void PolyFile2D_GOO::flush(size_t least)
{
    if (!m_out || fileData.size() < least || fileData.empty())
        return;
    if (!m_outFailed && m_out->write(fileData.data(), qint64(fileData.size())) != qint64(fileData.size()))
        m_outFailed = true;
    // Qt's own buffer has to reach the system first, since writeback can only start on data the
    // system already holds.
    if (!m_outFailed && m_out->flush())
        startWriteback(*m_out);
    // Emptied after a failed write as well, so the buffer does not grow to the size of the whole
    // file while the remaining layers arrive.
    fileData.clear();
}

bool PolyFile2D_GOO::writeBinary()
{
    if (!m_out)
        return PolyFile2D_Interface::writeBinary();
    flush(0);
    // An unsynced file that the disk then refuses would be reported as written.
    const bool ok = !m_outFailed && gf_syncOpenFile(*m_out) && m_out->commit();
    // Without a commit this drops the temporary file and leaves the file at the save path
    // untouched.
    m_out.reset();
    return ok;
}

void PolyFile2D_GOO::writeHeader(uint32_t layerCount, int32_t bottomLayers,
                                 const std::vector<const SliceLayers2D::Layer*>& stack)
{
    const DlpGooParam& g = gooParam;
    // Zero-filled at full size first, so short texts are padded and the stores below need no
    // bounds handling. The buffer must not be resized while w is in use.
    fileData.assign(size_t(kGooHeaderSize), '\0');
    FieldWriter w{&fileData[0]};
    w.text(0, 4, "1.2");
    w.bytes(4, gooMagic, 8);
    w.text(12, 32, "Laminora by Brenvik");
    // The software version, the same text the program shows in its windows.
    w.text(44, 24, gf_versionText().toUtf8());
    w.text(68, 24, QDateTime::currentDateTime().toString(gf_dateTimeFormat(6, '-', ':', ' ')).toUtf8());
    w.text(92, 32, g.printer_name.toUtf8());
    w.text(124, 32, "Digital Light Processing");
    w.text(156, 32, SliceSettings::instance().materialName.toUtf8());
    w.put(188, uint16_t(g.anti_aliasing));
    w.put(190, uint16_t(g.grey_level));
    w.put(192, uint16_t(g.blur_level));
    gf_gooPreview(&fileData[194], 116, stack);
    int at = 194 + kSmallPreview;
    w.bytes(at, gooDelimiter, 2);
    gf_gooPreview(&fileData[size_t(at + 2)], 290, stack);
    at += 2 + kBigPreview;
    w.bytes(at, gooDelimiter, 2);
    w.put(195310, layerCount);
    w.put(195314, uint16_t(g.hx_resolution));
    w.put(195316, uint16_t(g.vy_resolution));
    w.put(195318, uint8_t(g.hx_mirror));
    w.put(195319, uint8_t(g.vy_mirror));
    w.f32(195320, g.hx_platform);
    w.f32(195324, g.vy_platform);
    w.f32(195328, g.lz_platform);
    w.f32(195332, float(SliceSettings::instance().thickness) * 0.001f);
    w.f32(195336, g.common.exposure_time);
    w.put(195340, uint8_t(g.exposure_dely_mode));
    w.f32(195341, g.turn_off_time);
    w.f32(195345, g.bottom.before_lift_time);
    w.f32(195349, g.bottom.after_lift_time);
    w.f32(195353, g.bottom.after_retract_time);
    w.f32(195357, g.common.before_lift_time);
    w.f32(195361, g.common.after_lift_time);
    w.f32(195365, g.common.after_retract_time);
    w.f32(195369, g.bottom.exposure_time);
    w.put(195373, uint32_t(bottomLayers));
    // The header pairs bottom with common for each motion, unlike a layer record, which lists the
    // motions of one profile. Eight motions of 8 bytes fill 195377 up to 195441.
    const DlpMotion* motions[] = {&g.bottom.lift,         &g.common.lift,         &g.bottom.retract,
                                  &g.common.retract,      &g.bottom.second_lift,  &g.common.second_lift,
                                  &g.bottom.second_retract, &g.common.second_retract};
    at = 195377;
    for (const DlpMotion* m : motions) {
        w.f32(at, m->distance);
        w.f32(at + 4, m->speed);
        at += 8;
    }
    w.put(195441, uint16_t(g.bottom.light_PWM));
    w.put(195443, uint16_t(g.common.light_PWM));
    w.put(195445, uint8_t(g.advance_mode));
    w.put(195446, gf_gooPrintSeconds(g, layerCount));
    w.f32(195450, g.total_volume);
    w.f32(195454, g.total_weight);
    w.f32(195458, g.cost_price * g.total_weight);
    w.text(195462, 8, g.price_unit.toUtf8());
    w.put(195470, uint32_t(kGooHeaderSize));
    w.put(195474, uint8_t(g.grey_scale));
    w.put(195475, int32_t(g.transition_layers));
    w.bytes(195479, gooDelimiter, 2);
}

void PolyFile2D_GOO::formatBinary()
{
    fileData.clear();
    // Nothing is drawn for a file that cannot be written.
    if (m_out && m_outFailed)
        return;
    const uint32_t n = uint32_t(layers.layers.size());
    const int32_t bottomLayers = clampedBottomLayers(gooParam.bottom_layers, n);
    // A streamed file's buffer holds a flush's worth and one layer: room for them at once, so
    // that the writer never copies it while it grows nor faults in the pages of each copy.
    if (m_out)
        gf_reserveLarge(fileData, 2 * kFlushBytes);
    // Position i in the stack and in ids means the same layer. The pointers refer into the layer
    // map, which must not change until the run has ended.
    std::vector<const SliceLayers2D::Layer*> stack;
    std::vector<int> ids;
    for (const auto& entry : layers.layers) {
        ids.push_back(entry.first);
        stack.push_back(&entry.second);
    }
    writeHeader(n, bottomLayers, stack);

    const int16_t level = gooParam.anti_aliasing;
    const LayerRaster raster(gooParam.hx_resolution, gooParam.vy_resolution, level, QColor(255, 255, 255),
                             QColor(0, 0, 0));
    float scaleX = 1.f, scaleY = 1.f;
    gf_gooPixelScales(gooParam, scaleX, scaleY);
    // The header's grey level says what the pictures hold.
    uint8_t greys[256];
    const bool fewerGreys = gf_gooGreyLevels(greys, gooParam.grey_level);
    // White on black: the grey value of a pixel is its share of fill.
    auto produce = [&](int i) {
        EncodedLayer encoded;
        GooRunCoder coder{encoded.data};
        std::vector<uint8_t> mapped(fewerGreys ? size_t(std::max(raster.outWidth, 0)) : 0);
        const bool drawn = gf_drawLayerRows(raster, stack[size_t(i)]->polylines, level, scaleX, scaleY,
                                            [&](int32_t, const uint8_t* share, int32_t begin, int32_t end) {
                                                if (!fewerGreys) {
                                                    coder.addRow(share, begin, end, raster.outWidth, 0);
                                                    return;
                                                }
                                                for (int32_t x = begin; x < end; ++x)
                                                    mapped[size_t(x)] = greys[share[x]];
                                                // Passing 0 for the outside stays correct with fewer
                                                // greys, because the table maps 0 to 0.
                                                coder.addRow(mapped.data(), begin, end, raster.outWidth, 0);
                                            });
        if (drawn)
            coder.finish();
        encoded.check = gf_gooCheck(encoded.data);
        return encoded;
    };
    LayerProgress progress(int(ids.size()));
    auto consume = [&](int i, EncodedLayer& encoded) {
        // The layer's own number decides, not its position: with 5 bottom layers, number 5 takes
        // the bottom profile and number 6 the common one.
        const DlpLayerProfile& p = ids[size_t(i)] <= bottomLayers ? gooParam.bottom : gooParam.common;
        const size_t start = fileData.size();
        fileData.append(size_t(kGooRecordSize), '\0');
        FieldWriter w{&fileData[start]};
        // The first 6 bytes of the record stay zero. All fields are stored before the appends
        // below, which may move the buffer and leave w dangling.
        w.f32(6, stack[size_t(i)]->z);
        w.f32(10, p.exposure_time);
        w.f32(14, gooParam.turn_off_time);
        w.f32(18, p.before_lift_time);
        w.f32(22, p.after_lift_time);
        w.f32(26, p.after_retract_time);
        const DlpMotion* motions[] = {&p.lift, &p.second_lift, &p.retract, &p.second_retract};
        int at = 30;
        for (const DlpMotion* m : motions) {
            w.f32(at, m->distance);
            w.f32(at + 4, m->speed);
            at += 8;
        }
        w.put(62, uint16_t(p.light_PWM));
        w.bytes(64, gooDelimiter, 2);
        // Counts the 0x55 byte and the check byte besides the data, but not the closing CR LF: 100
        // bytes of data give 102.
        const uint32_t size = qToLittleEndian(uint32_t(encoded.data.size() + 2));
        fileData.append(reinterpret_cast<const char*>(&size), 4);
        fileData += char(0x55);
        fileData += encoded.data;
        fileData += char(encoded.check);
        fileData.append(gooDelimiter, 2);
        // Swapping with an empty string gives the memory back at once, where clear could keep the
        // capacity.
        std::string().swap(encoded.data);
        flush(kFlushBytes);
        // A cancelled file is never put in place.
        if (!progress.step(i + 1))
            m_outFailed = true;
        // False after a failed write or a cancel, so the layer run learns that further layers are
        // of no use.
        return !m_outFailed;
    };
    const int drawing = threads > 0 ? threads : gf_layerThreadCount();
    gf_runLayersInOrder<EncodedLayer>(int(ids.size()), drawing, produce, consume, kLayersAheadPerThread * drawing);
    // These 3 zero bytes and the 8 magic bytes form the 11-byte end mark. After a failure the last
    // flush discards them with the rest.
    fileData.append(3, '\0');
    fileData.append(gooMagic, 8);
    flush(0);
}

} // namespace bvk
