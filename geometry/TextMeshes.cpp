#include "geometry/TextMeshes.h"

#include "external/ClipClipper.h"
#include "external/glyph/FreeTypeWord2D.h"
#include "geometry/LayoutItem.h"
#include "geometry/Math3D.h"
#include "geometry/Polyline.h"
#include "geometry/RingTools.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

using bvk::LayoutItem;
using bvk::Point;
using bvk::Primitive;
using bvk::TriangleSoup;
using Ring2 = std::vector<Point<2, float>>;
using RingList = std::list<Ring2>;

namespace {

bool allFinite(std::initializer_list<float> values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Moves every later item onto the alignment point of the first item that has a box. Items
// without a box hold no triangle; an empty box's point carries the 1.1e20 sentinel, which
// would throw every other character that far away.
void alignOnFirstDrawn(std::vector<LayoutItem>& items, bool column)
{
    const auto point = [column](Point<3, float>& out, const Primitive<3, 2, float>& box) {
        if (column)
            gf_boxBaseMidY(out, box);
        else
            gf_boxBaseMidX(out, box);
    };
    const auto first = std::find_if(items.begin(), items.end(), [](const LayoutItem& i) { return !i.box.isEmpty(); });
    if (first == items.end())
        return;
    Point<3, float> anchor;
    point(anchor, first->box);
    for (auto it = std::next(first); it != items.end(); ++it) {
        if (it->box.isEmpty())
            continue;
        Point<3, float> own;
        point(own, it->box);
        const Point<3, float> d = anchor - own;
        if (std::fabs(d.x) < 0.001 && std::fabs(d.y) < 0.001 && std::fabs(d.z) < 0.001)
            continue;
        it->box.shift(d);
        const float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, d.x, d.y, d.z, 1};
        gf_multMatrix4(it->matrix, move);
    }
}

// The seven bars of a digit cell: middle, upper left, top, upper right, lower right, bottom,
// lower left. Bit i of the mask keeps bar i.
void segmentBars(std::vector<Ring2>& bars, unsigned mask, float t, float w, float h, float c)
{
    const float b = (w - t) / 2, v = (h - t) / 2, e = v / 2;
    const struct
    {
        bool horizontal;
        float x, y;
    } place[7] = {{true, 0, 0}, {false, -b, e}, {true, 0, v}, {false, b, e}, {false, b, -e}, {true, 0, -v}, {false, -b, -e}};
    Ring2 horizontal, upright;
    gf_segmentBarH2f(horizontal, t, w - t, c);
    gf_segmentBarV2f(upright, t, v, c);
    for (int i = 0; i < 7; ++i) {
        if (!(mask & (1u << i)))
            continue;
        Ring2 bar = place[i].horizontal ? horizontal : upright;
        for (Point<2, float>& p : bar) {
            p.x += place[i].x;
            p.y += place[i].y;
        }
        bars.push_back(std::move(bar));
    }
}

// '-', '.' and ':'; false for any other character.
bool segmentSigns(std::vector<Ring2>& bars, char ch, float t, float w, float h, float c)
{
    const auto square = [&](float y) {
        Ring2 ring;
        gf_ringRectangle2f(ring, t, t, true);
        for (Point<2, float>& p : ring)
            p.y += y;
        bars.push_back(std::move(ring));
    };
    switch (ch) {
    case '-':
        segmentBars(bars, 1u, t, w, h, c);
        return true;
    case '.':
        square(-(h - t) / 2);
        return true;
    case ':':
        square((h - t) / 4);
        square(-(h - t) / 4);
        return true;
    default:
        return false;
    }
}

// The bars each digit keeps, bit i for bar i in the order of segmentBars.
constexpr unsigned kDigitBars[10] = {
    0x7E, // 0: 1 2 3 4 5 6
    0x18, // 1: 3 4
    0x6D, // 2: 0 2 3 5 6
    0x3D, // 3: 0 2 3 4 5
    0x1B, // 4: 0 1 3 4
    0x37, // 5: 0 1 2 4 5
    0x77, // 6: 0 1 2 4 5 6
    0x1C, // 7: 2 3 4
    0x7F, // 8: all
    0x3F, // 9: 0 1 2 3 4 5
};

// The region the rings fill under the non-zero rule, on an integer grid of grid points to the
// unit: outer rings counter-clockwise, holes clockwise. False when the union fails.
template <typename Rings>
bool unitePaths(bvk::Paths64& united, const Rings& rings, double grid)
{
    bvk::ClipClipper clipper;
    bvk::Path64 path;
    for (const Ring2& ring : rings) {
        path.clear();
        path.reserve(ring.size());
        for (const Point<2, float>& p : ring)
            path.emplace_back(std::llround(p.x * grid), std::llround(p.y * grid));
        clipper.addSubject(path);
    }
    return clipper.execUnion(united, true);
}

// The region the rings fill under the non-zero rule, as simple rings in out: outer ones
// counter-clockwise, holes clockwise, each closed. The union runs on an integer grid of grid
// points to the unit.
template <typename Rings>
void uniteRings(RingList& out, const Rings& rings, double grid)
{
    out.clear();
    bvk::Paths64 united;
    if (!unitePaths(united, rings, grid))
        return;
    for (const bvk::Path64& p : united) {
        Ring2 ring;
        ring.reserve(p.size() + 1);
        for (const bvk::Point64& q : p)
            ring.emplace_back(float(double(q.x) / grid), float(double(q.y) / grid));
        gf_closeRing2f(ring);
        out.push_back(std::move(ring));
    }
}

// Glyph units (ten to the em) to the grid of the glyph union: far finer than the curve
// flattening, and coarse enough that distinct grid points stay distinct in float.
constexpr double kGlyphGrid = 1e5;
// Whether q lies on the segment from a to b, ends excluded, in exact integer arithmetic.
bool onSegment(const bvk::Point64& q, const bvk::Point64& a, const bvk::Point64& b)
{
    if (q == a || q == b)
        return false;
    if (q.x < std::min(a.x, b.x) || q.x > std::max(a.x, b.x) || q.y < std::min(a.y, b.y) || q.y > std::max(a.y, b.y))
        return false;
    // Products of two glyph-grid differences (below 2^25) stay far inside int64.
    return (b.x - a.x) * (q.y - a.y) == (b.y - a.y) * (q.x - a.x);
}

// The points of the rings that touch another side: a point two rings share, or one lying on
// a side it does not end. Sides are sorted into a grid of buckets over the rings' box.
std::vector<std::vector<char>> touchingPoints(const bvk::Paths64& rings)
{
    std::vector<std::vector<char>> touching(rings.size());
    std::map<std::pair<int64_t, int64_t>, int> uses;
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    size_t sides = 0;
    for (size_t r = 0; r < rings.size(); ++r) {
        touching[r].assign(rings[r].size(), 0);
        sides += rings[r].size();
        for (const bvk::Point64& p : rings[r]) {
            ++uses[{p.x, p.y}];
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
    }
    if (sides == 0)
        return touching;
    const int64_t cells = std::max<int64_t>(1, int64_t(std::sqrt(double(sides))));
    const int64_t w = (x1 - x0) / cells + 1, h = (y1 - y0) / cells + 1;
    std::vector<std::vector<std::pair<size_t, size_t>>> buckets(size_t(cells * cells));
    for (size_t r = 0; r < rings.size(); ++r) {
        const bvk::Path64& ring = rings[r];
        for (size_t i = 0; i < ring.size(); ++i) {
            const bvk::Point64& a = ring[i];
            const bvk::Point64& b = ring[(i + 1) % ring.size()];
            for (int64_t cx = (std::min(a.x, b.x) - x0) / w; cx <= (std::max(a.x, b.x) - x0) / w; ++cx)
                for (int64_t cy = (std::min(a.y, b.y) - y0) / h; cy <= (std::max(a.y, b.y) - y0) / h; ++cy)
                    buckets[size_t(cy * cells + cx)].emplace_back(r, i);
        }
    }
    for (size_t r = 0; r < rings.size(); ++r)
        for (size_t i = 0; i < rings[r].size(); ++i) {
            const bvk::Point64& q = rings[r][i];
            if (uses[{q.x, q.y}] > 1) {
                touching[r][i] = 1;
                continue;
            }
            for (const auto& [s, j] : buckets[size_t((q.y - y0) / h * cells + (q.x - x0) / w)]) {
                const bvk::Path64& other = rings[s];
                if (onSegment(q, other[j], other[(j + 1) % other.size()])) {
                    touching[r][i] = 1;
                    break;
                }
            }
        }
    return touching;
}

// Grid points a ring's touching point moves into its own material: a thousandth of a glyph unit
// (a ten-thousandth of the em), far below what a printer resolves, and still tens of float
// steps wide half a metre along a laid-out line of text.
constexpr double kGlyphParting = 100.0;

// After the union, rings can still touch: a ring over a letter that bold grows into it, strokes
// that meet at a corner or end on another's side, a hole pinched against the outline. Extruded,
// a shared point is a wall edge of four faces, and a point on another ring's side splits that
// side in the cap but not in the wall. Each touching point moves into its ring's own material,
// which lies to the left of the ring's way round (outer rings turn counter-clockwise, holes
// clockwise), along the bisector of its corner, by kGlyphParting or a third of its shorter side:
// the outlines part there by a hair and nothing else moves.
void partTouchingRings(bvk::Paths64& rings)
{
    const std::vector<std::vector<char>> touching = touchingPoints(rings);
    for (size_t r = 0; r < rings.size(); ++r) {
        bvk::Path64& ring = rings[r];
        const size_t n = ring.size();
        if (n < 3)
            continue;
        const bvk::Path64 original = ring;
        for (size_t i = 0; i < n; ++i) {
            if (!touching[r][i])
                continue;
            const bvk::Point64& p = original[i];
            const bvk::Point64& a = original[(i + n - 1) % n];
            const bvk::Point64& b = original[(i + 1) % n];
            const double ux = double(a.x - p.x), uy = double(a.y - p.y);
            const double wx = double(b.x - p.x), wy = double(b.y - p.y);
            const double lu = std::hypot(ux, uy), lw = std::hypot(wx, wy);
            if (lu == 0.0 || lw == 0.0)
                continue;
            double dx = ux / lu + wx / lw, dy = uy / lu + wy / lw;
            // Turning right, the material's wedge is the reflex side of the corner.
            const double turn = (-ux) * wy - (-uy) * wx;
            if (turn < 0.0) {
                dx = -dx;
                dy = -dy;
            }
            double length = std::hypot(dx, dy);
            if (length < 1e-9) {
                // A straight run: the left normal of the way round.
                dx = -wy / lw;
                dy = wx / lw;
                length = 1.0;
            }
            const double move = std::min(kGlyphParting, std::min(lu, lw) / 3.0);
            ring[i] = bvk::Point64(p.x + std::llround(dx / length * move), p.y + std::llround(dy / length * move));
        }
    }
}

// The region the glyph's rings fill under the non-zero rule as closed rings (outer ones
// counter-clockwise, holes clockwise), rings that touched parted (partTouchingRings).
void uniteGlyphRings(RingList& out, const RingList& rings)
{
    out.clear();
    bvk::Paths64 united;
    if (!unitePaths(united, rings, kGlyphGrid))
        return;
    partTouchingRings(united);
    for (const bvk::Path64& p : united) {
        if (p.size() < 3)
            continue;
        Ring2 ring;
        ring.reserve(p.size() + 1);
        for (const bvk::Point64& q : p)
            ring.emplace_back(float(double(q.x) / kGlyphGrid), float(double(q.y) / kGlyphGrid));
        // Closed by repeating the first point exactly: a short last side is a side like any other.
        ring.push_back(ring.front());
        out.push_back(std::move(ring));
    }
}

// The refusal of the character at unit i of text (both units of a pair outside the basic
// plane) in the font of that family.
QString missingCharacterText(const QString& text, int i, const QString& family)
{
    QString character(text[i]);
    uint code = text[i].unicode();
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        character += text[i + 1];
        code = QChar::surrogateToUcs4(text[i], text[i + 1]);
    }
    const QString point = QStringLiteral("U+%1").arg(code, 4, 16, QLatin1Char('0')).toUpper();
    return QCoreApplication::translate("bvk::TextMeshes", "字体“%1”中没有字符“%2”（%3），无法生成文字")
        .arg(family, character, point);
}

void appendMarker(TriangleSoup& soup, float x, float y)
{
    const Point<3, float> p(x, y, 0.0f);
    soup.push_back({{p, p, p}});
}

} // namespace

