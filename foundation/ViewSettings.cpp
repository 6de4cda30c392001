/*
 * Ties the OpenGL view settings to their key names and defaults, and holds the run-time pick
 * flags. Each group's resetDefaults first runs its key table through resetKeys, then sets by hand
 * some fields that have no key.
 */
#include "foundation/ViewSettings.h"

#include "foundation/SettingsKeys.h"

using namespace settings_keys;

namespace {

// name, field, reset, if missing
const auto glKeys = [](GlSettings& r, auto& v) {
    // Reset and missing values differ for both camera distances (300 against 0) and for gpu (2
    // against 0).
    v.real("cam2_dist", r.cam2_dist, 300.f, 0.f);
    v.real("cam3_dist", r.cam3_dist, 300.f, 0.f);
    v.real("zoom", r.zoom, 1.125f, 1.125f);
    v.real("move", r.move, 1.f, 1.f);
    v.real("turn", r.turn, 0.3f, 0.3f);
    v.integer("gpu", r.gpu, 2, 0);
    v.integer("prvw_size", r.prvw_size, 320, 320);
    v.integer("bit", r.bit, 5, 5);
    v.flag("mouse", r.mouse, false);
};

const auto gridKeys = [](GridSettings& r, auto& v) {
    v.color("color", r.color, 0xff808080u);
};

const auto axisKeys = [](AxisSettings& r, auto& v) {
    v.color("clrX", r.clrX, 0xffff0000u);
    v.color("clrY", r.clrY, 0xff00d000u);
    v.color("clrZ", r.clrZ, 0xff0000ffu);
};

const auto baseKeys = [](BaseSettings& r, auto& v) {
    v.color("idle", r.idle, 0xffb0b0b0u);
    v.color("actv", r.actv, 0x7fc8aa8cu);
    v.color("bolt", r.bolt, 0xff000000u);
    v.color("warn", r.warn, 0x7ff08ce6u);
    v.color("bid", r.bid, 0xff800080u);
};

} // namespace

LAM_SETTINGS_GROUP(GlSettings, glKeys)

void GlSettings::resetDefaults()
{
    resetKeys(*this, glKeys);
    showPreview = false;
    sceneBusy = false;
    // Sets only the normal, along z; clipPlane[3], whose sign decides whether clipping applies, is
    // not touched here.
    clipPlane[0] = 0;
    clipPlane[1] = 0;
    clipPlane[2] = 1;
}


LAM_SETTINGS_GROUP(GridSettings, gridKeys)

void GridSettings::resetDefaults()
{
    resetKeys(*this, gridKeys);
    showRuler = true;
}


LAM_SETTINGS_GROUP(AxisSettings, axisKeys)

void AxisSettings::resetDefaults()
{
    // markerScale and arrows have no key and are not set here.
    resetKeys(*this, axisKeys);
    axisLength = 100.f;
    showAxes = true;
}


LAM_SETTINGS_GROUP(BaseSettings, baseKeys)

void BaseSettings::resetDefaults()
{
    resetKeys(*this, baseKeys);
    logoSize = 15.f;
    plateThickness = 0.5f;
}


void ViewState::reset()
{
    // With this flag at 1, isPicking() is true right after a reset.
    multiSelect = 1;
    pickCursor = 0;
    supportMode = 0;
    supportHand = 1;
    faceEvents = 0;
    pointPick = 0;
    edgePick = 0;
}

ViewState& ViewState::instance()
{
    // Built on the first call with every flag 0; the values of reset() apply only once it is
    // called.
    static ViewState state;
    return state;
}
