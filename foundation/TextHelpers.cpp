/*
 * Turns text, numbers and little-endian binary fields into one another without depending on the
 * program's locale, and adds small angle, scale and random helpers. Formatting with a printf
 * pattern and parsing of reals run inside a CLocaleScope, which swaps the calling thread's locale
 * and puts it back. The text codec is layered: gf_decodeUnits cuts its input with gf_splitText and
 * reads each piece with gf_parseInt64. Random draws rest on per-thread state. ByteReader and
 * ByteWriter ask fits() before they touch the buffer and move the position only for a step that
 * fits.
 */
#include "foundation/TextHelpers.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <locale.h>
#include <mutex>
#include <random>

namespace {

// The program's locale may use a decimal comma; numbers in files always use ".".
class CLocaleScope {
public:
    // uselocale changes the calling thread alone, so other threads keep their decimal sign; it
    // returns the former handle, which the destructor needs.
    CLocaleScope() { m_old = uselocale(cLocale()); }
    ~CLocaleScope() { uselocale(m_old); }

private:
    static locale_t cLocale()
    {
        // Made once on first use and never freed, so the handle stays valid for every scope.
        static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return loc;
    }
    locale_t m_old;
};

} // namespace

QString gf_bracketed(const QString& text)
{
    return QStringLiteral(" [ ") + text + QStringLiteral(" ] ");
}

QString gf_concatText(const QString& a, const QString& b)
{
    return a + b;
}

QString gf_appendText(const QString& text, const QByteArray& utf8)
{
    return text + QString::fromUtf8(utf8);
}

