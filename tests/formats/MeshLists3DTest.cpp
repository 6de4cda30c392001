/*
 * Tests the helpers that turn text lines into points and index lists, and the writer of counted
 * faces. Parsers append one entry and return true, or return false and leave the list as it was.
 * Negative indices count back from the number of vertices, and numbers too large for an int are
 * clamped rather than wrapped, so a later range check can still catch them.
 */
#include "formats/MeshLists3D.h"

#include <gtest/gtest.h>

#include "params/NumberLists.h"

#include <climits>
#include <limits>

using bvk::MeshLists3D;
using P3 = bvk::Point<3, float>;

namespace {

// Googletest's EXPECT_EQ would not find this operator, since lookup there goes to the type's own
// namespace bvk; the comparison is therefore written out inside EXPECT_TRUE.
bool operator==(const P3& a, const P3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

TEST(MeshLists3D, PointTokens)
{
    // The field first is the token where the point starts. With 1, the line "1 2 3" has two tokens
    // left and fails. Text that is no number reads as 0, and "7mm" reads as 7.
    struct Case { const char* line; int first; bool ok; P3 point; };
    const Case cases[] = {
        {"1 2 3", 1, false, {}},
        {"v   1  2\t3  4", 1, true, {1, 2, 4}}, // "2\t3" is one token, read as 2
        {"v   1  2   3  4", 1, true, {1, 2, 3}},
        {"1.5 -2e3 x", 0, true, {1.5f, -2000.f, 0}},
        {"  7mm 8 9 ", 0, true, {7, 8, 9}},
        {"", 0, false, {}},
    };
    for (const Case& c : cases) {
        // The point already in the list shows that success appends and failure changes nothing.
        std::vector<P3> points{{9, 9, 9}};
        EXPECT_EQ(gf_parsePoint3Tokens(points, c.line, ' ', c.first), c.ok) << c.line;
        ASSERT_EQ(points.size(), c.ok ? 2u : 1u) << c.line;
        if (c.ok)
            EXPECT_TRUE(points[1] == c.point) << c.line;
    }
}

TEST(MeshLists3D, IndexLists)
{
    const QByteArrayList tokens = {"f", "1", "-1", "x", "7", "99999999999", "-99999999999"};
    std::vector<std::vector<int>> faces;
    // Two indices make no face, so a count below three is refused.
    EXPECT_FALSE(gf_parseIndexList(faces, tokens, 1, 2, 10));
    EXPECT_TRUE(faces.empty());
    EXPECT_TRUE(gf_parseIndexList(faces, tokens, 1, 4, 10));
    ASSERT_EQ(faces.size(), 1u);
    // With 10 vertices, -1 becomes 9, and the word x reads as 0.
    EXPECT_EQ(faces[0], (std::vector<int>{1, 9, 0, 7}));
    // Out-of-range numbers stay out of range instead of wrapping onto a real vertex.
    EXPECT_TRUE(gf_parseIndexList(faces, tokens, 4, 3, 5));
    // The large negative number is clamped to INT_MIN first and then gets the 5 added, which
    // leaves it negative.
    EXPECT_EQ(faces[1], (std::vector<int>{7, INT_MAX, INT_MIN + 5}));
    // A count running past the tokens is refused.
    EXPECT_FALSE(gf_parseIndexList(faces, tokens, 5, 3, 0));
    EXPECT_FALSE(gf_parseIndexList(faces, tokens, 8, 3, 0));
    EXPECT_EQ(faces.size(), 2u);
}

TEST(MeshLists3D, FaceLines)
{
    std::vector<std::vector<int>> faces;
    EXPECT_FALSE(gf_parseIndexLine(faces, "f 1 2", ' ', 1));
    // The doubled blank does not produce an empty index.
    EXPECT_TRUE(gf_parseIndexLine(faces, "f 1  2 3 4", ' ', 1));
    EXPECT_TRUE(gf_parseIndexLine(faces, "3,4,5", ',', 0));
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0], (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(faces[1], (std::vector<int>{3, 4, 5}));

    MeshLists3D lists;
    // Six vertices make -1 mean 5, -2 mean 4 and -6 mean 0.
    lists.vertices.resize(6);
    struct Case { const char* line; bool ok; std::vector<int> face; };
    // The leading number decides how many indices are taken: extra ones are ignored, and a count
    // of 2 is refused although three follow.
    const Case cases[] = {
        {"3 0 1 2", true, {0, 1, 2}},
        {"4 0 1 2 3 9", true, {0, 1, 2, 3}},
        {"3 -1 -2 -6", true, {5, 4, 0}},
        {"2 0 1 2", false, {}},
        {"3 0 1", false, {}},
        {"5 0 1 2 3", false, {}}, // more announced than given
    };
    for (const Case& c : cases) {
        const size_t before = lists.faces.size();
        EXPECT_EQ(lists.addCountedFace(c.line, ' ', 0), c.ok) << c.line;
        ASSERT_EQ(lists.faces.size(), before + (c.ok ? 1 : 0)) << c.line;
        if (c.ok)
            EXPECT_EQ(lists.faces.back(), c.face) << c.line;
    }
}

TEST(MeshLists3D, LinesLeftAndFinitePoints)
{
    // The last line counts without a line break. Offset 5 is the break of the empty line, so that
    // line and "c" remain.
    const std::string text = "a\nbb\n\nc";
    EXPECT_EQ(gf_linesLeft(text, 0, text.size()), 4u);
    EXPECT_EQ(gf_linesLeft(text, 5, text.size()), 2u);
    EXPECT_EQ(gf_linesLeft(text, text.size(), text.size()), 0u);
    EXPECT_EQ(gf_linesLeft(text, 0, 100), 4u); // the end is clamped to the text
    EXPECT_TRUE(gf_finitePoints({{1, 2, 3}, {-1e30f, 0, 0}}));
    EXPECT_FALSE(gf_finitePoints({{1, 2, 3}, {0, std::numeric_limits<float>::quiet_NaN(), 0}}));
    EXPECT_FALSE(gf_finitePoints({{0, 0, -std::numeric_limits<float>::infinity()}}));
}

TEST(MeshLists3D, CountedFaceLinesReadBack)
{
    std::string text;
    TextListWriter writer(text, ' ');
    const uint32_t corners[3] = {0, 7, 4294967295u};
    gf_appendCountedFace(writer, corners);
    EXPECT_EQ(text, "3 0 7 4294967295\n");
    MeshLists3D lists;
    lists.vertices.resize(8);
    // The parser takes a line without its break, so the final character is cut off.
    EXPECT_TRUE(lists.addCountedFace(text.substr(0, text.size() - 1), ' ', 0));
    ASSERT_EQ(lists.faces.size(), 1u);
    EXPECT_EQ(lists.faces[0], (std::vector<int>{0, 7, INT_MAX})); // clamped, still out of range
}
