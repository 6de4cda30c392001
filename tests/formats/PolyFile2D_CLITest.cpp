/*
 * Tests reading and writing of CLI slice files in the text form and in the binary forms with
 * 32-bit and 16-bit records. Hand-built bytes go through load() or the dispatcher. Stacks built in
 * memory are saved through the dispatcher, then checked byte by byte, with a separate decoder, or
 * by reading them back. The tests of cut files and of the layer limit set fileData and call
 * parseText or parseBinary directly, with no file in between. The message log and the load cache
 * outlive a single load, so tests that count messages clear the log first and load() empties the
 * cache.
 */
#include "FormatFixtures.h"
#include "SliceFileDecoders.h"
#include "SliceFixtures.h"

#include "formats/FormatRegistry.h"
#include "formats/MeshFileData.h"
#include "formats/PolyFile2D_CLI.h"

#include <QDate>

#include <cmath>
#include <random>

using bvk::PolyFile2D_CLI;

namespace {

// Header lines of a hand-written file: the keywords the reader looks at.
QByteArray cliHead(const char* form, const char* units)
{
    // The header ends without a line feed because binary records start at the very next byte. The
    // text form adds its own line feed in cliText.
    QByteArray head = QByteArray("$$HEADERSTART\n$$") + form + "\n";
    // A null unit leaves the $$UNITS line out, which must read like a factor of 1. It is not the
    // same as an empty unit, which would still write the line.
    if (units)
        head += QByteArray("$$UNITS/") + units + "\n";
    return head + "$$LAYERS/1\n$$HEADEREND";
}

QByteArray cliText(const char* units, const QByteArray& geometry)
{
    return cliHead("ASCII", units) + "\n$$GEOMETRYSTART\n" + geometry + "$$GEOMETRYEND";
}

// Binary records, little-endian.
struct Records : LittleEndianFields<Records> {
    // Returning the derived type lets layer and polyline calls be chained with the plain field
    // writers, so a test can put a damaged record between good ones.
    Records& layer(float z) { return u16(127).f32(z); }
    // A count below zero means "work it out from the values": six floats give three points. A
    // record that really holds a negative count therefore has to be written field by field, as the
    // lying records further down are.
    Records& polyline(int id, int dir, std::initializer_list<float> xy, int count = -1)
    {
        // The command code takes two bytes, while id, direction and point count take four each.
        // With eight bytes per point the record length stays even, and the cut test that steps by
        // two bytes relies on that.
        u16(130).i32(id).i32(dir).i32(count < 0 ? int(xy.size() / 2) : count);
        for (float v : xy)
            f32(v);
        return *this;
    }
};

QByteArray cliBinary(const char* units, const Records& r)
{
    return cliHead("BINARY", units) + r.data;
}

struct PointCheck {
    float x, y;
};

// With the default tolerance of 0 the coordinates must match exactly. A wrong point count ends
// this helper before it indexes past the shorter list, but the calling test carries on.
void expectPoints(const FloatPolyline& p, std::initializer_list<PointCheck> points, float tolerance = 0.0f)
{
    ASSERT_EQ(p.points.size(), points.size());
    size_t i = 0;
    for (const PointCheck& q : points) {
        EXPECT_NEAR(p.points[i].x, q.x, tolerance) << "point " << i;
        EXPECT_NEAR(p.points[i].y, q.y, tolerance) << "point " << i;
        ++i;
    }
}

} // namespace

class CliFormat : public FormatTest
{
protected:
    // Loads through the class with the hatch flag given; the cache is emptied first so every
    // load parses.
    bool load(PolyFile2D_CLI& cli, const QByteArray& bytes, bool hatches = false)
    {
        clearCache();
        writeAll(path("in.cli"), bytes);
        // The flag has to be set before loadFile, because hatch records are kept or dropped while
        // the file is parsed.
        cli.layers.flag = hatches ? 1 : 0;
        return cli.loadFile(path("in.cli"));
    }

    // Saves a copy of the stack through the dispatcher.
    bool save(const bvk::SliceLayers2D& stack, const char* name, int mode, const std::string& options = "")
    {
        // Mode 1 writes text and mode 2 binary. With empty options mode 2 uses 32-bit records;
        // option text made by gf_cliOptionText switches it to 16-bit records with a scale and an
        // origin.
        MeshFileData record;
        record.layers = stack;
        record.options = options;
        return record.saveMeshFile(path(name), mode);
    }
};

TEST_F(CliFormat, TextSquareInMicrometresBecomesOneOuterLoop)
{
    // Goes through the dispatcher, which returns 2 for a freshly parsed slice stack. With a unit
    // of 0.001 the height 100 becomes 0.1 and x 2000 becomes 2. The record lists five points, the
    // last repeating the first; the loaded loop holds four, without the repeat.
    MeshFileData record;
    writeAll(path("square.cli"),
             cliText("0.001", "$$LAYER/100\n$$POLYLINE/1,1,5,1000,0,2000,0,2000,1000,1000,1000,1000,0\n"));
    ASSERT_EQ(record.loadMeshFile(path("square.cli")), 2);
    ASSERT_EQ(record.layers.layers.size(), 1u);
    const auto& layer = record.layers.layers.at(1);
    EXPECT_FLOAT_EQ(layer.z, 0.1f);
    ASSERT_EQ(layer.polylines.size(), 1u);
    const FloatPolyline& p = layer.polylines[0];
    EXPECT_EQ(p.kind, bvk::kPolylineOuter);
    EXPECT_EQ(p.tag, 1);
    EXPECT_FLOAT_EQ(p.area, 1.0f);
    expectPoints(p, {{1, 0}, {2, 0}, {2, 1}, {1, 1}});
    EXPECT_FLOAT_EQ(p.box.x0, 1.0f);
    EXPECT_FLOAT_EQ(p.box.y1, 1.0f);
    EXPECT_EQ(record.digest, fileDigest(readAll(path("square.cli")).replace("\r\n", "\n"), kFormatCli));
}

