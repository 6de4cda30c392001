/*
 * Turns the bytes of a CLI or SLC file into plain structs that a test can compare with what it
 * wrote. decodeCli cuts the file after the header, has detail::cliHeader read it, and hands the
 * rest to the text or the binary geometry reader, as the header's form keyword says. decodeSlc
 * walks its file front to back with one detail::Bytes cursor, so each part starts where the one
 * before ended. Errors travel as returned text, and the first one stops the decoding.
 */
#pragma once

// Strict decoders of CLI and SLC files for the tests, written from the file layouts alone and
// sharing no code with the readers and writers under test: every file the writers make must
// decode here byte for byte, with nothing left over.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace decoded {

// Points are stored flat: a hatch record keeps two for each hatch, its start and its end. Contours
// from SLC files leave id and dir at their defaults.
struct Polyline {
    bool hatch = false;
    long id = 0;
    long dir = -1; // -1 for hatches
    std::vector<std::pair<double, double>> points; // millimetres
};

struct Layer {
    double z = 0.0;
    std::vector<Polyline> polylines;
};

struct CliFile {
    QByteArray form; // ASCII or BINARY
    double units = 0.0;
    QByteArray version;
    QByteArray date;
    std::vector<double> dimension;
    // The number from the LAYERS line, kept apart from layers.size() so that decodeCli can compare
    // the two.
    long layerCount = -1;
    std::vector<Layer> layers;
};

struct SlcFile {
    QByteArrayList headerWords;
    // For a key that occurs twice the map holds the later word; headerWords keeps both.
    std::map<QByteArray, QByteArray> header; // key -> following word
    QByteArray extents;                      // text after "-EXTENTS "
    std::vector<std::vector<float>> table;
    std::vector<Layer> layers;
    float endZ = 0.0f; // z of the termination record
};

namespace detail {

// Little-endian field reader that refuses to run past the end.
struct Bytes {
    // A reference, so the array has to outlive the reader.
    const QByteArray& data;
    int at = 0;

