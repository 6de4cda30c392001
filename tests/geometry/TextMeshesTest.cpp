#include "geometry/TextMeshes.h"

#include "external/glyph/FreeTypeWord2D.h"
#include "geometry/Polyline.h"

#include "SoupChecks.h"
#include "tests/supports/SolidCheck.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>

using bvk::TriangleSoup;
using Box = bvk::Primitive<3, 2, float>;
using P2 = bvk::Point<2, float>;
using P3 = bvk::Point<3, float>;
using Ring = std::vector<P2>;
using RingList = std::list<Ring>;

namespace {

// The face the tests name, so that results do not depend on the machine's default font.
const QString kFace = QStringLiteral("DejaVu Sans");

Box boxOf(const TriangleSoup& soup)
{
    Box b;
    b.addSoup(soup);
    return b;
}

bool sameSoup(const TriangleSoup& a, const TriangleSoup& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
}

TriangleSoup text(const QString& s, int layout = 0, float spacing = 1, float height = 10, float depth = 2,
                  const QString& family = kFace, bool bold = false, bool italic = false)
{
    TriangleSoup soup;
    bvk::makeTextMesh(soup, s, family, bold, italic, layout, spacing, height, depth);
    return soup;
}

// Digit cell of the tests: 6 x 10, bars 1 wide, 3 deep.
constexpr float kW = 6, kH = 10, kT = 1, kDepth = 3;

TriangleSoup digits(const QString& s, float bevel = 0, float gap = 2)
{
    TriangleSoup soup;
    bvk::makeTextOutlineMesh(soup, s, kW, kH, kT, gap, kDepth, bevel);
    return soup;
}

TriangleSoup withoutMarkers(const TriangleSoup& soup)
{
    TriangleSoup out;
    for (const auto& t : soup) {
        const bool marker = std::memcmp(&t.v[0], &t.v[1], sizeof(P3)) == 0 && std::memcmp(&t.v[0], &t.v[2], sizeof(P3)) == 0;
        if (!marker)
            out.push_back(t);
    }
    return out;
}

void countRings(const RingList& rings, int& outer, int& holes, double& area)
{
    outer = holes = 0;
    area = 0;
    for (const Ring& r : rings) {
        const double a = gf_signedArea2f(r);
        (a > 0 ? outer : holes) += 1;
        area += a;
    }
}

RingList glyphRings(char16_t unit)
{
    bvk::FreeTypeWord2D word;
    word.setFamily(kFace);
    EXPECT_TRUE(word.makeWord(unit, false, false));
    RingList rings;
    for (std::vector<float>& c : word.contours) {
        rings.emplace_back();
        gf_packIntGroups(rings.back(), std::move(c), 2);
    }
    return rings;
}

// V - E + F of the welded triangles: 1 for a disk, 1 - h for a disk with h holes.
int eulerCharacteristic(const TriangleSoup& soup)
{
    bvk::Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    std::set<std::pair<uint32_t, uint32_t>> edges;
    for (const auto& f : mesh.faces)
        for (int k = 0; k < 3; ++k)
            edges.insert(std::minmax(f.corners[k], f.corners[(k + 1) % 3]));
    return int(mesh.vertices.size()) - int(edges.size()) + int(mesh.faces.size());
}

QStringList g_log;
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_log << message;
}

} // namespace

TEST(TextMeshes, PackIntGroupsTakesWholeGroupsAndConsumesTheValues)
{
    std::vector<float> values{1, 2, 3, 4, 5};
    std::vector<P2> points{{9, 9}};
    gf_packIntGroups(points, std::move(values), 2);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].x, 3.0f);
    EXPECT_EQ(points[1].y, 4.0f);
    EXPECT_TRUE(values.empty());

    std::vector<int32_t> ints{1, 2, 3, 4, 5, 6, 7};
    std::vector<std::array<int32_t, 3>> triples;
    gf_packIntGroups(triples, std::move(ints), 3);
    ASSERT_EQ(triples.size(), 2u);
    EXPECT_EQ(triples[1][2], 6);
    // A group size that does not match the element gives nothing.
    std::vector<float> more{1, 2, 3, 4};
    gf_packIntGroups(points, std::move(more), 3);
    EXPECT_TRUE(points.empty());
}