void gf_boxBaseMidX(Point<3, float>& out, const Primitive<3, 2, float>& box)
{
    out = {box.isEmpty() ? 0.0f : (box.x0 + box.x1) / 2, 0.0f, box.z0};
}

void gf_boxBaseMidY(Point<3, float>& out, const Primitive<3, 2, float>& box)
{
    out = {box.x0, box.isEmpty() ? 0.0f : (box.y0 + box.y1) / 2, box.z0};
}

void gf_splitRingsByOrientation2f(RingList& rings, RingList& holes)
{
    holes.clear();
    if (rings.empty())
        return;
    double sum = 0.0;
    for (Ring2& ring : rings) {
        const double area = gf_signedArea2f(ring);
        sum += area;
        if (area < 0) {
            holes.push_back(std::move(ring));
            ring.clear();
        }
    }
    rings.remove_if([](const Ring2& ring) { return ring.empty(); });
    if (sum < 0) {
        for (Ring2& ring : rings)
            std::reverse(ring.begin(), ring.end());
        for (Ring2& ring : holes)
            std::reverse(ring.begin(), ring.end());
        rings.swap(holes);
    }
}

void gf_appendGlyphSolid(TriangleSoup& soup, RingList& rings, float depth)
{
    // A thickened (bold) outline crosses itself at inner corners, and some fonts overlap their
    // contours: extruded as they stand, such rings give walls that cut through one another.
    RingList united;
    uniteGlyphRings(united, rings);
    rings.swap(united);
    RingList holes;
    gf_splitRingsByOrientation2f(rings, holes);
    for (const Ring2& ring : rings)
        gf_extrudeRing(soup, ring, depth);
    for (const Ring2& ring : holes)
        gf_extrudeRing(soup, ring, depth);
    gf_capRingLists(soup, rings, holes, depth, true, depth > 0.001f);
}

