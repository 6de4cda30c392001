#pragma once

// The header record of a project file: the names of the material, the build platform and the
// slice plan the project was made with, and its layer thickness and thickness range. It is the
// one row of the table "EntryIndex" (column "config"), a key=value text whose names are written
// as decimal UTF-16 code units joined by ",".

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

class KeyValueConfig;

namespace bvk {

struct ProjectInfo {
    QString mater;
    QString bench;
    // The slice plan of a multi-thickness project; empty otherwise.
    QString param;
    int32_t thick = 30; // micrometres
    // The thickness range of a multi-thickness project (micrometres); 0 otherwise.
    int32_t minZ = 0;
    int32_t maxZ = 0;
    // After readConfig: one text per value out of its range that took its default (thick 1 to
    // 9999 µm, minZ and maxZ 0 to 999999 µm with minZ not above maxZ).
    QStringList replaced;

    // Reads the header; false when the file is no project (not SQLite, no "EntryIndex" table,
    // no row, not exactly one column). A missing file stays missing.
    bool load(const QString& path);
    // Replaces the header table (created when missing); true when the write committed.
    bool save(const QString& path) const;

    // Missing keys give empty names, thick 30, minZ and maxZ 0; so do values out of range.
    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;
};

} // namespace bvk
