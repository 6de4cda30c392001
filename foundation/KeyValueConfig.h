#pragma once

#include <QByteArray>
#include <QStringList>

#include <deque>
#include <utility>

// Ordered key=value entries, one per line. Keys may repeat; lookups find the first.
class KeyValueConfig {
public:
    using Entry = std::pair<QByteArray, QByteArray>;

    // Replaces the content by the entries of text; every LF in text becomes ";".
    // True when at least one entry was read.
    bool parse(QByteArray& text);
    // One "key=value" line per entry, in order.
    void format(QByteArray& out) const;
    // The first value stored under key; a missing key is appended with an empty value.
    // The reference stays valid until the next parse or destruction.
    QByteArray& valueOf(const QByteArray& key);

    int count() const { return int(m_entries.size()); }
    const std::deque<Entry>& entries() const { return m_entries; }

private:
    std::deque<Entry> m_entries;
};

// Base-10 value (low 32 bits of the 64-bit parse); fallback when nothing converts.
// The char forms read a NUL-terminated text.
int gf_toInt(const QByteArray& text, int fallback);
int gf_toInt(const char* text, int fallback);
// Decimal value in the C locale narrowed to float; fallback when nothing converts.
float gf_toFloat(const QByteArray& text, float fallback);
// The double as a float; beyond the float range an infinity of its sign (a plain cast is undefined).
float gf_saturateFloat(double value);
float gf_toFloat(const char* text, float fallback);
// For a non-empty text: out = its base-10 value, 0 when nothing converts.
void gf_parseIntIfSet(int& out, const QByteArray& text);
// prefix + n + "_", the key prefix of the n-th numbered sub-record.
QByteArray gf_indexedKeyPrefix(const char* prefix, int n);
// Texts as encoded units joined by "~".
void gf_encodeTextList(QByteArray& out, const QStringList& texts);
QStringList gf_decodeTextList(const QByteArray& bytes);