    bool has(int n) const { return n >= 0 && at + n <= data.size(); }
    // Moves on only after a full read: with too few bytes left it returns false and changes
    // neither at nor out. The bytes are copied in file order, so the values come out right on a
    // little-endian host.
    template <class T>
    bool get(T& out)
    {
        if (!has(int(sizeof(T))))
            return false;
        unsigned char raw[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i)
            raw[i] = static_cast<unsigned char>(data[at + int(i)]);
        std::memcpy(&out, raw, sizeof(T));
        at += int(sizeof(T));
        return true;
    }
};

// The whole text has to be a number, so an empty piece or 1.5x fails. QByteArray converts in the C
// locale, which keeps the decimal point independent of the machine's language.
inline bool toDouble(const QByteArray& text, double& out)
{
    bool ok = false;
    out = text.toDouble(&ok);
    return ok;
}

inline bool toLong(const QByteArray& text, long& out)
{
    bool ok = false;
    out = text.toLong(&ok);
    return ok;
}

// Checks the header lines by position, so a missing, extra or swapped line is an error. The text
// passed in ends with HEADEREND itself, which makes that the eighth line.
inline QString cliHeader(const QByteArray& head, CliFile& out)
{
    QByteArrayList lines = head.split('\n');
    for (QByteArray& l : lines) {
        if (l.endsWith('\r'))
            l.chop(1);
    }
    const char* keys[] = {"HEADERSTART", nullptr, "UNITS", "VERSION", "DATE", "DIMENSION", "LAYERS", "HEADEREND"};
    if (lines.size() != 8)
        return QString("header has %1 lines").arg(lines.size());
    for (int i = 0; i < 8; ++i) {
        const QByteArray& l = lines[i];
        if (!l.startsWith("$$"))
            return "header line without $$: " + QString(l);
        const int slash = l.indexOf('/');
        // In $$UNITS/0.005 the slash is at 7, so the key is the 5 characters from position 2 and
        // the value is 0.005. A line without a slash, such as $$HEADEREND, is all key.
        const QByteArray key = l.mid(2, slash < 0 ? -1 : slash - 2);
        const QByteArray value = slash < 0 ? QByteArray() : l.mid(slash + 1);
        if (i == 1) {
            if (key != "ASCII" && key != "BINARY")
                return "no form keyword: " + QString(l);
            out.form = key;
            continue;
        }
        if (key != keys[i])
            return QString("header line %1 is %2").arg(i).arg(QString(l));
        if (key == "UNITS" && !toDouble(value, out.units))
            return "bad UNITS";
        if (key == "VERSION")
            out.version = value;
        if (key == "DATE")
            out.date = value;
        if (key == "LAYERS" && !toLong(value, out.layerCount))
            return "bad LAYERS";
        if (key == "DIMENSION") {
            for (const QByteArray& v : value.split(',')) {
                double d = 0.0;
                if (!toDouble(v, d))
                    return "bad DIMENSION";
                out.dimension.push_back(d);
            }
        }
    }
    return QString();
}

// The body starts right after $$HEADEREND, so it has to begin with that line's end. No line end
// may follow $$GEOMETRYEND, because the split would then leave an empty last line.
inline QString cliTextGeometry(const QByteArray& body, CliFile& out)
{
    QByteArray text = body;
    text.replace("\r\n", "\n");
    if (!text.startsWith('\n'))
        return "no line end after HEADEREND";
    QByteArrayList lines = text.mid(1).split('\n');
    if (lines.isEmpty() || lines.front() != "$$GEOMETRYSTART")
        return "no GEOMETRYSTART";
    if (lines.back() != "$$GEOMETRYEND")
        return "GEOMETRYEND is not the last text";
    for (int i = 1; i + 1 < lines.size(); ++i) {
        const QByteArray& l = lines[i];
        const int slash = l.indexOf('/');
        if (!l.startsWith("$$") || slash < 0)
            return "bad geometry line: " + QString(l);
        const QByteArray key = l.mid(2, slash - 2);
        const QByteArrayList values = l.mid(slash + 1).split(',');
        std::vector<double> v;
        for (const QByteArray& piece : values) {
            double d = 0.0;
            if (!toDouble(piece, d))
                return "bad number in: " + QString(l);
            v.push_back(d);
        }
        if (key == "LAYER") {
            if (v.size() != 1)
                return "bad LAYER";
            out.layers.push_back({v[0], {}});
            continue;
        }
        // A record belongs to the layer opened last, and back() below needs one to exist.
        if (out.layers.empty())
            return "geometry before the first layer";
        Polyline p;
        size_t first = 0;
        if (key == "POLYLINE") {
            // The values are id, direction, point count and then x and y pairs. In 1,0,2,0,0,5,0
            // the count 2 asks for 3 + 2 * 2 = 7 values. The minimum size is tested first because
            // v[2] has to exist before it is read.
            if (v.size() < 3 || v.size() != 3 + 2 * size_t(v[2]))
                return "POLYLINE count does not match: " + QString(l);
            p.id = long(v[0]);
            p.dir = long(v[1]);
            first = 3;
        } else if (key == "HATCHES") {
            // A hatch takes four values, x and y of its start and its end, so 1,1,0,0,5,0 has 2 +
            // 4 * 1 = 6.
            if (v.size() < 2 || v.size() != 2 + 4 * size_t(v[1]))
                return "HATCHES count does not match: " + QString(l);
            p.hatch = true;
            p.id = long(v[0]);
            first = 2;
        } else {
            return "unknown keyword: " + QString(l);
        }
        // The size checks above leave an even number of values from first on, so v[k + 1] stays in
        // range.
        for (size_t k = first; k < v.size(); k += 2)
            p.points.emplace_back(v[k], v[k + 1]);
        out.layers.back().polylines.push_back(p);
    }
    return QString();
}

// Reads a run of records, each opened by a 16-bit command code, from start to the end of the file.
// There is no end marker, so the file may end only between records. cliHeader must have filled
// out.units before.
inline QString cliBinaryGeometry(const QByteArray& file, int start, CliFile& out)
{
    Bytes in{file, start};
    const double u = out.units;
    while (in.at < file.size()) {
        uint16_t code = 0;
        if (!in.get(code))
            return "half a command code";
        if (code == 127 || code == 128) {
            double z = 0.0;
            if (code == 127) {
                float f = 0;
                if (!in.get(f))
                    return "cut layer";
                z = f;
            } else {
                uint16_t s = 0;
                if (!in.get(s))
                    return "cut layer";
                // The 16-bit values count in UNITS: 200 with UNITS 0.005 is 1.0.
                z = s * u;
            }
            out.layers.push_back({z, {}});
            continue;
        }
        if (out.layers.empty())
            return QString("record %1 before the first layer").arg(code);
        Polyline p;
        long count = 0;
        // 130 and 132 are the wide forms, with 32-bit head fields and float coordinates. 129 and
        // 131 use 16 bits for both.
        const bool wide = code == 130 || code == 132;
        if (code == 129 || code == 131) {
            uint16_t id = 0, dir = 0, n = 0;
            // The operands run left to right, so the fields are read in file order. dir is read
            // for polylines only: a hatch record has none, and reading it would swallow the count.
            if (!in.get(id) || (code == 129 && !in.get(dir)) || !in.get(n))
                return "cut record head";
            p.id = id, p.dir = code == 129 ? dir : -1, count = n;
        } else if (code == 130 || code == 132) {
            int32_t id = 0, dir = 0, n = 0;
            if (!in.get(id) || (code == 130 && !in.get(dir)) || !in.get(n))
                return "cut record head";
            p.id = id, p.dir = code == 130 ? dir : -1, count = n;
        } else {
            // The reader is already past the two-byte code, so at - 2 is where the code starts.
            return QString("unknown command %1 at %2").arg(code).arg(in.at - 2);
        }
        p.hatch = code == 131 || code == 132;
        // Hatches are counted in lines, so a count of 3 is followed by 6 points.
        const long points = p.hatch ? 2 * count : count;
        for (long k = 0; k < points; ++k) {
            double xy[2];
            for (double& c : xy) {
                if (wide) {
                    float f = 0;
                    if (!in.get(f))
                        return "cut points";
                    c = f;
                } else {
                    uint16_t s = 0;
                    if (!in.get(s))
                        return "cut points";
                    c = s * u;
                }
            }
            p.points.emplace_back(xy[0], xy[1]);
        }
        out.layers.back().polylines.push_back(p);
    }
    return QString();
}

} // namespace detail

