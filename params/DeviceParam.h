#pragma once

#include "params/Parameter.h"

namespace bvk {

// Process environment of a powder-bed device (type PrintDevice), one set per material and
// layer thickness (the name's qualifier). Keys are case-sensitive.
class DeviceParam : public Parameter {
public:
    DeviceParam();

    bool copyFrom(const Parameter* other) override;
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const override;
    void readConfig(KeyValueConfig& config, const std::string& prefix) override;

    // Defaults in the key table.
    int32_t heat_temp;   // base plate, degrees C
    float chamb_AP;      // chamber pressure, kPa
    float alarm_O2;      // oxygen threshold, %
    float error_O2;      // oxygen tolerance, %
    int32_t pump_speed;  // Hz
    float wind_flow;     // gas flow, m/s
    float pwdr_ratio;    // powder spreading
    float hatch_ratio;   // fill weight
    float full_area;     // compaction
    int16_t hatch_width; // melt width, micrometres
    bool avg_length;     // use the average scan length
};

} // namespace bvk