TEST(TextMeshes, BoxBaseMidPointsAndTheirEmptyBox)
{
    Box box;
    box.extend({1, 2, 3});
    box.extend({5, 10, 7});
    P3 p;
    gf_boxBaseMidX(p, box);
    EXPECT_EQ(p.x, 3.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 3.0f);
    gf_boxBaseMidY(p, box);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 6.0f);
    EXPECT_EQ(p.z, 3.0f);
    const Box empty;
    gf_boxBaseMidX(p, empty);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.z, empty.z0);
    gf_boxBaseMidY(p, empty);
    EXPECT_EQ(p.x, empty.x0);
    EXPECT_EQ(p.y, 0.0f);
}

// The bars: area by formula, counter-clockwise, the upright bar the horizontal one turned a
// quarter turn.
TEST(TextMeshes, BarsArePlainChamferedOrPointed)
{
    struct Case
    {
        float bevel;
        size_t points;
        double area; // thickness 1, length 5
        float length; // pointed ends pull in by the bevel's excess over half the thickness
    };
    const Case cases[] = {
        {0.0f, 4, 5.0, 5},
        {0.0009f, 4, 5.0, 5},
        {0.2f, 8, 5.0 - 2 * 0.2 * 0.2, 5},             // four corners cut by c^2 / 2
        {0.5f, 8, 5.0 - 2 * 0.49 * 0.49, 5},           // at half the thickness: 0.01 smaller
        {0.5005f, 8, 5.0 - 2 * 0.4905 * 0.4905, 5},    // within 0.001 above it, too
        {0.8f, 6, 1.0 * (5.0 - 1.6 + 0.5), 5 - 0.6f},  // pointed: rectangle between the tips and two triangles
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bevel);
        Ring h{{7, 7}}, v{{7, 7}};
        gf_segmentBarH2f(h, 1, 5, c.bevel);
        gf_segmentBarV2f(v, 1, 5, c.bevel);
        ASSERT_EQ(h.size(), c.points);
        ASSERT_EQ(v.size(), c.points);
        EXPECT_NEAR(gf_signedArea2f(h), c.area, 1e-5);
        for (const P2& p : h)
            EXPECT_EQ(std::count_if(v.begin(), v.end(), [&](const P2& q) { return q.x == -p.y && q.y == p.x; }), 1);
        EXPECT_NEAR(gf_signedArea2f(v), c.area, 1e-5);
        float x0 = 1e9f, x1 = -1e9f;
        for (const P2& p : h) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
        }
        EXPECT_NEAR(x1 - x0, c.length, 1e-5);
    }
}

// Bars 1 wide in a 6 x 10 cell: bar areas 5 (horizontal) and 4.5 (upright), overlapping in
// squares of 0.25 where a horizontal bar meets an upright one.
TEST(TextMeshes, DisplayCharactersUniteTheirBars)
{
    struct Case
    {
        char ch;
        float bevel;
        int outer, holes;
        double area; // outer minus holes; < 0: not checked
    };
    const Case cases[] = {
        {'8', 0, 1, 2, 3 * 5 + 4 * 4.5 - 8 * 0.25},
        {'0', 0, 1, 1, 2 * 5 + 4 * 4.5 - 4 * 0.25},
        {'1', 0, 1, 0, 2 * 4.5},
        {'7', 0, 1, 0, 5 + 2 * 4.5 - 0.25},
        {'-', 0, 1, 0, 5},
        {':', 0, 2, 0, 2},
        {'.', 0, 1, 0, 1},
        {'1', 0.3f, 1, 0, -1}, // chamfered ends meet along their flat tips
        {'8', 0.3f, 1, 2, -1},
        {'1', 0.8f, 2, 0, -1}, // pointed ends no longer reach one another
        {'8', 0.8f, 7, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.ch) + " bevel " + std::to_string(c.bevel));
        RingList rings{Ring{{1, 1}}};
        ASSERT_TRUE(gf_segmentGlyph2f(rings, c.ch, kT, kW, kH, c.bevel));
        int outer = 0, holes = 0;
        double area = 0;
        countRings(rings, outer, holes, area);
        EXPECT_EQ(outer, c.outer);
        EXPECT_EQ(holes, c.holes);
        if (c.area >= 0) {
            EXPECT_NEAR(area, c.area, 1e-4);
        }
        for (const Ring& r : rings) {
            ASSERT_GE(r.size(), 4u);
            EXPECT_EQ(r.front().x, r.back().x);
            EXPECT_EQ(r.front().y, r.back().y);
            for (const P2& p : r) {
                EXPECT_LE(std::fabs(p.x), kW / 2 + 1e-5);
                EXPECT_LE(std::fabs(p.y), kH / 2 + 1e-5);
            }
        }
    }
    // The dot sits at the foot of the cell.
    RingList dot;
    ASSERT_TRUE(gf_segmentGlyph2f(dot, '.', kT, kW, kH, 0));
    for (const P2& p : dot.front())
        EXPECT_LE(p.y, -kH / 2 + kT);

    RingList untouched{Ring{{1, 1}}};
    for (const char ch : {'a', ' ', '/', char(0xB5)})
        EXPECT_FALSE(gf_segmentGlyph2f(untouched, ch, kT, kW, kH, 0));
    EXPECT_EQ(untouched.size(), 1u);
}

