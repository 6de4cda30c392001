#include "params/MaterialParam.h"

#include "params/ParamKeys.h"

namespace {

const auto materialKeys = [](auto& r, auto& v) {
    v.real("density", r.density, 7.8f, {0.01, 999.99});
    v.real("loose", r.loose, 4.8f, {0.01, 999.99});
    // No editor bounds it above; a price is never negative.
    v.real("price", r.price, 1.5f, {0.0, std::numeric_limits<double>::infinity()});
    v.integer("money", r.money, 2);
    v.flag("ban_N2", r.ban_N2);
};

} // namespace

namespace bvk {

MaterialParam::MaterialParam() : Parameter(Material)
{
    readDefaults();
}

LAM_PARAM_SET_KEYS(MaterialParam, Parameter, materialKeys)

} // namespace bvk
