/*
 * Checks reading, lookup and writing of a key=value text, plus the free functions that turn single
 * values into numbers or lists of texts. Parsing fills a KeyValueConfig from a buffer it also
 * rewrites, valueOf hands out references into it and adds missing keys, and format writes the
 * entries back in their order. The tests compare whole entry lists, so order and duplicate keys
 * count as much as the values. Table cases build a fresh config each and first put stale content
 * where old data has to vanish.
 */
#include "foundation/KeyValueConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Entries = std::vector<KeyValueConfig::Entry>;

// Copies the entries into a plain vector, so that one comparison covers count, order, keys and
// values.
Entries entriesOf(const KeyValueConfig& cfg)
{
    return Entries(cfg.entries().begin(), cfg.entries().end());
}

} // namespace

// Entries end at a line feed or a semicolon, and blanks belong to keys and values. Empty pieces
// between equals signs are skipped and the first two left are key and value: "a==b" gives a and b,
// and "a=b=c" drops c. A line with fewer than two pieces, such as "a=", adds no entry.
TEST(KeyValueConfig, Parse)
{
    struct Case { QByteArray text; Entries entries; };
    const Case cases[] = {
        {"k=v\n", {{"k", "v"}}},
        {"x=1;y=2\nz=3", {{"x", "1"}, {"y", "2"}, {"z", "3"}}},
        {" k = v ", {{" k ", " v "}}},
        {"k=1\nk=2\n", {{"k", "1"}, {"k", "2"}}},
        {"a=b=c", {{"a", "b"}}},
        {"a==b", {{"a", "b"}}},
        {"=a=b", {{"a", "b"}}},
        {"a=\n=b\nnoequals\n", {}},
        {"", {}},
        {";\n;;\n\n", {}},
    };
    for (const Case& c : cases) {
        KeyValueConfig cfg;
        // This entry must be gone after the parse, even when the text yields no entries.
        cfg.valueOf("stale") = "1";
        // Parsing changes its argument, so it gets a copy and the table's text stays readable for
        // the messages.
        QByteArray text = c.text;
        EXPECT_EQ(cfg.parse(text), !c.entries.empty()) << c.text.constData();
        EXPECT_EQ(entriesOf(cfg), c.entries) << c.text.constData();
        EXPECT_FALSE(text.contains('\n')) << "line breaks are rewritten in place";
    }
}

// One comma at the end of a value is dropped on writing: "1,2,3," comes out as "1,2,3". Duplicate
// keys are both written, and an empty value still gets its line.
TEST(KeyValueConfig, Format)
{
    struct Case { QByteArray parsed; Entries assigned; QByteArray text; };
    const Case cases[] = {
        {"k=v\n", {}, "k=v\n"},
        {"", {{"k", "1,2,3,"}}, "k=1,2,3\n"},
        {"", {{"k", ""}, {"j", "2"}}, "k=\nj=2\n"},
        {"k=1\nk=2", {}, "k=1\nk=2\n"},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        KeyValueConfig cfg;
        QByteArray text = c.parsed;
        cfg.parse(text);
        for (const auto& e : c.assigned)
            cfg.valueOf(e.first) = e.second;
        // Format has to replace the buffer's contents, not append to them.
        QByteArray out = "stale";
        cfg.format(out);
        EXPECT_EQ(out, c.text) << c.text.constData();
    }
}

TEST(KeyValueConfig, ValueOfFindsFirstOrAppends)
{
    KeyValueConfig cfg;
    QByteArray text = "a=1\nk=1\nk=2\n";
    ASSERT_TRUE(cfg.parse(text));
    EXPECT_EQ(cfg.valueOf("k"), QByteArray("1"));
    EXPECT_EQ(cfg.valueOf("K"), QByteArray()); // case-sensitive: appended
    // Three parsed entries and the "K" that the lookup above added.
    EXPECT_EQ(cfg.count(), 4);

    KeyValueConfig two;
    QByteArray t2 = "a=1\nb=2";
    two.parse(t2);
    EXPECT_TRUE(two.valueOf("missing").isEmpty());
    // Merely reading a missing key adds it with an empty value, so the count goes from 2 to 3.
    EXPECT_EQ(two.count(), 3);
    EXPECT_EQ(two.entries().back().first, QByteArray("missing"));
    QByteArray out;
    two.format(out);
    EXPECT_EQ(out, QByteArray("a=1\nb=2\nmissing=\n"));

    // An empty-valued key does not survive a write and a read.
    KeyValueConfig back;
    EXPECT_TRUE(back.parse(out));
    EXPECT_EQ(back.count(), 2);
}

