#pragma once

#include "params/Parameter.h"

#include <string>

namespace bvk {

// A bundle (type PackWrapper) of thirteen text sections named after the parameter classes.
// Nothing reads the sections: they pass unchanged through copies, rows and files. They are
// stored raw, so ";", "=", line breaks and a final "," do not survive the configuration text.
class WrapperParam : public Parameter {
public:
    WrapperParam();

    bool copyFrom(const Parameter* other) override;
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const override;
    void readConfig(KeyValueConfig& config, const std::string& prefix) override;

    std::string pkflat;
    std::string pknest;
    std::string rebar;
    std::string stick;
    std::string netty;
    std::string truss;
    std::string treed;
    std::string material;
    std::string process;
    std::string device;
    std::string timing;
    std::string shoes;
    std::string scaffold;
};

} // namespace bvk
