/*
 * Pins down the helpers that format dates and units, name scan regions and line kinds, and choose
 * colours for 64-bit scan tags. The colour tests work on process-wide state: they fill
 * ScanColorMap through gf_buildColorMap, select a colour mode in SliceSettings and publish it
 * before asking for a tag's colour. An empty id list yields the region and kind colours, while a
 * list of ids yields palette colours in list order. Because that state outlives a test, each
 * colour lookup test builds the map it needs first.
 */
#include "foundation/DateUnitColor.h"

#include "foundation/SettingsFiles.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/WorkSettings.h"

#include <QDateTime>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Packs a tag with the id in the low 16 bits, bits 16 to 31 zero, and one byte each for b4, b5,
// region and kind above them. For example makeTag(7, 1, 2, 5, 6) is 0x0605020100000007.
uint64_t makeTag(uint16_t id, uint8_t b4, uint8_t b5, uint8_t region, uint8_t kind)
{
    return uint64_t(id) | uint64_t(b4) << 32 | uint64_t(b5) << 40 | uint64_t(region) << 48 | uint64_t(kind) << 56;
}

// Steps by 3 so that an id differs from its position in the list: idsFrom(100, 5) gives 100, 103,
// 106, 109, 112.
std::vector<uint32_t> idsFrom(uint32_t first, int count)
{
    std::vector<uint32_t> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(first + uint32_t(i) * 3);
    return ids;
}

} // namespace