void gf_segmentBarH2f(Ring2& ring, float t, float length, float c)
{
    ring.clear();
    if (std::fabs(c) < 0.001f) {
        gf_ringRectangle2f(ring, length, t, false);
        return;
    }
    const float a = t / 2, b = length / 2;
    if (std::fabs(a - c) < 0.001f)
        c -= 0.01f;
    const float e = std::fabs(a - c);
    if (c < a)
        ring = {{-b, e}, {-b, -e}, {c - b, -a}, {b - c, -a}, {b, -e}, {b, e}, {b - c, a}, {c - b, a}};
    else
        ring = {{e - b, 0}, {c - b, -a}, {b - c, -a}, {b - e, 0}, {b - c, a}, {c - b, a}};
}

void gf_segmentBarV2f(Ring2& ring, float t, float length, float c)
{
    if (std::fabs(c) < 0.001f) {
        ring.clear();
        gf_ringRectangle2f(ring, t, length, false);
        return;
    }
    // The bevelled bar turned a quarter turn counter-clockwise, point by point.
    gf_segmentBarH2f(ring, t, length, c);
    for (Point<2, float>& p : ring)
        p = {-p.y, p.x};
}

bool gf_segmentGlyph2f(RingList& rings, char ch, float t, float w, float h, float c)
{
    std::vector<Ring2> bars;
    if (ch >= '0' && ch <= '9')
        segmentBars(bars, kDigitBars[ch - '0'], t, w, h, c);
    else if (!segmentSigns(bars, ch, t, w, h, c))
        return false;
    // Bars in micrometres.
    uniteRings(rings, bars, 1000.0);
    return true;
}

