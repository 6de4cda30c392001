/*
 * Defines one key table for the net support set and one for its nested grid; reading and writing
 * walk the same table, so key names, defaults and ranges stand in one place.
 */
#include "params/NettyParam.h"

#include "params/ParamKeys.h"

namespace {

const auto gridKeys = [](auto& r, auto& v) {
    v.real("thick", r.thick, 0.f, {0.0, 9.99});
    v.real("base", r.base, 1.f, {0.0, 99.99});
    v.real("angle", r.angle, 45.f, {15.0, 50.0});
    v.real("width", r.width, 0.3f, {0.2, 9.99});
    v.real("size", r.size, 0.5f, {0.1, 99.99});
    v.real("offset", r.offset, 0.f, {0.0, 9.999});
    v.integer("blok_size", r.blok_size, 0, {0, 100000});
    v.integer("blok_gap", r.blok_gap, 200, {100, 99900});
    v.flag("link_eg", r.link_eg);
    v.flag("edge_rib", r.edge_rib);
};

const auto nettyKeys = [](auto& r, auto& v) {
    // The prefixes add up: the wall thickness is stored under the owner's prefix plus
    // "grid_thick".
    v.record("grid_", r.grid);
    v.real("rot_angle", r.rot_angle, 45.f, {0.0, 89.9});
};

} // namespace

LAM_PARAM_KEYS(bvk::NetGridSettings, gridKeys)

namespace bvk {

NettyParam::NettyParam() : StickParam(GridSuprt)
{
    readDefaults();
}

LAM_PARAM_SET_KEYS(NettyParam, StickParam, nettyKeys)

void NettyParam::resetDefaults()
{
    // Runs first, so that the two values below have the last word.
    StickParam::resetDefaults();
    space = 2.f;
    rebar.size = 0.4f;
}

} // namespace bvk