TEST(DateUnitColor, DateTimeFormats)
{
    // As the cases show, 1 asks for a two-digit year and wins over 2, the four-digit one; 4 adds
    // the time and 8 the time with milliseconds. A zero separator is left out, and without flags
    // the separators alone produce nothing.
    const struct {
        int flags;
        char dateSep, timeSep, join;
        const char* pattern;
    } cases[] = {
        {2, 0, 0, 0, "yyyyMMdd"},
        {10, 0, 0, 0, "yyyyMMddHHmmsszzz"},
        {1 | 4, '-', ':', ' ', "yy-MM-dd HH:mm:ss"},
        {1 | 4, 0, 0, 0, "yyMMddHHmmss"},
        {8, 0, 0, '.', "HHmmss.zzz"},
        {4, 0, ':', 0, "HH:mm:ss"},
        {3, '/', 0, 0, "yy/MM/dd"},
        {0, '-', ':', ' ', ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gf_dateTimeFormat(c.flags, c.dateSep, c.timeSep, c.join), QLatin1String(c.pattern)) << c.flags;
}

TEST(DateUnitColor, DatesAndSeconds)
{
    EXPECT_EQ(gf_dateToText(QDate(2025, 2, 27)), QStringLiteral("20250227"));
    EXPECT_EQ(gf_dateFromNumber(20220610), QDate(2022, 6, 10));
    // Eight digits are not enough: 30 February is no calendar date, so the result must be invalid
    // rather than rolled over into March.
    EXPECT_FALSE(gf_dateFromNumber(20250230).isValid());
    EXPECT_FALSE(gf_dateFromNumber(123).isValid());

    int32_t hms[3] = {};
    // 3725 = 1 * 3600 + 2 * 60 + 5. For a negative count each part carries the sign, so the three
    // still add up to the input.
    gf_splitSeconds(hms, 3725);
    EXPECT_EQ(hms[0], 1);
    EXPECT_EQ(hms[1], 2);
    EXPECT_EQ(hms[2], 5);
    gf_splitSeconds(hms, -3725);
    EXPECT_EQ(hms[0], -1);
    EXPECT_EQ(hms[1], -2);
    EXPECT_EQ(hms[2], -5);
    // A null target must be accepted; surviving the call is the whole check.
    gf_splitSeconds(nullptr, 5);
}

TEST(DateUnitColor, MonotonicMilliseconds)
{
    const int64_t a = gf_currentMSecs();
    const int64_t b = gf_currentMSecs();
    EXPECT_LE(a, b);
    // Ties the clock to the Unix epoch, with a minute of tolerance.
    EXPECT_LT(std::abs(a - QDateTime::currentMSecsSinceEpoch()), 60000);
}

TEST(DateUnitColor, RestartTimer)
{
    QTimer timer;
    // Starts as a long repeating timer, so the checks show that both the interval and the
    // single-shot mode are replaced on a timer already running.
    timer.start(100000);
    gf_restartTimer(&timer, 50);
    EXPECT_TRUE(timer.isActive());
    EXPECT_TRUE(timer.isSingleShot());
    EXPECT_EQ(timer.interval(), 50);
}

TEST(DateUnitColor, UnitsAndHexTexts)
{
    EXPECT_STREQ(gf_unitSymbol(0), "\u00b0C");
    EXPECT_STREQ(gf_unitSymbol(7), "mm\u00b2");
    EXPECT_STREQ(gf_unitSymbol(12), "\u03bcm");
    EXPECT_STREQ(gf_unitSymbol(14), "W");
    // Indexes outside the table give an empty string, not a null pointer, which EXPECT_STREQ would
    // tell apart.
    EXPECT_STREQ(gf_unitSymbol(15), "");
    EXPECT_STREQ(gf_unitSymbol(-1), "");
    EXPECT_EQ(gf_colorHexText(255, 0, 16), QStringLiteral("#ff0010"));
}

TEST(DateUnitColor, Vocabulary)
{
    // The English names and the translated texts end at different places: 6 still has a name but
    // no text.
    EXPECT_STREQ(gf_regionTypeName(6), "Unknown");
    EXPECT_STREQ(gf_regionTypeName(7), "");
    EXPECT_EQ(gf_regionTypeText(3), QStringLiteral("上表面"));
    EXPECT_TRUE(gf_regionTypeText(6).isEmpty());
    EXPECT_STREQ(gf_lineKindName(5, true), "open");
    EXPECT_STREQ(gf_lineKindName(6, true), "CCW");
    EXPECT_STREQ(gf_lineKindName(10, false), "Inner");
    EXPECT_STREQ(gf_lineKindName(1, false), "");
    EXPECT_EQ(gf_lineKindText(0), QStringLiteral("填充线"));
    EXPECT_TRUE(gf_lineKindText(3).isEmpty());
    EXPECT_EQ(gf_regionLineKey(3, 10), QByteArray("Upskin_Inner"));
    EXPECT_EQ(gf_regionLineKey(2, 6), QByteArray("Part_Outer"));
    EXPECT_EQ(gf_regionLineKey(1, 0), QByteArray("Support_Hatch"));

    // Begins below zero because the argument is a signed byte; only 2, 3 and 4 count as part
    // regions.
    for (int r = -3; r < 10; ++r)
        EXPECT_EQ(gf_isPartRegion(int8_t(r)), r >= 2 && r <= 4) << r;
}

TEST(DateUnitColor, LineKindOfFlags)
{
    // region, flags, kind
    const int cases[][3] = {{2, 12, 6}, {7, 8, 0}, {2, 8, 10}, {4, 8, 10}, {0, 8, 6}, {1, 8, 6},
                            {5, 8, 6},  {6, 8, 0}, {3, 0, 0},  {3, 4, 6},  {0, 1, 0}};
    // Flag 4 gives kind 6 even when 8 is set too, as in 12 = 8 + 4. With 8 alone the region
    // decides: 2 and 4 give 10, regions 0, 1 and 5 give 6, and 6 and 7 give 0. With neither flag
    // the kind is 0.
    for (const auto& c : cases)
        EXPECT_EQ(gf_lineKindOf(uint8_t(c[0]), c[1]), c[2]) << c[0] << " " << c[1];
}

TEST(DateUnitColor, FixInfillKind)
{
    // Only the kind byte may change, and only for region 5; the same kind in region 2 stays.
    uint64_t infill = makeTag(7, 1, 2, 5, 6);
    gf_fixInfillKind(infill);
    EXPECT_EQ(infill, makeTag(7, 1, 2, 5, 0));
    uint64_t part = makeTag(7, 1, 2, 2, 6);
    gf_fixInfillKind(part);
    EXPECT_EQ(part, makeTag(7, 1, 2, 2, 6));
}

TEST(DateUnitColor, DefaultRegionColors)
{
    // region, kind, palette index
    const int cases[][3] = {{0, 0, 7}, {0, 6, 7}, {0, 10, 7}, {0, 5, 7}, {1, 0, 8}, {1, 6, 2}, {1, 10, 2},
                            {1, 5, 2}, {2, 0, 3}, {2, 6, 0},  {2, 10, 1}, {3, 0, 10}, {3, 6, 5}, {3, 10, 9},
                            {4, 0, 12}, {4, 6, 4}, {4, 10, 11}, {5, 0, 6}, {5, 10, 6}, {2, 5, 0}, {6, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(gf_defaultRegionColor(c[0], c[1]), gf_paletteColor(c[2])) << c[0] << " " << c[1];
    // Colours hold alpha in the top byte and red in the lowest, so the first entry is opaque red.
    // An index past the last entry, 12, gives black.
    EXPECT_EQ(gf_paletteColor(0), 0xff0000ffu);
    EXPECT_EQ(gf_paletteColor(12), 0xffac0080u);
    EXPECT_EQ(gf_paletteColor(13), kOpaqueBlack);
}

TEST(DateUnitColor, RegionColorMap)
{
    // The expected colours are read from the settings, and one is a literal, so the test starts
    // from the defaults.
    gf_resetSettings();
    SliceSettings& slc = SliceSettings::instance();
    gf_buildColorMap({});
    const auto colors = ScanColorMap::instance().colors();
    EXPECT_EQ(colors.size(), 16u);
    // Keys are region * 256 + kind, here 2 * 256 + 10 = 522.
    EXPECT_EQ(colors.at(2 * 256 + 10), slc.nrml_inner);
    EXPECT_EQ(colors.at(0 * 256 + 6), slc.init_hatch);
    EXPECT_EQ(colors.at(0 * 256 + 10), slc.init_hatch); // holes of the initial layers
    EXPECT_EQ(colors.at(5 * 256 + 0), slc.nrml_heart);

    slc.view = 1;
    gf_publishSettings();
    EXPECT_EQ(gf_tagColor(makeTag(9, 0, 0, 1, 10)), 0xff615c57u);
    EXPECT_EQ(gf_tagColor(makeTag(9, 0, 0, 3, 6)), slc.upsk_outer);
    // An unknown key is inserted as opaque black.
    EXPECT_EQ(gf_tagColor(makeTag(9, 0, 0, 6, 0)), kOpaqueBlack);
    // The lookup above added key 6 * 256 + 0 = 1536, so the map grows from 16 to 17 entries. A
    // colour query can therefore modify the map.
    EXPECT_EQ(ScanColorMap::instance().colors().size(), 17u);

    EXPECT_EQ(gf_lineKindColor(0), slc.nrml_hatch);
    EXPECT_EQ(gf_lineKindColor(6), slc.nrml_outer);
    EXPECT_EQ(gf_lineKindColor(10), slc.nrml_inner);
    EXPECT_EQ(gf_lineKindColor(5), slc.sprt_hatch);
}

TEST(DateUnitColor, TagColorModes)
{
    SliceSettings& slc = SliceSettings::instance();
    // The list order sets the palette index: 7 gets colour 0, 515 gets colour 1 and 254 gets
    // colour 2.
    gf_buildColorMap({7, 2 * 256 + 3, 0xfffe & 0xff});
    ScanColorMap::instance().setColor(-2, 0xff111111u);

    // The colour mode reaches other threads through the published settings.
    const auto setMode = [&slc](int mode) {
        slc.view = mode;
        gf_publishSettings();
    };
    const uint64_t tag = makeTag(7, 2, 3, 5, 0);
    setMode(0);
    EXPECT_EQ(gf_tagColor(tag), gf_paletteColor(0));
    // Mode 2 looks up b4 * 256 + b5, here 2 * 256 + 3 = 515, the second id.
    setMode(2);
    EXPECT_EQ(gf_tagColor(tag), gf_paletteColor(1));
    setMode(3);
    // Mode 3 reads b4 as a signed byte, so 0xfe means key -2. Read as unsigned it would find 254
    // and return palette colour 2 instead.
    EXPECT_EQ(gf_tagColor(makeTag(0, 0xfe, 0, 0, 0)), 0xff111111u);
    setMode(4);
    EXPECT_EQ(gf_tagColor(tag), kOpaqueBlack);
    // Only the low 16 bits of an id count, so 0x10007 finds the entry of 7.
    EXPECT_EQ(gf_colorOfId(0x10000 + 7), gf_paletteColor(0));
}

TEST(DateUnitColor, FixedPaletteUpToThirteenIds)
{
    for (int count : {1, 5, 13}) {
        const std::vector<uint32_t> ids = idsFrom(100, count);
        gf_buildColorMap(ids);
        // The exact size also requires a rebuild to drop entries left by earlier tests.
        ASSERT_EQ(ScanColorMap::instance().colors().size(), size_t(count));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(gf_colorOfId(ids[size_t(i)]), gf_paletteColor(i)) << count << " " << i;
    }
}

TEST(DateUnitColor, GeneratedPaletteForLargerSets)
{
    ScanColorMap& map = ScanColorMap::instance();
    // A palette that is large enough gets reused, so one left over from elsewhere could change the
    // size expected below.
    map.clear();

    const std::vector<uint32_t> ids = idsFrom(1, 14);
    gf_buildColorMap(ids);
    // Fourteen is the first count beyond the fixed palette.
    ASSERT_EQ(map.palette().size(), 16u);
    const std::vector<uint32_t> palette = map.palette();
    std::set<uint32_t> used;
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(gf_colorOfId(ids[i]), palette[i]);
        used.insert(palette[i]);
    }
    // No two ids may share a colour.
    EXPECT_EQ(used.size(), ids.size());

    // Large enough: reused unchanged.
    gf_buildColorMap(ids);
    EXPECT_EQ(map.palette(), palette);

    // Twenty ids: the palette grows to 24 colours of the 3 x 3 x 3 grid without the greys.
    gf_buildColorMap(idsFrom(1, 20));
    const std::vector<uint32_t> grown = map.palette();
    // Three levels per channel make 27 colours; removing the greys (0, 0, 0), (127, 127, 127) and
    // (255, 255, 255) leaves 24.
    ASSERT_EQ(grown.size(), 24u);
    std::set<uint32_t> all(grown.begin(), grown.end());
    EXPECT_EQ(all.size(), 24u);
    for (uint32_t c : all) {
        const uint32_t r = c & 0xff, g = c >> 8 & 0xff, b = c >> 16 & 0xff;
        EXPECT_EQ(c >> 24, 0xffu);
        for (uint32_t v : {r, g, b})
            EXPECT_TRUE(v == 0 || v == 127 || v == 255) << std::hex << c;
        EXPECT_FALSE(r == g && g == b) << std::hex << c;
    }

    // More than the 24 colours of that grid, so a finer one is needed; only the minimum size is
    // promised.
    gf_generatePalette(100);
    EXPECT_GE(map.palette().size(), 100u);
}
