/*
 * Describes a resin printer's settings as nested key tables and works out how long a layer takes.
 * The printer's table holds two layer profiles, for the bottom and the common layers, and each
 * profile holds four motions. The time adds up the same way, each profile summing its waits, its
 * exposure and the seconds of its motions.
 */
#include "params/DlpGooParam.h"

#include "params/ParamKeys.h"

namespace {

const auto motionKeys = [](auto& r, auto& v) {
    v.real("distance", r.distance, 0.1f, {0.0, 9.999});
    v.real("speed", r.speed, 60.f, {0.0, 999.99});
};

const auto profileKeys = [](auto& r, auto& v) {
    v.real("exposure_time", r.exposure_time, 0.5f, {0.0, 9.999});
    v.real("before_lift_time", r.before_lift_time, 0.1f, {0.0, 9.999});
    v.real("after_lift_time", r.after_lift_time, 0.1f, {0.0, 9.999});
    v.real("after_retract_time", r.after_retract_time, 0.1f, {0.0, 9.999});
    // Prefixes keep the four motions apart though they share one table, and they nest: the bottom
    // profile's lift speed is stored as bottom_lift_speed.
    v.record("lift_", r.lift);
    v.record("retract_", r.retract);
    v.record("second_lift_", r.second_lift);
    v.record("second_retract_", r.second_retract);
    v.integer("light_PWM", r.light_PWM, 255, {0, 255});
};

const auto gooKeys = [](auto& r, auto& v) {
    v.text("printer_name", r.printer_name);
    v.integer("anti_aliasing", r.anti_aliasing, 2, {0, 3});
    v.integer("grey_level", r.grey_level, 1, {1, 256});
    v.integer("blur_level", r.blur_level, 0, {0, 99});
    // 32767 is the largest value of int16_t, the type of both resolution members; a wider range
    // needs a wider type.
    v.integer("hx_resolution", r.hx_resolution, 1920, {0, 32767});
    v.integer("vy_resolution", r.vy_resolution, 1080, {0, 32767});
    v.flag("hx_mirror", r.hx_mirror);
    v.flag("vy_mirror", r.vy_mirror);
    // The printer's display; 0 leaves the export the build platform's size.
    v.real("hx_platform", r.hx_platform, 100.f, {0.0, 9999.99});
    v.real("vy_platform", r.vy_platform, 100.f, {0.0, 9999.99});
    v.real("lz_platform", r.lz_platform, 100.f, {0.0, 9999.99});
    v.flag("advance_mode", r.advance_mode);
    v.flag("exposure_dely_mode", r.exposure_dely_mode);
    v.real("turn_off_time", r.turn_off_time, 0.f, {0.0, 9.999});
    v.integer("bottom_layers", r.bottom_layers, 5, {0, 999});
    v.record("bottom_", r.bottom);
    v.record("common_", r.common);
    // Infinity leaves the totals without an upper limit, while negative values stay out of range.
    v.real("total_volume", r.total_volume, 0.f, {0.0, std::numeric_limits<double>::infinity()});
    v.real("total_weight", r.total_weight, 0.f, {0.0, std::numeric_limits<double>::infinity()});
    v.real("cost_price", r.cost_price, 10.f, {0.0, 999.999});
    v.real("scalar_xy", r.scalar_xy, 1.f);
    v.text("price_unit", r.price_unit);
    v.flag("grey_scale", r.grey_scale);
    v.integer("transition_layers", r.transition_layers, 0, {0, 999});
};

} // namespace

LAM_PARAM_KEYS(bvk::DlpMotion, motionKeys)
LAM_PARAM_KEYS(bvk::DlpLayerProfile, profileKeys)

namespace bvk {

float DlpMotion::seconds() const
{
    // A standing (or backwards) platform takes no time rather than infinite time.
    if (!(speed > 0.f))
        return 0.f;
    // Speed is per minute, hence the 60: the default 0.1 mm at 60 mm/min takes 0.1 * 60 / 60 = 0.1
    // s.
    return distance * 60.f / speed;
}

float DlpLayerProfile::seconds() const
{
    // With the defaults the waits and the exposure make 0.8 s and the four motions 0.4 s, 1.2 s in
    // all.
    return before_lift_time + exposure_time + after_lift_time + after_retract_time + lift.seconds() +
           retract.seconds() + second_lift.seconds() + second_retract.seconds();
}

DlpGooParam::DlpGooParam() : Parameter(DlpGooProj)
{
    readDefaults();
}

LAM_PARAM_SET_KEYS(DlpGooParam, Parameter, gooKeys)

} // namespace bvk
