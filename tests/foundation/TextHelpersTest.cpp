/*
 * Checks helpers for text, numbers, random draws and byte buffers against fixed expectations. Many
 * tests loop over a local table of cases and stream the failing input into the message. Outputs
 * are often preset to a marker such as "stale", "kept" or -7, which shows whether a call overwrote
 * them or left them alone. The random tests swap the source of one thread and then draw from
 * several, and the byte tests write and read the same field layout.
 */
#include "foundation/TextHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

TEST(TextHelpers, Bracketed)
{
    EXPECT_EQ(gf_bracketed(QString()), QString(" [  ] "));
    EXPECT_EQ(gf_bracketed("a.stl"), QString(" [ a.stl ] "));
}

TEST(TextHelpers, SmallTexts)
{
    EXPECT_EQ(gf_appendText("层", QByteArray("高度")), QString("层高度"));
    const char mixed[] = "AbC\xC3\x89z";
    // Length 5 covers A, b, C and the two bytes of É, so the final z must not appear in the
    // result.
    EXPECT_EQ(gf_toLowerBytes(mixed, 5), QByteArray("abc\xC3\x89", 5)); // bytes above 127 untouched
    EXPECT_EQ(gf_floatText(0.5f), QByteArray("0.5"));
    EXPECT_EQ(gf_floatText(1234567.f), QByteArray("1.23457e+06"));
    EXPECT_EQ(gf_floatText(-2.f), QByteArray("-2"));
    int x = 0;
    const QByteArray hex = gf_addressHex(&x);
    EXPECT_FALSE(hex.startsWith("0x"));
    // The address differs between runs, so the digits are parsed back instead of being compared
    // with a fixed text.
    EXPECT_EQ(hex.toULongLong(nullptr, 16), quint64(reinterpret_cast<quintptr>(&x)));
    EXPECT_EQ(hex, hex.toLower());
}

TEST(TextHelpers, EncodeDecodeUnits)
{
    struct Case { QString text; char sep; QByteArray form; };
    const Case cases[] = {
        {"AB", ',', "65,66"},
        {"", ',', ""},
        {QString(QChar(0xFFFF)), ',', "65535"},
        {"中a", ';', "20013;97"},
    };
    // Each pair must hold in both directions. "中" is U+4E2D, which is 20013 in decimal.
    for (const Case& c : cases) {
        EXPECT_EQ(gf_encodeUnits(c.text, c.sep), c.form) << c.form.constData();
        EXPECT_EQ(gf_decodeUnits(c.form, c.sep), c.text) << c.form.constData();
    }

    struct Decode { QByteArray form; QString text; };
    // These forms are only decoded. Empty fields are skipped, a field that is no number becomes
    // unit 0, and 65601 - 65536 = 65 gives "A".
    const Decode decodes[] = {
        {"65,,66,", "AB"},
        {"x,66", QString(QChar(0)) + "B"},
        {",,,", ""},
        {"65601", "A"}, // kept in the low 16 bits
        {"-1", QString(QChar(0xFFFF))},
    };
    for (const Decode& d : decodes)
        EXPECT_EQ(gf_decodeUnits(d.form, ','), d.text) << d.form.constData();
}

TEST(TextHelpers, SplitText)
{
    struct Case { QByteArray text; char sep; QByteArrayList pieces; };
    const Case cases[] = {
        {";a;;b;", ';', {"a", "b"}},
        {"", ';', {}},
        {";;;", ';', {}},
        {"abc", ';', {"abc"}},
        {"a b", ' ', {"a", "b"}},
    };
    for (const Case& c : cases) {
        // The old entry must vanish even when no piece is found, as with ";;;", where the call
        // also returns false.
        QByteArrayList out{"stale"};
        EXPECT_EQ(gf_splitText(out, c.text, c.sep), !c.pieces.isEmpty()) << c.text.constData();
        EXPECT_EQ(out, c.pieces) << c.text.constData();
    }
}