TEST_F(CliFormat, UnitFactors)
{
    struct Case {
        const char* units;
        bool binary;
        float z;     // expected height of the layer written at 100; 0: refused
        float scale; // expected multiplier of the points
    };
    // The factor 1.0000005 separates the two rules: the height is still multiplied, about six
    // float steps above 100 and so outside what EXPECT_FLOAT_EQ accepts, while the points must
    // stay exactly as read. 1e39 is a valid number but exceeds the float range, so it is refused
    // like inf.
    const Case cases[] = {
        {"1", false, 100.0f, 1.0f},
        {"1.0000005", false, 100.0f * 1.0000005f, 1.0f},
        {"2", false, 200.0f, 2.0f},
        {nullptr, false, 100.0f, 1.0f},
        {"1", true, 100.0f, 1.0f},
        {"2", true, 200.0f, 2.0f},
        {"0.001", true, 0.1f, 0.001f},
        // Every layer at 0, every point nowhere: refused with the reason.
        {"0", false, 0, 0},
        {"0", true, 0, 0},
        {"-1", false, 0, 0},
        {"nan", true, 0, 0},
        {"inf", false, 0, 0},
        {"1e39", true, 0, 0},
        {"mm", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.units ? c.units : "none") + (c.binary ? " binary" : " text"));
        // Both forms carry the same open polyline with id 3 and direction 2, so one set of
        // expected points serves them both.
        const QByteArray bytes =
            c.binary ? cliBinary(c.units, Records().layer(100).polyline(3, 2, {1.25f, 3.5f, 7, 9}))
                     : cliText(c.units, "$$LAYER/100\n$$POLYLINE/3,2,2,1.25,3.5,7,9\n");
        formatLog().clear();
        PolyFile2D_CLI cli;
        const bool loaded = load(cli, bytes);
        // Checked ahead of the refusal branch: the form must be recognised even when the unit is
        // then rejected.
        EXPECT_EQ(cli.mode, c.binary ? 2 : 1);
        // A height of 0 marks the refused cases. The case with null units expects 100, so the null
        // pointer never reaches the message text built here.
        if (c.z == 0.0f) {
            EXPECT_FALSE(loaded);
            EXPECT_TRUE(cli.layers.layers.empty());
            EXPECT_EQ(formatLog(), QStringList{QStringLiteral("CLI Error: $$UNITS/%1 is not a positive length").arg(c.units)});
            continue;
        }
        ASSERT_TRUE(loaded);
        const auto& layer = cli.layers.layers.at(1);
        EXPECT_FLOAT_EQ(layer.z, c.z);
        ASSERT_EQ(layer.polylines.size(), 1u);
        EXPECT_EQ(layer.polylines[0].kind, bvk::kPolylineUnset);
        // Exactly as read: no multiplication by a factor of about 1.
        expectPoints(layer.polylines[0], {{1.25f * c.scale, 3.5f * c.scale}, {7 * c.scale, 9 * c.scale}});
    }
}

