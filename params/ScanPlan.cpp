/*
 * Maps the scan plans of a slice plan to configuration keys. Small tables cover fill, mask and
 * laser records; scanKeys joins them into the head that the part, support and skin tables call
 * before adding their own keys. Reading and writing walk the same table, so a renamed key changes
 * both at once.
 */
#include "params/ScanPlan.h"

#include "params/ParamKeys.h"

namespace {

// The member initialisers in ScanPlan.h repeat these defaults; change both together, or a newly
// built plan differs from one read from an empty configuration.
const auto fillKeys = [](auto& r, auto& v) {
    // With no angles listed, the cycling mode falls back on angle.
    v.realList("aglist", r.aglist);
    v.integer("size", r.size, 10000, {100, 9999900});
    v.integer("dist", r.dist, 100, {1, 99999});
    v.integer("ovlap", r.ovlap, 0, {0, 99999});
    v.integer("belt", r.belt, 0, {-9999, 99999});
    v.integer("strip", r.strip, 0, {0, 99999});
    v.real("angle", r.angle, 66.667f, {0.0, 99.999});
    v.real("stub", r.stub, 2.5f, {0.0, 100.0});
    v.real("windy", r.windy, 0.f, {0.0, 45.0});
    v.integer("split", r.split, 0, {0, 9999});
    v.integer("cell", r.cell, 0);
    v.integer("next", r.next, 0);
    v.integer("poly", r.poly, 1);
    v.integer("opthin", r.opthin, 0, {-50, 50});
    v.integer("multi", r.multi, 0);
    v.integer("sort", r.sort, 0);
    // FillPlan::hatchAngle divides the layer by this: at 3, layers 0-2 share step 0 and layers 3-5
    // step 1.
    v.integer("aglstp", r.aglstp, 1, {1, 99});
};

const auto maskKeys = [](auto& r, auto& v) {
    v.integer("dist", r.dist, 80, {-9999, 9999});
    v.integer("offn", r.offn, 1, {1, 99});
    v.integer("mode", r.mode, 0);
    v.integer("freq", r.freq, 0);
    v.integer("first_cntr", r.first_cntr, 1);
    // ProcessParam::resetDefaults turns this on after reading the defaults, so a new slice plan
    // starts with true.
    v.flag("smpl_vert", r.smpl_vert);
};

const auto itemKeys = [](auto& r, auto& v) {
    v.real("power", r.power, 100.f, {0.0, 9999.9});
    v.real("speed", r.speed, 1000.f, {0.0, 99999.9});
    v.real("ringx", r.ringx, 0.f, {0.0, 9999.9});
    v.integer("repeat", r.repeat, 1, {1, 99});
    v.flag("skyw", r.skyw);
};

// The shared head of every plan, under the plan's own prefix.
const auto scanKeys = [](auto& r, auto& v) {
    v.record("fill_", r.fill);
    v.record("mask_", r.mask);
    v.record("hatch_", r.hatch);
    v.record("outer_", r.outer);
    v.record("inner_", r.inner);
};

const auto shellKeys = [](auto& r, auto& v) {
    // The empty name puts the laser's keys beside the shell's own, so the two tables must not
    // share a key.
    v.record("", r.laser);
    v.integer("thick", r.thick, 0, {0, 999900});
    v.integer("ovlap", r.ovlap, 0, {0, 9999});
    v.integer("freq", r.freq, 0);
};

const auto normalKeys = [](auto& r, auto& v) {
    scanKeys(r, v);
    v.record("shell_", r.shell);
    v.real("fast_area", r.fast_area, 0.f, {0.0, 99.9});
    v.integer("skin_mask", r.skin_mask, 0);
    v.flag("whole_cntr", r.whole_cntr);
    v.flag("fast_rect", r.fast_rect);
};

const auto supportKeys = [](auto& r, auto& v) {
    scanKeys(r, v);
    v.integer("freq", r.freq, 2);
    v.flag("solid", r.solid);
    v.flag("scrap", r.scrap);
    v.flag("link", r.link);
    v.flag("noskn", r.noskn);
};

const auto skinKeys = [](auto& r, auto& v) {
    scanKeys(r, v);
    v.integer("refer", r.refer, 0, {0, 99});
    v.integer("ovlap", r.ovlap, 0, {0, 9999});
    v.integer("scrap", r.scrap, 100, {0, 9999});
    v.integer("offdis", r.offdis, 0, {-9999, 9999});
    v.real("length", r.length, 2.f, {0.0, 9.999});
    v.real("area", r.area, 0.1f, {0.0, 9.999});
    v.integer("wthin", r.wthin, 100, {0, 9999});
    v.flag("expoly", r.expoly);
    v.flag("exfill", r.exfill);
    v.integer("begdir", r.begdir, 0);
};

} // namespace

LAM_PARAM_KEYS(FillPlan, fillKeys)
LAM_PARAM_KEYS(MaskPlan, maskKeys)
LAM_PARAM_KEYS(LaserScanItem, itemKeys)
LAM_PARAM_KEYS(ScanPlan, scanKeys)
LAM_PARAM_KEYS(ShellPlan, shellKeys)
LAM_PARAM_KEYS(SupportPlan, supportKeys)
LAM_PARAM_KEYS(SkinPlan, skinKeys)

void NormalPlan::readConfig(KeyValueConfig& config, const std::string& prefix)
{
    gf_readKeys(*this, config, prefix, normalKeys);
    // Has to follow the read, which would otherwise bring back the stored value.
    whole_cntr = false;
}

void NormalPlan::writeConfig(KeyValueConfig& config, const std::string& prefix) const
{
    gf_writeKeys(*this, config, prefix, normalKeys);
}

// Copies just the shared head; fields that a derived plan adds stay as they were.
void ScanPlan::assign(const ScanPlan& other)
{
    static_cast<ScanPlan&>(*this) = other;
}

// Hides ScanPlan::assign, so ProcessParam::copyFrom carries over the skin fields along with the
// head.
void SkinPlan::assign(const SkinPlan& other)
{
    *this = other;
}