TEST(TextHelpers, NextField)
{
    struct Case { QByteArray text; size_t pos; char skip; char end; QByteArray field; size_t after; };
    // The three POLYLINE rows form one walk. The first call skips to the slash at 10, takes "1"
    // and stops on the comma at 12; the next starts there with the comma as skip character, takes
    // "2" and stops at 14; the last runs to the text's end at 16.
    const Case cases[] = {
        {"$$LAYER/0.05", 0, '/', ',', "0.05", 12},
        {"$$POLYLINE/1,2,4", 0, '/', ',', "1", 12},
        {"$$POLYLINE/1,2,4", 12, ',', ',', "2", 14},
        {"$$POLYLINE/1,2,4", 14, ',', ',', "4", 16},
        {"a,,,b,", 0, ',', ',', "b", 6}, // end char is the last character
        {"abc", 0, '/', ',', "", 3},     // no skip character
        {"a/b", 9, '/', ',', "", 3},     // position past the end
        {"a//", 0, '/', ',', "", 3},
    };
    for (const Case& c : cases) {
        QByteArray out = "stale";
        size_t pos = c.pos;
        EXPECT_EQ(gf_nextField(out, c.text, pos, c.skip, c.end), !c.field.isEmpty()) << c.text.constData();
        EXPECT_EQ(out, c.field) << c.text.constData();
        EXPECT_EQ(pos, c.after) << c.text.constData();
    }
}

TEST(TextHelpers, ParseNumbers)
{
    struct Case { QByteArray text; bool ok; qint64 value; };
    // Parsing stops at the first character that does not fit, and at least one digit is required.
    // A number beyond the range is held at the largest qint64 and still counts as parsed.
    const Case cases[] = {
        {"12abc", true, 12},
        {"  -12x", true, -12},
        {"+7", true, 7},
        {"", false, 0},
        {"-", false, 0},
        {"abc", false, 0},
        {"99999999999999999999", true, std::numeric_limits<qint64>::max()},
    };
    for (const Case& c : cases) {
        qint64 v = 0;
        EXPECT_EQ(gf_parseInt64(c.text, v), c.ok) << c.text.constData();
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text.constData();
        }
    }
    double d = 0;
    EXPECT_TRUE(gf_parseDouble("2.5e1xyz", d));
    EXPECT_DOUBLE_EQ(d, 25.0);
    EXPECT_FALSE(gf_parseDouble(".", d));
}

