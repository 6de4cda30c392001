#include "params/TreedParam.h"

#include "params/ParamKeys.h"

namespace {

const auto ramusKeys = [](auto& r, auto& v) {
    v.real("length", r.length, 10.f);
    v.real("space", r.space, 1.f);
    v.real("extend", r.extend, 5.f);
    v.real("avoid", r.avoid, 0.5f);
    v.real("scale", r.scale, 1.1f);
    v.real("ratio", r.ratio, 1.5f);
    v.real("limit", r.limit, 20.f);
};

const auto stumpKeys = [](auto& r, auto& v) {
    v.record("", r.rod);
    v.integer("znum", r.znum, 0);
    v.real("scale", r.scale, 10.f);
};

const auto treedKeys = [](auto& r, auto& v) {
    v.record("ramus_", r.ramus);
    v.record("stump_", r.stump);
    v.real("slc_thick", r.slc_thick, 0.5f);
    v.real("min_length", r.min_length, 1.f);
};

} // namespace

LAM_PARAM_KEYS(bvk::TreeRamusSettings, ramusKeys)
LAM_PARAM_KEYS(bvk::TreeStumpSettings, stumpKeys)

namespace bvk {

TreedParam::TreedParam() : StickParam(TreeSuprt)
{
    readDefaults();
}

LAM_PARAM_SET_KEYS(TreedParam, StickParam, treedKeys)

} // namespace bvk
