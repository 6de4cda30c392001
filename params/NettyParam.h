#pragma once

#include "params/RebarParam.h"

namespace bvk {

// The net of a net support; keys under the owner's prefix and "grid_".
struct NetGridSettings {
    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;

    // Defaults in the key table; the owning set fills them.
    float thick;       // wall thickness, mm
    float base;        // base height, mm
    float angle;       // rib angle, degrees
    float width;       // rib width, mm
    float size;        // vertical beam width, mm
    float offset;      // edge compensation, mm
    int32_t blok_size; // block size, micrometres
    int32_t blok_gap;  // gap between blocks, micrometres
    bool link_eg;      // connect the grid to the edge lines
    bool edge_rib;     // ribs at the nodes of the edge lines
};

// Net ("grid") supports (type GridSuprt).
class NettyParam : public StickParam {
public:
    NettyParam();

    bool copyFrom(const Parameter* other) override;
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const override;
    void readConfig(KeyValueConfig& config, const std::string& prefix) override;
    // A new net set starts denser and thinner than a text without those keys reads:
    // space 2.0 and rod size 0.4.
    void resetDefaults() override;

    NetGridSettings grid;
    float rot_angle; // rotation of the net, degrees
};

} // namespace bvk
