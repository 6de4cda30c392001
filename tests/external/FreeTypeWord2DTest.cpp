#include "external/glyph/FreeTypeWord2D.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using bvk::FreeTypeWord2D;
using Ring = std::vector<float>;

namespace {

// The face the tests name, so that results do not depend on the machine's default font.
const QString kFace = QStringLiteral("DejaVu Sans");

double signedArea(const Ring& r)
{
    double sum = 0.0;
    const size_t n = r.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++)
        sum += (double(r[2 * i + 1]) - r[2 * j + 1]) * (double(r[2 * i]) + r[2 * j]);
    return sum / 2;
}

struct Box
{
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
};

Box boxOf(const std::list<Ring>& rings)
{
    Box b;
    for (const Ring& r : rings)
        for (size_t i = 0; i + 1 < r.size(); i += 2) {
            b.x0 = std::min(b.x0, r[i]);
            b.x1 = std::max(b.x1, r[i]);
            b.y0 = std::min(b.y0, r[i + 1]);
            b.y1 = std::max(b.y1, r[i + 1]);
        }
    return b;
}

std::list<Ring> outline(const QString& family, char16_t unit, bool bold = false, bool italic = false)
{
    FreeTypeWord2D word;
    word.setFamily(family);
    EXPECT_TRUE(word.makeWord(unit, bold, italic)) << word.errMesg().toStdString();
    return word.contours;
}

} // namespace

// Rings are closed and finite; the outer ring is the largest, holes turn the other way.
TEST(FreeTypeWord2D, CharactersComeAsClosedRingsWithHolesTurnedTheOtherWay)
{
    struct Case
    {
        char16_t unit;
        size_t rings;
        size_t holes;
    };
    const Case cases[] = {{u'H', 1, 0}, {u'O', 2, 1}, {u'8', 3, 2}, {u'B', 3, 2}, {u'i', 2, 0}, {u'%', 5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, char(c.unit)));
        const std::list<Ring> rings = outline(kFace, c.unit);
        ASSERT_EQ(rings.size(), c.rings);
        double largest = 0.0;
        for (const Ring& r : rings) {
            ASSERT_GE(r.size(), 8u);
            ASSERT_EQ(r.size() % 2, 0u);
            EXPECT_EQ(r[0], r[r.size() - 2]);
            EXPECT_EQ(r[1], r.back());
            for (float v : r)
                EXPECT_TRUE(std::isfinite(v));
            if (std::fabs(signedArea(r)) > std::fabs(largest))
                largest = signedArea(r);
        }
        size_t holes = 0;
        for (const Ring& r : rings)
            holes += signedArea(r) * largest < 0 ? 1 : 0;
        EXPECT_EQ(holes, c.holes);
    }
}

// One em is ten units, the baseline at y = 0; DejaVu Sans has its capitals 1493/2048 em tall.
TEST(FreeTypeWord2D, OutlinesStandOnTheBaselineInTenUnitsToTheEm)
{
    const Box h = boxOf(outline(kFace, u'H'));
    EXPECT_FLOAT_EQ(h.y0, 0.0f);
    EXPECT_NEAR(h.y1, 10.0 * 1493 / 2048, 1e-4);
    EXPECT_GT(h.x0, 0.0f); // left side bearing
    const Box p = boxOf(outline(kFace, u'p'));
    EXPECT_LT(p.y0, -1.0f); // descender below the baseline
}

