/*
 * Checks bvk::strokeGlyph, which turns a character code and a cell into line segments. The tests
 * reach it mostly through glyph(), which starts from an empty vector, and compare the result
 * exactly with lists built by fractions() on the unit cell. Tests that look at what happens to
 * earlier contents and storage call it directly with a filled vector. The last test draws the
 * segments with QPainter, once as a sheet to look at and once as small images compared pixel by
 * pixel.
 */
#include "geometry/StrokeFont.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using Segment = bvk::Primitive<2, 2, float>;
using Segments = std::vector<Segment>;

namespace {

// The order matters: the table of segment counts is indexed by position in this string.
const std::string kGlyphs = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

Segments glyph(int ch, float cx, float cy, float w, float h)
{
    // The cell is given by its centre, not a corner: with w = 8 the strokes reach from cx - 4 to
    // cx + 4.
    const float cell[4] = {cx, cy, w, h};
    Segments s;
    bvk::strokeGlyph(ch, s, cell);
    return s;
}

bool sameSegments(const Segments& a, const Segments& b)
{
    // Order and direction of the segments count, and coordinates must be equal to the bit of
    // rounding. The size test comes first because std::equal reads as many elements from b as a
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Segment& p, const Segment& q) {
               return p.x0 == q.x0 && p.y0 == q.y0 && p.x1 == q.x1 && p.y1 == q.y1;
           });
}

// Segments given as cell fractions in eighths (x) and quarters (y) on the unit cell.
Segments fractions(std::initializer_list<std::array<int, 4>> list)
{
    Segments out;
    for (const auto& f : list) {
        Segment s;
        // {-4, -2, 4, 2} becomes (-0.5, -0.5) to (0.5, 0.5), the diagonal of the unit cell.
        // Eighths and quarters are exact in float, so exact comparison works.
        s.x0 = f[0] / 8.0f, s.y0 = f[1] / 4.0f, s.x1 = f[2] / 8.0f, s.y1 = f[3] / 4.0f;
        out.push_back(s);
    }
    return out;
}

// Draws the glyph's segments into a tile of the image, y up.
void drawGlyph(QPainter& painter, int ch, int tileX, int tileY, int tileW, int tileH)
{
    // The rest of the tile is margin for the pen width: a 24 x 36 tile holds a 14.4 x 25.2 glyph.
    const float w = tileW * 0.6f, h = tileH * 0.7f;
    for (const Segment& s : glyph(ch, tileX + tileW / 2.0f, tileY + tileH / 2.0f, w, h)) {
        // Mirrors about the tile's own middle, so the glyph stays in its tile: with tileY = 56 and
        // tileH = 56, flip is 168 and the centre 84 maps to 84.
        const float flip = 2 * tileY + tileH; // image rows run down
        painter.drawLine(QPointF(s.x0, flip - s.y0), QPointF(s.x1, flip - s.y1));
    }
}

QImage glyphImage(int ch)
{
    QImage image(24, 36, QImage::Format_Grayscale8);
    image.fill(0);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::white, 2));
    drawGlyph(painter, ch, 0, 0, 24, 36);
    return image;
}

int differingPixels(const QImage& a, const QImage& b)
{
    // Walks the bounds of a, so both images must have the same size.
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixelColor(x, y) != b.pixelColor(x, y);
    return n;
}

} // namespace

TEST(StrokeFont, SegmentCountsOfEveryGlyph)
{
    const int counts[36] = {4, 3, 5, 4, 3, 5, 6, 2, 5, 6,                              // 0-9
                            4, 7, 5, 6, 4, 3, 7, 3, 3, 3, 4, 2, 4, 3, 6, 4, 7, 5, 5, // A-S
                            2, 3, 2, 4, 2, 3, 3};                                      // T-Z
    for (size_t i = 0; i < kGlyphs.size(); ++i)
        EXPECT_EQ(glyph(kGlyphs[i], 0, 0, 8, 16).size(), size_t(counts[i])) << kGlyphs[i];
}

