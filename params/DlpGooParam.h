#pragma once

#include "params/Parameter.h"

#include <QString>

namespace bvk {

// One move of the build platform.
struct DlpMotion {
    float distance = 0.1f; // mm
    float speed = 60.f;    // mm/min

    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;

    // distance / speed in seconds; 0 for a speed that is not positive.
    float seconds() const;
};

// Exposure and motion cycle of one layer. Times in seconds.
struct DlpLayerProfile {
    float exposure_time = 0.5f;
    float before_lift_time = 0.1f;
    float after_lift_time = 0.1f;
    float after_retract_time = 0.1f;
    DlpMotion lift;
    DlpMotion retract;
    DlpMotion second_lift;
    DlpMotion second_retract;
    int16_t light_PWM = 255;

    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;

    // Time of one layer: the waits, the exposure and the four motions.
    float seconds() const;
};

// Masked-light resin printer and its GOO printer file (type DlpGooProj). The export overwrites
// the platform sizes, the totals and scalar_xy in its working copy.
class DlpGooParam : public Parameter {
public:
    DlpGooParam();

    bool copyFrom(const Parameter* other) override;
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const override;
    void readConfig(KeyValueConfig& config, const std::string& prefix) override;

    // Defaults in the key table.
    QString printer_name;
    int16_t anti_aliasing; // 0 off, 1-3 the factor
    int16_t grey_level;    // levels of the layer images (16 or 256 in the editor)
    int16_t blur_level;
    int16_t hx_resolution; // px
    int16_t vy_resolution;
    bool hx_mirror;
    bool vy_mirror;
    float hx_platform; // mm
    float vy_platform;
    float lz_platform;
    bool advance_mode;
    bool exposure_dely_mode;
    float turn_off_time; // s
    int32_t bottom_layers;
    DlpLayerProfile bottom;
    DlpLayerProfile common;
    float total_volume; // mm3
    float total_weight; // g
    float cost_price;   // per g
    float scalar_xy;
    QString price_unit;
    bool grey_scale; // index of the grey-level choice
    int32_t transition_layers;
};

} // namespace bvk
