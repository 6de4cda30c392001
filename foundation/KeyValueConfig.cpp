/*
 * Reads and writes key=value text and converts the values to and from numbers and text lists.
 * KeyValueConfig keeps its entries in file order, and callers both read and set a value through
 * the reference from valueOf. The gf_ functions then turn such bytes into numbers, with a fallback
 * for text that does not convert.
 */
#include "foundation/KeyValueConfig.h"

#include "foundation/TextHelpers.h"

#include <cmath>
#include <limits>

bool KeyValueConfig::parse(QByteArray& text)
{
    m_entries.clear();
    text.replace('\n', ';');
    QByteArrayList lines;
    gf_splitText(lines, text, ';');
    QByteArrayList parts;
    for (const QByteArray& line : lines) {
        // A line without both a key and a value piece is dropped silently; pieces after the second
        // are ignored.
        if (!gf_splitText(parts, line, '=') || parts.size() < 2)
            continue;
        m_entries.emplace_back(parts.at(0), parts.at(1));
    }
    return !m_entries.empty();
}

void KeyValueConfig::format(QByteArray& out) const
{
    out.clear();
    for (const Entry& e : m_entries) {
        out += e.first;
        out += '=';
        out += e.second;
        // A value that ends in a comma has its comma turned into the line break.
        if (out.endsWith(','))
            out[out.size() - 1] = '\n';
        else
            out += '\n';
    }
}

QByteArray& KeyValueConfig::valueOf(const QByteArray& key)
{
    for (Entry& e : m_entries) {
        if (e.first == key)
            return e.second;
    }
    // Appending to a deque leaves references to its elements valid, so callers may hold several
    // values at once; a vector would break that.
    m_entries.emplace_back(key, QByteArray());
    return m_entries.back().second;
}

int gf_toInt(const char* text, int fallback)
{
    qint64 v = 0;
    if (!gf_parseInt64(text, v))
        return fallback;
    // Low 32 bits, so unsigned colours read back bit for bit.
    return int(quint32(quint64(v)));
}

int gf_toInt(const QByteArray& text, int fallback)
{
    return gf_toInt(text.constData(), fallback);
}

float gf_toFloat(const char* text, float fallback)
{
    double v = 0.0;
    if (!gf_parseDouble(text, v))
        return fallback;
    return gf_saturateFloat(v);
}

float gf_saturateFloat(double value)
{
    const double maxF = double(std::numeric_limits<float>::max());
    if (value > maxF)
        return std::numeric_limits<float>::infinity();
    if (value < -maxF)
        return -std::numeric_limits<float>::infinity();
    // NaN fails both comparisons and stays NaN.
    return float(value);
}

float gf_toFloat(const QByteArray& text, float fallback)
{
    return gf_toFloat(text.constData(), fallback);
}

void gf_parseIntIfSet(int& out, const QByteArray& text)
{
    if (!text.isEmpty())
        out = gf_toInt(text, 0);
}

QByteArray gf_indexedKeyPrefix(const char* prefix, int n)
{
    return QByteArray(prefix) + QByteArray::number(n) + '_';
}

void gf_encodeTextList(QByteArray& out, const QStringList& texts)
{
    out.clear();
    for (int i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += '~';
        out += gf_encodeUnits(texts.at(i), ',');
    }
}

QStringList gf_decodeTextList(const QByteArray& bytes)
{
    QStringList out;
    QByteArrayList pieces;
    // Splits at the "~" first, then decodes each piece with the same ',' that gf_encodeTextList
    // used.
    gf_splitText(pieces, bytes, '~');
    for (const QByteArray& piece : pieces)
        out.append(gf_decodeUnits(piece, ','));
    return out;
}