namespace bvk {

bool makeTextMesh(TriangleSoup& soup, const QString& text, const QString& family, bool bold, bool italic, int layout,
                  float spacing, float height, float depth, QString* refusal)
{
    soup.clear();
    if (refusal)
        refusal->clear();
    if (!allFinite({spacing, height, depth}))
        return false;
    // Each call owns its wrapper: calls on separate threads share no font state.
    FreeTypeWord2D word;
    word.setFamily(family);
    const int count = text.size();
    std::vector<TriangleSoup> soups;
    soups.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QChar ch = text[i];
        if (!word.makeWord(ch.unicode(), bold, italic)) {
            qDebug().noquote() << "FreeType2:" << word.errMesg();
            if (refusal)
                *refusal = missingCharacterText(text, i, word.faceName().isEmpty() ? family : word.faceName());
            return false;
        }
        RingList rings;
        for (std::vector<float>& contour : word.contours) {
            rings.emplace_back();
            gf_packIntGroups(rings.back(), std::move(contour), 2);
        }
        soups.emplace_back();
        gf_appendGlyphSolid(soups.back(), rings, depth);
    }

    std::vector<LayoutItem> items;
    gf_layoutItemsFromSoups(soups, items, height);
    alignOnFirstDrawn(items, layout == 1);
    const float centre[2] = {0.0f, 0.0f};
    switch (layout) {
    case 0:
        gf_layoutInGrid(items, count, spacing, 1, 0.0f);
        break;
    case 1:
        gf_layoutInGrid(items, 1, 0.0f, count, spacing);
        break;
    case 2:
        gf_layoutOnArc(items, spacing, centre, false);
        break;
    case 3:
        gf_layoutOnArc(items, spacing, centre, true);
        break;
    default:
        break;
    }
    gf_appendLaidOut(soup, soups, items);
    return !soup.empty();
}