TEST(KeyValueConfig, ReferencesSurviveLaterLookups)
{
    KeyValueConfig cfg;
    // This reference is held across 1000 appends, so the entries must not move when the container
    // grows.
    QByteArray& first = cfg.valueOf("first");
    for (int i = 0; i < 1000; ++i)
        cfg.valueOf("k" + QByteArray::number(i)) = QByteArray::number(i);
    first = "still here";
    EXPECT_EQ(cfg.valueOf("first"), QByteArray("still here"));
    // Both keys are new, so one is appended while the reference to the other is already in use.
    cfg.valueOf("a") = cfg.valueOf("b") = "2";
    EXPECT_EQ(cfg.valueOf("a"), QByteArray("2"));
}

// The leading number counts and trailing text is ignored; the fallback is used only when no digits
// are found. Values beyond 32 bits keep their low 32 bits, so 4294967295 becomes -1.
TEST(KeyValueConfig, ToInt)
{
    struct Case { QByteArray text; int fallback; int value; };
    const Case cases[] = {
        {"", 7, 7},
        {"abc", 7, 7},
        {"  -12x", 7, -12},
        {"12abc", 0, 12},
        {"4294967295", 0, -1},
        {"4294901760", 0, int(0xFFFF0000u)},
        {"99999999999999999999", 0, -1}, // saturates at the 64-bit limit, low 32 bits
        {"-", 5, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gf_toInt(c.text, c.fallback), c.value) << c.text.constData();

    // An empty text leaves the variable alone, but a text without a number sets it to 0 instead of
    // keeping 42.
    int v = 42;
    gf_parseIntIfSet(v, "");
    EXPECT_EQ(v, 42);
    gf_parseIntIfSet(v, "abc");
    EXPECT_EQ(v, 0);
    gf_parseIntIfSet(v, " 17 ");
    EXPECT_EQ(v, 17);
}

TEST(KeyValueConfig, ToFloat)
{
    struct Case { QByteArray text; float fallback; float value; };
    const Case cases[] = {
        {"2.5", 0, 2.5f},
        {".", 1, 1},
        {"", 3, 3},
        {" -0.125mm", 0, -0.125f},
        {"1e2", 0, 100},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(gf_toFloat(c.text, c.fallback), c.value) << c.text.constData();
    // A value beyond the range of float becomes infinite and keeps its sign.
    EXPECT_TRUE(std::isinf(gf_toFloat("1e300", 0)));
    EXPECT_LT(gf_toFloat("-1e300", 0), 0);
}

TEST(KeyValueConfig, IndexedKeyPrefix)
{
    EXPECT_EQ(gf_indexedKeyPrefix("scan", 3), QByteArray("scan3_"));
    EXPECT_EQ(gf_indexedKeyPrefix("", -1), QByteArray("-1_"));
}

// Each character is written as its decimal UTF-16 code, with commas between characters and "~"
// between texts. Empty texts are lost on the way back: "97,98~~99" decodes to two texts, not
// three.
TEST(KeyValueConfig, TextLists)
{
    struct Case { QStringList texts; QByteArray form; QStringList back; };
    const Case cases[] = {
        {{"ab", "", "c"}, "97,98~~99", {"ab", "c"}},
        {{}, "", {}},
        {{"最近"}, "26368,36817", {"最近"}},
        {{"", ""}, "~", {}},
    };
    for (const Case& c : cases) {
        QByteArray out = "stale";
        gf_encodeTextList(out, c.texts);
        EXPECT_EQ(out, c.form);
        EXPECT_EQ(gf_decodeTextList(out), c.back);
    }
}
