/*
 * Formats dates, durations and unit symbols, names region types and line kinds, and decides the
 * colours of scan paths. Colours live in one shared ScanColorMap: gf_buildColorMap fills it from
 * the slice settings or from a list of ids, and gf_tagColor and gf_colorOfId look them up by key.
 * Long id lists draw on a palette that gf_generatePalette stores in the same object. One
 * non-recursive mutex guards both map and palette, so code holding it must not call anything that
 * locks it again.
 */
#include "foundation/DateUnitColor.h"

#include "foundation/SettingsSnapshot.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <mutex>

namespace {

QString withSeparators(const char* a, const char* b, const char* c, char sep)
{
    QString s = QLatin1String(a);
    if (sep)
        s += QLatin1Char(sep);
    s += QLatin1String(b);
    if (sep)
        s += QLatin1Char(sep);
    return s + QLatin1String(c);
}

uint32_t rgbColor(int red, int green, int blue)
{
    // Each component is cut to its low 8 bits: (255, 0, 0) gives 0xff0000ff.
    return kOpaqueBlack | (uint32_t(blue & 0xff) << 16) | (uint32_t(green & 0xff) << 8) | uint32_t(red & 0xff);
}

const uint32_t kFixedPalette[13] = {
    0xff0000ffu, 0xffff0000u, 0xff00d000u, 0xff808000u, 0xffffff00u, 0xff0060f0u, 0xffff00ffu,
    0xff00ffffu, 0xff80ac80u, 0xff008080u, 0xff8050acu, 0xffff8080u, 0xffac0080u,
};

// Support region, inner contours: not a setting of its own.
constexpr uint32_t kSupportInnerColor = 0xff615c57u;

} // namespace

// ---- dates and time ----

QString gf_dateTimeFormat(int flags, char dateSep, char timeSep, char join)
{
    // The lower flag of a pair wins: 1 over 2 for the date, 4 over 8 for the time. Flags 10 with
    // '-', ':' and a space as join give "yyyy-MM-dd HH:mm:ss zzz", since join also precedes the
    // milliseconds.
    QString date;
    if (flags & 1)
        date = withSeparators("yy", "MM", "dd", dateSep);
    else if (flags & 2)
        date = withSeparators("yyyy", "MM", "dd", dateSep);

    QString time;
    if (flags & 4) {
        time = withSeparators("HH", "mm", "ss", timeSep);
    } else if (flags & 8) {
        time = withSeparators("HH", "mm", "ss", timeSep);
        if (join)
            time += QLatin1Char(join);
        time += QLatin1String("zzz");
    }

    if (time.isEmpty())
        return date;
    if (date.isEmpty())
        return time;
    if (join)
        date += QLatin1Char(join);
    return date + time;
}

QString gf_dateToText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyyMMdd"));
}

QDate gf_dateFromNumber(uint32_t n)
{
    // A number that does not spell a real calendar day gives an invalid QDate.
    return QDate::fromString(QString::number(n), QStringLiteral("yyyyMMdd"));
}

void gf_splitSeconds(int32_t* hms, int32_t seconds)
{
    if (!hms)
        return;
    // Hours are not wrapped at 24: 90061 seconds give 25, 1 and 1, which formatDuration turns into
    // "1-01:01:01".
    hms[0] = seconds / 3600;
    hms[1] = seconds / 60 - hms[0] * 60;
    hms[2] = seconds % 60;
}

QString formatDuration(int seconds)
{
    int32_t hms[3] = {0, 0, 0};
    gf_splitSeconds(hms, seconds);
    return QStringLiteral("%1-%2:%3:%4")
        .arg(hms[0] / 24)
        .arg(QString::asprintf("%02d", hms[0] % 24))
        .arg(QString::asprintf("%02d", hms[1]))
        .arg(QString::asprintf("%02d", hms[2]));
}

int64_t gf_currentMSecs()
{
    struct Origin {
        int64_t wall = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer mono;
        Origin() { mono.start(); }
    };
    // Built once, on the first call; later calls add the monotonic time since then, so a corrected
    // system clock shows only after a program restart.
    static const Origin origin;
    return origin.wall + origin.mono.elapsed();
}

