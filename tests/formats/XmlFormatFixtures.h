#pragma once

// Zip packages and independent readers for the XML mesh format tests.

#include "ArchiveTools.h"
#include "MeshFormatFixtures.h"

#include "formats/ZipPackage.h"
#include "foundation/PathHelpers.h"
#include "geometry/Mesh3D.h"

#include <QProcess>
#include <QRegularExpression>

// Writes each (name, text) into folder and packs them, in order, into archive.
inline bool packTexts(const QString& archive, const QString& folder,
                      const std::vector<std::pair<QString, QByteArray>>& entries)
{
    QStringList names;
    for (const auto& [name, text] : entries) {
        const QString file = folder + QLatin1Char('/') + name;
        if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !gf_writeBinaryFile(text, file))
            return false;
        names << name;
    }
    QString error;
    return bvk::gf_packZipEntries(archive, folder, names, error);
}

// Output of a program run to its end; empty when it cannot start.
inline QByteArray runProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(30000) || !process.waitForFinished(120000))
        return QByteArray();
    return process.readAllStandardOutput();
}

// The face count that assimp reports for a file; -1 when it cannot read it.
inline int assimpFaces(const QString& file)
{
    const QString out = QString::fromUtf8(runProgram(QStringLiteral("assimp"), {QStringLiteral("info"), file}));
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\nFaces:\\s+(\\d+)")).match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// assimp writes file from source; false when it did not.
inline bool assimpExport(const QString& source, const QString& file)
{
    runProgram(QStringLiteral("assimp"), {QStringLiteral("export"), source, file});
    return QFileInfo(file).size() > 0;
}

// Text as the file writer puts it on disk: every line feed as CR LF.
inline QByteArray onDisk(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// The digest of a file holding onDisk(text) read as format: a text read keeps a zero byte for
// every CR.
inline std::string textDigest(const QByteArray& text, int format)
{
    const QByteArray read = text + QByteArray(text.count('\n'), '\0');
    return gf_contentDigest(read.constData(), size_t(read.size()), format);
}
