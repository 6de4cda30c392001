/*
 * Checks the text form of number lists in both directions: separated text is parsed into vectors
 * of reals or integers, vectors are joined back into text, and a TextListWriter appends single
 * values to a string it is given. The parse tests run a table of cases through one loop, each case
 * holding the text, the expected answer and the expected vector. One test writes and reads back
 * under a decimal-comma locale, and the last covers adding a file suffix.
 */
#include "params/NumberLists.h"

#include "tests/foundation/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct RealCase {
    const char* text;
    bool ok;
    std::vector<float> values;
};

struct IntCase {
    const char* text;
    char separator;
    bool ok;
    std::vector<int> values;
};

} // namespace

TEST(NumberLists, ParseRealList)
{
    // Empty pieces are dropped, so "1,,2" gives two values, but a piece that does not start with a
    // number still counts and reads 0, as in "a,2". False means that no piece was found at all.
    const RealCase cases[] = {
        {"1,,2", true, {1.f, 2.f}},
        {"", false, {}},
        {",,,", false, {}},
        {"a,2", true, {0.f, 2.f}},
        {"1.5mm,2", true, {1.5f, 2.f}},
        {" 3, -4.25", true, {3.f, -4.25f}},
        {"1e40", true, {std::numeric_limits<float>::infinity()}},
    };
    for (const RealCase& c : cases) {
        // The 9 must vanish in each case: a parse that answers false is expected to leave the
        // vector empty, not as it was.
        std::vector<float> out = {9.f};
        EXPECT_EQ(gf_parseRealList(out, c.text, ','), c.ok) << c.text;
        EXPECT_EQ(out, c.values) << c.text;
    }
}

TEST(NumberLists, ParseIntList)
{
    // 3.9 gives 3 and not 4: the fraction is dropped, not rounded. In "1  2 x" the doubled blank
    // adds no piece, and x reads 0.
    const IntCase cases[] = {
        {"3.9,-4", ',', true, {3, -4}},
        {"1  2 x", ' ', true, {1, 2, 0}},
        {"", ',', false, {}},
        {"7", ' ', true, {7}},
        // A piece ends at its separator: a lone tab reads 0, not the number after the blank.
        {"\t 7 \t", ' ', true, {0, 7, 0}},
    };
    for (const IntCase& c : cases) {
        std::vector<int> out = {9};
        EXPECT_EQ(gf_parseIntList(out, c.text, c.separator), c.ok) << c.text;
        EXPECT_EQ(out, c.values) << c.text;
    }
}

TEST(NumberLists, JoinLists)
{
    EXPECT_EQ(gf_joinIntList({1, -2, 3}, ','), "1,-2,3");
    EXPECT_EQ(gf_joinIntList({}, ','), "");
    EXPECT_EQ(gf_joinIntList({5}, ' '), "5");
    // Reals keep six significant digits, so 1234567 becomes 1.23457e+06 and joining can lose
    // precision.
    EXPECT_EQ(gf_joinRealList({0.1f, 1234567.f}, ','), "0.1,1.23457e+06");
    EXPECT_EQ(gf_joinRealList({0.f, 67.5f}, ','), "0,67.5");
    EXPECT_EQ(gf_joinRealList({}, ','), "");
}

TEST(NumberLists, WriterAppendsWithSeparator)
{
    std::string target = "x=";
    {
        TextListWriter writer(target, ',');
        writer.addReal(1.5f);
        writer.addInt(2);
        writer.addInt(-7);
    }
    EXPECT_EQ(target, "x=1.5,2,-7,");

    // Doubles as printf's %g: six significant digits, no trailing zeros.
    std::string sizes;
    TextListWriter doubles(sizes, ',');
    for (double v : {10.0, 999.999, 0.1, 1234567.0, -0.5})
        doubles.addDouble(v);
    EXPECT_EQ(sizes, "10,999.999,0.1,1.23457e+06,-0.5,");

    // Unsigned numbers to their full width; a line ends on the last separator.
    std::string line;
    TextListWriter blanks(line, ' ');
    blanks.addUInt(4294967295u);
    gf_appendDecimal(blanks, 18446744073709551615u);
    gf_appendDecimal(blanks, 0);
    blanks.endLine();
    EXPECT_EQ(line, "4294967295 18446744073709551615 0\n");
}

// Under the user's decimal-comma locale (the Qt application object sets it from the
// environment) numbers still get a point: the comma separates the list.
TEST(NumberLists, NumbersKeepTheirPointUnderADecimalCommaLocale)
{
    DecimalCommaLocale comma;
    std::string text;
    TextListWriter writer(text, ',');
    for (double v : {12.5, 7.25, 3.0})
        writer.addDouble(v);
    writer.addReal(0.125f);
    EXPECT_EQ(text, "12.5,7.25,3,0.125,");
    std::vector<float> back;
    ASSERT_TRUE(gf_parseRealList(back, text, ','));
    // All four values are exact in binary and short in decimal, so plain equality holds after the
    // round trip.
    EXPECT_EQ(back, (std::vector<float>{12.5f, 7.25f, 3.0f, 0.125f}));
}

TEST(NumberLists, EnsureSuffix)
{
    const QString suffix = QStringLiteral(".stl");
    EXPECT_EQ(gf_ensureSuffix(QStringLiteral("part"), suffix), QStringLiteral("part.stl"));
    EXPECT_EQ(gf_ensureSuffix(QStringLiteral("part.stl"), suffix), QStringLiteral("part.stl"));
    // A name that ends in part of the suffix gets just the rest: ".st" needs an "l", not a second
    // ".stl".
    EXPECT_EQ(gf_ensureSuffix(QStringLiteral(".st"), suffix), QStringLiteral(".stl"));
    EXPECT_EQ(gf_ensureSuffix(QString(), suffix), QStringLiteral(".stl"));
    // Case-sensitive.
    EXPECT_EQ(gf_ensureSuffix(QStringLiteral("part.STL"), suffix), QStringLiteral("part.STL.stl"));
}