// Each call pushes the deadline back, so a burst of calls ends in one timeout, ms after the last.
void gf_restartTimer(QTimer* timer, int ms)
{
    if (!timer)
        return;
    if (timer->isActive())
        timer->stop();
    timer->setSingleShot(true);
    timer->start(ms);
}

// ---- units and colour texts ----

const char* gf_unitSymbol(int code)
{
    static const char* const symbols[] = {
        "\u00b0C", "%", "\u00b0", "\u00b0/s", "Hz", "kPa", "mm", "mm\u00b2",
        "mm/s", "ms", "m/s", "s", "\u03bcm", "\u03bcs", "W",
    };
    if (code < 0 || code >= int(sizeof(symbols) / sizeof(symbols[0])))
        return "";
    return symbols[code];
}

QString gf_colorHexText(int red, int green, int blue)
{
    return QString::asprintf("#%02x%02x%02x", red, green, blue);
}

// ---- region and line-kind vocabulary ----

const char* gf_regionTypeName(int region)
{
    static const char* const names[] = {"Initial", "Support", "Part", "Upskin", "Downskin", "Infill", "Unknown"};
    if (region < 0 || region > 6)
        return "";
    return names[region];
}

QString gf_regionTypeText(int region)
{
    static const char* const texts[] = {
        QT_TRANSLATE_NOOP("QObject", "初始"),  QT_TRANSLATE_NOOP("QObject", "支撑"),
        QT_TRANSLATE_NOOP("QObject", "零件"),  QT_TRANSLATE_NOOP("QObject", "上表面"),
        QT_TRANSLATE_NOOP("QObject", "下表面"), QT_TRANSLATE_NOOP("QObject", "内填充"),
    };
    // RegionUnknown has a name in gf_regionTypeName but no text here: 6 gives a null string.
    if (region < 0 || region > 5)
        return QString();
    return QCoreApplication::translate("QObject", texts[region]);
}

const char* gf_lineKindName(int kind, bool alternative)
{
    switch (kind) {
    case KindHatch: return "Hatch";
    case KindOpen: return alternative ? "open" : "Polyline";
    case KindOuter: return alternative ? "CCW" : "Outer";
    case KindInner: return alternative ? "CW" : "Inner";
    default: return "";
    }
}

QString gf_lineKindText(int kind)
{
    const char* text = nullptr;
    switch (kind) {
    case KindHatch: text = QT_TRANSLATE_NOOP("QObject", "填充线"); break;
    case KindOpen: text = QT_TRANSLATE_NOOP("QObject", "轮廓线"); break;
    case KindOuter: text = QT_TRANSLATE_NOOP("QObject", "外轮廓"); break;
    case KindInner: text = QT_TRANSLATE_NOOP("QObject", "内轮廓"); break;
    default: return QString();
    }
    return QCoreApplication::translate("QObject", text);
}

QByteArray gf_regionLineKey(int region, int kind)
{
    // Part with KindOuter gives "Part_Outer"; an unknown region or kind leaves its side of the
    // underscore empty.
    return QByteArray(gf_regionTypeName(region)) + '_' + gf_lineKindName(kind, false);
}

bool gf_isPartRegion(int8_t region)
{
    return region >= RegionPart && region <= RegionDownskin;
}

// Flag 4 wins over flag 8, and neither means a hatch. Flag 8 alone gives an inner contour only in
// Part, Upskin and Downskin; in Initial, Support and Infill it becomes outer, and above Infill a
// hatch.
uint8_t gf_lineKindOf(uint8_t region, int flags)
{
    if (flags & 4)
        return KindOuter;
    if (!(flags & 8))
        return KindHatch;
    if (region >= RegionPart && region <= RegionDownskin)
        return KindInner;
    return region > RegionInfill ? KindHatch : KindOuter;
}