bool makeTextOutlineMesh(TriangleSoup& soup, const QString& text, float w, float h, float t, float gap, float depth,
                         float bevel)
{
    soup.clear();
    if (!allFinite({w, h, t, gap, depth, bevel}))
        return false;
    std::vector<TriangleSoup> soups;
    for (const QChar ch : text) {
        const ushort unit = ch.unicode();
        RingList rings;
        if (!gf_segmentGlyph2f(rings, char(unit & 0xFF), t, w, h, bevel))
            continue;
        soups.emplace_back();
        TriangleSoup& s = soups.back();
        for (const Ring2& ring : rings)
            gf_extrudeRing(s, ring, depth);
        gf_capRingList(s, rings, depth, true, true);
        // Bars too thin to unite into anything: markers alone would pass an empty character
        // off as a part.
        if (s.empty()) {
            soups.pop_back();
            continue;
        }
        // Markers widen narrow characters' boxes to the cell so that the row spaces them
        // like the others; only the 8-bit units get them.
        switch (unit) {
        case '1':
            appendMarker(s, -w / 2, 0.0f);
            break;
        case '.':
            appendMarker(s, 0.0f, h / 2);
            break;
        case '-':
        case ':':
            appendMarker(s, -w / 2, 0.0f);
            appendMarker(s, w / 2, 0.0f);
            break;
        default:
            break;
        }
    }
    std::vector<LayoutItem> items;
    gf_layoutItemsFromSoups(soups, items, 0.0f);
    alignOnFirstDrawn(items, false);
    gf_layoutInGrid(items, int(items.size()), gap, 1, 0.0f);
    gf_appendLaidOut(soup, soups, items);
    return !soup.empty();
}

} // namespace bvk
