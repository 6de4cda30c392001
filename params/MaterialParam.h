#pragma once

#include "params/Parameter.h"

namespace bvk {

// A powder material (type Material); its name is the first half of the qualifier of
// slice-plan and device sets.
class MaterialParam : public Parameter {
public:
    MaterialParam();

    bool copyFrom(const Parameter* other) override;
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const override;
    void readConfig(KeyValueConfig& config, const std::string& prefix) override;

    // Defaults in the key table.
    float density; // solid, g/cm3
    float loose;   // apparent density of the powder, g/cm3
    float price;
    int16_t money; // money code of the price
    bool ban_N2;   // nitrogen may not be the protective gas
};

} // namespace bvk
