#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>
#include <map>
#include <shared_mutex>
#include <vector>

class QTimer;

// Colours are 32-bit values: red in the lowest byte, then green, blue and alpha.
constexpr uint32_t kOpaqueBlack = 0xff000000u;

// Region types of scan paths.
enum RegionType : uint8_t {
    RegionInitial = 0,
    RegionSupport = 1,
    RegionPart = 2,
    RegionUpskin = 3,
    RegionDownskin = 4,
    RegionInfill = 5,
    RegionUnknown = 6,
};

// Line kinds of polylines.
enum LineKind : uint8_t {
    KindHatch = 0,
    KindOpen = 5,
    KindOuter = 6,
    KindInner = 10,
};

// ---- dates and time ----

// QDateTime pattern: flags 1 "yy-MM-dd", 2 "yyyy-MM-dd", 4 "HH:mm:ss", 8 "HH:mm:ss.zzz";
// a separator or join character 0 means none.
QString gf_dateTimeFormat(int flags, char dateSep, char timeSep, char join);
QString gf_dateToText(const QDate& date);
QDate gf_dateFromNumber(uint32_t n);
// hms receives hours, minutes, seconds; a null pointer does nothing.
void gf_splitSeconds(int32_t* hms, int32_t seconds);
// "d-hh:mm:ss" (days with as many digits as needed).
QString formatDuration(int seconds);
// Wall-clock milliseconds that never jump when the system clock is changed.
int64_t gf_currentMSecs();
void gf_restartTimer(QTimer* timer, int ms);

// ---- units and colour texts ----

const char* gf_unitSymbol(int code);
QString gf_colorHexText(int red, int green, int blue);

// ---- region and line-kind vocabulary ----

const char* gf_regionTypeName(int region);
QString gf_regionTypeText(int region);
const char* gf_lineKindName(int kind, bool alternative = false);
QString gf_lineKindText(int kind);
QByteArray gf_regionLineKey(int region, int kind);
bool gf_isPartRegion(int8_t region);
uint8_t gf_lineKindOf(uint8_t region, int flags);
// Infill paths are always drawn as hatches.
void gf_fixInfillKind(uint64_t& tag);

// ---- colours of scan paths ----

// Process-wide colours of scan paths: refilled on the GUI thread, read from any thread (layers
// are coloured while they load).
class ScanColorMap {
public:
    // A missing key is inserted with opaque black.
    uint32_t lookup(int key);
    void setColor(int key, uint32_t color);
    // Copies of the map and of the generated palette.
    std::map<int, uint32_t> colors() const;
    std::vector<uint32_t> palette() const;
    // Empties the map and the palette.
    void clear();

    static ScanColorMap& instance();

private:
    friend void gf_buildColorMap(const std::vector<uint32_t>& ids);
    friend void gf_generatePalette(int count);

    mutable std::shared_mutex m_mutex;
    std::map<int, uint32_t> m_colors;
    // Generated palette, kept between refills of the map.
    std::vector<uint32_t> m_palette;
};

void gf_buildColorMap(const std::vector<uint32_t>& ids);
uint32_t gf_tagColor(uint64_t tag);
uint32_t gf_colorOfId(uint32_t id);
uint32_t gf_lineKindColor(int kind);
uint32_t gf_paletteColor(int index);
uint32_t gf_defaultRegionColor(int region, int kind);
void gf_generatePalette(int count);