TEST_F(CliFormat, MalformedRecords)
{
    // Tag 9 identifies this record. Finding it alone in the layer shows that the odd record before
    // or after it was dropped and that reading went on.
    const char* good = "$$POLYLINE/9,2,2,0,0,1,1\n";
    struct Case {
        const char* what;
        QByteArray geometry;
        bool refused; // else the record is passed over and the good one read
    };
    // Two outcomes are told apart. A record that has its values but makes no usable polyline is
    // skipped, and the rest is read. A record that promises more than its line holds, such as 3
    // points with 4 values instead of 6, refuses the whole file. The huge count is the largest
    // signed 64-bit number, so doubling it for x and y would overflow.
    const Case cases[] = {
        {"one point", QByteArray("$$LAYER/1\n$$POLYLINE/1,2,1,5,5\n") + good, false},
        {"negative count", QByteArray("$$LAYER/1\n$$POLYLINE/1,2,-2,0,0,1,1\n") + good, false},
        {"closed loop of two points", QByteArray("$$LAYER/1\n$$POLYLINE/1,1,2,0,0,1,1\n") + good, false},
        {"before the first layer", QByteArray("$$POLYLINE/1,2,2,0,0,1,1\n$$LAYER/1\n") + good, false},
        {"hatches without the flag", QByteArray("$$LAYER/1\n$$HATCHES/7,1,0,0,1,1\n") + good, false},
        {"unknown keyword", QByteArray("$$LAYER/1\n$$CIRCLE/1,2,2,0,0,1,1\n") + good, false},
        // What a cut line looks like: fewer values than the record counts.
        {"count above the values", QByteArray("$$LAYER/1\n$$POLYLINE/1,2,3,0,0,1,0\n") + good, true},
        {"huge count", QByteArray("$$LAYER/1\n$$POLYLINE/1,2,9223372036854775807,0,0,1,1\n") + good, true},
        {"two values", QByteArray("$$LAYER/1\n$$POLYLINE/1,2\n") + good, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        formatLog().clear();
        PolyFile2D_CLI cli;
        EXPECT_EQ(load(cli, cliText("1", c.geometry)), !c.refused);
        if (c.refused) {
            // Nothing is kept from a refused file, not even the good record that follows the short
            // one.
            EXPECT_TRUE(cli.layers.layers.empty());
            ASSERT_EQ(formatLog().size(), 1);
            EXPECT_TRUE(formatLog().front().startsWith("CLI Error: A record has fewer values than it counts"));
            continue;
        }
        // Skipping a record is silent; a message here would mean the reader took it for damage.
        EXPECT_TRUE(formatLog().isEmpty());
        ASSERT_EQ(cli.layers.layers.size(), 1u);
        const auto& polylines = cli.layers.layers.at(1).polylines;
        ASSERT_EQ(polylines.size(), 1u);
        EXPECT_EQ(polylines[0].tag, 9);
    }
}

// A text file cut anywhere: either the cut line misses values, or $$GEOMETRYEND is missing.
// Every cut is refused with a message; the first layers are never kept without a word.
TEST_F(CliFormat, CutTextFilesAreRefused)
{
    bvk::SliceLayers2D stack = randomSliceStack(9, 4);
    ASSERT_TRUE(save(stack, "full.cli", 1));
    // parseText is called directly below, so the test itself turns the written CR LF line ends
    // into single line feeds first.
    const QByteArray full = readAll(path("full.cli")).replace("\r\n", "\n");
    const int start = full.indexOf("$$GEOMETRYSTART");
    // Cuts begin at the geometry keyword, so the header is complete in each of them, and the full
    // length is excluded. Steps of 7 bytes land at varying places within lines and numbers.
    for (int size = start; size < full.size(); size += 7) {
        formatLog().clear();
        PolyFile2D_CLI cut;
        cut.fileData = full.left(size).toStdString();
        cut.parseText();
        ASSERT_TRUE(cut.layers.layers.empty()) << size;
        ASSERT_EQ(formatLog().size(), 1) << size;
    }
    // The uncut text must parse by the same route; otherwise the refusals above could come from
    // the setup and not from the cut.
    PolyFile2D_CLI whole;
    whole.fileData = full.toStdString();
    whole.parseText();
    EXPECT_EQ(whole.layers.layers.size(), 4u);
}

TEST_F(CliFormat, DirSelectsTheKind)
{
    // Direction 1 gives an outer loop and 0 an inner one. Text that is no number, like x, counts
    // as 0, and other numbers leave the kind unset.
    const std::pair<const char*, uint8_t> cases[] = {
        {"1", bvk::kPolylineOuter}, {"0", bvk::kPolylineInner}, {"x", bvk::kPolylineInner},
        {"2", bvk::kPolylineUnset}, {"7", bvk::kPolylineUnset}, {"-1", bvk::kPolylineUnset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        PolyFile2D_CLI cli;
        const QByteArray line = QByteArray("$$LAYER/1\n$$POLYLINE/5,") + c.first + ",3,0,0,4,0,0,4\n";
        ASSERT_TRUE(load(cli, cliText("1", line)));
        const FloatPolyline& p = cli.layers.layers.at(1).polylines.at(0);
        EXPECT_EQ(p.kind, c.second);
        // Loops are turned to their kind's orientation and carry their area's sign.
        const float area = c.second == bvk::kPolylineOuter ? 8.0f : c.second == bvk::kPolylineInner ? -8.0f : 0.0f;
        // The triangle (0,0), (4,0), (0,4) has area 4 * 4 / 2 = 8. As an inner loop the same
        // points must come back with -8, and an unset kind gets no area.
        EXPECT_FLOAT_EQ(p.area, area);
    }
    // The binary dir values map alike.
    for (int dir : {0, 1, 2, 65535}) {
        PolyFile2D_CLI cli;
        ASSERT_TRUE(load(cli, cliBinary("1", Records().layer(1).polyline(5, dir, {0, 0, 4, 0, 0, 4}))));
        const uint8_t want = dir == 1 ? bvk::kPolylineOuter : dir == 0 ? bvk::kPolylineInner : bvk::kPolylineUnset;
        EXPECT_EQ(cli.layers.layers.at(1).polylines.at(0).kind, want) << dir;
    }
}

TEST_F(CliFormat, HatchesNeedTheFlag)
{
    // The count in a hatch record counts lines, not points: 2 hatches take 2 * 4 = 8 values. Code
    // 132 has 32-bit fields and code 131 16-bit ones, and the 16-bit layer record 128 stores its
    // height as an integer too.
    Records wide;
    wide.layer(1).u16(132).i32(7).i32(2);
    for (float v : {0, 0, 1, 0, 0, 1, 1, 1})
        wide.f32(v);
    Records narrow;
    narrow.u16(128).u16(1).u16(131).u16(7).u16(2);
    for (int v : {0, 0, 1, 0, 0, 1, 1, 1})
        narrow.u16(v);
    const QByteArray files[] = {
        cliText("1", "$$LAYER/1\n$$HATCHES/7,2,0,0,1,0,0,1,1,1\n"),
        cliBinary("1", wide),
        cliBinary("1", narrow),
    };
    for (const QByteArray& bytes : files) {
        // The hatches of one record become a single polyline whose points go in pairs: points 0
        // and 1 are the first line, 2 and 3 the second.
        PolyFile2D_CLI with;
        ASSERT_TRUE(load(with, bytes, true));
        const auto& polylines = with.layers.layers.at(1).polylines;
        ASSERT_EQ(polylines.size(), 1u);
        EXPECT_EQ(polylines[0].kind, bvk::kPolylineHatch);
        EXPECT_EQ(polylines[0].tag, 7);
        expectPoints(polylines[0], {{0, 0}, {1, 0}, {0, 1}, {1, 1}});

        // The layer stays, empty.
        PolyFile2D_CLI without;
        EXPECT_TRUE(load(without, bytes, false));
        ASSERT_EQ(without.layers.layers.size(), 1u);
        EXPECT_TRUE(without.layers.layers.at(1).polylines.empty());
    }
    // A hatch record one value short is a damaged file.
    PolyFile2D_CLI shortRecord;
    // Two hatches need eight values and the line has seven. The flag is on here so that the record
    // is really read.
    EXPECT_FALSE(load(shortRecord, cliText("1", "$$LAYER/1\n$$HATCHES/7,2,0,0,1,0,0,1,1\n"), true));
    EXPECT_TRUE(shortRecord.layers.layers.empty());
}

TEST_F(CliFormat, SixteenBitFormWithScaleAndOrigin)
{
    // A scale of 100 gives a unit of 0.01. The height 0.05 is stored as 5, and x 1.234 becomes
    // 123.4, stored as 123, which reads back as 1.23. That lost digit is why the points below are
    // compared with a tolerance.
    bvk::SliceLayers2D stack;
    stack.layers[1].z = 0.05f;
    stack.layers[1].polylines.push_back(slicePolyline(bvk::kPolylineLine, 4, {{1.234f, 5.0f}, {2.0f, 3.0f}}));
    std::string options;
    gf_cliOptionText(options, 100.0f, 0.0f, 0.0f);
    ASSERT_TRUE(save(stack, "short.cli", 2, options));
    const QByteArray bytes = readAll(path("short.cli"));
    EXPECT_TRUE(bytes.contains("\n$$UNITS/0.01\n")) << bytes.left(200).toStdString();

    decoded::CliFile file;
    ASSERT_EQ(decoded::decodeCli(bytes, file), QString());
    const Records expected = Records().u16(128).u16(5).u16(129).u16(4).u16(2).u16(2).u16(123).u16(500).u16(200).u16(300);
    // The records must follow the header keyword directly and end the file, with no byte in
    // between or after.
    EXPECT_TRUE(bytes.endsWith("$$HEADEREND" + expected.data));

    MeshFileData record;
    ASSERT_EQ(record.loadMeshFile(path("short.cli")), 2);
    const FloatPolyline& p = record.layers.layers.at(1).polylines.at(0);
    EXPECT_FLOAT_EQ(record.layers.layers.at(1).z, 0.05f);
    expectPoints(p, {{1.23f, 5.0f}, {2.0f, 3.0f}}, 1e-5f);

    // The origin moves points into the range before scaling.
    gf_cliOptionText(options, 10.0f, 2.0f, 0.5f);
    stack.layers[1].polylines[0] = slicePolyline(bvk::kPolylineLine, 4, {{-1.5f, -0.25f}, {0, 0}});
    ASSERT_TRUE(save(stack, "origin.cli", 2, options));
    // The origin is added before scaling: (-1.5 + 2) * 10 = 5 and (-0.25 + 0.5) * 10 = 2.5, which
    // rounds to 3. The point (0, 0) becomes 20 and 5. The leading 2 is the point count.
    EXPECT_TRUE(readAll(path("origin.cli")).endsWith(Records().u16(2).u16(5).u16(3).u16(20).u16(5).data));
}

// Values round to the nearest unit (truncation moved every point down by half a unit on
// average, z by up to one), and DIMENSION is the box a reader gets back, origin included.
TEST_F(CliFormat, SixteenBitValuesRoundAndTheDimensionCoversTheOrigin)
{
    // At scale 1000 the height 0.0999 is 99.9 units and is stored as 100, so it decodes to 0.1.
    // For x, 0.0019 + 10 gives 10001.9, stored as 10002. The origin applies to x and y, not to the
    // height.
    bvk::SliceLayers2D stack;
    stack.layers[1].z = 0.0999f;
    stack.layers[1].polylines.push_back(
        slicePolyline(bvk::kPolylineLine, 1, {{0.0019f, 0.5015f}, {3.2481f, 1.0f}, {1.0f, 2.9996f}}));
    stack.layers[2].z = 0.1999f;
    // This point sets the lower x bound. -0.0004 + 10 is 9999.6 units and rounds to 10000, so the
    // box must start at 10.000. A box taken from the unrounded 9.9996 would miss the 1e-4
    // tolerance used below.
    stack.layers[2].polylines.push_back(slicePolyline(bvk::kPolylineLine, 1, {{0.0f, 0.0f}, {-0.0004f, 0.0f}}));
    std::string options;
    gf_cliOptionText(options, 1000.0f, 10.0f, 20.0f);
    ASSERT_TRUE(save(stack, "round.cli", 2, options));
    decoded::CliFile file;
    ASSERT_EQ(decoded::decodeCli(readAll(path("round.cli")), file), QString());
    ASSERT_EQ(file.layers.size(), 2u);
    EXPECT_NEAR(file.layers[0].z, 0.1, 1e-9);
    EXPECT_NEAR(file.layers[1].z, 0.2, 1e-9);
    const std::vector<std::pair<double, double>> first = {{10.002, 20.502}, {13.248, 21.0}, {11.0, 23.0}};
    ASSERT_EQ(file.layers[0].polylines.size(), 1u);
    ASSERT_EQ(file.layers[0].polylines[0].points.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_NEAR(file.layers[0].polylines[0].points[i].first, first[i].first, 1e-9) << i;
        EXPECT_NEAR(file.layers[0].polylines[0].points[i].second, first[i].second, 1e-9) << i;
    }
    // The box of every decoded point and height.
    double box[6] = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
    for (const decoded::Layer& layer : file.layers)
        for (const decoded::Polyline& p : layer.polylines)
            for (const auto& q : p.points) {
                const double v[3] = {q.first, q.second, layer.z};
                for (int k = 0; k < 3; ++k) {
                    box[k] = std::min(box[k], v[k]);
                    box[k + 3] = std::max(box[k + 3], v[k]);
                }
            }
    // Six values are required before indexing: the three minima first, then the three maxima, in
    // the same order as box.
    ASSERT_EQ(file.dimension.size(), 6u);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(file.dimension[size_t(k)], box[k], 1e-4) << k;
}

TEST_F(CliFormat, SixteenBitValuesOutsideTheRangeFailTheSave)
{
    struct Case {
        const char* what;
        float x, z, scale, originX;
    };
    // The limit applies to the scaled value: 700 * 100 = 70000 does not fit in 16 bits, and (1 -
    // 2) * 100 = -100 falls below 0. Heights are held to the same range as coordinates.
    const Case cases[] = {
        {"negative coordinate", -0.5f, 0.1f, 100, 0},
        {"coordinate above 65535", 700.0f, 0.1f, 100, 0},
        {"height above 65535", 1.0f, 700.0f, 100, 0},
        {"origin pushes below 0", 1.0f, 0.1f, 100, -2},
        {"zero scale", 1.0f, 0.1f, 0, 0},
        {"not a number", std::nanf(""), 0.1f, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        formatLog().clear();
        bvk::SliceLayers2D stack;
        stack.layers[1].z = c.z;
        stack.layers[1].polylines.push_back(slicePolyline(bvk::kPolylineLine, 1, {{c.x, 1.0f}, {1.0f, 1.0f}}));
        std::string options;
        gf_cliOptionText(options, c.scale, c.originX, 0.0f);
        EXPECT_FALSE(save(stack, "range.cli", 2, options));
        // A failed save must leave no file behind. The saves that succeed use another name, so
        // range.cli cannot exist because of them.
        EXPECT_FALSE(QFileInfo::exists(path("range.cli")));
        ASSERT_EQ(formatLog().size(), 1);
        EXPECT_TRUE(formatLog()[0].startsWith("CLI Error: ")) << formatLog()[0].toStdString();
        // The 32-bit and text forms take the same stack.
        EXPECT_TRUE(save(stack, "other.cli", 2, ""));
        // The 16-bit options are passed here as well, even a scale of 0: the text form must not be
        // refused on their account.
        EXPECT_TRUE(save(stack, "other.cli", 1, options));
    }
    // Just inside the range on both ends.
    bvk::SliceLayers2D stack;
    // 655.35 * 100 is exactly the top value 65535, and -0.004 * 100 = -0.4 rounds to 0. The range
    // is thus judged after rounding, and a slightly negative coordinate still passes.
    stack.layers[1].z = 655.35f;
    stack.layers[1].polylines.push_back(slicePolyline(bvk::kPolylineLine, 1, {{0.0f, 655.35f}, {-0.004f, 0}}));
    std::string options;
    gf_cliOptionText(options, 100.0f, 0.0f, 0.0f);
    EXPECT_TRUE(save(stack, "edge.cli", 2, options));
}

TEST_F(CliFormat, TextValuesKeepSixSignificantDigits)
{
    bvk::SliceLayers2D stack;
    stack.layers[1].z = 123.4567f;
    stack.layers[1].polylines.push_back(slicePolyline(bvk::kPolylineLine, 1, {{123.4567f, 0.5f}, {1e-5f, 2.0f}}));
    ASSERT_TRUE(save(stack, "g.cli", 1));
    const QByteArray bytes = readAll(path("g.cli"));
    // 123.4567 has seven digits and is written as 123.457. In the record below, 1e-5 takes the
    // exponent form 1e-05, so a reader of this text must accept exponents.
    EXPECT_TRUE(bytes.contains("$$LAYER/123.457\r\n"));
    EXPECT_TRUE(bytes.contains("$$POLYLINE/1,2,2,123.457,0.5,1e-05,2\r\n"));
    // Lines end in CR LF, but nothing follows the closing keyword.
    EXPECT_TRUE(bytes.endsWith("\r\n$$GEOMETRYEND"));
}

TEST_F(CliFormat, HeaderOfBothForms)
{
    bvk::SliceLayers2D stack;
    // The keys 3, 4 and 7 leave gaps on purpose. Layer 4 has no polyline, so two layers are
    // written, and the layer count in the header must say 2 and not 3.
    stack.layers[3].z = 0.5f;
    stack.layers[3].polylines.push_back(sliceSquare(-1, 2, 3, false));
    stack.layers[4].z = 0.55f; // no polyline: dropped
    stack.layers[7].z = 0.6f;
    stack.layers[7].polylines.push_back(sliceSquare(0, 0, 1, true));
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        const QByteArray before = QDate::currentDate().toString("ddMMyy").toLatin1();
        ASSERT_TRUE(save(stack, "h.cli", mode));
        const QByteArray after = QDate::currentDate().toString("ddMMyy").toLatin1();
        const QByteArray bytes = readAll(path("h.cli"));
        const QByteArray eol = mode == 1 ? "\r\n" : "\n";
        const QByteArray head = "$$HEADERSTART" + eol + (mode == 1 ? "$$ASCII" : "$$BINARY") + eol + "$$UNITS/1" +
                                eol + "$$VERSION/200" + eol + "$$DATE/";
        EXPECT_TRUE(bytes.startsWith(head)) << bytes.left(100).toStdString();
        decoded::CliFile file;
        ASSERT_EQ(decoded::decodeCli(bytes, file), QString());
        // The date is taken before and after the save, so the test also holds when midnight passes
        // in between.
        EXPECT_TRUE(file.date == before || file.date == after) << file.date.toStdString();
        // The first square spans x -1 to 2 and y 2 to 5, the second 0 to 1 both ways. Together
        // that gives -1, 0 up to 2, 5, with heights from 0.5 to 0.6.
        EXPECT_EQ(file.dimension, (std::vector<double>{-1, 0, 0.5, 2, 5, 0.6}));
        EXPECT_EQ(file.layerCount, 2);
        ASSERT_EQ(file.layers.size(), 2u);
        EXPECT_FLOAT_EQ(float(file.layers[1].z), 0.6f);
        // Loops carry their closing repeat in the file.
        const decoded::Polyline& hole = file.layers[1].polylines.at(0);
        EXPECT_EQ(hole.dir, 0);
        ASSERT_EQ(hole.points.size(), 5u);
        EXPECT_EQ(hole.points.front(), hole.points.back());
    }
}

TEST_F(CliFormat, AsciiBeyondTheFirst2048BytesIsNotSeen)
{
    const QByteArray geometry = "\n$$GEOMETRYSTART\n$$LAYER/1\n$$POLYLINE/1,1,3,0,0,1,0,0,1\n$$GEOMETRYEND";
    // The lines before the padding take 24 bytes. With 1900 bytes of padding $$ASCII starts at
    // byte 1925 and is found; with 2100 it starts at 2125, past the part searched, and the file is
    // taken for binary.
    for (int padding : {1900, 2100}) {
        SCOPED_TRACE(padding);
        const QByteArray bytes = "$$HEADERSTART\n$$COMMENT/" + QByteArray(padding, 'c') + "\n$$ASCII\n$$HEADEREND" + geometry;
        PolyFile2D_CLI cli;
        const bool loaded = load(cli, bytes);
        EXPECT_EQ(cli.mode, padding < 2048 ? 1 : 2);
        // Read as binary, the text holds no command.
        EXPECT_EQ(loaded, padding < 2048);
    }
}

TEST_F(CliFormat, LineFeedAfterHeaderEndMisalignsTheRecords)
{
    const Records records = Records().layer(1.0f).polyline(1, 1, {0, 0, 1, 0, 0, 1});
    PolyFile2D_CLI aligned;
    ASSERT_TRUE(load(aligned, cliBinary("1", records)));
    EXPECT_EQ(aligned.layers.layers.at(1).polylines.size(), 1u);

    PolyFile2D_CLI shifted;
    // The extra byte 0x0A joins the first byte of the layer code 127. Read in little-endian order
    // the two make 0x7F0A, which is no command, and the fields after it are shifted by one byte as
    // well.
    const QByteArray bytes = cliHead("BINARY", "1") + "\n" + records.data;
    EXPECT_FALSE(load(shifted, bytes));
    EXPECT_TRUE(shifted.layers.layers.empty());
}

// A binary file cut anywhere is refused with a message, except a cut between two records of
// its last listed layer, which no byte of the format can show: then all layers are there and
// each holds a prefix of its polylines. Lying counts refuse the file too.
TEST_F(CliFormat, CutAndLyingBinaryFilesAreRefused)
{
    // The flag is set so that the save writes hatch records too, and parse sets it again so that
    // they are read. The cuts then also fall inside hatches.
    bvk::SliceLayers2D stack = randomSliceStack(5, 4);
    stack.flag = 1;
    ASSERT_TRUE(save(stack, "full.cli", 2));
    const QByteArray full = readAll(path("full.cli"));
    ASSERT_TRUE(full.contains("$$LAYERS/4\n"));
    // The parse step alone: thousands of loads through files would only test the disk.
    auto parse = [](PolyFile2D_CLI& cli, const QByteArray& bytes) {
        cli.layers.flag = 1;
        cli.fileData = bytes.toStdString();
        // Asks the string to give up spare capacity, so that a read past the cut is more likely to
        // leave the allocated memory, where a memory checker can notice it.
        cli.fileData.shrink_to_fit();
        cli.parseBinary();
    };
    PolyFile2D_CLI whole;
    parse(whole, full);
    ASSERT_EQ(whole.layers.layers.size(), 4u);
    // 11 is the length of $$HEADEREND, so start is the first byte of the records. The first cut
    // therefore holds a header and no geometry at all, and must be refused as well.
    const int start = full.indexOf("$$HEADEREND") + 11;
    int unseen = 0;
    for (int size = start; size < full.size(); ++size) {
        formatLog().clear();
        PolyFile2D_CLI cut;
        parse(cut, full.left(size));
        if (cut.layers.layers.empty()) {
            ASSERT_EQ(formatLog().size(), 1) << size;
            continue;
        }
        // Cuts that are accepted are counted. Each must hold all four layers, and the limit below
        // keeps such cuts to the few record ends within the last layer.
        ++unseen;
        ASSERT_EQ(cut.layers.layers.size(), 4u) << size;
        expectPrefixOf(cut.layers, whole.layers, size);
    }
    EXPECT_LT(unseen, 10);
    // Each file starts with a valid layer and polyline, which must not survive the bad record
    // behind them. 0x7FFFFFFF points would overflow a 32-bit integer once doubled for x and y. A
    // negative count refuses the file here though the text reader skips it: a text reader can
    // resume at the next line, while binary records have no mark to resume at.
    const Records lying[] = {
        Records().layer(1).polyline(1, 2, {0, 0, 1, 1}).u16(130).i32(2).i32(2).i32(-1).layer(2),
        Records().layer(1).polyline(1, 2, {0, 0, 1, 1}).u16(132).i32(2).i32(-5).layer(2),
        Records().layer(1).polyline(1, 2, {0, 0, 1, 1}).u16(130).i32(2).i32(2).i32(0x7FFFFFFF).f32(0).f32(0),
        Records().layer(1).polyline(1, 2, {0, 0, 1, 1}).u16(129).u16(2).u16(2).u16(65535).u16(0),
        Records().layer(1).polyline(1, 2, {0, 0, 1, 1}).u16(131).u16(2).u16(65535).u16(0),
    };
    for (const Records& r : lying) {
        PolyFile2D_CLI cli;
        EXPECT_FALSE(load(cli, cliBinary("1", r), true));
        EXPECT_TRUE(cli.layers.layers.empty());
    }
    // Garbage after a valid header: whatever is read is well formed.
    std::mt19937 rng(42);
    // The fixed seed makes the same garbage on every run. One value in seven, from the first on,
    // is a code from 127 to 132, so the parser often enters a record and then meets random ids,
    // counts and coordinates. The result of the load is ignored, since either outcome is allowed.
    for (int round = 0; round < 30; ++round) {
        Records garbage;
        for (int i = 0; i < 400; ++i)
            garbage.u16(i % 7 == 0 ? 127 + int(rng() % 6) : int(rng() % 65536));
        PolyFile2D_CLI cli;
        load(cli, cliBinary("1", garbage), true);
        for (const auto& entry : cli.layers.layers) {
            for (const FloatPolyline& p : entry.second.polylines) {
                EXPECT_GE(p.points.size(), 2u);
                EXPECT_TRUE(p.kind == 0 || p.kind == 1 || p.kind == 6 || p.kind == 10) << int(p.kind);
            }
        }
    }
}

// Without its layer count a binary file cut between two records shows only against the top of
// its dimension: cut anywhere after its second layer and before its last it is refused, never
// read in part. (Layer 5
// is empty; layer 9, the last, is not, so the dimension reaches its height.)
TEST_F(CliFormat, ABinaryFileWithoutItsLayerCountCutBeforeItsLastLayerIsRefused)
{
    bvk::SliceLayers2D stack = randomSliceStack(7, 9);
    ASSERT_TRUE(save(stack, "nine.cli", 2));
    QByteArray full = readAll(path("nine.cli"));
    const int count = full.indexOf("$$LAYERS/");
    ASSERT_GE(count, 0);
    // Removes the line with its line feed, so the rest of the header stays as written and the
    // reader has no layer count to compare with.
    full.remove(count, full.indexOf('\n', count) + 1 - count);
    auto parse = [](PolyFile2D_CLI& cli, const QByteArray& bytes) {
        cli.fileData = bytes.toStdString();
        cli.parseBinary();
    };
    PolyFile2D_CLI whole;
    parse(whole, full);
    const size_t layerCount = whole.layers.layers.size();
    ASSERT_GE(layerCount, 8u);
    const int start = full.indexOf("$$HEADEREND") + 11;
    int belowTheTop = 0;
    // Fields are two or four bytes long, so records have even lengths. Steps of two from the first
    // record therefore reach every boundary between records, and those are the cuts that leave no
    // half record behind.
    for (int at = start; at < full.size(); at += 2) {
        formatLog().clear();
        PolyFile2D_CLI cut;
        parse(cut, full.left(at));
        if (!cut.layers.layers.empty()) {
            // One layer alone has no spacing to judge the gap to the top by.
            if (cut.layers.layers.size() != 1)
                ASSERT_EQ(cut.layers.layers.size(), layerCount) << "cut at byte " << at;
            continue;
        }
        // Nothing at all (a cut before the first layer) is no data, refused by the load.
        ASSERT_LE(formatLog().size(), 1) << at;
        // Counts the refusals that name the gap to the top, not those for a broken record. Without
        // this count the test could pass even if the height check never took effect.
        belowTheTop += formatLog().size() == 1 && formatLog().front().contains("below the top");
    }
    // A cut after each layer but the first and the last at least (one layer alone has no spacing
    // to judge by).
    EXPECT_GE(belowTheTop, int(layerCount) - 2);
}

// Four bytes make an empty 16-bit layer record: a file of more than the layer limit of them is
// refused before its layers fill the memory.
TEST_F(CliFormat, MoreLayersThanTheLimitAreRefused)
{
    const size_t limit = PolyFile2D_CLI::kMaxLayers;
    // The limit itself must still load; one layer more must leave nothing. This fixes the
    // comparison to the exact count.
    for (size_t count : {limit, limit + 1}) {
        SCOPED_TRACE(count);
        Records records;
        records.data.reserve(int(4 * count));
        // Heights are cut to 16 bits, so they start again at 0 after 65535 and many layers share a
        // height. They must still count as separate layers.
        for (size_t i = 0; i < count; ++i)
            records.u16(128).u16(int(i & 0xFFFF));
        formatLog().clear();
        PolyFile2D_CLI cli;
        // The $$LAYERS/1 line is taken out because it would contradict the records that follow.
        // The limit has to be found from the records alone.
        cli.fileData = (cliHead("BINARY", "1").replace("$$LAYERS/1\n", "") + records.data).toStdString();
        cli.parseBinary();
        EXPECT_EQ(cli.layers.layers.size(), count <= limit ? count : 0u);
        EXPECT_EQ(formatLog(), count <= limit ? QStringList() : QStringList{"CLI Error: More than 1048576 layers"});
    }
}

// Every file written decodes with the independent decoder into the stack's layers, and reads
// back into the same stack in either form.
TEST_F(CliFormat, WrittenFilesDecodeIndependentlyAndReadBack)
{
    struct Form {
        const char* what;
        int mode;
        std::string options;
        double resolution; // millimetres
    };
    std::string sixteen;
    gf_cliOptionText(sixteen, 1000.0f, 0.0f, 0.0f);
    // The resolution is the rounding error each form may add. With 1000 units per millimetre a
    // 16-bit value is off by at most half a unit, 5e-4. The 32-bit form stores the floats
    // themselves, so it adds none.
    const Form forms[] = {
        {"text", 1, "", 1e-6},
        {"32-bit", 2, "", 0.0},
        {"16-bit", 2, sixteen, 5e-4},
    };
    // Holds the stack read back from each form, by index into forms. A new seed overwrites the
    // entries, so text and binary of the same seed are compared.
    std::map<int, bvk::SliceLayers2D> readBack;
    for (unsigned seed : {1u, 2u, 3u}) {
        bvk::SliceLayers2D stack = randomSliceStack(seed, 12, 60.0f);
        stack.flag = 1;
        for (size_t f = 0; f < 3; ++f) {
            const Form& form = forms[f];
            SCOPED_TRACE(std::string(form.what) + " seed " + std::to_string(seed));
            ASSERT_TRUE(save(stack, "rt.cli", form.mode, form.options));
            const QByteArray bytes = readAll(path("rt.cli"));
            decoded::CliFile file;
            ASSERT_EQ(decoded::decodeCli(bytes, file), QString());
            EXPECT_EQ(file.form, form.mode == 1 ? "ASCII" : "BINARY");

            // l runs over the decoded layers, and k below over their polylines. Both move
            // separately from the stack, because empty layers and polylines that are too short are
            // not in the file. The checks after the loops make sure nothing extra was written.
            size_t l = 0;
            for (const auto& entry : stack.layers) {
                if (entry.second.polylines.empty())
                    continue;
                ASSERT_LT(l, file.layers.size());
                const decoded::Layer& got = file.layers[l++];
                EXPECT_NEAR(got.z, entry.second.z, form.resolution + 1e-6);
                size_t k = 0;
                for (const FloatPolyline& p : entry.second.polylines) {
                    if (tooShort(p))
                        continue;
                    ASSERT_LT(k, got.polylines.size());
                    const decoded::Polyline& q = got.polylines[k++];
                    // In all three forms the tag is written as its low 16 bits, without a sign: a
                    // tag of -1 would appear as 65535.
                    EXPECT_EQ(q.id, long(uint16_t(p.tag)));
                    EXPECT_EQ(q.hatch, p.kind == bvk::kPolylineHatch);
                    if (!q.hatch) {
                        EXPECT_EQ(q.dir, p.kind == 6 ? 1 : p.kind == 10 ? 0 : 2);
                    }
                    // Loops gain their closing repeat; a hatch's odd last point has no partner.
                    size_t want = p.points.size();
                    if (writtenAsLoop(p))
                        ++want;
                    // A hatch with five points is written as two lines, so four points are
                    // expected.
                    if (q.hatch)
                        want -= want % 2;
                    ASSERT_EQ(q.points.size(), want);
                    for (size_t i = 0; i < want; ++i) {
                        // The remainder maps the closing repeat back to the start: for a loop of 4
                        // points, index 4 is compared with point 0.
                        const bvk::Point<2, float>& s = p.points[i % p.points.size()];
                        EXPECT_NEAR(q.points[i].first, s.x, form.resolution + 1e-5);
                        EXPECT_NEAR(q.points[i].second, s.y, form.resolution + 1e-5);
                    }
                }
                EXPECT_EQ(k, got.polylines.size());
            }
            EXPECT_EQ(l, file.layers.size());

            PolyFile2D_CLI cli;
            ASSERT_TRUE(load(cli, bytes, true));
            for (const auto& entry : cli.layers.layers) {
                for (const FloatPolyline& p : entry.second.polylines) {
                    if (p.kind == bvk::kPolylineOuter) {
                        // Outer loops must come back with positive area and inner ones with
                        // negative, as the reader turns each loop to suit its kind.
                        EXPECT_GT(p.area, 0.0f);
                    } else if (p.kind == bvk::kPolylineInner) {
                        EXPECT_LT(p.area, 0.0f);
                    }
                    EXPECT_TRUE(p.kind == 0 || p.kind == 1 || p.kind == 6 || p.kind == 10);
                }
            }
            // Moves the layers out without copying; the old entry goes into cli, which is
            // destroyed at the end of this pass.
            readBack[int(f)].swap(cli.layers);
        }
        // Values of whole micrometres print exactly: text and 32-bit binary read the same.
        const auto& text = readBack[0].layers;
        // The 16-bit result is left out of this comparison, as its rounded values may differ. The
        // comparisons below use exact equality, with no tolerance.
        const auto& binary = readBack[1].layers;
        ASSERT_EQ(text.size(), binary.size());
        for (const auto& entry : text) {
            const auto& other = binary.at(entry.first);
            EXPECT_EQ(entry.second.z, other.z);
            ASSERT_EQ(entry.second.polylines.size(), other.polylines.size());
            for (size_t i = 0; i < other.polylines.size(); ++i) {
                const FloatPolyline& a = entry.second.polylines[i];
                const FloatPolyline& b = other.polylines[i];
                EXPECT_EQ(a.kind, b.kind);
                EXPECT_EQ(a.tag, b.tag);
                EXPECT_EQ(a.area, b.area);
                ASSERT_EQ(a.points.size(), b.points.size());
                for (size_t j = 0; j < a.points.size(); ++j) {
                    EXPECT_EQ(a.points[j].x, b.points[j].x);
                    EXPECT_EQ(a.points[j].y, b.points[j].y);
                }
            }
        }
    }
}

TEST_F(CliFormat, DispatcherLeavesHatchesOutAndCachesTheStack)
{
    // The stack is saved with its hatches, so the file really contains what the dispatcher is
    // expected to leave out.
    bvk::SliceLayers2D stack = randomSliceStack(9, 4);
    stack.flag = 1;
    ASSERT_TRUE(save(stack, "d.cli", 2));
    MeshFileData first;
    ASSERT_EQ(first.loadMeshFile(path("d.cli")), 2);
    EXPECT_EQ(first.layers.flag, 0);
    EXPECT_FLOAT_EQ(first.layers.thickness, 0.05f);
    size_t polylines = 0;
    for (const auto& entry : first.layers.layers) {
        for (const FloatPolyline& p : entry.second.polylines) {
            EXPECT_NE(p.kind, bvk::kPolylineHatch);
            ++polylines;
        }
    }
    // Without a polyline the check inside the loop would never run, and the test would pass on an
    // empty stack.
    EXPECT_GT(polylines, 0u);
    MeshFileData again;
    // The cache is not cleared between the two loads, unlike in load(), so the second one returns
    // 1 for a cached stack instead of 2. It must still deliver the digest and the layers.
    EXPECT_EQ(again.loadMeshFile(path("d.cli")), 1);
    EXPECT_EQ(again.digest, first.digest);
    EXPECT_EQ(again.layers.layers.size(), first.layers.layers.size());
}
