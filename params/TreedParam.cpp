/*
 * Stores the tree-support settings as nested key tables: the set's own table passes the branch and
 * stump records on under a prefix, and each record has a table of its own. The set extends the
 * stick settings of its base class.
 */
#include "params/TreedParam.h"

#include "params/ParamKeys.h"

namespace {

const auto ramusKeys = [](auto& r, auto& v) {
    v.real("length", r.length, 10.f, {1.0, 499.5});
    v.real("space", r.space, 1.f, {1.0, 99.9});
    v.real("extend", r.extend, 5.f, {0.0, 99.9});
    v.real("avoid", r.avoid, 0.5f, {0.0, 9.9});
    v.real("scale", r.scale, 1.1f, {0.001, 9.999});
    v.real("ratio", r.ratio, 1.5f, {1.0, 99.9});
    v.real("limit", r.limit, 20.f, {7.0, 4995.0});
};

const auto stumpKeys = [](auto& r, auto& v) {
    v.record("", r.rod);
    v.integer("znum", r.znum, 0, {0, 99});
    v.real("scale", r.scale, 10.f, {2.0, 99.99});
};

// Both records have a scale key; the prefixes keep them apart as ramus_scale and stump_scale.
const auto treedKeys = [](auto& r, auto& v) {
    v.record("ramus_", r.ramus);
    v.record("stump_", r.stump);
    v.real("slc_thick", r.slc_thick, 0.5f, {0.2, 9.9});
    v.real("min_length", r.min_length, 1.f, {0.0, 99.99});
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
