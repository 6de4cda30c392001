#include "params/ScaffoldParam.h"

#include "params/ParamKeys.h"

namespace {

const auto scaffoldKeys = [](auto& r, auto& v) {
    v.real("angle", r.angle, 60.f);
    v.real("error", r.error, 0.05f);
    v.real("height", r.height, 3.5f);
    v.real("space", r.space, 0.5f);
    v.real("margin", r.margin, 2.f);
    v.integer("step", r.step, 5);
};

} // namespace

namespace bvk {

ScaffoldParam::ScaffoldParam() : Parameter(DentalScaff)
{
    readDefaults();
}

LAM_PARAM_SET_KEYS(ScaffoldParam, Parameter, scaffoldKeys)

} // namespace bvk
