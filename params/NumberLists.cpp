/*
 * Turns separated text into number vectors and back. Both parsers share one template that cuts the
 * text into pieces and hands each to a converter; both joiners go through TextListWriter, which
 * appends to a string its caller owns. The writer puts a separator behind each number, so the
 * joiners have to strip the last one.
 */
#include "params/NumberLists.h"

#include "foundation/KeyValueConfig.h"
#include "foundation/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <type_traits>

namespace {

// Pieces are read in place, one reused buffer for the terminating NUL: the mesh readers
// call this once per facet or line.
template <class T, class Convert>
bool parseList(std::vector<T>& out, const std::string& text, char separator, Convert convert)
{
    // Cleared first, so that a text without pieces leaves an empty list and not the caller's old
    // values.
    out.clear();
    std::string piece;
    const size_t n = text.size();
    size_t at = 0;
    while (at < n) {
        if (text[at] == separator) {
            // Skips one separator at a time: "1,,2," yields 1 and 2, with no zeros for the gaps.
            ++at;
            continue;
        }
        size_t stop = text.find(separator, at);
        if (stop == std::string::npos)
            stop = n;
        piece.assign(text, at, stop - at);
        out.push_back(convert(piece.c_str()));
        // Stays on the separator, or at the end of the text; the next pass steps over it.
        at = stop;
    }
    return !out.empty();
}

template <class T>
std::string joinList(const std::vector<T>& values, char separator)
{
    std::string out;
    TextListWriter writer(out, separator);
    for (T v : values) {
        if constexpr (std::is_same<T, float>::value)
            writer.addReal(v);
        else
            writer.addInt(v);
    }
    // An empty list has written nothing, and pop_back on an empty string is undefined.
    if (!out.empty())
        out.pop_back();
    return out;
}

} // namespace

bool gf_parseRealList(std::vector<float>& out, const std::string& text, char separator)
{
    return parseList(out, text, separator, [](const char* piece) { return gf_toFloat(piece, 0.f); });
}

bool gf_parseIntList(std::vector<int>& out, const std::string& text, char separator)
{
    return parseList(out, text, separator, [](const char* piece) { return gf_toInt(piece, 0); });
}

std::string gf_joinIntList(const std::vector<int>& values, char separator)
{
    return joinList(values, separator);
}

std::string gf_joinRealList(const std::vector<float>& values, char separator)
{
    return joinList(values, separator);
}

void TextListWriter::addReal(float value)
{
    char text[32];
    m_target.append(text, gf_formatFloat(text, sizeof(text), value));
    m_target += m_separator;
}

void TextListWriter::addExactReal(float value)
{
    char text[32];
    m_target.append(text, gf_formatShortestFloat(text, sizeof(text), value));
    m_target += m_separator;
}

void TextListWriter::addDouble(double value)
{
    // Not the process locale's decimal comma: the comma is also the list separator.
    char text[32];
    m_target.append(text, gf_formatDouble(text, sizeof(text), "%g", value));
    m_target += m_separator;
}

void TextListWriter::addInt(int value)
{
    m_target += std::to_string(value);
    m_target += m_separator;
}

void TextListWriter::addUInt(uint32_t value)
{
    gf_appendDecimal(*this, value);
}

void gf_appendDecimal(TextListWriter& writer, uint64_t value)
{
    // Writers call this per index of meshes with millions of faces: no temporary string.
    char text[24];
    // The largest 64-bit value has 20 digits, so 24 characters are enough. to_chars writes no
    // terminating NUL, hence the length taken from r.ptr.
    const std::to_chars_result r = std::to_chars(text, text + sizeof(text), value);
    writer.m_target.append(text, size_t(r.ptr - text));
    writer.m_target += writer.m_separator;
}

// With the suffix "mm", "5mm" stays, "5" becomes "5mm", and "m" or an empty text becomes "mm".
QString gf_ensureSuffix(const QString& text, const QString& suffix)
{
    if (text.endsWith(suffix))
        return text;
    if (suffix.startsWith(text))
        return suffix;
    return text + suffix;
}
