#pragma once

#include "params/Parameter.h"
#include "params/ScanPlan.h"
#include "params/SliceSection.h"

namespace bvk {

// Slice plan of a part (type SlicePlan): slicing section, five scan plans, stitching
// and the number of initial layers. New sets come reset to the defaults.
class ProcessParam : public Parameter {
public:
    ProcessParam();

    bool copyFrom(const Parameter* other) override;
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const override;
    void readConfig(KeyValueConfig& config, const std::string& prefix) override;
    // Leaves the date at 0.
    void resetDefaults() override;

    // Region queries; indices outside 0-5 have no plan.
    bool regionMaskOff(ScanRegion region) const;
    int8_t regionFlag(int region) const;
    int maxPlanCount(int& out) const;

    SliceSection slic;
    ScanPlan init;
    NormalPlan nrml;
    SupportPlan sprt;
    SkinPlan upsk;
    SkinPlan dwsk;
    ScrapSection scrp;
    int32_t init_layer = 5;

private:
    const ScanPlan* planOf(int region) const;
};

} // namespace bvk
