/*
 * Reads and writes layered 2D contours and hatches in the CLI format, as text or as binary
 * records. Both readers get the unit and the start of the records from readHeader(), add records
 * to the layer opened last and refuse a file that appears cut off. When saving, prepareSave() has
 * to run before formatBinary(), which writes 16-bit values without testing again that they fit.
 * The scale and origin of setOptions() matter to the 16-bit form alone. isWritten() and
 * writtenPoints() decide what is written, and the range check, the size count and the writers must
 * keep using the same two.
 */
#include "formats/PolyFile2D_CLI.h"

#include "formats/FormatRegistry.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/XmlStream.h"
#include "geometry/PrimitiveMeshes.h"
#include "params/NumberLists.h"

#include <QByteArrayList>
#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace bvk {

namespace {

constexpr size_t kDetectBytes = 2048;
constexpr char kHeaderEnd[] = "$$HEADEREND";
// sizeof counts the closing zero byte, so 1 is taken off: 12 - 1 = 11 characters.
constexpr size_t kHeaderEndLength = sizeof(kHeaderEnd) - 1;

// The command words of the binary form, each stored in two bytes. The short commands are followed
// by 16-bit fields, the long ones by 32-bit fields.
enum CliCode : uint16_t {
    kLayerLong = 127,
    kLayerShort = 128,
    kPolylineShort = 129,
    kPolylineLong = 130,
    kHatchesShort = 131,
    kHatchesLong = 132,
};

uint8_t kindOfDir(int64_t dir, bool parsed)
{
    // A direction that is missing or not a number is treated like 0. Values other than 0 and 1 all
    // become the unset kind, so a 7 in a file is written back by dirOfKind() as 2.
    if (!parsed || dir == 0)
        return kPolylineInner;
    return dir == 1 ? kPolylineOuter : kPolylineUnset;
}

int64_t dirOfKind(uint8_t kind)
{
    if (kind == kPolylineOuter)
        return 1;
    return kind == kPolylineInner ? 0 : 2;
}

bool isWritten(const Polyline<2, float>& p)
{
    // A closed outline needs three points to enclose an area; a hatch or an open line needs two.
    // For hatches this also guarantees at least one whole segment.
    const bool closedKind = p.kind == kPolylineOuter || p.kind == kPolylineInner;
    return p.points.size() >= (closedKind ? 3u : 2u);
}

// Hatch records carry whole segments: an odd last point has no partner and is left out, since
// a binary record counts segments and an extra point would shift every record after it.
size_t writtenPoints(const Polyline<2, float>& p)
{
    // Integer division drops the odd point: 7 points give 7 / 2 * 2 = 6.
    return p.kind == kPolylineHatch ? p.points.size() / 2 * 2 : p.points.size();
}

// The 16-bit file value of a millimetre value, rounded to the nearest unit; false outside
// 0..65535 (NaN included).
bool shortValue(float value, float origin, float scale, uint16_t& out)
{
    // With origin 10 and scale 100, a value of 1.234 becomes 1123.4 and is stored as 1123.
    const float v = std::round((value + origin) * scale);
    // Written as a negated range test because every comparison with NaN is false. out is left
    // untouched on failure.
    if (!(v >= 0.0f && v <= 65535.0f))
        return false;
    out = uint16_t(v);
    return true;
}

// The text after the keyword's first "/"; the whole line when it has none (it then reads as 0).
const char* valuesOf(const std::string& line)
{
    const size_t slash = line.find('/');
    // The result points into the line's own buffer and is valid only until the line is read anew.
    return line.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// The first count non-empty pieces read as integers; a piece without a leading number is 0
// with its parsed flag false.
void leadingIntegers(const char* text, int count, int64_t* values, bool* parsed)
{
    // Every output is set beforehand, so a text with too few pieces leaves zeros and false flags
    // behind instead of old values.
    for (int i = 0; i < count; ++i) {
        values[i] = 0;
        parsed[i] = false;
    }
    for (int i = 0; i < count && *text;) {
        // Runs of commas are skipped without using up a place: "5,,1,4" gives 5, 1, 4.
        if (*text == ',') {
            ++text;
            continue;
        }
        qint64 v = 0;
        std::string piece(text, std::strcspn(text, ","));
        parsed[i] = gf_parseInt64(piece.c_str(), v);
        values[i] = parsed[i] ? v : 0;
        text += piece.size();
        ++i;
    }
}

bool beginsWith(const std::string& line, const char* keyword)
{
    // A line shorter than the keyword compares unequal, so no length test is needed. This is a
    // prefix test, so "$$LAYER" would match "$$LAYERS" as well; the line loop starts behind the
    // header, where the layer count is listed.
    return line.compare(0, std::strlen(keyword), keyword) == 0;
}


} // namespace

PolyFile2D_CLI::PolyFile2D_CLI()
{
    parseKeepsData = true;
}

int PolyFile2D_CLI::formatType() const
{
    return kFormatCli;
}

void PolyFile2D_CLI::checkData()
{
    // Runs before the base class check, which therefore sees the layers as orientByKind() leaves
    // them.
    layers.orientByKind();
    PolyFile2D_Interface::checkData();
}

bool PolyFile2D_CLI::detectMode()
{
    if (!gf_readTextFile(fileData, filePath, kDetectBytes))
        return false;
    // Only the first kDetectBytes bytes are searched. Whatever lacks the text mark there is taken
    // as binary, so success here does not prove that the content is CLI.
    mode = fileData.find("$$ASCII") != std::string::npos ? 1 : 2;
    return true;
}

void PolyFile2D_CLI::setOptions(const std::string& options)
{
    // Fewer than three pieces mean 32-bit values, for which neither scale nor origin is used.
    // Three or more select 16-bit values: the first piece is the scale, and the origin is read
    // from piece 1 on.
    valueBytes = 4;
    scale = 1.0f;
    QByteArrayList pieces;
    gf_splitText(pieces, QByteArray::fromStdString(options), ',');
    if (pieces.size() < 3)
        return;
    valueBytes = 2;
    double value = 0.0;
    // A scale that is not a number becomes 0, which fitsSixteenBits() turns down before anything
    // is written.
    scale = gf_parseDouble(pieces[0], value) ? float(value) : 0.0f;
    float pair[2];
    int index = 1;
    gf_readFloatPair(pair, pieces, index);
    origin = {pair[0], pair[1]};
}

// Finds the end of the header and picks out layer count, top height and unit. False is returned
// only after refuse(), for a bad unit. A missing end mark returns true with dataStart at end,
// leaving the caller no records to read.
bool PolyFile2D_CLI::readHeader(float& unitFactor, size_t& dataStart, int64_t& listedLayers, size_t end)
{
    unitFactor = 1.0f;
    dataStart = end;
    listedLayers = 0;
    // NaN stands for "no top listed". It survives the multiplication by the unit, and
    // reachesListedTop() then has nothing to compare.
    m_listedTop = std::numeric_limits<float>::quiet_NaN();
    const size_t at = end >= kHeaderEndLength ? fileData.find(kHeaderEnd) : std::string::npos;
    // The search runs over all of fileData, so a mark that does not lie wholly before end is
    // turned down here.
    if (at == std::string::npos || at + kHeaderEndLength > end)
        return true;
    dataStart = at + kHeaderEndLength;
    // This is a view, not a copy: fileData must not change while text is in use.
    const QByteArray text = QByteArray::fromRawData(fileData.data(), int(dataStart));
    QByteArray field;
    const size_t count = fileData.find("$$LAYERS/");
    qint64 listed = 0;
    size_t position = count;
    // find() gives npos, the largest size_t, for a missing keyword, so the one comparison rules
    // out both a missing keyword and one behind the header. A negative count becomes 0, which
    // means that no count is listed.
    if (count < dataStart && gf_nextField(field, text, position, '/', '\n') && gf_parseInt64(field, listed))
        listedLayers = std::max<qint64>(listed, 0);
    // The top of the dimension, in file units until the unit is known.
    const size_t dimension = fileData.find("$$DIMENSION/");
    position = dimension;
    std::vector<float> box;
    // The box has the order appendHeader() writes, three lower and then three upper values, so
    // item 5 is the upper z. A box with another number of values is ignored.
    if (dimension < dataStart && gf_nextField(field, text, position, '/', '\n') &&
        gf_parseRealList(box, field.toStdString(), ',') && box.size() == 6 && std::isfinite(box[5]))
        m_listedTop = box[5];
    const size_t units = fileData.find("$$UNITS");
    // Without a unit the factor stays 1 and the listed top is already in its final unit.
    if (units == std::string::npos || units >= dataStart)
        return true;
    position = units;
    double value = 0.0;
    gf_nextField(field, text, position, '/', '\n');
    // Zero would put every layer at height 0, NaN every point nowhere.
    if (!gf_parseDouble(field, value) || !(value > 0.0) || !std::isfinite(float(value))) {
        refuse(QStringLiteral("$$UNITS/%1 is not a positive length").arg(QString::fromLatin1(field)));
        return false;
    }
    unitFactor = float(value);
    // Brings the top to the unit of the layer heights, which are scaled as they are read: 500 with
    // a unit of 0.01 becomes 5.
    m_listedTop *= unitFactor;
    return true;
}

// Judges by height whether layers are missing at the end, for files that list no layer count. It
// passes when no top is listed or when fewer than two layers leave no step to measure.
bool PolyFile2D_CLI::reachesListedTop()
{
    if (!std::isfinite(m_listedTop) || layers.layers.size() < 2)
        return true;
    const auto last = layers.layers.rbegin();
    const float top = last->second.z;
    const float step = std::fabs(top - std::next(last)->second.z);
    // Half a step of tolerance allows for a top that lies slightly above the last layer. With
    // layers ending at 9.8 and 9.9 the limit is 9.95, so a listed top of 9.92 passes and 10.0 is
    // refused.
    if (top + 0.5f * step >= m_listedTop)
        return true;
    refuse(QStringLiteral("The layers end at z %1, below the top %2 of the header's dimension: the file was cut off")
               .arg(double(top))
               .arg(double(m_listedTop)));
    return false;
}

// Goes through the lines after the header until $$GEOMETRYEND. Lines with other keywords are
// passed over, and a text that runs out before that mark is refused.
void PolyFile2D_CLI::parseText()
{
    const size_t end = textLength();
    float unitFactor = 1.0f;
    size_t start = end;
    int64_t listedLayers = 0;
    if (!readHeader(unitFactor, start, listedLayers, end))
        return;
    // A flag of 0 means that the caller wants contours only.
    const bool keepHatches = layers.flag != 0;

    XmlStream lines(&fileData);
    lines.cursor = start;
    lines.end = end;
    int counter = 0;
    SliceLayers2D::Layer* current = nullptr;
    std::string line;
    std::vector<float> values;
    Polyline<2, float> polyline;
    std::vector<Primitive<2, 2, float>> segments;
    int64_t head[3];
    bool parsed[3];
    bool ended = false;
    // A record whose values stop before its count is where a cut file ends.
    auto damaged = [&](const std::string& record) {
        // A record can hold thousands of values, so the message quotes only its first 80
        // characters.
        refuse(QStringLiteral("A record has fewer values than it counts (the file is cut or damaged): %1")
                   .arg(QString::fromStdString(record.substr(0, 80))));
    };
    while (!ended && lines.readUntil(line, '\n')) {
        if (beginsWith(line, "$$GEOMETRYEND")) {
            ended = true;
        } else if (beginsWith(line, "$$LAYER")) {
            double z = 0.0;
            // A height that cannot be read counts as 0; the layer is still opened so that its
            // records have a place.
            if (!gf_parseDouble(valuesOf(line), z))
                z = 0.0;
            current = addLayer(counter, float(z) * unitFactor);
            // Without a layer the read ends here; going on would only skip records up to the next
            // layer.
            if (!current)
                return;
        } else if (beginsWith(line, "$$POLYLINE")) {
            // A polyline before the first layer has nowhere to go and is skipped.
            if (!current)
                continue;
            const char* text = valuesOf(line);
            gf_parseRealList(values, text, ',');
            // The head is read a second time as integers because values holds floats, which are
            // exact for whole numbers only up to 16777216. A larger id or count would be rounded.
            leadingIntegers(text, 3, head, parsed);
            const int64_t n = head[2];
            // Three head values come before two values per point. For four points 3 + 8 = 11
            // values are needed; with 10 the division gives 3 and the record is damaged. The size
            // test comes first, as the unsigned subtraction would wrap below 3. Surplus values are
            // ignored.
            if (values.size() < 3 || int64_t((values.size() - 3) / 2) < n) {
                damaged(line);
                return;
            }
            // The signed comparison above lets negative counts through, and they are dropped here
            // before the resize, together with lines of a single point.
            if (n < 2)
                continue;
            // Keeps the low 16 bits: 40000 is held as -25536, and the writers' cast to uint16_t
            // turns it back into 40000.
            polyline.tag = int16_t(uint16_t(uint64_t(head[0]) & 0xFFFFu));
            polyline.kind = kindOfDir(head[1], parsed[1]);
            polyline.points.resize(size_t(n));
            for (size_t i = 0; i < size_t(n); ++i)
                polyline.points[i] = {values[3 + 2 * i], values[4 + 2 * i]};
            current->addPolyline(polyline, unitFactor);
            // Each record starts from an empty polyline, whatever addPolyline() did with this one.
            polyline = Polyline<2, float>();
        } else if (beginsWith(line, "$$HATCHES")) {
            // Lines can be skipped without looking at their values, unlike binary records, whose
            // length has to be worked out to find the next one.
            if (!current || !keepHatches)
                continue;
            const char* text = valuesOf(line);
            gf_parseRealList(values, text, ',');
            leadingIntegers(text, 2, head, parsed);
            const int64_t n = head[1];
            // Two head values and four per segment: two segments need 2 + 8 = 10 values.
            if (values.size() < 2 || int64_t((values.size() - 2) / 4) < n) {
                damaged(line);
                return;
            }
            if (n < 0)
                continue;
            segments.resize(size_t(n));
            for (size_t i = 0; i < size_t(n); ++i) {
                const float* v = &values[2 + 4 * i];
                segments[i] = {v[0], v[1], v[2], v[3]};
            }
            current->addHatches(segments, int(uint32_t(uint64_t(head[0]))), unitFactor);
        }
    }
    if (!ended)
        refuse(QStringLiteral("The file ends before $$GEOMETRYEND: it was cut off"));
}

// Walks through the records by their command words. Where the text reader can skip a line, this
// one must read each known record to its end, even if the result is dropped, or the next command
// would be looked for in the middle of the data.
void PolyFile2D_CLI::parseBinary()
{
    float unitFactor = 1.0f;
    size_t start = fileData.size();
    int64_t listedLayers = 0;
    if (!readHeader(unitFactor, start, listedLayers, fileData.size()))
        return;
    // Decides only whether hatches are stored; they are read in either case.
    const bool keepHatches = layers.flag != 0;
    // Binary records have no end mark: a record cut short or a count that cannot be is where
    // the file was cut or damaged, and nothing of it is kept.
    auto cut = [&](size_t at) {
        refuse(QStringLiteral("The record at byte %1 is cut short or malformed: the file is cut or damaged").arg(at));
    };

    // The records start at the byte right after the end mark, with no line end between.
    ByteReader in(fileData.data(), fileData.size(), start);
    int counter = 0;
    SliceLayers2D::Layer* current = nullptr;
    Polyline<2, float> polyline;
    std::vector<Primitive<2, 2, float>> segments;
    // Every count is checked against the bytes left before anything is reserved; a record
    // that does not fit ends the reading there.
    auto readPoints = [&](uint64_t n, bool wide) {
        // A point takes 8 bytes in the long form and 4 in the short. Dividing the bytes left,
        // rather than multiplying n, cannot overflow: 20 bytes left allow up to 5 short points.
        if (in.remaining() / (wide ? 8 : 4) < n)
            return false;
        polyline.points.resize(size_t(n));
        for (Point<2, float>& p : polyline.points) {
            if (wide) {
                in.read(p.x);
                in.read(p.y);
            } else {
                uint16_t x = 0, y = 0;
                in.read(x);
                in.read(y);
                p = {float(x), float(y)};
            }
            // Scaled here, which is why the points are later added with a factor of 1.
            p.x *= unitFactor;
            p.y *= unitFactor;
        }
        return true;
    };
    auto readSegments = [&](uint64_t n, bool wide) {
        // A segment has two end points, so it takes 16 bytes in the long form and 8 in the short.
        if (in.remaining() / (wide ? 16 : 8) < n)
            return false;
        segments.resize(size_t(n));
        for (Primitive<2, 2, float>& s : segments) {
            for (float* v : {&s.x0, &s.y0, &s.x1, &s.y1}) {
                if (wide) {
                    in.read(*v);
                } else {
                    uint16_t u = 0;
                    in.read(u);
                    *v = float(u);
                }
                *v *= unitFactor;
            }
        }
        return true;
    };

    uint16_t code = 0;
    // Holds where the current record starts, so that a failure in its middle is reported with the
    // position of its command word.
    size_t record = in.position();
    // The loop ends when no whole command word is left. A single byte left over is then treated as
    // a cut.
    while (in.read(code)) {
        switch (code) {
        case kLayerLong:
        case kLayerShort: {
            float z = 0.0f;
            uint16_t shortZ = 0;
            // The command decides which of the two heights is read; both forms end up in z before
            // scaling.
            if (code == kLayerLong ? !in.read(z) : !in.read(shortZ))
                return cut(record);
            if (code == kLayerShort)
                z = float(shortZ);
            current = addLayer(counter, z * unitFactor);
            // As in the text reader, a missing layer ends the read.
            if (!current)
                return;
            break;
        }
        case kPolylineShort:
        case kPolylineLong: {
            int64_t id = 0, dir = 0, n = 0;
            if (code == kPolylineShort) {
                uint16_t v[3];
                if (!(in.read(v[0]) && in.read(v[1]) && in.read(v[2])))
                    return cut(record);
                id = v[0], dir = v[1], n = v[2];
            } else {
                int32_t v[3];
                // Long fields are signed, so a negative count is possible and must be refused
                // before it is cast to unsigned. The 16-bit fields above cannot be negative.
                if (!(in.read(v[0]) && in.read(v[1]) && in.read(v[2])) || v[2] < 0)
                    return cut(record);
                id = v[0], dir = v[1], n = v[2];
            }
            // The points are read even before the first layer, to move past them.
            if (!readPoints(uint64_t(n), code == kPolylineLong))
                return cut(record);
            if (current) {
                polyline.tag = int16_t(uint16_t(uint64_t(id) & 0xFFFFu));
                polyline.kind = kindOfDir(dir, true);
                // The factor is 1 because readPoints() has applied the unit already; the text
                // reader passes its factor at this place instead.
                current->addPolyline(polyline, 1.0f);
            }
            polyline = Polyline<2, float>();
            break;
        }
        case kHatchesShort:
        case kHatchesLong: {
            int64_t id = 0, n = 0;
            if (code == kHatchesShort) {
                uint16_t v[2];
                if (!(in.read(v[0]) && in.read(v[1])))
                    return cut(record);
                id = v[0], n = v[1];
            } else {
                int32_t v[2];
                if (!(in.read(v[0]) && in.read(v[1])) || v[1] < 0)
                    return cut(record);
                id = v[0], n = v[1];
            }
            if (!readSegments(uint64_t(n), code == kHatchesLong))
                return cut(record);
            // Unwanted hatches are dropped only now that the reader stands behind them.
            if (current && keepHatches)
                current->addHatches(segments, int(uint32_t(uint64_t(id))), 1.0f);
            break;
        }
        default:
            // Not a command: its two bytes are passed over.
            break;
        }
        // Moved on only after a record was taken in completely.
        record = in.position();
    }
    // A cut between two records shows only against the count the header lists.
    if (in.remaining() > 0)
        return cut(record);
    // Only too few layers are a sign of a cut; more than listed are accepted. The height is
    // compared only when no count is listed.
    if (int64_t(layers.layers.size()) < listedLayers)
        refuse(QStringLiteral("The file holds %1 of the %2 layers its header lists: it was cut off")
                   .arg(qulonglong(layers.layers.size()))
                   .arg(listedLayers));
    else if (listedLayers == 0)
        reachesListedTop();
}

bool PolyFile2D_CLI::prepareSave()
{
    if (!PolyFile2D_Interface::prepareSave())
        return false;
    // The text form and 32-bit values store the coordinates as they are, so only the 16-bit form
    // needs the range check. It belongs here because formatBinary() does not look at the results
    // of shortValue().
    return isAscii() || valueBytes != 2 || fitsSixteenBits();
}

// Goes through everything the 16-bit form would write and reports the first value that does not
// fit, so that a save is turned down before any output is formed.
bool PolyFile2D_CLI::fitsSixteenBits() const
{
    // The comparison turns down zero, negative and NaN scales. The inverse is tested as well,
    // since the header stores it as the unit and a very small scale such as 1e-40 would make it
    // infinite.
    if (!(scale > 0.0f) || !std::isfinite(1.0f / scale)) {
        reportError(QStringLiteral("16-bit values need a positive scale, not %1").arg(double(scale)));
        return false;
    }
    uint16_t v = 0;
    for (const auto& entry : layers.layers) {
        const SliceLayers2D::Layer& layer = entry.second;
        // Heights are stored without an origin. With scale 100 the largest that fits is 655.35.
        if (!shortValue(layer.z, 0.0f, scale, v)) {
            reportError(QStringLiteral("Layer %1 at z %2 does not fit 16-bit values (scale %3)")
                            .arg(entry.first)
                            .arg(double(layer.z))
                            .arg(double(scale)));
            return false;
        }
        for (const Polyline<2, float>& p : layer.polylines) {
            if (!isWritten(p))
                continue;
            // The record counts segments for hatches and points otherwise, so a hatch may have
            // twice as many points before the 16-bit count field is too small.
            const size_t count = p.kind == kPolylineHatch ? p.points.size() / 2 : p.points.size();
            if (count > 0xFFFFu) {
                reportError(QStringLiteral("Layer %1 has a polyline of %2 records, more than 16-bit values count")
                                .arg(entry.first)
                                .arg(count));
                return false;
            }
            // Stops where the writer stops, so an odd last hatch point that is never written
            // cannot make the save fail.
            for (size_t i = 0; i < writtenPoints(p); ++i) {
                const Point<2, float>& q = p.points[i];
                uint16_t x = 0, y = 0;
                if (!shortValue(q.x, origin.x, scale, x) || !shortValue(q.y, origin.y, scale, y)) {
                    reportError(QStringLiteral("Point (%1, %2) of layer %3 falls outside 0..65535 with scale %4 "
                                               "and origin (%5, %6)")
                                    .arg(double(q.x))
                                    .arg(double(q.y))
                                    .arg(entry.first)
                                    .arg(double(scale))
                                    .arg(double(origin.x))
                                    .arg(double(origin.y)));
                    return false;
                }
            }
        }
    }
    return true;
}

// Puts down the header up to and including its end mark. unitFactor is the factor a reader
// multiplies stored values by.
void PolyFile2D_CLI::appendHeader(const char* form, float unitFactor, bool sixteenBits)
{
    Primitive<3, 2, float> dimension = box;
    // 16-bit values hold (value + origin) x scale in whole units: the box of what a reader
    // gets back from them, the origin included.
    if (sixteenBits) {
        uint16_t v = 0;
        const auto back = [&](float value, float origin) {
            // With origin 10 and scale 100, 1.234 is stored as 1123 and gives 11.23. An edge that
            // does not fit 16 bits is only shifted by the origin, without rounding.
            return shortValue(value, origin, scale, v) ? float(v) / scale : value + origin;
        };
        dimension = {back(box.x0, origin.x), back(box.y0, origin.y), back(box.z0, 0.0f),
                     back(box.x1, origin.x), back(box.y1, origin.y), back(box.z1, 0.0f)};
    }
    // The writer and the direct additions append to the same string, so their calls must stay in
    // the order of the output.
    TextListWriter writer(fileData, ',');
    fileData += "$$HEADERSTART\n$$";
    fileData += form;
    fileData += "\n$$UNITS/";
    writer.addReal(unitFactor);
    writer.endLine();
    fileData += "$$VERSION/200\n$$DATE/";
    fileData += QDate::currentDate().toString(QStringLiteral("ddMMyy")).toStdString();
    fileData += "\n$$DIMENSION/";
    for (float v : {dimension.x0, dimension.y0, dimension.z0, dimension.x1, dimension.y1, dimension.z1})
        writer.addReal(v);
    writer.endLine();
    fileData += "$$LAYERS/";
    gf_appendDecimal(writer, layers.layers.size());
    writer.endLine();
    // No line end follows, because binary records begin at the very next byte. formatText() adds
    // its own.
    fileData += kHeaderEnd;
}

void PolyFile2D_CLI::formatText()
{
    fileData.clear();
    // The text form holds the coordinates unscaled, so its unit is 1 and the origin plays no part.
    appendHeader("ASCII", 1.0f, false);
    fileData += "\n$$GEOMETRYSTART\n";
    TextListWriter writer(fileData, ',');
    for (const auto& entry : layers.layers) {
        const SliceLayers2D::Layer& layer = entry.second;
        fileData += "$$LAYER/";
        writer.addReal(layer.z);
        writer.endLine();
        for (const Polyline<2, float>& p : layer.polylines) {
            if (!isWritten(p))
                continue;
            // Taken once, so that the count in the record and the number of points after it agree.
            const size_t count = writtenPoints(p);
            if (p.kind == kPolylineHatch) {
                fileData += "$$HATCHES/";
                gf_appendDecimal(writer, uint16_t(p.tag));
                // Hatches are counted in segments: 7 points are cut to 6 and written as 3. Unlike
                // polylines they have no direction field.
                gf_appendDecimal(writer, count / 2);
            } else {
                fileData += "$$POLYLINE/";
                gf_appendDecimal(writer, uint16_t(p.tag));
                writer.addInt(int(dirOfKind(p.kind)));
                gf_appendDecimal(writer, count);
            }
            for (size_t i = 0; i < count; ++i) {
                writer.addReal(p.points[i].x);
                writer.addReal(p.points[i].y);
            }
            writer.endLine();
        }
    }
    // parseText() refuses a text without this mark, so it must be the last thing written.
    fileData += "$$GEOMETRYEND";
}

// Works in two passes: the first adds up the exact size, the second fills the buffer. Both must
// skip the same polylines and use the same point counts, or records and buffer no longer match.
void PolyFile2D_CLI::formatBinary()
{
    const bool narrow = valueBytes == 2;
    const size_t w = narrow ? 2 : 4;
    fileData.clear();
    // The inverse scale as unit lets a reader undo the scaling: with scale 100 the unit is 0.01,
    // and a stored 1123 becomes 11.23.
    appendHeader("BINARY", narrow ? 1.0f / scale : 1.0f, narrow);

    size_t bytes = 0;
    for (const auto& entry : layers.layers) {
        bytes += 2 + w;
        for (const Polyline<2, float>& p : entry.second.polylines) {
            // Command word, head fields, then two values per point. Four points in the short form
            // take 2 + 6 + 16 = 24 bytes as a polyline and 2 + 4 + 16 = 22 as a hatch, which lacks
            // the direction.
            if (isWritten(p))
                bytes += (p.kind == kPolylineHatch ? 2 + 2 * w : 2 + 3 * w) + 2 * w * writtenPoints(p);
        }
    }
    const size_t headerBytes = fileData.size();
    fileData.resize(headerBytes + bytes);
    // The writer gets a pointer into fileData, so the string must have its final size by now and
    // must not grow while records are written.
    ByteWriter out(&fileData[headerBytes], bytes);

    for (const auto& entry : layers.layers) {
        const SliceLayers2D::Layer& layer = entry.second;
        uint16_t shortZ = 0;
        if (narrow) {
            // The result is not tested, since fitsSixteenBits() has already gone through the same
            // values with the same scale and origin.
            shortValue(layer.z, 0.0f, scale, shortZ);
            out.write<uint16_t>(kLayerShort);
            out.write<uint16_t>(shortZ);
        } else {
            out.write<uint16_t>(kLayerLong);
            out.write<float>(layer.z);
        }
        for (const Polyline<2, float>& p : layer.polylines) {
            if (!isWritten(p))
                continue;
            const size_t count = writtenPoints(p);
            const bool hatch = p.kind == kPolylineHatch;
            const uint16_t tag = uint16_t(p.tag);
            if (narrow) {
                out.write<uint16_t>(hatch ? kHatchesShort : kPolylineShort);
                out.write<uint16_t>(tag);
                if (!hatch)
                    out.write<uint16_t>(uint16_t(dirOfKind(p.kind)));
                out.write<uint16_t>(uint16_t(hatch ? count / 2 : count));
                for (size_t i = 0; i < count; ++i) {
                    uint16_t x = 0, y = 0;
                    shortValue(p.points[i].x, origin.x, scale, x);
                    shortValue(p.points[i].y, origin.y, scale, y);
                    out.write<uint16_t>(x);
                    out.write<uint16_t>(y);
                }
            } else {
                out.write<uint16_t>(hatch ? kHatchesLong : kPolylineLong);
                // Widened from the unsigned tag, so a tag held as -25536 is written as 40000 and
                // not as a negative number.
                out.write<int32_t>(int32_t(tag));
                if (!hatch)
                    out.write<int32_t>(int32_t(dirOfKind(p.kind)));
                out.write<int32_t>(int32_t(hatch ? count / 2 : count));
                // The long form stores the points as they are, without the origin that the short
                // form adds.
                writePoints(out, p.points.data(), count);
            }
        }
    }
}

} // namespace bvk
