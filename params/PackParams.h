#pragma once

#include "params/Parameter.h"

#include <QString>

#include <vector>

namespace bvk {

// What flat packing and nesting share. Never made on its own.
class PackBaseParam_ : public Parameter {
public:
    // The five shared keys, written and read after the base keys.
    void writePackKeys(KeyValueConfig& config, const std::string& prefix) const;
    void readPackKeys(KeyValueConfig& config, const std::string& prefix);

    // Defaults in the key table.
    float dist;   // spacing between parts, mm
    float height; // part height, mm
    float margin; // to the platform edge, mm
    bool orient;  // seek the optimal orientation
    bool hole;    // keep inner holes

protected:
    explicit PackBaseParam_(int type) : Parameter(type) {}
};

// Flat (2D) packing (type PackFlat).
class PkflatParam : public PackBaseParam_ {
public:
    PkflatParam();

    bool copyFrom(const Parameter* other) override;
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const override;
    void readConfig(KeyValueConfig& config, const std::string& prefix) override;

    float tiny;    // tiny-area threshold
    float cover;   // fill factor
    int32_t angle; // rotation step, degrees
};

// Rotation range about one axis, degrees.
struct PknestAxis {
    int32_t nega = -90;
    int32_t posi = 90;
    int32_t step = 45;

    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;
};

// Nesting in the build volume (type PackNest).
class PknestParam : public PackBaseParam_ {
public:
    PknestParam();

    bool copyFrom(const Parameter* other) override;
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const override;
    void readConfig(KeyValueConfig& config, const std::string& prefix) override;

    // Candidate rotations of one axis in radians: 0 first, then every non-zero multiple of the
    // step from nega / step to posi / step (truncated). Only 0 when the step is not positive.
    static void rotationSteps(const PknestAxis& axis, std::vector<float>& out);
    // A set that tries no rotation; the base fields stay.
    void init(float height, float dist, float margin);

    PknestAxis axisX;
    PknestAxis axisY;
    PknestAxis axisZ;
    float precs; // fitting precision, mm
    bool moveZ;  // parts may be shifted in Z
    bool lazyXY; // stop at the first rotation about X and Y that places the part
};

} // namespace bvk

// Caption of a shared packing setting, 0-5; empty for other indices.
QString gf_packParamLabel(int index);
