/*
 * Describes each settings group as a list of keys, one call per key with its name, its field and
 * its fallback values. Reading, writing and resetting a group use the same list, so a new stored
 * field needs one new line here. The lists are generic lambdas over a visitor v, which decides
 * what a call does with the field. Fields that a list does not name, such as the job folder, are
 * state of the running session. The fixed group and the head of the slicing group have lists of
 * their own because they are read and written separately.
 */
#include "foundation/WorkSettings.h"

#include "foundation/DateUnitColor.h"
#include "foundation/SettingsKeys.h"

#include <QThread>

#include <algorithm>

using namespace settings_keys;

namespace {

// The verifier of the password the program has always shipped with; the password itself is
// not kept anywhere in the program.
const char* const kDefaultParamLock =
    "pbkdf2-sha256$120000$yOI8zqeVJUWLsI2nnYY21Q==$IUZ8zsl2ot1BiQhMFFoOoGGTNE8u0cVcoo4MnYNy550=";

// name, field, reset, if missing
const auto fixedKeys = [](BufferSettings& r, auto& v) {
    // A call with one value after the field, as for text, colours and flags, has that value
    // standing for both columns; numbers give the two separately.
    v.text("dir", r.dir, "");
    v.text("lib_db", r.lib_db, "");
    v.text("exe_7z", r.exe_7z, "");
    v.text("param_lock", r.param_lock, kDefaultParamLock);
};

const auto buffKeys = [](BufferSettings& r, auto& v) {
    v.integer("days", r.days, 7, 7);
    v.integer("storage", r.storage, 5, 5);
};

const auto partKeys = [](PartSettings& r, auto& v) {
    v.color("pick", r.pick, 0xff0060f0u);
    v.color("idle", r.idle, 0xff808000u);
    v.color("back", r.back, 0xff808080u);
    v.color("edge", r.edge, 0xff000000u);
    v.color("face", r.face, 0xff00d000u);
    v.color("subj", r.subj, 0xffff0000u);
    v.color("tool", r.tool, 0xff0000ffu);
    v.color("box", r.box, 0xff00ffffu);
    v.color("dump", r.dump, 0xff808080u);
    v.color("vert", r.vert, 0xffffffffu);
    v.real("edge_agl", r.edge_agl, 40.f, 40.f);
    v.real("tplg_err", r.tplg_err, 0.0001f, 0.0001f);
    v.integer("lyr_step", r.lyr_step, 10, 10);
    v.flag("cnvx_2d", r.cnvx_2d, false);
};

const auto sprtKeys = [](SprtSettings& r, auto& v) {
    v.color("actv", r.actv, 0xffffaaaau);
    v.color("idle", r.idle, 0xff800080u);
    v.color("face", r.face, 0xff9933ffu);
    v.flag("show_estg", r.show_estg, false);
    v.text("estg_cmd", r.estg_cmd, "");
    v.text("estg_lib", r.estg_lib, "");
    v.text("hand_param", r.hand_param, "");
};

const auto slcHeadKeys = [](SliceSettings& r, auto& v) {
    v.integer("maxZ", r.maxZ, 10000, 10000);
    // The stored name is thick while the field is thickness; renaming the key would leave values
    // already saved unread.
    v.integer("thick", r.thickness, 30, 30);
    v.text("param", r.param, "");
};

const auto slcKeys = [](SliceSettings& r, auto& v) {
    // Sharing the head list keeps the names and fallbacks of writeHead and of the full group the
    // same.
    slcHeadKeys(r, v);
    v.flag("ignore_hide", r.ignore_hide, false);
    v.flag("out_range", r.out_range, false);
    v.flag("hang_parts", r.hang_parts, false);
    v.flag("write_safe", r.write_safe, false);
    v.flag("wind_sort", r.wind_sort, false);
    // clip_core and scan_sort are int8_t fields, so their values must stay within -128 to 127.
    v.integer("clip_core", r.clip_core, 0, 0);
    v.integer("scan_sort", r.scan_sort, 5, 5);
    // Reset and missing differ here: a reset fits the count to this machine, while a configuration
    // without the key gets 2 threads.
    v.integer("cpu_core", r.cpu_core, gf_cpuCoreDefault(QThread::idealThreadCount()), 2);
    v.integer("scan_vers", r.scan_vers, 0, 0);
    v.real("jump_speed", r.jump_speed, 2000.f, 2000.f);
    v.text("mater", r.mater, "");
    v.color("init_hatch", r.init_hatch, gf_defaultRegionColor(RegionInitial, KindHatch));
    v.color("sprt_outer", r.sprt_outer, gf_defaultRegionColor(RegionSupport, KindOuter));
    v.color("sprt_hatch", r.sprt_hatch, gf_defaultRegionColor(RegionSupport, KindHatch));
    v.color("nrml_outer", r.nrml_outer, gf_defaultRegionColor(RegionPart, KindOuter));
    v.color("nrml_inner", r.nrml_inner, gf_defaultRegionColor(RegionPart, KindInner));
    v.color("nrml_hatch", r.nrml_hatch, gf_defaultRegionColor(RegionPart, KindHatch));
    v.color("upsk_outer", r.upsk_outer, gf_defaultRegionColor(RegionUpskin, KindOuter));
    v.color("upsk_inner", r.upsk_inner, gf_defaultRegionColor(RegionUpskin, KindInner));
    v.color("upsk_hatch", r.upsk_hatch, gf_defaultRegionColor(RegionUpskin, KindHatch));
    v.color("dwsk_outer", r.dwsk_outer, gf_defaultRegionColor(RegionDownskin, KindOuter));
    v.color("dwsk_inner", r.dwsk_inner, gf_defaultRegionColor(RegionDownskin, KindInner));
    v.color("dwsk_hatch", r.dwsk_hatch, gf_defaultRegionColor(RegionDownskin, KindHatch));
    v.color("nrml_heart", r.nrml_heart, gf_defaultRegionColor(RegionInfill, KindHatch));
    v.color("nrml_jump", r.nrml_jump, 0xff808080u);
    v.color("skyw_jump", r.skyw_jump, 0xffffffffu);
    // A reset selects colour mode 1, but a configuration without the key reads as mode 0.
    v.integer("view", r.view, 1, 0);
    // Each number from 0 to 5 stands once in the list, and its position is its turn in the scan,
    // so type 4 comes third.
    v.byteList("order", r.order, {0, 1, 4, 2, 3, 5});
};

const auto dentKeys = [](DentSettings& r, auto& v) {
    v.flag("auto_job", r.auto_job, false);
    v.flag("turn_part", r.turn_part, true);
    v.flag("del_suprt", r.del_suprt, true);
    v.flag("fix_mesh", r.fix_mesh, false);
    v.flag("rot_minZ", r.rot_minZ, true);
    v.flag("split_shell", r.split_shell, true);
    v.flag("exec_layt", r.exec_layt, true);
    v.flag("exec_pack", r.exec_pack, true);
    v.flag("exec_sprt", r.exec_sprt, true);
    v.flag("exec_slic", r.exec_slic, true);
    v.flag("exec_save", r.exec_save, true);
    v.text("save_dir", r.save_dir, "");
};

const auto funcKeys = [](FuncSettings& r, auto& v) {
    v.color("jpg_bkgd", r.jpg_bkgd, 0xff000000u);
    v.color("jpg_fill", r.jpg_fill, 0xffffffffu);
    v.integer("jpg_width", r.jpg_width, 800, 800);
    v.integer("jpg_height", r.jpg_height, 600, 600);
    v.integer("jpg_ssaa", r.jpg_ssaa, 0, 0);
    v.integer("jpg_code", r.jpg_code, 1, 1);
    v.integer("jpg_gray", r.jpg_gray, 0, 0);
    v.real("jpg_dpi", r.jpg_dpi, 72.f, 72.f);
    v.flag("slc_zero", r.slc_zero, true);
    v.flag("shoe_angle", r.shoe_angle, false);
    v.flag("dual_colm", r.dual_colm, false);
    v.flag("left_mirr", r.left_mirr, false);
    v.real("exfl_thick", r.exfl_thick, 1.f, 1.f);
    v.real("exfl_ovlap", r.exfl_ovlap, 0.1f, 0.1f);
    v.integer("svg_width", r.svg_width, 1600, 1600);
    v.integer("svg_height", r.svg_height, 900, 900);
    v.real("goo_density", r.goo_density, 7.68f, 7.68f);
    v.real("label_depth", r.label_depth, 0.1f, 0.1f);
    v.text("label_text", r.label_text, "");
    // The literal holds non-ASCII characters, so it depends on the encoding this file is saved and
    // compiled in.
    v.text("label_font", r.label_font, "微软雅黑");
    v.flag("label_bold", r.label_bold, false);
    v.flag("label_italic", r.label_italic, false);
    v.flag("label_sunken", r.label_sunken, true);
};

} // namespace

