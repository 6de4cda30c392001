// Glyph solids beyond ASCII: the Latin-1 letters with their accents and rings in a sans and a
// serif face, regular and bold, upright and slanted, and intricate CJK characters, each judged
// alone by CGAL (closed, outward, no crossing faces); and a character the chosen font lacks is
// refused with a sentence that names it.

#include "geometry/TextMeshes.h"
#include "tests/supports/SolidCheck.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>

#include <iterator>
#include <random>

using bvk::TriangleSoup;

namespace {

::testing::AssertionResult isSoundGlyph(const QString& text, const QString& family, bool bold, bool italic)
{
    TriangleSoup soup;
    if (!bvk::makeTextMesh(soup, text, family, bold, italic, 0, 1, 0, 2))
        return ::testing::AssertionFailure() << "no solid";
    bvk::Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    const ::testing::AssertionResult closed = isClosedOutward(mesh);
    if (!closed)
        return closed;
    const ::testing::AssertionResult clean = isSelfIntersectionFree(mesh);
    if (!clean)
        return clean;
    if (!(cgalVolume(mesh) > 0))
        return ::testing::AssertionFailure() << "no volume";
    return ::testing::AssertionSuccess();
}

struct Style
{
    bool bold, italic;
};
const Style kStyles[] = {{false, false}, {true, false}, {false, true}, {true, true}};

} // namespace

// U+00C0 to U+00FF: rings over A and a, cedillas, strokes through O and o, the ligatures; bold
// grows the ring of a bold sans's å into the letter beneath it.
TEST(GlyphSolids, LatinOneLettersAreSoundInEveryStyle)
{
#if defined(NDEBUG)
    const QString families[] = {QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif"),
                                QStringLiteral("URW Gothic")};
    const Style* const styles = kStyles;
    const size_t styleCount = std::size(kStyles);
#else
    // The sanitizer build judges the sans faces upright.
    const QString families[] = {QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")};
    const Style* const styles = kStyles;
    const size_t styleCount = 2;
#endif
    for (const QString& family : families)
        for (size_t k = 0; k < styleCount; ++k)
            for (char16_t c = 0xC0; c <= 0xFF; ++c) {
                const Style& s = styles[k];
                const QString letter = QString(QChar(c));
                EXPECT_TRUE(isSoundGlyph(letter, family, s.bold, s.italic))
                    << letter.toStdString() << " in " << family.toStdString() << (s.bold ? " bold" : "")
                    << (s.italic ? " italic" : "");
            }
}

// Many strokes, many holes, strokes that meet at points: the characters of the installed CJK face.
TEST(GlyphSolids, IntricateChineseCharactersAreSound)
{
    const QString family = QStringLiteral("WenQuanYi Micro Hei");
    const QString characters = QString::fromUtf8("鑫中文國龍靈鬱體爨齉嚴鼎書聲警廳");
    for (const Style& s : kStyles)
        for (const QChar c : characters)
            EXPECT_TRUE(isSoundGlyph(QString(c), family, s.bold, s.italic))
                << QString(c).toStdString() << (s.bold ? " bold" : "") << (s.italic ? " italic" : "");
}

// Seeded draws from the whole CJK block of the face, bold or not.
TEST(GlyphSolids, RandomChineseCharactersAreSound)
{
#if defined(NDEBUG)
    constexpr int kDraws = 120;
#else
    constexpr int kDraws = 12;
#endif
    std::mt19937 rng(117);
    std::uniform_int_distribution<int> unit(0x4E00, 0x9FA5);
    for (int i = 0; i < kDraws; ++i) {
        const QString c = QString(QChar(char16_t(unit(rng))));
        const bool bold = rng() % 2;
        EXPECT_TRUE(isSoundGlyph(c, QStringLiteral("WenQuanYi Micro Hei"), bold, false))
            << c.toStdString() << (bold ? " bold" : "");
    }
}

// Accented, ringed, stroked and ligature letters and a few signs in every other installed
// outline face, serif, mono, narrow and script among them, in each style. A face that lacks a
// character must refuse it by name; every one it draws is judged.
TEST(GlyphSolids, AccentedLettersAreSoundInEveryInstalledFace)
{
#if defined(NDEBUG)
    const QString families[] = {QStringLiteral("Nimbus Roman"),     QStringLiteral("C059"),
                                QStringLiteral("P052"),             QStringLiteral("URW Bookman"),
                                QStringLiteral("Nimbus Mono PS"),   QStringLiteral("Nimbus Sans Narrow"),
                                QStringLiteral("Z003"),             QStringLiteral("DejaVu Sans Mono"),
                                QStringLiteral("WenQuanYi Micro Hei")};
    const size_t styleCount = std::size(kStyles);
#else
    const QString families[] = {QStringLiteral("Nimbus Roman"), QStringLiteral("Z003")};
    const size_t styleCount = 2;
#endif
    const QString letters = QString::fromUtf8("åÅøØæÆßçñœŒłŁđĐŧĳŀőűęąčšžğİı€§¶©®µ&@%");
    for (const QString& family : families) {
        int drawn = 0;
        for (size_t k = 0; k < styleCount; ++k)
            for (const QChar c : letters) {
                const Style& s = kStyles[k];
                const std::string what = QString(c).toStdString() + " in " + family.toStdString() +
                                         (s.bold ? " bold" : "") + (s.italic ? " italic" : "");
                TriangleSoup soup;
                QString refusal;
                if (!bvk::makeTextMesh(soup, QString(c), family, s.bold, s.italic, 0, 1, 0, 2, &refusal)) {
                    EXPECT_TRUE(refusal.contains(c)) << what << ": " << refusal.toStdString();
                    continue;
                }
                ++drawn;
                EXPECT_TRUE(isSoundGlyph(QString(c), family, s.bold, s.italic)) << what;
            }
        EXPECT_GT(drawn, 0) << family.toStdString();
    }
}

// The first character the font cannot draw ends the text, and the refusal names it, with its
// code point and the font, in a sentence for the user.
TEST(GlyphSolids, CharacterTheFontLacksIsNamedInTheRefusal)
{
    struct Case
    {
        QString text;
        QString named;
        const char* code;
    };
    const Case cases[] = {
        {QString::fromUtf8("AB鑫C"), QString::fromUtf8("鑫"), "U+946B"},
        // Outside the basic plane: the pair of units is one character.
        {QString::fromUtf8("x\U0001F600"), QString::fromUtf8("\U0001F600"), "U+1F600"},
    };
    for (const Case& c : cases) {
        TriangleSoup soup{TriangleSoup::value_type()};
        QString refusal;
        EXPECT_FALSE(bvk::makeTextMesh(soup, c.text, QStringLiteral("DejaVu Sans"), false, false, 0, 1, 10, 2, &refusal));
        EXPECT_TRUE(soup.empty());
        EXPECT_TRUE(refusal.contains(c.named)) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QLatin1String(c.code))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QLatin1String("DejaVu Sans"))) << refusal.toStdString();
    }
    // Drawn: nothing to say.
    TriangleSoup soup;
    QString refusal = QStringLiteral("stale");
    EXPECT_TRUE(bvk::makeTextMesh(soup, QStringLiteral("Ok"), QStringLiteral("DejaVu Sans"), false, false, 0, 1, 10, 2,
                                  &refusal));
    EXPECT_TRUE(refusal.isEmpty());
}