void gf_fixInfillKind(uint64_t& tag)
{
    // The region sits in bits 48 to 55 and the line kind in bits 56 to 63. Zeroing the kind makes
    // it KindHatch, the one kind for which gf_buildColorMap gives Infill a colour.
    if (((tag >> 48) & 0xff) == RegionInfill)
        tag &= ~(uint64_t(0xff) << 56);
}

// ---- colours of scan paths ----

uint32_t ScanColorMap::lookup(int key)
{
    {
        // A known key needs only the shared lock, so readers do not block one another.
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        const auto found = m_colors.find(key);
        if (found != m_colors.end())
            return found->second;
    }
    // Another thread may have added the key between the two locks; emplace then keeps and returns
    // that colour.
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    return m_colors.emplace(key, kOpaqueBlack).first->second;
}

void ScanColorMap::setColor(int key, uint32_t color)
{
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    m_colors[key] = color;
}

std::map<int, uint32_t> ScanColorMap::colors() const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    return m_colors;
}

std::vector<uint32_t> ScanColorMap::palette() const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    return m_palette;
}

void ScanColorMap::clear()
{
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    m_colors.clear();
    m_palette.clear();
}

ScanColorMap& ScanColorMap::instance()
{
    static ScanColorMap map;
    return map;
}

void gf_buildColorMap(const std::vector<uint32_t>& ids)
{
    std::map<int, uint32_t> colors;
    if (ids.empty()) {
        // Without ids the key is region * 256 + kind: Part with KindOuter is 2 * 256 + 6 = 518, as
        // in mode 1 of gf_tagColor. Pairs not listed, such as those with KindOpen, look up as
        // black.
        const SliceSettings& s = SliceSettings::instance();
        auto put = [&colors](int region, int kind, uint32_t color) { colors[region * 256 + kind] = color; };
        put(RegionInitial, KindHatch, s.init_hatch);
        put(RegionInitial, KindOuter, s.init_hatch);
        put(RegionInitial, KindInner, s.init_hatch);
        put(RegionSupport, KindHatch, s.sprt_hatch);
        put(RegionSupport, KindOuter, s.sprt_outer);
        put(RegionPart, KindHatch, s.nrml_hatch);
        put(RegionPart, KindOuter, s.nrml_outer);
        put(RegionPart, KindInner, s.nrml_inner);
        put(RegionUpskin, KindHatch, s.upsk_hatch);
        put(RegionUpskin, KindOuter, s.upsk_outer);
        put(RegionUpskin, KindInner, s.upsk_inner);
        put(RegionDownskin, KindHatch, s.dwsk_hatch);
        put(RegionDownskin, KindOuter, s.dwsk_outer);
        put(RegionDownskin, KindInner, s.dwsk_inner);
        put(RegionInfill, KindHatch, s.nrml_heart);
        put(RegionSupport, KindInner, kSupportInnerColor);
    }

    const size_t count = ids.size();
    const bool fixed = count <= 13;
    // Must come before the lock below, since gf_generatePalette takes the same mutex. A palette
    // already long enough is reused, so position i keeps its colour between refills.
    if (!fixed && ScanColorMap::instance().palette().size() < count)
        gf_generatePalette(int(count));

    ScanColorMap& map = ScanColorMap::instance();
    // Declared after colors, so the lock is released before the old map, swapped into colors, is
    // freed.
    std::unique_lock<std::shared_mutex> lock(map.m_mutex);
    for (size_t i = 0; i < count; ++i) {
        if (fixed)
            colors[int(ids[i])] = kFixedPalette[i];
        else if (i < map.m_palette.size()) // the GUI thread alone refills the palette
            colors[int(ids[i])] = map.m_palette[i];
    }
    // Readers see the old map or the new one, never a half-filled one.
    map.m_colors.swap(colors);
}

