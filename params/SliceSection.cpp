/*
 * Reads and writes the settings of lightweight grids, slicing and field stitching through key
 * tables that pair a name with its field and range. The slicing and stitching sections use one
 * table in both directions, so the two cannot drift apart. After the table, their readers adjust
 * near-zero scale factors and zero widths. The default setters go through the slicing reader as
 * well.
 */
#include "params/SliceSection.h"

#include "params/ParamKeys.h"

#include <cmath>

namespace {

const auto gridKeys = [](auto& r, auto& v) {
    v.integer("thick", r.thick, 0, {0, 99900});
    v.integer("width", r.width, 1000, {100, 99900});
    v.integer("dist", r.dist, 8000, {1000, 99900});
    v.integer("shape", r.shape, 1);
    v.integer("objct", r.objct, 1);
    v.fixedList("hole", {{-999000, 999000}, {-999000, 999000}, {0, 4000}}, r.hole);
    v.real("angle", r.angle, 0.f, {0.0, 90.0});
    v.flag("upskn", r.upskn);
    v.flag("dwskn", r.dwskn);
};

const auto sliceKeys = [](auto& r, auto& v) {
    v.record("liwgt_", r.liwgt);
    v.fixedList("scale", {{0.1, 9.9, 1}, {0.1, 9.9, 1}, {0.1, 9.9, 1}}, r.scale);
    v.real("area", r.area, 0.02f, {0.0, 9.999});
    v.real("tiny_len", r.tiny_len, 0.f, {0.0, 999.0});
    v.integer("fillet", r.fillet, 0, {-99990, 99990});
    v.integer("block", r.block, 50000, {1000, 999000});
    v.integer("outin", r.outin, 50, {-999, 999});
    v.integer("inout", r.inout, 50, {-999, 999});
    v.integer("thin_max", r.thin_max, 0, {0, 999});
    v.integer("thin_min", r.thin_min, 0, {0, 999});
    v.integer("miter_limit", r.miter_limit, 2, {1, 99});
    v.integer("smpl_poly", r.smpl_poly, 5, {0, 250});
    v.integer("erase", r.erase, 0, {0, 999});
    v.integer("refer", r.refer, 1, {1, 999});
    v.integer("stit_err", r.stit_err, 50, {1, 250});
    // stit_step, max_dis, spare_dis and vert_precs are uint8_t fields, so their upper limit of 250
    // must not grow past 255.
    v.integer("stit_step", r.stit_step, 20, {1, 250});
    v.integer("max_dis", r.max_dis, 20, {0, 250});
    v.integer("spare_dis", r.spare_dis, 20, {0, 250});
    // The editor starts at 1; 0, the default, stays readable.
    v.integer("vert_precs", r.vert_precs, 0, {0, 250});
    v.flag("piece", r.piece);
    v.flag("beam_2d", r.beam_2d);
    v.flag("zoom_2d", r.zoom_2d);
    // 32767 is the largest value the int16_t field can hold.
    v.integer("cmps_clip", r.cmps_clip, 100, {0, 32767});
    v.integer("keep_ccw", r.keep_ccw, 0);
};

const auto scrapKeys = [](auto& r, auto& v) {
    v.fixedList("size", {{100, 999000}, {100, 999000}}, r.size);
    v.real("varb", r.varb, 0.3f, {0.1, 0.5});
    v.real("coeff", r.coeff, 2.5f, {2.5, 9.9});
    v.integer("ovlap", r.ovlap, 500, {0, 99990});
    v.integer("pylap", r.pylap, 2000, {0, 99990});
    v.integer("mode", r.mode, 1);
    v.integer("wave", r.wave, 0);
    v.flag("verty", r.verty);
    v.flag("randm", r.randm);
    v.flag("sixsm", r.sixsm);
};

} // namespace

LAM_PARAM_KEYS(LightweightGrid, gridKeys)

void SliceSection::readConfig(KeyValueConfig& config, const std::string& prefix)
{
    gf_readKeys(*this, config, prefix, sliceKeys);
    // A text with only the X factor, read over a zero scale, keeps X and Y equal.
    for (float f : scale) {
        // Example: 1.2, 0, 0 becomes 1.2, 1.2, 1. The first small factor settles the matter, so
        // the loop stops there.
        if (std::fabs(f) < 0.001f) {
            scale[1] = scale[0];
            scale[2] = 1.f;
            break;
        }
    }
}

void SliceSection::writeConfig(KeyValueConfig& config, const std::string& prefix) const
{
    gf_writeKeys(*this, config, prefix, sliceKeys);
}

void SliceSection::setDefaults()
{
    // No key is present in it, so the read falls back to the defaults of the table.
    KeyValueConfig empty;
    readConfig(empty, std::string());
    // The entries of piece and scale name no default in the table, so both are set by hand after
    // the read.
    piece = true;
    scale[0] = scale[1] = scale[2] = 1.f;
}

void SliceSection::resetDefaults()
{
    setDefaults();
    // Has to follow setDefaults, whose table puts both offsets at 50.
    outin = 0;
    inout = 0;
}

void SliceSection::copyFrom(const SliceSection& other)
{
    *this = other;
}

void ScrapSection::readConfig(KeyValueConfig& config, const std::string& prefix)
{
    gf_readKeys(*this, config, prefix, scrapKeys);
    // X is settled before Y because Y may copy it: 0, 0 gives 5000, 5000 and 8000, 0 gives 8000,
    // 8000, while 0, 3000 gives 5000, 3000.
    if (size[0] == 0)
        size[0] = 5000;
    if (size[1] == 0)
        size[1] = size[0];
}

void ScrapSection::writeConfig(KeyValueConfig& config, const std::string& prefix) const
{
    gf_writeKeys(*this, config, prefix, scrapKeys);
}
