#include "formats/ZipPackage.h"

#include "foundation/PathHelpers.h"
#include "foundation/WorkFolders.h"
#include "foundation/Zip7z.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace bvk {

namespace {

constexpr int kZipTimeout = 300000; // per name
// Characters of names per 7-Zip run: keeps the command line far below any system's limit, while
// one run per name would rewrite the archive once for every name. Short names (layer pictures)
// go in one run: each further run costs a rewrite of the archive.
constexpr int kNameCharsPerRun = 16000;

bool isInside(const QString& path, const QString& folder)
{
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !file.isEmpty() && !root.isEmpty() && file.startsWith(root + QLatin1Char('/'));
}

} // namespace

LoadFault gf_loadFaultOf(Zip7zRefusal kind)
{
    switch (kind) {
    case Zip7zRefusal::TooLarge:
        return LoadArchiveTooLarge;
    case Zip7zRefusal::NoSpace:
        return LoadNoSpace;
    case Zip7zRefusal::Grew:
        return LoadArchiveLies;
    case Zip7zRefusal::WildcardName:
        return LoadIllegalName;
    case Zip7zRefusal::TooManyEntries:
    case Zip7zRefusal::None:
        break;
    }
    return LoadUnreadable;
}

bool gf_listZipPackage(Zip7z& zip, const QString& archive, const QString& workDir, QString& error, LoadFault& fault)
{
    fault = LoadUnreadable;
    if (workDir.isEmpty()) {
        error = QStringLiteral("No work folder (the buffer folder is missing)");
        return false;
    }
    zip.outputFolder = workDir;
    zip.open(archive, true);
    if (zip.exitCode() != 0) {
        error = zip.refusal.isEmpty() ? QStringLiteral("7-Zip could not list the archive [%1]").arg(archive) : zip.refusal;
        fault = gf_loadFaultOf(zip.refusalKind);
        return false;
    }
    return true;
}

QString gf_unpackListedEntry(Zip7z& zip, size_t index, QString& error, LoadFault& fault)
{
    fault = LoadUnreadable;
    if (index >= zip.entries.size()) {
        error = QStringLiteral("No such entry in [%1]").arg(zip.archive);
        return QString();
    }
    const QString& workDir = zip.outputFolder;
    const QString path = zip.extractEntry(index, kZipTimeout);
    if (path.isEmpty() || zip.exitCode() != 0 || !isInside(path, workDir)) {
        error = zip.refusal.isEmpty()
                    ? QStringLiteral("7-Zip could not extract [%1] from the archive").arg(zip.entries[index].name)
                    : zip.refusal;
        fault = gf_loadFaultOf(zip.refusalKind);
        // Whatever a failed or stopped run left goes now, not with the format object.
        for (const QString& name : QDir(workDir).entryList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(QDir(workDir).filePath(name));
        return QString();
    }
    return path;
}

QString gf_unpackZipEntry(const QString& archive, const QString& workDir, const QString& baseName, QString& error,
                          LoadFault& fault)
{
    fault = LoadUnreadable;
    Zip7z zip;
    if (!gf_listZipPackage(zip, archive, workDir, error, fault))
        return QString();
    const size_t index = zip.findEntry(baseName);
    if (index >= zip.entries.size()) {
        error = QStringLiteral("The archive has no entry named [%1]").arg(baseName);
        return QString();
    }
    return gf_unpackListedEntry(zip, index, error, fault);
}

bool gf_packZipEntries(const QString& target, const QString& workDir, const QStringList& names, QString& error,
                       int level)
{
    if (workDir.isEmpty()) {
        error = QStringLiteral("No work folder (the buffer folder is missing)");
        return false;
    }
    const QFileInfo info(target);
    // 7-Zip would make the missing folders; a save into a folder that is not there fails.
    if (!info.absoluteDir().exists()) {
        error = QStringLiteral("No folder for [%1]").arg(target);
        return false;
    }
    // Beside the target, so that putting it in place is a rename on the same volume.
    const QString temporary = gf_notedTemporaryBeside(target);
    Zip7z zip;
    zip.level = level;
    zip.open(temporary, false);
    bool ok = true;
    for (int at = 0; ok && at < names.size();) {
        QStringList batch;
        int chars = 0;
        // Quotes and a blank beside each name; at least one name a run, however long.
        while (at < names.size() && (batch.isEmpty() || chars + names[at].size() + 3 <= kNameCharsPerRun)) {
            chars += names[at].size() + 3;
            batch.append(names[at++]);
        }
        if (!zip.compressIn(workDir, batch, kZipTimeout * int(batch.size())) || zip.exitCode() != 0) {
            error = QStringLiteral("7-Zip could not add [%1] to the archive").arg(batch.join(QStringLiteral(", ")));
            ok = false;
        }
    }
    if (ok && !QFileInfo(temporary).isFile()) {
        error = QStringLiteral("7-Zip made no archive");
        ok = false;
    }
    // 7-Zip leaves the archive to the write-back: a disk that refuses it fails the save here.
    if (ok && !gf_syncFile(temporary)) {
        error = QStringLiteral("The archive could not be put on disk [%1]").arg(target);
        ok = false;
    }
    if (ok && !gf_renameOver(temporary, target)) {
        error = QStringLiteral("Cannot replace [%1]").arg(target);
        ok = false;
    }
    if (!ok)
        QFile::remove(temporary);
    return ok;
}

} // namespace bvk
