/*
 * Keeps a named block of bytes in its own table column, while the suffix goes through the key
 * table with the other configuration.
 */
#include "params/BinaryParam.h"

#include "foundation/SqliteTable.h"
#include "params/ParamKeys.h"

namespace {

const auto binaryKeys = [](auto& r, auto& v) { v.raw("sfix", r.suffix); };

} // namespace

namespace bvk {

BinaryParam::BinaryParam() : Parameter(BinaryResource)
{
    readDefaults();
}

LAM_PARAM_SET_KEYS(BinaryParam, Parameter, binaryKeys)

void BinaryParam::describeTable(SqliteTable& table) const
{
    Parameter::describeTable(table);
    table.addColumn(6, "data");
}

std::string BinaryParam::loadRow(std::vector<std::string>& row)
{
    std::string key = Parameter::loadRow(row);
    // A row without the third column empties data, so bytes from an earlier load do not survive.
    data = row.size() > 2 ? row[2] : std::string();
    return key;
}

void BinaryParam::saveRow(std::vector<std::string>& row) const
{
    if (row.size() < 3)
        row.resize(3);
    Parameter::saveRow(row);
    row[2] = data;
}

} // namespace bvk