LAM_SETTINGS_GROUP(BufferSettings, buffKeys)
void BufferSettings::readFixed(KeyValueConfig& cfg, const QByteArray& prefix)
{
    // The fallback in fixedKeys covers a missing param_lock key; the test below also covers a key
    // that is present but empty.
    readKeys(*this, cfg, prefix, fixedKeys);
    // An empty verifier would lock editing for good.
    if (param_lock.isEmpty())
        param_lock = defaultParamLock();
}

// The member initialiser of param_lock calls this too, so a record that has not been read yet
// already holds a verifier.
QString BufferSettings::defaultParamLock() { return QString::fromLatin1(kDefaultParamLock); }
void BufferSettings::writeFixed(KeyValueConfig& cfg, const QByteArray& prefix) { writeKeys(*this, cfg, prefix, fixedKeys); }
// Running fixedKeys here as well would blank the buffer folder, the library path and the 7-Zip
// path.
void BufferSettings::resetDefaults() { resetKeys(*this, buffKeys); }


LAM_SETTINGS_GROUP(PartSettings, partKeys)
void PartSettings::resetDefaults() { resetKeys(*this, partKeys); }


LAM_SETTINGS_GROUP(SprtSettings, sprtKeys)
void SprtSettings::resetDefaults() { resetKeys(*this, sprtKeys); }


