/*
 * Checks the settings groups as text, mostly without the program's files: values go from the
 * singletons into a KeyValueConfig and its text, and back. loadAfterReset() puts known values in
 * place before it loads a snippet, so the result tells whether a key was converted, replaced by a
 * fallback or left alone. writtenSettings() gives the text of the current values for comparison.
 * The RecentFiles tests cover the lists of last used files and work with real files in a temporary
 * folder. The singletons are shared within a process, so values from an earlier test may still be
 * there.
 */
#include "TempAppDir.h"

#include "foundation/KeyValueConfig.h"
#include "foundation/SettingsFiles.h"
#include "foundation/UiSettings.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"

#include <functional>
#include <vector>

namespace {

// Loads the settings from a text after a reset.
void loadAfterReset(const char* text)
{
    // The reset has to come first: some keys keep the present value when they are missing, so a
    // value from the case before would otherwise show through. The result of parse() is not
    // checked, and an empty text goes on to the load like the others.
    gf_resetSettings();
    KeyValueConfig cfg;
    QByteArray bytes(text);
    cfg.parse(bytes);
    gf_loadSettings(cfg);
}

// format() ends lines with a bare LF. The CR found in saved files is not part of this text, so
// lines can be compared without it.
QByteArray writtenSettings()
{
    KeyValueConfig cfg;
    gf_writeSettings(cfg);
    QByteArray text;
    cfg.format(text);
    return text;
}

std::vector<int> orderList()
{
    // Streams print int8_t as a character, so the numbers are widened to int; a failing check then
    // shows digits.
    const std::vector<int8_t>& order = SliceSettings::instance().order;
    return std::vector<int>(order.begin(), order.end());
}

} // namespace

