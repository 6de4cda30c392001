#include "scene/ProjectInfo.h"

#include "foundation/KeyValueConfig.h"
#include "foundation/SqliteTable.h"
#include "foundation/TextHelpers.h"

#include <QByteArray>
#include <QFileInfo>

namespace {

QByteArray keyOf(const std::string& prefix, const char* name)
{
    return QByteArray::fromStdString(prefix) + name;
}

} // namespace

namespace bvk {

void ProjectInfo::readConfig(KeyValueConfig& config, const std::string& prefix)
{
    mater = gf_decodeUnits(config.valueOf(keyOf(prefix, "mater")), ',');
    bench = gf_decodeUnits(config.valueOf(keyOf(prefix, "bench")), ',');
    param = gf_decodeUnits(config.valueOf(keyOf(prefix, "param")), ',');
    thick = gf_toInt(config.valueOf(keyOf(prefix, "thick")), 30);
    minZ = gf_toInt(config.valueOf(keyOf(prefix, "minZ")), 0);
    maxZ = gf_toInt(config.valueOf(keyOf(prefix, "maxZ")), 0);
}

void ProjectInfo::writeConfig(KeyValueConfig& config, const std::string& prefix) const
{
    config.valueOf(keyOf(prefix, "mater")) = gf_encodeUnits(mater, ',');
    config.valueOf(keyOf(prefix, "bench")) = gf_encodeUnits(bench, ',');
    config.valueOf(keyOf(prefix, "param")) = gf_encodeUnits(param, ',');
    config.valueOf(keyOf(prefix, "thick")) = QByteArray::number(thick);
    config.valueOf(keyOf(prefix, "minZ")) = QByteArray::number(minZ);
    config.valueOf(keyOf(prefix, "maxZ")) = QByteArray::number(maxZ);
}

bool ProjectInfo::load(const QString& path)
{
    // Opening creates a missing database file; a read must leave nothing behind.
    if (!QFileInfo(path).isFile())
        return false;
    SqliteTable table;
    if (!table.open(path))
        return false;
    table.setConfigSchema();
    if (!table.selectAll())
        return false;
    QByteArray text = QByteArray::fromStdString(table.rows.front().front());
    table.close();
    KeyValueConfig config;
    config.parse(text);
    readConfig(config, std::string());
    return true;
}

bool ProjectInfo::save(const QString& path) const
{
    SqliteTable table;
    if (!table.open(path))
        return false;
    table.setConfigSchema();
    KeyValueConfig config;
    writeConfig(config, std::string());
    QByteArray text;
    config.format(text);
    table.appendRow().front() = text.toStdString();
    return table.writeRows(true);
}

} // namespace bvk
