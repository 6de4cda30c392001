#include "geometry/StrokeFont.h"

#include <cstring>

namespace bvk {

namespace {

struct GlyphStrokes
{
    char glyph;
    char base;           // glyph whose strokes come first, or 0
    const char* strokes; // groups of four digits x0 y0 x1 y1
};

// x digits are eighths of the width from the left edge (0 left, 4 centre, 8 right; only
// 0, 2, 3, 4, 5, 6, 8 are used), y digits quarters of the height from the bottom (0 to 4).
constexpr GlyphStrokes kGlyphs[36] = {
    {'0', 0, "0080 8084 8404 0400"},
    {'1', 0, "4044 4403 0080"},
    {'2', 0, "0484 8482 8202 0200 0080"},
    {'3', 0, "0484 8480 8000 2282"},
    {'4', 0, "6064 6401 0181"},
    {'5', 0, "8404 0402 0282 8280 8000"},
    {'6', '5', "0200"},
    {'7', 0, "0484 8440"},
    {'8', '0', "0282"},
    {'9', '5', "8284"},
    {'A', 0, "0034 3454 5480 2262"},
    {'B', 0, "0004 0464 6462 0262 6281 8160 6000"},
    {'C', 0, "8424 2403 0301 0120 2080"},
    {'D', 0, "0004 0464 6483 8381 8160 6000"},
    {'E', 'F', "0080"},
    {'F', 0, "0004 0484 0262"},
    {'G', 'C', "4282 8280"},
    {'H', 0, "0004 8084 0282"},
    {'I', 0, "4044 2464 2060"},
    {'J', 0, "8480 8000 0001"},
    {'K', 0, "0004 0242 4284 4280"},
    {'L', 0, "0400 0080"},
    {'M', 0, "0004 0442 4284 8480"},
    {'N', 0, "0004 0480 8084"},
    {'O', 0, "4403 0301 0140 4081 8183 8344"},
    {'P', 0, "0004 0484 8482 8202"},
    {'Q', 'O', "4280"},
    {'R', 'P', "4280"},
    {'S', 0, "8424 2403 0381 8160 6000"},
    {'T', 0, "0484 4440"},
    {'U', 0, "0400 0080 8084"},
    {'V', 0, "0440 4084"},
    {'W', 0, "0420 2043 4360 6084"},
    {'X', 0, "0480 0084"},
    {'Y', 0, "0442 8442 4240"},
    {'Z', 0, "0484 8400 0080"},
};

const GlyphStrokes* findGlyph(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return &kGlyphs[c - '0'];
    if (c >= 'A' && c <= 'Z')
        return &kGlyphs[10 + (c - 'A')];
    return nullptr;
}

// The grid value in float as the centre plus or minus a half, quarter or eighth of the size.
float gridX(char digit, float cx, float w)
{
    switch (digit) {
    case '0': return cx - w * 0.5f;
    case '2': return cx - w * 0.25f;
    case '3': return cx - w * 0.125f;
    case '5': return cx + w * 0.125f;
    case '6': return cx + w * 0.25f;
    case '8': return cx + w * 0.5f;
    default: return cx;
    }
}

float gridY(char digit, float cy, float h)
{
    switch (digit) {
    case '0': return cy - h * 0.5f;
    case '1': return cy - h * 0.25f;
    case '3': return cy + h * 0.25f;
    case '4': return cy + h * 0.5f;
    default: return cy;
    }
}

void appendStrokes(std::vector<Primitive<2, 2, float>>& segments, const char* strokes, const float cell[4])
{
    for (const char* s = strokes;; s += 4) {
        while (*s == ' ')
            ++s;
        if (std::strlen(s) < 4)
            break;
        Primitive<2, 2, float> seg;
        seg.x0 = gridX(s[0], cell[0], cell[2]);
        seg.y0 = gridY(s[1], cell[1], cell[3]);
        seg.x1 = gridX(s[2], cell[0], cell[2]);
        seg.y1 = gridY(s[3], cell[1], cell[3]);
        segments.push_back(seg);
    }
}

} // namespace

void strokeGlyph(int ch, std::vector<Primitive<2, 2, float>>& segments, const float cell[4])
{
    segments.clear();
    // toupper as in the C locale, whatever locale the process runs in.
    unsigned char c = static_cast<unsigned char>(static_cast<char>(ch));
    if (c >= 'a' && c <= 'z')
        c = static_cast<unsigned char>(c - 'a' + 'A');
    if (const GlyphStrokes* g = findGlyph(c)) {
        if (g->base)
            appendStrokes(segments, findGlyph(static_cast<unsigned char>(g->base))->strokes, cell);
        appendStrokes(segments, g->strokes, cell);
    }
    segments.shrink_to_fit();
}

} // namespace bvk