TEST(SettingsGroups, MissingAndGarbageKeys)
{
    struct Case {
        const char* text; // content of mutable.cfg
        // A function and not a value, because the field must be read after the text of its own
        // case has been loaded.
        std::function<double()> field;
        // A double holds floats and 32-bit colours exactly, so one type and a plain EXPECT_EQ
        // serve the whole table. Where a float field has no exact fraction, the expected value
        // needs the f suffix: 0.3f widened to double is not 0.3.
        double expected;
    };
    const auto& gl = GlSettings::instance();
    // Colours tell three inputs apart: a missing or empty value leaves the reset colour, text
    // without a number gives 0, and -1 wraps to 0xffffffff.
    const auto& axis = AxisSettings::instance();
    const auto& base = BaseSettings::instance();
    const auto& grid = GridSettings::instance();
    const auto& part = PartSettings::instance();
    const auto& sprt = SprtSettings::instance();
    // A missing slc_cpu_core loads as 2 on any machine, while a reset derives the number from the
    // thread count.
    const auto& slc = SliceSettings::instance();
    const auto& buff = BufferSettings::instance();
    const auto& ui = UiSettings::instance();
    const auto& dent = DentSettings::instance();
    const auto& func = FuncSettings::instance();
    // Whole numbers are cut to the width of their field: 261 - 256 = 5 and 300 - 256 = 44 for 8
    // bits, 70000 - 65536 = 4464 for 16 bits, and 255 in the signed clip_core is -1. A number in
    // front of other text counts, so 12abc gives 12 and 2.5x gives 2.5.
    const Case cases[] = {
        // gl: every key parsed, unconvertible or missing gives the fallback
        {"gl_zoom=abc", [&] { return gl.zoom; }, 1.125},
        {"gl_zoom=2.5x", [&] { return gl.zoom; }, 2.5},
        // non-finite and beyond-float numbers count as missing
        {"gl_zoom=nan", [&] { return gl.zoom; }, 1.125},
        {"gl_zoom=-inf", [&] { return gl.zoom; }, 1.125},
        {"gl_zoom=1e39", [&] { return gl.zoom; }, 1.125},
        {"gl_cam2_dist=inf", [&] { return gl.cam2_dist; }, 0},
        {"slc_jump_speed=NaN", [&] { return slc.jump_speed; }, 2000},
        {"ui_wgt_wscl=-1e300", [&] { return ui.wgt_wscl; }, 1},
        {"gl_gpu=", [&] { return gl.gpu; }, 0},
        {"gl_gpu=1", [&] { return gl.gpu; }, 1},
        {"", [&] { return gl.cam2_dist; }, 0},
        {"gl_cam3_dist=-", [&] { return gl.cam3_dist; }, 0},
        {"gl_turn=q", [&] { return gl.turn; }, 0.3f},
        {"gl_bit=261", [&] { return gl.bit; }, 5},
        {"gl_bit=x", [&] { return gl.bit; }, 5},
        {"gl_prvw_size=70000", [&] { return gl.prvw_size; }, 4464},
        {"gl_mouse=7", [&] { return gl.mouse; }, 1},
        {"gl_mouse=abc", [&] { return gl.mouse; }, 0},
        // grid, axis, base: colours keep their value unless a non-empty value is stored
        {"", [&] { return axis.clrX; }, 0xffff0000u},
        {"axis_clrX=xyz", [&] { return axis.clrX; }, 0},
        {"axis_clrZ=16", [&] { return axis.clrZ; }, 16},
        {"grid_color=", [&] { return grid.color; }, 0xff808080u},
        {"base_actv=4294967295", [&] { return base.actv; }, 0xffffffffu},
        {"base_bid=-1", [&] { return base.bid; }, 0xffffffffu},
        // part, sprt
        {"", [&] { return part.pick; }, 0xff0060f0u},
        {"part_pick=abc", [&] { return part.pick; }, 0},
        {"part_pick=4278190335", [&] { return part.pick; }, 0xff0000ffu},
        {"part_edge_agl=nope", [&] { return part.edge_agl; }, 40},
        {"part_lyr_step=12abc", [&] { return part.lyr_step; }, 12},
        {"", [&] { return sprt.face; }, 0xff9933ffu},
        {"sprt_show_estg=1", [&] { return sprt.show_estg; }, 1},
        // slc
        {"", [&] { return slc.cpu_core; }, 2},
        {"", [&] { return slc.view; }, 0},
        {"", [&] { return slc.thickness; }, 30},
        {"slc_thick=50", [&] { return slc.thickness; }, 50},
        {"slc_scan_sort=261", [&] { return slc.scan_sort; }, 5},
        {"slc_clip_core=255", [&] { return slc.clip_core; }, -1},
        {"slc_jump_speed=x", [&] { return slc.jump_speed; }, 2000},
        {"", [&] { return slc.nrml_hatch; }, 0xff808000u},
        {"slc_nrml_hatch=z", [&] { return slc.nrml_hatch; }, 0},
        // buff
        {"buff_days=x", [&] { return buff.days; }, 7},
        {"buff_storage=9", [&] { return buff.storage; }, 9},
        // ui
        {"ui_dest_appl=259", [&] { return ui.dest_appl; }, 3},
        {"", [&] { return ui.dest_appl; }, 1},
        {"", [&] { return ui.easy_param; }, 0},
        {"", [&] { return ui.font_size; }, 11},
        {"ui_wgt_wscl=abc", [&] { return ui.wgt_wscl; }, 1},
        {"", [&] { return ui.font_name.size(); }, 0},
        // dent: bools are true exactly when the low 32 bits are not zero
        {"", [&] { return dent.turn_part; }, 0},
        {"dent_exec_pack=2", [&] { return dent.exec_pack; }, 1},
        {"dent_exec_pack=4294967296", [&] { return dent.exec_pack; }, 0},
        // func
        {"func_jpg_code=300", [&] { return func.jpg_code; }, 44},
        {"func_jpg_gray=-1", [&] { return func.jpg_gray; }, 255},
        {"", [&] { return func.label_sunken; }, 0},
        {"", [&] { return func.jpg_fill; }, 0xffffffffu},
        {"func_goo_density=", [&] { return func.goo_density; }, 7.68f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        loadAfterReset(c.text);
        EXPECT_EQ(c.field(), c.expected);
    }
}

TEST(SettingsGroups, ScanOrderList)
{
    struct Case {
        const char* text;
        std::vector<int> expected;
    };
    // The fallback for a list with fewer than six usable pieces: 3,1 has two and 1,,2,3,4,5 has
    // five. Longer lists and repeated values are taken as they stand, as the seven ones show.
    // Pieces are cut to 8 bits, so 257 becomes 1, and x becomes 0.
    const std::vector<int> standard{0, 1, 4, 2, 3, 5};
    const Case cases[] = {
        {"", standard},
        {"slc_order=3,1", standard},
        {"slc_order=1,,2,3,4,5", standard},
        {"slc_order=5,4,3,2,1,0", {5, 4, 3, 2, 1, 0}},
        {"slc_order=1,1,1,1,1,1,1", {1, 1, 1, 1, 1, 1, 1}},
        {"slc_order=x,257,2,3,4,5", {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        loadAfterReset(c.text);
        EXPECT_EQ(orderList(), c.expected);
    }
}

TEST(SettingsGroups, ResetValues)
{
    gf_resetSettings();
    EXPECT_EQ(AxisSettings::instance().clrX, 0xffff0000u);
    EXPECT_EQ(AxisSettings::instance().clrZ, 0xff0000ffu);
    EXPECT_FLOAT_EQ(AxisSettings::instance().axisLength, 100.f);
    EXPECT_TRUE(GridSettings::instance().showRuler);
    EXPECT_FLOAT_EQ(BaseSettings::instance().plateThickness, 0.5f);
    EXPECT_EQ(GlSettings::instance().clipPlane[2], 1.0);
    EXPECT_EQ(SliceSettings::instance().showPaths, 1);
    // Only a reset gives this name; loading a text without the key leaves the font name empty.
    EXPECT_EQ(UiSettings::instance().font_name, QStringLiteral("微软雅黑"));
    EXPECT_TRUE(ViewState::instance().isPicking());
    EXPECT_EQ(ViewState::instance().supportHand, 1);

    // Colours are written as decimal numbers, so 0xffff0000 appears as 4294901760 and 0xff0060f0
    // as 4278214896. Floats appear in short form, 7.68 and 0.1, without the extra digits of their
    // binary value.
    const QList<QByteArray> lines = writtenSettings().split('\n');
    for (const char* line : {"axis_clrX=4294901760", "part_tplg_err=0.0001", "part_edge_agl=40", "slc_jump_speed=2000",
                             "func_goo_density=7.68", "func_exfl_ovlap=0.1", "part_pick=4278214896",
                             "slc_order=0,1,4,2,3,5"})
        EXPECT_TRUE(lines.contains(line)) << line;
}

TEST(SettingsGroups, ResetKeepsRecentFilesAndFixedPaths)
{
    LastSettings::instance().parts = QStringList{"/a.stl"};
    BufferSettings::instance().dir = QStringLiteral("/buf");
    BufferSettings::instance().days = 1;
    // The reset treats BufferSettings in two parts: dir belongs to the fixed file and stays, while
    // days goes back to 7.
    gf_resetSettings();
    EXPECT_EQ(LastSettings::instance().parts, QStringList{"/a.stl"});
    EXPECT_EQ(BufferSettings::instance().dir, QStringLiteral("/buf"));
    EXPECT_EQ(BufferSettings::instance().days, 7);
}

TEST(SettingsGroups, CpuCoreDefault)
{
    // The thread count times 0.76, raised to at least 2.1, then cut to a whole number: 3 gives
    // 2.28 and so 2, 4 gives 3.04 and so 3, 32 gives 24.32 and so 24.
    const int cases[][2] = {{1, 2}, {2, 2}, {3, 2}, {4, 3}, {8, 6}, {16, 12}, {32, 24}};
    for (const auto& c : cases)
        EXPECT_EQ(gf_cpuCoreDefault(c[0]), c[1]) << c[0];
}

TEST(SettingsGroups, SaveAndLoadGiveEveryValueBack)
{
    gf_resetSettings();
    GlSettings::instance().cam2_dist = 123.5f;
    // The field is signed, so -3 must not come back as 253.
    GlSettings::instance().bit = -3;
    BaseSettings::instance().warn = 0x12345678u;
    // The value contains the '=' that also separates key from value, and characters outside ASCII.
    SprtSettings::instance().hand_param = QStringLiteral("手动 a=b;c");
    SliceSettings& slc = SliceSettings::instance();
    slc.maxZ = -7;
    slc.out_range = true;
    slc.skyw_jump = 0x01020304u;
    // Six entries are the least that a stored order needs; with fewer the load would bring back
    // the standard order. The -1 shows that the sign is kept.
    slc.order = {5, -1, 4, 3, 2, 1};
    slc.param = QStringLiteral("plan");
    LastSettings::instance().parts = QStringList{"/a/零件.stl", "/b.stl"};
    LastSettings::instance().estim = QStringLiteral("est");
    UiSettings::instance().wgt_wscl = 1.25f;
    FuncSettings::instance().jpg_code = 200;
    FuncSettings::instance().label_text = QStringLiteral("ABC");
    DentSettings::instance().save_dir = QStringLiteral("/out");
    const QByteArray first = writtenSettings();

    gf_resetSettings();
    // gf_resetSettings() keeps the recent files, so this group is emptied by hand. Otherwise the
    // old lists would still be in memory and the checks would pass without reading them.
    LastSettings::instance() = LastSettings();
    KeyValueConfig cfg;
    QByteArray text = first;
    ASSERT_TRUE(cfg.parse(text));
    gf_loadSettings(cfg);
    // Comparing the texts covers the keys not set above as well. A loss in writing would look the
    // same in both texts, so a few fields are also checked directly.
    EXPECT_EQ(writtenSettings(), first);
    EXPECT_EQ(SprtSettings::instance().hand_param, QStringLiteral("手动 a=b;c"));
    EXPECT_EQ(LastSettings::instance().parts, (QStringList{"/a/零件.stl", "/b.stl"}));
    EXPECT_EQ(GlSettings::instance().bit, -3);
}

TEST(SettingsGroups, HeadKeysAlone)
{
    SliceSettings head;
    head.maxZ = 1;
    head.thickness = 25;
    head.param = QStringLiteral("p");
    KeyValueConfig cfg;
    // Writes three keys with the given prefix and nothing else of the group. The key of the field
    // thickness is thick, and the text "p" is stored as its character code 112.
    head.writeHead(cfg, QByteArray("x_"));
    QByteArray text;
    cfg.format(text);
    EXPECT_EQ(text, QByteArray("x_maxZ=1\nx_thick=25\nx_param=112\n"));
}

class RecentFiles : public TempAppDir {
protected:
    // The file has to exist, because addRecent() ignores a path that it does not find on disk.
    QString makeFile(const QString& name)
    {
        const QString path = root() + QLatin1Char('/') + name;
        writeAll(path, "x");
        return path;
    }
};

TEST_F(RecentFiles, CaseInsensitiveDuplicateKeepsItsPlace)
{
    LastSettings& last = LastSettings::instance();
    const QString path = makeFile("B.stl");
    // The stored entry differs from path only in upper and lower case. Adding path neither moves
    // the entry to the front nor changes its spelling, yet last.dir still becomes the folder of
    // the added file.
    last.parts = QStringList{"/other.stl", path.toLower(), "/third.stl"};
    last.dir.clear();
    last.addRecent(path, LastSettings::RecentParts);
    EXPECT_EQ(last.parts, (QStringList{"/other.stl", path.toLower(), "/third.stl"}));
    EXPECT_EQ(last.dir, root());
}

TEST_F(RecentFiles, TwentyFirstDropsTheOldest)
{
    LastSettings& last = LastSettings::instance();
    QStringList added;
    // New entries go to the front, so after p0 to p20 the list runs from p20 down to p1, and p0
    // has fallen out of the twenty places.
    for (int i = 0; i < 21; ++i) {
        added << makeFile(QStringLiteral("p%1.stl").arg(i));
        last.addRecent(added.last(), LastSettings::RecentParts);
    }
    ASSERT_EQ(last.parts.size(), 20);
    EXPECT_EQ(last.parts.first(), added.last());
    EXPECT_FALSE(last.parts.contains(added.first()));
    EXPECT_EQ(last.parts.last(), added[1]);
}

TEST_F(RecentFiles, LayoutAndProjectListsHoldTen)
{
    LastSettings& last = LastSettings::instance();
    // Twelve additions to lists with ten places, so the two oldest entries drop out of both.
    for (int i = 0; i < 12; ++i) {
        const QString path = makeFile(QStringLiteral("f%1.lyf").arg(i));
        last.addRecent(path, LastSettings::RecentLayouts);
        last.addRecent(path, LastSettings::RecentProjects);
        // A bare 3 as the kind must not end up among the parts, which are still empty after the
        // loop.
        last.addRecent(path, 3);
    }
    EXPECT_EQ(last.layts.size(), 10);
    EXPECT_EQ(last.projs.size(), 10);
    EXPECT_TRUE(last.parts.isEmpty());
}

TEST_F(RecentFiles, MissingFileChangesNothing)
{
    LastSettings& last = LastSettings::instance();
    last.dir = QStringLiteral("/before");
    // A path without a file and an empty path both leave the list and the remembered folder alone.
    last.addRecent(root() + "/none.lyf", LastSettings::RecentLayouts);
    last.addRecent(QString(), LastSettings::RecentLayouts);
    EXPECT_TRUE(last.layts.isEmpty());
    EXPECT_EQ(last.dir, QStringLiteral("/before"));
}

TEST_F(RecentFiles, AddFilesPutsTheLastFirst)
{
    LastSettings& last = LastSettings::instance();
    const QStringList paths{makeFile("x"), makeFile("y"), makeFile("z")};
    // The files go to the front one after another, which reverses their order.
    last.addRecentFiles(paths, LastSettings::RecentParts);
    EXPECT_EQ(last.parts, (QStringList{paths[2], paths[1], paths[0]}));
}

TEST_F(RecentFiles, LongStoredListIsTrimmedAtTheNextAddition)
{
    QStringList thirty;
    for (int i = 0; i < 30; ++i)
        thirty << QStringLiteral("/f%1").arg(i);
    // The record passes through the KeyValueConfig directly, under the prefix last_. Loading
    // neither looks for the files nor applies the limit, so all thirty paths arrive although the
    // test makes none of these files.
    LastSettings stored;
    stored.parts = thirty;
    KeyValueConfig cfg;
    stored.write(cfg, QByteArray("last_"));

    LastSettings& last = LastSettings::instance();
    last.read(cfg, QByteArray("last_"));
    EXPECT_EQ(last.parts.size(), 30);
    // Thirty entries and a new one are cut to twenty in one step, not just by one.
    last.addRecent(makeFile("new.stl"), LastSettings::RecentParts);
    EXPECT_EQ(last.parts.size(), 20);
}
