/*
 * Ties the process settings of a powder-bed device to their configuration keys through one table,
 * which also supplies the defaults.
 */
#include "params/DeviceParam.h"

#include "params/ParamKeys.h"

namespace {

// Key order differs from member order: the integers come first.
const auto deviceKeys = [](auto& r, auto& v) {
    // After the member come the default and then the accepted range.
    v.integer("heat_temp", r.heat_temp, 80, {10, 999});
    v.integer("pump_speed", r.pump_speed, 28, {10, 999});
    v.integer("hatch_width", r.hatch_width, 120, {10, 999});
    v.real("chamb_AP", r.chamb_AP, 2.f, {0.1, 999.9});
    v.real("alarm_O2", r.alarm_O2, 0.8f, {0.1, 999.9});
    v.real("error_O2", r.error_O2, 0.2f, {0.1, 999.9});
    v.real("wind_flow", r.wind_flow, 5.f, {0.1, 999.9});
    v.real("pwdr_ratio", r.pwdr_ratio, 1.f, {0.1, 999.9});
    v.real("hatch_ratio", r.hatch_ratio, 1.2f, {0.1, 999.9});
    v.real("full_area", r.full_area, 0.5f, {0.1, 999.9});
    v.flag("avg_length", r.avg_length);
};

} // namespace

namespace bvk {

DeviceParam::DeviceParam() : Parameter(PrintDevice)
{
    // The header initialises none of these members, so this call must stay for a new set to hold
    // defined values.
    readDefaults();
}

LAM_PARAM_SET_KEYS(DeviceParam, Parameter, deviceKeys)

} // namespace bvk
