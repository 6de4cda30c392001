#pragma once

#include "params/RebarParam.h"

namespace bvk {

// The truss frame; keys under the owner's prefix and "truss_".
struct TrussFrameSettings {
    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;

    // Defaults in the key table; the owning set fills them.
    float thick;    // rib thickness, mm
    float angle;    // rib angle, degrees
    float width;    // rib width, mm
    float space;    // node spacing, mm
    float extend;   // outer extension, mm
    float avoid;    // part avoidance, mm
    int32_t reduce; // node simplification
    int32_t joint;  // strengthening depth
    bool holes;     // part inner holes
    bool adjoin;    // connection strengthening
};

// The truss connections; keys under the owner's prefix and "link_".
struct TrussLinkSettings {
    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;

    float thick;  // support thickness of the links, mm
    int8_t leafs; // minimum number of branches
    int8_t range; // search range
    int8_t limit; // pivot limit
    bool verty;   // vertical connections
    bool adjoin;  // adjacent strengthening
    bool disper;  // disperse the pivots
};

// Truss supports (type TrussSuprt).
class TrussParam : public StickParam {
public:
    TrussParam();

    bool copyFrom(const Parameter* other) override;
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const override;
    void readConfig(KeyValueConfig& config, const std::string& prefix) override;

    TrussFrameSettings truss;
    TrussLinkSettings link;
    float rot_angle;  // degrees
    float min_length; // minimum support length, mm
    float slc_thick;  // slice layer thickness, mm
};

} // namespace bvk
