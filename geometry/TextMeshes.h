#pragma once

// Solid text: characters of an installed outline font, and digit-display characters built from
// bars. Float millimetres; each character is extruded from z = 0 up to the depth and the
// characters are laid out with LayoutItem.

#include "geometry/Primitive.h"
#include "geometry/TriangleSoup.h"

#include <QString>

#include <cstring>
#include <list>
#include <type_traits>
#include <vector>

namespace bvk {

// Empties the soup, then one character per UTF-16 unit of text in the family's outline font
// (a family that is not installed falls back to the default sans font): the region its rings
// fill under the non-zero rule (so a bold outline that crosses itself is cleaned), holes found by
// orientation, walls and a top cap at z = depth, a bottom cap when depth > 0.001 (a single
// flat sheet at z = depth below 0.001). Scaled together in x and y so that the tallest
// character is height tall (|height| < 0.001 keeps the font's scale), aligned on the first
// character that has an outline, then laid out by layout: 0 a row and 1 a column with spacing
// as the gap, 2 a full and 3 a half circle with spacing as the radius, any other value as
// aligned. A character the font cannot draw writes "FreeType2:" and the reason to the debug
// log, leaves the soup empty and puts in refusal (when given) a sentence for the user that
// names the character, its code point and the font. True when the soup holds a triangle (and
// refusal is then empty); false for non-finite numbers.
bool makeTextMesh(TriangleSoup& soup, const QString& text, const QString& family, bool bold, bool italic, int layout,
                  float spacing, float height, float depth, QString* refusal = nullptr);
// Empties the soup, then a digit display: every unit whose low byte is '0'-'9', '-', '.' or ':'
// becomes that character in a cellWidth x cellHeight cell of bars stroke wide with bevel end
// chamfers, extruded to depth and capped both ends; other units, and characters whose bars are
// too thin to unite into anything, are skipped. Characters stand in a row gap apart; '1', '-'
// and ':' (units below 0x100 only) keep their full cell width through degenerate marker
// triangles, '.' its full cell height. True when the soup holds a triangle; false for
// non-finite numbers.
bool makeTextOutlineMesh(TriangleSoup& soup, const QString& text, float cellWidth, float cellHeight, float stroke,
                         float gap, float depth, float bevel);

} // namespace bvk

// Sorts one character's rings by the sign of their areas: rings keeps those turning
// counter-clockwise, holes (emptied first) gets the clockwise ones; empty rings are dropped.
// When the areas sum below zero the font turned its outlines the other way: every ring is then
// reversed and the lists exchanged, so outer rings always end counter-clockwise.
void gf_splitRingsByOrientation2f(std::list<std::vector<bvk::Point<2, float>>>& rings,
                                  std::list<std::vector<bvk::Point<2, float>>>& holes);
// One character's solid from its glyph rings (consumed, either orientation): the region they
// fill under the non-zero rule (rings that cross themselves or one another are united), split by
// orientation, the walls of every ring and hole from z = 0 to depth, then the caps as above.
void gf_appendGlyphSolid(bvk::TriangleSoup& soup, std::list<std::vector<bvk::Point<2, float>>>& rings, float depth);

// out := values regrouped n to an element in order (two to a point for n = 2); a trailing
// incomplete group is dropped, and so is everything when an element is not n values. values is
// consumed.
template <typename Group, typename Value>
void gf_packIntGroups(std::vector<Group>& out, std::vector<Value>&& values, int n)
{
    static_assert(sizeof(Value) == 4 && std::is_trivially_copyable<Value>::value, "4-byte values");
    static_assert(std::is_trivially_copyable<Group>::value, "plain groups");
    out.clear();
    if (n > 0 && sizeof(Group) == size_t(n) * sizeof(Value)) {
        out.resize(values.size() / size_t(n));
        if (!out.empty())
            std::memcpy(static_cast<void*>(out.data()), values.data(), out.size() * sizeof(Group));
    }
    std::vector<Value>().swap(values);
}

// The united outline of one display character ('0'-'9', '-', '.', ':') of a W x H cell centred
// on the origin: outer rings counter-clockwise, holes clockwise, each closed. The bars are
// united in integer micrometres. False, rings untouched, for any other character.
bool gf_segmentGlyph2f(std::list<std::vector<bvk::Point<2, float>>>& rings, char ch, float stroke, float cellWidth,
                       float cellHeight, float bevel);
// One display bar centred on the origin, counter-clockwise and not closed: a plain rectangle
// for |bevel| < 0.001, chamfered ends for a bevel below half the thickness, pointed ends above
// it (a bevel within 0.001 of the half is taken 0.01 smaller). Horizontal and upright.
void gf_segmentBarH2f(std::vector<bvk::Point<2, float>>& ring, float thickness, float length, float bevel);
void gf_segmentBarV2f(std::vector<bvk::Point<2, float>>& ring, float thickness, float length, float bevel);

// Alignment points of a row, (centre x, 0, min z), and of a column, (min x, centre y, min z).
// For an empty box the centre is 0 and the rest is copied as it stands.
void gf_boxBaseMidX(bvk::Point<3, float>& out, const bvk::Primitive<3, 2, float>& box);
void gf_boxBaseMidY(bvk::Point<3, float>& out, const bvk::Primitive<3, 2, float>& box);
