/*
 * Stores the truss-support settings in three key tables, where the set's table nests the frame and
 * link records beside three values of its own. The set extends the stick settings of its base
 * class.
 */
#include "params/TrussParam.h"

#include "params/ParamKeys.h"

namespace {

const auto frameKeys = [](auto& r, auto& v) {
    v.real("thick", r.thick, 0.f, {0.0, 9.99});
    v.real("angle", r.angle, 45.f, {15.0, 50.0});
    v.real("width", r.width, 1.f, {0.2, 9.99});
    v.real("space", r.space, 2.5f, {1.0, 99.9});
    v.real("extend", r.extend, 3.f, {0.0, 99.9});
    v.real("avoid", r.avoid, 0.5f, {0.0, 9.99});
    v.integer("reduce", r.reduce, 2, {0, 99});
    v.integer("joint", r.joint, 5, {2, 99});
    v.flag("holes", r.holes);
    v.flag("adjoin", r.adjoin);
};

// leafs, range and limit are int8_t fields, so an upper limit above 127 would not fit them.
const auto linkKeys = [](auto& r, auto& v) {
    v.real("thick", r.thick, 0.f, {0.0, 9.99});
    v.integer("leafs", r.leafs, 2, {1, 4});
    v.integer("range", r.range, 3, {2, 99});
    v.integer("limit", r.limit, 9, {4, 100});
    v.flag("verty", r.verty);
    v.flag("adjoin", r.adjoin);
    v.flag("disper", r.disper);
};

// Frame and links both have thick and adjoin keys; the prefixes keep them apart, as in truss_thick
// and link_thick.
const auto trussKeys = [](auto& r, auto& v) {
    v.record("truss_", r.truss);
    v.record("link_", r.link);
    v.real("rot_angle", r.rot_angle, 0.f, {0.0, 89.9});
    v.real("min_length", r.min_length, 1.f, {0.0, 99.99});
    v.real("slc_thick", r.slc_thick, 0.5f, {0.2, 9.9});
};

} // namespace

LAM_PARAM_KEYS(bvk::TrussFrameSettings, frameKeys)
LAM_PARAM_KEYS(bvk::TrussLinkSettings, linkKeys)

namespace bvk {

TrussParam::TrussParam() : StickParam(TrussSuprt)
{
    readDefaults();
}

LAM_PARAM_SET_KEYS(TrussParam, StickParam, trussKeys)

} // namespace bvk
