/*
 * Keeps the dental scaffold settings in one key table that serves reading, writing and defaults.
 */
#include "params/ScaffoldParam.h"

#include "params/ParamKeys.h"

namespace {

const auto scaffoldKeys = [](auto& r, auto& v) {
    v.real("angle", r.angle, 60.f, {0.0, 90.0});
    v.real("error", r.error, 0.05f, {0.02, 1.0});
    v.real("height", r.height, 3.5f, {0.0, 99.9});
    v.real("space", r.space, 0.5f, {0.1, 9.9});
    v.real("margin", r.margin, 2.f, {0.1, 9.9});
    v.integer("step", r.step, 5, {3, 10});
};

} // namespace

namespace bvk {

ScaffoldParam::ScaffoldParam() : Parameter(DentalScaff)
{
    // The members have no initialisers, so the table's defaults must be read here.
    readDefaults();
}

LAM_PARAM_SET_KEYS(ScaffoldParam, Parameter, scaffoldKeys)

} // namespace bvk
