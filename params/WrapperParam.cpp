/*
 * Lists the bundle's text sections in one table of raw keys, which the key macro applies to the
 * class. A section added to the header needs an entry here to be stored.
 */
#include "params/WrapperParam.h"

#include "params/ParamKeys.h"

namespace {

const auto wrapperKeys = [](auto& r, auto& v) {
    v.raw("pkflat", r.pkflat);
    v.raw("pknest", r.pknest);
    v.raw("rebar", r.rebar);
    v.raw("stick", r.stick);
    v.raw("netty", r.netty);
    v.raw("truss", r.truss);
    v.raw("treed", r.treed);
    v.raw("material", r.material);
    v.raw("process", r.process);
    v.raw("device", r.device);
    v.raw("timing", r.timing);
    v.raw("shoes", r.shoes);
    v.raw("scaffold", r.scaffold);
};

} // namespace

namespace bvk {

WrapperParam::WrapperParam() : Parameter(PackWrapper)
{
    readDefaults();
}

LAM_PARAM_SET_KEYS(WrapperParam, Parameter, wrapperKeys)

} // namespace bvk
