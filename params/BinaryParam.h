#pragma once

#include "params/Parameter.h"

#include <string>

namespace bvk {

// A named binary resource (type BinaryResource): a file suffix in the configuration and the
// bytes in the table's BLOB column "data". Not a library type.
class BinaryParam : public Parameter {
public:
    BinaryParam();

    bool copyFrom(const Parameter* other) override;
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const override;
    void readConfig(KeyValueConfig& config, const std::string& prefix) override;
    // "id", "config", then the BLOB column "data".
    void describeTable(SqliteTable& table) const override;
    std::string loadRow(std::vector<std::string>& row) override;
    void saveRow(std::vector<std::string>& row) const override;

    std::string suffix;
    // Any bytes, zero bytes included. Configuration reads (and so resets) leave them.
    std::string data;
};

} // namespace bvk
