/*
 * Decoding runs front to back: decodeGoo checks the size, magic and delimiters, copies the header
 * fields from fixed offsets, then steps a running offset through the layers, where runs expands
 * each picture into that layer's pixels. The helpers at and preview do no bounds checks, so the
 * size checks must come before them. The first mismatch ends the decoding with a text, and the
 * GooFile keeps whatever was filled until then.
 */
#pragma once

// A strict reader of GOO printer files for the tests, written from the file layout alone and
// sharing no code with the writer: fixed header offsets, the delimiters, one record and one
// run-length picture per layer, the check bytes and the 11-byte end, nothing left over.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <vector>

namespace decoded {

// Used twice in the header, for bottom and for common layers. The member order is not the file's
// order; decodeGoo maps each member to its offset.
struct GooProfile {
    float exposure = 0, beforeLift = 0, afterLift = 0, afterRetract = 0;
    float liftDistance = 0, liftSpeed = 0, retractDistance = 0, retractSpeed = 0;
    float secondLiftDistance = 0, secondLiftSpeed = 0, secondRetractDistance = 0, secondRetractSpeed = 0;
    uint16_t pwm = 0;
};

// In an accepted file, pixels holds exactly width x height values.
struct GooLayer {
    float z = 0, exposure = 0, lightOff = 0, beforeLift = 0, afterLift = 0, afterRetract = 0;
    float liftDistance = 0, liftSpeed = 0, secondLiftDistance = 0, secondLiftSpeed = 0;
    float retractDistance = 0, retractSpeed = 0, secondRetractDistance = 0, secondRetractSpeed = 0;
    uint16_t pwm = 0;
    std::vector<uint8_t> pixels; // grey values, rows from the top
};

// Pass a fresh object to decodeGoo: the previews are cleared before filling, but layers is only
// appended to. version and printer keep their raw bytes, zeros included, while the other texts end
// at their first zero.
struct GooFile {
    QByteArray version, software, softwareVersion, created, printer, printerType, resin, priceUnit;
    uint16_t antiAliasing = 0, greyLevel = 0, blurLevel = 0, width = 0, height = 0;
    uint8_t mirrorX = 0, mirrorY = 0, delayMode = 0, advanceMode = 0, greyScale = 0;
    float platformX = 0, platformY = 0, platformZ = 0, thickness = 0, lightOff = 0;
    float volume = 0, weight = 0, price = 0;
    uint32_t layerCount = 0, bottomLayers = 0, printSeconds = 0, firstLayer = 0;
    int32_t transitionLayers = 0;
    GooProfile bottom, common;
    // The previews, 116 x 116 and 290 x 290, as 8-bit red, green and blue, rows from the top.
    std::vector<uint8_t> smallPreview, bigPreview;
    std::vector<GooLayer> layers;
};

namespace gooDetail {

// Copies through memcpy because fields sit at unaligned offsets, such as the float at 195341.
// Bytes are taken in the machine's own order, and the caller must know that offset + sizeof(T)
// lies within d.
template <class T>
T at(const QByteArray& d, int offset)
{
    T v;
    std::memcpy(&v, d.constData() + offset, sizeof(T));
    return v;
}

// A field filled to its last byte has no zero and is returned whole.
inline QByteArray textAt(const QByteArray& d, int offset, int size)
{
    QByteArray t = d.mid(offset, size);
    const int zero = t.indexOf('\0');
    return zero < 0 ? t : t.left(zero);
}

// The size test comes first, so an offset near the end answers false instead of reading past the
// data.
inline bool isDelimiter(const QByteArray& d, int offset)
{
    return d.size() >= offset + 2 && d[offset] == '\r' && d[offset + 1] == '\n';
}

// Runs until size bytes are used; each run's length must use the shortest size class.
inline QString runs(const QByteArray& d, int begin, int size, std::vector<uint8_t>& out)
{
    int i = begin;
    const int end = begin + size;
    while (i < end) {
        // The head byte holds the value class in its top two bits, the number of extra length
        // bytes in the next two, and the low four bits of the length. For example D2 01 is class 3
        // with one extra byte: (1 << 4) | 2 = 18 pixels of 255.
        const uint8_t head = uint8_t(d[i++]);
        const int valueClass = head >> 6, sizeClass = (head >> 4) & 3;
        uint8_t v = 0;
        if (valueClass == 2)
            return "value class 10";
        if (valueClass == 1) {
            if (i >= end)
                return "value byte missing";
            v = uint8_t(d[i++]);
            // 0 and 255 have classes of their own, so spelling them out here would be a second
            // encoding of the same value.
            if (v == 0 || v == 255)
                return "value 0 or 255 in class 01";
        } else if (valueClass == 3) {
            v = 255;
        }
        // The extra length bytes follow the value byte, if there is one, most significant first.
        uint64_t high = 0;
        for (int k = 0; k < sizeClass; ++k) {
            if (i >= end)
                return "length byte missing";
            high = (high << 8) | uint8_t(d[i++]);
        }
        const uint64_t length = (high << 4) | (head & 0x0F);
        // The largest lengths that 4, 12, 20 and 28 bits can hold. A run of 15 must use class 0,
        // and 16 is the first length allowed in class 1.
        const uint64_t limits[] = {15, 4095, 1048575, 268435455};
        if (length == 0 || length > limits[sizeClass] || (sizeClass > 0 && length <= limits[sizeClass - 1]))
            return QString("length %1 in size class %2").arg(length).arg(sizeClass);
        // A run may cross row ends; decodeGoo compares only the total with the picture size.
        out.insert(out.end(), size_t(length), v);
    }
    return QString();
}

// side x side pixels of 16 bits (red the top 5, green 6, blue the low 5, little-endian), each
// widened to 8 bits per channel.
inline void preview(const QByteArray& d, int offset, int side, std::vector<uint8_t>& out)
{
    out.clear();
    for (int i = 0; i < side * side; ++i) {
        // The uint8_t casts keep a byte above 127 from being sign-extended where char is signed.
        const uint16_t v = uint16_t(uint8_t(d[offset + 2 * i]) | uint8_t(d[offset + 2 * i + 1]) << 8);
        const int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        // Scales so that the top value reaches 255 exactly: 31 gives 255, and 16 gives 4080 / 31 =
        // 131, rounded down.
        out.push_back(uint8_t(r * 255 / 31));
        out.push_back(uint8_t(g * 255 / 63));
        out.push_back(uint8_t(b * 255 / 31));
    }
}

} // namespace gooDetail

// Empty on success, else what is wrong.
inline QString decodeGoo(const QByteArray& d, GooFile& f)
{
    using namespace gooDetail;
    // The header ends right after its last delimiter, 195479 + 2. Once the next check passes,
    // every fixed offset below can be read without another test.
    const int header = 195481;
    if (d.size() < header + 11)
        return "file shorter than header and end";
    // The length is given because the text contains zeros, which would otherwise end it early.
    if (d.mid(4, 8) != QByteArray("\x07\0\0\0DLP\0", 8))
        return "magic";
    // The first two delimiters directly follow the previews: 194 + 2 x 116 x 116 = 27106 and 27108
    // + 2 x 290 x 290 = 195308.
    for (int o : {27106, 195308, 195479})
        if (!isDelimiter(d, o))
            return QString("no delimiter at %1").arg(o);
    preview(d, 194, 116, f.smallPreview);
    preview(d, 27108, 290, f.bigPreview);
    f.version = d.mid(0, 4);
    f.software = textAt(d, 12, 32);
    f.softwareVersion = textAt(d, 44, 24);
    f.created = textAt(d, 68, 24);
    f.printer = d.mid(92, 32);
    f.printerType = textAt(d, 124, 32);
    f.resin = textAt(d, 156, 32);
    f.antiAliasing = at<uint16_t>(d, 188);
    f.greyLevel = at<uint16_t>(d, 190);
    f.blurLevel = at<uint16_t>(d, 192);
    f.layerCount = at<uint32_t>(d, 195310);
    f.width = at<uint16_t>(d, 195314);
    f.height = at<uint16_t>(d, 195316);
    f.mirrorX = at<uint8_t>(d, 195318);
    f.mirrorY = at<uint8_t>(d, 195319);
    f.platformX = at<float>(d, 195320);
    f.platformY = at<float>(d, 195324);
    f.platformZ = at<float>(d, 195328);
    f.thickness = at<float>(d, 195332);
    f.common.exposure = at<float>(d, 195336);
    f.delayMode = at<uint8_t>(d, 195340);
    f.lightOff = at<float>(d, 195341);
    f.bottom.beforeLift = at<float>(d, 195345);
    f.bottom.afterLift = at<float>(d, 195349);
    f.bottom.afterRetract = at<float>(d, 195353);
    f.common.beforeLift = at<float>(d, 195357);
    f.common.afterLift = at<float>(d, 195361);
    f.common.afterRetract = at<float>(d, 195365);
    f.bottom.exposure = at<float>(d, 195369);
    f.bottomLayers = at<uint32_t>(d, 195373);
    // Listed in file order, since the loop below assigns sixteen consecutive floats by position.
    // They end at 195441, where the pwm values start.
    float* pairs[] = {&f.bottom.liftDistance,          &f.bottom.liftSpeed,
                      &f.common.liftDistance,          &f.common.liftSpeed,
                      &f.bottom.retractDistance,       &f.bottom.retractSpeed,
                      &f.common.retractDistance,       &f.common.retractSpeed,
                      &f.bottom.secondLiftDistance,    &f.bottom.secondLiftSpeed,
                      &f.common.secondLiftDistance,    &f.common.secondLiftSpeed,
                      &f.bottom.secondRetractDistance, &f.bottom.secondRetractSpeed,
                      &f.common.secondRetractDistance, &f.common.secondRetractSpeed};
    for (int k = 0; k < 16; ++k)
        *pairs[k] = at<float>(d, 195377 + 4 * k);
    f.bottom.pwm = at<uint16_t>(d, 195441);
    f.common.pwm = at<uint16_t>(d, 195443);
    f.advanceMode = at<uint8_t>(d, 195445);
    f.printSeconds = at<uint32_t>(d, 195446);
    f.volume = at<float>(d, 195450);
    f.weight = at<float>(d, 195454);
    f.price = at<float>(d, 195458);
    f.priceUnit = textAt(d, 195462, 8);
    f.firstLayer = at<uint32_t>(d, 195470);
    f.greyScale = at<uint8_t>(d, 195474);
    f.transitionLayers = at<int32_t>(d, 195475);
    if (f.firstLayer != uint32_t(header))
        return "first layer offset";

    int o = header;
    // Widened before multiplying: two 16-bit sizes can give a product beyond int.
    const size_t pixels = size_t(f.width) * f.height;
    for (uint32_t n = 0; n < f.layerCount; ++n) {
        // 70 bytes of record, including the picture size, plus the 0x55 byte that opens the
        // picture.
        if (d.size() < o + 71)
            return QString("layer %1 record cut").arg(n);
        GooLayer l;
        if (at<uint16_t>(d, o) != 0 || at<float>(d, o + 2) != 0.0f)
            return "record start not zero";
        // Again in file order, but here the second lift comes before the retract, unlike in the
        // header.
        float* fields[] = {&l.z,           &l.exposure,          &l.lightOff,          &l.beforeLift,
                           &l.afterLift,   &l.afterRetract,      &l.liftDistance,      &l.liftSpeed,
                           &l.secondLiftDistance, &l.secondLiftSpeed, &l.retractDistance, &l.retractSpeed,
                           &l.secondRetractDistance, &l.secondRetractSpeed};
        for (int k = 0; k < 14; ++k)
            *fields[k] = at<float>(d, o + 6 + 4 * k);
        l.pwm = at<uint16_t>(d, o + 62);
        if (!isDelimiter(d, o + 64))
            return "record delimiter";
        const uint32_t size = at<uint32_t>(d, o + 66);
        if (size < 2 || d.size() < o + 70 + int(size) + 3)
            return "picture size";
        if (uint8_t(d[o + 70]) != 0x55)
            return "no 0x55";
        // The stored size also counts the leading 0x55 and the check byte, so the runs take two
        // bytes less.
        const int m = int(size) - 2;
        const QString bad = runs(d, o + 71, m, l.pixels);
        if (!bad.isEmpty())
            return QString("layer %1: %2").arg(n).arg(bad);
        if (l.pixels.size() != pixels)
            return QString("layer %1 has %2 pixels").arg(n).arg(l.pixels.size());
        // The sum wraps at 256 and covers the run bytes only: runs of D2 01 need the check byte
        // D3.
        uint8_t sum = 0;
        for (int k = 0; k < m; ++k)
            sum = uint8_t(sum + uint8_t(d[o + 71 + k]));
        if (uint8_t(d[o + 71 + m]) != sum)
            return "check byte";
        if (!isDelimiter(d, o + 72 + m))
            return "picture delimiter";
        // 70 record bytes, the 0x55, m run bytes, the check byte and a two-byte delimiter.
        o += 74 + m;
        f.layers.push_back(std::move(l));
    }
    // Compares everything that remains, so a cut end mark and extra bytes both fail.
    if (d.mid(o) != QByteArray("\0\0\0\x07\0\0\0DLP\0", 11))
        return "end mark, or bytes after it";
    return QString();
}

} // namespace decoded
