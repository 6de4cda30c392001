/*
 * Holds the hollowing settings in one table of key, field, default and range, which the key macro
 * at the end applies to the class. The constructor fills the members from that table.
 */
#include "params/ShoesParam.h"

#include "params/ParamKeys.h"

namespace {

const auto shoesKeys = [](auto& r, auto& v) {
    v.real("angle", r.angle, 45.f, {15.0, 50.0});
    v.real("shell", r.shell, 5.f, {0.1, 99.9});
    v.real("thick", r.thick, 1.5f, {0.1, 99.9});
    v.real("space", r.space, 5.f, {0.1, 99.9});
    v.real("size", r.size, 3.f, {0.1, 99.9});
    v.real("hole_hz", r.hole_hz, 5.f, {0.0, 99.9});
    v.real("hole_wxy", r.hole_wxy, 2.f, {0.0, 99.9});
    v.real("side_wxy", r.side_wxy, 3.f, {0.0, 100.0});
    v.real("side_dis", r.side_dis, 1.f, {0.0, 100.0});
    v.real("error", r.error, 0.25f, {0.1, 0.5});
    v.real("min_area", r.min_area, 12.56f, {0.0, 99.99});
    v.integer("shape", r.shape, 0);
    v.flag("altern", r.altern);
    v.flag("side_max", r.side_max);
};

} // namespace

namespace bvk {

ShoesParam::ShoesParam() : Parameter(HollowShoes)
{
    // The class gives its numbers and flags no initialisers, so they have no defined value before
    // this call.
    readDefaults();
}

LAM_PARAM_SET_KEYS(ShoesParam, Parameter, shoesKeys)

} // namespace bvk
