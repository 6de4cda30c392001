#pragma once

#include "params/Parameter.h"

#include <QString>

namespace bvk {

// One rod: the column of a support or a reinforcing rod. Its keys sit directly under the
// owner's prefix.
struct RebarSettings {
    RebarSettings() { resetDefaults(); }

    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;
    void resetDefaults();
    void assign(const RebarSettings& other) { *this = other; }

    // Defaults in the key table.
    float size;    // body size, mm
    float cone;    // cone coefficient of the tip
    float height;  // cone height, mm
    float extend;  // penetration depth, mm
    int16_t edges; // sides of the cross-section
};

// A reinforcing rod (type ExtraRebar); the root of the support families.
class RebarParam : public Parameter {
public:
    RebarParam();

    bool copyFrom(const Parameter* other) override;
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const override;
    void readConfig(KeyValueConfig& config, const std::string& prefix) override;

    void assignRebar(const RebarParam& other) { rebar.assign(other.rebar); }
    // 2 for a flat rod (2 edges), 0 for a square one (4 edges); any other section extends
    // with 1, or 0 on solid supports.
    static int extendMode(const RebarSettings& rod, bool solid);

    RebarSettings rebar;

protected:
    explicit RebarParam(int type) : Parameter(type) {}
};

// Column supports (type StickSuprt); the net, truss and tree families add to it.
class StickParam : public RebarParam {
public:
    StickParam();

    bool copyFrom(const Parameter* other) override;
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const override;
    void readConfig(KeyValueConfig& config, const std::string& prefix) override;

    // The rod and every stick field, not the base fields, from a set of any stick family.
    void assignStick(const StickParam& other);
    // -sin(angle): the critical angle as the editors and support design compare it.
    float negSinAngle() const;
    // The tip's cone is taller than the rod allows.
    static bool tiltTooSteep(const RebarSettings& rod);

    // Defaults in the key table.
    float angle;    // critical angle, degrees
    float space;    // spacing of support pivots, mm
    float area;     // minimum area, mm2
    float mdist;    // minimum distance, mm
    float hitz;     // ignore-interference distance, mm
    int32_t egoffs; // offset strengthening, micrometres
    int32_t outin;  // contour offset, micrometres
    bool solid;     // solid supports
    bool adjoin;    // interconnect edge lines

protected:
    explicit StickParam(int type) : RebarParam(type) {}
};

} // namespace bvk

// Caption of a support setting, 0-10; empty for other indices.
QString gf_supportParamLabel(int index);