uint32_t gf_tagColor(uint64_t tag)
{
    const auto byteAt = [tag](int i) { return int((tag >> (8 * i)) & 0xff); };
    int key = 0;
    // The mode has to fit the keys the map was filled with, or lookups give black or an unrelated
    // colour. Mode 3 sign-extends its byte: 0xff becomes key -1.
    switch (gf_settingsSnapshot().colorMode) {
    case 0: key = int(tag & 0xffff); break;
    case 1: key = byteAt(6) * 256 + byteAt(7); break;
    case 2: key = byteAt(4) * 256 + byteAt(5); break;
    case 3: key = int(int8_t(uint8_t(byteAt(4)))); break;
    default: return kOpaqueBlack;
    }
    return ScanColorMap::instance().lookup(key);
}

uint32_t gf_colorOfId(uint32_t id)
{
    return ScanColorMap::instance().lookup(int(id & 0xffff));
}

uint32_t gf_lineKindColor(int kind)
{
    const SliceSettings& s = SliceSettings::instance();
    switch (kind) {
    case KindHatch: return s.nrml_hatch;
    case KindOuter: return s.nrml_outer;
    case KindInner: return s.nrml_inner;
    default: return s.sprt_hatch;
    }
}

uint32_t gf_paletteColor(int index)
{
    if (index < 0 || index >= 13)
        return kOpaqueBlack;
    return kFixedPalette[index];
}

uint32_t gf_defaultRegionColor(int region, int kind)
{
    // Palette index by region type (rows) for hatch, outer and inner (columns).
    static const int index[6][3] = {
        {7, 7, 7}, {8, 2, 2}, {3, 0, 1}, {10, 5, 9}, {12, 4, 11}, {6, 6, 6},
    };
    // Part with KindOuter reads row 2, column 1, which is palette index 0, opaque red. Part,
    // Upskin and Downskin also fall back to index 0 for an unlisted kind such as KindOpen.
    if (region < 0 || region > 5)
        return gf_paletteColor(0);
    switch (kind) {
    case KindHatch: return gf_paletteColor(index[region][0]);
    case KindOuter: return gf_paletteColor(index[region][1]);
    case KindInner: return gf_paletteColor(index[region][2]);
    default: break;
    }
    // Initial and Infill have one colour for every kind; Support one for every kind but hatch.
    if (region == RegionInitial || region == RegionInfill || region == RegionSupport)
        return gf_paletteColor(index[region][1]);
    return gf_paletteColor(0);
}

void gf_generatePalette(int count)
{
    // Finds a small grid of a by c by n + 1 steps that still holds count colours once the entries
    // with i == j == k are left out. For count 14, a = 3 gives 24, enough; c = 2 would give only
    // 10, so c stays 3; n = 1 gives 16, enough, so the grid is 3 by 3 by 2. Starting at 3 keeps
    // the divisors b, c - 1 and n above zero.
    int a = 3;
    while (int64_t(a) * (int64_t(a) * a - 1) < count)
        ++a;
    const int b = a - 1;
    const int c = int64_t(b) * (int64_t(a) * b - 1) >= count ? b : a;
    const int n = int64_t(b) * (int64_t(a) * c - 1) >= count ? b - 1 : b;

    std::vector<uint32_t> palette;
    for (int i = 0; i <= b; ++i)
        for (int j = 0; j <= c - 1; ++j)
            for (int k = 0; k <= n; ++k) {
                // Leaves out black and, when all axes have equal steps, the greys; the size
                // formulas above count on this.
                if (i == j && j == k)
                    continue;
                palette.push_back(rgbColor(int(i * 255.0 / b), int(j * 255.0 / (c - 1)), int(k * 255.0 / n)));
            }

    const int size = int(palette.size());
    for (int i = 0; i < count && i < size; ++i) {
        // Swapping only reorders the grid, so no entry is drawn twice; min catches a product that
        // reaches size, one past the end.
        const int pick = std::min(int(gf_randomUnit() * float(size)), size - 1);
        std::swap(palette[size_t(i)], palette[size_t(pick)]);
    }

    ScanColorMap& map = ScanColorMap::instance();
    std::unique_lock<std::shared_mutex> lock(map.m_mutex);
    // The whole grid is kept, not just count colours, so a slightly longer id list may need no new
    // palette.
    map.m_palette.swap(palette);
}
