#pragma once

#include <QString>
#include <QStringList>

namespace bvk {

// The zip side of the package formats, run through 7-Zip inside the format object's work
// folder. A run counts only when 7-Zip exits with 0 and its output file is there.

// Extracts the first entry of archive whose file name without its last suffix is baseName
// (any letter case) into workDir and answers its path there; empty with the reason in error.
QString gf_unpackZipEntry(const QString& archive, const QString& workDir, const QString& baseName, QString& error);

// Packs names (relative to workDir, added in order under those names) into a new archive
// beside target, then puts it in target's place. Whatever fails, target is left as it was.
// level: the deflate level (Zip7z::level), -1 for 7-Zip's default.
bool gf_packZipEntries(const QString& target, const QString& workDir, const QStringList& names, QString& error,
                       int level = -1);

} // namespace bvk
