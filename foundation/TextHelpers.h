#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// " [ " + text + " ] ", for quoting names and values inside messages.
QString gf_bracketed(const QString& text);
// a followed by b.
QString gf_concatText(const QString& a, const QString& b);
// text followed by the UTF-8 bytes decoded.
QString gf_appendText(const QString& text, const QByteArray& utf8);
// Copy with A-Z lower-cased, as tolower does in the C locale.
QByteArray gf_toLowerBytes(const char* data, size_t length);
// The value written with "%g" (C locale).
QByteArray gf_floatText(float value);
// The same into a caller's buffer (NUL-terminated); returns the characters written.
size_t gf_formatFloat(char* buffer, size_t size, float value);
// The shortest decimal text that reads back as the same float (C form, whatever the locale);
// returns the characters written into the NUL-terminated buffer (at least 16 bytes).
size_t gf_formatShortestFloat(char* buffer, size_t size, float value);
// printf's format (one floating-point conversion) of value in the C locale, whatever locale the
// program runs in; returns the characters written into the NUL-terminated buffer.
size_t gf_formatDouble(char* buffer, size_t size, const char* format, double value);
// The object's address as lower-case hex digits, no prefix.
QByteArray gf_addressHex(const void* object);

// Decimal UTF-16 code units joined by sep ("" for the empty text).
QByteArray gf_encodeUnits(const QString& text, char sep);
// Inverse of gf_encodeUnits; empty pieces dropped, unparsable pieces give a NUL unit.
QString gf_decodeUnits(const QByteArray& bytes, char sep);
// Non-empty pieces between separators; false when there are none.
bool gf_splitText(QByteArrayList& out, const QByteArray& text, char sep);
// Field reader of line formats: passes the next skip character(s), reads up to end.
bool gf_nextField(QByteArray& out, const QByteArray& text, size_t& position, char skip, char end);

// C-library base-10 parse to 64 bits (leading blanks, sign, saturating);
// false when no character converts. The char forms read up to the terminating NUL.
bool gf_parseInt64(const QByteArray& text, qint64& out);
bool gf_parseInt64(const char* text, qint64& out);
// C-library decimal parse to double in the C locale; false when no character converts.
bool gf_parseDouble(const QByteArray& text, double& out);
bool gf_parseDouble(const char* text, double& out);
// The number a text starts with: an integer, or a real where a fraction or an exponent follows
// the digits ("1e308" is 1e308, not 1); false when nothing converts.
bool gf_parseNumber(const QByteArray& text, double& out);

// PLY scalar types: codes 0..9 (char, uchar, short, ushort, int, uint, float, int64, uint64, double).
int gf_plyTypeSize(int code);
int gf_plyTypeCode(const QByteArray& name);

// angle wrapped into [0, period); values within 0.001 of either end give 0.
double gf_wrapAngle(double angle, double period);
// a / b clamped to [0, 1]; 0 when |b| < 0.001.
double gf_clampedRatio(double a, double b);
// scale = target / length; returns 0 (degenerate, scale 1), 1 (already target) or 2.
int gf_normalizeScale(double& scale, double squaredLength, double target);
// Next corner of a triangle: 0 -> 1 -> 2 -> 0.
int gf_nextCorner(int corner);
// Uniform float in [0, 1): from the calling thread's installed source when there is one, else
// from a generator of the calling thread's own (seeded at the thread's first draw).
float gf_randomUnit();
// A source of draws in [0, 1) for gf_randomUnit on one thread; draw(context) must not throw.
struct RandomUnitSource {
    float (*draw)(void* context) = nullptr;
    void* context = nullptr;
};
// Installs source for the calling thread (none: a null draw) and returns the one it replaces.
RandomUnitSource gf_setRandomUnitSource(const RandomUnitSource& source);
// Installs a source for the calling thread while it lives; the previous one comes back after.
class RandomUnitScope {
public:
    explicit RandomUnitScope(const RandomUnitSource& source) : m_previous(gf_setRandomUnitSource(source)) {}
    ~RandomUnitScope() { gf_setRandomUnitSource(m_previous); }
    RandomUnitScope(const RandomUnitScope&) = delete;
    RandomUnitScope& operator=(const RandomUnitScope&) = delete;

private:
    RandomUnitSource m_previous;
};
// Sleeps the calling thread; nothing for ms <= 0.
void gf_msleep(int ms);

namespace gf_detail {
template <typename T>
inline void copyLittleEndian(void* dst, const void* src)
{
    std::memcpy(dst, src, sizeof(T));
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    auto* b = static_cast<unsigned char*>(dst);
    for (size_t i = 0; i < sizeof(T) / 2; ++i)
        std::swap(b[i], b[sizeof(T) - 1 - i]);
#endif
}
} // namespace gf_detail

// Position within a buffer of known size; a step that does not fit fails and clears ok().
class ByteCursor {
public:
    size_t position() const { return m_pos; }
    size_t size() const { return m_size; }
    size_t remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos == m_size; }
    // False once any read or write has failed.
    bool ok() const { return m_ok; }

protected:
    ByteCursor(size_t size, size_t position) : m_size(size), m_pos(position > size ? size : position) {}
    bool fits(size_t count)
    {
        if (count <= m_size - m_pos)
            return true;
        m_ok = false;
        return false;
    }

    size_t m_size;
    size_t m_pos;
    bool m_ok = true;
};

// Cursor over a caller-owned buffer of outside bytes; little-endian fields.
// A read that would run past the end fails and leaves the cursor where it was.
class ByteReader : public ByteCursor {
public:
    ByteReader(const char* data, size_t size, size_t position = 0)
        : ByteCursor(size, position), m_data(data) {}
    // Reads the bytes of the array; the array must outlive the reader.
    explicit ByteReader(const QByteArray& bytes)
        : ByteReader(bytes.constData(), size_t(bytes.size())) {}
    explicit ByteReader(QByteArray&&) = delete;

    template <typename T>
    bool read(T& value)
    {
        static_assert(std::is_arithmetic<T>::value, "fixed-width fields only");
        if (!fits(sizeof(T)))
            return false;
        gf_detail::copyLittleEndian<T>(&value, m_data + m_pos);
        m_pos += sizeof(T);
        return true;
    }
    bool readBytes(void* out, size_t count);
    bool skip(size_t count);
    // u32 count n, then n UTF-16 units.
    bool readString(QString& out);

private:
    const char* m_data;
};

// Cursor over a caller-sized buffer; a write that would not fit fails and writes nothing.
class ByteWriter : public ByteCursor {
public:
    ByteWriter(char* data, size_t size, size_t position = 0)
        : ByteCursor(size, position), m_data(data) {}
    // Writes into the array's existing bytes; it is never resized.
    explicit ByteWriter(QByteArray& bytes)
        : ByteWriter(bytes.data(), size_t(bytes.size())) {}

    template <typename T>
    bool write(T value)
    {
        static_assert(std::is_arithmetic<T>::value, "fixed-width fields only");
        if (!fits(sizeof(T)))
            return false;
        gf_detail::copyLittleEndian<T>(m_data + m_pos, &value);
        m_pos += sizeof(T);
        return true;
    }
    bool writeBytes(const void* bytes, size_t count);
    // u32 count n, then n UTF-16 units.
    bool writeString(const QString& text);
    // Bytes that writeString(text) takes.
    static size_t stringBytes(const QString& text) { return 4 + 2 * size_t(text.size()); }
    // A box given as min x, min y, min z, max x, max y, max z, written as six int32 per axis:
    // min x, max x, min y, max y, min z, max z (24 bytes).
    bool writeBox3(const int32_t box[6]);

private:
    char* m_data;
};
