#include "params/ProcessParam.h"

#include "params/ParamKeys.h"

#include <algorithm>

namespace {

const auto planKeys = [](auto& r, auto& v) {
    v.record("slic_", r.slic);
    v.record("init_", r.init);
    v.record("nrml_", r.nrml);
    v.record("sprt_", r.sprt);
    v.record("upsk_", r.upsk);
    v.record("dwsk_", r.dwsk);
    v.record("scrp_", r.scrp);
    v.integer("init_layer", r.init_layer, 5, {0, 99});
};

} // namespace

namespace bvk {

ProcessParam::ProcessParam() : Parameter(SlicePlan)
{
    resetDefaults();
}

bool ProcessParam::copyFrom(const Parameter* other)
{
    // The type id alone could name a plain set; only a slice plan has these members.
    const auto* o = dynamic_cast<const ProcessParam*>(other);
    if (!o || o->type != type)
        return false;
    copyBase(*o);
    slic.copyFrom(o->slic);
    init.assign(o->init);
    nrml = o->nrml;
    sprt = o->sprt;
    upsk.assign(o->upsk);
    dwsk.assign(o->dwsk);
    scrp = o->scrp;
    init_layer = o->init_layer;
    return true;
}

void ProcessParam::writeConfig(KeyValueConfig& config, const std::string& prefix) const
{
    Parameter::writeConfig(config, prefix);
    gf_writeKeys(*this, config, prefix, planKeys);
}

void ProcessParam::readConfig(KeyValueConfig& config, const std::string& prefix)
{
    Parameter::readConfig(config, prefix);
    gf_readKeys(*this, config, prefix, planKeys);
}

void ProcessParam::resetDefaults()
{
    // Lists read from an empty text keep what they hold: a reset of a used set starts them at
    // zero as a new set does.
    std::fill(std::begin(slic.liwgt.hole), std::end(slic.liwgt.hole), 0);
    std::fill(std::begin(slic.scale), std::end(slic.scale), 0.f);
    std::fill(std::begin(scrp.size), std::end(scrp.size), 0);
    KeyValueConfig empty;
    readConfig(empty, std::string());
    slic.setDefaults();
    for (ScanPlan* plan : {static_cast<ScanPlan*>(&init), static_cast<ScanPlan*>(&nrml),
                           static_cast<ScanPlan*>(&sprt), static_cast<ScanPlan*>(&upsk),
                           static_cast<ScanPlan*>(&dwsk)}) {
        plan->mask.first_cntr = 1;
        plan->mask.smpl_vert = true;
    }
}

} // namespace bvk
