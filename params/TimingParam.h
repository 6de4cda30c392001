#pragma once

#include "params/Parameter.h"

#include <QString>

#include <map>

namespace bvk {

// What the print-time estimate counted on one layer.
struct LayerScanStats {
    int32_t jumps = 0;
    double scan_length = 0.0; // m
};

// Machine timings of the print-time estimate (type TimeEstimate).
class TimingParam : public Parameter {
public:
    TimingParam();

    bool copyFrom(const Parameter* other) override;
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const override;
    void readConfig(KeyValueConfig& config, const std::string& prefix) override;

    // The timing keys without "pave_mode".
    void writeTimes(KeyValueConfig& config, const std::string& prefix) const;
    void readTimes(KeyValueConfig& config, const std::string& prefix);
    // The eight timing fields, not the base fields.
    void assignTimes(const TimingParam& other);
    // Scan time of one layer, ms.
    double scanSeconds(const LayerScanStats& stats) const;
    // Whole seconds of the layers first to last that input holds (layer number -> stats):
    // spreading, the longer of scanning and second spreading, the layer delay (at least 50 ms).
    int32_t estimateSeconds(const std::map<int32_t, LayerScanStats>& input, int32_t first, int32_t last) const;

    // Defaults in the key table.
    uint16_t jump_speed;  // average jump speed, mm/s
    uint16_t first_pave;  // first-stage powder spreading per layer, ms
    uint16_t second_pave; // second-stage powder spreading, ms
    int8_t pave_mode;     // spreading mode, 0-4
    int32_t scan_delay;   // extra delay per layer, ms
    float jump_delay;     // delay per jump, ms
    float scan_coeff;     // ms per second of the busiest laser's time
    float precision;      // error correction factor
};

} // namespace bvk

// Caption of a timing setting, 0-7; empty for other indices.
QString gf_timingParamLabel(int index);
