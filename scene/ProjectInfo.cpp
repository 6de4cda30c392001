/*
 * Moves the project header between its fields, a key=value text and the one row of a database
 * table. Loading goes through the file check, the table read and the parse to readConfig; saving
 * goes through writeConfig and the formatter to the row write. readConfig and writeConfig must
 * agree on the keys and the "," separator, or a saved header does not read back.
 */
#include "scene/ProjectInfo.h"

#include "foundation/KeyValueConfig.h"
#include "foundation/SqliteTable.h"
#include "foundation/TextHelpers.h"

#include <QByteArray>
#include <QFileInfo>
#include <QObject>

#include <cmath>

namespace {

QByteArray keyOf(const std::string& prefix, const char* name)
{
    return QByteArray::fromStdString(prefix) + name;
}

// The whole number under key; fallback when it is missing or does not convert, and when it is
// no whole number from low to high, with a text for the user in notes.
int32_t readChecked(KeyValueConfig& config, const QByteArray& key, int32_t fallback, int32_t low, int32_t high,
                    QStringList& notes)
{
    const QByteArray& text = config.valueOf(key);
    double value = 0.0;
    // Text that does not convert gives the fallback without a note.
    if (!gf_parseNumber(text, value))
        return fallback;
    // The range is tested on the double, so an oversized value never reaches the int32_t cast. For
    // thick, 12.5 lies within 1 to 9999 but differs from its floor 12, so it becomes 30 with a
    // note.
    if (value >= low && value <= high && value == std::floor(value))
        return int32_t(value);
    notes.append(QObject::tr("“%1”的值 %2 不在 %3 至 %4 之内，已改用默认值 %5")
                     .arg(QString::fromLatin1(key), QString::fromLatin1(text.trimmed()))
                     .arg(low)
                     .arg(high)
                     .arg(fallback));
    return fallback;
}

} // namespace

namespace bvk {

void ProjectInfo::readConfig(KeyValueConfig& config, const std::string& prefix)
{
    mater = gf_decodeUnits(config.valueOf(keyOf(prefix, "mater")), ',');
    bench = gf_decodeUnits(config.valueOf(keyOf(prefix, "bench")), ',');
    param = gf_decodeUnits(config.valueOf(keyOf(prefix, "param")), ',');
    // Notes of an earlier read must not mix with those of this one.
    replaced.clear();
    thick = readChecked(config, keyOf(prefix, "thick"), 30, 1, 9999, replaced);
    minZ = readChecked(config, keyOf(prefix, "minZ"), 0, 0, 999999, replaced);
    maxZ = readChecked(config, keyOf(prefix, "maxZ"), 0, 0, 999999, replaced);
    // Each bound can pass alone while the pair is inverted: 200 and 100 both end as 0. The note is
    // built before the reset because it quotes the values read.
    if (minZ > maxZ) {
        replaced.append(QObject::tr("“minZ”（%1）大于“maxZ”（%2），两者已改用默认值 0").arg(minZ).arg(maxZ));
        minZ = 0;
        maxZ = 0;
    }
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
    // No field has been touched up to here, so a failed load keeps the old header and its notes.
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