// Every point of a curve lies within the flatness of a chord, so the rings' box lies within it
// of the curves' exact box, which FreeType computes from the arcs themselves. The italic
// shear moves the extremes of the bowls off the font's own points, between the cuts.
TEST(FreeTypeWord2D, CurvesAreFlattenedWithinTheStatedTolerance)
{
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0);
    const double unit = FreeTypeWord2D::kEmSize / face->units_per_EM;
    const double tolerance = FreeTypeWord2D::kFlatness * FreeTypeWord2D::kEmSize + 1e-4;
    for (const bool italic : {false, true})
        for (const char16_t c : {u'o', u'O', u'S', u'8', u'e'}) {
            SCOPED_TRACE(std::string(1, char(c)) + (italic ? " italic" : ""));
            ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_SCALE), 0);
            if (italic) {
                FT_Matrix shear{0x10000, 0x366A, 0, 0x10000};
                FT_Outline_Transform(&face->glyph->outline, &shear);
            }
            FT_BBox exact;
            ASSERT_EQ(FT_Outline_Get_BBox(&face->glyph->outline, &exact), 0);
            const Box b = boxOf(outline(kFace, c, false, italic));
            EXPECT_NEAR(b.x0, exact.xMin * unit, tolerance);
            EXPECT_NEAR(b.y0, exact.yMin * unit, tolerance);
            EXPECT_NEAR(b.x1, exact.xMax * unit, tolerance);
            EXPECT_NEAR(b.y1, exact.yMax * unit, tolerance);
        }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(FreeTypeWord2D, BoldWidensAndItalicShearsAboutTheBaseline)
{
    const Box plain = boxOf(outline(kFace, u'l'));
    const Box bold = boxOf(outline(kFace, u'l', true, false));
    const Box italic = boxOf(outline(kFace, u'l', false, true));
    const float em = FreeTypeWord2D::kEmSize;
    // The stem grows by about a 24th of an em.
    EXPECT_NEAR((bold.x1 - bold.x0) - (plain.x1 - plain.x0), em / 24, em / 100);
    EXPECT_GT(bold.y1 - bold.y0, plain.y1 - plain.y0);
    // 'l' stands on the baseline: its foot stays, its top moves right by tan(12 degrees) y.
    EXPECT_NEAR(italic.x0, plain.x0, 1e-4);
    EXPECT_NEAR(italic.x1, plain.x1 + std::tan(12 * 3.14159265 / 180) * plain.y1, 2e-3);
    EXPECT_FLOAT_EQ(italic.y1, plain.y1);
}

TEST(FreeTypeWord2D, BlankCharacterDrawsNothingAndEachCallReplacesTheRings)
{
    FreeTypeWord2D word;
    word.setFamily(kFace);
    ASSERT_TRUE(word.makeWord(u'8', false, false));
    ASSERT_EQ(word.contours.size(), 3u);
    ASSERT_TRUE(word.makeWord(u' ', false, false));
    EXPECT_TRUE(word.contours.empty());
    ASSERT_TRUE(word.makeWord(u'H', true, true));
    EXPECT_EQ(word.contours.size(), 1u);
}

// A unit the face lacks, a lone surrogate half, fails readably and leaves no rings behind.
TEST(FreeTypeWord2D, MissingGlyphFailsWithAReadableMessage)
{
    FreeTypeWord2D word;
    word.setFamily(kFace);
    ASSERT_TRUE(word.makeWord(u'A', false, false));
    EXPECT_FALSE(word.makeWord(0xD800, false, false));
    EXPECT_TRUE(word.contours.empty());
    const QString message = word.errMesg();
    EXPECT_TRUE(message.contains(QLatin1String("U+D800"))) << message.toStdString();
    EXPECT_TRUE(message.contains(kFace)) << message.toStdString();
    // The next good character clears the failure.
    ASSERT_TRUE(word.makeWord(u'A', false, false));
    EXPECT_TRUE(word.errMesg().isEmpty());
}

// An unknown family, an empty one and none at all all draw in fontconfig's default sans face.
TEST(FreeTypeWord2D, UnknownFamilyFallsBackToTheDefaultSansFace)
{
    const std::list<Ring> fallback = outline(QStringLiteral("No Such Family 7f3e"), u'g');
    ASSERT_FALSE(fallback.empty());
    EXPECT_EQ(fallback, outline(QStringLiteral("sans-serif"), u'g'));
    EXPECT_EQ(fallback, outline(QString(), u'g'));
    FreeTypeWord2D unset;
    ASSERT_TRUE(unset.makeWord(u'g', false, false));
    EXPECT_EQ(unset.contours, fallback);
}

// Chinese text needs a face that has it; the dependency script installs one.
TEST(FreeTypeWord2D, ChineseCharactersNeedAFaceThatHasThem)
{
    const char16_t zhong = 0x4E2D;
    FreeTypeWord2D word;
    word.setFamily(QStringLiteral("WenQuanYi Micro Hei"));
    ASSERT_TRUE(word.makeWord(zhong, false, false)) << word.errMesg().toStdString();
    EXPECT_GE(word.contours.size(), 2u);
    word.setFamily(kFace);
    EXPECT_FALSE(word.makeWord(zhong, false, false));
    EXPECT_TRUE(word.errMesg().contains(QLatin1String("U+4E2D")));
}
