#pragma once

#include "params/RebarParam.h"

namespace bvk {

// The branches of a tree support; keys under the owner's prefix and "ramus_".
struct TreeRamusSettings {
    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;

    // Defaults in the key table; the owning set fills them.
    float length; // initial length of a branch, mm
    float space;  // node spacing, mm
    float extend; // outer extension, mm
    float avoid;  // part avoidance, mm
    float scale;  // size increment factor
    float ratio;  // neighbour search factor
    float limit;  // maximum length, mm
};

// The stumps that carry the branches; keys under the owner's prefix and "stump_".
struct TreeStumpSettings {
    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;

    RebarSettings rod;
    int32_t znum; // node height of the stump; 0 stands on the build plate
    float scale;  // maximum size factor
};

// Tree supports (type TreeSuprt).
class TreedParam : public StickParam {
public:
    TreedParam();

    bool copyFrom(const Parameter* other) override;
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const override;
    void readConfig(KeyValueConfig& config, const std::string& prefix) override;

    TreeRamusSettings ramus;
    TreeStumpSettings stump;
    float slc_thick;  // slice layer thickness, mm
    float min_length; // minimum support length, mm
};

} // namespace bvk
