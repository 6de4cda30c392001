#pragma once

#include "params/Parameter.h"

namespace bvk {

// The dental scaffold operation (type DentalScaff).
class ScaffoldParam : public Parameter {
public:
    ScaffoldParam();

    bool copyFrom(const Parameter* other) override;
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const override;
    void readConfig(KeyValueConfig& config, const std::string& prefix) override;

    // Defaults in the key table.
    float angle;  // tilt angle, degrees
    float error;  // fitting error, mm
    float height; // part height, mm
    float space;  // spacing between parts, mm
    float margin; // edge margin, mm
    int32_t step; // adjustment step of the tilt, degrees
};

} // namespace bvk