QByteArray gf_toLowerBytes(const char* data, size_t length)
{
    // What tolower does in the C locale, whatever locale the program runs in.
    QByteArray out(data, int(length));
    // Bytes outside A-Z pass unchanged, so the bytes of a UTF-8 sequence survive.
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

size_t gf_formatFloat(char* buffer, size_t size, float value)
{
    return gf_formatDouble(buffer, size, "%g", double(value));
}

size_t gf_formatShortestFloat(char* buffer, size_t size, float value)
{
    if (size == 0)
        return 0;
    // to_chars writes no terminator, so one byte is held back for the NUL.
    const std::to_chars_result r = std::to_chars(buffer, buffer + size - 1, value);
    // Text that does not fit falls back to "%g", which may be cut and may no longer read back as
    // the same float.
    if (r.ec != std::errc())
        return gf_formatFloat(buffer, size, value);
    *r.ptr = '\0';
    return size_t(r.ptr - buffer);
}

size_t gf_formatDouble(char* buffer, size_t size, const char* format, double value)
{
    if (size == 0)
        return 0;
    CLocaleScope scope;
    const int n = std::snprintf(buffer, size, format, value);
    // snprintf returns the length the full text would have had: 12 characters into an 8-byte
    // buffer give n = 12, but 7 were written.
    return n < 0 ? 0 : std::min(size_t(n), size - 1);
}

QByteArray gf_floatText(float value)
{
    char buf[64];
    const size_t n = gf_formatFloat(buf, sizeof(buf), value);
    return QByteArray(buf, int(n));
}

QByteArray gf_addressHex(const void* object)
{
    return QByteArray::number(qulonglong(reinterpret_cast<quintptr>(object)), 16);
}

QByteArray gf_encodeUnits(const QString& text, char sep)
{
    QByteArray out;
    out.reserve(text.size() * 4);
    for (int i = 0; i < text.size(); ++i) {
        if (i > 0)
            out += sep;
        // Works on code units, so a character outside the 16-bit range gives two numbers. "Ab"
        // with ',' becomes "65,98".
        out += QByteArray::number(uint(text.at(i).unicode()));
    }
    return out;
}

QString gf_decodeUnits(const QByteArray& bytes, char sep)
{
    QByteArrayList pieces;
    gf_splitText(pieces, bytes, sep);
    QString out;
    out.reserve(pieces.size());
    for (const QByteArray& piece : pieces) {
        qint64 v = 0;
        if (!gf_parseInt64(piece, v))
            v = 0;
        // Keeps the low 16 bits: 65601 gives 65, the unit of "A".
        out += QChar(ushort(quint64(v) & 0xFFFF));
    }
    return out;
}

bool gf_splitText(QByteArrayList& out, const QByteArray& text, char sep)
{
    out.clear();
    int start = 0;
    const int n = text.size();
    // Runs one step past the last byte so that the end closes the final piece like a separator:
    // "a,,b" gives "a" and "b".
    for (int i = 0; i <= n; ++i) {
        if (i < n && text.at(i) != sep)
            continue;
        if (i > start)
            out.append(text.mid(start, i - start));
        start = i + 1;
    }
    return !out.isEmpty();
}

bool gf_nextField(QByteArray& out, const QByteArray& text, size_t& position, char skip, char end)
{
    out.clear();
    const size_t n = size_t(text.size());
    size_t p = position < n ? position : n;
    // Passes what is left of the current field first, then the whole run of skip characters. With
    // a blank for both skip and end, "v 12 5" from position 0 yields "12" and leaves position 4;
    // the next call yields "5" and leaves 6, the end.
    while (p < n && text.at(int(p)) != skip)
        ++p;
    while (p < n && text.at(int(p)) == skip)
        ++p;
    const size_t first = p;
    while (p < n && text.at(int(p)) != end)
        ++p;
    out = text.mid(int(first), int(p - first));
    // Left on the end character only when more text follows it.
    position = (p + 1 < n) ? p : n;
    return !out.isEmpty();
}

bool gf_parseInt64(const char* text, qint64& out)
{
    char* stop = nullptr;
    const long long v = std::strtoll(text, &stop, 10);
    // strtoll leaves stop at the start when no digit converts, and out then keeps its value.
    // Trailing text is ignored: "12abc" gives 12.
    if (stop == text)
        return false;
    out = qint64(v);
    return true;
}

bool gf_parseInt64(const QByteArray& text, qint64& out)
{
    return gf_parseInt64(text.constData(), out);
}

bool gf_parseDouble(const char* text, double& out)
{
    char* stop = nullptr;
    double v;
    {
        CLocaleScope scope;
        v = std::strtod(text, &stop);
    }
    if (stop == text)
        return false;
    out = v;
    return true;
}

bool gf_parseDouble(const QByteArray& text, double& out)
{
    return gf_parseDouble(text.constData(), out);
}

bool gf_parseNumber(const QByteArray& text, double& out)
{
    qint64 whole = 0;
    double real = 0.0;
    const bool isWhole = gf_parseInt64(text, whole);
    const bool isReal = gf_parseDouble(text, real);
    if (!isWhole && !isReal)
        return false;
    // The real is taken where it differs from the integer: "2.5" parses as 2 and 2.5 and gives
    // 2.5, while "7" agrees in both. ".5" has no integer part to convert and gives the real alone.
    out = isReal && (!isWhole || real != double(whole)) ? real : double(whole);
    return true;
}

int gf_plyTypeSize(int code)
{
    switch (code) {
    case 0:
    case 1:
        return 1;
    case 2:
    case 3:
        return 2;
    case 7:
    case 8:
    case 9:
        return 8;
    // Codes 4, 5 and 6 land here, as does a code outside 0..9.
    default:
        return 4;
    }
}

// Decides by first letter, last letter and length instead of comparing whole names, so plain and
// sized names share one path: "float" and "float32" give 6, "float64" gives 9. Unknown names count
// as int, code 4.
int gf_plyTypeCode(const QByteArray& name)
{
    const QByteArray s = gf_toLowerBytes(name.constData(), size_t(name.size()));
    const int n = s.size();
    if (n < 2)
        return 4;
    const char f = s.front();
    const char l = s.back();
    switch (f) {
    case 'b':
    case 'c':
        return 0;
    case 'd':
        // Five letters is "dword"; "double" has six.
        return n == 5 ? 5 : 9;
    case 'f':
    case 'r':
        return l == '4' ? 9 : 6;
    case 'i':
        if (l == '4')
            return 7;
        if (l == '6')
            return 2;
        if (l == '8')
            return 0;
        return 4;
    case 's':
        return 2;
    case 'l':
        return n == 4 ? 4 : 7;
    case 'u':
        // "ulong" has five letters and gives 5; "uint64" and "ulonglong" give 8.
        if (l == '4' || l == 'g')
            return n == 5 ? 5 : 8;
        if (l == '6')
            return 3;
        if (l == '8' || l == 'r')
            return 1;
        // Separates "uint" (5) from "ushort" (3).
        if (l == 't')
            return n == 4 ? 5 : 3;
        return 5;
    case 'w':
        return 3;
    default:
        return 4;
    }
}

double gf_wrapAngle(double angle, double period)
{
    if (period == 0.0 || !std::isfinite(angle) || !std::isfinite(period))
        return 0.0;
    const double q = std::trunc(angle / period);
    // Quotients beyond 32 bits would overflow the integer step; fmod gives the same remainder.
    if (std::fabs(q) <= double(INT_MAX))
        angle -= double(int(q)) * period;
    else
        angle = std::fmod(angle, period);
    // trunc rounds toward zero, so the remainder keeps the angle's sign: -30 with period 360 has
    // quotient 0, stays -30 and becomes 330 here.
    if (angle < 0.0)
        angle += period;
    // Rounding can leave a full turn just short of the period; 359.9995 of 360 becomes 0.
    if (std::fabs(angle) < 0.001 || std::fabs(angle - period) < 0.001)
        return 0.0;
    return angle;
}

double gf_clampedRatio(double a, double b)
{
    if (std::fabs(b) < 0.001)
        return 0.0;
    const double r = a / b;
    if (r < 0.0)
        return 0.0;
    if (r > 1.0)
        return 1.0;
    return r;
}

int gf_normalizeScale(double& scale, double squaredLength, double target)
{
    const double length = std::sqrt(squaredLength);
    // Written so that a negative or NaN squared length counts as degenerate.
    if (!(length >= 1e-6)) {
        scale = 1.0;
        return 0;
    }
    // A squared length of 25 with target 10 gives length 5, scale 2 and result 2.
    scale = target / length;
    return std::fabs(length - target) <= 1e-6 ? 1 : 2;
}

int gf_nextCorner(int corner)
{
    if (corner == 0)
        return 1;
    if (corner == 1)
        return 2;
    return 0;
}

namespace {
// One per thread, so installing a source needs no lock and leaves the draws of other threads
// alone.
thread_local RandomUnitSource t_randomSource;

std::mt19937& threadEngine()
{
    // Threads started in the same second still get different seeds through the counter.
    static std::atomic<std::uint32_t> threadCount{0};
    // The engine takes its seed sequence by non-const reference, so the sequence must be a named
    // object initialised before it.
    thread_local std::seed_seq seeds{std::uint32_t(quint64(std::time(nullptr)) & 0xFFFFFFFFu),
                                     threadCount.fetch_add(1, std::memory_order_relaxed)};
    thread_local std::mt19937 engine(seeds);
    return engine;
}
} // namespace

float gf_randomUnit()
{
    if (t_randomSource.draw)
        return t_randomSource.draw(t_randomSource.context);
    // The top 24 bits fit a float exactly, so the largest result is 16777215/16777216. Converting
    // all 32 bits could round up to 1.
    return float(std::uint32_t(threadEngine()()) >> 8) * (1.0f / 16777216.0f);
}

RandomUnitSource gf_setRandomUnitSource(const RandomUnitSource& source)
{
    // Handing back the replaced source lets RandomUnitScope objects nest, provided they end in
    // reverse order on the same thread.
    const RandomUnitSource previous = t_randomSource;
    t_randomSource = source;
    return previous;
}

void gf_msleep(int ms)
{
    // A negative value converted to ulong would become a huge wait.
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

bool ByteReader::readBytes(void* out, size_t count)
{
    if (!fits(count))
        return false;
    // memcpy needs valid pointers even for zero bytes, so an empty read skips it.
    if (count > 0)
        std::memcpy(out, m_data + m_pos, count);
    m_pos += count;
    return true;
}

bool ByteReader::skip(size_t count)
{
    if (!fits(count))
        return false;
    m_pos += count;
    return true;
}

bool ByteReader::readString(QString& out)
{
    // Kept so that a string that fails after its count was read also gives back those four bytes.
    const size_t start = m_pos;
    quint32 n = 0;
    if (!read(n))
        return false;
    const size_t bytes = 2 * size_t(n);
    // The INT_MAX test comes first: it keeps n within int and rules out a wrapped doubling where
    // size_t has 32 bits. It also bypasses fits(), hence the explicit clearing of m_ok.
    if (size_t(n) > size_t(INT_MAX) || !fits(bytes)) {
        m_ok = false;
        m_pos = start;
        return false;
    }
    // Allocated only after the length was checked against the buffer, so a corrupt count cannot
    // ask for more than the data holds. The loop fills every unit.
    QString text(int(n), Qt::Uninitialized);
    ushort* units = reinterpret_cast<ushort*>(text.data());
    for (quint32 i = 0; i < n; ++i)
        gf_detail::copyLittleEndian<ushort>(&units[i], m_data + m_pos + 2 * size_t(i));
    m_pos += bytes;
    out = text;
    return true;
}

bool ByteWriter::writeBytes(const void* bytes, size_t count)
{
    if (!fits(count))
        return false;
    if (count > 0)
        std::memcpy(m_data + m_pos, bytes, count);
    m_pos += count;
    return true;
}

bool ByteWriter::writeBox3(const int32_t box[6])
{
    // Checked for all six values at once, so a box is written whole or not at all and the writes
    // below cannot fail.
    if (!fits(24))
        return false;
    for (int axis = 0; axis < 3; ++axis) {
        write(box[axis]);
        write(box[axis + 3]);
    }
    return true;
}

bool ByteWriter::writeString(const QString& text)
{
    // Reserves count and units together: "abc" needs 4 + 2 * 3 = 10 bytes.
    if (!fits(stringBytes(text)))
        return false;
    write(quint32(text.size()));
    const ushort* units = text.utf16();
    for (int i = 0; i < text.size(); ++i)
        write(units[i]);
    return true;
}