// Empty on success, else what is wrong with the file.
inline QString decodeCli(const QByteArray& file, CliFile& out)
{
    // Clears what an earlier call left. After an error, out holds what was read up to that point.
    out = CliFile();
    const QByteArray end = "$$HEADEREND";
    const int at = file.indexOf(end);
    if (at < 0)
        return "no HEADEREND";
    // The header has to come first: its form keyword picks the geometry reader, and its UNITS
    // scale the 16-bit values.
    const QString head = detail::cliHeader(file.left(at + end.size()), out);
    if (!head.isEmpty())
        return head;
    // The binary reader gets the whole file and an offset, so the positions in its messages count
    // from the start of the file.
    const QString body = out.form == "ASCII" ? detail::cliTextGeometry(file.mid(at + end.size()), out)
                                             : detail::cliBinaryGeometry(file, at + end.size(), out);
    if (!body.isEmpty())
        return body;
    if (long(out.layers.size()) != out.layerCount)
        return QString("LAYERS says %1, %2 layer records").arg(out.layerCount).arg(out.layers.size());
    return QString();
}

inline QString decodeSlc(const QByteArray& file, SlcFile& out)
{
    out = SlcFile();
    // Carriage return, line feed and 0x1A end the header; the + 3 below steps over these three
    // bytes.
    const int end = file.indexOf("\r\n\x1a");
    if (end < 0)
        return "no header end";
    const QByteArray head = file.left(end);
    out.headerWords = head.split(' ');
    // A word that begins with a minus is a key for the word after it, as in -UNIT MM. The last
    // word has no follower, so the loop stops one short.
    for (int i = 0; i + 1 < out.headerWords.size(); ++i) {
        if (out.headerWords[i].startsWith('-'))
            out.header[out.headerWords[i]] = out.headerWords[i + 1];
    }
    const int extents = head.indexOf("-EXTENTS ");
    // The extents may span several words, of which the map keeps only the first. Here all the
    // header text after the 9 characters of "-EXTENTS " is kept.
    if (extents >= 0)
        out.extents = head.mid(extents + 9);
    // mid returns fewer bytes near the end of a file, so a cut block fails this comparison too.
    if (file.mid(end + 3, 256) != QByteArray(256, ' '))
        return "reserved block is not 256 blanks";
    detail::Bytes in{file, end + 3 + 256};
    // One byte holds the number of entries, and each entry is four floats, 16 bytes.
    uint8_t entries = 0;
    if (!in.get(entries))
        return "no sampling table";
    for (int e = 0; e < entries; ++e) {
        std::vector<float> row(4);
        for (float& f : row) {
            if (!in.get(f))
                return "cut sampling table";
        }
        out.table.push_back(row);
    }
    // The termination record looks like a layer head whose count is 0xFFFFFFFF. The loop ends only
    // there or on an error, so a file that stops after its last layer is reported.
    while (true) {
        float z = 0;
        uint32_t count = 0;
        if (!in.get(z) || !in.get(count))
            return "no termination record";
        if (count == 0xFFFFFFFFu) {
            out.endZ = z;
            break;
        }
        // Written as !(z > ...) so that a NaN fails as well as an equal or lower z. The first
        // layer has nothing to be compared with.
        if (!out.layers.empty() && !(z > float(out.layers.back().z)))
            return QString("layer at z %1 not above the one before").arg(double(z));
        Layer layer{z, {}};
        for (uint32_t b = 0; b < count; ++b) {
            uint32_t n = 0, gaps = 0;
            if (!in.get(n) || !in.get(gaps))
                return "cut boundary head";
            if (gaps != 0)
                return "gap count is not 0";
            Polyline p;
            // Points are appended as they are read and no memory is reserved from n, so a count
            // that is far too large ends as a cut boundary when the file runs out.
            for (uint32_t k = 0; k < n; ++k) {
                float x = 0, y = 0;
                if (!in.get(x) || !in.get(y))
                    return "cut boundary";
                p.points.emplace_back(x, y);
            }
            // A boundary is a closed contour: it ends on its first point.
            if (p.points.size() < 3 || p.points.front() != p.points.back())
                return QString("boundary %1 of the layer at z %2 is not closed").arg(b).arg(double(z));
            layer.polylines.push_back(p);
        }
        out.layers.push_back(layer);
    }
    if (in.at != file.size())
        return QString("%1 bytes after the termination record").arg(file.size() - in.at);
    // What a strict reader of the public description needs: a sampling table whose entries have
    // a positive layer thickness, and a termination above the last layer.
    if (out.table.empty())
        return "empty sampling table";
    // Value 1 of a row is the layer thickness. The negated comparison rejects NaN, zero and
    // negative values, and isfinite rejects infinity.
    for (const std::vector<float>& row : out.table) {
        if (!(row[1] > 0.0f) || !std::isfinite(row[1]))
            return QString("sampling table thickness %1").arg(double(row[1]));
    }
    // A file without layers passes here with any end z. Otherwise an end z equal to the last
    // layer's is already an error.
    if (!out.layers.empty() && !(out.endZ > float(out.layers.back().z)))
        return QString("termination z %1 not above the last layer at %2")
            .arg(double(out.endZ))
            .arg(out.layers.back().z);
    return QString();
}

} // namespace decoded