TEST(TextHelpers, PlyTypes)
{
    struct Case { const char* name; int code; };
    // Names match in either case. Unknown ones fall back to 4, the code of int, though "ulong"
    // gives 5, the code of uint.
    const Case cases[] = {
        {"char", 0}, {"uchar", 1}, {"short", 2}, {"ushort", 3}, {"int", 4}, {"uint", 5},
        {"float", 6}, {"double", 9}, {"int8", 0}, {"uint8", 1}, {"int16", 2}, {"uint16", 3},
        {"int32", 4}, {"uint32", 5}, {"int64", 7}, {"uint64", 8}, {"float32", 6}, {"float64", 9},
        {"UCHAR", 1}, {"x", 4}, {"ulong", 5}, {"", 4}, {"zz", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gf_plyTypeCode(c.name), c.code) << c.name;

    // Indexed by type code: 6 is float with 4 bytes, while 7 to 9 are the 8-byte types. Codes
    // outside 0 to 9 count as 4 bytes.
    const int sizes[] = {1, 1, 2, 2, 4, 4, 4, 8, 8, 8};
    for (int code = 0; code < 10; ++code)
        EXPECT_EQ(gf_plyTypeSize(code), sizes[code]) << code;
    EXPECT_EQ(gf_plyTypeSize(-1), 4);
    EXPECT_EQ(gf_plyTypeSize(42), 4);
}

TEST(TextHelpers, WrapAngle)
{
    struct Case { double angle, period, result; };
    // Angles within a small margin of either end of the period snap to 0, as 359.9995 and 0.0005
    // do. -720.5 gains three turns, 1080 - 720.5 = 359.5. A zero period or NaN yields 0.
    const Case cases[] = {
        {370, 360, 10}, {-30, 360, 330}, {359.9995, 360, 0}, {0.0005, 360, 0},
        {720, 360, 0}, {-720.5, 360, 359.5}, {1e12, 360, std::fmod(1e12, 360.0)},
        {10, 0, 0}, {std::nan(""), 360, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(gf_wrapAngle(c.angle, c.period), c.result, 1e-9) << c.angle << " " << c.period;
}

TEST(TextHelpers, RatioScaleCorner)
{
    struct Ratio { double a, b, r; };
    // A divisor near zero gives 0 and not the upper limit: 1 / 0.0005 is 2000, which clamping
    // alone would turn into 1.
    const Ratio ratios[] = {{1, 0.0005, 0}, {3, 2, 1}, {-1, 2, 0}, {1, 4, 0.25}, {1, -0.0009, 0}};
    for (const Ratio& c : ratios)
        EXPECT_DOUBLE_EQ(gf_clampedRatio(c.a, c.b), c.r) << c.a << "/" << c.b;

    struct Scale { double sq, target, scale; int result; };
    // The first value is a squared length. For 16 the length is 4, so reaching 2 takes a scale of
    // 0.5 and the result is 2; for 4 the scale is already 1 and the result is 1. Zero, negative or
    // tiny squares give scale 1 and result 0.
    const Scale scales[] = {
        {4, 2, 1, 1}, {0, 5, 1, 0}, {16, 2, 0.5, 2}, {-1, 2, 1, 0}, {1e-14, 2, 1, 0},
    };
    for (const Scale& c : scales) {
        double s = -7;
        EXPECT_EQ(gf_normalizeScale(s, c.sq, c.target), c.result) << c.sq;
        EXPECT_DOUBLE_EQ(s, c.scale) << c.sq;
    }

    EXPECT_EQ(gf_nextCorner(0), 1);
    EXPECT_EQ(gf_nextCorner(1), 2);
    EXPECT_EQ(gf_nextCorner(2), 0);
    // A plain (-5 + 1) % 3 would be -1 in C++, so negative corners need their own handling.
    EXPECT_EQ(gf_nextCorner(-5), 0);
}

namespace {
// The context points at the value to return, so that float must outlive the scope which installed
// it.
float fixedDraw(void* context) { return *static_cast<float*>(context); }
} // namespace

TEST(TextHelpers, RandomUnitSourceBelongsToItsThread)
{
    float a = 0.25f, b = 0.75f;
    {
        RandomUnitScope outer(RandomUnitSource{fixedDraw, &a});
        EXPECT_EQ(gf_randomUnit(), 0.25f);
        {
            RandomUnitScope inner(RandomUnitSource{fixedDraw, &b});
            EXPECT_EQ(gf_randomUnit(), 0.75f);
            // Another thread keeps its own generator.
            float other = -1.f;
            // The value 0.75 also lies in the expected range, so the thread reports -1 unless its
            // draws vary. Joining at once makes it safe to read the result here.
            std::thread([&other] {
                bool varied = false;
                const float first = gf_randomUnit();
                for (int i = 0; i < 100; ++i)
                    varied = varied || gf_randomUnit() != first;
                other = varied ? first : -1.f;
            }).join();
            EXPECT_GE(other, 0.f);
            EXPECT_LT(other, 1.f);
        }
        EXPECT_EQ(gf_randomUnit(), 0.25f);
    }
    // The setter returns the source it replaces. A null draw shows that both scopes have put back
    // what they found, and the draws below must vary again.
    const RandomUnitSource none = gf_setRandomUnitSource(RandomUnitSource());
    EXPECT_EQ(none.draw, nullptr);
    bool varied = false;
    const float first = gf_randomUnit();
    for (int i = 0; i < 100; ++i)
        varied = varied || gf_randomUnit() != first;
    EXPECT_TRUE(varied);
}

TEST(TextHelpers, RandomUnitFromManyThreads)
{
    // All four inner vectors exist before a thread starts, so the captured references stay valid
    // and no two threads share one.
    std::vector<std::vector<float>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& values : drawn)
        threads.emplace_back([&values] {
            for (int i = 0; i < 2000; ++i)
                values.push_back(gf_randomUnit());
        });
    for (auto& t : threads)
        t.join();
    float lo = 1, hi = 0;
    for (const auto& values : drawn)
        for (float v : values) {
            ASSERT_GE(v, 0.0f);
            ASSERT_LT(v, 1.0f);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    // With 8000 even draws, missing either outer twentieth is practically impossible.
    EXPECT_LT(lo, 0.05f);
    EXPECT_GT(hi, 0.95f);
    gf_msleep(0);
    gf_msleep(-3);
}

TEST(ByteString, WriteStringBytes)
{
    // The filler differs from every expected byte, so a byte left unwritten shows up.
    QByteArray buf(ByteWriter::stringBytes("ab"), '\xEE');
    ByteWriter w(buf);
    EXPECT_TRUE(w.writeString("ab"));
    // A 4-byte count of 2 comes first, then two bytes per UTF-16 unit. The explicit length keeps
    // the zero bytes in the comparison.
    EXPECT_EQ(buf, QByteArray("\x02\x00\x00\x00\x61\x00\x62\x00", 8));
    EXPECT_EQ(w.position(), 8u);
    EXPECT_TRUE(w.ok());
}

TEST(ByteString, RoundTripFields)
{
    const QString name = QStringLiteral("支撑 part");
    // The sizes follow the order of the writes below, so the buffer must be exactly full after the
    // last one.
    QByteArray buf(1 + 2 + 4 + 8 + 4 + 8 + int(ByteWriter::stringBytes(name)) + int(ByteWriter::stringBytes("")), '\0');
    ByteWriter w(buf);
    EXPECT_TRUE(w.write(qint8(-2)));
    EXPECT_TRUE(w.write(quint16(0xBEEF)));
    EXPECT_TRUE(w.write(qint32(-123456)));
    EXPECT_TRUE(w.write(quint64(0x0102030405060708ull)));
    EXPECT_TRUE(w.write(1.5f));
    EXPECT_TRUE(w.write(-0.25));
    EXPECT_TRUE(w.writeString(name));
    EXPECT_TRUE(w.writeString(QString()));
    EXPECT_EQ(w.remaining(), 0u);
    // Offset 3 follows the 1-byte and 2-byte fields. -123456 is 0xFFFE1DC0, stored lowest byte
    // first.
    EXPECT_EQ(buf.mid(3, 4), QByteArray("\xC0\x1D\xFE\xFF", 4)); // little-endian

    ByteReader r(buf);
    qint8 a; quint16 b; qint32 c; quint64 d; float e; double f; QString s1, s2;
    EXPECT_TRUE(r.read(a) && r.read(b) && r.read(c) && r.read(d) && r.read(e) && r.read(f));
    EXPECT_TRUE(r.readString(s1));
    EXPECT_TRUE(r.readString(s2));
    EXPECT_EQ(a, -2);
    EXPECT_EQ(b, 0xBEEF);
    EXPECT_EQ(c, -123456);
    EXPECT_EQ(d, 0x0102030405060708ull);
    EXPECT_EQ(e, 1.5f);
    EXPECT_EQ(f, -0.25);
    EXPECT_EQ(s1, name);
    EXPECT_TRUE(s2.isEmpty());
    EXPECT_TRUE(r.atEnd());
    EXPECT_TRUE(r.ok());
}

// Each input is copied into a heap block of exactly its size, so any read
// past the end is caught by the address sanitizer.
TEST(ByteString, TruncatedAndGarbageReadsFail)
{
    struct Case { QByteArray bytes; const char* what; };
    const Case cases[] = {
        {QByteArray(), "empty"},
        {QByteArray("\x02\x00", 2), "count cut short"},
        {QByteArray("\x02\x00\x00\x00\x61\x00\x62", 7), "units cut short"},
        {QByteArray("\x02\x00\x00\x00", 4), "count without units"},
        {QByteArray("\xFF\xFF\xFF\xFF\x61\x00", 6), "huge count"},
        {QByteArray("\x00\x00\x00\x80\x61\x00", 6), "count above int range"},
    };
    for (const Case& c : cases) {
        // An empty case still allocates one byte, but the reader is told the size is 0.
        std::unique_ptr<char[]> block(new char[size_t(c.bytes.size()) + (c.bytes.isEmpty() ? 1 : 0)]);
        std::memcpy(block.get(), c.bytes.constData(), size_t(c.bytes.size()));
        ByteReader r(block.get(), size_t(c.bytes.size()));
        QString out = "kept";
        EXPECT_FALSE(r.readString(out)) << c.what;
        EXPECT_EQ(out, QString("kept")) << c.what;
        // A failed string read must go back to its start, even when the 4-byte count itself was
        // readable.
        EXPECT_EQ(r.position(), 0u) << c.what;
        EXPECT_FALSE(r.ok()) << c.what;
    }

    const char three[3] = {1, 2, 3};
    std::unique_ptr<char[]> block(new char[3]);
    std::memcpy(block.get(), three, 3);
    ByteReader r(block.get(), 3);
    quint32 u = 7;
    EXPECT_FALSE(r.read(u));
    EXPECT_EQ(u, 7u);
    EXPECT_EQ(r.position(), 0u);
    char two[2];
    // A failed read consumes nothing, so smaller reads still succeed afterwards. The failure is
    // remembered all the same: ok() stays false to the end.
    EXPECT_TRUE(r.readBytes(two, 2));
    EXPECT_FALSE(r.read(u));
    EXPECT_FALSE(r.skip(2));
    EXPECT_TRUE(r.skip(1));
    EXPECT_TRUE(r.atEnd());
    EXPECT_FALSE(r.ok());
    // A start position past the end is pulled back to the size, here from 10 to 3.
    ByteReader beyond(block.get(), 3, 10);
    EXPECT_EQ(beyond.position(), 3u);
}

TEST(ByteString, WriterNeverOverflows)
{
    std::unique_ptr<char[]> block(new char[5]);
    std::memset(block.get(), 0x55, 5);
    ByteWriter w(block.get(), 5);
    EXPECT_FALSE(w.writeString("ab")); // needs 8 bytes
    EXPECT_EQ(w.position(), 0u);
    // The count alone would fit into 5 bytes, so this shows that the whole string is measured
    // before anything is written.
    EXPECT_EQ(block[0], 0x55);
    EXPECT_TRUE(w.write(quint32(1)));
    EXPECT_FALSE(w.write(quint16(2)));
    EXPECT_FALSE(w.writeBytes("xy", 2));
    // After the 4-byte write one byte is left: the two-byte attempts fail without using it, and
    // this one fills it.
    EXPECT_TRUE(w.write(quint8(9)));
    EXPECT_EQ(w.position(), 5u);
    EXPECT_FALSE(w.ok());
}

// Garbage buffers of every small length, each in a heap block of exactly that size.
TEST(ByteString, GarbageNeverReadsOutside)
{
    // The fixed seed makes each run test the same buffers.
    std::mt19937 gen(12345);
    for (size_t len = 0; len < 64; ++len) {
        for (int round = 0; round < 20; ++round) {
            std::unique_ptr<char[]> block(new char[len + (len == 0 ? 1 : 0)]);
            for (size_t i = 0; i < len; ++i)
                block[i] = char(gen() % (round % 2 ? 4 : 256)); // small bytes make plausible counts
            ByteReader r(block.get(), len);
            QString s;
            double d;
            // Every success moves the position forward, so the loop ends. skip(1) fails only when
            // nothing is left, which is why the reader must then be at the end.
            while (r.readString(s) || r.read(d) || r.skip(1)) {
                ASSERT_LE(r.position(), len);
            }
            EXPECT_TRUE(r.atEnd());
        }
    }
}