// Covers maxZ, thickness and param alone. Reading a bare head with the full list would put the
// missing values into the other fields, such as 2 into cpu_core.
void SliceSettings::readHead(KeyValueConfig& cfg, const QByteArray& prefix) { readKeys(*this, cfg, prefix, slcHeadKeys); }
void SliceSettings::writeHead(KeyValueConfig& cfg, const QByteArray& prefix) { writeKeys(*this, cfg, prefix, slcHeadKeys); }
LAM_SETTINGS_GROUP(SliceSettings, slcKeys)

void SliceSettings::resetDefaults()
{
    resetKeys(*this, slcKeys);
    // showPaths is not in the key list and starts as 0, so a reset has to set it by hand.
    showPaths = 1;
}


// 8 processors give 6.08 and so 6 threads; 2 give 1.52, which the lower bound lifts to 2.1 and the
// cast cuts to 2. A count of zero or below also ends at 2.
int gf_cpuCoreDefault(int processors)
{
    return int(std::max(processors * 0.76, 2.1));
}

LAM_SETTINGS_GROUP(DentSettings, dentKeys)
void DentSettings::resetDefaults() { resetKeys(*this, dentKeys); }


LAM_SETTINGS_GROUP(FuncSettings, funcKeys)
void FuncSettings::resetDefaults() { resetKeys(*this, funcKeys); }

