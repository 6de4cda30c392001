#pragma once

#include "formats/FileXD_Interface.h"

#include <QString>
#include <QStringList>

#include <cstddef>

namespace bvk {

class Zip7z;
enum class Zip7zRefusal;

// The zip side of the package formats, run through 7-Zip inside the format object's work
// folder. A run counts only when 7-Zip exits with 0 and its output file is there.

// Extracts the first entry of archive whose file name without its last suffix is baseName
// (any letter case) into workDir and answers its path there; empty with the reason in error,
// and in fault why the load fails (an extraction refused by its limits, else unreadable).
QString gf_unpackZipEntry(const QString& archive, const QString& workDir, const QString& baseName, QString& error,
                          LoadFault& fault);
// The listing of archive into zip, whose output folder becomes workDir; false with the reason
// and its fault (a name 7-Zip would take as a wildcard, else unreadable).
bool gf_listZipPackage(Zip7z& zip, const QString& archive, const QString& workDir, QString& error, LoadFault& fault);
// Extracts the listed entry index of zip into its output folder; as gf_unpackZipEntry.
QString gf_unpackListedEntry(Zip7z& zip, size_t index, QString& error, LoadFault& fault);
// The load fault of an extraction refused for kind (LoadUnreadable for none).
LoadFault gf_loadFaultOf(Zip7zRefusal kind);

// Packs names (relative to workDir, added in order under those names) into a new archive
// beside target, then puts it in target's place. Whatever fails, target is left as it was.
// level: the deflate level (Zip7z::level), -1 for 7-Zip's default.
bool gf_packZipEntries(const QString& target, const QString& workDir, const QStringList& names, QString& error,
                       int level = -1);

} // namespace bvk