TEST(StrokeFont, GlyphsGivenInFull)
{
    const struct {
        char ch;
        Segments segments;
    } cases[] = {
        {'0', fractions({{-4, -2, 4, -2}, {4, -2, 4, 2}, {4, 2, -4, 2}, {-4, 2, -4, -2}})},
        {'1', fractions({{0, -2, 0, 2}, {0, 2, -4, 1}, {-4, -2, 4, -2}})},
        {'7', fractions({{-4, 2, 4, 2}, {4, 2, 0, -2}})},
        {'A', fractions({{-4, -2, -1, 2}, {-1, 2, 1, 2}, {1, 2, 4, -2}, {-2, 0, 2, 0}})},
        {'O', fractions({{0, 2, -4, 1}, {-4, 1, -4, -1}, {-4, -1, 0, -2}, {0, -2, 4, -1}, {4, -1, 4, 1}, {4, 1, 0, 2}})},
        {'X', fractions({{-4, 2, 4, -2}, {-4, -2, 4, 2}})},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(sameSegments(glyph(c.ch, 0, 0, 1, 1), c.segments)) << c.ch;

    // Cell (0, 0, 8, 16).
    const Segments seven = glyph('7', 0, 0, 8, 16);
    ASSERT_EQ(seven.size(), 2u);
    // -32 / 8 = -4 and 32 / 4 = 8: half the width and half the height of this cell.
    EXPECT_TRUE(sameSegments(seven, fractions({{-32, 32, 32, 32}, {32, 32, 0, -32}})));
}

TEST(StrokeFont, GlyphsBuiltOnOthers)
{
    const struct {
        char ch, base;
        Segments extra;
    } cases[] = {
        {'8', '0', fractions({{-4, 0, 4, 0}})},
        {'6', '5', fractions({{-4, 0, -4, -2}})},
        {'9', '5', fractions({{4, 0, 4, 2}})},
        {'E', 'F', fractions({{-4, -2, 4, -2}})},
        {'G', 'C', fractions({{0, 0, 4, 0}, {4, 0, 4, -2}})},
        {'Q', 'O', fractions({{0, 0, 4, -2}})},
        {'R', 'P', fractions({{0, 0, 4, -2}})},
    };
    for (const auto& c : cases) {
        // The base's segments must come first and the extra ones after them, since the comparison
        // is ordered.
        Segments expected = glyph(c.base, 0, 0, 1, 1);
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        EXPECT_TRUE(sameSegments(glyph(c.ch, 0, 0, 1, 1), expected)) << c.ch;
    }
}

TEST(StrokeFont, LowerCaseDrawsAsCapitalAndOthersDrawNothing)
{
    for (char c = 'a'; c <= 'z'; ++c)
        EXPECT_TRUE(sameSegments(glyph(c, 1, 2, 3, 4), glyph(c - 'a' + 'A', 1, 2, 3, 4))) << c;
    // Includes the neighbours of the digit and letter ranges, and 'A' and 'a' with the top bit set
    // (0xC1, 0xE1).
    std::vector<int> none{' ', '/', ':', ';', '<', '=', '>', '?', '@', '[', '_', '`', '{', '~', 0x7F, 0, -1, 0xC1, 0xE1};
    none.push_back('A' + 256 * 3 + 256); // only the low 8 bits count: this is 'A'
    for (int ch : none) {
        // Starts with five segments, so an empty result proves that the call cleared them.
        Segments s(5);
        const float cell[4] = {0, 0, 8, 16};
        bvk::strokeGlyph(ch, s, cell);
        // Only the 'A' entry gets here: 65 + 1024 = 1089, whose low byte is 65 again.
        if (ch > 255) {
            EXPECT_EQ(s.size(), 4u);
            continue;
        }
        EXPECT_TRUE(s.empty()) << ch;
        EXPECT_EQ(s.capacity(), 0u) << ch; // storage released
    }
}

TEST(StrokeFont, PreviousSegmentsAreReplaced)
{
    const float cell[4] = {0, 0, 8, 16};
    Segments s;
    bvk::strokeGlyph('B', s, cell);
    bvk::strokeGlyph('T', s, cell);
    EXPECT_TRUE(sameSegments(s, glyph('T', 0, 0, 8, 16)));
    // 'B' needs seven segments and 'T' two, so storage kept from the first call would show as
    // spare capacity.
    EXPECT_EQ(s.capacity(), s.size());
}

// Every end on the grid, computed in float as the centre plus or minus a part of the size; no
// segment is a dot and no glyph draws a segment twice.
TEST(StrokeFont, EverySegmentEndLiesOnTheGrid)
{
    const float cx = 3.7f, cy = -11.3f, w = 6.1f, h = 9.9f;
    // The lookups below are exact, so these expressions must round as the glyph code does; an
    // algebraically equal form could miss by one bit.
    const std::vector<float> xs{cx - w * 0.5f, cx - w * 0.25f, cx - w * 0.125f, cx, cx + w * 0.125f, cx + w * 0.25f,
                                cx + w * 0.5f};
    const std::vector<float> ys{cy - h * 0.5f, cy - h * 0.25f, cy, cy + h * 0.25f, cy + h * 0.5f};
    auto onX = [&](float x) { return std::find(xs.begin(), xs.end(), x) != xs.end(); };
    auto onY = [&](float y) { return std::find(ys.begin(), ys.end(), y) != ys.end(); };
    for (char c : kGlyphs) {
        const Segments s = glyph(c, cx, cy, w, h);
        for (size_t i = 0; i < s.size(); ++i) {
            EXPECT_TRUE(onX(s[i].x0) && onX(s[i].x1) && onY(s[i].y0) && onY(s[i].y1)) << c << " " << i;
            EXPECT_FALSE(s[i].x0 == s[i].x1 && s[i].y0 == s[i].y1) << c << " " << i;
            for (size_t j = 0; j < i; ++j) {
                const bool same = s[i].x0 == s[j].x0 && s[i].y0 == s[j].y0 && s[i].x1 == s[j].x1 && s[i].y1 == s[j].y1;
                // A stroke drawn backwards covers the same line, so it counts as a repeat too.
                const bool reversed = s[i].x0 == s[j].x1 && s[i].y0 == s[j].y1 && s[i].x1 == s[j].x0 && s[i].y1 == s[j].y0;
                EXPECT_FALSE(same || reversed) << c << " " << i << " " << j;
            }
        }
    }
}

// All 36 glyphs drawn into stroke_glyphs.png in the test's working folder, for review. No two
// glyphs may look alike: their drawings differ in a good share of pixels.
TEST(StrokeFont, AllGlyphsDrawnForReviewLookDistinct)
{
    // Three rows of twelve hold exactly the 36 glyphs; further ones would fall outside the sheet.
    const int tileW = 40, tileH = 56, perRow = 12;
    QImage sheet(tileW * perRow, tileH * 3, QImage::Format_Grayscale8);
    sheet.fill(255);
    {
        // The inner scope ends the painter before the image is saved.
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (size_t i = 0; i < kGlyphs.size(); ++i)
            drawGlyph(painter, kGlyphs[i], int(i % perRow) * tileW, int(i / perRow) * tileH, tileW, tileH);
    }
    EXPECT_TRUE(sheet.save("stroke_glyphs.png"));

    std::vector<QImage> images;
    for (char c : kGlyphs)
        images.push_back(glyphImage(c));
    // Each pair is compared once; 20 pixels is a little over 2% of the 864 in an image.
    for (size_t i = 0; i < images.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_GE(differingPixels(images[i], images[j]), 20) << kGlyphs[i] << " looks like " << kGlyphs[j];
}