TEST(TextMeshes, DisplayCharactersAreClosedOutwardSolids)
{
    for (const float bevel : {0.0f, 0.3f, 0.8f})
        for (const char ch : QByteArray("0123456789-.:")) {
            SCOPED_TRACE(std::string(1, ch) + " bevel " + std::to_string(bevel));
            const TriangleSoup soup = digits(QString(QChar(ch)), bevel);
            RingList rings;
            gf_segmentGlyph2f(rings, ch, kT, kW, kH, bevel);
            int outer = 0, holes = 0;
            double area = 0;
            countRings(rings, outer, holes, area);
            const WeldedSoup w = weldSoup(soup);
            EXPECT_TRUE(w.closed()) << w.borderEdges << " " << w.repeatedEdges;
            EXPECT_NEAR(w.volume, area * kDepth, 1e-3);
            const Box b = boxOf(withoutMarkers(soup));
            EXPECT_EQ(b.z0, 0.0f);
            EXPECT_EQ(b.z1, kDepth);
        }
}

// Widths of a row: markers widen '1', '-' and ':' to the cell; '.' keeps its square's width;
// a character without a display shape is skipped and takes no place.
TEST(TextMeshes, DigitRowSpacesCharactersByTheirCells)
{
    const float g = 2;
    struct Case
    {
        const char* text;
        float width;
        float height;
    };
    const Case cases[] = {
        {"8", kW, kH},
        {"1", kW, kH - kT},            // no top or bottom bar
        {"-", kW, kT},
        {":", kW, (kH - kT) / 2 + kT}, // two squares a quarter of the bar span off the middle
        {".", kT, kH},                 // its marker stands at the top of the cell
        {"11", 2 * kW + g, kH - kT},
        {"1a2", 2 * kW + g, kH},
        {"3", kW - kT / 2, kH},        // no left bar and no marker: the bars end short of the cell
        {"..", 2 * kT + g, kH},
        {"12:30", 4 * kW + (kW - kT / 2) + 4 * g, kH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TriangleSoup soup = digits(QString::fromLatin1(c.text), 0, g);
        ASSERT_FALSE(soup.empty());
        const Box b = boxOf(soup);
        EXPECT_NEAR(b.x1 - b.x0, c.width, 1e-4);
        EXPECT_NEAR(b.y1 - b.y0, c.height, 1e-4);
        EXPECT_EQ(b.z0, 0.0f);
    }
    // The letter adds no triangle either.
    EXPECT_EQ(digits("1a2").size(), digits("1").size() + digits("2").size());
    EXPECT_TRUE(sameSoup(digits("1a2"), digits("12")));
}

// Only the low byte picks the shape; the whole unit picks the markers.
TEST(TextMeshes, WideUnitsDrawTheirLowByteWithoutMarkers)
{
    EXPECT_TRUE(sameSoup(digits(QString(QChar(0x0135))), digits("5")));
    const TriangleSoup one = digits(QString(QChar(0x0131)));
    EXPECT_TRUE(sameSoup(one, withoutMarkers(digits("1"))));
    EXPECT_NEAR(boxOf(one).x1 - boxOf(one).x0, kT, 1e-5);
    const TriangleSoup colon = digits(QString(QChar(0x203A))); // low byte ':'
    EXPECT_EQ(colon.size(), withoutMarkers(digits(":")).size());
    EXPECT_EQ(withoutMarkers(colon).size(), colon.size());
}

TEST(TextMeshes, DigitTextWithNothingToDrawIsFalse)
{
    TriangleSoup soup{TriangleSoup::value_type()};
    EXPECT_FALSE(bvk::makeTextOutlineMesh(soup, QString(), kW, kH, kT, 1, kDepth, 0));
    EXPECT_TRUE(soup.empty());
    EXPECT_FALSE(bvk::makeTextOutlineMesh(soup, "abc xyz", kW, kH, kT, 1, kDepth, 0));
    EXPECT_TRUE(soup.empty());
    // Bars too thin to exist: no character, not a part made of markers alone.
    EXPECT_FALSE(bvk::makeTextOutlineMesh(soup, "1-:", kW, kH, 0.0005f, 1, kDepth, 0));
    EXPECT_TRUE(soup.empty());
    EXPECT_FALSE(bvk::makeTextOutlineMesh(soup, "8", kW, kH, kT, NAN, kDepth, 0));
    EXPECT_TRUE(soup.empty());
}

// The font's rings turned either way give the same walls and caps.
TEST(TextMeshes, RingOrientationOfTheFontDoesNotMatter)
{
    const Ring outer{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const Ring hole{{3, 3}, {3, 7}, {7, 7}, {7, 3}, {3, 3}};
    const auto reversed = [](RingList rings) {
        for (Ring& r : rings)
            std::reverse(r.begin(), r.end());
        return rings;
    };
    const RingList square{outer, hole};
    const RingList eight = glyphRings(u'8');
    ASSERT_EQ(eight.size(), 3u);
    for (const RingList& rings : {square, eight}) {
        RingList a = rings, b = reversed(rings);
        TriangleSoup sa, sb;
        gf_appendGlyphSolid(sa, a, 2);
        gf_appendGlyphSolid(sb, b, 2);
        ASSERT_FALSE(sa.empty());
        EXPECT_TRUE(sameSoup(sa, sb));
        const WeldedSoup w = weldSoup(sa);
        EXPECT_TRUE(w.closed());
        EXPECT_GT(w.volume, 0);
    }
    // The split itself: outer rings counter-clockwise, holes clockwise, empty rings dropped.
    for (RingList rings : {RingList{outer, hole, Ring()}, reversed(RingList{outer, hole, Ring()})}) {
        RingList holes{outer};
        gf_splitRingsByOrientation2f(rings, holes);
        ASSERT_EQ(rings.size(), 1u);
        ASSERT_EQ(holes.size(), 1u);
        EXPECT_GT(gf_signedArea2f(rings.front()), 0);
        EXPECT_LT(gf_signedArea2f(holes.front()), 0);
    }
}

// '8' in DejaVu Sans: one outer ring and two holes, so each cap is a disk with two holes.
TEST(TextMeshes, EightHasOneOuterRingAndTwoHolesPerCap)
{
    RingList rings = glyphRings(u'8'), holes;
    gf_splitRingsByOrientation2f(rings, holes);
    EXPECT_EQ(rings.size(), 1u);
    EXPECT_EQ(holes.size(), 2u);

    const TriangleSoup soup = text("8");
    const float top = boxOf(soup).z1;
    TriangleSoup topCap, bottomCap;
    for (const auto& t : soup) {
        const bool flat = t.v[0].z == t.v[1].z && t.v[1].z == t.v[2].z;
        if (flat && t.v[0].z == top && normalZ(t) > 0)
            topCap.push_back(t);
        if (flat && t.v[0].z == 0 && normalZ(t) < 0)
            bottomCap.push_back(t);
    }
    EXPECT_EQ(eulerCharacteristic(topCap), -1);
    EXPECT_EQ(eulerCharacteristic(bottomCap), -1);
    EXPECT_EQ(topCap.size(), bottomCap.size());
}

// The label's text: a closed outward solid, the tallest character 10 mm, 2 mm deep.
TEST(TextMeshes, TextIsAClosedSolidOfTheGivenHeightAndDepth)
{
    struct Case
    {
        bool bold, italic;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(std::to_string(c.bold) + std::to_string(c.italic));
        const TriangleSoup soup = text("Hi", 0, 1, 10, 2, kFace, c.bold, c.italic);
        ASSERT_TRUE(allFinite(soup));
        const WeldedSoup w = weldSoup(soup);
        EXPECT_TRUE(w.closed()) << w.borderEdges << " " << w.repeatedEdges;
        EXPECT_GT(w.volume, 0);
        const Box b = boxOf(soup);
        EXPECT_NEAR(b.y1 - b.y0, 10, 1e-4);
        EXPECT_EQ(b.z0, 0.0f);
        EXPECT_EQ(b.z1, 2.0f);
    }
}

// Every printable ASCII character in every style, judged by CGAL: the thickened outline of bold
// crosses itself at inner corners (B, R, a, g) and must be cleaned before it is extruded.
TEST(TextMeshes, EveryPrintableCharacterIsASoundSolidInEveryStyle)
{
    QString all;
    for (char16_t c = 0x21; c < 0x7F; ++c)
        all += QChar(c);
    for (const bool bold : {false, true}) {
        SCOPED_TRACE(bold ? "bold" : "regular");
        // One row at the font's scale, the characters a gap apart: one shell set to judge.
        bvk::Mesh3D row;
        row.fromTriangleSoup(text(all, 0, 1, 0, 2, kFace, bold));
        EXPECT_TRUE(isClosedOutward(row));
        EXPECT_TRUE(isSelfIntersectionFree(row));
        EXPECT_GT(cgalVolume(row), 0);
    }
    // Bold only adds material, character by character, upright and slanted (a shear keeps the
    // cleaned outline simple).
    for (const bool italic : {false, true})
        for (const QChar c : all) {
            SCOPED_TRACE(testing::Message() << c.toLatin1() << (italic ? " italic" : ""));
            const WeldedSoup bold = weldSoup(text(c, 0, 1, 0, 2, kFace, true, italic));
            const WeldedSoup plain = weldSoup(text(c, 0, 1, 0, 2, kFace, false, italic));
            EXPECT_TRUE(bold.closed());
            EXPECT_GT(bold.volume, plain.volume);
        }
}

TEST(TextMeshes, HeightZeroKeepsTheFontScaleAndDepthZeroGivesOneSheet)
{
    // Capitals of DejaVu Sans are 1493/2048 em tall, the wrapper's em is ten units.
    const Box h = boxOf(text("H", 0, 1, 0, 2));
    EXPECT_NEAR(h.y1 - h.y0, bvk::FreeTypeWord2D::kEmSize * 1493 / 2048, 1e-4);
    const Box small = boxOf(text("H", 0, 1, 0.0005f, 2));
    EXPECT_EQ(small.y1, h.y1);

    for (const float depth : {0.0f, 0.0009f}) {
        const TriangleSoup sheet = text("Ab", 0, 1, 10, depth);
        ASSERT_FALSE(sheet.empty());
        for (const auto& t : sheet) {
            for (const P3& p : t.v)
                EXPECT_EQ(p.z, depth);
            EXPECT_GT(normalZ(t), 0);
        }
    }
}

// A leading blank has no box: the rest aligns on the first drawn character, not on the
// empty box's sentinel. A text of blanks draws nothing and scales nothing.
TEST(TextMeshes, LeadingBlanksAndBlankTexts)
{
    for (const int layout : {0, 1, 2, 3, 7}) {
        SCOPED_TRACE(layout);
        const TriangleSoup soup = text(" a", layout, layout >= 2 ? 50 : 1);
        ASSERT_FALSE(soup.empty());
        const Box b = boxOf(soup);
        const float reach = layout >= 2 ? 80 : 30;
        for (const float v : {b.x0, b.x1, b.y0, b.y1, b.z0, b.z1})
            EXPECT_LT(std::fabs(v), reach);
        EXPECT_EQ(soup.size(), text("a", layout).size());
    }
    // The blank takes no width, only its gap.
    const Box a = boxOf(text("a")), ba = boxOf(text(" a", 0, 3)), aba = boxOf(text("a a", 0, 3));
    EXPECT_NEAR(ba.x1 - ba.x0, a.x1 - a.x0, 1e-4);
    EXPECT_NEAR(aba.x1 - aba.x0, 2 * (a.x1 - a.x0) + 2 * 3, 1e-4);

    TriangleSoup soup{TriangleSoup::value_type()};
    for (const QString& s : {QString(), QStringLiteral(" "), QStringLiteral(" \u00A0 ")}) {
        EXPECT_FALSE(bvk::makeTextMesh(soup, s, kFace, false, false, 0, 1, 10, 2));
        EXPECT_TRUE(soup.empty());
    }
}

TEST(TextMeshes, UnknownFamilyFallsBackToTheDefaultSansFace)
{
    const TriangleSoup fallback = text("Hi", 0, 1, 10, 2, QStringLiteral("No Such Family 7f3e"));
    ASSERT_FALSE(fallback.empty());
    EXPECT_TRUE(sameSoup(fallback, text("Hi", 0, 1, 10, 2, QStringLiteral("sans-serif"))));
}

TEST(TextMeshes, CharacterTheFontLacksFailsTheWholeTextWithALogLine)
{
    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    TriangleSoup soup{TriangleSoup::value_type()};
    const bool made = bvk::makeTextMesh(soup, QStringLiteral("AB") + QChar(0xD800) + "C", kFace, false, false, 0, 1, 10, 2);
    qInstallMessageHandler(previous);
    EXPECT_FALSE(made);
    EXPECT_TRUE(soup.empty());
    ASSERT_EQ(g_log.size(), 1);
    EXPECT_TRUE(g_log[0].startsWith(QLatin1String("FreeType2:"))) << g_log[0].toStdString();
    EXPECT_TRUE(g_log[0].contains(QLatin1String("U+D800"))) << g_log[0].toStdString();
}

TEST(TextMeshes, ChineseTextInAFaceThatHasIt)
{
    TriangleSoup soup;
    EXPECT_TRUE(bvk::makeTextMesh(soup, QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87"), QStringLiteral("WenQuanYi Micro Hei"),
                                  false, false, 0, 1, 10, 2));
    const Box b = boxOf(soup);
    EXPECT_GE(b.y1 - b.y0, 10 - 1e-4);
    EXPECT_LT(b.y1 - b.y0, 12);
}

// "ABC" at the font's scale: each character's triangles are its own soup moved as the layouts
// of the layout items say.
TEST(TextMeshes, LayoutsPlaceTheCharactersBoxes)
{
    const float depth = 2;
    std::vector<TriangleSoup> single;
    for (const char16_t c : {u'A', u'B', u'C'})
        single.push_back(text(QString(QChar(c)), 0, 1, 0, depth));
    const auto pieces = [&](const TriangleSoup& all) {
        std::vector<TriangleSoup> out;
        size_t at = 0;
        for (const TriangleSoup& s : single) {
            EXPECT_LE(at + s.size(), all.size());
            out.emplace_back(all.begin() + long(at), all.begin() + long(at + s.size()));
            at += s.size();
        }
        EXPECT_EQ(at, all.size());
        return out;
    };

    // Row: boxes left to right with the gap between them, each keeping its own y.
    const float gap = 1.5f;
    std::vector<TriangleSoup> row = pieces(text("ABC", 0, gap, 0, depth));
    for (size_t k = 0; k < 3; ++k) {
        const Box own = boxOf(single[k]), placed = boxOf(row[k]);
        EXPECT_NEAR(placed.y0, own.y0, 1e-4);
        EXPECT_NEAR(placed.y1, own.y1, 1e-4);
        EXPECT_NEAR(placed.x1 - placed.x0, own.x1 - own.x0, 1e-4);
        EXPECT_EQ(placed.z0, 0.0f);
        if (k == 0)
            EXPECT_NEAR(placed.x0, own.x0, 1e-4);
        else
            EXPECT_NEAR(placed.x0, boxOf(row[k - 1]).x1 + gap, 1e-4);
    }

    // Column: one left edge, rows going down with the gap between them.
    std::vector<TriangleSoup> column = pieces(text("ABC", 1, gap, 0, depth));
    for (size_t k = 0; k < 3; ++k) {
        const Box own = boxOf(single[k]), placed = boxOf(column[k]);
        EXPECT_NEAR(placed.x0, boxOf(single[0]).x0, 1e-4);
        EXPECT_NEAR(placed.y1 - placed.y0, own.y1 - own.y0, 1e-4);
        if (k == 0)
            EXPECT_NEAR(placed.y1, own.y1, 1e-4);
        else
            EXPECT_NEAR(placed.y1, boxOf(column[k - 1]).y0 - gap, 1e-4);
    }

    // Circles: character k is turned by a_k about its box centre c and its centre put at the
    // top of the circle turned by a_k, a_k = 90 degrees - k step: from 9 o'clock clockwise.
    const float radius = 50;
    for (const bool half : {false, true}) {
        SCOPED_TRACE(half ? "half circle" : "full circle");
        const double step = half ? 3.14159265358979 / 2 : 2 * 3.14159265358979 / 3;
        std::vector<TriangleSoup> arc = pieces(text("ABC", half ? 3 : 2, radius, 0, depth));
        for (size_t k = 0; k < 3; ++k) {
            const double a = 3.14159265358979 / 2 - double(k) * step, cs = std::cos(a), sn = std::sin(a);
            const Box own = boxOf(single[k]);
            const double cx = (own.x0 + own.x1) / 2, cy = (own.y0 + own.y1) / 2;
            for (size_t i = 0; i < single[k].size(); ++i)
                for (int j = 0; j < 3; ++j) {
                    const P3& p = single[k][i].v[j];
                    const P3& q = arc[k][i].v[j];
                    const double x = p.x - cx, y = p.y - cy + radius;
                    ASSERT_NEAR(q.x, cs * x - sn * y, 2e-4) << k;
                    ASSERT_NEAR(q.y, sn * x + cs * y, 2e-4) << k;
                    ASSERT_EQ(q.z, p.z);
                }
        }
    }

    // Any other layout leaves the characters where the alignment put them: centred on A.
    std::vector<TriangleSoup> stacked = pieces(text("ABC", 9, gap, 0, depth));
    const Box a = boxOf(single[0]);
    for (const TriangleSoup& s : stacked)
        EXPECT_NEAR((boxOf(s).x0 + boxOf(s).x1) / 2, (a.x0 + a.x1) / 2, 1e-4);
}

// Each call owns its glyph wrapper and its polygon-wrapper objects.
TEST(TextMeshes, ThreadsBuildTheSameSoupsAsOneThread)
{
    struct Job
    {
        QString text;
        int layout;
        bool bold, italic;
    };
    const std::vector<Job> jobs{{"Laminora 6", 0, false, false}, {"ABC", 2, true, false}, {"8%&@", 1, false, true},
                                {"Qg", 3, true, true}};
    const auto build = [&](size_t j) {
        TriangleSoup soup;
        bvk::makeTextMesh(soup, jobs[j].text, kFace, jobs[j].bold, jobs[j].italic, jobs[j].layout, 20, 8, 1.5f);
        TriangleSoup digitSoup;
        bvk::makeTextOutlineMesh(digitSoup, jobs[j].text + "12:30.8", kW, kH, kT, 1, 2, 0.3f);
        soup.insert(soup.end(), digitSoup.begin(), digitSoup.end());
        return soup;
    };
    std::vector<TriangleSoup> serial;
    for (size_t j = 0; j < jobs.size(); ++j)
        serial.push_back(build(j));
    for (int round = 0; round < 2; ++round) {
        std::vector<TriangleSoup> parallel(jobs.size());
        std::vector<std::thread> threads;
        for (size_t j = 0; j < jobs.size(); ++j)
            threads.emplace_back([&, j] { parallel[j] = build(j); });
        for (std::thread& t : threads)
            t.join();
        for (size_t j = 0; j < jobs.size(); ++j) {
            ASSERT_FALSE(serial[j].empty());
            EXPECT_TRUE(sameSoup(parallel[j], serial[j])) << jobs[j].text.toStdString();
        }
    }
}
